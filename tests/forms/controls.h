// The window's controls as the tests reach them: by the object names the window's layout gives
// them (the names of the window's description), never through a page's fields. A name that no
// control carries fails the test at once.
#pragma once

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <stdexcept>
#include <string>

#include "forms/main/export_lists.h"
#include "widgets/db_grid.h"
#include "widgets/db_navigator.h"

namespace formstest {

// Searches the window's children at any depth, by object name and by type together. It works for
// actions and button groups as well as widgets, because the search runs over QObject. Nothing is
// cached: each call searches again, so a test that builds a new window gets that window's
// controls. The window keeps the ownership of what is returned.
template <class T>
T* Control(const QObject& window, const char* name) {
    // A subclass of T matches too, which is why the pages can be asked for as plain QWidget. A
    // control with the right name but an unrelated class gives null, the same as a missing one.
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    // GoogleTest by default turns the exception into a failure of the running test and goes on
    // with the next one, where using a null pointer could end the whole run.
    if (!found) throw std::logic_error(std::string("the window has no control named ") + name + " of the kind asked for");
    return found;
}

// One word serves as both the function's name and the object name searched for:
// FORMSTEST_CONTROL(QLabel, pnlTableName) defines pnlTableName(window), which returns
// Control<QLabel>(window, "pnlTableName"). A control renamed in the layout alone therefore still
// compiles and shows up only when a test calls its function. The functions are inline so that
// several test files can include this header.
#define FORMSTEST_CONTROL(Kind, Name) \
    inline Kind* Name(const QObject& window) { return Control<Kind>(window, #Name); }

// The tree and the caption bar.
FORMSTEST_CONTROL(QTreeWidget, TreeView)
FORMSTEST_CONTROL(QLabel, pnlTableName)
FORMSTEST_CONTROL(QTabWidget, PageControl)
// The pages themselves.
FORMSTEST_CONTROL(QWidget, tsFieldsList)
FORMSTEST_CONTROL(QWidget, tsTableData)
FORMSTEST_CONTROL(QWidget, tsExportar)
FORMSTEST_CONTROL(QWidget, tsSQL)
// "Fields" and "Data".
FORMSTEST_CONTROL(QTreeWidget, FieldList)
FORMSTEST_CONTROL(widgets::TDBNavigator, dbNav)
FORMSTEST_CONTROL(QToolButton, btnStartTrans)
FORMSTEST_CONTROL(QToolButton, btnCommit)
FORMSTEST_CONTROL(QToolButton, btnRollBack)
FORMSTEST_CONTROL(QPlainTextEdit, Filtro)
FORMSTEST_CONTROL(widgets::TDBGrid, DBGrid)
// "Export".
FORMSTEST_CONTROL(QComboBox, cbBancos)
FORMSTEST_CONTROL(QPushButton, btnDirs)
FORMSTEST_CONTROL(forms::TDropDownComboBox, cbTabela)
FORMSTEST_CONTROL(QPushButton, btnTabela)
FORMSTEST_CONTROL(QToolButton, sbtExporta)
FORMSTEST_CONTROL(QGroupBox, rgBatMode)
FORMSTEST_CONTROL(QButtonGroup, rgBatModeItems)  // item index = batch mode index
FORMSTEST_CONTROL(forms::TDragSourceList, CamposOrigem)
FORMSTEST_CONTROL(QFrame, PanelCamposDestino)
FORMSTEST_CONTROL(forms::TDropTargetList, CamposDestino)
// "SQL".
FORMSTEST_CONTROL(QPlainTextEdit, SQL)
FORMSTEST_CONTROL(QToolButton, sbExecSQL)
FORMSTEST_CONTROL(QToolButton, sbAntSQL)
FORMSTEST_CONTROL(QToolButton, sbProxSQL)
FORMSTEST_CONTROL(QToolButton, sbListaSQL)
FORMSTEST_CONTROL(QToolButton, sbDeletaSQL)
FORMSTEST_CONTROL(QToolButton, sbSave)
FORMSTEST_CONTROL(widgets::TDBGrid, DBGrid2)
// The popup menus and their items.
FORMSTEST_CONTROL(QMenu, PopupMenuTreeView)
FORMSTEST_CONTROL(QAction, Abrir1)
FORMSTEST_CONTROL(QAction, Fechar1)
FORMSTEST_CONTROL(QAction, Atualizar1)
FORMSTEST_CONTROL(QAction, Search1)
FORMSTEST_CONTROL(QAction, SearchAgain1)
FORMSTEST_CONTROL(QAction, Sobre1)
FORMSTEST_CONTROL(QMenu, PopupMenuTableData)
FORMSTEST_CONTROL(QAction, Filtrartabela1)
FORMSTEST_CONTROL(QAction, LimparFiltro1)
FORMSTEST_CONTROL(QAction, Exportar1)
FORMSTEST_CONTROL(QAction, Order)
FORMSTEST_CONTROL(QAction, PasteSQLtoSQLEditor1)
FORMSTEST_CONTROL(QAction, Sobre2)
FORMSTEST_CONTROL(QMenu, PopupMenuComboTabelas)
FORMSTEST_CONTROL(QAction, Limpar1)
FORMSTEST_CONTROL(QMenu, PopupMenuCamposDestino)
FORMSTEST_CONTROL(QAction, LimparAssociao1)
FORMSTEST_CONTROL(QAction, LimparTodos1)
FORMSTEST_CONTROL(QMenu, PopupMenuCamposOrigem)
FORMSTEST_CONTROL(QAction, SelecionarTodos1)
FORMSTEST_CONTROL(QAction, LimparSeleo1)
FORMSTEST_CONTROL(QMenu, ppmnSQLAux)
FORMSTEST_CONTROL(QAction, From)
FORMSTEST_CONTROL(QAction, SaveSQLtofile1)
FORMSTEST_CONTROL(QAction, LoadSQLfromfile1)

#undef FORMSTEST_CONTROL

}  // namespace formstest
