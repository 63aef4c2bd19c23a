#include "db/core/reject_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "db/core/errors.h"

namespace db {

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void WriteRefusedRecords(const TBatchMove& move, std::ostream& out) {
    for (const auto& name : move.RefusedFieldNames()) out << CsvField(name) << ',';
    out << "reason\r\n";
    for (const TRefusedRecord& r : move.RefusedRecords()) {
        for (const Value& v : r.values) out << (v.isNull() ? std::string() : CsvField(v.AsString())) << ',';
        out << CsvField(r.reason) << "\r\n";
    }
}

void SaveRefusedRecords(const TBatchMove& move, const std::string& path) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) WriteRefusedRecords(move, file);
    if (file) file.close();
    if (!file) {
        const int error = errno;
        throw EDatabaseError("Cannot write the refused records to " + path + ": " + std::strerror(error),
                             ErrorKind::FileSystem, ErrnoName(error));
    }
}

}  // namespace db
