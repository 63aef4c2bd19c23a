/*
 * Lets the user build an ordered list of fields by moving entries between two lists, the available
 * ones kept alphabetical and the chosen ones in the order they were added. A move copies the texts
 * into new entries of the other list and deletes the old ones, so a field stands in one list at a
 * time. The buttons for single moves note the first selected row, move the selection and then
 * select near that row again; the buttons for all entries copy the list and clear it. Each of
 * these paths ends in SetItem, which also brings the buttons up to date.
 */
#include "forms/order_by/order_by.h"

#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include "forms/common/style.h"

using namespace forms;

namespace {

// An entry of the sorted list: alphabetical, letter case ignored first.
class OrderEntry : public QListWidgetItem {
public:
    using QListWidgetItem::QListWidgetItem;
    // Ignoring case puts "apple" before "Banana", where a plain comparison would put the capital
    // first. Texts that differ in case alone fall back to the plain comparison, so "Name" stands
    // before "name" whatever the order of adding.
    bool operator<(const QListWidgetItem& other) const override {
        const int c = text().compare(other.text(), Qt::CaseInsensitive);
        return c != 0 ? c < 0 : text() < other.text();
    }
};

QListWidget* list(QWidget* parent, const char* name, int left) {
    auto* l = new QListWidget(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(left, 24, 144, 185);
    // A click switches one entry on or off and leaves the others, so several can be moved together
    // without a modifier key.
    l->setSelectionMode(QAbstractItemView::MultiSelection);
    return l;
}

QToolButton* moveButton(QWidget* parent, const char* name, const char* caption, int top, bool enabled) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(QString::fromLatin1(caption));
    // The column from 160 to 184 leaves eight pixels to either list: the left one ends at 8 + 144
    // = 152, the right one starts at 192.
    b->setGeometry(160, top, 24, 24);
    b->setEnabled(enabled);
    return b;
}

}  // namespace

TfrmOrderBy::TfrmOrderBy(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmOrderBy"));
    setWindowTitle(tr("Choose field to apply order"));
    setFont(desktopFont());
    setFixedSize(345, 255);

    SrcLabel = new QLabel(tr("Available Fields"), this);
    SrcLabel->setObjectName(QStringLiteral("SrcLabel"));
    SrcLabel->setGeometry(8, 8, 145, 16);
    DstLabel = new QLabel(tr("Order By"), this);
    DstLabel->setObjectName(QStringLiteral("DstLabel"));
    DstLabel->setGeometry(192, 8, 145, 16);
    SrcList = list(this, "SrcList", 8);
    // SrcList alone sorts. DstList must not, since its row order is the order the user chose.
    SrcList->setSortingEnabled(true);
    DstList = list(this, "DstList", 192);
    IncludeBtn = moveButton(this, "IncludeBtn", ">", 32, true);
    IncAllBtn = moveButton(this, "IncAllBtn", ">>", 64, true);
    // The starting states suit an empty DstList; SetButtons later sets them from the real counts.
    ExcludeBtn = moveButton(this, "ExcludeBtn", "<", 96, false);
    ExAllBtn = moveButton(this, "ExAllBtn", "<<", 128, false);

    OKBtn = new QPushButton(tr("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(181, 220, 75, 25);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    CancelBtn = new QPushButton(tr("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(261, 220, 75, 25);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    connect(IncludeBtn, &QToolButton::clicked, this, [this] { IncludeBtnClick(); });
    connect(ExcludeBtn, &QToolButton::clicked, this, [this] { ExcludeBtnClick(); });
    connect(IncAllBtn, &QToolButton::clicked, this, [this] { IncAllBtnClick(); });
    connect(ExAllBtn, &QToolButton::clicked, this, [this] { ExcAllBtnClick(); });

    setTabOrder(SrcList, DstList);
    setTabOrder(DstList, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
}

void TfrmOrderBy::showEvent(QShowEvent* event) {
    // Centred anew at each showing. With a free area of 1920 by 1040 at the origin the centres are
    // (959, 519) and (172, 127), so the dialog goes to (787, 392).
    if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

// The list takes ownership of the entry. Adding the bare text would make a standard item, which
// lacks the comparison of OrderEntry.
void TfrmOrderBy::AddEntry(QListWidget* List, const QString& Text) { List->addItem(new OrderEntry(Text)); }

void TfrmOrderBy::MoveSelected(QListWidget* List, QListWidget* Items) {
    // From the end, because taking a row shifts those after it: with rows 1 and 3 selected,
    // removing 3 leaves 1 where it was.
    for (int i = List->count() - 1; i >= 0; --i) {
        if (!List->item(i)->isSelected()) continue;
        AddEntry(Items, List->item(i)->text());
        // takeItem hands the entry over to the caller, so it must be deleted here, after its text
        // has been copied.
        delete List->takeItem(i);
    }
}

int TfrmOrderBy::GetFirstSelection(QListWidget* List) const {
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->isSelected()) return i;
    return -1;
}

void TfrmOrderBy::SetItem(QListWidget* List, int Index) {
    List->setFocus();
    // -1 means nothing was selected and becomes the first row. A row past the end becomes the
    // last: of five entries with 3 and 4 moved away, index 3 becomes 2. In an empty list the range
    // test below fails and nothing is selected.
    if (Index == -1) Index = 0;
    else if (Index > List->count() - 1) Index = List->count() - 1;
    if (Index >= 0 && Index < List->count()) List->item(Index)->setSelected(true);
    SetButtons();
}

void TfrmOrderBy::SetButtons() {
    const bool available = SrcList->count() > 0;
    const bool ordered = DstList->count() > 0;
    IncludeBtn->setEnabled(available);
    IncAllBtn->setEnabled(available);
    ExcludeBtn->setEnabled(ordered);
    ExAllBtn->setEnabled(ordered);
}

void TfrmOrderBy::IncludeBtnClick() {
    // Read before the move, which deletes the selected entries. Afterwards the next remaining
    // entry has usually slid into this row, so repeated clicks move one field after another.
    const int index = GetFirstSelection(SrcList);
    MoveSelected(SrcList, DstList);
    SetItem(SrcList, index);
}

void TfrmOrderBy::ExcludeBtnClick() {
    const int index = GetFirstSelection(DstList);
    MoveSelected(DstList, SrcList);
    SetItem(DstList, index);
}

void TfrmOrderBy::IncAllBtnClick() {
    // The fields are appended behind those already chosen, in alphabetical order, and clear() then
    // deletes the originals.
    for (int i = 0; i < SrcList->count(); ++i) AddEntry(DstList, SrcList->item(i)->text());
    SrcList->clear();
    SetItem(SrcList, 0);
}

void TfrmOrderBy::ExcAllBtnClick() {
    // SrcList sorts while entries are added, so the fields return to their alphabetical places
    // whatever order they had here.
    for (int i = 0; i < DstList->count(); ++i) AddEntry(SrcList, DstList->item(i)->text());
    DstList->clear();
    SetItem(DstList, 0);
}
