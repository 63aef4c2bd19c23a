// The window on real databases: an SQLite file written by the sqlite3 shell (SHOP) and a
// directory of dBASE tables written by python3-dbf (DEMO), with the real OpenTable and the sort
// dialog, the window shown so that the tree can hold the focus.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

#include "forms_fixture.h"

#include <ostream>

class TfrmOrderBy;

// Texts in failure messages read as texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
class QTreeWidget;

namespace formstest {

class BrowserTest : public WindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Lists the alias's tables and opens one with a double-click while the tree has the focus.
    void openTable(const QString& alias, const QString& table);
    // The SQL lines of a query.
    static QStringList lines(db::TQuery& query);
    QString dataCaption() const;
    QString exportCaption() const;
    // The rows of a field list, cells joined by '|'.
    static QStringList rows(QTreeWidget* list);
    // The grid's cells, rows by line, cells joined by '|'.
    QStringList gridRows() const;
    // What the sqlite3 shell reads from shop.sqlite.
    std::string shop(const std::string& sql) const;
    // Every record of a dBASE table as dbfread reads it, "v1|v2" per line.
    std::string dbfRead(const std::string& table) const;

    std::string shopPath, demoDir;
    TfrmOrderBy* order = nullptr;  // owned by the window
};

}  // namespace formstest
