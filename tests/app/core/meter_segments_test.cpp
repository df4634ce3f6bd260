/*
 * Checks how dial readings become meter hours. readingsUsed() picks the readings that count for a
 * machine and puts them in order, step() measures the advance between two neighbours and sets
 * impossible ones aside, meterSegments() does this along each machine's readings, and meterHours()
 * adds up the segments that count. Amounts are whole tenths of an hour, so sums and comparisons
 * are exact. The helpers below build shifts and readings, and the tests follow the same path from
 * rounding to totals and notes.
 */
#include "app/core/meter_segments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qrd {
namespace {

using namespace meter_segments;

// Day shifts of 12 h from 06:00 UTC on consecutive days of June 2026.
Instant at(int day, int hour, int minute = 0) { return Instant::utc(2026, 6, day, hour, minute); }

struct ShiftTimes {
    QString id;
    Instant start;
    Instant end;
};

ShiftTimes dayShift(int day) { return {QStringLiteral("s%1").arg(day), at(day, 6), at(day, 18)}; }

// Builds a typed reading taken exactly at its shift's edge: the end for a closing, the start for
// other kinds. Tests that need another time, source or correction change the fields afterwards.
DialReading dial(const QString& id, const ShiftTimes& shift, MeterKind kind, std::optional<double> value,
                 QString machine = QStringLiteral("m1")) {
    return {
        .id = id,
        .machineId = machine,
        .shiftId = shift.id,
        .shiftStart = shift.start,
        .shiftEnd = shift.end,
        .kind = kind,
        .reading = value,
        .source = MeterSource::typed,
        .readAt = kind == MeterKind::closing ? shift.end : shift.start,
    };
}

// Passes one reading through readingsUsed() to get the form that step() takes. The reading must
// survive the filter: for a dropped one, value(0) would quietly return a default-made UsedReading
// and the test would compare that.
UsedReading used(const DialReading& d) {
    const auto all = readingsUsed({d});
    return all.value(d.machineId).value(0);
}

QStringList idsOf(const QList<UsedReading>& list) {
    QStringList out;
    for (const auto& u : list) out << u.dial.id;
    return out;
}

TEST(MeterSegments, TenthsRoundHalvesAwayFromZero) {
    struct Case {
        double hours;
        std::optional<qint64> tenths;
    };
    // 1010.25 h is 10102.5 tenths and goes up to 10103, and its negative goes down to -10103, so
    // the sign does not change the size. NaN, infinity and 1e300, whose tenths don't fit a qint64,
    // give no value.
    const Case cases[] = {
        {1000.0, 10000}, {1010.5, 10105}, {1010.25, 10103}, {-1010.25, -10103}, {0.05, 1},
        {-0.05, -1},     {0.04, 0},       {2.0, 20},        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt}, {1e300, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(tenthsOf(c.hours), c.tenths) << c.hours;
}

TEST(MeterSegments, ReadingsUsedDropsSupersededInterimUnreadAndDuplicates) {
    const auto s1 = dayShift(1);
    auto opening = dial("o1", s1, MeterKind::opening, 1000.0);
    auto interim = dial("i1", s1, MeterKind::interim, 1004.0);
    auto wrong = dial("c1", s1, MeterKind::closing, 1090.0);
    // The correction is itself not read, yet what it replaces stays dropped.
    auto correction = dial("c2", s1, MeterKind::closing, std::nullopt);
    correction.supersedes = QStringLiteral("c1");
    correction.source = MeterSource::not_read;
    const auto out = readingsUsed({opening, interim, wrong, correction});
    // The interim reading goes because of its kind, c1 because c2 supersedes it, and c2 because it
    // was not read. That leaves the shift with its opening alone.
    EXPECT_EQ(idsOf(out.value("m1")), QStringList{"o1"});

    // Without a value, or marked not read, a reading is dropped.
    auto blank = dial("o2", dayShift(2), MeterKind::opening, std::nullopt);
    auto unread = dial("o3", dayShift(3), MeterKind::opening, 1020.0);
    unread.source = MeterSource::not_read;
    auto carried = dial("o4", dayShift(4), MeterKind::opening, 1030.0);
    // A carried reading has a value and counts like a typed one. The not_read one above is dropped
    // even though it holds 1020.0.
    carried.source = MeterSource::carried;
    EXPECT_EQ(idsOf(readingsUsed({blank, unread, carried}).value("m1")), QStringList{"o4"});
}

TEST(MeterSegments, ReadingsUsedKeepsTheLatestReadingOfAShiftAndKind) {
    const auto s1 = dayShift(1);
    auto early = dial("b", s1, MeterKind::closing, 1010.0);
    auto late = dial("a", s1, MeterKind::closing, 1011.0);
    // The later reading has the lesser id, a against b, so this passes only if the time is
    // compared before the id.
    late.readAt = early.readAt.addSecs(60);
    EXPECT_EQ(idsOf(readingsUsed({late, early}).value("m1")), QStringList{"a"});

    // On the same readAt, the greater id wins.
    auto tie = dial("c", s1, MeterKind::closing, 1012.0);
    EXPECT_EQ(idsOf(readingsUsed({tie, early}).value("m1")), QStringList{"c"});

    // The later reading wins the shift's place even when it was not read, and
    // the shift is then left without a closing.
    auto unread = dial("z", s1, MeterKind::closing, 1013.0);
    unread.readAt = late.readAt;
    unread.source = MeterSource::not_read;
    // The latest reading has to be picked before unread ones are dropped. In the other order, b
    // would come back as the shift's closing.
    EXPECT_TRUE(readingsUsed({early, unread}).value("m1").isEmpty());

    // Another machine's closing of the same shift is a place of its own.
    auto other = dial("y", s1, MeterKind::closing, 500.0, QStringLiteral("m2"));
    const auto both = readingsUsed({early, other});
    EXPECT_EQ(idsOf(both.value("m1")), QStringList{"b"});
    EXPECT_EQ(idsOf(both.value("m2")), QStringList{"y"});
}

TEST(MeterSegments, ReadingsUsedSortsByShiftStartThenShiftThenKind) {
    const auto s1 = dayShift(1);
    const auto s2 = dayShift(2);
    // With equal starts the shift id decides, and a-twin sorts before s2. Without that second key,
    // the readings of two shifts with the same start could interleave and give false segments.
    ShiftTimes twin{QStringLiteral("a-twin"), s2.start, s2.end};  // same start, lesser id
    const auto out = readingsUsed({
        dial("c2", s2, MeterKind::closing, 1030.0),
        dial("o2", s2, MeterKind::opening, 1020.0),
        dial("c1", s1, MeterKind::closing, 1010.0),
        dial("ot", twin, MeterKind::opening, 1015.0),
        dial("o1", s1, MeterKind::opening, 1000.0),
    });
    // The input is shuffled on purpose. Day one comes first by its start, then the twin by its id,
    // and within a shift the opening stands before the closing.
    EXPECT_EQ(idsOf(out.value("m1")), (QStringList{"o1", "c1", "ot", "o2", "c2"}));
    EXPECT_EQ(out.value("m1").first().tenths, 10000);
}

// Two readings of one shift make an inShift span, and a closing followed by another shift's
// opening makes a betweenShifts span. The other pairs across shifts are bridged, because a reading
// between them is missing.
TEST(MeterSegments, StepSpansAdvancesAndSetAsides) {
    const auto s1 = dayShift(1);
    const auto s2 = dayShift(2);
    struct Case {
        const char* name;
        DialReading a;
        DialReading b;
        SegmentSpan span;
        // Stays empty when the advance can't be worked out, as after a swap without the old
        // meter's last reading. An advance set aside for another reason keeps its tenths, for
        // example -1 or 131.
        std::optional<qint64> tenths;
        std::optional<SetAsideReason> setAside;
    };
    // Marks a reading as taken after a meter swap, with the old meter's final reading as prior.
    // The advance is then what the old meter still ran plus what the new one shows: 1500 - 1495 +
    // 2 = 7 h, or 70 tenths. With a prior of 1490 it is -5 + 2 = -3 h, and the segment is set
    // aside as negative.
    auto broken = [](DialReading d, std::optional<double> prior) {
        d.meterBreak = true;
        d.priorMeterHours = prior;
        return d;
    };
    const Case cases[] = {
        {"in shift", dial("a", s1, MeterKind::opening, 1000.0), dial("b", s1, MeterKind::closing, 1010.5),
         SegmentSpan::inShift, 105, std::nullopt},
        {"between shifts", dial("a", s1, MeterKind::closing, 1010.0), dial("b", s2, MeterKind::opening, 1010.4),
         SegmentSpan::betweenShifts, 4, std::nullopt},
        {"opening to opening", dial("a", s1, MeterKind::opening, 1000.0), dial("b", s2, MeterKind::opening, 1012.0),
         SegmentSpan::bridged, 120, std::nullopt},
        {"closing to closing", dial("a", s1, MeterKind::closing, 1000.0), dial("b", s2, MeterKind::closing, 1012.0),
         SegmentSpan::bridged, 120, std::nullopt},
        {"opening to another shift's closing", dial("a", s1, MeterKind::opening, 1000.0),
         dial("b", s2, MeterKind::closing, 1020.0), SegmentSpan::bridged, 200, std::nullopt},
        {"meter break with prior", dial("a", s1, MeterKind::opening, 1495.0),
         broken(dial("b", s1, MeterKind::closing, 2.0), 1500.0), SegmentSpan::inShift, 70, std::nullopt},
        {"meter break without prior", dial("a", s1, MeterKind::opening, 1495.0),
         broken(dial("b", s1, MeterKind::closing, 2.0), std::nullopt), SegmentSpan::inShift, std::nullopt,
         SetAsideReason::swapWithoutPrior},
        {"meter break with a prior below the last reading", dial("a", s1, MeterKind::opening, 1495.0),
         broken(dial("b", s1, MeterKind::closing, 2.0), 1490.0), SegmentSpan::inShift, -30,
         SetAsideReason::negative},
        {"backwards", dial("a", s1, MeterKind::opening, 1000.0), dial("b", s1, MeterKind::closing, 999.9),
         SegmentSpan::inShift, -1, SetAsideReason::negative},
        {"standing still", dial("a", s1, MeterKind::opening, 1000.0), dial("b", s1, MeterKind::closing, 1000.0),
         SegmentSpan::inShift, 0, std::nullopt},
        // 12 h of clock allow 13 h of meter.
        {"one hour ahead of a 12 h clock", dial("a", s1, MeterKind::opening, 1000.0),
         dial("b", s1, MeterKind::closing, 1013.0), SegmentSpan::inShift, 130, std::nullopt},
        {"more than one hour ahead", dial("a", s1, MeterKind::opening, 1000.0),
         dial("b", s1, MeterKind::closing, 1013.1), SegmentSpan::inShift, 131, SetAsideReason::fasterThanClock},
    };
    for (const auto& c : cases) {
        const auto seg = step(used(c.a), used(c.b));
        EXPECT_EQ(seg.span, c.span) << c.name;
        EXPECT_EQ(seg.tenths, c.tenths) << c.name;
        EXPECT_EQ(seg.setAside, c.setAside) << c.name;
    }
}

TEST(MeterSegments, ClockTestUsesTheWidestTimesOfBothReadings) {
    // A 10 h shift: 11.0 h of meter fits, 11.1 h does not.
    const ShiftTimes s{QStringLiteral("s"), at(1, 6), at(1, 16)};
    const auto a = used(dial("a", s, MeterKind::opening, 100.0));
    EXPECT_FALSE(step(a, used(dial("b", s, MeterKind::closing, 111.0))).setAside);
    // The limit is the clock time plus one hour, and the limit itself still passes: 10 h of shift
    // allow 110 tenths, and 111 is one too many.
    EXPECT_EQ(step(a, used(dial("b", s, MeterKind::closing, 111.1))).setAside, SetAsideReason::fasterThanClock);

    // Read an hour before the shift began and an hour after it ended: 12 h.
    auto early = dial("a", s, MeterKind::opening, 100.0);
    early.readAt = at(1, 5);
    auto late = dial("b", s, MeterKind::closing, 113.0);
    late.readAt = at(1, 17);
    EXPECT_EQ(used(early).earliestAt(), at(1, 5));
    EXPECT_EQ(used(late).latestAt(), at(1, 17));
    // From 05:00 to 17:00 is 12 h, so 13.0 h of meter just fits. On the shift times alone the
    // limit would be 11 h and this segment would be set aside.
    EXPECT_FALSE(step(used(early), used(late)).setAside);
    // Read inside the shift, the anchors still give the full 10 h.
    auto inside = dial("a", s, MeterKind::opening, 100.0);
    inside.readAt = at(1, 9);
    // An opening is anchored at the shift start. earliestAt() takes the earlier of anchor and
    // readAt, here 06:00, and latestAt() the later, here 09:00, so a reading taken late does not
    // shrink the time allowed.
    EXPECT_EQ(used(inside).earliestAt(), at(1, 6));
    EXPECT_EQ(used(inside).latestAt(), at(1, 9));
}

TEST(MeterSegments, MeterSegmentsStepsThroughEachMachine) {
    const auto s1 = dayShift(1);
    const auto s2 = dayShift(2);
    const auto out = meterSegments({
        dial("o1", s1, MeterKind::opening, 1000.0),
        dial("c1", s1, MeterKind::closing, 1010.0),
        dial("o2", s2, MeterKind::opening, 1010.0),
        dial("c2", s2, MeterKind::closing, 1020.0),
        dial("x", s1, MeterKind::opening, 50.0, QStringLiteral("lonely")),
    });
    // Four readings make three segments, since each segment joins two neighbours. The middle one
    // is kept even though the meter stood at 1010.0 overnight.
    ASSERT_EQ(out.value("m1").size(), 3);
    EXPECT_EQ(out.value("m1")[0].span, SegmentSpan::inShift);
    EXPECT_EQ(out.value("m1")[1].span, SegmentSpan::betweenShifts);
    EXPECT_EQ(out.value("m1")[2].tenths, 100);
    // A machine with a single reading has nothing to measure against, yet it keeps an entry with
    // an empty list, so callers can tell it from a machine without readings.
    EXPECT_TRUE(out.contains("lonely"));
    EXPECT_TRUE(out.value("lonely").isEmpty());
}

TEST(MeterSegments, OwnerIsTheOpeningOfAnotherShiftOrElseTheLaterReading) {
    const auto s1 = dayShift(1);
    const auto s2 = dayShift(2);
    const auto opening1 = used(dial("o1", s1, MeterKind::opening, 1000.0));
    const auto closing1 = used(dial("c1", s1, MeterKind::closing, 1010.0));
    const auto opening2 = used(dial("o2", s2, MeterKind::opening, 1010.0));
    const auto closing2 = used(dial("c2", s2, MeterKind::closing, 1020.0));
    EXPECT_EQ(step(opening1, closing1).owner().dial.id, "c1");
    EXPECT_EQ(step(closing1, opening2).owner().dial.id, "o2");
    // A span that starts at an opening and ends in another shift belongs to the opening's shift,
    // which is where the unclosed work began. The first two cases go to the later reading. The
    // owner matters because meterHours() filters by the owner's shift.
    EXPECT_EQ(step(opening1, closing2).owner().dial.id, "o1");
    EXPECT_EQ(step(opening1, opening2).owner().dial.id, "o1");
}

TEST(MeterSegments, MeterHoursSumsCountedSegmentsBySpan) {
    const auto s1 = dayShift(1);
    const auto s2 = dayShift(2);
    const auto s3 = dayShift(3);
    const auto out = meterSegments({
        dial("o1", s1, MeterKind::opening, 1000.0),
        dial("c1", s1, MeterKind::closing, 1010.5),  // in shift 105
        dial("o2", s2, MeterKind::opening, 1011.0),  // between 5
        dial("o3", s3, MeterKind::opening, 1019.0),  // bridged 80
        dial("c3", s3, MeterKind::closing, 1018.0),  // backwards
    }).value("m1");
    const MeterHours h = meterHours(out);
    // 105 in shift + 5 between shifts + 80 bridged = 190. The bridged field counts segments, not
    // tenths, so the bridged hours appear only in the total.
    EXPECT_EQ(h.tenths, 190);
    EXPECT_EQ(h.inShiftTenths, 105);
    EXPECT_EQ(h.betweenShiftsTenths, 5);
    EXPECT_EQ(h.bridged, 1);
    EXPECT_EQ(h.counted, 3);
    EXPECT_TRUE(h.known());
    ASSERT_EQ(h.setAside.size(), 1);
    EXPECT_EQ(h.setAside.first().setAside, SetAsideReason::negative);
    EXPECT_TRUE(h.uncounted.isEmpty());
    EXPECT_EQ(h.firstTenths, 10000);
    // The range ends at 1019.0, the end of the last counted segment. The closing at 1018.0 belongs
    // to a segment set aside and does not move it.
    EXPECT_EQ(h.lastTenths, 10190);
}

TEST(MeterSegments, OnlyBetweenShiftAdvancesCountNothing) {
    const auto out = meterSegments({
        dial("c1", dayShift(1), MeterKind::closing, 1010.0),
        dial("o2", dayShift(2), MeterKind::opening, 1010.5),
        dial("c2", dayShift(2), MeterKind::closing, 1000.0),  // backwards: set aside
        dial("o3", dayShift(3), MeterKind::opening, 1001.0),
    }).value("m1");
    const MeterHours h = meterHours(out);
    EXPECT_EQ(h.counted, 0);
    // The two overnight advances, 5 and 10 tenths, go to uncounted because no shift was measured
    // beside them. known() then tells this zero, where nothing was measured, from a machine that
    // was read and stood still.
    EXPECT_FALSE(h.known());
    EXPECT_EQ(h.tenths, 0);
    EXPECT_EQ(h.uncounted.size(), 2);
    EXPECT_EQ(h.setAside.size(), 1);
    EXPECT_FALSE(h.firstTenths);
    EXPECT_FALSE(h.lastTenths);
    // No segments give the same result as a default MeterHours, so an empty list needs no special
    // handling by the caller.
    EXPECT_EQ(meterHours({}), MeterHours{});
}

TEST(MeterSegments, MeterHoursLeavesOutSegmentsOfRejectedShifts) {
    const auto s1 = dayShift(1);
    const auto s2 = dayShift(2);
    const auto out = meterSegments({
        dial("o1", s1, MeterKind::opening, 1000.0),
        dial("c1", s1, MeterKind::closing, 1010.0),
        dial("o2", s2, MeterKind::opening, 1011.0),
        dial("c2", s2, MeterKind::closing, 1000.0),
    }).value("m1");
    // The filter is given the start and end of the shift that owns a segment. Here it accepts the
    // first day, so o1 to c1 counts with 100 tenths and the two segments owned by the second day
    // are left out before they are sorted into counted or set aside.
    const auto onlyFirstDay = [&](Instant start, Instant) { return start.isSameMoment(s1.start); };
    const MeterHours h = meterHours(out, onlyFirstDay);
    EXPECT_EQ(h.tenths, 100);
    EXPECT_EQ(h.counted, 1);
    EXPECT_TRUE(h.setAside.isEmpty());  // the backwards segment was the second day's
    EXPECT_TRUE(h.uncounted.isEmpty());
    // The between-shifts segment belongs to the second day's opening, so it is gone too.
    EXPECT_EQ(h.betweenShiftsTenths, 0);
}

TEST(MeterSegments, SegmentNotes) {
    MeterSegment s;
    s.setAside = SetAsideReason::negative;
    EXPECT_EQ(segmentNote(s, false), "set aside: meter went backwards");
    s.setAside = SetAsideReason::fasterThanClock;
    EXPECT_EQ(segmentNote(s, false), "set aside: meter faster than the clock");
    s.setAside = SetAsideReason::swapWithoutPrior;
    EXPECT_EQ(segmentNote(s, false), "set aside: meter swapped, old reading missing");
    // The reason must be cleared before the span can show in the note, because a segment set aside
    // is described by its reason.
    s.setAside.reset();
    s.span = SegmentSpan::inShift;
    EXPECT_EQ(segmentNote(s, true), "counted");
    s.span = SegmentSpan::betweenShifts;
    EXPECT_EQ(segmentNote(s, true), "counted, between shifts");
    // The same span reads differently once the second argument says it was not counted, so the
    // caller has to pass what meterHours() decided.
    EXPECT_EQ(segmentNote(s, false), "between shifts, not counted: nothing read since measures the shift");
    s.span = SegmentSpan::bridged;
    EXPECT_EQ(segmentNote(s, true), "counted, bridged");
}

TEST(MeterSegments, DialReadingCopiesTheStoredReading) {
    const MachineMeterReading r{
        .id = "r1", .shiftId = "s1", .machineId = "m1", .kind = MeterKind::closing, .reading = 12.5,
        .source = MeterSource::carried, .meterBreak = true, .priorMeterHours = 99.0, .supersedes = QString("r0"),
        .readAt = at(1, 17)};
    // The stored reading knows its shift by id alone, so the caller supplies the shift's start and
    // end.
    const auto d = DialReading::of(r, at(1, 6), at(1, 18));
    // These values go by position. DialReading has the machine id before the shift id, the reverse
    // of the stored reading, so distinct ids are used to catch a swap.
    EXPECT_EQ(d, (DialReading{"r1", "m1", "s1", at(1, 6), at(1, 18), MeterKind::closing, 12.5, MeterSource::carried,
                              at(1, 17), true, 99.0, QString("r0")}));
}

}  // namespace
}  // namespace qrd
