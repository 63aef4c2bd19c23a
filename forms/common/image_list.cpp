/*
 * Renders SVG resources into pixmaps. The image list does so once, in its constructor, and then
 * hands out the stored pictures, while Glyph renders anew on each call.
 */
#include "forms/common/image_list.h"

#include <QPainter>
#include <QSvgRenderer>

// Resources in a static library are registered by hand.
static void initResources() {
    // The static's initializer runs once, however often render calls this.
    static const bool done = [] {
        Q_INIT_RESOURCE(tabulark);
        return true;
    }();
    (void)done;
}

namespace forms {

namespace {

QPixmap render(const QString& path, int size) {
    initResources();
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    // A missing or broken SVG gives a null pixmap; the list still stores it, so later indexes
    // don't shift.
    if (!renderer.isValid()) return QPixmap();
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

// The order is the index callers pass: Image(3) is "alias_native_listed".
const char* const kTreeImages[TImageList::kCount] = {
    "root", "table", "alias_native", "alias_native_listed", "alias_other",
    "alias_other_listed", "fields", "field", "hand",
};

}  // namespace

TImageList::TImageList() {
    for (const char* name : kTreeImages)
        images_.push_back(render(QStringLiteral(":/tree/%1.svg").arg(QLatin1String(name)), 16));
}

QPixmap TImageList::Image(int index) const {
    if (index < 0 || index >= Count()) return QPixmap();
    return images_[static_cast<std::size_t>(index)];
}

QIcon Glyph(const QString& name, int size) {
    // QIcon derives the disabled look from the normal picture.
    return QIcon(render(QStringLiteral(":/glyphs/%1.svg").arg(name), size));
}

}  // namespace forms
