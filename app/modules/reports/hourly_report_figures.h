#pragma once
// The figures of the hourly report: for one site shift and one clock hour,
// what every loading unit ("digger") did in the hour, the hour's and the
// shift's BCM so far, the rollover machines and the shift's stops. One pure
// function turns the report controller's record lists into one immutable
// HourlyReport, which the message text, the report document and the report
// page all read; nothing is kept between calls.
//
// A transaction's BCM is its stored bcm, else loads × the factor it was
// captured with; no factor is looked up again. Times the report calls local
// are local Instants; `hour` and `now` are kept as they are passed (the
// controller passes local ones), and the texts write every time from its own
// fields.
#include <optional>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "app/core/instant.h"
#include "app/records/app_user.h"
#include "app/records/downtime.h"
#include "app/records/enums.h"
#include "app/records/logsheet_line.h"
#include "app/records/machine.h"
#include "app/records/material.h"
#include "app/records/production_transaction.h"
#include "app/records/rollover.h"
#include "app/records/shift.h"
#include "app/records/site_factors.h"

namespace qrd {

// What a digger did in the hour: captured work, stood with a reason and no
// loads, or nothing captured.
enum class DiggerState { loaded, stood, noRecord };
// The kind a load counts under; every kind line follows this order.
enum class KindBucket { coal, waste, rehandle, other };

template <>
struct EnumTraits<DiggerState> {
    static constexpr std::string_view typeName = "DiggerState";
    static constexpr std::string_view list = "loaded, stood, noRecord";
};
template <>
struct EnumTraits<KindBucket> {
    static constexpr std::string_view typeName = "KindBucket";
    static constexpr std::string_view list = "coal, waste, rehandle, other";
};

// "Coal", "Waste", "Rehandle", "Other".
QString labelOf(KindBucket bucket);
// The bucket of the material's kind; `other` without a material.
KindBucket kindBucketOf(const Material* material);

// The shift words of the report's heading.
struct ShiftWords {
    static inline const QString day = QStringLiteral("MORNING");
    static inline const QString night = QStringLiteral("NIGHT");

    // `day` for a day shift, `night` for any other.
    static QString of(ShiftKind kind);
};

// A digger's first or last load.
struct LoadTime {
    Instant hour{};             // local start of the load's hour slot
    std::optional<Instant> at{};  // local capture time; none when no load was captured inside its own hour

    bool operator==(const LoadTime&) const = default;
};

// One truck under one digger in the hour.
struct TruckLoads {
    QString truck{};      // fleet number, else id
    qint64 loads = 0;     // net loads to this digger; 0 for a truck only paired on a line
    QStringList alsoFor{};  // the other diggers it had loads at this hour, in string order

    bool operator==(const TruckLoads&) const = default;
};

// The loads and BCM of one kind.
struct KindShare {
    KindBucket bucket = KindBucket::other;
    qint64 loads = 0;
    double bcm = 0;
    QStringList materials{};  // material names, by sort order then name

    bool operator==(const KindShare&) const = default;
};

// The shift's BCM so far of one material.
struct ProgressiveLine {
    QString material{};  // name, else id
    double bcm = 0;

    bool operator==(const ProgressiveLine&) const = default;
};

// A rollover machine of the shift.
struct RolloverLine {
    QString fleetNo{};  // fleet number, else machine id
    double openingHours = 0;
    std::optional<double> closingHours{};  // none while the closing reading is owed
    double bcmFactor = 0;
    std::optional<QString> block{};

    bool operator==(const RolloverLine&) const = default;
};

// A stop as the report shows it.
struct HourlyDelay {
    std::optional<QString> fleetNo{};  // fleet number, else id; none for a stop of the whole pit
    DowntimeCategory category = DowntimeCategory::engineering;
    QString description{};
    Instant stoppedAt{};                 // local
    std::optional<Instant> resumedAt{};  // local; none while open

    bool operator==(const HourlyDelay&) const = default;
};

// One digger in the hour.
struct HourlyDigger {
    QString fleetNo{};  // fleet number, else machine id
    DiggerState state = DiggerState::noRecord;
    std::optional<LoadTime> firstLoad{};  // first load of the shift up to this hour
    std::optional<LoadTime> lastLoad{};   // only on the last hour of an ended shift
    std::optional<QString> material{};    // names joined with " / "
    std::optional<QString> block{};       // distinct blocks joined with " / "
    QList<TruckLoads> trucks{};           // by truck; empty for noRecord
    std::optional<qint64> loads{};        // none for noRecord
    std::optional<double> bcm{};          // 0 when it only stood; none for noRecord
    QList<KindShare> shares{};            // empty for noRecord
    std::optional<QString> stoodReason{};
    std::optional<double> plannedRate{};  // the site's BCM an hour for one loading unit
    QList<HourlyDelay> delays{};          // its own stops touching the hour, oldest first

    bool operator==(const HourlyDigger&) const = default;
};

// The whole report.
struct HourlyReport {
    QList<RolloverLine> rollovers{};
    QString site{};
    Instant date{};  // the shift's production date, local
    std::optional<QString> crew{};
    QString shiftWord{};
    std::optional<QString> clerk{};
    std::optional<QString> supervisor{};
    Instant hour{};
    Instant hourEnd{};
    bool running = false;  // `now` lies inside the hour
    qint64 minutesIn = 0;  // whole minutes from `hour` to `now`, negative before the hour
    QList<HourlyDigger> diggers{};  // by fleet number
    std::optional<double> totalBcm{};
    QList<KindShare> shares{};
    std::optional<double> plannedBcm{};
    bool filtered = false;  // the digger filter left out a digger with work in the hour
    QList<ProgressiveLine> progressive{};
    QList<KindShare> progressiveShares{};
    QList<HourlyDelay> delays{};  // the site's stops begun in the shift before the hour ended
    Instant now{};

    bool empty() const { return diggers.isEmpty(); }
    // The BCM of the closed rollovers; none when none is closed.
    std::optional<double> rolloverBcm() const;

    bool operator==(const HourlyReport&) const = default;
};

// The inputs of one report, named so that no list can land in another's
// place: build it with designated initialisers, every field given, in this
// order. The lists may hold rows of other sites and shifts.
struct HourlyReportInputs {
    // The diggers that may be shown; none shows every digger.
    const std::optional<QSet<QString>>& diggers;
    const QList<SiteFactors>& factors;
    const QList<LogsheetLine>& lines;
    const QList<Machine>& machines;
    const QList<Material>& materials;
    const QList<Rollover>& rollovers;
    const QList<Downtime>& stops;
    const QList<ProductionTransaction>& transactions;
    const QList<AppUser>& users;
    const Shift& shift;
    const QString& site;    // the site's code, printed as is
    const QString& siteId;  // for the filters
    // The start of the reported hour: the same instant as the hourSlot of
    // that hour's records.
    const Instant& hour;
    const Instant& now;
};

namespace hourly_report_figures {

HourlyReport hourlyReport(const HourlyReportInputs& inputs);

// True when there are two kinds or more: only then are kind lines printed.
bool splitByKind(const QList<KindShare>& shares);

// The shares with their BCM rounded to `decimals` places so that the rounded
// figures add up to the rounded total.
QList<KindShare> sharesAsPrinted(const QList<KindShare>& shares, int decimals = 0);

}  // namespace hourly_report_figures

}  // namespace qrd
