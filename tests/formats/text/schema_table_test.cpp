// Tables with a schema file: reading both layouts, and appends, updates and deletes checked
// against the exact bytes the file must hold afterwards.
#include <gtest/gtest.h>

#include "formats/common/format_error.h"
#include "formats/text/text_table.h"
#include "tests/formats/text/text_test_util.h"

using testsupport::readFile;
using testsupport::TempDir;
using texttest::dump;
using texttest::fixture;
using formats::RecordId;

namespace {

// One field of each type. The offsets are running sums of the widths (0, 12, 12+6=18, 18+11=29 and
// so on), but a VARYING table finds its values by the separators, so the short text in the data
// below does not shift its neighbours.
const char* kVaryingSchema =
    "[PARTS]\r\nFILETYPE = VARYING\r\nCHARSET = ANSI\r\nDELIMITER = \"\r\nSEPARATOR = ,\r\n"
    "Field1 = Name,CHAR,12,00,00\r\nField2 = Qty,NUMBER,6,00,12\r\nField3 = Serial,LONGINT,11,00,18\r\n"
    "Field4 = Price,FLOAT,10,02,29\r\nField5 = Ok,BOOL,5,00,39\r\nField6 = Born,DATE,10,00,44\r\n"
    "Field7 = At,TIME,8,00,54\r\nField8 = Seen,TIMESTAMP,19,00,62\r\n";

// The second record mixes the harder spellings: \xE9 is é in the ANSI code page, a doubled quote
// stands for one, the bare F is a boolean, and the date is year first where the record above has
// month/day/year. The third has seven separators, so all eight fields are present though nothing
// but the quotes is written.
const char* kVaryingData =
    "\"Bolt\",12,100000,1.50,True,04/03/1994,13:45:00,04/03/1994 13:45:00\r\n"
    "\"Caf\xE9, \"\"best\"\"\",-3,,2.25,F,1994-12-31,,\r\n"
    "\"\",,,,,,,\r\n";

db::Row row(std::initializer_list<db::Value> values) { return db::Row(values); }

TEST(TextSchemaTable, ReadsAVaryingTableOfEveryType) {
    TempDir dir;
    auto t = texttest::open(fixture(dir, "parts", kVaryingData, kVaryingSchema));
    ASSERT_EQ(t->fields().size(), 8u);
    // In the order of the schema's fields, so index i stands for Field i+1: NUMBER becomes the
    // small integer, LONGINT the integer and TIMESTAMP the date-time.
    const db::TFieldType types[] = {db::ftString, db::ftSmallint, db::ftInteger, db::ftFloat,
                                    db::ftBoolean, db::ftDate,     db::ftTime,    db::ftDateTime};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(t->fields()[i].DataType, types[i]) << i;
    // Size carries the declared width for text; the FLOAT declared as 10,02 reports 0.
    EXPECT_EQ(t->fields()[0].Size, 12);
    EXPECT_EQ(t->fields()[3].Size, 0);
    EXPECT_EQ(t->recordCount(), 3u);
    // Each dumped row is the record id, a colon, then the values parted by bars, with ~ for null.
    // The price keeps its two declared decimals, so 1.50 does not shrink to 1.5.
    EXPECT_EQ(dump(*t), (std::vector<std::string>{
                            "1:Bolt|12|100000|1.50|true|1994-04-03|13:45:00|1994-04-03 13:45:00",
                            "2:Café, \"best\"|-3|~|2.25|false|1994-12-31|~|~",
                            "3:|~|~|~|~|~|~|~",  // a quoted empty text is empty, not null
                        }));
    // Ids run from 1. Reading an id outside the table, 0 or 4 here, returns false; updating or
    // deleting an unknown id throws instead.
    db::Row r;
    ASSERT_TRUE(t->readRecord(3, r));
    EXPECT_EQ(r[0], db::Value::string(""));
    EXPECT_FALSE(t->readRecord(4, r));
    EXPECT_FALSE(t->readRecord(0, r));
    EXPECT_TRUE(t->warnings().empty());
    EXPECT_TRUE(t->readOnlyReason().empty());
}

TEST(TextSchemaTable, ReadsAFixedTableByColumns) {
    TempDir dir;
    // Name takes columns 0 to 9, Qty 12 to 16 and Born 17 to 26, counted from 0. The charset ascii
    // means CP437, where the byte 0x81 is ü.
    std::string schema =
        "[T]\nFILETYPE = FIXED\nCHARSET = ascii\n"
        "Field1 = Name,CHAR,10,00,00\nField2 = Qty,LONGINT,5,00,12\nField3 = Born,DATE,10,00,17\n";
    // Columns 10-11 lie between fields; the second line is cut short.
    auto t = texttest::open(fixture(dir, "t",
                                    "Ann       ..   4201/02/2003\n"
                                    "B\x81rbel       7\n",
                                    schema));
    // Blanks that pad a value are dropped on either side. The second line stops inside Qty's
    // columns: what is there still reads as 7, and Born, wholly past the end, is null.
    EXPECT_EQ(dump(*t), (std::vector<std::string>{"1:Ann|42|2003-01-02", "2:Bürbel|7|~"}));
    EXPECT_TRUE(texttest::anyWarningHas(*t, "line 2", "the fields past its end read as null"));
}

TEST(TextSchemaTable, QuotesAndLineEndsReadTheSameAcrossBlockBoundaries) {
    // The file is read in 64 KiB blocks: a padding record puts each byte of a record with a
    // doubled quote and a quoted line end, in turn, on the first block's last byte.
    const std::string tricky = "\"a\"\"b\r\nc\",1\r\n";
    // The padding record is 65536 - shift bytes long: six bytes of quotes, comma, digit and line
    // end around the x's. So byte number shift of the tricky record lands on offset 65535. Shift 1
    // splits after its opening quote, the last shift after its final line feed.
    for (std::size_t shift = 1; shift <= tricky.size(); ++shift) {
        SCOPED_TRACE(shift);
        TempDir dir;
        // The padding is far wider than the nine characters declared for S and still counts as a
        // record: the width limits what is written, not what is read.
        std::string data = "\"" + std::string(65536 - shift - 6, 'x') + "\",0\r\n" + tricky;
        auto t = texttest::open(fixture(dir, "t", data, "[T]\nFILETYPE = VARYING\nField1 = S,CHAR,9\nField2 = N,LONGINT,5\n"));
        auto rows = dump(*t);
        ASSERT_EQ(rows.size(), 2u);
        // The doubled quote gives one quote, and the CR LF inside the quotes stays in the value
        // instead of starting a third record.
        EXPECT_EQ(rows[1], "2:a\"b\r\nc|1");
    }
}

TEST(TextSchemaTable, AppendsUpdatesAndDeletesRewritingOnlyTheirLines) {
    TempDir dir;
    std::string path = fixture(dir, "parts", kVaryingData, kVaryingSchema);
    auto t = texttest::open(path);
    // Longer: the rest of the file moves up.
    t->updateRecord(1, row({db::Value::string("Bolt M8 long"), db::Value::integer(7), db::Value::integer(-5),
                            db::Value::real(3), db::Value::boolean(false), db::Value::date({2001, 2, 3}),
                            db::Value::time(db::Time::fromParts(8, 0, 0)),
                            db::Value::timestamp({{2001, 2, 3}, db::Time::fromParts(8, 0, 1, 500000)})}));
    // The new record takes the id after the highest one, here 4. Nulls are written as nothing
    // between the separators, and 0.1 is padded to the field's two decimals.
    RecordId added = t->appendRecord(row({db::Value::string("Nut"), db::Value(), db::Value(), db::Value::real(0.1),
                                          db::Value(), db::Value(), db::Value(), db::Value()}));
    EXPECT_EQ(added, 4u);
    // Record 2 goes after record 4 was added, so the delete has to close a gap in the middle while
    // ids 3 and 4 stay valid for their moved lines.
    t->deleteRecord(2);
    // Values are written in one set form: 3 as 3.00, false as False, dates as month/day/year, and
    // half a second as .5 without trailing zeros. The line of record 3, which was not edited,
    // keeps its bytes.
    EXPECT_EQ(readFile(path),
              "\"Bolt M8 long\",7,-5,3.00,False,02/03/2001,08:00:00,02/03/2001 08:00:01.5\r\n"
              "\"\",,,,,,,\r\n"
              "\"Nut\",,,0.10,,,,\r\n");
    // Shorter: the rest moves down; the file is cut to its new length.
    t->updateRecord(1, row({db::Value::string("B"), db::Value(), db::Value(), db::Value(), db::Value(), db::Value(),
                            db::Value(), db::Value()}));
    EXPECT_EQ(readFile(path), "\"B\",,,,,,,\r\n\"\",,,,,,,\r\n\"Nut\",,,0.10,,,,\r\n");
    // Ids stay what they were when the table opened, whatever moved.
    EXPECT_EQ(dump(*t), (std::vector<std::string>{"1:B|~|~|~|~|~|~|~", "3:|~|~|~|~|~|~|~", "4:Nut|~|~|0.10|~|~|~|~"}));
    // The count covers live records only (3 + 1 - 1 = 3) while the highest id is 4, so ids must
    // not be derived from the count once something was deleted.
    EXPECT_EQ(t->recordCount(), 3u);
    // A deleted id is not handed to another record: using 2 again fails rather than hitting the
    // line that moved into its place.
    EXPECT_THROW(t->deleteRecord(2), formats::FormatError);
    EXPECT_THROW(t->updateRecord(9, row({})), formats::FormatError);
    // A fresh open numbers the records again from 1.
    EXPECT_EQ(dump(*texttest::open(path)).front(), "1:B|~|~|~|~|~|~|~");
}

TEST(TextSchemaTable, KeepsTheFilesLineEndsAndItsEndMarks) {
    struct Case {
        const char* data;
        const char* expected;
    };
    // Each case appends the value 3 to the given bytes. The byte-order mark's literal is split
    // before the 3 because C++ would otherwise read that digit as part of the hex escape.
    const Case cases[] = {
        {"1\n2\n", "1\n2\n3\n"},                    // LF stays LF
        {"1\r\n2", "1\r\n2\r\n3\r\n"},              // a last line without its end gets one first
        {"1\r\n2\r\n\x1A", "1\r\n2\r\n3\r\n\x1A"},  // the DOS end-of-file byte stays last
        {"", "3\r\n"},                              // an empty table gets CRLF
        {"\xEF\xBB\xBF", "\xEF\xBB\xBF" "3\r\n"},  // a byte-order mark stays first
        {"1\n\n2\n", "1\n\n2\n3\n"},                // empty lines are no records, and are kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        TempDir dir;
        std::string path = fixture(dir, "n", c.data, "[N]\nFILETYPE = VARYING\nCHARSET = utf-8\nField1 = N,LONGINT,5\n");
        auto t = texttest::open(path);
        t->appendRecord(row({db::Value::integer(3)}));
        EXPECT_EQ(readFile(path), c.expected);
        // Nothing was deleted, so the last id equals the count. The case with an empty line must
        // give 3:3, not 4:3, and the file holding only a byte-order mark 1:3.
        EXPECT_EQ(dump(*t).back(), std::to_string(t->recordCount()) + ":3");
    }
}

TEST(TextSchemaTable, UpdatesKeepWhatLiesOutsideTheTablesFields) {
    TempDir dir;
    // The first line has two more values than the schema declares, the second has none, so lines
    // of one table may differ in length.
    std::string varying = fixture(dir, "v", "\"a\",1,extra,\"more, still\"\r\n\"b\",2\r\n",
                                  "[V]\nFILETYPE = VARYING\nField1 = S,CHAR,5\nField2 = N,LONGINT,5\n");
    auto v = texttest::open(varying);
    v->updateRecord(1, row({db::Value::string("z"), db::Value::integer(9)}));
    // Only the first two values are replaced. The tail is kept as raw bytes, quotes included, so
    // the comma inside "more, still" does not split it.
    EXPECT_EQ(readFile(varying), "\"z\",9,extra,\"more, still\"\r\n\"b\",2\r\n");

    // S covers columns 0 to 3 and N columns 6 to 8. The ## between them and the !! after them
    // belong to no field, and an update must write around them.
    std::string fixed = fixture(dir, "f", "ab  ##  7!!\nxy  ##  8\n",
                                "[F]\nFILETYPE = FIXED\nField1 = S,CHAR,4,0,0\nField2 = N,LONGINT,3,0,6\n");
    auto f = texttest::open(fixed);
    f->updateRecord(1, row({db::Value::string("Q"), db::Value::integer(42)}));
    f->updateRecord(2, row({db::Value(), db::Value::integer(-1)}));
    // Text is padded on the right and numbers on the left to fill their columns: Q becomes Q and
    // three blanks, 42 becomes a blank and 42. A null text is four blanks, which read back as
    // null, not as empty text.
    EXPECT_EQ(readFile(fixed), "Q   ## 42!!\n    ## -1\n");
    EXPECT_EQ(dump(*texttest::open(fixed)), (std::vector<std::string>{"1:Q|42", "2:~|-1"}));
}

TEST(TextSchemaTable, QuotedValuesMaySpanLines) {
    TempDir dir;
    std::string path = fixture(dir, "m", "\"two\r\nlines\",1\r\n\"one\",2\r\n",
                               "[M]\nFILETYPE = VARYING\nField1 = S,CHAR,20\nField2 = N,LONGINT,5\n");
    auto t = texttest::open(path);
    EXPECT_EQ(dump(*t), (std::vector<std::string>{"1:two\r\nlines|1", "2:one|2"}));
    // A line feed inside the value is written as it is, though the file's records end in CR LF;
    // the line end is that of the record, not of the text in it.
    t->updateRecord(2, row({db::Value::string("x\ny"), db::Value::integer(3)}));
    t->appendRecord(row({db::Value::string("z"), db::Value::integer(4)}));
    EXPECT_EQ(readFile(path), "\"two\r\nlines\",1\r\n\"x\ny\",3\r\n\"z\",4\r\n");
    const std::vector<std::string> expected = {"1:two\r\nlines|1", "2:x\ny|3", "3:z|4"};
    // The open table and a fresh one must agree: after a record grows and another is added, the
    // positions the table holds have to match the file.
    EXPECT_EQ(dump(*t), expected);
    EXPECT_EQ(dump(*texttest::open(path)), expected);
}

TEST(TextSchemaTable, AFailedWriteLeavesTheFileAsItWas) {
    TempDir dir;
    // ANSI decides the last case below: CP1252 has no Ω, so that text cannot be stored.
    const char* schema =
        "[T]\nFILETYPE = VARYING\nCHARSET = ANSI\nField1 = S,CHAR,5\nField2 = N,NUMBER,6\nField3 = D,DATE,10\n";
    std::string path = fixture(dir, "t", "\"a\",1,01/02/2003\n", schema);
    std::string before = readFile(path);
    auto t = texttest::open(path);
    struct Case {
        db::Row row;
        const char* expected;
    };
    // Each row breaks one rule: seven characters in five, 70000 in a 16-bit field, text in a
    // number field, a number in a date field, too few values, a character outside the code page.
    const Case cases[] = {
        {row({db::Value::string("toolong"), db::Value(), db::Value()}), "the field S is 5 characters wide"},
        {row({db::Value(), db::Value::integer(70000), db::Value()}), "the field N: 70000 is out of the range"},
        {row({db::Value(), db::Value::string("x"), db::Value()}), "the field N: \"x\" is not a whole number"},
        {row({db::Value(), db::Value(), db::Value::real(1)}), "the field D: \"1\" is not a date"},
        {row({db::Value::string("€\xE2\x82\xAC")}), "the row has 1 field, the table 3 fields"},
        {row({db::Value::string("Ω"), db::Value(), db::Value()}), "the field S: the text \"Ω\" has a character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Appending and updating must refuse the same row with the same message, and the bytes are
        // compared after each attempt, so a partly done write cannot be hidden by the next one.
        for (int op = 0; op < 2; ++op) {
            try {
                if (op == 0) t->appendRecord(c.row);
                else t->updateRecord(1, c.row);
                ADD_FAILURE() << "written";
            } catch (const formats::FormatError& e) {
                EXPECT_NE(std::string(e.what()).find(path + ": " + c.expected), std::string::npos) << e.what();
            }
            EXPECT_EQ(readFile(path), before);
        }
    }
    // After twelve refused writes the open table still lists its one record, so a failure leaves
    // no trace in memory either.
    EXPECT_EQ(dump(*t), (std::vector<std::string>{"1:a|1|2003-01-02"}));
}

TEST(TextSchemaTable, ABatchOfAppendsGoesInWholeOrNotAtAll) {
    TempDir dir;
    std::string path = fixture(dir, "t", "1", "[T]\nFILETYPE = VARYING\nField1 = N,NUMBER,6\n");
    // The batch call is made on the concrete table type, hence the cast. Releasing the pointer
    // gives up ownership, and the owner declared next takes it back and deletes the table at the
    // end of the test.
    formats::text::TextTable& t = dynamic_cast<formats::text::TextTable&>(*texttest::open(path).release());
    std::unique_ptr<formats::text::TextTable> owner(&t);
    // The valid row comes first on purpose: 99999 does not fit the NUMBER field, and by then 2
    // must not have been written, nor the missing line end added after 1.
    EXPECT_THROW(t.appendRecords({{db::Value::integer(2)}, {db::Value::integer(99999)}}), formats::FormatError);
    EXPECT_EQ(readFile(path), "1");
    // The failed batch used up no ids, so the new records are 2 and 3.
    EXPECT_EQ(t.appendRecords({{db::Value::integer(2)}, {db::Value::integer(3)}}), (std::vector<formats::RecordId>{2u, 3u}));
    EXPECT_EQ(readFile(path), "1\r\n2\r\n3\r\n");
    EXPECT_EQ(dump(t), (std::vector<std::string>{"1:1", "2:2", "3:3"}));
}

TEST(TextSchemaTable, ValuesThatCannotBeWrittenWithoutQuotesAreRefused) {
    TempDir dir;
    std::string path = fixture(dir, "t", "", "[T]\nFILETYPE = VARYING\nDELIMITER = NONE\nField1 = S,CHAR,9\nField2 = N,LONGINT,5\n");
    auto t = texttest::open(path);
    // With DELIMITER = NONE nothing can shield a separator or a line end: "a,b" would read back as
    // two fields and "a\nb" as two records.
    EXPECT_THROW(t->appendRecord(row({db::Value::string("a,b"), db::Value()})), formats::FormatError);
    EXPECT_THROW(t->appendRecord(row({db::Value::string("a\nb"), db::Value()})), formats::FormatError);
    t->appendRecord(row({db::Value::string("plain"), db::Value::integer(1)}));
    EXPECT_EQ(readFile(path), "plain,1\r\n");

    std::string one = fixture(dir, "one", "", "[O]\nFILETYPE = VARYING\nField1 = S,CHAR,9\n");
    // Quotes are on by default here, but a null is written without them, so a lone null field
    // would leave just a line end, and empty lines are no records.
    auto o = texttest::open(one);
    EXPECT_THROW(o->appendRecord(row({db::Value()})), formats::FormatError);  // it would be an empty line
    EXPECT_EQ(readFile(one), "");
}

TEST(TextSchemaTable, ReadOnlyTablesRefuseWritesWithTheirReason) {
    TempDir dir;
    std::string path = fixture(dir, "t", "1\n", "[T]\nFILETYPE = VARYING\nField1 = N,LONGINT,5\n");
    // The first option asks for reading only. The open succeeds and the table states its reason;
    // the writes are what throw, with ReadOnlyError.
    auto t = texttest::open(path, formats::OpenOptions{true, "", ""});
    EXPECT_EQ(t->readOnlyReason(), "the table was opened for reading only");
    EXPECT_THROW(t->appendRecord(row({db::Value::integer(2)})), formats::ReadOnlyError);
    EXPECT_THROW(t->deleteRecord(1), formats::ReadOnlyError);
    EXPECT_EQ(readFile(path), "1\n");
}

TEST(TextSchemaTable, RefusesToWriteAFileAnotherProgramChanged) {
    TempDir dir;
    std::string path = fixture(dir, "t", "1\n2\n", "[T]\nFILETYPE = VARYING\nField1 = N,LONGINT,5\n");
    auto t = texttest::open(path);
    // The file grows from 4 to 6 bytes behind the open table, whose knowledge of the lines is now
    // stale. Rewriting from it could lose the third record, so the delete must throw and leave the
    // other program's bytes in place.
    testsupport::writeFile(path, "1\n2\n3\n");
    try {
        t->deleteRecord(1);
        FAIL() << "written";
    } catch (const formats::FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("another program changed the file"), std::string::npos) << e.what();
    }
    EXPECT_EQ(readFile(path), "1\n2\n3\n");
}

TEST(TextSchemaTable, TheCodePageCanBeOverridden) {
    TempDir dir;
    std::string path = fixture(dir, "t", "\"\x82t\xE9\"\n", "[T]\nFILETYPE = VARYING\nCHARSET = ascii\nField1 = S,CHAR,5\n");
    // The same two bytes read differently by code page: 0x82 and 0xE9 are é and Θ in CP437, which
    // the schema asks for, but a low quote and é in CP1252. The option wins over the schema's
    // CHARSET.
    EXPECT_EQ(dump(*texttest::open(path)), (std::vector<std::string>{"1:étΘ"}));  // CP437
    EXPECT_EQ(dump(*texttest::open(path, formats::OpenOptions{false, "CP1252", ""})), (std::vector<std::string>{"1:‚té"}));
    // A bad override already fails at the open. UTF-16LE is a real encoding, but a comma takes two
    // bytes in it, so it does not keep ASCII characters as single bytes.
    EXPECT_THROW(texttest::open(path, formats::OpenOptions{false, "NO-SUCH-PAGE", ""}), formats::FormatError);
    EXPECT_THROW(texttest::open(path, formats::OpenOptions{false, "UTF-16LE", ""}), formats::FormatError);  // not ASCII
}

}  // namespace
