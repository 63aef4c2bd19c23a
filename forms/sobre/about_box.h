// The about box: a borderless box naming the product and its maker, with a link to the maker's
// web site and one to write the maker an e-mail.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QString>
#include <functional>

class QFrame;
class QPushButton;

// The maker's details shown by the box. Each comes from the settings (group "about": maker,
// website, email) when set there, else from the build's defaults.
struct TMakerDetails {
    QString Name;
    QString WebSite;
    QString EMail;
    static TMakerDetails FromSettings();
};

// A label that reports clicks.
class TLinkLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class TAboutBox : public QDialog {
    // Its texts are translated in the context of its own name.
    Q_DECLARE_TR_FUNCTIONS(TAboutBox)

public:
    explicit TAboutBox(const TMakerDetails& maker = TMakerDetails::FromSettings(), QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Credit = nullptr;
    TLinkLabel* Comments = nullptr;  // the web site
    TLinkLabel* Label1 = nullptr;    // the e-mail address
    QLabel* Label2 = nullptr;
    QPushButton* OKButton = nullptr;

    void CommentsClick(QObject* Sender);
    void Label1Click(QObject* Sender);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TMakerDetails maker_;
};
