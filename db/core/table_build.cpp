// The default way a new table takes the place of an old one on an SQL database: it is built
// under a name of its own beside the old one, inside one transaction where the database holds
// one, and only when every row is in is the old table dropped and the new one renamed to its
// name. A failure, a cancel or a lost connection before then rolls the new table away.
#include <cstdio>
#include <random>

#include "db/core/driver.h"
#include "db/core/errors.h"
#include "types/scope_guard.h"

namespace db {

namespace {

// A name no other table has: the table's schema part (anything up to its last dot) is kept, so
// that the new table lives beside the one it replaces.
std::string asideName(const std::string& table) {
    static std::mt19937 random{std::random_device{}()};
    char suffix[9];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    const std::size_t dot = table.rfind('.');
    return (dot == std::string::npos ? std::string() : table.substr(0, dot + 1)) + "tabulark_new_" + suffix;
}

class RenamingBuild : public TableBuild {
public:
    RenamingBuild(Connection& connection, std::string table, const std::vector<TFieldDef>& fields)
        : connection_(connection), table_(std::move(table)), aside_(asideName(table_)) {
        if (!connection_.inTransaction()) {
            // Where the database holds no transaction of this level (some ODBC sources), the new
            // table is dropped by hand on failure instead.
            try {
                connection_.startTransaction(tiReadCommitted);
                ownTransaction_ = true;
            } catch (const EDatabaseError&) {
            }
        }
        ScopeFail notMade([this] { discard(); });
        connection_.createTable(aside_, fields);
    }
    ~RenamingBuild() override {
        if (!finished_) discard();
    }

    void appendRows(const std::vector<std::string>& fieldNames, const std::vector<Row>& rows) override {
        connection_.appendRows(aside_, fieldNames, rows);
    }

    std::unique_ptr<BulkWriter> appender(const std::vector<std::string>& fieldNames, bool stream) override {
        if (stream)
            if (auto writer = connection_.streamWriter(aside_, fieldNames)) return writer;
        return connection_.bulkWriter(aside_, std::nullopt, fieldNames);
    }

    void finish() override {
        if (connection_.tableExists(table_)) connection_.dropTable(table_);
        connection_.renameTable(aside_, table_);
        if (ownTransaction_) connection_.commit();
        finished_ = true;
    }

private:
    // Best effort, from a failure path or a destructor: the error that brought us here is the
    // one the caller hears.
    void discard() noexcept {
        try {
            if (ownTransaction_ && connection_.inTransaction()) connection_.rollback();
        } catch (...) {
        }
        try {
            if (connection_.tableExists(aside_)) connection_.dropTable(aside_);
        } catch (...) {
        }
    }

    Connection& connection_;
    std::string table_;
    std::string aside_;
    bool ownTransaction_ = false;
    bool finished_ = false;
};

}  // namespace

std::unique_ptr<TableBuild> Connection::buildTable(const std::string& table, const std::vector<TFieldDef>& fields) {
    return std::make_unique<RenamingBuild>(*this, table, fields);
}

void Connection::renameTable(const std::string& from, const std::string&) {
    throw EDatabaseError("This database cannot rename the table " + from);
}

}  // namespace db
