// The about box: its texts, its two links, and the keys that close it or do not.
#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "forms/sobre/about_box.h"
#include "forms_fixture.h"

using namespace formstest;

namespace {

// Takes the addresses that the box hands to the desktop, instead of a browser or mail program.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // In the order of arrival, so one comparison checks the addresses, their order and that
    // nothing else was opened.
    QList<QUrl> opened;
public slots:
    // Has to be a slot with this signature, since QDesktopServices calls it by the name given to
    // setUrlHandler.
    void open(const QUrl& url) { opened << url; }
};

// Fixed details, so the expected texts do not depend on the settings.
const TMakerDetails kMaker{"Ana Lima", "https://maker.example.net/tabulark", "ana@maker.example.net"};

}  // namespace

TEST_F(WindowTest, TheAboutBoxNamesTheProductAndTheMaker) {
    TAboutBox box(kMaker);
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(box.windowTitle(), "About ...");
    // 320 by 168 at the least, larger where the font needs it (the screenshot test doubles it).
    EXPECT_GE(box.width(), 320);
    EXPECT_GE(box.height(), 168);
    EXPECT_EQ(box.ProductName->text(), "Tabulark - Standard Version (v1.0)");
    EXPECT_EQ(box.Version->text(), "A Small Database Management Tool");
    EXPECT_EQ(box.Credit->text(), "Developed by Ana Lima");
    EXPECT_EQ(box.Comments->text(), "web site: https://maker.example.net/tabulark");
    EXPECT_EQ(box.Label1->text(), "e-mail: ana@maker.example.net");
    EXPECT_EQ(box.Label2->text(), "Designed to 800x600 - (:p");
    EXPECT_TRUE(box.OKButton->isDefault());

    const TMakerDetails defaults = TMakerDetails::FromSettings();
    // The real values may differ between setups, so this asks only that none of the three is
    // empty.
    EXPECT_FALSE(defaults.Name.isEmpty() || defaults.WebSite.isEmpty() || defaults.EMail.isEmpty());
}

TEST_F(WindowTest, TheLinksOpenThroughTheDesktopAndLeaveTheBoxOpen) {
    UrlCatcher catcher;
    // Without these handlers the clicks below would start a real browser and mail program.
    for (const char* scheme : {"https", "mailto"}) QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    TAboutBox box(kMaker);
    box.show();
    QTest::mouseClick(box.Comments, Qt::LeftButton);
    QTest::mouseClick(box.Label1, Qt::LeftButton);
    // These labels are not links. A click on one that opened something would add an entry to the
    // list compared below.
    for (QLabel* other : {box.ProductName, box.Version, box.Credit, box.Label2})
        QTest::mouseClick(other, Qt::LeftButton);
    // The handlers are global and point at the local catcher, so they must go before it does.
    for (const char* scheme : {"https", "mailto"}) QDesktopServices::unsetUrlHandler(scheme);

    // The label shows a bare mail address; the box has to add the mailto: scheme.
    EXPECT_EQ(catcher.opened, QList<QUrl>({QUrl("https://maker.example.net/tabulark"),
                                           QUrl("mailto:ana@maker.example.net")}));
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(script->errors.isEmpty());
}

TEST_F(WindowTest, EnterClosesTheBoxAndEscapeDoesNot) {
    TAboutBox box(kMaker);
    // The second round shows that the same box can be used again after it was closed.
    for (int showing = 0; showing < 2; ++showing) {
        box.show();
        // A plain QDialog closes on Escape, so staying open is the box's own behaviour.
        QTest::keyClick(&box, Qt::Key_Escape);
        EXPECT_TRUE(box.isVisible());
        QTest::keyClick(&box, Qt::Key_Return);
        EXPECT_FALSE(box.isVisible());
        EXPECT_EQ(box.result(), QDialog::Accepted);
        EXPECT_EQ(box.Credit->text(), "Developed by Ana Lima");  // the same content every time
    }
}

TEST_F(WindowTest, BothAboutItemsShowTheBoxModally) {
    TestWindow& w = createWindow();
    TAboutBox box(kMaker);
    // The window gets this very box, so the pointers recorded by the script can be compared with
    // it.
    w.SetAboutBox(&box);
    Sobre1(w)->trigger();
    Sobre2(w)->trigger();
    // One entry for each menu item, both of them the same object.
    EXPECT_EQ(script->modalShown, std::vector<QDialog*>({&box, &box}));
}

#include "about_box_test.moc"
