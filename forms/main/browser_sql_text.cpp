#include "forms/main/browser_sql_text.h"

namespace browser {

bool IsPlainName(const QString& name) {
    if (name.isEmpty()) return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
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

bool HasStatementBreak(const QString& text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char(';')) return true;
        QChar close;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) close = c;
        else if (c == QLatin1Char('[')) close = QLatin1Char(']');
        if (!close.isNull()) {
            // A quote ends at its closing character; a doubled one stands for itself and the
            // scan simply closes and reopens there.
            qsizetype j = text.indexOf(close, i + 1);
            if (j < 0) return false;
            i = j;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
            qsizetype j = text.indexOf(QLatin1Char('\n'), i);
            if (j < 0) return false;
            i = j;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            qsizetype j = text.indexOf(QStringLiteral("*/"), i + 2);
            if (j < 0) return false;
            i = j + 1;
        }
    }
    return false;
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
