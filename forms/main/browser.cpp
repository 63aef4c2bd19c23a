// The data page: opening the table selected in the tree into the data query, the record count,
// the field lists, the "Fields" subtree and the sort dialog's source list; and the rule that
// runs whenever the data query closes.
#include <QListWidget>
#include <QTreeWidget>

#include "db/core/errors.h"
#include "db/core/session.h"
#include "db/core/statement_progress.h"
#include "forms/common/dialogs.h"
#include "forms/common/hourglass.h"
#include "forms/main/browser_sql_text.h"
#include "forms/main/data_page.h"
#include "forms/main/tree_page.h"
#include "forms/main/tree_nodes.h"
#include "forms/order_by/order_by.h"

using namespace forms;

void TDataPage::OpenTable() {
    THourGlass hourglass;
    if (QueryOrigem_.Active()) QueryOrigem_.Close();
    QueryOrigem_.ClearFieldDefs();
    QueryOrigem_.SQL().Clear();
    qryRecCount_.SQL().Clear();  // closes the count query too, if a failure left it open

    QTreeWidgetItem* node = tree_.SelectedNode();
    if (!node || !node->parent()) return;  // only a table node can be opened
    if (tree_.TreeHasFocus()) state_.CurrentTable = node->text(0);
    host_.SetTableCaption(tr(" Table Name: ") + state_.CurrentTable);
    state_.CurrentDatabase = node->parent()->text(0);
    QueryOrigem_.SetDatabaseName(state_.CurrentDatabase.toStdString());
    qryRecCount_.SetDatabaseName(state_.CurrentDatabase.toStdString());

    QueryOrigem_.SQL().Add(browser::SelectLine(state_.CurrentTable).toStdString());
    QueryOrigem_.SQL().Add(browser::EmptySlot().toStdString());
    QueryOrigem_.SQL().Add(browser::EmptySlot().toStdString());
    qryRecCount_.SQL().Add(browser::CountLine(state_.CurrentTable).toStdString());
    qryRecCount_.SQL().Add(browser::EmptySlot().toStdString());
    if (FilterInForce) FilterInForce(QString());

    {
        // A long open (a big sort, a slow server) shows a dialog whose Cancel stops it.
        std::unique_ptr<Progress> progress;
        db::StatementProgressScope running([&progress] {
            if (!progress) progress = dialogs().StartProgress(tr("Opening the table..."), 0);
            return progress->Step(-1);
        });
        try {
            QueryOrigem_.Open();
            qryRecCount_.Open();
        } catch (const db::EDatabaseError& e) {
            // No half of an open stays: a data query whose count failed closes too.
            const bool counting = QueryOrigem_.Active();
            if (counting) QueryOrigem_.Close();
            if (running.Cancelled())
                throw db::EDatabaseError(tr("Opening %1 was cancelled.").arg(state_.CurrentTable).toStdString(), db::ErrorKind::Cancelled);
            if (!counting) throw;
            // The engine's reason alone ("malformed JSON") would not say that the count failed.
            throw db::EDatabaseError(
                tr("Cannot count the records of %1: %2").arg(state_.CurrentTable, QString::fromUtf8(e.what())).toStdString(),
                e.Kind(), e.Code());
        }
    }
    SetRecordCountCaption();
    qryRecCount_.Close();
    ShowReadWarnings();
    host_.SetPageCaption(TPage::Export, tr("Export ") + state_.CurrentTable);
    FieldsListed(QueryOrigem_.FieldDefs());
    ListFields(node);
}

void TDataPage::ListFields(QTreeWidgetItem* tableNode) {
    qDeleteAll(tableNode->takeChildren());
    QTreeWidgetItem* fieldsNode = tree_.AddChildNode(tableNode, tr("Fields"), tiFields);
    if (frmOrderBy) frmOrderBy->SrcList->clear();
    for (const db::TFieldDef& def : QueryOrigem_.FieldDefs()) {
        const QString name = QString::fromStdString(def.Name);
        tree_.AddChildNode(fieldsNode, name, tiField);
        if (frmOrderBy) TfrmOrderBy::AddEntry(frmOrderBy->SrcList, name);
    }
}

void TDataPage::ShowReadWarnings() {
    // What the table's reader passed over or repaired (records it could not count, values it
    // read as null) is told where the table opens, not left for the user to miss.
    db::TDatabase* database = QueryOrigem_.Database();
    if (!database) return;
    const std::vector<std::string> warnings = database->TakeWarnings();
    if (warnings.empty()) return;
    constexpr std::size_t kShown = 20;
    QString text = tr("While reading %1:").arg(state_.CurrentTable);
    for (std::size_t i = 0; i < warnings.size() && i < kShown; ++i) text += QStringLiteral("\n") + QString::fromStdString(warnings[i]);
    if (warnings.size() > kShown) text += tr("\n(and %1 more)").arg(warnings.size() - kShown);
    dialogs().ShowMessage(text);
}

void TDataPage::QueryOrigemAfterClose(db::TDataSet&) {
    // Whatever closed the query, the filter line no longer names what is shown, and the export's
    // destination list no longer matches an open origin.
    HideFilter();
    QueryClosed();
}

void TDataPage::SetRecordCountCaption() {
    const std::int64_t count = qryRecCount_.FieldCount() > 0 ? qryRecCount_.Fields(0).AsInteger() : 0;
    host_.SetPageCaption(TPage::Data, tr("Data - Records: ") + QString::number(count));
    if (RecordsCounted) RecordsCounted(count);
}
