// Damaged and hostile files: each either fails with an error that names the file, or reads what
// can be read and says in warnings() what it passed over; none crashes, and none can be written
// in a way that would lose what is there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "formats/common/format_error.h"
#include "tests/formats/dbase/dbase_test_util.h"
#include "tests/formats/dbase/dbf_builder.h"
#include "tests/support/temp_dir.h"

using namespace dbftest;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Right-aligns s in a field of n bytes, so right("1", 5) gives four blanks and the 1. s must not
// be longer than n: the subtraction is unsigned and would wrap to a huge count.
std::string right(const std::string& s, std::size_t n) { return std::string(n - s.size(), ' ') + s; }

// Three records of 29 bytes: the deletion flag at offset 0, NAME at 1, QTY at 6, BORN at 11 and
// NOTES at 19. The damage cases patch bytes at these offsets, so a change to a field's width must
// be carried into them. Ann and Bob point to memo blocks 1 and 2; Cy's pointer is blank.
DbfLayout baseSpec() {
    DbfLayout layout;
    layout.version = 0x83;
    layout.fields = {{"NAME", 'C', 5}, {"QTY", 'N', 5}, {"BORN", 'D', 8}, {"NOTES", 'M', 10}};
    layout.records = {" Ann  " + right("1", 5) + "19990101" + right("1", 10), " Bob  " + right("2", 5) + "20000202" + right("2", 10),
                    " Cy   " + right("3", 5) + "20010303" + right("", 10)};
    return layout;
}

// Starts as an undamaged table and memo file held in memory; a case edits the bytes before
// anything is written to disk.
struct Files {
    std::string dbf = buildDbf(baseSpec());
    std::string dbt = dbt3({"memo one", "memo two"});
    bool writeDbt = true;
};

struct Case {
    const char* name;
    std::function<void(Files&)> damage;
    std::string error;            // non-empty: opening must fail with this in the message
    std::vector<std::string> names;  // otherwise: the NAME of each record read
    // In a case that opens, empty means the table must give no warnings at all.
    std::string warning;          // a part of one warning
    bool readOnly = false;
    std::function<void(const Read&)> check = nullptr;
};

void setCount(std::string& dbf, std::uint32_t n) { put32(dbf, 4, n); }

TEST(DbaseDamage, DamagedFilesFailClearlyOrReadWhatTheyCan) {
    const std::size_t headerLength = 32 + 4 * 32 + 1, recordLength = 29;
    // Offsets follow from the layout. Ann's QTY starts at 161 + 6 = 167, written as headerLength +
    // 1 + 5. Descriptors take 32 bytes each after the first 32, with the type at byte 11, so 32 +
    // 32 + 11 is QTY's type. Bob's memo starts at 1024, and cutting the memo file to 1029 bytes
    // leaves "memo ". Damage confined to one value leaves the table writable; where the record
    // count, a field's type or the whole memo file is in doubt, it must become read-only.
    const Case cases[] = {
        {"count lower than the records", [](Files& f) { setCount(f.dbf, 2); }, "", {"Ann", "Bob"}, "holds 3 records but the header counts 2",
         true},
        {"count higher than the records", [](Files& f) { setCount(f.dbf, 7); }, "", {"Ann", "Bob", "Cy"}, "counts 7 records but the file holds 3",
         true},
        {"truncated last record",
         [&](Files& f) {
             // Leaves 161 + 58 + 10 = 229 bytes: two whole records and the first 10 bytes of Cy's,
             // which must not be read as a record.
             f.dbf.resize(headerLength + 2 * recordLength + 10);
         },
         "", {"Ann", "Bob"}, "counts 3 records but the file holds 2", true},
        {"no end-of-file byte", [](Files& f) { f.dbf.pop_back(); }, "", {"Ann", "Bob", "Cy"}, "", false},
        {"trailing garbage", [](Files& f) { f.dbf += "garbage"; }, "", {"Ann", "Bob", "Cy"}, "not a whole record", true},
        {"stars in a number",
         [&](Files& f) { f.dbf.replace(headerLength + 1 + 5, 5, "*****"); },
         "", {"Ann", "Bob", "Cy"}, "record 1, field QTY: the number overflowed", false,
         [](const Read& r) { EXPECT_EQ(r.rows[0][1], N()); }},
        {"garbage date",
         [&](Files& f) { f.dbf.replace(headerLength + recordLength + 11, 8, "2000AB02"); },
         "", {"Ann", "Bob", "Cy"}, "record 2, field BORN", false, [](const Read& r) { EXPECT_EQ(r.rows[1][2], N()); }},
        {"memo pointer past the end",
         [&](Files& f) { f.dbf.replace(headerLength + 19, 10, right("999", 10)); },
         "", {"Ann", "Bob", "Cy"}, "memo pointer 999 is past the end", false, [](const Read& r) { EXPECT_EQ(r.rows[0][3], N()); }},
        {"truncated memo",
         [](Files& f) { f.dbt.resize(1024 + 5); },
         "", {"Ann", "Bob", "Cy"}, "no end marker", false, [](const Read& r) { EXPECT_EQ(r.rows[1][3], S("memo ")); }},
        {"memo file missing", [](Files& f) { f.writeDbt = false; }, "", {"Ann", "Bob", "Cy"}, "memo file (.dbt) is missing", true,
         [](const Read& r) { EXPECT_EQ(r.rows[0][3], N()); }},
        {"memo file too short", [](Files& f) { f.dbt = "abc"; }, "", {"Ann", "Bob", "Cy"}, "memo file is too short", true},
        {"unknown field type",
         [](Files& f) { f.dbf[32 + 32 + 11] = 'X'; },
         "", {"Ann", "Bob", "Cy"}, "field QTY has the unknown type 0x58", true,
         [](const Read& r) { EXPECT_EQ(r.rows[2][1], N()); }},
        {"fixed-size type of the wrong size",
         [](Files& f) { f.dbf[32 + 64 + 11] = 'I'; },
         "", {"Ann", "Bob", "Cy"}, "BORN of type I has length 8 instead of 4", true},
        {"descriptors without their terminator",
         [&](Files& f) { f.dbf[headerLength - 1] = 'Z'; },
         "", {"Ann", "Bob", "Cy"}, "no 0x0D terminator", false},
        {"zero bytes", [](Files& f) { f.dbf.clear(); }, "empty (0 bytes)", {}, ""},
        {"a few bytes", [](Files& f) { f.dbf = "\x03\x01"; }, "too short", {}, ""},
        {"version byte 0x02", [](Files& f) { f.dbf[0] = 0x02; }, "0x02", {}, ""},
        {"not a table", [](Files& f) { f.dbf = std::string(600, 'Q'); }, "unknown version byte 0x51", {}, ""},
        {"header length past the end", [](Files& f) { put16(f.dbf, 8, 60000); }, "past the end of the file", {}, ""},
        {"records shorter than the fields", [](Files& f) { put16(f.dbf, 10, 10); }, "the fields need 29 bytes", {}, ""},
        {"no fields", [](Files& f) { f.dbf[32] = '\x0D'; }, "has no fields", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Files files;
        c.damage(files);
        writeFile(dir.file("t.dbf"), files.dbf);
        if (files.writeDbt) writeFile(dir.file("t.dbt"), files.dbt);
        if (!c.error.empty()) {
            try {
                open(dir.file("t.dbf"));
                ADD_FAILURE() << "opened";
            } catch (const formats::FormatError& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find(dir.file("t.dbf")), std::string::npos) << e.what();
            }
            continue;
        }
        auto t = open(dir.file("t.dbf"));
        // The whole table is read before the warnings are looked at, since damage inside a value
        // is reported as that value is decoded.
        Read r = readAll(*t);
        std::vector<std::string> names;
        for (const auto& row : r.rows) names.push_back(row[0].stringValue());
        EXPECT_EQ(names, c.names);
        if (c.warning.empty()) {
            EXPECT_TRUE(t->warnings().empty()) << joined(t->warnings());
        } else {
            EXPECT_NE(joined(t->warnings()).find(c.warning), std::string::npos) << joined(t->warnings());
        }
        // Checked both ways: damage that should still allow writing must not make the table
        // read-only.
        EXPECT_EQ(!t->readOnlyReason().empty(), c.readOnly) << t->readOnlyReason();
        if (c.readOnly) {
            EXPECT_THROW(t->appendRecord(db::Row(t->fields().size())), formats::ReadOnlyError);
        }
        if (c.check) c.check(r);
    }
}

TEST(DbaseDamage, ADirectoryNamedLikeATableIsRefused) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("dir.dbf").c_str(), 0755), 0);
    try {
        open(dir.file("dir.dbf"));
        FAIL();
    } catch (const formats::FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("directory"), std::string::npos) << e.what();
    }
    // Dropping must refuse as well, rather than remove a directory that only has a table's name.
    EXPECT_THROW(formats::dbase::dropTable(dir.file("dir.dbf")), formats::FormatError);
}

TEST(DbaseDamage, HostileLengthsInMemoFilesReadOnlyWhatIsThere) {
    // FoxPro and dBASE IV memo blocks that claim far more bytes than the file has.
    TempDir dir;
    DbfLayout layout;
    layout.version = 0xF5;
    layout.fields = {{"NOTES", 'M', 10}};
    // Pointer 8 leads to byte 512, where the memo patched below starts, so blocks here are 64
    // bytes.
    layout.records = {" " + right("8", 10)};
    writeFile(dir.file("f.dbf"), buildDbf(layout));
    std::string memo = fpt({{1, "short"}});
    // The length is big-endian and follows four other bytes of the block's header. Added in 32
    // bits to the text's start at 520, 0xFFFFFFF0 would wrap to 504 and seem to end inside the
    // file.
    memo.replace(512 + 4, 4, be32(0xFFFFFFF0u));
    writeFile(dir.file("f.fpt"), memo);
    auto t = open(dir.file("f.dbf"));
    Read r = readAll(*t);
    ASSERT_EQ(r.rows.size(), 1u);
    // Only the start is compared, because the bytes read may run on past the text to the end of
    // the file.
    EXPECT_EQ(r.rows[0][0].stringValue().substr(0, 5), "short");
    EXPECT_NE(joined(t->warnings()).find("claims 4294967280 bytes"), std::string::npos) << joined(t->warnings());

    layout.version = 0x8B;
    layout.records = {" " + right("1", 10)};
    writeFile(dir.file("g.dbf"), buildDbf(layout));
    memo = dbt4({"four"});
    // This length counts the header too, so taking 8 from 3 in unsigned arithmetic would wrap to a
    // huge text length; the memo must read as null instead.
    memo.replace(512 + 4, 4, le32(3));  // shorter than its own 8-byte header
    writeFile(dir.file("g.dbt"), memo);
    auto g = open(dir.file("g.dbf"));
    EXPECT_EQ(readAll(*g).rows.at(0), (db::Row{N()}));
    EXPECT_NE(joined(g->warnings()).find("impossible length"), std::string::npos) << joined(g->warnings());
}

TEST(DbaseDamage, WarningsStayFewOnAHugelyDamagedTable) {
    TempDir dir;
    DbfLayout layout;
    layout.fields = {{"N", 'N', 3}};
    // Each record holds an overflowed number, so there are far more warnings to give than the list
    // may hold.
    for (int i = 0; i < 5000; ++i) layout.records.push_back(" ***");
    writeFile(dir.file("s.dbf"), buildDbf(layout));
    auto t = open(dir.file("s.dbf"));
    EXPECT_EQ(readAll(*t).rows.size(), 5000u);
    // At most 200 warnings plus the closing line, although every row is still returned.
    EXPECT_LE(t->warnings().size(), 201u);
    EXPECT_EQ(t->warnings().back(), "further warnings are not listed");
}

TEST(DbaseDamage, AFileCutShortUnderAReaderEndsTheReadForGood) {
    // Another program truncates the table while it is read: the reader says where the file
    // ends, and asking again gives no row made of an earlier chunk's bytes.
    TempDir dir;
    DbfLayout layout;
    layout.fields = {{"TEXT", 'C', 200}};
    for (int i = 0; i < 2000; ++i) layout.records.push_back(" " + right(std::to_string(i), 200));
    const std::string bytes = buildDbf(layout);
    writeFile(dir.file("cut.dbf"), bytes);
    auto t = open(dir.file("cut.dbf"));
    auto reader = t->reader();
    db::Row row;
    formats::RecordId id = 0;
    // The first call loads the first chunk, so it must come before the cut.
    ASSERT_TRUE(reader->next(row, id));
    // The first chunk is in memory; the file now ends after it.
    std::size_t inChunk = 1;
    // Worked back from the file size: less the end byte and 2000 records of 201 bytes, a flag and
    // 200 of text, the header remains.
    const std::size_t headerLength = bytes.size() - 1 - 2000 * 201;
    std::filesystem::resize_file(dir.file("cut.dbf"), headerLength);
    while (reader->next(row, id)) ++inChunk;
    // The table, about 400 KB, has to be larger than one chunk; were it all in memory, the cut
    // would go unnoticed.
    EXPECT_LT(inChunk, 2000u);
    EXPECT_NE(joined(t->warnings()).find("the file ends before record " + std::to_string(inChunk + 1)), std::string::npos)
        << joined(t->warnings());
    EXPECT_FALSE(reader->next(row, id));
    EXPECT_FALSE(reader->next(row, id));
}

}  // namespace
