#include "tools/tbk/csv.h"

#include <charconv>
#include <cstring>

#include "db/core/reject_file.h"

namespace tbk {

namespace {

// Output goes out in pieces of this size: a million rows take a few dozen writes, not thousands.
constexpr std::size_t kFlushBytes = 1 << 20;
// Rows read from the result at a time.
constexpr std::size_t kRunRows = 1024;

// Text as a CSV field, quoted only when it holds a comma, a quote or a line end.
void appendText(std::string& out, const std::string& text) {
    if (text.empty()) {
        out += "\"\"";
        return;
    }
    bool plain = true;
    for (char c : text)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            plain = false;
            break;
        }
    if (plain) {
        out += text;
        return;
    }
    out += db::CsvField(text);
}

// The value as CsvValue() has it, appended to `out`; the kinds of most fields without a string
// of their own.
void appendValue(std::string& out, const db::Value& value) {
    char buffer[24];
    switch (value.kind()) {
        case db::Value::Kind::Null: return;
        case db::Value::Kind::Integer:
            out.append(buffer, static_cast<std::size_t>(
                                   std::to_chars(buffer, buffer + sizeof buffer, value.integerValue()).ptr - buffer));
            return;
        case db::Value::Kind::String: appendText(out, value.stringValue()); return;
        case db::Value::Kind::Boolean: out += value.booleanValue() ? "true" : "false"; return;
        case db::Value::Kind::Decimal: value.decimalValue().appendTo(out); return;
        case db::Value::Kind::Date: {
            char text[10];
            if (!value.dateValue().toChars(text)) break;
            out.append(text, sizeof text);
            return;
        }
        default: break;
    }
    out += CsvValue(value);
}

}  // namespace

std::string CsvValue(const db::Value& value) {
    if (value.isNull()) return {};
    std::string text = value.AsString();
    return text.empty() ? "\"\"" : db::CsvField(text);
}

void WriteCsv(db::TDataSet& dataSet, std::ostream& out) {
    const auto& defs = dataSet.FieldDefs();
    std::string buffer;
    buffer.reserve(kFlushBytes + (64 << 10));
    const auto flush = [&] {
        out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        buffer.clear();
    };
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (i) buffer += ',';
        buffer += db::CsvField(defs[i].Name);
    }
    buffer += "\r\n";
    // The rows are read in runs straight from the result, not through the dataset's window.
    std::vector<db::Row> run;
    for (std::int64_t next = 0;;) {
        run.clear();
        const std::size_t n = dataSet.ReadRows(next, kRunRows, run);
        for (const db::Row& row : run) {
            for (std::size_t i = 0; i < defs.size(); ++i) {
                if (i) buffer += ',';
                appendValue(buffer, row[i]);
            }
            buffer += "\r\n";
            if (buffer.size() >= kFlushBytes) flush();
        }
        if (n < kRunRows) break;
        next += static_cast<std::int64_t>(n);
    }
    flush();
}

}  // namespace tbk
