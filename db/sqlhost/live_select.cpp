/*
 * Judges a SELECT first by its tokens and then by what SQLite reports of its prepared columns, to
 * find out whether its rows can be written back. PlanLiveSelect turns away the shapes whose rows
 * need not match single table rows, and puts a rowid name in front of the selected columns. The
 * caller prepares that text and hands the statement to VerifyLive, which relies on the rowid being
 * column 0 and names the table and columns to write to.
 */
#include "db/sqlhost/live_select.h"

#include <set>

#include "db/core/config.h"
#include "db/sql/lexer.h"

namespace db::sqlite {

std::optional<LivePlan> PlanLiveSelect(sqlite3* db, const std::string& sql) {
    auto tokens = sql::SignificantTokens(sql, sql::kSqlite);
    if (tokens.empty() || !tokens[0].isKeyword("SELECT")) return std::nullopt;
    // The rowid is inserted right after SELECT, so neither word may stand there; a rowid among the
    // columns would also make every row distinct.
    if (tokens.size() > 1 && (tokens[1].isKeyword("DISTINCT") || tokens[1].isKeyword("ALL"))) return std::nullopt;
    int depth = 0;
    bool inFrom = false;
    std::string table;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        const auto& t = tokens[i];
        if (t.isPunct('(')) ++depth;
        else if (t.isPunct(')')) --depth;
        // Keywords and commas inside parentheses belong to subqueries or calls, so they do not
        // rule the statement out.
        if (depth != 0) continue;
        for (const char* k : {"GROUP", "HAVING", "UNION", "INTERSECT", "EXCEPT", "WINDOW", "JOIN", "VALUES"})
            if (t.isKeyword(k)) return std::nullopt;
        if (t.isPunct(';') && i + 1 < tokens.size()) return std::nullopt;
        if (t.isKeyword("FROM")) {
            inFrom = true;
            if (i + 1 < tokens.size()) table = sql::IdentifierText(tokens[i + 1]);
            continue;
        }
        // Past the FROM clause a comma adds no table: in ORDER BY a, b it parts two sort terms.
        if (t.isKeyword("WHERE") || t.isKeyword("ORDER") || t.isKeyword("LIMIT")) inFrom = false;
        if (inFrom && t.isPunct(',')) return std::nullopt;
    }
    if (table.empty()) return std::nullopt;

    // The rowid goes by a name that no column of the table takes.
    std::set<std::string> columns;
    {
        sqlite3_stmt* s = nullptr;
        std::string pragma = "SELECT name FROM pragma_table_info(" + sql::QuoteString(table) + ")";
        if (sqlite3_prepare_v2(db, pragma.c_str(), -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                columns.insert(AsciiUpper(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))));
        sqlite3_finalize(s);
    }
    LivePlan plan;
    for (const char* name : {"rowid", "_rowid_", "oid"}) {
        // Both sides are in upper case because SQLite ignores ASCII case in names: a column called
        // RowId rules out rowid, and _rowid_ is tried next.
        if (!columns.count(AsciiUpper(name))) {
            plan.rowidName = name;
            break;
        }
    }
    if (plan.rowidName.empty()) return std::nullopt;
    std::size_t after = tokens[0].end;
    // "SELECT a FROM t" becomes "SELECT rowid, a FROM t"; whatever stood before SELECT is kept.
    plan.sql = sql.substr(0, after) + " " + plan.rowidName + "," + sql.substr(after);
    return plan;
}

std::optional<LiveTarget> VerifyLive(sqlite3* db, sqlite3_stmt* stmt, const LivePlan& plan) {
    (void)db;
    int n = sqlite3_column_count(stmt);
    if (n < 2) return std::nullopt;
    const char* table0 = sqlite3_column_table_name(stmt, 0);
    const char* schema0 = sqlite3_column_database_name(stmt, 0);
    if (!table0 || !schema0) return std::nullopt;
    LiveTarget target;
    target.rowidName = plan.rowidName;
    target.table = sql::QuoteIdentifier(schema0) + "." + sql::QuoteIdentifier(table0);
    for (int i = 1; i < n; ++i) {
        const char* table = sqlite3_column_table_name(stmt, i);
        const char* schema = sqlite3_column_database_name(stmt, i);
        const char* origin = sqlite3_column_origin_name(stmt, i);
        // An expression has no table or origin and gives null here, which refuses the whole
        // result. The names are compared as strings, since equal names may lie at different
        // addresses.
        if (!table || !schema || !origin || std::string(table) != table0 || std::string(schema) != schema0)
            return std::nullopt;
        // The origin is the table's own column name, so "a AS x" is written back to a. Entry k
        // belongs to result column k + 1.
        target.columns.push_back(origin);
    }
    return target;
}

}  // namespace db::sqlite
