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

QListWidget* list(QWidget* parent, const char* name, int left) {
    auto* l = new QListWidget(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(left, 24, 144, 185);
    l->setSelectionMode(QAbstractItemView::MultiSelection);
    return l;
}

QToolButton* moveButton(QWidget* parent, const char* name, const char* caption, int top, bool enabled) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(QString::fromLatin1(caption));
    b->setGeometry(160, top, 24, 24);
    b->setEnabled(enabled);
    return b;
}

}  // namespace

TfrmOrderBy::TfrmOrderBy(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmOrderBy"));
    setWindowTitle(QStringLiteral("Choose field to apply order"));
    setFont(pixelFont(QStringLiteral("Verdana"), 11));
    setFixedSize(345, 255);

    SrcLabel = new QLabel(QStringLiteral("Available Fields"), this);
    SrcLabel->setObjectName(QStringLiteral("SrcLabel"));
    SrcLabel->setGeometry(8, 8, 145, 16);
    DstLabel = new QLabel(QStringLiteral("Order By"), this);
    DstLabel->setObjectName(QStringLiteral("DstLabel"));
    DstLabel->setGeometry(192, 8, 145, 16);
    SrcList = list(this, "SrcList", 8);
    SrcList->setSortingEnabled(true);
    DstList = list(this, "DstList", 192);
    IncludeBtn = moveButton(this, "IncludeBtn", ">", 32, true);
    IncAllBtn = moveButton(this, "IncAllBtn", ">>", 64, true);
    ExcludeBtn = moveButton(this, "ExcludeBtn", "<", 96, false);
    ExAllBtn = moveButton(this, "ExAllBtn", "<<", 128, false);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(181, 220, 75, 25);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(261, 220, 75, 25);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(SrcList, DstList);
    setTabOrder(DstList, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
}

void TfrmOrderBy::showEvent(QShowEvent* event) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}
