/*
 * Gives each database test its own PostgreSQL database on a shared local cluster. The cluster's
 * port and secret are read once per process from a state directory. The fixture's constructor
 * creates the database, loads the schema, writes an alias file pointing at it and opens a session
 * configured from that file; its destructor drops the database. Setup and teardown SQL goes
 * through the psql client, not the session under test.
 */
#include "tests/db/pg_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "db/drivers/register.h"
#include "tests/support/process.h"

namespace testsupport {

namespace {

std::string trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

// Must be called while a test is running, since current_test_info() is null otherwise. Lowercase
// matters because PostgreSQL folds the unquoted name in CREATE DATABASE, while psql -d takes it
// literally.
std::string databaseName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "t_";
    for (char c : std::string(info->test_suite_name()) + "_" + info->name())
        name +=
            std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : '_';
    // Cutting to 50 before adding the pid keeps the pid whole within PostgreSQL's 63-byte
    // identifier limit.
    return name.substr(0, 50) + "_" + std::to_string(getpid());
}

}  // namespace

const PgCluster& PgCluster::get() {
    // If the lambda throws, the static stays uninitialized and the next call tries again.
    static const PgCluster cluster = [] {
        // The build's cluster, or another that $TABULARK_PG_STATE names.
        const char* env = std::getenv("TABULARK_PG_STATE");
        // An empty variable counts as unset.
        const std::string state = env && *env ? env : TABULARK_PG_STATE;
        if (access((state + "/port").c_str(), R_OK) != 0)
            throw std::runtime_error("No PostgreSQL test cluster runs at " + state +
                                     ": run these tests through ctest, whose pg_cluster fixture starts it, or start it with "
                                     "tests/support/pg-cluster start " +
                                     state);
        PgCluster c;
        c.port = trimmed(readFile(std::string(state) + "/port"));
        c.secret = trimmed(readFile(std::string(state) + "/secret"));
        return c;
    }();
    return cluster;
}

std::string Psql(const std::string& database, const std::string& sql) {
    // ON_ERROR_STOP makes a failing statement yield a nonzero exit code; -A -t leave bare rows
    // without headers or padding.
    ProcessResult r = run({"env", "PGCONNECT_TIMEOUT=20", "psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h",
                           "127.0.0.1", "-p", PgCluster::get().port, "-U", "tabulark", "-d", database},
                          sql);
    EXPECT_EQ(r.exitCode, 0) << "psql failed: " << r.err << "\n" << sql;
    return r.out;
}

PgDatabaseFixture::PgDatabaseFixture(const std::string& schemaSql, const std::string& extraIni) {
    db::RegisterStandardDrivers();
    database_ = databaseName();
    Psql("postgres", "DROP DATABASE IF EXISTS " + database_ + "; CREATE DATABASE " + database_ + ";");
    if (!schemaSql.empty()) psql(schemaSql);
    writeFile(dir_.file("aliases.ini"), aliasSection("PGDB", "USER=tabulark\n") + extraIni);
    session_ = std::make_unique<db::TSession>();
    session_->SetConfigPath(dir_.file("aliases.ini"));
}

PgDatabaseFixture::~PgDatabaseFixture() {
    // Members outlive the destructor body, so the session is released explicitly before its
    // database is dropped.
    session_.reset();
    Psql("postgres", "DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE);");
}

std::string PgDatabaseFixture::aliasSection(const std::string& name, const std::string& keys) const {
    return "[" + name + "]\nDRIVER=POSTGRESQL\nHOST=127.0.0.1\nPORT=" + PgCluster::get().port + "\nDATABASE=" + database_ + "\n" +
           keys;
}

}  // namespace testsupport
