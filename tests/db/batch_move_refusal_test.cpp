// What a batch move does with records the destination refuses and with failures: refused records
// are kept with their reasons and stop the move only where asked; any other failure ends it at
// once saying what stays moved; values that do not fit are refused, never dropped.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "db/core/batch_move.h"
#include "db/core/errors.h"
#include "db/core/reject_file.h"
#include "tests/db/db_fixture.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

using testsupport::Sqlite3;
using testsupport::SqliteAliasFixture;

namespace {

struct Fixture {
    SqliteAliasFixture f;
    db::TQuery source;
    db::TTable destination;

    explicit Fixture(const std::string& sql) : f(sql, "[FILES]\nDRIVER=STANDARD\nPATH=files\n") {
        std::filesystem::create_directories(f.dir().file("files"));
        source.SetSession(&f.session());
        destination.SetSession(&f.session());
    }
    db::TBatchMove move(const std::string& sourceDb, const std::string& sql, db::TBatchMode mode,
                        const std::string& database, const std::string& table) {
        source.Close();
        source.SetDatabaseName(sourceDb);
        source.SQL().Clear();
        source.SQL().Add(sql);
        db::TBatchMove m;
        m.Source = &source;
        m.Destination = &destination;
        m.Mode = mode;
        m.AbortOnKeyViol = m.AbortOnProblem = false;
        destination.SetDatabaseName(database);
        destination.SetTableName(table);
        return m;
    }
    db::Connection& files() { return f.session().OpenDatabase("FILES").connection(); }
    // The text of each value of the first field of a query's rows.
    std::vector<std::string> firstColumn(const std::string& database, const std::string& sql) {
        db::TQuery q;
        q.SetSession(&f.session());
        q.SetDatabaseName(database);
        q.SQL().Add(sql);
        q.Open();
        std::vector<std::string> out;
        for (std::int64_t i = 0; const db::Row* row = q.RowAt(i); ++i) out.push_back(row->at(0).AsString());
        return out;
    }
};

std::vector<std::int64_t> refusedNumbers(const db::TBatchMove& move) {
    std::vector<std::int64_t> out;
    for (const auto& r : move.RefusedRecords()) out.push_back(r.sourceRecord);
    return out;
}

// Runs the move and answers the error it ended with (empty when it ran to its end).
std::string failureOf(db::TBatchMove& move, db::ErrorKind* kind = nullptr) {
    try {
        move.Execute();
    } catch (const db::EDatabaseError& e) {
        if (kind) *kind = e.Kind();
        return e.what();
    }
    return {};
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Record 2 breaks a CHECK constraint (a constraint), records 1 and 3 hold a text that a STRICT
// integer column cannot take (a value).
TEST(TBatchMoveRefusal, EachKindOfRefusalStopsTheMoveOnlyWhenItsSettingSaysSo) {
    struct Case {
        const char* what;
        const char* column;  // the destination's column n, which takes the source's v
        bool abortOnKeyViol, abortOnProblem;
        const char* rows;                  // the destination's ids after the move
        std::vector<std::int64_t> refused;  // source record numbers
        db::ErrorKind kind;                // of the refused records
        bool fails;
    };
    const Case cases[] = {
        {"constraint, moved past", "n INTEGER CHECK (n <> 2)", false, true, "1,3", {2}, db::ErrorKind::Constraint, false},
        {"constraint, stopped", "n INTEGER CHECK (n <> 2)", true, false, "1", {2}, db::ErrorKind::Constraint, true},
        {"value, moved past", "n INTEGER", true, false, "2", {1, 3}, db::ErrorKind::BadValue, false},
        {"value, stopped", "n INTEGER", false, true, "", {1}, db::ErrorKind::BadValue, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool strict = std::string(c.column) == "n INTEGER";
        Fixture fx(std::string("CREATE TABLE src(id INTEGER, v); INSERT INTO src VALUES ") +
                   (strict ? "(1, 'x1'), (2, 2), (3, 'x3');" : "(1, 1), (2, 2), (3, 3);") + "CREATE TABLE dest(id INTEGER, " +
                   c.column + ")" + (strict ? " STRICT;" : ";"));
        auto move = fx.move("TESTDB", "select id, v from src order by id", db::batAppend, "TESTDB", "dest");
        move.Mappings.Add("id");
        move.Mappings.Add("n=v");
        move.AbortOnKeyViol = c.abortOnKeyViol;
        move.AbortOnProblem = c.abortOnProblem;
        const std::string failure = failureOf(move);
        EXPECT_EQ(!failure.empty(), c.fails) << failure;
        EXPECT_EQ(move.Failed(), c.fails);
        EXPECT_EQ(Sqlite3(fx.f.dbPath(), "select ifnull(group_concat(id), '') from dest;"), std::string(c.rows) + "\n");
        EXPECT_EQ(refusedNumbers(move), c.refused);
        for (const auto& r : move.RefusedRecords()) {
            EXPECT_EQ(r.kind, c.kind);
            // SQLite's extended result codes: SQLITE_CONSTRAINT_CHECK, SQLITE_CONSTRAINT_DATATYPE.
            EXPECT_EQ(r.code, c.kind == db::ErrorKind::Constraint ? "275" : "3091");
            EXPECT_FALSE(r.reason.empty());
        }
        if (c.fails) {
            EXPECT_TRUE(has(failure, "Source record " + std::to_string(c.refused.back()) + " was refused")) << failure;
            EXPECT_TRUE(has(failure, "source records from " + std::to_string(c.refused.back() + 1) + " on were not moved"))
                << failure;
        }
    }
}

TEST(TBatchMoveRefusal, RefusedRecordsAreWrittenAsCsvWithTheirSourceValuesAndReason) {
    Fixture fx("CREATE TABLE src(id INTEGER, name TEXT); INSERT INTO src VALUES (1, 'a'), (2, 'say \"b\", c'), (3, NULL);"
               "CREATE TABLE dest(code INTEGER PRIMARY KEY, label TEXT); INSERT INTO dest VALUES (2, 'taken');");
    auto move = fx.move("TESTDB", "select id, name from src order by id", db::batAppend, "TESTDB", "dest");
    move.Mappings.Add("code=id");
    move.Mappings.Add("label=name");
    EXPECT_EQ(move.Execute(), 2);
    ASSERT_EQ(move.ProblemCount(), 1);
    std::ostringstream csv;
    db::WriteRefusedRecords(move, csv);
    EXPECT_EQ(csv.str(), "id,name,reason\r\n2,\"say \"\"b\"\", c\",UNIQUE constraint failed: dest.code\r\n");
    EXPECT_EQ(move.FieldMapping().lines(), std::vector<std::string>({"code=id", "label=name"}));
}

// Failures that are no refused record end the move at once, whatever the settings, and are not
// counted as refused records.
TEST(TBatchMoveRefusal, AMoveTheDestinationCannotTakeFailsWholeAndRefusesNothing) {
    struct Case {
        const char* what;
        db::TBatchMode mode;
        const char* database;
        const char* table;
        std::vector<std::string> mappings;
        const char* message;
    };
    const Case cases[] = {
        {"update into a keyless SQLite table", db::batUpdate, "TESTDB", "plain", {}, "neither a primary key nor a unique index"},
        {"update into a dBASE table", db::batUpdate, "FILES", "plain.dbf", {"ID=id"}, "has no primary key"},
        {"delete without the key", db::batDelete, "TESTDB", "keyed", {"name"}, "gives no value to id"},
        {"a field the destination lacks", db::batAppend, "TESTDB", "plain", {"id", "nothere=name"}, "nothere"},
        {"a field the table file lacks", db::batAppend, "FILES", "plain.dbf", {"ID=id", "NOTHERE=name"}, "NOTHERE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture fx("CREATE TABLE src(id INTEGER, name TEXT);"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) INSERT INTO src SELECT i, 'r' || i FROM n;"
                   "CREATE TABLE plain(id INTEGER, name TEXT); CREATE TABLE keyed(id INTEGER PRIMARY KEY, name TEXT);");
        fx.files().createTable("plain.dbf", {{1, "ID", db::ftInteger, 0, 0, false}});
        auto move = fx.move("TESTDB", "select id, name from src order by id", c.mode, c.database, c.table);
        for (const auto& m : c.mappings) move.Mappings.Add(m);
        const std::string failure = failureOf(move);
        EXPECT_TRUE(has(failure, c.message)) << failure;
        EXPECT_TRUE(move.Failed());
        EXPECT_EQ(move.ProblemCount(), 0);
        EXPECT_EQ(move.MovedCount(), 0);
    }
}

// Another program drops the destination after the first batch: the move ends there, saying that
// the first batch stays moved and where the rest starts.
TEST(TBatchMoveRefusal, AFailurePartWaySaysWhatStaysMoved) {
    Fixture fx("CREATE TABLE dest(n INTEGER);");
    db::Connection& files = fx.files();
    files.createTable("big.dbf", {{1, "N", db::ftInteger, 0, 0, false}});
    std::vector<db::Row> rows;
    for (int i = 1; i <= 12000; ++i) rows.push_back({db::Value::integer(i)});
    files.appendRows("big.dbf", {"N"}, rows);
    auto move = fx.move("FILES", "select N from big.dbf", db::batAppend, "TESTDB", "dest");
    move.OnProgress = [&](std::int64_t moved) {
        if (moved == 5000) Sqlite3(fx.f.dbPath(), "DROP TABLE dest;");
        return true;
    };
    db::ErrorKind kind = db::ErrorKind::Cancelled;
    const std::string failure = failureOf(move, &kind);
    EXPECT_TRUE(has(failure, "no such table: dest")) << failure;
    EXPECT_TRUE(has(failure, "5000 record(s) moved into dest before the failure stay there")) << failure;
    EXPECT_TRUE(has(failure, "source records from 5001 on were not moved")) << failure;
    EXPECT_EQ(kind, db::ErrorKind::Other);
    EXPECT_EQ(move.MovedCount(), 5000);
    EXPECT_EQ(move.ProblemCount(), 0);
}

// SQLite integers beyond 32 bits copied into dBASE all arrive (an Integer field is N(20)); into
// an N(11) field they are refused with their reason, and so is a value beyond a Paradox Long in an
// update.
TEST(TBatchMoveRefusal, ValuesThatDoNotFitATableFileAreRefusedNeverDropped) {
    Fixture fx("CREATE TABLE src(id INTEGER, n INTEGER);"
               "INSERT INTO src VALUES (1, 5), (2, 123456789012), (3, -12345678901), (4, 7), (5, -9223372036854775808);");
    auto copy = fx.move("TESTDB", "select id, n from src order by id", db::batCopy, "FILES", "wide.dbf");
    EXPECT_EQ(copy.Execute(), 5);
    EXPECT_EQ(copy.ProblemCount(), 0);
    if (testsupport::havePythonModule("dbfread")) {
        auto r = testsupport::runPython("import dbfread, sys\nfor rec in dbfread.DBF(sys.argv[1]): print(rec['ID'], rec['N'])",
                                        {fx.f.dir().file("files/wide.dbf")});
        EXPECT_EQ(r.out, "1 5\n2 123456789012\n3 -12345678901\n4 7\n5 -9223372036854775808\n") << r.err;
    }

    db::TFieldDef narrow{1, "N", db::ftBCD, 0, 0, false};
    narrow.Precision = 10;  // N(11,0)
    fx.files().createTable("narrow.dbf", {narrow});
    auto append = fx.move("TESTDB", "select n from src order by id", db::batAppend, "FILES", "narrow.dbf");
    EXPECT_EQ(append.Execute(), 2);
    EXPECT_EQ(refusedNumbers(append), std::vector<std::int64_t>({2, 3, 5}));
    EXPECT_TRUE(has(append.RefusedRecords().front().reason, "does not fit its width of 11"))
        << append.RefusedRecords().front().reason;
    EXPECT_EQ(append.RefusedRecords().front().kind, db::ErrorKind::BadValue);

    fx.files().createTable("keyed.db", {{1, "ID", db::ftInteger, 0, 0, true}, {2, "N", db::ftInteger, 0, 0, false}});
    fx.files().appendRows("keyed.db", {"ID", "N"},
                          {{db::Value::integer(1), db::Value::integer(0)}, {db::Value::integer(2), db::Value::integer(0)}});
    auto update = fx.move("TESTDB", "select id, n from src order by id", db::batUpdate, "FILES", "keyed.db");
    update.Mappings.Add("ID=id");
    update.Mappings.Add("N=n");
    EXPECT_EQ(update.Execute(), 1);
    EXPECT_EQ(refusedNumbers(update), std::vector<std::int64_t>({2}));
    EXPECT_TRUE(has(update.RefusedRecords().front().reason, "out of range")) << update.RefusedRecords().front().reason;
}

// Names that a dBASE table cannot hold are shortened to unique legal names, and said.
TEST(TBatchMoveRefusal, ACopyNamesFieldsTheDestinationCanHoldAndSaysWhichItRenamed) {
    Fixture fx("CREATE TABLE src(id INTEGER, \"customer name\" TEXT, \"customer number\" INTEGER, \"A__B\" TEXT);"
               "INSERT INTO src VALUES (1, 'Ana', 7, 'x');");
    auto copy = fx.move("TESTDB", "select * from src", db::batCopy, "FILES", "named.dbf");
    EXPECT_EQ(copy.Execute(), 1);
    EXPECT_EQ(copy.RenamedFields().lines(),
              std::vector<std::string>({"CUSTOMER_N=customer name", "CUSTOMER_2=customer number"}));
    EXPECT_EQ(copy.FieldMapping().lines(),
              std::vector<std::string>({"ID=id", "CUSTOMER_N=customer name", "CUSTOMER_2=customer number", "A__B=A__B"}));
    if (testsupport::havePythonModule("dbfread")) {
        auto r = testsupport::runPython("import dbfread, sys\nprint(list(next(iter(dbfread.DBF(sys.argv[1]))).items()))",
                                        {fx.f.dir().file("files/named.dbf")});
        EXPECT_EQ(r.out, "[('ID', 1), ('CUSTOMER_N', 'Ana'), ('CUSTOMER_2', 7), ('A__B', 'x')]\n") << r.err;
    }
}

namespace {

// pxlib's reading of a Paradox table (tests/formats/paradox/oracle/px_dump.c): the field lines
// "F name type length decimals" and the record lines, as it prints them.
std::string pxlibReads(const std::string& table) {
    const std::string tool = PX_DUMP;
    if (tool.empty()) {
        ADD_FAILURE() << "pxlib-dev is missing, so the independent Paradox reader could not be built";
        return {};
    }
    const auto r = testsupport::run({tool, table});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

}  // namespace

// A copy gives each field of a new table file a type that holds every value its source's type
// can: SQLite's integers (64-bit) take a BCD of scale 0 in Paradox and a FLOAT 20 in a text table,
// whose integers are 32-bit, and pxlib and Python's csv read every value back exactly; an integer
// of a 32-bit type (a Paradox Long, a text LONGINT) keeps its type, and so does SQL's CREATE TABLE.
TEST(TBatchMoveRefusal, ACopyIntoATableFileGivesEvery64BitIntegerAFieldThatHoldsIt) {
    Fixture fx("CREATE TABLE src(id INTEGER, n BIGINT);"
               "INSERT INTO src VALUES (1, 5), (2, 123456789012), (3, -12345678901),"
               " (4, 9223372036854775807), (5, -9223372036854775808), (6, NULL);");
    const std::vector<std::string> values = {"5", "123456789012", "-12345678901", "9223372036854775807",
                                             "-9223372036854775808", ""};
    const auto file = [&](const std::string& name) { return fx.f.dir().file("files/" + name); };
    for (const char* table : {"wide.db", "wide.txt"}) {
        auto copy = fx.move("TESTDB", "select id, n from src order by id", db::batCopy, "FILES", table);
        EXPECT_EQ(copy.Execute(), 6) << table;
        EXPECT_EQ(copy.ProblemCount(), 0) << table;
        EXPECT_EQ(fx.firstColumn("FILES", std::string("select n from \"") + table + "\""), values) << table;
    }

    // pxlib spells a BCD of scale 0 with a point after its digits.
    std::string expected = "fields\t2\nF\tid\t23\t17\t0\nF\tn\t23\t17\t0\nrecords\t6\n";
    for (std::size_t i = 0; i < values.size(); ++i)
        expected += "R\t" + std::to_string(i + 1) + ".\t" + (values[i].empty() ? "\\N" : values[i] + ".") + "\n";
    EXPECT_EQ(pxlibReads(file("wide.db")), expected);

    const std::string schema = testsupport::readFile(file("wide.sch"));
    EXPECT_TRUE(has(schema, "Field2 = n,FLOAT,20,00,")) << schema;
    auto csv = testsupport::runPython("import csv, sys\nfor row in csv.reader(open(sys.argv[1], newline='')): print(row)",
                                      {file("wide.txt")});
    std::string rows;
    for (std::size_t i = 0; i < values.size(); ++i) rows += "['" + std::to_string(i + 1) + "', '" + values[i] + "']\n";
    EXPECT_EQ(csv.out, rows) << csv.err;

    // 32-bit integers: copies between table files, and SQL's CREATE TABLE, keep Long and LONGINT.
    fx.files().execute("CREATE TABLE \"longs.db\" (n integer); INSERT INTO \"longs.db\" VALUES (2147483647)", false);
    fx.files().execute("CREATE TABLE \"longs.txt\" (n integer); INSERT INTO \"longs.txt\" VALUES (-2147483647)", false);
    EXPECT_EQ(pxlibReads(file("longs.db")), "fields\t1\nF\tn\t4\t4\t0\nrecords\t1\nR\t2147483647\n");
    for (const char* from : {"longs.db", "longs.txt"}) {
        auto toParadox = fx.move("FILES", std::string("select n from \"") + from + "\"", db::batCopy, "FILES", "copied.db");
        EXPECT_EQ(toParadox.Execute(), 1) << from;
        EXPECT_TRUE(has(pxlibReads(file("copied.db")), "F\tn\t4\t4\t0\n")) << from;
        auto toText = fx.move("FILES", std::string("select n from \"") + from + "\"", db::batCopy, "FILES", "copied.txt");
        EXPECT_EQ(toText.Execute(), 1) << from;
        EXPECT_TRUE(has(testsupport::readFile(file("copied.sch")), "Field1 = n,LONGINT,11,00,")) << from;
    }
}

// A copy into a new table file whose destination refuses a record (a character its code page
// lacks) refuses that record alone: the staged table takes the batches after it.
TEST(TBatchMoveRefusal, ACopyIntoATableFileRefusesARecordItCannotHoldAndTakesTheOthers) {
    Fixture fx("CREATE TABLE src(id INTEGER, name VARCHAR(10));"
               "INSERT INTO src VALUES (1, 'a'), (2, '中文'), (3, 'c');");
    for (const char* table : {"chars.db", "chars.dbf", "chars.txt"}) {
        SCOPED_TRACE(table);
        auto copy = fx.move("TESTDB", "select id, name from src order by id", db::batCopy, "FILES", table);
        EXPECT_EQ(copy.Execute(), 2);
        ASSERT_EQ(refusedNumbers(copy), std::vector<std::int64_t>({2}));
        EXPECT_EQ(copy.RefusedRecords().front().kind, db::ErrorKind::BadValue);
        EXPECT_EQ(fx.firstColumn("FILES", std::string("select name from \"") + table + "\" order by id"),
                  std::vector<std::string>({"a", "c"}));
    }
}
