// Pictures drawn by us (SVG in the resources), rendered once at the size the controls show them.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <vector>

namespace forms {

// The tree's nine 16 x 16 images, by index: 0 root, 1 table, 2 and 3 an alias of a native driver
// (not listed, listed), 4 and 5 an alias of another driver, 6 a "Fields" node, 7 a field, 8 a
// pointing hand.
class TImageList {
public:
    static constexpr int kCount = 9;
    TImageList();
    int Count() const { return static_cast<int>(images_.size()); }
    // A null pixmap for an index out of range.
    QPixmap Image(int index) const;

private:
    std::vector<QPixmap> images_;
};

// A button glyph by its file name in resources/glyphs, without the extension.
QIcon Glyph(const QString& name, int size = 20);

}  // namespace forms
