// The SQL page's editor.
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolButton>

#include "forms/main/main_form.h"

void TfrmTabulark::InsertAtCaret(const QString& Text) {
    // The text and one blank go in at the start of any selection, which stays in the text.
    QTextCursor caret = SQL->textCursor();
    caret.setPosition(caret.selectionStart());
    caret.insertText(Text + QLatin1Char(' '));
    SQL->setTextCursor(caret);
    SQL->setFocus();
}

void TfrmTabulark::SetSQLButtons() {
    const qsizetype count = SQLHistory ? SQLHistory->size() : 0;
    sbListaSQL->setEnabled(count > 1);
    sbDeletaSQL->setEnabled(count >= 1);
}
