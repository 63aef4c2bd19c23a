// PostgreSQL's SQL text as far as the driver needs to read it: splitting a script into its
// statements, the significant tokens of one statement, and quoting names. The lexer knows
// PostgreSQL's literals — 'strings' with doubled quotes, E'...' with backslash escapes,
// $tag$...$tag$ bodies, "identifiers", nested /* */ comments and -- comments — so that nothing
// inside a literal or a comment is mistaken for a separator, a keyword or a name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace db::postgres {

enum class TokenKind { Word, QuotedIdentifier, String, Number, Parameter, Punct, Comment, Space };

struct Token {
    TokenKind kind;
    std::size_t begin;  // offset in the text
    std::size_t end;
    std::string_view text;

    bool isKeyword(std::string_view keyword) const;  // a word, ASCII letter case ignored
    bool isPunct(char c) const { return kind == TokenKind::Punct && text.size() == 1 && text[0] == c; }
};

// Every token, spaces and comments included. An unterminated literal or comment runs to the end.
std::vector<Token> Tokenize(std::string_view text);
// The same without spaces and comments.
std::vector<Token> SignificantTokens(std::string_view text);

// The statements of a script, split at the semicolons outside literals, comments, parentheses and
// the BEGIN ATOMIC ... END body of a function or procedure, each without its semicolon and
// surrounding blanks; statements of only blanks and comments are left out.
std::vector<std::string> SplitStatements(std::string_view text);

// The name a word or quoted identifier token stands for: a bare word folded to lower case as
// the server folds it, a quoted one with its doubled quotes undone.
std::string IdentifierName(const Token& token);
// "name", its own double quotes doubled.
std::string QuoteIdentifier(std::string_view name);

}  // namespace db::postgres
