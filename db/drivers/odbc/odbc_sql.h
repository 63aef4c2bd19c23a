// SQL text as far as the ODBC driver reads it, for any data source: splitting a script at its
// semicolons, telling a query that can run again from a statement that changes data, and the
// parts of a one-table SELECT. The lexer knows 'strings' and "identifiers" with doubled quotes,
// [bracketed] and `backquoted` names, -- and /* */ comments, so that nothing inside them is
// taken for a separator, a keyword or a name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db::odbc {

enum class TokenKind { Word, QuotedIdentifier, String, Number, Punct, Comment, Space };

struct Token {
    TokenKind kind;
    std::size_t begin;
    std::size_t end;
    std::string_view text;

    bool isKeyword(std::string_view keyword) const;
    bool isPunct(char c) const { return kind == TokenKind::Punct && text.size() == 1 && text[0] == c; }
};

// Spaces and comments left out.
std::vector<Token> SignificantTokens(std::string_view text);

// The statements of a script split at the semicolons outside literals and comments (and the
// bodies of CREATE TRIGGER, PROCEDURE and FUNCTION), each without the blanks and comments
// around it; empty ones are left out.
std::vector<std::string> SplitStatements(std::string_view text);

// A query that reads and changes nothing, so that running it again gives its rows again:
// SELECT, WITH or VALUES without INTO, FOR UPDATE or a data-changing word anywhere.
bool IsRepeatableQuery(std::string_view sql);

// A name as a statement writes it: the text inside the quotes for a quoted one.
struct NamePart {
    std::string name;
    bool quoted = false;
};

// SELECT list FROM table [rest], where the list is '*' or plain column names and the rest has
// no join, grouping, compound part or further table.
struct OneTableSelect {
    bool star = false;
    std::vector<NamePart> columns;  // when not star
    std::vector<NamePart> table;    // one part, or schema and name
    std::string rest;               // the text after the table name (WHERE, ORDER BY ...)
};
std::optional<OneTableSelect> ParseOneTableSelect(std::string_view sql);

}  // namespace db::odbc
