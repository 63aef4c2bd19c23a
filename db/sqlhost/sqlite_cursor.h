// The rows of one SQLite statement as a Cursor: read forward through the statement, jump with
// LIMIT/OFFSET over the statement as a subquery, count with count(*) over it. A live cursor
// carries each row's rowid in its first column and writes edits back by it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/core/driver.h"
#include "db/sqlhost/sqlite_handle.h"

namespace db::sqlite {

// Where a live result's rows come from.
struct LiveTarget {
    std::string table;                     // schema-qualified and quoted: "main"."customer"
    std::string rowidName;                 // the name the statement selects the rowid by
    std::vector<std::string> columns;      // origin column of each field
};

class SqliteCursor : public Cursor {
public:
    // `stmt` is prepared and not stepped; `sql` is its text. With `live`, column 0 of the
    // statement is the rowid and is not a field.
    SqliteCursor(sqlite3* db, std::string sql, Statement stmt, std::optional<LiveTarget> live);

    const std::vector<TFieldDef>& fields() const override { return fields_; }
    std::size_t read(std::int64_t first, std::size_t count, std::vector<Row>& rows, std::vector<RowKey>* keys) override;
    std::int64_t rowCount() override;

    bool isLive() const override { return live_.has_value(); }
    RowKey insertRow(const Row& values, const std::vector<bool>& assigned) override;
    void updateRow(const RowKey& key, const Row& values, const std::vector<bool>& changed) override;
    void deleteRow(const RowKey& key) override;
    bool fetchRow(const RowKey& key, Row& row) override;

private:
    void step();                        // loads the next row into stmt_
    void seek(std::int64_t index);      // loads row `index` (or reaches the end)
    void restart(std::int64_t offset);  // a fresh statement whose first row is `offset`
    void readCurrent(Row& row, std::vector<RowKey>* keys);
    void afterWrite();                  // the running statement may no longer see the table as it is

    sqlite3* db_;
    std::string sql_;
    Statement stmt_;
    std::optional<LiveTarget> live_;
    int firstField_ = 0;  // 1 when column 0 is the rowid
    std::vector<TFieldDef> fields_;
    bool wrappable_ = false;  // the statement can stand as a subquery (a SELECT)

    std::int64_t rowIndex_ = -1;  // the row loaded in stmt_, -1 before the first step
    bool atEnd_ = false;
    std::optional<std::int64_t> count_;
};

}  // namespace db::sqlite
