// The Debian package that cpack makes: its control fields, its Depends against the libraries the
// programs load, and the programs run from the unpacked package.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "packaging/version.h"
#include "tests/install/install_support.h"
#include "tests/support/temp_dir.h"

using installtest::rootPath;
using testsupport::ProcessResult;
using testsupport::run;

namespace {

std::string field(const std::string& name) {
    ProcessResult r = run({"dpkg-deb", "--field", installtest::debPath(), name});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
}

std::string trim(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Depends as groups of alternatives, each alternative a package name and its version clause
// ("(>= 2.34)"), or none.
std::vector<std::vector<std::pair<std::string, std::string>>> dependsGroups(const std::string& depends) {
    std::vector<std::vector<std::pair<std::string, std::string>>> groups;
    std::stringstream all(depends);
    for (std::string group; std::getline(all, group, ',');) {
        groups.emplace_back();
        std::stringstream alternatives(group);
        for (std::string alternative; std::getline(alternatives, alternative, '|');) {
            std::smatch m;
            alternative = trim(alternative);
            if (std::regex_match(alternative, m, std::regex("([a-z0-9][a-z0-9+.-]*)(?::any)?(?: \\((.*)\\))?")))
                groups.back().emplace_back(m[1], m[2]);
            else
                ADD_FAILURE() << "not a dependency: " << alternative;
        }
    }
    return groups;
}

// The package that owns `path` on this machine ("libqt6core6"), or "" when none does. Debian 12
// merges /lib into /usr/lib, so a library the loader finds in one is recorded in either.
std::string owner(const std::string& path) {
    for (std::string candidate : {path, path.rfind("/usr/", 0) == 0 ? path.substr(4) : "/usr" + path}) {
        ProcessResult r = run({"dpkg-query", "--search", candidate});
        if (r.exitCode == 0) return r.out.substr(0, r.out.find_first_of(":,"));
    }
    return {};
}

// The libraries that `binary` names itself (DT_NEEDED), each with the path the loader finds.
std::map<std::string, std::string> neededLibraries(const std::string& binary) {
    std::map<std::string, std::string> needed;
    ProcessResult dynamic = run({"readelf", "--dynamic", binary});
    EXPECT_EQ(dynamic.exitCode, 0) << dynamic.err;
    const std::regex neededLine("\\(NEEDED\\)\\s+Shared library: \\[([^\\]]+)\\]");
    for (std::sregex_iterator it(dynamic.out.begin(), dynamic.out.end(), neededLine), end; it != end; ++it)
        needed[(*it)[1]] = "";
    ProcessResult loader = run({"ldd", binary});
    EXPECT_EQ(loader.exitCode, 0) << loader.err;
    const std::regex found("\t(\\S+) => (/\\S+)");
    for (std::sregex_iterator it(loader.out.begin(), loader.out.end(), found), end; it != end; ++it)
        if (needed.count((*it)[1])) needed[(*it)[1]] = (*it)[2];
    return needed;
}

}  // namespace

TEST(DebPackage, NamesItselfAndItsVersion) {
    EXPECT_EQ(field("Package"), "tabulark");
    EXPECT_EQ(field("Version"), TABULARK_VERSION);
    ProcessResult architecture = run({"dpkg", "--print-architecture"});
    EXPECT_EQ(field("Architecture") + "\n", architecture.out);
    EXPECT_FALSE(field("Maintainer").empty());
    // A summary, then a long description whose lines start with one space (two would show them
    // as they are, unwrapped), with " ." between paragraphs, each line at most 80 columns.
    const std::string description = field("Description");
    std::stringstream lines(description);
    std::string summary, line;
    std::getline(lines, summary);
    EXPECT_FALSE(summary.empty());
    int count = 0;
    for (; std::getline(lines, line); ++count) {
        EXPECT_TRUE(line.size() > 1 && line[0] == ' ' && line[1] != ' ') << "'" << line << "'";
        EXPECT_LE(line.size(), 80u) << line;
        EXPECT_EQ(line.find(summary), std::string::npos) << "the summary again: " << line;
    }
    EXPECT_GE(count, 3) << description;
}

TEST(DebPackage, DependsOnThePackageOfEveryLibraryTheProgramsLoad) {
    const auto groups = dependsGroups(field("Depends"));
    std::set<std::string> declared;
    for (const auto& group : groups)
        for (const auto& alternative : group) declared.insert(alternative.first);
    for (const char* program : {"usr/bin/tabulark", "usr/bin/tbk"}) {
        const auto needed = neededLibraries(rootPath(program));
        EXPECT_FALSE(needed.empty()) << program;
        for (const auto& [library, path] : needed) {
            ASSERT_FALSE(path.empty()) << program << " needs " << library << ", which the loader does not find";
            const std::string package = owner(path);
            ASSERT_FALSE(package.empty()) << path << " belongs to no package";
            EXPECT_TRUE(declared.count(package)) << program << " loads " << library << " of " << package
                                                 << ", which Depends does not name";
        }
    }
    // Each dependency is a Debian package that this Debian 12 machine has in a version it takes.
    for (const auto& group : groups) {
        bool satisfied = false;
        for (const auto& [package, clause] : group) {
            ProcessResult version = run({"dpkg-query", "--show", "--showformat=${Version}", package});
            if (version.exitCode != 0) continue;
            if (clause.empty()) {
                satisfied = true;
                continue;
            }
            std::smatch m;
            ASSERT_TRUE(std::regex_match(clause, m, std::regex("(<<|<=|=|>=|>>) (\\S+)"))) << clause;
            const std::map<std::string, std::string> relation = {
                {"<<", "lt"}, {"<=", "le"}, {"=", "eq"}, {">=", "ge"}, {">>", "gt"}};
            satisfied |= run({"dpkg", "--compare-versions", version.out, relation.at(m[1]), m[2]}).exitCode == 0;
        }
        EXPECT_TRUE(satisfied) << "no installed package satisfies " << group.front().first << " " << group.front().second;
    }
}

TEST(DebPackage, ProgramsRunFromTheUnpackedPackage) {
    testsupport::TempDir dir;
    const std::string tbk = rootPath("usr/bin/tbk");
    const std::string tabulark = rootPath("usr/bin/tabulark");

    EXPECT_EQ(run({tbk, "--version"}).out, "tbk (Tabulark) " TABULARK_VERSION "\n");
    ProcessResult samples = run({tbk, "samples", dir.file("demo")});
    ASSERT_EQ(samples.exitCode, 0) << samples.err;
    const std::string aliases = dir.file("demo/aliases.ini");
    ProcessResult tables = run({"env", "TABULARK_ALIASES=" + aliases, tbk, "tables", "SHOP"});
    EXPECT_EQ(tables.exitCode, 0) << tables.err;
    EXPECT_FALSE(tables.out.empty());

    ProcessResult version = installtest::runWithoutDisplay({tabulark, "--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, "tabulark (Tabulark) " TABULARK_VERSION "\n");
    // The window opens over the demonstration aliases and quits as soon as its event loop runs.
    ProcessResult window = installtest::runOffscreen({tabulark, "--quit-after-start"}, aliases, dir.file("config"));
    EXPECT_EQ(window.exitCode, 0) << window.err;
    EXPECT_EQ(window.signal, 0);
}
