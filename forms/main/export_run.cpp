// The export itself: the questions, the destination named by the two boxes, the batch move in
// the chosen mode with its mapping lines, and the clean-up that follows every export that got
// past its questions.
#include <QButtonGroup>
#include <QComboBox>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "db/core/errors.h"
#include "db/core/reject_file.h"
#include "db/core/statement_progress.h"
#include "types/scope_guard.h"
#include "forms/common/dialogs.h"
#include "forms/common/hourglass.h"
#include "forms/main/export_page.h"

using namespace forms;

namespace {

// The mode group's items are in another order than the batch modes; no selection appends.
db::TBatchMode ModeOfItem(int index) {
    constexpr db::TBatchMode kModes[] = {db::batAppend, db::batAppendUpdate, db::batCopy, db::batDelete, db::batUpdate};
    return index >= 0 && index < static_cast<int>(std::size(kModes)) ? kModes[index] : db::batAppend;
}

// The refused records in words: how many, and the first reasons.
QString RefusedText(const db::TBatchMove& move) {
    constexpr std::size_t kReasonsShown = 3;
    QString text = TExportPage::tr("Records refused: %1.").arg(move.ProblemCount());
    const auto& refused = move.RefusedRecords();
    for (std::size_t i = 0; i < refused.size() && i < kReasonsShown; ++i)
        text += TExportPage::tr("\nSource record %1: %2")
                    .arg(QString::number(refused[i].sourceRecord), QString::fromStdString(refused[i].reason));
    if (refused.size() > kReasonsShown) text += QStringLiteral("\n...");
    return text;
}

// Offers to save the refused records with their reasons as CSV, so that none is lost without
// trace; a file that cannot be written is an error.
void OfferToSaveRefused(const db::TBatchMove& move, const QString& lead) {
    if (move.ProblemCount() == 0) return;
    if (!dialogs().Question(lead + QStringLiteral("\n\n") + RefusedText(move) +
                            TExportPage::tr("\n\nSave the refused records with their reasons as a CSV file?")))
        return;
    FileDialogSettings settings;
    settings.Title = TExportPage::tr("Save Refused Records");
    settings.Filter = TExportPage::tr("CSV Files|*.csv|All Files|*.*");
    settings.DefaultExt = QStringLiteral("csv");
    settings.OverwritePrompt = true;
    if (std::optional<QString> path = dialogs().SaveFile(settings)) db::SaveRefusedRecords(move, path->toStdString());
}

}  // namespace

void TExportPage::sbtExportaClick(QObject*) {
    if (!dialogs().Question(tr("Confirm Data Export?"))) return;
    // The selection counts whether or not the group is enabled: while disabled it is "Copy".
    const db::TBatchMode mode = ModeOfItem(rgBatModeItems->checkedId());
    if (mode == db::batCopy && DestinationListed() &&
        !dialogs().Question(
            tr("The mode choosen to data export will remove the data structure of the original table, continue?")))
        return;

    THourGlass hourglass;
    // Whether the export runs, stops or fails, the destination is forgotten (a copy may have
    // rebuilt its structure) and the table box emptied; an error is shown only after that.
    const db::ScopeExit cleanUp([this] {
        if (Table_.Active()) Table_.Close();
        Table_.SetDatabaseName(std::string());
        Table_.SetTableName(std::string());
        Table_.ClearFieldDefs();
        cbTabela->setEditText(QString());
    });
    {
        Table_.SetDatabaseName(DestinationDatabaseName());
        const QString tableName = cbTabela->currentText();
        if (tableName.isEmpty()) throw std::runtime_error(tr("A table name is necessary.").toStdString());
        Table_.SetTableName(tableName.toStdString());
        BatchMove_.Mode = mode;
        if (BuildMappings(BatchMove_.Mappings)) {
            try {
                RunBatchMoveWithProgress();
            } catch (const db::EDatabaseError&) {
                // The error box follows and says what stays moved; the refused records before it
                // are offered first.
                OfferToSaveRefused(BatchMove_, tr("The data export failed. Nº of records moved before the failure: ") +
                                                  QString::number(BatchMove_.MovedCount()));
                throw;
            }
            // Shown while the hourglass is still up: the clean-up follows it. Success is said only
            // of an export that moved every record.
            const QString moved = QString::number(BatchMove_.MovedCount());
            if (BatchMove_.Cancelled()) {
                const QString text = tr("Data export cancelled. Nº of records in the operation: ") + moved;
                if (BatchMove_.ProblemCount() == 0) dialogs().ShowMessage(text);
                OfferToSaveRefused(BatchMove_, text);
            } else if (BatchMove_.ProblemCount() == 0) {
                QString text = tr("Data exported with success. Nº of records in the operation: ") + moved;
                // Field names the destination could not hold are said with the names they took.
                if (BatchMove_.RenamedFields().Count() > 0)
                    text += tr("\nFields renamed for the destination: ") +
                            QString::fromStdString(BatchMove_.RenamedFields().Text(", ")).chopped(2);
                dialogs().ShowMessage(text);
            } else {
                OfferToSaveRefused(BatchMove_,
                                   tr("Data exported with refused records. Nº of records in the operation: ") + moved);
            }
        }
    }
}

void TExportPage::RunBatchMoveWithProgress() {
    // The rows go as the origin's statement gives them now, not as the data page's cache holds
    // them (the SQL page may have changed them since the grid read them): the statement runs
    // afresh in a query of its own, on the same connection (and so inside its transaction).
    db::TQuery fresh;
    fresh.SetSession(&QueryOrigem.Session());
    fresh.SetDatabaseName(QueryOrigem.DatabaseName());
    fresh.SQL().Assign(QueryOrigem.SQL().lines());
    // A long export shows how many records it has moved and can be cancelled.
    std::unique_ptr<Progress> progress = dialogs().StartProgress(tr("Exporting records..."), 0);
    const db::ScopeExit restore([this, source = BatchMove_.Source] {
        BatchMove_.OnProgress = nullptr;
        BatchMove_.Source = source;
    });
    BatchMove_.Source = &fresh;
    BatchMove_.OnProgress = [&progress](std::int64_t moved) { return progress->Step(moved); };
    // A statement that runs long inside the move (a big sort before the first row) reports too.
    db::StatementProgressScope running([&progress] { return progress->Poll(); });
    try {
        BatchMove_.Execute();
    } catch (const db::EDatabaseError&) {
        if (!running.Cancelled()) throw;
        throw db::EDatabaseError(tr("Data export cancelled. A copy leaves the table as it was; other modes keep the "
                                    "records of the batches moved before.")
                                     .toStdString());
    }
}
