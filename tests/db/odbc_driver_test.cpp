// The ODBC driver against a real ODBC stack: unixODBC with Debian's SQLite ODBC driver, over a
// file that the sqlite3 shell reads and writes beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "db/core/batch_move.h"
#include "db/core/dataset.h"
#include "db/core/errors.h"
#include "db/core/password_prompt.h"
#include "db/core/statement_progress.h"
#include "tests/db/odbc_fixture.h"
#include "tests/db/query_helpers.h"
#include "tests/support/process.h"

using testsupport::Contains;
using testsupport::ErrorOf;
using testsupport::OdbcFixture;
using testsupport::PromptGuard;

namespace {

// Gives tests the connection underneath the dataset classes, so they can call execute, appendRows
// or writeByKey directly. It is a reference reached through the fixture's session, so use it only
// while the fixture lives.
db::Connection& legacy(OdbcFixture& f) { return f.session().OpenDatabase("LEGACY").connection(); }

// With live set, the query asks for a result whose edits go back to the table. Whether it gets one
// depends on the SQL, which callers check with CanModify.
std::unique_ptr<db::TQuery> openQuery(db::TSession& session, const std::string& sql, bool live = false) {
    return testsupport::OpenQuery(session, "LEGACY", sql, live);
}

// Returns the table already open, and the caller owns it. The table keeps working through the
// session it was given by pointer, so declare the fixture before the table, as the tests here do,
// and the table is destroyed first.
std::unique_ptr<db::TTable> openTable(db::TSession& session, const std::string& name) {
    auto t = std::make_unique<db::TTable>();
    t->SetSession(&session);
    t->SetDatabaseName("LEGACY");
    t->SetTableName(name);
    t->Open();
    return t;
}

// Every row of a cursor, read in batches of `batch`.
std::vector<db::Row> readAll(db::Cursor& cursor, std::size_t batch = 7) {
    std::vector<db::Row> rows;
    // The rows gathered so far give the next position, which works because read appends to the
    // vector. A short batch ends the loop: 17 rows in batches of 7 come as 7, 7 and 3, while 14
    // rows take a third read that returns 0. All the work is in the condition, hence the empty
    // body.
    while (cursor.read(static_cast<std::int64_t>(rows.size()), batch, rows, nullptr) == batch) {
    }
    return rows;
}

// This helper and the two below dereference the parse result without checking it, so give them
// only literals that are well formed.
db::Value dec(const char* text) { return db::Value::decimal(*db::Decimal::parse(text)); }
db::Value date(const char* text) { return db::Value::date(*db::Date::parse(text)); }
db::Value ts(const char* text) { return db::Value::timestamp(*db::Timestamp::parse(text)); }

}  // namespace

// Each alias is broken in its own way, and opening it must fail with a message that holds every
// one of its parts. The cases cover an unknown source, a missing source name, passwords stored
// under two key names or inside a connection string, and a source name that carries a second
// attribute after a semicolon.
TEST(OdbcDriver, ConnectFailuresNameTheAliasTheSourceAndTheCause) {
    struct Case {
        const char* alias;
        // These lines go into the alias's section as they stand. Key case must not matter:
        // Password= is reported as PASSWORD, and the lower-case pwd with spaces around it, its
        // braced value holding a semicolon, is still found in the connection string.
        std::string keys;
        std::vector<std::string> parts;
    } cases[] = {
        {"UNKNOWN", "ODBC DSN=no_such_dsn\n", {"UNKNOWN", "no_such_dsn", "Data source name not found"}},
        {"NODSN", "USER=me\n", {"NODSN", "names no ODBC data source"}},
        {"STORED", "ODBC DSN=tabulark_lite\nPassword=x\n", {"STORED", "holds a PASSWORD", "never kept"}},
        {"STOREDPWD", "ODBC DSN=tabulark_lite\nPWD=x\n", {"STOREDPWD", "holds a PWD"}},
        {"INSTRING", "CONNECTION STRING=DSN=tabulark_lite; pwd = {a;b}\n", {"INSTRING", "password in its CONNECTION STRING"}},
        {"BADNAME", "ODBC DSN=lite;Database=/etc/x\n", {"BADNAME", "not a valid data source name"}},
    };
    // One configuration text holds a section for each case, for example [NODSN], then
    // DRIVER=SomeOdbcDriver, then USER=me. It is built first because the fixture takes it in its
    // constructor.
    std::string ini;
    for (const auto& c : cases) ini += std::string("[") + c.alias + "]\nDRIVER=SomeOdbcDriver\n" + c.keys;
    OdbcFixture f("", ini);
    for (const auto& c : cases) {
        std::string message = ErrorOf([&] { f.session().OpenDatabase(c.alias); });
        for (const auto& part : c.parts) EXPECT_TRUE(Contains(message, part)) << c.alias << ": " << message;
    }
    // A source that asks for no password never calls the prompt.
    bool asked = false;
    // The hook answers with an empty optional and notes that it was called. The guard is declared
    // after the fixture, so it goes out of scope before the session does.
    PromptGuard guard([&](const std::string&, const std::string&) {
        asked = true;
        return std::optional<std::string>();
    });
    // ErrorOf returns this fixed text when nothing was thrown, so success can be compared like any
    // message.
    EXPECT_EQ(ErrorOf([&] { f.session().OpenDatabase("LEGACY"); }), "(no error)");
    EXPECT_FALSE(asked);
}

// The alias has no ODBC DSN key. Its connection string names the driver and the database file
// itself, and that file is the one the fixture filled with the SQL above.
TEST(OdbcDriver, ConnectionStringAloneReachesADriverWithoutDsn) {
    OdbcFixture f("CREATE TABLE t(a int); INSERT INTO t VALUES (7);",
                  "[DIRECT]\nDRIVER=SQLite3\nCONNECTION STRING=DRIVER={SQLite3};Database=" +
                      testsupport::OdbcSetup::get().sqliteFile + "\n");
    // Built by hand because openQuery is tied to the LEGACY alias.
    auto q = std::make_unique<db::TQuery>();
    q->SetSession(&f.session());
    q->SetDatabaseName("DIRECT");
    q->SQL().Add("select a from t");
    q->Open();
    EXPECT_EQ(q->Fields(0).AsInteger(), 7);
}

TEST(OdbcDriver, SaysItReadsSqlInTheOdbcDialect) {
    OdbcFixture f("");
    const db::ConnectionFeatures features = legacy(f).features();
    // The dialect is compared by address, so the connection must hand out the shared kOdbc object
    // itself and not an equal copy.
    EXPECT_EQ(features.dialect, &db::sql::kOdbc);
    EXPECT_TRUE(features.sqlBased);
    EXPECT_FALSE(features.tableFiles);
}

TEST(OdbcDriver, ListsTablesAndViewsByPatternAndResolvesNames) {
    OdbcFixture f(
        "CREATE TABLE customer(id INTEGER PRIMARY KEY, name TEXT); CREATE TABLE \"Order Items\"(x int);"
        "CREATE VIEW cview AS SELECT * FROM customer; CREATE INDEX ix ON customer(name);");
    // Each call fills a fresh list, so one pattern's names cannot leak into the next check.
    const auto names = [&](const std::string& pattern) {
        std::vector<std::string> list;
        f.session().GetTableNames("LEGACY", pattern, false, false, list);
        return list;
    };
    // The view is listed beside the tables and the index ix is not. Upper-case letters sort before
    // lower-case ones, which puts Order Items first.
    EXPECT_EQ(names("*"), (std::vector<std::string>{"Order Items", "customer", "cview"}));
    // Patterns ignore case: C* finds two lower-case names. In the next check the question mark
    // stands for a single character, here the space in Order Items.
    EXPECT_EQ(names("C*"), (std::vector<std::string>{"customer", "cview"}));
    EXPECT_EQ(names("order?items"), (std::vector<std::string>{"Order Items"}));
    db::Connection& c = legacy(f);
    EXPECT_TRUE(c.tableExists("customer"));
    EXPECT_TRUE(c.tableExists("CUSTOMER"));
    EXPECT_TRUE(c.tableExists("Order Items"));
    // The name ix does exist in the database, but as an index, so it must not count as a table.
    EXPECT_FALSE(c.tableExists("ix"));
    EXPECT_FALSE(c.tableExists("nothere"));
    EXPECT_EQ(ErrorOf([&] { c.openTable("nothere"); }), "Table does not exist: nothere");
    // Names with the quote character inside are quoted, not cut short.
    c.createTable("odd\"name", {db::MakeFieldDef("a\"b", db::ftInteger)});
    // The name is read back through the shell, so a driver that quoted wrongly in the same way on
    // writing and reading would still be caught.
    EXPECT_EQ(f.sqlite3("select name from sqlite_master where type = 'table' and name like 'odd%';"), "odd\"name\n");
    c.appendRows("odd\"name", {"a\"b"}, {{db::Value::integer(5)}});
    // Inside a quoted SQL identifier a quote is written twice, so these are the names a"b and
    // odd"name.
    EXPECT_EQ(f.sqlite3("select \"a\"\"b\" from \"odd\"\"name\";"), "5\n");
    c.dropTable("odd\"name");
    EXPECT_FALSE(c.tableExists("odd\"name"));
    // cview is a view, and SQLite refuses DROP TABLE on a view, so dropTable has to tell the two
    // apart.
    c.dropTable("cview");
    EXPECT_EQ(f.sqlite3("select count(*) from sqlite_master where name = 'cview';"), "0\n");
}

// The declared SQLite type decides the field type, with its size and precision, and the values the
// INSERT wrote must come back as the matching kind of value. The first row holds edge values such
// as the largest 64-bit integer and a leap day; the second holds nulls.
TEST(OdbcDriver, MapsDeclaredTypesWithSizesAndReadsWhatSqliteWrote) {
    OdbcFixture f(
        "CREATE TABLE t(a smallint, b integer, c bigint, d numeric(12,2), e double, f real, g bit, h char(5), i varchar(40),"
        " j text, k date, l time, m timestamp, n blob, o varbinary(8), p tinyint, id integer primary key);"
        "INSERT INTO t VALUES (-32768, 2147483647, 9223372036854775807, '1234567890.12', 0.1, 0.5, 1, 'ab', 'x''y;z',"
        " 'long é', '2024-02-29', '13:14:15', '2024-03-01 13:14:15.123', x'00ff0a', x'0102', 7, 1);"
        "INSERT INTO t (id) VALUES (2);");
    struct Case {
        const char* name;
        const char* type;
        // For a BCD field size is the number of decimals and precision the number of digits, so
        // numeric(12,2) is expected as 2 and 12. For text and variable bytes size is the declared
        // length, as in 5 for char(5). The other types here report 0.
        int size;
        int precision;
    } cases[] = {
        {"a", "Smallint", 0, 0}, {"b", "Integer", 0, 0}, {"c", "Integer", 0, 0},  {"d", "BCD", 2, 12},
        {"e", "Float", 0, 0},    {"f", "Float", 0, 0},   {"g", "Boolean", 0, 0},  {"h", "String", 5, 0},
        {"i", "String", 40, 0},  {"j", "Memo", 0, 0},    {"k", "Date", 0, 0},     {"l", "Time", 0, 0},
        {"m", "DateTime", 0, 0}, {"n", "Blob", 0, 0},    {"o", "VarBytes", 8, 0}, {"p", "Smallint", 0, 0},
        {"id", "Integer", 0, 0},
    };
    auto table = openTable(f.session(), "t");
    // An assertion that stops the test, because the loop below indexes both lists by the same i.
    ASSERT_EQ(table->FieldDefs().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& def = table->FieldDefs()[i];
        // FieldNo counts from 1 while the index into FieldDefs counts from 0.
        EXPECT_EQ(def.FieldNo, static_cast<int>(i) + 1);
        EXPECT_EQ(def.Name, cases[i].name);
        EXPECT_STREQ(db::FieldTypeText[def.DataType], cases[i].type) << cases[i].name;
        EXPECT_EQ(def.Size, cases[i].size) << cases[i].name;
        EXPECT_EQ(def.Precision, cases[i].precision) << cases[i].name;
    }
    // The values stand in column order, so cases[i].name can label a mismatch. The first blob is
    // given an explicit length because it starts with a zero byte, where a plain C string would
    // end.
    const db::Row expected = {db::Value::integer(-32768),
                              db::Value::integer(2147483647),
                              db::Value::integer(9223372036854775807LL),
                              dec("1234567890.12"),
                              db::Value::real(0.1),
                              db::Value::real(0.5),
                              db::Value::boolean(true),
                              db::Value::string("ab"),
                              db::Value::string("x'y;z"),
                              db::Value::string("long é"),
                              date("2024-02-29"),
                              db::Value::time(db::Time::fromParts(13, 14, 15)),
                              ts("2024-03-01 13:14:15.123"),
                              db::Value::blob(std::string("\x00\xff\x0a", 3)),
                              db::Value::blob("\x01\x02"),
                              db::Value::integer(7),
                              db::Value::integer(1)};
    // RowAt can return a null pointer, so this must hold before the row is dereferenced.
    ASSERT_NE(table->RowAt(0), nullptr);
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ((*table->RowAt(0))[i], expected[i]) << cases[i].name;
    // The second row is null but for its key.
    for (std::size_t i = 0; i + 1 < expected.size(); ++i) EXPECT_TRUE((*table->RowAt(1))[i].isNull()) << cases[i].name;
}

// One row of telling values and one row of nulls go through createTable and appendRows, then are
// read back twice: through the driver, and through the sqlite3 shell, which shows what was really
// stored.
TEST(OdbcDriver, EveryFieldTypeGoesThroughCreateAppendAndReadBack) {
    OdbcFixture f;
    db::Connection& c = legacy(f);
    const std::vector<db::TFieldDef> fields = {
        db::MakeFieldDef("s", db::ftString, 20),   db::MakeFieldDef("si", db::ftSmallint),
        db::MakeFieldDef("i", db::ftInteger),      db::MakeFieldDef("w", db::ftWord),
        db::MakeFieldDef("b", db::ftBoolean),      db::MakeFieldDef("fl", db::ftFloat),
        db::MakeFieldDef("cu", db::ftCurrency),    db::MakeFieldDef("bcd", db::ftBCD, 3, 10),
        db::MakeFieldDef("d", db::ftDate),         db::MakeFieldDef("t", db::ftTime),
        db::MakeFieldDef("dt", db::ftDateTime),    db::MakeFieldDef("by", db::ftBytes, 4),
        db::MakeFieldDef("vb", db::ftVarBytes, 6), db::MakeFieldDef("bl", db::ftBlob),
        db::MakeFieldDef("m", db::ftMemo),         db::MakeFieldDef("fm", db::ftFmtMemo),
        db::MakeFieldDef("gr", db::ftGraphic),
    };
    c.createTable("every", fields);
    // Several values are chosen to expose a lossy path. -9007199254740993 is one past 2^53 in
    // size, so a trip through a double would turn it into -9007199254740992. 65535 is the top of
    // an unsigned 16-bit field and does not fit a signed one. The long blob and memo are 100000
    // and 20005 bytes, the latter being 20000 letters, a line break of two bytes and "end".
    const db::Row row = {db::Value::string("ünï \"q\" ; 'x'"),
                         db::Value::integer(-5),
                         db::Value::integer(-9007199254740993LL),
                         db::Value::integer(65535),
                         db::Value::boolean(true),
                         db::Value::real(-1.25e-3),
                         dec("12.3400"),
                         dec("-1234567.125"),
                         date("1999-12-31"),
                         db::Value::time(db::Time::fromParts(23, 59, 58)),
                         ts("2000-01-02 03:04:05"),
                         db::Value::blob(std::string("\x00\x01\x02\x03", 4)),
                         db::Value::blob("\xfe"),
                         db::Value::blob(std::string(100000, '\x7f')),
                         db::Value::string(std::string(20000, 'm') + "\r\nend"),
                         db::Value::string("{\\rtf1}"),
                         db::Value::blob("GIF89a")};
    // Default-constructed values are null, so this row tests a null in each field type.
    db::Row nulls(fields.size());
    std::vector<std::string> names;
    for (const auto& def : fields) names.push_back(def.Name);
    c.appendRows("every", names, {row, nulls});

    // The execute result is a temporary that lasts until the end of this statement, so its cursor
    // stays valid while readAll drains it.
    std::vector<db::Row> read = readAll(*c.execute("select * from every", false).cursor);
    // Both rows are indexed below, so a wrong count must stop the test here.
    ASSERT_EQ(read.size(), 2u);
    for (std::size_t i = 0; i < row.size(); ++i) {
        // The source keeps decimals in its own way; their value is what counts.
        if (row[i].kind() == db::Value::Kind::Decimal && read[0][i].kind() == db::Value::Kind::Decimal)
            EXPECT_TRUE(read[0][i].decimalValue() == row[i].decimalValue()) << names[i] << ": " << read[0][i].AsString();
        else
            EXPECT_EQ(read[0][i], row[i]) << names[i] << ": " << read[0][i].AsString();
        EXPECT_TRUE(read[1][i].isNull()) << names[i];
    }
    // The sqlite3 shell reads the same values (the driver writes timestamps with milliseconds).
    EXPECT_EQ(f.sqlite3("select s, si, i, w, b, fl, cu, bcd, d, t, dt, hex(by), hex(vb), length(bl), length(m), fm, gr "
                        "from every where s is not null;"),
              "ünï \"q\" ; 'x'|-5|-9007199254740993|65535|1|-0.00125|12.34|-1234567.125|1999-12-31|23:59:58|"
              "2000-01-02 03:04:05.000|00010203|FE|100000|20005|{\\rtf1}|GIF89a\n");
    // The nulls must be real nulls in the database and not empty strings or zeros, which is null
    // would not match.
    EXPECT_EQ(f.sqlite3("select count(*) from every where s is null and i is null and bl is null and dt is null;"), "1\n");
}

TEST(OdbcDriver, ManyRowsAreReadInBatchesAndAtFarPositions) {
    OdbcFixture f(
        "CREATE TABLE big(id INTEGER PRIMARY KEY, v TEXT);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000)"
        " INSERT INTO big SELECT i, 'row ' || i FROM n;");
    db::Connection& c = legacy(f);
    auto cursor = c.execute("select id, v from big order by id", false).cursor;
    std::vector<db::Row> rows;
    // Positions count from 0 and the return value is the number of rows added, so index 99 holds
    // id 100.
    EXPECT_EQ(cursor->read(0, 100, rows, nullptr), 100u);
    EXPECT_EQ(rows[99][0], db::Value::integer(100));
    // Far ahead, then back, with other statements between the reads.
    rows.clear();
    // Only 10 of the 100 rows asked for are left after position 49990, so the read comes back
    // short instead of failing. Position 49990 is id 49991.
    EXPECT_EQ(cursor->read(49990, 100, rows, nullptr), 10u);
    EXPECT_EQ(rows.front()[1], db::Value::string("row 49991"));
    // Row 3 lies in the range the first read already covered, which makes the next read tell
    // whether going back yields fresh data.
    EXPECT_EQ(c.execute("update big set v = 'changed' where id = 3", false).rowsAffected, 1);
    rows.clear();
    // Position 2 is id 3. Its new text shows that the row was fetched again from the data source
    // and not served from what the first read returned.
    EXPECT_EQ(cursor->read(2, 2, rows, nullptr), 2u);
    EXPECT_EQ(rows[0][1], db::Value::string("changed"));
    EXPECT_EQ(rows[1][0], db::Value::integer(4));
    EXPECT_EQ(cursor->rowCount(), 50000);
    rows.clear();
    // Position 50000 is just past the last row: reading there gives no rows and no error.
    EXPECT_EQ(cursor->read(50000, 5, rows, nullptr), 0u);

    // Through a dataset: the last record without reading the others into memory.
    auto q = openQuery(f.session(), "select id, v from big where id > 10 order by id desc");
    // The query yields ids 50000 down to 11, which is 49990 rows, so the last record is 11.
    q->Last();
    EXPECT_EQ(q->Fields(0).AsInteger(), 11);
    EXPECT_EQ(q->RecordCount(), 49990);
    // MoveTo counts from 0 in the descending order, so the id there is 50000 - 25000 = 25000.
    q->MoveTo(25000);
    EXPECT_EQ(q->Fields(0).AsInteger(), 25000);
    q->First();
    EXPECT_EQ(q->Fields(0).AsInteger(), 50000);
}

// The script puts semicolons where they end no statement: in a string, in both kinds of comment
// and in a trigger body. Splitting at any of them would break the script or change its rows.
TEST(OdbcDriver, ScriptsRunInOrderAndTheLastStatementAnswers) {
    OdbcFixture f("CREATE TABLE t(a int, b text);");
    db::Connection& c = legacy(f);
    auto r = c.execute(
        "insert into t values (1, 'semi;colon'); -- a comment; with a semicolon\n"
        "create trigger tr after insert on t begin insert into t values (new.a + 100, 'from trigger;'); end;\n"
        "/* another; */ insert into t values (2, 'x');\n"
        "select a, b from t order by a",
        false);
    // The earlier statements give no rows; the cursor belongs to the final select.
    ASSERT_TRUE(r.cursor);
    std::vector<db::Row> rows = readAll(*r.cursor);
    // The rows are 1, 2 and 102. The first insert ran before the trigger existed, so there is no
    // 101. The second fired it and added 2 + 100. SQLite does not fire a trigger recursively by
    // default, so the trigger's own insert adds nothing more.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][1], db::Value::string("semi;colon"));
    EXPECT_EQ(rows[2][0], db::Value::integer(102));
    EXPECT_EQ(rows[2][1], db::Value::string("from trigger;"));
    // This removes the rows 2 and 102. The next delete matches nothing and must report 0, which is
    // a valid outcome and not an error.
    EXPECT_EQ(c.execute("delete from t where a > 1", false).rowsAffected, 2);
    EXPECT_EQ(c.execute("delete from t where a > 1000", false).rowsAffected, 0);
    // Separators and a comment alone make an empty script, which is refused rather than ignored.
    EXPECT_EQ(ErrorOf([&] { c.execute(" ; -- nothing\n", false); }), "No SQL statement available.");
    // The data source's own message, naming the alias.
    std::string message = ErrorOf([&] { c.execute("select * from nothere", false); });
    EXPECT_TRUE(Contains(message, "no such table: nothere")) << message;
    EXPECT_TRUE(Contains(message, "LEGACY")) << message;
}

// A statement the data source works on long reports to the progress scope, which can cancel it
// (SQLCancel from the reporting thread): it fails, and a change it was making is not there.
TEST(OdbcDriver, ALongStatementReportsAndStopsWhenItsHookSaysSo) {
    OdbcFixture f("CREATE TABLE t(a int);");
    db::Connection& c = legacy(f);
    // A billion steps of SQLite's machine before the one row it inserts: minutes, unless cancelled.
    const std::string endless =
        "insert into t select count(*) from (with recursive n(i) as (select 1 union all select i + 1 from n "
        "where i < 1000000000) select i from n)";
    int reports = 0;
    {
        // The hook returns true to go on and false to cancel: the first two reports give true, and
        // the third, where 3 < 3 fails, stops the statement. The inner block ends the scope, so
        // the statements after it run unwatched.
        db::StatementProgressScope scope([&reports] { return ++reports < 3; });
        EXPECT_THROW(c.execute(endless, false), db::EDatabaseError);
        EXPECT_TRUE(scope.Cancelled());
    }
    // Exactly 3 means the hook is not called again once it has asked to stop.
    EXPECT_EQ(reports, 3);
    auto r = c.execute("select count(*) from t", false);
    // Had the insert finished, the table would hold one row.
    EXPECT_EQ(readAll(*r.cursor).at(0).at(0).AsString(), "0");
    // Unwatched statements run as before.
    EXPECT_EQ(c.execute("insert into t values (1)", false).rowsAffected, 1);
}

// Edits made through a dataset are checked from outside with the shell after each Post or Delete,
// which shows that they reach the database at once and hit the intended row. The steps build on
// each other, so changing one shifts the rows that later ones expect.
TEST(OdbcDriver, LiveTablesAndQueriesWriteEditsBackByThePrimaryKey) {
    OdbcFixture f(
        "CREATE TABLE c(id INTEGER PRIMARY KEY, name VARCHAR(20), note TEXT DEFAULT 'dflt');"
        "INSERT INTO c VALUES (1, 'one', 'a'), (2, 'two', 'b'), (3, 'three', 'c');"
        "CREATE TABLE nokey(a int);");
    auto t = openTable(f.session(), "c");
    ASSERT_TRUE(t->CanModify());
    // Rows count from 0, so this is the row with id 2.
    t->MoveTo(1);
    t->Edit();
    t->FieldByName("name").SetValue(db::Value::string("TWO"));
    t->Post();
    EXPECT_EQ(f.sqlite3("select name from c where id = 2;"), "TWO\n");
    // The key edited, then the row edited again: found by its new key.
    t->Edit();
    // The update that writes this must look for the old key, 2, while the next edit of the same
    // row must look for 20.
    t->FieldByName("id").SetValue(db::Value::integer(20));
    t->Post();
    t->Edit();
    t->FieldByName("note").SetValue(db::Value::string("again"));
    t->Post();
    EXPECT_EQ(f.sqlite3("select id, name, note from c where id >= 2 order by id;"), "3|three|c\n20|TWO|again\n");
    // Only name is set. SQLite gives an integer primary key the highest id plus one, 20 + 1 = 21,
    // and note takes its default. An explicit null for note would have been stored as null, so
    // fields left unset must stay out of the insert.
    t->Append();
    t->FieldByName("name").SetValue(db::Value::string("new"));
    t->Post();
    EXPECT_EQ(f.sqlite3("select id, name, note from c where name = 'new';"), "21|new|dflt\n");
    t->First();
    t->Delete();
    EXPECT_EQ(f.sqlite3("select count(*) from c where id = 1;"), "0\n");
    // A row another program removed meanwhile.
    t->First();
    // Row 3 is first now, since row 1 was deleted and row 2 became 20. The dataset still shows it
    // after the shell removes it, so Post has to notice that there is nothing left to update.
    f.sqlite3("delete from c where id = 3;");
    t->Edit();
    t->FieldByName("name").SetValue(db::Value::string("gone"));
    EXPECT_EQ(ErrorOf([&] { t->Post(); }), "Record not found: another user changed or deleted it.");
    // Drops the edit that Post could not write, before the table is used no further.
    t->Cancel();

    // A query of some columns, filtered and ordered, without the key among them.
    auto q = openQuery(f.session(), "select NOTE, name from c where id > 1 order by name", true);
    ASSERT_TRUE(q->CanModify());
    // The key is needed to write back but was not selected, so it must not appear as an extra
    // field.
    ASSERT_EQ(q->FieldCount(), 2);
    // The field takes the table's spelling, not the NOTE written in the query.
    EXPECT_EQ(q->Fields(0).FieldName(), "note");
    // The rows left with an id above 1 are TWO and new. Upper case sorts first, so the query
    // stands on TWO.
    q->Edit();
    q->Fields(0).SetValue(db::Value::string("via query"));
    q->Post();
    EXPECT_EQ(f.sqlite3("select note from c where name = 'TWO';"), "via query\n");

    // Not live: a table without a primary key, joins, expressions.
    EXPECT_FALSE(openTable(f.session(), "nokey")->CanModify());
    // These fail for different reasons: a computed column, then two tables in one select, and last
    // a plain select that could be edited but was opened without asking for it.
    EXPECT_FALSE(openQuery(f.session(), "select id, upper(name) from c", true)->CanModify());
    EXPECT_FALSE(openQuery(f.session(), "select c.id from c, nokey", true)->CanModify());
    EXPECT_FALSE(openQuery(f.session(), "select * from c", false)->CanModify());
}

TEST(OdbcDriver, AppendsABatchAllOrNothing) {
    OdbcFixture f("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT NOT NULL, price NUMERIC(8,2));");
    db::Connection& c = legacy(f);
    // ID is matched to the column id whatever its case. The second row's name contains a quote and
    // SQL text and must arrive as plain data, and its default-constructed price becomes null.
    c.appendRows("t", {"ID", "name", "price"},
                 {{db::Value::integer(1), db::Value::string("a"), dec("1.50")},
                  {db::Value::integer(2), db::Value::string("b'); drop table t; --"), db::Value()}});
    // The price 1.50 prints as 1.5 because SQLite keeps a NUMERIC value as a number and not as its
    // text.
    EXPECT_EQ(f.sqlite3("select id, name, price from t order by id;"), "1|a|1.5\n2|b'); drop table t; --|\n");
    // The third row breaks NOT NULL: none of the batch lands.
    std::string message = ErrorOf([&] {
        c.appendRows("t", {"id", "name"},
                     {{db::Value::integer(3), db::Value::string("c")},
                      {db::Value::integer(4), db::Value::string("d")},
                      {db::Value::integer(5), db::Value()}});
    });
    EXPECT_TRUE(Contains(message, "NOT NULL")) << message;
    // The message counts rows within the batch from 1, so the caller can find the one that failed.
    EXPECT_TRUE(Contains(message, "row 3")) << message;
    EXPECT_EQ(f.sqlite3("select count(*) from t;"), "2\n");
    EXPECT_EQ(ErrorOf([&] { c.appendRows("t", {"nofield"}, {{db::Value::integer(1)}}); }),
              "Field 'nofield' not found in the table t");
    // Inside a transaction a failed batch is taken back alone.
    c.startTransaction(db::tiReadCommitted);
    // This batch succeeds inside the open transaction and must survive the failure of the next
    // one.
    c.appendRows("t", {"id", "name"}, {{db::Value::integer(10), db::Value::string("kept")}});
    EXPECT_NE(ErrorOf([&] {
                  c.appendRows(
                      "t", {"id", "name"},
                      {{db::Value::integer(11), db::Value::string("x")}, {db::Value::integer(10), db::Value::string("dup")}});
              }),
              "(no error)");
    c.commit();
    // Row 11 went in before the duplicate 10 failed and was taken back with its batch, while the
    // earlier 10 stayed and was committed. A rollback of the whole transaction would have lost it.
    EXPECT_EQ(f.sqlite3("select group_concat(id) from t;"), "1,2,10\n");
}

// Keyed writes find their row by the primary key or, where there is none, by a unique index. The
// return value counts the rows that were affected.
TEST(OdbcDriver, WritesByKeyOrUniqueIndexAndRefusesTablesWithout) {
    OdbcFixture f(
        "CREATE TABLE k(a int, b int, v text NOT NULL, PRIMARY KEY (a, b)); INSERT INTO k VALUES (1, 1, 'x'), (1, 2, 'y');"
        "CREATE TABLE u(code text, v text); CREATE UNIQUE INDEX u_code ON u(code); INSERT INTO u VALUES ('A', '1');"
        "CREATE TABLE n(v text);");
    db::Connection& c = legacy(f);
    // A key of several columns is listed in full and in key order.
    EXPECT_EQ(c.keyFields("k"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(c.keyFields("u"), (std::vector<std::string>{"code"}));
    EXPECT_TRUE(c.keyFields("n").empty());
    const std::vector<std::string> names = {"a", "b", "v"};
    // The row (1, 2) exists and is updated. The row (9, 9) does not, and Update neither adds it
    // nor fails, so the count is 1.
    EXPECT_EQ(c.writeByKey("k", db::KeyedWrite::Update, names,
                           {{db::Value::integer(1), db::Value::integer(2), db::Value::string("Y")},
                            {db::Value::integer(9), db::Value::integer(9), db::Value::string("none")}}),
              1);
    // AppendUpdate changes (1, 1), which exists, and adds (3, 3), which does not, so both count.
    EXPECT_EQ(c.writeByKey("k", db::KeyedWrite::AppendUpdate, names,
                           {{db::Value::integer(1), db::Value::integer(1), db::Value::string("X")},
                            {db::Value::integer(3), db::Value::integer(3), db::Value::string("new")}}),
              2);
    EXPECT_EQ(f.sqlite3("select a, b, v from k order by a, b;"), "1|1|X\n1|2|Y\n3|3|new\n");
    // Delete needs no more than the key columns, and their names match in any case.
    EXPECT_EQ(c.writeByKey("k", db::KeyedWrite::Delete, {"A", "B"}, {{db::Value::integer(1), db::Value::integer(2)}}), 1);
    EXPECT_EQ(f.sqlite3("select count(*) from k;"), "2\n");
    EXPECT_EQ(c.writeByKey("u", db::KeyedWrite::Update, {"code", "v"}, {{db::Value::string("A"), db::Value::string("2")}}), 1);
    EXPECT_EQ(f.sqlite3("select v from u;"), "2\n");
    // A failing row gives the whole batch back.
    EXPECT_NE(ErrorOf([&] {
                  // The row (5, 5) could be added by itself, but the null in (6, 6) breaks NOT
                  // NULL and takes it back too. That leaves (1, 1) and (3, 3).
                  c.writeByKey("k", db::KeyedWrite::AppendUpdate, names,
                               {{db::Value::integer(5), db::Value::integer(5), db::Value::string("a")},
                                {db::Value::integer(6), db::Value::integer(6), db::Value()}});
              }),
              "(no error)");
    EXPECT_EQ(f.sqlite3("select count(*) from k;"), "2\n");
    EXPECT_TRUE(Contains(ErrorOf([&] { c.writeByKey("n", db::KeyedWrite::Update, {"v"}, {{db::Value::string("x")}}); }),
                         "neither a primary key nor a unique index"));
    // The row list is empty, so the error comes from the column names alone: a key column is
    // missing before any row is looked at.
    EXPECT_TRUE(Contains(ErrorOf([&] { c.writeByKey("k", db::KeyedWrite::Update, {"a", "v"}, {}); }), "gives no value to b"));
}

TEST(OdbcDriver, TransactionsCommitRollBackAndHoldTheirLevel) {
    OdbcFixture f("CREATE TABLE t(a int); INSERT INTO t VALUES (1);");
    db::TDatabase& database = f.session().OpenDatabase("LEGACY");
    // SQLite holds serializable only, which holds every level asked for.
    for (db::TTransIsolation level : {db::tiDirtyRead, db::tiReadCommitted, db::tiRepeatableRead}) {
        // The level is set while no transaction is active, and applies to the one started next.
        database.SetTransIsolation(level);
        database.StartTransaction();
        EXPECT_TRUE(database.InTransaction());
        // Without a working rollback each round would leave a row behind, and the count after the
        // loop would be 4 instead of 1.
        database.connection().execute("insert into t values (2)", false);
        database.Rollback();
        EXPECT_FALSE(database.InTransaction());
    }
    EXPECT_EQ(f.sqlite3("select count(*) from t;"), "1\n");
    // A cursor open across the transaction's end still reads on.
    auto cursor = database.connection().execute("select a from t", false).cursor;
    database.StartTransaction();
    // The refused second start must leave the first transaction running, as the insert and the
    // commit below depend on it.
    EXPECT_TRUE(Contains(ErrorOf([&] { database.StartTransaction(); }), "already active"));
    database.connection().execute("insert into t values (3)", false);
    database.Commit();
    // The cursor was opened when the table held one row but is first read after the commit, so it
    // also returns the row added in between.
    EXPECT_EQ(readAll(*cursor).size(), 2u);
    EXPECT_EQ(f.sqlite3("select group_concat(a) from t;"), "1,3\n");
    // The commit above ended the transaction, so there is nothing left for either call to end.
    EXPECT_TRUE(Contains(ErrorOf([&] { database.Commit(); }), "No transaction is active"));
    EXPECT_TRUE(Contains(ErrorOf([&] { database.Rollback(); }), "No transaction is active"));
}

// A copy onto an existing table of a data source builds the new one aside in a transaction and
// renames it at the end: a cancel leaves the old table and nothing else; the whole copy
// replaces it.
TEST(OdbcDriver, ACopyReplacesTheTableOnlyOnceEveryRowIsIn) {
    OdbcFixture f(
        "CREATE TABLE big(n INTEGER);"
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 12000) INSERT INTO big SELECT n FROM c;"
        "CREATE TABLE dest(x TEXT); INSERT INTO dest VALUES ('old');");
    // The names of all schema objects before the move. Comparing them after the cancel shows
    // whether a half-built table or a renamed one was left behind.
    const std::string schema = f.sqlite3("select group_concat(name) from sqlite_schema;");
    db::TQuery source;
    source.SetSession(&f.session());
    source.SetDatabaseName("LEGACY");
    source.SQL().Add("SELECT n, n * 2 AS twice FROM big ORDER BY n");
    db::TTable destination;
    destination.SetSession(&f.session());
    destination.SetDatabaseName("LEGACY");
    destination.SetTableName("dest");
    db::TBatchMove move;
    move.Source = &source;
    move.Destination = &destination;
    move.Mode = db::batCopy;
    // Returning false from the progress hook cancels the move at its first report.
    move.OnProgress = [](std::int64_t) { return false; };
    EXPECT_EQ(move.Execute(), 0);
    EXPECT_TRUE(move.Cancelled());
    EXPECT_EQ(f.sqlite3("select * from dest;"), "old\n");
    EXPECT_EQ(f.sqlite3("select group_concat(name) from sqlite_schema;"), schema);
    move.OnProgress = nullptr;
    // The same move object runs again without its hook. The table now has the source's columns,
    // which the old one lacked, and twice adds up to 2 * (12000 * 12001 / 2) = 144012000.
    EXPECT_EQ(move.Execute(), 12000);
    EXPECT_EQ(f.sqlite3("select count(*), sum(twice) from dest;"), "12000|144012000\n");
}

// SQLite's ODBC driver reports every failure as SQLSTATE HY000 with SQLite's result code beside
// it: a constraint (19) or a datatype mismatch (20) refuses its row, and the move goes on with
// the others; any other code still ends the move.
TEST(OdbcDriver, AMoveRefusesTheRowsThatTheDataSourcesConstraintsRefuse) {
    OdbcFixture f("CREATE TABLE src(id TEXT, name TEXT);"
                  "INSERT INTO src VALUES ('1', 'a'), ('1', 'taken'), ('2', NULL), ('x', 'not a number'), ('3', 'c');"
                  "CREATE TABLE dest(id INTEGER PRIMARY KEY, name TEXT NOT NULL);");
    db::TQuery source;
    source.SetSession(&f.session());
    source.SetDatabaseName("LEGACY");
    // Sorting by rowid keeps the insertion order, which the record numbers checked below rely on.
    source.SQL().Add("SELECT id, name FROM src ORDER BY rowid");
    db::TTable destination;
    destination.SetSession(&f.session());
    destination.SetDatabaseName("LEGACY");
    destination.SetTableName("dest");
    db::TBatchMove move;
    move.Source = &source;
    move.Destination = &destination;
    move.Mode = db::batAppend;
    // With both flags off, a refused row is recorded and skipped instead of ending the move.
    move.AbortOnKeyViol = move.AbortOnProblem = false;
    // Records 1 and 5 go in. Their text ids '1' and '3' are turned into integers by the
    // destination column.
    EXPECT_EQ(move.Execute(), 2);
    EXPECT_EQ(f.sqlite3("select id, name from dest order by id;"), "1|a\n3|c\n");
    // Record numbers count from 1 in source order: the second '1' repeats a key, the third record
    // has no name, and 'x' in the fourth cannot become an integer.
    const struct {
        std::int64_t record;
        db::ErrorKind kind;
        const char* reason;
    } refused[] = {{2, db::ErrorKind::Constraint, "UNIQUE constraint failed"},
                   {3, db::ErrorKind::Constraint, "NOT NULL constraint failed"},
                   {4, db::ErrorKind::BadValue, "datatype mismatch"}};
    ASSERT_EQ(move.RefusedRecords().size(), std::size(refused));
    for (std::size_t i = 0; i < std::size(refused); ++i) {
        EXPECT_EQ(move.RefusedRecords()[i].sourceRecord, refused[i].record);
        EXPECT_EQ(move.RefusedRecords()[i].kind, refused[i].kind) << move.RefusedRecords()[i].reason;
        EXPECT_TRUE(Contains(move.RefusedRecords()[i].reason, refused[i].reason)) << move.RefusedRecords()[i].reason;
    }

    // A failure of another code (a trigger's malformed JSON, code 1) ends the move at once.
    f.sqlite3("CREATE TRIGGER boom BEFORE INSERT ON dest WHEN NEW.name = 'boom' BEGIN SELECT json('{'); END;");
    // The source is closed before its SQL is replaced, so the next Execute opens it with the new
    // text.
    source.Close();
    source.SQL().Clear();
    source.SQL().Add("SELECT '7' AS id, 'boom' AS name");
    // Starts as a kind the check below does not expect, so the check passes only if the exception
    // was caught and its kind copied. ErrorOf returns just the text, hence the inner catch that
    // notes the kind and throws on.
    db::ErrorKind kind = db::ErrorKind::Constraint;
    const std::string failure = ErrorOf([&] {
        try {
            move.Execute();
        } catch (const db::EDatabaseError& e) {
            kind = e.Kind();
            throw;
        }
    });
    EXPECT_TRUE(Contains(failure, "malformed JSON")) << failure;
    EXPECT_EQ(kind, db::ErrorKind::Other);
    // The list describes the latest run: the three records refused earlier are gone.
    EXPECT_TRUE(move.RefusedRecords().empty());
    EXPECT_EQ(f.sqlite3("select count(*) from dest;"), "2\n");
}

// SQLite's ODBC driver calls an INTEGER column SQL_INTEGER, yet its values take 64 bits: a copy
// into a new Paradox table gives it a field that holds them (a BCD), and every value arrives.
TEST(OdbcDriver, ACopyOfSqliteIntegersIntoATableFileKeepsEvery64BitValue) {
    // The extra section adds a second alias for a directory of table files, so the copy goes from
    // the ODBC source to a local file.
    OdbcFixture f("CREATE TABLE t(n INTEGER); INSERT INTO t VALUES (5), (123456789012), (-9223372036854775808);",
                  "[FILES]\nDRIVER=STANDARD\nPATH=files\n");
    // The directory must exist before the copy creates its table in it.
    std::filesystem::create_directories(f.dir().file("files"));
    db::TQuery source;
    source.SetSession(&f.session());
    source.SetDatabaseName("LEGACY");
    // The expected list below has the values in insertion order.
    source.SQL().Add("SELECT n FROM t ORDER BY rowid");
    db::TTable destination;
    destination.SetSession(&f.session());
    destination.SetDatabaseName("FILES");
    destination.SetTableName("wide.db");
    db::TBatchMove move;
    move.Source = &source;
    move.Destination = &destination;
    move.Mode = db::batCopy;
    move.AbortOnKeyViol = move.AbortOnProblem = false;
    EXPECT_EQ(move.Execute(), 3);
    EXPECT_EQ(move.ProblemCount(), 0);
    destination.Open();
    // A 32-bit integer field ends at 2147483647 and could not hold 123456789012, so the field type
    // has to be chosen for the range of the values and not from the name SQL_INTEGER.
    EXPECT_EQ(destination.FieldDefs().at(0).DataType, db::ftBCD);
    std::vector<std::string> values;
    // RowAt returns null past the last row, which ends the loop. Comparing as text shows each
    // digit, down to the smallest 64-bit integer.
    for (std::int64_t i = 0; const db::Row* row = destination.RowAt(i); ++i) values.push_back(row->at(0).AsString());
    EXPECT_EQ(values, (std::vector<std::string>{"5", "123456789012", "-9223372036854775808"}));
}
