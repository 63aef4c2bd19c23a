// Batch moves into PostgreSQL: refused records carry the server's SQLSTATE and kind; an append from
// another database lands whole or not at all; a backend terminated during a move ends it as a lost
// connection that says what stays, not as refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "db/core/batch_move.h"
#include "db/core/errors.h"
#include "tests/db/pg_fixture.h"

using testsupport::PgDatabaseFixture;

namespace {

struct PgMove {
    PgDatabaseFixture f;
    db::TTable source;
    db::TTable destination;

    // A table directory FILES beside the database, whose big.dbf holds `rows` records (N, V).
    PgMove(const std::string& schema, const std::vector<db::Row>& rows) : f(schema, "[FILES]\nDRIVER=STANDARD\nPATH=files\n") {
        std::filesystem::create_directories(f.dir().file("files"));
        db::Connection& files = f.session().OpenDatabase("FILES").connection();
        files.createTable("big.dbf", {{1, "N", db::ftInteger, 0, 0, false}, {2, "V", db::ftString, 10, 0, false}});
        files.appendRows("big.dbf", {"N", "V"}, rows);
        source.SetSession(&f.session());
        source.SetDatabaseName("FILES");
        source.SetTableName("big.dbf");
        destination.SetSession(&f.session());
        destination.SetDatabaseName("PGDB");
        destination.SetTableName("dest");
    }
    db::TBatchMove move() {
        db::TBatchMove m;
        m.Source = &source;
        m.Destination = &destination;
        m.AbortOnKeyViol = m.AbortOnProblem = false;
        return m;
    }
};

}  // namespace

TEST(PgBatchMove, RefusedRecordsCarryTheServersStateAndTheOthersGoIn) {
    PgMove pm("CREATE TABLE dest(id integer PRIMARY KEY, n integer); INSERT INTO dest VALUES (2, 0);",
              {{db::Value::integer(1), db::Value::string("1")},
               {db::Value::integer(2), db::Value::string("2")},
               {db::Value::integer(3), db::Value::string("x")},
               {db::Value::integer(4), db::Value::string("4")}});
    auto move = pm.move();
    move.Mappings.Add("id=N");
    move.Mappings.Add("n=V");
    EXPECT_EQ(move.Execute(), 2);
    ASSERT_EQ(move.ProblemCount(), 2);
    const auto& r = move.RefusedRecords();
    EXPECT_EQ(r[0].sourceRecord, 2);
    EXPECT_EQ(r[0].kind, db::ErrorKind::Constraint);
    EXPECT_EQ(r[0].code, "23505");
    EXPECT_EQ(r[1].sourceRecord, 3);
    EXPECT_EQ(r[1].kind, db::ErrorKind::BadValue);
    EXPECT_EQ(r[1].code, "22P02");
    EXPECT_EQ(pm.f.psql("SELECT string_agg(id || ':' || n, ',' ORDER BY id) FROM dest"), "1:1,2:0,4:4\n");
}

// An append from another database streams into one COPY: nothing lands before its end (another
// connection sees none of it), a lost connection undoes it whole and says so, and a cancel keeps
// exactly the records handed over, in the user's transaction too. Text into an integer column has
// no binary form: each such batch goes as a text COPY of its own, in the same transaction.
TEST(PgBatchMove, AnAppendFromAnotherDatabaseLandsWholeOrNotAtAll) {
    enum class At { LoseConnection, Cancel };
    struct Case {
        const char* name;
        At at;
        bool inTransaction;
        std::int64_t moved;
        const char* held;  // count(*) after the move, the transaction committed
        const char* vType;
    };
    const Case cases[] = {
        {"a lost connection", At::LoseConnection, false, 0, "1\n", "text"},
        {"a lost connection, every batch as text", At::LoseConnection, false, 0, "1\n", "integer"},
        {"a cancel", At::Cancel, false, 5000, "5001\n", "text"},
        {"a cancel, every batch as text", At::Cancel, false, 5000, "5001\n", "integer"},
        {"a cancel in a transaction", At::Cancel, true, 5000, "5001\n", "text"},
    };
    std::vector<db::Row> rows;
    for (int i = 1; i <= 12000; ++i) rows.push_back({db::Value::integer(i), db::Value::string(std::to_string(i))});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PgMove pm(std::string("CREATE TABLE dest(n integer, v ") + c.vType + "); INSERT INTO dest VALUES (0, '0');", rows);
        auto move = pm.move();
        db::Connection& pg = pm.f.session().OpenDatabase("PGDB").connection();
        if (c.inTransaction) pg.startTransaction(db::tiReadCommitted);
        std::string seenMeanwhile;
        move.OnProgress = [&](std::int64_t moved) {
            if (moved != 5000) return true;
            seenMeanwhile = pm.f.psql("SELECT count(*) FROM dest");
            if (c.at == At::Cancel) return false;
            pm.f.psql(
                "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity"
                " WHERE datname = current_database() AND pid <> pg_backend_pid()");
            return true;
        };
        try {
            EXPECT_EQ(move.Execute(), c.moved);
            EXPECT_EQ(c.at, At::Cancel);
            EXPECT_TRUE(move.Cancelled());
        } catch (const db::EDatabaseError& e) {
            EXPECT_EQ(c.at, At::LoseConnection);
            EXPECT_EQ(e.Kind(), db::ErrorKind::ConnectionLost) << e.what();
            EXPECT_NE(std::string(e.what()).find("\nNothing was moved: the append was undone and dest is as it was before it."),
                      std::string::npos)
                << e.what();
            EXPECT_TRUE(move.Failed());
        }
        EXPECT_EQ(seenMeanwhile, "1\n");
        EXPECT_EQ(move.MovedCount(), c.moved);
        EXPECT_EQ(move.ProblemCount(), 0);
        if (c.inTransaction) {
            EXPECT_EQ(pm.f.psql("SELECT count(*) FROM dest"), "1\n");
            pg.commit();
        }
        EXPECT_EQ(pm.f.psql("SELECT count(*) FROM dest"), c.held);
    }
}

namespace {

// 12,000 records N = 1.., V = N as text but for the records `bad`, whose V is "x".
std::vector<db::Row> numbered(const std::vector<int>& bad) {
    std::vector<db::Row> rows;
    for (int i = 1; i <= 12000; ++i) {
        const bool refused = std::find(bad.begin(), bad.end(), i) != bad.end();
        rows.push_back({db::Value::integer(i), db::Value::string(refused ? "x" : std::to_string(i))});
    }
    return rows;
}

}  // namespace

// The next batch is read from the source while the server takes the one before: a record refused
// in the second batch, found after the third was read, still refuses only itself or stops the move
// right at it, in or out of the user's transaction, and the counts are what the table holds.
TEST(PgBatchMove, ARefusalInABatchFoundWhileTheNextIsReadKeepsTheCountsExact) {
    struct Case {
        const char* name;
        bool stop;
        bool inTransaction;
        std::int64_t moved;
        const char* held;  // count, max(n) after the move
        const char* message;
    };
    const Case cases[] = {
        {"going on", false, false, 11999, "11999|12000\n", nullptr},
        {"stopping", true, false, 6999, "6999|6999\n", "source records from 7001 on were not moved"},
        {"going on in a transaction", false, true, 11999, "11999|12000\n", nullptr},
        {"stopping in a transaction", true, true, 6999, "6999|6999\n", "source records from 7001 on were not moved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PgMove pm("CREATE TABLE dest(id integer, n integer);", numbered({7000}));
        auto move = pm.move();
        move.Mappings.Add("id=N");
        move.Mappings.Add("n=V");
        move.AbortOnProblem = c.stop;
        db::Connection& pg = pm.f.session().OpenDatabase("PGDB").connection();
        if (c.inTransaction) pg.startTransaction(db::tiReadCommitted);
        try {
            EXPECT_EQ(move.Execute(), c.moved);
            EXPECT_EQ(c.message, nullptr);
        } catch (const db::EDatabaseError& e) {
            ASSERT_NE(c.message, nullptr) << e.what();
            EXPECT_EQ(e.Kind(), db::ErrorKind::BadValue);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(move.MovedCount(), c.moved);
        ASSERT_EQ(move.ProblemCount(), 1);
        EXPECT_EQ(move.RefusedRecords()[0].sourceRecord, 7000);
        EXPECT_EQ(move.RefusedRecords()[0].code, "22P02");
        if (c.inTransaction) {
            EXPECT_TRUE(pg.inTransaction());
            pg.commit();
        }
        EXPECT_EQ(pm.f.psql("SELECT count(*), max(n) FROM dest WHERE id = n"), c.held);
    }
}

// After a refusal undid the stream, the move goes again batch by batch. The server's connection
// then ends while a batch is under way and the next is being read: only the batches whose commit
// came back count, and they are what the table holds.
TEST(PgBatchMove, AConnectionLostWhileABatchIsUnderWayCountsOnlyTheCommittedBatches) {
    PgMove pm(
        "CREATE TABLE dest(n integer, v text CHECK (v <> 'x'));"
        "CREATE FUNCTION end_at_7500() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
        " IF NEW.n = 7500 THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; RETURN NEW; END $$;"
        "CREATE TRIGGER end_at_7500 BEFORE INSERT ON dest FOR EACH ROW EXECUTE FUNCTION end_at_7500();",
        numbered({3000}));
    auto move = pm.move();
    try {
        move.Execute();
        ADD_FAILURE() << "the move went on without its connection";
    } catch (const db::EDatabaseError& e) {
        EXPECT_EQ(e.Kind(), db::ErrorKind::ConnectionLost) << e.what();
        EXPECT_NE(std::string(e.what()).find("4999 record(s) moved into dest before the failure stay there"
                                             " (each batch was committed whole), 1 refused;"
                                             " source records from 5001 on were not moved"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(move.MovedCount(), 4999);
    ASSERT_EQ(move.ProblemCount(), 1);
    EXPECT_EQ(move.RefusedRecords()[0].sourceRecord, 3000);
    EXPECT_EQ(pm.f.psql("SELECT count(*), max(n) FROM dest"), "4999|5000\n");
}

// Writes by the key overlap the same way: the statements that change the destination run while
// the next batch is read. A refused record found then is found by itself; a connection lost then
// counts only the batches whose commit came back.
TEST(PgBatchMove, AKeyedMoveThatOverlapsItsReadsKeepsTheCountsExact) {
    const char* schema =
        "CREATE TABLE dest(id integer PRIMARY KEY, n integer CHECK (n <> 7000));"
        "INSERT INTO dest SELECT i, 0 FROM generate_series(1, 6000) i;"
        "CREATE FUNCTION end_at_9500() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
        " IF NEW.n = 9500 AND current_setting('application_name') <> 'psql' THEN"
        " PERFORM pg_terminate_backend(pg_backend_pid()); END IF; RETURN NEW; END $$;";
    {
        SCOPED_TRACE("a refusal");
        PgMove pm(schema, numbered({}));
        auto move = pm.move();
        move.Mode = db::batAppendUpdate;
        move.Mappings.Add("id=N");
        move.Mappings.Add("n=V");
        EXPECT_EQ(move.Execute(), 11999);
        ASSERT_EQ(move.ProblemCount(), 1);
        EXPECT_EQ(move.RefusedRecords()[0].sourceRecord, 7000);
        EXPECT_EQ(move.RefusedRecords()[0].code, "23514");
        EXPECT_EQ(pm.f.psql("SELECT count(*), count(*) FILTER (WHERE id = n), sum(n) FROM dest"), "11999|11999|71999000\n");
    }
    {
        SCOPED_TRACE("a connection lost");
        PgMove pm(schema + std::string("CREATE TRIGGER end_at_9500 BEFORE INSERT OR UPDATE ON dest FOR EACH ROW"
                                       " EXECUTE FUNCTION end_at_9500();"),
                  numbered({}));
        auto move = pm.move();
        move.Mode = db::batAppendUpdate;
        move.Mappings.Add("id=N");
        move.Mappings.Add("n=V");
        try {
            move.Execute();
            ADD_FAILURE() << "the move went on without its connection";
        } catch (const db::EDatabaseError& e) {
            EXPECT_EQ(e.Kind(), db::ErrorKind::ConnectionLost) << e.what();
            // The second batch was refused for 7000 and went in halves: the first, 5001-7500, in
            // its own halves but for 7000; the second lost the connection.
            EXPECT_NE(std::string(e.what()).find("7499 record(s) moved into dest before the failure stay there"
                                                 " (each batch was committed whole), 1 refused; source records"
                                                 " from 7501 on were not moved"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(move.MovedCount(), 7499);
        EXPECT_EQ(pm.f.psql("SELECT count(*), count(*) FILTER (WHERE id = n), max(n) FROM dest"), "7499|7499|7500\n");
    }
}
