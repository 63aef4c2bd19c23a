// Inserting a name at the SQL editor's caret.
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextCursor>

#include "forms_fixture.h"

using namespace formstest;

// Each case loads the editor, places the caret, inserts through the SQL page and compares text,
// caret and selection. All cases share one window, so the text and caret are set afresh each time.
TEST_F(WindowTest, InsertAtCaretPutsTheTextAndOneBlankAtTheCaret) {
    TestWindow& w = createWindow();
    w.show();
    w.SetActivePage(TPage::SQL);
    struct Case {
        const char* what;
        QString before;
        int caret;
        int selectionEnd;  // -1: no selection
        QString text;
        QString after;
        // The caret before, plus the text's length, plus one for the blank: inside "Selct" that is
        // 3 + 1 + 1 = 5.
        int caretAfter;
    };
    const Case cases[] = {
        {"empty editor", "", 0, -1, "Select", "Select ", 7},
        {"at the end", "Select * ", 9, -1, "From", "Select * From ", 14},
        {"inside a word", "Selct", 3, -1, "e", "Sele ct", 5},
        {"start of the second line", "Select *\nFrom", 9, -1, "customer", "Select *\ncustomer From", 18},
        {"two words", "", 0, -1, "Order By", "Order By ", 9},
        {"in front of a selection", "Select name", 7, 11, "id,", "Select id, name", 11},
    };
    for (const Case& c : cases) {
        SQL(w)->setPlainText(c.before);
        QTextCursor caret = SQL(w)->textCursor();
        caret.setPosition(c.caret);
        // The anchor stays at 7 while the caret moves to 11, yet the text must go in at 7 and
        // "name" must survive, unselected.
        if (c.selectionEnd >= 0) caret.setPosition(c.selectionEnd, QTextCursor::KeepAnchor);
        SQL(w)->setTextCursor(caret);
        w.SQLPage().InsertAtCaret(c.text);
        EXPECT_EQ(SQL(w)->toPlainText(), c.after) << c.what;
        EXPECT_EQ(SQL(w)->textCursor().position(), c.caretAfter) << c.what;
        EXPECT_FALSE(SQL(w)->textCursor().hasSelection()) << c.what;
    }
}
