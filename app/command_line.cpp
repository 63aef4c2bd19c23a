/*
 * Handles the program's arguments in two passes. A raw scan of argv, which needs no application
 * object, decides which kind the caller makes; the full parse then works on the arguments that
 * object still holds. The parse prints the help, the version or the error itself and leaves an
 * exit status in the result. Without a status, the caller carries on to the window.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstring>

#include "packaging/version.h"

namespace app {

namespace {

void print(std::FILE* stream, const QString& text) {
    // The converted bytes are a temporary that lives to the end of this statement, so the pointer
    // stays valid for fputs.
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// The program's name as it was called, for the messages.
QString programName(const QCoreApplication& application) {
    const QStringList arguments = application.arguments();
    // Only the last part of the path is kept: "/usr/bin/tabulark" gives "tabulark". The fixed name
    // serves when there is no argv[0].
    return arguments.isEmpty() ? QStringLiteral("tabulark") : QFileInfo(arguments.first()).fileName();
}

}  // namespace

bool AsksForTextOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // After "--" everything is an argument, so "-- --help" is no request for help; the parser
        // sees it the same way and ReadCommandLine refuses it.
        if (std::strcmp(a, "--") == 0) return false;
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0 || std::strcmp(a, "--version") == 0) return true;
    }
    return false;
}

CommandLine ReadCommandLine(const QCoreApplication& application) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate("CommandLine", "Browse, edit and query databases and table files."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QCoreApplication::translate("CommandLine", "display this help and exit"));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QCoreApplication::translate("CommandLine", "output version information and exit"));
    QCommandLineOption quitAfterStart(QStringLiteral("quit-after-start"));
    quitAfterStart.setFlags(QCommandLineOption::HiddenFromHelp);
    QCommandLineOption printLanguage(QStringLiteral("print-language"));
    printLanguage.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(quitAfterStart);
    parser.addOption(printLanguage);

    CommandLine result;
    const QString name = programName(application);
    const QString tryHelp = QCoreApplication::translate("CommandLine", "Try '%1 --help' for more information.\n").arg(name);
    // parse(), unlike process(), neither prints nor exits, so the message and the status are
    // decided here. The order of the branches matters: an unknown option wins over --help, while
    // --help with a stray argument still prints the help and gives 0.
    if (!parser.parse(application.arguments())) {
        print(stderr, name + QStringLiteral(": ") + parser.errorText() + QLatin1Char('\n') + tryHelp);
        result.exitStatus = 1;
    } else if (parser.isSet(help)) {
        print(stdout, parser.helpText() +
                          QCoreApplication::translate("CommandLine",
                                                      "\nQt's own options are taken as well (-platform NAME, -style NAME, "
                                                      "-reverse, ...).\n"
                                                      "The aliases come from $TABULARK_ALIASES, else\n"
                                                      "$XDG_CONFIG_HOME/tabulark/aliases.ini (~/.config/tabulark/aliases.ini).\n"
                                                      "Full documentation: man tabulark\n"));
        result.exitStatus = 0;
    } else if (parser.isSet(version)) {
        // TABULARK_VERSION has to be a string literal, as it is joined to its neighbours at
        // compile time.
        print(stdout, QStringLiteral("tabulark (Tabulark) " TABULARK_VERSION "\n"));
        result.exitStatus = 0;
    } else if (!parser.positionalArguments().isEmpty()) {
        print(stderr, name + QStringLiteral(": ") +
                          QCoreApplication::translate("CommandLine", "unexpected argument '%1'")
                              .arg(parser.positionalArguments().first()) +
                          QLatin1Char('\n') + tryHelp);
        result.exitStatus = 1;
    }
    // Filled in whatever branch ran; main looks at them only when no exit status is set.
    result.quitAfterStart = parser.isSet(quitAfterStart);
    result.printLanguage = parser.isSet(printLanguage);
    return result;
}

}  // namespace app
