// What one page asks of another, wired by the window, and the window's own page-change event.
// Every handler runs through the window's guard.
#include <QTabWidget>

#include "db/core/errors.h"
#include "db/core/session.h"
#include "forms/common/guard.h"
#include "forms/main/data_page.h"
#include "forms/main/export_page.h"
#include "forms/main/fields_page.h"
#include "forms/main/main_form.h"
#include "forms/main/sql_page.h"
#include "forms/main/status_bar.h"
#include "forms/main/tree_page.h"

using namespace forms;

void TfrmTabulark::wirePages() {
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int) {
        if (!settingPage_) Guarded([&] { PageControlChange(PageControl); });
    });

    // The tree opens and closes the data page's table, puts names into the SQL editor, and has
    // the export page list the aliases it lists.
    tree_->OpenTable = [this] { data_->OpenTable(); };
    tree_->CloseTable = [this] {
        if (data_->QueryOrigem().Active()) data_->QueryOrigem().Close();
    };
    tree_->InsertAtCaret = [this](const QString& text) { sql_->InsertAtCaret(text); };
    tree_->AliasesLoaded = [this] { export_->LoadDatabaseNames(); };

    // An opened table's fields fill the Fields page and the export's origin list; a closed one
    // hides the export's destination list.
    data_->FieldsListed = [this](const std::vector<db::TFieldDef>& defs) {
        export_->ShowOriginFields(defs);
        fields_->ShowFields(defs);
    };
    data_->QueryClosed = [this] { export_->HideDestination(); };
    data_->Exportar1Click = [this](QObject* sender) { export_->Exportar1Click(sender); };
    data_->PasteSQLtoSQLEditor1Click = [this](QObject* sender) { sql_->PasteSQLtoSQLEditor1Click(sender); };

    // The Fields page's list shares the origin list's menu.
    fields_->SetPopupMenu(export_->OriginFieldsMenu());

    wireStatusBar();
}

void TfrmTabulark::wireStatusBar() {
    // Opening a table also makes its database the current one, where SQL runs, while the window's
    // caption keeps the alias selected before: the status bar tells the database in force.
    connect(&data_->DataSource(), &widgets::TDataSource::dataEvent, status_, [this](db::DataEvent event) {
        if (event == db::DataEvent::Opened) {
            status_->ShowTableOpen(state_.CurrentTable);
            showDatabaseInStatus();
        } else if (event == db::DataEvent::Closed) {
            status_->ShowTableClosed();
        }
    });
    data_->RecordsCounted = [this](std::int64_t count) { status_->ShowRecordCount(count); };
    data_->FilterInForce = [this](const QString& condition) { status_->ShowFilter(condition); };
    data_->TransactionOpen = [this](bool open) { status_->ShowTransaction(open); };
    sql_->ResultShown = [this](std::optional<std::int64_t> rows, bool all) { status_->ShowResultRows(rows, all); };
}

void TfrmTabulark::showDatabaseInStatus() {
    std::string driver;
    try {
        if (!state_.CurrentDatabase.isEmpty())
            driver = db::TSession::Default().GetAliasDriverName(state_.CurrentDatabase.toStdString());
    } catch (const db::EDatabaseError&) {
        // An alias removed from the configuration meanwhile: the name alone is shown.
    }
    status_->ShowDatabase(state_.CurrentDatabase, QString::fromStdString(driver));
}
