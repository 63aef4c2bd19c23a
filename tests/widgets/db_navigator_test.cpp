// The navigator: which buttons are enabled in which state, the order of a press (before-action,
// the action, the click event), the delete question, and a post that takes what is still in a
// cell editor.
#include <QLineEdit>

#include "widgets/db_grid.h"
#include "widgets/db_grid_model.h"
#include "widgets/db_navigator.h"
#include "widgets_fixture.h"

using widgetstest::LiveTable;
using namespace widgets;

namespace {

const char* kThree =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
    "INSERT INTO t VALUES(1, 'a'), (2, 'b'), (3, 'c');";

// The enabled buttons as a string: "F P N L I D E S C R", '-' where disabled.
std::string enabled(const TDBNavigator& nav) {
    const char* letters = "FPNLIDESCR";
    std::string s;
    for (int i = 0; i < TDBNavigator::kButtonCount; ++i)
        s += nav.button(static_cast<TNavigateBtn>(i))->isEnabled() ? letters[i] : '-';
    return s;
}

struct Nav {
    explicit Nav(LiveTable& table) {
        nav.SetDataSource(&table.source);
        nav.BeforeAction = [this](TNavigateBtn b) {
            log.push_back("before " + std::to_string(b));
            if (stopBefore == b) throw widgetstest::SilentStop();
        };
        nav.OnClick = [this](TNavigateBtn b) { log.push_back("click " + std::to_string(b)); };
    }
    TDBNavigator nav;
    std::vector<std::string> log;
    int stopBefore = -1;
};

}  // namespace

TEST(DBNavigator, ButtonsFollowWhatTheDatasetCanDo) {
    LiveTable table(kThree);
    Nav n(table);
    EXPECT_EQ(enabled(n.nav), "----------");  // closed
    table.query.Open();
    EXPECT_EQ(enabled(n.nav), "--NLIDE--R");  // on the first record
    table.query.Next();
    EXPECT_EQ(enabled(n.nav), "FPNLIDE--R");
    table.query.Last();
    EXPECT_EQ(enabled(n.nav), "FP--IDE--R");
    table.query.Edit();
    EXPECT_EQ(enabled(n.nav), "FP---D-SCR");
    table.query.Cancel();
    table.query.Close();
    table.query.SQL().Clear();
    table.query.SQL().Add("select id + 1 from t");  // read-only
    table.query.Open();
    EXPECT_EQ(enabled(n.nav), "--NL-----R");
    table.query.Close();
    table.query.SQL().Clear();
    table.query.SQL().Add("select * from t where 0");  // empty and live
    table.query.Open();
    EXPECT_EQ(enabled(n.nav), "----I----R");
}

TEST(DBNavigator, APressRunsBeforeActionTheActionAndTheClickEventInThatOrder) {
    LiveTable table(kThree);
    Nav n(table);
    table.query.Open();
    n.nav.BtnClick(nbNext);
    EXPECT_EQ(table.query.CurrentIndex(), 1);
    EXPECT_EQ(n.log, (std::vector<std::string>{"before 2", "click 2"}));

    // A silent stop in before-action stops the action and the click event.
    n.log.clear();
    n.stopBefore = nbLast;
    n.nav.BtnClick(nbLast);
    EXPECT_EQ(table.query.CurrentIndex(), 1);
    EXPECT_EQ(n.log, (std::vector<std::string>{"before 3"}));
    EXPECT_TRUE(table.errors.isEmpty());

    // A disabled button does nothing at all.
    n.log.clear();
    n.nav.BtnClick(nbPost);
    EXPECT_TRUE(n.log.empty());
}

TEST(DBNavigator, DeleteAsksAndTheClickEventFollowsEvenWhenDeclined) {
    LiveTable table(kThree);
    Nav n(table);
    table.query.Open();
    table.answers = {false, true};
    n.nav.BtnClick(nbDelete);
    EXPECT_EQ(table.questions, QStringList({"Delete record?"}));
    EXPECT_EQ(n.log, (std::vector<std::string>{"before 5", "click 5"}));
    EXPECT_EQ(table.shell("select count(*) from t;"), "3\n");
    n.nav.BtnClick(nbDelete);
    EXPECT_EQ(table.shell("select group_concat(id) from t;"), "2,3\n");

    // Without the question the record goes at once.
    n.nav.ConfirmDelete = false;
    n.nav.BtnClick(nbDelete);
    EXPECT_EQ(table.questions.size(), 2);
    EXPECT_EQ(table.shell("select group_concat(id) from t;"), "3\n");
}

TEST(DBNavigator, AFailedActionIsReportedAndNoClickEventFollows) {
    LiveTable table(kThree);
    Nav n(table);
    table.query.Open();
    n.nav.BtnClick(nbInsert);  // name is NOT NULL and stays unset
    n.log.clear();
    n.nav.BtnClick(nbPost);
    EXPECT_EQ(n.log, (std::vector<std::string>{"before 7"}));
    ASSERT_EQ(table.errors.size(), 1);
    EXPECT_TRUE(table.errors[0].contains("NOT NULL")) << table.errors[0].toStdString();
    EXPECT_EQ(table.query.State(), db::dsInsert);
    n.nav.BtnClick(nbCancel);
    EXPECT_EQ(table.query.State(), db::dsBrowse);
    EXPECT_EQ(table.shell("select count(*) from t;"), "3\n");
}

TEST(DBNavigator, PostTakesWhatIsStillInACellEditor) {
    LiveTable table(kThree);
    Nav n(table);
    widgets::TDBGrid grid;
    grid.SetDataSource(&table.source);
    grid.show();
    table.query.Open();
    n.nav.BtnClick(nbInsert);
    const QModelIndex name = grid.GridModel()->index(0, 1);
    grid.setCurrentIndex(name);
    grid.edit(name);
    auto* editor = grid.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("new");
    n.nav.BtnClick(nbPost);
    EXPECT_TRUE(table.errors.isEmpty()) << table.errors.join('\n').toStdString();
    EXPECT_EQ(table.query.State(), db::dsBrowse);
    EXPECT_EQ(table.shell("select name from t where id = 4;"), "new\n");

    // Refresh reads the rows again: a change made by another program shows.
    table.shell("update t set name = 'changed' where id = 1;");
    n.nav.BtnClick(nbFirst);
    n.nav.BtnClick(nbRefresh);
    EXPECT_EQ(grid.GridModel()->index(0, 1).data().toString(), "changed");
}
