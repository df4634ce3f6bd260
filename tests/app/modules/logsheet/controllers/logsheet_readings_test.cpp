// Hour-meter readings on the sheet over the North Pit fixture: live readings,
// the last known reading, hours worked, the read-at clamp, operators and
// recording a reading with its refusals and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "logsheet_fixture.h"
#include "support/log_capture.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// Exercises meter readings on three machines: an excavator, a truck and a dozer. Most tests put
// readings straight onto an open sheet and read the derived figures, while the recording tests go
// through recordReading and compare the writer's operations with what the sheet then shows. Rights
// and the shift's status are set before the sheet is opened, the writer's answers before the
// command they belong to.
class Readings : public LogsheetFixture {
public:
    void SetUp() override {
        LogsheetFixture::SetUp();
        serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator),
                             machineOf("dt01", "DT01", MachineClass::adt), machineOf("dz01", "DZ01", MachineClass::dozer)});
    }
    // Capture is set one minute after the read time, and both are stored in UTC. A null value
    // stands for a reading without a number; the source stays typed unless the test changes it.
    static MachineMeterReading reading(const QString& id, const QString& machine, MeterKind kind,
                                       std::optional<double> value, const Instant& readAt,
                                       const QString& shiftId = QStringLiteral("shift-day")) {
        MachineMeterReading r;
        r.id = id;
        r.orgId = kOrg;
        r.siteId = kSite;
        r.shiftId = shiftId;
        r.machineId = machine;
        r.kind = kind;
        r.reading = value;
        r.source = MeterSource::typed;
        r.readAt = readAt.toUtc();
        r.capturedBy = kClerk;
        r.capturedAt = readAt.addSecs(60).toUtc();
        return r;
    }
    static Operator person(const QString& id, const QString& name, bool active = true) {
        Operator o;
        o.id = id;
        o.orgId = kOrg;
        o.siteId = kSite;
        o.name = name;
        o.active = active;
        return o;
    }
    // Replaces every reading on the sheet, then bumps it so that the derived figures are worked
    // out from the new rows.
    LogsheetController& openWith(const QList<MachineMeterReading>& rows) {
        auto& c = open();
        c.readings = rows;
        c.bump();
        return c;
    }
};

TEST_F(Readings, LiveReadingsLeaveOutSupersededOnesAndCountTheRoster) {
    auto first = reading("r1", "dt01", MeterKind::opening, 4000, L(2026, 3, 5, 6, 5));
    auto fixed = reading("r2", "dt01", MeterKind::opening, 4010, L(2026, 3, 5, 6, 30));
    // Superseding is a link from the new row to the old one. Both rows stay in the list, and the
    // live view drops the one pointed at.
    fixed.supersedes = QStringLiteral("r1");
    auto closing = reading("r3", "dt01", MeterKind::closing, 4020, L(2026, 3, 5, 10, 0));
    auto& c = openWith({first, fixed, closing});
    ASSERT_EQ(c.liveReadings().size(), 2);
    EXPECT_EQ(c.liveReading("dt01", MeterKind::opening)->id, "r2");
    // The lookup goes by shift too, so a day reading is not found under another shift.
    EXPECT_EQ(c.liveReadingFor("shift-night-4", "dt01", MeterKind::opening), std::nullopt);
    EXPECT_FALSE(c.liveReading("ex01", MeterKind::opening));
    // DT01's opening and the fixture's line put it and EX01 on the roster.
    EXPECT_EQ(c.roster(), (QStringList{"dt01", "ex01"}));
    // Two machines on the roster need an opening and a closing each, which makes 4. DT01 has both
    // and EX01 none, so 2 are done. DZ01 is served but not on the roster, so it adds nothing.
    EXPECT_EQ(c.readingProgress(), std::make_pair(2, 4));
    EXPECT_EQ(c.openingProgress(), std::make_pair(1, 2));
    ASSERT_EQ(c.machinesNeedingOpening().size(), 1);
    EXPECT_EQ(c.machinesNeedingOpening()[0].fleetNo, "EX01");
    // The corrected opening counts: 4020 - 4010 = 10. The superseded 4000 would have given 20.
    EXPECT_EQ(c.hoursWorkedFor("dt01"), 10.0);
}

TEST_F(Readings, TheLastReadingIsTheNewerOfThisDevicesAndTheBackendsLast) {
    const Instant nine = L(2026, 3, 5, 9);
    // Builds the backend's last known reading for DT01, which is kept apart from the readings of
    // this sheet.
    auto prior = [](double value, const Instant& at) {
        MachineLastReading p;
        p.machineId = QStringLiteral("dt01");
        p.siteId = kSite;
        p.reading = value;
        p.readAt = at.toUtc();
        return p;
    };
    // Both are read at 09:00 but captured at 09:01:00 and 09:01:30, so only the capture time can
    // decide between them.
    auto earlierCapture = reading("r-a", "dt01", MeterKind::interim, 5005, nine);
    auto laterCapture = reading("r-b", "dt01", MeterKind::interim, 5006, nine);
    laterCapture.capturedAt = earlierCapture.capturedAt.addSecs(30);
    // The later read time wins, and on a tie between device and backend the backend's does, as
    // with 5001 against 5000. The two equal read times are listed with the later capture first, so
    // taking the last row would give the wrong answer.
    struct Case {
        const char* name;
        QList<MachineMeterReading> live;
        QList<MachineLastReading> rows;
        std::optional<std::pair<double, Instant>> expected;
    } cases[] = {
        {"neither", {}, {}, std::nullopt},
        {"only the backend's", {}, {prior(4990, L(2026, 3, 4, 17))}, std::pair(4990.0, L(2026, 3, 4, 17))},
        {"only this device's", {reading("r1", "dt01", MeterKind::opening, 5000, L(2026, 3, 5, 6, 5))}, {},
         std::pair(5000.0, L(2026, 3, 5, 6, 5))},
        {"this device's is newer",
         {reading("r1", "dt01", MeterKind::opening, 5000, L(2026, 3, 5, 6, 5))},
         {prior(4990, L(2026, 3, 4, 17))},
         std::pair(5000.0, L(2026, 3, 5, 6, 5))},
        {"the backend's is as new",
         {reading("r1", "dt01", MeterKind::opening, 5000, L(2026, 3, 5, 6, 5))},
         {prior(5001, L(2026, 3, 5, 6, 5))},
         std::pair(5001.0, L(2026, 3, 5, 6, 5))},
        {"a reading without a value is not one",
         {reading("r1", "dt01", MeterKind::opening, std::nullopt, L(2026, 3, 5, 6, 5))},
         {prior(4990, L(2026, 3, 4, 17))},
         std::pair(4990.0, L(2026, 3, 4, 17))},
        {"equal read times: the later capture", {laterCapture, earlierCapture}, {}, std::pair(5006.0, nine)},
        {"another machine's", {reading("r1", "ex01", MeterKind::opening, 7000, nine)}, {}, std::nullopt},
    };
    auto& c = open();
    for (const auto& k : cases) {
        // Both lists are replaced for each case, so nothing is left over from the one before.
        c.readings = k.live;
        c.priorReadings = k.rows;
        c.bump();
        const auto got = c.lastReadingFor("dt01");
        ASSERT_EQ(got.has_value(), k.expected.has_value()) << k.name;
        // Where no reading is expected the assertion above has already settled the case, and the
        // optional must not be dereferenced.
        if (!got) continue;
        EXPECT_EQ(got->first, k.expected->first) << k.name;
        EXPECT_EQ(got->second.msecsSinceEpoch(), k.expected->second.msecsSinceEpoch()) << k.name;
        EXPECT_EQ(got->second.toLocal().time().hour(), k.expected->second.time().hour()) << k.name << ": local time";
    }
}

TEST_F(Readings, HoursWorkedCountAMeterBreak) {
    // The trailing underscore keeps this local from hiding the fixture's open(), which is called
    // further down.
    auto open_ = reading("o", "dt01", MeterKind::opening, 9990, L(2026, 3, 5, 6, 5));
    auto plain = reading("c", "dt01", MeterKind::closing, 10002.5, L(2026, 3, 5, 17, 55));
    auto swapped = reading("c", "dt01", MeterKind::closing, 4, L(2026, 3, 5, 17, 55));
    // With a meter break the closing belongs to a new meter. The old one ran 10000 - 9990 = 10
    // hours and the new one shows 4, so the total is 14.
    swapped.meterBreak = true;
    swapped.priorMeterHours = 10000;
    auto swappedUnknown = swapped;
    // Without the old meter's last figure its share cannot be known, so the result is empty
    // instead of a bare 4 or a negative difference.
    swappedUnknown.priorMeterHours.reset();
    auto unread = reading("c", "dt01", MeterKind::closing, std::nullopt, L(2026, 3, 5, 17, 55));
    unread.source = MeterSource::not_read;
    // The plain case is a simple difference, 10002.5 - 9990 = 12.5. Each case that lacks a figure
    // it needs gives no hours, not zero.
    struct Case {
        const char* name;
        QList<MachineMeterReading> rows;
        std::optional<double> hours;
    } cases[] = {
        {"no meter break", {open_, plain}, 12.5},
        {"a new meter: the old one's run plus the new reading", {open_, swapped}, 14.0},
        {"a meter break without the old meter's hours", {open_, swappedUnknown}, std::nullopt},
        {"no closing yet", {open_}, std::nullopt},
        {"a closing that could not be read", {open_, unread}, std::nullopt},
    };
    auto& c = open();
    for (const auto& k : cases) {
        c.readings = k.rows;
        c.bump();
        EXPECT_EQ(c.hoursWorkedFor("dt01"), k.hours) << k.name;
    }
}

TEST_F(Readings, TheReadTimeIsHeldWithinTwentyMinutesOfTheWindow) {
    auto& c = open();
    // The window runs from 06:00 to 18:00, so times are held between 05:40 and 18:20. 04:00 is
    // raised to 05:40 and 20:00 lowered to 18:20, while 18:20 itself and times in between pass
    // unchanged.
    struct Case {
        Instant at, expected;
    } cases[] = {
        {L(2026, 3, 5, 4), L(2026, 3, 5, 5, 40)},
        {L(2026, 3, 5, 5, 50), L(2026, 3, 5, 5, 50)},
        {L(2026, 3, 5, 11, 7), L(2026, 3, 5, 11, 7)},
        {L(2026, 3, 5, 18, 20), L(2026, 3, 5, 18, 20)},
        {L(2026, 3, 5, 20), L(2026, 3, 5, 18, 20)},
    };
    for (const auto& k : cases) EXPECT_EQ(c.readAtFor(k.at).msecsSinceEpoch(), k.expected.msecsSinceEpoch());
}

TEST_F(Readings, OperatorsAreFoundByFoldedNameAndMadeOnlyWithTheCaptureRight) {
    auto& c = open();
    c.operators = QList<Operator>{person("op-1", "Jo Mokoena"), person("op-2", "Ann Other", false),
                                  person("op-3", "Zed Last")};
    EXPECT_EQ(c.operatorNames(), (QStringList{"Jo Mokoena", "Zed Last"})) << "active ones, by name";
    // Folding ignores case, outer blanks and the number of blanks between words, so this matches
    // the operator already there instead of making another.
    EXPECT_EQ(run(c.operatorIdFor("  jo   MOKOENA ")), "op-1");
    // A blank name means no operator was given, which is neither matched nor created.
    EXPECT_EQ(run(c.operatorIdFor("   ")), std::nullopt);
    EXPECT_TRUE(writer_->writes.isEmpty());

    // The right to capture is held at another site only. An unknown name then gives no operator
    // and adds none, here or at the writer.
    signIn(kClerk, {{kSite, {"dashboard.read"}}, {"site-s", {"logsheet.capture"}}});
    EXPECT_EQ(run(c.operatorIdFor("New Person")), std::nullopt) << "capture at another pit only";
    EXPECT_TRUE(writer_->writes.isEmpty());
    EXPECT_EQ(c.operators().size(), 3);

    signIn(kClerk, {{kSite, {"logsheet.capture"}}});
    const auto made = run(c.operatorIdFor("  New   Person "));
    ASSERT_TRUE(made);
    EXPECT_EQ(writer_->ops(), (QStringList{"saveOperator"}));
    ASSERT_EQ(c.operators().size(), 4);
    EXPECT_EQ(c.operators().last().id, *made);
    // Folding is for matching only. The stored name loses its outer blanks but keeps the three
    // inner ones.
    EXPECT_EQ(c.operators().last().name, "New   Person") << "trimmed, as typed";
    EXPECT_TRUE(c.operators().last().active);
    EXPECT_EQ(run(c.operatorIdFor("new person")), made) << "found again, not made twice";

    // The capture has to exist before the call, or the line written during it would be missed.
    LogCapture log;
    writer_->failures.push_back(fakes::RecordingLogsheetWriter::refused());
    // A refused save gives no id and leaves the list at 4. The reason goes to the log under the
    // operator prefix.
    EXPECT_EQ(run(c.operatorIdFor("Refused Person")), std::nullopt);
    EXPECT_EQ(c.operators().size(), 4);
    const QStringList logged = log.lines();
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const QString& l) { return l.startsWith("operator: "); }))
        << logged.join('\n').toStdString();
}

TEST_F(Readings, ARecordedReadingCarriesItsOperatorReadTimeAndCapturer) {
    auto& c = open();
    c.operators = QList<Operator>{person("op-1", "Jo Mokoena")};
    // The name is matched by folding to op-1, and the reading stores that id instead of the typed
    // text.
    ASSERT_TRUE(run(c.recordReading("dt01", MeterKind::opening, "jo mokoena", 4012.5, std::nullopt, MeterSource::typed)));
    EXPECT_FALSE(c.error());
    EXPECT_TRUE(writer_->ops().contains("appendReading"));
    const auto r = c.liveReading("dt01", MeterKind::opening);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->reading, 4012.5);
    EXPECT_EQ(r->operatorId, "op-1");
    EXPECT_EQ(r->shiftId, "shift-day");
    EXPECT_EQ(r->capturedBy, kClerk);
    // No read time is passed, so the fixture's current time is used; it lies inside the window and
    // is not shifted.
    EXPECT_EQ(r->readAt.msecsSinceEpoch(), nowLocal().msecsSinceEpoch());
    EXPECT_FALSE(r->bcmFactor);
    EXPECT_EQ(c.operatorOn("dt01", MeterKind::opening), "Jo Mokoena");
    // No reading of that kind gives an empty name, and so does a machine without readings.
    EXPECT_EQ(c.operatorOn("dt01", MeterKind::closing), "");
    EXPECT_EQ(c.operatorOn("ex01", MeterKind::opening), "");
}

TEST_F(Readings, NewReadingsNeedAnOpenShiftAndCorrectionsNeedTheRightToCorrect) {
    const QSet<QString> clerk{"logsheet.capture"}, approver{"logsheet.capture", "logsheet.approve"};
    // On a running shift a clerk may do both. Once sent up, a clerk may do neither, while an
    // approver may still add a first closing. After approval even an approver may no longer add a
    // first reading, only correct one that is there.
    struct Case {
        const char* name;
        ShiftStatus status;
        QSet<QString> rights;
        MeterKind kind;
        bool alreadyRead;  // a live reading of the kind is there: a correction
        bool taken;
    } cases[] = {
        {"a clerk's first opening on a running shift", ShiftStatus::in_progress, clerk, MeterKind::opening, false, true},
        {"a clerk's second opening on a running shift", ShiftStatus::in_progress, clerk, MeterKind::opening, true, true},
        {"a clerk's first closing on a shift sent up", ShiftStatus::pending_approval, clerk, MeterKind::closing, false,
         false},
        {"an approver's first closing on a shift sent up", ShiftStatus::pending_approval, approver, MeterKind::closing,
         false, true},
        {"a clerk's second opening on a shift sent up", ShiftStatus::pending_approval, clerk, MeterKind::opening, true,
         false},
        {"an approver's first opening on an approved shift", ShiftStatus::approved, approver, MeterKind::opening, false,
         false},
        {"an approver's second opening on an approved shift", ShiftStatus::approved, approver, MeterKind::opening, true,
         true},
    };
    for (const auto& k : cases) {
        // Each case needs its own shift status and rights in place before the sheet is opened with
        // them.
        reseed({dayShift(k.status), nightBefore()});
        signIn(kClerk, {{kSite, k.rights}});
        writer_->writes.clear();
        QList<MachineMeterReading> rows;
        // An earlier live reading of the same kind is what makes the new one a correction instead
        // of a first reading.
        if (k.alreadyRead) rows.append(reading("r-old", "dt01", k.kind, 4000, L(2026, 3, 5, 6, 5)));
        auto& c = openWith(rows);
        // A message left by the case before would otherwise be compared with this one's.
        c.error = std::nullopt;
        EXPECT_EQ(run(c.recordReading("dt01", k.kind, "", 4001, std::nullopt, MeterSource::typed, false, std::nullopt,
                                      std::nullopt, std::nullopt, false)),
                  k.taken)
            << k.name;
        EXPECT_EQ(writer_->ops().contains("appendReading"), k.taken) << k.name;
        if (!k.taken) {
            // The refusal uses the sheet's own locked reason and leaves the rows as they were.
            EXPECT_EQ(c.error(), c.lockedReason()) << k.name;
            EXPECT_EQ(c.readings().size(), rows.size()) << k.name;
        }
    }
}

TEST_F(Readings, ReadingsThatAreNotNumbersOfZeroOrMoreAreRefused) {
    auto& c = open();
    // NaN is neither below nor above zero, so a test for negative values alone would let it
    // through; infinity passes such a test too.
    for (double bad : {-0.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        c.error = std::nullopt;
        EXPECT_FALSE(run(c.recordReading("dt01", MeterKind::opening, "", bad, std::nullopt, MeterSource::typed)));
        EXPECT_EQ(c.error(), LogsheetController::kBadReading);
    }
    c.error = std::nullopt;
    // The closing of 4 is valid here. The refusal comes from the -3 given for the old meter, which
    // enters the hours worked just as a reading does.
    EXPECT_FALSE(run(c.recordReading("dt01", MeterKind::closing, "", 4, std::nullopt, MeterSource::typed, true, -3.0)))
        << "the old meter's hours too";
    EXPECT_EQ(c.error(), LogsheetController::kBadReading);
    // Every attempt so far was stopped before reaching the writer or the sheet.
    EXPECT_TRUE(writer_->writes.isEmpty());
    EXPECT_TRUE(c.readings().isEmpty());
    // A meter that could not be read carries no number and is taken.
    EXPECT_TRUE(run(c.recordReading("dt01", MeterKind::opening, "", std::nullopt, QStringLiteral("Meter broken"),
                                    MeterSource::not_read)));
}

TEST_F(Readings, WithoutTheCaptureRightNothingIsRead) {
    // Capture at another site does not carry over, and the message names the missing right and
    // says it is needed at this site.
    signIn(kClerk, {{kSite, {"dashboard.read"}}, {"site-s", {"logsheet.capture"}}});
    auto& c = open();
    EXPECT_FALSE(run(c.recordReading("dt01", MeterKind::opening, "", 10, std::nullopt, MeterSource::typed)));
    EXPECT_EQ(c.error(), "You can read this logsheet but not capture into it. Taking a meter reading needs "
                         "logsheet.capture at this site.");
    EXPECT_TRUE(writer_->writes.isEmpty());
}

TEST_F(Readings, AFailedSendTakesTheReadingOffAgainAndSaysSo) {
    auto& c = open();
    // Holding the writer keeps the answer open, so the state between showing the reading and
    // hearing back can be checked.
    writer_->hold = true;
    EXPECT_TRUE(run(c.recordReading("dt01", MeterKind::opening, "", 4100, std::nullopt, MeterSource::typed, false,
                                    std::nullopt, std::nullopt, std::nullopt, false)));
    ASSERT_EQ(c.readings().size(), 1) << "shown before the writer answers";
    ASSERT_EQ(writer_->held.size(), 1u);
    // The command has already returned true, so the refusal can only be reported afterwards: the
    // row is taken off, the error is set and a message is shown.
    writer_->release(fakes::RecordingLogsheetWriter::refused("23514", "Reading rejected."));
    settle();
    EXPECT_TRUE(c.readings().isEmpty());
    ASSERT_TRUE(c.error());
    EXPECT_TRUE(c.error()->startsWith("Could not save the reading for DT01.")) << c.error()->toStdString();
    EXPECT_EQ(messages_.shown.last().title, LogsheetController::kFailureTitle);

    // A reading kept in the queue stays.
    writer_->hold = false;
    // A queued answer goes through the same list as the refusals but does not count as a failure,
    // so the row stays and no error is set.
    writer_->failures.push_back(fakes::RecordingLogsheetWriter::queued());
    c.error = std::nullopt;
    EXPECT_TRUE(run(c.recordReading("dt01", MeterKind::opening, "", 4100, std::nullopt, MeterSource::typed, false,
                                    std::nullopt, std::nullopt, std::nullopt, false)));
    settle();
    EXPECT_EQ(c.readings().size(), 1);
    EXPECT_FALSE(c.error());
}

TEST_F(Readings, RefreshingTakesTheMirrorsReadings) {
    mirror(QList<MachineMeterReading>{reading("r-m", "dt01", MeterKind::opening, 3000, L(2026, 3, 5, 6, 5))});
    auto& c = open();
    // Emptied after opening, so the row found below can only have come from the refresh.
    c.readings = QList<MachineMeterReading>{};
    const qint64 before = c.revision();
    run(c.refreshReadings());
    ASSERT_EQ(c.readings().size(), 1);
    EXPECT_EQ(c.readings()[0].id, "r-m");
    // The revision has to grow with the new rows, so whatever follows it notices the change.
    EXPECT_GT(c.revision(), before);
}

}  // namespace
