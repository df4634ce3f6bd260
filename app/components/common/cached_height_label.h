#pragma once
// A label that remembers its height for a width. Qt's label lays its text
// out again each time a layout asks how tall it is for a width, and a layout
// pass over a column of cards asks each wrapping label many times; this one
// lays it out once for each text, font, margins, alignment and width, and
// answers the same after.
#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QString>
#include <array>

namespace qrd {

class CachedHeightLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    int heightForWidth(int width) const override;
    // Its hints and the heights it asks for are shared by every label of
    // the same text, font and margins (label_hints.h).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // How often it asked for a height it did not keep, for tests.
    int layouts() const { return layouts_; }

private:
    // What the height depends on besides the width.
    struct Shape {
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        Qt::Alignment alignment;
        bool wordWrap = false;
        Qt::TextFormat format = Qt::AutoText;
        bool operator==(const Shape&) const = default;
    };
    Shape shapeNow() const;

    struct Height {
        int width = -1;
        int height = -1;
    };
    mutable Shape shape_;
    mutable std::array<Height, 8> heights_{};
    mutable int next_ = 0;
    mutable int layouts_ = 0;
};

}  // namespace qrd
