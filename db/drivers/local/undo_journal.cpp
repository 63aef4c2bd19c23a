#include "db/drivers/local/undo_journal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "db/core/errors.h"

namespace db::local {

namespace {

constexpr std::uint64_t kPage = 4096;
constexpr std::uint64_t kLongestRun = 64;  // pages saved ahead together at most
const char kMagic[] = "TBKJOURNAL1\n";

// Directories whose journal this process owns, by the name it was begun with: recover() leaves them
// alone without opening the journal (another name for one of them is kept out by its lock).
std::mutex g_ownedMutex;
std::set<std::string> g_owned;

[[noreturn]] void fail(const std::string& what) { throw EDatabaseError(what + ": " + std::strerror(errno)); }

// FNV-1a, continued over pieces.
constexpr std::uint64_t kChecksumStart = 1469598103934665603ULL;
std::uint64_t checksumMore(std::uint64_t h, const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ULL;
    return h;
}
std::uint64_t checksum(const std::string& bytes) { return checksumMore(kChecksumStart, bytes.data(), bytes.size()); }

void putU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint64_t getU64(const std::string& in, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return v;
}

void writeAll(int fd, const std::string& bytes, std::uint64_t offset, const std::string& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Cannot restore " + path);
        }
        done += static_cast<std::size_t>(n);
    }
}

std::string readWhole(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("Cannot read " + path);
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    if (n < 0) fail("Cannot read " + path);
    return out;
}

void syncPath(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;  // removed meanwhile
    ::fsync(fd);
    ::close(fd);
}

// A journal file read a piece at a time, so that recovering a journal of any size takes little
// memory: the saved pages are read back one by one as they are restored.
class JournalFile {
public:
    explicit JournalFile(int fd) : fd_(fd) {}
    std::uint64_t size() const {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }
    // The bytes at `at`; fewer where the file ends.
    std::string read(std::uint64_t at, std::size_t length) const {
        std::string bytes(length, '\0');
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n = ::pread(fd_, bytes.data() + done, length - done, static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        bytes.resize(done);
        return bytes;
    }
    // The checksum of `length` bytes at `at`, as appendRecord computes it.
    std::uint64_t checksum(std::uint64_t at, std::uint64_t length) const {
        std::uint64_t h = kChecksumStart;
        while (length > 0) {
            const std::string piece = read(at, static_cast<std::size_t>(std::min<std::uint64_t>(length, 1 << 16)));
            if (piece.empty()) return ~h;  // cut short: no record's checksum
            h = checksumMore(h, piece.data(), piece.size());
            at += piece.size();
            length -= piece.size();
        }
        return h;
    }

private:
    int fd_;
};

// The journal's lock says its owner is alive. It is held by the owner's open journal file, so that
// a connection of the same process that reaches the directory by another name sees it too.
bool tryLock(int fd) { return formats::tryLockExclusive(fd); }

}  // namespace

UndoJournal::UndoJournal(std::string directory) : directory_(std::move(directory)) {
    if (const char* crash = std::getenv("TABULARK_CRASH_AFTER_CHANGES")) crashAfter_ = std::atol(crash);
}

UndoJournal::~UndoJournal() {
    // A journal still open when the connection goes is rolled back: nothing half done stays.
    if (active()) {
        try {
            rollback();
        } catch (...) {
        }
    }
    releaseWriterLocks();
}

std::string UndoJournal::journalPath(const std::string& directory) { return directory + "/.tabulark-journal"; }

void UndoJournal::begin() {
    if (active()) return;
    recover(directory_);
    std::string path = journalPath(directory_);
    journalFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (journalFd_ < 0) {
        if (errno == EEXIST)
            throw EDatabaseError("Another program holds a transaction on the tables of " + directory_ + "; try again later");
        fail("Cannot create the journal " + path);
    }
    if (!tryLock(journalFd_)) {
        ::close(journalFd_);
        journalFd_ = -1;
        throw EDatabaseError("Another program holds a transaction on the tables of " + directory_);
    }
    {
        std::lock_guard lock(g_ownedMutex);
        g_owned.insert(directory_);
    }
    writeAll(journalFd_, kMagic, 0, path);
    journalEnd_ = sizeof kMagic - 1;
    ::fdatasync(journalFd_);
    syncPath(directory_);
    levels_.emplace_back();
    committedTouched_.clear();
    changes_ = 0;
}

void UndoJournal::closeJournalFile(bool remove) {
    if (journalFd_ < 0) return;
    if (remove) {
        ::unlink(journalPath(directory_).c_str());
        syncPath(directory_);
    }
    ::close(journalFd_);
    journalFd_ = -1;
    std::lock_guard lock(g_ownedMutex);
    g_owned.erase(directory_);
}

std::set<std::string> UndoJournal::touchedFiles() const {
    std::set<std::string> out = committedTouched_;
    for (const auto& level : levels_)
        for (const auto& [path, undo] : level) out.insert(path);
    return out;
}

void UndoJournal::commit() {
    if (!active()) return;
    for (const auto& [path, undo] : levels_.front()) syncPath(path);
    committedTouched_ = touchedFiles();
    levels_.clear();
    closeJournalFile(true);
    releaseWriterLocks();
}

void UndoJournal::rollback() {
    if (!active()) return;
    committedTouched_ = touchedFiles();
    for (std::size_t i = levels_.size(); i-- > 0;) undo(levels_[i]);
    for (const auto& path : committedTouched_) syncPath(path);
    levels_.clear();
    closeJournalFile(true);
    releaseWriterLocks();
}

bool UndoJournal::lockForWriter(const std::string& path, int fd, bool wait) {
    if (!active()) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    const std::pair<std::uint64_t, std::uint64_t> id{static_cast<std::uint64_t>(st.st_dev),
                                                     static_cast<std::uint64_t>(st.st_ino)};
    if (writerLocks_.count(id)) return true;
    // The writer's own open file, opened once more: the same file whatever name it goes by.
    const int own = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDWR | O_CLOEXEC);
    if (own < 0) return false;  // no /proc: the writer locks for its statement only
    try {
        formats::lockExclusive(own, path, wait);
    } catch (...) {
        ::close(own);
        throw;
    }
    writerLocks_.emplace(id, own);
    return true;
}

void UndoJournal::releaseWriterLocks() {
    for (const auto& [id, fd] : writerLocks_) ::close(fd);
    writerLocks_.clear();
}

void UndoJournal::savepoint(int level) {
    if (!active()) return;
    while (static_cast<int>(levels_.size()) <= level) levels_.emplace_back();
}

void UndoJournal::release(int level) {
    // Outer levels already hold the older images of every page a inner level saved.
    while (level >= 1 && static_cast<int>(levels_.size()) > level) levels_.pop_back();
}

void UndoJournal::rollbackTo(int level) {
    if (level < 1) return;
    for (int i = static_cast<int>(levels_.size()) - 1; i >= level; --i) {
        Level& undone = levels_[static_cast<std::size_t>(i)];
        for (const auto& [path, undo] : undone) committedTouched_.insert(path);
        undo(undone);
        undone.clear();
    }
}

// A record: type, path length and path, a number (offset or size), bytes length and bytes, and a
// checksum of all that. Upper-case types belong to the outermost level and are what recovery
// replays; lower-case ones are a savepoint level's, which a recovery has no use for.
UndoJournal::Saved UndoJournal::appendRecord(char type, const std::string& path, std::uint64_t a, const std::string& bytes,
                                             bool outermost) {
    if (!outermost) type = static_cast<char>(std::tolower(static_cast<unsigned char>(type)));
    std::string record(1, type);
    putU64(record, path.size());
    record += path;
    putU64(record, a);
    putU64(record, bytes.size());
    const Saved saved{journalEnd_ + record.size(), bytes.size()};
    record += bytes;
    putU64(record, checksum(record));
    writeAll(journalFd_, record, journalEnd_, journalPath(directory_));
    journalEnd_ += record.size();
    // The outermost level's record must be on disk before the change it undoes.
    if (outermost && ::fdatasync(journalFd_) != 0) fail("Cannot write the journal");
    return saved;
}

std::string UndoJournal::readSaved(const Saved& saved) const {
    std::string bytes = JournalFile(journalFd_).read(saved.at, static_cast<std::size_t>(saved.length));
    if (bytes.size() != saved.length) fail("Cannot read the journal " + journalPath(directory_));
    return bytes;
}

UndoJournal::FileUndo& UndoJournal::entry(Level& level, const std::string& path, int fd) {
    FileUndo& undo = level[path];
    if (!undo.sized && !undo.created) {
        struct stat st {};
        if (fd >= 0 ? ::fstat(fd, &st) == 0 : ::stat(path.c_str(), &st) == 0) {
            undo.originalSize = static_cast<std::uint64_t>(st.st_size);
            undo.sized = true;
            if (&level == &levels_.front()) appendRecord('S', path, undo.originalSize, {}, true);
        }
    }
    return undo;
}

void UndoJournal::beforeChange(const std::string& path, int fd, std::uint64_t offset, std::uint64_t length) {
    if (!active()) return;
    if (crashAfter_ >= 0 && changes_++ >= crashAfter_) ::kill(::getpid(), SIGKILL);
    // The file's size is asked only when a page is to be saved: a statement's many small writes
    // mostly fall on pages saved already.
    std::optional<std::uint64_t> size;
    const auto current = [&] {
        if (!size) {
            struct stat st {};
            if (::fstat(fd, &st) != 0) fail("Cannot read the size of " + path);
            size = static_cast<std::uint64_t>(st.st_size);
        }
        return *size;
    };
    for (auto& level : levels_) {
        FileUndo& undo = entry(level, path, fd);
        if (undo.created) continue;
        const bool outermost = &level == &levels_.front();
        // A truncate (length 0) loses everything from offset to the end; pages past the original
        // size hold nothing to give back.
        const std::uint64_t end = std::min(length == 0 ? current() : offset + length, undo.originalSize);
        for (std::uint64_t page = offset / kPage; page * kPage < end; ++page) {
            if (undo.savedPages.count(page)) {
                // Saved ahead: it changes now, and a rollback gives it back.
                if (auto it = undo.ahead.find(page); it != undo.ahead.end()) {
                    undo.pages.emplace_back(page * kPage, it->second);
                    undo.ahead.erase(it);
                }
                continue;
            }
            const std::uint64_t limit = std::min(undo.originalSize, current());
            if (page * kPage >= limit) break;
            // A write that goes on where the last run ended saves twice as many pages as that
            // run, up to kLongestRun; any other saves its own page.
            std::uint64_t run = 1;
            if (outermost && page == undo.runEnd && undo.runPages > 0) run = std::min(undo.runPages * 2, kLongestRun);
            std::uint64_t count = 1;
            while (count < run && (page + count) * kPage < limit && !undo.savedPages.count(page + count)) ++count;
            const std::uint64_t start = page * kPage;
            std::string bytes(static_cast<std::size_t>(std::min(count * kPage, limit - start)), '\0');
            ssize_t n = ::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(start));
            if (n < 0) fail("Cannot read " + path);
            bytes.resize(static_cast<std::size_t>(n));
            const Saved saved = appendRecord('P', path, start, bytes, outermost);
            for (std::uint64_t i = 0; i < count && i * kPage < bytes.size(); ++i) {
                undo.savedPages.insert(page + i);
                const Saved slice{saved.at + i * kPage, std::min<std::uint64_t>(kPage, bytes.size() - i * kPage)};
                if (i == 0)
                    undo.pages.emplace_back(start, slice);
                else
                    undo.ahead.emplace(page + i, slice);
            }
            if (bytes.empty()) undo.savedPages.insert(page);
            undo.runEnd = page + count;
            undo.runPages = run;
        }
    }
}

void UndoJournal::beforeCreate(const std::string& path) {
    if (!active()) return;
    for (auto& level : levels_) {
        auto it = level.find(path);
        if (it != level.end()) continue;  // it existed at this level's start: its undo entry restores it
        FileUndo& undo = level[path];
        undo.created = true;
        if (&level == &levels_.front()) appendRecord('C', path, 0, {}, true);
    }
}

void UndoJournal::beforeRemove(const std::string& path) {
    if (!active()) return;
    std::string content = readWhole(path);
    for (auto& level : levels_) {
        FileUndo& undo = entry(level, path, -1);
        if (undo.created || undo.removed) continue;
        undo.removed = true;
        undo.removedContent = appendRecord('R', path, 0, content, &level == &levels_.front());
    }
}

void UndoJournal::undo(Level& level) {
    for (auto& [path, undo] : level) {
        if (undo.created) {
            ::unlink(path.c_str());
            continue;
        }
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) fail("Cannot restore " + path);
        if (undo.removed) writeAll(fd, readSaved(undo.removedContent), 0, path);
        for (auto it = undo.pages.rbegin(); it != undo.pages.rend(); ++it) writeAll(fd, readSaved(it->second), it->first, path);
        if (undo.sized && ::ftruncate(fd, static_cast<off_t>(undo.originalSize)) != 0) {
            ::close(fd);
            fail("Cannot restore the size of " + path);
        }
        ::close(fd);
    }
}

bool UndoJournal::recover(const std::string& directory) {
    {
        std::lock_guard lock(g_ownedMutex);
        if (g_owned.count(directory)) return false;
    }
    std::string path = journalPath(directory);
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    if (!tryLock(fd)) {
        ::close(fd);
        return false;  // its owner is alive
    }
    UndoJournal replay(directory);
    Level level;
    JournalFile journal(fd);
    if (journal.read(0, sizeof kMagic - 1) == std::string(kMagic, sizeof kMagic - 1)) {
        std::uint64_t at = sizeof kMagic - 1;
        const std::uint64_t size = journal.size();
        // Records after a torn one never reached their files.
        while (at + 1 + 8 <= size) {
            const std::uint64_t start = at;
            const std::string head = journal.read(at, 9);
            const char type = head[0];
            const std::uint64_t pathLen = getU64(head, 1);
            at += 9;
            if (pathLen > size || at + pathLen + 16 > size) break;
            const std::string file = journal.read(at, static_cast<std::size_t>(pathLen));
            at += pathLen;
            const std::string numbers = journal.read(at, 16);
            const std::uint64_t a = getU64(numbers, 0), len = getU64(numbers, 8);
            at += 16;
            if (len > size || at + len + 8 > size) break;
            const Saved bytes{at, len};
            at += len;
            if (journal.checksum(start, at - start) != getU64(journal.read(at, 8), 0)) break;
            at += 8;
            if (type != 'S' && type != 'P' && type != 'C' && type != 'R') continue;  // a savepoint level's
            FileUndo& undo = level[file];
            switch (type) {
                case 'S':
                    undo.originalSize = a;
                    undo.sized = true;
                    break;
                case 'P':
                    undo.pages.emplace_back(a, bytes);
                    break;
                case 'C': undo.created = true; break;
                case 'R':
                    undo.removed = true;
                    undo.removedContent = bytes;
                    break;
            }
        }
    }
    replay.journalFd_ = fd;  // the saved bytes are read from it; closed below, not by the replay
    try {
        replay.undo(level);
    } catch (...) {
        replay.journalFd_ = -1;
        ::close(fd);
        throw;
    }
    replay.journalFd_ = -1;
    for (const auto& [file, undo] : level) syncPath(file);
    ::unlink(path.c_str());
    syncPath(directory);
    ::close(fd);
    return true;
}

void UndoJournal::crashPoint() {
    if (active() && crashAfter_ >= 0 && changes_++ >= crashAfter_) ::kill(::getpid(), SIGKILL);
}

}  // namespace db::local
