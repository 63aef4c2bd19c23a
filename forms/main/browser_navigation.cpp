// The navigator's hooks on the data page (reload and recount after a delete or a post, a
// refresh that reopens the query) and the transactions on the data query's connection.
#include <QToolButton>
#include <QTreeWidget>

#include "db/core/session.h"
#include "forms/common/abort.h"
#include "forms/main/main_form.h"

using namespace forms;

void TfrmTabulark::dbNavBeforeAction(QObject*, widgets::TNavigateBtn Button) {
    if (Button != widgets::nbRefresh) return;
    QueryOrigem.Close();
    QueryOrigem.Open();
    Abort();  // the navigator's own refresh and its click event do not follow
}

void TfrmTabulark::dbNavClick(QObject*, widgets::TNavigateBtn Button) {
    if (Button != widgets::nbDelete && Button != widgets::nbPost) return;
    QueryOrigem.Close();
    QueryOrigem.Open();
    qryRecCount.Close();
    qryRecCount.Open();
    SetRecordCountCaption();
    qryRecCount.Close();
}

db::TDatabase* TfrmTabulark::DataDatabase() const {
    if (db::TDatabase* open = QueryOrigem.Database()) return open;
    // A reopen that failed inside a transaction leaves the query closed; the transaction still
    // lives on the connection the query was using, which must stay reachable to end it.
    if (QueryOrigem.DatabaseName().empty()) return nullptr;
    return QueryOrigem.Session().FindDatabase(QueryOrigem.DatabaseName());
}

void TfrmTabulark::SetTransactionButtons(bool InTransaction) {
    btnStartTrans->setEnabled(!InTransaction);
    btnCommit->setEnabled(InTransaction);
    btnRollBack->setEnabled(InTransaction);
    TreeView->setEnabled(!InTransaction);
}

void TfrmTabulark::btnStartTransClick(QObject*) {
    // Without an open data query there is no connection to start a transaction on.
    db::TDatabase* database = QueryOrigem.Database();
    if (!database) return;
    // Local table files hold transactions at dirty read only; an SQL database keeps its level.
    if (!database->IsSQLBased()) database->SetTransIsolation(db::tiDirtyRead);
    database->StartTransaction();
    SetTransactionButtons(true);
}

void TfrmTabulark::btnCommitClick(QObject*) {
    db::TDatabase* database = DataDatabase();
    // The buttons show the connection's state: a transaction that ended elsewhere (a COMMIT on
    // the SQL page) puts them back, so the tree is never left disabled.
    SetTransactionButtons(false);
    if (!database || !database->InTransaction()) return;
    database->Commit();
}

void TfrmTabulark::btnRollBackClick(QObject*) {
    db::TDatabase* database = DataDatabase();
    SetTransactionButtons(false);
    if (!database || !database->InTransaction()) return;
    database->Rollback();
    QueryOrigem.Close();
    QueryOrigem.Open();
}
