/*
 * Grades a typed hour-meter reading through a ladder of checks in which the first match decides.
 * The value is held against the last known reading, then an opening against the gap since then,
 * then a closing against the shift's opening; what passes gets an ok or a note. The order matters:
 * the digit check can speak of a longer number because lower values have already returned. Where
 * thousands seem missing, carryTo supplies the suggestion.
 */
#include "app/modules/logsheet/machine_hours_rules.h"

#include <cmath>

#include "app/core/fmt.h"

namespace qrd::machine_hours_rules {
namespace {

constexpr qint64 kStaleSeconds = 604'800;  // seven days
// Half the 0.1 step that carryTo rounds to; smaller differences count as equal.
constexpr double kSlack = 0.05;

double thousandsOf(double x) { return std::trunc(x / 1000) * 1000; }

MeterVerdict verdict(MeterTone tone, std::optional<QString> text, std::optional<double> suggestion = std::nullopt,
                     bool needsReason = false) {
    return {tone, std::move(text), suggestion, needsReason};
}

}  // namespace

MeterVerdict judgeReading(MeterFace face, std::optional<double> opening, int shiftHours, double value,
                          std::optional<double> last, std::optional<Instant> lastAt, qint64 loadsOnRecord,
                          const Instant& now) {
    const qint64 microsSinceLast = lastAt ? (now - *lastAt).count() : 0;
    const qint64 sinceLast = microsSinceLast / 1'000'000;
    // Compared in microseconds, so a moment past seven days counts. Without lastAt nothing is
    // stale.
    const bool stale = lastAt && std::llabs(microsSinceLast) > kStaleSeconds * 1'000'000;

    if (last && value < *last - kSlack) {
        const double drop = *last - value;
        // A drop of this size fits a meter that has just turned a thousand: last 12990 and value
        // 12004 name 13000 and suggest 13004.
        if (*last >= 1000 && drop >= 500 && drop <= 999) {
            return verdict(MeterTone::warn,
                           QStringLiteral("Rolled past ") + Fmt::bcm(thousandsOf(*last) + 1000) + QStringLiteral("?"),
                           detail::carryTo(value, *last));
        }
        // With digits missing, 4.5 after 12998 suggests 13004.5; with equal digit counts no
        // suggestion is made.
        const bool digitsDiffer = detail::integerDigits(value) != detail::integerDigits(*last);
        return verdict(MeterTone::refuse, QStringLiteral("Below the last read, ") + Fmt::bcm(*last),
                       digitsDiffer ? detail::carryTo(value, *last) : std::nullopt, true);
    }

    if (last) {
        const double diff = value - *last;
        const bool digitsDiffer = detail::integerDigits(value) != detail::integerDigits(*last);
        // A longer number alone is no mistake, since 998 to 1003 is a normal crossing; it must
        // also jump by more than 24.
        if ((digitsDiffer && diff > 24) || diff > 10000) {
            return verdict(MeterTone::warn,
                           digitsDiffer ? QStringLiteral("A digit longer than the last read")
                                        : Fmt::bcm(diff) + QStringLiteral(" h above the last read"),
                           detail::carryTo(value, *last));
        }
    }

    // A stale last reading skips this check, since more than a week can explain the gap.
    if (face == MeterFace::opening && last && !stale && value - *last > 24) {
        return verdict(MeterTone::warn, Fmt::bcm(value - *last) + QStringLiteral(" h since the last read"));
    }

    if (face == MeterFace::closing && opening) {
        const double diff = value - *opening;
        const QString shiftText = Fmt::loads(shiftHours) + QStringLiteral(" h shift");
        if (diff < -kSlack) {
            return verdict(MeterTone::refuse, QStringLiteral("Below the opening, ") + Fmt::bcm(*opening), std::nullopt,
                           true);
        }
        // In a 12-hour shift 13.5 h is refused here, while 12.5 h falls through to the warning.
        if (diff > shiftHours + 1) {
            return verdict(MeterTone::refuse, Fmt::bcm(diff) + QStringLiteral(" h in a ") + shiftText, std::nullopt,
                           true);
        }
        if (diff > shiftHours) return verdict(MeterTone::warn, Fmt::bcm(diff) + QStringLiteral(" h in a ") + shiftText);
        if (std::abs(diff) <= kSlack && loadsOnRecord > 0) {
            return verdict(MeterTone::warn, Fmt::loads(static_cast<double>(loadsOnRecord)) +
                                                (loadsOnRecord == 1 ? QStringLiteral(" load") : QStringLiteral(" loads")) +
                                                QStringLiteral(", meter did not move"));
        }
    }

    if (!stale) {
        if (detail::integerDigits(value) > 2) return verdict(MeterTone::ok, std::nullopt);
        return verdict(MeterTone::note, QStringLiteral("Under 100 h - a new machine?"));
    }
    return verdict(MeterTone::note, QStringLiteral("Last read ") + Fmt::loads(static_cast<double>(sinceLast / 86'400)) +
                                        QStringLiteral(" days ago"));
}

namespace detail {

int integerDigits(double x) {
    double whole = std::floor(std::abs(x));
    // Infinity would never leave the loop below, as a tenth of it is still infinite.
    if (!std::isfinite(whole)) return 1;
    int digits = 1;
    while (whole >= 10) {
        whole = std::floor(whole / 10);
        ++digits;
    }
    return digits;
}

std::optional<double> carryTo(double value, double last) {
    double t = value - thousandsOf(value) + thousandsOf(last);
    if (t < last - kSlack) t += 1000;
    t = std::round(t * 10) / 10;
    // A value already on the right thousands would only suggest itself.
    if (std::abs(t - value) > kSlack) return t;
    return std::nullopt;
}

}  // namespace detail
}  // namespace qrd::machine_hours_rules
