#include "db/core/batch_move.h"

#include "db/core/errors.h"

namespace db {

namespace {

constexpr std::size_t kBatchRows = 1000;

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

std::vector<TBatchMove::Mapping> TBatchMove::resolveMappings() const {
    const auto& defs = Source->FieldDefs();
    auto sourceIndex = [&](const std::string& name) {
        for (std::size_t i = 0; i < defs.size(); ++i)
            if (SameTextAscii(defs[i].Name, name)) return static_cast<int>(i);
        throw EDatabaseError("Field '" + name + "' not found in the source of the batch move");
    };
    std::vector<Mapping> out;
    if (Mappings.Count() == 0) {
        for (std::size_t i = 0; i < defs.size(); ++i) out.push_back({defs[i].Name, static_cast<int>(i)});
        return out;
    }
    for (const auto& line : Mappings.lines()) {
        if (trim(line).empty()) continue;
        std::size_t eq = line.find('=');
        std::string destination = trim(eq == std::string::npos ? line : line.substr(0, eq));
        std::string source = trim(eq == std::string::npos ? line : line.substr(eq + 1));
        if (destination.empty() || source.empty()) throw EDatabaseError("Invalid field mapping: " + line);
        out.push_back({destination, sourceIndex(source)});
    }
    return out;
}

void TBatchMove::appendBatch(Connection& connection, const std::string& table, const std::vector<std::string>& names,
                             std::vector<Row>& batch) {
    if (batch.empty()) return;
    try {
        connection.appendRows(table, names, batch);
        movedCount_ += static_cast<std::int64_t>(batch.size());
    } catch (const EDatabaseError&) {
        if (AbortOnProblem) throw;
        // Find the refused records one by one; the others still go in.
        for (Row& row : batch) {
            try {
                connection.appendRows(table, names, {row});
                ++movedCount_;
            } catch (const EDatabaseError&) {
                ++problemCount_;
            }
        }
    }
    batch.clear();
}

std::int64_t TBatchMove::Execute() {
    movedCount_ = 0;
    problemCount_ = 0;
    if (!Source) throw EDatabaseError("The batch move has no source");
    if (!Destination) throw EDatabaseError("The batch move has no destination");
    if (!Source->Active()) throw EDatabaseError("The source of the batch move is not open: nothing to move");
    if (Destination->TableName().empty()) throw EDatabaseError("The batch move has no destination table name");
    if (Mode != batAppend && Mode != batCopy)
        throw EDatabaseError("This batch move mode is not available yet: use append or copy");

    std::vector<Mapping> mappings = resolveMappings();
    std::vector<std::string> names;
    for (const auto& m : mappings) names.push_back(m.destination);
    TDatabase& database = Destination->Session().OpenDatabase(Destination->DatabaseName());
    Connection& connection = database.connection();
    const std::string& table = Destination->TableName();

    // Rows are read before the destination changes when the two may be the same table.
    std::vector<Row> pending;
    std::int64_t next = 0;
    bool sameDatabase = Source->Database() == &database;
    if (Mode == batCopy) {
        if (sameDatabase && connection.tableExists(table)) {
            for (; const Row* row = Source->RowAt(next); ++next) {
                Row projected;
                for (const auto& m : mappings) projected.push_back((*row)[static_cast<std::size_t>(m.sourceIndex)]);
                pending.push_back(std::move(projected));
            }
        }
        std::vector<TFieldDef> fields;
        for (const auto& m : mappings) {
            TFieldDef f = Source->FieldDefs()[static_cast<std::size_t>(m.sourceIndex)];
            f.Name = m.destination;
            f.FieldNo = static_cast<int>(fields.size()) + 1;
            fields.push_back(f);
        }
        if (connection.tableExists(table)) connection.dropTable(table);
        connection.createTable(table, fields);
    } else if (!connection.tableExists(table)) {
        throw EDatabaseError("Table does not exist: " + table);
    }

    std::vector<Row> batch;
    for (Row& row : pending) {
        batch.push_back(std::move(row));
        if (batch.size() == kBatchRows) {
            appendBatch(connection, table, names, batch);
            if (OnProgress && !OnProgress(movedCount_)) return movedCount_;
        }
    }
    if (pending.empty()) {
        for (; const Row* row = Source->RowAt(next); ++next) {
            Row projected;
            projected.reserve(mappings.size());
            for (const auto& m : mappings) projected.push_back((*row)[static_cast<std::size_t>(m.sourceIndex)]);
            batch.push_back(std::move(projected));
            if (batch.size() == kBatchRows) {
                appendBatch(connection, table, names, batch);
                if (OnProgress && !OnProgress(movedCount_)) return movedCount_;
            }
        }
    }
    appendBatch(connection, table, names, batch);
    if (OnProgress) OnProgress(movedCount_);
    return movedCount_;
}

}  // namespace db
