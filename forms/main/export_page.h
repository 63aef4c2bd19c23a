// The "Export" page: the destination database and table, the origin's and the destination's
// field lists with the mapping dragged between them, the batch mode, and the export of the data
// query's rows into the destination.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "db/core/batch_move.h"
#include "db/core/dataset.h"
#include "forms/common/dialogs.h"
#include "forms/main/export_lists.h"
#include "forms/main/shared_state.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QFrame;
class QGroupBox;
class QMenu;
class QToolButton;
class QPushButton;

class TExportPage : public QWidget {
    // Its texts are translated in the context of its own name.
    Q_DECLARE_TR_FUNCTIONS(TExportPage)

public:
    // `origin` is the data page's query, whose rows the export moves.
    TExportPage(TSharedState& state, TPageHost& host, db::TQuery& origin, QWidget* parent = nullptr);
    ~TExportPage() override;

    // The export destination, and the move from the origin into it.
    db::TTable& Table() { return Table_; }
    db::TBatchMove& BatchMove() { return BatchMove_; }

    // ---- What the other pages ask of this one ----
    // The database box lists the aliases of the default session afresh, none chosen.
    void LoadDatabaseNames();
    // The origin list holds exactly these fields (a table was opened).
    void ShowOriginFields(const std::vector<db::TFieldDef>& defs);
    // Hides the destination's field list: the mapping falls back to the selected origin fields.
    void HideDestination();
    // The origin list's popup menu, which the Fields page's list shares.
    QMenu* OriginFieldsMenu() const { return PopupMenuCamposOrigem; }

    // ---- Handlers ----
    // Empties the table box and the database box (its list of aliases stays): on selecting the
    // page, and whenever the focus moves into the page from another control of the window.
    void tsExportarEnter(QObject* Sender);
    void Exportar1Click(QObject* Sender);
    // The table box's list: the tables of the alias in the database box, read afresh.
    void cbTabelaDropDown(QObject* Sender);
    void btnDirsClick(QObject* Sender);
    void btnTabelaClick(QObject* Sender);
    // An entry chosen from the table box's list: the destination's fields listed and shown.
    void cbTabelaClick(QObject* Sender);
    // Each destination field takes the number of the origin field of the same name (letter case
    // not counting); a later origin field wins.
    void MatchFieldNames();
    void Limpar1Click(QObject* Sender);
    // The drag of origin fields onto destination fields: the first selected origin entry's
    // number goes into the destination list's DropTarget.
    void CamposOrigemStartDrag(QObject* Sender);
    void CamposDestinoDragOver(QObject* Sender, QObject* Source, int X, int Y, bool& Accept);
    void CamposDestinoDragDrop(QObject* Sender, QObject* Source, int X, int Y);
    void LimparAssociao1Click(QObject* Sender);
    void LimparTodos1Click(QObject* Sender);
    void SelecionarTodos1Click(QObject* Sender);
    void LimparSeleo1Click(QObject* Sender);
    void CamposDestinoColumnClick(QObject* Sender, int Column);
    void sbtExportaClick(QObject* Sender);
    // The export's mapping lines, from the destination list's numbers while the destination is
    // listed, else from the selected origin fields. False: the user chose not to go on.
    bool BuildMappings(db::TStrings& Mappings);
    // Executes BatchMove with a progress that the user can cancel.
    void RunBatchMoveWithProgress();

private:
    void layoutPage();
    void createMenus();
    void connectEvents();
    // The destination's fields listed afresh from Table, named by the two boxes.
    void RefillDestination();
    // The database box's text; while it is empty, the folder that a bare table name points to.
    std::string DestinationDatabaseName() const;
    // Whether the destination's structure is listed (its panel not hidden).
    bool DestinationListed() const;
    // Multiple selection of whole rows, or single selection of the number cell.
    void SetOriginMultiSelect(bool multi);

    TSharedState& state_;
    TPageHost& host_;
    db::TQuery& QueryOrigem;
    db::TTable Table_;
    // From QueryOrigem into Table; key violations and problem records do not stop it.
    db::TBatchMove BatchMove_;
    forms::FileDialogSettings OpenDialog;
    // Where a bare table name points while the database box is empty: the folder of the last
    // file chosen with "Table"; empty for the process's current folder.
    QString bareNameFolder_;

    QComboBox* cbBancos = nullptr;
    QPushButton *btnDirs = nullptr, *btnTabela = nullptr;
    forms::TDropDownComboBox* cbTabela = nullptr;
    QToolButton* sbtExporta = nullptr;
    QGroupBox* rgBatMode = nullptr;
    QButtonGroup* rgBatModeItems = nullptr;  // item index = batch mode index
    forms::TDragSourceList* CamposOrigem = nullptr;
    QFrame* PanelCamposDestino = nullptr;
    forms::TDropTargetList* CamposDestino = nullptr;
    QMenu *PopupMenuComboTabelas = nullptr, *PopupMenuCamposDestino = nullptr, *PopupMenuCamposOrigem = nullptr;
    QAction *Limpar1 = nullptr, *LimparAssociao1 = nullptr, *LimparTodos1 = nullptr, *SelecionarTodos1 = nullptr,
            *LimparSeleo1 = nullptr;
};
