// Text files without a schema: the separator, quote and character set found by looking, the
// header naming the fields, RFC 4180 quoting, and writes that keep the file's dialect.
#include <gtest/gtest.h>

#include "formats/common/format_error.h"
#include "formats/text/text_table.h"
#include "tests/formats/text/text_test_util.h"

using testsupport::readFile;
using testsupport::TempDir;
using texttest::dump;
using texttest::fixture;

namespace {

// Each case writes a file with no schema beside it and checks both what was detected and the rows
// that follow from it, since a wrong separator can still give rows that look plausible.
TEST(TextSniffedTable, FindsTheSeparatorAndQuote) {
    struct Case {
        const char* data;
        char separator;
        char quote;
        std::vector<std::string> rows;
    };
    // In the semicolon case the data lines hold commas too, as in 1,5, but the header splits only
    // at semicolons, so 1,5 stays one value. In the bar case the row has two fields, 1|2 and 3;
    // dump joins fields with the same bar, hence 1:1|2|3. A file with a single column shows no
    // separator at all and reports the comma and the double quote.
    const Case cases[] = {
        {"a,b\n1,2\n", ',', '"', {"1:1|2"}},
        {"a;b;c\n1,5;2;3\n4,5;\"x;y\";6\n", ';', '"', {"1:1,5|2|3", "2:4,5|x;y|6"}},
        {"a\tb\n1\t2 3\n", '\t', '"', {"1:1|2 3"}},
        {"a|b\n\"1|2\"|3\n", '|', '"', {"1:1|2|3"}},
        {"a,b\n'x,y',3\n", ',', '\'', {"1:x,y|3"}},
        {"only\nvalue\n", ',', '"', {"1:value"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        TempDir dir;
        // Opened through TextTable rather than texttest::open, which answers a TableFile pointer,
        // because the checks below ask for the schema flag and the detected layout.
        auto t = formats::text::TextTable::open(fixture(dir, "t", c.data), {});
        EXPECT_FALSE(t->hasSchema());
        EXPECT_EQ(t->layout().separator, c.separator);
        EXPECT_EQ(t->layout().quote, c.quote);
        EXPECT_EQ(dump(*t), c.rows);
    }
}

TEST(TextSniffedTable, ReadsRfc4180QuotingAndNamesEveryField) {
    TempDir dir;
    // The blank second heading becomes Field2 and the repeated Name becomes Name_2. In the data,
    // nothing between two separators is null while a quoted nothing is an empty string, so the
    // second record reads as null, empty, y, null.
    auto t = texttest::open(fixture(dir, "t",
                                    "Name, ,Name,\"Note, long\"\r\n"
                                    "\"Smith, J\",,\"x\",\"said \"\"hi\"\"\r\nand left\"\r\n"
                                    ",\"\",y,\r\n"));
    std::vector<std::string> names;
    for (const auto& f : t->fields()) {
        EXPECT_EQ(f.DataType, db::ftString);
        names.push_back(f.Name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "Field2", "Name_2", "Note, long"}));
    EXPECT_EQ(dump(*t), (std::vector<std::string>{"1:Smith, J|~|x|said \"hi\"\r\nand left", "2:~||y|~"}));
    EXPECT_EQ(t->fields()[0].Size, 8);
    EXPECT_EQ(t->fields()[1].Size, 1);   // never narrower than one character
    // The nine characters of said "hi", with each doubled quote counted once, plus two for the
    // line end and eight for the rest make 19.
    EXPECT_EQ(t->fields()[3].Size, 19);  // the line end counts
}

TEST(TextSniffedTable, WidthsCountCharactersAndLongTextBecomesAMemo) {
    TempDir dir;
    std::string longText(300, 'x');
    // The three umlauts take six bytes in UTF-8, so a width of 3 shows that characters are
    // counted. The 300 characters beside them are too long for a string field, and the memo that
    // results reports size 0.
    auto t = texttest::open(fixture(dir, "t", "a,b\nÄÖÜ," + longText + "\n"));
    EXPECT_EQ(t->fields()[0].Size, 3);
    EXPECT_EQ(t->fields()[1].DataType, db::ftMemo);
    EXPECT_EQ(t->fields()[1].Size, 0);
}

TEST(TextSniffedTable, FindsTheCharacterSet) {
    struct Case {
        std::string data;
        const char* value;
    };
    // The byte-order mark outranks the look at the bytes: the same stray E9 that means Windows
    // 1252 in the second case becomes the replacement character in the last one.
    const Case cases[] = {
        {"n\nCaf\xC3\xA9\n", "Café"},                   // valid UTF-8
        {"n\nCaf\xE9\n", "Café"},                       // not UTF-8: Windows 1252
        {"\xEF\xBB\xBFn\nCaf\xC3\xA9\n", "Café"},       // byte-order mark
        {"n\n\x80 5\n", "€ 5"},
        {"\xEF\xBB\xBFn\nCaf\xE9!\n", "Caf\xEF\xBF\xBD!"},  // said to be UTF-8, but it is not
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto t = texttest::open(fixture(dir, "t", c.data));
        // Also shows that a byte-order mark does not end up in the first field's name.
        EXPECT_EQ(t->fields()[0].Name, "n");
        EXPECT_EQ(dump(*t), (std::vector<std::string>{std::string("1:") + c.value}));
    }
}

TEST(TextSniffedTable, WritesInTheFilesOwnDialect) {
    TempDir dir;
    std::string path = fixture(dir, "t", "a;b\n1;\"x\"\n");
    auto t = texttest::open(path);
    // Only the first value needs quotes, because it holds the separator. Quotes in the middle of a
    // value are written as they are.
    t->appendRecord({db::Value::string("p;q"), db::Value::string("say \"so\"")});
    // An empty string is written as a pair of quotes and a null as nothing, which keeps the two
    // apart when the file is read again.
    t->appendRecord({db::Value::string(""), db::Value()});
    // Record 1 grows and now spans two lines, yet the records after it must stay whole. The quotes
    // that stood around x are not carried over to plain.
    t->updateRecord(1, {db::Value::string("line\nbreak"), db::Value::string("plain")});
    EXPECT_EQ(readFile(path), "a;b\n\"line\nbreak\";plain\n\"p;q\";say \"so\"\n\"\";\n");
    EXPECT_EQ(dump(*texttest::open(path)),
              (std::vector<std::string>{"1:line\nbreak|plain", "2:p;q|say \"so\"", "3:|~"}));
    t->deleteRecord(2);
    EXPECT_EQ(readFile(path), "a;b\n\"line\nbreak\";plain\n\"\";\n");
}

TEST(TextSniffedTable, AHeaderWithoutALineEndTakesAppends) {
    TempDir dir;
    std::string path = fixture(dir, "t", "a,b");
    auto t = texttest::open(path);
    EXPECT_EQ(t->recordCount(), 0u);
    t->appendRecord({db::Value::string("1"), db::Value::string("2")});
    // The header gets its missing line end before the record is added. With no line end in the
    // file to copy, CR LF is used.
    EXPECT_EQ(readFile(path), "a,b\r\n1,2\r\n");
}

TEST(TextSniffedTable, KeepsTheCodePageItFoundWhenWriting) {
    TempDir dir;
    std::string path = fixture(dir, "t", "n\nCaf\xE9\n");
    auto t = texttest::open(path);
    t->appendRecord({db::Value::string("Grüße")});
    // The last e is spelt \x65 because a plain e after \xDF would be read as another digit of that
    // escape.
    EXPECT_EQ(readFile(path), "n\nCaf\xE9\nGr\xFC\xDF\x65\n");
    // Omega has no place in Windows 1252, so the append throws instead of writing a substitute.
    EXPECT_THROW(t->appendRecord({db::Value::string("Ω")}), formats::FormatError);
}

}  // namespace
