// Small layout helpers shared by the forms: the desktop's font, caption colours, list views
// in report style.
#pragma once

#include <QFont>
#include <QString>
#include <utility>
#include <vector>

class QTreeWidget;
class QWidget;

namespace forms {

// The application's font, which follows the desktop's family and size, bold when asked.
QFont desktopFont(bool bold = false);
// The caption-text colour on the active-caption colour, as a title bar shows it.
void paintAsCaption(QWidget* widget);
// The selection keeps its colours while the widget has no focus.
void keepSelectionVisible(QWidget* widget);
// A list in report view: one row per item, these columns (title, width), whole-row selection,
// read-only, the selection visible without the focus.
void setUpReportList(QTreeWidget* list, const std::vector<std::pair<QString, int>>& columns);

}  // namespace forms
