// A lexer for SQL text that knows strings, quoted identifiers and comments, so that passes over
// a statement never mistake the inside of a literal or a comment for a keyword or a name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace db::sql {

enum class TokenKind {
    Word,             // keyword or bare identifier (may contain '.' when joined by the caller)
    QuotedIdentifier, // "name", [name] or `name`
    String,           // 'text'
    Number,
    Parameter,        // ?, ?1, :name, @name, $name
    Punct,            // one character: ( ) , ; . * = < > and the rest
    Comment,          // -- ... or /* ... */
    Space,
};

struct Token {
    TokenKind kind;
    std::size_t begin;  // offset in the text
    std::size_t end;
    std::string_view text;

    bool is(TokenKind k) const { return kind == k; }
    // A word equal to `keyword`, ASCII letter case ignored.
    bool isKeyword(std::string_view keyword) const;
    bool isPunct(char c) const { return kind == TokenKind::Punct && text.size() == 1 && text[0] == c; }
};

// Every token of the text, spaces and comments included, in order; an unterminated string,
// identifier or comment runs to the end of the text.
std::vector<Token> Tokenize(std::string_view text);
// The same without spaces and comments.
std::vector<Token> SignificantTokens(std::string_view text);

// The identifier a token names: quotes removed and doubled quotes undone.
std::string IdentifierText(const Token& token);
// "name" with its own double quotes doubled.
std::string QuoteIdentifier(std::string_view name);
std::string QuoteString(std::string_view text);

}  // namespace db::sql
