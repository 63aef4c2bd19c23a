// ODBC data sources for the tests, registered in an odbcinst.ini and odbc.ini of the test
// process's own (ODBCSYSINI and ODBCINI point unixODBC at them; nothing goes into /etc), and a
// session whose aliases name them. The DSN tabulark_lite is Debian's SQLite ODBC driver over
// one SQLite file, which the sqlite3 shell reads and writes beside the driver; the ODBC driver
// "PostgreSQL ANSI" is psqlODBC, for data sources that tests add.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/core/session.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

// The process's ODBC configuration: made at first use, removed when the process ends.
struct OdbcSetup {
    std::string dir;         // holds odbcinst.ini, odbc.ini and the DSN's database
    std::string sqliteFile;  // the database of the DSN tabulark_lite
    static const OdbcSetup& get();
    // The environment that points a child process at this configuration ("ODBCSYSINI=...").
    std::vector<std::string> environment() const;
    // Adds a data source section ("[name]\nDriver=...\n") to the odbc.ini.
    static void addDataSource(const std::string& section);
};

class OdbcFixture {
public:
    // A fresh database behind tabulark_lite made by the sqlite3 shell from `schemaSql`, and an
    // aliases.ini with [LEGACY] (DRIVER=SQLite3, ODBC DSN=tabulark_lite) and then `extraIni`.
    explicit OdbcFixture(const std::string& schemaSql = "", const std::string& extraIni = "");
    ~OdbcFixture();
    db::TSession& session() { return *session_; }
    const TempDir& dir() const { return dir_; }
    const std::string& dbPath() const { return OdbcSetup::get().sqliteFile; }
    // The sqlite3 shell on the database behind the DSN.
    std::string sqlite3(const std::string& sql) const;

private:
    TempDir dir_;
    std::unique_ptr<db::TSession> session_;
};

}  // namespace testsupport
