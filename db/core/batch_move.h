// Moving the rows of an open dataset into a table of any database: the source is read in
// batches from its first row and handed to the destination driver's bulk path.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/core/dataset.h"
#include "db/core/strings.h"

namespace db {

enum TBatchMode : std::uint8_t { batAppend, batUpdate, batAppendUpdate, batDelete, batCopy };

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
    // A record the destination refuses stops the move when set; otherwise it is skipped and
    // counted in ProblemCount.
    bool AbortOnProblem = true;
    bool AbortOnKeyViol = true;
    // Called after every batch (read aside or moved) with the rows moved so far; answering false
    // stops the move,
    // keeping what was moved (a copy keeps nothing: the old table stays).
    std::function<bool(std::int64_t moved)> OnProgress;

    // Runs the move and answers MovedCount: the destination's records appended, updated or
    // deleted (source rows that no record matches in an update or delete are not counted).
    // batCopy creates the destination anew with the mapped fields (type, size and required flag of
    // the source fields), replacing a table of that name only once every row is in: until then
    // the new table is built aside, and a failure or a cancel leaves the old one as it was. batUpdate, batAppendUpdate and batDelete
    // find the destination's records by its primary key (or unique index), whose fields the
    // mapping must give values to; an update changes the mapped fields only.
    std::int64_t Execute();
    std::int64_t MovedCount() const { return movedCount_; }
    // Whether the last run stopped because OnProgress answered false.
    bool Cancelled() const { return cancelled_; }
    std::int64_t ProblemCount() const { return problemCount_; }

private:
    struct Mapping {
        std::string destination;
        int sourceIndex;
    };
    std::vector<Mapping> resolveMappings(Connection& connection, const std::string& table) const;
    // Writes rows in the mode; answers the records written.
    std::int64_t write(Connection& connection, const std::string& table, const std::vector<std::string>& names,
                       const std::vector<Row>& rows);
    void moveBatch(Connection& connection, const std::string& table, const std::vector<std::string>& names,
                   std::vector<Row>& batch);
    // Writes the rows; when they are refused and AbortOnProblem is off, their halves in turn, down
    // to the single records refused.
    void moveRows(Connection& connection, const std::string& table, const std::vector<std::string>& names,
                  const std::vector<Row>& rows);

    // The new table of a copy while it is built.
    TableBuild* build_ = nullptr;
    std::int64_t movedCount_ = 0;
    std::int64_t problemCount_ = 0;
    bool cancelled_ = false;
};

}  // namespace db
