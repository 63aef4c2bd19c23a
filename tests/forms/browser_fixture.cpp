/*
 * Builds two small databases in the test's own directory, names them as the aliases SHOP and DEMO,
 * and opens the main window on them with the sort dialog attached. The setup runs in a fixed
 * order: drivers, data files, alias configuration, window, focus. The helpers then open a table
 * through the tree, as a user would, and turn queries, lists and the grid into plain strings for
 * comparison. Two of them go round the window and read the same files with an outside program, so
 * a result can be checked by a reader that shares no code with the window.
 */
#include "browser_fixture.h"

#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "db/drivers/register.h"
#include "forms/order_by/order_by.h"
#include "tests/support/process.h"
#include "widgets/db_grid_model.h"

namespace formstest {

namespace {

// The blanks in "order items" and "Last Name" call for quoted SQL, while customer takes the plain
// form. The table empty has no rows, for a count of zero.
const char* kShop =
    "CREATE TABLE customer(id INTEGER PRIMARY KEY, name TEXT, city TEXT);"
    "INSERT INTO customer VALUES(1, 'Ana', 'Lisboa'), (2, 'Bernd', 'Koeln'), (3, 'Chloe', 'Lyon'),"
    " (4, 'Diego', 'Lisboa');"
    "CREATE TABLE \"order items\"(n INTEGER, \"Last Name\" VARCHAR(20), city TEXT);"
    "INSERT INTO \"order items\" VALUES(1, 'Zed', 'Porto'), (2, 'Abel', 'Braga'), (3, 'Moss', 'Porto');"
    "CREATE TABLE empty(a INTEGER);";

// The order of the columns gives the field numbers the tests expect: ID is 01, NAME 02, CITY 03
// and AMOUNT 04.
const char* kDemo = R"PY(
import dbf, sys, decimal
t = dbf.Table(sys.argv[1] + '/customer.dbf', 'ID N(6,0); NAME C(20); CITY C(15); AMOUNT N(10,2)', dbf_type='db3')
t.open(dbf.READ_WRITE)
for r in [(1, 'Ana', 'Lisboa', decimal.Decimal('15.75')), (2, 'Bernd', 'Koeln', decimal.Decimal('3.00')),
          (3, 'Chloe', 'Lyon', decimal.Decimal('-4.20'))]:
    t.append(dict(zip(['id', 'name', 'city', 'amount'], r)))
t.close()
)PY";

const char* kDbfRead = R"PY(
import dbfread, sys
for r in dbfread.DBF(sys.argv[1]):
    print('|'.join(str(v) for v in r.values()))
)PY";

}  // namespace

void BrowserTest::SetUp() {
    WindowTest::SetUp();
    // GTEST_SKIP returns from this function only, so a derived SetUp has to ask IsSkipped() before
    // it goes on.
    if (!testsupport::haveProgram("sqlite3")) GTEST_SKIP() << "sqlite3 is not installed";
    if (!testsupport::havePythonModule("dbf") || !testsupport::havePythonModule("dbfread"))
        GTEST_SKIP() << "python3-dbf and dbfread are needed";
    db::RegisterStandardDrivers();
    shopPath = dir.file("shop.sqlite");
    // With -bail the shell stops at the first SQL error and exits non-zero, so a half-built
    // database is noticed here.
    auto made = testsupport::run({"sqlite3", "-bail", shopPath}, kShop);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    demoDir = dir.file("demo");
    std::filesystem::create_directories(demoDir);
    auto written = testsupport::runPython(kDemo, {demoDir});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    writeAliases("[SHOP]\nDRIVER=SQLITE\nPATH=" + shopPath + "\n[DEMO]\nDRIVER=STANDARD\nPATH=" + demoDir + "\n");
    TestWindow& w = createWindow();
    w.runOpenTable = true;
    order = new TfrmOrderBy(&w);
    w.SetOrderByDialog(order);
    w.show();
    QApplication::setActiveWindow(&w);
    // Qt gives the keyboard focus only inside the active window; without this wait the setFocus in
    // openTable could come too early.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

void BrowserTest::TearDown() {
    // A transaction a test left open would outlive the window in the default session.
    if (window && window->DataPage().QueryOrigem().Database() && window->DataPage().QueryOrigem().Database()->InTransaction())
        window->DataPage().QueryOrigem().Database()->Rollback();
    // Comes last, because the rollback above still needs the window.
    WindowTest::TearDown();
}

void BrowserTest::openTable(const QString& alias, const QString& table) {
    select(node({alias}));
    // An alias that already has children is not listed again, so a table created after the listing
    // needs a refresh of the tree first.
    if (node({alias})->childCount() == 0) doubleClick();
    select(node({alias, table}));
    // Without the focus in the tree, the window would take the database from the node but keep the
    // earlier table name.
    TreeView(*window)->setFocus();
    window->SetActivePage(TPage::Data);
    doubleClick();
}

QStringList BrowserTest::lines(db::TQuery& query) {
    QStringList out;
    for (const std::string& l : query.SQL().lines()) out << QString::fromStdString(l);
    return out;
}

QString BrowserTest::dataCaption() const {
    return PageControl(*window)->tabText(PageControl(*window)->indexOf(tsTableData(*window)));
}

QString BrowserTest::exportCaption() const {
    return PageControl(*window)->tabText(PageControl(*window)->indexOf(tsExportar(*window)));
}

QStringList BrowserTest::rows(QTreeWidget* list) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        // Four cells are read whatever the list shows: CamposOrigem has three columns, yet its
        // items carry the size in a fourth cell.
        for (int c = 0; c < 4; ++c) cells << list->topLevelItem(i)->text(c);
        out << cells.join('|');
    }
    return out;
}

QStringList BrowserTest::gridRows() const {
    widgets::TDBGridModel* model = DBGrid(*window)->GridModel();
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c) cells << model->index(r, c).data().toString();
        out << cells.join('|');
    }
    return out;
}

std::string BrowserTest::shop(const std::string& sql) const {
    auto r = testsupport::run({"sqlite3", "-bail", shopPath}, sql);
    // EXPECT rather than ASSERT, since ASSERT cannot return from a function that has a result.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

std::string BrowserTest::dbfRead(const std::string& table) const {
    auto r = testsupport::runPython(kDbfRead, {demoDir + "/" + table});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

}  // namespace formstest
