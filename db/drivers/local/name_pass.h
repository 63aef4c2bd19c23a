// The pass that lets SQL name table files as the tree shows them: an unquoted name with its
// extension (customer.db) becomes the quoted identifier "customer.db", and in a FROM, JOIN, INTO,
// UPDATE or TABLE position a name without its extension (stock for stock.txt) becomes the file's
// name. It works on tokens, so strings, quoted identifiers and comments are never changed.
#pragma once

#include <string>
#include <vector>

#include "db/drivers/local/table_directory.h"

namespace db::local {

struct NamePassResult {
    std::string sql;
    std::vector<std::string> tables;  // the table files the statement names, as the directory spells them
};

NamePassResult RewriteTableNames(const std::string& sql, const TableDirectory& directory);

}  // namespace db::local
