#pragma once
// The judge of a typed hour-meter reading, used by the meter pad and the
// end-of-shift meter round before a reading is saved. It grades the reading
// against the machine's last known reading and, for a closing reading,
// against the shift's opening reading. It reads no clock: `now` is passed in.
#include <QString>
#include <optional>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

// Which reading a pad or verdict is for.
enum class MeterFace { opening, closing };

// How serious a verdict is: nothing to say, a remark, a likely mistake
// (saving is allowed), or a reading that contradicts the record.
enum class MeterTone { ok, note, warn, refuse };

template <>
struct EnumTraits<MeterFace> {
    static constexpr std::string_view typeName = "MeterFace";
    static constexpr std::string_view list = "opening, closing";
};
template <>
struct EnumTraits<MeterTone> {
    static constexpr std::string_view typeName = "MeterTone";
    static constexpr std::string_view list = "ok, note, warn, refuse";
};

// The grade of a typed reading.
struct MeterVerdict {
    MeterTone tone = MeterTone::ok;
    std::optional<QString> text{};        // the sentence under the reading
    std::optional<double> suggestion{};   // the reading the user probably meant
    bool needsReason = false;             // saving it needs a reason

    bool operator==(const MeterVerdict&) const = default;
};

namespace machine_hours_rules {

// Grades `value`. `opening` is the shift's opening reading (for a closing
// reading), `shiftHours` the shift window's whole hours, `last` and `lastAt`
// the machine's last known reading, `loadsOnRecord` its loads on the shift.
MeterVerdict judgeReading(MeterFace face, std::optional<double> opening, int shiftHours, double value,
                          std::optional<double> last, std::optional<Instant> lastAt, qint64 loadsOnRecord,
                          const Instant& now);

namespace detail {

// The number of digits of the whole part of |x|: 1 for 0 to 9, 2 for 10 to 99, ...
int integerDigits(double x);

// The reading meant when the thousands were left off or rolled over: the
// typed part below a thousand put on the last reading's thousands (one
// thousand more when that lies below the last reading), or none when that
// is the typed value.
std::optional<double> carryTo(double value, double last);

}  // namespace detail
}  // namespace machine_hours_rules
}  // namespace qrd
