// The application's title: the task bar's label, the head of the main window's caption once a
// database is named, and the caption of every error box.
#pragma once

#include <QString>

namespace forms {

inline constexpr const char* kStandardTitle = " Tabulark - Standard Version";

QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

}  // namespace forms
