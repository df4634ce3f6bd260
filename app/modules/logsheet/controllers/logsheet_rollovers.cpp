// Dozer pushes on the sheet: the shift's rollovers, what is owed and gained,
// the rate a push starts with and where it comes from, the dozers free to
// push, overlapping pushes refused, and saving and removing a push.
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/fmt.h"
#include "app/core/reactive/futures.h"
#include "app/core/uuid.h"
#include "app/modules/logsheet/controllers/logsheet_chain.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"

namespace qrd {

using logsheet_chain::andThen;
using logsheet_chain::localOf;
using logsheet_chain::reported;

namespace {

// Stands for the end of a push that has no closing reading, so the overlap test can use plain
// comparisons.
constexpr double kOpenEnd = std::numeric_limits<double>::infinity();

// A figure as the rate choices write it: whole numbers without decimals.
QString rateText(double value) {
    // The size limit keeps the cast to a 64-bit integer exact. 200.0 is written "200" and 187.5 is
    // written "187.5"; factorChoices relies on this to spot figures it already lists.
    if (value == std::floor(value) && std::abs(value) < 1e15) return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

}  // namespace

QList<Rollover> LogsheetController::rolloversOnShift() {
    const QString id = shiftId();
    QList<Rollover> out;
    for (const Rollover& r : rollovers()) {
        if (r.shiftId == id) out.append(r);
    }
    // Ordered by fleet number, then by opening hours within a machine. Fleet numbers compare as
    // text, so "D10" comes before "D2".
    std::stable_sort(out.begin(), out.end(), [this](const Rollover& a, const Rollover& b) {
        const QString fa = fleetNo(a.machineId), fb = fleetNo(b.machineId);
        if (fa != fb) return fa < fb;
        return a.openingHours < b.openingHours;
    });
    return out;
}

// A push is owed for as long as it has no closing reading.
QList<Rollover> LogsheetController::rolloversOwed() {
    QList<Rollover> out = rolloversOnShift();
    out.removeIf([](const Rollover& r) { return r.closingHours.has_value(); });
    return out;
}

// Stays none until at least one push yields a gain, which keeps "nothing known yet" apart from a
// total of zero. Pushes without a gain are passed over.
std::optional<double> LogsheetController::rolloverGain() {
    std::optional<double> total;
    for (const Rollover& r : rolloversOnShift()) {
        if (auto gain = r.gain()) total = total.value_or(0) + *gain;
    }
    return total;
}

// The highest closing reading of the machine's pushes this shift, where its next push can begin.
// Pushes closing at 1204 and 1207 give 1207; an open push adds nothing.
std::optional<double> LogsheetController::nextPushOpening(const QString& machineId) {
    std::optional<double> highest;
    for (const Rollover& r : rolloversOnShift()) {
        if (r.machineId == machineId && r.closingHours && (!highest || *highest < *r.closingHours))
            highest = r.closingHours;
    }
    return highest;
}

// Returns the rate with a text that names its source. The order is the machine's own hourly factor
// on the shift's day, its rate in Fleet, the last push in the list, then none. A rate of zero or
// less falls through to the next source.
std::pair<std::optional<double>, QString> LogsheetController::rolloverRate(const QString& machineId) {
    const Instant day = localOf(window().day);
    if (auto perHour = loadFactors()->machineFactors().perHour(machineId, day); perHour && *perHour > 0)
        return {*perHour, Fmt::bcm(*perHour) + QStringLiteral(" BCM/h for this machine")};
    if (auto m = machine(machineId); m && m->hourlyCubeRate && *m->hourlyCubeRate > 0)
        return {*m->hourlyCubeRate, Fmt::bcm(*m->hourlyCubeRate) + QStringLiteral(" BCM/h in Fleet")};
    const QList<Rollover>& all = rollovers();
    // The last row may belong to another machine or another shift. Since saveRollover puts a saved
    // row at the end, an edited push becomes the last one too.
    if (!all.isEmpty() && all.last().bcmFactor > 0) {
        const double rate = all.last().bcmFactor;
        return {rate, QStringLiteral("No rate in Fleet \u2014 opens on the last push, ") + Fmt::bcm(rate) +
                          QStringLiteral(" BCM/h")};
    }
    return {std::nullopt, QStringLiteral("No rate in Fleet")};
}

QList<MachineChoice> LogsheetController::rolloverChoices() {
    QSet<QString> pushing;
    for (const Rollover& r : rolloversOwed()) pushing.insert(r.machineId);
    QList<MachineChoice> out;
    for (const Machine& m : atSite([](const Machine& m) { return m.machineClass == MachineClass::dozer; })) {
        // A dozer with an open push is left out, because a second push could not start until that
        // one has its end reading.
        if (pushing.contains(m.id)) continue;
        MachineChoice c;
        c.machine = m;
        const QString rate = rolloverRate(m.id).second;
        if (auto next = nextPushOpening(m.id))
            c.note = QStringLiteral("Pushed earlier \u00b7 next from ") + Fmt::hourMeter(*next) +
                     QStringLiteral(" \u00b7 ") + rate;
        else
            c.note = rate;
        // A machine that is down is still offered, only marked.
        if (m.status == MachineStatus::down) c.tag = QStringLiteral("Down");
        out.append(c);
    }
    return out;
}

// Returns the text that refuses a push, or none when it fits. Spans that only touch do not clash:
// against a push of 100 to 108, both 95 to 100 and one that starts at 108 pass, while 105 to 110
// is refused.
std::optional<QString> LogsheetController::rolloverClash(std::optional<double> closing,
                                                         const std::optional<QString>& editedId,
                                                         const QString& machineId, double opening) {
    const double newEnd = closing.value_or(kOpenEnd);
    for (const Rollover& r : rolloversOnShift()) {
        // When a push is edited its own stored row is skipped, or it would clash with itself.
        if (r.machineId != machineId || (editedId && r.id == *editedId)) continue;
        // An open push ends at infinity, so this never lets a new push past it; only one that ends
        // at or before its opening gets through below.
        if (opening >= r.closingHours.value_or(kOpenEnd)) continue;
        if (!(newEnd > r.openingHours)) continue;
        const QString fleet = fleetNo(machineId);
        if (!r.closingHours) {
            return fleet + QStringLiteral(" is still pushing from ") + Fmt::hourMeter(r.openingHours) +
                   QStringLiteral(". Give that push its end reading first.");
        }
        return fleet + QStringLiteral(" already pushed ") + Fmt::hourMeter(r.openingHours) + QStringLiteral(" to ") +
               Fmt::hourMeter(*r.closingHours) + QStringLiteral(" this shift. A second push starts at or after ") +
               Fmt::hourMeter(*r.closingHours) + u'.';
    }
    return std::nullopt;
}

// The hour's own reason comes before the lock, so the more specific text is shown.
std::optional<QString> LogsheetController::selectedHourRefusal() {
    if (auto why = reasonFor(selectedHour())) return why;
    if (isLocked()) return lockedReason();
    return std::nullopt;
}

// Adds a push, or changes one when `existing` is given. All refusals come before the shift is
// ensured, so a refused push creates nothing.
QFuture<bool> LogsheetController::saveRollover(const QString& machineId, double opening, std::optional<double> closing,
                                               double rate, const std::optional<QString>& block,
                                               const std::optional<Rollover>& existing) {
    const auto s = site();
    const auto user = me();
    if (!s || !user) return readyFuture(false);
    auto refuse = [this](const QString& why) {
        fail(why);
        return readyFuture(false);
    };
    if (isLocked()) return refuse(lockedReason());
    if (auto why = selectedHourRefusal()) return refuse(*why);
    // This has to come before the comparisons below. A not-a-number value makes each of them
    // false, so the check for a closing below the opening would let it through.
    if (!std::isfinite(opening) || !std::isfinite(rate) || (closing && !std::isfinite(*closing)))
        return refuse(kBadRolloverNumbers);
    // Equal readings are accepted; only a closing below the opening is refused.
    if (closing && *closing < opening) return refuse(QStringLiteral("The closing reading is below the opening one."));
    if (!(rate > 0)) return refuse(QStringLiteral("A factor has to be more than nothing."));
    if (auto clash = rolloverClash(closing, existing ? std::optional<QString>(existing->id) : std::nullopt, machineId,
                                   opening))
        return refuse(*clash);
    const QString fleet = fleetNo(machineId);
    auto shown = andThen<bool>(this, ensureShift(), [=, this](const Shift& sheetShift) {
        Rollover r;
        if (existing) {
            Rollover::Changes change;
            change.openingHours = opening;
            change.closingHours = closing;
            // The removal of the end reading is flagged explicitly, so an edit without a closing
            // can turn a finished push into an open one.
            change.clearClosing = !closing;
            change.bcmFactor = rate;
            // An empty block is not put into the change.
            if (block && !block->isEmpty()) change.block = block;
            r = existing->copyWith(change);
        } else {
            r.id = uuid::uuidV4();
            r.orgId = s->orgId;
            r.siteId = s->id;
            // Takes the id from the shift that was just ensured.
            r.shiftId = sheetShift.id;
            r.machineId = machineId;
            r.openingHours = opening;
            r.closingHours = closing;
            r.bcmFactor = rate;
            if (block && !block->isEmpty()) r.block = block;
            r.capturedBy = user->id;
            r.capturedAt = now().toUtc();
            r.deviceId = deviceId();
        }
        // Removes any row with the same id before appending, so a push is held once however often
        // it is saved. The row always lands at the end, where rolloverRate looks for the last
        // push.
        auto put = [this](const Rollover& row) {
            rollovers.mutate([&row](QList<Rollover>& list) {
                list.removeIf([&row](const Rollover& x) { return x.id == row.id; });
                list.append(row);
            });
        };
        showThenSend(
            [put, r, this] {
                put(r);
                bump();
            },
            QStringLiteral("Could not save the rollover for ") + fleet + u'.',
            [this, r] { return writer_->saveRollover(r); },
            [this, put, r, existing] {
                // The undo takes the new row out and, after an edit, puts the earlier one back.
                rollovers.mutate([&r](QList<Rollover>& list) {
                    list.removeIf([&r](const Rollover& x) { return x.id == r.id; });
                });
                if (existing) put(*existing);
            });
        return true;
    });
    return reported<bool>(this, shown, QStringLiteral("Could not save the rollover for ") + fleet + QStringLiteral(". "),
                          false);
}

// Takes the row off the sheet first and then asks the writer to delete it. The future is complete
// on return, refused or not, so a caller learns of a refusal only through the message.
QFuture<void> LogsheetController::removeRollover(const Rollover& rollover) {
    if (isLocked()) {
        fail(lockedReason());
        return readyFuture();
    }
    if (auto why = selectedHourRefusal()) {
        fail(*why);
        return readyFuture();
    }
    showThenSend(
        [this, id = rollover.id] {
            rollovers.mutate([&id](QList<Rollover>& list) { list.removeIf([&id](const Rollover& x) { return x.id == id; }); });
            bump();
        },
        QStringLiteral("Could not remove the rollover for ") + fleetNo(rollover.machineId) + u'.',
        [this, rollover] { return writer_->deleteRollover(rollover); },
        [this, rollover] { rollovers.mutate([&rollover](QList<Rollover>& list) { list.append(rollover); }); });
    return readyFuture();
}

// Two fixed figures come first, then the known ones in rising order: hourly machine factors
// without an end date, Fleet rates above zero, and the rates of loaded pushes.
QStringList LogsheetController::factorChoices() {
    QStringList out{QStringLiteral("180"), QStringLiteral("200")};
    QList<double> figures;
    for (const MachineFactor& f : machineFactors()) {
        if (!f.endDate && f.basis == FactorBasis::per_hour) figures.append(f.factor);
    }
    for (const Machine& m : machines()) {
        if (m.hourlyCubeRate && *m.hourlyCubeRate > 0) figures.append(*m.hourlyCubeRate);
    }
    for (const Rollover& r : rollovers()) figures.append(r.bcmFactor);
    std::sort(figures.begin(), figures.end());
    for (double f : figures) {
        const QString text = rateText(f);
        // Duplicates are found by their text, not by comparing doubles. Figures 187.5, 187.5 and
        // 200 add only "187.5", since "200" already leads the list.
        if (!out.contains(text)) out << text;
    }
    return out;
}

std::optional<double> LogsheetController::suggestedFactor(const QString& machineId) {
    return rolloverRate(machineId).first;
}

}  // namespace qrd
