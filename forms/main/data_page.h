// The "Data" page: the table selected in the tree opened into the data query with its record
// count, shown by the grid and the navigator; its filter, sort order and transactions; and the
// rule that runs whenever the data query closes.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/core/dataset.h"
#include "forms/main/shared_state.h"
#include "widgets/data_source.h"
#include "widgets/db_navigator.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QToolButton;
class TfrmOrderBy;
class QTreeWidgetItem;
class TTreePage;

namespace db {
class TDatabase;
}
namespace widgets {
class TDBGrid;
}

class TDataPage : public QWidget {
    // Its texts are translated in the context of its own name.
    Q_DECLARE_TR_FUNCTIONS(TDataPage)

public:
    TDataPage(TSharedState& state, TPageHost& host, TTreePage& tree, QWidget* parent = nullptr);
    ~TDataPage() override;

    // The opened table's live query (RequestLive on), which the export moves and the SQL page
    // pastes; and the query that counts its records.
    db::TQuery& QueryOrigem() { return QueryOrigem_; }
    db::TQuery& qryRecCount() { return qryRecCount_; }
    widgets::TDataSource& DataSource() { return DataSource_; }
    // The sort dialog that "Order ..." shows and OpenTable fills; may be left unset.
    void SetOrderDialog(TfrmOrderBy* dialog) { frmOrderBy = dialog; }
    // The filter line's height for each line it shows: its font's line spacing.
    int FilterLineHeight() const;

    // ---- What the page tells the other pages ----
    // A table opened with these fields (the Fields page, the export's origin list).
    std::function<void(const std::vector<db::TFieldDef>&)> FieldsListed;
    // The data query closed (the export's destination list no longer matches an open origin).
    std::function<void()> QueryClosed;
    // The grid menu's items that other pages handle.
    std::function<void(QObject* Sender)> Exportar1Click;
    std::function<void(QObject* Sender)> PasteSQLtoSQLEditor1Click;
    // For the status bar: the opened table's record count, the filter condition in force (empty:
    // none; it stays in force when the filter line is hidden), and whether a transaction is open.
    std::function<void(std::int64_t)> RecordsCounted;
    std::function<void(const QString&)> FilterInForce;
    std::function<void(bool)> TransactionOpen;

    // ---- Handlers ----
    // Opens the tree's selected table node.
    void OpenTable();
    void QueryOrigemAfterClose(db::TDataSet& DataSet);
    void Filtrartabela1Click(QObject* Sender);
    void LimparFiltro1Click(QObject* Sender);
    void dbNavBeforeAction(QObject* Sender, widgets::TNavigateBtn Button);
    void dbNavClick(QObject* Sender, widgets::TNavigateBtn Button);
    void btnStartTransClick(QObject* Sender);
    void btnCommitClick(QObject* Sender);
    void btnRollBackClick(QObject* Sender);
    void OrderClick(QObject* Sender);

private:
    void layoutPage();
    void createMenu();
    void connectEvents();
    void SetRecordCountCaption();
    // Shows the warnings the opened table's reader gathered, in a message.
    void ShowReadWarnings();
    // The table node's "Fields" node and fields, and the sort dialog's source list.
    void ListFields(QTreeWidgetItem* tableNode);
    void SetFilterLine(const std::string& Line);
    void ShowFilter(const QString& Text);
    void HideFilter();
    void SetTransactionButtons(bool InTransaction);
    db::TDatabase* DataDatabase() const;

    TSharedState& state_;
    TPageHost& host_;
    TTreePage& tree_;
    TfrmOrderBy* frmOrderBy = nullptr;

    widgets::TDataSource DataSource_;  // data set QueryOrigem
    db::TQuery QueryOrigem_;           // after close: QueryOrigemAfterClose
    db::TQuery qryRecCount_;

    QWidget* Panel5 = nullptr;
    widgets::TDBNavigator* dbNav = nullptr;
    QToolButton *btnStartTrans = nullptr, *btnCommit = nullptr, *btnRollBack = nullptr;
    QPlainTextEdit* Filtro = nullptr;
    widgets::TDBGrid* DBGrid = nullptr;
    QMenu* PopupMenuTableData = nullptr;
    QAction *Filtrartabela1 = nullptr, *LimparFiltro1 = nullptr, *Exportar1 = nullptr, *Order = nullptr,
            *PasteSQLtoSQLEditor1 = nullptr, *Sobre2 = nullptr;
};
