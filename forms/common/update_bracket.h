// A widget that is filled row by row gets one redraw at the end, not one per row; it draws again
// on every path out of the scope, also when filling fails.
#pragma once

#include <QWidget>

namespace forms {

class UpdateBracket {
public:
    explicit UpdateBracket(QWidget* w) : w_(w) { w_->setUpdatesEnabled(false); }
    ~UpdateBracket() { w_->setUpdatesEnabled(true); }
    UpdateBracket(const UpdateBracket&) = delete;
    UpdateBracket& operator=(const UpdateBracket&) = delete;

private:
    QWidget* w_;
};

}  // namespace forms
