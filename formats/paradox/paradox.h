// Paradox tables: the .db data file, its .mb blob file and its primary index .px.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "types/field_type.h"
#include "formats/common/table_file.h"

namespace formats::paradox {

std::unique_ptr<formats::TableFile> openTable(const std::string& path, const formats::OpenOptions& options = {});
// Creates a new table; fails when the file exists. Fields marked Required form the primary key, and
// they must come first (a Paradox key is always a prefix of the fields).
void createTable(const std::string& path, const std::vector<db::TFieldDef>& fields, const CreateOptions& options = {});
// Deletes the .db with its .mb, .px and any secondary index files.
void dropTable(const std::string& path);

}  // namespace formats::paradox
