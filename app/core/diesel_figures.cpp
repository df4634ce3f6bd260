/*
 * Derives diesel totals, burn rates, holder lines and a ranked list of findings from the records
 * passed in, keeping no results between calls. hoursFromRows() yields hours and doubtful machines
 * in the shape burnByMachine() takes, and the medians, the site rate, the contractor groups and
 * the bars all work on the burns that come out of it. dieselInsights() goes back to the raw
 * records for most of its checks and takes burns and medians through its options.
 */
#include "app/core/diesel_figures.h"

#include <algorithm>
#include <cmath>

#include "app/core/fmt.h"

namespace qrd {

// Two missing instants count as equal, and a missing one never equals a present one.
bool sameInstant(const std::optional<Instant>& a, const std::optional<Instant>& b) {
    if (!a || !b) return !a && !b;
    return a->isSameMoment(*b);
}

std::optional<double> MachineBurn::lph() const {
    // Zero or missing hours give no rate, which keeps a division by zero out of the sorting and
    // the medians.
    if (hours && *hours > 0) return litres / *hours;
    return std::nullopt;
}

// A holder without a dip answers false, so false does not mean that it was dipped recently.
bool HolderLine::dipBefore(const Instant& at) const { return stock.dipAt && *stock.dipAt < at; }

std::optional<double> HolderLine::fraction() const {
    const auto capacity = holder.capacityL();
    // The share is not clamped: 500 L in a 2000 L holder is 0.25, a negative book falls below 0
    // and an overfull one passes 1.
    if (stock.bookL && capacity && *capacity > 0) return *stock.bookL / *capacity;
    return std::nullopt;
}

// Of the sheet only its id and signing time are compared, so two lines can be equal while other
// sheet fields differ. A new field that should make lines differ has to be added here.
bool HolderLine::operator==(const HolderLine& o) const {
    const auto sheetId = [](const HolderLine& l) { return l.sheet ? std::optional(l.sheet->id) : std::nullopt; };
    // A missing sheet and an unsigned one both give no time here; the sheet id tells them apart.
    const auto signedAt = [](const HolderLine& l) { return l.sheet ? l.sheet->signedAt : std::nullopt; };
    return holder.key() == o.holder.key() && holder.code() == o.holder.code() &&
           holder.capacityL() == o.holder.capacityL() && stock.bookL == o.stock.bookL &&
           stock.dipL == o.stock.dipL && sameInstant(stock.dipAt, o.stock.dipAt) &&
           stock.varianceL == o.stock.varianceL && sheetId(*this) == sheetId(o) &&
           sameInstant(signedAt(*this), signedAt(o));
}

QString BurnBar::valueText() const {
    return Fmt::loads(lph) + (part ? QStringLiteral(" part") : QString());
}

bool DieselInsight::operator==(const DieselInsight& o) const {
    return kind == o.kind && severity == o.severity && subject == o.subject && text == o.text &&
           value == o.value && reference == o.reference && unit == o.unit && movementId == o.movementId &&
           holderKey == o.holderKey && sameInstant(at, o.at);
}

namespace diesel_figures {
namespace {

using diesel_ledger::codeLess;
using diesel_ledger::litresText;

// The common filter for figures of a window: a voided movement is out, and issuedAt decides the
// window.
bool liveIn(const DieselMovement& m, const DieselWindow& w) { return !m.isVoided() && w.contains(m.issuedAt); }

// The classes whose readings are compared as hour meters in dieselInsights(); fills of other
// classes are left out of that check.
const QSet<MachineClass>& meteredClasses() {
    static const QSet<MachineClass> classes{MachineClass::excavator, MachineClass::adt,   MachineClass::rdt,
                                            MachineClass::dozer,     MachineClass::fel,   MachineClass::grader,
                                            MachineClass::tlb,       MachineClass::drill, MachineClass::water_truck,
                                            MachineClass::roller,    MachineClass::tipper};
    return classes;
}

}  // namespace

DieselTotals dieselTotals(const QList<DieselMovement>& movements, const DieselWindow& window) {
    DieselTotals totals;
    QSet<QString> machines;
    for (const auto& m : movements) {
        if (!liveIn(m, window)) continue;
        // The kinds are summed apart because the same litre can be delivered, transferred and
        // later issued; one sum would count it repeatedly.
        switch (m.kind) {
        case DieselMoveKind::issue:
            totals.issuedL += m.litres;
            ++totals.issues;
            // An issue without a machine still adds its litres and its count; the set keeps a
            // machine with several fills from counting twice.
            if (m.toMachineId) machines.insert(*m.toMachineId);
            break;
        case DieselMoveKind::transfer: totals.transferredL += m.litres; break;
        case DieselMoveKind::delivery: totals.deliveredL += m.litres; break;
        }
    }
    totals.machines = int(machines.size());
    return totals;
}

// The first pass gathers litres and fills per machine from issues, the second adds fleet data and
// hours. A machine that has hours but took no fuel in the window therefore does not appear.
QList<MachineBurn> burnByMachine(const QList<DieselMovement>& movements, const DieselWindow& window,
                                 const QHash<QString, double>& hoursByMachine,
                                 const QHash<QString, Machine>& machinesById,
                                 const QSet<QString>& incompleteHours) {
    QList<MachineBurn> burns;
    // Positions are stored rather than pointers because the list may move its elements as it
    // grows.
    QHash<QString, qsizetype> indexOf;
    for (const auto& m : movements) {
        if (m.kind != DieselMoveKind::issue || !m.toMachineId || !liveIn(m, window)) continue;
        auto it = indexOf.find(*m.toMachineId);
        if (it == indexOf.end()) {
            it = indexOf.insert(*m.toMachineId, burns.size());
            MachineBurn burn;
            burn.machineId = *m.toMachineId;
            burns << burn;
        }
        MachineBurn& burn = burns[*it];
        burn.litres += m.litres;
        ++burn.fills;
    }
    for (auto& burn : burns) {
        const auto machine = machinesById.constFind(burn.machineId);
        const bool known = machine != machinesById.constEnd();
        // An unknown machine appears under its id and without a class, so it keeps its litres but
        // enters no class median.
        burn.fleetNo = known ? machine->fleetNo : burn.machineId;
        const QString contractor = known && machine->contractor ? machine->contractor->trimmed() : QString();
        burn.contractor = contractor.isEmpty() ? QStringLiteral("Own fleet") : contractor;
        if (known) {
            burn.registrationNo = machine->registrationNo;
            burn.machineClass = machine->machineClass;
        }
        const auto hours = hoursByMachine.constFind(burn.machineId);
        // Hours stay unset when the machine has no entry, which lph() reads as no rate.
        if (hours != hoursByMachine.constEnd()) burn.hours = *hours;
        burn.partHours = incompleteHours.contains(burn.machineId);
    }
    // Machines with a rate come first, highest rate on top, then those without one by litres.
    // Rates of 20 and 30 L/h and a machine with 900 L but no hours sort as 30, 20, 900 L.
    std::stable_sort(burns.begin(), burns.end(), [](const MachineBurn& a, const MachineBurn& b) {
        const auto la = a.lph();
        const auto lb = b.lph();
        // After this test both sides have a rate or neither has, so litres are never compared with
        // litres per hour.
        if (la.has_value() != lb.has_value()) return la.has_value();
        const double va = la ? *la : a.litres;
        const double vb = lb ? *lb : b.litres;
        if (va != vb) return va > vb;
        return codeLess(a.fleetNo, b.fleetNo);
    });
    return burns;
}

HoursFromRows hoursFromRows(const QList<MachineShiftHours>& rows,
                            const QHash<QString, double>& shiftHoursById, double defaultShiftHours) {
    HoursFromRows out;
    for (const auto& row : rows) {
        // One hour of grace: a 12 hour shift accepts up to 13. A shift that is not in the table
        // uses the default length.
        const double limit = shiftHoursById.value(row.shiftId, defaultShiftHours) + 1.0;
        if (row.hoursWorked && *row.hoursWorked >= 0 && *row.hoursWorked <= limit) {
            out.hours[row.machineId] += *row.hoursWorked;
        } else {
            // Missing, negative or too long hours are left out and the machine is marked instead.
            // It can be in both results: rows of 10 and 20 hours on a 12 hour shift give 10 hours
            // and a doubtful mark.
            out.doubtful.insert(row.machineId);
        }
    }
    return out;
}

// The typical rate of each class, taken from machines with complete hours and at least minHours,
// so that short or patchy running does not bend it.
QMap<MachineClass, double> classMedianLph(const QList<MachineBurn>& burns, double minHours) {
    QMap<MachineClass, QList<double>> byClass;
    for (const auto& b : burns) {
        const auto lph = b.lph();
        if (!lph || !b.machineClass || b.partHours || !(b.hours && *b.hours >= minHours)) continue;
        byClass[*b.machineClass] << *lph;
    }
    QMap<MachineClass, double> medians;
    for (auto it = byClass.begin(); it != byClass.end(); ++it) {
        auto& values = it.value();
        // One or two machines give no median, which also keeps their class out of the high-burn
        // check.
        if (values.size() < 3) continue;
        std::sort(values.begin(), values.end());
        const auto n = values.size();
        // An even count takes the mean of the middle pair: 10, 12, 18, 20 gives (12 + 18) / 2 =
        // 15.
        medians.insert(it.key(), n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0);
    }
    return medians;
}

// Total litres over total hours, not a mean of rates: 300 L in 10 h and 20 L in 2 h give 320 / 12,
// about 26.7 L/h, where the mean of 30 and 10 would be 20.
std::optional<double> siteLph(const QList<MachineBurn>& burns) {
    double litres = 0;
    double hours = 0;
    bool any = false;
    for (const auto& b : burns) {
        if (!b.hasWholeHours()) continue;
        any = true;
        litres += b.litres;
        hours += *b.hours;
    }
    if (!any) return std::nullopt;
    return litres / hours;
}

QList<GroupBurn> burnByContractor(const QList<MachineBurn>& burns) {
    QList<GroupBurn> groups;
    QHash<QString, qsizetype> indexOf;
    for (const auto& b : burns) {
        auto it = indexOf.find(b.contractor);
        if (it == indexOf.end()) {
            it = indexOf.insert(b.contractor, groups.size());
            // Groups form on the exact contractor text, which burnByMachine() has already trimmed,
            // with "Own fleet" for blanks.
            groups << GroupBurn{b.contractor};
        }
        GroupBurn& g = groups[*it];
        ++g.machines;
        g.litres += b.litres;
        if (b.hasWholeHours()) {
            // Hours and litresWithHours grow together, so a rate made from them covers the same
            // machines, while litres also holds fuel without usable hours. Both stay unset when no
            // machine qualifies.
            g.hours = g.hours.value_or(0.0) + *b.hours;
            g.litresWithHours = g.litresWithHours.value_or(0.0) + b.litres;
        }
    }
    std::stable_sort(groups.begin(), groups.end(), [](const GroupBurn& a, const GroupBurn& b) {
        if (a.litres != b.litres) return a.litres > b.litres;
        return codeLess(a.label, b.label);
    });
    return groups;
}

// Gives one line per holder, in the order of `holders`, with its stock and the sheet that was
// active last. A holder without a sheet still gets its line.
QList<HolderLine> holderLines(const QList<DieselHolder>& holders, const QList<DieselSheet>& sheets,
                              const QList<DieselMovement>& movements) {
    QHash<QString, Instant> latestMovement;
    for (const auto& m : movements) {
        auto it = latestMovement.find(m.sheetId);
        if (it == latestMovement.end()) latestMovement.insert(m.sheetId, m.issuedAt);
        else if (*it < m.issuedAt) *it = m.issuedAt;
    }
    // The latest of the sheet's last movement, dip, signature and creation; none when all of them
    // are missing.
    const auto lastActivity = [&](const DieselSheet& s) {
        std::optional<Instant> latest;
        const auto consider = [&](const std::optional<Instant>& at) {
            if (at && (!latest || *latest < *at)) latest = at;
        };
        const auto moved = latestMovement.constFind(s.id);
        if (moved != latestMovement.constEnd()) consider(*moved);
        consider(s.dipAt);
        consider(s.signedAt);
        consider(s.createdAt);
        return latest;
    };
    struct Taken {
        // Points into `sheets`, which outlives this map; the returned line holds a copy of the
        // sheet.
        const DieselSheet* sheet;
        std::optional<Instant> activity;
    };
    QHash<QString, Taken> taken;
    for (const auto& s : sheets) {
        const QString key = s.holderKey();
        const auto activity = lastActivity(s);
        auto it = taken.find(key);
        if (it == taken.end()) {
            // A later activity wins and a dated sheet replaces an undated one; on a tie the sheet
            // listed first stays.
            taken.insert(key, Taken{&s, activity});
        } else if (activity && (!it->activity || *it->activity < *activity)) {
            *it = Taken{&s, activity};
        }
    }
    QList<HolderLine> lines;
    lines.reserve(holders.size());
    for (const auto& h : holders) {
        const QString key = h.key();
        const auto t = taken.constFind(key);
        lines << HolderLine{h, diesel_ledger::stockOf(key, sheets, movements),
                            t == taken.constEnd() ? std::nullopt : std::optional(*t->sheet)};
    }
    return lines;
}

QList<BurnBar> burnBars(const QList<MachineBurn>& burns, const QMap<MachineClass, double>& medians) {
    QList<BurnBar> bars;
    for (const auto& b : burns) {
        const auto lph = b.lph();
        // Only machines with a rate get a bar. Bars keep the order of `burns`, so sorting is left
        // to burnByMachine().
        if (!lph) continue;
        std::optional<double> median;
        if (b.machineClass) {
            const auto it = medians.constFind(*b.machineClass);
            // No median is set when the class is unknown or had too few machines.
            if (it != medians.constEnd()) median = *it;
        }
        bars << BurnBar{b.fleetNo, *lph, median, b.partHours};
    }
    return bars;
}

// Runs five checks one after another, each appending to one list, and ranks the list at the end.
// The lookup tables hold pointers into the arguments, so they are valid only during the call.
QList<DieselInsight> dieselInsights(const Instant& windowEnd, const QList<DieselHolder>& holders,
                                    const QHash<QString, Machine>& machinesById,
                                    const QList<DieselMovement>& movements, const QList<DieselSheet>& sheets,
                                    const Instant& windowStart, const InsightOptions& options) {
    const DieselWindow window{windowStart, windowEnd};
    QHash<QString, const DieselHolder*> holderByKey;
    for (const auto& h : holders) holderByKey.insert(h.key(), &h);
    QHash<QString, const DieselSheet*> sheetById;
    for (const auto& s : sheets) sheetById.insert(s.id, &s);
    QHash<QString, Instant> latestInWindow;
    QHash<QString, const DieselMovement*> windowMovementById;
    QList<const DieselMovement*> windowMovements;
    for (const auto& m : movements) {
        if (!liveIn(m, window)) continue;
        windowMovements << &m;
        // Only live movements of the window are entered, so a lookup by id also tells whether a
        // movement belongs to it.
        windowMovementById.insert(m.id, &m);
        auto it = latestInWindow.find(m.sheetId);
        if (it == latestInWindow.end()) latestInWindow.insert(m.sheetId, m.issuedAt);
        else if (*it < m.issuedAt) *it = m.issuedAt;
    }
    // Each holder's stock once per call, shared by the sheet checks and the dip variances.
    QHash<QString, HolderStock> stocks;
    // The reference points into `stocks`, where inserting another key may move it; use it before
    // asking for the next holder.
    const auto stockFor = [&](const QString& key) -> const HolderStock& {
        auto it = stocks.find(key);
        if (it == stocks.end()) it = stocks.insert(key, diesel_ledger::stockOf(key, sheets, movements));
        return *it;
    };
    // None when the movement's sheet is not among `sheets`; the finding then carries no holder
    // key.
    const auto sheetHolderKey = [&](const QString& sheetId) -> std::optional<QString> {
        const auto s = sheetById.constFind(sheetId);
        if (s == sheetById.constEnd()) return std::nullopt;
        return (*s)->holderKey();
    };

    QList<DieselInsight> insights;

    // Sheet findings. The checks look only at a sheet's own movements, so
    // those of the sheets active in the window are gathered in one pass.
    struct Active {
        const DieselSheet* sheet;
        Instant activity;
    };
    QList<Active> active;
    QHash<QString, QList<DieselMovement>> movesOfActive;
    for (const auto& s : sheets) {
        std::optional<Instant> activity;
        const auto latest = latestInWindow.constFind(s.id);
        // A movement in the window decides first. Otherwise the first of dip, signature and
        // creation that lies in the window is taken, in that order and not by which is latest.
        if (latest != latestInWindow.constEnd()) {
            activity = *latest;
        } else {
            for (const auto& at : {s.dipAt, s.signedAt, s.createdAt}) {
                if (at && window.contains(*at)) {
                    activity = at;
                    break;
                }
            }
        }
        // Sheets of holders that were not passed in are skipped here, which is what lets the loop
        // below dereference the holder lookup unchecked.
        if (!activity || !holderByKey.contains(s.holderKey())) continue;
        active << Active{&s, *activity};
        // The empty entry marks the sheet as wanted for the next pass and lets a sheet without
        // movements be checked too.
        movesOfActive.insert(s.id, {});
    }
    for (const auto& m : movements) {
        const auto it = movesOfActive.find(m.sheetId);
        // No window or void filter applies here: checkSheet() gets all of the sheet's movements.
        if (it != movesOfActive.end()) it->append(m);
    }
    QSet<QString> holderWideFlagged;  // over capacity and negative stock repeat on every sheet
    for (const auto& [sheet, activity] : active) {
        const DieselSheet& s = *sheet;
        const QString key = s.holderKey();
        const DieselHolder& h = *holderByKey.value(key);
        for (const auto& flag : diesel_ledger::checkSheet(s, movesOfActive.value(s.id), h.capacityL(), stockFor(key))) {
            if (flag.kind == DieselFlagKind::overCapacity || flag.kind == DieselFlagKind::negativeStock) {
                // Holder key and flag kind together, so each of the two kinds is reported once per
                // holder, on the first active sheet that raises it.
                const QString once = key + u'|' + QString::number(int(flag.kind));
                if (holderWideFlagged.contains(once)) continue;
                holderWideFlagged.insert(once);
            }
            std::optional<Instant> at = activity;
            if (flag.movementId) {
                // A flag on a live movement of the window takes that movement's time; any other
                // flag keeps the sheet's activity time.
                const auto m = windowMovementById.constFind(*flag.movementId);
                if (m != windowMovementById.constEnd()) at = (*m)->issuedAt;
            }
            insights << DieselInsight{InsightKind::sheetFlag, InsightSeverity::check, h.code(),
                                      h.code() + u' ' + flag.text, std::nullopt, std::nullopt, QStringLiteral("L"),
                                      flag.movementId, key, at};
        }
    }

    // Machines that took more than their tank holds.
    for (const DieselMovement* m : windowMovements) {
        if (m->kind != DieselMoveKind::issue || !m->toMachineId) continue;
        const auto machine = machinesById.constFind(*m->toMachineId);
        // A missing, zero or negative tank size gives nothing to compare with.
        if (machine == machinesById.constEnd() || !machine->tankCapacityL || !(*machine->tankCapacityL > 0)) continue;
        const double capacity = *machine->tankCapacityL;
        // Five percent of slack: a 400 L tank is reported only above 420 L.
        if (!(m->litres > 1.05 * capacity)) continue;
        QStringList where;
        const auto holderKey = sheetHolderKey(m->sheetId);
        if (holderKey) {
            const auto holder = holderByKey.constFind(*holderKey);
            // An unknown holder is left out of the brackets, which then show only the time.
            if (holder != holderByKey.constEnd()) where << (*holder)->code();
        }
        where << m->issuedAt.toLocal().time().toString(QStringLiteral("HH:mm"));
        insights << DieselInsight{InsightKind::overTank,
                                  InsightSeverity::check,
                                  machine->fleetNo,
                                  QStringLiteral("%1 took %2 L into a %3 L tank (%4)")
                                      .arg(machine->fleetNo, litresText(m->litres), litresText(capacity),
                                           where.join(QStringLiteral(", "))),
                                  m->litres,
                                  capacity,
                                  QStringLiteral("L"),
                                  m->id,
                                  holderKey,
                                  m->issuedAt};
    }

    // Hour meters going backwards between fills.
    QList<QString> machineOrder;
    // The hash finds a machine's fills; machineOrder keeps the order in which machines were first
    // met, since a QHash has no dependable order and ties in the final sort depend on it.
    QHash<QString, QList<const DieselMovement*>> fillsByMachine;
    for (const auto& m : movements) {
        // Fills from outside the window are kept on purpose: the first fill inside it needs the
        // one before for comparison.
        if (m.kind != DieselMoveKind::issue || m.isVoided() || !m.toMachineId || !m.machineReading) continue;
        const auto machine = machinesById.constFind(*m.toMachineId);
        if (machine == machinesById.constEnd() || !meteredClasses().contains(machine->machineClass)) continue;
        auto it = fillsByMachine.find(*m.toMachineId);
        if (it == fillsByMachine.end()) {
            machineOrder << *m.toMachineId;
            it = fillsByMachine.insert(*m.toMachineId, {});
        }
        it->append(&m);
    }
    for (const auto& machineId : machineOrder) {
        auto& fills = fillsByMachine[machineId];
        // Movements may come in any order, so they are put in time order before neighbours are
        // compared.
        std::stable_sort(fills.begin(), fills.end(),
                         [](const DieselMovement* a, const DieselMovement* b) { return a->issuedAt < b->issuedAt; });
        const Machine& machine = *machinesById.constFind(machineId);
        for (qsizetype i = 1; i < fills.size(); ++i) {
            const DieselMovement& fill = *fills[i];
            // Only the later fill has to lie in the window; its predecessor may be older.
            if (!window.contains(fill.issuedAt)) continue;
            const double previous = *fills[i - 1]->machineReading;
            const double reading = *fill.machineReading;
            // A drop of up to 0.1 is tolerated: 1200.0 followed by 1199.5 is reported, 1199.95 is
            // not. The next fill is compared with the lower reading, so one drop gives one
            // finding.
            if (!(reading < previous - 0.1)) continue;
            insights << DieselInsight{InsightKind::meterBackwards,
                                      InsightSeverity::check,
                                      machine.fleetNo,
                                      QStringLiteral("%1 hour meter %2 → %3 since its last fill")
                                          .arg(machine.fleetNo, Fmt::bcm(previous), Fmt::bcm(reading)),
                                      reading,
                                      previous,
                                      QStringLiteral("h"),
                                      fill.id,
                                      sheetHolderKey(fill.sheetId),
                                      fill.issuedAt};
        }
    }

    // Dips far from the book.
    for (const auto& h : holders) {
        const QString key = h.key();
        const HolderStock& stock = stockFor(key);
        // The variance has to be more than 100 L either way, and the dip itself has to fall in the
        // window, so an old variance is not reported again.
        if (!stock.varianceL || !stock.dipAt || !(std::abs(*stock.varianceL) > 100) ||
            !window.contains(*stock.dipAt)) {
            continue;
        }
        const double variance = *stock.varianceL;
        const QString size = litresText(std::abs(variance));
        // The text carries the size and words for the direction, while the value keeps its sign:
        // -150 reads as 150 L short of book.
        insights << DieselInsight{InsightKind::dipVariance,
                                  InsightSeverity::watch,
                                  h.code(),
                                  variance > 0 ? QStringLiteral("%1 dip %2 L over book").arg(h.code(), size)
                                               : QStringLiteral("%1 dip %2 L short of book").arg(h.code(), size),
                                  variance,
                                  0.0,
                                  QStringLiteral("L"),
                                  std::nullopt,
                                  key,
                                  stock.dipAt};
    }

    // Machines burning well above their class.
    for (const auto& b : options.burns) {
        const auto lph = b.lph();
        // The same conditions as in classMedianLph(), so a machine is judged only on hours that
        // would be good enough for the median.
        if (!lph || !b.machineClass || b.partHours || !(b.hours && *b.hours >= options.minHours)) continue;
        const auto median = options.medians.constFind(*b.machineClass);
        if (median == options.medians.constEnd() || !(*median > 0)) continue;
        // Both margins must be met. At a median of 10 L/h the 5 L/h gap decides, so 14 is not
        // reported and 15 is; at 40 L/h the 30 percent decides, so 50 is not reported and 53 is.
        if (!(*lph > 1.3 * *median) || !(*lph - *median >= 5)) continue;
        // 30 L/h against a median of 20 gives +50 percent.
        const double percent = std::round((*lph / *median - 1.0) * 100.0);
        // This finding covers the whole window, so it has no movement, holder or time; byWorst()
        // ranks it by ratio instead.
        insights << DieselInsight{InsightKind::highBurn,
                                  InsightSeverity::watch,
                                  b.fleetNo,
                                  QStringLiteral("%1 %2 L/h vs %3 L/h %4 median (+%5%)")
                                      .arg(b.fleetNo, Fmt::loads(*lph), Fmt::loads(*median),
                                           classInSentence(classLabel(b.machineClass)), QString::number(percent, 'f', 0)),
                                  *lph,
                                  *median,
                                  QStringLiteral("L/h"),
                                  std::nullopt,
                                  std::nullopt,
                                  std::nullopt};
    }

    // The stable sort leaves full ties in the order in which the checks above found them.
    std::stable_sort(insights.begin(), insights.end(), byWorst);
    return insights;
}

bool byWorst(const DieselInsight& a, const DieselInsight& b) {
    // Uses the numeric order of InsightSeverity, lower values first, so reordering that enum
    // changes the ranking.
    if (a.severity != b.severity) return int(a.severity) < int(b.severity);
    const bool ha = a.kind == InsightKind::highBurn;
    const bool hb = b.kind == InsightKind::highBurn;
    // Within one severity high burns come first. After this test both sides are high burns or
    // neither is, so a ratio is never weighed against a time and the order stays consistent for
    // the sort.
    if (ha != hb) return ha;
    if (ha) {
        // The ratio to the median counts, not the rate: 30 against 20 (1.5) ranks above 60 against
        // 45 (1.33).
        const double ra = a.value.value_or(0.0) / a.reference.value_or(1.0);
        const double rb = b.value.value_or(0.0) / b.reference.value_or(1.0);
        if (ra != rb) return ra > rb;
    } else if (a.at.has_value() != b.at.has_value()) {
        // Findings with a time come before those without one.
        return a.at.has_value();
    } else if (a.at && !a.at->isSameMoment(*b.at)) {
        // The oldest finding comes first.
        return *a.at < *b.at;
    }
    return codeLess(a.subject, b.subject);
}

// Labels in capitals, such as "ADT", stay as they are inside a sentence; "Water truck" becomes
// "water truck".
QString classInSentence(const QString& label) { return label == label.toUpper() ? label : label.toLower(); }

QString classLabel(std::optional<MachineClass> machineClass) {
    // A missing class reads the same as MachineClass::other.
    if (!machineClass) return QStringLiteral("Other");
    switch (*machineClass) {
    case MachineClass::excavator: return QStringLiteral("Excavator");
    case MachineClass::adt: return QStringLiteral("ADT");
    case MachineClass::rdt: return QStringLiteral("RDT");
    case MachineClass::dozer: return QStringLiteral("Dozer");
    case MachineClass::fel: return QStringLiteral("FEL");
    case MachineClass::grader: return QStringLiteral("Grader");
    case MachineClass::tlb: return QStringLiteral("TLB");
    case MachineClass::water_truck: return QStringLiteral("Water truck");
    case MachineClass::drill: return QStringLiteral("Drill");
    case MachineClass::rd: return QStringLiteral("RD");
    case MachineClass::screen: return QStringLiteral("Screen");
    case MachineClass::crusher: return QStringLiteral("Crusher");
    case MachineClass::diesel_bowser: return QStringLiteral("Diesel bowser");
    case MachineClass::diesel_truck: return QStringLiteral("Diesel truck");
    case MachineClass::ldv: return QStringLiteral("LDV");
    case MachineClass::other: return QStringLiteral("Other");
    case MachineClass::lv: return QStringLiteral("LV");
    case MachineClass::personnel_carrier: return QStringLiteral("Personnel carrier");
    case MachineClass::ambulance: return QStringLiteral("Ambulance");
    case MachineClass::mine_rescue: return QStringLiteral("Mine rescue");
    case MachineClass::fire_tender: return QStringLiteral("Fire tender");
    case MachineClass::service_truck: return QStringLiteral("Service truck");
    case MachineClass::mobile_crane: return QStringLiteral("Mobile crane");
    case MachineClass::lowbed: return QStringLiteral("Lowbed");
    case MachineClass::forklift: return QStringLiteral("Forklift");
    case MachineClass::telehandler: return QStringLiteral("Telehandler");
    case MachineClass::roller: return QStringLiteral("Roller");
    case MachineClass::tipper: return QStringLiteral("Tipper");
    }
    // Only a value outside the enum gets here; without a default case the compiler can point out a
    // class that has no label.
    return QStringLiteral("Other");
}

// Both instants are turned to local time before their dates are compared, so "same day" means the
// user's day. A dip on the reference day reads "14:05", one from another day "03/07 14:05",
// without the year.
QString dipWhen(const Instant& dipAt, const Instant& reference) {
    const Instant dip = dipAt.toLocal();
    const QString time = dip.time().toString(QStringLiteral("HH:mm"));
    if (dip.date() == reference.toLocal().date()) return time;
    return dip.date().toString(QStringLiteral("dd/MM")) + u' ' + time;
}

}  // namespace diesel_figures
}  // namespace qrd
