// The SQL text layer: the lexer and the statement splitter under each dialect, with the cases
// where the dialects read the same text differently side by side.
#include <gtest/gtest.h>

#include "db/sql/lexer.h"
#include "db/sql/splitter.h"

using namespace db::sql;

namespace {

using Expected = std::vector<std::pair<TokenKind, std::string>>;

void expectTokens(const Dialect& dialect, const std::string& text, const Expected& expected) {
    auto tokens = SignificantTokens(text, dialect);
    ASSERT_EQ(tokens.size(), expected.size()) << dialect.name << ": " << text;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].kind, expected[i].first) << dialect.name << " token " << i << " of " << text;
        EXPECT_EQ(tokens[i].text, expected[i].second) << dialect.name << " token " << i << " of " << text;
    }
}

}  // namespace

TEST(SqlLexer, KeepsLiteralsIdentifiersAndCommentsWhole) {
    std::string text = "Select 'it''s -- not' , \"order \"\"items\"\".db\" T/* c ' */-- tail 'x\n[a b] `c` 1.5e-3 :p ?";
    expectTokens(kSqlite, text,
                 {{TokenKind::Word, "Select"},
                  {TokenKind::String, "'it''s -- not'"},
                  {TokenKind::Punct, ","},
                  {TokenKind::QuotedIdentifier, "\"order \"\"items\"\".db\""},
                  {TokenKind::Word, "T"},
                  {TokenKind::QuotedIdentifier, "[a b]"},
                  {TokenKind::QuotedIdentifier, "`c`"},
                  {TokenKind::Number, "1.5e-3"},
                  {TokenKind::Parameter, ":p"},
                  {TokenKind::Parameter, "?"}});
    auto tokens = SignificantTokens(text, kSqlite);
    EXPECT_EQ(IdentifierText(tokens[3]), "order \"items\".db");
    EXPECT_EQ(IdentifierText(tokens[5]), "a b");
}

TEST(SqlLexer, EachDialectKnowsItsOwnLiterals) {
    // PostgreSQL: nested comments, E'' with backslash escapes, U&"", dollar quotes, $1, 1_000;
    // no brackets or backquotes (a[1] is a subscript).
    expectTokens(kPostgres, "select /* a /* b */ ; */ E'it\\'s', U&\"n\", $f$ ; 'x' $f$, $$;$$, $1, 1_000, a[1]::int",
                 {{TokenKind::Word, "select"},
                  {TokenKind::String, "E'it\\'s'"},
                  {TokenKind::Punct, ","},
                  {TokenKind::QuotedIdentifier, "U&\"n\""},
                  {TokenKind::Punct, ","},
                  {TokenKind::String, "$f$ ; 'x' $f$"},
                  {TokenKind::Punct, ","},
                  {TokenKind::String, "$$;$$"},
                  {TokenKind::Punct, ","},
                  {TokenKind::Parameter, "$1"},
                  {TokenKind::Punct, ","},
                  {TokenKind::Number, "1_000"},
                  {TokenKind::Punct, ","},
                  {TokenKind::Word, "a"},
                  {TokenKind::Punct, "["},
                  {TokenKind::Number, "1"},
                  {TokenKind::Punct, "]"},
                  {TokenKind::Punct, ":"},
                  {TokenKind::Punct, ":"},
                  {TokenKind::Word, "int"}});
    // ODBC: ]] inside brackets stands for ], '?' is a parameter.
    expectTokens(kOdbc, "select [a]]b] from t where x = ?",
                 {{TokenKind::Word, "select"},
                  {TokenKind::QuotedIdentifier, "[a]]b]"},
                  {TokenKind::Word, "from"},
                  {TokenKind::Word, "t"},
                  {TokenKind::Word, "where"},
                  {TokenKind::Word, "x"},
                  {TokenKind::Punct, "="},
                  {TokenKind::Parameter, "?"}});
    EXPECT_EQ(IdentifierText(SignificantTokens("[a]]b]", kOdbc)[0]), "a]b");
    EXPECT_EQ(IdentifierText(SignificantTokens("U&\"a\"\"b\"", kPostgres)[0]), "a\"b");
}

TEST(SqlLexer, TokensCoverTheTextEvenWhenUnterminated) {
    for (const Dialect* dialect : {&kSqlite, &kPostgres, &kOdbc})
        for (std::string text : {"select 'open", "select \"open", "select /* open", "select /* /* */ open", "a -- b",
                                 "E'\\", "$tag$ open", "[open", ""}) {
            std::string joined;
            for (const auto& t : Tokenize(text, *dialect)) joined += std::string(t.text);
            EXPECT_EQ(joined, text) << dialect->name;
        }
}

TEST(SqlLexer, QuotingDoublesTheQuotes) {
    EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(QuoteString("it's"), "'it''s'");
}

TEST(SqlLexer, AStatementBreakIsASemicolonAsTheDatabaseReadsTheText) {
    // The filter's guard: whether a condition would end the statement it is put into.
    const std::string nested = "1=1 /* /* */ [ */ ; create table x(a int); -- ]";
    struct Case {
        const Dialect& dialect;
        std::string text;
        bool breaks;
    } cases[] = {
        // PostgreSQL nests comments: the second */ closes the first /*, and the ';' is outside.
        {kPostgres, nested, true},
        // SQLite ends the comment at the first */ and reads [ ... ] as one name.
        {kSqlite, nested, false},
        {kOdbc, nested, false},
        {kPostgres, "name <> 'a;b'", false},
        {kSqlite, "name <> 'a;b'", false},
        // E'\'' is one string in PostgreSQL; elsewhere the quote runs on to the end.
        {kPostgres, "a = E'\\'' ; drop table t", true},
        {kSqlite, "a = E'\\'' ; drop table t", false},
        {kPostgres, "a = $$;$$", false},
        {kSqlite, "a = $$;$$", true},
        {kSqlite, "`a;b` = 1", false},
        {kPostgres, "`a;b` = 1", true},
        {kSqlite, "\"a;b\" = 1", false},
        {kSqlite, "a = 1 -- ;", false},
        {kPostgres, "a = 1 -- x\n; drop table t", true},
        {kOdbc, "a = 1 /* ; */", false},
        {kOdbc, "a = 1; b", true},
    };
    for (const Case& c : cases) EXPECT_EQ(HasStatementBreak(c.text, c.dialect), c.breaks) << c.dialect.name << ": " << c.text;
}

TEST(SqlSplitter, SplitsAtTheSemicolonsThatEndStatements) {
    using List = std::vector<std::string>;
    struct Case {
        const Dialect& dialect;
        std::string script;
        List statements;
    } cases[] = {
        {kPostgres, "select 1; select 2", {"select 1", "select 2"}},
        // Blanks and comments around a statement go; those inside it stay; empty ones are left out.
        {kPostgres, "/* c */ select 1 /* in */ + 2 -- t\n; ; -- end", {"select 1 /* in */ + 2"}},
        {kPostgres, "select 1 /* /* ; */ ; */; select 'a;b', $$;$$", {"select 1", "select 'a;b', $$;$$"}},
        // A semicolon inside parentheses (a rule's actions) stays in its statement.
        {kPostgres, "create rule r as on insert to t do also (insert into a values (1); insert into b values (2)); select 3",
         {"create rule r as on insert to t do also (insert into a values (1); insert into b values (2))", "select 3"}},
        {kPostgres, "create or replace function f() returns int language sql begin atomic select 1; select case when true then 2 end; end; select f()",
         {"create or replace function f() returns int language sql begin atomic select 1; select case when true then 2 end; end",
          "select f()"}},
        // BEGIN outside a CREATE is a statement of its own.
        {kPostgres, "begin; insert into t values (1); commit", {"begin", "insert into t values (1)", "commit"}},
        {kSqlite, "create temp trigger tr after insert on t begin insert into u values (case when 1 then 2 end); delete from v; end; select 1",
         {"create temp trigger tr after insert on t begin insert into u values (case when 1 then 2 end); delete from v; end",
          "select 1"}},
        {kSqlite, "select 'a;b'; select [x;y] -- ;", {"select 'a;b'", "select [x;y]"}},
        // A PostgreSQL function body in a dollar quote is one string; SQLite has no such quote.
        {kSqlite, "select $$;$$", {"select $$", "$$"}},
        {kOdbc, "CREATE PROCEDURE p AS BEGIN SELECT 1; SELECT 2; END; SELECT 3",
         {"CREATE PROCEDURE p AS BEGIN SELECT 1; SELECT 2; END", "SELECT 3"}},
        {kOdbc, "/* another; */ insert into t values (2, 'x;');\n-- done", {"insert into t values (2, 'x;')"}},
        {kOdbc, " ; -- nothing", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitStatements(c.script, c.dialect), c.statements) << c.dialect.name << ": " << c.script;
}

TEST(SqlSplitter, PiecesCoverTheScriptWithEachSemicolon) {
    const std::string script = "select 1; ;/* c */ select 2 -- tail";
    auto pieces = SplitPieces(script, kSqlite);
    ASSERT_EQ(pieces.size(), 3u);
    std::vector<std::string> whole, proper;
    for (const auto& p : pieces) {
        whole.push_back(script.substr(p.pieceBegin, p.pieceEnd - p.pieceBegin));
        proper.push_back(script.substr(p.begin, p.end - p.begin));
    }
    EXPECT_EQ(whole, (std::vector<std::string>{"select 1;", " ;", "/* c */ select 2 -- tail"}));
    EXPECT_EQ(proper, (std::vector<std::string>{"select 1", "", "select 2"}));
    EXPECT_TRUE(pieces[0].terminated);
    EXPECT_TRUE(pieces[1].empty());
    EXPECT_FALSE(pieces[2].terminated);
    EXPECT_TRUE(SplitPieces("", kSqlite).empty());
}
