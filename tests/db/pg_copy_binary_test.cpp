// Appends through COPY's binary format (the pg_cluster fixture): each value lands as the server
// reads the same value from an SQL literal, and a batch with a value that has no binary form
// goes as text, with the server's own conversions and refusals.
#include "db/drivers/postgres/pg_copy_binary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "db/core/errors.h"
#include "db/drivers/postgres/pg_types.h"
#include "tests/db/pg_fixture.h"
#include "tests/db/query_helpers.h"

using testsupport::ErrorOf;
using testsupport::PgDatabaseFixture;

namespace {

// The result of the parse is dereferenced without a check, so the text has to be a valid decimal.
// The value goes in as an exact decimal, not as a double.
db::Value dec(const char* text) { return db::Value::decimal(*db::Decimal::parse(text)); }

// One value on its way into one column. `type` is spliced into the CREATE TABLE and into the cast
// of the literal, while `oid` goes to the encoder, so both must name the same type.
struct Case {
    const char* type;
    // Carries no length or scale: numeric(12,2) and plain numeric both pass kNumeric, which leaves
    // the rounding of 1.005 to the server.
    Oid oid;
    db::Value value;
    const char* literal;  // the SQL literal the stored value must equal, as the column's type
};

// Holds the bytes 0 to 255 in order, the zero byte included, which is why the string is built by
// appending. The counter is an int because a one-byte counter could not reach 256 to end the loop.
std::string allBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

}  // namespace

TEST(PgCopyBinary, EveryValueLandsAsItsLiteralWould) {
    namespace oid = db::postgres::oid;
    const double inf = std::numeric_limits<double>::infinity();
    // The position in this array names the case's table and tags its result row. Several values
    // sit on edges of the server's own formats: numeric is kept in base-10000 digits, so 0.0001,
    // 10000 and 100000000.0000 fall on digit boundaries, and dates count from 2000-01-01, which
    // makes 1999-12-31 day -1.
    const Case cases[] = {
        {"numeric(12,2)", oid::kNumeric, dec("1.005"), "1.005"},  // rounded to the column's scale, as text is
        {"numeric(12,2)", oid::kNumeric, dec("-0.50"), "-0.50"},
        {"numeric(12,2)", oid::kNumeric, dec("0"), "0"},
        {"numeric(12,2)", oid::kNumeric, dec("9999999999.99"), "9999999999.99"},
        {"numeric", oid::kNumeric, dec("123456789012345678.9"), "123456789012345678.9"},
        {"numeric", oid::kNumeric, dec("9999999999999999999"), "9999999999999999999"},
        {"numeric", oid::kNumeric, dec("0.0001"), "0.0001"},
        {"numeric", oid::kNumeric, dec("-0.000012345"), "-0.000012345"},
        {"numeric", oid::kNumeric, dec("10000"), "10000"},
        {"numeric", oid::kNumeric, dec("100000000.0000"), "100000000.0000"},
        {"numeric", oid::kNumeric, dec("-0.00"), "0.00"},
        {"numeric", oid::kNumeric, dec("12.3400"), "12.3400"},
        {"numeric", oid::kNumeric, db::Value::integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {"numeric(10,0)", oid::kNumeric, db::Value::integer(1234567890), "1234567890"},
        {"smallint", oid::kInt2, db::Value::integer(-32768), "-32768"},
        {"smallint", oid::kInt2, dec("7.00"), "7"},
        {"integer", oid::kInt4, db::Value::integer(2147483647), "2147483647"},
        {"integer", oid::kInt4, db::Value::integer(-2147483648LL), "-2147483648"},
        {"bigint", oid::kInt8, db::Value::integer(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
        {"bigint", oid::kInt8, dec("-12"), "-12"},
        {"double precision", oid::kFloat8, db::Value::real(0.1), "0.1"},
        {"double precision", oid::kFloat8, db::Value::real(-0.0), "'-0'"},
        {"double precision", oid::kFloat8, db::Value::real(1e300), "1e300"},
        {"double precision", oid::kFloat8, db::Value::real(std::nan("")), "'NaN'"},
        {"double precision", oid::kFloat8, db::Value::real(-inf), "'-Infinity'"},
        {"text", oid::kText, db::Value::string("tab\there\\ \"q\" \n line é ✓"), "E'tab\\there\\\\ \"q\" \\n line é ✓'"},
        {"text", oid::kText, db::Value::string(""), "''"},
        {"varchar(3)", oid::kVarchar, db::Value::string("abc   "), "'abc'"},  // spaces past the length are cut, not refused
        {"character(5)", oid::kBpchar, db::Value::string("ab"), "'ab'"},
        {"boolean", oid::kBool, db::Value::boolean(true), "true"},
        {"boolean", oid::kBool, db::Value::boolean(false), "false"},
        {"date", oid::kDate, db::Value::date({2000, 1, 1}), "'2000-01-01'"},
        {"date", oid::kDate, db::Value::date({1999, 12, 31}), "'1999-12-31'"},
        {"date", oid::kDate, db::Value::date({1, 1, 1}), "'0001-01-01'"},
        {"date", oid::kDate, db::Value::date({9999, 12, 31}), "'9999-12-31'"},
        {"date", oid::kDate, db::Value::date({2024, 2, 29}), "'2024-02-29'"},
        {"time", oid::kTime, db::Value::time(db::Time::fromParts(23, 59, 59, 999999)), "'23:59:59.999999'"},
        {"timestamp", oid::kTimestamp, db::Value::timestamp({{1969, 7, 20}, db::Time::fromParts(20, 17, 40, 5)}),
         "'1969-07-20 20:17:40.000005'"},
        {"timestamp", oid::kTimestamp, db::Value::timestamp({{1, 1, 1}, {}}), "'0001-01-01 00:00:00'"},
        {"bytea", oid::kBytea, db::Value::blob(allBytes()),
         "(SELECT decode(string_agg(lpad(to_hex(i), 2, '0'), '' ORDER BY i), 'hex') FROM generate_series(0, 255) i)"},
        {"integer", oid::kInt4, db::Value(), "NULL"},
    };
    // Each case gets a table of its own, c0, c1 and so on, since the column type differs from case
    // to case.
    std::string schema;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        schema += "CREATE TABLE c" + std::to_string(i) + " (v " + cases[i].type + ");";
    PgDatabaseFixture f(schema);
    db::Connection& c = f.session().OpenDatabase("PGDB").connection();
    std::string check;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string table = "c" + std::to_string(i);
        const std::vector<db::Row> rows{{cases[i].value}};
        std::string binary;
        // Encoding the row directly proves that it has a binary form. Without this, an append that
        // fell back to text could still pass the comparison below.
        ASSERT_TRUE(db::postgres::AppendCopyBinary(binary, rows, {cases[i].oid})) << i;
        c.appendRows(table, {"v"}, rows);
        const std::string literal = cases[i].literal;
        // Both sides are compared as text, because plain equality would take -0 for 0 and 12.3400
        // for 12.34. The literal is cast to the column's type first, so 1.005 becomes 1.01 as in
        // the table. IS NOT DISTINCT FROM lets NULL match NULL, and the count tells a stored NULL
        // from an empty table, whose subquery is NULL too.
        check += (check.empty() ? "" : " UNION ALL ") + std::string("SELECT ") + std::to_string(i) + ", (SELECT count(*) FROM " +
                 table + "), (SELECT v::text FROM " + table + ") IS NOT DISTINCT FROM (" + literal + ")::" + cases[i].type +
                 "::text";
    }
    std::string want;
    for (std::size_t i = 0; i < std::size(cases); ++i) want += std::to_string(i) + "|1|t\n";
    // The order has to be asked for, as UNION ALL promises none. Column 1 is an integer, so case
    // 10 comes after case 9, as in `want`.
    EXPECT_EQ(f.psql(check + " ORDER BY 1"), want);
}

// Which batches have a binary form: the types and values above, and not a value the server
// would convert from text (a string into an integer column) or refuse (out of range).
TEST(PgCopyBinary, OnlySureValuesHaveABinaryForm) {
    using db::postgres::AppendCopyBinary;
    namespace oid = db::postgres::oid;
    std::string out;
    EXPECT_TRUE(db::postgres::BinaryCopyTypes({oid::kInt4, oid::kNumeric, oid::kVarchar, oid::kDate, oid::kBool}));
    // One type without a binary form is enough to turn down the whole column list, though int4
    // alone would do.
    EXPECT_FALSE(db::postgres::BinaryCopyTypes({oid::kInt4, oid::kJson}));
    EXPECT_FALSE(db::postgres::BinaryCopyTypes({oid::kTimestampTz}));
    EXPECT_FALSE(db::postgres::BinaryCopyTypes({oid::kFloat4}));
    // Pairs that fail on the value, not on the type alone: 40000 is past smallint's 32767 and 1.5
    // has a fraction, while 7.00 into a smallint is accepted in the test above. A real is turned
    // down for bigint and numeric even when it is whole, as 2.0 is.
    struct Refused {
        db::Value value;
        Oid type;
    } refused[] = {
        {db::Value::string("12"), oid::kInt4},
        {db::Value::integer(40000), oid::kInt2},
        {db::Value::integer(1LL << 40), oid::kInt4},
        {dec("1.5"), oid::kInt8},
        {db::Value::real(2.0), oid::kInt8},
        {db::Value::real(2.0), oid::kNumeric},
        {dec("123456789012345678901234"), oid::kNumeric},
        {db::Value::string(std::string("a\0b", 3)), oid::kText},
        {db::Value::date({0, 1, 1}), oid::kDate},
        {db::Value::date({2024, 1, 1}), oid::kTimestamp},
        {db::Value::integer(1), oid::kBool},
        {db::Value::string("x"), oid::kBytea},
    };
    for (const auto& r : refused) {
        // Set afresh for each pair, so that the check below shows a refused batch leaves the
        // caller's buffer as it was.
        out = "kept";
        // For the integer and numeric types the leading 1 can be encoded, so the refusal comes
        // from the second row, and no bytes of the first may stay behind.
        EXPECT_FALSE(AppendCopyBinary(out, {{db::Value::integer(1)}, {r.value}}, {r.type})) << r.value.AsString();
        EXPECT_EQ(out, "kept");
    }
}

// A batch holding a value without a binary form goes as text: the server converts what it can
// and refuses the rest, the whole batch with it, as it always did.
TEST(PgCopyBinary, ABatchWithoutABinaryFormGoesAsText) {
    PgDatabaseFixture f("CREATE TABLE t(id smallint, amount numeric(8,2), name varchar(4));");
    db::Connection& c = f.session().OpenDatabase("PGDB").connection();
    // The string " 2" for a smallint and the real 0.125 for a numeric each rule out the binary
    // form, and the first row goes as text with them. The server trims the space and rounds 0.125
    // to 0.13 at scale 2.
    c.appendRows("t", {"id", "amount", "name"},
                 {{db::Value::integer(1), dec("2.50"), db::Value::string("a")},
                  {db::Value::string(" 2"), db::Value::real(0.125), db::Value::string("b")}});
    EXPECT_EQ(f.psql("SELECT id, amount, name FROM t ORDER BY id"), "1|2.50|a\n2|0.13|b\n");
    // 40000 does not fit a smallint, so this batch goes as text too and the refusal is the
    // server's own.
    const std::string message = ErrorOf([&] {
        c.appendRows(
            "t", {"id", "amount", "name"},
            {{db::Value::integer(3), dec("1"), db::Value::string("c")}, {db::Value::integer(40000), dec("1"), db::Value()}});
    });
    EXPECT_NE(message.find("out of range"), std::string::npos) << message;
    // A value too long for its column is refused by the server in the binary form too.
    EXPECT_NE(ErrorOf([&] {
                  // "toolong" has seven characters for a varchar(4), and the excess is not spaces,
                  // so it is not cut as "abc   " is above.
                  c.appendRows("t", {"id", "name"}, {{db::Value::integer(4), db::Value::string("toolong")}});
              }).find("value too long"),
              std::string::npos);
    // Still the two rows of the first append: the valid record 3 went down with the 40000 beside
    // it, and record 4 was refused.
    EXPECT_EQ(f.psql("SELECT count(*) FROM t"), "2\n");
}
