// The grid's column widths: fitted to the title and the first screen of values, so that short
// columns stay narrow and long names show whole, up to a cap.
#include <QHeaderView>
#include <algorithm>

#include "widgets/db_grid.h"
#include "widgets/db_grid_model.h"

namespace widgets {

namespace {
constexpr int kMaxColumnCharacters = 40;
}

int TDBGrid::MaxColumnWidth() const { return fontMetrics().averageCharWidth() * kMaxColumnCharacters; }

void TDBGrid::FitColumns() {
    // Only the rows one screen holds are measured: a large table is never read to size a column.
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    const int screenRows = std::max(1, viewport()->height() / rowHeight + 1);
    const int rows = std::min(model_->rowCount(), screenRows);
    for (int column = 0; column < model_->columnCount(); ++column) {
        int width = horizontalHeader()->sectionSizeHint(column);
        for (int row = 0; row < rows; ++row) width = std::max(width, sizeHintForIndex(model_->index(row, column)).width());
        setColumnWidth(column, std::min(width, MaxColumnWidth()));
    }
}

}  // namespace widgets
