// The status bar through the real window: the database in force and its driver, the open table
// and its record count, the filter that stays in force after the filter line is hidden,
// "Transaction" while one is open, and the row count of an SQL result.
#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>

#include "browser_fixture.h"

using namespace formstest;
using namespace forms;

namespace {

class StatusBarTest : public BrowserTest {
protected:
    // The part's text, empty while it is hidden.
    QString part(const char* name) const {
        QLabel* label = Control<QLabel>(*window, name);
        return label->isHidden() ? QString() : label->text();
    }
    void filter(const QString& text) {
        script->inputAnswers = {text};
        Filtrartabela1(*window)->trigger();
    }
    void runSQL(const QString& text) {
        SQL(*window)->setPlainText(text);
        sbExecSQL(*window)->click();
    }
    std::string errors() const { return script->errors.join('\n').toStdString(); }
};

}  // namespace

TEST_F(StatusBarTest, TellsTheDatabaseWhereSQLRunsWithItsDriver) {
    EXPECT_EQ(part("stDatabase"), "");
    openTable("SHOP", "customer");
    EXPECT_EQ(part("stDatabase"), "SHOP (SQLITE)");
    // Opening DEMO's table after SHOP was selected makes DEMO the current database, though the
    // window's caption still names SHOP.
    openTable("DEMO", "customer.dbf");
    select(node({"SHOP"}));
    EXPECT_EQ(part("stDatabase"), "SHOP (SQLITE)");
    select(node({"DEMO", "customer.dbf"}));
    TreeView(*window)->setFocus();
    doubleClick();
    EXPECT_TRUE(window->windowTitle().endsWith("SHOP"));
    EXPECT_EQ(window->State().CurrentDatabase, "DEMO");
    EXPECT_EQ(part("stDatabase"), "DEMO (STANDARD)");
    EXPECT_TRUE(script->errors.isEmpty()) << errors();
}

TEST_F(StatusBarTest, TellsTheOpenTableAndItsCountUntilItCloses) {
    TestWindow& w = *window;
    EXPECT_EQ(part("stTable"), "");
    EXPECT_EQ(part("stRecords"), "");
    openTable("SHOP", "customer");
    EXPECT_EQ(part("stTable"), "Table: customer");
    EXPECT_EQ(part("stRecords"), "Records: 4");
    script->questionAnswers = {true};
    dbNav(w)->BtnClick(widgets::nbDelete);
    EXPECT_EQ(part("stRecords"), "Records: 3");
    w.DataPage().QueryOrigem().Close();
    EXPECT_EQ(part("stTable"), "");
    EXPECT_EQ(part("stRecords"), "");
    EXPECT_TRUE(script->errors.isEmpty()) << errors();
}

TEST_F(StatusBarTest, TellsTheFilterInForceAfterTheFilterLineIsHidden) {
    TestWindow& w = *window;
    openTable("SHOP", "customer");
    EXPECT_EQ(part("stFilter"), "");
    filter("city = 'Lisboa'");
    EXPECT_EQ(part("stFilter"), "Filter: city = 'Lisboa'");
    EXPECT_EQ(part("stRecords"), "Records: 2");
    // A refresh closes and reopens the data query: the filter line goes, the filter stays.
    dbNav(w)->BtnClick(widgets::nbRefresh);
    EXPECT_EQ(Filtro(w)->toPlainText(), "");
    EXPECT_EQ(lines(w.DataPage().QueryOrigem())[1], "WHERE city = 'Lisboa'");
    EXPECT_EQ(part("stFilter"), "Filter: city = 'Lisboa'");

    LimparFiltro1(w)->trigger();
    EXPECT_EQ(part("stFilter"), "");
    // A rejected filter falls back to the whole table: no filter is in force.
    filter("no_such_column = 1");
    EXPECT_FALSE(script->errors.isEmpty());
    EXPECT_EQ(part("stFilter"), "");
    // Reopening the table drops the filter.
    filter("id > 2");
    openTable("SHOP", "customer");
    EXPECT_EQ(part("stFilter"), "");
}

TEST_F(StatusBarTest, TellsATransactionWhileOneIsOpen) {
    TestWindow& w = *window;
    openTable("SHOP", "customer");
    EXPECT_EQ(part("stTransaction"), "");
    btnStartTrans(w)->click();
    EXPECT_EQ(part("stTransaction"), "Transaction");
    btnCommit(w)->click();
    EXPECT_EQ(part("stTransaction"), "");
    btnStartTrans(w)->click();
    btnRollBack(w)->click();
    EXPECT_EQ(part("stTransaction"), "");
    EXPECT_TRUE(script->errors.isEmpty()) << errors();
}

TEST_F(StatusBarTest, TellsTheRowCountOfAnSQLResult) {
    openTable("SHOP", "customer");
    window->SetActivePage(TPage::SQL);
    struct Case {
        const char* sql;
        const char* shown;
    } cases[] = {
        {"SELECT * FROM customer", "Result rows: 4"},
        {"SELECT * FROM customer WHERE id < 0", "Result rows: 0"},
        // A statement without a result set shows no count, not the last one.
        {"UPDATE customer SET city = city", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        runSQL(QString::fromLatin1(c.sql));
        EXPECT_TRUE(script->errors.isEmpty()) << errors();
        EXPECT_EQ(part("stResultRows"), c.shown);
    }
    // A big result is not read to its end for the count: the rows read so far, "or more".
    runSQL("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 200000) SELECT i FROM c");
    EXPECT_TRUE(part("stResultRows").startsWith("Result rows: ")) << part("stResultRows").toStdString();
    EXPECT_TRUE(part("stResultRows").endsWith(" or more")) << part("stResultRows").toStdString();

    runSQL("SELECT * FROM customer");
    runSQL("SELECT * FROM no_such_table");
    EXPECT_FALSE(script->errors.isEmpty());
    EXPECT_EQ(part("stResultRows"), "");
}
