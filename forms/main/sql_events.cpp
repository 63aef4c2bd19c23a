// The wiring of the SQL page: its buttons, the editor's menu, the editor's key presses and the
// drags over it. Every handler runs through the window's guard.
#include <QAction>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>

#include "forms/common/guard.h"
#include "forms/main/sql_page.h"

using namespace forms;

namespace {

// The character a key press types, as the editor's key-press event sees it; null for keys that
// type nothing (arrows, function keys, modifiers alone).
QChar typedCharacter(const QKeyEvent& key) {
    const Qt::KeyboardModifiers mods = key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    // Ctrl with a letter types the control character of that letter (Ctrl+E is 5) whatever the
    // platform puts into the event's text.
    if (mods == Qt::ControlModifier && key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z)
        return QChar(static_cast<char16_t>(key.key() - Qt::Key_A + 1));
    const QString text = key.text();
    return text.isEmpty() ? QChar() : text.front();
}

// Passes the editor's key presses and the drags over it to the page's handlers.
class SQLEditorEvents : public QObject {
public:
    SQLEditorEvents(TSQLPage& page, QPlainTextEdit* editor) : QObject(&page), page_(page), editor_(editor) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (watched == editor_) {
                QChar key = typedCharacter(*static_cast<QKeyEvent*>(event));
                if (!key.isNull()) Guarded([&] { page_.SQLKeyPress(editor_, key); });
            }
            return false;  // the editor still gets the key
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            bool accept = false;
            const QPoint at = drag->position().toPoint();
            Guarded([&] { page_.SQLDragOver(editor_, drag->source(), at.x(), at.y(), accept); });
            if (accept) {
                // A copy, never a move: a move would make the tree remove the dragged node.
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            bool accept = false;
            const QPoint at = drop->position().toPoint();
            Guarded([&] { page_.SQLDragOver(editor_, drop->source(), at.x(), at.y(), accept); });
            if (!accept) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            Guarded([&] { page_.SQLDragDrop(editor_, drop->source(), at.x(), at.y()); });
            return true;
        }
        default:
            return false;
        }
    }

private:
    TSQLPage& page_;
    QPlainTextEdit* editor_;
};

}  // namespace

void TSQLPage::connectEvents() {
    auto* events = new SQLEditorEvents(*this, SQL);
    SQL->installEventFilter(events);
    SQL->viewport()->installEventFilter(events);
    SQL->viewport()->setAcceptDrops(true);

    connect(sbExecSQL, &QToolButton::clicked, this, guarded([this](bool) { sbExecSQLClick(sbExecSQL); }));
    connect(sbAntSQL, &QToolButton::clicked, this, guarded([this](bool) { sbAntSQLClick(sbAntSQL); }));
    connect(sbProxSQL, &QToolButton::clicked, this, guarded([this](bool) { sbProxSQLClick(sbProxSQL); }));
    connect(sbListaSQL, &QToolButton::clicked, this, guarded([this](bool) { sbListaSQLClick(sbListaSQL); }));
    connect(sbDeletaSQL, &QToolButton::clicked, this, guarded([this](bool) { sbDeletaSQLClick(sbDeletaSQL); }));
    connect(sbSave, &QToolButton::clicked, this, guarded([this](bool) { sbSaveClick(sbSave); }));

    for (QAction* keyword : {Select, From, Where, OrderBy, GroupBy, Having, Union})
        connect(keyword, &QAction::triggered, this, guarded([this, keyword](bool) { UnionClick(keyword); }));
    connect(SaveSQLtofile1, &QAction::triggered, this, guarded([this](bool) { SaveSQLtofile1Click(SaveSQLtofile1); }));
    connect(LoadSQLfromfile1, &QAction::triggered, this,
            guarded([this](bool) { LoadSQLfromfile1Click(LoadSQLfromfile1); }));

    connect(ppmnSQLHistory, &QMenu::triggered, this,
            guarded([this](QAction* entry) { ListSQLHistoryChoose(entry->data().toInt()); }));
}
