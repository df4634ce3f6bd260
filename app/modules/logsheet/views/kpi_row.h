#pragma once
// The head of the logsheet: a row of figure tiles that tell how the selected
// hour is going and how the shift stands against its plan. The tiles' texts
// come from a free function over the controller's summaries, so they can be
// checked without widgets; KpiRow lays them out (KpiFold) and follows the
// clock and the figures: new texts and figure colours go into the tiles on
// screen, and a tile is made again only when it gains or loses a part.
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/logsheet/views/next_turn.h"

namespace qrd {

// What the tiles read of the sheet.
struct KpiFacts {
    HourSummary hour{};
    ShiftSummary shift{};
    Instant now{};
    QString noTargetReason{};
    bool planFiled = false;
    QString hourKinds{};   // the material-kind split of the hour; empty: none
    QString shiftKinds{};  // of the whole shift

    static KpiFacts of(LogsheetController& c);
};

// One tile as the row shows it.
struct KpiTile {
    QString key{};  // "logsheet.kpi.<hour|shift|against|loads|hours>"
    QString label{};
    QString figure{};
    QString unit{};
    QString caption{};
    QString kinds{};                  // the kind line under the figure; empty: none
    bool planBar = false;             // the shift tile's bar
    bool muted = false;               // the figure in the muted colour
    std::optional<PlanStanding> standing{};  // the figure in the standing's accent colour
    int missing = 0;                  // the owed hours' chip; 0: no chip
    bool operator==(const KpiTile&) const = default;
};

namespace kpi_row {
// Whole minutes into the hour: 60 for an elapsed hour, 0 for an upcoming one.
int minutesIn(const HourSummary& hour, const Instant& now);
// The standing of the shift against what is due by now.
PlanStanding againstPlan(double bcm, std::optional<double> dueNow);
QList<KpiTile> tiles(const KpiFacts& f, bool narrow);
// Whether the tiles `now` show the same parts in the same colours as `was`,
// so that only their texts (and the plan bar's figures) differ.
bool sameShape(const QList<KpiTile>& was, const QList<KpiTile>& now);
// The same for one tile.
bool sameTileShape(const KpiTile& was, const KpiTile& now);
// The colour of a tile's figure: its standing's accent, or muted; none:
// the figure style's own.
std::optional<QColor> valueColour(const KpiTile& tile, const QWidget* place);
// The owed hours' chip: "3 missing".
QString missingText(int missing);
// The widget of one tile; a tap on its missing-hours chip runs `onMissing`.
QWidget* makeTile(const KpiTile& tile, const KpiFacts& facts, QWidget* context, std::function<void()> onMissing);
}  // namespace kpi_row

class KpiRow : public QWidget {
public:
    KpiRow(LogsheetController& controller, bool narrow, QWidget* parent = nullptr);
    bool narrow() const { return narrow_; }
    // The times the row was made whole, the times a tile was made again in
    // its place, and the times new texts went into the tiles.
    int builds() const { return builds_; }
    int tileBuilds() const { return tileBuilds_; }
    int updates() const { return updates_; }

private:
    void rebuild();
    QWidget* makeTile(const KpiTile& tile, const KpiFacts& facts);
    void showTexts(int i, const KpiTile& tile, const KpiFacts& facts);
    LogsheetController& c_;
    bool narrow_;
    QWidget* body_ = nullptr;
    QList<QWidget*> tileWidgets_;
    QList<KpiTile> shown_;
    int builds_ = 0;
    int tileBuilds_ = 0;
    int updates_ = 0;
    NextTurn again_{this, [this] { rebuild(); }};
};

}  // namespace qrd
