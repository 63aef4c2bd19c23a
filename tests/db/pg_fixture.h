// A database of its own on the PostgreSQL test cluster (tests/support/pg-cluster, started by
// ctest's pg_cluster fixture), an alias configuration naming it, and psql as the independent
// reader and writer.
#pragma once

#include <memory>
#include <string>

#include "db/core/session.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

// What the running cluster wrote into its state directory.
struct PgCluster {
    std::string port;
    std::string secret;  // the password of the role tabulark_secret
    static const PgCluster& get();
};

// Runs SQL through psql as the role tabulark; answers its unaligned, tuples-only output
// ('|' between fields), failing the test when psql fails.
std::string Psql(const std::string& database, const std::string& sql);

class PgDatabaseFixture {
public:
    // Creates a fresh database and writes an aliases.ini naming it PGDB (POSTGRESQL, user
    // tabulark), then `extraIni`; `schemaSql` runs in it through psql first.
    explicit PgDatabaseFixture(const std::string& schemaSql = "", const std::string& extraIni = "");
    ~PgDatabaseFixture();
    db::TSession& session() { return *session_; }
    const std::string& database() const { return database_; }
    const TempDir& dir() const { return dir_; }
    // psql on this fixture's database.
    std::string psql(const std::string& sql) const { return Psql(database_, sql); }
    // The alias section for this database with other keys ("USER=x\n").
    std::string aliasSection(const std::string& name, const std::string& keys) const;

private:
    TempDir dir_;
    std::string database_;
    std::unique_ptr<db::TSession> session_;
};

}  // namespace testsupport
