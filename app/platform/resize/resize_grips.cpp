/*
 * Cuts a window's border into rectangles that do not overlap: square corners, with the edges
 * filling the space between.
 */
#include "app/platform/resize/resize_grips.h"

#include <algorithm>

namespace qrd::resize_grips {

QList<Grip> around(QSize size, int depth) {
    const int w = size.width();
    const int h = size.height();
    // Half of each side is the limit, so opposite corners cannot overlap: depth 10 on 300 x 12
    // becomes 6, and the side edges get height 0.
    const int d = std::min({depth, w / 2, h / 2});
    if (d <= 0) return {};
    return {
        {Qt::TopEdge | Qt::LeftEdge, QRect(0, 0, d, d)},
        {Qt::TopEdge | Qt::RightEdge, QRect(w - d, 0, d, d)},
        {Qt::BottomEdge | Qt::LeftEdge, QRect(0, h - d, d, d)},
        {Qt::BottomEdge | Qt::RightEdge, QRect(w - d, h - d, d, d)},
        {Qt::TopEdge, QRect(d, 0, w - 2 * d, d)},
        {Qt::BottomEdge, QRect(d, h - d, w - 2 * d, d)},
        {Qt::LeftEdge, QRect(0, d, d, h - 2 * d)},
        {Qt::RightEdge, QRect(w - d, d, d, h - 2 * d)},
    };
}

QList<Grip> alongTop(QSize size, int depth, int rightInset) {
    const int w = std::max(0, size.width() - rightInset);
    // There is no bottom row here, so the full height is the limit.
    const int d = std::min({depth, w / 2, size.height()});
    if (d <= 0) return {};
    return {
        {Qt::TopEdge | Qt::LeftEdge, QRect(0, 0, d, d)},
        {Qt::TopEdge, QRect(d, 0, w - 2 * d, d)},
        {Qt::TopEdge | Qt::RightEdge, QRect(w - d, 0, d, d)},
    };
}

}  // namespace qrd::resize_grips
