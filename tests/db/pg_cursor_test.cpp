// Reading PostgreSQL results outside a transaction: a look at some rows of a big result runs only
// as much of the query as the look needs (the server neither runs nor keeps the whole of it), the
// rows are the same at any position, and a reader that goes on from the start gets every row.
#include <gtest/gtest.h>

#include "db/core/session.h"
#include "tests/db/pg_fixture.h"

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
