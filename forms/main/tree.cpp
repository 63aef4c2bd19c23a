// The database tree: the root and its aliases, the node action of the menu and the double-click,
// the table lists of an alias, and the current database that the selection names.
#include <QComboBox>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "db/core/session.h"
#include "forms/common/hourglass.h"
#include "forms/main/main_form.h"
#include "forms/main/tree_nodes.h"

using namespace forms;

// The comparison is exact and case-sensitive: "ORACLE" matches, "Oracle" does not. LoadAliases
// picks an alias's image by the result.
bool IsNativeDriver(const std::string& DriverName) {
    static constexpr std::array<std::string_view, 9> kNative = {
        "STANDARD", "MSACCESS", "FOXPRO", "INTRBASE", "ORACLE", "SYBASE", "MSSQL", "DB2", "INFORMIX",
    };
    for (std::string_view name : kNative)
        if (DriverName == name) return true;
    return false;
}

// ---- Nodes ----

QTreeWidgetItem* TfrmTabulark::SelectedNode() const {
    // Qt can keep a current item that is no longer selected; such an item counts as no selection
    // here.
    QTreeWidgetItem* node = TreeView->currentItem();
    return node && node->isSelected() ? node : nullptr;
}

// The ancestors are expanded first, since a node inside a collapsed branch cannot be scrolled into
// view. The node must not be null.
void TfrmTabulark::SelectNode(QTreeWidgetItem* node) {
    for (QTreeWidgetItem* p = node->parent(); p; p = p->parent()) p->setExpanded(true);
    TreeView->setCurrentItem(node);
    TreeView->scrollToItem(node);
}

// Sets the stored indices and the visible icon together. Later code reads the indices to tell
// whether an alias is listed, so changing only one of the two would make them disagree.
void TfrmTabulark::SetNodeImages(QTreeWidgetItem* node, int image, int selectedImage) {
    SetNodeIndices(node, image, selectedImage);
    QIcon icon;
    icon.addPixmap(ImageList.Image(image), QIcon::Normal);
    icon.addPixmap(ImageList.Image(selectedImage), QIcon::Selected);
    node->setIcon(0, icon);
}

// A null parent makes a top-level node. With a negative image the node gets no icon, and
// NodeImageIndex reports -1 for it.
QTreeWidgetItem* TfrmTabulark::AddChildNode(QTreeWidgetItem* parent, const QString& text, int image) {
    // TTreeNode brings the collator-based operator<; a plain QTreeWidgetItem would sort by Qt's
    // own comparison.
    auto* node = new TTreeNode(text);
    if (parent) {
        parent->addChild(node);
    } else {
        TreeView->addTopLevelItem(node);
    }
    if (image >= 0) SetNodeImages(node, image, image);
    return node;
}

// The collator is refreshed first so that the sort follows the default locale in force now.
void TfrmTabulark::AlphaSort() {
    RefreshTreeCollator();
    TreeView->sortItems(0, Qt::AscendingOrder);
}

// ---- The root and the aliases ----

void TfrmTabulark::LoadAliases() {
    std::vector<std::string> names;
    {
        // The private session lives for this call only; it is released on every path.
        db::TSession session;
        session.SetSessionName("xpto");
        session.Open();
        session.GetAliasNames(names);

        // The root is created on the first load and reused afterwards, so a later load adds to the
        // existing tree.
        QTreeWidgetItem* root = TreeView->topLevelItem(0);
        const bool newRoot = root == nullptr;
        if (newRoot) root = AddChildNode(nullptr, QStringLiteral("Databases"), tiRoot);
        for (const std::string& name : names) {
            const QString text = QString::fromStdString(name);
            // An alias already in the tree is left alone, which keeps the tables under it. This
            // loop removes nothing, so an alias that has gone from the session's list stays. The
            // count test comes first because child(0) is null for an empty root.
            if (root->childCount() > 0 && FindNode(text, root->child(0), false, false, true)) continue;
            QTreeWidgetItem* node = AddChildNode(root, text, -1);
            // The driver name comes from the private session, which therefore closes only after
            // the loop.
            const int image = IsNativeDriver(session.GetAliasDriverName(name)) ? tiNativeAlias : tiOtherAlias;
            SetNodeImages(node, image, image);
        }
        session.Close();
        if (newRoot) root->setExpanded(true);  // the aliases show from the start
    }

    SetActivePage(tsFieldsList);
    std::vector<std::string> databases;
    // The combo box is filled from the default session, not from the private one used for the
    // tree.
    db::TSession::Default().GetAliasNames(databases);
    QStringList items;
    for (const std::string& name : databases) items << QString::fromStdString(name);
    // The combo box keeps its items sorted in the locale's order, without regard to letter case.
    RefreshTreeCollator();
    QCollator order(TreeCollator().locale());
    // A separate collator takes the tree's locale, so that ignoring case here leaves the tree's
    // own order unchanged.
    order.setCaseSensitivity(Qt::CaseInsensitive);
    // The stable sort keeps names that differ only in case in the order the session gave them.
    std::stable_sort(items.begin(), items.end(), [&](const QString& a, const QString& b) { return order.compare(a, b) < 0; });
    cbBancos->clear();
    cbBancos->addItems(items);
    // Adding items to an empty combo box makes the first one current; this leaves none chosen.
    cbBancos->setCurrentIndex(-1);
    AlphaSort();
}

// ---- The node action ----

void TfrmTabulark::Abrir1Click(QObject*) {
    // TreeAction is 0 for open, 1 for close and 2 for update. It is set before the call because
    // TreeViewDblClick reads it, and the null sender marks a menu action.
    TreeAction = 0;
    TreeViewDblClick(nullptr);
}

void TfrmTabulark::Fechar1Click(QObject*) {
    QTreeWidgetItem* node = SelectedNode();
    // The root cannot be closed. Returning here leaves TreeAction as it was.
    if (!node || NodeLevel(node) == tlRoot) return;
    TreeAction = 1;
    TreeViewDblClick(nullptr);
}

void TfrmTabulark::Atualizar1Click(QObject*) {
    if (!SelectedNode()) return;
    TreeAction = 2;
    TreeViewDblClick(nullptr);
}

// Carries out both the double-click and the menu actions, chosen by the node's level. Only closing
// is told apart from the other actions, so 0 and 2 take the same branches: updating a table node
// calls OpenTable(), just as opening does.
void TfrmTabulark::TreeViewDblClick(QObject* Sender) {
    THourGlass hourglass;
    QTreeWidgetItem* node = SelectedNode();
    if (!node) return;
    const bool doubleClick = Sender != nullptr;
    const bool closing = TreeAction == 1;
    switch (NodeLevel(node)) {
    case tlRoot:
        if (!closing) LoadAliases();
        break;
    case tlAlias:
        if (closing) {
            // takeChildren() detaches the nodes and hands over their ownership, so they must be
            // deleted here. Pointers to the alias's tables or fields are invalid afterwards.
            qDeleteAll(node->takeChildren());
            node->setExpanded(false);
            SetActivePage(nullptr);
            // Turns the listed image back into the plain one, 3 into 2 or 5 into 4; an alias that
            // was never listed keeps its image.
            int image = NodeImageIndex(node);
            if (image == tiNativeAliasListed) image = tiNativeAlias;
            if (image == tiOtherAliasListed) image = tiOtherAlias;
            if (image >= 0) SetNodeImages(node, image, image);
        } else {
            LoadTables();
            SetDatabaseCaption();
        }
        break;
    case tlTable:
        // Only a double-click inserts the table's name; a menu action opens or closes the table
        // even while the SQL page is showing.
        if (doubleClick && ActivePage() == tsSQL) {
            InsertAtCaret(node->text(0));
        } else if (closing) {
            if (QueryOrigem.Active()) QueryOrigem.Close();
            SetActivePage(tsFieldsList);
        } else {
            OpenTable();
        }
        break;
    case tlFields:
        break;
    default:
        // A field's name goes into the SQL editor, by double-click and by every menu action alike;
        // the editor's page comes forward so that the caret and the focus can follow the text.
        if (ActivePage() != tsSQL) SetActivePage(tsSQL);
        InsertAtCaret(node->text(0));
        break;
    }
}

void TfrmTabulark::LoadTables() {
    THourGlass hourglass;
    // The query is closed before CurrentDatabase changes below.
    if (QueryOrigem.Active()) QueryOrigem.Close();
    SetActivePage(tsFieldsList);
    std::vector<std::string> names;
    // An alias must be selected: its text becomes the current database and the tables are added
    // under it. TreeViewDblClick calls this only for an alias node.
    QTreeWidgetItem* alias = SelectedNode();
    CurrentDatabase = alias->text(0);
    db::TSession& session = db::TSession::Default();
    const std::string database = CurrentDatabase.toStdString();
    const std::string driver = session.GetAliasDriverName(database);
    session.GetTableNames(database, "*.*", driver == "STANDARD", false, names);
    for (const std::string& name : names) {
        const QString text = QString::fromStdString(name);
        // Loading again adds just the names not yet present, so nodes already there keep their
        // children.
        if (alias->childCount() > 0 && FindNode(text, alias->child(0), false, false, true)) continue;
        AddChildNode(alias, text, tiTable);
    }
    // Marks the alias as listed, 2 to 3 or 4 to 5. On a repeated load neither test matches and the
    // image stays.
    int image = NodeImageIndex(alias);
    if (image == tiNativeAlias) image = tiNativeAliasListed;
    if (image == tiOtherAlias) image = tiOtherAliasListed;
    if (image >= 0) SetNodeImages(alias, image, image);
    // New tables were appended at the end, so the tree is sorted once after the loop.
    AlphaSort();
}

void TfrmTabulark::TreeViewChange(QObject*, QTreeWidgetItem* Node) {
    // Selecting a table or a field leaves the current database alone; only an alias node changes
    // it.
    if (!Node || NodeLevel(Node) != tlAlias) return;
    if (Node->text(0) == CurrentDatabase) return;
    CurrentDatabase = Node->text(0);
    SetDatabaseCaption();
}
