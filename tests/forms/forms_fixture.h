// What the window tests share: a QApplication, dialogs that answer from a script, a driver whose
// table lists the test sets, and a fixture that writes an alias configuration and creates the
// main window on it.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "forms/common/dialogs.h"
#include "controls.h"
#include "forms/main/data_page.h"
#include "forms/main/export_page.h"
#include "forms/main/fields_page.h"
#include "forms/main/main_form.h"
#include "forms/main/sql_page.h"
#include "forms/main/tree_page.h"
#include "tests/support/temp_dir.h"

class QTreeWidgetItem;

namespace formstest {

// Answers dialogs from queues and records what was asked. An unscripted question or input is a
// test failure, never a wait.
class ScriptedDialogs : public forms::Dialogs {
public:
    struct Input {
        QString caption, prompt, shownValue;
    };
    std::deque<std::optional<QString>> inputAnswers;  // nothing: Cancel
    std::deque<bool> questionAnswers;
    std::vector<Input> inputs;
    QStringList questions, messages, errors;
    std::vector<QDialog*> modalShown;
    std::deque<int> modalResults;  // what ShowModal answers in turn; Accepted when empty
    // The open-file, save-file and folder dialogs answer in turn from these (an empty path: Cancel); each
    // one shown is recorded. An unscripted one is a test failure.
    std::deque<QString> openFileAnswers, folderAnswers, saveFileAnswers;
    std::vector<forms::FileDialogSettings> openFileDialogs, saveFileDialogs;
    std::vector<std::pair<QString, QString>> folderDialogs;  // caption, start folder
    // Whether the hourglass was up when each message was shown.
    std::vector<bool> messageUnderHourglass;
    // The password dialog answers in turn from these (nothing: Cancel); each one shown is
    // recorded with the cursor it was shown under.
    std::deque<std::optional<QString>> passwordAnswers;
    std::vector<Input> passwordDialogs;  // caption and prompt
    std::vector<bool> passwordUnderHourglass;

    bool Question(const QString& text) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    void ShowMessage(const QString& text) override;
    void ShowError(const QString& text) override { errors << text; }
    std::optional<QString> OpenFile(const forms::FileDialogSettings&) override;
    std::optional<QString> SaveFile(const forms::FileDialogSettings&) override;
    std::optional<QString> SelectDirectory(const QString&, const QString&) override;
    std::optional<QString> Password(const QString& caption, const QString& prompt) override;
    int ShowModal(QDialog& dialog) override;
    // Progress is recorded: what each one said, and every step it showed. The user cancels at
    // the step numbered `cancelAtStep` (counting from 1 over every progress; 0: never).
    std::unique_ptr<forms::Progress> StartProgress(const QString& text, std::int64_t total) override;
    QStringList progressTexts;
    std::vector<std::int64_t> progressSteps;
    std::size_t cancelAtStep = 0;
};

// The scripted dialogs with Qt's own progress dialog, shown as soon as the work reports.
class QtProgressScript : public ScriptedDialogs {
public:
    std::unique_ptr<forms::Progress> StartProgress(const QString& text, std::int64_t total) override;
    forms::QtDialogs qt{0};
};

// Presses Cancel on the progress dialog from the event loop that the running work lets run, once
// the dialog shows; keeps what its label said then.
class CancelWhenShown {
public:
    CancelWhenShown();
    bool pressed = false;
    QString label;

private:
    void look();
    QObject context_;  // the pending look goes with this object
};

// A driver that serves any driver name the test gives it; each alias lists the tables that the
// test put in `tables` under its name, and an alias in `failing` cannot connect.
struct FakeEngine {
    static std::map<std::string, std::vector<std::string>> tables;  // alias name (upper case) -> file names
    static std::set<std::string> failing;                           // alias names (upper case)
    static std::vector<bool> extensionRequests;                     // TableNameOptions::extensions per listing
    static std::vector<std::string> patternRequests;                // TableNameOptions::pattern per listing
    static std::vector<bool> systemTableRequests;                   // TableNameOptions::systemTables per listing
    static void reset();
    // Registers the fake, alone, for these driver names.
    static void install(const std::vector<std::string>& driverNames);
};

// The window with the tree's OpenTable observed instead of run.
class TestWindow : public TfrmTabulark {
public:
    TestWindow();
    int openTableCalls = 0;
    QString openedNode;
    bool runOpenTable = false;  // the real OpenTable runs after being observed
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the alias configuration ("[NAME]\nDRIVER=...\n..." text).
    void writeAliases(const std::string& ini);
    // Creates the window on the configuration written so far.
    TestWindow& createWindow();

    QTreeWidgetItem* root() const;
    // The node at a path of texts below the root: {"SHOP", "customer"}.
    QTreeWidgetItem* node(const QStringList& path) const;
    QStringList childTexts(QTreeWidgetItem* parent) const;
    // Selects a node as a click would.
    void select(QTreeWidgetItem* item);
    // The tree's double-click on the selected node, through the window's guard.
    void doubleClick();

    testsupport::TempDir dir;
    ScriptedDialogs* script = nullptr;  // owned by the dialogs slot
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<forms::Dialogs> previousDialogs;
};

}  // namespace formstest
