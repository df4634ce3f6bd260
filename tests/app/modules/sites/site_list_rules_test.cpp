// What a site card prints: the grid's columns and card width at the page
// widths, the shift and coverage lines of a 12- and an 11-hour pit, breaks in
// the order of the production day with and without a days label, and the
// facts with their inks (a pit without machines, a rate carried from an
// earlier month, one set here, none at all).
#include "app/modules/sites/site_list_rules.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"

namespace qrd::test {
namespace {

using namespace site_list;

// Checks what a site card prints, starting from plain values: small builders make a pit, its
// factors rows and its machines, siteCard folds them into one card, and the site_list functions
// turn that card into lines, facts and a coverage text. The clock stands at 10:00 on 14 July 2026,
// so a July row is this month's and a June row is carried. The builders make local times, so they
// run inside a fixture that holds the time zone. The grid is checked apart, from widths alone.
Site pit(qint64 hours) {
    Site s;
    s.id = QStringLiteral("site-n");
    s.code = QStringLiteral("NPIT");
    s.name = QStringLiteral("North Pit");
    s.dayStartHour = 6;
    s.shiftHours = hours;
    s.isActive = true;
    return s;
}

// The period is the first of the month that holds the start date, while effectiveFrom keeps the
// date itself: a row from 5 July gets period 1 July and prints "Set from 5 Jul".
SiteFactors row(QDate starts, std::optional<double> rate, FactorSource source = FactorSource::custom) {
    SiteFactors f;
    f.id = QStringLiteral("f-") + starts.toString(Qt::ISODate);
    f.siteId = QStringLiteral("site-n");
    f.period = Instant::localMidnight(QDate(starts.year(), starts.month(), 1));
    f.effectiveFrom = Instant::localMidnight(starts);
    f.bcmPerHour = rate;
    f.scheduledHours = 24;
    f.coalDensity = 1.5;
    f.source = source;
    return f;
}

// Retiring sets both the active flag and the status, so the two never contradict each other here.
// Two units in service share the id "m-a".
Machine unit(bool retired = false) {
    Machine m;
    m.id = QStringLiteral("m-") + (retired ? "r" : "a");
    m.siteId = QStringLiteral("site-n");
    m.machineClass = MachineClass::excavator;
    m.active = !retired;
    m.status = retired ? MachineStatus::retired : MachineStatus::available;
    return m;
}

SiteCard cardOf(const Site& site, const QList<SiteFactors>& factors, const QList<Machine>& machines,
                const QList<SiteBreak>& breaks = {}) {
    return site_overview::siteCard({.breaks = breaks, .factors = factors, .machines = machines,
                                    .now = Instant::local(2026, 7, 14, 10), .site = site});
}

class SiteListRules : public ::testing::Test {
protected:
    FixedTz tz_{"Africa/Johannesburg"};
};

TEST_F(SiteListRules, TheThreePageWidths) {
    struct Case {
        int width, columns, cardWidth;
    };
    // The expected widths fit 40 px taken off the page and 12 px between cards: (1400 - 40 - 3 *
    // 12) / 4 = 331. At 2400 the columns stay at four and the cards grow to 581 instead.
    const Case cases[] = {{340, 1, 300}, {664, 2, 306}, {1400, 4, 331}, {300, 1, 260}, {2400, 4, 581}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.width);
        EXPECT_EQ(gridOf(k.width), std::make_pair(k.columns, k.cardWidth));
    }
    EXPECT_EQ(countText(0), "0 sites");
    EXPECT_EQ(countText(1), "1 sites");
}

TEST_F(SiteListRules, TheShiftAndCoverageLinesOfA12AndAn11HourPit) {
    const SiteCard twelve = cardOf(pit(12), {}, {});
    EXPECT_EQ(shiftLines(twelve), (QList<Line>{{"Day", "06:00 - 18:00"}, {"Night", "18:00 - 06:00"}}));
    // Two 12-hour shifts fill the day, so there is no text at all rather than an empty one.
    EXPECT_FALSE(coverageText(twelve).has_value());
    const SiteCard eleven = cardOf(pit(11), {}, {});
    EXPECT_EQ(shiftLines(eleven), (QList<Line>{{"Day", "06:00 - 17:00"}, {"Night", "17:00 - 04:00"}}));
    EXPECT_EQ(coverageText(eleven), "These two shifts cover 22 of the 24 hours");
    EXPECT_EQ(coverageText(cardOf(pit(8), {}, {})), "These two shifts cover 16 of the 24 hours");
}

TEST_F(SiteListRules, BreaksInTheProductionDaysOrderWithAndWithoutADaysLabel) {
    // Minute 600 is 10:00, four hours into a day that starts at 06:00; minute 120 is 02:00, twenty
    // hours in, so the input order is reversed. Days 127 prints no label, days 31 prints Weekdays.
    const QList<SiteBreak> breaks{{.id = "b-2", .siteId = "site-n", .startMinute = 120, .minutes = 20, .days = 127},
                                  {.id = "b-10", .siteId = "site-n", .startMinute = 600, .minutes = 30, .days = 31}};
    EXPECT_EQ(fatigueLines(cardOf(pit(12), {}, {}, breaks)),
              (QList<Line>{{"Fatigue", "10:00 - 10:30 \u00b7 Weekdays"}, {"", "02:00 - 02:20"}}));
    EXPECT_EQ(fatigueLines(cardOf(pit(12), {}, {})), (QList<Line>{{"Fatigue", "None", true}}));
}

TEST_F(SiteListRules, TheFactsAndTheirInks) {
    struct Case {
        const char* name;
        QList<SiteFactors> factors;
        QList<Machine> machines;
        QList<Fact> facts;
        bool needsSetUp;
    };
    // A carried rate still prints its figure, but warns and leaves the pit needing set-up. A row
    // of this month without a rate needs set-up too, though its source has no warning ink.
    const Case cases[] = {
        {"set here this month", {row(QDate(2026, 7, 5), 450)}, {unit(), unit()},
         {{"Fleet", "2 machines"}, {"Rate", "450.0 BCM /h"}, {"Source", "Set from 5 Jul"}}, false},
        {"carried from an earlier month", {row(QDate(2026, 6, 1), 450)}, {unit()},
         {{"Fleet", "1 machine"}, {"Rate", "450.0 BCM /h"}, {"Source", "Carried from Jun 2026", Tone::warn}}, true},
        {"the tracker's, without a rate", {row(QDate(2026, 7, 1), std::nullopt, FactorSource::tracker)}, {unit()},
         {{"Fleet", "1 machine"}, {"Rate", "\u2014"}, {"Source", "Tracker default"}}, true},
        {"from the fleet", {row(QDate(2026, 7, 1), 300, FactorSource::fleet)}, {unit()},
         {{"Fleet", "1 machine"}, {"Rate", "300.0 BCM /h"}, {"Source", "From the fleet"}}, false},
        {"nothing, and its only machine retired", {}, {unit(true)},
         {{"Fleet", "No machines posted", Tone::danger}, {"Rate", "\u2014"}, {"Source", "Not set up", Tone::danger}},
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const SiteCard card = cardOf(pit(12), k.factors, k.machines);
        EXPECT_EQ(factsOf(card), k.facts);
        EXPECT_EQ(card.needsSetUp(), k.needsSetUp);
    }
}

}  // namespace
}  // namespace qrd::test
