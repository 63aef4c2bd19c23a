// The main window at start-up: its state, its inventory of menus, the page change rules, and a
// configuration that cannot be read.
#include <QAbstractButton>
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

// Lists the captions in tab order and leaves out hidden tabs, so a page that exists but is not
// offered to the user would be missing from the result.
QStringList pageCaptions(QTabWidget* pages) {
    QStringList captions;
    for (int i = 0; i < pages->count(); ++i)
        if (pages->isTabVisible(i)) captions << pages->tabText(i);
    return captions;
}

// "caption|shortcut" per item, "-" for a separator, in menu order.
QStringList menuItems(QMenu* menu) {
    QStringList items;
    // Texts are taken as stored, with their ampersands and trailing spaces: "&Open" with F2
    // becomes "&Open|F2", and an action without a shortcut ends in a bare "|".
    for (QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-")
                                   : a->text() + QLatin1Char('|') + a->shortcut().toString());
    return items;
}

// Sends a real mouse click to the centre of the page's tab, so the change takes the user's path
// and not that of SetActivePage. The tab's rectangle comes from the laid-out bar, and the tests
// that call this show the window first.
void clickTab(TfrmTabulark& w, QWidget* page) {
    QTabBar* bar = PageControl(w)->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(PageControl(w)->indexOf(page)).center());
}

}  // namespace

TEST_F(WindowTest, StartsOnTheFieldsPageWithTheAliasesAndEverythingElseAtRest) {
    FakeEngine::install({"STANDARD", "SQLITE"});
    // SHOP is written before DEMO on purpose: the tree and the database list are both expected in
    // alphabetical order, not in the order of the file.
    writeAliases("[SHOP]\nDRIVER=SQLITE\nPATH=x\n[DEMO]\nDRIVER=STANDARD\nPATH=.\n");
    TestWindow& w = createWindow();

    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(w.windowTitle(), "Tabulark");
    EXPECT_EQ(w.ActivePage(), TPage::Fields);
    EXPECT_EQ(pageCaptions(PageControl(w)), QStringList({"Fields", "Data", "Export", "SQL"}));
    EXPECT_EQ(root()->text(0), "Databases");
    EXPECT_EQ(childTexts(root()), QStringList({"DEMO", "SHOP"}));
    QStringList databases;
    for (int i = 0; i < cbBancos(w)->count(); ++i) databases << cbBancos(w)->itemText(i);
    EXPECT_EQ(databases, QStringList({"DEMO", "SHOP"}));
    // The list is filled but nothing is chosen in it; -1 is the combo box's index for no
    // selection.
    EXPECT_EQ(cbBancos(w)->currentIndex(), -1);

    EXPECT_TRUE(w.State().CurrentDatabase.isEmpty());
    EXPECT_TRUE(w.State().CurrentTable.isEmpty());
    EXPECT_EQ(w.State().TreeAction, TTreeAction::Open);
    // A fatal check, because the next line dereferences the pointer.
    ASSERT_NE(w.State().SQLHistory, nullptr);
    EXPECT_TRUE(w.State().SQLHistory->isEmpty());
    // With an empty history there is no entry to stand on, so the index is -1 and not 0.
    EXPECT_EQ(w.State().SQLHistoryIndex, -1);
    EXPECT_TRUE(w.State().LastFilter.isEmpty() && w.State().LastSearch.isEmpty() && w.State().DraggedCaption.isEmpty());
    EXPECT_TRUE(db::TSession::Default().SQLHourGlass);

    // isHidden() asks whether the panel itself is hidden; isVisible() would also be false merely
    // because the window is not on the screen.
    EXPECT_TRUE(PanelCamposDestino(w)->isHidden());
    EXPECT_FALSE(sbListaSQL(w)->isEnabled());
    EXPECT_FALSE(sbDeletaSQL(w)->isEnabled());
    EXPECT_TRUE(sbExecSQL(w)->isEnabled() && sbSave(w)->isEnabled());
    // No transaction is open at the start, so one can be started but there is nothing to commit or
    // roll back.
    EXPECT_TRUE(btnStartTrans(w)->isEnabled());
    EXPECT_FALSE(btnCommit(w)->isEnabled());
    EXPECT_FALSE(btnRollBack(w)->isEnabled());
    EXPECT_FALSE(rgBatMode(w)->isEnabled());
    // The group is disabled but still has a choice: the button with id 2 is checked, and the next
    // line ties that id to its caption.
    EXPECT_EQ(rgBatModeItems(w)->checkedId(), 2);
    EXPECT_EQ(rgBatModeItems(w)->checkedButton()->text(), "Copy Records");
    EXPECT_TRUE(pnlTableName(w)->text().isEmpty());
    EXPECT_EQ(Filtro(w)->toPlainText(), "");
    EXPECT_TRUE(w.DataPage().QueryOrigem().RequestLive);
    EXPECT_FALSE(w.SQLPage().ExecSQL().RequestLive);
    // The remaining checks compare addresses to prove the wiring. The data page's query feeds one
    // data source, which the navigator and the first grid share; the SQL page has its own query
    // and source behind the second grid. A crossed connection would show one page's rows on the
    // other.
    EXPECT_EQ(w.DataPage().DataSource().DataSet(), &w.DataPage().QueryOrigem());
    EXPECT_EQ(w.SQLPage().dsExecSQL().DataSet(), &w.SQLPage().ExecSQL());
    EXPECT_EQ(dbNav(w)->DataSource(), &w.DataPage().DataSource());
    EXPECT_EQ(DBGrid(w)->DataSource(), &w.DataPage().DataSource());
    EXPECT_EQ(DBGrid2(w)->DataSource(), &w.SQLPage().dsExecSQL());
}

// A screen reader names every button of the window, icon-only ones included.
TEST_F(WindowTest, EveryButtonHasAnAccessibleName) {
    FakeEngine::install({"STANDARD"});
    writeAliases("[DEMO]\nDRIVER=STANDARD\nPATH=.\n");
    TestWindow& w = createWindow();
    // findChildren searches through all levels, so buttons that sit inside compound controls are
    // covered too.
    const auto buttons = w.findChildren<QAbstractButton*>();
    // Without this guard an empty list would let the loop below pass without testing anything.
    ASSERT_FALSE(buttons.isEmpty());
    // A button that fails has no name to report, so the message gives its class and its parent's
    // class and object name to help find it.
    for (QAbstractButton* b : buttons) EXPECT_FALSE(b->accessibleName().isEmpty()) << b->metaObject()->className() << " in " << b->parent()->metaObject()->className() << " " << b->parent()->objectName().toStdString();
    EXPECT_EQ(sbExecSQL(w)->accessibleName(), sbExecSQL(w)->toolTip());
}

TEST_F(WindowTest, MenusHoldTheirItemsInOrderWithTheirShortcuts) {
    TestWindow& w = createWindow();
    // The lists are compared whole, so a missing, added or moved item fails, and so does a change
    // of spacing such as the blank at the end of "Search Again ".
    struct Case {
        QMenu* menu;
        QStringList items;
    };
    const Case cases[] = {
        {PopupMenuTreeView(w),
         {"&Open|F2", "&Close|F3", "&Update|F5", "-", "&Search ...|Ctrl+S", "Search Again |Ctrl+A", "-",
          "About ...|"}},
        {PopupMenuTableData(w),
         {"Filter Table ...|", "Clear Filter|", "Export ...|", "-", "Order ...|", "Paste SQL to SQL Editor|", "-",
          "About ...|"}},
        {PopupMenuComboTabelas(w), {"&Clear|"}},
        {PopupMenuCamposDestino(w), {"Clear Association|", "Clear All|"}},
        {PopupMenuCamposOrigem(w), {"Select All|", "Clear Selection|"}},
        {ppmnSQLAux(w),
         {"Select|", "From|", "Where|", "Order By|", "Group By|", "Having|", "Union|", "-", "Save SQL to file ...|",
          "Load SQL from file ...|"}},
    };
    for (const Case& c : cases) EXPECT_EQ(menuItems(c.menu), c.items) << c.menu->objectName().toStdString();
}

// No aliases is a valid state, unlike the unreadable file of the next test: no error is reported,
// the root is there without children, and the window opens on the Fields page.
TEST_F(WindowTest, NoAliasConfiguredLeavesOnlyTheRoot) {
    TestWindow& w = createWindow();
    EXPECT_TRUE(script->errors.isEmpty());
    // Fatal, because the lines after it work on the root node.
    ASSERT_EQ(TreeView(w)->topLevelItemCount(), 1);
    EXPECT_EQ(root()->text(0), "Databases");
    EXPECT_EQ(root()->childCount(), 0);
    EXPECT_EQ(forms::NodeImageIndex(root()), forms::tiRoot);
    EXPECT_EQ(cbBancos(w)->count(), 0);
    EXPECT_EQ(w.ActivePage(), TPage::Fields);
    EXPECT_EQ(FieldList(w)->topLevelItemCount(), 0);
}

TEST_F(WindowTest, AnUnreadableConfigurationIsReportedAndTheWindowStillComesUp) {
    struct Case {
        const char* what;
        bool writeFile;
        std::string text;
    };
    // The malformed text has a good section before its bad third line. The tree is still expected
    // to be empty, so one bad line discards the whole file and not just itself.
    const Case cases[] = {
        {"missing file", false, ""},
        {"malformed file", true, "[SHOP]\nDRIVER=SQLITE\nthis line is not a key\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own file name, conf-none.ini or conf-bad.ini, so the missing file
        // cannot be one that another round has written.
        const std::string path = dir.file(std::string("conf-") + (c.writeFile ? "bad" : "none") + ".ini");
        if (c.writeFile) testsupport::writeFile(path, c.text);
        ::setenv("TABULARK_ALIASES", path.c_str(), 1);
        // Errors of the round before are dropped, so that the count of one below belongs to this
        // window alone.
        script->errors.clear();
        TestWindow& w = createWindow();

        ASSERT_EQ(script->errors.size(), 1);
        EXPECT_TRUE(script->errors[0].contains(QString::fromStdString(path))) << script->errors[0].toStdString();
        // Not even the root is created here, in contrast to a configuration that is readable but
        // has no aliases.
        EXPECT_EQ(TreeView(w)->topLevelItemCount(), 0);
        EXPECT_EQ(cbBancos(w)->count(), 0);
        EXPECT_EQ(w.ActivePage(), TPage::SQL);  // the page the layout stores
        ASSERT_NE(w.State().SQLHistory, nullptr);
        EXPECT_EQ(w.State().SQLHistoryIndex, -1);
        EXPECT_TRUE(PanelCamposDestino(w)->isHidden());
        EXPECT_EQ(w.windowTitle(), "Tabulark");

        // With no root, a search finds nothing and the tree's actions do nothing.
        script->inputAnswers = {QString("data")};
        Search1(w)->trigger();
        EXPECT_EQ(TreeView(w)->currentItem(), nullptr);
        Abrir1(w)->trigger();
        // The count is still one: neither the search nor the open action reported anything of its
        // own.
        EXPECT_EQ(script->errors.size(), 1);
        // The window is destroyed within the round, before the next one points the variable at
        // another file and creates its own window.
        window.reset();
    }
}

TEST_F(WindowTest, ClickingATabRunsThePageRulesAndSettingAPageByProgramDoesNot) {
    FakeEngine::install({"SQLITE"});
    writeAliases("[SHOP]\nDRIVER=SQLITE\nPATH=x\n[ZOO]\nDRIVER=SQLITE\nPATH=x\n");
    TestWindow& w = createWindow();
    w.show();
    // The focus check further down needs an active window, since hasFocus() is false for a control
    // in an inactive one.
    QApplication::setActiveWindow(&w);

    // "Export" clears the destination table's name and the database choice, every time.
    for (int round = 0; round < 2; ++round) {
        cbTabela(w)->setEditText("customer.db");
        cbBancos(w)->setCurrentIndex(1);
        // The first round goes to Export straight from the start page. The second begins on
        // Export, where a click on the same tab would change no page, so it goes to Data first and
        // comes back.
        clickTab(w, round == 0 ? tsExportar(w) : tsTableData(w));
        if (round == 1) clickTab(w, tsExportar(w));
        EXPECT_EQ(w.ActivePage(), TPage::Export);
        EXPECT_EQ(cbTabela(w)->currentText(), "");
        EXPECT_EQ(cbBancos(w)->currentIndex(), -1);
        EXPECT_EQ(cbBancos(w)->currentText(), "");
        // Only the choice is cleared; both aliases stay in the list.
        EXPECT_EQ(cbBancos(w)->count(), 2);
    }

    // Reaching the page by program does not run the rule.
    w.SetActivePage(TPage::Fields);
    cbTabela(w)->setEditText("kept");
    // The same change of page as in the loop, but made by a call: the name typed just before has
    // to survive it.
    w.SetActivePage(TPage::Export);
    EXPECT_EQ(cbTabela(w)->currentText(), "kept");

    // "SQL" focuses the editor and selects its whole text.
    SQL(w)->setPlainText("select *\nfrom customer");
    QTextCursor caret = SQL(w)->textCursor();
    // Puts the caret inside the first word with nothing selected, so the full selection found
    // later can only come from the click.
    caret.setPosition(3);
    SQL(w)->setTextCursor(caret);
    clickTab(w, tsSQL(w));
    EXPECT_EQ(w.ActivePage(), TPage::SQL);
    EXPECT_TRUE(SQL(w)->hasFocus());
    // selectedText() returns line breaks as Unicode paragraph separators, so the expected text is
    // built with that character and not with a newline.
    EXPECT_EQ(SQL(w)->textCursor().selectedText(), QString("select *") + QChar::ParagraphSeparator + "from customer");

    // "Fields" and "Data" change nothing but the page.
    cbTabela(w)->setEditText("still here");
    clickTab(w, tsFieldsList(w));
    clickTab(w, tsTableData(w));
    EXPECT_EQ(w.ActivePage(), TPage::Data);
    EXPECT_EQ(cbTabela(w)->currentText(), "still here");
}

TEST_F(WindowTest, NoActivePageShowsNoTabUntilTheUserPicksOne) {
    TestWindow& w = createWindow();
    // With no page active the four tabs are still offered, so the user can leave this state with a
    // click.
    w.SetActivePage(TPage::None);
    EXPECT_EQ(w.ActivePage(), TPage::None);
    EXPECT_EQ(pageCaptions(PageControl(w)), QStringList({"Fields", "Data", "Export", "SQL"}));
    w.show();
    clickTab(w, tsFieldsList(w));
    EXPECT_EQ(w.ActivePage(), TPage::Fields);
}

TEST_F(WindowTest, ClosingTheWindowFreesTheHistory) {
    TestWindow& w = createWindow();
    // An entry is added first, so the history being freed is not an empty one.
    w.State().SQLHistory->append("select 1");
    // The handler is called directly and the window object lives on, so its state can still be
    // read. The pointer must be null afterwards, not left pointing at the freed list.
    w.FormDestroy(&w);
    EXPECT_EQ(w.State().SQLHistory, nullptr);
}

TEST_F(WindowTest, TextsTakeTheDesktopsFontAndSize) {
    // A desktop font larger than any the window once fixed in pixels: every text follows it.
    const QFont saved = QApplication::font();
    QFont desktop = saved;
    desktop.setPointSizeF(17);
    // The font is set before a new window is built, because the test is about what a window takes
    // over when it is created.
    QApplication::setFont(desktop);
    window.reset();
    window = std::make_unique<TestWindow>();
    TestWindow& w = *window;
    // The casts give the braced list one element type; pointers to four different widget classes
    // would not deduce one.
    for (QWidget* text : {static_cast<QWidget*>(TreeView(w)), static_cast<QWidget*>(SQL(w)),
                          static_cast<QWidget*>(pnlTableName(w)), static_cast<QWidget*>(DBGrid2(w))}) {
        SCOPED_TRACE(text->objectName().toStdString());
        EXPECT_EQ(text->font().pointSizeF(), 17);
        // Qt reports a pixel size of -1 for a font that was set in points.
        EXPECT_EQ(text->font().pixelSize(), -1);  // sized in points, never in pixels
    }
    EXPECT_TRUE(pnlTableName(w)->font().bold());
    // The label must be tall enough for a line of its own bold text, or the larger font would be
    // cut off.
    EXPECT_GE(pnlTableName(w)->height(), pnlTableName(w)->fontMetrics().height());
    window.reset();
    // The application font is shared by the whole process, so it is put back for the tests that
    // run afterwards, once the window that used it is gone.
    QApplication::setFont(saved);
}
