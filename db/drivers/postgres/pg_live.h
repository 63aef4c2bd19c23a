// Deciding whether a query's result can be live: a plain SELECT from one table with a primary
// key, without DISTINCT, grouping, joins or compound parts, whose every column is a column of
// that table. Such a statement is rewritten to select the key's columns after its own, so that
// each row can be written back by them.
#pragma once

#include <optional>
#include <string>

#include "db/drivers/postgres/pg_cursor.h"

namespace db::postgres {

struct LivePlan {
    std::string sql;  // the statement with the key columns added at the end of its select list
    LiveTarget target;
};

// A plan when the statement's result can be live; nothing otherwise (it is then read-only).
std::optional<LivePlan> PlanLiveSelect(Session& session, const std::string& sql);

}  // namespace db::postgres
