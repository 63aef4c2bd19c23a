// The "Fields" page: the opened table's fields, one row each (number, name, type, size).
#pragma once

#include <QCoreApplication>
#include <QWidget>
#include <vector>

#include "db/core/dataset.h"

class QMenu;
class QTreeWidget;

// A field list's row: the number as "00", the name, the type's text and the size.
void AddFieldRow(QTreeWidget* list, const db::TFieldDef& def);

class TFieldsPage : public QWidget {
    // Its texts are translated in the context of its own name.
    Q_DECLARE_TR_FUNCTIONS(TFieldsPage)

public:
    explicit TFieldsPage(QWidget* parent = nullptr);

    // The list holds exactly these fields.
    void ShowFields(const std::vector<db::TFieldDef>& defs);
    // The list's popup menu (the origin fields' menu of the export page).
    void SetPopupMenu(QMenu* menu);

private:
    QTreeWidget* FieldList = nullptr;
};
