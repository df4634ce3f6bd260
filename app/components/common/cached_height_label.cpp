/*
 * Remembers a label's heights for the last few widths asked for, and forgets them all once
 * anything that shapes its layout changes.
 */
#include "app/components/common/cached_height_label.h"

#include <algorithm>

#include "app/components/common/label_hints.h"

namespace qrd {

// Any further property that affects the wrapped height must be added here, or heightForWidth would
// return stale heights.
CachedHeightLabel::Shape CachedHeightLabel::shapeNow() const {
    return {text(), font(), contentsMargins(), margin(), indent(), alignment(), wordWrap(), textFormat()};
}

QSize CachedHeightLabel::sizeHint() const {
    return label_hints::of(*this).hint;
}

QSize CachedHeightLabel::minimumSizeHint() const {
    return label_hints::of(*this).minimum;
}

int CachedHeightLabel::heightForWidth(int width) const {
    Shape now = shapeNow();
    if (!(now == shape_)) {
        shape_ = std::move(now);
        heights_.fill({});
        next_ = 0;
    } else {
        const auto known = std::find_if(heights_.begin(), heights_.end(), [width](const Height& h) { return h.width == width; });
        if (known != heights_.end()) return known->height;
    }
    // Names QLabel's version explicitly; a plain virtual call would come back into this override.
    const int height = label_hints::heightFor(*this, width, [](const QLabel& l, int w) { return l.QLabel::heightForWidth(w); });
    ++layouts_;
    // Slots are refilled in turn, so the oldest entry goes first.
    heights_[size_t(next_)] = {width, height};
    next_ = (next_ + 1) % int(heights_.size());
    return height;
}

}  // namespace qrd
