// Positional file access: its errors, the journal that hears of every change first, and the
// advisory locks that keep two processes from writing the same table at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>

#include "formats/common/file_io.h"
#include "formats/common/format_error.h"
#include "tests/support/temp_dir.h"

using formats::BinaryFile;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

class RecordingJournal : public formats::WriteJournal {
public:
    void beforeChange(const std::string& path, int, std::uint64_t offset, std::uint64_t length) override {
        // What the file holds just before the change: a journal must be able to save it.
        seen.push_back("change " + base(path) + " " + std::to_string(offset) + "+" + std::to_string(length) + " [" +
                       readFile(path) + "]");
    }
    void beforeCreate(const std::string& path) override {
        seen.push_back("create " + base(path) + (formats::fileExists(path) ? " exists" : ""));
    }
    void beforeRemove(const std::string& path) override {
        seen.push_back("remove " + base(path) + (formats::fileExists(path) ? "" : " missing"));
    }
    static std::string base(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }
    std::vector<std::string> seen;
};

TEST(BinaryFileTest, TheJournalHearsOfEveryChangeBeforeItHappens) {
    TempDir dir;
    RecordingJournal journal;
    {
        formats::JournalScope scope(&journal);
        BinaryFile f(dir.file("a.dat"), BinaryFile::Mode::Create);
        f.writeAt(0, "hello");
        f.writeAt(1, "EL");
        f.truncate(3);
        formats::removeFile(dir.file("a.dat"));
        formats::removeFile(dir.file("never.dat"));  // nothing to remove: nothing to hear
        BinaryFile reader(dir.file("b.dat"), BinaryFile::Mode::Create);
    }
    EXPECT_EQ(journal.seen, (std::vector<std::string>{"create a.dat", "change a.dat 0+5 []", "change a.dat 1+2 [hello]",
                                                      "change a.dat 3+0 [hELlo]", "remove a.dat", "create b.dat"}));
    // Out of the scope, nothing is reported.
    BinaryFile f(dir.file("b.dat"), BinaryFile::Mode::ReadWrite);
    f.writeAt(0, "x");
    EXPECT_EQ(journal.seen.size(), 6u);
}

TEST(BinaryFileTest, ScopesNestAndRestoreThePreviousJournal) {
    RecordingJournal outer, inner;
    formats::JournalScope a(&outer);
    {
        formats::JournalScope b(&inner);
        EXPECT_EQ(formats::currentJournal(), &inner);
    }
    EXPECT_EQ(formats::currentJournal(), &outer);
}

TEST(BinaryFileTest, ErrorsNameTheFile) {
    TempDir dir;
    std::string path = dir.file("t.dat");
    testsupport::writeFile(path, "abc");
    struct Case {
        std::function<void()> action;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {[&] { BinaryFile(path, BinaryFile::Mode::Create); }, "cannot create"},
        {[&] { BinaryFile(dir.file("none.dat"), BinaryFile::Mode::Read); }, "cannot open"},
        {[&] { BinaryFile(dir.path(), BinaryFile::Mode::Read); }, "is a directory"},
        {[&] {
             char buf[8];
             BinaryFile(path, BinaryFile::Mode::Read).readExact(1, buf, 8);
         },
         "the file is truncated: 8 bytes expected at offset 1"},
        {[&] { BinaryFile(path, BinaryFile::Mode::Read).writeAt(0, "x"); }, "open for reading only"},
        {[&] { BinaryFile(path, BinaryFile::Mode::Read).truncate(0); }, "open for reading only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        try {
            c.action();
            ADD_FAILURE() << "no error";
        } catch (const formats::FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
            EXPECT_FALSE(e.path().empty());
        }
    }
    EXPECT_THROW(BinaryFile(path, BinaryFile::Mode::Read).writeAt(0, "x"), formats::ReadOnlyError);
    EXPECT_EQ(readFile(path), "abc");
    char buf[8];
    EXPECT_EQ(BinaryFile(path, BinaryFile::Mode::Read).readAt(1, buf, 8), 2u);  // short at the end
}

TEST(BinaryFileTest, FindsCompanionFilesWhateverTheirCase) {
    TempDir dir;
    testsupport::writeFile(dir.file("customer.dbf"), "");
    testsupport::writeFile(dir.file("CUSTOMER.DBT"), "");
    testsupport::writeFile(dir.file("orders.sch"), "");
    EXPECT_EQ(formats::findCompanion(dir.file("customer.dbf"), "dbt"), dir.file("CUSTOMER.DBT"));
    EXPECT_EQ(formats::findCompanion(dir.file("orders.txt"), "sch"), dir.file("orders.sch"));
    EXPECT_EQ(formats::findCompanion(dir.file("customer.dbf"), "fpt"), "");
}

// Runs `body` in a child process and answers its exit code.
int inChild(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int tryLock(const std::string& path, bool exclusive) {
    try {
        BinaryFile f(path, BinaryFile::Mode::ReadWrite);
        if (exclusive) f.lockExclusive(false);
        else f.lockShared(false);
        return 0;
    } catch (const formats::FormatError& e) {
        return std::string(e.what()).find("locked by another program") != std::string::npos ? 1 : 2;
    }
}

TEST(BinaryFileTest, AnotherProcessCannotLockWhileWeHoldTheExclusiveLock) {
    TempDir dir;
    std::string path = dir.file("t.dat");
    testsupport::writeFile(path, "x");
    {
        BinaryFile f(path, BinaryFile::Mode::ReadWrite);
        f.lockExclusive();
        EXPECT_EQ(inChild([&] { return tryLock(path, true); }), 1);
        EXPECT_EQ(inChild([&] { return tryLock(path, false); }), 1);
    }
    // Closing the file let the lock go.
    EXPECT_EQ(inChild([&] { return tryLock(path, true); }), 0);
    {
        BinaryFile f(path, BinaryFile::Mode::ReadWrite);
        f.lockShared();
        EXPECT_EQ(inChild([&] { return tryLock(path, false); }), 0);  // readers share
        EXPECT_EQ(inChild([&] { return tryLock(path, true); }), 1);
    }
}

TEST(BinaryFileTest, AScopedLockEndsWithItsScopeWhileTheFileStaysOpen) {
    TempDir dir;
    std::string path = dir.file("t.dat");
    testsupport::writeFile(path, "x");
    BinaryFile f(path, BinaryFile::Mode::ReadWrite);
    {
        formats::ExclusiveLock lock(f);
        EXPECT_EQ(inChild([&] { return tryLock(path, true); }), 1);
    }
    EXPECT_EQ(inChild([&] { return tryLock(path, true); }), 0);
    f.writeAt(0, "y");
    EXPECT_EQ(readFile(path), "y");
}

// Sets how long a waiting lock waits, for its own life.
class LockWaitScope {
public:
    explicit LockWaitScope(std::chrono::milliseconds limit) : saved_(formats::lockWait()) { formats::setLockWait(limit); }
    ~LockWaitScope() { formats::setLockWait(saved_); }

private:
    std::chrono::milliseconds saved_;
};

TEST(BinaryFileTest, TheLockedProcessGetsTheLockOnceItIsReleased) {
    TempDir dir;
    std::string path = dir.file("t.dat");
    testsupport::writeFile(path, "x");
    int held[2];
    ASSERT_EQ(pipe(held), 0);
    auto f = std::make_unique<BinaryFile>(path, BinaryFile::Mode::ReadWrite);
    f->lockExclusive();
    pid_t pid = fork();
    if (pid == 0) {
        formats::setLockWait(std::chrono::minutes(5));  // however slowly the parent comes to unlock
        BinaryFile mine(path, BinaryFile::Mode::ReadWrite);
        char c = 1;
        (void)!write(held[1], &c, 1);  // about to wait
        mine.lockExclusive(true);
        mine.writeAt(0, "child");
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(held[0], &c, 1), 1);
    f->unlock();  // the child's wait ends now, whenever it started
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(path), "child");
}

// The lock is the open file's: another writer of the same process is kept out as another
// program is, and a reader of the same process that opens and closes the file leaves it held.
TEST(BinaryFileTest, TwoWritersOfOneProcessExcludeEachOtherAndAReaderLeavesTheLockHeld) {
    TempDir dir;
    std::string path = dir.file("t.dat");
    testsupport::writeFile(path, "x");
    BinaryFile first(path, BinaryFile::Mode::ReadWrite);
    first.lockExclusive();
    { BinaryFile reader(path, BinaryFile::Mode::Read); }
    EXPECT_EQ(inChild([&] { return tryLock(path, true); }), 1);
    EXPECT_EQ(tryLock(path, true), 1);
    EXPECT_EQ(tryLock(path, false), 1);
    // A waiting writer of this process gives up after the wait instead of waiting for itself.
    BinaryFile second(path, BinaryFile::Mode::ReadWrite);
    {
        LockWaitScope noWait(std::chrono::milliseconds(0));
        EXPECT_THROW(second.lockExclusive(true), formats::FormatError);
    }
    first.unlock();
    second.lockExclusive(false);
    second.writeAt(0, "y");
    EXPECT_EQ(readFile(path), "y");
}

// Another program's lock, taken the classic way (fcntl F_SETLK, as lockf and most programs do),
// keeps a waiting writer out for the length of the wait; the error names the file.
TEST(BinaryFileTest, AWaitForAnotherProgramsLockEndsInAnErrorNamingTheFile) {
    TempDir dir;
    std::string path = dir.file("t.dat");
    testsupport::writeFile(path, "x");
    int locked[2], done[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = ::open(path.c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 1000000000;  // a record lock far past the end, as xBase programs take
        fl.l_len = 1;
        char c = fcntl(fd, F_SETLK, &fl) == 0 ? 1 : 0;
        (void)!write(locked[1], &c, 1);
        (void)!read(done[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(locked[0], &c, 1), 1);
    ASSERT_EQ(c, 1);
    BinaryFile f(path, BinaryFile::Mode::ReadWrite);
    try {
        LockWaitScope shortWait(std::chrono::milliseconds(20));
        f.lockExclusive(true);
        ADD_FAILURE() << "the lock was taken";
    } catch (const formats::FormatError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("locked by another program"), std::string::npos) << e.what();
    }
    (void)!write(done[1], &c, 1);
    int status = 0;
    waitpid(pid, &status, 0);
    f.lockExclusive(false);  // the program is gone, and its lock with it
}

}  // namespace
