// Our reader against tables that pxlib wrote, and our writer against pxlib reading what we wrote
// (values, block chain order, and the primary index). pxlib runs in a child process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include "formats/common/codepage.h"
#include "formats/common/format_error.h"
#include "formats/paradox/paradox.h"
#include "px_test_util.h"
#include "tests/support/temp_dir.h"

using namespace pxtest;
using db::Value;
namespace px = formats::paradox;

namespace {

constexpr std::int64_t kDayZeroJdn = 1721425;

db::Date dateOfDays(std::int64_t days) { return db::Date::fromJulianDay(days + kDayZeroJdn); }

// The values that oracle/px_make.c writes into row i.
db::Row expectedPxMakeRow(int i) {
    db::Row r;
    r.push_back(i % 50 == 7 ? Value::null() : Value::string("row " + std::to_string(i)));
    r.push_back(i % 50 == 8 ? Value::null() : Value::date(dateOfDays(730000 + i)));
    r.push_back(Value::integer((i % 2 ? -1 : 1) * i));
    r.push_back(Value::integer(std::int64_t(i) * 100000 - 5000000));
    r.push_back(Value::real(i * 1.25 - 100));
    r.push_back(Value::real(i / 3.0 - 10));
    r.push_back(i % 3 == 2 ? Value::null() : Value::boolean(i % 2 == 1));
    r.push_back(Value::time(db::Time{std::int64_t(i) * 61001 % 86400000 * 1000}));
    r.push_back(Value::timestamp(db::Timestamp{dateOfDays(730000 + i), db::Time::fromParts(1, 0, 0)}));
    r.push_back(Value::integer(i + 1));
    r.push_back(Value::blob(std::string{1, static_cast<char>(i & 0xff), 2, 3}));
    std::string memo;
    if (i % 10 == 0) {
        int len = i % 20 == 0 ? 3000 : 300;
        for (int k = 0; k < len; ++k) memo.push_back(static_cast<char>('a' + (k + i) % 26));
    } else {
        memo = "m" + std::to_string(i);
    }
    r.push_back(Value::string(memo));
    return r;
}

// How pxlib prints one of our values. `nullTexts` lists what pxlib may print for a NULL of that
// type: besides \N, pxlib's record reader turns NULL Date/Time/Long/Autoinc into -2147483648 and
// NULL Number/Currency/Timestamp into 0 (known pxlib faults, not ours).
void expectPxlibReads(const db::TFieldDef& def, const Value& ours, const std::string& theirs) {
    SCOPED_TRACE(def.Name + ": ours " + ours.AsString() + ", pxlib " + theirs);
    if (ours.isNull()) {
        std::vector<std::string> allowed{"\\N"};
        if (def.DataType == db::ftDate || def.DataType == db::ftTime || def.DataType == db::ftInteger ||
            def.DataType == db::ftAutoInc)
            allowed.push_back("-2147483648");
        if (def.DataType == db::ftFloat || def.DataType == db::ftCurrency || def.DataType == db::ftDateTime)
            allowed.push_back("0");
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), theirs), allowed.end());
        return;
    }
    auto cp1252 = formats::CodePage::get("CP1252");
    switch (def.DataType) {
        case db::ftString:
        case db::ftMemo: EXPECT_EQ(theirs, hex(cp1252->fromUtf8(ours.stringValue()))); break;
        case db::ftBytes: EXPECT_EQ(theirs, hex(ours.blobValue())); break;
        case db::ftSmallint:
        case db::ftInteger:
        case db::ftAutoInc: EXPECT_EQ(theirs, std::to_string(ours.integerValue())); break;
        case db::ftBoolean: EXPECT_EQ(theirs, ours.booleanValue() ? "1" : "0"); break;
        case db::ftDate: EXPECT_EQ(theirs, std::to_string(ours.dateValue().toJulianDay() - kDayZeroJdn)); break;
        case db::ftTime: EXPECT_EQ(theirs, std::to_string(ours.timeValue().micros / 1000)); break;
        case db::ftFloat:
        case db::ftCurrency: EXPECT_EQ(std::stod(theirs), ours.floatValue()); break;
        case db::ftDateTime: {
            const auto& ts = ours.timestampValue();
            double ms = double(ts.date.toJulianDay() - kDayZeroJdn) * 86400000.0 + double(ts.time.micros) / 1000.0;
            EXPECT_EQ(std::stod(theirs), ms);
            break;
        }
        case db::ftBCD: EXPECT_EQ(db::Decimal::parse(theirs), ours.decimalValue()); break;
        default: ADD_FAILURE() << "no comparison for this type";
    }
}

}  // namespace

TEST(ParadoxOracle, ReadsEveryRowOfATableThatPxlibWrote) {
    testsupport::TempDir dir;
    const std::string db = dir.file("pxlib.db"), mb = dir.file("pxlib.mb");
    pxMake(db, mb, 300);  // several blocks, memos in the leader, in type-3 and in type-2 blocks
    auto table = px::openTable(db);
    EXPECT_TRUE(table->warnings().empty()) << table->warnings().front();
    const auto& defs = table->fields();
    ASSERT_EQ(defs.size(), 12u);
    const db::TFieldType types[] = {db::ftString, db::ftDate,    db::ftSmallint, db::ftInteger,
                                    db::ftCurrency, db::ftFloat, db::ftBoolean,  db::ftTime,
                                    db::ftDateTime, db::ftAutoInc, db::ftBytes,  db::ftMemo};
    for (std::size_t i = 0; i < defs.size(); ++i) EXPECT_EQ(defs[i].DataType, types[i]) << defs[i].Name;
    auto rows = readAll(*table);
    ASSERT_EQ(rows.size(), 300u);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(rows[i], expectedPxMakeRow(i)) << "row " << i;
}

TEST(ParadoxOracle, PxlibReadsEveryTypeWeWrite) {
    testsupport::TempDir dir;
    const std::string db = dir.file("ours.db");
    std::vector<db::TFieldDef> defs = {
        fieldOf("Name", db::ftString, 20), fieldOf("Born", db::ftDate),       fieldOf("Small", db::ftSmallint),
        fieldOf("Count", db::ftInteger),   fieldOf("Price", db::ftCurrency), fieldOf("Ratio", db::ftFloat),
        fieldOf("Flag", db::ftBoolean),    fieldOf("Clock", db::ftTime),     fieldOf("Stamp", db::ftDateTime),
        fieldOf("Seq", db::ftAutoInc),     fieldOf("Raw", db::ftBytes, 4),   fieldOf("Notes", db::ftMemo),
        fieldOf("Amount", db::ftBCD, 3)};
    px::createTable(db, defs);
    std::vector<db::Row> rows;
    {
        auto table = px::openTable(db);
        for (int i = 0; i < 400; ++i) {
            db::Row r = expectedPxMakeRow(i);
            if (i % 7 == 3) std::fill(r.begin(), r.end(), Value::null());  // whole rows of NULLs too
            r.push_back(i % 7 == 3 ? Value::null() : Value::decimal(*db::Decimal::parse(std::to_string(i * 37 - 5000) + ".125")));
            table->appendRecord(r);
            rows.push_back(r);
        }
    }
    auto ours = readAll(*px::openTable(db));
    ASSERT_EQ(ours.size(), rows.size());
    auto dump = pxDump(db, dir.file("ours.mb"));
    ASSERT_EQ(dump.rows.size(), rows.size());
    ASSERT_EQ(dump.fields.size(), defs.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(dump.rows[i].size(), defs.size()) << "row " << i;
        for (std::size_t f = 0; f < defs.size(); ++f) expectPxlibReads(defs[f], ours[i][f], dump.rows[i][f]);
    }
}

TEST(ParadoxOracle, KeyedInsertsInRandomOrderKeepKeyOrderAndAValidPrimaryIndex) {
    testsupport::TempDir dir;
    const std::string db = dir.file("keyed.db");
    // Wide records: few per block, so 600 inserts split blocks many times and need two index levels.
    px::createTable(db, {fieldOf("Id", db::ftInteger, 0, true), fieldOf("Pad", db::ftString, 200),
                         fieldOf("Note", db::ftMemo)});
    std::vector<int> keys(600);
    for (int i = 0; i < 600; ++i) keys[i] = i * 3 - 700;
    std::mt19937 random(7);
    std::shuffle(keys.begin(), keys.end(), random);
    {
        auto table = px::openTable(db);
        for (int k : keys)
            table->appendRecord({Value::integer(k), Value::string("pad " + std::to_string(k)),
                                 Value::string(k % 5 ? "n" + std::to_string(k) : std::string(500, 'x'))});
    }
    std::sort(keys.begin(), keys.end());
    auto rows = readAll(*px::openTable(db));
    ASSERT_EQ(rows.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(rows[i][0], Value::integer(keys[i])) << i;

    auto dump = pxDump(db, dir.file("keyed.mb"), dir.file("keyed.px"));
    EXPECT_EQ(dump.indexStatus, "ok");
    ASSERT_EQ(dump.rows.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(dump.rows[i][0], std::to_string(keys[i])) << i;
        expectPxlibReads(fieldOf("Note", db::ftMemo), rows[i][2], dump.rows[i][2]);
    }
}

TEST(ParadoxOracle, HeaderFactsMatchWhatPxlibWritesAndReads) {
    testsupport::TempDir dir;
    const std::string ours = dir.file("ours.db");
    px::createTable(ours, {fieldOf("Name", db::ftString, 20), fieldOf("Born", db::ftDate), fieldOf("Bcd", db::ftBCD, 2),
                           fieldOf("Notes", db::ftMemo, 5)});
    auto dump = pxDump(ours, dir.file("ours.mb"));
    ASSERT_EQ(dump.fields.size(), 4u);
    // pxlib sees our descriptors: a BCD is 17 bytes with its scale as decimals, a memo 10 + leader.
    EXPECT_EQ(dump.fields[0], (std::vector<std::string>{"Name", "1", "20", "0"}));
    EXPECT_EQ(dump.fields[1], (std::vector<std::string>{"Born", "2", "4", "0"}));
    EXPECT_EQ(dump.fields[2], (std::vector<std::string>{"Bcd", "23", "17", "2"}));
    EXPECT_EQ(dump.fields[3], (std::vector<std::string>{"Notes", "12", "15", "0"}));

    // pxlib's own file: level 7, code page 1252, the data header at 0x58..0x77.
    const std::string theirs = dir.file("theirs.db");
    pxMake(theirs, dir.file("theirs.mb"), 1);
    const std::string bytes = testsupport::readFile(theirs);
    ASSERT_GT(bytes.size(), 0x78u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0x39]), 0x0C);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0x6A]) | (static_cast<unsigned char>(bytes[0x6B]) << 8), 1252);
    const std::string mine = testsupport::readFile(ours);
    EXPECT_EQ(static_cast<unsigned char>(mine[0x39]), 0x0C);
    EXPECT_EQ(mine.substr(0x6A, 2), bytes.substr(0x6A, 2));
    EXPECT_EQ(mine.substr(0x25, 4), bytes.substr(0x25, 4));  // the encryption marker of level 4+
    EXPECT_EQ(mine.size() % 0x800, 0u);
}

namespace {

// A table of the given file version built byte by byte from the published layout: level 3 and 3.5
// have no data header (fields at 0x58), later levels one with the code page (fields at 0x78); the
// table name takes 79 bytes before level 7 and 261 from it.
std::string handMadeTable(std::uint8_t version) {
    const bool dataHeader = version >= 5;
    std::string h(0x800, '\0');
    auto put16 = [&](std::size_t at, unsigned v) { h[at] = char(v & 0xFF); h[at + 1] = char(v >> 8); };
    put16(0x00, 14);  // Long + Alpha(10)
    put16(0x02, 0x800);
    h[0x04] = 2;      // unkeyed
    h[0x05] = 1;      // 1 KB blocks
    h[0x06] = 2;      // two records
    put16(0x0A, 1);
    put16(0x0C, 1);
    put16(0x0E, 1);
    put16(0x10, 1);
    put16(0x21, 2);
    h[0x39] = static_cast<char>(version);
    std::size_t pos = 0x58;
    if (dataHeader) {
        h[0x25] = 0; h[0x26] = char(0xFF); h[0x27] = 0; h[0x28] = char(0xFF);
        put16(0x6A, 850);
        pos = 0x78;
    }
    h[pos++] = 0x04; h[pos++] = 4;
    h[pos++] = 0x01; h[pos++] = 10;
    pos += 4 + 2 * 4;  // table name pointer, field name pointers
    const std::string name = "OLD";
    h.replace(pos, name.size(), name);
    pos += version >= 12 ? 261 : 79;
    for (const char* field : {"Id", "Name"}) {
        h.replace(pos, std::strlen(field), field);
        pos += std::strlen(field) + 1;
    }
    std::string block(1024, '\0');
    block[4] = 14;  // (2 - 1) records of 14 bytes after the first
    const unsigned char rec1[14] = {0x80, 0, 0, 1, 'c', 'a', 'f', 0x82};
    const unsigned char rec2[14] = {0x7F, 0xFF, 0xFF, 0xFE, 'x'};
    block.replace(6, 14, reinterpret_cast<const char*>(rec1), 14);
    block.replace(20, 14, reinterpret_cast<const char*>(rec2), 14);
    return h + block;
}

}  // namespace

TEST(ParadoxOracle, ReadsTablesOfEveryFileVersionFromThreeToSeven) {
    for (std::uint8_t version : {3, 4, 5, 9, 10, 11, 12}) {
        SCOPED_TRACE(int(version));
        testsupport::TempDir dir;
        const std::string path = dir.file("old.db");
        testsupport::writeFile(path, handMadeTable(version));
        auto table = px::openTable(path);
        EXPECT_TRUE(table->warnings().empty());
        ASSERT_EQ(table->fields().size(), 2u);
        EXPECT_EQ(table->fields()[1].Name, "Name");
        auto rows = readAll(*table);
        ASSERT_EQ(rows.size(), 2u);
        // 0x82 is é in CP437 (the default of level 3) and in CP850 (declared from level 4 on).
        EXPECT_EQ(rows[0], (db::Row{Value::integer(1), Value::string("caf\xc3\xa9")}));
        EXPECT_EQ(rows[1], (db::Row{Value::integer(-2), Value::string("x")}));
        auto dump = pxDump(path);
        ASSERT_EQ(dump.rows.size(), 2u);
        EXPECT_EQ(dump.rows[1][0], "-2");
    }
}

// A new table in another code page declares its number in the header, and its text is in that
// code page as pxlib reads the bytes; a code page without a number cannot be declared. A table
// that declares none (levels 3 and 3.5) reads in the code page given for such tables; one that
// declares its own keeps it.
TEST(ParadoxOracle, CodePagesOfNewTablesAndOfTablesThatDeclareNone) {
    testsupport::TempDir dir;
    const std::string path = dir.file("cyr.db");
    const std::string cyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // Привет
    px::createTable(path, {fieldOf("Name", db::ftString, 12), fieldOf("Notes", db::ftMemo, 5)}, {"ibm866"});
    px::openTable(path)->appendRecord({Value::string(cyrillic), Value::string(cyrillic + " memo")});
    const std::string bytes = testsupport::readFile(path);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0x6A]) | (static_cast<unsigned char>(bytes[0x6B]) << 8), 866);
    const std::string cp866 = formats::CodePage::get("CP866")->fromUtf8(cyrillic);
    auto dump = pxDump(path, dir.file("cyr.mb"));
    ASSERT_EQ(dump.rows.size(), 1u);
    EXPECT_EQ(dump.rows[0][0], hex(cp866));
    EXPECT_EQ(dump.rows[0][1], hex(cp866 + " memo"));
    auto table = px::openTable(path);
    EXPECT_EQ(readAll(*table).at(0), (db::Row{Value::string(cyrillic), Value::string(cyrillic + " memo")}));
    EXPECT_THROW(px::createTable(dir.file("u.db"), {fieldOf("Name", db::ftString, 12)}, {"UTF-8"}), formats::FormatError);
    EXPECT_FALSE(std::filesystem::exists(dir.file("u.db")));

    formats::OpenOptions dos;
    dos.fallbackCodePage = "CP866";
    for (std::uint8_t version : {3, 5}) {
        const std::string old = dir.file("old" + std::to_string(version) + ".db");
        testsupport::writeFile(old, handMadeTable(version));
        auto t = px::openTable(old, dos);
        // 0x82 is В in CP866; level 5 declares CP850, where it is é.
        EXPECT_EQ(readAll(*t).at(0).at(1), Value::string(version == 3 ? "caf\xD0\x92" : "caf\xc3\xa9")) << int(version);
    }
}

TEST(ParadoxOracle, AnUpdateWritesOnlyTheFieldsItChangesOfATablePxlibWrote) {
    testsupport::TempDir dir;
    const std::string db = dir.file("pxlib.db"), mb = dir.file("pxlib.mb");
    pxMake(db, mb, 6);
    // Bytes no writer makes, in fields the update does not set: a date of day 0 with the sign
    // bit clear, a NaN where a number goes, a timestamp of all ones.
    std::string bytes = testsupport::readFile(db);
    auto recordAt = [&](int i) {
        std::string name = "row " + std::to_string(i);
        name.resize(20, '\0');
        std::size_t at = bytes.find(name);
        EXPECT_NE(at, std::string::npos) << name;
        return at;
    };
    // Name(20) Born(4) Small(2) Count(4) Price(8) Ratio(8) Flag(1) Clock(4) Stamp(8)
    bytes.replace(recordAt(1) + 20, 4, std::string("\x00\x00\x00\x05", 4));
    bytes.replace(recordAt(2) + 38, 8, std::string("\x7f\xf8\x00\x00\x00\x00\x00\x01", 8));
    bytes.replace(recordAt(3) + 51, 8, std::string(8, '\xff'));
    bytes.replace(recordAt(4), 3, "\x81\x8d\x90");
    testsupport::writeFile(db, bytes);
    const Dump before = pxDump(db, mb);
    std::vector<std::size_t> starts;
    for (int i = 0; i < 6; ++i) starts.push_back(i == 4 ? bytes.find(std::string("\x81\x8d\x90 4", 5)) : recordAt(i));
    {
        auto table = px::openTable(db);
        std::vector<formats::RecordId> ids;
        auto rows = readAll(*table, &ids);
        ASSERT_EQ(rows.size(), 6u);
        std::vector<bool> changed(rows[0].size(), false);
        changed[2] = true;  // Small
        for (std::size_t i = 0; i < rows.size(); ++i) {
            db::Row row(rows[i].size());
            row[2] = Value::integer(1000 + static_cast<std::int64_t>(i));
            table->updateRecord(ids[i], row, changed);
        }
    }
    const std::string after = testsupport::readFile(db);
    ASSERT_EQ(after.size(), bytes.size());
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const std::size_t at = starts[static_cast<std::size_t>(i)];
        EXPECT_EQ(after.substr(at, 24), bytes.substr(at, 24));
        EXPECT_EQ(after.substr(at + 26, 49), bytes.substr(at + 26, 49));
    }
    // pxlib reads every other value as it read it before, and the new numbers.
    const Dump now = pxDump(db, mb);
    ASSERT_EQ(now.rows.size(), before.rows.size());
    for (std::size_t i = 0; i < now.rows.size(); ++i) {
        std::vector<std::string> expected = before.rows[i];
        expected.at(2) = std::to_string(1000 + i);
        EXPECT_EQ(now.rows[i], expected) << "row " << i;
    }
}
