// The SQL page's history buttons: Next/New, Previous, Clear SQL Editor and List, and the data
// page's "Paste SQL to SQL Editor". The history holds editor texts trimmed of characters 0 to 32;
// SQLHistoryIndex is -1 exactly while it is empty, and Count or more stands for a new statement.
#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <algorithm>

#include "forms/main/history.h"
#include "forms/main/sql_page.h"
#include "forms/main/sql_text.h"

namespace {

// The editor's text as a history entry would hold it.
QString trimmedEditorText(const QPlainTextEdit& editor) { return sqlhistory::TrimControls(sqltext::Text(editor)); }

// Stores `text` at the end of the history unless it is empty or there already.
bool storeIfNew(QStringList& history, int& index, const QString& text) {
    if (text.isEmpty() || sqlhistory::Find(history, text) >= 0) return false;
    history.append(text);
    index = static_cast<int>(history.size()) - 1;
    return true;
}

}  // namespace

void TSQLPage::SetSQLButtons() {
    const qsizetype count = state_.SQLHistory ? state_.SQLHistory->size() : 0;
    sbListaSQL->setEnabled(count > 1);
    sbDeletaSQL->setEnabled(count >= 1);
}

void TSQLPage::ShowSQLHistoryEntry(int Index) {
    // The entry as the editor's only line: its text and one line break, the caret at the end.
    const QString text = state_.SQLHistory->at(Index) + QStringLiteral("\r\n");
    sqltext::SetText(*SQL, text);
    sqltext::SetCaretOffset(*SQL, static_cast<int>(text.size()));
}

void TSQLPage::sbProxSQLClick(QObject*) {
    const QString text = trimmedEditorText(*SQL);
    if (text.isEmpty()) return;
    // A known text steps on.
    if (!storeIfNew(*state_.SQLHistory, state_.SQLHistoryIndex, text)) ++state_.SQLHistoryIndex;
    sqltext::SetText(*SQL, QString());
    // The first entry is not shown again: the editor stays empty for the next statement.
    if (state_.SQLHistoryIndex < state_.SQLHistory->size() && state_.SQLHistoryIndex != 0)
        ShowSQLHistoryEntry(state_.SQLHistoryIndex);
    SetSQLButtons();
}

void TSQLPage::sbAntSQLClick(QObject*) {
    if (state_.SQLHistoryIndex == -1) return;
    storeIfNew(*state_.SQLHistory, state_.SQLHistoryIndex, trimmedEditorText(*SQL));
    // Next/New can step more than once past the end; Previous from there shows the last entry.
    const int count = static_cast<int>(state_.SQLHistory->size());
    if (state_.SQLHistoryIndex > count) state_.SQLHistoryIndex = count;
    state_.SQLHistoryIndex = std::max(state_.SQLHistoryIndex - 1, 0);
    ShowSQLHistoryEntry(state_.SQLHistoryIndex);
    SetSQLButtons();
}

void TSQLPage::sbDeletaSQLClick(QObject*) {
    if (state_.SQLHistoryIndex < 0) return;
    if (state_.SQLHistoryIndex >= state_.SQLHistory->size()) {
        // Past the end the editor holds a new statement and no entry is designated: the editor
        // is cleared and the history keeps every entry.
        state_.SQLHistoryIndex = static_cast<int>(state_.SQLHistory->size());
        sqltext::SetText(*SQL, QString());
        SetSQLButtons();
        return;
    }
    state_.SQLHistory->removeAt(state_.SQLHistoryIndex);
    state_.SQLHistoryIndex = static_cast<int>(state_.SQLHistory->size()) - 1;
    if (state_.SQLHistoryIndex >= 0) {
        ShowSQLHistoryEntry(state_.SQLHistoryIndex);
    } else {
        sqltext::SetText(*SQL, QString());
    }
    SetSQLButtons();
}

void TSQLPage::PasteSQLtoSQLEditor1Click(QObject* Sender) {
    sbProxSQLClick(Sender);
    QString text;
    for (const std::string& line : QueryOrigem.SQL().lines()) text += QString::fromStdString(line) + QStringLiteral("\r\n");
    sqltext::SetText(*SQL, text);
}

void TSQLPage::sbListaSQLClick(QObject*) {
    QMenu* menu = ppmnSQLHistory;
    if (state_.SQLHistory->isEmpty()) return;
    menu->clear();
    for (qsizetype i = 0; i < state_.SQLHistory->size(); ++i) {
        QAction* entry = menu->addAction(sqlhistory::MenuCaption(state_.SQLHistory->at(i)));
        entry->setToolTip(state_.SQLHistory->at(i));
        entry->setCheckable(true);
        entry->setChecked(i == state_.SQLHistoryIndex);
        entry->setData(static_cast<int>(i));
    }
    menu->popup(sbListaSQL->mapToGlobal(QPoint(0, sbListaSQL->height())));
}

void TSQLPage::ListSQLHistoryChoose(int Index) {
    if (Index < 0 || Index >= state_.SQLHistory->size()) return;
    // A new statement in the editor is kept, as Previous keeps it, before the entry replaces it.
    storeIfNew(*state_.SQLHistory, state_.SQLHistoryIndex, trimmedEditorText(*SQL));
    state_.SQLHistoryIndex = Index;
    ShowSQLHistoryEntry(Index);
    SetSQLButtons();
}
