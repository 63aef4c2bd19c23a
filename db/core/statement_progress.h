// Long statements of the SQLite-based drivers (SQLite files, directories of table files) report
// here every so many steps of SQLite's machine. While a StatementProgressScope lives, its hook
// hears each report; answering false cancels the running statement, which then fails with
// SQLite's "interrupted": what it changed is undone, and so is a transaction it ran in (SQLite
// rolls an interrupted statement's transaction back). Other drivers do not report.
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

}  // namespace db
