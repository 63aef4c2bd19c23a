// What the drivers' tests share: a query opened or a statement run on a named database, and the
// message of a data-layer failure.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "db/core/dataset.h"
#include "db/core/errors.h"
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

// The message of the EDatabaseError the action throws, or "(no error)".
inline std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const db::EDatabaseError& e) {
        return e.what();
    }
    return "(no error)";
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace testsupport
