// A Connection to an ODBC data source: the tables its catalog functions list, statements and
// their results as forward-only cursors, live results of one-table queries by the primary key,
// bulk appends through one prepared INSERT, keyed writes, and transactions at the isolation
// levels the source holds.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/core/driver.h"
#include "db/drivers/odbc/odbc_cursor.h"
#include "db/drivers/odbc/odbc_session.h"
#include "db/drivers/odbc/odbc_sql.h"

namespace db::odbc {

// A table or view as SQLTables lists it.
struct TableRef {
    std::string catalog;
    std::string schema;
    std::string name;
    std::string type;    // TABLE, VIEW, SYSTEM TABLE ...
    std::string listed;  // as tableNames() lists it: bare, or schema.name where the name is not unique
    bool system = false;
};

// A column as SQLColumns describes it.
struct ColumnInfo {
    std::string name;
    SqlType type;
};

class OdbcConnection : public Connection {
public:
    OdbcConnection(std::shared_ptr<Session> session, std::string alias);

    ConnectionFeatures features() const override;
    std::vector<std::string> tableNames(const TableNameOptions& options) override;
    ExecResult execute(const std::string& sql, bool requestLive) override;
    std::unique_ptr<Cursor> openTable(const std::string& table) override;

    bool tableExists(const std::string& table) override;
    void createTable(const std::string& table, const std::vector<TFieldDef>& fields) override;
    void dropTable(const std::string& table) override;
    void renameTable(const std::string& from, const std::string& to) override;
    void appendRows(const std::string& table, const std::vector<std::string>& fieldNames, const std::vector<Row>& rows) override;
    std::vector<std::string> keyFields(const std::string& table) override;
    std::int64_t writeByKey(const std::string& table, KeyedWrite how, const std::vector<std::string>& fieldNames,
                            const std::vector<Row>& rows) override;

    void startTransaction(TTransIsolation isolation) override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override { return session_->inTransaction(); }

private:
    std::vector<TableRef> listTables();
    // A name as tableNames() lists it, schema.name, or a bare name in other letter case that
    // only one table has.
    std::optional<TableRef> resolveTable(const std::string& table);
    TableRef requireTable(const std::string& table);
    // The table a statement names (quoted parts exactly, bare ones in any letter case).
    std::optional<TableRef> findTable(const std::vector<NamePart>& parts);
    std::string quoted(const TableRef& table) const;
    std::vector<ColumnInfo> columns(const TableRef& table);
    std::vector<std::string> primaryKey(const TableRef& table);
    std::vector<std::string> keyColumns(const TableRef& table);
    // The named columns of the table, each as the table spells it.
    std::vector<ColumnInfo> resolveColumns(const TableRef& table, const std::vector<std::string>& names);
    // A live cursor over `columns` of a table with a primary key, with `rest` (WHERE, ORDER BY)
    // after its name; null when the table has no primary key or the source refuses the query.
    std::unique_ptr<Cursor> openLive(const TableRef& table, const std::vector<ColumnInfo>& selected,
                                     const std::vector<ColumnInfo>& all, const std::string& rest);
    std::unique_ptr<Cursor> planLive(const std::string& sql);
    ExecResult runLast(const std::string& sql, bool requestLive);
    // Whether a PostgreSQL server plans the query to answer one row at most (a record count).
    bool plansOneRow(const std::string& sql);

    std::shared_ptr<Session> session_;
    std::string alias_;
};

}  // namespace db::odbc
