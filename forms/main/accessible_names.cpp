/*
 * Walks all buttons below a widget and fills in missing accessible names, trying one source after
 * another.
 */
#include "forms/main/accessible_names.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTableView>

namespace forms {

void NameButtons(QWidget* root) {
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (!b->accessibleName().isEmpty()) continue;
        QString name = b->toolTip();
        // Drops the mnemonic mark, so "&Commit" is read as "Commit".
        if (name.isEmpty()) name = QString(b->text()).remove(QLatin1Char('&'));
        // A table's corner button, which has neither, selects every cell.
        if (name.isEmpty() && qobject_cast<QTableView*>(b->parentWidget())) name = QCoreApplication::translate("AccessibleNames", "Select all");
        // The object name is the last resort, and may itself be empty.
        if (name.isEmpty()) name = b->objectName();
        b->setAccessibleName(name);
    }
}

}  // namespace forms
