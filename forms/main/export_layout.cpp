// The export page's controls: the band with the two boxes, their buttons, the export button and
// the batch modes; the origin's and the destination's field lists below it; and their menus.
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "forms/common/image_list.h"
#include "forms/common/style.h"
#include "forms/main/export_page.h"
#include "forms/main/page_menus.h"

using namespace forms;

namespace {

// A sunken title strip above a field list.
QLabel* titleStrip(QWidget* parent, const char* name, const QString& caption) {
    // The strip is only a child of the parent here; the caller still has to add it to the panel's
    // layout.
    auto* strip = new QLabel(caption, parent);
    strip->setObjectName(QLatin1String(name));
    strip->setFixedHeight(17);
    strip->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    strip->setFont(desktopFont());
    paintAsCaption(strip);
    return strip;
}

// The layout's height, and its width or more where the font or the language makes the texts
// wider. Called once the widget holds its texts.
void growToText(QWidget* widget, int width, int height) {
    widget->setFixedHeight(height);
    // The size hint is read at this moment, so a text set later would not count. A button laid out
    // at 87 whose hint is 110 gets a minimum of 110.
    widget->setMinimumWidth(std::max(width, widget->sizeHint().width()));
    // Fixed stops the layout from stretching the widget beyond its hint. Where the hint is below
    // the minimum, the minimum wins: a hint of 60 with a width of 87 gives 87.
    widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Returns a panel with an empty vertical layout, which layoutPage fills through layout() with a
// title strip and a list.
QFrame* fieldPanel(QWidget* parent, const char* name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // This width goes twice into the content's minimum width in layoutPage, 4 + 274 + 8 + 274 + 4
    // = 564, so the two places have to change together.
    panel->setFixedWidth(274);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    return panel;
}

}  // namespace

TExportPage::TExportPage(TSharedState& state, TPageHost& host, db::TQuery& origin, QWidget* parent)
    : QWidget(parent), state_(state), host_(host), QueryOrigem(origin) {
    setObjectName(QStringLiteral("tsExportar"));
    // The move gets its two ends once. Choosing another destination later changes only the names
    // set on Table_, in RefillDestination, and these pointers stay as they are.
    BatchMove_.Source = &QueryOrigem;
    BatchMove_.Destination = &Table_;
    BatchMove_.AbortOnKeyViol = false;
    BatchMove_.AbortOnProblem = false;
    // Descriptions and patterns alternate between the bars, and a semicolon separates patterns of
    // one entry: *.db and *.dbf share the first, *.txt is the second.
    OpenDialog.Filter = tr("Paradox Files/DBase |*.db;*.dbf|Text Files|*.txt ");
    // The order matters: createMenus attaches menus to controls made by layoutPage, and
    // connectEvents connects both those controls and the menus' actions.
    layoutPage();
    createMenus();
    connectEvents();
}

// Builds from the outside in: the page holds a scroll area, that holds one content widget, and the
// content stacks the band above the two field lists. Controls that other methods use go into
// members; the rest stay local and live on through their Qt parents.
void TExportPage::layoutPage() {
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setFrameStyle(QFrame::NoFrame);
    // The content follows the page's size down to its own minimum; without this the stretches
    // below would not react to a resized window.
    ScrollBox->setWidgetResizable(true);
    pageLayout->addWidget(ScrollBox);

    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(2);
    // The scroll area takes ownership here, which is why content was created without a parent. Its
    // layout is already set, as a layout added after this call could leave the content invisible.
    ScrollBox->setWidget(content);

    auto* Panel3 = new QFrame(content);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    // The same 129 stands in the content's minimum height, 129 + 200 = 329; a taller band needs
    // both changed.
    Panel3->setFixedHeight(129);
    auto* band = new QGridLayout(Panel3);
    band->setContentsMargins(8, 4, 8, 4);
    band->setHorizontalSpacing(6);
    band->setVerticalSpacing(2);
    auto* Label1 = new QLabel(tr("Database/Directory to Export"), Panel3);
    Label1->setObjectName(QStringLiteral("Label1"));
    cbBancos = new QComboBox(Panel3);
    cbBancos->setObjectName(QStringLiteral("cbBancos"));
    cbBancos->setEditable(true);
    // An alias or a folder path may be typed, and other methods read the box's text, not its
    // index. NoInsert keeps Enter from adding the typed text to the list.
    cbBancos->setInsertPolicy(QComboBox::NoInsert);
    cbBancos->setFixedWidth(237);
    btnDirs = new QPushButton(Glyph(QStringLiteral("directory"), 16), tr("&Directory"), Panel3);
    btnDirs->setObjectName(QStringLiteral("btnDirs"));
    growToText(btnDirs, 87, 25);
    auto* Label2 = new QLabel(tr("Destination Table Name"), Panel3);
    Label2->setObjectName(QStringLiteral("Label2"));
    // This combo box type offers the OnDropDown hook, through which connectEvents has an alias's
    // tables listed when the list opens.
    cbTabela = new TDropDownComboBox(Panel3);
    cbTabela->setObjectName(QStringLiteral("cbTabela"));
    cbTabela->setEditable(true);
    cbTabela->setInsertPolicy(QComboBox::NoInsert);
    cbTabela->setFixedWidth(237);
    cbTabela->setContextMenuPolicy(Qt::CustomContextMenu);
    // The line edit inside an editable combo box receives right clicks itself and would show its
    // standard edit menu, so it needs the policy as well as the box.
    cbTabela->lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
    btnTabela = new QPushButton(Glyph(QStringLiteral("table_grid"), 16), tr("Table"), Panel3);
    btnTabela->setObjectName(QStringLiteral("btnTabela"));
    growToText(btnTabela, 87, 25);
    sbtExporta = new QToolButton(Panel3);
    sbtExporta->setObjectName(QStringLiteral("sbtExporta"));
    sbtExporta->setText(tr("&Export Table"));
    sbtExporta->setIcon(Glyph(QStringLiteral("export"), 16));
    sbtExporta->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    sbtExporta->setFixedSize(237, 25);

    rgBatMode = new QGroupBox(tr("BatchMove Options"), Panel3);
    rgBatMode->setObjectName(QStringLiteral("rgBatMode"));
    auto* modes = new QVBoxLayout(rgBatMode);
    modes->setSpacing(0);
    rgBatModeItems = new QButtonGroup(rgBatMode);
    rgBatModeItems->setObjectName(QStringLiteral("rgBatModeItems"));
    // QT_TR_NOOP only marks the texts for translation; tr() in the loop looks them up.
    const char* const kModes[] = {QT_TR_NOOP("Append Records"), QT_TR_NOOP("Append and Update Records"),
                                  QT_TR_NOOP("Copy Records"), QT_TR_NOOP("Delete Records"), QT_TR_NOOP("Update Records")};
    for (int i = 0; i < 5; ++i) {
        auto* item = new QRadioButton(tr(kModes[i]), rgBatMode);
        // The button's id is its position in kModes. Other methods check buttons by that number, 0
        // for append and 2 for copy, so reordering the texts would change which mode they choose.
        rgBatModeItems->addButton(item, i);
        modes->addWidget(item);
    }
    // Copy checked and the group disabled is the state Limpar1Click returns to; choosing a
    // destination table enables the group.
    rgBatModeItems->button(2)->setChecked(true);
    // Called after the loop so that the hint includes all the radio buttons.
    growToText(rgBatMode, 217, 113);
    rgBatMode->setEnabled(false);

    band->addWidget(Label1, 0, 0);
    band->addWidget(cbBancos, 1, 0);
    band->addWidget(btnDirs, 1, 1);
    band->addWidget(Label2, 2, 0);
    band->addWidget(cbTabela, 3, 0);
    band->addWidget(btnTabela, 3, 1);
    band->addWidget(sbtExporta, 4, 0);
    // Column 2 stays empty and takes the spare width, which pushes the mode group in column 3 to
    // the right edge.
    band->setColumnStretch(2, 1);
    band->addWidget(rgBatMode, 0, 3, 5, 1, Qt::AlignRight | Qt::AlignVCenter);
    contentLayout->addWidget(Panel3);

    auto* lists = new QHBoxLayout;
    lists->setContentsMargins(4, 0, 4, 4);
    auto* PanelCamposOrigem = fieldPanel(content, "PanelCamposOrigem");
    auto* StaticText2 = titleStrip(PanelCamposOrigem, "StaticText2", tr("Origin Table"));
    CamposOrigem = new TDragSourceList(PanelCamposOrigem);
    CamposOrigem->setObjectName(QStringLiteral("CamposOrigem"));
    setUpReportList(CamposOrigem, {{QStringLiteral("#"), 22}, {tr("Field"), 160}, {tr("Type"), 80}});
    // The origin list starts with multiple selection. SetOriginMultiSelect narrows it to one cell
    // once a destination table is chosen, and clearing the destination widens it again.
    CamposOrigem->setSelectionMode(QAbstractItemView::ExtendedSelection);
    CamposOrigem->setDragEnabled(true);
    CamposOrigem->setDragDropMode(QAbstractItemView::DragOnly);
    PanelCamposOrigem->layout()->addWidget(StaticText2);
    PanelCamposOrigem->layout()->addWidget(CamposOrigem);

    // A member, unlike the origin's panel, because other methods show and hide it as destination
    // tables are chosen and cleared.
    PanelCamposDestino = fieldPanel(content, "PanelCamposDestino");
    auto* StaticText1 = titleStrip(PanelCamposDestino, "StaticText1", tr("Destination Table"));
    CamposDestino = new TDropTargetList(PanelCamposDestino);
    CamposDestino->setObjectName(QStringLiteral("CamposDestino"));
    // The "?" column starts empty for each field; MatchFieldNames writes the number of the origin
    // field with the same name into it.
    setUpReportList(CamposDestino, {{QStringLiteral("?"), 22}, {tr("Field"), 160}, {tr("Type"), 80}});
    CamposDestino->setSelectionMode(QAbstractItemView::SingleSelection);
    // The header emits sectionClicked only while its sections are clickable, and connectEvents
    // relies on that signal.
    CamposDestino->header()->setSectionsClickable(true);  // the "?" title explains the column
    CamposDestino->setMouseTracking(true);
    CamposDestino->setStyleSheet(QStringLiteral("QTreeView::item:hover { background: palette(midlight); }"));
    PanelCamposDestino->layout()->addWidget(StaticText1);
    PanelCamposDestino->layout()->addWidget(CamposDestino);

    lists->addWidget(PanelCamposOrigem);
    // Both panels have a fixed width, so this stretch takes the spare room and keeps them at
    // opposite edges.
    lists->addStretch(1);
    lists->addWidget(PanelCamposDestino);
    contentLayout->addLayout(lists, 1);
    // The two lists side by side and 200 pixels high at the least, and wider where the band's
    // texts need it; the scroll area scrolls when the page is smaller.
    content->setMinimumSize(contentLayout->minimumSize().expandedTo(QSize(4 + 274 + 8 + 274 + 4, 129 + 200)));
}

// Each action is kept in a member so that connectEvents can connect it; the menus are then
// attached to controls that must already exist.
void TExportPage::createMenus() {
    PopupMenuComboTabelas = NewPopupMenu(this, "PopupMenuComboTabelas");
    Limpar1 = MenuItem(PopupMenuComboTabelas, "Limpar1", tr("&Clear"));
    PopupMenuCamposDestino = NewPopupMenu(this, "PopupMenuCamposDestino");
    LimparAssociao1 = MenuItem(PopupMenuCamposDestino, "LimparAssociao1", tr("Clear Association"));
    LimparTodos1 = MenuItem(PopupMenuCamposDestino, "LimparTodos1", tr("Clear All"));
    PopupMenuCamposOrigem = NewPopupMenu(this, "PopupMenuCamposOrigem");
    SelecionarTodos1 = MenuItem(PopupMenuCamposOrigem, "SelecionarTodos1", tr("Select All"));
    LimparSeleo1 = MenuItem(PopupMenuCamposOrigem, "LimparSeleo1", tr("Clear Selection"));
    PopUpOn(cbTabela, PopupMenuComboTabelas);
    // The same menu again for the inner line edit, so that "Clear" appears wherever the box is
    // right-clicked.
    PopUpOn(cbTabela->lineEdit(), PopupMenuComboTabelas);
    PopUpOn(CamposDestino, PopupMenuCamposDestino);
    PopUpOn(CamposOrigem, PopupMenuCamposOrigem);
}
