// Helpers of the Paradox tests: field definitions, reading a whole table, and pxlib run in a child
// process as an independent reader (px_dump) and as a writer of fixtures for our reader (px_make).
#pragma once

#include <string>
#include <vector>

#include "types/field_type.h"
#include "types/value.h"
#include "formats/common/table_file.h"

namespace pxtest {

db::TFieldDef fieldOf(const std::string& name, db::TFieldType type, std::uint16_t size = 0, bool key = false);
std::vector<db::Row> readAll(formats::TableFile& table, std::vector<formats::RecordId>* ids = nullptr);
std::string hex(const std::string& bytes);

struct Dump {
    std::string indexStatus;                   // "ok" / "failed" when a .px was given
    std::vector<std::vector<std::string>> fields;  // name, type code, length, decimals
    std::vector<std::vector<std::string>> rows;    // pxlib's text of every value
};
// Reads a table with pxlib; fails the calling test when pxlib is missing or cannot read it.
Dump pxDump(const std::string& db, const std::string& mb = "", const std::string& px = "");
// Writes a fixture of `rows` records with pxlib (see oracle/px_make.c for the values of row i).
void pxMake(const std::string& db, const std::string& mb, int rows);

}  // namespace pxtest
