// A Connection over an SQLite handle: running statements, live results, listing tables, bulk
// appends and transactions. The SQLite driver uses it on a database file; the local-files
// driver uses it on an in-memory host whose tables are the directory's files.
#pragma once

#include <string>
#include <vector>

#include "db/core/driver.h"
#include "db/sqlhost/sqlite_handle.h"

namespace db::sqlite {

class SqliteConnection : public Connection {
public:
    explicit SqliteConnection(Handle handle);
    sqlite3* handle() const { return handle_.get(); }

    ConnectionFeatures features() const override { return {.dialect = &sql::kSqlite}; }
    std::vector<std::string> tableNames(const TableNameOptions& options) override;
    ExecResult execute(const std::string& sql, bool requestLive) override;
    std::unique_ptr<Cursor> openTable(const std::string& table) override;
    std::optional<bool> statementReads(const std::string& sql, const std::string& table) override;

    bool tableExists(const std::string& table) override;
    void createTable(const std::string& table, const std::vector<TFieldDef>& fields) override;
    void dropTable(const std::string& table) override;
    void renameTable(const std::string& from, const std::string& to) override;
    void appendRows(const std::string& table, const std::vector<std::string>& fieldNames,
                    const std::vector<Row>& rows) override;
    std::vector<std::string> keyFields(const std::string& table) override;
    std::int64_t writeByKey(const std::string& table, KeyedWrite how, const std::vector<std::string>& fieldNames,
                            const std::vector<Row>& rows) override;

    void startTransaction(TTransIsolation isolation) override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;

protected:
    // How a table name is written in SQL; quoted as an identifier unless a derived driver
    // names its tables otherwise.
    virtual std::string tableReference(const std::string& table) const;
    // Runs one prepared statement; a statement with columns becomes the result.
    ExecResult run(const std::string& sql, bool requestLive);
    // SQLite drops no table while a statement of the connection is part way through its rows
    // ("database table is locked"): the readers of open results are stopped, and their cursors
    // start again at the row they were at when they are read next.
    void stopRunningReaders();
    // Closes the SQLite connection now (a derived class whose objects SQLite calls back into
    // closes it before they go).
    void closeHandle() { handle_.reset(); }

    // The authorizer every statement of the connection is prepared under (SQLite's
    // sqlite3_set_authorizer); statementReads() asks it too and puts it back afterwards.
    using Authorizer = int (*)(void*, int, const char*, const char*, const char*, const char*);
    void setAuthorizer(Authorizer authorizer, void* data);

private:
    Handle handle_;
    Authorizer authorizer_ = nullptr;
    void* authorizerData_ = nullptr;
};

}  // namespace db::sqlite
