// What the main window's pages share: the state that outlives one handler (the current database
// and table, the tree's last menu action, the SQL history, the last filter and search, the field
// number being dragged), and what a page asks of the window that holds it (which page is shown,
// the captions, the about box).
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class QObject;

// The tree menu's last action, which a double-click on a node repeats.
enum class TTreeAction : std::uint8_t { Open, Close, Update };

// The pages of the window's page control; None: no page is active and the page area is empty.
enum class TPage { None, Fields, Data, Export, SQL };

struct TSharedState {
    // Always an alias name: the database of the SQL page's statements.
    QString CurrentDatabase;
    // The opened table's name as the tree shows it.
    QString CurrentTable;
    TTreeAction TreeAction = TTreeAction::Open;
    // Created empty by FormCreate and freed by FormDestroy; SQLHistoryIndex is -1 while it is
    // empty.
    std::unique_ptr<QStringList> SQLHistory;
    int SQLHistoryIndex = -1;
    QString LastFilter;
    QString LastSearch;
    // The number of the origin field a drag carries, until a drop on a destination field.
    QString DraggedCaption;
};

// The window as its pages see it.
class TPageHost {
public:
    virtual TPage ActivePage() const = 0;
    // Shows a page by program: the page-change handler does not run.
    virtual void SetActivePage(TPage page) = 0;
    virtual void SetPageCaption(TPage page, const QString& caption) = 0;
    // The caption bar above the pages, which names the opened table.
    virtual void SetTableCaption(const QString& caption) = 0;
    // The window's caption: the application title, " - " and CurrentDatabase.
    virtual void SetDatabaseCaption() = 0;
    // "About ...": the about box, shown modally.
    virtual void Sobre1Click(QObject* Sender) = 0;

protected:
    ~TPageHost() = default;
};
