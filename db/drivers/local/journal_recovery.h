// Giving a directory's files back from the journals a dead writer or a failed rollback left.
//
// The journal of a transaction whose process died is replayed by the next process that opens the
// directory, once it holds the journal's lock (so never while its owner lives) and has checked
// every name in it. A file that cannot be given back (an immutable file, a read-only medium, no
// permission) does not hold the directory hostage: its records move to a held journal
// (.tabulark-held-*), which every later opening tries again, and until it succeeds the file is
// reported as needing attention, so that its table is not served half written while the other
// tables of the directory stay usable.
#pragma once

#include <map>
#include <string>

#include "db/drivers/local/journal_directory.h"

namespace db::local {

// File name -> what went wrong with it and what to do.
using FilesNeedingAttention = std::map<std::string, std::string>;

// Recovers the journals of `directory` whose owners are gone; answers the files that still need
// attention. Throws when a journal names anything but the directory's own files (nothing is then
// changed) or cannot be read at all.
FilesNeedingAttention RecoverDirectory(const JournalDirectory& directory);

}  // namespace db::local
