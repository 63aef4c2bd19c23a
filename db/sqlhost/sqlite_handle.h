// RAII owners for SQLite connections and statements, and the error that carries SQLite's message.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

#include "db/core/errors.h"
#include "db/core/unit_of_work.h"

namespace db::sqlite {

struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

struct ConnectionDeleter {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Handle = std::unique_ptr<sqlite3, ConnectionDeleter>;

// Called before a connection is opened. The first call, when it comes before SQLite's first
// connection in the process, turns off SQLite's count of the memory it uses, which every
// allocation would otherwise update under a lock; nothing here reads the count or sets a heap
// limit. Later calls do nothing.
inline void ConfigureSqliteOnce() {
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)configured;
}

// The kind of an SQLite result code (primary or extended).
inline ErrorKind KindOfSqliteCode(int code) {
    if (code == SQLITE_CONSTRAINT_DATATYPE) return ErrorKind::BadValue;  // a STRICT table's column type
    switch (code & 0xFF) {
        case SQLITE_CONSTRAINT: return ErrorKind::Constraint;
        case SQLITE_MISMATCH:
        case SQLITE_TOOBIG: return ErrorKind::BadValue;
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_READONLY:
        case SQLITE_PERM: return ErrorKind::FileSystem;
        case SQLITE_INTERRUPT: return ErrorKind::Cancelled;
        default: return ErrorKind::Other;
    }
}

// EDatabaseError with `message`, the kind of the connection's last result code and that
// extended code.
inline EDatabaseError SqliteError(sqlite3* db, const std::string& message) {
    const int code = sqlite3_extended_errcode(db);
    return EDatabaseError(message, KindOfSqliteCode(code), std::to_string(code));
}

// EDatabaseError with the engine's own message.
[[noreturn]] inline void Fail(sqlite3* db) { throw SqliteError(db, sqlite3_errmsg(db)); }

// Prepares one statement; throws with the engine's message. `tail` receives the offset of the
// text that follows the statement.
Statement Prepare(sqlite3* db, const std::string& sql, std::size_t* tail = nullptr);
// Runs a statement that returns no rows.
void Exec(sqlite3* db, const std::string& sql);

// Runs `change` as one unit: in a savepoint of its own, given back when it throws, also inside
// the caller's transaction (whose other work stays), so that a refused batch leaves none of its
// rows. `change` finishes its statements before it returns or throws. Outside a transaction the
// release commits: when it fails (the file is busy) the unit is given back too.
template <class F>
void AsOneUnit(sqlite3* db, const char* savepoint, F change) {
    const std::string name(savepoint);
    RunAsUnit(UnitSteps{[&] { Exec(db, "SAVEPOINT " + name); }, [&] { Exec(db, "RELEASE " + name); },
                        [&] {
                            // A failure that ended the whole transaction (SQLite rolls back on
                            // some) left no savepoint.
                            sqlite3_exec(db, ("ROLLBACK TO " + name + "; RELEASE " + name).c_str(), nullptr, nullptr, nullptr);
                        }},
              change);
}

}  // namespace db::sqlite
