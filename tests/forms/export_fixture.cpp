/*
 * Turns a user's steps on the Export page into calls on the window's controls, and reads the
 * destination list back as text. openForExport has to come first, since the other steps act on the
 * window and the lists it leaves. chooseTable then picks the destination, drag pairs two fields
 * through the page's own handlers, and exportNow presses the button. Answers to questions are
 * queued in the script before the step that asks them.
 */
#include "export_fixture.h"

#include <QComboBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace formstest {

namespace {

QTreeWidgetItem* byName(QTreeWidget* list, const QString& name) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(1) == name) return list->topLevelItem(i);
    // ADD_FAILURE marks the test as failed but does not leave the function, so the caller goes on
    // with the null pointer returned below.
    ADD_FAILURE() << "no field " << name.toStdString() << " in " << list->objectName().toStdString();
    return nullptr;
}

}  // namespace

void ExportTest::openForExport(const QString& alias, const QString& table) {
    openTable(alias, table);
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    PageControl(*window)->setCurrentWidget(tsExportar(*window));
}

void ExportTest::chooseTable(const QString& database, const QString& table, bool match) {
    TestWindow& w = *window;
    cbBancos(w)->setEditText(database);
    cbTabela(w)->showPopup();
    cbTabela(w)->hidePopup();
    const int index = cbTabela(w)->findText(table);
    ASSERT_GE(index, 0) << table.toStdString() << " is not listed";
    script->questionAnswers.push_back(match);
    cbTabela(w)->setCurrentIndex(index);
    // QComboBox emits activated only for a choice the user makes, not for setCurrentIndex, so the
    // signal is sent by hand.
    emit cbTabela(w)->activated(index);
}

QStringList ExportTest::destinationRows() const {
    QStringList out;
    for (int i = 0; i < CamposDestino(*window)->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = CamposDestino(*window)->topLevelItem(i);
        out << row->text(0) + '|' + row->text(1) + '|' + row->text(2);
    }
    return out;
}

QTreeWidgetItem* ExportTest::origin(const QString& name) const { return byName(CamposOrigem(*window), name); }

QTreeWidgetItem* ExportTest::destination(const QString& name) const { return byName(CamposDestino(*window), name); }

void ExportTest::drag(const QString& originName, const QString& destinationName) {
    TestWindow& w = *window;
    selectOrigin({originName});
    w.ExportPage().CamposOrigemStartDrag(CamposOrigem(w));
    // No Qt drag events run here, so the target that they would have set is put in directly and
    // taken out again afterwards.
    CamposDestino(w)->SetDropTarget(destination(destinationName));
    w.ExportPage().CamposDestinoDragDrop(CamposDestino(w), CamposOrigem(w), 0, 0);
    CamposDestino(w)->SetDropTarget(nullptr);
}

void ExportTest::selectOrigin(const QStringList& names) {
    CamposOrigem(*window)->clearSelection();
    for (const QString& name : names) origin(name)->setSelected(true);
}

void ExportTest::exportNow() { sbtExporta(*window)->click(); }

}  // namespace formstest
