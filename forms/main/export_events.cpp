// The wiring of the export page: its buttons and boxes, the two field lists' drags and menus,
// the "?" title, and the page's enter event. Every handler runs through the window's guard.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QToolButton>

#include "forms/common/guard.h"
#include "forms/main/export_page.h"

using namespace forms;

TExportPage::~TExportPage() {
    // The focus leaving the page's controls as they go is no entry into the page.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void TExportPage::connectEvents() {
    // The page's enter event: the focus comes into the page from another control of this
    // window. Focus that comes back from a dialog, a drop-down list or another program is not
    // an entry.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (!now || !isAncestorOf(now)) return;
        if (!old || old->window() != window() || isAncestorOf(old)) return;
        Guarded([&] { tsExportarEnter(this); });
    });

    cbTabela->OnDropDown = [this] { Guarded([&] { cbTabelaDropDown(cbTabela); }); };
    connect(cbTabela, &QComboBox::activated, this, guarded([this](int) { cbTabelaClick(cbTabela); }));
    connect(btnDirs, &QPushButton::clicked, this, guarded([this](bool) { btnDirsClick(btnDirs); }));
    connect(btnTabela, &QPushButton::clicked, this, guarded([this](bool) { btnTabelaClick(btnTabela); }));
    connect(Limpar1, &QAction::triggered, this, guarded([this](bool) { Limpar1Click(Limpar1); }));
    connect(sbtExporta, &QToolButton::clicked, this, guarded([this](bool) { sbtExportaClick(sbtExporta); }));

    CamposOrigem->OnStartDrag = [this] { Guarded([&] { CamposOrigemStartDrag(CamposOrigem); }); };
    CamposDestino->OnDragOver = [this](QObject* source, int x, int y, bool& accept) {
        Guarded([&] { CamposDestinoDragOver(CamposDestino, source, x, y, accept); });
    };
    CamposDestino->OnDragDrop = [this](QObject* source, int x, int y) {
        Guarded([&] { CamposDestinoDragDrop(CamposDestino, source, x, y); });
    };
    connect(CamposDestino->header(), &QHeaderView::sectionClicked, this,
            guarded([this](int column) { CamposDestinoColumnClick(CamposDestino, column); }));
    connect(LimparAssociao1, &QAction::triggered, this, guarded([this](bool) { LimparAssociao1Click(LimparAssociao1); }));
    connect(LimparTodos1, &QAction::triggered, this, guarded([this](bool) { LimparTodos1Click(LimparTodos1); }));
    connect(SelecionarTodos1, &QAction::triggered, this, guarded([this](bool) { SelecionarTodos1Click(SelecionarTodos1); }));
    connect(LimparSeleo1, &QAction::triggered, this, guarded([this](bool) { LimparSeleo1Click(LimparSeleo1); }));
}
