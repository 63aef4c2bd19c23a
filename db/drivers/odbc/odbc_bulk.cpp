// Writing many rows: appends through one prepared INSERT, and updates, appends and deletes by
// the table's key, each batch all or nothing, every value a bound parameter.
#include <algorithm>

#include "db/core/key_columns.h"
#include "db/drivers/odbc/odbc_connection.h"

namespace db::odbc {

namespace {

// A row shorter than the column list is filled up with nulls: two values for three columns bind
// null to the third.
Value valueAt(const Row& row, std::size_t i) { return i < row.size() ? row[i] : Value(); }

// A failure of one row of a batch, naming the table and the row.
[[noreturn]] void rowFailed(const EDatabaseError& e, const std::string& table, std::size_t row) {
    // The row index counts from 0 and the message from 1. Kind and code are carried over, so
    // callers can still tell errors apart. The message promises that nothing was written, so it
    // must be thrown from inside the atomic block.
    throw EDatabaseError(std::string(e.what()) + " (table " + table + ", row " + std::to_string(row + 1) +
                         " of the batch; none of the batch was written)",
                         e.Kind(), e.Code());
}

}  // namespace

// Value i of each row belongs to fieldNames[i]. The INSERT is prepared once and executed for each
// row with freshly bound parameters.
void OdbcConnection::appendRows(const std::string& table, const std::vector<std::string>& fieldNames,
                                const std::vector<Row>& rows) {
    // Returns before the table is looked up, so an empty batch raises no error even for an unknown
    // table.
    if (rows.empty()) return;
    const TableRef ref = requireTable(table);
    const std::vector<ColumnInfo> cols = resolveColumns(ref, fieldNames);
    std::string list, marks;
    for (const auto& c : cols) {
        list += (list.empty() ? "" : ", ") + session_->quote(c.name);
        marks += marks.empty() ? "?" : ", ?";
    }
    const std::string sql = "INSERT INTO " + quoted(ref) + " (" + list + ") VALUES (" + marks + ")";
    session_->atomic("the batch", [&] {
        Statement st(*session_);
        st.prepare(sql);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            Parameters params;
            try {
                for (std::size_t i = 0; i < cols.size(); ++i)
                    params.bind(st, static_cast<SQLUSMALLINT>(i + 1), valueAt(rows[r], i), cols[i].type);
                st.execute();
            } catch (const EDatabaseError& e) {
                rowFailed(e, table, r);
            }
            st.closeCursor();
        }
    });
}

// Gives an empty list both for a table without a usable key and for a name that does not resolve,
// where writeByKey would throw.
std::vector<std::string> OdbcConnection::keyFields(const std::string& table) {
    auto ref = resolveTable(table);
    return ref ? keyColumns(*ref) : std::vector<std::string>{};
}

// Updates or deletes one record per row by its key and, for AppendUpdate, inserts the rows that
// found none. Returns the number of records written. An empty batch still has its table and
// columns resolved, then gives 0.
std::int64_t OdbcConnection::writeByKey(const std::string& table, KeyedWrite how, const std::vector<std::string>& fieldNames,
                                        const std::vector<Row>& rows) {
    const TableRef ref = requireTable(table);
    const std::vector<std::string> key = keyColumns(ref);
    const std::vector<ColumnInfo> cols = resolveColumns(ref, fieldNames);
    std::vector<std::string> names;
    for (const ColumnInfo& c : cols) names.push_back(c.name);
    // Both results are positions in names, and so in cols and in each row. Exact comparison is
    // enough because resolveColumns has already replaced the caller's spelling with the catalog's.
    const auto [keyAt, others] = LocateKeyColumns(table, key, names, std::equal_to<std::string>());

    // With the fields ID, NAME and CITY and the key ID, the UPDATE reads SET NAME = ?, CITY = ?
    // WHERE ID = ?, each name quoted.
    std::string set, where;
    if (how != KeyedWrite::Delete)
        for (std::size_t i : others) set += (set.empty() ? " SET " : ", ") + session_->quote(cols[i].name) + " = ?";
    for (std::size_t i : keyAt) where += (where.empty() ? " WHERE " : " AND ") + session_->quote(cols[i].name) + " = ?";
    // A mapping of the key alone updates nothing but still finds the record.
    if (how != KeyedWrite::Delete && set.empty()) set = " SET " + session_->quote(key[0]) + " = " + session_->quote(key[0]);
    const std::string change =
        how == KeyedWrite::Delete ? "DELETE FROM " + quoted(ref) + where : "UPDATE " + quoted(ref) + set + where;
    std::string list, marks;
    for (const auto& c : cols) {
        list += (list.empty() ? "" : ", ") + session_->quote(c.name);
        marks += marks.empty() ? "?" : ", ?";
    }
    const std::string insert = "INSERT INTO " + quoted(ref) + " (" + list + ") VALUES (" + marks + ")";

    return session_->atomic("the batch", [&] {
        std::int64_t written = 0;
        Statement changing(*session_);
        changing.prepare(change);
        // Prepared at the first row that needs it and then reused, so a batch that only updates
        // never prepares the INSERT.
        std::unique_ptr<Statement> inserting;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const Row& row = rows[r];
            try {
                Parameters params;
                // Runs on through both loops, because markers are numbered from left to right and
                // SET stands before WHERE: NAME is 1, CITY 2 and the key ID 3.
                SQLUSMALLINT n = 1;
                if (how != KeyedWrite::Delete)
                    for (std::size_t i : others) params.bind(changing, n++, valueAt(row, i), cols[i].type);
                for (std::size_t i : keyAt) params.bind(changing, n++, valueAt(row, i), cols[i].type);
                const std::int64_t changed = changing.execute() ? changing.rowsAffected() : 0;
                changing.closeCursor();
                // In the other modes a row whose key finds no record is no error; it just adds
                // nothing to the count.
                if (changed == 0 && how == KeyedWrite::AppendUpdate) {
                    if (!inserting) {
                        inserting = std::make_unique<Statement>(*session_);
                        inserting->prepare(insert);
                    }
                    // The INSERT takes the columns in the caller's order, not the key last, so the
                    // parameters bound for the change cannot be reused.
                    Parameters all;
                    for (std::size_t i = 0; i < cols.size(); ++i)
                        all.bind(*inserting, static_cast<SQLUSMALLINT>(i + 1), valueAt(row, i), cols[i].type);
                    inserting->execute();
                    inserting->closeCursor();
                    ++written;
                }
                // After an insert changed is 0, so the row is counted once.
                written += changed;
            } catch (const EDatabaseError& e) {
                rowFailed(e, table, r);
            }
        }
        return written;
    });
}

}  // namespace db::odbc
