/*
 * Judges SQL by walking its significant tokens, without a full grammar. A statement whose opening
 * is not recognised is refused with false or nullopt, so a new form has to be admitted on purpose.
 * ParseOneTableSelect goes left to right through the select list and the table name, checks the
 * tail for words that would make it more than a filter or an order, and hands that tail back as
 * written.
 */
#include "db/drivers/odbc/odbc_sql.h"

#include "db/sql/lexer.h"

namespace db::odbc {

using sql::Token;
using sql::TokenKind;

namespace {

std::vector<Token> SignificantTokens(std::string_view text) { return sql::SignificantTokens(text, sql::kOdbc); }

NamePart namePart(const Token& t) { return {sql::IdentifierText(t), t.kind == TokenKind::QuotedIdentifier}; }

bool isName(const Token& t) { return t.kind == TokenKind::Word || t.kind == TokenKind::QuotedIdentifier; }

}  // namespace

bool IsRepeatableQuery(std::string_view sql) {
    const auto tokens = SignificantTokens(sql);
    std::size_t first = 0;
    while (first < tokens.size() && tokens[first].isPunct('(')) ++first;
    if (first == tokens.size()) return false;
    if (!tokens[first].isKeyword("SELECT") && !tokens[first].isKeyword("WITH") && !tokens[first].isKeyword("VALUES"))
        return false;
    // The words count at any depth, so a WITH whose body deletes rows is refused, and SELECT ...
    // FOR UPDATE falls to the word UPDATE.
    for (const Token& t : tokens)
        for (const char* k : {"INSERT", "UPDATE", "DELETE", "MERGE", "INTO", "CALL", "EXEC", "EXECUTE", "NEXTVAL", "SETVAL"})
            if (t.isKeyword(k)) return false;
    return true;
}

std::optional<OneTableSelect> ParseOneTableSelect(std::string_view sql) {
    const auto tokens = SignificantTokens(sql);
    if (tokens.size() < 4 || !tokens[0].isKeyword("SELECT")) return std::nullopt;
    OneTableSelect out;
    std::size_t i = 1;
    if (tokens[i].isPunct('*')) {
        out.star = true;
        ++i;
    } else {
        // After a name only a comma or FROM may come, which rules out expressions, aliases and
        // qualified columns: in "SELECT a b FROM t" the token after a is b, not FROM.
        for (;;) {
            if (i >= tokens.size() || !isName(tokens[i]) || tokens[i].isKeyword("FROM") || tokens[i].isKeyword("DISTINCT") ||
                tokens[i].isKeyword("ALL") || tokens[i].isKeyword("TOP"))
                return std::nullopt;
            out.columns.push_back(namePart(tokens[i++]));
            if (i < tokens.size() && tokens[i].isPunct(',')) {
                ++i;
                continue;
            }
            break;
        }
    }
    if (i >= tokens.size() || !tokens[i].isKeyword("FROM")) return std::nullopt;
    ++i;
    if (i >= tokens.size() || !isName(tokens[i])) return std::nullopt;
    out.table.push_back(namePart(tokens[i]));
    std::size_t tableEnd = tokens[i].end;
    // Two parts at most: in a.b.c the second dot is left over and refused below.
    if (i + 2 < tokens.size() && tokens[i + 1].isPunct('.') && isName(tokens[i + 2])) {
        out.table.push_back(namePart(tokens[i + 2]));
        tableEnd = tokens[i + 2].end;
        i += 2;
    }
    ++i;
    // What follows may filter and order the rows, nothing more.
    if (i < tokens.size() && !tokens[i].isKeyword("WHERE") && !tokens[i].isKeyword("ORDER")) return std::nullopt;
    int depth = 0;
    for (std::size_t j = i; j < tokens.size(); ++j) {
        const Token& t = tokens[j];
        if (t.isPunct('('))
            ++depth;
        else if (t.isPunct(')'))
            --depth;
        if (t.isPunct(';')) return std::nullopt;
        // Inside parentheses the words below are allowed, so a WHERE may hold a subquery with its
        // own GROUP BY.
        if (depth != 0) continue;
        for (const char* k : {"GROUP", "HAVING", "UNION", "INTERSECT", "EXCEPT", "MINUS", "JOIN", "INTO", "FOR", "LIMIT",
                              "OFFSET", "FETCH", "WINDOW"})
            if (t.isKeyword(k)) return std::nullopt;
        if (t.isPunct(',') && j > i && !tokens[i].isKeyword("ORDER")) {
            // A comma at the top level of a WHERE clause belongs to no expression.
            bool inOrder = false;
            for (std::size_t k = i; k < j; ++k)
                if (tokens[k].isKeyword("ORDER")) inOrder = true;
            if (!inOrder) return std::nullopt;
        }
    }
    // For "SELECT * FROM t ORDER BY a" the table name ends at offset 15, so the rest is " ORDER BY
    // a" with its leading blank.
    out.rest = std::string(sql.substr(tableEnd));
    return out;
}

}  // namespace db::odbc
