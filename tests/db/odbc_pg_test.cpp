// The ODBC driver through psqlODBC against the PostgreSQL test cluster (the pg_cluster
// fixture), checked with psql.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "db/core/dataset.h"
#include "db/core/errors.h"
#include "db/core/password_prompt.h"
#include "db/core/statement_progress.h"
#include "db/sql/lexer.h"
#include "tests/db/odbc_fixture.h"
#include "tests/db/pg_fixture.h"
#include "tests/db/query_helpers.h"

using testsupport::Contains;
using testsupport::CursorText;
using testsupport::ErrorOf;
using testsupport::PgCluster;
using testsupport::PgDatabaseFixture;
using testsupport::PromptGuard;

namespace {

db::Value dec(const char* text) { return db::Value::decimal(*db::Decimal::parse(text)); }

// The DSN tabulark_pg: psqlODBC on the cluster, booleans as SQL_BIT, bytea as long binary, and
// results read through server cursors in batches of 100.
void addPgDataSource() {
    static const bool added = [] {
        testsupport::OdbcSetup::get();
        testsupport::OdbcSetup::addDataSource(
            "[tabulark_pg]\nDriver=PostgreSQL ANSI\nServername=127.0.0.1\nPort=" + PgCluster::get().port +
            "\nBoolsAsChar=0\nByteaAsLongVarBinary=1\nUseDeclareFetch=1\nFetch=100\n");
        return true;
    }();
    (void)added;
}

// A session with ODBCPG (psqlODBC on the fixture's database, as `user`).
struct OdbcPgSession {
    OdbcPgSession(const PgDatabaseFixture& f, const std::string& user) {
        addPgDataSource();
        path = f.dir().file("odbc.ini.aliases");
        testsupport::writeFile(path, "[ODBCPG]\nDRIVER=PostgreSQL ANSI\nODBC DSN=tabulark_pg\nUSER=" + user +
                                         "\nCONNECTION STRING=Database=" + f.database() + "\n");
        session.SetConfigPath(path);
    }
    db::Connection& connection() { return session.OpenDatabase("ODBCPG").connection(); }
    std::string path;
    db::TSession session;
};

}  // namespace

TEST(OdbcPg, AskedPasswordComesFromTheHookOnly) {
    PgDatabaseFixture f;
    setenv("PGPASSFILE", f.dir().file("no-pgpass").c_str(), 1);
    unsetenv("PGPASSWORD");
    std::vector<std::pair<std::string, std::string>> asked;
    const auto connectWith = [&](std::optional<std::string> answer) {
        PromptGuard guard([&, answer](const std::string& alias, const std::string& user) {
            asked.emplace_back(alias, user);
            return answer;
        });
        OdbcPgSession s(f, "tabulark_secret");
        return ErrorOf([&] {
            auto r = s.connection().execute("select current_user", false);
            std::vector<db::Row> rows;
            r.cursor->read(0, 1, rows, nullptr);
            EXPECT_EQ(rows.at(0).at(0), db::Value::string("tabulark_secret"));
        });
    };
    {
        OdbcPgSession s(f, "tabulark_secret");
        std::string message = ErrorOf([&] { s.connection(); });
        EXPECT_TRUE(Contains(message, "ODBCPG")) << message;
        EXPECT_TRUE(Contains(message, "tabulark_secret")) << message;
    }
    std::string cancelled = connectWith(std::nullopt);
    EXPECT_TRUE(Contains(cancelled, "cancelled")) << cancelled;
    std::string wrong = connectWith("not the password");
    EXPECT_TRUE(Contains(wrong, "password authentication failed")) << wrong;
    EXPECT_FALSE(Contains(wrong, "not the password")) << wrong;
    EXPECT_EQ(connectWith(PgCluster::get().secret), "(no error)");
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], std::make_pair(std::string("ODBCPG"), std::string("tabulark_secret")));
}

TEST(OdbcPg, ReadsAndSplitsSqlAsTheServerDoes) {
    PgDatabaseFixture f;
    OdbcPgSession s(f, "tabulark");
    db::Connection& c = s.connection();
    EXPECT_EQ(c.features().dialect, &db::sql::kPostgres);
    // The ';' inside the nesting comment and the dollar quote stays in the statement; the one
    // outside ends it.
    auto r = c.execute("create temp table t as select 1 as a /* /* ; */ ; */; select a, $$;$$ as b from t", false);
    ASSERT_TRUE(r.cursor);
    std::vector<db::Row> rows;
    r.cursor->read(0, 2, rows, nullptr);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], db::Value::string(";"));
    // The data page's guard sees the ';' that the server would see.
    EXPECT_TRUE(db::sql::HasStatementBreak("1=1 /* /* */ [ */ ; create table x(a int); -- ]", *c.features().dialect));
}

TEST(OdbcPg, WritesAndReadsTypesAsPsqlSeesThemAndHoldsEveryLevel) {
    PgDatabaseFixture f(
        "CREATE TABLE t(id int PRIMARY KEY, n numeric(10,3), s varchar(20), b boolean, d date, ts timestamp, r bytea,"
        " f float8, m text);");
    OdbcPgSession s(f, "tabulark");
    db::Connection& c = s.connection();
    const db::Row row = {db::Value::integer(1),
                         dec("-12.345"),
                         db::Value::string("é'; drop table t; --"),
                         db::Value::boolean(true),
                         db::Value::date({2024, 2, 29}),
                         db::Value::timestamp({{2024, 3, 1}, db::Time::fromParts(13, 14, 15, 123456)}),
                         db::Value::blob(std::string("\x00\xff\\", 3)),
                         db::Value::real(0.1),
                         db::Value::string("line\nnext")};
    c.appendRows("t", {"id", "n", "s", "b", "d", "ts", "r", "f", "m"}, {row, {db::Value::integer(2)}});
    EXPECT_EQ(f.psql("SELECT id, n, s, b, d, ts, encode(r, 'hex'), f, m FROM t ORDER BY id"),
              "1|-12.345|é'; drop table t; --|t|2024-02-29|2024-03-01 13:14:15.123456|00ff5c|0.1|line\nnext\n"
              "2||||||||\n");
    auto cursor = c.openTable("t");
    ASSERT_TRUE(cursor->isLive());
    const auto& fields = cursor->fields();
    EXPECT_EQ(fields[1].DataType, db::ftBCD);
    EXPECT_EQ(fields[1].Size, 3);
    EXPECT_EQ(fields[1].Precision, 10);
    EXPECT_EQ(fields[2].DataType, db::ftString);
    EXPECT_EQ(fields[2].Size, 20);
    EXPECT_EQ(fields[3].DataType, db::ftBoolean);
    EXPECT_EQ(fields[6].DataType, db::ftBlob);
    std::vector<db::Row> rows;
    ASSERT_EQ(cursor->read(0, 2, rows, nullptr), 2u);
    for (std::size_t i = 0; i < row.size(); ++i) EXPECT_EQ(rows[0][i], row[i]) << fields[i].Name << ": " << rows[0][i].AsString();

    // A bad row keeps the whole batch out.
    EXPECT_TRUE(Contains(ErrorOf([&] {
                             c.appendRows("t", {"id"}, {{db::Value::integer(3)}, {db::Value::integer(1)}});
                         }),
                         "row 2"));
    EXPECT_EQ(f.psql("SELECT count(*) FROM t"), "2\n");
    // The server's SQLSTATE comes through the driver as the error's code and kind.
    try {
        c.appendRows("t", {"id"}, {{db::Value::integer(1)}});
        ADD_FAILURE() << "a taken key was appended";
    } catch (const db::EDatabaseError& e) {
        EXPECT_EQ(e.Kind(), db::ErrorKind::Constraint) << e.what();
        EXPECT_EQ(e.Code(), "23505");
    }

    // Every level, as the server reports it inside the transaction.
    const std::pair<db::TTransIsolation, const char*> levels[] = {{db::tiDirtyRead, "read uncommitted"},
                                                                  {db::tiReadCommitted, "read committed"},
                                                                  {db::tiRepeatableRead, "repeatable read"}};
    for (const auto& [level, name] : levels) {
        c.startTransaction(level);
        auto r = c.execute("show transaction_isolation", false);
        std::vector<db::Row> shown;
        r.cursor->read(0, 1, shown, nullptr);
        EXPECT_EQ(shown.at(0).at(0), db::Value::string(name));
        c.execute("delete from t", false);
        c.rollback();
    }
    c.startTransaction(db::tiReadCommitted);
    c.execute("delete from t where id = 2", false);
    c.commit();
    EXPECT_EQ(f.psql("SELECT count(*) FROM t"), "1\n");
}

TEST(OdbcPg, ReadsManyRowsThroughServerCursorsAtFarPositions) {
    PgDatabaseFixture f(
        "CREATE TABLE big(id int PRIMARY KEY, v text); INSERT INTO big SELECT i, 'row ' || i FROM "
        "generate_series(1, 20000) i;");
    OdbcPgSession s(f, "tabulark");
    db::Connection& c = s.connection();
    auto cursor = c.execute("select id, v from big order by id", false).cursor;
    std::vector<db::Row> rows;
    EXPECT_EQ(cursor->read(19995, 10, rows, nullptr), 5u);
    EXPECT_EQ(rows[0][0], db::Value::integer(19996));
    rows.clear();
    EXPECT_EQ(cursor->read(10, 2, rows, nullptr), 2u);
    EXPECT_EQ(rows[1][1], db::Value::string("row 12"));
    EXPECT_EQ(cursor->rowCount(), 20000);
    // A live edit by key between reads, seen by psql.
    auto live = c.execute("select v from big where id <= 3 order by id", true).cursor;
    ASSERT_TRUE(live->isLive());
    std::vector<db::Row> liveRows;
    std::vector<db::RowKey> keys;
    live->read(0, 3, liveRows, &keys);
    live->updateRow(keys.at(1), {db::Value::string("edited")}, {true});
    EXPECT_EQ(f.psql("SELECT v FROM big WHERE id = 2"), "edited\n");
}

// psqlODBC cancels a statement the server works on when the progress scope says stop.
TEST(OdbcPg, ALongStatementStopsWhenItsHookSaysSo) {
    PgDatabaseFixture f("CREATE TABLE t(a int);");
    OdbcPgSession s(f, "tabulark");
    db::Connection& c = s.connection();
    db::StatementProgressScope scope([] { return false; });
    std::string message = ErrorOf([&] { c.execute("insert into t select 1 from pg_sleep(60)", false); });
    EXPECT_TRUE(Contains(message, "canceling statement due to user request")) << message;
    EXPECT_TRUE(scope.Cancelled());
    EXPECT_EQ(f.psql("SELECT count(*) FROM t"), "0\n");
}

// A psqlODBC data source that says nothing of cursors is asked for one that fetches in blocks:
// while a big result is read the driver holds it in a cursor of an open transaction (it had
// read it whole and ended its statement otherwise), and the rows are those psql reads. A
// connection string that turns the driver's cursors off is left as it says.
TEST(OdbcPg, APsqlOdbcSourceReadsABigResultInBlocksUnlessToldOtherwise) {
    PgDatabaseFixture f(
        "CREATE TABLE big(id int PRIMARY KEY, v text); INSERT INTO big SELECT i, 'row ' || i FROM "
        "generate_series(1, 30000) i;");
    static const bool added = [] {
        testsupport::OdbcSetup::get();
        testsupport::OdbcSetup::addDataSource("[tabulark_pg_plain]\nDriver=PostgreSQL ANSI\nServername=127.0.0.1\nPort=" +
                                              PgCluster::get().port + "\n");
        return true;
    }();
    (void)added;
    const auto readerState = [&] {
        return f.psql("SELECT state FROM pg_stat_activity WHERE datname = current_database()"
                      " AND pid <> pg_backend_pid() AND backend_type = 'client backend'");
    };
    struct Case {
        const char* extra;
        const char* statement;
    };
    for (const Case& c : {Case{"", "idle in transaction\n"}, Case{";UseDeclareFetch=0", "idle\n"}}) {
        const std::string path = f.dir().file("plain.aliases");
        testsupport::writeFile(path, "[PLAIN]\nDRIVER=PostgreSQL ANSI\nODBC DSN=tabulark_pg_plain\nUSER=tabulark\n"
                                     "CONNECTION STRING=Database=" + f.database() + c.extra + "\n");
        db::TSession session;
        session.SetConfigPath(path);
        auto cursor = session.OpenDatabase("PLAIN").connection().execute("select id, v from big order by id", false).cursor;
        std::vector<db::Row> rows;
        ASSERT_EQ(cursor->read(0, 128, rows, nullptr), 128u);
        EXPECT_EQ(readerState(), c.statement) << c.extra;
        while (cursor->read(static_cast<std::int64_t>(rows.size()), 1000, rows, nullptr) > 0) {
        }
        ASSERT_EQ(rows.size(), 30000u);
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            sum += rows[i][0].integerValue();
            ASSERT_EQ(rows[i][1], db::Value::string("row " + std::to_string(i + 1)));
        }
        EXPECT_EQ(std::to_string(sum) + "\n", f.psql("SELECT sum(id) FROM big"));
    }
}

// psqlODBC reads every SELECT through a cursor in blocks, and the server plans no parallel
// workers for a cursor: a query that its plan says answers one row runs without one, and the
// block reading of the cursors around it goes on as before.
TEST(OdbcPg, AnUngroupedAggregateRunsWithoutACursorBesideOpenOnes) {
    struct Case {
        const char* sql;
        const char* rows;  // the values, "|" between columns, "," between rows
        bool asItIs;  // the server ran the statement itself, not a cursor's DECLARE and FETCH
    };
    const Case cases[] = {
        {"Select Count(*) From big", "100000", true},
        {"SELECT sum(n), max(n) FROM big WHERE n > 10", "5000049945|100000", true},
        {"select SUM(n) from big having sum(n) < 0", "", true},
        {"SELECT n % 2, count(*) FROM big GROUP BY 1 ORDER BY 1", "0|50000,1|50000", false},
        {"SELECT count(*) FROM big LIMIT 1", "100000", false},
    };
    PgDatabaseFixture f("CREATE TABLE big AS SELECT n FROM generate_series(1, 100000) n;");
    OdbcPgSession s(f, "tabulark");
    db::Connection& c = s.connection();
    // Whether the server's last statement from the connection was `sql` itself (after the
    // savepoint psqlODBC puts before each statement in a transaction), not a cursor's FETCH.
    const auto ranAsItIs = [&](const std::string& sql) {
        const std::string last = f.psql("SELECT query FROM pg_stat_activity WHERE datname = current_database()"
                                        " AND pid <> pg_backend_pid() AND backend_type = 'client backend'");
        return last.ends_with(sql + "\n") && last.find("declare") == std::string::npos;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sql);
        auto cursor = c.execute(k.sql, false).cursor;
        EXPECT_EQ(CursorText(*cursor), k.rows);
        EXPECT_EQ(ranAsItIs(k.sql), k.asItIs);
    }

    // Beside a cursor open outside a transaction a count takes a cursor too: psqlODBC would
    // commit after it, and the server would then copy out the whole of the open one.
    auto open = c.execute("SELECT n FROM big ORDER BY n", false).cursor;
    std::vector<db::Row> rows;
    ASSERT_EQ(open->read(0, 150, rows, nullptr), 150u);
    EXPECT_FALSE(ranAsItIs("SELECT n FROM big ORDER BY n"));  // block reading is back on
    EXPECT_EQ(CursorText(*c.execute("select count(*) from big", false).cursor), "100000");
    EXPECT_FALSE(ranAsItIs("select count(*) from big"));
    open.reset();

    // Inside a transaction it runs as it is, between the reads of an open cursor past its first
    // blocks; so does the open cursor's own count.
    c.startTransaction(db::tiReadCommitted);
    open = c.execute("SELECT n FROM big ORDER BY n", false).cursor;
    rows.clear();
    ASSERT_EQ(open->read(0, 150, rows, nullptr), 150u);
    EXPECT_EQ(CursorText(*c.execute("select count(*) from big", false).cursor), "100000");
    EXPECT_TRUE(ranAsItIs("select count(*) from big"));
    EXPECT_EQ(open->rowCount(), 100000);
    ASSERT_EQ(open->read(150, 500, rows, nullptr), 500u);
    for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i][0], db::Value::integer(static_cast<std::int64_t>(i) + 1));
    open.reset();
    c.execute("DELETE FROM big WHERE n > 10", false);
    EXPECT_EQ(CursorText(*c.execute("SELECT count(*) FROM big", false).cursor), "10");
    EXPECT_THROW(c.execute("SELECT count(*) FROM nowhere", false), db::EDatabaseError);
    EXPECT_EQ(CursorText(*c.execute("SELECT count(*) FROM big", false).cursor), "10");
    c.rollback();
    EXPECT_EQ(f.psql("SELECT count(*) FROM big"), "100000\n");
}
