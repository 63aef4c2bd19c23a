// Sessions and databases. A session reads the alias configuration and keeps one TDatabase
// (one connection) per database name; every dataset that names the database shares it, and it
// stays open after its last dataset closes, until the session ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/core/config.h"
#include "db/core/driver.h"

namespace db {

class TDatabase {
public:
    TDatabase(std::string name, AliasConfig alias, std::unique_ptr<Connection> connection);

    const std::string& DatabaseName() const { return name_; }
    const AliasConfig& Alias() const { return alias_; }
    Connection& connection() { return *connection_; }

    bool IsSQLBased() const { return connection_->isSQLBased(); }
    ConnectionFeatures Features() const { return connection_->features(); }
    TTransIsolation TransIsolation() const { return isolation_; }
    // Takes effect at the next StartTransaction; a level the database cannot hold fails there.
    void SetTransIsolation(TTransIsolation level) { isolation_ = level; }
    void StartTransaction();
    bool InTransaction() const { return connection_->inTransaction(); }
    void Commit();
    void Rollback();
    // The readers' warnings gathered since the last call (Connection::takeWarnings).
    std::vector<std::string> TakeWarnings() { return connection_->takeWarnings(); }

private:
    std::string name_;
    AliasConfig alias_;
    std::unique_ptr<Connection> connection_;
    TTransIsolation isolation_;
};

class TSession {
public:
    TSession();
    ~TSession();
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    // The session that datasets use when nothing else is said.
    static TSession& Default();

    const std::string& SessionName() const { return sessionName_; }
    void SetSessionName(const std::string& name) { sessionName_ = name; }
    // Opening reads the configuration; a closed session reads it when first asked.
    void Open();
    void Close();
    bool Active() const { return active_; }
    // Where the configuration comes from; empty means AliasConfiguration::locate().
    void SetConfigPath(const std::string& path) { configPath_ = path; }

    // The names in configuration order; the list is cleared first. Each call reads the
    // configuration again, so aliases added meanwhile appear.
    void GetAliasNames(std::vector<std::string>& list);
    // Fails with EDatabaseError for an alias the configuration does not have.
    std::string GetAliasDriverName(const std::string& alias);
    bool IsAlias(const std::string& name);
    // The tables of a database (alias name or directory path); the list is cleared first.
    void GetTableNames(const std::string& databaseName, const std::string& pattern, bool extensions,
                       bool systemTables, std::vector<std::string>& list);

    // The open database of that name (alias names and paths compare without regard to case),
    // connecting it at first use.
    TDatabase& OpenDatabase(const std::string& databaseName);
    TDatabase* FindDatabase(const std::string& databaseName) const;
    void CloseDatabase(const std::string& databaseName);
    // The readers' warnings of every open database gathered since the last call.
    std::vector<std::string> TakeWarnings();

    // Whether the window shows the hourglass while SQL runs.
    bool SQLHourGlass = false;

private:
    const AliasConfiguration& configuration(bool reload);
    AliasConfig resolve(const std::string& databaseName);

    std::string sessionName_;
    std::string configPath_;
    bool active_ = false;
    std::unique_ptr<AliasConfiguration> config_;
    std::vector<std::unique_ptr<TDatabase>> databases_;
};

}  // namespace db
