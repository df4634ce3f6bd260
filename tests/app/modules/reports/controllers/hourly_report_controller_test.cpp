// The hourly report controller over a mirror in a temporary folder, a
// backend in memory, a scripted request queue and the shell in virtual time.
#include "app/modules/reports/controllers/hourly_report_controller.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "app/core/preferences.h"
#include "app/core/shell/shell_clock.h"
#include "app/data/app_repository.h"
#include "app/data/paged_read.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/sync_service.h"
#include "app/modules/reports/bindings/reports_binding.h"
#include "app/modules/reports/hourly_report_text.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "brick/registry.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_offline_queue.h"
#include "fakes/fake_remote_provider.h"
#include "fakes/fake_report_seams.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_shell_ports.h"
#include "tests/app/modules/reports/controllers/report_controller_fixture.h"
#include "tests/app/modules/reports/hourly_report_fixture.h"
#include "support/await_future.h"
#include "support/fixed_tz.h"
#include "support/log_capture.h"
#include "support/test_repository.h"

namespace qrd::test {
namespace {

using namespace hourly_test;

// Ids of the two shift rows that standardPit adds beside the fixture world's own. Tests compare
// loadedShiftId() with them to see which shift the controller last asked for.
const QString kNightShift = QStringLiteral("shift-night");
const QString kSouthShift = QStringLiteral("shift-south");

// The day starts at 06:00 and a shift lasts 12 hours, so a day shift covers 06:00 to 18:00 and a
// night shift 18:00 to 06:00. The hour boundaries in the tests below rest on these two values. The
// name equals the code, so only the shell's filter can bring in a different display name.
Site siteRow(const QString& id, const QString& code) {
    Site s;
    s.id = id;
    s.orgId = QStringLiteral("org-1");
    s.code = code;
    s.name = code;
    s.dayStartHour = 6;
    s.shiftHours = 12;
    s.isActive = true;
    return s;
}

// Builds a shift that runs 12 hours from its start, matching siteRow's shiftHours; change one and
// the other must follow. A night shift from 18:00 on 5 March ends on 6 March but keeps 5 March as
// its date.
Shift shiftOf(const QString& id, const QString& siteId, ShiftKind kind, const Instant& start) {
    Shift s;
    s.id = id;
    s.orgId = QStringLiteral("org-1");
    s.siteId = siteId;
    // The date comes from the local start, before the conversion to UTC. Taken from UTC, a start
    // shortly after local midnight would fall on the previous day.
    s.shiftDate = Instant::localMidnight(start.toLocal().date());
    s.shiftType = kind;
    s.startsAt = start.toUtc();
    s.endsAt = start.addSecs(12 * 3600).toUtc();
    s.status = ShiftStatus::in_progress;
    return s;
}

// A local time on 5 March 2026 (or another March day).
QDateTime local(int hour, int minute = 0, int day = 5) { return QDateTime(QDate(2026, 3, day), QTime(hour, minute)); }

// Sorts the ids, so a comparison does not depend on the order in which the mirror or the server
// gave the rows.
template <class R>
QStringList idsOf(const QList<R>& rows) {
    QStringList out;
    for (const auto& r : rows) out << r.id;
    out.sort();
    return out;
}

// Preferences whose reads fail, as a damaged store does.
class BrokenPreferences final : public Preferences {
public:
    std::optional<QString> string(const QString&) const override {
        throw std::runtime_error("the preferences file is unreadable");
    }
    // Writing throws as well, so a test can show that a choice made on the page survives a store
    // that cannot keep it.
    void setString(const QString&, const QString&) override { throw std::runtime_error("read-only"); }
    void remove(const QString&) override {}
};

// Adds the report's rows and a controller builder to the shared fixture. A test first fills the
// mirror and the server with standardPit, then calls make, because the first load runs inside make
// and sees only what was served before it.
class HourlyReportTest : public ReportControllerFixture {
protected:
    MemoryPreferences prefs_;
    // The flag is set, so the body of a controller from make uses "\r\n". Tests that render the
    // expected text themselves must pass the same ending.
    std::shared_ptr<fakes::FakeClipboardWriter> writer_ =
        std::make_shared<fakes::FakeClipboardWriter>(ClipboardFlags{.windowsLineEndings = true});
    // Collects the rows a test builds. Adding one here does not serve it: the controller sees it
    // only after serve has put it on the server or in the mirror.
    World world_;

    // North Pit with the day shift of the fixture world, its night shift,
    // and one load of EX01 in each hour from 06:00 to 10:00.
    void standardPit() {
        // Both sites have rows, so a switch to SPIT finds a site. XPIT, used by several tests, is
        // left out on purpose and stands for a filter without a matching row.
        serve(QList<Site>{siteRow(kSite, QStringLiteral("NPIT")), siteRow(kOtherSite, QStringLiteral("SPIT"))});
        serve(world_.machines);
        serve(world_.materials);
        serve(world_.factors);
        serve(world_.users);
        // The night that began on 4 March gets no row, so an hour such as 03:00 on 5 March belongs
        // to a shift that cannot be found.
        serve(QList<Shift>{world_.shift, shiftOf(kNightShift, kSite, ShiftKind::night, at(18)),
                           shiftOf(kSouthShift, kOtherSite, ShiftKind::day, at(6))});
        // Both ends count, so this makes five loads, the 5 that later size checks expect. At the
        // fixture's 10:40 the last of them lies in the hour still running.
        for (int h = 6; h <= 10; ++h) world_.load(kEx1, kT1, kCoal, at(h), at(h, 20));
        // serve appends to the server's table and never replaces it. A test that adds rows later
        // must serve only the new ones, or the server would hold duplicates.
        serve(world_.tx);
    }

    // Builds a controller over the fixture's own registry, scheduler, clock and preferences. The
    // seams hold plain pointers to fixture members, so the controller must be gone before the
    // fixture is. Pass false to look at the controller before onInit has started anything.
    std::unique_ptr<HourlyReportController> make(bool init = true) {
        HourlyReportSeams seams;
        seams.registry = &registry_;
        seams.scheduler = &scheduler_;
        // Reads clockNow_ at each call, so a test moves the controller's time by changing that
        // member. The value from now() still follows only when the scheduled tick runs.
        seams.clock = [this] { return clockNow_; };
        seams.preferences = &prefs_;
        auto c = std::make_unique<HourlyReportController>(writer_, sink_, seams);
        if (init) {
            // onInit only starts the reads; settle then turns the event loop so that they finish.
            // Without it a test would look at a controller that is still loading.
            c->onInit();
            settle();
        }
        return c;
    }
};

// ---- site, shift and hour ---------------------------------------------------

TEST_F(HourlyReportTest, ABuiltControllerStartsLoadingWithMarkersOnAndNothingRead) {
    standardPit();
    auto c = make(false);
    EXPECT_TRUE(c->loading());
    EXPECT_EQ(c->error(), std::nullopt);
    EXPECT_TRUE(c->markers());
    EXPECT_FALSE(c->markersTouched());
    EXPECT_FALSE(c->exporting());
    EXPECT_TRUE(c->hiddenDiggers().isEmpty());
    EXPECT_EQ(c->pickedHour(), std::nullopt);
    EXPECT_EQ(c->now(), clockNow_);
    EXPECT_TRUE(c->sites().isEmpty());
    EXPECT_TRUE(c->transactions().isEmpty());
    EXPECT_EQ(c->loadedShiftId(), std::nullopt);
    EXPECT_FALSE(c->loadRunning());
    EXPECT_TRUE(c->hydratedAt().isEmpty());
    // The shell's site is already known before onInit, while the list of sites is still empty.
    EXPECT_EQ(c->lastSiteCode(), QStringLiteral("NPIT"));
    EXPECT_EQ(&c->writer(), writer_.get());
    EXPECT_EQ(&c->sink(), sink_.get());
    c->onInit();
    settle();
    EXPECT_FALSE(c->loading());
    EXPECT_EQ(c->loadedShiftId(), kShift);
}


TEST_F(HourlyReportTest, WithoutAMatchingSiteThereIsNoReportAndTheShellsSpecHolds) {
    standardPit();
    // The code and the name differ here, so the checks can tell which one is shown. Without a site
    // row siteCode() gives the filter's name, "Extra Pit", not "XPIT".
    showSite(QStringLiteral("XPIT"), QStringLiteral("Extra Pit"));
    auto c = make();
    EXPECT_FALSE(c->site());
    EXPECT_EQ(c->siteCode(), QStringLiteral("Extra Pit"));
    EXPECT_EQ(c->spec(), shell_->spec());
    EXPECT_FALSE(c->shift());
    EXPECT_FALSE(c->report());
    EXPECT_FALSE(c->body());
    EXPECT_FALSE(c->document());
    EXPECT_EQ(reads(tableOf<ProductionTransaction>()), 0) << "no site, no server read";
    // The site's code matches whatever its letter case.
    showSite(QStringLiteral("npit"));
    // No settle is needed: the site is looked up again among the rows already loaded. The answer
    // is the row's spelling, "NPIT", not the filter's "npit".
    EXPECT_EQ(c->siteCode(), QStringLiteral("NPIT"));
}

TEST_F(HourlyReportTest, WithoutAShiftRowTheShiftListsAreEmptied) {
    standardPit();
    auto c = make();
    ASSERT_EQ(c->transactions().size(), 5);
    ASSERT_TRUE(c->report());
    // Back to the night shift before, which has no row.
    c->pickedHour = local(3, 0);
    // Picking an hour in another shift starts a load by itself; the test never calls load().
    settle();
    EXPECT_FALSE(c->shift());
    EXPECT_TRUE(c->transactions().isEmpty());
    EXPECT_TRUE(c->lines().isEmpty());
    EXPECT_TRUE(c->stops().isEmpty());
    EXPECT_TRUE(c->rollovers().isEmpty());
    EXPECT_FALSE(c->report());
    EXPECT_EQ(c->loadedShiftId(), std::nullopt);
}

// Each case sets the clock, builds a fresh controller and checks the hour and both step
// directions. The shift sets the limits, not the present time: at 10:40 the hour 17:00 can be
// picked, though it has not come yet.
TEST_F(HourlyReportTest, TheDefaultHourIsTheLastCompleteOneAndStepsStayInTheShift) {
    standardPit();
    struct Case {
        QDateTime now;
        std::optional<QDateTime> picked;
        QDateTime hour;
        bool back;
        bool on;
    };
    const Case cases[] = {
        {local(7, 10), std::nullopt, local(6, 0), false, true},  // the shift's first hour
        {local(10, 40), std::nullopt, local(9, 0), true, true},
        {local(10, 40), local(17, 0), local(17, 0), true, false},  // its last hour
        {local(18, 5), std::nullopt, local(17, 0), true, false},   // the hour just ended
        {local(19, 0), std::nullopt, local(18, 0), false, true},   // the night's first
    };
    for (const Case& c : cases) {
        clockNow_ = c.now;
        auto hr = make();
        hr->pickedHour = c.picked;
        // The default is the hour before the running one. At 10:40 the floor is 10:00 and the
        // default 09:00; at 18:05 it is 17:00, which still belongs to the day shift.
        EXPECT_EQ(hr->defaultHour(), hourFloor(c.now).addSecs(-3600));
        EXPECT_EQ(hr->hour(), c.hour) << c.now.toString().toStdString();
        EXPECT_EQ(hr->canStep(-1), c.back) << c.hour.toString().toStdString();
        EXPECT_EQ(hr->canStep(1), c.on) << c.hour.toString().toStdString();
        const QDateTime before = hr->hour();
        // Steps forward where the case allows it and otherwise back. From 06:00 it goes to 07:00;
        // from 17:00, the day shift's last hour, it goes to 16:00.
        hr->stepHour(c.on ? 1 : -1);
        EXPECT_EQ(hr->hour(), c.on ? before.addSecs(3600) : (c.back ? before.addSecs(-3600) : before));
        // At a shift's first hour a step back must leave the pick empty. Storing the default hour
        // instead would pin the page to it, and the hour would no longer follow the clock.
        if (!c.back) {
            hr->pickedHour = std::nullopt;
            hr->stepHour(-1);
            EXPECT_EQ(hr->pickedHour(), std::nullopt) << "a step out of the shift changes nothing";
        }
    }
}

TEST_F(HourlyReportTest, ASiteChangeClearsTheChoicesAndAShiftTypeChangeKeepsThem) {
    standardPit();
    auto c = make();
    c->hiddenDiggers = QSet<QString>{kEx2};
    c->pickedHour = local(8, 0);
    settle();
    // Only the shift type changes in the filter, while the site stays the same. The picked hour
    // still decides what is shown, so both choices must survive.
    shell_->changeFilter(shell_->filter().copyWith({.shiftType = ShiftType::night}));
    settle();
    EXPECT_EQ(c->hiddenDiggers(), QSet<QString>{kEx2});
    EXPECT_EQ(c->pickedHour(), local(8, 0));

    showSite(QStringLiteral("SPIT"));
    settle();
    EXPECT_TRUE(c->hiddenDiggers().isEmpty());
    EXPECT_EQ(c->pickedHour(), std::nullopt);
    EXPECT_EQ(c->lastSiteCode(), QStringLiteral("SPIT"));
    // With the pick cleared the hour falls back to 09:00, which now lies in the other site's day
    // shift.
    EXPECT_EQ(c->loadedShiftId(), kSouthShift);
    EXPECT_EQ(c->report()->site, QStringLiteral("SPIT"));
}

TEST_F(HourlyReportTest, AwayFromTheReportsTheFilterAndTabDoNotLoadButAMovedShiftDoes) {
    standardPit();
    auto c = make();
    const int first = reads(tableOf<ProductionTransaction>());
    // Guards the later comparisons: if the first load had not reached the server, equal counts
    // would prove nothing.
    ASSERT_GT(first, 0);
    shell_->goTo(NavId::downtime);
    settle();
    showSite(QStringLiteral("SPIT"));
    settle();
    EXPECT_EQ(c->loadedShiftId(), kShift) << "the site changed away from the page: nothing loads";
    // The clock moves the shown hour: the watcher of the clock reloads.
    advance(std::chrono::seconds(30));
    // The tick at 10:40:30 leaves the default hour at 09:00, but that hour now belongs to the
    // other site's shift. The difference in shift is enough to start the load, even with the page
    // not shown.
    EXPECT_EQ(c->loadedShiftId(), kSouthShift);
    const int afterClock = reads(tableOf<ProductionTransaction>());
    EXPECT_GT(afterClock, first);
    // Coming back to the reports loads again (the server read is throttled).
    shell_->goTo(NavId::reports);
    settle();
    // The South Pit's shift was read from the server only moments ago, so coming back stays within
    // the 300 s limit and adds no request.
    EXPECT_EQ(reads(tableOf<ProductionTransaction>()), afterClock);
    EXPECT_FALSE(c->loadRunning());
}

TEST_F(HourlyReportTest, TheClockCarryingTheHourIntoTheNightReloadsForTheNightShift) {
    standardPit();
    clockNow_ = local(18, 59, 5);
    // local() takes no seconds, so they are added here. At 18:59:50 the default hour is 17:00, in
    // the day shift; 30 s later it is 19:00:20 and the hour is 18:00, the night's first.
    clockNow_ = clockNow_.addSecs(50);  // 18:59:50
    auto c = make();
    ASSERT_EQ(c->loadedShiftId(), kShift);
    advance(std::chrono::seconds(30));
    EXPECT_EQ(c->now(), clockNow_);
    EXPECT_EQ(c->hour(), local(18, 0));
    EXPECT_EQ(c->loadedShiftId(), kNightShift);
    // onClose must end the tick. The fixture's clock moves on for another minute, but now() keeps
    // its last value because nothing refreshes it.
    c->onClose();
    const QDateTime stopped = c->now();
    advance(std::chrono::seconds(60));
    EXPECT_EQ(c->now(), stopped) << "the clock stops with the page";
}

// ---- reads ------------------------------------------------------------------

TEST_F(HourlyReportTest, TheLocalReadTakesTheShiftsRowsAndEveryStopOfItsSite) {
    standardPit();
    world_.line(kEx1, kT1, kCoal, at(9), QStringLiteral("B1"));
    world_.rollover(kDz1, 1000, std::nullopt, 300, at(6, 20));
    // This stop began at 03:00, before the shift, and below it gets another shift's id. Only its
    // site ties it to the report, so a local read that filtered by shift or time would miss it.
    Downtime old = world_.stop(kEx1, DowntimeCategory::engineering, QStringLiteral("Hose"), at(3));
    old.shiftId = QStringLiteral("another-shift");
    // stop() has already added its row to the world, so the edited copy takes that row's place;
    // otherwise the unedited one would be served.
    world_.stops.last() = old;
    // A copy of a real load with its own id and the other site's shift. If the local read did not
    // filter by shift, the list would hold 6 rows and not 5.
    ProductionTransaction elsewhere = world_.tx.first();
    elsewhere.id = QStringLiteral("tx-elsewhere");
    elsewhere.shiftId = kSouthShift;
    serve(world_.lines);
    serve(world_.rollovers);
    serve(world_.stops);
    serve(QList<ProductionTransaction>{elsewhere});
    remote_->failReads = true;  // the mirror alone
    auto c = make();
    EXPECT_EQ(c->transactions().size(), 5);
    EXPECT_EQ(c->lines().size(), 1);
    EXPECT_EQ(c->rollovers().size(), 1);
    EXPECT_EQ(idsOf(c->stops()), QStringList{old.id}) << "the site's stops, whatever their shift or time";
    EXPECT_EQ(c->sites().size(), 2);
    EXPECT_EQ(c->machines().size(), world_.machines.size());
    EXPECT_FALSE(c->loading());
    EXPECT_EQ(c->error(), std::nullopt);
}

// The server read is narrower than the local one: stops are limited to the shift's time as well as
// to the site, while loads, lines and rollovers are asked for by shift id.
TEST_F(HourlyReportTest, TheServerReadAsksForTheShiftAndTheStopsOfItsTimeInUtc) {
    standardPit();
    auto c = make();
    const auto stopsReads = remote_->readsOf(tableOf<Downtime>());
    ASSERT_FALSE(stopsReads.isEmpty());
    const Query& q = stopsReads.first();
    QStringList conditions;
    for (const Condition& cond : q.where) {
        // Conditions on the id belong to the paging, which continues after the last id it has
        // seen. They are skipped so that only the report's own filter is compared.
        if (cond.field == "id") continue;
        conditions << cond.field + QString::number(int(cond.op)) + cond.value.toString();
    }
    // Johannesburg is two hours ahead of UTC, so the shift from 06:00 to 18:00 becomes 04:00 to
    // 16:00. The start counts and the end does not, so a stop at exactly 18:00 belongs to the
    // night shift alone.
    EXPECT_EQ(conditions, (QStringList{
                              QStringLiteral("siteId%1%2").arg(int(Condition::Op::equals)).arg(kSite),
                              QStringLiteral("stoppedAt%1%2").arg(int(Condition::Op::greaterOrEqual)).arg("2026-03-05T04:00:00.000Z"),
                              QStringLiteral("stoppedAt%1%2").arg(int(Condition::Op::less)).arg("2026-03-05T16:00:00.000Z"),
                          }));
    for (const QString& table : {tableOf<ProductionTransaction>(), tableOf<LogsheetLine>(), tableOf<Rollover>()}) {
        const auto qs = remote_->readsOf(table);
        ASSERT_FALSE(qs.isEmpty()) << table.toStdString();
        EXPECT_EQ(qs.first().where.first().field, QStringLiteral("shiftId"));
        EXPECT_EQ(qs.first().where.first().value.toString(), kShift);
        ASSERT_FALSE(qs.first().orderBy.isEmpty());
        EXPECT_EQ(qs.first().orderBy.first().field, QStringLiteral("id")) << "keyset pages by id";
    }
    EXPECT_EQ(remote_->upserts.size(), 0) << "nothing goes through the request queue";
}

TEST_F(HourlyReportTest, ServerRowsReachTheMirrorAndTheListsAndTwoLoadsReadTheServerOnce) {
    standardPit();
    ProductionTransaction late = world_.load(kEx2, kT2, kWaste, at(9), at(9, 50));
    // With false the row is put on the server alone. It can reach the lists only through the
    // server read, and the mirror only if that read writes it there.
    serve(QList<ProductionTransaction>{late}, false);  // another device's load
    auto c = make();
    EXPECT_TRUE(idsOf(c->transactions()).contains(late.id));
    Query q;
    q.eq(QStringLiteral("id"), late.id);
    EXPECT_EQ(AppRepository::instance().getLocal<ProductionTransaction>(q).size(), 1);
    ASSERT_TRUE(c->hydratedAt().contains(kShift));
    // The stamp is kept per shift and takes the controller's clock, not the real time, so the test
    // can step over the limit exactly.
    EXPECT_EQ(c->hydratedAt().value(kShift), clockNow_);
    const int once = reads(tableOf<ProductionTransaction>());

    // 240 s after the stamp a load stays on the device. The further 61 s below make 301 s, just
    // past the limit, and the next load asks the server again.
    advance(std::chrono::seconds(240));
    testing::awaited(c->load());
    EXPECT_EQ(reads(tableOf<ProductionTransaction>()), once) << "within 300 s the server is not asked again";
    advance(std::chrono::seconds(61));
    testing::awaited(c->load());
    EXPECT_GT(reads(tableOf<ProductionTransaction>()), once);
}

TEST_F(HourlyReportTest, AServerThatCapsItsPagesIsReadToTheEnd) {
    standardPit();
    for (int i = 0; i < 23; ++i) world_.load(kEx2, kT2, kWaste, at(9), at(9, i + 1));
    // The first five loads are already on the server, so only the 23 new ones are added, and not
    // to the mirror. The list can reach 28 only if every page arrives.
    serve(world_.tx.mid(5), false);
    // 28 rows at 10 to a request take at least three requests. A reader that stopped sooner would
    // leave rows out and still stamp the shift as read.
    remote_->maxRows = 10;  // the server answers at most 10 rows to a request
    auto c = make();
    EXPECT_EQ(c->transactions().size(), 28);
    EXPECT_TRUE(c->hydratedAt().contains(kShift));
}

TEST_F(HourlyReportTest, AReadThatStoppedAtARepeatedPageIsTriedAgainAtTheNextLoad) {
    standardPit();
    // The backend ignores the paging condition, so asking for the rows after the last id brings
    // the same page again. Without a check for repeats the read would never end.
    remote_->honourQueries = false;
    remote_->pageCap = 0;  // every page answers the same rows again
    auto c = make();
    const int first = reads(tableOf<ProductionTransaction>());
    // A repeat shows only when a second page is compared with the first, so at least two requests
    // are needed.
    EXPECT_GE(first, 2);
    EXPECT_FALSE(c->hydratedAt().contains(kShift)) << "an incomplete read stamps nothing";
    EXPECT_EQ(c->transactions().size(), 5);
    // No time has passed since the first load. The request goes out only because the incomplete
    // read left no stamp to hold it back.
    testing::awaited(c->load());
    EXPECT_GT(reads(tableOf<ProductionTransaction>()), first);
    remote_->pageCap = 1000;
    testing::awaited(c->load());
    EXPECT_TRUE(c->hydratedAt().contains(kShift));
}

TEST_F(HourlyReportTest, AFailedServerReadIsLoggedAndTheLocalRowsStand) {
    standardPit();
    remote_->failReads = true;
    // The capture must be in place before make, because the failing read runs, and is logged,
    // inside it.
    LogCapture log;
    auto c = make();
    EXPECT_TRUE(log.contains(QStringLiteral("hourly report read: The backend could not be reached.")))
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(c->transactions().size(), 5);
    // A failed server read is not an error of the page: the mirror's rows are complete enough to
    // show, so the failure goes to the log alone.
    EXPECT_EQ(c->error(), std::nullopt);
    EXPECT_FALSE(c->hydratedAt().contains(kShift));
    remote_->failReads = false;
    testing::awaited(c->load());
    EXPECT_TRUE(c->hydratedAt().contains(kShift)) << "the next load tries again";
}

// A transaction edited here whose write still waits keeps this device's
// copy, in the mirror and in the report's lists.
TEST_F(HourlyReportTest, ARowWaitingInTheQueueKeepsThisDevicesCopy) {
    standardPit();
    ProductionTransaction mine = world_.tx.first();
    // The edit goes only to the mirror. The server keeps its row from standardPit, so the two
    // copies differ in a value the test can follow.
    mine.loads = 2;  // on the server it is still one load
    RemoteAuthoritative().mirror(QList<ProductionTransaction>{mine});
    // The waiting write marks the row as changed on this device. The server read has to leave such
    // a row alone in the mirror and also when it fills the lists.
    queueWrite(tableOf<ProductionTransaction>(), mine.id);
    auto c = make();
    Query q;
    q.eq(QStringLiteral("id"), mine.id);
    const auto mirrored = AppRepository::instance().getLocal<ProductionTransaction>(q);
    ASSERT_EQ(mirrored.size(), 1);
    EXPECT_EQ(mirrored.first().loads, 2);
    // Counts the copies as well as checking them, since a merge that kept both the local and the
    // server row would show the load twice.
    int held = 0;
    for (const auto& t : c->transactions()) {
        if (t.id != mine.id) continue;
        ++held;
        EXPECT_EQ(t.loads, 2) << "the server's older copy never replaces the queued one";
    }
    EXPECT_EQ(held, 1);
    EXPECT_EQ(c->transactions().size(), 5);
}

TEST_F(HourlyReportTest, AFailedLocalReadIsShownAndTheNextLoadClearsIt) {
    standardPit();
    auto c = make();
    // Renaming one table makes the local read fail while the others still work. The first load has
    // already filled the lists, so the test can see that a failure does not empty them.
    hideMirrorTable<Rollover>(true);
    testing::awaited(c->load());
    ASSERT_TRUE(c->error());
    EXPECT_FALSE(c->loading());
    EXPECT_EQ(c->transactions().size(), 5) << "the lists keep what they had";
    hideMirrorTable<Rollover>(false);
    testing::awaited(c->load());
    EXPECT_EQ(c->error(), std::nullopt) << "a load that reads the mirror shows no old failure";
}

// The failing read for a moved window is not started again and again in one go.
TEST_F(HourlyReportTest, AFailedLocalReadForAMovedShiftIsNotRetriedInALoop) {
    standardPit();
    auto c = make();
    ASSERT_EQ(c->loadedShiftId(), kShift);
    hideMirrorTable<Rollover>(true);
    const int before = reads(tableOf<ProductionTransaction>());
    // 20:00 lies in the night shift, so the pick moves the window and starts a load whose local
    // read fails.
    c->pickedHour = local(20, 0);
    settle();
    EXPECT_TRUE(c->error());
    EXPECT_FALSE(c->loadRunning());
    // The id is the night shift's although its rows could not be read, so it names the shift last
    // asked for and does not prove that the lists belong to it.
    EXPECT_EQ(c->loadedShiftId(), kNightShift);
    // The server is asked only after the local read has succeeded, so the count stays where it
    // was.
    EXPECT_EQ(reads(tableOf<ProductionTransaction>()), before) << "no server read after a failed local one";
    hideMirrorTable<Rollover>(false);
    c->pickedHour = local(9, 0);
    settle();
    EXPECT_EQ(c->error(), std::nullopt);
    EXPECT_EQ(c->loadedShiftId(), kShift);
}

// ---- text, copy and markers -----------------------------------------------

TEST_F(HourlyReportTest, TheTextsLineEndingFollowsTheWriter) {
    standardPit();
    struct Case {
        const char* what;
        std::shared_ptr<ClipboardWriter> writer;
        bool crlf;
    };
    const Case cases[] = {
        {"the binding's writer", std::shared_ptr<ClipboardWriter>(reports_binding::_writer()), true},
        {"a writer with the flag clear", std::make_shared<fakes::FakeClipboardWriter>(), false},
    };
    for (const Case& k : cases) {
        HourlyReportSeams seams{.registry = &registry_, .scheduler = &scheduler_, .clock = [this] { return clockNow_; },
                                .preferences = &prefs_};
        HourlyReportController c(k.writer, sink_, seams);
        c.onInit();
        settle();
        const auto text = c.body();
        ASSERT_TRUE(text) << k.what;
        EXPECT_EQ(c.lineEnding(), k.crlf ? QStringLiteral("\r\n") : QStringLiteral("\n")) << k.what;
        EXPECT_EQ(text->contains(QStringLiteral("\r\n")), k.crlf) << k.what;
        // Equal counts mean that each "\n" is part of a full line ending, so a body with "\r\n"
        // holds no bare "\n" from a line joined elsewhere.
        EXPECT_EQ(text->count(u'\n'), text->count(k.crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"))) << k.what;
        EXPECT_FALSE(text->endsWith(u'\n')) << k.what;
        if (k.crlf) {
            // Emptied first, so that text left by an earlier copy cannot satisfy the check. Only
            // the binding's writer reaches the real clipboard; the fake keeps its text to itself.
            QGuiApplication::clipboard()->clear();
            EXPECT_TRUE(resultOf(testing::awaited(c.copy()))) << k.what;
            EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("\r\n"))) << k.what;
        }
    }
}

// copy() answers true only for a confirmed write, while copyText() tells the three outcomes apart.
// An unconfirmed write has still put the text on the clipboard, so false does not mean that
// nothing was written.
TEST_F(HourlyReportTest, CopyWritesTheBodyAndAnswersByTheWritersFlag) {
    standardPit();
    struct Case {
        ClipboardFlags flags;
        bool fail;
        bool answer;
        int written;
        HourlyReportController::CopyOutcome outcome;
    };
    using O = HourlyReportController::CopyOutcome;
    const Case cases[] = {
        {{.windowsLineEndings = true}, false, true, 1, O::copied},
        {{.windowsLineEndings = true, .unconfirmed = true}, false, false, 1, O::unconfirmed},  // written, not confirmed
        {{}, true, false, 0, O::failed},                                                        // the clipboard failed
    };
    for (const Case& k : cases) {
        auto writer = std::make_shared<fakes::FakeClipboardWriter>(k.flags);
        writer->fail = k.fail;
        HourlyReportController c(writer, sink_,
                                 {.registry = &registry_, .scheduler = &scheduler_, .clock = [this] { return clockNow_; },
                                  .preferences = &prefs_});
        c.onInit();
        settle();
        EXPECT_EQ(resultOf(testing::awaited(c.copy())), k.answer);
        // Checked before copyText(), which writes once more: after it a working writer would hold
        // two texts.
        ASSERT_EQ(writer->written.size(), k.written);
        EXPECT_EQ(resultOf(testing::awaited(c.copyText())), k.outcome);
        if (k.written) {
            EXPECT_EQ(writer->written.first(), *c.body());
        }
    }
}

TEST_F(HourlyReportTest, CopyWithoutAReportGivesFalseAndLeavesTheClipboardAlone) {
    standardPit();
    showSite(QStringLiteral("XPIT"));
    auto c = make();
    EXPECT_FALSE(resultOf(testing::awaited(c->copy())));
    EXPECT_TRUE(writer_->written.isEmpty());
}

TEST_F(HourlyReportTest, TheStoredMarkersChoiceYieldsToTheUsersOwn) {
    standardPit();
    prefs_.setJson(HourlyReportController::kMarkersKey, false);
    {
        auto c = make();
        EXPECT_FALSE(c->markers()) << "the stored choice is read";
        EXPECT_EQ(*c->body(), hourly_report_text::renderHourlyReport(*c->report(), QStringLiteral("\r\n"), false))
            << "no markers in the text";
        // Shows that markers change this text at all. Without that, the equality above would hold
        // whichever setting the controller used.
        EXPECT_NE(*c->body(), hourly_report_text::renderHourlyReport(*c->report(), QStringLiteral("\r\n"), true));
    }
    {
        auto c = make(false);
        // No settle follows, so the stored false is still on its way when the user chooses true.
        // When it arrives it must see that the choice was touched and leave it alone.
        c->onInit();
        c->setMarkers(true);  // before the stored choice has arrived
        settle();
        EXPECT_TRUE(c->markers());
        EXPECT_TRUE(c->markersTouched());
        // The user's choice is also saved, as the JSON text "true" in place of the stored false,
        // so the next controller starts with it.
        EXPECT_EQ(prefs_.string(HourlyReportController::kMarkersKey), QStringLiteral("true"));
    }
}

TEST_F(HourlyReportTest, AnUnreadableMarkersStoreIsLoggedAndKeepsTheDefault) {
    standardPit();
    // Declared before the controller, which holds a pointer to it, so that it is destroyed after
    // the controller.
    BrokenPreferences broken;
    LogCapture log;
    HourlyReportController c(writer_, sink_,
                             {.registry = &registry_, .scheduler = &scheduler_, .clock = [this] { return clockNow_; },
                              .preferences = &broken});
    c.onInit();
    settle();
    EXPECT_TRUE(c.markers());
    EXPECT_TRUE(log.contains(QStringLiteral("hourly report markers: the preferences file is unreadable")))
        << log.lines().join('\n').toStdString();
    // The store's setString throws here. The exception must not leave setMarkers, and the choice
    // must hold for this controller even though it was not saved.
    c.setMarkers(false);  // the store refuses silently
    EXPECT_FALSE(c.markers());
}

// ---- provenance and rights ----------------------------------------------------

TEST_F(HourlyReportTest, TheProvenanceReadsTheSyncServiceAndTheDocumentCarriesIt) {
    standardPit();
    auto c = make();
    // This test puts no sync service in the registry, and the wording then names the device as the
    // source.
    EXPECT_EQ(c->provenance(), QStringLiteral("built from this device"));
    EXPECT_TRUE(c->document()->footer.endsWith(QStringLiteral("built from this device")));
}

TEST_F(HourlyReportTest, TheReportIsAllowedByTheCataloguesPermissions) {
    standardPit();
    auto c = make();
    EXPECT_TRUE(c->allowed()) << "no session: allowed";
    // Registered after the controller was built, and changed through the reference in the loop
    // below. allowed() must look up the service and its permissions at each call, not keep an
    // earlier answer.
    auto& auth = putAuth({});
    struct Case {
        QSet<QString> held;
        bool allowed;
    };
    // Either the right to read reports or the right to capture log sheets is enough; other read
    // rights are not. Names are compared with their letter case, so "Report.Read" gives nothing.
    const Case cases[] = {
        {{}, false},
        {{QStringLiteral("site.read"), QStringLiteral("dashboard.read")}, false},
        {{QStringLiteral("report.read")}, true},
        {{QStringLiteral("logsheet.capture")}, true},
        {{QStringLiteral("Report.Read")}, false},
    };
    for (const Case& k : cases) {
        auth.permissions = k.held;
        EXPECT_EQ(c->allowed(), k.allowed) << QStringList(k.held.begin(), k.held.end()).join(',').toStdString();
    }
}

TEST_F(HourlyReportTest, HiddenDiggersLeaveTheReportAndOnlyThem) {
    standardPit();
    ProductionTransaction other = world_.load(kEx2, kT2, kWaste, at(9), at(9, 30));
    // Only the new load is served; the five of EX01 are there already. The report then has two
    // diggers, so hiding one leaves something to check.
    serve(QList<ProductionTransaction>{other});
    auto c = make();
    ASSERT_EQ(c->report()->diggers.size(), 2);
    c->hiddenDiggers = QSet<QString>{kEx2};
    // No settle and no load come between: the report is built again from the rows already held,
    // and hiding a digger removes no data.
    ASSERT_EQ(c->report()->diggers.size(), 1);
    EXPECT_EQ(c->report()->diggers.first().fleetNo, QStringLiteral("EX01"));
    EXPECT_TRUE(c->report()->filtered);
}

// ---- export -------------------------------------------------------------------

TEST_F(HourlyReportTest, ExportsWriteTheFormatsBytesUnderTheDocumentsName) {
    standardPit();
    auto c = make();
    struct Case {
        ReportFormat format;
        QByteArray magic;
        QString name;
    };
    // The first bytes tell the formats apart: a PDF starts with "%PDF", and a DOCX is a ZIP
    // archive, hence "PK". The name carries the site, the shift's date and the shown hour, 09:00
    // at the fixture's 10:40, written 09h00 because a colon is not allowed in Windows file names.
    const Case cases[] = {
        {ReportFormat::pdf, "%PDF", QStringLiteral("NPIT hourly 2026-03-05 09h00.pdf")},
        {ReportFormat::docx, "PK", QStringLiteral("NPIT hourly 2026-03-05 09h00.docx")},
        {ReportFormat::png, "\x89PNG", QStringLiteral("NPIT hourly 2026-03-05 09h00.png")},
    };
    int captures = 0;
    const ReportCapture capture = [&captures] {
        ++captures;
        return readyFuture(std::optional<QByteArray>(QByteArray("\x89PNG fake")));
    };
    for (const Case& k : cases) {
        // Cleared for each format, so that the size check and first() concern this export alone.
        sink_->saves.clear();
        const auto saved = resultOf(testing::awaited(c->exportReport(k.format, capture)));
        ASSERT_TRUE(saved) << k.name.toStdString();
        EXPECT_EQ(*saved, (SavedReport{QStringLiteral("Downloads"), true}));
        ASSERT_EQ(sink_->saves.size(), 1);
        EXPECT_TRUE(sink_->saves.first().bytes.startsWith(k.magic)) << k.name.toStdString();
        EXPECT_EQ(sink_->saves.first().fileName, k.name);
        EXPECT_FALSE(c->exporting());
    }
    // The same capture is passed for all three formats, but PDF and DOCX are made from the
    // document and never call it.
    EXPECT_EQ(captures, 1) << "the page's capture serves the image only";
}

TEST_F(HourlyReportTest, AnExportGivesNoneWhenItCannotRunAndEndsExporting) {
    standardPit();
    auto c = make();
    // While one export waits in the sink, another gives none at once.
    sink_->hold = true;
    QFuture<std::optional<SavedReport>> first = c->exportReport(ReportFormat::docx);
    // Lets the first export reach the sink, where it is held. Only then is exporting() true for
    // certain and the second call refused.
    settle();
    ASSERT_TRUE(c->exporting());
    QFuture<std::optional<SavedReport>> second = c->exportReport(ReportFormat::docx);
    // The second call is neither queued nor joined to the first: its future is finished on return
    // and holds no value, so a double click cannot save two files.
    ASSERT_TRUE(second.isFinished());
    EXPECT_FALSE(second.result());
    EXPECT_EQ(sink_->saves.size(), 1);
    sink_->release();
    EXPECT_TRUE(resultOf(testing::awaited(first)));
    EXPECT_FALSE(c->exporting());
    sink_->hold = false;

    // A capture that gives no bytes, or none at all.
    for (const ReportCapture& capture :
         {ReportCapture{[] { return readyFuture(std::optional<QByteArray>{}); }},
          ReportCapture{[] { return readyFuture(std::optional<QByteArray>(QByteArray())); }}, ReportCapture{}}) {
        // An image needs the page's capture. No value, empty bytes and a missing function all end
        // the same way: nothing goes to the sink, and exporting() is false again so the next
        // export can run.
        EXPECT_FALSE(resultOf(testing::awaited(c->exportReport(ReportFormat::png, capture))));
        EXPECT_FALSE(c->exporting());
    }
    // A capture that fails is logged.
    {
        LogCapture log;
        const ReportCapture broken = [] {
            return failedFuture<std::optional<QByteArray>>(
                std::make_exception_ptr(std::runtime_error("the sheet could not be drawn")));
        };
        EXPECT_FALSE(resultOf(testing::awaited(c->exportReport(ReportFormat::png, broken))));
        // A failed future counts as no image as well, but it is logged with its reason, and the
        // exception does not reach the caller.
        EXPECT_TRUE(log.contains(QStringLiteral("hourly report export: the sheet could not be drawn")));
        EXPECT_FALSE(c->exporting());
    }
    // A sink that could not write gives none; one whose reveal did not start
    // says so.
    sink_->answer = std::nullopt;
    EXPECT_FALSE(resultOf(testing::awaited(c->exportReport(ReportFormat::pdf))));
    sink_->answer = SavedReport{QStringLiteral("Downloads"), false};
    // The sink's answer is passed on unchanged. The file was saved although the folder did not
    // open, so this is a result and not a failure.
    EXPECT_EQ(resultOf(testing::awaited(c->exportReport(ReportFormat::pdf))), sink_->answer);
    // The three are the held DOCX and the two PDFs. The refused second export and the four image
    // attempts never reached the sink, while the PDF that could not be written did.
    EXPECT_EQ(sink_->saves.size(), 3);
}

TEST_F(HourlyReportTest, NothingIsExportedWhereNothingCanBeSavedOrThereIsNoReport) {
    standardPit();
    auto cannot = std::make_shared<fakes::FakeReportSink>(false);
    HourlyReportController c(writer_, cannot,
                             {.registry = &registry_, .scheduler = &scheduler_, .clock = [this] { return clockNow_; },
                              .preferences = &prefs_});
    c.onInit();
    settle();
    // The document exists, so the refusal below can come only from the sink that cannot save.
    ASSERT_TRUE(c.document());
    EXPECT_FALSE(resultOf(testing::awaited(c.exportReport(ReportFormat::docx))));
    EXPECT_TRUE(cannot->saves.isEmpty());
    EXPECT_FALSE(c.exporting());

    showSite(QStringLiteral("XPIT"));
    // The other half: this controller has the fixture's working sink but no site row, so here the
    // missing report is the only reason.
    auto none = make();
    EXPECT_FALSE(resultOf(testing::awaited(none->exportReport(ReportFormat::docx))));
    EXPECT_TRUE(sink_->saves.isEmpty());
}

}  // namespace
}  // namespace qrd::test
