/*
 * Keeps widths in a hash beside a list of their keys in first-stored order; set() updates both
 * before it signals the new revision, so a listener already reads the new width.
 */
#include "app/components/data/grid_widths.h"

namespace qrd {

std::optional<qreal> GridWidths::operator()(const QString& key) const {
    auto it = widths_.constFind(key);
    if (it == widths_.constEnd()) return std::nullopt;
    return *it;
}

bool GridWidths::set(const QString& key, qreal width) {
    if (!widths_.contains(key)) order_ << key;
    widths_.insert(key, width);
    ++revision_;
    emit revisionChanged(revision_);
    return true;
}

std::optional<qreal> GridWidths::widthFor(const QString& key, qreal fallback, bool flexible) const {
    if (auto stored = (*this)(key)) return stored;
    // One stored width, whichever column it belongs to, ends this: flexible columns without their
    // own then get the fallback.
    if (flexible && isEmpty()) return std::nullopt;
    return fallback;
}

}  // namespace qrd
