// Clean-up that runs when a scope ends, so that a step taken is undone on every path without a
// catch-and-rethrow per step. The bottom layer holds it, for the formats and the data layer alike.
#pragma once

#include <exception>
#include <utility>

namespace db {

// Runs `cleanUp` when the scope ends, however it ends. When the scope is left by an exception,
// a clean-up that fails is passed over, so that the error that unwinds is the one heard; on the
// normal path the clean-up's own error goes out.
template <class F>
class ScopeExit {
public:
    explicit ScopeExit(F cleanUp) : cleanUp_(std::move(cleanUp)), exceptions_(std::uncaught_exceptions()) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() noexcept(false) {
        if (!armed_) return;
        if (std::uncaught_exceptions() == exceptions_) {
            cleanUp_();
            return;
        }
        try {
            cleanUp_();
        } catch (...) {
        }
    }
    // The clean-up will not run.
    void dismiss() { armed_ = false; }

private:
    F cleanUp_;
    int exceptions_;
    bool armed_ = true;
};

// Runs `undo` only when the scope is left by an exception: the undoing of a step that the rest of
// the scope did not complete. An undo that fails is passed over for the error that unwinds.
template <class F>
class ScopeFail {
public:
    explicit ScopeFail(F undo) : undo_(std::move(undo)), exceptions_(std::uncaught_exceptions()) {}
    ScopeFail(const ScopeFail&) = delete;
    ScopeFail& operator=(const ScopeFail&) = delete;
    ~ScopeFail() {
        if (std::uncaught_exceptions() == exceptions_) return;
        try {
            undo_();
        } catch (...) {
        }
    }

private:
    F undo_;
    int exceptions_;
};

}  // namespace db
