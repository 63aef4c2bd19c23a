// The data page's filter: a typed condition written into the filter slot (line 1) of both the
// data query and the count query, the filter line above the grid that names it, and clearing.
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>

#include "db/core/errors.h"
#include "forms/common/dialogs.h"
#include "forms/common/hourglass.h"
#include "forms/main/browser_sql_text.h"
#include "forms/main/data_page.h"

using namespace forms;

namespace {

// The lines the memo shows for its text, wrapped lines included, at its present width.
int displayedLines(const QPlainTextEdit* memo, const QWidget* fallbackWidthFrom) {
    int width = memo->viewport()->width();
    if (width <= 1) width = fallbackWidthFrom->width();
    width -= 2 * static_cast<int>(memo->document()->documentMargin());
    QTextOption option = memo->document()->defaultTextOption();
    option.setWrapMode(memo->wordWrapMode());
    int lines = 0;
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), memo->font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
    }
    // An empty last line is not counted.
    if (memo->document()->lastBlock().text().isEmpty() && lines > 0) --lines;
    return lines;
}

}  // namespace

void TDataPage::SetFilterLine(const std::string& Line) {
    QueryOrigem_.Close();
    QueryOrigem_.SQL().Set(1, Line);
    QueryOrigem_.Open();
    qryRecCount_.Close();
    qryRecCount_.SQL().Set(1, Line);
    qryRecCount_.Open();
}

int TDataPage::FilterLineHeight() const { return Filtro->fontMetrics().lineSpacing(); }

void TDataPage::HideFilter() {
    Filtro->clear();
    Filtro->setFixedHeight(0);
    Filtro->setFocusPolicy(Qt::NoFocus);  // Tab passes over the hidden line
}

void TDataPage::ShowFilter(const QString& Text) {
    Filtro->clear();
    Filtro->setPlainText(tr("Filter: ") + Text);
    Filtro->setFixedHeight(FilterLineHeight() * displayedLines(Filtro, Panel5));
    Filtro->setFocusPolicy(Qt::StrongFocus);
}

void TDataPage::Filtrartabela1Click(QObject*) {
    if (!QueryOrigem_.Active()) return;
    // The prompt shows the normal pointer; the hourglass follows once it has closed.
    if (!dialogs().InputQuery(tr("Filtering table ") + state_.CurrentTable, tr("Type the filter to apply:"),
                              state_.LastFilter))
        return;
    THourGlass hourglass;
    try {
        if (browser::HasStatementBreak(state_.LastFilter, *QueryOrigem_.Database()->Features().dialect))
            throw db::EDatabaseError(
                tr("The filter must be one condition: a ';' outside quotes would end the statement.").toStdString());
        SetFilterLine(browser::FilterLine(state_.LastFilter).toStdString());
        ShowFilter(state_.LastFilter);
        if (FilterInForce) FilterInForce(state_.LastFilter);
        SetRecordCountCaption();
        qryRecCount_.Close();
    } catch (...) {
        // Back to the unfiltered table, then the failure is reported; a failure of the recovery
        // itself is reported instead.
        SetFilterLine(browser::EmptySlot().toStdString());
        HideFilter();
        if (FilterInForce) FilterInForce(QString());
        SetRecordCountCaption();
        qryRecCount_.Close();
        throw;
    }
}

void TDataPage::LimparFiltro1Click(QObject*) {
    if (!QueryOrigem_.Active()) return;
    THourGlass hourglass;
    SetFilterLine(browser::EmptySlot().toStdString());
    HideFilter();
    if (FilterInForce) FilterInForce(QString());
    SetRecordCountCaption();
    qryRecCount_.Close();
}
