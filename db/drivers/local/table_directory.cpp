/*
 * Decides which files of a directory count as tables and translates between table names and file
 * names. The listing is read from disk on each call, and resolve picks from a listing, its own or
 * the caller's, so a caller with several names can take it once. New names are only checked and
 * completed here; no file is created.
 */
#include "db/drivers/local/table_directory.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

#include "db/core/config.h"
#include "db/core/errors.h"

namespace db::local {

namespace {

std::string extensionOf(const std::string& name) {
    std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : AsciiUpper(name.substr(dot + 1));
}

}  // namespace

TableDirectory::TableDirectory(std::string path, DirectoryKind kind) : path_(std::move(path)), kind_(kind) {}

bool TableDirectory::isTableFileName(const std::string& name) const {
    // The leading dot rules out hidden files as well as the "." and ".." entries.
    if (name.empty() || name[0] == '.') return false;
    std::string ext = extensionOf(name);
    if (kind_ == DirectoryKind::Ascii) return ext == "TXT";
    return ext == "DB" || ext == "DBF" || ext == "TXT";
}

std::vector<std::string> TableDirectory::tableFiles() const {
    std::vector<std::string> names;
    DIR* d = ::opendir(path_.c_str());
    // A directory that cannot be opened looks the same as one without tables.
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (!isTableFileName(name)) continue;
        struct stat st {};
        // A directory named old.db is left out; stat follows links, so a link to a regular file
        // stays in.
        if (::stat(filePath(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> TableDirectory::resolve(const std::string& tableName) const {
    return resolve(tableName, tableFiles());
}

std::optional<std::string> TableDirectory::resolve(const std::string& tableName,
                                                   const std::vector<std::string>& files) const {
    // Only names the listing holds resolve, so a name with a path never reaches another file.
    for (const auto& f : files)
        if (f == tableName) return f;
    for (const auto& f : files)
        if (::strcasecmp(f.c_str(), tableName.c_str()) == 0) return f;
    // A name with a table extension stops here: customer.dbf never falls back to customer.db.
    // Other dots belong to the base name, so sales.2020 finds sales.2020.db.
    if (extensionOf(tableName).empty() || !isTableFileName(tableName)) {
        std::optional<std::string> found;
        for (const auto& f : files) {
            std::string base = f.substr(0, f.find_last_of('.'));
            if (::strcasecmp(base.c_str(), tableName.c_str()) != 0) continue;
            if (found) return std::nullopt;  // ambiguous: customer.db and customer.dbf
            found = f;
        }
        return found;
    }
    return std::nullopt;
}

std::string TableDirectory::newTableFileName(const std::string& tableName) const {
    // A table is a file of this directory: a name must not lead anywhere else.
    if (tableName.find_first_of(std::string("/\\\0", 3)) != std::string::npos || tableName.empty() ||
        tableName[0] == '.')
        throw EDatabaseError("\"" + tableName + "\" is not a valid table name: a table is a file of " + path_ +
                             ", its name cannot hold a path");
    if (isTableFileName(tableName)) return tableName;
    // The default is added after an extension of another kind: in a text directory orders.db
    // becomes orders.db.txt.
    return tableName + (kind_ == DirectoryKind::Ascii ? ".txt" : ".db");
}

}  // namespace db::local
