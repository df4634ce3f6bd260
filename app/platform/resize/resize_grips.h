#pragma once
// Where a frameless window takes resize drags: thin grips along its edges
// and corners, laid out as plain rectangles so the geometry can be checked
// without a window.
#include <QList>
#include <QRect>
#include <QSize>
#include <Qt>

namespace qrd::resize_grips {

struct Grip {
    Qt::Edges edges;
    QRect rect;
    friend bool operator==(const Grip&, const Grip&) = default;
};

// Grips `depth` pixels deep around a window of `size`: four corners, then the
// top, bottom, left and right edges between them.
QList<Grip> around(QSize size, int depth);

// Grips along the top edge only (top-left corner, top edge, top-right
// corner), within a frame inset from the right by `rightInset`, so that the
// strip of that width at the top right (the window buttons) never resizes.
QList<Grip> alongTop(QSize size, int depth, int rightInset);

}  // namespace qrd::resize_grips
