// The code pages an alias gives the table files of its directory: CODE PAGE for the tables that
// declare none (a dBASE language driver byte of 0, a Paradox code page of 0, a text schema without
// CHARSET or a text file that is not UTF-8) and for the tables it creates; CODE PAGE <file> for one
// table, whatever its file declares (a byte that is wrong).
#pragma once

#include <map>
#include <string>

#include "db/core/config.h"
#include "formats/common/table_file.h"

namespace db::local {

class TableCodePages {
public:
    TableCodePages() = default;
    // Reads the alias's keys; throws EDatabaseError naming the alias and the key of a code page
    // this system cannot convert.
    static TableCodePages fromAlias(const AliasConfig& alias);

    formats::OpenOptions openOptions(const std::string& fileName) const;
    formats::CreateOptions createOptions(const std::string& fileName) const;

private:
    // The code page given to one file by its name (any letter case; with or without extension).
    std::string ofFile(const std::string& fileName) const;

    std::string directoryDefault_;
    std::map<std::string, std::string> byFile_;  // upper-cased name as the key spells it
};

}  // namespace db::local
