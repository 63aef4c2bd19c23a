// A copy into dBASE of text fields that declare no length (SQLite's TEXT): character fields as
// wide as the values, memo fields only where a value needs one, read back by python3-dbfread and
// python3-dbf against what the sqlite3 module reads from the source.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/db/db_fixture.h"
#include "tests/support/process.h"

using testsupport::ProcessResult;
using testsupport::SqliteAliasFixture;

namespace {

ProcessResult tbk(const SqliteAliasFixture& f, std::vector<std::string> args) {
    args.insert(args.begin(), {"env", "TABULARK_ALIASES=" + f.dir().file("aliases.ini"), TBK_PATH});
    return testsupport::run(args);
}

// Prints each field as NAME TYPE LENGTH (dbfread), then "values" when every text field of every
// record (by both readers) holds the text of the source's row of that id, NULL and blanks read
// as "".
const char* kCheck = R"(
import sys, sqlite3, dbfread, dbf
path, source, table = sys.argv[1:4]
t = dbfread.DBF(path, encoding='cp1252')
for f in t.fields:
    print(f.name, f.type, f.length)
rows = {r[0]: r for r in sqlite3.connect(source).execute('select * from ' + table)}
names = [f.name for f in t.fields]
texts = [(i, f.name) for i, f in enumerate(t.fields) if f.type in 'CM']
def same(record, get):
    row = rows[int(get(record, 'ID'))]
    for i, name in texts:
        want = '' if row[i] is None else str(row[i])
        got = get(record, name)
        got = '' if got is None else (got.rstrip(' ') if isinstance(got, str) and len(want) == len(want.rstrip(' ')) else got)
        if got != want:
            print('record', row[0], name, repr(got)[:60], '!=', repr(want)[:60])
            return False
    return True
a = all(same(r, lambda r, n: r[n]) for r in t)
other = dbf.Table(path)
other.open()
b = all(same(r, lambda r, n: r[n.lower()]) for r in other)
other.close()
print('count', len(t), 'values' if a and b else 'differ')
)";

}  // namespace

TEST(TbkTextWidth, ShortTextTakesACharacterFieldAsWideAsItsLongestValue) {
    SqliteAliasFixture f("CREATE TABLE src(id INTEGER, name TEXT, city TEXT);"
                         "INSERT INTO src VALUES (1, 'Ann', NULL), (2, '', 'Lisboa'), (3, 'a name of 32 characters, exactly', 'x');",
                         "[FILES]\nDRIVER=STANDARD\nPATH=files\n");
    std::filesystem::create_directory(f.dir().file("files"));
    ProcessResult r = tbk(f, {"move", "--mode", "copy", "TESTDB", "src", "FILES", "out.dbf"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(f.dir().file("files/out.dbt")));
    r = testsupport::runPython(kCheck, {f.dir().file("files/out.dbf"), f.dbPath(), "src"});
    EXPECT_EQ(r.out, "ID N 20\nNAME C 32\nCITY C 6\ncount 3 values\n") << r.err;

    // A copy of no rows has nothing to size the fields by: they stay memo fields.
    r = tbk(f, {"move", "--mode", "copy", "TESTDB", "src", "FILES", "empty.dbf"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    testsupport::Sqlite3(f.dbPath(), "DELETE FROM src;");
    r = tbk(f, {"move", "--mode", "copy", "TESTDB", "src", "FILES", "empty.dbf"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = testsupport::runPython(kCheck, {f.dir().file("files/empty.dbf"), f.dbPath(), "src"});
    EXPECT_EQ(r.out, "ID N 20\nNAME M 10\nCITY M 10\ncount 0 values\n") << r.err;
}

// Widths are decided by the first batch of rows; a later value that is longer makes the staged
// table again with a wider field, and one that no character field holds as it is (longer than
// 254 bytes, or ending in a blank) with a memo field, every record so far copied over. A refused
// record in a batch leaves the others moved.
TEST(TbkTextWidth, LaterLongerValuesWidenTheFieldOrMakeItAMemo) {
    SqliteAliasFixture f("CREATE TABLE src(id INTEGER, name TEXT, note TEXT, amount DECIMAL(5,2));"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000)"
                         " INSERT INTO src SELECT i, 'n' || i, CASE i WHEN 7001 THEN 'ends in a blank '"
                         " WHEN 11000 THEN printf('%.300c', 'y') ELSE 'note ' || (i % 7) END,"
                         " CASE i WHEN 3 THEN 123456 ELSE i % 100 END FROM n;",
                         "[FILES]\nDRIVER=STANDARD\nPATH=files\n");
    std::filesystem::create_directory(f.dir().file("files"));
    ProcessResult r = tbk(f, {"move", "--mode", "copy", "TESTDB", "src", "FILES", "out.dbf"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.out, "11999 moved, 1 refused\n");
    testsupport::Sqlite3(f.dbPath(), "DELETE FROM src WHERE id = 3;");
    r = testsupport::runPython(kCheck, {f.dir().file("files/out.dbf"), f.dbPath(), "src"});
    // "n5000" set the width at 5; "n10000" widened it twice over.
    EXPECT_EQ(r.out, "ID N 20\nNAME C 10\nNOTE M 10\nAMOUNT N 7\ncount 11999 values\n") << r.err;
    // Nothing of the staging is left.
    for (const auto& e : std::filesystem::directory_iterator(f.dir().file("files")))
        EXPECT_FALSE(e.is_directory()) << e.path();
}

// Only text of no declared length is sized by its values: a memo field of a table file (here
// one that python3-dbf made, with short notes) stays a memo field in the copy.
TEST(TbkTextWidth, AMemoFieldOfATableFileStaysAMemo) {
    SqliteAliasFixture f("CREATE TABLE unused(id INTEGER);", "[FILES]\nDRIVER=STANDARD\nPATH=files\n");
    std::filesystem::create_directory(f.dir().file("files"));
    ProcessResult r = testsupport::runPython(R"(
import sys, dbf
t = dbf.Table(sys.argv[1], 'ID N(5,0); NOTE M', dbf_type='db3')
t.open(dbf.READ_WRITE)
for i, note in ((1, 'short'), (2, 'also short')):
    t.append((i, note))
t.close()
)",
                                             {f.dir().file("files/in.dbf")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = tbk(f, {"move", "--mode", "copy", "FILES", "in.dbf", "FILES", "out.dbf"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = testsupport::runPython(R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1])
print([(f.name, f.type) for f in t.fields], [r['NOTE'] for r in t])
)",
                               {f.dir().file("files/out.dbf")});
    EXPECT_EQ(r.out, "[('ID', 'N'), ('NOTE', 'M')] ['short', 'also short']\n") << r.err;
}
