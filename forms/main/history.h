// The SQL history's comparisons: an entry is an editor text without the characters 0 to 32 at
// either end, and two texts are the same entry when the user's locale compares them equal
// without regard to letter case.
#pragma once

#include <QString>
#include <QStringList>

namespace sqlhistory {

// The text without characters of codes 0 to 32 (blanks, line breaks, control characters) at
// either end.
QString TrimControls(const QString& text);
// Equal by the user's locale, letter case not counting.
bool SameEntry(const QString& a, const QString& b);
// The position of the first entry that is the same as `text`, or -1.
int Find(const QStringList& history, const QString& text);
// One line of the history's drop-down: the entry's lines joined by blanks, shortened to about
// `width` characters, with '&' doubled so that it shows instead of marking a shortcut.
QString MenuCaption(const QString& entry, int width = 80);

}  // namespace sqlhistory
