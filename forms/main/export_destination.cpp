// The export page's destination: resetting its two boxes, the table list of an alias or of a
// folder, a destination table chosen from the list or as a file, its fields listed beside the
// origin's, matching fields by name, and clearing the destination again.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCollator>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLocale>
#include <QTreeWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "db/core/session.h"
#include "types/field_type.h"
#include "forms/common/dialogs.h"
#include "forms/common/hourglass.h"
#include "forms/common/update_bracket.h"
#include "forms/main/export_page.h"
#include "forms/main/fields_page.h"
#include "forms/main/tree_nodes.h"

using namespace forms;

namespace {

// Which tables of an alias the table box lists, by the alias's driver name. Driver names
// compare exactly, letter case counting: a text driver by any name that has "txt" in it lists
// its text tables.
struct TableListing {
    const char* pattern;
    bool extensions;
};

TableListing ListingForDriver(const std::string& driver) {
    if (driver == "ASCIIDRV") return {"*.txt", true};
    if (driver.find("txt") != std::string::npos) return {"*.txt", true};
    if (driver == "STANDARD") return {"*.*", true};
    return {"*.*", false};
}

// Empties a combo box's list; the typed text stays.
void ClearListKeepingText(QComboBox* box) {
    const QString typed = box->currentText();
    box->clear();
    box->setEditText(typed);
}

// Names in the locale's order, letter case not counting: the order of both boxes' lists.
QStringList SortedNames(const std::vector<std::string>& names) {
    QStringList items;
    for (const std::string& name : names) items << QString::fromStdString(name);
    QCollator order(TreeCollator().locale());
    order.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(items.begin(), items.end(), [&](const QString& a, const QString& b) { return order.compare(a, b) < 0; });
    return items;
}

// Fills a combo box's emptied list in that order; the typed text stays.
void FillSortedList(QComboBox* box, const std::vector<std::string>& names) {
    const QString typed = box->currentText();
    box->addItems(SortedNames(names));
    box->setCurrentIndex(-1);
    box->setEditText(typed);
}

// "String(20)": the type's text, and the size in brackets when the type has one.
QString DestinationTypeText(const db::TFieldDef& def) {
    const int type = def.DataType < db::kFieldTypeCount ? def.DataType : db::ftUnknown;
    QString text = QString::fromLatin1(db::FieldTypeText[static_cast<std::size_t>(type)]);
    if (def.Size != 0) text += QLatin1Char('(') + QString::number(static_cast<unsigned>(def.Size)) + QLatin1Char(')');
    return text;
}

// Field names compare by the user's locale, letter case not counting; English stands in for the
// "C" locale, which has no linguistic comparison of its own.
QCollator FieldNameCollator() {
    QLocale locale;
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

}  // namespace

void TExportPage::tsExportarEnter(QObject*) {
    cbTabela->setEditText(QString());
    cbBancos->setCurrentIndex(-1);
    cbBancos->setEditText(QString());
}

void TExportPage::Exportar1Click(QObject* Sender) {
    host_.SetActivePage(TPage::Export);
    tsExportarEnter(Sender);
}

void TExportPage::cbTabelaDropDown(QObject*) {
    // Only an alias lists its tables here; a folder's tables were listed by "Directory", and the
    // list keeps whatever it showed last.
    db::TSession& session = db::TSession::Default();
    const std::string alias = cbBancos->currentText().toStdString();
    if (!session.IsAlias(alias)) return;
    THourGlass hourglass;
    const TableListing listing = ListingForDriver(session.GetAliasDriverName(alias));
    ClearListKeepingText(cbTabela);
    std::vector<std::string> names;
    session.GetTableNames(alias, listing.pattern, listing.extensions, false, names);
    FillSortedList(cbTabela, names);
    // Every opening of the list on an alias starts from an empty box.
    cbTabela->setCurrentIndex(-1);
    cbTabela->setEditText(QString());
}

void TExportPage::btnDirsClick(QObject*) {
    const std::optional<QString> folder =
        dialogs().SelectDirectory(tr("Select Directory"), QCoreApplication::applicationDirPath());
    if (!folder) return;
    cbBancos->setEditText(*folder);
    THourGlass hourglass;
    ClearListKeepingText(cbTabela);
    std::vector<std::string> names;
    db::TSession::Default().GetTableNames(folder->toStdString(), "*.*", true, false, names);
    FillSortedList(cbTabela, names);
}

void TExportPage::btnTabelaClick(QObject*) {
    const std::optional<QString> chosen = dialogs().OpenFile(OpenDialog);
    if (!chosen) return;
    const QFileInfo file(*chosen);
    cbTabela->setEditText(file.fileName());
    // The file's name alone goes into the table box; with an empty database box it is looked up
    // in the folder it was chosen from (see DestinationDatabaseName).
    bareNameFolder_ = file.absolutePath();
    RefillDestination();
    // The file's structure is not used for a mapping: one origin field at a time is chosen.
    PanelCamposDestino->hide();
    rgBatMode->setEnabled(true);
    SetOriginMultiSelect(false);
}

void TExportPage::cbTabelaClick(QObject*) {
    if (cbTabela->currentText().isEmpty()) return;
    // The refill leaves Table closed on every path, also when the table cannot be opened.
    RefillDestination();
    PanelCamposDestino->show();
    rgBatMode->setEnabled(true);
    rgBatModeItems->button(0)->setChecked(true);
    if (dialogs().Question(tr("Match fields using field names?"))) MatchFieldNames();
}

void TExportPage::MatchFieldNames() {
    const QCollator collator = FieldNameCollator();
    for (int o = 0; o < CamposOrigem->topLevelItemCount(); ++o) {
        const QTreeWidgetItem* origin = CamposOrigem->topLevelItem(o);
        for (int d = 0; d < CamposDestino->topLevelItemCount(); ++d) {
            QTreeWidgetItem* destination = CamposDestino->topLevelItem(d);
            if (collator.compare(destination->text(1), origin->text(1)) == 0) destination->setText(0, origin->text(0));
        }
    }
}

void TExportPage::Limpar1Click(QObject*) {
    cbTabela->setEditText(QString());
    rgBatModeItems->button(2)->setChecked(true);
    rgBatMode->setEnabled(false);
    CamposDestino->clear();
    PanelCamposDestino->hide();
    SetOriginMultiSelect(true);
}

void TExportPage::RefillDestination() {
    if (Table_.Active()) Table_.Close();
    Table_.SetDatabaseName(DestinationDatabaseName());
    Table_.SetTableName(cbTabela->currentText().toStdString());
    UpdateBracket bracket(CamposDestino);
    CamposDestino->clear();
    THourGlass hourglass;
    Table_.Open();
    // Table is open only to read its structure: it closes before anything else can fail.
    const std::vector<db::TFieldDef> defs = Table_.FieldDefs();
    Table_.Close();
    for (const db::TFieldDef& def : defs) {
        auto* entry = new QTreeWidgetItem(CamposDestino);
        entry->setText(1, QString::fromStdString(def.Name));
        entry->setText(2, DestinationTypeText(def));
    }
}

std::string TExportPage::DestinationDatabaseName() const {
    const QString box = cbBancos->currentText();
    if (!box.isEmpty()) return box.toStdString();
    // A bare table name is a file of the current folder. The file chosen with "Table" is found in
    // the folder it came from, as a file dialog that moves the current folder would find it; the
    // process's own current folder is not changed for it.
    return (bareNameFolder_.isEmpty() ? QDir::currentPath() : bareNameFolder_).toStdString();
}

bool TExportPage::DestinationListed() const { return !PanelCamposDestino->isHidden(); }

void TExportPage::HideDestination() { PanelCamposDestino->hide(); }

void TExportPage::LoadDatabaseNames() {
    std::vector<std::string> names;
    db::TSession::Default().GetAliasNames(names);
    // The box keeps its items sorted in the locale's order, without regard to letter case.
    RefreshTreeCollator();
    cbBancos->clear();
    cbBancos->addItems(SortedNames(names));
    cbBancos->setCurrentIndex(-1);
}

void TExportPage::ShowOriginFields(const std::vector<db::TFieldDef>& defs) {
    UpdateBracket bracket(CamposOrigem);
    CamposOrigem->clear();
    for (const db::TFieldDef& def : defs) AddFieldRow(CamposOrigem, def);
}

void TExportPage::SetOriginMultiSelect(bool multi) {
    QList<QTreeWidgetItem*> selected;
    for (int i = 0; i < CamposOrigem->topLevelItemCount(); ++i)
        if (CamposOrigem->topLevelItem(i)->isSelected()) selected << CamposOrigem->topLevelItem(i);
    if (multi) {
        CamposOrigem->setSelectionMode(QAbstractItemView::ExtendedSelection);
        CamposOrigem->setSelectionBehavior(QAbstractItemView::SelectRows);
        for (QTreeWidgetItem* item : selected) item->setSelected(true);  // whole rows again
        return;
    }
    CamposOrigem->setSelectionMode(QAbstractItemView::SingleSelection);
    CamposOrigem->setSelectionBehavior(QAbstractItemView::SelectItems);
    // A single-selection list shows one selected entry: the first of those selected, by its
    // number cell.
    CamposOrigem->clearSelection();
    if (!selected.isEmpty())
        CamposOrigem->selectionModel()->select(
            CamposOrigem->model()->index(CamposOrigem->indexOfTopLevelItem(selected.front()), 0), QItemSelectionModel::Select);
}
