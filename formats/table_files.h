// The one door to the table files: picks the format by the file's extension.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formats/common/table_file.h"

namespace formats {

enum class TableFormat { Unknown, DBase, Paradox, Text };

// By extension, case-insensitively: .dbf dBASE/FoxPro, .db Paradox, .txt text.
TableFormat formatOf(const std::string& path);

std::unique_ptr<TableFile> openTable(const std::string& path, const OpenOptions& options = {});
// Creates a new table; fails when the file exists. Field types that the format cannot hold fail
// with an error naming the field.
void createTable(const std::string& path, const std::vector<db::TFieldDef>& fields, const CreateOptions& options = {});
// Deletes the table file with its companion files.
void dropTable(const std::string& path);

}  // namespace formats
