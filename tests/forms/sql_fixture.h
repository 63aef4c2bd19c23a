// What the SQL page's tests share: dialogs that also answer the file dialogs from a script, an
// SQLite database made by the sqlite3 program under the alias SHOP, and shortcuts to the editor.
#pragma once

#include <QString>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "forms_fixture.h"

namespace formstest {

class SQLFileDialogs : public ScriptedDialogs {
public:
    std::deque<QString> fileAnswers;  // an empty name: Cancel
    std::vector<forms::FileDialogSettings> fileDialogs;  // the settings of each dialog shown

    std::optional<QString> OpenFile(const forms::FileDialogSettings& settings) override { return answer(settings); }
    std::optional<QString> SaveFile(const forms::FileDialogSettings& settings) override { return answer(settings); }

private:
    std::optional<QString> answer(const forms::FileDialogSettings& settings);
};

class SQLPageTest : public WindowTest {
protected:
    void SetUp() override;

    // Runs sqlite3 on the database file; fails the test when sqlite3 fails.
    std::string sqlite(const std::string& statements);
    // Makes the database (by sqlite3), registers the real drivers and opens the window with
    // SHOP as the current database and the SQL page shown.
    TestWindow& createShop(const std::string& statements);

    // The editor's text, CR LF breaks, and its caret offset.
    QString editorText() const;
    void setEditor(const QString& text, int caret = 0);
    // The handler through the window's guard, as a click runs it.
    void run(const QString& statement);
    QStringList gridTitles() const;
    int gridRows() const;

    SQLFileDialogs* files = nullptr;
    std::string shopFile;
};

}  // namespace formstest
