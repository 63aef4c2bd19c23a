// The data page: opening the table selected in the tree into the data query, the record count,
// the field lists, the "Fields" subtree and the sort dialog's source list; and the rule that
// runs whenever the data query closes.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "db/core/errors.h"
#include "db/core/session.h"
#include "db/core/statement_progress.h"
#include "forms/common/dialogs.h"
#include "forms/common/guard.h"
#include "forms/common/hourglass.h"
#include "forms/common/update_bracket.h"
#include "forms/main/browser_sql_text.h"
#include "forms/main/main_form.h"
#include "forms/main/tree_nodes.h"
#include "forms/order_by/order_by.h"

using namespace forms;

namespace {

// A field list row: "00" number, name, type text, size.
void fillFieldRow(QTreeWidgetItem* row, const db::TFieldDef& def) {
    row->setText(0, QStringLiteral("%1").arg(def.FieldNo, 2, 10, QLatin1Char('0')));
    row->setText(1, QString::fromStdString(def.Name));
    const int type = def.DataType < db::kFieldTypeCount ? def.DataType : db::ftUnknown;
    row->setText(2, QString::fromLatin1(db::FieldTypeText[static_cast<std::size_t>(type)]));
    row->setText(3, QString::number(static_cast<unsigned>(def.Size)));
}

}  // namespace

void TfrmTabulark::OpenTable() {
    THourGlass hourglass;
    if (QueryOrigem.Active()) QueryOrigem.Close();
    QueryOrigem.ClearFieldDefs();
    QueryOrigem.SQL().Clear();
    qryRecCount.SQL().Clear();  // closes the count query too, if a failure left it open

    QTreeWidgetItem* node = SelectedNode();
    if (!node || !node->parent()) return;  // only a table node can be opened
    if (TreeView->hasFocus()) CurrentTable = node->text(0);
    pnlTableName->setText(QStringLiteral(" Table Name: ") + CurrentTable);
    CurrentDatabase = node->parent()->text(0);
    QueryOrigem.SetDatabaseName(CurrentDatabase.toStdString());
    qryRecCount.SetDatabaseName(CurrentDatabase.toStdString());

    QueryOrigem.SQL().Add(browser::SelectLine(CurrentTable).toStdString());
    QueryOrigem.SQL().Add(browser::EmptySlot().toStdString());
    QueryOrigem.SQL().Add(browser::EmptySlot().toStdString());
    qryRecCount.SQL().Add(browser::CountLine(CurrentTable).toStdString());
    qryRecCount.SQL().Add(browser::EmptySlot().toStdString());

    {
        // A long open (a big sort, a slow server) shows a dialog whose Cancel stops it.
        std::unique_ptr<Progress> progress;
        db::StatementProgressScope running([&progress] {
            if (!progress) progress = dialogs().StartProgress(QStringLiteral("Opening the table..."), 0);
            return progress->Step(-1);
        });
        try {
            QueryOrigem.Open();
            qryRecCount.Open();
        } catch (const db::EDatabaseError& e) {
            // No half of an open stays: a data query whose count failed closes too.
            const bool counting = QueryOrigem.Active();
            if (counting) QueryOrigem.Close();
            if (running.Cancelled())
                throw db::EDatabaseError("Opening " + CurrentTable.toStdString() + " was cancelled.", db::ErrorKind::Cancelled);
            if (!counting) throw;
            // The engine's reason alone ("malformed JSON") would not say that the count failed.
            throw db::EDatabaseError("Cannot count the records of " + CurrentTable.toStdString() + ": " + e.what(), e.Kind(),
                                     e.Code());
        }
    }
    SetRecordCountCaption();
    qryRecCount.Close();
    ShowReadWarnings();
    PageControl->setTabText(PageControl->indexOf(tsExportar), QStringLiteral("Export ") + CurrentTable);

    UpdateBracket origemBracket(CamposOrigem);
    CamposOrigem->clear();
    UpdateBracket fieldListBracket(FieldList);
    FieldList->clear();
    qDeleteAll(node->takeChildren());
    QTreeWidgetItem* fieldsNode = AddChildNode(node, QStringLiteral("Fields"), tiFields);
    if (frmOrderBy) frmOrderBy->SrcList->clear();
    for (const db::TFieldDef& def : QueryOrigem.FieldDefs()) {
        fillFieldRow(new QTreeWidgetItem(CamposOrigem), def);
        fillFieldRow(new QTreeWidgetItem(FieldList), def);
        const QString name = QString::fromStdString(def.Name);
        AddChildNode(fieldsNode, name, tiField);
        if (frmOrderBy) TfrmOrderBy::AddEntry(frmOrderBy->SrcList, name);
    }
}

void TfrmTabulark::ShowReadWarnings() {
    // What the table's reader passed over or repaired (records it could not count, values it
    // read as null) is told where the table opens, not left for the user to miss.
    db::TDatabase* database = QueryOrigem.Database();
    if (!database) return;
    const std::vector<std::string> warnings = database->TakeWarnings();
    if (warnings.empty()) return;
    constexpr std::size_t kShown = 20;
    QString text = QStringLiteral("While reading %1:").arg(CurrentTable);
    for (std::size_t i = 0; i < warnings.size() && i < kShown; ++i) text += QStringLiteral("\n") + QString::fromStdString(warnings[i]);
    if (warnings.size() > kShown) text += QStringLiteral("\n(and %1 more)").arg(warnings.size() - kShown);
    dialogs().ShowMessage(text);
}

void TfrmTabulark::QueryOrigemAfterClose(db::TDataSet&) {
    // Whatever closed the query, the filter line no longer names what is shown, and the export's
    // destination list no longer matches an open origin.
    HideFilter();
    PanelCamposDestino->hide();
}

void TfrmTabulark::SetRecordCountCaption() {
    const std::int64_t count = qryRecCount.FieldCount() > 0 ? qryRecCount.Fields(0).AsInteger() : 0;
    PageControl->setTabText(PageControl->indexOf(tsTableData), QStringLiteral("Data - Records: ") + QString::number(count));
}

void TfrmTabulark::connectDataPage() {
    // The grid and the navigator report through the window's guard and ask through its dialogs.
    for (widgets::TDataSource* source : {&DataSource, &dsExecSQL}) {
        source->Run = [](const std::function<void()>& action) { Guarded(action); };
        source->Confirm = [](const QString& question) { return dialogs().Question(question); };
    }
    dbNav->BeforeAction = [this](widgets::TNavigateBtn button) { dbNavBeforeAction(dbNav, button); };
    dbNav->OnClick = [this](widgets::TNavigateBtn button) { dbNavClick(dbNav, button); };
    connect(Filtrartabela1, &QAction::triggered, this, guarded([this](bool) { Filtrartabela1Click(Filtrartabela1); }));
    connect(LimparFiltro1, &QAction::triggered, this, guarded([this](bool) { LimparFiltro1Click(LimparFiltro1); }));
    connect(Order, &QAction::triggered, this, guarded([this](bool) { OrderClick(Order); }));
    connect(btnStartTrans, &QToolButton::clicked, this, guarded([this](bool) { btnStartTransClick(btnStartTrans); }));
    connect(btnCommit, &QToolButton::clicked, this, guarded([this](bool) { btnCommitClick(btnCommit); }));
    connect(btnRollBack, &QToolButton::clicked, this, guarded([this](bool) { btnRollBackClick(btnRollBack); }));
}
