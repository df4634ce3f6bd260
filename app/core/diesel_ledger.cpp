/*
 * Works out what diesel each holder should contain and where a sheet's figures disagree. Movements
 * reach a holder through their sheet: stockOf maps sheet ids to holder keys, takes the latest dip
 * as its anchor and adds the later book changes. checkSheet then takes that stock as an argument,
 * so it has to be computed first, and compares it with the tank's capacity while following the
 * pump meter through the ordered fills. Nothing is kept between calls.
 */
#include "app/core/diesel_ledger.h"

#include <algorithm>
#include <cmath>

#include <QHash>

#include "app/core/fmt.h"

namespace qrd {

QString DieselHolder::key() const {
    // The tank wins if both are set; with neither, the key is built from an empty machine id.
    if (tank) return DieselSheet::tankHolderKey(tank->id);
    return DieselSheet::machineHolderKey(machine ? machine->id : QString());
}

QString DieselHolder::name() const {
    if (tank) return tank->name;
    QStringList parts;
    if (machine) {
        for (const auto& part : {machine->make, machine->model}) {
            if (part && !part->trimmed().isEmpty()) parts << *part;
        }
    }
    return parts.isEmpty() ? QStringLiteral("Bowser") : parts.join(u' ');
}

QString DieselHolder::code() const {
    if (tank) return tank->code;
    return machine ? machine->fleetNo : QString();
}

std::optional<double> DieselHolder::capacityL() const {
    if (tank) return tank->capacityL;
    return machine ? machine->tankCapacityL : std::nullopt;
}

namespace diesel_ledger {

bool isBowser(MachineClass c) { return c == MachineClass::diesel_bowser || c == MachineClass::diesel_truck; }

// Compares character by character, so "T10" sorts before "T2" and capitals come before lower-case
// letters.
bool codeLess(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; }

QList<DieselHolder> holdersAt(const QString& siteId, const QList<DieselTank>& tanks,
                              const QList<Machine>& machines) {
    QList<DieselTank> liveTanks;
    for (const auto& t : tanks) {
        // Any end date drops the tank, whatever day it names, because the date is not compared
        // with the present.
        if (t.siteId == siteId && !t.endDate) liveTanks << t;
    }
    std::stable_sort(liveTanks.begin(), liveTanks.end(),
                     [](const DieselTank& a, const DieselTank& b) { return codeLess(a.code, b.code); });
    QList<Machine> bowsers;
    for (const auto& m : machines) {
        if (m.siteId == siteId && m.active && isBowser(m.machineClass)) bowsers << m;
    }
    std::stable_sort(bowsers.begin(), bowsers.end(),
                     [](const Machine& a, const Machine& b) { return codeLess(a.fleetNo, b.fleetNo); });
    QList<DieselHolder> holders;
    holders.reserve(liveTanks.size() + bowsers.size());
    // Tanks come before bowsers, each group in its own code order, and every holder gets exactly
    // one of its two members set.
    for (const auto& t : liveTanks) holders << DieselHolder{t, std::nullopt};
    for (const auto& m : bowsers) holders << DieselHolder{std::nullopt, m};
    return holders;
}

QList<DieselMovement> fillsOf(const DieselSheet& sheet, const QList<DieselMovement>& movements) {
    QList<DieselMovement> fills;
    for (const auto& m : movements) {
        if (m.sheetId == sheet.id && !m.isVoided()) fills << m;
    }
    // Fills at the same moment are ordered by their opening meter reading, which keeps the pump
    // chain in sequence. A missing reading counts as 0, and full ties keep their input order.
    std::stable_sort(fills.begin(), fills.end(), [](const DieselMovement& a, const DieselMovement& b) {
        if (!a.issuedAt.isSameMoment(b.issuedAt)) return a.issuedAt < b.issuedAt;
        return a.meterBefore.value_or(0.0) < b.meterBefore.value_or(0.0);
    });
    return fills;
}

double effectOn(const QString& holderKey, const DieselMovement& movement,
                const std::optional<QString>& sheetHolderKey) {
    // An absent sheet key never equals a holder key, so only a transfer into
    // the holder counts then.
    return movement.bookChange(holderKey, sheetHolderKey.value_or(QString()));
}

HolderStock stockOf(const QString& holderKey, const QList<DieselSheet>& sheets,
                    const QList<DieselMovement>& movements) {
    QHash<QString, QString> holderOfSheet;
    holderOfSheet.reserve(sheets.size());
    // These pointers refer into the caller's list, so they are good only while that list is
    // unchanged, and must not outlive this call.
    QList<const DieselSheet*> dipped;
    for (const auto& s : sheets) {
        const QString key = s.holderKey();
        holderOfSheet.insert(s.id, key);
        // A dip counts only when it has both a figure and a time, which makes the dereferences of
        // dipAt below valid.
        if (key == holderKey && s.dipL && s.dipAt) dipped << &s;
    }
    HolderStock stock;
    // Without a dip there is no known level to count from, so no figure is filled in, and
    // checkSheet skips its two stock checks when bookL is missing.
    if (dipped.isEmpty()) return stock;
    std::stable_sort(dipped.begin(), dipped.end(),
                     [](const DieselSheet* a, const DieselSheet* b) { return *a->dipAt < *b->dipAt; });
    const DieselSheet& anchor = *dipped.last();
    const Instant anchorAt = *anchor.dipAt;
    stock.dipL = anchor.dipL;
    stock.dipAt = anchor.dipAt;

    const DieselSheet* previous = dipped.size() >= 2 ? dipped[dipped.size() - 2] : nullptr;
    double between = 0;  // net litres after the previous dip, up to and with the anchor's
    for (const auto& m : movements) {
        const auto sheetKey = holderOfSheet.constFind(m.sheetId);
        // A movement whose sheet is not in the list is ignored, even a transfer into this holder.
        if (sheetKey == holderOfSheet.constEnd()) continue;
        const double effect = effectOn(holderKey, m, *sheetKey);
        // A movement at the very moment of the dip is taken as already in the dipped figure. It
        // goes to the variance below and not to the book, so it is never counted twice.
        if (m.issuedAt > anchorAt) {
            if (effect > 0) stock.inL += effect;
            else if (effect < 0) stock.outL += -effect;
        } else if (previous && m.issuedAt > *previous->dipAt) {
            between += effect;
        }
    }
    // With a dip of 680 L, then 500 L in and 100 L out, the book is 1,080 L.
    stock.bookL = *anchor.dipL + stock.inL - stock.outL;
    // The variance is the dip less what the previous dip predicts: 1,000 L with a net change of
    // -300 L predicts 700 L, so a dip of 680 L gives -20 L. A negative result means less fuel than
    // booked.
    if (previous) stock.varianceL = *anchor.dipL - (*previous->dipL + between);
    return stock;
}

QList<DieselFlag> checkSheet(const DieselSheet& sheet, const QList<DieselMovement>& movements,
                             std::optional<double> capacityL, const HolderStock& stock) {
    QList<DieselFlag> flags;
    // Holds the last known meter reading, starting from the sheet's opening one. If that is
    // missing, the chain starts at the first fill with a closing reading.
    std::optional<double> running = sheet.pumpOpen;
    double filled = 0;
    for (const auto& fill : fillsOf(sheet, movements)) {
        // A delivery takes part in neither the meter chain nor the pumped total.
        if (fill.kind == DieselMoveKind::delivery) continue;
        filled += fill.litres;
        if (fill.meterBefore && running) {
            const double gap = *fill.meterBefore - *running;
            // After a reading of 1,200, a fill that starts at 1,250 leaves 50 L unaccounted for,
            // while one that starts at 1,180 counts 20 L twice. Gaps under 0.05 are ignored.
            if (std::abs(gap) >= 0.05) {
                const QString word = *running < *fill.meterBefore ? QStringLiteral("unaccounted for")
                                                                   : QStringLiteral("counted twice");
                flags << DieselFlag{DieselFlagKind::chainBreak,
                                    QStringLiteral("Pump read %1 before this fill, but the last reading was %2: %3 L %4.")
                                        .arg(litresText(*fill.meterBefore), litresText(*running),
                                             litresText(std::abs(gap)), word),
                                    fill.id};
            }
        }
        // Without a closing reading the old value stays, so the next gap also includes this fill's
        // litres.
        if (fill.meterAfter) running = fill.meterAfter;
    }
    if (sheet.pumpOpen && sheet.pumpClose) {
        const double moved = *sheet.pumpClose - *sheet.pumpOpen;
        const double difference = moved - filled;
        // A pump going from 1,000 to 1,500 moved 500 L; fills of 480 L leave 20 L not on the
        // sheet. The 0.5 L tolerance is wider than the chain's because it covers the sum of all
        // fills.
        if (std::abs(difference) >= 0.5) {
            const QString word = moved > filled ? QStringLiteral("not on the sheet")
                                                : QStringLiteral("more than the pump moved");
            flags << DieselFlag{DieselFlagKind::pumpTotal,
                                QStringLiteral("The pump moved %1 L this shift and the fills add up to %2 L: %3 L %4.")
                                    .arg(litresText(moved), litresText(filled), litresText(std::abs(difference)),
                                         word),
                                std::nullopt};
        }
    }
    if (stock.bookL && capacityL && *stock.bookL > *capacityL + 0.5) {
        flags << DieselFlag{DieselFlagKind::overCapacity,
                            QStringLiteral("The book puts %1 L in a %2 L tank. A dip will say which figure is wrong.")
                                .arg(litresText(*stock.bookL), litresText(*capacityL)),
                            std::nullopt};
    }
    if (stock.bookL && *stock.bookL < -0.5) {
        flags << DieselFlag{
            DieselFlagKind::negativeStock,
            QStringLiteral("More has gone out than the last dip and deliveries account for (%1 L). Dip the tank.")
                .arg(litresText(*stock.bookL)),
            std::nullopt};
    }
    return flags;
}

std::optional<double> nextMeterBefore(const DieselSheet& sheet, const QList<DieselMovement>& movements) {
    const auto fills = fillsOf(sheet, movements);
    // Walks back from the latest fill to the first one with a closing reading, so a fill without
    // one does not break the sequence.
    for (auto it = fills.crbegin(); it != fills.crend(); ++it) {
        if (it->meterAfter) return it->meterAfter;
    }
    return sheet.pumpOpen;
}

QString litresText(double litres) {
    // Only an exactly whole figure is shown without decimals, with no rounding band.
    return litres == std::trunc(litres) ? Fmt::loads(litres) : Fmt::bcm(litres);
}

}  // namespace diesel_ledger
}  // namespace qrd
