// A calendar editor for a cell that may be NULL. NULL is its earliest date, shown as the NULL
// text. Typing into it starts from a real value, so that the keys land in the date's sections
// and not in the NULL text; a separator typed after a section that moved on by itself is taken
// as already passed. Its calendar opens at today's month rather than at the NULL date.
#pragma once

#include <QCalendarWidget>
#include <QDate>
#include <QDateTime>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace widgets {

template <class Base>
class TNullableDateEdit : public Base {
public:
    TNullableDateEdit(QWidget* parent, QDate nullDate) : Base(parent), nullDate_(nullDate) {
        Base::setMinimumDate(nullDate);
    }

    bool IsNull() const { return Base::date() == nullDate_; }

    // Called once the popup is enabled: the calendar is made then.
    void WatchCalendar() {
        if (QCalendarWidget* c = Base::calendarWidget()) c->installEventFilter(this);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const QString text = e->text();
        if (IsNull() && !text.isEmpty() && text.at(0).isDigit()) {
            // Midnight of today: the typed keys replace the date from its first section on.
            Base::setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
            Base::setSelectedSection(Base::sectionAt(0));
        }
        if (JustPassed(text)) return;
        Base::keyPressEvent(e);
    }

    // A full section moves on by itself; the separator typed after it then must not skip the next.
    bool JustPassed(const QString& text) const {
        if (text.size() != 1 || text.at(0).isDigit())
            return false;
        const QLineEdit* line = Base::lineEdit();
        const int at = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        return at > 0 && line->text().at(at - 1) == text.at(0);
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        auto* c = qobject_cast<QCalendarWidget*>(watched);
        if (c && e->type() == QEvent::Show && IsNull()) {
            const QDate today = QDate::currentDate();
            c->setCurrentPage(today.year(), today.month());
        }
        return Base::eventFilter(watched, e);
    }

private:
    QDate nullDate_;
};

}  // namespace widgets
