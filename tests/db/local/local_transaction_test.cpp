#include <gtest/gtest.h>

#include <filesystem>

#include "db/core/errors.h"
#include "db/core/statement_progress.h"
#include "tests/db/local/local_fixture.h"
#include "tests/support/process.h"

using testsupport::DirectorySnapshot;
using testsupport::LocalFixture;

TEST(LocalTransactions, RunAtDirtyReadOnly) {
    LocalFixture f;
    db::TDatabase& database = f.session().OpenDatabase("FILES");
    EXPECT_EQ(database.TransIsolation(), db::tiReadCommitted);
    EXPECT_THROW(database.StartTransaction(), db::EDatabaseError);
    EXPECT_FALSE(database.InTransaction());
    database.SetTransIsolation(db::tiDirtyRead);
    database.StartTransaction();
    EXPECT_TRUE(database.InTransaction());
    database.Commit();
    EXPECT_FALSE(database.InTransaction());
}

TEST(LocalTransactions, RollbackGivesBackEveryFileByteForByte) {
    LocalFixture f;
    std::string before = DirectorySnapshot(f.dataDir());
    db::TDatabase& database = f.session().OpenDatabase("FILES");
    database.SetTransIsolation(db::tiDirtyRead);
    database.StartTransaction();
    f.exec("delete from customer.dbf where ID = 2");
    f.exec("update customer.dbf set NOTES = 'a much longer memo that needs new memo blocks' where ID = 1");
    f.exec("insert into orders.dbf values (103, 4, 1.25)");
    f.exec("create table fresh.dbf (A char(3))");
    f.exec("insert into fresh.dbf values ('x')");
    f.exec("drop table notes.txt");
    // Inside the transaction every statement sees the others' work (dirty read).
    EXPECT_EQ(f.query("select count(*) from customer.dbf"), "3\n");
    EXPECT_EQ(f.query("select count(*) from fresh.dbf"), "1\n");
    database.Rollback();
    EXPECT_EQ(DirectorySnapshot(f.dataDir()), before);
    EXPECT_EQ(f.query("select count(*) from customer.dbf"), "4\n");
    EXPECT_EQ(f.query("select NOTES from customer.dbf where ID = 1"), "likes mornings\n");
    EXPECT_THROW(f.query("select * from fresh.dbf"), db::EDatabaseError);
}

TEST(LocalTransactions, CommitKeepsTheChangesAndLeavesNoJournal) {
    LocalFixture f;
    db::TDatabase& database = f.session().OpenDatabase("FILES");
    database.SetTransIsolation(db::tiDirtyRead);
    database.StartTransaction();
    f.exec("delete from orders.dbf where ORDERNO = 100");
    database.Commit();
    EXPECT_EQ(testsupport::DbfRead(f.file("orders.dbf")), "101|1|4.0\n102|3|99.99\n");
    EXPECT_FALSE(std::filesystem::exists(f.file(".tabulark-journal")));
}

TEST(LocalTransactions, AFailedStatementInsideATransactionUndoesOnlyItself) {
    LocalFixture f;
    db::TDatabase& database = f.session().OpenDatabase("FILES");
    database.SetTransIsolation(db::tiDirtyRead);
    database.StartTransaction();
    f.exec("insert into orders.dbf values (103, 4, 1.25)");
    EXPECT_THROW(f.exec("insert into orders.dbf values (104, 4, 2), (105, 4, 123456789012)"), db::EDatabaseError);
    EXPECT_EQ(f.query("select ORDERNO from orders.dbf where ORDERNO > 102"), "103\n");
    database.Commit();
    EXPECT_EQ(f.query("select count(*) from orders.dbf"), "4\n");
}

// A child process is killed in the middle of a statement or transaction, after every number of
// file changes in turn; the next process to open the directory finds every file as it was.
TEST(LocalTransactions, AKilledWriterLeavesNoTornFiles) {
    LocalFixture f;
    std::string before = DirectorySnapshot(f.dataDir());
    // One transaction over two tables and a memo file.
    const std::string statement =
        "begin; insert into orders.dbf values (103, 4, 1.25), (104, 4, 2.5), (105, 2, 3.75); "
        "update customer.dbf set NOTES = 'rewritten memo, longer than before' where ID < 4; "
        "delete from customer.dbf where ID = 4; commit";
    int killed = 0;
    for (int n = 0; n < 40; ++n) {
        testsupport::ProcessResult r = testsupport::run(
            {"env", "TABULARK_CRASH_AFTER_CHANGES=" + std::to_string(n), TBK_PATH, "sql", f.dataDir(), statement});
        if (r.signal == 0) {
            // The whole statement ran before the n-th change: it is all there.
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(f.query("select count(*) from orders.dbf"), "6\n");
            break;
        }
        ++killed;
        // Every other time, the journal also ends in a record the kill tore in half: recovery
        // stops before it.
        if (n % 2 == 1 && std::filesystem::exists(f.file(".tabulark-journal")))
            testsupport::writeFile(f.file(".tabulark-journal"), testsupport::readFile(f.file(".tabulark-journal")) +
                                                                    std::string("P\x40\0\0\0\0\0\0\0/tmp/x", 15));
        // Opening the directory again rolls the half-done work back.
        testsupport::ProcessResult check = testsupport::run({TBK_PATH, "sql", f.dataDir(), "select count(*) from orders.dbf"});
        EXPECT_EQ(check.exitCode, 0) << check.err;
        EXPECT_EQ(DirectorySnapshot(f.dataDir()), before) << "killed after " << n << " changes";
    }
    EXPECT_GT(killed, 3);
}

// A statement keeps the files it writes locked while its rows are written, and lets go when it
// ends, inside a transaction as outside one: another program can take the lock between statements.
TEST(LocalTransactions, AStatementLetsGoOfItsTablesWhenItEnds) {
    LocalFixture f;
    const auto lockedElsewhere = [&f] { return testsupport::LockedForAnotherProcess(f.file("customer.dbf")); };
    f.exec("update customer.dbf set CITY = 'Porto' where ID < 3");
    EXPECT_FALSE(lockedElsewhere());
    db::TDatabase& database = f.session().OpenDatabase("FILES");
    database.SetTransIsolation(db::tiDirtyRead);
    database.StartTransaction();
    f.exec("update customer.dbf set CITY = 'Faro'");
    EXPECT_FALSE(lockedElsewhere());
    f.exec("delete from customer.dbf where ID = 4");
    EXPECT_FALSE(lockedElsewhere());
    EXPECT_EQ(f.query("select group_concat(CITY) from customer.dbf"), "Faro,Faro,Faro\n");
    database.Rollback();
    EXPECT_EQ(f.query("select group_concat(CITY) from customer.dbf"), "Porto,Porto,Lyon,Lisboa\n");
}

// A transaction's journal is known to be alive by the lock its open journal file holds. Another
// connection of the same process that names the directory otherwise (here through a link) must see that
// lock too, and not take the journal for a dead one and give the files back under the transaction.
TEST(LocalTransactions, ALiveTransactionIsNotRecoveredThroughAnotherNameOfItsDirectory) {
    LocalFixture f;
    const std::string before = DirectorySnapshot(f.dataDir());
    db::TDatabase& database = f.session().OpenDatabase("FILES");
    database.SetTransIsolation(db::tiDirtyRead);
    database.StartTransaction();
    f.exec("delete from orders.dbf where ORDERNO = 100");
    std::filesystem::create_directory_symlink(f.dataDir(), f.dir().file("link"));
    testsupport::writeFile(f.dir().file("linked.ini"), "[LINKED]\nDRIVER=STANDARD\nPATH=link\n");
    db::TSession other;
    other.SetConfigPath(f.dir().file("linked.ini"));
    db::TQuery insert;
    insert.SetSession(&other);
    insert.SetDatabaseName("LINKED");
    insert.SQL().Add("insert into orders.dbf values (104, 1, 2.5)");
    try {
        insert.ExecSQL();
        ADD_FAILURE() << "a second transaction ran beside the first";
    } catch (const db::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("holds a transaction"), std::string::npos) << e.what();
    }
    EXPECT_EQ(testsupport::DbfRead(f.file("orders.dbf")), "101|1|4.0\n102|3|99.99\n");
    database.Rollback();
    EXPECT_EQ(DirectorySnapshot(f.dataDir()), before);
}

// A statement outside a transaction saves the pages ahead of its writes in growing runs; whether it
// fails part way (here on its 1500th row, a value too wide) or its process is killed at any
// point, the files come back byte for byte, the pages saved ahead but never changed included.
TEST(LocalTransactions, AStatementOverManyPagesIsUndoneByteForByteWhereverItStops) {
    LocalFixture f;
    f.exec("create table big.dbf (ID integer, NAME char(12))");
    f.exec(
        "insert into big.dbf select i, 'name ' || i from (with recursive n(i) as (select 1 union all "
        "select i + 1 from n where i < 3000) select i from n)");  // 33 bytes a record: 25 pages
    const std::string before = DirectorySnapshot(f.dataDir());
    EXPECT_THROW(f.exec("update big.dbf set NAME = case when ID = 1500 then 'far too long a name' else NAME || 'x' end"),
                 db::EDatabaseError);
    EXPECT_EQ(DirectorySnapshot(f.dataDir()), before);
    const std::string update = "update big.dbf set NAME = NAME || 'x' where ID % 3 = 0";
    for (int n : {0, 1, 2, 3, 5, 9, 17, 33, 65, 129, 257, 513, 999}) {
        testsupport::ProcessResult r =
            testsupport::run({"env", "TABULARK_CRASH_AFTER_CHANGES=" + std::to_string(n), TBK_PATH, "sql", f.dataDir(), update});
        ASSERT_NE(r.signal, 0) << "the statement ended before change " << n;
        testsupport::ProcessResult check = testsupport::run({TBK_PATH, "sql", f.dataDir(), "select count(*) from big.dbf"});
        EXPECT_EQ(check.exitCode, 0) << check.err;
        EXPECT_EQ(DirectorySnapshot(f.dataDir()), before) << "killed after " << n << " changes";
    }
    f.exec(update);
    EXPECT_EQ(f.query("select NAME from big.dbf where ID in (2999, 3000)"), "name 2999\nname 3000x\n");
}

// A cancelled statement over table files leaves them as they were, its rows written before the
// cancel included.
TEST(LocalTransactions, ACancelledStatementLeavesTheFilesAsTheyWere) {
    LocalFixture f;
    const std::string before = DirectorySnapshot(f.dataDir());
    int reports = 0;
    db::StatementProgressScope scope([&reports] { return ++reports < 20; });
    EXPECT_THROW(f.exec("insert into orders.dbf select 1000 + i, 1, 0 from (with recursive n(i) as (select 1 union all "
                        "select i + 1 from n where i < 5000000) select i from n)"),
                 db::EDatabaseError);
    EXPECT_TRUE(scope.Cancelled());
    EXPECT_EQ(DirectorySnapshot(f.dataDir()), before);
    EXPECT_EQ(f.query("select count(*) from orders.dbf"), "3\n");
}
