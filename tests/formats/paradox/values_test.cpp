// Every field type through our writer and back through our reader: values, NULLs apart from zero,
// extremes, code pages, and values that do not fit (refused before any byte changes).
#include <gtest/gtest.h>

#include <cmath>

#include "formats/common/file_io.h"
#include "formats/common/format_error.h"
#include "formats/paradox/paradox.h"
#include "px_test_util.h"
#include "tests/support/temp_dir.h"

using namespace pxtest;
using db::Value;
namespace px = formats::paradox;

namespace {

// The casts are needed because brace initialization rejects narrowing an int that is not a
// constant.
db::Date day(int y, int m, int d) { return db::Date{y, static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d)}; }
// The parse result is dereferenced unchecked, so text must be a literal that Decimal accepts.
Value dec(const char* text) { return Value::decimal(*db::Decimal::parse(text)); }

// The order matters: the rows of the round-trip test list their values in it, and its checks use
// positions such as 14 for Auto, 15 for Bcd and 16 for Bytes. A field added here needs a value in
// each row and a new count in place of 17.
std::vector<db::TFieldDef> everyType() {
    return {fieldOf("Alpha", db::ftString, 12), fieldOf("Date", db::ftDate),       fieldOf("Short", db::ftSmallint),
            fieldOf("Long", db::ftInteger),     fieldOf("Money", db::ftCurrency), fieldOf("Number", db::ftFloat),
            fieldOf("Logical", db::ftBoolean),  fieldOf("Memo", db::ftMemo),      fieldOf("Blob", db::ftBlob),
            fieldOf("FmtMemo", db::ftFmtMemo),  fieldOf("Ole", db::ftParadoxOle), fieldOf("Graphic", db::ftGraphic),
            fieldOf("Time", db::ftTime),        fieldOf("Stamp", db::ftDateTime), fieldOf("Auto", db::ftAutoInc),
            fieldOf("Bcd", db::ftBCD, 4),       fieldOf("Bytes", db::ftBytes, 3)};
}

// Makes n bytes that repeat every 23, so 'a' runs from a to w and starts again. As 23 does not
// divide 4096, a piece read from 4096 bytes too far on is shifted by two letters and fails the
// comparison, which a run of one character would not show.
std::string big(std::size_t n, char seed) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(seed + i % 23));
    return s;
}

}  // namespace

TEST(ParadoxValues, EveryTypeRoundTripsWithNullsApartFromZero) {
    testsupport::TempDir dir;
    const std::string path = dir.file("types.db");
    px::createTable(path, everyType());
    const std::vector<db::Row> rows = {
        // Typical values; the memo is longer than its leader, the blob needs a type-2 block.
        {Value::string("caf\xc3\xa9"), Value::date(day(1999, 12, 31)), Value::integer(-123), Value::integer(123456789),
         Value::real(19.99), Value::real(-2.5e-300), Value::boolean(true), Value::string(big(300, 'a')),
         Value::blob(big(5000, '\x01')), Value::blob(std::string("\0{\\rtf}", 7)), Value::blob("ole"),
         Value::blob(big(100, 'G')), Value::time(db::Time::fromParts(23, 59, 59, 999000)),
         Value::timestamp(db::Timestamp{day(2024, 2, 29), db::Time::fromParts(12, 30, 15, 250000)}), Value::integer(41),
         dec("-12345678901234567890123456.7890"), Value::blob(std::string("\x00\x01\x02", 3))},
        // Zeros must stay zeros, not NULLs.
        {Value::string("0"), Value::date(day(1, 1, 1)), Value::integer(0), Value::integer(0), Value::real(0),
         Value::real(0), Value::boolean(false), Value::string("short"), Value::blob("b"), Value::blob("f"),
         Value::blob(big(2000, 'o')), Value::blob("g"), Value::time(db::Time{}),
         Value::timestamp(db::Timestamp{day(1, 1, 1), db::Time{}}), Value::integer(0), dec("0.0000"),
         Value::blob(std::string("\xff\0\0", 3))},
        // Every field NULL (the autoincrement one is numbered by the table).
        db::Row(17, Value::null()),
        // Extremes of each width.
        {Value::string("123456789012"), Value::date(day(9999, 12, 31)), Value::integer(32767), Value::integer(-2147483647),
         Value::real(-1e308), Value::real(1e308), Value::boolean(true), Value::string("x"), Value::null(), Value::null(),
         Value::null(), Value::null(), Value::time(db::Time::fromParts(0, 0, 0, 1000)), Value::null(),
         Value::integer(2147483647), dec("9999999999999999999999999999.9999"), Value::blob("abc")},
    };
    {
        // This table is closed at the end of the block, so the values compared below come from the
        // files through a second open and not from anything the writer kept in memory.
        auto table = px::openTable(path);
        for (const auto& row : rows) table->appendRecord(row);
        EXPECT_EQ(table->recordCount(), 4u);
    }
    auto table = px::openTable(path);
    EXPECT_TRUE(table->warnings().empty());
    // No field is a key, so the rows are expected in the order they were appended and can be
    // compared by position.
    auto back = readAll(*table);
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[0], rows[0]);
    EXPECT_EQ(back[1], rows[1]);
    // Auto was 41 in the first row and 0 in the second, so the blank third row gets 42. The row
    // holding 2147483647 is appended after it and has no bearing on that number.
    db::Row nulls(17, Value::null());
    nulls[14] = Value::integer(42);  // one past the highest number seen
    EXPECT_EQ(back[2], nulls);
    EXPECT_EQ(back[3], rows[3]);

    const auto& defs = table->fields();
    ASSERT_EQ(defs.size(), 17u);
    EXPECT_EQ(defs[0].DataType, db::ftString);
    EXPECT_EQ(defs[0].Size, 12);
    EXPECT_EQ(defs[15].DataType, db::ftBCD);
    EXPECT_EQ(defs[15].Size, 4);
    // Size is the number of decimals and Precision the digits in total: the largest value above
    // has 28 digits before the point and 4 after it, which makes 32.
    EXPECT_EQ(defs[15].Precision, 32);
    EXPECT_EQ(defs[16].DataType, db::ftBytes);
    EXPECT_EQ(defs[11].DataType, db::ftGraphic);
    EXPECT_EQ(defs[10].DataType, db::ftParadoxOle);
}

TEST(ParadoxValues, EmptyTextAndEmptyBlobsReadAsNull) {
    // The format has no empty Alpha or blob distinct from a blank one.
    testsupport::TempDir dir;
    const std::string path = dir.file("blank.db");
    px::createTable(path, {fieldOf("A", db::ftString, 5), fieldOf("M", db::ftMemo)});
    auto table = px::openTable(path);
    table->appendRecord({Value::string(""), Value::string("")});
    // Both fields were given a value that is not null, so the NULLs compared here come from the
    // round trip itself.
    EXPECT_EQ(readAll(*table)[0], (db::Row{Value::null(), Value::null()}));
}

TEST(ParadoxValues, CodePageOfTheFileAndTheOverride) {
    testsupport::TempDir dir;
    const std::string path = dir.file("cp.db");
    px::createTable(path, {fieldOf("Name", db::ftString, 10), fieldOf("Note", db::ftMemo)});
    // The temporary table lasts until the end of this statement, so it is closed before the file
    // is opened again.
    px::openTable(path)->appendRecord({Value::string("\xc3\xa9t\xc3\xa9"), Value::string("\xe2\x82\xac 5")});
    // Written in CP1252: é is 0xE9 and the euro sign 0x80.
    auto row = readAll(*px::openTable(path))[0];
    // Values hold UTF-8 whatever the file's code page: the single stored byte 0xE9 comes back as
    // the two bytes C3 A9.
    EXPECT_EQ(row[0], Value::string("\xc3\xa9t\xc3\xa9"));
    EXPECT_EQ(row[1], Value::string("\xe2\x82\xac 5"));
    formats::OpenOptions dos;
    dos.codePage = "CP437";  // 0xE9 is Θ in CP437
    // The stored bytes E9 74 E9 are the same as before; only their decoding differs. The t is
    // ASCII and stays, while each 0xE9 now becomes CE 98.
    EXPECT_EQ(readAll(*px::openTable(path, dos))[0][0], Value::string("\xce\x98t\xce\x98"));
}

TEST(ParadoxValues, UnfitValuesAreRefusedBeforeAnyByteChanges) {
    struct Case {
        db::TFieldDef field;
        Value value;
        // A part of the error message, matched as a substring so that the rest of the wording can
        // change.
        const char* expected;
    };
    // Most numeric cases sit just past a limit. Paradox flips the sign bit of an integer and keeps
    // all zero bytes for a blank, so -32768 would read back as NULL and the lowest short is
    // -32767. A BCD field with 2 decimals has 30 of its 32 digits left before the point, and the
    // value here has 31.
    const std::vector<Case> cases = {
        {fieldOf("A", db::ftString, 3), Value::string("abcd"), "wider than the field"},
        {fieldOf("A", db::ftString, 9), Value::string("\xce\xa9mega"), "A"},  // Ω is not in CP1252
        {fieldOf("S", db::ftSmallint), Value::integer(40000), "out of range"},
        {fieldOf("S", db::ftSmallint), Value::integer(-32768), "out of range"},
        {fieldOf("L", db::ftInteger), Value::integer(2147483648LL), "out of range"},
        {fieldOf("L", db::ftInteger), Value::real(1.5), "whole number"},
        {fieldOf("B", db::ftBCD, 2), dec("1234567890123456789012345678901.5"), "digits before the point"},
        {fieldOf("D", db::ftDate), Value::string("2024-01-01"), "expects a date"},
        {fieldOf("F", db::ftBoolean), Value::string("yes"), "expects a boolean"},
        {fieldOf("Y", db::ftBytes, 2), Value::blob("abc"), "wider than the field"},
        {fieldOf("N", db::ftFloat), Value::real(std::nan("")), "NaN"},
        {fieldOf("T", db::ftTime), Value::integer(5), "expects a time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field.Name + " " + c.value.AsString());
        // A new directory for each case, since createTable refuses a path that already exists.
        testsupport::TempDir dir;
        const std::string path = dir.file("unfit.db");
        px::createTable(path, {fieldOf("Id", db::ftInteger), c.field});
        auto table = px::openTable(path);
        // The tested field is left NULL here, so this row is accepted for every type and the file
        // already holds a record that a failed append could damage.
        table->appendRecord({Value::integer(1), Value::null()});
        const std::string before = testsupport::readFile(path);
        try {
            table->appendRecord({Value::integer(2), c.value});
            // This failure is not fatal, so the checks after the try block still tell whether the
            // accepted value reached the file.
            ADD_FAILURE() << "accepted";
        } catch (const formats::FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
            // The field's name must appear in quotes, so that the message tells which column of a
            // row was refused.
            EXPECT_NE(std::string(e.what()).find("'" + c.field.Name + "'"), std::string::npos) << e.what();
        }
        // Compared inside EXPECT_TRUE, as EXPECT_EQ would print both binary files on failure.
        EXPECT_TRUE(testsupport::readFile(path) == before) << "the file changed";
        EXPECT_EQ(table->recordCount(), 1u);
    }
}

TEST(ParadoxValues, CreateRefusesWhatTheFormatCannotHold) {
    struct Case {
        std::vector<db::TFieldDef> fields;
        const char* expected;
    };
    // Each definition breaks the rule named beside it. X and x count as the same name, so names
    // are compared without regard to case, and the long name has 29 characters against a limit of
    // 25. In the key order case each field is valid by itself, and only the key standing second is
    // refused.
    const std::vector<Case> cases = {
        {{fieldOf("V", db::ftVarBytes, 10)}, "no field of type VarBytes"},
        {{fieldOf("A", db::ftString, 0)}, "size 0 is out of range"},
        {{fieldOf("A", db::ftString, 300)}, "out of range"},
        {{fieldOf("B", db::ftBCD, 40)}, "at most 32 digits"},
        {{fieldOf("X", db::ftInteger), fieldOf("x", db::ftInteger)}, "named twice"},
        {{fieldOf("A", db::ftInteger), fieldOf("K", db::ftInteger, 0, true)}, "key fields must come first"},
        {{fieldOf("M", db::ftMemo, 0, true)}, "cannot be a key field"},
        {{fieldOf("ThisNameIsFarTooLongForAField", db::ftInteger)}, "at most 25 characters"},
        {{}, "at least one field"},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        const std::string path = dir.file("bad.db");
        try {
            px::createTable(path, c.fields);
            ADD_FAILURE() << "created: " << c.expected;
        } catch (const formats::FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
        // A refused definition must leave no file behind, or a corrected attempt at the same path
        // would fail because the table exists.
        EXPECT_FALSE(formats::fileExists(path));
    }
    testsupport::TempDir dir;
    const std::string path = dir.file("twice.db");
    px::createTable(path, {fieldOf("A", db::ftInteger)});
    // The definition is valid and the same as the first, so what is refused is the existing file:
    // createTable does not overwrite a table.
    EXPECT_THROW(px::createTable(path, {fieldOf("A", db::ftInteger)}), formats::FormatError);
}
