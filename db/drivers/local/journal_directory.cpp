/*
 * Reaches the files of one directory through a single descriptor, opened at the first need and
 * closed with the object. Paths are first reduced to plain names, and the calls that open, test,
 * rename and delete take those names relative to the descriptor, so renaming the directory
 * meanwhile does not send them elsewhere. A new journal is written under a temporary name, locked
 * and flushed before it gets its real name, and the descriptor handed back keeps the lock. Failed
 * system calls are mostly thrown with their errno, which therefore has to survive any cleanup done
 * before the throw.
 */
#include "db/drivers/local/journal_directory.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

#include "db/core/errors.h"
#include "db/drivers/local/journal_test_hook.h"
#include "formats/common/file_io.h"

namespace db::local {

namespace {

[[noreturn]] void fail(const std::string& what) { throw SystemError(what, errno); }

// "/data//" becomes "/data", while "/" stays whole because the last character is kept.
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// An inode number is unique only within one file system, so the device has to match too.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }


}  // namespace

namespace {
std::atomic<JournalTestHook> g_testHook{nullptr};
}  // namespace

void SetJournalTestHook(JournalTestHook hook) { g_testHook = hook; }
void JournalTestPoint(const char* point, long count) {
    // The hook is loaded once, so the pointer tested is the one called even if another thread
    // clears it in between.
    if (JournalTestHook hook = g_testHook.load()) hook(point, count);
}

bool TryLockJournal(int fd) { return formats::tryLockExclusive(fd); }
bool TryLockJournalShared(int fd) { return formats::tryLockShared(fd); }

JournalDirectory::JournalDirectory(std::string path) : path_(withoutTrailingSlashes(std::move(path))) {}

JournalDirectory::~JournalDirectory() {
    if (fd_ >= 0) ::close(fd_);
}

int JournalDirectory::fd() const {
    // A failed open leaves fd_ negative, so the next call tries again.
    if (fd_ < 0) {
        fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) fail("Cannot open the directory " + path_);
    }
    return fd_;
}

bool JournalDirectory::plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string JournalDirectory::nameOf(const std::string& path) {
    // A path accepted once is answered from the map without a new look at the disk; refused paths
    // are not stored.
    if (auto it = names_.find(path); it != names_.end()) return it->second;
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    // Comparing text costs no system call, so it goes before nameInside. With path_ "/data", the
    // path "/data//a.dbf" splits into "/data/" and "a.dbf", and trimming the first part makes it
    // match.
    bool inside = plainName(name) && withoutTrailingSlashes(path.substr(0, slash)) == path_;
    if (!inside && plainName(name)) inside = nameInside(path).has_value();
    if (!inside)
        throw EDatabaseError("The journal of " + path_ + " covers the files of that directory only; " + path +
                             " is not one of them");
    names_.emplace(path, name);
    return name;
}

std::optional<std::string> JournalDirectory::nameInside(const std::string& path) const {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string name = path.substr(slash + 1);
    if (!plainName(name)) return std::nullopt;
    struct stat parent {}, own {};
    // For "/a.dbf" the part before the slash is empty, so the root is named outright.
    const std::string parentPath = slash == 0 ? "/" : path.substr(0, slash);
    // stat follows links, so a parent that is a link to this directory, or another spelling of it,
    // is accepted by its device and inode.
    if (::stat(parentPath.c_str(), &parent) != 0 || ::fstat(fd(), &own) != 0 || !sameFile(parent, own)) return std::nullopt;
    return name;
}

void JournalDirectory::checkPlainFile(const std::string& name, int fd) const {
    struct stat st {};
    // Without AT_SYMLINK_NOFOLLOW the target would be described and the link test below could not
    // be true.
    if (::fstatat(this->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return;
        fail("Cannot read " + pathOf(name));
    }
    if (S_ISLNK(st.st_mode))
        throw EDatabaseError(pathOf(name) +
                             " is a symbolic link: the journal gives back only files of its own directory, so a table "
                             "reached through a link cannot be written here");
    if (!S_ISREG(st.st_mode)) throw EDatabaseError(pathOf(name) + " is not a regular file");
    // With a descriptor given, the file behind it must still be the one under the name; the
    // default of -1 leaves this comparison out.
    struct stat open {};
    if (fd >= 0 && ::fstat(fd, &open) == 0 && !sameFile(open, st))
        throw EDatabaseError(pathOf(name) + " was replaced while it was being written");
}

int JournalDirectory::openFile(const std::string& name, int flags, mode_t mode) const {
    return ::openat(fd(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool JournalDirectory::exists(const std::string& name) const {
    struct stat st {};
    // A link whose target is missing still counts as present, since the link itself is looked at.
    return ::fstatat(fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

void JournalDirectory::renameOver(const std::string& from, const std::string& to) const {
    if (::renameat(fd(), from.c_str(), fd(), to.c_str()) != 0)
        fail("Cannot rename " + pathOf(from) + " to " + pathOf(to));
}

bool JournalDirectory::remove(const std::string& name) const {
    if (::unlinkat(fd(), name.c_str(), 0) == 0) return true;
    if (errno == ENOENT) return false;
    fail("Cannot delete " + pathOf(name));
}

void JournalDirectory::sync() const { ::fsync(fd()); }

std::string JournalDirectory::uniqueName(const std::string& prefix) {
    // The process id separates running processes, the counter separates calls within one, and the
    // random part separates a process from an earlier one with the same id. Prefix "x-", process
    // 41, seed 0x1f and a first call give "x-41-1f-0".
    static std::atomic<unsigned> counter{0};
    static const unsigned long long seed = std::random_device{}();
    char text[96];
    std::snprintf(text, sizeof text, "%ld-%llx-%u", static_cast<long>(::getpid()), seed & 0xFFFFFFFFFFULL, counter++);
    return prefix + text;
}

int JournalDirectory::publishLocked(const std::string& name, const std::string& bytes) const {
    const std::string temporary = uniqueName(name + ".new-");
    const int journal = openFile(temporary, O_RDWR | O_CREAT | O_EXCL, 0644);
    if (journal < 0) fail("Cannot create the journal " + pathOf(name));
    const auto discard = [&] {
        // unlinkat and close may change errno, and the callers still test or report the value from
        // before the cleanup.
        const int saved = errno;
        ::unlinkat(fd(), temporary.c_str(), 0);
        ::close(journal);
        errno = saved;
    };
    // Nobody else knows the name yet; a cleaner that took a lock on it first leaves it to us once
    // it sees it locked, so a refused lock only means another try under a new name.
    if (!TryLockJournal(journal)) {
        discard();
        errno = EAGAIN;
        fail("Cannot lock the new journal " + pathOf(temporary));
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(journal, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            discard();
            fail("Cannot write the journal " + pathOf(name));
        }
        done += static_cast<std::size_t>(n);
    }
    // The contents must be on disk before the real name appears, or a power loss could leave that
    // name on a partly written journal.
    if (::fdatasync(journal) != 0) {
        discard();
        fail("Cannot write the journal " + pathOf(name));
    }
    JournalTestPoint("journal-start", 0);
    // RENAME_NOREPLACE, else a second link: never in place of a journal that is there.
    int linked = ::renameat2(fd(), temporary.c_str(), fd(), name.c_str(), RENAME_NOREPLACE);
    // EINVAL comes from a file system without the flag, ENOSYS from a kernel without the call.
    // linkat also refuses a taken name; dropping the temporary name afterwards leaves one link to
    // the same locked file.
    if (linked != 0 && (errno == EINVAL || errno == ENOSYS)) {
        linked = ::linkat(fd(), temporary.c_str(), fd(), name.c_str(), 0);
        if (linked == 0 || errno == EEXIST) ::unlinkat(fd(), temporary.c_str(), 0);
    }
    if (linked != 0) {
        // ENOENT: the owner of the journal in place swept our unfinished one away.
        if (errno == EEXIST || errno == ENOENT) {
            discard();
            return -1;
        }
        discard();
        fail("Cannot put the journal " + pathOf(name) + " in place");
    }
    // The new name is an entry of the directory, which flushing the file alone does not cover.
    sync();
    return journal;
}

}  // namespace db::local
