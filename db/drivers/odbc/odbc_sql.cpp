#include "db/drivers/odbc/odbc_sql.h"

#include <cctype>

#include "db/core/config.h"

namespace db::odbc {

namespace {

bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || (c & 0x80); }

// The end of a literal that opens at `i` with `open` and closes with `close`, a doubled closer
// standing for itself; the end of the text when it never closes.
std::size_t quotedEnd(std::string_view s, std::size_t i, char close) {
    for (std::size_t j = i + 1; j < s.size(); ++j) {
        if (s[j] != close) continue;
        if (j + 1 < s.size() && s[j + 1] == close) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return s.size();
}

std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        std::size_t end = i + 1;
        TokenKind kind = TokenKind::Punct;
        if (std::isspace(static_cast<unsigned char>(c))) {
            while (end < s.size() && std::isspace(static_cast<unsigned char>(s[end]))) ++end;
            kind = TokenKind::Space;
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            end = s.find('\n', i);
            end = end == std::string_view::npos ? s.size() : end;
            kind = TokenKind::Comment;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            end = s.find("*/", i + 2);
            end = end == std::string_view::npos ? s.size() : end + 2;
            kind = TokenKind::Comment;
        } else if (c == '\'') {
            end = quotedEnd(s, i, '\'');
            kind = TokenKind::String;
        } else if (c == '"' || c == '`') {
            end = quotedEnd(s, i, c);
            kind = TokenKind::QuotedIdentifier;
        } else if (c == '[') {
            end = quotedEnd(s, i, ']');
            kind = TokenKind::QuotedIdentifier;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            while (end < s.size() && (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '.')) ++end;
            kind = TokenKind::Number;
        } else if (wordChar(c)) {
            while (end < s.size() && wordChar(s[end])) ++end;
            kind = TokenKind::Word;
        }
        out.push_back({kind, i, end, s.substr(i, end - i)});
        i = end;
    }
    return out;
}

NamePart namePart(const Token& t) {
    if (t.kind != TokenKind::QuotedIdentifier) return {std::string(t.text), false};
    const char close = t.text[0] == '[' ? ']' : t.text[0];
    std::string name;
    std::string_view inner = t.text.substr(1, t.text.size() >= 2 ? t.text.size() - 2 : 0);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        name += inner[i];
        if (inner[i] == close && i + 1 < inner.size() && inner[i + 1] == close) ++i;
    }
    return {name, true};
}

bool isName(const Token& t) { return t.kind == TokenKind::Word || t.kind == TokenKind::QuotedIdentifier; }

}  // namespace

bool Token::isKeyword(std::string_view keyword) const { return kind == TokenKind::Word && EqualIgnoringAsciiCase(text, keyword); }

std::vector<Token> SignificantTokens(std::string_view text) {
    std::vector<Token> out;
    for (const Token& t : tokenize(text))
        if (t.kind != TokenKind::Space && t.kind != TokenKind::Comment) out.push_back(t);
    return out;
}

std::vector<std::string> SplitStatements(std::string_view text) {
    // Each statement runs from its first significant token to its last: comments before and
    // after it stay out (some drivers look for semicolons in the text and would find theirs).
    std::vector<std::string> out;
    std::size_t begin = 0, end = 0;
    bool significant = false;
    const auto flush = [&] {
        if (significant) out.emplace_back(text.substr(begin, end - begin));
        significant = false;
    };
    // Inside CREATE TRIGGER, PROCEDURE or FUNCTION, semicolons between BEGIN (or CASE) and its
    // END belong to the body.
    bool create = false, routine = false;
    int depth = 0;
    for (const Token& t : tokenize(text)) {
        if (t.kind == TokenKind::Space || t.kind == TokenKind::Comment) continue;
        if (t.isPunct(';') && depth == 0) {
            flush();
            create = routine = false;
            continue;
        }
        if (!significant) {
            begin = t.begin;
            create = t.isKeyword("CREATE");
        }
        significant = true;
        end = t.end;
        if (create && (t.isKeyword("TRIGGER") || t.isKeyword("PROCEDURE") || t.isKeyword("FUNCTION"))) routine = true;
        if (!routine) continue;
        if (t.isKeyword("BEGIN") || t.isKeyword("CASE"))
            ++depth;
        else if (t.isKeyword("END") && depth > 0)
            --depth;
    }
    flush();
    return out;
}

bool IsRepeatableQuery(std::string_view sql) {
    const auto tokens = SignificantTokens(sql);
    std::size_t first = 0;
    while (first < tokens.size() && tokens[first].isPunct('(')) ++first;
    if (first == tokens.size()) return false;
    if (!tokens[first].isKeyword("SELECT") && !tokens[first].isKeyword("WITH") && !tokens[first].isKeyword("VALUES"))
        return false;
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
    out.rest = std::string(sql.substr(tableEnd));
    return out;
}

}  // namespace db::odbc
