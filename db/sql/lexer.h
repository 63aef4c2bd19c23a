// The lexer of SQL text for every database: words, quoted names, strings, numbers, parameters,
// comments and punctuation, each with its offsets, so that passes over a statement never mistake
// the inside of a literal or a comment for a keyword, a name or a separator. The dialect says
// which quotes and comments the database knows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/sql/dialect.h"

namespace db::sql {

enum class TokenKind {
    Word,              // keyword or bare identifier
    QuotedIdentifier,  // "name", [name], `name` or U&"name"
    String,            // 'text', E'text', U&'text' or $tag$text$tag$
    Number,
    Parameter,  // ?, ?1, :name, @name, $name, $1 as the dialect marks them
    Punct,      // one character: ( ) , ; . * = < > and the rest
    Comment,    // -- ... or /* ... */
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

// Every token of the text, spaces and comments included, in order; an unterminated literal or
// comment runs to the end of the text.
std::vector<Token> Tokenize(std::string_view text, const Dialect& dialect);
// The same without spaces and comments.
std::vector<Token> SignificantTokens(std::string_view text, const Dialect& dialect);

// Whether the text ends a statement: a ';' outside literals and comments, as the database that
// runs it reads them.
bool HasStatementBreak(std::string_view text, const Dialect& dialect);

// The identifier a word or quoted identifier stands for: quotes removed, doubled quotes undone.
std::string IdentifierText(const Token& token);
// "name" with its own double quotes doubled.
std::string QuoteIdentifier(std::string_view name);
// 'text' with its own single quotes doubled.
std::string QuoteString(std::string_view text);

}  // namespace db::sql
