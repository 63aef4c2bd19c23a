// Writing many rows: appends through COPY FROM STDIN, and updates, appends and deletes by the
// table's key, each batch as one unit.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>

#include "db/core/config.h"
#include "db/core/key_columns.h"
#include "db/drivers/postgres/pg_connection.h"
#include "db/drivers/postgres/pg_copy_binary.h"
#include "db/drivers/postgres/pg_types.h"
#include "db/sql/lexer.h"

namespace db::postgres {

using sql::QuoteIdentifier;

namespace {

// Both the largest piece handed to one PQputCopyData call and the amount of text that SendCopy
// gathers before sending. 600 KiB goes out as 256, 256 and 88 KiB, and each piece stays far inside
// the int that libpq takes as a length.
constexpr std::size_t kCopyChunk = 256 * 1024;

}  // namespace

// The result keeps the order of the names asked for, so that names[i] and types[i] describe value
// i of each row; callers rely on that when they bind or copy rows. The names come back in the
// catalog's spelling, ready for quoting and for exact comparison with keyColumns().
ColumnSet PostgresConnection::resolveColumns(const TableRef& table, const std::vector<std::string>& names) {
    Params params;
    params.add(Value::integer(table.oid));
    Result r = session_->unit([&] {
        return session_->exec(
            "SELECT attname, atttypid FROM pg_catalog.pg_attribute WHERE attrelid = $1::oid AND attnum > 0 AND NOT attisdropped"
            " ORDER BY attnum",
            params);
    });
    ColumnSet set;
    for (const auto& wanted : names) {
        // The column of that exact name, else the one column of that name in other letter case.
        int exact = -1, folded = -1, foldedCount = 0;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            const char* name = PQgetvalue(r.get(), i, 0);
            if (wanted == name)
                exact = i;
            else if (SameTextAscii(wanted, name)) {
                folded = i;
                ++foldedCount;
            }
        }
        // With columns "Id" and "ID", a wanted "ID" takes its exact match, while "id" matches two
        // columns by folding and is refused rather than guessed.
        int at = exact >= 0 ? exact : (foldedCount == 1 ? folded : -1);
        if (at < 0) throw EDatabaseError("Field '" + wanted + "' not found in the table " + table.name);
        set.names.emplace_back(PQgetvalue(r.get(), at, 0));
        set.types.push_back(static_cast<Oid>(std::strtoul(PQgetvalue(r.get(), at, 1), nullptr, 10)));
    }
    return set;
}

// The target goes into the statement as it stands, so it must arrive quoted, with its column list.
// On success the connection is in COPY mode and takes no other command until the COPY is ended and
// its answer read.
void BeginCopy(Session& session, const std::string& target, bool binary) {
    // COPY is one statement: the server takes every row of it or none.
    Result start(PQexec(session.conn(), ("COPY " + target + (binary ? " FROM STDIN (FORMAT binary)" : " FROM STDIN")).c_str()));
    if (PQresultStatus(start.get()) != PGRES_COPY_IN) session.check(start.get());
}

// False means that a piece was not accepted; the COPY is then still open, and the caller has to
// end it and read the answer. Empty input sends nothing and succeeds.
bool PutCopyData(PGconn* conn, std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += kCopyChunk) {
        const std::size_t size = std::min(kCopyChunk, bytes.size() - at);
        if (PQputCopyData(conn, bytes.data() + at, static_cast<int>(size)) != 1) return false;
    }
    return true;
}

// Returns with the server's answer unread: AwaitCopy must follow before the connection is used for
// another command.
void SendCopyBinary(Session& session, const std::string& target, const std::string& binary) {
    BeginCopy(session, target, true);
    PGconn* conn = session.conn();
    PutCopyData(conn, binary);
    PQputCopyEnd(conn, nullptr);
}

// A value that cannot be written as text is returned, not thrown, because the COPY is already open
// and must first be ended and answered; the caller hands the refusal to AwaitCopy.
std::optional<EDatabaseError> SendCopy(Session& session, const std::string& target, const ColumnSet& columns,
                                       const std::vector<Row>& rows, std::string& buffer, CopyFormat format) {
    // The binary form where every value has one, made before the COPY starts; else text, sent
    // as it is made.
    buffer.clear();
    if (format == CopyFormat::BinaryWherePossible && BinaryCopyTypes(columns.types) &&
        AppendCopyBinary(buffer, rows, columns.types)) {
        SendCopyBinary(session, target, buffer);
        return std::nullopt;
    }
    BeginCopy(session, target, false);
    PGconn* conn = session.conn();
    buffer.reserve(kCopyChunk + 4096);
    std::optional<EDatabaseError> refusal;
    // After a failed send, later flushes only empty the buffer. The cause is found in the COPY's
    // answer, which AwaitCopy reads.
    bool sent = true;
    const auto flush = [&] {
        if (sent) sent = PutCopyData(conn, buffer);
        buffer.clear();
    };
    try {
        // In runs of rows, each sent once the text is a chunk long.
        constexpr std::size_t kRun = 256;
        const std::span<const Row> all(rows);
        // 600 rows make runs of 256, 256 and 88. The size is checked after a whole run, so the
        // buffer can grow past a chunk; PutCopyData cuts it up again.
        for (std::size_t at = 0; at < all.size(); at += kRun) {
            AppendCopyLines(buffer, all.subspan(at, std::min(kRun, all.size() - at)), columns.types);
            if (buffer.size() >= kCopyChunk) flush();
        }
        // Sends the last rows, whose text did not fill a chunk.
        flush();
    } catch (const EDatabaseError& e) {
        refusal = e;
    }
    // A row refused here ends the COPY with an error, so that none of the rows lands.
    PQputCopyEnd(conn, refusal ? refusal->what() : nullptr);
    return refusal;
}

// Takes the answer to a COPY that has been ended. A refusal goes ahead of the server's failure,
// which in that case only repeats the message given to PQputCopyEnd.
void AwaitCopy(Session& session, std::optional<EDatabaseError> refusal) {
    PGconn* conn = session.conn();
    std::optional<EDatabaseError> failure;
    // Reads on until null even after a failure, since libpq accepts no new command before that;
    // only the first failure is kept.
    while (PGresult* raw = PQgetResult(conn)) {
        Result r(raw);
        if (!failure && PQresultStatus(raw) != PGRES_COMMAND_OK) {
            std::string message = ErrorMessage(raw, conn);
            // For a COPY the context tells the line of the data at fault, which the message alone
            // lacks.
            if (const char* context = PQresultErrorField(raw, PG_DIAG_CONTEXT)) message += "\n" + std::string(context);
            failure = ServerError(raw, conn, message);
        }
    }
    session.noteTransaction();
    if (refusal) throw *refusal;
    if (failure) throw *failure;
}

void CopyRows(Session& session, const std::string& target, const ColumnSet& columns, const std::vector<Row>& rows,
              std::string& buffer, CopyFormat format) {
    AwaitCopy(session, SendCopy(session, target, columns, rows, buffer, format));
}

void PostgresConnection::appendRows(const std::string& table, const std::vector<std::string>& fieldNames,
                                    const std::vector<Row>& rows) {
    if (rows.empty()) return;
    const TableRef ref = requireTable(table);
    const ColumnSet columns = resolveColumns(ref, fieldNames);
    std::string buffer;
    session_->unit(
        [&] { CopyRows(*session_, ref.quoted() + " (" + columns.quotedList() + ")", columns, rows, buffer); });
}

std::vector<std::string> PostgresConnection::keyColumns(const TableRef& table) {
    // The primary key, else the unique index made first; indexes on expressions or with a
    // WHERE clause find no record by the key's values alone.
    Params params;
    params.add(Value::integer(table.oid));
    // Sorting by indisprimary descending puts the primary key first, and array_position returns
    // the columns in the index's order: an index on (b, a) gives b, a even where the table
    // declares a first. No suitable index gives an empty list.
    Result r = session_->unit([&] {
        return session_->exec(
            "WITH k AS (SELECT indkey FROM pg_catalog.pg_index WHERE indrelid = $1::oid AND indisunique AND indisvalid"
            " AND indpred IS NULL AND indexprs IS NULL ORDER BY indisprimary DESC, indexrelid LIMIT 1)"
            " SELECT a.attname FROM k JOIN pg_catalog.pg_attribute a ON a.attrelid = $1::oid AND a.attnum = ANY (k.indkey)"
            " ORDER BY pg_catalog.array_position(k.indkey::int2[], a.attnum)",
            params);
    });
    std::vector<std::string> key;
    for (int i = 0; i < PQntuples(r.get()); ++i) key.emplace_back(PQgetvalue(r.get(), i, 0));
    return key;
}

std::vector<std::string> PostgresConnection::keyFields(const std::string& table) {
    auto ref = resolveTable(table);
    return ref ? keyColumns(*ref) : std::vector<std::string>{};
}

// The statements are built once and run row by row in one atomic unit, so a later row with the
// same key sees what the earlier one did. The result counts rows updated, deleted or inserted.
std::int64_t PostgresConnection::writeByKey(const std::string& table, KeyedWrite how, const std::vector<std::string>& fieldNames,
                                            const std::vector<Row>& rows) {
    const TableRef ref = requireTable(table);
    const std::vector<std::string> key = keyColumns(ref);
    const ColumnSet columns = resolveColumns(ref, fieldNames);
    const auto [keyAt, others] = LocateKeyColumns(table, key, columns.names, std::equal_to<std::string>());

    std::string set, where;
    int n = 0;
    // With columns id, name, qty and key id, SET takes $1 and $2 and WHERE takes $3; a delete has
    // no SET, so its key starts at $1. The binding below must follow the same order.
    if (how != KeyedWrite::Delete)
        for (std::size_t i : others)
            set += (set.empty() ? " SET " : ", ") + QuoteIdentifier(columns.names[i]) + " = $" + std::to_string(++n);
    for (std::size_t i : keyAt)
        where += (where.empty() ? " WHERE " : " AND ") + QuoteIdentifier(columns.names[i]) + " = $" + std::to_string(++n);
    // A mapping of the key alone updates nothing but still finds the record.
    if (how != KeyedWrite::Delete && set.empty()) set = " SET " + QuoteIdentifier(key[0]) + " = " + QuoteIdentifier(key[0]);
    const std::string change =
        how == KeyedWrite::Delete ? "DELETE FROM " + ref.quoted() + where : "UPDATE " + ref.quoted() + set + where;
    std::string insert;
    // The insert numbers its parameters in plain column order, unlike the change statement, and so
    // needs a parameter list of its own.
    for (std::size_t i = 0; i < columns.names.size(); ++i) insert += (i ? ", $" : "$") + std::to_string(i + 1);
    insert = "INSERT INTO " + ref.quoted() + " (" + columns.quotedList() + ") VALUES (" + insert + ")";

    // A row shorter than the column list is filled up with nulls.
    const auto value = [](const Row& row, std::size_t i) { return i < row.size() ? row[i] : Value(); };
    return session_->atomic([&] {
        std::int64_t written = 0;
        for (const Row& row : rows) {
            Params params;
            if (how != KeyedWrite::Delete)
                for (std::size_t i : others) params.add(value(row, i), columns.types[i]);
            for (std::size_t i : keyAt) params.add(value(row, i), columns.types[i]);
            Result r = session_->exec(change, params);
            const std::int64_t changed = std::strtoll(PQcmdTuples(r.get()), nullptr, 10);
            // No record had the key, so the row is appended. A null key value equals nothing in
            // SQL and therefore ends up here too.
            if (changed == 0 && how == KeyedWrite::AppendUpdate) {
                Params all;
                for (std::size_t i = 0; i < columns.names.size(); ++i) all.add(value(row, i), columns.types[i]);
                session_->exec(insert, all);
                ++written;
            }
            written += changed;
        }
        return written;
    });
}

}  // namespace db::postgres
