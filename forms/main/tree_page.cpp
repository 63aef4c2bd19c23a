// The database tree: the root and its aliases, the node action of the menu and the double-click,
// the table lists of an alias, and the current database that the selection names.
#include <QTreeWidget>
#include <array>
#include <string_view>
#include <vector>

#include "db/core/session.h"
#include "forms/common/hourglass.h"
#include "forms/main/tree_nodes.h"
#include "forms/main/tree_page.h"

using namespace forms;

// Names must match in full and in upper case; any other spelling makes LoadAliases give the alias
// the "other" image.
bool IsNativeDriver(const std::string& DriverName) {
    static constexpr std::array<std::string_view, 9> kNative = {
        "STANDARD", "MSACCESS", "FOXPRO", "INTRBASE", "ORACLE", "SYBASE", "MSSQL", "DB2", "INFORMIX",
    };
    for (std::string_view name : kNative)
        if (DriverName == name) return true;
    return false;
}

// ---- Nodes ----

QTreeWidgetItem* TTreePage::SelectedNode() const {
    // Being current is not enough: a node deselected by the user can still be Qt's current item,
    // and the actions must not work on it.
    QTreeWidgetItem* node = TreeView->currentItem();
    return node && node->isSelected() ? node : nullptr;
}

void TTreePage::SelectNode(QTreeWidgetItem* node) {
    // Opens the branch from the parent up to the root, so that the node is showing when the view
    // scrolls to it.
    for (QTreeWidgetItem* p = node->parent(); p; p = p->parent()) p->setExpanded(true);
    TreeView->setCurrentItem(node);
    TreeView->scrollToItem(node);
}

// The indices are what TreeViewDblClick and LoadTables read back to swap images; the icon is what
// the user sees. Change them through this method so that they stay in step.
void TTreePage::SetNodeImages(QTreeWidgetItem* node, int image, int selectedImage) {
    SetNodeIndices(node, image, selectedImage);
    QIcon icon;
    icon.addPixmap(ImageList.Image(image), QIcon::Normal);
    icon.addPixmap(ImageList.Image(selectedImage), QIcon::Selected);
    node->setIcon(0, icon);
}

// Appends at the end without sorting, so callers that add nodes finish with AlphaSort(). A null
// parent adds a top-level node, and an image below zero leaves the node without one.
QTreeWidgetItem* TTreePage::AddChildNode(QTreeWidgetItem* parent, const QString& text, int image) {
    auto* node = new TTreeNode(text);
    if (parent) {
        parent->addChild(node);
    } else {
        TreeView->addTopLevelItem(node);
    }
    if (image >= 0) SetNodeImages(node, image, image);
    return node;
}

void TTreePage::AlphaSort() {
    // Picks up a change of the default locale since the last sort; TTreeNode compares through this
    // collator.
    RefreshTreeCollator();
    TreeView->sortItems(0, Qt::AscendingOrder);
}

// ---- The root and the aliases ----

void TTreePage::LoadAliases() {
    std::vector<std::string> names;
    {
        // The private session lives for this call only; it is released on every path.
        db::TSession session;
        session.SetSessionName("xpto");
        session.Open();
        session.GetAliasNames(names);

        QTreeWidgetItem* root = TreeView->topLevelItem(0);
        // Remembered because the root is expanded only when it is new; a later load keeps it
        // collapsed if the user has closed it.
        const bool newRoot = root == nullptr;
        if (newRoot) root = AddChildNode(nullptr, tr("Databases"), tiRoot);
        for (const std::string& name : names) {
            const QString text = QString::fromStdString(name);
            // Aliases already present are skipped, so their tables and images survive an update.
            // An alias missing from the new list is not removed.
            if (root->childCount() > 0 && FindNode(text, root->child(0), false, false, true)) continue;
            // Added without an image, which the next lines set once the driver is known.
            QTreeWidgetItem* node = AddChildNode(root, text, -1);
            const int image = IsNativeDriver(session.GetAliasDriverName(name)) ? tiNativeAlias : tiOtherAlias;
            SetNodeImages(node, image, image);
        }
        // The loop still asks this session for driver names, so it cannot close earlier.
        session.Close();
        if (newRoot) root->setExpanded(true);  // the aliases show from the start
    }

    host_.SetActivePage(TPage::Fields);
    AliasesLoaded();
    // Sorts last, since new aliases were appended in the session's order.
    AlphaSort();
}

// ---- The node action ----

void TTreePage::Abrir1Click(QObject*) {
    // The action is stored before the call, which reads it from the shared state. The null sender
    // tells TreeViewDblClick that the menu, not the mouse, started it.
    state_.TreeAction = TTreeAction::Open;
    TreeViewDblClick(nullptr);
}

void TTreePage::Fechar1Click(QObject*) {
    QTreeWidgetItem* node = SelectedNode();
    // With no node or with the root selected, the shared action keeps its earlier value.
    if (!node || NodeLevel(node) == tlRoot) return;
    state_.TreeAction = TTreeAction::Close;
    TreeViewDblClick(nullptr);
}

void TTreePage::Atualizar1Click(QObject*) {
    if (!SelectedNode()) return;
    state_.TreeAction = TTreeAction::Update;
    TreeViewDblClick(nullptr);
}

// The node's level selects the work, and the stored action only separates closing from the rest:
// Open and Update run the same branches. Sender matters for table nodes alone, where a
// double-click on the SQL page inserts the name instead of opening the table.
void TTreePage::TreeViewDblClick(QObject* Sender) {
    THourGlass hourglass;
    QTreeWidgetItem* node = SelectedNode();
    if (!node) return;
    const bool doubleClick = Sender != nullptr;
    const bool closing = state_.TreeAction == TTreeAction::Close;
    switch (NodeLevel(node)) {
    case tlRoot:
        if (!closing) LoadAliases();
        break;
    case tlAlias:
        if (closing) {
            // The detached children belong to this code and are deleted at once, so no pointer to
            // a node below the alias may be kept across a close.
            qDeleteAll(node->takeChildren());
            node->setExpanded(false);
            host_.SetActivePage(TPage::None);
            // Undoes the marking made by LoadTables: 3 becomes 2, 5 becomes 4, and other values
            // pass through unchanged.
            int image = NodeImageIndex(node);
            if (image == tiNativeAliasListed) image = tiNativeAlias;
            if (image == tiOtherAliasListed) image = tiOtherAlias;
            if (image >= 0) SetNodeImages(node, image, image);
        } else {
            LoadTables();
            host_.SetDatabaseCaption();
        }
        break;
    case tlTable:
        if (doubleClick && host_.ActivePage() == TPage::SQL) {
            InsertAtCaret(node->text(0));
        } else if (closing) {
            // The table is closed but its node stays in the tree, unlike closing an alias, which
            // removes the nodes below it.
            CloseTable();
            host_.SetActivePage(TPage::Fields);
        } else {
            OpenTable();
        }
        break;
    case tlFields:
        break;
    default:
        // A field's name goes into the SQL editor, by double-click and by every menu action alike;
        // the editor's page comes forward so that the caret and the focus can follow the text.
        if (host_.ActivePage() != TPage::SQL) host_.SetActivePage(TPage::SQL);
        InsertAtCaret(node->text(0));
        break;
    }
}

void TTreePage::LoadTables() {
    THourGlass hourglass;
    // Closes the table while CurrentDatabase still has its old value; the new one is stored
    // further down.
    CloseTable();
    host_.SetActivePage(TPage::Fields);
    std::vector<std::string> names;
    // Relies on an alias being selected, which TreeViewDblClick has established by the node's
    // level.
    QTreeWidgetItem* alias = SelectedNode();
    state_.CurrentDatabase = alias->text(0);
    db::TSession& session = db::TSession::Default();
    const std::string database = state_.CurrentDatabase.toStdString();
    const std::string driver = session.GetAliasDriverName(database);
    // The third argument is true just for an alias whose driver is "STANDARD".
    session.GetTableNames(database, "*.*", driver == "STANDARD", false, names);
    for (const std::string& name : names) {
        const QString text = QString::fromStdString(name);
        // Skipping known names prevents duplicates when the alias is opened again; tables missing
        // from the new list keep their nodes.
        if (alias->childCount() > 0 && FindNode(text, alias->child(0), false, false, true)) continue;
        AddChildNode(alias, text, tiTable);
    }
    // Image 2 becomes 3 and 4 becomes 5, which shows that the tables have been read. An alias
    // already marked stays as it is.
    int image = NodeImageIndex(alias);
    if (image == tiNativeAlias) image = tiNativeAliasListed;
    if (image == tiOtherAlias) image = tiOtherAliasListed;
    if (image >= 0) SetNodeImages(alias, image, image);
    AlphaSort();
}

bool TTreePage::TreeHasFocus() const { return TreeView->hasFocus(); }

// A drag from this tree is taken to carry the selected node; any other source gives null, as does
// a tree with nothing selected.
QTreeWidgetItem* TTreePage::DraggedNode(const QObject* Source) const {
    return Source == TreeView ? SelectedNode() : nullptr;
}

void TTreePage::TreeViewChange(QObject*, QTreeWidgetItem* Node) {
    if (!Node || NodeLevel(Node) != tlAlias) return;
    // Choosing the current alias again would change nothing, so the caption is not set anew.
    if (Node->text(0) == state_.CurrentDatabase) return;
    state_.CurrentDatabase = Node->text(0);
    host_.SetDatabaseCaption();
}
