// Opening a table from the tree: the SQL texts of both forms, the captions, the field lists,
// the "Fields" subtree, the sort dialog's source list, a tree without the focus, and failures.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "browser_fixture.h"
#include "tests/support/process.h"
#include "forms/main/tree_nodes.h"
#include "forms/order_by/order_by.h"
#include "widgets/db_grid_model.h"

using namespace formstest;
using namespace forms;

namespace {

QStringList listEntries(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

}  // namespace

TEST_F(BrowserTest, TheSelectAndCountTextsTakeThePlainOrTheQuotedForm) {
    shop("CREATE TABLE \"we\"\"ird\"(x INTEGER); INSERT INTO \"we\"\"ird\" VALUES (1), (2);"
         "CREATE TABLE \" edge\"(x INTEGER);");
    struct Case {
        QString alias, table;
        QStringList data, count;
        const char* records;
    } cases[] = {
        {"SHOP", "customer", {"Select * From customer", " ", " "}, {"Select Count(*) From customer", " "}, "4"},
        {"SHOP", "order items", {"Select * From \"order items\" T", " ", " "},
         {"Select Count(*) From \"order items\"", " "}, "3"},
        // A blank at the start is a blank too.
        {"SHOP", " edge", {"Select * From \" edge\" T", " ", " "}, {"Select Count(*) From \" edge\"", " "}, "0"},
        // A name's own double quote is doubled: it cannot end the name early.
        {"SHOP", "we\"ird", {"Select * From \"we\"\"ird\" T", " ", " "}, {"Select Count(*) From \"we\"\"ird\"", " "}, "2"},
        {"DEMO", "customer.dbf", {"Select * From customer.dbf", " ", " "}, {"Select Count(*) From customer.dbf", " "}, "3"},
    };
    TestWindow& w = *window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table.toStdString());
        openTable(c.alias, c.table);
        EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
        script->errors.clear();
        EXPECT_EQ(lines(w.DataPage().QueryOrigem()), c.data);
        EXPECT_EQ(lines(w.DataPage().qryRecCount()), c.count);
        EXPECT_TRUE(w.DataPage().QueryOrigem().Active());
        EXPECT_FALSE(w.DataPage().qryRecCount().Active());
        EXPECT_EQ(w.State().CurrentTable, c.table);
        EXPECT_EQ(w.State().CurrentDatabase, c.alias);
        EXPECT_EQ(pnlTableName(w)->text(), " Table Name: " + c.table);
        EXPECT_EQ(dataCaption(), QString("Data - Records: ") + c.records);
        EXPECT_EQ(exportCaption(), "Export " + c.table);
        EXPECT_EQ(w.ActivePage(), TPage::Data);
        // The grid shows the rows of the table the text names.
        EXPECT_EQ(QString::number(DBGrid(w)->GridModel()->rowCount()), c.records);
    }
}

TEST_F(BrowserTest, FieldListsNumberNameTypeAndSizeEveryField) {
    TestWindow& w = *window;
    openTable("DEMO", "customer.dbf");
    const QStringList expected = {"01|ID|Integer|0", "02|NAME|String|20", "03|CITY|String|15", "04|AMOUNT|BCD|2"};
    EXPECT_EQ(rows(FieldList(w)), expected);
    QStringList origin;
    for (const QString& r : rows(CamposOrigem(w))) origin << r;
    EXPECT_EQ(origin, expected);  // the fourth cell is there, without a column to show it
    EXPECT_EQ(CamposOrigem(w)->columnCount(), 3);
    EXPECT_EQ(listEntries(order->SrcList), QStringList({"AMOUNT", "CITY", "ID", "NAME"}));

    // Numbers keep two digits at least and every digit past that.
    QString columns;
    for (int i = 1; i <= 101; ++i) columns += QString("%1c%2 INTEGER").arg(i > 1 ? ", " : "").arg(i);
    shop("CREATE TABLE wide(" + columns.toStdString() + ");");
    select(node({"SHOP"}));
    Atualizar1(w)->trigger();
    openTable("SHOP", "wide");
    const QStringList wide = rows(FieldList(w));
    ASSERT_EQ(wide.size(), 101);
    EXPECT_EQ(wide[0], "01|c1|Integer|0");
    EXPECT_EQ(wide[8], "09|c9|Integer|0");
    EXPECT_EQ(wide[9], "10|c10|Integer|0");
    EXPECT_EQ(wide[100], "101|c101|Integer|0");
}

TEST_F(BrowserTest, ReopeningATableReplacesItsFieldsSubtreeAndLeavesOtherTablesAlone) {
    TestWindow& w = *window;
    openTable("SHOP", "order items");
    openTable("SHOP", "customer");
    openTable("SHOP", "customer");
    QTreeWidgetItem* customer = node({"SHOP", "customer"});
    ASSERT_EQ(childTexts(customer), QStringList({"Fields"}));
    QTreeWidgetItem* fields = customer->child(0);
    EXPECT_EQ(NodeImageIndex(fields), tiFields);
    EXPECT_EQ(NodeSelectedIndex(fields), tiFields);
    EXPECT_EQ(childTexts(fields), QStringList({"id", "name", "city"}));
    EXPECT_EQ(NodeImageIndex(fields->child(2)), tiField);
    EXPECT_EQ(NodeSelectedIndex(fields->child(2)), tiField);
    EXPECT_EQ(childTexts(node({"SHOP", "order items", "Fields"})), QStringList({"n", "Last Name", "city"}));
    EXPECT_EQ(listEntries(order->SrcList), QStringList({"city", "id", "name"}));
    EXPECT_EQ(rows(FieldList(w)).size(), 3);
}

TEST_F(BrowserTest, WithoutTheFocusTheTreeKeepsTheTableButFollowsTheDatabase) {
    TestWindow& w = *window;
    openTable("DEMO", "customer.dbf");
    select(node({"SHOP"}));
    doubleClick();
    select(node({"SHOP", "customer"}));
    SQL(w)->setFocus();
    Abrir1(w)->trigger();
    // The database follows the node, the table name does not: DEMO's customer.dbf in SHOP.
    EXPECT_EQ(w.State().CurrentTable, "customer.dbf");
    EXPECT_EQ(w.State().CurrentDatabase, "SHOP");
    EXPECT_EQ(w.DataPage().QueryOrigem().DatabaseName(), "SHOP");
    EXPECT_EQ(lines(w.DataPage().QueryOrigem())[0], "Select * From customer.dbf");
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->errors[0].contains("customer.dbf")) << script->errors[0].toStdString();
}

TEST_F(BrowserTest, AFailedOpeningLeavesThePreviousTablesListsAndCount) {
    TestWindow& w = *window;
    openTable("SHOP", "customer");
    PanelCamposDestino(w)->show();
    select(node({"SHOP"}));
    shop("DROP TABLE empty;");
    select(node({"SHOP", "empty"}));
    TreeView(w)->setFocus();
    Abrir1(w)->trigger();
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->errors[0].contains("empty")) << script->errors[0].toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(w.DataPage().QueryOrigem().Active());
    EXPECT_TRUE(PanelCamposDestino(w)->isHidden());  // the close ran the after-close rule
    EXPECT_EQ(w.State().CurrentTable, "empty");
    EXPECT_EQ(pnlTableName(w)->text(), " Table Name: empty");
    EXPECT_EQ(lines(w.DataPage().QueryOrigem()), QStringList({"Select * From empty", " ", " "}));
    EXPECT_EQ(dataCaption(), "Data - Records: 4");
    EXPECT_EQ(exportCaption(), "Export customer");
    EXPECT_EQ(rows(FieldList(w)).size(), 3);
    EXPECT_EQ(node({"SHOP", "empty"})->childCount(), 0);

    // A later opening that works puts everything right, with no after-close of a closed query.
    Filtro(w)->setPlainText("kept");
    Filtro(w)->setFixedHeight(w.DataPage().FilterLineHeight());
    openTable("SHOP", "order items");
    EXPECT_EQ(Filtro(w)->toPlainText(), "kept");
    EXPECT_EQ(dataCaption(), "Data - Records: 3");
}

// The data query opens and then the record count fails (a view whose rows past the first window
// raise an error): no half of the open stays, the data query closes through its after-close rule,
// the error says why, and the table that was open before keeps its lists and count.
TEST_F(BrowserTest, ARecordCountThatFailsClosesTheDataQueryAndSaysWhy) {
    TestWindow& w = *window;
    shop("CREATE VIEW late_error AS WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 100001) "
         "SELECT i FROM c WHERE CASE WHEN i <= 100000 THEN 1 ELSE json('{') END;");
    openTable("SHOP", "customer");
    PanelCamposDestino(w)->show();
    openTable("SHOP", "late_error");
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->errors[0].startsWith("Cannot count the records of late_error: ")) << script->errors[0].toStdString();
    EXPECT_TRUE(script->errors[0].contains("malformed JSON")) << script->errors[0].toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(w.DataPage().QueryOrigem().Active());
    EXPECT_FALSE(w.DataPage().qryRecCount().Active());
    EXPECT_TRUE(PanelCamposDestino(w)->isHidden());
    EXPECT_EQ(dataCaption(), "Data - Records: 4");
    EXPECT_EQ(exportCaption(), "Export customer");
    EXPECT_EQ(rows(FieldList(w)).size(), 3);
    EXPECT_EQ(node({"SHOP", "late_error"})->childCount(), 0);

    openTable("SHOP", "customer");
    EXPECT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(w.DataPage().QueryOrigem().Active());
    EXPECT_EQ(dataCaption(), "Data - Records: 4");
}

TEST_F(BrowserTest, AnEmptyTableCountsZero) {
    openTable("SHOP", "empty");
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(dataCaption(), "Data - Records: 0");
    EXPECT_EQ(DBGrid(*window)->GridModel()->rowCount(), 0);
}

TEST_F(BrowserTest, TheReadersWarningsAreShownWhereTheTableOpens) {
    // Two records written by python3-dbf; the header then counts one, so the second is hidden.
    testsupport::ProcessResult w = testsupport::writeDbfCountingOneOfTwo(demoDir + "/short.dbf");
    ASSERT_EQ(w.exitCode, 0) << w.err;
    openTable("DEMO", "short.dbf");
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(dataCaption(), "Data - Records: 1");
    ASSERT_EQ(script->messages.size(), 1);
    EXPECT_TRUE(script->messages[0].startsWith("While reading short.dbf:\n")) << script->messages[0].toStdString();
    EXPECT_TRUE(script->messages[0].contains("short.dbf")) << script->messages[0].toStdString();
    // Told once: opening it again has nothing new to say.
    openTable("DEMO", "customer.dbf");
    openTable("DEMO", "short.dbf");
    EXPECT_EQ(script->messages.size(), 1);
}

// Qt's own progress dialog shows while a table opens long, the event loop runs meanwhile (the
// Cancel press reaches the dialog through it), and Cancel stops the open: the data page keeps
// the table that was open before, neither query is left open, and the next open works. The
// open is long either in its first row or in its record count.
TEST_F(BrowserTest, TheRealProgressDialogShowsWhileATableOpensAndItsCancelStopsTheOpen) {
    const char* kSlowRows = "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 50000000) SELECT i FROM c";
    const struct {
        const char* name;
        std::string view;
    } cases[] = {
        {"a first row found late", std::string("CREATE VIEW slow AS ") + kSlowRows + " WHERE i > 49999999;"},
        {"a first row at once, a long count", std::string("CREATE VIEW slow AS ") + kSlowRows + ";"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow& w = *window;
        shop("DROP VIEW IF EXISTS slow;" + c.view);
        openTable("SHOP", "customer");
        ASSERT_EQ(dataCaption(), "Data - Records: 4");

        auto qtDialogs = std::make_unique<QtProgressScript>();
        QtProgressScript* qt = qtDialogs.get();
        std::unique_ptr<forms::Dialogs> scripted = forms::SetDialogs(std::move(qtDialogs));
        CancelWhenShown cancel;
        openTable("SHOP", "slow");
        EXPECT_TRUE(cancel.pressed);
        EXPECT_EQ(cancel.label, "Opening the table...");
        EXPECT_EQ(qt->progressTexts, QStringList({"Opening the table..."}));
        EXPECT_EQ(qt->errors, QStringList({"Opening slow was cancelled."}));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(w.DataPage().QueryOrigem().Active());
        EXPECT_FALSE(w.DataPage().qryRecCount().Active());
        EXPECT_EQ(dataCaption(), "Data - Records: 4");
        EXPECT_EQ(rows(FieldList(w)).size(), 3);
        EXPECT_EQ(node({"SHOP", "slow"})->childCount(), 0);

        // The window is active again once the dialog has gone; the tree takes the focus back.
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

        openTable("SHOP", "customer");
        EXPECT_EQ(qt->errors.size(), 1);
        EXPECT_TRUE(w.DataPage().QueryOrigem().Active());
        EXPECT_EQ(dataCaption(), "Data - Records: 4");
        forms::SetDialogs(std::move(scripted));
    }
}

// A table file whose open is long in the file layer itself (counting the live records of a large
// dBASE table, which reads every record's flag in one call) shows Qt's progress dialog too, and
// its Cancel stops the count: the table open before stays, neither query is left open.
TEST_F(BrowserTest, TheRealProgressDialogShowsWhileATableFileCountsItsRecordsAndItsCancelStopsIt) {
    // 2,000,000 records of 32 bytes, all but the first left as a hole in a sparse file.
    testsupport::ProcessResult made = testsupport::runPython(
        "import dbf, os, struct, sys\n"
        "t = dbf.Table(sys.argv[1], 'NAME C(31)', dbf_type='db3')\n"
        "t.open(dbf.READ_WRITE)\n"
        "t.append({'name': 'first'})\n"
        "t.close()\n"
        "with open(sys.argv[1], 'r+b') as f:\n"
        "    header, length = struct.unpack('<HH', f.read(12)[8:12])\n"
        "    f.seek(4)\n"
        "    f.write(struct.pack('<I', 2000000))\n"
        "    f.truncate(header + 2000000 * length)\n",
        {demoDir + "/big.dbf"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    TestWindow& w = *window;
    openTable("DEMO", "customer.dbf");
    const QString caption = dataCaption();

    auto qtDialogs = std::make_unique<QtProgressScript>();
    QtProgressScript* qt = qtDialogs.get();
    std::unique_ptr<forms::Dialogs> scripted = forms::SetDialogs(std::move(qtDialogs));
    CancelWhenShown cancel;
    openTable("DEMO", "big.dbf");
    EXPECT_TRUE(cancel.pressed);
    EXPECT_EQ(qt->progressTexts, QStringList({"Opening the table..."}));
    EXPECT_EQ(qt->errors, QStringList({"Opening big.dbf was cancelled."}));
    EXPECT_FALSE(w.DataPage().QueryOrigem().Active());
    EXPECT_FALSE(w.DataPage().qryRecCount().Active());
    EXPECT_EQ(dataCaption(), caption);
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    openTable("DEMO", "customer.dbf");
    EXPECT_EQ(qt->errors.size(), 1);
    EXPECT_TRUE(w.DataPage().QueryOrigem().Active());
    EXPECT_EQ(dataCaption(), caption);
    forms::SetDialogs(std::move(scripted));
}
