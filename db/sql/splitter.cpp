/*
 * Walks a script's tokens once and cuts the text into pieces that join up without gaps.
 * SplitPieces keeps a parenthesis count and a BodyTracker for the statement at hand; a semicolon
 * ends the piece when the count is zero and no block is open, and both start afresh for the next
 * one. SplitStatements then copies out the text of the pieces that hold a statement.
 */
#include "db/sql/splitter.h"

#include "db/sql/lexer.h"

namespace db::sql {

namespace {

bool isBodyWord(const Token& t, std::string_view words) {
    while (!words.empty()) {
        const std::size_t blank = words.find(' ');
        if (t.isKeyword(words.substr(0, blank))) return true;
        words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
    }
    return false;
}

// Follows one statement's words to tell whether it holds a body, and how deep in BEGIN ... END
// blocks the splitter stands: in a body, BEGIN opens a block, CASE inside a block opens another
// (it ends with END too) and END closes one.
class BodyTracker {
public:
    explicit BodyTracker(const Dialect& dialect) : dialect_(&dialect) {}

    void word(const Token& t, int parentheses) {
        ++words_;
        if (words_ == 1) create_ = t.isKeyword("CREATE");
        // A limit of 0 lets the body word stand anywhere after CREATE; a limit of 3 accepts it as
        // the second or third word. Words in parentheses count towards the limit too.
        if (create_ && !body_ && words_ > 1 && (dialect_->bodyWordWithin == 0 || words_ <= dialect_->bodyWordWithin) &&
            isBodyWord(t, dialect_->bodyWords))
            body_ = true;
        if (!body_ || parentheses > 0) return;
        // In a trigger the words BEGIN, CASE, END, END take the depth through 1, 2, 1, 0. A CASE
        // before the first BEGIN is not counted, and neither is its END, so the depth cannot go
        // below zero.
        if (t.isKeyword("BEGIN") || (t.isKeyword("CASE") && blocks_ > 0)) ++blocks_;
        else if (t.isKeyword("END") && blocks_ > 0) --blocks_;
    }
    bool inBlock() const { return blocks_ > 0; }

private:
    // A pointer, not a reference, so that SplitPieces can assign a fresh tracker over the old one.
    const Dialect* dialect_;
    std::size_t words_ = 0;
    bool create_ = false;
    bool body_ = false;
    int blocks_ = 0;
};

}  // namespace

std::vector<StatementPiece> SplitPieces(std::string_view text, const Dialect& dialect) {
    std::vector<StatementPiece> out;
    StatementPiece piece;
    bool significant = false;
    int parentheses = 0;
    BodyTracker body(dialect);
    const auto finish = [&](std::size_t end, bool terminated) {
        piece.pieceEnd = end;
        piece.terminated = terminated;
        if (!significant) piece.begin = piece.end = piece.pieceBegin;
        out.push_back(piece);
        piece = StatementPiece{};
        piece.pieceBegin = end;
        significant = false;
        parentheses = 0;
        body = BodyTracker(dialect);
    };
    for (const Token& t : Tokenize(text, dialect)) {
        if (t.kind == TokenKind::Space || t.kind == TokenKind::Comment) continue;
        // For "a; b" the first piece is 0 to 2 with its statement at 0 to 1, the second 2 to 4
        // with its statement at 3 to 4.
        if (t.isPunct(';') && parentheses == 0 && !body.inBlock()) {
            finish(t.end, true);
            continue;
        }
        if (t.isPunct('(')) ++parentheses;
        if (t.isPunct(')') && parentheses > 0) --parentheses;
        if (t.kind == TokenKind::Word) body.word(t, parentheses);
        if (!significant) piece.begin = t.begin;
        significant = true;
        piece.end = t.end;
    }
    // Blanks after the last semicolon still make a piece, empty and unterminated; a text that ends
    // right at its semicolon adds none.
    if (significant || piece.pieceBegin < text.size()) finish(text.size(), false);
    return out;
}

std::vector<std::string> SplitStatements(std::string_view text, const Dialect& dialect) {
    std::vector<std::string> out;
    for (const StatementPiece& piece : SplitPieces(text, dialect))
        if (!piece.empty()) out.emplace_back(text.substr(piece.begin, piece.end - piece.begin));
    return out;
}

}  // namespace db::sql
