// A directory of table files written by python3-dbf (an independent writer), named by the
// aliases FILES (STANDARD) and TEXTS (ASCIIDRV), with a session and helpers to run SQL on it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/core/dataset.h"
#include "db/core/session.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

class LocalFixture {
public:
    LocalFixture();
    db::TSession& session() { return *session_; }
    const TempDir& dir() const { return dir_; }
    std::string file(const std::string& name) const { return dir_.file("data/" + name); }
    std::string dataDir() const { return dir_.file("data"); }

    // Runs a statement on FILES; answers the result as CSV-like lines "a|b|c", or "" for none.
    std::string query(const std::string& sql, const std::string& database = "FILES");
    void exec(const std::string& sql, const std::string& database = "FILES");
    std::unique_ptr<db::TQuery> open(const std::string& sql, bool live, const std::string& database = "FILES");

private:
    TempDir dir_;
    std::unique_ptr<db::TSession> session_;
};

// Every record of a .dbf as dbfread (an independent reader) sees it: "v1|v2|..." per line.
std::string DbfRead(const std::string& path);
// The bytes of every file in a directory, for comparing before and after.
std::string DirectorySnapshot(const std::string& dir);

}  // namespace testsupport
