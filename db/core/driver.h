// The interface that every database driver plugs into. A driver opens connections; a connection
// lists tables, runs statements and holds transactions; a statement's result is a Cursor that
// hands out rows by position and never holds the whole result.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/core/config.h"
#include "db/sql/dialect.h"
#include "types/field_type.h"
#include "types/value.h"

namespace db {

enum TTransIsolation : std::uint8_t { tiDirtyRead, tiReadCommitted, tiRepeatableRead };

// Identifies one row of a live result for writing it back: a rowid, a record number or the
// values of a primary key.
using RowKey = Row;

class Cursor {
public:
    virtual ~Cursor() = default;

    virtual const std::vector<TFieldDef>& fields() const = 0;

    // Appends to `rows` up to `count` rows starting at 0-based position `first`, and their keys
    // to `keys` when it is given and the result is live. Answers how many were read: fewer than
    // `count` only at the end of the result. Reading forward from where the last read ended is the
    // cheap path; other positions may cost a seek.
    virtual std::size_t read(std::int64_t first, std::size_t count, std::vector<Row>& rows,
                             std::vector<RowKey>* keys) = 0;
    // The number of rows of the result; may cost a pass over it.
    virtual std::int64_t rowCount() = 0;

    // A live result writes edits back to the one table it reads.
    virtual bool isLive() const { return false; }
    // `assigned` marks the fields that were given a value (the others take the table's default).
    virtual RowKey insertRow(const Row& values, const std::vector<bool>& assigned);
    virtual void updateRow(const RowKey& key, const Row& values, const std::vector<bool>& changed);
    virtual void deleteRow(const RowKey& key);
    // Reads one row again by its key; false when it is gone.
    virtual bool fetchRow(const RowKey& key, Row& row);
};

struct TableNameOptions {
    std::string pattern = "*";   // '*' and '?' wildcards, letter case ignored; "*.*" matches every name
    bool extensions = false;     // file-based tables carry their extension
    bool systemTables = false;
};

// How writeByKey() treats each row: the destination's record with the row's key values is
// updated, updated or else the row appended, or deleted.
enum class KeyedWrite : std::uint8_t { Update, AppendUpdate, Delete };

// The writing side of one batch move into one table: what a driver needs to know of the
// destination (its columns, its key) it finds once for every batch. Each write() is one unit, all
// of its rows or, on failure, none; a writer goes before the move's end (a copy's finish()).
class BulkWriter {
public:
    virtual ~BulkWriter() = default;
    // Writes the rows as the writer was made to (appends, or by key); answers the records
    // appended, updated or deleted.
    virtual std::int64_t write(const std::vector<Row>& rows) = 0;
    // write() in two halves, so that the caller can read its next rows while the destination
    // works: start() sends the rows and may answer before the destination has; finish() waits
    // and answers (or throws) what write() would have. Between the two the caller uses nothing
    // of the destination's connection, and one start() is finished before the next. The
    // default writes at start().
    virtual void start(const std::vector<Row>& rows);
    virtual std::int64_t finish();
    // Work on the next rows that needs nothing of the destination's connection (making what
    // start() sends), called while the batch before them is under way; the start() that follows
    // is of the same rows and uses it. The default does nothing.
    virtual void prepare(const std::vector<Row>& rows) { (void)rows; }
    // Whether the writer streams: every batch goes into one statement that only close() ends,
    // finish() answering a batch as handed over. A record refused anywhere fails the stream
    // whole, at finish() or close(), and the caller moves the rows again without a stream.
    virtual bool streams() const { return false; }
    // Ends a stream and takes its outcome (throws what finish() would have); nothing otherwise.
    virtual void close() {}

private:
    std::int64_t started_ = 0;
    std::exception_ptr startFailure_;
};

// A table under construction that takes the place of another only when it is whole (see
// Connection::buildTable). Destroyed without finish(), it goes, and the table it was to replace
// stays as it was.
class TableBuild {
public:
    virtual ~TableBuild() = default;
    // Appends rows to the new table, all of them or, on failure, none.
    virtual void appendRows(const std::vector<std::string>& fieldNames, const std::vector<Row>& rows) = 0;
    // A writer that appends batch after batch to the new table; with `stream`, one that streams
    // where the driver can (BulkWriter::streams). The default calls appendRows().
    virtual std::unique_ptr<BulkWriter> appender(const std::vector<std::string>& fieldNames, bool stream = false);
    // Puts the new table in the place of the old one (or under its name when there was none).
    virtual void finish() = 0;
};

// Whatever a connection holds for the time of one read of a result from end to end (see
// Connection::readThrough); it lets go when destroyed.
class ReadThrough {
public:
    virtual ~ReadThrough() = default;
};

struct ExecResult {
    std::unique_ptr<Cursor> cursor;  // null when the statement produced no result set
    std::int64_t rowsAffected = 0;
};

// What a connection is and can do, asked instead of its driver's name. (The window's rules that
// are about a driver's name as such stay in the window.)
struct ConnectionFeatures {
    const sql::Dialect* dialect = &sql::kOdbc;  // how the database reads SQL text
    bool sqlBased = true;         // false for local table files
    bool tableFiles = false;      // a directory of table files, each table named by its file (customer.db)
    bool textTables = false;      // the table files are text tables only (.txt with a .sch schema)
    bool dirtyReadOnly = false;   // transactions run at the dirty read isolation level only
};

class Connection {
public:
    virtual ~Connection() = default;

    virtual ConnectionFeatures features() const = 0;
    // False for databases of local table files, which hold transactions at dirty read only.
    bool isSQLBased() const { return features().sqlBased; }
    virtual std::vector<std::string> tableNames(const TableNameOptions& options) = 0;

    // Runs one statement (or several separated by ';', the last one's result answers). With
    // `requestLive` the result is live where the driver can update it, read-only otherwise.
    virtual ExecResult execute(const std::string& sql, bool requestLive) = 0;
    // Whether running the query `sql` reads `table` (through a view too), as the engine tells it
    // without running it; nothing where the driver cannot ask.
    virtual std::optional<bool> statementReads(const std::string& sql, const std::string& table);
    // The rows of one table, live where the driver can update them.
    virtual std::unique_ptr<Cursor> openTable(const std::string& table) = 0;

    virtual bool tableExists(const std::string& table) = 0;
    // Creates a table with these fields (types mapped to the database's nearest ones).
    virtual void createTable(const std::string& table, const std::vector<TFieldDef>& fields) = 0;
    // The names that fields of these names take in a new table of that name: each as it is where
    // the database holds it, else shortened or cleaned to a legal name unlike the others.
    virtual std::vector<std::string> newFieldNames(const std::string& table, const std::vector<std::string>& names) {
        (void)table;
        return names;
    }
    virtual void dropTable(const std::string& table) = 0;
    // Starts a new table with these fields, built aside while the table of that name (if any)
    // stays as it is; finish() swaps it in. The default builds it under a name of its own inside
    // one transaction (when the database holds one and none is open) and renames it at the end,
    // so that a failure, a cancel or a lost connection leaves nothing of it.
    virtual std::unique_ptr<TableBuild> buildTable(const std::string& table, const std::vector<TFieldDef>& fields);
    // Gives a table a new name beside it (the same schema); fails where the database has no
    // means to.
    virtual void renameTable(const std::string& from, const std::string& to);
    // Appends rows in bulk: the driver's fastest path. `fieldNames` name the destination fields
    // that each row's values go to, in order.
    virtual void appendRows(const std::string& table, const std::vector<std::string>& fieldNames,
                            const std::vector<Row>& rows) = 0;
    // The fields of the table's primary key (or, lacking one, of its first unique index), in key
    // order; empty when it has neither.
    virtual std::vector<std::string> keyFields(const std::string& table);
    // Finds each row's record by the table's key (keyFields(), every one of which `fieldNames`
    // must name) and updates its named fields, deletes it, or appends the row when none has that
    // key and `how` is AppendUpdate. Rows whose key no record has are otherwise passed over. All
    // of the batch or, on failure, none of it; answers the records updated, appended or deleted.
    virtual std::int64_t writeByKey(const std::string& table, KeyedWrite how, const std::vector<std::string>& fieldNames,
                                    const std::vector<Row>& rows);
    // A writer for the batches of one move into `table`: appends when `how` is empty, else
    // writeByKey()'s work. The default calls appendRows() or writeByKey() for each batch.
    virtual std::unique_ptr<BulkWriter> bulkWriter(const std::string& table, std::optional<KeyedWrite> how,
                                                   const std::vector<std::string>& fieldNames);
    // A writer that appends every batch of a move through one statement (BulkWriter::streams),
    // for a table that holds nothing anyone sees until the move's end; null where the driver
    // has none.
    virtual std::unique_ptr<BulkWriter> streamWriter(const std::string& table, const std::vector<std::string>& fieldNames) {
        (void)table;
        (void)fieldNames;
        return nullptr;
    }

    // Called before a result of this connection is read from its start to its end while the
    // rows go elsewhere (the source of a batch move into another database); the answer, when
    // there is one, is destroyed after the last read. The default does nothing.
    virtual std::unique_ptr<ReadThrough> readThrough() { return nullptr; }

    // Fails with EDatabaseError for a level the database cannot hold.
    virtual void startTransaction(TTransIsolation isolation) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;

    // What the readers of table files passed over or repaired (a record count smaller than the
    // file, a value that does not decode) since the last call, each naming the file and record.
    virtual std::vector<std::string> takeWarnings() { return {}; }
};

class Driver {
public:
    virtual ~Driver() = default;
    // The driver names of the configuration that this driver serves ("SQLITE").
    virtual std::vector<std::string> names() const = 0;
    // Opens a connection for the alias (or for a directory named as a database). Throws
    // EDatabaseError naming the alias and what is wrong (no PATH, a file that does not exist).
    virtual std::unique_ptr<Connection> connect(const AliasConfig& alias) = 0;
};

// Drivers are registered explicitly (from main() and from each test), never by static objects.
void RegisterDriver(std::shared_ptr<Driver> driver);
// The driver that serves every driver name no other driver claims (ODBC data sources).
void RegisterFallbackDriver(std::shared_ptr<Driver> driver);
// The driver for a configuration driver name (exact letter case first, then any case); throws
// EDatabaseError when none is registered.
Driver& FindDriver(const std::string& driverName);
void UnregisterAllDrivers();

// '*' and '?' wildcards, ASCII letter case ignored; "*.*" and "*" match every name.
bool MatchesPattern(const std::string& name, const std::string& pattern);

}  // namespace db
