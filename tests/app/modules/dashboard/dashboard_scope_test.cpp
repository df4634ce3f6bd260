// The rules under the dashboard's scope read: shift read ranges, settled
// history, the read key and history signature, and the list hash.
#include "app/modules/dashboard/dashboard_scope.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"

namespace qrd {
namespace {

// Pins the rules of dashboard_scope by calling its free functions with hand-built rows and
// comparing exact values, texts or hashes. The small builders below take local wall-clock times in
// 2026, and the fixture's fixed zone, two hours ahead of UTC, turns them into known UTC moments,
// so 06:00 on 5 March must read 04:00Z. The first tests cover time rules (ranges to read, settled
// shifts), the middle ones the texts and hashes by which a change is noticed, and the last ones
// row sorting, ledger keys and the hash formula. No state is carried from one test to the next.
QDateTime local(int month, int day, int hour, int minute = 0) {
    return QDateTime(QDate(2026, month, day), QTime(hour, minute));
}
// The result of fromQDateTime is dereferenced without a check, so pass only a month, day and time
// that exist; a case with 30 February would be a broken test, not a failed expectation.
Instant at(int month, int day, int hour, int minute = 0) { return *Instant::fromQDateTime(local(month, day, hour, minute)); }

// Takes the bounds as local times and stores them in UTC, as the row fields are compared with UTC
// texts below. Fields not set here, such as the crew, keep their defaults, and a test that needs
// them sets them itself.
Shift shift(const QString& id, const QDateTime& start, const QDateTime& end, ShiftStatus status) {
    Shift s;
    s.id = id;
    s.siteId = QStringLiteral("n");
    s.startsAt = Instant::fromQDateTime(start)->toUtc();
    s.endsAt = Instant::fromQDateTime(end)->toUtc();
    s.status = status;
    return s;
}

class ScopeRules : public ::testing::Test {
protected:
    // Must stand before any date is built in a test body, because a QDateTime made without a zone
    // is read in the local one. The fixed zone keeps the expected UTC texts the same on every
    // machine.
    test::FixedTz tz_{"Africa/Johannesburg"};
    // The production day starts at 06:00 and a shift lasts 12 hours, which gives the 06:00 and
    // 18:00 bounds used throughout.
    ShiftSpec spec_{6, 12};
};

TEST_F(ScopeRules, ShiftReadRangesMergeWhenTheBandsMeetAndStayApartOtherwise) {
    struct Case {
        const char* name;
        Instant now, from, to;
        QList<InstantRange> ranges;
    };
    // Two bands are expected: the window widened by one day at its start, and the live band from
    // one day before the current production day's start to one day after it. For now = 5 March
    // 10:00 the live band is 4 March 06:00 to 6 March 06:00. A window of 1 to 4 March widens to 28
    // February to 4 March, which only touches the live band, and touching is enough to merge.
    const QList<Case> cases{
        {"today's window: one merged range from the day before to the day after", at(3, 5, 10), at(3, 5, 6),
         at(3, 6, 6), {{at(3, 4, 6), at(3, 6, 6)}}},
        {"yesterday: still one range", at(3, 5, 10), at(3, 4, 6), at(3, 5, 6), {{at(3, 3, 6), at(3, 6, 6)}}},
        {"a window ending where the live band starts still merges", at(3, 5, 10), at(3, 1, 6), at(3, 4, 6),
         {{at(2, 28, 6), at(3, 6, 6)}}},
        {"a week a month back: the window band, then the live band", at(3, 5, 10), at(2, 2, 6), at(2, 9, 6),
         {{at(2, 1, 6), at(2, 9, 6)}, {at(3, 4, 6), at(3, 6, 6)}}},
        {"before the day start the production day is the day before", at(3, 5, 4), at(3, 4, 6), at(3, 5, 6),
         {{at(3, 3, 6), at(3, 5, 6)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<InstantRange> got = dashboard_scope::shiftReadRanges(c.now, spec_, c.from, c.to);
        // Stops the case when the counts differ, since the loop below indexes both lists by the
        // size of got.
        ASSERT_EQ(got.size(), c.ranges.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            // Compares the moments as numbers, so the zone an Instant is held in does not matter.
            EXPECT_EQ(got[i].start.microsSinceEpoch(), c.ranges[i].start.microsSinceEpoch()) << i;
            EXPECT_EQ(got[i].end.microsSinceEpoch(), c.ranges[i].end.microsSinceEpoch()) << i;
        }
    }
}

TEST_F(ScopeRules, SettledHistoryIsSignedOffAndEndedBeforeThePreviousShiftBegan) {
    // At 10:40 on the 5th the running shift began at 06:00; the one before it at 18:00 on the 4th.
    const Instant now = at(3, 5, 10, 40);
    struct Case {
        const char* name;
        Shift shift;
        bool settled;
    };
    // Both conditions are needed: the status must be approved or closed, and the end must not lie
    // after 18:00 on the 4th. Case "a" ends exactly at that bound and counts as settled, so the
    // comparison is inclusive.
    const QList<Case> cases{
        {"approved, ended when the previous shift began", shift("a", local(3, 4, 6), local(3, 4, 18), ShiftStatus::approved), true},
        {"closed, two days back", shift("b", local(3, 3, 6), local(3, 3, 18), ShiftStatus::closed), true},
        {"approved but it is the previous shift", shift("c", local(3, 4, 18), local(3, 5, 6), ShiftStatus::approved), false},
        {"ended long ago but only sent up", shift("d", local(3, 3, 6), local(3, 3, 18), ShiftStatus::pending_approval), false},
        {"ended long ago but in progress", shift("e", local(3, 3, 6), local(3, 3, 18), ShiftStatus::in_progress), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dashboard_scope::isSettledHistory(c.shift, now, spec_), c.settled);
    }
}

TEST_F(ScopeRules, TheReadKeyAndTheHistorySignatureNameTheirPartsInUtc) {
    const ShiftWindow w{local(3, 5, 0), ShiftKind::day, local(3, 5, 6), local(3, 5, 18)};
    EXPECT_EQ(dashboard_scope::readKeyOf("site-n", w), "site-n|2026-03-05T04:00:00.000Z|2026-03-05T16:00:00.000Z");
    // An empty site id is written as a dash, which keeps the first part of the key from being
    // blank.
    EXPECT_EQ(dashboard_scope::readKeyOf("", w), "-|2026-03-05T04:00:00.000Z|2026-03-05T16:00:00.000Z");
    const Shift s = shift("a", local(3, 5, 6), local(3, 5, 18), ShiftStatus::approved);
    EXPECT_EQ(dashboard_scope::historySignature(s), "approved:2026-03-05T04:00:00.000Z:2026-03-05T16:00:00.000Z");
    EXPECT_EQ(ScopeLoad({"k", ScopePhase::awaitingRemote}).toString(), "ScopeLoad(k, awaitingRemote)");
}

TEST_F(ScopeRules, TheListHashFollowsContentOrderAndCount) {
    Downtime a;
    a.id = "a";
    // Both rows share this stop time, so the id alone tells a from b in the swap check.
    a.stoppedAt = at(3, 5, 7);
    Downtime b = a;
    b.id = "b";
    using dashboard_scope::listHash;
    const quint64 ab = listHash(QList<Downtime>{a, b});
    EXPECT_EQ(ab, listHash(QList<Downtime>{a, b}));
    EXPECT_NE(ab, listHash(QList<Downtime>{b, a})) << "two rows swapped";
    EXPECT_NE(ab, listHash(QList<Downtime>{a}));
    Downtime resumed = b;
    resumed.resumedAt = at(3, 5, 8);
    EXPECT_NE(ab, listHash(QList<Downtime>{a, resumed}));
    Downtime elsewhere = b;
    // toUtc changes how the moment is held but not the moment. The hash must stay equal, or a row
    // could look changed merely because it was read in another zone.
    elsewhere.stoppedAt = at(3, 5, 7).toUtc();
    EXPECT_EQ(ab, listHash(QList<Downtime>{a, elsewhere})) << "the same moment held in another zone";
    Downtime described = b;
    described.description = "another words";
    EXPECT_NE(ab, listHash(QList<Downtime>{a, described})) << "the open-stop row shows the description";
    Downtime elsewhereCaptured = b;
    elsewhereCaptured.deviceId = "another device";
    EXPECT_EQ(ab, listHash(QList<Downtime>{a, elsewhereCaptured}))
        << "a field no figure reads leaves the list as it was";
}

TEST_F(ScopeRules, TheSignatureTextNamesTheFieldsInOrder) {
    Downtime d;
    d.id = "s1";
    d.siteId = "n";
    d.shiftId = "sh";
    d.category = DowntimeCategory::blasting;
    d.stoppedAt = at(3, 5, 7);
    // An unset optional is written as null, while an empty string leaves nothing between its
    // colons, as in "sh::null". The two stay distinguishable, and the order of the parts is fixed.
    EXPECT_EQ(dashboard_scope::signatureOf(d), "s1:null:blasting:2026-03-05T05:00:00.000Z:null:n:sh::null");
    Shift s = shift("a", local(3, 5, 6), local(3, 5, 18), ShiftStatus::approved);
    s.crew = CrewCode::A;
    // The StopShiftFields tag picks another field list for the same Shift type, one that includes
    // crew, kind and site, unlike the three-part history signature.
    EXPECT_EQ(dashboard_scope::signatureOf(s, dashboard_scope::sig::StopShiftFields{}),
              "a:approved:A:null:2026-03-05T04:00:00.000Z:day:2026-03-05T16:00:00.000Z:n");
}

TEST_F(ScopeRules, RowsOfAShiftDropEndedLoadsAndSplitEndedLines) {
    const Shift s = shift("s", local(3, 5, 6), local(3, 5, 18), ShiftStatus::in_progress);
    ProductionTransaction live, ended;
    live.id = "t1";
    ended.id = "t2";
    ended.endDate = at(3, 5, 9);
    LogsheetLine current, retired;
    current.id = "l1";
    retired.id = "l2";
    retired.endDate = at(3, 5, 9);
    // An ended load vanishes from the result, but an ended line is moved to retiredLines, so
    // callers can still reach it. The three empty lists stand for row kinds this test does not
    // look at.
    const ShiftRows rows = dashboard_scope::shiftRowsOf(s, {live, ended}, {current, retired}, {}, {}, {});
    ASSERT_EQ(rows.tx.size(), 1);
    EXPECT_EQ(rows.tx.first().id, "t1");
    ASSERT_EQ(rows.lines.size(), 1);
    EXPECT_EQ(rows.lines.first().id, "l1");
    ASSERT_EQ(rows.retiredLines.size(), 1);
    EXPECT_EQ(rows.retiredLines.first().id, "l2");
    EXPECT_EQ(rows.signature, dashboard_scope::historySignature(s));
}

TEST_F(ScopeRules, TheLedgerKeyIsTheIdOfALedgerRowAndAnyOtherRowIsRefused) {
    ProductionTransaction t;
    t.id = "t1";
    DieselMovement m;
    m.id = "m1";
    EXPECT_EQ(dashboard_scope::ledgerId(t), "t1");
    EXPECT_EQ(dashboard_scope::ledgerId(m), "m1");
    Shift s;
    s.id = "s1";
    // Written as try and catch because the message is checked too; it must carry the type's name.
    // ADD_FAILURE is reached only if nothing was thrown.
    try {
        dashboard_scope::ledgerId(s);
        ADD_FAILURE() << "a shift is not a ledger row";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "not a ledger row: Shift");
    }
    EXPECT_THROW(dashboard_scope::ledgerId(Downtime{}), std::invalid_argument);
}

TEST_F(ScopeRules, TheHashMixesEachSignaturesTextLengthWithoutWritingIt) {
    struct Case {
        const char* name;
        DieselMovement row;
    };
    DieselMovement plain;
    plain.id = "m1";
    plain.litres = 14.5;
    plain.issuedAt = at(3, 5, 7);
    // Awkward values for a length count that never builds the text: a fraction, a huge and a tiny
    // exponent, a negative zero, a null string and an id that itself contains the separator.
    DieselMovement odd = plain;
    odd.litres = 0.1;
    odd.meterBefore = 1e20;
    odd.meterAfter = -0.0;
    odd.machineReading = 1e-7;
    odd.toMachineId = QStringLiteral("ex:1");
    odd.workType = QString();
    DieselMovement big = plain;
    big.litres = 123456789.125;
    big.meterBefore = -98765.4321;
    big.kind = DieselMoveKind::transfer;
    big.toTankId = QStringLiteral("tank-2");
    const QList<Case> cases{{"whole and simple", plain}, {"small, huge, negative zero, empty", odd},
                            {"long numbers and a transfer", big}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dashboard_scope::HashSigner v;
        dashboard_scope::sig::fields(c.row, v);
        // HashSigner counts characters while signatureOf writes them. If a number's format changes
        // in one and not in the other, this is where they part.
        EXPECT_EQ(v.length(), dashboard_scope::signatureOf(c.row).size());
    }
    Site site;
    site.id = "s";
    site.code = "NPIT";
    site.dayStartHour = 6;
    // A negative number, so that the minus sign of an integer field is counted as well.
    site.shiftHours = -12;
    dashboard_scope::HashSigner v;
    dashboard_scope::sig::fields(site, v);
    EXPECT_EQ(v.length(), dashboard_scope::signatureOf(site).size());

    // h = n; then per row h = ((h x 1000003) XOR hash(s)) x 31 XOR length(s), wrapping.
    quint64 h = 2;
    for (const DieselMovement& r : {plain, odd}) {
        dashboard_scope::HashSigner w;
        dashboard_scope::sig::fields(r, w);
        // Multiplication binds tighter than XOR, so the text length is mixed in last, after the
        // product with 31. The seed is the row count, here 2, and each step uses the h of the row
        // before, which is what makes order matter.
        h = ((h * 1000003ULL) ^ w.hash()) * 31ULL ^ quint64(dashboard_scope::signatureOf(r).size());
    }
    EXPECT_EQ(dashboard_scope::listHash(QList<DieselMovement>{plain, odd}), h);
}

}  // namespace
}  // namespace qrd
