#include <gtest/gtest.h>

#include <filesystem>

#include "db/core/config.h"
#include "db/core/errors.h"
#include "tests/support/temp_dir.h"

using db::AliasConfiguration;

TEST(AliasConfiguration, ReadsSectionsInOrderWithCaseInsensitiveKeysAndRelativePaths) {
    auto config = AliasConfiguration::parse(
        "; comment\n[SHOP]\ndriver = SQLITE\nPath=data/shop.sqlite\n\n[sales]\nDRIVER=POSTGRESQL\nHOST=127.0.0.1\n"
        "[LEGACY]\nDRIVER=SQLite3\nODBC DSN=legacy\n",
        "/etc/tabulark/aliases.ini");
    ASSERT_EQ(config.aliases().size(), 3u);
    EXPECT_EQ(config.aliases()[0].name, "SHOP");
    EXPECT_EQ(config.aliases()[0].driver, "SQLITE");
    EXPECT_EQ(config.aliases()[0].param("path"), "/etc/tabulark/data/shop.sqlite");
    EXPECT_EQ(config.aliases()[1].name, "sales");
    EXPECT_EQ(config.aliases()[2].param("odbc dsn"), "legacy");
    EXPECT_EQ(config.find("SALES"), &config.aliases()[1]);
    EXPECT_EQ(config.find("nothing"), nullptr);
}

TEST(AliasConfiguration, MalformedFilesNameTheFileAndLine) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"[A\nDRIVER=X\n", "cfg.ini:1: a section header must end with ']'"},
        {"DRIVER=X\n", "cfg.ini:1: \"DRIVER=X\" stands before the first [ALIAS] section"},
        {"[A]\nDRIVER=X\njunk\n", "cfg.ini:3: expected KEY=VALUE or [ALIAS], found \"junk\""},
        {"[A]\nDRIVER=X\n[a]\nDRIVER=Y\n", "cfg.ini:3: the alias a is defined twice"},
        {"[A]\nPATH=x\n", "cfg.ini:1: the alias A has no DRIVER"},
        {"[]\n", "cfg.ini:1: an alias needs a name"},
    };
    for (const auto& c : cases) {
        try {
            AliasConfiguration::parse(c.text, "cfg.ini");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const db::EDatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), c.expected);
        }
    }
}

TEST(AliasConfiguration, MissingFileIsNamed) {
    EXPECT_THROW(
        {
            try {
                AliasConfiguration::load("/nonexistent/aliases.ini");
            } catch (const db::EDatabaseError& e) {
                EXPECT_NE(std::string(e.what()).find("/nonexistent/aliases.ini"), std::string::npos);
                throw;
            }
        },
        db::EDatabaseError);
}

TEST(AliasConfiguration, LocatePrefersTheEnvironmentThenTheUserFile) {
    testsupport::TempDir dir;
    setenv("TABULARK_ALIASES", "/x/aliases.ini", 1);
    EXPECT_EQ(AliasConfiguration::locate(), "/x/aliases.ini");
    unsetenv("TABULARK_ALIASES");
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    std::string fallback = AliasConfiguration::locate();
    EXPECT_NE(fallback.find("demo/aliases.ini"), std::string::npos);
    std::filesystem::create_directories(dir.file("tabulark"));
    testsupport::writeFile(dir.file("tabulark/aliases.ini"), "");
    EXPECT_EQ(AliasConfiguration::locate(), dir.file("tabulark/aliases.ini"));
    unsetenv("XDG_CONFIG_HOME");
}
