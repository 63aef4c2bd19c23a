// Appends, updates and deletes: key order, record identity, key violations, blob space, and the
// conditions under which a table refuses writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <random>

#include "formats/common/file_io.h"
#include "formats/common/format_error.h"
#include "formats/paradox/paradox.h"
#include "formats/paradox/px_blobs.h"
#include "formats/paradox/px_values.h"
#include "px_test_util.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tools/tbk/sample_tables.h"

using namespace pxtest;
using db::Value;
namespace px = formats::paradox;

namespace {

std::vector<db::TFieldDef> keyedWide() {
    return {fieldOf("Id", db::ftInteger, 0, true), fieldOf("Pad", db::ftString, 250), fieldOf("Note", db::ftMemo)};
}

db::Row wideRow(int key, const std::string& note = "") {
    return {Value::integer(key), Value::string("pad " + std::to_string(key)), note.empty() ? Value::null() : Value::string(note)};
}

struct Files {
    std::string db, mb, px;
};

std::map<std::string, std::string> snapshot(const Files& f) {
    std::map<std::string, std::string> s;
    for (const auto& p : {f.db, f.mb, f.px})
        if (formats::fileExists(p)) s[p] = testsupport::readFile(p);
    return s;
}

}  // namespace

TEST(ParadoxWrite, RecordIdsStayStableWhileKeyedInsertsMoveRecordsBetweenBlocks) {
    testsupport::TempDir dir;
    const std::string path = dir.file("ids.db");
    px::createTable(path, keyedWide());
    auto table = px::openTable(path);
    std::map<formats::RecordId, int> keyOf;
    std::mt19937 random(11);
    for (int i = 0; i < 300; ++i) {
        int key = static_cast<int>(random() % 100000);
        if (std::any_of(keyOf.begin(), keyOf.end(), [&](auto& e) { return e.second == key; })) continue;
        keyOf[table->appendRecord(wideRow(key))] = key;
    }
    // Every id still names its own record, through direct reads and through the reader.
    db::Row row;
    for (const auto& [id, key] : keyOf) {
        ASSERT_TRUE(table->readRecord(id, row)) << id;
        ASSERT_EQ(row[0], Value::integer(key)) << id;
    }
    std::vector<formats::RecordId> ids;
    auto rows = readAll(*table, &ids);
    ASSERT_EQ(rows.size(), keyOf.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0], Value::integer(keyOf[ids[i]]));
        if (i) {
            EXPECT_LT(rows[i - 1][0].integerValue(), rows[i][0].integerValue());
        }
    }
    // Deleting half of them (emptying and removing blocks) keeps the other ids right.
    std::size_t n = 0;
    for (auto it = keyOf.begin(); it != keyOf.end();) {
        if (n++ % 2 == 0) {
            table->deleteRecord(it->first);
            EXPECT_FALSE(table->readRecord(it->first, row));
            it = keyOf.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [id, key] : keyOf) {
        ASSERT_TRUE(table->readRecord(id, row));
        ASSERT_EQ(row[0], Value::integer(key));
    }
    EXPECT_EQ(table->recordCount(), keyOf.size());
}

TEST(ParadoxWrite, DuplicateKeyIsAKeyViolationThatChangesNothing) {
    testsupport::TempDir dir;
    Files f{dir.file("dup.db"), dir.file("dup.mb"), dir.file("dup.px")};
    px::createTable(f.db, keyedWide());
    auto table = px::openTable(f.db);
    for (int k : {5, 1, 9}) table->appendRecord(wideRow(k, std::string(3000, 'm')));
    const formats::RecordId nine = 3;
    const auto before = snapshot(f);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (attempt == 0) table->appendRecord(wideRow(5, std::string(3000, 'z')));
            else table->updateRecord(nine, wideRow(1, std::string(100, 'z')));  // a key change onto another key
            ADD_FAILURE() << "no key violation";
        } catch (const formats::FormatError& e) {
            std::string message = e.what();
            EXPECT_NE(message.find("key violation"), std::string::npos) << message;
            EXPECT_NE(message.find("dup.db"), std::string::npos) << message;
        }
        EXPECT_TRUE(snapshot(f) == before) << "a file changed";
    }
    EXPECT_EQ(table->recordCount(), 3u);
}

TEST(ParadoxWrite, UpdatesAndDeletesAgreeWithPxlibAndTheFileShrinksBack) {
    testsupport::TempDir dir;
    Files f{dir.file("ud.db"), dir.file("ud.mb"), dir.file("ud.px")};
    px::createTable(f.db, keyedWide());
    const std::size_t emptySize = testsupport::readFile(f.db).size();
    auto table = px::openTable(f.db);
    std::map<int, formats::RecordId> idOf;
    for (int k = 0; k < 100; ++k) idOf[k] = table->appendRecord(wideRow(k, k % 3 ? "" : std::string(2500 + k, 'a' + k % 26)));
    // A key change moves the record to its new place; a non-key change stays in place.
    table->updateRecord(idOf[10], wideRow(1000, "moved"));
    table->updateRecord(idOf[20], wideRow(20, std::string(4000, 'u')));
    for (int k = 30; k < 60; ++k) table->deleteRecord(idOf[k]);
    std::vector<int> expectedKeys;
    for (int k = 0; k < 100; ++k)
        if (k != 10 && (k < 30 || k >= 60)) expectedKeys.push_back(k);
    expectedKeys.push_back(1000);

    auto rows = readAll(*table);
    ASSERT_EQ(rows.size(), expectedKeys.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i][0], Value::integer(expectedKeys[i]));
    EXPECT_EQ(rows.back()[2], Value::string("moved"));
    EXPECT_EQ(rows[19][2], Value::string(std::string(4000, 'u')));
    auto dump = pxDump(f.db, f.mb, f.px);
    EXPECT_EQ(dump.indexStatus, "ok");
    ASSERT_EQ(dump.rows.size(), expectedKeys.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(dump.rows[i][0], std::to_string(expectedKeys[i]));
        EXPECT_EQ(dump.rows[i][2], rows[i][2].isNull() ? "\\N" : hex(rows[i][2].stringValue()));
    }
    // Deleting everything gives back every block.
    for (const auto& [key, id] : idOf)
        if (key != 10 && (key < 30 || key >= 60)) table->deleteRecord(id);
    table->deleteRecord(idOf[10]);
    EXPECT_EQ(table->recordCount(), 0u);
    EXPECT_EQ(testsupport::readFile(f.db).size(), emptySize);
    EXPECT_TRUE(readAll(*px::openTable(f.db)).empty());
    EXPECT_TRUE(pxDump(f.db, f.mb, f.px).rows.empty());
}

TEST(ParadoxWrite, BlobSpaceIsReusedSoRepeatedUpdatesDoNotGrowTheBlobFile) {
    testsupport::TempDir dir;
    const std::string path = dir.file("memo.db");
    px::createTable(path, {fieldOf("Id", db::ftInteger), fieldOf("Note", db::ftMemo), fieldOf("Data", db::ftBlob)});
    auto table = px::openTable(path);
    std::vector<formats::RecordId> ids;
    for (int i = 0; i < 10; ++i) ids.push_back(table->appendRecord({Value::integer(i), Value::string("x"), Value::null()}));
    std::size_t sizeAfterFirstRound = 0;
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 10; ++i) {
            std::string note(round % 2 ? 3000 : 200, static_cast<char>('a' + (i + round) % 26));
            std::string data(100 + i, static_cast<char>(round));
            table->updateRecord(ids[i], {Value::integer(i), Value::string(note), Value::blob(data)});
        }
        if (round == 1) sizeAfterFirstRound = testsupport::readFile(dir.file("memo.mb")).size();
    }
    EXPECT_LE(testsupport::readFile(dir.file("memo.mb")).size(), sizeAfterFirstRound);
    auto rows = readAll(*px::openTable(path));
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(rows[i][1], Value::string(std::string(3000, static_cast<char>('a' + (i + 5) % 26))));
        EXPECT_EQ(rows[i][2], Value::blob(std::string(100 + i, static_cast<char>(5))));
    }
    auto dump = pxDump(path, dir.file("memo.mb"));
    ASSERT_EQ(dump.rows.size(), 10u);
    EXPECT_EQ(dump.rows[3][1], hex(std::string(3000, static_cast<char>('a' + 8))));
}

// Blobs are read through a window of the blob file that grows while a scan goes forward: blobs of
// every size (inline, packed, a block run, one larger than any window) read back whole through an
// open scan, also those of rows in later blocks of the table rewritten while it is open (the scan
// holds its own block as it was read, so rows of that block are not rewritten here).
TEST(ParadoxWrite, BlobsRewrittenAheadOfAScanAreReadAsTheyAreNow) {
    testsupport::TempDir dir;
    const std::string path = dir.file("blobs.db");
    px::createTable(path, {fieldOf("Id", db::ftInteger), fieldOf("Note", db::ftMemo), fieldOf("Data", db::ftBlob)});
    auto table = px::openTable(path);
    const auto rowOf = [](int i, char fill) -> db::Row {
        const std::size_t size = i == 100 ? 300000 : i < 150 && i % 10 == 5 ? 5000 : 100 + static_cast<std::size_t>(i % 7) * 50;
        return {Value::integer(i), Value::string(std::string(size, fill) + std::to_string(i)),
                i % 4 == 0 ? Value::null() : Value::blob(std::string(20 + i % 5, fill))};
    };
    const auto fillOf = [](int i) { return i >= 280 && i < 290 ? 'b' : 'a'; };
    std::vector<formats::RecordId> ids;
    for (int i = 0; i < 300; ++i) ids.push_back(table->appendRecord(rowOf(i, 'a')));

    auto reader = table->reader();
    db::Row row;
    formats::RecordId id = 0;
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(reader->next(row, id));
        ASSERT_EQ(row, rowOf(i, fillOf(i))) << "row " << i;
        if (i == 150)
            for (int j = 280; j < 290; ++j) table->updateRecord(ids[j], rowOf(j, 'b'));
    }
    EXPECT_FALSE(reader->next(row, id));
    EXPECT_TRUE(table->warnings().empty()) << table->warnings().front();
    const auto rows = readAll(*table);
    ASSERT_EQ(rows.size(), 300u);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(rows[i], rowOf(i, fillOf(i))) << "row " << i;
}

// The blob file reads through a window, and writes blocks in place: what it has just written or
// given back is what it reads next, though the block was in its window before.
TEST(ParadoxWrite, TheBlobFileReadsItsOwnWrites) {
    testsupport::TempDir dir;
    const std::string path = dir.file("own.mb");
    px::BlobFile::create(path);
    px::BlobFile blobs(formats::BinaryFile(path, formats::BinaryFile::Mode::ReadWrite));
    const std::string first(100, 'a'), second(120, 'b');
    const auto a = blobs.write(first);
    EXPECT_EQ(blobs.read(a.pointer, 100), first);  // the window now holds the packed block
    const auto b = blobs.write(second);            // the same block, another slot
    ASSERT_EQ(a.pointer & ~0xFFu, b.pointer & ~0xFFu);
    EXPECT_EQ(blobs.read(b.pointer, 120), second);
    blobs.release(a.pointer, 100);
    EXPECT_THROW(blobs.read(a.pointer, 100), px::BadValue);
}

// After another program rewrote a blob in place, a new scan, a single record's read and an
// update (which keeps a blob when it already holds the new value, and reads it to know) all see
// the blob as it is now, not as the blob file's read window last held it.
TEST(ParadoxWrite, BlobsAreReadAsTheFileIsNowAfterAnotherProgramRewroteThem) {
    testsupport::TempDir dir;
    const std::string path = dir.file("t.db");
    px::createTable(path, {fieldOf("Id", db::ftInteger), fieldOf("Note", db::ftMemo)});
    auto table = px::openTable(path);
    const auto note = [](const std::string& tail) { return std::string(300, 'n') + tail; };
    const auto id = table->appendRecord({Value::integer(1), Value::string(note("old"))});
    ASSERT_EQ(readAll(*table)[0][1], Value::string(note("old")));
    // Another program writes `tail` (3 bytes) over the end of the note.
    const auto rewrite = [&](const std::string& tail) {
        std::string blobs = testsupport::readFile(dir.file("t.mb"));
        const std::size_t at = blobs.find(std::string(300, 'n'));
        ASSERT_NE(at, std::string::npos);
        blobs.replace(at + 300, 3, tail);
        testsupport::writeFile(dir.file("t.mb"), blobs);
    };

    rewrite("odd");
    db::Row row;
    ASSERT_TRUE(table->readRecord(id, row));
    EXPECT_EQ(row[1], Value::string(note("odd")));
    rewrite("oak");
    EXPECT_EQ(readAll(*table)[0][1], Value::string(note("oak")));
    // Had the update read the blob as the scan saw it, it would keep the blob for this value.
    rewrite("elm");
    table->updateRecord(id, {Value::integer(1), Value::string(note("oak"))});
    EXPECT_EQ(readAll(*px::openTable(path))[0][1], Value::string(note("oak")));
}

// The blob file keeps in memory where new blobs can go: a small blob goes to the lowest packed
// block with room for it, space given back is taken again before the file grows, and a blob
// that no packed block has room for starts a new one. The same choices by a blob file opened
// after the space was given back, which reads the room from the blocks.
TEST(ParadoxWrite, NewBlobsTakeTheLowestPackedBlockWithRoom) {
    const auto blockOf = [](std::uint32_t pointer) { return pointer / 4096; };
    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "opened again" : "the same blob file");
        testsupport::TempDir dir;
        const std::string path = dir.file("room.mb");
        px::BlobFile::create(path);
        auto blobs = std::make_unique<px::BlobFile>(formats::BinaryFile(path, formats::BinaryFile::Mode::ReadWrite));
        std::vector<std::uint32_t> pointers;  // 18 blobs of 13 units fill a block: blocks 1 to 4, the last nearly full
        for (int i = 0; i < 70; ++i) pointers.push_back(blobs->write(std::string(200, static_cast<char>('a' + i % 26))).pointer);
        const std::uint32_t lastBlock = blockOf(pointers.back());
        ASSERT_EQ(lastBlock, 4u);
        blobs->release(pointers[40], 200);  // block 3
        blobs->release(pointers[2], 200);   // block 1
        if (reopened) blobs = std::make_unique<px::BlobFile>(formats::BinaryFile(path, formats::BinaryFile::Mode::ReadWrite));
        const std::size_t size = testsupport::readFile(path).size();
        EXPECT_EQ(blockOf(blobs->write(std::string(200, 'x')).pointer), blockOf(pointers[2]));
        EXPECT_EQ(blockOf(blobs->write(std::string(200, 'y')).pointer), blockOf(pointers[40]));
        EXPECT_EQ(testsupport::readFile(path).size(), size);
        EXPECT_EQ(blockOf(blobs->write(std::string(2000, 'z')).pointer), lastBlock + 1);
    }
}

TEST(ParadoxWrite, SecondaryIndexesMakeTheTableReadOnly) {
    for (const char* index : {"t.X02", "t.y0a", "T.XG1"}) {
        SCOPED_TRACE(index);
        testsupport::TempDir dir;
        const std::string path = dir.file("t.db");
        px::createTable(path, {fieldOf("Id", db::ftInteger, 0, true)});
        px::openTable(path)->appendRecord({Value::integer(1)});
        testsupport::writeFile(dir.file(index), "index");
        const std::string before = testsupport::readFile(path);
        auto table = px::openTable(path);
        EXPECT_NE(table->readOnlyReason().find("secondary ind"), std::string::npos) << table->readOnlyReason();
        EXPECT_THROW(table->appendRecord({Value::integer(2)}), formats::ReadOnlyError);
        EXPECT_THROW(table->updateRecord(1, {Value::integer(3)}), formats::ReadOnlyError);
        EXPECT_THROW(table->deleteRecord(1), formats::ReadOnlyError);
        EXPECT_EQ(readAll(*table).size(), 1u);
        EXPECT_TRUE(testsupport::readFile(path) == before) << "the file changed";
    }
}

TEST(ParadoxWrite, AWriterNoticesWhenAnotherHasChangedTheTable) {
    testsupport::TempDir dir;
    const std::string path = dir.file("two.db");
    px::createTable(path, {fieldOf("Id", db::ftInteger)});
    auto first = px::openTable(path);
    auto second = px::openTable(path);
    first->appendRecord({Value::integer(1)});
    const std::string before = testsupport::readFile(path);
    try {
        second->appendRecord({Value::integer(2)});
        ADD_FAILURE() << "wrote over a changed table";
    } catch (const formats::FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("changed by another"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(testsupport::readFile(path) == before) << "the file changed";
}

// A write keeps the table locked for its own length, or a statement's writes for theirs: once
// done, another program (or another connection of this one) may write the table.
TEST(ParadoxWrite, TheLockLastsForAWriteOrForTheWritesHeldTogether) {
    testsupport::TempDir dir;
    const std::string path = dir.file("locked.db");
    px::createTable(path, {fieldOf("Id", db::ftInteger)});
    auto table = px::openTable(path);
    const auto lockedElsewhere = [&path] { return testsupport::LockedForAnotherProcess(path); };
    table->appendRecord({Value::integer(1)});
    EXPECT_FALSE(lockedElsewhere());
    table->holdWrites();
    table->appendRecord({Value::integer(2)});
    EXPECT_TRUE(lockedElsewhere());
    table->updateRecord(1, {Value::integer(10)});
    EXPECT_TRUE(lockedElsewhere());
    table->releaseWrites();
    EXPECT_FALSE(lockedElsewhere());
    // A write another connection of this process makes in between is noticed, not overwritten.
    px::openTable(path)->appendRecord({Value::integer(3)});
    EXPECT_THROW(table->deleteRecord(2), formats::FormatError);
    EXPECT_FALSE(lockedElsewhere());  // the failed write let the lock go
    EXPECT_EQ(readAll(*px::openTable(path)).size(), 3u);
}

// Another writer that deletes a record and adds one leaves the counts as they were, but moves
// records within their block: a write through ids taken before that would land on the wrong
// record. The file's modification time tells it apart (set back here so that the other writer's
// time differs however fast the test runs).
TEST(ParadoxWrite, AWriteAfterAnotherWriterMovedRecordsIsRefused) {
    testsupport::TempDir dir;
    const std::string path = dir.file("moved.db");
    px::createTable(path, {fieldOf("Id", db::ftInteger), fieldOf("Name", db::ftString, 10)});
    {
        auto table = px::openTable(path);
        for (int i = 1; i <= 3; ++i) table->appendRecord({Value::integer(i), Value::string("n" + std::to_string(i))});
    }
    const struct timespec past[2] = {{946684800, 0}, {946684800, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
    auto table = px::openTable(path);
    {
        auto other = px::openTable(path);
        other->deleteRecord(1);
        other->appendRecord({Value::integer(4), Value::string("n4")});
    }
    const std::string before = testsupport::readFile(path);
    try {
        table->updateRecord(2, {Value::integer(20), Value::string("twenty")});
        ADD_FAILURE() << "wrote through stale record ids";
    } catch (const formats::FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("changed by another"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(testsupport::readFile(path) == before) << "the file changed";
    // Its own writes are not another's: a table goes on writing after its own.
    auto fresh = px::openTable(path);
    fresh->appendRecord({Value::integer(5), Value::string("n5")});
    fresh->updateRecord(2, {Value::integer(20), Value::string("twenty")});
    EXPECT_EQ(readAll(*px::openTable(path)).size(), 4u);
}

TEST(ParadoxWrite, AutoincrementNumbersContinueAcrossOpens) {
    testsupport::TempDir dir;
    const std::string path = dir.file("auto.db");
    px::createTable(path, {fieldOf("No", db::ftAutoInc, 0, true), fieldOf("Name", db::ftString, 10)});
    px::openTable(path)->appendRecord({Value::null(), Value::string("a")});
    {
        auto table = px::openTable(path);
        table->appendRecord({Value::null(), Value::string("b")});
        table->appendRecord({Value::integer(10), Value::string("c")});
    }
    px::openTable(path)->appendRecord({Value::null(), Value::string("d")});
    auto rows = readAll(*px::openTable(path));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0], Value::integer(1));
    EXPECT_EQ(rows[1][0], Value::integer(2));
    EXPECT_EQ(rows[2][0], Value::integer(10));
    EXPECT_EQ(rows[3][0], Value::integer(11));
}

TEST(ParadoxWrite, SampleTablesAreDeterministicAndReadableByPxlib) {
    testsupport::TempDir a, b;
    tbk::WriteParadoxSamples(a.path());
    tbk::WriteParadoxSamples(b.path());
    tbk::WriteParadoxSamples(b.path());  // writing again over existing samples
    for (const char* name : {"animals.db", "animals.mb", "animals.px", "order items.db"})
        EXPECT_TRUE(testsupport::readFile(a.file(name)) == testsupport::readFile(b.file(name))) << name;
    auto animals = px::openTable(a.file("animals.db"));
    EXPECT_TRUE(animals->fields()[0].Required);
    auto rows = readAll(*animals);
    ASSERT_EQ(rows.size(), 8u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_LT(rows[i - 1][0].integerValue(), rows[i][0].integerValue());
    }
    EXPECT_EQ(pxDump(a.file("animals.db"), a.file("animals.mb"), a.file("animals.px")).indexStatus, "ok");
    auto items = px::openTable(a.file("order items.db"));
    EXPECT_FALSE(items->fields()[0].Required);
    EXPECT_EQ(readAll(*items).size(), 4u);
    EXPECT_EQ(pxDump(a.file("order items.db")).rows.size(), 4u);
}

TEST(ParadoxWrite, DropRemovesTheTableWithItsCompanions) {
    testsupport::TempDir dir;
    const std::string path = dir.file("gone.db");
    px::createTable(path, {fieldOf("Id", db::ftInteger, 0, true), fieldOf("Note", db::ftMemo)});
    testsupport::writeFile(dir.file("GONE.X02"), "index");
    testsupport::writeFile(dir.file("gone2.db"), "another table");
    px::dropTable(path);
    for (const char* name : {"gone.db", "gone.mb", "gone.px", "GONE.X02"}) EXPECT_FALSE(formats::fileExists(dir.file(name))) << name;
    EXPECT_TRUE(formats::fileExists(dir.file("gone2.db")));
}

TEST(ParadoxWrite, TextKeysUnderALanguageSortOrderAreNotWritten) {
    testsupport::TempDir dir;
    const std::string path = dir.file("names.db");
    px::createTable(path, {fieldOf("Name", db::ftString, 10, true)});
    px::openTable(path)->appendRecord({Value::string("b")});
    EXPECT_TRUE(px::openTable(path)->readOnlyReason().empty());  // ours: ascii order
    std::string bytes = testsupport::readFile(path);
    bytes[0x29] = static_cast<char>(0xB7);  // the international sort order
    testsupport::writeFile(path, bytes);
    auto table = px::openTable(path);
    EXPECT_NE(table->readOnlyReason().find("sort order"), std::string::npos) << table->readOnlyReason();
    EXPECT_THROW(table->appendRecord({Value::string("a")}), formats::ReadOnlyError);
    EXPECT_EQ(readAll(*table).size(), 1u);
}
