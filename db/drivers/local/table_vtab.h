// The SQLite virtual-table module "tabulark_table": one table file as an SQL table. Rows are read
// from and written to the file directly through the formats layer; the rowid is the record id.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "db/drivers/local/local_host.h"
#include "types/field_type.h"

namespace db::local {

// Registers the module on a connection; `host` outlives it.
void RegisterTableModule(sqlite3* db, LocalHost* host);

// The column list that declares a table of these fields: each field's type written as the
// affinity SQLite compares it by and its field-type name with its size ("NAME TEXT String(20)",
// "PRICE NUMERIC BCD(10,2)"), so that results report the file's own types.
std::string DeclareColumns(const std::vector<TFieldDef>& fields);

}  // namespace db::local
