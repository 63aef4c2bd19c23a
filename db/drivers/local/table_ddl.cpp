/*
 * Reads CREATE TABLE and DROP TABLE into plain structures by walking a token list with a single
 * index that the helpers move forward. The first two tokens decide whether a statement belongs
 * here; once they match, whatever cannot be read or kept throws instead of returning nothing.
 * Field types go through the same mapping as declared SQL types, and primary key names are
 * gathered on the way and matched to fields at the end.
 */
#include "db/drivers/local/table_ddl.h"

#include <algorithm>

#include "db/core/config.h"
#include "db/core/errors.h"
#include "db/sql/lexer.h"
#include "db/sqlhost/sqlite_types.h"

namespace db::local {

using sql::Token;
using sql::TokenKind;

namespace {

// Reads a table name at tokens[i]: name.ext unquoted, a quoted identifier, or a bare word.
std::string readTableName(const std::vector<Token>& t, std::size_t& i) {
    if (i >= t.size()) throw EDatabaseError("A table name is missing");
    if (t[i].kind == TokenKind::QuotedIdentifier) return sql::IdentifierText(t[i++]);
    if (t[i].kind != TokenKind::Word) throw EDatabaseError("A table name is expected, not " + std::string(t[i].text));
    std::string name(t[i++].text);
    // The tokens must touch, which their begin and end positions show: customer.db becomes one
    // name, while in "customer . db" the name ends at customer and the dot is left for the caller.
    // The index ends up on the first token after the name.
    while (i + 1 < t.size() && t[i].isPunct('.') && t[i].begin == t[i - 1].end && t[i + 1].begin == t[i].end &&
           t[i + 1].kind == TokenKind::Word) {
        name += "." + std::string(t[i + 1].text);
        i += 2;
    }
    return name;
}

// These words end a type made of several words: in DOUBLE PRECISION NOT NULL the type is DOUBLE
// PRECISION, and NOT is left for the clause loop, which refuses it.
bool isConstraintWord(const Token& t) {
    for (const char* k : {"NOT", "NULL", "PRIMARY", "DEFAULT", "UNIQUE", "CHECK", "REFERENCES", "CONSTRAINT",
                          "COLLATE", "GENERATED", "AS", "AUTOINCREMENT"})
        if (t.isKeyword(k)) return true;
    return false;
}

[[noreturn]] void refuse(const std::string& what) {
    throw EDatabaseError(what + " cannot be kept in a table file: create the table without it");
}

}  // namespace

std::optional<CreateTableStatement> ParseCreateTable(const std::string& text) {
    auto t = sql::SignificantTokens(text, sql::kSqlite);
    if (!t.empty() && t.back().isPunct(';')) t.pop_back();  // a script's statements keep theirs
    // CREATE TEMP TABLE also returns nothing, because TABLE must be the second token.
    if (t.size() < 2 || !t[0].isKeyword("CREATE") || !t[1].isKeyword("TABLE")) return std::nullopt;
    CreateTableStatement st;
    std::size_t i = 2;
    if (i + 2 < t.size() && t[i].isKeyword("IF") && t[i + 1].isKeyword("NOT") && t[i + 2].isKeyword("EXISTS")) {
        st.ifNotExists = true;
        i += 3;
    }
    st.table = readTableName(t, i);
    if (i < t.size() && t[i].isKeyword("AS"))
        throw EDatabaseError("CREATE TABLE ... AS SELECT is not available for table files: create the table, then "
                             "INSERT INTO it ... SELECT");
    if (i >= t.size() || !t[i].isPunct('(')) throw EDatabaseError("CREATE TABLE " + st.table + ": '(' expected");
    ++i;
    std::vector<std::string> keyNames;
    while (i < t.size() && !t[i].isPunct(')')) {
        if (t[i].isKeyword("PRIMARY") && i + 2 < t.size() && t[i + 1].isKeyword("KEY") && t[i + 2].isPunct('(')) {
            // Names are only collected here, since the constraint may stand before the fields it
            // names. If the closing parenthesis is missing, the index runs past the end, and the
            // check after the outer loop reports it.
            for (i += 3; i < t.size() && !t[i].isPunct(')'); ++i)
                if (!t[i].isPunct(',')) keyNames.push_back(sql::IdentifierText(t[i]));
            ++i;
        } else if (t[i].isKeyword("CONSTRAINT") || t[i].isKeyword("UNIQUE") || t[i].isKeyword("CHECK") ||
                   t[i].isKeyword("FOREIGN")) {
            refuse("A table constraint (" + AsciiUpper(std::string(t[i].text)) + ")");
        } else {
            TFieldDef f;
            f.Name = sql::IdentifierText(t[i++]);
            std::string type;
            while (i < t.size() && t[i].kind == TokenKind::Word && !isConstraintWord(t[i]))
                type += (type.empty() ? "" : " ") + std::string(t[i++].text);
            if (i < t.size() && t[i].isPunct('(')) {
                type += "(";
                // Arguments are joined without spaces, so DECIMAL(10, 2) is looked up as
                // DECIMAL(10,2).
                for (++i; i < t.size() && !t[i].isPunct(')'); ++i) type += std::string(t[i].text);
                type += ")";
                ++i;
            }
            if (type.empty()) throw EDatabaseError("CREATE TABLE " + st.table + ": the field " + f.Name + " needs a type");
            TFieldDef mapped = sqlite::FieldDefForDeclaredType(type);
            f.DataType = mapped.DataType;
            f.Size = mapped.Size;
            f.Precision = mapped.Precision;
            // Only PRIMARY KEY and AUTOINCREMENT are taken, in either order: INTEGER PRIMARY KEY
            // AUTOINCREMENT gives an ftAutoInc field that is also a key. Any other clause is
            // refused, so that no rule of the statement is silently lost.
            while (i < t.size() && !t[i].isPunct(',') && !t[i].isPunct(')')) {
                if (t[i].isKeyword("PRIMARY") && i + 1 < t.size() && t[i + 1].isKeyword("KEY")) {
                    keyNames.push_back(f.Name);
                    i += 2;
                } else if (t[i].isKeyword("AUTOINCREMENT")) {
                    mapped.DataType = ftAutoInc;
                    f.DataType = ftAutoInc;
                    ++i;
                } else {
                    refuse("The clause " + AsciiUpper(std::string(t[i].text)) + " of the field " + f.Name);
                }
            }
            // Counted before the push, so field numbers start at 1.
            f.FieldNo = static_cast<int>(st.fields.size()) + 1;
            st.fields.push_back(f);
        }
        if (i < t.size() && t[i].isPunct(',')) ++i;
    }
    if (i >= t.size()) throw EDatabaseError("CREATE TABLE " + st.table + ": ')' expected");
    // The index is on the closing parenthesis, which must be the last token; a table option such
    // as WITHOUT ROWID is refused here.
    if (i + 1 < t.size()) throw EDatabaseError("CREATE TABLE " + st.table + ": unexpected " + std::string(t[i + 1].text));
    for (const auto& key : keyNames) {
        auto it = std::find_if(st.fields.begin(), st.fields.end(), [&](const TFieldDef& f) { return SameTextAscii(f.Name, key); });
        if (it == st.fields.end()) throw EDatabaseError("CREATE TABLE " + st.table + ": no field " + key + " for the key");
        // Required is the only mark of a key field that the result carries.
        it->Required = true;
    }
    return st;
}

std::optional<DropTableStatement> ParseDropTable(const std::string& text) {
    auto t = sql::SignificantTokens(text, sql::kSqlite);
    if (t.size() < 2 || !t[0].isKeyword("DROP") || !t[1].isKeyword("TABLE")) return std::nullopt;
    DropTableStatement st;
    std::size_t i = 2;
    // Both words are needed, so a table named IF can still be dropped.
    if (i + 1 < t.size() && t[i].isKeyword("IF") && t[i + 1].isKeyword("EXISTS")) {
        st.ifExists = true;
        i += 2;
    }
    st.table = readTableName(t, i);
    // The semicolon is still in the list, unlike in ParseCreateTable, and may follow the name.
    if (i < t.size() && !t[i].isPunct(';')) throw EDatabaseError("DROP TABLE " + st.table + ": unexpected " + std::string(t[i].text));
    return st;
}

}  // namespace db::local
