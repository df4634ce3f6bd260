#pragma once
// The arithmetic of the loading placeholders: leaf sizes, the chart bars, the
// shimmer band and clock, and the height memory of skeleton slots. Kept free
// of widgets so it can be checked without a window.
#include <QList>
#include <QRectF>
#include <QString>
#include <array>
#include <optional>
#include <utility>

namespace qrd::skeleton {

inline constexpr int kSweepMs = 1600;
inline constexpr int kStartDelayMs = 400;
inline constexpr qreal kBandFactor = 0.35;
inline constexpr int kHeightMemoryCapacity = 64;

// Height factors of the placeholder chart bars, repeating every 12 bars.
inline constexpr std::array<qreal, 12> kBarFactors{0.42, 0.58, 0.70, 0.52, 0.80, 0.64,
                                                   0.90, 0.72, 0.56, 0.76, 0.60, 0.46};

// Width of a box leaf: the fixed width, else the available width times the
// factor (1 when unset), else 0 in an unbounded width; then held to maxWidth.
// A negative or infinite maxWidth means "unbounded".
qreal boxWidth(std::optional<qreal> width, std::optional<qreal> widthFactor, qreal maxWidth);

// Corner radius of a box: never more than half its shorter side.
qreal boxRadius(qreal radius, qreal width, qreal height);

struct BarsLayout {
    qreal slot = 0;
    qreal gap = 0;
    qreal radius = 0;
    QList<QRectF> bars;  // each stands on the bottom edge
};
// Bars of a placeholder chart in a W x H box; empty when nothing is drawn.
BarsLayout bars(qreal width, qreal height, int count);

// Height of one text line of a style (font size 14 and line height factor 1.2
// when the style has none), and the bar it holds (0.62 of the scaled size).
qreal lineBox(std::optional<qreal> fontSize, std::optional<qreal> lineHeightFactor, qreal textScale);
qreal lineBar(std::optional<qreal> fontSize, qreal textScale);

// The band's left edge in the leaf's coordinates and its width, or nothing
// when the band is off or does not touch the leaf. leafOffset is the leaf's x
// minus the scope's x in common coordinates.
struct Band {
    qreal left = 0;
    qreal width = 0;
};
std::optional<Band> band(qreal phase, qreal scopeWidth, qreal leafOffset, qreal leafWidth);

// Phase of the band at `elapsedUs` since the ticker started: -1 inside the
// start delay, else in [0, 1).
qreal phaseAt(qint64 elapsedUs, qint64 delayUs = kStartDelayMs * 1000LL,
              qint64 periodUs = kSweepMs * 1000LL);

// Key of the height memory: the slot name, "@", the width rounded half away from zero.
QString heightKey(const QString& slot, qreal width);

// What a slot's real content measured at a width, least recently used first
// out beyond the capacity.
class HeightMemory {
public:
    explicit HeightMemory(int capacity = kHeightMemoryCapacity) : capacity_(capacity) {}
    void record(const QString& slot, qreal width, qreal height);
    std::optional<qreal> heightOf(const QString& slot, qreal width);
    int size() const { return int(entries_.size()); }
    QStringList keys() const;  // oldest first
private:
    int capacity_;
    QList<std::pair<QString, qreal>> entries_;
};

}  // namespace qrd::skeleton
