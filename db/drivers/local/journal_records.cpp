/*
 * Turns undo records into bytes and back, and copies them from one journal to another. Reading
 * walks the file from the magic line, checking lengths against the file's size and then the
 * checksum, before a name is looked at. A torn record ends the walk quietly, while a whole record
 * with an unacceptable name stops everything with an error. Saved bytes are not loaded: a record
 * keeps their position and length, so the journal's descriptor must stay open until they have been
 * used.
 */
#include "db/drivers/local/journal_records.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "db/core/errors.h"

namespace db::local {

namespace {

const char kMagic[] = "TBKJOURNAL2\n";
const char kMagicV1[] = "TBKJOURNAL1\n";
// The terminating NUL is left out, so 12 bytes are written and compared.
constexpr std::size_t kMagicLength = sizeof kMagic - 1;
constexpr std::uint64_t kLongestName = 4096;

// FNV-1a, continued over pieces.
constexpr std::uint64_t kChecksumStart = 1469598103934665603ULL;
// Passing the last result back in as h gives the same value as one pass over the joined bytes,
// which lets large records be summed in pieces. The constants are part of the file format: with
// others, the records of existing journals would look torn.
std::uint64_t checksumMore(std::uint64_t h, const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ULL;
    return h;
}

// The lowest byte goes first whatever the machine's own order: 258 is stored as 02 01 and six zero
// bytes. getU64 reads from the highest byte down to reverse this.
void putU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint64_t getU64(const std::string& in, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return v;
}

// Both the writer and CopyRecord build the fixed part here, so its layout has to agree with
// RecordBytesOffset and with the steps of ReadJournalRecords.
std::string head(char type, const std::string& name, std::uint64_t number, std::uint64_t length) {
    std::string record(1, type);
    putU64(record, name.size());
    record += name;
    putU64(record, number);
    putU64(record, length);
    return record;
}

void writeAll(int fd, const std::string& bytes, std::uint64_t at, const std::string& what) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pwrite may take only part of the bytes, so the loop goes on from what was written; a
        // result of zero is reported as an I/O error, since errno says nothing then.
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw EDatabaseError("Cannot write " + what + ": " + std::strerror(n < 0 ? errno : EIO));
        done += static_cast<std::size_t>(n);
    }
}

bool known(char type) {
    // Savepoint records differ only in case, so they are recognised here as well and left for the
    // caller to sort out.
    switch (std::toupper(static_cast<unsigned char>(type))) {
        case 'S':
        case 'P':
        case 'C':
        case 'M':
        case 'R':
        case 'K': return true;
        default: return false;
    }
}

}  // namespace

std::string JournalHeader() { return kMagic; }

std::string EncodeRecord(char type, const std::string& name, std::uint64_t number, const std::string& bytes) {
    std::string record = head(type, name, number, bytes.size());
    record += bytes;
    // The sum covers everything before it, the type and lengths included, so damage to the head is
    // noticed as well as damage to the bytes.
    putU64(record, checksumMore(kChecksumStart, record.data(), record.size()));
    return record;
}

// One byte of type, eight of name length, the name, then eight each for number and length: for
// "a.dbf" the bytes begin at 1 + 8 + 5 + 16 = 30.
std::uint64_t RecordBytesOffset(const std::string& name) { return 1 + 8 + name.size() + 16; }

std::string CutForMessage(const std::string& text, std::size_t limit) {
    std::string out = text.size() > limit ? text.substr(0, limit) + "..." : text;
    // Names from a damaged journal may hold control characters, which would break up the message.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return out;
}

std::uint64_t JournalReader::size() const {
    struct stat st {};
    // A size of 0 after a failed call makes the record loop end before its first step.
    return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::string JournalReader::read(std::uint64_t at, std::size_t length) const {
    std::string bytes(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd_, bytes.data() + done, length - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) continue;
        // An error ends the read just as the end of the file does; callers see only that fewer
        // bytes came back.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

std::uint64_t JournalReader::checksum(std::uint64_t at, std::uint64_t length) const {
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

std::vector<JournalRecord> ReadJournalRecords(const JournalReader& journal, const JournalDirectory& directory,
                                              const std::string& journalPath) {
    std::vector<JournalRecord> records;
    const std::string magic = journal.read(0, kMagicLength);
    const bool current = magic == kMagic;
    if (!current && magic != kMagicV1) return records;  // killed before its first record: nothing to undo
    const auto refuse = [&](const std::string& named, const std::string& why) -> void {
        throw EDatabaseError("The journal " + journalPath + " names " + CutForMessage(named) + ", " + why +
                             "; it was not replayed and nothing was changed. The tables it covers may be half written: "
                             "open the directory the journal was written in to recover them there, and remove this "
                             "journal only once the tables here are known to be whole");
    };
    // A name as the record holds it, checked: a plain name, or for an old journal a full path
    // of a file of this directory.
    const auto checked = [&](const std::string& stored) -> std::string {
        // The current format holds plain names, the older one full paths, so the magic line
        // decides which test applies.
        if (current) {
            if (!JournalDirectory::plainName(stored)) refuse("\"" + stored + "\"", "which is not a plain file name of " + directory.path());
            // The journal's own files are never a transaction's.
            if (stored.rfind(".tabulark-", 0) == 0) refuse("\"" + stored + "\"", "a file of the journal itself");
            return stored;
        }
        if (auto name = directory.nameInside(stored)) return *name;
        refuse(stored,
               "a file outside " + directory.path() +
                   " (a journal of an earlier version, which named files by their full paths: was the directory "
                   "copied from another?)");
        // Not reached, as refuse throws, but its return type does not tell the compiler so.
        return {};
    };
    std::uint64_t at = kMagicLength;
    const std::uint64_t size = journal.size();
    // Nine bytes, the type and the name's length, are the least needed to go on.
    while (at + 1 + 8 <= size) {
        const std::uint64_t start = at;
        const std::string top = journal.read(at, 9);
        JournalRecord record;
        record.type = top[0];
        const std::uint64_t nameLength = getU64(top, 1);
        at += 9;
        // The length is compared alone first because a torn value near the top of the 64-bit range
        // would wrap the sum around and pass. The 16 are the number and the length that follow the
        // name.
        if (nameLength > size || at + nameLength + 16 > size) break;
        const std::uint64_t nameAt = at;
        at += nameLength;
        const std::string numbers = journal.read(at, 16);
        record.number = getU64(numbers, 0);
        const std::uint64_t length = getU64(numbers, 8);
        at += 16;
        // The same guard: a length of 2^64 - 1 would make the sum at + 7, which could fit. The 8
        // are the checksum.
        if (length > size || at + length + 8 > size) break;
        record.bytes = {at, length};
        at += length;
        if (journal.checksum(start, at - start) != getU64(journal.read(at, 8), 0)) break;
        at += 8;
        // The record is whole and at already points past it, so an unknown type is skipped without
        // losing the ones after it.
        if (!known(record.type)) continue;
        // This has to come before the name checks, which would refuse an empty name.
        if (record.type == 'K') {  // the transaction committed; its name is empty
            records.push_back(std::move(record));
            continue;
        }
        if (nameLength > kLongestName) refuse("a name of " + std::to_string(nameLength) + " bytes", "which is not a file name");
        record.name = checked(journal.read(nameAt, static_cast<std::size_t>(nameLength)));
        if (std::toupper(static_cast<unsigned char>(record.type)) == 'M') {
            if (length > kLongestName) refuse("a name of " + std::to_string(length) + " bytes", "which is not a file name");
            // Recovery renames and deletes files by this name, so without the prefix test a record
            // could make it take an ordinary table file.
            record.aside = journal.read(record.bytes.at, static_cast<std::size_t>(length));
            if (!JournalDirectory::plainName(record.aside) || record.aside.rfind(kAsidePrefix, 0) != 0)
                refuse("\"" + record.aside + "\"", "which is not a name the journal moves files aside to");
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::uint64_t CopyRecord(const JournalReader& from, const JournalRecord& record, int to, std::uint64_t at) {
    // The head is built anew from the checked plain name, so a record that held a full path comes
    // out in the current form. That changes the summed bytes, so the checksum is computed again
    // instead of copied.
    const std::string top = head(record.type, record.name, record.number, record.bytes.length);
    std::uint64_t h = checksumMore(kChecksumStart, top.data(), top.size());
    writeAll(to, top, at, "the held journal");
    at += top.size();
    for (std::uint64_t done = 0; done < record.bytes.length;) {
        // Pieces of 65536 bytes bound the memory used: 150000 bytes go as 65536, 65536 and 18928.
        const std::string piece = from.read(record.bytes.at + done,
                                            static_cast<std::size_t>(std::min<std::uint64_t>(record.bytes.length - done, 1 << 16)));
        if (piece.empty()) throw EDatabaseError("Cannot read the journal: it ends before a record's bytes");
        h = checksumMore(h, piece.data(), piece.size());
        writeAll(to, piece, at, "the held journal");
        at += piece.size();
        done += piece.size();
    }
    std::string trailer;
    putU64(trailer, h);
    writeAll(to, trailer, at, "the held journal");
    return at + trailer.size();
}

}  // namespace db::local
