#pragma once
// The site's paper daily machine report for one shift: every active machine
// of the site in fixed sections, each with its opening and closing meter
// readings and the hours it worked. Pure: the caller passes the shift's hours
// rows, the machines and a display-name lookup.
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "app/records/app_user.h"
#include "app/records/machine.h"
#include "app/records/machine_shift_hours.h"
#include "app/records/shift.h"

namespace qrd {

// The sections of the report, in order.
enum class SheetSection {
    excavators,
    dozers,
    adts,
    rdts,
    rds,
    tippers,
    graders,
    rollers,
    loaders,
    bowsers,
    drills,
    crushers,
};

template <>
struct EnumTraits<SheetSection> {
    static constexpr std::string_view typeName = "SheetSection";
    static constexpr std::string_view list =
        "excavators, dozers, adts, rdts, rds, tippers, graders, rollers, loaders, bowsers, drills, crushers";
};

// The group heading: "EXCAVATORS", "ADT'S", "RDT", ...
QString titleOf(SheetSection section);
// Whether the section lists machines of a class.
bool holds(SheetSection section, MachineClass machineClass);
// The first section that lists a class; none for light vehicles, cranes and
// the other classes the report leaves off.
std::optional<SheetSection> sectionOf(MachineClass machineClass);

// One machine on the report.
struct SheetLine {
    Machine machine{};
    std::optional<MachineShiftHours> hours{};  // the machine's row of the shift

    // The row has a meter figure for the shift.
    bool complete() const { return hours && hours->hoursWorked.has_value(); }
    // The row exists and its figure is missing or above 0: a row without a
    // figure counts as worked, a figure of 0 does not.
    bool worked() const { return hours && (!hours->hoursWorked || *hours->hoursWorked > 0); }

    bool operator==(const SheetLine&) const = default;
};

struct SheetGroup {
    SheetSection section = SheetSection::excavators;
    QList<SheetLine> lines{};  // by fleet number

    qsizetype read() const;

    bool operator==(const SheetGroup&) const = default;
};

struct DailyMachineSheet {
    Shift shift{};
    QList<SheetGroup> groups{};  // the non-empty sections, in section order
    std::optional<QString> supervisor{};
    std::optional<QString> clerk{};

    QList<SheetLine> lines() const;
    qsizetype machines() const;
    qsizetype read() const;
    // The same shift and names with only the worked lines; empty groups dropped.
    DailyMachineSheet workedOnly() const;
    // "A", "B" or "C"; none when the shift has no crew.
    std::optional<QString> crew() const;

    bool operator==(const DailyMachineSheet&) const = default;
};

// A user id to a display name, or none.
using NameOf = std::function<std::optional<QString>(const QString& userId)>;

// The display-name lookup over a list of users: the full name when it is not
// blank after trimming (as stored), else the e-mail; none for an unknown id.
NameOf displayNameIn(const QList<AppUser>& users);

// The report of `shift`: its site's active machines by section and fleet
// number (as text), each with its hours row of the shift (a later row of a
// machine replaces an earlier one).
DailyMachineSheet dailyMachineSheet(const QList<MachineShiftHours>& hours, const QList<Machine>& machines,
                                    const NameOf& nameOf, const Shift& shift);

}  // namespace qrd
