/*
 * Lays out ten flat buttons in a row and keeps each in buttons_ at its loop index, so both tables
 * must follow the order of the Button enum.
 */
#include "widgets/placeholders.h"

#include <QHBoxLayout>

namespace widgets {

TDBNavigatorPlaceholder::TDBNavigatorPlaceholder(QWidget* parent) : QWidget(parent) {
    static const char* const kGlyphs[kButtonCount] = {"|<", "<", ">", ">|", "+", "-", "^", "\u2713", "x", "\u21bb"};
    static const char* const kHints[kButtonCount] = {"First record", "Prior record", "Next record", "Last record",
                                                     "Insert record", "Delete record", "Edit record", "Post edit",
                                                     "Cancel edit", "Refresh data"};
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < kButtonCount; ++i) {
        auto* b = new QToolButton(this);
        b->setAutoRaise(true);
        // The check mark and the refresh arrow lie outside Latin-1, hence UTF-8 here.
        b->setText(QString::fromUtf8(kGlyphs[i]));
        b->setToolTip(QString::fromLatin1(kHints[i]));
        b->setFixedSize(25, 25);
        layout->addWidget(b);
        buttons_[static_cast<std::size_t>(i)] = b;
    }
    // Ten buttons of 25 pixels with no margins or spacing make 250.
    setFixedSize(250, 25);
}

}  // namespace widgets
