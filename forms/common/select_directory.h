// The folder dialog: a folder typed or picked, where a typed folder that does not exist is
// created, with any missing parents, once the user agrees.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QString>

class QLineEdit;

namespace forms {

class TSelectDirectoryDialog : public QDialog {
    // Its texts are translated in the context of its own name.
    Q_DECLARE_TR_FUNCTIONS(TSelectDirectoryDialog)

public:
    TSelectDirectoryDialog(const QString& caption, const QString& start, QWidget* parent = nullptr);

    QLineEdit* Folder = nullptr;
    // The folder accepted, absolute and cleaned; empty until OK succeeds.
    QString Chosen() const { return chosen_; }
    // OK: an existing folder is taken; a missing one is created after "Create it?" (No keeps the
    // dialog open); a file of that name, or a folder that cannot be made, is reported and the
    // dialog stays.
    void TryAccept();
    // "Browse...": the system's folder picker, starting at the typed folder.
    void Browse();

private:
    QString chosen_;
};

}  // namespace forms
