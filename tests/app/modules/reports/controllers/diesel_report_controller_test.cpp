// The diesel report controller over a mirror in a temporary folder, memory
// preferences and the shell in virtual time on North Pit with the reports
// shown; the clock stands at 10:40 on 5 March 2026 unless a test moves it.
#include "app/modules/reports/controllers/diesel_report_controller.h"

#include <gtest/gtest.h>

#include <QPromise>

#include "app/core/preferences.h"
#include "app/data/services/auth_service.h"
#include "app/modules/diesel/diesel_holder_preference.h"
#include "app/modules/reports/diesel_report_text.h"
#include "fakes/fake_http_client.h"
#include "support/await_future.h"
#include "support/log_capture.h"
#include "tests/app/modules/reports/controllers/report_controller_fixture.h"

namespace qrd::test {
namespace {

using qrd::testing::awaitResult;

// Rows point at each other by these ids, while the shell's filter and the labels use the site
// codes NPIT and SPIT. A test therefore switches site by code and looks up shifts, tanks and
// preferences by id.
const QString kNorth = QStringLiteral("site-n");
const QString kSouth = QStringLiteral("site-s");
const QString kOrg = QStringLiteral("org-1");

// Wall-clock time in March 2026 for the controller's clock and windows; at() gives the same moment
// as an Instant for rows. local(5, 10, 40) and at(5, 10, 40) name the same minute.
QDateTime local(int day, int hour, int minute = 0) { return QDateTime(QDate(2026, 3, day), QTime(hour, minute)); }
Instant at(int day, int hour, int minute = 0) { return Instant::local(2026, 3, day, hour, minute); }
// A day of February 2026 as a March day counted back (0 is 28 February).
Instant atFeb(int day, int hour) { return Instant::local(2026, 2, day, hour); }

// The day starts at 06:00 with 12-hour shifts, which must agree with the 06:00 and 18:00 starts
// that shiftRow writes. The production-day expectations rest on this hour.
Site siteRow(const QString& id, const QString& code) {
    Site s;
    s.id = id;
    s.orgId = kOrg;
    s.code = code;
    s.name = code;
    s.dayStartHour = 6;
    s.shiftHours = 12;
    s.isActive = true;
    return s;
}

// "n-<day>-day" / "n-<day>-night" of North Pit on March `day`.
QString shiftId(int day, ShiftKind kind, const QString& site = kNorth) {
    // The day shift of 5 March at North Pit comes out as "site-n-5-day". The site is part of the
    // id, so both pits can have a shift of the same day and kind.
    return QStringLiteral("%1-%2-%3").arg(site).arg(day).arg(kind == ShiftKind::day ? "day" : "night");
}

Shift shiftRow(int day, ShiftKind kind, const QString& site = kNorth) {
    Shift s;
    s.id = shiftId(day, kind, site);
    s.orgId = kOrg;
    s.siteId = site;
    // The date is that of the day the shift starts, also for a night shift that ends the next
    // morning.
    s.shiftDate = Instant::localMidnight(QDate(2026, 3, day));
    s.shiftType = kind;
    s.crew = kind == ShiftKind::day ? CrewCode::A : CrewCode::B;
    // A night shift of 4 March runs from 18:00 that day to 06:00 on 5 March. Adding seconds to the
    // start carries it over midnight without any date arithmetic here.
    const Instant start = at(day, kind == ShiftKind::day ? 6 : 18);
    s.startsAt = start.toUtc();
    s.endsAt = start.addSecs(12 * 3600).toUtc();
    s.status = ShiftStatus::closed;
    return s;
}

DieselTank tankRow(const QString& id, const QString& site, const QString& code) {
    DieselTank t;
    t.id = id;
    t.orgId = kOrg;
    t.siteId = site;
    t.code = code;
    t.name = QStringLiteral("Main tank");
    t.capacityL = 20000;
    return t;
}

Machine machineRow(const QString& id, const QString& fleet, MachineClass cls) {
    Machine m;
    m.id = id;
    m.orgId = kOrg;
    m.siteId = kNorth;
    m.fleetNo = fleet;
    m.machineClass = cls;
    m.active = true;
    return m;
}

// The requisition number may be left out, and createdAt is not set here: a sheet without a known
// shift, a fill or a creation time has nothing to be sorted by.
DieselSheet sheetRow(const QString& id, const QString& shift, std::optional<QString> tank, std::optional<qint64> req) {
    DieselSheet s;
    s.id = id;
    s.orgId = kOrg;
    s.siteId = kNorth;
    s.shiftId = shift;
    s.tankId = tank;
    // A sheet draws from either a tank or a bowser. Passing no tank puts it on DB01, so each
    // caller with nullopt gets a sheet of holder "machine:db1".
    if (!tank) s.bowserId = QStringLiteral("db1");
    s.requisitionNo = req;
    // This user's full name is only spaces in standardPit, so the sheets' "captured by" has to
    // fall back to the email address.
    s.capturedBy = QStringLiteral("u-blank");
    return s;
}

DieselMovement issueRow(const QString& id, const QString& sheet, const QString& machine, double litres, Instant when) {
    DieselMovement m;
    m.id = id;
    m.orgId = kOrg;
    m.siteId = kNorth;
    // No served shift has this id, so a right result can only come from the sheet's shift or from
    // the time of the issue.
    m.shiftId = QStringLiteral("x");
    m.sheetId = sheet;
    m.kind = DieselMoveKind::issue;
    m.toMachineId = machine;
    m.litres = litres;
    m.issuedAt = when.toUtc();
    m.capturedBy = QStringLiteral("u-clerk");
    m.capturedAt = when.toUtc();
    return m;
}

MachineShiftHours hoursRow(const QString& shift, const QString& machine, double hours) {
    MachineShiftHours h;
    // The id joins shift and machine, so a list of ids shows which shift each row was read for, as
    // in "site-n-5-day|ex1".
    h.id = shift + u'|' + machine;
    h.shiftId = shift;
    h.siteId = kNorth;
    h.machineId = machine;
    h.hoursWorked = hours;
    return h;
}

template <class R>
QStringList idsOf(const QList<R>& rows) {
    // The order of the rows is kept, so comparing the result with a list checks the sorting as
    // well as the contents.
    QStringList out;
    for (const auto& r : rows) out << r.id;
    return out;
}

// Machine-hours reads that wait until the test lets them end, in any order.
class HeldHours {
public:
    // What each shift's read gives. A held read looks its rows up when it is released, not when it
    // was asked, so a test can change them in between.
    QHash<QString, QList<MachineShiftHours>> rows;
    // Shifts in the order they were asked for, with repeats, and including the reads that fail or
    // end at once.
    QStringList asked;
    bool hold = true;
    // Wins over hold: a failing read ends at once and never joins the waiting ones.
    bool fail = false;

    ShiftHoursRead read() {
        // The returned function keeps a pointer to this object, so the object must outlive each
        // controller that was given it.
        return [this](const QString& shift) -> QFuture<QList<MachineShiftHours>> {
            asked << shift;
            if (fail) return failedFuture<QList<MachineShiftHours>>(std::make_exception_ptr(std::runtime_error("disk I/O error")));
            if (!hold) return readyFuture(rows.value(shift));
            // A QPromise can be moved but not copied. The shared pointer lets the list keep it
            // while the caller holds its future.
            auto p = std::make_shared<QPromise<QList<MachineShiftHours>>>();
            p->start();
            pending_.append({shift, p});
            return p->future();
        };
    }
    // Lets every waiting read of these shifts end, and those they start.
    void release(const QSet<QString>& shifts) {
        // Finishing a read can run code that asks for the next shift and appends to the list. The
        // scan therefore starts again from the front after each one and stops only when a whole
        // pass finds nothing to release.
        for (bool any = true; any;) {
            any = false;
            for (qsizetype i = 0; i < pending_.size(); ++i) {
                if (!shifts.contains(pending_[i].first)) continue;
                // The entry leaves the list before its promise is finished, so a read started by
                // the finish never meets it again.
                auto [shift, p] = pending_.takeAt(i);
                p->addResult(rows.value(shift));
                p->finish();
                any = true;
                break;
            }
        }
        // Gives work that the finished reads posted to the event loop a chance to run, and work
        // posted by that work too, before the test looks at the controller.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    qsizetype waiting() const { return pending_.size(); }

private:
    QList<std::pair<QString, std::shared_ptr<QPromise<QList<MachineShiftHours>>>>> pending_;
};

class DieselReportTest : public ReportControllerFixture {
protected:
    // The controller gets only a pointer to this store, so several controllers made in one test
    // share what is written to it.
    MemoryPreferences prefs_;
    // With this flag the copied texts have "\r\n" line ends. A test that needs "\n" passes its own
    // writer to make().
    std::shared_ptr<fakes::FakeClipboardWriter> writer_ =
        std::make_shared<fakes::FakeClipboardWriter>(ClipboardFlags{.windowsLineEndings = true});
    HeldHours held_;

    // North Pit: tank T1 and the bowser DB01, shifts from 26 February to 5
    // March, T1's sheets of 4 March (day, night) and 5 March (day), DB01's
    // two sheets of 5 March's day shift and three whose shift is unknown;
    // South Pit's tank T9 with one sheet.
    void standardPit() {
        // Call this before make(), which by default already runs the first load over these rows.
        serve(QList<Site>{siteRow(kNorth, QStringLiteral("NPIT")), siteRow(kSouth, QStringLiteral("SPIT"))});
        serve(QList<DieselTank>{tankRow("t1", kNorth, "T1"), tankRow("t9", kSouth, "T9")});
        // The bowser is a machine, not a tank, so as a holder its key is "machine:db1" while the
        // tank's is "tank:t1".
        serve(QList<Machine>{machineRow("db1", "DB01", MachineClass::diesel_bowser),
                             machineRow("ex1", "EX01", MachineClass::excavator),
                             machineRow("ad1", "AD01", MachineClass::adt)});
        QList<Shift> shifts;
        for (int d = 1; d <= 5; ++d) shifts << shiftRow(d, ShiftKind::day) << shiftRow(d, ShiftKind::night);
        // shiftRow knows March days only, so a March row is made first and its id, date and times
        // are replaced. 27 February is the first of the seven days that end on 5 March.
        Shift feb = shiftRow(1, ShiftKind::day);
        feb.id = QStringLiteral("feb-27-day");
        feb.shiftDate = Instant::localMidnight(QDate(2026, 2, 27));
        feb.startsAt = atFeb(27, 6).toUtc();
        feb.endsAt = atFeb(27, 18).toUtc();
        shifts << feb << shiftRow(5, ShiftKind::day, kSouth);
        serve(shifts);
        AppUser clerk;
        clerk.id = "u-clerk";
        clerk.email = "clerk@kestrel.test";
        // Spaces around one name and nothing but spaces in the other: the second counts as no
        // name.
        clerk.fullName = " Sipho Dlamini ";
        AppUser blank;
        blank.id = "u-blank";
        blank.email = "blank@kestrel.test";
        blank.fullName = "  ";
        serve(QList<AppUser>{clerk, blank});
        // Its shift id is not among the served shifts. It was created at 09:00, but its fill m5 is
        // at 05:00, so the two possible sorting times give different places.
        DieselSheet unknownWithFill = sheetRow("s-db-x", "gone", std::nullopt, 30);
        unknownWithFill.createdAt = at(5, 9).toUtc();
        DieselSheet unknownCreated = sheetRow("s-db-y", "gone", std::nullopt, std::nullopt);
        unknownCreated.createdAt = at(4, 7).toUtc();
        DieselSheet south = sheetRow("s-t9", shiftId(5, ShiftKind::day, kSouth), QString("t9"), 1);
        south.siteId = kSouth;
        // Served in another order than the tests expect, so the order must come from the
        // controller. s-db-5d and s-db-5d-b share a shift and differ only in requisition, 20 and
        // 21.
        serve(QList<DieselSheet>{sheetRow("s-t1-4d", shiftId(4, ShiftKind::day), QString("t1"), 10),
                                 sheetRow("s-t1-4n", shiftId(4, ShiftKind::night), QString("t1"), 11),
                                 sheetRow("s-t1-5d", shiftId(5, ShiftKind::day), QString("t1"), 12),
                                 sheetRow("s-db-5d", shiftId(5, ShiftKind::day), std::nullopt, 20),
                                 sheetRow("s-db-5d-b", shiftId(5, ShiftKind::day), std::nullopt, 21), unknownWithFill,
                                 unknownCreated, sheetRow("s-db-z", "gone", std::nullopt, std::nullopt), south});
        DieselMovement southFill = issueRow("m-s", "s-t9", "ex1", 10, at(5, 7));
        southFill.siteId = kSouth;
        // By production day from 06:00, 5 March has m1 and m2, 200 + 100 = 300 litres. 4 March has
        // m3, m4 and m5, 300 + 400 + 50 = 750 litres, because 05:00 on 5 March still belongs to
        // it. The South Pit fill must appear in neither.
        serve(QList<DieselMovement>{issueRow("m1", "s-t1-5d", "ex1", 200, at(5, 7, 5)),
                                    issueRow("m2", "s-t1-5d", "ad1", 100, at(5, 8, 10)),
                                    issueRow("m3", "s-t1-4n", "ex1", 300, at(4, 20)),
                                    issueRow("m4", "s-t1-4d", "ex1", 400, at(4, 9)),
                                    issueRow("m5", "s-db-x", "ad1", 50, at(5, 5)), southFill});
        // Only EX01 has hours, and only in two day shifts: 4 on 5 March and 10 on 4 March. Reads
        // of the other shifts give empty lists.
        held_.rows.insert(shiftId(5, ShiftKind::day), {hoursRow(shiftId(5, ShiftKind::day), "ex1", 4)});
        held_.rows.insert(shiftId(4, ShiftKind::day), {hoursRow(shiftId(4, ShiftKind::day), "ex1", 10)});
        // Reads end at once from here on. A test that wants them to wait sets hold again after
        // this call.
        held_.hold = false;
    }

    // With init false the test calls onInit itself and can look at the controller before anything
    // is loaded. An empty writer or sink stands for the fixture's own.
    std::unique_ptr<DieselReportController> make(bool init = true, std::shared_ptr<ClipboardWriter> writer = {},
                                                 std::shared_ptr<ReportSink> sink = {}) {
        DieselReportSeams seams;
        seams.registry = &registry_;
        seams.scheduler = &scheduler_;
        // Reads clockNow_ at each call, so a test can move the clock after the controller is made.
        seams.clock = [this] { return clockNow_; };
        seams.preferences = &prefs_;
        seams.hoursOf = held_.read();
        auto c = std::make_unique<DieselReportController>(writer ? writer : writer_, sink ? sink : sink_, seams);
        if (init) {
            c->onInit();
            settle();
        }
        return c;
    }

    // North Pit only, both shifts of the day: the hours of a period are read shift by shift, so
    // releasing just the first would leave the next one waiting.
    static QSet<QString> shiftsOf(int day) { return {shiftId(day, ShiftKind::day), shiftId(day, ShiftKind::night)}; }
};

// ---- loading ------------------------------------------------------------------

TEST_F(DieselReportTest, APageOpenedBeforeTheFirstLoadEndsFindsItLoading) {
    standardPit();
    held_.hold = true;
    auto c = make(false);
    // The controller counts as loading from the start, so a page shown before onInit does not take
    // the empty lists for an empty site. No hours have been asked for yet, so hoursLoading is
    // still false.
    EXPECT_TRUE(c->loading());
    EXPECT_FALSE(c->hoursLoading());
    EXPECT_EQ(c->period(), DieselPeriod::today);
    EXPECT_TRUE(c->markers());
    EXPECT_TRUE(c->sheets().isEmpty());
    EXPECT_FALSE(c->sheetReport());
    // The code comes from the shell's filter, since no site has been read yet.
    EXPECT_EQ(c->lastSiteCode(), "NPIT");

    c->onInit();
    settle();
    EXPECT_TRUE(c->loading()) << "the load waits for the machine hours";
    EXPECT_TRUE(c->hoursLoading());
    EXPECT_TRUE(c->loadRunning());
    // Three sheets of T1 and five of DB01. They can be read already although the load is still
    // waiting for hours.
    EXPECT_EQ(c->sheets().size(), 8) << "North Pit's sheets only";
    // A second caller shares the load in flight.
    QFuture<void> second = c->load();
    EXPECT_FALSE(second.isFinished());
    // The night shift is missing because its read is asked for only after the day shift's has
    // ended.
    EXPECT_EQ(held_.asked, QStringList{shiftId(5, ShiftKind::day)}) << "one read, not two";
    held_.release(shiftsOf(5));
    EXPECT_TRUE(second.isFinished());
    EXPECT_FALSE(c->loading());
    EXPECT_FALSE(c->hoursLoading());
    EXPECT_FALSE(c->loadRunning());
    // One row for two shifts read: the night shift has none.
    EXPECT_EQ(idsOf(c->hours()), QStringList{shiftId(5, ShiftKind::day) + "|ex1"});
    // Once it has ended, the next load is a new one.
    clockNow_ = local(5, 11);
    c->load();
    settle();
    // The new time is visible while this load still waits for its hours, so the clock is read
    // before them.
    EXPECT_EQ(c->now(), local(5, 11));
    held_.release(shiftsOf(5));
}

TEST_F(DieselReportTest, ASiteChangedElsewhereClearsThePicksAndLoadsWhenReportsShowAgain) {
    standardPit();
    // Written before the controller exists, because the remembered holder is read while loading.
    DieselHolderPreference::write(kNorth, "machine:db1", &prefs_);
    auto c = make();
    ASSERT_EQ(c->preferredHolderKey(), QString("machine:db1"));
    // The holder goes first: changing it clears the picked sheet, so the other order would lose
    // the pick.
    c->pickedHolderKey = QString("tank:t1");
    c->pickedSheetId = QString("s-t1-4n");
    ASSERT_EQ(c->sheet()->id, "s-t1-4n");

    shell_->goTo(NavId::downtime);
    settle();
    clockNow_ = local(5, 12);
    showSite(QStringLiteral("SPIT"));
    settle();
    EXPECT_EQ(c->pickedHolderKey(), std::nullopt);
    EXPECT_EQ(c->pickedSheetId(), std::nullopt);
    EXPECT_EQ(c->preferredHolderKey(), std::nullopt);
    EXPECT_EQ(c->now(), local(5, 10, 40)) << "no load while another destination is shown";
    // The lists still hold North Pit's rows. Only the picks and the remembered holder follow the
    // new site at once.
    EXPECT_EQ(idsOf(c->tanks()), QStringList{"t1"});
    // A filter change that keeps the site does nothing.
    c->pickedHolderKey = QString("tank:t9");
    // A new filter with the same site code. The pick made just above is what shows whether it was
    // taken for a change of site.
    shell_->changeFilter(shell_->filter().copyWith({.site = MineSite{"SPIT", "South Pit"}}));
    settle();
    EXPECT_EQ(c->pickedHolderKey(), QString("tank:t9"));

    shell_->goTo(NavId::reports);
    settle();
    // The clock was moved to 12:00 before the site changed, so seeing it only now shows that
    // coming back to the reports started the load.
    EXPECT_EQ(c->now(), local(5, 12));
    EXPECT_EQ(idsOf(c->tanks()), QStringList{"t9"});
    EXPECT_EQ(c->siteCode(), "SPIT");
    EXPECT_EQ(c->sheet()->id, "s-t9");
}

TEST_F(DieselReportTest, AFailedLoadKeepsWhatWasReadAndTheNextLoadClearsItsError) {
    standardPit();
    auto c = make();
    ASSERT_EQ(c->error(), std::nullopt);
    // The sheets are read before the movements, so the load fails with the new sheets already
    // taken over and the movements still those of the load before.
    hideMirrorTable<DieselMovement>(true);
    // A then() step runs only when its future carries no exception. Getting true back shows that a
    // failed load still ends normally and reports through error().
    awaitResult(c->load().then([] { return true; }));
    ASSERT_TRUE(c->error().has_value());
    EXPECT_FALSE(c->loading());
    EXPECT_EQ(c->sheets().size(), 8) << "read before the failure";
    // m1 to m5; the sixth movement is South Pit's.
    EXPECT_EQ(c->movements().size(), 5) << "the last read's movements stay";
    hideMirrorTable<DieselMovement>(false);
    c->load();
    settle();
    EXPECT_EQ(c->error(), std::nullopt);
}

TEST_F(DieselReportTest, WithoutARepositoryNothingIsRead) {
    // Closed before the controller is made, so its first load already finds no repository. That
    // load must still end, or the page would show loading for good.
    AppRepository::close();
    auto c = make();
    EXPECT_FALSE(c->loading());
    EXPECT_TRUE(c->sites().isEmpty());
    EXPECT_FALSE(c->sheetReport());
    EXPECT_FALSE(c->summaryReport());
    EXPECT_EQ(c->siteCode(), "NPIT") << "the shell filter's site name";
}

// ---- holder and sheet ---------------------------------------------------------

TEST_F(DieselReportTest, TheHolderIsThePickedThenTheRememberedThenTheFirst) {
    standardPit();
    struct Case {
        const char* name;
        std::optional<QString> stored, picked;
        QString holder;
    };
    // A key that matches no holder is passed over, not an error: the choice goes on to the next
    // source and ends at the first holder, here tank T1.
    const Case cases[] = {
        {"nothing chosen", std::nullopt, std::nullopt, "tank:t1"},
        {"remembered by the diesel page", "machine:db1", std::nullopt, "machine:db1"},
        {"picked over remembered", "machine:db1", "tank:t1", "tank:t1"},
        {"a pick that matches nothing", std::nullopt, "tank:gone", "tank:t1"},
        {"a pick that matches nothing, remembered", "machine:db1", "tank:gone", "machine:db1"},
        {"a remembered key that matches nothing", "machine:gone", std::nullopt, "tank:t1"},
    };
    for (const Case& k : cases) {
        // The cases share one store. Without the removal, the key written for "picked over
        // remembered" would still be there in the next case and give DB01 where T1 is expected.
        if (k.stored) DieselHolderPreference::write(kNorth, *k.stored, &prefs_);
        else prefs_.remove(DieselHolderPreference::keyFor(kNorth));
        auto c = make();
        c->pickedHolderKey = k.picked;
        ASSERT_TRUE(c->holder()) << k.name;
        EXPECT_EQ(c->holder()->key(), k.holder) << k.name;
    }
}

TEST_F(DieselReportTest, PickingAHolderClearsThePickedSheetAndAStrangeSheetFallsBackToTheNewest) {
    standardPit();
    auto c = make();
    ASSERT_EQ(c->holders().size(), 2);
    EXPECT_EQ(c->sheet()->id, "s-t1-5d") << "T1's newest sheet";
    c->pickedSheetId = QString("s-t1-4n");
    EXPECT_EQ(c->sheet()->id, "s-t1-4n");
    c->pickedHolderKey = QString("machine:db1");
    EXPECT_EQ(c->pickedSheetId(), std::nullopt);
    EXPECT_EQ(c->sheet()->id, "s-db-5d-b");
    // The pick is T1's sheet while DB01 is the holder. sheet() looks only among the holder's own
    // sheets and so gives the newest of those.
    c->pickedSheetId = QString("s-t1-4n");
    EXPECT_EQ(c->sheet()->id, "s-db-5d-b") << "not one of DB01's sheets";
}

TEST_F(DieselReportTest, SheetsAreNewestFirstByShiftElseByFirstFillOrCreation) {
    standardPit();
    auto c = make();
    const QList<DieselHolder> holders = c->holders();
    // The night shift of 4 March starts later than its day shift and so comes before it.
    EXPECT_EQ(idsOf(c->sheetsOf(holders[0])), (QStringList{"s-t1-5d", "s-t1-4n", "s-t1-4d"}));
    // Two sheets of one shift: the higher requisition first; a sheet whose
    // shift is unknown by its first fill (05:00), not its creation (09:00);
    // one without fills by its creation; one with neither last.
    EXPECT_EQ(idsOf(c->sheetsOf(holders[1])), (QStringList{"s-db-5d-b", "s-db-5d", "s-db-x", "s-db-y", "s-db-z"}));

    const auto sheets = c->sheetsOf(holders[1]);
    // Each part of the label drops out when it is unknown: s-db-x has a requisition but no shift,
    // and s-db-y has neither, which leaves the plain word.
    EXPECT_EQ(c->sheetLabel(sheets[0]), QStringLiteral("05/03 Day \u00B7 Req 21"));
    EXPECT_EQ(c->sheetLabel(sheets[2]), "Req 30");
    EXPECT_EQ(c->sheetLabel(sheets[3]), "Sheet");
    EXPECT_EQ(c->sheetLabel(c->sheetsOf(holders[0])[1]), QStringLiteral("04/03 Night \u00B7 Req 11"));
    EXPECT_EQ(c->shiftOf(sheets[2]), std::nullopt);
}

TEST_F(DieselReportTest, TheSheetReportNamesItsShiftAndPeople) {
    standardPit();
    auto c = make();
    c->pickedSheetId = QString("s-t1-4n");
    const auto r = c->sheetReport();
    ASSERT_TRUE(r);
    // The kind of shift and its crew; shiftRow gives night shifts crew B.
    EXPECT_EQ(r->shiftLabel, "Night B");
    // The day the shift starts, although it ends on 5 March.
    EXPECT_EQ(r->shiftDate, Instant::local(2026, 3, 4));
    EXPECT_EQ(r->siteCode, "NPIT");
    EXPECT_EQ(r->capturedBy, QString("blank@kestrel.test")) << "a blank name gives the address";
    EXPECT_EQ(r->asOf, at(5, 10, 40));
    // Only m3 is on this sheet. EX01's fills on other sheets stay out.
    ASSERT_EQ(r->rows.size(), 1);
    EXPECT_EQ(r->rows[0].fleet, "EX01");

    c->pickedHolderKey = QString("machine:db1");
    c->pickedSheetId = QString("s-db-x");
    const auto unknown = c->sheetReport();
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->shiftLabel, "Shift");
    EXPECT_EQ(unknown->shiftDate, std::nullopt);
}

// ---- periods and the summary ----------------------------------------------------

TEST_F(DieselReportTest, ThePeriodsRunOverProductionDays) {
    standardPit();
    struct Case {
        QDateTime now;
        DieselPeriod period;
        QDate today;
        QDateTime start, end;
        QString label;
    };
    // At 05:30 the day that started at 06:00 on 4 March is still running, so "today" is the 4th.
    // The last seven days end with today's end, 06:00 on 6 March, and start seven days earlier, on
    // 27 February. The label names the last day covered, 05/03, not the date on which the window
    // ends.
    const Case cases[] = {
        {local(5, 5, 30), DieselPeriod::today, QDate(2026, 3, 4), local(4, 6), local(5, 6),
         QStringLiteral("Today \u00B7 04/03/2026")},
        {local(5, 10, 40), DieselPeriod::today, QDate(2026, 3, 5), local(5, 6), local(6, 6),
         QStringLiteral("Today \u00B7 05/03/2026")},
        {local(5, 10, 40), DieselPeriod::yesterday, QDate(2026, 3, 5), local(4, 6), local(5, 6),
         QStringLiteral("Yesterday \u00B7 04/03/2026")},
        {local(5, 10, 40), DieselPeriod::last7, QDate(2026, 3, 5), QDateTime(QDate(2026, 2, 27), QTime(6, 0)),
         local(6, 6), QStringLiteral("27/02/2026 \u2013 05/03/2026")},
    };
    for (const Case& k : cases) {
        clockNow_ = k.now;
        auto c = make();
        // Setting the period starts a read of its shifts' hours, so the test settles before it
        // looks at the summary.
        c->period = k.period;
        settle();
        EXPECT_EQ(c->productionToday(), k.today) << k.label.toStdString();
        EXPECT_EQ(c->window(), (TimeRange{k.start, k.end})) << k.label.toStdString();
        EXPECT_EQ(c->periodLabel(), k.label);
        EXPECT_EQ(c->summaryReport()->periodLabel, k.label);
    }
    EXPECT_EQ(labelOf(DieselPeriod::today), "Today");
    EXPECT_EQ(labelOf(DieselPeriod::yesterday), "Yesterday");
    EXPECT_EQ(labelOf(DieselPeriod::last7), "Last 7 days");
    EXPECT_EQ(labelOf(DieselReportKind::sheet), "Shift Diesel Issues");
    EXPECT_EQ(labelOf(DieselReportKind::summary), "Diesel Summary");
    EXPECT_EQ(catalogueIdOf(DieselReportKind::sheet), "diesel-sheet");
    EXPECT_EQ(catalogueIdOf(DieselReportKind::summary), "diesel-summary");
}

TEST_F(DieselReportTest, TheSummaryTakesThePeriodsShiftsAndHoursOnly) {
    standardPit();
    auto c = make();
    EXPECT_EQ(idsOf(c->periodShifts()), (QStringList{shiftId(5, ShiftKind::day), shiftId(5, ShiftKind::night)}));
    auto today = c->summaryReport();
    ASSERT_TRUE(today);
    // EX01 and AD01 both took fuel. AD01 is listed although it has no hours row.
    ASSERT_EQ(today->burns.size(), 2);
    EXPECT_EQ(today->burns[0].fleetNo, "EX01");
    EXPECT_EQ(today->burns[0].hours, 4.0);
    EXPECT_EQ(today->totals.issuedL, 300) << "05:00 on 5 March is yesterday's production day";

    c->period = DieselPeriod::yesterday;
    settle();
    // The first two reads were today's day and night shifts, made by the first load.
    EXPECT_EQ(held_.asked.mid(2), (QStringList{shiftId(4, ShiftKind::day), shiftId(4, ShiftKind::night)}));
    EXPECT_EQ(idsOf(c->hours()), (QStringList{shiftId(5, ShiftKind::day) + "|ex1", shiftId(4, ShiftKind::day) + "|ex1"}))
        << "rows of periods seen earlier stay";
    const auto yesterday = c->summaryReport();
    // 300 + 400 + 50 litres: m5 is counted by its time, 05:00 on 5 March, even though its sheet's
    // shift is unknown.
    EXPECT_EQ(yesterday->totals.issuedL, 750);
    // hours() now also holds the 4 hours of 5 March; summing every row would give 14 here.
    EXPECT_EQ(yesterday->burns[0].hours, 10.0) << "only the period's rows";

    c->period = DieselPeriod::last7;
    settle();
    // Ten shifts from 1 to 5 March and the one of 27 February.
    EXPECT_EQ(c->periodShifts().size(), 11) << "27 February to 5 March, South Pit's left out";
    // 4 hours on 5 March and 10 on 4 March, both now inside the period.
    EXPECT_EQ(c->summaryReport()->burns[0].hours, 14.0);
}

TEST_F(DieselReportTest, OnlyTheLatestHoursReadAssignsItsRows) {
    standardPit();
    auto c = make();
    ASSERT_EQ(idsOf(c->hours()), QStringList{shiftId(5, ShiftKind::day) + "|ex1"});
    // Set only after the first load has ended, so just the reads started below will wait.
    held_.hold = true;
    // The user goes to yesterday, then back to today, while the first read
    // is still going.
    c->period = DieselPeriod::yesterday;
    c->period = DieselPeriod::today;
    // One for the first load and one for each of the two period changes. A read compares its own
    // number with the latest when it ends.
    EXPECT_EQ(c->hoursGeneration(), 3);
    EXPECT_TRUE(c->hoursLoading());
    // 5 hours where the first load found 4, so the check below can tell newly read rows from the
    // old ones.
    held_.rows[shiftId(5, ShiftKind::day)] = {hoursRow(shiftId(5, ShiftKind::day), "ex1", 5)};
    held_.release(shiftsOf(5));
    EXPECT_FALSE(c->hoursLoading()) << "the latest read ended";
    ASSERT_EQ(c->hours().size(), 1);
    EXPECT_EQ(c->hours()[0].hoursWorked, 5.0);
    // The older read ends last: its rows are dropped.
    held_.release(shiftsOf(4));
    EXPECT_FALSE(c->hoursLoading());
    EXPECT_EQ(idsOf(c->hours()), QStringList{shiftId(5, ShiftKind::day) + "|ex1"});
    EXPECT_EQ(c->summaryReport()->burns[0].hours, 5.0);
    EXPECT_EQ(c->summaryReport()->periodLabel, QStringLiteral("Today \u00B7 05/03/2026"));

    // The other way round: the older one ends first and ends nothing.
    c->period = DieselPeriod::yesterday;
    c->period = DieselPeriod::last7;
    // Ends only the read for yesterday. The one for seven days is waiting on a shift of an earlier
    // day and keeps the loading flag set.
    held_.release(shiftsOf(4));
    EXPECT_TRUE(c->hoursLoading()) << "a later read still runs";
    EXPECT_EQ(c->hours().size(), 1);
    // From here each further read ends at once, so releasing the one that waits lets the whole
    // chain of shifts run through.
    held_.hold = false;
    // All eleven shifts of the period, so the test does not depend on which one is being waited
    // for.
    held_.release({shiftId(1, ShiftKind::day), shiftId(1, ShiftKind::night), shiftId(2, ShiftKind::day),
                   shiftId(2, ShiftKind::night), shiftId(3, ShiftKind::day), shiftId(3, ShiftKind::night),
                   shiftId(4, ShiftKind::day), shiftId(4, ShiftKind::night), shiftId(5, ShiftKind::day),
                   shiftId(5, ShiftKind::night), "feb-27-day"});
    EXPECT_FALSE(c->hoursLoading());
    EXPECT_EQ(held_.waiting(), 0);
}

TEST_F(DieselReportTest, AFailedHoursReadIsLoggedAndKeepsTheRows) {
    standardPit();
    auto c = make();
    const QList<MachineShiftHours> before = c->hours();
    // Set after the first load, so there are rows to keep. The capture below has to exist before
    // the period changes, since that is what starts the failing read.
    held_.fail = true;
    LogCapture log;
    c->period = DieselPeriod::yesterday;
    settle();
    EXPECT_EQ(c->hours(), before);
    EXPECT_FALSE(c->hoursLoading());
    EXPECT_TRUE(log.contains("diesel report hours: disk I/O error")) << log.lines().join("\n").toStdString();
}

// ---- texts, copy and markers --------------------------------------------------

TEST_F(DieselReportTest, CopyGivesTrueOnlyForAWrittenConfirmedText) {
    standardPit();
    auto c = make();
    EXPECT_EQ(c->lineEnding(), "\r\n");
    ASSERT_TRUE(c->sheetText());
    EXPECT_TRUE(c->sheetText()->contains("\r\n"));
    EXPECT_EQ(c->textOf(DieselReportKind::summary), c->summaryText());
    EXPECT_TRUE(awaitResult(c->copy(DieselReportKind::sheet)));
    // The writer got the very text that sheetText() gives, with its "\r\n" line ends.
    EXPECT_EQ(writer_->written, QStringList{*c->sheetText()});

    // Windows line ends are left clear here, so this controller uses "\n".
    auto unconfirmed = std::make_shared<fakes::FakeClipboardWriter>(ClipboardFlags{.unconfirmed = true});
    auto u = make(true, unconfirmed);
    EXPECT_EQ(u->lineEnding(), "\n");
    EXPECT_FALSE(awaitResult(u->copy(DieselReportKind::summary)));
    EXPECT_EQ(unconfirmed->written.size(), 1) << "written, but not confirmed";

    auto failing = std::make_shared<fakes::FakeClipboardWriter>();
    failing->fail = true;
    // The failed write comes back as false; the caller has no exception to handle.
    EXPECT_FALSE(awaitResult(make(true, failing)->copy(DieselReportKind::sheet)));

    // Without a report nothing is written.
    showSite(QStringLiteral("XPIT"), QStringLiteral("Extra Pit"));
    settle();
    // No served site has the code XPIT, so there is no holder or sheet to report on.
    EXPECT_FALSE(c->sheetText());
    EXPECT_FALSE(c->summaryText());
    EXPECT_FALSE(awaitResult(c->copy(DieselReportKind::sheet)));
    EXPECT_FALSE(awaitResult(c->copy(DieselReportKind::summary)));
    // Still only the first copy: the two attempts without a report never reached the writer.
    EXPECT_EQ(writer_->written.size(), 1);
}

TEST_F(DieselReportTest, TheMarkersAreTheStoredChoiceUntilTheUserChooses) {
    standardPit();
    // Stored before the controller is made, and the opposite of the default, so false can only
    // come from the store.
    prefs_.setJson(DieselReportController::kMarkersKey, false);
    auto c = make();
    EXPECT_FALSE(c->markers());
    // Taking over the stored value does not count as a choice by the user.
    EXPECT_FALSE(c->markersTouched());
    EXPECT_FALSE(c->sheetText()->contains(QStringLiteral("\u270D")));
    c->setMarkers(true);
    EXPECT_TRUE(c->markersTouched());
    EXPECT_EQ(prefs_.json(DieselReportController::kMarkersKey), QJsonValue(true));
    EXPECT_TRUE(c->sheetText()->contains(QStringLiteral("\u270D unsigned")));

    // A choice made before the stored one arrives stands.
    auto d = make(false);
    d->onInit();
    // When d starts, the store holds true from the choice made on c. A value read at the start and
    // assigned late would turn the markers on again.
    d->setMarkers(false);
    settle();
    EXPECT_FALSE(d->markers());

    // A store that cannot be read is logged and leaves the markers on.
    class Broken final : public Preferences {
    public:
        // Reading and writing both throw, so one store serves for the failed read at the start and
        // for the failed write in setMarkers below.
        std::optional<QString> string(const QString&) const override { throw std::runtime_error("unreadable"); }
        void setString(const QString&, const QString&) override { throw std::runtime_error("read-only"); }
        void remove(const QString&) override {}
    } broken;
    DieselReportSeams seams;
    seams.registry = &registry_;
    seams.scheduler = &scheduler_;
    seams.preferences = &broken;
    LogCapture log;
    // Declared after the broken store it points to, so it is destroyed before it.
    DieselReportController e(writer_, sink_, seams);
    e.onInit();
    settle();
    EXPECT_TRUE(e.markers());
    EXPECT_TRUE(log.contains("diesel report markers: unreadable")) << log.lines().join("\n").toStdString();
    // The choice still holds in memory for this controller, even though it could not be stored.
    e.setMarkers(false);  // a store that cannot keep it says nothing
    EXPECT_FALSE(e.markers());
}

// ---- export ---------------------------------------------------------------------

TEST_F(DieselReportTest, ExportsSaveThroughTheSinkAndCaptureTheChartOnlyForTheSummaryPdf) {
    standardPit();
    auto c = make();
    int charts = 0;
    // Counts how often the chart is asked for and gives no picture, so one capture checks both
    // when it is called and what happens without it.
    const ChartCapture noPicture = [&charts] {
        ++charts;
        return readyFuture(std::optional<QByteArray>{});
    };
    const ReportCapture view = [] { return readyFuture(std::optional<QByteArray>(QByteArray("\x89PNG view"))); };

    const auto pdf = awaitResult(c->exportReport(DieselReportKind::summary, ReportFormat::pdf, noPicture, view));
    ASSERT_TRUE(pdf.has_value()) << "still exported without the chart";
    EXPECT_EQ(charts, 1);
    ASSERT_EQ(sink_->saves.size(), 1);
    EXPECT_TRUE(sink_->saves[0].bytes.startsWith("%PDF"));
    // Site code, report and production day. A sheet's file is named after its holder and shift
    // instead, with the shift's date.
    EXPECT_EQ(sink_->saves[0].fileName, "NPIT diesel summary 2026-03-05.pdf");

    EXPECT_TRUE(awaitResult(c->exportReport(DieselReportKind::summary, ReportFormat::docx, noPicture, view)));
    EXPECT_TRUE(awaitResult(c->exportReport(DieselReportKind::sheet, ReportFormat::pdf, noPicture, view)));
    EXPECT_EQ(charts, 1) << "no chart for a Word file or the sheet";
    // A Word file is a zip package, and those start with "PK".
    EXPECT_TRUE(sink_->saves[1].bytes.startsWith("PK"));
    EXPECT_EQ(sink_->saves[2].fileName, "NPIT diesel T1 2026-03-05 Day.pdf");

    EXPECT_TRUE(awaitResult(c->exportReport(DieselReportKind::sheet, ReportFormat::png, noPicture, view)));
    // For a picture, the bytes from the view capture go to the sink unchanged.
    EXPECT_EQ(sink_->saves[3].bytes, QByteArray("\x89PNG view"));
    EXPECT_EQ(sink_->saves[3].fileName, "NPIT diesel T1 2026-03-05 Day.png");
    // A view that gives no picture saves nothing.
    const ReportCapture blank = [] { return readyFuture(std::optional<QByteArray>{}); };
    EXPECT_FALSE(awaitResult(c->exportReport(DieselReportKind::sheet, ReportFormat::png, noPicture, blank)));
    EXPECT_EQ(sink_->saves.size(), 4);
    EXPECT_FALSE(c->exporting());
}

TEST_F(DieselReportTest, OneExportAtATimeAndNoneWhereNothingCanBeSaved) {
    standardPit();
    auto c = make();
    // The sink keeps the first save waiting, so that export is still running when the second is
    // asked for.
    sink_->hold = true;
    QFuture<std::optional<SavedReport>> first = c->exportReport(DieselReportKind::sheet, ReportFormat::docx);
    settle();
    EXPECT_TRUE(c->exporting());
    // Refused with an empty result, not queued: after the release there is still one save only.
    const auto second = c->exportReport(DieselReportKind::summary, ReportFormat::docx);
    ASSERT_TRUE(second.isFinished()) << "given at once";
    EXPECT_FALSE(second.result().has_value());
    sink_->release();
    EXPECT_TRUE(awaitResult(first).has_value());
    EXPECT_FALSE(c->exporting());
    EXPECT_EQ(sink_->saves.size(), 1);

    // A sink that cannot save files. The export is turned down before any work is done, which the
    // chart counter below shows.
    auto closed = std::make_shared<fakes::FakeReportSink>(false);
    auto d = make(true, {}, closed);
    EXPECT_FALSE(d->canExport());
    EXPECT_EQ(d->cannotExportBecause(),
              "A file can only be saved on the desktop app. Use Copy report and paste it into WhatsApp.");
    int charts = 0;
    const auto none = d->exportReport(DieselReportKind::summary, ReportFormat::pdf, [&charts] {
        ++charts;
        return readyFuture(std::optional<QByteArray>{});
    });
    ASSERT_TRUE(none.isFinished());
    EXPECT_FALSE(none.result().has_value());
    EXPECT_EQ(charts, 0);
    EXPECT_TRUE(closed->saves.isEmpty());
    EXPECT_FALSE(d->exporting());
}

TEST_F(DieselReportTest, AFailedExportIsLoggedAndEnds) {
    standardPit();
    auto c = make();
    LogCapture log;
    // The capture throws when it is called and does not hand back a failed future, so the export
    // has to catch this case as well.
    const auto saved = awaitResult(c->exportReport(DieselReportKind::summary, ReportFormat::pdf, []() -> QFuture<std::optional<QByteArray>> {
        throw std::runtime_error("the chart is gone");
    }));
    EXPECT_FALSE(saved.has_value());
    // The flag must be cleared on failure too, or each later export would be refused as a second
    // one.
    EXPECT_FALSE(c->exporting());
    EXPECT_TRUE(log.contains("diesel report export: the chart is gone")) << log.lines().join("\n").toStdString();
    // Without a report there is nothing to save.
    showSite(QStringLiteral("XPIT"));
    settle();
    EXPECT_FALSE(c->document(DieselReportKind::sheet));
    EXPECT_FALSE(awaitResult(c->exportReport(DieselReportKind::sheet, ReportFormat::pdf)).has_value());
    EXPECT_FALSE(c->exporting());
    EXPECT_TRUE(sink_->saves.isEmpty());
}

// ---- provenance, rights and seams --------------------------------------------------

TEST_F(DieselReportTest, TheDocumentsCarryTheProvenanceAndTheRightsFollowTheCatalogue) {
    standardPit();
    auto c = make();
    EXPECT_EQ(c->provenance(), "built from this device");
    EXPECT_TRUE(c->document(DieselReportKind::sheet)->footer.endsWith("built from this device"));
    EXPECT_TRUE(c->document(DieselReportKind::summary)->footer.endsWith("built from this device"));
    EXPECT_TRUE(c->document(DieselReportKind::sheet)->landscape);

    EXPECT_TRUE(c->allowed(DieselReportKind::sheet)) << "no session: allowed";
    // The reference allows the permissions to be changed in place; allowed() looks at them at each
    // call, so the same controller gives new answers.
    auto& auth = putAuth({});
    auth.permissions = QSet<QString>{QStringLiteral("logsheet.capture")};
    EXPECT_TRUE(c->allowed(DieselReportKind::sheet));
    // Capturing log sheets opens the shift's sheet but not the summary, which needs the right to
    // read reports.
    EXPECT_FALSE(c->allowed(DieselReportKind::summary));
    auth.permissions = QSet<QString>{QStringLiteral("report.read")};
    EXPECT_TRUE(c->allowed(DieselReportKind::summary));
}

TEST_F(DieselReportTest, WithoutSeamsTheWriterAndSinkHaveEveryFlagClear) {
    DieselReportSeams seams;
    seams.registry = &registry_;
    seams.scheduler = &scheduler_;
    // onInit is never called, so nothing is read and the clock, preferences and hours seams can
    // stay empty.
    DieselReportController c({}, {}, seams);
    EXPECT_FALSE(c.clipboard().windowsLineEndings);
    EXPECT_FALSE(c.clipboard().unconfirmed);
    // With no writer or sink given, the controller makes the system ones itself, so clipboard()
    // and sink() can be used without a null check.
    EXPECT_NE(dynamic_cast<SystemClipboardWriter*>(&c.clipboard()), nullptr);
    EXPECT_FALSE(c.canExport());
    EXPECT_NE(dynamic_cast<SystemReportSink*>(&c.sink()), nullptr);
    EXPECT_EQ(c.lineEnding(), "\n");
}

}  // namespace
}  // namespace qrd::test
