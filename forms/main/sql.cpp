// The SQL page's editor and its runs: inserting names and keywords at the caret, running the
// editor's text against the current database, and saving a result as a table.
#include <QAction>
#include <QToolButton>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "db/core/batch_move.h"
#include "db/core/errors.h"
#include "db/core/session.h"
#include "db/core/statement_progress.h"
#include "forms/common/dialogs.h"
#include "forms/common/hourglass.h"
#include "forms/main/sql_page.h"
#include "forms/main/sql_text.h"
#include "forms/main/tree_nodes.h"
#include "forms/main/tree_page.h"

using namespace forms;

void TSQLPage::InsertAtCaret(const QString& Text) {
    // On the CR LF text: the text and one blank go in at the caret (the start of any selection,
    // which stays in the text), and the caret ends just after the blank. Editing in place keeps
    // the user's undo history and scroll position.
    const QString editorForm = sqltext::EditorForm(*SQL);
    const int offset = sqltext::CaretOffset(*SQL);
    QTextCursor at = SQL->textCursor();
    at.setPosition(sqltext::PositionFromOffset(editorForm, offset));
    at.insertText(sqltext::ToEditorForm(Text) + QLatin1Char(' '));
    // The focus is asked for only while the editor is shown; on a hidden page the text and the
    // caret are in place for when the user turns to it.
    if (SQL->isVisible()) SQL->setFocus();
    sqltext::SetCaretOffset(*SQL, offset + static_cast<int>(sqltext::NormalizeLineBreaks(Text).size()) + 1);
}

void TSQLPage::sbExecSQLClick(QObject*) {
    if (ExecSQL_.Active()) ExecSQL_.Close();
    dsExecSQL_.SetDataSet(nullptr);
    if (ResultShown) ResultShown(std::nullopt, true);
    ExecSQL_.SetDatabaseName(state_.CurrentDatabase.toStdString());
    std::vector<std::string> lines;
    for (const QString& line : sqltext::Lines(sqltext::Text(*SQL))) lines.push_back(line.toStdString());
    ExecSQL_.SQL().Assign(std::move(lines));
    // The columns of an earlier run must not bind the grid after a run that has none.
    ExecSQL_.ClearFieldDefs();
    {
        // The engine's hourglass while the statement runs, as the session asks.
        std::optional<THourGlass> hourglass;
        if (ExecSQL_.Session().SQLHourGlass) hourglass.emplace();
        // A statement that runs long shows a dialog whose Cancel stops it (the dialog appears once
        // the statement has run a moment; quick statements never show it).
        const db::TDatabase* database = ExecSQL_.Session().FindDatabase(ExecSQL_.DatabaseName());
        const bool inTransaction = database && database->InTransaction();
        std::unique_ptr<forms::Progress> progress;
        db::StatementProgressScope running([&progress] {
            if (!progress) progress = forms::dialogs().StartProgress(tr("Running the statement..."), 0);
            return progress->Step(-1);
        });
        try {
            ExecSQL_.Open();
        } catch (const db::ENoResultSet&) {
            // INSERT, UPDATE, CREATE TABLE and the like ran; there is nothing to show.
        } catch (const db::EDatabaseError&) {
            if (!running.Cancelled()) throw;
            // The engine rolls back the transaction of a cancelled change, not of a cancelled query.
            const bool rolledBack = inTransaction && !database->InTransaction();
            throw db::EDatabaseError((rolledBack ? tr("Cancelled. The changes of the statement that was running were undone, "
                                                     "and so were those of the open transaction.")
                                                  : tr("Cancelled. The changes of the statement that was running were undone."))
                                         .toStdString());
        }
    }
    if (!ExecSQL_.FieldDefs().empty()) dsExecSQL_.SetDataSet(&ExecSQL_);
    // The rows read so far, and whether that is all of them: counting a big result would read it
    // to its end, which the grid itself never does.
    if (ResultShown) {
        if (ExecSQL_.Active()) ExecSQL_.FetchUpTo(1);
        ResultShown(ExecSQL_.Active() ? std::optional<std::int64_t>(ExecSQL_.FetchedCount()) : std::nullopt,
                    ExecSQL_.Active() && ExecSQL_.AllFetched());
    }
}

void TSQLPage::SQLKeyPress(QObject*, QChar& Key) {
    // Ctrl+E types character 5.
    const QChar upper = (Key >= QLatin1Char('a') && Key <= QLatin1Char('z')) ? Key.toUpper() : Key;
    if (upper.unicode() == 5) sbExecSQLClick(sbExecSQL);
}

void TSQLPage::UnionClick(QObject* Sender) {
    if (auto* item = qobject_cast<QAction*>(Sender)) InsertAtCaret(item->text());
}

QTreeWidgetItem* TSQLPage::droppableNode(QObject* Source) const {
    QTreeWidgetItem* node = tree_.DraggedNode(Source);
    if (!node) return nullptr;
    const int image = NodeImageIndex(node);
    return image == tiTable || image == tiField ? node : nullptr;
}

void TSQLPage::SQLDragOver(QObject*, QObject* Source, int, int, bool& Accept) {
    Accept = droppableNode(Source) != nullptr;
}

void TSQLPage::SQLDragDrop(QObject*, QObject* Source, int, int) {
    // The name goes in at the caret, wherever it was dropped.
    if (QTreeWidgetItem* node = droppableNode(Source)) InsertAtCaret(node->text(0));
}

void TSQLPage::sbSaveClick(QObject*) {
    // Only an open result is saved: the statement is never run a second time for it.
    if (!ExecSQL_.Active())
        throw db::EDatabaseError(tr("There is no query result to save: run a query that returns rows first.").toStdString());
    QString name;
    const QString caption = tr("Save results to \"%1\"").arg(state_.CurrentDatabase);
    if (!dialogs().InputQuery(caption, tr("Type a table name:"), name)) return;
    // A table name names a table, never a place: in a directory database it becomes a file name.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        throw db::EDatabaseError(tr("The table name \"%1\" cannot contain '/', '\\' or NUL.").arg(name).toStdString());

    THourGlass hourglass;
    tblSaveSQLResult.Close();
    tblSaveSQLResult.SetDatabaseName(state_.CurrentDatabase.toStdString());
    tblSaveSQLResult.SetTableName(name.toStdString());
    db::TBatchMove move;
    move.Source = &ExecSQL_;
    move.Destination = &tblSaveSQLResult;
    move.Mode = db::batCopy;
    // A long save shows the rows saved so far; Cancel leaves the table of that name as it was.
    std::unique_ptr<forms::Progress> progress = forms::dialogs().StartProgress(tr("Saving results..."), 0);
    move.OnProgress = [&progress](std::int64_t moved) { return progress->Step(moved); };
    move.Execute();
}
