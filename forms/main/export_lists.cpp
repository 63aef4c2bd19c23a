/*
 * Small Qt controls that hand their events to callbacks set from outside; an unset callback is
 * skipped. In the drop list, enter, move and drop events first record the entry under the pointer,
 * then ask OnDragOver for a verdict. That entry is shared state: drawRow highlights it, and the
 * OnDragDrop handler can read it through DropTarget.
 */
#include "forms/main/export_lists.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QScrollBar>
#include <QStyle>

namespace forms {

void TDropDownComboBox::showPopup() {
    if (OnDropDown) OnDropDown();
    QComboBox::showPopup();
}

void TDragSourceList::startDrag(Qt::DropActions supportedActions) {
    if (OnStartDrag) OnStartDrag();
    QTreeWidget::startDrag(supportedActions);
}

TDropTargetList::TDropTargetList(QWidget* parent) : QTreeWidget(parent) {
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

QTreeWidgetItem* TDropTargetList::DropTarget() const { return dropTarget_.isValid() ? itemFromIndex(dropTarget_) : nullptr; }

void TDropTargetList::SetDropTarget(QTreeWidgetItem* item) {
    // A persistent index follows its row when others are inserted or removed and turns invalid
    // when the row itself goes, so DropTarget then gives null, not a dangling item.
    const QPersistentModelIndex target = item ? QPersistentModelIndex(indexFromItem(item)) : QPersistentModelIndex();
    if (target == dropTarget_) return;
    dropTarget_ = target;
    viewport()->update();
}

void TDropTargetList::passOver(const QPoint& at) {
    if (QTreeWidgetItem* item = itemAt(at)) SetDropTarget(item);
}

void TDropTargetList::scrollNearEdge(const QPoint& at) {
    constexpr int kEdge = 12;
    QScrollBar* bar = verticalScrollBar();
    if (at.y() < kEdge) bar->setValue(bar->value() - bar->singleStep());
    if (at.y() > viewport()->height() - kEdge) bar->setValue(bar->value() + bar->singleStep());
}

void TDropTargetList::answerDrag(QDropEvent* event) {
    // Starts as a refusal, so a list without an OnDragOver handler takes no drops.
    bool accept = false;
    const QPoint at = event->position().toPoint();
    if (OnDragOver) OnDragOver(event->source(), at.x(), at.y(), accept);
    if (accept) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TDropTargetList::dragEnterEvent(QDragEnterEvent* event) {
    // A drag that comes back has passed over nothing yet.
    SetDropTarget(nullptr);
    passOver(event->position().toPoint());
    answerDrag(event);
}

void TDropTargetList::dragMoveEvent(QDragMoveEvent* event) {
    // Scrolling comes first, so that passOver looks up the entry that the scroll has brought under
    // the pointer.
    scrollNearEdge(event->position().toPoint());
    passOver(event->position().toPoint());
    answerDrag(event);
}

void TDropTargetList::dragLeaveEvent(QDragLeaveEvent* event) {
    SetDropTarget(nullptr);
    event->accept();
}

void TDropTargetList::dropEvent(QDropEvent* event) {
    passOver(event->position().toPoint());
    answerDrag(event);
    if (event->isAccepted() && OnDragDrop) {
        const QPoint at = event->position().toPoint();
        OnDragDrop(event->source(), at.x(), at.y());
    }
    // Cleared only after OnDragDrop has run, because the handler may still need DropTarget; a
    // refused drop clears it too.
    SetDropTarget(nullptr);
}

void TDropTargetList::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (dropTarget_.isValid() && index.row() == dropTarget_.row() && index.parent() == dropTarget_.parent()) {
        QStyleOptionViewItem target(option);
        // Marked on a copy of the option, so the row looks selected while the list's real
        // selection stays unchanged.
        target.state |= QStyle::State_Selected;
        QTreeWidget::drawRow(painter, target, index);
        return;
    }
    QTreeWidget::drawRow(painter, option, index);
}

}  // namespace forms
