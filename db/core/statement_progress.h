// Long statements report here while they run: those of the SQLite-based drivers (SQLite files,
// directories of table files) every so many steps of SQLite's machine, PostgreSQL's every 100 ms
// the server works on one. While a StatementProgressScope lives, its hook hears each report;
// answering false cancels the running statement, which then fails: what it changed is undone.
// SQLite also rolls back the transaction of a cancelled change; PostgreSQL statements run in a
// savepoint inside a transaction, which stays. ODBC statements report every 100 ms while the data
// source runs them and are cancelled with SQLCancel; what a cancel leaves of a transaction there
// is the data source's affair.
#pragma once

#include <functional>

namespace db {

class StatementProgressScope {
public:
    explicit StatementProgressScope(std::function<bool()> hook);
    ~StatementProgressScope();
    StatementProgressScope(const StatementProgressScope&) = delete;
    StatementProgressScope& operator=(const StatementProgressScope&) = delete;

    // Whether the hook asked to cancel (a statement that failed meanwhile failed for that).
    bool Cancelled() const { return cancelled_; }

private:
    friend bool ReportStatementProgress();
    std::function<bool()> hook_;
    StatementProgressScope* outer_;
    bool cancelled_ = false;
};

// Called by the drivers while a statement runs; answers whether it may go on.
bool ReportStatementProgress();
// Whether a scope hears this thread's reports (a driver that must do more to report can skip it).
bool StatementProgressWatched();

}  // namespace db
