/*
 * Formats a machine's fields as display text and works out the fleet grid's columns, their widths
 * and the ticked list. These are free functions that share no state: each result depends on the
 * arguments, plus the local time zone for dates. Figures pass through numberText, directly or by
 * way of figureText, withUnit and plain, so a number reads the same in the BCM cell and on the
 * carries rows. Missing values become "--" in figureText, but stay an absent value in the rows so
 * that the page can choose its own mark.
 */
#include "app/modules/fleet/fleet_texts.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "app/modules/fleet/machine_vocabulary.h"

namespace qrd::fleet_texts {

QString numberText(double value) {
    // Negative zero compares equal to 0 and is caught here too.
    if (value == 0) return QStringLiteral("0");  // no "-0"
    // The 1e15 bound keeps the cast to qint64 in range; larger values, fractions and non-finite
    // ones go to the line below, where 'f' avoids exponents.
    if (std::isfinite(value) && std::abs(value) < 1e15 && value == std::trunc(value))
        return QString::number(qint64(value));
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

std::optional<double> typedNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString figureText(const std::optional<double>& value) { return value ? numberText(*value) : QStringLiteral("--"); }

QString bcmText(const Machine& m) {
    switch (m.bcmMethod) {
        case BcmMethod::bucket_factor:
            return figureText(m.bucketSizeM3) + QStringLiteral(" m3 x ") + figureText(m.bucketFactor);
        case BcmMethod::truck_capacity:
            return figureText(m.capacityM3) + QStringLiteral(" m3 x ") + figureText(m.loadFactor);
        case BcmMethod::hourly_rate: return figureText(m.hourlyCubeRate) + QStringLiteral(" bcm/hr");
        case BcmMethod::none: break;
    }
    // Reached only through the none case, or by a value outside the enum.
    return QStringLiteral("Not set");
}

QString statusText(const Machine& m) {
    return m.active ? machine_vocabulary::statusLabel(m.status) : QStringLiteral("Inactive");
}

QString dateText(const std::optional<Instant>& at) {
    if (!at) return {};
    // The day is taken after conversion to local time, so 23:30 UTC on 2026-03-07 shows as
    // 2026-03-08 on a computer two hours ahead of UTC.
    const QDate d = at->toQDateTime().toLocalTime().date();
    return QStringLiteral("%1-%2-%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString makeModel(const Machine& m) {
    QStringList parts;
    // A make or model of blanks alone counts as missing, which keeps a stray separator out of the
    // result.
    for (const auto& p : {m.make, m.model})
        if (p && !p->trimmed().isEmpty()) parts.append(p->trimmed());
    return parts.join(QLatin1Char(' ')).trimmed();
}

QString titleText(std::optional<qsizetype> count) {
    return count ? QString::number(*count) + QStringLiteral(" machines") : QStringLiteral("Machines");
}

QString pageClassLabel(const Machine& m) {
    if (m.machineClass == MachineClass::other) {
        const QString own = m.otherType.value_or(QString()).trimmed();
        if (!own.isEmpty()) return own;
    }
    return machine_vocabulary::classLabel(m.machineClass);
}

QString shapeLabel(CaptureShape shape) {
    switch (shape) {
        case CaptureShape::face: return QStringLiteral("Bucket");
        case CaptureShape::haul: return QStringLiteral("Tray");
        case CaptureShape::push: return QStringLiteral("Blade");
        case CaptureShape::road: return QStringLiteral("Vehicle");
        case CaptureShape::plant: return QStringLiteral("Plant");
    }
    return {};
}

QString deleteText(const QString& fleetNo) {
    return fleetNo + QStringLiteral(
                         " will be removed from the fleet. Deactivating keeps it out of new pairings while leaving its "
                         "history intact -- delete only a machine added by mistake.");
}

QString bulkDeleteTitle(qsizetype count) {
    return QStringLiteral("Delete ") + QString::number(count) + QStringLiteral(" machines?");
}

QList<FleetColumn> columns(bool ticks) {
    QList<FleetColumn> out;
    if (ticks) out.append({QStringLiteral("_tick"), QString(), 52, false, false});
    // The keys are what stored widths are looked up by, and "_tick" and "actions" are also matched
    // by name in fixedWidth, so renaming one here means changing it there. For the two flexible
    // columns the width is a floor as well as their weight when free room is shared.
    out += QList<FleetColumn>{
        {QStringLiteral("fleetNo"), QStringLiteral("FLEET NO"), 158, true, false},
        {QStringLiteral("type"), QStringLiteral("TYPE"), 150, true, false},
        {QStringLiteral("site"), QStringLiteral("SITE"), 132, true, false},
        {QStringLiteral("machine"), QStringLiteral("MAKE & MODEL"), 176, true, true},
        {QStringLiteral("contractor"), QStringLiteral("CONTRACTOR"), 152, true, true},
        {QStringLiteral("bcm"), QStringLiteral("BCM"), 168, true, false},
        {QStringLiteral("factors"), QStringLiteral("FACTORS"), 186, true, false},
        {QStringLiteral("status"), QStringLiteral("STATUS"), 150, true, false},
        {QStringLiteral("added"), QStringLiteral("ADDED"), 150, true, false},
        {QStringLiteral("actions"), QString(), 118, false, false},
    };
    return out;
}

namespace {
bool fixedWidth(const QString& key) { return key == QLatin1String("_tick") || key == QLatin1String("actions"); }
}  // namespace

// Works in two passes: the first settles each column that does not flex and adds up what those
// take, the second shares the rest. With ticks, nothing stored and a room of 1600, the others take
// 1264 and leave 336; the floors 176 and 152 then give 336 * 176 / 328 = 180 and the remaining
// 156.
QList<int> columnWidths(const QList<FleetColumn>& cols, const std::function<std::optional<qreal>(const QString&)>& stored,
                        bool anyStored, int room, int gridDefault) {
    QList<int> widths;
    int taken = 0;
    int flexShare = 0;
    QList<int> flexible;
    for (int i = 0; i < cols.size(); ++i) {
        const FleetColumn& c = cols[i];
        int w = c.width;
        const std::optional<qreal> s = fixedWidth(c.key) ? std::nullopt : stored(c.key);
        if (s) w = int(std::lround(*s));
        else if (c.flexible && anyStored) w = gridDefault;
        // A flexible column is shared out whenever anyStored is false, even if the lookup returned
        // a width for it, so the two arguments must agree.
        if (c.flexible && !anyStored) {
            flexible.append(i);
            flexShare += c.width;
        } else {
            taken += w;
        }
        widths.append(w);
    }
    // The free room split in the ratio of the flexible columns' floors.
    const int free = room - taken;
    int given = 0;
    for (int k = 0; k < flexible.size(); ++k) {
        const int i = flexible[k];
        // The last flexible column takes the remainder, so pixels lost to integer division are not
        // left over. The max with 1 guards against dividing by zero when the floors add up to
        // nothing.
        const int share = k + 1 == flexible.size() ? free - given : free * cols[i].width / std::max(1, flexShare);
        // The floor wins when room is short, or even negative: at 1400 the shares are 72 and 64,
        // the widths stay 176 and 152, and the grid ends up wider than its room.
        widths[i] = std::max(cols[i].width, share);
        given += share;
    }
    return widths;
}

// Removal comes first, so a machine named in both lists leaves its place and rejoins at the end.
// Machines that stay keep their order and their existing copy, even when ticked holds a newer one
// with the same id.
QList<Machine> selectionAfter(const QList<Machine>& selected, const QStringList& unticked,
                              const QList<Machine>& ticked) {
    QList<Machine> out;
    for (const Machine& m : selected)
        if (!unticked.contains(m.id)) out.append(m);
    QSet<QString> held;
    for (const Machine& m : out) held.insert(m.id);
    for (const Machine& m : ticked) {
        if (held.contains(m.id)) continue;
        // Recording the id at once also drops a repeat within ticked itself.
        held.insert(m.id);
        out.append(m);
    }
    return out;
}

namespace {

// The unit is appended as given, so callers pass it with its leading blank.
std::optional<QString> withUnit(const std::optional<double>& v, const QString& unit) {
    if (!v) return std::nullopt;
    return numberText(*v) + unit;
}

std::optional<QString> plain(const std::optional<double>& v) {
    if (!v) return std::nullopt;
    return numberText(*v);
}

}  // namespace

// A row appears when the machine's shape calls for it, even with no value, or when a value is
// present despite the shape. A face machine without a bucket size therefore still shows an empty
// row, while a haul machine shows one only if a size was recorded.
QList<DetailRow> carriesRows(const Machine& m) {
    const CaptureShape shape = captureShapeOf(m.machineClass);
    QList<DetailRow> out;
    const bool face = shape == CaptureShape::face;
    const bool haul = shape == CaptureShape::haul;
    if (face || m.bucketSizeM3) out.append({"bucketSize", "Bucket size", withUnit(m.bucketSizeM3, " m3"), true});
    if (face || m.bucketFactor) out.append({"bucketFactor", "Bucket factor", plain(m.bucketFactor), true});
    if (haul || m.capacityM3) out.append({"trayCapacity", "Tray capacity", withUnit(m.capacityM3, " m3"), true});
    if (haul || m.loadFactor) out.append({"loadFactor", "Load factor", plain(m.loadFactor), true});
    const MachineBucket bucket = bucketOf(m.machineClass);
    // Speeds depend on the bucket alone: other machines get no speed rows even if speeds are
    // recorded, and these three show the default in words when none is.
    if (bucket == MachineBucket::adt || bucket == MachineBucket::rdt || bucket == MachineBucket::rd) {
        out.append({"speedLoaded", "Speed loaded",
                    m.speedLoadedKmh ? numberText(*m.speedLoadedKmh) + QStringLiteral(" km/h")
                                     : QStringLiteral("25 km/h (default)"),
                    true});
        out.append({"speedEmpty", "Speed empty",
                    m.speedEmptyKmh ? numberText(*m.speedEmptyKmh) + QStringLiteral(" km/h")
                                    : QStringLiteral("35 km/h (default)"),
                    true});
    }
    const bool tank = m.machineClass == MachineClass::water_truck || m.machineClass == MachineClass::diesel_bowser ||
                      m.machineClass == MachineClass::diesel_truck;
    if (tank || m.tankCapacityL) out.append({"tank", "Tank capacity", withUnit(m.tankCapacityL, " L"), true});
    // The rule itself is always listed, and is the one row not marked as a figure.
    out.append({"bcmRule", "BCM rule", machine_vocabulary::methodLabel(m.bcmMethod), false});
    if (m.bcmMethod == BcmMethod::hourly_rate || m.hourlyCubeRate)
        out.append({"hourlyRate", "Hourly rate", withUnit(m.hourlyCubeRate, " bcm/hr"), true});
    return out;
}

}  // namespace qrd::fleet_texts
