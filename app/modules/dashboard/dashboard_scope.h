#pragma once
// The rules under the dashboard's scope read: the read key of a scope, the
// start-time ranges its shifts are read in, which shifts count as settled
// history, the rows of one shift, and the signatures by which a list is
// replaced only when its rows changed. Pure: nothing reads a clock.
//
//   const QList<InstantRange> ranges = dashboard_scope::shiftReadRanges(hourNow, spec, from, to);
//   if (dashboard_scope::listHash(rows, dashboard_scope::signatureOf) != held) ...
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/core/instant.h"
#include "app/core/shift_pattern.h"
#include "app/core/shift_window.h"
#include "app/core/stop_hours.h"
#include "app/records/records.h"

namespace qrd {

// How far the scope on screen has loaded, in this order.
enum class ScopePhase { reading, awaitingRemote, awaitingSites, ready };

template <>
struct EnumTraits<ScopePhase> {
    static constexpr std::string_view typeName = "ScopePhase";
    static constexpr std::string_view list = "reading, awaitingRemote, awaitingSites, ready";
};

// The load of one read key.
struct ScopeLoad {
    QString key{};
    ScopePhase phase = ScopePhase::reading;

    // "ScopeLoad(<key>, <phase>)".
    QString toString() const;
    bool operator==(const ScopeLoad&) const = default;
};

// The rows of one shift from one read.
struct ShiftRows {
    QString signature{};  // the shift's history signature
    QList<ProductionTransaction> tx{};      // not ended
    QList<LogsheetLine> lines{};            // not ended
    QList<LogsheetLine> retiredLines{};     // ended
    QList<MachineShiftHours> hours{};
    QList<Rollover> rollovers{};
    QList<MachineMeterReading> readings{};
};

namespace dashboard_scope {

// "<site id or ->|<window start>|<window end>", both ends in UTC ISO-8601.
QString readKeyOf(const QString& siteId, const ShiftWindow& window);

// "<status>:<start>:<end>", the ends in UTC ISO-8601: what a cached shift's
// rows depend on.
QString historySignature(const Shift& shift);

// Approved or closed, and ended no later than the start of the shift before
// the one running at `now`.
bool isSettledHistory(const Shift& shift, const Instant& now, const ShiftSpec& spec);

// The start-time ranges the site's shifts are read in: the window band, from
// the day start of the day before `from`'s production day to `to`, and the
// live band, from the day before `now`'s production day to the day after it
// (both at the day start hour). One merged range when they meet or overlap,
// else the window band and then the live band.
QList<InstantRange> shiftReadRanges(const Instant& now, const ShiftSpec& spec, const Instant& from,
                                    const Instant& to);

// The rows of one shift as read: ended transactions dropped, lines split into
// current and ended.
ShiftRows shiftRowsOf(const Shift& shift, const QList<ProductionTransaction>& tx, const QList<LogsheetLine>& lines,
                      QList<MachineShiftHours> hours, QList<Rollover> rollovers,
                      QList<MachineMeterReading> readings);

// ---- signatures: a list is replaced only when these change ----
//
// Each signature joins its fields with ":" (absent values as "null", instants
// in UTC ISO-8601): first the row's identity and state, then every field a
// figure reads, so a change any figure would show re-assigns the list.

QString signatureOf(const Site& row);
QString signatureOf(const Machine& row);
QString signatureOf(const Material& row);
QString signatureOf(const SiteFactors& row);
QString signatureOf(const TruckClassFactor& row);
QString signatureOf(const MachineFactor& row);
QString signatureOf(const SiteBreak& row);
QString signatureOf(const MachineMeterReading& row);
QString signatureOf(const UserSite& row);
QString signatureOf(const ProductionTransaction& row);
QString signatureOf(const MachineShiftHours& row);
QString signatureOf(const Rollover& row);
QString signatureOf(const ProductionPlan& row);
QString signatureOf(const DieselTank& row);
QString signatureOf(const DieselSheet& row);
QString signatureOf(const DieselMovement& row);
QString signatureOf(const Downtime& row);
// Shifts and lines are signed apart by the list that holds them.
QString shiftSignature(const Shift& row);        // "shifts"
QString recentShiftSignature(const Shift& row);  // "recentShifts"
QString stopShiftSignature(const Shift& row);    // "stopShifts"
QString lineSignature(const LogsheetLine& row);         // "lines"
QString retiredLineSignature(const LogsheetLine& row);  // "retiredLines"

// A 64-bit hash over the rows' signatures, in order: the row count, then per
// row ((h * 1000003) ^ hash(signature)) * 31 ^ length(signature), wrapping.
template <class R, class Sign>
quint64 listHash(const QList<R>& rows, Sign sign) {
    quint64 h = quint64(rows.size());
    for (const R& row : rows) {
        const QString s = sign(row);
        h = ((h * 1000003ULL) ^ quint64(qHash(s))) * 31ULL ^ quint64(s.size());
    }
    return h;
}

}  // namespace dashboard_scope
}  // namespace qrd
