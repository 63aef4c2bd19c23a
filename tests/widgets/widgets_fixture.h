// A data source over a live query on an SQLite table written by the sqlite3 shell, with a
// runner that records failures instead of showing them and questions answered from a script.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <deque>
#include <exception>
#include <string>

#include "db/core/dataset.h"
#include "tests/db/db_fixture.h"
#include "widgets/data_source.h"

namespace widgetstest {

// Thrown by a test's hook to stop an action silently.
struct SilentStop : std::exception {};

struct LiveTable {
    explicit LiveTable(const std::string& schemaSql, const std::string& select = "select * from t")
        : alias(schemaSql) {
        query.SetSession(&alias.session());
        query.SetDatabaseName("TESTDB");
        query.RequestLive = true;
        query.SQL().Add(select);
        source.Run = [this](const std::function<void()>& action) {
            try {
                action();
            } catch (const SilentStop&) {
            } catch (const std::exception& e) {
                errors << QString::fromUtf8(e.what());
            }
        };
        source.Confirm = [this](const QString& question) {
            questions << question;
            if (answers.empty()) {
                ADD_FAILURE() << "unscripted question " << question.toStdString();
                return false;
            }
            bool a = answers.front();
            answers.pop_front();
            return a;
        };
        source.SetDataSet(&query);
    }
    ~LiveTable() { source.SetDataSet(nullptr); }
    // What the sqlite3 shell reads from the file.
    std::string shell(const std::string& sql) { return testsupport::Sqlite3(alias.dbPath(), sql); }

    testsupport::SqliteAliasFixture alias;
    db::TQuery query;
    widgets::TDataSource source;
    QStringList errors, questions;
    std::deque<bool> answers;
};

}  // namespace widgetstest
