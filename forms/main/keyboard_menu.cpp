#include "forms/main/keyboard_menu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QShortcut>
#include <QWidget>

namespace forms {

void OpenContextMenusFromKeyboard(QWidget* window) {
    auto* shortcut = new QShortcut(window);
    shortcut->setObjectName(QStringLiteral("KeyboardContextMenu"));
    shortcut->setKeys({QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)});
    QObject::connect(shortcut, &QShortcut::activated, window, [] {
        QWidget* focus = QApplication::focusWidget();
        if (!focus) return;
        // The menu opens over the middle of the widget, there being no mouse position.
        const QPoint at = focus->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at));
        QApplication::sendEvent(focus, &event);
    });
}

}  // namespace forms
