// Helpers shared by the text table tests: fixtures on disk and rows as comparable text.
#pragma once

#include <string>
#include <vector>

#include "formats/common/table_file.h"
#include "formats/text/text.h"
#include "tests/support/temp_dir.h"

namespace texttest {

// Each live record as "id:v1|v2|...", null as "~"; the table's warnings are left in place.
inline std::vector<std::string> dump(formats::TableFile& table) {
    std::vector<std::string> out;
    auto reader = table.reader();
    db::Row row;
    formats::RecordId id = 0;
    while (reader->next(row, id)) {
        std::string line = std::to_string(id) + ":";
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i) line += "|";
            line += row[i].isNull() ? "~" : row[i].AsString();
        }
        out.push_back(line);
    }
    return out;
}

// Writes the data file and, when `schema` is not empty, its schema file beside it; answers the
// data file's path.
inline std::string fixture(const testsupport::TempDir& dir, const std::string& name, const std::string& data,
                           const std::string& schema = {}) {
    std::string path = dir.file(name + ".txt");
    testsupport::writeFile(path, data);
    if (!schema.empty()) testsupport::writeFile(dir.file(name + ".sch"), schema);
    return path;
}

inline std::unique_ptr<formats::TableFile> open(const std::string& path, formats::OpenOptions options = {}) {
    return formats::text::openTable(path, options);
}

inline bool anyWarningHas(const formats::TableFile& table, const std::string& a, const std::string& b = {}) {
    for (const auto& w : table.warnings())
        if (w.find(a) != std::string::npos && w.find(b) != std::string::npos) return true;
    return false;
}

}  // namespace texttest
