// Results of a PostgreSQL connection as Cursors.
//
// A query's rows stay on the server in a cursor (DECLARE ... SCROLL CURSOR) read with FETCH in
// the batches asked for; a read at another position moves the cursor there first (MOVE
// ABSOLUTE), so the last rows cost no transfer of the rows before them, and the connection runs
// other statements between two reads. Inside a transaction the cursor belongs to it and sees its
// changes. Outside one, a cursor that outlives its statement must be declared WITH HOLD, and
// the server then runs the whole query at once and keeps every row of it (on its side, not
// ours): a cost in time that a look at the first rows of a big table must not pay. So outside
// a transaction the first reads (and the count) each declare a cursor of their own in a short
// transaction, move to the row, fetch, and close it before the end, so that the server runs only
// as much of the query as the read needs; a reader that goes on (scrolling, a batch move) gets
// one held cursor for the rest. (A batch move into another database reads inside a transaction
// of its own instead: PostgresConnection::readThrough.) A query that calls a function is declared
// at once instead: it runs once, whatever the function does. A cursor that a transaction's end or
// a write through it made stale is declared again at the next read. Long forward reads ask for
// the next run of rows as soon as they answer, so that the server makes them while the caller
// works; a batch move's read from the first row to the last, in the transaction of its own,
// goes by one COPY of the query's rows instead, which costs the server far less.
//
// A live result adds the table's primary key columns after the selected ones, and writes an
// edited row back by their values.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/core/driver.h"
#include "db/core/renamed_keys.h"
#include "db/drivers/postgres/pg_copy_reader.h"
#include "db/drivers/postgres/pg_session.h"

namespace db::postgres {

// Where a live result's rows come from.
struct LiveTarget {
    std::string table;                    // schema-qualified and quoted
    std::vector<std::string> keyColumns;  // the primary key's columns, in key order
    std::vector<Oid> keyTypes;
    std::vector<std::string> columns;  // the origin column of each field
    std::vector<Oid> columnTypes;
    std::vector<bool> autoIncrement;  // an identity or serial column, for each field
};

// The field definitions of a described or executed result's columns [0, count).
std::vector<TFieldDef> FieldDefsOf(Session& session, const PGresult* result, int count);

class ServerCursor : public Cursor {
public:
    // Declares the cursor for `sql` (a query) at once, so that its errors surface here. With
    // `live`, the statement's last keyColumns.size() columns are the key and not fields.
    ServerCursor(std::shared_ptr<Session> session, std::string sql, std::optional<LiveTarget> live);
    ~ServerCursor() override;

    const std::vector<TFieldDef>& fields() const override { return fields_; }
    std::size_t read(std::int64_t first, std::size_t count, std::vector<Row>& rows, std::vector<RowKey>* keys) override;
    std::int64_t rowCount() override;

    bool isLive() const override { return live_.has_value(); }
    RowKey insertRow(const Row& values, const std::vector<bool>& assigned) override;
    void updateRow(const RowKey& key, const Row& values, const std::vector<bool>& changed) override;
    void deleteRow(const RowKey& key) override;
    bool fetchRow(const RowKey& key, Row& row) override;

private:
    void declare();
    void describe(const std::string& cursor);
    void ensureDeclared();
    // Whether the next read goes through a cursor of its own (see above); else the cursor is
    // declared for it where it is not.
    bool readsBriefly();
    // Runs `move(cursor)` (MOVE and FETCH statements) on a cursor declared for it alone.
    Result readBriefly(const std::function<std::string(const std::string&)>& move);
    void close();
    void afterWrite();
    std::string keyCondition(Params& params, const RowKey& key, int& next) const;
    Row readRow(const PGresult* result, int row, int from) const;

    std::shared_ptr<Session> session_;
    std::string sql_;
    std::optional<LiveTarget> live_;
    std::vector<TFieldDef> fields_;
    std::vector<Oid> types_;
    std::string name_;
    bool declared_ = false;
    bool hold_ = false;
    std::uint64_t declaredIn_ = 0;  // session_->transactionsEnded() when declared
    std::int64_t next_ = -1;        // the 0-based row the next FETCH FORWARD answers; -1 unknown
    int briefReads_ = 0;            // reads through cursors of their own so far
    bool rerunnable_;               // the query may run again for each read
    std::optional<std::int64_t> count_;
    RenamedKeys renamed_;  // after key edits
    // The next rows of a long forward read of the held cursor, asked for before they are wanted
    // (Session::sendAhead): `ahead_` once they came, for a read of aheadCount_ rows at aheadAt_.
    bool aheadSent_ = false;
    std::optional<Result> ahead_;
    std::int64_t aheadAt_ = 0;
    std::size_t aheadCount_ = 0;
    // A batch move's read from the first row to the last, in a transaction that only reads
    // through, goes by one COPY rather than FETCHes (CopyReader); copyNext_ is its next row.
    std::unique_ptr<CopyReader> copy_;
    std::int64_t copyNext_ = 0;
    // The read of `count` rows at `first` by COPY, when it is one; else none.
    std::optional<std::size_t> readCopied(std::int64_t first, std::size_t count, std::vector<Row>& rows,
                                          std::vector<RowKey>* keys);
    // Asks for the next `count` rows from next_ on, when the reads go forward in long runs.
    void readAhead(std::size_t count);
    // The rows asked for ahead, when they are the ones a read at `first` of `count` wants.
    std::optional<Result> takeAhead(std::int64_t first, std::size_t count);
};

// The rows of a statement that no cursor can hold (INSERT ... RETURNING, SHOW, EXPLAIN), as the
// server returned them whole.
class ResultCursor : public Cursor {
public:
    ResultCursor(Session& session, Result result);
    const std::vector<TFieldDef>& fields() const override { return fields_; }
    std::size_t read(std::int64_t first, std::size_t count, std::vector<Row>& rows, std::vector<RowKey>* keys) override;
    std::int64_t rowCount() override { return PQntuples(result_.get()); }

private:
    Result result_;
    std::vector<TFieldDef> fields_;
};

}  // namespace db::postgres
