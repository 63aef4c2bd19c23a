// Rows in COPY's binary format: each value in the server's own binary form of its column's type,
// which the server takes without parsing text (a third less of its time than the text format for
// numbers and dates). Only the pairs of value and column type whose binary form is sure to be
// the value the text form would give the column are written so: an integer or a whole decimal
// in range of an integer column, a decimal (or an integer) into numeric, a double into double
// precision, text without NUL into text, varchar and character columns, booleans, valid dates,
// times and timestamps (without time zone), bytes into bytea, and nulls. For any other pair the
// caller sends the rows in the text format, where the server's own conversions and refusals
// apply.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <vector>

#include "types/value.h"

namespace db::postgres {

// Whether every one of these column types has a binary form here.
bool BinaryCopyTypes(const std::vector<Oid>& types);

// Appends the rows as one binary COPY stream (header, tuples, trailer) to `out`, a row's value i
// going to a column of types[i] (a row shorter than the columns gives nulls). Answers false and
// leaves `out` as it was when a value has no sure binary form for its column.
bool AppendCopyBinary(std::string& out, const std::vector<Row>& rows, const std::vector<Oid>& types);
// The three parts of that stream, for one COPY that takes many batches: the header, the rows of
// a batch (false, `out` as it was, as above), the trailer.
void AppendCopyBinaryHeader(std::string& out);
bool AppendCopyBinaryTuples(std::string& out, const std::vector<Row>& rows, const std::vector<Oid>& types);
void AppendCopyBinaryTrailer(std::string& out);

}  // namespace db::postgres
