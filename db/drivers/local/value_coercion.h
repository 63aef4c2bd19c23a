// A value handed over by SQL made into the kind a field of a table file holds: text into dates
// and numbers, numbers into text, and so on. A value that cannot be made into the field's kind
// fails with a message naming the field.
#pragma once

#include <stdexcept>
#include <string>

#include "types/field_type.h"
#include "types/value.h"

namespace db::local {

class CoercionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Value CoerceForField(const Value& value, const TFieldDef& field);

}  // namespace db::local
