// Updates through SQL write only the fields they set, whatever the other bytes of the record
// hold, and exact numbers keep every digit: tables written by python3-dbf, then given values at
// their types' limits and bytes no writer makes, checked byte for byte and through dbfread.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "tests/db/local/local_fixture.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

using testsupport::LocalFixture;

namespace {

// Writes cases.dbf at the level asked (python3-dbf's db3, fp or vfp), one record per case, then
// sets the cases' bytes in place. Fields: NAME C(10), Q N(5,0), AMT N(20,4) (dBASE III: N(19,4)),
// D D, OK L; FoxPro adds FL F(20,4) (and a memo), Visual FoxPro FL and CUR Y.
const char* kWriteCases = R"PY(
import dbf, sys, decimal, datetime, struct
path, kind = sys.argv[1], sys.argv[2]
wide = 20 if kind in ('fp', 'vfp') else 19  # python3-dbf's dBASE III N holds 19 digits at most
layout = 'NAME C(10); Q N(5,0); AMT N(%d,4); D D; OK L' % wide
if kind in ('fp', 'vfp'): layout += '; FL F(20,4)'
if kind == 'fp': layout += '; NOTES M'  # python3-dbf makes FoxPro 2 tables with a memo file only
if kind == 'vfp': layout += '; CUR Y'
t = dbf.Table(path, layout, dbf_type=kind, codepage='cp1252')
t.open(dbf.READ_WRITE)
for i in range(8):
    row = {'name': 'row%d' % i, 'q': i, 'amt': decimal.Decimal('1.5'), 'd': datetime.date(2020, 1, 1), 'ok': True}
    if kind in ('fp', 'vfp'): row['fl'] = 2.25
    if kind == 'vfp': row['cur'] = decimal.Decimal('1.2345')
    t.append(row)
t.close()
data = bytearray(open(path, 'rb').read())
header, length = struct.unpack('<HH', data[8:12])
fields, at, pos = {}, 1, 32
while data[pos] != 0x0D:
    name = data[pos:pos + 11].split(b'\0')[0].decode()
    fields[name] = (at, data[pos + 16])
    at += data[pos + 16]
    pos += 32
def put(row, name, raw):
    if name not in fields: return
    start, width = fields[name]
    if isinstance(raw, str): raw = raw.encode('latin-1').rjust(width)
    assert len(raw) == width, (name, raw)
    base = header + row * length + start
    data[base:base + width] = raw
put(0, 'AMT', '999999999999999.9999'[-wide:]); put(0, 'FL', '99999999999999.9999')
put(0, 'CUR', struct.pack('<q', 9223372036854775807))
put(1, 'AMT', '-99999999999999.9999' if wide == 20 else '-9999999999999.9999'); put(1, 'FL', '1.5E+300')
put(1, 'CUR', struct.pack('<q', -9223372036854775807))
put(2, 'AMT', '1234567890123.4567'); put(2, 'FL', '-98765432109876.5432')
put(2, 'CUR', struct.pack('<q', 12345678901234567))
put(3, 'D', '20230230'); put(3, 'OK', 'X')
put(4, 'AMT', '*1*2*3')
put(5, 'NAME', b'a\0b\0\0\0\0\0\0\0'); put(5, 'D', '   10101')
put(6, 'NAME', b'\x81\x8d\x8f\x90\x9d     ')
put(7, 'CUR', struct.pack('<q', -987654321098765432))
open(path, 'wb').write(data)
for name, (start, width) in fields.items(): print(name, start, width)
)PY";

// Where the script put things in cases.dbf, so that a test can cut a record or a field out of the
// raw file. Offsets count from the record's first byte; the script starts them at 1 because byte 0
// is the deletion mark.
struct Layout {
    std::size_t header = 0, length = 0;
    std::map<std::string, std::pair<std::size_t, std::size_t>> fields;  // name: offset, width
};

// Runs the script, which prints a line of name, offset and width for each field, and reads the two
// sizes from the file's own header. A failed script is reported here but does not stop the test;
// the field map then lacks the names and a later at() throws.
Layout writeCases(const std::string& path, const std::string& kind) {
    testsupport::ProcessResult r = testsupport::runPython(kWriteCases, {path, kind});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Layout layout;
    std::istringstream lines(r.out);
    std::string name;
    std::size_t start = 0, width = 0;
    while (lines >> name >> start >> width) layout.fields[name] = {start, width};
    std::string bytes = testsupport::readFile(path);
    // Both sizes are 16-bit little-endian numbers in the dBASE header. The casts to unsigned char
    // matter where char is signed: a byte of 0x88 would otherwise extend to a huge number. Bytes
    // 88 01 give 0x188, or 392.
    layout.header = static_cast<unsigned char>(bytes[8]) | static_cast<std::size_t>(static_cast<unsigned char>(bytes[9])) << 8;
    layout.length = static_cast<unsigned char>(bytes[10]) | static_cast<std::size_t>(static_cast<unsigned char>(bytes[11])) << 8;
    return layout;
}

// The record's bytes with the given fields blanked out, for comparing the rest.
std::string recordWithout(const std::string& file, const Layout& l, std::size_t row, const std::vector<std::string>& skip) {
    // Rows count from 0 here and rowid from 1 in the SQL below, so row 3 is the record with rowid
    // 4. The deletion mark is part of what is cut out, and so of what is compared.
    std::string record = file.substr(l.header + row * l.length, l.length);
    for (const auto& name : skip) {
        auto [start, width] = l.fields.at(name);
        // As many # signs as the field is wide, so the offsets of the other fields still hold when
        // several are blanked.
        record.replace(start, width, width, '#');
    }
    return record;
}

// Each field's raw bytes as dbfread hands them over (raw=True), hex, one record a line.
std::string dbfreadRaw(const std::string& path) {
    // Raw mode skips dbfread's parsing, which matters because some of the cases hold dates and
    // numbers that do not parse. Hex digits hold no blanks, so a blank in a line can only stand
    // between two fields.
    testsupport::ProcessResult r = testsupport::runPython(
        "import dbfread, sys\n"
        "for rec in dbfread.DBF(sys.argv[1], raw=True, ignore_missing_memofile=True):\n"
        "    print(' '.join(k + '=' + v.hex() for k, v in rec.items()))\n",
        {path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// dbfread's own values of the fields it parses exactly (Currency as a Decimal, N as int).
std::string dbfreadValues(const std::string& path, const std::string& fields) {
    // CUR is taken apart by hand: eight bytes, a signed little-endian count of ten-thousandths,
    // divided as a Decimal so that no digit is lost. 12345678901234567 becomes 1234567890123.4567.
    // Other fields are decoded as text and stripped of their padding.
    testsupport::ProcessResult r = testsupport::runPython(
        "import dbfread, sys\n"
        "for rec in dbfread.DBF(sys.argv[1], raw=True, ignore_missing_memofile=True):\n"
        "    out = []\n"
        "    for name in sys.argv[2].split(','):\n"
        "        v = rec[name]\n"
        "        out.append(str(__import__('decimal').Decimal(int.from_bytes(v, 'little', signed=True)) / 10000) if name == 'CUR' else v.decode().strip())\n"
        "    print('|'.join(out))\n",
        {path, fields});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

}  // namespace

// Compares the file before and after one UPDATE in three ways: the raw bytes around Q, the fields
// as dbfread sees them, and the new numbers as two independent readers give them.
TEST(ExactUpdates, AnUpdateWritesOnlyTheFieldsItSetsAtEveryDbaseLevel) {
    for (std::string kind : {"db3", "fp", "vfp"}) {
        SCOPED_TRACE(kind);
        LocalFixture f;
        const std::string path = f.file("cases.dbf");
        Layout l = writeCases(path, kind);
        const std::string before = testsupport::readFile(path);
        const std::string rawBefore = dbfreadRaw(path);

        // With no WHERE this goes over all eight records, those with an impossible date, an
        // unknown logical letter or a number such as *1*2*3 among them. An update that decoded and
        // rewrote whole records would change those bytes.
        f.exec("update cases.dbf set Q = Q + 1");

        const std::string after = testsupport::readFile(path);
        // An assertion, as the loop cuts records at fixed offsets: a file of another size would
        // make the comparisons below meaningless.
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t row = 0; row < 8; ++row) {
            EXPECT_EQ(recordWithout(after, l, row, {"Q"}), recordWithout(before, l, row, {"Q"})) << "record " << row + 1;
            auto [start, width] = l.fields.at("Q");
            // Q is N(5,0), written right-aligned: the first record held 0 and now holds four
            // blanks and a 1. One digit is enough for all eight, the last being 8.
            EXPECT_EQ(after.substr(l.header + row * l.length + start, width), "    " + std::to_string(row + 1));
        }
        // dbfread sees every other field's bytes as they were, and the new numbers.
        std::string rawAfter = dbfreadRaw(path);
        // Replaces the hex of Q in each line by a question mark, so that two dumps can be compared
        // without it. It relies on Q having a field before it, whose blank the search needs, and
        // one after it, whose blank ends the value.
        auto withoutQ = [](std::string raw) {
            for (std::size_t at = raw.find(" Q="); at != std::string::npos; at = raw.find(" Q=", at + 1))
                raw.replace(at, raw.find(' ', at + 1) - at, " Q=?");
            return raw;
        };
        EXPECT_EQ(withoutQ(rawAfter), withoutQ(rawBefore));
        EXPECT_EQ(dbfreadValues(path, "Q"), "1\n2\n3\n4\n5\n6\n7\n8\n");
        // python3-dbf, asked for the field alone, reads the new numbers too.
        testsupport::ProcessResult py = testsupport::runPython(
            "import dbf, sys\n"
            "t = dbf.Table(sys.argv[1])\n"
            "t.open(dbf.READ_ONLY)\n"
            "print(' '.join(str(r['q']) for r in t))\n",
            {path});
        EXPECT_EQ(py.out, "1 2 3 4 5 6 7 8\n") << py.err;
        // Only the Visual FoxPro table has CUR. The first two values use 19 digits, more than a
        // double can hold, so a trip through floating point would show here.
        if (kind == "vfp") {
            EXPECT_EQ(dbfreadValues(path, "CUR"),
                      "922337203685477.5807\n-922337203685477.5807\n1234567890123.4567\n1.2345\n1.2345\n1.2345\n1.2345\n"
                      "-98765432109876.5432\n");
        }
    }
}

// Reads the extreme values through SQL, writes them back over themselves and compares whole
// records, then changes one field beside bytes that do not decode.
TEST(ExactUpdates, ValuesAtTheTypesLimitsReadExactlyAndWriteBackUnchanged) {
    LocalFixture f;
    const std::string path = f.file("cases.dbf");
    Layout l = writeCases(path, "vfp");
    // Rowids 1 to 3 and 8 are the records whose CUR the script set. 1.5E+300 has no place in a
    // four-decimal field yet reads as the number it is, while the plain 1.5 and 2.25 come out with
    // all four decimals.
    EXPECT_EQ(f.query("select AMT, FL, CUR from cases.dbf where rowid <= 3 or rowid = 8"),
              "999999999999999.9999|99999999999999.9999|922337203685477.5807\n"
              "-99999999999999.9999|1.5e+300|-922337203685477.5807\n"
              "1234567890123.4567|-98765432109876.5432|1234567890123.4567\n"
              "1.5000|2.2500|-98765432109876.5432\n");
    // Undefined code page bytes read as the C1 characters of the same numbers.
    EXPECT_EQ(f.query("select NAME from cases.dbf where rowid = 7"), "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D\n");
    const std::string before = testsupport::readFile(path);
    // Each value set to itself goes through SQL and the field's encoder, and comes back the same.
    f.exec("update cases.dbf set AMT = AMT, FL = FL, CUR = CUR, NAME = NAME where rowid in (1, 2, 3, 7, 8)");
    const std::string after = testsupport::readFile(path);
    // The same records as in the UPDATE, counted from 0. Nothing is blanked out, so the fields
    // that were set must match byte for byte too.
    for (std::size_t row : {0, 1, 2, 6, 7})
        EXPECT_EQ(recordWithout(after, l, row, {}), recordWithout(before, l, row, {})) << "record " << row + 1;
    // A field next to undecodable bytes takes a new value; the bytes stay.
    f.exec("update cases.dbf set NAME = 'changed' where rowid in (4, 5)");
    // Record 6 has zero bytes inside its name and a date that begins with blanks; both must
    // outlive a change to AMT.
    f.exec("update cases.dbf set AMT = 2 where rowid = 6");
    const std::string last = testsupport::readFile(path);
    EXPECT_EQ(recordWithout(last, l, 3, {"NAME"}), recordWithout(before, l, 3, {"NAME"}));
    EXPECT_EQ(recordWithout(last, l, 4, {"NAME"}), recordWithout(before, l, 4, {"NAME"}));
    EXPECT_EQ(recordWithout(last, l, 5, {"AMT"}), recordWithout(before, l, 5, {"AMT"}));
    // The AMT of record 5 holds *1*2*3, which reads as NULL, but the comparison above shows that
    // its bytes were not replaced by blanks.
    EXPECT_EQ(f.query("select NAME, AMT from cases.dbf where rowid in (4, 5)"), "changed|1.5000\nchanged|NULL\n");
    EXPECT_EQ(f.query("select AMT, D from cases.dbf where rowid = 6"), "2.0000|NULL\n");
}

// Stores each literal in three kinds of numeric field and reads it back. A half in the fifth
// decimal moves away from zero on both sides: 1.00005 gives 1.0001 and -1.00005 gives -1.0001,
// where rounding upwards would give -1.0000.
TEST(ExactUpdates, NumbersInAnyNotationSqlPrintsAreStoredExactlyAndRoundedHalfAwayFromZero) {
    LocalFixture f;
    const std::string path = f.file("cases.dbf");
    writeCases(path, "vfp");
    // The script's records have Q from 0 to 7, which would clash with the ids used below to find
    // each inserted row.
    f.exec("delete from cases.dbf");
    struct Case {
        // Pasted into the statement as it stands: with its own quotes it reaches the field as
        // text, without them as an SQL number.
        const char* literal;
        const char* amt;  // N(20,4)
        const char* fl;   // F(20,4)
        const char* cur;  // Y
    } cases[] = {
        {"1e14", "100000000000000.0000", "100000000000000.0000", "100000000000000.0000"},
        {"1E-5", "0.0000", "0.0000", "0.0000"},
        {"'1e14'", "100000000000000.0000", "100000000000000.0000", "100000000000000.0000"},
        {"1.00005", "1.0001", "1.0001", "1.0001"},
        {"'-1.00005'", "-1.0001", "-1.0001", "-1.0001"},
        {"2.67565", "2.6757", "2.6757", "2.6757"},
        {"'-1234567890123.4567'", "-1234567890123.4567", "-1234567890123.4567", "-1234567890123.4567"},
        {"'922337203685477.5807'", "922337203685477.5807", "922337203685477.5807", "922337203685477.5807"},
        {"'-98765432109876.5432'", "-98765432109876.5432", "-98765432109876.5432", "-98765432109876.5432"},
        {"'-1.000050'", "-1.0001", "-1.0001", "-1.0001"},
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        ++id;
        f.exec("insert into cases.dbf (Q, AMT, FL, CUR) values (" + std::to_string(id) + ", " + c.literal + ", " +
               c.literal + ", " + c.literal + ")");
        EXPECT_EQ(f.query("select AMT, FL, CUR from cases.dbf where Q = " + std::to_string(id)),
                  std::string(c.amt) + "|" + c.fl + "|" + c.cur + "\n");
    }
    // The sqlite3 shell reads the same literals as the same numbers.
    if (testsupport::haveProgram("sqlite3")) {
        // Adding 0 turns the quoted text into a number, so the third comparison tests how the text
        // is read. The three comparisons print 1 when they hold.
        testsupport::ProcessResult r = testsupport::run(
            {"sqlite3", ":memory:", "select 1e14 = 100000000000000, 1E-5 = 0.00001, '1e14' + 0 = 1e14, 1.00005 * 100000"});
        EXPECT_EQ(r.out, "1|1|1|100005.0\n");
    }
    // A number wider than the field is refused, not cut.
    EXPECT_ANY_THROW(f.exec("insert into cases.dbf (AMT) values (1e16)"));
    // CUR counts ten-thousandths in 64 signed bits, at most 9223372036854775807; this value is one
    // more. The 1e16 above needs 17 digits, a point and four decimals, 22 characters in a field of
    // 20.
    EXPECT_ANY_THROW(f.exec("insert into cases.dbf (CUR) values ('922337203685477.5808')"));
}

// Runs the same queries on the table and on a REAL column in the sqlite3 shell, and expects the
// same output. Comparing as text would fail at once, since '1000.5' sorts before '990'; as
// numbers, two amounts exceed 990.
TEST(ExactUpdates, DecimalFieldsCompareSumAndSortAsNumbersAsNativeSqliteDoes) {
    LocalFixture f;
    const std::string path = f.file("cases.dbf");
    writeCases(path, "vfp");
    f.exec("delete from cases.dbf");
    // Chosen to part numbers from text: negatives, values a ten-thousandth either side of 990, and
    // 5.00, which has to equal 5.
    const char* amounts[] = {"990", "990.0001", "1000.5", "-5", "12.25", "5.00", "-0.75", "989.9999"};
    std::string values;
    for (const char* a : amounts) values += std::string(values.empty() ? "" : ", ") + "(" + a + ")";
    // printf gives both sides four decimals, so that a decimal field and a REAL that hold the same
    // number also print the same.
    const char* queries[] = {
        "select count(*) from %T where %C > 990",
        "select count(*) from %T where %C >= 5 and %C < 1000",
        "select count(*) from %T where %C = 5",
        "select printf('%.4f', %C) from %T where %C is not null order by %C",
        "select printf('%.4f', %C) from %T where %C is not null order by %C desc limit 3",
        "select printf('%.4f', sum(%C)) from %T",
        "select printf('%.4f', max(%C)), printf('%.4f', min(%C)) from %T",
    };
    // Each search starts again from the front and ends when no mark is left, so a table or column
    // name must not contain %T or %C itself.
    auto fill = [](std::string sql, const std::string& table, const std::string& column) {
        for (std::size_t at; (at = sql.find("%T")) != std::string::npos;) sql.replace(at, 2, table);
        for (std::size_t at; (at = sql.find("%C")) != std::string::npos;) sql.replace(at, 2, column);
        return sql;
    };
    // The same numbers in a REAL column of native SQLite, through the sqlite3 shell.
    std::string script = "create table t(c real); insert into t values " + values + ";\n";
    for (const char* q : queries) script += fill(q, "t", "c") + ";\n";
    // The shell's output is the expected result, so there is nothing to compare with if it cannot
    // run. Its list mode separates columns with a bar, as the fixture's query does.
    testsupport::ProcessResult native = testsupport::run({"sqlite3", "-list", ":memory:"}, script);
    ASSERT_EQ(native.exitCode, 0) << native.err;
    // A Currency field without null flags holds 0 for NULL: each column is asked alone.
    for (const char* column : {"AMT", "CUR"}) {
        // Without this the rows of the AMT round would still be there for CUR, each with a 0 that
        // passes the "is not null" tests and changes the counts and the minimum's neighbours in
        // the sort.
        f.exec("delete from cases.dbf");
        f.exec(std::string("insert into cases.dbf (") + column + ") values " + values);
        std::string out;
        for (const char* q : queries) {
            out += f.query(fill(q, "cases.dbf", column));
        }
        EXPECT_EQ(out, native.out) << column;
    }
}

// Updates one column of a delimited file and compares the whole file with a text built by hand:
// quotes, blanks, dates that do not exist and a field beyond the schema must all stay.
TEST(ExactUpdates, ATextTableUpdateRewritesOnlyTheFieldsItSets) {
    LocalFixture f;
    testsupport::writeFile(f.file("cases.sch"),
                           "[cases]\r\nFILETYPE = VARYING\r\nCHARSET = ANSI\r\nDELIMITER = \"\r\nSEPARATOR = ,\r\n"
                           "Field1 = Name,CHAR,10,00,00\r\nField2 = Q,LONGINT,11,00,10\r\n"
                           "Field3 = Amt,FLOAT,20,04,21\r\nField4 = Born,DATE,10,00,41\r\n");
    // Quoting, blanks, values that do not parse and an extra field, as other programs leave them.
    const std::string lines[] = {
        "\"a\",1,922337203685477.5807,01/02/2003",
        "\"  b  \", 2 ,-922337203685477.5807,02/30/2023",
        "\"c\"\"d\",3,  1.5E+300 ,2003-01-02",
        "e,4,*1*2*3,13/45/2000",
        "\"\x81\x8d\",5,99999999999999.9999,01/01/2001,extra",
    };
    std::string data;
    for (const auto& l : lines) data += l + "\r\n";
    testsupport::writeFile(f.file("cases.txt"), data);
    EXPECT_EQ(f.query("select Amt from cases.txt"),
              "922337203685477.5807\n-922337203685477.5807\n1.5e+300\nNULL\n99999999999999.9999\n");

    f.exec("update cases.txt set Q = Q + 10");

    std::string expected = data;
    // Each pattern is Q with its separators, found at its first occurrence. stoi skips the leading
    // blank and stops at the comma, so ", 2 ," becomes ",12,": the field that is set loses its
    // blanks, while its neighbours keep theirs.
    for (const char* from : {",1,", ", 2 ,", ",3,", ",4,", ",5,"}) {
        std::size_t at = expected.find(from);
        std::string n = std::to_string(std::stoi(std::string(from).substr(1)) + 10);
        expected.replace(at, std::string(from).size(), "," + n + ",");
    }
    EXPECT_EQ(testsupport::readFile(f.file("cases.txt")), expected);
    // Python's csv module reads every other field as it stood.
    testsupport::ProcessResult r = testsupport::runPython(
        "import csv, sys\n"
        "for row in csv.reader(open(sys.argv[1], newline='', encoding='latin-1')):\n"
        "    print('|'.join(row))\n",
        {f.file("cases.txt")});
    // Latin-1 gives each byte the character of the same number, so 0x81 is printed as the UTF-8
    // pair C2 81. The quotes are gone because the csv module removes them.
    EXPECT_EQ(r.out,
              "a|11|922337203685477.5807|01/02/2003\n  b  |12|-922337203685477.5807|02/30/2023\n"
              "c\"d|13|  1.5E+300 |2003-01-02\ne|14|*1*2*3|13/45/2000\n\xC2\x81\xC2\x8D|15|99999999999999.9999|01/01/2001|extra\n");

    // Exact numbers in, rounded half away from zero on the decimal.
    f.exec("update cases.txt set Amt = '-1234567890123.4567' where Q = 11");
    f.exec("update cases.txt set Amt = 1.00005 where Q = 12");
    // Name is set to itself here, so it does pass through SQL and the encoder; the check of the
    // file below expects its quotes and its two undefined bytes back, and the extra field still at
    // the end.
    f.exec("update cases.txt set Amt = '1e14', Name = Name where Q = 15");
    EXPECT_EQ(f.query("select Name, Amt from cases.txt where Q in (11, 12, 15)"),
              "a|-1234567890123.4567\n  b  |1.0001\n\xC2\x81\xC2\x8D|100000000000000.0000\n");
    EXPECT_NE(testsupport::readFile(f.file("cases.txt")).find("\"\x81\x8d\",15,100000000000000.0000,01/01/2001,extra\r\n"),
              std::string::npos);
}

// The same promise for edits made through a live result instead of an UPDATE: each record is
// fetched with all its fields, one is changed, and Post must leave the others' bytes alone, even
// those that read as NULL.
TEST(ExactUpdates, TheGridsPostWritesOnlyTheEditedField) {
    LocalFixture f;
    const std::string path = f.file("cases.dbf");
    Layout l = writeCases(path, "vfp");
    const std::string before = testsupport::readFile(path);
    auto q = f.open("select * from cases.dbf", true);
    for (std::int64_t r = 0; r < 8; ++r) {
        q->MoveTo(r);
        q->Edit();
        q->FieldByName("Q").SetValue(db::Value::integer(100 + r));
        q->Post();
    }
    const std::string after = testsupport::readFile(path);
    for (std::size_t row = 0; row < 8; ++row)
        EXPECT_EQ(recordWithout(after, l, row, {"Q"}), recordWithout(before, l, row, {"Q"})) << "record " << row + 1;
    EXPECT_EQ(f.query("select Q from cases.dbf where rowid in (1, 8)"), "100\n107\n");
}

// Covers the sum, total and avg that the tables' connection offers: as plain aggregates, over a
// window, without rows, on text and on overflow.
TEST(ExactUpdates, SumsAddTheExactDecimalsAndRoundOnce) {
    LocalFixture f;
    const std::string path = f.file("cases.dbf");
    writeCases(path, "vfp");
    f.exec("delete from cases.dbf");
    for (int i = 1; i <= 10; ++i) f.exec("insert into cases.dbf (Q, AMT) values (" + std::to_string(i) + ", '0.10')");
    // Doubles added one by one make 0.9999999999999999 of these (SQLite's own sum() does).
    EXPECT_EQ(f.query("select sum(AMT), total(AMT), avg(AMT), sum(Q), typeof(sum(Q)) from cases.dbf"), "1|1|0.1|55|integer\n");
    // WHERE leaves rows 8, 9 and 10 before the window is formed, so its frames hold one, two and
    // three of them. Adding three times 0.1 in doubles would give 0.30000000000000004.
    EXPECT_EQ(f.query("select sum(AMT) over (order by Q rows between 2 preceding and current row) from cases.dbf "
                      "where Q >= 8 order by Q"),
              "0.1\n0.2\n0.3\n");
    // No row matches: sum and avg give NULL and total gives 0, as SQL users of SQLite expect.
    EXPECT_EQ(f.query("select sum(AMT), avg(AMT), total(AMT) from cases.dbf where Q > 100"), "NULL|NULL|0\n");
    // Text that is a number counts as that number and NULL is passed over: 12 + 3. On the next
    // line, text that is no number counts as 0.
    EXPECT_EQ(f.query("select sum(x) from (select '12' as x union all select 3 union all select null)"), "15\n");
    EXPECT_EQ(f.query("select sum(x) from (select 'abc' as x union all select 2.5)"), "2.5\n");
    // The largest 64-bit integer plus 1 has to raise an error, not wrap round or turn into a
    // rounded float.
    EXPECT_THROW(f.query("select sum(x) from (select 9223372036854775807 as x union all select 1)"), std::exception);
}

// Here a field is found by its columns, not by separators, so a value written one column too wide
// or too narrow would shift everything after it.
TEST(ExactUpdates, AFixedTextTableUpdateRewritesOnlyTheColumnsOfTheFieldsItSets) {
    LocalFixture f;
    testsupport::writeFile(f.file("fixed.sch"),
                           "[fixed]\r\nFILETYPE = FIXED\r\nCHARSET = ANSI\r\n"
                           "Field1 = Name,CHAR,5,00,00\r\nField2 = Q,LONGINT,3,00,05\r\n"
                           "Field3 = Born,DATE,10,00,08\r\nField4 = Amt,FLOAT,20,04,18\r\n");
    // The columns are Name 0-4, Q 5-7, Born 8-17 and Amt 18-37. Whatever follows column 37, such
    // as the word kept, belongs to no field and must survive.
    const std::string data = "ab\x81  12302/30/2023922337203685477.5807 kept\r\n"
                             "c      713/45/2000            1.5E+300 \r\n";
    testsupport::writeFile(f.file("fixed.txt"), data);
    f.exec("update fixed.txt set Q = Q + 1");
    // 123 becomes 124 and the 7 becomes an 8, still right-aligned in its three columns.
    EXPECT_EQ(testsupport::readFile(f.file("fixed.txt")),
              "ab\x81  12402/30/2023922337203685477.5807 kept\r\n"
              "c      813/45/2000            1.5E+300 \r\n");
    // Both dates are impossible and read as NULL, although the file still holds their text.
    EXPECT_EQ(f.query("select Name, Q, Born, Amt from fixed.txt"), "ab\xC2\x81|124|NULL|922337203685477.5807\nc|8|NULL|1.5e+300\n");
}
