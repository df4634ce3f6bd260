/*
 * Builds the records and rows that the tracker tests file or hand to the store. A builder sets the
 * fields it is given plus fixed ones, leaves the others at the type's defaults and returns the
 * result by value, so a test can alter its copy freely. The shared ids tie the records together:
 * plans, targets, factors and shifts belong to site-s, and streams do unless told otherwise. Dates
 * are built in the process's local zone, so a test that depends on a zone must fix it before
 * calling a builder.
 */
#pragma once
// The tracker's records as its tests build them, from a few fields. South
// Pit is the demo's: day start 6, 12-hour shifts, planning in BCM.
#include <QDate>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "app/records/material.h"
#include "app/records/production_plan.h"
#include "app/records/production_plan_target.h"
#include "app/records/shift.h"
#include "app/records/site.h"
#include "app/records/site_factors.h"

namespace qrd::test {

inline const QString kTrackerOrg = QStringLiteral("org-1");
inline const QString kSouthSite = QStringLiteral("site-s");
inline const QString kNorthSite = QStringLiteral("site-n");
inline const QString kBaseStream = QStringLiteral("m-base");
inline const QString kBlastStream = QStringLiteral("m-blast");
inline const QString kRehandleStream = QStringLiteral("m-rehandle");
inline const QString kCoalStream = QStringLiteral("m-coal");

inline Site trackerSite(const QString& id, const QString& code, bool active = true) {
    Site s;
    s.id = id;
    s.orgId = kTrackerOrg;
    s.code = code;
    // The name follows the code without regard to case: "spit" also gives South Pit, and any other
    // code gives North Pit.
    s.name = code.toUpper() == "SPIT" ? QStringLiteral("South Pit") : QStringLiteral("North Pit");
    s.dayStartHour = 6;
    s.shiftHours = 12;
    s.isActive = active;
    s.planCoalUnit = PlanCoalUnit::bcm;
    s.planRecovery = PlanRecovery::keep;
    return s;
}

inline Material stream(const QString& id, const QString& name, MaterialKind kind, qint64 sortOrder,
                       const QString& siteId = kSouthSite, bool active = true) {
    Material m;
    m.id = id;
    m.orgId = kTrackerOrg;
    m.siteId = siteId;
    m.name = name;
    m.kind = kind;
    m.active = active;
    m.sortOrder = sortOrder;
    return m;
}

// The day of 2026 as the server writes plan dates: a date, read as local midnight.
inline Instant dayOf2026(int month, int day) { return Instant::local(2026, month, day); }

// The site is fixed to South Pit; a plan for another site needs siteId changed on the returned
// copy.
inline ProductionPlan planOn(const QString& id, const QString& materialId, const Instant& date, double bcm,
                             PlanScope scope = PlanScope::both, std::optional<QString> notes = std::nullopt) {
    ProductionPlan p;
    p.id = id;
    p.orgId = kTrackerOrg;
    p.siteId = kSouthSite;
    p.materialId = materialId;
    p.planDate = date;
    p.plannedBcm = bcm;
    p.shiftScope = scope;
    p.notes = std::move(notes);
    return p;
}

inline ProductionPlanTarget targetOf(const QString& id, const QString& materialId, const Instant& month,
                                     std::optional<double> bcm) {
    ProductionPlanTarget t;
    t.id = id;
    t.orgId = kTrackerOrg;
    t.siteId = kSouthSite;
    // The month is stored as given and not moved to its first day, so callers pass the 1st.
    t.month = month;
    t.materialId = materialId;
    t.targetBcm = bcm;
    return t;
}

// Both percentages are fractions: 0.05 means 5 %, or 50 BCM on a base of 1,000. With no hours
// lost, the fixed rate and hours come to 450 × 24 = 10,800 BCM a day.
inline SiteFactors factorsFrom(const QString& id, const Instant& period, std::optional<double> rehandlePct = 0.05,
                               std::optional<double> blastGainPct = 0.03, double density = 1.45) {
    SiteFactors f;
    f.id = id;
    f.orgId = kTrackerOrg;
    f.siteId = kSouthSite;
    f.period = period;
    f.bcmPerHour = 450;
    f.scheduledHours = 24;
    f.coalDensity = density;
    f.rehandlePct = rehandlePct;
    f.blastGainPct = blastGainPct;
    return f;
}

// A South Pit day shift of the production day, signed or not.
inline Shift dayShift(const QString& id, const QDate& day, ShiftStatus status) {
    Shift s;
    s.id = id;
    s.orgId = kTrackerOrg;
    s.siteId = kSouthSite;
    s.shiftDate = Instant::localMidnight(day);
    s.shiftType = ShiftKind::day;
    // The hours are local and match trackerSite's day start of 6 and 12-hour shift; only the
    // stored instants are in UTC.
    s.startsAt = Instant::local(day.year(), day.month(), day.day(), 6).toUtc();
    s.endsAt = Instant::local(day.year(), day.month(), day.day(), 18).toUtc();
    s.status = status;
    return s;
}

// A night shift that starts at 18:00 of the production day.
inline Shift nightShift(const QString& id, const QDate& day, ShiftStatus status) {
    Shift s = dayShift(id, day, status);
    s.shiftType = ShiftKind::night;
    s.startsAt = Instant::local(day.year(), day.month(), day.day(), 18).toUtc();
    // Twelve elapsed hours carry the end past midnight without naming the next date. On a night
    // when the clocks change, the local end is therefore not 06:00.
    s.endsAt = s.startsAt.addSecs(12 * 3600);
    return s;
}

// The keys are those of the month procedure's answer, with the day as text such as "2026-03-02".
inline QVariantMap actualRow(const QString& materialId, const QString& day, double bcm) {
    return {{QStringLiteral("material_id"), materialId}, {QStringLiteral("day"), day}, {QStringLiteral("actual_bcm"), bcm}};
}

}  // namespace qrd::test
