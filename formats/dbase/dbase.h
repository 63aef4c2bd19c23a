// dBASE and FoxPro tables (.dbf with .dbt or .fpt memo files): what the rest of the system calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "types/field_type.h"
#include "formats/common/table_file.h"

namespace formats::dbase {

// Opens any dBASE III, IV, 5, 7, FoxPro 2 or Visual FoxPro table. Throws FormatError naming the
// file when it cannot be read at all.
std::unique_ptr<formats::TableFile> openTable(const std::string& path, const formats::OpenOptions& options);
// Creates an empty table (and its memo file when it has memo fields); fails if the file exists
// or a field's type cannot be stored. Picks dBASE III when the fields allow, else Visual FoxPro.
void createTable(const std::string& path, const std::vector<db::TFieldDef>& fields, const CreateOptions& options = {});
// Deletes the table with its memo and index files.
void dropTable(const std::string& path);

}  // namespace formats::dbase
