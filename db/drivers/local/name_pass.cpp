/*
 * Rewrites a statement in one walk over its tokens, copying the text through and replacing only
 * names that must change. A touching word.word pair is checked in any position, a lone name only
 * where a table can stand. That position follows from the previous significant token and from
 * whether the walk is inside a FROM list, so both must be kept current as tokens are passed.
 */
#include "db/drivers/local/name_pass.h"

#include <algorithm>

#include "db/sql/lexer.h"

namespace db::local {

using sql::Token;
using sql::TokenKind;

namespace {

bool isTablePositionKeyword(const Token& t) {
    for (const char* k : {"FROM", "JOIN", "INTO", "UPDATE", "TABLE"})
        if (t.isKeyword(k)) return true;
    return false;
}

// After one of these a comma separates columns or expressions, as in ORDER BY a, b, so the names
// behind it must not be looked up as tables.
bool endsFromList(const Token& t) {
    for (const char* k : {"WHERE", "GROUP", "ORDER", "HAVING", "LIMIT", "UNION", "EXCEPT", "INTERSECT", "ON", "USING",
                          "SET", "VALUES", "SELECT", "WINDOW"})
        if (t.isKeyword(k)) return true;
    return t.isPunct('(') || t.isPunct(')') || t.isPunct(';');
}

void note(std::vector<std::string>& tables, const std::string& file) {
    if (std::find(tables.begin(), tables.end(), file) == tables.end()) tables.push_back(file);
}

}  // namespace

NamePassResult RewriteTableNames(const std::string& text, const TableDirectory& directory) {
    std::vector<Token> all = sql::Tokenize(text, sql::kSqlite);
    NamePassResult result;
    // Listed once, so that each name of the statement is resolved against the same files.
    std::vector<std::string> files = directory.tableFiles();
    const Token* previous = nullptr;  // the previous significant token
    bool inFromList = false;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Token& t = all[i];
        if (t.kind == TokenKind::Space || t.kind == TokenKind::Comment) continue;
        // In FROM stock, orders both names qualify; in SELECT a, b neither does, as the comma
        // counts only inside a FROM list.
        bool tablePosition = previous && (isTablePositionKeyword(*previous) || (inFromList && previous->isPunct(',')));
        std::string replacement;
        std::size_t last = i;
        // name.ext written without quotes, the three tokens touching.
        if (t.kind == TokenKind::Word && i + 2 < all.size() && all[i + 1].isPunct('.') &&
            all[i + 2].kind == TokenKind::Word && all[i + 1].begin == t.end && all[i + 2].begin == all[i + 1].end) {
            std::string name = std::string(t.text) + "." + std::string(all[i + 2].text);
            if (directory.isTableFileName(name)) {
                auto file = directory.resolve(name, files);
                // A name with no file yet is quoted too, or SQLite would read new.db as table db
                // of schema new; it is not noted as a table.
                replacement = sql::QuoteIdentifier(file ? *file : name);
                if (file) note(result.tables, *file);
                last = i + 2;
            }
        }
        // A word before a dot is a qualifier, as in stock.price, and stays as written.
        if (replacement.empty() && tablePosition &&
            (t.kind == TokenKind::Word || t.kind == TokenKind::QuotedIdentifier) &&
            !(i + 1 < all.size() && all[i + 1].isPunct('.'))) {
            std::string name = sql::IdentifierText(t);
            if (auto file = directory.resolve(name, files)) {
                note(result.tables, *file);
                if (*file != name) replacement = sql::QuoteIdentifier(*file);
            }
        }
        if (!replacement.empty()) {
            // `copied` is the end of the source text already dealt with: for SELECT * FROM
            // customer.db the first 14 characters are copied, the quoted name is added and
            // `copied` becomes 25.
            result.sql.append(text, copied, t.begin - copied);
            result.sql += replacement;
            copied = all[last].end;
            i = last;
        }
        if (t.isKeyword("FROM") || t.isKeyword("JOIN")) inFromList = true;
        else if (endsFromList(t)) inFromList = false;
        previous = &all[i];
    }
    result.sql.append(text, copied, std::string::npos);
    return result;
}

}  // namespace db::local
