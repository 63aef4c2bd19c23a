// The window's status bar: what is in force at a glance. The current database and its driver,
// the open table with its record count, the filter applied to it (which stays in force after the
// filter line above the grid is hidden), "Transaction" while one is open, and the row count of
// the last SQL result. The pages report the facts; the bar only shows them.
#pragma once

#include <QCoreApplication>
#include <QStatusBar>
#include <QString>
#include <cstdint>
#include <optional>

class QLabel;

class TStatusBar : public QStatusBar {
    // Its texts are translated in the context of its own name.
    Q_DECLARE_TR_FUNCTIONS(TStatusBar)

public:
    explicit TStatusBar(QWidget* parent = nullptr);

    void ShowDatabase(const QString& name, const QString& driver);
    // The data page's table opened (or reopened) and closed.
    void ShowTableOpen(const QString& table);
    void ShowTableClosed();
    void ShowRecordCount(std::int64_t count);
    // An empty condition: no filter.
    void ShowFilter(const QString& condition);
    void ShowTransaction(bool open);
    // No value: the last statement returned no rows to show.
    // `all`: the result holds exactly `rows` rows; otherwise at least that many.
    void ShowResultRows(std::optional<std::int64_t> rows, bool all = true);

private:
    // Shows each part that has something to say and hides the rest.
    void refresh();

    QLabel *stDatabase, *stTable, *stRecords, *stFilter, *stTransaction, *stResultRows;
    QString database_, driver_, table_, filter_;
    bool tableOpen_ = false, transaction_ = false;
    std::int64_t records_ = 0;
    std::optional<std::int64_t> resultRows_;
    bool allResultRows_ = true;
};
