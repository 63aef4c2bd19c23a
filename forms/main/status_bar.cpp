/*
 * Holds the last facts reported to the bar and derives the labels from them. Each Show method
 * stores its values and calls refresh(), which recomputes every part from the stored fields, so
 * reports may come in any order.
 */
#include "forms/main/status_bar.h"

#include <QLabel>

namespace {

// The bar is the label's parent and deletes it. The text can be selected with the mouse, so the
// user can copy it.
QLabel* addPart(QStatusBar* bar, const char* name) {
    auto* part = new QLabel(bar);
    part->setObjectName(QString::fromLatin1(name));
    part->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->addWidget(part);
    return part;
}

}  // namespace

// Parts stand in the order they are added. refresh() uses all six pointers, so it must come last.
TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("StatusBar"));
    stDatabase = addPart(this, "stDatabase");
    stTable = addPart(this, "stTable");
    stRecords = addPart(this, "stRecords");
    stFilter = addPart(this, "stFilter");
    stTransaction = addPart(this, "stTransaction");
    stResultRows = addPart(this, "stResultRows");
    refresh();
}

void TStatusBar::ShowDatabase(const QString& name, const QString& driver) {
    database_ = name;
    driver_ = driver;
    refresh();
}

void TStatusBar::ShowTableOpen(const QString& table) {
    table_ = table;
    tableOpen_ = true;
    refresh();
}

// Only the flag changes: name, count and filter keep their values while their parts are hidden.
void TStatusBar::ShowTableClosed() {
    tableOpen_ = false;
    refresh();
}

void TStatusBar::ShowRecordCount(std::int64_t count) {
    records_ = count;
    refresh();
}

void TStatusBar::ShowFilter(const QString& condition) {
    filter_ = condition;
    refresh();
}

void TStatusBar::ShowTransaction(bool open) {
    transaction_ = open;
    refresh();
}

void TStatusBar::ShowResultRows(std::optional<std::int64_t> rows, bool all) {
    resultRows_ = rows;
    allResultRows_ = all;
    refresh();
}

void TStatusBar::refresh() {
    // Hidden parts are also emptied, so no old text stays in the label.
    const auto show = [](QLabel* part, bool shown, const QString& text) {
        part->setText(shown ? text : QString());
        part->setVisible(shown);
    };
    show(stDatabase, !database_.isEmpty(),
         driver_.isEmpty() ? database_ : QStringLiteral("%1 (%2)").arg(database_, driver_));
    show(stTable, tableOpen_, tr("Table: ") + table_);
    show(stRecords, tableOpen_, tr("Records: ") + QString::number(records_));
    // A filter is told only while the table it applies to is open.
    show(stFilter, tableOpen_ && !filter_.isEmpty(), tr("Filter: ") + filter_);
    show(stTransaction, transaction_, tr("Transaction"));
    // The text is built even when the part will be hidden, hence value_or(0). With 500 rows and
    // `all` false it reads "Result rows: 500 or more".
    show(stResultRows, resultRows_.has_value(),
         (allResultRows_ ? tr("Result rows: %1") : tr("Result rows: %1 or more")).arg(resultRows_.value_or(0)));
}
