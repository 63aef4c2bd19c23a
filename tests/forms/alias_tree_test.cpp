// The root and the alias level of the tree: images by driver, locale order, names that differ
// only in letter case, and what a second LoadAliases does and does not do.
#include <QComboBox>
#include <QTabWidget>
#include <QTreeWidget>

#include "forms/main/tree_nodes.h"
#include "forms_fixture.h"

using namespace formstest;
using namespace forms;

// The comparison is exact: small letters, mixed case or a trailing blank make a name foreign, and
// so does an empty one.
TEST(IsNativeDriver, MatchesTheNineEngineDriversExactly) {
    struct Case {
        const char* name;
        bool native;
    };
    const Case cases[] = {
        {"STANDARD", true}, {"MSACCESS", true}, {"FOXPRO", true},    {"INTRBASE", true},  {"ORACLE", true},
        {"SYBASE", true},   {"MSSQL", true},    {"DB2", true},       {"INFORMIX", true},  {"standard", false},
        {"Standard", false}, {"ASCIIDRV", false}, {"SQLITE", false}, {"POSTGRESQL", false}, {"SQLite3", false},
        {"STANDARD ", false}, {"", false},
    };
    // The quotes around the name make a trailing blank or an empty name visible in a failure
    // message.
    for (const Case& c : cases) EXPECT_EQ(IsNativeDriver(c.name), c.native) << '"' << c.name << '"';
}

// The kind comes from the DRIVER entry, not from the alias name. The driver spelt standard is
// installed too, yet its alias gets the image for other drivers.
TEST_F(WindowTest, EachAliasGetsTheImageOfItsDriverKind) {
    FakeEngine::install({"STANDARD", "ASCIIDRV", "standard", "ORACLE", "SQLITE", "SQLite3"});
    writeAliases(
        "[a_std]\nDRIVER=STANDARD\n[b_ascii]\nDRIVER=ASCIIDRV\n[c_lower]\nDRIVER=standard\n"
        "[d_oracle]\nDRIVER=ORACLE\n[e_sqlite]\nDRIVER=SQLITE\n[f_odbc]\nDRIVER=SQLite3\n");
    // Comes after the drivers and the alias file are in place, because the tree is filled while
    // the window is created.
    createWindow();
    const std::pair<const char*, int> expected[] = {
        {"a_std", tiNativeAlias}, {"b_ascii", tiOtherAlias},   {"c_lower", tiOtherAlias},
        {"d_oracle", tiNativeAlias}, {"e_sqlite", tiOtherAlias}, {"f_odbc", tiOtherAlias},
    };
    for (const auto& [name, image] : expected) {
        QTreeWidgetItem* n = node({name});
        // Stops here when the alias is missing, before a null node is asked for its images.
        ASSERT_NE(n, nullptr) << name;
        EXPECT_EQ(NodeImageIndex(n), image) << name;
        // Both indexes are equal, so a node keeps its picture when it is selected.
        EXPECT_EQ(NodeSelectedIndex(n), image) << name;
    }
    EXPECT_EQ(NodeImageIndex(root()), tiRoot);
    EXPECT_EQ(NodeSelectedIndex(root()), tiRoot);
}

TEST_F(WindowTest, AliasesSortInTheLocaleOrderNotByBytes) {
    FakeEngine::install({"SQLITE"});
    writeAliases("[beta]\nDRIVER=SQLITE\n[Delta]\nDRIVER=SQLITE\n[alpha]\nDRIVER=SQLITE\n[Charlie]\nDRIVER=SQLITE\n");
    createWindow();
    // Byte order would put the capitals first: Charlie, Delta, alpha, beta.
    EXPECT_EQ(childTexts(root()), QStringList({"alpha", "beta", "Charlie", "Delta"}));
    // The combo box is filled separately from the tree and must show the same order.
    QStringList box;
    for (int i = 0; i < cbBancos(*window)->count(); ++i) box << cbBancos(*window)->itemText(i);
    EXPECT_EQ(box, QStringList({"alpha", "beta", "Charlie", "Delta"}));
}

// Brings the tree into a state that a careless reload would destroy, changes the configuration
// underneath it, and then checks what was kept, added, sorted and refilled.
TEST_F(WindowTest, ASecondLoadAddsOnlyNewAliasesAndKeepsEverythingThere) {
    FakeEngine::install({"SQLITE", "STANDARD"});
    writeAliases("[SHOP]\nDRIVER=SQLITE\n[DEMO]\nDRIVER=STANDARD\n");
    FakeEngine::tables["SHOP"] = {"orders.x", "customer.x"};
    TestWindow& w = createWindow();
    select(node({"SHOP"}));
    doubleClick();  // lists SHOP's tables
    // The listed image shows that the double click worked; the checks after the reload rely on the
    // tables being there.
    ASSERT_EQ(NodeImageIndex(node({"SHOP"})), tiOtherAliasListed);

    // The configuration changes: SHOP now spelled in small letters, DEMO gone, NEW added; a field
    // node added out of order waits for the next sort.
    writeAliases("[shop]\nDRIVER=SQLITE\n[NEW]\nDRIVER=STANDARD\n[AAA]\nDRIVER=SQLITE\n");
    QTreeWidgetItem* customer = node({"SHOP", "customer"});
    ASSERT_NE(customer, nullptr);
    w.Tree().AddChildNode(customer, "Fields", tiFields);
    w.Tree().AddChildNode(customer->child(0), "zeta", tiField);
    w.Tree().AddChildNode(customer->child(0), "alpha", tiField);
    ASSERT_EQ(childTexts(customer->child(0)), QStringList({"zeta", "alpha"}));  // adding does not sort
    // Starts from another page and an empty box, so that the return to the Fields page and the
    // refilled box can only come from the reload.
    w.SetActivePage(TPage::SQL);
    cbBancos(w)->clear();

    w.Tree().LoadAliases();
    EXPECT_TRUE(script->errors.isEmpty());
    // The alias shop matches the SHOP node despite its case, so no second node appears and the old
    // spelling stays. DEMO is gone from the configuration but is not removed from the tree.
    EXPECT_EQ(childTexts(root()), QStringList({"AAA", "DEMO", "NEW", "SHOP"}));
    EXPECT_EQ(NodeImageIndex(node({"SHOP"})), tiOtherAliasListed);  // keeps its image and its tables
    EXPECT_EQ(childTexts(node({"SHOP"})), QStringList({"customer", "orders"}));
    EXPECT_EQ(NodeImageIndex(node({"NEW"})), tiNativeAlias);
    // Sorting reaches down to the field nodes, not just the alias level: zeta, alpha has become
    // alpha, zeta.
    EXPECT_EQ(childTexts(customer->child(0)), QStringList({"alpha", "zeta"}));
    EXPECT_EQ(w.ActivePage(), TPage::Fields);
    // The three are shop, NEW and AAA. Unlike the tree, the box drops DEMO.
    EXPECT_EQ(cbBancos(w)->count(), 3);  // refilled from the configuration as it is now
    EXPECT_EQ(TreeView(w)->topLevelItemCount(), 1);
}

TEST_F(WindowTest, TheFirstTopLevelNodeIsTheRootWhateverItsText) {
    FakeEngine::install({"SQLITE"});
    TestWindow& w = createWindow();
    // If the root were looked up by its text, the load below would not find it and would add a
    // second top-level node.
    root()->setText(0, "Renamed");
    writeAliases("[SHOP]\nDRIVER=SQLITE\n");
    w.Tree().LoadAliases();
    EXPECT_EQ(TreeView(w)->topLevelItemCount(), 1);
    EXPECT_EQ(childTexts(TreeView(w)->topLevelItem(0)), QStringList({"SHOP"}));
}

TEST_F(WindowTest, AFailedReloadKeepsThePageTheBoxAndTheOrder) {
    FakeEngine::install({"SQLITE"});
    writeAliases("[SHOP]\nDRIVER=SQLITE\n");
    TestWindow& w = createWindow();
    // A successful load would switch to the Fields page, so starting on the SQL page makes a
    // failed one tell itself apart.
    w.SetActivePage(TPage::SQL);
    // The section header lacks its closing bracket, so the alias file cannot be read.
    writeAliases("[BROKEN\n");
    select(root());
    Atualizar1(w)->trigger();
    // ASSERT, because the next line reads the first error and needs it to exist.
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->errors[0].contains("aliases.ini")) << script->errors[0].toStdString();
    EXPECT_EQ(w.ActivePage(), TPage::SQL);
    // The box still holds SHOP: a failed read must not leave it emptied.
    EXPECT_EQ(cbBancos(w)->count(), 1);
    EXPECT_EQ(childTexts(root()), QStringList({"SHOP"}));
}
