// One libpq connection shared by a PostgresConnection and the cursors it opened: running
// commands, turning the server's errors into EDatabaseError, savepoints around work done inside
// a transaction, and the count of transactions ended, by which a cursor that lived in one knows
// that it is gone.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/core/errors.h"
#include "db/core/unit_of_work.h"
#include "types/value.h"

namespace db::postgres {

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// The failure a result reports, with `message`: its SQLSTATE as the code and kind, and a
// connection that broke under it (no SQLSTATE, or the server's shutdown) as a lost connection.
EDatabaseError ServerError(const PGresult* result, PGconn* conn, const std::string& message);

// A statement's parameters as libpq takes them: text, or bytes for blobs, each null or not.
class Params {
public:
    // `target` is the type of the column the value goes to, when known (see ParameterText).
    void add(const Value& value, Oid target = 0);
    int count() const { return static_cast<int>(texts_.size()); }
    const char* const* values() const { return pointers_.data(); }
    const int* lengths() const { return lengths_.data(); }
    const int* formats() const { return formats_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<bool> nulls_;
    mutable std::vector<const char*> pointers_;
    std::vector<int> lengths_;
    std::vector<int> formats_;
};

class Session {
public:
    explicit Session(PGconn* conn) : conn_(conn) {}
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The connection, free for the caller's commands: a command sent ahead is answered first.
    PGconn* conn() const {
        settleAhead();
        return conn_;
    }

    // Sends a command whose answer is wanted later (a cursor's next rows), so that the server
    // works on it while the caller does other work. Anything that uses the connection before
    // then (conn(), exec(), inTransaction()) first waits for the answer and hands it to
    // `deliver`, unchecked; so does settleAhead().
    void sendAhead(const std::string& sql, std::function<void(Result)> deliver);
    // Whether the transaction under way only reads a result through for its reader
    // (PostgresConnection::readThrough): a command that fails in it may abort it.
    bool readsThrough() const { return readsThrough_ && inTransaction(); }
    void setReadsThrough(bool on) { readsThrough_ = on; }
    // The same without asking the connection (which a command held open may hold).
    bool readThroughOn() const { return readsThrough_; }
    void settleAhead() const;
    // Hands the connection to a command still under way for its holder (a COPY of rows to us):
    // anything else that needs the connection first calls `release`, which leaves it free, as
    // does settleAhead(). The holder itself works on heldConn() and calls letGo() when its
    // command has ended.
    void holdFor(std::function<void()> release) {
        settleAhead();
        holder_ = std::move(release);
    }
    PGconn* heldConn() const { return conn_; }
    void letGo() { holder_ = nullptr; }

    // Runs a command without parameters (several separated by ';' answer the last); throws
    // EDatabaseError with the server's message on failure.
    Result exec(const std::string& sql);
    // Runs one statement with its values bound as parameters $1, $2, ...
    Result exec(const std::string& sql, const Params& params);
    // Sends `sql` and waits for its answer as exec() does, reporting while the server works,
    // without checking it: a COPY's start, which the caller goes on with.
    Result send(const std::string& sql);
    // Waits a report's time at most for more of the server's answer, reporting while it works
    // (db/core/statement_progress.h); a report that says stop sends a cancel, once (`cancelSent`).
    // False when the wait or the read failed: a blocking call then answers the failure.
    bool awaitInput(bool& cancelSent) const;
    // Asks the server to cancel the statement it works on.
    void sendCancel() const;
    // Throws ServerError() for a result that is not a success, with the server's message.
    void check(const PGresult* result) const;
    // After work done on conn() directly: notes whether it ended a transaction.
    void noteTransaction();

    // Runs `work` as one unit: inside a transaction, in a savepoint given back when it fails, so
    // that the failure neither aborts the transaction nor leaves half of the work; outside a
    // transaction, as it is (each command then commits or fails whole on its own).
    template <class F>
    auto unit(F work) -> decltype(work());

    // Runs `work` all or nothing: as a unit inside a transaction, else in a transaction of its own.
    template <class F>
    auto atomic(F work) -> decltype(work());

    bool inTransaction() const;
    // Increases whenever a transaction ends, by our commands or by the user's own COMMIT or
    // ROLLBACK statements; a cursor declared inside a transaction ends with it.
    std::uint64_t transactionsEnded() const { return ended_; }
    // pg_type.typcategory of a type, asked once a connection.
    char typeCategory(Oid type);
    // A cursor name not used before on this connection.
    std::string newCursorName() { return "tabulark_cursor_" + std::to_string(++cursors_); }
    // A temporary table name not used before on this connection.
    std::string newTableName() { return "tabulark_rows_" + std::to_string(++cursors_); }

    // The two halves of unit(), for work that spans two calls (a write overlapped with the
    // caller's reading): endUnit(failed) follows every beginUnit() that did not throw, once.
    // endUnit(false) whose savepoint cannot be released gives the unit's work back and throws.
    void beginUnit();
    void endUnit(bool failed);
    // The two halves of atomic(): beginAtomic() begins a transaction of its own outside one (and
    // answers true), a unit inside one; endAtomic() commits or rolls back what it began.
    bool beginAtomic();
    void endAtomic(bool ownTransaction, bool failed);

private:
    // Waits for the result of what was sent (the last of several, or the first that failed),
    // reporting while the server works so that a long statement can be cancelled.
    Result awaitResult();
    void waitWhileBusy(bool& cancelSent);

    PGconn* conn_;
    mutable std::function<void(Result)> ahead_;
    mutable std::function<void()> holder_;
    bool readsThrough_ = false;  // takes the answer of the command sent ahead
    bool wasInTransaction_ = false;
    std::uint64_t ended_ = 0;
    std::uint64_t cursors_ = 0;
    int unitDepth_ = 0;
    std::map<Oid, char> categories_;
    bool savepointTaken_ = false;  // by the outermost unit under way
};

// The message of a failed result: the server's primary message, then its detail when it gives one.
std::string ErrorMessage(const PGresult* result, PGconn* conn);

template <class F>
auto Session::unit(F work) -> decltype(work()) {
    // endUnit() ends the unit whether it succeeds or throws: a failed end is not ended again.
    bool ending = false;
    return RunAsUnit(UnitSteps{[this] { beginUnit(); },
                               [this, &ending] {
                                   ending = true;
                                   endUnit(false);
                               },
                               [this, &ending] {
                                   if (!ending) endUnit(true);
                               }},
                     work);
}

template <class F>
auto Session::atomic(F work) -> decltype(work()) {
    if (inTransaction()) return unit(work);
    return RunAsUnit(UnitSteps{[this] { exec("BEGIN"); }, [this] { endAtomic(true, false); }, [this] { endAtomic(true, true); }},
                     work);
}

}  // namespace db::postgres
