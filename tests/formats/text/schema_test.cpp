// The schema file: what we accept, how each bad entry is reported, and what we write.
#include <gtest/gtest.h>

#include "formats/common/format_error.h"
#include "formats/text/schema.h"

using formats::text::parseSchema;
using formats::text::TextType;

namespace {

TEST(TextSchema, ReadsKeysInAnyCaseWithCommentsAndOddCharacters) {
    // A semicolon after a value starts a comment, yet alone after SEPARATOR = it is the value. The
    // byte-order mark and the comment ahead of the section are skipped, and blanks around the
    // parts of a field entry are dropped.
    auto s = parseSchema("t.sch",
                         "\xEF\xBB\xBF; exported by hand\r\n"
                         "[ORDERS]\r\n"
                         "filetype = Varying\r\n"
                         "Charset = ascii   ; the DOS character set\r\n"
                         "Delimiter = '\r\n"
                         "SEPARATOR = ;\r\n"
                         "field2 = Qty,longint,10,00,20\r\n"
                         "FIELD1 = Name , CHAR , 20 , 00 , 00 ; comment\r\n"
                         "Other = kept for other programs\r\n"
                         "Field3 = Price,FLOAT,12,2\r\n");
    EXPECT_EQ(s.tableName, "ORDERS");
    EXPECT_FALSE(s.fixed);
    EXPECT_EQ(s.codePage, "CP437");
    EXPECT_EQ(s.delimiter, '\'');
    EXPECT_EQ(s.separator, ';');
    // The unknown key Other is passed over without an error and adds no field.
    ASSERT_EQ(s.fields.size(), 3u);
    // Fields are ordered by their number, not by their place in the file: Field2 stands before
    // FIELD1 above but ends up at index 1.
    EXPECT_EQ(s.fields[0].name, "Name");
    EXPECT_EQ(s.fields[0].width, 20);
    EXPECT_EQ(s.fields[1].type, TextType::LongInt);
    // Price gives its decimals as a single digit and has no offset, which a VARYING schema may
    // leave out.
    EXPECT_EQ(s.fields[2].decimals, 2);
}

TEST(TextSchema, NamesSeparatorsAndCharsetsBySeveralSpellings) {
    struct Case {
        const char* entries;
        char separator;
        char delimiter;
        const char* codePage;
    };
    // A delimiter of 0 means that values are not quoted; NONE and an empty entry both give it.
    // Quotes around the separator | are stripped, while a lone quote after DELIMITER = is the
    // quote character itself.
    const Case cases[] = {
        {"SEPARATOR = TAB\nDELIMITER = NONE\nCHARSET = ANSI\n", '\t', 0, "CP1252"},
        {"SEPARATOR = \"|\"\nDELIMITER =\nCHARSET = cp850\n", '|', 0, "CP850"},
        {"SEPARATOR = ,\nDELIMITER = \"\nCHARSET = utf-8\n", ',', '"', "UTF-8"},
        {"", ',', '"', "CP437"},  // defaults: comma, double quote, the DOS character set
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        // The entries under test go between two fixed parts that make a complete schema, so the
        // empty case shows the defaults alone.
        auto s = parseSchema("t.sch", std::string("[T]\nFILETYPE = VARYING\n") + c.entries + "Field1 = A,CHAR,5,0,0\n");
        EXPECT_EQ(s.separator, c.separator);
        EXPECT_EQ(s.delimiter, c.delimiter);
        EXPECT_EQ(s.codePage, c.codePage);
    }
}

TEST(TextSchema, BadEntriesFailNamingTheFileAndLine) {
    struct Case {
        const char* text;
        const char* expected;  // in the message, after "t.sch: "
    };
    // Lines count from 1, the section header included. What is missing from the whole file, such
    // as FILETYPE, is reported without a line. In the overlap case A covers columns 0 to 4 and B 4
    // to 8 (4 + 5 - 1), so they share column 4. Field names are compared without regard to case,
    // so A and a clash, and a separator of " clashes with the default delimiter.
    const Case cases[] = {
        {"[T]\nField1 = A,CHAR,5,0,0\n", "no FILETYPE"},
        {"[T]\nFILETYPE = CSV\nField1 = A,CHAR,5,0,0\n", "line 2: FILETYPE must be VARYING or FIXED"},
        {"[T]\nFILETYPE = VARYING\n", "declares no fields"},
        {"[T]\nFILETYPE = VARYING\nField1 = A,CHAR,5\nField3 = C,CHAR,5\n", "line 4: Field2 is missing"},
        {"[T]\nFILETYPE = VARYING\nField1 = A,CHAR,5\nField1 = B,CHAR,5\n", "line 4: Field1 is declared twice"},
        {"[T]\nFILETYPE = VARYING\nField1 = A,MONEY,5\n", "line 3: the field A has an unknown type \"MONEY\""},
        {"[T]\nFILETYPE = VARYING\nField1 = A,CHAR,0\n", "line 3: the field's width \"0\""},
        {"[T]\nFILETYPE = VARYING\nField1 = A,CHAR,wide\n", "line 3: the field's width \"wide\""},
        {"[T]\nFILETYPE = VARYING\nField1 = A,CHAR\n", "line 3: a field entry must be"},
        {"[T]\nFILETYPE = VARYING\nField1 = ,CHAR,5\n", "line 3: the field has no name"},
        {"[T]\nFILETYPE = VARYING\nField1 = A,CHAR,5\nField2 = a,CHAR,5\n", "line 4: the field name a is used twice"},
        {"[T]\nFILETYPE = VARYING\nCHARSET = klingon\nField1 = A,CHAR,5\n", "line 3: the CHARSET \"klingon\""},
        {"[T]\nFILETYPE = VARYING\nSEPARATOR = ab\nField1 = A,CHAR,5\n", "line 3: SEPARATOR must be one character"},
        {"[T]\nFILETYPE = VARYING\nSEPARATOR = \"\nField1 = A,CHAR,5\n", "two different characters"},
        {"[T]\nFILETYPE = FIXED\nField1 = A,CHAR,5,0,0\nField2 = B,CHAR,5,0,4\n",
         "line 4: the field B (columns 4 to 8) overlaps the field A"},
        {"[T]\nFILETYPE = FIXED\nField1 = A,CHAR,5\n", "line 3: the field A has no offset"},
        {"[T]\nFILETYPE = VARYING\nthis line is wrong\n", "line 3: expected KEY = VALUE"},
        {"[T\nFILETYPE = VARYING\n", "line 1: a section header must end with ]"},
        {"[T]\n[U]\n", "line 2: a second section"},
        {"", "no FILETYPE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parseSchema("t.sch", c.text);
            ADD_FAILURE() << "parsed";
        } catch (const formats::FormatError& e) {
            // The path is checked both as a value of its own and as the start of the message; a
            // search from the end limited to position 0 finds a match only at the very beginning.
            EXPECT_EQ(e.path(), "t.sch");
            std::string what = e.what();
            EXPECT_EQ(what.rfind("t.sch: ", 0), 0u) << what;
            EXPECT_NE(what.find(c.expected), std::string::npos) << what;
        }
    }
}

TEST(TextSchema, WhatWeWriteReadsBackTheSame) {
    formats::text::TextSchema s;
    s.tableName = "stock";
    s.fixed = false;
    s.charset = "ANSI";
    s.codePage = "CP1252";
    s.separator = '\t';
    // The numbers after the type are width, decimals and offset. The offsets follow from the
    // widths: 0, then 20, then 20 + 11 = 31.
    s.fields = {{"Café", TextType::Char, 20, 0, 0, 0}, {"Qty", TextType::LongInt, 11, 0, 20, 0},
                {"Price", TextType::Float, 20, 2, 31, 0}};
    std::string text = formats::text::renderSchema(s);
    // The name is UTF-8 in memory and written in the schema's code page, so é goes out as the
    // single byte 0xE9 and must come back as UTF-8 when parsed. Decimals and offsets are padded to
    // two digits.
    EXPECT_NE(text.find("Field1 = Caf\xE9,CHAR,20,00,00\r\n"), std::string::npos) << text;
    // The tab is written as the word TAB, which the parser turns back into the character.
    EXPECT_NE(text.find("SEPARATOR = TAB\r\n"), std::string::npos);
    auto back = parseSchema("t.sch", text);
    EXPECT_EQ(back.tableName, "stock");
    EXPECT_EQ(back.separator, '\t');
    ASSERT_EQ(back.fields.size(), 3u);
    EXPECT_EQ(back.fields[0].name, "Café");
    EXPECT_EQ(back.fields[2].decimals, 2);
    EXPECT_EQ(back.fields[2].offset, 31);

    // Commas part the pieces of a field entry, so this name would read back as the name a with the
    // type b. Rendering refuses it instead of producing a schema that means something else.
    s.fields[0].name = "a,b";
    EXPECT_THROW(formats::text::renderSchema(s), formats::FormatError);
}

}  // namespace
