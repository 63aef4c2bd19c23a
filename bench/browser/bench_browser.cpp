// Times the data page on one table, in a process of its own so that its peak memory is the
// table's alone:
//   bench_browser make DIR ROWS            writes DIR/shop.sqlite (table t) and DIR/files/t.dbf
//   bench_browser open DIR ALIAS TABLE     opens the table in the window and moves to the last record
// "open" prints: open-seconds last-seconds model-rows count-caption peak-RSS-KiB cpu-seconds
// count-seconds (the count query alone, run again afterwards on the same connection)
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/support/process_stats.h"
#include "db/core/session.h"
#include "db/drivers/register.h"
#include "forms/main/data_page.h"
#include "forms/main/main_form.h"
#include "widgets/db_grid.h"
#include "widgets/db_grid_model.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void writeAliases(const std::string& dir) {
    std::ofstream(dir + "/aliases.ini") << "[BSHOP]\nDRIVER=SQLITE\nPATH=" << dir << "/shop.sqlite\n[BFILES]\nDRIVER=STANDARD\nPATH="
                                        << dir << "/files\n";
}

// The same rows into an SQLite table and a dBASE table, through each driver's bulk path.
int make(const std::string& dir, long rows) {
    std::filesystem::create_directories(dir + "/files");
    writeAliases(dir);
    { std::ofstream(dir + "/shop.sqlite"); }
    db::TSession session;
    session.SetConfigPath(dir + "/aliases.ini");
    std::vector<db::TFieldDef> fields(4);
    fields[0] = {1, "ID", db::ftInteger, 0, 0, false};
    fields[1] = {2, "NAME", db::ftString, 20, 0, false};
    fields[2] = {3, "CITY", db::ftString, 15, 0, false};
    fields[3] = {4, "AMOUNT", db::ftFloat, 0, 0, false};
    const std::vector<std::string> names = {"ID", "NAME", "CITY", "AMOUNT"};
    const char* cities[] = {"Lisboa", "Porto", "Koeln", "Lyon", "Braga"};
    for (const auto& [alias, table] : {std::pair{"BSHOP", "t"}, std::pair{"BFILES", "t.dbf"}}) {
        db::Connection& c = session.OpenDatabase(alias).connection();
        c.createTable(table, fields);
        std::vector<db::Row> batch;
        for (long i = 1; i <= rows; ++i) {
            batch.push_back({db::Value::integer(i), db::Value::string("name " + std::to_string(i)),
                             db::Value::string(cities[i % 5]), db::Value::real(static_cast<double>(i) / 4)});
            if (batch.size() == 10000 || i == rows) {
                c.appendRows(table, names, batch);
                batch.clear();
            }
        }
    }
    return 0;
}

QTreeWidgetItem* child(QTreeWidgetItem* parent, const QString& text) {
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text) return parent->child(i);
    return nullptr;
}

// A control of the window by its object name.
template <class T>
T* control(const TfrmTabulark& w, const char* name) {
    return w.findChild<T*>(QString::fromLatin1(name));
}

// Paints the grid now, which reads every row it shows.
void showScreen(TfrmTabulark& w) {
    QApplication::processEvents();
    control<widgets::TDBGrid>(w, "DBGrid")->viewport()->repaint();
}

int open(const std::string& dir, const QString& alias, const QString& table) {
    qputenv("TABULARK_ALIASES", QByteArray::fromStdString(dir + "/aliases.ini"));
    TfrmTabulark w;
    w.resize(1024, 768);
    w.show();
    QTreeWidgetItem* aliasNode = child(control<QTreeWidget>(w, "TreeView")->topLevelItem(0), alias);
    if (!aliasNode) {
        std::cerr << "no alias " << alias.toStdString() << "\n";
        return 1;
    }
    control<QTreeWidget>(w, "TreeView")->setCurrentItem(aliasNode);
    control<QAction>(w, "Abrir1")->trigger();
    QTreeWidgetItem* tableNode = child(aliasNode, table);
    if (!tableNode) {
        std::cerr << "no table " << table.toStdString() << "\n";
        return 1;
    }
    control<QTreeWidget>(w, "TreeView")->setCurrentItem(tableNode);
    w.State().CurrentTable = table;  // as the tree with the focus would name it
    w.SetActivePage(TPage::Data);
    showScreen(w);

    const double cpu0 = benchsupport::CpuSeconds();
    auto start = Clock::now();
    control<QAction>(w, "Abrir1")->trigger();  // OpenTable
    showScreen(w);
    const double openSeconds = seconds(start);
    auto* pages = control<QTabWidget>(w, "PageControl");
    const QString caption = pages->tabText(pages->indexOf(control<QWidget>(w, "tsTableData")));
    if (!w.DataPage().QueryOrigem().Active()) {
        std::cerr << "the table did not open\n";
        return 1;
    }

    start = Clock::now();
    control<widgets::TDBNavigator>(w, "dbNav")->BtnClick(widgets::nbLast);
    showScreen(w);
    const double lastSeconds = seconds(start);
    const double cpu = benchsupport::CpuSeconds() - cpu0;
    const int shown = control<widgets::TDBGrid>(w, "DBGrid")->GridModel()->rowCount();
    const long peak = benchsupport::PeakRssKiB();

    db::TQuery count;
    count.SetDatabaseName(alias.toStdString());
    count.SQL().Add(w.DataPage().qryRecCount().SQL()[0]);
    start = Clock::now();
    count.Open();
    (void)count.Fields(0).AsInteger();
    const double countSeconds = seconds(start);
    std::printf("%.4f %.4f %d %s %ld %.4f %.4f\n", openSeconds, lastSeconds, shown,
                caption.section(QLatin1Char(' '), -1).toStdString().c_str(), peak, cpu, countSeconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "make") {
        db::RegisterStandardDrivers();
        return make(argv[2], std::atol(argv[3]));
    }
    if (argc >= 5 && std::string(argv[1]) == "open") {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        db::RegisterStandardDrivers();
        return open(argv[2], QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    }
    std::cerr << "usage: bench_browser make DIR ROWS | open DIR ALIAS TABLE\n";
    return 2;
}
