// The catalogues of the user's language: the program's own (English, translating the Portuguese
// texts, or Portuguese, translating the English ones) and Qt's own for its standard dialogs.
#pragma once

#include <QString>

class QCoreApplication;

namespace app {

// Installs on `application` the program's catalogue for the system locale, when there is one,
// and Qt's own catalogue for that locale, when it is installed. Returns the language of the
// program's catalogue, empty without one (the texts then stay as the code gives them).
QString InstallTranslations(QCoreApplication& application);

}  // namespace app
