// The POSTGRESQL driver against a real server (the pg_cluster fixture), checked with psql.
#include <gtest/gtest.h>

#include <cstdlib>

#include "db/core/dataset.h"
#include "db/core/errors.h"
#include "db/core/password_prompt.h"
#include "db/core/statement_progress.h"
#include "db/drivers/postgres/pg_session.h"
#include "tests/db/pg_fixture.h"
#include "tests/db/query_helpers.h"

using testsupport::ErrorOf;
using testsupport::PgCluster;
using testsupport::PgDatabaseFixture;
using testsupport::PromptGuard;

namespace {

// The query comes back already open on the fixture's alias, so a test can read fields straight
// away, and an error of the statement leaves this call itself, which is what the `ErrorOf` checks
// below catch. Unless `live` is passed, the result opens read-only.
std::unique_ptr<db::TQuery> openQuery(db::TSession& session, const std::string& sql, bool live = false) {
    return testsupport::OpenQuery(session, "PGDB", sql, live);
}

// Gives back the number of rows the statement touched, for example 1 for a single-row insert and 2
// for an update of two rows.
std::int64_t execSql(db::TSession& session, const std::string& sql) { return testsupport::ExecSql(session, "PGDB", sql); }

// The parse result is dereferenced unchecked, so `text` has to be a valid decimal literal. Going
// from text keeps every digit: a double could not hold 12345678901234567890.123456789.
db::Value dec(const char* text) { return db::Value::decimal(*db::Decimal::parse(text)); }

// A session over its own configuration file.
struct IniSession {
    // The file has a fixed name in the fixture's directory, so a second IniSession on the same
    // fixture overwrites the first one's file. The tests keep one alive at a time. The file is
    // written before the session is pointed at it.
    explicit IniSession(const PgDatabaseFixture& f, const std::string& ini) {
        path = f.dir().file("other.ini");
        testsupport::writeFile(path, ini);
        session.SetConfigPath(path);
    }
    std::string path;
    db::TSession session;
};

}  // namespace

TEST(PgDriver, ConnectFailuresNameTheAliasTheServerAndTheCause) {
    PgDatabaseFixture f;
    struct Case {
        // `alias` becomes the section name and `keys` its body. Each of `parts` must occur
        // somewhere in the error text, so wording around them may change freely. In the last case
        // the role is one the server lets in without a password, so the refusal comes from the
        // stored key alone; it is written "Password" there and still recognised, whatever its
        // letter case.
        const char* alias;
        std::string keys;
        std::vector<std::string> parts;
    } cases[] = {
        {"BADPORT", "HOST=127.0.0.1\nPORT=1\nDATABASE=x\nUSER=tabulark\n", {"BADPORT", "127.0.0.1:1", "refused"}},
        {"BADDB",
         "HOST=127.0.0.1\nPORT=" + PgCluster::get().port + "\nDATABASE=no_such_db\nUSER=tabulark\n",
         {"BADDB", "no_such_db", "does not exist"}},
        {"STORED",
         "HOST=127.0.0.1\nPORT=" + PgCluster::get().port + "\nUSER=tabulark\nPassword=x\n",
         {"STORED", "holds a PASSWORD", "never kept"}},
    };
    for (const auto& c : cases) {
        IniSession s(f, std::string("[") + c.alias + "]\nDRIVER=POSTGRESQL\n" + c.keys);
        // If opening succeeded, `ErrorOf` would answer "(no error)", which holds none of the
        // expected parts, so a connection that wrongly works fails the test too.
        std::string message = ErrorOf([&] { s.session.OpenDatabase(c.alias); });
        for (const auto& part : c.parts) EXPECT_NE(message.find(part), std::string::npos) << c.alias << ": " << message;
    }
}

TEST(PgDriver, AskedPasswordComesFromTheHookAndIsNeverRequiredOtherwise) {
    PgDatabaseFixture f;
    // Nothing else may hold the password: no password file, no PGPASSWORD.
    setenv("PGPASSFILE", f.dir().file("no-pgpass").c_str(), 1);
    unsetenv("PGPASSWORD");
    const std::string ini = f.aliasSection("SECRET", "USER=tabulark_secret\n");
    // Collects the alias and user of each prompt over all calls of `connectWith`. The attempt
    // without a hook adds nothing, so the three attempts with one (cancelled, wrong, right) make
    // the size of 3 checked below.
    std::vector<std::pair<std::string, std::string>> asked;
    // Runs one whole connection attempt with a hook that gives `answer`, where nullopt stands for
    // a user who cancels. The guard is made before the session, so the hook is in place when the
    // connection asks. The result is the error text, or "(no error)" on success. Each call uses a
    // new session, so that no earlier connection is reused.
    const auto connectWith = [&](std::optional<std::string> answer) {
        PromptGuard guard([&, answer](const std::string& alias, const std::string& user) {
            asked.emplace_back(alias, user);
            return answer;
        });
        IniSession s(f, ini);
        return ErrorOf([&] {
            auto q = std::make_unique<db::TQuery>();
            q->SetSession(&s.session);
            q->SetDatabaseName("SECRET");
            q->SQL().Add("select current_user");
            q->Open();
            // Reached only when the login worked. The server's own `current_user` shows that the
            // connection belongs to the role of the alias and not to some default one.
            EXPECT_EQ(q->Fields(0).AsString(), "tabulark_secret");
        });
    };
    // Without a hook: an error naming the alias and the user.
    {
        IniSession s(f, ini);
        std::string message = ErrorOf([&] { s.session.OpenDatabase("SECRET"); });
        EXPECT_NE(message.find("SECRET"), std::string::npos) << message;
        EXPECT_NE(message.find("tabulark_secret"), std::string::npos) << message;
    }
    std::string cancelled = connectWith(std::nullopt);
    EXPECT_NE(cancelled.find("cancelled"), std::string::npos) << cancelled;
    EXPECT_NE(cancelled.find("tabulark_secret"), std::string::npos) << cancelled;
    std::string wrong = connectWith("not the password");
    EXPECT_NE(wrong.find("password authentication failed"), std::string::npos) << wrong;
    // The password that was tried must not turn up in the error, which may be shown or logged.
    EXPECT_EQ(wrong.find("not the password"), std::string::npos) << wrong;
    EXPECT_EQ(connectWith(PgCluster::get().secret), "(no error)");
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], std::make_pair(std::string("SECRET"), std::string("tabulark_secret")));
    // A role the server trusts never asks.
    asked.clear();
    // `asked` was emptied above, so one entry is enough to show that the hook was called. The
    // nullopt answer would also cancel the connection if it were asked for.
    PromptGuard guard([&](const std::string& alias, const std::string& user) {
        asked.emplace_back(alias, user);
        return std::optional<std::string>();
    });
    f.session().OpenDatabase("PGDB");
    EXPECT_TRUE(asked.empty());
}

TEST(PgDriver, SaysItReadsSqlAsPostgreSqlDoes) {
    PgDatabaseFixture f;
    const db::ConnectionFeatures features = f.session().OpenDatabase("PGDB").Features();
    // Compares addresses: the connection has to hand out the shared dialect object itself, not a
    // copy with the same contents.
    EXPECT_EQ(features.dialect, &db::sql::kPostgres);
    EXPECT_TRUE(features.sqlBased);
    EXPECT_FALSE(features.tableFiles);
    EXPECT_FALSE(features.dirtyReadOnly);
}

TEST(PgDriver, ListsTheSearchPathsTablesBareAndOthersQualified) {
    PgDatabaseFixture f(
        "CREATE TABLE customer(id int PRIMARY KEY); CREATE TABLE \"Order Items\"(x int);"
        "CREATE VIEW cview AS SELECT * FROM customer; CREATE MATERIALIZED VIEW mv AS SELECT 1 AS a;"
        "CREATE SCHEMA other; CREATE TABLE other.hidden(a int); CREATE SEQUENCE not_a_table;");
    // Starts each call with an empty list, so the comparisons below check the exact names and
    // their order, not just that a name is present.
    const auto names = [&](const std::string& pattern, bool system) {
        std::vector<std::string> list;
        f.session().GetTableNames("PGDB", pattern, false, system, list);
        return list;
    };
    // The sequence is left out, while the view and the materialized view count as tables. Names
    // come without quotes even where SQL would need them, and "Order Items" leads because capitals
    // sort before small letters here.
    EXPECT_EQ(names("*", false), (std::vector<std::string>{"Order Items", "customer", "cview", "mv", "other.hidden"}));
    // Patterns ignore letter case: "C*" finds `customer` and `cview`. A qualified table is matched
    // by its whole name including the schema, as "*.hid?en" shows, with ? standing for one
    // character.
    EXPECT_EQ(names("C*", false), (std::vector<std::string>{"customer", "cview"}));
    EXPECT_EQ(names("*.hid?en", false), (std::vector<std::string>{"other.hidden"}));
    EXPECT_EQ(names("pg_clas?", true), (std::vector<std::string>{"pg_class"}));
    EXPECT_EQ(names("information_schema.tables", true), (std::vector<std::string>{"information_schema.tables"}));
    // The same catalog table that was found above with the system flag set stays hidden without
    // it, even when asked for by its exact name.
    EXPECT_TRUE(names("pg_class", false).empty());

    db::Connection& c = f.session().OpenDatabase("PGDB").connection();
    EXPECT_TRUE(c.tableExists("other.hidden"));
    EXPECT_TRUE(c.tableExists("CUSTOMER"));
    EXPECT_TRUE(c.tableExists("Order Items"));
    // `other.hidden` exists, but a bare name is looked up on the search path only, and `other` is
    // not on it. The sequence in the next check is on the path and still does not count as a
    // table.
    EXPECT_FALSE(c.tableExists("hidden"));
    EXPECT_FALSE(c.tableExists("not_a_table"));
    EXPECT_EQ(ErrorOf([&] { c.openTable("nothere"); }), "Table does not exist: nothere");
}

namespace {

// The column order is relied on by position: the case table, the expected rows and the written
// values below all run parallel to it. A new column needs an entry in each of them. The serial key
// `x` stays last so that loops over the other 22 columns can simply stop before it.
const char* kTypesSchema =
    "CREATE TABLE t(a smallint, b integer, c bigint, d numeric(12,2), e numeric, f real, g double precision, h money,"
    " i boolean, j char(5), k varchar(40), l varchar, m text, n date, o time, p timestamp, q timestamptz, r bytea,"
    " s uuid, u jsonb, v interval, w int[], x serial PRIMARY KEY);";

}  // namespace

TEST(PgDriver, MapsTypesWithSizesAndReadsWhatPsqlWrote) {
    PgDatabaseFixture f(std::string(kTypesSchema) +
                        "INSERT INTO t VALUES (-32768, 2147483647, 9223372036854775807, 1234567890.12,"
                        " 12345678901234567890.123456789, 0.5, 0.1, 1234.56, true, 'ab', 'x''y', E'tab\\there', 'long',"
                        " '2024-02-29', '13:14:15.25', '2024-03-01 13:14:15.123456', '2024-03-01 13:14:15', '\\x00ff0a',"
                        " 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '{\"k\": 1}', '1 day', '{1,2}');"
                        "INSERT INTO t (x) VALUES (DEFAULT);");
    // For decimals `size` is the scale and `precision` the total digits, so numeric(12,2) gives 2
    // and 12, and a numeric without limits gives 0 and 0. For strings `size` is the length: 36 for
    // a uuid's text form. A varchar without a length has no size to report and becomes a Memo, as
    // text does.
    struct Case {
        const char* name;
        const char* type;
        int size;
        int precision;
    } cases[] = {
        {"a", "Smallint", 0, 0}, {"b", "Integer", 0, 0},  {"c", "Integer", 0, 0},  {"d", "BCD", 2, 12},    {"e", "BCD", 0, 0},
        {"f", "Float", 0, 0},    {"g", "Float", 0, 0},    {"h", "Currency", 0, 0}, {"i", "Boolean", 0, 0}, {"j", "String", 5, 0},
        {"k", "String", 40, 0},  {"l", "Memo", 0, 0},     {"m", "Memo", 0, 0},     {"n", "Date", 0, 0},    {"o", "Time", 0, 0},
        {"p", "DateTime", 0, 0}, {"q", "DateTime", 0, 0}, {"r", "Blob", 0, 0},     {"s", "String", 36, 0}, {"u", "Memo", 0, 0},
        {"v", "String", 255, 0}, {"w", "Memo", 0, 0},     {"x", "AutoInc", 0, 0},
    };
    db::TTable table;
    table.SetSession(&f.session());
    table.SetDatabaseName("PGDB");
    table.SetTableName("t");
    table.Open();
    // An ASSERT, because the loop below indexes `FieldDefs` by the positions of `cases` and would
    // run past its end if columns were missing.
    ASSERT_EQ(table.FieldDefs().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& def = table.FieldDefs()[i];
        // Field numbers count from 1, while the list itself is indexed from 0.
        EXPECT_EQ(def.FieldNo, static_cast<int>(i) + 1);
        EXPECT_EQ(def.Name, cases[i].name);
        EXPECT_STREQ(db::FieldTypeText[def.DataType], cases[i].type) << cases[i].name;
        EXPECT_EQ(def.Size, cases[i].size) << cases[i].name;
        EXPECT_EQ(def.Precision, cases[i].precision) << cases[i].name;
    }
    const db::Row* row = table.RowAt(0);
    ASSERT_TRUE(row);
    // One value for each column, in schema order. char(5) comes back padded, so 'ab' is expected
    // with three blanks, and money arrives as an exact decimal without its currency sign. The blob
    // is given its length of 3 because it starts with a zero byte, where a plain C string would
    // end.
    const db::Row expected = {
        db::Value::integer(-32768),
        db::Value::integer(2147483647),
        db::Value::integer(INT64_MAX),
        dec("1234567890.12"),
        dec("12345678901234567890.123456789"),
        db::Value::real(0.5),
        db::Value::real(0.1),
        dec("1234.56"),
        db::Value::boolean(true),
        db::Value::string("ab   "),
        db::Value::string("x'y"),
        db::Value::string("tab\there"),
        db::Value::string("long"),
        db::Value::date({2024, 2, 29}),
        db::Value::time(db::Time::fromParts(13, 14, 15, 250000)),
        db::Value::timestamp({{2024, 3, 1}, db::Time::fromParts(13, 14, 15, 123456)}),
        db::Value::timestamp({{2024, 3, 1}, db::Time::fromParts(13, 14, 15)}),
        db::Value::blob(std::string("\x00\xff\x0a", 3)),
        db::Value::string("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"),
        db::Value::string("{\"k\": 1}"),
        db::Value::string("1 day"),
        db::Value::string("{1,2}"),
        db::Value::integer(1),
    };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ((*row)[i], expected[i]) << cases[i].name << ": " << (*row)[i].AsString();
    EXPECT_EQ((*row)[3].AsString(), "1234567890.12");
    row = table.RowAt(1);
    ASSERT_TRUE(row);
    // The second row was inserted with defaults only. The loop stops one short of the row's size
    // because the last column is the serial key, which has a value there.
    for (std::size_t i = 0; i + 1 < row->size(); ++i) EXPECT_TRUE((*row)[i].isNull()) << cases[i].name;
    // Two rows were inserted, so position 2 is past the end, which is answered with a null pointer
    // and not with an error.
    EXPECT_EQ(table.RowAt(2), nullptr);
}

TEST(PgDriver, WritesEveryMappedTypeAsPsqlReadsIt) {
    PgDatabaseFixture f(kTypesSchema);
    // Every column but `x`, in schema order. The list runs parallel to `values` and also names the
    // columns for `appendRows`, so that the server numbers the appended rows itself.
    const std::vector<std::string> names = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k",
                                            "l", "m", "n", "o", "p", "q", "r", "s", "u", "v", "w"};
    // Values at the edges of their types or hard to pass on: the smallest integers, 35 decimal
    // digits, the first day of year 1, the last microsecond of a day. Tab, newline and backslash
    // have a meaning of their own in COPY's text format, and the blob holds them next to a zero
    // byte and 0xff.
    const db::Row values = {
        db::Value::integer(-5),
        db::Value::integer(-2147483648LL),
        db::Value::integer(INT64_MIN),
        dec("-0.05"),
        dec("3.14159265358979323846264338327950288"),
        db::Value::real(-1.5),
        db::Value::real(1e300),
        dec("-12.34"),
        db::Value::boolean(false),
        db::Value::string("é€"),
        db::Value::string("tab\tline\nback\\slash"),
        db::Value::string("q\"uote"),
        db::Value::string(""),
        db::Value::date({1, 1, 1}),
        db::Value::time(db::Time::fromParts(23, 59, 59, 999999)),
        db::Value::timestamp({{1999, 12, 31}, db::Time::fromParts(23, 59, 59, 500000)}),
        db::Value::timestamp({{2000, 1, 1}, db::Time::fromParts(0, 0, 0)}),
        db::Value::blob(std::string("\x00\\\n\xff", 4)),
        db::Value::string("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"),
        db::Value::string("[1, \"two\"]"),
        db::Value::string("P1D"),
        db::Value::string("{3,4}"),
    };
    // One row as psql prints it, with | between columns. The char(5) value has two characters in
    // five bytes and still gets three blanks, since the server pads by characters. The empty
    // string shows as nothing between two bars, and "P1D" comes back in the server's spelling, "1
    // day".
    const std::string expected =
        "-5|-2147483648|-9223372036854775808|-0.05|3.14159265358979323846264338327950288|-1.5|1e+300|-12.34|f|é€   |"
        "tab\tline\nback\\slash|q\"uote||0001-01-01|23:59:59.999999|1999-12-31 23:59:59.5|2000-01-01 00:00:00|005c0aff|"
        "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11|[1, \"two\"]|1 day|{3,4}\n";
    // The casts make the output the same whatever the server's settings: money loses its currency
    // sign and the timestamptz its offset, while the blob is shown as hex, its four bytes as
    // 005c0aff. The key is appended by the callers: 1 for the live insert, 2 and 3 for the two
    // COPY rows.
    const std::string read =
        "SELECT a, b, c, d, e, f, g, h::numeric, i, j, k, l, m, n, o, p, q::timestamp, encode(r, 'hex'), s, u, v, w"
        " FROM t WHERE x = ";
    // A live insert with every field assigned but the serial key, which takes its default.
    db::TTable table;
    table.SetSession(&f.session());
    table.SetDatabaseName("PGDB");
    table.SetTableName("t");
    table.Open();
    table.Append();
    for (std::size_t i = 0; i < values.size(); ++i) table.Fields(static_cast<int>(i)).SetValue(values[i]);
    table.Post();
    EXPECT_EQ(f.psql(read + "1"), expected);
    // The same values through COPY, then nulls both ways.
    db::Connection& c = f.session().OpenDatabase("PGDB").connection();
    // The second row consists of default-made values, which are nulls. The serial is not among the
    // names, so the rows take the keys 2 and 3, after the live insert's 1.
    c.appendRows("t", names, {values, db::Row(values.size())});
    EXPECT_EQ(f.psql(read + "2"), expected);
    EXPECT_EQ(f.psql("SELECT count(*) FROM t WHERE x = 3 AND num_nulls(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q,"
                     " r, s, u, v, w) = 22"),
              "1\n");
    // What was written reads back as it went in.
    table.Close();
    table.Open();
    // Positions 0 and 1 are the live insert and the first COPY row, which hold the same values.
    // The row of nulls at position 2 was checked with psql above.
    for (std::int64_t r : {0, 1}) {
        const db::Row* row = table.RowAt(r);
        ASSERT_TRUE(row);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (names[i] == "j" || names[i] == "u" || names[i] == "v") continue;  // padded, normalised
            EXPECT_EQ((*row)[i], values[i]) << names[i] << ": " << (*row)[i].AsString();
        }
    }
}

TEST(PgDriver, LiveResultsWriteBackByTheirPrimaryKey) {
    PgDatabaseFixture f(
        "CREATE TABLE items(code text, n int, name varchar(20), qty int DEFAULT 7, PRIMARY KEY (code, n));"
        "INSERT INTO items VALUES ('a', 1, 'A', 1), ('b', 2, 'B', 2), ('c', 3, 'C', 3);");
    // The key columns are added to the statement without disturbing its ORDER BY by position.
    auto q = openQuery(f.session(), "select name, qty from items order by 1 desc", true);
    ASSERT_TRUE(q->CanModify());
    // The key columns `code` and `n` travel with the result so that a row can be found again, but
    // the caller sees just the two fields that were selected.
    ASSERT_EQ(q->FieldCount(), 2);
    EXPECT_EQ(q->Fields(0).AsString(), "C");
    // Positions count from 0 and the names run C, B, A, so this is the row 'b'.
    q->MoveTo(1);
    q->Edit();
    q->FieldByName("name").SetValue(db::Value::string("B2"));
    q->Post();
    EXPECT_EQ(q->FieldByName("name").AsString(), "B2");
    EXPECT_EQ(f.psql("SELECT name FROM items WHERE code = 'b'"), "B2\n");

    auto all = openQuery(f.session(), "SELECT * FROM items ORDER BY n", true);
    ASSERT_TRUE(all->CanModify());
    // A row whose key changes is still found by the key it was read with.
    all->Edit();
    all->FieldByName("code").SetValue(db::Value::string("z"));
    all->Post();
    EXPECT_EQ(all->FieldByName("code").AsString(), "z");
    // A second edit of the row whose key was just changed. It works only if Post also replaced the
    // remembered key: looking for 'a' now would find nothing.
    all->Edit();
    all->FieldByName("name").SetValue(db::Value::string("Z"));
    all->Post();
    all->Append();
    all->FieldByName("code").SetValue(db::Value::string("e"));
    all->FieldByName("n").SetValue(db::Value::integer(5));
    all->FieldByName("name").SetValue(db::Value::string("E"));
    all->Post();
    // The rows run z, b, c by `n`, so position 2 is 'c'. Deleting it leaves z, b and the appended
    // e, the three that `RecordCount` must report.
    all->MoveTo(2);
    EXPECT_EQ(all->FieldByName("code").AsString(), "c");
    all->Delete();
    // psql sees what the dataset wrote; the unassigned field took its default.
    EXPECT_EQ(f.psql("SELECT code, n, name, qty FROM items ORDER BY n"), "z|1|Z|1\nb|2|B2|2\ne|5|E|7\n");
    EXPECT_EQ(all->RecordCount(), 3);

    // A row that another session deleted meanwhile is not silently passed over.
    f.psql("DELETE FROM items WHERE code = 'e'");
    all->Last();
    all->Edit();
    all->FieldByName("name").SetValue(db::Value::string("gone"));
    EXPECT_EQ(ErrorOf([&] { all->Post(); }), "Record not found: another user changed or deleted it.");
    all->Cancel();
    // A refused write names the server's reason and changes nothing.
    all->First();
    all->Edit();
    // 23 characters for a varchar(20), so the refusal comes from the server when the row is
    // posted.
    all->FieldByName("name").SetValue(db::Value::string("far too long for twenty"));
    EXPECT_NE(ErrorOf([&] { all->Post(); }).find("value too long"), std::string::npos);
    EXPECT_EQ(f.psql("SELECT name FROM items WHERE code = 'z'"), "Z\n");
    all->Cancel();
    // Nor is a row that another session changed since it was read written over: its change stays.
    f.psql("UPDATE items SET qty = 40 WHERE code = 'z'");
    all->First();
    all->Edit();
    all->FieldByName("name").SetValue(db::Value::string("mine"));
    // The other session changed `qty` while this edit touches `name`, and the key is the same as
    // before. The write is still refused, so finding the row takes more than its key: the values
    // that were read have to match as well.
    EXPECT_EQ(ErrorOf([&] { all->Post(); }), "Record not found: another user changed or deleted it.");
    all->Cancel();
    EXPECT_EQ(ErrorOf([&] { all->Delete(); }), "Record not found: another user changed or deleted it.");
    EXPECT_EQ(f.psql("SELECT name, qty FROM items WHERE code = 'z'"), "Z|40\n");
}

TEST(PgDriver, OtherResultsOpenReadOnly) {
    PgDatabaseFixture f(
        "CREATE TABLE a(id int PRIMARY KEY, x int); CREATE TABLE b(id int PRIMARY KEY, y int); CREATE TABLE nokey(z int);"
        "CREATE VIEW v AS SELECT * FROM a; INSERT INTO a VALUES (1, 1); INSERT INTO b VALUES (1, 2);"
        "INSERT INTO nokey VALUES (1);");
    // Each statement lacks something that ties a result row to one row of one keyed table: two
    // tables, grouped or merged rows, a computed column, the same column twice, a view, a table
    // without a key, or no table at all. Asking for a live result is not an error in these cases;
    // the query opens and merely refuses edits.
    const char* cases[] = {
        "select a.x, b.y from a join b on a.id = b.id",
        "select a.x from a, b",
        "select count(*) from a",
        "select distinct x from a",
        "select x from a group by x",
        "select x from a union select y from b",
        "select x + 1 from a",
        "select x, x from a",
        "select * from v",
        "select * from nokey",
        "select * from generate_series(1, 3)",
        "values (1)",
    };
    for (const char* sql : cases) {
        auto q = openQuery(f.session(), sql, true);
        EXPECT_FALSE(q->CanModify()) << sql;
        EXPECT_THROW(q->Edit(), db::EDatabaseError) << sql;
    }
    // The second table is used only inside the WHERE, so each result row still stands for one row
    // of `a`. The key `id` need not be selected. The next line adds a schema and an alias, which
    // do not matter either.
    EXPECT_TRUE(openQuery(f.session(), "select x from a where id in (select id from b) order by x", true)->CanModify());
    EXPECT_TRUE(openQuery(f.session(), "select * from public.a t where t.x > 0", true)->CanModify());
    EXPECT_FALSE(openQuery(f.session(), "select * from a", false)->CanModify());
}

TEST(PgDriver, ResultsStayOnTheServerAndAreReadInBatchesAtAnyPosition) {
    PgDatabaseFixture f(
        "CREATE TABLE big(id int PRIMARY KEY, label text);"
        "INSERT INTO big SELECT g, 'row ' || g FROM generate_series(1, 50000) g;");
    auto q = openQuery(f.session(), "select id, label from big order by id");
    EXPECT_EQ(q->Fields(0).AsInteger(), 1);
    // Outside a transaction the first rows came through a cursor closed at once: nothing of the
    // result waits on the server (see ALookAtABigResultRunsOnlyWhatItReads).
    const auto cursors = [&] {
        // Runs on the session's own connection, because pg_cursors lists just the cursors of the
        // connection that asks. The pattern is written in two pieces joined by the server, so that
        // the text of this counting query never matches it and cannot be counted itself.
        return openQuery(f.session(), "select count(*) from pg_cursors where statement like '%id, lab' || 'el from big%'")
            ->Fields(0)
            .AsInteger();
    };
    EXPECT_EQ(cursors(), 0);
    // The far end without reading what lies between.
    ASSERT_TRUE(q->RowAt(49999));
    // Positions count from 0, so the 50000 rows end at 49999 and the next position answers null.
    EXPECT_EQ((*q->RowAt(49999))[1].AsString(), "row 50000");
    EXPECT_EQ(q->RowAt(50000), nullptr);
    EXPECT_EQ(q->RecordCount(), 50000);
    // Other statements run on the same connection between two batches.
    EXPECT_EQ(execSql(f.session(), "insert into big values (50001, 'late')"), 1);
    EXPECT_EQ((*q->RowAt(30000))[0].AsInteger(), 30001);
    EXPECT_EQ((*q->RowAt(1))[0].AsInteger(), 2);
    // A reader that goes on is given one held cursor for the rest.
    for (std::int64_t at = 5000; at < 50000; at += 5000) EXPECT_EQ((*q->RowAt(at))[0].AsInteger(), at + 1);
    EXPECT_EQ(cursors(), 1);

    // Inside a transaction the cursor is the transaction's; after it ends it is declared again.
    db::TDatabase& database = f.session().OpenDatabase("PGDB");
    database.StartTransaction();
    auto inside = openQuery(f.session(), "select id from big order by id");
    EXPECT_EQ((*inside->RowAt(20000))[0].AsInteger(), 20001);
    database.Commit();
    EXPECT_EQ((*inside->RowAt(40000))[0].AsInteger(), 40001);
    // One more than before, since this query was opened after the row 50001 went in.
    EXPECT_EQ(inside->RecordCount(), 50001);

    db::TTable table;
    table.SetSession(&f.session());
    table.SetDatabaseName("PGDB");
    table.SetTableName("big");
    table.Open();
    table.Last();
    EXPECT_EQ(table.RecordCount(), 50001);
}

// A unit whose savepoint cannot be released (its work left the transaction aborted without
// saying so) fails and gives its work back; the units after it still take savepoints of their
// own, so that their failures leave the transaction usable.
TEST(PgSession, AUnitWhoseReleaseFailsLeavesTheTransactionUsable) {
    PgDatabaseFixture f("CREATE TABLE t(n int);");
    db::postgres::Session s(PQconnectdb(
        ("host=127.0.0.1 port=" + PgCluster::get().port + " dbname=" + f.database() + " user=tabulark").c_str()));
    // An ASSERT, since nothing after it makes sense without a working connection.
    ASSERT_EQ(PQstatus(s.conn()), CONNECTION_OK);
    s.exec("BEGIN");
    s.exec("INSERT INTO t VALUES (1)");
    // The inner catch hides the division error, so the work seems to have succeeded although the
    // server has already marked the transaction as aborted. Releasing the savepoint is then the
    // first step that fails, and `unit` has to roll back to it and throw. That takes the insert of
    // 2 away too, which is why the final list is 1,3.
    EXPECT_THROW(s.unit([&] {
        s.exec("INSERT INTO t VALUES (2)");
        try {
            s.exec("SELECT 1/0");
        } catch (const db::EDatabaseError&) {
        }
    }),
                 db::EDatabaseError);
    // The plain case, where the work itself throws. It follows the failed release so that it shows
    // whether this unit got a savepoint of its own; the insert of 3 would otherwise meet an
    // aborted transaction.
    EXPECT_THROW(s.unit([&] { s.exec("SELECT 1/0"); }), db::EDatabaseError);
    s.unit([&] { s.exec("INSERT INTO t VALUES (3)"); });
    s.exec("COMMIT");
    EXPECT_EQ(f.psql("SELECT string_agg(n::text, ',' ORDER BY n) FROM t"), "1,3\n");
}

TEST(PgDriver, CopyAppendsAllOfABatchOrNothing) {
    PgDatabaseFixture f("CREATE TABLE dst(id int PRIMARY KEY, name varchar(5), amount numeric(8,2));");
    db::TDatabase& database = f.session().OpenDatabase("PGDB");
    db::Connection& c = database.connection();
    // Field names match in other letter case; whole decimals go into integer columns.
    c.appendRows(
        "dst", {"ID", "Name", "amount"},
        {{dec("1.00"), db::Value::string("a\tb"), dec("1.5")}, {db::Value::integer(2), db::Value(), db::Value::integer(2)}});
    EXPECT_EQ(f.psql("SELECT id, name, amount FROM dst ORDER BY id"), "1|a\tb|1.50\n2||2.00\n");
    struct Case {
        // The row that is refused. It is sent second, behind a good row with id 3, so a count
        // still at 2 shows that the good row was given back as well. The last case carries its
        // length of 3 because a zero byte sits in the middle, which PostgreSQL text cannot hold.
        db::Row bad;
        const char* message;
    } cases[] = {
        {{db::Value::integer(4), db::Value::string("toolong"), db::Value()}, "value too long"},
        {{db::Value::integer(1), db::Value::string("dup"), db::Value()}, "duplicate key"},
        {{db::Value::string("x"), db::Value::string("n"), db::Value()}, "invalid input syntax for type integer"},
        {{db::Value::integer(5), db::Value::string(std::string("n\0l", 3)), db::Value()}, "NUL"},
    };
    for (const auto& cs : cases) {
        std::string message = ErrorOf([&] {
            c.appendRows("dst", {"id", "name", "amount"},
                         {{db::Value::integer(3), db::Value::string("ok"), db::Value()}, cs.bad});
        });
        EXPECT_NE(message.find(cs.message), std::string::npos) << message;
        EXPECT_EQ(f.psql("SELECT count(*) FROM dst"), "2\n") << cs.message;
    }
    EXPECT_NE(ErrorOf([&] {
                  c.appendRows("dst", {"id", "nothere"}, {{db::Value::integer(9), db::Value()}});
              }).find("nothere"),
              std::string::npos);
    // Inside a transaction a refused batch leaves the transaction usable.
    database.StartTransaction();
    // Id 1 is already taken. The next line can add id 3 because the transaction survives this
    // refusal and because no failed batch above left its own row with id 3 behind.
    EXPECT_THROW(c.appendRows("dst", {"id"}, {{db::Value::integer(1)}}), db::EDatabaseError);
    c.appendRows("dst", {"id"}, {{db::Value::integer(3)}});
    database.Commit();
    EXPECT_EQ(f.psql("SELECT count(*) FROM dst"), "3\n");
}

TEST(PgDriver, KeyedWritesFindRecordsByPrimaryKeyOrUniqueIndex) {
    PgDatabaseFixture f(
        "CREATE TABLE pk(id int PRIMARY KEY, name text CHECK (length(name) < 5), note text);"
        "INSERT INTO pk VALUES (1, 'a', 'n1'), (2, 'b', 'n2');"
        "CREATE TABLE uq(code text UNIQUE, v int); INSERT INTO uq VALUES ('x', 1);"
        "CREATE TABLE nokey(a int);");
    db::Connection& c = f.session().OpenDatabase("PGDB").connection();
    // The primary key comes back where there is one, otherwise the columns of a unique index, and
    // an empty list where there is neither. The keyed writes below find their records by these
    // columns.
    EXPECT_EQ(c.keyFields("pk"), std::vector<std::string>{"id"});
    EXPECT_EQ(c.keyFields("uq"), std::vector<std::string>{"code"});
    EXPECT_TRUE(c.keyFields("nokey").empty());
    const auto I = [](std::int64_t v) { return db::Value::integer(v); };
    const auto S = [](const char* v) { return db::Value::string(v); };
    // The result counts the rows really written. Id 9 matches no record, which is no error for an
    // update, so the answer is 1.
    EXPECT_EQ(c.writeByKey("pk", db::KeyedWrite::Update, {"id", "name"}, {{I(1), S("A")}, {I(9), S("none")}}), 1);
    // Id 2 exists and is updated, id 3 does not and is inserted, which makes 2. The column `note`
    // is not among the names, so the updated record keeps its 'n2' and the new one gets null.
    EXPECT_EQ(c.writeByKey("pk", db::KeyedWrite::AppendUpdate, {"ID", "NAME"}, {{I(2), S("B")}, {I(3), S("C")}}), 2);
    EXPECT_EQ(f.psql("SELECT id, name, note FROM pk ORDER BY id"), "1|A|n1\n2|B|n2\n3|C|\n");
    EXPECT_EQ(c.writeByKey("pk", db::KeyedWrite::Delete, {"id"}, {{I(1)}, {I(7)}}), 1);
    // The key stands second in the list here: key columns are recognised by name, not by position.
    EXPECT_EQ(c.writeByKey("uq", db::KeyedWrite::Update, {"v", "code"}, {{I(5), S("x")}}), 1);
    EXPECT_EQ(f.psql("SELECT code, v FROM uq"), "x|5\n");
    // A batch that fails anywhere changes nothing.
    EXPECT_NE(ErrorOf([&] {
                  // The check allows names shorter than 5 characters, so the second row fails with
                  // 7. The first row alone would have been fine, and its "ok" must be gone again
                  // too: id 2 still reads 'B'.
                  c.writeByKey("pk", db::KeyedWrite::AppendUpdate, {"id", "name"}, {{I(2), S("ok")}, {I(4), S("toolong")}});
              }).find("check constraint"),
              std::string::npos);
    EXPECT_EQ(f.psql("SELECT id, name FROM pk ORDER BY id"), "2|B\n3|C\n");
    EXPECT_NE(ErrorOf([&] { c.writeByKey("nokey", db::KeyedWrite::Update, {"a"}, {{I(1)}}); }).find("neither a primary key"),
              std::string::npos);
    EXPECT_NE(ErrorOf([&] { c.writeByKey("pk", db::KeyedWrite::Update, {"name"}, {{S("x")}}); }).find("gives no value to id"),
              std::string::npos);
}

TEST(PgDriver, TransactionsHoldTheirIsolationLevels) {
    PgDatabaseFixture f("CREATE TABLE t(a int); INSERT INTO t VALUES (1), (2);");
    db::TDatabase& database = f.session().OpenDatabase("PGDB");
    // Counts over the session's own connection, inside its transaction if one is open. `f.psql`
    // uses another connection and sees just what has been committed.
    const auto count = [&] { return openQuery(f.session(), "select count(*) from t")->Fields(0).AsInteger(); };
    EXPECT_TRUE(database.IsSQLBased());
    EXPECT_FALSE(database.InTransaction());
    database.StartTransaction();
    EXPECT_TRUE(database.InTransaction());
    execSql(f.session(), "insert into t values (3)");
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(f.psql("SELECT count(*) FROM t"), "2\n");  // not committed: others do not see it
    database.Rollback();
    EXPECT_FALSE(database.InTransaction());
    EXPECT_EQ(f.psql("SELECT count(*) FROM t"), "2\n");

    struct Case {
        db::TTransIsolation level;
        std::int64_t seenAfterOthersInsert;  // from 2 rows
    } cases[] = {{db::tiRepeatableRead, 2}, {db::tiReadCommitted, 3}, {db::tiDirtyRead, 3}};
    for (const auto& c : cases) {
        // Back to two rows, since the round before left a committed 4 behind.
        f.psql("DELETE FROM t WHERE a > 2");
        database.SetTransIsolation(c.level);
        database.StartTransaction();
        // This count matters for more than its value: under repeatable read PostgreSQL takes the
        // snapshot at the first query, not at BEGIN. Without it the insert below would come before
        // the snapshot, and the count after it would be 3 instead of 2.
        EXPECT_EQ(count(), 2);
        f.psql("INSERT INTO t VALUES (4)");
        EXPECT_EQ(count(), c.seenAfterOthersInsert) << c.level;
        database.Commit();
        EXPECT_EQ(count(), 3);
    }

    // A statement that fails inside a transaction does not take the transaction's work with it.
    database.SetTransIsolation(db::tiReadCommitted);
    database.StartTransaction();
    execSql(f.session(), "insert into t values (10)");
    EXPECT_NE(ErrorOf([&] { execSql(f.session(), "insert into t values ('x')"); }).find("invalid input syntax"),
              std::string::npos);
    execSql(f.session(), "insert into t values (11)");
    database.Commit();
    EXPECT_EQ(f.psql("SELECT a FROM t WHERE a >= 10 ORDER BY a"), "10\n11\n");

    // The user's own COMMIT ends it too; commit and a second start are refused where they make no sense.
    database.StartTransaction();
    EXPECT_THROW(database.StartTransaction(), db::EDatabaseError);
    // The transaction ends by plain SQL, without a call of `Commit`. The database object must
    // notice that, so that `InTransaction` answers false and a later Commit or Rollback is
    // refused.
    execSql(f.session(), "commit");
    EXPECT_FALSE(database.InTransaction());
    EXPECT_THROW(database.Commit(), db::EDatabaseError);
    EXPECT_THROW(database.Rollback(), db::EDatabaseError);
}

TEST(PgDriver, ScriptsRunInOrderAndTheLastStatementAnswers) {
    PgDatabaseFixture f;
    auto q = openQuery(f.session(),
                       "create table s(a int, t text); insert into s values (1, 'a;b'), (2, $x$ ; $x$);"
                       " -- a comment; with a semicolon\n"
                       "create function f() returns int language plpgsql as $$ begin return 40; end; $$;"
                       "select count(*) + f(), min(t) from s /* ; */;");
    // Two rows in `s` plus the 40 from the function. Splitting at any of the semicolons inside the
    // quotes, the dollar quotes or the comments would have broken the script before this.
    EXPECT_EQ(q->Fields(0).AsInteger(), 42);
    EXPECT_EQ(q->Fields(1).AsString(), " ; ");
    // Escaped quotes and nested comments hide their semicolons too.
    q = openQuery(f.session(), "select E'it\\'s; fine' as a, 2 /* nested /* ; */ ; */ as b; -- ;");
    EXPECT_EQ(q->Fields(0).AsString(), "it's; fine");
    EXPECT_EQ(q->Fields(1).AsInteger(), 2);
    EXPECT_EQ(execSql(f.session(), "update s set a = a + 1"), 2);
    // A function or procedure whose body is SQL statements keeps its semicolons up to its END,
    // a CASE's END inside it included.
    q = openQuery(f.session(),
                  "create function g(x int) returns int language sql begin atomic "
                  "select x + case when x > 0 then 1 else 0 end; end; "
                  "create or replace procedure p() language sql begin atomic "
                  "insert into s values (7, 'p;'); delete from s where a = 7; end; "
                  "call p(); select g(41) + count(*) from s where a = 7");
    // `g(41)` gives 41 + 1, and the count adds 0, because the procedure deletes the row with 7
    // that it has just inserted.
    EXPECT_EQ(q->Fields(0).AsInteger(), 42);
    // Asks the server for the stored body. Finding INSERT followed by DELETE shows that both
    // statements went into the procedure, and that the script was not cut at the semicolon between
    // them.
    EXPECT_EQ(f.psql("SELECT pg_get_functiondef('p'::regproc) ~ 'INSERT.*DELETE'"), "t\n");
    // INSERT ... RETURNING answers its rows; other statements their count.
    EXPECT_EQ(openQuery(f.session(), "insert into s values (5, 'x') returning a * 2")->Fields(0).AsInteger(), 10);
    db::TQuery update;
    update.SetSession(&f.session());
    update.SetDatabaseName("PGDB");
    update.SQL().Add("delete from s where a > 2");
    // Opening a statement without rows throws, but the statement has run by then: it removed the
    // rows with 3 and 5, which `RowsAffected` reports in the next check.
    EXPECT_THROW(update.Open(), db::ENoResultSet);
    EXPECT_EQ(update.RowsAffected(), 2);
    // A query that a cursor cannot hold runs as it is.
    EXPECT_EQ(execSql(f.session(), "select * into s2 from s"), 1);
    EXPECT_EQ(f.psql("SELECT a, t FROM s2"), "2|a;b\n");
    // The messages are compared whole, so the server's text must come through without anything
    // added. The "already exists" case relies on the table `s` made by the first script of this
    // test.
    struct Case {
        const char* sql;
        const char* message;
    } cases[] = {
        {"selec 1", "syntax error at or near \"selec\""},
        {"select * from nothere", "relation \"nothere\" does not exist"},
        {"  -- only a comment\n ; ", "No SQL statement available."},
        {"create table s(a int)", "relation \"s\" already exists"},
        {"select 1/0", "division by zero"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf([&] { openQuery(f.session(), c.sql); }), c.message) << c.sql;
}

TEST(PgDriver, CreatesAndDropsTablesOfEveryFieldType) {
    PgDatabaseFixture f("CREATE SCHEMA other;");
    db::Connection& c = f.session().OpenDatabase("PGDB").connection();
    // The numbers after the type are size and precision, so the BCD field with 2 and 10 becomes
    // numeric(10,2). The table name has a space and capitals, which have to be kept; `dropTable`
    // below still finds it by its name in small letters.
    c.createTable("New Table", {db::MakeFieldDef("id", db::ftAutoInc), db::MakeFieldDef("Name", db::ftString, 20),
                                db::MakeFieldDef("price", db::ftBCD, 2, 10), db::MakeFieldDef("memo", db::ftMemo),
                                db::MakeFieldDef("pic", db::ftGraphic), db::MakeFieldDef("at", db::ftDateTime)});
    // The filter on bigint leaves out the `id` column made from the AutoInc field; that it became
    // the primary key is checked separately below.
    EXPECT_EQ(f.psql("SELECT column_name || ' ' || data_type || coalesce(' ' || character_maximum_length, '')"
                     " || coalesce(' ' || numeric_precision || ',' || numeric_scale, '')"
                     " FROM information_schema.columns WHERE table_name = 'New Table' AND data_type <> 'bigint' ORDER BY "
                     "ordinal_position"),
              "Name character varying 20\nprice numeric 10,2\nmemo text\npic bytea\nat timestamp without time zone\n");
    EXPECT_EQ(c.keyFields("New Table"), std::vector<std::string>{"id"});
    c.createTable("other.t2", {db::MakeFieldDef("a", db::ftSmallint)});
    EXPECT_TRUE(c.tableExists("other.t2"));
    c.dropTable("other.t2");
    c.dropTable("new table");
    EXPECT_EQ(f.psql("SELECT count(*) FROM pg_tables WHERE schemaname IN ('public', 'other')"), "0\n");
}

// A statement the server works on long reports to the progress scope, which can cancel it: the
// server stops it with an error, and inside a transaction only the statement is undone (each runs
// in a savepoint), so the transaction and its earlier work stay.
TEST(PgDriver, ALongStatementReportsAndStopsWhenItsHookSaysSo) {
    testsupport::PgDatabaseFixture f("CREATE TABLE t(a integer);");
    db::TQuery q;
    q.SetSession(&f.session());
    q.SetDatabaseName("PGDB");
    int reports = 0;
    {
        // The first report answers true and lets the statement run on, the second answers false
        // and stops it. The count of exactly 2 checked below also shows that the hook is not
        // called again after it said stop.
        db::StatementProgressScope scope([&reports] { return ++reports < 2; });
        q.SQL().Add("select pg_sleep(60)");
        EXPECT_THROW(q.Open(), db::EDatabaseError);
        EXPECT_TRUE(scope.Cancelled());
    }
    EXPECT_EQ(reports, 2);
    db::TDatabase& database = f.session().OpenDatabase("PGDB");
    database.StartTransaction();
    q.SQL().Clear();
    q.SQL().Add("insert into t values (1)");
    q.ExecSQL();
    {
        // Stops at the very first report. The braces end the scope before Commit, so the hook has
        // no say over the statements that follow.
        db::StatementProgressScope scope([] { return false; });
        q.SQL().Clear();
        q.SQL().Add("insert into t select 2 from pg_sleep(60)");
        EXPECT_THROW(q.ExecSQL(), db::EDatabaseError);
        EXPECT_TRUE(scope.Cancelled());
    }
    EXPECT_TRUE(database.InTransaction());
    database.Commit();
    // The 1 was inserted before the cancelled statement and is committed, while the 2 never
    // arrives.
    EXPECT_EQ(f.psql("select string_agg(a::text, ',') from t;"), "1\n");
}
