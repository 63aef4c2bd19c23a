// What one page asks of another, wired by the window, and the window's own page-change event.
// Every handler runs through the window's guard.
#include <QTabWidget>

#include "forms/common/guard.h"
#include "forms/main/data_page.h"
#include "forms/main/export_page.h"
#include "forms/main/fields_page.h"
#include "forms/main/main_form.h"
#include "forms/main/sql_page.h"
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
}
