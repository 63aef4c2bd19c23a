// The programs' command lines as GNU programs have them: --help and --version on stdout with exit
// 0 (the window's without a display), a wrong option on stderr with exit 1.
#include <gtest/gtest.h>

#include <filesystem>

#include "packaging/version.h"
#include "tests/install/install_support.h"
#include "tests/support/temp_dir.h"

using testsupport::ProcessResult;

namespace {

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

}  // namespace

TEST(CommandLine, HelpAndVersionAnswerOnStdoutWithoutADisplay) {
    ProcessResult tbkHelp = installtest::runWithoutDisplay({TBK_PATH, "--help"});
    struct Case {
        std::vector<std::string> argv;
        std::string out;  // the whole output, or its start when `whole` is false
        bool whole;
    } cases[] = {
        {{TBK_PATH, "--version"}, "tbk (Tabulark) " TABULARK_VERSION "\n", true},
        {{TBK_PATH, "--help"}, "Usage: tbk COMMAND [ARGUMENT]...\n", false},
        // -h and help as the command, and --help after a command, answer the same help.
        {{TBK_PATH, "-h"}, tbkHelp.out, true},
        {{TBK_PATH, "help"}, tbkHelp.out, true},
        {{TBK_PATH, "move", "--help"}, tbkHelp.out, true},
        {{TABULARK_PATH, "--version"}, "tabulark (Tabulark) " TABULARK_VERSION "\n", true},
        {{TABULARK_PATH, "--help"}, "Usage: " TABULARK_PATH " [options]\n", false},
        {{TABULARK_PATH, "-h"}, "Usage: " TABULARK_PATH " [options]\n", false},
    };
    for (const auto& c : cases) {
        ProcessResult r = installtest::runWithoutDisplay(c.argv);
        SCOPED_TRACE(c.argv.back());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        if (c.whole) EXPECT_EQ(r.out, c.out);
        else EXPECT_TRUE(startsWith(r.out, c.out)) << r.out;
    }
    // Every command's synopsis and both options are in tbk's help.
    for (const char* text : {"\n  tbk aliases\n", "\n  tbk sql DB [--] STATEMENT\n", "\n  tbk samples DIR [--rows N]\n",
                             "-h, --help", "--version", "Exit status:"})
        EXPECT_NE(tbkHelp.out.find(text), std::string::npos) << text;
    ProcessResult windowHelp = installtest::runWithoutDisplay({TABULARK_PATH, "--help"});
    for (const char* text : {"-h, --help", "--version", "Browse, edit and query"})
        EXPECT_NE(windowHelp.out.find(text), std::string::npos) << text;
    EXPECT_EQ(windowHelp.out.find("quit-after-start"), std::string::npos) << "a test's option, hidden from the help";
}

TEST(CommandLine, WrongOptionsAndArgumentsFailOnStderr) {
    testsupport::TempDir dir;
    const std::string aliases = dir.file("aliases.ini");
    testsupport::writeFile(aliases, "");
    struct Case {
        std::vector<std::string> argv;
        bool window;  // started with the offscreen platform, as the window needs one past --help
        int exitCode;
        std::string err;  // a part of stderr
    } cases[] = {
        {{TBK_PATH, "--frobnicate"}, false, 1, "tbk: unknown command --frobnicate\n"},
        {{TBK_PATH}, false, 1, "tbk: a command is needed\n"},
        // After "--" a --help is the statement's text, not an option.
        {{TBK_PATH, "sql", "NOPE", "--", "--help"}, false, 1, "Unknown database alias or directory: NOPE\n"},
        {{TABULARK_PATH, "--bogus"}, true, 1, "tabulark: Unknown option 'bogus'.\nTry 'tabulark --help' for more information.\n"},
        {{TABULARK_PATH, "--help", "--bogus"}, false, 1, "tabulark: Unknown option 'bogus'.\n"},
        {{TABULARK_PATH, "stray"}, true, 1, "tabulark: unexpected argument 'stray'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv.back());
        std::vector<std::string> argv = c.argv;
        argv.insert(argv.begin(), {"env", "TABULARK_ALIASES=" + aliases});
        ProcessResult r = c.window ? installtest::runOffscreen(c.argv, aliases, dir.file("config"))
                                   : installtest::runWithoutDisplay(argv);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(CommandLine, WindowStartsOffscreenAndQuitsWhenAskedTo) {
    testsupport::TempDir dir;
    ProcessResult samples = testsupport::run({TBK_PATH, "samples", dir.file("demo")});
    ASSERT_EQ(samples.exitCode, 0) << samples.err;
    ProcessResult window =
        installtest::runOffscreen({TABULARK_PATH, "--quit-after-start"}, dir.file("demo/aliases.ini"), dir.file("config"));
    EXPECT_EQ(window.exitCode, 0) << window.err;
    EXPECT_EQ(window.signal, 0);
}

// The window's catalogue follows the locale: English or Portuguese, none for other languages
// (the texts then stay as they stand). The hidden --print-language tells which one main() chose.
TEST(CommandLine, TheLocaleChoosesTheWindowsCatalogue) {
    testsupport::TempDir dir;
    ProcessResult samples = testsupport::run({TBK_PATH, "samples", dir.file("demo")});
    ASSERT_EQ(samples.exitCode, 0) << samples.err;
    const std::pair<std::string, std::string> cases[] = {
        {"en_US.UTF-8", "en"}, {"en_GB.UTF-8", "en"}, {"pt_BR.UTF-8", "pt_BR"},
        {"pt_PT.UTF-8", "pt_BR"}, {"de_DE.UTF-8", "none"}, {"C.UTF-8", "none"},
    };
    for (const auto& [locale, language] : cases) {
        SCOPED_TRACE(locale);
        ProcessResult window = installtest::runOffscreen(
            {"env", "LC_ALL=" + locale, "LANG=" + locale, TABULARK_PATH, "--quit-after-start", "--print-language"},
            dir.file("demo/aliases.ini"), dir.file("config"));
        EXPECT_EQ(window.exitCode, 0) << window.err;
        EXPECT_EQ(window.out, language + "\n");
    }

    // The help is translated too, and Qt's own words with it where Qt has a catalogue.
    ProcessResult portuguese = installtest::runWithoutDisplay({"env", "LC_ALL=pt_BR.UTF-8", TABULARK_PATH, "--help"});
    EXPECT_EQ(portuguese.exitCode, 0) << portuguese.err;
    for (const char* text : {"Navega, edita e consulta", "mostra esta ajuda e sai", "Documentação completa: man tabulark"})
        EXPECT_NE(portuguese.out.find(text), std::string::npos) << text << " in:\n" << portuguese.out;
    // Qt's own catalogue (qt6-translations-l10n) says "Usage" in Portuguese where it is installed.
    if (std::filesystem::exists("/usr/share/qt6/translations/qtbase_pt_BR.qm")) {
        EXPECT_TRUE(startsWith(portuguese.out, "Uso: " TABULARK_PATH " [opções]\n")) << portuguese.out;
    }
    ProcessResult english = installtest::runWithoutDisplay({"env", "LC_ALL=en_US.UTF-8", TABULARK_PATH, "--help"});
    EXPECT_NE(english.out.find("display this help and exit"), std::string::npos) << english.out;
    EXPECT_EQ(english.out.find("print-language"), std::string::npos) << "a test's option, hidden from the help";
}
