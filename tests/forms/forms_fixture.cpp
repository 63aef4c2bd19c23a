#include "forms_fixture.h"

#include <QApplication>
#include <QCursor>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>

#include "db/core/config.h"
#include "db/core/driver.h"
#include "db/core/errors.h"
#include "db/core/session.h"
#include "db/drivers/register.h"

namespace formstest {

namespace {

// Only listing tables gives data. Executing or opening throws, while the remaining operations
// succeed without doing anything.
class FakeConnection : public db::Connection {
public:
    explicit FakeConnection(std::string alias) : alias_(std::move(alias)) {}
    db::ConnectionFeatures features() const override { return {}; }
    std::vector<std::string> tableNames(const db::TableNameOptions& options) override {
        // The options are logged on every call, but only extensions shapes the result; pattern and
        // systemTables are recorded without filtering the list.
        FakeEngine::extensionRequests.push_back(options.extensions);
        FakeEngine::patternRequests.push_back(options.pattern);
        FakeEngine::systemTableRequests.push_back(options.systemTables);
        std::vector<std::string> names;
        // An alias with no entry gets an empty one here and so lists no tables. Each name is a
        // copy, so trimming it leaves the stored table intact.
        for (std::string name : FakeEngine::tables[alias_]) {
            // Cuts at the last dot: "a.b.db" becomes "a.b". Without a dot, rfind gives npos and
            // the name stays whole.
            if (!options.extensions) name = name.substr(0, name.rfind('.'));
            names.push_back(name);
        }
        return names;
    }
    db::ExecResult execute(const std::string&, bool) override { throw db::EDatabaseError("not supported"); }
    std::unique_ptr<db::Cursor> openTable(const std::string&) override { throw db::EDatabaseError("not supported"); }
    bool tableExists(const std::string&) override { return false; }
    void createTable(const std::string&, const std::vector<db::TFieldDef>&) override {}
    void dropTable(const std::string&) override {}
    void appendRows(const std::string&, const std::vector<std::string>&, const std::vector<db::Row>&) override {}
    void startTransaction(db::TTransIsolation) override {}
    void commit() override {}
    void rollback() override {}
    bool inTransaction() const override { return false; }

private:
    std::string alias_;
};

class FakeDriver : public db::Driver {
public:
    explicit FakeDriver(std::vector<std::string> names) : names_(std::move(names)) {}
    std::vector<std::string> names() const override { return names_; }
    std::unique_ptr<db::Connection> connect(const db::AliasConfig& alias) override {
        // Lookups use the upper-case alias, so tests must fill tables and failing with upper-case
        // keys: alias "Demo" is found only as "DEMO".
        const std::string key = db::AsciiUpper(alias.name);
        if (FakeEngine::failing.count(key)) throw db::EDatabaseError("Cannot reach the server of " + alias.name);
        return std::make_unique<FakeConnection>(key);
    }

private:
    std::vector<std::string> names_;
};

}  // namespace

// Static, so every fake connection shares this state and it outlives a test until reset() clears
// it.
std::map<std::string, std::vector<std::string>> FakeEngine::tables;
std::set<std::string> FakeEngine::failing;
std::vector<bool> FakeEngine::extensionRequests;
std::vector<std::string> FakeEngine::patternRequests;
std::vector<bool> FakeEngine::systemTableRequests;

void FakeEngine::reset() {
    tables.clear();
    failing.clear();
    extensionRequests.clear();
    patternRequests.clear();
    systemTableRequests.clear();
}

// Clears the registry first so that the fake does not compete with other drivers. reset() leaves
// this registration in place.
void FakeEngine::install(const std::vector<std::string>& driverNames) {
    db::UnregisterAllDrivers();
    db::RegisterDriver(std::make_shared<FakeDriver>(driverNames));
}

bool ScriptedDialogs::Question(const QString& text) {
    // Recorded before the queue is checked, so even an unscripted question shows up. An empty
    // queue fails the test but still returns, so nothing waits for a user.
    questions << text;
    if (questionAnswers.empty()) {
        ADD_FAILURE() << "unscripted question: " << text.toStdString();
        return false;
    }
    bool answer = questionAnswers.front();
    questionAnswers.pop_front();
    return answer;
}

bool ScriptedDialogs::InputQuery(const QString& caption, const QString& prompt, QString& value) {
    inputs.push_back({caption, prompt, value});
    if (inputAnswers.empty()) {
        ADD_FAILURE() << "unscripted input: " << caption.toStdString();
        return false;
    }
    std::optional<QString> answer = inputAnswers.front();
    inputAnswers.pop_front();
    // An answer without a value plays the cancelled dialog and leaves the caller's value
    // untouched.
    if (!answer) return false;
    // Longer answers are cut: 300 characters arrive as 255.
    value = answer->left(255);
    return true;
}

void ScriptedDialogs::ShowMessage(const QString& text) {
    messages << text;
    // Null when no override cursor is set, which counts as no hourglass. One flag is stored per
    // message, so both lists share their indexes.
    const QCursor* cursor = QApplication::overrideCursor();
    messageUnderHourglass.push_back(cursor && cursor->shape() == Qt::WaitCursor);
}

std::optional<QString> ScriptedDialogs::OpenFile(const forms::FileDialogSettings& settings) {
    openFileDialogs.push_back(settings);
    if (openFileAnswers.empty()) {
        ADD_FAILURE() << "unscripted open-file dialog";
        return std::nullopt;
    }
    const QString answer = openFileAnswers.front();
    openFileAnswers.pop_front();
    // An empty string in the queue plays a cancelled dialog; the save and folder dialogs follow
    // the same rule.
    if (answer.isEmpty()) return std::nullopt;
    return answer;
}

std::optional<QString> ScriptedDialogs::SaveFile(const forms::FileDialogSettings& settings) {
    saveFileDialogs.push_back(settings);
    if (saveFileAnswers.empty()) {
        ADD_FAILURE() << "unscripted save-file dialog";
        return std::nullopt;
    }
    const QString answer = saveFileAnswers.front();
    saveFileAnswers.pop_front();
    if (answer.isEmpty()) return std::nullopt;
    return answer;
}

std::optional<QString> ScriptedDialogs::SelectDirectory(const QString& caption, const QString& start) {
    folderDialogs.emplace_back(caption, start);
    if (folderAnswers.empty()) {
        ADD_FAILURE() << "unscripted folder dialog";
        return std::nullopt;
    }
    const QString answer = folderAnswers.front();
    folderAnswers.pop_front();
    if (answer.isEmpty()) return std::nullopt;
    return answer;
}

std::optional<QString> ScriptedDialogs::Password(const QString& caption, const QString& prompt) {
    passwordDialogs.push_back({caption, prompt, QString()});
    const QCursor* cursor = QApplication::overrideCursor();
    passwordUnderHourglass.push_back(cursor && cursor->shape() == Qt::WaitCursor);
    if (passwordAnswers.empty()) {
        ADD_FAILURE() << "unscripted password dialog";
        return std::nullopt;
    }
    // Here an empty string is a real answer and only a missing value means cancel. Both parts are
    // copied out before pop_front destroys the entry.
    const bool given = passwordAnswers.front().has_value();
    const QString text = passwordAnswers.front().value_or(QString());
    passwordAnswers.pop_front();
    if (!given) return std::nullopt;
    return text;
}

namespace {

// Holds a reference to the script, which must therefore outlive it.
class ScriptedProgress : public forms::Progress {
public:
    explicit ScriptedProgress(ScriptedDialogs& script) : script_(script) {}
    bool Step(std::int64_t done) override {
        script_.progressSteps.push_back(done);
        // cancelAtStep counts calls, not the done value: with 3, the first two calls return true
        // and the third false. Zero never cancels. The count carries on across progress objects,
        // because starting one does not clear progressSteps.
        return script_.cancelAtStep == 0 || script_.progressSteps.size() < script_.cancelAtStep;
    }

private:
    ScriptedDialogs& script_;
};

}  // namespace

std::unique_ptr<forms::Progress> ScriptedDialogs::StartProgress(const QString& text, std::int64_t) {
    progressTexts << text;
    return std::make_unique<ScriptedProgress>(*this);
}

// Records the text like the scripted version, then hands over to the qt member for the progress
// itself.
std::unique_ptr<forms::Progress> QtProgressScript::StartProgress(const QString& text, std::int64_t total) {
    progressTexts << text;
    return qt.StartProgress(text, total);
}

CancelWhenShown::CancelWhenShown() {
    // The zero timer waits for the event loop, so this object can be created before the blocking
    // call that shows the dialog. Destroying context_ drops a pending look.
    QTimer::singleShot(0, &context_, [this] { look(); });
}

void CancelWhenShown::look() {
    // The dialog belongs to the active window, or stands alone when there is none.
    QProgressDialog* dialog = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->isVisible()) dialog = p;
    if (!dialog) {
        // Tries again on each pass of the event loop until a dialog is visible.
        QTimer::singleShot(0, &context_, [this] { look(); });
        return;
    }
    label = dialog->labelText();
    QPushButton* cancel = dialog->findChild<QPushButton*>();
    // Without a button the search ends for good: label is set but pressed stays unchanged.
    if (!cancel) return;
    // A click as the user makes it, delivered through the event loop to the modal dialog.
    QTest::mouseClick(cancel, Qt::LeftButton);
    pressed = true;
}

// The dialog is never run, only its address is kept. Unlike the other queues, an empty one is no
// failure and yields 1, the value of QDialog::Accepted.
int ScriptedDialogs::ShowModal(QDialog& dialog) {
    modalShown.push_back(&dialog);
    if (modalResults.empty()) return 1;
    int result = modalResults.front();
    modalResults.pop_front();
    return result;
}

TestWindow::TestWindow() {
    // The window's own wiring runs after being observed, so that the tests that open tables go
    // the way the program does.
    std::function<void()> wired = Tree().OpenTable;
    // The original handler is captured by value, as this assignment replaces it.
    Tree().OpenTable = [this, wired] {
        ++openTableCalls;
        // With no selection the call still counts, but openedNode keeps its earlier text.
        if (QTreeWidgetItem* n = Tree().SelectedNode()) openedNode = n->text(0);
        if (runOpenTable) wired();
    };
}

void WindowTest::SetUp() {
    // Keeps locale-dependent formatting the same on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    FakeEngine::reset();
    auto scripted = std::make_unique<ScriptedDialogs>();
    // The raw pointer is taken before ownership moves to SetDialogs, and is valid only while those
    // dialogs stay installed.
    script = scripted.get();
    previousDialogs = forms::SetDialogs(std::move(scripted));
    writeAliases("");
    ::setenv("TABULARK_ALIASES", dir.file("aliases.ini").c_str(), 1);
}

void WindowTest::TearDown() {
    // The window goes first, while the session and the scripted dialogs it may use still exist.
    window.reset();
    // The default session keeps connections by database name; the next test starts afresh.
    db::TSession::Default().Close();
    forms::SetDialogs(std::move(previousDialogs));
    script = nullptr;
    ::unsetenv("TABULARK_ALIASES");
    // Reports a leftover cursor, then the loop unwinds the whole stack so that one failure does
    // not spread to later tests.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass was left on";
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void WindowTest::writeAliases(const std::string& ini) { testsupport::writeFile(dir.file("aliases.ini"), ini); }

TestWindow& WindowTest::createWindow() {
    // A second call builds the new window before destroying the old one, and references to the old
    // one become invalid.
    window = std::make_unique<TestWindow>();
    return *window;
}

QTreeWidgetItem* WindowTest::root() const { return TreeView(*window)->topLevelItem(0); }

// The path starts below the root, so an empty path returns the root itself. A missing text gives
// null, which carries through the remaining steps; among siblings with equal text the last wins.
QTreeWidgetItem* WindowTest::node(const QStringList& path) const {
    QTreeWidgetItem* at = root();
    for (const QString& text : path) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; at && i < at->childCount(); ++i)
            if (at->child(i)->text(0) == text) next = at->child(i);
        at = next;
    }
    return at;
}

QStringList WindowTest::childTexts(QTreeWidgetItem* parent) const {
    QStringList texts;
    // A null parent gives an empty list, so the result of node() can be passed in unchecked.
    for (int i = 0; parent && i < parent->childCount(); ++i) texts << parent->child(i)->text(0);
    return texts;
}

void WindowTest::select(QTreeWidgetItem* item) { TreeView(*window)->setCurrentItem(item); }

void WindowTest::doubleClick() {
    QTreeWidgetItem* item = TreeView(*window)->currentItem();
    // Emits the signal directly, without mouse events, for the current item; call select() first,
    // or the item passed may be null.
    emit TreeView(*window)->itemDoubleClicked(item, 0);
}

}  // namespace formstest
