#include "app/components/common/height_cached_column.h"

namespace qrd {

const HeightCachedColumn::Heights& HeightCachedColumn::heightsAt(int width) const {
    for (const Heights& h : heights_)
        if (h.width == width) return h;
    Heights& slot = heights_[next_];
    next_ = (next_ + 1) % int(heights_.size());
    // The box layout's minimum asks for the height through heightForWidth:
    // the height is kept first, so that asking finds it.
    slot = {width, QVBoxLayout::heightForWidth(width), -1};
    slot.minimum = QVBoxLayout::minimumHeightForWidth(width);
    return slot;
}

int HeightCachedColumn::heightForWidth(int width) const {
    if (!hasHeightForWidth()) return -1;
    return heightsAt(width).height;
}

int HeightCachedColumn::minimumHeightForWidth(int width) const {
    if (!hasHeightForWidth()) return -1;
    return heightsAt(width).minimum;
}

void HeightCachedColumn::invalidate() {
    heights_.fill({});
    QVBoxLayout::invalidate();
}

}  // namespace qrd
