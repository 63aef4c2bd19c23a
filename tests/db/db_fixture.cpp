/*
 * Builds the database through the sqlite3 shell, then writes the alias file and points a new
 * session at it.
 */
#include "tests/db/db_fixture.h"

#include <gtest/gtest.h>

#include "db/drivers/register.h"
#include "tests/support/process.h"

namespace testsupport {

std::string Sqlite3(const std::string& dbPath, const std::string& sql) {
    ProcessResult r = run({"sqlite3", "-bail", dbPath}, sql);
    EXPECT_EQ(r.exitCode, 0) << "sqlite3 failed: " << r.err;
    return r.out;
}

SqliteAliasFixture::SqliteAliasFixture(const std::string& schemaSql, const std::string& extraIni) {
    db::RegisterStandardDrivers();
    dbPath_ = dir_.file("test.sqlite");
    // SQLite creates the file only on a first write, so an empty schema still needs a statement
    // that writes.
    Sqlite3(dbPath_, schemaSql.empty() ? "PRAGMA user_version = 1;" : schemaSql);
    writeFile(dir_.file("aliases.ini"), "[TESTDB]\nDRIVER=SQLITE\nPATH=test.sqlite\n" + extraIni);
    session_ = std::make_unique<db::TSession>();
    session_->SetConfigPath(dir_.file("aliases.ini"));
}

}  // namespace testsupport
