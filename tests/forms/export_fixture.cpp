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
    ADD_FAILURE() << "no field " << name.toStdString() << " in " << list->objectName().toStdString();
    return nullptr;
}

}  // namespace

void ExportTest::openForExport(const QString& alias, const QString& table) {
    openTable(alias, table);
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    window->PageControl->setCurrentWidget(window->tsExportar);
}

void ExportTest::chooseTable(const QString& database, const QString& table, bool match) {
    TestWindow& w = *window;
    w.cbBancos->setEditText(database);
    w.cbTabela->showPopup();
    w.cbTabela->hidePopup();
    const int index = w.cbTabela->findText(table);
    ASSERT_GE(index, 0) << table.toStdString() << " is not listed";
    script->questionAnswers.push_back(match);
    w.cbTabela->setCurrentIndex(index);
    emit w.cbTabela->activated(index);
}

QStringList ExportTest::destinationRows() const {
    QStringList out;
    for (int i = 0; i < window->CamposDestino->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = window->CamposDestino->topLevelItem(i);
        out << row->text(0) + '|' + row->text(1) + '|' + row->text(2);
    }
    return out;
}

QTreeWidgetItem* ExportTest::origin(const QString& name) const { return byName(window->CamposOrigem, name); }

QTreeWidgetItem* ExportTest::destination(const QString& name) const { return byName(window->CamposDestino, name); }

void ExportTest::drag(const QString& originName, const QString& destinationName) {
    TestWindow& w = *window;
    selectOrigin({originName});
    w.CamposOrigemStartDrag(w.CamposOrigem);
    w.CamposDestino->SetDropTarget(destination(destinationName));
    w.CamposDestinoDragDrop(w.CamposDestino, w.CamposOrigem, 0, 0);
    w.CamposDestino->SetDropTarget(nullptr);
}

void ExportTest::selectOrigin(const QStringList& names) {
    window->CamposOrigem->clearSelection();
    for (const QString& name : names) origin(name)->setSelected(true);
}

void ExportTest::exportNow() { window->sbtExporta->click(); }

}  // namespace formstest
