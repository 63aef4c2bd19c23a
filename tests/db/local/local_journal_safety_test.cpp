// Where the undo journal cannot do its work: read-only media, files that cannot be given back, a
// journal that cannot be written, a second writer, and statements that would write elsewhere.
// Each failure says what failed, serves no half-written table and leaves the rest usable.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include <filesystem>

#include "db/core/errors.h"
#include "db/drivers/local/journal_test_hook.h"
#include "formats/common/file_io.h"
#include "tests/db/local/local_fixture.h"
#include "tests/support/process.h"

using testsupport::DirectorySnapshot;
using testsupport::LocalFixture;

namespace {

const std::string kTransaction =
    "begin; update customer.dbf set NOTES = 'rewritten memo, longer than before' where ID < 4; "
    "insert into orders.dbf values (103, 4, 1.25); commit";

std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const db::EDatabaseError& e) {
        return e.what();
    }
    return "(no error)";
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Makes a file immutable for as long as it lives (root on a file system that has the flag), or
// without write permission for others (which root ignores); answers whether it could.
class Unwritable {
public:
    explicit Unwritable(std::string path) : path_(std::move(path)) {
        if (::geteuid() == 0) {
            immutable_ = testsupport::run({"chattr", "+i", path_}).exitCode == 0;
            held_ = immutable_;
        } else {
            std::filesystem::permissions(path_, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
            held_ = true;
        }
    }
    ~Unwritable() { release(); }
    bool held() const { return held_; }
    void release() {
        if (!held_) return;
        if (immutable_) testsupport::run({"chattr", "-i", path_});
        else std::filesystem::permissions(path_, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        held_ = false;
    }

private:
    std::string path_;
    bool immutable_ = false;
    bool held_ = false;
};

}  // namespace

// A killed writer's journal on a directory that cannot be written here: the tables it covers are
// refused with a message that says how to repair them, the others are read, nothing changes; once
// opened where it can be written, everything comes back. Read-only is tried as a read-only bind
// mount (root, where mounts are allowed), as another user (root) and by permissions (not root).
TEST(LocalJournalSafety, ATornTableIsNeverServedWhereItCannotBeRecovered) {
    LocalFixture f;
    const std::string before = DirectorySnapshot(f.dataDir());
    const std::string dir = f.dataDir();
    struct Way {
        const char* name;
        std::vector<std::string> prefix;  // runs tbk this way
    };
    std::vector<Way> ways;
    if (::geteuid() == 0) {
        if (testsupport::run({"unshare", "-m", "sh", "-c", "mount --bind -o ro \"$0\" \"$0\"", dir}).exitCode == 0)
            ways.push_back({"read-only mount", {"unshare", "-m", "sh", "-c", "mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"", dir}});
        if (testsupport::haveProgram("setpriv")) {
            std::filesystem::permissions(f.dir().path(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                         std::filesystem::perm_options::add);
            ways.push_back({"another user", {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}});
        }
    } else {
        ways.push_back({"no write permission", {}});
    }
    ASSERT_FALSE(ways.empty());
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        testsupport::ProcessResult r = testsupport::run(
            {"env", "TABULARK_CRASH_AFTER_CHANGES=2", TBK_KILLABLE_PATH, "sql", dir, kTransaction});
        ASSERT_NE(r.signal, 0);
        const std::string torn = DirectorySnapshot(dir);
        if (way.prefix.empty()) testsupport::run({"chmod", "-R", "a-w", dir});
        const auto tbk = [&](const std::string& sql) {
            std::vector<std::string> argv = way.prefix;
            argv.insert(argv.end(), {TBK_PATH, "sql", dir, sql});
            return testsupport::run(argv);
        };
        r = tbk("select count(*) from customer.dbf");
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(contains(r.err, "cannot be given back here")) << r.err;
        EXPECT_TRUE(contains(r.err, "Open " + dir + " once where its files can be written")) << r.err;
        r = tbk("delete from notes.txt");  // nothing can be written: said at once
        EXPECT_NE(r.exitCode, 0);
        EXPECT_FALSE(contains(r.err, "holds a transaction")) << r.err;
        r = tbk("select count(*) from notes.txt");  // a table the transaction never touched
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "count(*)\r\n2\r\n");
        if (way.prefix.empty()) testsupport::run({"chmod", "-R", "u+w", dir});
        EXPECT_EQ(DirectorySnapshot(dir), torn);
        r = testsupport::run({TBK_PATH, "sql", dir, "select count(*) from customer.dbf"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(DirectorySnapshot(dir), before);
    }
}

// A rollback that cannot give one file back (it was made immutable meanwhile) gives back the
// others, names the file, keeps its original aside and leaves the other tables readable and
// writable; the file comes back once it can be written.
TEST(LocalJournalSafety, AFailedRollbackNamesTheFileAndLeavesTheOtherTablesUsable) {
    LocalFixture f;
    const std::string customer = testsupport::readFile(f.file("customer.dbf"));
    const std::string orders = testsupport::readFile(f.file("orders.dbf"));
    db::TDatabase& database = f.session().OpenDatabase("FILES");
    database.SetTransIsolation(db::tiDirtyRead);
    database.StartTransaction();
    f.exec("insert into orders.dbf values (103, 4, 1.25)");
    f.exec("update customer.dbf set CITY = 'Faro' where ID = 1");
    Unwritable stuck(f.file("customer.dbf"));
    if (!stuck.held()) GTEST_SKIP() << "this file system cannot make a file immutable";
    const std::string message = errorOf([&] { database.Rollback(); });
    EXPECT_TRUE(contains(message, "could not give every file")) << message;
    EXPECT_TRUE(contains(message, f.file("customer.dbf"))) << message;
    EXPECT_TRUE(contains(message, ".tabulark-held-")) << message;
    EXPECT_EQ(testsupport::readFile(f.file("orders.dbf")), orders);
    EXPECT_EQ(f.query("select count(*) from orders.dbf"), "3\n");
    f.exec("insert into orders.dbf values (105, 2, 7.5)");
    EXPECT_EQ(f.query("select count(*) from orders.dbf"), "4\n");
    EXPECT_TRUE(contains(errorOf([&] { f.query("select * from customer.dbf"); }), "is not served"));
    // Another program sees the same.
    testsupport::ProcessResult r = testsupport::run({TBK_PATH, "sql", f.dataDir(), "select count(*) from customer.dbf"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(contains(r.err, "customer.dbf")) << r.err;
    stuck.release();
    r = testsupport::run({TBK_PATH, "sql", f.dataDir(), "select CITY from customer.dbf where ID = 1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "CITY\r\nLisboa\r\n");
    EXPECT_EQ(testsupport::readFile(f.file("customer.dbf")), customer);
    EXPECT_EQ(f.query("select CITY from customer.dbf where ID = 1"), "Lisboa\n");
    for (const auto& e : std::filesystem::directory_iterator(f.dataDir()))
        EXPECT_NE(e.path().filename().string().rfind(".tabulark-", 0), 0u) << e.path();
}

// Dropping a table whose file cannot be moved fails at once, naming it; nothing is left behind
// and every table stays usable.
TEST(LocalJournalSafety, ADropThatCannotMoveTheFileFailsCleanly) {
    LocalFixture f;
    const std::string before = DirectorySnapshot(f.dataDir());
    Unwritable stuck(f.file("orders.dbf"));
    if (!stuck.held() || ::geteuid() != 0) GTEST_SKIP() << "needs an immutable file";
    const std::string message = errorOf([&] { f.exec("drop table orders.dbf"); });
    EXPECT_TRUE(contains(message, f.file("orders.dbf"))) << message;
    EXPECT_FALSE(contains(message, "restore")) << message;
    EXPECT_EQ(f.query("select count(*) from orders.dbf"), "3\n");
    stuck.release();
    EXPECT_EQ(DirectorySnapshot(f.dataDir()), before);
    f.exec("update customer.dbf set CITY = 'Faro' where ID = 1");
    EXPECT_EQ(f.query("select CITY from customer.dbf where ID = 1"), "Faro\n");
}

// A journal that cannot be written (here a file size limit: the same failed write as a full disk)
// is reported as what it is, and the statement is undone.
TEST(LocalJournalSafety, AJournalThatCannotBeWrittenIsReportedAsSuch) {
    LocalFixture f;
    f.exec("create table big.dbf (ID integer, NAME char(12))");
    f.exec(
        "insert into big.dbf select i, 'name ' || i from (with recursive n(i) as (select 1 union all "
        "select i + 1 from n where i < 400) select i from n)");  // 13 KiB
    const std::string before = DirectorySnapshot(f.dataDir());
    testsupport::ProcessResult r = testsupport::run(
        {"sh", "-c", "trap '' XFSZ; ulimit -f 16; exec \"$@\"", "limit", TBK_PATH, "sql", f.dataDir(),
         "update big.dbf set NAME = NAME || 'x'"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(contains(r.err, "Cannot write the journal " + f.file(".tabulark-journal"))) << r.err;
    EXPECT_FALSE(contains(r.err, "restore")) << r.err;
    EXPECT_EQ(DirectorySnapshot(f.dataDir()), before);
}

// A second writer that finds a transaction under way waits for it, as for a locked table.
TEST(LocalJournalSafety, ASecondWriterWaitsForTheFirstTransaction) {
    LocalFixture f;
    db::TDatabase& first = f.session().OpenDatabase("FILES");
    first.SetTransIsolation(db::tiDirtyRead);
    first.StartTransaction();
    f.exec("insert into orders.dbf values (103, 4, 1.25)");
    static db::TDatabase* waitedFor = nullptr;
    static int waits = 0;
    waitedFor = &first;
    waits = 0;
    // The first transaction ends while the second writer waits.
    db::local::SetJournalTestHook([](const char* point, long) {
        if (std::string(point) == "wait" && waits++ == 0) waitedFor->Commit();
    });
    db::TSession other;
    other.SetConfigPath(f.dir().file("aliases.ini"));
    db::TQuery insert;
    insert.SetSession(&other);
    insert.SetDatabaseName("FILES");
    insert.SQL().Add("insert into orders.dbf values (104, 1, 2.5)");
    insert.ExecSQL();
    db::local::SetJournalTestHook(nullptr);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(f.query("select ORDERNO from orders.dbf where ORDERNO > 102"), "103\n104\n");
}

// Statements on a table directory cannot write a file anywhere else.
TEST(LocalJournalSafety, StatementsCannotAttachOrWriteOtherDatabaseFiles) {
    LocalFixture f;
    const std::string elsewhere = f.dir().file("elsewhere.sqlite");
    for (const std::string& sql : {"vacuum into '" + elsewhere + "'", "attach '" + elsewhere + "' as other",
                                   "select 1; attach database '" + elsewhere + "' as x"}) {
        SCOPED_TRACE(sql);
        const std::string message = errorOf([&] { f.exec(sql); });
        EXPECT_TRUE(contains(message, "cannot attach or write another database file")) << message;
        EXPECT_TRUE(contains(message, elsewhere)) << message;
        EXPECT_FALSE(std::filesystem::exists(elsewhere));
    }
    EXPECT_EQ(f.query("select count(*) from orders.dbf"), "3\n");
}

// A table opened while another writer holds it between its records and their count is not taken
// for a damaged one: the counts are judged when this writer holds the lock, and only a table that
// still disagrees then needs repair.
TEST(LocalJournalSafety, ATableOpenedDuringAnotherWritersAppendIsWrittenOnceItEnds) {
    for (const bool countWritten : {true, false}) {
        SCOPED_TRACE(countWritten ? "the other writer finishes" : "the other writer leaves the count behind");
        LocalFixture f;
        const std::string path = f.file("orders.dbf");
        std::string bytes = testsupport::readFile(path);
        const auto u16 = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8; };
        const std::size_t header = u16(8), length = u16(10);
        const std::size_t count = u16(4);
        // The other writer, holding the file, has written a record but not yet its count.
        const int other = ::open(path.c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &lock), 0);
        const std::string record = bytes.substr(header + (count - 1) * length, length);
        bytes = bytes.substr(0, header + count * length) + record + "\x1A";
        testsupport::writeFile(path, bytes);
        EXPECT_EQ(f.query("select count(*) from orders.dbf"), "3\n");
        if (countWritten) {
            const char newCount[4] = {static_cast<char>(count + 1), 0, 0, 0};
            ASSERT_EQ(::pwrite(other, newCount, 4, 4), 4);
        }
        ::close(other);
        // Inside a transaction the table is not opened afresh: the write goes to what was opened.
        db::TDatabase& database = f.session().OpenDatabase("FILES");
        database.SetTransIsolation(db::tiDirtyRead);
        database.StartTransaction();
        f.exec("update customer.dbf set CITY = 'Faro' where ID = 1");
        const std::string message = errorOf([&] { f.exec("insert into orders.dbf values (110, 1, 1)"); });
        database.Commit();
        if (countWritten) {
            EXPECT_EQ(message, "(no error)");
            EXPECT_EQ(f.query("select count(*) from orders.dbf"), "5\n");
        } else {
            EXPECT_TRUE(contains(message, "needs repair before it is written")) << message;
        }
    }
}
