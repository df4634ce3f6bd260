#include "app/modules/machine_hours/machine_hours_record.h"

#include <gtest/gtest.h>

#include "app/modules/machine_hours/machine_hours_fixtures.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

using mh_test::L;
using mh_test::machine;
using mh_test::shift;

MachineShiftHours row(const QString& machineId, const QString& shiftId) {
    MachineShiftHours r;
    r.id = machineId + shiftId;
    r.machineId = machineId;
    r.shiftId = shiftId;
    return r;
}

LogsheetLine line(const QString& shiftId, Instant hour, const QString& excavator, const QString& truck) {
    LogsheetLine l;
    l.id = shiftId + excavator + truck + QString::number(hour.microsSinceEpoch());
    l.shiftId = shiftId;
    l.siteId = QStringLiteral("s1");
    l.hourSlot = hour.toUtc();
    l.excavatorId = excavator;
    l.truckId = truck;
    return l;
}

class MeterRecordTest : public ::testing::Test {
protected:
    test::FixedTz tz_{"Africa/Johannesburg"};
    QHash<QString, Machine> fleet{{"ex", machine("ex", "EX01")},
                                  {"ad", machine("ad", "AD07", MachineClass::adt)},
                                  {"fl", machine("fl", "FL03", MachineClass::fel)}};
    static bool all(const QString&) { return true; }
    // The shell's hour on 2 March at noon, a site that starts its day at 06:00.
    RepairRights rights(bool capture = true, bool approve = false, Instant now = L(2, 12)) {
        return {capture, approve, now.toQDateTime().toLocalTime(), ShiftSpec::forSite(6, 12)};
    }
    Shift dayOf(int day, ShiftStatus status = ShiftStatus::in_progress) {
        Shift s = shift(QStringLiteral("d%1").arg(day), L(day, 6), L(day, 18));
        s.status = status;
        return s;
    }
};

TEST_F(MeterRecordTest, OpeningAndClosingCellsFollowTheFirstRuleThatApplies) {
    MachineShiftHours r = row("ex", "d2");
    EXPECT_EQ(mhOpeningCell(r), (MeterCell{"\u2014", std::nullopt,
                                           "No opening reading. Nobody has read this machine for the start of this shift."}));
    r.openingSource = MeterSource::typed;
    r.openingKnown = true;
    EXPECT_EQ(mhOpeningCell(r).why, "No opening reading on record.");
    r.opening = 12345.6;
    r.openingReadAt = L(2, 6, 5).toUtc();
    EXPECT_EQ(mhOpeningCell(r), (MeterCell{"12,345.6", std::nullopt, "Read off the dash, entered 2 Mar 06:05."}));
    r.spansPrior = true;
    EXPECT_EQ(mhOpeningCell(r).tag, "carried");
    r.spansPrior = false;
    r.openingSource = MeterSource::not_read;
    EXPECT_EQ(mhOpeningCell(r).figure, "\u2014");
    EXPECT_EQ(mhOpeningCell(r).tag, "not read");

    MachineShiftHours c = row("ex", "d2");
    EXPECT_EQ(mhClosingCell(c, true).tag, "running");
    EXPECT_EQ(mhClosingCell(c, false),
              (MeterCell{"\u2014", std::nullopt,
                         "The shift ended with no closing reading for this machine, so it has no hours."}));
    c.closed = true;
    c.closingKnown = false;
    EXPECT_EQ(mhClosingCell(c, false).tag, "not read");
    c.closingKnown = true;
    EXPECT_EQ(mhClosingCell(c, false).why, "No closing reading on record.");
    c.closing = 12357.1;
    EXPECT_EQ(mhClosingCell(c, false), (MeterCell{"12,357.1", std::nullopt, std::nullopt}));
    // Carried and on a new meter: both words and both sentences.
    c.closingSource = MeterSource::carried;
    c.meterBreak = true;
    const MeterCell both = mhClosingCell(c, false);
    EXPECT_EQ(both.tag, "carried, new meter");
    EXPECT_EQ(both.why, "Carried forward from the last closing - nobody stood at the machine for this figure. The "
                        "meter was replaced or rolled over during this shift and what the old one finished on was "
                        "never recorded, so the hours cannot be worked out.");
    c.closingSource = MeterSource::typed;
    c.hoursWorked = 4.8;
    EXPECT_EQ(mhClosingCell(c, false).why, "The meter was replaced or rolled over on this reading: this figure is on "
                                           "the NEW meter, not the one the opening is on.");
}

TEST_F(MeterRecordTest, NotesJoinWhatApplies) {
    struct Case {
        bool closed;
        std::optional<bool> closingKnown;
        std::optional<double> closing, opening, worked;
        bool meterBreak, running;
        QString note;
    };
    const QList<Case> cases{
        {true, false, std::nullopt, 10.0, std::nullopt, false, false, "closing not read"},
        {true, true, 20.0, 10.0, std::nullopt, true, false, "meter replaced, old figure lost"},
        {true, true, 20.0, std::nullopt, 4.0, true, false, "meter replaced mid-shift - no opening"},
        {false, std::nullopt, std::nullopt, 10.0, std::nullopt, false, true, "shift still running"},
        {false, std::nullopt, std::nullopt, 10.0, std::nullopt, false, false, "no closing yet"},
        {true, true, 9.0, 10.0, -1.0, false, false, "negative - check the readings"},
        {true, true, 20.0, 10.0, 10.0, false, false, ""},
    };
    for (const auto& k : cases) {
        MachineShiftHours r = row("ex", "d2");
        r.closed = k.closed;
        r.closingKnown = k.closingKnown;
        r.closing = k.closing;
        r.opening = k.opening;
        r.hoursWorked = k.worked;
        r.meterBreak = k.meterBreak;
        EXPECT_EQ(mhNoteOf(r, k.running), k.note) << k.note.toStdString();
    }
}

TEST_F(MeterRecordTest, CompletenessKeepsItsRows) {
    MachineShiftHours whole = row("ex", "d2");
    whole.hoursWorked = 10;
    MachineShiftHours hole = row("ad", "d2");
    MachineShiftHours wild = row("fl", "d2");
    wild.hoursWorked = 30;
    EXPECT_TRUE(mhPassesCompleteness(whole, Completeness::whole, true, false));
    EXPECT_FALSE(mhPassesCompleteness(wild, Completeness::whole, false, false));
    EXPECT_TRUE(mhPassesCompleteness(wild, Completeness::flagged, false, false));
    EXPECT_FALSE(mhPassesCompleteness(hole, Completeness::flagged, false, false));
    EXPECT_TRUE(mhPassesCompleteness(hole, Completeness::holes, false, false));
    EXPECT_FALSE(mhPassesCompleteness(hole, Completeness::holes, false, true));  // still running
    EXPECT_TRUE(mhPassesCompleteness(hole, Completeness::all, false, true));
}

TEST_F(MeterRecordTest, AnHourOnTwoLinesCountsOnceAndTheFirstHourIsTheEarliest) {
    const Shift s = dayOf(2);
    const QList<LogsheetLine> lines{line("d2", L(2, 9), "ex", "ad"), line("d2", L(2, 9), "fl", "ad"),
                                    line("d2", L(2, 7), "ex", "ad2"), line("d2", L(2, 8), "ex", "ad3")};
    const auto holes = mhHolesIn(s, {}, lines, fleet, all, true);
    // ad2 and ad3 are unknown to the fleet: no hole.
    ASSERT_EQ(holes.size(), 3);
    EXPECT_EQ(holes[0].machine.fleetNo, "AD07");
    EXPECT_EQ(holes[0].hoursOnSheet, 1);
    EXPECT_EQ(holes[1].machine.fleetNo, "EX01");
    EXPECT_EQ(holes[1].hoursOnSheet, 3);
    EXPECT_EQ(holes[1].firstHour, L(2, 7).toQDateTime().toLocalTime());
    EXPECT_EQ(mhHoleSentence(holes[1], false), "On the sheet for 3 hours, with no meter reading at either end.");
    EXPECT_EQ(mhHoleSentence(holes[0], true),
              "On the sheet for 1 hour, with no opening reading yet. The closing is read at the end of the shift.");
    // The narrowing leaves the others out.
    EXPECT_EQ(mhHolesIn(s, {}, lines, fleet, [](const QString& id) { return id == "fl"; }, true).size(), 1);
}

TEST_F(MeterRecordTest, EachKindOfHoleWithItsFields) {
    const Shift s = dayOf(2);
    MachineShiftHours notRead = row("ex", "d2");  // closing marked not read
    notRead.closed = true;
    notRead.opening = 100;
    notRead.closingKnown = false;
    notRead.closingSource = MeterSource::not_read;
    MachineShiftHours noOpening = row("ad", "d2");  // closed, no opening at all
    noOpening.closed = true;
    noOpening.closing = 200;
    MachineShiftHours broke = row("fl", "d2");  // new meter, no hours
    broke.closed = true;
    broke.opening = 50;
    broke.closing = 4.8;
    broke.meterBreak = true;

    auto holes = mhHolesIn(s, {notRead, noOpening, broke}, {line("d2", L(2, 8), "fl", "ad")}, fleet, all, true);
    ASSERT_EQ(holes.size(), 3);
    EXPECT_EQ(holes[0].kind, HoleKind::closingNotRead);  // AD07
    EXPECT_FALSE(holes[0].atClosing);
    EXPECT_FALSE(holes[0].replacesReading);
    EXPECT_EQ(holes[0].closing, 200);
    EXPECT_EQ(holes[0].firstHour, L(2, 8).toQDateTime().toLocalTime());
    EXPECT_EQ(holes[1].kind, HoleKind::closingNotRead);  // EX01
    EXPECT_TRUE(holes[1].atClosing);
    EXPECT_TRUE(holes[1].replacesReading);
    EXPECT_EQ(holes[1].opening, 100);
    EXPECT_EQ(holes[2].kind, HoleKind::notScaled);
    EXPECT_EQ(mhHoleSentence(holes[1], false),
              "Opened on 100.0; the closing was marked as not read, so this shift has no hours.");
    EXPECT_EQ(mhHoleSentence(holes[0], false),
              "Closed on 200.0 with no opening reading to count from, so this shift has no hours.");
    EXPECT_FALSE(mhHoleSettlesOnCloseMeters(holes[0]));
    EXPECT_TRUE(mhHoleSettlesOnCloseMeters(holes[1]));

    // The missing opening recorded as not read: putting it right corrects it.
    noOpening.openingSource = MeterSource::not_read;
    holes = mhHolesIn(s, {noOpening}, {}, fleet, all, true);
    ASSERT_EQ(holes.size(), 1);
    EXPECT_TRUE(holes[0].replacesReading);

    // A row never closed is a hole only once the shift has ended.
    MachineShiftHours open = row("ex", "d2");
    open.opening = 100;
    EXPECT_TRUE(mhHolesIn(s, {open}, {}, fleet, all, false).isEmpty());
    holes = mhHolesIn(s, {open}, {}, fleet, all, true);
    ASSERT_EQ(holes.size(), 1);
    EXPECT_EQ(holes[0].kind, HoleKind::notClosed);
    EXPECT_EQ(mhHoleSentence(holes[0], false), "Opened on 100.0 and never closed, so this shift has no hours.");
    EXPECT_TRUE(mhHoleSettlesOnCloseMeters(holes[0]));
}

TEST_F(MeterRecordTest, RefusalsByRightAndStatus) {
    const QString noCapture = "You do not capture at this site, so this can only be reported.";
    const QString signedOff = "Signed off, so the record is read-only.";
    const QString approver = "Sent up for approval, so only an approver can add a reading.";
    const QString correction =
        "Putting this right replaces a reading already on record, which is a correction: once the shift is signed "
        "off, only a supervisor makes it.";
    const QString tooOld = "Older than yesterday's production day, so only a supervisor can add it on the logsheet.";
    const QString notReached = "The shift has not reached this hour yet.";
    const QString sentUp =
        "Sent up for approval, and the logsheet takes this machine's opening only before a shift is sent up.";
    struct Case {
        const char* name;
        HoleKind kind;
        bool atClosing, replaces;
        ShiftStatus status;
        bool capture, approve;
        Instant now;
        std::optional<QString> refusal;
        QString machine = "ad";
        std::optional<Instant> firstHour = std::nullopt;
    };
    const QList<Case> cases{
        {"no capture", HoleKind::notClosed, false, false, ShiftStatus::in_progress, false, true, L(2, 18), noCapture},
        {"approved", HoleKind::notClosed, false, false, ShiftStatus::approved, true, true, L(2, 18), signedOff},
        {"closed", HoleKind::notClosed, false, false, ShiftStatus::closed, true, true, L(2, 18), signedOff},
        {"pending, no approve", HoleKind::notClosed, false, false, ShiftStatus::pending_approval, true, false, L(2, 18),
         approver},
        {"pending, approve", HoleKind::notClosed, false, false, ShiftStatus::pending_approval, true, true, L(2, 18),
         std::nullopt},
        {"open, closing", HoleKind::closingNotRead, true, true, ShiftStatus::in_progress, true, false, L(2, 18),
         std::nullopt},
        {"never read, too old", HoleKind::neverRead, false, false, ShiftStatus::in_progress, true, false, L(5, 12),
         tooOld, "ad", L(2, 8)},
        {"never read, approver, old", HoleKind::neverRead, false, false, ShiftStatus::in_progress, true, true,
         L(5, 12), std::nullopt, "ad", L(2, 8)},
        {"never read, not reached", HoleKind::neverRead, false, false, ShiftStatus::in_progress, true, false,
         L(2, 7), notReached, "ad", L(2, 8)},
        {"pending, truck", HoleKind::neverRead, false, false, ShiftStatus::pending_approval, true, true, L(2, 18),
         sentUp, "ad", L(2, 8)},
        {"pending, loader with an hour", HoleKind::neverRead, false, false, ShiftStatus::pending_approval, true, true,
         L(2, 18), std::nullopt, "fl", L(2, 8)},
        {"pending, loader without", HoleKind::neverRead, false, false, ShiftStatus::pending_approval, true, true,
         L(2, 18), sentUp, "fl"},
        {"closing missing opening", HoleKind::closingNotRead, false, false, ShiftStatus::pending_approval, true, true,
         L(2, 18), sentUp},
    };
    for (const auto& k : cases) {
        MeterHole h;
        h.kind = k.kind;
        h.shift = dayOf(2, k.status);
        h.machine = fleet.value(k.machine);
        h.atClosing = k.atClosing;
        h.replacesReading = k.replaces;
        if (k.firstHour) h.firstHour = k.firstHour->toQDateTime().toLocalTime();
        const RepairRights r = rights(k.capture, k.approve, k.now);
        EXPECT_EQ(mhRefusal(h, r), k.refusal) << k.name;
        EXPECT_EQ(mhCanRepair(h, r), !k.refusal.has_value()) << k.name;
    }
    // A correction of an approved shift by a supervisor stays refused as signed off; a pending one without the
    // approve right cannot be corrected.
    MeterHole fix;
    fix.kind = HoleKind::closingNotRead;
    fix.atClosing = true;
    fix.replacesReading = true;
    fix.shift = dayOf(2, ShiftStatus::pending_approval);
    EXPECT_EQ(mhRefusal(fix, rights(true, false, L(2, 18))), approver);

    // Nothing fills a hole the meter swap left: never repairable, no refusal line.
    MeterHole scaled;
    scaled.kind = HoleKind::notScaled;
    scaled.shift = dayOf(2);
    EXPECT_FALSE(mhCanRepair(scaled, rights()));
    EXPECT_FALSE(mhWhyNoRepair(scaled, rights(false)).has_value());
    EXPECT_FALSE(mhWhyNoRepair(scaled, rights()).has_value());
}

TEST_F(MeterRecordTest, CanSettleByStatusAndRight) {
    struct Case {
        ShiftStatus status;
        bool capture, approve, settles;
    };
    const QList<Case> cases{
        {ShiftStatus::open, true, false, true},           {ShiftStatus::in_progress, true, false, true},
        {ShiftStatus::in_progress, false, true, false},    {ShiftStatus::pending_approval, true, false, false},
        {ShiftStatus::pending_approval, true, true, true}, {ShiftStatus::approved, true, false, false},
        {ShiftStatus::approved, true, true, true},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(mhCanSettle(dayOf(2, k.status), rights(k.capture, k.approve)), k.settles) << enumName(k.status).toStdString();
    }
}

TEST_F(MeterRecordTest, RepairableHolesComeFirstThenKindThenTheLaterShift) {
    MeterHole lastWeek;
    lastWeek.kind = HoleKind::notClosed;
    lastWeek.shift = dayOf(2);
    lastWeek.machine = fleet["ex"];
    MeterHole today = lastWeek;
    today.shift = dayOf(9, ShiftStatus::approved);  // refused: signed off
    today.kind = HoleKind::neverRead;
    MeterHole scaled = lastWeek;
    scaled.kind = HoleKind::notScaled;
    scaled.shift = dayOf(9);
    MeterHole later = lastWeek;
    later.shift = dayOf(3);
    const auto ordered =
        mhOrderHoles({today, scaled, lastWeek, later}, [&](const QString&) { return rights(true, false, L(3, 19)); });
    ASSERT_EQ(ordered.size(), 4);
    EXPECT_EQ(ordered[0].shift.id, "d3");
    EXPECT_EQ(ordered[1].shift.id, "d2");
    EXPECT_EQ(ordered[2].kind, HoleKind::neverRead);
    EXPECT_EQ(ordered[3].kind, HoleKind::notScaled);
}

TEST_F(MeterRecordTest, CoverageTonesAndTexts) {
    const Shift s = dayOf(2);
    Shift night = shift("n2", L(2, 18), L(3, 6), ShiftKind::night);
    struct Case {
        ShiftCoverage c;
        CoverTone tone;
        QString status;
    };
    const QList<Case> cases{
        {{s, 8, 3, 0, true}, CoverTone::running, "still running · 3 of 8 closed"},
        {{s, 8, 3, 2, true}, CoverTone::running, "still running · 3 of 8 closed · 2 owed so far"},
        {{s, 0, 0, 0, false}, CoverTone::nothingRead, "no meter read at all"},
        {{s, 8, 7, 2, false}, CoverTone::hole, "2 of 8 incomplete"},
        {{night, 8, 8, 0, false}, CoverTone::complete, "every machine has both ends"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(mhCoverTone(k.c), k.tone) << k.status.toStdString();
        EXPECT_EQ(mhCoverStatus(k.c), k.status);
    }
    EXPECT_EQ(mhCoverTooltip(cases[4].c), "2 Mar 18:00 - Night\nevery machine has both ends");
    EXPECT_EQ(mhHoleShiftLine(dayOf(2, ShiftStatus::pending_approval)), "2 Mar 06:00 - Day - pending approval");
}

}  // namespace
}  // namespace qrd
