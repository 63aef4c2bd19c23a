// The export itself: the questions, the destination named by the two boxes, the batch move in
// the chosen mode with its mapping lines, and the clean-up that follows every export that got
// past its questions.
#include <QButtonGroup>
#include <QComboBox>
#include <iterator>
#include <stdexcept>

#include "db/core/errors.h"
#include "db/core/statement_progress.h"
#include "forms/common/dialogs.h"
#include "forms/common/hourglass.h"
#include "forms/main/main_form.h"

using namespace forms;

namespace {

// The mode group's items are in another order than the batch modes; no selection appends.
db::TBatchMode ModeOfItem(int index) {
    constexpr db::TBatchMode kModes[] = {db::batAppend, db::batAppendUpdate, db::batCopy, db::batDelete, db::batUpdate};
    return index >= 0 && index < static_cast<int>(std::size(kModes)) ? kModes[index] : db::batAppend;
}

}  // namespace

void TfrmTabulark::sbtExportaClick(QObject*) {
    if (!dialogs().Question(QStringLiteral("Confirm Data Export?"))) return;
    // The selection counts whether or not the group is enabled: while disabled it is "Copy".
    const db::TBatchMode mode = ModeOfItem(rgBatModeItems->checkedId());
    if (mode == db::batCopy && DestinationListed() &&
        !dialogs().Question(
            QStringLiteral("The mode choosen to data export will remove the data structure of the original table, continue?")))
        return;

    THourGlass hourglass;
    // Whether the export runs, stops or fails, the destination is forgotten (a copy may have
    // rebuilt its structure) and the table box emptied; an error is shown only after that.
    const auto cleanUp = [this] {
        if (Table.Active()) Table.Close();
        Table.SetDatabaseName(std::string());
        Table.SetTableName(std::string());
        Table.ClearFieldDefs();
        cbTabela->setEditText(QString());
    };
    try {
        Table.SetDatabaseName(DestinationDatabaseName());
        const QString tableName = cbTabela->currentText();
        if (tableName.isEmpty()) throw std::runtime_error("A table name is necessary.");
        Table.SetTableName(tableName.toStdString());
        BatchMove.Mode = mode;
        if (BuildMappings(BatchMove.Mappings)) {
            RunBatchMoveWithProgress();
            // Shown while the hourglass is still up: the clean-up follows it.
            const QString outcome = BatchMove.Cancelled()
                                        ? QStringLiteral("Data export cancelled. Nº of records in the operation: ")
                                        : QStringLiteral("Data exported with success. Nº of records in the operation: ");
            dialogs().ShowMessage(outcome + QString::number(BatchMove.MovedCount()));
        }
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
}

void TfrmTabulark::RunBatchMoveWithProgress() {
    // The rows go as the origin's statement gives them now, not as the data page's cache holds
    // them (the SQL page may have changed them since the grid read them): the statement runs
    // afresh in a query of its own, on the same connection (and so inside its transaction).
    db::TQuery fresh;
    fresh.SetSession(&QueryOrigem.Session());
    fresh.SetDatabaseName(QueryOrigem.DatabaseName());
    fresh.SQL().Assign(QueryOrigem.SQL().lines());
    // A long export shows how many records it has moved and can be cancelled.
    std::unique_ptr<Progress> progress = dialogs().StartProgress(QStringLiteral("Exporting records..."), 0);
    struct Restore {
        db::TBatchMove& move;
        db::TDataSet* source;
        ~Restore() {
            move.OnProgress = nullptr;
            move.Source = source;
        }
    } restore{BatchMove, BatchMove.Source};
    BatchMove.Source = &fresh;
    BatchMove.OnProgress = [&progress](std::int64_t moved) { return progress->Step(moved); };
    // A statement that runs long inside the move (a big sort before the first row) reports too.
    db::StatementProgressScope running([&progress] { return progress->Poll(); });
    try {
        BatchMove.Execute();
    } catch (const db::EDatabaseError&) {
        if (!running.Cancelled()) throw;
        throw db::EDatabaseError("Data export cancelled. A copy leaves the table as it was; other modes keep the "
                                 "records of the batches moved before.");
    }
}
