/*
 * Lists and resolves tables, reads their columns and keys, runs SQL, opens cursors and controls
 * transactions, all over one ODBC session that is shared with the cursors. A table name is first
 * matched against a fresh catalog listing, and the TableRef found there, in the catalog's
 * spelling, drives the later catalog calls and the quoted SQL. Statement text is split, and its
 * last statement is tried as a live cursor if one is requested, then run as written. A live cursor
 * that cannot be had is reported as null, not as an error, so the callers can fall back.
 */
#include "db/drivers/odbc/odbc_connection.h"

#include <algorithm>
#include <map>
#include <set>

#include "db/core/config.h"
#include "db/sql/lexer.h"
#include "db/sql/one_row_query.h"
#include "db/sql/splitter.h"

namespace db::odbc {

namespace {

// Together with kSystemTypes this decides what listTables keeps; any other type is left out.
// Entries must be upper case, since the driver's type is uppercased before the lookup.
const std::set<std::string> kUserTypes = {
    "TABLE", "VIEW", "BASE TABLE", "MATERIALIZED VIEW", "FOREIGN TABLE", "LOCAL TEMPORARY", "GLOBAL TEMPORARY"};
const std::set<std::string> kSystemTypes = {"SYSTEM TABLE", "SYSTEM VIEW"};

// A catalog column as text, empty for null.
std::string textAt(Statement& st, SQLUSMALLINT column) {
    // Holds 1023 characters and the terminator. Longer text is cut without an error, because
    // SQLGetData then reports success with information, which counts as succeeded. A failed read
    // gives empty text, just like null.
    char buffer[1024];
    SQLLEN indicator = 0;
    if (!SQL_SUCCEEDED(SQLGetData(st.get(), column, SQL_C_CHAR, buffer, sizeof buffer, &indicator)) || indicator == SQL_NULL_DATA)
        return {};
    return std::string(buffer);
}

// Null and a failed read both give 0, so a caller for whom 0 has a meaning must rule out null in
// another way, as keyColumns does.
std::int64_t numberAt(Statement& st, SQLUSMALLINT column) {
    SQLBIGINT n = 0;
    SQLLEN indicator = 0;
    if (!SQL_SUCCEEDED(SQLGetData(st.get(), column, SQL_C_SBIGINT, &n, 0, &indicator)) || indicator == SQL_NULL_DATA) return 0;
    return n;
}

// A catalog function's argument: null for an empty part.
SQLCHAR* arg(const std::string& s) { return s.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())); }
// Goes with arg: SQL_NTS makes the driver find the end of the text itself, and a null pointer gets
// the length 0.
SQLSMALLINT argLength(const std::string& s) { return s.empty() ? 0 : SQL_NTS; }

// Views and temporary tables do not count, which keeps them from getting a live cursor.
bool isBaseTable(const TableRef& t) { return t.type == "TABLE" || t.type == "BASE TABLE"; }

}  // namespace

OdbcConnection::OdbcConnection(std::shared_ptr<Session> session, std::string alias)
    : session_(std::move(session)), alias_(std::move(alias)) {}

std::string OdbcConnection::quoted(const TableRef& table) const {
    // Schema and name are quoted apart, so a dot inside either stays part of it. The catalog is
    // not written.
    return table.schema.empty() ? session_->quote(table.name) : session_->quote(table.schema) + "." + session_->quote(table.name);
}

std::vector<TableRef> OdbcConnection::listTables() {
    Statement st(*session_);
    const std::string all = "%";
    // No type filter is passed, so everything is returned and the choice by type is made below.
    st.check(SQLTables(st.get(), nullptr, 0, nullptr, 0, arg(all), SQL_NTS, nullptr, 0), "Cannot list the tables");
    std::vector<TableRef> tables;
    while (st.fetch()) {
        TableRef t;
        // Columns are read in ascending order here and in the other catalog readers, since many
        // ODBC drivers allow SQLGetData only in that order.
        t.catalog = textAt(st, 1);
        t.schema = textAt(st, 2);
        t.name = textAt(st, 3);
        t.type = AsciiUpper(textAt(st, 4));
        t.system = kSystemTypes.count(t.type) > 0;
        if (t.name.empty() || (!t.system && kUserTypes.count(t.type) == 0)) continue;
        tables.push_back(std::move(t));
    }
    // A name that more than one schema has goes with its schema.
    std::map<std::string, int> seen;
    // All names are counted before the first is given out. If ORDERS is in the schemas sales and
    // archive, both are listed with their schema, sales.ORDERS and archive.ORDERS; a name found
    // once stays bare.
    for (const auto& t : tables) ++seen[t.name];
    for (auto& t : tables) t.listed = seen[t.name] > 1 && !t.schema.empty() ? t.schema + "." + t.name : t.name;
    return tables;
}

std::vector<std::string> OdbcConnection::tableNames(const TableNameOptions& options) {
    std::vector<std::string> names;
    // The pattern is held against the listed name, which includes the schema where that was added.
    for (const auto& t : listTables())
        if ((options.systemTables || !t.system) && MatchesPattern(t.listed, options.pattern)) names.push_back(t.listed);
    std::sort(names.begin(), names.end());
    // unique removes only neighbours, hence the sort before it. Tables of two catalogs can share
    // one listed name.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Tries the listed name, then schema.name, then the listed name in any letter case. An exact match
// thus wins over a looser one: "orders" finds ORDERS only if no table is listed as orders.
std::optional<TableRef> OdbcConnection::resolveTable(const std::string& table) {
    const auto tables = listTables();
    for (const auto& t : tables)
        if (t.listed == table) return t;
    for (const auto& t : tables)
        if (!t.schema.empty() && t.schema + "." + t.name == table) return t;
    // Other letter case: one table only.
    const TableRef* found = nullptr;
    for (const auto& t : tables)
        if (SameTextAscii(t.listed, table)) {
            // Two tables that differ only in case leave the choice open, so the name counts as not
            // found.
            if (found) return std::nullopt;
            found = &t;
        }
    return found ? std::optional<TableRef>(*found) : std::nullopt;
}

// A name that is ambiguous in letter case gets the same error as a missing table.
TableRef OdbcConnection::requireTable(const std::string& table) {
    auto ref = resolveTable(table);
    if (!ref) throw EDatabaseError("Table does not exist: " + table);
    return *ref;
}

// Resolves a table name taken from SQL, given as the table alone or as schema and table. A quoted
// part must match exactly, an unquoted one in any letter case.
std::optional<TableRef> OdbcConnection::findTable(const std::vector<NamePart>& parts) {
    const auto matches = [](const NamePart& part, const std::string& name) {
        return part.quoted ? part.name == name : SameTextAscii(part.name, name);
    };
    const TableRef* exact = nullptr;
    const TableRef* folded = nullptr;
    int foldedCount = 0;
    const auto tables = listTables();
    for (const auto& t : tables) {
        if (parts.size() == 2 && !matches(parts[0], t.schema)) continue;
        if (!matches(parts.back(), t.name)) continue;
        // A match spelled exactly as written beats those that differ in case. Two exact matches,
        // such as one name in two schemas without a schema given, resolve to nothing.
        if (t.name == parts.back().name && (parts.size() == 1 || t.schema == parts[0].name)) {
            if (exact) return std::nullopt;
            exact = &t;
        } else {
            folded = &t;
            ++foldedCount;
        }
    }
    if (exact) return *exact;
    if (foldedCount == 1) return *folded;
    return std::nullopt;
}

std::vector<ColumnInfo> OdbcConnection::columns(const TableRef& table) {
    // The table name is a search pattern: its wildcards escaped, and each row checked.
    std::string pattern;
    for (char c : table.name) {
        // With a backslash as the escape, A_B is sent as A\_B; unescaped it would also match AXB.
        if ((c == '_' || c == '%') && !session_->patternEscape().empty()) pattern += session_->patternEscape();
        pattern += c;
    }
    Statement st(*session_);
    st.check(SQLColumns(st.get(), arg(table.catalog), argLength(table.catalog), arg(table.schema), argLength(table.schema),
                        arg(pattern), SQL_NTS, nullptr, 0),
             "Cannot read the columns of the table");
    std::vector<std::pair<std::int64_t, ColumnInfo>> found;
    while (st.fetch()) {
        const std::string schema = textAt(st, 2);
        const std::string name = textAt(st, 3);
        ColumnInfo c;
        c.name = textAt(st, 4);
        c.type.dataType = static_cast<SQLSMALLINT>(numberAt(st, 5));
        c.type.typeName = textAt(st, 6);
        c.type.size = numberAt(st, 7);
        c.type.digits = static_cast<SQLSMALLINT>(numberAt(st, 9));
        const std::int64_t position = numberAt(st, 17);
        // Drops what the pattern let in besides the table. The schema is a pattern argument too
        // and is sent unescaped, so it needs the check as well.
        if (name != table.name || schema != table.schema) continue;
        found.emplace_back(position, std::move(c));
    }
    // A source that gives no positions has them all read as 0, and the stable sort then keeps the
    // driver's order.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ColumnInfo> out;
    for (auto& [position, c] : found) out.push_back(std::move(c));
    return out;
}

// The result is empty both when the table has no primary key and when the driver cannot answer, so
// callers must treat the two alike.
std::vector<std::string> OdbcConnection::primaryKey(const TableRef& table) {
    Statement st(*session_);
    if (!SQL_SUCCEEDED(SQLPrimaryKeys(st.get(), arg(table.catalog), argLength(table.catalog), arg(table.schema),
                                      argLength(table.schema), arg(table.name), SQL_NTS)))
        return {};
    std::vector<std::pair<std::int64_t, std::string>> key;
    while (st.fetch()) {
        // Read in a statement of its own: as two arguments of one call, columns 4 and 5 could be
        // read in either order.
        std::string column = textAt(st, 4);
        key.emplace_back(numberAt(st, 5), std::move(column));
    }
    // Sorts by the sequence number within the key, so a key of several columns comes out in its
    // declared order.
    std::sort(key.begin(), key.end());
    std::vector<std::string> out;
    for (auto& [seq, column] : key) out.push_back(std::move(column));
    return out;
}

// Prefers the primary key. The result is empty if there is neither that nor a usable unique index.
std::vector<std::string> OdbcConnection::keyColumns(const TableRef& table) {
    std::vector<std::string> key = primaryKey(table);
    if (!key.empty()) return key;
    // Else the first unique index the source lists whose every part is a column.
    Statement st(*session_);
    // SQL_QUICK spares the source from computing statistics, which are not used here.
    if (!SQL_SUCCEEDED(SQLStatistics(st.get(), arg(table.catalog), argLength(table.catalog), arg(table.schema),
                                     argLength(table.schema), arg(table.name), SQL_NTS, SQL_INDEX_UNIQUE, SQL_QUICK)))
        return {};
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::pair<std::int64_t, std::string>>> indexes;
    std::set<std::string> unusable;
    while (st.fetch()) {
        const std::int64_t nonUnique = numberAt(st, 4);
        const std::string index = textAt(st, 6);
        const std::int64_t type = numberAt(st, 7);
        const std::int64_t position = numberAt(st, 8);
        const std::string column = textAt(st, 9);
        // The row of table statistics has null for non-unique, which numberAt reads as 0, the same
        // as SQL_FALSE. The test of the type is what keeps it out.
        if (type == SQL_TABLE_STAT || nonUnique != SQL_FALSE) continue;
        // The map sorts by index name, so the order in which the source listed them is kept apart.
        if (!indexes.count(index)) order.push_back(index);
        // A part without a column name, such as an expression, rules out the whole index: the
        // remaining columns alone need not be unique.
        if (column.empty()) unusable.insert(index);
        indexes[index].emplace_back(position, column);
    }
    for (const auto& index : order) {
        if (unusable.count(index)) continue;
        auto parts = indexes[index];
        std::sort(parts.begin(), parts.end());
        for (auto& [position, column] : parts) key.push_back(column);
        return key;
    }
    return {};
}

// Returns one column per wanted name, in the order of names, which lets callers pair the result
// with row values by position. An exact spelling wins; otherwise exactly one column may match in
// another letter case, and anything else throws.
std::vector<ColumnInfo> OdbcConnection::resolveColumns(const TableRef& table, const std::vector<std::string>& names) {
    const auto all = columns(table);
    std::vector<ColumnInfo> out;
    for (const auto& wanted : names) {
        const ColumnInfo* exact = nullptr;
        const ColumnInfo* folded = nullptr;
        int foldedCount = 0;
        for (const auto& c : all) {
            if (c.name == wanted)
                exact = &c;
            else if (SameTextAscii(c.name, wanted)) {
                folded = &c;
                ++foldedCount;
            }
        }
        const ColumnInfo* at = exact ? exact : (foldedCount == 1 ? folded : nullptr);
        if (!at) throw EDatabaseError("Field '" + wanted + "' not found in the table " + table.name);
        out.push_back(*at);
    }
    return out;
}

// Builds a SELECT that also fetches the primary key, so that the cursor can find each record
// again. Only a base table with a true primary key qualifies; the unique index that keyColumns
// would accept is not enough here. Every obstacle gives null.
std::unique_ptr<Cursor> OdbcConnection::openLive(const TableRef& table, const std::vector<ColumnInfo>& selected,
                                                 const std::vector<ColumnInfo>& all, const std::string& rest) {
    if (!isBaseTable(table) || selected.empty()) return nullptr;
    const std::vector<std::string> key = primaryKey(table);
    if (key.empty()) return nullptr;
    LiveTarget target;
    target.table = quoted(table);
    std::string list;
    for (const auto& c : selected) {
        target.columns.push_back(c.name);
        target.columnTypes.push_back(c.type);
        list += (list.empty() ? "" : ", ") + session_->quote(c.name);
    }
    // First position after the selected columns. With NAME and CITY selected and the key ID, the
    // list becomes NAME, CITY, ID and keyAt holds 2; a key column that is already selected keeps
    // its own position.
    std::size_t extra = selected.size();
    for (const auto& k : key) {
        auto it = std::find_if(all.begin(), all.end(), [&](const ColumnInfo& c) { return c.name == k; });
        if (it == all.end()) return nullptr;
        target.keyColumns.push_back(k);
        target.keyTypes.push_back(it->type);
        auto in = std::find(target.columns.begin(), target.columns.end(), k);
        if (in != target.columns.end()) {
            target.keyAt.push_back(static_cast<std::size_t>(in - target.columns.begin()));
        } else {
            // Selected after the statement's own columns, named apart from them.
            target.keyAt.push_back(extra++);
            list += ", " + session_->quote(k);
        }
    }
    const std::string sql = "SELECT " + list + " FROM " + target.table + rest;
    auto st = std::make_unique<Statement>(*session_);
    try {
        st->execDirect(sql);
        if (st->resultColumns() == 0) return nullptr;
    } catch (const EDatabaseError&) {
        // The error is dropped because both ways here, runLast and openTable, go on to run a plain
        // statement, which raises its own error if it fails too.
        return nullptr;
    }
    return std::make_unique<OdbcCursor>(session_, sql, std::move(st), std::move(target));
}

// Gives null unless the text is a SELECT from one table whose name has at most a schema and a
// table part, and every listed column resolves.
std::unique_ptr<Cursor> OdbcConnection::planLive(const std::string& sql) {
    auto parsed = ParseOneTableSelect(sql);
    if (!parsed || parsed->table.size() > 2) return nullptr;
    auto table = findTable(parsed->table);
    if (!table) return nullptr;
    const auto all = columns(*table);
    std::vector<ColumnInfo> selected;
    if (parsed->star) {
        selected = all;
    } else {
        std::set<std::string> seen;
        for (const auto& part : parsed->columns) {
            const ColumnInfo* exact = nullptr;
            const ColumnInfo* folded = nullptr;
            int foldedCount = 0;
            for (const auto& c : all) {
                if (c.name == part.name)
                    exact = &c;
                else if (!part.quoted && SameTextAscii(c.name, part.name)) {
                    folded = &c;
                    ++foldedCount;
                }
            }
            const ColumnInfo* at = exact ? exact : (foldedCount == 1 ? folded : nullptr);
            // A column listed twice also rules out the live cursor, even if the two spellings
            // differ, since the catalog name is what is compared.
            if (!at || !seen.insert(at->name).second) return nullptr;
            selected.push_back(*at);
        }
    }
    return openLive(*table, selected, all, parsed->rest);
}

ConnectionFeatures OdbcConnection::features() const {
    // A PostgreSQL server reads the text as PostgreSQL does (its comments nest, $$ quotes), and
    // runs every statement of one text sent to it: its statements are split as it splits them.
    return {.dialect = session_->dbmsName() == "PostgreSQL" ? &sql::kPostgres : &sql::kOdbc};
}

ExecResult OdbcConnection::execute(const std::string& sql, bool requestLive) {
    const std::vector<std::string> statements = sql::SplitStatements(sql, *features().dialect);
    if (statements.empty()) throw EDatabaseError("No SQL statement available.");
    // Several statements run in order; the last one answers.
    for (std::size_t i = 0; i + 1 < statements.size(); ++i) {
        Statement st(*session_);
        st.execDirect(statements[i]);
    }
    return runLast(statements.back(), requestLive);
}

// Tries the live cursor first if asked for, then runs the text as written. The result carries a
// cursor if there are result columns, and otherwise a row count.
ExecResult OdbcConnection::runLast(const std::string& sql, bool requestLive) {
    ExecResult result;
    if (requestLive)
        if (auto live = planLive(sql)) {
            result.cursor = std::move(live);
            return result;
        }
    auto st = std::make_unique<Statement>(*session_);
    bool touched = false;
    // Captures touched and st by reference, so the outcome is the same to the code below whichever
    // way it is run.
    const auto run = [&] { touched = st->execDirect(sql); };
    // One row needs no cursor, and the server would plan no parallel workers for one.
    if (!requestLive && plansOneRow(sql))
        session_->withoutBlockFetch(run);
    else
        run();
    if (touched && st->resultColumns() > 0) {
        result.cursor = std::make_unique<OdbcCursor>(session_, sql, std::move(st), std::nullopt);
    } else {
        // If execDirect returns false the count is 0 and the statement is not asked for one.
        result.rowsAffected = touched ? st->rowsAffected() : 0;
    }
    return result;
}

bool OdbcConnection::plansOneRow(const std::string& sql) {
    // The plan is asked only where the statement could then run without a cursor.
    if (session_->dbmsName() != "PostgreSQL" || !session_->oneRowRunsWithoutCursor()) return false;
    const std::vector<sql::Token> tokens = sql::SignificantTokens(sql, sql::kPostgres);
    // Checked on the tokens alone, which spares other statements the extra round trip for a plan.
    if (!sql::IsQuery(tokens) || !sql::CallsAnAggregate(tokens)) return false;
    try {
        // EXPLAIN without ANALYZE only plans the query, so the query is not run twice.
        Statement st(*session_);
        // The top node's keys come first: the plan's beginning is enough.
        return st.execDirect("EXPLAIN (FORMAT JSON) " + sql) && st.fetch() && sql::PlanAnswersOneRow(textAt(st, 1));
    } catch (const EDatabaseError&) {
        return false;  // the statement's own error surfaces where it runs
    }
}

// Opens the whole table, live if it can be and otherwise with a plain SELECT.
std::unique_ptr<Cursor> OdbcConnection::openTable(const std::string& table) {
    const TableRef ref = requireTable(table);
    const auto all = columns(ref);
    if (auto live = openLive(ref, all, all, "")) return live;
    const std::string sql = "SELECT * FROM " + quoted(ref);
    auto st = std::make_unique<Statement>(*session_);
    st->execDirect(sql);
    // The catalog's column types go along with the plain cursor, in column order, which is also
    // the order of SELECT *. A live cursor gets its types through its target instead.
    std::vector<SqlType> declared;
    for (const auto& c : all) declared.push_back(c.type);
    return std::make_unique<OdbcCursor>(session_, sql, std::move(st), std::nullopt, std::move(declared));
}

// False also for a name that fits several tables only in another letter case, since that does not
// resolve.
bool OdbcConnection::tableExists(const std::string& table) { return resolveTable(table).has_value(); }

// The table name is quoted as a whole, so a dot in it does not separate off a schema.
void OdbcConnection::createTable(const std::string& table, const std::vector<TFieldDef>& fields) {
    if (fields.empty()) throw EDatabaseError("Cannot create the table " + table + " without fields");
    std::string sql = "CREATE TABLE " + session_->quote(table) + " (";
    bool keyed = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::string type = ColumnTypeFor(*session_, fields[i]);
        // One primary key: the first auto-increment field's.
        if (fields[i].DataType == ftAutoInc) {
            // Cuts the last 12 characters without looking at them, so the type that ColumnTypeFor
            // gives an auto-increment field has to end in " PRIMARY KEY". INTEGER PRIMARY KEY, for
            // example, becomes INTEGER for the second such field.
            if (keyed) type.erase(type.size() - std::string(" PRIMARY KEY").size());
            keyed = true;
        }
        sql += (i ? ", " : "") + session_->quote(fields[i].Name) + " " + type;
    }
    Statement st(*session_);
    st.execDirect(sql + ")");
}

void OdbcConnection::dropTable(const std::string& table) {
    const TableRef ref = requireTable(table);
    Statement st(*session_);
    // listTables has put the type in upper case, so one spelling is enough for the search.
    st.execDirect(std::string(ref.type.find("VIEW") != std::string::npos ? "DROP VIEW " : "DROP TABLE ") + quoted(ref));
}

void OdbcConnection::renameTable(const std::string& from, const std::string& to) {
    const TableRef ref = requireTable(from);
    // The new name stays in the table's schema: a schema part of it that names that schema goes.
    const std::string prefix = ref.schema + ".";
    // In the schema sales, sales.OLD becomes OLD, while other.OLD stays whole and is quoted as a
    // single name. Without a schema the prefix would be a bare dot, hence the test for empty.
    const std::string name = !ref.schema.empty() && to.compare(0, prefix.size(), prefix) == 0 ? to.substr(prefix.size()) : to;
    Statement st(*session_);
    st.execDirect("ALTER TABLE " + quoted(ref) + " RENAME TO " + session_->quote(name));
}

// Begins a transaction at the level asked for or a stronger one, never a weaker one, and throws if
// the source holds neither.
void OdbcConnection::startTransaction(TTransIsolation isolation) {
    if (inTransaction()) throw EDatabaseError("A transaction is already active on the database " + alias_);
    // A set of SQL_TXN bits, one for each level the source can hold; no bits mean no transactions.
    const SQLUINTEGER levels = session_->isolationLevels();
    if (levels == 0) throw EDatabaseError("The data source of the alias " + alias_ + " does not support transactions");
    // The level asked for, else the nearest stronger one the source holds, which holds more.
    const std::pair<SQLUINTEGER, const char*> ladder[] = {{SQL_TXN_READ_UNCOMMITTED, "dirty read"},
                                                          {SQL_TXN_READ_COMMITTED, "read committed"},
                                                          {SQL_TXN_REPEATABLE_READ, "repeatable read"},
                                                          {SQL_TXN_SERIALIZABLE, "serializable"}};
    // An index into the ladder, which must stay ordered from weakest to strongest. Any isolation
    // other than the two named is taken as repeatable read.
    const std::size_t wanted = isolation == tiDirtyRead ? 0 : isolation == tiReadCommitted ? 1 : 2;
    // Climbs from the wanted level. If repeatable read is asked for and the source holds read
    // committed and serializable, serializable is begun; with read committed alone the loop ends
    // and the error below is thrown.
    for (std::size_t i = wanted; i < std::size(ladder); ++i)
        if (levels & ladder[i].first) {
            session_->begin(ladder[i].first);
            return;
        }
    std::string held;
    for (const auto& [bit, name] : ladder)
        if (levels & bit) held += (held.empty() ? "" : ", ") + std::string(name);
    throw EDatabaseError("The data source of the alias " + alias_ + " cannot hold the isolation level " + ladder[wanted].second +
                         " (it holds " + held + ")");
}

void OdbcConnection::commit() {
    // Checked before the session is touched, so the error can name the alias.
    if (!inTransaction()) throw EDatabaseError("No transaction is active on the database " + alias_);
    session_->end(true);
}

void OdbcConnection::rollback() {
    if (!inTransaction()) throw EDatabaseError("No transaction is active on the database " + alias_);
    // The argument tells the two endings apart: true commits, false rolls back.
    session_->end(false);
}

}  // namespace db::odbc
