#include <gtest/gtest.h>

#include <filesystem>

#include "db/core/batch_move.h"
#include "db/core/errors.h"
#include "tests/db/db_fixture.h"

using testsupport::Sqlite3;
using testsupport::SqliteAliasFixture;

namespace {

struct MoveFixture {
    SqliteAliasFixture f{
        "CREATE TABLE src(id INTEGER, name VARCHAR(20), price DECIMAL(8,2), born DATE, ok BOOLEAN, pic BLOB);"
        "INSERT INTO src VALUES (1, 'one', '1.50', '2001-01-01', 1, x'01'), (2, 'two', NULL, NULL, 0, NULL),"
        " (3, 'three', '300.25', '2003-03-03', 1, x'0303');",
        "[FILES]\nDRIVER=STANDARD\nPATH=files\n"};
    db::TQuery source;
    db::TTable destination;

    MoveFixture() {
        std::filesystem::create_directories(f.dir().file("files"));
        source.SetSession(&f.session());
        source.SetDatabaseName("TESTDB");
        source.SQL().Add("select * from src order by id");
        destination.SetSession(&f.session());
    }
    db::TBatchMove move(db::TBatchMode mode, const std::string& database, const std::string& table) {
        db::TBatchMove m;
        m.Source = &source;
        m.Destination = &destination;
        m.Mode = mode;
        destination.SetDatabaseName(database);
        destination.SetTableName(table);
        return m;
    }
};

// The SQL that makes the table big(n) of the numbers 1 to `rows`.
std::string numbersTable(int rows) {
    return "CREATE TABLE big(n INTEGER);"
           "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < " +
           std::to_string(rows) + ") INSERT INTO big SELECT n FROM c;";
}

}  // namespace

TEST(TBatchMove, CopyCreatesTheTableWithTheSourceFieldsAndEveryRow) {
    MoveFixture mf;
    mf.source.Open();
    mf.source.Last();  // the move starts at the first row whatever the current one
    auto move = mf.move(db::batCopy, "TESTDB", "copy");
    EXPECT_EQ(move.Execute(), 3);
    EXPECT_EQ(Sqlite3(mf.f.dbPath(), ".mode list\nselect * from copy order by id;"),
              "1|one|1.5|2001-01-01|1|\x01\n2|two|||0|\n3|three|300.25|2003-03-03|1|\x03\x03\n");
    EXPECT_EQ(Sqlite3(mf.f.dbPath(), "select type from pragma_table_info('copy') order by cid;"),
              "INTEGER\nVARCHAR(20)\nDECIMAL(8,2)\nDATE\nBOOLEAN\nBLOB\n");
    // Copying again replaces the table rather than adding to it.
    EXPECT_EQ(move.Execute(), 3);
    EXPECT_EQ(Sqlite3(mf.f.dbPath(), "select count(*) from copy;"), "3\n");
}

TEST(TBatchMove, CopiesIntoATableFileOfAnotherDatabaseThroughTheMappings) {
    MoveFixture mf;
    mf.source.Open();
    auto move = mf.move(db::batCopy, "FILES", "out.dbf");
    move.Mappings.Add("CODE=id");
    move.Mappings.Add("name");
    EXPECT_EQ(move.Execute(), 3);
    db::TQuery check;
    check.SetSession(&mf.f.session());
    check.SetDatabaseName("FILES");
    check.SQL().Add("select CODE, name from out.dbf");
    check.Open();
    ASSERT_EQ(check.FieldCount(), 2);
    EXPECT_EQ(check.Fields(0).AsInteger(), 1);
    EXPECT_EQ(check.Fields(1).AsString(), "one");
    EXPECT_EQ(check.RecordCount(), 3);
}

TEST(TBatchMove, CopyOrAppendOntoItsOwnSourceTableMovesEachRowOnce) {
    MoveFixture mf;
    mf.source.SQL().Clear();
    mf.source.SQL().Add("select * from src where id > 1");
    mf.source.Open();
    auto move = mf.move(db::batCopy, "TESTDB", "src");
    EXPECT_EQ(move.Execute(), 2);
    EXPECT_EQ(Sqlite3(mf.f.dbPath(), "select group_concat(id) from src;"), "2,3\n");
    // Appending a table to itself adds each row once, also when the query names it in other
    // letter case: the rows appended are not read again (there are more than the dataset reads
    // ahead).
    Sqlite3(mf.f.dbPath(), numbersTable(5000));
    mf.source.Close();
    mf.source.SQL().Clear();
    mf.source.SQL().Add("select * from BIG");
    auto append = mf.move(db::batAppend, "TESTDB", "big");
    append.OnProgress = [](std::int64_t moved) { return moved <= 5000; };  // a move that reads its own rows ends
    EXPECT_EQ(append.Execute(), 5000);
    EXPECT_EQ(Sqlite3(mf.f.dbPath(), "select count(*), count(distinct n) from big;"), "10000|5000\n");
}

TEST(TBatchMove, WithoutMappingsTheFieldsPairByPosition) {
    MoveFixture mf;
    Sqlite3(mf.f.dbPath(), "CREATE TABLE dest(code INTEGER, label TEXT);");
    auto move = mf.move(db::batAppend, "TESTDB", "dest");
    EXPECT_EQ(move.Execute(), 3);  // id into code, name into label; the source's other fields go nowhere
    EXPECT_EQ(Sqlite3(mf.f.dbPath(), ".mode list\nselect * from dest order by code;"), "1|one\n2|two\n3|three\n");
}

TEST(TBatchMove, AProgressThatAnswersFalseStopsTheMoveAndKeepsWhatMoved) {
    MoveFixture mf;
    Sqlite3(mf.f.dbPath(), numbersTable(12000) + "CREATE TABLE dest(n INTEGER);");
    mf.source.SQL().Clear();
    mf.source.SQL().Add("select n from big order by n");
    auto move = mf.move(db::batAppend, "TESTDB", "dest");
    std::vector<std::int64_t> seen;
    move.OnProgress = [&](std::int64_t moved) {
        seen.push_back(moved);
        return false;
    };
    EXPECT_EQ(move.Execute(), 5000);
    EXPECT_TRUE(move.Cancelled());
    EXPECT_EQ(seen, std::vector<std::int64_t>({5000}));
    EXPECT_EQ(Sqlite3(mf.f.dbPath(), "select count(*), max(n) from dest;"), "5000|5000\n");
    // Run to the end, the last batch's count comes last.
    seen.clear();
    move.OnProgress = [&](std::int64_t moved) {
        seen.push_back(moved);
        return true;
    };
    EXPECT_EQ(move.Execute(), 12000);
    EXPECT_FALSE(move.Cancelled());
    EXPECT_EQ(seen, std::vector<std::int64_t>({5000, 10000, 12000}));
}

TEST(TBatchMove, OpensAClosedSourceForTheMoveAndClosesItAfter) {
    MoveFixture mf;
    int closes = 0;
    mf.source.AfterClose = [&](db::TDataSet&) { ++closes; };
    auto move = mf.move(db::batCopy, "TESTDB", "copy");
    EXPECT_EQ(move.Execute(), 3);
    EXPECT_FALSE(mf.source.Active());
    EXPECT_EQ(closes, 1);
    // Also when the move fails after opening it.
    auto bad = mf.move(db::batAppend, "TESTDB", "missing");
    EXPECT_THROW(bad.Execute(), db::EDatabaseError);
    EXPECT_FALSE(mf.source.Active());
    EXPECT_EQ(closes, 2);
    // An open source stays open.
    mf.source.Open();
    EXPECT_EQ(move.Execute(), 3);
    EXPECT_TRUE(mf.source.Active());
}

TEST(TBatchMove, RefusesWhatItCannotDoWithoutTouchingTheDestination) {
    MoveFixture mf;
    mf.source.SQL().Clear();  // a source that cannot open: nothing runs
    auto move = mf.move(db::batCopy, "TESTDB", "copy");
    EXPECT_THROW(move.Execute(), db::EDatabaseError);
    EXPECT_EQ(Sqlite3(mf.f.dbPath(), "select count(*) from sqlite_schema where name = 'copy';"), "0\n");
    mf.source.SQL().Add("select * from src order by id");
    mf.source.Open();
    auto append = mf.move(db::batAppend, "TESTDB", "missing");
    EXPECT_THROW(append.Execute(), db::EDatabaseError);
    auto badMap = mf.move(db::batCopy, "TESTDB", "copy");
    badMap.Mappings.Add("X=nothere");
    EXPECT_THROW(badMap.Execute(), db::EDatabaseError);
    EXPECT_EQ(Sqlite3(mf.f.dbPath(), "select count(*) from sqlite_schema where name = 'copy';"), "0\n");
}

TEST(TBatchMove, ProblemRecordsAreSkippedOrStopTheMove) {
    MoveFixture mf;
    Sqlite3(mf.f.dbPath(), "CREATE TABLE dest(id INTEGER CHECK (id <> 2), name TEXT);");
    mf.source.Open();
    auto move = mf.move(db::batAppend, "TESTDB", "dest");
    move.Mappings.Add("id");
    move.Mappings.Add("name");
    EXPECT_THROW(move.Execute(), db::EDatabaseError);
    // Stopped at the refused record: the one before it moved, none after it.
    EXPECT_EQ(Sqlite3(mf.f.dbPath(), "select group_concat(id) from dest;"), "1\n");
    Sqlite3(mf.f.dbPath(), "DELETE FROM dest;");
    move.AbortOnKeyViol = false;  // a CHECK constraint refuses it
    EXPECT_EQ(move.Execute(), 2);
    EXPECT_EQ(move.ProblemCount(), 1);
    EXPECT_EQ(Sqlite3(mf.f.dbPath(), "select group_concat(id) from dest;"), "1,3\n");
}

namespace {

// The destination's rows as the sqlite3 shell reads them, ordered by id.
std::string destRows(const MoveFixture& mf) { return Sqlite3(mf.f.dbPath(), ".mode list\nselect * from dest order by id;"); }

}  // namespace

// The source holds ids 1, 2, 3 ("one", "two", "three"); the destination ids 2, 3, 4.
TEST(TBatchMove, AFewRefusedRecordsOfLargeBatchesStayOutAndEveryOtherGoesIn) {
    MoveFixture mf;
    Sqlite3(mf.f.dbPath(), numbersTable(12000) + "CREATE TABLE dest(n INTEGER CHECK (n % 1000 <> 7));");
    mf.source.SQL().Clear();
    mf.source.SQL().Add("select n from big order by n");
    auto move = mf.move(db::batAppend, "TESTDB", "dest");
    move.AbortOnKeyViol = false;  // a CHECK constraint refuses them
    EXPECT_EQ(move.Execute(), 11988);
    EXPECT_EQ(move.ProblemCount(), 12);
    EXPECT_EQ(Sqlite3(mf.f.dbPath(), "select count(*), sum(n), count(distinct n) from dest;"), "11988|71939916|11988\n");
}

TEST(TBatchMove, KeyedModesFindTheDestinationsRecordsByItsKey) {
    struct Case {
        const char* what;
        const char* table;  // the destination's definition
        db::TBatchMode mode;
        std::int64_t moved;
        const char* rows;  // the destination after the move
    };
    const Case cases[] = {
        {"update, primary key", "dest(id INTEGER PRIMARY KEY, name TEXT, note TEXT)", db::batUpdate, 2,
         "2|two|b\n3|three|c\n4|old4|d\n"},
        {"append and update, primary key", "dest(id INTEGER PRIMARY KEY, name TEXT, note TEXT)", db::batAppendUpdate, 3,
         "1|one|\n2|two|b\n3|three|c\n4|old4|d\n"},
        {"delete, primary key", "dest(id INTEGER PRIMARY KEY, name TEXT, note TEXT)", db::batDelete, 2, "4|old4|d\n"},
        {"update, unique index", "dest(id INTEGER, name TEXT, note TEXT, UNIQUE(id))", db::batUpdate, 2,
         "2|two|b\n3|three|c\n4|old4|d\n"},
        {"delete, unique index", "dest(id INTEGER, name TEXT, note TEXT, UNIQUE(id))", db::batDelete, 2, "4|old4|d\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MoveFixture mf;
        Sqlite3(mf.f.dbPath(), std::string("CREATE TABLE ") + c.table +
                                   "; INSERT INTO dest VALUES (2, 'old2', 'b'), (3, 'old3', 'c'), (4, 'old4', 'd');");
        auto move = mf.move(c.mode, "TESTDB", "dest");
        move.Mappings.Add("id");
        move.Mappings.Add("NAME=name");  // the note is not mapped: an update keeps it
        EXPECT_EQ(move.Execute(), c.moved);
        EXPECT_EQ(destRows(mf), c.rows);
    }
}

TEST(TBatchMove, KeyedModesNeedAKeyThatTheMappingFills) {
    MoveFixture mf;
    Sqlite3(mf.f.dbPath(),
            "CREATE TABLE dest(id INTEGER, name TEXT); INSERT INTO dest VALUES (2, 'old2');"
            "CREATE TABLE keyed(id INTEGER PRIMARY KEY, name TEXT);");
    auto noKey = mf.move(db::batUpdate, "TESTDB", "dest");
    try {
        noKey.Execute();
        ADD_FAILURE() << "a table without a key was updated";
    } catch (const db::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("dest has neither a primary key nor a unique index"), std::string::npos) << e.what();
    }
    auto unmapped = mf.move(db::batDelete, "TESTDB", "keyed");
    unmapped.Mappings.Add("name");
    try {
        unmapped.Execute();
        ADD_FAILURE() << "a delete without the key's values ran";
    } catch (const db::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("gives no value to id, a key field of keyed"), std::string::npos) << e.what();
    }
    EXPECT_EQ(destRows(mf), "2|old2\n");
}

TEST(TBatchMove, AKeyedRecordRefusedIsSkippedOrStopsTheMoveThere) {
    MoveFixture mf;
    Sqlite3(mf.f.dbPath(),
            "CREATE TABLE dest(id INTEGER PRIMARY KEY, name TEXT CHECK (name <> 'two'));"
            "INSERT INTO dest VALUES (1, 'a'), (2, 'b');");
    auto move = mf.move(db::batAppendUpdate, "TESTDB", "dest");
    move.Mappings.Add("id");
    move.Mappings.Add("name");
    EXPECT_THROW(move.Execute(), db::EDatabaseError);
    EXPECT_EQ(destRows(mf), "1|one\n2|b\n");  // the record before the refused one went in
    move.AbortOnKeyViol = false;
    EXPECT_EQ(move.Execute(), 2);
    EXPECT_EQ(move.ProblemCount(), 1);
    EXPECT_EQ(destRows(mf), "1|one\n2|b\n3|three\n");
}

// A Paradox table's key is its leading key fields; a dBASE or text table has none.
TEST(TBatchMove, KeyedModesOnTableFilesGoByTheParadoxKey) {
    MoveFixture mf;
    db::Connection& files = mf.f.session().OpenDatabase("FILES").connection();
    db::TFieldDef id{1, "ID", db::ftInteger, 0, 0, true};
    db::TFieldDef name{2, "NAME", db::ftString, 10, 0, false};
    db::TFieldDef note{3, "NOTE", db::ftString, 10, 0, false};
    files.createTable("dest.db", {id, name, note});
    files.appendRows("dest.db", {"ID", "NAME", "NOTE"},
                     {{db::Value::integer(4), db::Value::string("old4"), db::Value::string("d")},
                      {db::Value::integer(2), db::Value::string("old2"), db::Value::string("b")}});
    const auto rows = [&] {
        db::TQuery check;
        check.SetSession(&mf.f.session());
        check.SetDatabaseName("FILES");
        check.SQL().Add("select ID, NAME, NOTE from dest.db");
        check.Open();
        std::string out;
        for (; !check.Eof(); check.Next())
            out += check.Fields(0).AsString() + "|" + check.Fields(1).AsString() + "|" + check.Fields(2).AsString() + "\n";
        return out;
    };
    const auto move = [&](db::TBatchMode mode) {
        auto m = mf.move(mode, "FILES", "dest.db");
        m.Mappings.Add("ID=id");
        m.Mappings.Add("NAME=name");
        return m.Execute();
    };
    EXPECT_EQ(move(db::batUpdate), 1);
    EXPECT_EQ(rows(), "2|two|b\n4|old4|d\n");  // in key order; the note kept
    EXPECT_EQ(move(db::batAppendUpdate), 3);
    EXPECT_EQ(rows(), "1|one|\n2|two|b\n3|three|\n4|old4|d\n");
    EXPECT_EQ(move(db::batDelete), 3);
    EXPECT_EQ(rows(), "4|old4|d\n");

    files.createTable("plain.dbf", {name, note});
    auto plain = mf.move(db::batUpdate, "FILES", "plain.dbf");
    plain.Mappings.Add("NAME=name");
    try {
        plain.Execute();
        ADD_FAILURE() << "a table without a key was updated";
    } catch (const db::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("plain.dbf has no primary key"), std::string::npos) << e.what();
    }
}

// A copy onto an existing table of the same database works at any size, with the source's
// statement and other results of the connection part way through their rows (SQLite drops no
// table under a running statement): the readers go on at the row they were at.
TEST(TBatchMove, CopyOverATableOfTheSameDatabaseWorksWhileResultsAreOpen) {
    MoveFixture mf;
    Sqlite3(mf.f.dbPath(), numbersTable(1000) + "CREATE TABLE dest(n INTEGER); INSERT INTO dest VALUES (7);");
    db::TQuery other;
    other.SetSession(&mf.f.session());
    other.SetDatabaseName("TESTDB");
    other.SQL().Add("select n from big order by n");
    other.Open();
    EXPECT_EQ(other.RowAt(1)->at(0).AsInteger(), 2);
    mf.source.SQL().Clear();
    mf.source.SQL().Add("select n, n * 2 as twice from big order by n");
    mf.source.Open();  // a few blocks read, its statement still running
    auto move = mf.move(db::batCopy, "TESTDB", "dest");
    EXPECT_EQ(move.Execute(), 1000);
    EXPECT_EQ(Sqlite3(mf.f.dbPath(), "select count(*), sum(twice) from dest;"), "1000|1001000\n");
    // The other result read its first rows before the copy and the rest after it.
    EXPECT_EQ(other.RowAt(400)->at(0).AsInteger(), 401);
    EXPECT_EQ(Sqlite3(mf.f.dbPath(), "select group_concat(name) from sqlite_schema where type = 'table';"), "src,big,dest\n");
}

// A copy that fails part way or is cancelled leaves the old table as it was and no other table.
TEST(TBatchMove, ACopyThatFailsOrIsCancelledLeavesTheOldTable) {
    MoveFixture mf;
    Sqlite3(mf.f.dbPath(), numbersTable(12000) + "CREATE TABLE dest(n INTEGER); INSERT INTO dest VALUES (7);");
    const std::string schema = Sqlite3(mf.f.dbPath(), "select group_concat(name) from sqlite_schema;");
    struct Case {
        const char* what;
        const char* sql;
        bool cancel;
    } cases[] = {
        {"a source that fails after the first batch",
         "select n, abs(case when n = 7000 then -9223372036854775807 - 1 else n end) as m from big order by n", false},
        {"a cancel after the first batch", "select n from big", true},
    };
    for (const Case& c : cases) {
        mf.source.Close();
        mf.source.SQL().Clear();
        mf.source.SQL().Add(c.sql);
        auto move = mf.move(db::batCopy, "TESTDB", "dest");
        move.OnProgress = [&](std::int64_t) { return !c.cancel; };
        if (c.cancel)
            EXPECT_EQ(move.Execute(), 0) << c.what;
        else
            EXPECT_THROW(move.Execute(), db::EDatabaseError) << c.what;
        EXPECT_EQ(Sqlite3(mf.f.dbPath(), "select * from dest;"), "7\n") << c.what;
        EXPECT_EQ(Sqlite3(mf.f.dbPath(), "select group_concat(name) from sqlite_schema;"), schema) << c.what;
        EXPECT_FALSE(mf.f.session().OpenDatabase("TESTDB").InTransaction()) << c.what;
    }
}

// The engine says which tables a query reads, through views too: only a source that reads the
// destination is read aside (a step with nothing moved for each batch read) before rows go in;
// a query that merely holds the destination's name in its text streams.
TEST(TBatchMove, OnlyASourceThatReadsTheDestinationIsReadAsideFirst) {
    MoveFixture mf;
    Sqlite3(mf.f.dbPath(), numbersTable(6000) + "CREATE TABLE dest(n INTEGER); CREATE VIEW v AS SELECT n FROM dest;");
    std::vector<std::int64_t> seen;
    auto move = mf.move(db::batAppend, "TESTDB", "dest");
    move.OnProgress = [&](std::int64_t moved) {
        seen.push_back(moved);
        return true;
    };
    mf.source.SQL().Clear();
    mf.source.SQL().Add("select n as dest from big where 'dest' <> 'v' order by n");
    EXPECT_EQ(move.Execute(), 6000);
    EXPECT_EQ(seen, std::vector<std::int64_t>({5000, 6000}));
    mf.source.Close();
    mf.source.SQL().Clear();
    mf.source.SQL().Add("select n + 6000 from v");
    seen.clear();
    EXPECT_EQ(move.Execute(), 6000);
    EXPECT_EQ(seen, std::vector<std::int64_t>({0, 5000, 6000}));
    EXPECT_EQ(Sqlite3(mf.f.dbPath(), "select count(*), count(distinct n) from dest;"), "12000|12000\n");
}

// The source is read in runs past the grid's window, as the grid shows it: a row being edited
// moves with its new values, and a source field mapped to two destination fields fills both.
TEST(TBatchMove, TheSourceMovesAsItShowsAndAFieldMappedTwiceFillsBoth) {
    MoveFixture mf;
    Sqlite3(mf.f.dbPath(), "CREATE TABLE dest(id INTEGER, name VARCHAR(20), again VARCHAR(20));");
    mf.source.RequestLive = true;
    mf.source.Open();
    mf.source.MoveTo(1);
    mf.source.Edit();
    mf.source.FieldByName("name").SetValue(db::Value::string("TWO"));
    auto move = mf.move(db::batAppend, "TESTDB", "dest");
    move.Mappings.Add("id=id");
    move.Mappings.Add("name=name");
    move.Mappings.Add("again=name");
    EXPECT_EQ(move.Execute(), 3);
    EXPECT_EQ(Sqlite3(mf.f.dbPath(), ".mode list\nselect * from dest order by id;"), "1|one|one\n2|TWO|TWO\n3|three|three\n");
}
