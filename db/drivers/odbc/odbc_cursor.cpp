/*
 * Reads the rows of one statement by position and writes edited rows of a live result back by key.
 * Reads and counts go through advance(), which closes the statement at its end and records the
 * count, so next_ must grow by one after each row it yields. A repeatable query may lose its
 * statement at any time, since reopen() runs it again; the rows of other statements go through
 * kept_. Writes need live_, run on statements of their own, find the row through keyCondition()
 * and end in afterWrite(), which makes the next read start afresh.
 */
#include "db/drivers/odbc/odbc_cursor.h"

#include <algorithm>

#include "db/drivers/odbc/odbc_sql.h"

namespace db::odbc {

namespace {

// Thrown when an UPDATE or DELETE by key touches no row.
const char* kGone = "Record not found: another user changed or deleted it.";

}  // namespace

// Attaching comes last because describe() can throw: the destructor would not run then, and the
// session would keep a pointer to a cursor that no longer exists.
OdbcCursor::OdbcCursor(std::shared_ptr<Session> session, std::string sql, std::unique_ptr<Statement> executed,
                       std::optional<LiveTarget> live, std::vector<SqlType> declared)
    : session_(std::move(session)), sql_(std::move(sql)), live_(std::move(live)), statement_(std::move(executed)) {
    repeatable_ = live_.has_value() || IsRepeatableQuery(sql_);
    if (live_ && declared.empty()) declared = live_->columnTypes;
    describe(declared);
    session_->attach(this);
}

OdbcCursor::~OdbcCursor() { session_->detach(this); }

// Builds fields_ from the result's description. In a live result the columns after the selected
// ones are there only for the key: with two fields and keyAt {2}, the third column goes to
// keyFields_ and fields_ keeps two.
void OdbcCursor::describe(const std::vector<SqlType>& declared) {
    const SQLSMALLINT columns = statement_->resultColumns();
    std::vector<TFieldDef> all;
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
        char name[512] = {};
        SQLSMALLINT nameLength = 0, dataType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        statement_->check(SQLDescribeCol(statement_->get(), c, reinterpret_cast<SQLCHAR*>(name), sizeof name, &nameLength,
                                         &dataType, &size, &digits, &nullable),
                          "Cannot describe the result");
        // A driver that cannot answer this attribute or the type name is tolerated; only a failing
        // SQLDescribeCol stops the cursor.
        SQLLEN autoUnique = SQL_FALSE;
        if (!SQL_SUCCEEDED(SQLColAttribute(statement_->get(), c, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &autoUnique)))
            autoUnique = SQL_FALSE;
        char typeName[256] = {};
        SQLSMALLINT typeNameLength = 0;
        if (!SQL_SUCCEEDED(
                SQLColAttribute(statement_->get(), c, SQL_DESC_TYPE_NAME, typeName, sizeof typeName, &typeNameLength, nullptr)))
            typeName[0] = '\0';
        SqlType type{dataType, static_cast<std::int64_t>(size), digits, autoUnique == SQL_TRUE, typeName};
        // Only a declared name with parentheses, such as numeric(12,2), replaces the driver's;
        // size and digits stay as the result describes them.
        if (c <= declared.size() && declared[c - 1].typeName.find('(') != std::string::npos)
            type.typeName = declared[c - 1].typeName;
        // A character column's size counts characters; a driver that does not know it says 0
        // or a huge number, and the field is then a memo.
        TFieldDef f = FieldDefFor(type);
        // SQLite's integers take 64 bits whatever the column declares; its driver calls an
        // INTEGER column SQL_INTEGER.
        if (session_->isSqlite() && f.DataType == ftInteger) f.Integer64 = true;
        f.Name = name;
        // A column whose nullability the driver does not know is not required.
        f.Required = nullable == SQL_NO_NULLS;
        all.push_back(std::move(f));
    }
    std::size_t fieldCount = all.size();
    if (live_) {
        fieldCount = live_->columns.size();
        // Key fields are copied before the resize below cuts the added columns off.
        for (std::size_t k = 0; k < live_->keyAt.size(); ++k) keyFields_.push_back(all.at(live_->keyAt[k]));
    }
    all.resize(fieldCount);
    for (std::size_t i = 0; i < all.size(); ++i) all[i].FieldNo = static_cast<int>(i) + 1;
    fields_ = std::move(all);
}

// The old statement is closed before the query runs again. If that run throws, statement_ stays
// null and the next read tries once more.
void OdbcCursor::reopen() {
    statement_.reset();
    auto st = std::make_unique<Statement>(*session_, this);
    st->execDirect(sql_);
    statement_ = std::move(st);
    next_ = 0;
}

// At the end next_ equals the number of rows passed: after three rows it is 3, the fourth fetch
// fails and count_ becomes 3. Once the statement is closed, further calls answer false and leave
// count_ alone.
bool OdbcCursor::advance() {
    if (!statement_) return false;
    if (statement_->fetch()) return true;
    statement_.reset();
    count_ = next_;
    return false;
}

void OdbcCursor::readCurrent(std::vector<Row>& rows, std::vector<RowKey>* keys) {
    Row row;
    row.reserve(fields_.size());
    for (std::size_t i = 0; i < fields_.size(); ++i)
        row.push_back(ReadColumn(*statement_, static_cast<SQLUSMALLINT>(i + 1), fields_[i]));
    // A key column that is also a field is copied from the row rather than read a second time; one
    // past the fields is read from its own column, at + 1 because ODBC counts columns from 1. This
    // must come before the row is moved away below.
    if (keys && live_) {
        RowKey key;
        for (std::size_t k = 0; k < live_->keyAt.size(); ++k) {
            const std::size_t at = live_->keyAt[k];
            key.push_back(at < fields_.size() ? row[at]
                                              : ReadColumn(*statement_, static_cast<SQLUSMALLINT>(at + 1), keyFields_[k]));
        }
        keys->push_back(std::move(key));
    }
    rows.push_back(std::move(row));
}

void OdbcCursor::keepRest() {
    while (advance()) {
        readCurrent(kept_, nullptr);
        ++next_;
    }
}

// Answers how many rows it appended, fewer than `count` at the end of the result. A start that is
// negative or at or past a known count answers 0 without touching the source.
std::size_t OdbcCursor::read(std::int64_t first, std::size_t count, std::vector<Row>& rows, std::vector<RowKey>* keys) {
    if (count == 0 || first < 0 || (count_ && first >= *count_)) return 0;
    std::size_t n = 0;
    // No keys are filled here: a live result is always repeatable, so this branch never serves
    // one. With 5 rows kept, a read of 4 from row 3 fetches until 7 are kept.
    if (!repeatable_) {
        // Rows read before come from what was kept; the statement goes on from where it is.
        while (static_cast<std::int64_t>(kept_.size()) < first + static_cast<std::int64_t>(count) && advance()) {
            readCurrent(kept_, nullptr);
            ++next_;
        }
        for (std::int64_t i = first; i < static_cast<std::int64_t>(kept_.size()) && n < count; ++i, ++n)
            rows.push_back(kept_[static_cast<std::size_t>(i)]);
        return n;
    }
    // With next_ at 150, a read from 200 skips 50 rows, while a read from 100 runs the query again
    // and skips 100.
    if (!statement_ || first < next_) reopen();
    while (next_ < first) {
        if (!advance()) return 0;
        ++next_;
    }
    // The test of n must come before advance(); the other way round, a row would be fetched and
    // lost after the last one wanted.
    while (n < count && advance()) {
        readCurrent(rows, keys);
        ++next_;
        ++n;
    }
    return n;
}

// The count is remembered until a write through this cursor resets it.
std::int64_t OdbcCursor::rowCount() {
    if (count_) return *count_;
    if (repeatable_) {
        // The source counts the rows without sending them, in one row that needs no cursor.
        try {
            Statement st(*session_, this);
            // The subquery gets a name because some databases refuse a derived table without one.
            session_->withoutBlockFetch([&] { st.execDirect("SELECT COUNT(*) FROM (" + sql_ + ") tabulark_count"); });
            if (st.fetch()) {
                SQLBIGINT n = 0;
                SQLLEN indicator = 0;
                if (SQL_SUCCEEDED(SQLGetData(st.get(), 1, SQL_C_SBIGINT, &n, 0, &indicator)) && indicator != SQL_NULL_DATA) {
                    count_ = n;
                    return n;
                }
            }
        } catch (const EDatabaseError&) {
            // A query that cannot stand as a subquery here is counted by passing over it.
        }
        // The pass goes on from the current row, or from the start when no statement is open. It
        // ends in advance() setting count_, and a later read then runs the query again.
        if (!statement_) reopen();
        while (advance()) ++next_;
        return *count_;
    }
    // Such a statement is closed only at its end, where count_ is set, so count_ has a value here
    // even when nothing is left to read.
    keepRest();
    return *count_;
}

// Gives up the open statement. A repeatable query can simply be run again by the next read; the
// remaining rows of any other statement must be fetched into memory first, or they would be lost.
void OdbcCursor::park() {
    if (!statement_) return;
    if (!repeatable_) {
        keepRest();
        return;
    }
    statement_.reset();
}

// A write can change which rows the query answers and their order, so both the open statement and
// the count are dropped.
void OdbcCursor::afterWrite() {
    statement_.reset();
    count_.reset();
}

// Binds the key values while it writes the condition. `next` carries on the caller's numbering:
// after two SET columns the first key column is parameter 3. The text starts with a space, so it
// can follow directly.
std::string OdbcCursor::keyCondition(Parameters& params, Statement& st, const RowKey& key, SQLUSMALLINT& next) const {
    std::string where;
    for (std::size_t k = 0; k < live_->keyColumns.size(); ++k) {
        where += (k ? " AND " : " WHERE ") + session_->quote(live_->keyColumns[k]) + " = ?";
        params.bind(st, next++, key.at(k), live_->keyTypes[k]);
    }
    return where;
}

RowKey OdbcCursor::insertRow(const Row& values, const std::vector<bool>& assigned) {
    if (!live_) return Cursor::insertRow(values, assigned);
    Statement st(*session_, this);
    Parameters params;
    std::string columns, marks;
    SQLUSMALLINT next = 1;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        // Columns not assigned are left out, so the source fills in their defaults. A field past
        // the end of `assigned` counts as assigned.
        if (i < assigned.size() && !assigned[i]) continue;
        columns += (columns.empty() ? "" : ", ") + session_->quote(live_->columns[i]);
        marks += marks.empty() ? "?" : ", ?";
        params.bind(st, next++, values.at(i), live_->columnTypes[i]);
    }
    // An empty column list is not valid in INSERT, hence the separate form.
    if (columns.empty()) {
        st.execDirect("INSERT INTO " + live_->table + " DEFAULT VALUES");
    } else {
        st.execDirect("INSERT INTO " + live_->table + " (" + columns + ") VALUES (" + marks + ")");
    }
    // The key as far as the row gave it; the dataset reads every row again after an insert.
    RowKey key;
    for (std::size_t at : live_->keyAt) key.push_back(at < values.size() ? values[at] : Value());
    renamed_.Clear();
    afterWrite();
    return key;
}

// The SET parameters are bound before the key's, matching the order of the marks in the statement.
void OdbcCursor::updateRow(const RowKey& key, const Row& values, const std::vector<bool>& changed) {
    if (!live_) return Cursor::updateRow(key, values, changed);
    Statement st(*session_, this);
    Parameters params;
    std::string sets;
    SQLUSMALLINT next = 1;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (i < changed.size() && !changed[i]) continue;
        sets += (sets.empty() ? "" : ", ") + session_->quote(live_->columns[i]) + " = ?";
        params.bind(st, next++, values.at(i), live_->columnTypes[i]);
    }
    if (sets.empty()) return;
    // The caller may still hold the key the row was first read with; the row is looked up by its
    // present one.
    const RowKey current = renamed_.Current(key);
    const std::string sql = "UPDATE " + live_->table + " SET " + sets + keyCondition(params, st, current, next);
    if (!st.execDirect(sql) || st.rowsAffected() == 0) throw EDatabaseError(kGone);
    // The new key: the edited key fields' values, the others as they were.
    RowKey now = current;
    for (std::size_t k = 0; k < live_->keyAt.size(); ++k) {
        const std::size_t at = live_->keyAt[k];
        // With key (7, 1) and the second part edited to 2, the new key is (7, 2). Key columns
        // outside the fields cannot be edited and keep their value.
        if (at < fields_.size() && (at >= changed.size() || changed[at])) now[k] = values.at(at);
    }
    // The row keeps being found by the key it was read with.
    if (!(now == current)) renamed_.Follow(key, now);
    afterWrite();
}

// The row is found by its present key, and the renamed keys and the count are dropped only once a
// row has really been deleted.
void OdbcCursor::deleteRow(const RowKey& key) {
    if (!live_) return Cursor::deleteRow(key);
    Statement st(*session_, this);
    Parameters params;
    SQLUSMALLINT next = 1;
    const std::string sql = "DELETE FROM " + live_->table + keyCondition(params, st, renamed_.Current(key), next);
    if (!st.execDirect(sql) || st.rowsAffected() == 0) throw EDatabaseError(kGone);
    renamed_.Clear();
    afterWrite();
}

// Reads one row again on its own statement, so next_ does not move. The select list follows the
// fields' order, which lets column i + 1 be read as field i. `row` is left untouched when the row
// is not found.
bool OdbcCursor::fetchRow(const RowKey& key, Row& row) {
    if (!live_) return false;
    Statement st(*session_, this);
    Parameters params;
    SQLUSMALLINT next = 1;
    std::string list;
    for (const auto& c : live_->columns) list += (list.empty() ? "" : ", ") + session_->quote(c);
    st.execDirect("SELECT " + list + " FROM " + live_->table + keyCondition(params, st, renamed_.Current(key), next));
    if (!st.fetch()) return false;
    row.clear();
    for (std::size_t i = 0; i < fields_.size(); ++i) row.push_back(ReadColumn(st, static_cast<SQLUSMALLINT>(i + 1), fields_[i]));
    return true;
}

}  // namespace db::odbc
