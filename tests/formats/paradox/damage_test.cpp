// Damaged and hostile files: each either fails with an error naming the file, or reads what can be
// read and says in warnings() what it skipped; a damaged table refuses writes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "formats/common/file_io.h"
#include "formats/common/format_error.h"
#include "formats/paradox/paradox.h"
#include "px_test_util.h"
#include "tests/support/temp_dir.h"

using namespace pxtest;
using db::Value;
namespace px = formats::paradox;

namespace {

// 80 records of 126 bytes: three 4 KB blocks (32 records each); every 10th memo lives in the .mb.
void makeGoodTable(const std::string& path) {
    px::createTable(path, {fieldOf("Id", db::ftInteger), fieldOf("Name", db::ftString, 100), fieldOf("Note", db::ftMemo)});
    auto table = px::openTable(path);
    // Rows go in order, so row i lands in block i / 32 + 1: blocks 1 and 2 are full and block 3
    // holds the last 16. Rows 0, 20, 40 and 60 get a 5000-byte memo, rows 10, 30, 50 and 70 one of
    // 500 bytes, and the others "short", which fits in the record. The expected counts in the
    // damage list rest on this layout.
    for (int i = 0; i < 80; ++i)
        table->appendRecord({Value::integer(i), Value::string("name " + std::to_string(i)),
                             Value::string(i % 10 ? "short" : std::string(i % 20 ? 500 : 5000, 'n'))});
}

// Both bytes go through unsigned char first: where char is signed, a byte such as 0x80 would widen
// to a negative int and spoil the OR.
std::uint16_t u16At(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8));
}
void putU16At(std::string& bytes, std::size_t at, std::uint16_t v) {
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>(v >> 8);
}
// Low byte first, as the file stores numbers: 0x10FF + 0x80 = 0x117F becomes 7F 11 00 00.
void putU32At(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
}
// Blocks count from 1 and start after the header, whose length is read from bytes 2 and 3 of the
// same buffer. A mutation must therefore call this while those two bytes still hold the true
// length.
std::size_t blockAt(const std::string& bytes, int block) { return u16At(bytes, 2) + std::size_t(block - 1) * 4096; }

// `error` picks the outcome: when set, opening must throw and the last two members are ignored;
// when nullptr, the table must open and `warning` must be set, since it is searched for.
struct Mutation {
    const char* name;
    std::function<void(std::string& db, std::string& mb)> apply;
    const char* error;    // expected in the FormatError, or nullptr when the table opens
    std::size_t records;  // records read when it opens
    const char* warning;  // expected in a warning when it opens
};

}  // namespace

TEST(ParadoxDamage, EachDamageGivesAClearErrorOrAPartialReadWithWarnings) {
    // A block starts with 6 bytes: the next block's number at 0 and, at 4, the offset of its last
    // record from its first. Pointing block 1 at 999 leaves its 32 records; sending block 2 back
    // to 1 leaves 64; cutting block 3 inside its sixth record leaves 64 + 5 = 69. The blob cases
    // hit the first record: Note begins at 4 + 100 = 104, its first 10 bytes are the start of the
    // text, then come the blob pointer (+10) and the length (+14).
    const std::vector<Mutation> mutations = {
        {"empty file", [](std::string& db, std::string&) { db.clear(); }, "empty", 0, nullptr},
        {"cut in the header", [](std::string& db, std::string&) { db.resize(100); }, "header", 0, nullptr},
        {"header size past the end", [](std::string& db, std::string&) { putU16At(db, 2, 0xF000); }, "bad header size", 0, nullptr},
        {"block size 7 KB", [](std::string& db, std::string&) { db[5] = 7; }, "block size", 0, nullptr},
        {"unknown version", [](std::string& db, std::string&) { db[0x39] = 0x30; }, "version", 0, nullptr},
        {"encrypted", [](std::string& db, std::string&) { putU32At(db, 0x5C, 0x12345678); }, "encrypted", 0, nullptr},
        {"unknown field type", [](std::string& db, std::string&) { db[0x78] = 0x07; }, "unknown type", 0, nullptr},
        {"record size disagrees", [](std::string& db, std::string&) { putU16At(db, 0, 99); }, "record size", 0, nullptr},
        {"field count zero", [](std::string& db, std::string&) { putU16At(db, 0x21, 0); }, "field count", 0, nullptr},
        {"field names cut off", [](std::string& db, std::string&) { putU16At(db, 0x21, 200); }, "", 0, nullptr},
        {"secondary index file type", [](std::string& db, std::string&) { db[4] = 3; }, "secondary index", 0, nullptr},
        {"block pointer out of range",
         [](std::string& db, std::string&) { putU16At(db, blockAt(db, 1), 999); }, nullptr, 32, "block 999"},
        {"block chain loops",
         [](std::string& db, std::string&) { putU16At(db, blockAt(db, 2), 1); }, nullptr, 64, "loops"},
        {"record count too high", [](std::string& db, std::string&) { putU32At(db, 6, 9999); }, nullptr, 80, "9999"},
        {"record count too low", [](std::string& db, std::string&) { putU32At(db, 6, 3); }, nullptr, 80, "counts 3"},
        {"block claims too many records",
         [](std::string& db, std::string&) { putU16At(db, blockAt(db, 1) + 4, 126 * 40); }, nullptr, 80, "claims 41"},
        {"file cut in the last block",
         [](std::string& db, std::string&) { db.resize(blockAt(db, 3) + 6 + 126 * 5 + 50); }, nullptr, 69, "cut off"},
        {"blob pointer past the end of the .mb",
         [](std::string& db, std::string&) { putU32At(db, blockAt(db, 1) + 6 + 104 + 10, 0x7FFFF0FF); }, nullptr, 80,
         "past the end"},
        {"blob pointer into the header block",
         [](std::string& db, std::string&) { putU32At(db, blockAt(db, 1) + 6 + 104 + 10, 0x000000FF); }, nullptr, 80,
         "blob pointer is empty"},
        {"blob pointer off a block boundary",
         [](std::string& db, std::string&) { putU32At(db, blockAt(db, 1) + 6 + 104 + 10, 0x000010FF + 0x80); }, nullptr, 80,
         "does not name a block"},
        {"blob block of unknown type", [](std::string&, std::string& mb) { mb[4096] = 9; }, nullptr, 80, "unknown type"},
        {"blob length disagrees",
         [](std::string& db, std::string&) { putU32At(db, blockAt(db, 1) + 6 + 104 + 14, 4000000); }, nullptr, 80,
         "disagrees"},
    };
    // Each mutation gets its own directory and a freshly built pair of files, so damage never
    // carries over. The checks are EXPECTs with `continue`, which lets the remaining mutations run
    // after one fails.
    for (const auto& m : mutations) {
        SCOPED_TRACE(m.name);
        testsupport::TempDir dir;
        const std::string path = dir.file("bad.db");
        makeGoodTable(path);
        std::string db = testsupport::readFile(path), mb = testsupport::readFile(dir.file("bad.mb"));
        m.apply(db, mb);
        testsupport::writeFile(path, db);
        testsupport::writeFile(dir.file("bad.mb"), mb);
        try {
            auto table = px::openTable(path);
            if (m.error) {
                ADD_FAILURE() << "opened, but expected an error about: " << m.error;
                continue;
            }
            auto rows = readAll(*table);
            EXPECT_EQ(rows.size(), m.records);
            // The warnings are joined because the expected text may stand in any of them, with
            // others around it.
            std::string all;
            for (const auto& w : table->warnings()) all += w + "\n";
            EXPECT_NE(all.find(m.warning), std::string::npos) << all;
            // Even a warning about the .mb has to name the table: `path` ends in bad.db.
            EXPECT_NE(all.find(path), std::string::npos) << all;
            // The mutation's name decides which checks apply. A new case that damages only a memo
            // needs "blob" in its name, and a structural one must not have it.
            if (std::string(m.name).find("blob") == std::string::npos) {
                // Structural damage makes the table refuse writes, so nothing more is lost.
                EXPECT_FALSE(table->readOnlyReason().empty());
                EXPECT_THROW(table->appendRecord({Value::integer(1), Value::null(), Value::null()}), formats::ReadOnlyError);
                // Compared with the damaged bytes, not the good ones: opening, reading and the
                // refused append must leave them alone. A plain == keeps a failure from printing
                // whole binary files.
                EXPECT_TRUE(testsupport::readFile(path) == db) << "the file changed";
            } else {
                // Only row 0's memo is damaged, so it alone reads as null. Row 1 keeps its text in
                // the record, out of reach of anything done to the .mb.
                EXPECT_TRUE(rows[0][2].isNull() || m.records == 0);
                EXPECT_EQ(rows[1][2], Value::string("short"));
            }
        } catch (const formats::FormatError& e) {
            // Reached when a table that should have opened threw instead, whether on opening or
            // while reading.
            if (!m.error) {
                ADD_FAILURE() << "failed: " << e.what();
                continue;
            }
            EXPECT_NE(std::string(e.what()).find(m.error), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

TEST(ParadoxDamage, AMissingBlobFileReadsTheRestAndRefusesWrites) {
    testsupport::TempDir dir;
    const std::string path = dir.file("nomb.db");
    makeGoodTable(path);
    // The table itself stays intact; only the file that holds the long memos goes.
    formats::removeFile(dir.file("nomb.mb"));
    auto table = px::openTable(path);
    auto rows = readAll(*table);
    ASSERT_EQ(rows.size(), 80u);
    EXPECT_EQ(rows[0][2], Value::null());             // lived in the .mb
    EXPECT_EQ(rows[1][2], Value::string("short"));    // lives in the record
    EXPECT_EQ(rows[5][1], Value::string("name 5"));
    // Being first matters here: the missing file is reported ahead of whatever else the reading
    // adds.
    EXPECT_NE(table->warnings().front().find(".mb is missing"), std::string::npos);
    // The new row has a null memo and would need no blob file, yet the append is still refused.
    EXPECT_THROW(table->appendRecord({Value::integer(1), Value::null(), Value::null()}), formats::ReadOnlyError);
}

TEST(ParadoxDamage, ADirectoryOrAMissingFileIsAnErrorNamingIt) {
    testsupport::TempDir dir;
    const std::string folder = dir.file("folder.db");
    ::mkdir(folder.c_str(), 0755);
    // One path exists but is no regular file, the other does not exist. Both must end in a
    // FormatError; another exception type would escape the catch and fail the test.
    for (const std::string& path : {folder, dir.file("missing.db")}) {
        try {
            px::openTable(path);
            ADD_FAILURE() << path;
        } catch (const formats::FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

TEST(ParadoxDamage, ReadOnlyOpenAndReadOnlyFilesRefuseWrites) {
    testsupport::TempDir dir;
    const std::string path = dir.file("ro.db");
    px::createTable(path, {fieldOf("Id", db::ftInteger)});
    formats::OpenOptions options;
    // The table is new and undamaged, so the refusal below can come only from this option.
    options.readOnly = true;
    auto table = px::openTable(path, options);
    EXPECT_FALSE(table->readOnlyReason().empty());
    EXPECT_THROW(table->appendRecord({Value::integer(1)}), formats::ReadOnlyError);
}
