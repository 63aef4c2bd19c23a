// A batch move's read of a PostgreSQL result from the first row to the last goes by one COPY:
// its values are the ones a cursor reads, every row comes once whatever else uses the connection
// meanwhile, and a COPY stopped or failed leaves the transaction that reads through usable.
#include <gtest/gtest.h>

#include "db/core/batch_move.h"
#include "db/core/errors.h"
#include "db/core/session.h"
#include "db/core/statement_progress.h"
#include "tests/db/pg_fixture.h"
#include "tests/support/temp_dir.h"

using testsupport::PgDatabaseFixture;

namespace {

constexpr std::size_t kRun = 5000;  // a batch move's read

// The statement the server runs for the fixture's database on the other connection.
std::string serverStatement(const PgDatabaseFixture& f) {
    return f.psql("SELECT left(query, 6) FROM pg_stat_activity WHERE datname = current_database()"
                  " AND pid <> pg_backend_pid() AND backend_type = 'client backend'");
}

std::vector<std::int64_t> firstColumn(const std::vector<db::Row>& rows) {
    std::vector<std::int64_t> out;
    for (const auto& r : rows) out.push_back(r.at(0).integerValue());
    return out;
}

std::vector<std::int64_t> sequence(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> out;
    for (std::int64_t n = from; n <= to; ++n) out.push_back(n);
    return out;
}

}  // namespace

TEST(PgCopyReader, ReadsTheValuesACursorReads) {
    PgDatabaseFixture f(
        "CREATE TABLE odd(id int, t text, b bytea, d numeric(14,4), day date, at timestamptz, yes boolean, a int[], j jsonb,"
        " f float8, iv interval);"
        "INSERT INTO odd VALUES"
        " (1, E'tab\\there\\nnew line\\r\\\\back\\\\slash', '\\x00ff5c0a09'::bytea, -12.3456, '2024-02-29',"
        "  '2024-03-01 12:34:56.789+02', true, '{1,NULL,3}', '{\"k\": \"v\\tw\"}', 1.5e300, '1 day 02:03:04'),"
        " (2, '\\N', '\\x'::bytea, 0, '0001-01-01', 'infinity', false, '{}', 'null', 'NaN', '-3 months'),"
        " (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
        " (4, 'Zoë – ✓ 𝄞 \x01\x7f', 'abc'::bytea, 99999999.9999, '2000-01-01', '1999-12-31 23:59:59.999999+00', NULL,"
        "  '{-2147483648}', '[1, 2.50, \"x\"]', -0.0, '0'),"
        " (5, '', '\\x5c'::bytea, -0.0001, '9999-12-31', '-infinity', true, NULL, '{}', 'Infinity', '1 mon');");
    db::Connection& c = f.session().OpenDatabase("PGDB").connection();
    const std::string query = "SELECT * FROM odd ORDER BY id";
    std::vector<db::Row> byCursor, byCopy;
    c.execute(query, false).cursor->read(0, kRun, byCursor, nullptr);
    {
        auto through = c.readThrough();
        ASSERT_TRUE(through);
        auto cursor = c.execute(query, false).cursor;
        ASSERT_EQ(cursor->read(0, kRun, byCopy, nullptr), 5u);
    }
    {
        // As the window's export reads: with a progress hook listening, which the COPY reports to.
        db::StatementProgressScope scope([] { return true; });
        auto through = c.readThrough();
        auto cursor = c.execute(query, false).cursor;
        std::vector<db::Row> heard;
        ASSERT_EQ(cursor->read(0, kRun, heard, nullptr), 5u);
        for (std::size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(heard[i][1].AsString(), byCopy[i][1].AsString());
    }
    ASSERT_EQ(byCursor.size(), 5u);
    for (std::size_t i = 0; i < byCursor.size(); ++i)
        for (std::size_t k = 0; k < byCursor[i].size(); ++k) {
            SCOPED_TRACE("row " + std::to_string(i + 1) + ", column " + std::to_string(k + 1));
            EXPECT_EQ(byCopy[i][k].isNull(), byCursor[i][k].isNull());
            EXPECT_EQ(byCopy[i][k].AsString(), byCursor[i][k].AsString());
            if (byCursor[i][k] == byCursor[i][k]) {  // NaN is equal to nothing
                EXPECT_EQ(byCopy[i][k], byCursor[i][k]);
            }
        }
}

TEST(PgCopyReader, EveryRowComesOnceWhateverElseUsesTheConnection) {
    PgDatabaseFixture f("CREATE TABLE big AS SELECT n FROM generate_series(1, 40000) n;");
    db::Connection& c = f.session().OpenDatabase("PGDB").connection();
    // Read outside a transaction until its cursor is held: it keeps the rows as they were then.
    auto cursor = c.execute("SELECT n FROM big ORDER BY n", false).cursor;
    std::vector<db::Row> seen;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(cursor->read(i * 10, 10, seen, nullptr), 10u);
    // Rows gone since: the move's transaction does not see them, the held cursor does.
    f.psql("DELETE FROM big WHERE n > 39990");
    db::StatementProgressScope scope([] { return true; });  // as the window's export reads
    auto through = c.readThrough();
    std::vector<db::Row> rows;
    ASSERT_EQ(cursor->read(0, kRun, rows, nullptr), kRun);
    EXPECT_EQ(serverStatement(f), "COPY (\n");

    // The window's look at some rows of the same result, and another statement on the connection.
    std::vector<db::Row> look;
    ASSERT_EQ(cursor->read(10, 128, look, nullptr), 128u);
    EXPECT_EQ(firstColumn(look), sequence(11, 138));
    std::vector<db::Row> other;
    c.execute("SELECT count(*) FROM big", false).cursor->read(0, 1, other, nullptr);
    EXPECT_EQ(other.at(0).at(0), db::Value::integer(39990));

    while (cursor->read(static_cast<std::int64_t>(rows.size()), kRun, rows, nullptr) == kRun) {
    }
    EXPECT_EQ(firstColumn(rows), sequence(1, 39990));
    // The pass ends where the COPY ended, not with the cursor's rows past it.
    EXPECT_EQ(cursor->read(static_cast<std::int64_t>(rows.size()), kRun, rows, nullptr), 0u);

    // A pass again from the first row (a move that starts over), also one that starts over
    // while a COPY is under way, reads every row again.
    rows.clear();
    ASSERT_EQ(cursor->read(0, kRun, rows, nullptr), kRun);
    ASSERT_EQ(cursor->read(kRun, kRun, rows, nullptr), kRun);
    rows.clear();
    while (cursor->read(static_cast<std::int64_t>(rows.size()), kRun, rows, nullptr) == kRun) {
    }
    EXPECT_EQ(firstColumn(rows), sequence(1, 39990));
}

TEST(PgCopyReader, AStoppedOrFailedCopyLeavesTheConnectionUsable) {
    PgDatabaseFixture f("CREATE TABLE big AS SELECT n FROM generate_series(1, 40000) n;");
    db::Connection& c = f.session().OpenDatabase("PGDB").connection();
    const auto countOfBig = [&] {
        std::vector<db::Row> rows;
        c.execute("SELECT count(*) FROM big", false).cursor->read(0, 1, rows, nullptr);
        return rows.at(0).at(0);
    };
    {
        // The move stops after its first run: the rest is not read, and nothing stays open.
        auto through = c.readThrough();
        auto cursor = c.execute("SELECT n FROM big ORDER BY n", false).cursor;
        std::vector<db::Row> rows;
        ASSERT_EQ(cursor->read(0, kRun, rows, nullptr), kRun);
        through.reset();
        EXPECT_EQ(countOfBig(), db::Value::integer(40000));
    }
    EXPECT_EQ(f.psql("SELECT state FROM pg_stat_activity WHERE datname = current_database()"
                     " AND pid <> pg_backend_pid() AND backend_type = 'client backend'"),
              "idle\n");
    {
        // The query fails at row 20000: the runs before it come, then its error; the transaction
        // that reads through goes on.
        auto through = c.readThrough();
        auto cursor = c.execute("SELECT n, 1 / (n - 20000) AS q FROM big", false).cursor;
        std::vector<db::Row> rows;
        std::string error;
        try {
            while (cursor->read(static_cast<std::int64_t>(rows.size()), kRun, rows, nullptr) == kRun) {
            }
        } catch (const db::EDatabaseError& e) {
            error = e.what();
        }
        EXPECT_NE(error.find("division by zero"), std::string::npos) << error;
        EXPECT_EQ(firstColumn(rows), sequence(1, 15000));
        EXPECT_EQ(countOfBig(), db::Value::integer(40000));
    }
}

// A move into another connection whose server refuses a record starts again from the first row
// while the COPY of its source is under way: the source is read again from its first row, as it
// was when the move began (rows deleted meanwhile by another connection come again), and every
// other row goes in once.
TEST(PgCopyReader, AMoveThatStartsAgainReadsItsSourceAgainFromTheFirstRow) {
    PgDatabaseFixture f(
        "CREATE TABLE big AS SELECT n, 'name ' || n AS name FROM generate_series(1, 30000) n;"
        "UPDATE big SET name = 'a name much too long' WHERE n = 20000; CREATE TABLE dest(n int, name varchar(10));");
    // Two aliases of the one database: two connections.
    testsupport::writeFile(f.dir().file("two.ini"),
                           f.aliasSection("PGDB", "USER=tabulark\n") + f.aliasSection("OTHER", "USER=tabulark\n"));
    db::TSession session;
    session.SetConfigPath(f.dir().file("two.ini"));
    db::TQuery source;
    source.SetSession(&session);
    source.SetDatabaseName("PGDB");
    source.SQL().Add("SELECT n, name FROM big ORDER BY n");
    db::TTable destination;
    destination.SetSession(&session);
    destination.SetDatabaseName("OTHER");
    destination.SetTableName("dest");
    db::TBatchMove move;
    move.Source = &source;
    move.Destination = &destination;
    move.Mode = db::batAppend;
    move.AbortOnKeyViol = move.AbortOnProblem = false;
    bool deleted = false;
    move.OnProgress = [&](std::int64_t) {
        if (!deleted) f.psql("DELETE FROM big WHERE n > 29990");
        deleted = true;
        return true;
    };
    EXPECT_EQ(move.Execute(), 29999);
    ASSERT_EQ(move.ProblemCount(), 1);
    EXPECT_EQ(move.RefusedRecords().at(0).sourceRecord, 20000);
    EXPECT_EQ(f.psql("SELECT count(*), count(DISTINCT n), sum(n) FROM dest"), "29999|29999|449995000\n");
}

// A COPY that waits (here for a lock that another connection holds) reports while it waits, and
// the progress hook's stop cancels it: the read fails as cancelled, adds no row, and does not run
// the query again; the connection goes on.
TEST(PgCopyReader, AWaitingCopyIsCancelledByTheProgressHook) {
    PgDatabaseFixture f("CREATE TABLE big AS SELECT n FROM generate_series(1, 40000) n;");
    db::Connection& c = f.session().OpenDatabase("PGDB").connection();
    auto cursor = c.execute("SELECT n FROM big", false).cursor;
    db::TSession other;
    other.SetConfigPath(f.dir().file("aliases.ini"));
    db::Connection& locker = other.OpenDatabase("PGDB").connection();
    locker.startTransaction(db::tiReadCommitted);
    locker.execute("LOCK TABLE big IN ACCESS EXCLUSIVE MODE", false);
    {
        auto through = c.readThrough();
        int reports = 0;
        db::StatementProgressScope scope([&] { return ++reports < 3; });
        std::vector<db::Row> rows;
        db::ErrorKind kind = db::ErrorKind::Other;
        try {
            cursor->read(0, kRun, rows, nullptr);
            ADD_FAILURE() << "the read was not cancelled";
        } catch (const db::EDatabaseError& e) {
            kind = e.Kind();
        }
        EXPECT_EQ(kind, db::ErrorKind::Cancelled);
        EXPECT_TRUE(scope.Cancelled());
        EXPECT_EQ(reports, 3);
        EXPECT_TRUE(rows.empty());
    }
    locker.rollback();
    std::vector<db::Row> rows;
    c.execute("SELECT count(*) FROM big", false).cursor->read(0, 1, rows, nullptr);
    EXPECT_EQ(rows.at(0).at(0), db::Value::integer(40000));
}
