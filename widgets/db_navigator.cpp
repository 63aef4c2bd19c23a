/*
 * Shows a row of buttons that move through and change the dataset of a data source. The button
 * number ties everything together: the looks table, the enabled flags, the button array and
 * TNavigateBtn must keep the same order. UpdateButtons derives what is enabled from the dataset's
 * state, after each data event and each click. A click passes through BtnClick, which runs the
 * hooks and runAction inside the source's RunAction.
 */
#include "widgets/db_navigator.h"

#include <QHBoxLayout>
#include <QStyle>

namespace widgets {

namespace {

struct ButtonLook {
    const char* glyph;
    const char* hint;
    const char* name;
};

// QT_TRANSLATE_NOOP only marks the hints for translation; the constructor translates them with
// tr(), whose context must match the one given here.
constexpr ButtonLook kLooks[TDBNavigator::kButtonCount] = {
    {"|\u25C0", QT_TRANSLATE_NOOP("widgets::TDBNavigator", "First record"), "First"},    {"\u25C0", QT_TRANSLATE_NOOP("widgets::TDBNavigator", "Prior record"), "Prior"},
    {"\u25B6", QT_TRANSLATE_NOOP("widgets::TDBNavigator", "Next record"), "Next"},      {"\u25B6|", QT_TRANSLATE_NOOP("widgets::TDBNavigator", "Last record"), "Last"},
    {"+", QT_TRANSLATE_NOOP("widgets::TDBNavigator", "Insert record"), "Insert"},       {"\u2212", QT_TRANSLATE_NOOP("widgets::TDBNavigator", "Delete record"), "Delete"},
    {"\u25B2", QT_TRANSLATE_NOOP("widgets::TDBNavigator", "Edit record"), "Edit"},      {"\u2713", QT_TRANSLATE_NOOP("widgets::TDBNavigator", "Post edit"), "Post"},
    {"\u2715", QT_TRANSLATE_NOOP("widgets::TDBNavigator", "Cancel edit"), "Cancel"},    {"\u21BB", QT_TRANSLATE_NOOP("widgets::TDBNavigator", "Refresh data"), "Refresh"},
};

}  // namespace

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < kButtonCount; ++i) {
        auto* b = new QToolButton(this);
        // Gives names such as "nbFirst", by which a style sheet or findChild can reach a button.
        b->setObjectName(QStringLiteral("nb") + QLatin1String(kLooks[i].name));
        b->setAutoRaise(true);  // flat
        b->setText(QString::fromUtf8(kLooks[i].glyph));
        b->setToolTip(tr(kLooks[i].hint));
        b->setFixedSize(25, 25);
        const auto which = static_cast<TNavigateBtn>(i);
        connect(b, &QToolButton::clicked, this, [this, which] { BtnClick(which); });
        layout->addWidget(b);
        buttons_[static_cast<std::size_t>(i)] = b;
    }
    // Ten buttons of 25 pixels without gaps or margins; another button needs a wider bar.
    setFixedSize(250, 25);
    UpdateButtons();
}

void TDBNavigator::SetDataSource(TDataSource* source) {
    // Drops every connection from the old source to this object, the lambdas included, so setting
    // the same source again does not double them.
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &TDataSource::dataEvent, this, [this](db::DataEvent) { UpdateButtons(); });
        connect(source_, &TDataSource::dataSetChanged, this, &TDBNavigator::UpdateButtons);
        connect(source_, &QObject::destroyed, this, [this] {
            // Cleared before UpdateButtons, which would otherwise use the source being destroyed.
            source_ = nullptr;
            UpdateButtons();
        });
    }
    UpdateButtons();
}

void TDBNavigator::UpdateButtons() {
    db::TDataSet* ds = source_ ? source_->DataSet() : nullptr;
    const bool active = ds && ds->Active();
    const bool editing = active && (ds->State() == db::dsEdit || ds->State() == db::dsInsert);
    const bool canModify = active && ds->CanModify();
    // A negative current index means there is no record to edit or delete, while inserting stays
    // possible.
    const bool empty = !active || ds->CurrentIndex() < 0;
    const bool up = active && !ds->Bof();
    const bool down = active && !ds->Eof();
    const bool enabled[kButtonCount] = {
        up, up, down, down,                       // first, prior, next, last
        canModify && !editing,                    // insert
        canModify && !empty,                      // delete
        canModify && !editing && !empty,          // edit
        editing, editing,                         // post, cancel
        active,                                   // refresh
    };
    for (int i = 0; i < kButtonCount; ++i) buttons_[static_cast<std::size_t>(i)]->setEnabled(enabled[i]);
}

void TDBNavigator::BtnClick(TNavigateBtn which) {
    // Calls from code obey the same rule as the mouse: a disabled button does nothing.
    if (!source_ || !buttons_[which]->isEnabled()) return;
    source_->RunAction([&] {
        // An exception from BeforeAction skips the action and OnClick. OnClick does run when the
        // user declines a deletion, since runAction then returns normally.
        if (BeforeAction) BeforeAction(which);
        runAction(which);
        if (OnClick) OnClick(which);
    });
    UpdateButtons();
}

void TDBNavigator::runAction(TNavigateBtn which) {
    db::TDataSet* ds = source_->DataSet();
    // Checked here because BeforeAction may have closed or replaced the dataset.
    if (!ds || !ds->Active()) return;
    switch (which) {
        case nbFirst: ds->First(); break;
        case nbPrior: ds->Prior(); break;
        case nbNext: ds->Next(); break;
        case nbLast: ds->Last(); break;
        case nbInsert: ds->Insert(); break;
        case nbDelete:
            // With ConfirmDelete off, the question is not asked at all.
            if (!ConfirmDelete || source_->Ask(tr("Delete record?"))) ds->Delete();
            break;
        case nbEdit: ds->Edit(); break;
        case nbPost:
            source_->UpdateRecord();  // what is still in a cell editor belongs to the record
            ds->Post();
            break;
        case nbCancel: ds->Cancel(); break;
        case nbRefresh: ds->Refresh(); break;
    }
}

}  // namespace widgets
