// The window's arrangement: the tree beside the caption bar and the pages.
#include <QFrame>
#include <QLabel>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "forms/common/style.h"
#include "forms/main/data_page.h"
#include "forms/main/export_page.h"
#include "forms/main/fields_page.h"
#include "forms/main/main_form.h"
#include "forms/main/sql_page.h"
#include "forms/main/status_bar.h"
#include "forms/main/tree_page.h"

using namespace forms;

void TfrmTabulark::layoutWindow() {
    setWindowTitle(QStringLiteral("Tabulark"));
    setFont(desktopFont());
    setGeometry(10, 28, 808, 607);

    auto* Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    setCentralWidget(Splitter1);

    tree_ = new TTreePage(state_, *this, Splitter1);

    auto* Panel1 = new QFrame(Splitter1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* panel1Layout = new QVBoxLayout(Panel1);
    panel1Layout->setContentsMargins(1, 1, 1, 1);
    panel1Layout->setSpacing(0);

    pnlTableName = new QLabel(Panel1);
    pnlTableName->setObjectName(QStringLiteral("pnlTableName"));
    pnlTableName->setFont(desktopFont(true));
    // Nineteen pixels, or more where the desktop font needs it.
    pnlTableName->setFixedHeight(std::max(19, pnlTableName->fontMetrics().height() + 4));
    pnlTableName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    paintAsCaption(pnlTableName);
    panel1Layout->addWidget(pnlTableName);

    PageControl = new QTabWidget(Panel1);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->tabBar()->setAttribute(Qt::WA_Hover);
    panel1Layout->addWidget(PageControl);

    fields_ = new TFieldsPage;
    data_ = new TDataPage(state_, *this, *tree_);
    export_ = new TExportPage(state_, *this, data_->QueryOrigem());
    sql_ = new TSQLPage(state_, *tree_, data_->QueryOrigem());
    PageControl->addTab(fields_, tr("Fields"));
    PageControl->addTab(data_, tr("Data"));
    PageControl->addTab(export_, tr("Export"));
    PageControl->addTab(sql_, tr("SQL"));
    // A tab control always shows one of its tabs; "no page active" is a blank page whose tab is
    // hidden, so that no visible tab is chosen and the page area is empty.
    tsNone_ = new QWidget;
    tsNone_->setObjectName(QStringLiteral("tsNone"));
    PageControl->addTab(tsNone_, QString());
    PageControl->setTabVisible(PageControl->indexOf(tsNone_), false);
    // The layout stores "SQL" as the active page; start-up turns to "Fields".
    PageControl->setCurrentWidget(sql_);

    status_ = new TStatusBar(this);
    setStatusBar(status_);

    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({225, 808 - 225 - 3});
}
