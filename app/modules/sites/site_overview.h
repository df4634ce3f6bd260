#pragma once
// The figures of the site pages: one card of the site list, and the overview
// of one pit on its detail page: what it owns, how its month is running and
// which of the thirteen set-up checks it fails. Pure functions over the
// lists the sites controllers hold; they read nothing, keep nothing and take
// `now` from the caller. Every list may hold rows of other sites: each step
// keeps the site's own rows itself.
//
// Instants are compared by moment, which is the same as comparing them in
// local time; windows are built from local calendar dates and hours on the
// pit's shift pattern (SiteShifts::spec).
#include <optional>

#include <QDateTime>
#include <QList>
#include <QMap>

#include "app/core/factors_lookup.h"
#include "app/core/instant.h"
#include "app/core/machine_buckets.h"
#include "app/core/report_window.h"
#include "app/core/time_range.h"
#include "app/modules/sites/site_gaps.h"
#include "app/modules/sites/site_shift_labels.h"
#include "app/records/diesel_tank.h"
#include "app/records/downtime.h"
#include "app/records/duty.h"
#include "app/records/machine.h"
#include "app/records/machine_last_reading.h"
#include "app/records/material.h"
#include "app/records/production_plan.h"
#include "app/records/production_transaction.h"
#include "app/records/shift.h"
#include "app/records/site.h"
#include "app/records/site_break.h"
#include "app/records/site_factors.h"
#include "app/records/truck_class_factor.h"
#include "app/records/user_site.h"

namespace qrd {

// What one card of the site list shows.
struct SiteCard {
    Site site{};
    SiteShifts shifts{};
    int machines = 0;                       // active and not retired
    std::optional<MonthFactors> factors{};  // in force today
    QList<SiteBreak> breaks{};              // open, in day order

    // No working machine, no factors, no rate in the factors in force, or
    // factors carried from another month.
    bool needsSetUp() const;

    bool operator==(const SiteCard&) const = default;
};

// One owned section's count.
struct SiteOwns {
    SiteSection section = SiteSection::shifts;
    int count = 0;
    std::optional<int> outOf{};  // the total `count` is part of (the fleet only)

    bool operator==(const SiteOwns&) const = default;
};

// What a pit owns. "Working" machines are the pit's active machines that are
// not retired.
struct SiteOwned {
    SiteShifts shifts{};
    std::optional<MonthFactors> factors{};  // in force today
    QMap<MachineBucket, int> byBucket{};    // working machines; only groups that have one
    int machines = 0;                       // working machines
    int withoutBcm = 0;                     // working, outside support, BCM method none
    int haulers = 0;                        // working ADT, RDT and RD
    int materials = 0;                      // active, offered at the pit
    int ownMaterials = 0;                   // of those, the pit's alone
    QList<SiteBreak> breaks{};              // open, in day order
    int breakMinutes = 0;
    QList<DieselTank> tanks{};              // open, by code
    int duties = 0;                         // open
    int truckFactors = 0;
    int people = 0;                         // postings
    // Nine entries, one a section in declaration order: shifts 2 (a day and
    // a night), factors the months on record (ended rows too), fleet the
    // working machines out of every machine posted, then materials, open
    // breaks, open tanks, duties, truck class factors and people.
    QList<SiteOwns> owns{};

    // The section's entry; throws StateError when `owns` lacks it.
    const SiteOwns& operator[](SiteSection section) const;

    bool operator==(const SiteOwned&) const = default;
};

// How the pit's month is running.
struct SiteRunning {
    TimeRange month{};        // the local calendar month of now
    QDateTime countedTo{};    // the month's shifts count up to here
    int shiftsCaptured = 0;   // shift records starting in the month
    int shiftsOwed = 0;       // shift slots of the month begun before countedTo
    int awaitingSignOff = 0;  // captured, neither approved nor closed
    int daysPlanned = 0;      // days of the month with a plan row above zero
    int daysInMonth = 0;
    double monthPlanBcm = 0;
    CountedWindow week{};     // the counted part of the last seven production days
    int productionDays = 0;   // production days `week` covers
    double movedBcm = 0;      // BCM captured on the shifts of `week`
    std::optional<double> planSameDays{};  // planned BCM of those production days; none unless above 0
    bool loadsComplete = false;
    bool plansComplete = false;
    int neverMetered = 0;     // working machines without a last reading at the pit
    int stopsOpen = 0;
    std::optional<Instant> oldestStop{};  // local

    bool operator==(const SiteRunning&) const = default;
};

// One set-up check.
struct SiteCheck {
    SiteGap gap = SiteGap::noMonthlyRate;
    bool met = false;  // the gap does not apply
    int count = 0;     // shown beside an unmet row when above 0

    bool operator==(const SiteCheck&) const = default;
};

struct SiteOverview {
    Site site{};
    SiteOwned owned{};
    SiteRunning running{};
    QList<SiteCheck> checks{};  // thirteen, in the checks' order

    // The check of a gap; throws StateError when `checks` lacks it.
    const SiteCheck& check(SiteGap gap) const;

    bool operator==(const SiteOverview&) const = default;
};

// The inputs of one site card, named so that no list can land in another's
// place: build it with designated initialisers, in this order.
struct SiteCardInputs {
    const QList<SiteBreak>& breaks;
    const QList<SiteFactors>& factors;
    const QList<Machine>& machines;
    Instant now;
    const Site& site;
};

// The inputs of one overview, named likewise: every field given, in this
// order. `loadsComplete` and `plansComplete` say whether the reads of the
// transactions and the plans reached their end; they are carried through.
struct SiteOverviewInputs {
    const Site& site;
    Instant now;
    const QList<SiteBreak>& breaks;
    const QList<Duty>& duties;
    const QList<SiteFactors>& factors;
    const QList<MachineLastReading>& lastReadings;
    const QList<ProductionTransaction>& loads;
    bool loadsComplete;
    const QList<Machine>& machines;
    const QList<Material>& materials;
    const QList<ProductionPlan>& plans;
    bool plansComplete;
    const QList<UserSite>& postings;
    const QList<Shift>& shifts;
    const QList<Downtime>& stops;
    const QList<DieselTank>& tanks;
    const QList<TruckClassFactor>& truckFactors;
};

namespace site_overview {

// The site's open breaks, ordered by their start counted from the pit's day
// start: a 05:30 break at a pit whose day starts at 06:00 comes last. Breaks
// that start at the same minute keep their order.
QList<SiteBreak> fatigueBreaksOf(const Site& site, const QList<SiteBreak>& breaks);

SiteCard siteCard(const SiteCardInputs& in);

// The pit's shifts once, then what it owns, how its month runs and its checks.
SiteOverview siteOverview(const SiteOverviewInputs& in);

// The steps of siteOverview.
SiteOwned owned(const SiteOverviewInputs& in, const SiteShifts& shifts);
SiteRunning running(const SiteOverviewInputs& in, const SiteShifts& shifts);
// The thirteen checks, in this order: noMonthlyRate, noFleet, noMaterials,
// noTruckClassFactors, noShifts, shiftHoursDoNotTile, machinesWithoutBcm,
// factorsCarried, noPlan, noBreaks, noDuties, noPeople, neverMetered.
QList<SiteCheck> checks(const SiteOwned& owned, const SiteRunning& running);

}  // namespace site_overview

}  // namespace qrd
