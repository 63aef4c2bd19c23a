// Deciding whether a query's result can be live: a plain SELECT from one table, without
// DISTINCT, grouping or compound parts, whose every column is a column of that table. Such a
// statement is rewritten to select the rowid first, so that each row can be written back by it.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>

#include "db/sqlhost/sqlite_cursor.h"

namespace db::sqlite {

struct LivePlan {
    std::string sql;        // the statement with the rowid selected as its first column
    std::string rowidName;  // rowid, _rowid_ or oid: whichever the table does not use as a column
};

// A plan when the text is a single-table SELECT that may be live; nothing otherwise.
std::optional<LivePlan> PlanLiveSelect(sqlite3* db, const std::string& sql);
// After preparing plan.sql: the target when every column comes straight from one table.
std::optional<LiveTarget> VerifyLive(sqlite3* db, sqlite3_stmt* stmt, const LivePlan& plan);

}  // namespace db::sqlite
