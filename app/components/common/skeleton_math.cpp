/*
 * Holds the placeholder geometry, the timing of the shimmer and the memory of slot heights,
 * without touching any widget. The drawing code feeds phaseAt()'s result to band() and paints what
 * comes back, with no value meaning a flat fill. HeightMemory keeps its entries ordered from least
 * to most recently used.
 */
#include "app/components/common/skeleton_math.h"

#include <algorithm>
#include <cmath>

namespace qrd::skeleton {

namespace {
bool bounded(qreal v) { return std::isfinite(v) && v >= 0; }
}  // namespace

// An explicit width wins over the factor, and both are capped by maxWidth: 300 in a space of 200
// gives 200, a factor of 0.6 gives 120. A factor without a finite maximum gives 0.
qreal boxWidth(std::optional<qreal> width, std::optional<qreal> widthFactor, qreal maxWidth) {
    qreal w = 0;
    if (width) {
        w = *width;
    } else if (bounded(maxWidth)) {
        w = maxWidth * widthFactor.value_or(1.0);
    }
    if (bounded(maxWidth)) w = std::min(w, maxWidth);
    return std::max<qreal>(w, 0);
}

qreal boxRadius(qreal radius, qreal width, qreal height) {
    return std::max<qreal>(0, std::min(radius, std::min(width, height) / 2));
}

BarsLayout bars(qreal width, qreal height, int count) {
    BarsLayout out;
    if (width <= 0 || height <= 0 || count <= 0 || !std::isfinite(width)) return out;
    out.slot = width / count;
    // For 240 px and 12 bars a slot is 20, the gap 6 and the radius 6, so the first bar spans 3 to
    // 17.
    out.gap = std::min(0.3 * out.slot, 8.0);
    out.radius = std::min((out.slot - out.gap) / 2, 6.0);
    out.bars.reserve(count);
    for (int i = 0; i < count; ++i) {
        qreal h = height * kBarFactors[std::size_t(i % 12)];
        out.bars.append(QRectF(i * out.slot + out.gap / 2, height - h, out.slot - out.gap, h));
    }
    return out;
}

qreal lineBox(std::optional<qreal> fontSize, std::optional<qreal> lineHeightFactor, qreal textScale) {
    return fontSize.value_or(14.0) * textScale * lineHeightFactor.value_or(1.2);
}

qreal lineBar(std::optional<qreal> fontSize, qreal textScale) {
    return fontSize.value_or(14.0) * textScale * 0.62;
}

std::optional<Band> band(qreal phase, qreal scopeWidth, qreal leafOffset, qreal leafWidth) {
    // Written as negations so that NaN is rejected too.
    if (!(phase >= 0) || !(scopeWidth > 0)) return std::nullopt;
    qreal c = kBandFactor * scopeWidth;
    // The band starts just left of the scope and ends past its right edge. At phase 0.5 its left
    // edge is at mid-scope: for a scope of 400 and a leaf at 100, x is 100.
    qreal x = -c + phase * (scopeWidth + 2 * c) - leafOffset;
    if (x > leafWidth || x + c < 0) return std::nullopt;
    return Band{x, c};
}

qreal phaseAt(qint64 elapsedUs, qint64 delayUs, qint64 periodUs) {
    qint64 t = elapsedUs - delayUs;
    if (t < 0) return -1;
    // Keeps the modulo from dividing by zero; the phase stays in 0 to below 1.
    qint64 p = std::max<qint64>(periodUs, 1);
    return qreal(t % p) / qreal(p);
}

QString heightKey(const QString& slot, qreal width) {
    // Rounding lets 320.4 and 320 share one entry.
    return slot + QLatin1Char('@') + QString::number(qint64(std::round(width)));
}

void HeightMemory::record(const QString& slot, qreal width, qreal height) {
    if (!std::isfinite(width) || !std::isfinite(height)) return;
    QString key = heightKey(slot, width);
    entries_.removeIf([&](const auto& e) { return e.first == key; });
    entries_.append({key, height});
    while (entries_.size() > capacity_) entries_.removeFirst();
}

std::optional<qreal> HeightMemory::heightOf(const QString& slot, qreal width) {
    if (!std::isfinite(width)) return std::nullopt;
    QString key = heightKey(slot, width);
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first == key) {
            auto entry = entries_.takeAt(i);
            // A hit moves to the end, so eviction from the front spares heights still in use.
            entries_.append(entry);
            return entry.second;
        }
    }
    return std::nullopt;
}

QStringList HeightMemory::keys() const {
    QStringList out;
    for (const auto& e : entries_) out << e.first;
    return out;
}

}  // namespace qrd::skeleton
