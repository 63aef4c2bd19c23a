// CREATE TABLE and DROP TABLE on a directory of table files: the statements are read here and
// carried out by the formats layer, since a table file is not an SQL table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "types/field_type.h"

namespace db::local {

struct CreateTableStatement {
    std::string table;  // as written, extension included when given
    bool ifNotExists = false;
    std::vector<TFieldDef> fields;  // primary key fields marked Required
};

struct DropTableStatement {
    std::string table;
    bool ifExists = false;
};

// Nothing when the statement is not a CREATE TABLE (or DROP TABLE); EDatabaseError when it is
// one that table files cannot hold (a constraint, a default, CREATE TABLE ... AS SELECT).
std::optional<CreateTableStatement> ParseCreateTable(const std::string& sql);
std::optional<DropTableStatement> ParseDropTable(const std::string& sql);

}  // namespace db::local
