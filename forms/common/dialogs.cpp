/*
 * Puts the program's questions, messages, file choices and progress on screen through one
 * replaceable Dialogs object, a QtDialogs until SetDialogs swaps in another. Each dialog runs in
 * exec(), which blocks the caller until the user answers; giving up a choice or an input comes
 * back as false or an empty optional. Progress is different: it does not block, and the working
 * code must keep calling Step or Poll for the window to stay alive and Cancel to be heard.
 */
#include "forms/common/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QStringList>
#include <algorithm>

#include "forms/common/application.h"
#include "forms/common/select_directory.h"

namespace forms {

namespace {

// Built on the first call, so it does not depend on the order in which static objects start;
// handed out by reference so that SetDialogs can swap it.
std::unique_ptr<Dialogs>& installed() {
    static std::unique_ptr<Dialogs> current = std::make_unique<QtDialogs>();
    return current;
}

// Null when no window of the program is active; the dialog then opens without a parent.
QWidget* owner() { return QApplication::activeWindow(); }

QString captionOr(const QString& title) { return title.isEmpty() ? ApplicationTitle() : title; }

}  // namespace

// The reference is good only while that object stays installed or its former holder keeps it
// alive.
Dialogs& dialogs() { return *installed(); }

// Answers the object that was in force, so a caller can put it back later; dropping the result
// destroys it.
std::unique_ptr<Dialogs> SetDialogs(std::unique_ptr<Dialogs> replacement) {
    std::swap(installed(), replacement);
    return replacement;
}

// Reads the parts in pairs, description then patterns: "Text|*.txt; *.csv|All|*.*" becomes "Text
// (*.txt *.csv);;All (*.*)". A last part without a partner is left out.
QString QtNameFilters(const QString& barSeparated) {
    const QStringList parts = barSeparated.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].trimmed().split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns) p = p.trimmed();
        filters << parts[i].trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

bool QtDialogs::Question(const QString& text) {
    QMessageBox box(QMessageBox::Question, ApplicationTitle(), text, QMessageBox::Yes | QMessageBox::No, owner());
    box.setDefaultButton(QMessageBox::Yes);
    // Closing the box without a choice also counts as No.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool QtDialogs::InputQuery(const QString& caption, const QString& prompt, QString& value) {
    QInputDialog dialog(owner());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value.left(255));
    // The input dialog has no length limit of its own, so it is set on the line edit inside; the
    // starting text is cut to the same 255.
    if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setMaxLength(255);
    // Leaves the caller's `value` untouched on cancel.
    if (dialog.exec() != QDialog::Accepted) return false;
    value = dialog.textValue();
    return true;
}

void QtDialogs::ShowMessage(const QString& text) {
    QMessageBox::information(owner(), ApplicationTitle(), text);
}

void QtDialogs::ShowError(const QString& text) {
    QMessageBox::critical(owner(), ApplicationTitle(), text);
}

std::optional<QString> QtDialogs::OpenFile(const FileDialogSettings& settings) {
    QFileDialog dialog(owner(), captionOr(settings.Title), QString(), QtNameFilters(settings.Filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!settings.DefaultExt.isEmpty()) dialog.setDefaultSuffix(settings.DefaultExt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> QtDialogs::SaveFile(const FileDialogSettings& settings) {
    QFileDialog dialog(owner(), captionOr(settings.Title), QString(), QtNameFilters(settings.Filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!settings.DefaultExt.isEmpty()) dialog.setDefaultSuffix(settings.DefaultExt);
    if (!settings.OverwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> QtDialogs::SelectDirectory(const QString& caption, const QString& start) {
    TSelectDirectoryDialog dialog(caption, start, owner());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Chosen();
}

// An empty string means OK with nothing typed; only an empty optional means cancelled.
std::optional<QString> QtDialogs::Password(const QString& caption, const QString& prompt) {
    QInputDialog dialog(owner());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextEchoMode(QLineEdit::Password);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

int QtDialogs::ShowModal(QDialog& dialog) { return dialog.exec(); }

namespace {

// Qt's progress dialog, modal to the window, shown once the work has run `showDelayMs`. The work
// runs on this thread, so each step lets the event loop run: the window repaints and the
// dialog's Cancel is heard. Until the dialog shows, user input waits (nothing else may start
// meanwhile); once it shows, being modal, it takes the input itself.
class QtProgress : public Progress {
public:
    QtProgress(const QString& text, std::int64_t total, int showDelayMs)
        : text_(text), total_(total), showDelayMs_(showDelayMs),
          dialog_(text, QCoreApplication::translate("Progress", "Cancel"), 0, 0, owner()) {
        dialog_.setWindowTitle(ApplicationTitle());
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setMinimumDuration(showDelayMs);
        // Reaching the maximum would otherwise reset and hide the dialog, though the work may
        // still have steps to run.
        dialog_.setAutoReset(false);
        dialog_.setAutoClose(false);
        // The range is an int: large totals are shown in proportion; without a total the bar
        // is Qt's busy indicator.
        dialog_.setMaximum(total > 0 ? 1000 : 0);
        started_.start();
    }
    bool Step(std::int64_t done) override {
        if (done != shown_) {
            shown_ = done;
            dialog_.setLabelText(done < 0 ? text_ : text_ + QStringLiteral("\n") + QString::number(done));
            // Scales to the 1000 steps of the bar, with `done` capped at the total: 250 of 2000
            // gives 125.
            if (total_ > 0) dialog_.setValue(static_cast<int>(std::min<std::int64_t>(done, total_) * 1000 / total_));
        }
        return Poll();
    }
    // Shows the dialog before events run, so that the same pass can already take a click on
    // Cancel. False only asks the caller to stop; nothing here ends the work.
    bool Poll() override {
        if (!dialog_.isVisible() && started_.elapsed() >= showDelayMs_) dialog_.show();
        QCoreApplication::processEvents(dialog_.isVisible() ? QEventLoop::AllEvents
                                                            : QEventLoop::ExcludeUserInputEvents);
        return !dialog_.wasCanceled();
    }

private:
    QString text_;
    std::int64_t total_;
    int showDelayMs_;
    // Differs from -1 as well, so a first Step with an unknown count still sets the label.
    std::int64_t shown_ = -2;
    QElapsedTimer started_;
    QProgressDialog dialog_;
};

}  // namespace

std::unique_ptr<Progress> QtDialogs::StartProgress(const QString& text, std::int64_t total) {
    return std::make_unique<QtProgress>(text, total, progressShowDelayMs_);
}

}  // namespace forms
