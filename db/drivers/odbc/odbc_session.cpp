/*
 * Wraps the ODBC calls of one connection: a Session reads the source's traits once, on
 * construction, and Statements take their handles from it. The Statement constructor goes through
 * makeRoom before it allocates, so open cursors may be parked merely because another statement is
 * made. Failures to prepare, execute or fetch go through Statement::check to Session::fail, which
 * gathers the diagnostic records and throws. begin and end park the registered cursors before
 * autocommit is switched or the transaction ended. A Statement keeps a reference to its Session,
 * so the Session has to outlive it.
 */
#include "db/drivers/odbc/odbc_session.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>

#include "db/core/statement_progress.h"

namespace db::odbc {

namespace {

// Gives an empty string when the source fails the call, so a caller cannot tell "not answered"
// from "empty". A value longer than 255 characters arrives cut to fit the buffer with its
// terminator.
std::string infoString(SQLHDBC dbc, SQLUSMALLINT what) {
    char buffer[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(dbc, what, buffer, sizeof buffer, &length))) return {};
    return std::string(buffer);
}

// T has to be as wide as what the driver writes for `what`: SQLUSMALLINT for SQL_TXN_CAPABLE,
// SQLUINTEGER for SQL_TXN_ISOLATION_OPTION. With a narrower T the driver would write past `value`.
template <class T>
T infoNumber(SQLHDBC dbc, SQLUSMALLINT what, T fallback) {
    T value = fallback;
    if (!SQL_SUCCEEDED(SQLGetInfo(dbc, what, &value, sizeof value, nullptr))) return fallback;
    return value;
}

// The unsigned char conversions matter: the <cctype> functions are undefined for negative values,
// which a plain char holding a UTF-8 byte can have.
bool plainName(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_') return false;
    return true;
}

// Runs SQLExecDirect or SQLExecute. While a StatementProgressScope listens, the call runs on a
// thread of its own and this one reports every 100 ms; a report that says stop cancels it with
// SQLCancel, which ODBC lets another thread call on a running statement: the call then fails
// (SQLSTATE HY008 as a rule).
template <class Call>
SQLRETURN runReporting(SQLHSTMT stmt, Call call) {
    if (!StatementProgressWatched()) return call();
    // The callers' lambdas refer to their own locals. That holds because this function does not
    // return before the call has ended: get() waits for it, and should a report throw, the future
    // of std::async waits in its destructor.
    std::future<SQLRETURN> done = std::async(std::launch::async, call);
    bool cancelSent = false;
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        // After a cancel the loop goes on waiting, without further reports, because the driver
        // uses the handle until the call returns.
        if (!cancelSent && !ReportStatementProgress()) {
            SQLCancel(stmt);
            cancelSent = true;
        }
    }
    return done.get();
}

}  // namespace

// Records count from 1 and are read until SQLGetDiagRec gives no more, so a handle without records
// yields an empty text. `firstState` is written only while it is empty, so a caller has to pass in
// an empty string.
std::string DiagnosticText(SQLSMALLINT type, SQLHANDLE handle, std::string* firstState, SQLINTEGER* firstNative) {
    std::string text;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        std::string message(1024, '\0');
        SQLRETURN rc = SQLGetDiagRec(type, handle, i, state, &native, reinterpret_cast<SQLCHAR*>(message.data()),
                                     static_cast<SQLSMALLINT>(message.size()), &length);
        // `length` leaves out the terminator, so 1024 or more means the text was cut. For 1500 the
        // buffer becomes 1501 bytes and the same record is read again, which works because reading
        // a record does not remove it.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
            message.assign(static_cast<std::size_t>(length) + 1, '\0');
            rc = SQLGetDiagRec(type, handle, i, state, &native, reinterpret_cast<SQLCHAR*>(message.data()),
                               static_cast<SQLSMALLINT>(message.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc)) break;
        message.resize(std::min<std::size_t>(static_cast<std::size_t>(length), message.size()));
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        const std::string sqlState(reinterpret_cast<const char*>(state));
        if (i == 1 && firstNative) *firstNative = native;
        if (firstState && firstState->empty()) *firstState = sqlState;
        text += (text.empty() ? "" : "; ") + message + " (SQLSTATE " + sqlState + ")";
    }
    return text;
}

// ---- Statement ----

Statement::Statement(Session& session, const Parkable* owner) : session_(session) {
    // Room is made before the allocation, because a source at its limit may refuse the new handle
    // itself.
    session.makeRoom(owner);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, session.dbc(), &stmt_)))
        session.fail(SQL_HANDLE_DBC, session.dbc(), "Cannot open a statement");
}

Statement::~Statement() {
    if (stmt_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

void Statement::check(SQLRETURN rc, const char* what, bool noDataOk) const {
    if (SQL_SUCCEEDED(rc) || (noDataOk && rc == SQL_NO_DATA)) return;
    session_.fail(SQL_HANDLE_STMT, stmt_, what);
}

bool Statement::execDirect(const std::string& sql) {
    SQLRETURN rc = runReporting(
        stmt_, [&] { return SQLExecDirect(stmt_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS); });
    check(rc, "", true);
    return rc != SQL_NO_DATA;
}

void Statement::prepare(const std::string& sql) {
    check(SQLPrepare(stmt_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS), "");
}

bool Statement::execute() {
    SQLRETURN rc = runReporting(stmt_, [&] { return SQLExecute(stmt_); });
    check(rc, "", true);
    return rc != SQL_NO_DATA;
}

// SQL_CLOSE drops the pending rows but keeps the handle, the prepared statement and its bound
// parameters, so execute() can run again. Unlike SQLCloseCursor it is no error when no cursor is
// open.
void Statement::closeCursor() { SQLFreeStmt(stmt_, SQL_CLOSE); }

SQLSMALLINT Statement::resultColumns() const {
    SQLSMALLINT n = 0;
    check(SQLNumResultCols(stmt_, &n), "");
    return n;
}

// Drivers answer -1 when they do not know the count. That and a failed call both become 0, so 0
// does not prove that no row changed.
std::int64_t Statement::rowsAffected() const {
    SQLLEN n = 0;
    if (!SQL_SUCCEEDED(SQLRowCount(stmt_, &n)) || n < 0) return 0;
    return n;
}

bool Statement::fetch() {
    SQLRETURN rc = SQLFetch(stmt_);
    check(rc, "", true);
    return rc != SQL_NO_DATA;
}

// ---- Session ----

Session::Session(SQLHENV env, SQLHDBC dbc, std::string alias) : env_(env), dbc_(dbc), alias_(std::move(alias)) {
    const std::string q = infoString(dbc_, SQL_IDENTIFIER_QUOTE_CHAR);
    // ODBC reports a single blank for a source without quoted identifiers; quote_ then stays empty
    // and quote() accepts plain names only.
    if (!q.empty() && q != " ") quote_ = q;
    patternEscape_ = infoString(dbc_, SQL_SEARCH_PATTERN_ESCAPE);
    dbmsName_ = infoString(dbc_, SQL_DBMS_NAME);
    sqlite_ = dbmsName_ == "SQLite";
    psqlOdbc_ = infoString(dbc_, SQL_DRIVER_NAME).starts_with("psqlodbc");
    maxStatements_ = infoNumber<SQLUSMALLINT>(dbc_, SQL_MAX_CONCURRENT_ACTIVITIES, 0);
    // A source that does not answer counts as having no transactions: isolationLevels_ stays 0,
    // the value on which begin() refuses.
    if (infoNumber<SQLUSMALLINT>(dbc_, SQL_TXN_CAPABLE, SQL_TC_NONE) != SQL_TC_NONE)
        isolationLevels_ = infoNumber<SQLUINTEGER>(dbc_, SQL_TXN_ISOLATION_OPTION, 0);
}

// An open transaction is rolled back first, since SQLDisconnect refuses a connection that has one
// (SQLSTATE 25000). The environment goes last, as it cannot be freed while a connection handle
// belongs to it.
Session::~Session() {
    if (inTransaction_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

ErrorKind Session::kindOf(const std::string& state, SQLINTEGER native) const {
    // SQLite's driver gives every failure the general SQLSTATE HY000 (S1000 to ODBC 2 callers),
    // with SQLite's primary result code as the native error: a constraint (19) and a datatype
    // mismatch (20) refuse a row as SQLSTATE classes 23 and 22 do. Every other code stays as
    // its SQLSTATE says.
    if (sqlite_ && (state == "HY000" || state == "S1000")) {
        if (native == 19) return ErrorKind::Constraint;
        if (native == 20) return ErrorKind::BadValue;
    }
    return KindOfSqlState(state);
}

void Session::fail(SQLSMALLINT type, SQLHANDLE handle, const std::string& what) const {
    std::string state;
    SQLINTEGER native = 0;
    std::string diagnostics = DiagnosticText(type, handle, &state, &native);
    if (diagnostics.empty()) diagnostics = "the data source gave no reason";
    throw EDatabaseError((what.empty() ? "" : what + ": ") + diagnostics + " [alias " + alias_ + "]", kindOf(state, native),
                         state);
}

std::string Session::quote(const std::string& name) const {
    if (quote_.empty()) {
        if (!plainName(name))
            throw EDatabaseError("The data source of the alias " + alias_ + " does not quote names, and " + name +
                                 " is not a plain name (letters, digits and '_')");
        return name;
    }
    // With " as the quote, a"b becomes "a""b". Whole quote strings are compared, so a quote of
    // several characters is doubled as a unit.
    std::string out = quote_;
    for (std::size_t i = 0; i < name.size();) {
        if (name.compare(i, quote_.size(), quote_) == 0) {
            out += quote_ + quote_;
            i += quote_.size();
        } else {
            out += name[i++];
        }
    }
    return out + quote_;
}

const std::vector<TypeInfo>& Session::types() {
    if (types_) return *types_;
    // The list exists before the source is asked, so a source that refuses SQLGetTypeInfo leaves
    // it empty and is not asked again.
    types_.emplace();
    Statement st(*this);
    if (!SQL_SUCCEEDED(SQLGetTypeInfo(st.get(), SQL_ALL_TYPES))) return *types_;
    while (st.fetch()) {
        TypeInfo t;
        char text[256];
        SQLLEN indicator = 0;
        // The columns are read in rising order (1 name, 2 type code, 3 size, 6 create parameters,
        // 12 auto-unique), because drivers need not support SQLGetData going backwards. A column
        // added here has to keep that order.
        if (SQL_SUCCEEDED(SQLGetData(st.get(), 1, SQL_C_CHAR, text, sizeof text, &indicator)) && indicator != SQL_NULL_DATA)
            t.name = text;
        SQLSMALLINT dataType = 0;
        SQLGetData(st.get(), 2, SQL_C_SSHORT, &dataType, 0, &indicator);
        t.dataType = dataType;
        SQLBIGINT size = 0;
        if (SQL_SUCCEEDED(SQLGetData(st.get(), 3, SQL_C_SBIGINT, &size, 0, &indicator)) && indicator != SQL_NULL_DATA)
            t.columnSize = size;
        if (SQL_SUCCEEDED(SQLGetData(st.get(), 6, SQL_C_CHAR, text, sizeof text, &indicator)) && indicator != SQL_NULL_DATA)
            t.createParams = text;
        SQLSMALLINT autoUnique = 0;
        if (SQL_SUCCEEDED(SQLGetData(st.get(), 12, SQL_C_SSHORT, &autoUnique, 0, &indicator)) && indicator != SQL_NULL_DATA)
            t.autoUnique = autoUnique == SQL_TRUE;
        if (!t.name.empty()) types_->push_back(std::move(t));
    }
    return *types_;
}

namespace {
// psqlODBC's own connection attribute (SQL_ATTR_PGOPT_USE_DECLAREFETCH), read as each statement
// is executed.
constexpr SQLINTEGER kUseDeclareFetch = 65539;
}  // namespace

bool Session::oneRowRunsWithoutCursor() const {
    if (!psqlOdbc_) return false;
    // Inside a transaction no commit follows the statement, so the open cursors are left as they
    // are.
    if (inTransaction_) return true;
    // In autocommit mode psqlODBC commits, after a statement it ran without a cursor, the
    // transaction its cursors were declared in; the server then copies out the whole result of
    // each open one (they are declared WITH HOLD), which costs far more than a cursor.
    return std::none_of(cursors_.begin(), cursors_.end(), [](const Parkable* c) { return c->holdsStatement(); });
}

void Session::withoutBlockFetch(const std::function<void()>& work) {
    SQLINTEGER on = 0;
    if (!oneRowRunsWithoutCursor() || !SQL_SUCCEEDED(SQLGetConnectAttr(dbc_, kUseDeclareFetch, &on, sizeof on, nullptr)) ||
        on == 0 ||
        !SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, kUseDeclareFetch, nullptr, SQL_IS_INTEGER))) {
        work();
        return;
    }
    // A destructor puts the setting back, so that it returns also when `work` throws; the
    // attribute belongs to the connection and would otherwise hold for later statements.
    struct Restore {
        SQLHDBC dbc;
        SQLINTEGER on;
        ~Restore() {
            SQLSetConnectAttr(dbc, kUseDeclareFetch, reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(on)), SQL_IS_INTEGER);
        }
    } restore{dbc_, on};
    work();
}

void Session::setAutocommit(bool on) {
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(
            dbc_, SQL_ATTR_AUTOCOMMIT,
            reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)),
            SQL_IS_UINTEGER)))
        fail(SQL_HANDLE_DBC, dbc_, on ? "Cannot end the transaction" : "Cannot start a transaction");
}

void Session::begin(SQLUINTEGER isolationLevel) {
    if (isolationLevels_ == 0) throw EDatabaseError("The data source of the alias " + alias_ + " does not support transactions");
    // Level 0 leaves the connection's level alone. The level is set while autocommit is still on,
    // because ODBC does not let it change while a transaction is open.
    if (isolationLevel != 0 && !SQL_SUCCEEDED(SQLSetConnectAttr(
                                   dbc_, SQL_ATTR_TXN_ISOLATION,
                                   reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(isolationLevel)), SQL_IS_UINTEGER)))
        fail(SQL_HANDLE_DBC, dbc_, "Cannot set the transaction's isolation level");
    // Cursors give up their statements first: a data source may end them as it leaves
    // autocommit (SQLite's driver does, and their next fetch would find no more rows).
    parkAll(nullptr);
    setAutocommit(false);
    inTransaction_ = true;
}

void Session::end(bool commit) {
    // Cursors give up their statements first: the end of the transaction may close them.
    parkAll(nullptr);
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK);
    if (!SQL_SUCCEEDED(rc)) {
        std::string state;
        SQLINTEGER native = 0;
        // The records are read before the rollback and setAutocommit below, since the next call on
        // the connection handle clears them.
        std::string diagnostics = DiagnosticText(SQL_HANDLE_DBC, dbc_, &state, &native);
        if (commit) {
            // A commit that failed leaves nothing half done: the transaction is given back.
            SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        }
        inTransaction_ = false;
        setAutocommit(true);
        throw EDatabaseError(std::string(commit ? "Commit failed and the transaction was rolled back" : "Rollback failed") +
                                 ": " + diagnostics + " [alias " + alias_ + "]",
                             kindOf(state, native), state);
    }
    inTransaction_ = false;
    setAutocommit(true);
}

// Calls SQLExecDirect itself instead of execDirect(), so that a refusal comes back as false and
// not as an exception; atomic() takes a refused SAVEPOINT to mean the source has none.
bool Session::savepoint(const std::string& verb) {
    Statement st(*this);
    SQLRETURN rc = SQLExecDirect(st.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(verb.c_str())), SQL_NTS);
    return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
}

void Session::makeRoom(const Parkable* self) {
    if (maxStatements_ == 0) return;
    std::size_t open = 0;
    for (const Parkable* c : cursors_)
        if (c != self && c->holdsStatement()) ++open;
    // The statement about to run needs one place of its own.
    if (open + 1 > maxStatements_) parkAll(self);
}

// The loop walks cursors_ itself, so a park() must not attach or detach cursors.
void Session::parkAll(const Parkable* except) {
    for (Parkable* c : cursors_)
        if (c != except && c->holdsStatement()) c->park();
}

}  // namespace db::odbc
