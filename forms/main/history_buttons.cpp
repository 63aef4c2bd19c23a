// The SQL page's history buttons: Next/New, Previous, Clear SQL Editor and List, and the data
// page's "Paste SQL to SQL Editor". The history holds editor texts trimmed of characters 0 to 32;
// SQLHistoryIndex is -1 exactly while it is empty, and Count or more stands for a new statement.
#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <algorithm>

#include "forms/main/history.h"
#include "forms/main/main_form.h"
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

void TfrmTabulark::SetSQLButtons() {
    const qsizetype count = SQLHistory ? SQLHistory->size() : 0;
    sbListaSQL->setEnabled(count > 1);
    sbDeletaSQL->setEnabled(count >= 1);
}

void TfrmTabulark::ShowSQLHistoryEntry(int Index) {
    // The entry as the editor's only line: its text and one line break, the caret at the end.
    const QString text = SQLHistory->at(Index) + QStringLiteral("\r\n");
    sqltext::SetText(*SQL, text);
    sqltext::SetCaretOffset(*SQL, static_cast<int>(text.size()));
}

void TfrmTabulark::sbProxSQLClick(QObject*) {
    const QString text = trimmedEditorText(*SQL);
    if (text.isEmpty()) return;
    if (!storeIfNew(*SQLHistory, SQLHistoryIndex, text)) ++SQLHistoryIndex;  // a known text steps on
    sqltext::SetText(*SQL, QString());
    // The first entry is not shown again: the editor stays empty for the next statement.
    if (SQLHistoryIndex < SQLHistory->size() && SQLHistoryIndex != 0) ShowSQLHistoryEntry(SQLHistoryIndex);
    SetSQLButtons();
}

void TfrmTabulark::sbAntSQLClick(QObject*) {
    if (SQLHistoryIndex == -1) return;
    storeIfNew(*SQLHistory, SQLHistoryIndex, trimmedEditorText(*SQL));
    // Next/New can step more than once past the end; Previous from there shows the last entry.
    const int count = static_cast<int>(SQLHistory->size());
    if (SQLHistoryIndex > count) SQLHistoryIndex = count;
    SQLHistoryIndex = std::max(SQLHistoryIndex - 1, 0);
    ShowSQLHistoryEntry(SQLHistoryIndex);
    SetSQLButtons();
}

void TfrmTabulark::sbDeletaSQLClick(QObject*) {
    if (SQLHistoryIndex < 0) return;
    if (SQLHistoryIndex >= SQLHistory->size()) {
        // Past the end the editor holds a new statement and no entry is designated: the editor
        // is cleared and the history keeps every entry.
        SQLHistoryIndex = static_cast<int>(SQLHistory->size());
        sqltext::SetText(*SQL, QString());
        SetSQLButtons();
        return;
    }
    SQLHistory->removeAt(SQLHistoryIndex);
    SQLHistoryIndex = static_cast<int>(SQLHistory->size()) - 1;
    if (SQLHistoryIndex >= 0) {
        ShowSQLHistoryEntry(SQLHistoryIndex);
    } else {
        sqltext::SetText(*SQL, QString());
    }
    SetSQLButtons();
}

void TfrmTabulark::PasteSQLtoSQLEditor1Click(QObject*) {
    sbProxSQLClick(PasteSQLtoSQLEditor1);
    QString text;
    for (const std::string& line : QueryOrigem.SQL().lines()) text += QString::fromStdString(line) + QStringLiteral("\r\n");
    sqltext::SetText(*SQL, text);
}

void TfrmTabulark::sbListaSQLClick(QObject*) {
    auto* menu = findChild<QMenu*>(QStringLiteral("ppmnSQLHistory"));
    if (!menu || SQLHistory->isEmpty()) return;
    menu->clear();
    for (qsizetype i = 0; i < SQLHistory->size(); ++i) {
        QAction* entry = menu->addAction(sqlhistory::MenuCaption(SQLHistory->at(i)));
        entry->setToolTip(SQLHistory->at(i));
        entry->setCheckable(true);
        entry->setChecked(i == SQLHistoryIndex);
        entry->setData(static_cast<int>(i));
    }
    menu->popup(sbListaSQL->mapToGlobal(QPoint(0, sbListaSQL->height())));
}

void TfrmTabulark::ListSQLHistoryChoose(int Index) {
    if (Index < 0 || Index >= SQLHistory->size()) return;
    // A new statement in the editor is kept, as Previous keeps it, before the entry replaces it.
    storeIfNew(*SQLHistory, SQLHistoryIndex, trimmedEditorText(*SQL));
    SQLHistoryIndex = Index;
    ShowSQLHistoryEntry(Index);
    SetSQLButtons();
}
