/*
 * Loads two catalogues for the system locale and installs those it finds; a missing one is skipped
 * without an error. Only the program's own reports its language back.
 */
#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace app {

namespace {

// Loads "<name>_<language>.qm" from `folder` for `locale` and installs it; false when none fits.
bool install(QCoreApplication& application, const QLocale& locale, const QString& name, const QString& folder,
             QString* language = nullptr) {
    // The application is the parent and frees an installed translator; one that fails to load is
    // deleted at once.
    auto* translator = new QTranslator(&application);
    if (!translator->load(locale, name, QStringLiteral("_"), folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    if (language) *language = translator->language();
    return true;
}

}  // namespace

QString InstallTranslations(QCoreApplication& application) {
    const QLocale locale = QLocale::system();
    install(application, locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    QString language;
    // Installed last, so Qt searches it before its own catalogue.
    install(application, locale, QStringLiteral("tabulark"), QStringLiteral(":/i18n"), &language);
    return language;
}

}  // namespace app
