/*
 * Answers questions about tree nodes from Qt's parent and child links: a node's depth, which
 * stands for its kind, and its neighbours. Image indices live in the item's data, next to its
 * text. Sorting goes through one shared collator, which keeps its locale until RefreshTreeCollator
 * is called, so callers refresh it before they sort.
 */
#include "forms/main/tree_nodes.h"

#include <QLocale>
#include <QTreeWidget>

namespace forms {

namespace {
// Roles from Qt::UserRole up are free for applications, so the indices do not collide with the
// item's text or icon.
constexpr int kImageRole = Qt::UserRole;
constexpr int kSelectedImageRole = Qt::UserRole + 1;

QLocale sortLocale() {
    QLocale locale;
    if (locale.language() == QLocale::C) return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}
}  // namespace

TTreeNode::TTreeNode(const QString& text) : QTreeWidgetItem(QStringList{text}) {}

bool TTreeNode::operator<(const QTreeWidgetItem& other) const {
    return TreeCollator().compare(text(0), other.text(0)) < 0;
}

// Counts the ancestors: a table below an alias below the root gives 2.
int NodeLevel(const QTreeWidgetItem* node) {
    int level = 0;
    for (auto* p = node->parent(); p; p = p->parent()) ++level;
    return level;
}

int NodeImageIndex(const QTreeWidgetItem* node) {
    QVariant v = node->data(0, kImageRole);
    return v.isValid() ? v.toInt() : -1;
}

int NodeSelectedIndex(const QTreeWidgetItem* node) {
    QVariant v = node->data(0, kSelectedImageRole);
    return v.isValid() ? v.toInt() : -1;
}

void SetNodeIndices(QTreeWidgetItem* node, int image, int selectedImage) {
    node->setData(0, kImageRole, image);
    node->setData(0, kSelectedImageRole, selectedImage);
}

// Top-level nodes have no parent, so their siblings come from the widget. A node in no tree has
// none.
QTreeWidgetItem* NextSibling(QTreeWidgetItem* node) {
    if (QTreeWidgetItem* parent = node->parent()) {
        int i = parent->indexOfChild(node);
        return i + 1 < parent->childCount() ? parent->child(i + 1) : nullptr;
    }
    QTreeWidget* tree = node->treeWidget();
    if (!tree) return nullptr;
    int i = tree->indexOfTopLevelItem(node);
    return i + 1 < tree->topLevelItemCount() ? tree->topLevelItem(i + 1) : nullptr;
}

// Goes to the first child, else to the next sibling of the node or of its nearest ancestor that
// has one. From the last, childless table of one alias it reaches the next alias.
QTreeWidgetItem* NextInDisplayOrder(QTreeWidgetItem* node) {
    if (node->childCount() > 0) return node->child(0);
    for (QTreeWidgetItem* n = node; n; n = n->parent())
        if (QTreeWidgetItem* next = NextSibling(n)) return next;
    return nullptr;
}

QString AsciiUpperCase(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

QCollator& TreeCollator() {
    // Built on the first call and returned by reference, so a refresh reaches every caller.
    static QCollator collator(sortLocale());
    return collator;
}

void RefreshTreeCollator() { TreeCollator().setLocale(sortLocale()); }

}  // namespace forms
