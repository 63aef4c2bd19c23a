#include <gtest/gtest.h>

#include <filesystem>

#include "db/core/errors.h"
#include "db/core/statement_progress.h"
#include "formats/common/file_io.h"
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
            {"env", "TABULARK_CRASH_AFTER_CHANGES=" + std::to_string(n), TBK_KILLABLE_PATH, "sql", f.dataDir(), statement});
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

// Outside a transaction a statement keeps the files it writes locked while its rows are written
// and lets go when it ends. Inside one, the files it wrote stay locked until the commit or the
// rollback, whatever their format, and the files it did not write stay free.
TEST(LocalTransactions, ATransactionKeepsTheFilesItWroteLockedUntilItEnds) {
    LocalFixture f;
    f.exec("create table parts.db (ID integer, NAME char(10))");
    f.exec("insert into parts.db values (1, 'bolt'), (2, 'nut')");
    f.exec("create table lines.txt (ID integer, NAME char(10))", "TEXTS");
    f.exec("insert into lines.txt values (1, 'first'), (2, 'second')", "TEXTS");
    const auto locked = [&f](const std::string& file) { return testsupport::LockedForAnotherProcess(f.file(file)); };
    f.exec("update customer.dbf set CITY = 'Porto' where ID < 3");
    EXPECT_FALSE(locked("customer.dbf"));
    struct Case {
        const char* database;
        const char* file;
        const char* write;
    } cases[] = {{"FILES", "customer.dbf", "update customer.dbf set CITY = 'Faro'"},
                 {"FILES", "parts.db", "update parts.db set NAME = 'washer'"},
                 {"TEXTS", "lines.txt", "delete from lines.txt where ID > 0"}};
    for (const Case& c : cases) {
        for (const bool commit : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (commit ? " commit" : " rollback"));
            const std::string count = "select count(*), min(ID), max(ID) from " + std::string(c.file);
            const std::string before = f.query(count, c.database);
            db::TDatabase& database = f.session().OpenDatabase(c.database);
            database.SetTransIsolation(db::tiDirtyRead);
            database.StartTransaction();
            f.exec(c.write, c.database);
            EXPECT_TRUE(locked(c.file));
            f.query(count, c.database);  // a statement that writes nothing keeps the lock too
            EXPECT_TRUE(locked(c.file));
            EXPECT_FALSE(locked("orders.dbf"));
            commit ? database.Commit() : database.Rollback();
            EXPECT_FALSE(locked(c.file));
            if (!commit) {
                EXPECT_EQ(f.query(count, c.database), before);
            }
        }
    }
}

// Another program that appends a record under a lock between the transaction's statements: a
// rollback gives back the file's original size, so such a record would be cut off with the
// transaction's own changes. The other program is kept out until the transaction ends instead.
TEST(LocalTransactions, ARollbackNeverTakesAnotherProgramsRecordsWithIt) {
    LocalFixture f;
    const auto appendElsewhere = [&f] {
        testsupport::ProcessResult r = testsupport::runPython(R"PY(
import dbf, fcntl, sys
f = open(sys.argv[1], 'r+b')
try:
    fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
except OSError:
    print('locked')
    sys.exit(0)
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_WRITE)
t.append(dict(id=9, name='Other'))
t.close()
print('appended')
)PY",
                                                              {f.file("customer.dbf")});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    };
    db::TDatabase& database = f.session().OpenDatabase("FILES");
    database.SetTransIsolation(db::tiDirtyRead);
    database.StartTransaction();
    f.exec("update customer.dbf set CITY = 'Faro' where ID = 1");
    const std::string during = appendElsewhere();
    f.exec("delete from customer.dbf where ID = 2");
    database.Rollback();
    const std::string after = appendElsewhere();
    EXPECT_EQ(during, "locked\n");
    EXPECT_EQ(after, "appended\n");
    // Every record the other program appended is still there.
    const int appended = (during == "appended\n") + (after == "appended\n");
    EXPECT_EQ(f.query("select count(*) from customer.dbf where NAME = 'Other'"), std::to_string(appended) + "\n");
    EXPECT_EQ(f.query("select group_concat(CITY) from customer.dbf where ID < 9"), "Lisboa,Koeln,Lyon,Lisboa\n");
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
    // The second writer waits for the transaction as for a locked table, here not for long.
    const auto wait = formats::lockWait();
    formats::setLockWait(std::chrono::milliseconds(100));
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
    formats::setLockWait(wait);
    EXPECT_EQ(testsupport::DbfRead(f.file("orders.dbf")), "101|1|4.0\n102|3|99.99\n");
    database.Rollback();
    EXPECT_EQ(DirectorySnapshot(f.dataDir()), before);
}

// The journal saves the pages ahead of a write in growing runs; whether a statement fails part
// way (here on its 1500th row, a value too wide) or its process is killed at any point, alone or
// inside a transaction of two statements, the files come back byte for byte, the pages saved
// ahead but never changed included.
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
    struct Work {
        std::string sql;
        std::vector<int> killedAfter;  // changes; the second statement of the transaction starts after 1001
    } works[] = {
        {update, {0, 1, 2, 3, 5, 9, 17, 33, 65, 129, 257, 513, 999}},
        {"begin; " + update + "; update big.dbf set ID = -ID where ID > 2000; commit", {0, 9, 513, 1001, 1002, 1100, 1900}}};
    for (const auto& [work, killedAfter] : works) {
        for (int n : killedAfter) {
            testsupport::ProcessResult r = testsupport::run(
                {"env", "TABULARK_CRASH_AFTER_CHANGES=" + std::to_string(n), TBK_KILLABLE_PATH, "sql", f.dataDir(), work});
            ASSERT_NE(r.signal, 0) << "the work ended before change " << n << ": " << work;
            testsupport::ProcessResult check = testsupport::run({TBK_PATH, "sql", f.dataDir(), "select count(*) from big.dbf"});
            EXPECT_EQ(check.exitCode, 0) << check.err;
            EXPECT_EQ(DirectorySnapshot(f.dataDir()), before) << "killed after " << n << " changes: " << work;
        }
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
