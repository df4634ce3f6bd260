/*
 * Pins down the rules of MachineHoursController: the time a period covers, the sections and
 * narrowing on offer, when rows are read and how they are merged, and where its links lead. A test
 * usually puts rows in the mirror, on the server or in both, copies the device's rows in with
 * mirror(), then sets a field or awaits a read and checks the result. Tests of reactions call
 * onInit first, since changes then start reads on screen and are owed off screen. WindowReads and
 * ShiftHistory add ready-made shifts, and some of their tests rely on the order of those.
 */
#include "app/modules/machine_hours/controllers/machine_hours_controller.h"

#include <gtest/gtest.h>

#include "app/modules/machine_hours/bindings/machine_hours_binding.h"
#include "app/modules/machine_hours/controllers/machine_hours_controller_fixture.h"

using namespace std::chrono_literals;

namespace qrd {
namespace {

using namespace mh_controller_test;
using S = MachineHoursSection;


// ---- period and window ------------------------------------------------------

struct WindowCase {
    // Also becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    MhPeriod period;
    QDate anchor;
    QDateTime start, end;
};

// GoogleTest finds this by argument lookup; without it a failing case would be printed as raw
// bytes.
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class PeriodWindows : public MachineHoursControllerTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(PeriodWindows, EachPeriodCoversItsDays) {
    const WindowCase& c = GetParam();
    both(QList<Site>{siteRow(kNorth, "NPIT")});
    auto mh = make();
    mh->mirror();
    // Set after the mirror copy: the window is worked out from the anchor, the period and the
    // site's day start when it is asked for.
    mh->anchor = c.anchor;
    mh->period = c.period;
    EXPECT_EQ(mh->window(), (TimeRange{c.start, c.end}));
}

// The week ends with the anchor's day instead of starting with it: for 3 March it runs from 25
// February, 06:00, to 4 March, 06:00, which is seven days in a 28-day February. The month is the
// anchor's calendar month, here crossing into the new year. A shift period with no shift to follow
// falls back to the anchor's day.
INSTANTIATE_TEST_SUITE_P(
    MachineHours, PeriodWindows,
    ::testing::Values(
        WindowCase{"day", MhPeriod::day, QDate(2025, 3, 3), L(2025, 3, 3, 6), L(2025, 3, 4, 6)},
        WindowCase{"week_over_february", MhPeriod::week, QDate(2025, 3, 3), L(2025, 2, 25, 6), L(2025, 3, 4, 6)},
        WindowCase{"month_of_december", MhPeriod::month, QDate(2025, 12, 14), L(2025, 12, 1, 6), L(2026, 1, 1, 6)},
        WindowCase{"shift_without_shifts_is_the_day", MhPeriod::shift, QDate(2025, 3, 3), L(2025, 3, 3, 6),
                   L(2025, 3, 4, 6)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MachineHoursControllerTest, ARangeSwapsItsEndsAndAnExactRangeHoldsUntilADayIsPicked) {
    both(QList<Site>{siteRow(kNorth, "NPIT")});
    auto mh = make();
    mh->mirror();
    mh->pickPeriod(MhPeriod::range);
    mh->pickFrom(QDate(2025, 3, 4));
    mh->pickTo(QDate(2025, 3, 2));
    // The later day was picked as the start, so the two are swapped; the last day counts whole,
    // hence the end at 06:00 on 5 March.
    EXPECT_EQ(mh->window(), (TimeRange{L(2025, 3, 2, 6), L(2025, 3, 5, 6)}));

    const TimeRange exact{L(2025, 3, 1, 9, 15), L(2025, 3, 2, 13, 45)};
    // An exact range keeps its minutes; the picked days would have widened it to whole production
    // days.
    mh->showRange(exact);
    EXPECT_EQ(mh->period(), MhPeriod::range);
    EXPECT_EQ(mh->window(), exact);
    mh->pickFrom(QDate(2025, 3, 1));
    EXPECT_FALSE(mh->range().has_value());
    // With the exact range gone, the window is whole days again: from 1 March to the end of 2
    // March, which is 06:00 on 3 March.
    EXPECT_EQ(mh->window(), (TimeRange{L(2025, 3, 1, 6), L(2025, 3, 3, 6)}));

    // The exact range is set again before each check, since each of the three pickers has to drop
    // it alone.
    mh->showRange(exact);
    mh->pickTo(QDate(2025, 3, 3));
    EXPECT_FALSE(mh->range().has_value());
    mh->showRange(exact);
    mh->pickPeriod(MhPeriod::week);
    EXPECT_FALSE(mh->range().has_value());
}

TEST_F(MachineHoursControllerTest, AnchorDayFollowsTheLastEndedShiftElseTheShellsHour) {
    both(QList<Site>{siteRow(kNorth, "NPIT")});
    auto mh = make();
    mh->mirror();
    // At 10:40 the day start of 06:00 has passed, so the production day is the calendar day.
    EXPECT_EQ(mh->anchorDay(), QDate(2025, 3, 5));  // no shift at all
    // The night of 3 March ended at 06:00 on 4 March; the day shift of 5 March is still running at
    // 10:40 and must not be followed.
    both(QList<Shift>{shiftRow(kNorth, QDate(2025, 3, 3), ShiftKind::night),
                      shiftRow(kNorth, QDate(2025, 3, 5), ShiftKind::day)});
    mh->mirror();
    EXPECT_EQ(mh->anchorDay(), QDate(2025, 3, 3));
    // The shift period follows the daily sheet's shift: the last ended one.
    EXPECT_EQ(mh->window(), (TimeRange{L(2025, 3, 3, 18), L(2025, 3, 4, 6)}));
}

TEST_F(MachineHoursControllerTest, TheSitesShiftsAndTheLastEndedOneFollowEveryChangeOfTheList) {
    both(QList<Site>{siteRow(kNorth, "NPIT"), siteRow(kSouth, "SPIT")});
    const Shift night3 = shiftRow(kNorth, QDate(2025, 3, 3), ShiftKind::night);
    const Shift night4 = shiftRow(kNorth, QDate(2025, 3, 4), ShiftKind::night);
    const Shift day5 = shiftRow(kNorth, QDate(2025, 3, 5), ShiftKind::day);  // runs at 10:40
    const Shift south = shiftRow(kSouth, QDate(2025, 3, 4), ShiftKind::day);
    auto mh = make();
    mh->mirror();
    const auto ids = [](const QList<Shift>& list) {
        QStringList out;
        for (const auto& s : list) out << s.id;
        return out;
    };
    // Given out of order and with the other pit's shift in between, so both the sorting by start
    // and the filter by site have to show.
    mh->shifts = QList<Shift>{night4, south, night3};
    EXPECT_EQ(ids(mh->siteShifts()), (QStringList{night3.id, night4.id}));
    EXPECT_EQ(mh->lastEndedShift()->id, night4.id);
    // A running shift after them is not the last ended one; the list read again is.
    mh->shifts = QList<Shift>{night3, day5, night4};
    EXPECT_EQ(ids(mh->siteShifts()), (QStringList{night3.id, night4.id, day5.id}));
    EXPECT_EQ(mh->lastEndedShift()->id, night4.id);
    EXPECT_EQ(mh->sheetShift()->id, night4.id);
    // The list shrinks here, so a remembered last shift that is no longer in it would be caught.
    mh->shifts = QList<Shift>{night3};
    EXPECT_EQ(mh->lastEndedShift()->id, night3.id);
    mh->shifts = QList<Shift>{day5};
    // With nothing but a running shift there is no ended one, and the daily sheet falls back to
    // the running shift.
    EXPECT_FALSE(mh->lastEndedShift().has_value());
    EXPECT_EQ(mh->sheetShift()->id, day5.id);
}

TEST_F(MachineHoursControllerTest, CountedWindowsOfSevenDaysAreNotTooLongAndOneMillisecondMoreIs) {
    const QDateTime a = L(2025, 3, 1, 6);
    CountedWindow seven = CountedWindow::whole({a, a.addDays(7)});
    // The limit itself is allowed; the next case goes over it by the smallest step the clock has.
    EXPECT_FALSE(MachineHoursController::tooLong(seven));
    CountedWindow more = CountedWindow::whole({a, a.addDays(7).addMSecs(1)});
    EXPECT_TRUE(MachineHoursController::tooLong(more));
}

TEST(MachineHoursPeriods, LastProductionDaysOfAnEndAtADayStartAreTheSevenDaysBeforeIt) {
    test::FixedTz tz{"Africa/Johannesburg"};
    // An end exactly at the day start opens no new production day, so the last day is 4 March.
    EXPECT_EQ(lastProductionDays(L(2025, 3, 5, 6), 6), (TimeRange{L(2025, 2, 26, 6), L(2025, 3, 5, 6)}));
    // One minute later the end lies in 5 March's production day, which is then taken whole, up to
    // 06:00 on 6 March.
    EXPECT_EQ(lastProductionDays(L(2025, 3, 5, 6, 1), 6), (TimeRange{L(2025, 2, 27, 6), L(2025, 3, 6, 6)}));
    // 03:00 still belongs to 4 March's production day, so the result is the same as for 06:00.
    EXPECT_EQ(lastProductionDays(L(2025, 3, 5, 3), 6), (TimeRange{L(2025, 2, 26, 6), L(2025, 3, 5, 6)}));
}

TEST(MachineHoursPeriods, ADayOverTheClockChangeRunsFromDayStartToDayStart) {
    test::FixedTz tz{"Europe/London"};
    ShellPorts ports;
    ports.clock = [] { return L(2025, 4, 2, 10); };
    ports.tickClock = false;
    // A shell and controller of the test's own, since the fixture fixes a zone that has no clock
    // change in this period. No site is loaded, so the day start is the shell's.
    ShellController shell(ports);
    MachineHoursController mh(&shell, [] { return L(2025, 4, 2, 10); });
    // The clocks go forward at 01:00 on 30 March, inside 29 March's production day.
    mh.anchor = QDate(2025, 3, 29);
    mh.period = MhPeriod::day;
    const TimeRange w = mh.window();
    EXPECT_EQ(w.start, L(2025, 3, 29, 6));
    EXPECT_EQ(w.end, L(2025, 3, 30, 6));
    // From 06:00 to 06:00 by the wall clock, but an hour is skipped in between: 82,800 seconds.
    // Adding 24 hours to the start would end at 07:00.
    EXPECT_EQ(w.seconds(), 23 * 3600);
    mh.period = MhPeriod::week;
    // The week from 23 March to 30 March holds the same change, so it is 167 hours long, or
    // 601,200 seconds.
    EXPECT_EQ(mh.window().seconds(), 7 * 24 * 3600 - 3600);
}

// ---- sections ---------------------------------------------------------------

TEST(MachineHoursSections, RoleDefaults) {
    // The more senior role decides wherever it stands in the list; the clerk's own default would
    // have been the meters.
    EXPECT_EQ(defaultSectionForRoles({"tally_clerk", "mine_manager"}), S::summary);
    EXPECT_EQ(defaultSectionForRoles({"production_manager"}), S::summary);
    EXPECT_EQ(defaultSectionForRoles({"tally_clerk", "engineering"}), S::availability);
    EXPECT_EQ(defaultSectionForRoles({"tally_clerk"}), S::meters);
    // A user without roles still gets a section, the same one as a clerk.
    EXPECT_EQ(defaultSectionForRoles({}), S::meters);
}

TEST_F(MachineHoursControllerTest, TheDestinationShowsTheDailyReportAloneWhateverTheRole) {
    both(QList<Site>{siteRow(kNorth, "NPIT")});
    signIn({{"mine_manager", "Mine manager", "org", std::nullopt}}, {{kOrgWide, {"report.read"}}});
    auto mh = make();
    mh->mirror();
    onScreen();
    // Sections a host asks for have no say here, because the shell is on the machine-hours
    // destination itself.
    mh->hostSections = {S::summary, S::availability};
    EXPECT_EQ(mh->sections(), QList<S>{S::dailyReport});
    EXPECT_FALSE(mh->showsStrip());
    EXPECT_EQ(mh->section(), S::dailyReport);
}

TEST_F(MachineHoursControllerTest, HostedSectionsNeedReportReadHere) {
    both(QList<Site>{siteRow(kNorth, "NPIT")});
    // The permission is held at South Pit while the page shows North Pit, so it must not count.
    auto& auth = signIn({{"tally_clerk", "Clerk", "site", kNorth}}, {{kSouth, {"report.read"}}});
    auto mh = make();
    mh->mirror();
    shell_->goTo(NavId::reports);
    mh->hostSections = {S::summary, S::availability};
    // Without the permission the host's wish is not met by an empty page: the meters remain.
    EXPECT_EQ(mh->sections(), QList<S>{S::meters});
    // Changed on the live service with no new mirror copy, so the sections have to follow the
    // grants as they stand.
    auth.permissionsBySite = SitePermissions{{kNorth, {"report.read"}}};
    EXPECT_EQ(mh->sections(), (QList<S>{S::summary, S::availability}));
    EXPECT_TRUE(mh->showsStrip());
    mh->hostSections = {S::meters};
    EXPECT_EQ(mh->sections(), QList<S>{S::meters});
}

TEST_F(MachineHoursControllerTest, EngineeringElsewhereDefaultsToMetersWithASiteAndToAvailabilityWithout) {
    both(QList<Site>{siteRow(kNorth, "NPIT"), siteRow(kSouth, "SPIT")});
    // The engineering role is held at South Pit alone; at North Pit the user is a clerk.
    signIn({{"engineering", "Engineering", "site", kSouth}, {"tally_clerk", "Clerk", "site", kNorth}},
           {{kNorth, {"report.read"}}});
    auto mh = make();
    mh->mirror();
    EXPECT_EQ(mh->roleDefaultSection(), S::meters);
    mh->sites = QList<Site>{};  // the shell's site matches no site
    // With no site to compare against, the role held elsewhere counts too, and engineering leads
    // to availability.
    EXPECT_EQ(mh->roleDefaultSection(), S::availability);
    Registry::instance().remove<AuthService>({}, true);
    EXPECT_EQ(mh->roleDefaultSection(), S::meters);
    EXPECT_TRUE(mh->roleCodesHere().isEmpty());
}

TEST_F(MachineHoursControllerTest, APickedSectionIsStoredAndARestoredOneNeverOverridesIt) {
    // The controller looks for its preferences in the registry, so they have to be there, with the
    // stored section, before onInit reads them.
    Registry::instance().put<Preferences>(std::make_unique<MemoryPreferences>());
    Registry::instance().find<Preferences>().setString("mh.section", "availability");
    auto mh = make();
    mh->onInit();
    EXPECT_EQ(mh->rememberedSection(), S::availability);
    // The pick is written through at once, so the next start would find it; the restored value is
    // kept apart from the picked one.
    mh->pickSection(S::meters);
    EXPECT_EQ(Registry::instance().find<Preferences>().string("mh.section"), QString("meters"));
    EXPECT_EQ(mh->pickedSection(), S::meters);
}

// ---- narrowing and intent ---------------------------------------------------

TEST_F(MachineHoursControllerTest, AMachineIntentOpensItsCardAndIgnoresTheBucket) {
    auto mh = make();
    mh->onInit();
    // Narrowing is set beforehand so that the intent has something to clear.
    mh->bucketFilter = MachineBucket::adt;
    mh->completeness = Completeness::holes;
    mh->cardGroup = FleetGroup::loaders;
    MachineHoursIntent intent;
    intent.section = S::availability;
    intent.machineId = QStringLiteral("ex01");
    // The class is given along with a machine on purpose: the machine is the narrower wish and
    // wins, so no class filter may remain.
    intent.bucket = MachineBucket::loaders;
    intent.range = TimeRange{L(2025, 3, 1, 6), L(2025, 3, 3, 6)};
    // The controller reacts within the assignment, so the checks need no turn of the event loop.
    shell_->machineHoursIntent = intent;
    EXPECT_EQ(mh->pickedSection(), S::availability);
    EXPECT_EQ(mh->period(), MhPeriod::range);
    EXPECT_EQ(mh->range(), intent.range);
    EXPECT_EQ(mh->machineFilter(), QString("ex01"));
    EXPECT_FALSE(mh->bucketFilter().has_value());
    EXPECT_EQ(mh->completeness(), Completeness::all);
    EXPECT_FALSE(mh->cardGroup().has_value());
    EXPECT_EQ(mh->cardMachineId(), QString("ex01"));
    EXPECT_FALSE(shell_->machineHoursIntent().has_value());  // taken

    MachineHoursIntent byClass;
    // No machine and no section: the machine filter goes back to the star and the section picked
    // by the first intent is dropped.
    byClass.bucket = MachineBucket::rd;
    shell_->machineHoursIntent = byClass;
    EXPECT_EQ(mh->machineFilter(), QString("*"));
    EXPECT_EQ(mh->bucketFilter(), MachineBucket::rd);
    EXPECT_FALSE(mh->pickedSection().has_value());
}

TEST_F(MachineHoursControllerTest, ClassCountsWithoutFiguresCountTheSitesWorkingMachines) {
    both(QList<Site>{siteRow(kNorth, "NPIT")});
    both(QList<Machine>{machineRow("ex01", kNorth, MachineClass::excavator), machineRow("fl01", kNorth, MachineClass::fel),
                        machineRow("ad01", kNorth, MachineClass::adt),
                        machineRow("ad02", kNorth, MachineClass::adt, MachineStatus::retired),
                        machineRow("dz01", kNorth, MachineClass::dozer), machineRow("ad09", kSouth, MachineClass::adt)});
    signIn({{"mine_manager", "Mine manager", "org", std::nullopt}}, {{kOrgWide, {"report.read"}}});
    auto mh = make();
    mh->mirror();
    shell_->goTo(NavId::reports);
    mh->hostSections = {S::summary, S::availability};
    using B = MachineBucket;
    // The excavator and the front-end loader both count as loaders, which gives 2. Of the three
    // dump trucks one is retired and one is at South Pit, which leaves 1.
    const QMap<B, int> all{{B::loaders, 2}, {B::adt, 1}, {B::rdt, 0}, {B::dozers, 1}, {B::support, 0}};
    EXPECT_EQ(mh->section(), S::summary);
    EXPECT_EQ(mh->classCounts(), all);  // no road hauler here: rd left out
    mh->pickMachine("ex01");
    EXPECT_EQ(mh->classCounts(), all);  // the summary ignores the machine narrowing
    mh->pickSection(S::availability);
    // The availability section does follow the picked machine, so ex01 alone is counted; classes
    // the site has stay in the map with 0.
    EXPECT_EQ(mh->classCounts(), (QMap<B, int>{{B::loaders, 1}, {B::adt, 0}, {B::rdt, 0}, {B::dozers, 0}, {B::support, 0}}));
    both(QList<Machine>{machineRow("rd01", kNorth, MachineClass::rd)});
    mh->mirror();
    // The default of -1 tells a class that is missing from one that is present with 0. The picked
    // machine is still ex01, hence no count.
    EXPECT_EQ(mh->classCounts().value(B::rd, -1), 0);  // the site has one: kept at 0
}

TEST_F(MachineHoursControllerTest, ClassCountsOfTheMeterRecordCountMachinesPresentOnceOverTheWindow) {
    both(QList<Site>{siteRow(kNorth, "NPIT")});
    both(QList<Machine>{machineRow("ex01", kNorth, MachineClass::excavator), machineRow("ad01", kNorth, MachineClass::adt),
                        machineRow("dz01", kNorth, MachineClass::dozer)});
    const Shift night = shiftRow(kNorth, QDate(2025, 3, 3), ShiftKind::night);
    const Shift day = shiftRow(kNorth, QDate(2025, 3, 3), ShiftKind::day);
    both(QList<Shift>{day, night});
    // The same excavator and truck appear in both shifts, yet each machine is counted once over
    // the window.
    both(QList<LogsheetLine>{lineRow(day, "l1", "ex01", "ad01"), lineRow(night, "l2", "ex01", "ad01")});
    // dz01 is present through its hours alone, with no line; "ghost" has hours but no machine
    // record, so it adds to no class.
    both(QList<MachineShiftHours>{hoursRow(night, "dz01", 8), hoursRow(night, "ghost", 3)});
    auto mh = make();
    mh->anchor = QDate(2025, 3, 3);
    mh->period = MhPeriod::day;
    mh->mirror();
    using B = MachineBucket;
    EXPECT_EQ(mh->classCounts(), (QMap<B, int>{{B::loaders, 1}, {B::adt, 1}, {B::rdt, 0}, {B::dozers, 1}, {B::support, 0}}));
    mh->pickMachine("ad01");
    // ex01 worked with the picked truck on both lines, but the narrowing looks at the machine
    // itself and not at its partners.
    EXPECT_EQ(mh->classCounts().value(B::loaders), 0);
    EXPECT_EQ(mh->classCounts().value(B::adt), 1);
}

TEST_F(MachineHoursControllerTest, ActiveNarrowingCountsWhatAppliesInTheSectionAndClearNarrowingResetsIt) {
    signIn({{"mine_manager", "Mine manager", "org", std::nullopt}}, {{kOrgWide, {"report.read"}}});
    auto mh = make();
    shell_->goTo(NavId::reports);
    mh->hostSections = {S::summary, S::availability, S::meters};
    mh->pickSection(S::availability);
    mh->pickMachine("ex01");
    // Set after the machine, because picking a machine drops the class filter, as the end of this
    // test shows.
    mh->bucketFilter = MachineBucket::loaders;
    mh->availabilityShow = AvailabilityShow::flagged;
    mh->completeness = Completeness::holes;
    // Machine, class and the flagged view count here; completeness is set but does not apply to
    // this section.
    EXPECT_EQ(mh->activeNarrowing(), 3);
    mh->pickSection(S::summary);
    EXPECT_EQ(mh->activeNarrowing(), 1);  // only the class
    mh->pickSection(S::meters);
    // Again three, but different ones: machine, class and completeness.
    EXPECT_EQ(mh->activeNarrowing(), 3);
    mh->clearNarrowing();
    EXPECT_EQ(mh->activeNarrowing(), 0);
    EXPECT_EQ(mh->availabilityShow(), AvailabilityShow::flagged);  // not the meters' narrowing

    mh->pickSection(S::summary);
    mh->pickMachine("ex01");
    mh->clearNarrowing();
    EXPECT_EQ(mh->machineFilter(), QString("ex01"));  // the summary keeps it
    mh->pickMachine("*");
    mh->bucketFilter = MachineBucket::adt;
    // Picking the star narrows to no machine, so the class filter may stay; picking a machine, as
    // below, replaces it.
    mh->pickMachine("*");
    EXPECT_EQ(mh->bucketFilter(), MachineBucket::adt);
    mh->pickMachine("ad01");
    EXPECT_FALSE(mh->bucketFilter().has_value());
}

TEST_F(MachineHoursControllerTest, ANarrowingCacheSeesAGrantSwappedForAnother) {
    both(QList<Site>{siteRow(kNorth, "NPIT")});
    auto& auth = signIn({{"tally_clerk", "Clerk", "site", kNorth}}, {{kNorth, {"logsheet.capture"}}});
    auto mh = make();
    mh->mirror();
    const QString before = mh->narrowingKey();
    // One code takes the place of another and the number of codes stays 1, so a key built on
    // counts would not notice and stale results would be shown.
    auth.permissionsBySite = SitePermissions{{kNorth, {"logsheet.correct"}}};
    auth.permissions = QSet<QString>{"logsheet.correct"};
    EXPECT_NE(mh->narrowingKey(), before);
}

// ---- reactions --------------------------------------------------------------

TEST_F(MachineHoursControllerTest, ChangesOffScreenAreOwedAndPaidWhenThePageComesBack) {
    both(QList<Site>{siteRow(kNorth, "NPIT"), siteRow(kSouth, "SPIT")});
    auto mh = make();
    // Off screen before onInit, so that the controller starts on a page that is not showing.
    offScreen();
    mh->onInit();
    settle();
    // Counted once the start has settled; what is fetched after this comes from the change of
    // period.
    const int fetches = remote_->fetches;
    mh->pickPeriod(MhPeriod::week);  // a new window
    EXPECT_TRUE(mh->refreshOwed());
    EXPECT_EQ(remote_->fetches, fetches);
    onScreen();
    settle();
    EXPECT_FALSE(mh->refreshOwed());
    EXPECT_GT(remote_->fetches, fetches);

    offScreen();
    // Both belong to a machine of the first site, so the change of site has to clear them.
    mh->machineFilter = "ex01";
    mh->cardMachineId = "ex01";
    shell_->changeFilter(shell_->filter().copyWith({.site = MineSite{"SPIT", "South Pit"}}));
    EXPECT_TRUE(mh->reloadOwed());
    EXPECT_EQ(mh->machineFilter(), QString("*"));
    EXPECT_FALSE(mh->cardMachineId().has_value());
    // A second debt on top of the reload, to show that coming back settles the two together.
    mh->pickPeriod(MhPeriod::day);
    EXPECT_TRUE(mh->refreshOwed());
    // The number of shift reads so far is also the index of the first new one, whose first
    // condition must name South Pit.
    const int before = int(remote_->readsOf("shifts").size());
    onScreen();
    settle();
    // A reload pays both debts: the site's shifts are refreshed whole.
    EXPECT_FALSE(mh->reloadOwed());
    EXPECT_FALSE(mh->refreshOwed());
    const auto reads = remote_->readsOf("shifts");
    ASSERT_GT(reads.size(), before);
    EXPECT_EQ(reads[before].where.first().value.toString(), kSouth);
}

TEST_F(MachineHoursControllerTest, TheNotUsedNotesAreShownOnScreenAndWithdrawn) {
    auto mh = make();
    onScreen();
    mh->onInit();
    EXPECT_EQ(notUsedHere()().value(FilterControl::crew), QString("Not used on Machine Availability"));
    EXPECT_EQ(notUsedHere()().size(), 2);
    offScreen();
    EXPECT_TRUE(notUsedHere()().isEmpty());
    onScreen();
    // Closing while still on screen must withdraw the notes as well, since no change of page will
    // follow to do it.
    mh->onClose();
    EXPECT_TRUE(notUsedHere()().isEmpty());
}

// ---- reads ------------------------------------------------------------------

class WindowReads : public MachineHoursControllerTest {
protected:
    // Oldest first: index 0 is the night of 28 February and index 6 the night of 3 March. The
    // tests pick shifts by index and reverse the list for the order of reads.
    QList<Shift> week_;
    void SetUp() override {
        MachineHoursControllerTest::SetUp();
        both(QList<Site>{siteRow(kNorth, "NPIT")});
        // Seven shifts: 28 Feb night to 3 Mar night, and 4 Mar day.
        for (const auto& [day, kind] : QList<QPair<QDate, ShiftKind>>{{{2025, 2, 28}, ShiftKind::night},
                                                                      {{2025, 3, 1}, ShiftKind::day},
                                                                      {{2025, 3, 1}, ShiftKind::night},
                                                                      {{2025, 3, 2}, ShiftKind::day},
                                                                      {{2025, 3, 2}, ShiftKind::night},
                                                                      {{2025, 3, 3}, ShiftKind::day},
                                                                      {{2025, 3, 3}, ShiftKind::night}})
            week_.append(shiftRow(kNorth, day, kind));
        // The shifts are on the server alone, so the controller learns of them by a read unless a
        // test mirrors some.
        serverOnly(week_);
    }
    // Leaves mirror() to the caller, so that rows can still be put on the device first. For 3
    // March the week starts on 25 February and holds all seven shifts.
    std::unique_ptr<MachineHoursController> weekOf(const QDate& anchor) {
        auto mh = make();
        mh->anchor = anchor;
        mh->period = MhPeriod::week;
        return mh;
    }
};

TEST_F(WindowReads, SevenDueShiftsAreReadThreeAtATimeNewestFirst) {
    auto mh = weekOf(QDate(2025, 3, 3));
    mh->mirror();
    // One call covers both steps: it reads the window's shifts and then the hours and lines of
    // those that are due.
    testing::awaited(mh->hydrateWindow());
    QStringList expected;
    QList<Shift> newestFirst = week_;
    std::reverse(newestFirst.begin(), newestFirst.end());
    for (const auto& s : newestFirst) expected << s.id;
    EXPECT_EQ(hoursReadShifts(), expected);
    EXPECT_EQ(mh->shiftsInWindow().size(), 7);
    EXPECT_EQ(mh->hoursReadAt().size(), 7);
}

TEST_F(WindowReads, GroupsOfThreeRunSideBySideAndOneAfterAnother) {
    remote_->holdReads = true;
    auto mh = weekOf(QDate(2025, 3, 3));
    mh->mirror();
    // Not awaited: with reads held, the call hands back its future while the shifts are still
    // outstanding.
    auto done = mh->hydrateWindow();
    EXPECT_EQ(remote_->releaseReads(), 1);  // the shifts
    settle();
    EXPECT_EQ(remote_->heldReads.size(), 6);  // three shifts: hours and lines each
    remote_->releaseReads();
    settle();
    // The second group starts only when the whole first one has answered.
    EXPECT_EQ(remote_->heldReads.size(), 6);
    remote_->releaseReads();
    settle();
    // Seven shifts make groups of three, three and one, and the last one leaves a single pair of
    // reads.
    EXPECT_EQ(remote_->heldReads.size(), 2);
    remote_->releaseReads();
    testing::awaited(done);
    EXPECT_TRUE(done.isFinished());
}

TEST_F(WindowReads, AShiftRead299SecondsAgoIsSkippedByARefreshAndReadByALoadOrAt300Seconds) {
    auto mh = weekOf(QDate(2025, 3, 3));
    testing::awaited(mh->load());
    EXPECT_EQ(hoursReadShifts().size(), 7);
    remote_->queries.clear();
    // One second short of the 300 after which a read counts as old.
    readClock_ = start_.addSecs(299);
    testing::awaited(mh->refreshWindow());
    EXPECT_TRUE(hoursReadShifts().isEmpty());
    // A load takes no notice of the stamps and sets new ones, now at 299 seconds after the start.
    testing::awaited(mh->load());
    EXPECT_EQ(hoursReadShifts().size(), 7);
    remote_->queries.clear();
    // Counted from the load's stamps and not from the start: exactly 300 seconds is old enough to
    // read again.
    readClock_ = readClock_.addSecs(300);
    testing::awaited(mh->refreshWindow());
    EXPECT_EQ(hoursReadShifts().size(), 7);
}

TEST_F(WindowReads, AWindowChangeMidReadStopsTheFirstAfterItsGroupAndReadsTheNewWindow) {
    remote_->holdReads = true;
    auto mh = weekOf(QDate(2025, 3, 3));
    mh->mirror();
    auto first = mh->hydrateWindow();
    remote_->releaseReads();  // the week's shifts
    settle();
    ASSERT_EQ(remote_->heldReads.size(), 6);  // the first group
    mh->pickPeriod(MhPeriod::day);       // 3 March: two shifts
    // Started while the first read still has six answers outstanding, so two reads overlap from
    // here on.
    auto second = mh->refreshWindow();
    // Each release can lead to new reads that are held in turn, so this goes on until nothing is
    // held.
    while (remote_->heldReads.size() > 0) {
        remote_->releaseReads();
        settle();
    }
    testing::awaited(first);
    testing::awaited(second);
    const QStringList read = hoursReadShifts();
    // The week's first group (3 Mar night, 3 Mar day, 2 Mar night), then the day's two.
    EXPECT_EQ(read, (QStringList{week_[6].id, week_[5].id, week_[4].id, week_[6].id, week_[5].id}));
    EXPECT_EQ(mh->hoursReadAt().size(), 2);  // only the current read stamps
    EXPECT_FALSE(mh->error().has_value());
}

TEST_F(WindowReads, AnEndedLineLeavesTheListAndAnUnreturnedOneStays) {
    const Shift s = week_[6];
    LogsheetLine kept = lineRow(s, "line-kept", "ex01", "ad01");
    LogsheetLine ends = lineRow(s, "line-ends", "ex01", "ad02");
    // The device believes both lines to be unended; the server's only answer will be the ended
    // one.
    mirrorOnly(QList<LogsheetLine>{kept, ends});
    mirrorOnly(QList<Shift>{s});
    ends.endDate = I(L(2025, 3, 4, 1));
    serverOnly(QList<LogsheetLine>{ends});
    auto mh = weekOf(QDate(2025, 3, 3));
    mh->mirror();
    ASSERT_EQ(mh->lines().size(), 2);
    // The ended copy has to be asked for as well, or the device would go on showing the line. A
    // line missing from the answer is no proof that it ended, so it stays.
    testing::awaited(mh->hydrateWindow());
    ASSERT_EQ(mh->lines().size(), 1);
    EXPECT_EQ(mh->lines().first().id, QString("line-kept"));
}

// The code for an undefined column with status 400: the server answered and said no. The fake
// backend takes its failures as exception pointers.
std::exception_ptr refusal() {
    return std::make_exception_ptr(BackendError("42703", "column v_machine_shift_hours.opening_known does not exist", 400));
}

TEST_F(WindowReads, ARefusedHoursReadShowsTheNoticeKeepsTheDevicesRowsAndClearsAtTheNextAnswer) {
    const Shift s = week_[6];
    mirrorOnly(QList<MachineShiftHours>{hoursRow(s, "ex01", 9.5)});
    mirrorOnly(QList<Shift>{s});
    // 11 hours against the device's 9.5, so the value shown tells whose copy it is.
    serverOnly(QList<MachineShiftHours>{hoursRow(s, "ex01", 11)});
    serverOnly(QList<LogsheetLine>{lineRow(s, "line-1", "ex01", "ad01")});
    remote_->failWith = [](const QString& table, const Query&) -> std::exception_ptr {
        return table == "v_machine_shift_hours" ? refusal() : nullptr;
    };
    auto mh = weekOf(QDate(2025, 3, 3));
    mh->mirror();
    testing::awaited(mh->hydrateWindow());
    EXPECT_EQ(mh->hoursNotice(), MachineHoursController::kHoursRefused);
    EXPECT_FALSE(mh->error().has_value());
    ASSERT_EQ(mh->hours().size(), 1);
    EXPECT_EQ(mh->hours().first().hoursWorked, 9.5);
    EXPECT_EQ(mh->lines().size(), 1);          // the lines merged all the same
    EXPECT_TRUE(mh->hoursReadAt().isEmpty());  // and no shift stamped
    EXPECT_EQ(hoursReadShifts().size(), 7);    // the run went on

    remote_->failWith = {};
    remote_->queries.clear();
    // The clock has not moved, yet all seven are read: a refused shift was not stamped and stays
    // due.
    testing::awaited(mh->refreshWindow());
    EXPECT_EQ(hoursReadShifts().size(), 7);
    EXPECT_FALSE(mh->hoursNotice().has_value());
    EXPECT_EQ(mh->hours().first().hoursWorked, 11);
}

TEST_F(WindowReads, AFailedReadStampsNothingShowsTheErrorAndTheNextAnsweredRefreshClearsIt) {
    const Shift s = week_[6];
    mirrorOnly(QList<MachineShiftHours>{hoursRow(s, "ex01", 9.5)});
    mirrorOnly(QList<Shift>{s});
    serverOnly(QList<MachineShiftHours>{hoursRow(s, "ex01", 11)});
    auto mh = weekOf(QDate(2025, 3, 3));
    mh->mirror();
    mh->hoursNotice = MachineHoursController::kHoursRefused;  // from an earlier read
    remote_->failWith = [](const QString& table, const Query&) -> std::exception_ptr {
        // The hours still answer; it is the lines, the other half of each shift's pair, that fail.
        if (table != "logsheet_lines") return nullptr;
        return std::make_exception_ptr(TransportError(TransportError::Kind::socket, "Connection refused"));
    };
    testing::awaited(mh->refreshWindow());
    // The reason given by the transport follows the fixed opening sentence.
    EXPECT_EQ(mh->error(), QString("Could not load machine hours. Connection refused"));
    EXPECT_TRUE(mh->hoursReadAt().isEmpty());
    EXPECT_EQ(hoursReadShifts().size(), 3);  // one group, then nothing more
    EXPECT_EQ(mh->hoursNotice(), MachineHoursController::kHoursRefused);  // left as it was
    // The hours of the failed group are merged even though its lines failed; only the stamp needs
    // both.
    EXPECT_EQ(mh->hours().first().hoursWorked, 11);  // what answered is in

    remote_->failWith = {};
    remote_->queries.clear();
    testing::awaited(mh->refreshWindow());
    EXPECT_EQ(hoursReadShifts().size(), 7);
    EXPECT_FALSE(mh->error().has_value());
    // A complete answer clears the old notice too, which the failed run had no ground to touch.
    EXPECT_FALSE(mh->hoursNotice().has_value());
    EXPECT_EQ(mh->hoursReadAt().size(), 7);
}

TEST_F(WindowReads, AnUnreachableServerFailsTheLoadAndStampsNothing) {
    remote_->failReads = true;
    auto mh = weekOf(QDate(2025, 3, 3));
    // The test makes no call to mirror(), so the seven shifts seen below show that load copies the
    // device's rows in by itself.
    mirrorOnly(week_);
    testing::awaited(mh->load());
    EXPECT_FALSE(mh->loading());
    EXPECT_EQ(mh->error(), QString("Could not load machine hours. The backend could not be reached."));
    EXPECT_EQ(mh->shifts().size(), 7);  // the mirror's
    EXPECT_TRUE(mh->hoursReadAt().isEmpty());
}

TEST_F(WindowReads, ARowWithAQueuedWriteKeepsTheDevicesCopy) {
    const Shift s = week_[6];
    LogsheetLine line = lineRow(s, "line-ended-here", "ex01", "ad01");
    line.endDate = I(L(2025, 3, 4, 2));  // ended on this device, the write waits
    mirrorOnly(QList<LogsheetLine>{line});
    mirrorOnly(QList<Shift>{s});
    MachineShiftHours refusedHere = hoursRow(s, "ex02", 4);
    mirrorOnly(QList<MachineShiftHours>{refusedHere});
    // The server has not heard of the end yet and still returns the line as unended.
    LogsheetLine serverCopy = line;
    serverCopy.endDate = std::nullopt;
    serverOnly(QList<LogsheetLine>{serverCopy});
    MachineShiftHours serverHours = refusedHere;
    serverHours.hoursWorked = 12;
    serverOnly(QList<MachineShiftHours>{serverHours});
    // A waiting request names its table in the address and its row in the body, so both are filled
    // in as a real write would have them.
    queue_->waiting.append(QVariantMap{{"url", "https://a.example.test/rest/v1/logsheet_lines?on_conflict=id"},
                                       {"body", QString::fromUtf8(QJsonDocument(wire(line)).toJson())}});
    queue_->refused.insert("v_machine_shift_hours:" + refusedHere.id);
    auto mh = weekOf(QDate(2025, 3, 3));
    mh->mirror();
    EXPECT_TRUE(mh->lines().isEmpty());
    testing::awaited(mh->hydrateWindow());
    EXPECT_TRUE(mh->lines().isEmpty());  // the truck ended here does not come back
    ASSERT_EQ(mh->hours().size(), 1);
    // A refused row has been answered: it is the server's copy again.
    EXPECT_EQ(mh->hours().first().hoursWorked, 12);
    // The mirror must keep the end as well, or the next copy from it would show the truck again.
    const auto mirrored = AppRepository::instance().getLocal<LogsheetLine>();
    ASSERT_EQ(mirrored.size(), 1);
    EXPECT_TRUE(mirrored.first().endDate.has_value());
}

TEST_F(WindowReads, MergeReplacesInPlaceAppendsNewIdsAndKeepsTheRest) {
    Observable<QList<Shift>> list;
    Shift a = week_[0], b = week_[1], c = week_[2];
    list = QList<Shift>{a, b};
    Shift b2 = b;
    b2.status = ShiftStatus::approved;
    // The new row comes first in the answer, which shows that the places follow the list: b2 takes
    // b's place and c goes to the end.
    MachineHoursController::merge<Shift>(list, {c, b2});
    ASSERT_EQ(list().size(), 3);
    EXPECT_EQ(list()[0], a);
    EXPECT_EQ(list()[1], b2);
    EXPECT_EQ(list()[2], c);
    // An empty answer means nothing new, not that the rows are gone.
    MachineHoursController::merge<Shift>(list, {});
    EXPECT_EQ(list().size(), 3);
    // A row rejected by the filter is taken out of the list, not merely left unchanged; this is
    // how an ended line disappears.
    MachineHoursController::merge<Shift>(list, {a}, [](const Shift&) { return false; });
    EXPECT_EQ(list().size(), 2);
    Shift c2 = c;
    c2.status = ShiftStatus::open;
    // Ids in the last argument are held back: the answer's copy is ignored and the row in the list
    // stays, as for a row with a waiting write. After the removal above, c stands at index 1.
    MachineHoursController::merge<Shift>(list, {c2}, {}, {c.id});
    EXPECT_EQ(list()[1], c);
}

TEST_F(WindowReads, MergeTakesTheLastCopyOfAnIdReadTwiceAndDropsOlderCopiesInTheList) {
    Observable<QList<Shift>> list;
    Shift a = week_[0], b = week_[1], c = week_[2];
    Shift bStale = b;
    bStale.status = ShiftStatus::open;
    // The list already holds b twice, so replacing in place alone would leave the stale copy
    // behind.
    list = QList<Shift>{a, b, bStale};
    Shift b1 = b, b2 = b, c1 = c, c2 = c;
    b1.status = ShiftStatus::pending_approval;
    b2.status = ShiftStatus::approved;
    c1.status = ShiftStatus::open;
    c2.status = ShiftStatus::closed;
    MachineHoursController::merge<Shift>(list, {b1, c1, b2, c2});
    // Four rows came in for two ids: b2 and c2 win as the later copies, and the list ends as a,
    // b2, c2.
    ASSERT_EQ(list().size(), 3);
    EXPECT_EQ(list()[0], a);
    EXPECT_EQ(list()[1], b2);
    EXPECT_EQ(list()[2], c2);
    // A later copy that `keep` rejects drops the id even though an earlier
    // copy would have passed.
    MachineHoursController::merge<Shift>(list, {c1, c2},
                                         [](const Shift& s) { return s.status != ShiftStatus::closed; });
    ASSERT_EQ(list().size(), 2);
    EXPECT_EQ(list()[1], b2);
}

TEST_F(WindowReads, NeighbourAndWindowQueriesSayWhatTheFiguresAsk) {
    const Site site = siteRow(kNorth, "NPIT");
    const QDateTime at = L(2025, 3, 3, 6);
    const Query before = MachineHoursController::beforeQuery(site, "ex01", at);
    ASSERT_EQ(before.where.size(), 3);
    // Strictly before here and at or after below, so a row exactly at the given time falls on one
    // side and is not read twice.
    EXPECT_EQ(before.where[2].op, Condition::Op::less);
    // 06:00 in Johannesburg is sent as 04:00 UTC.
    EXPECT_EQ(before.where[2].value.toString(), QString("2025-03-03T04:00:00.000Z"));
    // Newest first, so that the limit of 6 keeps the rows nearest to the given time; the query for
    // later rows sorts the other way for the same reason.
    EXPECT_FALSE(before.orderBy.first().ascending);
    EXPECT_EQ(before.limit, 6);
    const Query after = MachineHoursController::afterQuery(site, "ex01", at);
    EXPECT_EQ(after.where[2].op, Condition::Op::greaterOrEqual);
    EXPECT_TRUE(after.orderBy.first().ascending);
    EXPECT_EQ(after.limit, 6);

    auto mh = weekOf(QDate(2025, 3, 3));
    mh->shifts = week_;
    // Half open at both ends: the night that ends at 06:00 on 1 March and the day shift that
    // starts at 06:00 on 2 March are both left out.
    const auto in = mh->siteShiftsIn(site, L(2025, 3, 1, 6), L(2025, 3, 2, 6));
    ASSERT_EQ(in.size(), 2);
    EXPECT_EQ(in[0].id, week_[1].id);
    EXPECT_EQ(in[1].id, week_[2].id);
}

// ---- realtime -----------------------------------------------------------------

TEST_F(MachineHoursControllerTest, ARealtimeChangeOfShiftsReadsOnlyTheSitesShiftsAndTheWindowsRows) {
    both(QList<Site>{siteRow(kNorth, "NPIT"), siteRow(kSouth, "SPIT")});
    QList<Shift> all;
    QList<MachineShiftHours> h;
    QList<LogsheetLine> l;
    const QDate last(2025, 3, 4);
    for (const QString& site : {kNorth, kSouth}) {
        // Sixty days of two shifts at two sites make 240 shifts, each with one row of hours and
        // one line, against which the small counts below mean something.
        for (int back = 0; back < 60; ++back) {
            for (ShiftKind kind : {ShiftKind::day, ShiftKind::night}) {
                const Shift s = shiftRow(site, last.addDays(-back), kind);
                all.append(s);
                h.append(hoursRow(s, "ex01", 10));
                l.append(lineRow(s, "line|" + s.id, "ex01", "ad01"));
            }
        }
    }
    mirrorOnly(all);
    mirrorOnly(h);
    mirrorOnly(l);
    test::FakeSessionControl session;
    test::FakeRealtimeSocket socket;
    PhoenixLink link{socket, scheduler_, PhoenixLink::endpointFor("http://127.0.0.1:1", "key")};
    auto& realtime = Registry::instance().put<RealtimeService>(
        std::make_unique<RealtimeService>(link, session, scheduler_, [this] { return start_; }));
    auto mh = make();
    mh->anchor = QDate(2025, 3, 3);
    mh->period = MhPeriod::day;
    // Off screen no server read is started by the change, so what appears below comes from the
    // mirror.
    offScreen();
    mh->onInit();
    settle();
    // Emptied by hand, so that rows found afterwards were put there by the counter's change.
    mh->shifts = QList<Shift>{};
    mh->hours = QList<MachineShiftHours>{};
    mh->lines = QList<LogsheetLine>{};
    // Counters are copied, raised and assigned back, because the controller reacts to the
    // assignment of the whole value.
    QHash<QString, int> counters = realtime.counters();
    counters["shifts"] += 1;
    realtime.counters = counters;
    // North Pit's alone, and not its whole history: from a day before the
    // window (2 March) on, and the one shift before those.
    EXPECT_EQ(mh->shifts().size(), 7);
    for (const auto& s : mh->shifts()) {
        EXPECT_EQ(s.siteId, kNorth);
        EXPECT_GE(s.startsAt, I(L(2025, 3, 1, 18))) << s.id.toStdString();
    }
    // 3 March's day and night, and the daily sheet's shift (the last ended, 4 March's night).
    ASSERT_EQ(mh->hours().size(), 3);
    EXPECT_EQ(mh->lines().size(), 3);
    for (const auto& row : mh->hours())
        EXPECT_TRUE(row.shiftId.contains("2025-03-03") || row.shiftId.contains("2025-03-04|night"));
}

// Sixty days of two sites, each site's last shift ending at `last`'s night.
class ShiftHistory : public MachineHoursControllerTest {
protected:
    void SetUp() override {
        MachineHoursControllerTest::SetUp();
        both(QList<Site>{siteRow(kNorth, "NPIT"), siteRow(kSouth, "SPIT")});
        QList<Shift> all;
        for (const auto& [site, last] : {std::pair{kNorth, QDate(2025, 3, 4)}, std::pair{kSouth, QDate(2025, 2, 3)}}) {
            // Counts down so that the rows are added oldest first; back at 0 is the site's last
            // day.
            for (int back = 59; back >= 0; --back) {
                for (ShiftKind kind : {ShiftKind::day, ShiftKind::night}) all.append(shiftRow(site, last.addDays(-back), kind));
            }
        }
        mirrorOnly(all);
    }
    // Starts from a date later than the rows, so an empty list gives the year 9999 and fails the
    // comparison with a real date.
    static QDate earliest(const QList<Shift>& shifts) {
        QDate out = QDate(9999, 1, 1);
        for (const auto& s : shifts) out = std::min(out, s.shiftDate.date());
        return out;
    }
};

TEST_F(ShiftHistory, TheMirrorCopyReadsTheShiftsThePageShowsNotTheWholeHistory) {
    auto mh = make();
    // The default: the last ended shift (4 March's night), from 3 March on
    // and the one shift before.
    mh->mirror();
    EXPECT_EQ(mh->sheetShift()->id, shiftRow(kNorth, QDate(2025, 3, 4), ShiftKind::night).id);
    // Two shifts each on 3 and 4 March and the night of 2 March before them.
    EXPECT_EQ(mh->shifts().size(), 5);
    EXPECT_EQ(earliest(mh->shifts()), QDate(2025, 3, 2));
    // Each period reads from a day before its first day.
    struct Case {
        MhPeriod period;
        QDate anchor;
        QDate first;  // the earliest shift read: the night before the day before
    };
    // For the week of 10 February the window starts on the 4th, the read on the 3rd, and the one
    // shift before that is the night of the 2nd. For the month the steps are 1 February, 31
    // January and 30 January.
    const Case cases[] = {
        {MhPeriod::day, QDate(2025, 2, 10), QDate(2025, 2, 8)},
        {MhPeriod::week, QDate(2025, 2, 10), QDate(2025, 2, 2)},
        {MhPeriod::month, QDate(2025, 2, 10), QDate(2025, 1, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(enumName(c.period).toStdString());
        // Period and anchor come before the mirror copy, because they decide how far back it
        // reaches.
        mh->period = c.period;
        mh->anchor = c.anchor;
        mh->mirror();
        EXPECT_EQ(earliest(mh->shifts()), c.first);
        EXPECT_FALSE(mh->shiftsInWindow().isEmpty());
        for (const auto& s : mh->shifts()) EXPECT_EQ(s.siteId, kNorth);
    }
    mh->period = MhPeriod::range;
    mh->from = QDate(2025, 1, 20);
    mh->to = QDate(2025, 1, 22);
    mh->mirror();
    EXPECT_EQ(earliest(mh->shifts()), QDate(2025, 1, 18));
    // Three whole days of two shifts; the extra shifts read before the window are not part of it.
    EXPECT_EQ(mh->shiftsInWindow().size(), 6);
}

TEST_F(ShiftHistory, TheDailyReportStepsBackPastTheShiftsFirstReadAndAnIdleSiteFindsItsLastShift) {
    auto mh = make();
    offScreen();
    mh->onInit();
    settle();
    const qsizetype read = mh->shifts().size();
    // Makes sure that twenty steps go past what is loaded, so that the controller has to fetch
    // more on the way.
    ASSERT_LT(read, 10);
    // Twenty steps back from 4 March's night, each onto the shift before
    // (its day, then the night before), well past the first read.
    for (int step = 1; step <= 20; ++step) {
        ASSERT_TRUE(mh->canStepSheet(-1)) << step;
        mh->stepSheet(-1);
        // Lets a read started by the step finish before the next one looks for the shift before.
        settle();
        // Odd steps land on a day shift and even ones on a night: step 1 is 4 March's day, step 2
        // is 3 March's night, and step 20, ten days back, is 22 February's night.
        const Shift expected =
            shiftRow(kNorth, QDate(2025, 3, 4).addDays(-(step / 2)), step % 2 == 1 ? ShiftKind::day : ShiftKind::night);
        ASSERT_TRUE(mh->sheetShift().has_value()) << step;
        EXPECT_EQ(mh->sheetShift()->id, expected.id) << step;
    }
    EXPECT_EQ(mh->sheetShift()->id, shiftRow(kNorth, QDate(2025, 2, 22), ShiftKind::night).id);
    // The site has 120 shifts on the device; stepping back must not end in loading them all.
    EXPECT_LT(mh->shifts().size(), 60);

    // South Pit has not worked for a month: its last shift is still found.
    shell_->changeFilter(shell_->filter().copyWith({.site = MineSite{"SPIT", "South Pit"}}));
    // A new controller, so that nothing loaded for North Pit can help to find South Pit's shift.
    auto south = make();
    south->mirror();
    ASSERT_TRUE(south->sheetShift().has_value());
    EXPECT_EQ(south->sheetShift()->id, shiftRow(kSouth, QDate(2025, 2, 3), ShiftKind::night).id);
    EXPECT_EQ(south->anchorDay(), QDate(2025, 2, 3));
    EXPECT_FALSE(south->shiftsInWindow().isEmpty());
}

TEST_F(MachineHoursControllerTest, OpenStopsAreReconciledWithTheServerAndSpareAStopWhoseWriteWaits) {
    const Shift day = shiftRow(kNorth, QDate(2025, 3, 4), ShiftKind::day);
    auto stop = [&](const QString& id) {
        Downtime d;
        d.id = id;
        d.orgId = QStringLiteral("org-1");
        d.siteId = kNorth;
        d.shiftId = day.id;
        d.machineId = QStringLiteral("ex01");
        d.description = QStringLiteral("Hose");
        d.stoppedAt = I(L(2025, 3, 4, 8));
        d.capturedBy = QStringLiteral("clerk");
        d.capturedAt = I(L(2025, 3, 4, 8, 1));
        return d;
    };
    // Three cases: stop-a is open here and resumed on the server, stop-b the reverse with its
    // write waiting, and stop-c is known to the server alone.
    Downtime resumedThere = stop("stop-a");
    Downtime resumedHere = stop("stop-b");
    const Downtime openThere = stop("stop-c");
    mirrorOnly(QList<Downtime>{resumedThere, resumedHere});
    resumedThere.resumedAt = I(L(2025, 3, 4, 9));
    serverOnly(QList<Downtime>{resumedThere, resumedHere, openThere});  // stop-b still open on the server
    resumedHere.resumedAt = I(L(2025, 3, 4, 9, 30));
    // Mirrored a second time, now resumed, after the server got its copy that is still open.
    mirrorOnly(QList<Downtime>{resumedHere});
    queue_->waiting.append(QVariantMap{{"url", "https://a.example.test/rest/v1/downtime?on_conflict=id"},
                                       {"body", QString::fromUtf8(QJsonDocument(wire(resumedHere)).toJson())}});
    auto mh = make();
    const QList<Downtime> stored = testing::awaitResult(mh->readOpenStops(kNorth));
    QStringList ids;
    for (const auto& d : stored) ids << d.id;
    ids.sort();
    // stop-a is returned although the server no longer has it open, so stops the device believes
    // open are asked about too. stop-b is left out because its write waits.
    EXPECT_EQ(ids, (QStringList{"stop-a", "stop-c"}));
    for (const auto& d : AppRepository::instance().getLocal<Downtime>()) {
        if (d.id == "stop-a" || d.id == "stop-b") {
            EXPECT_TRUE(d.resumedAt.has_value()) << d.id.toStdString();
        }
        if (d.id == "stop-c") {
            EXPECT_FALSE(d.resumedAt.has_value());
        }
    }
    EXPECT_EQ(AppRepository::instance().getLocal<Downtime>().size(), 3);
}

// ---- links ----------------------------------------------------------------------

Downtime stopAt(const Shift& shift, const QDateTime& at) {
    Downtime d;
    // The id holds the time, so stops at different seconds are different rows.
    d.id = QStringLiteral("stop|") + at.toString(Qt::ISODate);
    d.orgId = QStringLiteral("org-1");
    d.siteId = shift.siteId;
    d.shiftId = shift.id;
    d.machineId = QStringLiteral("ex01");
    d.stoppedAt = I(at);
    return d;
}

struct FocusCase {
    const char* name;
    QDateTime stoppedAt;
    // The time the shell should point at after the link has been followed.
    QDateTime focus;
};

void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }

class DowntimeLinks : public MachineHoursControllerTest, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(DowntimeLinks, TheFocusPinsInsideTheStopsShift) {
    const FocusCase& c = GetParam();
    permissions_.grant("downtime.read");
    both(QList<Site>{siteRow(kNorth, "NPIT"), siteRow(kSouth, "SPIT")});
    const Shift night = shiftRow(kSouth, QDate(2025, 3, 3), ShiftKind::night);  // 3 Mar 18:00 to 4 Mar 06:00
    both(QList<Shift>{night});
    auto mh = make();
    mh->mirror();
    // Two stamps of different kinds: opening a stop must drop the one for stops, so that they are
    // read again afterwards, and leave the readings alone.
    mh->markFiguresRead("stops|" + kSouth + "|a", start_);
    mh->markFiguresRead("readings|" + kSouth, start_);
    shell_->changeFilter(shell_->filter().copyWith({.section = QStringLiteral("Bench 4")}));
    // The shell is on North Pit, so the mirror copy does not hold this South Pit shift.
    mh->shifts = QList<Shift>{night};  // the controller holds the stop's shift
    mh->openDowntimeAt(stopAt(night, c.stoppedAt));
    const ShellFilter& f = shell_->filter();
    EXPECT_EQ(f.site().code, QString("SPIT"));
    EXPECT_FALSE(f.section().has_value());  // another site: the section goes
    EXPECT_EQ(f.period(), RulerPeriod::shift);
    EXPECT_EQ(f.shiftType(), ShiftType::night);
    EXPECT_EQ(f.window(), (TimeRange{L(2025, 3, 3, 18), L(2025, 3, 4, 6)}));
    EXPECT_EQ(shell_->scrubTime(), c.focus);
    EXPECT_EQ(shell_->currentDestination(), NavId::downtime);
    EXPECT_EQ(mh->figuresReadAt().keys(), QStringList{"readings|" + kSouth});
}

// A stop before the shift is moved to its start. One after it goes to 05:59, the last minute
// inside, because 06:00 already belongs to the next shift.
INSTANTIATE_TEST_SUITE_P(
    MachineHours, DowntimeLinks,
    ::testing::Values(FocusCase{"before_the_shift", L(2025, 3, 3, 17, 30), L(2025, 3, 3, 18)},
                      FocusCase{"inside_the_shift", L(2025, 3, 3, 23, 10), L(2025, 3, 3, 23, 10)},
                      FocusCase{"after_the_shift", L(2025, 3, 4, 7), L(2025, 3, 4, 5, 59)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MachineHoursControllerTest, AStopOfAnUnknownSiteCodeKeepsTheShellsSiteAndSection) {
    Site odd = siteRow("site-x", "XPIT");
    both(QList<Site>{siteRow(kNorth, "NPIT"), odd});
    const Shift day = shiftRow("site-x", QDate(2025, 3, 4), ShiftKind::day);
    auto mh = make();
    mh->mirror();
    shell_->changeFilter(shell_->filter().copyWith({.section = QStringLiteral("Bench 4")}));
    Downtime stop = stopAt(day, L(2025, 3, 4, 9, 15));
    // The shift is in neither the mirror nor the list, so the window has to come from the site's
    // day start and shift length: 09:15 falls between 06:00 and 18:00.
    stop.shiftId = QStringLiteral("not-loaded");
    mh->openDowntimeAt(stop);
    const ShellFilter& f = shell_->filter();
    EXPECT_EQ(f.site().code, QString("NPIT"));
    EXPECT_EQ(f.section(), QString("Bench 4"));
    // Without its shift, the window is the site's shift that holds the stop.
    EXPECT_EQ(f.window(), (TimeRange{L(2025, 3, 4, 6), L(2025, 3, 4, 18)}));
    EXPECT_EQ(f.shiftType(), ShiftType::day);
    EXPECT_EQ(shell_->scrubTime(), L(2025, 3, 4, 9, 15));
}

TEST_F(MachineHoursControllerTest, OpeningTheLogsheetAtAHoleOwesAFreshReadOfItsShift) {
    permissions_.grant("logsheet.read");
    both(QList<Site>{siteRow(kNorth, "NPIT")});
    const Shift night = shiftRow(kNorth, QDate(2025, 3, 3), ShiftKind::night);
    serverOnly(QList<Shift>{night});
    auto mh = make();
    mh->anchor = QDate(2025, 3, 3);
    mh->period = MhPeriod::day;
    mh->mirror();
    testing::awaited(mh->hydrateWindow());
    // The shift has just been read and would be skipped for the next 300 seconds, although hours
    // may now be filled in on the logsheet.
    ASSERT_TRUE(mh->hoursReadAt().contains(night.id));
    const int generation = mh->readGeneration();
    MeterHole hole;
    hole.shift = night;
    hole.firstHour = L(2025, 3, 3, 21);
    mh->openLogsheetAt(hole);
    // A new generation makes a read that is still under way an old one; the removed stamp and the
    // debt below lead to a fresh read on return.
    EXPECT_EQ(mh->readGeneration(), generation + 1);
    EXPECT_FALSE(mh->hoursReadAt().contains(night.id));
    EXPECT_TRUE(mh->refreshOwed());
}

TEST_F(MachineHoursControllerTest, MetersForAMachinePassAShiftOrARangeOnlyForAFallbackWindow) {
    both(QList<Site>{siteRow(kNorth, "NPIT")});
    const Shift night = shiftRow(kNorth, QDate(2025, 3, 4), ShiftKind::night);  // ended 5 Mar 06:00
    both(QList<Shift>{shiftRow(kNorth, QDate(2025, 3, 3), ShiftKind::day), night});
    auto mh = make();
    mh->mirror();
    mh->anchor = QDate(2025, 3, 3);
    mh->period = MhPeriod::day;  // a whole counted day
    mh->openMetersFor("ex01");
    // This controller was not initialised, so it does not take the intent, which stays in the
    // shell to be looked at.
    ASSERT_TRUE(shell_->machineHoursIntent().has_value());
    EXPECT_EQ(shell_->machineHoursIntent()->machineId, QString("ex01"));
    EXPECT_EQ(shell_->machineHoursIntent()->section, S::meters);
    // A whole counted day can be named by period and day, so no range is needed.
    EXPECT_FALSE(shell_->machineHoursIntent()->range.has_value());

    mh->anchor = QDate(2025, 3, 5);  // today: nothing counted yet, the last whole shift instead
    // At 10:40 on 5 March the day is unfinished, so the count falls back to the last whole shift,
    // 18:00 to 06:00.
    ASSERT_TRUE(mh->counted().fallback);
    mh->openMetersFor("ex01");
    EXPECT_EQ(shell_->machineHoursIntent()->range, (TimeRange{L(2025, 3, 4, 18), L(2025, 3, 5, 6)}));
    EXPECT_EQ(shell_->filter().period(), RulerPeriod::shift);  // the shift was passed

    // The range sent is the same, but without the shift itself the shell can only show it as a
    // custom period.
    mh->shifts = QList<Shift>{};  // no such shift loaded: the counted range
    mh->openMetersFor("ex01");
    EXPECT_EQ(shell_->machineHoursIntent()->range, (TimeRange{L(2025, 3, 4, 18), L(2025, 3, 5, 6)}));
    EXPECT_EQ(shell_->filter().period(), RulerPeriod::custom);
}

TEST_F(MachineHoursControllerTest, TheBindingRegistersAControllerThatLoadsAndLeavesWithThePage) {
    // Without a shell of its own the controller finds the registered one.
    ShellPorts ports;
    ports.permissions = &permissions_;
    ports.scheduler = &scheduler_;
    ports.clock = [this] { return start_; };
    ports.tickClock = false;
    // Must be registered before the binding runs, because the controller is built with the shell
    // found here.
    Registry::instance().put<ShellController>(std::make_unique<ShellController>(ports));
    {
        BindingScope scope(Registry::instance(), "/machine-hours");
        MachineHoursBinding binding;
        binding.dependencies(scope);
        auto& mh = Registry::instance().find<MachineHoursController>();
        EXPECT_FALSE(mh.loading());
        // Closing the scope stands for leaving the page, and the controller goes with it.
        scope.close();
        EXPECT_FALSE(Registry::instance().isRegistered<MachineHoursController>());
    }
    // The fixture's TearDown does not remove a shell, so this one has to be taken out here. It
    // also borrows the fixture's permissions and scheduler, which end with the test.
    Registry::instance().remove<ShellController>({}, true);
}

}  // namespace
}  // namespace qrd
