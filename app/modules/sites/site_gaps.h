#pragma once
// What a pit owns, section by section, and the set-up gaps that make it book
// wrong or rough figures, each with the words the site detail page prints
// and the section whose screen closes it. Name a section or a gap by its
// value: the site overview lists its checks in an order of their own, not
// in the order declared here.
#include <array>

#include <QString>

#include "app/records/enums.h"

namespace qrd {

enum class SiteSection { shifts, factors, fleet, materials, breaks, tanks, duties, truckFactors, people };

enum class SiteGap {
    noMonthlyRate,
    noTruckClassFactors,
    noShifts,
    noFleet,
    noMaterials,
    machinesWithoutBcm,
    factorsCarried,
    noPlan,
    noBreaks,
    noDuties,
    noPeople,
    neverMetered,
    shiftHoursDoNotTile,
};

template <>
struct EnumTraits<SiteSection> {
    static constexpr std::string_view typeName = "SiteSection";
    static constexpr std::string_view list =
        "shifts, factors, fleet, materials, breaks, tanks, duties, truckFactors, people";
};
template <>
struct EnumTraits<SiteGap> {
    static constexpr std::string_view typeName = "SiteGap";
    static constexpr std::string_view list =
        "noMonthlyRate, noTruckClassFactors, noShifts, noFleet, noMaterials, machinesWithoutBcm, factorsCarried, "
        "noPlan, noBreaks, noDuties, noPeople, neverMetered, shiftHoursDoNotTile";
};

namespace site_gaps {

// Every value, in declaration order.
inline constexpr std::array<SiteSection, 9> kSections = {
    SiteSection::shifts, SiteSection::factors, SiteSection::fleet,        SiteSection::materials, SiteSection::breaks,
    SiteSection::tanks,  SiteSection::duties,  SiteSection::truckFactors, SiteSection::people,
};
inline constexpr std::array<SiteGap, 13> kGaps = {
    SiteGap::noMonthlyRate,   SiteGap::noTruckClassFactors, SiteGap::noShifts,      SiteGap::noFleet,
    SiteGap::noMaterials,     SiteGap::machinesWithoutBcm,  SiteGap::factorsCarried, SiteGap::noPlan,
    SiteGap::noBreaks,        SiteGap::noDuties,            SiteGap::noPeople,      SiteGap::neverMetered,
    SiteGap::shiftHoursDoNotTile,
};

// "Shifts", "Rate and hours", ...
QString title(SiteSection section);
// The line under a section's title.
QString subtitle(SiteSection section);

// "No rate for this month", ...
QString title(SiteGap gap);
// What goes wrong while the gap stands.
QString why(SiteGap gap);
// What would close it.
QString doorLabel(SiteGap gap);
// The section whose screen closes it.
SiteSection section(SiteGap gap);
// The pit books wrong figures while the gap stands (else only rougher ones).
bool serious(SiteGap gap);

}  // namespace site_gaps

}  // namespace qrd
