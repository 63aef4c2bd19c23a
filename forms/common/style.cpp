/*
 * Adjusts palettes and view settings of widgets the caller owns. Both palette helpers start from
 * the widget's present palette and change only a few colour roles, so its other colours stay.
 */
#include "forms/common/style.h"

#include <QApplication>
#include <QHeaderView>
#include <QPalette>
#include <QTreeWidget>

namespace forms {

QFont desktopFont(bool bold) {
    QFont font = QApplication::font();
    font.setBold(bold);
    return font;
}

void paintAsCaption(QWidget* widget) {
    QPalette palette = widget->palette();
    // Without a colour group, setColor writes all groups, so the caption looks the same in an
    // inactive window.
    palette.setColor(QPalette::Window, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Active, QPalette::HighlightedText));
    widget->setPalette(palette);
    // A child widget does not paint its Window colour by itself unless this is on.
    widget->setAutoFillBackground(true);
}

void setUpReportList(QTreeWidget* list, const std::vector<std::pair<QString, int>>& columns) {
    QStringList titles;
    for (const auto& c : columns) titles << c.first;
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHeaderLabels(titles);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        list->setColumnWidth(i, columns[static_cast<std::size_t>(i)].second);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    // Lets the view take one row's height for all, which holds only while items are equally high.
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->header()->setStretchLastSection(false);
    // Right clicks only emit customContextMenuRequested; a menu appears once the caller connects
    // it.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    keepSelectionVisible(list);
}

void keepSelectionVisible(QWidget* widget) {
    QPalette palette = widget->palette();
    // Only the Inactive group is changed, so a disabled widget keeps its dimmed selection.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    widget->setPalette(palette);
}

}  // namespace forms
