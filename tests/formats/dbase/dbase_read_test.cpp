// Reading every level from hand-made files: the layouts, the field types, NULLs, deleted
// records and code pages.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "formats/common/format_error.h"
#include "tests/formats/dbase/dbase_test_util.h"
#include "tests/formats/dbase/dbf_builder.h"
#include "tests/support/temp_dir.h"

using namespace dbftest;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Widths count bytes, so "Zo\xEB" takes three of its ten. The text must not be longer than n: the
// subtraction is unsigned, and a negative difference would wrap to a huge length.
std::string pad(const std::string& s, std::size_t n) { return s + std::string(n - s.size(), ' '); }
// Right-aligns, as numbers and textual memo block numbers are stored in these records. The same
// limit on the length of s holds as for pad().
std::string right(const std::string& s, std::size_t n) { return std::string(n - s.size(), ' ') + s; }

// dBASE 7's order-preserving encodings, written out here independently of the reader.
std::string sortedInt(std::int32_t v) {
    // Flipping the sign bit moves negative numbers below positive ones when the big-endian bytes
    // are compared: -5 is 0xFFFFFFFB and becomes 0x7FFFFFFB, while 1 becomes 0x80000001.
    std::uint32_t u = static_cast<std::uint32_t>(v) ^ 0x80000000u;
    return be32(u);
}
std::string sortedDouble(double d) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
    // A negative double has all its bits inverted, so that a larger magnitude sorts lower; any
    // other only gets its top bit set. So 2.5 goes from 0x4004000000000000 to 0xC004000000000000,
    // and -0.125 from 0xBFC0000000000000 to 0x403FFFFFFFFFFFFF.
    bits = (bits >> 63) ? ~bits : bits | (1ull << 63);
    return be32(static_cast<std::uint32_t>(bits >> 32)) + be32(static_cast<std::uint32_t>(bits));
}

TEST(DbaseRead, DBase3WithMemoTypesNullsAndDeletedRecords) {
    TempDir dir;
    DbfLayout layout;
    layout.version = 0x83;
    layout.fields = {{"NAME", 'C', 10}, {"QTY", 'N', 5}, {"PRICE", 'N', 8, 2}, {"BORN", 'D', 8}, {"OK", 'L', 1}, {"NOTES", 'M', 10}};
    // Each record starts with its deletion flag, a space for a live record and '*' for a deleted
    // one, and the fields follow without separators. Every piece must fill its field's width
    // exactly, or all later fields shift. The last ten characters are the memo's block number,
    // blank for no memo.
    layout.records = {
        " " + pad("Anna", 10) + right("42", 5) + right("12.5", 8) + "19990131" + "T" + right("1", 10),
        "*" + pad("Gone", 10) + right("1", 5) + right("1.00", 8) + "20000101" + "F" + right("", 10),
        " " + pad("Zo\xEB", 10) + right("", 5) + right("-0.75", 8) + std::string(8, ' ') + "?" + right("", 10),
        " " + pad("Big", 10) + right("-9999", 5) + right("1,25", 8) + "00000000" + "n" + right("2", 10),
    };
    writeFile(dir.file("t.dbf"), buildDbf(layout));
    // The second memo is longer than a 512-byte block, so reading it whole means going on past the
    // block where it starts.
    writeFile(dir.file("t.dbt"), dbt3({"Hello\r\nworld", std::string(600, 'x')}));

    auto table = open(dir.file("t.dbf"));
    ASSERT_EQ(table->fields().size(), 6u);
    EXPECT_EQ(table->fields()[0].DataType, db::ftString);
    EXPECT_EQ(table->fields()[0].Size, 10);
    EXPECT_EQ(table->fields()[1].DataType, db::ftInteger);
    EXPECT_EQ(table->fields()[2].DataType, db::ftBCD);
    // For a decimal field Size holds the number of decimals, not the width of 8.
    EXPECT_EQ(table->fields()[2].Size, 2);
    EXPECT_EQ(table->fields()[5].DataType, db::ftMemo);
    // The file holds four records, but the deleted one is not counted.
    EXPECT_EQ(table->recordCount(), 3u);
    EXPECT_EQ(table->readOnlyReason(), "");

    Read r = readAll(*table);
    ASSERT_EQ(r.rows.size(), 3u);
    // Ids are positions in the file counted from 1, so the deleted record leaves a gap instead of
    // renumbering those after it.
    EXPECT_EQ(r.ids, (std::vector<formats::RecordId>{1, 3, 4}));
    EXPECT_EQ(r.rows[0], (db::Row{S("Anna"), I(42), D("12.50"), Day("1999-01-31"), B(true), S("Hello\r\nworld")}));
    EXPECT_EQ(r.rows[0][2].decimalValue().toString(), "12.50");  // the field's scale, exactly
    // A blank number, a blank date and a '?' logical are all NULL, but a memo field without a
    // block number reads as an empty string.
    EXPECT_EQ(r.rows[1], (db::Row{S("Zo\xC3\xAB"), N(), D("-0.75"), N(), N(), S("")}));
    // A decimal comma is taken like a point, and a date of eight zeros is NULL just as a blank one
    // is.
    EXPECT_EQ(r.rows[2], (db::Row{S("Big"), I(-9999), D("1.25"), N(), B(false), S(std::string(600, 'x'))}));

    db::Row row;
    // A deleted record and a number past the end both give false rather than an exception.
    EXPECT_FALSE(table->readRecord(2, row));  // deleted
    EXPECT_FALSE(table->readRecord(5, row));
    ASSERT_TRUE(table->readRecord(4, row));
    EXPECT_EQ(row[0], S("Big"));
    EXPECT_TRUE(table->warnings().empty()) << joined(table->warnings());
}

TEST(DbaseRead, WantedColumnsOnlyAreDecoded) {
    TempDir dir;
    DbfLayout layout;
    layout.fields = {{"A", 'C', 3}, {"B", 'N', 4}};
    layout.records = {" abc  12", " xyz9999"};
    writeFile(dir.file("w.dbf"), buildDbf(layout));
    auto table = open(dir.file("w.dbf"));
    // The flags go by field position. A column left out keeps its place in the row as NULL, so the
    // indexes of the others do not move.
    Read r = readAll(*table, {false, true});
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0], (db::Row{N(), I(12)}));
    EXPECT_EQ(r.rows[1], (db::Row{N(), I(9999)}));
}

// The reader takes records from the file in chunks and decodes them in batches: a long table with
// deleted records alone, in runs longer than a batch and across the chunks' seams, reads whole
// and in order, and the fields left out of a read come back through decodeMore() for the record
// just read.
TEST(DbaseRead, LongTablesReadAcrossBatchesAndChunks) {
    TempDir dir;
    DbfLayout layout;
    layout.fields = {{"ID", 'N', 6}, {"NAME", 'C', 40}};  // 47-byte records: about 1400 in the first chunk
    constexpr int kRecords = 5000;
    const auto deleted = [](int id) {
        // Four patterns: single records spread over the file, a run of 200, a run of 40 around the
        // first chunk's seam, and the last three records, so that the scan has to end on deleted
        // ones.
        return id % 7 == 0 || (id >= 100 && id < 300) || (id >= 1380 && id < 1420) || id > kRecords - 3;
    };
    // Neighbours get different names (1 gives "name 31", 2 gives "name 62"), so a row paired with
    // the name of the record beside it fails the comparison.
    const auto name = [](int id) { return "name " + std::to_string(id * 31 % 1000); };
    for (int id = 1; id <= kRecords; ++id)
        layout.records.push_back((deleted(id) ? "*" : " ") + right(std::to_string(id), 6) + pad(name(id), 40));
    writeFile(dir.file("long.dbf"), buildDbf(layout));
    auto table = open(dir.file("long.dbf"));

    std::vector<formats::RecordId> ids;
    for (int id = 1; id <= kRecords; ++id)
        if (!deleted(id)) ids.push_back(static_cast<formats::RecordId>(id));
    Read all = readAll(*table);
    // This must stop the test on a mismatch, since the loop below indexes the rows by the
    // positions in ids.
    ASSERT_EQ(all.ids, ids);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto id = static_cast<int>(ids[i]);
        ASSERT_EQ(all.rows[i], (db::Row{I(id), S(name(id))})) << "record " << id;
    }

    auto reader = table->reader({false, true});
    db::Row row;
    formats::RecordId id = 0;
    std::size_t read = 0;
    while (reader->next(row, id)) {
        // Checked before ids is indexed, so that a reader returning too many records fails here
        // instead of reading past the vector.
        ASSERT_LT(read, ids.size());
        ASSERT_EQ(id, ids[read++]);
        ASSERT_EQ(row, (db::Row{N(), S(name(static_cast<int>(id)))})) << "record " << id;
        // Only ID is asked for now; the NAME already in the row has to survive, which the next
        // comparison checks.
        ASSERT_TRUE(reader->decodeMore({true, false}, row));
        ASSERT_EQ(row, (db::Row{I(static_cast<std::int64_t>(id)), S(name(static_cast<int>(id)))})) << "record " << id;
    }
    EXPECT_EQ(read, ids.size());
    EXPECT_FALSE(reader->decodeMore({true, false}, row));  // nothing read: the caller reads by id
    EXPECT_TRUE(table->warnings().empty()) << joined(table->warnings());
}

// Null flags are read for each record of a batch, a field at a time: a table without memo
// fields (so read in batches) whose nulls change from record to record.
TEST(DbaseRead, NullFlagsVaryWithinABatch) {
    TempDir dir;
    DbfLayout layout;
    layout.version = 0x30;
    layout.vfpBacklink = true;
    // Flag 0x02 makes a field nullable and gives it a bit in _NullFlags, in field order: ID has
    // bit 0 and NAME bit 1.
    layout.fields = {{"ID", 'I', 4, 0, 0x02}, {"NAME", 'C', 6, 0, 0x02}, {"_NullFlags", '0', 1, 0, 0x05}};
    // With periods of 3 and 4, each combination turns up within twelve records: record 1 has flags
    // 0, record 3 has 1, record 4 has 2 and record 12 has 3.
    const auto idNull = [](int r) { return r % 3 == 0; };
    const auto nameNull = [](int r) { return r % 4 == 0; };
    constexpr int kRecords = 150;
    for (int r = 1; r <= kRecords; ++r) {
        const char flags = static_cast<char>((idNull(r) ? 1 : 0) | (nameNull(r) ? 2 : 0));
        // The fields hold real values even where the flag says NULL, so only the flag can make the
        // expected NULL appear.
        layout.records.push_back(" " + le32(static_cast<std::uint32_t>(r)) + pad("n" + std::to_string(r), 6) + flags);
    }
    writeFile(dir.file("nulls.dbf"), buildDbf(layout));
    auto table = open(dir.file("nulls.dbf"));
    Read all = readAll(*table);
    ASSERT_EQ(all.rows.size(), static_cast<std::size_t>(kRecords));
    for (int r = 1; r <= kRecords; ++r)
        EXPECT_EQ(all.rows[r - 1], (db::Row{idNull(r) ? N() : I(r), nameNull(r) ? N() : S("n" + std::to_string(r))}))
            << "record " << r;
}

TEST(DbaseRead, DBase4MemoBlocksFloatsAndCodePage437) {
    TempDir dir;
    DbfLayout layout;
    layout.version = 0x8B;
    layout.languageDriver = 0x01;  // code page 437
    // BIG has no decimals, yet 20 digits may not fit in 64 bits, so the field is declared decimal.
    // The kind of a value is still chosen record by record: -42 comes back as an integer.
    layout.fields = {{"CITY", 'C', 8}, {"RATE", 'F', 10, 3}, {"BIG", 'N', 20}, {"NOTES", 'M', 10}};
    // The records point to the memos in reverse order, 9 before 8, so a reader that handed them
    // out in sequence would fail.
    layout.records = {
        " " + pad("M\x81nchen", 8) + right("-3.25", 10) + "23456789012345678901" + right("9", 10),
        " " + pad("Graz", 8) + right("1.5E3", 10) + right("-42", 20) + right("8", 10),
    };
    writeFile(dir.file("iv.dbf"), buildDbf(layout));
    // 64-byte blocks: the 512-byte header fills blocks 0 to 7, so the memos are at 8 and 9.
    writeFile(dir.file("iv.dbt"), dbt4({"first memo", std::string(100, 'y') + "\x1A inside is fine"}, 64));

    auto table = open(dir.file("iv.dbf"));
    EXPECT_EQ(table->fields()[1].DataType, db::ftFloat);
    EXPECT_EQ(table->fields()[2].DataType, db::ftBCD);
    Read r = readAll(*table);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0][0], S("M\xC3\xBCnchen"));
    EXPECT_EQ(r.rows[0][1].decimalValue().toString(), "-3.250");
    // Wider than 64 bits: an exact decimal, not a rounded integer.
    EXPECT_EQ(r.rows[0][2], D("23456789012345678901"));
    // The 0x1A byte does not end this memo as it would in dBASE III, because a dBASE IV block
    // stores the memo's length.
    EXPECT_EQ(r.rows[0][3], S(std::string(100, 'y') + "\x1A inside is fine"));
    EXPECT_EQ(r.rows[1][1], R(1500.0));  // exponent form keeps its value as a double
    EXPECT_EQ(r.rows[1][2], I(-42));
    EXPECT_EQ(r.rows[1][3], S("first memo"));
}

TEST(DbaseRead, DBase7LongNamesAndOrderPreservingNumbers) {
    TempDir dir;
    DbfLayout layout;
    layout.version = 0x04;
    layout.dbase7 = true;
    layout.fields = {{"ID", '+', 4}, {"CUSTOMER_FULL_NAME", 'C', 12}, {"COUNT", 'I', 4}, {"RATIO", 'O', 8}, {"SEEN", '@', 8}};
    const double noon = (2460371.0 * 86400000.0) + 12 * 3600000.0;  // 2024-03-01 12:00
    // The second record's eight zero bytes mean no timestamp. They are not an encoded 0.0, which
    // would have its top bit set.
    layout.records = {
        " " + sortedInt(1) + pad("Long Name", 12) + sortedInt(-5) + sortedDouble(2.5) + sortedDouble(noon),
        " " + sortedInt(2) + pad("", 12) + sortedInt(2000000000) + sortedDouble(-0.125) + std::string(8, '\0'),
    };
    writeFile(dir.file("seven.dbf"), buildDbf(layout));
    auto table = open(dir.file("seven.dbf"));
    ASSERT_EQ(table->fields().size(), 5u);
    EXPECT_EQ(table->fields()[0].DataType, db::ftAutoInc);
    EXPECT_EQ(table->fields()[1].Name, "CUSTOMER_FULL_NAME");
    EXPECT_EQ(table->fields()[3].DataType, db::ftFloat);
    EXPECT_EQ(table->fields()[4].DataType, db::ftDateTime);
    Read r = readAll(*table);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0], (db::Row{I(1), S("Long Name"), I(-5), R(2.5), Stamp("2024-03-01 12:00:00")}));
    EXPECT_EQ(r.rows[1], (db::Row{I(2), S(""), I(2000000000), R(-0.125), N()}));
}

TEST(DbaseRead, FoxPro2MemoObjectsAndWideCharacterFields) {
    TempDir dir;
    DbfLayout layout;
    layout.version = 0xF5;
    // A 300-byte character field: FoxPro keeps the high byte of the width in the decimals byte.
    layout.fields = {{"LONGTEXT", 'C', 44, 1}, {"NOTES", 'M', 10}, {"PIC", 'G', 10}};
    // The width is 44 + 1 * 256 = 300. The "z" at the very end shows that the whole field was read
    // and not just its first 44 bytes.
    layout.records = {" " + pad(std::string(299, 'a') + "z", 300) + right("8", 10) + right("9", 10)};
    writeFile(dir.file("fox.dbf"), buildDbf(layout));
    // The explicit length is needed because the data starts with a zero byte, at which a plain
    // literal would end.
    writeFile(dir.file("fox.fpt"), fpt({{1, "text memo"}, {2, std::string("\x00\x01\x02\xFF", 4)}}));
    auto table = open(dir.file("fox.dbf"));
    EXPECT_EQ(table->fields()[0].Size, 300);
    EXPECT_EQ(table->fields()[2].DataType, db::ftDBaseOle);
    Read r = readAll(*table);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0], (db::Row{S(std::string(299, 'a') + "z"), S("text memo"), Blob(std::string("\x00\x01\x02\xFF", 4))}));
}

TEST(DbaseRead, VisualFoxProNullFlagsVarLengthAndHiddenField) {
    TempDir dir;
    DbfLayout layout;
    layout.version = 0x32;
    layout.vfpBacklink = true;
    // A 'V' or 'Q' field takes a length bit in _NullFlags, and a nullable field takes a null bit
    // after it.
    layout.fields = {{"ID", 'I', 4, 0, 0x0C},  {"NAME", 'V', 10, 0, 0x02}, {"BIN", 'Q', 6, 0, 0x04},
                   {"AMT", 'Y', 8, 4, 0x02}, {"WHEN", 'T', 8},             {"DBL", 'B', 8},
                   {"NOTE", 'M', 4, 0, 0x02}, {"_NullFlags", '0', 1, 0, 0x05}};
    // Flag bits in field order: NAME length 0, NAME null 1, BIN length 2, AMT null 3, NOTE null 4.
    std::string name1 = std::string("Ann") + std::string(6, '\0') + "\x03";
    std::string bin1 = std::string("\x01\x02", 2) + std::string(3, '\0') + "\x02";
    // The first record's flags 0x05 set bits 0 and 2, so NAME and BIN are short. The second's 0x1A
    // sets bits 1, 3 and 4, so NAME, AMT and NOTE are NULL, and with bit 2 clear BIN uses all six
    // bytes. WHEN has no null bit; its zero day and time alone mean NULL. AMT is an integer in
    // ten-thousandths: 123456 is 12.3456.
    layout.records = {
        " " + le32(1) + name1 + bin1 + le64(123456) + le32(2460371) + le32(3600000) +
            le64(std::bit_cast<std::uint64_t>(1.5)) + le32(8) + "\x05",
        " " + le32(2) + std::string(10, '\0') + "ABCDEF" + le64(0) + le32(0) + le32(0) +
            le64(std::bit_cast<std::uint64_t>(-0.25)) + le32(0) + "\x1A",
    };
    writeFile(dir.file("vfp.dbf"), buildDbf(layout));
    writeFile(dir.file("vfp.fpt"), fpt({{1, "memo text"}}));
    auto table = open(dir.file("vfp.dbf"));
    ASSERT_EQ(table->fields().size(), 7u);  // _NullFlags is never shown
    EXPECT_EQ(table->fields()[0].DataType, db::ftAutoInc);
    EXPECT_EQ(table->fields()[1].DataType, db::ftString);
    EXPECT_EQ(table->fields()[2].DataType, db::ftVarBytes);
    EXPECT_EQ(table->fields()[3].DataType, db::ftCurrency);
    EXPECT_EQ(table->fields()[4].DataType, db::ftDateTime);
    EXPECT_EQ(table->fields()[6].FieldNo, 7);
    Read r = readAll(*table);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0], (db::Row{I(1), S("Ann"), Blob(std::string("\x01\x02", 2)), D("12.3456"), Stamp("2024-03-01 01:00:00"),
                                  R(1.5), S("memo text")}));
    EXPECT_EQ(r.rows[0][3].decimalValue().scale(), 4);
    EXPECT_EQ(r.rows[1], (db::Row{I(2), N(), Blob("ABCDEF"), N(), N(), R(-0.25), N()}));
}

TEST(DbaseRead, CodePageFromByteDefaultAndOverride) {
    TempDir dir;
    DbfLayout layout;
    layout.fields = {{"T", 'C', 2}};
    // The same two bytes are read in every case, so the expected text depends on the choice of
    // code page alone. The order is the override, the header's byte, the fallback, then
    // Windows-1252.
    layout.records = {" \xE9\x80"};
    struct Case {
        std::uint8_t driver;
        std::string override, fallback;
        std::string expected;
    } cases[] = {
        {0x00, "", "", "\xC3\xA9\xE2\x82\xAC"},         // no byte: Windows-1252
        {0x03, "", "", "\xC3\xA9\xE2\x82\xAC"},         // 1252 by its byte
        {0xC9, "", "", "\xD0\xB9\xD0\x82"},             // 1251: й Ђ
        {0x02, "", "", "\xC3\x9A\xC3\x87"},             // 850: Ú Ç
        {0x03, "CP850", "", "\xC3\x9A\xC3\x87"},        // a wrong byte, overridden
        {0x00, "", "CP1251", "\xD0\xB9\xD0\x82"},       // no byte: the code page given for such tables
        {0x03, "", "CP1251", "\xC3\xA9\xE2\x82\xAC"},   // a byte that names one keeps it
        {0x00, "CP850", "CP1251", "\xC3\x9A\xC3\x87"},  // the override wins
    };
    for (const auto& c : cases) {
        layout.languageDriver = c.driver;
        writeFile(dir.file("cp.dbf"), buildDbf(layout));
        formats::OpenOptions options;
        options.codePage = c.override;
        options.fallbackCodePage = c.fallback;
        auto table = open(dir.file("cp.dbf"), options);
        Read r = readAll(*table);
        ASSERT_EQ(r.rows.size(), 1u);
        EXPECT_EQ(r.rows[0][0], S(c.expected))
            << "driver " << int(c.driver) << " override " << c.override << " fallback " << c.fallback;
    }
}

TEST(DbaseRead, MultiByteCodePageMarksBrokenSequencesAndGoesOn) {
    TempDir dir;
    DbfLayout layout;
    layout.languageDriver = 0x7B;  // Shift-JIS
    layout.fields = {{"T", 'C', 5}};
    layout.records = {" \x82\xA0\x82\xFF\x82"};  // あ, then two broken sequences
    writeFile(dir.file("sj.dbf"), buildDbf(layout));
    auto table = open(dir.file("sj.dbf"));
    Read r = readAll(*table);
    ASSERT_EQ(r.rows.size(), 1u);
    const std::string text = r.rows[0][0].stringValue();
    EXPECT_EQ(text.substr(0, 3), "\xE3\x81\x82");
    // The number of replacement characters is left open; what counts is that at least one marks
    // the damage and the good character before it is kept.
    EXPECT_NE(text.find("\xEF\xBF\xBD"), std::string::npos);
}

}  // namespace
