/*
 * Turns typed figures into feedback: a note under the field, and a verdict when a dialog saves.
 * Parsing and wording both come from diesel_entry_rules, so what was typed can be compared with
 * what is read from it. The checks keep no state: the caller passes the `warned` value of the last
 * check back in, and that is how a second Save of the same value gets through.
 */
#include "app/modules/diesel/diesel_number_text.h"

#include <QRegularExpression>
#include <cmath>

#include "app/modules/diesel/diesel_entry_rules.h"

namespace qrd::diesel_number_text {

namespace {

using diesel_entry_rules::dieselNumber;
using diesel_entry_rules::parseDieselNumber;

// The text's own reading when it is written plainly: digits with an optional
// decimal part, the whole part either without marks or grouped by threes.
std::optional<double> plainReading(const QString& text) {
    // 1,234.5 matches and reads as 1234.5; 12,34 does not match, so noteFor cannot pass it as
    // plainly written.
    static const QRegularExpression plain(QStringLiteral("^(\\d+|\\d{1,3}(,\\d{3})+)(\\.\\d+)?$"));
    if (!plain.match(text).hasMatch()) return std::nullopt;
    QString digits = text;
    digits.remove(QLatin1Char(','));
    bool ok = false;
    const double v = digits.toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

}  // namespace

QString closeBelowOpen(double open) {
    return QStringLiteral("Close must be at or above the open reading (%1).").arg(dieselNumber(open));
}

QString openAboveClose(double close) {
    return QStringLiteral("Open must be at or below the close reading (%1).").arg(dieselNumber(close));
}

std::optional<QString> noteFor(const QString& text) {
    QString typed = text;
    // Blanks are dropped so that the pattern sees 1 234 as 1234; a text of blanks alone counts as
    // empty.
    typed.remove(QLatin1Char(' '));
    if (typed.isEmpty()) return std::nullopt;
    const auto value = parseDieselNumber(text);
    if (!value) return kNotANumber;
    const auto plain = plainReading(typed);
    if (plain && *plain == *value) return std::nullopt;
    // A figure as the program writes it (a worked-out negative) reads as itself.
    if (typed == dieselNumber(*value).remove(QLatin1Char(' '))) return std::nullopt;
    return QStringLiteral("Reads as ") + dieselNumber(*value);
}

NumberCheck checkPumpReading(const QString& text, std::optional<double> min, std::optional<double> max,
                             std::optional<double> softMin, const std::optional<QString>& belowSoftMin,
                             std::optional<double> lastWarned) {
    NumberCheck out;
    // Carried over so that a refusal for another reason does not forget the value already warned
    // about.
    out.warned = lastWarned;
    const auto value = parseDieselNumber(text);
    if (!value) {
        out.message = text.trimmed().isEmpty() ? QStringLiteral("Type the reading.") : kNotANumber;
        return out;
    }
    if (*value < 0) {
        out.message = kNegativeMeter;
    } else if (min && *value < *min) {
        out.message = closeBelowOpen(*min);
    } else if (max && *value > *max) {
        out.message = openAboveClose(*max);
    } else if (softMin && *value < *softMin && lastWarned != value) {
        // With softMin 500, a first Save of 480 stops here and returns 480 as warned. The second
        // Save brings it in as lastWarned and is accepted, while 470 would warn afresh.
        out.warned = value;
        out.message = belowSoftMin.value_or(QString());
    } else {
        out.value = value;
    }
    return out;
}

NumberCheck checkDip(const QString& text, std::optional<double> capacityL, std::optional<double> lastWarned) {
    NumberCheck out;
    out.warned = lastWarned;
    const auto value = parseDieselNumber(text);
    if (!value && !text.trimmed().isEmpty()) {
        out.message = kNotANumber;
    } else if (!value || *value < 0) {
        // Reached by an empty text and by a negative figure alike.
        out.message = QStringLiteral("Type the litres the dip reads.");
    } else if (capacityL && *value > *capacityL && lastWarned != value) {
        // The same rule of one warning per value: for a capacity of 5000, 5200 is held back once
        // and accepted on the next Save.
        out.warned = value;
        out.message = QStringLiteral("More than the tank holds (%1 L). Save again to keep it.").arg(dieselNumber(*capacityL));
    } else {
        out.value = value;
    }
    return out;
}

QString dipHint(std::optional<double> capacityL) {
    const QString rest = QStringLiteral("The book restarts from this figure.");
    if (!capacityL) return rest;
    return QStringLiteral("Holds %1 L. ").arg(dieselNumber(*capacityL)) + rest;
}

QString refusedFillsText(int count) {
    if (count == 1) return QStringLiteral("1 fill was not accepted by the server.");
    return QStringLiteral("%1 fills were not accepted by the server.").arg(count);
}

}  // namespace qrd::diesel_number_text
