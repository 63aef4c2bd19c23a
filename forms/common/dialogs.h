// Every question, input, message, file and folder dialog of the program goes through one
// interface. The program installs QtDialogs; tests install a scripted implementation, so that
// nothing waits for a person.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class QDialog;

namespace forms {

// The settings of a file dialog, kept by the window as a component of its own.
struct FileDialogSettings {
    QString Title;
    // Pairs of description and patterns separated by bars: "Text Files|*.txt|All Files|*.*";
    // several patterns in one pair are separated by semicolons.
    QString Filter;
    QString DefaultExt;        // without the dot; added to a typed name that has no extension
    bool OverwritePrompt = false;
    bool PathMustExist = false;
};

// A long piece of work shown with its progress and a Cancel button; it goes away when destroyed.
class Progress {
public:
    virtual ~Progress() = default;
    // Shows `done` (of the total given at the start, when there was one; nothing when negative,
    // for work that has no count to show); false once the user has asked to cancel.
    virtual bool Step(std::int64_t done) = 0;
    // Lets the window repaint and the user answer between two steps, showing nothing new; false
    // once the user has asked to cancel.
    virtual bool Poll() { return true; }
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Yes (the default button) answers true; No and Escape answer false.
    virtual bool Question(const QString& text) = 0;
    // An input line filled with `value`, at most 255 characters. OK stores the edited text in
    // `value` and answers true; Cancel leaves `value` alone and answers false.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
    virtual void ShowMessage(const QString& text) = 0;
    // An error box captioned with the application title.
    virtual void ShowError(const QString& text) = 0;
    // The chosen file, or nothing when the user cancelled.
    virtual std::optional<QString> OpenFile(const FileDialogSettings& settings) = 0;
    virtual std::optional<QString> SaveFile(const FileDialogSettings& settings) = 0;
    // A folder typed or picked, starting at `start`; a typed folder that does not exist is created
    // with its missing parents once the user agrees. Nothing when the user cancelled.
    virtual std::optional<QString> SelectDirectory(const QString& caption, const QString& start) = 0;
    // A masked line for a secret: OK answers the text, Cancel nothing. Nothing of it is kept.
    virtual std::optional<QString> Password(const QString& caption, const QString& prompt) = 0;
    // Shows a form modally and answers its result code.
    virtual int ShowModal(QDialog& dialog) = 0;
    // Progress of work that may take long: `text` says what runs, `total` how many steps make
    // the whole (0: not known). Nothing shows for work that ends quickly.
    virtual std::unique_ptr<Progress> StartProgress(const QString& text, std::int64_t total) = 0;
};

// The dialogs in use; QtDialogs until something else is installed.
Dialogs& dialogs();
// Installs `replacement` and hands back the one it replaces.
std::unique_ptr<Dialogs> SetDialogs(std::unique_ptr<Dialogs> replacement);

// "Text Files|*.txt|All Files|*.*" as Qt writes it: "Text Files (*.txt);;All Files (*.*)".
QString QtNameFilters(const QString& barSeparated);

class QtDialogs : public Dialogs {
public:
    // How long work runs before its progress dialog shows.
    explicit QtDialogs(int progressShowDelayMs = 500) : progressShowDelayMs_(progressShowDelayMs) {}
    bool Question(const QString& text) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    void ShowMessage(const QString& text) override;
    void ShowError(const QString& text) override;
    std::optional<QString> OpenFile(const FileDialogSettings& settings) override;
    std::optional<QString> SaveFile(const FileDialogSettings& settings) override;
    std::optional<QString> SelectDirectory(const QString& caption, const QString& start) override;
    std::optional<QString> Password(const QString& caption, const QString& prompt) override;
    int ShowModal(QDialog& dialog) override;
    std::unique_ptr<Progress> StartProgress(const QString& text, std::int64_t total) override;

private:
    int progressShowDelayMs_;
};

}  // namespace forms
