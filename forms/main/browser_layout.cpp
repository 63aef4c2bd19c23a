// The data page's controls (the navigator and the transaction buttons above, the filter line
// and the grid below), the grid's popup menu, and the wiring of the page's events. Every handler
// runs through the window's guard.
#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "forms/common/dialogs.h"
#include "forms/common/guard.h"
#include "forms/common/style.h"
#include "forms/main/data_page.h"
#include "forms/main/page_menus.h"
#include "widgets/db_grid.h"

using namespace forms;

TDataPage::TDataPage(TSharedState& state, TPageHost& host, TTreePage& tree, QWidget* parent)
    : QWidget(parent), state_(state), host_(host), tree_(tree) {
    setObjectName(QStringLiteral("tsTableData"));
    QueryOrigem_.RequestLive = true;
    DataSource_.SetDataSet(&QueryOrigem_);
    layoutPage();
    createMenu();
    connectEvents();
}

TDataPage::~TDataPage() {
    // The after-close rule touches controls and other pages; none of it is wanted while the
    // page goes. The controls stop watching the query before the query goes.
    QueryOrigem_.AfterClose = nullptr;
    dbNav->SetDataSource(nullptr);
    DBGrid->SetDataSource(nullptr);
    DataSource_.SetDataSet(nullptr);
}

void TDataPage::layoutPage() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* Panel6 = new QWidget(this);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    Panel6->setFixedHeight(33);
    auto* bar = new QHBoxLayout(Panel6);
    bar->setContentsMargins(4, 4, 4, 4);
    bar->setSpacing(4);
    dbNav = new widgets::TDBNavigator(Panel6);
    dbNav->setObjectName(QStringLiteral("dbNav"));
    dbNav->SetDataSource(&DataSource_);
    bar->addWidget(dbNav);
    auto transButton = [&](const char* name, const QString& caption, bool enabled) {
        auto* b = new QToolButton(Panel6);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        // 75 by 25, or wider where the font or the language makes the caption wider.
        b->setFixedHeight(25);
        b->setMinimumWidth(std::max(75, b->sizeHint().width()));
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        b->setEnabled(enabled);
        bar->addWidget(b);
        return b;
    };
    btnStartTrans = transButton("btnStartTrans", tr("&Start Trans"), true);
    btnCommit = transButton("btnCommit", tr("&Commit"), false);
    btnRollBack = transButton("btnRollBack", tr("&Rollback"), false);
    bar->addStretch(1);
    layout->addWidget(Panel6);

    Panel5 = new QWidget(this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    auto* panel5Layout = new QVBoxLayout(Panel5);
    panel5Layout->setContentsMargins(0, 0, 0, 0);
    panel5Layout->setSpacing(0);
    Filtro = new QPlainTextEdit(Panel5);
    Filtro->setObjectName(QStringLiteral("Filtro"));
    Filtro->setFrameStyle(QFrame::NoFrame);
    Filtro->setReadOnly(true);
    Filtro->setLineWrapMode(QPlainTextEdit::WidgetWidth);  // a long filter wraps; the memo grows
    Filtro->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Filtro->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The desktop's font; the line grows by that font's line spacing for each line it shows.
    Filtro->setFont(desktopFont());
    Filtro->setFixedHeight(FilterLineHeight());
    Filtro->setBackgroundRole(QPalette::Button);
    Filtro->viewport()->setBackgroundRole(QPalette::Button);
    Filtro->document()->setDocumentMargin(0);
    panel5Layout->addWidget(Filtro);
    DBGrid = new widgets::TDBGrid(Panel5);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->SetDataSource(&DataSource_);
    DBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    panel5Layout->addWidget(DBGrid, 1);
    layout->addWidget(Panel5, 1);
}

void TDataPage::createMenu() {
    PopupMenuTableData = NewPopupMenu(this, "PopupMenuTableData");
    Filtrartabela1 = MenuItem(PopupMenuTableData, "Filtrartabela1", tr("Filter Table ..."));
    LimparFiltro1 = MenuItem(PopupMenuTableData, "LimparFiltro1", tr("Clear Filter"));
    Exportar1 = MenuItem(PopupMenuTableData, "Exportar1", tr("Export ..."));
    MenuSeparator(PopupMenuTableData, "N3");
    Order = MenuItem(PopupMenuTableData, "Order", tr("Order ..."));
    PasteSQLtoSQLEditor1 = MenuItem(PopupMenuTableData, "PasteSQLtoSQLEditor1", tr("Paste SQL to SQL Editor"));
    MenuSeparator(PopupMenuTableData, "N5");
    Sobre2 = MenuItem(PopupMenuTableData, "Sobre2", tr("About ..."));
    PopUpOn(DBGrid, PopupMenuTableData);
}

void TDataPage::connectEvents() {
    QueryOrigem_.AfterClose = [this](db::TDataSet& dataSet) { QueryOrigemAfterClose(dataSet); };
    // The grid and the navigator report through the window's guard and ask through its dialogs.
    DataSource_.Run = [](const std::function<void()>& action) { Guarded(action); };
    DataSource_.Confirm = [](const QString& question) { return dialogs().Question(question); };
    dbNav->BeforeAction = [this](widgets::TNavigateBtn button) { dbNavBeforeAction(dbNav, button); };
    dbNav->OnClick = [this](widgets::TNavigateBtn button) { dbNavClick(dbNav, button); };
    connect(Filtrartabela1, &QAction::triggered, this, guarded([this](bool) { Filtrartabela1Click(Filtrartabela1); }));
    connect(LimparFiltro1, &QAction::triggered, this, guarded([this](bool) { LimparFiltro1Click(LimparFiltro1); }));
    connect(Order, &QAction::triggered, this, guarded([this](bool) { OrderClick(Order); }));
    connect(btnStartTrans, &QToolButton::clicked, this, guarded([this](bool) { btnStartTransClick(btnStartTrans); }));
    connect(btnCommit, &QToolButton::clicked, this, guarded([this](bool) { btnCommitClick(btnCommit); }));
    connect(btnRollBack, &QToolButton::clicked, this, guarded([this](bool) { btnRollBackClick(btnRollBack); }));
    connect(Exportar1, &QAction::triggered, this, guarded([this](bool) { Exportar1Click(Exportar1); }));
    connect(PasteSQLtoSQLEditor1, &QAction::triggered, this,
            guarded([this](bool) { PasteSQLtoSQLEditor1Click(PasteSQLtoSQLEditor1); }));
    connect(Sobre2, &QAction::triggered, this, guarded([this](bool) { host_.Sobre1Click(Sobre2); }));
}
