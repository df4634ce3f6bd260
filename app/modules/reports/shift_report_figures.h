#pragma once
// The figures of the shift report: one site shift's actual against its plan,
// its hours, material streams, diggers, trucks, stops, fleet groups, diesel
// and what is handed over, with the few readings the page and the document
// derive from them (status word, downtime, BCM an hour, plan band, verdict).
//
// One pure function builds the whole value. The totals come from the
// dashboard aggregate applied to the report's shift through its board
// (`ShiftBoard`), so the report and the boards agree; the loads per digger
// and per truck, the trucks per digger and the stop list are counted here
// from the shift's rows. Times are local Instants as the controller passes
// them; the texts write each from its own fields.
#include <optional>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "app/core/instant.h"
#include "app/core/machine_buckets.h"
#include "app/core/shift_window.h"
#include "app/modules/dashboard/shift_board.h"
#include "app/core/diesel_figures.h"
#include "app/modules/logsheet/logsheet_rules.h"
#include "app/modules/reports/hourly_report_text.h"
#include "app/records/records.h"

namespace qrd {

// One hour of the window, as the aggregate sums it.
struct ShiftHour {
    Instant hour{};
    double bcm = 0;  // one decimal
    std::optional<double> target{};
    qint64 loads = 0;
    HourState state = HourState::upcoming;

    bool operator==(const ShiftHour&) const = default;
};

// One material stream of the shift.
struct ShiftStream {
    QString name{};
    MaterialKind kind = MaterialKind::coal;
    std::optional<double> planBcm{};  // none unless above 0
    double actualBcm = 0;

    bool operator==(const ShiftStream&) const = default;
};

// One excavator of the shift.
struct ShiftDigger {
    QString name{};          // fleet number, else id
    QStringList materials{};  // names of what it moved; the id of a material not on the list
    qint64 loads = 0;
    double bcm = 0;  // one decimal
    std::optional<double> hours{};
    std::optional<double> rate{};  // BCM an hour
    bool rateByMeter = false;      // the rate is over operating hours, not the hours with loads
    int trucks = 0;                // distinct trucks on its live lines
    std::optional<double> planShare{};  // the report's plan over the number of diggers

    bool operator==(const ShiftDigger&) const = default;
};

// One truck of the shift.
struct ShiftTruck {
    QString name{};       // fleet number, else id
    QString classWord{};  // "ADT"; empty for a machine not on the list
    qint64 loads = 0;
    double bcm = 0;

    bool operator==(const ShiftTruck&) const = default;
};

// One stop that touches the shift.
struct ShiftStop {
    std::optional<QString> machine{};  // fleet number, else id; none for the whole pit
    DowntimeCategory category = DowntimeCategory::engineering;
    QString description{};
    Instant stoppedAt{};                 // local
    std::optional<Instant> resumedAt{};  // local; none while open
    qint64 minutes = 0;                  // inside the shift up to the cut-off
    bool open = false;                   // not resumed by the cut-off

    bool operator==(const ShiftStop&) const = default;
};

// One fleet group.
struct ShiftFleetLine {
    MachineBucket bucket = MachineBucket::loaders;
    std::optional<double> availability{};  // percent
    std::optional<double> utilisation{};   // percent
    std::optional<double> hours{};         // operating hours

    bool operator==(const ShiftFleetLine&) const = default;
};

// The whole report. Built only by `shift_report_figures::shiftReport`.
struct ShiftReport {
    QString siteCode{};
    Shift shift{};
    ShiftWindow window{};
    std::optional<QString> clerkName{};
    std::optional<QString> supervisorName{};
    bool running = false;  // `asOf` lies in the window
    Instant asOf{};
    double actualBcm = 0;                 // coal and waste, one decimal
    std::optional<double> shiftPlanBcm{};  // the whole shift's plan over all materials
    std::optional<double> planBcm{};       // what `actualBcm` is judged against
    double coalBcm = 0;
    double wasteBcm = 0;
    double rehandleBcm = 0;
    qint64 loads = 0;
    QList<ShiftHour> hours{};
    QList<ShiftStream> streams{};
    QList<ShiftDigger> diggers{};
    QList<ShiftTruck> trucks{};
    // Causes with minutes, in the aggregate's order.
    QList<std::pair<DowntimeCategory, qint64>> minutesByCause{};
    QList<ShiftStop> stops{};  // longest first
    double engineeringLossBcm = 0;
    double operationalLossBcm = 0;
    QList<ShiftFleetLine> fleetLines{};
    DieselTotals diesel{};
    QList<ShiftStop> stillDown{};  // the open stops, in the stop list's order
    QStringList openingsOwed{};
    QStringList closingsOwed{};
    QList<Instant> missingHours{};

    // Worked out afresh on each read.
    // "Approved", "Awaiting approval", "In progress", "Not sent for approval".
    std::optional<QString> statusWord() const;
    qint64 downtimeMinutes() const;
    // The actual over the hours that have begun; none before the first.
    std::optional<double> bcmPerHour() const;
    std::optional<PlanBand> band() const;
    // Plain sentences: the plan, the downtime, the diggers, the hand-over.
    QStringList verdict() const;

    bool operator==(const ShiftReport&) const = default;
};

// The inputs of one report, named so that no list lands in another's place:
// build it with designated initialisers, every field given, in this order.
struct ShiftReportInputs {
    // The report's board: every aggregate figure, and the stop list.
    const ShiftBoard& board;
    // The shift's live logsheet lines.
    const QList<LogsheetLine>& lines;
    const QHash<QString, Machine>& machines;
    const QHash<QString, Material>& materials;
    // The report's clock, local.
    const Instant& now;
    // Where the clerk's and supervisor's names come from.
    const QList<AppUser>& people;
    const Shift& shift;
    // The site's code, printed as is.
    const QString& site;
    const QList<ProductionTransaction>& transactions;
};

namespace shift_report_figures {

// Over the board's own transactions and lines, the finished report is kept
// in the board's memo and given again while every input stands: the memo
// empties with a new read, clock hour or list length, and the report is
// built afresh when the shift row, `now`, the site, the people or the maps
// differ. Over other lists it is built on every call.
ShiftReport shiftReport(const ShiftReportInputs& inputs);

// The label of a stop's cause ("Engineering", "Refuelling", ...).
QString causeLabel(DowntimeCategory category);

// A stop's length in words: "45 min", "1 h 05", "2 h 00".
QString _minutes(qint64 minutes);
// The same, appended to `out`.
void appendMinutes(QString& out, qint64 minutes);

}  // namespace shift_report_figures

}  // namespace qrd
