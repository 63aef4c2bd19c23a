// Start-up: the catalogues of the user's language, the command line, the application title, the
// drivers, the main window and the two dialogs that live beside it, then the message loop until
// the main window closes.
#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <cstdio>

#include "app/command_line.h"
#include "app/translations.h"
#include "db/drivers/register.h"
#include "forms/common/application.h"
#include "forms/common/password_prompt.h"
#include "forms/main/main_form.h"
#include "forms/order_by/order_by.h"
#include "forms/sobre/about_box.h"
#include "packaging/version.h"

namespace {

void nameApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Tabulark"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tabulark"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TABULARK_VERSION));
}

}  // namespace

int main(int argc, char** argv) {
    // --help and --version answer without a display, so they never reach QApplication.
    if (app::AsksForTextOnly(argc, argv)) {
        QCoreApplication core(argc, argv);
        nameApplication();
        app::InstallTranslations(core);
        return app::ReadCommandLine(core).exitStatus.value_or(0);
    }

    QApplication application(argc, argv);
    nameApplication();
    const QString language = app::InstallTranslations(application);
    const app::CommandLine commandLine = app::ReadCommandLine(application);
    if (commandLine.exitStatus) return *commandLine.exitStatus;
    // The desktop matches the window to its entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(TABULARK_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(TABULARK_APP_ID), QIcon(QStringLiteral(":/app/tabulark.svg"))));

    forms::SetApplicationTitle(QCoreApplication::translate("Application", forms::kStandardTitle));
    db::RegisterStandardDrivers();
    forms::InstallPasswordPrompt();

    TfrmTabulark frmTabulark;
    TAboutBox AboutBox;
    TfrmOrderBy frmOrderBy;
    frmTabulark.SetAboutBox(&AboutBox);
    frmTabulark.SetOrderByDialog(&frmOrderBy);

    frmTabulark.showMaximized();
    if (commandLine.printLanguage) {
        std::printf("%s\n", language.isEmpty() ? "none" : language.toUtf8().constData());
        std::fflush(stdout);
    }
    if (commandLine.quitAfterStart) QTimer::singleShot(0, &application, &QCoreApplication::quit);
    return application.exec();
}
