// What every table file format offers the layers above: an open table with its field
// definitions, a sequential reader, reads by record id, and in-place appends, updates and deletes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "types/field_type.h"
#include "types/value.h"

namespace formats {

// The identity of a record within one open table: 1-based, stable for the life of the TableFile
// object, whatever other records are appended, updated, moved or deleted meanwhile.
using RecordId = std::uint64_t;

struct OpenOptions {
    bool readOnly = false;
    // Code page of the file's text (an iconv name); empty means the one the file declares.
    std::string codePage;
    // Code page of the text of a file that declares none; empty means the format's own default.
    std::string fallbackCodePage;
};

struct CreateOptions {
    // Code page of the new table's text (an iconv name), declared in the file where the format
    // can; empty means the format's own default.
    std::string codePage;
};

class RecordReader {
public:
    virtual ~RecordReader() = default;
    // The next live record in table order; false at the end.
    virtual bool next(db::Row& row, RecordId& id) = 0;
    // Decodes more fields (marked in `wanted`) of the record that next() answered last into the
    // same row, from what the reader already holds; false when it cannot, and the caller reads
    // the record again by its id.
    virtual bool decodeMore(const std::vector<bool>& wanted, db::Row& row) {
        (void)wanted;
        (void)row;
        return false;
    }
};

class TableFile {
public:
    virtual ~TableFile() = default;

    virtual const std::string& path() const = 0;
    virtual const std::vector<db::TFieldDef>& fields() const = 0;
    // What the reader passed over or repaired while reading, each naming the file and record.
    virtual const std::vector<std::string>& warnings() const = 0;
    // Why writes are refused (a maintained index we do not keep, a read-only file); empty when
    // the table can be written.
    virtual std::string readOnlyReason() const = 0;
    // How many leading fields make the table's primary key, which no two live records share (0:
    // the table has none).
    virtual std::size_t keyFieldCount() const { return 0; }

    // Live (not deleted) records.
    virtual std::uint64_t recordCount() const = 0;
    // A cheap figure for planning a query: the records the file holds, deleted ones included
    // where counting the live ones would cost a pass over the file.
    virtual std::uint64_t estimatedRecordCount() const { return recordCount(); }
    // Reads live records in table order. `wanted` marks the columns to decode (empty: all); the
    // others are left null, which keeps a count or a one-column scan cheap.
    virtual std::unique_ptr<RecordReader> reader(std::vector<bool> wanted = {}) = 0;
    // False when there is no live record with this id.
    virtual bool readRecord(RecordId id, db::Row& row) = 0;

    // Writes throw ReadOnlyError when readOnlyReason() is not empty, and FormatError naming the
    // field when a value does not fit; a failed write leaves the file as it was.
    virtual RecordId appendRecord(const db::Row& row) = 0;
    // Appends a batch as one write where the format can: all of it or, on failure, none of it.
    // Answers the new records' ids.
    virtual std::vector<RecordId> appendRecords(const std::vector<db::Row>& rows) {
        std::vector<RecordId> ids;
        ids.reserve(rows.size());
        for (const auto& row : rows) ids.push_back(appendRecord(row));
        return ids;
    }
    // Writes the fields marked in `changed` (empty: every field) with their values in `row`; the
    // other values of `row` are not looked at, and every byte of the record outside the changed
    // fields stays as it is, whether it decodes or not.
    virtual void updateRecord(RecordId id, const db::Row& row, const std::vector<bool>& changed) = 0;
    void updateRecord(RecordId id, const db::Row& row) { updateRecord(id, row, {}); }
    virtual void deleteRecord(RecordId id) = 0;

    // Keeps what a write takes (the file open for writing, its lock) from the next write until
    // releaseWrites(), so that the many writes of one statement take it once; the header is
    // brought up to date on release. A format that has nothing to keep ignores both.
    virtual void holdWrites() {}
    virtual void releaseWrites() {}
};

}  // namespace formats
