// The hourglass cursor for as long as the guard lives; the previous cursor comes back on every
// path out of the scope, also when an exception leaves it. Guards nest.
#pragma once

#include <QApplication>
#include <QCursor>

namespace forms {

class THourGlass {
public:
    THourGlass() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~THourGlass() { QApplication::restoreOverrideCursor(); }
    THourGlass(const THourGlass&) = delete;
    THourGlass& operator=(const THourGlass&) = delete;
};

}  // namespace forms
