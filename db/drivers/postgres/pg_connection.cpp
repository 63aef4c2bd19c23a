#include "db/drivers/postgres/pg_connection.h"

#include <algorithm>
#include <cstdlib>

#include "db/drivers/postgres/pg_cursor.h"
#include "db/drivers/postgres/pg_live.h"
#include "db/drivers/postgres/pg_types.h"
#include "db/sql/lexer.h"
#include "db/sql/one_row_query.h"
#include "db/sql/splitter.h"

namespace db::postgres {

using sql::QuoteIdentifier;
using sql::Token;

namespace {

const char* kRelationKinds = "('r', 'p', 'v', 'm', 'f')";

bool startsWithKeyword(const std::vector<Token>& tokens, std::initializer_list<const char*> keywords) {
    if (tokens.empty()) return false;
    for (const char* k : keywords)
        if (tokens[0].isKeyword(k)) return true;
    return false;
}

// A statement that steers the transaction itself, which a savepoint around it would undo or hide.
bool steersTransaction(const std::vector<Token>& tokens) {
    if (startsWithKeyword(tokens, {"BEGIN", "START", "COMMIT", "END", "ROLLBACK", "ABORT", "SAVEPOINT", "RELEASE", "PREPARE"}))
        return true;
    return tokens.size() > 1 && tokens[0].isKeyword("SET") &&
           (tokens[1].isKeyword("TRANSACTION") || tokens[1].isKeyword("SESSION"));
}

Oid oidAt(const PGresult* r, int row, int col) { return static_cast<Oid>(std::strtoul(PQgetvalue(r, row, col), nullptr, 10)); }

}  // namespace

std::string TableRef::quoted() const { return QuoteIdentifier(schema) + "." + QuoteIdentifier(name); }

std::string ColumnSet::quotedList() const {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + QuoteIdentifier(n);
    return out;
}

PostgresConnection::PostgresConnection(std::shared_ptr<Session> session, std::string alias)
    : session_(std::move(session)), alias_(std::move(alias)) {}

std::vector<std::string> PostgresConnection::tableNames(const TableNameOptions& options) {
    Result r = session_->unit([&] {
        return session_->exec(std::string("SELECT n.nspname, c.relname, pg_catalog.pg_table_is_visible(c.oid),"
                                          " n.nspname IN ('pg_catalog', 'information_schema')"
                                          " FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
                                          " WHERE c.relkind IN ") +
                              kRelationKinds +
                              " AND n.nspname !~ '^pg_toast'"
                              " AND (n.nspname !~ '^pg_temp_' OR pg_catalog.pg_table_is_visible(c.oid))");
    });
    std::vector<std::string> names;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        const bool system = *PQgetvalue(r.get(), i, 3) == 't';
        if (system && !options.systemTables) continue;
        const bool visible = *PQgetvalue(r.get(), i, 2) == 't';
        std::string name = visible ? std::string(PQgetvalue(r.get(), i, 1))
                                   : std::string(PQgetvalue(r.get(), i, 0)) + "." + PQgetvalue(r.get(), i, 1);
        if (MatchesPattern(name, options.pattern)) names.push_back(std::move(name));
    }
    // The search path's tables first, then the others by schema.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const bool qa = a.find('.') != std::string::npos, qb = b.find('.') != std::string::npos;
        return qa != qb ? qb : a < b;
    });
    return names;
}

std::optional<TableRef> PostgresConnection::resolveTable(const std::string& table) {
    Params params;
    params.add(Value::string(table));
    Result r = session_->unit([&] {
        return session_->exec(
            std::string("SELECT n.nspname, c.relname, c.oid, c.relkind,"
                        " CASE WHEN c.relname = $1 AND pg_catalog.pg_table_is_visible(c.oid) THEN 0"
                        " WHEN n.nspname || '.' || c.relname = $1 THEN 1"
                        " WHEN lower(c.relname) = lower($1) AND pg_catalog.pg_table_is_visible(c.oid) THEN 2 END AS rank"
                        " FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
                        " WHERE c.relkind IN ") +
                kRelationKinds +
                " AND (c.relname = $1 OR n.nspname || '.' || c.relname = $1 OR lower(c.relname) = lower($1))"
                " ORDER BY rank, c.relname LIMIT 2",
            params);
    });
    // A table outside the search path goes by its schema-qualified name only.
    int n = PQntuples(r.get());
    while (n > 0 && PQgetisnull(r.get(), n - 1, 4)) --n;
    if (n == 0) return std::nullopt;
    // A name in other letter case must name one table only.
    if (*PQgetvalue(r.get(), 0, 4) == '2' && n > 1) return std::nullopt;
    return TableRef{PQgetvalue(r.get(), 0, 0), PQgetvalue(r.get(), 0, 1), oidAt(r.get(), 0, 2), *PQgetvalue(r.get(), 0, 3)};
}

TableRef PostgresConnection::requireTable(const std::string& table) {
    auto ref = resolveTable(table);
    if (!ref) throw EDatabaseError("Table does not exist: " + table);
    return *ref;
}

Result PostgresConnection::runStatement(const std::string& sql) {
    if (steersTransaction(sql::SignificantTokens(sql, sql::kPostgres))) return session_->exec(sql);
    return session_->unit([&] { return session_->exec(sql); });
}

ExecResult PostgresConnection::execute(const std::string& sql, bool requestLive) {
    std::vector<std::string> statements = sql::SplitStatements(sql, sql::kPostgres);
    if (statements.empty()) throw EDatabaseError("No SQL statement available.");
    // Several statements run in order; the last one answers.
    for (std::size_t i = 0; i + 1 < statements.size(); ++i) runStatement(statements[i]);
    return runLast(statements.back(), requestLive);
}

bool PostgresConnection::plansOneRow(const std::string& sql) {
    try {
        Result r = session_->unit([&] { return session_->exec("EXPLAIN (FORMAT JSON) " + sql); });
        return PQntuples(r.get()) > 0 && sql::PlanAnswersOneRow(PQgetvalue(r.get(), 0, 0));
    } catch (const EDatabaseError&) {
        return false;  // the statement's own error surfaces where it runs
    }
}

ExecResult PostgresConnection::runLast(const std::string& sql, bool requestLive) {
    ExecResult result;
    const std::vector<Token> tokens = sql::SignificantTokens(sql, sql::kPostgres);
    if (sql::IsQuery(tokens)) {
        // A query of one row at most (a record count) runs as it is: the server plans no
        // parallel workers for a cursor, and one row needs none.
        if (!requestLive && sql::CallsAnAggregate(tokens) && plansOneRow(sql)) {
            result.cursor = std::make_unique<ResultCursor>(*session_, runStatement(sql));
            return result;
        }
        if (requestLive)
            if (auto plan = PlanLiveSelect(*session_, sql)) {
                try {
                    result.cursor = std::make_unique<ServerCursor>(session_, plan->sql, std::move(plan->target));
                    return result;
                } catch (const EDatabaseError&) {
                    // Read-only, then; the statement's own errors surface below.
                }
            }
        try {
            result.cursor = std::make_unique<ServerCursor>(session_, sql, std::nullopt);
            return result;
        } catch (const EDatabaseError& e) {
            // Queries that a cursor cannot hold (SELECT ... INTO, FOR UPDATE outside a
            // transaction, data-modifying WITH) run as they are; any other failure is the query's.
            if (e.Code() != "0A000" && e.Code() != "42601") throw;
        }
    }
    Result r = runStatement(sql);
    if (PQresultStatus(r.get()) == PGRES_TUPLES_OK) {
        result.cursor = std::make_unique<ResultCursor>(*session_, std::move(r));
    } else {
        result.rowsAffected = std::strtoll(PQcmdTuples(r.get()), nullptr, 10);
    }
    return result;
}

std::unique_ptr<Cursor> PostgresConnection::openTable(const std::string& table) {
    TableRef ref = requireTable(table);
    return std::move(runLast("SELECT * FROM " + ref.quoted(), true).cursor);
}

bool PostgresConnection::tableExists(const std::string& table) { return resolveTable(table).has_value(); }

void PostgresConnection::createTable(const std::string& table, const std::vector<TFieldDef>& fields) {
    if (fields.empty()) throw EDatabaseError("Cannot create the table " + table + " without fields");
    // "schema.name" goes into that schema when it exists; any other name is the table's own.
    std::string target = QuoteIdentifier(table);
    if (std::size_t dot = table.find('.'); dot != std::string::npos) {
        Params params;
        params.add(Value::string(table.substr(0, dot)));
        Result r =
            session_->unit([&] { return session_->exec("SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = $1", params); });
        if (PQntuples(r.get()) == 1)
            target = QuoteIdentifier(table.substr(0, dot)) + "." + QuoteIdentifier(table.substr(dot + 1));
    }
    std::string sql = "CREATE TABLE " + target + " (";
    for (std::size_t i = 0; i < fields.size(); ++i)
        sql += (i ? ", " : "") + QuoteIdentifier(fields[i].Name) + " " + ColumnTypeFor(fields[i]);
    session_->unit([&] { session_->exec(sql + ")"); });
}

void PostgresConnection::dropTable(const std::string& table) {
    TableRef ref = requireTable(table);
    const char* what = ref.kind == 'v'   ? "VIEW"
                       : ref.kind == 'm' ? "MATERIALIZED VIEW"
                       : ref.kind == 'f' ? "FOREIGN TABLE"
                                         : "TABLE";
    session_->unit([&] { session_->exec(std::string("DROP ") + what + " " + ref.quoted()); });
}

std::optional<bool> PostgresConnection::statementReads(const std::string& sql, const std::string& table) {
    const auto ref = resolveTable(table);
    if (!ref) return false;
    // The planner names every relation a query scans, those under its views included: each
    // scan node of the verbose JSON plan has "Relation Name" followed by its "Schema".
    std::string plan;
    try {
        Result r = session_->unit([&] { return session_->exec("EXPLAIN (VERBOSE, FORMAT JSON) " + sql); });
        if (PQntuples(r.get()) < 1) return std::nullopt;
        plan = PQgetvalue(r.get(), 0, 0);
    } catch (const EDatabaseError&) {
        return std::nullopt;
    }
    const auto quoted = [](const std::string& s) {
        std::string out = "\"";
        for (char c : s) out += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
        return out + "\"";
    };
    const std::string name = "\"Relation Name\": " + quoted(ref->name);
    const std::string schema = "\"Schema\": " + quoted(ref->schema);
    for (std::size_t at = plan.find(name); at != std::string::npos; at = plan.find(name, at + 1)) {
        const std::size_t next = plan.find("\"Schema\": ", at);
        if (next != std::string::npos && plan.compare(next, schema.size(), schema) == 0) return true;
    }
    return false;
}

void PostgresConnection::renameTable(const std::string& from, const std::string& to) {
    const TableRef ref = requireTable(from);
    // The new name stays in the table's schema: a schema part of it that names that schema goes.
    const std::string prefix = ref.schema + ".";
    const std::string name = to.compare(0, prefix.size(), prefix) == 0 ? to.substr(prefix.size()) : to;
    session_->unit([&] { session_->exec("ALTER TABLE " + ref.quoted() + " RENAME TO " + QuoteIdentifier(name)); });
}

namespace {

class TransactionOfTheRead : public ReadThrough {
public:
    explicit TransactionOfTheRead(std::shared_ptr<Session> session) : session_(std::move(session)) {
        // One snapshot for every statement of the read: a move that starts again from the first
        // row (a new COPY of the query) reads the rows its first pass read.
        session_->exec("BEGIN ISOLATION LEVEL REPEATABLE READ");
        session_->setReadsThrough(true);
    }
    ~TransactionOfTheRead() override {
        session_->setReadsThrough(false);
        // It only read; a connection gone or a transaction ended meanwhile leaves nothing to end.
        try {
            if (PQstatus(session_->conn()) == CONNECTION_OK && session_->inTransaction()) session_->exec("COMMIT");
        } catch (...) {
        }
    }

private:
    std::shared_ptr<Session> session_;
};

}  // namespace

std::unique_ptr<ReadThrough> PostgresConnection::readThrough() {
    if (inTransaction()) return nullptr;
    return std::make_unique<TransactionOfTheRead>(session_);
}

void PostgresConnection::startTransaction(TTransIsolation isolation) {
    if (inTransaction()) throw EDatabaseError("A transaction is already active on the database " + alias_);
    // PostgreSQL reads nothing uncommitted: dirty read runs as read committed, which holds more.
    const char* level = isolation == tiRepeatableRead  ? "REPEATABLE READ"
                        : isolation == tiReadCommitted ? "READ COMMITTED"
                                                       : "READ UNCOMMITTED";
    session_->exec(std::string("BEGIN ISOLATION LEVEL ") + level);
}

void PostgresConnection::commit() {
    if (!inTransaction()) throw EDatabaseError("No transaction is active on the database " + alias_);
    if (PQtransactionStatus(session_->conn()) == PQTRANS_INERROR) {
        // COMMIT of a failed transaction rolls it back; that must not pass for a commit.
        session_->exec("ROLLBACK");
        throw EDatabaseError("The transaction on the database " + alias_ + " had failed and was rolled back");
    }
    session_->exec("COMMIT");
}

void PostgresConnection::rollback() {
    if (!inTransaction()) throw EDatabaseError("No transaction is active on the database " + alias_);
    session_->exec("ROLLBACK");
}

}  // namespace db::postgres
