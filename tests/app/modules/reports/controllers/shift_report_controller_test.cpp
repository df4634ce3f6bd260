// The shift report controller over a mirror in a temporary folder, a backend
// in memory, a scripted request queue and the shell in virtual time. The
// clock stands at 10:40 on 5 March 2026, North Pit's day shift running: the
// report opens on the night shift of 4 March.
#include "app/modules/reports/controllers/shift_report_controller.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include "app/core/perf.h"
#include "app/data/app_repository.h"
#include "app/data/paged_read.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/sync_service.h"
#include "app/modules/reports/bindings/reports_binding.h"
#include "app/modules/reports/controllers/report_export.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "brick/registry.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_offline_queue.h"
#include "fakes/fake_remote_provider.h"
#include "fakes/fake_report_seams.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_shell_ports.h"
#include "fakes/fake_sync_store.h"
#include "support/await_future.h"
#include "support/fixed_tz.h"
#include "support/log_capture.h"
#include "support/test_repository.h"
#include "tests/app/modules/reports/controllers/report_controller_fixture.h"
#include "tests/app/modules/reports/hourly_report_fixture.h"

namespace qrd::test {
namespace {

using namespace hourly_test;

// Drives the controller through picks, steps, loads, exports and failures, then compares its
// lists, report, revision, log lines and saved files with expected values. Rows travel from world_
// through serve, which fills the backend and, unless its second argument is false, the mirror too.
// make then builds a controller on the fixture's registry, scheduler and clock, and settle lets
// the started loads finish. The tests share switches on remote_ and sink_ and the clock clockNow_,
// whose moves decide whether the server is due again and whether the report is rebuilt. Rows and
// failures must be in place before make, because it loads at once unless init is false.
const QString kNight4 = QStringLiteral("shift-n4");
// The shift just before kNight4, with no gap between them: 06:00 to 18:00 on 4 March. One step
// back from the default window lands on it.
const QString kDay4 = QStringLiteral("shift-d4");
// It covers the same hours as kNight4 but belongs to the other site, so a lookup by time alone
// would find two shifts. The site change test relies on this one.
const QString kSouthNight4 = QStringLiteral("shift-s-n4");

// The hours set here define every window in these tests: days begin at 06:00 and a shift lasts 12
// hours, so the windows are 06:00 to 18:00 and 18:00 to 06:00 the next day.
Site siteRow(const QString& id, const QString& code) {
    Site s;
    s.id = id;
    s.orgId = QStringLiteral("org-1");
    s.code = code;
    // The name repeats the code, so tests that expect a site name see the code, as in the rename
    // test that starts from "NPIT".
    s.name = code;
    s.dayStartHour = 6;
    s.shiftHours = 12;
    s.isActive = true;
    return s;
}

// Builds a shift from its local start. The end lies 12 hours later, matching shiftHours in
// siteRow; a row of another length would no longer fill the window the controller computes.
Shift shiftRow(const QString& id, const QString& siteId, ShiftKind kind, const QDateTime& start,
               ShiftStatus status = ShiftStatus::pending_approval) {
    Shift s;
    s.id = id;
    s.orgId = QStringLiteral("org-1");
    s.siteId = siteId;
    // The shift's date is the local day it starts on. A night from 18:00 on 4 March to 06:00 on 5
    // March is therefore dated 4 March, which is also the date in the export's file name.
    s.shiftDate = Instant::localMidnight(start.date());
    s.shiftType = kind;
    // Start and end are stored in UTC, while the date above stays a local midnight. In the fixed
    // zone of these tests 18:00 local is 16:00 UTC.
    s.startsAt = Instant::fromQDateTime(start).value().toUtc();
    s.endsAt = Instant::fromQDateTime(start.addSecs(12 * 3600)).value().toUtc();
    s.status = status;
    return s;
}

// A local time in March 2026.
QDateTime local(int day, int hour, int minute = 0) { return QDateTime(QDate(2026, 3, day), QTime(hour, minute)); }
// The same March 2026 local times as local() gives, but as the Instant that the row builders take.
Instant instantAt(int day, int hour, int minute = 0) { return Instant::local(2026, 3, day, hour, minute); }

// A real picture of a few pixels, as a captured plot is.
QByteArray tinyPng() {
    QImage image(4, 3, QImage::Format_ARGB32);
    // A QImage made from a size and a format starts with undefined pixels, so it is filled before
    // it is encoded.
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Adds North and South Pit rows and a controller factory to the shared report fixture. Tests that
// need further rows serve them on top of standardPit.
class ShiftReportTest : public ReportControllerFixture {
protected:
    FakeSyncStore syncStore_;
    // Collects the rows a test builds. They stay in its lists for the whole test, so a second call
    // of standardPit adds another three loads, three lines and a stop to those already there.
    World world_;

    // North Pit with its night shift of 4 March (three loads, a stop, a plan
    // and a tank), the day shifts around it, and South Pit's night shift.
    void standardPit() {
        // Both pits are active sites of one organisation. The second makes the site filters
        // visible: a read that ignored siteId would bring South Pit's night shift too.
        serve(QList<Site>{siteRow(kSite, QStringLiteral("NPIT")), siteRow(kOtherSite, QStringLiteral("SPIT"))});
        serve(world_.machines);
        serve(world_.materials);
        serve(world_.factors);
        serve(world_.users);
        // The world's own shift is the day shift of 5 March, the one running at 10:40. It starts
        // where the night window ends, so it tests that the end is exclusive.
        Shift day5 = world_.shift;
        serve(QList<Shift>{shiftRow(kDay4, kSite, ShiftKind::day, local(4, 6), ShiftStatus::approved),
                           shiftRow(kNight4, kSite, ShiftKind::night, local(4, 18)), day5,
                           shiftRow(kSouthNight4, kOtherSite, ShiftKind::night, local(4, 18))});
        // Loads and log lines at 19:00, 20:00 and 21:00, all inside the night window. This is
        // where the counts of three transactions, three lines and three loads in the later tests
        // come from.
        for (int h : {19, 20, 21}) {
            ProductionTransaction& t = world_.load(kEx1, kT1, kCoal, instantAt(4, h), instantAt(4, h, 20));
            // The shift's own lists are asked for by shiftId and not by time, so the id has to
            // name the night shift; a time inside the window would not be enough.
            t.shiftId = kNight4;
            LogsheetLine& l = world_.line(kEx1, kT1, kCoal, instantAt(4, h));
            l.shiftId = kNight4;
        }
        serve(world_.tx);
        serve(world_.lines);
        // A 45 minute stop from 22:00 to 22:45. Stops are read by site and time, which is why some
        // tests can shift its times to push it out of the window.
        Downtime& d = world_.stop(kEx1, DowntimeCategory::engineering, QStringLiteral("Hose"), instantAt(4, 22),
                                  instantAt(4, 22, 45));
        // Set through the reference before the list is served below, so that the served row
        // carries the night shift's id.
        d.shiftId = kNight4;
        serve(world_.stops);
        serve(QList<ProductionPlan>{plan(QStringLiteral("plan-4"), QDate(2026, 3, 4), 900)});
        serve(QList<DieselTank>{tank(QStringLiteral("tank-1"))});
    }

    // A daily plan for one material and both shifts of the day. planDate is a local midnight,
    // because plans are compared by calendar day and not by a UTC instant.
    static ProductionPlan plan(const QString& id, const QDate& day, double bcm) {
        ProductionPlan p;
        p.id = id;
        p.orgId = QStringLiteral("org-1");
        p.siteId = kSite;
        p.materialId = kCoal;
        p.planDate = Instant::localMidnight(day);
        p.plannedBcm = bcm;
        p.shiftScope = PlanScope::both;
        return p;
    }
    // The name is a parameter so that the device's copy and the server's copy of one tank can
    // differ in it.
    static DieselTank tank(const QString& id, const QString& name = QStringLiteral("Main tank")) {
        DieselTank t;
        t.id = id;
        t.orgId = QStringLiteral("org-1");
        t.siteId = kSite;
        t.code = QStringLiteral("T1");
        t.name = name;
        return t;
    }

    // Builds a controller on the fixture's fakes. With init false it stays as constructed and
    // nothing is read until the test calls onInit. With readAhead false it keeps no neighbouring
    // windows, so each window's own read can be counted.
    std::unique_ptr<ShiftReportController> make(bool init = true, std::shared_ptr<fakes::FakeReportSink> sink = {},
                                                bool readAhead = true) {
        ShiftReportSeams seams;
        seams.registry = &registry_;
        seams.scheduler = &scheduler_;
        // The clock is a function that looks at clockNow_ on each call, so moving the fixture's
        // time reaches controllers already built. It captures the fixture, so a controller must
        // not outlive it.
        seams.clock = [this] { return clockNow_; };
        seams.readAhead = readAhead;
        // Without a sink of its own the controller shares sink_, where the tests look for saved
        // files.
        auto c = std::make_unique<ShiftReportController>(sink ? sink : sink_, seams);
        if (init) {
            c->onInit();
            settle();
        }
        return c;
    }
    // Puts a sync service into the registry the controller uses. Until this is called the
    // provenance line has neither a sync time nor queued rows. The registry takes ownership, and
    // the returned reference lets a test change the figures afterwards.
    SyncService& withSync(int pending) {
        SyncService::Deps deps;
        deps.store = &syncStore_;
        deps.scheduler = &scheduler_;
        auto& sync = registry_.put<SyncService>(std::make_unique<SyncService>(deps));
        // The figure is set directly instead of queueing real writes, so the tests choose the
        // exact count the text must show.
        sync.pending = pending;
        return sync;
    }
};

// ---- the shift shown ------------------------------------------------------------

TEST_F(ShiftReportTest, ABuiltControllerStartsLoadingWithNothingRead) {
    standardPit();
    auto c = make(false);
    // loading is already true before onInit, so a view built at once shows a wait and not an empty
    // report.
    EXPECT_TRUE(c->loading());
    EXPECT_EQ(c->error(), std::nullopt);
    EXPECT_EQ(c->revision(), 0);
    EXPECT_EQ(c->picked(), std::nullopt);
    EXPECT_EQ(c->now(), clockNow_);
    EXPECT_FALSE(c->exporting());
    EXPECT_TRUE(c->sites().isEmpty());
    EXPECT_TRUE(c->movements().isEmpty());
    EXPECT_FALSE(c->report());
    c->onInit();
    settle();
    EXPECT_FALSE(c->loading());
    EXPECT_EQ(c->revision(), 2) << "once after the local read, once after the server's";
    EXPECT_EQ(c->shift()->id, kNight4);
    testing::awaited(c->load());
    // Each completed load raises the revision by two, even when the server is not due, as here
    // where no time has passed. Two loads therefore give four.
    EXPECT_EQ(c->revision(), 4);
}

TEST_F(ShiftReportTest, TheLastEndedShiftByDefaultAndStepsUpToTheRunningOne) {
    standardPit();
    auto c = make();
    // At 10:40 on 5 March the running window began at 06:00. The default is the window before it,
    // the last one that has ended: 18:00 on 4 March.
    EXPECT_EQ(c->currentWindow().start, local(5, 6));
    EXPECT_EQ(c->defaultWindow().start, local(4, 18));
    EXPECT_EQ(c->window(), c->defaultWindow());
    EXPECT_EQ(c->shift()->id, kNight4);
    EXPECT_TRUE(c->canStep());

    c->step(1);
    EXPECT_EQ(c->window().start, local(5, 6)) << "on to the running shift";
    // canStep speaks of stepping forward only. It is false on the running shift, yet the steps
    // back below work from there.
    EXPECT_FALSE(c->canStep());
    const auto atRunning = c->picked();
    c->step(1);
    EXPECT_EQ(c->picked(), atRunning) << "nothing after the running shift";

    struct Back {
        QDateTime start;
        std::optional<QString> shift;
    };
    const Back backs[] = {{local(4, 18), kNight4}, {local(4, 6), kDay4}, {local(3, 18), std::nullopt},
                          {local(3, 6), std::nullopt}, {local(2, 18), std::nullopt}};
    // Starting from the running shift, each step back moves the window 12 hours. The served shifts
    // end after two steps; from 18:00 on 3 March the window still moves but shift() is empty.
    for (const Back& b : backs) {
        c->step(-1);
        settle();
        EXPECT_EQ(c->window().start, b.start) << "no floor";
        // The comparison goes through optionals, so a missing shift matches std::nullopt and is
        // never dereferenced.
        EXPECT_EQ(c->shift() ? std::optional<QString>(c->shift()->id) : std::nullopt, b.shift)
            << b.start.toString().toStdString();
        EXPECT_TRUE(c->canStep());
    }
}

TEST_F(ShiftReportTest, PickTakesAStartedShiftOfTheDateAndNothingLater) {
    standardPit();
    struct Case {
        const char* what;
        QDate date;
        ShiftKind kind;
        std::optional<QDateTime> picked;
    };
    // Whether a pick holds depends on the shift's start against the clock at 10:40. The night of 5
    // March starts at 18:00 and is refused, while the day shift of the same date started at 06:00
    // and is accepted although it is still running.
    const Case cases[] = {
        {"a future date", QDate(2026, 3, 6), ShiftKind::day, std::nullopt},
        {"tonight, not started", QDate(2026, 3, 5), ShiftKind::night, std::nullopt},
        {"today's running shift", QDate(2026, 3, 5), ShiftKind::day, local(5, 6)},
        {"last night", QDate(2026, 3, 4), ShiftKind::night, local(4, 18)},
        {"a month back", QDate(2026, 2, 4), ShiftKind::day, QDateTime(QDate(2026, 2, 4), QTime(6, 0))},
    };
    for (const Case& k : cases) {
        // A new controller for each case: a refused pick leaves picked as it was, so a shared one
        // would still show the pick of the case before.
        auto c = make();
        c->pick(k.date, k.kind);
        EXPECT_EQ(c->picked(), k.picked) << k.what;
    }
}

TEST_F(ShiftReportTest, ASiteChangeClearsThePickedShiftAndLoadsTheNewSite) {
    standardPit();
    auto c = make();
    // Sets a picked shift first, since without one the clearing below would prove nothing.
    c->step(-1);
    settle();
    ASSERT_TRUE(c->picked());
    showSite(QStringLiteral("SPIT"));
    settle();
    EXPECT_EQ(c->picked(), std::nullopt);
    EXPECT_EQ(c->lastSiteCode(), QStringLiteral("SPIT"));
    EXPECT_EQ(c->shift()->id, kSouthNight4) << "the new site opens on its last ended shift";
    EXPECT_EQ(c->report()->siteCode, QStringLiteral("SPIT"));
    // A shift type change is no site change.
    c->step(-1);
    settle();
    const auto picked = c->picked();
    // Changes only the shell's shift type. The controller must tell this from a new site, because
    // every filter change arrives through the same shell filter.
    shell_->changeFilter(shell_->filter().copyWith({.shiftType = ShiftType::night}));
    settle();
    EXPECT_EQ(c->picked(), picked);
}

TEST_F(ShiftReportTest, WithoutAMatchingSiteThereIsNoReportAndTheShellsSpecHolds) {
    standardPit();
    // The shell shows a site that no served row matches. It has to be set before make, whose first
    // load already looks for the site.
    showSite(QStringLiteral("XPIT"), QStringLiteral("Extra Pit"));
    auto c = make();
    EXPECT_FALSE(c->site());
    // With no site row the label falls back to the name held by the shell.
    EXPECT_EQ(c->siteCode(), QStringLiteral("Extra Pit"));
    EXPECT_EQ(c->spec(), shell_->spec());
    EXPECT_FALSE(c->shift());
    EXPECT_FALSE(c->report());
    EXPECT_FALSE(c->document());
    // The first part of the window key stands for the site and reads "null" without one, so the
    // key still differs from that of any real site.
    EXPECT_EQ(c->windowKey().section(u'|', 0, 0), QStringLiteral("null"));
    // Without a site there is no shift, and without a shift the long lists are not asked for at
    // all.
    EXPECT_EQ(reads(tableOf<ProductionTransaction>()), 0);
}

// A window without a shift row: the shift's own lists empty, the site's
// stops, plans and diesel stay.
TEST_F(ShiftReportTest, AWindowWithoutAShiftRowKeepsTheSitesLists) {
    standardPit();
    auto c = make();
    // The full lists are checked first, so the empty ones below are known to have been cleared and
    // not merely never filled.
    ASSERT_EQ(c->transactions().size(), 3);
    ASSERT_EQ(c->lines().size(), 3);
    ASSERT_EQ(c->stops().size(), 1);
    ASSERT_EQ(c->plans().size(), 1);
    ASSERT_EQ(c->tanks().size(), 1);
    // The night of 2 March is a valid window, long started, but no shift row was served for it.
    c->pick(QDate(2026, 3, 2), ShiftKind::night);
    settle();
    EXPECT_FALSE(c->shift());
    EXPECT_FALSE(c->report());
    EXPECT_TRUE(c->transactions().isEmpty());
    EXPECT_TRUE(c->lines().isEmpty());
    EXPECT_TRUE(c->endedLines().isEmpty());
    EXPECT_TRUE(c->shiftHours().isEmpty());
    EXPECT_TRUE(c->rollovers().isEmpty());
    EXPECT_TRUE(c->readings().isEmpty());
    // The stop is from 22:00 on 4 March and this window ends at 06:00 on 3 March. The count of one
    // thus comes from what the list already held, not from a read for the new window.
    EXPECT_EQ(c->stops().size(), 1);
    EXPECT_EQ(c->plans().size(), 1);
    EXPECT_EQ(c->tanks().size(), 1);
    // The window counts as read although it has no shift. If the keys stayed apart, the controller
    // would go on regarding it as not yet loaded.
    EXPECT_EQ(c->lastReadKey(), c->windowKey());
}

// ---- reads ---------------------------------------------------------------------

TEST_F(ShiftReportTest, TheLocalReadTakesTheShiftsRowsAndTheSitesListsAsTheyAreBounded) {
    standardPit();
    // An ended line, a voided stop, a stop after the window and one of the
    // other site; a plan out of range.
    LogsheetLine ended = world_.lines.first();
    ended.id = QStringLiteral("line-ended");
    // An endDate marks the row as ended. Such a line leaves lines() and appears in endedLines(),
    // whereas a stop with an endDate, as below, appears in neither count.
    ended.endDate = instantAt(4, 20).toUtc();
    Downtime voided = world_.stops.first();
    voided.id = QStringLiteral("stop-voided");
    voided.endDate = instantAt(4, 23).toUtc();
    Downtime later = world_.stops.first();
    later.id = QStringLiteral("stop-later");
    // 07:00 on 5 March is an hour past the window's end at 06:00, so this stop belongs to the
    // running day shift.
    later.stoppedAt = instantAt(5, 7).toUtc();
    later.resumedAt = instantAt(5, 8).toUtc();
    Downtime south = world_.stops.first();
    south.id = QStringLiteral("stop-south");
    south.siteId = kOtherSite;
    serve(QList<LogsheetLine>{ended});
    serve(QList<Downtime>{voided, later, south});
    // The plan range for a window dated 4 March runs from 3 March up to but not including 6 March.
    // So plan-3 is inside, while plan-6 sits exactly on the open end and is left out.
    serve(QList<ProductionPlan>{plan(QStringLiteral("plan-far"), QDate(2026, 3, 8), 500),
                                plan(QStringLiteral("plan-3"), QDate(2026, 3, 3), 800),
                                plan(QStringLiteral("plan-6"), QDate(2026, 3, 6), 700)});
    remote_->failReads = true;  // the mirror alone
    auto c = make();
    EXPECT_EQ(c->transactions().size(), 3);
    EXPECT_EQ(c->lines().size(), 3);
    ASSERT_EQ(c->endedLines().size(), 1);
    EXPECT_EQ(c->endedLines().first().id, ended.id);
    ASSERT_EQ(c->stops().size(), 1);
    EXPECT_EQ(c->stops().first().id, world_.stops.first().id);
    QStringList planIds;
    for (const auto& p : c->plans()) planIds << p.id;
    // Both id lists are sorted before comparing, so the test does not depend on the order of the
    // rows.
    planIds.sort();
    EXPECT_EQ(planIds, (QStringList{"plan-3", "plan-4"})) << "from the day before up to two days after";
    QStringList shiftIds;
    for (const auto& s : c->shifts()) shiftIds << s.id;
    shiftIds.sort();
    // The window starts at 18:00 on 4 March, so the range begins at 05:00 that day and takes in
    // the day shift of 06:00. The shift of 06:00 on 5 March starts at the open end and stays out.
    EXPECT_EQ(shiftIds, (QStringList{kDay4, kNight4})) << "from 13 h before the window's start to its end";
    EXPECT_EQ(c->sites().size(), 2);
    EXPECT_EQ(c->users().size(), world_.users.size());
    ASSERT_TRUE(c->report());
    EXPECT_EQ(c->report()->loads, 3);
    EXPECT_EQ(c->report()->statusWord(), QStringLiteral("Awaiting approval"));
}

TEST_F(ShiftReportTest, TheServerReadAsksForTheWindowsRowsInUtcAndPagesTheLongLists) {
    standardPit();
    auto c = make();
    // Turns a query's filter into one string of field, operator number and value, joined by
    // spaces, so a whole filter is compared at once, order included. Conditions on id are skipped
    // because they belong to the paging and not to the filter.
    const auto conditions = [](const Query& q) {
        QStringList out;
        for (const Condition& cond : q.where) {
            if (cond.field == "id") continue;
            out << cond.field + QString::number(int(cond.op)) + cond.value.toString();
        }
        return out.join(' ');
    };
    const auto op = [](Condition::Op o) { return QString::number(int(o)); };
    const QString eq = op(Condition::Op::equals);
    ASSERT_FALSE(remote_->readsOf(tableOf<Shift>()).isEmpty());
    // The bounds are 05:00 on 4 March and 06:00 on 5 March local time, written two hours earlier
    // in UTC: 03:00Z and 04:00Z.
    EXPECT_EQ(conditions(remote_->readsOf(tableOf<Shift>()).first()),
              "siteId" + eq + kSite + " startsAt" + op(Condition::Op::greaterOrEqual) + "2026-03-04T03:00:00.000Z startsAt" +
                  op(Condition::Op::less) + "2026-03-05T04:00:00.000Z");
    const Query stops = remote_->readsOf(tableOf<Downtime>()).first();
    // Stops have an upper bound but no lower one, so one that began before the window is still
    // asked for.
    EXPECT_EQ(conditions(stops), "siteId" + eq + kSite + " stoppedAt" + op(Condition::Op::less) + "2026-03-05T04:00:00.000Z");
    ASSERT_EQ(stops.orderBy.size(), 1);
    EXPECT_EQ(stops.orderBy.first().field, "stoppedAt");
    // Newest first matters together with the limit of 1000: if there are more stops than that, the
    // oldest are the ones left out.
    EXPECT_FALSE(stops.orderBy.first().ascending);
    EXPECT_EQ(stops.limit, 1000);
    const Query plans = remote_->readsOf(tableOf<ProductionPlan>()).first();
    // planDate is compared as a plain local date without a zone mark, unlike the UTC times of
    // shifts and stops.
    EXPECT_EQ(conditions(plans), "siteId" + eq + kSite + " planDate" + op(Condition::Op::greaterOrEqual) +
                                     "2026-03-03T00:00:00 planDate" + op(Condition::Op::less) + "2026-03-06T00:00:00");
    EXPECT_EQ(plans.limit, 500);
    for (const QString& table : {tableOf<DieselTank>(), tableOf<DieselSheet>(), tableOf<DieselMovement>()}) {
        ASSERT_FALSE(remote_->readsOf(table).isEmpty()) << table.toStdString();
        // Diesel rows are filtered by site alone, without a time range or a shift.
        EXPECT_EQ(conditions(remote_->readsOf(table).first()), "siteId" + eq + kSite) << table.toStdString();
    }
    for (const QString& table : {tableOf<MachineShiftHours>(), tableOf<Rollover>(), tableOf<MachineMeterReading>()}) {
        ASSERT_FALSE(remote_->readsOf(table).isEmpty()) << table.toStdString();
        EXPECT_EQ(conditions(remote_->readsOf(table).first()), "shiftId" + eq + kNight4) << table.toStdString();
    }
    for (const QString& table : {tableOf<ProductionTransaction>(), tableOf<LogsheetLine>()}) {
        const auto qs = remote_->readsOf(table);
        ASSERT_FALSE(qs.isEmpty()) << table.toStdString();
        EXPECT_EQ(conditions(qs.first()), "shiftId" + eq + kNight4);
        ASSERT_FALSE(qs.first().orderBy.isEmpty());
        // A keyset page continues after the last id of the page before. That needs rows in id
        // order; in another order pages could skip or repeat rows.
        EXPECT_EQ(qs.first().orderBy.first().field, QStringLiteral("id")) << "keyset pages by id";
    }
    EXPECT_EQ(remote_->upserts.size(), 0) << "nothing goes through the request queue";
    EXPECT_EQ(c->hydratedAt().value(kNight4), clockNow_);
}

TEST_F(ShiftReportTest, ServerRowsReachTheReportAndTheServerIsAskedAtMostEveryFiveMinutes) {
    standardPit();
    ProductionTransaction other = world_.load(kEx2, kT2, kWaste, instantAt(4, 23), instantAt(4, 23, 10));
    other.shiftId = kNight4;
    // Served to the backend alone, so this fourth load can reach the report only through the
    // server pass; the mirror starts with three.
    serve(QList<ProductionTransaction>{other}, false);  // another device's load
    auto c = make();
    EXPECT_EQ(c->transactions().size(), 4);
    EXPECT_EQ(c->report()->loads, 4);
    const int once = reads(tableOf<ProductionTransaction>());
    // 240 seconds after the first load the server is not due. The next 61 bring the age to 301
    // seconds, just past the five minutes, and the same call asks again.
    advance(std::chrono::seconds(240));
    testing::awaited(c->load());
    EXPECT_EQ(reads(tableOf<ProductionTransaction>()), once);
    advance(std::chrono::seconds(61));
    testing::awaited(c->load());
    EXPECT_GT(reads(tableOf<ProductionTransaction>()), once);
}

TEST_F(ShiftReportTest, TwoLoadsAtOnceAndAWindowMovedMeanwhile) {
    standardPit();
    // Held reads keep the first load in its server step, which leaves its local read finished and
    // the controller busy while the test acts.
    remote_->holdReads = true;
    auto c = make();
    ASSERT_TRUE(c->loadRunning()) << "the first load waits on the server";
    const qint64 revision = c->revision();
    QFuture<void> second = c->load();
    EXPECT_TRUE(second.isFinished()) << "a second load returns at once";
    EXPECT_EQ(c->revision(), revision);
    // The window changes at once, but the running load is still for the old one, so the last key
    // read no longer matches the current key.
    c->step(-1);  // the window moves while the first load runs
    settle();
    EXPECT_NE(c->lastReadKey(), c->windowKey());
    // Releasing one round of reads can start further ones, including the load of the moved window,
    // so the loop repeats until nothing runs or is held. The bound of 40 turns a hang into a
    // failed check.
    for (int i = 0; i < 40 && (c->loadRunning() || !remote_->heldReads.isEmpty()); ++i) {
        remote_->releaseReads();
        settle();
    }
    EXPECT_FALSE(c->loadRunning());
    EXPECT_EQ(c->lastReadKey(), c->windowKey()) << "the moved window was loaded when the first load ended";
    EXPECT_EQ(c->shift()->id, kDay4);
    // One step of the revision for the first load's server part, then two for the load of the
    // moved window.
    EXPECT_EQ(c->revision(), revision + 3);
}

TEST_F(ShiftReportTest, AFailedServerReadIsLoggedAndTheLocalRowsStand) {
    standardPit();
    remote_->failReads = true;
    LogCapture log;
    auto c = make();
    EXPECT_TRUE(log.contains(QStringLiteral("shift report read: The backend could not be reached.")))
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(c->transactions().size(), 3);
    EXPECT_EQ(c->error(), std::nullopt);
    EXPECT_FALSE(c->hydratedAt().contains(kNight4)) << "no backend read recorded";
    remote_->failReads = false;
    // No time has passed, yet this load asks the server: the failed read left no entry in
    // hydratedAt, and without one the five minutes do not apply.
    testing::awaited(c->load());
    EXPECT_TRUE(c->hydratedAt().contains(kNight4));
}

TEST_F(ShiftReportTest, AFailedDieselReadKeepsTheOtherLists) {
    standardPit();
    remote_->failReads = true;
    // Hides one mirror table so that reading it fails inside SQLite. Diesel is read as tanks,
    // sheets, movements, so the failure falls after the tanks and before the movements.
    hideMirrorTable<DieselSheet>(true);
    LogCapture log;
    auto c = make();
    const QStringList lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QString& l) { return l.startsWith(QStringLiteral("shift report diesel: no such table")); }))
        << lines.join('\n').toStdString();
    EXPECT_EQ(c->tanks().size(), 1) << "read before the failure";
    EXPECT_TRUE(c->sheets().isEmpty());
    EXPECT_TRUE(c->movements().isEmpty());
    EXPECT_EQ(c->transactions().size(), 3);
    EXPECT_EQ(c->stops().size(), 1);
    EXPECT_EQ(c->plans().size(), 1);
    // A diesel failure is logged and goes no further. Compare the hidden rollover table in the
    // next test, which sets the error and stops the load.
    EXPECT_EQ(c->error(), std::nullopt);
    EXPECT_TRUE(c->report());
}

// A failed local read shows its text, skips the server and leaves the
// revision; the next load that reads the mirror clears the text.
TEST_F(ShiftReportTest, AFailedLocalReadSkipsTheServerAndTheNextLoadClearsIt) {
    standardPit();
    auto c = make();
    const qint64 revision = c->revision();
    const int before = remote_->fetches;
    hideMirrorTable<Rollover>(true);
    // 400 seconds make the server due again. The unchanged fetch count below is then owed to the
    // failed local read and not to a server copy that is still fresh.
    advance(std::chrono::seconds(400));
    testing::awaited(c->load());
    ASSERT_TRUE(c->error());
    EXPECT_FALSE(c->loading());
    EXPECT_FALSE(c->loadRunning());
    EXPECT_EQ(c->revision(), revision);
    EXPECT_EQ(remote_->fetches, before) << "no server read after a failed local one";
    EXPECT_EQ(c->transactions().size(), 3) << "the lists keep what they had";
    // A step to a window whose read fails too loads once, not in a loop.
    c->step(-1);
    settle();
    // A failed read must not count as a reason to load the moved window again and again. The load
    // ends, the error stays, and loadRunning is false.
    EXPECT_TRUE(c->error());
    EXPECT_FALSE(c->loadRunning());
    hideMirrorTable<Rollover>(false);
    testing::awaited(c->load());
    EXPECT_EQ(c->error(), std::nullopt) << "a later good load shows no old failure";
    // Neither failed load touched the revision, so the good one gives exactly two more.
    EXPECT_EQ(c->revision(), revision + 2);
}

// Each table the server pass stores: a row whose write still waits in the
// queue keeps this device's copy, even where the server holds an older one;
// a row without a waiting write takes the server's copy.
TEST_F(ShiftReportTest, TheServerPassLeavesEveryRowWithAQueuedWriteAlone) {
    standardPit();
    struct Check {
        const char* table;
        std::function<bool()> kept;
        std::function<bool()> refreshed;
    };
    QList<Check> checks;
    // Sets up two rows of one type, the same but for their ids. The backend holds the server's
    // values for both, the mirror holds the device's values, and just the first has a queued
    // write. After the load the first must be unchanged and the second overwritten.
    const auto seed = [&]<class R>(const char* name, R mine, R server, auto valueOf) {
        R free = mine;
        free.id = mine.id + QStringLiteral("-free");
        R freeServer = server;
        freeServer.id = free.id;
        serve(QList<R>{server, freeServer}, false);
        RemoteAuthoritative().mirror(QList<R>{mine, free});
        queueWrite(tableOf<R>(), mine.id);
        const auto mineValue = valueOf(mine);
        const auto serverValue = valueOf(server);
        // The checks run after seed has returned, so they take ids and values by copy. valueOf
        // must give different results for mine and server; with equal values both checks would
        // pass whatever the load did.
        checks.append({name, [id = mine.id, mineValue, valueOf] {
                           const auto row = mirrored<R>(id);
                           return row && valueOf(*row) == mineValue;
                       },
                       [id = free.id, serverValue, valueOf] {
                           const auto row = mirrored<R>(id);
                           return row && valueOf(*row) == serverValue;
                       }});
    };

    // The rows below carry the night shift's id, or its site with a date the window covers.
    // Otherwise the server pass would not ask for them and the free copies would never be
    // refreshed.
    ProductionTransaction tx = world_.tx.first();
    tx.id = QStringLiteral("tx-mine");
    ProductionTransaction txServer = tx;
    tx.loads = 2;
    seed("transactions", tx, txServer, [](const ProductionTransaction& r) { return r.loads; });

    LogsheetLine line = world_.lines.first();
    line.id = QStringLiteral("line-mine");
    LogsheetLine lineServer = line;
    line.block = QStringLiteral("B7");
    seed("lines", line, lineServer, [](const LogsheetLine& r) { return r.block; });

    MachineShiftHours hours;
    hours.id = QStringLiteral("hours-mine");
    hours.shiftId = kNight4;
    hours.siteId = kSite;
    hours.machineId = kEx1;
    MachineShiftHours hoursServer = hours;
    hours.hoursWorked = 9.5;
    hoursServer.hoursWorked = 8;
    seed("machine shift hours", hours, hoursServer, [](const MachineShiftHours& r) { return r.hoursWorked; });

    Rollover roll;
    roll.id = QStringLiteral("roll-mine");
    roll.siteId = kSite;
    roll.shiftId = kNight4;
    roll.machineId = kDz1;
    roll.openingHours = 100;
    roll.bcmFactor = 300;
    roll.capturedAt = instantAt(4, 19).toUtc();
    Rollover rollServer = roll;
    // Set after the server's copy was taken, so closingHours exists on the device alone. An
    // overwrite would remove the value, not just change it.
    roll.closingHours = 104;
    seed("rollovers", roll, rollServer, [](const Rollover& r) { return r.closingHours; });

    MachineMeterReading reading;
    reading.id = QStringLiteral("reading-mine");
    reading.orgId = QStringLiteral("org-1");
    reading.siteId = kSite;
    reading.shiftId = kNight4;
    reading.machineId = kEx1;
    reading.kind = MeterKind::opening;
    reading.readAt = instantAt(4, 18, 5).toUtc();
    reading.capturedAt = reading.readAt;
    reading.capturedBy = kClerk;
    MachineMeterReading readingServer = reading;
    reading.reading = 1234.5;
    readingServer.reading = 1200;
    seed("meter readings", reading, readingServer, [](const MachineMeterReading& r) { return r.reading; });

    Downtime stop = world_.stops.first();
    stop.id = QStringLiteral("stop-mine");
    Downtime stopServer = stop;
    stop.description = QStringLiteral("Hose replaced");
    seed("stops", stop, stopServer, [](const Downtime& r) { return r.description; });

    ProductionPlan planMine = plan(QStringLiteral("plan-mine"), QDate(2026, 3, 4), 1000);
    ProductionPlan planServer = planMine;
    planServer.plannedBcm = 800;
    seed("plans", planMine, planServer, [](const ProductionPlan& r) { return r.plannedBcm; });

    DieselTank tankMine = tank(QStringLiteral("tank-mine"), QStringLiteral("Renamed here"));
    DieselTank tankServer = tank(QStringLiteral("tank-mine"));
    seed("tanks", tankMine, tankServer, [](const DieselTank& r) { return r.name; });

    DieselSheet sheet;
    sheet.id = QStringLiteral("sheet-mine");
    sheet.orgId = QStringLiteral("org-1");
    sheet.siteId = kSite;
    sheet.shiftId = kNight4;
    sheet.tankId = QStringLiteral("tank-1");
    sheet.capturedBy = kClerk;
    DieselSheet sheetServer = sheet;
    sheet.refNo = QStringLiteral("PB-2");
    sheetServer.refNo = QStringLiteral("PB-1");
    seed("sheets", sheet, sheetServer, [](const DieselSheet& r) { return r.refNo; });

    DieselMovement move;
    move.id = QStringLiteral("move-mine");
    move.orgId = QStringLiteral("org-1");
    move.siteId = kSite;
    move.shiftId = kNight4;
    // The movement names the sheet seeded just above, whose id is the same in the device's and the
    // server's copy.
    move.sheetId = sheet.id;
    move.kind = DieselMoveKind::issue;
    move.toMachineId = kEx1;
    move.issuedAt = instantAt(4, 20).toUtc();
    move.capturedAt = move.issuedAt;
    move.capturedBy = kClerk;
    DieselMovement moveServer = move;
    move.litres = 420;
    moveServer.litres = 400;
    seed("movements", move, moveServer, [](const DieselMovement& r) { return r.litres; });

    auto c = make();
    // Without a completed server pass the kept rows would prove nothing, since no server copy
    // would have come near them.
    ASSERT_TRUE(c->hydratedAt().contains(kNight4)) << "the server pass ran whole";
    // One check for each seed call. A table added to the server pass needs its own seed and a
    // higher count here.
    ASSERT_EQ(checks.size(), 10);
    for (const Check& k : checks) {
        EXPECT_TRUE(k.kept()) << k.table << ": the queued row keeps this device's copy";
        EXPECT_TRUE(k.refreshed()) << k.table << ": a row without a waiting write takes the server's copy";
    }
    for (const auto& t : c->transactions()) {
        if (t.id == tx.id) {
            EXPECT_EQ(t.loads, 2) << "the report counts this device's copy";
        }
    }
}

// ---- the report -------------------------------------------------------------------

TEST_F(ShiftReportTest, TheReportIsKeptUntilAReadAStatusChangeOrANewMinute) {
    standardPit();
    clockNow_ = local(5, 10, 40);
    auto c = make();
    // Equal values alone could come from a report built twice. Lists that still share their
    // storage show that it is the very report built before.
    const auto same = [](const ShiftReport& a, const ShiftReport& b) {
        return a == b && a.hours.isSharedWith(b.hours) && a.stops.isSharedWith(b.stops);
    };
    const ShiftReport first = *c->report();
    EXPECT_TRUE(same(*c->report(), first)) << "the same value in between";

    advance(std::chrono::seconds(10));  // 10:40:10, the same minute
    EXPECT_TRUE(same(*c->report(), first));
    advance(std::chrono::seconds(50));  // 10:41
    const ShiftReport minute = *c->report();
    EXPECT_FALSE(same(minute, first)) << "once a minute by the clock";
    EXPECT_EQ(minute.asOf, Instant::fromQDateTime(clockNow_).value());

    // Changes the status in the controller's own list without a load, so the rebuilt report is
    // owed to the status and not to a new revision.
    c->shifts.mutate([](QList<Shift>& rows) {
        for (Shift& s : rows) {
            if (s.id == kNight4) s.status = ShiftStatus::approved;
        }
    });
    const ShiftReport approved = *c->report();
    EXPECT_EQ(approved.statusWord(), QStringLiteral("Approved")) << "on a status change";
    EXPECT_TRUE(same(*c->report(), approved));

    ProductionTransaction more = world_.load(kEx2, kT2, kWaste, instantAt(4, 23), instantAt(4, 23, 10));
    more.shiftId = kNight4;
    // The server was asked a minute ago and is not due, so this load finds the new row in the
    // mirror.
    serve(QList<ProductionTransaction>{more});
    testing::awaited(c->load());
    EXPECT_EQ(c->report()->loads, 4) << "after a read";
}

// A load reads the mirror again only where a row or table of it changed
// since: the same window over an unchanged mirror keeps every list and the
// report as they are (the revision still tells of the load), another window
// reads its own rows but keeps the site's lists, and any change reads the
// whole again.
TEST_F(ShiftReportTest, AnUnchangedMirrorIsNotReadAgain) {
    standardPit();
    // Nothing kept of the windows around: each window's read is counted.
    auto c = make(true, {}, false);
    const auto rowsRead = [] { return AppRepository::instance().rowsRead(); };
    // The rows that belong to the site and not to one window. Subtracting them from a full read
    // leaves what a single window costs.
    const auto siteRows = [&] {
        return c->sites().size() + c->machines().size() + c->materials().size() + c->siteFactors().size() +
               c->truckClassFactors().size() + c->machineFactors().size() + c->breaks().size() + c->users().size();
    };
    const ShiftReport first = *c->report();
    const qint64 revision = c->revision();

    qint64 before = rowsRead();
    testing::awaited(c->load());  // the server pass is not due again
    EXPECT_EQ(rowsRead(), before) << "the same window over the same mirror";
    // The revision counts loads and not changes, so it moves although no row was read.
    EXPECT_EQ(c->revision(), revision + 2);
    EXPECT_TRUE(c->report()->hours.isSharedWith(first.hours)) << "the kept report";

    // A row changed: the whole is read again, the site's lists with it.
    serve(QList<Site>{siteRow(QStringLiteral("site-3"), QStringLiteral("EPIT"))});
    before = rowsRead();
    testing::awaited(c->readLocal());
    const qint64 whole = rowsRead() - before;
    EXPECT_EQ(c->sites().size(), 3);
    EXPECT_GT(whole, siteRows());
    const qint64 nightRows = whole - siteRows();

    // The server pass reads the mirror's copies of the rows it brought; as
    // none differs, the mirror is not read again after it.
    advance(std::chrono::seconds(301));
    before = rowsRead();
    testing::awaited(c->load());
    EXPECT_GT(c->hydratedAt().value(kNight4), local(5, 10, 40)) << "the server pass ran";
    EXPECT_LT(rowsRead() - before, whole) << "a server pass that brought nothing new";
    const ShiftReport later = *c->report();

    // Another window reads its own rows, not the site's lists.
    c->step(-1);
    settle();
    ASSERT_EQ(c->shift()->id, kDay4);
    // Taken after the day shift has settled, so its own load and server pass are not part of the
    // count.
    before = rowsRead();
    c->step(1);  // the night's server pass is not due again
    settle();
    EXPECT_EQ(c->shift()->id, kNight4);
    EXPECT_EQ(rowsRead() - before, nightRows) << "the window's rows alone";
    EXPECT_EQ(*c->report(), later);

    // A table renamed, then named back, reads the whole again.
    hideMirrorTable<Rollover>(true);
    hideMirrorTable<Rollover>(false);
    before = rowsRead();
    testing::awaited(c->readLocal());
    // The rows are the same as before the renaming; the changed schema alone makes the mirror
    // count as changed.
    EXPECT_EQ(rowsRead() - before, whole) << "a change of the schema";

    ProductionTransaction more = world_.load(kEx2, kT2, kWaste, instantAt(4, 23), instantAt(4, 23, 10));
    more.shiftId = kNight4;
    serve(QList<ProductionTransaction>{more});
    testing::awaited(c->load());
    EXPECT_EQ(c->transactions().size(), 4);
    EXPECT_EQ(c->report()->loads, 4);
}

// ---- reading ahead --------------------------------------------------------------

TEST_F(ShiftReportTest, TheShiftsAroundAreReadAheadAndAStepToThemOrBackReadsNothing) {
    standardPit();
    // Gives the day shift of 4 March a load of its own, so the comparisons after a step are not
    // between empty lists.
    ProductionTransaction day = world_.load(kEx2, kT2, kWaste, instantAt(4, 9), instantAt(4, 9, 10));
    day.shiftId = kDay4;
    serve(QList<ProductionTransaction>{day});
    remote_->failReads = true;  // the mirror alone: every row read is the controller's
    auto c = make();
    ASSERT_EQ(c->shift()->id, kNight4);
    EXPECT_TRUE(c->keptWindows().isEmpty()) << "nothing read ahead unasked";
    const qint64 before = AppRepository::instance().rowsRead();
    c->readAheadSoon();
    c->readAheadSoon();  // asked twice, read once
    EXPECT_EQ(AppRepository::instance().rowsRead(), before) << "from a timer, never at once";
    settle();
    EXPECT_EQ(c->keptWindows().size(), 2) << "the day before and the running day shift";
    const qint64 ahead = AppRepository::instance().rowsRead() - before;
    EXPECT_GT(ahead, 0);
    c->readAheadSoon();
    settle();
    // ahead is the cost of the first reading. An equal total after asking again means the second
    // request read no rows.
    EXPECT_EQ(AppRepository::instance().rowsRead() - before, ahead) << "what is kept is not read again";

    // Each step reads nothing and shows what a controller reading the mirror shows.
    auto cold = make(true, {}, false);
    const struct {
        int delta;
        QString shift;
    } steps[] = {{-1, kDay4}, {1, kNight4}, {1, world_.shift.id}, {-1, kNight4}};
    for (const auto& k : steps) {
        const qint64 at = AppRepository::instance().rowsRead();
        c->step(k.delta);
        settle();
        // The counter belongs to the repository both controllers use, so it is checked before cold
        // takes its step and reads rows.
        EXPECT_EQ(AppRepository::instance().rowsRead(), at) << "a step to " << k.shift.toStdString();
        cold->step(k.delta);
        settle();
        ASSERT_TRUE(c->shift() && cold->shift());
        EXPECT_EQ(c->shift()->id, k.shift);
        EXPECT_EQ(c->transactions(), cold->transactions()) << k.shift.toStdString();
        EXPECT_EQ(c->stops(), cold->stops());
        EXPECT_EQ(c->plans(), cold->plans());
        EXPECT_EQ(c->tanks(), cold->tanks());
        ASSERT_TRUE(c->report() && cold->report());
        EXPECT_EQ(*c->report(), *cold->report()) << k.shift.toStdString();
    }

    // A minute later the lists read ahead still serve, but not their report.
    c->readAheadSoon();
    settle();
    // The report read ahead was made for 10:40 and the step happens at 10:41. Showing it unchanged
    // would give an asOf one minute behind that of the cold controller.
    advance(std::chrono::seconds(60));
    c->step(-1);
    cold->step(-1);
    settle();
    ASSERT_EQ(c->shift()->id, kDay4);
    ASSERT_TRUE(c->report() && cold->report());
    EXPECT_EQ(c->report()->asOf, cold->report()->asOf);
    EXPECT_EQ(*c->report(), *cold->report()) << "the report of the minute shown";
}

TEST_F(ShiftReportTest, ARowChangedAfterTheReadAheadIsReadAtTheStep) {
    standardPit();
    ProductionTransaction day = world_.load(kEx2, kT2, kWaste, instantAt(4, 9), instantAt(4, 9, 10));
    day.shiftId = kDay4;
    serve(QList<ProductionTransaction>{day});
    // The real table name comes from the mapping, because one case below writes to it with plain
    // SQL.
    const QString table = brick::sqliteMappings().get<ProductionTransaction>().mirrorTable();
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"this connection stores a row",
         [&] {
             ProductionTransaction more = day;
             more.loads = 3;
             RemoteAuthoritative().mirror(QList<ProductionTransaction>{more});
         }},
        {"another connection commits a row",
         [&] {
             // A second connection to the same file writes past the repository, so a count of the
             // program's own writes would not notice the change.
             SqliteDb other(AppRepository::instance().mirrorDb().path());
             other.exec(QStringLiteral("UPDATE `%1` SET loads = 3 WHERE id = '%2'").arg(table, day.id));
         }},
        {"the mirror is emptied",
         [&] {
             AppRepository::instance().resetLocalCache();
             ProductionTransaction more = day;
             more.loads = 3;
             // The order matters. world_ still holds this load without the day shift's id, since
             // day is a changed copy, so standardPit brings back the old row and serving more
             // afterwards replaces it.
             standardPit();
             serve(QList<ProductionTransaction>{more});
         }},
    };
    // The mirror alone: the server's copy would put the row back as it was.
    remote_->failReads = true;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Puts the row back as it was, since the case before left it with three loads and the next
        // change would otherwise change nothing.
        RemoteAuthoritative().mirror(QList<ProductionTransaction>{day});
        auto c = make();
        ASSERT_EQ(c->shift()->id, kNight4);
        c->readAheadSoon();
        settle();
        // Confirms that the day shift was kept before the change. Without that the step would read
        // the mirror anyway and the case would prove nothing.
        ASSERT_FALSE(c->keptWindows().isEmpty());
        k.change();
        c->step(-1);
        settle();
        ASSERT_EQ(c->shift()->id, kDay4);
        ASSERT_EQ(c->transactions().size(), 1);
        EXPECT_EQ(c->transactions()[0].loads, 3) << "the changed row";
        EXPECT_EQ(c->report()->loads, 3);
    }
}

TEST_F(ShiftReportTest, AChangeAnotherConnectionCommitsToTheMirrorIsReadAgain) {
    standardPit();
    auto c = make();
    ASSERT_EQ(c->site()->name, QStringLiteral("NPIT"));
    testing::awaited(c->readLocal());  // the same mirror: nothing read

    // Another connection to the same file (another part of the program, or
    // a second window of it) renames the pit: this connection counts none
    // of those changes as its own, yet the next read must see them.
    {
        SqliteDb other(AppRepository::instance().mirrorDb().path());
        other.exec(QStringLiteral("UPDATE `%1` SET name = 'North Pit renamed' WHERE id = '%2'")
                       .arg(brick::sqliteMappings().get<Site>().mirrorTable(), kSite));
    }
    testing::awaited(c->readLocal());
    EXPECT_EQ(c->site()->name, QStringLiteral("North Pit renamed"));
}

TEST_F(ShiftReportTest, TheProvenanceLineAndTheDocumentThatCarriesIt) {
    standardPit();
    auto c = make();
    EXPECT_EQ(c->provenance(), QStringLiteral("built from this device"));
    // One queued row gives "1 row" and three give "3 rows". The parts are joined by long dashes,
    // and a part with nothing to say is left out with its dash.
    SyncService& sync = withSync(1);
    EXPECT_EQ(c->provenance(), QStringLiteral("built from this device \u2014 1 row still queued"));
    sync.pending = 3;
    EXPECT_EQ(c->provenance(), QStringLiteral("built from this device \u2014 3 rows still queued"));
    sync.lastSync = local(5, 10, 5);
    // The sync time stands before the queued rows, whichever was set first.
    EXPECT_EQ(c->provenance(), QStringLiteral("built from this device \u2014 last sync 10:05 \u2014 3 rows still queued"));
    const auto doc = c->document();
    ASSERT_TRUE(doc);
    // The name is made of the site's code, the shift's date and its type. The night ends on 5
    // March but is named after the 4th.
    EXPECT_EQ(doc->baseName, QStringLiteral("NPIT shift 2026-03-04 night"));
    EXPECT_TRUE(doc->footer.endsWith(c->provenance()));
}

TEST_F(ShiftReportTest, TheReportIsAllowedByTheCatalogue) {
    standardPit();
    auto c = make();
    EXPECT_TRUE(c->allowed()) << "no session: allowed";
    // From here on there is a session with no permissions, so the first case is a refusal and no
    // longer the case without a session.
    auto& auth = putAuth({});
    const struct {
        QSet<QString> held;
        bool allowed;
    } cases[] = {{{}, false}, {{QStringLiteral("report.read")}, true}, {{QStringLiteral("site.read")}, false}};
    for (const auto& k : cases) {
        // The controller looks the permissions up at each call, so a change counts at once and
        // needs no load.
        auth.permissions = k.held;
        EXPECT_EQ(c->allowed(), k.allowed) << QStringList(k.held.begin(), k.held.end()).join(',').toStdString();
    }
}

// ---- export ---------------------------------------------------------------------

TEST_F(ShiftReportTest, ExportsCarryThePlotsAndSaveUnderTheDocumentsName) {
    standardPit();
    auto c = make();
    EXPECT_TRUE(c->canExport());
    int captures = 0;
    int plotCaptures = 0;
    // Stands in for the drawing of the sheet and counts its calls. The bytes are a PNG opening
    // followed by text, which suffices because the image export writes the capture without
    // embedding it in a document.
    const ReportCapture capture = [&captures] {
        ++captures;
        return readyFuture(std::optional<QByteArray>(QByteArray("\x89PNG sheet")));
    };
    const PlotsCapture plots = [&plotCaptures] {
        ++plotCaptures;
        return readyFuture(std::optional<QList<std::optional<QByteArray>>>(
            QList<std::optional<QByteArray>>{tinyPng(), std::nullopt, tinyPng()}));
    };
    const struct {
        ReportFormat format;
        QByteArray magic;
        QString name;
    } cases[] = {
        {ReportFormat::pdf, "%PDF", QStringLiteral("NPIT shift 2026-03-04 night.pdf")},
        {ReportFormat::docx, "PK", QStringLiteral("NPIT shift 2026-03-04 night.docx")},
        {ReportFormat::png, "\x89PNG", QStringLiteral("NPIT shift 2026-03-04 night.png")},
    };
    for (const auto& k : cases) {
        // Empties the list first, so the size of one below belongs to the current format alone.
        sink_->saves.clear();
        const auto saved = resultOf(testing::awaited(c->exportReport(k.format, capture, plots)));
        ASSERT_TRUE(saved) << k.name.toStdString();
        ASSERT_EQ(sink_->saves.size(), 1);
        EXPECT_TRUE(sink_->saves.first().bytes.startsWith(k.magic)) << k.name.toStdString();
        EXPECT_EQ(sink_->saves.first().fileName, k.name);
        EXPECT_FALSE(c->exporting());
    }
    EXPECT_EQ(captures, 1) << "the sheet's capture serves the image only";
    EXPECT_EQ(plotCaptures, 2) << "the plots go into the PDF and the Word file";
}

TEST_F(ShiftReportTest, AnExportDuringAnExportOrWithASinkThatCannotSaveGivesNone) {
    standardPit();
    auto c = make();
    // The sink takes the file but holds back its answer, which keeps the first export open while a
    // second one is tried.
    sink_->hold = true;
    QFuture<std::optional<SavedReport>> first = c->exportReport(ReportFormat::docx);
    settle();
    ASSERT_TRUE(c->exporting());
    QFuture<std::optional<SavedReport>> second = c->exportReport(ReportFormat::docx);
    ASSERT_TRUE(second.isFinished());
    EXPECT_FALSE(second.result());
    // Still one save: the second export was turned away before it reached the sink.
    EXPECT_EQ(sink_->saves.size(), 1);
    sink_->release();
    EXPECT_TRUE(resultOf(testing::awaited(first)));
    EXPECT_FALSE(c->exporting());
    sink_->hold = false;

    {
        LogCapture log;
        const PlotsCapture broken = [] {
            // The capture returns a future that ends in an exception. The export turns this into
            // an empty result and a log line, so the awaiting caller sees no exception.
            return failedFuture<std::optional<QList<std::optional<QByteArray>>>>(
                std::make_exception_ptr(std::runtime_error("the plots could not be drawn")));
        };
        EXPECT_FALSE(resultOf(testing::awaited(c->exportReport(ReportFormat::pdf, {}, broken))));
        EXPECT_TRUE(log.contains(QStringLiteral("shift report export: the plots could not be drawn")));
        // exporting has to drop back after a failure too, or each later export would be turned
        // away as a second one.
        EXPECT_FALSE(c->exporting());
    }
    EXPECT_FALSE(resultOf(testing::awaited(c->exportReport(ReportFormat::png)))) << "no capture, no image";

    // Built with false, this sink cannot save. The export then ends at once, before any bytes are
    // made or passed on.
    auto cannot = std::make_shared<fakes::FakeReportSink>(false);
    auto d = make(true, cannot);
    EXPECT_FALSE(d->canExport());
    QFuture<std::optional<SavedReport>> none = d->exportReport(ReportFormat::pdf);
    ASSERT_TRUE(none.isFinished());
    EXPECT_FALSE(none.result());
    EXPECT_FALSE(d->exporting());
    EXPECT_TRUE(cannot->saves.isEmpty());
}

// ---- debug and timing lines --------------------------------------------------------

// Each failure the controller swallows leaves one debug line naming its area
// and the failure's text, and only that one.
QStringList linesOf(const LogCapture& log, const QString& opening) {
    QStringList out;
    for (const QString& l : log.lines())
        if (l.startsWith(opening)) out << l;
    return out;
}

TEST_F(ShiftReportTest, TheServersDieselFailingAloneLeavesOneDieselLine) {
    standardPit();
    remote_->failWith = [](const QString& table, const Query&) -> std::exception_ptr {
        // A null pointer lets the read go on as usual, so just the sheets fail and the other
        // tables answer.
        if (table != tableOf<DieselSheet>()) return nullptr;
        return std::make_exception_ptr(std::runtime_error("The sheets are out of reach."));
    };
    LogCapture log;
    auto c = make();
    const QStringList lines = linesOf(log, QStringLiteral("shift report diesel: "));
    ASSERT_EQ(lines.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("The sheets are out of reach."))) << lines.first().toStdString();
    EXPECT_TRUE(linesOf(log, QStringLiteral("shift report read: ")).isEmpty()) << "the rest of the server pass stands";
    // The server pass is recorded although its diesel part failed, so the sheets are not asked for
    // again until the five minutes are over.
    EXPECT_TRUE(c->hydratedAt().contains(kNight4));
    EXPECT_EQ(reads(tableOf<DieselMovement>()), 0) << "the movements after the failed sheets are not asked for";
    EXPECT_EQ(c->tanks().size(), 1);
    EXPECT_EQ(c->transactions().size(), 3);
    EXPECT_EQ(c->error(), std::nullopt);
}

TEST_F(ShiftReportTest, AFailedMirrorReadAfterTheServerPassIsLoggedAndItsRecordStays) {
    standardPit();
    // The first local read has succeeded by now. Hiding the table while the movements are fetched
    // makes the mirror read after the server pass fail instead, which takes another path: it is
    // logged and sets no error.
    remote_->onFetch = [](const QString& table) {
        if (table == tableOf<DieselMovement>()) hideMirrorTable<Rollover>(true);
    };
    LogCapture log;
    auto c = make();
    const QStringList lines = linesOf(log, QStringLiteral("shift report read: "));
    ASSERT_EQ(lines.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("no such table"))) << lines.first().toStdString();
    EXPECT_TRUE(c->hydratedAt().contains(kNight4)) << "the server pass ended: its record stays";
    EXPECT_EQ(c->error(), std::nullopt) << "a load's server step logs, it shows nothing";
    EXPECT_FALSE(c->loadRunning());
    // The hook goes first, so that no later fetch can hide the table again once it has its name
    // back.
    remote_->onFetch = {};
    hideMirrorTable<Rollover>(false);
}

TEST_F(ShiftReportTest, EachFailedCaptureLeavesOneExportLine) {
    standardPit();
    auto c = make();
    // Three ways to fail: an exception thrown by the call itself, a future that carries one, and a
    // thrown number. The number has no text to show, so the line falls back to a fixed one.
    const struct {
        const char* what;
        ReportFormat format;
        ReportCapture capture;
        PlotsCapture plots;
        QString line;
    } cases[] = {
        {"plots that throw at once", ReportFormat::docx, {},
         []() -> QFuture<std::optional<QList<std::optional<QByteArray>>>> { throw std::runtime_error("no plot stage"); },
         QStringLiteral("shift report export: no plot stage")},
        {"a sheet picture that fails", ReportFormat::png,
         [] {
             return failedFuture<std::optional<QByteArray>>(
                 std::make_exception_ptr(std::runtime_error("the sheet could not be drawn")));
         },
         {}, QStringLiteral("shift report export: the sheet could not be drawn")},
        {"a failure that is no exception", ReportFormat::png, []() -> QFuture<std::optional<QByteArray>> { throw 42; },
         {}, QStringLiteral("shift report export: the export failed")},
    };
    for (const auto& k : cases) {
        LogCapture log;
        EXPECT_FALSE(resultOf(testing::awaited(c->exportReport(k.format, k.capture, k.plots)))) << k.what;
        // Compares all lines with the wider opening "shift report ", so an extra read or diesel
        // line would fail the case too.
        EXPECT_EQ(linesOf(log, QStringLiteral("shift report ")), QStringList{k.line}) << k.what;
        EXPECT_FALSE(c->exporting()) << k.what;
    }
    // Every case failed while gathering pictures, before the sink was asked to save.
    EXPECT_TRUE(sink_->saves.isEmpty());
}

TEST_F(ShiftReportTest, TheTimingLinesOfReadsAndExportsAreWrittenOnlyWithThePerfSwitchOn) {
    standardPit();
    auto c = make();
    // The counts come from standardPit. The text can be asked for whether or not the switch is on;
    // the switch decides just whether it is written to the log.
    EXPECT_EQ(c->readTiming(), QStringLiteral("report.shift site=NPIT tx=3 lines=3 stops=1"));
    const auto timed = linesOf;
    {
        LogCapture log;
        testing::awaited(c->load());  // the server pass is not due again
        // The expected list follows the switch, so the test holds in builds with and without
        // timing.
        EXPECT_EQ(timed(log, QStringLiteral("report.shift ")),
                  Perf::enabled ? QStringList{c->readTiming()} : QStringList{});
    }
    {
        LogCapture log;
        c->pick(QDate(2026, 3, 2), ShiftKind::night);
        settle();
        EXPECT_FALSE(c->shift());
        EXPECT_TRUE(timed(log, QStringLiteral("report.shift ")).isEmpty()) << "a window without a shift times nothing";
    }

    // The line consists of the prefix, the format, the bytes with a B and the milliseconds. The
    // last argument says whether the save succeeded, and false adds "failed".
    EXPECT_EQ(report_export::timingLine(QStringLiteral("report.export shift"), ReportFormat::pdf, 48213, 35, true),
              QStringLiteral("report.export shift pdf 48213B 35ms"));
    EXPECT_EQ(report_export::timingLine(QStringLiteral("report.export shift"), ReportFormat::docx, 9, 0, false),
              QStringLiteral("report.export shift docx 9B 0ms failed"));
    EXPECT_EQ(report_export::timingLine(QStringLiteral("report.export shift"), ReportFormat::png, 1, 2, true),
              QStringLiteral("report.export shift png 1B 2ms"));

    // The window picked above has no shift and so no report to export. Clearing the pick returns
    // to the default window, the night of 4 March.
    c->picked = std::nullopt;
    settle();
    ASSERT_TRUE(c->report());
    // The real size and duration vary from run to run, so the lines are matched by pattern. The
    // size must be above zero, while 0 ms is allowed.
    static const QRegularExpression saved(QStringLiteral(R"(^report\.export shift pdf [1-9]\d*B \d+ms$)"));
    static const QRegularExpression lost(QStringLiteral(R"(^report\.export shift docx [1-9]\d*B \d+ms failed$)"));
    const struct {
        const char* what;
        ReportFormat format;
        std::optional<SavedReport> answer;
        const QRegularExpression* line;
    } cases[] = {
        {"a saved PDF", ReportFormat::pdf, SavedReport{QStringLiteral("Downloads"), true}, &saved},
        {"a Word file the sink could not write", ReportFormat::docx, std::nullopt, &lost},
        {"an image without bytes", ReportFormat::png, SavedReport{QStringLiteral("Downloads"), true}, nullptr},
    };
    for (const auto& k : cases) {
        // The answer is what the sink reports back for a save. An empty one means that the file
        // was made but not written, which gives the line ending in "failed".
        sink_->answer = k.answer;
        LogCapture log;
        testing::awaited(c->exportReport(k.format));
        const QStringList lines = timed(log, QStringLiteral("report.export "));
        if (!Perf::enabled || !k.line) {
            EXPECT_TRUE(lines.isEmpty()) << k.what << ": " << lines.join('\n').toStdString();
            continue;
        }
        ASSERT_EQ(lines.size(), 1) << k.what;
        EXPECT_TRUE(k.line->match(lines.first()).hasMatch()) << k.what << ": " << lines.first().toStdString();
    }
}

// ---- the binding ------------------------------------------------------------------

TEST_F(ShiftReportTest, TheBindingRegistersTheShiftReportOnceWithASinkThatSaves) {
    standardPit();
    ReportsBinding binding([this] { return clockNow_; });
    BindingScope scope(registry_);
    binding.dependencies(scope);
    auto& first = registry_.find<ShiftReportController>();
    EXPECT_TRUE(first.canExport());
    // Running the binding again must leave the registered controller in place. A new one would
    // lose the picked shift and the lists, and references held elsewhere would point at the old
    // one.
    binding.dependencies(scope);
    EXPECT_EQ(&registry_.find<ShiftReportController>(), &first);
    settle();
    // The test never calls onInit here, so the loaded shift shows that the registry's path starts
    // the controller by itself.
    EXPECT_EQ(first.shift()->id, kNight4);
}

}  // namespace
}  // namespace qrd::test
