// Telling a query of one row at most (a record count, a sum) from the others, so that a driver
// can run it as it is rather than through a cursor: PostgreSQL plans no parallel workers for a
// cursor, and one row needs none.
#pragma once

#include <string_view>
#include <vector>

#include "db/sql/lexer.h"

namespace db::sql {

// Whether the statement is a query: SELECT, WITH, VALUES, TABLE, or one in parentheses.
bool IsQuery(const std::vector<Token>& tokens);

// Whether the statement calls an aggregate that folds many rows into one (COUNT, SUM, AVG, MIN,
// MAX): only then is its plan worth asking for.
bool CallsAnAggregate(const std::vector<Token>& tokens);

// Whether a PostgreSQL plan, as EXPLAIN (FORMAT JSON) gives it, answers one row at most: its top
// node is an Aggregate of the plain strategy (no GROUP BY, no window, no LIMIT above it).
bool PlanAnswersOneRow(std::string_view jsonPlan);

}  // namespace db::sql
