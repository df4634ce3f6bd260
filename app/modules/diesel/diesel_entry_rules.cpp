/*
 * Checks a typed diesel fill and does the arithmetic between its pump meters and litres.
 * parseDieselNumber turns text into a figure in tenths, completeShortMeter and resolveMeters fill
 * in what was left out, and checkFill judges the finished set. Differences between figures count
 * only from 0.05 up, half of the tenth they are rounded to, so floating-point noise raises no
 * finding. The functions keep no state, and results depend on the arguments alone.
 */
#include "app/modules/diesel/diesel_entry_rules.h"

#include "app/core/diesel_gauge.h"

#include <cmath>

#include "app/core/fmt.h"
#include "app/core/typed_figure.h"

namespace qrd::diesel_entry_rules {
namespace {

bool isBlank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }

// Blanks at either end do not count towards the limit, and a missing text is never too long.
bool longerThan(const std::optional<QString>& text, int limit) {
    return text && text->trimmed().size() > limit;
}

QString hhmm(const Instant& at) { return at.time().toString(QStringLiteral("HH:mm")); }

}  // namespace

double roundToTenth(double value) { return std::round(value * 10.0) / 10.0; }

QList<DieselEntryIssue> checkFill(const DieselFillCheck& f) {
    QList<DieselEntryIssue> blocks;
    QList<DieselEntryIssue> warnings;
    // Findings go into two lists, so blocks come first in the result wherever a rule stands below.
    // No rule returns early, so one call reports all that apply.
    const auto block = [&](const char* code, const QString& text) {
        blocks << DieselEntryIssue{DieselEntryTone::block, QString::fromLatin1(code), text};
    };
    const auto warn = [&](const char* code, const QString& text) {
        warnings << DieselEntryIssue{DieselEntryTone::warn, QString::fromLatin1(code), text};
    };

    switch (f.kind) {
    case DieselMoveKind::delivery:
        if (isBlank(f.supplier)) block("noTarget", QStringLiteral("Type the supplier."));
        break;
    case DieselMoveKind::transfer:
        if (!f.toTankId && !f.machineId) {
            block("noTarget", QStringLiteral("Pick where it goes."));
        } else if (f.holderKey) {
            // The tank wins if both ids are set. The prefixes must match those in holderKey, or a
            // transfer back into its own holder would go unnoticed.
            const QString target = f.toTankId ? QStringLiteral("tank:") + *f.toTankId
                                              : QStringLiteral("machine:") + *f.machineId;
            if (*f.holderKey == target) block("toSelf", QStringLiteral("A transfer goes to another tank or bowser."));
        }
        break;
    case DieselMoveKind::issue:
        if (!f.machineId) block("noTarget", QStringLiteral("Pick the machine."));
        break;
    }

    const auto below0 = [](const std::optional<double>& v) { return v && *v < 0; };
    if (below0(f.meterBefore) || below0(f.meterAfter) || below0(f.machineReading)) {
        block("negative", QStringLiteral("A meter cannot be negative."));
    }
    // Written as a negated comparison so that NaN is blocked too.
    if (!(f.litres > 0)) block("litresZero", QStringLiteral("Litres must be more than 0."));
    if (f.meterBefore && f.meterAfter) {
        const double moved = *f.meterAfter - *f.meterBefore;
        if (*f.meterAfter > *f.meterBefore) {
            // With meters 1200 and 1250, litres of 49.9 are off by 0.1 and blocked, and the
            // message gives 50 as the figure to match.
            if (std::abs(moved - f.litres) >= 0.05) {
                block("meterMismatch",
                      QStringLiteral("Litres must be the after-meter less the before-meter (%1 L).")
                          .arg(dieselNumber(roundToTenth(moved))));
            }
        } else {
            block("afterNotAbove", QStringLiteral("The after-meter must be above the before-meter."));
        }
    }
    if (longerThan(f.driverName, 80)) block("tooLong", QStringLiteral("The driver's name is longer than 80 characters."));
    if (longerThan(f.driverCoyNo, 40)) block("tooLong", QStringLiteral("The coy no is longer than 40 characters."));
    if (longerThan(f.workType, 60)) block("tooLong", QStringLiteral("The type of work is longer than 60 characters."));
    if (longerThan(f.supplier, 80)) block("tooLong", QStringLiteral("The supplier's name is longer than 80 characters."));
    // The shift includes its start but not its end, so a fill at the exact end is outside.
    if (f.time < f.shiftStart || !(f.time < f.shiftEnd)) {
        block("outsideShift", QStringLiteral("That time is outside the shift (%1 to %2).")
                                  .arg(hhmm(f.shiftStart), hhmm(f.shiftEnd)));
    }

    if (f.kind != DieselMoveKind::delivery && f.meterBefore && f.expectedBefore) {
        // The sign tells the two cases apart. If the last fill ended at 1250, a start at 1262
        // leaves 12 L unaccounted for, while a start at 1240 overlaps by 10 L.
        const double gap = *f.meterBefore - *f.expectedBefore;
        if (std::abs(gap) >= 0.05) {
            const QString last = dieselNumber(*f.expectedBefore);
            const QString size = dieselNumber(std::abs(gap));
            warn("chainBreak", gap > 0
                                   ? QStringLiteral("Last fill ended at %1. %2 L between fills is not on the sheet.")
                                         .arg(last, size)
                                   : QStringLiteral("Last fill ended at %1. This one starts %2 L lower, so two fills overlap.")
                                         .arg(last, size));
        }
    }
    if (f.litres > 0) {
        // An unknown book stock counts as empty, and half a litre of slack is allowed. A 400 L
        // tank with 150 L in it takes 250.5 L without a warning, but not 250.6 L.
        if (f.receiverCapacityL && f.litres + f.receiverBookL.value_or(0.0) > *f.receiverCapacityL + 0.5) {
            const QString receiver = f.receiverCode.value_or(QStringLiteral("it"));
            const QString capacity = dieselNumber(*f.receiverCapacityL);
            warn("overReceiver", f.kind == DieselMoveKind::delivery
                                     ? QStringLiteral("More than %1 holds (%2 L).").arg(receiver, capacity)
                                     : QStringLiteral("More than %1's tank holds (%2 L).").arg(receiver, capacity));
        }
        if (f.kind != DieselMoveKind::delivery && f.holderBookL && f.litres > *f.holderBookL + 0.5) {
            warn("overBook", QStringLiteral("More than %1's book stock (%2 L).")
                                 .arg(f.holderCode.value_or(QStringLiteral("the holder")),
                                      dieselNumber(*f.holderBookL)));
        }
        if (f.kind == DieselMoveKind::issue && f.litres > 1500) {
            warn("bigFill", QStringLiteral("A large fill. Check the litres."));
        }
    }
    if (f.machineReading && f.lastMachineReading && *f.machineReading < *f.lastMachineReading) {
        warn("readingBack", QStringLiteral("Below %1's last reading (%2).")
                                .arg(f.receiverCode.value_or(QStringLiteral("the machine")),
                                     dieselNumber(*f.lastMachineReading)));
    }
    return blocks + warnings;
}

// Without a before-meter nothing can be derived and the other figures pass through. Three figures
// that already agree are kept as typed, so rounding does not disturb them. Otherwise the figure
// typed last wins: before 1200 and after 1250.5 give 50.5 litres. An after-meter below the
// before-meter gives negative litres, which checkFill blocks.
ResolvedMeters resolveMeters(std::optional<double> after, std::optional<double> before,
                             DieselMeterEdited edited, std::optional<double> litres) {
    if (!before) return ResolvedMeters{after, std::nullopt, litres};
    if (after && litres && std::abs(*after - *before - *litres) < 0.05) return ResolvedMeters{after, before, litres};
    if (edited == DieselMeterEdited::litres) {
        if (litres) return ResolvedMeters{roundToTenth(*before + *litres), before, litres};
        return ResolvedMeters{after, before, std::nullopt};
    }
    if (!after) return ResolvedMeters{std::nullopt, before, litres};
    return ResolvedMeters{after, before, roundToTenth(*after - *before)};
}

// Puts the leading digits of the before-meter in front of the typed ones. With 12480 before, 95
// becomes 12495; 30 would give 12430, which is not above, so it becomes 12530. A figure with as
// many whole digits as the before-meter is taken as complete and gives none. Leading zeros are
// lost in a number, so 05 counts as one digit and gives 12485.
std::optional<double> completeShortMeter(double typed, double before) {
    if (!(typed >= 0) || !(before > 0) || !(typed < before)) return std::nullopt;
    const auto digits = [](double v) {
        int n = 1;
        for (double whole = std::floor(v); whole >= 10; whole = std::floor(whole / 10)) ++n;
        return n;
    };
    const int n = digits(typed);
    const int m = digits(before);
    if (n >= m) return std::nullopt;
    const double step = std::pow(10.0, n);
    double candidate = std::floor(std::floor(before) / step) * step + typed;
    // One step is enough, since the before-meter lies less than one step above its own
    // rounded-down value.
    if (!(candidate > before)) candidate += step;
    return roundToTenth(candidate);
}

std::optional<double> parseDieselNumber(const QString& text) {
    const std::optional<double> value = typed_figure::read(text);
    if (!value) return std::nullopt;
    return roundToTenth(*value);
}

// Messages here and the form's texts both format through this, so a figure reads the same in each.
QString dieselNumber(double value) { return diesel_gauge::litres(value); }

}  // namespace qrd::diesel_entry_rules
