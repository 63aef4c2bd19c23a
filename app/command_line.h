// The window's command line: --help and --version in the GNU form, Qt's own options (which
// QApplication has taken out by then), and nothing else.
#pragma once

#include <optional>

class QCoreApplication;

namespace app {

// Whether the command line asks for --help or --version, which need no display: the caller then
// makes a QCoreApplication, not a QApplication, and lets ReadCommandLine answer.
bool AsksForTextOnly(int argc, char** argv);

struct CommandLine {
    // Set when the program should end now with this status: the help or the version was printed
    // (0), or an unknown option or an argument was refused on stderr (1).
    std::optional<int> exitStatus;
    // --quit-after-start, hidden from the help: show the window and quit once the event loop runs,
    // so that a test sees an installed program start without a person to close it.
    bool quitAfterStart = false;
    // --print-language, hidden from the help: print the language of the program's catalogue in
    // force ("none" without one) once the window is up, so that a test sees which one the locale chose.
    bool printLanguage = false;
};

CommandLine ReadCommandLine(const QCoreApplication& application);

}  // namespace app
