// What the install tests share: where `stage make` put the installation and the package, and
// the programs' own command lines.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace installtest {

// STAGE/tree: `cmake --install` with the prefix STAGE/tree/usr; STAGE/root: the package unpacked.
std::string treePath(const std::string& relative);
std::string rootPath(const std::string& relative);
// The one .deb that cpack made.
std::string debPath();

// Every regular file under `dir`, as paths relative to it.
std::set<std::string> filesUnder(const std::string& dir);

// Both run the program in the C locale, with its texts as they stand.
// Runs `argv` with no display, neither X11 nor Wayland nor a platform plugin chosen.
testsupport::ProcessResult runWithoutDisplay(std::vector<std::string> argv);
// Runs `argv` on Qt's offscreen platform with `aliases` as the alias configuration and
// `configHome` as XDG_CONFIG_HOME.
testsupport::ProcessResult runOffscreen(std::vector<std::string> argv, const std::string& aliases,
                                        const std::string& configHome);

// A compressed manual page set as plain text (groff, no overstriking); groff's warnings go to
// `warnings`.
std::string manualText(const std::string& gzPath, std::string* warnings = nullptr);

}  // namespace installtest
