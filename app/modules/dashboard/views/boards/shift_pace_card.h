#pragma once
// The pieces of the shift supervisor's "Shift pace" card and of its coal and
// waste cells: what each headline tile shows (pure rules over the figures),
// the standing chip, the pace gauge, the sub-line, the stream cell and the
// loading forms. The board (shift_supervisor_board.h) decides when each
// piece is made; a piece is a plain value of its inputs.
//
//   const shift_pace::TileFace face = shift_pace::projectedTile(live, actual, projected);
//   auto* tile = shift_pace::tile(shift_pace::kProjected, face, parent);
#include <QString>
#include <QWidget>
#include <optional>

#include "app/components/cards/achievement_gauge.h"
#include "app/core/logsheet_rules.h"
#include "app/modules/dashboard/dashboard_aggregate.h"
#include "app/modules/logsheet/pace_math.h"

class QLabel;
class QVBoxLayout;

namespace qrd {

class StatTile;
class TagChip;

namespace shift_pace {

// ---- the six tiles ----

// A tile's label and element key.
struct TileName {
    QString label;
    QString key;
};
inline const TileName kShiftBcm{QStringLiteral("Shift BCM"), QStringLiteral("dash.ss.pace.bcm")};
inline const TileName kPlanToNow{QStringLiteral("Plan to now"), QStringLiteral("dash.ss.pace.planToNow")};
inline const TileName kVariance{QStringLiteral("Variance"), QStringLiteral("dash.ss.pace.variance")};
inline const TileName kAchievement{QStringLiteral("Achievement"), QStringLiteral("dash.ss.pace.achievement")};
inline const TileName kTarget{QStringLiteral("Target"), QStringLiteral("dash.ss.pace.target")};
inline const TileName kProjected{QStringLiteral("Projected"), QStringLiteral("dash.ss.pace.projected")};

// The tag at the end of a tile's label line; `none` keeps a tag's height
// on the line without one, so the six label lines stay level.
enum class Badge { none, filed, capacity };

// What a tile shows.
struct TileFace {
    QString value;
    std::optional<QString> unit{};
    Badge badge = Badge::none;
    std::optional<QString> footer{};
    int footerLines = 2;
    bool operator==(const TileFace&) const = default;
};

inline const QString kMissing = QStringLiteral("\u2014");

// "filed" or "capacity" for a figure that is there; none otherwise.
Badge badgeOf(bool present, PlanSource source);
// "Jan" .. "Dec"; empty outside 1..12.
QString monthWord(int month);

TileFace bcmTile(bool started, double actualBcm, std::optional<double> rolloverGain);
TileFace planToNowTile(std::optional<double> planToNow, PlanSource source);
TileFace varianceTile(const Achievement& achievement, bool sectionChosen);
TileFace achievementTile(const Achievement& achievement, bool sectionChosen);
// The Target tile's footer: without a target its reasons joined by " · ";
// with one, what a night shift still owes of the day plan.
std::optional<QString> targetFooter(std::optional<double> target, bool planFiled, bool hasMonthFactors,
                                    int windowMonth, bool nightShift, std::optional<double> remaining);
TileFace targetTile(std::optional<double> target, PlanSource source, const std::optional<QString>& footer);
// The projection only while live and with BCM on record.
std::optional<double> projectionShown(bool live, double actualBcm, std::optional<double> projected);
TileFace projectedTile(bool live, double actualBcm, std::optional<double> projected);

// The tile of a face: label in capitals on one line, the badge slot kept.
StatTile* tile(const TileName& name, const TileFace& face, QWidget* parent = nullptr);
// A tile's loading form: the label shown, no value, the badge slot kept,
// one placeholder footer line.
StatTile* cellSkeleton(const QString& label, QWidget* parent = nullptr);

// ---- the standing chip ----

enum class ChipTone { neutral, success, warning, error };
struct ChipFace {
    QString text;
    ChipTone tone = ChipTone::neutral;
    bool operator==(const ChipFace&) const = default;
};
// "no target" without a target above 0; else by the standing ("not judged"
// for none).
ChipFace standingChip(bool hasTarget, PlanStanding standing);
TagChip* standingChipWidget(const ChipFace& face, QWidget* parent = nullptr);
// The chip's loading form: 64 by 24, corners of 6.
QWidget* standingChipSkeleton(QWidget* parent = nullptr);
// A tag of the board's chips: its text as written, in a tone.
TagChip* toneChip(const QString& text, ChipTone tone, QWidget* parent = nullptr);

// ---- the gauge ----

// The close bound at 0.9 of the reference and the on-plan bound at it: the
// plan to now, else the target.
GaugeRanges paceRanges(std::optional<double> planToNow, double target);
GaugeValue paceValue(double actualBcm, std::optional<double> planToNow, double target);
// 12 below the tiles, keyed "dash.ss.pace.gauge": the gauge of a target
// above 0, else an empty box of the same key.
QWidget* paceGauge(double actualBcm, std::optional<double> planToNow, std::optional<double> target,
                   QWidget* parent = nullptr);
// The gauge's loading form (no value, ranges 90 and 100), 12 below the tiles.
QWidget* paceGaugeSkeleton(QWidget* parent = nullptr);

// ---- the sub-line ----

// "coal <bcm> · waste <bcm> · <loads> loads", or "no loads on record".
QString subline(bool started, double coalBcm, double wasteBcm, qint64 loads);

// ---- the stream cells ----

// The cell's line under its figure.
QString streamFooter(std::optional<double> bcm, std::optional<double> share);
// The plan bar shows with a share above 0 and a BCM.
bool streamBar(std::optional<double> bcm, std::optional<double> share);

}  // namespace shift_pace

// Labels of different text styles on one line, sharing a baseline, each
// `gap` after the one before it; as wide as its labels and as high as their
// tallest ascent and descent.
class BaselineRow : public QWidget {
    Q_OBJECT
public:
    struct Part {
        QLabel* label;
        int gapBefore = 0;
    };
    explicit BaselineRow(QList<Part> parts, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place();
    QList<Part> parts_;
};

// One stream of the coal and waste card: its label, its BCM against its
// shift share with the expected-to-now marker, and a line under it.
class StreamCell : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString label;
        std::optional<double> bcm{};
        std::optional<double> share{};
        std::optional<double> expectedToNow{};
        bool operator==(const Inputs&) const = default;
    };
    explicit StreamCell(Inputs in, QWidget* parent = nullptr);
    const Inputs& inputs() const { return in_; }

private:
    Inputs in_;
};

// The stream cell's loading form, lines and a bar in the cell's places.
class StreamCellSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit StreamCellSkeleton(QWidget* parent = nullptr);
};

namespace shift_pace {
// The loading form of the coal and waste card: a holding skeleton slot
// "dash.ss.streams" around a skeleton card of the titled card with two cell
// skeletons in equal halves, 16 apart.
QWidget* streamsLoading(QWidget* parent = nullptr);
// The two cells side by side in equal halves, 16 apart.
QWidget* streamRow(QWidget* coal, QWidget* waste, QWidget* parent = nullptr);
}  // namespace shift_pace

}  // namespace qrd
