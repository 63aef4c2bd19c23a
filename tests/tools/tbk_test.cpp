/*
 * Runs the tbk program as a child process on a temporary SQLite alias, in some tests together with
 * a directory of dBASE files, and checks its output, messages and exit status. Where a command
 * changes data, the result is usually read back with the sqlite3 shell or a Python reader, so that
 * tbk is not its own witness. Within a test the steps build on one another: many counts hold only
 * after the statements before them. Exit status 0 stands for success, 1 for failure and 2 for a
 * move that finished with refused records.
 */
#include <gtest/gtest.h>

#include "tests/db/db_fixture.h"
#include "tests/support/process.h"

using testsupport::ProcessResult;
using testsupport::SqliteAliasFixture;

namespace {

// The list is taken by value, so putting the command in front leaves the caller's arguments alone.
// The order matters: env reads the assignment before the program path and passes on what follows.
ProcessResult tbk(const SqliteAliasFixture& f, std::vector<std::string> args) {
    args.insert(args.begin(), {"env", "TABULARK_ALIASES=" + f.dir().file("aliases.ini"), TBK_PATH});
    return testsupport::run(args);
}

}  // namespace

TEST(Tbk, PrintsAliasesTablesAndFields) {
    SqliteAliasFixture f("CREATE TABLE people(id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(30), born DATE);"
                         "CREATE TABLE other(x);",
                         "[FILES]\nDRIVER=STANDARD\nPATH=.\n");
    // The aliases come in the order of the configuration file, unlike the tables below, which are
    // sorted by name: other precedes people although it was created second.
    EXPECT_EQ(tbk(f, {"aliases"}).out, "TESTDB\tSQLITE\nFILES\tSTANDARD\n");
    EXPECT_EQ(tbk(f, {"tables", "TESTDB"}).out, "other\npeople\n");
    EXPECT_EQ(tbk(f, {"tables", "TESTDB", "--pattern", "p*"}).out, "people\n");
    // The alias is found in lower case too. AUTOINCREMENT makes the key an AutoInc field, and only
    // the VARCHAR has a length to show.
    EXPECT_EQ(tbk(f, {"fields", "testdb", "people"}).out, "1\tid\tAutoInc\t0\n2\tname\tString\t30\n3\tborn\tDate\t0\n");
}

TEST(Tbk, SqlPrintsRfc4180CsvOrTheAffectedCount) {
    SqliteAliasFixture f(
        "CREATE TABLE t(name CHAR(10), note TEXT, amount DECIMAL(8,2), d DATE, ts DATETIME, ok BOOLEAN, b BLOB,"
        " r REAL);"
        "INSERT INTO t VALUES ('ab   ', 'say \"hi\", then' || char(13,10) || 'go', 12.5, '2001-02-03',"
        " '2001-02-03 04:05:06', 1, x'0aff', 2.5);"
        "INSERT INTO t VALUES (NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL);");
    ProcessResult r = tbk(f, {"sql", "TESTDB", "select * from t"});
    EXPECT_EQ(r.exitCode, 0);
    // 'ab   ' keeps its three stored blanks and is not filled up to CHAR(10), while 12.5 gets the
    // two decimals that its column declares. The line break inside the quoted note is data, so the
    // first record takes two lines.
    EXPECT_EQ(r.out,
              "name,note,amount,d,ts,ok,b,r\r\n"
              "ab   ,\"say \"\"hi\"\", then\r\ngo\",12.50,2001-02-03,2001-02-03 04:05:06,true,0aff,2.5\r\n"
              ",,,,,false,,\r\n");
    // Text exactly as it is, and NULL (an empty field) told from the empty string (""), as
    // PostgreSQL's CSV has them.
    EXPECT_EQ(tbk(f, {"sql", "TESTDB", "select '  x  ' as a, '' as b, null as c, x'' as d, ' ' as e"}).out,
              "a,b,c,d,e\r\n  x  ,\"\",,\"\", \r\n");
    // Removes the row of NULLs, which leaves the single row that the count below expects.
    r = tbk(f, {"sql", "TESTDB", "delete from t where ok = 0"});
    EXPECT_EQ(r.out, "1 rows affected\n");
    // A statement that starts with a comment is a statement, not an option; after "--" so is
    // anything.
    EXPECT_EQ(tbk(f, {"sql", "TESTDB", "-- how many\nselect count(*) as n from t"}).out, "n\r\n1\r\n");
    // This statement begins with "--x", which looks like an option; the bare "--" before it ends
    // the options.
    EXPECT_EQ(tbk(f, {"sql", "TESTDB", "--", "--x\nselect 2 as n"}).out, "n\r\n2\r\n");
}

// The CSV writer formats numbers and dates itself and writes in large pieces: every digit, sign and
// point as the values' own text has them (SQLite keeps the long number as its nearest double), and
// a result of several megabytes whole and in order.
TEST(Tbk, SqlWritesNumbersDatesAndLongResultsExactly) {
    // The integers are the two ends of the 64-bit range; the lowest has no positive counterpart,
    // so it cannot be printed by negating it first. '-0.5' has a whole part of zero and must still
    // keep its sign. The dates are the first and last with a four-digit year, and a leap day.
    SqliteAliasFixture f(
        "CREATE TABLE n(d4 DECIMAL(30,4), d0 DECIMAL(12,0), i INTEGER, d DATE);"
        "INSERT INTO n VALUES ('0.05', 5, -9223372036854775808, '0001-01-01');"
        "INSERT INTO n VALUES ('-0.5', -5, 9223372036854775807, '9999-12-31');"
        "INSERT INTO n VALUES ('0', 0, 0, '2024-02-29');"
        "INSERT INTO n VALUES ('123456789012345678901234.5', 1234567890123, -1, NULL);"
        "INSERT INTO n VALUES ('-12.25', -1234567890123, 7, '1999-10-09');");
    EXPECT_EQ(tbk(f, {"sql", "TESTDB", "select * from n"}).out,
              "d4,d0,i,d\r\n"
              "0.0500,5,-9223372036854775808,0001-01-01\r\n"
              "-0.5000,-5,9223372036854775807,9999-12-31\r\n"
              "0.0000,0,0,2024-02-29\r\n"
              "123456789012345690000000.0000,1234567890123,-1,\r\n"
              "-12.2500,-1234567890123,7,1999-10-09\r\n");
    // Up to 24 bytes a row make about 4.6 million bytes. The comma in the text forces quotes, as
    // in `200000,"row 200000, a"`.
    const int rows = 200000;
    std::string expected = "n,t\r\n";
    for (int i = 1; i <= rows; ++i) expected += std::to_string(i) + ",\"row " + std::to_string(i) + ", a\"\r\n";
    ProcessResult r = tbk(f, {"sql", "TESTDB",
                              "with recursive c(n) as (select 1 union all select n + 1 from c where n < " +
                                  std::to_string(rows) + ") select n, 'row ' || n || ', a' as t from c"});
    EXPECT_EQ(r.exitCode, 0);
    // Compared as a plain truth value, so that a failure prints the two sizes instead of megabytes
    // of text.
    EXPECT_TRUE(r.out == expected) << r.out.size() << " bytes written, " << expected.size() << " expected";
}

TEST(Tbk, PrintsTheTableReadersWarningsOnStderr) {
    SqliteAliasFixture f("CREATE TABLE t(a);", "[FILES]\nDRIVER=STANDARD\nPATH=.\n");
    // Two records written by python3-dbf; the header then counts one.
    ProcessResult w = testsupport::writeDbfCountingOneOfTwo(f.dir().file("short.dbf"));
    ASSERT_EQ(w.exitCode, 0) << w.err;
    // The header counts one record, so only 'a' is printed. The warning goes to stderr and leaves
    // both the CSV and the exit status as they would be without it.
    ProcessResult r = tbk(f, {"sql", "FILES", "select NAME from short.dbf"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "NAME\r\na\r\n");
    EXPECT_NE(r.err.find("warning: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("short.dbf"), std::string::npos) << r.err;
}

TEST(Tbk, FailuresPrintTheMessageAndExitOne) {
    SqliteAliasFixture f("CREATE TABLE t(a);");
    // Each case fails at a different point: in the SQL itself, at a table that is not there, and
    // at an unknown alias. The message is compared whole, and stdout must stay empty so that a
    // script never takes an error for data.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"sql", "TESTDB", "selec 1"}, "near \"selec\": syntax error\n"},
        {{"fields", "TESTDB", "missing"}, "Table does not exist: missing\n"},
        {{"tables", "NOPE"}, "Unknown database alias or directory: NOPE\n"},
    };
    for (const auto& c : cases) {
        ProcessResult r = tbk(f, c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    // A wrong command exits with 1 as well; only the part of the text that names it is checked.
    ProcessResult usage = tbk(f, {"frobnicate"});
    EXPECT_EQ(usage.exitCode, 1);
    EXPECT_NE(usage.err.find("unknown command frobnicate"), std::string::npos);
}

TEST(Tbk, SamplesWriteTheDemonstrationData) {
    SqliteAliasFixture f("");
    std::string dir = f.dir().file("samples");
    ProcessResult r = tbk(f, {"samples", dir, "--rows", "20"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(testsupport::Sqlite3(dir + "/shop.sqlite", "select count(*) from customers;"), "20\n");
    // Writing again replaces the data rather than adding to it.
    ASSERT_EQ(tbk(f, {"samples", dir, "--rows", "20"}).exitCode, 0);
    // 20 again, not 40: the second run started the table afresh.
    EXPECT_EQ(testsupport::Sqlite3(dir + "/shop.sqlite", "select count(*) from customers;"), "20\n");
    // The samples come with an alias file of their own, whose path is relative to the directory it
    // lies in.
    std::string ini = testsupport::readFile(dir + "/aliases.ini");
    EXPECT_NE(ini.find("[SHOP]\nDRIVER=SQLITE\nPATH=shop.sqlite"), std::string::npos);
}

TEST(Tbk, MoveRunsEveryModeBetweenDatabases) {
    SqliteAliasFixture f("CREATE TABLE src(id INTEGER, name VARCHAR(10)); INSERT INTO src VALUES (1, 'a'), (2, 'b');",
                         "[FILES]\nDRIVER=STANDARD\nPATH=.\n");
    // The copy creates out.dbf, which the following steps append to and read.
    ProcessResult r = tbk(f, {"move", "--mode", "copy", "TESTDB", "src", "FILES", "out.dbf"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "2 moved, 0 refused\n");
    // In --map the target field comes first, then the source field. With only NAME mapped, the two
    // appended records get no ID.
    r = tbk(f, {"move", "--map", "NAME=name", "TESTDB", "src", "FILES", "out.dbf"});
    EXPECT_EQ(r.out, "2 moved, 0 refused\n");
    // dBASE keeps field names in capitals; the appended rows have no ID (NULL sorts first).
    EXPECT_EQ(tbk(f, {"sql", "FILES", "select id, NAME from out.dbf order by NAME, id"}).out,
              "ID,NAME\r\n,a\r\n1,a\r\n,b\r\n2,b\r\n");
    // A mode that does not exist is refused with a message that lists the valid ones.
    r = tbk(f, {"move", "--mode", "sideways", "TESTDB", "src", "FILES", "out.dbf"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("--mode takes append"), std::string::npos);

    // The keyed modes on a table with a primary key; on a dBASE table, which has none, an error.
    testsupport::Sqlite3(f.dbPath(), "CREATE TABLE keyed(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO keyed VALUES (2, 'x');");
    // Without --map the fields are paired by name. Only id 2 is in keyed, so one record is updated
    // and id 1 is passed over.
    EXPECT_EQ(tbk(f, {"move", "--mode", "update", "TESTDB", "src", "TESTDB", "keyed"}).out, "1 moved, 0 refused\n");
    // Id 1 is added and id 2 updated again, so both count.
    EXPECT_EQ(tbk(f, {"move", "--mode", "appendupdate", "TESTDB", "src", "TESTDB", "keyed"}).out, "2 moved, 0 refused\n");
    EXPECT_EQ(testsupport::Sqlite3(f.dbPath(), "select group_concat(id || name) from keyed;"), "1a,2b\n");
    EXPECT_EQ(tbk(f, {"move", "--mode", "delete", "TESTDB", "src", "TESTDB", "keyed"}).out, "2 moved, 0 refused\n");
    EXPECT_EQ(testsupport::Sqlite3(f.dbPath(), "select count(*) from keyed;"), "0\n");
    // Without a primary key there is nothing to find the records by, so the move fails before the
    // first record; the line with the counts is printed all the same.
    r = tbk(f, {"move", "--mode", "update", "--map", "NAME=name", "TESTDB", "src", "FILES", "out.dbf"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("out.dbf has no primary key"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "0 moved, 0 refused\n");
}

// Refused records are counted, written with --rejects, and make the exit status 2; stopping at
// the first one is a failure (1) that says where the rest starts.
TEST(Tbk, MoveReportsRefusedRecordsAndCanStopAtTheFirst) {
    // Id 2 is already taken in dest, so of the three source records the middle one is refused
    // while 1 and 3 go in.
    SqliteAliasFixture f("CREATE TABLE src(id INTEGER, name TEXT); INSERT INTO src VALUES (1, 'a'), (2, 'b'), (3, 'c');"
                         "CREATE TABLE dest(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO dest VALUES (2, 'x');");
    const std::string rejects = f.dir().file("rejects.csv");
    ProcessResult r = tbk(f, {"move", "--rejects", rejects, "TESTDB", "src", "TESTDB", "dest"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.out, "2 moved, 1 refused\n");
    // The file has the source's fields and a last column with the database's own reason.
    EXPECT_EQ(testsupport::readFile(rejects), "id,name,reason\r\n2,b,UNIQUE constraint failed: dest.id\r\n");

    // Takes out the records 1 and 3 that the first run added, so that the second run meets the
    // same single conflict.
    testsupport::Sqlite3(f.dbPath(), "DELETE FROM dest WHERE id <> 2;");
    r = tbk(f, {"move", "--stop-at-refused", "--rejects", rejects, "TESTDB", "src", "TESTDB", "dest"});
    EXPECT_EQ(r.exitCode, 1);
    // Record 1 is moved, record 2 refused and record 3 not tried, so it appears in neither count.
    EXPECT_EQ(r.out, "1 moved, 1 refused\n");
    EXPECT_NE(r.err.find("Source record 2 was refused"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("source records from 3 on were not moved"), std::string::npos) << r.err;
    // The record moved before the stop stays in the table; stopping does not undo it.
    EXPECT_EQ(testsupport::Sqlite3(f.dbPath(), "select group_concat(id || name) from dest;"), "1a,2x\n");
    // Still one record under one header: the second run replaced the file instead of adding to it.
    EXPECT_EQ(testsupport::readFile(rejects), "id,name,reason\r\n2,b,UNIQUE constraint failed: dest.id\r\n");
}

// A copy into dBASE names a field whose name the format cannot hold anew, and says so.
TEST(Tbk, MovePrintsTheFieldsACopyRenamed) {
    SqliteAliasFixture f("CREATE TABLE src(id INTEGER, \"customer name\" TEXT); INSERT INTO src VALUES (1, 'a');",
                         "[FILES]\nDRIVER=STANDARD\nPATH=.\n");
    ProcessResult r = tbk(f, {"move", "--mode", "copy", "TESTDB", "src", "FILES", "out.dbf"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The name is put in capitals, its blank becomes an underscore, and it is cut to the ten
    // characters a dBASE field name can have: CUSTOMER_NAME becomes CUSTOMER_N. The line gives
    // target=source, the same form that --map takes.
    EXPECT_EQ(r.out, "1 moved, 0 refused\nrenamed CUSTOMER_N=customer name\n");
    const std::string fields = tbk(f, {"fields", "FILES", "out.dbf"}).out;
    // The tabs around the name make sure that it is the whole name of field 2 and not the start of
    // a longer one.
    EXPECT_NE(fields.find("\n2\tCUSTOMER_N\t"), std::string::npos) << fields;
}

TEST(Tbk, MoveKeepsExactNumbersToTheirLastDigit) {
    // Currency is a 64-bit integer counting ten-thousandths, so 922337203685477.5807 is its
    // largest value, 9223372036854775807. The amounts are stored as TEXT because a double cannot
    // hold their 19 digits. The REAL values test rounding to four decimals, and 1e14 fills N(20,4)
    // exactly: 15 digits, the point and 4 decimals.
    SqliteAliasFixture f("CREATE TABLE src(amt TEXT, r REAL);"
                         "INSERT INTO src VALUES ('-1234567890123.4567', 1.00005), ('922337203685477.5807', 1e14),"
                         " ('-922337203685477.5807', -2.67565);",
                         "[FILES]\nDRIVER=STANDARD\nPATH=.\n");
    // The empty table is made by another program, which fixes the field types that the moves have
    // to fit.
    ProcessResult w = testsupport::runPython(
        "import dbf, sys\n"
        "dbf.Table(sys.argv[1], 'CUR Y; N N(20,4); R N(20,4)', dbf_type='vfp').close()\n",
        {f.dir().file("cur.dbf")});
    ASSERT_EQ(w.exitCode, 0) << w.err;
    ProcessResult r = tbk(f, {"move", "--map", "CUR=amt", "--map", "R=r", "TESTDB", "src", "FILES", "cur.dbf"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "3 moved, 0 refused\n");
    // -922337203685477.5807 takes 21 characters, one more than N(20,4) holds: refused, not cut.
    ProcessResult narrow = tbk(f, {"move", "--map", "N=amt", "TESTDB", "src", "FILES", "cur.dbf"});
    // The two amounts that fit are added as records 4 and 5; the refused one makes the exit status
    // 2.
    EXPECT_EQ(narrow.exitCode, 2) << narrow.err;
    EXPECT_EQ(narrow.out, "2 moved, 1 refused\n");
    // dbfread's Currency (a Decimal of the stored integer) and N text.
    ProcessResult read = testsupport::runPython(
        "import dbfread, sys\n"
        "for rec in dbfread.DBF(sys.argv[1], raw=True):\n"
        "    print(__import__('decimal').Decimal(int.from_bytes(rec['CUR'], 'little', signed=True)) / 10000,\n"
        "          rec['R'].decode().strip(), rec['N'].decode().strip())\n",
        {f.dir().file("cur.dbf")});
    // The first three lines are the first move, where N was not mapped and prints as nothing. The
    // last two are the second move, where CUR reads 0 and R is blank. Both 1.00005 and -2.67565
    // are rounded away from zero, to 1.0001 and -2.6757.
    EXPECT_EQ(read.out,
              "-1234567890123.4567 1.0001 \n922337203685477.5807 100000000000000.0000 \n-922337203685477.5807 -2.6757 \n"
              "0  -1234567890123.4567\n0  922337203685477.5807\n");
}
