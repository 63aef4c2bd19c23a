#include "db/drivers/sqlite/sqlite_driver.h"

#include <sys/stat.h>

#include "db/core/errors.h"
#include "db/sqlhost/sqlite_connection.h"

namespace db::sqlite {

std::unique_ptr<Connection> SqliteDriver::connect(const AliasConfig& alias) {
    std::string path = alias.param("PATH");
    if (path.empty()) throw EDatabaseError("The alias " + alias.name + " (" + alias.source + ") has no PATH");
    struct stat st {};
    // Opening must never create an empty database in place of a missing one.
    if (::stat(path.c_str(), &st) != 0)
        throw EDatabaseError("The database file " + path + " of the alias " + alias.name + " does not exist");
    if (S_ISDIR(st.st_mode))
        throw EDatabaseError("The PATH " + path + " of the alias " + alias.name + " is a directory, not an SQLite file");
    sqlite3* raw = nullptr;
    // OPEN MODE=READ ONLY protects a database from every write; a write-protected file opens
    // read-only by itself.
    bool readOnly = AsciiUpper(alias.param("OPEN MODE")) == "READ ONLY";
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    ConfigureSqliteOnce();
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    Handle handle(raw);
    if (rc != SQLITE_OK)
        throw EDatabaseError("Cannot open " + path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
    // Reading the schema tells a file that is not a database at once.
    char* err = nullptr;
    if (sqlite3_exec(raw, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, &err) != SQLITE_OK) {
        std::string message = err ? err : sqlite3_errmsg(raw);
        sqlite3_free(err);
        throw EDatabaseError("Cannot open " + path + ": " + message);
    }
    return std::make_unique<SqliteConnection>(std::move(handle));
}

}  // namespace db::sqlite
