/*
 * Packs rows into a compact binary form in a temporary file and decodes them again in the order
 * they came. write() builds one row in buffer_ and hands it to the file in one fwrite; the first
 * read() turns the file round, and each call then decodes one row. The two switches over the value
 * kinds mirror each other, so a change to the bytes of a kind has to be made in both.
 */
#include "db/core/row_spool.h"

#include <cerrno>
#include <cstring>
#include <type_traits>

#include "db/core/errors.h"

namespace db {

namespace {

// put() and read() copy these types as raw bytes, which the language allows only for trivially
// copyable types; a std::string member, say, would stop the build here.
static_assert(std::is_trivially_copyable_v<Date> && std::is_trivially_copyable_v<Time> &&
              std::is_trivially_copyable_v<Timestamp>);

template <class T>
void put(std::string& out, const T& v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// The length goes first, in eight bytes, so the text may itself hold zero bytes: "abc" takes 8 + 3
// = 11 bytes, an empty text 8.
void putText(std::string& out, const std::string& text) {
    put(out, static_cast<std::uint64_t>(text.size()));
    out += text;
}

}  // namespace

RowSpool::RowSpool() : file_(std::tmpfile()) {
    if (!file_) throw EDatabaseError("Cannot create a temporary file for the rows to move");
}

RowSpool::~RowSpool() { std::fclose(file_); }

void RowSpool::write(const Row& row) {
    // A row: its value count, then each value's kind and bytes.
    buffer_.clear();
    // Four bytes, written even for a row without values, so that such a row still differs from the
    // end of the file. A row of the integer 7 and a Null takes 4 + (1 + 8) + 1 = 14 bytes.
    put(buffer_, static_cast<std::uint32_t>(row.size()));
    for (const Value& v : row) {
        buffer_ += static_cast<char>(v.kind());
        switch (v.kind()) {
            case Value::Kind::Null: break;
            case Value::Kind::Integer: put(buffer_, v.integerValue()); break;
            case Value::Kind::Float: put(buffer_, v.floatValue()); break;
            // As text, because a long decimal keeps its digits on the heap and its raw bytes would
            // not carry them.
            case Value::Kind::Decimal: putText(buffer_, v.decimalValue().toString()); break;
            case Value::Kind::String: putText(buffer_, v.stringValue()); break;
            case Value::Kind::Boolean: buffer_ += v.booleanValue() ? '\1' : '\0'; break;
            case Value::Kind::Date: put(buffer_, v.dateValue()); break;
            case Value::Kind::Time: put(buffer_, v.timeValue()); break;
            case Value::Kind::Timestamp: put(buffer_, v.timestampValue()); break;
            case Value::Kind::Blob: putText(buffer_, v.blobValue()); break;
        }
    }
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
        throw EDatabaseError(std::string("Cannot write the temporary file of the rows to move: ") + std::strerror(errno));
}

bool RowSpool::read(Row& row) {
    if (!reading_) {
        // stdio may hold back written bytes until now, so a full disk can first show here.
        // rewind() reports no error, hence the flush of its own before it.
        if (std::fflush(file_) != 0) throw EDatabaseError("Cannot write the temporary file of the rows to move");
        std::rewind(file_);
        reading_ = true;
    }
    const auto get = [this](void* into, std::size_t size) {
        if (size && std::fread(into, 1, size, file_) != size)
            throw EDatabaseError("Cannot read the temporary file of the rows to move");
    };
    const auto getText = [&] {
        std::uint64_t size = 0;
        get(&size, sizeof size);
        std::string text(static_cast<std::size_t>(size), '\0');
        get(text.data(), text.size());
        return text;
    };
    std::uint32_t count = 0;
    // The file ends where the next row's count would begin, so this read answers false instead of
    // throwing as get() does. The caller's row is cleared only afterwards and keeps its last
    // content.
    if (std::fread(&count, 1, sizeof count, file_) != sizeof count) return false;
    row.clear();
    row.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        char kind = 0;
        get(&kind, 1);
        switch (static_cast<Value::Kind>(kind)) {
            case Value::Kind::Null: row.emplace_back(); break;
            case Value::Kind::Integer: {
                std::int64_t v = 0;
                get(&v, sizeof v);
                row.push_back(Value::integer(v));
                break;
            }
            case Value::Kind::Float: {
                double v = 0;
                get(&v, sizeof v);
                row.push_back(Value::real(v));
                break;
            }
            case Value::Kind::Decimal: row.push_back(Value::decimal(*Decimal::parse(getText()))); break;
            case Value::Kind::String: row.push_back(Value::string(getText())); break;
            case Value::Kind::Boolean: {
                char b = 0;
                get(&b, 1);
                row.push_back(Value::boolean(b != 0));
                break;
            }
            case Value::Kind::Date: {
                Date d{};
                get(&d, sizeof d);
                row.push_back(Value::date(d));
                break;
            }
            case Value::Kind::Time: {
                Time t{};
                get(&t, sizeof t);
                row.push_back(Value::time(t));
                break;
            }
            case Value::Kind::Timestamp: {
                Timestamp t{};
                get(&t, sizeof t);
                row.push_back(Value::timestamp(t));
                break;
            }
            case Value::Kind::Blob: row.push_back(Value::blob(getText())); break;
        }
    }
    return true;
}

}  // namespace db
