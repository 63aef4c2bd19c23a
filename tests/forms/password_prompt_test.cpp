// The password a server asks for at connect time: the program's dialog answers the data layer's
// prompt, under the arrow cursor even while the hourglass is up, and a cancel answers nothing.
#include "db/core/password_prompt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "forms/common/hourglass.h"
#include "forms/common/password_prompt.h"
#include "forms_fixture.h"

using namespace formstest;

TEST(PasswordPrompt, TheDialogAnswersTheDataLayersPromptOrCancelsIt) {
    auto scripted = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs* script = scripted.get();
    auto previous = forms::SetDialogs(std::move(scripted));
    forms::InstallPasswordPrompt();
    const db::PasswordPrompt& prompt = db::GetPasswordPrompt();
    ASSERT_TRUE(prompt);
    script->passwordAnswers = {QString("s3cret é"), std::nullopt};
    {
        forms::THourGlass hourglass;
        EXPECT_EQ(prompt("SALES", "me"), std::optional<std::string>("s3cret \xC3\xA9"));
        // The hourglass is back once the dialog is gone.
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(prompt("SALES", "me"), std::nullopt);
    ASSERT_EQ(script->passwordDialogs.size(), 2u);
    EXPECT_EQ(script->passwordDialogs[0].caption, "Password");
    EXPECT_EQ(script->passwordDialogs[0].prompt, "Password of the user me for the database SALES:");
    EXPECT_EQ(script->passwordUnderHourglass, std::vector<bool>({false, false}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    db::SetPasswordPrompt(nullptr);
    forms::SetDialogs(std::move(previous));
}
