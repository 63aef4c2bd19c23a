// The directory an undo journal covers, reached through one open descriptor: every file the
// journal names is a plain name of that directory, opened, renamed and removed relative to it and
// never through a symbolic link, so that no journal, however it was written or wherever it was
// copied, reaches a file anywhere else.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace db::local {

class JournalDirectory {
public:
    explicit JournalDirectory(std::string path);
    ~JournalDirectory();
    JournalDirectory(const JournalDirectory&) = delete;
    JournalDirectory& operator=(const JournalDirectory&) = delete;

    const std::string& path() const { return path_; }
    // The directory's descriptor, opened at the first need; throws when it cannot be opened.
    int fd() const;
    std::string pathOf(const std::string& name) const { return path_ + "/" + name; }

    // Whether a name a journal holds is a plain name of the directory itself: not empty, no
    // '/', not "." or "..", no NUL.
    static bool plainName(const std::string& name);
    // The name of a file the writers name by a path of this directory (the directory's path as
    // given, or another name of it, and one plain name); throws when the path leads anywhere else.
    std::string nameOf(const std::string& path);
    // The same for an absolute path of an old journal: nothing when it is not a file of this
    // directory.
    std::optional<std::string> nameInside(const std::string& path) const;
    // Refuses a file the journal could not give back safely: a symbolic link (its restore would
    // reach past the directory) or anything but a regular file. A missing file passes.
    void checkPlainFile(const std::string& name, int fd = -1) const;

    int openFile(const std::string& name, int flags, mode_t mode = 0644) const;  // never follows a link
    bool exists(const std::string& name) const;
    void renameOver(const std::string& from, const std::string& to) const;  // throws naming both
    bool remove(const std::string& name) const;                             // false when it was not there
    void sync() const;

    // Brings a journal of `bytes` into place under `name` at once: it is written, made durable and
    // locked under a name of its own first, and appears under `name` only whole and locked, never
    // in place of another. Answers its descriptor, which holds the lock, or -1 when `name` is taken.
    int publishLocked(const std::string& name, const std::string& bytes) const;
    // A unique name for a file of the journal's own, with the given prefix.
    static std::string uniqueName(const std::string& prefix);

private:
    std::string path_;
    mutable int fd_ = -1;
    std::map<std::string, std::string> names_;  // paths checked by nameOf, and their names
};

// The journal's lock says its owner is alive: an exclusive lock of the open journal file
// (Linux's open file description locks, so that two connections of one process exclude each
// other too). A reader that cannot write the journal tests it with a shared lock.
bool TryLockJournal(int fd);
bool TryLockJournalShared(int fd);

}  // namespace db::local
