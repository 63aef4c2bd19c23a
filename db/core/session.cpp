/*
 * Turns database names into open connections and keeps them for sharing. A name is sought among
 * the open databases first, then as an alias in the configuration, then as a directory; the driver
 * of the alias found makes the connection. The session owns the databases, so a reference or
 * pointer it gave out ends with CloseDatabase(), Close() or the session itself.
 */
#include "db/core/session.h"

#include <filesystem>

#include "db/core/errors.h"

namespace db {

TDatabase::TDatabase(std::string name, AliasConfig alias, std::unique_ptr<Connection> connection)
    : name_(std::move(name)), alias_(std::move(alias)), connection_(std::move(connection)), isolation_(tiReadCommitted) {}

void TDatabase::StartTransaction() {
    // The connection is asked, not a flag kept here, so a transaction begun directly on the
    // connection counts too.
    if (InTransaction()) throw EDatabaseError("A transaction is already active on the database " + name_);
    connection_->startTransaction(isolation_);
}

void TDatabase::Commit() {
    if (!InTransaction()) throw EDatabaseError("No transaction is active on the database " + name_);
    connection_->commit();
}

void TDatabase::Rollback() {
    if (!InTransaction()) throw EDatabaseError("No transaction is active on the database " + name_);
    connection_->rollback();
}

TSession::TSession() = default;
TSession::~TSession() = default;

TSession& TSession::Default() {
    static TSession session;
    return session;
}

void TSession::Open() {
    // Read before the flag is set: when loading throws, active_ keeps its value.
    configuration(true);
    active_ = true;
}

void TSession::Close() {
    // Destroys the databases together with their connections; the configuration read so far stays
    // cached.
    databases_.clear();
    active_ = false;
}

// A reload replaces the whole object, so references and alias pointers from an earlier call dangle
// after it. The new one is loaded before the old is let go: a load that throws leaves the old in
// place.
const AliasConfiguration& TSession::configuration(bool reload) {
    if (!config_ || reload) {
        std::string path = configPath_.empty() ? AliasConfiguration::locate() : configPath_;
        if (path.empty()) {
            config_ = std::make_unique<AliasConfiguration>();
        } else {
            config_ = std::make_unique<AliasConfiguration>(AliasConfiguration::load(path));
        }
    }
    return *config_;
}

void TSession::GetAliasNames(std::vector<std::string>& list) {
    list.clear();
    for (const auto& a : configuration(true).aliases()) list.push_back(a.name);
}

std::string TSession::GetAliasDriverName(const std::string& alias) {
    const AliasConfig* a = configuration(false).find(alias);
    // The cached configuration answers first and only a miss reads it again, so an alias added
    // meanwhile is found.
    if (!a) a = configuration(true).find(alias);
    if (!a) throw EDatabaseError("Unknown database alias: " + alias);
    return a->driver;
}

bool TSession::IsAlias(const std::string& name) {
    return configuration(true).find(name) != nullptr;
}

// Returns a copy, because a pointer into the configuration would not outlive the next reload. An
// alias wins over a directory of the same name.
AliasConfig TSession::resolve(const std::string& databaseName) {
    if (databaseName.empty()) throw EDatabaseError("No database is named: choose an alias or a directory first");
    if (const AliasConfig* a = configuration(false).find(databaseName)) return *a;
    if (const AliasConfig* a = configuration(true).find(databaseName)) return *a;
    std::error_code ec;
    // With an error code the test answers false instead of throwing, so an unreadable path ends in
    // the EDatabaseError below.
    if (std::filesystem::is_directory(databaseName, ec)) {
        // A directory stands for a database of local table files.
        AliasConfig dir;
        dir.name = databaseName;
        dir.driver = "STANDARD";
        dir.params["DRIVER"] = "STANDARD";
        // Made absolute so that a later change of the working directory does not matter:
        // "data/../tables" under /home becomes /home/tables.
        dir.params["PATH"] = std::filesystem::absolute(databaseName).lexically_normal().string();
        dir.source = databaseName;
        return dir;
    }
    throw EDatabaseError("Unknown database alias or directory: " + databaseName);
}

TDatabase* TSession::FindDatabase(const std::string& databaseName) const {
    for (const auto& d : databases_)
        if (SameTextAscii(d->DatabaseName(), databaseName)) return d.get();
    return nullptr;
}

TDatabase& TSession::OpenDatabase(const std::string& databaseName) {
    if (TDatabase* d = FindDatabase(databaseName)) return *d;
    AliasConfig alias = resolve(databaseName);
    auto connection = FindDriver(alias.driver).connect(alias);
    // Added only once connected, so a failed connect leaves no entry behind. Each database sits
    // behind its own pointer, so references given out earlier hold when the vector grows.
    databases_.push_back(std::make_unique<TDatabase>(databaseName, std::move(alias), std::move(connection)));
    return *databases_.back();
}

std::vector<std::string> TSession::TakeWarnings() {
    std::vector<std::string> out;
    for (auto& database : databases_)
        for (auto& warning : database->TakeWarnings()) out.push_back(std::move(warning));
    return out;
}

void TSession::CloseDatabase(const std::string& databaseName) {
    std::erase_if(databases_, [&](const auto& d) { return SameTextAscii(d->DatabaseName(), databaseName); });
}

void TSession::GetTableNames(const std::string& databaseName, const std::string& pattern, bool extensions,
                             bool systemTables, std::vector<std::string>& list) {
    list.clear();
    TableNameOptions options;
    options.pattern = pattern;
    options.extensions = extensions;
    options.systemTables = systemTables;
    list = OpenDatabase(databaseName).connection().tableNames(options);
}

}  // namespace db
