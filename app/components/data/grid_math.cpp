/*
 * Pure functions that turn sizes, counts and values into what a grid needs for placeholder bars,
 * chips, hatching and sideways scrolling. Nothing is kept between calls, so they can run in any
 * order, and odd input is mostly bounded here instead of being left to the painter.
 */
#include "app/components/data/grid_math.h"


#include <algorithm>
#include <cmath>

namespace qrd::grid {

QString cellText(const QString& text) { return text.isEmpty() ? QStringLiteral("--") : text; }

int skeletonRows(qreal height) {
    if (!std::isfinite(height) || height < 0) return kSkeletonMaxRows;
    // Only whole rows count: a height of 200 gives floor(162 / 40) = 4. A height of 0 gives -1,
    // which the clamp lifts to 1.
    int r = int(std::floor((height - kHeaderHeight) / kRowHeight));
    return std::clamp(r, 1, kSkeletonMaxRows);
}

int skeletonColumns(int columns, qreal width) {
    if (!std::isfinite(width) || width < 0 || width >= kNarrowWidth) return columns;
    return std::min(columns, 3);
}

qreal skeletonFactor(int line, int column) {
    return kSkeletonFactors[std::size_t((line + column) % int(kSkeletonFactors.size()))];
}

QList<qreal> skeletonColumnWidths(int columns, qreal width) {
    QList<qreal> out;
    if (columns <= 0) return out;
    // Width 500 with 4 columns makes 5 shares of 100: 200, 100, 100, 100.
    qreal share = width / (columns + 1);
    for (int c = 0; c < columns; ++c) out << (c == 0 ? 2 * share : share);
    return out;
}

ChipOverflowPlan chipOverflow(const QStringList& texts, int shown) {
    ChipOverflowPlan plan;
    if (texts.isEmpty()) {
        plan.empty = true;
        return plan;
    }
    int k = std::clamp<int>(shown, 0, int(texts.size()));
    plan.chips = texts.mid(0, k);
    if (k < texts.size()) {
        QStringList rest = texts.mid(k);
        plan.moreLabel = QStringLiteral("+") + QString::number(rest.size());
        plan.moreTooltip = rest.join(QLatin1Char('\n'));
    }
    return plan;
}

QString bulkBarText(int selected) { return QString::number(selected) + QStringLiteral(" selected"); }

QList<qreal> hatchStarts(qreal width, qreal height) {
    QList<qreal> out;
    // Written as a negated test so that NaN is turned away too.
    if (!(width > 0) || !(height > 0)) return out;
    for (qreal a = -height; a < width; a += 7) out << a;
    return out;
}

std::optional<qreal> sidewaysOffset(bool shift, qreal offset, qreal maxOffset, qreal deltaY) {
    if (!shift || !(maxOffset > 0) || deltaY == 0) return std::nullopt;
    return std::clamp(offset + 1.6 * deltaY, 0.0, maxOffset);
}

// NaN fails both comparisons and so counts as zero.
VarianceSign varianceSign(double value) {
    if (value < 0) return VarianceSign::negative;
    if (value > 0) return VarianceSign::positive;
    return VarianceSign::zero;
}

}  // namespace qrd::grid
