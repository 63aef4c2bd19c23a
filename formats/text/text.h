// Text tables: a .txt data file described by a .sch schema file beside it, or, without one, a
// delimited text file with a header line. The entry points the rest of the system calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "types/field_type.h"
#include "formats/common/table_file.h"

namespace formats::text {

std::unique_ptr<formats::TableFile> openTable(const std::string& path, const formats::OpenOptions& options);
// Writes the schema file (VARYING, CHARSET ANSI, quoted text, comma-separated) and an empty data
// file. Fails when either exists, or naming the field whose type a text table cannot hold.
void createTable(const std::string& path, const std::vector<db::TFieldDef>& fields, const CreateOptions& options = {});
// Deletes the data file and its schema file.
void dropTable(const std::string& path);

}  // namespace formats::text
