/*
 * Hands the data layer a callback that asks for a password through the installed dialogs and
 * converts the answer to UTF-8.
 */
#include "forms/common/password_prompt.h"

#include <QApplication>
#include <QCursor>

#include "db/core/password_prompt.h"
#include "types/scope_guard.h"
#include "forms/common/dialogs.h"

namespace forms {

void InstallPasswordPrompt() {
    db::SetPasswordPrompt([](const std::string& alias, const std::string& user) -> std::optional<std::string> {
        // A connection is made under the hourglass; the user types under the arrow.
        QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
        std::optional<QString> answer;
        {
            // Pops the arrow when this block ends, also when the dialog throws, so the cursor
            // stack stays balanced.
            const db::ScopeExit restore([] { QApplication::restoreOverrideCursor(); });
            answer = dialogs().Password(QCoreApplication::translate("PasswordPrompt", "Password"),
                                        QCoreApplication::translate("PasswordPrompt", "Password of the user %1 for the database %2:")
                                            .arg(QString::fromStdString(user), QString::fromStdString(alias)));
        }
        // Cancel gives nullopt; an empty password confirmed with OK goes on as an empty string.
        if (!answer) return std::nullopt;
        return answer->toStdString();
    });
}

}  // namespace forms
