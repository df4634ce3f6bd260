#pragma once
// The pieces of the tally clerk's board: the hour in view against its
// target with a gauge, the shift so far, the pair rows of "My pairs", and
// their loading forms. Texts and figures are pure functions of what the
// board reads; a piece is a plain value of its inputs.
//
//   const auto figure = tally_clerk::hourFigure({.started = true, .loads = 12, ...});
//   auto* piece = new ClerkHourFigure(figure);
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "app/components/cards/achievement_gauge.h"
#include "app/components/cards/excavator_pace_card.h"
#include "app/core/instant.h"
#include "app/core/shift_window.h"
#include "app/modules/dashboard/dashboard_aggregate.h"
#include "app/records/machine.h"

class QLabel;

namespace qrd {

class LineLimitedText;
class ShiftSupervisorSource;
class VarianceCell;

namespace tally_clerk {

// "no target for this site" without a rate for the month and without a
// filed plan, else "no target for this shift"; none with an hourly target above 0.
std::optional<QString> noTarget(std::optional<double> hourlyTarget, bool monthFactors, bool planFiled);

// What the hour figure is made of.
struct HourFacts {
    bool started = false;
    bool live = false;
    Instant hour{};  // the hour in view
    qint64 loads = 0;
    double bcm = 0;
    std::optional<qint64> lastHourLoads{};  // none in the window's first hour
    std::optional<qint64> paceLoads{};      // summed over the excavators that have a figure
    std::optional<QString> noTarget{};
    std::optional<double> hourlyTarget{};
    std::optional<QString> kindWords{};
};
// The caption's parts joined by " · ": "<HH:MM> hour, shift ended" after
// the window; "last hour <n>" once started; then the no-target text, or
// "target ~<n>/h", or "target <x> BCM/h". None when empty.
std::optional<QString> hourCaption(const HourFacts& f);

struct HourFigureInputs {
    QString loadsText{};
    std::optional<QString> bcmText{};
    std::optional<QString> kindWords{};
    std::optional<QString> caption{};
    bool noTarget = false;
    bool operator==(const HourFigureInputs&) const = default;
};
HourFigureInputs hourFigure(const HourFacts& f);

// The hour's gauge: the bar is the hour's BCM, the tick the target pro rata
// to the quarter hour while live, the scale the hourly target. None when
// there is no target.
std::optional<GaugeValue> hourGauge(bool live, double bcm, std::optional<double> hourlyTarget, const Instant& now,
                                    bool noTarget);
// The bands: 0.9 and 1 times the marker, else the maximum.
GaugeRanges hourRanges(const GaugeValue& v);
// "on plan · 40.0 of 30.0 BCM by now" while live with a marker above 0;
// else "<bcm> of <max> BCM this hour" (or "in the hour" after the window).
QString byNowLine(bool live, const GaugeValue& v);

struct SoFarInputs {
    QString loadsText{};
    QString bcmText{};
    std::optional<double> variance{};
    QString against{};
    std::optional<PlanSource> source{};
    bool countedInFull = false;
    bool operator==(const SoFarInputs&) const = default;
};
// "no target"; "of <plan> BCM to now" with " · <percent>" while live; "of
// <plan> BCM planned" after the window.
QString againstLine(const Achievement& a);
SoFarInputs soFar(bool started, qint64 loads, double actual, const Achievement& a, PlanSource source);

// The hour numbers of the window's hours ("06", "07", ...).
QStringList hourLabels(const ShiftWindow& window);

// An excavator's share of the target by now: the hourly pace times the
// hours reached, capped at target ÷ counted; the cap alone after the
// window; one decimal.
std::optional<double> shareToNow(bool live, std::optional<double> target, int counted,
                                 std::optional<double> cardHourly, int hoursReached);
// "since HH:MM" of a stop's start; "whole pit since HH:MM" for a stop of the whole pit.
QString downWords(const Downtime& stop);

// What `pairPace` reads once for every pair row.
struct PairScope {
    QHash<QString, Machine> machines{};
    QHash<QString, Material> materials{};
    Instant hour{};  // the hour in view
    bool live = false;
    std::optional<double> share{};
};
// The pace of one of the clerk's pairs: its share by now; loads to pace
// only while live; idle trucks only when the pairs are the hour's own.
ExcavatorPace pairPace(const ShiftSupervisorSource& s, const QString& excavator, const PairScope& scope);

}  // namespace tally_clerk

// "12 loads  62.5 BCM" on one baseline, shrunk to fit, then the kind words
// and the caption, muted.
class ClerkHourFigure : public QWidget {
    Q_OBJECT
public:
    explicit ClerkHourFigure(tally_clerk::HourFigureInputs in, QWidget* parent = nullptr);
    const tally_clerk::HourFigureInputs& inputs() const { return in_; }

private:
    tally_clerk::HourFigureInputs in_;
};

// The hour's gauge and its by-now line; a new value is taken in place.
class ClerkHourGauge : public QWidget {
    Q_OBJECT
public:
    ClerkHourGauge(const GaugeValue& value, bool live, QWidget* parent = nullptr);
    void take(const GaugeValue& value, bool live);
    AchievementGauge* gauge() const { return gauge_; }
    QString line() const;

private:
    AchievementGauge* gauge_;
    LineLimitedText* line_;
};

// The shift's loads and BCM, the variance with the against line, and the
// plan's source tag.
class SoFarFigure : public QWidget {
    Q_OBJECT
public:
    explicit SoFarFigure(tally_clerk::SoFarInputs in, QWidget* parent = nullptr);
    const tally_clerk::SoFarInputs& inputs() const { return in_; }

private:
    tally_clerk::SoFarInputs in_;
};

namespace tally_clerk {
// The loading forms, in skeleton cards.
QWidget* hourFigureSkeleton(QWidget* parent = nullptr);
QWidget* hourGaugeSkeleton(QWidget* parent = nullptr);
QWidget* soFarSkeletonCard(QWidget* parent = nullptr);
}  // namespace tally_clerk

}  // namespace qrd
