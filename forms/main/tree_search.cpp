// Finding nodes of the tree: the sibling lookup that keeps names from being added twice, and the
// menu's two searches.
#include <QTreeWidget>

#include "forms/common/dialogs.h"
#include "forms/main/tree_nodes.h"
#include "forms/main/tree_page.h"

using namespace forms;

QTreeWidgetItem* TTreePage::FindNode(const QString& Text, QTreeWidgetItem* StartNode, bool WholeTree,
                                         bool PrefixMatch, bool FromFirstSibling) const {
    // An empty tree gives a null start, since topLevelItem(0) is then null, and so finds nothing.
    if (!StartNode) return nullptr;
    QTreeWidgetItem* candidate = nullptr;
    if (FromFirstSibling) {
        // A top-level start is not moved back to the first root; to cover all roots the caller
        // passes topLevelItem(0).
        candidate = StartNode->parent() ? StartNode->parent()->child(0) : StartNode;
    } else {
        // The start itself is skipped, so a repeated search moves on from the node it found last.
        candidate = NextInDisplayOrder(StartNode);
    }
    const QString wanted = AsciiUpperCase(Text);
    while (candidate) {
        const QString text = AsciiUpperCase(candidate->text(0));
        // With PrefixMatch "emp" finds "Employee", without it only "EMP" in some letter case. An
        // empty text is a prefix of any node's text, so the first candidate matches.
        const bool matches = PrefixMatch ? text.startsWith(wanted) : text == wanted;
        if (matches) return candidate;
        candidate = WholeTree ? NextInDisplayOrder(candidate) : NextSibling(candidate);
    }
    return nullptr;
}

void TTreePage::Search1Click(QObject*) {
    QString text = state_.LastSearch;
    if (!dialogs().InputQuery(tr("Search Text"), tr("Type a text to search in the tree:"), text))
        return;
    // Kept even when nothing is found; a cancelled dialog leaves the earlier text.
    state_.LastSearch = text;
    if (QTreeWidgetItem* found = FindNode(state_.LastSearch, TreeView->topLevelItem(0), true, true, true)) SelectNode(found);
}

void TTreePage::SearchAgain1Click(QObject*) {
    if (state_.LastSearch.isEmpty()) {
        // The answer is not tested: Cancel goes on with the empty text.
        QString text;
        if (dialogs().InputQuery(tr("Search Text"), tr("Type a text to search in the tree:"), text))
            state_.LastSearch = text;
    }
    QTreeWidgetItem* selected = SelectedNode();
    if (!selected) return;
    if (QTreeWidgetItem* found = FindNode(state_.LastSearch, selected, true, true, false)) SelectNode(found);
}
