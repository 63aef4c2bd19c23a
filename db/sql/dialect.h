// How one database's SQL text is written, as far as the lexer and the statement splitter need
// to know: which quotes open literals and names, whether block comments nest, how parameters
// are marked, and which CREATE statements hold a body of statements up to its END.
#pragma once

#include <cstddef>
#include <string_view>

namespace db::sql {

struct Dialect {
    std::string_view name;
    bool nestedComments = false;      // /* /* */ */ is one comment
    bool escapeStrings = false;       // E'...' with backslash escapes
    bool unicodeQuotes = false;       // U&'...' and U&"..."
    bool dollarQuotes = false;        // $$...$$ and $tag$...$tag$
    bool backquoteNames = false;      // `name`
    bool bracketNames = false;        // [name]
    bool bracketDoubling = false;     // ]] inside [name] stands for ]
    bool digitSeparators = false;     // 1_000
    std::string_view parameterMarks;  // characters that open a parameter (?, ?1, :name, $1)
    // Statements that start with CREATE and name one of these words (blank-separated) among
    // their first `bodyWordWithin` words (0: anywhere) hold semicolons between BEGIN and its END.
    std::string_view bodyWords;
    std::size_t bodyWordWithin = 0;
};

// SQLite, also the local SQL host of table files: CREATE [TEMP] TRIGGER ... BEGIN ...; END.
inline constexpr Dialect kSqlite{.name = "SQLite",
                                 .backquoteNames = true,
                                 .bracketNames = true,
                                 .parameterMarks = "?:@$",
                                 .bodyWords = "TRIGGER",
                                 .bodyWordWithin = 3};

// PostgreSQL: nested comments, E'' and U&'' strings, dollar quotes, $1 parameters, and the
// BEGIN ATOMIC ... END body of CREATE [OR REPLACE] FUNCTION or PROCEDURE.
inline constexpr Dialect kPostgres{.name = "PostgreSQL",
                                   .nestedComments = true,
                                   .escapeStrings = true,
                                   .unicodeQuotes = true,
                                   .dollarQuotes = true,
                                   .digitSeparators = true,
                                   .parameterMarks = "$",
                                   .bodyWords = "FUNCTION PROCEDURE",
                                   .bodyWordWithin = 4};

// Any ODBC data source: the quotes most servers know ("name", [name] with ]] doubled, `name`)
// and the bodies of CREATE TRIGGER, PROCEDURE and FUNCTION wherever the word comes.
inline constexpr Dialect kOdbc{.name = "ODBC",
                               .backquoteNames = true,
                               .bracketNames = true,
                               .bracketDoubling = true,
                               .parameterMarks = "?",
                               .bodyWords = "TRIGGER PROCEDURE FUNCTION",
                               .bodyWordWithin = 0};

}  // namespace db::sql
