// Building the pages' popup menus: items and separators named as the window's layout names
// them, and a menu shown where a control asks for its context menu.
#pragma once

#include <QKeySequence>
#include <QString>

class QAction;
class QMenu;
class QWidget;

namespace forms {

QMenu* NewPopupMenu(QWidget* owner, const char* name);
QAction* MenuItem(QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut = {});
QAction* MenuSeparator(QMenu* menu, const char* name);
// Shows `menu` where `source` asks for its context menu.
void PopUpOn(QWidget* source, QMenu* menu);

}  // namespace forms
