// Values from the server's binary forms, for the long forward reads of a batch move: the server
// then formats no numbers and dates as text, and the client parses none. Each value read is
// exactly the one ReadText() makes of the same value's text (the connection's DateStyle ISO and
// extra_float_digits 3): special values (numeric NaN and infinities, infinite and BC dates,
// years past 9999) become the text the server would have sent.
#pragma once

#include <libpq-fe.h>

#include <string_view>
#include <vector>

#include "types/value.h"

namespace db::postgres {

// Whether every one of these column types is read here.
bool BinaryReadTypes(const std::vector<Oid>& types);

// The value of a column of that type from its binary form.
Value ReadBinary(std::string_view bytes, Oid type);

}  // namespace db::postgres
