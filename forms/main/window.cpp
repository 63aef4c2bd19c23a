// The window's life: creation, destruction, the user's change of page, the page control as the
// pages see it, and the captions.
#include <QApplication>
#include <QLabel>
#include <QTabWidget>

#include "db/core/session.h"
#include "forms/common/application.h"
#include "forms/common/dialogs.h"
#include "forms/common/guard.h"
#include "forms/main/data_page.h"
#include "forms/main/export_page.h"
#include "forms/main/fields_page.h"
#include "forms/main/main_form.h"
#include "forms/main/accessible_names.h"
#include "forms/main/keyboard_menu.h"
#include "forms/main/sql_page.h"
#include "forms/main/tree_page.h"
#include "forms/sobre/about_box.h"

using namespace forms;

// The hooks are set by wirePages before FormCreate loads the aliases, so a hook called during
// loading is already in place. The buttons must exist before NameButtons goes through the window,
// hence layoutWindow comes first.
TfrmTabulark::TfrmTabulark(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmTabulark"));
    settingPage_ = true;
    layoutWindow();
    settingPage_ = false;
    wirePages();
    NameButtons(this);
    OpenContextMenusFromKeyboard(this);
    Guarded([this] { FormCreate(this); });
}

TfrmTabulark::~TfrmTabulark() {
    // No page-change rule runs while the pages go, and each page goes before those it refers to.
    disconnect(PageControl, nullptr, this, nullptr);
    delete export_;
    delete sql_;
    delete data_;
    delete fields_;
    delete tree_;
    // The history goes after the pages, which hold references to the same state_.
    FormDestroy(this);
}

void TfrmTabulark::SetOrderByDialog(TfrmOrderBy* dialog) { data_->SetOrderDialog(dialog); }

void TfrmTabulark::FormCreate(QObject*) {
    db::TSession::Default().SQLHourGlass = true;
    state_.SQLHistory = std::make_unique<QStringList>();
    // The new list is empty, and -1 lies before its first possible entry, index 0.
    state_.SQLHistoryIndex = -1;
    sql_->SetSQLButtons();
    export_->HideDestination();
    tree_->LoadAliases();
}

void TfrmTabulark::FormDestroy(QObject*) { state_.SQLHistory.reset(); }

// Reached through currentChanged while settingPage_ is off, so SetActivePage does not cause these
// steps. Fields, Data and the blank page need nothing on entry.
void TfrmTabulark::PageControlChange(QObject*) {
    const TPage page = ActivePage();
    if (page == TPage::Export) {
        export_->tsExportarEnter(PageControl);
    } else if (page == TPage::SQL) {
        sql_->SelectEditorText();
    }
}

void TfrmTabulark::Sobre1Click(QObject*) {
    if (!AboutBox) return;
    dialogs().ShowModal(*AboutBox);
}

// The one mapping from page to widget; ActivePage reads it backwards. A new page needs a case here
// and a place in that loop, or it is shown as the blank page and reported as None.
QWidget* TfrmTabulark::pageWidget(TPage page) const {
    switch (page) {
    case TPage::Fields: return fields_;
    case TPage::Data: return data_;
    case TPage::Export: return export_;
    case TPage::SQL: return sql_;
    case TPage::None: break;
    }
    return tsNone_;
}

TPage TfrmTabulark::ActivePage() const {
    for (TPage page : {TPage::Fields, TPage::Data, TPage::Export, TPage::SQL})
        if (PageControl->currentWidget() == pageWidget(page)) return page;
    return TPage::None;
}

void TfrmTabulark::SetActivePage(TPage page) {
    // setCurrentWidget emits currentChanged before it returns, so the flag has to be up around the
    // call.
    settingPage_ = true;
    PageControl->setCurrentWidget(pageWidget(page));
    settingPage_ = false;
}

void TfrmTabulark::SetPageCaption(TPage page, const QString& caption) {
    // The tab is found by its widget, so the captions do not depend on the order of the tabs.
    PageControl->setTabText(PageControl->indexOf(pageWidget(page)), caption);
}

void TfrmTabulark::SetTableCaption(const QString& caption) { pnlTableName->setText(caption); }

void TfrmTabulark::SetDatabaseCaption() {
    // For the alias "Sales" the title ends in " - Sales". The status bar is given the driver's
    // name as well.
    setWindowTitle(ApplicationTitle() + QStringLiteral(" - ") + state_.CurrentDatabase);
    showDatabaseInStatus();
}
