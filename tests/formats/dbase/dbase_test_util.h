// Small helpers shared by the dBASE tests: values by their text, whole-table reads.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "types/value.h"
#include "formats/dbase/dbase.h"

namespace db {
// Lets gtest show a value's kind and text when a comparison fails.
inline void PrintTo(const Value& v, std::ostream* os) {
    // Indexed by the numeric value of kind(), so the names must stay in the order of that
    // enumeration, and a new kind needs its name here.
    static const char* kinds[] = {"null", "integer", "float", "decimal", "string", "boolean", "date", "time", "timestamp", "blob"};
    *os << kinds[static_cast<int>(v.kind())] << "(" << v.AsString() << ")";
}
}  // namespace db

namespace dbftest {

using db::MakeFieldDef;

inline db::Value S(const std::string& s) { return db::Value::string(s); }
inline db::Value I(std::int64_t v) { return db::Value::integer(v); }
// The parsed result is dereferenced unchecked, here and in Day() and Stamp(), so the text must be
// well formed.
inline db::Value D(const std::string& s) { return db::Value::decimal(*db::Decimal::parse(s)); }
inline db::Value R(double v) { return db::Value::real(v); }
inline db::Value B(bool v) { return db::Value::boolean(v); }
inline db::Value Blob(const std::string& s) { return db::Value::blob(s); }
// A default-constructed value is NULL, which differs from S("").
inline db::Value N() { return db::Value(); }
inline db::Value Day(const std::string& iso) { return db::Value::date(*db::Date::parse(iso)); }
inline db::Value Stamp(const std::string& iso) { return db::Value::timestamp(*db::Timestamp::parse(iso)); }

// The two vectors run in parallel: ids[i] is the record number of rows[i].
struct Read {
    std::vector<formats::RecordId> ids;
    std::vector<db::Row> rows;
};

// An empty wanted list reads every column. The same row object is passed to each next() call, so a
// copy of it is stored.
inline Read readAll(formats::TableFile& table, std::vector<bool> wanted = {}) {
    Read out;
    auto reader = table.reader(std::move(wanted));
    db::Row row;
    formats::RecordId id = 0;
    while (reader->next(row, id)) {
        out.ids.push_back(id);
        out.rows.push_back(row);
    }
    return out;
}

// Gives the general table interface; tests that need setUpdateDate() or holdWrites() construct a
// DbfTable themselves.
inline std::unique_ptr<formats::TableFile> open(const std::string& path, formats::OpenOptions options = {}) {
    return formats::dbase::openTable(path, options);
}

// Joins warnings into one text for matching.
inline std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    // Every line ends in a newline, and no warnings give an empty text.
    for (const auto& l : lines) out += l + "\n";
    return out;
}

}  // namespace dbftest
