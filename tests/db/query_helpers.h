// What the drivers' tests share: a query opened or a statement run on a named database, the
// message of a data-layer failure, and a password prompt installed for one test.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/core/dataset.h"
#include "db/core/errors.h"
#include "db/core/password_prompt.h"
#include "db/core/session.h"

namespace testsupport {

inline std::unique_ptr<db::TQuery> OpenQuery(db::TSession& session, const std::string& database, const std::string& sql,
                                             bool live = false) {
    auto q = std::make_unique<db::TQuery>();
    q->SetSession(&session);
    q->SetDatabaseName(database);
    q->SQL().Add(sql);
    q->RequestLive = live;
    q->Open();
    return q;
}

// Runs a statement without result; answers the rows it affected.
inline std::int64_t ExecSql(db::TSession& session, const std::string& database, const std::string& sql) {
    db::TQuery q;
    q.SetSession(&session);
    q.SetDatabaseName(database);
    q.SQL().Add(sql);
    q.ExecSQL();
    return q.RowsAffected();
}

// The first `count` rows of a cursor as text: "|" between values, "," between rows.
inline std::string CursorText(db::Cursor& cursor, std::size_t count = 10) {
    std::vector<db::Row> rows;
    cursor.read(0, count, rows, nullptr);
    std::string out;
    for (const auto& row : rows) {
        if (!out.empty()) out += ",";
        for (std::size_t i = 0; i < row.size(); ++i) out += (i ? "|" : "") + row[i].AsString();
    }
    return out;
}

// The message of the EDatabaseError the action throws, or "(no error)".
inline std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const db::EDatabaseError& e) {
        return e.what();
    }
    return "(no error)";
}

// Installs a password prompt for one test and removes it after.
struct PromptGuard {
    explicit PromptGuard(db::PasswordPrompt prompt) { db::SetPasswordPrompt(std::move(prompt)); }
    ~PromptGuard() { db::SetPasswordPrompt({}); }
    PromptGuard(const PromptGuard&) = delete;
    PromptGuard& operator=(const PromptGuard&) = delete;
};

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace testsupport
