/*
 * Lays items out from left to right and starts a new line when the next one would pass the right
 * edge. One routine, arrange, both places the items and measures the height needed, so the two
 * cannot drift apart.
 */
#include "app/components/common/wrap_layout.h"

#include <QList>
#include <algorithm>
#include <utility>

namespace qrd {

WrapLayout::WrapLayout(int gap, QWidget* parent) : QLayout(parent), gap_(gap), rowGap_(gap) { setContentsMargins(0, 0, 0, 0); }

// The layout owns its items, and taking the first until none is left empties the list as it
// deletes.
WrapLayout::~WrapLayout() {
    while (auto* item = takeAt(0)) delete item;
}

void WrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// The widest and the tallest item, which may be different ones: enough for one item a line, not
// for the height of all lines.
QSize WrapLayout::minimumSize() const {
    QSize size;
    for (const auto* item : items_) size = size.expandedTo(item->minimumSize());
    return size;
}

int WrapLayout::arrange(const QRect& rect, bool place) const {
    // Hidden items take no room; an item wider than the rect is held to it.
    // Centred, each line's items are placed once the line's height is known.
    int x = rect.x(), y = rect.y(), line = 0;
    QList<std::pair<QLayoutItem*, QRect>> pending;
    const bool toEnd = alignment() & Qt::AlignRight;
    // Reads the current y and line, so it has to run before either moves on to the next line.
    const auto flush = [&] {
        const int shift = toEnd && !pending.isEmpty() ? rect.right() - pending.last().second.right() : 0;
        if (place)
            for (auto& [item, box] : pending) {
                if (centred_) box.moveTop(y + (line - box.height()) / 2);
                item->setGeometry(box.translated(shift, 0));
            }
        pending.clear();
    };
    for (auto* item : items_) {
        if (item->isEmpty()) continue;
        QSize hint = item->sizeHint();
        if (rect.width() > 0) hint.setWidth(std::min(hint.width(), rect.width()));
        // The first item on a line never wraps, however wide. QRect's right edge is x + width - 1,
        // hence the 1: at width 100 with a gap of 10, items of 40 and 40 end at 90, and a third of
        // 30 would start at 100 and wraps.
        if (x > rect.x() && x + hint.width() > rect.right() + 1) {
            flush();
            x = rect.x();
            y += line + rowGap_;
            line = 0;
        }
        if (place) pending.append({item, QRect(QPoint(x, y), hint)});  // a measure only counts
        x += hint.width() + gap_;
        line = std::max(line, hint.height());
    }
    // The last line has no following item to trigger its placing.
    flush();
    // The height used, without a gap after the last line; 0 when no item is visible.
    return y + line - rect.y();
}

}  // namespace qrd
