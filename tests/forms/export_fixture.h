// What the export page's tests share: the window on the real databases of BrowserTest (SHOP by
// the sqlite3 shell, DEMO by python3-dbf) with the Export page turned to, and the user's steps
// on the page (the table box's list, a choice from it, a drag, the export button).
#pragma once

#include <QString>
#include <QStringList>

#include "browser_fixture.h"

class QTreeWidgetItem;

namespace formstest {

class ExportTest : public BrowserTest {
protected:
    // Opens a table from the tree and turns to the Export page as a click on its tab does.
    void openForExport(const QString& alias, const QString& table);
    // Types the database box's text, opens the table box's list and chooses `table` from it,
    // answering the matching question with `match`.
    void chooseTable(const QString& database, const QString& table, bool match);
    // The destination list's rows, "number|field|type".
    QStringList destinationRows() const;
    QTreeWidgetItem* origin(const QString& name) const;
    QTreeWidgetItem* destination(const QString& name) const;
    // Drags the origin field onto the destination field through the handlers, as the lists
    // call them.
    void drag(const QString& originName, const QString& destinationName);
    // Selects exactly these origin fields.
    void selectOrigin(const QStringList& names);
    // A click on "Export Table".
    void exportNow();
};

}  // namespace formstest
