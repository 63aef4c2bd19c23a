// The main window on the demonstration data, shown offscreen at the scale that ctest sets
// (QT_SCALE_FACTOR 1 or 2). Each page is grabbed to a PNG under build/screenshots, kept for a
// person to look at, and checked for what a layout fault shows whatever the machine's fonts:
// controls outside the window or their parent, siblings of one layout on top of each other,
// texts wider than their button or label, a blank image. The run at scale 2 has the logical
// geometry of the run at scale 1, and an image of twice the pixels.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QRadioButton>
#include <QSet>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextStream>
#include <QTranslator>
#include <QToolButton>
#include <QTreeWidget>

#include "db/drivers/register.h"
#include "forms/sobre/about_box.h"
#include "forms_fixture.h"
#include "tests/support/process.h"

using namespace formstest;

namespace {

double scale() { return qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble(); }
QString scaleName() { return QStringLiteral("scale%1").arg(scale()); }
QString outputDir() { return QStringLiteral(TABULARK_BINARY_DIR "/screenshots"); }

// A control's text as drawn: mnemonic ampersands gone, "&&" shown as one.
QString drawnText(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

int textWidth(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The widget's names from the window down, unnamed ancestors left out: "Panel1/PageControl/...".
QString pathOf(const QWidget* widget, const QWidget* top) {
    QStringList names;
    for (const QWidget* w = widget; w && w != top; w = w->parentWidget())
        if (!w->objectName().isEmpty()) names.prepend(w->objectName());
    return names.join(QLatin1Char('/'));
}

bool isOwnControl(const QWidget* w) { return !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")); }

// Whether the widget is the content of a scroll area, which may be larger than the area shows.
bool isScrolledContent(const QWidget* w) {
    const QWidget* parent = w->parentWidget();
    const auto* area = parent ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
    return area && area->viewport() == parent;
}

// Whether the widget lies in a scroll area's content, where scrolling reaches what the window
// does not show.
bool isInScrolledContent(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (isScrolledContent(w)) return true;
    return false;
}

// The visible widgets a layout places, through its nested layouts.
void placedWidgets(const QLayout* layout, QList<QWidget*>& out) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget(); w && w->isVisible() && !w->geometry().isEmpty()) out << w;
        if (const QLayout* inner = item->layout()) placedWidgets(inner, out);
    }
}

void noOverlap(const QList<QWidget*>& siblings, const QWidget* top, QStringList& faults) {
    for (int i = 0; i < siblings.size(); ++i)
        for (int j = i + 1; j < siblings.size(); ++j)
            if (siblings[i]->geometry().intersects(siblings[j]->geometry()))
                faults << QStringLiteral("%1 overlaps %2").arg(pathOf(siblings[i], top), pathOf(siblings[j], top));
}

// A text that its control cuts off: what it needs beside what it has.
void textFits(const QWidget* w, const QWidget* top, QStringList& faults) {
    const QFontMetrics metrics(w->font());
    int needed = 0, has = 0;
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->wordWrap() || label->textFormat() == Qt::RichText || label->text().isEmpty()) return;
        text = label->text();
        needed = textWidth(metrics, text);
        has = label->contentsRect().width() - 2 * label->margin();
    } else if (const auto* radio = qobject_cast<const QRadioButton*>(w)) {
        text = radio->text();
        needed = radio->sizeHint().width();
        has = radio->width();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        const auto* tool = qobject_cast<const QToolButton*>(w);
        if (button->text().isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()))
            return;
        text = drawnText(button->text());
        needed = textWidth(metrics, text) + (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
        has = button->width() - 4;  // a little room each side for the frame
    } else if (const auto* tabs = qobject_cast<const QTabBar*>(w)) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i)) continue;
            if (tabs->tabRect(i).width() < textWidth(metrics, drawnText(tabs->tabText(i))))
                faults << QStringLiteral("tab \"%1\" is cut off").arg(tabs->tabText(i));
        }
        return;
    } else {
        return;
    }
    if (needed > has)
        faults << QStringLiteral("%1: \"%2\" needs %3 pixels, has %4").arg(pathOf(w, top), text).arg(needed).arg(has);
}

// Every layout fault of the shown top-level widget, and its controls' geometry for the comparison
// between scales.
QStringList layoutFaults(QWidget* top, QStringList* geometry = nullptr) {
    QStringList faults;
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* w : widgets) {
        if (!w->isVisible()) continue;
        textFits(w, top, faults);
        if (const QLayout* layout = w->layout()) {
            QList<QWidget*> placed;
            placedWidgets(layout, placed);
            noOverlap(placed, top, faults);
        }
        if (const auto* splitter = qobject_cast<const QSplitter*>(w)) {
            QList<QWidget*> panes;
            for (int i = 0; i < splitter->count(); ++i)
                if (splitter->widget(i)->isVisible()) panes << splitter->widget(i);
            noOverlap(panes, top, faults);
        }
        if (w == top || !isOwnControl(w)) continue;
        const QRect inTop(w->mapTo(top, QPoint(0, 0)), w->size());
        if (!isInScrolledContent(w) && !top->rect().contains(inTop)) faults << pathOf(w, top) + QStringLiteral(" lies outside the window");
        if (!isScrolledContent(w) && !w->parentWidget()->rect().contains(w->geometry()))
            faults << pathOf(w, top) + QStringLiteral(" lies outside its parent");
        if (geometry) {
            const QRect r = inTop;
            *geometry << QStringLiteral("%1 %2,%3 %4x%5").arg(pathOf(w, top)).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        }
    }
    return faults;
}

// Grabs the widget to build/screenshots/<name>-<scale>.png and checks the image: the scale's
// pixels, and more than a few colours (a blank or unpainted window has one or two).
void grabAndCheck(QWidget* top, const QString& name) {
    const QPixmap pixmap = top->grab();
    EXPECT_EQ(pixmap.devicePixelRatio(), scale()) << name.toStdString();
    EXPECT_EQ(pixmap.size(), top->size() * scale()) << name.toStdString();
    const QImage image = pixmap.toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 16; y += 3)
        for (int x = 0; x < image.width() && colours.size() < 16; x += 3) colours.insert(image.pixel(x, y));
    EXPECT_GE(colours.size(), 16) << name.toStdString() << " looks blank";
    const QString file = QStringLiteral("%1/%2-%3.png").arg(outputDir(), name, scaleName());
    EXPECT_TRUE(QDir().mkpath(outputDir()) && image.save(file)) << file.toStdString();
}

class ScreenshotTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        const std::string demo = dir.file("demo");
        const auto made = testsupport::run({TBK_PATH, "samples", demo});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        ::setenv("TABULARK_ALIASES", (demo + "/aliases.ini").c_str(), 1);
        db::RegisterStandardDrivers();
    }

    // The window shown at the Part's size with DEMO's customer table open and the tree expanded.
    TestWindow& showWindowOnTheDemonstrationData() {
        TestWindow& w = createWindow();
        w.runOpenTable = true;
        w.resize(808, 607);
        w.show();
        QApplication::setActiveWindow(&w);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        select(node({"DEMO"}));
        doubleClick();
        select(node({"DEMO", "customer.dbf"}));
        TreeView(w)->setFocus();
        w.SetActivePage(TPage::Data);
        doubleClick();
        EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
        EXPECT_GT(DBGrid(w)->model()->rowCount(), 0);
        TreeView(w)->expandAll();
        return w;
    }

    // Shows each page, checks its layout and grabs it as <prefix>-<page>; returns the controls'
    // geometry page by page.
    QStringList checkEveryPage(TestWindow& w, const QString& prefix) {
        QStringList geometry;
        const std::pair<TPage, const char*> pages[] = {
            {TPage::Fields, "fields"}, {TPage::Data, "data"}, {TPage::Export, "export"}, {TPage::SQL, "sql"}};
        for (const auto& [page, name] : pages) {
            w.SetActivePage(page);
            QApplication::processEvents();
            QStringList pageGeometry;
            const QStringList faults = layoutFaults(&w, &pageGeometry);
            EXPECT_TRUE(faults.isEmpty()) << prefix.toStdString() << " " << name << " page:\n"
                                          << faults.join('\n').toStdString();
            grabAndCheck(&w, prefix + QLatin1Char('-') + QLatin1String(name));
            geometry << QStringLiteral("[%1]").arg(QLatin1String(name)) << pageGeometry;
        }
        return geometry;
    }
};

TEST_F(ScreenshotTest, EveryPageOfTheWindowIsLaidOutWithinItselfAtThisScale) {
    ASSERT_TRUE(scale() == 1 || scale() == 2) << "QT_SCALE_FACTOR is " << scale();
    const QStringList geometry = checkEveryPage(showWindowOnTheDemonstrationData(), QStringLiteral("window"));

    // The logical geometry is the same at every scale: scale 1 writes it, scale 2 compares.
    const QString file1 = outputDir() + QStringLiteral("/window-geometry-scale1.txt");
    if (scale() == 1) {
        QFile out(file1);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
        QTextStream(&out) << geometry.join('\n') << '\n';
    } else {
        QFile in(file1);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly | QIODevice::Text)) << "the run at scale 1 wrote no geometry";
        const QStringList atScale1 = QString::fromUtf8(in.readAll()).trimmed().split(QLatin1Char('\n'));
        EXPECT_EQ(geometry, atScale1) << geometry.join('\n').toStdString();
    }
}

// Portuguese texts are longer than English ones: the window holds them as well.
TEST_F(ScreenshotTest, ThePortugueseWindowIsLaidOutWithinItselfToo) {
    QTranslator portuguese;
    ASSERT_TRUE(portuguese.load(QStringLiteral(":/i18n/tabulark_pt.qm")));
    QCoreApplication::installTranslator(&portuguese);
    checkEveryPage(showWindowOnTheDemonstrationData(), QStringLiteral("window-pt"));
    window.reset();
    QCoreApplication::removeTranslator(&portuguese);
}

TEST_F(ScreenshotTest, TheAboutBoxHoldsItsTextsAtThisScaleAndAtADoubledFont) {
    const TMakerDetails maker{"the Tabulark team", "https://tabulark.example.org/", "tabulark@example.org"};
    const QFont normal = QApplication::font();
    for (const double grow : {1.0, 2.0}) {
        QFont font = normal;
        font.setPointSizeF(normal.pointSizeF() * grow);
        QApplication::setFont(font);
        TAboutBox box(maker);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        EXPECT_GE(box.width(), 320);
        EXPECT_GE(box.height(), 168);
        const QStringList faults = layoutFaults(&box);
        EXPECT_TRUE(faults.isEmpty()) << "font x" << grow << ":\n" << faults.join('\n').toStdString();
        grabAndCheck(&box, QStringLiteral("about-font%1").arg(grow));
    }
    QApplication::setFont(normal);
}

}  // namespace
