/*
 * Shows a table's field definitions as rows of number, name, type and size, in a list whose rows
 * can be dragged out. ShowFields replaces the whole content through AddFieldRow, which works on
 * whatever list it is given.
 */
#include "forms/main/fields_page.h"

#include <QTreeWidget>
#include <QVBoxLayout>

#include "forms/common/style.h"
#include "forms/common/update_bracket.h"
#include "forms/main/page_menus.h"

using namespace forms;

void AddFieldRow(QTreeWidget* list, const db::TFieldDef& def) {
    // Constructing the item with the list as parent appends it and gives the list ownership, so
    // nothing here deletes it.
    auto* row = new QTreeWidgetItem(list);
    // Pads to two digits: field 3 becomes "03", while 12 and 100 stay as they are.
    row->setText(0, QStringLiteral("%1").arg(def.FieldNo, 2, 10, QLatin1Char('0')));
    row->setText(1, QString::fromStdString(def.Name));
    // A type code at or past the end of the name table is shown as ftUnknown, which keeps the
    // lookup below from reading beyond it.
    const int type = def.DataType < db::kFieldTypeCount ? def.DataType : db::ftUnknown;
    row->setText(2, QString::fromLatin1(db::FieldTypeText[static_cast<std::size_t>(type)]));
    row->setText(3, QString::number(static_cast<unsigned>(def.Size)));
}

TFieldsPage::TFieldsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tsFieldsList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FieldList = new QTreeWidget(this);
    FieldList->setObjectName(QStringLiteral("FieldList"));
    setUpReportList(FieldList, {{QStringLiteral("#"), 22},
                                {tr("Field Name"), 160},
                                {tr("Field Type"), 80},
                                {tr("Field Size"), 75}});
    FieldList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FieldList->setDragEnabled(true);
    FieldList->setDragDropMode(QAbstractItemView::DragOnly);
    layout->addWidget(FieldList);
}

void TFieldsPage::ShowFields(const std::vector<db::TFieldDef>& defs) {
    UpdateBracket bracket(FieldList);
    FieldList->clear();
    for (const db::TFieldDef& def : defs) AddFieldRow(FieldList, def);
}

void TFieldsPage::SetPopupMenu(QMenu* menu) { PopUpOn(FieldList, menu); }
