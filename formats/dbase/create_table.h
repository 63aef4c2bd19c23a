// Creating new tables: the level that holds the fields' types, and the header bytes for it.
#pragma once

#include <string>
#include <vector>

#include "db/types/datetime.h"
#include "db/types/field_type.h"

namespace formats::dbase {

// Creates the table with `date` as its last-update date (createTable passes today).
void createTableDated(const std::string& path, const std::vector<db::TFieldDef>& fields, const db::Date& date);

}  // namespace formats::dbase
