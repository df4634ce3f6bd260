#pragma once
// The pieces of the shift supervisor's fleet card: each excavator's pace at
// the board's hour with its trucks, and a row per truck or dozer of the
// site's register with its state this hour and its meter figures. The
// figures are free functions over the board's source; a row is a plain value
// of its inputs, and takes new ones in place.
//
//   const ExcavatorPace pace = shift_fleet::paceOf(source, id, scope);
//   auto* row = new FleetRow({.fleetNo = "DT04", .bucket = MachineBucket::adt, ...});
//   row->take(next);   // equal: nothing; else its texts, chips and meter take it
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/cards/excavator_pace_card.h"
#include "app/components/cards/meter_figures.h"
#include "app/core/instant.h"
#include "app/core/machine_buckets.h"
#include "app/core/machine_window_row.h"
#include "app/modules/dashboard/dashboard_aggregate.h"
#include "app/records/machine.h"

class QHBoxLayout;
class QLabel;

namespace qrd {

class CardTap;
class LineLimitedText;
class MeterFigures;
class ShiftSupervisorSource;

namespace shift_fleet {

// On plan at a ratio of 1.0 or more of the share, close at 0.9 or more,
// else behind; none without a share above 0.
PlanStanding standingOf(double bcm, std::optional<double> share);
// "since HH:mm" of a stop's start in local time.
QString since(const Downtime& stop);

// What `paceOf` reads once for every excavator of the card.
struct PaceScope {
    QHash<QString, Machine> machines{};
    int counted = 0;
    Instant hour{};     // the board's hour
    Instant hourNow{};  // the scope's current hour
    std::optional<double> target{};
    std::optional<double> planToNow{};
    bool hourYoung = false;  // only while the window is live
};
// One excavator's pace on the fleet card: its share is the plan to now
// shared among the excavators counted; idle trucks wait until the hour is
// ten minutes old.
ExcavatorPace paceOf(const ShiftSupervisorSource& s, const QString& excavator, const PaceScope& scope);
// Which of a truck's readings owed marks its chip with a dot.
enum class OwedReadings { openingOrClosing, closing };
// A chip per paired truck in pairing order: a pending one while a truck's
// record is on its way, none for a truck that never loaded. The fleet card
// marks a truck owed when its opening or its closing reading is; the tally
// clerk's pairs only for its closing.
QList<TruckChip> truckChips(const ShiftSupervisorSource& s, const QString& excavator,
                            const QHash<QString, Machine>& machines, const PairedTrucks& paired,
                            OwedReadings owed = OwedReadings::openingOrClosing);

// "No excavator on the sheet yet", with " · open the logsheet" when it may be opened.
QString noExcavatorText(bool mayOpen);
// "No trucks on this site's register." from the segment's label.
QString noMachinesText(const QString& segmentLabel);
// A truck paired in the hour before counts as carried through the first
// half of the hour: the quarter-hour clock reads :00 or :15.
bool early(bool live, const Instant& quarterNow);
// The statuses of the trucks (ADT, RDT, RD) or of the dozers, by fleet
// number compared character by character.
QList<FleetStatus> segmentRows(const QList<FleetStatus>& statuses, bool dozers);
// "WORKING", "DOWN", "IDLE", "QUIET", "CARRIED".
QString stateWord(FleetState state);

// The rows' columns, measured in the screen's text direction at its text
// scale: the widest reading (99,999.9) in either reading style, "999.9 h"
// and "999 loads".
MeterColumns meterColumns(const QWidget* context);
// Two readings, the arrow's 22, the hours and the output with 12 between.
double meterWidth(const MeterColumns& columns);
// The widest of "WORKING" as a chip and "live only"; with "PUSH OPEN" and
// 6 more for dozers.
double stateWidth(const QWidget* context, bool dozers);

}  // namespace shift_fleet

// One truck or dozer of the register: its fleet number and bucket, its
// chips (PUSH OPEN, the state or "live only") and its meter figures, on one
// line on a desktop and stacked on a phone; tappable when it opens a page.
class FleetRow : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString machineId{};
        QString fleetNo{};
        MachineBucket bucket = MachineBucket::adt;
        std::optional<FleetState> state{};  // none: the window is not live
        bool pushOpen = false;
        MachineWindowRow row{};
        bool pending = false;
        bool mobile = false;
        double meterWidth = 0;
        MeterColumns columns{};
        double stateWidth = 0;
        bool operator==(const Inputs&) const = default;
    };
    FleetRow(Inputs in, std::function<void()> onTap, QWidget* parent = nullptr);

    const Inputs& inputs() const { return in_; }
    // New inputs in place when the row keeps its arrangement (form, widths,
    // pending); false when it must be made anew.
    bool take(const Inputs& in, std::function<void()> onTap);
    CardTap* tapSurface() const { return tap_; }
    // "DT04 · ADT".
    QString title() const;
    // The chips' words, in their order ("PUSH OPEN", "WORKING" or "live only").
    QStringList chipWords() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void fillChips();
    Inputs in_;
    CardTap* tap_ = nullptr;
    LineLimitedText* title_ = nullptr;
    QWidget* chips_ = nullptr;
    QHBoxLayout* chipRow_ = nullptr;
    MeterFigures* meter_ = nullptr;
};

// The fleet row's loading form: its box with a title placeholder, a chip
// placeholder and the meter's placeholder.
class FleetRowSkeleton : public QWidget {
    Q_OBJECT
public:
    FleetRowSkeleton(bool mobile, std::optional<MeterColumns> columns, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

namespace shift_fleet {
// The segment's loading form: three excavator card skeletons 10 apart, or
// four row skeletons 8 apart.
QWidget* skeleton(bool excavators, bool mobile, const QWidget* context, QWidget* parent = nullptr);
}  // namespace shift_fleet

}  // namespace qrd
