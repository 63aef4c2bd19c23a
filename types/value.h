// One field value as it travels between files, engines and the window: null, a 64-bit integer, a
// double, an exact decimal, UTF-8 text, a boolean, a date, a time, a timestamp or raw bytes.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "types/datetime.h"
#include "types/decimal.h"

namespace db {

// Raw bytes, kept apart from text so that a blob never passes through a code page.
struct Blob {
    std::string bytes;
    friend bool operator==(const Blob&, const Blob&) = default;
};

class Value {
public:
    enum class Kind { Null, Integer, Float, Decimal, String, Boolean, Date, Time, Timestamp, Blob };

    Value() = default;
    static Value null() { return Value(); }
    static Value integer(std::int64_t v) { return Value(v); }
    static Value real(double v) { return Value(v); }
    static Value decimal(db::Decimal v) { return Value(std::move(v)); }
    static Value string(std::string v) { return Value(std::move(v)); }
    static Value boolean(bool v) { return Value(v); }
    static Value date(db::Date v) { return Value(v); }
    static Value time(db::Time v) { return Value(v); }
    static Value timestamp(db::Timestamp v) { return Value(v); }
    static Value blob(std::string bytes) { return Value(db::Blob{std::move(bytes)}); }

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // Direct access; the kind must match.
    std::int64_t integerValue() const { return std::get<std::int64_t>(data_); }
    double floatValue() const { return std::get<double>(data_); }
    const db::Decimal& decimalValue() const { return std::get<db::Decimal>(data_); }
    const std::string& stringValue() const { return std::get<std::string>(data_); }
    bool booleanValue() const { return std::get<bool>(data_); }
    const db::Date& dateValue() const { return std::get<db::Date>(data_); }
    const db::Time& timeValue() const { return std::get<db::Time>(data_); }
    const db::Timestamp& timestampValue() const { return std::get<db::Timestamp>(data_); }
    const std::string& blobValue() const { return std::get<db::Blob>(data_).bytes; }

    // Setters for readers that refill one row per record: a value that already holds the kind
    // is overwritten in place (no destroy-and-rebuild of the variant, text keeps its buffer);
    // any other value first becomes that kind.
    void setNull() { set<std::monostate>({}); }
    void setInteger(std::int64_t v) { set(v); }
    void setFloat(double v) { set(v); }
    void setBoolean(bool v) { set(v); }
    void setDate(const db::Date& v) { set(v); }
    // The value made text (empty if it was not text) or a decimal (zero if it was not one),
    // answered for writing in place.
    std::string& stringSlot() { return slot<std::string>(); }
    db::Decimal& decimalSlot() { return slot<db::Decimal>(); }

    // Conversions that the window and the tools use. AsInteger of null is 0; of a float it
    // truncates; of text it parses or fails with std::invalid_argument.
    std::int64_t AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;
    // The text form of tbk's CSV: ISO dates, a point for decimals, true/false, blobs as
    // lower-case hex; null is empty.
    std::string AsString() const;

    friend bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

private:
    template <class T>
    explicit Value(T v) : data_(std::move(v)) {}
    template <class T>
    void set(const T& v) {
        if (auto* held = std::get_if<T>(&data_)) *held = v;
        else data_.template emplace<T>(v);
    }
    template <class T>
    T& slot() {
        if (auto* held = std::get_if<T>(&data_)) return *held;
        return data_.template emplace<T>();
    }
    std::variant<std::monostate, std::int64_t, double, db::Decimal, std::string, bool, db::Date, db::Time,
                 db::Timestamp, db::Blob>
        data_;
};

using Row = std::vector<Value>;

// Shortest text that reads back as the same double ("0.1", "1e+300").
std::string FormatDouble(double v);
std::string HexBytes(const std::string& bytes);

}  // namespace db
