#pragma once
// One machine's line over a window of shifts, as the dashboards show it.
#include <QHash>
#include <QString>
#include <optional>

#include "app/core/machine_buckets.h"
#include "app/records/enums.h"

namespace qrd {

// How the opening or closing meter of a machine row stands.
enum class MeterEnd { read, carried, owed, notRead, notYet, none };

template <>
struct EnumTraits<MeterEnd> {
    static constexpr std::string_view typeName = "MeterEnd";
    static constexpr std::string_view list = "read, carried, owed, notRead, notYet, none";
};

struct MachineWindowRow {
    QString machineId;
    MachineBucket bucket = MachineBucket::support;
    std::optional<QString> fleetNo;
    std::optional<double> opening;  // hours
    MeterEnd openingEnd = MeterEnd::none;
    std::optional<double> closing;  // hours
    MeterEnd closingEnd = MeterEnd::none;
    std::optional<double> hours;  // worked over the window, to tenths
    int shiftCount = 0;
    int noHoursShifts = 0;
    int syncingShifts = 0;
    int rejectedShifts = 0;
    bool meterBreak = false;
    std::optional<int> loads;
    std::optional<int> pushes;
    int openPushes = 0;

    // Hours as whole tenths (halves away from zero); meters and hours are
    // compared in tenths, so rows closer than half a tenth are equal.
    static std::optional<qint64> q(std::optional<double> hours);

    bool operator==(const MachineWindowRow& other) const;
    QString toString() const;
};

size_t qHash(const MachineWindowRow& row, size_t seed = 0);

}  // namespace qrd
