#pragma once
// What a typed diesel figure says back to the person typing it: the note
// under every diesel number field, and the checks of the pump and dip
// dialogs with their soft warnings, which a second Save of the same value
// accepts.
#include <QString>
#include <optional>

namespace qrd {

namespace diesel_number_text {

// The characters a diesel number field lets through: digits, the point, the
// comma and the blank.
inline constexpr const char* kDieselNumberInput = "[0-9., ]*";

inline const QString kNotANumber = QStringLiteral("That is not a number.");
inline const QString kNegativeMeter = QStringLiteral("A meter cannot be negative.");

// The refusals of a pump reading out of order, with the other reading:
// "Close must be at or above the open reading (<open>)." and "Open must be
// at or below the close reading (<close>).".
QString closeBelowOpen(double open);
QString openAboveClose(double close);

// The note under a number field: "That is not a number." for a text that
// reads as no number; "Reads as <figure>" when the figure stored differs
// from the text as typed (a comma read as a thousands mark, a figure
// rounded to one decimal); none for an empty text or one that reads plainly.
std::optional<QString> noteFor(const QString& text);

// One Save of a dialog: the value to close with, or the message to show and
// the value now warned about.
struct NumberCheck {
    std::optional<double> value{};
    std::optional<QString> message{};
    std::optional<double> warned{};

    bool operator==(const NumberCheck&) const = default;
};

// The pump dialog's checks in order: a text that reads as nothing ("Type
// the reading.", or "That is not a number." when something was typed), a
// negative reading, below min, above max, and once per value below softMin.
NumberCheck checkPumpReading(const QString& text, std::optional<double> min, std::optional<double> max,
                             std::optional<double> softMin, const std::optional<QString>& belowSoftMin,
                             std::optional<double> lastWarned);

// The dip dialog's checks: no litres or negative litres, then once per value
// above the capacity.
NumberCheck checkDip(const QString& text, std::optional<double> capacityL, std::optional<double> lastWarned);

// "Holds <capacity> L. The book restarts from this figure.", or the second
// sentence alone without a capacity.
QString dipHint(std::optional<double> capacityL);

// "1 fill was not accepted by the server." / "<n> fills were not accepted
// by the server."
QString refusedFillsText(int count);

}  // namespace diesel_number_text
}  // namespace qrd
