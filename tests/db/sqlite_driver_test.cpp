/*
 * Exercises the SQLite driver through the dataset classes: how declared types become field types,
 * how values are read and bound, which results accept edits, and how errors, transactions and
 * progress hooks behave. Queries go through the session of a fixture, while the decimal test binds
 * on a raw in-memory handle. Several tests then read the file back with the separate Sqlite3
 * helper, so that a write is judged by what reached the file and not by what the dataset shows.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "db/core/dataset.h"
#include "db/core/errors.h"
#include "db/core/statement_progress.h"
#include "db/sqlhost/sqlite_types.h"
#include "tests/db/db_fixture.h"
#include "tests/db/query_helpers.h"

using testsupport::Sqlite3;
using testsupport::SqliteAliasFixture;

namespace {

// Fixes the alias to TESTDB. Passing live asks for an editable result; the query still opens,
// read-only, when the driver cannot offer one.
std::unique_ptr<db::TQuery> openQuery(db::TSession& session, const std::string& sql, bool live = false) {
    return testsupport::OpenQuery(session, "TESTDB", sql, live);
}

}  // namespace

TEST(SqliteDriver, MapsDeclaredTypesOntoFieldTypesWithSizes) {
    SqliteAliasFixture f(
        "CREATE TABLE t(a SMALLINT, b INTEGER, c BIGINT, d VARCHAR(40), e CHAR(6), f TEXT, g REAL, h DOUBLE PRECISION,"
        " i DECIMAL(10,2), j NUMERIC, k BOOLEAN, l DATE, m TIME, n DATETIME, o TIMESTAMP, p BLOB, q MONEY,"
        " r VARCHAR, s UUID, u, v INTEGER PRIMARY KEY AUTOINCREMENT, w NVARCHAR(300), x FLOAT);");
    // One entry for each column, in the order of the CREATE TABLE, because the loop pairs them by
    // index. Size is the length for String and the digits after the point for BCD, so
    // DECIMAL(10,2) gives 2. A VARCHAR without a length becomes a Memo, and the column u without a
    // type a String of 255.
    struct Case {
        const char* name;
        const char* type;
        int size;
    } cases[] = {
        {"a", "Smallint", 0}, {"b", "Integer", 0},   {"c", "Integer", 0},  {"d", "String", 40},
        {"e", "String", 6},   {"f", "Memo", 0},      {"g", "Float", 0},    {"h", "Float", 0},
        {"i", "BCD", 2},      {"j", "BCD", 0},       {"k", "Boolean", 0},  {"l", "Date", 0},
        {"m", "Time", 0},     {"n", "DateTime", 0},  {"o", "DateTime", 0}, {"p", "Blob", 0},
        {"q", "Currency", 0}, {"r", "Memo", 0},      {"s", "String", 36},  {"u", "String", 255},
        {"v", "AutoInc", 0},  {"w", "String", 300},  {"x", "Float", 0},
    };
    db::TTable table;
    table.SetSession(&f.session());
    table.SetDatabaseName("TESTDB");
    table.SetTableName("t");
    table.Open();
    // Stops the test on a mismatch, since the loop below indexes FieldDefs by the number of cases.
    ASSERT_EQ(table.FieldDefs().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& def = table.FieldDefs()[i];
        EXPECT_EQ(def.FieldNo, static_cast<int>(i) + 1);
        EXPECT_EQ(def.Name, cases[i].name);
        EXPECT_STREQ(db::FieldTypeText[def.DataType], cases[i].type) << cases[i].name;
        EXPECT_EQ(def.Size, cases[i].size) << cases[i].name;
    }
    // Index 8 is column i, DECIMAL(10,2): Precision holds the 10 digits in all, beside the Size of
    // 2.
    EXPECT_EQ(table.FieldDefs()[8].Precision, 10);
}

TEST(SqliteDriver, ReadsValuesExactlyAsTheirFieldTypes) {
    SqliteAliasFixture f(
        "CREATE TABLE t(big INTEGER, money DECIMAL(12,2), d DATE, ts DATETIME, ok BOOLEAN, name CHAR(10), b BLOB, r REAL);"
        "INSERT INTO t VALUES (9223372036854775807, '1234.5', '2024-02-29', '2024-03-01 13:14:15.25', 1, 'ab  ',"
        " x'00ff', 0.1);"
        "INSERT INTO t VALUES (-9223372036854775808, NULL, NULL, NULL, 0, '', NULL, NULL);");
    auto q = openQuery(f.session(), "select * from t");
    const db::Row* row = q->RowAt(0);
    ASSERT_TRUE(row);
    // The extremes of 64 bits show that integers do not pass through a double, which would round
    // this one up to 2^63.
    EXPECT_EQ((*row)[0], db::Value::integer(INT64_MAX));
    // The column's numeric affinity stores 1234.5, so the closing zero has to come from the
    // declared scale of 2.
    EXPECT_EQ((*row)[1].AsString(), "1234.50");
    EXPECT_EQ((*row)[2], db::Value::date({2024, 2, 29}));
    EXPECT_EQ((*row)[3].AsString(), "2024-03-01 13:14:15.25");
    EXPECT_EQ((*row)[4], db::Value::boolean(true));
    // Trailing blanks are kept, and the value is not padded to the declared 10 characters.
    EXPECT_EQ((*row)[5], db::Value::string("ab  "));
    // The length is given because a string built from the bare literal would end at its leading
    // zero byte.
    EXPECT_EQ((*row)[6], db::Value::blob(std::string("\x00\xff", 2)));
    EXPECT_EQ((*row)[7], db::Value::real(0.1));
    row = q->RowAt(1);
    EXPECT_EQ((*row)[0], db::Value::integer(INT64_MIN));
    EXPECT_TRUE((*row)[1].isNull());
    // An empty string stays distinct from NULL, which the same row holds in other columns.
    EXPECT_EQ((*row)[5], db::Value::string(""));
    EXPECT_EQ(q->RowAt(2), nullptr);
}

// A decimal is bound as its exact text, which SQLite's column affinity then makes a number.
TEST(SqliteDriver, DecimalsAreBoundAsTheirExactText) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    // A bare parameter has no column and so no affinity: the text read back is what was bound.
    // Several of the values below have more digits than a double or a 64-bit integer can hold, so
    // binding them as numbers would show.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT ?", -1, &s, nullptr), SQLITE_OK);
    for (const char* text : {"0", "0.00", "-0.05", "12.50", "-9999999999999999999", "1234567890.1234567891",
                             "0.0000000000000000001", "12345678901234567890.5", "0.00000000000000000000001"}) {
        const db::Decimal d = *db::Decimal::parse(text);
        ASSERT_EQ(db::sqlite::BindValue(s, 1, db::Value::decimal(d)), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), d.toString());
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the next
        // round depends on this.
        sqlite3_reset(s);
    }
    // The statement goes first, because sqlite3_close refuses a connection that still has
    // unfinalized statements.
    sqlite3_finalize(s);
    sqlite3_close(db);
}

TEST(SqliteDriver, StatementsWithoutResultRunAndReportNoResultSet) {
    SqliteAliasFixture f("CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (1), (2), (3);");
    db::TQuery q;
    q.SetSession(&f.session());
    q.SetDatabaseName("TESTDB");
    q.SQL().Add("update t set a = a * 10 where a > 1");
    // The exception comes after the statement has run: the two rows above 1 are already changed,
    // as RowsAffected and the shell confirm.
    EXPECT_THROW(q.Open(), db::ENoResultSet);
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.RowsAffected(), 2);
    EXPECT_EQ(Sqlite3(f.dbPath(), "select group_concat(a) from t;"), "1,20,30\n");
    // Several statements run in order; the last one's rows answer.
    q.SQL().Clear();
    q.SQL().Add("insert into t values (4);");
    q.SQL().Add("select count(*) from t;");
    q.Open();
    // Three rows from the fixture and the one just inserted make 4, so the insert ran before the
    // count.
    EXPECT_EQ(q.Fields(0).AsInteger(), 4);
    // SQLite gives an expression such as count(*) no declared type, yet the field is still an
    // Integer.
    EXPECT_STREQ(db::FieldTypeText[q.FieldDefs()[0].DataType], "Integer");
}

TEST(SqliteDriver, FailuresCarryTheEnginesMessage) {
    SqliteAliasFixture f("CREATE TABLE t(a INTEGER NOT NULL);");
    struct Case {
        const char* sql;
        const char* message;
    } cases[] = {
        {"selec * from t", "near \"selec\": syntax error"},
        {"select * from nothere", "no such table: nothere"},
        {"insert into t values (NULL)", "NOT NULL constraint failed: t.a"},
        {"  -- only a comment\n", "No SQL statement available."},
    };
    for (const auto& c : cases) {
        db::TQuery q;
        q.SetSession(&f.session());
        q.SetDatabaseName("TESTDB");
        q.SQL().Add(c.sql);
        try {
            q.Open();
            ADD_FAILURE() << c.sql;
        } catch (const db::ENoResultSet&) {
            ADD_FAILURE() << c.sql << " reported no result set";
        } catch (const db::EDatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_FALSE(q.Active());
    }
}

TEST(SqliteDriver, SingleTableSelectsAreLiveAndWriteBackByRowid) {
    SqliteAliasFixture f(
        "CREATE TABLE \"order items\"(id INTEGER PRIMARY KEY, name VARCHAR(20), qty INTEGER DEFAULT 7);"
        "INSERT INTO \"order items\"(name, qty) VALUES ('a', 1), ('b', 2), ('c', 3);");
    // The mixed case, the table alias, the quoted name with a blank and the trailing empty lines
    // must not keep the select from being live.
    auto q = openQuery(f.session(), "Select * From \"order items\" T\n \n \n", true);
    ASSERT_TRUE(q->CanModify());
    ASSERT_EQ(q->FieldCount(), 3);  // the rowid is not a field
    // Positions count from 0, so this is the row with id 2.
    q->MoveTo(1);
    q->Edit();
    q->FieldByName("name").SetValue(db::Value::string("B2"));
    q->Post();
    EXPECT_EQ(q->FieldByName("name").AsString(), "B2");
    // Only name is assigned on the new row; SQLite supplies id 4 and the default qty 7.
    q->Append();
    q->FieldByName("name").SetValue(db::Value::string("d"));
    q->Post();
    // The delete acts on the current row, so moving to the first one removes id 1.
    q->First();
    q->Delete();
    // The sqlite3 shell sees what the dataset wrote; the unassigned field took its default.
    EXPECT_EQ(Sqlite3(f.dbPath(), "select id, name, qty from \"order items\" order by id;"), "2|B2|2\n3|c|3\n4|d|7\n");
    // Three rows plus one appended less one deleted; the open dataset keeps count without being
    // reopened.
    EXPECT_EQ(q->RecordCount(), 3);
}

TEST(SqliteDriver, OtherResultsOpenReadOnly) {
    SqliteAliasFixture f(
        "CREATE TABLE a(id INTEGER PRIMARY KEY, x INTEGER); CREATE TABLE b(id INTEGER PRIMARY KEY, y INTEGER);"
        "CREATE VIEW v AS SELECT * FROM a; INSERT INTO a VALUES (1, 1); INSERT INTO b VALUES (1, 2);"
        "CREATE TABLE w(k INTEGER PRIMARY KEY, z) WITHOUT ROWID;");
    const char* cases[] = {
        "select a.x, b.y from a join b on a.id = b.id",
        "select a.x from a, b",
        "select count(*) from a",
        "select distinct x from a",
        "select x from a group by x",
        "select x from a union select y from b",
        "select x + 1 from a",
        "select * from v",
        "select * from w",
        "pragma table_info(a)",
    };
    for (const char* sql : cases) {
        // A live result is requested, and opening must still succeed; the refusal shows in
        // CanModify and Edit.
        auto q = openQuery(f.session(), sql, true);
        EXPECT_FALSE(q->CanModify()) << sql;
        EXPECT_THROW(q->Edit(), db::EDatabaseError) << sql;
    }
    // A subquery on another table and an ORDER BY leave the result editable, since its rows still
    // come from one table. Without the request even a plain select is read-only.
    EXPECT_TRUE(openQuery(f.session(), "select x from a where id in (select id from b) order by x", true)->CanModify());
    EXPECT_FALSE(openQuery(f.session(), "select * from a", false)->CanModify());
}

TEST(SqliteDriver, WriteToReadOnlyDatabaseFailsClearlyAndChangesNothing) {
    // A database opened read-only: by the alias's OPEN MODE, or because the file is write-protected
    // (which root does not feel, so that case runs only for other users).
    SqliteAliasFixture f("CREATE TABLE t(a); INSERT INTO t VALUES (1);",
                         "[RO]\nDRIVER=SQLITE\nPATH=test.sqlite\nOPEN MODE=READ ONLY\n[PROTECTED]\nDRIVER=SQLITE\n"
                         "PATH=protected.sqlite\n");
    // The file is created and filled first, because the next line takes away write permission for
    // everyone.
    Sqlite3(f.dir().file("protected.sqlite"), "CREATE TABLE t(a); INSERT INTO t VALUES (1);");
    chmod(f.dir().file("protected.sqlite").c_str(), 0444);
    std::vector<std::string> aliases = {"RO"};
    if (geteuid() != 0) aliases.push_back("PROTECTED");
    for (const auto& alias : aliases) {
        db::TQuery q;
        q.SetSession(&f.session());
        q.SetDatabaseName(alias);
        q.SQL().Add("select * from t");
        q.RequestLive = true;
        q.Open();
        // Editing is allowed even here; SQLite refuses only when Post sends the change.
        q.Edit();
        q.Fields(0).SetValue(db::Value::integer(2));
        try {
            q.Post();
            ADD_FAILURE() << alias << " accepted a write";
        } catch (const db::EDatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), "attempt to write a readonly database") << alias;
        }
    }
    EXPECT_EQ(Sqlite3(f.dbPath(), "select a from t;"), "1\n");
}

TEST(SqliteDriver, TransactionsRollBackAndCommitOnTheSharedConnection) {
    SqliteAliasFixture f("CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (1), (2);");
    db::TDatabase& database = f.session().OpenDatabase("TESTDB");
    EXPECT_TRUE(database.IsSQLBased());
    EXPECT_EQ(database.TransIsolation(), db::tiReadCommitted);
    database.StartTransaction();
    EXPECT_TRUE(database.InTransaction());
    auto live = openQuery(f.session(), "select * from t", true);
    // A freshly opened dataset stands on its first row, so one of the two rows goes.
    live->Delete();
    // The count query shares the connection, so it sees the uncommitted delete.
    EXPECT_EQ(openQuery(f.session(), "select count(*) from t")->Fields(0).AsInteger(), 1);
    database.Rollback();
    EXPECT_FALSE(database.InTransaction());
    // Reopening reads the rows again, so the count shows the row that the rollback restored and
    // not what the dataset held after its delete.
    live->Close();
    live->Open();
    EXPECT_EQ(live->RecordCount(), 2);
    // The isolation level is changed between transactions, while none is running.
    database.SetTransIsolation(db::tiDirtyRead);
    database.StartTransaction();
    live->Delete();
    database.Commit();
    EXPECT_EQ(Sqlite3(f.dbPath(), "select count(*) from t;"), "1\n");
    // The transaction ended with the commit above, so a second commit has nothing to end and
    // throws.
    EXPECT_THROW(database.Commit(), db::EDatabaseError);
}

// A running statement reports to the hook of the progress scope, which can stop it: the statement
// fails and its changes are undone. Nothing reports outside a scope, and a quick statement does
// not report at all.
TEST(SqliteDriver, ALongStatementReportsAndStopsWhenItsHookSaysSo) {
    SqliteAliasFixture f("CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (1);");
    db::TQuery q;
    q.SetSession(&f.session());
    q.SetDatabaseName("TESTDB");
    // Fifty million generated rows keep the statement running long enough for several reports.
    q.SQL().Add(
        "insert into t select i from (with recursive n(i) as (select 1 union all select i + 1 from n where i < 50000000) "
        "select i from n)");
    int reports = 0;
    {
        // The hook answers true for reports 1 to 3 and false for the fourth, which stops the
        // statement.
        db::StatementProgressScope scope([&reports] { return ++reports < 4; });
        EXPECT_THROW(q.ExecSQL(), db::EDatabaseError);
        EXPECT_TRUE(scope.Cancelled());
    }
    // Exactly 4 means that no further report came after the refusal.
    EXPECT_EQ(reports, 4);
    // The one original row is left, so the rows inserted before the stop were undone.
    EXPECT_EQ(Sqlite3(f.dbPath(), "select count(*) from t;"), "1\n");
    {
        // This hook never stops the statement. It keeps counting from 4, so a single report would
        // make the last check fail.
        db::StatementProgressScope scope([&reports] { return ++reports > 0; });
        q.SQL().Clear();
        q.SQL().Add("update t set a = 2");
        q.ExecSQL();
        EXPECT_FALSE(scope.Cancelled());
    }
    EXPECT_EQ(reports, 4) << "a quick statement does not report";
}
