// The record codec's fast paths for common fields against its general path: every byte pattern
// decodes to the same value with the same warnings, also into a row that held other kinds; and
// values encode to the bytes, or fail with the errors, that the general path gives.
#include <gtest/gtest.h>

#include "formats/common/codepage.h"
#include "formats/common/format_error.h"
#include "formats/dbase/dbf_table.h"
#include "formats/dbase/record_codec.h"
#include "tests/formats/dbase/dbase_test_util.h"
#include "tests/formats/dbase/dbf_builder.h"
#include "tests/support/temp_dir.h"

using namespace dbftest;
using namespace std::string_literals;
using formats::dbase::DbfTable;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

struct Column {
    FieldSpec field;
    std::vector<std::string> cells;  // each exactly the field's bytes
};

std::string nuls(std::size_t n) { return std::string(n, '\0'); }

// Every value a one-byte field can hold.
std::vector<std::string> everyByte() {
    std::vector<std::string> bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(std::string(1, static_cast<char>(b)));
    return bytes;
}

const std::vector<Column> kColumns = {
    {{"ID", 'N', 11, 0},
     {"          5"s, "         -5"s, "         +5"s, "         -0"s, "00000000012"s, "  12345678 "s, "5          "s,
      "        5.0"s, "         5."s, "     12,5  "s, "***********"s, "  1 2      "s, "           "s, nuls(11),
      "\0\0\0\0\0\0\0\0\0\x34\x32"s, "-          "s, "  0x10     "s, "        1e3"s, "  \xb9        "s,
      // Right-aligned numbers are read a word at a time up to seven digits, longer ones a byte at a time.
      "    1234567"s, "   -1234567"s, "   12345678"s, "-1234567890"s, "+   1234567"s, "x         5"s,
      "\0\0\0\0\0\0\0\0\0-5"s, "  --5      "s, "        --5"s, "      12 34"s, "         5 "s}},
    {{"BIG", 'N', 20, 0},
     {"  123456789012345678"s, " 1234567890123456789"s, "-9223372036854775808"s, "99999999999999999999"s,
      "00000000000000000001"s, "                 0.5"s}},
    {{"AMOUNT", 'N', 12, 2},
     {"     -123.45"s, "       123.4"s, "     123.456"s, "        0.00"s, "        -.50"s, "       12,50"s,
      "   12345.   "s, "  1234567890"s, "************"s, "   1.2.3    "s, "            "s, "123456789.01"s,
      "     +123.45"s, "    -1234.50"s, " 1234567.89 "s, " 12345678.90"s, "     -123.4x"s, "     12 3.45"s,
      "    1234.567"s, "     --12.50"s, "x     123.45"s, "         .05"s, "        -.05"s, "\0\0\0\0\0\0\0-1.25"s,
      "       -0.00"s, "     123.4 5"s, "   -12345.67"s, "   +12345.67"s, "   x12345.67"s, "   123456.78"s,
      "  -123456.78"s, "  12345.67  "s, "-\0\0\0\0\0\0\0\0.50"s}},
    // A word holds seven digits and the point: the edges of that.
    {{"SIX", 'N', 12, 6},
     {"    1.234567"s, "   -1.234567"s, "    .1234567"s, "     .123456"s, "   12.345678"s, "    1.23456 "s, "  -.000001"s + "  "s}},
    {{"NINE", 'N', 9, 0}, {"  1234567"s, " -1234567"s, "-12345678"s, "123456789"s, "        0"s, " 1234567 "s, "+       1"s}},
    {{"SEVEN", 'N', 12, 7}, {"   1.1234567"s, "  -1.1234567"s}},
    {{"RATIO", 'F', 20, 4},
     {"              0.1250"s, "    -0.0000000000001"s, "1234567890123456.123"s, "              1.5E+3"s}},
    {{"NAME", 'C', 10, 0}, {"abc       "s, "caf\xe9      "s, nuls(10), "ab\0 \0     "s, "  lead    "s, "exactly10!"s}},
    // Wide text: trailing blanks go a word at a time, NULs among them byte by byte.
    {{"WIDE", 'C', 20, 0},
     {"text                "s, "ab\0                 "s, "                    "s, "x       \0           "s,
      "twenty characters!!!"s, "  inner  spaces     "s, "\0                   "s}},
    // 8 to 15 bytes: two words that cover the field, overlapping unless it is 16 long.
    {{"T8", 'C', 8, 0}, {"eight ok"s, "        "s, nuls(8), "a       "s, "       z"s, "\xe9       "s, "x\0 \0    "s}},
    {{"T15", 'C', 15, 0},
     {"fifteen bytes!!"s, "seven  "s + std::string(8, ' '), "eight ch"s + std::string(7, ' '), std::string(14, ' ') + "z"s,
      "       \x80       "s, nuls(15), "ab\0"s + std::string(12, ' '), std::string(15, ' ')}},
    // 16 to 32 bytes: two vectors that cover the field, overlapping unless it is 32 long.
    {{"T16", 'C', 16, 0},
     {"sixteen  bytes!!"s, "                "s, nuls(16), "a               "s, "\xe9               "s, "               \xe9"s,
      "x \0 \0\0          "s}},
    {{"T23", 'C', 23, 0},
     {"fifteen chars!!        "s, "sixteen chars!!!       "s, "seventeen chars!!      "s, "                      z"s,
      "caf\xe9                   "s, "                 \x80     "s, "\0                      "s, std::string(23, ' ')}},
    {{"T32", 'C', 32, 0},
     {std::string(32, 'w'), std::string(32, ' '), "head only       "s + std::string(16, ' '), std::string(16, ' ') + "tail only       "s,
      std::string(31, ' ') + "\xff"s, "\xc3\xa9"s + std::string(30, ' '), "ab\0cd"s + std::string(27, '\0')}},
    {{"BORN", 'D', 8, 0},
     {"20240229"s, "20230229"s, "19000101"s, "00000000"s, "        "s, "2024 229"s, "20241301"s, "2024123\x01"s,
      "99991231"s, "2024\xff" "101"s}},
    {{"ACTIVE", 'L', 1, 0}, everyByte()},
};

}  // namespace

TEST(DbaseFastPath, DecodesLikeTheGeneralPath) {
    TempDir dir;
    for (const Column& column : kColumns) {
        DbfLayout layout;
        layout.fields = {column.field};
        for (const auto& cell : column.cells) {
            ASSERT_EQ(cell.size(), column.field.length) << column.field.name << " \"" << cell << "\"";
            layout.records.push_back(" " + cell);
        }
        const std::string path = dir.path() + "/" + column.field.name + ".dbf";
        writeFile(path, buildDbf(layout));
        DbfTable table(path, {});
        formats::dbase::RecordCodec general(path, table.header(), formats::CodePage::get("CP1252"));
        std::vector<std::string> generalWarnings;
        // One row for every record, as a reader's caller keeps it: each value overwrites
        // whatever kind the record before left there.
        auto reader = table.reader();
        db::Row row;
        formats::RecordId id = 0;
        for (std::size_t r = 0; r < column.cells.size(); ++r) {
            ASSERT_TRUE(reader->next(row, id));
            const std::string bytes = " " + column.cells[r];
            const db::Value expected =
                general.decodeOne(0, reinterpret_cast<const unsigned char*>(bytes.data()), id, nullptr, generalWarnings);
            ASSERT_EQ(row.size(), 1u);
            EXPECT_EQ(row[0], expected) << column.field.name << " \"" << column.cells[r] << "\"";
            // Equal decimals may differ in scale; the reader must keep the general path's.
            if (expected.kind() == db::Value::Kind::Decimal) {
                EXPECT_EQ(row[0].decimalValue().toString(), expected.decimalValue().toString()) << column.cells[r];
            }
        }
        EXPECT_FALSE(reader->next(row, id));
        EXPECT_EQ(joined(table.warnings()), joined(generalWarnings)) << column.field.name;
    }
}

// The reader decodes records in batches, a field at a time across the batch, and hands the
// general path's values over afterwards: every column side by side, over several batches with
// deleted records among them, must still give the general path's rows, and its warnings in the
// order of the records and their fields. Each column cycles through its cells at its own pace,
// so a value lands on rows that held other kinds before; half the fields wanted tests the
// mask.
TEST(DbaseFastPath, DecodesEveryColumnTogetherLikeTheGeneralPath) {
    TempDir dir;
    DbfLayout layout;
    for (const Column& column : kColumns) layout.fields.push_back(column.field);
    constexpr std::size_t kRecords = 300;
    for (std::size_t r = 0; r < kRecords; ++r) {
        std::string record = r % 5 == 3 ? "*" : " ";
        for (std::size_t c = 0; c < kColumns.size(); ++c) {
            const auto& cells = kColumns[c].cells;
            record += cells[(r * (c + 1)) % cells.size()];
        }
        layout.records.push_back(record);
    }
    const std::string path = dir.file("all.dbf");
    writeFile(path, buildDbf(layout));
    for (const bool everyOther : {false, true}) {
        SCOPED_TRACE(everyOther ? "every other field wanted" : "every field");
        DbfTable table(path, {});
        formats::dbase::RecordCodec general(path, table.header(), formats::CodePage::get("CP1252"));
        std::vector<bool> wanted;
        for (std::size_t c = 0; everyOther && c < kColumns.size(); ++c) wanted.push_back(c % 2 == 0);
        std::vector<std::string> generalWarnings;
        auto reader = table.reader(wanted);
        db::Row row;
        formats::RecordId id = 0;
        for (std::size_t r = 0; r < kRecords; ++r) {
            if (layout.records[r][0] == '*') continue;
            ASSERT_TRUE(reader->next(row, id));
            ASSERT_EQ(id, r + 1);
            ASSERT_EQ(row.size(), kColumns.size());
            const auto* bytes = reinterpret_cast<const unsigned char*>(layout.records[r].data());
            for (std::size_t c = 0; c < kColumns.size(); ++c) {
                const db::Value expected =
                    wanted.empty() || wanted[c] ? general.decodeOne(c, bytes, id, nullptr, generalWarnings) : db::Value();
                EXPECT_EQ(row[c], expected) << "record " << id << ", field " << kColumns[c].field.name;
            }
        }
        EXPECT_FALSE(reader->next(row, id));
        EXPECT_EQ(joined(table.warnings()), joined(generalWarnings));
    }
}

TEST(DbaseFastPath, EncodesLikeTheGeneralPath) {
    struct Case {
        FieldSpec field;
        db::Value value;
        std::string bytes;  // empty when the append must fail
        std::string error = {};
    };
    const std::vector<Case> cases = {
        {{"ID", 'N', 11, 0}, I(5), "          5"},
        {{"ID", 'N', 11, 0}, I(-1234567890), "-1234567890"},
        {{"ID", 'N', 11, 0}, I(0), "          0"},
        {{"ID", 'N', 20, 0}, I(INT64_MIN), "-9223372036854775808"},
        {{"ID", 'N', 2, 0}, I(123), "", "field ID: the value 123 does not fit its width of 2"},
        {{"ID", 'N', 2, 0}, I(-10), "", "field ID: the value -10 does not fit its width of 2"},
        {{"ID", 'N', 6, 0}, D("-42"), "   -42"},
        {{"ID", 'N', 20, 0}, D("12345678901234567890"), "12345678901234567890"},
        {{"AMOUNT", 'N', 8, 2}, D("-12.50"), "  -12.50"},
        {{"AMOUNT", 'N', 8, 2}, D("0.05"), "    0.05"},
        {{"AMOUNT", 'N', 3, 2}, D("0.25"), ".25"},     // the zero before the point gives way
        {{"AMOUNT", 'N', 4, 2}, D("-0.25"), "-.25"},
        {{"AMOUNT", 'N', 4, 2}, D("10.25"), "", "field AMOUNT: the value 10.25 does not fit its width of 4"},
        {{"AMOUNT", 'N', 6, 2}, D("1.5"), "  1.50"},   // rescaled
        {{"AMOUNT", 'N', 6, 2}, D("1.555"), "  1.56"},  // rounded half away from zero
        {{"AMOUNT", 'N', 6, 2}, I(7), "  7.00"},
        {{"AMOUNT", 'N', 6, 2}, R(2.5), "  2.50"},
        {{"AMOUNT", 'N', 6, 2}, N(), "      "},
        {{"NAME", 'C', 5, 0}, S("abc"), "abc  "},
        {{"NAME", 'C', 5, 0}, S("abcde"), "abcde"},
        {{"NAME", 'C', 5, 0}, S(""), "     "},
        {{"NAME", 'C', 5, 0}, S("caf\xc3\xa9"), "caf\xe9 "},  // UTF-8 in, the code page out
        {{"NAME", 'C', 5, 0}, S("abcdef"), "", "field NAME: the text is 6 bytes long but the field holds 5"},
        {{"NAME", 'C', 5, 0}, I(42), "42   "},
        {{"BORN", 'D', 8, 0}, Day("2024-02-29"), "20240229"},
        {{"BORN", 'D', 8, 0}, db::Value::date({5, 1, 1}), "00050101"},
        {{"BORN", 'D', 8, 0}, Stamp("2024-03-01 00:00:00"), "20240301"},
        {{"BORN", 'D', 8, 0}, Stamp("2024-03-01 10:00:00"), "", "field BORN: a date field cannot hold the time of"},
        {{"BORN", 'D', 8, 0}, db::Value::date({2023, 2, 29}), "", "field BORN: cannot hold a date value"},
        {{"BORN", 'D', 8, 0}, N(), "        "},
        {{"ACTIVE", 'L', 1, 0}, B(true), "T"},
        {{"ACTIVE", 'L', 1, 0}, B(false), "F"},
        {{"ACTIVE", 'L', 1, 0}, I(1), "T"},
        {{"ACTIVE", 'L', 1, 0}, N(), " "},
    };
    TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        DbfLayout layout;
        layout.fields = {c.field};
        const std::string path = dir.path() + "/t" + std::to_string(n++) + ".dbf";
        writeFile(path, buildDbf(layout));
        DbfTable table(path, {});
        if (c.bytes.empty()) {
            try {
                table.appendRecords(std::vector<db::Row>(1, db::Row{c.value}));
                ADD_FAILURE() << "no error for " << c.value.AsString() << " in " << c.field.name;
            } catch (const formats::FormatError& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
            EXPECT_EQ(table.recordCount(), 0u);
            continue;
        }
        // Twice, so the second record is encoded over the buffer the first one left.
        table.appendRecords(std::vector<db::Row>(2, db::Row{c.value}));
        const std::string file = readFile(path);
        const std::size_t header = file.size() - 1 - 2 * (c.bytes.size() + 1);
        EXPECT_EQ(file.substr(header), " " + c.bytes + " " + c.bytes + "\x1A") << c.field.name << " " << c.value.AsString();
    }
}
