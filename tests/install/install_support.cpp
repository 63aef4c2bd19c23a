/*
 * Finds the staged files below TABULARK_STAGE and runs programs for the install tests in an
 * environment each call sets up afresh. Both run functions put an `env` command in front of `argv`
 * and hand the result to testsupport::run. A test may begin its own `argv` with another `env`:
 * that one runs second, so its LC_ALL replaces the C locale set here.
 */
#include "tests/install/install_support.h"

#include <filesystem>
#include <stdexcept>

namespace installtest {

using testsupport::ProcessResult;

std::string treePath(const std::string& relative) { return std::string(TABULARK_STAGE) + "/tree/" + relative; }
std::string rootPath(const std::string& relative) { return std::string(TABULARK_STAGE) + "/root/" + relative; }

// Returns the first .deb the directory yields, in no promised order, so the answer is only
// definite while the stage holds one. A missing directory throws from the iterator itself.
std::string debPath() {
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TABULARK_STAGE) + "/deb"))
        if (entry.path().extension() == ".deb") return entry.path().string();
    throw std::runtime_error("no .deb in " TABULARK_STAGE "/deb");
}

std::set<std::string> filesUnder(const std::string& dir) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) files.insert(std::filesystem::relative(entry.path(), dir).string());
    return files;
}

ProcessResult runWithoutDisplay(std::vector<std::string> argv) {
    // The C locale, whatever the machine's language: the texts as they stand, unless a test sets a
    // locale of its own inside `argv`.
    argv.insert(argv.begin(),
                {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", "-u", "LANGUAGE", "LC_ALL=C.UTF-8"});
    return testsupport::run(argv);
}

ProcessResult runOffscreen(std::vector<std::string> argv, const std::string& aliases, const std::string& configHome) {
    argv.insert(argv.begin(), {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "LANGUAGE", "LC_ALL=C.UTF-8",
                               "QT_QPA_PLATFORM=offscreen", "TABULARK_ALIASES=" + aliases, "XDG_CONFIG_HOME=" + configHome});
    return testsupport::run(argv);
}

std::string manualText(const std::string& gzPath, std::string* warnings) {
    ProcessResult roff = testsupport::run({"gzip", "-dc", gzPath});
    if (roff.exitCode != 0) throw std::runtime_error("gzip -dc " + gzPath + ": " + roff.err);
    // The -P options go to groff's terminal driver. Without them bold and underlined words would
    // carry escape sequences or backspaces, and a plain find() in the text would miss them.
    ProcessResult text = testsupport::run({"groff", "-man", "-ww", "-Tutf8", "-P-cbou"}, roff.out);
    if (warnings) *warnings = text.err;
    return text.out;
}

}  // namespace installtest
