// A temporary alias configuration with an SQLite database written by the sqlite3 shell, and a
// session reading it.
#pragma once

#include <memory>
#include <string>

#include "db/core/session.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

// Runs SQL through the sqlite3 shell (an independent reader and writer); answers its output,
// fails the test on error.
std::string Sqlite3(const std::string& dbPath, const std::string& sql);

class SqliteAliasFixture {
public:
    // Writes `schemaSql` into dir/test.sqlite and an aliases.ini naming it TESTDB (SQLITE) plus
    // `extraIni`.
    explicit SqliteAliasFixture(const std::string& schemaSql, const std::string& extraIni = "");
    db::TSession& session() { return *session_; }
    const std::string& dbPath() const { return dbPath_; }
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    std::string dbPath_;
    std::unique_ptr<db::TSession> session_;
};

}  // namespace testsupport
