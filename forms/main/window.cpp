// The window's life: creation, destruction, the user's change of page, and the shared helpers
// for the active page and the caption.
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextCursor>

#include "db/core/session.h"
#include "forms/common/application.h"
#include "forms/common/dialogs.h"
#include "forms/common/guard.h"
#include "forms/main/main_form.h"
#include "forms/sobre/about_box.h"

using namespace forms;

TfrmTabulark::TfrmTabulark(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmTabulark"));
    settingPage_ = true;
    layoutWindow();
    createMenus();
    settingPage_ = false;

    QueryOrigem.RequestLive = true;
    DataSource.SetDataSet(&QueryOrigem);
    dsExecSQL.SetDataSet(&ExecSQL);
    BatchMove.Source = &QueryOrigem;
    BatchMove.Destination = &Table;
    BatchMove.AbortOnKeyViol = false;
    BatchMove.AbortOnProblem = false;

    OpenDialog.Filter = QStringLiteral("Paradox Files/DBase |*.db;*.dbf|Text Files|*.txt ");
    SaveDialog.Title = QStringLiteral("Save SQL");
    SaveDialog.DefaultExt = QStringLiteral("sql");
    SaveDialog.Filter = QStringLiteral("Text Files|*.txt|All Files|*.*|SQL Files|*.sql");
    SaveDialog.OverwritePrompt = true;
    SaveDialog.PathMustExist = true;
    OpenDialogSQL.Filter = QStringLiteral("Text Files|*.txt|All Files|*.*|SQL Files|*.sql");

    connectEvents();
    Guarded([this] { FormCreate(this); });
}

TfrmTabulark::~TfrmTabulark() {
    // The after-close rule touches controls; none of it is wanted while the window goes away.
    QueryOrigem.AfterClose = nullptr;
    // Nor the export page's enter event while the controls go.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // The controls stop watching the queries before the queries go.
    DataSource.SetDataSet(nullptr);
    dsExecSQL.SetDataSet(nullptr);
    FormDestroy(this);
}

void TfrmTabulark::FormCreate(QObject*) {
    db::TSession::Default().SQLHourGlass = true;
    SQLHistory = std::make_unique<QStringList>();
    SQLHistoryIndex = -1;
    SetSQLButtons();
    PanelCamposDestino->hide();
    LoadAliases();
}

void TfrmTabulark::FormDestroy(QObject*) { SQLHistory.reset(); }

void TfrmTabulark::PageControlChange(QObject*) {
    QWidget* page = ActivePage();
    if (page == tsExportar) {
        tsExportarEnter(PageControl);
    } else if (page == tsSQL) {
        SQL->setFocus();
        QTextCursor caret = SQL->textCursor();
        caret.setPosition(0);
        SQL->setTextCursor(caret);
        SQL->selectAll();
    }
}

void TfrmTabulark::Sobre1Click(QObject*) {
    if (!AboutBox) return;
    dialogs().ShowModal(*AboutBox);
}

QWidget* TfrmTabulark::ActivePage() const {
    QWidget* page = PageControl->currentWidget();
    return page == tsNone_ ? nullptr : page;
}

void TfrmTabulark::SetActivePage(QWidget* page) {
    settingPage_ = true;
    PageControl->setCurrentWidget(page ? page : tsNone_);
    settingPage_ = false;
}

void TfrmTabulark::SetDatabaseCaption() { setWindowTitle(ApplicationTitle() + QStringLiteral(" - ") + CurrentDatabase); }
