/*
 * Builds one private ODBC configuration per process and, on top of it, a new SQLite database and
 * session for each fixture. The first call of get() writes the ini files and sets the environment,
 * and the fixture makes that call before it opens its session. The configuration and the database
 * file are shared by the whole process, while aliases.ini belongs to one fixture.
 */
#include "tests/db/odbc_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "db/drivers/register.h"
#include "tests/db/db_fixture.h"

#ifndef TABULARK_PSQLODBC_DRIVER
#define TABULARK_PSQLODBC_DRIVER ""
#endif

namespace testsupport {

namespace {

// The temporary directory of the process's configuration, removed at exit.
TempDir& setupDir() {
    static TempDir dir;
    return dir;
}

}  // namespace

const OdbcSetup& OdbcSetup::get() {
    // If the lambda throws, the static stays uninitialised and the next call tries again.
    static const OdbcSetup setup = [] {
        const std::string driver = TABULARK_SQLITE_ODBC_DRIVER;
        if (driver.empty() || access(driver.c_str(), R_OK) != 0)
            throw std::runtime_error(
                "Debian's SQLite ODBC driver (libsqliteodbc) is not installed: run scripts/install-deps --tests");
        OdbcSetup s;
        s.dir = setupDir().path();
        s.sqliteFile = s.dir + "/lite.sqlite";
        std::string drivers = "[SQLite3]\nDescription=SQLite ODBC driver\nDriver=" + driver + "\n";
        if (*TABULARK_PSQLODBC_DRIVER)
            drivers += "[PostgreSQL ANSI]\nDescription=psqlODBC\nDriver=" + std::string(TABULARK_PSQLODBC_DRIVER) + "\n";
        writeFile(s.dir + "/odbcinst.ini", drivers);
        writeFile(s.dir + "/odbc.ini",
                  "[tabulark_lite]\nDriver=SQLite3\nDatabase=" + s.sqliteFile + "\nTimeout=2000\nStepAPI=1\n");
        // unixODBC reads these instead of /etc/odbcinst.ini and ~/.odbc.ini.
        setenv("ODBCSYSINI", s.dir.c_str(), 1);
        setenv("ODBCINI", (s.dir + "/odbc.ini").c_str(), 1);
        return s;
    }();
    return setup;
}

std::vector<std::string> OdbcSetup::environment() const { return {"ODBCSYSINI=" + dir, "ODBCINI=" + dir + "/odbc.ini"}; }

void OdbcSetup::addDataSource(const std::string& section) {
    const std::string ini = get().dir + "/odbc.ini";
    // Rewrites the whole file, so `section` must end in a newline, and a second call with the same
    // section would list it twice.
    writeFile(ini, readFile(ini) + section);
}

OdbcFixture::OdbcFixture(const std::string& schemaSql, const std::string& extraIni) {
    db::RegisterStandardDrivers();
    const OdbcSetup& setup = OdbcSetup::get();
    // Fixtures share this path, so two alive at once would use one database.
    std::remove(setup.sqliteFile.c_str());
    // SQLite could roll a leftover journal back into the new database.
    std::remove((setup.sqliteFile + "-journal").c_str());
    Sqlite3(setup.sqliteFile, schemaSql.empty() ? "PRAGMA user_version = 1;" : schemaSql);
    writeFile(dir_.file("aliases.ini"), "[LEGACY]\nDRIVER=SQLite3\nODBC DSN=tabulark_lite\n" + extraIni);
    session_ = std::make_unique<db::TSession>();
    session_->SetConfigPath(dir_.file("aliases.ini"));
}

OdbcFixture::~OdbcFixture() { session_.reset(); }

std::string OdbcFixture::sqlite3(const std::string& sql) const { return Sqlite3(dbPath(), sql); }

}  // namespace testsupport
