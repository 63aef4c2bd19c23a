// Creating new tables: the level that holds the fields' types, and the header bytes for it.
#pragma once

#include <string>
#include <vector>

#include "types/datetime.h"
#include "types/field_type.h"

namespace formats::dbase {

// Creates the table with `date` as its last-update date (createTable passes today), its text in
// `codePage` (an iconv name; empty for Windows-1252), which its language driver byte names when
// one does (0 otherwise: such a table reads right only where its code page is given).
void createTableDated(const std::string& path, const std::vector<db::TFieldDef>& fields, const db::Date& date,
                      const std::string& codePage = {});

}  // namespace formats::dbase
