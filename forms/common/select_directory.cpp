/*
 * A modal folder prompt whose line edit holds the path in native separators, while checks and the
 * result use Qt's forward slashes. Browse only rewrites the edit; OK goes to TryAccept, which
 * alone sets the result and closes the dialog as accepted.
 */
#include "forms/common/select_directory.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "forms/common/dialogs.h"

namespace forms {

TSelectDirectoryDialog::TSelectDirectoryDialog(const QString& caption, const QString& start, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SelectDirectory"));
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("&Directory name:"), this));
    auto* row = new QHBoxLayout;
    Folder = new QLineEdit(QDir::toNativeSeparators(start), this);
    Folder->setObjectName(QStringLiteral("Folder"));
    Folder->setMinimumWidth(360);
    row->addWidget(Folder, 1);
    auto* browse = new QPushButton(tr("&Browse..."), this);
    row->addWidget(browse);
    layout->addLayout(row);
    // Item 0 is the label added first above; the buddy lets its mnemonic move the focus to Folder,
    // which did not exist yet when the label was made.
    static_cast<QLabel*>(layout->itemAt(0)->widget())->setBuddy(Folder);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { TryAccept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TSelectDirectoryDialog::Browse() {
    const QString picked = QFileDialog::getExistingDirectory(this, windowTitle(), QDir::fromNativeSeparators(Folder->text()));
    // The picker answers an empty string on cancel, and the typed text then stays.
    if (!picked.isEmpty()) Folder->setText(QDir::toNativeSeparators(picked));
}

void TSelectDirectoryDialog::TryAccept() {
    const QString typed = QDir::fromNativeSeparators(Folder->text().trimmed());
    // Without this, a blank line would resolve to the current directory and be accepted.
    if (typed.isEmpty()) return;
    // A relative path is taken from the current directory: with /home/u current, "a/../b" becomes
    // /home/u/b.
    const QString path = QDir::cleanPath(QDir(typed).absolutePath());
    const QFileInfo info(path);
    if (info.exists() && !info.isDir()) {
        dialogs().ShowError(tr("%1 is a file, not a directory.").arg(QDir::toNativeSeparators(path)));
        return;
    }
    if (!info.exists()) {
        if (!dialogs().Question(tr("The specified directory does not exist. Create it?"))) return;
        if (!QDir().mkpath(path)) {
            dialogs().ShowError(tr("Cannot create the directory %1.").arg(QDir::toNativeSeparators(path)));
            return;
        }
    }
    // Stored before accept(), so Chosen() is already filled when the accepted signal runs.
    chosen_ = path;
    accept();
}

}  // namespace forms
