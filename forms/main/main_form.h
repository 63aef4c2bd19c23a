// The main window: the database tree on the left, four pages on the right ("Fields", "Data",
// "Export", "SQL") under a caption bar that names the opened table, and the state the pages
// share. Each page is a class of its own that owns its controls and handlers; the window creates
// them, wires what one page asks of another, and keeps its own events: creation, destruction,
// the user's change of page and the about box.
#pragma once

#include <QCoreApplication>
#include <QMainWindow>
#include <QString>

#include "forms/main/shared_state.h"

class QLabel;
class QTabWidget;
class TAboutBox;
class TDataPage;
class TExportPage;
class TFieldsPage;
class TfrmOrderBy;
class TSQLPage;
class TStatusBar;
class TTreePage;

class TfrmTabulark : public QMainWindow, public TPageHost {
    // Its texts are translated in the context of its own name.
    Q_DECLARE_TR_FUNCTIONS(TfrmTabulark)

public:
    // Lays the window out and runs FormCreate; an error of FormCreate is shown and the window
    // stays as far as FormCreate got.
    explicit TfrmTabulark(QWidget* parent = nullptr);
    ~TfrmTabulark() override;

    // The forms that start-up creates after this window; both may be left unset.
    void SetAboutBox(TAboutBox* box) { AboutBox = box; }
    void SetOrderByDialog(TfrmOrderBy* dialog);

    TSharedState& State() { return state_; }
    TTreePage& Tree() { return *tree_; }
    TFieldsPage& FieldsPage() { return *fields_; }
    TDataPage& DataPage() { return *data_; }
    TExportPage& ExportPage() { return *export_; }
    TSQLPage& SQLPage() { return *sql_; }

    // ---- Window events ----
    void FormCreate(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void PageControlChange(QObject* Sender);
    void Sobre1Click(QObject* Sender) override;

    // ---- The page control and the captions ----
    TPage ActivePage() const override;
    // Shows a page (None: no page) without running PageControlChange.
    void SetActivePage(TPage page) override;
    void SetPageCaption(TPage page, const QString& caption) override;
    void SetTableCaption(const QString& caption) override;
    // The application title, " - " and CurrentDatabase.
    void SetDatabaseCaption() override;

private:
    void layoutWindow();
    // What each page asks of the others.
    void wirePages();
    // The status bar's facts as the pages report them.
    void wireStatusBar();
    // The current database and its driver in the status bar.
    void showDatabaseInStatus();
    QWidget* pageWidget(TPage page) const;

    TSharedState state_;
    TAboutBox* AboutBox = nullptr;
    // The pages, owned by their parents among the window's controls.
    TTreePage* tree_ = nullptr;
    TFieldsPage* fields_ = nullptr;
    TDataPage* data_ = nullptr;
    TExportPage* export_ = nullptr;
    TSQLPage* sql_ = nullptr;

    QLabel* pnlTableName = nullptr;
    TStatusBar* status_ = nullptr;
    QTabWidget* PageControl = nullptr;
    QWidget* tsNone_ = nullptr;   // the hidden page shown when no page is active
    bool settingPage_ = false;    // the page changes by program, not by the user
};
