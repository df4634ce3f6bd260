#pragma once
// A shift report with something in every section, for the document's tests
// and the writers' readers: day 2's day shift at N1 (Tuesday 2 June 2026),
// ended and not signed off, in whatever zone the caller pins.
#include "app/modules/dashboard/aggregate_scope.h"
#include "app/modules/reports/shift_report_figures.h"

namespace qrd::shift_report_sample {

using namespace dash_test;
using C = DowntimeCategory;

inline ShiftHour hour(int h, double bcm, std::optional<double> target, qint64 loads, HourState state) {
    return ShiftHour{.hour = L(2, h), .bcm = bcm, .target = target, .loads = loads, .state = state};
}

// Day 2's day shift at N1, ended and not signed off, with something in every section.
inline ShiftReport sample() {
    ShiftReport r;
    r.siteCode = "N1";
    r.shift = shiftOf("s1", dayShift(2));
    r.shift.crew = CrewCode::B;
    r.window = dayShift(2);
    r.asOf = L(3, 9, 5);
    r.actualBcm = 4250;
    r.shiftPlanBcm = 5000;
    r.planBcm = 5000;
    r.coalBcm = 1000;
    r.wasteBcm = 3250;
    r.loads = 425;
    r.hours = {hour(6, 400, 420, 40, HourState::elapsed), hour(7, 380, 420, 38, HourState::elapsed)};
    r.streams = {ShiftStream{.name = "Coal", .kind = MaterialKind::coal, .planBcm = 1000, .actualBcm = 1000},
                 ShiftStream{.name = "Fines", .kind = MaterialKind::coal, .actualBcm = 50},
                 ShiftStream{.name = "2 burden", .kind = MaterialKind::waste, .planBcm = 4000, .actualBcm = 3250}};
    r.diggers = {ShiftDigger{.name = "EX01", .materials = {"Coal", "2 burden"}, .loads = 300, .bcm = 3000, .hours = 10.5,
                             .rate = 285.7, .rateByMeter = true, .trucks = 3, .planShare = 2500},
                 ShiftDigger{.name = "EX02", .loads = 125, .bcm = 1250, .rate = 125, .trucks = 1, .planShare = 2500}};
    r.trucks = {ShiftTruck{.name = "DT01", .classWord = "ADT", .loads = 200, .bcm = 2000}};
    r.minutesByCause = {{C::engineering, 90}, {C::blasting, 120}};
    const ShiftStop pit{.category = C::blasting, .description = "  ", .stoppedAt = L(2, 8), .resumedAt = L(2, 10),
                        .minutes = 120};
    const ShiftStop hose{.machine = "EX02", .category = C::engineering, .description = " Hydraulic hose ",
                         .stoppedAt = L(2, 16, 30), .resumedAt = L(2, 19), .minutes = 90, .open = true};
    r.stops = {pit, hose};
    r.stillDown = {hose};
    r.engineeringLossBcm = 150;
    r.operationalLossBcm = 200.4;
    r.fleetLines = {ShiftFleetLine{.bucket = MachineBucket::loaders, .availability = 92.5, .utilisation = 80, .hours = 21},
                    ShiftFleetLine{.bucket = MachineBucket::adt, .hours = 8}};
    r.diesel = DieselTotals{.issuedL = 1200, .issues = 3, .machines = 2};
    r.openingsOwed = {"EX03", "DT01"};
    r.closingsOwed = {"DT01"};
    r.missingHours = {L(2, 9)};
    return r;
}

}  // namespace qrd::shift_report_sample
