// An undo journal over the table files of one directory. Before any byte of a file changes, the
// bytes it replaces are saved (whole 4 KiB pages, once per page, with runs of the pages ahead of
// a write that goes on through the file) with the file's original size; a created file is noted,
// and a removed one is moved aside under a name of the journal's own (a rename: nothing is copied,
// whatever its size) and moved back by a rollback or deleted by the commit. Rolling back writes
// the saved bytes back, so the files are byte for byte as they were. The saved bytes go to a
// journal file in the directory (journal_records.h), which names files relative to the directory,
// and memory keeps only where they are, so that a statement over a big table does not hold a copy
// of it. The outermost level's records are made durable before the change they cover, so that a
// process killed in the middle of a transaction leaves a journal from which the next one restores
// every file (journal_recovery.h). Savepoint levels nest inside it, for statements that fail
// inside a transaction; their records are of types that recovery passes over. The files the
// transaction writes stay locked until it ends (lockForWriter()).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/drivers/local/journal_directory.h"
#include "db/drivers/local/journal_recovery.h"
#include "formats/common/file_io.h"

namespace db::local {

class UndoJournal : public formats::WriteJournal {
public:
    explicit UndoJournal(std::string directory);
    ~UndoJournal() override;
    UndoJournal(const UndoJournal&) = delete;
    UndoJournal& operator=(const UndoJournal&) = delete;

    // The journal file of a directory.
    static std::string journalPath(const std::string& directory);
    // Gives the files back from the journals a dead process or a failed rollback left (a journal
    // whose owner is still running is left alone) and notes the files that still need attention.
    // Throws when a journal names anything outside the directory; nothing is then changed.
    void recover();
    // Files whose tables must not be served until they are given back (file name -> why), as the
    // last recovery or rollback found them.
    const FilesNeedingAttention& needingAttention() const { return attention_; }

    bool active() const { return !levels_.empty(); }
    // Puts a new journal in place, locked before anyone can see it. Another program's transaction
    // on the directory is waited for as a locked table is (formats::lockWait()).
    // Nobody else writes the transaction's files until it ends (they stay locked), so a write
    // running through a file may save the pages after it along with its own, in runs that grow to
    // 256 KiB, each made durable at once; a rollback still gives back only the pages that changed.
    void begin();
    // Makes every changed file durable, then forgets the journal.
    void commit();
    // Gives every file back as it was at begin(). A file that cannot be given back keeps its
    // original in a held journal and is named in the error; the others are given back.
    void rollback();
    // Nested levels: `level` counts from 1 inside the transaction.
    void savepoint(int level);
    void release(int level);     // merges levels >= level into the one below
    void rollbackTo(int level);  // undoes what levels >= level saw; they stay open, empty

    // Files changed since begin(), created or removed included.
    std::set<std::string> touchedFiles() const;

    void beforeChange(const std::string& path, int fd, std::uint64_t offset, std::uint64_t length) override;
    void beforeCreate(const std::string& path) override;
    // Moves the file aside (the caller's delete then finds nothing to do); a file the transaction
    // created is left to the caller to delete.
    void beforeRemove(const std::string& path) override;
    // Until the transaction ends nobody else may write a file it changed: a rollback gives back
    // whole pages and the original size, and would take another program's writes of the meantime
    // with them. The lock a writer asks for is taken here instead, on a descriptor of the
    // journal's own, and kept until commit or rollback, where the writer's would go with its
    // statement.
    bool lockForWriter(const std::string& path, int fd, bool wait) override;
    // A step that changes no byte of a file (a rename) is a change point for the crash tests'
    // hook (journal_test_hook.h) all the same.
    void crashPoint();

private:
    // Bytes saved in the journal file: where they are and how many.
    struct Saved {
        std::uint64_t at = 0;
        std::uint64_t length = 0;
    };
    struct FileUndo {
        std::string name;  // in the directory, as the records hold it
        std::uint64_t originalSize = 0;
        bool sized = false;
        bool created = false;
        bool removed = false;
        std::string aside;  // where the removed file is kept
        std::set<std::uint64_t> savedPages;
        std::vector<std::pair<std::uint64_t, Saved>> pages;  // offset in the file, original bytes
        std::map<std::uint64_t, Saved> ahead;                // saved pages that have not changed (yet)
        std::uint64_t runEnd = 0;                            // the page after the last run saved
        std::uint64_t runPages = 0;                          // and that run's length
    };
    using Level = std::map<std::string, FileUndo>;  // by path as the writers name it

    FileUndo& entry(Level& level, const std::string& path, int fd);
    // Undoes a level; answers the files it could not give back (name -> why).
    FilesNeedingAttention undo(Level& level);
    // Appends a record to the journal file, made durable for the outermost level (`outermost`)
    // and for a move aside, and answers where its bytes are.
    Saved appendRecord(char type, const std::string& name, std::uint64_t a, const std::string& bytes, bool outermost);
    std::string readSaved(const Saved& saved) const;
    void closeJournalFile(bool remove);
    void releaseWriterLocks();
    void deleteAsides();
    void sweepUnfinishedJournals();
    // A journal is in place that no live program holds: one that could not be replayed here.
    bool deadJournalInPlace() const;
    bool ownedHere() const;

    std::string directoryPath_;
    JournalDirectory directory_;
    std::vector<Level> levels_;
    int journalFd_ = -1;
    std::uint64_t journalEnd_ = 0;  // where the next record goes
    std::set<std::string> committedTouched_;
    std::set<std::string> asides_;  // the files this transaction moved aside
    FilesNeedingAttention attention_;
    std::map<std::pair<std::uint64_t, std::uint64_t>, int> writerLocks_;  // (device, inode): locked descriptor
    long changes_ = 0;
};

}  // namespace db::local
