/*
 * Keeps one title for the whole process, built from the standard title on first use.
 */
#include "forms/common/application.h"

namespace forms {

namespace {
QString& title() {
    static QString value = QString::fromLatin1(kStandardTitle);
    return value;
}
}  // namespace

QString ApplicationTitle() { return title(); }

void SetApplicationTitle(const QString& value) { title() = value; }

}  // namespace forms
