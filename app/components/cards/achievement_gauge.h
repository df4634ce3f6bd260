#pragma once
// The achievement gauge: a thin horizontal bar that shows a figure against a
// scale of three bands (behind, close, on plan) with an optional target
// marker, painted by hand in a box 16 high; its placeholder while the figure
// loads. The value it draws is a GaugeValue, made by field name only:
//
//   // an achievement in percent, the marker at 100 on the default scale of 120
//   GaugeValue{.value = 97.46, .marker = 100}
//   // the hour's BCM against its target, the marker at the pro-rata target
//   GaugeValue{.value = hourBcm, .marker = proRata, .max = hourTarget}
//
// The colour, band and position rules are free functions.
#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/components/common/skeleton.h"
#include "app/theme/app_tokens.h"

namespace qrd {

// A real as the gauge keeps it: not finite becomes 0, anything else is
// rounded to one decimal (times 10, halves away from zero, over 10).
class GaugeFigure {
public:
    GaugeFigure(double x = 0);  // NOLINT: made from a real wherever one is given
    operator double() const { return v_; }
    double get() const { return v_; }

private:
    double v_;
};

// What the gauge draws. Its fields are given by name: the leading tag
// cannot be made from a number, so three reals in a row do not compile.
struct GaugeValue {
    struct ByName {
        bool operator==(const ByName&) const = default;
    };
    ByName byName = ByName();
    GaugeFigure value{};                    // the figure drawn by the bar
    std::optional<GaugeFigure> marker{};    // where the target marker stands; none: no marker
    GaugeFigure max{120};                   // the top of the scale

    static double quantise(double x);
    // "GaugeValue(97.5 of 120, marker 100)"; "marker null" without one.
    QString toString() const;
    bool operator==(const GaugeValue& o) const;
};
size_t qHash(const GaugeValue& v, size_t seed = 0);

// The boundaries of the bands.
struct GaugeRanges {
    double lower = 90;
    double upper = 100;
    // 90 and 100, for a percentage.
    static GaugeRanges percent() { return {}; }
    // 0.9 and 1 times a target (the marker, else the maximum), for BCM.
    static GaugeRanges ofTarget(double target) { return {0.9 * target, target}; }
    bool operator==(const GaugeRanges&) const = default;
};

enum class GaugeBand { behind, close, onPlan };

namespace gauge {

// The top of the scale: the maximum, or 1 when it is not above 0.
double scaleTop(const GaugeValue& v);
// The band the unclamped value falls in.
GaugeBand bandOf(const GaugeValue& v, const GaugeRanges& r);
// The colour of a band: error, warning, success.
QColor colourOf(GaugeBand band, const ColorScheme& scheme, const AppColors& colours);
// Where the parts stand, as fractions of the width (each clamped to the scale).
struct Geometry {
    double lower = 0, upper = 0, value = 0;
    std::optional<double> marker{};
    bool operator==(const Geometry&) const = default;
};
Geometry geometryOf(const GaugeValue& v, const GaugeRanges& r);

}  // namespace gauge

// The gauge's placeholder: a shimmering bar `thickness` high (corners of
// half of it), centred in a full-width box 16 high.
class AchievementGaugeSkeletonBar : public SkeletonBox {
    Q_OBJECT
public:
    explicit AchievementGaugeSkeletonBar(int thickness = 10, QWidget* parent = nullptr);

protected:
    qreal boxHeight() const override { return thickness_; }

private:
    int thickness_;
};

struct AchievementGaugeOptions {
    std::optional<GaugeValue> value{};  // none: still loading
    GaugeRanges ranges{};
    int thickness = 10;
};

class AchievementGauge : public QWidget {
    Q_OBJECT
public:
    using Options = AchievementGaugeOptions;
    static constexpr int kHeight = 16;
    explicit AchievementGauge(Options o = {}, QWidget* parent = nullptr);

    const Options& options() const { return o_; }
    bool loading() const { return !o_.value; }
    // A new value in place: repainted alone; the placeholder comes or goes
    // only when the value turns absent or present.
    void setValue(const std::optional<GaugeValue>& value);
    void setRanges(const GaugeRanges& ranges);
    // The standing colour it paints the bar in now (none while loading).
    std::optional<QColor> barColour() const;

    QSize sizeHint() const override { return {160, kHeight}; }
    QSize minimumSizeHint() const override { return {0, kHeight}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void placeSkeleton();
    Options o_;
    AchievementGaugeSkeletonBar* skeleton_ = nullptr;
};

}  // namespace qrd
