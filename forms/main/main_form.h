// The main window: the database tree on the left, four pages on the right ("Fields", "Data",
// "Export", "SQL"), the data-access components that the pages share, and the shared state. The
// class is split by job over several files: window (creation, destruction, page change), the
// layout files, tree (the alias tree, its actions and search), browser (the data page), sql.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>

#include "db/core/batch_move.h"
#include "db/core/dataset.h"
#include "forms/common/dialogs.h"
#include "forms/common/image_list.h"
#include "forms/main/export_lists.h"
#include "widgets/data_source.h"
#include "widgets/db_grid.h"
#include "widgets/db_navigator.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QTableView;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class TAboutBox;
class TfrmOrderBy;

// True exactly for the driver names of the engine's own drivers, letter case counting.
bool IsNativeDriver(const std::string& DriverName);

class TfrmTabulark : public QMainWindow {
public:
    // Lays the window out and runs FormCreate; an error of FormCreate is shown and the window
    // stays as far as FormCreate got.
    explicit TfrmTabulark(QWidget* parent = nullptr);
    ~TfrmTabulark() override;

    // The forms that start-up creates after this window; both may be left unset.
    TAboutBox* AboutBox = nullptr;
    TfrmOrderBy* frmOrderBy = nullptr;

    // ---- Shared state ----
    QString CurrentDatabase;
    QString CurrentTable;
    std::uint8_t TreeAction = 0;  // the tree menu's last action: 0 open, 1 close, 2 update
    std::unique_ptr<QStringList> SQLHistory;
    int SQLHistoryIndex = -1;
    QString LastFilter;
    QString LastSearch;
    QString DraggedCaption;

    // ---- Controls ----
    QSplitter* Splitter1 = nullptr;  // the tree | the pages
    QTreeWidget* TreeView = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* pnlTableName = nullptr;
    QTabWidget* PageControl = nullptr;
    QWidget* tsFieldsList = nullptr;
    QWidget* tsTableData = nullptr;
    QWidget* tsExportar = nullptr;
    QWidget* tsSQL = nullptr;

    // Page "Fields".
    QTreeWidget* FieldList = nullptr;

    // Page "Data".
    QWidget* Panel6 = nullptr;
    widgets::TDBNavigator* dbNav = nullptr;
    QToolButton* btnStartTrans = nullptr;
    QToolButton* btnCommit = nullptr;
    QToolButton* btnRollBack = nullptr;
    QWidget* Panel5 = nullptr;
    QPlainTextEdit* Filtro = nullptr;
    widgets::TDBGrid* DBGrid = nullptr;

    // Page "Export".
    QScrollArea* ScrollBox = nullptr;
    QFrame* Panel3 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cbBancos = nullptr;
    QPushButton* btnDirs = nullptr;
    QLabel* Label2 = nullptr;
    forms::TDropDownComboBox* cbTabela = nullptr;
    QPushButton* btnTabela = nullptr;
    QToolButton* sbtExporta = nullptr;
    QGroupBox* rgBatMode = nullptr;
    QButtonGroup* rgBatModeItems = nullptr;  // item index = batch mode index
    QFrame* PanelCamposOrigem = nullptr;
    QLabel* StaticText2 = nullptr;
    forms::TDragSourceList* CamposOrigem = nullptr;
    QFrame* PanelCamposDestino = nullptr;
    QLabel* StaticText1 = nullptr;
    forms::TDropTargetList* CamposDestino = nullptr;

    // Page "SQL".
    QSplitter* Splitter2 = nullptr;  // the editor area over the result grid
    QWidget* Panel2 = nullptr;
    QWidget* Panel4 = nullptr;
    QToolButton* sbExecSQL = nullptr;
    QToolButton* sbAntSQL = nullptr;
    QToolButton* sbProxSQL = nullptr;
    QToolButton* sbListaSQL = nullptr;
    QToolButton* sbDeletaSQL = nullptr;
    QToolButton* sbSave = nullptr;
    QPlainTextEdit* SQL = nullptr;
    widgets::TDBGrid* DBGrid2 = nullptr;

    // ---- Popup menus and their items ----
    QMenu* PopupMenuTreeView = nullptr;
    QAction *Abrir1 = nullptr, *Fechar1 = nullptr, *Atualizar1 = nullptr, *N4 = nullptr, *Search1 = nullptr,
            *SearchAgain1 = nullptr, *N2 = nullptr, *Sobre1 = nullptr;
    QMenu* PopupMenuTableData = nullptr;
    QAction *Filtrartabela1 = nullptr, *LimparFiltro1 = nullptr, *Exportar1 = nullptr, *N3 = nullptr,
            *Order = nullptr, *PasteSQLtoSQLEditor1 = nullptr, *N5 = nullptr, *Sobre2 = nullptr;
    QMenu* PopupMenuComboTabelas = nullptr;
    QAction* Limpar1 = nullptr;
    QMenu* PopupMenuCamposDestino = nullptr;
    QAction *LimparAssociao1 = nullptr, *LimparTodos1 = nullptr;
    QMenu* PopupMenuCamposOrigem = nullptr;
    QAction *SelecionarTodos1 = nullptr, *LimparSeleo1 = nullptr;
    QMenu* ppmnSQLAux = nullptr;
    QAction *Select = nullptr, *From = nullptr, *Where = nullptr, *OrderBy = nullptr, *GroupBy = nullptr,
            *Having = nullptr, *Union = nullptr, *N1 = nullptr, *SaveSQLtofile1 = nullptr,
            *LoadSQLfromfile1 = nullptr;

    // ---- Components without a window ----
    forms::TImageList ImageList;
    widgets::TDataSource DataSource;  // data set QueryOrigem
    db::TQuery QueryOrigem;                      // RequestLive on; after close: QueryOrigemAfterClose
    db::TQuery qryRecCount;
    db::TTable Table;  // the export destination
    // From QueryOrigem into Table; key violations and problem records do not stop it.
    db::TBatchMove BatchMove;
    db::TQuery ExecSQL;
    widgets::TDataSource dsExecSQL;  // data set ExecSQL
    db::TTable tblSaveSQLResult;
    forms::FileDialogSettings OpenDialog;
    forms::FileDialogSettings SaveDialog;
    forms::FileDialogSettings OpenDialogSQL;

    // ---- Window events ----
    void FormCreate(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void PageControlChange(QObject* Sender);
    void Sobre1Click(QObject* Sender);

    // ---- The tree ----
    void LoadAliases();
    void LoadTables();
    void TreeViewDblClick(QObject* Sender);
    void TreeViewChange(QObject* Sender, QTreeWidgetItem* Node);
    void Abrir1Click(QObject* Sender);
    void Fechar1Click(QObject* Sender);
    void Atualizar1Click(QObject* Sender);
    // The first node from the start (see FromFirstSibling) whose text equals Text, or begins with
    // it when PrefixMatch is on, both upper-cased in ASCII. WholeTree walks in display order,
    // otherwise along the siblings. No wrap-around.
    QTreeWidgetItem* FindNode(const QString& Text, QTreeWidgetItem* StartNode, bool WholeTree, bool PrefixMatch,
                              bool FromFirstSibling) const;
    void Search1Click(QObject* Sender);
    void SearchAgain1Click(QObject* Sender);

    // ---- The data page ----
    void QueryOrigemAfterClose(db::TDataSet& DataSet);
    void Filtrartabela1Click(QObject* Sender);
    void LimparFiltro1Click(QObject* Sender);
    void dbNavBeforeAction(QObject* Sender, widgets::TNavigateBtn Button);
    void dbNavClick(QObject* Sender, widgets::TNavigateBtn Button);
    void btnStartTransClick(QObject* Sender);
    void btnCommitClick(QObject* Sender);
    void btnRollBackClick(QObject* Sender);
    void OrderClick(QObject* Sender);

    // ---- The export page ----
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

    // ---- The SQL page ----
    void InsertAtCaret(const QString& Text);
    void sbExecSQLClick(QObject* Sender);
    void SQLKeyPress(QObject* Sender, QChar& Key);
    void UnionClick(QObject* Sender);
    void SQLDragOver(QObject* Sender, QObject* Source, int X, int Y, bool& Accept);
    void SQLDragDrop(QObject* Sender, QObject* Source, int X, int Y);
    void sbSaveClick(QObject* Sender);
    void SaveSQLtofile1Click(QObject* Sender);
    void LoadSQLfromfile1Click(QObject* Sender);

    // ---- The SQL history ----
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

    // ---- Helpers of the window ----
    // The selected node, or null (a current node that is not selected does not count).
    QTreeWidgetItem* SelectedNode() const;
    void SelectNode(QTreeWidgetItem* node);
    // Appends a node (the last child of `parent`, or a top-level node when it is null) whose image
    // and selected image are both `image`.
    QTreeWidgetItem* AddChildNode(QTreeWidgetItem* parent, const QString& text, int image);
    // Sets a node's image and selected image, and the pictures that show them.
    void SetNodeImages(QTreeWidgetItem* node, int image, int selectedImage);
    // Sorts every level of the tree by text in the locale's order.
    void AlphaSort();
    // The page shown, or null when no page is active.
    QWidget* ActivePage() const;
    // Shows a page (null: none) without running PageControlChange.
    void SetActivePage(QWidget* page);
    // The application title, " - " and CurrentDatabase.
    void SetDatabaseCaption();

protected:
    // Part of the data page, which opens the selected table node.
    virtual void OpenTable();

private:
    void layoutWindow();
    QWidget* layoutFieldsPage();
    QWidget* layoutDataPage();
    QWidget* layoutExportPage();
    QWidget* layoutSQLPage();
    void createMenus();
    void connectEvents();
    void connectDataPage();
    void connectSQLPage();
    void connectExportPage();
    // The data page's helpers.
    void SetRecordCountCaption();
    // Shows the warnings the opened table's reader gathered, in a message.
    void ShowReadWarnings();
    void SetFilterLine(const std::string& Line);
    void ShowFilter(const QString& Text);
    void HideFilter();
    void SetTransactionButtons(bool InTransaction);
    db::TDatabase* DataDatabase() const;
    // The export page's helpers.
    // The destination's fields listed afresh from Table, named by the two boxes.
    void RefillDestination();
    // The database box's text; while it is empty, the folder that a bare table name points to.
    std::string DestinationDatabaseName() const;
    // Whether the destination's structure is listed (its panel not hidden).
    bool DestinationListed() const;
    // Multiple selection of whole rows, or single selection of the number cell.
    void SetOriginMultiSelect(bool multi);

    // Where a bare table name points while the database box is empty: the folder of the last
    // file chosen with "Table"; empty for the process's current folder.
    QString bareNameFolder_;

    QWidget* tsNone_ = nullptr;   // the hidden page shown when no page is active
    bool settingPage_ = false;    // the page changes by program, not by the user
};
