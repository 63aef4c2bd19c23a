/*
 * Tests how a session reads aliases from its configuration file, opens and finds databases by
 * name, lists their tables and words its errors. A fixture supplies the session, an SQLite file
 * behind the alias TESTDB, and further alias sections that a test passes as text. The error test
 * builds its own directory instead, so it registers the drivers and sets the configuration path
 * before the first open.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "db/core/dataset.h"
#include "db/core/errors.h"
#include "db/drivers/register.h"
#include "tests/db/db_fixture.h"
#include "tests/support/process.h"

using testsupport::SqliteAliasFixture;

TEST(TSession, ListsAliasesInConfigurationOrderAndClearsTheListFirst) {
    SqliteAliasFixture f("", "[ZETA]\nDRIVER=STANDARD\nPATH=.\n[alpha]\nDRIVER=SQLite3\n");
    // The leftover entry would still head the list if the call appended instead of replacing.
    std::vector<std::string> names = {"stale"};
    f.session().GetAliasNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"TESTDB", "ZETA", "alpha"}));
    // Lookups ignore letter case, but the driver name comes back as its section spells it:
    // SQLite3, not upper-cased.
    EXPECT_EQ(f.session().GetAliasDriverName("zeta"), "STANDARD");
    EXPECT_EQ(f.session().GetAliasDriverName("ALPHA"), "SQLite3");
    EXPECT_TRUE(f.session().IsAlias("testdb"));
    EXPECT_FALSE(f.session().IsAlias("nope"));
    EXPECT_THROW(f.session().GetAliasDriverName("nope"), db::EDatabaseError);
}

TEST(TSession, SeesAliasesAddedToTheConfigurationSinceTheLastCall) {
    SqliteAliasFixture f("");
    std::vector<std::string> names;
    f.session().GetAliasNames(names);
    EXPECT_EQ(names.size(), 1u);
    // The whole file is replaced, so TESTDB has to be written again to stay listed. Nothing tells
    // the session about the change; the next call has to notice it.
    testsupport::writeFile(f.dir().file("aliases.ini"),
                           "[TESTDB]\nDRIVER=SQLITE\nPATH=test.sqlite\n[NEW]\nDRIVER=SQLITE\nPATH=x\n");
    f.session().GetAliasNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"TESTDB", "NEW"}));
}

TEST(TSession, OneDatabasePerNameWhateverTheLetterCaseAndItStaysOpen) {
    SqliteAliasFixture f("CREATE TABLE t(a INTEGER);");
    db::TDatabase& a = f.session().OpenDatabase("TESTDB");
    db::TDatabase& b = f.session().OpenDatabase("testdb");
    // Equal addresses show that both spellings reach one object, not two connections to the same
    // file.
    EXPECT_EQ(&a, &b);
    {
        db::TQuery q;
        q.SetSession(&f.session());
        q.SetDatabaseName("TestDb");
        q.SQL().Add("select * from t");
        q.Open();
        EXPECT_EQ(q.Database(), &a);
        q.Close();
        // Closing detaches the query, but the session still finds the same database after the
        // query is destroyed.
        EXPECT_EQ(q.Database(), nullptr);
    }
    EXPECT_EQ(f.session().FindDatabase("TESTDB"), &a);
}

TEST(TSession, TableNamesFollowPatternAndSystemSwitch) {
    SqliteAliasFixture f("CREATE TABLE customers(a); CREATE TABLE orders(b INTEGER PRIMARY KEY AUTOINCREMENT);"
                         "CREATE VIEW cust_view AS SELECT * FROM customers; INSERT INTO orders(b) VALUES(1);");
    // AUTOINCREMENT makes SQLite create sqlite_sequence, which gives the last listing a system
    // table to find.
    std::vector<std::string> names = {"stale"};
    f.session().GetTableNames("TESTDB", "*.*", false, false, names);
    // Names come sorted, with views among the tables: cust_view precedes customers because '_'
    // sorts before 'o'.
    EXPECT_EQ(names, (std::vector<std::string>{"cust_view", "customers", "orders"}));
    f.session().GetTableNames("TESTDB", "CUST*", false, false, names);
    EXPECT_EQ(names, (std::vector<std::string>{"cust_view", "customers"}));
    // The flag before the list adds system tables. SQLite stores no row for sqlite_schema in that
    // table itself, so a listing read from its rows alone would miss it.
    f.session().GetTableNames("TESTDB", "*", false, true, names);
    EXPECT_NE(std::find(names.begin(), names.end(), "sqlite_sequence"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "sqlite_schema"), names.end());
}

TEST(TSession, DatabaseErrorsNameWhatFailed) {
    testsupport::TempDir dir;
    db::RegisterStandardDrivers();
    // SQLite reads a file's header lazily, so this content fails at the first read, and
    // OpenDatabase still has to report it.
    testsupport::writeFile(dir.file("notadb.sqlite"), std::string(4096, 'x'));
    std::filesystem::create_directories(dir.file("adir"));
    testsupport::writeFile(dir.file("aliases.ini"),
                           "[NOPATH]\nDRIVER=SQLITE\n[MISSING]\nDRIVER=SQLITE\nPATH=missing.sqlite\n"
                           "[GARBAGE]\nDRIVER=SQLITE\nPATH=notadb.sqlite\n[DIR]\nDRIVER=SQLITE\nPATH=adir\n"
                           "[ODD]\nDRIVER=NoSuchDriver\n");
    db::TSession session;
    session.SetConfigPath(dir.file("aliases.ini"));
    struct Case {
        const char* alias;
        std::string expected;
    } cases[] = {
        {"NOPATH", "The alias NOPATH (" + dir.file("aliases.ini") + ":1) has no PATH"},
        {"MISSING", "The database file " + dir.file("missing.sqlite") + " of the alias MISSING does not exist"},
        {"GARBAGE", "Cannot open " + dir.file("notadb.sqlite") + ": file is not a database"},
        {"DIR", "The PATH " + dir.file("adir") + " of the alias DIR is a directory, not an SQLite file"},
        // A driver name that no other driver claims is an ODBC driver's, whose alias needs a DSN.
        {"ODD", "The alias ODD (" + dir.file("aliases.ini") +
                    ":12) names no ODBC data source: its driver name NoSuchDriver is an ODBC driver's, and the alias "
                    "needs an ODBC DSN (or a CONNECTION STRING)"},
        {"UNKNOWN", "Unknown database alias or directory: UNKNOWN"},
        {"", "No database is named: choose an alias or a directory first"},
    };
    for (const auto& c : cases) {
        try {
            session.OpenDatabase(c.alias);
            ADD_FAILURE() << c.alias << " opened";
        } catch (const db::EDatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), c.expected);
        }
    }
    // Opening never creates an empty database in place of a missing one.
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.sqlite")));
}

TEST(TSession, EachDatabaseSaysWhatItIsAndHowItReadsSql) {
    SqliteAliasFixture f("", "[FILES]\nDRIVER=STANDARD\nPATH=.\n[TEXTS]\nDRIVER=ASCIIDRV\nPATH=.\n");
    // The file-based drivers are not SQL-based, yet they name the SQLite dialect; TEXTS differs
    // from FILES in textTables alone.
    struct Case {
        std::string database;
        const db::sql::Dialect* dialect;
        bool sqlBased, tableFiles, textTables, dirtyReadOnly;
    } cases[] = {
        {"TESTDB", &db::sql::kSqlite, true, false, false, false},
        {"FILES", &db::sql::kSqlite, false, true, false, true},
        {"TEXTS", &db::sql::kSqlite, false, true, true, true},
        {f.dir().path(), &db::sql::kSqlite, false, true, false, true},  // a directory opens as STANDARD
    };
    for (const Case& c : cases) {
        db::TDatabase& database = f.session().OpenDatabase(c.database);
        const db::ConnectionFeatures features = database.Features();
        EXPECT_EQ(features.dialect, c.dialect) << c.database;
        EXPECT_EQ(features.sqlBased, c.sqlBased) << c.database;
        EXPECT_EQ(database.IsSQLBased(), c.sqlBased) << c.database;
        EXPECT_EQ(features.tableFiles, c.tableFiles) << c.database;
        EXPECT_EQ(features.textTables, c.textTables) << c.database;
        EXPECT_EQ(features.dirtyReadOnly, c.dirtyReadOnly) << c.database;
    }
}
