// RFC 4180 output of a dataset's rows, as tbk prints them.
#pragma once

#include <ostream>
#include <string>

#include "db/core/dataset.h"

namespace tbk {

// One value as a CSV field, as PostgreSQL's CSV has it: NULL is an empty field, a value whose
// text is empty is "", and text is kept exactly (blanks included).
std::string CsvValue(const db::Value& value);
// A header line of the field names, then every row from the first; CR LF line ends.
void WriteCsv(db::TDataSet& dataSet, std::ostream& out);

}  // namespace tbk
