// Moves into PostgreSQL that find their records by the key (update, append-and-update, delete)
// and appends of several batches, checked with psql: NULLs, values that need escaping, quoted
// names, rows that share a key within a batch, refused rows amid a long move, and a backend
// terminated part way.
#include <gtest/gtest.h>

#include "db/core/batch_move.h"
#include "db/core/errors.h"
#include "tests/db/pg_fixture.h"

using testsupport::PgDatabaseFixture;

namespace {

// A destination "Odd Dest" keyed by "Key Col" (a quoted, mixed-case name) and a source table src
// in the same database, moved by the move's mode.
struct KeyedMove {
    PgDatabaseFixture f;
    db::TQuery source;
    db::TTable destination;
    db::TBatchMove move;

    explicit KeyedMove(const std::string& schema) : f(schema) {
        source.SetSession(&f.session());
        source.SetDatabaseName("PGDB");
        destination.SetSession(&f.session());
        destination.SetDatabaseName("PGDB");
        destination.SetTableName("Odd Dest");
        move.Source = &source;
        move.Destination = &destination;
        move.AbortOnKeyViol = move.AbortOnProblem = false;
    }
    std::int64_t run(db::TBatchMode mode, const std::string& sql) {
        source.Close();
        source.SQL().Clear();
        source.SQL().Add(sql);
        move.Mode = mode;
        return move.Execute();
    }
    std::string rows() {
        return f.psql(
            "SELECT string_agg(concat_ws('/', \"Key Col\", coalesce(amount::text, 'null'), coalesce(born::text, 'null'),"
            " coalesce(flag::text, 'null'), coalesce(replace(replace(note, E'\\t', '<tab>'), E'\\n', '<nl>'), 'null'),"
            " coalesce(encode(bytes, 'hex'), 'null')), ',' ORDER BY \"Key Col\") FROM \"Odd Dest\"");
    }
};

const char* kOdd =
    "CREATE TABLE \"Odd Dest\" (\"Key Col\" integer PRIMARY KEY, amount numeric(8,2), born date, flag boolean, note text,"
    " bytes bytea);"
    "INSERT INTO \"Odd Dest\" VALUES (1, 1.50, '2001-02-03', true, 'one', '\\x01'), (2, 2.50, '2002-02-03', false, 'two', NULL),"
    " (3, 3.50, NULL, NULL, 'three', '\\x03');";

}  // namespace

// Every mode by the key, on values that need care on their way through a table of the move's
// own: NULLs, a tab, a newline and a backslash in text, bytes, exact decimals and dates.
TEST(PgKeyedMove, EachModeWritesByTheKeyWithNullsAndValuesThatNeedEscaping) {
    struct Case {
        db::TBatchMode mode;
        const char* source;
        std::int64_t moved;
        const char* after;
    };
    const Case cases[] = {
        {db::batUpdate,
         "SELECT * FROM (VALUES (1, NULL::numeric, NULL::date, NULL::boolean, E'a\\tb\\nc\\\\d', '\\x00ff'::bytea),"
         " (3, 9.99, DATE '1999-12-31', false, NULL, NULL), (7, 7.00, NULL, NULL, 'no such key', NULL)) v",
         2,
         "1/null/null/null/a<tab>b<nl>c\\d/00ff,2/2.50/2002-02-03/false/two/null,3/9.99/1999-12-31/false/null/null"},
        {db::batAppendUpdate,
         "SELECT * FROM (VALUES (2, 20.00, DATE '2020-01-01', true, 'twenty', NULL::bytea),"
         " (5, NULL::numeric, NULL::date, NULL::boolean, NULL, '\\x05'::bytea)) v",
         2,
         "1/1.50/2001-02-03/true/one/01,2/20.00/2020-01-01/true/twenty/null,3/3.50/null/null/three/03,5/null/null/null/null/05"},
        {db::batDelete, "SELECT * FROM (VALUES (1, 0.0, NULL::date, NULL::boolean, NULL, NULL::bytea), (4, 0.0, NULL, NULL, NULL, NULL)) v",
         1, "2/2.50/2002-02-03/false/two/null,3/3.50/null/null/three/03"},
    };
    for (const Case& c : cases) {
        KeyedMove m(kOdd);
        EXPECT_EQ(m.run(c.mode, c.source), c.moved) << c.source;
        EXPECT_EQ(m.move.ProblemCount(), 0);
        EXPECT_EQ(m.rows(), std::string(c.after) + "\n") << c.source;
        // The move's own table goes with it.
        EXPECT_EQ(m.f.psql("SELECT count(*) FROM pg_class WHERE relname LIKE 'tabulark_rows%' AND relpersistence = 't'"),
                  "0\n");
    }
}

// Rows of one batch that share a key are written one after the other, as each would be alone:
// the last one's values stay, every write counts, and a new key appended by the first is
// updated by the second.
TEST(PgKeyedMove, RowsOfABatchThatShareAKeyAreWrittenInTurn) {
    KeyedMove m(kOdd);
    EXPECT_EQ(m.run(db::batAppendUpdate,
                    "SELECT * FROM (VALUES (1, 10.00, NULL::date, NULL::boolean, 'first', NULL::bytea),"
                    " (1, 11.00, NULL, NULL, 'second', NULL), (9, 90.00, NULL, NULL, 'new', NULL),"
                    " (9, 91.00, NULL, NULL, 'newer', NULL)) v"),
              4);
    EXPECT_EQ(m.rows(),
              "1/11.00/null/null/second/null,2/2.50/2002-02-03/false/two/null,3/3.50/null/null/three/03,"
              "9/91.00/null/null/newer/null\n");
}

// A refused record among many batches is found by itself and the others all go in; the counts
// say exactly that, for an update (a CHECK constraint) and for an append (a duplicate key).
TEST(PgKeyedMove, ARefusedRecordAmidManyBatchesIsFoundAndTheOthersGoIn) {
    KeyedMove m(
        "CREATE TABLE \"Odd Dest\" (\"Key Col\" integer PRIMARY KEY, amount numeric(8,2) CHECK (amount <> 1000),"
        " born date, flag boolean, note text, bytes bytea);"
        "INSERT INTO \"Odd Dest\" (\"Key Col\", amount) SELECT n, 0 FROM generate_series(1, 12000) n;"
        "CREATE TABLE src AS SELECT n AS k, CASE WHEN n = 7001 THEN 1000 ELSE n % 100 END::numeric AS amount FROM"
        " generate_series(1, 12000) n;");
    m.move.Mappings.Add("Key Col=k");
    m.move.Mappings.Add("amount=amount");
    EXPECT_EQ(m.run(db::batUpdate, "SELECT k, amount FROM src ORDER BY k"), 11999);
    ASSERT_EQ(m.move.ProblemCount(), 1);
    EXPECT_EQ(m.move.RefusedRecords()[0].sourceRecord, 7001);
    EXPECT_EQ(m.move.RefusedRecords()[0].code, "23514");
    EXPECT_EQ(m.f.psql("SELECT count(*), sum(amount) FROM \"Odd Dest\""), "12000|593999.00\n");

    // Appends: the keys 1-12000 again and 12001-12500 anew, one of them doubled.
    EXPECT_EQ(m.f.psql("DELETE FROM src; INSERT INTO src SELECT n, 1 FROM generate_series(11001, 12500) n;"
                       "UPDATE src SET k = 12400 WHERE k = 12450; SELECT 1"),
              "1\n");
    EXPECT_EQ(m.run(db::batAppend, "SELECT k, amount FROM src WHERE k > 12000 ORDER BY k"), 499);
    ASSERT_EQ(m.move.ProblemCount(), 1);
    EXPECT_EQ(m.move.RefusedRecords()[0].code, "23505");
    EXPECT_EQ(m.f.psql("SELECT count(*) FROM \"Odd Dest\""), "12499\n");
}

// A backend terminated between two batches of an update ends the move as a lost connection; the
// batch before it stays written and the message says how much.
TEST(PgKeyedMove, ABackendTerminatedDuringAnUpdateSaysWhatStays) {
    KeyedMove m(
        "CREATE TABLE \"Odd Dest\" (\"Key Col\" integer PRIMARY KEY, amount numeric(8,2), born date, flag boolean, note text,"
        " bytes bytea);"
        "INSERT INTO \"Odd Dest\" (\"Key Col\", amount) SELECT n, 0 FROM generate_series(1, 12000) n;"
        "CREATE TABLE src AS SELECT n AS k, 1::numeric AS amount FROM generate_series(1, 12000) n;");
    m.move.Mappings.Add("Key Col=k");
    m.move.Mappings.Add("amount=amount");
    m.move.OnProgress = [&](std::int64_t moved) {
        if (moved == 5000)
            m.f.psql("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity"
                     " WHERE datname = current_database() AND pid <> pg_backend_pid()");
        return true;
    };
    try {
        m.run(db::batUpdate, "SELECT k, amount FROM src ORDER BY k");
        ADD_FAILURE() << "the move went on without its connection";
    } catch (const db::EDatabaseError& e) {
        EXPECT_EQ(e.Kind(), db::ErrorKind::ConnectionLost) << e.what();
        EXPECT_NE(std::string(e.what()).find("5000 record(s) moved into Odd Dest before the failure stay there"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(m.move.MovedCount(), 5000);
    EXPECT_EQ(m.f.psql("SELECT count(*) FILTER (WHERE amount = 1) FROM \"Odd Dest\""), "5000\n");
}
