// Conditions of a statement that a table scan checks itself, before a record's other fields are
// decoded and before SQLite sees it. A check only ever drops a record that certainly fails:
// SQLite checks every record it gets again, so a doubtful case is let through.
#pragma once

#include <string>
#include <vector>

#include "types/field_type.h"
#include "types/value.h"

namespace db::local {

enum class CompareOp { Equal, Greater, GreaterOrEqual, Less, LessOrEqual };

struct ScanFilter {
    int column = 0;
    CompareOp op = CompareOp::Equal;
    Value constant;
};

// False only when `value` certainly fails `value op constant` as SQL compares them.
bool MayMatch(const Value& value, const ScanFilter& filter);

}  // namespace db::local
