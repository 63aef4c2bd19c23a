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

TEST(TBatchMove, CopyOntoItsOwnSourceTableKeepsTheRows) {
    MoveFixture mf;
    mf.source.SQL().Clear();
    mf.source.SQL().Add("select * from src where id > 1");
    mf.source.Open();
    auto move = mf.move(db::batCopy, "TESTDB", "src");
    EXPECT_EQ(move.Execute(), 2);
    EXPECT_EQ(Sqlite3(mf.f.dbPath(), "select group_concat(id) from src;"), "2,3\n");
}

TEST(TBatchMove, RefusesWhatItCannotDoWithoutTouchingTheDestination) {
    MoveFixture mf;
    auto move = mf.move(db::batCopy, "TESTDB", "copy");
    EXPECT_THROW(move.Execute(), db::EDatabaseError);  // the source is not open: nothing runs again
    EXPECT_EQ(Sqlite3(mf.f.dbPath(), "select count(*) from sqlite_schema where name = 'copy';"), "0\n");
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
    EXPECT_EQ(Sqlite3(mf.f.dbPath(), "select count(*) from dest;"), "0\n");
    move.AbortOnProblem = false;
    EXPECT_EQ(move.Execute(), 2);
    EXPECT_EQ(move.ProblemCount(), 1);
    EXPECT_EQ(Sqlite3(mf.f.dbPath(), "select group_concat(id) from dest;"), "1,3\n");
}
