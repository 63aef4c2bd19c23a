// Creating and dropping tables, the sample table, and what every write shows the layers above:
// the journal hears of each change first, and the table file is locked while it is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "formats/common/codepage.h"
#include "formats/common/file_io.h"
#include "formats/common/format_error.h"
#include "tests/formats/text/text_test_util.h"
#include "tests/support/process.h"
#include "tools/tbk/sample_tables.h"

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
using texttest::dump;
using texttest::fixture;

namespace {

// The tests create, change and drop tables on disk, compare the files byte for byte, and mostly
// open the table anew to check that the values come back from the file and not from memory. This
// helper builds the field definitions they pass to createTable. A recording journal, put in place
// for one test, lists the changes in the order they are announced, and the lock tests bring in a
// second process. Every test has its own temporary directory, so none depends on another having
// run.
db::TFieldDef def(int no, const std::string& name, db::TFieldType type, std::uint16_t size = 0) {
    db::TFieldDef f;
    f.FieldNo = no;
    f.Name = name;
    f.DataType = type;
    f.Size = size;
    return f;
}

TEST(TextLifecycle, CreateWritesBothFilesAndTheTableReadsBackEveryType) {
    TempDir dir;
    std::string path = dir.file("orders.txt");
    // Only the string field is given a size; createTable picks the widths of the other types
    // itself.
    formats::text::createTable(path, {def(1, "Name", db::ftString, 10), def(2, "Qty", db::ftSmallint),
                                      def(3, "Serial", db::ftInteger), def(4, "Price", db::ftFloat),
                                      def(5, "Paid", db::ftBoolean), def(6, "Day", db::ftDate),
                                      def(7, "At", db::ftTime), def(8, "Stamp", db::ftDateTime)});
    // The data file starts empty: the schema names the fields, so no header line is written.
    EXPECT_EQ(readFile(path), "");
    // The last number of each field is its offset, the sum of the widths before it: Serial starts
    // at 10 + 6 = 16, Price at 16 + 11 = 27, Paid at 27 + 20 = 47.
    EXPECT_EQ(readFile(dir.file("orders.sch")),
              "[orders]\r\nFILETYPE = VARYING\r\nCHARSET = ANSI\r\nDELIMITER = \"\r\nSEPARATOR = ,\r\n"
              "Field1 = Name,CHAR,10,00,00\r\nField2 = Qty,NUMBER,6,00,10\r\nField3 = Serial,LONGINT,11,00,16\r\n"
              "Field4 = Price,FLOAT,20,00,27\r\nField5 = Paid,BOOL,5,00,47\r\nField6 = Day,DATE,10,00,52\r\n"
              "Field7 = At,TIME,15,00,62\r\nField8 = Stamp,TIMESTAMP,26,00,77\r\n");
    auto t = texttest::open(path);
    // These values sit at the edges: the largest 32-bit integer, a sum of doubles that needs 17
    // digits to come back unchanged, the last microsecond of a day and a leap day.
    db::Row row = {db::Value::string("Crème"),
                   db::Value::integer(-7),
                   db::Value::integer(2147483647),
                   db::Value::real(0.1 + 0.2),
                   db::Value::boolean(true),
                   db::Value::date({1994, 4, 3}),
                   db::Value::time(db::Time::fromParts(23, 59, 59, 999999)),
                   db::Value::timestamp({{2024, 2, 29}, db::Time::fromParts(0, 0, 1)})};
    t->appendRecord(row);
    t->appendRecord(db::Row(8));
    // The text is stored in the table's ANSI code page, so è is the single byte E8. A row of eight
    // nulls is just its seven separators.
    EXPECT_EQ(readFile(path),
              "\"Cr\xE8me\",-7,2147483647,0.30000000000000004,True,04/03/1994,23:59:59.999999,02/29/2024 00:00:01\r\n"
              ",,,,,,,\r\n");
    db::Row back;
    ASSERT_TRUE(texttest::open(path)->readRecord(1, back));
    // The row was written from a double but comes back as a decimal, so the expected value is
    // changed before the rows are compared.
    row[3] = db::Value::decimal(*db::Decimal::parse("0.30000000000000004"));  // plain decimal text reads exactly
    EXPECT_EQ(back, row);
    ASSERT_TRUE(texttest::open(path)->readRecord(2, back));
    EXPECT_EQ(back, db::Row(8));
}

TEST(TextLifecycle, CreateRefusesWhatItCannotWriteAndLeavesNothingBehind) {
    TempDir dir;
    // A field list that createTable must refuse, with a part of the message that has to say why.
    struct Case {
        std::vector<db::TFieldDef> fields;
        const char* expected;
    };
    // Names that differ only in case count as the same name. A comma would split the field's line
    // in the schema, and Ω has no place in the default code page.
    const Case cases[] = {
        {{def(1, "Picture", db::ftBlob)}, "the field Picture is of type"},
        {{def(1, "Notes", db::ftMemo)}, "the field Notes is of type"},
        {{def(1, "Name", db::ftString, 0)}, "the field Name needs a width"},
        {{def(1, "A", db::ftInteger), def(2, "a", db::ftInteger)}, "the field name a is used twice"},
        {{def(1, "a,b", db::ftInteger)}, "cannot hold a comma"},
        {{def(1, "Ω", db::ftInteger)}, "cannot hold"},
        {{}, "at least one field"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        try {
            formats::text::createTable(dir.file("t.txt"), c.fields);
            ADD_FAILURE() << "created";
        } catch (const formats::FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
        // The cases share one path, and createTable refuses existing files, so a leftover from one
        // case would also give the next one the wrong error.
        EXPECT_FALSE(formats::fileExists(dir.file("t.txt")));
        EXPECT_FALSE(formats::fileExists(dir.file("t.sch")));
    }
    // An existing data file or schema file is never overwritten.
    testsupport::writeFile(dir.file("old.txt"), "keep");
    EXPECT_THROW(formats::text::createTable(dir.file("old.txt"), {def(1, "A", db::ftInteger)}), formats::FormatError);
    EXPECT_EQ(readFile(dir.file("old.txt")), "keep");
    // The schema is found whatever the case of its name: NEW.SCH blocks new.txt even where file
    // names are case-sensitive, and no data file may be left beside it.
    testsupport::writeFile(dir.file("NEW.SCH"), "keep");
    EXPECT_THROW(formats::text::createTable(dir.file("new.txt"), {def(1, "A", db::ftInteger)}), formats::FormatError);
    EXPECT_FALSE(formats::fileExists(dir.file("new.txt")));
}

// Exact numbers (a dBASE N(w,d), a currency) become FLOAT fields at their scale, written from the
// exact value so that no digit is lost; counters and unsigned words become LONGINT. Read back,
// FLOAT fields are exact decimals as they are written.
TEST(TextLifecycle, ExactNumbersAreWrittenDigitForDigit) {
    TempDir dir;
    const std::string path = dir.file("money.txt");
    // For this type Size is the number of decimals and Precision the number of digits. The width
    // becomes 19, two more than the 17 digits, which leaves room for a sign and a point.
    db::TFieldDef amount = def(1, "Amount", db::ftBCD, 2);
    amount.Precision = 17;
    formats::text::createTable(path, {amount, def(2, "Price", db::ftCurrency), def(3, "Seq", db::ftAutoInc),
                                      def(4, "Qty", db::ftWord), def(5, "Ratio", db::ftFloat)});
    EXPECT_NE(readFile(dir.file("money.sch"))
                  .find("Field1 = Amount,FLOAT,19,02,00\r\nField2 = Price,FLOAT,20,04,19\r\nField3 = Seq,LONGINT,11,00,39\r\n"
                        "Field4 = Qty,LONGINT,11,00,50\r\n"),
              std::string::npos)
        << readFile(dir.file("money.sch"));
    auto t = texttest::open(path);
    // The amount has 17 significant digits, more than a double is sure to keep, so passing through
    // one could change the last digits. 65535 would not fit a signed 16-bit field, hence LONGINT
    // for Qty.
    t->appendRecord({db::Value::decimal(*db::Decimal::parse("123456789012345.67")),
                     db::Value::decimal(*db::Decimal::parse("-0.0001")), db::Value::integer(7), db::Value::integer(65535),
                     db::Value::decimal(*db::Decimal::parse("2.5"))});
    // Values are brought to the scale of their field: 12 becomes 12.00 at two decimals and 1.23456
    // is rounded to 1.2346 at four. Ratio has no fixed scale, so 0.1 stays as it is.
    t->appendRecord({db::Value::integer(12), db::Value::decimal(*db::Decimal::parse("1.23456")), db::Value(), db::Value(),
                     db::Value::real(0.1)});
    EXPECT_EQ(readFile(path), "123456789012345.67,-0.0001,7,65535,2.5\r\n12.00,1.2346,,,0.1\r\n");
    db::Row back;
    ASSERT_TRUE(texttest::open(path)->readRecord(2, back));
    EXPECT_EQ(back, (db::Row{db::Value::decimal(*db::Decimal::parse("12.00")), db::Value::decimal(*db::Decimal::parse("1.2346")),
                             db::Value(), db::Value(), db::Value::decimal(*db::Decimal::parse("0.1"))}));
    ASSERT_TRUE(texttest::open(path)->readRecord(1, back));
    EXPECT_EQ(back[0].decimalValue().toString(), "123456789012345.67");
}

TEST(TextLifecycle, DropRemovesTheDataAndSchemaFiles) {
    TempDir dir;
    std::string path = fixture(dir, "t", "1\n", "[T]\nFILETYPE = VARYING\nField1 = N,LONGINT,5\n");
    // A neighbouring table in the same directory must survive the drop.
    testsupport::writeFile(dir.file("other.txt"), "x");
    formats::text::dropTable(path);
    EXPECT_FALSE(formats::fileExists(path));
    EXPECT_FALSE(formats::fileExists(dir.file("t.sch")));
    EXPECT_TRUE(formats::fileExists(dir.file("other.txt")));
    // Dropping a table that is already gone is an error, not a silent success, and so is dropping
    // a directory.
    EXPECT_THROW(formats::text::dropTable(path), formats::FormatError);
    EXPECT_THROW(formats::text::dropTable(dir.path()), formats::FormatError);
}

TEST(TextLifecycle, TheSampleTableIsTheSameEveryTimeAndReads) {
    TempDir a, b;
    tbk::WriteTextSamples(a.path());
    tbk::WriteTextSamples(b.path());
    tbk::WriteTextSamples(b.path());  // writing again replaces it
    // Comparing bytes across two directories shows up anything in the samples that depends on the
    // path or the moment of writing.
    EXPECT_EQ(readFile(a.file("stock.txt")), readFile(b.file("stock.txt")));
    EXPECT_EQ(readFile(a.file("stock.sch")), readFile(b.file("stock.sch")));
    auto t = texttest::open(a.file("stock.txt"));
    std::vector<db::TFieldType> types;
    for (const auto& f : t->fields()) types.push_back(f.DataType);
    EXPECT_EQ(types, (std::vector<db::TFieldType>{db::ftString, db::ftInteger, db::ftFloat, db::ftDate, db::ftBoolean}));
    EXPECT_EQ(dump(*t).front(), "1:Diving mask|14|39.95|1994-04-03|true");
    EXPECT_EQ(t->recordCount(), 5u);
    // Checked after the dump, because warnings about bad values arise while the records are read.
    EXPECT_TRUE(t->warnings().empty());
}

// One journal call. Offset and length stay 0 for create and remove, which concern the file as a
// whole.
struct Change {
    std::string what;
    std::string path;
    std::uint64_t offset = 0, length = 0;
};

// Keeps the calls in the order they arrive and does nothing else, so a test can compare the whole
// sequence.
class RecordingJournal : public formats::WriteJournal {
public:
    void beforeChange(const std::string& path, int, std::uint64_t offset, std::uint64_t length) override {
        changes.push_back({"change", path, offset, length});
    }
    void beforeCreate(const std::string& path) override { changes.push_back({"create", path}); }
    void beforeRemove(const std::string& path) override { changes.push_back({"remove", path}); }
    std::vector<Change> changes;
};

TEST(TextLifecycle, TheJournalHearsOfEveryChange) {
    TempDir dir;
    RecordingJournal journal;
    // createTable and the table take no journal argument; the scope makes this one current. The
    // journal is declared first and so outlives the scope that points to it.
    formats::JournalScope scope(&journal);
    std::string path = dir.file("j.txt");
    formats::text::createTable(path, {def(1, "S", db::ftString, 9)});
    // Two files are created but only one change follows, since the data file stays empty.
    ASSERT_EQ(journal.changes.size(), 3u);
    EXPECT_EQ(journal.changes[0].what, "create");
    EXPECT_EQ(journal.changes[0].path, path);
    EXPECT_EQ(journal.changes[1].what, "create");
    EXPECT_EQ(journal.changes[1].path, dir.file("j.sch"));
    EXPECT_EQ(journal.changes[2].what, "change");  // the schema's text
    journal.changes.clear();

    auto t = texttest::open(path);
    t->appendRecord({db::Value::string("abc")});  // bytes 0..6
    t->appendRecord({db::Value::string("d")});    // bytes 7..11
    t->updateRecord(1, {db::Value::string("x")});  // the tail moves down: one write, then the cut
    t->deleteRecord(2);
    formats::text::dropTable(path);
    std::vector<std::string> seen;
    for (const auto& c : journal.changes)
        seen.push_back(c.what + " " + std::to_string(c.offset) + "+" + std::to_string(c.length));
    // With quotes and line end, the records take 7 and 5 bytes, 12 in all. Shortening the first to
    // 5 rewrites bytes 0 to 9 in one write, then a change of length 0 at offset 10 announces the
    // cut. Deleting the last record moves nothing and only cuts at 5. The two removes are the data
    // file and its schema.
    EXPECT_EQ(seen, (std::vector<std::string>{"change 0+7", "change 7+5", "change 0+10", "change 10+0", "change 5+0",
                                              "remove 0+0", "remove 0+0"}));
    EXPECT_FALSE(formats::fileExists(dir.file("j.sch")));
}

TEST(TextLifecycle, AWriteFailsWhileAnotherProcessHoldsTheLock) {
    TempDir dir;
    std::string path = fixture(dir, "t", "1\n", "[T]\nFILETYPE = VARYING\nField1 = N,LONGINT,5\n");
    auto t = texttest::open(path);
    // The first pipe tells the parent that the lock is held, the second tells the child to let go.
    // Without them the append could run before the lock is taken or after it is gone.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        formats::BinaryFile f(path, formats::BinaryFile::Mode::ReadWrite);
        f.lockExclusive();
        char c = 1;
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        // Leaves at once, without running the destructors and exit handlers that the child
        // inherited from the test process; the system closes the file.
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    try {
        t->appendRecord({db::Value::integer(2)});
        ADD_FAILURE() << "written while locked";
    } catch (const formats::FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("locked by another program"), std::string::npos) << e.what();
    }
    // The refused append must write nothing, and the same table object must still work for the
    // append further down.
    EXPECT_EQ(readFile(path), "1\n");
    ASSERT_EQ(write(release[1], &c, 1), 1);
    int status = 0;
    // The lock is gone for certain only once the child has ended, so the next append has to wait
    // for this.
    waitpid(child, &status, 0);
    t->appendRecord({db::Value::integer(2)});  // the lock went with the other process
    EXPECT_EQ(readFile(path), "1\n2\n");
}

// A statement's writes share one opening of the file: it stays locked from the first write to the
// release, and the writes in between see one another.
TEST(TextLifecycle, HeldWritesKeepTheLockUntilReleased) {
    TempDir dir;
    std::string path = fixture(dir, "h", "1\n2\n", "[H]\nFILETYPE = VARYING\nField1 = N,LONGINT,5\n");
    const auto lockedElsewhere = [&path] { return testsupport::LockedForAnotherProcess(path); };
    auto t = texttest::open(path);
    t->holdWrites();
    EXPECT_FALSE(lockedElsewhere());  // nothing is taken before the first write
    t->appendRecord({db::Value::integer(3)});
    EXPECT_TRUE(lockedElsewhere());
    // Record 1 grows by one byte, which shifts the lines behind it. The delete that follows finds
    // record 2 only if the held writes keep the offsets up to date.
    t->updateRecord(1, {db::Value::integer(10)});
    t->deleteRecord(2);
    EXPECT_TRUE(lockedElsewhere());
    t->releaseWrites();
    EXPECT_FALSE(lockedElsewhere());
    EXPECT_EQ(readFile(path), "10\n3\n");
    t->appendRecord({db::Value::integer(4)});  // on its own again
    EXPECT_FALSE(lockedElsewhere());
    EXPECT_EQ(readFile(path), "10\n3\n4\n");
}

// Another program that deletes a line and adds one of the same length leaves the file's size as
// it was, but moves the lines this table knows by offset: an update then would land across two
// records. The file's modification time tells it apart (set back here so that the other
// program's differs however fast the test runs).
TEST(TextLifecycle, AWriteAfterAnotherProgramMovedTheLinesIsRefused) {
    TempDir dir;
    std::string path = fixture(dir, "m", "1\n22\n3\n", "[M]\nFILETYPE = VARYING\nField1 = N,LONGINT,5\n");
    const struct timespec past[2] = {{946684800, 0}, {946684800, 0}};
    // Has to come before the table is opened, so that the old time is the one the table knows.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
    auto t = texttest::open(path);
    writeFile(path, "5\n1\n22\n");
    try {
        t->updateRecord(2, {db::Value::integer(99)});
        ADD_FAILURE() << "wrote through stale offsets";
    } catch (const formats::FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("another program changed the file"), std::string::npos) << e.what();
    }
    EXPECT_EQ(readFile(path), "5\n1\n22\n");
    // A table's own writes are its own: it goes on writing after them.
    auto fresh = texttest::open(path);
    // Each of these writes changes the file's time as well, so the table must take note of its own
    // changes or it would refuse the next one.
    fresh->updateRecord(3, {db::Value::integer(99)});
    fresh->appendRecord({db::Value::integer(7)});
    fresh->deleteRecord(1);
    EXPECT_EQ(readFile(path), "1\n99\n7\n");
}

}  // namespace

// A new table in another code page names it as its CHARSET and holds its text in it; a schema
// without CHARSET, and a file without schema that is not UTF-8, read in the code page given for
// tables that declare none.
TEST(TextLifecycle, CodePagesOfNewTablesAndOfTablesThatDeclareNone) {
    TempDir dir;
    // Twelve bytes in UTF-8 but six in CP866: the word fits the width of 10 only if that is not
    // counted in UTF-8 bytes.
    const std::string cyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // Привет
    const std::string cp866 = "\x8F\xE0\xA8\xA2\xA5\xE2";
    const std::string path = dir.file("cyr.txt");
    // The code page name is accepted in lower case and written to the schema in upper case.
    formats::text::createTable(path, {def(1, "Name", db::ftString, 10)}, {"cp866"});
    EXPECT_NE(readFile(dir.file("cyr.sch")).find("CHARSET = CP866\r\n"), std::string::npos);
    texttest::open(path)->appendRecord({db::Value::string(cyrillic)});
    EXPECT_EQ(readFile(path), "\"" + cp866 + "\"\r\n");
    db::Row back;
    ASSERT_TRUE(texttest::open(path)->readRecord(1, back));
    EXPECT_EQ(back, db::Row{db::Value::string(cyrillic)});
    // An unknown code page is refused when the table is created, not later when text is first
    // written.
    EXPECT_THROW(formats::text::createTable(dir.file("bad.txt"), {def(1, "Name", db::ftString, 10)}, {"CP99999"}),
                 formats::FormatError);

    formats::OpenOptions dos;
    dos.fallbackCodePage = "CP866";
    writeFile(dir.file("plain.sch"), "[plain]\r\nFILETYPE = VARYING\r\nField1 = Name,CHAR,10,00,00\r\n");
    writeFile(dir.file("plain.txt"), "\"" + cp866 + "\"\r\n");
    // No schema goes with this file, so its first line is the header. The byte 8F cannot start a
    // UTF-8 character, which rules UTF-8 out and brings in the fallback.
    writeFile(dir.file("sniffed.txt"), "name,n\r\n" + cp866 + ",1\r\n");
    for (const char* file : {"plain.txt", "sniffed.txt"}) {
        auto t = formats::text::openTable(dir.file(file), dos);
        ASSERT_TRUE(t->readRecord(1, back)) << file;
        EXPECT_EQ(back.at(0), db::Value::string(cyrillic)) << file;
    }
    // A schema that declares its CHARSET keeps it.
    writeFile(dir.file("plain.sch"), "[plain]\r\nFILETYPE = VARYING\r\nCHARSET = ANSI\r\nField1 = Name,CHAR,10,00,00\r\n");
    ASSERT_TRUE(formats::text::openTable(dir.file("plain.txt"), dos)->readRecord(1, back));
    // ANSI stands for CP1252 and wins over the CP866 fallback, so the same bytes now read as other
    // characters. The expected text is converted from those bytes, not spelled out.
    EXPECT_EQ(back.at(0), db::Value::string(formats::CodePage::get("CP1252")->toUtf8(cp866)));
}
