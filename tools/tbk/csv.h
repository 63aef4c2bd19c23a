// RFC 4180 output of a dataset's rows, as tbk prints them.
#pragma once

#include <ostream>
#include <string>

#include "db/core/dataset.h"

namespace tbk {

// One field quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text);
// The text of a value as tbk shows it: NULL empty, char fields without trailing blanks.
std::string CsvValue(const db::Value& value, const db::TFieldDef& field);
// A header line of the field names, then every row from the first; CR LF line ends.
void WriteCsv(db::TDataSet& dataSet, std::ostream& out);

}  // namespace tbk
