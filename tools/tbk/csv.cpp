#include "tools/tbk/csv.h"

#include "db/core/reject_file.h"

namespace tbk {


std::string CsvValue(const db::Value& value) {
    if (value.isNull()) return {};
    std::string text = value.AsString();
    return text.empty() ? "\"\"" : db::CsvField(text);
}

void WriteCsv(db::TDataSet& dataSet, std::ostream& out) {
    const auto& defs = dataSet.FieldDefs();
    for (std::size_t i = 0; i < defs.size(); ++i) out << (i ? "," : "") << db::CsvField(defs[i].Name);
    out << "\r\n";
    for (std::int64_t r = 0;; ++r) {
        const db::Row* row = dataSet.RowAt(r);
        if (!row) break;
        for (std::size_t i = 0; i < defs.size(); ++i) out << (i ? "," : "") << CsvValue((*row)[i]);
        out << "\r\n";
    }
}

}  // namespace tbk
