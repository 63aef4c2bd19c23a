// The navigator: ten flat buttons over a data source (first, prior, next, last, insert, delete,
// edit, post, cancel, refresh), enabled by what the dataset can do at the moment. A press runs
// BeforeAction (which can stop everything by throwing, the silent abort included), then the
// button's own action (delete asks "Delete record?" first), then OnClick, also when the
// question was declined. A failure anywhere ends the press and goes to the data source's runner.
#pragma once

#include <QToolButton>
#include <QWidget>
#include <array>
#include <functional>

#include "widgets/data_source.h"

namespace widgets {

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };

class TDBNavigator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButtonCount = 10;

    explicit TDBNavigator(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);
    QToolButton* button(TNavigateBtn which) const { return buttons_[which]; }

    // Presses a button as a click does (nothing when it is disabled).
    void BtnClick(TNavigateBtn which);

    bool ConfirmDelete = true;
    std::function<void(TNavigateBtn)> BeforeAction;
    std::function<void(TNavigateBtn)> OnClick;

    // Enables the buttons from the dataset's state; runs on every dataset event.
    void UpdateButtons();

private:
    void runAction(TNavigateBtn which);

    TDataSource* source_ = nullptr;
    std::array<QToolButton*, kButtonCount> buttons_{};
};

}  // namespace widgets
