// The grid over a live SQLite query: rows fetched as they scroll into view, the current row
// following the dataset both ways, cell edits that put the dataset in edit state and reach the
// file, NULL apart from empty text, read-only results, and the grid's keys.
#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "widgets/db_grid.h"
#include "widgets/db_grid_model.h"
#include "widgets_fixture.h"

using widgetstest::LiveTable;

namespace {

const char* kPeople =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER NOT NULL DEFAULT 0, born DATE, vip BOOLEAN);"
    "INSERT INTO t VALUES(1, 'ann', 3, '1990-05-01', 1), (2, 'bob', 5, NULL, 0), (3, NULL, 7, NULL, NULL);";

const char* kBig =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, v INTEGER);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
    " INSERT INTO t SELECT i, i * 2 FROM n;";

struct Grid {
    explicit Grid(LiveTable& table) {
        grid.SetDataSource(&table.source);
        grid.resize(400, 300);
        grid.show();
    }
    widgets::TDBGridModel& model() { return *grid.GridModel(); }
    QString text(int row, int column) { return model().index(row, column).data().toString(); }
    widgets::TDBGrid grid;
};

// The cell editor open in the grid: a calendar editor, or else a line edit.
QWidget* openEditor(QWidget& grid) {
    if (auto* dt = grid.findChild<QDateTimeEdit*>()) return dt;
    return grid.findChild<QLineEdit*>();
}

}  // namespace

TEST(DBGrid, ABigTableIsReadOnlyAsFarAsItIsShown) {
    LiveTable table(kBig);
    Grid g(table);
    table.query.Open();
    QApplication::processEvents();
    EXPECT_FALSE(table.query.AllFetched());
    EXPECT_LT(g.model().rowCount(), 1000);
    EXPECT_EQ(g.text(0, 1), "2");

    // Scrolling to the bottom of what is known fetches the next rows, not all of them.
    const int before = g.model().rowCount();
    g.grid.verticalScrollBar()->setValue(g.grid.verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_GT(g.model().rowCount(), before);
    EXPECT_LT(g.model().rowCount(), 5000);

    // The last record: the grid stands on it without being told of every row before it.
    table.query.Last();
    EXPECT_EQ(g.model().RecordOf(g.grid.currentIndex().row()), 99999);
    EXPECT_EQ(g.text(g.grid.currentIndex().row(), 0), "100000");
    EXPECT_LE(g.model().rowCount(), widgets::TDBGridModel::kDefaultWindowRows);
    EXPECT_EQ(g.model().headerData(g.grid.currentIndex().row(), Qt::Vertical).toString(), QString::fromUtf8("\u25B6"));
    table.query.First();
    EXPECT_EQ(g.model().Offset(), 0);
    EXPECT_EQ(g.grid.currentIndex().row(), 0);
    EXPECT_TRUE(table.errors.isEmpty()) << table.errors.join('\n').toStdString();
}

TEST(DBGrid, TheWindowOfShownRecordsSlidesWithTheScrollBarAndTheCurrentRecord) {
    LiveTable table(kBig);
    Grid g(table);
    g.model().SetWindowRows(1000);
    table.query.Open();
    QScrollBar* bar = g.grid.verticalScrollBar();
    for (int i = 0; i < 20 && g.model().rowCount() < 1000; ++i) {
        bar->setValue(bar->maximum());
        QApplication::processEvents();
    }
    ASSERT_EQ(g.model().rowCount(), 1000);
    EXPECT_EQ(g.model().Offset(), 0);

    // Past the end of the window: it moves on by half, and the last record seen stays in sight.
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    EXPECT_EQ(g.model().Offset(), 499);
    const int seen = g.model().RowOf(999);
    ASSERT_GE(seen, 0);
    EXPECT_EQ(g.text(seen, 0), "1000");
    EXPECT_GE(g.grid.rowAt(g.grid.viewport()->height() - 1), seen - 1);
    // And back at the top.
    bar->setValue(bar->minimum());
    QApplication::processEvents();
    EXPECT_EQ(g.model().Offset(), 0);

    // The window goes where the current record goes; a click moves the dataset by record.
    table.query.Last();
    EXPECT_EQ(g.model().Offset(), 99499);
    EXPECT_EQ(g.model().rowCount(), 501);
    EXPECT_EQ(g.grid.currentIndex().row(), 500);
    EXPECT_EQ(g.model().headerData(500, Qt::Vertical).toString(), QString::fromUtf8("\u25B6"));
    g.grid.setCurrentIndex(g.model().index(0, 1));
    EXPECT_EQ(table.query.CurrentIndex(), 99499);
    EXPECT_EQ(table.query.FieldByName("id").AsInteger(), 99500);
    // An edit lands on the record the row shows.
    EXPECT_TRUE(g.model().setData(g.model().index(1, 1), QString("-1")));
    table.query.Post();
    EXPECT_TRUE(table.errors.isEmpty()) << table.errors.join('\n').toStdString();
    EXPECT_EQ(table.shell("select v from t where id = 99501;"), "-1\n");
}

TEST(DBGrid, TheCurrentRowAndTheCurrentRecordFollowEachOther) {
    LiveTable table(kPeople);
    Grid g(table);
    table.query.Open();
    EXPECT_EQ(g.grid.currentIndex().row(), 0);
    table.query.Next();
    EXPECT_EQ(g.grid.currentIndex().row(), 1);
    g.grid.setCurrentIndex(g.model().index(2, 1));
    EXPECT_EQ(table.query.CurrentIndex(), 2);
    EXPECT_EQ(table.query.FieldByName("id").AsInteger(), 3);
    // Closing empties the grid; reopening stands on the first row again.
    table.query.Close();
    EXPECT_EQ(g.model().rowCount(), 0);
    EXPECT_EQ(g.model().columnCount(), 0);
    table.query.Open();
    EXPECT_EQ(g.model().columnCount(), 5);
    EXPECT_EQ(g.grid.currentIndex().row(), 0);
    EXPECT_EQ(g.model().headerData(1, Qt::Horizontal).toString(), "name");
}

TEST(DBGrid, NullIsShownApartFromEmptyTextAndEachReachesTheFileAsItself) {
    LiveTable table(kPeople);
    Grid g(table);
    table.query.Open();
    // Row 3 has a NULL name: greyed and italic "(null)".
    const QModelIndex nullName = g.model().index(2, 1);
    EXPECT_EQ(nullName.data().toString(), "(null)");
    EXPECT_TRUE(nullName.data(Qt::FontRole).value<QFont>().italic());
    EXPECT_TRUE(nullName.data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(g.model().index(0, 1).data(Qt::FontRole).isValid());

    // Typing nothing into a text cell stores an empty string, not NULL.
    EXPECT_TRUE(g.model().setData(nullName, QString("")));
    EXPECT_EQ(table.query.State(), db::dsEdit);
    EXPECT_EQ(g.model().headerData(2, Qt::Vertical).toString(), "I");
    table.query.Post();
    // Shift+Delete sets a cell to NULL.
    g.grid.setCurrentIndex(g.model().index(0, 1));
    QTest::keyClick(&g.grid, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(table.query.State(), db::dsEdit);
    table.query.Post();
    EXPECT_TRUE(table.errors.isEmpty()) << table.errors.join('\n').toStdString();
    EXPECT_EQ(table.shell("select id, quote(name) from t order by id;"), "1|NULL\n2|'bob'\n3|''\n");
}

TEST(DBGrid, EditingACellPutsTheDatasetInEditStateAndPostWritesTheRow) {
    LiveTable table(kPeople);
    Grid g(table);
    table.query.Open();
    EXPECT_TRUE(g.model().flags(g.model().index(0, 2)) & Qt::ItemIsEditable);
    // An unchanged value leaves the record alone.
    EXPECT_TRUE(g.model().setData(g.model().index(1, 2), QString("5")));
    EXPECT_EQ(table.query.State(), db::dsBrowse);

    EXPECT_TRUE(g.model().setData(g.model().index(1, 2), QString("12")));
    EXPECT_EQ(table.query.State(), db::dsEdit);
    EXPECT_EQ(table.query.CurrentIndex(), 1);
    EXPECT_TRUE(g.model().setData(g.model().index(1, 3), QDate(2000, 1, 2)));
    // The boolean is a check box.
    EXPECT_EQ(g.model().index(1, 4).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(g.model().index(2, 4).data(Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);
    EXPECT_TRUE(g.model().setData(g.model().index(1, 4), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(g.text(1, 2), "12");

    // Moving to another row posts the edited one, as the dataset does.
    g.grid.setCurrentIndex(g.model().index(0, 0));
    EXPECT_EQ(table.query.State(), db::dsBrowse);
    EXPECT_TRUE(table.errors.isEmpty()) << table.errors.join('\n').toStdString();
    EXPECT_EQ(table.shell("select qty, born, vip from t where id = 2;"), "12|2000-01-02|1\n");
}

TEST(DBGrid, ABadValueIsReportedAndARejectedPostKeepsTheRowBeingEdited) {
    LiveTable table(kPeople);
    Grid g(table);
    table.query.Open();
    EXPECT_FALSE(g.model().setData(g.model().index(0, 2), QString("many")));
    EXPECT_EQ(table.errors, QStringList({"'many' is not a valid integer for the field qty."}));
    EXPECT_EQ(table.query.State(), db::dsBrowse);
    EXPECT_EQ(g.text(0, 2), "3");

    // qty is NOT NULL: the engine refuses the post when the grid moves on.
    table.errors.clear();
    g.model().SetNull(g.model().index(0, 2));
    ASSERT_EQ(table.query.State(), db::dsEdit);
    g.grid.setCurrentIndex(g.model().index(2, 2));
    ASSERT_EQ(table.errors.size(), 1);
    EXPECT_TRUE(table.errors[0].contains("NOT NULL")) << table.errors[0].toStdString();
    EXPECT_EQ(table.query.State(), db::dsEdit);
    EXPECT_EQ(table.query.CurrentIndex(), 0);
    EXPECT_EQ(g.grid.currentIndex().row(), 0);
    table.query.Cancel();
    EXPECT_EQ(g.text(0, 2), "3");
    EXPECT_EQ(table.shell("select qty from t where id = 1;"), "3\n");
}

TEST(DBGrid, AResultThatCannotBeLiveIsShownReadOnly) {
    LiveTable table(kPeople, "select name, qty * 2 as double_qty from t");
    Grid g(table);
    table.query.Open();
    ASSERT_FALSE(table.query.CanModify());
    EXPECT_FALSE(g.model().flags(g.model().index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(g.text(1, 1), "10");
    g.grid.setCurrentIndex(g.model().index(0, 0));
    QTest::keyClick(&g.grid, Qt::Key_Insert);
    QTest::keyClick(&g.grid, Qt::Key_Delete, Qt::ShiftModifier);
    g.grid.setCurrentIndex(g.model().index(2, 0));
    QTest::keyClick(&g.grid, Qt::Key_Down);  // no new row on the last one either
    EXPECT_EQ(table.query.State(), db::dsBrowse);
    EXPECT_EQ(g.model().rowCount(), 3);
    EXPECT_TRUE(table.errors.isEmpty());
}

TEST(DBGrid, KeysInsertCancelAndDeleteAfterTheQuestion) {
    LiveTable table(kPeople);
    Grid g(table);
    table.query.Open();
    g.grid.setFocus();
    g.grid.setCurrentIndex(g.model().index(1, 1));

    QTest::keyClick(&g.grid, Qt::Key_Insert);
    EXPECT_EQ(table.query.State(), db::dsInsert);
    EXPECT_EQ(g.model().rowCount(), 4);
    EXPECT_EQ(g.model().headerData(1, Qt::Vertical).toString(), "*");
    QTest::keyClick(&g.grid, Qt::Key_Escape);
    EXPECT_EQ(table.query.State(), db::dsBrowse);
    EXPECT_EQ(g.model().rowCount(), 3);

    table.answers = {false, true};
    QTest::keyClick(&g.grid, Qt::Key_Delete, Qt::ControlModifier);  // declined
    EXPECT_EQ(table.shell("select count(*) from t;"), "3\n");
    QTest::keyClick(&g.grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(table.questions, QStringList({"Delete record?", "Delete record?"}));
    EXPECT_EQ(table.shell("select group_concat(id) from t;"), "1,3\n");
    EXPECT_EQ(g.model().rowCount(), 2);
    EXPECT_EQ(g.text(1, 0), "3");
}

TEST(DBGrid, TypingIntoACellEditorAndLeavingTheRowWritesTheRecord) {
    LiveTable table(kPeople);
    Grid g(table);
    table.query.Open();
    g.grid.setFocus();
    const QModelIndex cell = g.model().index(0, 1);
    g.grid.setCurrentIndex(cell);
    g.grid.edit(cell);
    auto* editor = g.grid.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "ann");
    editor->setText("anna");
    g.grid.setCurrentIndex(g.model().index(1, 1));  // commits the editor, then posts the row
    EXPECT_TRUE(table.errors.isEmpty()) << table.errors.join('\n').toStdString();
    EXPECT_EQ(table.query.State(), db::dsBrowse);
    EXPECT_EQ(table.shell("select name from t where id = 1;"), "anna\n");
}

// Down on the last row starts a new row after it; Down again on that row, untouched, adds no
// other, and Up drops it. A row given a value is written when Down starts the next one, also
// from an open cell editor. An empty table gets its first row the same way.
TEST(DBGrid, DownOnTheLastRowAppendsARowAndAnUntouchedOneIsDropped) {
    LiveTable table(kPeople);
    Grid g(table);
    table.query.Open();
    g.grid.setFocus();
    g.grid.setCurrentIndex(g.model().index(2, 1));

    QTest::keyClick(&g.grid, Qt::Key_Down);
    EXPECT_EQ(table.query.State(), db::dsInsert);
    EXPECT_EQ(g.model().rowCount(), 4);
    EXPECT_EQ(g.grid.currentIndex().row(), 3);
    EXPECT_EQ(g.model().headerData(3, Qt::Vertical).toString(), "*");
    QTest::keyClick(&g.grid, Qt::Key_Down);
    EXPECT_EQ(g.model().rowCount(), 4);
    QTest::keyClick(&g.grid, Qt::Key_Up);
    EXPECT_EQ(table.query.State(), db::dsBrowse);
    EXPECT_EQ(g.model().rowCount(), 3);
    EXPECT_EQ(g.grid.currentIndex().row(), 2);
    EXPECT_EQ(table.shell("select count(*) from t;"), "3\n");

    QTest::keyClick(&g.grid, Qt::Key_Down);
    const QModelIndex name = g.model().index(3, 1);
    g.grid.setCurrentIndex(name);
    g.grid.edit(name);
    auto* editor = g.grid.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("dan");
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_TRUE(table.errors.isEmpty()) << table.errors.join('\n').toStdString();
    EXPECT_EQ(table.query.State(), db::dsInsert);
    EXPECT_EQ(g.model().rowCount(), 5);
    EXPECT_EQ(table.shell("select id, name, qty from t where id > 3;"), "4|dan|0\n");
    QTest::keyClick(&g.grid, Qt::Key_Escape);
    EXPECT_EQ(g.model().rowCount(), 4);

    table.shell("delete from t;");
    table.query.Refresh();
    EXPECT_EQ(g.model().rowCount(), 0);
    QTest::keyClick(&g.grid, Qt::Key_Down);
    EXPECT_EQ(table.query.State(), db::dsInsert);
    EXPECT_EQ(g.model().rowCount(), 1);
}

TEST(DBGrid, ColumnsFitTheirTitleAndFirstScreenOfValuesWithinTheCap) {
    // Short and long names, a text longer than any cap, and in row 500 (far below the first
    // screen) a long value in the short column.
    LiveTable table(
        "CREATE TABLE t(id INTEGER PRIMARY KEY, short TEXT, long TEXT, note TEXT);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600)"
        " INSERT INTO t SELECT i, 'Ann', 'Emma Charlotte Duerre Watson', printf('%.300c', 'x') FROM n;"
        "UPDATE t SET short = printf('%.60c', 'y') WHERE id = 500;");
    Grid g(table);
    table.query.Open();
    QApplication::processEvents();
    QHeaderView* header = g.grid.horizontalHeader();
    const int cap = g.grid.MaxColumnWidth();
    const int shortWidth = header->sectionSize(1), longWidth = header->sectionSize(2);
    EXPECT_GT(longWidth, shortWidth);
    // The long name shows whole.
    EXPECT_GE(longWidth, g.grid.fontMetrics().horizontalAdvance("Emma Charlotte Duerre Watson"));
    // The short column is as wide as its title needs, not as the value far below.
    EXPECT_LT(shortWidth, g.grid.fontMetrics().horizontalAdvance(QString(60, 'y')));
    EXPECT_GE(shortWidth, header->fontMetrics().horizontalAdvance("short"));
    EXPECT_EQ(header->sectionSize(3), cap);
    for (int column = 0; column < g.model().columnCount(); ++column) EXPECT_LE(header->sectionSize(column), cap) << column;
    EXPECT_TRUE(table.errors.isEmpty()) << table.errors.join('\n').toStdString();
}

// A NULL date, time or timestamp cell takes the keys typed into its editor, and Enter writes the
// value typed; the calendar of a NULL cell opens at today's month.
TEST(DBGrid, TypingIntoANullDateTimeOrTimestampCellWritesTheTypedValue) {
    const struct {
        int column;
        const char* keys;
        const char* stored;
    } cases[] = {
        {1, "2001-02-03", "2001-02-03\n"},
        {2, "04:05:06", "04:05:06\n"},
        {3, "2001-02-03 04:05:06", "2001-02-03 04:05:06\n"},
    };
    const char* columns[] = {"id", "d", "tm", "ts"};
    for (const auto& c : cases) {
        SCOPED_TRACE(columns[c.column]);
        LiveTable table(
            "CREATE TABLE t(id INTEGER PRIMARY KEY, d DATE, tm TIME, ts TIMESTAMP);"
            "INSERT INTO t VALUES(1, NULL, NULL, NULL), (2, NULL, NULL, NULL);");
        Grid g(table);
        table.query.Open();
        g.grid.setFocus();
        const QModelIndex cell = g.model().index(0, c.column);
        g.grid.setCurrentIndex(cell);
        g.grid.edit(cell);
        QWidget* editor = openEditor(g.grid);
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, QString::fromLatin1(c.keys));
        QTest::keyClick(editor, Qt::Key_Return);
        g.grid.setCurrentIndex(g.model().index(1, c.column));  // posts the row
        EXPECT_TRUE(table.errors.isEmpty()) << table.errors.join('\n').toStdString();
        EXPECT_EQ(table.shell(std::string("select ") + columns[c.column] + " from t where id = 1;"), c.stored);
    }
}

TEST(DBGrid, TheCalendarOfANullDateCellOpensAtTodaysMonthAndEnterKeepsNull) {
    LiveTable table(
        "CREATE TABLE t(id INTEGER PRIMARY KEY, d DATE, ts TIMESTAMP);"
        "INSERT INTO t VALUES(1, NULL, NULL), (2, NULL, NULL);");
    Grid g(table);
    table.query.Open();
    for (int column : {1, 2}) {
        SCOPED_TRACE(column);
        const QModelIndex cell = g.model().index(0, column);
        g.grid.setCurrentIndex(cell);
        g.grid.edit(cell);
        auto* editor = qobject_cast<QDateTimeEdit*>(openEditor(g.grid));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), "(null)");
        QCalendarWidget* calendar = editor->calendarWidget();
        ASSERT_NE(calendar, nullptr);
        QTest::mouseClick(editor, Qt::LeftButton, {}, editor->rect().center() + QPoint(editor->width() / 2 - 4, 0));
        const QDate today = QDate::currentDate();
        EXPECT_TRUE(calendar->isVisible());
        EXPECT_EQ(calendar->yearShown(), today.year());
        EXPECT_EQ(calendar->monthShown(), today.month());
        calendar->window()->hide();
        QTest::keyClick(editor, Qt::Key_Return);
        g.grid.setCurrentIndex(g.model().index(1, column));
        EXPECT_TRUE(table.errors.isEmpty()) << table.errors.join('\n').toStdString();
        EXPECT_EQ(table.shell("select count(*) from t where d is null and ts is null;"), "2\n");
    }
}
