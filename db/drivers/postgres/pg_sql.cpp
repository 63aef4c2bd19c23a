/*
 * Cuts SQL text into tokens without parsing it, and builds statement splitting and name handling
 * on those tokens. Tokenize() walks the text once and its tokens touch end to end, so their
 * offsets can cut pieces out of the original text. SplitStatements() works on the full token list,
 * because a comment inside a statement must survive; SignificantTokens() filters comments and
 * spaces out. Token texts are views into the caller's string, which has to outlive them. Malformed
 * text raises no error here.
 */
#include "db/drivers/postgres/pg_sql.h"

#include <cctype>

#include "db/core/config.h"

namespace db::postgres {

namespace {

// Bytes from 0x80 up count as letters, so a UTF-8 name stays one word. The parameter is unsigned
// because isalpha() is undefined for a negative char.
bool wordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool wordPart(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

// The end of a quoted run opened at `at` by `quote`, where a doubled quote stands for itself and,
// with `backslash`, a backslash escapes the next character.
std::size_t quotedEnd(std::string_view s, std::size_t at, char quote, bool backslash) {
    std::size_t i = at + 1;
    while (i < s.size()) {
        if (backslash && s[i] == '\\') {
            // A backslash as the last character steps past the end; the loop then stops and the
            // size is returned, so the result stays within the text.
            i += 2;
            continue;
        }
        if (s[i] == quote) {
            // In 'it''s' the quote at offset 3 is followed by another at 4 and both are skipped;
            // the one at 6 stands alone, so the answer is 7.
            if (i + 1 < s.size() && s[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return s.size();
}

// A dollar-quote opening tag at `at` ("$$" or "$name$"); its length, or 0.
std::size_t dollarTag(std::string_view s, std::size_t at) {
    std::size_t i = at + 1;
    if (i < s.size() && s[i] == '$') return 2;
    // A tag name cannot begin with a digit, which leaves $1 to the parameter branch of Tokenize().
    if (i >= s.size() || !wordStart(static_cast<unsigned char>(s[i]))) return 0;
    while (i < s.size() && s[i] != '$') {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (!(std::isalnum(c) || c == '_' || c >= 0x80)) return 0;
        ++i;
    }
    // The length counts both dollar signs: for "$ab$" the scan stops at offset 3 and gives 4.
    return i < s.size() ? i - at + 1 : 0;
}

}  // namespace

bool Token::isKeyword(std::string_view keyword) const { return kind == TokenKind::Word && EqualIgnoringAsciiCase(text, keyword); }

std::vector<Token> Tokenize(std::string_view s) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t b = i;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        TokenKind kind;
        if (std::isspace(c)) {
            while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
            kind = TokenKind::Space;
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            while (i < s.size() && s[i] != '\n') ++i;
            kind = TokenKind::Comment;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            // Block comments nest.
            int depth = 0;
            while (i < s.size()) {
                if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '*') {
                    ++depth;
                    i += 2;
                } else if (s[i] == '*' && i + 1 < s.size() && s[i + 1] == '/') {
                    i += 2;
                    if (--depth == 0) break;
                } else {
                    ++i;
                }
            }
            kind = TokenKind::Comment;
        } else if (c == '\'') {
            i = quotedEnd(s, i, '\'', false);
            kind = TokenKind::String;
        } else if ((c == 'E' || c == 'e') && i + 1 < s.size() && s[i + 1] == '\'') {
            // The opening quote is one past the E. This branch and the next must come before the
            // word branch, which would take the prefix for a name and lose the escapes.
            i = quotedEnd(s, i + 1, '\'', true);
            kind = TokenKind::String;
        } else if ((c == 'U' || c == 'u') && i + 2 < s.size() && s[i + 1] == '&' && (s[i + 2] == '\'' || s[i + 2] == '"')) {
            i = quotedEnd(s, i + 2, s[i + 2], false);
            // The scan has already moved i behind the literal, so the quote is looked up from the
            // token's start.
            kind = s[b + 2] == '"' ? TokenKind::QuotedIdentifier : TokenKind::String;
        } else if (c == '"') {
            i = quotedEnd(s, i, '"', false);
            kind = TokenKind::QuotedIdentifier;
        } else if (c == '$' && dollarTag(s, i) > 0) {
            std::size_t tagLength = dollarTag(s, i);
            std::string_view tag = s.substr(i, tagLength);
            // The search starts behind the opening tag, which would otherwise find itself. Only
            // the identical tag closes the body, so $$ inside $a$ ... $a$ is plain text.
            std::size_t close = s.find(tag, i + tagLength);
            i = close == std::string_view::npos ? s.size() : close + tagLength;
            kind = TokenKind::String;
        } else if (c == '$' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
            ++i;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
            kind = TokenKind::Parameter;
        } else if (wordStart(c)) {
            while (i < s.size() && wordPart(static_cast<unsigned char>(s[i]))) ++i;
            kind = TokenKind::Word;
        } else if (std::isdigit(c) || (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            // A sign belongs to the number only right after an e: "1e-5" is one token, "1-5" is
            // three.
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.' || s[i] == '_' ||
                                    ((s[i] == '+' || s[i] == '-') && (s[i - 1] == 'e' || s[i - 1] == 'E'))))
                ++i;
            kind = TokenKind::Number;
        } else {
            // Operators come out one character at a time ("<=" gives two tokens), as isPunct()
            // expects.
            ++i;
            kind = TokenKind::Punct;
        }
        out.push_back(Token{kind, b, i, s.substr(b, i - b)});
    }
    return out;
}

std::vector<Token> SignificantTokens(std::string_view text) {
    std::vector<Token> out;
    for (const Token& t : Tokenize(text))
        if (t.kind != TokenKind::Space && t.kind != TokenKind::Comment) out.push_back(t);
    return out;
}

namespace {

// CREATE [OR REPLACE] FUNCTION or PROCEDURE, from the statement's first words (up to four).
bool definesRoutine(const std::vector<Token>& leading) {
    const auto routineWord = [](const Token& t) { return t.isKeyword("function") || t.isKeyword("procedure"); };
    if (leading.size() < 2 || !leading[0].isKeyword("create")) return false;
    if (routineWord(leading[1])) return true;
    return leading.size() >= 4 && leading[1].isKeyword("or") && leading[2].isKeyword("replace") && routineWord(leading[3]);
}

}  // namespace

std::vector<std::string> SplitStatements(std::string_view text) {
    std::vector<std::string> out;
    std::size_t firstSignificant = std::string_view::npos, lastSignificantEnd = 0;
    // Parentheses are counted so that a semicolon inside a CREATE RULE's (...; ...) stays in it.
    int depth = 0;
    // A function or procedure whose body is SQL statements (BEGIN ATOMIC ...; ...; END) holds
    // semicolons up to its END: in one, BEGIN opens a block, CASE inside a block opens another
    // (it ends with END too) and END closes one.
    std::vector<Token> leading;
    bool routine = false;
    int blocks = 0;
    // Copies the text verbatim from the first significant token to the end of the last one. The
    // depth needs no reset, because a separating semicolon is met only at depth 0.
    const auto finish = [&] {
        if (firstSignificant != std::string_view::npos)
            out.emplace_back(text.substr(firstSignificant, lastSignificantEnd - firstSignificant));
        firstSignificant = std::string_view::npos;
        leading.clear();
        routine = false;
        blocks = 0;
    };
    for (const Token& t : Tokenize(text)) {
        if (t.isPunct('(')) ++depth;
        // An unmatched ")" is ignored; a negative depth would keep later semicolons from
        // splitting.
        if (t.isPunct(')') && depth > 0) --depth;
        if (t.isPunct(';') && depth == 0 && blocks == 0) {
            finish();
            continue;
        }
        if (t.kind == TokenKind::Word) {
            if (leading.size() < 4) {
                leading.push_back(t);
                // Asked again for each of the first four words: CREATE FUNCTION is settled at the
                // second, CREATE OR REPLACE FUNCTION at the fourth.
                routine = definesRoutine(leading);
            }
            if (routine && depth == 0) {
                // For BEGIN ATOMIC SELECT CASE ... END; END the count goes 1, 2, 1, 0, so the
                // inner semicolon does not split. A $$ body is a single string token, and its
                // words never get here.
                if (t.isKeyword("begin") || (t.isKeyword("case") && blocks > 0)) ++blocks;
                if (t.isKeyword("end") && blocks > 0) --blocks;
            }
        }
        if (t.kind == TokenKind::Space) continue;
        // A comment before the statement is left out; one inside it stays.
        if (t.kind == TokenKind::Comment && firstSignificant == std::string_view::npos) continue;
        if (firstSignificant == std::string_view::npos) firstSignificant = t.begin;
        // A trailing comment does not move the end, so it is dropped unless more of the statement
        // follows it.
        if (t.kind != TokenKind::Comment) lastSignificantEnd = t.end;
    }
    // The last statement may have no semicolon.
    finish();
    return out;
}

std::string IdentifierName(const Token& token) {
    std::string out;
    if (token.kind == TokenKind::QuotedIdentifier) {
        std::string_view inner = token.text;
        // The closing quote is missing when the text ended inside the name, so it is removed only
        // if present.
        if (inner.size() >= 2 && inner.front() == '"') inner = inner.substr(1, inner.size() - (inner.back() == '"' ? 2 : 1));
        for (std::size_t i = 0; i < inner.size(); ++i) {
            out += inner[i];
            if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
        }
        return out;
    }
    // Only ASCII letters are folded; the bytes of a UTF-8 character pass unchanged.
    for (char c : token.text) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return out;
}

std::string QuoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

}  // namespace db::postgres
