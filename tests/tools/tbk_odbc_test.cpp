// tbk on an ODBC alias (Debian's SQLite ODBC driver through unixODBC), checked with the sqlite3
// shell.
#include <gtest/gtest.h>

#include "tests/db/db_fixture.h"
#include "tests/db/odbc_fixture.h"
#include "tests/support/process.h"

using testsupport::OdbcFixture;
using testsupport::ProcessResult;

namespace {

// tbk with an alias configuration of LEGACY (the ODBC data source) and LITE (an SQLite file of
// its own, through the SQLITE driver), and unixODBC pointed at the tests' configuration.
ProcessResult tbk(const OdbcFixture& f, std::vector<std::string> args) {
    // The file is written again before each run, so a test needs no setup call; lite.sqlite is
    // found beside it, where the move test creates that database.
    testsupport::writeFile(f.dir().file("tbk.ini"),
                           "[LEGACY]\nDRIVER=SQLite3\nODBC DSN=tabulark_lite\n[LITE]\nDRIVER=SQLITE\nPATH=lite.sqlite\n");
    std::vector<std::string> argv = {"env", "TABULARK_ALIASES=" + f.dir().file("tbk.ini")};
    // What stands before TBK_PATH is read by env, what follows it by tbk, so the variables have to
    // go in first.
    for (const auto& e : testsupport::OdbcSetup::get().environment()) argv.push_back(e);
    argv.push_back(TBK_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run(argv);
}

}  // namespace

TEST(TbkOdbc, SqlPrintsCsvOrTheAffectedCount) {
    OdbcFixture f(
        "CREATE TABLE t(name varchar(6), note text, amount numeric(8,2), d date, ts timestamp, ok bit, b blob, r double);"
        "INSERT INTO t VALUES ('ab', 'say \"hi\", then' || char(13, 10) || 'go', 12.5, '2001-02-03', '2001-02-03 04:05:06', 1,"
        " x'0aff', 2.5);"
        "INSERT INTO t (ok) VALUES (0);");
    ProcessResult r = tbk(f, {"sql", "LEGACY", "select * from t order by ok desc"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // A field with quotes, a comma or a line break is quoted and its quotes are doubled; the blob
    // is printed as hex digits. The second row has only its sixth field set: five commas, false,
    // two commas. The amount stays 12.5 here, not padded to its two declared decimals.
    EXPECT_EQ(r.out,
              "name,note,amount,d,ts,ok,b,r\r\n"
              "ab,\"say \"\"hi\"\", then\r\ngo\",12.5,2001-02-03,2001-02-03 04:05:06,true,0aff,2.5\r\n"
              ",,,,,false,,\r\n");
    EXPECT_EQ(tbk(f, {"sql", "LEGACY", "delete from t where not ok"}).out, "1 rows affected\n");
    EXPECT_EQ(tbk(f, {"tables", "LEGACY"}).out, "t\n");
    EXPECT_EQ(tbk(f, {"aliases"}).out, "LEGACY\tSQLite3\nLITE\tSQLITE\n");
    // The last column is the length for a String but the number of decimals for a BCD: varchar(6)
    // gives 6 and numeric(8,2) gives 2.
    EXPECT_EQ(tbk(f, {"fields", "LEGACY", "t"}).out,
              "1\tname\tString\t6\n2\tnote\tMemo\t0\n3\tamount\tBCD\t2\n4\td\tDate\t0\n5\tts\tDateTime\t0\n"
              "6\tok\tBoolean\t0\n7\tb\tBlob\t0\n8\tr\tFloat\t0\n");
    r = tbk(f, {"sql", "LEGACY", "select * from nothere"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no such table: nothere"), std::string::npos) << r.err;
}

TEST(TbkOdbc, MoveCopiesAppendsAndUpdatesBetweenSqliteAndOdbc) {
    OdbcFixture f;
    const std::string lite = f.dir().file("lite.sqlite");
    testsupport::Sqlite3(lite,
                         "CREATE TABLE src(id INTEGER PRIMARY KEY, name VARCHAR(10), price DECIMAL(8,2), born DATE);"
                         "INSERT INTO src VALUES (1, 'a', 1.5, '2000-01-02'), (2, 'b', NULL, NULL);");
    ProcessResult r = tbk(f, {"move", "--mode", "copy", "LITE", "src", "LEGACY", "dst"});
    // The later steps all build on dst, so a failed copy ends the test here.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "2 moved, 0 refused\n");
    EXPECT_EQ(f.sqlite3("SELECT id, name, price, born FROM dst ORDER BY id;"), "1|a|1.5|2000-01-02\n2|b||\n");
    // Without --mode the records are appended. Ids 1 and 2 are now in dst twice and none was
    // refused, so the copy made no unique key on id.
    EXPECT_EQ(tbk(f, {"move", "LITE", "src", "LEGACY", "dst"}).out, "2 moved, 0 refused\n");
    EXPECT_EQ(f.sqlite3("SELECT count(*) FROM dst;"), "4\n");

    // The keyed modes on a table with a primary key.
    f.sqlite3("CREATE TABLE keyed(id int PRIMARY KEY, name text); INSERT INTO keyed VALUES (2, 'x');");
    // The source has ids 1 and 2, the target only 2: one record is updated, and the one without a
    // match is neither added nor counted as refused.
    EXPECT_EQ(tbk(f, {"move", "--mode", "update", "--map", "id=id", "--map", "name=name", "LITE", "src", "LEGACY", "keyed"}).out,
              "1 moved, 0 refused\n");
    // Record 1 is added and record 2 updated, which makes 2 moved. The capitals in the --map names
    // show that the target's fields are found whatever their case.
    EXPECT_EQ(
        tbk(f, {"move", "--mode", "appendupdate", "--map", "ID=id", "--map", "NAME=name", "LITE", "src", "LEGACY", "keyed"}).out,
        "2 moved, 0 refused\n");
    EXPECT_EQ(f.sqlite3("SELECT id, name FROM keyed ORDER BY id;"), "1|a\n2|b\n");

    // And back into SQLite.
    r = tbk(f, {"move", "--mode", "copy", "LEGACY", "keyed", "LITE", "back"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(testsupport::Sqlite3(lite, "select group_concat(id || name) from (select * from back order by id);"), "1a,2b\n");
    // The source records only supply the keys here; src itself is not emptied.
    EXPECT_EQ(tbk(f, {"move", "--mode", "delete", "LITE", "src", "LEGACY", "keyed"}).out, "2 moved, 0 refused\n");
    EXPECT_EQ(f.sqlite3("SELECT count(*) FROM keyed;"), "0\n");
    // A table of the data source appended to itself.
    EXPECT_EQ(tbk(f, {"move", "LEGACY", "dst", "LEGACY", "dst"}).out, "4 moved, 0 refused\n");
    EXPECT_EQ(f.sqlite3("SELECT count(*) FROM dst;"), "8\n");
}
