// The export's field mapping: origin fields dragged onto destination fields, the commands of the
// two lists' menus, the help for the association column, and the mapping lines an export uses.
#include <QTreeWidget>
#include <stdexcept>

#include "db/core/strings.h"
#include "forms/common/dialogs.h"
#include "forms/main/export_page.h"

using namespace forms;

namespace {

QTreeWidgetItem* FirstSelected(QTreeWidget* list) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected()) return list->topLevelItem(i);
    return nullptr;
}

// The first entry whose number (caption) is exactly `number`, or null.
QTreeWidgetItem* FindCaption(QTreeWidget* list, const QString& number) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == number) return list->topLevelItem(i);
    return nullptr;
}

}  // namespace

void TExportPage::CamposOrigemStartDrag(QObject*) {
    // With several fields selected, the first one in the list goes, whichever one was grabbed.
    QTreeWidgetItem* first = FirstSelected(CamposOrigem);
    state_.DraggedCaption = first ? first->text(0) : QString();
}

void TExportPage::CamposDestinoDragOver(QObject*, QObject*, int, int, bool& Accept) { Accept = true; }

void TExportPage::CamposDestinoDragDrop(QObject*, QObject*, int, int) {
    // Whatever the drag came from, the number held since the last origin drag is written; a drop
    // uses it up, so a drag from another control after a drop empties the entry's number.
    QTreeWidgetItem* target = CamposDestino->DropTarget();
    if (!target) return;
    target->setText(0, state_.DraggedCaption);
    state_.DraggedCaption.clear();
}

void TExportPage::LimparAssociao1Click(QObject*) {
    if (QTreeWidgetItem* focused = CamposDestino->currentItem()) focused->setText(0, QString());
}

void TExportPage::LimparTodos1Click(QObject*) {
    for (int i = 0; i < CamposDestino->topLevelItemCount(); ++i) CamposDestino->topLevelItem(i)->setText(0, QString());
}

void TExportPage::SelecionarTodos1Click(QObject*) {
    const int count = CamposOrigem->topLevelItemCount();
    if (CamposOrigem->selectionMode() != QAbstractItemView::SingleSelection) {
        for (int i = 0; i < count; ++i) CamposOrigem->topLevelItem(i)->setSelected(true);
        return;
    }
    // Selecting each in turn in a single-selection list leaves the last one selected (its
    // number cell, the list's selection unit then).
    if (count == 0) return;
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    if (CamposOrigem->selectionBehavior() == QAbstractItemView::SelectRows) flags |= QItemSelectionModel::Rows;
    CamposOrigem->selectionModel()->select(CamposOrigem->model()->index(count - 1, 0), flags);
}

void TExportPage::LimparSeleo1Click(QObject*) {
    if (QTreeWidgetItem* focused = CamposOrigem->currentItem()) focused->setSelected(false);
}

void TExportPage::CamposDestinoColumnClick(QObject*, int Column) {
    if (Column != 0) return;
    dialogs().ShowMessage(tr(
        "O número nesta coluna corresponde ao número do campo da tabela de origem ao qual o campo na tabela de destino será "
        "relacionado na exportação de dados. Arraste o campo da tabela de origem por sobre o campo da tabela de destino para "
        "fazer a correspondência."));
}

bool TExportPage::BuildMappings(db::TStrings& Mappings) {
    Mappings.Clear();
    if (!DestinationListed()) {
        // Selected origin fields go into the destination fields of their names; none selected:
        // every field, by position.
        for (int i = 0; i < CamposOrigem->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* origin = CamposOrigem->topLevelItem(i);
            if (origin->isSelected()) Mappings.Add(origin->text(1).toStdString());
        }
        return true;
    }

    bool anyNumber = false;
    for (int i = 0; i < CamposDestino->topLevelItemCount() && !anyNumber; ++i)
        anyNumber = !CamposDestino->topLevelItem(i)->text(0).isEmpty();
    if (!anyNumber) {
        // An empty list pairs the fields by position.
        return dialogs().Question(tr(
            "Não foi especificada nenhuma correspondência entre campos. A correspondencia será baseada na posição dos "
            "campos, continuar?"));
    }
    for (int i = 0; i < CamposDestino->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* destination = CamposDestino->topLevelItem(i);
        const QString number = destination->text(0);
        if (number.isEmpty()) continue;
        const QTreeWidgetItem* origin = FindCaption(CamposOrigem, number);
        // A number left over from a drag that ended elsewhere may name no field of the table
        // opened since; the export stops rather than leave that field out unnoticed.
        if (!origin)
            throw std::runtime_error(tr("The destination field %1 is associated with origin field %2, which the opened "
                                        "table does not have. Clear that association or drag another origin field "
                                        "onto it.")
                                         .arg(destination->text(1), number)
                                         .toStdString());
        Mappings.Add((destination->text(1) + QLatin1Char('=') + origin->text(1)).toStdString());
    }
    return true;
}
