// The "SQL" page: the editor, whose text runs against the current database with the result in
// the grid below; names and keywords inserted at the caret; the text saved to and loaded from
// files; a result saved as a table; and the history of the statements typed.
#pragma once

#include <QChar>
#include <QCoreApplication>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "db/core/dataset.h"
#include "forms/common/dialogs.h"
#include "forms/main/shared_state.h"
#include "widgets/data_source.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QToolButton;
class QTreeWidgetItem;
class TTreePage;

namespace widgets {
class TDBGrid;
}

class TSQLPage : public QWidget {
    // Its texts are translated in the context of its own name.
    Q_DECLARE_TR_FUNCTIONS(TSQLPage)

public:
    // `tree` is where dragged names come from; `origin` is the data page's query, whose text
    // "Paste SQL to SQL Editor" copies.
    TSQLPage(TSharedState& state, const TTreePage& tree, db::TQuery& origin, QWidget* parent = nullptr);
    ~TSQLPage() override;

    db::TQuery& ExecSQL() { return ExecSQL_; }
    widgets::TDataSource& dsExecSQL() { return dsExecSQL_; }

    // For the status bar: a run's result and its rows read so far (all of them when `all`); no
    // value when it returned no rows to show.
    std::function<void(std::optional<std::int64_t> rows, bool all)> ResultShown;

    // The page turned to by the user: the editor takes the focus with its whole text selected.
    void SelectEditorText();

    // ---- The editor and its runs ----
    void InsertAtCaret(const QString& Text);
    void sbExecSQLClick(QObject* Sender);
    void SQLKeyPress(QObject* Sender, QChar& Key);
    void UnionClick(QObject* Sender);
    void SQLDragOver(QObject* Sender, QObject* Source, int X, int Y, bool& Accept);
    void SQLDragDrop(QObject* Sender, QObject* Source, int X, int Y);
    void sbSaveClick(QObject* Sender);
    void SaveSQLtofile1Click(QObject* Sender);
    void LoadSQLfromfile1Click(QObject* Sender);

    // ---- The history ----
    void SetSQLButtons();
    void sbProxSQLClick(QObject* Sender);
    void sbAntSQLClick(QObject* Sender);
    void sbDeletaSQLClick(QObject* Sender);
    void PasteSQLtoSQLEditor1Click(QObject* Sender);
    // "List" drops down the history's entries; choosing one shows it in the editor.
    void sbListaSQLClick(QObject* Sender);
    void ListSQLHistoryChoose(int Index);
    // The entry as the editor's only line, the caret at the end.
    void ShowSQLHistoryEntry(int Index);

private:
    void layoutPage();
    void createMenu();
    void connectEvents();
    // The tree's node that a drag from `Source` carries when it is a table or a field.
    QTreeWidgetItem* droppableNode(QObject* Source) const;

    TSharedState& state_;
    const TTreePage& tree_;
    db::TQuery& QueryOrigem;
    db::TQuery ExecSQL_;
    widgets::TDataSource dsExecSQL_;  // data set ExecSQL
    db::TTable tblSaveSQLResult;
    forms::FileDialogSettings SaveDialog;
    forms::FileDialogSettings OpenDialogSQL;

    QPlainTextEdit* SQL = nullptr;
    QToolButton *sbExecSQL = nullptr, *sbAntSQL = nullptr, *sbProxSQL = nullptr, *sbListaSQL = nullptr,
                *sbDeletaSQL = nullptr, *sbSave = nullptr;
    widgets::TDBGrid* DBGrid2 = nullptr;
    QMenu* ppmnSQLAux = nullptr;
    QMenu* ppmnSQLHistory = nullptr;
    QAction *Select = nullptr, *From = nullptr, *Where = nullptr, *OrderBy = nullptr, *GroupBy = nullptr,
            *Having = nullptr, *Union = nullptr, *SaveSQLtofile1 = nullptr, *LoadSQLfromfile1 = nullptr;
};
