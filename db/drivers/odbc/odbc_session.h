// One ODBC connection handle shared by an OdbcConnection and the cursors it opened: statement
// handles, the data source's diagnostics turned into EDatabaseError, what the data source says
// of itself (quote character, transaction support, types), and the transaction it holds.
//
// The connection runs in autocommit mode outside a transaction; a transaction turns autocommit
// off until SQLEndTran. Cursors register here, so that before a transaction ends, or before a
// statement runs on a source that allows fewer open statements than are open, they close their
// statements (parking: each knows its position and opens again when next read). Drivers do not
// all keep to what SQL_CURSOR_COMMIT_BEHAVIOR says (SQLite's ends its statements at a commit
// while it says it keeps them), so every transaction's end parks every cursor.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/core/errors.h"
#include "db/core/unit_of_work.h"

namespace db::odbc {

// The diagnostic records of a handle: "[vendor]message (SQLSTATE xxxxx)", records joined by "; ".
std::string DiagnosticText(SQLSMALLINT type, SQLHANDLE handle, std::string* firstState = nullptr,
                           SQLINTEGER* firstNative = nullptr);

// Something that holds an open statement and can give it up for a while (a cursor).
class Parkable {
public:
    virtual ~Parkable() = default;
    // Closes the statement, keeping what is needed to continue reading later.
    virtual void park() = 0;
    virtual bool holdsStatement() const = 0;
};

// A row of SQLGetTypeInfo.
struct TypeInfo {
    std::string name;
    SQLSMALLINT dataType = 0;
    std::int64_t columnSize = 0;
    std::string createParams;
    bool autoUnique = false;
};

class Session;

// A statement handle, freed with the object.
class Statement {
public:
    // `owner` is the cursor the statement is for, which keeps its own statement open.
    explicit Statement(Session& session, const Parkable* owner = nullptr);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    SQLHSTMT get() const { return stmt_; }
    // Throws EDatabaseError with the statement's diagnostics (the first record's SQLSTATE its
    // code) unless `rc` is a success (or SQL_NO_DATA where `noDataOk`).
    void check(SQLRETURN rc, const char* what, bool noDataOk = false) const;
    // SQLExecDirect; answers false when the statement ran and touched no row (SQL_NO_DATA).
    bool execDirect(const std::string& sql);
    void prepare(const std::string& sql);
    bool execute();
    void closeCursor();
    SQLSMALLINT resultColumns() const;
    std::int64_t rowsAffected() const;
    // Next row; false at the end.
    bool fetch();

private:
    Session& session_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

class Session {
public:
    // Takes the handles of a connected data source.
    Session(SQLHENV env, SQLHDBC dbc, std::string alias);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    SQLHDBC dbc() const { return dbc_; }
    const std::string& alias() const { return alias_; }
    // Whether the data source is SQLite (its SQL_DBMS_NAME).
    bool isSqlite() const { return sqlite_; }
    // An error naming the alias, with the diagnostics of a handle.
    [[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE handle, const std::string& what) const;

    // An identifier in the data source's quotes, its own quote characters doubled. A source
    // without quotes takes plain names only (letters, digits, '_', not first a digit).
    std::string quote(const std::string& name) const;
    // The escape character of catalog search patterns ("\\" for most sources), empty if none.
    const std::string& patternEscape() const { return patternEscape_; }
    // SQL_DBMS_NAME: the server behind the data source ("PostgreSQL"), empty when unknown.
    const std::string& dbmsName() const { return dbmsName_; }

    // psqlODBC reads every SELECT through a cursor in blocks (its UseDeclareFetch), and the
    // server plans no parallel workers for a cursor. A statement of one row needs none:
    // whether one may run without a cursor now, at no cost to the open cursors.
    bool oneRowRunsWithoutCursor() const;
    // Runs `work`, the execution of a statement of one row, with psqlODBC's block reading off
    // where it may (above); else as it is.
    void withoutBlockFetch(const std::function<void()>& work);

    // The types the data source offers, asked once.
    const std::vector<TypeInfo>& types();

    // Transactions: autocommit off from start to commit or rollback.
    bool inTransaction() const { return inTransaction_; }
    void begin(SQLUINTEGER isolationLevel);
    void end(bool commit);
    // SQL_TXN_ISOLATION_OPTION: the levels the source holds (SQL_TXN_* bits); 0 when it has no
    // transactions.
    SQLUINTEGER isolationLevels() const { return isolationLevels_; }
    // Savepoints inside a transaction, tried once: false when the source refused SAVEPOINT.
    bool savepointsWork() const { return savepoints_; }
    void noSavepoints() { savepoints_ = false; }

    // Cursors that hold statements, parked when the source allows no more open statements, or
    // when a transaction's end would close them.
    void attach(Parkable* cursor) { cursors_.insert(cursor); }
    void detach(Parkable* cursor) { cursors_.erase(cursor); }
    // Called before a statement handle opens a result: parks other cursors when the source
    // allows no more open statements at once.
    void makeRoom(const Parkable* self);

    // Runs `work` all or nothing: inside a transaction in a savepoint when the source has them,
    // else in a transaction of its own. `what` names the work for the message when a failure
    // inside a transaction without savepoints leaves part of it done.
    template <class F>
    auto atomic(const std::string& what, F work) -> decltype(work());

private:
    void parkAll(const Parkable* except);
    // The kind of a failure from its first diagnostic record.
    ErrorKind kindOf(const std::string& state, SQLINTEGER native) const;
    void setAutocommit(bool on);
    // SAVEPOINT, RELEASE SAVEPOINT, ROLLBACK TO SAVEPOINT: false when the source refused it.
    bool savepoint(const std::string& verb);

    SQLHENV env_;
    SQLHDBC dbc_;
    std::string alias_;
    std::string quote_;  // empty when the source does not quote identifiers
    std::string patternEscape_;
    std::string dbmsName_;
    bool sqlite_ = false;  // the data source is SQLite (SQL_DBMS_NAME), whose driver reports its own codes
    bool psqlOdbc_ = false;  // the driver is psqlODBC (SQL_DRIVER_NAME)
    SQLUSMALLINT maxStatements_ = 0;  // 0: no limit
    SQLUINTEGER isolationLevels_ = 0;
    bool inTransaction_ = false;
    bool savepoints_ = true;
    std::optional<std::vector<TypeInfo>> types_;
    std::set<Parkable*> cursors_;
};

template <class F>
auto Session::atomic(const std::string& what, F work) -> decltype(work()) {
    if (!inTransaction_)
        return RunAsUnit(UnitSteps{[this] { begin(0); }, [this] { end(true); },
                                   [this] {
                                       try {
                                           end(false);
                                       } catch (const EDatabaseError&) {
                                           // The work's own failure is the one to report.
                                       }
                                   }},
                         work);
    const bool saved = savepoints_ && savepoint("SAVEPOINT tabulark_unit");
    if (!saved) savepoints_ = false;
    const auto release = [this, saved] {
        if (saved) savepoint("RELEASE SAVEPOINT tabulark_unit");
    };
    const auto giveBack = [this, saved, &what] {
        if (saved && savepoint("ROLLBACK TO SAVEPOINT tabulark_unit")) {
            savepoint("RELEASE SAVEPOINT tabulark_unit");
            return;
        }
        // Part of the work may stay in the transaction: the database error says so.
        try {
            throw;
        } catch (const EDatabaseError& e) {
            throw EDatabaseError(std::string(e.what()) + "\nThe data source of the alias " + alias_ +
                                 " has no savepoints: the transaction may hold part of " + what + "; roll it back to undo it");
        } catch (...) {
        }
    };
    return RunAsUnit(UnitSteps{[] {}, release, giveBack}, work);
}

}  // namespace db::odbc
