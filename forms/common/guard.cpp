#include "forms/common/guard.h"

#include <QCoreApplication>
#include <QString>
#include <exception>

#include "forms/common/abort.h"
#include "forms/common/dialogs.h"

namespace forms {

void Guarded(const std::function<void()>& handler) {
    QString message;
    try {
        handler();
        return;
    } catch (const EAbort&) {
        return;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QCoreApplication::translate("Guard", "An unexpected error occurred.");
    }
    // Shown outside the catch block, so that a failure of the box itself is not swallowed.
    dialogs().ShowError(message);
}

}  // namespace forms
