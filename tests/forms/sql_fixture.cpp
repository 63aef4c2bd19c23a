/*
 * Scripts the dialogs and drives the window for the tests of the SQL page. SetUp installs a
 * SQLFileDialogs, from which a file command takes the next queued answer and in which it leaves
 * its settings for the test to check. createShop builds a real SQLite file and opens the window on
 * it. The editor, run and grid helpers dereference window, so a window has to be created before
 * they are used.
 */
#include "sql_fixture.h"

#include <QPlainTextEdit>

#include "db/drivers/register.h"
#include "forms/common/guard.h"
#include "forms/main/sql_text.h"
#include "tests/support/process.h"
#include "widgets/db_grid_model.h"

namespace formstest {

std::optional<QString> SQLFileDialogs::answer(const forms::FileDialogSettings& settings) {
    fileDialogs.push_back(settings);
    // An unplanned dialog fails the test but is answered like Cancel, so the command under test
    // still returns.
    if (fileAnswers.empty()) {
        ADD_FAILURE() << "unscripted file dialog: " << settings.Title.toStdString();
        return std::nullopt;
    }
    const QString path = fileAnswers.front();
    fileAnswers.pop_front();
    if (path.isEmpty()) return std::nullopt;
    return path;
}

void SQLPageTest::SetUp() {
    WindowTest::SetUp();
    auto dialogs = std::make_unique<SQLFileDialogs>();
    // Both pointers are borrowed from the object that SetDialogs takes over, so they have to be
    // read before the move empties dialogs.
    files = dialogs.get();
    script = dialogs.get();
    forms::SetDialogs(std::move(dialogs));  // the fixture's own script goes; TearDown restores Qt's
    shopFile = dir.file("shop.sqlite");
}

std::string SQLPageTest::sqlite(const std::string& statements) {
    auto result = testsupport::run({"sqlite3", shopFile, statements});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

TestWindow& SQLPageTest::createShop(const std::string& statements) {
    sqlite(statements);
    db::RegisterStandardDrivers();
    // Written before the window is created, and after sqlite has made the file that PATH names.
    writeAliases("[SHOP]\nDRIVER=SQLITE\nPATH=" + shopFile + "\n");
    TestWindow& w = createWindow();
    w.show();
    w.State().CurrentDatabase = QStringLiteral("SHOP");
    w.SetActivePage(TPage::SQL);
    return w;
}

QString SQLPageTest::editorText() const { return sqltext::Text(*SQL(*window)); }

void SQLPageTest::setEditor(const QString& text, int caret) {
    sqltext::SetText(*SQL(*window), text);
    // The caret comes second, as its offset counts in the new text.
    sqltext::SetCaretOffset(*SQL(*window), caret);
}

void SQLPageTest::run(const QString& statement) {
    setEditor(statement);
    forms::Guarded([&] { window->SQLPage().sbExecSQLClick(sbExecSQL(*window)); });
}

QStringList SQLPageTest::gridTitles() const {
    QStringList titles;
    auto* model = DBGrid2(*window)->GridModel();
    for (int c = 0; c < model->columnCount(); ++c) titles << model->headerData(c, Qt::Horizontal).toString();
    return titles;
}

int SQLPageTest::gridRows() const { return DBGrid2(*window)->GridModel()->rowCount(); }

}  // namespace formstest
