// Moving the rows of an open dataset into a table of any database: the source is read in
// batches from its first row and handed to the destination driver's bulk path.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/core/dataset.h"
#include "db/core/errors.h"
#include "db/core/strings.h"

namespace db {

class RowSpool;

enum TBatchMode : std::uint8_t { batAppend, batUpdate, batAppendUpdate, batDelete, batCopy };

// A source record that the destination would not take: the values it offered and why.
struct TRefusedRecord {
    std::int64_t sourceRecord = 0;      // 1-based, in the order the source was read
    Row values;                         // the mapped source values, named by RefusedFieldNames()
    ErrorKind kind = ErrorKind::Other;  // Constraint or BadValue
    std::string code;                   // the engine's code of the refusal, when it gave one
    std::string reason;
};

class TBatchMove {
public:
    // The rows to move, read from the first whatever the current record; a closed dataset is
    // opened for the move and closed after it.
    TDataSet* Source = nullptr;
    // The destination, by database name and table name; it is never opened as a dataset here.
    TTable* Destination = nullptr;
    TBatchMode Mode = batAppend;
    // "DEST=SOURCE" or "NAME" (the same name on both sides); empty pairs the fields by position.
    TStrings Mappings;
    // A record the destination refuses for a key or other constraint (AbortOnKeyViol), or for a
    // value that its field cannot hold (AbortOnProblem), stops the move when set: the records
    // before it are moved, it is refused, none after it is moved. Otherwise it is refused and the
    // move goes on. Refused records are kept in RefusedRecords() either way. Any other failure (the
    // connection lost, the file system, a statement the destination cannot run) ends the move at
    // once with an EDatabaseError of its kind whose message says what stays moved.
    bool AbortOnProblem = true;
    bool AbortOnKeyViol = true;
    // Called after every batch (read aside or moved) with the rows moved so far; answering false
    // stops the move,
    // keeping what was moved (a copy keeps nothing: the old table stays).
    std::function<bool(std::int64_t moved)> OnProgress;

    // Runs the move and answers MovedCount: the destination's records appended, updated or
    // deleted (source rows that no record matches in an update or delete are not counted).
    // Batches are committed one by one, except where an append or a copy from another database
    // streams into the destination (PostgreSQL): its rows then land all together or, on a
    // failure, not at all, and a cancel keeps those handed over.
    // batCopy creates the destination anew with the mapped fields (type, size and required flag of
    // the source fields), replacing a table of that name only once every row is in: until then
    // the new table is built aside, and a failure or a cancel leaves the old one as it was. batUpdate, batAppendUpdate and
    // batDelete find the destination's records by its primary key (or unique index), whose fields the mapping must give values
    // to; an update changes the mapped fields only.
    std::int64_t Execute();
    std::int64_t MovedCount() const { return movedCount_; }
    // Whether the last run stopped because OnProgress answered false.
    bool Cancelled() const { return cancelled_; }
    // The records refused by the last run.
    std::int64_t ProblemCount() const { return static_cast<std::int64_t>(refused_.size()); }
    const std::vector<TRefusedRecord>& RefusedRecords() const { return refused_; }
    // The source field of each of a refused record's values.
    const std::vector<std::string>& RefusedFieldNames() const { return refusedNames_; }
    // Whether the last run ended by an error (refused records that stopped it included); the
    // counts above stay readable after it.
    bool Failed() const { return failed_; }
    // The fields the last run paired, as "DEST=SOURCE" lines.
    const TStrings& FieldMapping() const { return fieldMapping_; }
    // The lines of FieldMapping() whose destination field a copy named otherwise than asked,
    // because the destination cannot hold that name (too long, a character it does not take).
    const TStrings& RenamedFields() const { return renamedFields_; }

private:
    struct Mapping {
        std::string destination;
        int sourceIndex;
    };
    // The pairs of fields, which also name the refused records' values and make FieldMapping().
    std::vector<Mapping> resolveMappings(Connection& connection, const std::string& table);
    std::vector<Mapping> pairFields(Connection& connection, const std::string& table) const;
    std::int64_t run();
    // One pass over the source's rows into the destination (a copy makes its new table here).
    std::int64_t attempt(Connection& connection, const std::string& table, const std::vector<std::string>& names,
                         const std::vector<Mapping>& mappings, RowSpool* spool, bool readWhileWriting,
                         const std::function<bool(Row&)>& nextRow);
    // Thrown when a record is refused in a stream (BulkWriter::streams): the pass is undone and
    // made again without one.
    struct StreamRefused {};
    // Whether a refused record of this kind stops the move.
    bool stopsAt(ErrorKind kind) const;
    // What the run did so far, for the message of a failure.
    std::string outcome(std::int64_t firstUnmoved) const;
    [[noreturn]] void fail(const EDatabaseError& error, std::int64_t firstUnmoved);
    // The writer of the run, made at its first batch.
    BulkWriter& writer(Connection& connection, const std::string& table, const std::vector<std::string>& names);
    // Hands the batch to the writer as the batch under way (inFlight_); settle() takes its
    // outcome.
    void startBatch(Connection& connection, const std::string& table, const std::vector<std::string>& names,
                    std::vector<Row>& batch);
    void settle(Connection& connection, const std::string& table, const std::vector<std::string>& names);
    // Writes the rows, the first of which is source record `first`; when the destination refuses
    // one of them, their halves in turn, down to the single records refused.
    void moveRows(Connection& connection, const std::string& table, const std::vector<std::string>& names,
                  const std::vector<Row>& rows, std::int64_t first);
    // After the rows failed with `e`: fails the move, or keeps a refused record, or tries halves.
    void refuseOrFail(const EDatabaseError& e, Connection& connection, const std::string& table,
                      const std::vector<std::string>& names, const std::vector<Row>& rows, std::int64_t first);

    // The new table of a copy while it is built.
    TableBuild* build_ = nullptr;
    bool stream_ = false;    // the pass under way asks for a stream
    bool streamed_ = false;  // and its writer streams
    // Writes the batches of the run under way.
    std::unique_ptr<BulkWriter> writer_;
    std::vector<Row> inFlight_;       // the batch started and not yet settled
    std::int64_t inFlightFirst_ = 0;  // its first source record
    bool pending_ = false;
    std::int64_t movedCount_ = 0;
    std::int64_t handedOver_ = 0;  // source records handed to the writer so far
    bool writing_ = false;
    bool failed_ = false;
    bool described_ = false;  // the failure's message already says what stays
    std::vector<TRefusedRecord> refused_;
    std::vector<std::string> refusedNames_;
    TStrings fieldMapping_;
    TStrings renamedFields_;
    std::string table_;
    bool cancelled_ = false;
};

}  // namespace db
