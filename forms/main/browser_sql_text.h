// The SQL texts of the data page: the select and count lines of an opened table, the filter
// line and the sort line. Names go into SQL in a form that cannot change what the statement
// does: a name made only of letters, digits, '_', '$' and '.' stands as it is (customer.db);
// any other name is quoted with its own double quotes doubled ("order items.db").
#pragma once

#include <QString>
#include <QStringList>
#include <string>

#include "db/sql/dialect.h"

namespace browser {

// Letters, digits, '_', '$' and '.' only (and not empty).
bool IsPlainName(const QString& name);
// The name between double quotes, its own double quotes doubled.
QString QuotedName(const QString& name);

// Line 0 of the data query: "Select * From customer.db", or "Select * From "order items.db" T"
// for a quoted name, which declares the correlation name T.
QString SelectLine(const QString& table);
// Line 0 of the count query: the same without the correlation name.
QString CountLine(const QString& table);

// True when the text ends a statement: a ';' outside literals and comments as the database's
// dialect reads them (PostgreSQL nests comments, SQLite does not). A filter is one condition of
// the data query; text after a ';' would run as statements of its own.
bool HasStatementBreak(const QString& text, const db::sql::Dialect& dialect);

// Line 1 (the filter slot) for a filter text: "WHERE " and the text; the empty slot is " ".
QString FilterLine(const QString& filter);
inline QString EmptySlot() { return QStringLiteral(" "); }

// One entry of the order list. A plain field name stands as it is; any other is quoted, with
// the prefix "T." when the table's select line declares T.
QString OrderEntry(const QString& field, bool tableIsQuoted);
// Line 2 (the order slot): " Order By " and the entries joined by ", "; " " when there are none.
QString OrderLine(const QStringList& fields, bool tableIsQuoted);

}  // namespace browser
