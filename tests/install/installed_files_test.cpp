// What `cmake --install` puts in place, checked by the desktop's own validators and readers: the
// desktop entry, the AppStream metainfo, the icon and the manual pages.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <filesystem>
#include <regex>

#include "packaging/version.h"
#include "tests/install/install_support.h"
#include "tests/support/temp_dir.h"

using installtest::treePath;
using testsupport::ProcessResult;
using testsupport::readFile;
using testsupport::run;

namespace {

// Must stay above the three paths: constants in one file are initialized from top to bottom, and
// each path is built from it. The paths are relative, so that they fit the installed tree and the
// unpacked package alike.
const std::string kAppId = TABULARK_APP_ID;
const std::string kDesktop = "usr/share/applications/" + kAppId + ".desktop";
const std::string kMetainfo = "usr/share/metainfo/" + kAppId + ".metainfo.xml";
const std::string kIcon = "usr/share/icons/hicolor/scalable/apps/" + kAppId + ".svg";

// The value of `key` in the desktop entry's main group.
std::string desktopValue(const std::string& entry, const std::string& key) {
    std::smatch m;
    // The newline before the key ties it to the start of a line, and the "=" right after it passes
    // over translated keys: "Name" does not match "Name[pt_BR]=". The first match wins, and a
    // missing key gives "". The key goes into the pattern unescaped, so it must hold no regex
    // characters.
    if (!std::regex_search(entry, m, std::regex("\n" + key + "=([^\n]*)"))) return {};
    return m[1];
}

}  // namespace

TEST(InstalledFiles, EveryFileIsInItsPlaceAndThePackageHoldsTheSame) {
    const std::set<std::string> expected = {
        "usr/bin/tabulark", "usr/bin/tbk", kDesktop, kMetainfo, kIcon,
        "usr/share/man/man1/tabulark.1.gz", "usr/share/man/man1/tbk.1.gz",
    };
    // Comparing whole sets catches a stray file as well as a missing one, so a newly installed
    // file has to be added to `expected`.
    EXPECT_EQ(installtest::filesUnder(treePath("")), expected);
    EXPECT_EQ(installtest::filesUnder(installtest::rootPath("")), expected);
    for (const char* program : {"usr/bin/tabulark", "usr/bin/tbk"}) {
        // The execute bit for others is the one that lets users who are neither the owner nor in
        // the group start the program.
        auto permissions = std::filesystem::status(treePath(program)).permissions();
        EXPECT_NE(permissions & std::filesystem::perms::others_exec, std::filesystem::perms::none) << program;
    }
}

TEST(InstalledFiles, DesktopEntryAndMetainfoPassTheirValidatorsAndNameEachOther) {
    ProcessResult desktop = run({"desktop-file-validate", treePath(kDesktop)});
    EXPECT_EQ(desktop.exitCode, 0) << desktop.out << desktop.err;
    // The validator can print warnings or hints and still exit with 0, so its silence is checked
    // too.
    EXPECT_EQ(desktop.out + desktop.err, "");
    ProcessResult metainfo = run({"appstreamcli", "validate", "--no-net", "--no-color", treePath(kMetainfo)});
    EXPECT_EQ(metainfo.exitCode, 0) << metainfo.out << metainfo.err;
    // The whole tree: the desktop entry that the metainfo names as its launchable is there.
    ProcessResult tree = run({"appstreamcli", "validate-tree", "--no-net", "--no-color", treePath("")});
    EXPECT_EQ(tree.exitCode, 0) << tree.out << tree.err;

    const std::string entry = readFile(treePath(kDesktop));
    EXPECT_EQ(desktopValue(entry, "Icon"), kAppId);
    // The whole Exec value is taken as a file name, so it has to be the bare program: "tabulark
    // %f" would be looked up as "usr/bin/tabulark %f" and fail.
    EXPECT_TRUE(std::filesystem::exists(treePath("usr/bin/" + desktopValue(entry, "Exec")))) << entry;
    const std::string component = readFile(treePath(kMetainfo));
    EXPECT_NE(component.find("<launchable type=\"desktop-id\">" + kAppId + ".desktop</launchable>"), std::string::npos);
    // The text stops after the version's closing quote, which leaves room for further attributes
    // in the release tag.
    EXPECT_NE(component.find("<release version=\"" TABULARK_VERSION "\""), std::string::npos) << component;
}

TEST(InstalledFiles, IconIsASquareSvgThatDraws) {
    QSvgRenderer renderer(QString::fromStdString(treePath(kIcon)));
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.viewBoxF().width(), renderer.viewBoxF().height());
    QImage image(64, 64, QImage::Format_ARGB32);
    // A new QImage holds uninitialized pixels. Clearing them to transparent makes sure that the
    // count below sees only what the icon drew.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    // Drawn across the whole square, not a speck in a corner.
    int covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) covered += qAlpha(image.pixel(x, y)) > 0;
    // Any pixel that is not fully transparent counts, soft edges included. Of the 64 x 64 = 4096
    // pixels more than 2048 must be covered.
    EXPECT_GT(covered, image.width() * image.height() / 2);
}

TEST(ManualPages, RenderWithoutWarningsAndNameTheirProgram) {
    for (const std::string program : {"tabulark", "tbk"}) {
        const std::string page = treePath("usr/share/man/man1/" + program + ".1.gz");
        std::string warnings;
        const std::string text = installtest::manualText(page, &warnings);
        EXPECT_EQ(warnings, "") << program;
        EXPECT_NE(text.find("Tabulark " TABULARK_VERSION), std::string::npos) << text;
        // man-db's own reader of the NAME section, which whatis and apropos use.
        ProcessResult name = run({"lexgrog", page});
        EXPECT_EQ(name.exitCode, 0) << name.err;
        // lexgrog prints the entry in quotes as "name - description", so the opening quote makes
        // the program's name the first thing in it.
        EXPECT_NE(name.out.find("\"" + program + " - "), std::string::npos) << name.out;
    }
}

// The manual is written apart from the programs' --help: each option and command that --help
// names must be in it.
TEST(ManualPages, DocumentEveryOptionAndCommandThatHelpNames) {
    struct Case {
        std::string program;
        std::string binary;
    } cases[] = {{"tabulark", TABULARK_PATH}, {"tbk", TBK_PATH}};
    for (const auto& c : cases) {
        ProcessResult help = installtest::runWithoutDisplay({c.binary, "--help"});
        ASSERT_EQ(help.exitCode, 0) << help.err;
        const std::string manual = installtest::manualText(treePath("usr/share/man/man1/" + c.program + ".1.gz"));
        std::set<std::string> named;
        // An option counts only after a space, comma, bracket or at the start, so a hyphen inside
        // a word is passed over. "-h, --help" gives "-h" and "--help", "[--rows N]" gives
        // "--rows", and the bare "--" in "[--]" gives nothing, as a letter must follow.
        const std::regex option("(^|[ ,\\[])(--?[a-z][a-z-]*)");
        for (std::sregex_iterator it(help.out.begin(), help.out.end(), option), end; it != end; ++it)
            named.insert((*it)[2]);
        // Takes the first word after "tbk" on each synopsis line: "\n  tbk sql DB" gives "sql".
        const std::regex command("\n  tbk ([a-z]+)");
        for (std::sregex_iterator it(help.out.begin(), help.out.end(), command), end; it != end; ++it)
            named.insert((*it)[1]);
        // Guards the loop below: if the layout of the help changed and the patterns matched
        // nothing, an empty set would pass unnoticed. The options -h, --help and --version alone
        // make three.
        EXPECT_GE(named.size(), 3u) << help.out;
        for (const auto& name : named) EXPECT_NE(manual.find(name), std::string::npos) << c.program << ": " << name;
    }
}
