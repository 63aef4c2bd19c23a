// Positional file access for the table formats. Every write of a table file goes through
// BinaryFile, so that a WriteJournal hooked in by the caller sees the bytes before they change:
// that is what lets a transaction give back the files exactly as they were.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace formats {

// Told about every change before it happens. The local SQL host implements it to keep an
// undo journal; the formats layer itself never needs one.
class WriteJournal {
public:
    virtual ~WriteJournal() = default;
    // `offset`..`offset+length` of the file at `path` is about to be overwritten (or the file
    // is about to be shortened to `offset` when length is 0 and truncating is true).
    virtual void beforeChange(const std::string& path, int fd, std::uint64_t offset, std::uint64_t length) = 0;
    // A file is about to be created (it did not exist) or removed.
    virtual void beforeCreate(const std::string& path) = 0;
    virtual void beforeRemove(const std::string& path) = 0;
    // A writer is about to take the exclusive lock of the file it has open as `fd`. A journal that
    // must keep other writers out until its transaction ends takes the lock itself, on a
    // descriptor of its own, and answers true: the writer then holds none of its own. False: the
    // writer locks as usual.
    virtual bool lockForWriter(const std::string& /*path*/, int /*fd*/, bool /*wait*/) { return false; }
};

// The journal that the current thread's writes report to (none by default).
WriteJournal* currentJournal();
// Installs a journal for the current thread while it lives.
class JournalScope {
public:
    explicit JournalScope(WriteJournal* journal);
    ~JournalScope();
    JournalScope(const JournalScope&) = delete;
    JournalScope& operator=(const JournalScope&) = delete;

private:
    WriteJournal* previous_;
};

class BinaryFile {
public:
    enum class Mode { Read, ReadWrite, Create };  // Create fails when the file exists

    BinaryFile(const std::string& path, Mode mode);
    ~BinaryFile();
    BinaryFile(BinaryFile&& other) noexcept;
    BinaryFile& operator=(BinaryFile&& other) noexcept;
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    const std::string& path() const { return path_; }
    bool writable() const { return mode_ != Mode::Read; }
    std::uint64_t size() const;

    // Reads up to `length` bytes; answers how many were there (short at the end of the file).
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t length) const;
    // Reads exactly `length` bytes or throws a FormatError that says the file is truncated.
    void readExact(std::uint64_t offset, void* buffer, std::size_t length) const;
    void writeAt(std::uint64_t offset, std::string_view bytes);
    void truncate(std::uint64_t length);

    // An advisory lock on the whole file (fcntl), held by this open file: another writer, in
    // this process or another, waits or fails instead of interleaving. A wait lasts at most
    // lockWait(), then fails like no wait. Released when the file closes. An exclusive lock asked
    // for while a journal is installed may be taken and kept by the journal instead.
    void lockExclusive(bool wait = true);
    void lockShared(bool wait = true);
    void unlock();

private:
    void close();
    std::string path_;
    int fd_ = -1;
    Mode mode_ = Mode::Read;
};

// Takes the exclusive lock of lockExclusive() on a descriptor without waiting: false when another
// open file holds a lock on it.
bool tryLockExclusive(int fd);
// The shared lock of lockShared() on a descriptor without waiting: false when another open file
// holds an exclusive lock on it.
bool tryLockShared(int fd);
// The exclusive lock of lockExclusive() on a descriptor, waiting as it does; errors name `path`.
void lockExclusive(int fd, const std::string& path, bool wait);
// How long a waiting lock waits for another writer before it fails (5 seconds unless set).
void setLockWait(std::chrono::milliseconds limit);
std::chrono::milliseconds lockWait();

// What changes when any program writes a file: its inode, size and modification time. A writer
// that keeps offsets or record positions in memory compares it before writing again.
struct FileStamp {
    std::uint64_t inode = 0, size = 0;
    std::int64_t seconds = 0, nanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp fileStamp(const std::string& path);  // all zero when the file is not there

bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);
// Holds an exclusive lock on a file for as long as it lives.
class ExclusiveLock {
public:
    explicit ExclusiveLock(BinaryFile& file, bool wait = true) : file_(file) { file_.lockExclusive(wait); }
    ~ExclusiveLock() { file_.unlock(); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    BinaryFile& file_;
};

// Removes a file, telling the journal first; a missing file is not an error.
void removeFile(const std::string& path);
// A companion file of `path` with the same base name and another extension, matched as the
// directory spells it (CUSTOMER.DBT beside customer.dbf); empty when there is none.
std::string findCompanion(const std::string& path, std::string_view extension);

}  // namespace formats
