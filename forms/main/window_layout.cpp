// The window's arrangement: the tree beside the pages, and the "Fields" and "Data" pages.
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "forms/main/main_form.h"
#include "forms/common/style.h"

using namespace forms;

void TfrmTabulark::layoutWindow() {
    setWindowTitle(QStringLiteral("Tabulark"));
    setFont(pixelFont(QStringLiteral("Verdana"), 11));
    setGeometry(10, 28, 808, 607);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    setCentralWidget(Splitter1);

    TreeView = new QTreeWidget(Splitter1);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setColumnCount(1);
    TreeView->setIndentation(19);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView->setDragEnabled(true);
    TreeView->setDragDropMode(QAbstractItemView::DragOnly);
    TreeView->setFont(pixelFont(QStringLiteral("Verdana"), 9));
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    keepSelectionVisible(TreeView);
    // The tree sorts only when asked to (AlphaSort); an item keeps its place when added.
    TreeView->setSortingEnabled(false);

    Panel1 = new QFrame(Splitter1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* panel1Layout = new QVBoxLayout(Panel1);
    panel1Layout->setContentsMargins(1, 1, 1, 1);
    panel1Layout->setSpacing(0);

    pnlTableName = new QLabel(Panel1);
    pnlTableName->setObjectName(QStringLiteral("pnlTableName"));
    pnlTableName->setFixedHeight(19);
    pnlTableName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont bold = pixelFont(QStringLiteral("Verdana"), 11);
    bold.setBold(true);
    pnlTableName->setFont(bold);
    paintAsCaption(pnlTableName);
    panel1Layout->addWidget(pnlTableName);

    PageControl = new QTabWidget(Panel1);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->tabBar()->setAttribute(Qt::WA_Hover);
    panel1Layout->addWidget(PageControl);

    tsFieldsList = layoutFieldsPage();
    tsTableData = layoutDataPage();
    tsExportar = layoutExportPage();
    tsSQL = layoutSQLPage();
    PageControl->addTab(tsFieldsList, QStringLiteral("Fields"));
    PageControl->addTab(tsTableData, QStringLiteral("Data"));
    PageControl->addTab(tsExportar, QStringLiteral("Export"));
    PageControl->addTab(tsSQL, QStringLiteral("SQL"));
    // A tab control always shows one of its tabs; "no page active" is a blank page whose tab is
    // hidden, so that no visible tab is chosen and the page area is empty.
    tsNone_ = new QWidget;
    tsNone_->setObjectName(QStringLiteral("tsNone"));
    PageControl->addTab(tsNone_, QString());
    PageControl->setTabVisible(PageControl->indexOf(tsNone_), false);
    // The layout stores "SQL" as the active page; start-up turns to "Fields".
    PageControl->setCurrentWidget(tsSQL);

    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({225, 808 - 225 - 3});
}

QWidget* TfrmTabulark::layoutFieldsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsFieldsList"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    FieldList = new QTreeWidget(page);
    FieldList->setObjectName(QStringLiteral("FieldList"));
    setUpReportList(FieldList, {{QStringLiteral("#"), 22},
                                {QStringLiteral("Field Name"), 160},
                                {QStringLiteral("Field Type"), 80},
                                {QStringLiteral("Field Size"), 75}});
    FieldList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FieldList->setDragEnabled(true);
    FieldList->setDragDropMode(QAbstractItemView::DragOnly);
    layout->addWidget(FieldList);
    return page;
}

QWidget* TfrmTabulark::layoutDataPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsTableData"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel6 = new QWidget(page);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    Panel6->setFixedHeight(33);
    auto* bar = new QHBoxLayout(Panel6);
    bar->setContentsMargins(4, 4, 4, 4);
    bar->setSpacing(4);
    dbNav = new widgets::TDBNavigator(Panel6);
    dbNav->setObjectName(QStringLiteral("dbNav"));
    dbNav->SetDataSource(&DataSource);
    bar->addWidget(dbNav);
    auto transButton = [&](const char* name, const char* caption, bool enabled) {
        auto* b = new QToolButton(Panel6);
        b->setObjectName(QLatin1String(name));
        b->setText(QString::fromLatin1(caption));
        b->setFixedSize(75, 25);
        b->setEnabled(enabled);
        bar->addWidget(b);
        return b;
    };
    btnStartTrans = transButton("btnStartTrans", "&Start Trans", true);
    btnCommit = transButton("btnCommit", "&Commit", false);
    btnRollBack = transButton("btnRollBack", "&Rollback", false);
    bar->addStretch(1);
    layout->addWidget(Panel6);

    Panel5 = new QWidget(page);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    auto* panel5Layout = new QVBoxLayout(Panel5);
    panel5Layout->setContentsMargins(0, 0, 0, 0);
    panel5Layout->setSpacing(0);
    Filtro = new QPlainTextEdit(Panel5);
    Filtro->setObjectName(QStringLiteral("Filtro"));
    Filtro->setFixedHeight(13);
    Filtro->setFrameStyle(QFrame::NoFrame);
    Filtro->setReadOnly(true);
    Filtro->setLineWrapMode(QPlainTextEdit::WidgetWidth);  // a long filter wraps; the memo grows
    Filtro->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Filtro->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Filtro->setFont(pixelFont(QStringLiteral("Verdana"), 9));
    Filtro->setBackgroundRole(QPalette::Button);
    Filtro->viewport()->setBackgroundRole(QPalette::Button);
    Filtro->document()->setDocumentMargin(0);
    panel5Layout->addWidget(Filtro);
    DBGrid = new widgets::TDBGrid(Panel5);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->SetDataSource(&DataSource);
    DBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    panel5Layout->addWidget(DBGrid, 1);
    layout->addWidget(Panel5, 1);
    return page;
}
