/*
 * Serves rows by index from a statement that SQLite can only step forward. read() calls seek() to
 * reach the first row wanted, by stepping or by preparing the query again at an offset, and then
 * steps on row by row. The position lives in stmt_, rowIndex_, atEnd_ and count_, which have to
 * change together. On a live cursor column 0 is the rowid: it is hidden from the fields and given
 * out as the row key, by which the write methods find their row. After a write, afterWrite() drops
 * the position so that the next read sees the new data.
 */
#include "db/sqlhost/sqlite_cursor.h"

#include "db/sql/lexer.h"
#include "db/sqlhost/sqlite_types.h"

namespace db::sqlite {

// Compiles the first statement of the text and sets `tail` to the offset just past it. Text with
// nothing but blanks and comments is no error and gives an empty Statement, which the caller has
// to test for.
Statement Prepare(sqlite3* db, const std::string& sql, std::size_t* tail) {
    sqlite3_stmt* raw = nullptr;
    const char* rest = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, &rest) != SQLITE_OK) {
        sqlite3_finalize(raw);
        Fail(db);
    }
    if (tail) *tail = rest ? static_cast<std::size_t>(rest - sql.c_str()) : sql.size();
    return Statement(raw);
}

void Exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        // Copied before the free below, since SQLite allocated the text and it is gone afterwards.
        std::string message = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw SqliteError(db, message);
    }
}

namespace {

// A statement can be wrapped as "SELECT ... FROM (statement)" when it is a query.
bool isQuery(const std::string& sql) {
    auto tokens = sql::SignificantTokens(sql, sql::kSqlite);
    return !tokens.empty() && (tokens[0].isKeyword("SELECT") || tokens[0].isKeyword("WITH") || tokens[0].isKeyword("VALUES"));
}

}  // namespace

SqliteCursor::SqliteCursor(sqlite3* db, std::string sql, Statement stmt, std::optional<LiveTarget> live)
    : db_(db), sql_(std::move(sql)), stmt_(std::move(stmt)), live_(std::move(live)) {
    firstField_ = live_ ? 1 : 0;
    wrappable_ = isQuery(sql_);
    int n = sqlite3_column_count(stmt_.get());
    bool needFirstRow = false;
    for (int i = firstField_; i < n; ++i) {
        const char* decl = sqlite3_column_decltype(stmt_.get(), i);
        TFieldDef f = decl && *decl ? FieldDefForDeclaredType(decl) : TFieldDef{};
        if (!decl || !*decl) needFirstRow = true;
        // Numbered from 1 without the rowid: column 1 of a live result and column 0 of a plain one
        // both become field 1.
        f.FieldNo = i - firstField_ + 1;
        f.Name = sqlite3_column_name(stmt_.get(), i);
        fields_.push_back(f);
    }
    if (live_) {
        // INTEGER PRIMARY KEY AUTOINCREMENT columns are the database's own counters.
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            // Result column i + 1 matches live_->columns[i], because the rowid takes column 0.
            const char* table = sqlite3_column_table_name(stmt_.get(), static_cast<int>(i) + 1);
            const char* schema = sqlite3_column_database_name(stmt_.get(), static_cast<int>(i) + 1);
            int autoinc = 0, primary = 0;
            if (table && schema &&
                sqlite3_table_column_metadata(db_, schema, table, live_->columns[i].c_str(), nullptr, nullptr, nullptr,
                                              &primary, &autoinc) == SQLITE_OK &&
                autoinc)
                fields_[i].DataType = ftAutoInc;
        }
    }
    // An expression has no declared type. The row fetched for this stays current, so a read that
    // begins with it need not run the query again.
    if (needFirstRow) {
        // Columns without a declared type take the type of their first value.
        step();
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const char* decl = sqlite3_column_decltype(stmt_.get(), static_cast<int>(i) + firstField_);
            if (decl && *decl) continue;
            // An empty result or a null in the first row tells nothing about the type, so the
            // column counts as text.
            int cls = atEnd_ ? SQLITE_TEXT : sqlite3_column_type(stmt_.get(), static_cast<int>(i) + firstField_);
            TFieldDef f = FieldDefForStorageClass(cls == SQLITE_NULL ? SQLITE_TEXT : cls);
            fields_[i].DataType = f.DataType;
            fields_[i].Size = f.Size;
            fields_[i].Integer64 = f.Integer64;
        }
    }
}

void SqliteCursor::step() {
    if (atEnd_) return;
    int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) {
        ++rowIndex_;
        return;
    }
    if (rc == SQLITE_DONE) {
        atEnd_ = true;
        count_ = rowIndex_ + 1;
        return;
    }
    // The message is taken before the statement is released, so that the release cannot affect it.
    EDatabaseError failure = SqliteError(db_, sqlite3_errmsg(db_));
    // A rollback aborts running statements; the next read starts a fresh one.
    stmt_.reset();
    throw failure;
}

void SqliteCursor::restart(std::int64_t offset) {
    // The newline before the parenthesis ends a trailing "--" comment, which would otherwise
    // swallow it. LIMIT -1 means no limit and is there because SQLite takes OFFSET only with a
    // LIMIT. For offset 300 rowIndex_ is set to 299, so the next step lands on row 300. A
    // statement that cannot be wrapped starts at the top, and seek() steps through the rows before
    // the target.
    if (offset > 0 && wrappable_) {
        stmt_ = Prepare(db_, "SELECT * FROM (" + sql_ + "\n) LIMIT -1 OFFSET " + std::to_string(offset));
        rowIndex_ = offset - 1;
    } else {
        stmt_ = Prepare(db_, sql_);
        rowIndex_ = -1;
    }
    atEnd_ = false;
}

void SqliteCursor::seek(std::int64_t index) {
    // Forward within a short distance: step; otherwise start over at the row.
    // A statement part way through its rows that is no longer busy was reset under us (a DROP
    // TABLE stops every reader of the connection): it starts over at the row.
    const bool stopped = stmt_ && !atEnd_ && rowIndex_ >= 0 && !sqlite3_stmt_busy(stmt_.get());
    // From row 10, row 200 is reached by 190 steps, while row 300 is 290 away and starts over. At
    // the end rowIndex_ still names the last row, but the statement no longer holds it, so reading
    // even that row again needs a restart.
    if (!stmt_ || stopped || rowIndex_ > index || (atEnd_ && index < rowIndex_ + 1) || index - rowIndex_ > 256) {
        // With the count known, an index past the end is settled without running the query.
        if (count_ && index >= *count_) {
            atEnd_ = true;
            return;
        }
        restart(index);
    }
    while (!atEnd_ && rowIndex_ < index) step();
}

void SqliteCursor::readCurrent(Row& row, std::vector<RowKey>* keys) {
    row.clear();
    row.reserve(fields_.size());
    for (std::size_t i = 0; i < fields_.size(); ++i)
        row.push_back(ReadColumn(stmt_.get(), static_cast<int>(i) + firstField_, fields_[i]));
    // Added for each row read, so the keys stay in step with the rows appended by read().
    if (keys && live_) keys->push_back(RowKey{Value::integer(sqlite3_column_int64(stmt_.get(), 0))});
}

std::size_t SqliteCursor::read(std::int64_t first, std::size_t count, std::vector<Row>& rows,
                               std::vector<RowKey>* keys) {
    // Returns before seek(), so the current position is kept.
    if (count == 0 || (count_ && first >= *count_)) return 0;
    seek(first);
    std::size_t n = 0;
    while (!atEnd_ && n < count) {
        rows.emplace_back();
        readCurrent(rows.back(), keys);
        ++n;
        // Leaves the statement on the row after the last one returned: reading 50 rows from 0 ends
        // on row 50, and a following read from 50 goes on without a restart.
        step();
    }
    return n;
}

std::int64_t SqliteCursor::rowCount() {
    if (count_) return *count_;
    if (wrappable_) {
        // Counted by a statement of its own, so the cursor keeps its place. The result is kept
        // until the next write.
        Statement s = Prepare(db_, "SELECT count(*) FROM (" + sql_ + "\n)");
        if (sqlite3_step(s.get()) != SQLITE_ROW) Fail(db_);
        count_ = sqlite3_column_int64(s.get(), 0);
    } else {
        Statement s = Prepare(db_, sql_);
        std::int64_t n = 0;
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) ++n;
        if (rc != SQLITE_DONE) Fail(db_);
        count_ = n;
    }
    return *count_;
}

void SqliteCursor::afterWrite() {
    // Without a statement, seek() prepares the query again. The write may have changed the order
    // or number of rows, so an index can mean another row afterwards.
    stmt_.reset();
    count_.reset();
    atEnd_ = false;
    rowIndex_ = -1;
}

RowKey SqliteCursor::insertRow(const Row& values, const std::vector<bool>& assigned) {
    if (!live_) return Cursor::insertRow(values, assigned);
    std::string cols, params;
    std::vector<const Value*> bound;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        // Unassigned fields are left out of the INSERT so that the table's defaults apply to them,
        // which a bound null would prevent. Fields beyond the end of `assigned` count as assigned.
        if (i < assigned.size() && !assigned[i]) continue;
        if (!cols.empty()) {
            cols += ", ";
            params += ", ";
        }
        cols += sql::QuoteIdentifier(live_->columns[i]);
        params += "?";
        bound.push_back(&values.at(i));
    }
    // With no field assigned, an empty column list would not be valid SQL in SQLite.
    std::string text = cols.empty() ? "INSERT INTO " + live_->table + " DEFAULT VALUES"
                                    : "INSERT INTO " + live_->table + " (" + cols + ") VALUES (" + params + ")";
    Statement s = Prepare(db_, text);
    for (std::size_t i = 0; i < bound.size(); ++i) BindValue(s.get(), static_cast<int>(i) + 1, *bound[i]);
    if (sqlite3_step(s.get()) != SQLITE_DONE) Fail(db_);
    afterWrite();
    return RowKey{Value::integer(sqlite3_last_insert_rowid(db_))};
}

void SqliteCursor::updateRow(const RowKey& key, const Row& values, const std::vector<bool>& changed) {
    if (!live_) return Cursor::updateRow(key, values, changed);
    std::string sets;
    std::vector<const Value*> bound;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (i < changed.size() && !changed[i]) continue;
        if (!sets.empty()) sets += ", ";
        sets += sql::QuoteIdentifier(live_->columns[i]) + " = ?";
        bound.push_back(&values.at(i));
    }
    // Nothing changed means no write, and the cursor keeps its position.
    if (sets.empty()) return;
    Statement s = Prepare(db_, "UPDATE " + live_->table + " SET " + sets + " WHERE " + live_->rowidName + " = ?");
    int n = 0;
    for (const Value* v : bound) BindValue(s.get(), ++n, *v);
    // The key comes last, as in the text: with two changed columns they are parameters 1 and 2 and
    // the key is 3.
    BindValue(s.get(), ++n, key.at(0));
    if (sqlite3_step(s.get()) != SQLITE_DONE) Fail(db_);
    // The statement succeeds even when no row has this rowid; the count of changes is what tells.
    if (sqlite3_changes(db_) == 0) throw EDatabaseError("Record not found: another user changed or deleted it.");
    afterWrite();
}

void SqliteCursor::deleteRow(const RowKey& key) {
    if (!live_) return Cursor::deleteRow(key);
    Statement s = Prepare(db_, "DELETE FROM " + live_->table + " WHERE " + live_->rowidName + " = ?");
    BindValue(s.get(), 1, key.at(0));
    if (sqlite3_step(s.get()) != SQLITE_DONE) Fail(db_);
    if (sqlite3_changes(db_) == 0) throw EDatabaseError("Record not found: another user changed or deleted it.");
    afterWrite();
}

// Reads one row by its key through a separate statement, so the cursor does not move. False means
// the row is gone or the cursor is not live, and `row` is then left as it was.
bool SqliteCursor::fetchRow(const RowKey& key, Row& row) {
    if (!live_) return false;
    std::string cols;
    for (const auto& c : live_->columns) cols += (cols.empty() ? "" : ", ") + sql::QuoteIdentifier(c);
    Statement s = Prepare(db_, "SELECT " + cols + " FROM " + live_->table + " WHERE " + live_->rowidName + " = ?");
    BindValue(s.get(), 1, key.at(0));
    int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE) return false;
    if (rc != SQLITE_ROW) Fail(db_);
    row.clear();
    // This query selects no rowid, so the fields start at column 0 here and not at firstField_.
    for (std::size_t i = 0; i < fields_.size(); ++i) row.push_back(ReadColumn(s.get(), static_cast<int>(i), fields_[i]));
    return true;
}

}  // namespace db::sqlite
