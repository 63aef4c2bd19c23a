/*
 * Decides when two editor texts count as the same history entry and how an entry reads in a menu.
 * SameEntry and Find build the same collator, so they agree on equality. Neither of them trims, so
 * a text that still has outer blanks is compared with them.
 */
#include "forms/main/history.h"

#include <QCollator>
#include <QLocale>

namespace sqlhistory {

namespace {

// The user's locale; English when it is "C", which has no linguistic comparison of its own.
QCollator caseBlindCollator() {
    QLocale locale;
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

bool isTrimmed(QChar c) { return c.unicode() <= 32; }

}  // namespace

QString TrimControls(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text[begin])) ++begin;
    while (end > begin && isTrimmed(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

bool SameEntry(const QString& a, const QString& b) { return caseBlindCollator().compare(a, b) == 0; }

int Find(const QStringList& history, const QString& text) {
    const QCollator collator = caseBlindCollator();
    for (qsizetype i = 0; i < history.size(); ++i)
        if (collator.compare(history[i], text) == 0) return static_cast<int>(i);
    return -1;
}

QString MenuCaption(const QString& entry, int width) {
    QString line = entry;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // The cut comes before '&' is doubled, so it cannot split a pair. At width 80, 81 characters
    // become the first 80 and an ellipsis.
    if (line.size() > width) line = line.left(width) + QChar(0x2026);
    line.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return line;
}

}  // namespace sqlhistory
