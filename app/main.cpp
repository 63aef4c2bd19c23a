// Start-up: the application title, the drivers, the main window and the two dialogs that live
// beside it, then the message loop until the main window closes.
#include <QApplication>

#include "db/drivers/register.h"
#include "forms/common/application.h"
#include "forms/common/password_prompt.h"
#include "forms/main/main_form.h"
#include "forms/order_by/order_by.h"
#include "forms/sobre/about_box.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tabulark"));
    QApplication::setOrganizationName(QStringLiteral("Tabulark"));
    forms::SetApplicationTitle(QString::fromLatin1(forms::kStandardTitle));
    db::RegisterStandardDrivers();
    forms::InstallPasswordPrompt();

    TfrmTabulark frmTabulark;
    TAboutBox AboutBox;
    TfrmOrderBy frmOrderBy;
    frmTabulark.SetAboutBox(&AboutBox);
    frmTabulark.SetOrderByDialog(&frmOrderBy);

    frmTabulark.showMaximized();
    return app.exec();
}
