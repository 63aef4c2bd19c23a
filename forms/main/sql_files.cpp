// The SQL editor's two file commands: the text saved as UTF-8 with CR LF breaks, and loaded from
// UTF-8 or legacy Windows-1252 files.
#include <QFile>
#include <QPlainTextEdit>
#include <QSaveFile>

#include "forms/common/dialogs.h"
#include "forms/main/sql_page.h"
#include "forms/main/sql_text.h"

using namespace forms;

namespace {

// `what` is the whole message with the path and the reason as %1 and %2.
[[noreturn]] void fileError(const char* what, const QString& path, const QString& reason) {
    throw std::runtime_error(TSQLPage::tr(what).arg(path, reason).toStdString());
}

}  // namespace

void TSQLPage::SaveSQLtofile1Click(QObject*) {
    const std::optional<QString> path = dialogs().SaveFile(SaveDialog);
    if (!path) return;
    // Written beside the target and renamed over it, so that a failed write leaves the old file.
    QSaveFile file(*path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) fileError(QT_TRANSLATE_NOOP("TSQLPage", "Cannot create the file %1: %2"), *path, file.errorString());
    const QByteArray bytes = sqltext::EncodeFile(sqltext::Text(*SQL));
    if (file.write(bytes) != bytes.size()) fileError(QT_TRANSLATE_NOOP("TSQLPage", "Cannot write the file %1: %2"), *path, file.errorString());
    if (!file.commit()) fileError(QT_TRANSLATE_NOOP("TSQLPage", "Cannot write the file %1: %2"), *path, file.errorString());
}

void TSQLPage::LoadSQLfromfile1Click(QObject*) {
    const std::optional<QString> path = dialogs().OpenFile(OpenDialogSQL);
    if (!path) return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) fileError(QT_TRANSLATE_NOOP("TSQLPage", "Cannot open the file %1: %2"), *path, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) fileError(QT_TRANSLATE_NOOP("TSQLPage", "Cannot read the file %1: %2"), *path, file.errorString());
    sqltext::SetText(*SQL, sqltext::DecodeFile(bytes));
    sqltext::SetCaretOffset(*SQL, 0);
}
