// The records a batch move refused, written as CSV (RFC 4180, CR LF line ends): a header of the
// source field names and "reason", then one line a record with its source values as text (NULL
// empty) and the destination's reason. Fixing the lines and moving the file again finishes a move.
#pragma once

#include <ostream>
#include <string>

#include "db/core/batch_move.h"

namespace db {

// One CSV field, quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text);

void WriteRefusedRecords(const TBatchMove& move, std::ostream& out);
// The same into a file, replaced when it exists; throws EDatabaseError (of the file system) when
// it cannot be written.
void SaveRefusedRecords(const TBatchMove& move, const std::string& path);

}  // namespace db
