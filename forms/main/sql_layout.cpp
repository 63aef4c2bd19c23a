// The SQL page's controls (the editor with its button strip, the result grid below them), the
// editor's menu and the history's drop-down.
#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include "forms/common/dialogs.h"
#include "forms/common/guard.h"
#include "forms/common/image_list.h"
#include "forms/common/style.h"
#include "forms/main/page_menus.h"
#include "forms/main/sql_page.h"
#include "widgets/db_grid.h"

using namespace forms;

namespace {

// Places a button at a fixed spot, without a layout. At x = 5 and 28 wide, it leaves 5 pixels on
// either side in the strip of 38.
QToolButton* speedButton(QWidget* parent, const char* name, const QString& hint, const char* glyph, int top) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoRaise(true);
    b->setToolTip(hint);
    b->setIcon(Glyph(QLatin1String(glyph)));
    b->setIconSize(QSize(20, 20));
    b->setGeometry(5, top, 28, 28);
    return b;
}

}  // namespace

TSQLPage::TSQLPage(TSharedState& state, const TTreePage& tree, db::TQuery& origin, QWidget* parent)
    : QWidget(parent), state_(state), tree_(tree), QueryOrigem(origin) {
    setObjectName(QStringLiteral("tsSQL"));
    // The source gets its query before layoutPage hands the source to the grid. Later
    // sbExecSQLClick takes the query off before each run and puts it back only when the run
    // produced fields.
    dsExecSQL_.SetDataSet(&ExecSQL_);
    // The grid reports through the window's guard and asks through its dialogs.
    dsExecSQL_.Run = [](const std::function<void()>& action) { Guarded(action); };
    dsExecSQL_.Confirm = [](const QString& question) { return dialogs().Question(question); };
    SaveDialog.Title = tr("Save SQL");
    SaveDialog.DefaultExt = QStringLiteral("sql");
    // Captions and patterns alternate between the bars, which makes three pairs here.
    SaveDialog.Filter = tr("Text Files|*.txt|All Files|*.*|SQL Files|*.sql");
    SaveDialog.OverwritePrompt = true;
    SaveDialog.PathMustExist = true;
    OpenDialogSQL.Filter = tr("Text Files|*.txt|All Files|*.*|SQL Files|*.sql");
    // The order matters: createMenu attaches its menu to the editor that layoutPage creates, and
    // connectEvents connects the buttons and menu items that both have made.
    layoutPage();
    createMenu();
    connectEvents();
}

// The grid is a child widget, which QWidget's destructor deletes only after this class's own
// members, the data source and the query among them, are gone. It therefore has to let go of them
// here.
TSQLPage::~TSQLPage() {
    // The grid stops watching the query before the query goes.
    DBGrid2->SetDataSource(nullptr);
    dsExecSQL_.SetDataSet(nullptr);
}

void TSQLPage::layoutPage() {
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);

    auto* Splitter2 = new QSplitter(Qt::Vertical, this);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setHandleWidth(5);
    Splitter2->setChildrenCollapsible(false);
    pageLayout->addWidget(Splitter2);

    // Children join the splitter in the order they are created: this half gets index 0 and the
    // grid below index 1. The stretch factors and sizes at the end rely on that order.
    auto* upper = new QWidget(Splitter2);
    auto* upperLayout = new QHBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->setSpacing(0);

    auto* Panel4 = new QWidget(upper);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto* editorLayout = new QVBoxLayout(Panel4);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    SQL = new QPlainTextEdit(Panel4);
    SQL->setObjectName(QStringLiteral("SQL"));
    SQL->setLineWrapMode(QPlainTextEdit::NoWrap);
    SQL->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SQL->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SQL->setFont(desktopFont());
    SQL->setContextMenuPolicy(Qt::CustomContextMenu);
    keepSelectionVisible(SQL);
    editorLayout->addWidget(SQL);
    // The stretch of 1 gives the editor all spare width, while the button strip keeps its fixed 38
    // pixels.
    upperLayout->addWidget(Panel4, 1);

    auto* Panel2 = new QWidget(upper);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedWidth(38);
    // The tops run from 6 in steps of 28, the height of a button, so the six buttons touch and the
    // last ends at 174. A new button needs the next step, as no layout moves the others.
    sbExecSQL = speedButton(Panel2, "sbExecSQL", tr("Run SQL (Ctrl+E)"), "run", 6);
    sbAntSQL = speedButton(Panel2, "sbAntSQL", tr("Previous"), "previous", 34);
    sbProxSQL = speedButton(Panel2, "sbProxSQL", tr("Next/New"), "next", 62);
    sbListaSQL = speedButton(Panel2, "sbListaSQL", tr("List"), "list", 90);
    sbDeletaSQL = speedButton(Panel2, "sbDeletaSQL", tr("Clear SQL Editor"), "clear", 118);
    sbSave = speedButton(Panel2, "sbSave", tr("Save Results"), "save_results", 146);
    upperLayout->addWidget(Panel2);

    DBGrid2 = new widgets::TDBGrid(Splitter2);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->SetDataSource(&dsExecSQL_);
    DBGrid2->setFont(desktopFont());
    DBGrid2->horizontalHeader()->setFont(desktopFont(true));

    // The grid keeps its height when the window grows; the editor takes the rest.
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);
    // These are starting heights of 520 in total. When the splitter has another height, Qt shares
    // out the difference by their weights, so the grid opens at about twice the editor's height.
    Splitter2->setSizes({178, 342});
}

// The seven keyword items share one handler, UnionClick, which inserts the text of the item that
// was chosen. A caption here is thus also what lands in the editor: choosing "Order By" inserts
// "Order By" and a blank.
void TSQLPage::createMenu() {
    ppmnSQLAux = NewPopupMenu(this, "ppmnSQLAux");
    // The keywords are inserted as they read: SQL, not words to translate.
    Select = MenuItem(ppmnSQLAux, "Select", QStringLiteral("Select"));
    From = MenuItem(ppmnSQLAux, "From", QStringLiteral("From"));
    Where = MenuItem(ppmnSQLAux, "Where", QStringLiteral("Where"));
    OrderBy = MenuItem(ppmnSQLAux, "OrderBy", QStringLiteral("Order By"));
    GroupBy = MenuItem(ppmnSQLAux, "GroupBy", QStringLiteral("Group By"));
    Having = MenuItem(ppmnSQLAux, "Having", QStringLiteral("Having"));
    Union = MenuItem(ppmnSQLAux, "Union", QStringLiteral("Union"));
    MenuSeparator(ppmnSQLAux, "N1");
    SaveSQLtofile1 = MenuItem(ppmnSQLAux, "SaveSQLtofile1", tr("Save SQL to file ..."));
    LoadSQLfromfile1 = MenuItem(ppmnSQLAux, "LoadSQLfromfile1", tr("Load SQL from file ..."));
    // The editor must exist by now, since its request for a context menu is connected here.
    PopUpOn(SQL, ppmnSQLAux);
    // The drop-down of "List": one item per history entry, filled when the button is clicked.
    ppmnSQLHistory = NewPopupMenu(this, "ppmnSQLHistory");
}

// Setting the caret to 0 first drops any earlier selection. Then selectAll marks the text from
// start to end, so that what the user types next replaces all of it.
void TSQLPage::SelectEditorText() {
    SQL->setFocus();
    QTextCursor caret = SQL->textCursor();
    caret.setPosition(0);
    SQL->setTextCursor(caret);
    SQL->selectAll();
}
