// The rows of a statement that reads one table file whole (SELECT * FROM table, or the table
// opened as a table), read in order straight from the file instead of through SQL: each value
// is the one the statement gives (select_value.h), each key the record id the statement's rowid
// is. Everything else, a read that does not go on from where the last one ended among them, is
// the statement's.
#pragma once

#include <memory>
#include <string>

#include "db/core/driver.h"
#include "db/drivers/local/local_host.h"

namespace db::local {

class DirectScanCursor : public Cursor {
public:
    // `statement` is the cursor of the statement that reads `table` (a file name of `host`).
    DirectScanCursor(std::unique_ptr<Cursor> statement, LocalHost& host, std::string table);

    const std::vector<TFieldDef>& fields() const override { return statement_->fields(); }
    std::size_t read(std::int64_t first, std::size_t count, std::vector<Row>& rows, std::vector<RowKey>* keys) override;
    std::int64_t rowCount() override { return statement_->rowCount(); }

    bool isLive() const override { return statement_->isLive(); }
    RowKey insertRow(const Row& values, const std::vector<bool>& assigned) override;
    void updateRow(const RowKey& key, const Row& values, const std::vector<bool>& changed) override;
    void deleteRow(const RowKey& key) override;
    bool fetchRow(const RowKey& key, Row& row) override { return statement_->fetchRow(key, row); }

    // Whether the last read came from the file rather than the statement.
    bool readsFile() const { return reader_ != nullptr; }

private:
    // The open file when it is still the one the scan reads; null otherwise.
    TableHandle* scannedTable() const;
    // Starts a scan at the first record; false when the file cannot be read directly.
    bool start();

    std::unique_ptr<Cursor> statement_;
    LocalHost& host_;
    std::string table_;
    std::unique_ptr<formats::RecordReader> reader_;  // null when no direct scan is under way
    std::uint64_t serial_ = 0;                       // the file's serial (TableHandle) when the scan began
    std::int64_t position_ = 0;                      // the row the next record of the scan is
    bool atEnd_ = false;
    std::vector<bool> decimalColumn_;                // fields the table module hands SQLite as text
    Row record_;                                     // the reader's record
};

}  // namespace db::local
