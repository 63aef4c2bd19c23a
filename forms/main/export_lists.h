// The export page's own kinds of controls: a combo box that says when its list is about to open,
// a field list that says when a drag of its entries starts, and a field list that takes drops
// and knows which of its entries a drag is over.
#pragma once

#include <QComboBox>
#include <QPersistentModelIndex>
#include <QTreeWidget>
#include <functional>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;

namespace forms {

// An editable combo box whose OnDropDown runs before its list opens (mouse, F4 or Alt+Down), so
// that the handler can refill the list that is about to show.
class TDropDownComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override;
};

// A list whose OnStartDrag runs when the user starts dragging its entries, before the drag
// takes its data.
class TDragSourceList : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    std::function<void()> OnStartDrag;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
};

// A list that takes drops. OnDragOver decides whether a drag may drop (points in the viewport's
// coordinates; the source is the control the drag came from, null for another program);
// OnDragDrop runs on the drop. A drop is always a copy, so the source never loses what it lent.
class TDropTargetList : public QTreeWidget {
public:
    explicit TDropTargetList(QWidget* parent = nullptr);
    std::function<void(QObject* source, int x, int y, bool& accept)> OnDragOver;
    std::function<void(QObject* source, int x, int y)> OnDragDrop;

    // The top-level entry under the drag; over empty space, the last entry the drag passed over
    // since it entered the list; null when it passed over none. It is highlighted while the
    // drag lasts and forgotten when the drag leaves or drops.
    QTreeWidgetItem* DropTarget() const;
    void SetDropTarget(QTreeWidgetItem* item);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // Follows the pointer: the entry under it becomes the target; empty space keeps the last one.
    void passOver(const QPoint& at);
    // Near the top or bottom edge the list scrolls a row, so that every entry can be reached
    // during a drag.
    void scrollNearEdge(const QPoint& at);
    // Asks OnDragOver and accepts the drag as a copy or refuses it.
    void answerDrag(QDropEvent* event);

    QPersistentModelIndex dropTarget_;
};

}  // namespace forms
