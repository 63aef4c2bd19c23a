// The field mapping: dragging origin fields onto destination fields (through the handlers and
// through Qt's drag events), the two lists' menus, the help for the "?" column, and the mapping
// lines built from the lists in both states of the destination panel.
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHeaderView>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "db/core/strings.h"
#include "export_fixture.h"

using namespace formstest;

namespace {

// The window with an origin list and a listed destination, filled by hand.
class MappingTest : public WindowTest {
protected:
    // Fills both lists without opening a table, so the mapping is tested apart from any database.
    // The origin rows carry the numbers 01 to 04 in column 0, while the destination rows start
    // with that column empty, which means "not associated". Each item is created with its tree as
    // parent, so the tree owns and deletes it.
    void SetUp() override {
        WindowTest::SetUp();
        TestWindow& w = createWindow();
        w.resize(900, 600);
        w.show();
        w.SetActivePage(TPage::Export);
        for (const QStringList& row : {QStringList{"01", "ID", "Integer"}, QStringList{"02", "NAME", "String"},
                                       QStringList{"03", "TOWN", "String"}, QStringList{"04", "ZIP", "String"}})
            new QTreeWidgetItem(CamposOrigem(w), row);
        for (const QStringList& row :
             {QStringList{"", "CODE", "Integer"}, QStringList{"", "CITY", "String(20)"}, QStringList{"", "LABEL", "String(40)"}})
            new QTreeWidgetItem(CamposDestino(w), row);
        // Whether this panel is hidden decides how BuildMappings works: shown, it pairs the
        // numbered entries; hidden, it takes the selected origin fields. Tests of the hidden state
        // have to hide it themselves.
        PanelCamposDestino(w)->show();
    }
    QTreeWidgetItem* originAt(int i) const { return CamposOrigem(*window)->topLevelItem(i); }
    QTreeWidgetItem* destinationAt(int i) const { return CamposDestino(*window)->topLevelItem(i); }
    // The "?" column from top to bottom, which is all that a drop or a menu command changes in the
    // destination list.
    QStringList numbers() const {
        QStringList out;
        for (int i = 0; i < CamposDestino(*window)->topLevelItemCount(); ++i) out << destinationAt(i)->text(0);
        return out;
    }
    void selectOrigins(std::initializer_list<int> rows) {
        CamposOrigem(*window)->clearSelection();
        for (int r : rows) originAt(r)->setSelected(true);
    }
    // A drop through the handlers onto `target` (null: no target entry).
    void dropOn(QTreeWidgetItem* target, QObject* source) {
        CamposDestino(*window)->SetDropTarget(target);
        window->ExportPage().CamposDestinoDragDrop(CamposDestino(*window), source, 0, 0);
    }
    QStringList build(bool* goOn = nullptr) {
        db::TStrings lines;
        // A line from an earlier run. The tests compare the whole result, so they also show that
        // BuildMappings empties the list before it fills it, even when it ends with no mapping at
        // all.
        lines.Add("LEFT=OVER");
        // An exception from BuildMappings passes straight through build, which the test of an
        // unknown number relies on.
        const bool result = window->ExportPage().BuildMappings(lines);
        if (goOn) *goOn = result;
        QStringList out;
        for (const std::string& l : lines.lines()) out << QString::fromStdString(l);
        return out;
    }
    QPoint centreOf(QTreeWidgetItem* item) const { return CamposDestino(*window)->visualItemRect(item).center(); }
};

}  // namespace

TEST_F(MappingTest, ADragCarriesTheFirstSelectedOriginNumberAndADropUsesItUp) {
    TestWindow& w = *window;
    // Several selected: the first in list order, whichever was grabbed.
    selectOrigins({3, 1});
    // NoUpdate moves the current entry without touching the selection. A plain setCurrentItem
    // would select row 3 alone, and the drag would then carry 04 instead of 02.
    CamposOrigem(w)->setCurrentItem(originAt(3), 0, QItemSelectionModel::NoUpdate);
    w.ExportPage().CamposOrigemStartDrag(CamposOrigem(w));
    EXPECT_EQ(w.State().DraggedCaption, "02");
    dropOn(destinationAt(1), CamposOrigem(w));
    EXPECT_EQ(numbers(), QStringList({"", "02", ""}));
    // The drop clears the held number, so a second drop without a new drag has nothing to write.
    EXPECT_EQ(w.State().DraggedCaption, "");

    // Nothing selected: an empty number.
    CamposOrigem(w)->clearSelection();
    w.ExportPage().CamposOrigemStartDrag(CamposOrigem(w));
    EXPECT_EQ(w.State().DraggedCaption, "");

    // Every drag is accepted, from any control.
    for (QObject* source :
         {static_cast<QObject*>(CamposOrigem(w)), static_cast<QObject*>(TreeView(w)), static_cast<QObject*>(nullptr)}) {
        // Starts as false so that the handler itself has to set it; the last source tried is null.
        bool accept = false;
        w.ExportPage().CamposDestinoDragOver(CamposDestino(w), source, 1, 1, accept);
        EXPECT_TRUE(accept);
    }
}

TEST_F(MappingTest, DropsFollowTheirRules) {
    TestWindow& w = *window;
    // One drop and the state it must leave. The steps run in order on the same lists, so each row
    // of the table starts from the numbers and the held caption that the row before it left.
    struct Step {
        const char* what;
        int origin;  // -1: no origin drag before the drop
        QObject* source;
        int target;  // -1: no target entry
        QStringList after;
        QString heldAfter;
    };
    // The source does not decide what is written, the held number does. That is why the tree
    // serves as source in the last two steps: after the failed drop 04 is still held and goes into
    // LABEL, and after that nothing is held, so the next drop overwrites the 03 in CODE with an
    // empty text.
    QObject* tree = TreeView(w);
    QObject* origin = CamposOrigem(w);
    const Step steps[] = {
        {"03 onto CODE", 2, origin, 0, {"03", "", ""}, ""},
        {"03 onto CITY too: two lines may share an origin field", 2, origin, 1, {"03", "03", ""}, ""},
        {"02 onto CITY: the later one stays", 1, origin, 1, {"03", "02", ""}, ""},
        {"a drop without a target changes nothing and keeps the number", 3, origin, -1, {"03", "02", ""}, "04"},
        {"a tree node after an unfinished origin drag writes that number", -1, tree, 2, {"03", "02", "04"}, ""},
        {"a tree node after a finished drop empties the entry", -1, tree, 0, {"", "02", "04"}, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.origin >= 0) {
            selectOrigins({s.origin});
            w.ExportPage().CamposOrigemStartDrag(CamposOrigem(w));
        }
        // A null target stands for a pointer that is over no entry.
        dropOn(s.target >= 0 ? destinationAt(s.target) : nullptr, s.source);
        EXPECT_EQ(numbers(), s.after);
        EXPECT_EQ(w.State().DraggedCaption, s.heldAfter);
    }
}

TEST_F(MappingTest, QtDragEventsDropOnTheEntryUnderThePointerOrTheLastOnePassed) {
    TestWindow& w = *window;
    QWidget* viewport = CamposDestino(w)->viewport();
    ASSERT_TRUE(viewport->isVisible());
    // The events keep only a pointer to this object, so it has to outlive them all. Its text stays
    // "02" for the whole test while later drops write 03, which shows that the number comes from
    // DraggedCaption and not from the mime data.
    QMimeData data;
    data.setText("02");
    // A point 20 pixels under the last entry. The two checks that follow make sure that it is
    // still inside the viewport and really over no entry; otherwise the empty-space cases would
    // test something else.
    const QPoint below(10, CamposDestino(w)->visualItemRect(destinationAt(2)).bottom() + 20);
    ASSERT_LT(below.y(), viewport->height());
    ASSERT_EQ(CamposDestino(w)->itemAt(below), nullptr);

    auto enter = [&](const QPoint& at) {
        // Both copy and move are offered, so the copy action expected below is the list's own
        // choice. The event goes to the viewport because that is the widget in an item view that
        // receives drag events.
        QDragEnterEvent e(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &e);
        EXPECT_TRUE(e.isAccepted());
        EXPECT_EQ(e.dropAction(), Qt::CopyAction);
    };
    auto move = [&](const QPoint& at) {
        QDragMoveEvent e(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &e);
        EXPECT_TRUE(e.isAccepted());
    };
    auto drop = [&](const QPoint& at) {
        QDropEvent e(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &e);
        EXPECT_TRUE(e.isAccepted());
        // A copy: the list the drag came from keeps its entries.
        EXPECT_EQ(e.dropAction(), Qt::CopyAction);
    };

    // Onto the entry under the pointer.
    selectOrigins({1});
    w.ExportPage().CamposOrigemStartDrag(CamposOrigem(w));
    enter(centreOf(destinationAt(0)));
    // The target follows the pointer: it was CODE on entering and is CITY after this move, so the
    // number must land in CITY.
    move(centreOf(destinationAt(1)));
    EXPECT_EQ(CamposDestino(w)->DropTarget(), destinationAt(1));
    drop(centreOf(destinationAt(1)));
    EXPECT_EQ(numbers(), QStringList({"", "02", ""}));
    EXPECT_EQ(CamposDestino(w)->DropTarget(), nullptr);

    // Below the last entry, after passing over entries: the entry passed last.
    selectOrigins({2});
    w.ExportPage().CamposOrigemStartDrag(CamposOrigem(w));
    enter(centreOf(destinationAt(0)));
    move(centreOf(destinationAt(2)));
    // Nothing lies under the pointer now, yet the target stays at LABEL, the last entry passed.
    move(below);
    EXPECT_EQ(CamposDestino(w)->DropTarget(), destinationAt(2));
    drop(below);
    EXPECT_EQ(numbers(), QStringList({"", "02", "03"}));

    // Entering over empty space and dropping there without passing an entry changes nothing.
    selectOrigins({3});
    w.ExportPage().CamposOrigemStartDrag(CamposOrigem(w));
    // The drop before this one cleared the target, so entering over empty space starts with none,
    // and the later drop has no entry to write to.
    enter(below);
    move(below);
    drop(below);
    EXPECT_EQ(numbers(), QStringList({"", "02", "03"}));
    // As no entry took the number, it is still held for a later drop.
    EXPECT_EQ(w.State().DraggedCaption, "04");

    // Leaving the list forgets the entry passed over.
    enter(centreOf(destinationAt(0)));
    // Entering over CODE made it the target. If leaving did not clear it, the drop below the
    // entries would write the held 04 there.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(viewport, &leave);
    EXPECT_EQ(CamposDestino(w)->DropTarget(), nullptr);
    enter(below);
    drop(below);
    EXPECT_EQ(numbers(), QStringList({"", "02", "03"}));
    EXPECT_EQ(CamposOrigem(w)->topLevelItemCount(), 4);
}

TEST_F(MappingTest, TheDestinationMenuClearsTheFocusedEntryOrAll) {
    TestWindow& w = *window;
    destinationAt(0)->setText(0, "01");
    destinationAt(1)->setText(0, "03");
    destinationAt(2)->setText(0, "02");
    // Without a focused entry the single clear has nothing to act on and must leave all three
    // numbers alone.
    CamposDestino(w)->setCurrentItem(nullptr);
    LimparAssociao1(w)->trigger();
    EXPECT_EQ(numbers(), QStringList({"01", "03", "02"}));
    CamposDestino(w)->setCurrentItem(destinationAt(1));
    LimparAssociao1(w)->trigger();
    EXPECT_EQ(numbers(), QStringList({"01", "", "02"}));
    LimparTodos1(w)->trigger();
    EXPECT_EQ(numbers(), QStringList({"", "", ""}));
}

TEST_F(MappingTest, TheOriginMenuSelectsAllOrUnselectsTheFocusedEntry) {
    TestWindow& w = *window;
    auto selected = [&] {
        QStringList out;
        for (int i = 0; i < 4; ++i)
            if (originAt(i)->isSelected()) out << originAt(i)->text(0);
        return out;
    };
    // Opened from the Fields page's list, the menu still acts on the origin list.
    w.SetActivePage(TPage::Fields);
    SelecionarTodos1(w)->trigger();
    EXPECT_EQ(selected(), QStringList({"01", "02", "03", "04"}));

    // Only the focus moves here; NoUpdate keeps all four entries selected, so the change seen next
    // is the menu's work alone.
    CamposOrigem(w)->setCurrentItem(originAt(2), 0, QItemSelectionModel::NoUpdate);
    LimparSeleo1(w)->trigger();
    EXPECT_EQ(selected(), QStringList({"01", "02", "04"}));
    // Takes the focus away through the selection model, again without a change to the selection.
    // The check that follows confirms that no entry is current before the menu runs.
    CamposOrigem(w)->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    ASSERT_EQ(CamposOrigem(w)->currentItem(), nullptr);
    LimparSeleo1(w)->trigger();
    EXPECT_EQ(selected(), QStringList({"01", "02", "04"}));

    // In single selection (after "Table") the last entry stays selected.
    CamposOrigem(w)->setSelectionMode(QAbstractItemView::SingleSelection);
    CamposOrigem(w)->setSelectionBehavior(QAbstractItemView::SelectItems);
    CamposOrigem(w)->clearSelection();
    // Single selection holds one entry at a time, so of the four entries just 04 is left.
    SelecionarTodos1(w)->trigger();
    EXPECT_EQ(selected(), QStringList({"04"}));
}

TEST_F(MappingTest, OnlyTheQuestionMarkTitleExplainsTheColumn) {
    TestWindow& w = *window;
    QHeaderView* header = CamposDestino(w)->header();
    // The "?" column is clicked last. Had either of the other two titles answered as well, there
    // would be more than one message.
    for (int column : {1, 2, 0}) {
        const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    ASSERT_EQ(script->messages.size(), 1);
    EXPECT_EQ(script->messages[0],
              QString::fromUtf8(
                  "O número nesta coluna corresponde ao número do campo da tabela de origem ao qual o campo na tabela de "
                  "destino será relacionado na exportação de dados. Arraste o campo da tabela de origem por sobre o campo da "
                  "tabela de destino para fazer a correspondência."));
}

TEST_F(MappingTest, AListedDestinationMapsNumberedFieldsByName) {
    destinationAt(0)->setText(0, "01");
    destinationAt(1)->setText(0, "03");
    // Starts as the opposite of the expected result, so that a value never written would show up.
    bool goOn = false;
    // Each line reads destination=origin. CODE carries 01, the number of ID, and CITY carries 03,
    // the number of TOWN, while LABEL has no number and is left out.
    EXPECT_EQ(build(&goOn), QStringList({"CODE=ID", "CITY=TOWN"}));
    EXPECT_TRUE(goOn);
    EXPECT_TRUE(script->questions.isEmpty());

    // The same origin field twice; an entry without a number adds nothing.
    destinationAt(0)->setText(0, "");
    destinationAt(2)->setText(0, "03");
    EXPECT_EQ(build(), QStringList({"CITY=TOWN", "LABEL=TOWN"}));

    // Origin selection plays no part while the destination is listed.
    selectOrigins({0});
    EXPECT_EQ(build(), QStringList({"CITY=TOWN", "LABEL=TOWN"}));
}

TEST_F(MappingTest, AListedDestinationWithoutNumbersAsksToPairByPosition) {
    const QString question = QString::fromUtf8(
        "Não foi especificada nenhuma correspondência entre campos. A correspondencia será baseada na posição dos campos, "
        "continuar?");
    // Set to true beforehand because the answer "no" has to turn it to false. Both answers give an
    // empty mapping, so this result is the only way for the caller to tell "stop" from "pair by
    // position".
    bool goOn = true;
    script->questionAnswers = {false};
    EXPECT_TRUE(build(&goOn).isEmpty());
    EXPECT_FALSE(goOn);
    script->questionAnswers = {true};
    EXPECT_TRUE(build(&goOn).isEmpty());
    EXPECT_TRUE(goOn);
    EXPECT_EQ(script->questions, QStringList({question, question}));

    // An empty destination list asks too.
    CamposDestino(*window)->clear();
    script->questionAnswers = {true};
    EXPECT_TRUE(build(&goOn).isEmpty());
    EXPECT_EQ(script->questions.size(), 3);
}

TEST_F(MappingTest, ANumberThatNoOriginFieldCarriesStopsTheMappingWithAMessage) {
    destinationAt(1)->setText(0, "09");
    // The origin numbers end at 04, so 09 points to no field. The message has to name both the
    // destination field and the number, so that the user can find the entry to correct.
    try {
        build();
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("CITY"), std::string::npos) << message;
        EXPECT_NE(message.find("09"), std::string::npos) << message;
    }
}

TEST_F(MappingTest, AHiddenDestinationMapsTheSelectedOriginFieldsOrNone) {
    TestWindow& w = *window;
    destinationAt(0)->setText(0, "01");  // not used while hidden
    PanelCamposDestino(w)->hide();
    // Selected in reverse, yet the mapping follows the list: NAME in row 1 comes before TOWN in
    // row 2. These lines hold a field name alone, without "=", as no destination field is known.
    selectOrigins({2, 1});
    bool goOn = false;
    EXPECT_EQ(build(&goOn), QStringList({"NAME", "TOWN"}));
    EXPECT_TRUE(goOn);
    CamposOrigem(w)->clearSelection();
    // An empty mapping here means every field, so nothing is asked and the export may go on.
    EXPECT_TRUE(build(&goOn).isEmpty());
    EXPECT_TRUE(goOn);
    EXPECT_TRUE(script->questions.isEmpty());
}

TEST_F(MappingTest, AMouseDragOfAnOriginEntryRunsTheStartDragHandler) {
    TestWindow& w = *window;
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QWidget* viewport = CamposOrigem(w)->viewport();
    // Two entries selected; the pointer grabs the second, the first one goes.
    selectOrigins({1, 3});
    const QPoint from = CamposOrigem(w)->visualItemRect(originAt(3)).center();
    // A value that no origin field carries, so the check at the end can only pass if the handler
    // has run.
    w.State().DraggedCaption = "stale";
    // The press lands on an entry that is already selected, which leaves the other one selected
    // too. The handler can therefore still find row 1 and take its number, 02.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    // The first move makes the list ready to drag, the second, far enough away, starts the drag.
    QTest::mouseMove(viewport, from + QPoint(0, 1));
    // Qt starts a drag only once the pointer is at least startDragDistance away from the press, so
    // the move goes 10 pixels further than that.
    QTest::mouseMove(viewport, from + QPoint(0, QApplication::startDragDistance() + 10));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, from + QPoint(0, QApplication::startDragDistance() + 10));
    EXPECT_EQ(w.State().DraggedCaption, "02");
    // The drag was a copy or nothing: the origin list keeps every entry.
    EXPECT_EQ(CamposOrigem(w)->topLevelItemCount(), 4);
}
