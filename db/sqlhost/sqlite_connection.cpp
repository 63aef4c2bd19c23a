/*
 * Runs SQL on one SQLite handle and hands back either a cursor or a count of changed rows.
 * execute() cuts a script into statements and passes them one by one to run(), which tries a live
 * cursor when asked, then a quick table count, then a plain cursor or a full run. openTable() goes
 * through run() as well, while the table and transaction methods build their own SQL. The
 * authorizer kept in the object is shared state: statementReads() replaces it for a moment and
 * must put it back.
 */
#include "db/sqlhost/sqlite_connection.h"

#include <algorithm>

#include "db/core/statement_progress.h"
#include "db/sqlhost/live_select.h"
#include "db/sql/lexer.h"
#include "db/sqlhost/sqlite_cursor.h"
#include "db/sqlhost/sqlite_table_count.h"
#include "db/sqlhost/sqlite_types.h"

namespace db::sqlite {

namespace {

// The statement without trailing blanks and semicolons, so that it can stand as a subquery.
std::string trimStatement(std::string sql) {
    while (!sql.empty() && (sql.back() == ';' || std::isspace(static_cast<unsigned char>(sql.back())))) sql.pop_back();
    return sql;
}

bool onlyBlanksAndComments(const std::string& text) {
    return sql::SignificantTokens(text, sql::kSqlite).empty();
}

// Steps of SQLite's machine between two reports of a running statement: about a millisecond.
constexpr int kProgressSteps = 100000;

// A nonzero return makes SQLite interrupt the running statement, which then fails in its
// sqlite3_step.
int reportProgress(void*) { return ReportStatementProgress() ? 0 : 1; }

}  // namespace

SqliteConnection::SqliteConnection(Handle handle) : handle_(std::move(handle)) {
    // A locked database is retried for up to 5000 milliseconds before a statement fails as busy.
    sqlite3_busy_timeout(handle_.get(), 5000);
    sqlite3_extended_result_codes(handle_.get(), 1);
    // Long statements report, and can be cancelled (db/core/statement_progress.h).
    sqlite3_progress_handler(handle_.get(), kProgressSteps, &reportProgress, nullptr);
}

std::string SqliteConnection::tableReference(const std::string& table) const { return sql::QuoteIdentifier(table); }

std::vector<std::string> SqliteConnection::tableNames(const TableNameOptions& options) {
    std::vector<std::string> names;
    Statement s = Prepare(handle(),
                          "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') ORDER BY name");
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        std::string name = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
        bool system = name.rfind("sqlite_", 0) == 0;
        if (system && !options.systemTables) continue;
        if (MatchesPattern(name, options.pattern)) names.push_back(name);
    }
    // The loop ends on anything but a row, so an error has to be told apart from the normal end
    // here.
    if (rc != SQLITE_DONE) Fail(handle());
    // SQLite's schema table does not list itself, so it is added by hand, at the front, if the
    // pattern lets it through.
    if (options.systemTables && MatchesPattern("sqlite_schema", options.pattern) &&
        std::find(names.begin(), names.end(), "sqlite_schema") == names.end())
        names.insert(names.begin(), "sqlite_schema");
    return names;
}

ExecResult SqliteConnection::execute(const std::string& sql, bool requestLive) {
    // Several statements run in order; the last one answers.
    std::size_t start = 0;
    ExecResult result;
    while (start < sql.size()) {
        std::string rest = sql.substr(start);
        if (onlyBlanksAndComments(rest)) break;
        std::size_t tail = 0;
        // Prepared just to learn where the first statement ends: SQLite's own parser finds the
        // semicolon, also in a trigger body. Each statement is prepared after the ones before it
        // have run, so a script may create a table and then fill it. If a later one fails, the
        // earlier ones are not undone here.
        Statement probe = Prepare(handle(), rest, &tail);
        probe.reset();
        std::string one = rest.substr(0, tail);
        bool last = onlyBlanksAndComments(rest.substr(tail));
        // Each round replaces the result, so the cursor of an earlier SELECT is dropped; that is
        // why just the last statement may be live.
        result = run(one, requestLive && last);
        start += tail;
    }
    if (start == 0 && !result.cursor) {
        // Nothing but blanks and comments.
        throw EDatabaseError("No SQL statement available.");
    }
    return result;
}

ExecResult SqliteConnection::run(const std::string& text, bool requestLive) {
    std::string sql = trimStatement(text);
    ExecResult result;
    if (requestLive) {
        if (auto plan = PlanLiveSelect(handle(), sql)) {
            sqlite3_stmt* raw = nullptr;
            // A failure here is not reported: with a table made WITHOUT ROWID, for one, the
            // rewritten text does not prepare, and the original text is then tried below.
            if (sqlite3_prepare_v2(handle(), plan->sql.c_str(), -1, &raw, nullptr) == SQLITE_OK && raw) {
                Statement stmt(raw);
                if (auto target = VerifyLive(handle(), stmt.get(), *plan)) {
                    // The cursor keeps the rewritten text, not the original, because it prepares
                    // that text again when it starts over and expects the rowid in column 0.
                    result.cursor = std::make_unique<SqliteCursor>(handle(), plan->sql, std::move(stmt), std::move(target));
                    return result;
                }
            } else {
                sqlite3_finalize(raw);
            }
        }
    }
    Statement stmt = Prepare(handle(), sql);
    if (!stmt) return result;  // a comment alone
    // A count of a whole table (which SQLite has just accepted) is read from the table's pages.
    // Only a one-column query can be one, which spares every other statement the lexing.
    std::string countColumn;
    // The count is answered by a SELECT of the number itself, under the column name the original
    // would have had. Without a table or a row count from the helpers, the original statement is
    // used.
    if (sqlite3_column_count(stmt.get()) == 1)
        if (auto table = BareCountTable(sql, countColumn))
            if (auto rows = CountTableRows(handle(), *table))
                return run("SELECT " + std::to_string(*rows) + " AS " + sql::QuoteIdentifier(countColumn), false);
    // A statement with columns is not run here: the cursor steps it as rows are asked for. One
    // without columns is run to its end below.
    if (sqlite3_column_count(stmt.get()) > 0) {
        result.cursor = std::make_unique<SqliteCursor>(handle(), sql, std::move(stmt), std::nullopt);
        return result;
    }
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) Fail(handle());
    result.rowsAffected = sqlite3_changes64(handle());
    return result;
}

std::unique_ptr<Cursor> SqliteConnection::openTable(const std::string& table) {
    // Checked first so that a missing table gives this message and not SQLite's own.
    if (!tableExists(table)) throw EDatabaseError("Table does not exist: " + table);
    ExecResult r = run("SELECT * FROM " + tableReference(table), true);
    return std::move(r.cursor);
}

bool SqliteConnection::tableExists(const std::string& table) {
    // NOCASE folds ASCII letters, as SQLite does when it looks up a table name. The name is bound
    // as a value, so it needs no quoting.
    Statement s = Prepare(handle(), "SELECT 1 FROM sqlite_schema WHERE type IN ('table', 'view') AND name = ? COLLATE NOCASE");
    BindValue(s.get(), 1, Value::string(table));
    return sqlite3_step(s.get()) == SQLITE_ROW;
}

void SqliteConnection::createTable(const std::string& table, const std::vector<TFieldDef>& fields) {
    if (fields.empty()) throw EDatabaseError("Cannot create the table " + table + " without fields");
    std::string sql = "CREATE TABLE " + tableReference(table) + " (";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) sql += ", ";
        sql += sql::QuoteIdentifier(fields[i].Name) + " " + DeclaredTypeFor(fields[i]);
        // The key is declared on the column itself, and SQLite allows one primary key, so a list
        // with two ftAutoInc fields is refused when the statement is executed.
        if (fields[i].DataType == ftAutoInc) sql += " PRIMARY KEY AUTOINCREMENT";
    }
    Exec(handle(), sql + ")");
}

void SqliteConnection::stopRunningReaders() {
    // Statements that write are left alone. A reset keeps the statement prepared, so walking on
    // from it is valid; SqliteCursor::seek() notices that it is no longer busy and starts over.
    for (sqlite3_stmt* s = sqlite3_next_stmt(handle(), nullptr); s; s = sqlite3_next_stmt(handle(), s))
        if (sqlite3_stmt_busy(s) && sqlite3_stmt_readonly(s)) sqlite3_reset(s);
}

void SqliteConnection::dropTable(const std::string& table) {
    // Has to come first, since an open reader would make the DROP fail.
    stopRunningReaders();
    Exec(handle(), "DROP TABLE " + tableReference(table));
}

std::optional<bool> SqliteConnection::statementReads(const std::string& text, const std::string& table) {
    // SQLite asks its authorizer about every table a statement reads while it prepares it (the
    // tables under a view included, and a table read for no column with an empty column name).
    // The connection's own authorizer still has its say.
    struct Reads {
        std::string table;
        Authorizer own;
        void* ownData;
        bool found = false;
    } reads{table, authorizer_, authorizerData_};
    // A connection has a single authorizer, so this one takes the place of the connection's own
    // and passes each question on to it.
    sqlite3_set_authorizer(
        handle(),
        [](void* data, int action, const char* name, const char* name2, const char* database, const char* trigger) {
            auto* r = static_cast<Reads*>(data);
            // For SQLITE_READ the first name is the table and the second the column.
            if (action == SQLITE_READ && name && SameTextAscii(name, r->table)) r->found = true;
            return r->own ? r->own(r->ownData, action, name, name2, database, trigger) : SQLITE_OK;
        },
        &reads);
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(handle(), trimStatement(text).c_str(), -1, &raw, nullptr);
    sqlite3_finalize(raw);
    // Put back on success and failure alike, before returning: `reads` is a local, and SQLite must
    // not keep a pointer to it.
    sqlite3_set_authorizer(handle(), authorizer_, authorizerData_);
    // Nothing means the question has no answer because the text does not prepare, which is also
    // the case when the connection's own authorizer denies it.
    if (rc != SQLITE_OK) return std::nullopt;
    return reads.found;
}

void SqliteConnection::setAuthorizer(Authorizer authorizer, void* data) {
    // Remembered because SQLite offers no way to ask for the current authorizer. `data` must stay
    // valid as long as it is set.
    authorizer_ = authorizer;
    authorizerData_ = data;
    sqlite3_set_authorizer(handle(), authorizer, data);
}

void SqliteConnection::renameTable(const std::string& from, const std::string& to) {
    // The new name is quoted directly, not through tableReference(): RENAME TO takes a bare name
    // without a schema.
    Exec(handle(), "ALTER TABLE " + tableReference(from) + " RENAME TO " + sql::QuoteIdentifier(to));
}

void SqliteConnection::appendRows(const std::string& table, const std::vector<std::string>& fieldNames,
                                  const std::vector<Row>& rows) {
    if (rows.empty()) return;
    std::string cols, params;
    for (std::size_t i = 0; i < fieldNames.size(); ++i) {
        cols += (i ? ", " : "") + sql::QuoteIdentifier(fieldNames[i]);
        params += i ? ", ?" : "?";
    }
    AsOneUnit(handle(), "tabulark_append", [&] {
        // Prepared once for all rows. Fields a and b give the columns "a", "b" and the parameters
        // ?, ?.
        Statement s = Prepare(handle(), "INSERT INTO " + tableReference(table) + " (" + cols + ") VALUES (" + params + ")");
        for (const Row& row : rows) {
            // Each value bound where it is, and SQLite reads its text there: the rows stay as they are
            // until the statement has stepped.
            for (std::size_t i = 0; i < fieldNames.size(); ++i) {
                // A row shorter than the field list is filled up with nulls. They must be bound
                // explicitly, because a reset keeps the bindings and the previous row's values
                // would be inserted again.
                if (i < row.size()) BindKeptValue(s.get(), static_cast<int>(i) + 1, row[i]);
                else sqlite3_bind_null(s.get(), static_cast<int>(i) + 1);
            }
            if (sqlite3_step(s.get()) != SQLITE_DONE) Fail(handle());
            sqlite3_reset(s.get());
        }
    });
}

void SqliteConnection::startTransaction(TTransIsolation isolation) {
    // Set both ways each time, so that a dirty-read transaction leaves no trace in the next one.
    Exec(handle(), std::string("PRAGMA read_uncommitted = ") + (isolation == tiDirtyRead ? "1" : "0"));
    Exec(handle(), "BEGIN");
}

void SqliteConnection::commit() { Exec(handle(), "COMMIT"); }
void SqliteConnection::rollback() { Exec(handle(), "ROLLBACK"); }
// SQLite turns autocommit off between BEGIN and the end of the transaction, so this also sees a
// BEGIN sent through execute() and a rollback SQLite made by itself.
bool SqliteConnection::inTransaction() const { return sqlite3_get_autocommit(handle_.get()) == 0; }

}  // namespace db::sqlite
