// Appending, updating, deleting and creating: header count, date and end-of-file byte, memo
// blocks in each layout, checks that refuse a write before any byte changes, read-only tables,
// and the journal seeing every change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "formats/common/file_io.h"
#include "formats/common/format_error.h"
#include "formats/dbase/create_table.h"
#include "formats/dbase/dbf_table.h"
#include "tests/formats/dbase/dbase_test_util.h"
#include "tests/formats/dbase/dbf_builder.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tools/tbk/sample_tables.h"

using namespace dbftest;
using formats::dbase::DbfTable;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

std::uint32_t u32At(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
           static_cast<unsigned char>(b[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t u16At(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

const db::Date kStamp{2031, 7, 9};

std::vector<db::TFieldDef> customerFields() {
    return {MakeFieldDef("NAME", db::ftString, 12), MakeFieldDef("AMOUNT", db::ftBCD, 2, 8), MakeFieldDef("BORN", db::ftDate),
            MakeFieldDef("ACTIVE", db::ftBoolean), MakeFieldDef("NOTES", db::ftMemo)};
}

TEST(DbaseWrite, AppendUpdateDeleteKeepCountDateAndEndOfFile) {
    TempDir dir;
    const std::string path = dir.file("c.dbf");
    formats::dbase::createTableDated(path, customerFields(), kStamp);
    {
        DbfTable t(path, {});
        t.setUpdateDate(db::Date{2032, 12, 31});
        EXPECT_EQ(t.appendRecord({S("Ann"), D("10.5"), Day("1970-01-02"), B(true), S("first")}), 1u);
        auto ids = t.appendRecords({{S("Bob"), I(-3), N(), B(false), S("")}, {S("Cy"), N(), Day("2000-02-29"), N(), S("third")}});
        EXPECT_EQ(ids, (std::vector<formats::RecordId>{2, 3}));
    }
    std::string bytes = readFile(path);
    const std::uint16_t headerLength = u16At(bytes, 8), recordLength = u16At(bytes, 10);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x83);
    EXPECT_EQ(u32At(bytes, 4), 3u);
    EXPECT_EQ(bytes.size(), headerLength + 3u * recordLength + 1);
    EXPECT_EQ(bytes.back(), '\x1A');
    EXPECT_EQ(bytes.substr(1, 3), std::string("\x84\x0C\x1F", 3));  // 2032-12-31, years since 1900

    DbfTable t(path, {});
    t.setUpdateDate(kStamp);
    Read r = readAll(t);
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0], (db::Row{S("Ann"), D("10.50"), Day("1970-01-02"), B(true), S("first")}));
    EXPECT_EQ(r.rows[1], (db::Row{S("Bob"), D("-3.00"), N(), B(false), S("")}));
    EXPECT_EQ(r.rows[2], (db::Row{S("Cy"), N(), Day("2000-02-29"), N(), S("third")}));

    // An update that keeps the memo keeps its blocks; one that changes it appends new blocks and
    // leaves the old ones as they were.
    const std::string memoPath = dir.file("c.dbt");
    const std::size_t memoSize = readFile(memoPath).size();
    t.updateRecord(2, {S("Bob"), D("7.25"), N(), B(false), S("")});
    t.updateRecord(1, {S("Ann"), D("11"), Day("1970-01-02"), B(true), S("first")});
    EXPECT_EQ(readFile(memoPath).size(), memoSize);
    t.updateRecord(3, {S("Cy"), N(), Day("2000-02-29"), N(), S("changed")});
    std::string memo = readFile(memoPath);
    EXPECT_GT(memo.size(), memoSize);
    EXPECT_NE(memo.find("third\x1A\x1A"), std::string::npos);

    // A delete sets the flag and nothing else.
    std::string before = readFile(path);
    t.setUpdateDate(db::Date{2033, 1, 2});
    t.deleteRecord(2);
    std::string after = readFile(path);
    ASSERT_EQ(after.size(), before.size());
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) changed.push_back(i);
    std::size_t flagAt = headerLength + recordLength;
    EXPECT_EQ(changed, (std::vector<std::size_t>{1, 2, 3, flagAt}));  // the date, then the flag
    EXPECT_EQ(after[flagAt], '*');

    EXPECT_EQ(t.recordCount(), 2u);
    db::Row row;
    EXPECT_FALSE(t.readRecord(2, row));
    ASSERT_TRUE(t.readRecord(3, row));
    EXPECT_EQ(row[4], S("changed"));
    EXPECT_EQ(readAll(t).ids, (std::vector<formats::RecordId>{1, 3}));
    EXPECT_THROW(t.updateRecord(2, {S("x"), N(), N(), N(), S("")}), formats::FormatError);
    EXPECT_THROW(t.deleteRecord(9), formats::FormatError);
}

TEST(DbaseWrite, MemoBlocksAreWrittenInEachFilesOwnLayout) {
    struct Case {
        const char* name;
        std::uint8_t version;
        std::string memoName;
        std::string memoFile;
        char memoType;
        std::uint8_t memoLength;
    };
    const Case cases[] = {
        {"dBASE III", 0x83, "t.dbt", dbt3({"old"}), 'M', 10},
        {"dBASE IV", 0x8B, "t.dbt", dbt4({"old"}, 512), 'M', 10},
        {"FoxPro", 0xF5, "t.fpt", fpt({{1, "old"}}, 64), 'M', 10},
        {"Visual FoxPro", 0x30, "t.fpt", fpt({{1, "old"}}, 32), 'M', 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        DbfLayout layout;
        layout.version = c.version;
        layout.vfpBacklink = c.version == 0x30;
        layout.fields = {{"NOTES", c.memoType, c.memoLength}};
        writeFile(dir.file("t.dbf"), buildDbf(layout));
        writeFile(dir.file(c.memoName), c.memoFile);
        const std::string text = "new memo " + std::string(700, 'n');
        {
            auto t = open(dir.file("t.dbf"));
            t->appendRecord({S(text)});
        }
        std::string memo = readFile(dir.file(c.memoName));
        std::string table = readFile(dir.file("t.dbf"));
        const std::size_t recordAt = u16At(table, 8);
        std::uint64_t block;
        if (c.memoLength == 4) block = u32At(table, recordAt + 1);
        else block = std::stoull(table.substr(recordAt + 1, 10));
        const bool fox = c.version == 0xF5 || c.version == 0x30;
        const std::size_t blockSize = fox ? (static_cast<unsigned char>(memo[6]) << 8 | static_cast<unsigned char>(memo[7]))
                                          : (c.version == 0x8B ? u16At(memo, 20) : 512);
        const std::size_t at = block * blockSize;
        ASSERT_LT(at, memo.size());
        if (c.version == 0x83) {
            EXPECT_EQ(memo.substr(at, text.size() + 2), text + "\x1A\x1A");
        } else if (c.version == 0x8B) {
            EXPECT_EQ(memo.substr(at, 4), std::string("\xFF\xFF\x08\x00", 4));
            EXPECT_EQ(u32At(memo, at + 4), text.size() + 8);
            EXPECT_EQ(memo.substr(at + 8, text.size()), text);
        } else {
            EXPECT_EQ(memo.substr(at, 8), be32(1) + be32(static_cast<std::uint32_t>(text.size())));
            EXPECT_EQ(memo.substr(at + 8, text.size()), text);
        }
        // The next free block points past the new memo, and the old memo is untouched.
        std::uint32_t next = fox ? (static_cast<std::uint32_t>(static_cast<unsigned char>(memo[0])) << 24 |
                                    static_cast<unsigned char>(memo[1]) << 16 | static_cast<unsigned char>(memo[2]) << 8 |
                                    static_cast<unsigned char>(memo[3]))
                                 : u32At(memo, 0);
        EXPECT_EQ(static_cast<std::size_t>(next) * blockSize, memo.size());
        EXPECT_NE(memo.find("old"), std::string::npos);
        auto t = open(dir.file("t.dbf"));
        EXPECT_EQ(readAll(*t).rows.at(0), (db::Row{S(text)}));
    }
}

// Memos are read through a window of the memo file that grows while a scan goes forward: many
// memos of every size (empty, short, longer than a first window, longer than the largest) read
// back whole in each layout, and memos appended while a scan is open, just past the end of the
// file as its window last saw it, are read by the same scan and by a single record's read.
TEST(DbaseWrite, ManyMemosReadBackThroughTheWindowAndAfterAppends) {
    struct Case {
        const char* name;
        std::uint8_t version;
        std::string memoName;
        std::string memoFile;
    };
    const Case cases[] = {
        {"dBASE III", 0x83, "t.dbt", dbt3({})},
        {"dBASE IV", 0x8B, "t.dbt", dbt4({}, 512)},
        {"FoxPro", 0xF5, "t.fpt", fpt({}, 64)},
    };
    const auto memoOf = [](int i) -> db::Value {
        if (i % 7 == 3) return S("");  // no block at all
        const std::size_t size = i == 40 ? 300000 : i % 10 == 5 ? 5000 : static_cast<std::size_t>(i % 13) * 37 + 1;
        return S(std::string(size, static_cast<char>('a' + i % 26)) + "#" + std::to_string(i));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        DbfLayout layout;
        layout.version = c.version;
        layout.fields = {{"ID", 'N', 6}, {"NOTES", 'M', 10}};
        writeFile(dir.file("t.dbf"), buildDbf(layout));
        writeFile(dir.file(c.memoName), c.memoFile);
        auto t = open(dir.file("t.dbf"));
        std::vector<db::Row> rows;
        for (int i = 1; i <= 300; ++i) rows.push_back({I(i), memoOf(i)});
        t->appendRecords(rows);

        auto reader = t->reader();
        db::Row row;
        formats::RecordId id = 0;
        for (int i = 1; i <= 300; ++i) {
            ASSERT_TRUE(reader->next(row, id));
            ASSERT_EQ(row, rows[static_cast<std::size_t>(i - 1)]) << "record " << i;
        }
        // The scan has read the last memo, so its window ends where the file ended.
        t->appendRecords({{I(301), S("after the window")}, {I(302), S(std::string(9000, 'z'))}});
        ASSERT_TRUE(reader->next(row, id));
        EXPECT_EQ(row, (db::Row{I(301), S("after the window")}));
        ASSERT_TRUE(reader->next(row, id));
        EXPECT_EQ(row, (db::Row{I(302), S(std::string(9000, 'z'))}));
        EXPECT_FALSE(reader->next(row, id));
        t->appendRecords({{I(303), S("read on its own")}});
        ASSERT_TRUE(t->readRecord(303, row));
        EXPECT_EQ(row, (db::Row{I(303), S("read on its own")}));
        // A batch's memos are written in pieces of a few MiB: these pass several.
        std::vector<db::Row> large;
        for (int i = 304; i < 314; ++i)
            large.push_back({I(i), i % 2 ? S(std::string(1500000, static_cast<char>('a' + i % 26))) : S("small")});
        t->appendRecords(large);
        for (int i = 304; i < 314; ++i) {
            ASSERT_TRUE(t->readRecord(static_cast<formats::RecordId>(i), row));
            EXPECT_EQ(row, large[static_cast<std::size_t>(i - 304)]) << "record " << i;
        }
        EXPECT_TRUE(t->warnings().empty()) << joined(t->warnings());
    }
}

// Memos are read through a window of the memo file, which must not outlive what it was read
// for: after another program rewrote a block in place, a new scan, a single record's read and an
// update (which keeps a memo's blocks when they already hold the new value, and reads them to
// know) all see the block as it is now.
TEST(DbaseWrite, MemosAreReadAsTheFileIsNowAfterAnotherProgramRewroteThem) {
    TempDir dir;
    DbfLayout layout;
    layout.version = 0x83;
    layout.fields = {{"ID", 'N', 6}, {"NOTES", 'M', 10}};
    writeFile(dir.file("t.dbf"), buildDbf(layout));
    writeFile(dir.file("t.dbt"), dbt3({}));
    auto t = open(dir.file("t.dbf"));
    t->appendRecords({{I(1), S("old memo")}});
    EXPECT_EQ(readAll(*t).rows, (std::vector<db::Row>{{I(1), S("old memo")}}));
    // Another program writes `text` (8 bytes) over the memo's text.
    const auto rewrite = [&](const std::string& text) {
        std::string memo = readFile(dir.file("t.dbt"));
        const std::size_t at = memo.find(" memo\x1A");
        ASSERT_NE(at, std::string::npos);
        memo.replace(at - 3, 8, text);
        writeFile(dir.file("t.dbt"), memo);
    };

    rewrite("odd memo");
    db::Row row;
    ASSERT_TRUE(t->readRecord(1, row));
    EXPECT_EQ(row, (db::Row{I(1), S("odd memo")}));
    rewrite("oak memo");
    EXPECT_EQ(readAll(*t).rows, (std::vector<db::Row>{{I(1), S("oak memo")}}));
    // Had the update read the block as the scan saw it, it would keep the block for this value.
    rewrite("elm memo");
    t->updateRecord(1, {I(1), S("oak memo")});
    EXPECT_EQ(readAll(*open(dir.file("t.dbf"))).rows, (std::vector<db::Row>{{I(1), S("oak memo")}}));
}

TEST(DbaseWrite, RefusedValuesChangeNoByte) {
    TempDir dir;
    const std::string path = dir.file("v.dbf");
    formats::dbase::createTableDated(path,
                                     {MakeFieldDef("NAME", db::ftString, 4), MakeFieldDef("QTY", db::ftBCD, 1, 3),
                                      MakeFieldDef("BORN", db::ftDate), MakeFieldDef("NOTES", db::ftMemo)},
                                     kStamp);
    auto t = open(path);
    t->appendRecord({S("ok"), D("1.5"), N(), S("memo")});
    const std::string dbf = readFile(path), dbt = readFile(dir.file("v.dbt"));
    struct Case {
        db::Row row;
        std::string field;
    } cases[] = {
        {{S("toolong"), N(), N(), S("")}, "NAME"},
        {{S("\xE2\x98\x83"), N(), N(), S("")}, "NAME"},           // a snowman is not in Windows-1252
        {{S("a"), D("12345"), N(), S("")}, "QTY"},                 // wider than N(4,1)
        {{S("a"), S("abc"), N(), S("")}, "QTY"},
        {{S("a"), N(), Stamp("2020-01-01 10:00:00"), S("")}, "BORN"},
        {{S("a"), N(), N(), S("has \x1A inside")}, "v.dbt"},       // dBASE III memos end at 0x1A
        {{S("a"), N(), N()}, "values"},
    };
    for (const auto& c : cases) {
        for (int op = 0; op < 2; ++op) {
            try {
                if (op == 0) t->appendRecord(c.row);
                else t->updateRecord(1, c.row);
                ADD_FAILURE() << "accepted a bad value for " << c.field;
            } catch (const formats::FormatError& e) {
                EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
            }
            EXPECT_EQ(readFile(path), dbf);
            EXPECT_EQ(readFile(dir.file("v.dbt")), dbt);
        }
    }
}

TEST(DbaseWrite, ProtectedTablesAreReadOnlyAndSayWhy) {
    struct Case {
        const char* name;
        std::uint8_t version;
        std::size_t byte;
        std::uint8_t value;
        std::string reason;
    } cases[] = {
        {"dBASE IV production index", 0x03, 28, 0x01, ".mdx"},
        {"FoxPro structural index", 0x30, 28, 0x01, ".cdx"},
        {"dBASE IV transaction", 0x03, 14, 0x01, "transaction"},
        {"dBASE IV encryption", 0x03, 15, 0x01, "encrypted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        DbfLayout layout;
        layout.version = c.version;
        layout.vfpBacklink = c.version == 0x30;
        layout.fields = {{"A", 'C', 2}};
        layout.records = {" ab"};
        std::string bytes = buildDbf(layout);
        bytes[c.byte] = static_cast<char>(c.value);
        writeFile(dir.file("p.dbf"), bytes);
        auto t = open(dir.file("p.dbf"));
        EXPECT_NE(t->readOnlyReason().find(c.reason), std::string::npos) << t->readOnlyReason();
        EXPECT_EQ(readAll(*t).rows.size(), 1u);  // reading is fine
        EXPECT_THROW(t->appendRecord({S("x")}), formats::ReadOnlyError);
        EXPECT_THROW(t->updateRecord(1, {S("x")}), formats::ReadOnlyError);
        try {
            t->deleteRecord(1);
            ADD_FAILURE();
        } catch (const formats::ReadOnlyError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        EXPECT_EQ(readFile(dir.file("p.dbf")), bytes);
    }
    TempDir dir;
    formats::dbase::createTableDated(dir.file("r.dbf"), {MakeFieldDef("A", db::ftString, 2)}, kStamp);
    formats::OpenOptions readOnly;
    readOnly.readOnly = true;
    auto t = open(dir.file("r.dbf"), readOnly);
    EXPECT_NE(t->readOnlyReason(), "");
    EXPECT_THROW(t->appendRecord({S("x")}), formats::ReadOnlyError);
}

// Keeps the bytes each change is about to overwrite, so that undoing them must give back the
// files exactly as they were: proof that every write went through the journal.
class UndoJournal : public formats::WriteJournal {
public:
    void beforeChange(const std::string& path, int fd, std::uint64_t offset, std::uint64_t length) override {
        Change c{path, offset, {}, 0};
        c.oldSize = static_cast<std::uint64_t>(::lseek(fd, 0, SEEK_END));
        if (offset < c.oldSize) {
            c.oldBytes.resize(static_cast<std::size_t>(std::min(length, c.oldSize - offset)));
            EXPECT_EQ(::pread(fd, c.oldBytes.data(), c.oldBytes.size(), static_cast<off_t>(offset)),
                      static_cast<ssize_t>(c.oldBytes.size()));
        }
        changes.push_back(c);
    }
    void beforeCreate(const std::string& path) override { created.push_back(path); }
    void beforeRemove(const std::string& path) override { removed[path] = readFile(path); }

    void undo() {
        for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
            formats::BinaryFile f(it->path, formats::BinaryFile::Mode::ReadWrite);
            f.writeAt(it->offset, it->oldBytes);
            f.truncate(it->oldSize);
        }
    }

    struct Change {
        std::string path;
        std::uint64_t offset;
        std::string oldBytes;
        std::uint64_t oldSize;
    };
    std::vector<Change> changes;
    std::vector<std::string> created;
    std::map<std::string, std::string> removed;
};

TEST(DbaseWrite, TheJournalSeesEveryChange) {
    TempDir dir;
    const std::string path = dir.file("j.dbf");
    formats::dbase::createTableDated(path, customerFields(), kStamp);
    auto t = std::make_unique<DbfTable>(path, formats::OpenOptions{});
    t->appendRecord({S("Ann"), D("1"), N(), B(true), S("memo one")});
    const std::string dbf = readFile(path), dbt = readFile(dir.file("j.dbt"));

    UndoJournal journal;
    {
        formats::JournalScope scope(&journal);
        t->appendRecords({{S("Bob"), D("2"), N(), N(), S("memo two")}, {S("Cy"), N(), N(), N(), S("")}});
        t->updateRecord(1, {S("Ann"), D("5"), N(), B(false), S("memo changed")});
        t->deleteRecord(2);
    }
    EXPECT_NE(readFile(path), dbf);
    journal.undo();
    EXPECT_EQ(readFile(path), dbf);
    EXPECT_EQ(readFile(dir.file("j.dbt")), dbt);

    UndoJournal lifecycle;
    {
        formats::JournalScope scope(&lifecycle);
        formats::dbase::createTable(dir.file("k.dbf"), {MakeFieldDef("A", db::ftString, 2), MakeFieldDef("M", db::ftMemo)});
        formats::dbase::dropTable(path);
    }
    EXPECT_EQ(lifecycle.created, (std::vector<std::string>{dir.file("k.dbf"), dir.file("k.dbt")}));
    EXPECT_EQ(lifecycle.removed.size(), 2u);
    EXPECT_EQ(lifecycle.removed[path], dbf);
    EXPECT_FALSE(formats::fileExists(path));
    EXPECT_FALSE(formats::fileExists(dir.file("j.dbt")));
}

TEST(DbaseWrite, CreatePicksTheLevelThatHoldsTheTypes) {
    struct Case {
        const char* name;
        std::vector<db::TFieldDef> fields;
        std::uint8_t version;
        std::string memo;  // extension of the memo file, empty for none
    } cases[] = {
        {"plain",
         {MakeFieldDef("A", db::ftString, 5), MakeFieldDef("N", db::ftInteger), MakeFieldDef("D", db::ftDate),
          MakeFieldDef("L", db::ftBoolean)},
         0x03,
         ""},
        {"memo", {MakeFieldDef("A", db::ftString, 5), MakeFieldDef("M", db::ftMemo)}, 0x83, "dbt"},
        {"double", {MakeFieldDef("F", db::ftFloat)}, 0x30, ""},
        {"currency and memo", {MakeFieldDef("Y", db::ftCurrency), MakeFieldDef("M", db::ftMemo)}, 0x30, "fpt"},
        {"autoincrement", {MakeFieldDef("ID", db::ftAutoInc), MakeFieldDef("T", db::ftDateTime)}, 0x31, ""},
        {"varbinary", {MakeFieldDef("Q", db::ftVarBytes, 8)}, 0x32, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        formats::dbase::createTable(dir.file("n.dbf"), c.fields);
        std::string bytes = readFile(dir.file("n.dbf"));
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), c.version);
        EXPECT_EQ(bytes.back(), '\x1A');
        EXPECT_EQ(formats::fileExists(dir.file("n.dbt")), c.memo == "dbt");
        EXPECT_EQ(formats::fileExists(dir.file("n.fpt")), c.memo == "fpt");
        auto t = open(dir.file("n.dbf"));
        EXPECT_EQ(t->fields().size(), c.fields.size());
        EXPECT_EQ(t->readOnlyReason(), "");
        EXPECT_TRUE(t->warnings().empty()) << joined(t->warnings());
    }
}

TEST(DbaseWrite, CreateRefusesWhatItCannotHold) {
    TempDir dir;
    writeFile(dir.file("exists.dbf"), "keep me");
    struct Case {
        std::string file;
        std::vector<db::TFieldDef> fields;
        std::string message;
    } cases[] = {
        {"a.dbf", {MakeFieldDef("T", db::ftTime)}, "T"},
        {"b.dbf", {MakeFieldDef("S", db::ftString, 0)}, "S"},
        {"c.dbf", {MakeFieldDef("S", db::ftString, 300)}, "S"},
        {"d.dbf", {MakeFieldDef("A_NAME_TOO_LONG", db::ftString, 3)}, "A_NAME_TOO_LONG"},
        {"e.dbf", {MakeFieldDef("A", db::ftString, 3), MakeFieldDef("a", db::ftInteger)}, "twice"},
        {"f.dbf", {MakeFieldDef("N", db::ftBCD, 4, 30)}, "N"},
        {"g.dbf", {}, "field"},
        {"exists.dbf", {MakeFieldDef("A", db::ftString, 3)}, "exists.dbf"},
    };
    for (const auto& c : cases) {
        try {
            formats::dbase::createTable(dir.file(c.file), c.fields);
            ADD_FAILURE() << c.file;
        } catch (const formats::FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        if (c.file != "exists.dbf") {
            EXPECT_FALSE(formats::fileExists(dir.file(c.file)));
        }
    }
    EXPECT_EQ(readFile(dir.file("exists.dbf")), "keep me");
}

TEST(DbaseWrite, VisualFoxProRoundTripWithNullsAndAutoIncrement) {
    TempDir dir;
    const std::string path = dir.file("v.dbf");
    formats::dbase::createTableDated(
        path,
        {MakeFieldDef("ID", db::ftAutoInc), MakeFieldDef("NAME", db::ftString, 10), MakeFieldDef("PRICE", db::ftCurrency),
         MakeFieldDef("RATIO", db::ftFloat), MakeFieldDef("SEEN", db::ftDateTime), MakeFieldDef("QTY", db::ftInteger),
         MakeFieldDef("PHOTO", db::ftBlob), MakeFieldDef("BITS", db::ftVarBytes, 6), MakeFieldDef("OLE", db::ftDBaseOle)},
        kStamp);
    const std::string blob("\x00\xFF\x1A\x01", 4);
    {
        auto t = open(path);
        t->appendRecord({N(), S("first"), D("12.3456"), R(0.1), Stamp("2024-02-29 23:59:59.999"), I(-7), Blob(blob), Blob("ab"),
                         Blob("ole")});
        t->appendRecord({N(), N(), N(), N(), N(), N(), N(), N(), N()});
    }
    auto t = open(path);
    t->appendRecord({I(10), S(""), D("-0.0001"), R(-1e300), Stamp("1900-01-01 00:00:00"), I(0), Blob(""), Blob("abcdef"), N()});
    t->appendRecord({N(), S("next"), N(), N(), N(), N(), N(), N(), N()});
    Read r = readAll(*t);
    ASSERT_EQ(r.rows.size(), 4u);
    EXPECT_EQ(r.rows[0], (db::Row{I(1), S("first"), D("12.3456"), R(0.1), Stamp("2024-02-29 23:59:59.999"), I(-7), Blob(blob),
                                  Blob("ab"), Blob("ole")}));
    EXPECT_EQ(r.rows[1], (db::Row{I(2), N(), N(), N(), N(), N(), N(), N(), N()}));
    EXPECT_EQ(r.rows[2], (db::Row{I(10), S(""), D("-0.0001"), R(-1e300), Stamp("1900-01-01 00:00:00"), I(0), Blob(""),
                                  Blob("abcdef"), N()}));
    EXPECT_EQ(r.rows[3][0], I(11));  // the next value follows the highest one given
}

TEST(DbaseWrite, TwoWritersOnOneFileDoNotOverwriteEachOther) {
    TempDir dir;
    const std::string path = dir.file("two.dbf");
    formats::dbase::createTableDated(path, {MakeFieldDef("A", db::ftString, 3), MakeFieldDef("M", db::ftMemo)}, kStamp);
    auto a = open(path);
    auto b = open(path);
    EXPECT_EQ(a->appendRecord({S("a1"), S("from a")}), 1u);
    EXPECT_EQ(b->appendRecord({S("b1"), S("from b")}), 2u);  // b takes the count again under its lock
    EXPECT_EQ(a->appendRecord({S("a2"), S("again")}), 3u);
    auto c = open(path);
    Read r = readAll(*c);
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[1], (db::Row{S("b1"), S("from b")}));
    EXPECT_EQ(r.rows[2], (db::Row{S("a2"), S("again")}));
    EXPECT_EQ(r.rows[0], (db::Row{S("a1"), S("from a")}));
}

// Another program that gives the table new fields (as a restructure does: a new file under the
// same name) leaves records this table would write in its old layout at the wrong places. The
// write is refused, whether the record length changed or only a field's type did.
TEST(DbaseWrite, AWriteAfterAnotherProgramChangedTheFieldsIsRefused) {
    const struct {
        const char* name;
        std::vector<db::TFieldDef> fields;
    } cases[] = {
        {"a field added", {MakeFieldDef("A", db::ftString, 5), MakeFieldDef("B", db::ftString, 2)}},
        {"a field's type changed", {MakeFieldDef("A", db::ftInteger, 5)}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.file("t.dbf");
        formats::dbase::createTableDated(path, {MakeFieldDef("A", db::ftString, 5)}, kStamp);
        DbfTable t(path, {});
        t.appendRecord({S("one")});
        formats::removeFile(path);
        formats::dbase::createTableDated(path, c.fields, kStamp);
        const std::string before = readFile(path);
        try {
            t.appendRecord({S("two")});
            ADD_FAILURE() << c.name << ": written in the old layout";
        } catch (const formats::FormatError& e) {
            EXPECT_NE(std::string(e.what()).find("fields were changed by another program"), std::string::npos) << e.what();
        }
        EXPECT_EQ(readFile(path), before) << c.name;
    }
}

// A table packed by another program (here python3-dbf) has fewer records, and the record numbers
// this table holds name other records: an update through them is refused, the file untouched.
TEST(DbaseWrite, AWriteAfterAnotherProgramPackedTheTableIsRefused) {
    TempDir dir;
    const std::string path = dir.file("p.dbf");
    formats::dbase::createTableDated(path, {MakeFieldDef("A", db::ftString, 5)}, kStamp);
    DbfTable t(path, {});
    t.appendRecords({{S("one")}, {S("two")}, {S("three")}});
    auto packed = testsupport::runPython(
        "import dbf, sys\n"
        "t = dbf.Table(sys.argv[1]); t.open(dbf.READ_WRITE)\n"
        "dbf.delete(t[0]); t.pack(); t.close()\n",
        {path});
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    const std::string before = readFile(path);
    try {
        t.updateRecord(2, {S("2")});  // once "two", now "three"
        ADD_FAILURE() << "updated through a stale record number";
    } catch (const formats::FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("another program packed it"), std::string::npos) << e.what();
    }
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(readAll(*open(path)).rows, (std::vector<db::Row>{{S("two")}, {S("three")}}));
}

// Held writes keep the file locked from the first write until the release, so that a statement's
// many rows take the lock once; another process cannot lock it meanwhile. A new record count is
// in the header at once for any reader; the date of updates and deletes follows on release.
TEST(DbaseWrite, HeldWritesKeepTheLockUntilReleasedAndCountsShowAtOnce) {
    TempDir dir;
    const std::string path = dir.file("held.dbf");
    formats::dbase::createTableDated(path, {MakeFieldDef("A", db::ftString, 3)}, kStamp);
    const auto lockedElsewhere = [&path] { return testsupport::LockedForAnotherProcess(path); };
    DbfTable t(path, {});
    t.setUpdateDate(db::Date{2032, 12, 31});
    t.holdWrites();
    EXPECT_FALSE(lockedElsewhere());  // nothing is taken before the first write
    t.appendRecord({S("a")});
    t.appendRecord({S("b")});
    EXPECT_TRUE(lockedElsewhere());
    EXPECT_EQ(DbfTable(path, {}).recordCount(), 2u);
    EXPECT_TRUE(lockedElsewhere());  // that reader of this process closed the file, not the lock
    EXPECT_EQ(readFile(path).substr(1, 3), std::string("\x84\x0C\x1F", 3));
    t.setUpdateDate(db::Date{2033, 1, 2});
    t.updateRecord(1, {S("a2")});
    t.deleteRecord(2);
    EXPECT_EQ(readFile(path).substr(1, 3), std::string("\x84\x0C\x1F", 3));
    t.releaseWrites();
    EXPECT_FALSE(lockedElsewhere());
    EXPECT_EQ(readFile(path).substr(1, 3), std::string("\x85\x01\x02", 3));
    auto back = open(path);
    EXPECT_EQ(readAll(*back).rows, (std::vector<db::Row>{{S("a2")}}));
    // Without a hold each write takes and leaves the lock by itself.
    t.appendRecord({S("c")});
    EXPECT_FALSE(lockedElsewhere());
}

TEST(DbaseWrite, SampleTablesAreTheSameBytesEveryRun) {
    TempDir one, two;
    tbk::WriteDbaseSamples(one.path());
    tbk::WriteDbaseSamples(two.path());
    for (const char* f : {"customer.dbf", "customer.dbt", "orders.dbf", "orders.fpt"})
        EXPECT_EQ(readFile(one.file(f)), readFile(two.file(f))) << f;
    auto customers = open(one.file("customer.dbf"));
    EXPECT_EQ(static_cast<unsigned char>(readFile(one.file("customer.dbf"))[0]), 0x83);
    EXPECT_EQ(customers->recordCount(), 5u);
    Read r = readAll(*customers);
    EXPECT_EQ(r.rows[1][0], S("Bernd M\xC3\xBCller"));
    EXPECT_EQ(r.rows[0][5], S("Prefers delivery in the morning.\nPays by bank transfer."));
    auto orders = open(one.file("orders.dbf"));
    EXPECT_EQ(orders->recordCount(), 4u);
    EXPECT_EQ(readAll(*orders).rows[3][0], I(4));
}

TEST(DbaseWrite, NewMemosGoAtTheEndWhateverTheMemoHeaderSays) {
    // A next-free pointer below the end would overwrite a memo; one far past it would leave a hole
    // of gigabytes. Both are damage: the writer appends at the end of the file.
    for (std::uint32_t next : {1u, 0x00FFFFFFu}) {
        TempDir dir;
        DbfLayout layout;
        layout.version = 0x83;
        layout.fields = {{"NOTES", 'M', 10}};
        layout.records = {" " + std::string(9, ' ') + "1"};
        writeFile(dir.file("m.dbf"), buildDbf(layout));
        std::string memo = dbt3({"keep this"});
        put32(memo, 0, next);
        writeFile(dir.file("m.dbt"), memo);
        auto t = open(dir.file("m.dbf"));
        t->appendRecord({S("added")});
        EXPECT_EQ(readFile(dir.file("m.dbt")).size(), 3u * 512);
        EXPECT_EQ(readAll(*t).rows, (std::vector<db::Row>{{S("keep this")}, {S("added")}}));
    }
}

}  // namespace
