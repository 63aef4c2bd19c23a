// The program's catalogues, embedded under :/i18n: the Portuguese one translates the English
// texts of the window and its dialogs, the English one the Portuguese texts, and each leaves the
// texts of its own language as they are. The other tests run with no catalogue installed.
#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTranslator>
#include <QTreeWidget>
#include <memory>

#include "forms/common/select_directory.h"
#include "forms/order_by/order_by.h"
#include "forms/sobre/about_box.h"
#include "forms_fixture.h"

using namespace formstest;

namespace {

// A catalogue installed for the life of the object.
class Catalogue {
public:
    explicit Catalogue(const QString& language) {
        loaded_ = translator_.load(QStringLiteral(":/i18n/tabulark_") + language + QStringLiteral(".qm"));
        if (loaded_) QCoreApplication::installTranslator(&translator_);
    }
    ~Catalogue() { QCoreApplication::removeTranslator(&translator_); }
    bool loaded() const { return loaded_; }
    QString language() const { return translator_.language(); }

private:
    QTranslator translator_;
    bool loaded_ = false;
};

// Every text that a person reads on the widget and its children, each with where it is, in an
// order that is the same for two widgets built alike.
QList<std::pair<QString, QString>> textsOf(QWidget* root) {
    QList<std::pair<QString, QString>> texts;
    const auto add = [&texts](const QObject* holder, const char* what, const QString& text) {
        if (!text.isEmpty()) texts.append({holder->objectName() + QLatin1Char('.') + QLatin1String(what), text});
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        add(w, "toolTip", w->toolTip());
        if (w->isWindow()) add(w, "windowTitle", w->windowTitle());
        // The standard buttons of a button box are Qt's, translated by Qt's own catalogue.
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && !qobject_cast<QDialogButtonBox*>(b->parentWidget()))
            add(b, "text", b->text());
        if (auto* l = qobject_cast<QLabel*>(w)) add(l, "text", l->text());
        if (auto* g = qobject_cast<QGroupBox*>(w)) add(g, "title", g->title());
        if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i) add(t->widget(i), "tab", t->tabText(i));
        if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            for (int i = 0; i < tree->columnCount(); ++i) add(tree, "header", tree->headerItem()->text(i));
            for (int i = 0; i < tree->topLevelItemCount(); ++i) add(tree, "item", tree->topLevelItem(i)->text(0));
        }
        for (QAction* a : w->actions()) add(a, "text", a->text());
    }
    for (QAction* a : root->findChildren<QAction*>()) add(a, "text", a->text());
    return texts;
}

// Texts that read the same in Portuguese, or are not words: SQL keywords that the editor's menu
// inserts as they are, the navigator's glyphs and the sort dialog's arrows.
bool sameInBothLanguages(const QString& where, const QString& text) {
    static const QStringList keywordItems = {"Select", "From", "Where", "OrderBy", "GroupBy", "Having", "Union"};
    if (keywordItems.contains(where.section(QLatin1Char('.'), 0, 0))) return true;
    static const QStringList same = {"OK", "SQL", "#", "?", "Tabulark"};
    if (same.contains(text)) return true;
    return !text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2}")));
}

// The window and its three dialogs, built afresh.
struct Forms {
    std::unique_ptr<TestWindow> window = std::make_unique<TestWindow>();
    TfrmOrderBy order;
    TAboutBox about{TMakerDetails{"Ana Lima", "https://maker.example.net/", "ana@maker.example.net"}};
    // With the caption that the export page gives it.
    forms::TSelectDirectoryDialog folder{QCoreApplication::translate("TExportPage", "Select Directory"), QStringLiteral("/tmp")};

    QList<std::pair<QString, QString>> texts() {
        QList<std::pair<QString, QString>> all;
        for (QWidget* w : std::initializer_list<QWidget*>{window.get(), &order, &about, &folder}) all += textsOf(w);
        return all;
    }
};

TEST(CatalogueTest, EachCatalogueTranslatesTheOtherLanguagesTexts) {
    struct Case {
        const char* language;
        const char* context;
        const char* source;
        const char* expected;  // nullptr: left as it is
    };
    const Case cases[] = {
        {"pt", "TTreePage", "&Open", "&Abrir"},
        {"pt", "TDataPage", "&Start Trans", "&Iniciar Trans."},
        {"pt", "TSQLPage", "Run SQL (Ctrl+E)", "Executar SQL (Ctrl+E)"},
        {"pt", "TExportPage", "Records refused: %1.", "Registros recusados: %1."},
        {"pt", "TStatusBar", "Result rows: %1 or more", "Linhas do resultado: %1 ou mais"},
        {"pt", "TStatusBar", "Transaction", "Transação"},
        {"pt", "Application", " Tabulark - Standard Version", " Tabulark - Versão Padrão"},
        {"pt", "TExportPage", "Não foi especificada nenhuma correspondência entre campos. A correspondencia será "
                              "baseada na posição dos campos, continuar?", nullptr},
        {"en", "TExportPage", "Não foi especificada nenhuma correspondência entre campos. A correspondencia será "
                              "baseada na posição dos campos, continuar?",
         "No correspondence between fields was specified. The fields will be matched by their position; continue?"},
        {"en", "TTreePage", "&Open", nullptr},
        {"en", "TStatusBar", "Result rows: %1 or more", nullptr},
    };
    for (const Case& c : cases) {
        Catalogue catalogue(QString::fromLatin1(c.language));
        ASSERT_TRUE(catalogue.loaded()) << c.language;
        const QString source = QString::fromUtf8(c.source);
        const QString translated = QCoreApplication::translate(c.context, c.source);
        EXPECT_EQ(translated, c.expected ? QString::fromUtf8(c.expected) : source) << c.language << ": " << c.source;
    }
    EXPECT_EQ(Catalogue(QStringLiteral("en")).language(), "en");
    EXPECT_EQ(Catalogue(QStringLiteral("pt")).language(), "pt_BR");
}

TEST_F(WindowTest, ThePortugueseCatalogueTranslatesEveryTextOfTheWindowAndItsDialogs) {
    const QList<std::pair<QString, QString>> english = Forms().texts();
    Catalogue catalogue(QStringLiteral("pt"));
    ASSERT_TRUE(catalogue.loaded());
    const QList<std::pair<QString, QString>> portuguese = Forms().texts();
    ASSERT_EQ(portuguese.size(), english.size());
    QStringList untranslated;
    for (qsizetype i = 0; i < english.size(); ++i) {
        ASSERT_EQ(portuguese[i].first, english[i].first);
        const QString& text = english[i].second;
        if (portuguese[i].second == text && !sameInBothLanguages(english[i].first, text))
            untranslated << english[i].first + QStringLiteral(": ") + text;
    }
    EXPECT_TRUE(untranslated.isEmpty()) << untranslated.join('\n').toStdString();
    EXPECT_GT(english.size(), 80);  // the walk reached the pages, their menus and the dialogs
}

TEST_F(WindowTest, TheEnglishCatalogueLeavesTheWindowAsItIsAndTranslatesThePortugueseMessages) {
    const QList<std::pair<QString, QString>> asTheyStand = Forms().texts();
    Catalogue catalogue(QStringLiteral("en"));
    ASSERT_TRUE(catalogue.loaded());
    EXPECT_EQ(Forms().texts(), asTheyStand);

    TestWindow& w = createWindow();
    w.ExportPage().CamposDestinoColumnClick(nullptr, 0);
    ASSERT_EQ(script->messages.size(), 1);
    EXPECT_TRUE(script->messages[0].startsWith("The number in this column")) << script->messages[0].toStdString();
}

}  // namespace
