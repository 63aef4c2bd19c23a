// The application's title: the task bar's label, the head of the main window's caption once a
// database is named, and the caption of every error box.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace forms {

// Translated in the "Application" context where a catalogue is in force.
inline constexpr const char* kStandardTitle = QT_TRANSLATE_NOOP("Application", " Tabulark - Standard Version");

QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

}  // namespace forms
