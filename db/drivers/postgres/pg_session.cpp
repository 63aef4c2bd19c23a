#include "db/drivers/postgres/pg_session.h"

#include <poll.h>

#include <cerrno>
#include <utility>

#include "db/core/statement_progress.h"
#include "db/drivers/postgres/pg_types.h"
#include "types/scope_guard.h"

namespace db::postgres {

namespace {

const char* kSavepoint = "tabulark_unit";
// How often a statement the server is still working on reports (db/core/statement_progress.h).
constexpr int kReportEveryMs = 100;

}  // namespace

void Params::add(const Value& value, Oid target) {
    nulls_.push_back(value.isNull());
    if (value.kind() == Value::Kind::Blob) {
        texts_.push_back(value.blobValue());
        formats_.push_back(1);
    } else {
        texts_.push_back(value.isNull() ? std::string() : ParameterText(value, target));
        formats_.push_back(0);
    }
    lengths_.push_back(static_cast<int>(texts_.back().size()));
    pointers_.clear();
    for (std::size_t i = 0; i < texts_.size(); ++i) pointers_.push_back(nulls_[i] ? nullptr : texts_[i].c_str());
}

Session::~Session() {
    if (conn_) PQfinish(conn_);
}

std::string ErrorMessage(const PGresult* result, PGconn* conn) {
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string message;
    if (primary) {
        message = primary;
        if (const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL)) message += "\n" + std::string(detail);
    } else {
        // A failure of the connection itself: libpq's own message.
        message = result && *PQresultErrorMessage(result) ? PQresultErrorMessage(result) : PQerrorMessage(conn);
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        if (message.empty()) message = "The server did not answer";
    }
    return message;
}

void Session::check(const PGresult* result) const {
    ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY || status == PGRES_COPY_IN) return;
    throw ServerError(result, conn_, ErrorMessage(result, conn_));
}

EDatabaseError ServerError(const PGresult* result, PGconn* conn, const std::string& message) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state ? state : "";
    ErrorKind kind = KindOfSqlState(code);
    if (PQstatus(conn) == CONNECTION_BAD && kind != ErrorKind::Cancelled) kind = ErrorKind::ConnectionLost;
    return EDatabaseError(message, kind, code);
}

void Session::noteTransaction() {
    bool now = inTransaction();
    if (wasInTransaction_ && !now) ++ended_;
    wasInTransaction_ = now;
}

void Session::sendAhead(const std::string& sql, std::function<void(Result)> deliver) {
    settleAhead();
    if (!PQsendQuery(conn_, sql.c_str())) {
        // Nothing went: the answer is the failure, as exec() would have found it.
        deliver(Result());
        return;
    }
    ahead_ = std::move(deliver);
}

void Session::settleAhead() const {
    if (holder_) std::exchange(holder_, nullptr)();
    if (!ahead_) return;
    std::function<void(Result)> deliver = std::move(ahead_);
    ahead_ = nullptr;
    Result last;
    while (PGresult* next = PQgetResult(conn_)) {
        Result r(next);
        if (!last || PQresultStatus(last.get()) == PGRES_COMMAND_OK || PQresultStatus(last.get()) == PGRES_TUPLES_OK)
            last = std::move(r);
    }
    deliver(std::move(last));
}

Result Session::exec(const std::string& sql) {
    Result r = send(sql);
    check(r.get());
    return r;
}

Result Session::send(const std::string& sql) {
    settleAhead();
    Result r = PQsendQuery(conn_, sql.c_str()) ? awaitResult() : Result();
    noteTransaction();
    return r;
}

Result Session::exec(const std::string& sql, const Params& params) {
    settleAhead();
    Result r =
        PQsendQueryParams(conn_, sql.c_str(), params.count(), nullptr, params.values(), params.lengths(), params.formats(), 0)
            ? awaitResult()
            : Result();
    noteTransaction();
    check(r.get());
    return r;
}

bool Session::awaitInput(bool& cancelSent) const {
    pollfd socket{PQsocket(conn_), POLLIN, 0};
    const int ready = ::poll(&socket, 1, kReportEveryMs);
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0) return PQconsumeInput(conn_) == 1;
    if (ready == 0 && !cancelSent && !ReportStatementProgress()) {
        // The server answers the statement with an error of its own ("canceling statement due
        // to user request").
        sendCancel();
        cancelSent = true;
    }
    return true;
}

void Session::sendCancel() const {
    if (PGcancel* cancel = PQgetCancel(conn_)) {
        char error[256];
        PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
    }
}

void Session::waitWhileBusy(bool& cancelSent) {
    // A failed wait or read leaves the rest to PQgetResult, which waits as PQexec does and
    // answers the connection's failure.
    while (PQisBusy(conn_) && awaitInput(cancelSent)) {
    }
}

Result Session::awaitResult() {
    // As PQexec: the last result, or the first that failed (the server runs nothing after it).
    Result last;
    bool cancelSent = false;
    for (;;) {
        waitWhileBusy(cancelSent);
        PGresult* next = PQgetResult(conn_);
        if (!next) break;
        const ExecStatusType status = PQresultStatus(next);
        const bool lastFailed =
            last && (PQresultStatus(last.get()) == PGRES_FATAL_ERROR || PQresultStatus(last.get()) == PGRES_BAD_RESPONSE);
        Result r(next);
        if (!lastFailed) last = std::move(r);
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT) break;  // the caller goes on with the copy
    }
    return last;
}

char Session::typeCategory(Oid type) {
    auto it = categories_.find(type);
    if (it != categories_.end()) return it->second;
    Params params;
    params.add(Value::integer(type));
    Result r = unit([&] { return exec("SELECT typcategory FROM pg_catalog.pg_type WHERE oid = $1::oid", params); });
    char category = PQntuples(r.get()) == 1 ? *PQgetvalue(r.get(), 0, 0) : 'U';
    categories_[type] = category;
    return category;
}

bool Session::inTransaction() const {
    settleAhead();
    PGTransactionStatusType s = PQtransactionStatus(conn_);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

void Session::beginUnit() {
    // A command held open ends first, with its own unit.
    settleAhead();
    // Only the outermost unit of a transaction takes a savepoint; one inside it is covered.
    if (unitDepth_++ == 0 && inTransaction()) {
        ScopeFail notBegun([this] { --unitDepth_; });
        exec(std::string("SAVEPOINT ") + kSavepoint);
        savepointTaken_ = true;
    } else if (unitDepth_ == 1) {
        savepointTaken_ = false;
    }
}

void Session::endUnit(bool failed) {
    if (--unitDepth_ > 0 || !savepointTaken_) return;
    savepointTaken_ = false;
    // The work may itself have ended the transaction (a COMMIT among the user's statements).
    if (!inTransaction()) return;
    settleAhead();
    const std::string sql = failed ? std::string("ROLLBACK TO SAVEPOINT ") + kSavepoint + "; RELEASE SAVEPOINT " + kSavepoint
                                   : std::string("RELEASE SAVEPOINT ") + kSavepoint;
    Result r(PQexec(conn_, sql.c_str()));
    noteTransaction();
    // A failure here must not hide the work's own error.
    if (failed || PQresultStatus(r.get()) == PGRES_COMMAND_OK) return;
    // The release failed (the work left the transaction aborted): the unit's work is given
    // back, so that the transaction goes on as it was before the unit.
    const std::string giveBack = std::string("ROLLBACK TO SAVEPOINT ") + kSavepoint + "; RELEASE SAVEPOINT " + kSavepoint;
    Result back(PQexec(conn_, giveBack.c_str()));
    noteTransaction();
    check(r.get());
}

bool Session::beginAtomic() {
    if (inTransaction()) {
        beginUnit();
        return false;
    }
    exec("BEGIN");
    return true;
}

void Session::endAtomic(bool ownTransaction, bool failed) {
    if (!ownTransaction) {
        endUnit(failed);
        return;
    }
    if (failed) {
        Result r(PQexec(conn(), "ROLLBACK"));
        noteTransaction();
        return;
    }
    // A deferred constraint fails the COMMIT itself, which then ends the transaction.
    exec("COMMIT");
}

}  // namespace db::postgres
