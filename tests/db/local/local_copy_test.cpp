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
    const std::string backup = f.dir().file("backup");
    for (const std::string table : {"customer.dbf", "parts.db", "stock.txt"}) {
        const std::string before = DirectorySnapshot(f.dataDir());
        std::filesystem::remove_all(backup);
        std::filesystem::copy(f.dataDir(), backup, std::filesystem::copy_options::recursive);
        // Killed after n changes: answers whether the copy ran to its end first.
        const auto copyKilledAfter = [&](int n) {
            testsupport::ProcessResult r =
                testsupport::run({"env", "TABULARK_CRASH_AFTER_CHANGES=" + std::to_string(n), TBK_KILLABLE_PATH, "move", "--mode",
                                  "copy", "--map", "ID=ID", "--map", "NAME=NAME", f.dataDir(), "src.dbf", f.dataDir(), table});
            if (r.signal == 0) {
                EXPECT_EQ(r.exitCode, 0) << r.err;
                return true;
            }
            // The next process to open the directory rolls the half-done copy back.
            testsupport::ProcessResult check = testsupport::run({TBK_PATH, "tables", f.dataDir()});
            EXPECT_EQ(check.exitCode, 0) << check.err;
            EXPECT_EQ(DirectorySnapshot(f.dataDir()), before) << table << " killed after " << n << " changes";
            EXPECT_FALSE(anyStagingDirectory(f.dataDir())) << table << " killed after " << n << " changes";
            return false;
        };
        const auto restore = [&] {
            std::filesystem::remove_all(f.dataDir());
            std::filesystem::copy(backup, f.dataDir(), std::filesystem::copy_options::recursive);
        };
        // The new table's creation and rows, in growing steps, up to a count the copy outruns;
        // then the copy's last change is found, and it is killed at each of the last steps before
        // it, which are the swap's (dropping the old files, renaming each new one into place).
        int killed = -1, outrun = 0;
        for (int n = 0;; n = n < 8 ? n + 1 : n * 3 / 2) {
            if (copyKilledAfter(n)) {
                outrun = n;
                break;
            }
            killed = n;
        }
        restore();
        while (outrun - killed > 1) {
            const int n = (killed + outrun) / 2;
            if (copyKilledAfter(n)) {
                outrun = n;
                restore();
            } else {
                killed = n;
            }
        }
        for (int n = outrun - 2; n >= 0 && n >= outrun - 8; --n) EXPECT_FALSE(copyKilledAfter(n)) << table << " " << n;
        ASSERT_TRUE(copyKilledAfter(outrun)) << table;
        const testsupport::ProcessResult check =
            testsupport::run({TBK_PATH, "sql", f.dataDir(), "select count(*), min(ID), max(ID), max(NAME) from " + table});
        EXPECT_NE(check.out.find("3000,1,3000,name 999"), std::string::npos) << check.out << check.err;
        EXPECT_FALSE(anyStagingDirectory(f.dataDir()));
    }
    // The new files are what a direct create writes: an independent reader reads them.
    EXPECT_EQ(testsupport::DbfRead(f.file("customer.dbf")).substr(0, 13), "1|name 1\n2|na");
}

// A copy that fails (the source failing after the first batch) or is cancelled leaves the old
// table and its companions as they were, and nothing of the new one. (A field name the format
// cannot hold no longer fails: the copy names the field anew, as the renaming tests show.)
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

// A copy over a table of the directory, from a source read no further than a few blocks and
// with another result of the directory open part way, moves every row; the other result reads
// on at the row it was at.
TEST(LocalCopy, ACopyOverATableOfTheSameDirectoryWorksWhileResultsAreOpen) {
    LocalFixture f;
    makeSource(f, 3000);
    auto other = f.open("select ID from src.dbf order by ID", false);
    EXPECT_EQ(other->RowAt(1)->at(0).AsInteger(), 2);
    auto source = f.open("select ID, NAME from src.dbf", false);
    EXPECT_EQ(source->RowAt(0)->at(0).AsInteger(), 1);
    db::TTable destination;
    destination.SetSession(&f.session());
    destination.SetDatabaseName("FILES");
    destination.SetTableName("customer.dbf");
    db::TBatchMove move;
    move.Source = source.get();
    move.Destination = &destination;
    move.Mode = db::batCopy;
    EXPECT_EQ(move.Execute(), 3000);
    EXPECT_EQ(f.query("select count(*), max(NAME) from customer.dbf"), "3000|name 999\n");
    EXPECT_EQ(other->RowAt(2000)->at(0).AsInteger(), 2001);
}
