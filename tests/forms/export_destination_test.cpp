// The export page's destination: the reset of its boxes, the table box's list by driver name,
// a folder or a table file as the destination, the destination's fields and their matching by
// name, and clearing the destination again.
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "export_fixture.h"
#include "forms_fixture.h"

using namespace formstest;

namespace {

// Reads the items without opening the list, since opening it runs the drop-down handler, which may
// replace them.
QStringList listEntries(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// The table box's list on aliases of a fake engine that serves every driver name the cases use.
class TableListTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // STANDARD and standard are both served, so a lower-case driver name is a working driver
        // and differs only in how its tables are listed.
        FakeEngine::install({"ASCIIDRV", "Microsoft Text Driver (*.txt; *.csv)", "TXTDRV", "STANDARD", "standard", "POSTGRESQL"});
        writeAliases(
            "[TEXTS]\nDRIVER=ASCIIDRV\n[ODBCTEXT]\nDRIVER=Microsoft Text Driver (*.txt; *.csv)\n"
            "[CAPS]\nDRIVER=TXTDRV\n[DEMO]\nDRIVER=STANDARD\n[LOWER]\nDRIVER=standard\n"
            "[SALES]\nDRIVER=POSTGRESQL\n[DOWN]\nDRIVER=POSTGRESQL\n");
        // The same three names for each alias, unsorted and in mixed case: a difference between
        // two lists can then come only from the driver name.
        for (const char* alias : {"TEXTS", "ODBCTEXT", "CAPS", "DEMO", "LOWER", "SALES"})
            FakeEngine::tables[alias] = {"orders.db", "Customer.txt", "items.dbf"};
        // DOWN is the alias whose listing raises an error.
        FakeEngine::failing = {"DOWN"};
        // The window is created but not shown; the tests that need a popup or the focus show it
        // themselves.
        createWindow();
    }
};

}  // namespace

// The driver name settles two things in the request for the table list: the file pattern and
// whether names keep their extension. The fake engine records the pattern without applying it,
// which is why items.dbf is listed even under *.txt; the pattern is checked through
// patternRequests instead. The extension flag does change the names: Customer.txt becomes Customer
// when it is false.
TEST_F(TableListTest, TheDriverNamePicksThePatternAndWhetherNamesCarryExtensions) {
    struct Case {
        const char* alias;
        const char* pattern;
        bool extensions;
        QStringList listed;
    } cases[] = {
        {"TEXTS", "*.txt", true, {"Customer.txt", "items.dbf", "orders.db"}},
        // "txt" anywhere in the name, in lower case, makes a text driver.
        {"ODBCTEXT", "*.txt", true, {"Customer.txt", "items.dbf", "orders.db"}},
        // The letters in capitals do not.
        {"CAPS", "*.*", false, {"Customer", "items", "orders"}},
        {"DEMO", "*.*", true, {"Customer.txt", "items.dbf", "orders.db"}},
        // Driver names compare exactly.
        {"LOWER", "*.*", false, {"Customer", "items", "orders"}},
        {"SALES", "*.*", false, {"Customer", "items", "orders"}},
    };
    TestWindow& w = *window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alias);
        // The request logs are static and grow with each listing. Left uncleared, they would hold
        // two entries in the second case and no longer equal the one-element vectors below.
        FakeEngine::extensionRequests.clear();
        FakeEngine::patternRequests.clear();
        FakeEngine::systemTableRequests.clear();
        cbBancos(w)->setEditText(c.alias);
        cbTabela(w)->setEditText("typed before");
        // The handler is called directly, so this test needs neither a visible window nor a popup.
        w.ExportPage().cbTabelaDropDown(cbTabela(w));
        EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
        // Comparing the whole vector also proves that the opening made exactly one request.
        EXPECT_EQ(FakeEngine::patternRequests, std::vector<std::string>({c.pattern}));
        EXPECT_EQ(FakeEngine::extensionRequests, std::vector<bool>({c.extensions}));
        EXPECT_EQ(FakeEngine::systemTableRequests, std::vector<bool>({false}));
        // Sorted without regard to letter case; every opening on an alias starts from an empty box.
        EXPECT_EQ(listEntries(cbTabela(w)), c.listed);
        EXPECT_EQ(cbTabela(w)->currentText(), "");
        EXPECT_EQ(cbTabela(w)->currentIndex(), -1);
        EXPECT_EQ(cbBancos(w)->currentText(), c.alias);
    }
}

TEST_F(TableListTest, OpeningTheListRunsTheHandlerFirstAndReadsTheEngineAfresh) {
    TestWindow& w = *window;
    w.show();
    cbBancos(w)->setEditText("DEMO");
    cbTabela(w)->showPopup();
    EXPECT_EQ(listEntries(cbTabela(w)), QStringList({"Customer.txt", "items.dbf", "orders.db"}));
    cbTabela(w)->hidePopup();

    // Changes the engine's tables between two openings. A list kept from the first would still
    // show three names instead of new.db.
    FakeEngine::tables["DEMO"] = {"new.db"};
    cbTabela(w)->showPopup();
    EXPECT_EQ(listEntries(cbTabela(w)), QStringList({"new.db"}));
    cbTabela(w)->hidePopup();
    // Two openings, two requests: the second did not reuse the first answer.
    EXPECT_EQ(FakeEngine::extensionRequests.size(), 2u);
}

TEST_F(TableListTest, WithoutAnAliasInTheDatabaseBoxTheListAndTheTextStay) {
    TestWindow& w = *window;
    cbBancos(w)->setEditText("DEMO");
    // Loads a list first, so that a list that stays can be told from one that was empty all along.
    w.ExportPage().cbTabelaDropDown(cbTabela(w));
    // An empty text, an existing folder and an unknown name: none of them is an alias, so the
    // handler has to return before it asks the engine or touches the table box.
    for (const QString& database : {QString(), QString::fromStdString(dir.path()), QString("NOSUCHALIAS")}) {
        SCOPED_TRACE(database.toStdString());
        FakeEngine::extensionRequests.clear();
        cbBancos(w)->setEditText(database);
        cbTabela(w)->setEditText("typed");
        w.ExportPage().cbTabelaDropDown(cbTabela(w));
        // Empty only because the log was cleared in this round; the listing of DEMO before the
        // loop had left an entry.
        EXPECT_TRUE(FakeEngine::extensionRequests.empty());
        EXPECT_EQ(listEntries(cbTabela(w)), QStringList({"Customer.txt", "items.dbf", "orders.db"}));
        EXPECT_EQ(cbTabela(w)->currentText(), "typed");
        EXPECT_EQ(cbBancos(w)->currentText(), database);
    }
    EXPECT_TRUE(script->errors.isEmpty());
}

TEST_F(TableListTest, AListingThatFailsLeavesAnEmptyListAndKeepsTheText) {
    TestWindow& w = *window;
    w.show();
    cbBancos(w)->setEditText("DEMO");
    // Fills the list with DEMO's three names, so that the empty list at the end shows they were
    // removed and do not stand under the failing alias. The typed text survives here, whereas a
    // listing that works empties it.
    w.ExportPage().cbTabelaDropDown(cbTabela(w));
    cbBancos(w)->setEditText("DOWN");
    cbTabela(w)->setEditText("typed");
    cbTabela(w)->showPopup();  // through the guard, as the user opens it
    cbTabela(w)->hidePopup();
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->errors[0].contains("DOWN")) << script->errors[0].toStdString();
    EXPECT_TRUE(listEntries(cbTabela(w)).isEmpty());
    EXPECT_EQ(cbTabela(w)->currentText(), "typed");
}

TEST_F(TableListTest, EnteringThePageEmptiesBothBoxesAndKeepsTheAliasList) {
    TestWindow& w = *window;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const QStringList aliases = listEntries(cbBancos(w));
    ASSERT_FALSE(aliases.isEmpty());
    // Puts something into each box for the reset to remove, and one row into the destination list
    // that the reset must leave alone. Index 1 needs at least two aliases in the box.
    auto fillBoxes = [&] {
        cbBancos(w)->setCurrentIndex(1);
        cbTabela(w)->setEditText("orders.db");
        // Cleared first because this runs once per way of entering; otherwise the rows would add
        // up and the check for exactly one would fail.
        CamposDestino(w)->clear();
        new QTreeWidgetItem(CamposDestino(w), QStringList({"01", "ID", "Integer"}));
    };
    // The argument names the way the page was entered and appears in the failure message, as all
    // three ways share these checks.
    auto expectReset = [&](const char* how) {
        EXPECT_EQ(cbBancos(w)->currentText(), "") << how;
        // Checked apart from the text: in an editable combo box, changing the text alone leaves
        // the current index where it was.
        EXPECT_EQ(cbBancos(w)->currentIndex(), -1) << how;
        EXPECT_EQ(cbTabela(w)->currentText(), "") << how;
        EXPECT_EQ(listEntries(cbBancos(w)), aliases) << how;
        // Nothing else on the page changes.
        EXPECT_EQ(CamposDestino(w)->topLevelItemCount(), 1) << how;
        EXPECT_EQ(CamposDestino(w)->topLevelItem(0)->text(0), "01") << how;
    };

    // The tab selected by the user.
    fillBoxes();
    // QTabWidget reports a change only when another page was current before, so this step relies
    // on the window not being on the export page yet.
    PageControl(w)->setCurrentWidget(tsExportar(w));
    expectReset("tab");

    // "Export ..." of the data grid's menu.
    w.SetActivePage(TPage::Data);
    // Filled while the data page is in front, so the reset that follows can only come from the
    // menu's switch to the export page.
    fillBoxes();
    Exportar1(w)->trigger();
    EXPECT_EQ(w.ActivePage(), TPage::Export);
    expectReset("Export ...");

    // The focus from the tree into the page, the page staying the same.
    TreeView(w)->setFocus();
    // The entry is recognised by where the focus comes from. If the tree did not really hold it,
    // the next step would test nothing.
    ASSERT_TRUE(TreeView(w)->hasFocus());
    fillBoxes();
    CamposOrigem(w)->setFocus();
    ASSERT_TRUE(CamposOrigem(w)->hasFocus());
    expectReset("focus from the tree");

    // The focus moving within the page is no entry.
    fillBoxes();
    cbTabela(w)->setFocus();
    ASSERT_TRUE(cbTabela(w)->hasFocus());
    EXPECT_EQ(cbTabela(w)->currentText(), "orders.db");
    // The alias was picked by index, so the test does not know its name and checks only that the
    // box was not emptied.
    EXPECT_NE(cbBancos(w)->currentText(), "");
}

TEST_F(TableListTest, FocusComingBackFromAnotherWindowIsNoEntry) {
    TestWindow& w = *window;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.SetActivePage(TPage::Export);
    // The page is entered and the focus placed before the boxes are filled, because entering the
    // page would empty them.
    cbTabela(w)->setFocus();
    cbBancos(w)->setEditText("DEMO");
    cbTabela(w)->setEditText("orders.db");

    // A dialog takes the focus and gives it back, as a question box does.
    QWidget dialog;
    auto* edit = new QLineEdit(&dialog);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // Both changes of the active window are waited for. Without the waits the focus might not have
    // left the window at all, and the test would pass without trying the case.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();
    dialog.hide();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    cbTabela(w)->setFocus();
    EXPECT_EQ(cbTabela(w)->currentText(), "orders.db");
    EXPECT_EQ(cbBancos(w)->currentText(), "DEMO");
}

// ---- On real databases ----

TEST_F(ExportTest, DirectoryPutsTheFolderInTheDatabaseBoxAndListsItsTableFiles) {
    TestWindow& w = *window;
    cbTabela(w)->setEditText("kept");
    script->folderAnswers = {QString::fromStdString(demoDir)};
    btnDirs(w)->click();
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    ASSERT_EQ(script->folderDialogs.size(), 1u);
    // The first folder dialog starts in the program's own directory.
    EXPECT_EQ(script->folderDialogs[0].second, QCoreApplication::applicationDirPath());
    EXPECT_EQ(cbBancos(w)->currentText(), QString::fromStdString(demoDir));
    EXPECT_EQ(listEntries(cbTabela(w)), QStringList({"customer.dbf"}));
    // Choosing a folder replaces the list but not the typed name, unlike opening the list on an
    // alias, which empties the text.
    EXPECT_EQ(cbTabela(w)->currentText(), "kept");

    // The folder's list stays when the table box's list is opened on it.
    cbTabela(w)->showPopup();
    // The database box now holds a path and not an alias, so the handler leaves the list as it is.
    cbTabela(w)->hidePopup();
    EXPECT_EQ(listEntries(cbTabela(w)), QStringList({"customer.dbf"}));
    EXPECT_EQ(cbTabela(w)->currentText(), "kept");

    // Cancel changes nothing.
    script->folderAnswers = {QString()};
    // A null string is what Qt's folder dialog returns on Cancel. SHOP is typed first so that an
    // unwanted change of the box would show.
    cbBancos(w)->setEditText("SHOP");
    btnDirs(w)->click();
    EXPECT_EQ(cbBancos(w)->currentText(), "SHOP");
    EXPECT_EQ(listEntries(cbTabela(w)), QStringList({"customer.dbf"}));
}

TEST_F(ExportTest, ADirectoryThatCannotBeListedKeepsTheFolderAndEmptiesTheList) {
    TestWindow& w = *window;
    cbBancos(w)->setEditText("SHOP");
    w.ExportPage().cbTabelaDropDown(cbTabela(w));
    // Makes sure SHOP's tables are listed beforehand; otherwise the empty list at the end would
    // prove nothing.
    ASSERT_FALSE(listEntries(cbTabela(w)).isEmpty());
    const QString missing = QString::fromStdString(dir.file("no such folder"));
    script->folderAnswers = {missing};
    btnDirs(w)->click();
    EXPECT_EQ(script->errors.size(), 1);
    // The folder's name goes into the box although listing it failed. The list is emptied with it,
    // so SHOP's tables do not stand under a folder they do not belong to.
    EXPECT_EQ(cbBancos(w)->currentText(), missing);
    EXPECT_TRUE(listEntries(cbTabela(w)).isEmpty());
}

TEST_F(ExportTest, AChoiceFromTheListListsTheDestinationAndOptionallyMatchesNames) {
    TestWindow& w = *window;
    openForExport("DEMO", "customer.dbf");  // ID, NAME, CITY, AMOUNT
    shop("CREATE TABLE dest(Name VARCHAR(20), n INTEGER, City VARCHAR(15), note TEXT);");

    // The last argument answers the question about matching names; here it is No, so the number
    // cells stay empty.
    chooseTable("SHOP", "dest", false);
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(script->questions, QStringList({"Match fields using field names?"}));
    // The first cell holds the number of the origin field that fills this one. The size is given
    // only for some types: VARCHAR(20) reads as String(20), INTEGER and TEXT as a bare Integer and
    // Memo.
    const QStringList unmatched = {"|Name|String(20)", "|n|Integer", "|City|String(15)", "|note|Memo"};
    EXPECT_EQ(destinationRows(), unmatched);
    EXPECT_FALSE(PanelCamposDestino(w)->isHidden());
    EXPECT_TRUE(rgBatMode(w)->isEnabled());
    EXPECT_EQ(rgBatModeItems(w)->checkedId(), 0);
    // The destination is opened just to read its fields and is closed again afterwards.
    EXPECT_FALSE(w.ExportPage().Table().Active());
    // The origin's selection mode is not touched.
    EXPECT_EQ(CamposOrigem(w)->selectionMode(), QAbstractItemView::ExtendedSelection);

    // Yes: names that differ only in letter case match.
    chooseTable("SHOP", "dest", true);
    // NAME is field 02 and CITY field 03 of the origin, so Name and City take those numbers; n and
    // note have no partner and stay empty.
    EXPECT_EQ(destinationRows(), QStringList({"02|Name|String(20)", "|n|Integer", "03|City|String(15)", "|note|Memo"}));
}

TEST_F(ExportTest, MatchingLooksAtNamesAloneAndTheLaterOriginFieldWins) {
    TestWindow& w = *window;
    // Both lists are filled by hand, which allows pairs no table here offers, such as two origin
    // names that differ only in letter case.
    CamposOrigem(w)->clear();
    for (const QStringList& row :
         {QStringList{"01", "Name", "String"}, QStringList{"02", "City", "String"}, QStringList{"03", "NAME", "Integer"}})
        new QTreeWidgetItem(CamposOrigem(w), row);
    for (const QStringList& row :
         {QStringList{"", "name", "Memo"}, QStringList{"07", "zip", "String(5)"}, QStringList{"", "Ort", "String(9)"}})
        new QTreeWidgetItem(CamposDestino(w), row);
    // Origin fields 01 and 03 both fit name. The later one overwrites the earlier, giving 03,
    // although its type is Integer and the destination's is Memo.
    w.ExportPage().MatchFieldNames();
    // A field that matches nothing keeps its number.
    EXPECT_EQ(destinationRows(), QStringList({"03|name|Memo", "07|zip|String(5)", "|Ort|String(9)"}));
}

TEST_F(ExportTest, ADestinationThatCannotBeOpenedChangesNothingButTheNamesAndTheList) {
    TestWindow& w = *window;
    openForExport("SHOP", "customer");
    chooseTable("SHOP", "order items", false);
    // Leaves the page in the state that a successful choice would change, so the checks below can
    // tell that the failed one did not.
    Limpar1(w)->trigger();  // panel hidden, "Copy" disabled
    script->questions.clear();

    cbBancos(w)->setEditText("SHOP");
    // A name the database does not have, added by hand as if the table had been dropped after the
    // listing.
    cbTabela(w)->addItem("gone");
    cbTabela(w)->setCurrentIndex(cbTabela(w)->findText("gone"));
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the test emits it.
    emit cbTabela(w)->activated(cbTabela(w)->currentIndex());
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->errors[0].contains("gone")) << script->errors[0].toStdString();
    EXPECT_TRUE(script->questions.isEmpty());
    EXPECT_EQ(cbTabela(w)->currentText(), "gone");
    EXPECT_TRUE(destinationRows().isEmpty());
    // A failure must not leave repainting switched off, or the list would look frozen from then
    // on.
    EXPECT_TRUE(CamposDestino(w)->updatesEnabled());
    EXPECT_TRUE(PanelCamposDestino(w)->isHidden());
    EXPECT_FALSE(rgBatMode(w)->isEnabled());
    // Item 2 is the one the clearing above had checked.
    EXPECT_EQ(rgBatModeItems(w)->checkedId(), 2);
    EXPECT_FALSE(w.ExportPage().Table().Active());
    // The names remain set on the table object after the failed open; only its state is closed.
    EXPECT_EQ(w.ExportPage().Table().DatabaseName(), "SHOP");
    EXPECT_EQ(w.ExportPage().Table().TableName(), "gone");

    // An empty table box: a choice does nothing.
    cbTabela(w)->setEditText("");
    script->errors.clear();
    w.ExportPage().cbTabelaClick(cbTabela(w));
    EXPECT_TRUE(script->errors.isEmpty());
    EXPECT_TRUE(script->questions.isEmpty());
}

TEST_F(ExportTest, ATableFileIsListedButNotShownAndTheOriginTakesOneFieldAtATime) {
    TestWindow& w = *window;
    openForExport("SHOP", "customer");
    // Two fields are selected, so the change to single selection has something to reduce.
    selectOrigin({"name", "city"});
    // A mode other than the first, so that a reset to 0 would be seen.
    rgBatModeItems(w)->button(4)->setChecked(true);
    // Chosen from anywhere, with an empty database box: the file in its own folder.
    script->openFileAnswers = {QString::fromStdString(demoDir + "/customer.dbf")};
    btnTabela(w)->click();
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    ASSERT_EQ(script->openFileDialogs.size(), 1u);
    EXPECT_EQ(script->openFileDialogs[0].Filter, "Paradox Files/DBase |*.db;*.dbf|Text Files|*.txt ");
    EXPECT_EQ(cbTabela(w)->currentText(), "customer.dbf");
    // The four fields of the dBASE file. For AMOUNT, declared N(10,2), the number in brackets is
    // the count of decimals.
    EXPECT_EQ(destinationRows(), QStringList({"|ID|Integer", "|NAME|String(20)", "|CITY|String(15)", "|AMOUNT|BCD(2)"}));
    EXPECT_TRUE(PanelCamposDestino(w)->isHidden());
    EXPECT_TRUE(rgBatMode(w)->isEnabled());
    EXPECT_EQ(rgBatModeItems(w)->checkedId(), 4);  // the mode stays
    EXPECT_EQ(CamposOrigem(w)->selectionMode(), QAbstractItemView::SingleSelection);
    // Single cells instead of whole rows, together with the single selection above; clearing the
    // destination undoes both.
    EXPECT_EQ(CamposOrigem(w)->selectionBehavior(), QAbstractItemView::SelectItems);
    EXPECT_FALSE(w.ExportPage().Table().Active());
    EXPECT_TRUE(script->questions.isEmpty());
    // One selected entry stays, the first of those selected.
    EXPECT_EQ(CamposOrigem(w)->selectedItems(), QList<QTreeWidgetItem*>({origin("name")}));

    // With an alias in the box the file's name is looked up there, whatever folder it came from.
    cbBancos(w)->setEditText("SHOP");
    // The demo folder has customer.dbf but no file named customer, so only the last part of this
    // path can matter.
    script->openFileAnswers = {QString::fromStdString(demoDir + "/customer")};
    btnTabela(w)->click();
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(cbTabela(w)->currentText(), "customer");
    // Three fields in lower case with Memo types are those of the SQLite table; the dBASE file
    // would have given four in capitals.
    EXPECT_EQ(destinationRows(), QStringList({"|id|Integer", "|name|Memo", "|city|Memo"}));

    // Cancel changes nothing.
    script->openFileAnswers = {QString()};
    btnTabela(w)->click();
    EXPECT_EQ(cbTabela(w)->currentText(), "customer");

    // "Clear" gives the origin back its multiple selection of whole rows.
    Limpar1(w)->trigger();
    // Both settings that the table file changed are checked, since restoring just one would leave
    // the list half switched.
    EXPECT_EQ(CamposOrigem(w)->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(CamposOrigem(w)->selectionBehavior(), QAbstractItemView::SelectRows);
}

TEST_F(ExportTest, ClearEmptiesTheDestinationAndDisablesCopyButKeepsTheDatabase) {
    TestWindow& w = *window;
    openForExport("SHOP", "customer");
    chooseTable("SHOP", "order items", true);
    // These two conditions are asserted first: on a page with no destination, the checks after the
    // clearing would pass by themselves.
    ASSERT_FALSE(destinationRows().isEmpty());
    ASSERT_FALSE(PanelCamposDestino(w)->isHidden());
    w.SetActivePage(TPage::Export);
    Limpar1(w)->trigger();
    EXPECT_EQ(cbTabela(w)->currentText(), "");
    // Clearing checks item 2 and disables the group, so the mode cannot be changed until a
    // destination is chosen again.
    EXPECT_EQ(rgBatModeItems(w)->checkedId(), 2);
    EXPECT_FALSE(rgBatMode(w)->isEnabled());
    EXPECT_EQ(CamposDestino(w)->topLevelItemCount(), 0);
    EXPECT_TRUE(PanelCamposDestino(w)->isHidden());
    EXPECT_EQ(CamposOrigem(w)->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(CamposOrigem(w)->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(cbBancos(w)->currentText(), "SHOP");
}

TEST_F(ExportTest, OpeningAnotherTableHidesTheDestinationPanel) {
    TestWindow& w = *window;
    openForExport("SHOP", "customer");
    chooseTable("SHOP", "order items", false);
    ASSERT_FALSE(PanelCamposDestino(w)->isHidden());
    // Opening another table closes the data query, and the rule that runs after that close hides
    // the panel. A table without rows is enough for this.
    openForExport("SHOP", "empty");
    EXPECT_TRUE(PanelCamposDestino(w)->isHidden());
    // Unlike clearing, this leaves the batch modes enabled and the first one checked.
    EXPECT_TRUE(rgBatMode(w)->isEnabled());
    EXPECT_EQ(rgBatModeItems(w)->checkedId(), 0);
}
