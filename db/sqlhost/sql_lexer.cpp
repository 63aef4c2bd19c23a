/*
 * Cuts SQL text into tokens that follow each other without gaps, choosing the kind by the first
 * character and at times the second. Tokenize does the scanning, with quotedEnd finding where
 * quoted runs close, and SignificantTokens filters its result. Tokens view the caller's text
 * instead of copying it, so that text must outlive them. IdentifierText undoes the quoting of a
 * token, while the two Quote functions add quoting for building SQL.
 */
#include "db/sqlhost/sql_lexer.h"

#include <cctype>

#include "db/core/config.h"

namespace db::sql {

namespace {

// Bytes from 0x80 up count as letters, so a name in UTF-8 stays one word. The parameter is
// unsigned because the cctype functions are undefined for negative values.
bool isWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool isWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

// End of a quoted run starting at `i` (the opening quote), with `close` doubled inside.
std::size_t quotedEnd(std::string_view s, std::size_t i, char close) {
    std::size_t j = i + 1;
    while (j < s.size()) {
        if (s[j] == close) {
            // In 'it''s' the pair at 3 and 4 is skipped and the quote at 6 closes, giving 7. A
            // bracket has no doubled form: the first ] ends the name.
            if (close != ']' && j + 1 < s.size() && s[j + 1] == close) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return s.size();
}

}  // namespace

// The kind is tested as well, so a quoted "select" is a name and not the keyword.
bool Token::isKeyword(std::string_view keyword) const { return kind == TokenKind::Word && EqualIgnoringAsciiCase(text, keyword); }

std::vector<Token> Tokenize(std::string_view s) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t j = i + 1;
        TokenKind kind;
        if (std::isspace(c)) {
            while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
            kind = TokenKind::Space;
        } else if (c == '-' && j < s.size() && s[j] == '-') {
            while (j < s.size() && s[j] != '\n') ++j;
            kind = TokenKind::Comment;
        } else if (c == '/' && j < s.size() && s[j] == '*') {
            std::size_t end = s.find("*/", j + 1);
            j = end == std::string_view::npos ? s.size() : end + 2;
            kind = TokenKind::Comment;
        } else if (c == '\'') {
            j = quotedEnd(s, i, '\'');
            kind = TokenKind::String;
        } else if (c == '"' || c == '`') {
            j = quotedEnd(s, i, static_cast<char>(c));
            kind = TokenKind::QuotedIdentifier;
        } else if (c == '[') {
            j = quotedEnd(s, i, ']');
            kind = TokenKind::QuotedIdentifier;
        } else if (std::isdigit(c) || (c == '.' && j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))) {
            // A sign belongs to the number only right after an e: 1e-5 is one token, 1-2 is three.
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '.' ||
                                    ((s[j] == '+' || s[j] == '-') && (s[j - 1] == 'e' || s[j - 1] == 'E'))))
                ++j;
            kind = TokenKind::Number;
        } else if (isWordStart(c)) {
            while (j < s.size() && isWordChar(static_cast<unsigned char>(s[j]))) ++j;
            kind = TokenKind::Word;
        } else if (c == '?' || ((c == ':' || c == '@' || c == '$') && j < s.size() &&
                                isWordChar(static_cast<unsigned char>(s[j])))) {
            while (j < s.size() && isWordChar(static_cast<unsigned char>(s[j]))) ++j;
            kind = TokenKind::Parameter;
        } else {
            // j is still i + 1, so "<=" comes out as two tokens, and so does a colon with no name
            // after it as one of its own.
            kind = TokenKind::Punct;
        }
        out.push_back(Token{kind, i, j, s.substr(i, j - i)});
        i = j;
    }
    return out;
}

std::vector<Token> SignificantTokens(std::string_view text) {
    std::vector<Token> out;
    for (const auto& t : Tokenize(text))
        if (t.kind != TokenKind::Space && t.kind != TokenKind::Comment) out.push_back(t);
    return out;
}

std::string IdentifierText(const Token& token) {
    if (token.kind != TokenKind::QuotedIdentifier) return std::string(token.text);
    std::string_view t = token.text;
    char open = t[0];
    char close = open == '[' ? ']' : open;
    std::string out;
    // An unterminated name has no closing quote to drop, so its last character is kept.
    std::size_t end = t.size() >= 2 && t.back() == close ? t.size() - 1 : t.size();
    for (std::size_t i = 1; i < end; ++i) {
        out += t[i];
        // The second quote of a pair is passed over: "a""b" names a"b.
        if (close != ']' && t[i] == close && i + 1 < end && t[i + 1] == close) ++i;
    }
    return out;
}

std::string QuoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Doubling each inner quote keeps the text one literal: it's becomes 'it''s'.
std::string QuoteString(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

}  // namespace db::sql
