// The main window at start-up: its state, its inventory of menus, the page change rules, and a
// configuration that cannot be read.
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "db/core/session.h"
#include "forms/main/tree_nodes.h"
#include "forms_fixture.h"

using namespace formstest;

namespace {

QStringList pageCaptions(QTabWidget* pages) {
    QStringList captions;
    for (int i = 0; i < pages->count(); ++i)
        if (pages->isTabVisible(i)) captions << pages->tabText(i);
    return captions;
}

// "caption|shortcut" per item, "-" for a separator, in menu order.
QStringList menuItems(QMenu* menu) {
    QStringList items;
    for (QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-")
                                   : a->text() + QLatin1Char('|') + a->shortcut().toString());
    return items;
}

void clickTab(TfrmTabulark& w, QWidget* page) {
    QTabBar* bar = w.PageControl->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(w.PageControl->indexOf(page)).center());
}

}  // namespace

TEST_F(WindowTest, StartsOnTheFieldsPageWithTheAliasesAndEverythingElseAtRest) {
    FakeEngine::install({"STANDARD", "SQLITE"});
    writeAliases("[SHOP]\nDRIVER=SQLITE\nPATH=x\n[DEMO]\nDRIVER=STANDARD\nPATH=.\n");
    TestWindow& w = createWindow();

    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(w.windowTitle(), "Tabulark");
    EXPECT_EQ(w.ActivePage(), w.tsFieldsList);
    EXPECT_EQ(pageCaptions(w.PageControl), QStringList({"Fields", "Data", "Export", "SQL"}));
    EXPECT_EQ(root()->text(0), "Databases");
    EXPECT_EQ(childTexts(root()), QStringList({"DEMO", "SHOP"}));
    QStringList databases;
    for (int i = 0; i < w.cbBancos->count(); ++i) databases << w.cbBancos->itemText(i);
    EXPECT_EQ(databases, QStringList({"DEMO", "SHOP"}));
    EXPECT_EQ(w.cbBancos->currentIndex(), -1);

    EXPECT_TRUE(w.CurrentDatabase.isEmpty());
    EXPECT_TRUE(w.CurrentTable.isEmpty());
    EXPECT_EQ(w.TreeAction, 0);
    ASSERT_NE(w.SQLHistory, nullptr);
    EXPECT_TRUE(w.SQLHistory->isEmpty());
    EXPECT_EQ(w.SQLHistoryIndex, -1);
    EXPECT_TRUE(w.LastFilter.isEmpty() && w.LastSearch.isEmpty() && w.DraggedCaption.isEmpty());
    EXPECT_TRUE(db::TSession::Default().SQLHourGlass);

    EXPECT_TRUE(w.PanelCamposDestino->isHidden());
    EXPECT_FALSE(w.sbListaSQL->isEnabled());
    EXPECT_FALSE(w.sbDeletaSQL->isEnabled());
    EXPECT_TRUE(w.sbExecSQL->isEnabled() && w.sbSave->isEnabled());
    EXPECT_TRUE(w.btnStartTrans->isEnabled());
    EXPECT_FALSE(w.btnCommit->isEnabled());
    EXPECT_FALSE(w.btnRollBack->isEnabled());
    EXPECT_FALSE(w.rgBatMode->isEnabled());
    EXPECT_EQ(w.rgBatModeItems->checkedId(), 2);
    EXPECT_EQ(w.rgBatModeItems->checkedButton()->text(), "Copy Records");
    EXPECT_TRUE(w.pnlTableName->text().isEmpty());
    EXPECT_EQ(w.Filtro->toPlainText(), "");
    EXPECT_TRUE(w.QueryOrigem.RequestLive);
    EXPECT_FALSE(w.ExecSQL.RequestLive);
    EXPECT_EQ(w.DataSource.DataSet(), &w.QueryOrigem);
    EXPECT_EQ(w.dsExecSQL.DataSet(), &w.ExecSQL);
    EXPECT_EQ(w.dbNav->DataSource(), &w.DataSource);
    EXPECT_EQ(w.DBGrid->DataSource(), &w.DataSource);
    EXPECT_EQ(w.DBGrid2->DataSource(), &w.dsExecSQL);
}

TEST_F(WindowTest, MenusHoldTheirItemsInOrderWithTheirShortcuts) {
    TestWindow& w = createWindow();
    struct Case {
        QMenu* menu;
        QStringList items;
    };
    const Case cases[] = {
        {w.PopupMenuTreeView,
         {"&Open|F2", "&Close|F3", "&Update|F5", "-", "&Search ...|Ctrl+S", "Search Again |Ctrl+A", "-",
          "About ...|"}},
        {w.PopupMenuTableData,
         {"Filter Table ...|", "Clear Filter|", "Export ...|", "-", "Order ...|", "Paste SQL to SQL Editor|", "-",
          "About ...|"}},
        {w.PopupMenuComboTabelas, {"&Clear|"}},
        {w.PopupMenuCamposDestino, {"Clear Association|", "Clear All|"}},
        {w.PopupMenuCamposOrigem, {"Select All|", "Clear Selection|"}},
        {w.ppmnSQLAux,
         {"Select|", "From|", "Where|", "Order By|", "Group By|", "Having|", "Union|", "-", "Save SQL to file ...|",
          "Load SQL from file ...|"}},
    };
    for (const Case& c : cases) EXPECT_EQ(menuItems(c.menu), c.items) << c.menu->objectName().toStdString();
}

TEST_F(WindowTest, NoAliasConfiguredLeavesOnlyTheRoot) {
    TestWindow& w = createWindow();
    EXPECT_TRUE(script->errors.isEmpty());
    ASSERT_EQ(w.TreeView->topLevelItemCount(), 1);
    EXPECT_EQ(root()->text(0), "Databases");
    EXPECT_EQ(root()->childCount(), 0);
    EXPECT_EQ(forms::NodeImageIndex(root()), forms::tiRoot);
    EXPECT_EQ(w.cbBancos->count(), 0);
    EXPECT_EQ(w.ActivePage(), w.tsFieldsList);
    EXPECT_EQ(w.FieldList->topLevelItemCount(), 0);
}

TEST_F(WindowTest, AnUnreadableConfigurationIsReportedAndTheWindowStillComesUp) {
    struct Case {
        const char* what;
        bool writeFile;
        std::string text;
    };
    const Case cases[] = {
        {"missing file", false, ""},
        {"malformed file", true, "[SHOP]\nDRIVER=SQLITE\nthis line is not a key\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(std::string("conf-") + (c.writeFile ? "bad" : "none") + ".ini");
        if (c.writeFile) testsupport::writeFile(path, c.text);
        ::setenv("TABULARK_ALIASES", path.c_str(), 1);
        script->errors.clear();
        TestWindow& w = createWindow();

        ASSERT_EQ(script->errors.size(), 1);
        EXPECT_TRUE(script->errors[0].contains(QString::fromStdString(path))) << script->errors[0].toStdString();
        EXPECT_EQ(w.TreeView->topLevelItemCount(), 0);
        EXPECT_EQ(w.cbBancos->count(), 0);
        EXPECT_EQ(w.ActivePage(), w.tsSQL);  // the page the layout stores
        ASSERT_NE(w.SQLHistory, nullptr);
        EXPECT_EQ(w.SQLHistoryIndex, -1);
        EXPECT_TRUE(w.PanelCamposDestino->isHidden());
        EXPECT_EQ(w.windowTitle(), "Tabulark");

        // With no root, a search finds nothing and the tree's actions do nothing.
        script->inputAnswers = {QString("data")};
        w.Search1->trigger();
        EXPECT_EQ(w.TreeView->currentItem(), nullptr);
        w.Abrir1->trigger();
        EXPECT_EQ(script->errors.size(), 1);
        window.reset();
    }
}

TEST_F(WindowTest, ClickingATabRunsThePageRulesAndSettingAPageByProgramDoesNot) {
    FakeEngine::install({"SQLITE"});
    writeAliases("[SHOP]\nDRIVER=SQLITE\nPATH=x\n[ZOO]\nDRIVER=SQLITE\nPATH=x\n");
    TestWindow& w = createWindow();
    w.show();
    QApplication::setActiveWindow(&w);

    // "Export" clears the destination table's name and the database choice, every time.
    for (int round = 0; round < 2; ++round) {
        w.cbTabela->setEditText("customer.db");
        w.cbBancos->setCurrentIndex(1);
        clickTab(w, round == 0 ? w.tsExportar : w.tsTableData);
        if (round == 1) clickTab(w, w.tsExportar);
        EXPECT_EQ(w.ActivePage(), w.tsExportar);
        EXPECT_EQ(w.cbTabela->currentText(), "");
        EXPECT_EQ(w.cbBancos->currentIndex(), -1);
        EXPECT_EQ(w.cbBancos->currentText(), "");
        EXPECT_EQ(w.cbBancos->count(), 2);
    }

    // Reaching the page by program does not run the rule.
    w.SetActivePage(w.tsFieldsList);
    w.cbTabela->setEditText("kept");
    w.SetActivePage(w.tsExportar);
    EXPECT_EQ(w.cbTabela->currentText(), "kept");

    // "SQL" focuses the editor and selects its whole text.
    w.SQL->setPlainText("select *\nfrom customer");
    QTextCursor caret = w.SQL->textCursor();
    caret.setPosition(3);
    w.SQL->setTextCursor(caret);
    clickTab(w, w.tsSQL);
    EXPECT_EQ(w.ActivePage(), w.tsSQL);
    EXPECT_TRUE(w.SQL->hasFocus());
    EXPECT_EQ(w.SQL->textCursor().selectedText(), QString("select *") + QChar::ParagraphSeparator + "from customer");

    // "Fields" and "Data" change nothing but the page.
    w.cbTabela->setEditText("still here");
    clickTab(w, w.tsFieldsList);
    clickTab(w, w.tsTableData);
    EXPECT_EQ(w.ActivePage(), w.tsTableData);
    EXPECT_EQ(w.cbTabela->currentText(), "still here");
}

TEST_F(WindowTest, NoActivePageShowsNoTabUntilTheUserPicksOne) {
    TestWindow& w = createWindow();
    w.SetActivePage(nullptr);
    EXPECT_EQ(w.ActivePage(), nullptr);
    EXPECT_EQ(pageCaptions(w.PageControl), QStringList({"Fields", "Data", "Export", "SQL"}));
    w.show();
    clickTab(w, w.tsFieldsList);
    EXPECT_EQ(w.ActivePage(), w.tsFieldsList);
}

TEST_F(WindowTest, ClosingTheWindowFreesTheHistory) {
    TestWindow& w = createWindow();
    w.SQLHistory->append("select 1");
    w.FormDestroy(&w);
    EXPECT_EQ(w.SQLHistory, nullptr);
}
