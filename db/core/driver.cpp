#include "db/core/driver.h"

#include <map>
#include <utility>

#include "db/core/errors.h"

namespace db {

RowKey Cursor::insertRow(const Row&, const std::vector<bool>&) {
    throw EDatabaseError("Cannot modify a read-only dataset.");
}
void Cursor::updateRow(const RowKey&, const Row&, const std::vector<bool>&) {
    throw EDatabaseError("Cannot modify a read-only dataset.");
}
void Cursor::deleteRow(const RowKey&) { throw EDatabaseError("Cannot modify a read-only dataset."); }
bool Cursor::fetchRow(const RowKey&, Row&) { return false; }

std::vector<std::string> Connection::keyFields(const std::string&) { return {}; }
std::optional<bool> Connection::statementReads(const std::string&, const std::string&) { return std::nullopt; }
std::int64_t Connection::writeByKey(const std::string& table, KeyedWrite, const std::vector<std::string>&,
                                    const std::vector<Row>&) {
    throw EDatabaseError("This database cannot update or delete the records of " + table + " by their key");
}

namespace {

// Each batch through the connection's own per-batch calls.
class PerBatchWriter : public BulkWriter {
public:
    PerBatchWriter(Connection& connection, std::string table, std::optional<KeyedWrite> how, std::vector<std::string> names)
        : connection_(connection), table_(std::move(table)), how_(how), names_(std::move(names)) {}
    std::int64_t write(const std::vector<Row>& rows) override {
        if (how_) return connection_.writeByKey(table_, *how_, names_, rows);
        connection_.appendRows(table_, names_, rows);
        return static_cast<std::int64_t>(rows.size());
    }

private:
    Connection& connection_;
    std::string table_;
    std::optional<KeyedWrite> how_;
    std::vector<std::string> names_;
};

class BuildAppender : public BulkWriter {
public:
    BuildAppender(TableBuild& build, std::vector<std::string> names) : build_(build), names_(std::move(names)) {}
    std::int64_t write(const std::vector<Row>& rows) override {
        build_.appendRows(names_, rows);
        return static_cast<std::int64_t>(rows.size());
    }

private:
    TableBuild& build_;
    std::vector<std::string> names_;
};

}  // namespace

std::unique_ptr<BulkWriter> Connection::bulkWriter(const std::string& table, std::optional<KeyedWrite> how,
                                                   const std::vector<std::string>& fieldNames) {
    return std::make_unique<PerBatchWriter>(*this, table, how, fieldNames);
}

void BulkWriter::start(const std::vector<Row>& rows) {
    started_ = 0;
    startFailure_ = nullptr;
    try {
        started_ = write(rows);
    } catch (...) {
        startFailure_ = std::current_exception();
    }
}

std::int64_t BulkWriter::finish() {
    if (std::exception_ptr failure = std::exchange(startFailure_, nullptr)) std::rethrow_exception(failure);
    return std::exchange(started_, 0);
}

std::unique_ptr<BulkWriter> TableBuild::appender(const std::vector<std::string>& fieldNames, bool) {
    return std::make_unique<BuildAppender>(*this, fieldNames);
}

namespace {

struct Registry {
    std::vector<std::shared_ptr<Driver>> drivers;
    std::shared_ptr<Driver> fallback;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void RegisterDriver(std::shared_ptr<Driver> driver) { registry().drivers.push_back(std::move(driver)); }
void RegisterFallbackDriver(std::shared_ptr<Driver> driver) { registry().fallback = std::move(driver); }
void UnregisterAllDrivers() { registry() = Registry{}; }

Driver& FindDriver(const std::string& driverName) {
    for (auto& d : registry().drivers)
        for (const auto& n : d->names())
            if (n == driverName) return *d;
    for (auto& d : registry().drivers)
        for (const auto& n : d->names())
            if (SameTextAscii(n, driverName)) return *d;
    if (registry().fallback) return *registry().fallback;
    throw EDatabaseError("No driver is installed for the driver name " + driverName);
}

static bool matchFrom(const std::string& s, std::size_t i, const std::string& p, std::size_t j) {
    // Iterative wildcard match with one backtrack point: linear in practice.
    std::size_t star = std::string::npos, mark = 0;
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    while (i < s.size()) {
        if (j < p.size() && (p[j] == '?' || up(p[j]) == up(s[i]))) {
            ++i;
            ++j;
        } else if (j < p.size() && p[j] == '*') {
            star = j++;
            mark = i;
        } else if (star != std::string::npos) {
            j = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    while (j < p.size() && p[j] == '*') ++j;
    return j == p.size();
}

bool MatchesPattern(const std::string& name, const std::string& pattern) {
    if (pattern.empty() || pattern == "*" || pattern == "*.*") return true;
    return matchFrom(name, 0, pattern, 0);
}

}  // namespace db
