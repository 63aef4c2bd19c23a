// The rows of one statement of an ODBC data source as a Cursor.
//
// The statement runs on a forward-only statement handle that is read on demand, in the batches
// asked for: a read further on fetches and drops the rows before it, a read behind the last one
// runs the query again and reads forward to it. Only queries that change nothing are run again
// (IsRepeatableQuery); the rows of any other statement that answers rows (INSERT ... RETURNING,
// a procedure) are kept as they are read, so that going back never repeats what it did. The
// count comes from SELECT COUNT(*) over the query, or from a pass to its end.
//
// A live result reads one table with a primary key: its key columns follow the selected ones
// where the statement does not select them, and an edited row is written back by their values,
// each one a bound parameter.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/core/driver.h"
#include "db/core/renamed_keys.h"
#include "db/drivers/odbc/odbc_session.h"
#include "db/drivers/odbc/odbc_types.h"

namespace db::odbc {

// Where a live result's rows come from.
struct LiveTarget {
    std::string table;                 // quoted, with its schema
    std::vector<std::string> columns;  // the table's column of each field
    std::vector<SqlType> columnTypes;
    std::vector<std::string> keyColumns;  // the primary key's columns, in key order
    std::vector<SqlType> keyTypes;
    std::vector<std::size_t> keyAt;  // the statement's column (0-based) of each key column
};

class OdbcCursor : public Cursor, public Parkable {
public:
    // Takes `executed`, the statement just run for `sql` with a result; a live result's key
    // columns that the statement adds follow its fields. `declared` are the columns as the
    // table declares them (SQLColumns), where the result is a table's columns in order: their
    // type names may say more than the result's description (numeric(12,2)).
    OdbcCursor(std::shared_ptr<Session> session, std::string sql, std::unique_ptr<Statement> executed,
               std::optional<LiveTarget> live, std::vector<SqlType> declared = {});
    ~OdbcCursor() override;

    const std::vector<TFieldDef>& fields() const override { return fields_; }
    std::size_t read(std::int64_t first, std::size_t count, std::vector<Row>& rows, std::vector<RowKey>* keys) override;
    std::int64_t rowCount() override;

    bool isLive() const override { return live_.has_value(); }
    RowKey insertRow(const Row& values, const std::vector<bool>& assigned) override;
    void updateRow(const RowKey& key, const Row& values, const std::vector<bool>& changed) override;
    void deleteRow(const RowKey& key) override;
    bool fetchRow(const RowKey& key, Row& row) override;

    void park() override;
    bool holdsStatement() const override { return statement_ != nullptr; }

private:
    void describe(const std::vector<SqlType>& declared);
    void reopen();
    // The statement's current row, and its key.
    void readCurrent(std::vector<Row>& rows, std::vector<RowKey>* keys);
    // Fetches the next row of the statement; false at its end (which then closes it).
    bool advance();
    // Reads every row left into the kept rows (statements that cannot run again).
    void keepRest();
    void afterWrite();
    std::string keyCondition(Parameters& params, Statement& st, const RowKey& key, SQLUSMALLINT& next) const;

    std::shared_ptr<Session> session_;
    std::string sql_;
    std::optional<LiveTarget> live_;
    bool repeatable_ = false;
    std::vector<TFieldDef> fields_;
    std::vector<TFieldDef> keyFields_;  // how each key column is read

    std::unique_ptr<Statement> statement_;  // null when closed or at its end
    std::int64_t next_ = 0;                 // the row the next fetch answers
    std::optional<std::int64_t> count_;
    std::vector<Row> kept_;                           // every row read so far, for a statement that cannot run again
    RenamedKeys renamed_;                             // after key edits
};

}  // namespace db::odbc
