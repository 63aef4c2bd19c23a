/*
 * Checks that the lexer, called without a dialect, keeps literals, quoted names and comments whole
 * and loses no character, and that the quoting helpers double embedded quotes.
 */
#include <gtest/gtest.h>

#include "db/sqlhost/sql_lexer.h"

using namespace db::sql;

TEST(SqlLexer, KeepsLiteralsIdentifiersAndCommentsWhole) {
    // The quotes inside both comments must not open a string. The second comment ends at the
    // newline, so [a b] is read again as a name.
    std::string text = "Select 'it''s -- not' , \"order \"\"items\"\".db\" T/* c ' */-- tail 'x\n[a b] `c` 1.5e-3 :p ?";
    auto tokens = SignificantTokens(text);
    std::vector<std::pair<TokenKind, std::string>> expected = {
        {TokenKind::Word, "Select"},
        {TokenKind::String, "'it''s -- not'"},
        {TokenKind::Punct, ","},
        {TokenKind::QuotedIdentifier, "\"order \"\"items\"\".db\""},
        {TokenKind::Word, "T"},
        {TokenKind::QuotedIdentifier, "[a b]"},
        {TokenKind::QuotedIdentifier, "`c`"},
        {TokenKind::Number, "1.5e-3"},
        {TokenKind::Parameter, ":p"},
        {TokenKind::Parameter, "?"},
    };
    ASSERT_EQ(tokens.size(), expected.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].kind, expected[i].first) << i;
        EXPECT_EQ(tokens[i].text, expected[i].second) << i;
    }
    EXPECT_EQ(IdentifierText(tokens[3]), "order \"items\".db");
    EXPECT_EQ(IdentifierText(tokens[5]), "a b");
}

TEST(SqlLexer, TokensCoverTheTextEvenWhenUnterminated) {
    for (std::string text : {"select 'open", "select \"open", "select /* open", "a -- b", ""}) {
        // Tokenize also returns blanks and comments, so joining its tokens must rebuild the input,
        // even when a quote or comment never closes.
        std::string joined;
        for (const auto& t : Tokenize(text)) joined += std::string(t.text);
        EXPECT_EQ(joined, text);
    }
}

TEST(SqlLexer, QuotingDoublesTheQuotes) {
    EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(QuoteString("it's"), "'it''s'");
}
