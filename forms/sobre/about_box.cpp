/*
 * Lays out the about box, answers its clicks and keys, and reads the maker's details it shows. The
 * constructor keeps a copy of those details and writes them into the labels; the click handlers
 * later build their addresses from the same copy, not from the translated label texts. A link
 * label passes a left click to its OnClick function, which the constructor points at the matching
 * handler. The layouts fix the size during construction, and showEvent centres the box by that
 * size.
 */
#include "forms/sobre/about_box.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>

#include "forms/common/guard.h"
#include "forms/common/style.h"

#ifndef TABULARK_MAKER_NAME
// A definition made earlier, such as a compiler flag, wins; it must be a string literal, since
// QStringLiteral works on it at compile time.
#define TABULARK_MAKER_NAME "the Tabulark team"
#endif
#ifndef TABULARK_MAKER_WEBSITE
#define TABULARK_MAKER_WEBSITE "https://tabulark.example.org/"
#endif
#ifndef TABULARK_MAKER_EMAIL
#define TABULARK_MAKER_EMAIL "tabulark@example.org"
#endif

using namespace forms;

TMakerDetails TMakerDetails::FromSettings() {
    QSettings settings(QStringLiteral("Tabulark"), QStringLiteral("Tabulark"));
    TMakerDetails maker;
    // The default serves only when the key is absent: a name stored as empty text stays empty.
    maker.Name = settings.value(QStringLiteral("about/maker"), QStringLiteral(TABULARK_MAKER_NAME)).toString();
    maker.WebSite = settings.value(QStringLiteral("about/website"), QStringLiteral(TABULARK_MAKER_WEBSITE)).toString();
    maker.EMail = settings.value(QStringLiteral("about/email"), QStringLiteral(TABULARK_MAKER_EMAIL)).toString();
    return maker;
}

// Qt sends the release to the label that took the press even when the pointer has left it, so the
// rect test lets a user drag off to cancel. An unset OnClick is skipped, as calling an empty
// std::function throws.
void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick();
}

namespace {

template <class Label>
Label* label(QWidget* parent, const char* name, const QString& caption) {
    auto* l = new Label(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

}  // namespace

TAboutBox::TAboutBox(const TMakerDetails& maker, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), maker_(maker) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(tr("About ..."));
    setFont(desktopFont(true));
    setModal(true);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);
    Panel1->setFont(desktopFont(true));
    // 320 by 168 pixels at the least; larger fonts and longer texts make the box grow.
    Panel1->setMinimumSize(320, 168);
    paintAsCaption(Panel1);

    ProductName = label<QLabel>(Panel1, "ProductName", tr("Tabulark - Standard Version (v1.0)"));
    Version = label<QLabel>(Panel1, "Version", tr("A Small Database Management Tool"));
    Credit = label<QLabel>(Panel1, "Credit", tr("Developed by ") + maker_.Name);
    Credit->setWordWrap(true);
    Comments = label<TLinkLabel>(Panel1, "Comments", tr("web site: ") + maker_.WebSite);
    Comments->setWordWrap(true);
    Comments->setMinimumWidth(309 - 12);
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Comments->setCursor(Qt::PointingHandCursor);
    Comments->OnClick = guarded([this] { CommentsClick(Comments); });
    Label1 = label<TLinkLabel>(Panel1, "Label1", tr("e-mail: ") + maker_.EMail);
    Label1->setWordWrap(true);
    Label1->setCursor(Qt::PointingHandCursor);
    Label1->OnClick = guarded([this] { Label1Click(Label1); });
    Label2 = label<QLabel>(Panel1, "Label2", tr("Designed to 800x600 - (:p"));

    OKButton = new QPushButton(tr("OK"), Panel1);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setMinimumSize(63, 23);
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    // The texts one under the other from the top left, the last beside the OK button at the
    // bottom right.
    auto* column = new QVBoxLayout(Panel1);
    column->setContentsMargins(12, 8, 10, 10);
    column->setSpacing(6);
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (QLabel* text : {ProductName, Version, Credit, static_cast<QLabel*>(Comments), static_cast<QLabel*>(Label1)})
        column->addWidget(text);
    column->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label2);
    bottom->addStretch(1);
    bottom->addWidget(OKButton);
    column->addLayout(bottom);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Panel1);
    // The box follows its layout's size hint and cannot be resized by hand.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    outer->activate();
}

void TAboutBox::CommentsClick(QObject*) {
    // Nothing is reported when no program takes the address.
    QDesktopServices::openUrl(QUrl(maker_.WebSite));
}

void TAboutBox::Label1Click(QObject*) { QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + maker_.EMail)); }

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    // The box has no cancel button: Escape does nothing.
    if (event->key() == Qt::Key_Escape) {
        // QDialog would answer Escape with reject(), closing the box, so the key must not reach
        // it.
        event->accept();
        return;
    }
    // Other keys still need QDialog, which makes Enter press the default button.
    QDialog::keyPressEvent(event);
}

void TAboutBox::showEvent(QShowEvent* event) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres at every show: a 320 by 168 box in a 1920 by 1040 area at the origin goes to
        // (959, 519) - (159, 83) = (800, 436).
        move(area.center() - rect().center());
    }
    QDialog::showEvent(event);
}
