// The grid's column widths: fitted to the title and the first screen of values, so that short
// columns stay narrow and long names show whole, up to a cap.
#include <QHeaderView>
#include <QScreen>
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
    // A grid on a page not shown yet has not been laid out and its viewport has no height, so the
    // screen's height counts as well: the rows stay measured when the page shows or grows.
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    const int screenHeight = std::max(viewport()->height(), screen() ? screen()->availableGeometry().height() : 0);
    const int rows = std::min(model_->rowCount(), screenHeight / rowHeight + 1);
    // A cell is painted in its column less the grid line, which the delegate's size leaves out.
    const int gridLine = showGrid() ? 1 : 0;
    for (int column = 0; column < model_->columnCount(); ++column) {
        int width = horizontalHeader()->sectionSizeHint(column);
        for (int row = 0; row < rows; ++row)
            width = std::max(width, sizeHintForIndex(model_->index(row, column)).width() + gridLine);
        setColumnWidth(column, std::min(width, MaxColumnWidth()));
    }
}

}  // namespace widgets
