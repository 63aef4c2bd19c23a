// "Order ...": the sort dialog's chosen fields written into the order slot (line 2) of the data
// query, which is then reopened.
#include <QDialog>
#include <QListWidget>

#include "forms/common/dialogs.h"
#include "forms/main/browser_sql_text.h"
#include "forms/main/data_page.h"
#include "forms/order_by/order_by.h"

using namespace forms;

void TDataPage::OrderClick(QObject*) {
    if (!QueryOrigem_.Active() || !frmOrderBy) return;
    if (dialogs().ShowModal(*frmOrderBy) != QDialog::Accepted) return;
    QStringList fields;
    for (int i = 0; i < frmOrderBy->DstList->count(); ++i) fields << frmOrderBy->DstList->item(i)->text();
    const bool tableIsQuoted = !browser::IsPlainName(state_.CurrentTable);
    QueryOrigem_.Close();
    QueryOrigem_.SQL().Set(2, browser::OrderLine(fields, tableIsQuoted).toStdString());
    QueryOrigem_.Open();
}
