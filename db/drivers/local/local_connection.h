// A database of local table files: an in-memory SQLite host on which each table file of the
// directory is a virtual table named by its file name. Statements are rewritten so that table
// names with extensions work unquoted; CREATE TABLE and DROP TABLE make and delete files; every
// write goes through one undo journal, so statements and transactions are all or nothing.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/drivers/local/local_host.h"
#include "db/drivers/local/name_pass.h"
#include "db/drivers/local/table_code_pages.h"
#include "db/drivers/local/table_ddl.h"
#include "db/drivers/local/table_directory.h"
#include "db/sqlhost/sqlite_connection.h"

namespace db::local {

class LocalConnection : public sqlite::SqliteConnection, public LocalHost {
public:
    LocalConnection(std::string directory, DirectoryKind kind, TableCodePages codePages = {});
    ~LocalConnection() override;

    ConnectionFeatures features() const override {
        return {.dialect = &sql::kSqlite,
                .sqlBased = false,
                .tableFiles = true,
                .textTables = directory_.kind() == DirectoryKind::Ascii,
                .dirtyReadOnly = true};
    }
    std::vector<std::string> tableNames(const TableNameOptions& options) override;
    ExecResult execute(const std::string& sql, bool requestLive) override;
    std::unique_ptr<Cursor> openTable(const std::string& table) override;
    std::optional<bool> statementReads(const std::string& sql, const std::string& table) override;
    bool tableExists(const std::string& table) override;
    std::vector<std::string> takeWarnings() override;
    void createTable(const std::string& table, const std::vector<TFieldDef>& fields) override;
    std::vector<std::string> newFieldNames(const std::string& table, const std::vector<std::string>& names) override;
    void dropTable(const std::string& table) override;
    std::unique_ptr<TableBuild> buildTable(const std::string& table, const std::vector<TFieldDef>& fields) override;
    void appendRows(const std::string& table, const std::vector<std::string>& fieldNames,
                    const std::vector<Row>& rows) override;
    std::vector<std::string> keyFields(const std::string& table) override;
    std::int64_t writeByKey(const std::string& table, KeyedWrite how, const std::vector<std::string>& fieldNames,
                            const std::vector<Row>& rows) override;
    void startTransaction(TTransIsolation isolation) override;
    void commit() override;
    void rollback() override;

    // LocalHost
    TableHandle* table(const std::string& name) override;
    void refreshIfChanged(TableHandle& table) override;
    void beginWrite() override;
    void commitWrites() override;
    void rollbackWrites() override;
    void savepoint(int level) override;
    void release(int level) override;
    void rollbackTo(int level) override;
    UndoJournal& journal() override { return journal_; }
    void holdWrites(TableHandle& table) override;
    void releaseHeldWrites() override;

protected:
    std::string tableReference(const std::string& table) const override;

private:
    friend class LocalTableBuild;
    // Makes sure a table file is a virtual table of the host, opened afresh when it changed.
    void attach(const std::string& fileName);
    // A table whose file a recovery or a rollback could not give back is not served.
    void refuseIfNeedingAttention(const std::string& fileName) const;
    void retryHeldFiles();
    // Throws what the last rollback could not give back, once.
    void throwRollbackFailure();
    void detach(const std::string& fileName);
    // Drops the virtual tables whose files are gone.
    void forgetVanished();
    void reopenTouched();
    // A table's handle and rows of every field of it, with the values of the named fields
    // coerced to them (the others null); `assigned` marks the named fields.
    struct MappedRows {
        TableHandle* handle = nullptr;
        std::vector<bool> assigned;
        std::vector<Row> rows;
    };
    MappedRows mapRows(const std::string& table, const std::vector<std::string>& fieldNames, const std::vector<Row>& rows);
    // Rows of every field of `file` (named `fileName`), with the values of the named fields
    // coerced to them and the others null; `assigned`, when given, marks the named fields.
    static std::vector<Row> coerceRows(const formats::TableFile& file, const std::string& fileName,
                                       const std::vector<std::string>& fieldNames, const std::vector<Row>& rows,
                                       std::vector<bool>* assigned);
    // Removes the staging directories of builds whose process died (local_table_build.cpp).
    void removeStaleStages();
    ExecResult runOne(const std::string& statement, bool requestLive);
    std::optional<ExecResult> countShortcut(const NamePassResult& pass);
    void createTableStatement(const CreateTableStatement& create);
    // Runs a change to the files outside SQL (create, drop, bulk append) as one journaled unit.
    template <class F>
    void journaled(F change);

    TableDirectory directory_;
    TableCodePages codePages_;
    UndoJournal journal_;
    std::map<std::string, std::unique_ptr<TableHandle>> tables_;  // by file name
    std::set<std::string> held_;                                  // tables whose writes are held
    bool explicitTransaction_ = false;
    std::optional<std::string> refusedFile_;  // what the statement's ATTACH named, when it was refused
    std::optional<std::string> rollbackFailure_;  // what a rollback SQLite ran could not give back
};

}  // namespace db::local
