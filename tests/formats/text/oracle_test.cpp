// Our text tables against independent readers and writers: Python's csv module and the sqlite3
// shell's CSV import. Where they disagree with each other, the cases are listed below with what
// each of them reads.
#include <gtest/gtest.h>

#include "tests/formats/text/text_test_util.h"
#include "tests/support/process.h"

using testsupport::readFile;
using testsupport::runPython;
using testsupport::TempDir;
using texttest::dump;
using texttest::fixture;

namespace {

// Python reads the file with csv.reader and prints the rows as JSON.
std::string pythonRows(const std::string& path, const std::string& encoding, const std::string& delimiter = ",") {
    auto r = runPython(
        "import csv, json, sys\n"
        "with open(sys.argv[1], newline='', encoding=sys.argv[2]) as f:\n"
        "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[3])), ensure_ascii=False))\n",
        {path, encoding, delimiter});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// The sqlite3 shell imports the file (first line as the header) and prints the rows as JSON.
std::string sqliteRows(const std::string& path) {
    auto r = testsupport::run({"sqlite3", ":memory:", "-cmd", ".import --csv " + path + " t", "-cmd", ".mode json",
                               "select * from t"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

TEST(TextOracles, PythonReadsTheTablesWeWrite) {
    TempDir dir;
    std::string path = dir.file("t.txt");
    db::TFieldDef name{1, "Name", db::ftString, 30}, qty{2, "Qty", db::ftInteger}, day{3, "Day", db::ftDate};
    formats::text::createTable(path, {name, qty, day});
    auto t = texttest::open(path);
    t->appendRecord({db::Value::string("Smith, \"Jr\""), db::Value::integer(-4), db::Value::date({1999, 12, 31})});
    t->appendRecord({db::Value::string("two\nlines é"), db::Value(), db::Value()});
    t->appendRecord({db::Value::string(""), db::Value::integer(0), db::Value()});
    t->updateRecord(1, {db::Value::string("Smith, \"Senior\""), db::Value::integer(5), db::Value::date({2000, 1, 2})});
    EXPECT_EQ(pythonRows(path, "cp1252"),
              "[[\"Smith, \\\"Senior\\\"\", \"5\", \"01/02/2000\"], [\"two\\nlines é\", \"\", \"\"], [\"\", \"0\", \"\"]]\n");
}

TEST(TextOracles, WeReadWhatPythonWrites) {
    struct Case {
        const char* delimiter;
        const char* quoting;
        std::vector<std::string> expected;  // ours; an empty field Python writes unquoted reads as null
    };
    const Case cases[] = {
        {",", "csv.QUOTE_MINIMAL", {"1:a, b|say \"x\"|~", "2:line\r\nend|ünï|'q'"}},
        {";", "csv.QUOTE_ALL", {"1:a, b|say \"x\"|", "2:line\r\nend|ünï|'q'"}},
        {"\t", "csv.QUOTE_MINIMAL", {"1:a, b|say \"x\"|~", "2:line\r\nend|ünï|'q'"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.delimiter) + " " + c.quoting);
        TempDir dir;
        std::string path = dir.file("py.txt");
        auto r = runPython(std::string("import csv, sys\n"
                                       "with open(sys.argv[1], 'w', newline='', encoding='utf-8') as f:\n"
                                       "    w = csv.writer(f, delimiter=sys.argv[2], quoting=") +
                               c.quoting +
                               ")\n"
                               "    w.writerow(['first', 'second', 'third'])\n"
                               "    w.writerow(['a, b', 'say \"x\"', ''])\n"
                               "    w.writerow(['line\\r\\nend', 'ünï', \"'q'\"])\n",
                           {path, c.delimiter});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto t = texttest::open(path);
        ASSERT_EQ(t->fields().size(), 3u);
        EXPECT_EQ(t->fields()[2].Name, "third");
        EXPECT_EQ(dump(*t), c.expected);
        EXPECT_TRUE(t->warnings().empty());
    }
}

TEST(TextOracles, PythonAndSqliteReadOurSniffedTablesAfterEdits) {
    TempDir dir;
    std::string path = fixture(dir, "t", "id,text\r\n1,plain\r\n2,\"quoted, \"\"here\"\"\"\r\n");
    auto t = texttest::open(path);
    t->appendRecord({db::Value::string("3"), db::Value::string("new\r\nline")});
    t->updateRecord(1, {db::Value::string("1"), db::Value::string("changed, now")});
    t->deleteRecord(2);
    EXPECT_EQ(pythonRows(path, "utf-8"), "[[\"id\", \"text\"], [\"1\", \"changed, now\"], [\"3\", \"new\\r\\nline\"]]\n");
    EXPECT_EQ(sqliteRows(path), "[{\"id\":\"1\",\"text\":\"changed, now\"},\n{\"id\":\"3\",\"text\":\"new\\r\\nline\"}]\n");
}

// Malformed quoting, where the two oracles part ways; what each reads is kept here so that a
// change in any of the three shows.
TEST(TextOracles, MalformedQuotingAsEachReaderSeesIt) {
    struct Case {
        const char* data;
        const char* python;
        const char* sqlite;
        std::vector<std::string> ours;
    };
    const Case cases[] = {
        // Text after a closing quote: Python keeps it in the field; sqlite3 reads the quote as
        // unescaped and stays quoted past the line end, merging two records. We follow Python.
        {"a,b\r\n\"ab\"c,2\r\n\"x\",3\r\n", "[[\"a\", \"b\"], [\"abc\", \"2\"], [\"x\", \"3\"]]\n",
         "[{\"a\":\"ab\\\"c,2\\r\\n\\\"x\",\"b\":\"3\"}]\n", {"1:abc|2", "2:x|3"}},
        // A quote never closed: both take the rest of the file as one field; we end it with its
        // line (and warn), so the records after it still read.
        {"a,b\r\n\"open,1\r\n5,6\r\n", "[[\"a\", \"b\"], [\"open,1\\r\\n5,6\\r\\n\"]]\n",
         "[{\"a\":\"open,1\\r\\n5,6\\r\\n\",\"b\":null}]\n", {"1:open,1|~", "2:5|6"}},
        // An empty line: Python reads an empty row, sqlite3 a row of one empty text; to us it is
        // no record.
        {"a,b\r\n1,2\r\n\r\n3,4\r\n", "[[\"a\", \"b\"], [\"1\", \"2\"], [], [\"3\", \"4\"]]\n",
         "[{\"a\":\"1\",\"b\":\"2\"},\n{\"a\":\"\",\"b\":null},\n{\"a\":\"3\",\"b\":\"4\"}]\n", {"1:1|2", "2:3|4"}},
        // Blanks before a quote: all three take the quote as text.
        {"a,b\r\n  \"q\" ,2\r\n", "[[\"a\", \"b\"], [\"  \\\"q\\\" \", \"2\"]]\n", "[{\"a\":\"  \\\"q\\\" \",\"b\":\"2\"}]\n",
         {"1:  \"q\" |2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        TempDir dir;
        std::string path = fixture(dir, "t", c.data);
        EXPECT_EQ(pythonRows(path, "utf-8"), c.python);
        EXPECT_EQ(sqliteRows(path), c.sqlite);
        EXPECT_EQ(dump(*texttest::open(path)), c.ours);
    }
}

}  // namespace
