/*
 * Gives files back their state from before a transaction that was cut off, using the journals left
 * in the directory. The main journal goes first, then the held ones; each is opened, locked, read
 * whole, checked and only then replayed file by file. A journal is deleted only after its files
 * are given back or the records of those that failed are flushed to a held journal, so a run that
 * is cut off can be repeated. Trouble with single files is gathered in the map returned to the
 * caller, while trouble with a journal as a whole is thrown.
 */
#include "db/drivers/local/journal_recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "db/core/errors.h"
#include "db/drivers/local/journal_records.h"
#include "db/drivers/local/journal_test_hook.h"
#include "types/unique_fd.h"

namespace db::local {

namespace {

// What giving one file back takes, gathered from its records.
struct FilePlan {
    bool created = false;
    std::vector<std::string> asides;  // where the file was moved in place of removing it, in order
    std::vector<std::string> innerAsides;  // the same by savepoint levels: deleted when left over
    std::vector<std::pair<std::uint64_t, SavedBytes>> pages;
    std::optional<std::uint64_t> size;
    std::optional<SavedBytes> content;  // an old journal's copy of a removed file
    // Leftovers of savepoints do not count here: they are only deleted, so a plan with nothing
    // else needs no restoring.
    bool restores() const { return created || !asides.empty() || !pages.empty() || size || content; }
};

bool upper(char type) { return std::isupper(static_cast<unsigned char>(type)) != 0; }

std::string systemError() { return std::strerror(errno); }

void writeSaved(const JournalReader& journal, SavedBytes saved, int fd, std::uint64_t at, const std::string& path) {
    // The saved bytes pass through memory at most 65536 at a time. The inner loop finishes a piece
    // that pwrite took only in part, and the target offset is the sum of the start, the pieces
    // done and the part written.
    for (std::uint64_t done = 0; done < saved.length;) {
        const std::string piece =
            journal.read(saved.at + done, static_cast<std::size_t>(std::min<std::uint64_t>(saved.length - done, 1 << 16)));
        if (piece.empty()) throw EDatabaseError("Cannot give back " + path + ": the journal ends before its saved bytes");
        std::size_t written = 0;
        while (written < piece.size()) {
            const ssize_t n = ::pwrite(fd, piece.data() + written, piece.size() - written,
                                       static_cast<off_t>(at + done + written));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw SystemError("Cannot give back " + path, errno);
            written += static_cast<std::size_t>(n);
        }
        done += piece.size();
    }
}

void restoreFile(const JournalDirectory& directory, const JournalReader& journal, const std::string& name,
                 const FilePlan& plan) {
    const std::string path = directory.pathOf(name);
    // Deleting is the whole undo for a file that did not exist before. One that is already gone is
    // accepted, since an earlier run may have been cut off after deleting it.
    if (plan.created) {
        if (::unlinkat(directory.fd(), name.c_str(), 0) != 0 && errno != ENOENT)
            throw SystemError("Cannot give back " + path + " (delete the file the transaction created)", errno);
        return;
    }
    // The latest move aside is undone first; an earlier one a savepoint gave back is gone already.
    for (auto it = plan.asides.rbegin(); it != plan.asides.rend(); ++it)
        if (directory.exists(*it) && ::renameat(directory.fd(), it->c_str(), directory.fd(), name.c_str()) != 0)
            throw SystemError("Cannot give back " + path + " (move it back from " + *it + ")", errno);
    // With neither pages nor content saved, the moves above may have been all there was to do; the
    // file is opened only when a noted size does not match.
    if (!plan.content && plan.pages.empty()) {
        struct stat st {};
        // Only its size was noted, and it has it: the file was never changed.
        if (!plan.size || (::fstatat(directory.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                           static_cast<std::uint64_t>(st.st_size) == *plan.size))
            return;
    }
    const UniqueFd file(directory.openFile(name, O_RDWR | O_CREAT));
    if (!file.valid()) throw SystemError("Cannot give back " + path + " (open it for writing)", errno);
    if (plan.content) writeSaved(journal, *plan.content, file.get(), 0, path);
    // The pages go back latest first, so where two cover the same place the oldest bytes are
    // written last and stay. If offset 100 was saved as A and later as B, B is written and then A
    // over it.
    for (auto it = plan.pages.rbegin(); it != plan.pages.rend(); ++it) writeSaved(journal, it->second, file.get(), it->first, path);
    // The size is set after the pages, which cuts off what the transaction added at the end and
    // anything a later page wrote past the old size.
    if (plan.size && ::ftruncate(file.get(), static_cast<off_t>(*plan.size)) != 0)
        throw SystemError("Cannot give back the size of " + path, errno);
    // The caller may delete the journal once this returns, so the bytes must be on disk by then.
    if (::fsync(file.get()) != 0) throw SystemError("Cannot give back " + path + " (make it durable)", errno);
}

// The reason is the text of the error that stopped the restore; the rest tells the user where the
// records are and what has to change.
std::string heldMessage(const std::string& reason, const std::string& heldPath) {
    return reason + ". Its original is kept in " + heldPath +
           " and is given back the next time the directory is opened once the file can be written (an immutable file: "
           "chattr -i); until then its table is not served";
}

// Copies the records of the files that could not be given back into a new held journal.
std::string holdRecords(const JournalDirectory& directory, const JournalReader& journal,
                        const std::vector<JournalRecord>& records, const FilesNeedingAttention& failed) {
    const std::string held = JournalDirectory::uniqueName(kHeldJournalPrefix);
    // The file appears with its header only and stays locked through this descriptor while the
    // records are added, so another program does not replay it half filled.
    const UniqueFd out(directory.publishLocked(held, JournalHeader()));
    std::uint64_t at = JournalHeader().size();
    for (const auto& record : records)
        if (failed.count(record.name) && (upper(record.type) || record.type == 'm'))
            at = CopyRecord(journal, record, out.get(), at);
    // The records must be durable before the caller deletes the journal they were copied from.
    if (::fdatasync(out.get()) != 0)
        throw SystemError("Cannot write the held journal " + directory.pathOf(held), errno);
    return held;
}

// The journal cannot be written here: its files are reported, not served, until it is replayed
// where it can be.
void cannotReplayHere(const JournalDirectory& directory, const std::string& journalName, const std::string& reason,
                      FilesNeedingAttention& attention) {
    const std::string path = directory.pathOf(journalName);
    const UniqueFd fd(directory.openFile(journalName, O_RDONLY));
    if (!fd.valid()) throw SystemError("Cannot read the journal " + path, errno);
    // A link count of zero means the journal was deleted after it was opened, so it no longer
    // describes an unfinished transaction.
    struct stat st {};
    // A shared lock is refused while the owner holds its exclusive one.
    if (!TryLockJournalShared(fd.get()) || ::fstat(fd.get(), &st) != 0 || st.st_nlink == 0) return;
    const JournalReader journal(fd.get());
    const std::vector<JournalRecord> records = ReadJournalRecords(journal, directory, path);
    // After a commit the files already hold their final contents, and only moved files are left to
    // delete, so no table has to be withheld.
    if (std::any_of(records.begin(), records.end(), [](const JournalRecord& r) { return r.type == 'K'; })) return;
    for (const auto& record : records) {
        // Savepoint records say nothing about the state before the transaction, so they do not put
        // a file on the list.
        if (!upper(record.type)) continue;
        attention[record.name] =
            directory.pathOf(record.name) +
            " was left half written by a program that stopped in the middle of a transaction, and it cannot be given "
            "back here: its journal " + path + " cannot be written (" + reason + "). Open " + directory.path() +
            " once where its files can be written (on a medium mounted for writing, as a user who may write them) "
            "to give it back; until then its table is not served";
    }
}

// The caller must hold the exclusive lock on fd, or two programs could restore the same files at
// once.
void replay(const JournalDirectory& directory, const std::string& journalName, int fd, FilesNeedingAttention& attention) {
    const std::string path = directory.pathOf(journalName);
    const bool held = journalName != kJournalName;
    const JournalReader journal(fd);
    const std::vector<JournalRecord> records = ReadJournalRecords(journal, directory, path);
    bool committed = false;
    std::map<std::string, FilePlan> plans;
    for (const auto& record : records) {
        if (record.type == 'K') {
            committed = true;
            continue;
        }
        // Any record but K makes an entry, a savepoint's too, so the checks below cover its file
        // even when nothing is restored.
        FilePlan& plan = plans[record.name];
        switch (record.type) {
            case 'S':
                // The first size noted is the one from before the transaction, so later ones do
                // not replace it.
                if (!plan.size) plan.size = record.number;
                break;
            case 'P': plan.pages.emplace_back(record.number, record.bytes); break;
            case 'C': plan.created = true; break;
            case 'R': plan.content = record.bytes; break;
            case 'M': plan.asides.push_back(record.aside); break;
            case 'm': plan.innerAsides.push_back(record.aside); break;
            default: break;
        }
    }
    // Every file is checked before anything changes: a journal that would reach past the
    // directory through a link changes nothing.
    try {
        // The moved files are checked along with the tables because they are renamed or deleted by
        // name later.
        for (const auto& [name, plan] : plans) {
            directory.checkPlainFile(name);
            for (const auto& aside : plan.asides) directory.checkPlainFile(aside);
            for (const auto& aside : plan.innerAsides) directory.checkPlainFile(aside);
        }
    } catch (const EDatabaseError& e) {
        throw EDatabaseError("The journal " + path + " was not replayed and nothing was changed: " + e.what());
    }
    FilesNeedingAttention failed;
    long restored = 0;
    // In a committed transaction the new contents stand, so restoring is skipped and only the
    // cleanup below runs.
    if (!committed) {
        for (const auto& [name, plan] : plans) {
            if (!plan.restores()) continue;
            JournalTestPoint("restore", restored++);
            try {
                // Each file is tried by itself, so one that cannot be written does not keep the
                // others from being given back.
                restoreFile(directory, journal, name, plan);
            } catch (const EDatabaseError& e) {
                failed[name] = e.what();
            }
        }
    }
    // What is left of the files moved aside belongs to files given back (or to a committed
    // transaction): it goes.
    for (const auto& [name, plan] : plans) {
        // The moved file of a failed restore may be the only copy of the original, so it stays for
        // the next try.
        if (failed.count(name)) continue;
        for (const auto* asides : {&plan.asides, &plan.innerAsides})
            for (const auto& aside : *asides) ::unlinkat(directory.fd(), aside.c_str(), 0);
    }
    if (failed.empty()) {
        ::unlinkat(directory.fd(), journalName.c_str(), 0);
        directory.sync();
        return;
    }
    // Tells whether this run gave back at least one file, which decides below whether a held
    // journal has to be rewritten.
    const bool restoredAny = std::any_of(plans.begin(), plans.end(),
                                         [&](const auto& entry) { return entry.second.restores() && !failed.count(entry.first); });
    std::string keptIn = path;
    // A held journal from which nothing was given back can stay as it is. Otherwise only the
    // failed files' records move on: if a.dbf came back and b.dbf did not, the new journal names
    // b.dbf alone, so a later replay cannot undo newer changes to a.dbf. For the main journal this
    // also frees its name.
    if (!held || restoredAny) {
        keptIn = directory.pathOf(holdRecords(directory, journal, records, failed));
        ::unlinkat(directory.fd(), journalName.c_str(), 0);
        directory.sync();
    }
    for (const auto& [name, reason] : failed) attention[name] = heldMessage(reason, keptIn);
}

void recoverJournal(const JournalDirectory& directory, const std::string& journalName, FilesNeedingAttention& attention) {
    const std::string path = directory.pathOf(journalName);
    // Opened for writing because an exclusive lock of this kind needs a writable descriptor, even
    // though the journal's contents are only read here.
    const UniqueFd fd(directory.openFile(journalName, O_RDWR));
    if (!fd.valid()) {
        if (errno == ENOENT) return;
        // openFile refuses to follow links, and the system reports that as ELOOP.
        if (errno == ELOOP)
            throw EDatabaseError("The journal " + path + " is a symbolic link; it was not replayed and nothing was changed");
        // These errors mean that writing is not possible here, while reading may be, so the files
        // are at least reported.
        if (errno == EACCES || errno == EROFS || errno == EPERM) {
            cannotReplayHere(directory, journalName, systemError(), attention);
            return;
        }
        throw SystemError("Cannot open the journal " + path, errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw SystemError("Cannot read the journal " + path, errno);
    if (!S_ISREG(st.st_mode)) throw EDatabaseError("The journal " + path + " is not a regular file; it was not replayed");
    // Locked: its owner is alive, or another process recovers it now. Unlinked once we hold the
    // lock: its owner ended the transaction between our open and our lock.
    if (!TryLockJournal(fd.get())) {
        // A held journal another program is giving back now: its files wait until it is done.
        if (journalName != kJournalName)
            for (const auto& record : ReadJournalRecords(JournalReader(fd.get()), directory, path))
                if (upper(record.type))
                    attention[record.name] = directory.pathOf(record.name) +
                                             " is being given back from " + path + " by another program; try again";
        // For the main journal this leaves without a report, since a live owner's transaction is
        // not something to recover.
        return;
    }
    // The count is read again because the one from before the lock may be out of date.
    if (::fstat(fd.get(), &st) != 0 || st.st_nlink == 0) return;
    replay(directory, journalName, fd.get(), attention);
}

std::vector<std::string> heldJournals(const JournalDirectory& directory) {
    std::vector<std::string> names;
    DIR* d = ::opendir(directory.path().c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d))
        if (std::strncmp(e->d_name, kHeldJournalPrefix, sizeof kHeldJournalPrefix - 1) == 0) names.emplace_back(e->d_name);
    ::closedir(d);
    // readdir gives names in no fixed order; sorting makes repeated runs go through the journals
    // in the same one.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

FilesNeedingAttention RecoverDirectory(const JournalDirectory& directory) {
    FilesNeedingAttention attention;
    recoverJournal(directory, kJournalName, attention);
    // The list is made after the main journal is done, so files just moved to a held journal get a
    // second try at once. It is complete before the loop starts, so held journals written during
    // the loop wait for the next run. Where two journals report one file, the later reason
    // replaces the earlier.
    for (const auto& held : heldJournals(directory)) recoverJournal(directory, held, attention);
    return attention;
}

}  // namespace db::local
