// The node action row by row (Open, Close, Update, double-click), the table lists of an alias,
// the current database and the caption, and the tree menu's shortcuts.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "db/drivers/register.h"
#include "forms/main/tree_nodes.h"
#include "forms_fixture.h"
#include "tests/support/process.h"

using namespace formstest;
using namespace forms;

namespace {

// The long title appears once a database has been named in the caption, as kTitle + " - " + its
// name. Until then the window reads plain "Tabulark", which the test without a selected node
// relies on.
const QString kTitle = QStringLiteral(" Tabulark - Standard Version");

// Drives the tree against fake engines with three aliases: DEMO uses the STANDARD driver, SALES
// and DOWN use POSTGRESQL, and listing DOWN fails. STANDARD aliases get the "native" images and
// file extensions, the others neither, so DEMO and SALES cover both branches.
class TreeActionTest : public WindowTest {
protected:
    // The engines and the alias file must be in place before createWindow(): the new window's tree
    // already shows the three aliases, with no reload asked for by the tests.
    void SetUp() override {
        WindowTest::SetUp();
        FakeEngine::install({"STANDARD", "POSTGRESQL"});
        writeAliases("[DEMO]\nDRIVER=STANDARD\n[SALES]\nDRIVER=POSTGRESQL\n[DOWN]\nDRIVER=POSTGRESQL\n");
        // The names are out of order on purpose, so that the tests see the tree sort them.
        FakeEngine::tables["DEMO"] = {"customer.db", "orders.dbf", "items.txt"};
        FakeEngine::tables["SALES"] = {"invoice.x", "Customer.x"};
        FakeEngine::failing = {"DOWN"};
        createWindow();
    }
    // Lists an alias's tables by a double-click.
    void listAlias(const QString& alias) {
        // A double-click repeats the stored tree action, so this lists the tables while that
        // action is Open or Update. After a Close it would close the alias instead. The selection
        // alone already makes the alias the current database.
        select(node({alias}));
        doubleClick();
    }
    // A table node with a "Fields" node and two fields under it, as opening the table leaves it.
    QTreeWidgetItem* withFields(const QStringList& tablePath) {
        // The alias must be listed first, because the table node is looked up by its path. The
        // child nodes are added straight to the tree, so openTableCalls stays untouched.
        QTreeWidgetItem* table = node(tablePath);
        QTreeWidgetItem* fields = window->Tree().AddChildNode(table, "Fields", tiFields);
        window->Tree().AddChildNode(fields, "CustNo", tiField);
        window->Tree().AddChildNode(fields, "Name", tiField);
        return table;
    }
};

}  // namespace

TEST_F(TreeActionTest, OpeningAnAliasListsItsTablesAndNamesItInTheCaption) {
    TestWindow& w = *window;
    // Starts away from "Fields", so that the page check below shows that listing an alias brings
    // that page forward.
    w.SetActivePage(TPage::SQL);
    listAlias("DEMO");
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(childTexts(node({"DEMO"})), QStringList({"customer.db", "items.txt", "orders.dbf"}));
    for (QTreeWidgetItem* t : {node({"DEMO", "customer.db"}), node({"DEMO", "orders.dbf"})}) {
        EXPECT_EQ(NodeImageIndex(t), tiTable);
        EXPECT_EQ(NodeSelectedIndex(t), tiTable);
    }
    EXPECT_EQ(NodeImageIndex(node({"DEMO"})), tiNativeAliasListed);
    EXPECT_EQ(NodeSelectedIndex(node({"DEMO"})), tiNativeAliasListed);
    EXPECT_EQ(w.State().CurrentDatabase, "DEMO");
    EXPECT_EQ(w.windowTitle(), kTitle + " - DEMO");
    EXPECT_EQ(w.ActivePage(), TPage::Fields);
    // The fake engine notes one flag per table listing, telling whether extensions were wanted. A
    // single entry also shows that selecting the node did not ask for the tables a second time.
    EXPECT_EQ(FakeEngine::extensionRequests, std::vector<bool>({true}));

    listAlias("SALES");  // not "STANDARD": names without extensions
    EXPECT_EQ(childTexts(node({"SALES"})), QStringList({"Customer", "invoice"}));
    EXPECT_EQ(NodeImageIndex(node({"SALES"})), tiOtherAliasListed);
    EXPECT_EQ(FakeEngine::extensionRequests, std::vector<bool>({true, false}));
    EXPECT_EQ(w.windowTitle(), kTitle + " - SALES");
}

TEST_F(TreeActionTest, UpdateAddsOnlyNewTablesAndIgnoresLetterCaseDuplicates) {
    listAlias("DEMO");
    // CUSTOMER.DB differs from the listed customer.db by letter case alone, so the old node stays
    // with its old spelling. new.db goes to its sorted place, between items.txt and orders.dbf,
    // and items.txt stays because Update removes nothing.
    FakeEngine::tables["DEMO"] = {"CUSTOMER.DB", "orders.dbf", "new.db"};  // items.txt is gone
    select(node({"DEMO"}));
    Atualizar1(*window)->trigger();
    EXPECT_EQ(window->State().TreeAction, TTreeAction::Update);
    EXPECT_EQ(childTexts(node({"DEMO"})), QStringList({"customer.db", "items.txt", "new.db", "orders.dbf"}));
    EXPECT_EQ(NodeImageIndex(node({"DEMO"})), tiNativeAliasListed);

    // A double-click now repeats Update, which is Open at every level.
    FakeEngine::tables["DEMO"].push_back("zzz.db");
    doubleClick();
    EXPECT_EQ(childTexts(node({"DEMO"})).last(), "zzz.db");
}

TEST_F(TreeActionTest, ClosingAnAliasRemovesItsTablesAndLeavesNoPageActive) {
    TestWindow& w = *window;
    listAlias("SALES");
    listAlias("DEMO");
    // DEMO was listed last, so this is DEMO's caption. It serves below to show that the caption
    // really moved on to SALES.
    const QString caption = w.windowTitle();
    select(node({"SALES"}));  // selecting makes SALES current and names it
    ASSERT_EQ(w.State().CurrentDatabase, "SALES");
    Fechar1(w)->trigger();
    EXPECT_EQ(w.State().TreeAction, TTreeAction::Close);
    EXPECT_EQ(node({"SALES"})->childCount(), 0);
    EXPECT_FALSE(node({"SALES"})->isExpanded());
    // Closing puts back the image of an alias not yet listed, and which one depends on the driver:
    // tiOtherAlias here, tiNativeAlias for DEMO below.
    EXPECT_EQ(NodeImageIndex(node({"SALES"})), tiOtherAlias);
    EXPECT_EQ(NodeSelectedIndex(node({"SALES"})), tiOtherAlias);
    EXPECT_EQ(w.ActivePage(), TPage::None);
    // Closing an alias drops its nodes but not its role: it stays the current database and stays
    // in the caption.
    EXPECT_EQ(w.State().CurrentDatabase, "SALES");
    EXPECT_NE(w.windowTitle(), caption);
    EXPECT_EQ(w.windowTitle(), kTitle + " - SALES");

    select(node({"DEMO"}));
    Fechar1(w)->trigger();
    EXPECT_EQ(NodeImageIndex(node({"DEMO"})), tiNativeAlias);
    EXPECT_EQ(node({"DEMO"})->childCount(), 0);

    // Closing again leaves a not-listed alias as it is.
    Fechar1(w)->trigger();
    EXPECT_EQ(NodeImageIndex(node({"DEMO"})), tiNativeAlias);
}

TEST_F(TreeActionTest, TheRootReloadsOnOpenAndUpdateAndIgnoresClose) {
    TestWindow& w = *window;
    // The file now has four aliases while the tree was built from three. The count therefore tells
    // whether the root was read again: still 3 after Close, 4 after Update.
    writeAliases("[DEMO]\nDRIVER=STANDARD\n[SALES]\nDRIVER=POSTGRESQL\n[DOWN]\nDRIVER=POSTGRESQL\n[ADDED]\nDRIVER=STANDARD\n");
    select(root());
    Fechar1(w)->trigger();
    EXPECT_EQ(w.State().TreeAction, TTreeAction::Open);  // Close on the root does nothing, not even storing the action
    EXPECT_EQ(root()->childCount(), 3);
    Atualizar1(w)->trigger();
    EXPECT_EQ(childTexts(root()), QStringList({"ADDED", "DEMO", "DOWN", "SALES"}));

    // After Close on an alias, a double-click on the root does nothing.
    select(node({"DEMO"}));
    // This Close is stored, since it acts on an alias, unlike the one on the root above. The
    // double-click on the root then repeats Close, which the root ignores, so LATER stays unread
    // until the menu's Open.
    Fechar1(w)->trigger();
    writeAliases("[DEMO]\nDRIVER=STANDARD\n[LATER]\nDRIVER=STANDARD\n");
    select(root());
    doubleClick();
    EXPECT_EQ(node({"LATER"}), nullptr);
    Abrir1(w)->trigger();
    EXPECT_NE(node({"LATER"}), nullptr);
}

TEST_F(TreeActionTest, TableNodesOpenCloseOrInsertTheirName) {
    TestWindow& w = *window;
    listAlias("DEMO");
    QTreeWidgetItem* customer = node({"DEMO", "customer.db"});

    // Open by double-click and by the menu.
    select(customer);
    doubleClick();
    EXPECT_EQ(w.openTableCalls, 1);
    EXPECT_EQ(w.openedNode, "customer.db");
    Abrir1(w)->trigger();
    EXPECT_EQ(w.openTableCalls, 2);

    // On the "SQL" page a double-click inserts the name, whatever the stored action.
    w.SetActivePage(TPage::SQL);
    // For a table node the active page is looked at before the stored action: Open is stored here,
    // yet the count of opened tables stays at 2. The name is inserted with a blank after it, ready
    // for the next word.
    doubleClick();
    EXPECT_EQ(w.openTableCalls, 2);
    EXPECT_EQ(SQL(w)->toPlainText(), "customer.db ");
    // ... while the menu still opens the table there.
    Abrir1(w)->trigger();
    EXPECT_EQ(w.openTableCalls, 3);
    EXPECT_EQ(w.ActivePage(), TPage::SQL);

    // Close from the menu on the "SQL" page closes it and shows "Fields".
    Fechar1(w)->trigger();
    EXPECT_EQ(w.ActivePage(), TPage::Fields);
    EXPECT_EQ(SQL(w)->toPlainText(), "customer.db ");
    EXPECT_EQ(w.openTableCalls, 3);
}

TEST_F(TreeActionTest, AfterCloseOnAnAliasADoubleClickOnATableClosesIt) {
    TestWindow& w = *window;
    listAlias("DEMO");
    listAlias("SALES");
    // listAlias() left SALES selected, so the menu acts on it. The stored action belongs to the
    // window and not to a node, which is why it then governs a table of DEMO.
    Fechar1(w)->trigger();  // F3 on SALES
    ASSERT_EQ(w.State().TreeAction, TTreeAction::Close);
    select(node({"DEMO", "orders.dbf"}));
    // Any page but "SQL" will do, since there the double-click would insert the name. It must not
    // be "Fields" either, or the change of page below would prove nothing.
    w.SetActivePage(TPage::Data);
    doubleClick();
    EXPECT_EQ(w.openTableCalls, 0);
    EXPECT_EQ(w.ActivePage(), TPage::Fields);
    EXPECT_EQ(w.State().TreeAction, TTreeAction::Close);
}

TEST_F(TreeActionTest, FieldsNodesDoNothingAndFieldNodesInsertTheirName) {
    TestWindow& w = *window;
    listAlias("DEMO");
    withFields({"DEMO", "customer.db"});
    w.SetActivePage(TPage::Data);

    select(node({"DEMO", "customer.db", "Fields"}));
    for (QAction* a : {Abrir1(w), Fechar1(w), Atualizar1(w)}) a->trigger();
    doubleClick();
    EXPECT_EQ(w.ActivePage(), TPage::Data);
    EXPECT_EQ(SQL(w)->toPlainText(), "");
    EXPECT_EQ(w.openTableCalls, 0);

    // A double-click on a field from another page brings the editor forward with the name.
    select(node({"DEMO", "customer.db", "Fields", "CustNo"}));
    // Set by hand to show that a field node inserts its name even when the stored action is Close.
    w.State().TreeAction = TTreeAction::Close;
    doubleClick();
    EXPECT_EQ(w.ActivePage(), TPage::SQL);
    EXPECT_EQ(SQL(w)->toPlainText(), "CustNo ");
    // The caret ends after the blank: "CustNo" is 6 characters, plus one. The next names are
    // inserted from there, which gives "CustNo Name Name " after the two menu actions.
    EXPECT_EQ(SQL(w)->textCursor().position(), 7);
    // Every menu action on a field inserts the name the same way.
    select(node({"DEMO", "customer.db", "Fields", "Name"}));
    Fechar1(w)->trigger();
    Abrir1(w)->trigger();
    EXPECT_EQ(SQL(w)->toPlainText(), "CustNo Name Name ");
    EXPECT_EQ(w.openTableCalls, 0);
}

TEST_F(TreeActionTest, WithNoSelectedNodeNothingHappens) {
    TestWindow& w = *window;
    TreeView(w)->setCurrentItem(nullptr);
    // A value other than Open and Close, so that a Close stored without a node would show, and so
    // would Open's change further down.
    w.State().TreeAction = TTreeAction::Update;
    Fechar1(w)->trigger();
    EXPECT_EQ(w.State().TreeAction, TTreeAction::Update);
    Atualizar1(w)->trigger();
    EXPECT_EQ(w.State().TreeAction, TTreeAction::Update);
    Abrir1(w)->trigger();  // Open stores its action even so
    EXPECT_EQ(w.State().TreeAction, TTreeAction::Open);
    doubleClick();
    EXPECT_TRUE(script->errors.isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(w.windowTitle(), "Tabulark");
}

TEST_F(TreeActionTest, AnEngineFailureWhileListingLeavesTheAliasNotListed) {
    TestWindow& w = *window;
    listAlias("DEMO");
    w.SetActivePage(TPage::SQL);
    select(node({"DOWN"}));
    // Selecting DOWN has already written the caption and the current database. Both are
    // overwritten here, so that what follows can come from the double-click alone.
    w.setWindowTitle("marker");
    w.State().CurrentDatabase = "DEMO";
    doubleClick();
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->errors[0].contains("DOWN")) << script->errors[0].toStdString();
    // The current database and the "Fields" page are set before the engine is asked for tables, so
    // they hold even though the listing fails. The image and the caption come after it and keep
    // their old state.
    EXPECT_EQ(w.State().CurrentDatabase, "DOWN");
    EXPECT_EQ(w.ActivePage(), TPage::Fields);
    EXPECT_EQ(NodeImageIndex(node({"DOWN"})), tiOtherAlias);
    EXPECT_EQ(node({"DOWN"})->childCount(), 0);
    EXPECT_EQ(w.windowTitle(), "marker");  // the caption step is skipped
    // The wait cursor must be taken back on the failing path too, or the whole application would
    // keep it.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(TreeActionTest, SelectingAnAliasMakesItTheCurrentDatabaseAndOtherNodesDoNot) {
    TestWindow& w = *window;
    listAlias("DEMO");
    withFields({"DEMO", "customer.db"});
    select(node({"SALES"}));
    EXPECT_EQ(w.State().CurrentDatabase, "SALES");
    EXPECT_EQ(w.windowTitle(), kTitle + " - SALES");

    w.setWindowTitle("marker");
    select(node({"SALES"}));  // the same alias again: nothing
    EXPECT_EQ(w.windowTitle(), "marker");
    // These nodes lie under DEMO while SALES is current. A selection that took the database from
    // the node's parent alias would switch to DEMO and replace the marker.
    for (const QStringList& path : {QStringList{"DEMO", "customer.db"}, QStringList{"DEMO", "customer.db", "Fields"},
                                    QStringList{"DEMO", "customer.db", "Fields", "Name"}, QStringList{}}) {
        select(node(path));
        EXPECT_EQ(w.State().CurrentDatabase, "SALES") << path.join('/').toStdString();
        EXPECT_EQ(w.windowTitle(), "marker");
    }
    // The comparison counts letter case: an alias spelled differently is another database.
    w.State().CurrentDatabase = "demo";
    select(node({"DEMO"}));
    EXPECT_EQ(w.State().CurrentDatabase, "DEMO");
    EXPECT_EQ(w.windowTitle(), kTitle + " - DEMO");
}

TEST_F(TreeActionTest, TheTreeMenuShortcutsWorkWhileTheTreeHasTheFocus) {
    TestWindow& w = *window;
    w.show();
    QApplication::setActiveWindow(&w);
    TreeView(w)->setFocus();
    // Shortcuts reach the tree only in an active window with the focus inside it, so without this
    // the key checks below would say nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    select(node({"DEMO"}));

    QTest::keyClick(TreeView(w), Qt::Key_F2);
    EXPECT_EQ(w.State().TreeAction, TTreeAction::Open);
    EXPECT_EQ(node({"DEMO"})->childCount(), 3);
    QTest::keyClick(TreeView(w), Qt::Key_F3);
    EXPECT_EQ(w.State().TreeAction, TTreeAction::Close);
    EXPECT_EQ(node({"DEMO"})->childCount(), 0);
    // F5 follows a Close, so Update also lists an alias that has no tables under it yet: 0 nodes
    // become 3.
    QTest::keyClick(TreeView(w), Qt::Key_F5);
    EXPECT_EQ(w.State().TreeAction, TTreeAction::Update);
    EXPECT_EQ(node({"DEMO"})->childCount(), 3);
    // Return and Enter open the node as F2 does.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Each round closes the alias first, so that the three nodes can only come from the key
        // under test.
        QTest::keyClick(TreeView(w), Qt::Key_F3);
        ASSERT_EQ(node({"DEMO"})->childCount(), 0);
        QTest::keyClick(TreeView(w), key);
        EXPECT_EQ(w.State().TreeAction, TTreeAction::Open);
        EXPECT_EQ(node({"DEMO"})->childCount(), 3);
    }

    // Ctrl+S asks for a text and takes this answer; part of the name is enough to reach
    // orders.dbf. Ctrl+A then finds the same node from the root with no further answer to take, so
    // it reuses the text.
    script->inputAnswers = {QString("order")};
    QTest::keyClick(TreeView(w), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(TreeView(w)->currentItem(), node({"DEMO", "orders.dbf"}));
    select(root());
    QTest::keyClick(TreeView(w), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(TreeView(w)->currentItem(), node({"DEMO", "orders.dbf"}));
    EXPECT_TRUE(script->inputAnswers.empty());

    // Away from the tree the keys do nothing of the tree's.
    SQL(w)->setFocus();
    QTest::keyClick(SQL(w), Qt::Key_F3);
    // Enter left Open stored above. F3 reaching the tree from the editor would have turned it into
    // Close.
    EXPECT_EQ(w.State().TreeAction, TTreeAction::Open);

    // Shift+F10 and the Menu key open the context menu of the widget with the focus.
    for (QKeyCombination key : {Qt::SHIFT | Qt::Key_F10, QKeyCombination(Qt::Key_Menu)}) {
        TreeView(w)->setFocus();
        QTest::keyClick(TreeView(w), key.key(), key.keyboardModifiers());
        EXPECT_TRUE(PopupMenuTreeView(w)->isVisible());
        // Hidden again so that the second key has to open the menu itself.
        PopupMenuTreeView(w)->hide();
    }
}

TEST_F(TreeActionTest, TheKeyboardOpensTheGridsAndTheEditorsContextMenus) {
    TestWindow& w = *window;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    struct Case {
        TPage page;
        QWidget* focus;
        QMenu* menu;
    };
    const Case cases[] = {{TPage::Data, DBGrid(w), PopupMenuTableData(w)}, {TPage::SQL, SQL(w), ppmnSQLAux(w)}};
    for (const Case& c : cases) {
        for (QKeyCombination key : {Qt::SHIFT | Qt::Key_F10, QKeyCombination(Qt::Key_Menu)}) {
            // The page comes first, because a widget on a page that is not shown cannot take the
            // keyboard focus.
            w.SetActivePage(c.page);
            c.focus->setFocus();
            QTest::keyClick(c.focus, key.key(), key.keyboardModifiers());
            EXPECT_TRUE(c.menu->isVisible()) << c.menu->objectName().toStdString();
            c.menu->hide();
        }
    }
}

// The real SQLite driver under the tree, with the database made by the sqlite3 program.
TEST_F(WindowTest, AnSQLiteAliasListsItsTablesAndClosingATableClosesTheQuery) {
    if (!testsupport::haveProgram("sqlite3")) GTEST_SKIP() << "sqlite3 is not installed";
    const std::string file = dir.file("shop.sqlite");
    auto made = testsupport::run({"sqlite3", file,
                                  "create table customer(id integer primary key, name text);"
                                  "create table \"order items\"(n int); insert into customer(name) values('ann');"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // This test uses WindowTest directly, so the fake engines of TreeActionTest are not installed
    // and the SQLITE driver has to be registered before the alias is listed.
    db::RegisterStandardDrivers();
    writeAliases("[SHOP]\nDRIVER=SQLITE\nPATH=" + file + "\n");
    TestWindow& w = createWindow();
    select(node({"SHOP"}));
    doubleClick();
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(childTexts(node({"SHOP"})), QStringList({"customer", "order items"}));

    // Builds by hand the state of an open table with a filter: an active query, the filter line at
    // its full height and the panel shown. Each part must be undone by the single Close below.
    w.DataPage().QueryOrigem().SetDatabaseName("SHOP");
    w.DataPage().QueryOrigem().SQL().Add("Select * From customer");
    w.DataPage().QueryOrigem().Open();
    Filtro(w)->setPlainText("WHERE name = 'ann'");
    Filtro(w)->setFixedHeight(w.DataPage().FilterLineHeight());
    PanelCamposDestino(w)->show();
    w.SetActivePage(TPage::Data);
    select(node({"SHOP", "customer"}));
    Fechar1(w)->trigger();
    EXPECT_FALSE(w.DataPage().QueryOrigem().Active());
    EXPECT_EQ(w.ActivePage(), TPage::Fields);
    EXPECT_EQ(Filtro(w)->toPlainText(), "");
    EXPECT_EQ(Filtro(w)->height(), 0);
    EXPECT_TRUE(PanelCamposDestino(w)->isHidden());

    // Listing the alias again closes an open query first, through the same rule.
    w.DataPage().QueryOrigem().Open();
    // The query could be opened again without setting it up, as closing it kept its database name
    // and SQL. The panel is shown again so that hiding it can be seen a second time.
    PanelCamposDestino(w)->show();
    select(node({"SHOP"}));
    Atualizar1(w)->trigger();
    EXPECT_FALSE(w.DataPage().QueryOrigem().Active());
    EXPECT_TRUE(PanelCamposDestino(w)->isHidden());
}
