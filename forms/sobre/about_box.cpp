#include "forms/sobre/about_box.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QUrl>

#include "forms/common/guard.h"
#include "forms/common/style.h"

#ifndef TABULARK_MAKER_NAME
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
    maker.Name = settings.value(QStringLiteral("about/maker"), QStringLiteral(TABULARK_MAKER_NAME)).toString();
    maker.WebSite = settings.value(QStringLiteral("about/website"), QStringLiteral(TABULARK_MAKER_WEBSITE)).toString();
    maker.EMail = settings.value(QStringLiteral("about/email"), QStringLiteral(TABULARK_MAKER_EMAIL)).toString();
    return maker;
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick();
}

namespace {

template <class Label>
Label* label(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    auto* l = new Label(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->move(left, top);
    l->adjustSize();
    return l;
}

}  // namespace

TAboutBox::TAboutBox(const TMakerDetails& maker, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), maker_(maker) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About ..."));
    setFont(desktopFont(true));
    setFixedSize(320, 168);
    setModal(true);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);
    Panel1->setGeometry(0, 0, 320, 168);
    Panel1->setFont(desktopFont(true));
    paintAsCaption(Panel1);

    ProductName = label<QLabel>(Panel1, "ProductName", QStringLiteral("Tabulark - Standard Version (v1.0)"), 12, 10);
    Version = label<QLabel>(Panel1, "Version", QStringLiteral("A Small Database Management Tool"), 12, 34);
    Credit = label<QLabel>(Panel1, "Credit", QStringLiteral("Developed by ") + maker_.Name, 12, 58);
    Credit->setWordWrap(true);
    Comments = label<TLinkLabel>(Panel1, "Comments", QStringLiteral("web site: ") + maker_.WebSite, 12, 82);
    Comments->setWordWrap(true);
    Comments->setFixedSize(309 - 12, 26);
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Comments->setCursor(Qt::PointingHandCursor);
    Comments->OnClick = guarded([this] { CommentsClick(Comments); });
    Label1 = label<TLinkLabel>(Panel1, "Label1", QStringLiteral("e-mail: ") + maker_.EMail, 12, 106);
    Label1->setWordWrap(true);
    Label1->setCursor(Qt::PointingHandCursor);
    Label1->OnClick = guarded([this] { Label1Click(Label1); });
    Label2 = label<QLabel>(Panel1, "Label2", QStringLiteral("Designed to 800x600 - (:p"), 12, 130);

    OKButton = new QPushButton(QStringLiteral("OK"), Panel1);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(247, 133, 63, 23);
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::CommentsClick(QObject*) {
    // Nothing is reported when no program takes the address.
    QDesktopServices::openUrl(QUrl(maker_.WebSite));
}

void TAboutBox::Label1Click(QObject*) { QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + maker_.EMail)); }

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    // The box has no cancel button: Escape does nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAboutBox::showEvent(QShowEvent* event) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    QDialog::showEvent(event);
}
