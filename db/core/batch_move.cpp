#include "db/core/batch_move.h"

#include <optional>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "db/core/errors.h"
#include "db/core/row_spool.h"
#include "types/scope_guard.h"

namespace db {

namespace {

// Rows a batch: each is one all-or-nothing write (one journal or transaction commit).
constexpr std::size_t kBatchRows = 5000;

// Whether the source reads the destination table, whose rows then must not change under the
// read: a table of that name, or a query that the engine says reads it. Where the engine cannot
// tell, a query whose text names the table anywhere is taken to read it.
bool readsTable(TDataSet& source, Connection& connection, const std::string& table) {
    if (auto* t = dynamic_cast<TTable*>(&source)) return SameTextAscii(t->TableName(), table);
    if (auto* q = dynamic_cast<TQuery*>(&source)) {
        if (auto reads = connection.statementReads(q->SQL().Text(), table)) return *reads;
        // A table file may be named without its extension.
        const std::string name = AsciiUpper(table.substr(0, table.find('.')));
        return AsciiUpper(q->SQL().Text()).find(name) != std::string::npos;
    }
    return true;
}

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

std::vector<TBatchMove::Mapping> TBatchMove::resolveMappings(Connection& connection, const std::string& table) {
    std::vector<Mapping> out = pairFields(connection, table);
    // A copy gives each field a name that the destination can hold.
    std::vector<std::string> wanted;
    for (const auto& m : out) wanted.push_back(m.destination);
    const std::vector<std::string> legal = Mode == batCopy ? connection.newFieldNames(table, wanted) : wanted;
    fieldMapping_.Clear();
    renamedFields_.Clear();
    refusedNames_.clear();
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::string& source = Source->FieldDefs()[static_cast<std::size_t>(out[i].sourceIndex)].Name;
        if (i < legal.size()) out[i].destination = legal[i];
        fieldMapping_.Add(out[i].destination + "=" + source);
        if (!SameTextAscii(out[i].destination, wanted[i])) renamedFields_.Add(out[i].destination + "=" + source);
        refusedNames_.push_back(source);
    }
    return out;
}

std::vector<TBatchMove::Mapping> TBatchMove::pairFields(Connection& connection, const std::string& table) const {
    const auto& defs = Source->FieldDefs();
    auto sourceIndex = [&](const std::string& name) {
        for (std::size_t i = 0; i < defs.size(); ++i)
            if (SameTextAscii(defs[i].Name, name)) return static_cast<int>(i);
        throw EDatabaseError("Field '" + name + "' not found in the source of the batch move");
    };
    std::vector<Mapping> out;
    if (Mappings.Count() == 0) {
        // Fields pair by position: the destination's first field takes the source's first, and
        // so on as far as both go. A copy makes the destination from the source's fields.
        if (Mode == batCopy || !connection.tableExists(table)) {
            for (std::size_t i = 0; i < defs.size(); ++i) out.push_back({defs[i].Name, static_cast<int>(i)});
        } else {
            const std::vector<TFieldDef> destination = connection.openTable(table)->fields();
            for (std::size_t i = 0; i < defs.size() && i < destination.size(); ++i)
                out.push_back({destination[i].Name, static_cast<int>(i)});
        }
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

BulkWriter& TBatchMove::writer(Connection& connection, const std::string& table, const std::vector<std::string>& names) {
    // Made at the first batch, so that a move of no rows asks nothing of the destination.
    if (!writer_) {
        switch (Mode) {
            case batAppend:
                if (stream_) writer_ = connection.streamWriter(table, names);
                if (!writer_) writer_ = connection.bulkWriter(table, std::nullopt, names);
                break;
            case batCopy: writer_ = build_->appender(names, stream_); break;
            case batUpdate: writer_ = connection.bulkWriter(table, KeyedWrite::Update, names); break;
            case batAppendUpdate: writer_ = connection.bulkWriter(table, KeyedWrite::AppendUpdate, names); break;
            case batDelete: writer_ = connection.bulkWriter(table, KeyedWrite::Delete, names); break;
        }
        streamed_ = writer_->streams();
    }
    return *writer_;
}

void TBatchMove::startBatch(Connection& connection, const std::string& table, const std::vector<std::string>& names,
                            std::vector<Row>& batch) {
    if (batch.empty()) return;
    writing_ = true;
    inFlight_.swap(batch);
    batch.clear();
    inFlightFirst_ = handedOver_ + 1;
    handedOver_ += static_cast<std::int64_t>(inFlight_.size());
    try {
        writer(connection, table, names).start(inFlight_);
        pending_ = true;
    } catch (const EDatabaseError& e) {
        refuseOrFail(e, connection, table, names, inFlight_, inFlightFirst_);
    }
}

void TBatchMove::settle(Connection& connection, const std::string& table, const std::vector<std::string>& names) {
    if (!pending_) return;
    pending_ = false;
    try {
        movedCount_ += writer_->finish();
    } catch (const EDatabaseError& e) {
        refuseOrFail(e, connection, table, names, inFlight_, inFlightFirst_);
    }
}

bool TBatchMove::stopsAt(ErrorKind kind) const { return kind == ErrorKind::Constraint ? AbortOnKeyViol : AbortOnProblem; }

void TBatchMove::moveRows(Connection& connection, const std::string& table, const std::vector<std::string>& names,
                          const std::vector<Row>& rows, std::int64_t first) {
    try {
        movedCount_ += writer(connection, table, names).write(rows);
    } catch (const EDatabaseError& e) {
        refuseOrFail(e, connection, table, names, rows, first);
    }
}

void TBatchMove::refuseOrFail(const EDatabaseError& e, Connection& connection, const std::string& table,
                              const std::vector<std::string>& names, const std::vector<Row>& rows, std::int64_t first) {
    // Only a refused record is looked for; anything else would fail every record alike.
    if (!e.RefusedRow()) fail(e, first);
    // A stream holds every batch so far: the copy starts again without one.
    if (streamed_) throw StreamRefused{};
    if (rows.size() == 1) {
        refused_.push_back({first, rows.front(), e.Kind(), e.Code(), e.what()});
        if (stopsAt(e.Kind()))
            fail(EDatabaseError(std::string("Source record ") + std::to_string(first) + " was refused: " + e.what(), e.Kind(),
                                e.Code()),
                 first + 1);
        return;
    }
    // The rows went in all together or not at all: their halves are tried in turn, and so on
    // down to the refused records, so that a few refused records of a large batch cost a few
    // writes each rather than one write for every record of the batch. The halves go in order,
    // so that a move stopped at a refused record has moved every record before it.
    const std::size_t half = rows.size() / 2;
    const auto middle = rows.begin() + static_cast<std::ptrdiff_t>(half);
    moveRows(connection, table, names, std::vector<Row>(rows.begin(), middle), first);
    moveRows(connection, table, names, std::vector<Row>(middle, rows.end()), first + static_cast<std::int64_t>(half));
}

std::string TBatchMove::outcome(std::int64_t firstUnmoved) const {
    // A copy swaps its new table in only at its end: one that fails leaves the old table.
    if (Mode == batCopy) return "Nothing was moved: the copy was undone and " + table_ + " is as it was before it.";
    // An append in a stream lands all together or not at all.
    if (streamed_) return "Nothing was moved: the append was undone and " + table_ + " is as it was before it.";
    std::string text = std::to_string(movedCount_) + " record(s) moved into " + table_ +
                       " before the failure stay there (each batch was committed whole)";
    if (!refused_.empty()) text += ", " + std::to_string(refused_.size()) + " refused";
    text += "; source records from " + std::to_string(firstUnmoved) + " on were not moved.";
    return text;
}

void TBatchMove::fail(const EDatabaseError& error, std::int64_t firstUnmoved) {
    failed_ = true;
    described_ = true;
    throw EDatabaseError(std::string(error.what()) + "\n" + outcome(firstUnmoved), error.Kind(), error.Code());
}

std::int64_t TBatchMove::Execute() {
#ifdef __GLIBC__
    // Each batch frees megabytes of rows at once; glibc would hand them back to the system and
    // fault them in again for the next batch. A top of the heap this size stays.
    static const bool keepsBatchMemory = mallopt(M_TRIM_THRESHOLD, 16 << 20) == 1;
    (void)keepsBatchMemory;
#endif
    movedCount_ = 0;
    handedOver_ = 0;
    writing_ = failed_ = described_ = pending_ = false;
    refused_.clear();
    cancelled_ = false;
    try {
        return run();
    } catch (const EDatabaseError& e) {
        failed_ = true;
        // A failure while reading the source, once writing began, says what stays as well.
        if (!writing_ || described_) throw;
        throw EDatabaseError(std::string(e.what()) + "\n" + outcome(handedOver_ + 1), e.Kind(), e.Code());
    }
}

std::int64_t TBatchMove::run() {
    if (!Source) throw EDatabaseError("The batch move has no source");
    if (!Destination) throw EDatabaseError("The batch move has no destination");
    if (Destination->TableName().empty()) throw EDatabaseError("The batch move has no destination table name");
    // A closed source is opened for the move and closed again after it, whatever happens.
    const bool opened = !Source->Active();
    if (opened) Source->Open();
    const ScopeExit closeAfter([this, opened] {
        if (opened) Source->Close();
    });

    TDatabase& database = Destination->Session().OpenDatabase(Destination->DatabaseName());
    Connection& connection = database.connection();
    // A source in another database is read from end to end as its driver reads best.
    std::unique_ptr<ReadThrough> readingThrough;
    if (Source->Database() && Source->Database() != &database) readingThrough = Source->Database()->connection().readThrough();
    const std::string& table = Destination->TableName();
    table_ = table;
    std::vector<Mapping> mappings = resolveMappings(connection, table);
    std::vector<std::string> names;
    for (const auto& m : mappings) names.push_back(m.destination);
    // A source field mapped once gives its value up to the projected row; one mapped more often
    // is copied.
    std::vector<int> uses(Source->FieldDefs().size(), 0);
    for (const auto& m : mappings) ++uses[static_cast<std::size_t>(m.sourceIndex)];
    bool identity = mappings.size() == Source->FieldDefs().size();
    for (std::size_t i = 0; i < mappings.size(); ++i) identity = identity && mappings[i].sourceIndex == static_cast<int>(i);
    const auto project = [&](Row& row) {
        if (identity) return std::move(row);
        Row projected;
        projected.reserve(mappings.size());
        for (const auto& m : mappings) {
            Value& value = row[static_cast<std::size_t>(m.sourceIndex)];
            projected.push_back(uses[static_cast<std::size_t>(m.sourceIndex)] == 1 ? std::move(value) : value);
        }
        return projected;
    };
    // The source is read in runs of a batch, not row by row through the dataset's window.
    std::vector<Row> run;
    std::size_t runAt = 0;
    std::int64_t next = 0;  // the source row that nextRow() answers
    const auto rewind = [&] {
        run.clear();
        runAt = 0;
        next = 0;
    };
    const auto nextRow = [&](Row& row) {
        if (runAt == run.size()) {
            run.clear();
            runAt = 0;
            if (Source->ReadRows(next, kBatchRows, run) == 0) return false;
        }
        row = project(run[runAt++]);
        ++next;
        return true;
    };

    // A copy builds the new table aside and swaps it in only once every row is in: the old
    // table stays as it was until then, also for a source that reads it. Other modes write into
    // the destination as they go: a source that reads it is read whole into a temporary file
    // before anything is written; any other streams batch by batch.
    std::optional<RowSpool> spool;
    if (Mode != batCopy && Source->Database() == &database && readsTable(*Source, connection, table)) {
        spool.emplace();
        for (Row row; nextRow(row);) {
            spool->write(row);
            // Every batch read aside is a step too, with nothing moved yet.
            if (next % static_cast<std::int64_t>(kBatchRows) == 0 && OnProgress && !OnProgress(0)) {
                cancelled_ = true;
                return 0;
            }
        }
    }
    // While the destination takes one batch, the next is read from the source, unless reading it
    // would use the destination's connection.
    const bool readsWhileWriting = spool || Source->Database() != &database;
    // A copy or an append from another database streams its rows into the destination where it
    // can (one statement for the whole move, which holds the destination's connection until its
    // end, and whose rows land together); a record refused there undoes the pass and starts the
    // move again from the source's first row, batch by batch, so that refused records are found
    // and passed over as always.
    for (stream_ = (Mode == batCopy || Mode == batAppend) && readsWhileWriting && !spool;; stream_ = false) {
        try {
            return attempt(connection, table, names, mappings, spool ? &*spool : nullptr, readsWhileWriting, nextRow);
        } catch (const StreamRefused&) {
            movedCount_ = 0;
            handedOver_ = 0;
            refused_.clear();
            writing_ = false;
            rewind();
        }
    }
}

std::int64_t TBatchMove::attempt(Connection& connection, const std::string& table, const std::vector<std::string>& names,
                                 const std::vector<Mapping>& mappings, RowSpool* spool, bool readWhileWriting,
                                 const std::function<bool(Row&)>& nextRow) {
    std::unique_ptr<TableBuild> build;
    if (Mode == batCopy) {
        std::vector<TFieldDef> fields;
        for (const auto& m : mappings) {
            TFieldDef f = Source->FieldDefs()[static_cast<std::size_t>(m.sourceIndex)];
            f.Name = m.destination;
            f.FieldNo = static_cast<int>(fields.size()) + 1;
            fields.push_back(f);
        }
        build = connection.buildTable(table, fields);
    } else if (!connection.tableExists(table)) {
        throw EDatabaseError("Table does not exist: " + table);
    }
    // A copy that does not reach its end, failed or cancelled, leaves nothing of the new table
    // and so has moved nothing.
    build_ = build.get();
    streamed_ = false;
    bool finished = false;
    // A copy that stops before its new table takes the old one's place has moved nothing; nor
    // has a stream that was not closed.
    const ScopeExit buildInUse([this, &finished] {
        if ((build_ || streamed_) && !finished) movedCount_ = 0;
        build_ = nullptr;
        pending_ = false;
        writer_.reset();
        inFlight_ = {};
    });
    // A cancel keeps what was moved: a copy nothing, a stream what it was handed (unless the
    // server refuses one of those records, which undoes them all).
    const auto stopped = [&]() -> std::int64_t {
        if (build) return 0;
        if (streamed_) {
            try {
                writer_->close();
            } catch (const EDatabaseError& e) {
                if (!e.RefusedRow()) fail(e, 1);
                return 0;
            }
            finished = true;
        }
        return movedCount_;
    };

    // Only a batch whose outcome has come back counts as moved; one under way is settled before
    // any failure or cancel goes on.
    const auto read = [&](Row& row) { return spool ? spool->read(row) : nextRow(row); };
    // Reads up to a batch; answers whether it is full (more may follow).
    std::vector<Row> batch;
    const auto fill = [&] {
        try {
            for (Row row; batch.size() < kBatchRows && read(row);) batch.push_back(std::move(row));
        } catch (...) {
            settle(connection, table, names);
            throw;
        }
        return batch.size() == kBatchRows;
    };
    // Settles the batch under way; a full one is a step of the progress. False when cancelled.
    const auto settled = [&] {
        if (!pending_) return true;
        const bool full = inFlight_.size() == kBatchRows;
        settle(connection, table, names);
        if (!full || !OnProgress) return true;
        cancelled_ = !OnProgress(movedCount_);
        return !cancelled_;
    };
    for (bool more = true; more;) {
        more = fill();
        if (pending_ && !batch.empty()) writer_->prepare(batch);
        if (!settled()) return stopped();
        startBatch(connection, table, names, batch);
        if (!readWhileWriting && !settled()) return stopped();
    }
    if (!settled()) return stopped();
    // The writer's work is done before a copy's new table takes the old one's place.
    if (writer_) {
        try {
            writer_->close();
        } catch (const EDatabaseError& e) {
            if (e.RefusedRow() && streamed_) throw StreamRefused{};
            fail(e, handedOver_ + 1);
        }
    }
    writer_.reset();
    if (build) build->finish();
    finished = true;
    if (OnProgress) OnProgress(movedCount_);
    return movedCount_;
}

}  // namespace db
