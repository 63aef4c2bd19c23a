// The export through "Export Table": the mode table, the questions in turn, the clean-up on
// every path, and real exports into SQLite (read back by the sqlite3 shell) and dBASE (read back
// by dbfread).
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>

#include "export_fixture.h"
#include "forms_fixture.h"
#include "tests/support/process.h"

using namespace formstest;

namespace {

const QString kConfirm = QStringLiteral("Confirm Data Export?");
const QString kStructure =
    QStringLiteral("The mode choosen to data export will remove the data structure of the original table, continue?");
const QString kByPosition = QString::fromUtf8(
    "Não foi especificada nenhuma correspondência entre campos. A correspondencia será baseada na posição dos campos, "
    "continuar?");

// The success message for a move of the given number of records. The text goes through fromUtf8
// because it holds a non-ASCII character.
QString moved(int count) {
    return QString::fromUtf8("Data exported with success. Nº of records in the operation: ") + QString::number(count);
}

// Checks the mode button with this id, or none for a negative index.
void checkMode(QButtonGroup* group, int index) {
    if (index >= 0) {
        group->button(index)->setChecked(true);
        return;
    }
    // An exclusive group does not let its checked button be unchecked, so the rule is lifted while
    // all are cleared and then put back.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons()) b->setChecked(false);
    group->setExclusive(true);
}

}  // namespace

// Runs an export that is bound to fail for each of the six choices, with the group enabled and
// disabled. The mode is set before the move begins, so it can be read back even though nothing was
// moved. No button checked counts as append.
TEST_F(WindowTest, TheModeGroupsItemsTranslateToBatchModesEnabledOrNot) {
    TestWindow& w = createWindow();
    struct Case {
        int index;
        db::TBatchMode mode;
    } cases[] = {
        {0, db::batAppend}, {1, db::batAppendUpdate}, {2, db::batCopy},
        {3, db::batDelete}, {4, db::batUpdate},       {-1, db::batAppend},
    };
    for (bool enabled : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "index " << c.index << (enabled ? " enabled" : " disabled"));
            rgBatMode(w)->setEnabled(enabled);
            checkMode(rgBatModeItems(w), c.index);
            ASSERT_EQ(rgBatModeItems(w)->checkedId(), c.index);
            // Starts from a mode other than the expected one, so a mode left from the pass before
            // cannot satisfy the check. For append that is update, for the others it is append.
            w.ExportPage().BatchMove().Mode = c.mode == db::batAppend ? db::batUpdate : db::batAppend;
            // No table is open on the data page: the move itself fails after the mode is set.
            cbBancos(w)->setEditText(QString::fromStdString(dir.path()));
            cbTabela(w)->setEditText("dest");
            // One answer is enough, as confirming is the only question asked here, even for copy.
            // Questions and errors are emptied because the script keeps them across the twelve
            // passes.
            script->questionAnswers = {true};
            script->questions.clear();
            script->errors.clear();
            sbtExporta(w)->click();
            EXPECT_EQ(w.ExportPage().BatchMove().Mode, c.mode);
            EXPECT_EQ(script->questions, QStringList({kConfirm}));  // the destination is not listed
            EXPECT_EQ(script->errors.size(), 1);
            EXPECT_TRUE(script->messages.isEmpty());
            EXPECT_EQ(cbTabela(w)->currentText(), "");
        }
    }
    // None of the failed moves, not even those in copy mode, may have made the destination.
    EXPECT_FALSE(std::filesystem::exists(dir.file("dest")));
    // The mover works on the page's own objects: it reads from the data page's query and writes to
    // the export page's table.
    EXPECT_EQ(w.ExportPage().BatchMove().Source, &w.DataPage().QueryOrigem());
    EXPECT_EQ(w.ExportPage().BatchMove().Destination, &w.ExportPage().Table());
    // With both off, a record that the destination refuses does not end the move. The tests of
    // refused records depend on this.
    EXPECT_FALSE(w.ExportPage().BatchMove().AbortOnKeyViol);
    EXPECT_FALSE(w.ExportPage().BatchMove().AbortOnProblem);
}

TEST_F(ExportTest, WithoutATableNameTheExportStopsAfterTheQuestionAndCleansUp) {
    TestWindow& w = *window;
    openForExport("SHOP", "customer");
    cbBancos(w)->setEditText("SHOP");
    // A name from an earlier use. The export must neither take it in place of the empty table box
    // nor leave it behind.
    w.ExportPage().Table().SetTableName("left over");
    script->questionAnswers = {true};
    exportNow();
    EXPECT_EQ(script->questions, QStringList({kConfirm}));
    EXPECT_EQ(script->errors, QStringList({"A table name is necessary."}));
    EXPECT_TRUE(script->messages.isEmpty());
    EXPECT_EQ(w.ExportPage().Table().DatabaseName(), "");
    EXPECT_EQ(w.ExportPage().Table().TableName(), "");
}

TEST_F(ExportTest, EachQuestionCanEndTheExportAndOnlyTheLastLeavesTheCleanUpBehind) {
    TestWindow& w = *window;
    openForExport("SHOP", "customer");
    const std::string before = shop("SELECT * FROM \"order items\";");
    // For each place where "no" can be said: the answers given, the questions that must have come
    // up, and whether the clean-up has run. The first two refusals keep the chosen table, while
    // refusing to pair by position empties it.
    struct Case {
        std::deque<bool> answers;
        QStringList asked;
        bool cleanedUp;
    } cases[] = {
        {{false}, {kConfirm}, false},
        {{true, false}, {kConfirm, kStructure}, false},
        {{true, true, false}, {kConfirm, kStructure, kByPosition}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked.size());
        // Chosen anew on each pass because the clean-up may have emptied the box. Answering the
        // matching question with false leaves the entries without numbers, which is what brings up
        // the question about position.
        chooseTable("SHOP", "order items", false);
        ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
        checkMode(rgBatModeItems(w), 2);
        // Choosing the table already asked a question, and chooseTable queued an answer of its
        // own. Clearing the one and replacing the other leaves just what belongs to the export.
        script->questions.clear();
        script->questionAnswers = c.answers;
        exportNow();
        EXPECT_EQ(script->questions, c.asked);
        EXPECT_TRUE(script->messages.isEmpty());
        EXPECT_TRUE(script->errors.isEmpty());
        EXPECT_EQ(cbTabela(w)->currentText(), c.cleanedUp ? "" : "order items");
        EXPECT_EQ(w.ExportPage().Table().TableName(), c.cleanedUp ? "" : "order items");
        // Whichever question was refused, copy mode must not yet have touched the table.
        EXPECT_EQ(shop("SELECT * FROM \"order items\";"), before);
        // The lists stay as they were.
        EXPECT_FALSE(PanelCamposDestino(w)->isHidden());
        EXPECT_EQ(destinationRows().size(), 3);
    }

    // Yes to all three: the table is made anew from the origin's fields, paired by position.
    chooseTable("SHOP", "order items", false);
    checkMode(rgBatModeItems(w), 2);
    script->questions.clear();
    script->questionAnswers = {true, true, true};
    exportNow();
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(script->questions, QStringList({kConfirm, kStructure, kByPosition}));
    EXPECT_EQ(script->messages, QStringList({moved(4)}));
    // The old fields n, "Last Name" and city are gone. The table now has the origin's own three,
    // so it was replaced and not just emptied.
    EXPECT_EQ(shop("SELECT name FROM pragma_table_info('order items');"), "id\nname\ncity\n");
    EXPECT_EQ(shop("SELECT * FROM \"order items\";"), "1|Ana|Lisboa\n2|Bernd|Koeln\n3|Chloe|Lyon\n4|Diego|Lisboa\n");
}

TEST_F(ExportTest, RightAfterStartACopyTakesEveryFieldOrTheSelectedOnesWithoutQuestions) {
    TestWindow& w = *window;
    openForExport("SHOP", "customer");
    ASSERT_TRUE(PanelCamposDestino(w)->isHidden());
    ASSERT_FALSE(rgBatMode(w)->isEnabled());

    cbBancos(w)->setEditText("SHOP");
    cbTabela(w)->setEditText("everyone");
    // One answer is queued for the whole export. With the destination panel hidden, neither the
    // question about the structure nor the one about position comes up.
    script->questionAnswers = {true};
    exportNow();
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(script->questions, QStringList({kConfirm}));
    EXPECT_EQ(script->messages, QStringList({moved(4)}));
    // The message is shown while the hourglass is still up.
    EXPECT_EQ(script->messageUnderHourglass, std::vector<bool>({true}));
    EXPECT_EQ(shop("SELECT * FROM everyone ORDER BY id;"), "1|Ana|Lisboa\n2|Bernd|Koeln\n3|Chloe|Lyon\n4|Diego|Lisboa\n");
    // The clean-up: the destination forgotten, the table box empty, the database box kept.
    EXPECT_EQ(cbTabela(w)->currentText(), "");
    EXPECT_EQ(cbBancos(w)->currentText(), "SHOP");
    EXPECT_EQ(w.ExportPage().Table().DatabaseName(), "");
    EXPECT_EQ(w.ExportPage().Table().TableName(), "");
    EXPECT_TRUE(w.ExportPage().Table().FieldDefs().empty());
    EXPECT_FALSE(w.ExportPage().Table().Active());

    // Selected fields, in list order whatever the order of selection.
    selectOrigin({"city", "name"});
    // "city" is selected before "name", but the new table must have name first, as the origin list
    // does.
    cbTabela(w)->setEditText("some");
    script->questionAnswers = {true};
    exportNow();
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(shop("SELECT name FROM pragma_table_info('some');"), "name\ncity\n");
    EXPECT_EQ(shop("SELECT * FROM some;"), "Ana|Lisboa\nBernd|Koeln\nChloe|Lyon\nDiego|Lisboa\n");

    // Nothing selected again: every field again.
    CamposOrigem(w)->clearSelection();
    // The same name as before, on purpose: the copy replaces the table with two fields by one with
    // all three.
    cbTabela(w)->setEditText("some");
    script->questionAnswers = {true};
    exportNow();
    EXPECT_EQ(shop("SELECT name FROM pragma_table_info('some');"), "id\nname\ncity\n");

    // The table box is empty after every export: pressing again asks for a name.
    script->questionAnswers = {true};
    exportNow();
    EXPECT_EQ(script->errors, QStringList({"A table name is necessary."}));
}

TEST_F(ExportTest, AnAppendIntoAListedDestinationFollowsTheDraggedAssociations) {
    TestWindow& w = *window;
    openForExport("SHOP", "customer");
    chooseTable("SHOP", "order items", false);
    ASSERT_EQ(destinationRows(), QStringList({"|n|Integer", "|Last Name|String(20)", "|city|Memo"}));
    // A listed destination comes up with append, so the test does not set the mode.
    ASSERT_EQ(rgBatModeItems(w)->checkedId(), 0);
    // Two of the three destination fields get a number. As soon as there is one, the mapping comes
    // from the numbers and the question about position is not asked, which is why one answer is
    // enough below.
    drag("name", "Last Name");
    drag("city", "city");
    ASSERT_EQ(destinationRows(), QStringList({"|n|Integer", "02|Last Name|String(20)", "03|city|Memo"}));

    script->questions.clear();
    script->questionAnswers = {true};
    exportNow();
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(script->questions, QStringList({kConfirm}));
    EXPECT_EQ(script->messages, QStringList({moved(4)}));
    // The field without an association gets no value.
    EXPECT_EQ(shop("SELECT quote(n), \"Last Name\", city FROM \"order items\" ORDER BY rowid;"),
              "1|Zed|Porto\n2|Abel|Braga\n3|Moss|Porto\nNULL|Ana|Lisboa\nNULL|Bernd|Koeln\nNULL|Chloe|Lyon\nNULL|Diego|Lisboa\n");
    // The associations, the panel and the mode stay for the next export.
    EXPECT_EQ(destinationRows(), QStringList({"|n|Integer", "02|Last Name|String(20)", "03|city|Memo"}));
    EXPECT_FALSE(PanelCamposDestino(w)->isHidden());
    EXPECT_EQ(cbTabela(w)->currentText(), "");
}

TEST_F(ExportTest, WithoutAssociationsTheFieldsPairByPosition) {
    openForExport("SHOP", "customer");
    chooseTable("SHOP", "order items", false);
    ASSERT_EQ(destinationRows(), QStringList({"|n|Integer", "|Last Name|String(20)", "|city|Memo"}));
    script->questions.clear();
    // The first answer confirms the export, the second accepts pairing by position.
    script->questionAnswers = {true, true};
    exportNow();
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    ASSERT_EQ(script->questions.size(), 2);  // the export, then pairing by position
    EXPECT_EQ(script->messages, QStringList({moved(4)}));
    // id into n, name into "Last Name", city into city: by place, whatever the names.
    EXPECT_EQ(shop("SELECT n, \"Last Name\", city FROM \"order items\" WHERE rowid > 3 ORDER BY rowid;"),
              "1|Ana|Lisboa\n2|Bernd|Koeln\n3|Chloe|Lyon\n4|Diego|Lisboa\n");
}

TEST_F(ExportTest, AFilteredOriginExportsOnlyItsRows) {
    TestWindow& w = *window;
    openForExport("SHOP", "customer");
    // The filter command is run from the Data page, so the test goes there first and turns back to
    // the Export page before it exports.
    w.SetActivePage(TPage::Data);
    // The condition is queued before the menu is triggered, since the input dialog takes its
    // answer from the script. Only customers 1 and 4 live in Lisboa, hence the two records
    // expected.
    script->inputAnswers = {QString("city = 'Lisboa'")};
    Filtrartabela1(w)->trigger();
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    PageControl(w)->setCurrentWidget(tsExportar(w));
    cbBancos(w)->setEditText("SHOP");
    cbTabela(w)->setEditText("lisboa");
    script->questionAnswers = {true};
    exportNow();
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(script->messages, QStringList({moved(2)}));
    EXPECT_EQ(shop("SELECT name FROM lisboa ORDER BY id;"), "Ana\nDiego\n");
}

TEST_F(ExportTest, ATableFileChosenWithAnEmptyDatabaseBoxIsWrittenInItsOwnFolder) {
    TestWindow& w = *window;
    openForExport("SHOP", "customer");
    // The file dialog's answer is a full path. The database box stays empty, so the folder has to
    // come from that path.
    script->openFileAnswers = {QString::fromStdString(demoDir + "/customer.dbf")};
    btnTabela(w)->click();
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    ASSERT_EQ(cbBancos(w)->currentText(), "");
    checkMode(rgBatModeItems(w), 0);
    script->questionAnswers = {true};
    exportNow();
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(script->messages, QStringList({moved(4)}));
    // The file's three records stay in front and the origin's four are added behind them. The last
    // field has no counterpart among id, name and city, so it reads back as None in the new
    // records.
    EXPECT_EQ(dbfRead("customer.dbf"),
              "1|Ana|Lisboa|15.75\n2|Bernd|Koeln|3.0\n3|Chloe|Lyon|-4.2\n"
              "1|Ana|Lisboa|None\n2|Bernd|Koeln|None\n3|Chloe|Lyon|None\n4|Diego|Lisboa|None\n");
}

TEST_F(ExportTest, AFailedMoveShowsTheEnginesErrorAfterTheCleanUp) {
    TestWindow& w = *window;
    openForExport("SHOP", "customer");
    cbBancos(w)->setEditText("SHOP");
    cbTabela(w)->setEditText("no such table");
    // Append needs a table that exists, while a copy would simply have made it. This is what turns
    // the unknown name into an error of the engine.
    checkMode(rgBatModeItems(w), 0);
    script->questionAnswers = {true};
    exportNow();
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->errors[0].contains("no such table")) << script->errors[0].toStdString();
    EXPECT_TRUE(script->messages.isEmpty());
    // The error is still reported although the clean-up has emptied the box and the table name by
    // then.
    EXPECT_EQ(cbTabela(w)->currentText(), "");
    EXPECT_EQ(w.ExportPage().Table().TableName(), "");
    EXPECT_EQ(shop("SELECT count(*) FROM sqlite_master WHERE name = 'no such table';"), "0\n");
}

TEST_F(ExportTest, UpdateAppendAndUpdateAndDeleteFindTheDestinationsRecordsByItsKey) {
    TestWindow& w = *window;
    // One row matches a customer by key and one does not. Key 2 is there to be updated or deleted,
    // key 9 exists only in this table.
    shop(
        "CREATE TABLE changes(id INTEGER PRIMARY KEY, name TEXT, city TEXT);"
        "INSERT INTO changes VALUES (2, 'Bea', 'Porto'), (9, 'Ivo', 'Faro');");
    openForExport("SHOP", "changes");
    // Item 4 updates, so only key 2 changes and the count is 1. Item 1 appends and updates, so key
    // 9 goes in as well and the count is 2. Item 3 deletes key 2 and passes over key 9, so the
    // count is 1 again.
    struct Case {
        int item;
        int count;  // records the move changed: rows that match nothing are not counted by update and delete
        const char* after;
    } cases[] = {
        {4, 1, "1|Ana|Lisboa\n2|Bea|Porto\n3|Chloe|Lyon\n4|Diego|Lisboa\n"},
        {1, 2, "1|Ana|Lisboa\n2|Bea|Porto\n3|Chloe|Lyon\n4|Diego|Lisboa\n9|Ivo|Faro\n"},
        {3, 1, "1|Ana|Lisboa\n3|Chloe|Lyon\n4|Diego|Lisboa\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Every pass starts from the same four customers, as the pass before has changed or
        // deleted some of them.
        shop(
            "DELETE FROM customer; INSERT INTO customer VALUES(1, 'Ana', 'Lisboa'), (2, 'Bernd', 'Koeln'),"
            " (3, 'Chloe', 'Lyon'), (4, 'Diego', 'Lisboa');");
        // Matching by name numbers all three fields, so no question about position follows and one
        // answer is enough for the export.
        chooseTable("SHOP", "customer", true);
        ASSERT_EQ(destinationRows(), QStringList({"01|id|Integer", "02|name|Memo", "03|city|Memo"}));
        checkMode(rgBatModeItems(w), c.item);
        script->messages.clear();
        script->questionAnswers = {true};
        exportNow();
        EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
        EXPECT_EQ(script->messages, QStringList({moved(c.count)}));
        EXPECT_EQ(shop("SELECT * FROM customer ORDER BY id;"), c.after);
    }
}

TEST_F(ExportTest, RecordsTheDestinationRefusesDoNotStopTheMoveAndAreOfferedAsCsv) {
    TestWindow& w = *window;
    shop(
        "CREATE TABLE changes(id INTEGER PRIMARY KEY, name TEXT, city TEXT);"
        "INSERT INTO changes VALUES (2, 'Bea', 'Porto'), (9, 'Ivo', 'Faro');");
    openForExport("SHOP", "changes");
    // One record moved and one refused. Source record 1 is the row with key 2, which customer
    // already holds; the row with key 9 goes in.
    const QString refused = QString::fromUtf8(
        "Data exported with refused records. Nº of records in the operation: 1\n\nRecords refused: 1.\n"
        "Source record 1: UNIQUE constraint failed: customer.id\n\n"
        "Save the refused records with their reasons as a CSV file?");
    // The export is the same both times; only the answer to the offer of a file differs. The data
    // in customer must not depend on it.
    for (bool save : {true, false}) {
        SCOPED_TRACE(save);
        shop(
            "DELETE FROM customer; INSERT INTO customer VALUES(1, 'Ana', 'Lisboa'), (2, 'Bernd', 'Koeln'),"
            " (3, 'Chloe', 'Lyon'), (4, 'Diego', 'Lisboa');");
        chooseTable("SHOP", "customer", true);
        ASSERT_EQ(rgBatModeItems(w)->checkedId(), 0);  // append
        script->questions.clear();
        script->messages.clear();
        script->questionAnswers = {true, save};
        const QString csv = QString::fromStdString(dir.file("refused.csv"));
        // A file name is queued only when the dialog is going to ask for one.
        if (save) script->saveFileAnswers = {csv};
        exportNow();
        // Key 2 is taken: that record stays out, the other goes in, and no error stops the export,
        // but it is not called a success.
        EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
        EXPECT_TRUE(script->messages.isEmpty()) << script->messages.join('\n').toStdString();
        EXPECT_EQ(script->questions, QStringList({kConfirm, refused}));
        EXPECT_EQ(shop("SELECT * FROM customer ORDER BY id;"),
                  "1|Ana|Lisboa\n2|Bernd|Koeln\n3|Chloe|Lyon\n4|Diego|Lisboa\n9|Ivo|Faro\n");
        EXPECT_EQ(std::filesystem::exists(csv.toStdString()), save);
        if (save) {
            // The file has the origin's fields and a last column with the reason. Its lines end in
            // CR LF.
            EXPECT_EQ(testsupport::readFile(csv.toStdString()), "id,name,city,reason\r\n2,Bea,Porto,UNIQUE constraint failed: customer.id\r\n");
            ASSERT_EQ(script->saveFileDialogs.size(), 1U);
            EXPECT_EQ(script->saveFileDialogs[0].DefaultExt, "csv");
            // Taken away so that the second pass, which declines, can show that it writes no file.
            std::filesystem::remove(csv.toStdString());
        }
    }
}

// A move that fails part way, after the destination refused records, still offers those records
// as CSV before the error says what stays moved.
TEST_F(ExportTest, RecordsRefusedBeforeAFailureAreOfferedAsCsv) {
    // Key 2 is taken; the trigger fails the insert of key 9 with an error that is no refusal.
    shop(
        "CREATE TABLE changes(id INTEGER PRIMARY KEY, name TEXT, city TEXT);"
        "INSERT INTO changes VALUES (2, 'Bea', 'Porto'), (5, 'Eva', 'Faro'), (9, 'Ivo', 'Faro');"
        "CREATE TRIGGER breaks BEFORE INSERT ON customer WHEN NEW.id = 9 BEGIN SELECT abs(-9223372036854775808); END;");
    // The three rows play different parts: key 2 is refused, key 5 would go in, and key 9 sets off
    // the trigger, whose abs() of the smallest 64-bit integer overflows.
    openForExport("SHOP", "changes");
    chooseTable("SHOP", "customer", true);
    ASSERT_EQ(rgBatModeItems(*window)->checkedId(), 0);  // append
    script->questions.clear();
    // The first answer confirms the export, the second accepts the file offered after the failure.
    script->questionAnswers = {true, true};
    const std::string csv = dir.file("refused.csv");
    script->saveFileAnswers = {QString::fromStdString(csv)};
    exportNow();
    // The failure takes its batch back whole: Eva's record, before it in the batch, is not moved.
    ASSERT_EQ(script->questions.size(), 2) << script->questions.join('\n').toStdString();
    // The count is 0 although key 5 was acceptable, because its insert was undone together with
    // the batch. The refusal of key 2 is still listed.
    EXPECT_EQ(script->questions[1],
              QString::fromUtf8("The data export failed. Nº of records moved before the failure: 0\n\nRecords refused: 1.\n"
                                "Source record 1: UNIQUE constraint failed: customer.id\n\n"
                                "Save the refused records with their reasons as a CSV file?"));
    EXPECT_EQ(testsupport::readFile(csv), "id,name,city,reason\r\n2,Bea,Porto,UNIQUE constraint failed: customer.id\r\n");
    ASSERT_EQ(script->errors.size(), 1);
    // "From 2 on" follows from the order of the rows: record 1 was refused and is in the file,
    // record 2 was taken back with the batch, and record 3 caused the failure.
    EXPECT_EQ(script->errors[0], "integer overflow\n0 record(s) moved into customer before the failure stay there (each "
                                 "batch was committed whole), 1 refused; source records from 2 on were not moved.");
    EXPECT_TRUE(script->messages.isEmpty()) << script->messages.join('\n').toStdString();
    EXPECT_EQ(shop("SELECT * FROM customer ORDER BY id;"), "1|Ana|Lisboa\n2|Bernd|Koeln\n3|Chloe|Lyon\n4|Diego|Lisboa\n");
}

// A copy into dBASE of a field whose name dBASE cannot hold says the name the field took.
TEST_F(ExportTest, ACopySaysWhichFieldsItRenamedForTheDestination) {
    shop("CREATE TABLE wide(id INTEGER, \"customer name\" TEXT); INSERT INTO wide VALUES (1, 'Ana');");
    openForExport("SHOP", "wide");
    // The database box holds a folder and the table box a .dbf name, which makes the destination a
    // dBASE file.
    cbBancos(*window)->setEditText(QString::fromStdString(dir.path()));
    cbTabela(*window)->setEditText("wide.dbf");
    script->questionAnswers = {true};
    exportNow();
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    // dBASE field names have at most ten characters. "customer name" is cut to its first ten, the
    // space becomes an underscore and the letters become capitals, which gives CUSTOMER_N. The
    // line pairs the new name with the old one.
    EXPECT_EQ(script->messages, QStringList({moved(1) + "\nFields renamed for the destination: CUSTOMER_N=customer name"}));
}

// An update into a table without a key fails whole: an error, no refused records, no success.
TEST_F(ExportTest, AMoveTheDestinationCannotTakeIsAnErrorNotRefusedRecords) {
    TestWindow& w = *window;
    // Neither a primary key nor a unique index, so an update has nothing by which to find the
    // records it should change.
    shop("CREATE TABLE plain(id INTEGER, name TEXT, city TEXT);");
    openForExport("SHOP", "customer");
    chooseTable("SHOP", "plain", true);
    checkMode(rgBatModeItems(w), 4);
    script->questions.clear();
    script->questionAnswers = {true};
    exportNow();
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->errors[0].contains("neither a primary key nor a unique index")) << script->errors[0].toStdString();
    EXPECT_TRUE(script->errors[0].contains("0 record(s) moved into plain before the failure stay there"))
        << script->errors[0].toStdString();
    // Refused records would have brought a second question with the offer of a file. There is
    // none, because the move failed as a whole and not record by record.
    EXPECT_EQ(script->questions, QStringList({kConfirm}));
    EXPECT_TRUE(script->messages.isEmpty());
}

TEST_F(ExportTest, ALongExportShowsItsProgressAndACancelledCopyLeavesTheOldTable) {
    // 12000 rows make more than one batch, so the progress can be watched in steps.
    shop(
        "CREATE TABLE big(n INTEGER);"
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 12000) INSERT INTO big SELECT n FROM c;");
    openForExport("SHOP", "big");
    cbBancos(*window)->setEditText("SHOP");
    cbTabela(*window)->setEditText("copied");
    script->questionAnswers = {true};
    exportNow();
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(script->progressTexts, QStringList({"Exporting records..."}));
    // Progress is reported after 5000 records, after 10000, and at the end for the remaining 2000.
    EXPECT_EQ(script->progressSteps, std::vector<std::int64_t>({5000, 10000, 12000}));
    EXPECT_EQ(script->messages, QStringList({moved(12000)}));

    // A copy cancelled at the second batch leaves the table it was to replace as it was, and the
    // message says so.
    script->messages.clear();
    script->progressSteps.clear();
    // Counted from the cleared list of steps, the second report is the one at 10000, so records
    // have already been copied when the cancel comes.
    script->cancelAtStep = 2;
    cbBancos(*window)->setEditText("SHOP");
    cbTabela(*window)->setEditText("copied");
    script->questionAnswers = {true};
    exportNow();
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(script->messages, QStringList({"Data export cancelled. Nº of records in the operation: 0"}));
    // The full table of the first export is still there. A copy that replaced it bit by bit would
    // have left fewer than 12000 rows.
    EXPECT_EQ(shop("SELECT count(*), max(n) FROM copied;"), "12000|12000\n");
    EXPECT_EQ(cbTabela(*window)->currentText(), "");  // the clean-up ran
}

// The export carries the origin's rows as they are when it starts: rows that an UPDATE changed
// after the grid read them go as changed, from an SQLite table and from a table file.
TEST_F(ExportTest, TheExportCarriesTheOriginsRowsAsTheyAreWhenItStarts) {
    shop(
        "CREATE TABLE big(n INTEGER);"
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 1000) INSERT INTO big SELECT n FROM c;");
    // The same numbers, 1 to 1000, as a table file, so both kinds of origin go through the same
    // check.
    const auto made = testsupport::runPython(
        "import dbf, sys\n"
        "t = dbf.Table(sys.argv[1], 'N N(6,0)', dbf_type='db3')\n"
        "t.open(dbf.READ_WRITE)\n"
        "for i in range(1, 1001): t.append({'n': i})\n"
        "t.close()\n",
        {demoDir + "/big.dbf"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // The update changes the sign of 1 to 399 and leaves the other 601 rows, so a row read too
    // early can be told from a fresh one by its sign.
    const struct {
        const char *alias, *table, *update, *destination;
    } cases[] = {
        {"SHOP", "big", "UPDATE big SET n = -n WHERE n <= 399", "copied"},
        {"DEMO", "big.dbf", "UPDATE big.dbf SET n = -n WHERE n <= 399", "copied_file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alias);
        openForExport(c.alias, c.table);
        // This read must come before the update. It proves that the grid holds the old value 1 for
        // a row that is about to become -1.
        ASSERT_EQ(window->DataPage().QueryOrigem().RowAt(0)->at(0).AsInteger(), 1);  // the grid has read its first rows
        // The change goes through a query of its own, so the origin query on the data page still
        // has the rows it read before.
        db::TQuery update;
        update.SetDatabaseName(c.alias);
        update.SQL().Add(c.update);
        update.ExecSQL();
        cbBancos(*window)->setEditText("SHOP");
        cbTabela(*window)->setEditText(c.destination);
        script->questionAnswers = {true};
        exportNow();
        EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
        script->errors.clear();
        // sum(n < 0) counts the negative rows. 399 of 1000 means that every changed row was
        // carried as changed; rows kept by the grid would have lowered the number.
        EXPECT_EQ(shop(std::string("SELECT count(*), sum(n < 0) FROM ") + c.destination + ";"), "1000|399\n");
    }
}

// Qt's own progress dialog shows the records moved so far and lets the event loop run during
// the move; its Cancel stops a copy, which leaves the old table as it was.
TEST_F(ExportTest, TheRealProgressDialogShowsTheRecordsMovedAndItsCancelLeavesTheOldTable) {
    shop(
        "CREATE TABLE big(n INTEGER);"
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 12000) INSERT INTO big SELECT n FROM c;"
        "CREATE TABLE copied(x); INSERT INTO copied VALUES ('old');");
    openForExport("SHOP", "big");
    auto qtDialogs = std::make_unique<QtProgressScript>();
    // The plain pointer has to be taken before the move in the next statement, which gives the
    // object away. From here on the test reads answers and messages through the new dialogs.
    script = qtDialogs.get();
    // SetDialogs hands back the dialogs used so far, and they are kept alive until the test ends.
    const std::unique_ptr<forms::Dialogs> scripted = forms::SetDialogs(std::move(qtDialogs));
    cbBancos(*window)->setEditText("SHOP");
    cbTabela(*window)->setEditText("copied");
    script->questionAnswers = {true};
    // Has to exist before the export starts, because exportNow does not return until the move is
    // over. It can act only while the move lets the event loop run.
    CancelWhenShown cancel;
    exportNow();
    EXPECT_TRUE(cancel.pressed);
    // The label seen at the cancel shows the first batch of 5000 as moved, so the copy was under
    // way and not stopped before it began.
    EXPECT_EQ(cancel.label, "Exporting records...\n5000");
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(script->messages, QStringList({QString::fromUtf8("Data export cancelled. Nº of records in the operation: 0")}));
    // The old table had a single field x with one row. Finding that row again shows that both its
    // structure and its data outlived the cancelled copy.
    EXPECT_EQ(shop("SELECT * FROM copied;"), "old\n");
}
