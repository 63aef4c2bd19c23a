#include <gtest/gtest.h>

#include <filesystem>

#include "db/core/errors.h"
#include "db/core/statement_progress.h"
#include "tests/db/local/local_fixture.h"
#include "tests/support/process.h"

using testsupport::DbfRead;
using testsupport::LocalFixture;

TEST(LocalTables, ListsTableFilesNeverTheirCompanions) {
    LocalFixture f;
    testsupport::writeFile(f.file("stock.sch"), "[stock]\nFILETYPE=VARYING\nField1=Item,CHAR,10,00,00\n");
    testsupport::writeFile(f.file("stock.txt"), "\"a\"\n");
    testsupport::writeFile(f.file("customer.mdx"), "");
    testsupport::writeFile(f.file("x.px"), "");
    std::filesystem::create_directories(f.file("folder.dbf"));
    std::vector<std::string> names;
    f.session().GetTableNames("FILES", "*.*", true, false, names);
    EXPECT_EQ(names, (std::vector<std::string>{"customer.dbf", "notes.txt", "orders.dbf", "stock.txt"}));
    f.session().GetTableNames("FILES", "*.*", false, false, names);
    EXPECT_EQ(names, (std::vector<std::string>{"customer", "notes", "orders", "stock"}));
    f.session().GetTableNames("FILES", "*.txt", true, false, names);
    EXPECT_EQ(names, (std::vector<std::string>{"notes.txt", "stock.txt"}));
    f.session().GetTableNames("TEXTS", "*.*", true, false, names);
    EXPECT_EQ(names, (std::vector<std::string>{"notes.txt", "stock.txt"}));
    EXPECT_FALSE(f.session().OpenDatabase("FILES").IsSQLBased());
}

TEST(LocalTables, TableNamesWorkWithExtensionsQuotedOrNotAndLiteralsStayUntouched) {
    LocalFixture f;
    std::filesystem::copy_file(f.file("orders.dbf"), f.file("order items.dbf"));
    EXPECT_EQ(f.query("Select Count(*) From customer.dbf"), "4\n");
    EXPECT_EQ(f.query("select count(*) from \"CUSTOMER.DBF\""), "4\n");
    EXPECT_EQ(f.query("Select Count(*) From \"order items.dbf\" T where T.TOTAL > 5"), "2\n");
    EXPECT_EQ(f.query("select 'customer.dbf', \"customer.dbf\".NAME -- customer.dbf\n"
                      "from customer.dbf /* orders.dbf */ where NAME = 'Ana'"),
              "customer.dbf|Ana\n");
    // A table file without its extension in a FROM position, as the text driver lists it.
    EXPECT_EQ(f.query("select count(*) from notes", "TEXTS"), "2\n");
    EXPECT_EQ(f.query("select what from notes.txt order by \"when\" desc"), "second\nnew year, new notes\n");
}

TEST(LocalTables, SelectsFilterSortGroupJoinAndUnion) {
    LocalFixture f;
    struct Case {
        const char* sql;
        const char* expected;
    } cases[] = {
        {"select NAME from customer.dbf where CITY = 'Lisboa' and AMOUNT > 500 order by NAME", "Ana\nDiego\n"},
        {"select CITY, count(*), sum(AMOUNT) from customer.dbf group by CITY having count(*) > 1", "Lisboa|2|11320.75\n"},
        {"select c.NAME, sum(o.TOTAL) from customer.dbf c join orders.dbf o on o.CUSTID = c.ID group by c.NAME "
         "order by c.NAME",
         "Ana|14.5\nChloe|99.99\n"},
        {"select NAME from customer.dbf where ID = 1 union select NAME from customer.dbf where ID = 2 order by 1",
         "Ana\nBernd\n"},
        {"select max(BORN), min(AMOUNT) from customer.dbf", "1990-01-28|-45.20\n"},  // the exact text, at its scale
        {"select NAME from customer.dbf where NOTES is not null and NOTES <> '' order by ID", "Ana\nChloe\n"},
        // Text compares as text: '1' is not the number 1, and no name equals '0001'.
        {"select count(*) from customer.dbf where NAME = '0001' or CITY = 1 or ID = '1'", "1\n"},
        {"select NAME from customer.dbf where BORN < '1980-01-01' order by BORN", "Diego\nAna\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(f.query(c.sql), c.expected) << c.sql;
}

TEST(LocalTables, CountsFollowEveryWriteWhateverWayTheyAreAsked) {
    LocalFixture f;
    auto count = [&](const std::string& sql) {
        auto q = f.open(sql, false);
        EXPECT_EQ(q->FieldDefs()[0].Name, sql.substr(7, 8));
        return q->Fields(0).AsInteger();
    };
    EXPECT_EQ(count("Select Count(*) From customer.dbf\n \n"), 4);
    f.exec("delete from customer.dbf where ID = 1");
    f.exec("insert into customer.dbf (ID) values (7), (8)");
    EXPECT_EQ(count("select count(*) from customer.dbf;"), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"customer.dbf\""), 5);
    EXPECT_EQ(f.query("select count(*) from customer.dbf where ID > 2"), "4\n");
    EXPECT_EQ(f.query("select count(*) from customer.dbf c"), "5\n");
    testsupport::ProcessResult r = testsupport::runPython(
        "import dbf, sys\nt = dbf.Table(sys.argv[1]); t.open(dbf.READ_WRITE)\nt.append({'id': 9})\nt.close()\n",
        {f.file("customer.dbf")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(count("Select Count(*) From customer.dbf"), 6);
}

TEST(LocalTables, WritesReachTheFilesAsIndependentReadersSeeThem) {
    LocalFixture f;
    f.exec("insert into customer.dbf (ID, NAME, CITY, AMOUNT, BORN) values (5, 'Emma', 'Goteborg', 12.5, '2000-02-29')");
    f.exec("update customer.dbf set AMOUNT = AMOUNT + 1, NOTES = 'changed' where ID = 2");
    f.exec("delete from customer.dbf where CITY = 'Lyon'");
    // dbfread gives numbers with decimals as floats, and a memo never written as None.
    EXPECT_EQ(DbfRead(f.file("customer.dbf")),
              "1|Ana|Lisboa|1520.75|1971-04-12|likes mornings\n"
              "2|Bernd|Koeln|311.0|1985-11-03|changed\n"
              "4|Diego|Lisboa|9800.0|1964-07-19|\n"
              "5|Emma|Goteborg|12.5|2000-02-29|NULL\n");
}

TEST(LocalTables, CreateAndDropMakeAndDeleteFilesOfTheNamedFormat) {
    LocalFixture f;
    f.exec("create table people.dbf (NAME char(20), BORN date, NOTES text)");
    f.exec("create table \"stock items.txt\" (ITEM char(10), QTY integer)");
    f.exec("create table animals (NAME char(10), WEIGHT float)");  // no extension: Paradox
    for (const char* file : {"people.dbf", "stock items.txt", "stock items.sch", "animals.db"})
        EXPECT_TRUE(std::filesystem::exists(f.file(file))) << file;
    f.exec("insert into people.dbf values ('Zoe', '1999-09-09', 'memo text')");
    EXPECT_EQ(DbfRead(f.file("people.dbf")), "Zoe|1999-09-09|memo text\n");
    f.exec("insert into \"stock items.txt\" values ('bolt', 7)");
    EXPECT_EQ(f.query("select * from \"stock items.txt\""), "bolt|7\n");
    EXPECT_THROW(f.exec("create table people.dbf (X char(1))"), db::EDatabaseError);
    f.exec("create table if not exists people.dbf (X char(1))");
    f.exec("drop table people.dbf");
    f.exec("drop table \"stock items.txt\"");
    f.exec("drop table if exists nothing.dbf");
    for (const char* file : {"people.dbf", "people.dbt", "stock items.txt", "stock items.sch"})
        EXPECT_FALSE(std::filesystem::exists(f.file(file))) << file;
    EXPECT_THROW(f.exec("drop table nothing.dbf"), db::EDatabaseError);
}

// A script runs every statement in order, the last one answering. Before, a CREATE TABLE
// followed by another statement failed on its own semicolon, and the word TRIGGER anywhere made the
// rest of the script one statement, of which SQLite ran the first and dropped the others unsaid.
// Finding the records of a large text table at open is one long pass in the file layer: it
// reports like a statement, and a cancel stops it with a cancelled error; the next open reads
// the whole table.
TEST(LocalTables, ALongOpenOfATableFileReportsAndStopsWhenCancelled) {
    LocalFixture f;
    std::string text = "n,name\n";
    for (int i = 1; i <= 40000; ++i) text += std::to_string(i) + ",row " + std::to_string(i) + "\n";
    testsupport::writeFile(f.file("many.txt"), text);
    int reports = 0;
    {
        db::StatementProgressScope scope([&reports] { return ++reports < 2; });
        db::ErrorKind kind = db::ErrorKind::Other;
        try {
            f.query("select count(*) from many.txt");
            ADD_FAILURE() << "the open ran to its end";
        } catch (const db::EDatabaseError& e) {
            kind = e.Kind();
            EXPECT_NE(std::string(e.what()).find("many.txt"), std::string::npos) << e.what();
        }
        EXPECT_EQ(kind, db::ErrorKind::Cancelled);
        EXPECT_TRUE(scope.Cancelled());
    }
    EXPECT_EQ(reports, 2);
    EXPECT_EQ(f.query("select count(*) from many.txt"), "40000\n");
    EXPECT_EQ(f.query("select name from many.txt where n = '40000'"), "row 40000\n");
}

TEST(LocalTables, ScriptsRunEveryStatementInOrder) {
    LocalFixture f;
    EXPECT_EQ(f.query("create table a.dbf (ID integer, N integer); insert into a.dbf values (1, 0);"
                      "select trigger from (select 5 as trigger); insert into a.dbf values (2, 0);"
                      "select count(*) from a.dbf"),
              "2\n");
    // A trigger's body keeps its semicolons up to its END, a CASE's END inside it included.
    EXPECT_EQ(f.query("create temp table log (what text); create temp table copied (ID integer, N integer);"
                      "create temp trigger noted after insert on copied begin "
                      "insert into log values (case when new.N > 1 then 'big' else 'small' end); "
                      "insert into log values ('row ' || new.ID); end;"
                      "insert into copied select ID, ID from a.dbf; select group_concat(what, ',') from log"),
              "small,row 1,big,row 2\n");
}

TEST(LocalTables, StatementsTheFilesCannotHoldFailAndLeaveTheFilesAsTheyWere) {
    LocalFixture f;
    std::string before = testsupport::DirectorySnapshot(f.dataDir());
    struct Case {
        const char* sql;
        const char* messagePart;
    } cases[] = {
        // The third row is too wide: the first two must not stay behind.
        {"insert into customer.dbf (ID, NAME) values (7, 'ok'), (8, 'fine'), (9, 'a name much too long for it')",
         "NAME"},
        {"update customer.dbf set AMOUNT = 'lots'", "AMOUNT"},
        {"update customer.dbf set ID = 1234567", "ID"},
        {"insert into customer.dbf (BORN) values ('yesterday')", "BORN"},
        {"create table bad.dbf (X char(10) not null)", "NOT"},
        {"create table bad.dbf (X char(10) default 'a')", "DEFAULT"},
        {"select * from missing.dbf", "no such table"},
        {"create table \"../outside.dbf\" (X char(1))", "cannot hold a path"},
        {"create table \".hidden.dbf\" (X char(1))", "not a valid table name"},
        {"drop table \"../data/customer.dbf\"", "no such table"},
    };
    for (const auto& c : cases) {
        try {
            f.exec(c.sql);
            ADD_FAILURE() << "accepted: " << c.sql;
        } catch (const db::EDatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << c.sql << ": " << e.what();
        }
        EXPECT_EQ(testsupport::DirectorySnapshot(f.dataDir()), before) << c.sql;
    }
    EXPECT_FALSE(std::filesystem::exists(f.dir().file("outside.dbf")));
}

TEST(LocalTables, SeesTablesThatAnotherProgramCreatesDeletesOrChanges) {
    LocalFixture f;
    EXPECT_EQ(f.query("select count(*) from orders.dbf"), "3\n");
    std::filesystem::copy_file(f.file("orders.dbf"), f.file("copy.dbf"));
    EXPECT_EQ(f.query("select count(*) from copy.dbf"), "3\n");
    std::filesystem::remove(f.file("orders.dbf"));
    EXPECT_THROW(f.query("select count(*) from orders.dbf"), db::EDatabaseError);
    testsupport::ProcessResult r = testsupport::runPython(
        "import dbf, sys\nt = dbf.Table(sys.argv[1]); t.open(dbf.READ_WRITE)\nt.append({'orderno': 200, 'custid': 2})\n"
        "t.close()\n",
        {f.file("copy.dbf")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(f.query("select count(*) from copy.dbf"), "4\n");
}

TEST(LocalTables, SingleTableSelectsAreLiveByRecordNumberOthersReadOnly) {
    LocalFixture f;
    auto q = f.open("Select * From customer.dbf\n \n \n", true);
    ASSERT_TRUE(q->CanModify());
    q->MoveTo(2);
    q->Edit();
    q->FieldByName("CITY").SetValue(db::Value::string("Paris"));
    q->Post();
    q->First();
    q->Delete();
    q->Append();
    q->FieldByName("ID").SetValue(db::Value::integer(9));
    q->FieldByName("NAME").SetValue(db::Value::string("Ines"));
    q->Post();
    // dbfread reads a blank character field as an empty string.
    EXPECT_EQ(DbfRead(f.file("customer.dbf")),
              "2|Bernd|Koeln|310.0|1985-11-03|\n"
              "3|Chloe|Paris|-45.2|1990-01-28|new\n"
              "4|Diego|Lisboa|9800.0|1964-07-19|\n"
              "9|Ines||NULL|NULL|NULL\n");
    for (const char* sql : {"select c.NAME from customer.dbf c join orders.dbf o on o.CUSTID = c.ID",
                            "select count(*) from customer.dbf", "select distinct CITY from customer.dbf"})
        EXPECT_FALSE(f.open(sql, true)->CanModify()) << sql;
}

// A live result knows its rows by record number. When another program changes the table between
// the read and the post so that the numbers name other records (a keyed Paradox table takes a
// record before the others; a dBASE table is packed), the post must not land on another record:
// it fails as for a row another user changed, and the table keeps what the other program wrote.
TEST(LocalTables, APostAfterAnotherProgramMovedTheRecordsChangesNoOtherRecord) {
    const struct {
        const char* name;
        std::string table;
        const char* create;
        const char* rows;
        const char* moveThem;  // python3 with the table's path in sys.argv[1]; none: a keyed insert
        const char* after;
        const char* count;
    } cases[] = {
        {"keyed Paradox", "k.db", "create table k.db (ID integer, NAME char(10), primary key (ID))",
         "insert into k.db values (2, 'b'), (3, 'c')", nullptr, "1|a\n2|b\n3|c\n", "3\n"},
        {"packed dBASE", "d.dbf", "create table d.dbf (ID integer, NAME char(10))",
         "insert into d.dbf values (1, 'a'), (2, 'b'), (3, 'c')",
         "import dbf, sys\nt = dbf.Table(sys.argv[1]); t.open(dbf.READ_WRITE)\ndbf.delete(t[0]); t.pack(); t.close()\n",
         "2|b\n3|c\n", "2\n"},
    };
    for (const auto& c : cases) {
        LocalFixture f;
        f.exec(c.create);
        f.exec(c.rows);
        auto q = f.open("select * from " + c.table + " order by ID", true);
        ASSERT_TRUE(q->CanModify()) << c.name;
        if (!c.moveThem) {
            // Another program's writer (ours, in another connection) adds the first key.
            db::TSession other;
            testsupport::writeFile(f.dir().file("other.ini"), "[OTHER]\nDRIVER=STANDARD\nPATH=data\n");
            other.SetConfigPath(f.dir().file("other.ini"));
            db::TQuery insert;
            insert.SetSession(&other);
            insert.SetDatabaseName("OTHER");
            insert.SQL().Add("insert into k.db values (1, 'a')");
            insert.ExecSQL();
        } else {
            auto r = testsupport::runPython(c.moveThem, {f.file(c.table)});
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
        // The connection reads the table again before the post (the record count the window shows).
        EXPECT_EQ(f.query("select count(*) from " + c.table), c.count) << c.name;
        q->MoveTo(0);  // record 1 as read, another record now
        q->Edit();
        q->FieldByName("NAME").SetValue(db::Value::string("B"));
        try {
            q->Post();
            ADD_FAILURE() << c.name << ": posted";
        } catch (const db::EDatabaseError& e) {
            EXPECT_STREQ(e.what(), "Record not found: another user changed or deleted it.") << c.name;
        }
        q->Cancel();
        EXPECT_THROW(q->Delete(), db::EDatabaseError) << c.name;
        EXPECT_EQ(f.query("select ID, NAME from " + c.table + " order by ID"), c.after) << c.name;
    }
}

TEST(LocalTables, TbkWorksOnADirectoryPath) {
    LocalFixture f;
    std::string tbk = TBK_PATH;
    testsupport::ProcessResult r = testsupport::run({tbk, "sql", f.dataDir(), "select ID, NAME from customer.dbf where ID < 3"});
    EXPECT_EQ(r.out, "ID,NAME\r\n1,Ana\r\n2,Bernd\r\n");
    r = testsupport::run({tbk, "tables", f.dataDir(), "--ext"});
    EXPECT_EQ(r.out, "customer.dbf\nnotes.txt\norders.dbf\n");
    r = testsupport::run({tbk, "fields", f.dataDir(), "orders.dbf"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "1\tORDERNO\tInteger\t0");
}

// Conditions that the scan checks before SQLite does must never drop a row SQLite would keep:
// the same rows in a native SQLite table, asked by the sqlite3 shell, are the oracle.
TEST(LocalTables, ConditionsSelectTheRowsNativeSqliteSelects) {
    LocalFixture f;
    f.exec("create table m.dbf (ID integer, CODE char(6), NAME char(10), AMOUNT numeric(8,2), BORN date, ACTIVE boolean)");
    const char* rows =
        "(1, '01234', 'Ana', 500.00, '1971-04-12', 1), (2, '1234', 'bob', 499.99, '1985-11-03', 0),"
        " (3, 'abc', 'Bea', 500.01, NULL, 1), (4, '', '', NULL, '1990-01-28', NULL), (5, '9', 'Zoe', -1.5, '1964-07-19', 0)";
    f.exec(std::string("insert into m.dbf values ") + rows);
    std::string native = f.dir().file("native.sqlite");
    testsupport::ProcessResult made = testsupport::run(
        {"sqlite3", native,
         std::string("create table m (ID integer, CODE text, NAME text, AMOUNT numeric, BORN text, ACTIVE integer);"
                     "insert into m values ") + rows});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const char* conditions[] = {
        "AMOUNT > 499.996", "AMOUNT >= 500", "AMOUNT = 500", "AMOUNT < '500'", "AMOUNT <= 500.0",
        "CODE = '1234'", "CODE = 1234", "CODE > '0'", "CODE < 'b'", "CODE = 'ABC' collate nocase",
        "BORN < '1980-01-01'", "BORN = '1971-04-12'", "BORN >= '1985'", "NAME = 'Ana'", "NAME > 'B'",
        "NAME < 'b'", "ACTIVE = 1", "ACTIVE = 'true'", "ID = 2.0", "ID >= 2.5", "ID = '3'", "ID < 3 and AMOUNT > 0",
        "AMOUNT > -2 and NAME >= 'B' and BORN < '1990-01-01'",
    };
    for (const char* c : conditions) {
        std::string ours = f.query(std::string("select ID from m.dbf where ") + c + " order by ID");
        testsupport::ProcessResult r = testsupport::run({"sqlite3", native, std::string("select ID from m where ") + c + " order by ID"});
        EXPECT_EQ(ours, r.out) << c;
    }
}
