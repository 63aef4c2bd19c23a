// Reading PostgreSQL results outside a transaction: a look at some rows of a big result runs only
// as much of the query as the look needs (the server neither runs nor keeps the whole of it), the
// rows are the same at any position, and a reader that goes on from the start gets every row.
#include <gtest/gtest.h>

#include "db/core/batch_move.h"
#include "db/core/session.h"
#include "tests/db/pg_fixture.h"
#include "tests/db/query_helpers.h"

using testsupport::CursorText;
using testsupport::PgDatabaseFixture;

namespace {

// Every row of the result as "n:v", read in blocks of `block` from the start.
std::vector<std::int64_t> readAll(db::Cursor& cursor, std::size_t block) {
    std::vector<db::Row> rows;
    while (cursor.read(static_cast<std::int64_t>(rows.size()), block, rows, nullptr) == block) {
    }
    std::vector<std::int64_t> out;
    for (const auto& r : rows) out.push_back(r.at(0).integerValue());
    return out;
}

}  // namespace

TEST(PgCursor, ALookAtABigResultRunsOnlyWhatItReads) {
    // Each row the view makes takes a number of the sequence: how many it took says how much of
    // the query ran.
    PgDatabaseFixture f(
        "CREATE SEQUENCE made; CREATE TABLE big AS SELECT n FROM generate_series(1, 100000) n;"
        "CREATE VIEW counted AS SELECT n, nextval('made') AS made FROM big; CREATE SEQUENCE once;");
    db::Connection& c = f.session().OpenDatabase("PGDB").connection();
    auto cursor = c.execute("SELECT * FROM counted", false).cursor;
    std::vector<db::Row> rows;
    ASSERT_EQ(cursor->read(0, 50, rows, nullptr), 50u);
    ASSERT_EQ(cursor->read(2000, 3, rows, nullptr), 3u);
    ASSERT_EQ(cursor->read(50, 2, rows, nullptr), 2u);
    EXPECT_EQ(rows[0][0], db::Value::integer(1));
    EXPECT_EQ(rows[50][0], db::Value::integer(2001));
    EXPECT_EQ(rows[53][0], db::Value::integer(51));
    const std::int64_t made = std::stoll(f.psql("SELECT last_value FROM made"));
    EXPECT_LT(made, 10000) << "the whole query ran";
    EXPECT_EQ(cursor->rowCount(), 100000);

    // A query that calls a function runs once, however it is read.
    auto once = c.execute("SELECT nextval('once') FROM big WHERE n <= 10", false).cursor;
    rows.clear();
    EXPECT_EQ(once->read(5, 2, rows, nullptr), 2u);
    EXPECT_EQ(once->read(0, 1, rows, nullptr), 1u);
    EXPECT_EQ(once->rowCount(), 10);
    EXPECT_EQ(f.psql("SELECT last_value FROM once"), "10\n");

    // Read from the start to the end, the rows come whole and in order, inside a transaction too.
    auto plain = c.execute("SELECT n FROM big ORDER BY n", false).cursor;
    std::vector<std::int64_t> all = readAll(*plain, 128);
    ASSERT_EQ(all.size(), 100000u);
    for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], static_cast<std::int64_t>(i) + 1);
    c.startTransaction(db::tiReadCommitted);
    EXPECT_EQ(readAll(*plain, 5000), all);
    c.rollback();
    EXPECT_EQ(readAll(*c.execute("SELECT n FROM big ORDER BY n", false).cursor, 7000), all);
}

// Long forward reads have the next rows asked for ahead: whatever else runs on the connection
// before the next read (another result's reads, a write, a transaction, its count), and wherever
// that read goes, it answers the rows of its position.
TEST(PgCursor, RowsAskedForAheadAreTheRowsOfTheNextReadWhateverRunsBetween) {
    PgDatabaseFixture f("CREATE TABLE big AS SELECT n FROM generate_series(1, 60000) n; CREATE TABLE log(n int);");
    db::Connection& c = f.session().OpenDatabase("PGDB").connection();
    auto cursor = c.execute("SELECT n FROM big ORDER BY n", false).cursor;
    auto other = c.execute("SELECT n FROM big ORDER BY n DESC", false).cursor;
    std::vector<db::Row> rows, others;
    const auto at = [&](std::size_t i) { return rows.at(i).at(0).integerValue(); };
    // Past the first reads, each of which runs the query anew, the held cursor reads ahead.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(cursor->read(i * 5000, 5000, rows, nullptr), 5000u);
    ASSERT_EQ(other->read(0, 5000, others, nullptr), 5000u);
    c.execute("INSERT INTO log VALUES (1)", false);
    ASSERT_EQ(cursor->read(25000, 5000, rows, nullptr), 5000u);
    c.startTransaction(db::tiReadCommitted);
    c.execute("INSERT INTO log VALUES (2)", false);
    c.commit();
    ASSERT_EQ(cursor->read(30000, 5000, rows, nullptr), 5000u);
    // Elsewhere than ahead, then the count, then on from where it left off.
    ASSERT_EQ(cursor->read(10, 5000, rows, nullptr), 5000u);
    EXPECT_EQ(cursor->rowCount(), 60000);
    ASSERT_EQ(cursor->read(35000, 5000, rows, nullptr), 5000u);
    ASSERT_EQ(cursor->read(40000, 25000, rows, nullptr), 20000u);
    ASSERT_EQ(rows.size(), 65000u);
    for (std::size_t i = 0; i < 35000; ++i) ASSERT_EQ(at(i), static_cast<std::int64_t>(i) + 1) << i;
    for (std::size_t i = 0; i < 5000; ++i) ASSERT_EQ(at(35000 + i), static_cast<std::int64_t>(i) + 11) << i;
    for (std::size_t i = 40000; i < 65000; ++i) ASSERT_EQ(at(i), static_cast<std::int64_t>(i) - 4999) << i;
    EXPECT_EQ(others.back().at(0).integerValue(), 55001);
    EXPECT_EQ(f.psql("SELECT string_agg(n::text, ',' ORDER BY n) FROM log"), "1,2\n");
    // A move within the database reads ahead while the same connection takes the batches.
    c.execute("CREATE TABLE copy AS SELECT n FROM big WHERE false", false);
    db::TQuery source;
    source.SetSession(&f.session());
    source.SetDatabaseName("PGDB");
    source.SQL().Add("SELECT n FROM big ORDER BY n");
    db::TTable destination;
    destination.SetSession(&f.session());
    destination.SetDatabaseName("PGDB");
    destination.SetTableName("copy");
    db::TBatchMove move;
    move.Source = &source;
    move.Destination = &destination;
    EXPECT_EQ(move.Execute(), 60000);
    EXPECT_EQ(f.psql("SELECT count(*), count(DISTINCT n), sum(n) FROM copy"), "60000|60000|1800030000\n");
}

// A query that the server plans as one aggregate without groups (the window's record count) runs
// as it is, holding no cursor, so that its plan may use parallel workers; any other query with an
// aggregate still reads through a cursor. Inside a transaction the count sees its rows.
TEST(PgCursor, AnUngroupedAggregateRunsAsItIsWithoutACursor) {
    struct Case {
        const char* sql;
        const char* rows;  // the values, "|" between columns, "," between rows
        int cursorsHeld;
    };
    const Case cases[] = {
        {"Select Count(*) From big", "100000", 0},
        {"SELECT sum(n), max(n) FROM big WHERE n > 10", "5000049945|100000", 0},
        {"select SUM(n) from big having sum(n) < 0", "", 0},
        {"SELECT n % 2, count(*) FROM big GROUP BY 1 ORDER BY 1", "0|50000,1|50000", 1},
        {"SELECT count(*) OVER () FROM big WHERE n <= 2", "2,2", 1},
        {"SELECT count(*) FROM big LIMIT 1", "100000", 1},
    };
    PgDatabaseFixture f("CREATE TABLE big AS SELECT n FROM generate_series(1, 100000) n;");
    db::Connection& c = f.session().OpenDatabase("PGDB").connection();
    const auto cursorsHeld = [&] { return CursorText(*c.execute("SELECT count(*) FROM pg_cursors", false).cursor); };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sql);
        auto cursor = c.execute(k.sql, false).cursor;
        EXPECT_EQ(CursorText(*cursor), k.rows);
        EXPECT_EQ(cursorsHeld(), std::to_string(k.cursorsHeld));
    }
    c.startTransaction(db::tiReadCommitted);
    c.execute("DELETE FROM big WHERE n > 10", false);
    EXPECT_EQ(CursorText(*c.execute("SELECT count(*) FROM big", false).cursor), "10");
    EXPECT_THROW(c.execute("SELECT count(*) FROM nowhere", false), db::EDatabaseError);
    EXPECT_EQ(CursorText(*c.execute("SELECT count(*) FROM big", false).cursor), "10");
    c.rollback();
    EXPECT_EQ(f.psql("SELECT count(*) FROM big"), "100000\n");
}
