// The writers of batch moves into PostgreSQL. The destination's columns and key are read from
// the catalog once for the whole move. Appends send each batch as one COPY, or every batch
// through one COPY (StreamWriter) for a move that lands all together. Writes by key send each batch by COPY into
// a temporary table of the move's own and change the destination with one statement per batch
// (UPDATE ... FROM, INSERT ... SELECT, DELETE ... USING), so that the server finds the records
// by the key in one pass instead of one statement a row.
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "db/core/key_columns.h"
#include "db/drivers/postgres/pg_connection.h"
#include "db/drivers/postgres/pg_copy_binary.h"
#include "db/drivers/postgres/pg_types.h"
#include "db/sql/lexer.h"

namespace db::postgres {

using sql::QuoteIdentifier;

namespace {

std::int64_t changedCount(const Result& r) { return std::strtoll(PQcmdTuples(r.get()), nullptr, 10); }

class AppendWriter : public BulkWriter {
public:
    AppendWriter(std::shared_ptr<Session> session, std::string target, ColumnSet columns)
        : session_(std::move(session)),
          target_(std::move(target)),
          columns_(std::move(columns)),
          binary_(BinaryCopyTypes(columns_.types)) {}

    ~AppendWriter() override {
        // A batch started and never finished: its answer is taken and its unit given back, so
        // that the connection can go on.
        try {
            finish();
        } catch (...) {
        }
    }

    std::int64_t write(const std::vector<Row>& rows) override {
        if (rows.empty()) return 0;
        session_->unit([&] { CopyRows(*session_, target_, columns_, rows, buffer_); });
        return static_cast<std::int64_t>(rows.size());
    }

    // The rows' binary form is made while the batch before them is under way.
    void prepare(const std::vector<Row>& rows) override {
        prepared_.clear();
        preparedBinary_ = binary_ && AppendCopyBinary(prepared_, rows, columns_.types);
    }

    // The COPY is sent whole and ended; its answer (outside a transaction, after the server's
    // commit) is taken by finish(), while the caller reads its next rows.
    void start(const std::vector<Row>& rows) override {
        session_->beginUnit();
        started_ = true;
        count_ = static_cast<std::int64_t>(rows.size());
        // Rows that prepare() found without a binary form go as text straight away.
        const std::optional<bool> prepared = std::exchange(preparedBinary_, std::nullopt);
        try {
            if (prepared.value_or(false)) SendCopyBinary(*session_, target_, prepared_);
            else
                refusal_ = SendCopy(*session_, target_, columns_, rows, buffer_,
                                    prepared ? CopyFormat::Text : CopyFormat::BinaryWherePossible);
        } catch (const EDatabaseError& e) {
            failure_ = e;
        }
    }

    std::int64_t finish() override {
        if (!started_) return 0;
        started_ = false;
        try {
            if (failure_) throw *std::exchange(failure_, std::nullopt);
            AwaitCopy(*session_, std::exchange(refusal_, std::nullopt));
        } catch (...) {
            session_->endUnit(true);
            throw;
        }
        session_->endUnit(false);
        return count_;
    }

private:
    std::shared_ptr<Session> session_;
    std::string target_;  // the quoted table and its column list
    ColumnSet columns_;
    bool binary_;  // every column has a binary form
    std::string buffer_;
    std::string prepared_;                // the next batch's binary form
    std::optional<bool> preparedBinary_;  // whether prepare() made it
    // The batch under way between start() and finish().
    bool started_ = false;
    std::int64_t count_ = 0;
    std::optional<EDatabaseError> refusal_;  // a value SendCopy could not send
    std::optional<EDatabaseError> failure_;  // the COPY could not start or be sent
};

// Every batch of a move through one COPY, in one transaction (or, inside the user's, one
// savepoint) that close() commits: the rows land all together or not at all. The server fills
// the table through one bulk write, where a COPY a batch costs it a new one each time (on a
// fresh connection, the first touch of as many shared buffers: half a second a million rows).
// A batch without a binary form goes as a text COPY of its own between two binary ones; a
// table with a column that has none streams text.
class StreamWriter : public BulkWriter {
public:
    StreamWriter(std::shared_ptr<Session> session, std::string target, ColumnSet columns)
        : session_(std::move(session)),
          target_(std::move(target)),
          columns_(std::move(columns)),
          binary_(BinaryCopyTypes(columns_.types)) {}

    ~StreamWriter() override {
        // Not closed: the COPY under way ends with an error, so that none of its rows lands.
        try {
            if (copying_) {
                PGconn* conn = session_->conn();
                PQputCopyEnd(conn, "The move stopped before its end");
                while (PGresult* raw = PQgetResult(conn)) PQclear(raw);
                session_->noteTransaction();
            }
            if (unit_) endUnit(true);
        } catch (...) {
        }
    }

    bool streams() const override { return true; }

    std::int64_t write(const std::vector<Row>& rows) override {
        start(rows);
        return finish();
    }

    void prepare(const std::vector<Row>& rows) override {
        prepared_.clear();
        preparedBinary_ = binary_ && AppendCopyBinaryTuples(prepared_, rows, columns_.types);
    }

    // The batch goes into the COPY under way; the server's answer comes at close(). A value
    // the text cannot carry fails the stream as a refused record.
    void start(const std::vector<Row>& rows) override {
        count_ = static_cast<std::int64_t>(rows.size());
        if (failure_) return;
        try {
            if (!unit_) beginUnit();
            if (!binary_) {
                // A column without a binary form: the stream is text.
                prepared_.clear();
                AppendCopyLines(prepared_, rows, columns_.types);
                if (!copying_) open();
                send(prepared_);
                return;
            }
            bool binary = false;
            if (preparedBinary_) {
                binary = *std::exchange(preparedBinary_, std::nullopt);
            } else {
                prepared_.clear();
                binary = AppendCopyBinaryTuples(prepared_, rows, columns_.types);
            }
            if (binary) {
                if (!copying_) open();
                send(prepared_);
            } else {
                if (copying_) end();
                CopyRows(*session_, target_, columns_, rows, buffer_, CopyFormat::Text);
            }
        } catch (const EDatabaseError& e) {
            failure_ = e;
        }
    }

    std::int64_t finish() override {
        if (failure_) throw *failure_;
        return count_;
    }

    void close() override {
        if (failure_) throw *failure_;
        if (!unit_) return;
        try {
            if (copying_) end();
        } catch (...) {
            endUnit(true);
            throw;
        }
        endUnit(false);
    }

private:
    // Outside a transaction the stream takes one of its own: its text COPYs between binary ones
    // would otherwise each commit alone.
    void beginUnit() {
        ownTransaction_ = session_->beginAtomic();
        unit_ = true;
    }

    void endUnit(bool failed) {
        unit_ = false;
        session_->endAtomic(ownTransaction_, failed);
    }

    void open() {
        BeginCopy(*session_, target_, binary_);
        copying_ = true;
        if (!binary_) return;
        std::string header;
        AppendCopyBinaryHeader(header);
        send(header);
    }

    void send(const std::string& bytes) {
        // A COPY that the server ended (a refused row) or a lost connection: its error is the
        // answer to the COPY.
        if (PutCopyData(session_->conn(), bytes)) return;
        end();
        throw EDatabaseError("The COPY ended before all of its rows were sent", ErrorKind::ConnectionLost);
    }

    // Ends the COPY under way and takes its answer.
    void end() {
        copying_ = false;
        PGconn* conn = session_->conn();
        if (binary_) {
            std::string trailer;
            AppendCopyBinaryTrailer(trailer);
            PQputCopyData(conn, trailer.data(), static_cast<int>(trailer.size()));
        }
        PQputCopyEnd(conn, nullptr);
        AwaitCopy(*session_, std::nullopt);
    }

    std::shared_ptr<Session> session_;
    std::string target_;  // the quoted table and its column list
    ColumnSet columns_;
    bool binary_;  // every column has a binary form: the stream is binary, else text
    std::string buffer_;
    std::string prepared_;                // the next batch's tuples in the binary form
    std::optional<bool> preparedBinary_;  // whether prepare() made them
    bool unit_ = false;                   // the stream's unit is begun
    bool ownTransaction_ = false;         // in a transaction of the stream's own
    bool copying_ = false;                // the stream's COPY is under way
    std::int64_t count_ = 0;
    std::optional<EDatabaseError> failure_;
};

// The rows of each batch go into a temporary table whose column i holds the row's value i
// (named c1, c2, ... and typed as the destination's column), then one statement a mode
// changes the destination from it.
class KeyedWriter : public BulkWriter {
public:
    KeyedWriter(std::shared_ptr<Session> session, PostgresConnection& connection, std::string tableName, TableRef table,
                KeyedWrite how, ColumnSet columns, KeyColumns key, std::vector<std::string> fieldNames)
        : session_(std::move(session)),
          connection_(connection),
          tableName_(std::move(tableName)),
          table_(std::move(table)),
          how_(how),
          columns_(std::move(columns)),
          key_(std::move(key)),
          fieldNames_(std::move(fieldNames)) {
        staging_ = "pg_temp." + QuoteIdentifier(session_->newTableName());
        // A table of the same column types (and type modifiers), with none of the
        // destination's constraints: the destination's own are met when its rows change.
        std::string select, list;
        for (std::size_t i = 0; i < columns_.names.size(); ++i) {
            select += (i ? ", " : "") + QuoteIdentifier(columns_.names[i]) + " AS " + column(i);
            list += (i ? ", " : "") + column(i);
        }
        session_->unit([&] {
            session_->exec("CREATE TEMPORARY TABLE " + staging_ + " AS SELECT " + select + " FROM " + table_.quoted() +
                           " WITH NO DATA");
        });
        copyTarget_ = staging_ + " (" + list + ")";
        makeStatements(list);
    }

    ~KeyedWriter() override {
        try {
            finish();
        } catch (...) {
        }
        try {
            if (PQstatus(session_->conn()) == CONNECTION_OK && PQtransactionStatus(session_->conn()) != PQTRANS_INERROR)
                session_->unit([&] { session_->exec("DROP TABLE IF EXISTS " + staging_); });
        } catch (...) {
            // The session's end drops it in any case.
        }
    }

    std::int64_t write(const std::vector<Row>& rows) override {
        if (rows.empty()) return 0;
        // Rows that share a key are written one after the other, each seeing the one before,
        // as the row-by-row path does; a set-based statement would take one of them.
        if (how_ != KeyedWrite::Delete && sharesAKey(rows)) return connection_.writeByKey(tableName_, how_, fieldNames_, rows);
        return session_->atomic([&] {
            session_->exec("TRUNCATE " + staging_);
            CopyRows(*session_, copyTarget_, columns_, rows, buffer_);
            std::int64_t written = changedCount(session_->exec(change_));
            if (how_ == KeyedWrite::AppendUpdate) written += changedCount(session_->exec(insert_));
            return written;
        });
    }

    // The rows go into the staging table at start(); the statements that change the destination
    // (and, in a transaction of the batch's own, its COMMIT) are sent without waiting, and their
    // answers taken by finish().
    void start(const std::vector<Row>& rows) override {
        if (rows.empty() || (how_ != KeyedWrite::Delete && sharesAKey(rows))) {
            BulkWriter::start(rows);
            return;
        }
        ownTransaction_ = session_->beginAtomic();
        started_ = true;
        try {
            session_->exec("TRUNCATE " + staging_);
            CopyRows(*session_, copyTarget_, columns_, rows, buffer_);
            std::string statements = change_;
            if (how_ == KeyedWrite::AppendUpdate) statements += "; " + insert_;
            if (ownTransaction_) statements += "; COMMIT";
            if (!PQsendQuery(session_->conn(), statements.c_str()))
                throw ServerError(nullptr, session_->conn(), ErrorMessage(nullptr, session_->conn()));
        } catch (const EDatabaseError& e) {
            failure_ = e;
        }
    }

    std::int64_t finish() override {
        if (!started_) return BulkWriter::finish();
        started_ = false;
        std::int64_t written = 0;
        try {
            if (failure_) throw *std::exchange(failure_, std::nullopt);
            PGconn* conn = session_->conn();
            std::optional<EDatabaseError> failed;
            while (PGresult* raw = PQgetResult(conn)) {
                Result r(raw);
                if (failed) continue;
                if (PQresultStatus(raw) != PGRES_COMMAND_OK) failed = ServerError(raw, conn, ErrorMessage(raw, conn));
                else if (std::string_view(PQcmdStatus(raw)) != "COMMIT") written += changedCount(r);
            }
            session_->noteTransaction();
            if (failed) throw *failed;
            // A COMMIT that ended a failed transaction answers ROLLBACK.
            if (ownTransaction_ && session_->inTransaction())
                throw EDatabaseError("The batch's transaction did not commit", ErrorKind::Other);
        } catch (...) {
            session_->endAtomic(ownTransaction_, true);
            throw;
        }
        if (!ownTransaction_) session_->endUnit(false);
        return written;
    }

private:
    static std::string column(std::size_t i) { return "c" + std::to_string(i + 1); }

    void makeStatements(const std::string& list) {
        std::string match;
        for (std::size_t i : key_.keyAt)
            match +=
                (match.empty() ? "" : " AND ") + std::string("d.") + QuoteIdentifier(columns_.names[i]) + " = s." + column(i);
        const std::string target = table_.quoted() + " AS d";
        if (how_ == KeyedWrite::Delete) {
            change_ = "DELETE FROM " + target + " USING " + staging_ + " AS s WHERE " + match;
            return;
        }
        std::string set;
        for (std::size_t i : key_.others)
            set += (set.empty() ? "" : ", ") + QuoteIdentifier(columns_.names[i]) + " = s." + column(i);
        // A mapping of the key alone updates nothing but still finds the record.
        if (set.empty()) set = QuoteIdentifier(columns_.names[key_.keyAt[0]]) + " = s." + column(key_.keyAt[0]);
        change_ = "UPDATE " + target + " SET " + set + " FROM " + staging_ + " AS s WHERE " + match;
        insert_ = "INSERT INTO " + table_.quoted() + " (" + columns_.quotedList() + ") SELECT " + list + " FROM " + staging_ +
                  " AS s WHERE NOT EXISTS (SELECT 1 FROM " + target + " WHERE " + match + ")";
    }

    // Whether two rows have the same key values (as text; a null key matches no record).
    bool sharesAKey(const std::vector<Row>& rows) const {
        std::unordered_set<std::string> seen;
        seen.reserve(rows.size());
        for (const Row& row : rows) {
            std::string key;
            bool null = false;
            for (std::size_t i : key_.keyAt) {
                static const Value kNull;
                const Value& v = i < row.size() ? row[i] : kNull;
                if (v.isNull()) null = true;
                AppendCopyField(key, v, columns_.types[i]);
                key += '\t';
            }
            if (!null && !seen.insert(std::move(key)).second) return true;
        }
        return false;
    }

    std::shared_ptr<Session> session_;
    PostgresConnection& connection_;
    std::string tableName_;  // as the caller named it
    TableRef table_;
    KeyedWrite how_;
    ColumnSet columns_;
    KeyColumns key_;
    std::vector<std::string> fieldNames_;
    std::string staging_;
    std::string copyTarget_;
    std::string change_;
    std::string insert_;
    std::string buffer_;
    // The batch under way between start() and finish().
    bool started_ = false;
    bool ownTransaction_ = false;
    std::optional<EDatabaseError> failure_;
};

}  // namespace

std::unique_ptr<BulkWriter> PostgresConnection::streamWriter(const std::string& table,
                                                             const std::vector<std::string>& fieldNames) {
    const TableRef ref = requireTable(table);
    ColumnSet columns = resolveColumns(ref, fieldNames);
    std::string target = ref.quoted() + " (" + columns.quotedList() + ")";
    return std::make_unique<StreamWriter>(session_, std::move(target), std::move(columns));
}

std::unique_ptr<BulkWriter> PostgresConnection::bulkWriter(const std::string& table, std::optional<KeyedWrite> how,
                                                           const std::vector<std::string>& fieldNames) {
    const TableRef ref = requireTable(table);
    ColumnSet columns = resolveColumns(ref, fieldNames);
    if (!how) {
        std::string target = ref.quoted() + " (" + columns.quotedList() + ")";
        return std::make_unique<AppendWriter>(session_, std::move(target), std::move(columns));
    }
    KeyColumns key = LocateKeyColumns(table, keyColumns(ref), columns.names, std::equal_to<std::string>());
    return std::make_unique<KeyedWriter>(session_, *this, table, ref, *how, std::move(columns), std::move(key), fieldNames);
}

}  // namespace db::postgres
