// The whole-table count read from the b-tree pages, checked against the sqlite3 shell's own
// count on databases the shell writes in every shape that changes the tree's layout, and the
// cases where the file alone is not the truth and SQLite must count.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>

#include "db/core/dataset.h"
#include "db/core/errors.h"
#include "db/sqlhost/sqlite_table_count.h"
#include "tests/db/db_fixture.h"

using testsupport::Sqlite3;
using testsupport::SqliteAliasFixture;

namespace {

// Rows 1..n of (id, name) by a recursive query.
std::string fill(const std::string& table, int n, const std::string& name = "'name ' || x") {
    // The seed row SELECT 1 comes out before the x < n test is made, so n = 0 would still insert
    // one row. The table text is pasted in as it stands, so a name with a space must bring its own
    // quotes. The name argument is an SQL expression worked out for each row and may use x. The
    // closing semicolon lets callers append further statements.
    return "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " + std::to_string(n) +
           ") INSERT INTO " + table + " SELECT x, " + name + " FROM c;";
}

// Owns one plain SQLite connection. Copying is deleted because two owners would close the same
// handle twice.
class RawDatabase {
public:
    explicit RawDatabase(const std::string& path) {
        // Without SQLITE_OPEN_CREATE a wrong path is an error instead of a new empty database.
        // EXPECT is used because the ASSERT macros return, which a constructor does not allow.
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    }
    // SQLite usually hands out a handle even when opening fails, and closing null does nothing, so
    // this needs no check.
    ~RawDatabase() { sqlite3_close_v2(db_); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;
    sqlite3* get() const { return db_; }
    // Runs all the statements in the string. A failed ASSERT returns from exec alone, so the
    // calling test carries on.
    void exec(const std::string& sql) const { ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

private:
    sqlite3* db_ = nullptr;
};

// stoll stops at the first character after the digits, so a trailing newline does no harm; output
// without a number throws and fails the test.
std::int64_t shellCount(const std::string& path, const std::string& table) {
    return std::stoll(Sqlite3(path, "SELECT count(*) FROM " + table + ";"));
}

std::unique_ptr<db::TQuery> openCount(db::TSession& session, const std::string& sql) {
    auto q = std::make_unique<db::TQuery>();
    q->SetSession(&session);
    q->SetDatabaseName("TESTDB");
    q->SQL().Add(sql);
    q->Open();
    return q;
}

}  // namespace

TEST(SqliteTableCount, EqualsTheShellsCountOnEveryTreeShape) {
    struct Case {
        const char* what;
        std::string sql;
    } cases[] = {
        {"empty table", "CREATE TABLE t(id INTEGER, name TEXT);"},
        {"one page", "CREATE TABLE t(id INTEGER, name TEXT);" + fill("t", 7)},
        {"three levels on small pages", "PRAGMA page_size = 512; CREATE TABLE t(id INTEGER, name TEXT);" + fill("t", 60000)},
        {"largest pages", "PRAGMA page_size = 65536; CREATE TABLE t(id INTEGER, name TEXT);" + fill("t", 50000)},
        {"rows deleted, free pages left", "PRAGMA page_size = 1024; CREATE TABLE t(id INTEGER, name TEXT);" + fill("t", 30000) +
                                              "DELETE FROM t WHERE id % 3 = 0 OR id BETWEEN 5000 AND 15000;"},
        {"auto-vacuum pointer-map pages", "PRAGMA page_size = 1024; PRAGMA auto_vacuum = FULL; CREATE TABLE t(id INTEGER, name TEXT);" +
                                              fill("t", 20000) + "DELETE FROM t WHERE id % 7 = 0;"},
        {"overflow pages between the leaves", "CREATE TABLE t(id INTEGER, name TEXT);" + fill("t", 3000, "randomblob(x % 9000)")},
        {"WITHOUT ROWID (entries in interior pages too)",
         "PRAGMA page_size = 512; CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT) WITHOUT ROWID;" + fill("t", 40000)},
        {"another table interleaved, an index beside",
         "PRAGMA page_size = 1024; CREATE TABLE t(id INTEGER, name TEXT); CREATE TABLE u(id INTEGER, name TEXT);"
         "CREATE INDEX t_name ON t(name);" +
             fill("t", 5000) + fill("u", 5000) + fill("t", 5000) + "DELETE FROM u WHERE id % 2 = 0;" + fill("u", 9000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SqliteAliasFixture f(c.sql);
        // The variable does not hide the namespace of the same name: a name looked up before ::
        // ignores variables.
        RawDatabase db(f.dbPath());
        EXPECT_EQ(db::sqlite::CountTableRows(db.get(), "t"), shellCount(f.dbPath(), "t"));
        EXPECT_EQ(db::sqlite::CountTableRows(db.get(), "T"), shellCount(f.dbPath(), "t")) << "names ignore ASCII case";
        EXPECT_TRUE(sqlite3_get_autocommit(db.get())) << "the read transaction ends";
    }
}

// The steps build on each other: t starts with 10 rows, gets its 11th in the transaction and its
// 12th in WAL mode, so their order matters. An empty optional means no count was given, which
// differs from a count of 0.
TEST(SqliteTableCount, LeavesToSqliteWhatTheFileAloneDoesNotShow) {
    SqliteAliasFixture f("CREATE TABLE t(id INTEGER, name TEXT); CREATE VIEW v AS SELECT * FROM t WHERE id > 2;"
                         "CREATE VIRTUAL TABLE s USING fts4(body);" + fill("t", 10));
    RawDatabase db(f.dbPath());
    EXPECT_EQ(db::sqlite::CountTableRows(db.get(), "v"), std::nullopt) << "a view";
    EXPECT_EQ(db::sqlite::CountTableRows(db.get(), "s"), std::nullopt) << "a virtual table";
    EXPECT_EQ(db::sqlite::CountTableRows(db.get(), "missing"), std::nullopt);
    EXPECT_EQ(db::sqlite::CountTableRows(db.get(), "sqlite_schema"), std::nullopt);

    // The BEGIN is left open on purpose and ends with the COMMIT of the next exec.
    db.exec("BEGIN; INSERT INTO t VALUES (11, 'new');");
    EXPECT_EQ(db::sqlite::CountTableRows(db.get(), "t"), std::nullopt) << "an open transaction of this connection";
    // An unqualified t now means temp.t with 1 row, while main's t has 11, so main's pages would
    // give the wrong answer.
    db.exec("COMMIT; CREATE TEMP TABLE t(x); INSERT INTO temp.t VALUES (1);");
    EXPECT_EQ(db::sqlite::CountTableRows(db.get(), "t"), std::nullopt) << "a temp table hides main's";
    db.exec("DROP TABLE temp.t;");
    // Dropping the temp table is the one change since the refusal above, and the count is back: 10
    // filled rows plus the committed one.
    EXPECT_EQ(db::sqlite::CountTableRows(db.get(), "t"), 11);
    // The switch to WAL has to come after the COMMIT, as SQLite refuses it inside a transaction. A
    // committed row may then sit in the log while the main file still shows 11.
    db.exec("PRAGMA journal_mode = WAL; INSERT INTO t VALUES (12, 'in the log');");
    EXPECT_EQ(db::sqlite::CountTableRows(db.get(), "t"), std::nullopt) << "WAL mode";
}

TEST(SqliteTableCount, AnotherConnectionsLockFailsWithSqlitesMessage) {
    SqliteAliasFixture f("CREATE TABLE t(id INTEGER, name TEXT);" + fill("t", 10));
    RawDatabase writer(f.dbPath()), reader(f.dbPath());  // no busy timeout: busy at once
    writer.exec("BEGIN EXCLUSIVE; INSERT INTO t VALUES (11, 'pending');");
    try {
        // The result is dropped because this call is expected to throw.
        db::sqlite::CountTableRows(reader.get(), "t");
        ADD_FAILURE() << "the count went through the lock";
    } catch (const db::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "database is locked");
    }
    EXPECT_TRUE(sqlite3_get_autocommit(reader.get())) << "no transaction left open";
    writer.exec("COMMIT;");
    // The same reader is used again, which shows that the failed attempt left it usable: 10 rows
    // plus the committed one.
    EXPECT_EQ(db::sqlite::CountTableRows(reader.get(), "t"), 11);
}

TEST(SqliteTableCount, ADamagedTreeIsLeftToSqlite) {
    SqliteAliasFixture f("PRAGMA page_size = 512; CREATE TABLE t(id INTEGER, name TEXT);" + fill("t", 5000));
    // 5000 rows cannot fit in one 512-byte page, so the root is an interior page and has a
    // right-most child pointer to damage.
    const std::int64_t root = std::stoll(Sqlite3(f.dbPath(), "SELECT rootpage FROM sqlite_schema WHERE name = 't';"));
    {
        // The root's right-most child pointer aimed past the end of the file.
        std::fstream file(f.dbPath(), std::ios::in | std::ios::out | std::ios::binary);
        // Pages are numbered from 1, so root 2 starts at byte 512 and the pointer is at 520.
        // Offset 8 holds because a user table's root is not page 1, where the 100-byte file header
        // comes first.
        file.seekp((root - 1) * 512 + 8);
        file.write("\x7f\xff\xff\xff", 4);
    }
    // Opened after the stream has closed, so the damaged bytes are in the file and this connection
    // has no older page cached.
    RawDatabase db(f.dbPath());
    EXPECT_EQ(db::sqlite::CountTableRows(db.get(), "t"), std::nullopt);
    EXPECT_THROW(openCount(f.session(), "Select Count(*) From t"), db::EDatabaseError) << "SQLite's own verdict";
}

TEST(SqliteTableCount, TheCountQueryLooksAsSqlitesOwn) {
    SqliteAliasFixture f("PRAGMA page_size = 512; CREATE TABLE \"Order Items\"(id INTEGER, name TEXT);" + fill("\"Order Items\"", 3000));
    auto fast = openCount(f.session(), "Select Count(*) From \"Order Items\";");
    // Where 1 keeps every row, so both queries must agree on the value as well as on the column's
    // name and type.
    auto own = openCount(f.session(), "Select Count(*) From \"Order Items\" Where 1");  // not a bare count: SQLite counts
    ASSERT_EQ(fast->FieldDefs().size(), 1u);
    EXPECT_EQ(fast->FieldDefs()[0].Name, own->FieldDefs()[0].Name);
    EXPECT_EQ(fast->FieldDefs()[0].DataType, own->FieldDefs()[0].DataType);
    EXPECT_EQ(fast->Fields(0).AsInteger(), 3000);
    EXPECT_EQ(own->Fields(0).AsInteger(), 3000);

    // A result part-way through its rows reads on after a count ran beside it.
    auto rows = openCount(f.session(), "Select * From \"Order Items\"");
    ASSERT_TRUE(rows->RowAt(0));
    EXPECT_EQ(openCount(f.session(), "Select Count(*) From \"Order Items\"")->Fields(0).AsInteger(), 3000);
    ASSERT_TRUE(rows->RowAt(200));  // the same statement steps on
    // Rows are numbered from 0 and ids from 1, so row 200 holds id 201.
    EXPECT_EQ((*rows->RowAt(200))[0], db::Value::integer(201));

    // Inside a transaction the count includes the transaction's own rows.
    db::TDatabase& database = f.session().OpenDatabase("TESTDB");
    database.StartTransaction();
    db::TQuery erase;
    erase.SetSession(&f.session());
    erase.SetDatabaseName("TESTDB");
    erase.SQL().Add("DELETE FROM \"Order Items\" WHERE id <= 1000");
    erase.ExecSQL();
    // 3000 - 1000 = 2000 while the delete is uncommitted; the rollback below brings back 3000.
    EXPECT_EQ(openCount(f.session(), "select count(*) from \"Order Items\"")->Fields(0).AsInteger(), 2000);
    database.Rollback();
    EXPECT_EQ(openCount(f.session(), "select count(*) from \"Order Items\"")->Fields(0).AsInteger(), 3000);
}

TEST(SqliteTableCount, RecognisesOnlyTheBareCountOfOneTable) {
    struct Case {
        const char* sql;
        std::optional<std::string> table;
        const char* column;
    } cases[] = {
        {"Select Count(*) From t", "t", "Count(*)"},
        {"SELECT count ( * ) FROM [Order Items] ;", "Order Items", "count ( * )"},
        {"select /* all */ COUNT(*) from \"a\"\"b\" -- rows", "a\"b", "COUNT(*)"},
        {"Select Count(*) From main.t", std::nullopt, ""},
        {"Select Count(*) From t Where id > 1", std::nullopt, ""},
        {"Select Count(id) From t", std::nullopt, ""},
        {"Select Count(*) From t, u", std::nullopt, ""},
        {"Select Count(*) From 't'", std::nullopt, ""},
        {"Select Count(*) From t; Select 1", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        std::string column;
        // Optionals compare by content, so a refused statement must give an empty one. Accepted
        // names come back without their quoting: "a""b" gives a"b and [Order Items] gives Order
        // Items.
        EXPECT_EQ(db::sqlite::BareCountTable(c.sql, column), c.table) << c.sql;
        // The column text is checked for accepted statements alone, and it keeps the query's own
        // spelling and spaces, as in count ( * ).
        if (c.table) {
            EXPECT_EQ(column, c.column) << c.sql;
        }
    }
}
