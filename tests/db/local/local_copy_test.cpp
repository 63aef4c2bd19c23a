#include <gtest/gtest.h>

#include <filesystem>

#include "db/core/batch_move.h"
#include "db/core/errors.h"
#include "tests/db/local/local_fixture.h"
#include "tests/support/process.h"

using testsupport::DirectorySnapshot;
using testsupport::LocalFixture;

namespace {

// Whether a build left a directory of its own behind.
bool anyStagingDirectory(const std::string& dir) {
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_directory()) return true;
    return false;
}

// `rows` rows with a memo each.
void makeSource(LocalFixture& f, int rows) {
    f.exec("create table src.dbf (ID integer, NAME char(12), NOTES memo)");
    f.exec("insert into src.dbf select i, 'name ' || i, 'memo of row ' || i from (with recursive n(i) as (select 1 "
           "union all select i + 1 from n where i < " +
           std::to_string(rows) + ") select i from n)");
}

}  // namespace

// A copy onto a table of every format, with its companion files (a dBASE memo file; a Paradox
// primary index and blob file; a text schema), is killed after every so many file changes and
// at each step of the swap; the next process to open the directory finds the old table byte
// for byte. Run to its end, the copy leaves the new table whole in its place.
TEST(LocalCopy, ACopyKilledAnywhereLeavesTheOldTableByteForByte) {
    LocalFixture f;
    makeSource(f, 3000);
    f.exec("create table parts.db (ID integer primary key, NAME char(20), NOTES memo)");
    f.exec("insert into parts.db values (1, 'bolt', 'a memo long enough to go into the blob file, "
           "which takes memos of more than a few bytes')");
    f.exec("create table stock.txt (ITEM char(10), QTY integer)");
    f.exec("insert into stock.txt values ('nut', 7)");
    ASSERT_TRUE(std::filesystem::exists(f.file("parts.px")));
    ASSERT_TRUE(std::filesystem::exists(f.file("parts.mb")));
    ASSERT_TRUE(std::filesystem::exists(f.file("stock.sch")));
    ASSERT_TRUE(std::filesystem::exists(f.file("customer.dbt")));
    for (const std::string table : {"customer.dbf", "parts.db", "stock.txt"}) {
        const std::string before = DirectorySnapshot(f.dataDir());
        bool finished = false;
        int killed = 0;
        // Every change in turn: the new table's creation and rows, then each step of the swap
        // (dropping the old files, renaming each new one into place, the commit).
        for (int n = 0; n < 400; ++n) {
            testsupport::ProcessResult r =
                testsupport::run({"env", "TABULARK_CRASH_AFTER_CHANGES=" + std::to_string(n), TBK_PATH, "move", "--mode",
                                  "copy", "--map", "ID=ID", "--map", "NAME=NAME", f.dataDir(), "src.dbf", f.dataDir(), table});
            if (r.signal == 0) {
                EXPECT_EQ(r.exitCode, 0) << r.err;
                finished = true;
                break;
            }
            ++killed;
            testsupport::ProcessResult check = testsupport::run({TBK_PATH, "tables", f.dataDir()});
            EXPECT_EQ(check.exitCode, 0) << check.err;
            EXPECT_EQ(DirectorySnapshot(f.dataDir()), before) << table << " killed after " << n << " changes";
            EXPECT_FALSE(anyStagingDirectory(f.dataDir())) << table << " killed after " << n << " changes";
        }
        EXPECT_GT(killed, 4) << table;
        ASSERT_TRUE(finished) << table;
        EXPECT_EQ(f.query("select count(*), min(ID), max(ID), max(NAME) from " + table), "3000|1|3000|name 999\n");
        EXPECT_FALSE(anyStagingDirectory(f.dataDir()));
    }
    // The new files are what a direct create writes: an independent reader reads them.
    EXPECT_EQ(testsupport::DbfRead(f.file("customer.dbf")).substr(0, 13), "1|name 1\n2|na");
}

// A copy that fails (a create the format refuses, a row it refuses with AbortOnProblem on) or
// is cancelled leaves the old table and its companions as they were, and nothing of the new one.
TEST(LocalCopy, AFailedOrCancelledCopyLeavesTheOldTableAsItWas) {
    LocalFixture f;
    makeSource(f, 6000);  // more than a batch
    const std::string before = DirectorySnapshot(f.dataDir());
    db::TQuery source;
    source.SetSession(&f.session());
    source.SetDatabaseName("FILES");
    db::TTable destination;
    destination.SetSession(&f.session());
    destination.SetDatabaseName("FILES");
    destination.SetTableName("customer.dbf");
    db::TBatchMove move;
    move.Source = &source;
    move.Destination = &destination;
    move.Mode = db::batCopy;
    struct Case {
        const char* what;
        std::string sql;
        bool cancel;
    } cases[] = {
        {"a field name dBASE cannot hold", "select ID as A_NAME_OF_MANY_LETTERS from src.dbf", false},
        {"a source that fails after the first batch",
         "select ID, abs(case when ID = 5500 then -9223372036854775807 - 1 else ID end) as N from src.dbf", false},
        {"a cancel after the first batch", "select ID, NOTES from src.dbf", true},
    };
    for (const Case& c : cases) {
        source.Close();
        source.SQL().Clear();
        source.SQL().Add(c.sql);
        move.AbortOnProblem = true;
        move.OnProgress = [&](std::int64_t) { return !c.cancel; };
        if (c.cancel) {
            EXPECT_EQ(move.Execute(), 0) << c.what;
            EXPECT_TRUE(move.Cancelled()) << c.what;
        } else {
            EXPECT_THROW(move.Execute(), db::EDatabaseError) << c.what;
        }
        EXPECT_EQ(DirectorySnapshot(f.dataDir()), before) << c.what;
        EXPECT_FALSE(anyStagingDirectory(f.dataDir())) << c.what;
        EXPECT_EQ(f.query("select NAME from customer.dbf where ID = 1"), "Ana\n") << c.what;
    }
}

// Inside a transaction a copy is part of it: the rollback gives the old table back, a commit
// keeps the new one.
TEST(LocalCopy, ACopyInsideATransactionGoesWithIt) {
    LocalFixture f;
    makeSource(f, 3000);
    const std::string before = DirectorySnapshot(f.dataDir());
    db::TDatabase& database = f.session().OpenDatabase("FILES");
    database.SetTransIsolation(db::tiDirtyRead);
    db::TTable source;
    source.SetSession(&f.session());
    source.SetDatabaseName("FILES");
    source.SetTableName("src.dbf");
    db::TTable destination;
    destination.SetSession(&f.session());
    destination.SetDatabaseName("FILES");
    destination.SetTableName("customer.dbf");
    db::TBatchMove move;
    move.Source = &source;
    move.Destination = &destination;
    move.Mode = db::batCopy;
    database.StartTransaction();
    EXPECT_EQ(move.Execute(), 3000);
    EXPECT_EQ(f.query("select count(*) from customer.dbf"), "3000\n");
    database.Rollback();
    EXPECT_EQ(DirectorySnapshot(f.dataDir()), before);
    database.StartTransaction();
    EXPECT_EQ(move.Execute(), 3000);
    database.Commit();
    EXPECT_EQ(f.query("select count(*), max(NOTES) from customer.dbf"), "3000|memo of row 999\n");
}

// A source that reads the destination is read aside first (a step with nothing moved for
// every batch read), and only then: each of its rows is appended once. A query that merely
// holds the destination's name in its text streams.
TEST(LocalCopy, OnlyASourceThatReadsTheDestinationIsReadAsideFirst) {
    LocalFixture f;
    makeSource(f, 6000);
    f.exec("create table dest.dbf (ID integer, NAME char(12))");
    db::TQuery source;
    source.SetSession(&f.session());
    source.SetDatabaseName("FILES");
    db::TTable destination;
    destination.SetSession(&f.session());
    destination.SetDatabaseName("FILES");
    destination.SetTableName("dest.dbf");
    db::TBatchMove move;
    move.Source = &source;
    move.Destination = &destination;
    move.Mode = db::batAppend;
    std::vector<std::int64_t> seen;
    move.OnProgress = [&](std::int64_t moved) {
        seen.push_back(moved);
        return true;
    };
    source.SQL().Add("select ID, 'dest' as NAME from src.dbf where NAME <> 'dest.dbf' order by ID");
    EXPECT_EQ(move.Execute(), 6000);
    EXPECT_EQ(seen, std::vector<std::int64_t>({5000, 6000}));
    source.Close();
    source.SQL().Clear();
    source.SQL().Add("select ID + 6000, NAME from dest.dbf");
    seen.clear();
    EXPECT_EQ(move.Execute(), 6000);
    EXPECT_EQ(seen, std::vector<std::int64_t>({0, 5000, 6000}));
    EXPECT_EQ(f.query("select count(*), count(distinct ID) from dest.dbf"), "12000|12000\n");
}
