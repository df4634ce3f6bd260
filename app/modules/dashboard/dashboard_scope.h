#pragma once
// The rules under the dashboard's scope read: the read key of a scope, the
// start-time ranges its shifts are read in, which shifts count as settled
// history, the rows of one shift, and the signatures by which a list is
// replaced only when its rows changed. Pure: nothing reads a clock.
//
//   const QList<InstantRange> ranges = dashboard_scope::shiftReadRanges(hourNow, spec, from, to);
//   if (dashboard_scope::listHash(stops) != held) ...
#include <QList>
#include <QString>
#include <QStringList>
#include <bit>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "app/core/instant.h"
#include "app/core/shift_pattern.h"
#include "app/core/shift_window.h"
#include "app/core/stop_hours.h"
#include "app/records/records.h"
#include "brick/registry.h"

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

// The tables read page by page from the server: the per-shift tables and
// the diesel sheets and movements.
template <class R>
inline constexpr bool isLedgerRow =
    std::is_same_v<R, Rollover> || std::is_same_v<R, ProductionTransaction> || std::is_same_v<R, MachineShiftHours> ||
    std::is_same_v<R, MachineMeterReading> || std::is_same_v<R, LogsheetLine> || std::is_same_v<R, DieselSheet> ||
    std::is_same_v<R, DieselMovement>;

// The paging key of a ledger row: its id. A row of any other table is a
// programming error: std::invalid_argument "not a ledger row: <type>".
template <class R>
QString ledgerId(const R& row) {
    if constexpr (isLedgerRow<R>) {
        return row.id;
    } else {
        throw std::invalid_argument(
            ("not a ledger row: " + brick::supabaseMappings().get<R>().recordType()).toStdString());
    }
}

// The rows of one shift as read: ended transactions dropped, lines split into
// current and ended.
ShiftRows shiftRowsOf(const Shift& shift, const QList<ProductionTransaction>& tx, const QList<LogsheetLine>& lines,
                      QList<MachineShiftHours> hours, QList<Rollover> rollovers,
                      QList<MachineMeterReading> readings);

// ---- signatures: a list is replaced only when these change ----
//
// Each row type names its signature's fields once, in order: first the
// row's identity and state, then every field a figure reads, so a change
// any figure would show re-assigns the list. A visitor takes each field in
// turn: `TextSigner` writes the signature text (fields joined by ":",
// absent values as "null", instants in UTC ISO-8601), `HashSigner` folds
// the same fields into a hash without building the text.

namespace sig {

template <class V>
void fields(const Site& r, V& v) {
    v(r.id), v(r.code), v(r.isActive), v(r.dayStartHour), v(r.shiftHours);
    v(r.name), v(r.chargeWholePitStops), v(r.planCoalUnit), v(r.planRecovery);  // read by the figures
}
template <class V>
void fields(const Machine& r, V& v) {
    v(r.id), v(r.fleetNo), v(r.status), v(r.active), v(r.hourlyCubeRate);
    v(r.machineClass), v(r.siteId), v(r.tankCapacityL), v(r.make), v(r.model), v(r.contractor), v(r.registrationNo);
}
template <class V>
void fields(const Material& r, V& v) {
    v(r.id), v(r.name), v(r.kind), v(r.active);
    v(r.siteId), v(r.defaultFactor);
}
template <class V>
void fields(const SiteFactors& r, V& v) {
    v(r.id), v(r.bcmPerHour), v(r.scheduledHours), v(r.fatigueHours), v(r.otherLossHours), v(r.coalDensity),
        v(r.source);
    v(r.siteId), v(r.period), v(r.productiveHours), v(r.rehandlePct), v(r.blastGainPct), v(r.effectiveFrom),
        v(r.endDate);
}
template <class V>
void fields(const TruckClassFactor& r, V& v) {
    v(r.id), v(r.machineClass), v(r.materialKind), v(r.factor);
    v(r.siteId);
}
template <class V>
void fields(const MachineFactor& r, V& v) {
    v(r.id), v(r.machineId), v(r.materialId), v(r.materialKind), v(r.basis), v(r.factor), v(r.effectiveFrom),
        v(r.effectiveTo), v(r.endDate);
}
template <class V>
void fields(const SiteBreak& r, V& v) {
    v(r.id), v(r.siteId), v(r.startMinute), v(r.minutes), v(r.days), v(r.endDate);
}
template <class V>
void fields(const MachineMeterReading& r, V& v) {
    v(r.id), v(r.supersedes), v(r.kind), v(r.source), v(r.reading);
    v(r.machineId), v(r.shiftId), v(r.readAt), v(r.meterBreak), v(r.capturedAt);
}
template <class V>
void fields(const UserSite& r, V& v) {
    v(r.id), v(r.siteId), v(r.crew);
    v(r.userId);
}
template <class V>
void fields(const ProductionTransaction& r, V& v) {
    v(r.id), v(r.loads), v(r.factor), v(r.bcm);
    v(r.shiftId), v(r.lineId), v(r.hourSlot), v(r.excavatorId), v(r.truckId), v(r.materialId), v(r.kind),
        v(r.reason), v(r.siteId);
}
template <class V>
void fields(const Downtime& r, V& v) {
    v(r.id), v(r.machineId), v(r.category), v(r.stoppedAt), v(r.resumedAt);
    v(r.siteId), v(r.shiftId), v(r.description), v(r.comments);
}
template <class V>
void fields(const MachineShiftHours& r, V& v) {
    v(r.id), v(r.opening), v(r.closing), v(r.hoursWorked), v(r.closed), v(r.meterBreak), v(r.spansPrior);
    v(r.machineId), v(r.shiftId), v(r.shiftStartsAt), v(r.siteId), v(r.shiftType), v(r.shiftDate), v(r.openingKnown),
        v(r.closingKnown), v(r.openingSource), v(r.closingSource);
}
template <class V>
void fields(const Rollover& r, V& v) {
    v(r.id), v(r.openingHours), v(r.closingHours), v(r.bcmFactor), v(r.block);
    v(r.machineId), v(r.shiftId), v(r.siteId);
}
template <class V>
void fields(const ProductionPlan& r, V& v) {
    v(r.id), v(r.plannedBcm), v(r.shiftScope);
    v(r.materialId), v(r.planDate), v(r.siteId);
}
template <class V>
void fields(const DieselTank& r, V& v) {
    v(r.id), v(r.code), v(r.name), v(r.capacityL), v(r.endDate);
}
template <class V>
void fields(const DieselSheet& r, V& v) {
    v(r.id), v(r.pumpOpen), v(r.pumpClose), v(r.dipL), v(r.dipAt), v(r.signedAt), v(r.signedBy), v(r.refNo),
        v(r.requisitionNo);
    v(r.shiftId), v(r.tankId), v(r.bowserId);
}
template <class V>
void fields(const DieselMovement& r, V& v) {
    v(r.id), v(r.litres), v(r.meterBefore), v(r.meterAfter), v(r.machineReading), v(r.endDate), v(r.issuedAt),
        v(r.toMachineId), v(r.kind), v(r.sheetId), v(r.transferTo()), v(r.workType);
    v(r.shiftId), v(r.toTankId);
}

// Shifts and lines are signed apart by the list that holds them.
template <class V>
void shiftFields(const Shift& r, V& v) {  // "shifts"
    v(r.id), v(r.status), v(r.crew), v(r.tallyClerkId), v(r.supervisorId);
    v(r.shiftType), v(r.startsAt), v(r.endsAt), v(r.siteId), v(r.shiftDate);
}
template <class V>
void recentShiftFields(const Shift& r, V& v) {  // "recentShifts"
    v(r.id), v(r.status), v(r.shiftType), v(r.startsAt), v(r.endsAt), v(r.crew), v(r.tallyClerkId);
    v(r.siteId), v(r.supervisorId), v(r.shiftDate);
}
template <class V>
void stopShiftFields(const Shift& r, V& v) {  // "stopShifts"
    v(r.id), v(r.status), v(r.crew), v(r.tallyClerkId), v(r.startsAt);
    v(r.shiftType), v(r.endsAt), v(r.siteId);
}
template <class V>
void lineFields(const LogsheetLine& r, V& v) {  // "lines"
    v(r.id), v(r.materialId), v(r.factor), v(r.excavatorId), v(r.truckId), v(r.block);
    v(r.shiftId), v(r.hourSlot), v(r.createdBy), v(r.siteId), v(r.createdAt);
}
template <class V>
void retiredLineFields(const LogsheetLine& r, V& v) {  // "retiredLines"
    v(r.id), v(r.shiftId), v(r.excavatorId), v(r.truckId);
    v(r.hourSlot), v(r.materialId), v(r.block), v(r.endDate), v(r.endMachineId), v(r.createdBy), v(r.createdAt);
}

// The field lists as callables: `Fields{}` for a row's own list, the others
// for the list labels that sign shifts and lines apart.
struct Fields {
    template <class R, class V>
    void operator()(const R& r, V& v) const {
        fields(r, v);
    }
};
struct ShiftFields {
    template <class V>
    void operator()(const Shift& r, V& v) const { shiftFields(r, v); }
};
struct RecentShiftFields {
    template <class V>
    void operator()(const Shift& r, V& v) const { recentShiftFields(r, v); }
};
struct StopShiftFields {
    template <class V>
    void operator()(const Shift& r, V& v) const { stopShiftFields(r, v); }
};
struct LineFields {
    template <class V>
    void operator()(const LogsheetLine& r, V& v) const { lineFields(r, v); }
};
struct RetiredLineFields {
    template <class V>
    void operator()(const LogsheetLine& r, V& v) const { retiredLineFields(r, v); }
};

}  // namespace sig

// Writes the signature text.
class TextSigner {
public:
    const QString& text() const { return text_; }
    TextSigner& operator()(const QString& s) { return part(s); }
    TextSigner& operator()(bool b) { return part(b ? QStringLiteral("true") : QStringLiteral("false")); }
    TextSigner& operator()(qint64 x) { return part(QString::number(x)); }
    TextSigner& operator()(double x) { return part(QString::number(x, 'g', 17)); }
    TextSigner& operator()(const Instant& t) { return part(t.toUtc().toIso()); }
    template <class E>
        requires std::is_enum_v<E>
    TextSigner& operator()(E e) {
        return part(enumName(e));
    }
    template <class T>
    TextSigner& operator()(const std::optional<T>& o) {
        if (o) return (*this)(*o);
        return part(QStringLiteral("null"));
    }

private:
    TextSigner& part(const QString& s) {
        if (!first_) text_ += QLatin1Char(':');
        text_ += s;
        first_ = false;
        return *this;
    }
    QString text_;
    bool first_ = true;
};

// Folds the same fields into a 64-bit hash (equal fields, equal hashes) and
// counts the length the signature text would have, without building it.
class HashSigner {
public:
    quint64 hash() const { return h_; }
    int parts() const { return parts_; }
    // The length of the signature text: every part and the ":" between them.
    qint64 length() const { return parts_ == 0 ? 0 : length_ + parts_ - 1; }
    HashSigner& operator()(const QString& s) { return mix(quint64(qHash(s)) ^ quint64(s.size()) << 48, s.size()); }
    HashSigner& operator()(bool b) { return mix(b ? 0x5bd1e995ULL : 0x27d4eb2dULL, b ? 4 : 5); }
    HashSigner& operator()(qint64 x) { return mix(quint64(x), textLength(x)); }
    HashSigner& operator()(double x) { return mix(x == 0 ? 0 : std::bit_cast<quint64>(x), textLength(x)); }
    // "yyyy-MM-ddTHH:mm:ss.zzzZ".
    HashSigner& operator()(const Instant& t) { return mix(quint64(t.microsSinceEpoch()), 24); }
    template <class E>
        requires std::is_enum_v<E>
    HashSigner& operator()(E e) {
        return mix(quint64(e) + 0x100, qint64(enumNames<E>[static_cast<std::size_t>(e)].size()));
    }
    template <class T>
    HashSigner& operator()(const std::optional<T>& o) {
        if (o) return (*this)(*o);
        return mix(0x9e3779b97f4a7c15ULL, 4);  // "null"
    }

    // The length of the text `TextSigner` writes for the number.
    static qint64 textLength(qint64 x) {
        char buf[24];
        return std::to_chars(buf, buf + sizeof buf, x).ptr - buf;
    }
    static qint64 textLength(double x) {
        if (x == 0) return 1;  // "0", also for a negative zero
        char buf[40];
        return std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 17).ptr - buf;
    }

private:
    HashSigner& mix(quint64 x, qint64 length) {
        h_ = (h_ ^ x) * 0x100000001b3ULL;
        h_ ^= h_ >> 29;
        ++parts_;
        length_ += length;
        return *this;
    }
    quint64 h_ = 0xcbf29ce484222325ULL;
    int parts_ = 0;
    qint64 length_ = 0;
};

// The signature text of a row under a field list.
template <class R, class F = sig::Fields>
QString signatureOf(const R& row, F fields = {}) {
    TextSigner v;
    fields(row, v);
    return v.text();
}

// A 64-bit hash over the rows' signatures, in order: the row count, then per
// row ((h * 1000003) ^ hash(signature)) * 31 ^ length(signature), wrapping,
// where hash folds the signature's fields (`HashSigner`) and length is that
// of its text. Two rows swapped in order give another hash.
template <class R, class F = sig::Fields>
quint64 listHash(const QList<R>& rows, F fields = {}) {
    quint64 h = quint64(rows.size());
    for (const R& row : rows) {
        HashSigner v;
        fields(row, v);
        h = ((h * 1000003ULL) ^ v.hash()) * 31ULL ^ quint64(v.length());
    }
    return h;
}

}  // namespace dashboard_scope
}  // namespace qrd
