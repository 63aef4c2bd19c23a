#include "db/drivers/postgres/pg_cursor.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "db/drivers/postgres/pg_types.h"
#include "db/sql/lexer.h"

namespace db::postgres {

using sql::QuoteIdentifier;

namespace {

const char* kGone = "Record not found: another user changed or deleted it.";

// Reads (and counts) outside a transaction that each run the query anew before one held cursor
// takes over: enough for a first screen, its count and a look at the end, few enough that a
// query that must sort its whole result is not sorted again and again.
constexpr int kBriefReads = 3;
// Reads of this many rows or more, forward one after the other, have the next read's rows asked
// for while the caller works on theirs.
constexpr std::size_t kReadAheadRows = 1000;

// Whether a query calls no function by name: one that does may have effects beyond its rows
// (nextval, a function that writes), which a query run anew for each read would repeat. A name
// before '(' that is one of these words is SQL's own syntax, not a call.
bool callsNoFunction(const std::string& sql) {
    static const char* const kSyntax[] = {"IN",    "EXISTS", "AND",  "OR",      "NOT",  "ON",   "WHERE", "SELECT",
                                          "FROM",  "JOIN",   "AS",   "VALUES",  "ANY",  "ALL",  "SOME",  "USING",
                                          "BY",    "WITH",   "THEN", "ELSE",    "WHEN", "CASE", "IS",    "BETWEEN",
                                          "LIKE",  "ILIKE",  "HAVING", "LATERAL", "UNION", "EXCEPT", "INTERSECT"};
    using sql::TokenKind;
    const std::vector<sql::Token> tokens = sql::SignificantTokens(sql, sql::kPostgres);
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (!tokens[i + 1].isPunct('(')) continue;
        if (tokens[i].kind == TokenKind::QuotedIdentifier) return false;
        if (tokens[i].kind != TokenKind::Word) continue;
        bool syntax = false;
        for (const char* word : kSyntax) syntax = syntax || tokens[i].isKeyword(word);
        if (!syntax) return false;
    }
    return true;
}

std::string columnList(const std::vector<std::string>& columns) {
    std::string out;
    for (const auto& c : columns) out += (out.empty() ? "" : ", ") + QuoteIdentifier(c);
    return out;
}

}  // namespace

std::vector<TFieldDef> FieldDefsOf(Session& session, const PGresult* result, int count) {
    std::vector<TFieldDef> fields;
    for (int i = 0; i < count; ++i) {
        Oid type = PQftype(result, i);
        TFieldDef f = FieldDefForType(type, PQfmod(result, i), NeedsCategory(type) ? session.typeCategory(type) : 'U');
        f.FieldNo = i + 1;
        f.Name = PQfname(result, i);
        fields.push_back(f);
    }
    return fields;
}

// ---- ServerCursor ----

ServerCursor::ServerCursor(std::shared_ptr<Session> session, std::string sql, std::optional<LiveTarget> live)
    : session_(std::move(session)), sql_(std::move(sql)), live_(std::move(live)), rerunnable_(callsNoFunction(sql_)) {
    if (session_->inTransaction() || !rerunnable_) {
        declare();
        describe(name_);
    } else {
        // Declared here only to be described (and to fail here when the statement does): closed
        // before its transaction ends, the server never runs it.
        session_->atomic([&] {
            const std::string probe = session_->newCursorName();
            session_->exec("DECLARE " + probe + " SCROLL CURSOR WITH HOLD FOR " + sql_);
            describe(probe);
            session_->exec("CLOSE " + probe);
        });
        next_ = 0;
    }
}

void ServerCursor::describe(const std::string& cursor) {
    Result described(PQdescribePortal(session_->conn(), cursor.c_str()));
    session_->check(described.get());
    int n = PQnfields(described.get()) - (live_ ? static_cast<int>(live_->keyColumns.size()) : 0);
    fields_ = FieldDefsOf(*session_, described.get(), n);
    for (int i = 0; i < PQnfields(described.get()); ++i) types_.push_back(PQftype(described.get(), i));
    if (live_)
        for (std::size_t i = 0; i < fields_.size() && i < live_->autoIncrement.size(); ++i)
            if (live_->autoIncrement[i] && (fields_[i].DataType == ftInteger || fields_[i].DataType == ftSmallint))
                fields_[i].DataType = ftAutoInc;
}

ServerCursor::~ServerCursor() {
    try {
        copy_.reset();
        session_->settleAhead();
        close();
    } catch (...) {
        // The connection may be gone; the server drops its cursors with it.
    }
}

void ServerCursor::declare() {
    name_ = session_->newCursorName();
    hold_ = !session_->inTransaction();
    session_->unit([&] { session_->exec("DECLARE " + name_ + " SCROLL CURSOR " + (hold_ ? "WITH HOLD " : "") + "FOR " + sql_); });
    declared_ = true;
    declaredIn_ = session_->transactionsEnded();
    next_ = 0;
}

void ServerCursor::ensureDeclared() {
    // A cursor of a transaction ended with it.
    if (declared_ && !hold_ && declaredIn_ != session_->transactionsEnded()) declared_ = false;
    if (!declared_) {
        declare();
        count_.reset();
    }
}

void ServerCursor::close() {
    copy_.reset();
    session_->settleAhead();
    ahead_.reset();
    if (!declared_) return;
    declared_ = false;
    if (!hold_ && declaredIn_ != session_->transactionsEnded()) return;
    if (PQstatus(session_->conn()) != CONNECTION_OK) return;
    session_->unit([&] { session_->exec("CLOSE " + name_); });
}

void ServerCursor::afterWrite() {
    close();
    count_.reset();
    next_ = -1;
}

Row ServerCursor::readRow(const PGresult* result, int row, int from) const {
    Row out;
    out.reserve(fields_.size());
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        int col = from + static_cast<int>(i);
        if (PQgetisnull(result, row, col))
            out.emplace_back();
        else
            out.push_back(
                ReadText(std::string_view(PQgetvalue(result, row, col), static_cast<std::size_t>(PQgetlength(result, row, col))),
                         PQftype(result, col), fields_[i]));
    }
    return out;
}

bool ServerCursor::readsBriefly() {
    if (session_->inTransaction()) return false;
    // A cursor of a transaction that ended is gone; a held one stays until closed.
    if (declared_ && !hold_ && declaredIn_ != session_->transactionsEnded()) declared_ = false;
    if (declared_) return false;
    if (briefReads_ >= kBriefReads || !rerunnable_) {
        declare();
        return false;
    }
    ++briefReads_;
    return true;
}

Result ServerCursor::readBriefly(const std::function<std::string(const std::string&)>& move) {
    return session_->atomic([&] {
        const std::string name = session_->newCursorName();
        session_->exec("DECLARE " + name + " SCROLL CURSOR WITH HOLD FOR " + sql_);
        Result r = session_->exec(move(name));
        session_->exec("CLOSE " + name);
        return r;
    });
}

std::size_t ServerCursor::read(std::int64_t first, std::size_t count, std::vector<Row>& rows, std::vector<RowKey>* keys) {
    if (count == 0 || first < 0 || (count_ && first >= *count_)) return 0;
    if (auto copied = readCopied(first, count, rows, keys)) return *copied;
    // MOVE ABSOLUTE n leaves the cursor on the n-th row (1-based), so FETCH answers row n (0-based).
    const auto fetch = [&](const std::string& cursor) {
        return (first > 0 ? "MOVE ABSOLUTE " + std::to_string(first) + " IN " + cursor + "; " : std::string()) +
               "FETCH FORWARD " + std::to_string(count) + " FROM " + cursor;
    };
    Result r;
    if (readsBriefly()) {
        r = readBriefly(fetch);
    } else if (auto ahead = takeAhead(first, count)) {
        r = std::move(*ahead);
        session_->check(r.get());
    } else {
        ensureDeclared();
        std::string sql;
        if (next_ != first) sql = "MOVE ABSOLUTE " + std::to_string(first) + " IN " + name_ + "; ";
        sql += "FETCH FORWARD " + std::to_string(count) + " FROM " + name_;
        r = session_->unit([&] { return session_->exec(sql); });
    }
    const int n = PQntuples(r.get());
    // The next rows are asked for before these are made values, so that the server makes them
    // meanwhile.
    if (static_cast<std::size_t>(n) < count) {
        count_ = first + n;
        next_ = -1;  // past the end
    } else {
        next_ = first + n;
        readAhead(count);
    }
    const int keyFrom = static_cast<int>(fields_.size());
    for (int i = 0; i < n; ++i) {
        rows.push_back(readRow(r.get(), i, 0));
        if (keys && live_) {
            RowKey key;
            for (std::size_t k = 0; k < live_->keyColumns.size(); ++k) {
                int col = keyFrom + static_cast<int>(k);
                key.push_back(PQgetisnull(r.get(), i, col)
                                  ? Value()
                                  : ReadText(PQgetvalue(r.get(), i, col), PQftype(r.get(), col), TFieldDef{}));
            }
            keys->push_back(std::move(key));
        }
    }
    return static_cast<std::size_t>(n);
}

std::optional<std::size_t> ServerCursor::readCopied(std::int64_t first, std::size_t count, std::vector<Row>& rows,
                                                    std::vector<RowKey>* keys) {
    // Only long reads (a batch move's), of values alone. The window's short reads between them
    // go through the cursor; the COPY then sets its rest aside and goes on from there.
    if (keys || count < kReadAheadRows) return std::nullopt;
    if (copy_ && (first != copyNext_ || copy_->stopped())) copy_.reset();
    // From the first row, of a query that may run again, in a transaction that only reads it
    // through.
    if (!copy_ && first == 0 && rerunnable_ && session_->readsThrough()) {
        session_->settleAhead();
        aheadSent_ = false;
        ahead_.reset();
        copy_ = CopyReader::Start(session_, sql_, types_, fields_);
        copyNext_ = 0;
    }
    if (!copy_) return std::nullopt;
    std::size_t n = 0;
    try {
        n = copy_->read(count, rows);
    } catch (...) {
        copy_.reset();
        throw;
    }
    // At its end the COPY stays, answering no more rows: the cursor's own rows past them may be
    // others (its query ran at another moment).
    copyNext_ += static_cast<std::int64_t>(n);
    return n;
}

void ServerCursor::readAhead(std::size_t count) {
    // Only long reads (a batch move's; the window's are short) where a failed FETCH aborts no
    // transaction that anyone goes on with: of a held cursor outside a transaction, or in a
    // transaction that only reads through.
    if (count < kReadAheadRows || !declared_) return;
    if (session_->inTransaction() ? !session_->readsThrough() : !hold_) return;
    aheadAt_ = next_;
    aheadCount_ = count;
    aheadSent_ = true;
    session_->sendAhead("FETCH FORWARD " + std::to_string(count) + " FROM " + name_, [this](Result r) {
        // The server's cursor moved by what it answered.
        const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        next_ = status == PGRES_TUPLES_OK && static_cast<std::size_t>(PQntuples(r.get())) == aheadCount_
                    ? aheadAt_ + static_cast<std::int64_t>(aheadCount_)
                    : -1;
        ahead_ = std::move(r);
    });
}

std::optional<Result> ServerCursor::takeAhead(std::int64_t first, std::size_t count) {
    if (!aheadSent_) return std::nullopt;
    aheadSent_ = false;
    session_->settleAhead();
    std::optional<Result> ahead = std::exchange(ahead_, std::nullopt);
    if (!ahead || first != aheadAt_ || count != aheadCount_ || !declared_) return std::nullopt;
    return ahead;
}

std::int64_t ServerCursor::rowCount() {
    if (count_) return *count_;
    // The server counts the rows while it passes over them; none is sent.
    Result r;
    if (readsBriefly()) {
        r = readBriefly([](const std::string& cursor) { return "MOVE FORWARD ALL IN " + cursor; });
    } else {
        ensureDeclared();
        r = session_->unit([&] { return session_->exec("MOVE ABSOLUTE 0 IN " + name_ + "; MOVE FORWARD ALL IN " + name_); });
    }
    count_ = std::strtoll(PQcmdTuples(r.get()), nullptr, 10);
    next_ = -1;
    return *count_;
}

std::string ServerCursor::keyCondition(Params& params, const RowKey& key, int& next) const {
    std::string where;
    for (std::size_t k = 0; k < live_->keyColumns.size(); ++k) {
        where += (k ? " AND " : " WHERE ") + QuoteIdentifier(live_->keyColumns[k]) + " = $" + std::to_string(next++);
        params.add(key.at(k), live_->keyTypes[k]);
    }
    return where;
}

RowKey ServerCursor::insertRow(const Row& values, const std::vector<bool>& assigned) {
    if (!live_) return Cursor::insertRow(values, assigned);
    std::string columns, placeholders;
    Params params;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (i < assigned.size() && !assigned[i]) continue;
        columns += (columns.empty() ? "" : ", ") + QuoteIdentifier(live_->columns[i]);
        params.add(values.at(i), live_->columnTypes[i]);
        placeholders += (placeholders.empty() ? "$" : ", $") + std::to_string(params.count());
    }
    std::string sql = "INSERT INTO " + live_->table +
                      (columns.empty() ? " DEFAULT VALUES" : " (" + columns + ") VALUES (" + placeholders + ")") + " RETURNING " +
                      columnList(live_->keyColumns);
    Result r = session_->unit([&] { return session_->exec(sql, params); });
    RowKey key;
    for (std::size_t k = 0; k < live_->keyColumns.size(); ++k)
        key.push_back(ReadText(PQgetvalue(r.get(), 0, static_cast<int>(k)), PQftype(r.get(), static_cast<int>(k)), TFieldDef{}));
    renamed_.Clear();  // every row is read again after an insert
    afterWrite();
    return key;
}

void ServerCursor::updateRow(const RowKey& key, const Row& values, const std::vector<bool>& changed) {
    if (!live_) return Cursor::updateRow(key, values, changed);
    std::string sets;
    Params params;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (i < changed.size() && !changed[i]) continue;
        params.add(values.at(i), live_->columnTypes[i]);
        sets += (sets.empty() ? "" : ", ") + QuoteIdentifier(live_->columns[i]) + " = $" + std::to_string(params.count());
    }
    if (sets.empty()) return;
    const RowKey current = renamed_.Current(key);
    int next = params.count() + 1;
    std::string sql = "UPDATE " + live_->table + " SET " + sets + keyCondition(params, current, next) + " RETURNING " +
                      columnList(live_->keyColumns);
    Result r = session_->unit([&] { return session_->exec(sql, params); });
    if (PQntuples(r.get()) == 0) throw EDatabaseError(kGone);
    RowKey now;
    for (std::size_t k = 0; k < live_->keyColumns.size(); ++k)
        now.push_back(ReadText(PQgetvalue(r.get(), 0, static_cast<int>(k)), PQftype(r.get(), static_cast<int>(k)), TFieldDef{}));
    // The row keeps being found by the key it was read with.
    if (!(now == current)) renamed_.Follow(key, now);
    afterWrite();
}

void ServerCursor::deleteRow(const RowKey& key) {
    if (!live_) return Cursor::deleteRow(key);
    Params params;
    int next = 1;
    std::string sql = "DELETE FROM " + live_->table + keyCondition(params, renamed_.Current(key), next);
    Result r = session_->unit([&] { return session_->exec(sql, params); });
    if (std::strtoll(PQcmdTuples(r.get()), nullptr, 10) == 0) throw EDatabaseError(kGone);
    renamed_.Clear();  // every row is read again after a delete
    afterWrite();
}

bool ServerCursor::fetchRow(const RowKey& key, Row& row) {
    if (!live_) return false;
    Params params;
    int next = 1;
    std::string sql =
        "SELECT " + columnList(live_->columns) + " FROM " + live_->table + keyCondition(params, renamed_.Current(key), next);
    Result r = session_->unit([&] { return session_->exec(sql, params); });
    if (PQntuples(r.get()) == 0) return false;
    row = readRow(r.get(), 0, 0);
    return true;
}

// ---- ResultCursor ----

ResultCursor::ResultCursor(Session& session, Result result) : result_(std::move(result)) {
    fields_ = FieldDefsOf(session, result_.get(), PQnfields(result_.get()));
}

std::size_t ResultCursor::read(std::int64_t first, std::size_t count, std::vector<Row>& rows, std::vector<RowKey>*) {
    const std::int64_t total = PQntuples(result_.get());
    std::size_t n = 0;
    for (std::int64_t r = first; r >= 0 && r < total && n < count; ++r, ++n) {
        Row row;
        for (int c = 0; c < PQnfields(result_.get()); ++c) {
            if (PQgetisnull(result_.get(), static_cast<int>(r), c))
                row.emplace_back();
            else
                row.push_back(
                    ReadText(std::string_view(PQgetvalue(result_.get(), static_cast<int>(r), c),
                                              static_cast<std::size_t>(PQgetlength(result_.get(), static_cast<int>(r), c))),
                             PQftype(result_.get(), c), fields_[static_cast<std::size_t>(c)]));
        }
        rows.push_back(std::move(row));
    }
    return n;
}

}  // namespace db::postgres
