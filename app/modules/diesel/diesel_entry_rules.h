#pragma once
// The rules behind typing diesel figures: the checks of a fill before it is
// saved, the completion of a pump meter or the litres from the other two
// figures, a short after-meter completed from the before-meter, and how
// litres and meter figures are read from and written to text.
#include <optional>

#include <QList>
#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

enum class DieselEntryTone { block, warn };

// One finding of checkFill. The code names the rule; "tooLong" may occur once
// per over-long field.
struct DieselEntryIssue {
    DieselEntryTone tone = DieselEntryTone::block;
    QString code{};
    QString text{};

    bool operator==(const DieselEntryIssue&) const = default;
};

// Which of the two dependent meter figures the user typed last.
enum class DieselMeterEdited { after, litres };

struct ResolvedMeters {
    std::optional<double> after{};
    std::optional<double> before{};
    std::optional<double> litres{};

    bool operator==(const ResolvedMeters&) const = default;
};

// One fill draft and the context the page works out for it.
struct DieselFillCheck {
    DieselMoveKind kind = DieselMoveKind::issue;
    std::optional<QString> machineId{};        // the machine filled, or a transfer's receiving bowser
    std::optional<QString> toTankId{};         // a transfer's receiving tank
    std::optional<QString> supplier{};
    std::optional<double> meterBefore{};
    std::optional<double> meterAfter{};
    double litres = 0;
    std::optional<double> machineReading{};
    std::optional<QString> driverName{};
    std::optional<QString> driverCoyNo{};
    std::optional<QString> workType{};
    Instant time{};
    Instant shiftStart{};
    Instant shiftEnd{};
    std::optional<double> expectedBefore{};    // where this fill should start on the pump
    std::optional<QString> holderKey{};
    std::optional<QString> holderCode{};
    std::optional<double> holderBookL{};
    std::optional<QString> receiverCode{};
    std::optional<double> receiverCapacityL{};
    std::optional<double> receiverBookL{};
    std::optional<double> lastMachineReading{};
};

namespace diesel_entry_rules {

// Every block, then every warning, each group in the order of the rules.
QList<DieselEntryIssue> checkFill(const DieselFillCheck& fill);

// Works out the after-meter or the litres, whichever the user did not type
// last, from the before-meter and the figure typed last.
ResolvedMeters resolveMeters(std::optional<double> after, std::optional<double> before,
                             DieselMeterEdited edited, std::optional<double> litres);

// An after-meter typed with only its last digits, completed from the
// before-meter; none when it cannot be one.
std::optional<double> completeShortMeter(double typed, double before);

// A typed figure: commas and blanks are dropped wherever they stand (a comma
// is never a decimal mark), then the number rounded to one decimal.
std::optional<double> parseDieselNumber(const QString& text);

// A figure within 0.05 of a whole number as that whole number, otherwise with
// one decimal; thousands grouped with ",", negatives with U+2212.
QString dieselNumber(double value);

// Times ten, rounded half away from zero, divided by ten.
double roundToTenth(double value);

}  // namespace diesel_entry_rules
}  // namespace qrd
