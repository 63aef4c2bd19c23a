// What SQL on table files needs to treat decimal text as numbers: the DECIMAL collation of the
// Float, Currency and BCD columns, and sum(), total() and avg() that add exactly.
#pragma once

#include <sqlite3.h>

namespace db::local {

// Registers the DECIMAL collation, and sum(), total() and avg() in place of SQLite's own, on the
// connection.
void RegisterDecimalSql(sqlite3* db);

}  // namespace db::local
