// tbk on a POSTGRESQL alias, against the pg_cluster fixture's server, checked with psql and the
// sqlite3 shell.
#include <gtest/gtest.h>

#include "tests/db/db_fixture.h"
#include "tests/db/pg_fixture.h"
#include "tests/support/process.h"

using testsupport::PgCluster;
using testsupport::PgDatabaseFixture;
using testsupport::ProcessResult;

namespace {

// tbk with the fixture's configuration plus an SQLite alias LITE, and nothing that could
// give a password but what `env` adds.
ProcessResult tbk(const PgDatabaseFixture& f, std::vector<std::string> args, std::vector<std::string> env = {}) {
    // A PGPASSWORD inherited from the caller is removed, and the password file is looked for
    // inside the test's own directory instead of the user's home. The entries of `env` come later
    // in the command, so a PGPASSWORD given there takes effect again.
    std::vector<std::string> argv = {"env", "-u", "PGPASSWORD", "PGPASSFILE=" + f.dir().file("no-pgpass"),
                                     "TABULARK_ALIASES=" + f.dir().file("tbk.ini")};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.push_back(TBK_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run(argv);
}

// Has to run before the first tbk call of a test, which finds its aliases in this file. PGDB and
// SECRET differ in the user they log in as, and LITE is an SQLite file in the same directory.
void writeConfig(const PgDatabaseFixture& f) {
    testsupport::writeFile(f.dir().file("tbk.ini"), f.aliasSection("PGDB", "USER=tabulark\n") +
                                                        f.aliasSection("SECRET", "USER=tabulark_secret\n") +
                                                        "[LITE]\nDRIVER=SQLITE\nPATH=lite.sqlite\n");
}

}  // namespace

TEST(TbkPg, SqlPrintsCsvOrTheAffectedCount) {
    PgDatabaseFixture f(
        "CREATE TABLE t(name char(6), note text, amount numeric(8,2), d date, ts timestamp, ok boolean, b bytea, r float8);"
        "INSERT INTO t VALUES ('ab', E'say \"hi\", then\\r\\ngo', 12.5, '2001-02-03', '2001-02-03 04:05:06', true, '\\x0aff', "
        "2.5);"
        "INSERT INTO t (ok) VALUES (false);");
    writeConfig(f);
    ProcessResult r = tbk(f, {"sql", "PGDB", "select * from t order by ok desc"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The server pads 'ab' with four blanks to fill char(6) and gives 12.5 the two decimals of
    // numeric(8,2), hence 12.50. In the row of NULLs only ok has a value, so the other seven
    // fields are empty.
    EXPECT_EQ(r.out,
              "name,note,amount,d,ts,ok,b,r\r\n"
              "ab    ,\"say \"\"hi\"\", then\r\ngo\",12.50,2001-02-03,2001-02-03 04:05:06,true,0aff,2.5\r\n"
              ",,,,,false,,\r\n");
    // char(6) keeps the blanks the server gives it, as PostgreSQL's own CSV does.
    EXPECT_EQ(f.psql("copy (select name, '' as e, null as n from t where ok) to stdout with (format csv)"), "ab    ,\"\",\n");
    // The data row has to match the server's own CSV above; tbk adds a header line and ends its
    // lines with CR LF.
    EXPECT_EQ(tbk(f, {"sql", "PGDB", "select name, '' as e, null as n from t where ok"}).out, "name,e,n\r\nab    ,\"\",\r\n");
    EXPECT_EQ(tbk(f, {"sql", "PGDB", "delete from t where not ok"}).out, "1 rows affected\n");
    EXPECT_EQ(tbk(f, {"tables", "PGDB"}).out, "t\n");
    EXPECT_EQ(tbk(f, {"fields", "PGDB", "t"}).out,
              "1\tname\tString\t6\n2\tnote\tMemo\t0\n3\tamount\tBCD\t2\n4\td\tDate\t0\n5\tts\tDateTime\t0\n"
              "6\tok\tBoolean\t0\n7\tb\tBlob\t0\n8\tr\tFloat\t0\n");
    r = tbk(f, {"sql", "PGDB", "select * from nothere"});
    EXPECT_EQ(r.exitCode, 1);
    // The whole text is compared, so the server's message has to arrive without a severity prefix
    // or added context.
    EXPECT_EQ(r.err, "relation \"nothere\" does not exist\n");
}

TEST(TbkPg, PasswordComesFromPgpasswordOrTheErrorNamesAliasAndUser) {
    PgDatabaseFixture f;
    writeConfig(f);
    // No source of a password is left, so the login must fail, and with a message that tells which
    // alias and which user need one.
    ProcessResult r = tbk(f, {"sql", "SECRET", "select current_user"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("SECRET"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tabulark_secret"), std::string::npos) << r.err;
    // The same statement with nothing changed but the password; its success shows that the
    // password was what the first run lacked.
    r = tbk(f, {"sql", "SECRET", "select current_user"}, {"PGPASSWORD=" + PgCluster::get().secret});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "current_user\r\ntabulark_secret\r\n");
}

TEST(TbkPg, MoveCopiesAppendsAndUpdatesBetweenSqliteAndPostgres) {
    PgDatabaseFixture f;
    writeConfig(f);
    testsupport::Sqlite3(f.dir().file("lite.sqlite"),
                         "CREATE TABLE src(id INTEGER PRIMARY KEY, name VARCHAR(10), price DECIMAL(8,2), born DATE);"
                         "INSERT INTO src VALUES (1, 'a', 1.5, '2000-01-02'), (2, 'b', NULL, NULL);");
    ProcessResult r = tbk(f, {"move", "--mode", "copy", "LITE", "src", "PGDB", "dst"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "2 moved, 0 refused\n");
    // The price reads 1.50 because the new column took over the scale of DECIMAL(8,2); both NULLs
    // arrive as NULL, which psql shows as nothing.
    EXPECT_EQ(f.psql("SELECT id, name, price, born FROM dst ORDER BY id"), "1|a|1.50|2000-01-02\n2|b||\n");
    // The created types follow the declared ones, except that INTEGER becomes bigint: an SQLite
    // integer can take 64 bits, more than a PostgreSQL integer holds.
    EXPECT_EQ(f.psql("SELECT data_type FROM information_schema.columns WHERE table_name = 'dst' ORDER BY ordinal_position"),
              "bigint\ncharacter varying\nnumeric\ndate\n");
    // The default mode appends, and since ids 1 and 2 are accepted a second time, the copied table
    // has no unique key on id.
    EXPECT_EQ(tbk(f, {"move", "LITE", "src", "PGDB", "dst"}).out, "2 moved, 0 refused\n");
    EXPECT_EQ(f.psql("SELECT count(*) FROM dst"), "4\n");

    // The keyed modes on a PostgreSQL table with a primary key.
    f.psql("CREATE TABLE keyed(id int PRIMARY KEY, name text); INSERT INTO keyed VALUES (2, 'x');");
    // Only id 2 exists in keyed, so its 'x' becomes 'b'; id 1 finds no match and is passed over
    // without being refused.
    EXPECT_EQ(tbk(f, {"move", "--mode", "update", "--map", "id=id", "--map", "name=name", "LITE", "src", "PGDB", "keyed"}).out,
              "1 moved, 0 refused\n");
    // Id 1 is inserted and id 2 updated, and both count as moved. The target names are in capitals
    // here and still find the lower-case columns.
    EXPECT_EQ(
        tbk(f, {"move", "--mode", "appendupdate", "--map", "ID=id", "--map", "NAME=name", "LITE", "src", "PGDB", "keyed"}).out,
        "2 moved, 0 refused\n");
    EXPECT_EQ(f.psql("SELECT id, name FROM keyed ORDER BY id"), "1|a\n2|b\n");

    // And back into SQLite (in the order the server reads its table, which a write by key does
    // not fix).
    r = tbk(f, {"move", "--mode", "copy", "PGDB", "keyed", "LITE", "back"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The inner query sorts by id, so the result does not depend on the order in which the rows
    // were copied.
    EXPECT_EQ(testsupport::Sqlite3(f.dir().file("lite.sqlite"), "select group_concat(id || name) from (select * from back order by id);"),
              "1a,2b\n");
    // Both keys of src are present in keyed by now, so the delete empties it.
    EXPECT_EQ(tbk(f, {"move", "--mode", "delete", "LITE", "src", "PGDB", "keyed"}).out, "2 moved, 0 refused\n");
    EXPECT_EQ(f.psql("SELECT count(*) FROM keyed"), "0\n");
}
