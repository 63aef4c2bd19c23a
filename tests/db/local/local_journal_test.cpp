// The undo journal against copies, hostile journals, racing readers and kills at every step of its
// own: a killed writer's files always come back byte for byte from the journal of their own
// directory, and a journal never reaches a file anywhere else.
#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>

#include "db/core/errors.h"
#include "db/drivers/local/journal_records.h"
#include "db/drivers/local/undo_journal.h"
#include "formats/common/file_io.h"
#include "tests/db/local/local_fixture.h"
#include "tests/support/process.h"

using testsupport::DirectorySnapshot;
using testsupport::LocalFixture;

namespace {

const std::string kTransaction =
    "begin; insert into orders.dbf values (103, 4, 1.25), (104, 4, 2.5); "
    "update customer.dbf set NOTES = 'rewritten memo, longer than before' where ID < 4; "
    "delete from customer.dbf where ID = 4; commit";

testsupport::ProcessResult killable(const std::vector<std::string>& environment, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"env"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.push_back(TBK_KILLABLE_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run(argv);
}

testsupport::ProcessResult tbk(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TBK_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run(argv);
}

// Kills a writer of `statement` after `changes` changes; answers whether it was killed.
bool killWriter(const std::string& dir, const std::string& statement, int changes) {
    return killable({"TABULARK_CRASH_AFTER_CHANGES=" + std::to_string(changes)}, {"sql", dir, statement}).signal != 0;
}

std::vector<std::string> journalFiles(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind(".tabulark-", 0) == 0) names.push_back(e.path().filename().string());
    return names;
}

}  // namespace

// After a crash, `cp -a A B`: B recovers from its own journal, and A is left exactly as the
// crash left it, to recover itself when it is opened.
TEST(LocalJournal, ACopiedFolderRecoversFromItsOwnJournalAndNeverTouchesTheOriginal) {
    LocalFixture f;
    const std::string before = DirectorySnapshot(f.dataDir());
    ASSERT_TRUE(killWriter(f.dataDir(), kTransaction, 6));
    const std::string torn = DirectorySnapshot(f.dataDir());
    ASSERT_NE(torn, before);
    const std::string copy = f.dir().file("copy");
    ASSERT_EQ(testsupport::run({"cp", "-a", f.dataDir(), copy}).exitCode, 0);
    testsupport::ProcessResult r = tbk({"sql", copy, "select count(*) from customer.dbf"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "count(*)\r\n4\r\n");
    EXPECT_EQ(DirectorySnapshot(copy), before);
    EXPECT_EQ(DirectorySnapshot(f.dataDir()), torn);
    r = tbk({"tables", f.dataDir()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(DirectorySnapshot(f.dataDir()), before);
}

// Journals that name anything but a file of their own directory, whether crafted or left by an
// earlier version in a copied folder, are refused: nothing is changed, inside or outside.
TEST(LocalJournal, AJournalNamingAnythingOutsideItsDirectoryIsRefusedAndChangesNothing) {
    LocalFixture f;
    const std::string outside = f.dir().file("outside");
    std::filesystem::create_directories(outside);
    testsupport::writeFile(outside + "/victim.txt", "precious\n");
    std::filesystem::create_symlink(outside + "/victim.txt", f.file("link.txt"));
    const std::string v1 = "TBKJOURNAL1\n", v2 = db::local::JournalHeader();
    const auto page = [](const std::string& name) { return db::local::EncodeRecord('P', name, 0, "overwritten"); };
    struct Case {
        const char* what;
        std::string journal;
    } cases[] = {
        {"a name with ..", v2 + page("../outside/victim.txt")},
        {"an absolute path", v2 + page(outside + "/victim.txt")},
        {"a symbolic link to a file outside", v2 + page("link.txt")},
        {"a file deleted through ..", v2 + db::local::EncodeRecord('C', "../outside/victim.txt", 0, "")},
        {"a move aside from outside", v2 + db::local::EncodeRecord('M', "orders.dbf", 0, "../outside/victim.txt")},
        {"an old journal's path in another directory", v1 + page(outside + "/victim.txt")},
        {"an old journal's path through ..", v1 + page(f.dataDir() + "/../outside/victim.txt")},
        {"a harmless record before a hostile one", v2 + db::local::EncodeRecord('C', "new.dbf", 0, "") + page("../outside/victim.txt")},
    };
    testsupport::writeFile(f.file("new.dbf"), "made by the transaction\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile(f.file(".tabulark-journal"), c.journal);
        const std::string inside = DirectorySnapshot(f.dataDir());
        testsupport::ProcessResult r = tbk({"sql", f.dataDir(), "select count(*) from orders.dbf"});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find("was not replayed and nothing was changed"), std::string::npos) << r.err;
        EXPECT_EQ(testsupport::readFile(outside + "/victim.txt"), "precious\n");
        EXPECT_EQ(DirectorySnapshot(f.dataDir()), inside);
    }
    // An old journal whose full paths are files of its own directory is replayed.
    std::filesystem::remove(f.file("link.txt"));
    std::filesystem::remove(f.file("new.dbf"));
    std::filesystem::remove(f.file(".tabulark-journal"));
    const std::string before = DirectorySnapshot(f.dataDir());
    const std::string original = testsupport::readFile(f.file("orders.dbf"));
    std::string torn = original;
    torn.replace(40, 5, "XXXXX");
    testsupport::writeFile(f.file("orders.dbf"), torn + "tail");
    testsupport::writeFile(f.file(".tabulark-journal"),
                           v1 + db::local::EncodeRecord('S', f.file("orders.dbf"), original.size(), "") +
                               db::local::EncodeRecord('P', f.file("orders.dbf"), 0, original.substr(0, 4096)));
    testsupport::ProcessResult r = tbk({"sql", f.dataDir(), "select count(*) from orders.dbf"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(DirectorySnapshot(f.dataDir()), before);
}

// Readers open the directory over and over while writers start and are killed part way: a
// reader never takes a live writer's journal for a dead one, so every kill is undone whole.
TEST(LocalJournal, ReadersRacingAWritersStartNeverLeaveATornTable) {
    LocalFixture f;
    f.exec("create table big.dbf (ID integer, NAME char(12))");
    f.exec(
        "insert into big.dbf select i, 'name ' || i from (with recursive n(i) as (select 1 union all "
        "select i + 1 from n where i < 2000) select i from n)");
    const std::string before = DirectorySnapshot(f.dataDir());
    const std::string script = R"SH(
dir=$1; tbk=$2; killable=$3; changes=$4; stop=$dir.stop
rm -f "$stop"
for r in 1 2; do
  ( while [ ! -e "$stop" ]; do
      "$tbk" tables "$dir" >/dev/null 2>&1
      "$tbk" sql "$dir" "select count(*) from big.dbf where NAME like '%x'" >/dev/null 2>&1
    done ) &
done
TABULARK_CRASH_AFTER_CHANGES=$changes "$killable" sql "$dir" "update big.dbf set NAME = NAME || 'x'" >/dev/null 2>&1
status=$?
touch "$stop"; wait; rm -f "$stop"
exit $status
)SH";
    int killed = 0;
    for (int round = 0; round < 24; ++round) {
        const int changes = round % 6 == 0 ? 0 : (round * 7) % 40;
        testsupport::ProcessResult r =
            testsupport::run({"sh", "-c", script, "race", f.dataDir(), TBK_PATH, TBK_KILLABLE_PATH, std::to_string(changes)});
        killed += r.exitCode != 0;
        testsupport::ProcessResult check = tbk({"sql", f.dataDir(), "select count(*) from big.dbf where NAME like '%x'"});
        EXPECT_EQ(check.exitCode, 0) << check.err;
        EXPECT_EQ(check.out, "count(*)\r\n0\r\n") << "round " << round;
        EXPECT_EQ(DirectorySnapshot(f.dataDir()), before) << "round " << round;
    }
    EXPECT_EQ(killed, 24);
}

// Kills at the journal's own steps: before a new journal is in place (nothing changed, and the
// next writer sweeps what is left of it), and in the middle of a recovery (the next one finishes it).
TEST(LocalJournal, KillsBeforeTheJournalIsInPlaceAndDuringARecoveryLeaveNothingTorn) {
    LocalFixture f;
    const std::string before = DirectorySnapshot(f.dataDir());
    testsupport::ProcessResult r = killable({"TABULARK_CRASH_AT=journal-start"}, {"sql", f.dataDir(), kTransaction});
    ASSERT_NE(r.signal, 0);
    ASSERT_EQ(journalFiles(f.dataDir()).size(), 1u);
    EXPECT_EQ(journalFiles(f.dataDir())[0].rfind(".tabulark-journal.new-", 0), 0u);
    EXPECT_EQ(tbk({"sql", f.dataDir(), "select count(*) from orders.dbf"}).out, "count(*)\r\n3\r\n");
    r = tbk({"sql", f.dataDir(), "update orders.dbf set TOTAL = TOTAL where ORDERNO = 100"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(journalFiles(f.dataDir()).empty());
    const std::string settled = DirectorySnapshot(f.dataDir());

    for (int stopAt : {0, 1}) {
        SCOPED_TRACE(stopAt);
        ASSERT_TRUE(killWriter(f.dataDir(), kTransaction, 12));
        r = killable({"TABULARK_CRASH_AT=restore:" + std::to_string(stopAt)}, {"tables", f.dataDir()});
        EXPECT_NE(r.signal, 0);
        r = tbk({"sql", f.dataDir(), "select count(*) from customer.dbf"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(DirectorySnapshot(f.dataDir()), settled);
    }
}

// Dropping a table moves its files aside (a rename: the journal copies nothing of them), and a
// kill at any point of a transaction that drops a table with a memo file and creates another
// under its name leaves every file as it was.
TEST(LocalJournal, ADropMovesTheFilesAsideAndAKillAnywhereGivesThemBack) {
    LocalFixture f;
    const std::string before = DirectorySnapshot(f.dataDir());
    const std::string statement =
        "begin; update customer.dbf set CITY = 'Porto' where ID = 1; drop table customer.dbf; "
        "create table customer.dbf (ID integer, NAME char(10)); insert into customer.dbf values (7, 'new'); "
        "drop table notes.txt; commit";
    int killed = 0;
    for (int n = 0; n < 60; ++n) {
        if (!killWriter(f.dataDir(), statement, n)) {
            EXPECT_EQ(f.query("select ID, NAME from customer.dbf"), "7|new\n");
            EXPECT_FALSE(std::filesystem::exists(f.file("customer.dbt")));
            EXPECT_TRUE(journalFiles(f.dataDir()).empty());
            break;
        }
        ++killed;
        testsupport::ProcessResult check = tbk({"tables", f.dataDir()});
        EXPECT_EQ(check.exitCode, 0) << check.err;
        EXPECT_EQ(DirectorySnapshot(f.dataDir()), before) << "killed after " << n << " changes";
        EXPECT_TRUE(journalFiles(f.dataDir()).empty()) << "killed after " << n << " changes";
    }
    EXPECT_GT(killed, 3);
}

TEST(LocalJournal, DroppingABigTableCopiesNothingOfItIntoTheJournal) {
    LocalFixture f;
    f.exec("create table big.dbf (ID integer, NAME char(100))");
    f.exec(
        "insert into big.dbf select i, 'name ' || i from (with recursive n(i) as (select 1 union all "
        "select i + 1 from n where i < 40000) select i from n)");  // about 4 MB
    const std::string before = DirectorySnapshot(f.dataDir());
    db::TDatabase& database = f.session().OpenDatabase("FILES");
    database.SetTransIsolation(db::tiDirtyRead);
    for (const bool commit : {false, true}) {
        database.StartTransaction();
        f.exec("drop table big.dbf");
        EXPECT_FALSE(std::filesystem::exists(f.file("big.dbf")));
        EXPECT_LT(std::filesystem::file_size(f.file(".tabulark-journal")), 4096u);
        commit ? database.Commit() : database.Rollback();
        EXPECT_TRUE(journalFiles(f.dataDir()).empty());
        if (!commit) {
            EXPECT_EQ(DirectorySnapshot(f.dataDir()), before);
            EXPECT_EQ(f.query("select count(*), max(ID) from big.dbf"), "40000|40000\n");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(f.file("big.dbf")));
}

// A copy built aside, on the journal's own calls: the new table is written under another name,
// the old one (with its memo file) removed and the new one renamed into its place, in one
// transaction. A rollback, or a crash at that moment (the directory copied with its journal and
// recovered), gives the old files back byte for byte; a commit leaves the new one alone.
TEST(LocalJournal, ACopyBuiltAsideTakesTheOldTablesPlaceOrLeavesItWhole) {
    testsupport::TempDir top;
    const std::string tables = top.file("tables");
    std::filesystem::create_directories(tables);
    const auto file = [&](const std::string& name) { return tables + "/" + name; };
    const std::string old = file("t.dbf"), built = file("t.new.dbf");
    testsupport::writeFile(old, std::string(10000, 'o'));
    testsupport::writeFile(file("t.dbt"), "memo");
    testsupport::writeFile(file("other.dbf"), "other");
    const std::string before = DirectorySnapshot(tables);
    for (const char* end : {"rollback", "crash", "commit"}) {
        SCOPED_TRACE(end);
        db::local::UndoJournal journal(tables);
        journal.begin();
        {
            formats::JournalScope scope(&journal);
            formats::BinaryFile made(built, formats::BinaryFile::Mode::Create);
            made.writeAt(0, std::string(20000, 'n'));
            formats::removeFile(old);
            formats::removeFile(file("t.dbt"));
            journal.beforeCreate(old);
            ASSERT_EQ(::rename(built.c_str(), old.c_str()), 0);
        }
        EXPECT_EQ(testsupport::readFile(old), std::string(20000, 'n'));
        if (std::string(end) == "crash") {
            const std::string copy = top.file("copy");
            ASSERT_EQ(testsupport::run({"cp", "-a", tables, copy}).exitCode, 0);
            db::local::UndoJournal(copy).recover();
            EXPECT_EQ(DirectorySnapshot(copy), before);
            std::filesystem::remove_all(copy);
        }
        std::string(end) == "commit" ? journal.commit() : journal.rollback();
        if (std::string(end) == "commit") {
            EXPECT_EQ(testsupport::readFile(old), std::string(20000, 'n'));
            EXPECT_FALSE(std::filesystem::exists(file("t.dbt")));
            EXPECT_TRUE(journalFiles(tables).empty());
        } else {
            EXPECT_EQ(DirectorySnapshot(tables), before);
        }
    }
}
