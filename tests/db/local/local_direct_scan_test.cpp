// A statement that reads one table file whole (SELECT * FROM t, a table opened as a table) reads
// the file straight, without SQL; every value and key must be the one the SQL path gives. Each
// table is read both ways (the SQL path by the same statement with "WHERE 1") and compared value
// for value, kind and scale included: the demonstration data of every format, and FoxPro and
// dBASE tables of every field type with NULLs, deleted records, memos and exact decimals.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "db/core/batch_move.h"
#include "db/core/errors.h"
#include "db/drivers/local/direct_scan.h"
#include "db/drivers/local/select_value.h"
#include "db/drivers/register.h"
#include "db/sqlhost/sqlite_types.h"
#include "tests/db/local/local_fixture.h"
#include "tests/support/process.h"

namespace {

using testsupport::LocalFixture;

// A value exactly: its kind, then its text, or a float's bits.
std::string exact(const db::Value& v) {
    std::string out = std::to_string(static_cast<int>(v.kind())) + ":";
    if (v.kind() == db::Value::Kind::Float) {
        double d = v.floatValue();
        unsigned long long bits;
        std::memcpy(&bits, &d, sizeof bits);
        return out + std::to_string(bits);
    }
    return out + (v.isNull() ? "" : v.AsString());
}

struct Read {
    std::vector<std::string> values;  // one line of exact values per row
    std::vector<std::string> keys;
    std::vector<std::string> fields;  // each field's name, type and size
};

// Every row of a cursor, read in runs of `run` rows from where the last ended.
Read readAll(db::Cursor& cursor, std::size_t run, bool withKeys) {
    Read out;
    for (const auto& f : cursor.fields())
        out.fields.push_back(f.Name + " " + std::to_string(f.DataType) + " " + std::to_string(f.Size) + "," +
                             std::to_string(f.Precision));
    for (std::int64_t next = 0;;) {
        std::vector<db::Row> rows;
        std::vector<db::RowKey> keys;
        const std::size_t n = cursor.read(next, run, rows, withKeys ? &keys : nullptr);
        for (const auto& row : rows) {
            std::string line;
            for (const auto& v : row) line += exact(v) + "|";
            out.values.push_back(line);
        }
        for (const auto& k : keys) out.keys.push_back(exact(k.at(0)));
        next += static_cast<std::int64_t>(n);
        if (n < run) break;
    }
    return out;
}

// Compares the direct read of `file` with the SQL path's, as a table and as a query, live or not.
void expectSameAsSql(db::Connection& connection, const std::string& file) {
    SCOPED_TRACE(file);
    for (bool live : {false, true}) {
        const std::string quoted = "\"" + file + "\"";
        auto sql = connection.execute("select * from " + quoted + " where 1", live).cursor;
        ASSERT_TRUE(sql);
        const Read want = readAll(*sql, 1000, live);
        ASSERT_FALSE(want.values.empty());
        // The SQL path's statement is not one the file is read for.
        EXPECT_FALSE(dynamic_cast<db::local::DirectScanCursor*>(sql.get()));
        for (std::size_t run : {1000, 3}) {
            auto direct = connection.execute("SELECT * FROM " + quoted + ";", live).cursor;
            auto* scan = dynamic_cast<db::local::DirectScanCursor*>(direct.get());
            ASSERT_TRUE(scan);
            std::vector<db::Row> first;
            ASSERT_GT(scan->read(0, 1, first, nullptr), 0u);
            EXPECT_TRUE(scan->readsFile());
            const Read got = readAll(*direct, run, live);
            EXPECT_TRUE(scan->readsFile());
            EXPECT_EQ(got.fields, want.fields);
            EXPECT_EQ(got.values, want.values) << "live " << live << ", runs of " << run;
            EXPECT_EQ(got.keys, want.keys);
        }
    }
    auto opened = connection.openTable(file);
    ASSERT_TRUE(dynamic_cast<db::local::DirectScanCursor*>(opened.get()));
    const Read table = readAll(*opened, 7, true);
    EXPECT_TRUE(dynamic_cast<db::local::DirectScanCursor*>(opened.get())->readsFile());
    auto sql = connection.execute("select * from \"" + file + "\" where 1", true).cursor;
    const Read want = readAll(*sql, 1000, true);
    EXPECT_EQ(table.values, want.values);
    EXPECT_EQ(table.keys, want.keys);
}

// The shortcuts for decimals and dates give what their text read back as the field gives.
TEST(LocalDirectScan, DecimalsAndDatesTakeTheirShortcutOnlyWhereTheTextGivesTheSame) {
    const auto field = [](db::TFieldType type, int size) {
        db::TFieldDef f;
        f.DataType = type;
        f.Size = static_cast<std::uint16_t>(size);
        return f;
    };
    const std::vector<db::TFieldDef> fields = {field(db::ftBCD, 0), field(db::ftBCD, 2), field(db::ftBCD, 4),
                                               field(db::ftFloat, 0), field(db::ftCurrency, 0)};
    for (const char* text : {"0", "0.00", "-0.50", "1.005", "-1", "12.5", "9999999999999999999", "-0.0001",
                             "123456789012345678901234567.891", "10000000000000000000"}) {
        const db::Decimal d = *db::Decimal::parse(text);
        for (const auto& f : fields) {
            SCOPED_TRACE(std::string(text) + " as type " + std::to_string(f.DataType) + " size " + std::to_string(f.Size));
            const db::Value viaText = db::sqlite::FromStorage(SQLITE_TEXT, 0, 0, d.toString(), {}, f);
            const db::Value got = db::local::AsSelectGivesIt(db::Value::decimal(d), true, f);
            EXPECT_EQ(exact(got), exact(viaText));
            if (got.kind() == db::Value::Kind::Decimal) {
                EXPECT_EQ(got.decimalValue().scale(), viaText.decimalValue().scale());
            }
        }
    }
    for (db::Date date : {db::Date{1, 1, 1}, db::Date{2024, 2, 29}, db::Date{9999, 12, 31}, db::Date{2023, 2, 29},
                          db::Date{0, 1, 1}, db::Date{10000, 1, 1}}) {
        const db::Value viaText = db::sqlite::FromStorage(SQLITE_TEXT, 0, 0, date.toString(), {}, field(db::ftDate, 0));
        EXPECT_EQ(exact(db::local::AsSelectGivesIt(db::Value::date(date), false, field(db::ftDate, 0))), exact(viaText))
            << date.toString();
    }
}

TEST(LocalDirectScan, DemonstrationTablesOfEveryFormatReadAsThroughSql) {
    testsupport::TempDir dir;
    const testsupport::ProcessResult made = testsupport::run({TBK_PATH, "samples", dir.path(), "--rows", "300"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    db::RegisterStandardDrivers();
    db::TSession session;
    testsupport::writeFile(dir.file("direct.ini"), "[DEMO]\nDRIVER=STANDARD\nPATH=" + dir.file("demo") + "\n");
    session.SetConfigPath(dir.file("direct.ini"));
    db::Connection& connection = session.OpenDatabase("DEMO").connection();
    std::vector<std::string> files = connection.tableNames({.pattern = "*", .extensions = true});
    ASSERT_GE(files.size(), 3u);
    for (const auto& file : files) expectSameAsSql(connection, file);
}

// FoxPro and dBASE tables written by python3-dbf: every field type it writes, NULLs of a Visual
// FoxPro table, blank values, deleted records, memos, and decimals at the edge of their widths.
const char* kMakeTypes = R"PY(
import dbf, sys, datetime, decimal
d = sys.argv[1]
v = dbf.Table(d + '/every.dbf', 'C C(10) NULL; N N(18,4) NULL; F F(20,6) NULL; I I NULL; B B NULL; Y Y NULL; '
              'L L NULL; D D NULL; T T NULL; M M NULL; S N(4,0); W N(19,0)', dbf_type='vfp', codepage='cp1252')
v.open(dbf.READ_WRITE)
v.append({'c': 'Ana', 'n': decimal.Decimal('1234567890123.4567'), 'f': 0.1, 'i': -2147483647, 'b': 1.5e300,
          'y': decimal.Decimal('-922337203685477.5807'), 'l': True, 'd': datetime.date(1, 1, 1),
          't': datetime.datetime(2024, 2, 29, 23, 59, 58), 'm': 'a memo, "quoted"\nover lines', 's': -999,
          'w': 9223372036854775807})
v.append({})
v.append({'c': dbf.Null, 'n': dbf.Null, 'f': dbf.Null, 'i': dbf.Null, 'b': dbf.Null, 'y': dbf.Null, 'l': dbf.Null,
          'd': dbf.Null, 't': dbf.Null, 'm': dbf.Null, 's': 0, 'w': -1})
v.append({'c': 'gone', 'n': decimal.Decimal('1.0000'), 's': 1})
v.append({'c': 'Zoe', 'n': decimal.Decimal('-0.0001'), 'f': -123.456, 'i': 7, 'b': -0.0, 'y': decimal.Decimal('0.0001'),
          'l': False, 'd': datetime.date(9999, 12, 31), 'm': '', 's': 12, 'w': 123456789012345678})
dbf.delete(v[3])
v.close()
for kind in ('db3', 'fp'):
    t = dbf.Table(d + '/plain_%s.dbf' % kind, 'C C(12); N N(12,2); Z N(5,0); L L; D D; M M' + ('; F F(12,3)' if kind == 'fp' else ''),
                  dbf_type=kind, codepage='cp1252')
    t.open(dbf.READ_WRITE)
    t.append({'c': 'caf\u00e9', 'n': decimal.Decimal('-9999999.99'), 'z': 99999, 'l': True, 'd': datetime.date(1999, 12, 31),
              'm': 'memo'})
    t.append({})
    t.append({'c': 'deleted', 'n': decimal.Decimal('1.5')})
    t.append({'c': '  blanks  ', 'n': decimal.Decimal('0.10'), 'z': -1, 'l': False})
    dbf.delete(t[2])
    t.close()
)PY";

TEST(LocalDirectScan, EveryDbaseAndFoxProFieldTypeReadsAsThroughSql) {
    LocalFixture f;
    const testsupport::ProcessResult made = testsupport::runPython(kMakeTypes, {f.dataDir()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    db::Connection& connection = f.session().OpenDatabase("FILES").connection();
    for (const char* file : {"every.dbf", "plain_db3.dbf", "plain_fp.dbf", "customer.dbf", "orders.dbf"})
        expectSameAsSql(connection, file);
    db::Connection& texts = f.session().OpenDatabase("TEXTS").connection();
    expectSameAsSql(texts, "notes.txt");
    // Deleted records are passed over, as SQL passes them over.
    EXPECT_EQ(f.query("select count(*) from every.dbf"), "4\n");
}

// A scan that another statement's write, a rollback or another program interrupts goes on as the
// SQL path would: never from a file that is no longer the table's.
TEST(LocalDirectScan, ReadsAfterWritesAndOutsideChangesSeeTheFileAsItIsThen) {
    LocalFixture f;
    auto q = f.open("select * from customer.dbf", false);
    std::vector<db::Row> rows;
    ASSERT_EQ(q->ReadRows(0, 2, rows), 2u);
    // Another program rewrites the table between two reads: the scan does not go on in the old file.
    testsupport::ProcessResult r = testsupport::runPython(
        "import dbf, sys\nt = dbf.Table(sys.argv[1]); t.open(dbf.READ_WRITE)\n"
        "for rec in t:\n    dbf.delete(rec)\nt.pack()\nt.append({'id': 42, 'name': 'Only'})\nt.close()\n",
        {f.file("customer.dbf")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    f.query("select count(*) from orders.dbf where 1");  // another statement on the connection
    rows.clear();
    q->ReadRows(2, 10, rows);
    for (const auto& row : rows) EXPECT_NE(row.at(0).AsString(), "");
    // Read from the start again, the table is as the other program left it.
    rows.clear();
    ASSERT_EQ(q->ReadRows(0, 10, rows), 1u);
    EXPECT_EQ(rows[0].at(0).AsString(), "42");
    EXPECT_EQ(rows[0].at(1).AsString(), "Only");

    // A live table whose record is updated between reads shows the new value when read again.
    db::TTable t;
    t.SetSession(&f.session());
    t.SetDatabaseName("FILES");
    t.SetTableName("orders.dbf");
    t.Open();
    t.Edit();
    t.FieldByName("TOTAL").SetValue(db::Value::decimal(*db::Decimal::parse("11.25")));
    t.Post();
    rows.clear();
    ASSERT_EQ(t.ReadRows(0, 10, rows), 3u);
    EXPECT_EQ(rows[0].at(2).AsString(), "11.25");
    t.Delete();
    rows.clear();
    EXPECT_EQ(t.ReadRows(0, 10, rows), 2u);
    EXPECT_EQ(f.query("select * from orders.dbf"), f.query("select * from orders.dbf where 1"));
}

// A table dropped while a scan of it is under way: the next read says so and never reads a
// file that is gone.
TEST(LocalDirectScan, ATableDroppedPartWayThroughAScanIsNotReadFurther) {
    LocalFixture f;
    auto q = f.open("select * from orders.dbf", false);
    std::vector<db::Row> rows;
    ASSERT_EQ(q->ReadRows(0, 1, rows), 1u);
    f.exec("drop table orders.dbf");
    rows.clear();
    EXPECT_THROW(q->ReadRows(1, 10, rows), db::EDatabaseError);
}

}  // namespace
