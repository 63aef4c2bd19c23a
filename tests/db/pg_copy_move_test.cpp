// Copies into a PostgreSQL database (the pg_cluster fixture), checked with psql, and out of it into table
// files; sources that read their destination.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "db/core/batch_move.h"
#include "db/core/errors.h"
#include "tests/db/db_fixture.h"
#include "tests/db/pg_fixture.h"

using testsupport::PgDatabaseFixture;

namespace {

struct PgMove {
    PgDatabaseFixture f{
        "CREATE TABLE big AS SELECT n FROM generate_series(1, 12000) n;"
        "CREATE TABLE dest(id int PRIMARY KEY, name text); INSERT INTO dest VALUES (1, 'old'), (2, 'old');"};
    db::TQuery source;
    db::TTable destination;
    db::TBatchMove move;
    std::vector<std::int64_t> seen;

    PgMove() {
        source.SetSession(&f.session());
        source.SetDatabaseName("PGDB");
        destination.SetSession(&f.session());
        destination.SetDatabaseName("PGDB");
        destination.SetTableName("dest");
        move.Source = &source;
        move.Destination = &destination;
    }
    void from(const std::string& sql) {
        source.Close();
        source.SQL().Clear();
        source.SQL().Add(sql);
    }
    void answer(std::function<bool(std::int64_t)> then) {
        seen.clear();
        move.OnProgress = [this, then](std::int64_t moved) {
            seen.push_back(moved);
            return then(moved);
        };
    }
    std::string tables() {
        return f.psql("SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class "
                      "WHERE relkind = 'r' AND relnamespace = 'public'::regnamespace");
    }
};

}  // namespace

// A copy onto an existing table builds the new one aside and swaps it in at the end: while
// other results of the connection are open, a cancel leaves the old table and nothing else,
// and the whole copy replaces it.
TEST(PgCopyMove, ACopyReplacesTheTableOnlyOnceEveryRowIsIn) {
    PgMove m;
    const std::string tables = m.tables();
    auto other = std::make_unique<db::TQuery>();
    other->SetSession(&m.f.session());
    other->SetDatabaseName("PGDB");
    other->SQL().Add("SELECT n FROM big ORDER BY n");
    other->Open();
    m.move.Mode = db::batCopy;
    m.from("SELECT n AS id, 'new ' || n AS name FROM big ORDER BY n");
    m.answer([](std::int64_t) { return false; });
    EXPECT_EQ(m.move.Execute(), 0);
    EXPECT_TRUE(m.move.Cancelled());
    EXPECT_EQ(m.f.psql("SELECT id, name FROM dest ORDER BY id"), "1|old\n2|old\n");
    EXPECT_EQ(m.tables(), tables);
    m.answer([](std::int64_t) { return true; });
    EXPECT_EQ(m.move.Execute(), 12000);
    EXPECT_EQ(m.f.psql("SELECT count(*), max(id), min(name) FROM dest"), "12000|12000|new 1\n");
    EXPECT_EQ(m.tables(), tables);
    EXPECT_EQ(other->RowAt(500)->at(0).AsInteger(), 501);
}

// A backend terminated in the middle of a copy loses the connection: the move fails, and the
// server rolls back everything of the new table.
TEST(PgCopyMove, ACopyWhoseBackendIsTerminatedLeavesTheOldTable) {
    PgMove m;
    const std::string tables = m.tables();
    m.move.Mode = db::batCopy;
    m.from("SELECT n AS id, 'new ' || n AS name FROM big ORDER BY n");
    m.answer([&](std::int64_t) {
        m.f.psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                 "WHERE datname = current_database() AND pid <> pg_backend_pid()");
        return true;
    });
    EXPECT_THROW(m.move.Execute(), db::EDatabaseError);
    EXPECT_EQ(m.seen, std::vector<std::int64_t>({5000}));
    EXPECT_EQ(m.f.psql("SELECT id, name FROM dest ORDER BY id"), "1|old\n2|old\n");
    EXPECT_EQ(m.tables(), tables);
}

// The planner says which tables a query reads, through views too: only a source that reads the
// destination is read aside (a step with nothing moved for each batch read) before rows go in.
TEST(PgCopyMove, OnlyASourceThatReadsTheDestinationIsReadAsideFirst) {
    PgMove m;
    m.f.psql("CREATE VIEW dest_view AS SELECT id, name FROM dest");
    m.move.Mode = db::batAppend;
    m.answer([](std::int64_t) { return true; });
    m.from("SELECT n + 10 AS id, 'dest' AS name FROM big WHERE 'dest' <> 'dest_view' ORDER BY n");
    EXPECT_EQ(m.move.Execute(), 12000);
    EXPECT_EQ(m.seen, std::vector<std::int64_t>({5000, 10000, 12000}));
    m.from("SELECT id + 20000 AS id, name FROM dest_view");
    m.answer([](std::int64_t) { return true; });
    EXPECT_EQ(m.move.Execute(), 12002);
    EXPECT_EQ(m.seen, std::vector<std::int64_t>({0, 0, 5000, 10000, 12002}));
    EXPECT_EQ(m.f.psql("SELECT count(*), count(DISTINCT id) FROM dest"), "24004|24004\n");
}

// A copy from PostgreSQL into new table files: a bigint or an oid, whose values go beyond 32
// bits, takes a Paradox BCD or a text FLOAT that holds every one; an integer keeps a Long or a
// LONGINT.
TEST(PgCopyMove, ACopyIntoTableFilesKeepsEveryBigintAndAnIntegerStaysALong) {
    PgDatabaseFixture f("CREATE TABLE src(id integer, big bigint, o oid);"
                        "INSERT INTO src VALUES (2147483647, 9223372036854775807, 4294967295),"
                        " (-2147483647, -9223372036854775808, 0);",
                        "[FILES]\nDRIVER=STANDARD\nPATH=files\n");
    std::filesystem::create_directories(f.dir().file("files"));
    db::TQuery source;
    source.SetSession(&f.session());
    source.SetDatabaseName("PGDB");
    source.SQL().Add("SELECT id, big, o FROM src ORDER BY id DESC");
    db::TTable destination;
    destination.SetSession(&f.session());
    destination.SetDatabaseName("FILES");
    for (const char* table : {"ints.db", "ints.txt"}) {
        SCOPED_TRACE(table);
        destination.SetTableName(table);
        db::TBatchMove move;
        move.Source = &source;
        move.Destination = &destination;
        move.Mode = db::batCopy;
        EXPECT_EQ(move.Execute(), 2);
        EXPECT_EQ(move.ProblemCount(), 0);
        destination.Open();
        const bool paradox = std::string(table) == "ints.db";
        std::vector<db::TFieldType> types;
        for (const auto& def : destination.FieldDefs()) types.push_back(def.DataType);
        EXPECT_EQ(types, (std::vector<db::TFieldType>{db::ftInteger, paradox ? db::ftBCD : db::ftFloat,
                                                      paradox ? db::ftBCD : db::ftFloat}));
        std::vector<std::string> rows;
        for (std::int64_t i = 0; const db::Row* row = destination.RowAt(i); ++i)
            rows.push_back(row->at(0).AsString() + "|" + row->at(1).AsString() + "|" + row->at(2).AsString());
        EXPECT_EQ(rows, (std::vector<std::string>{"2147483647|9223372036854775807|4294967295",
                                                  "-2147483647|-9223372036854775808|0"}));
        destination.Close();
    }
}

// A move out of PostgreSQL into another database reads its source inside a transaction of its
// own, where the cursor streams the rows (and they are read ahead) rather than the server keeping
// the whole result first; it ends with the move, and a transaction of the user's is left as it is.
TEST(PgCopyMove, AMoveOutOfPostgreSqlReadsInATransactionOfItsOwnThatEndsWithIt) {
    PgDatabaseFixture f("CREATE TABLE big AS SELECT n, 'name ' || n AS name FROM generate_series(1, 30000) n;",
                        "[FILES]\nDRIVER=STANDARD\nPATH=files\n");
    std::filesystem::create_directories(f.dir().file("files"));
    db::TDatabase& pg = f.session().OpenDatabase("PGDB");
    db::TQuery source;
    source.SetSession(&f.session());
    source.SetDatabaseName("PGDB");
    source.SQL().Add("SELECT n, name FROM big ORDER BY n");
    source.Open();
    ASSERT_EQ(source.RowAt(500)->at(0).AsInteger(), 501);
    db::TTable destination;
    destination.SetSession(&f.session());
    destination.SetDatabaseName("FILES");
    for (bool userTransaction : {false, true}) {
        SCOPED_TRACE(userTransaction ? "in the user's transaction" : "outside a transaction");
        if (userTransaction) pg.StartTransaction();
        destination.SetTableName(userTransaction ? "inside.dbf" : "outside.dbf");
        db::TBatchMove move;
        move.Source = &source;
        move.Destination = &destination;
        move.Mode = db::batCopy;
        std::vector<bool> inTransaction;
        move.OnProgress = [&](std::int64_t) {
            inTransaction.push_back(pg.InTransaction());
            return true;
        };
        EXPECT_EQ(move.Execute(), 30000);
        EXPECT_EQ(inTransaction, std::vector<bool>(7, true));
        EXPECT_EQ(pg.InTransaction(), userTransaction);
        if (userTransaction) pg.Rollback();
        destination.Open();
        std::int64_t count = 0, sum = 0;
        for (std::int64_t i = 0; const db::Row* row = destination.RowAt(i); ++i, ++count) {
            sum += row->at(0).AsInteger();
            ASSERT_EQ(row->at(1).AsString(), "name " + std::to_string(i + 1));
        }
        destination.Close();
        EXPECT_EQ(count, 30000);
        EXPECT_EQ(sum, 450015000);
        // The source goes on reading, its cursor declared again where the move's transaction ended it.
        EXPECT_EQ(source.RowAt(20000)->at(0).AsInteger(), 20001);
        EXPECT_EQ(source.RowAt(500)->at(0).AsInteger(), 501);
    }
}

// A copy from another database streams every batch into one COPY. A record the server refuses
// there (a name too long for the column its field makes) starts the copy again batch by batch:
// the refused record is passed over as always and every other row goes in; stopped at the
// refusal instead, or cancelled, the copy leaves nothing, not even its new table aside.
TEST(PgCopyMove, ACopyFromAnotherDatabaseStartsAgainBatchByBatchAtARefusal) {
    PgDatabaseFixture f("CREATE TABLE dest(id int); INSERT INTO dest VALUES (1);", "[LITE]\nDRIVER=SQLITE\nPATH=lite.sqlite\n");
    testsupport::Sqlite3(f.dir().file("lite.sqlite"),
                         "CREATE TABLE src(id INTEGER, name VARCHAR(6), born DATE);"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000)"
                         " INSERT INTO src SELECT i, CASE i WHEN 7000 THEN 'too long' ELSE 'n' || (i % 1000) END,"
                         " date('2000-01-01', '+' || i || ' days') FROM n;");
    db::TTable source, destination;
    source.SetSession(&f.session());
    source.SetDatabaseName("LITE");
    source.SetTableName("src");
    destination.SetSession(&f.session());
    destination.SetDatabaseName("PGDB");
    destination.SetTableName("dest");
    db::TBatchMove move;
    move.Source = &source;
    move.Destination = &destination;
    move.Mode = db::batCopy;
    const std::string tables = "dest\n";
    // Cancelled in the stream: nothing of the copy stays.
    move.OnProgress = [](std::int64_t) { return false; };
    EXPECT_EQ(move.Execute(), 0);
    EXPECT_TRUE(move.Cancelled());
    EXPECT_EQ(f.psql("SELECT string_agg(relname, ',') FROM pg_class WHERE relkind = 'r' AND relnamespace = 'public'::regnamespace"),
              tables);
    EXPECT_EQ(f.psql("SELECT count(*) FROM dest"), "1\n");
    move.OnProgress = nullptr;
    move.AbortOnProblem = true;
    EXPECT_THROW(move.Execute(), db::EDatabaseError);
    EXPECT_EQ(move.MovedCount(), 0);
    EXPECT_EQ(f.psql("SELECT string_agg(relname, ',') FROM pg_class WHERE relkind = 'r' AND relnamespace = 'public'::regnamespace"),
              tables);
    EXPECT_EQ(f.psql("SELECT count(*) FROM dest"), "1\n");

    move.AbortOnProblem = false;
    std::vector<std::int64_t> seen;
    move.OnProgress = [&](std::int64_t moved) {
        seen.push_back(moved);
        return true;
    };
    EXPECT_EQ(move.Execute(), 11999);
    // The stream's steps, then the same again from the start, batch by batch.
    EXPECT_FALSE(std::is_sorted(seen.begin(), seen.end())) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen.back(), 11999);
    ASSERT_EQ(move.ProblemCount(), 1);
    EXPECT_EQ(move.RefusedRecords()[0].sourceRecord, 7000);
    EXPECT_EQ(move.RefusedRecords()[0].kind, db::ErrorKind::BadValue);
    EXPECT_EQ(f.psql("SELECT count(*), sum(\"id\"), count(DISTINCT \"born\"), max(\"born\") FROM dest"),
              "11999|71999000|11999|2032-11-08\n");
    EXPECT_EQ(f.psql("SELECT string_agg(relname, ',') FROM pg_class WHERE relkind = 'r' AND relnamespace = 'public'::regnamespace"),
              tables);

    // Inside the user's transaction the stream and its restart leave the transaction usable:
    // the copy is there for the commit, and gone with a rollback.
    db::TDatabase& database = f.session().OpenDatabase("PGDB");
    destination.SetTableName("dest2");
    for (const bool commit : {false, true}) {
        database.StartTransaction();
        EXPECT_EQ(move.Execute(), 11999);
        EXPECT_EQ(move.ProblemCount(), 1);
        if (commit)
            database.Commit();
        else
            database.Rollback();
        EXPECT_EQ(f.psql("SELECT count(*) FROM pg_class WHERE relname = 'dest2'"), commit ? "1\n" : "0\n");
    }
    EXPECT_EQ(f.psql("SELECT count(*), sum(\"id\") FROM dest2"), "11999|71999000\n");
    EXPECT_EQ(f.psql("SELECT count(*) FROM pg_class WHERE relname LIKE 'tabulark_new%'"), "0\n");
}

// The stream itself: binary batches go into one COPY, a batch without a binary form goes as a
// text COPY of its own between them, and nothing of it lands before close() or without it.
TEST(PgCopyMove, AStreamTakesBinaryAndTextBatchesInOrderAndOnlyWhenClosed) {
    PgDatabaseFixture f("CREATE TABLE t(n int, v text); CREATE TABLE m(n int, price money, note text);");
    db::TDatabase& database = f.session().OpenDatabase("PGDB");
    db::Connection& c = database.connection();
    const auto rows = [](int from, int count) {
        std::vector<db::Row> out;
        for (int i = from; i < from + count; ++i) out.push_back({db::Value::integer(i), db::Value::string("v" + std::to_string(i))});
        return out;
    };
    database.StartTransaction();
    {
        auto writer = c.streamWriter("t", {"n", "v"});
        ASSERT_TRUE(writer);
        EXPECT_TRUE(writer->streams());
        writer->start(rows(1, 100));
        EXPECT_EQ(writer->finish(), 100);
        std::vector<db::Row> text = rows(101, 100);
        text[50][0] = db::Value::string("151");  // the server reads it from text
        writer->prepare(text);
        writer->start(text);
        EXPECT_EQ(writer->finish(), 100);
        writer->start(rows(201, 100));
        EXPECT_EQ(writer->finish(), 100);
        writer->close();
        // Dropped without close(): its rows go.
        auto dropped = c.streamWriter("t", {"n", "v"});
        dropped->start(rows(1000, 10));
        dropped->finish();
    }
    database.Commit();
    EXPECT_EQ(f.psql("SELECT count(*), count(DISTINCT n), min(n), max(n), sum(n) FROM t"), "300|300|1|300|45150\n");
    EXPECT_EQ(f.psql("SELECT v FROM t WHERE n = 151"), "v151\n");

    // A table with a column that has no binary form (money) streams text; a value the text
    // cannot carry fails the stream as a refused record.
    const auto priced = [](int n, const char* price) {
        return db::Row{db::Value::integer(n), db::Value::decimal(*db::Decimal::parse(price)), db::Value::string("a\tb")};
    };
    database.StartTransaction();
    {
        auto writer = c.streamWriter("m", {"n", "price", "note"});
        writer->start({priced(1, "1.50"), {db::Value::integer(2)}});
        EXPECT_EQ(writer->finish(), 2);
        writer->start({priced(3, "2")});
        EXPECT_EQ(writer->finish(), 1);
        writer->close();
        auto refused = c.streamWriter("m", {"n", "price", "note"});
        refused->start({priced(4, "1"), {db::Value::integer(5), db::Value(), db::Value::string(std::string("a\0b", 3))}});
        try {
            refused->finish();
            ADD_FAILURE() << "a NUL went into the stream";
        } catch (const db::EDatabaseError& e) {
            EXPECT_TRUE(e.RefusedRow()) << e.what();
        }
    }
    database.Commit();
    EXPECT_EQ(f.psql("SELECT n, price::numeric, note FROM m ORDER BY n"), "1|1.50|a\tb\n2||\n3|2.00|a\tb\n");
}
