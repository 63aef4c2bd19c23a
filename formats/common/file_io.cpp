/*
 * Opens table files, reads and writes them at explicit offsets, and locks them whole, turning
 * system failures into exceptions that carry the path. A journal installed for the current thread
 * by JournalScope is told of each creation, write, truncation and removal before it happens, and
 * may take over the exclusive lock of a BinaryFile. Lock requests never block in the kernel:
 * lockFile() repeats setLock() with growing pauses until it succeeds or the time limit passes.
 */
#include "formats/common/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "formats/common/format_error.h"

namespace formats {

namespace {
// Null when no journal is active. Being per thread, it does not see the writes of other threads.
thread_local WriteJournal* g_journal = nullptr;

std::string systemError(const char* action) { return std::string(action) + ": " + std::strerror(errno); }

// The failure of a call of the file system, with its errno.
[[noreturn]] void failSystem(const std::string& path, const char* action) {
    // Saved first, since building the message may itself change errno.
    const int error = errno;
    throw FormatError(path, systemError(action), error);
}
}  // namespace

WriteJournal* currentJournal() { return g_journal; }

// Scopes nest: each puts back the journal it found, so they must end in reverse order and on the
// thread that began them.
JournalScope::JournalScope(WriteJournal* journal) : previous_(g_journal) { g_journal = journal; }
JournalScope::~JournalScope() { g_journal = previous_; }

BinaryFile::BinaryFile(const std::string& path, Mode mode) : path_(path), mode_(mode) {
    // Opening a directory for reading succeeds on POSIX systems, so it has to be refused before
    // open().
    if (isDirectory(path)) throw FormatError(path, "is a directory, not a table file");
    int flags = O_CLOEXEC;
    switch (mode) {
        case Mode::Read: flags |= O_RDONLY; break;
        case Mode::ReadWrite: flags |= O_RDWR; break;
        case Mode::Create:
            // O_EXCL makes creation fail when the path already exists, so an existing table is
            // never overwritten.
            flags |= O_RDWR | O_CREAT | O_EXCL;
            if (g_journal) g_journal->beforeCreate(path);
            break;
    }
    fd_ = ::open(path.c_str(), flags, 0666);
    if (fd_ < 0) {
        // Denied write access gets its own exception type, so a caller can tell it from other
        // failures to open.
        if (errno == EACCES && mode == Mode::ReadWrite) throw ReadOnlyError(path, systemError("cannot open for writing"), EACCES);
        failSystem(path, mode == Mode::Create ? "cannot create" : "cannot open");
    }
}

BinaryFile::~BinaryFile() { close(); }

BinaryFile::BinaryFile(BinaryFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), mode_(other.mode_) {
    // The moved-from object must give up the descriptor, or its destructor would close the file
    // under the new owner.
    other.fd_ = -1;
}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
        fd_ = other.fd_;
        mode_ = other.mode_;
        other.fd_ = -1;
    }
    return *this;
}

// May be called repeatedly, as the descriptor is set to -1. Closing also drops the lock held
// through this open file.
void BinaryFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::uint64_t BinaryFile::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) failSystem(path_, "cannot read the file size");
    return static_cast<std::uint64_t>(st.st_size);
}

// Continues after short reads and interrupted calls, so a result below `length` means the end of
// the file was reached. pread() leaves the file position alone, so reads do not depend on earlier
// calls.
std::size_t BinaryFile::readAt(std::uint64_t offset, void* buffer, std::size_t length) const {
    std::size_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < length) {
        ssize_t n = ::pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            failSystem(path_, "read failed");
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void BinaryFile::readExact(std::uint64_t offset, void* buffer, std::size_t length) const {
    if (readAt(offset, buffer, length) != length)
        throw FormatError(path_, "the file is truncated: " + std::to_string(length) + " bytes expected at offset " +
                                     std::to_string(offset));
}

void BinaryFile::writeAt(std::uint64_t offset, std::string_view bytes) {
    if (mode_ == Mode::Read) throw ReadOnlyError(path_, "the file is open for reading only");
    // Must come before the first pwrite(), while the old bytes of the range are still in the file.
    // A failure further down can leave part of the new bytes written.
    if (g_journal) g_journal->beforeChange(path_, fd_, offset, bytes.size());
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            failSystem(path_, "write failed");
        }
        done += static_cast<std::size_t>(n);
    }
}

void BinaryFile::truncate(std::uint64_t length) {
    if (mode_ == Mode::Read) throw ReadOnlyError(path_, "the file is open for reading only");
    // A truncation is announced as a change of zero bytes at the new end, before the tail is lost.
    if (g_journal) g_journal->beforeChange(path_, fd_, length, 0);
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) failSystem(path_, "truncate failed");
}

namespace {

// Atomic because one thread may set the limit while another starts waiting.
std::atomic<long long> g_lockWaitMs{5000};

// Locks belong to the open file, not to the process (Linux's open file description locks): two
// writers of one process exclude each other as two programs do, and closing another descriptor of
// the same file, a reader's, does not let a writer's lock go as a process's fcntl lock would. They
// conflict with the fcntl and lockf locks of other programs. Where the kernel or the file system
// does not have them, the process's lock is taken instead.
int setLock(int fd, short type) {
    // Zeroed because the kernel requires l_pid to be 0 for open file description locks.
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;  // the whole file, records other programs lock past its end included
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
        if (errno == EINVAL) {
            fl.l_pid = 0;
            if (::fcntl(fd, F_SETLK, &fl) == 0) return 0;
        }
        if (errno != EINTR) return errno;
    }
}

void lockFile(int fd, const std::string& path, short type, bool wait) {
    // A bounded wait: a program that keeps a record locked while its user edits it must not
    // freeze this one, and a writer of this process holding the file fails the wait instead of
    // waiting for itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_lockWaitMs.load());
    // The pauses run 1, 2, 4, 8, 16, 32 and then 50 ms, so a short lock is noticed quickly and a
    // long one costs little. The deadline is checked after a failed try, so even a limit of zero
    // makes one attempt.
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        const int error = setLock(fd, type);
        if (error == 0) return;
        // These two codes mean that another holder is in the way; anything else would not pass
        // with time and fails at once. errno is set again because failSystem() reads it.
        if (error != EACCES && error != EAGAIN) {
            errno = error;
            failSystem(path, "cannot lock the file");
        }
        if (!wait || std::chrono::steady_clock::now() >= deadline)
            throw FormatError(path, "the table is locked by another program");
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

}  // namespace

// False covers every failure, not only a lock held elsewhere. A write lock needs a descriptor open
// for writing, a read lock one open for reading.
bool tryLockExclusive(int fd) { return setLock(fd, F_WRLCK) == 0; }
bool tryLockShared(int fd) { return setLock(fd, F_RDLCK) == 0; }
void lockExclusive(int fd, const std::string& path, bool wait) { lockFile(fd, path, F_WRLCK, wait); }

void setLockWait(std::chrono::milliseconds limit) { g_lockWaitMs = limit.count(); }
std::chrono::milliseconds lockWait() { return std::chrono::milliseconds(g_lockWaitMs.load()); }

void BinaryFile::lockExclusive(bool wait) {
    // When the journal answers true it has dealt with the lock, and none is requested here. Shared
    // locks do not consult it.
    if (g_journal && g_journal->lockForWriter(path_, fd_, wait)) return;
    lockFile(fd_, path_, F_WRLCK, wait);
}
void BinaryFile::lockShared(bool wait) { lockFile(fd_, path_, F_RDLCK, wait); }

void BinaryFile::unlock() {
    if (fd_ >= 0) setLock(fd_, F_UNLCK);
}

// A file that cannot be examined gives the default stamp instead of an exception. The inode is
// included so that a file replaced by another of equal size and time still differs.
FileStamp fileStamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// Follows symbolic links, so a dangling link counts as absent, as does a path that cannot be
// reached.
bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A missing file is no error and is not reported to the journal. ENOENT is accepted from unlink()
// too, as another program may delete the file after the check.
void removeFile(const std::string& path) {
    if (!fileExists(path)) return;
    if (g_journal) g_journal->beforeRemove(path);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) failSystem(path, "cannot delete");
}

// Swaps the last extension and looks for that name beside the file: "/data/a.dbf" with "mdx" tries
// "/data/a.mdx" first, then any spelling such as "A.MDX". The result keeps the directory part as
// the caller wrote it, and is empty when nothing matches or the directory cannot be opened.
std::string findCompanion(const std::string& path, std::string_view extension) {
    std::size_t slash = path.find_last_of('/');
    // A slash at position 0 is kept, so that a file in the root directory searches "/" and not an
    // empty name.
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = file.find_last_of('.');
    std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    std::string wanted = base + "." + std::string(extension);
    std::string exact = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + wanted;
    if (fileExists(exact)) return exact;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = ::readdir(d)) {
        // Several names may differ only in case; the first that readdir() returns wins, and that
        // order is not defined.
        if (::strcasecmp(e->d_name, wanted.c_str()) == 0) {
            found = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

}  // namespace formats
