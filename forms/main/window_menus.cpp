// The popup menus and the wiring of the window's events. Every handler runs through Guarded.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

#include "forms/common/guard.h"
#include "forms/main/main_form.h"

using namespace forms;

namespace {

// Makes a menu entry whose object name equals the member that holds it. The menu owns the action.
// An empty shortcut, the default, leaves the entry without a key.
QAction* item(QMenu* menu, const char* name, const char* caption, const QKeySequence& shortcut = {}) {
    auto* action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    return action;
}

QAction* separator(QMenu* menu, const char* name) {
    QAction* action = menu->addSeparator();
    action->setObjectName(QLatin1String(name));
    return action;
}

// Shows `menu` where a widget asked for its context menu.
void popUpOn(QWidget* owner, QWidget* source, QMenu* menu) {
    // Without this policy the widget would handle the request itself and the signal would not
    // come.
    source->setContextMenuPolicy(Qt::CustomContextMenu);
    // The lambda keeps plain pointers, so the menu must live as long as the connection; the menus
    // made here are children of the window, which is also the connection's context. popup() wants
    // screen coordinates, hence the mapping, and returns at once without waiting for a choice.
    QObject::connect(source, &QWidget::customContextMenuRequested, owner,
                     [source, menu](const QPoint& at) { menu->popup(source->mapToGlobal(at)); });
}

}  // namespace

// Needs the widgets of all the pages to exist, because the menus are attached to them at the end,
// and must run before connectEvents, which connects the actions made here.
void TfrmTabulark::createMenus() {
    PopupMenuTreeView = new QMenu(this);
    PopupMenuTreeView->setObjectName(QStringLiteral("PopupMenuTreeView"));
    Abrir1 = item(PopupMenuTreeView, "Abrir1", "&Open", QKeySequence(Qt::Key_F2));
    Fechar1 = item(PopupMenuTreeView, "Fechar1", "&Close", QKeySequence(Qt::Key_F3));
    Atualizar1 = item(PopupMenuTreeView, "Atualizar1", "&Update", QKeySequence(Qt::Key_F5));
    N4 = separator(PopupMenuTreeView, "N4");
    Search1 = item(PopupMenuTreeView, "Search1", "&Search ...", QKeySequence(Qt::CTRL | Qt::Key_S));
    SearchAgain1 = item(PopupMenuTreeView, "SearchAgain1", "Search Again ", QKeySequence(Qt::CTRL | Qt::Key_A));
    N2 = separator(PopupMenuTreeView, "N2");
    Sobre1 = item(PopupMenuTreeView, "Sobre1", "About ...");
    // The tree's shortcuts work while the tree has the focus.
    for (QAction* a : PopupMenuTreeView->actions()) {
        // With Qt's default context the keys would work in the whole window: F5 pressed in another
        // control would run Atualizar1 too. Adding the action to the tree is what gives the tree
        // the shortcut.
        a->setShortcutContext(Qt::WidgetShortcut);
        TreeView->addAction(a);
    }

    PopupMenuTableData = new QMenu(this);
    PopupMenuTableData->setObjectName(QStringLiteral("PopupMenuTableData"));
    Filtrartabela1 = item(PopupMenuTableData, "Filtrartabela1", "Filter Table ...");
    LimparFiltro1 = item(PopupMenuTableData, "LimparFiltro1", "Clear Filter");
    Exportar1 = item(PopupMenuTableData, "Exportar1", "Export ...");
    N3 = separator(PopupMenuTableData, "N3");
    Order = item(PopupMenuTableData, "Order", "Order ...");
    PasteSQLtoSQLEditor1 = item(PopupMenuTableData, "PasteSQLtoSQLEditor1", "Paste SQL to SQL Editor");
    N5 = separator(PopupMenuTableData, "N5");
    // A second About entry, because an action here belongs to one menu; both lead to Sobre1Click.
    Sobre2 = item(PopupMenuTableData, "Sobre2", "About ...");

    PopupMenuComboTabelas = new QMenu(this);
    PopupMenuComboTabelas->setObjectName(QStringLiteral("PopupMenuComboTabelas"));
    Limpar1 = item(PopupMenuComboTabelas, "Limpar1", "&Clear");

    PopupMenuCamposDestino = new QMenu(this);
    PopupMenuCamposDestino->setObjectName(QStringLiteral("PopupMenuCamposDestino"));
    LimparAssociao1 = item(PopupMenuCamposDestino, "LimparAssociao1", "Clear Association");
    LimparTodos1 = item(PopupMenuCamposDestino, "LimparTodos1", "Clear All");

    // One menu serves two lists, CamposOrigem and FieldList. The triggered action is the same for
    // both, so it does not by itself tell which list was clicked.
    PopupMenuCamposOrigem = new QMenu(this);
    PopupMenuCamposOrigem->setObjectName(QStringLiteral("PopupMenuCamposOrigem"));
    SelecionarTodos1 = item(PopupMenuCamposOrigem, "SelecionarTodos1", "Select All");
    LimparSeleo1 = item(PopupMenuCamposOrigem, "LimparSeleo1", "Clear Selection");

    ppmnSQLAux = new QMenu(this);
    ppmnSQLAux->setObjectName(QStringLiteral("ppmnSQLAux"));
    Select = item(ppmnSQLAux, "Select", "Select");
    From = item(ppmnSQLAux, "From", "From");
    Where = item(ppmnSQLAux, "Where", "Where");
    OrderBy = item(ppmnSQLAux, "OrderBy", "Order By");
    GroupBy = item(ppmnSQLAux, "GroupBy", "Group By");
    Having = item(ppmnSQLAux, "Having", "Having");
    Union = item(ppmnSQLAux, "Union", "Union");
    N1 = separator(ppmnSQLAux, "N1");
    SaveSQLtofile1 = item(ppmnSQLAux, "SaveSQLtofile1", "Save SQL to file ...");
    LoadSQLfromfile1 = item(ppmnSQLAux, "LoadSQLfromfile1", "Load SQL from file ...");

    popUpOn(this, TreeView, PopupMenuTreeView);
    popUpOn(this, DBGrid, PopupMenuTableData);
    popUpOn(this, cbTabela, PopupMenuComboTabelas);
    // The edit field inside a combo box is a widget of its own and would show its standard editing
    // menu; with this line both parts show the same one. The box must be editable by now:
    // lineEdit() is null otherwise, and popUpOn uses its source at once.
    popUpOn(this, cbTabela->lineEdit(), PopupMenuComboTabelas);
    popUpOn(this, CamposDestino, PopupMenuCamposDestino);
    popUpOn(this, CamposOrigem, PopupMenuCamposOrigem);
    popUpOn(this, FieldList, PopupMenuCamposOrigem);
    popUpOn(this, SQL, ppmnSQLAux);
}

void TfrmTabulark::connectEvents() {
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int) {
        // The flag is read while the signal is being delivered, that is, still inside the call
        // that turned the page, so it tells the program's own changes from the user's.
        if (!settingPage_) Guarded([&] { PageControlChange(PageControl); });
    });
    // The previous node is dropped. The current one may be null, for example after the tree has
    // been cleared.
    connect(TreeView, &QTreeWidget::currentItemChanged, this,
            guarded([this](QTreeWidgetItem* current, QTreeWidgetItem*) { TreeViewChange(TreeView, current); }));
    // The clicked node and column are not passed on; the handler is given the tree alone.
    connect(TreeView, &QTreeWidget::itemDoubleClicked, this,
            guarded([this](QTreeWidgetItem*, int) { TreeViewDblClick(TreeView); }));
    // triggered carries a checked state, of no use for these plain entries. The handlers get the
    // action as Sender instead, in the way an event handler gets its control.
    connect(Abrir1, &QAction::triggered, this, guarded([this](bool) { Abrir1Click(Abrir1); }));
    connect(Fechar1, &QAction::triggered, this, guarded([this](bool) { Fechar1Click(Fechar1); }));
    connect(Atualizar1, &QAction::triggered, this, guarded([this](bool) { Atualizar1Click(Atualizar1); }));
    connect(Search1, &QAction::triggered, this, guarded([this](bool) { Search1Click(Search1); }));
    connect(SearchAgain1, &QAction::triggered, this, guarded([this](bool) { SearchAgain1Click(SearchAgain1); }));
    connect(Sobre1, &QAction::triggered, this, guarded([this](bool) { Sobre1Click(Sobre1); }));
    connect(Sobre2, &QAction::triggered, this, guarded([this](bool) { Sobre1Click(Sobre2); }));

    // This is a hook assigned to the data set, not a signal connection, so disconnecting signals
    // does not remove it.
    QueryOrigem.AfterClose = [this](db::TDataSet& dataSet) { QueryOrigemAfterClose(dataSet); };
    connectDataPage();
    connectExportPage();
    connectSQLPage();
}
