/*
 * Turns a SELECT into one whose rows also carry their primary key, or declines to. A scan of the
 * tokens first settles whether the text reads one table and where its FROM stands. Only then do
 * catalog queries resolve that table and its key, after which the key columns are spliced in
 * before FROM. The server then describes the new statement without running it, which lets each
 * field be traced to the column it comes from. A refusal at any stage, a server error included,
 * ends in the same empty result.
 */
#include "db/drivers/postgres/pg_live.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <set>

#include "db/sql/lexer.h"

namespace db::postgres {

using sql::QuoteIdentifier;
using sql::Token;
using sql::TokenKind;

namespace {

// The text of the one table a SELECT reads ("t", "s.t", "\"My T\""), when it reads one.
std::optional<std::pair<std::size_t, std::string>> singleTable(const std::string& sql) {
    // SELECT a FROM t makes four tokens, the shortest form that can pass. A statement that opens
    // with WITH or a parenthesis already fails on its first token.
    auto tokens = sql::SignificantTokens(sql, sql::kPostgres);
    if (tokens.size() < 4 || !tokens[0].isKeyword("SELECT")) return std::nullopt;
    if (tokens[1].isKeyword("DISTINCT") || tokens[1].isKeyword("ALL")) return std::nullopt;
    int depth = 0;
    std::size_t from = 0;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.isPunct('('))
            ++depth;
        else if (t.isPunct(')'))
            --depth;
        // Words inside parentheses belong to subqueries or calls and decide nothing here: the FROM
        // of extract(year FROM d) must not be taken for the statement's own.
        if (depth != 0) continue;
        for (const char* k :
             {"GROUP", "HAVING", "UNION", "INTERSECT", "EXCEPT", "WINDOW", "JOIN", "INTO", "FOR", "TABLESAMPLE", "LATERAL"})
            if (t.isKeyword(k)) return std::nullopt;
        if (t.isPunct(';')) return std::nullopt;
        // Zero can mean "no FROM yet" because token 0 is SELECT. Commas before FROM separate the
        // selected items; a later one outside parentheses refuses the statement, whether it stands
        // between two tables or in ORDER BY a, b.
        if (t.isKeyword("FROM") && from == 0)
            from = i;
        else if (from && t.isPunct(','))
            return std::nullopt;
    }
    if (from == 0) return std::nullopt;
    std::size_t i = from + 1;
    // ONLY is left out of the name to look up, but stays in the statement, whose text from FROM
    // onwards is kept as written.
    if (i < tokens.size() && tokens[i].isKeyword("ONLY")) ++i;
    if (i >= tokens.size() || (tokens[i].kind != TokenKind::Word && tokens[i].kind != TokenKind::QuotedIdentifier))
        return std::nullopt;
    std::size_t begin = tokens[i].begin, end = tokens[i].end;
    if (i + 2 < tokens.size() && tokens[i + 1].isPunct('.') &&
        (tokens[i + 2].kind == TokenKind::Word || tokens[i + 2].kind == TokenKind::QuotedIdentifier)) {
        end = tokens[i + 2].end;
        i += 2;
    }
    // By now i is at the last token of the name. A parenthesis after it means a function, as in
    // FROM generate_series(1, 3), and a further dot means a name of three parts; neither is looked
    // up as a table.
    if (i + 1 < tokens.size() && (tokens[i + 1].isPunct('(') || tokens[i + 1].isPunct('.'))) return std::nullopt;
    // The offset of FROM is where the key columns go in later. The name keeps its quotes, since
    // the server has to read it as typed.
    return std::make_pair(tokens[from].begin, sql.substr(begin, end - begin));
}

}  // namespace

// The plan is filled step by step and handed out only after the last column has passed, so a
// refusal midway leaves nothing half-made for the caller.
std::optional<LivePlan> PlanLiveSelect(Session& session, const std::string& sql) {
    auto table = singleTable(sql);
    if (!table) return std::nullopt;
    try {
        return session.unit([&]() -> std::optional<LivePlan> {
            // The server reads the name as it reads it in the statement: quotes, letter case, search path.
            Params name;
            name.add(Value::string(table->second));
            Result rel = session.exec(
                "SELECT c.oid, n.nspname, c.relname, c.relkind FROM pg_catalog.pg_class c"
                " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE c.oid = pg_catalog.to_regclass($1)",
                name);
            // to_regclass gives null for a name it cannot find, and the comparison then matches no
            // row, so an unknown table ends here without a server error.
            if (PQntuples(rel.get()) != 1) return std::nullopt;
            const char kind = *PQgetvalue(rel.get(), 0, 3);
            // Ordinary ('r') and partitioned ('p') tables go on; views, materialized views and
            // foreign tables stay read-only.
            if (kind != 'r' && kind != 'p') return std::nullopt;
            const Oid relid = static_cast<Oid>(std::strtoul(PQgetvalue(rel.get(), 0, 0), nullptr, 10));
            LivePlan plan;
            // The catalog's own schema and name replace the typed ones, so that statements built
            // on the target do not depend on the search path.
            plan.target.table = QuoteIdentifier(PQgetvalue(rel.get(), 0, 1)) + "." + QuoteIdentifier(PQgetvalue(rel.get(), 0, 2));

            Params id;
            id.add(Value::integer(relid));
            // The order is that of the index, not of the table: a key declared as (b, a) yields b
            // first even where a is the earlier column. Key values are matched to keyColumns by
            // position, so this order must hold.
            Result key = session.exec(
                "SELECT a.attname, a.atttypid FROM pg_catalog.pg_index i JOIN pg_catalog.pg_attribute a"
                " ON a.attrelid = i.indrelid AND a.attnum = ANY (i.indkey)"
                " WHERE i.indrelid = $1::oid AND i.indisprimary ORDER BY pg_catalog.array_position(i.indkey::int2[], a.attnum)",
                id);
            if (PQntuples(key.get()) == 0) return std::nullopt;
            std::string keyList;
            for (int k = 0; k < PQntuples(key.get()); ++k) {
                plan.target.keyColumns.push_back(PQgetvalue(key.get(), k, 0));
                plan.target.keyTypes.push_back(static_cast<Oid>(std::strtoul(PQgetvalue(key.get(), k, 1), nullptr, 10)));
                // Named apart from anything the statement selects or orders by.
                keyList += ", " + QuoteIdentifier(plan.target.keyColumns.back()) + " AS tabulark_key_" + std::to_string(k + 1);
            }
            plan.sql = sql.substr(0, table->first);
            while (!plan.sql.empty() && std::isspace(static_cast<unsigned char>(plan.sql.back()))) plan.sql.pop_back();
            // With the key id, SELECT name FROM t WHERE x becomes SELECT name, id AS
            // tabulark_key_1 FROM t WHERE x, identifier quotes aside. The key columns need no
            // table prefix because only one table is read.
            plan.sql += keyList + " " + sql.substr(table->first);

            // Every column must come straight from a column of the table, each at most once.
            Result prepared(PQprepare(session.conn(), "", plan.sql.c_str(), 0, nullptr));
            session.check(prepared.get());
            // This has to follow the prepare directly, as the next statement prepared without a
            // name would replace this one.
            Result described(PQdescribePrepared(session.conn(), ""));
            session.check(described.get());
            // The key columns come last, so taking their number off leaves the statement's own
            // fields, with * already expanded: five columns and a key of two are described as
            // seven, and fields is 5.
            const int fields = PQnfields(described.get()) - static_cast<int>(plan.target.keyColumns.size());
            // The last column is true for an identity column or for a default that starts with
            // nextval(, as a serial column has. COALESCE turns the null of a column without a
            // default into false.
            Result columns = session.exec(
                "SELECT a.attnum, a.attname, a.atttypid, a.attidentity <> ''"
                " OR COALESCE(pg_catalog.pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false)"
                " FROM pg_catalog.pg_attribute a LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = "
                "a.attnum"
                " WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped",
                id);
            // Column numbers keep gaps after a drop: with column 2 of three gone, numbers 1 and 3
            // sit in rows 0 and 1. Hence the map instead of counting.
            std::map<int, int> byNumber;
            for (int r = 0; r < PQntuples(columns.get()); ++r) byNumber[std::atoi(PQgetvalue(columns.get(), r, 0))] = r;
            std::set<int> seen;
            for (int i = 0; i < fields; ++i) {
                // An expression such as a + 1 has no origin table and reports 0, which never
                // equals relid.
                if (PQftable(described.get(), i) != relid) return std::nullopt;
                const int number = PQftablecol(described.get(), i);
                auto it = byNumber.find(number);
                // System columns such as ctid have numbers below zero. A column selected twice is
                // refused because two fields would then write to the same place.
                if (number <= 0 || it == byNumber.end() || !seen.insert(number).second) return std::nullopt;
                // These three lists grow together, so index i means the same field in each of
                // them.
                plan.target.columns.push_back(PQgetvalue(columns.get(), it->second, 1));
                plan.target.columnTypes.push_back(
                    static_cast<Oid>(std::strtoul(PQgetvalue(columns.get(), it->second, 2), nullptr, 10)));
                plan.target.autoIncrement.push_back(*PQgetvalue(columns.get(), it->second, 3) == 't');
            }
            return plan;
        });
    } catch (const EDatabaseError&) {
        // Whatever the server refuses here, the statement itself will say when it runs.
        return std::nullopt;
    }
}

}  // namespace db::postgres
