// The code pages an alias gives its table files: CODE PAGE for tables that declare none and for
// new tables, CODE PAGE <file> for one table whatever it declares. The tables of old DOS programs
// are written by python3-dbf (cp866), their language driver byte then cleared or made wrong, as
// such programs left them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "db/core/dataset.h"
#include "db/core/errors.h"
#include "db/core/session.h"
#include "db/drivers/register.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

const char* kDosTables = R"PY(
import dbf, sys
for name, byte in (('nobyte', 0), ('wrong', 3)):
    path = sys.argv[1] + '/' + name + '.dbf'
    t = dbf.Table(path, 'NAME C(12)', dbf_type='db3', codepage='cp866')
    t.open(dbf.READ_WRITE)
    t.append(('\u041f\u0440\u0438\u0432\u0435\u0442',))
    t.close()
    with open(path, 'r+b') as f:
        f.seek(29)
        f.write(bytes([byte]))
)PY";

// What dbfread reads, the code page taken from the table's own byte.
const char* kDbfReadByByte = R"PY(
import dbfread, sys
t = dbfread.DBF(sys.argv[1], char_decode_errors='strict')
print(t.encoding, *[r['NAME'] for r in t])
)PY";

const std::string kPrivet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // Привет

struct DosDirectory {
    DosDirectory() {
        db::RegisterStandardDrivers();
        std::filesystem::create_directories(dir.file("data"));
        testsupport::ProcessResult r = testsupport::runPython(kDosTables, {dir.file("data")});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        testsupport::writeFile(dir.file("aliases.ini"),
                               "[DOS]\nDRIVER=STANDARD\nPATH=data\nCODE PAGE=cp866\ncode page wrong.dbf=IBM866\n"
                               "[PLAIN]\nDRIVER=STANDARD\nPATH=data\n"
                               "[BAD]\nDRIVER=STANDARD\nPATH=data\nCODE PAGE=klingon\n");
        session.SetConfigPath(dir.file("aliases.ini"));
    }
    std::string name(const std::string& database, const std::string& table) {
        db::TQuery q;
        q.SetSession(&session);
        q.SetDatabaseName(database);
        q.SQL().Add("select NAME from " + table);
        q.Open();
        return q.FieldByName("NAME").AsString();
    }
    void exec(const std::string& sql) {
        db::TQuery q;
        q.SetSession(&session);
        q.SetDatabaseName("DOS");
        q.SQL().Add(sql);
        q.ExecSQL();
    }
    testsupport::TempDir dir;
    db::TSession session;
};

}  // namespace

TEST(LocalCodePages, TablesThatDeclareNoneOrAWrongOneReadInTheAliasesCodePage) {
    DosDirectory d;
    EXPECT_EQ(d.name("DOS", "nobyte"), kPrivet);
    EXPECT_EQ(d.name("DOS", "wrong"), kPrivet);
    // Without the keys: Windows-1252 for the table without a byte, and the wrong byte believed.
    EXPECT_NE(d.name("PLAIN", "nobyte"), kPrivet);
    EXPECT_NE(d.name("PLAIN", "wrong"), kPrivet);
    try {
        d.name("BAD", "nobyte");
        ADD_FAILURE() << "a code page this system does not know was taken";
    } catch (const db::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("BAD"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("CODE PAGE=klingon"), std::string::npos) << e.what();
    }
}

// New tables of every format are written in the alias's code page and say so where the format can,
// so that an old DOS table copies into a new one without "a character the code page cannot hold".
TEST(LocalCodePages, NewTablesTakeTheAliasesCodePage) {
    DosDirectory d;
    d.exec("create table fresh.dbf (NAME char(12))");
    d.exec("insert into fresh.dbf values ('" + kPrivet + "')");
    testsupport::ProcessResult r = testsupport::runPython(kDbfReadByByte, {d.dir.file("data/fresh.dbf")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "cp866 " + kPrivet + "\n");

    setenv("TABULARK_ALIASES", d.dir.file("aliases.ini").c_str(), 1);
    for (const char* table : {"copy.db", "copy.txt"}) {
        r = testsupport::run({TBK_PATH, "move", "--mode", "copy", "DOS", "nobyte.dbf", "DOS", table});
        EXPECT_EQ(r.exitCode, 0) << table << ": " << r.err;
        EXPECT_EQ(d.name("DOS", table), kPrivet) << table;
    }
    unsetenv("TABULARK_ALIASES");
    const std::string paradox = testsupport::readFile(d.dir.file("data/copy.db"));
    ASSERT_GT(paradox.size(), 0x6Bu);
    EXPECT_EQ(static_cast<unsigned char>(paradox[0x6A]) | (static_cast<unsigned char>(paradox[0x6B]) << 8), 866);
    EXPECT_NE(testsupport::readFile(d.dir.file("data/copy.sch")).find("CHARSET = CP866"), std::string::npos);
}
