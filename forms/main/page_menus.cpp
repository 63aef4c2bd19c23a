/*
 * Builds named popup menus and ties one to a widget's request for a context menu.
 */
#include "forms/main/page_menus.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace forms {

QMenu* NewPopupMenu(QWidget* owner, const char* name) {
    auto* menu = new QMenu(owner);
    menu->setObjectName(QLatin1String(name));
    return menu;
}

QAction* MenuItem(QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut) {
    auto* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    return action;
}

QAction* MenuSeparator(QMenu* menu, const char* name) {
    QAction* action = menu->addSeparator();
    action->setObjectName(QLatin1String(name));
    return action;
}

void PopUpOn(QWidget* source, QMenu* menu) {
    // Without this policy the widget does not emit customContextMenuRequested, and the connection
    // below would stay silent.
    source->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is the connection's context object, so the connection ends with the menu and the
    // lambda cannot use a deleted one.
    QObject::connect(source, &QWidget::customContextMenuRequested, menu,
                     [source, menu](const QPoint& at) { menu->popup(source->mapToGlobal(at)); });
}

}  // namespace forms
