// The meter round's rules over a recording writer: which machines it lists
// and in what order, live readings and recaptures, readAt, hours across a
// changed meter, verdicts, push ends, rights per shift state and site, the
// operator lookup, and what each failure says.
#include "app/modules/close_meters/controllers/close_meters_controller.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/data/remote_authoritative.h"
#include "app/modules/close_meters/close_meters_fixture.h"
#include "brick/registry.h"
#include "support/test_repository.h"

namespace qrd {
namespace {

using namespace test::meters;
using Writer = fakes::RecordingLogsheetWriter;

// Adds what the tests that call load need: a repository over a temporary folder and a pretend
// backend. The other tests fill the controller's lists by hand.
class CloseMetersControllerTest : public CloseMetersFixture {
protected:
    // The repository in `dir` over a backend that answers each query as asked.
    static std::shared_ptr<fakes::FakeRemoteProvider> configureOver(const QString& dir) {
        auto remote = std::make_shared<fakes::FakeRemoteProvider>();
        remote->honourQueries = true;
        // The repository is a single instance for the whole process, so each case that comes
        // through here ends with AppRepository::close() before the next one configures its own.
        AppRepository::configure(testing::testRepositorySetup(dir, remote));
        return remote;
    }
    // Rows the backend holds, as it would send them.
    template <class R>
    static void serve(fakes::FakeRemoteProvider& remote, const QList<R>& rows) {
        // The rows pass through the same mapping the repository uses, so table and field names
        // cannot drift from it. They are appended, so a second call for the same type adds to the
        // first.
        const auto& m = brick::supabaseMappings().get<R>();
        for (const R& r : rows) remote.rows[m.backendTable()].append(m.toSupabase(r));
    }
};

// A machine is worked when a line of the shift that has not ended names it as excavator or truck,
// or when it has a reading of this shift. The first case shows both ways: AD03 comes from the
// line, whose excavator "gone" is not loaded, and EX01 from its opening alone. The last case would
// start with EX01 if the order followed ids or lines instead of fleet numbers.
TEST_F(CloseMetersControllerTest, WorkedTakesLinesAndReadingsOfTheShiftInFleetOrder) {
    const struct {
        const char* name;
        QList<LogsheetLine> lines;
        QList<MachineMeterReading> readings;
        QStringList worked;
    } cases[] = {
        {"a truck on a line and an excavator with only a reading",
         {lineRow("l1", "gone", "tr1")},
         {readingRow("r1", "ex1", MeterKind::opening, 1000)},
         {"AD03", "EX01"}},
        {"an ended line brings nothing",
         {lineRow("l1", "ex1", "tr1", utc(2, 9))},
         {},
         {}},
        {"a machine id that is not loaded is dropped",
         {lineRow("l1", "ghost", "tr2")},
         {readingRow("r1", "ghost2", MeterKind::closing, 5)},
         {"AD04"}},
        {"readings of other shifts do not count",
         {},
         {readingRow("r1", "gr1", MeterKind::closing, 50, kYesterday)},
         {}},
        {"a machine on a line and with readings is listed once",
         {lineRow("l1", "ex1", "tr1"), lineRow("l2", "ex1", "tr2")},
         {readingRow("r1", "tr1", MeterKind::opening, 10), readingRow("r2", "tr1", MeterKind::closing, 20)},
         {"AD03", "AD04", "EX01"}},
    };
    // Each case gets a controller of its own, so no lines or readings leak from the case before.
    for (const auto& c : cases) {
        CloseMetersController& m = make();
        m.lines = c.lines;
        m.readings = c.readings;
        EXPECT_EQ(fleetNos(m.worked()), c.worked) << c.name;
        // The flag holds for a machine that has only a reading too, such as EX01 in the first
        // case.
        for (const MeterLine& l : m.worked()) EXPECT_TRUE(l.onSheet) << c.name;
    }
}

// Fleet numbers are compared as plain text, neither as numbers nor by the rules of a language.
// "D10" comes before "D9" because '1' sorts before '9', and "d1" comes last because lower case
// letters follow the capitals.
TEST_F(CloseMetersControllerTest, FleetNumbersSortByCharacterCodes) {
    CloseMetersController& m = make();
    m.machines = QList<Machine>{machineRow("a", "D9"), machineRow("b", "d1"), machineRow("c", "D10")};
    m.readings = QList<MachineMeterReading>{readingRow("1", "a", MeterKind::opening, 1),
                                            readingRow("2", "b", MeterKind::opening, 1),
                                            readingRow("3", "c", MeterKind::opening, 1)};
    EXPECT_EQ(fleetNos(m.worked()), (QStringList{"D10", "D9", "d1"}));
}

// A machine is also on site when it closed the previous shift of the same kind and is not worked
// on this one. Such machines are owed a closing until they are read or marked as not having run.
TEST_F(CloseMetersControllerTest, AlsoOnSiteHoldsYesterdaysClosingsNotWorkedAndFollowsDidNotRun) {
    signIn(kClerk);
    CloseMetersController& m = make();
    m.lines = QList<LogsheetLine>{lineRow("l1", "ex1", "tr1")};
    m.readings = QList<MachineMeterReading>{
        readingRow("y1", "gr1", MeterKind::closing, 900, kYesterday),
        readingRow("y2", "tr1", MeterKind::closing, 400, kYesterday),  // also worked today: listed once
        readingRow("y3", "dz1", MeterKind::opening, 10, kYesterday),   // an opening does not count
        readingRow("n1", "tr2", MeterKind::closing, 77, kNight),       // the night is not the same kind
        readingRow("t1", "ex1", MeterKind::closing, 1010),
    };
    // The night shift lies closer in time, but it is of another kind and is passed over.
    ASSERT_EQ(m.previousSameType()->id, kYesterday);
    EXPECT_EQ(fleetNos(m.worked()), (QStringList{"AD03", "EX01"}));
    EXPECT_EQ(fleetNos(m.alsoOnSite()), QStringList{"GR01"});
    EXPECT_FALSE(m.alsoOnSite().first().onSheet);
    EXPECT_EQ(fleetNos(m.all()), (QStringList{"AD03", "EX01", "GR01"}));
    // Closings are what count here. Only EX01 has one today, so one is read, while AD03 and GR01
    // are owed.
    EXPECT_EQ(m.readCount(), 1);
    EXPECT_EQ(m.owedCount(), 2);
    // The worked machines come first, then those also on site, as in all(); AD03 is the first
    // without a closing.
    EXPECT_EQ(m.nextOwed()->machine.fleetNo, QStringLiteral("AD03"));

    // With AD03 closed, every worked machine is read and the next one owed moves on to the also on
    // site list.
    m.readings.mutate([](auto& l) { l.append(readingRow("t2", "tr1", MeterKind::closing, 420)); });
    EXPECT_EQ(m.nextOwed()->machine.fleetNo, QStringLiteral("GR01"));
    // Marking a machine takes it off the list at once without making a reading: nothing is owed
    // any more, and the read count of 2 is EX01 and AD03 only.
    m.didNotRun(*m.machineOf("gr1"));
    EXPECT_TRUE(m.alsoOnSite().isEmpty());
    EXPECT_EQ(m.owedCount(), 0);
    EXPECT_FALSE(m.nextOwed());
    EXPECT_EQ(m.readCount(), 2);
}

// An empty shift id finds no shift, and then yesterday's closing must not bring GR01 in through
// the also on site list. The shift's length falls back to 12 hours, so callers always get a usable
// number.
TEST_F(CloseMetersControllerTest, ARouteWithoutAShiftListsNothing) {
    CloseMetersController& m = make(QString());
    m.readings = QList<MachineMeterReading>{readingRow("y1", "gr1", MeterKind::closing, 900, kYesterday)};
    EXPECT_FALSE(m.shift());
    EXPECT_TRUE(m.all().isEmpty());
    EXPECT_TRUE(m.pushes().isEmpty());
    EXPECT_EQ(m.shiftHours(), 12);
}

// Nothing is overwritten: a correction is a new row that names the old one in supersedes, and
// live() passes over the row so named.
TEST_F(CloseMetersControllerTest, ARecaptureSupersedesTheFirstReadingAndBothStay) {
    signIn(kClerk);
    CloseMetersController& m = make();
    const Machine truck = *m.machineOf("tr1");
    // After the machine come the operator's name, the reading, the reason and the source. No name
    // is given here, so no operator is looked up or made.
    run(m.record(truck, std::nullopt, 4500, std::nullopt, MeterSource::typed));
    ASSERT_EQ(writer_->appended.size(), 1);
    // Taken as a copy, since the next record appends to the same list and may move its rows.
    const MachineMeterReading first = writer_->appended.first();
    EXPECT_FALSE(first.supersedes);
    EXPECT_FALSE(first.reason);
    EXPECT_EQ(m.live("tr1", MeterKind::closing)->id, first.id);

    // A reason of nothing but spaces counts as none, and a recapture then gets the standard text.
    // The clock has not moved, so both rows carry the same readAt and time alone could not tell
    // which of them is live.
    run(m.record(truck, std::nullopt, 4501.5, QStringLiteral("  "), MeterSource::typed));
    ASSERT_EQ(writer_->appended.size(), 2);
    const MachineMeterReading second = writer_->appended.last();
    EXPECT_EQ(second.supersedes, first.id);
    EXPECT_EQ(second.reason, QStringLiteral("Recaptured at the machine"));
    EXPECT_EQ(m.live("tr1", MeterKind::closing)->id, second.id);
    // The superseded row stays in the list beside the new one.
    EXPECT_EQ(m.readings->size(), 2);
    // Two appends and nothing else: the first row is never updated or removed at the writer.
    EXPECT_EQ(writer_->answers.ops(), (QStringList{"appendReading", "appendReading"}));
    EXPECT_FALSE(m.error.get());
    // Every field of the new row.
    EXPECT_EQ(second.orgId, QStringLiteral("org-1"));
    EXPECT_EQ(second.siteId, kNorth);
    EXPECT_EQ(second.shiftId, kToday);
    EXPECT_EQ(second.kind, MeterKind::closing);
    EXPECT_EQ(second.capturedBy, QStringLiteral("u1"));
    EXPECT_EQ(second.capturedAt, now_);
    EXPECT_FALSE(second.bcmFactor);
}

// All three rows are closings of today and so are read at 18:00, which leaves the id to decide.
// The winner "c" stands in the middle of the list, so its position cannot be the reason.
TEST_F(CloseMetersControllerTest, LiveBreaksATieOnReadAtByTheGreatestId) {
    CloseMetersController& m = make();
    m.readings = QList<MachineMeterReading>{readingRow("b", "tr1", MeterKind::closing, 2),
                                            readingRow("c", "tr1", MeterKind::closing, 3),
                                            readingRow("a", "tr1", MeterKind::closing, 1)};
    EXPECT_EQ(m.live("tr1", MeterKind::closing)->id, QStringLiteral("c"));
    // A reading named in another's supersedes, even of another shift, is not live.
    MachineMeterReading fix = readingRow("z", "tr1", MeterKind::closing, 9, kYesterday);
    // The correcting row belongs to yesterday and is no candidate itself, yet it still strikes out
    // "c". That leaves "a" and "b", and the greater id wins again.
    fix.supersedes = QStringLiteral("c");
    m.readings.mutate([&](auto& l) { l.append(fix); });
    EXPECT_EQ(m.live("tr1", MeterKind::closing)->id, QStringLiteral("b"));
}

// The day shift runs from 06:00 to 18:00, so the window is 05:40 to 18:20. A time outside it moves
// to the nearer edge, and one inside it, such as 18:10, is kept. Only readAt is held this way;
// capturedAt keeps the true time of the capture.
TEST_F(CloseMetersControllerTest, ReadAtIsHeldWithinTheShiftWidenedBy20Minutes) {
    const struct {
        const char* name;
        Instant captured;
        Instant readAt;
    } cases[] = {
        {"30 minutes before the start", utc(2, 5, 30), utc(2, 5, 40)},
        {"at 03:00 the next day", utc(3, 3), utc(2, 18, 20)},
        {"inside the window", utc(2, 18, 10), utc(2, 18, 10)},
        {"inside the shift", utc(2, 11), utc(2, 11)},
    };
    signIn(kClerk);
    for (const auto& c : cases) {
        now_ = c.captured;
        CloseMetersController& m = make();
        // The writer is shared by all the cases, so its list is emptied to let the count below
        // speak for one case.
        writer_->appended.clear();
        run(m.record(*m.machineOf("tr1"), std::nullopt, 100, std::nullopt, MeterSource::typed));
        ASSERT_EQ(writer_->appended.size(), 1) << c.name;
        EXPECT_EQ(writer_->appended.first().readAt, c.readAt) << c.name;
        EXPECT_EQ(writer_->appended.first().capturedAt, c.captured) << c.name;
    }
}

TEST_F(CloseMetersControllerTest, HoursAcrossAChangedMeterAndANotReadClosing) {
    // Builds a line without a controller, because hours() needs only the line's own opening and
    // closing.
    auto line = [](std::optional<double> open, std::optional<double> close, bool broke, std::optional<double> prior) {
        MeterLine l;
        if (open) l.opening = readingRow("o", "x", MeterKind::opening, open);
        // Without a value and without a changed meter this still makes a closing, a not_read one;
        // only a changed meter with no value leaves the line without a closing.
        if (close || !broke) l.closing = readingRow("c", "x", MeterKind::closing, close);
        if (l.closing) {
            l.closing->meterBreak = broke;
            l.closing->priorMeterHours = prior;
        }
        return l;
    };
    // With a changed meter the hours are what the old one ran plus what the new one shows: 500 -
    // 490 = 10, and 3 more make 13. A plain subtraction would give 3 - 490.
    EXPECT_EQ(line(490.0, 3.0, true, 500.0).hours(), 13.0);
    // When the old meter's last figure is unknown the hours are unknown too, so the answer is
    // empty rather than negative.
    EXPECT_FALSE(line(490.0, 3.0, true, std::nullopt).hours());
    EXPECT_EQ(line(1000, 1011.5, false, std::nullopt).hours(), 11.5);
    EXPECT_FALSE(line(std::nullopt, 1011.5, false, std::nullopt).hours());

    // A not_read closing counts as read, with no hours and no verdict.
    CloseMetersController& m = make();
    // The closing row exists but has no number. The counts go by the row, so the machine is no
    // longer owed, while hours and verdict need the number and stay empty.
    m.readings = QList<MachineMeterReading>{readingRow("o", "tr1", MeterKind::opening, 1000),
                                            readingRow("c", "tr1", MeterKind::closing, std::nullopt)};
    const MeterLine read = m.worked().first();
    EXPECT_EQ(read.closing->source, MeterSource::not_read);
    EXPECT_EQ(m.readCount(), 1);
    EXPECT_EQ(m.owedCount(), 0);
    EXPECT_FALSE(read.hours());
    EXPECT_FALSE(m.verdictFor(read));
}

// The opening is 1000 throughout, so each closing gives the hours directly: 1013.5 is 13.5 h and
// is refused, 1012.5 is half an hour over and only warns, and exactly 12 h passes. The step from
// warning to refusal therefore lies above 12.5 and at or below 13.5 for this shift. A short run of
// one hour gets no verdict.
TEST_F(CloseMetersControllerTest, VerdictsInATwelveHourShiftWarnOrRefuseOnly) {
    const struct {
        double closing;
        std::optional<MeterTone> tone;
        const char* text;
    } cases[] = {
        {995.0, MeterTone::refuse, "Below the opening, 1,000.0"},
        {1013.5, MeterTone::refuse, "13.5 h in a 12 h shift"},
        {1012.5, MeterTone::warn, "12.5 h in a 12 h shift"},
        {1012.0, std::nullopt, ""},
        {1001.0, std::nullopt, ""},
    };
    CloseMetersController& m = make();
    EXPECT_EQ(m.shiftHours(), 12);
    for (const auto& c : cases) {
        m.readings = QList<MachineMeterReading>{readingRow("o", "tr1", MeterKind::opening, 1000),
                                                readingRow("c", "tr1", MeterKind::closing, c.closing)};
        const auto v = m.verdictFor(m.worked().first());
        // A mismatch ends the test here, so below this line the verdict and the expected tone are
        // either both set or both empty.
        ASSERT_EQ(v.has_value(), c.tone.has_value()) << c.closing;
        if (!v) continue;
        EXPECT_EQ(v->tone, *c.tone) << c.closing;
        EXPECT_EQ(v->text, QString::fromUtf8(c.text)) << c.closing;
    }
}

// From 06:00 to 17:59 is 11 hours and 59 minutes, which counts as 11 whole hours and is not
// rounded up to 12.
TEST_F(CloseMetersControllerTest, ShiftHoursDropTheRemainder) {
    CloseMetersController& m = make();
    Shift odd = shiftRow(kToday, ShiftKind::day, utc(2, 6), 12);
    odd.endsAt = utc(2, 17, 59);
    m.shifts = QList<Shift>{odd};
    EXPECT_EQ(m.shiftHours(), 11);
}

// Both limits belong to the allowed range: from an opening of 100.0, an end of 124.0 is exactly 24
// hours and an end of 100.0 is none, and both are stored. Just outside, 124.1 and 99.9 are turned
// down, each with its own message.
TEST_F(CloseMetersControllerTest, APushEndsWithinADayOfItsOpening) {
    const struct {
        const char* name;
        double end;
        bool stored;
        const char* error;
    } cases[] = {
        {"exactly a day", 124.0, true, nullptr},
        {"more than a day", 124.1, false, "That is more than a day of pushing."},
        {"below the start", 99.9, false, "The end reading is below the 100.0 this push started on."},
        {"no time at all", 100.0, true, nullptr},
    };
    signIn(kClerk);
    for (const auto& c : cases) {
        CloseMetersController& m = make();
        m.rollovers = QList<Rollover>{pushRow("p1", "dz1", 100.0)};
        // Planted so that the checks below show both effects: a stored end clears an old notice,
        // and a refused one replaces it.
        m.error = QStringLiteral("an earlier notice");
        EXPECT_EQ(run(m.endPush(m.rollovers->first(), c.end)), c.stored) << c.name;
        if (c.stored) {
            EXPECT_EQ(m.rollovers->first().closingHours, c.end) << c.name;
            // The user who ends the push is u1, but the row keeps the name of the one who started
            // it.
            EXPECT_EQ(m.rollovers->first().capturedBy, QStringLiteral("u0")) << c.name;
            EXPECT_FALSE(m.error.get()) << c.name;
            EXPECT_TRUE(m.pushesOwed().isEmpty()) << c.name;
            // Hours times the push's rate: 24 x 180 = 4320 for a full day. A push of no time gives
            // a volume of 0, which is not the same as having none.
            EXPECT_DOUBLE_EQ(*m.dozerVolume(), (c.end - 100.0) * 180) << c.name;
        } else {
            EXPECT_EQ(m.error.get(), QString::fromUtf8(c.error)) << c.name;
            EXPECT_FALSE(m.rollovers->first().closingHours) << c.name;
            // While no push has ended there is no volume at all, so the answer is empty and not
            // zero.
            EXPECT_FALSE(m.dozerVolume()) << c.name;
        }
    }
}

// DZ00 comes first in spite of its higher opening of 900, because the fleet number is compared
// before the opening; the two pushes of DZ01 then follow as 100 and 300.
TEST_F(CloseMetersControllerTest, PushesSortByFleetThenOpeningAndQueuedEndsCount) {
    signIn(kClerk);
    CloseMetersController& m = make();
    m.machines.mutate([](auto& l) { l.append(machineRow("dz0", "DZ00", MachineClass::dozer)); });
    m.rollovers = QList<Rollover>{pushRow("p2", "dz1", 300.0), pushRow("p1", "dz1", 100.0, 106.5),
                                  pushRow("p3", "dz0", 900.0)};
    QStringList order;
    for (const Rollover& r : m.pushes()) order << r.id;
    EXPECT_EQ(order, (QStringList{"p3", "p1", "p2"}));
    EXPECT_EQ(m.pushesOwed().size(), 2);
    // Only the ended push p1 adds to the volume: 6.5 x 180 = 1170. The two still open are left
    // out.
    EXPECT_DOUBLE_EQ(*m.dozerVolume(), 6.5 * 180);

    // The next write uses up this answer. A write kept in the queue counts as stored, so p3 is no
    // longer owed.
    writer_->answers.failures.push_back(Writer::queued());
    EXPECT_TRUE(run(m.endPush(m.pushes().first(), 905.0)));
    EXPECT_EQ(m.pushesOwed().size(), 1);
    writer_->answers.failures.push_back(Writer::refused(QStringLiteral("42501"), QStringLiteral("Not allowed.")));
    // The push left is p2, and 305 is only five hours past its start of 300, so the range check
    // lets it through and the refusal comes from the writer. The push stays open and can be ended
    // again.
    EXPECT_FALSE(run(m.endPush(m.pushesOwed().first(), 305.0)));
    EXPECT_EQ(m.error.get(), QStringLiteral("Could not save the push for DZ01. Not allowed."));
    EXPECT_EQ(m.pushesOwed().size(), 1);
}

// Which of first capture, recapture and push end each user may do on each
// shift state.
TEST_F(CloseMetersControllerTest, RightsFollowTheShiftState) {
    // Settled means approved or closed, and then nothing is written, whatever the rights. While
    // approval is pending a clerk can still add a first reading but not replace one, which takes
    // the approval right. The recapture column is the answer of mayRecapture(), so it can be true
    // where the shift's state blocks the write.
    const struct {
        ShiftStatus status;
        QSet<QString> rights;
        bool capture, recapture, settled, endPush;
    } cases[] = {
        {ShiftStatus::open, kClerk, true, true, false, true},
        {ShiftStatus::in_progress, kClerk, true, true, false, true},
        {ShiftStatus::pending_approval, kClerk, true, false, false, true},
        {ShiftStatus::pending_approval, kSupervisor, true, true, false, true},
        {ShiftStatus::approved, kSupervisor, false, true, true, false},  // the right stands; the state refuses
        {ShiftStatus::closed, kSupervisor, false, true, true, false},
        {ShiftStatus::in_progress, {}, false, false, false, false},
    };
    for (const auto& c : cases) {
        // Names the case by the status number and the count of rights, which tells a clerk (1)
        // from a supervisor (2) and from a user with none (0).
        const std::string name = std::string(EnumTraits<ShiftStatus>::typeName) + ":" +
                                 QString::number(int(c.status)).toStdString() + "/" +
                                 QString::number(c.rights.size()).toStdString();
        signIn(c.rights);
        writer_->appended.clear();
        CloseMetersController& m = make(kToday, c.status);
        // A closing for tr1 is already there, so recording tr1 is a recapture, while tr2 has none
        // and gets a first capture.
        m.readings = QList<MachineMeterReading>{readingRow("c1", "tr1", MeterKind::closing, 4500)};
        m.rollovers = QList<Rollover>{pushRow("p1", "dz1", 100.0)};
        EXPECT_EQ(m.isSettled(), c.settled) << name;
        EXPECT_EQ(m.mayRecapture(), c.recapture) << name;
        // A first capture.
        run(m.record(*m.machineOf("tr2"), std::nullopt, 700, std::nullopt, MeterSource::typed));
        EXPECT_EQ(writer_->appended.size(), c.capture ? 1 : 0) << name;
        // A recapture.
        run(m.record(*m.machineOf("tr1"), std::nullopt, 4501, std::nullopt, MeterSource::typed));
        // The list still holds the first capture, so the two add up: 2 for a clerk on an open
        // shift, 1 for a clerk while approval is pending, 0 on a settled shift.
        EXPECT_EQ(writer_->appended.size(), (c.capture ? 1 : 0) + (c.capture && c.recapture ? 1 : 0)) << name;
        // The message appears only to someone who may capture but not recapture. Without the right
        // to capture, or on a settled shift, the call writes nothing and leaves the error empty.
        const bool refusedRecapture = c.capture && !c.recapture;
        EXPECT_EQ(m.error.get(), refusedRecapture ? std::optional<QString>(CloseMetersController::kRecaptureRefusal)
                                                  : std::nullopt)
            << name;
        // The end is one hour past the start, within the allowed range, so rights and state alone
        // decide.
        EXPECT_EQ(run(m.endPush(m.rollovers->first(), 101)), c.endPush) << name;
    }
}

// Rights are asked at the shift's site: rights at another pit do not count.
TEST_F(CloseMetersControllerTest, RightsAtAnotherSiteTakeNothingHere) {
    // Even the fuller set of rights is worth nothing here, because it is held at the south site
    // and the shift is at the north one.
    signIn(kSupervisor, kSouth);
    CloseMetersController& m = make();
    m.rollovers = QList<Rollover>{pushRow("p1", "dz1", 100.0)};
    EXPECT_FALSE(m.canCapture());
    EXPECT_FALSE(m.canApprove());
    EXPECT_FALSE(m.mayRecapture());
    // The name is one that no operator has, so if the rights were asked only after the lookup, a
    // new operator would turn up at the writer.
    run(m.record(*m.machineOf("tr1"), QStringLiteral("New Person"), 700, std::nullopt, MeterSource::typed));
    EXPECT_TRUE(writer_->appended.isEmpty());
    EXPECT_FALSE(run(m.endPush(m.rollovers->first(), 101)));
    EXPECT_FALSE(run(m.operatorIdFor(QStringLiteral("New Person"))));
    EXPECT_TRUE(writer_->operators.isEmpty());
    EXPECT_TRUE(writer_->rollovers.isEmpty());
    // The same controller answers differently after the new sign-in, so rights must be asked on
    // each call and not kept from its creation.
    signIn(kClerk, kNorth);
    EXPECT_TRUE(m.canCapture());
}

TEST_F(CloseMetersControllerTest, OperatorsAreFoundByFoldedNameAtTheShiftsSiteFirst) {
    signIn(kClerk);
    CloseMetersController& m = make();
    // Both Banda rows fold to the same name once case, outer spaces and runs of spaces are evened
    // out. The southern one stands first in the list, so finding "o-n" shows that the shift's site
    // outranks list order.
    m.operators = QList<Operator>{operatorRow("o-s", "Tendai  Banda", kSouth), operatorRow("o-n", "tendai banda"),
                                  operatorRow("o-x", "Rudo Chari", kSouth, false)};
    EXPECT_EQ(run(m.operatorIdFor(QStringLiteral(" TENDAI   Banda "))), QStringLiteral("o-n"));
    EXPECT_EQ(run(m.operatorIdFor(QStringLiteral("rudo chari"))), QStringLiteral("o-x"));  // any site, even inactive
    // A blank name or no name at all gives no id and makes no operator.
    EXPECT_FALSE(run(m.operatorIdFor(QStringLiteral("   "))));
    EXPECT_FALSE(run(m.operatorIdFor(std::nullopt)));
    EXPECT_TRUE(writer_->operators.isEmpty());
    // The inactive operator is left out of the names offered, although the lookup above still
    // finds him. Names are given as stored, double space included.
    EXPECT_EQ(m.operatorNames(), (QStringList{"Tendai  Banda", "tendai banda"}));
}

TEST_F(CloseMetersControllerTest, ANewOperatorIsMadeOnceWhetherTheServerTookItOrTheQueueKeptIt) {
    // A queued save must give an id just as an accepted one does, since the reading that names the
    // operator is written next and cannot wait for the server.
    for (const Writer::Answer& answer : {Writer::taken(), Writer::queued()}) {
        signIn(kClerk);
        // Emptied for the second answer, because the writer keeps the operator made in the first.
        writer_->operators.clear();
        CloseMetersController& m = make();
        writer_->answers.failures.push_back(answer);
        const auto id = run(m.operatorIdFor(QStringLiteral(" Sipho  Dube ")));
        ASSERT_TRUE(id);
        ASSERT_EQ(writer_->operators.size(), 1);
        const Operator made = writer_->operators.first();
        EXPECT_EQ(made.id, *id);
        // Only the outer spaces are trimmed for storing. The double space inside stays, because
        // folding serves the comparison and not the stored name.
        EXPECT_EQ(made.name, QStringLiteral("Sipho  Dube"));
        EXPECT_EQ(made.siteId, kNorth);
        EXPECT_TRUE(made.active);
        EXPECT_FALSE(made.notes);
        // The new row is in the controller's own list by now, so another spelling of the name
        // finds the same id and the writer is not asked again.
        EXPECT_EQ(run(m.operatorIdFor(QStringLiteral("sipho dube"))), id);
        EXPECT_EQ(writer_->operators.size(), 1);
    }
}

TEST_F(CloseMetersControllerTest, AFailedOperatorSaveLeavesTheReadingWithoutOneAndIsNotShown) {
    signIn(kClerk);
    CloseMetersController& m = make();
    // The operator is saved before the reading, so this one refusal falls on the operator and the
    // reading goes through.
    writer_->answers.failures.push_back(Writer::refused());
    run(m.record(*m.machineOf("tr1"), QStringLiteral("Sipho Dube"), 4500, std::nullopt, MeterSource::typed));
    ASSERT_EQ(writer_->appended.size(), 1);
    // The reading matters more than the name: it is stored without an operator, the failed row is
    // not kept in the list, and no error is shown.
    EXPECT_FALSE(writer_->appended.first().operatorId);
    EXPECT_TRUE(m.operators->isEmpty());
    EXPECT_FALSE(m.error.get());
    // Nobody made a settled shift's operators.
    CloseMetersController& settled = make(kToday, ShiftStatus::approved);
    EXPECT_FALSE(run(settled.operatorIdFor(QStringLiteral("Someone New"))));
}

TEST_F(CloseMetersControllerTest, AReadingIsListedOnlyWhenStoredOrQueued) {
    signIn(kClerk);
    // What counts is whether the write was handed over. Taken and queued rows join the list and
    // leave no error; for a refusal or a throw the row stays out, so the machine is still owed.
    // The message names the machine by fleet number and adds the writer's text, without the
    // refusal's code.
    const struct {
        const char* name;
        Writer::Answer answer;
        bool listed;
        const char* error;
    } cases[] = {
        {"taken", Writer::taken(), true, nullptr},
        {"kept in the queue", Writer::queued(), true, nullptr},
        {"refused", Writer::refused(QStringLiteral("23505"), QStringLiteral("Already there.")), false,
         "Could not save the reading for AD03. Already there."},
        {"not handed over", Writer::broken(std::make_exception_ptr(StateError(QStringLiteral("No mirror.")))), false,
         "Could not save the reading for AD03. No mirror."},
        // The repository tells a kept write by its outcome; a writer that
        // throws handed nothing over, whatever the error, and the clerk hears it.
        {"connection lost before the hand-over",
         Writer::broken(std::make_exception_ptr(TransportError(TransportError::Kind::socket, "Connection refused."))),
         false, "Could not save the reading for AD03. Connection refused."},
    };
    for (const auto& c : cases) {
        CloseMetersController& m = make();
        // The list called failures holds any answer, an accepted one too, and the next write takes
        // it.
        writer_->answers.failures.push_back(c.answer);
        run(m.record(*m.machineOf("tr1"), std::nullopt, 4500, std::nullopt, MeterSource::typed));
        EXPECT_EQ(m.readings->size(), c.listed ? 1 : 0) << c.name;
        EXPECT_EQ(m.error.get(), c.error ? std::optional<QString>(QString::fromUtf8(c.error)) : std::nullopt) << c.name;
    }
}

// The kind defaults to closing: the first call names the opening, the second names no kind and is
// stored as a closing.
TEST_F(CloseMetersControllerTest, AnOpeningIsRecordedAsAnOpeningWithTheExtras) {
    signIn(kClerk);
    CloseMetersController& m = make();
    // A meter that could not be read is recorded without a number, and the text given as the
    // reason says why.
    run(m.record(*m.machineOf("dz1"), std::nullopt, std::nullopt, QStringLiteral("Glass broken"),
                 MeterSource::not_read, {.kind = MeterKind::opening}));
    run(m.record(*m.machineOf("dz1"), std::nullopt, 3.0, QStringLiteral("New meter"), MeterSource::typed,
                 {.meterBreak = true, .priorMeterHours = 500.0, .service = QStringLiteral("Dust suppression")}));
    ASSERT_EQ(writer_->appended.size(), 2);
    EXPECT_EQ(writer_->appended[0].kind, MeterKind::opening);
    EXPECT_EQ(writer_->appended[0].source, MeterSource::not_read);
    EXPECT_FALSE(writer_->appended[0].reading);
    // A reference will do here, since nothing is appended after it.
    const MachineMeterReading& close = writer_->appended[1];
    EXPECT_EQ(close.kind, MeterKind::closing);
    EXPECT_TRUE(close.meterBreak);
    EXPECT_EQ(close.priorMeterHours, 500.0);
    EXPECT_EQ(close.service, QStringLiteral("Dust suppression"));
    EXPECT_FALSE(close.supersedes);  // an opening does not supersede a closing
}

// The shift ends at 18:00, so the limit is 18:30 and the row read at 18:31 misses it by a minute.
// Among the rest the latest readAt wins, not the highest number.
TEST_F(CloseMetersControllerTest, LastBeforeEndTakesTheLatestReadingUpTo30MinutesAfterTheEnd) {
    CloseMetersController& m = make();
    m.readings = QList<MachineMeterReading>{
        readingRow("y", "tr1", MeterKind::closing, 900, kYesterday),
        readingRow("o", "tr1", MeterKind::opening, 1000),
        readingRow("late", "tr1", MeterKind::interim, 2000, kToday, utc(2, 18, 31)),
        readingRow("c", "tr1", MeterKind::closing, 1011),
    };
    const MeterLine line = m.worked().first();
    EXPECT_EQ(line.closing->id, QStringLiteral("c"));
    // The last reading is what a closing is compared with, so counting the closing itself would
    // compare it with itself. The opening at 06:00 is later than yesterday's closing at 18:00 the
    // evening before.
    EXPECT_EQ(line.lastReading, 1000.0);  // the closing itself is left out, the late one too
    // With nothing left out, the closing at 18:00 is the latest within the limit.
    EXPECT_EQ(m.lastBeforeEnd("tr1", std::nullopt), 1011.0);
}

// The closing's operator stands for the line, and the opening's is used only when the closing has
// none. An unknown operator gives no name, while an unknown machine gives back its id so that a
// message still has something to show.
TEST_F(CloseMetersControllerTest, OperatorAndFleetLookups) {
    CloseMetersController& m = make();
    m.operators = QList<Operator>{operatorRow("o1", "Tendai Banda"), operatorRow("o2", "Rudo Chari")};
    MachineMeterReading open = readingRow("o", "tr1", MeterKind::opening, 1000);
    open.operatorId = QStringLiteral("o2");
    MachineMeterReading close = readingRow("c", "tr1", MeterKind::closing, 1011);
    m.readings = QList<MachineMeterReading>{open, close};
    EXPECT_EQ(m.operatorFor(m.worked().first()), QStringLiteral("Rudo Chari"));
    close.operatorId = QStringLiteral("o1");
    // The controller's list holds copies, so the changed closing has to be put in again.
    m.readings = QList<MachineMeterReading>{open, close};
    EXPECT_EQ(m.operatorFor(m.worked().first()), QStringLiteral("Tendai Banda"));
    EXPECT_FALSE(m.operatorNameOf(QStringLiteral("nobody")));
    EXPECT_EQ(m.fleetNo("tr1"), QStringLiteral("AD03"));
    EXPECT_EQ(m.fleetNo("unknown-id"), QStringLiteral("unknown-id"));
}

// A round opened before the mirror holds its shift (right after sign-in)
// reads the shift by id from the server; only a shift the server lacks too
// is missing.
TEST_F(CloseMetersControllerTest, ARoundWhoseShiftTheMirrorLacksReadsItFromTheServer) {
    struct Case {
        const char* name;
        bool serverHasIt;
    } cases[] = {{"the server has the shift", true}, {"the server lacks it too", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case gets an empty folder and so a mirror that holds no shift.
        QTemporaryDir dir;
        auto remote = configureOver(dir.path());
        const auto& shifts = brick::supabaseMappings().get<Shift>();
        if (k.serverHasIt) {
            remote->rows[shifts.backendTable()] = {
                shifts.toSupabase(shiftRow(kToday, ShiftKind::day, utc(2, 6), 12, ShiftStatus::in_progress))};
        }
        signIn(kClerk);
        // Built directly and not through make, which would fill in the shifts by hand; here the
        // lists start empty and load has to bring them.
        CloseMetersController round(kToday, seams());
        QList<bool> loading;
        // Records each change of the flag in order, since the value left at the end cannot show
        // what the page went through.
        QObject::connect(round.loading.signal(), &ObservableSignal::changed, &round,
                         [&] { loading << round.loading.get(); });
        run(round.load());
        EXPECT_EQ(round.shift().has_value(), k.serverHasIt);
        EXPECT_FALSE(round.loading.get());
        // A shift that neither the mirror nor the server has is simply absent; that is not
        // reported as an error.
        EXPECT_FALSE(round.error.get()) << round.error.get().value_or(QString()).toStdString();
        // The first false marks the mirror's copy being shown. A true after it means the flag went
        // up again for the server, so a page would not call the shift missing too early.
        const qsizetype shown = loading.indexOf(false);  // the mirror was shown
        EXPECT_TRUE(shown >= 0 && loading.mid(shown).contains(true))
            << "still loading, not missing, while the shift is asked for";
        ASSERT_FALSE(remote->readsOf(shifts.backendTable()).isEmpty());
        // The shift's site is not known yet, so the first read can only ask by id.
        EXPECT_EQ(remote->readsOf(shifts.backendTable()).first().where.value(0).field, QStringLiteral("id"));
        if (k.serverHasIt) {
            EXPECT_TRUE(round.canCapture()) << "rights are asked at the shift's site";
            EXPECT_EQ(AppRepository::instance().getLocal<Shift>().size(), 1) << "mirrored";
        }
        // Closed before the end of the loop body, where the temporary folder under it is deleted.
        AppRepository::close();
    }
}


// The round reads its own span, whether the rows are in the mirror already
// or come from the server: the shift, the week before it, the shift before
// of its kind however long ago, and an idle machine's latest reading, but
// not the readings kept of other weeks.
TEST_F(CloseMetersControllerTest, ALoadReadsTheRoundsSpanNotTheSitesHistory) {
    const QString kLongAgo = QStringLiteral("shift-day-jan20");
    const QString kOlder = QStringLiteral("shift-day-jan10");
    // No day shift exists for 1 March here, so the one before today's of the same kind is that of
    // 20 January, far outside the week before the shift.
    const QList<Shift> shifts = {
        shiftRow(kToday, ShiftKind::day, utc(2, 6), 12),
        shiftRow(kNight, ShiftKind::night, utc(1, 18), 12, ShiftStatus::closed),
        shiftRow(kLongAgo, ShiftKind::day, Instant::utc(2026, 1, 20, 6), 12, ShiftStatus::closed),
        shiftRow(kOlder, ShiftKind::day, Instant::utc(2026, 1, 10, 6), 12, ShiftStatus::closed),
    };
    // Each row has one reason to be read or not. The first is of the shift and the second of the
    // week before; prev-tr2 belongs to the earlier day shift, and old-tr9 is the latest there is
    // for tr9. Nothing calls for old-tr1, as tr1 has newer readings. The January rows carry their
    // own readAt, because readingRow would date them in March.
    const QList<MachineMeterReading> readings = {
        readingRow("o-tr1", "tr1", MeterKind::opening, 1000),
        readingRow("n-tr1", "tr1", MeterKind::closing, 990, kNight),
        readingRow("prev-tr2", "tr2", MeterKind::closing, 400, kLongAgo, Instant::utc(2026, 1, 20, 18)),
        readingRow("old-tr1", "tr1", MeterKind::closing, 100, kOlder, Instant::utc(2026, 1, 10, 18)),
        readingRow("old-tr9", "tr9", MeterKind::closing, 500, kOlder, Instant::utc(2026, 1, 10, 18)),
    };
    const QList<Machine> machines = {machineRow("tr1", "AD01"), machineRow("tr2", "AD02"), machineRow("tr9", "AD09"),
                                     machineRow("ex1", "EX01", MachineClass::excavator)};
    // Puts tr9 and ex1 on the round without a reading of today: the one was last read in January,
    // the other never.
    const QList<LogsheetLine> lines = {lineRow("l1", "ex1", "tr9")};
    Site north;
    north.id = kNorth;
    north.orgId = QStringLiteral("org-1");
    north.code = QStringLiteral("NPIT");
    north.isActive = true;

    struct Case {
        const char* name;
        bool inMirror;  // else on the server only
    } cases[] = {{"rows in the mirror", true}, {"rows on the server", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        QTemporaryDir dir;
        auto remote = configureOver(dir.path());
        // Rows go to one place only. In the first case the server is left empty, so the round has
        // to find everything in the mirror and must not lose it to empty answers.
        auto put = [&]<class R>(const QList<R>& rows) {
            if (k.inMirror) {
                RemoteAuthoritative().mirror(rows);
                return;
            }
            serve(*remote, rows);
        };
        put(QList<Site>{north});
        put(shifts);
        put(readings);
        put(machines);
        put(lines);
        signIn(kClerk);
        CloseMetersController round(kToday, seams());
        run(round.load());
        EXPECT_FALSE(round.error.get()) << round.error.get().value_or(QString()).toStdString();

        QStringList held;
        for (const MachineMeterReading& r : round.readings.get()) held << r.id;
        // Sorted because the order in which the reads come back is not part of the rule.
        held.sort();
        EXPECT_EQ(held, (QStringList{"n-tr1", "o-tr1", "old-tr9", "prev-tr2"}));
        // AD01 is here for its opening, AD09 and EX01 for the line. The checks by index below
        // depend on this order.
        EXPECT_EQ(fleetNos(round.worked()), (QStringList{"AD01", "AD09", "EX01"}));
        const QList<MeterLine> worked = round.worked();
        EXPECT_EQ(worked[1].lastReading, 500.0) << "an idle truck's latest reading, a month old";
        EXPECT_FALSE(worked[2].lastReading) << "a machine never read has none";
        // The day shift before, six weeks back: tr2 closed it and is not on this one.
        EXPECT_EQ(fleetNos(round.alsoOnSite()), QStringList{"AD02"});

        const auto& table = brick::supabaseMappings().get<MachineMeterReading>().backendTable();
        // Looks at every read made of the readings table: a filter on the site alone would fetch
        // its whole history, however the rows were narrowed afterwards.
        for (const Query& q : remote->readsOf(table)) {
            const bool siteAlone = q.where.size() == 1 && q.where.first().field == QLatin1String("siteId");
            EXPECT_FALSE(siteAlone) << "a read of the site's every reading";
        }
        // Asked only in the second case, since the first puts old-tr1 into the mirror itself.
        if (!k.inMirror) {
            QStringList mirrored;
            for (const auto& r : AppRepository::instance().getLocal<MachineMeterReading>()) mirrored << r.id;
            EXPECT_FALSE(mirrored.contains(QStringLiteral("old-tr1"))) << "an earlier week's reading was fetched";
        }
        AppRepository::close();
    }
}

// Another page may have mirrored the shift before without its readings (the
// dashboard reads shifts, not meters). The round's first look shows what the
// mirror holds; once the server has answered, the round lists the same
// machines as if the mirror had held nothing of the shift before.
TEST_F(CloseMetersControllerTest, TheShiftBeforeMirroredWithoutItsReadingsListsTheServersClosings) {
    const Shift today = shiftRow(kToday, ShiftKind::day, utc(2, 6), 12);
    const Shift before = shiftRow(kYesterday, ShiftKind::day, utc(1, 6), 12, ShiftStatus::approved);
    const QList<Machine> machines = {machineRow("tr1", "AD01"), machineRow("gr1", "GR01", MachineClass::grader),
                                     machineRow("ex1", "EX01", MachineClass::excavator)};
    const QList<LogsheetLine> lines = {lineRow("l1", "ex1", "tr1")};
    const QList<MachineMeterReading> onServer = {
        readingRow("o-tr1", "tr1", MeterKind::opening, 1000), readingRow("o-ex1", "ex1", MeterKind::opening, 500),
        readingRow("y-gr1", "gr1", MeterKind::closing, 900, kYesterday),
        readingRow("y-tr1", "tr1", MeterKind::closing, 999, kYesterday)};
    // Both cases have to end alike. A load that took the mirrored shift for proof that its
    // readings were there too would never ask for them, and GR01 would be missing from the first
    // case only.
    struct Case {
        const char* name;
        bool beforeInMirror;
    } cases[] = {{"another page mirrored the shift before", true}, {"the mirror lacks the shift before", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        QTemporaryDir dir;
        auto remote = configureOver(dir.path());
        serve(*remote, QList<Shift>{today, before});
        serve(*remote, machines);
        serve(*remote, lines);
        serve(*remote, onServer);
        // What the pages opened earlier left: the shift, its lines and fleet.
        RemoteAuthoritative().mirror(k.beforeInMirror ? QList<Shift>{today, before} : QList<Shift>{today});
        RemoteAuthoritative().mirror(machines);
        RemoteAuthoritative().mirror(lines);
        signIn(kClerk);
        CloseMetersController round(kToday, seams());
        std::optional<QStringList> firstLook;
        QObject::connect(round.loading.signal(), &ObservableSignal::changed, &round, [&] {
            // Keeps the list from the first time loading goes down and ignores later changes, so
            // the server's rows cannot overwrite that first look.
            if (!round.loading.get() && !firstLook) firstLook = fleetNos(round.all());
        });
        run(round.load());
        EXPECT_FALSE(round.error.get()) << round.error.get().value_or(QString()).toStdString();
        ASSERT_TRUE(firstLook.has_value());
        // No reading is known yet, so both machines come from the line alone and GR01 is not
        // listed.
        EXPECT_EQ(*firstLook, (QStringList{"AD01", "EX01"})) << "the mirror's copy, shown at once";
        ASSERT_TRUE(round.previousSameType());
        EXPECT_EQ(round.previousSameType()->id, kYesterday);
        EXPECT_EQ(fleetNos(round.worked()), (QStringList{"AD01", "EX01"}));
        // AD01 closed the shift before as well, but it is worked today and so is not listed a
        // second time.
        EXPECT_EQ(fleetNos(round.alsoOnSite()), QStringList{"GR01"}) << "the server's closing of the shift before";
        EXPECT_EQ(round.live(QStringLiteral("tr1"), MeterKind::opening)->reading, 1000.0);
        AppRepository::close();
    }
}

}  // namespace
}  // namespace qrd
