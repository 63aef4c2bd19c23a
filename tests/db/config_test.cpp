/*
 * Checks how alias configurations are parsed, loaded and located. Parsing tests hand text straight
 * to parse together with a file name, which serves as the base for relative paths and as the
 * prefix of error messages, so no file is needed. Loading tests go through real paths and expect
 * EDatabaseError naming the path. The last test changes environment variables of the whole
 * process, so its steps depend on their order.
 */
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
    // Asserted rather than expected, because the indexing below would run past the end of a
    // shorter list.
    ASSERT_EQ(config.aliases().size(), 3u);
    EXPECT_EQ(config.aliases()[0].name, "SHOP");
    EXPECT_EQ(config.aliases()[0].driver, "SQLITE");
    // The relative path is joined to the directory of the file name given to parse: /etc/tabulark
    // plus data/shop.sqlite. The key was written as Path and is asked for as path.
    EXPECT_EQ(config.aliases()[0].param("path"), "/etc/tabulark/data/shop.sqlite");
    EXPECT_EQ(config.aliases()[1].name, "sales");
    EXPECT_EQ(config.aliases()[2].param("odbc dsn"), "legacy");
    // Compares addresses: find ignores letter case and returns a pointer to the element inside
    // aliases(), not to a copy.
    EXPECT_EQ(config.find("SALES"), &config.aliases()[1]);
    EXPECT_EQ(config.find("nothing"), nullptr);
}

TEST(AliasConfiguration, MalformedFilesNameTheFileAndLine) {
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"[A\nDRIVER=X\n", "cfg.ini:1: a section header must end with ']'"},
        {"DRIVER=X\n", "cfg.ini:1: \"DRIVER=X\" stands before the first [ALIAS] section"},
        {"[A]\nDRIVER=X\njunk\n", "cfg.ini:3: expected KEY=VALUE or [ALIAS], found \"junk\""},
        {"[A]\nDRIVER=X\n[a]\nDRIVER=Y\n", "cfg.ini:3: the alias a is defined twice"},
        {"[A]\nPATH=x\n", "cfg.ini:1: the alias A has no DRIVER"},
        {"[]\n", "cfg.ini:1: an alias needs a name"},
        {"[A]\nDRIVER=STANDARD\nPATH=a\nDRIVER=SQLITE\n", "cfg.ini:4: the alias A gives the key DRIVER twice (first at line 2)"},
        {"[A]\nPATH=a\ndriver=SQLITE\nPath = b\n", "cfg.ini:4: the alias A gives the key PATH twice (first at line 2)"},
        {"[A]\nDRIVER=STANDARD\nPATH=a\nHOST=x\n",
         "cfg.ini:4: the alias A has the key HOST, which the driver STANDARD does not take; its keys are PATH, CODE PAGE, "
         "CODE PAGE <table file>"},
        {"[A]\nPORT=1\nDRIVER=SQLITE\n",
         "cfg.ini:2: the alias A has the key PORT, which the driver SQLITE does not take; its keys are PATH, OPEN MODE"},
        {"[A]\nDRIVER=SQLite3\nODBC DSN=x\nPATH=y\n",
         "cfg.ini:4: the alias A has the key PATH, which the alias of an ODBC driver (SQLite3) does not take; its keys are "
         "ODBC DSN, USER, CONNECTION STRING"},
        {"[A]\nDRIVER=SQLITE\nPATH=a\nOPEN MODE=WRITE ALWAYS\n",
         "cfg.ini:4: OPEN MODE=WRITE ALWAYS is not an open mode; it is READ ONLY or READ/WRITE"},
        {"[A]\nDRIVER=STANDARD\nOPEN MODE=READ ONLY\n",
         "cfg.ini:3: the alias A has the key OPEN MODE, which the driver STANDARD does not take; its keys are PATH, CODE "
         "PAGE, CODE PAGE <table file>"},
        // Text from the file is cut in messages.
        {"[A]\nDRIVER=SQLITE\n" + std::string(100000, 'x') + "\n",
         "cfg.ini:3: expected KEY=VALUE or [ALIAS], found \"" + std::string(60, 'x') + "...\""},
        {"[A]\nDRIVER=SQLITE\nOPEN MODE=" + std::string(100000, 'y') + "\n",
         "cfg.ini:3: OPEN MODE=" + std::string(60, 'y') + "... is not an open mode; it is READ ONLY or READ/WRITE"},
    };
    for (const auto& c : cases) {
        try {
            AliasConfiguration::parse(c.text, "cfg.ini");
            // Cut to 200 characters, since some inputs hold 100,000. The failure is not fatal, so
            // the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.text.substr(0, 200);
        } catch (const db::EDatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), c.expected);
        }
    }
}

// Every key of the README's table is taken by its driver, in any letter case; PASSWORD and PWD
// reach the drivers, which refuse them with their own advice.
TEST(AliasConfiguration, TakesEveryDriversKeys) {
    // An unaccepted key would make parse throw and fail the test. SQLite3 is not the built-in
    // SQLITE: it counts as the name of an ODBC driver and takes the ODBC keys.
    auto config = AliasConfiguration::parse(
        "[LITE]\nDRIVER=SQLITE\nPATH=x.sqlite\nopen mode=read only\n[RW]\nDRIVER=sqlite\nPATH=x\nOPEN MODE=READ/WRITE\n"
        "[FILES]\nDRIVER=STANDARD\nPATH=d\nCODE PAGE=CP866\nCODE PAGE ORDERS.DBF=CP437\n[TXT]\nDRIVER=ASCIIDRV\nPATH=d\n"
        "[PG]\nDRIVER=POSTGRESQL\nHOST=h\nPORT=5432\nDATABASE=d\nUSER=u\nSERVICE=s\nSSLMODE=require\nSSLROOTCERT=r\n"
        "SSLCERT=c\nSSLKEY=k\nSSLCRL=l\nHOSTADDR=127.0.0.1\nCONNECT_TIMEOUT=3\nAPPLICATION_NAME=a\nOPTIONS=-c x=1\n"
        "PASSFILE=p\nTARGET_SESSION_ATTRS=any\nGSSENCMODE=disable\nKRBSRVNAME=k\nPASSWORD=refused by the driver\n"
        "[ODBC]\nDRIVER=SQLite3\nODBC DSN=x\nUSER=u\nCONNECTION STRING=Timeout=1\nPWD=refused by the driver\n",
        "/etc/tabulark/aliases.ini");
    EXPECT_EQ(config.aliases().size(), 6u);
}

// TABULARK_ALIASES naming what is not a readable file is an error, not an empty configuration.
TEST(AliasConfiguration, ADirectoryIsNotAConfiguration) {
    testsupport::TempDir dir;
    try {
        AliasConfiguration::load(dir.path());
        ADD_FAILURE() << "a directory was read as a configuration";
    } catch (const db::EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot read the alias configuration " + dir.path() + ": it is a directory, not a file");
    }
}

TEST(AliasConfiguration, MissingFileIsNamed) {
    // The inner catch checks the message, while EXPECT_THROW checks the type.
    EXPECT_THROW(
        {
            try {
                AliasConfiguration::load("/nonexistent/aliases.ini");
            } catch (const db::EDatabaseError& e) {
                EXPECT_NE(std::string(e.what()).find("/nonexistent/aliases.ini"), std::string::npos);
                // Without rethrowing, EXPECT_THROW would see no exception and fail.
                throw;
            }
        },
        db::EDatabaseError);
}

TEST(AliasConfiguration, LocatePrefersTheEnvironmentThenTheUserFile) {
    testsupport::TempDir dir;
    setenv("TABULARK_ALIASES", "/x/aliases.ini", 1);
    EXPECT_EQ(AliasConfiguration::locate(), "/x/aliases.ini");
    // Must be cleared before the next steps, because this variable wins over the user file.
    unsetenv("TABULARK_ALIASES");
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    // The directory is still empty here, so locate passes over it and answers the demo path.
    std::string fallback = AliasConfiguration::locate();
    EXPECT_NE(fallback.find("demo/aliases.ini"), std::string::npos);
    std::filesystem::create_directories(dir.file("tabulark"));
    // An empty file is enough: locate looks for its presence, not its content.
    testsupport::writeFile(dir.file("tabulark/aliases.ini"), "");
    EXPECT_EQ(AliasConfiguration::locate(), dir.file("tabulark/aliases.ini"));
    unsetenv("XDG_CONFIG_HOME");
}
