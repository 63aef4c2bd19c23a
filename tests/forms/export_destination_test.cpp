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
        FakeEngine::install({"ASCIIDRV", "Microsoft Text Driver (*.txt; *.csv)", "TXTDRV", "STANDARD", "standard", "POSTGRESQL"});
        writeAliases(
            "[TEXTS]\nDRIVER=ASCIIDRV\n[ODBCTEXT]\nDRIVER=Microsoft Text Driver (*.txt; *.csv)\n"
            "[CAPS]\nDRIVER=TXTDRV\n[DEMO]\nDRIVER=STANDARD\n[LOWER]\nDRIVER=standard\n"
            "[SALES]\nDRIVER=POSTGRESQL\n[DOWN]\nDRIVER=POSTGRESQL\n");
        for (const char* alias : {"TEXTS", "ODBCTEXT", "CAPS", "DEMO", "LOWER", "SALES"})
            FakeEngine::tables[alias] = {"orders.db", "Customer.txt", "items.dbf"};
        FakeEngine::failing = {"DOWN"};
        createWindow();
    }
};

}  // namespace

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
        FakeEngine::extensionRequests.clear();
        FakeEngine::patternRequests.clear();
        FakeEngine::systemTableRequests.clear();
        w.cbBancos->setEditText(c.alias);
        w.cbTabela->setEditText("typed before");
        w.cbTabelaDropDown(w.cbTabela);
        EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
        EXPECT_EQ(FakeEngine::patternRequests, std::vector<std::string>({c.pattern}));
        EXPECT_EQ(FakeEngine::extensionRequests, std::vector<bool>({c.extensions}));
        EXPECT_EQ(FakeEngine::systemTableRequests, std::vector<bool>({false}));
        // Sorted without regard to letter case; every opening on an alias starts from an empty box.
        EXPECT_EQ(listEntries(w.cbTabela), c.listed);
        EXPECT_EQ(w.cbTabela->currentText(), "");
        EXPECT_EQ(w.cbTabela->currentIndex(), -1);
        EXPECT_EQ(w.cbBancos->currentText(), c.alias);
    }
}

TEST_F(TableListTest, OpeningTheListRunsTheHandlerFirstAndReadsTheEngineAfresh) {
    TestWindow& w = *window;
    w.show();
    w.cbBancos->setEditText("DEMO");
    w.cbTabela->showPopup();
    EXPECT_EQ(listEntries(w.cbTabela), QStringList({"Customer.txt", "items.dbf", "orders.db"}));
    w.cbTabela->hidePopup();

    FakeEngine::tables["DEMO"] = {"new.db"};
    w.cbTabela->showPopup();
    EXPECT_EQ(listEntries(w.cbTabela), QStringList({"new.db"}));
    w.cbTabela->hidePopup();
    EXPECT_EQ(FakeEngine::extensionRequests.size(), 2u);
}

TEST_F(TableListTest, WithoutAnAliasInTheDatabaseBoxTheListAndTheTextStay) {
    TestWindow& w = *window;
    w.cbBancos->setEditText("DEMO");
    w.cbTabelaDropDown(w.cbTabela);
    for (const QString& database : {QString(), QString::fromStdString(dir.path()), QString("NOSUCHALIAS")}) {
        SCOPED_TRACE(database.toStdString());
        FakeEngine::extensionRequests.clear();
        w.cbBancos->setEditText(database);
        w.cbTabela->setEditText("typed");
        w.cbTabelaDropDown(w.cbTabela);
        EXPECT_TRUE(FakeEngine::extensionRequests.empty());
        EXPECT_EQ(listEntries(w.cbTabela), QStringList({"Customer.txt", "items.dbf", "orders.db"}));
        EXPECT_EQ(w.cbTabela->currentText(), "typed");
        EXPECT_EQ(w.cbBancos->currentText(), database);
    }
    EXPECT_TRUE(script->errors.isEmpty());
}

TEST_F(TableListTest, AListingThatFailsLeavesAnEmptyListAndKeepsTheText) {
    TestWindow& w = *window;
    w.show();
    w.cbBancos->setEditText("DEMO");
    w.cbTabelaDropDown(w.cbTabela);
    w.cbBancos->setEditText("DOWN");
    w.cbTabela->setEditText("typed");
    w.cbTabela->showPopup();  // through the guard, as the user opens it
    w.cbTabela->hidePopup();
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->errors[0].contains("DOWN")) << script->errors[0].toStdString();
    EXPECT_TRUE(listEntries(w.cbTabela).isEmpty());
    EXPECT_EQ(w.cbTabela->currentText(), "typed");
}

TEST_F(TableListTest, EnteringThePageEmptiesBothBoxesAndKeepsTheAliasList) {
    TestWindow& w = *window;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const QStringList aliases = listEntries(w.cbBancos);
    ASSERT_FALSE(aliases.isEmpty());
    auto fillBoxes = [&] {
        w.cbBancos->setCurrentIndex(1);
        w.cbTabela->setEditText("orders.db");
        w.CamposDestino->clear();
        new QTreeWidgetItem(w.CamposDestino, QStringList({"01", "ID", "Integer"}));
    };
    auto expectReset = [&](const char* how) {
        EXPECT_EQ(w.cbBancos->currentText(), "") << how;
        EXPECT_EQ(w.cbBancos->currentIndex(), -1) << how;
        EXPECT_EQ(w.cbTabela->currentText(), "") << how;
        EXPECT_EQ(listEntries(w.cbBancos), aliases) << how;
        // Nothing else on the page changes.
        EXPECT_EQ(w.CamposDestino->topLevelItemCount(), 1) << how;
        EXPECT_EQ(w.CamposDestino->topLevelItem(0)->text(0), "01") << how;
    };

    // The tab selected by the user.
    fillBoxes();
    w.PageControl->setCurrentWidget(w.tsExportar);
    expectReset("tab");

    // "Export ..." of the data grid's menu.
    w.SetActivePage(w.tsTableData);
    fillBoxes();
    w.Exportar1->trigger();
    EXPECT_EQ(w.ActivePage(), w.tsExportar);
    expectReset("Export ...");

    // The focus from the tree into the page, the page staying the same.
    w.TreeView->setFocus();
    ASSERT_TRUE(w.TreeView->hasFocus());
    fillBoxes();
    w.CamposOrigem->setFocus();
    ASSERT_TRUE(w.CamposOrigem->hasFocus());
    expectReset("focus from the tree");

    // The focus moving within the page is no entry.
    fillBoxes();
    w.cbTabela->setFocus();
    ASSERT_TRUE(w.cbTabela->hasFocus());
    EXPECT_EQ(w.cbTabela->currentText(), "orders.db");
    EXPECT_NE(w.cbBancos->currentText(), "");
}

TEST_F(TableListTest, FocusComingBackFromAnotherWindowIsNoEntry) {
    TestWindow& w = *window;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.SetActivePage(w.tsExportar);
    w.cbTabela->setFocus();
    w.cbBancos->setEditText("DEMO");
    w.cbTabela->setEditText("orders.db");

    // A dialog takes the focus and gives it back, as a question box does.
    QWidget dialog;
    auto* edit = new QLineEdit(&dialog);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();
    dialog.hide();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.cbTabela->setFocus();
    EXPECT_EQ(w.cbTabela->currentText(), "orders.db");
    EXPECT_EQ(w.cbBancos->currentText(), "DEMO");
}

// ---- On real databases ----

TEST_F(ExportTest, DirectoryPutsTheFolderInTheDatabaseBoxAndListsItsTableFiles) {
    TestWindow& w = *window;
    w.cbTabela->setEditText("kept");
    script->folderAnswers = {QString::fromStdString(demoDir)};
    w.btnDirs->click();
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    ASSERT_EQ(script->folderDialogs.size(), 1u);
    EXPECT_EQ(script->folderDialogs[0].second, QCoreApplication::applicationDirPath());
    EXPECT_EQ(w.cbBancos->currentText(), QString::fromStdString(demoDir));
    EXPECT_EQ(listEntries(w.cbTabela), QStringList({"customer.dbf"}));
    EXPECT_EQ(w.cbTabela->currentText(), "kept");

    // The folder's list stays when the table box's list is opened on it.
    w.cbTabela->showPopup();
    w.cbTabela->hidePopup();
    EXPECT_EQ(listEntries(w.cbTabela), QStringList({"customer.dbf"}));
    EXPECT_EQ(w.cbTabela->currentText(), "kept");

    // Cancel changes nothing.
    script->folderAnswers = {QString()};
    w.cbBancos->setEditText("SHOP");
    w.btnDirs->click();
    EXPECT_EQ(w.cbBancos->currentText(), "SHOP");
    EXPECT_EQ(listEntries(w.cbTabela), QStringList({"customer.dbf"}));
}

TEST_F(ExportTest, ADirectoryThatCannotBeListedKeepsTheFolderAndEmptiesTheList) {
    TestWindow& w = *window;
    w.cbBancos->setEditText("SHOP");
    w.cbTabelaDropDown(w.cbTabela);
    ASSERT_FALSE(listEntries(w.cbTabela).isEmpty());
    const QString missing = QString::fromStdString(dir.file("no such folder"));
    script->folderAnswers = {missing};
    w.btnDirs->click();
    EXPECT_EQ(script->errors.size(), 1);
    EXPECT_EQ(w.cbBancos->currentText(), missing);
    EXPECT_TRUE(listEntries(w.cbTabela).isEmpty());
}

TEST_F(ExportTest, AChoiceFromTheListListsTheDestinationAndOptionallyMatchesNames) {
    TestWindow& w = *window;
    openForExport("DEMO", "customer.dbf");  // ID, NAME, CITY, AMOUNT
    shop("CREATE TABLE dest(Name VARCHAR(20), n INTEGER, City VARCHAR(15), note TEXT);");

    chooseTable("SHOP", "dest", false);
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(script->questions, QStringList({"Match fields using field names?"}));
    const QStringList unmatched = {"|Name|String(20)", "|n|Integer", "|City|String(15)", "|note|Memo"};
    EXPECT_EQ(destinationRows(), unmatched);
    EXPECT_FALSE(w.PanelCamposDestino->isHidden());
    EXPECT_TRUE(w.rgBatMode->isEnabled());
    EXPECT_EQ(w.rgBatModeItems->checkedId(), 0);
    EXPECT_FALSE(w.Table.Active());
    // The origin's selection mode is not touched.
    EXPECT_EQ(w.CamposOrigem->selectionMode(), QAbstractItemView::ExtendedSelection);

    // Yes: names that differ only in letter case match.
    chooseTable("SHOP", "dest", true);
    EXPECT_EQ(destinationRows(), QStringList({"02|Name|String(20)", "|n|Integer", "03|City|String(15)", "|note|Memo"}));
}

TEST_F(ExportTest, MatchingLooksAtNamesAloneAndTheLaterOriginFieldWins) {
    TestWindow& w = *window;
    w.CamposOrigem->clear();
    for (const QStringList& row :
         {QStringList{"01", "Name", "String"}, QStringList{"02", "City", "String"}, QStringList{"03", "NAME", "Integer"}})
        new QTreeWidgetItem(w.CamposOrigem, row);
    for (const QStringList& row :
         {QStringList{"", "name", "Memo"}, QStringList{"07", "zip", "String(5)"}, QStringList{"", "Ort", "String(9)"}})
        new QTreeWidgetItem(w.CamposDestino, row);
    w.MatchFieldNames();
    // A field that matches nothing keeps its number.
    EXPECT_EQ(destinationRows(), QStringList({"03|name|Memo", "07|zip|String(5)", "|Ort|String(9)"}));
}

TEST_F(ExportTest, ADestinationThatCannotBeOpenedChangesNothingButTheNamesAndTheList) {
    TestWindow& w = *window;
    openForExport("SHOP", "customer");
    chooseTable("SHOP", "order items", false);
    w.Limpar1->trigger();  // panel hidden, "Copy" disabled
    script->questions.clear();

    w.cbBancos->setEditText("SHOP");
    w.cbTabela->addItem("gone");
    w.cbTabela->setCurrentIndex(w.cbTabela->findText("gone"));
    emit w.cbTabela->activated(w.cbTabela->currentIndex());
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->errors[0].contains("gone")) << script->errors[0].toStdString();
    EXPECT_TRUE(script->questions.isEmpty());
    EXPECT_EQ(w.cbTabela->currentText(), "gone");
    EXPECT_TRUE(destinationRows().isEmpty());
    EXPECT_TRUE(w.CamposDestino->updatesEnabled());
    EXPECT_TRUE(w.PanelCamposDestino->isHidden());
    EXPECT_FALSE(w.rgBatMode->isEnabled());
    EXPECT_EQ(w.rgBatModeItems->checkedId(), 2);
    EXPECT_FALSE(w.Table.Active());
    EXPECT_EQ(w.Table.DatabaseName(), "SHOP");
    EXPECT_EQ(w.Table.TableName(), "gone");

    // An empty table box: a choice does nothing.
    w.cbTabela->setEditText("");
    script->errors.clear();
    w.cbTabelaClick(w.cbTabela);
    EXPECT_TRUE(script->errors.isEmpty());
    EXPECT_TRUE(script->questions.isEmpty());
}

TEST_F(ExportTest, ATableFileIsListedButNotShownAndTheOriginTakesOneFieldAtATime) {
    TestWindow& w = *window;
    openForExport("SHOP", "customer");
    selectOrigin({"name", "city"});
    w.rgBatModeItems->button(4)->setChecked(true);
    // Chosen from anywhere, with an empty database box: the file in its own folder.
    script->openFileAnswers = {QString::fromStdString(demoDir + "/customer.dbf")};
    w.btnTabela->click();
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    ASSERT_EQ(script->openFileDialogs.size(), 1u);
    EXPECT_EQ(script->openFileDialogs[0].Filter, "Paradox Files/DBase |*.db;*.dbf|Text Files|*.txt ");
    EXPECT_EQ(w.cbTabela->currentText(), "customer.dbf");
    EXPECT_EQ(destinationRows(), QStringList({"|ID|Integer", "|NAME|String(20)", "|CITY|String(15)", "|AMOUNT|BCD(2)"}));
    EXPECT_TRUE(w.PanelCamposDestino->isHidden());
    EXPECT_TRUE(w.rgBatMode->isEnabled());
    EXPECT_EQ(w.rgBatModeItems->checkedId(), 4);  // the mode stays
    EXPECT_EQ(w.CamposOrigem->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(w.CamposOrigem->selectionBehavior(), QAbstractItemView::SelectItems);
    EXPECT_FALSE(w.Table.Active());
    EXPECT_TRUE(script->questions.isEmpty());
    // One selected entry stays, the first of those selected.
    EXPECT_EQ(w.CamposOrigem->selectedItems(), QList<QTreeWidgetItem*>({origin("name")}));

    // With an alias in the box the file's name is looked up there, whatever folder it came from.
    w.cbBancos->setEditText("SHOP");
    script->openFileAnswers = {QString::fromStdString(demoDir + "/customer")};
    w.btnTabela->click();
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(w.cbTabela->currentText(), "customer");
    EXPECT_EQ(destinationRows(), QStringList({"|id|Integer", "|name|Memo", "|city|Memo"}));

    // Cancel changes nothing.
    script->openFileAnswers = {QString()};
    w.btnTabela->click();
    EXPECT_EQ(w.cbTabela->currentText(), "customer");

    // "Clear" gives the origin back its multiple selection of whole rows.
    w.Limpar1->trigger();
    EXPECT_EQ(w.CamposOrigem->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(w.CamposOrigem->selectionBehavior(), QAbstractItemView::SelectRows);
}

TEST_F(ExportTest, ClearEmptiesTheDestinationAndDisablesCopyButKeepsTheDatabase) {
    TestWindow& w = *window;
    openForExport("SHOP", "customer");
    chooseTable("SHOP", "order items", true);
    ASSERT_FALSE(destinationRows().isEmpty());
    ASSERT_FALSE(w.PanelCamposDestino->isHidden());
    w.SetActivePage(w.tsExportar);
    w.Limpar1->trigger();
    EXPECT_EQ(w.cbTabela->currentText(), "");
    EXPECT_EQ(w.rgBatModeItems->checkedId(), 2);
    EXPECT_FALSE(w.rgBatMode->isEnabled());
    EXPECT_EQ(w.CamposDestino->topLevelItemCount(), 0);
    EXPECT_TRUE(w.PanelCamposDestino->isHidden());
    EXPECT_EQ(w.CamposOrigem->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(w.CamposOrigem->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(w.cbBancos->currentText(), "SHOP");
}

TEST_F(ExportTest, OpeningAnotherTableHidesTheDestinationPanel) {
    TestWindow& w = *window;
    openForExport("SHOP", "customer");
    chooseTable("SHOP", "order items", false);
    ASSERT_FALSE(w.PanelCamposDestino->isHidden());
    openForExport("SHOP", "empty");
    EXPECT_TRUE(w.PanelCamposDestino->isHidden());
    EXPECT_TRUE(w.rgBatMode->isEnabled());
    EXPECT_EQ(w.rgBatModeItems->checkedId(), 0);
}
