// The navigator's hooks on the data page (reload and recount after a delete or a post, a
// refresh that reopens the query) and the transactions on the data query's connection.
#include <QToolButton>

#include "db/core/session.h"
#include "forms/common/abort.h"
#include "forms/main/data_page.h"
#include "forms/main/tree_page.h"

using namespace forms;

void TDataPage::dbNavBeforeAction(QObject*, widgets::TNavigateBtn Button) {
    if (Button != widgets::nbRefresh) return;
    QueryOrigem_.Close();
    QueryOrigem_.Open();
    Abort();  // the navigator's own refresh and its click event do not follow
}

void TDataPage::dbNavClick(QObject*, widgets::TNavigateBtn Button) {
    if (Button != widgets::nbDelete && Button != widgets::nbPost) return;
    QueryOrigem_.Close();
    QueryOrigem_.Open();
    qryRecCount_.Close();
    qryRecCount_.Open();
    SetRecordCountCaption();
    qryRecCount_.Close();
}

db::TDatabase* TDataPage::DataDatabase() const {
    if (db::TDatabase* open = QueryOrigem_.Database()) return open;
    // A reopen that failed inside a transaction leaves the query closed; the transaction still
    // lives on the connection the query was using, which must stay reachable to end it.
    if (QueryOrigem_.DatabaseName().empty()) return nullptr;
    return QueryOrigem_.Session().FindDatabase(QueryOrigem_.DatabaseName());
}

void TDataPage::SetTransactionButtons(bool InTransaction) {
    btnStartTrans->setEnabled(!InTransaction);
    btnCommit->setEnabled(InTransaction);
    btnRollBack->setEnabled(InTransaction);
    tree_.setEnabled(!InTransaction);
    if (TransactionOpen) TransactionOpen(InTransaction);
}

void TDataPage::btnStartTransClick(QObject*) {
    // Without an open data query there is no connection to start a transaction on.
    db::TDatabase* database = QueryOrigem_.Database();
    if (!database) return;
    // Local table files hold transactions at dirty read only; an SQL database keeps its level.
    if (!database->IsSQLBased()) database->SetTransIsolation(db::tiDirtyRead);
    database->StartTransaction();
    SetTransactionButtons(true);
}

void TDataPage::btnCommitClick(QObject*) {
    db::TDatabase* database = DataDatabase();
    // The buttons show the connection's state: a transaction that ended elsewhere (a COMMIT on
    // the SQL page) puts them back, so the tree is never left disabled.
    SetTransactionButtons(false);
    if (!database || !database->InTransaction()) return;
    database->Commit();
}

void TDataPage::btnRollBackClick(QObject*) {
    db::TDatabase* database = DataDatabase();
    SetTransactionButtons(false);
    if (!database || !database->InTransaction()) return;
    database->Rollback();
    QueryOrigem_.Close();
    QueryOrigem_.Open();
}
