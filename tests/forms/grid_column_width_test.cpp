// The grids' fitted column widths in the real window on the demonstration data: every value of
// the first screen shows whole, measured with the font the grid paints it in (italic for NULL),
// and a value wider than the cap leaves its column at the cap. Holds after the table is opened,
// filtered and refreshed, and for the SQL page's result grid.
#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <cmath>

#include "db/drivers/register.h"
#include "forms_fixture.h"
#include "tests/support/process.h"

using namespace formstest;

namespace {

// The font a cell's text is shown in: the grid's own, in italic for NULL.
QFont cellFont(const widgets::TDBGrid& grid, const QModelIndex& index) {
    QFont font = grid.font();
    const QVariant role = index.data(Qt::FontRole);
    if (role.isValid()) font.setItalic(qvariant_cast<QFont>(role).italic());
    return font;
}

// What a cell's text needs: its width in the cell's font against the room the style leaves for
// text in the cell as painted (the column less the grid line, less a check box, less the
// margins), given as the column width that would hold it.
int widthNeeded(const widgets::TDBGrid& grid, const QModelIndex& index) {
    QStyleOptionViewItem option;
    option.initFrom(&grid);
    option.font = cellFont(grid, index);
    option.fontMetrics = QFontMetrics(option.font);
    option.text = index.data(Qt::DisplayRole).toString();
    option.features = QStyleOptionViewItem::HasDisplay;
    if (index.data(Qt::CheckStateRole).isValid()) option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.rect = grid.visualRect(index);
    const QRect textRect = grid.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &grid);
    const int textMargin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    // What the text needs beyond the cell's room, added to the column's width.
    const int room = textRect.width() - 2 * textMargin;
    const int text = static_cast<int>(std::ceil(QFontMetricsF(option.font).horizontalAdvance(option.text)));
    return grid.columnWidth(index.column()) + text - room;
}

// Each cell of the grid's first screen whose value does not show whole, and each column that a
// value wider than the cap leaves at another width than the cap.
QStringList fitFaults(const widgets::TDBGrid& grid) {
    QStringList faults;
    const QAbstractItemModel& model = *grid.model();
    const int lastRow = grid.rowAt(grid.viewport()->height() - 1);
    const int rows = lastRow < 0 ? model.rowCount() : lastRow + 1;
    for (int column = 0; column < model.columnCount(); ++column) {
        const QString title = model.headerData(column, Qt::Horizontal).toString();
        const int width = grid.columnWidth(column);
        int widest = 0;
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = model.index(row, column);
            const int needed = widthNeeded(grid, index);
            widest = std::max(widest, needed);
            // The delegate paints in the model's font role laid over the grid's font.
            const QVariant role = index.data(Qt::FontRole);
            if (role.isValid() && qvariant_cast<QFont>(role).resolve(grid.font()) != cellFont(grid, index))
                faults << QStringLiteral("%1 row %2 is painted in another font than the grid's").arg(title).arg(row);
            if (needed > width && needed <= grid.MaxColumnWidth())
                faults << QStringLiteral("%1 row %2 \"%3\" needs %4 px, its column is %5 px")
                              .arg(title)
                              .arg(row)
                              .arg(index.data().toString())
                              .arg(needed)
                              .arg(width);
        }
        if (widest > grid.MaxColumnWidth() && width != grid.MaxColumnWidth())
            faults << QStringLiteral("%1 holds a value over the cap of %2 px and is %3 px")
                          .arg(title)
                          .arg(grid.MaxColumnWidth())
                          .arg(width);
    }
    return faults;
}

::testing::AssertionResult fitsItsFirstScreen(const widgets::TDBGrid& grid) {
    const QStringList faults = fitFaults(grid);
    if (faults.isEmpty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << faults.join('\n').toStdString();
}

class GridColumnWidthTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        const std::string demo = dir.file("demo");
        const auto made = testsupport::run({TBK_PATH, "samples", demo});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        ::setenv("TABULARK_ALIASES", (demo + "/aliases.ini").c_str(), 1);
        db::RegisterStandardDrivers();
    }

    // The window at its normal size with DEMO's customer table opened from the tree while the
    // given page shows, then the data page shown.
    TestWindow& openCustomerTable(TPage pageAtOpen = TPage::Data) {
        TestWindow& w = createWindow();
        w.runOpenTable = true;
        w.resize(808, 607);
        w.show();
        QApplication::setActiveWindow(&w);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        select(node({"DEMO"}));
        doubleClick();
        select(node({"DEMO", "customer.dbf"}));
        w.SetActivePage(pageAtOpen);
        doubleClick();
        w.SetActivePage(TPage::Data);
        QApplication::processEvents();
        EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
        return w;
    }
};

TEST_F(GridColumnWidthTest, TheDataGridShowsEveryValueOfTheFirstScreenWholeUpToTheCap) {
    TestWindow& w = openCustomerTable();
    widgets::TDBGrid& grid = *DBGrid(w);
    ASSERT_EQ(grid.model()->rowCount(), 5);
    EXPECT_TRUE(fitsItsFirstScreen(grid)) << "after opening";

    // A filter and a refresh open the data query again; the widths are fitted again.
    script->inputAnswers.push_back(QStringLiteral("amount > 0"));
    Filtrartabela1(w)->trigger();
    QApplication::processEvents();
    ASSERT_EQ(grid.model()->rowCount(), 3);
    EXPECT_TRUE(fitsItsFirstScreen(grid)) << "after a filter";
    LimparFiltro1(w)->trigger();
    QApplication::processEvents();
    dbNav(w)->BtnClick(widgets::nbRefresh);
    QApplication::processEvents();
    ASSERT_EQ(grid.model()->rowCount(), 5);
    EXPECT_TRUE(fitsItsFirstScreen(grid)) << "after clearing the filter and a refresh";
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
}

// The data page of a window just started has never been laid out: its grid has no height yet
// when the table opens behind the fields page.
TEST_F(GridColumnWidthTest, ATableOpenedWhileTheDataPageIsHiddenIsFittedToItsFirstScreenToo) {
    widgets::TDBGrid& grid = *DBGrid(openCustomerTable(TPage::Fields));
    ASSERT_EQ(grid.model()->rowCount(), 5);
    EXPECT_TRUE(fitsItsFirstScreen(grid));
}

TEST_F(GridColumnWidthTest, TheSqlResultGridShowsEveryValueOfTheFirstScreenWholeUpToTheCap) {
    TestWindow& w = openCustomerTable();
    w.SetActivePage(TPage::SQL);
    SQL(w)->setPlainText(QStringLiteral("Select name, city, born, notes, notes || notes As twice From customer"));
    sbExecSQL(w)->click();
    QApplication::processEvents();
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    widgets::TDBGrid& grid = *DBGrid2(w);
    ASSERT_EQ(grid.model()->rowCount(), 5);
    EXPECT_TRUE(fitsItsFirstScreen(grid));
}

}  // namespace
