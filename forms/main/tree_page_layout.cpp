// The tree's control, its popup menu with the shortcuts, and the wiring of its events. Every
// handler runs through the window's guard.
#include <QAction>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "forms/common/guard.h"
#include "forms/common/style.h"
#include "forms/main/page_menus.h"
#include "forms/main/tree_page.h"

using namespace forms;

// The order of the three steps matters: createMenu attaches its actions to TreeView, which
// layoutPage makes, and connectEvents needs both the tree and the finished actions. Until they
// have run, the pointers are null.
TTreePage::TTreePage(TSharedState& state, TPageHost& host, QWidget* parent)
    : QWidget(parent), state_(state), host_(host) {
    setObjectName(QStringLiteral("TreePage"));
    layoutPage();
    createMenu();
    connectEvents();
}

void TTreePage::layoutPage() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TreeView = new QTreeWidget(this);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setColumnCount(1);
    TreeView->setIndentation(19);
    // F2 and the double-click are actions of the tree here, so neither may start editing a node's
    // text in place.
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One node at a time: SelectedNode returns a single node, and a new selection takes the place
    // of the old one.
    TreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView->setDragEnabled(true);
    // Nodes can be dragged out, but the tree accepts no drop, so dragging cannot rearrange its
    // nodes.
    TreeView->setDragDropMode(QAbstractItemView::DragOnly);
    TreeView->setFont(desktopFont());
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    keepSelectionVisible(TreeView);
    // The tree sorts only when asked to (AlphaSort); an item keeps its place when added.
    TreeView->setSortingEnabled(false);
    layout->addWidget(TreeView);
}

void TTreePage::createMenu() {
    PopupMenuTreeView = NewPopupMenu(this, "PopupMenuTreeView");
    Abrir1 = MenuItem(PopupMenuTreeView, "Abrir1", tr("&Open"), QKeySequence(Qt::Key_F2));
    Fechar1 = MenuItem(PopupMenuTreeView, "Fechar1", tr("&Close"), QKeySequence(Qt::Key_F3));
    Atualizar1 = MenuItem(PopupMenuTreeView, "Atualizar1", tr("&Update"), QKeySequence(Qt::Key_F5));
    MenuSeparator(PopupMenuTreeView, "N4");
    Search1 = MenuItem(PopupMenuTreeView, "Search1", tr("&Search ..."), QKeySequence(Qt::CTRL | Qt::Key_S));
    SearchAgain1 = MenuItem(PopupMenuTreeView, "SearchAgain1", tr("Search Again "), QKeySequence(Qt::CTRL | Qt::Key_A));
    MenuSeparator(PopupMenuTreeView, "N2");
    Sobre1 = MenuItem(PopupMenuTreeView, "Sobre1", tr("About ..."));
    // The tree's shortcuts work while the tree has the focus.
    for (QAction* a : PopupMenuTreeView->actions()) {
        // A widget shortcut fires for a focused widget that holds the action. The menu is not that
        // widget, so without addAction on the tree F2, F3 and F5 would do nothing there. The
        // separators pass through the loop too, having no shortcut.
        a->setShortcutContext(Qt::WidgetShortcut);
        TreeView->addAction(a);
    }
    PopUpOn(TreeView, PopupMenuTreeView);
    // Enter opens the selected node as F2 does; the menu keeps showing F2.
    auto* openByEnter = new QAction(TreeView);
    openByEnter->setObjectName(QStringLiteral("OpenByEnter"));
    // Return is the main key and Enter the one on the keypad; Qt reports them as different keys,
    // so both are listed.
    openByEnter->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    openByEnter->setShortcutContext(Qt::WidgetShortcut);
    TreeView->addAction(openByEnter);
    // Triggering Abrir1 rather than calling the handler keeps one path for the menu, F2 and Enter.
    connect(openByEnter, &QAction::triggered, Abrir1, &QAction::trigger);
}

void TTreePage::connectEvents() {
    // The signal also comes when code changes the current node, and with a null node when none is
    // left, so TreeViewChange must expect both.
    connect(TreeView, &QTreeWidget::currentItemChanged, this,
            guarded([this](QTreeWidgetItem* current, QTreeWidgetItem*) { TreeViewChange(TreeView, current); }));
    connect(TreeView, &QTreeWidget::itemDoubleClicked, this,
            guarded([this](QTreeWidgetItem*, int) { TreeViewDblClick(TreeView); }));
    connect(Abrir1, &QAction::triggered, this, guarded([this](bool) { Abrir1Click(Abrir1); }));
    connect(Fechar1, &QAction::triggered, this, guarded([this](bool) { Fechar1Click(Fechar1); }));
    connect(Atualizar1, &QAction::triggered, this, guarded([this](bool) { Atualizar1Click(Atualizar1); }));
    connect(Search1, &QAction::triggered, this, guarded([this](bool) { Search1Click(Search1); }));
    connect(SearchAgain1, &QAction::triggered, this, guarded([this](bool) { SearchAgain1Click(SearchAgain1); }));
    connect(Sobre1, &QAction::triggered, this, guarded([this](bool) { host_.Sobre1Click(Sobre1); }));
}
