// Checked against independent code: tables written by python3-dbf read back equal through our
// reader, and tables we write read back equal through dbfread, python3-dbf and LibreOffice's dBASE
// reader. Where an oracle reads a value differently, the expectation says so beside it.
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/common/format_error.h"
#include "formats/dbase/create_table.h"
#include "formats/dbase/dbf_table.h"
#include "tests/formats/dbase/dbase_test_util.h"
#include "tests/formats/dbase/dbf_builder.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

using namespace dbftest;
using testsupport::readFile;
using testsupport::runPython;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

const db::Date kStamp{2030, 5, 6};

// Writes the tables with python3-dbf into argv[1].
const char* kPythonDbfWriter = R"PY(
import dbf, datetime, os, sys
from decimal import Decimal
out = sys.argv[1]
def make(name, layout, kind, codepage, rows, deleted=()):
    t = dbf.Table(os.path.join(out, name), layout, dbf_type=kind, codepage=codepage)
    t.open(dbf.READ_WRITE)
    for r in rows:
        t.append(r)
    for i in deleted:
        dbf.delete(t[i])
    t.close()
make('db3.dbf', 'NAME C(20); QTY N(6,0); PRICE N(10,2); BORN D; OK L; NOTES M', 'db3', 'cp1252',
     [{'name': 'Zo\u00eb', 'qty': 42, 'price': Decimal('12.50'), 'born': datetime.date(1999, 1, 31), 'ok': True,
       'notes': 'hello world'},
      {'name': 'gone', 'qty': 1},
      {'name': 'Bob', 'qty': -7, 'notes': 'x' * 1000}], deleted=[1])
make('clp.dbf', 'NAME C(300); QTY N(12,0)', 'clp', 'cp437', [{'name': 'x' * 299 + '\u00e9', 'qty': -12345678901}])
make('fp.dbf', 'NAME C(20); RATE F(10,3); BORN D; OK L; NOTES M; PIC G', 'fp', 'cp850',
     [{'name': '\u00d1u', 'rate': 3.25, 'born': datetime.date(2000, 2, 29), 'ok': False, 'notes': 'fox memo',
       'pic': b'\x00\x01\xff'},
      {'name': 'Empty'}])
make('vfp.dbf', 'NAME C(20) NULL; QTY I NULL; AMT Y NULL; WHEN T NULL; DBL B NULL; NOTES M NULL; OK L NULL; '
     'RATE N(8,3) NULL', 'vfp', 'cp1252',
     [{'name': 'Vee', 'qty': 7, 'amt': Decimal('1.2345'), 'when': datetime.datetime(2024, 3, 1, 12, 30, 15), 'dbl': 0.1,
       'notes': 'vfp memo', 'ok': True, 'rate': Decimal('-1.5')},
      {'name': dbf.Null, 'qty': dbf.Null, 'amt': dbf.Null, 'when': dbf.Null, 'dbl': dbf.Null, 'notes': dbf.Null,
       'ok': dbf.Null, 'rate': dbf.Null}])
)PY";

// Prints every live record of argv[2] as read by argv[1] (dbfread or dbf), one line each,
// values separated by |, in one plain notation.
const char* kPythonDump = R"PY(
import sys, datetime, decimal
which, path = sys.argv[1], sys.argv[2]
def fmt(v):
    if v is None or repr(v) == '<null>':
        return 'NULL'
    if isinstance(v, bool) or type(v).__name__ == 'Logical':
        return 'T' if v else 'F'
    if isinstance(v, bytes):
        return 'hex:' + v.hex()
    if isinstance(v, str):
        return v.rstrip(' ').replace('\n', '\\n')
    if isinstance(v, datetime.datetime):
        return v.isoformat(' ')
    if isinstance(v, datetime.date):
        return v.isoformat()
    if isinstance(v, float):
        return repr(v)
    return str(v)
if which == 'dbfread':
    import dbfread
    for r in dbfread.DBF(path, encoding='cp1252', char_decode_errors='strict'):
        print('|'.join(fmt(v) for v in r.values()))
else:
    import dbf
    t = dbf.Table(path)
    t.open()
    for r in t:
        if not dbf.is_deleted(r):
            print('|'.join(fmt(r[f]) for f in t.field_names))
    t.close()
)PY";

std::string dump(const std::string& oracle, const std::string& path) {
    auto r = runPython(kPythonDump, {oracle, path});
    EXPECT_EQ(r.exitCode, 0) << oracle << ": " << r.err;
    return r.out;
}

// LibreOffice's dBASE filter, as CSV (dates M/D/YYYY, booleans TRUE/FALSE, header with types).
std::string libreOffice(const TempDir& dir, const std::string& table) {
    const std::string out = dir.file("lo-out");
    auto r = testsupport::run({"soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + dir.file("lo-profile"),
                               "--infilter=dBase:ANSI",
                               "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false",
                               "--outdir", out, dir.file(table)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string base = table.substr(0, table.find('.'));
    return readFile(out + "/" + base + ".csv");
}

TEST(DbaseOracles, TablesWrittenByPythonDbfReadBackEqual) {
    TempDir dir;
    auto w = runPython(kPythonDbfWriter, {dir.path()});
    ASSERT_EQ(w.exitCode, 0) << w.err;

    auto db3 = open(dir.file("db3.dbf"));
    EXPECT_EQ(db3->fields()[2].DataType, db::ftBCD);
    Read r = readAll(*db3);
    EXPECT_EQ(r.ids, (std::vector<formats::RecordId>{1, 3}));
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0], (db::Row{S("Zo\xC3\xAB"), I(42), D("12.50"), Day("1999-01-31"), B(true), S("hello world")}));
    EXPECT_EQ(r.rows[1], (db::Row{S("Bob"), I(-7), N(), N(), N(), S(std::string(1000, 'x'))}));
    EXPECT_TRUE(db3->warnings().empty()) << joined(db3->warnings());

    auto clp = open(dir.file("clp.dbf"));
    EXPECT_EQ(clp->fields()[0].Size, 300);
    r = readAll(*clp);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0], (db::Row{S(std::string(299, 'x') + "\xC3\xA9"), I(-12345678901)}));

    auto fp = open(dir.file("fp.dbf"));
    EXPECT_EQ(fp->fields()[1].DataType, db::ftFloat);
    r = readAll(*fp);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0], (db::Row{S("\xC3\x91u"), D("3.250"), Day("2000-02-29"), B(false), S("fox memo"),
                                  Blob(std::string("\x00\x01\xFF", 3))}));
    EXPECT_EQ(r.rows[1], (db::Row{S("Empty"), N(), N(), N(), S(""), N()}));

    auto vfp = open(dir.file("vfp.dbf"));
    EXPECT_EQ(vfp->fields().size(), 8u);
    r = readAll(*vfp);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0], (db::Row{S("Vee"), I(7), D("1.2345"), Stamp("2024-03-01 12:30:15"), R(0.1), S("vfp memo"), B(true),
                                  D("-1.500")}));
    EXPECT_EQ(r.rows[1], (db::Row{N(), N(), N(), N(), N(), N(), N(), N()}));
}

std::vector<db::Row> customerRows() {
    return {
        {S("Ana"), I(12), D("1520.75"), Day("1971-04-12"), B(true), S("line one\nline two")},
        {S("M\xC3\xBCller & S\xC3\xB6hne"), I(-3), D("-0.50"), Day("2000-02-29"), B(false), S(std::string(700, 'm'))},
        {S("Gone"), I(0), D("0"), N(), N(), S("deleted")},
        {S("Blank"), N(), N(), N(), N(), S("")},
    };
}

TEST(DbaseOracles, DBase3TablesWeWriteReadBackEqualEverywhere) {
    TempDir dir;
    const std::string path = dir.file("cust.dbf");
    formats::dbase::createTableDated(
        path,
        {MakeFieldDef("NAME", db::ftString, 20), MakeFieldDef("QTY", db::ftInteger), MakeFieldDef("AMOUNT", db::ftBCD, 2, 8),
         MakeFieldDef("BORN", db::ftDate), MakeFieldDef("ACTIVE", db::ftBoolean), MakeFieldDef("NOTES", db::ftMemo)},
        kStamp);
    {
        formats::dbase::DbfTable t(path, {});
        t.setUpdateDate(kStamp);
        t.appendRecords(customerRows());
        t.deleteRecord(3);
        t.updateRecord(1, {S("Ana"), I(12), D("1520.75"), Day("1971-04-12"), B(true), S("line one\nline two, edited")});
    }
    const std::string ours =
        "Ana|12|1520.75|1971-04-12|T|line one\\nline two, edited\n"
        "M\xC3\xBCller & S\xC3\xB6hne|-3|-0.5|2000-02-29|F|" + std::string(700, 'm') + "\n"
        "Blank|NULL|NULL|NULL|NULL|NULL\n";
    // dbfread: an empty memo (no block) reads as NULL; N with decimals reads as a float.
    EXPECT_EQ(dump("dbfread", path), ours);
    // python3-dbf: the same, except that an empty memo reads as an empty string.
    std::string dbfExpected = ours;
    dbfExpected.replace(dbfExpected.rfind("|NULL\n"), 6, "|\n");
    EXPECT_EQ(dump("dbf", path), dbfExpected);
    // LibreOffice skips deleted records too; it shows numbers without trailing zeros.
    EXPECT_EQ(libreOffice(dir, "cust.dbf"),
              "\"NAME,C,20\",\"QTY,N,20,0\",\"AMOUNT,N,10,2\",\"BORN,D\",\"ACTIVE,L\",\"NOTES,M\"\n"
              "Ana,12,1520.75,04/12/1971,TRUE,\"line one\nline two, edited\"\n"
              "M\xC3\xBCller & S\xC3\xB6hne,-3,-0.5,02/29/2000,FALSE," + std::string(700, 'm') + "\n"
              "Blank,,,,,\n");
}

// A new table in another code page names it in its language driver byte, by which dbfread and
// python3-dbf, told nothing, decode its text (and memo) as we wrote it. A code page that no byte
// names (UTF-8) leaves the byte 0: such a table reads right where its code page is given.
TEST(DbaseOracles, NewTablesInAnotherCodePageNameItForTheOtherReaders) {
    TempDir dir;
    const std::string cyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\x81\xD0\xB6";  // Привет Ёж
    const char* kDecodeByByte = R"PY(
import sys, dbf, dbfread
t = dbfread.DBF(sys.argv[1], char_decode_errors='strict')
print(t.encoding, '|'.join('%s/%s' % (r['NAME'], r['NOTES']) for r in t))
d = dbf.Table(sys.argv[1]); d.open()
print(d.codepage.name.split()[0], '|'.join('%s/%s' % (r.name.strip(), r.notes) for r in d))
d.close()
)PY";
    struct Case {
        const char* codePage;
        unsigned char byte;
        const char* dbfread;  // the code page each names from the byte
        const char* pythonDbf;
    } cases[] = {{"cp866", 0x65, "cp866", "cp866"}, {"windows-1251", 0xC9, "cp1251", "cp1251"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        const std::string path = dir.file(std::string(c.codePage) + ".dbf");
        formats::dbase::createTableDated(path, {MakeFieldDef("NAME", db::ftString, 12), MakeFieldDef("NOTES", db::ftMemo)},
                                         kStamp, c.codePage);
        formats::dbase::DbfTable(path, {}).appendRecords({{S(cyrillic), S(cyrillic + " memo")}});
        EXPECT_EQ(static_cast<unsigned char>(readFile(path)[29]), c.byte);
        auto r = runPython(kDecodeByByte, {path});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string values = cyrillic + "/" + cyrillic + " memo";
        EXPECT_EQ(r.out, std::string(c.dbfread) + " " + values + "\n" + c.pythonDbf + " " + values + "\n");
    }

    const std::string utf8 = dir.file("utf8.dbf");
    formats::dbase::createTableDated(utf8, {MakeFieldDef("NAME", db::ftString, 20)}, kStamp, "UTF-8");
    EXPECT_EQ(readFile(utf8)[29], 0);
    formats::OpenOptions options;
    options.fallbackCodePage = "UTF-8";
    formats::dbase::DbfTable table(utf8, options);
    table.appendRecords({{S(cyrillic)}});
    EXPECT_EQ(readAll(table).rows.at(0).at(0), S(cyrillic));
    EXPECT_THROW(
        formats::dbase::createTableDated(dir.file("bad.dbf"), {MakeFieldDef("NAME", db::ftString, 20)}, kStamp, "CP99999"),
        formats::FormatError);
}

TEST(DbaseOracles, VisualFoxProTablesWeWriteReadBackEqualEverywhere) {
    TempDir dir;
    const std::string path = dir.file("vfp.dbf");
    formats::dbase::createTableDated(
        path,
        {MakeFieldDef("ID", db::ftAutoInc), MakeFieldDef("NAME", db::ftString, 10), MakeFieldDef("PRICE", db::ftCurrency),
         MakeFieldDef("SEEN", db::ftDateTime), MakeFieldDef("RATIO", db::ftFloat), MakeFieldDef("OK", db::ftBoolean),
         MakeFieldDef("NOTES", db::ftMemo)},
        kStamp);
    {
        formats::dbase::DbfTable t(path, {});
        t.setUpdateDate(kStamp);
        t.appendRecords({{N(), S("Caf\xC3\xA9"), D("12.3456"), Stamp("2024-03-01 12:30:15"), R(0.1), B(true), S("fox memo")},
                         {N(), N(), N(), N(), N(), N(), N()},
                         {N(), S("Zed"), D("-5"), Stamp("1999-12-31 23:59:59"), R(-2.5), B(false), S("")}});
    }
    auto ours = open(path);
    Read r = readAll(*ours);
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[1], (db::Row{I(2), N(), N(), N(), N(), N(), N()}));

    // python3-dbf reads the null flags as we write them.
    EXPECT_EQ(dump("dbf", path),
              "1|Caf\xC3\xA9|12.3456|2024-03-01 12:30:15|0.1|T|fox memo\n"
              "2|NULL|NULL|NULL|NULL|NULL|NULL\n"
              "3|Zed|-5.0000|1999-12-31 23:59:59|-2.5|F|\n");
    // dbfread ignores the null flags (NULL blanks read as their blank form) and shows the hidden
    // _NullFlags field as a column of raw bytes.
    EXPECT_EQ(dump("dbfread", path),
              "1|Caf\xC3\xA9|12.3456|2024-03-01 12:30:15|0.1|T|fox memo|hex:00\n"
              "2||0|NULL|0.0|NULL|NULL|hex:7e\n"
              "3|Zed|-5|1999-12-31 23:59:59|-2.5|F|NULL|hex:00\n");
    // LibreOffice reads Visual FoxPro tables only in part: currency as the raw count of 1/10000,
    // no memo text, and _NullFlags as a column of doubles.
    EXPECT_EQ(libreOffice(dir, "vfp.dbf"),
              "ID,\"NAME,C,10\",PRICE,SEEN,RATIO,\"OK,L\",\"NOTES,M\",_NullFlags\n"
              "1,Caf\xC3\xA9,123456,03/01/2024 12:30:15,0.1,TRUE,,0\n"
              "2,,0,,0,,,6.23E-322\n"
              "3,Zed,-50000,12/31/1999 23:59:59,-2.5,FALSE,,0\n");
}

// A Visual FoxPro table with a double (B) field and no memo field, as Visual FoxPro makes it (no
// memo file). The oracles disagree on it: dbfread takes B for a memo whatever the level and opens
// no such table without its memo file unless told to go without; python3-dbf refuses a memo file
// beside a table without memo fields. So none is made, and dbfread is told.
TEST(DbaseOracles, ATableWithADoubleAndNoMemoIsReadByEachOracleItsWay) {
    TempDir dir;
    const std::string path = dir.file("ratio.dbf");
    formats::dbase::createTableDated(path, {MakeFieldDef("NAME", db::ftString, 5), MakeFieldDef("RATIO", db::ftFloat)}, kStamp);
    formats::dbase::DbfTable(path, {}).appendRecords({{S("a"), R(0.25)}, {S("b"), R(-1e10)}});
    EXPECT_EQ(static_cast<unsigned char>(readFile(path)[0]), 0x30);
    EXPECT_FALSE(std::filesystem::exists(dir.file("ratio.fpt")));
    auto r = runPython(
        "import sys, dbfread\n"
        "try:\n"
        "    dbfread.DBF(sys.argv[1])\n"
        "except dbfread.exceptions.MissingMemoFile:\n"
        "    print('missing memo file')\n"
        "for rec in dbfread.DBF(sys.argv[1], ignore_missing_memofile=True):\n"
        "    print(rec['NAME'], rec['RATIO'])\n",
        {path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "missing memo file\na 0.25\nb -10000000000.0\n");
    EXPECT_EQ(dump("dbf", path), "a|0.25\nb|-10000000000.0\n");
    EXPECT_EQ(readAll(*open(path)).rows, (std::vector<db::Row>{{S("a"), R(0.25)}, {S("b"), R(-1e10)}}));
}

TEST(DbaseOracles, PythonDbfNumbersNullFlagsByFieldPosition) {
    // A Visual FoxPro table whose first field is not nullable: its null flags start at the first
    // nullable field. python3-dbf numbers the flags by field position instead, so it reads the
    // second field's flag from bit 1 and misses that B is null.
    TempDir dir;
    DbfLayout layout;
    layout.version = 0x30;
    layout.vfpBacklink = true;
    layout.fields = {{"A", 'I', 4}, {"B", 'I', 4, 0, 0x02}, {"_NullFlags", '0', 1, 0, 0x05}};
    layout.records = {" " + le32(5) + le32(0) + "\x01"};
    writeFile(dir.file("pos.dbf"), buildDbf(layout));
    auto t = open(dir.file("pos.dbf"));
    EXPECT_EQ(readAll(*t).rows.at(0), (db::Row{I(5), N()}));
    EXPECT_EQ(dump("dbf", dir.file("pos.dbf")), "5|0\n");
}

}  // namespace
