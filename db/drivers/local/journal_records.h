// The undo journal's file: a magic line, then records, each made of its type, a file name, a
// number (an offset or a size), a run of bytes and a checksum of all that. Upper-case types belong
// to the outermost level of a transaction and are what recovery replays; lower-case ones are a
// savepoint level's, which recovery passes over.
//
//   S name size        the file's size before the transaction
//   P name offset      bytes of the file before they changed
//   C name             the file did not exist
//   M name, bytes=new  the file was moved aside (under the name in the bytes) in place of removing it
//   R name, bytes      (old journals only) the whole content of a removed file
//   K                  the transaction committed: only the files moved aside are left to delete
//
// The names are plain file names of the journal's own directory. Journals of the first version
// named files by their full paths; those are read when every path is a file of the directory the
// journal is in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/drivers/local/journal_directory.h"

namespace db::local {

constexpr char kJournalName[] = ".tabulark-journal";
// Journals that keep the originals of files a rollback could not give back (see journal_recovery.h).
constexpr char kHeldJournalPrefix[] = ".tabulark-held-";
// Files moved aside in place of being removed.
constexpr char kAsidePrefix[] = ".tabulark-removed-";

struct SavedBytes {
    std::uint64_t at = 0;  // in the journal file
    std::uint64_t length = 0;
};

struct JournalRecord {
    char type = 0;
    std::string name;
    std::uint64_t number = 0;
    SavedBytes bytes;
    std::string aside;  // M: the name the file was moved to
};

// The magic line a new journal starts with.
std::string JournalHeader();

// A record as the writer appends it.
std::string EncodeRecord(char type, const std::string& name, std::uint64_t number, const std::string& bytes);
// Where a record's bytes begin, from the record's own start.
std::uint64_t RecordBytesOffset(const std::string& name);

// A journal file read a piece at a time, so that a journal of any size takes little memory.
class JournalReader {
public:
    explicit JournalReader(int fd) : fd_(fd) {}
    std::uint64_t size() const;
    std::string read(std::uint64_t at, std::size_t length) const;  // fewer bytes where the file ends
    std::uint64_t checksum(std::uint64_t at, std::uint64_t length) const;

private:
    int fd_;
};

// Every whole record of a journal, up to the first torn one (the kill came while it was being
// written, so the change it covers never happened). Throws, naming `journalPath`, when the journal
// names anything but a plain file of `directory` (old journals' paths are turned into names).
std::vector<JournalRecord> ReadJournalRecords(const JournalReader& journal, const JournalDirectory& directory,
                                              const std::string& journalPath);

// Appends `record` of the journal `from` to the journal `to` at `at`, as a record of the current
// version, its bytes copied a piece at a time; answers where the next record goes.
std::uint64_t CopyRecord(const JournalReader& from, const JournalRecord& record, int to, std::uint64_t at);

// A value cut for a message.
std::string CutForMessage(const std::string& text, std::size_t limit = 120);

}  // namespace db::local
