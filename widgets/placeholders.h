// Stand-ins for the data-aware controls, so that the window can be laid out before they exist.
// The real grid model, navigator and data source replace these classes under the same member
// names of the window.
#pragma once

#include <QToolButton>
#include <QWidget>
#include <array>

namespace db {
class TDataSet;
}

namespace widgets {

// The link between a dataset and the controls that show it.
class TDataSourcePlaceholder {
public:
    db::TDataSet* DataSet = nullptr;
};

// The navigator's ten buttons, in their usual order, doing nothing yet.
class TDBNavigatorPlaceholder : public QWidget {
public:
    enum Button { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
    static constexpr int kButtonCount = 10;

    explicit TDBNavigatorPlaceholder(QWidget* parent = nullptr);
    QToolButton* button(Button which) const { return buttons_[which]; }

    TDataSourcePlaceholder* DataSource = nullptr;

private:
    std::array<QToolButton*, kButtonCount> buttons_{};
};

}  // namespace widgets
