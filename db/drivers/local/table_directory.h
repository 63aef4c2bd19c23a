// The table files of a directory: which files are tables for a driver, how a table name maps to
// its file, and the listing that GetTableNames gives.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace db::local {

enum class DirectoryKind {
    Standard,  // Paradox .db, dBASE/FoxPro .dbf and text .txt
    Ascii,     // text .txt only
};

class TableDirectory {
public:
    TableDirectory(std::string path, DirectoryKind kind);

    const std::string& path() const { return path_; }
    DirectoryKind kind() const { return kind_; }

    // The table files as the directory spells them, sorted; never companion files.
    std::vector<std::string> tableFiles() const;
    // Whether a file name has a table extension of this kind of directory.
    bool isTableFileName(const std::string& name) const;
    // The file a table name means: the name itself (any letter case), or for a name without an
    // extension the one table file of that base name. Nothing when there is none.
    std::optional<std::string> resolve(const std::string& tableName) const;
    // The same against a listing already taken.
    std::optional<std::string> resolve(const std::string& tableName, const std::vector<std::string>& files) const;
    // The file name a new table gets: the name as given when it has a table extension, else the
    // name with this kind's default extension (.db, or .txt for text directories).
    std::string newTableFileName(const std::string& tableName) const;
    std::string filePath(const std::string& fileName) const { return path_ + "/" + fileName; }

private:
    std::string path_;
    DirectoryKind kind_;
};

}  // namespace db::local
