// The SQL editor: inserting at the caret on the CR LF text, the keyword menu, names dragged from
// the tree, and the two file commands.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTreeWidget>

#include "forms/main/sql_text.h"
#include "forms/main/tree_nodes.h"
#include "sql_fixture.h"

using namespace formstest;

// Offsets in the cases count a break as two characters, while the editor's document counts it as
// one, so offset 6 in the three-line case is document position 4. The inserted text gets one blank
// behind it and none in front: "e" at offset 3 of "Selct" gives "Sele ct" and leaves the caret at
// 3 + 2 = 5.
TEST_F(SQLPageTest, InsertAtCaretWorksOnTheCrLfTextAndOffsets) {
    TestWindow& w = createWindow();
    w.show();
    QApplication::setActiveWindow(&w);
    // Keyboard focus belongs to the active window, so without this wait the hasFocus check in the
    // loop could fail however the insertion behaves.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.SetActivePage(TPage::SQL);
    struct Case {
        const char* what;
        QString before;
        int caret;          // offset into the CR LF text
        int selectionEnd;   // offset; -1: no selection
        QString text;
        QString after;
        int caretAfter;
    };
    const Case cases[] = {
        {"empty editor", "", 0, -1, "Select", "Select ", 7},
        {"at the end", "Select * ", 9, -1, "From", "Select * From ", 14},
        {"inside a word", "Selct", 3, -1, "e", "Sele ct", 5},
        {"start of the second line", "Select *\r\nFrom", 10, -1, "customer", "Select *\r\ncustomer From", 19},
        {"end of the first line", "Select *\r\nFrom", 8, -1, "x", "Select *x \r\nFrom", 10},
        {"third line counts two breaks", "a\r\nb\r\nc", 6, -1, "t", "a\r\nb\r\nt c", 8},
        {"after a last break", "Select *\r\n", 10, -1, "From", "Select *\r\nFrom ", 15},
        {"two words", "", 0, -1, "Order By", "Order By ", 9},
        {"in front of a selection", "Select name", 7, 11, "id,", "Select id, name", 11},
        {"selection over a break", "a\r\nb", 0, 4, "x", "x a\r\nb", 2},
    };
    for (const Case& c : cases) {
        sqltext::SetText(*SQL(w), c.before);
        QTextCursor caret = SQL(w)->textCursor();
        // Taken after SetText in each pass, since the offsets of the case refer to the text just
        // set.
        const QString form = sqltext::EditorForm(*SQL(w));
        caret.setPosition(sqltext::PositionFromOffset(form, c.caret));
        // The anchor stays at c.caret and the caret moves to the selection's end. The insertion
        // still goes in at the selection's start: with 7 to 11 selected in "Select name", "id,"
        // and its blank land at 7 and the caret ends at 11, in front of "name".
        if (c.selectionEnd >= 0) caret.setPosition(sqltext::PositionFromOffset(form, c.selectionEnd), QTextCursor::KeepAnchor);
        SQL(w)->setTextCursor(caret);
        TreeView(w)->setFocus();  // the insertion brings the focus back to the editor
        w.SQLPage().InsertAtCaret(c.text);
        EXPECT_EQ(editorText(), c.after) << c.what;
        EXPECT_EQ(sqltext::CaretOffset(*SQL(w)), c.caretAfter) << c.what;
        // The selected text survives but the selection is dropped. Kept, it would be overwritten
        // by the next key the user types.
        EXPECT_FALSE(SQL(w)->textCursor().hasSelection()) << c.what;
        EXPECT_TRUE(SQL(w)->hasFocus()) << c.what;
    }
}

// The caret is set at 7, between the two blanks of "Select  From t". "name" and its blank take 5
// characters, so the caret ends at 12. The blank that stood behind the caret remains, which is why
// two blanks precede From in the result.
TEST_F(SQLPageTest, InsertAtCaretOnAHiddenPageInsertsAndMovesTheCaretWithoutSwitchingPages) {
    TestWindow& w = createWindow();
    w.show();
    w.SetActivePage(TPage::Fields);
    setEditor("Select  From t", 7);
    w.SQLPage().InsertAtCaret("name");
    EXPECT_EQ(editorText(), "Select name  From t");
    EXPECT_EQ(sqltext::CaretOffset(*SQL(w)), 12);
    EXPECT_EQ(w.ActivePage(), TPage::Fields);
    EXPECT_TRUE(script->errors.isEmpty());
    // The next name follows the first.
    w.SQLPage().InsertAtCaret("id");
    EXPECT_EQ(editorText(), "Select name id  From t");
}

// The items are triggered in menu order without resetting the editor, so the insertions chain up:
// each one starts where the one before left the caret. An insertion that misplaced the caret would
// garble the line compared at the end.
TEST_F(SQLPageTest, TheKeywordMenuInsertsEachCaptionAtTheCaret) {
    TestWindow& w = createWindow();
    w.show();
    w.SetActivePage(TPage::SQL);
    const QStringList captions = {"Select", "From", "Where", "Order By", "Group By", "Having", "Union"};
    const QList<QAction*> items = ppmnSQLAux(w)->actions();
    // The menu may hold further items behind the seven captions; with fewer, items[i] would run
    // past the end of the list.
    ASSERT_GE(items.size(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(items[i]->text(), captions[i]);
        items[i]->trigger();
    }
    EXPECT_EQ(editorText(), "Select From Where Order By Group By Having Union ");
    EXPECT_EQ(sqltext::CaretOffset(*SQL(w)), editorText().size());

    // In the middle of a statement, at the caret.
    setEditor("Select * customer", 9);
    // At offset 9 the caret is right in front of "customer", so the blank added behind the caption
    // is what keeps the two words apart.
    From(w)->trigger();
    EXPECT_EQ(editorText(), "Select * From customer");
    EXPECT_TRUE(script->errors.isEmpty());
}

// SQLDragOver gives its verdict through accept. SQLDragDrop is then called whatever the verdict
// was, so the drop has to refuse a wrong node or source by itself. What is dragged is taken from
// the tree's current item, which is why each case sets that first.
TEST_F(SQLPageTest, OnlyTableAndFieldNodesOfTheTreeDropOnTheEditor) {
    FakeEngine::install({"SQLITE"});
    FakeEngine::tables["SHOP"] = {"customer.db"};
    writeAliases("[SHOP]\nDRIVER=SQLITE\n");
    TestWindow& w = createWindow();
    w.show();
    w.SetActivePage(TPage::SQL);
    // Double-clicking the alias brings its tables into the tree, where the engine's "customer.db"
    // appears as "customer".
    select(node({"SHOP"}));
    doubleClick();
    QTreeWidgetItem* table = node({"SHOP", "customer"});
    ASSERT_NE(table, nullptr);
    // The two lower nodes are added by hand, with the kinds tiFields and tiField that the cases
    // tell apart: the field can be dropped, the node that groups the fields cannot.
    QTreeWidgetItem* fields = w.Tree().AddChildNode(table, "Fields", forms::tiFields);
    QTreeWidgetItem* field = w.Tree().AddChildNode(fields, "name", forms::tiField);

    struct Case {
        const char* what;
        QTreeWidgetItem* node;
        QObject* source;
        bool accepted;
    };
    const Case cases[] = {
        {"root", root(), TreeView(w), false},
        {"alias", node({"SHOP"}), TreeView(w), false},
        {"table", table, TreeView(w), true},
        {"Fields node", fields, TreeView(w), false},
        {"field", field, TreeView(w), true},
        {"a table from another control", table, FieldList(w), false},
        {"nothing selected", nullptr, TreeView(w), false},
    };
    for (const Case& c : cases) {
        TreeView(w)->setCurrentItem(c.node);
        // A tree widget keeps its current item and its selection separately, so the case without a
        // node clears both.
        if (!c.node) TreeView(w)->clearSelection();
        setEditor("Select  From x", 7);
        // Starts as the opposite of the expected verdict, so a handler that leaves accept
        // untouched fails for accepted and refused nodes alike.
        bool accept = !c.accepted;
        w.SQLPage().SQLDragOver(SQL(w), c.source, 300, 200, accept);
        EXPECT_EQ(accept, c.accepted) << c.what;
        // Dropped anywhere, the name goes in at the caret.
        w.SQLPage().SQLDragDrop(SQL(w), c.source, 300, 200);
        // For the table this is "Select customer  From x": the name, the blank added behind it,
        // then the blank that already stood behind the caret.
        const QString expected = c.accepted ? "Select " + c.node->text(0) + "  From x" : "Select  From x";
        EXPECT_EQ(editorText(), expected) << c.what;
    }
}

// A QPlainTextEdit takes dropped plain text by itself unless told otherwise, so this test keeps
// that default switched off. The events go to the viewport, the widget on which a scroll area
// receives drags. The drop is sent although the enter was refused, so both stages are checked.
TEST_F(SQLPageTest, ADropFromOutsideTheProgramIsRefused) {
    TestWindow& w = createWindow();
    w.show();
    setEditor("Select 1");
    QMimeData data;
    data.setText("drop table customer");
    const QPointF at(5, 5);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(SQL(w)->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(SQL(w)->viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(editorText(), "Select 1");
}

// Saving has one format, UTF-8 with the CR LF breaks kept, while loading takes several. The a with
// a tilde is one character in the editor, the two bytes C3 A3 in the saved file and the single
// byte E3 in a Windows-1252 file.
TEST_F(SQLPageTest, SaveAndLoadRoundTripWithCrLfLfOnlyAndWindows1252Files) {
    TestWindow& w = createWindow();
    w.show();
    const std::string saved = dir.file("query.sql");
    const QString text = QStringLiteral("Select nome\r\nFrom clientes\r\nWhere cidade = 'S\u00e3o Paulo'");
    setEditor(text);
    files->fileAnswers.push_back(QString::fromStdString(saved));
    SaveSQLtofile1(w)->trigger();
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(testsupport::readFile(saved), "Select nome\r\nFrom clientes\r\nWhere cidade = 'S\xc3\xa3o Paulo'");
    const forms::FileDialogSettings& save = files->fileDialogs.back();
    EXPECT_EQ(save.Title, "Save SQL");
    EXPECT_EQ(save.DefaultExt, "sql");
    EXPECT_EQ(save.Filter, "Text Files|*.txt|All Files|*.*|SQL Files|*.sql");
    EXPECT_TRUE(save.OverwritePrompt);
    EXPECT_TRUE(save.PathMustExist);

    // Saving over a file replaces it whole.
    setEditor("Select 1");
    // The new text is shorter than the file it replaces, so bytes left over from the first save
    // would show up behind it.
    files->fileAnswers.push_back(QString::fromStdString(saved));
    SaveSQLtofile1(w)->trigger();
    EXPECT_EQ(testsupport::readFile(saved), "Select 1");

    struct Case {
        const char* what;
        std::string bytes;
        QString text;
    };
    // In UTF-8 the byte E3 must be followed by continuation bytes, and "o" is not one. Such a file
    // is read as Windows-1252, where E3 is the letter wanted. Lone LF breaks come back from the
    // editor as CR LF.
    const Case cases[] = {
        {"what we wrote", "Select nome\r\nFrom clientes\r\nWhere cidade = 'S\xc3\xa3o Paulo'", text},
        {"LF only", "Select *\nFrom t\n", "Select *\r\nFrom t\r\n"},
        {"Windows-1252", "Where cidade = 'S\xe3o Paulo'\r\n", QStringLiteral("Where cidade = 'S\u00e3o Paulo'\r\n")},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("load.sql");
        testsupport::writeFile(path, c.bytes);
        // With other text in the editor beforehand, a load that inserted instead of replacing, or
        // did nothing, would be seen.
        setEditor("old text");
        files->fileAnswers.push_back(QString::fromStdString(path));
        LoadSQLfromfile1(w)->trigger();
        EXPECT_EQ(editorText(), c.text) << c.what;
        EXPECT_EQ(files->fileDialogs.back().Filter, "Text Files|*.txt|All Files|*.*|SQL Files|*.sql");
        EXPECT_EQ(files->fileDialogs.back().Title, "") << "the open dialog has no title of its own";
    }
    // Loaded and saved again, a legacy file comes back as UTF-8.
    files->fileAnswers.push_back(QString::fromStdString(saved));
    // The editor still holds the text of the last case, so the Windows-1252 case has to stay last
    // for this check.
    SaveSQLtofile1(w)->trigger();
    EXPECT_EQ(testsupport::readFile(saved), "Where cidade = 'S\xc3\xa3o Paulo'\r\n");
    EXPECT_TRUE(script->errors.isEmpty());
    EXPECT_TRUE(w.State().SQLHistory->isEmpty()) << "loading stores nothing in the history";
}

// The error list is not cleared between the steps, so its expected size runs from 1 after the save
// to 2 after the load and stays 2 through both cancels.
TEST_F(SQLPageTest, FileCommandsThatCannotReachTheirFileNameItAndKeepTheText) {
    TestWindow& w = createWindow();
    w.show();
    setEditor("Select 1");
    const QString missingDir = QString::fromStdString(dir.file("no-such-dir/q.sql"));
    files->fileAnswers.push_back(missingDir);
    SaveSQLtofile1(w)->trigger();
    // Asserted rather than expected, because the next line indexes the list.
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->errors[0].contains(missingDir)) << script->errors[0].toStdString();

    const QString missingFile = QString::fromStdString(dir.file("absent.sql"));
    files->fileAnswers.push_back(missingFile);
    LoadSQLfromfile1(w)->trigger();
    ASSERT_EQ(script->errors.size(), 2);
    EXPECT_TRUE(script->errors[1].contains(missingFile)) << script->errors[1].toStdString();
    EXPECT_EQ(editorText(), "Select 1");

    // Cancel in either dialog changes nothing.
    files->fileAnswers.push_back(QString());
    LoadSQLfromfile1(w)->trigger();
    files->fileAnswers.push_back(QString());
    SaveSQLtofile1(w)->trigger();
    EXPECT_EQ(editorText(), "Select 1");
    EXPECT_EQ(script->errors.size(), 2);
}
