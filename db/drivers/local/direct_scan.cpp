/*
 * Reads a table's rows straight from its file and gives them the form the SELECT would, without
 * running the statement. read() goes on with the open reader while batches follow one another,
 * starts a new scan at row 0, and otherwise leaves the batch to the statement. Every change goes
 * through the statement too and drops the reader first.
 */
#include "db/drivers/local/direct_scan.h"

#include "db/drivers/local/format_errors.h"
#include "db/drivers/local/select_value.h"
#include "types/scope_guard.h"

namespace db::local {

DirectScanCursor::DirectScanCursor(std::unique_ptr<Cursor> statement, LocalHost& host, std::string table)
    : statement_(std::move(statement)), host_(host), table_(std::move(table)) {}

// Looked up by name each time, since the table may have gone or been opened anew; a serial other
// than the one start() noted ends the scan.
TableHandle* DirectScanCursor::scannedTable() const {
    TableHandle* h = host_.table(table_);
    return h && !h->gone && h->file && h->serial == serial_ ? h : nullptr;
}

bool DirectScanCursor::start() {
    reader_.reset();
    TableHandle* h = host_.table(table_);
    if (!h || h->gone || !h->file) return false;
    // As the table module does when a scan begins: a file another program changed is read afresh.
    host_.refreshIfChanged(*h);
    // Checked again because the refresh above may have changed the handle.
    if (h->gone || !h->file) return false;
    const auto& fileFields = h->file->fields();
    // Values are converted by column position, so differing column counts rule out the direct way.
    if (fileFields.size() != fields().size()) return false;
    decimalColumn_.assign(fileFields.size(), false);
    for (std::size_t i = 0; i < fileFields.size(); ++i) decimalColumn_[i] = IsDecimalColumn(fileFields[i].DataType);
    reader_ = asDatabaseError([&] { return h->file->reader(); });
    serial_ = h->serial;
    position_ = 0;
    atEnd_ = false;
    return true;
}

std::size_t DirectScanCursor::read(std::int64_t first, std::size_t count, std::vector<Row>& rows,
                                   std::vector<RowKey>* keys) {
    if (count == 0) return 0;
    // After a first batch of 100 rows position_ is 100: a read from 100 goes on, one from 0 scans
    // afresh, one from 250 goes to the statement.
    const bool goesOn = reader_ && first == position_ && scannedTable();
    if (!goesOn && (first != 0 || !start())) {
        reader_.reset();
        return statement_->read(first, count, rows, keys);
    }
    if (atEnd_) return 0;
    const auto& result = fields();
    const std::size_t width = result.size();
    const bool live = keys && isLive();
    std::size_t n = 0;
    // Where the reader stopped after a failure is not known: a next read starts over.
    ScopeFail forgetScan([&] { reader_.reset(); });
    asDatabaseError([&] {
        formats::RecordId id = 0;
        for (; n < count; ++n) {
            if (!reader_->next(record_, id)) {
                atEnd_ = true;
                break;
            }
            // The record becomes the row; the reader fills the empty row given back next time.
            Row& row = rows.emplace_back();
            row.swap(record_);
            // A record shorter than the result is filled up with default values, so the loop below
            // can index each column.
            if (row.size() != width) row.resize(width);
            for (std::size_t i = 0; i < width; ++i) MakeAsSelectGivesIt(row[i], decimalColumn_[i], result[i]);
            if (live) keys->push_back(RowKey{Value::integer(static_cast<std::int64_t>(id))});
        }
        return 0;
    });
    // Reached only when the whole batch succeeded; after a failure the reader is gone and
    // position_ no longer counts.
    position_ += static_cast<std::int64_t>(n);
    return n;
}

RowKey DirectScanCursor::insertRow(const Row& values, const std::vector<bool>& assigned) {
    // Dropped before the change, so even a failed insert leaves no scan open over a file that may
    // have changed.
    reader_.reset();
    return statement_->insertRow(values, assigned);
}

void DirectScanCursor::updateRow(const RowKey& key, const Row& values, const std::vector<bool>& changed) {
    reader_.reset();
    statement_->updateRow(key, values, changed);
}

void DirectScanCursor::deleteRow(const RowKey& key) {
    reader_.reset();
    statement_->deleteRow(key);
}

}  // namespace db::local
