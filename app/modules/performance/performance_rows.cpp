#include "app/modules/performance/performance_rows.h"

#include <QDate>
#include <QJsonValue>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/modules/performance/performance_figures.h"

namespace qrd {

namespace {

using performance_figures::num;

// A key's value as text: a text as it is, a number or a boolean written
// out, nothing for null or an absent key.
QString textOf(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isDouble() || value.isBool()) return value.toVariant().toString();
    return {};
}

// A whole number of loads: rounded, halves away from zero, held within an
// int however large the figure the server sends.
int wholeOf(const QJsonValue& value) {
    const double r = std::round(num(value));
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    return int(std::clamp(r, lo, hi));
}

// How a value is quoted in a sentence: a text in quotes (its first 40
// characters), anything else as JSON would write it.
QString quoted(const QJsonValue& value) {
    if (value.isString()) {
        const QString text = value.toString();
        return QLatin1Char('"') + (text.size() > 40 ? text.left(40) + QChar(0x2026) : text) + QLatin1Char('"');
    }
    if (value.isNull()) return QStringLiteral("null");
    if (value.isObject()) return QStringLiteral("an object");
    if (value.isArray()) return QStringLiteral("a list");
    return value.toVariant().toString();
}

// "The row's day reads "9/3/2026", which is not a date written as ...": the
// key's words, its value and the form it needs.
[[noreturn]] void refuse(const char* what, const QJsonValue& value, const char* form) {
    const QString said = value.isUndefined() ? QStringLiteral("The row has no %1; it needs %2.").arg(what, form)
                                             : QStringLiteral("The row's %1 reads %2, which is not %3.")
                                                   .arg(what, quoted(value), form);
    throw PerfRowError(said.toStdString());
}

// A date written exactly as yyyy-mm-dd, read digit by digit (a month of
// rows reads hundreds of them); anything else is an invalid date.
QDate isoDateOf(const QString& text) {
    if (text.size() != 10 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-')) return {};
    int parts[3] = {0, 0, 0};
    const int from[3] = {0, 5, 8}, length[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p) {
        for (int i = from[p]; i < from[p] + length[p]; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9') return {};
            parts[p] = parts[p] * 10 + (c - u'0');
        }
    }
    return QDate(parts[0], parts[1], parts[2]);
}

Instant dayOf(const QJsonValue& value) {
    const QDate d = value.isString() ? isoDateOf(value.toString()) : QDate();
    if (!d.isValid()) refuse("day", value, "a date written as yyyy-mm-dd, such as 2026-03-09");
    return Instant::localMidnight(d);
}

Instant slotOf(const QJsonValue& value) {
    const std::optional<Instant> at = value.isString() ? Instant::parseIso(value.toString()) : std::nullopt;
    if (!at) refuse("hour slot", value, "an ISO-8601 instant, such as 2026-03-09T04:00:00.000Z");
    return at->toLocal();
}

}  // namespace

PerfDayRow PerfDayRow::fromJson(const QJsonObject& json) {
    PerfDayRow r;
    r.siteId = textOf(json.value(QLatin1String("site_id")));
    r.day = dayOf(json.value(QLatin1String("day")));
    r.wastePlanned = num(json.value(QLatin1String("waste_planned")));
    r.wasteActual = num(json.value(QLatin1String("waste_actual")));
    r.coalPlanned = num(json.value(QLatin1String("coal_planned")));
    r.coalActual = num(json.value(QLatin1String("coal_actual")));
    r.rehandlePlanned = num(json.value(QLatin1String("rehandle_planned")));
    r.rehandleActual = num(json.value(QLatin1String("rehandle_actual")));
    return r;
}

PerfHourRow PerfHourRow::fromJson(const QJsonObject& json) {
    PerfHourRow r;
    r.siteId = textOf(json.value(QLatin1String("site_id")));
    r.hourSlot = slotOf(json.value(QLatin1String("hour_slot")));
    r.materialKind = textOf(json.value(QLatin1String("material_kind")));
    r.bcm = num(json.value(QLatin1String("bcm")));
    r.loads = wholeOf(json.value(QLatin1String("loads")));
    return r;
}

PerfMachineRow PerfMachineRow::fromJson(const QJsonObject& json) {
    PerfMachineRow r;
    r.siteId = textOf(json.value(QLatin1String("site_id")));
    r.machineId = textOf(json.value(QLatin1String("machine_id")));
    const QJsonValue role = json.value(QLatin1String("role"));
    r.loader = role.isString() && role.toString() == QLatin1String("loader");
    r.loads = wholeOf(json.value(QLatin1String("loads")));
    r.bcm = num(json.value(QLatin1String("bcm")));
    const QJsonValue hours = json.value(QLatin1String("hours"));
    if (!hours.isUndefined() && !hours.isNull()) r.hours = num(hours);
    return r;
}

PerfDowntimeRow PerfDowntimeRow::fromJson(const QJsonObject& json) {
    PerfDowntimeRow r;
    r.siteId = textOf(json.value(QLatin1String("site_id")));
    r.category = textOf(json.value(QLatin1String("category")));
    const QJsonValue bound = json.value(QLatin1String("machine_bound"));
    r.machineBound = bound.isBool() && bound.toBool();
    r.minutes = num(json.value(QLatin1String("minutes")));
    return r;
}

PerfDieselRow PerfDieselRow::fromJson(const QJsonObject& json) {
    PerfDieselRow r;
    r.siteId = textOf(json.value(QLatin1String("site_id")));
    const QJsonValue machine = json.value(QLatin1String("machine_id"));
    if (!machine.isUndefined() && !machine.isNull()) r.machineId = textOf(machine);
    r.kind = textOf(json.value(QLatin1String("kind")));
    r.litres = num(json.value(QLatin1String("litres")));
    return r;
}

}  // namespace qrd
