// The sort dialog on its own (moves, the order in which selections arrive, the selection that
// stays behind, the button states) and "Order ..." on the window (the order line of both
// forms, cancel, an empty order, a sort on a filtered table, a name the new table lacks).
#include <QAction>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QToolButton>

#include "browser_fixture.h"
#include "forms/order_by/order_by.h"

using namespace formstest;

namespace {

QStringList entries(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

QStringList selected(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) out << list->item(i)->text();
    return out;
}

// ">" ">>" "<" "<<" enabled, as a string like "><" with '-' for a disabled button.
std::string buttons(const TfrmOrderBy& d) {
    std::string s;
    s += d.IncludeBtn->isEnabled() ? '>' : '-';
    s += d.IncAllBtn->isEnabled() ? 'A' : '-';
    s += d.ExcludeBtn->isEnabled() ? '<' : '-';
    s += d.ExAllBtn->isEnabled() ? 'Z' : '-';
    return s;
}

void fill(TfrmOrderBy& d, const QStringList& names) {
    d.SrcList->clear();
    for (const QString& n : names) TfrmOrderBy::AddEntry(d.SrcList, n);
}

void selectEntries(QListWidget* list, const QStringList& names) {
    for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(names.contains(list->item(i)->text()));
}

}  // namespace

TEST(OrderByDialog, MovesKeepTheSourceAlphabeticalAndTheOrderAsItArrived) {
    TfrmOrderBy d;
    EXPECT_EQ(buttons(d), ">A--");  // as created
    fill(d, {"D", "b", "C", "A"});
    EXPECT_EQ(entries(d.SrcList), QStringList({"A", "b", "C", "D"}));

    // Selected entries arrive from the bottom of the source list up: D, then b.
    selectEntries(d.SrcList, {"b", "D"});
    EXPECT_EQ(d.GetFirstSelection(d.SrcList), 1);
    d.IncludeBtn->click();
    EXPECT_EQ(entries(d.DstList), QStringList({"D", "b"}));
    EXPECT_EQ(entries(d.SrcList), QStringList({"A", "C"}));
    // One entry stays selected where the first moved one stood.
    EXPECT_EQ(selected(d.SrcList), QStringList({"C"}));
    EXPECT_EQ(buttons(d), ">A<Z");

    // Back into the sorted list in alphabetical order; the order list selects where it was.
    selectEntries(d.DstList, {"D"});
    d.ExcludeBtn->click();
    EXPECT_EQ(entries(d.SrcList), QStringList({"A", "C", "D"}));
    EXPECT_EQ(entries(d.DstList), QStringList({"b"}));
    EXPECT_EQ(selected(d.DstList), QStringList({"b"}));

    d.IncAllBtn->click();
    EXPECT_EQ(entries(d.DstList), QStringList({"b", "A", "C", "D"}));
    EXPECT_TRUE(entries(d.SrcList).isEmpty());
    EXPECT_EQ(buttons(d), "--<Z");

    d.ExAllBtn->click();
    EXPECT_EQ(entries(d.SrcList), QStringList({"A", "b", "C", "D"}));
    EXPECT_TRUE(entries(d.DstList).isEmpty());
    EXPECT_EQ(buttons(d), ">A--");
}

TEST(OrderByDialog, SelectionRulesAtTheEdges) {
    TfrmOrderBy d;
    fill(d, {"A", "B", "C"});
    // ">" with nothing selected moves nothing and selects the first entry.
    d.IncludeBtn->click();
    EXPECT_TRUE(entries(d.DstList).isEmpty());
    EXPECT_EQ(selected(d.SrcList), QStringList({"A"}));
    EXPECT_EQ(d.GetFirstSelection(d.DstList), -1);

    // Moving the last entry leaves the selection on the new last entry.
    selectEntries(d.SrcList, {"C"});
    d.IncludeBtn->click();
    EXPECT_EQ(selected(d.SrcList), QStringList({"B"}));

    // SetItem adds to the selection and clamps the index.
    d.SetItem(d.SrcList, 99);
    EXPECT_EQ(selected(d.SrcList), QStringList({"B"}));
    d.SetItem(d.SrcList, -1);
    EXPECT_EQ(selected(d.SrcList), QStringList({"A", "B"}));
    QListWidget empty;
    d.SetItem(&empty, -1);  // nothing to select, no failure
    EXPECT_EQ(empty.selectedItems().size(), 0);

    // Opening another table refills the source while the buttons keep their last state.
    d.IncAllBtn->click();
    fill(d, {"X", "Y"});
    EXPECT_EQ(buttons(d), "--<Z");
    d.SetButtons();
    EXPECT_EQ(buttons(d), ">A<Z");
}

namespace {

class OrderTest : public BrowserTest {
protected:
    // Chooses the order list and presses OK.
    void orderBy(const QStringList& names, int result = 1) {
        order->DstList->clear();
        for (const QString& n : names) TfrmOrderBy::AddEntry(order->DstList, n);
        script->modalResults = {result};
        Order(*window)->trigger();
    }
};

}  // namespace

TEST_F(OrderTest, TheOrderLineNamesTheFieldsInTheirFormAndSortsTheRows) {
    TestWindow& w = *window;
    openTable("SHOP", "customer");
    orderBy({"city", "name"});
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(script->modalShown, std::vector<QDialog*>({order}));
    EXPECT_EQ(lines(w.DataPage().QueryOrigem()), QStringList({"Select * From customer", " ", " Order By city, name"}));
    EXPECT_EQ(gridRows(), QStringList({"2|Bernd|Koeln", "1|Ana|Lisboa", "4|Diego|Lisboa", "3|Chloe|Lyon"}));
    EXPECT_EQ(lines(w.DataPage().qryRecCount()), QStringList({"Select Count(*) From customer", " "}));

    // A name with a blank is quoted, with T where the select line declares it.
    openTable("SHOP", "order items");
    orderBy({"Last Name"});
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(lines(w.DataPage().QueryOrigem())[2], " Order By T.\"Last Name\"");
    EXPECT_EQ(gridRows(), QStringList({"2|Abel|Braga", "3|Moss|Porto", "1|Zed|Porto"}));

    // On a plain table there is no T to name: the quoted name alone.
    shop("CREATE TABLE people(\"Last Name\" TEXT, \"x\"\"y\" INTEGER); INSERT INTO people VALUES('b', 1), ('a', 2);");
    select(node({"SHOP"}));
    Atualizar1(w)->trigger();
    openTable("SHOP", "people");
    orderBy({"Last Name"});
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(lines(w.DataPage().QueryOrigem())[2], " Order By \"Last Name\"");
    EXPECT_EQ(gridRows(), QStringList({"a|2", "b|1"}));
    orderBy({"x\"y"});
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(lines(w.DataPage().QueryOrigem())[2], " Order By \"x\"\"y\"");
    EXPECT_EQ(gridRows(), QStringList({"b|1", "a|2"}));

    // An empty order list removes the sort.
    orderBy({});
    EXPECT_EQ(lines(w.DataPage().QueryOrigem())[2], " ");
}

TEST_F(OrderTest, CancelLeavesTheQueryAsItWas) {
    TestWindow& w = *window;
    openTable("SHOP", "customer");
    orderBy({"name"});
    orderBy({"city"}, 0);
    EXPECT_EQ(lines(w.DataPage().QueryOrigem())[2], " Order By name");
    EXPECT_EQ(entries(order->DstList), QStringList({"city"}));  // the dialog keeps its lists
    EXPECT_TRUE(w.DataPage().QueryOrigem().Active());
}

TEST_F(OrderTest, ASortOnAFilteredTableKeepsTheFilterAndEmptiesTheFilterLine) {
    TestWindow& w = *window;
    openTable("SHOP", "customer");
    script->inputAnswers = {QString("city <> 'Lyon'")};
    Filtrartabela1(w)->trigger();
    ASSERT_EQ(Filtro(w)->height(), w.DataPage().FilterLineHeight());
    orderBy({"name"});
    EXPECT_EQ(lines(w.DataPage().QueryOrigem()), QStringList({"Select * From customer", "WHERE city <> 'Lyon'", " Order By name"}));
    EXPECT_EQ(gridRows(), QStringList({"1|Ana|Lisboa", "2|Bernd|Koeln", "4|Diego|Lisboa"}));
    EXPECT_EQ(Filtro(w)->toPlainText(), "");
    EXPECT_EQ(Filtro(w)->height(), 0);
    EXPECT_EQ(dataCaption(), "Data - Records: 3");
}

TEST_F(OrderTest, ANameTheNewTableLacksFailsAndLeavesTheDataClosedUntilReopened) {
    TestWindow& w = *window;
    openTable("SHOP", "customer");
    orderBy({"name"});
    openTable("SHOP", "empty");  // the order list still holds "name"
    EXPECT_EQ(entries(order->DstList), QStringList({"name"}));
    EXPECT_EQ(lines(w.DataPage().QueryOrigem())[2], " ");
    script->modalResults = {1};
    Order(w)->trigger();
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->errors[0].contains("name")) << script->errors[0].toStdString();
    EXPECT_FALSE(w.DataPage().QueryOrigem().Active());
    EXPECT_EQ(lines(w.DataPage().QueryOrigem())[2], " Order By name");
    // Closed: the filter does nothing now; opening the table again rebuilds the text.
    Filtrartabela1(w)->trigger();
    EXPECT_TRUE(script->inputs.empty());
    openTable("SHOP", "empty");
    EXPECT_TRUE(w.DataPage().QueryOrigem().Active());
    EXPECT_EQ(lines(w.DataPage().QueryOrigem())[2], " ");
}
