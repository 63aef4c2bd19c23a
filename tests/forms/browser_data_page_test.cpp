// The data page: the filter (good, empty, rejected, cancelled, too long for one line, refused
// when it would end the statement), clearing it, the navigator's reload and recount, and
// transactions on SQLite and on dBASE tables.
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "browser_fixture.h"
#include "widgets/db_grid_model.h"

using namespace formstest;
using namespace forms;

namespace {

class DataPageTest : public BrowserTest {
protected:
    void filter(const std::optional<QString>& text) {
        script->inputAnswers = {text};
        Filtrartabela1(*window)->trigger();
    }
    std::string errors() const { return script->errors.join('\n').toStdString(); }
};

}  // namespace

TEST_F(DataPageTest, AFilterRewritesLineOneOfBothQueriesAndNamesItselfAboveTheGrid) {
    TestWindow& w = *window;
    openTable("SHOP", "customer");
    PanelCamposDestino(w)->show();
    filter(QString("city = 'Lisboa'"));
    EXPECT_TRUE(script->errors.isEmpty()) << errors();
    ASSERT_EQ(script->inputs.size(), 1u);
    EXPECT_EQ(script->inputs[0].caption, "Filtering table customer");
    EXPECT_EQ(script->inputs[0].prompt, "Type the filter to apply:");
    EXPECT_EQ(script->inputs[0].shownValue, "");
    EXPECT_EQ(lines(w.DataPage().QueryOrigem()), QStringList({"Select * From customer", "WHERE city = 'Lisboa'", " "}));
    EXPECT_EQ(lines(w.DataPage().qryRecCount()), QStringList({"Select Count(*) From customer", "WHERE city = 'Lisboa'"}));
    EXPECT_EQ(gridRows(), QStringList({"1|Ana|Lisboa", "4|Diego|Lisboa"}));
    EXPECT_EQ(dataCaption(), "Data - Records: 2");
    EXPECT_EQ(Filtro(w)->toPlainText(), "Filter: city = 'Lisboa'");
    EXPECT_EQ(Filtro(w)->height(), w.DataPage().FilterLineHeight());
    EXPECT_TRUE(PanelCamposDestino(w)->isHidden());  // the filter's own close ran the rule
    EXPECT_EQ(w.State().LastFilter, "city = 'Lisboa'");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The next prompt offers the last filter; cancelling it changes nothing.
    filter(std::nullopt);
    EXPECT_EQ(script->inputs[1].shownValue, "city = 'Lisboa'");
    EXPECT_EQ(lines(w.DataPage().QueryOrigem())[1], "WHERE city = 'Lisboa'");
    EXPECT_EQ(Filtro(w)->height(), w.DataPage().FilterLineHeight());

    // Clearing goes back to every row and recounts.
    LimparFiltro1(w)->trigger();
    EXPECT_EQ(lines(w.DataPage().QueryOrigem())[1], " ");
    EXPECT_EQ(lines(w.DataPage().qryRecCount())[1], " ");
    EXPECT_EQ(gridRows().size(), 4);
    EXPECT_EQ(dataCaption(), "Data - Records: 4");
    EXPECT_EQ(Filtro(w)->toPlainText(), "");
    EXPECT_EQ(Filtro(w)->height(), 0);
    EXPECT_EQ(Filtro(w)->focusPolicy(), Qt::NoFocus);  // Tab passes over the hidden line
    EXPECT_EQ(w.State().LastFilter, "city = 'Lisboa'");

    // Reopening the table drops the filter, and the prompt still offers the last one.
    filter(QString("id > 2"));
    openTable("SHOP", "customer");
    EXPECT_EQ(lines(w.DataPage().QueryOrigem())[1], " ");
    EXPECT_EQ(gridRows().size(), 4);
    filter(std::nullopt);
    EXPECT_EQ(script->inputs.back().shownValue, "id > 2");
}

TEST_F(DataPageTest, AnEmptyOrRejectedFilterFallsBackToTheWholeTableAndIsReported) {
    TestWindow& w = *window;
    openTable("SHOP", "customer");
    filter(QString("id > 2"));
    ASSERT_EQ(dataCaption(), "Data - Records: 2");
    for (const QString& bad : {QString(""), QString("nosuchfield = 1")}) {
        SCOPED_TRACE(bad.toStdString());
        script->errors.clear();
        filter(bad);
        ASSERT_EQ(script->errors.size(), 1);
        EXPECT_EQ(lines(w.DataPage().QueryOrigem())[1], " ");
        EXPECT_EQ(lines(w.DataPage().qryRecCount())[1], " ");
        EXPECT_TRUE(w.DataPage().QueryOrigem().Active());
        EXPECT_EQ(gridRows().size(), 4);
        EXPECT_EQ(dataCaption(), "Data - Records: 4");
        EXPECT_EQ(Filtro(w)->toPlainText(), "");
        EXPECT_EQ(Filtro(w)->height(), 0);
        EXPECT_EQ(w.State().LastFilter, bad);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_TRUE(script->errors[0].contains("nosuchfield")) << errors();
    filter(std::nullopt);
    EXPECT_EQ(script->inputs.back().shownValue, "nosuchfield = 1");  // offered again, unchanged
}

TEST_F(DataPageTest, TheCorrelationNameFiltersTheDataButFailsTheCountSoBothLoseTheFilter) {
    TestWindow& w = *window;
    openTable("SHOP", "order items");
    filter(QString("T.n > 1"));
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->errors[0].contains("T.n")) << errors();
    EXPECT_EQ(lines(w.DataPage().QueryOrigem())[1], " ");
    EXPECT_EQ(gridRows().size(), 3);
    EXPECT_EQ(dataCaption(), "Data - Records: 3");
}

TEST_F(DataPageTest, AFilterThatWouldEndTheStatementIsRefusedAndRunsNothing) {
    TestWindow& w = *window;
    openTable("SHOP", "customer");
    filter(QString("1=1; DELETE FROM customer; SELECT * FROM customer"));
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->errors[0].contains("';'")) << errors();
    EXPECT_EQ(shop("SELECT count(*) FROM customer;"), "4\n");
    EXPECT_EQ(lines(w.DataPage().QueryOrigem())[1], " ");
    // A ';' inside a quoted text is part of the condition.
    script->errors.clear();
    filter(QString("name <> 'a;b'"));
    EXPECT_TRUE(script->errors.isEmpty()) << errors();
    EXPECT_EQ(dataCaption(), "Data - Records: 4");
}

TEST_F(DataPageTest, ALongFilterWrapsAndTheLineGrowsALineOfItsFontAtATime) {
    TestWindow& w = *window;
    openTable("SHOP", "customer");
    QString condition = "id > 0";
    for (int i = 0; i < 40; ++i) condition += QString(" and name <> 'someone number %1'").arg(i);
    filter(condition);
    ASSERT_TRUE(script->errors.isEmpty()) << errors();
    // The line follows the desktop's font: its step is that font's line spacing, not fixed pixels.
    const int line = w.DataPage().FilterLineHeight();
    EXPECT_EQ(Filtro(w)->font().family(), QApplication::font().family());
    EXPECT_EQ(Filtro(w)->font().pointSizeF(), QApplication::font().pointSizeF());
    EXPECT_EQ(line, QFontMetrics(QApplication::font()).lineSpacing());
    EXPECT_GE(Filtro(w)->height(), 3 * line);
    EXPECT_EQ(Filtro(w)->height() % line, 0);
    EXPECT_EQ(dataCaption(), "Data - Records: 4");
}

TEST_F(DataPageTest, FilterAndClearDoNothingWhileTheDataQueryIsClosed) {
    TestWindow& w = *window;
    Filtrartabela1(w)->trigger();  // no prompt: an unscripted one would fail the test
    LimparFiltro1(w)->trigger();
    Order(w)->trigger();
    EXPECT_TRUE(script->inputs.empty());
    EXPECT_TRUE(script->modalShown.empty());
    EXPECT_TRUE(script->errors.isEmpty());
}

TEST_F(DataPageTest, DeleteAndPostThroughTheNavigatorReloadAndRecount) {
    TestWindow& w = *window;
    openTable("SHOP", "customer");
    filter(QString("city = 'Lisboa'"));
    w.DataPage().QueryOrigem().Last();

    // Declined: nothing is deleted, yet the data is reloaded and counted afresh, here after
    // another program added a row.
    shop("INSERT INTO customer VALUES(5, 'Eva', 'Lisboa');");
    script->questionAnswers = {false};
    dbNav(w)->BtnClick(widgets::nbDelete);
    EXPECT_EQ(script->questions, QStringList({"Delete record?"}));
    EXPECT_EQ(dataCaption(), "Data - Records: 3");
    EXPECT_EQ(w.DataPage().QueryOrigem().CurrentIndex(), 0);  // reloaded

    script->questionAnswers = {true};
    dbNav(w)->BtnClick(widgets::nbDelete);
    EXPECT_TRUE(script->errors.isEmpty()) << errors();
    EXPECT_EQ(shop("SELECT group_concat(id) FROM customer;"), "2,3,4,5\n");
    EXPECT_EQ(dataCaption(), "Data - Records: 2");  // with the filter in force
    EXPECT_EQ(lines(w.DataPage().qryRecCount())[1], "WHERE city = 'Lisboa'");
    EXPECT_EQ(Filtro(w)->height(), 0);                // the reload emptied the filter line

    // Post: the row is written, the data reloaded, the grid on the first row.
    w.DataPage().QueryOrigem().Last();
    dbNav(w)->BtnClick(widgets::nbEdit);
    w.DataPage().QueryOrigem().FieldByName("name").SetValue(db::Value::string("Evita"));
    dbNav(w)->BtnClick(widgets::nbPost);
    EXPECT_TRUE(script->errors.isEmpty()) << errors();
    EXPECT_EQ(shop("SELECT name FROM customer WHERE id = 5;"), "Evita\n");
    EXPECT_EQ(w.DataPage().QueryOrigem().CurrentIndex(), 0);
    EXPECT_EQ(DBGrid(w)->currentIndex().row(), 0);
    EXPECT_EQ(dataCaption(), "Data - Records: 2");
}

TEST_F(DataPageTest, RefreshReloadsButLeavesTheCountAndRowsPostedInTheGridDoNotRecount) {
    TestWindow& w = *window;
    openTable("SHOP", "customer");
    shop("INSERT INTO customer VALUES(5, 'Eva', 'Evora');");
    w.DataPage().QueryOrigem().Last();
    dbNav(w)->BtnClick(widgets::nbRefresh);
    EXPECT_TRUE(script->errors.isEmpty()) << errors();
    EXPECT_EQ(gridRows().size(), 5);
    EXPECT_EQ(w.DataPage().QueryOrigem().CurrentIndex(), 0);  // reopened, not the navigator's own refresh
    EXPECT_EQ(dataCaption(), "Data - Records: 4");

    // A row deleted with the grid's own key neither reloads nor recounts.
    DBGrid(w)->setFocus();
    DBGrid(w)->setCurrentIndex(DBGrid(w)->GridModel()->index(4, 0));
    script->questionAnswers = {true};
    QTest::keyClick(DBGrid(w), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(shop("SELECT count(*) FROM customer;"), "4\n");
    EXPECT_EQ(dataCaption(), "Data - Records: 4");
}

TEST_F(DataPageTest, ARolledBackDeleteComesBackAndACommittedOneStaysGone) {
    TestWindow& w = *window;
    openTable("SHOP", "customer");
    btnStartTrans(w)->click();
    EXPECT_TRUE(script->errors.isEmpty()) << errors();
    EXPECT_FALSE(btnStartTrans(w)->isEnabled());
    EXPECT_TRUE(btnCommit(w)->isEnabled() && btnRollBack(w)->isEnabled());
    EXPECT_FALSE(TreeView(w)->isEnabled());
    EXPECT_EQ(w.DataPage().QueryOrigem().Database()->TransIsolation(), db::tiReadCommitted);

    script->questionAnswers = {true};
    dbNav(w)->BtnClick(widgets::nbDelete);
    EXPECT_EQ(dataCaption(), "Data - Records: 3");
    EXPECT_EQ(shop("SELECT count(*) FROM customer;"), "4\n");  // not yet for anyone else
    btnRollBack(w)->click();
    EXPECT_TRUE(script->errors.isEmpty()) << errors();
    EXPECT_TRUE(btnStartTrans(w)->isEnabled());
    EXPECT_FALSE(btnCommit(w)->isEnabled() || btnRollBack(w)->isEnabled());
    EXPECT_TRUE(TreeView(w)->isEnabled());
    EXPECT_EQ(gridRows().size(), 4);
    EXPECT_EQ(dataCaption(), "Data - Records: 3");  // roll back does not recount

    btnStartTrans(w)->click();
    script->questionAnswers = {true};
    dbNav(w)->BtnClick(widgets::nbDelete);
    btnCommit(w)->click();
    EXPECT_TRUE(script->errors.isEmpty()) << errors();
    EXPECT_EQ(shop("SELECT group_concat(id) FROM customer;"), "2,3,4\n");
    EXPECT_TRUE(TreeView(w)->isEnabled());
}

TEST_F(DataPageTest, ATransactionOnLocalTableFilesRunsAtDirtyReadAndRollsBack) {
    TestWindow& w = *window;
    openTable("DEMO", "customer.dbf");
    ASSERT_TRUE(script->errors.isEmpty()) << errors();
    btnStartTrans(w)->click();
    ASSERT_TRUE(script->errors.isEmpty()) << errors();
    EXPECT_EQ(w.DataPage().QueryOrigem().Database()->TransIsolation(), db::tiDirtyRead);
    filter(QString("CITY = 'Koeln'"));
    EXPECT_EQ(dataCaption(), "Data - Records: 1");
    script->questionAnswers = {true};
    dbNav(w)->BtnClick(widgets::nbDelete);
    EXPECT_EQ(dataCaption(), "Data - Records: 0");
    btnRollBack(w)->click();
    EXPECT_TRUE(script->errors.isEmpty()) << errors();
    EXPECT_EQ(gridRows().size(), 1);  // the filter stays in force across the reopen
    EXPECT_EQ(dbfRead("customer.dbf"), "1|Ana|Lisboa|15.75\n2|Bernd|Koeln|3.0\n3|Chloe|Lyon|-4.2\n");
}

TEST_F(DataPageTest, TheTransactionButtonsActOnlyWhereThereIsAConnection) {
    TestWindow& w = *window;
    // Nothing opened yet: no connection, nothing to start.
    btnStartTrans(w)->click();
    EXPECT_TRUE(btnStartTrans(w)->isEnabled());
    EXPECT_TRUE(TreeView(w)->isEnabled());
    EXPECT_TRUE(script->errors.isEmpty()) << errors();

    // A transaction ended elsewhere (COMMIT on the same connection) puts the buttons back.
    openTable("SHOP", "customer");
    btnStartTrans(w)->click();
    w.DataPage().QueryOrigem().Database()->Commit();
    btnCommit(w)->click();
    EXPECT_TRUE(btnStartTrans(w)->isEnabled());
    EXPECT_FALSE(btnCommit(w)->isEnabled());
    EXPECT_TRUE(TreeView(w)->isEnabled());

    // A reopen that fails inside a transaction leaves the query closed; roll back still ends the
    // transaction on its connection and opens the data again.
    btnStartTrans(w)->click();
    script->questionAnswers = {true};
    dbNav(w)->BtnClick(widgets::nbDelete);
    w.DataPage().QueryOrigem().Close();
    btnRollBack(w)->click();
    EXPECT_TRUE(script->errors.isEmpty()) << errors();
    EXPECT_TRUE(TreeView(w)->isEnabled());
    EXPECT_TRUE(w.DataPage().QueryOrigem().Active());
    EXPECT_EQ(gridRows().size(), 4);
}
