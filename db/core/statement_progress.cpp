#include "db/core/statement_progress.h"

namespace db {

namespace {
thread_local StatementProgressScope* g_current = nullptr;
}

StatementProgressScope::StatementProgressScope(std::function<bool()> hook) : hook_(std::move(hook)), outer_(g_current) {
    g_current = this;
}

StatementProgressScope::~StatementProgressScope() { g_current = outer_; }

bool StatementProgressWatched() { return g_current != nullptr; }

bool ReportStatementProgress() {
    StatementProgressScope* scope = g_current;
    if (!scope) return true;
    if (scope->cancelled_) return false;
    bool goOn = false;
    try {
        goOn = scope->hook_();
    } catch (...) {
        // Nothing may unwind through the engine that called: a failing hook stops the statement.
    }
    if (!goOn) scope->cancelled_ = true;
    return goOn;
}

}  // namespace db
