// The figures path of the machine-hours controller: the device's rows first,
// then the server's, joined, superseded, stamped and merged.
#include <gtest/gtest.h>

#include "app/data/services/sync_service.h"
#include "app/modules/machine_hours/controllers/machine_hours_controller_fixture.h"
#include "fakes/fake_registry_query.h"

namespace qrd {
namespace {

using namespace mh_controller_test;
using S = MachineHoursSection;

// Looks the backend table name up from the same mapping registration the rest of the app uses, so
// the read counts and failure filters below keep matching if a table is renamed there.
template <class T>
QString tableOf() {
    return brick::supabaseMappings().get<T>().backendTable();
}

// Builds one typed reading whose default id joins shift, machine and kind, so rows differing in
// any of those three get distinct ids. Two readings of the same kind by one machine on one shift
// would share an id unless the caller passes its own.
MachineMeterReading readingRow(const Shift& shift, const QString& machine, MeterKind kind, double value,
                               const QString& id = {}) {
    MachineMeterReading r;
    r.id = id.isEmpty() ? QStringLiteral("reading|") + shift.id + QLatin1Char('|') + machine + QLatin1Char('|') +
                              enumName(kind)
                        : id;
    r.orgId = QStringLiteral("org-1");
    r.siteId = shift.siteId;
    r.shiftId = shift.id;
    r.machineId = machine;
    r.kind = kind;
    r.reading = value;
    r.source = MeterSource::typed;
    // A closing is stamped at the shift's end and any other kind at its start. The day's closing
    // and the following night's opening therefore fall at the same instant, 18:00 on 3 March, and
    // are told apart by shift and kind.
    r.readAt = kind == MeterKind::closing ? shift.endsAt : shift.startsAt;
    r.capturedBy = QStringLiteral("clerk");
    r.capturedAt = r.readAt;
    return r;
}

// Builds an engineering stop. The shift supplies the site and shift ids but does not bound the
// times, so a caller can make a stop that began days earlier or runs past the window. With no end
// time, resumedAt stays unset and the stop is open.
Downtime stopRow(const Shift& shift, const QString& id, const QString& machine, const QDateTime& from,
                 std::optional<QDateTime> to) {
    Downtime d;
    d.id = id;
    d.orgId = QStringLiteral("org-1");
    d.siteId = shift.siteId;
    d.shiftId = shift.id;
    d.machineId = machine;
    d.category = DowntimeCategory::engineering;
    d.description = QStringLiteral("Hose");
    d.stoppedAt = I(from);
    if (to) d.resumedAt = I(*to);
    d.capturedBy = QStringLiteral("clerk");
    d.capturedAt = I(from);
    return d;
}

// 42703 is PostgreSQL's code for an undefined column. The figures path treats this failure
// differently from others: it keeps going with the remaining reads, where an expired token ends
// the run.
BackendError columnMissing(const QString& message) { return BackendError(QStringLiteral("42703"), message, 400); }

// North Pit on 3 March (day and night counted), with the night before and
// the day after; an excavator and a truck read at every opening and close.
class FiguresReads : public MachineHoursControllerTest {
protected:
    Shift before_ = shiftRow(kNorth, QDate(2025, 3, 2), ShiftKind::night);
    Shift day_ = shiftRow(kNorth, QDate(2025, 3, 3), ShiftKind::day);
    Shift night_ = shiftRow(kNorth, QDate(2025, 3, 3), ShiftKind::night);
    Shift after_ = shiftRow(kNorth, QDate(2025, 3, 4), ShiftKind::day);
    // Twelve rows after SetUp: three shifts, two machines, an opening and a closing each. They are
    // held here rather than stored, so each test chooses whether the server or the device has
    // them. The shift after the window has no readings.
    QList<MachineMeterReading> readings_;

    void SetUp() override {
        MachineHoursControllerTest::SetUp();
        both(QList<Site>{siteRow(kNorth, "NPIT")});
        both(QList<Machine>{machineRow("ex01", kNorth, MachineClass::excavator),
                            machineRow("ad01", kNorth, MachineClass::adt)});
        both(QList<Shift>{before_, day_, night_, after_});
        // The meter carries on from shift to shift, so each opening equals the closing before it:
        // 100 to 110 on the night before, 110 to 120 by day, 120 to 130 by night. Both machines
        // get the same values, ten hours a shift.
        double meter = 100;
        for (const auto& s : {before_, day_, night_}) {
            for (const QString m : {"ex01", "ad01"}) {
                readings_ << readingRow(s, m, MeterKind::opening, meter) << readingRow(s, m, MeterKind::closing, meter + 10);
            }
            meter += 10;
        }
        signIn({{"mine_manager", "Mine manager", "org", std::nullopt}}, {{kOrgWide, {"report.read"}}});
    }
    void TearDown() override {
        // One test registers a sync service that points at this fixture's scheduler. Removing it
        // before the base tears down keeps it from reaching the next test or outliving what it
        // points to.
        Registry::instance().remove<SyncService>({}, true);
        MachineHoursControllerTest::TearDown();
    }

    // A controller on the "Availability & Utilisation" report of 3 March.
    std::unique_ptr<MachineHoursController> report(const QDate& day = QDate(2025, 3, 3)) {
        // Sets the page up but starts no figures read, so a test can still hold reads, install
        // failures or move the clock before its first hydrateFigures call.
        auto mh = make();
        mh->mirror();
        shell_->goTo(NavId::reports);
        mh->hostSections = {S::summary, S::availability};
        mh->anchor = day;
        mh->period = MhPeriod::day;
        return mh;
    }
    int readsOf(const QString& table) const { return int(remote_->readsOf(table).size()); }
    // Answers held reads, and the reads they lead to, until none is left.
    void releaseAll() {
        // One release is not enough: the figures path asks in sequence, so each answer can start
        // another read that is held in turn. The cap of 100 rounds makes an endless chain end in a
        // failed expectation instead of a hang.
        for (int i = 0; i < 100 && !remote_->heldReads.isEmpty(); ++i) {
            remote_->releaseReads();
            settle();
        }
        settle();
    }
};

// Follows the generation counter through overlapping reads. A plain call for the same key joins
// the read in flight, while a forced one raises the generation and starts its own. The older run
// compares generations when its answer arrives and must leave the asked set and the asking key to
// the newer one.
TEST_F(FiguresReads, TwoCallsShareOneReadAndAForcedOneSupersedesItWithoutTheOlderTouchingTheFlags) {
    serverOnly(readings_);
    auto mh = report();
    const QString key = *mh->figuresKeyHere();
    // Set before the first call so the opening read stays in flight; otherwise the second call
    // might find a finished read and there would be nothing to join.
    remote_->holdReads = true;
    QFuture<void> first = mh->hydrateFigures();
    QFuture<void> joined = mh->hydrateFigures();
    EXPECT_EQ(remote_->heldReads.size(), 1);  // the shifts read, asked once
    EXPECT_EQ(mh->figuresGeneration(), 1);
    EXPECT_EQ(mh->figuresAsking(), key);
    EXPECT_TRUE(mh->figuresPending());  // never read before
    QFuture<void> forced = mh->hydrateFigures(true);
    EXPECT_EQ(mh->figuresGeneration(), 2);
    EXPECT_EQ(remote_->heldReads.size(), 2);
    // The older read's answer comes first: it stops there and sets nothing.
    remote_->releaseRead(0);
    settle();
    EXPECT_TRUE(first.isFinished());
    EXPECT_TRUE(joined.isFinished());
    // The older run has finished, and its callers are released, yet the key is not marked as
    // asked: its generation 1 no longer matches the current 2. The asking key still belongs to the
    // forced run.
    EXPECT_FALSE(mh->figuresAsked().contains(key));
    EXPECT_EQ(mh->figuresAsking(), key);
    EXPECT_FALSE(forced.isFinished());
    releaseAll();
    ASSERT_TRUE(forced.isFinished());
    EXPECT_TRUE(mh->figuresAsked().contains(key));
    EXPECT_TRUE(mh->figuresFromServer().contains(key));
    EXPECT_EQ(mh->figuresAsking(), std::nullopt);
    EXPECT_FALSE(mh->figuresPending());
    EXPECT_FALSE(mh->figuresFromDeviceOnly());
    // All twelve rows came over the wire, since the device held no readings when the test began.
    EXPECT_EQ(mh->readings().size(), readings_.size());
}

// Separates the two waiting states: pending means nothing can be shown yet, updating means rows
// are on screen while the server is asked again. The first read runs to its end so that the key
// has been read once before the forced repeat is held.
TEST_F(FiguresReads, ARepeatedReadIsUpdatingOnceTheDevicesRowsAreIn) {
    mirrorOnly(readings_);
    auto mh = report();
    testing::awaited(mh->hydrateFigures());
    remote_->holdReads = true;
    mh->hydrateFigures(true);
    EXPECT_FALSE(mh->figuresPending());
    EXPECT_TRUE(mh->figuresUpdating());
    releaseAll();
    EXPECT_FALSE(mh->figuresUpdating());
}

// The figures key depends on the window, so moving the anchor by a day while a read is held makes
// that read obsolete. Its future still finishes, but the old key must not count as asked, or going
// back to that day would skip its read.
TEST_F(FiguresReads, AWindowSwitchMidReadLeavesTheOldKeyUnaskedAndReadsTheNewOne) {
    auto mh = report();
    const QString old = *mh->figuresKeyHere();
    remote_->holdReads = true;
    QFuture<void> first = mh->hydrateFigures();
    mh->anchor = QDate(2025, 3, 2);
    const QString next = *mh->figuresKeyHere();
    ASSERT_NE(old, next);
    QFuture<void> second = mh->hydrateFigures();
    releaseAll();
    EXPECT_TRUE(first.isFinished());
    EXPECT_TRUE(second.isFinished());
    EXPECT_FALSE(mh->figuresAsked().contains(old));
    EXPECT_TRUE(mh->figuresAsked().contains(next));
}

// Pins the freshness limit from both sides. An age of 299,999 ms is below 300,000 and starts no
// read; an age of exactly 300 seconds does. Neither later call is forced, because forcing would
// bypass the stamp being tested.
TEST_F(FiguresReads, AStampJustUnderFiveMinutesOldIsFreshAndFiveMinutesOldIsDue) {
    serverOnly(readings_);
    auto mh = report();
    testing::awaited(mh->hydrateFigures());
    // Counts are taken after the first run and compared, not fixed, because one run can read the
    // same table several times, as with the window's stops and the open stops.
    const int shifts = readsOf(tableOf<Shift>());
    const int readings = readsOf(tableOf<MachineMeterReading>());
    const int stops = readsOf(tableOf<Downtime>());
    ASSERT_GT(readings, 0);
    readClock_ = start_.addMSecs(299'999);  // 299,999,999 microseconds, as near as the clock goes
    testing::awaited(mh->hydrateFigures());
    EXPECT_EQ(readsOf(tableOf<Shift>()), shifts);
    EXPECT_EQ(readsOf(tableOf<MachineMeterReading>()), readings);
    EXPECT_EQ(readsOf(tableOf<Downtime>()), stops);
    readClock_ = start_.addSecs(300);
    testing::awaited(mh->hydrateFigures());
    EXPECT_GT(readsOf(tableOf<Shift>()), shifts);
    EXPECT_GT(readsOf(tableOf<MachineMeterReading>()), readings);
    EXPECT_GT(readsOf(tableOf<Downtime>()), stops);
}

// Covers a server whose schema lacks a column the app asks for. The refusal is noted, the device's
// rows stay in use and the readings are still fetched, so one outdated table does not blank the
// whole report.
TEST_F(FiguresReads, AMissingColumnKeepsTheDevicesFiguresSaysSoAndLetsTheOtherReadsGoOn) {
    const Downtime hose = stopRow(day_, "stop-1", "ex01", L(2025, 3, 3, 8), L(2025, 3, 3, 9));
    mirrorOnly(QList<Downtime>{hose});
    mirrorOnly(readings_);
    int refusals = 0;
    // Returning nullptr lets a read through. The running number in the message, (1) then (2), is
    // what lets the test tell which of the two refusals was kept.
    remote_->failWith = [&](const QString& table, const Query&) -> std::exception_ptr {
        if (table != tableOf<Downtime>()) return nullptr;
        return std::make_exception_ptr(columnMissing(QStringLiteral("column downtime.cause_code does not exist (%1)")
                                                         .arg(++refusals)));
    };
    auto mh = report();
    testing::awaited(mh->hydrateFigures());
    EXPECT_EQ(refusals, 2);  // the window's stops and the open stops
    ASSERT_TRUE(mh->figuresRefusal().has_value());
    EXPECT_TRUE(mh->figuresRefusal()->contains(QLatin1String("cause_code does not exist (1)")))
        << mh->figuresRefusal()->toStdString();  // the first message is the one kept
    EXPECT_EQ(mh->figuresNotice(), MachineHoursController::kFiguresRefused);
    EXPECT_TRUE(mh->figuresFromDeviceOnly());
    EXPECT_GT(readsOf(tableOf<MachineMeterReading>()), 0);  // the readings were still asked
    ASSERT_EQ(mh->stops().size(), 1);
    EXPECT_EQ(mh->stops().first().id, "stop-1");
    const auto f = mh->figures();
    ASSERT_TRUE(f.has_value());
    // The device's stop runs from 08:00 to 09:00 in the engineering category, hence 60 minutes
    // although the server refused every downtime read.
    EXPECT_EQ(f->byId().value("ex01").time.engineeringMinutes, 60);
    // The next read that nothing refuses takes the notice back.
    remote_->failWith = {};
    // Forced so that the read goes out whatever the first run left behind; the clock has not moved
    // since.
    testing::awaited(mh->hydrateFigures(true));
    EXPECT_EQ(mh->figuresNotice(), std::nullopt);
    EXPECT_EQ(mh->figuresRefusal(), std::nullopt);
}

// An expired session would fail the later reads as well, so the run ends at the first refusal: one
// shifts read, no stops, no readings. Leaving no stamp means the next visit asks again, and the
// device's rows are shown without a page error.
TEST_F(FiguresReads, AnyOtherFailureStopsTheRemainingAsksAndStampsNothing) {
    mirrorOnly(readings_);
    remote_->failWith = [](const QString& table, const Query&) -> std::exception_ptr {
        if (table != tableOf<Shift>()) return nullptr;
        return std::make_exception_ptr(BackendError(QStringLiteral("PGRST301"), QStringLiteral("JWT expired"), 401));
    };
    auto mh = report();
    testing::awaited(mh->hydrateFigures());
    EXPECT_EQ(readsOf(tableOf<Shift>()), 1);
    EXPECT_EQ(readsOf(tableOf<Downtime>()), 0);
    EXPECT_EQ(readsOf(tableOf<MachineMeterReading>()), 0);
    EXPECT_TRUE(mh->figuresReadAt().isEmpty());
    EXPECT_TRUE(mh->figuresFromDeviceOnly());
    EXPECT_EQ(mh->figuresNotice(), std::nullopt);
    EXPECT_EQ(mh->readings().size(), readings_.size());  // the device's rows
    EXPECT_EQ(mh->error(), std::nullopt);                 // no page error for a refused read
}

// The window runs from 06:00 on 3 March to 06:00 on 4 March and is half open at both edges for
// stops: one resumed exactly at the start is out, and so is one begun exactly at the end. An open
// stop has no end, so it counts however long ago it began.
TEST_F(FiguresReads, TheDevicesStopsAreThoseOfTheSiteThatShareTimeWithTheWindow) {
    both(QList<Site>{siteRow(kSouth, "SPIT")});
    const Shift south = shiftRow(kSouth, QDate(2025, 3, 3), ShiftKind::day);
    struct Case {
        const char* id;
        Shift shift;
        QDateTime from;
        std::optional<QDateTime> to;
        bool kept;
    };
    // Each row varies one condition. Times decide, not the shift a stop was booked on: the two
    // stops on the earlier night that reach into the window are kept, and the one that ended at
    // 06:00 is not.
    const QList<Case> cases{
        {"inside", day_, L(2025, 3, 3, 8), L(2025, 3, 3, 9), true},
        {"open", day_, L(2025, 3, 3, 10), std::nullopt, true},
        {"open long before", before_, L(2025, 2, 20, 10), std::nullopt, true},
        {"across the start", before_, L(2025, 3, 3, 5), L(2025, 3, 3, 7), true},
        {"over before the start", before_, L(2025, 3, 2, 20), L(2025, 3, 3, 6), false},
        {"begun at the end", after_, L(2025, 3, 4, 6), std::nullopt, false},
        {"resumed after the end", night_, L(2025, 3, 4, 5), L(2025, 3, 4, 7), true},
        {"another site", south, L(2025, 3, 3, 8), std::nullopt, false},
    };
    QList<Downtime> stops;
    QStringList kept;
    for (const auto& c : cases) {
        stops << stopRow(c.shift, QString::fromLatin1(c.id), "ex01", c.from, c.to);
        if (c.kept) kept << QString::fromLatin1(c.id);
    }
    mirrorOnly(stops);
    mirrorOnly(readings_);
    // Every remote read fails, so the stops compared below can come from the device alone.
    remote_->failWith = [](const QString&, const Query&) -> std::exception_ptr {
        return std::make_exception_ptr(BackendError(QStringLiteral("PGRST301"), QStringLiteral("JWT expired"), 401));
    };
    auto mh = report();
    testing::awaited(mh->hydrateFigures());
    QStringList got;
    for (const auto& d : mh->stops()) got << d.id;
    // Sorted on both sides because the order of the stops is not what this test promises.
    got.sort();
    kept.sort();
    EXPECT_EQ(got, kept);
}

// While the sync state is offline the reads are still tried, but an answer then is not proof of
// fresh server data, so no stamp is set and the page keeps saying its figures come from the
// device.
TEST_F(FiguresReads, NothingReadOfflineIsStampedSoTheNextReadAsksAgain) {
    SyncService::Deps deps;
    deps.scheduler = &scheduler_;
    // The registry takes ownership; the reference stays usable until TearDown removes the service,
    // which lets the test switch its state between reads.
    auto& sync = Registry::instance().put<SyncService>(std::make_unique<SyncService>(std::move(deps)));
    sync.state = SyncState::offline;
    serverOnly(readings_);
    auto mh = report();
    testing::awaited(mh->hydrateFigures());
    EXPECT_GT(readsOf(tableOf<MachineMeterReading>()), 0);  // tried all the same
    EXPECT_TRUE(mh->figuresReadAt().isEmpty());
    EXPECT_TRUE(mh->figuresFromDeviceOnly());
    const int readings = readsOf(tableOf<MachineMeterReading>());
    sync.state = SyncState::idle;
    // Not forced, and the clock has not moved, so a stamp left by the offline run would have made
    // this call read nothing.
    testing::awaited(mh->hydrateFigures());
    EXPECT_GT(readsOf(tableOf<MachineMeterReading>()), readings);
    EXPECT_FALSE(mh->figuresReadAt().isEmpty());
}

// A window with no counted time has no figures key, and without a key hydrateFigures returns
// before raising the generation or any flag.
TEST_F(FiguresReads, AnEmptyCountedWindowStartsNoReadAndRaisesNoFlag) {
    auto mh = report(QDate(2025, 3, 6));  // tomorrow
    ASSERT_TRUE(mh->counted().isEmpty());
    // Taken after the controller is built, so fetches made during set-up are not charged to
    // hydrateFigures.
    const int before = remote_->fetches;
    testing::awaited(mh->hydrateFigures());
    EXPECT_EQ(remote_->fetches, before);
    EXPECT_EQ(mh->figuresKeyHere(), std::nullopt);
    EXPECT_EQ(mh->figuresGeneration(), 0);
    EXPECT_FALSE(mh->figuresPending());
    EXPECT_FALSE(mh->figuresUpdating());
    EXPECT_FALSE(mh->figuresFromDeviceOnly());
    // Figures all the same: one row per working machine, no minutes.
    const auto f = mh->figures();
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->machines().size(), 2);
}

// Fixes the longest range at seven days. From 24 February 06:00 to 4 March 06:00 is eight days and
// gives neither figures nor a read; starting one day later gives seven and is accepted.
TEST_F(FiguresReads, EightDaysGiveNoFiguresAndAreRefused) {
    auto mh = report();
    mh->showRange(TimeRange{L(2025, 2, 24, 6), L(2025, 3, 4, 6)});
    EXPECT_TRUE(mh->figuresRefused());
    EXPECT_EQ(mh->figures(), std::nullopt);
    EXPECT_EQ(mh->scopeLine(), std::nullopt);
    const int before = remote_->fetches;
    testing::awaited(mh->hydrateFigures());
    EXPECT_EQ(remote_->fetches, before);
    mh->showRange(TimeRange{L(2025, 2, 25, 6), L(2025, 3, 4, 6)});
    EXPECT_FALSE(mh->figuresRefused());
    EXPECT_TRUE(mh->figures().has_value());
}

// A machine with no reading near an edge of the window needs a neighbouring one from outside it.
// The rule is checked twice: on the list neighboursWanted returns, then on the queries
// hydrateFigures sends.
TEST_F(FiguresReads, TheNeighboursOfTheTwoEdgeCases) {
    auto mh = report();
    // ex01 was read on the night before the window: no before read. ad01's
    // last reading is the opening of the window's night: an after read from
    // that night's start.
    QList<MachineMeterReading> r{readingRow(before_, "ex01", MeterKind::closing, 100),
                                 readingRow(day_, "ex01", MeterKind::opening, 100),
                                 readingRow(day_, "ex01", MeterKind::closing, 110),
                                 readingRow(day_, "ad01", MeterKind::opening, 200),
                                 readingRow(day_, "ad01", MeterKind::closing, 210),
                                 readingRow(night_, "ad01", MeterKind::opening, 210)};
    const CountedWindow c = mh->counted();
    const auto site = *mh->site();
    // The third argument is twelve hours before the window, 18:00 on 2 March, where the preceding
    // night shift starts. ex01 has a closing on that shift and is not asked for; ad01 has nothing
    // there and is.
    const auto wanted = mh->neighboursWanted(site, c, c.start.addSecs(-12 * 3600), r);
    EXPECT_EQ(wanted.before, QStringList{"ad01"});
    // ad01 opened the night at 210 and has no closing, so its search forward begins at that
    // opening, 18:00. ex01's last reading is a closing, which leaves nothing to complete.
    EXPECT_EQ(wanted.after, (QMap<QString, QDateTime>{{"ad01", L(2025, 3, 3, 18)}}));

    serverOnly(r);
    mirrorOnly(r);
    testing::awaited(mh->hydrateFigures());
    QStringList asked;
    for (const auto& q : remote_->readsOf(tableOf<MachineMeterReading>())) {
        QString machine, op;
        for (const auto& cond : q.where) {
            // A neighbour read is recognised by its condition on readAt; its operator tells the
            // direction, less for before and otherwise after.
            if (cond.field == "machineId") machine = cond.value.toString();
            if (cond.field == "readAt")
                op = (cond.op == Condition::Op::less ? "before " : "after ") + cond.value.toString();
        }
        if (op.isEmpty()) continue;  // a read by shift
        // Each neighbour read takes at most six rows per machine, the same number the next test
        // seeds for each one.
        EXPECT_EQ(q.limit, 6);
        asked << machine + " " + op;
    }
    asked.sort();
    // Queries carry UTC: the window's 06:00 start is sent as 04:00Z and the night's 18:00 start as
    // 16:00Z.
    EXPECT_EQ(asked, (QStringList{"ad01 after 2025-03-03T16:00:00.000Z", "ad01 before 2025-03-03T04:00:00.000Z"}));
}

TEST_F(FiguresReads, ShiftsTheReadingsNameButTheListsLackAreAskedByIdInChunksOfAHundred) {
    // 25 machines, each with six readings before the window on shifts of
    // their own that neither the mirror nor the lists hold.
    QList<Machine> fleet;
    QList<MachineMeterReading> old;
    for (int m = 0; m < 25; ++m) {
        const QString id = QStringLiteral("dz%1").arg(m, 2, 10, QLatin1Char('0'));
        fleet << machineRow(id, kNorth, MachineClass::dozer);
        for (int k = 0; k < 6; ++k) {
            // Six day shifts from 1 to 6 February, each given an id of its own and never stored,
            // so the readings name shifts that no list can resolve.
            Shift gone = shiftRow(kNorth, QDate(2025, 2, 1).addDays(k), ShiftKind::day);
            gone.id = QStringLiteral("gone|%1|%2").arg(id).arg(k);
            old << readingRow(gone, id, MeterKind::opening, 10 * k, QStringLiteral("old|%1|%2").arg(id).arg(k));
        }
    }
    both(fleet);
    both(old);
    auto mh = report();
    testing::awaited(mh->hydrateFigures());
    QList<int> chunks;
    for (const auto& q : remote_->readsOf(tableOf<Shift>())) {
        for (const auto& cond : q.where) {
            if (cond.field == "id" && cond.op == Condition::Op::in) chunks << int(cond.value.toList().size());
        }
    }
    // 25 machines with six readings each name 150 unknown shifts, which go out as one request for
    // 100 ids and one for the remaining 50. A limit on ids per request keeps the query from
    // growing with the fleet.
    EXPECT_EQ(chunks, (QList<int>{100, 50}));
}

// The device knows the stop ended at 09:00, but that write is still queued and the server answers
// with the older, open row. The local row must win, both in the controller and in the mirror, or
// the user's entry would be undone by a refresh.
TEST_F(FiguresReads, AStopResumedHereWhileItsWriteWaitsStaysResumed) {
    Downtime stop = stopRow(day_, "stop-b", "ex01", L(2025, 3, 3, 8), std::nullopt);
    serverOnly(QList<Downtime>{stop});  // still open on the server
    stop.resumedAt = I(L(2025, 3, 3, 9));
    mirrorOnly(QList<Downtime>{stop});
    // The queued upsert names the same table and row id as the stop, which ties the waiting write
    // to this row.
    queue_->waiting.append(fakes::FakeOfflineQueue::upsertOf("https://a.example.test", tableOf<Downtime>(), stop.id));
    auto mh = report();
    testing::awaited(mh->hydrateFigures(true));
    ASSERT_EQ(mh->stops().size(), 1);
    EXPECT_TRUE(mh->stops().first().resumedAt.has_value());
    const auto stored = AppRepository::instance().getLocal<Downtime>();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored.first().resumedAt.has_value());
    // 08:00 to 09:00 gives 60 minutes; taking the server's open row would let the stop run on past
    // 09:00.
    EXPECT_EQ(mh->figures()->byId().value("ex01").time.engineeringMinutes, 60);
}

// A failure while storing the answer does reach the page as an error, unlike a refused remote
// read, which leaves the error empty. The next successful refresh must clear it without the user
// dismissing anything.
TEST_F(FiguresReads, AFailedFiguresReadShowsTheErrorAndTheNextGoodOneTakesItBack) {
    serverOnly(readings_);
    queue_->failReads = true;  // storing what came back fails
    auto mh = report();
    testing::awaited(mh->refreshFigures());
    ASSERT_TRUE(mh->error().has_value());
    EXPECT_TRUE(mh->error()->startsWith(MachineHoursController::kLoadFailed));
    queue_->failReads = false;
    testing::awaited(mh->refreshFigures());
    EXPECT_EQ(mh->error(), std::nullopt);
}

TEST_F(FiguresReads, ServerRowsReachTheMirrorAndTheFiguresCountThem) {
    serverOnly(readings_);
    auto mh = report();
    testing::awaited(mh->hydrateFigures());
    // The mirror gets all twelve readings, including those of the night before, although the
    // figures count just the two shifts inside the window.
    EXPECT_EQ(AppRepository::instance().getLocal<MachineMeterReading>().size(), readings_.size());
    const auto f = mh->figures();
    ASSERT_TRUE(f.has_value());
    // 10 hours a shift, the day and the night counted: 20 hours.
    EXPECT_EQ(f->byId().value("ex01").time.meterTenths, 200);
    const auto line = mh->scopeLine();
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->machines, 2);
    EXPECT_EQ(line->meterRead, 2);
    // Two twelve-hour shifts, 24 hours in minutes.
    EXPECT_EQ(line->totalMinutes, 1440);
    EXPECT_FALSE(line->monthToDate);
}

// The availability section obeys both the class filter and the picked machine, while the summary
// disregards the machine. Class counts list all five buckets, with zero where nothing is in scope.
TEST_F(FiguresReads, ScopeRowsAndClassCountsFollowTheNarrowing) {
    serverOnly(readings_);
    auto mh = report();
    testing::awaited(mh->hydrateFigures());
    using B = MachineBucket;
    mh->pickSection(S::availability);
    EXPECT_EQ(mh->scopeRows().size(), 2);
    mh->bucketFilter = B::adt;
    ASSERT_EQ(mh->scopeRows().size(), 1);
    EXPECT_EQ(mh->scopeRows().first().machine.id, "ad01");
    // Cleared before ex01 is picked, because an excavator falls under loaders and the truck filter
    // would leave no row.
    mh->bucketFilter = std::nullopt;
    mh->pickMachine("ex01");
    ASSERT_EQ(mh->scopeRows().size(), 1);
    EXPECT_EQ(mh->classCounts(), (QMap<B, int>{{B::loaders, 1}, {B::adt, 0}, {B::rdt, 0}, {B::dozers, 0}, {B::support, 0}}));
    mh->pickSection(S::summary);  // the summary ignores the machine narrowing
    EXPECT_EQ(mh->scopeRows().size(), 2);
    EXPECT_EQ(mh->classCounts(), (QMap<B, int>{{B::loaders, 1}, {B::adt, 1}, {B::rdt, 0}, {B::dozers, 0}, {B::support, 0}}));
}

// ---- shift-hours totals, summary, availability and the card --------------------

TEST_F(FiguresReads, TotalsAndFlaggedRowsKeepToTheNarrowingAndTheShiftLength) {
    auto mh = report();
    // Rows are set directly, with no read, so each value sits on a chosen side of the limit: 13.0
    // is the last plausible figure for these shifts, 13.01 is over it and -14 is negative.
    mh->hours = QList<MachineShiftHours>{hoursRow(day_, "ex01", 13.0), hoursRow(night_, "ex01", 13.01),
                                         hoursRow(day_, "ad01", -14), hoursRow(night_, "ad01", 9.5)};
    EXPECT_TRUE(mh->plausible(13.0));
    EXPECT_FALSE(mh->plausible(13.01));
    EXPECT_FALSE(mh->plausible(std::nullopt));
    EXPECT_EQ(mh->scopedRows().size(), 4);
    QStringList flagged;
    for (const auto& row : mh->flagged()) flagged << row.machineId + QString(" %1").arg(*row.hoursWorked);
    EXPECT_EQ(flagged, (QStringList{"ad01 -14", "ex01 13.01"}));
    const auto grand = mh->grand();
    ASSERT_TRUE(grand.has_value());
    // Implausible rows are left out of the sum but counted as set aside: 13.0 + 9.5 = 22.5 from
    // two rows, with 13.01 and -14 apart.
    EXPECT_DOUBLE_EQ(grand->hours, 22.5);
    EXPECT_EQ(grand->counted, 2);
    EXPECT_EQ(grand->setAside, 2);
    ASSERT_EQ(mh->totals().size(), 2);
    EXPECT_EQ(mh->totals().first().machine.id, "ex01");  // 13 hours before 9.5
    mh->pickSection(S::availability);
    mh->pickMachine("ad01");
    // With ad01 picked its two rows remain, -14 and 9.5, of which one is flagged.
    EXPECT_EQ(mh->scopedRows().size(), 2);
    ASSERT_EQ(mh->totals().size(), 1);
    EXPECT_EQ(mh->flagged().size(), 1);
}

TEST_F(FiguresReads, SummaryAndAvailabilityGettersReadTheFigures) {
    serverOnly(readings_);
    auto mh = report();
    EXPECT_FALSE(mh->availabilitySortsByEngAvail());  // a mine manager's default is the summary
    testing::awaited(mh->hydrateFigures());
    using B = MachineBucket;
    ASSERT_TRUE(mh->summaryTiles().has_value());
    EXPECT_EQ(mh->summaryTiles()->group, FleetGroup::productionFleet);
    EXPECT_EQ(mh->summaryTiles()->rollUp.machineCount, 2);
    // With no class filter the summary shows a row for each group in the figures' own order; the
    // truck filter below cuts it to one.
    EXPECT_EQ(mh->summaryRows().size(), mh->figures()->summaryOrder().size());
    mh->bucketFilter = B::adt;
    ASSERT_EQ(mh->summaryRows().size(), 1);
    EXPECT_EQ(mh->summaryRows().first().group, FleetGroup::adt);
    mh->bucketFilter = std::nullopt;
    mh->pickSection(S::availability);
    const auto groups = mh->availabilityGroups();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].figures.group, FleetGroup::loaders);
    EXPECT_EQ(mh->availabilityTiles()->rollUp.machineCount, 2);
    EXPECT_EQ(mh->checkCounts(), CheckCounts::of(mh->scopeRows()));
    mh->availabilityShow = AvailabilityShow::idle;  // both machines ran
    // Both machines have meter hours in the window, so the idle view has no machine to show, and
    // groups left empty are dropped.
    EXPECT_TRUE(mh->availabilityGroups().isEmpty());
}

// The card is worked out from the open selection and the rows in scope at each call. Narrowing the
// scope can hide it without closing it, and a group with no rows gives no card.
TEST_F(FiguresReads, TheCardFollowsTheRowsInScope) {
    serverOnly(readings_);
    auto mh = report();
    testing::awaited(mh->hydrateFigures());
    mh->pickSection(S::availability);
    EXPECT_EQ(mh->card(), std::nullopt);  // nothing open
    mh->selectMachine("ex01");
    ASSERT_TRUE(mh->card().has_value());
    EXPECT_EQ(mh->card()->figures->machine.id, "ex01");
    mh->bucketFilter = MachineBucket::adt;  // the machine leaves the scope
    EXPECT_EQ(mh->card(), std::nullopt);
    mh->selectGroup(FleetGroup::adt);
    ASSERT_TRUE(mh->card().has_value());
    // A group card carries no single machine's figures.
    EXPECT_EQ(mh->card()->figures, std::nullopt);
    mh->selectGroup(FleetGroup::dozers);  // no dozer here
    EXPECT_EQ(mh->card(), std::nullopt);
    mh->closeCard();
    EXPECT_EQ(mh->cardGroup(), std::nullopt);
}

// Copied numbers must use the decimal mark of the user's regional settings for a spreadsheet to
// read them. The lookup is asynchronous, so calls made before the answer share one query and later
// calls reuse the result.
TEST_F(FiguresReads, TheCopyTakesTheUsersDecimalMarkReadOnce) {
    auto registry = std::make_shared<test::FakeRegistryQuery>();
    // Built directly instead of through make() so that the fake registry query can be passed in.
    auto mh = std::make_unique<MachineHoursController>(shell_.get(), [this] { return readClock_; }, nullptr, registry);
    CalculatorSheet sheet;
    sheet.copy = {"720", "12.5"};
    QFuture<QString> first = mh->copyTextOf(sheet);
    QFuture<QString> second = mh->copyTextOf(sheet);
    ASSERT_EQ(registry->waiting(), 1);
    // The answer has the layout of a Windows registry query line, name, type and value, so the
    // parser must pick the comma out from the padding and the line ending.
    registry->answer({.output = QStringLiteral("    sDecimal    REG_SZ    ,\r\n")});
    EXPECT_EQ(testing::awaitResult(first), "720\n12,5");
    EXPECT_EQ(testing::awaitResult(second), "720\n12,5");
    EXPECT_EQ(testing::awaitResult(mh->copyTextOf(sheet)), "720\n12,5");
    EXPECT_EQ(registry->asked.size(), 1);

    auto failing = std::make_shared<test::FakeRegistryQuery>();
    failing->preset = RegistryAnswer{.error = QStringLiteral("The registry could not be read.")};
    auto other = std::make_unique<MachineHoursController>(shell_.get(), [this] { return readClock_; }, nullptr, failing);
    // When the registry cannot be read the mark falls back to a dot and the future still yields a
    // value, so copying goes on working.
    EXPECT_EQ(testing::awaitResult(other->spreadsheetDecimalMark()), ".");
}

}  // namespace
}  // namespace qrd
