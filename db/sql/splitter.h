// Splitting a script into its statements at the semicolons that end them: not those inside
// literals, comments or parentheses, nor those of a body between BEGIN and its END in the
// CREATE statements the dialect names (a trigger's, a function's).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/sql/dialect.h"

namespace db::sql {

// One piece of a script: everything from the end of the previous piece through its ';' (or
// through the end of the text for the last piece), and within it the statement proper, from its
// first significant token to the end of its last (comments inside it stay).
struct StatementPiece {
    std::size_t pieceBegin = 0, pieceEnd = 0;
    std::size_t begin = 0, end = 0;  // begin == end: the piece holds blanks and comments only
    bool terminated = false;         // ends with its ';'

    bool empty() const { return begin == end; }
};

std::vector<StatementPiece> SplitPieces(std::string_view text, const Dialect& dialect);

// The statements of a script, each without its semicolon and the blanks and comments around it;
// pieces without a statement are left out.
std::vector<std::string> SplitStatements(std::string_view text, const Dialect& dialect);

}  // namespace db::sql
