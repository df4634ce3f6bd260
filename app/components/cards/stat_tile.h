#pragma once
// One headline figure: an upper-case label (with an optional badge at the end
// of its line), a large value with its unit, and optionally a signed
// variance, a plan-fraction bar, an achievement gauge and a grey sub-line;
// framed as its own card or bare inside a strip; and its skeleton form while
// the figure loads. New figures go in in place (setValue, setVariance, ...):
// only a part that appears or goes is made or dropped.
//
//   new StatTile({.label = "Actual", .value = Fmt::bcm(a), .unit = "BCM", .variance = v,
//                 .varianceUnit = "BCM", .planFraction = a / plan, .reserveBadge = true});
#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/cards/achievement_gauge.h"
#include "app/components/cards/line_limited_text.h"
#include "app/components/common/thin_bar.h"

class QVBoxLayout;
class QHBoxLayout;

namespace qrd {

class VarianceCell;

struct StatTileOptions {
    QString label{};
    QString value{};  // already formatted; empty in a skeleton
    std::optional<QString> unit{};
    std::optional<double> variance{};
    std::optional<QString> varianceUnit{};
    std::optional<double> planFraction{};
    std::optional<AchievementGaugeOptions> gauge{};
    std::optional<QString> sub{};  // an empty text counts as absent
    std::function<void()> onTap{};
    QWidget* badge = nullptr;      // a tag at the end of the label line
    bool reserveBadge = false;     // keep a badge's height on the label line without one
    bool framed = false;
    int labelLines = 1;
    int subLines = 2;
    bool loading = false;
    bool skeletonGauge = false;
    int skeletonSubLines = 0;
    QString key{};  // the tile's element key (object name)
    std::optional<QColor> valueColor{};  // none: the figure style's own colour
    bool smallValue = false;             // the value in the smaller title style (a word, not a figure)
};

// The colour of a fraction of plan: success from 1.0, warning from 0.9,
// error below; a fraction that is not a number takes success.
QColor planFractionColour(double fraction, const ColorScheme& scheme, const AppColors& colours);
// The share of the bar filled: the fraction clamped to 0..1; nothing for NaN.
double planFractionFill(double fraction);

// The tile's thin bar of the fraction of plan reached: full width, 6 high.
class PlanFractionBar : public ThinBar {
    Q_OBJECT
public:
    explicit PlanFractionBar(double fraction, QWidget* parent = nullptr);
    double fraction() const { return fraction_; }
    void setFraction(double fraction);

private:
    double fraction_;
};

class StatTile : public QWidget {
    Q_OBJECT
public:
    using Options = StatTileOptions;
    explicit StatTile(Options o, QWidget* parent = nullptr);

    const Options& options() const { return o_; }
    QString labelText() const;          // as shown: upper case
    QString valueText() const { return o_.value; }
    std::optional<QString> subText() const;  // none when absent or empty
    bool loading() const { return o_.loading; }
    bool tappable() const { return bool(o_.onTap); }
    // The colour the value is drawn in.
    QColor valueColor() const;
    // The row of the label, its badge and the badge slot.
    QWidget* labelLine() const { return labelLine_; }

    // New figures shown in place (not in the skeleton form).
    void setValue(const QString& value, const std::optional<QString>& unit);
    void setLabel(const QString& label);
    void setVariance(const std::optional<double>& variance);
    void setPlanFraction(const std::optional<double>& fraction);
    void setGauge(const std::optional<GaugeValue>& value);
    void setSub(const std::optional<QString>& sub);
    // Another badge (the old one is deleted); none drops it.
    void setBadge(QWidget* badge);

private:
    void buildLabelLine(QVBoxLayout* column);
    void buildFigures(QVBoxLayout* column);
    void buildSkeleton(QVBoxLayout* column);
    Options o_;
    QWidget* labelLine_ = nullptr;
    QHBoxLayout* labelRow_ = nullptr;
    LineLimitedText* label_ = nullptr;
    QVBoxLayout* varianceSlot_ = nullptr;
    QVBoxLayout* fractionSlot_ = nullptr;
    QVBoxLayout* gaugeSlot_ = nullptr;
    QVBoxLayout* subSlot_ = nullptr;
    VarianceCell* variance_ = nullptr;
    QWidget* varianceFit_ = nullptr;  // holds variance_, scaled down to the width
    PlanFractionBar* fraction_ = nullptr;
    AchievementGauge* gauge_ = nullptr;
    LineLimitedText* sub_ = nullptr;
};

}  // namespace qrd
