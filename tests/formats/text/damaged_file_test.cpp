// Damaged and hostile files: each reads what can be read and says what it passed over, or fails
// with an error naming the file; none crashes, and none loses a byte when the table is written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "formats/common/format_error.h"
#include "tests/formats/text/text_test_util.h"

using testsupport::readFile;
using testsupport::TempDir;
using texttest::anyWarningHas;
using texttest::dump;
using texttest::fixture;

namespace {

// Each test writes a damaged table into its own temporary directory, opens it and compares either
// the dumped rows or the error. A dumped row is its record number, a colon and its fields split by
// bars, with ~ for null. Reading adds the warnings, so the tests dump first and look for warnings
// afterwards. Most tests use this three-field schema; where none is given, the first line of the
// data must be a header.
const char* kSchema = "[T]\nFILETYPE = VARYING\nField1 = S,CHAR,20\nField2 = N,LONGINT,5\nField3 = D,DATE,10\n";

TEST(TextDamagedFile, LinesWithTooFewOrTooManyFieldsReadWhatIsThere) {
    TempDir dir;
    auto t = texttest::open(fixture(dir, "t", "\"a\",1,01/02/2003\n\"b\"\n\"c\",3,01/02/2003,zz,yy\n", kSchema));
    EXPECT_EQ(dump(*t), (std::vector<std::string>{"1:a|1|2003-01-02", "2:b|~|~", "3:c|3|2003-01-02"}));
    EXPECT_TRUE(anyWarningHas(*t, "t.txt: line 2: the record has 1 field, the table 3 fields"));
    EXPECT_TRUE(anyWarningHas(*t, "line 3: the record has 5 fields", "kept in the file"));
}

TEST(TextDamagedFile, ValuesThatDoNotParseReadAsNullWithAWarning) {
    TempDir dir;
    // Dates are read month first, so 31/12/2003 has no valid month, while 01/02/2003 is 2 January.
    auto t = texttest::open(fixture(dir, "t", "\"a\",12x,31/12/2003\n", kSchema));
    EXPECT_EQ(dump(*t), (std::vector<std::string>{"1:a|~|~"}));
    EXPECT_TRUE(anyWarningHas(*t, "line 1: the field N holds \"12x\", which is not a LONGINT"));
    EXPECT_TRUE(anyWarningHas(*t, "line 1: the field D holds \"31/12/2003\", which is not a DATE"));
    dump(*t);  // a second read adds no second copy
    EXPECT_EQ(t->warnings().size(), 2u);
}

TEST(TextDamagedFile, AnUnterminatedQuoteEndsWithItsLine) {
    TempDir dir;
    // The open quote takes the rest of its line, separators included, as the text b,2, and leaves
    // the other fields null. Record 3 still starts on the next line.
    std::string path = fixture(dir, "t", "\"a\",1,\n\"b,2,\nc,3,\n", kSchema);
    auto t = texttest::open(path);
    EXPECT_EQ(dump(*t), (std::vector<std::string>{"1:a|1|~", "2:b,2,|~|~", "3:c|3|~"}));
    EXPECT_TRUE(anyWarningHas(*t, "line 2: a quote is not closed"));
    t->updateRecord(3, {db::Value::string("C"), db::Value(), db::Value()});
    EXPECT_EQ(readFile(path), "\"a\",1,\n\"b,2,\n\"C\",,\n");
}

TEST(TextDamagedFile, AHugeLineIsPassedOverAndKept) {
    TempDir dir;
    std::string huge(3u << 20, 'h');
    // The second huge line starts inside a quote, so skipping must work there too.
    std::string path = fixture(dir, "t", "\"a\",1,\n" + huge + "\n\"\"\"" + huge + "\n\"c\",3,\n", kSchema);
    auto t = texttest::open(path);
    EXPECT_EQ(dump(*t), (std::vector<std::string>{"1:a|1|~", "2:c|3|~"}));
    EXPECT_TRUE(anyWarningHas(*t, "line 2 is longer than"));
    EXPECT_TRUE(anyWarningHas(*t, "line 3 is longer than"));
    // Rewrites move the huge lines (more than one block) up and down without losing a byte.
    t->updateRecord(1, {db::Value::string("a much longer text"), db::Value(), db::Value()});
    // Record 1 grows from 7 to 23 bytes, so over 6 MiB behind it move up by 16.
    EXPECT_EQ(readFile(path), "\"a much longer text\",,\n" + huge + "\n\"\"\"" + huge + "\n\"c\",3,\n");
    t->deleteRecord(1);
    EXPECT_EQ(readFile(path), huge + "\n\"\"\"" + huge + "\n\"c\",3,\n");
    EXPECT_EQ(dump(*t), (std::vector<std::string>{"2:c|3|~"}));
}

TEST(TextDamagedFile, EmptyFilesAndDirectoriesGiveClearErrors) {
    TempDir dir;
    auto empty = texttest::open(fixture(dir, "withschema", "", kSchema));
    EXPECT_EQ(empty->recordCount(), 0u);
    EXPECT_EQ(dump(*empty).size(), 0u);

    // Without a schema, blank lines cannot serve as a header either.
    for (const char* data : {"", "\n\n\r\n", "\x1A"}) {
        std::string path = fixture(dir, "bare", data);
        try {
            texttest::open(path);
            ADD_FAILURE() << "opened";
        } catch (const formats::FormatError& e) {
            EXPECT_EQ(e.path(), path);
            EXPECT_NE(std::string(e.what()).find("holds no header line"), std::string::npos) << e.what();
        }
    }

    std::string directory = dir.file("folder.txt");
    ::mkdir(directory.c_str(), 0777);
    try {
        texttest::open(directory);
        FAIL() << "opened";
    } catch (const formats::FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("is a directory"), std::string::npos) << e.what();
    }
    std::string schemaDir = dir.file("s.sch");
    ::mkdir(schemaDir.c_str(), 0777);
    // A directory in the schema's place is an error, not a missing schema.
    EXPECT_THROW(texttest::open(fixture(dir, "s", "1\n")), formats::FormatError);
    EXPECT_THROW(texttest::open(dir.file("missing.txt")), formats::FormatError);
}

TEST(TextDamagedFile, ABadSchemaNamesTheSchemaFile) {
    TempDir dir;
    std::string path = fixture(dir, "t", "1\n", "[T]\nFILETYPE = VARYING\nField1 = N,LONG,5\n");
    try {
        texttest::open(path);
        FAIL() << "opened";
    } catch (const formats::FormatError& e) {
        EXPECT_EQ(e.path(), dir.file("t.sch"));
        EXPECT_NE(std::string(e.what()).find("line 3: the field N has an unknown type"), std::string::npos);
    }
}

TEST(TextDamagedFile, ManyBadLinesGiveABoundedListOfWarnings) {
    TempDir dir;
    std::string data;
    // Each line holds a different bad value, so 3000 distinct warnings would be due.
    for (int i = 0; i < 3000; ++i) data += "\"x\",bad" + std::to_string(i) + ",\n";
    auto t = texttest::open(fixture(dir, "t", data, kSchema));
    EXPECT_EQ(dump(*t).size(), 3000u);
    EXPECT_LE(t->warnings().size(), 1001u);
    EXPECT_TRUE(anyWarningHas(*t, "more problems were found"));
}

}  // namespace
