// The folder dialog's OK: an existing folder is taken at once, a missing one only after "Create
// it?" and then with its missing parents, and a file or a folder that cannot be made keeps the
// dialog open with a message.
#include "forms/common/select_directory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <memory>

#include "forms_fixture.h"

using namespace formstest;

namespace {

class SelectDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto scripted = std::make_unique<ScriptedDialogs>();
        script = scripted.get();
        previous = forms::SetDialogs(std::move(scripted));
    }
    void TearDown() override { forms::SetDialogs(std::move(previous)); }
    QString path(const char* relative) const { return QString::fromStdString(dir.file(relative)); }

    testsupport::TempDir dir;
    ScriptedDialogs* script = nullptr;
    std::unique_ptr<forms::Dialogs> previous;
};

}  // namespace

TEST_F(SelectDirectoryTest, AnExistingFolderIsTakenWithoutAQuestion) {
    forms::TSelectDirectoryDialog dialog("Select Directory", path("."));
    dialog.Folder->setText(path("") + "/./");
    dialog.TryAccept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Chosen(), QDir::cleanPath(path("")));
    EXPECT_TRUE(script->questions.isEmpty());
}

TEST_F(SelectDirectoryTest, AMissingFolderIsCreatedWithItsParentsOnlyAfterYes) {
    forms::TSelectDirectoryDialog dialog("Select Directory", path(""));
    const QString wanted = path("new/deeper/folder");
    dialog.Folder->setText(wanted);
    script->questionAnswers = {false};
    dialog.TryAccept();
    EXPECT_EQ(script->questions, QStringList({"The specified directory does not exist. Create it?"}));
    EXPECT_NE(dialog.result(), QDialog::Accepted);  // No keeps the dialog open
    EXPECT_FALSE(QDir(path("new")).exists());

    script->questionAnswers = {true};
    dialog.TryAccept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(QDir(wanted).exists());
    EXPECT_EQ(dialog.Chosen(), wanted);
}

TEST_F(SelectDirectoryTest, AFileOrAFolderThatCannotBeMadeKeepsTheDialogOpen) {
    QFile file(path("plain.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    forms::TSelectDirectoryDialog dialog("Select Directory", path(""));
    dialog.Folder->setText(path("plain.txt"));
    dialog.TryAccept();
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->errors[0].endsWith("plain.txt is a file, not a directory.")) << script->errors[0].toStdString();
    // Below a file no folder can be made.
    dialog.Folder->setText(path("plain.txt/sub"));
    script->questionAnswers = {true};
    dialog.TryAccept();
    ASSERT_EQ(script->errors.size(), 2);
    EXPECT_TRUE(script->errors[1].startsWith("Cannot create the directory ")) << script->errors[1].toStdString();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.Chosen().isEmpty());
}
