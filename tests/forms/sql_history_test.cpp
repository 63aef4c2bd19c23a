// The SQL history: Next/New, Previous, Clear SQL Editor, List and Paste SQL to SQL Editor over
// the history, its position and the editor.
#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>

#include "forms/main/history.h"
#include "forms/main/sql_text.h"
#include "sql_fixture.h"

using namespace formstest;

namespace {

enum class Op { Next, Previous, Clear, Paste };

const char* opName(Op op) {
    switch (op) {
    case Op::Next: return "Next/New";
    case Op::Previous: return "Previous";
    case Op::Clear: return "Clear SQL Editor";
    case Op::Paste: return "Paste SQL";
    }
    return "";
}

}  // namespace

// Each case overwrites history, index, editor and query, then fires one command, so the cases do
// not build on each other. Next and Previous look up the trimmed editor text in the history: an
// unknown text is appended, a known one only moves the index. The move starts from the index, not
// from the entry found: " C " matches entry 2, yet Next goes from 0 to 1 and shows "b".
TEST_F(SQLPageTest, TheHistoryFollowsItsStateTable) {
    TestWindow& w = createWindow();
    w.show();
    const QStringList query = {"Select * From customer.db", " ", " "};
    struct Case {
        const char* what;
        QStringList history;
        int index;
        QString editor;
        Op op;
        QStringList historyAfter;
        int indexAfter;
        QString editorAfter;
        bool refreshed;
        QStringList queryText = {};  // the data page's query, for Paste
    };
    // The index may run past the end: Next on the last of two entries gives 2, then 3, with an
    // empty editor. Previous returns to entry 1 from 4 as well as from 2. Next on a new text moves
    // to the appended entry and shows it, but the very first statement leaves the editor empty.
    // Clear at 0 of a, b, c removes "a" and lands on index 1 of the rest, "c"; with nothing left
    // the index is -1.
    const Case cases[] = {
        {"empty text", {"a"}, 0, " \r\n\t", Op::Next, {"a"}, 0, " \r\n\t", false},
        {"first statement", {}, -1, "Select 1\r\n", Op::Next, {"Select 1"}, 0, "", true},
        {"new statement", {"a"}, 0, "  b \r\n", Op::Next, {"a", "b"}, 1, "b\r\n", true},
        {"known text steps from the position", {"a", "b", "c"}, 0, " C ", Op::Next, {"a", "b", "c"}, 1, "b\r\n", true},
        {"step to the end", {"a", "b"}, 1, "b", Op::Next, {"a", "b"}, 2, "", true},
        {"step past the end", {"a", "b"}, 2, "A", Op::Next, {"a", "b"}, 3, "", true},
        {"multi-line statement", {"a"}, 0, "Select *\r\nFrom t\r\n\r\n", Op::Next, {"a", "Select *\r\nFrom t"}, 1,
         "Select *\r\nFrom t\r\n", true},
        {"control characters trimmed", {"a"}, 0, "\x01 a \x1f", Op::Next, {"a"}, 1, "", true},
        {"a non-breaking space is text", {"a"}, 0, QStringLiteral("\u00a0a"), Op::Next, {"a", QStringLiteral("\u00a0a")},
         1, QStringLiteral("\u00a0a\r\n"), true},
        {"edited entry is a new one", {"select 1", "select 2"}, 0, "select 1 + 1", Op::Next,
         {"select 1", "select 2", "select 1 + 1"}, 2, "select 1 + 1\r\n", true},

        {"previous, empty history", {}, -1, "x", Op::Previous, {}, -1, "x", false},
        {"previous stores a new text", {"a", "b"}, 2, "c", Op::Previous, {"a", "b", "c"}, 1, "b\r\n", true},
        {"previous from the end", {"a", "b"}, 2, "", Op::Previous, {"a", "b"}, 1, "b\r\n", true},
        {"previous at the first", {"a", "b"}, 0, "a\r\n", Op::Previous, {"a", "b"}, 0, "a\r\n", true},
        {"previous on a known text", {"a", "b"}, 1, "B", Op::Previous, {"a", "b"}, 0, "a\r\n", true},
        {"previous from far past the end", {"a", "b"}, 4, "", Op::Previous, {"a", "b"}, 1, "b\r\n", true},

        {"clear, empty history", {}, -1, "x", Op::Clear, {}, -1, "x", false},
        {"clear the first of three", {"a", "b", "c"}, 0, "a", Op::Clear, {"b", "c"}, 1, "c\r\n", true},
        {"clear the only entry", {"a"}, 0, "a", Op::Clear, {}, -1, "", true},
        {"clear past the end deletes nothing", {"a", "b"}, 2, "typed", Op::Clear, {"a", "b"}, 2, "", true},
        {"clear far past the end", {"a", "b"}, 5, "", Op::Clear, {"a", "b"}, 2, "", true},

        {"paste stores the editor first", {"a"}, 0, "new", Op::Paste, {"a", "new"}, 1,
         "Select * From customer.db\r\n \r\n \r\n", true, query},
        {"paste into an empty editor", {"a"}, 0, "", Op::Paste, {"a"}, 0, "Select * From customer.db\r\n \r\n \r\n",
         false, query},
        {"paste before any table", {}, -1, "", Op::Paste, {}, -1, "", false, {}},
    };
    for (const Case& c : cases) {
        *w.State().SQLHistory = c.history;
        w.State().SQLHistoryIndex = c.index;
        setEditor(c.editor);
        w.DataPage().QueryOrigem().SQL().Clear();
        // Paste puts a CR LF behind every line of the query, so the two lines of one blank reach
        // the editor as " \r\n" each.
        for (const QString& line : c.queryText) w.DataPage().QueryOrigem().SQL().Add(line.toStdString());
        // A state SetSQLButtons never leaves: it shows whether the buttons were refreshed.
        sbListaSQL(w)->setEnabled(true);
        sbDeletaSQL(w)->setEnabled(false);
        switch (c.op) {
        case Op::Next: sbProxSQL(w)->click(); break;
        case Op::Previous: sbAntSQL(w)->click(); break;
        case Op::Clear:
            sbDeletaSQL(w)->setEnabled(true);  // a disabled button cannot be clicked
            sbDeletaSQL(w)->click();
            // Enabling the button for the click changed the seeded state. Where no refresh is
            // expected it is put back, or the comparison below would take the test's own change
            // for a refresh.
            if (!c.refreshed) sbDeletaSQL(w)->setEnabled(false);
            break;
        case Op::Paste: PasteSQLtoSQLEditor1(w)->trigger(); break;
        }
        const std::string what = std::string(opName(c.op)) + ": " + c.what;
        EXPECT_EQ(*w.State().SQLHistory, c.historyAfter) << what;
        EXPECT_EQ(w.State().SQLHistoryIndex, c.indexAfter) << what;
        EXPECT_EQ(editorText(), c.editorAfter) << what;
        if (c.refreshed) {
            // A refreshed pair differs from the seeded one, sbListaSQL on and sbDeletaSQL off, at
            // every history size: no entry gives off and off, one gives off and on, two or more
            // give on and on.
            EXPECT_EQ(sbListaSQL(w)->isEnabled(), c.historyAfter.size() > 1) << what;
            EXPECT_EQ(sbDeletaSQL(w)->isEnabled(), c.historyAfter.size() >= 1) << what;
        } else {
            EXPECT_TRUE(sbListaSQL(w)->isEnabled() && !sbDeletaSQL(w)->isEnabled()) << what << ": refreshed";
        }
        EXPECT_TRUE(script->errors.isEmpty()) << what << ": " << script->errors.join('\n').toStdString();
    }
}

// Walks through one session by clicks, with no history seeded, so each step rests on the index
// left by the one before: 0 after the first statement, 1 after the second, 2 past the end, then 1
// again.
TEST_F(SQLPageTest, AStatementsRoadThroughTheHistory) {
    TestWindow& w = createWindow();
    w.show();
    w.SetActivePage(TPage::SQL);
    EXPECT_FALSE(sbListaSQL(w)->isEnabled());
    EXPECT_FALSE(sbDeletaSQL(w)->isEnabled());

    setEditor("select 1");
    sbProxSQL(w)->click();  // stored at 0, the editor left empty
    EXPECT_EQ(editorText(), "");
    sbProxSQL(w)->click();  // nothing to store
    EXPECT_EQ(w.State().SQLHistoryIndex, 0);
    // Previous at index 0 stays there, and so brings the stored statement back into the empty
    // editor.
    sbAntSQL(w)->click();
    EXPECT_EQ(editorText(), "select 1\r\n");
    EXPECT_EQ(sqltext::CaretOffset(*SQL(w)), 10) << "the caret ends after the entry's line break";
    EXPECT_TRUE(sbDeletaSQL(w)->isEnabled());
    // One entry is enough to delete, but the list needs at least two.
    EXPECT_FALSE(sbListaSQL(w)->isEnabled());

    setEditor("select 2");
    sbProxSQL(w)->click();  // stored at 1 and shown again
    EXPECT_EQ(editorText(), "select 2\r\n");
    EXPECT_TRUE(sbListaSQL(w)->isEnabled());
    sbProxSQL(w)->click();  // past the end: empty
    EXPECT_EQ(editorText(), "");
    sbAntSQL(w)->click();
    EXPECT_EQ(editorText(), "select 2\r\n");
    EXPECT_EQ(w.ActivePage(), TPage::SQL);

    // Paste from the data page keeps the page where it is.
    w.SetActivePage(TPage::Data);
    w.DataPage().QueryOrigem().SQL().Add("Select * From customer.db");
    // The pasted query replaces the editor's text, here "select 2", instead of going in at the
    // caret.
    PasteSQLtoSQLEditor1(w)->trigger();
    EXPECT_EQ(w.ActivePage(), TPage::Data);
    EXPECT_EQ(editorText(), "Select * From customer.db\r\n");
}

// Find gives the index of the matching entry, or -1. Letter case is ignored beyond ASCII too, so
// the capital and the small a with a tilde match, while a missing tilde or a second blank makes a
// different text. By this rule a statement retyped in capitals is not stored twice.
TEST_F(SQLPageTest, EntriesCompareWithoutLetterCaseByTheLocale) {
    using sqlhistory::Find;
    const QStringList history = {QStringLiteral("select * from cidade where nome = 'S\u00e3o'"), "Select 1"};
    struct Case {
        QString text;
        int found;
    };
    const Case cases[] = {
        {QStringLiteral("SELECT * FROM CIDADE WHERE NOME = 'S\u00c3O'"), 0},
        {"SELECT 1", 1},
        {"select  1", -1},
        {QStringLiteral("select * from cidade where nome = 'Sao'"), -1},
        {"Select 2", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Find(history, c.text), c.found) << c.text.toStdString();
    // Trimming stops, from either end, at the first character above the blank. The non-breaking
    // space at the end is such a character, so it shields the \x1f and the blank in front of it.
    EXPECT_EQ(sqlhistory::TrimControls(QStringLiteral("\r\n\t \x01x y\x1f \u00a0")), QStringLiteral("x y\x1f \u00a0"));
    EXPECT_EQ(sqlhistory::TrimControls(" \r\n "), "");
}

TEST_F(SQLPageTest, ListDropsDownTheEntriesAndShowsTheChosenOne) {
    TestWindow& w = createWindow();
    w.show();
    *w.State().SQLHistory = QStringList{"select 1", "select a &\r\nfrom b"};
    w.State().SQLHistoryIndex = 1;
    // The history was filled directly, so the buttons still show the state of an empty one.
    // Without this call sbListaSQL would stay disabled and its click would do nothing.
    w.SQLPage().SetSQLButtons();
    ASSERT_TRUE(sbListaSQL(w)->isEnabled());
    setEditor("select new");
    sbListaSQL(w)->click();
    auto* menu = w.findChild<QMenu*>("ppmnSQLHistory");
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> entries = menu->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), "select 1");
    // A single & in an action's text marks a shortcut letter, so it is doubled to show as itself,
    // and the line break becomes a blank to keep the caption on one line. The stored entry keeps
    // both as they were.
    EXPECT_EQ(entries[1]->text(), "select a && from b");
    // The check mark follows SQLHistoryIndex, which is 1 here.
    EXPECT_TRUE(entries[1]->isChecked());
    entries[0]->trigger();
    // Triggering an action from code does not close the popup, so the test closes it.
    menu->hide();
    EXPECT_EQ(editorText(), "select 1\r\n");
    EXPECT_EQ(w.State().SQLHistoryIndex, 0);
    // "select new" goes behind the existing entries, so the chosen entry keeps its index 0. It has
    // to be stored before the chosen entry replaces the editor's text, or it would be lost.
    EXPECT_EQ(*w.State().SQLHistory, QStringList({"select 1", "select a &\r\nfrom b", "select new"}))
        << "the statement being typed is kept";
    EXPECT_TRUE(script->errors.isEmpty());
}
