// A Connection to a PostgreSQL database through libpq: statements and their results as server
// cursors, live results of one-table queries by the primary key, the tables of the search path,
// bulk appends with COPY, keyed writes and transactions.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/core/driver.h"
#include "db/drivers/postgres/pg_session.h"

namespace db::postgres {

// A table (or view) of the database as the server names it.
struct TableRef {
    std::string schema;
    std::string name;
    Oid oid = 0;
    char kind = 'r';  // pg_class.relkind
    std::string quoted() const;
};

// A destination's columns matched to the names a caller gave.
struct ColumnSet {
    std::vector<std::string> names;  // as the table spells them
    std::vector<Oid> types;
    std::string quotedList() const;
};

// How a batch's values go: in COPY's binary format where every one has a sure binary form
// (pg_copy_binary.h), else as text; or as text.
enum class CopyFormat : std::uint8_t { BinaryWherePossible, Text };

// Sends the rows through one COPY ... FROM STDIN into `target` (a quoted table and its column
// list), in `format`, each text value in the text form for its column's type. Throws for a value
// that cannot go (and then ends the COPY so that none of the rows lands) or for the server's
// refusal; runs in the caller's unit. `buffer` is room for what is sent, kept by a caller that
// copies often.
void CopyRows(Session& session, const std::string& target, const ColumnSet& columns, const std::vector<Row>& rows,
              std::string& buffer, CopyFormat format = CopyFormat::BinaryWherePossible);
// CopyRows() in two halves: SendCopy() sends the rows and ends the COPY without waiting for the
// server, answering the refusal of a value that could not go (the COPY is then ended with an
// error); AwaitCopy() takes the server's answer and throws the refusal or the server's failure.
// Nothing else may run on the connection between them.
std::optional<EDatabaseError> SendCopy(Session& session, const std::string& target, const ColumnSet& columns,
                                       const std::vector<Row>& rows, std::string& buffer,
                                       CopyFormat format = CopyFormat::BinaryWherePossible);
// SendCopy() of rows already in the binary format (AppendCopyBinary).
void SendCopyBinary(Session& session, const std::string& target, const std::string& binary);
// Starts COPY ... FROM STDIN into `target`, binary or text; throws the server's refusal.
void BeginCopy(Session& session, const std::string& target, bool binary);
// Sends bytes of the COPY under way in chunks; false once the COPY or the connection ended (the
// COPY's answer then says why).
bool PutCopyData(PGconn* conn, std::string_view bytes);
void AwaitCopy(Session& session, std::optional<EDatabaseError> refusal);

class PostgresConnection : public Connection {
public:
    PostgresConnection(std::shared_ptr<Session> session, std::string alias);

    ConnectionFeatures features() const override { return {.dialect = &sql::kPostgres}; }
    std::vector<std::string> tableNames(const TableNameOptions& options) override;
    ExecResult execute(const std::string& sql, bool requestLive) override;
    std::unique_ptr<Cursor> openTable(const std::string& table) override;

    bool tableExists(const std::string& table) override;
    std::optional<bool> statementReads(const std::string& sql, const std::string& table) override;
    void createTable(const std::string& table, const std::vector<TFieldDef>& fields) override;
    void dropTable(const std::string& table) override;
    void renameTable(const std::string& from, const std::string& to) override;
    void appendRows(const std::string& table, const std::vector<std::string>& fieldNames, const std::vector<Row>& rows) override;
    std::vector<std::string> keyFields(const std::string& table) override;
    std::int64_t writeByKey(const std::string& table, KeyedWrite how, const std::vector<std::string>& fieldNames,
                            const std::vector<Row>& rows) override;
    std::unique_ptr<BulkWriter> bulkWriter(const std::string& table, std::optional<KeyedWrite> how,
                                           const std::vector<std::string>& fieldNames) override;
    std::unique_ptr<BulkWriter> streamWriter(const std::string& table, const std::vector<std::string>& fieldNames) override;

    // Outside a transaction, reads inside one of its own, committed at the end: a cursor there
    // streams the rows, where one that outlives its transaction (WITH HOLD) has the server run
    // the whole query and keep every row before the first goes.
    std::unique_ptr<ReadThrough> readThrough() override;
    void startTransaction(TTransIsolation isolation) override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override { return session_->inTransaction(); }

private:
    // A table name as tableNames() lists it (bare in the search path, schema.name elsewhere),
    // or in other letter case when only one table of the search path has it so.
    std::optional<TableRef> resolveTable(const std::string& table);
    TableRef requireTable(const std::string& table);
    ColumnSet resolveColumns(const TableRef& table, const std::vector<std::string>& names);
    std::vector<std::string> keyColumns(const TableRef& table);
    // Runs one statement as it is; inside a transaction in a savepoint of its own, unless it
    // steers the transaction itself.
    Result runStatement(const std::string& sql);
    ExecResult runLast(const std::string& sql, bool requestLive);
    // Whether the server plans the query as one aggregate without groups: one row at most.
    bool plansOneRow(const std::string& sql);

    std::shared_ptr<Session> session_;
    std::string alias_;
};

}  // namespace db::postgres
