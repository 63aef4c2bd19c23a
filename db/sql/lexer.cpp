/*
 * Cuts SQL text into tokens that cover it without gaps or overlaps. Tokenize chooses a branch from
 * the next few characters, lets a helper find where a quoted run or block comment ends, and
 * records the slice. The other functions filter that list, read a name out of a token, or quote
 * text for new SQL. Token texts are views into the input, so the caller's buffer must outlive
 * them. Malformed SQL is not rejected here: it still comes out as tokens.
 */
#include "db/sql/lexer.h"

#include <cctype>

namespace db::sql {

namespace {

bool isSpace(unsigned char c) { return std::isspace(c) != 0; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// Bytes from 0x80 up count as letters, which keeps UTF-8 names in one word.
bool isWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool isWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

// Past the end this gives 0, so callers can look ahead without a bounds check of their own.
unsigned char at(std::string_view s, std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; }

// The end of a quoted run opened at `open` that closes with `close`: a doubled closer stands
// for itself where `doubling` says so, and with `backslash` a backslash escapes the next
// character. An unclosed run ends with the text.
std::size_t quotedEnd(std::string_view s, std::size_t open, char close, bool doubling, bool backslash) {
    std::size_t i = open + 1;
    while (i < s.size()) {
        if (backslash && s[i] == '\\') {
            // A backslash as the last character moves i beyond the end; the loop then stops and
            // the size is returned, not i.
            i += 2;
            continue;
        }
        if (s[i] == close) {
            // In 'it''s' the quote at 3 has another at 4, so the scan resumes at 5 and the quote
            // at 6 gives the end 7.
            if (doubling && i + 1 < s.size() && s[i + 1] == close) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return s.size();
}

// The end of a block comment opened at `open`; with `nested`, each /* inside opens one more
// level that needs its own */.
std::size_t blockCommentEnd(std::string_view s, std::size_t open, bool nested) {
    if (!nested) {
        std::size_t close = s.find("*/", open + 2);
        return close == std::string_view::npos ? s.size() : close + 2;
    }
    int depth = 0;
    std::size_t i = open;
    while (i < s.size()) {
        if (s[i] == '/' && at(s, i + 1) == '*') {
            ++depth;
            i += 2;
        } else if (s[i] == '*' && at(s, i + 1) == '/') {
            i += 2;
            if (--depth == 0) return i;
        } else {
            ++i;
        }
    }
    return s.size();
}

// The length of a dollar-quote tag at `at` ("$$" or "$name$"), or 0 when none opens there.
std::size_t dollarTag(std::string_view s, std::size_t open) {
    std::size_t i = open + 1;
    if (at(s, i) == '$') return 2;
    // A digit after the dollar sign is no tag, which leaves $1 to the parameter branch.
    if (!isWordStart(at(s, i))) return 0;
    while (i < s.size() && s[i] != '$') {
        const unsigned char c = at(s, i);
        if (!(std::isalnum(c) || c == '_' || c >= 0x80)) return 0;
        ++i;
    }
    // For $tag$ opened at 0, i stops at 4 and the length is 5; a tag without its second dollar
    // sign gives 0.
    return i < s.size() ? i - open + 1 : 0;
}

bool isParameterMark(const Dialect& d, unsigned char c) {
    return c != 0 && d.parameterMarks.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool Token::isKeyword(std::string_view keyword) const {
    if (kind != TokenKind::Word || text.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(keyword[i])))
            return false;
    return true;
}

std::vector<Token> Tokenize(std::string_view s, const Dialect& d) {
    std::vector<Token> out;
    std::size_t i = 0;
    // The order of the branches matters: E' and U& must be tried before words, or their first
    // letter would become a Word, and dollar quotes before parameters, or $tag$ would be read as
    // one. Every branch advances i, so the loop ends.
    while (i < s.size()) {
        const std::size_t b = i;
        const unsigned char c = at(s, i);
        const unsigned char next = at(s, i + 1);
        TokenKind kind;
        if (isSpace(c)) {
            while (i < s.size() && isSpace(at(s, i))) ++i;
            kind = TokenKind::Space;
        } else if (c == '-' && next == '-') {
            std::size_t end = s.find('\n', i);
            // The newline stays out of the comment and starts the Space token that follows.
            i = end == std::string_view::npos ? s.size() : end;
            kind = TokenKind::Comment;
        } else if (c == '/' && next == '*') {
            i = blockCommentEnd(s, i, d.nestedComments);
            kind = TokenKind::Comment;
        } else if (c == '\'') {
            i = quotedEnd(s, i, '\'', true, false);
            kind = TokenKind::String;
        } else if (d.escapeStrings && (c == 'E' || c == 'e') && next == '\'') {
            i = quotedEnd(s, i + 1, '\'', true, true);
            kind = TokenKind::String;
        } else if (d.unicodeQuotes && (c == 'U' || c == 'u') && next == '&' && (at(s, i + 2) == '\'' || at(s, i + 2) == '"')) {
            const char quote = s[i + 2];
            i = quotedEnd(s, i + 2, quote, true, false);
            kind = quote == '"' ? TokenKind::QuotedIdentifier : TokenKind::String;
        } else if (c == '"' || (c == '`' && d.backquoteNames)) {
            i = quotedEnd(s, i, static_cast<char>(c), true, false);
            kind = TokenKind::QuotedIdentifier;
        } else if (c == '[' && d.bracketNames) {
            i = quotedEnd(s, i, ']', d.bracketDoubling, false);
            kind = TokenKind::QuotedIdentifier;
        } else if (c == '$' && d.dollarQuotes && dollarTag(s, i) > 0) {
            const std::size_t length = dollarTag(s, i);
            // Only the identical tag closes the string, so $$ inside $a$ ... $a$ is plain content.
            const std::size_t close = s.find(s.substr(i, length), i + length);
            i = close == std::string_view::npos ? s.size() : close + length;
            kind = TokenKind::String;
        } else if (isDigit(c) || (c == '.' && isDigit(next))) {
            ++i;
            while (i < s.size()) {
                const unsigned char n = at(s, i);
                const unsigned char previous = at(s, i - 1);
                // A sign belongs to the number only right after an e: 1e-5 is one token, 1-5 is
                // three.
                const bool exponentSign = (n == '+' || n == '-') && (previous == 'e' || previous == 'E');
                if (!(std::isalnum(n) || n == '.' || exponentSign || (n == '_' && d.digitSeparators))) break;
                ++i;
            }
            kind = TokenKind::Number;
        } else if (isWordStart(c)) {
            while (i < s.size() && isWordChar(at(s, i))) ++i;
            kind = TokenKind::Word;
        } else if (isParameterMark(d, c) && (c == '?' || isWordChar(next))) {
            // A question mark stands alone or with a number; the other marks reach this branch
            // only with a word character behind them, and are Punct otherwise.
            ++i;
            while (i < s.size() && isWordChar(at(s, i))) ++i;
            kind = TokenKind::Parameter;
        } else {
            ++i;
            kind = TokenKind::Punct;
        }
        out.push_back(Token{kind, b, i, s.substr(b, i - b)});
    }
    return out;
}

std::vector<Token> SignificantTokens(std::string_view text, const Dialect& dialect) {
    std::vector<Token> out;
    for (const Token& t : Tokenize(text, dialect))
        if (t.kind != TokenKind::Space && t.kind != TokenKind::Comment) out.push_back(t);
    return out;
}

bool HasStatementBreak(std::string_view text, const Dialect& dialect) {
    for (const Token& t : Tokenize(text, dialect))
        if (t.isPunct(';')) return true;
    return false;
}

std::string IdentifierText(const Token& token) {
    std::string_view t = token.text;
    // Bare words come back as written, with no folding of letter case.
    if (token.kind != TokenKind::QuotedIdentifier) return std::string(t);
    if (t.size() >= 2 && (t[0] == 'U' || t[0] == 'u') && t[1] == '&') t.remove_prefix(2);
    const char close = t[0] == '[' ? ']' : t[0];
    // An unterminated name has no closer to drop, so its last character is kept.
    const std::size_t end = t.size() >= 2 && t.back() == close ? t.size() - 1 : t.size();
    std::string out;
    for (std::size_t i = 1; i < end; ++i) {
        out += t[i];
        // For [a]]b] the second bracket of the pair is skipped, giving a]b.
        if (t[i] == close && i + 1 < end && t[i + 1] == close) ++i;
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

// Backslashes pass through unchanged, so the result suits a plain literal, not an E'...' one.
std::string QuoteString(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

}  // namespace db::sql
