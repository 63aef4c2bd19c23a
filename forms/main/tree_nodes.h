// Nodes of the database tree. A node's kind is its level (0 root, 1 alias, 2 table, 3 "Fields",
// 4 field); it carries its text, an image index and a selected image index.
#pragma once

#include <QCollator>
#include <QTreeWidgetItem>

namespace forms {

enum TreeLevel { tlRoot = 0, tlAlias = 1, tlTable = 2, tlFields = 3, tlField = 4 };

// Image indices of the tree's image list.
enum TreeImage {
    tiRoot = 0,
    tiTable = 1,
    tiNativeAlias = 2,
    tiNativeAliasListed = 3,
    tiOtherAlias = 4,
    tiOtherAliasListed = 5,
    tiFields = 6,
    tiField = 7,
    tiHand = 8,
};

class TTreeNode : public QTreeWidgetItem {
public:
    explicit TTreeNode(const QString& text);
    // Siblings sort by text in the locale's string order.
    bool operator<(const QTreeWidgetItem& other) const override;
};

int NodeLevel(const QTreeWidgetItem* node);
// -1 when the node has none.
int NodeImageIndex(const QTreeWidgetItem* node);
int NodeSelectedIndex(const QTreeWidgetItem* node);
void SetNodeIndices(QTreeWidgetItem* node, int image, int selectedImage);

// The node after `node` in display order (every node expanded), or null after the last.
QTreeWidgetItem* NextInDisplayOrder(QTreeWidgetItem* node);
QTreeWidgetItem* NextSibling(QTreeWidgetItem* node);

// Upper-cases the letters a to z only; every other character stays as it is.
QString AsciiUpperCase(const QString& text);

// The order the tree sorts in: the user's locale, or English when the locale is "C", which
// has no linguistic order of its own.
QCollator& TreeCollator();
void RefreshTreeCollator();

}  // namespace forms
