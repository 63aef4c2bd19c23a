// Updating and deleting an SQLite table's records by its key: each row's record is found by an
// equality on the key's columns, which the key's own index answers.
#include <algorithm>

#include "db/core/key_columns.h"
#include "db/core/strings.h"
#include "db/sql/lexer.h"
#include "db/sqlhost/sqlite_connection.h"
#include "db/sqlhost/sqlite_types.h"

namespace db::sqlite {

namespace {

std::vector<std::string> columnTexts(sqlite3* db, sqlite3_stmt* s) {
    std::vector<std::string> out;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    if (rc != SQLITE_DONE) Fail(db);
    return out;
}

}  // namespace

std::vector<std::string> SqliteConnection::keyFields(const std::string& table) {
    // The names go in as bound values, so any table name is safe here.
    Statement pk = Prepare(handle(), "SELECT name FROM pragma_table_info(?1) WHERE pk > 0 ORDER BY pk");
    sqlite3_bind_text(pk.get(), 1, table.c_str(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    std::vector<std::string> key = columnTexts(handle(), pk.get());
    if (!key.empty()) return key;
    // The first unique index in the order SQLite lists them, which is the one made last.
    Statement unique = Prepare(handle(),
                               "SELECT i.name FROM pragma_index_list(?1) AS l, pragma_index_info(l.name) AS i "
                               "WHERE l.\"unique\" AND l.partial = 0 AND i.name IS NOT NULL "
                               "AND l.seq = (SELECT min(seq) FROM pragma_index_list(?1) WHERE \"unique\" AND partial = 0) "
                               "ORDER BY i.seqno");
    sqlite3_bind_text(unique.get(), 1, table.c_str(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    return columnTexts(handle(), unique.get());
}

std::int64_t SqliteConnection::writeByKey(const std::string& table, KeyedWrite how, const std::vector<std::string>& fieldNames,
                                          const std::vector<Row>& rows) {
    if (!tableExists(table)) throw EDatabaseError("Table does not exist: " + table);
    const std::vector<std::string> key = keyFields(table);
    const auto [keyAt, others] = LocateKeyColumns(table, key, fieldNames, SameTextAscii);

    std::string where;
    for (std::size_t k = 0; k < key.size(); ++k) where += (k ? " AND " : " WHERE ") + sql::QuoteIdentifier(key[k]) + " = ?";
    std::string set;
    for (std::size_t i : others) set += (set.empty() ? " SET " : ", ") + sql::QuoteIdentifier(fieldNames[i]) + " = ?";
    // A mapping of the key alone updates nothing but still finds the record.
    if (set.empty()) set = " SET " + sql::QuoteIdentifier(key[0]) + " = " + sql::QuoteIdentifier(key[0]);
    const std::string target = tableReference(table);
    std::int64_t written = 0;
    AsOneUnit(handle(), "tabulark_keyed", [&] {
        Statement change =
            Prepare(handle(), how == KeyedWrite::Delete ? "DELETE FROM " + target + where : "UPDATE " + target + set + where);
        Statement insert;  // prepared at the first row that no record has the key of
        // By reference, and SQLite reads their text where it is: the rows stay as they are until
        // each statement has stepped.
        static const Value kNull;
        const auto value = [](const Row& row, std::size_t i) -> const Value& { return i < row.size() ? row[i] : kNull; };
        for (const Row& row : rows) {
            int at = 1;
            if (how != KeyedWrite::Delete)
                for (std::size_t i : others) BindKeptValue(change.get(), at++, value(row, i));
            for (std::size_t i : keyAt) BindKeptValue(change.get(), at++, value(row, i));
            if (sqlite3_step(change.get()) != SQLITE_DONE) Fail(handle());
            sqlite3_reset(change.get());
            const int changed = sqlite3_changes(handle());
            if (changed == 0 && how == KeyedWrite::AppendUpdate) {
                if (!insert) {
                    std::string columns, params;
                    for (std::size_t i = 0; i < fieldNames.size(); ++i) {
                        columns += (i ? ", " : "") + sql::QuoteIdentifier(fieldNames[i]);
                        params += i ? ", ?" : "?";
                    }
                    insert = Prepare(handle(), "INSERT INTO " + target + " (" + columns + ") VALUES (" + params + ")");
                }
                for (std::size_t i = 0; i < fieldNames.size(); ++i)
                    BindKeptValue(insert.get(), static_cast<int>(i) + 1, value(row, i));
                if (sqlite3_step(insert.get()) != SQLITE_DONE) Fail(handle());
                sqlite3_reset(insert.get());
                ++written;
            }
            written += changed;
        }
    });
    return written;
}

}  // namespace db::sqlite
