// Running the editor's text against the current database, and saving a result as a table. The
// database is SQLite, made and checked by the sqlite3 program.
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include "db/core/session.h"
#include "forms/main/sql_text.h"
#include "sql_fixture.h"
#include "tests/support/process.h"
#include "widgets/db_grid_model.h"

using namespace formstest;

namespace {

// The rows cover what a copy can get wrong: nulls, an empty blob beside a filled one, and the
// integer -2, which the real column stores as -2.0. The tests also rely on there being three rows
// with the ids 1 to 3.
const char* const kShop =
    "create table customer(id integer primary key, name text, balance real, photo blob);"
    "insert into customer values(1, 'ann', 10.5, x'00ff'), (2, 'bob', null, null), (3, 'cy', -2, x'');";

}  // namespace

// Whether a statement has a result set decides what the run leaves behind. A SELECT leaves ExecSQL
// active and bound to the grid through dsExecSQL; an INSERT leaves it closed and the data source
// without a data set. The next query has to bind it again, hence the second SELECT at the end.
TEST_F(SQLPageTest, AQueryShowsItsRowsAndAStatementWithoutResultRunsSilently) {
    TestWindow& w = createShop(kShop);
    run("Select id, name\r\nFrom customer\r\nOrder By id");
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_TRUE(w.SQLPage().ExecSQL().Active());
    EXPECT_EQ(w.SQLPage().dsExecSQL().DataSet(), &w.SQLPage().ExecSQL());
    EXPECT_EQ(gridTitles(), QStringList({"id", "name"}));
    EXPECT_EQ(gridRows(), 3);
    EXPECT_EQ(DBGrid2(w)->GridModel()->data(DBGrid2(w)->GridModel()->index(2, 1)).toString(), "cy");
    EXPECT_EQ(w.SQLPage().ExecSQL().DatabaseName(), "SHOP");
    // The query gets the text as separate lines, with no CR left at their ends.
    EXPECT_EQ(w.SQLPage().ExecSQL().SQL().lines(), (std::vector<std::string>{"Select id, name", "From customer", "Order By id"}));
    EXPECT_FALSE(DBGrid2(w)->GridModel()->flags(DBGrid2(w)->GridModel()->index(0, 1)) & Qt::ItemIsEditable)
        << "a result of the SQL page is read-only";

    // An INSERT: no message, the grid empty, the row in the database.
    run("insert into customer(name) values('dee')");
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_TRUE(script->messages.isEmpty());
    EXPECT_FALSE(w.SQLPage().ExecSQL().Active());
    EXPECT_EQ(w.SQLPage().dsExecSQL().DataSet(), nullptr);
    EXPECT_EQ(gridTitles(), QStringList());
    // The sqlite3 program reads the file from another process, so finding the row shows that the
    // insert was committed. An integer primary key that is left out takes one more than the
    // largest present, 3 + 1 = 4.
    EXPECT_EQ(sqlite("select name from customer where id = 4;"), "dee\n");
    EXPECT_EQ(editorText(), "insert into customer(name) values('dee')") << "the run leaves the editor alone";
    EXPECT_TRUE(w.State().SQLHistory->isEmpty()) << "the run stores nothing in the history";

    // A query afterwards shows its rows again.
    run("select count(*) as n from customer");
    EXPECT_EQ(gridTitles(), QStringList({"n"}));
    EXPECT_EQ(DBGrid2(w)->GridModel()->data(DBGrid2(w)->GridModel()->index(0, 0)).toString(), "4");
}

// Columns, not rows, tell a result from none: the empty result stays bound to the grid and keeps
// its titles, while a statement without a result set unbinds it.
TEST_F(SQLPageTest, AResultWithColumnsAndNoRowsShowsItsTitles) {
    TestWindow& w = createShop(kShop);
    run("select name, balance from customer where id < 0");
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(w.SQLPage().dsExecSQL().DataSet(), &w.SQLPage().ExecSQL());
    EXPECT_EQ(gridTitles(), QStringList({"name", "balance"}));
    EXPECT_EQ(gridRows(), 0);
}

// The earlier result has to go whatever the reason for the failure. Otherwise the grid would show
// rows that do not belong to the statement in the editor.
TEST_F(SQLPageTest, RefusedRunsShowTheErrorAndLeaveTheGridUnbound) {
    TestWindow& w = createShop(kShop);
    struct Case {
        const char* what;
        QString database;
        QString statement;
        const char* message;  // part of the error shown
    };
    const Case cases[] = {
        {"a table that does not exist", "SHOP", "select * from nowhere", "no such table: nowhere"},
        {"a syntax error", "SHOP", "selec * from customer", "syntax error"},
        {"an empty editor", "SHOP", "", "No SQL statement available."},
        {"only blanks and breaks", "SHOP", "  \r\n\r\n", "No SQL statement available."},
        {"no current database", "", "select 1", "No database is named"},
        {"an unknown database", "NOWHERE", "select 1", "NOWHERE"},
    };
    for (const Case& c : cases) {
        run("select * from customer");  // a result is showing before each case
        ASSERT_TRUE(w.SQLPage().ExecSQL().Active());
        script->errors.clear();
        w.State().CurrentDatabase = c.database;
        run(c.statement);
        ASSERT_EQ(script->errors.size(), 1) << c.what;
        EXPECT_TRUE(script->errors[0].contains(c.message)) << c.what << ": " << script->errors[0].toStdString();
        EXPECT_FALSE(w.SQLPage().ExecSQL().Active()) << c.what;
        EXPECT_EQ(w.SQLPage().dsExecSQL().DataSet(), nullptr) << c.what;
        EXPECT_EQ(gridTitles(), QStringList()) << c.what;
        EXPECT_EQ(editorText(), c.statement) << c.what;
        // The next pass begins with a query on customer, which needs SHOP as the current database
        // again.
        w.State().CurrentDatabase = "SHOP";
    }
}

// Ctrl with a letter arrives as a control character numbered by the letter's place in the
// alphabet, so Ctrl+E is 5 and Ctrl+D is 4. The key press handler runs the statement on character
// 5 only, which is why a typed "e" or "E" does not set it off.
TEST_F(SQLPageTest, CtrlEInTheEditorRunsTheTextAsTheButtonDoes) {
    TestWindow& w = createShop(kShop);
    setEditor("select name from customer order by id");
    SQL(w)->setFocus();
    QTest::keyClick(SQL(w), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(gridTitles(), QStringList({"name"}));
    EXPECT_EQ(gridRows(), 3);
    EXPECT_EQ(editorText(), "select name from customer order by id") << "Ctrl+E types nothing into the text";

    // Other keys type and run nothing; Ctrl+Shift+E runs too.
    run("select 1 as a");
    // run leaves the caret at 0, so the typed letter makes the text "eselect 1 as a". Running that
    // would fail and empty the titles, so the title "a" shows that neither key ran anything.
    QTest::keyClick(SQL(w), Qt::Key_E);
    QTest::keyClick(SQL(w), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(gridTitles(), QStringList({"a"}));
    setEditor("select 2 as b");
    QTest::keyClick(SQL(w), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(gridTitles(), QStringList({"b"}));

    // The button runs the same handler.
    setEditor("select 3 as c");
    sbExecSQL(w)->click();
    EXPECT_EQ(gridTitles(), QStringList({"c"}));

    // The handler itself looks only at the typed character.
    struct Case {
        char16_t key;
        bool runs;
    };
    for (Case c : {Case{5, true}, Case{'e', false}, Case{'E', false}, Case{4, false}}) {
        run("select 5 as x");
        // The editor now holds another statement than the one whose result is showing, so the
        // title becomes "d" only if the handler ran it, and otherwise stays "x".
        setEditor("select 4 as d");
        QChar key(c.key);
        w.SQLPage().SQLKeyPress(SQL(w), key);
        EXPECT_EQ(gridTitles(), QStringList({c.runs ? "d" : "x"})) << int(c.key);
        EXPECT_EQ(key, QChar(c.key)) << "the key is not changed";
    }
}

// Save Results copies the open result of ExecSQL into the table named in the input dialog. Three
// saves build on one another here: into a new table, over that table with other columns, and over
// the very table the result was read from.
TEST_F(SQLPageTest, SaveResultsCopiesEveryRowAndTypeIntoANewOrReplacedTable) {
    TestWindow& w = createShop(std::string(kShop) +
                               "create table big(n integer, label text);"
                               "with recursive c(i) as (select 1 union all select i + 1 from c where i < 10000)"
                               " insert into big select i, 'row ' || i from c;");
    run("select * from customer order by id");
    // Queued before the click, because the name is asked for while the click is being handled.
    script->inputAnswers.push_back(QString("copy"));
    sbSave(w)->click();
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    ASSERT_EQ(script->inputs.size(), 1u);
    EXPECT_EQ(script->inputs[0].caption, "Save results to \"SHOP\"");
    EXPECT_EQ(script->inputs[0].prompt, "Type a table name:");
    EXPECT_EQ(script->inputs[0].shownValue, "");
    // The same values of the same storage types, and columns of the same affinity: a text that
    // looks like a number becomes a number in both.
    const char* const check =
        "select id, name, balance, hex(photo), typeof(id), typeof(name), typeof(balance), typeof(photo) from %1 order by id;"
        "insert into %1(id, name, balance) values(99, 12, '7');"
        "select typeof(name), typeof(balance) from %1 where id = 99;";
    // arg puts the table name in place of every %1. The script also inserts a row 99 into both
    // tables, which is why the next check leaves that id out. In both, the number 12 has to turn
    // into text and the text '7' into a real.
    EXPECT_EQ(sqlite(QString(check).arg("copy").toStdString()), sqlite(QString(check).arg("customer").toStdString()));
    EXPECT_EQ(sqlite("select id, name, balance, hex(photo), typeof(balance), typeof(photo) from copy where id < 99 order by id;"),
              "1|ann|10.5|00FF|real|blob\n2|bob|||null|null\n3|cy|-2.0||real|blob\n");
    EXPECT_TRUE(w.SQLPage().ExecSQL().Active()) << "the query stays as it was";

    // Every row from the first, whatever row the grid shows; the table of that name is replaced.
    run("select * from big");
    // Puts the query on its last row. A save that went on from the current row would copy one row
    // instead of 10000.
    w.SQLPage().ExecSQL().Last();
    script->inputAnswers.push_back(QString("copy"));
    sbSave(w)->click();
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(script->inputs.back().shownValue, "") << "asked anew with an empty field";
    // Count, bounds and sum together rule out lost and doubled rows: the numbers 1 to 10000 add up
    // to 10000 * 10001 / 2 = 50005000.
    EXPECT_EQ(sqlite("select count(*), min(n), max(n), sum(n) from copy;"), "10000|1|10000|50005000\n");
    EXPECT_EQ(sqlite("select label from copy where n = 9999;"), "row 9999\n");

    // Saved over the table the result was read from.
    run("select * from big where n <= 3");
    script->inputAnswers.push_back(QString("big"));
    sbSave(w)->click();
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    // Source and target are the same table here, so the rows have to be read before the old table
    // goes; otherwise nothing would be left to save.
    EXPECT_EQ(sqlite("select group_concat(n) from big;"), "1,2,3\n");
}

// The table list taken before the attempts is the yardstick: a save that created its table before
// checking the name would change it.
TEST_F(SQLPageTest, SaveResultsCancelledOrRefusedCreatesNothing) {
    TestWindow& w = createShop(kShop);
    run("select * from customer");
    const std::string before = sqlite(".tables");

    // No value at all means Cancel and passes without an error. The empty string in the first case
    // below is different: a name that was confirmed, and so is refused with a message.
    script->inputAnswers.push_back(std::nullopt);  // Cancel
    sbSave(w)->click();
    EXPECT_TRUE(script->errors.isEmpty());
    EXPECT_EQ(sqlite(".tables"), before);

    struct Case {
        const char* what;
        QString name;
        const char* message;
    };
    const Case cases[] = {
        {"an empty name", "", "no destination table name"},
        {"a path", "../elsewhere", "cannot contain"},
        {"a backslash", "a\\b", "cannot contain"},
    };
    for (const Case& c : cases) {
        script->errors.clear();
        script->inputAnswers.push_back(c.name);
        sbSave(w)->click();
        ASSERT_EQ(script->errors.size(), 1) << c.what;
        EXPECT_TRUE(script->errors[0].contains(c.message)) << c.what << ": " << script->errors[0].toStdString();
        EXPECT_EQ(sqlite(".tables"), before) << c.what;
    }
    // A refused save leaves the result open, so another name can be tried without running the
    // query again.
    EXPECT_TRUE(w.SQLPage().ExecSQL().Active());
}

// Save Results works on the rows of an open result and does not execute the SQL text to get them;
// after an INSERT that would add a second row. Without an open result it therefore reports an
// error, and does so before asking for a name.
TEST_F(SQLPageTest, SaveResultsWithoutAnOpenResultFailsWithoutRunningTheStatementAgain) {
    TestWindow& w = createShop("create table log(n integer);");
    struct Case {
        const char* what;
        QString statement;  // run before Save Results; empty: nothing run yet
    };
    const Case cases[] = {
        {"nothing run yet", ""},
        {"a statement without result set", "insert into log values(1)"},
        {"a failed run", "select * from nowhere"},
    };
    for (const Case& c : cases) {
        if (!c.statement.isEmpty()) run(c.statement);
        // A failed run leaves its own error in the list. Clearing it here makes the count below
        // cover the save alone.
        script->errors.clear();
        const size_t asked = script->inputs.size();
        sbSave(w)->click();
        ASSERT_EQ(script->errors.size(), 1) << c.what;
        EXPECT_TRUE(script->errors[0].contains("no query result to save")) << script->errors[0].toStdString();
        EXPECT_EQ(script->inputs.size(), asked) << c.what << ": no name is asked for";
    }
    // One row although Save Results was clicked after the INSERT and again after the failed run.
    EXPECT_EQ(sqlite("select count(*) from log;"), "1\n") << "the INSERT ran once";
    EXPECT_EQ(sqlite(".tables"), "log\n");
}

// The target is State().CurrentDatabase at the moment of the click, not the database the query ran
// on. The rows still come from SHOP while the table is made in OTHER.
TEST_F(SQLPageTest, SaveResultsGoesToTheCurrentDatabaseAtTheTimeOfSaving) {
    TestWindow& w = createShop(kShop);
    const std::string other = dir.file("other.sqlite");
    ASSERT_EQ(testsupport::run({"sqlite3", other, "create table t(n int);"}).exitCode, 0);
    // SHOP is repeated beside OTHER because the text given here is the complete set of aliases,
    // and the query below still runs on SHOP.
    writeAliases("[SHOP]\nDRIVER=SQLITE\nPATH=" + shopFile + "\n[OTHER]\nDRIVER=SQLITE\nPATH=" + other + "\n");
    run("select id, name from customer where id <= 2");
    w.State().CurrentDatabase = "OTHER";  // the user opened another alias after the run
    script->inputAnswers.push_back(QString("people"));
    sbSave(w)->click();
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(script->inputs.back().caption, "Save results to \"OTHER\"");
    EXPECT_EQ(testsupport::run({"sqlite3", other, "select id, name from people order by id;"}).out, "1|ann\n2|bob\n");
    // sqlite_schema lists what a database contains, so 0 shows that no table of that name was made
    // in SHOP.
    EXPECT_EQ(sqlite("select count(*) from sqlite_schema where name = 'people';"), "0\n");
}

// A statement that runs long shows a progress dialog whose Cancel stops it; its changes are
// undone, and a transaction it ran in is rolled back with it (SQLite's rule for a cancelled
// change). A quick statement shows no dialog.
TEST_F(SQLPageTest, ALongStatementCanBeCancelledAndLeavesNothingBehind) {
    TestWindow& w = createShop(kShop);
    // The recursive select counts up to 50 million, which keeps the statement working long enough
    // for the progress dialog to come up and for the cancel to meet it running. It writes into
    // customer so that the row count shows whether the changes were undone.
    const QString longInsert =
        "insert into customer(name) select 'n' || i from (with recursive n(i) as "
        "(select 1 union all select i + 1 from n where i < 50000000) select i from n)";
    run("select * from customer");
    EXPECT_TRUE(script->progressTexts.isEmpty()) << "a quick statement shows no progress";

    // The scripted dialog cancels at the third progress report, so exactly three reports are
    // expected below.
    script->cancelAtStep = 3;
    run(longInsert);
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_EQ(script->errors[0], "Cancelled. The changes of the statement that was running were undone.");
    EXPECT_EQ(script->progressTexts, QStringList({"Running the statement..."}));
    EXPECT_EQ(script->progressSteps, (std::vector<std::int64_t>{-1, -1, -1}));
    EXPECT_FALSE(w.SQLPage().ExecSQL().Active());
    EXPECT_EQ(sqlite("select count(*) from customer;"), "3\n");

    // Opened through the query's own session, so the transaction started here is the one the
    // page's statements run in.
    db::TDatabase& shop = w.SQLPage().ExecSQL().Session().OpenDatabase("SHOP");
    shop.StartTransaction();
    run("insert into customer(name) values('in the transaction')");
    script->errors.clear();
    script->progressSteps.clear();
    run(longInsert);
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_EQ(script->errors[0],
              "Cancelled. The changes of the statement that was running were undone, and so were those of the open "
              "transaction.");
    EXPECT_FALSE(shop.InTransaction());
    // Still three rows: the one added by the quick statement inside the transaction went together
    // with those of the long statement.
    EXPECT_EQ(sqlite("select count(*) from customer;"), "3\n");
}

// Save Results over a table of the same database, with the result read no further than the grid
// shows and another result of the database open part way on the data page: every row goes, and
// the data page reads on at the row it was at.
TEST_F(SQLPageTest, SaveResultsOverATableOfTheSameDatabaseWorksAtAnySize) {
    // The table copy exists beforehand with a single column x, so the save has to replace its
    // definition as well as its rows.
    TestWindow& w = createShop(std::string(kShop) +
                               "create table big(n integer, label text);"
                               "with recursive c(i) as (select 1 union all select i + 1 from c where i < 10000)"
                               " insert into big select i, 'row ' || i from c;"
                               "create table copy(x); insert into copy values('old');");
    w.DataPage().QueryOrigem().SetDatabaseName("SHOP");
    w.DataPage().QueryOrigem().SQL().Add("select n from big order by n");
    // SQLite can refuse to drop a table while a read on the same connection is unfinished. That is
    // why this second open result matters to the save that follows.
    w.DataPage().QueryOrigem().Open();
    run("select * from big");
    script->inputAnswers.push_back(QString("copy"));
    sbSave(w)->click();
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(sqlite("select count(*), min(n), max(n), sum(n) from copy;"), "10000|1|10000|50005000\n");
    // RowAt counts from 0 and the numbers start at 1, so row 5000 holds 5001. A result that was
    // closed or started anew by the save would not give this value in its place.
    EXPECT_EQ(w.DataPage().QueryOrigem().RowAt(5000)->at(0).AsInteger(), 5001);
}

// Qt's own progress dialog shows for a long statement, lets the event loop run while the
// statement works (the window repaints, the dialog hears its Cancel), and its Cancel stops it.
TEST_F(SQLPageTest, TheRealProgressDialogShowsAndItsCancelStopsALongStatement) {
    createShop(kShop);
    auto qtDialogs = std::make_unique<QtProgressScript>();
    script = qtDialogs.get();
    // SetDialogs hands back the dialogs it replaces. Holding them in scripted keeps that object
    // alive, as files still points to it, while script was pointed at the new dialogs before the
    // move.
    const std::unique_ptr<forms::Dialogs> scripted = forms::SetDialogs(std::move(qtDialogs));
    // Has to exist before run, which returns only when the statement has ended; by then it would
    // be too late to press Cancel.
    CancelWhenShown cancel;
    run("insert into customer(name) select 'n' || i from (with recursive n(i) as "
        "(select 1 union all select i + 1 from n where i < 50000000) select i from n)");
    EXPECT_TRUE(cancel.pressed);
    EXPECT_EQ(cancel.label, "Running the statement...");
    EXPECT_EQ(script->errors, QStringList({"Cancelled. The changes of the statement that was running were undone."}));
    EXPECT_EQ(sqlite("select count(*) from customer;"), "3\n");
}
