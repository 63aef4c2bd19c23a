// FindNode in its four caller modes, and the two searches of the tree's menu.
#include <QAction>
#include <QTreeWidget>

#include "forms/main/tree_nodes.h"
#include "forms_fixture.h"

using namespace formstest;
using namespace forms;

namespace {

// Databases
//   DEMO (listed)             customer.db  [Fields: CustNo, Name]  orders.dbf  Über.db
//   SALES (listed, collapsed) Customer  invoice
//   ZOO
class TreeSearchTest : public WindowTest {
protected:
    // The engine's tables and the alias file must be in place before the window is created and the
    // aliases are double-clicked, because the tree is filled from them. ZOO is never opened and so
    // has no children, which makes it the last node of the whole tree.
    void SetUp() override {
        WindowTest::SetUp();
        FakeEngine::install({"STANDARD", "POSTGRESQL"});
        writeAliases("[DEMO]\nDRIVER=STANDARD\n[SALES]\nDRIVER=POSTGRESQL\n[ZOO]\nDRIVER=POSTGRESQL\n");
        // The literal is split after the escape because a hexadecimal escape takes in all hex
        // digits that follow: the b and e of "ber" would otherwise become part of it.
        FakeEngine::tables["DEMO"] = {"customer.db", "orders.dbf", "\xC3\x9C" "ber.db"};
        // The tests look these nodes up as "invoice" and "Customer", without the .x, while the
        // tables of DEMO keep their extensions.
        FakeEngine::tables["SALES"] = {"invoice.x", "Customer.x"};
        TestWindow& w = createWindow();
        for (const char* alias : {"DEMO", "SALES"}) {
            select(node({alias}));
            doubleClick();
        }
        // The field nodes are added by hand, which gives the tree two more levels below a table
        // without opening that table.
        QTreeWidgetItem* fields = w.Tree().AddChildNode(node({"DEMO", "customer.db"}), "Fields", tiFields);
        w.Tree().AddChildNode(fields, "CustNo", tiField);
        w.Tree().AddChildNode(fields, "Name", tiField);
        // Collapsing comes last: the searches must find nodes below closed parents, and the later
        // checks for expanded ancestors would prove nothing if these nodes were still open.
        for (QTreeWidgetItem* n : {node({"DEMO"}), node({"DEMO", "customer.db"}), fields, node({"SALES"})})
            n->setExpanded(false);
    }

    QString textOf(QTreeWidgetItem* item) const { return item ? item->text(0) : QStringLiteral("<none>"); }
    // Climbs from the item to the top level and puts each text in front, so CustNo gives
    // Databases/DEMO/customer.db/Fields/CustNo. A null item leaves the list empty and yields the
    // placeholder, so a row can expect a failed search.
    QString pathOf(QTreeWidgetItem* item) const {
        QStringList parts;
        for (; item; item = item->parent()) parts.prepend(item->text(0));
        return parts.isEmpty() ? QStringLiteral("<none>") : parts.join('/');
    }
};

}  // namespace

TEST_F(TreeSearchTest, FindNodeInItsFourCallerModes) {
    TestWindow& w = *window;
    // Both starts are already the first of their siblings, so only the row that starts at ZOO
    // shows that the search goes back to the beginning of the level.
    QTreeWidgetItem* demoFirst = node({"DEMO"})->child(0);
    QTreeWidgetItem* aliasFirst = root()->child(0);
    struct Case {
        const char* what;
        QString text;
        QTreeWidgetItem* start;
        // With whole false the search stays among the siblings of start; with it true it runs in
        // tree order, children before the next sibling, and climbs out of a finished branch. With
        // prefix false the full text must match, case aside for unaccented letters. With fromFirst
        // true a sibling search begins at the first sibling and a search from the root tests the
        // root too; with it false the start node is skipped.
        bool whole, prefix, fromFirst;
        QString expected;  // path, or <none>
    };
    // An example of tree order: CUSTOMER searched after customer.db passes Fields, CustNo, Name,
    // the other tables of DEMO and SALES before it reaches SALES/Customer. CustNo shares only the
    // first four letters and is no match.
    const Case cases[] = {
        // Sibling lookup of the alias level (LoadAliases).
        {"alias exact", "sales", aliasFirst, false, false, true, "Databases/SALES"},
        {"alias prefix refused", "SAL", aliasFirst, false, false, true, "<none>"},
        {"no table among aliases", "customer.db", aliasFirst, false, false, true, "<none>"},
        {"from a later sibling still starts at the first", "DEMO", node({"ZOO"}), false, false, true, "Databases/DEMO"},
        // Sibling lookup of the table level (LoadTables).
        {"table other case", "CUSTOMER.DB", demoFirst, false, false, true, "Databases/DEMO/customer.db"},
        {"table prefix refused", "cust", demoFirst, false, false, true, "<none>"},
        {"no alias among tables", "DEMO", demoFirst, false, false, true, "<none>"},
        {"accented letters keep their case", "\xC3\xBC" "ber.db", demoFirst, false, false, true, "<none>"},
        {"accented letters in the same case", "\xC3\x9C" "BER.DB", demoFirst, false, false, true,
         "Databases/DEMO/\xC3\x9C" "ber.db"},
        // Search: from the root, whole tree, prefix.
        {"root first", "data", root(), true, true, true, "Databases"},
        {"empty text is the root", "", root(), true, true, true, "Databases"},
        {"under collapsed nodes", "custn", root(), true, true, true, "Databases/DEMO/customer.db/Fields/CustNo"},
        {"longer than the node", "customer.dbx", root(), true, true, true, "<none>"},
        {"Fields node", "FIELDS", root(), true, true, true, "Databases/DEMO/customer.db/Fields"},
        // Search Again: after the start node, whole tree, prefix.
        {"next after", "CUSTOMER", node({"DEMO", "customer.db"}), true, true, false, "Databases/SALES/Customer"},
        {"empty text is the follower", "", node({"DEMO", "customer.db", "Fields", "Name"}), true, true, false,
         "Databases/DEMO/orders.dbf"},
        {"climbs to an ancestor's sibling", "Z", node({"SALES", "invoice"}), true, true, false, "Databases/ZOO"},
        {"no wrap-around", "data", node({"DEMO"}), true, true, false, "<none>"},
        {"the last node has no follower", "", node({"ZOO"}), true, true, false, "<none>"},
    };
    for (const Case& c : cases) {
        QTreeWidgetItem* found = w.Tree().FindNode(c.text, c.start, c.whole, c.prefix, c.fromFirst);
        // Comparing paths instead of pointers lets a failure show which node was found, and c.what
        // names the row.
        EXPECT_EQ(pathOf(found), c.expected) << c.what;
    }
    // Without a start node there is nothing to walk, so the result is null even with all three
    // flags set.
    EXPECT_EQ(w.Tree().FindNode("x", nullptr, true, true, true), nullptr);
}

TEST_F(TreeSearchTest, SearchSelectsTheFirstMatchAndExpandsItsAncestors) {
    TestWindow& w = *window;
    // The script answers the input dialog, so the answer has to be queued before the action is
    // triggered.
    script->inputAnswers = {QString("name")};
    Search1(w)->trigger();
    ASSERT_EQ(script->inputs.size(), 1u);
    EXPECT_EQ(script->inputs[0].caption, "Search Text");
    EXPECT_EQ(script->inputs[0].prompt, "Type a text to search in the tree:");
    EXPECT_EQ(script->inputs[0].shownValue, "");
    QTreeWidgetItem* found = node({"DEMO", "customer.db", "Fields", "Name"});
    EXPECT_EQ(w.Tree().SelectedNode(), found);
    EXPECT_EQ(w.State().LastSearch, "name");
    // SetUp closed Fields, customer.db and DEMO, so the search itself must have opened them. The
    // loop ends after the root, whose parent is null.
    for (QTreeWidgetItem* p = found->parent(); p; p = p->parent()) EXPECT_TRUE(p->isExpanded()) << p->text(0).toStdString();

    // The next search offers the last text; Cancel keeps it and moves nothing.
    script->inputAnswers = {std::nullopt};
    Search1(w)->trigger();
    EXPECT_EQ(script->inputs[1].shownValue, "name");
    EXPECT_EQ(w.State().LastSearch, "name");
    EXPECT_EQ(w.Tree().SelectedNode(), found);

    // Not found: nothing changes, nothing is said.
    script->inputAnswers = {QString("nothing like it")};
    Search1(w)->trigger();
    EXPECT_EQ(w.Tree().SelectedNode(), found);
    EXPECT_TRUE(script->messages.isEmpty() && script->errors.isEmpty());

    // An empty text selects the root.
    script->inputAnswers = {QString("")};
    // The selection still stands on Name here, so the move to the root shows that an empty answer
    // is searched for and not treated like Cancel.
    Search1(w)->trigger();
    EXPECT_EQ(w.Tree().SelectedNode(), root());
}

TEST_F(TreeSearchTest, SearchAgainGoesOnFromTheSelectedNodeWithoutWrapping) {
    TestWindow& w = *window;
    script->inputAnswers = {QString("cust")};
    Search1(w)->trigger();
    EXPECT_EQ(w.Tree().SelectedNode(), node({"DEMO", "customer.db"}));
    // Search Again takes the kept text "cust" and begins after customer.db, so a match below the
    // selected node comes before one in another database.
    SearchAgain1(w)->trigger();
    EXPECT_EQ(w.Tree().SelectedNode(), node({"DEMO", "customer.db", "Fields", "CustNo"}));
    SearchAgain1(w)->trigger();
    EXPECT_EQ(w.Tree().SelectedNode(), node({"SALES", "Customer"}));
    EXPECT_TRUE(node({"SALES"})->isExpanded());
    SearchAgain1(w)->trigger();  // nothing further, and no start over at the root
    EXPECT_EQ(w.Tree().SelectedNode(), node({"SALES", "Customer"}));
    // The three repeats used the kept text; only the first search opened a dialog.
    EXPECT_EQ(script->inputs.size(), 1u);

    // A found alias becomes the current database and names the caption.
    script->inputAnswers = {QString("zo")};
    Search1(w)->trigger();
    EXPECT_EQ(w.State().CurrentDatabase, "ZOO");
    EXPECT_EQ(w.windowTitle(), " Tabulark - Standard Version - ZOO");
}

TEST_F(TreeSearchTest, SearchAgainWithNoTextAsksAndGoesOnEvenAfterCancel) {
    TestWindow& w = *window;
    select(node({"DEMO"}));
    script->inputAnswers = {std::nullopt};
    SearchAgain1(w)->trigger();
    ASSERT_EQ(script->inputs.size(), 1u);
    EXPECT_EQ(script->inputs[0].caption, "Search Text");
    EXPECT_EQ(script->inputs[0].shownValue, "");
    // Cancel leaves the kept text empty, which is why the next Search Again asks a second time.
    EXPECT_EQ(w.State().LastSearch, "");
    EXPECT_EQ(w.Tree().SelectedNode(), node({"DEMO", "customer.db"}));  // the empty text matches the follower

    script->inputAnswers = {QString("INV")};
    SearchAgain1(w)->trigger();
    EXPECT_EQ(w.State().LastSearch, "INV");
    EXPECT_EQ(w.Tree().SelectedNode(), node({"SALES", "invoice"}));

    // With no node selected it asks nothing more and stops.
    TreeView(w)->setCurrentItem(nullptr);
    // The kept text is now "INV", so no dialog is due, and without a selected node the search has
    // no place to start from.
    SearchAgain1(w)->trigger();
    EXPECT_EQ(script->inputs.size(), 2u);
    EXPECT_EQ(w.Tree().SelectedNode(), nullptr);
}
