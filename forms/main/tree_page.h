// The database tree beside the pages: the root "Databases", its aliases, their tables, an opened
// table's "Fields" node and fields; the node action of the menu and of the double-click; the
// tree's two searches. What an action does on another page goes through the hooks the window
// sets.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "forms/common/image_list.h"
#include "forms/main/shared_state.h"

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

// True exactly for the driver names of the engine's own drivers, letter case counting.
bool IsNativeDriver(const std::string& DriverName);

class TTreePage : public QWidget {
    // Its texts are translated in the context of its own name.
    Q_DECLARE_TR_FUNCTIONS(TTreePage)

public:
    TTreePage(TSharedState& state, TPageHost& host, QWidget* parent = nullptr);

    // ---- What the tree asks of the other pages ----
    // Opens the selected table node on the data page.
    std::function<void()> OpenTable;
    // Closes the data page's table when one is open.
    std::function<void()> CloseTable;
    // Puts a name into the SQL editor at its caret.
    std::function<void(const QString&)> InsertAtCaret;
    // The export page's database box lists the aliases afresh.
    std::function<void()> AliasesLoaded;

    // ---- Handlers ----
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

    // ---- Nodes ----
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
    // Whether the tree control has the keyboard focus.
    bool TreeHasFocus() const;
    // The selected node when `Source` is the tree control (a drag that comes from the tree), or
    // null.
    QTreeWidgetItem* DraggedNode(const QObject* Source) const;

private:
    void layoutPage();
    void createMenu();
    void connectEvents();

    TSharedState& state_;
    TPageHost& host_;
    forms::TImageList ImageList;
    QTreeWidget* TreeView = nullptr;
    QMenu* PopupMenuTreeView = nullptr;
    QAction *Abrir1 = nullptr, *Fechar1 = nullptr, *Atualizar1 = nullptr, *Search1 = nullptr,
            *SearchAgain1 = nullptr, *Sobre1 = nullptr;
};
