// What the table module needs of the connection that hosts it: the open table files by name,
// and the journal that every write goes through.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

#include "db/drivers/local/undo_journal.h"
#include "formats/common/table_file.h"

namespace db::local {

// One table file as the host holds it open.
struct TableHandle {
    std::string name;  // the file name, which is also the SQL table name
    std::string path;
    std::unique_ptr<formats::TableFile> file;
    std::uint64_t serial = 0;  // a number of its own each time `file` is opened, never used again
    struct stat stamp {};  // size and modification time when last opened or written by us
    bool gone = false;     // removed by a rollback; dropped at the next statement
    std::size_t warningsTaken = 0;  // the file's warnings already handed to the user
};

class LocalHost {
public:
    virtual ~LocalHost() = default;
    virtual TableHandle* table(const std::string& name) = 0;
    // Opens the file again when another program changed it since we last looked (only outside
    // our own writes).
    virtual void refreshIfChanged(TableHandle& table) = 0;

    // Driven by the table module's transaction slots; each is safe to call once per table.
    virtual void beginWrite() = 0;
    virtual void commitWrites() = 0;
    virtual void rollbackWrites() = 0;
    virtual void savepoint(int level) = 0;
    virtual void release(int level) = 0;
    virtual void rollbackTo(int level) = 0;
    virtual UndoJournal& journal() = 0;
    // Keeps the table's file open for writing and locked until the statement or transaction
    // ends (the next release, commit or rollback), so that a statement's rows take it once.
    virtual void holdWrites(TableHandle& table) = 0;
    // Lets go of what holdWrites() kept; the files' headers are brought up to date.
    virtual void releaseHeldWrites() = 0;
};

}  // namespace db::local
