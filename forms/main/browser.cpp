// The data page: the opened table's live query and what happens when it closes.
#include <QFrame>
#include <QPlainTextEdit>

#include "forms/main/main_form.h"

void TfrmTabulark::OpenTable() {
    // Opening a table into the data page comes with the data page's own work; until then the
    // tree's Open on a table does nothing.
}

void TfrmTabulark::QueryOrigemAfterClose(db::TDataSet&) {
    // Whatever closed the query, the filter line no longer names what is shown, and the export's
    // destination list no longer matches an open origin.
    Filtro->clear();
    Filtro->setFixedHeight(0);
    PanelCamposDestino->hide();
}
