#include "db/drivers/local/undo_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "db/core/errors.h"
#include "db/drivers/local/journal_records.h"
#include "db/drivers/local/journal_test_hook.h"
#include "types/unique_fd.h"

namespace db::local {

namespace {

constexpr std::uint64_t kPage = 4096;
constexpr std::uint64_t kLongestRun = 64;  // pages saved ahead together at most

// Directories whose journal this process owns, by the name it was begun with: recover() leaves them
// alone without opening the journal (another name for one of them is kept out by its lock).
std::mutex g_ownedMutex;
std::set<std::string> g_owned;


std::optional<std::uint64_t> sizeOf(const JournalDirectory& directory, const std::string& name) {
    struct stat st {};
    if (::fstatat(directory.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

void syncFile(const JournalDirectory& directory, const std::string& name) {
    const UniqueFd fd(directory.openFile(name, O_RDONLY));
    if (!fd.valid()) return;  // removed meanwhile
    ::fsync(fd.get());
}

}  // namespace

UndoJournal::UndoJournal(std::string directory) : directoryPath_(directory), directory_(std::move(directory)) {}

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

std::string UndoJournal::journalPath(const std::string& directory) { return directory + "/" + kJournalName; }

bool UndoJournal::ownedHere() const {
    std::lock_guard lock(g_ownedMutex);
    return g_owned.count(directoryPath_) > 0;
}

void UndoJournal::recover() {
    if (ownedHere()) return;
    attention_ = RecoverDirectory(directory_);
}

void UndoJournal::begin() {
    if (active()) return;
    const auto deadline = std::chrono::steady_clock::now() + formats::lockWait();
    auto pause = std::chrono::milliseconds(1);
    long waits = 0;
    bool deadBefore = false;
    for (;;) {
        // The journal of another connection of this process: its lock keeps us out as well, but
        // recover() would not look.
        if (!ownedHere()) {
            attention_ = RecoverDirectory(directory_);
            journalFd_ = directory_.publishLocked(kJournalName, JournalHeader());
            if (journalFd_ >= 0) break;
            // Dead after a recovery of its own (not only one whose owner died a moment ago).
            const bool dead = deadJournalInPlace();
            if (dead && deadBefore)
                throw EDatabaseError("The tables of " + directoryPath_ +
                                     " cannot be written: the journal a stopped program left could not be replayed" +
                                     (attention_.empty() ? std::string() : "; " + attention_.begin()->second));
            deadBefore = dead;
            if (dead) continue;
        }
        // Another transaction holds the directory: waited for as a locked table is.
        JournalTestPoint("wait", waits++);
        if (std::chrono::steady_clock::now() >= deadline)
            throw EDatabaseError("Another program holds a transaction on the tables of " + directoryPath_ +
                                 "; try again later");
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    {
        std::lock_guard lock(g_ownedMutex);
        g_owned.insert(directoryPath_);
    }
    journalEnd_ = JournalHeader().size();
    levels_.emplace_back();
    committedTouched_.clear();
    asides_.clear();
    changes_ = 0;
    sweepUnfinishedJournals();
}

bool UndoJournal::deadJournalInPlace() const {
    const UniqueFd fd(directory_.openFile(kJournalName, O_RDONLY));
    if (!fd.valid()) return false;
    struct stat st {};
    // Nobody holds it (a live owner's lock refuses even a shared one) and it is still in place.
    return TryLockJournalShared(fd.get()) && ::fstat(fd.get(), &st) == 0 && st.st_nlink > 0;
}

void UndoJournal::sweepUnfinishedJournals() {
    // New journals of writers killed before they were put in place. Only the owner of the
    // journal in place sweeps: any other writer's new journal is then bound to be refused its
    // place anyway, and one still locked is left to its writer.
    const std::string prefix = std::string(kJournalName) + ".new-";
    std::vector<std::string> names;
    if (DIR* d = ::opendir(directoryPath_.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    for (const auto& name : names) {
        const UniqueFd fd(directory_.openFile(name, O_RDWR));
        if (!fd.valid()) continue;
        if (TryLockJournal(fd.get())) ::unlinkat(directory_.fd(), name.c_str(), 0);
    }
}

void UndoJournal::closeJournalFile(bool remove) {
    if (journalFd_ < 0) return;
    // The journal goes before its lock, so that a reader that waited for the lock finds it gone.
    if (remove) {
        ::unlinkat(directory_.fd(), kJournalName, 0);
        directory_.sync();
    }
    ::close(journalFd_);
    journalFd_ = -1;
    std::lock_guard lock(g_ownedMutex);
    g_owned.erase(directoryPath_);
}

std::set<std::string> UndoJournal::touchedFiles() const {
    std::set<std::string> out = committedTouched_;
    for (const auto& level : levels_)
        for (const auto& [path, undo] : level) out.insert(path);
    return out;
}

void UndoJournal::deleteAsides() {
    for (const auto& aside : asides_) ::unlinkat(directory_.fd(), aside.c_str(), 0);
    asides_.clear();
}

void UndoJournal::commit() {
    if (!active()) return;
    for (const auto& [path, undo] : levels_.front()) syncFile(directory_, undo.name);
    committedTouched_ = touchedFiles();
    // The files moved aside are deleted once the journal says the transaction committed, so that
    // a kill in between leaves a journal that only deletes what is left of them.
    if (!asides_.empty()) {
        appendRecord('K', "", 0, {}, true);
        deleteAsides();
    }
    levels_.clear();
    closeJournalFile(true);
    releaseWriterLocks();
}

void UndoJournal::rollback() {
    if (!active()) return;
    committedTouched_ = touchedFiles();
    FilesNeedingAttention failed;
    for (std::size_t i = levels_.size(); i-- > 0;) failed.merge(undo(levels_[i]));
    levels_.clear();
    if (failed.empty()) {
        deleteAsides();
        closeJournalFile(true);
        releaseWriterLocks();
        return;
    }
    // A file could not be given back: the journal is replayed as a dead one's would be, which
    // gives back what it can and keeps the originals of the rest in a held journal.
    asides_.clear();
    closeJournalFile(false);
    releaseWriterLocks();
    attention_ = RecoverDirectory(directory_);
    std::string message = "The rollback could not give every file of " + directoryPath_ + " back";
    for (const auto& [name, why] : failed) {
        auto it = attention_.find(name);
        message += "; " + (it != attention_.end() ? it->second : why);
    }
    throw EDatabaseError(message + ". The other tables of the directory are as they were");
}

bool UndoJournal::lockForWriter(const std::string& path, int fd, bool wait) {
    if (!active()) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    const std::pair<std::uint64_t, std::uint64_t> id{static_cast<std::uint64_t>(st.st_dev),
                                                     static_cast<std::uint64_t>(st.st_ino)};
    if (writerLocks_.count(id)) return true;
    // The writer's own open file, opened once more: the same file whatever name it goes by.
    UniqueFd own(::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDWR | O_CLOEXEC));
    if (!own.valid()) return false;  // no /proc: the writer locks for its statement only
    formats::lockExclusive(own.get(), path, wait);
    writerLocks_.emplace(id, own.release());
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
    // Outer levels already hold the older images of every page a inner level saved, and the
    // name of every file it moved aside that they had.
    while (level >= 1 && static_cast<int>(levels_.size()) > level) levels_.pop_back();
}

void UndoJournal::rollbackTo(int level) {
    if (level < 1) return;
    FilesNeedingAttention failed;
    for (int i = static_cast<int>(levels_.size()) - 1; i >= level; --i) {
        Level& undone = levels_[static_cast<std::size_t>(i)];
        for (const auto& [path, undo] : undone) committedTouched_.insert(path);
        failed.merge(undo(undone));
        undone.clear();
    }
    if (!failed.empty()) throw EDatabaseError(failed.begin()->second);
}

// Upper-case types belong to the outermost level and are what recovery replays; lower-case ones
// are a savepoint level's, which a recovery has no use for.
UndoJournal::Saved UndoJournal::appendRecord(char type, const std::string& name, std::uint64_t a, const std::string& bytes,
                                             bool outermost) {
    if (!outermost) type = static_cast<char>(std::tolower(static_cast<unsigned char>(type)));
    const std::string record = EncodeRecord(type, name, a, bytes);
    const Saved saved{journalEnd_ + RecordBytesOffset(name), bytes.size()};
    const std::string path = journalPath(directoryPath_);
    for (std::size_t done = 0; done < record.size();) {
        const ssize_t n = ::pwrite(journalFd_, record.data() + done, record.size() - done,
                                   static_cast<off_t>(journalEnd_ + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw SystemError("Cannot write the journal " + path, errno);
        done += static_cast<std::size_t>(n);
    }
    journalEnd_ += record.size();
    // The outermost level's record must be on disk before the change it undoes; so must the
    // name of a file moved aside, whichever level's, so that a recovery finds what is left of it.
    const bool aside = type == 'M' || type == 'm';
    if ((outermost || aside) && ::fdatasync(journalFd_) != 0)
        throw SystemError("Cannot write the journal " + path, errno);
    return saved;
}

std::string UndoJournal::readSaved(const Saved& saved) const {
    std::string bytes = JournalReader(journalFd_).read(saved.at, static_cast<std::size_t>(saved.length));
    if (bytes.size() != saved.length)
        throw SystemError("Cannot read the journal " + journalPath(directoryPath_), errno);
    return bytes;
}

UndoJournal::FileUndo& UndoJournal::entry(Level& level, const std::string& path, int fd) {
    auto it = level.find(path);
    if (it == level.end()) {
        // A file the journal could not give back safely is refused before its first change.
        const std::string name = directory_.nameOf(path);
        directory_.checkPlainFile(name, fd);
        it = level.emplace(path, FileUndo{}).first;
        it->second.name = name;
    }
    FileUndo& undo = it->second;
    if (!undo.sized && !undo.created && !undo.removed) {
        struct stat st {};
        if (fd >= 0 ? ::fstat(fd, &st) == 0 : ::fstatat(directory_.fd(), undo.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            undo.originalSize = static_cast<std::uint64_t>(st.st_size);
            undo.sized = true;
            if (&level == &levels_.front()) appendRecord('S', undo.name, undo.originalSize, {}, true);
        }
    }
    return undo;
}

void UndoJournal::beforeChange(const std::string& path, int fd, std::uint64_t offset, std::uint64_t length) {
    if (!active()) return;
    JournalTestPoint("change", changes_++);
    // The file's size is asked only when a page is to be saved: a statement's many small writes
    // mostly fall on pages saved already.
    std::optional<std::uint64_t> size;
    const auto current = [&] {
        if (!size) {
            struct stat st {};
            if (::fstat(fd, &st) != 0) throw SystemError("Cannot read the size of " + path, errno);
            size = static_cast<std::uint64_t>(st.st_size);
        }
        return *size;
    };
    for (auto& level : levels_) {
        FileUndo& undo = entry(level, path, fd);
        // A file created at this level goes whole; one removed at it comes back whole, so
        // whatever took its name meanwhile needs nothing saved.
        if (undo.created || undo.removed) continue;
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
            if (n < 0) throw SystemError("Cannot read " + path, errno);
            bytes.resize(static_cast<std::size_t>(n));
            const Saved saved = appendRecord('P', undo.name, start, bytes, outermost);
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
    const std::string name = directory_.nameOf(path);
    for (auto& level : levels_) {
        if (level.count(path)) continue;  // it existed at this level's start: its undo entry restores it
        FileUndo& undo = level[path];
        undo.name = name;
        undo.created = true;
        if (&level == &levels_.front()) appendRecord('C', name, 0, {}, true);
    }
}

void UndoJournal::beforeRemove(const std::string& path) {
    if (!active()) return;
    const std::string name = directory_.nameOf(path);
    if (!directory_.exists(name)) return;
    // Levels at whose start the file existed need it back; one the transaction created at every
    // level is simply deleted by the caller.
    const bool needed = std::any_of(levels_.begin(), levels_.end(), [&](const Level& level) {
        auto it = level.find(path);
        return it == level.end() || (!it->second.created && !it->second.removed);
    });
    if (!needed) return;
    const std::string aside = JournalDirectory::uniqueName(kAsidePrefix);
    for (auto& level : levels_) {
        FileUndo& undo = entry(level, path, -1);
        if (undo.created || undo.removed) continue;
        undo.removed = true;
        undo.aside = aside;
        appendRecord('M', name, 0, aside, &level == &levels_.front());
    }
    try {
        directory_.renameOver(name, aside);
    } catch (...) {
        // The file stays where it is (the record of the move finds nothing to move back).
        for (auto& level : levels_)
            for (auto& [otherPath, other] : level)
                if (other.aside == aside) {
                    other.removed = false;
                    other.aside.clear();
                }
        throw;
    }
    asides_.insert(aside);
}

FilesNeedingAttention UndoJournal::undo(Level& level) {
    FilesNeedingAttention failed;
    for (auto& [path, undo] : level) {
        try {
            if (undo.created) {
                directory_.remove(undo.name);
                continue;
            }
            if (undo.removed && directory_.exists(undo.aside)) {
                const std::string aside = undo.aside;
                directory_.renameOver(aside, undo.name);
                asides_.erase(aside);
                // Outer levels that shared this move aside see the file in place again.
                for (auto& outer : levels_)
                    for (auto& [otherPath, other] : outer)
                        if (other.aside == aside) {
                            other.removed = false;
                            other.aside.clear();
                        }
            }
            if (undo.pages.empty() && (!undo.sized || sizeOf(directory_, undo.name) == undo.originalSize)) continue;
            const UniqueFd fd(directory_.openFile(undo.name, O_RDWR | O_CREAT));
            if (!fd.valid()) throw SystemError("Cannot give back " + path + " (open it for writing)", errno);
            for (auto it = undo.pages.rbegin(); it != undo.pages.rend(); ++it) {
                const std::string bytes = readSaved(it->second);
                for (std::size_t done = 0; done < bytes.size();) {
                    const ssize_t n =
                        ::pwrite(fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(it->first + done));
                    if (n < 0 && errno == EINTR) continue;
                    if (n < 0) throw SystemError("Cannot give back " + path, errno);
                    done += static_cast<std::size_t>(n);
                }
            }
            if (undo.sized && ::ftruncate(fd.get(), static_cast<off_t>(undo.originalSize)) != 0)
                throw SystemError("Cannot give back the size of " + path, errno);
        } catch (const EDatabaseError& e) {
            failed[undo.name] = e.what();
        }
    }
    return failed;
}

void UndoJournal::crashPoint() {
    if (active()) JournalTestPoint("change", changes_++);
}

}  // namespace db::local
