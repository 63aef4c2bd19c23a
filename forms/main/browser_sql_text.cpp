/*
 * Builds the SQL lines that the data page puts into its select and count queries. Table and field
 * names pass one plain-name test, which picks the bare or the quoted form. The select line and the
 * order line must agree on it, since only a quoted table declares the T that quoted fields then
 * refer to.
 */
#include "forms/main/browser_sql_text.h"

#include "db/sql/lexer.h"

namespace browser {

bool IsPlainName(const QString& name) {
    if (name.isEmpty()) return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        // The ranges are ASCII only, so a name with an accented letter counts as not plain and
        // gets quoted.
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
                        u == '$' || u == '.';
        if (!ok) return false;
    }
    return true;
}

QString QuotedName(const QString& name) {
    QString inner = name;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString SelectLine(const QString& table) {
    if (IsPlainName(table)) return QStringLiteral("Select * From ") + table;
    return QStringLiteral("Select * From ") + QuotedName(table) + QStringLiteral(" T");
}

QString CountLine(const QString& table) {
    return QStringLiteral("Select Count(*) From ") + (IsPlainName(table) ? table : QuotedName(table));
}

bool HasStatementBreak(const QString& text, const db::sql::Dialect& dialect) {
    return db::sql::HasStatementBreak(text.toStdString(), dialect);
}

QString FilterLine(const QString& filter) { return QStringLiteral("WHERE ") + filter; }

QString OrderEntry(const QString& field, bool tableIsQuoted) {
    if (IsPlainName(field)) return field;
    return (tableIsQuoted ? QStringLiteral("T.") : QString()) + QuotedName(field);
}

QString OrderLine(const QStringList& fields, bool tableIsQuoted) {
    QString list;
    for (const QString& field : fields) {
        if (!list.isEmpty()) list += QStringLiteral(", ");
        list += OrderEntry(field, tableIsQuoted);
    }
    return list.isEmpty() ? EmptySlot() : QStringLiteral(" Order By ") + list;
}

}  // namespace browser
