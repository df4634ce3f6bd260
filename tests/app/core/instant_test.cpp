/*
 * Tests a point in time with microsecond precision that also remembers whether it is UTC or local.
 * Text goes in through parseIso() for strings or parseIsoUtf8() for bytes, and comes out through
 * toIso() in one normal form that must read back as an equal value. Further tests cover
 * comparison, exchange with QDateTime and local midnight. Local results depend on the process time
 * zone, so tests that need it hold a FixedTz while they run.
 */
#include "app/core/instant.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"

namespace qrd {
namespace {

// Two hours ahead of UTC all year, so local cases do not move with DST.
constexpr const char* kPlusTwo = "Africa/Johannesburg";

// Three fraction digits are written even when they are zero, and six only when there are
// microseconds. A local text has no suffix, so it names a moment only together with the zone it is
// read in.
TEST(Instant, WritesMillisecondsAndZOnlyForUtc) {
    test::FixedTz tz(kPlusTwo);
    EXPECT_EQ(Instant::utc(2026, 9, 1, 6, 5, 4).toIso(), "2026-09-01T06:05:04.000Z");
    EXPECT_EQ(Instant::utc(2026, 9, 1, 6, 5, 4, 120).toIso(), "2026-09-01T06:05:04.120Z");
    EXPECT_EQ(Instant::utc(2026, 9, 1, 6, 5, 4, 120, 7).toIso(), "2026-09-01T06:05:04.120007Z");
    EXPECT_EQ(Instant::local(2026, 9, 1).toIso(), "2026-09-01T00:00:00.000");
    EXPECT_EQ(Instant::utc(2026, 9, 1, 6).toLocal().toIso(), "2026-09-01T08:00:00.000");
}

// One text with what reading it should give. For a refused text ok is false and the fields after
// it go unused.
struct ParseCase {
    const char* text;
    bool ok;
    // True for "Z" and for a numeric offset alike, since an offset is converted to UTC and not
    // kept. A text without either is read as local.
    bool utc;
    Instant moment;  // compared by moment
    // The normal form, which may differ from the text read: "08:30:00+02:00" is written back as
    // "06:30:00.000Z".
    const char* written;
};

// The offset is subtracted to get UTC, so 01:00 at -05:30 is 06:30. Digits after the sixth are cut
// off, not rounded: .1234569 gives 123 ms and 456 µs. A date alone is local midnight, here 22:00
// UTC of the day before.
TEST(Instant, ReadsIsoTextsUnderAFixedZone) {
    test::FixedTz tz(kPlusTwo);
    const ParseCase cases[] = {
        {"2026-09-01T06:30:00.000Z", true, true, Instant::utc(2026, 9, 1, 6, 30),
         "2026-09-01T06:30:00.000Z"},
        {"2026-09-01T06:30:00.123456Z", true, true, Instant::utc(2026, 9, 1, 6, 30, 0, 123, 456),
         "2026-09-01T06:30:00.123456Z"},
        {"2026-09-01T06:30:00.1234569Z", true, true, Instant::utc(2026, 9, 1, 6, 30, 0, 123, 456),
         "2026-09-01T06:30:00.123456Z"},
        {"2026-09-01T06:30:00.5z", true, true, Instant::utc(2026, 9, 1, 6, 30, 0, 500),
         "2026-09-01T06:30:00.500Z"},
        {"2026-09-01T08:30:00+02:00", true, true, Instant::utc(2026, 9, 1, 6, 30),
         "2026-09-01T06:30:00.000Z"},
        {"2026-09-01T08:30:00.250+0200", true, true, Instant::utc(2026, 9, 1, 6, 30, 0, 250),
         "2026-09-01T06:30:00.250Z"},
        {"2026-09-01T01:00:00-05:30", true, true, Instant::utc(2026, 9, 1, 6, 30),
         "2026-09-01T06:30:00.000Z"},
        {"2026-09-01 08:30:00+02", true, true, Instant::utc(2026, 9, 1, 6, 30),
         "2026-09-01T06:30:00.000Z"},
        {"2026-09-01T00:30:00+00:00", true, true, Instant::utc(2026, 9, 1, 0, 30),
         "2026-09-01T00:30:00.000Z"},
        {"2026-09-01", true, false, Instant::utc(2026, 8, 31, 22), "2026-09-01T00:00:00.000"},
        {"20260901", true, false, Instant::utc(2026, 8, 31, 22), "2026-09-01T00:00:00.000"},
        {"2026-09-01T10:15", true, false, Instant::utc(2026, 9, 1, 8, 15),
         "2026-09-01T10:15:00.000"},
        {"2026-09-01T10:15:30.000001", true, false, Instant::utc(2026, 9, 1, 8, 15, 30, 0, 1),
         "2026-09-01T10:15:30.000001"},
        // The calendar's edges: leap days, the first year, the last.
        {"2024-02-29T12:00:00Z", true, true, Instant::utc(2024, 2, 29, 12), "2024-02-29T12:00:00.000Z"},
        {"2000-02-29T00:00:00Z", true, true, Instant::utc(2000, 2, 29), "2000-02-29T00:00:00.000Z"},
        {"2026-03-01T00:00:00Z", true, true, Instant::utc(2026, 3, 1), "2026-03-01T00:00:00.000Z"},
        {"2026-12-31T23:59:59Z", true, true, Instant::utc(2026, 12, 31, 23, 59, 59), "2026-12-31T23:59:59.000Z"},
        {"1969-12-31T23:59:59Z", true, true, Instant::utc(1969, 12, 31, 23, 59, 59), "1969-12-31T23:59:59.000Z"},
        {"1600-03-01T00:00:00Z", true, true, Instant::utc(1600, 3, 1), "1600-03-01T00:00:00.000Z"},
        {"0001-01-01T00:00:00Z", true, true, Instant::utc(1, 1, 1), "0001-01-01T00:00:00.000Z"},
        {"9999-12-31T23:59:59Z", true, true, Instant::utc(9999, 12, 31, 23, 59, 59), "9999-12-31T23:59:59.000Z"},
        {"2023-02-29T00:00:00Z", false, false, {}, ""},
        {"1900-02-29T00:00:00Z", false, false, {}, ""},
        {"2026-04-31T00:00:00Z", false, false, {}, ""},
        {"0000-01-01T00:00:00Z", false, false, {}, ""},
        {"2026-00-10T00:00:00Z", false, false, {}, ""},
        {"2026-01-00T00:00:00Z", false, false, {}, ""},
        {"", false, false, {}, ""},
        {"junk", false, false, {}, ""},
        {"2026-13-01", false, false, {}, ""},
        {"2026-02-30", false, false, {}, ""},
        {"2026-9-1", false, false, {}, ""},
        {"2026-09-01T25:00:00Z", false, false, {}, ""},
        {"2026-09-01T10:61:00Z", false, false, {}, ""},
        {"2026-09-01T10:00:00.Z", false, false, {}, ""},
        {"2026-09-01T10:00:00+", false, false, {}, ""},
        {"2026-09-01T10:00:00Zjunk", false, false, {}, ""},
        {"2026-09-01Z", false, false, {}, ""},
        {"2026-09-01T", false, false, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = Instant::parseIso(QString::fromLatin1(c.text));
        ASSERT_EQ(got.has_value(), c.ok);
        // A refused text has no value, and the checks below would dereference it.
        if (!got) continue;
        EXPECT_EQ(got->isUtc(), c.utc);
        // Compares the moment alone, because the table gives its moments in UTC and == would fail
        // for texts read as local.
        EXPECT_TRUE(got->isSameMoment(c.moment)) << got->toUtc().toIso().toStdString();
        EXPECT_EQ(got->toIso(), QString::fromLatin1(c.written));
        // What is written reads back as the same value.
        EXPECT_EQ(Instant::parseIso(got->toIso()), got);
    }
    // The same texts as UTF-8 bytes read exactly as their strings do.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QByteArray bytes(c.text);
        EXPECT_EQ(Instant::parseIsoUtf8(bytes.constData(), bytes.size()), Instant::parseIso(QString::fromLatin1(c.text)));
    }
}

// The UTC form this program writes is read without the general reader; it
// must give what the same moment written with a "+00:00" offset gives, which
// the general reader alone reads, and refuse what that refuses.
TEST(Instant, ReadsTheStoredUtcFormAsItsOffsetFormReads) {
    test::FixedTz tz(kPlusTwo);
    // The first twelve are well formed, with zero to nine fraction digits and dates at the edges
    // of the calendar. The others must be refused by both readers.
    const char* const stamps[] = {
        "2026-09-01T06:30:00Z",          "2026-09-01T06:30:00.000Z",      "2026-09-01T06:30:00.1Z",
        "2026-09-01T06:30:00.12Z",       "2026-09-01T06:30:00.123Z",      "2026-09-01T06:30:00.123456Z",
        "2026-09-01T06:30:00.123456789Z", "2024-02-29T23:59:59.999999Z",  "2000-02-29T00:00:00.000Z",
        "1969-12-31T23:59:59.999Z",      "0001-01-01T00:00:00.000Z",      "9999-12-31T23:59:59.999999Z",
        // Out of range or malformed in one place each.
        "2026-09-01T24:00:00.000Z",      "2026-09-01T23:60:00.000Z",      "2026-09-01T23:59:60.000Z",
        "2026-02-29T00:00:00.000Z",      "1900-02-29T00:00:00.000Z",      "0000-06-01T00:00:00.000Z",
        "2026-13-01T00:00:00.000Z",      "2026-00-01T00:00:00.000Z",      "2026-09-00T00:00:00.000Z",
        "2026-09-01T06:30:00.Z",         "2026-09-01T06:30:00.12a4Z",     "2026-09-01T06:3a:00.000Z",
        "2026-09-01X06:30:00.000Z",      "2026/09/01T06:30:00.000Z",      "2026-09-01T06-30-00.000Z",
        "2026-09-01T06:30:00:000Z",      "2026-09-01T06:30:0.000Z",       "-026-09-01T06:30:00.000Z",
    };
    for (const char* stamp : stamps) {
        SCOPED_TRACE(stamp);
        QString offset = QString::fromLatin1(stamp);
        // Replaces the final "Z" by an offset of zero, which leaves the moment as it was but takes
        // the text out of the short form.
        offset.chop(1);
        offset += QStringLiteral("+00:00");
        // The expected result is itself a parse, and nullopt for a refused text, so one comparison
        // covers both kinds of stamp.
        const std::optional<Instant> general = Instant::parseIso(offset);
        const QByteArray bytes(stamp);
        EXPECT_EQ(Instant::parseIso(QString::fromLatin1(stamp)), general);
        EXPECT_EQ(Instant::parseIsoUtf8(bytes.constData(), bytes.size()), general);
    }
    // Fixed values, since the loop would also pass if both readers made the same mistake. The
    // seventh to ninth digits are dropped, and the last microsecond of year 9999 still fits.
    EXPECT_EQ(Instant::parseIso(u"2026-09-01T06:30:00.123456789Z"), Instant::utc(2026, 9, 1, 6, 30, 0, 123, 456));
    EXPECT_EQ(Instant::parseIso(u"9999-12-31T23:59:59.999999Z"), Instant::utc(9999, 12, 31, 23, 59, 59, 999, 999));
}

// Bytes that are not ASCII are decoded first: a stamp never holds them, so
// each is refused, and a minus sign spelt as U+2212 still reads.
TEST(Instant, ReadsUtf8BytesThatAreNotAscii) {
    test::FixedTz tz(kPlusTwo);
    // U+2212 takes three bytes in UTF-8, so the offset sign can be recognised only after decoding.
    // The moment is the same as with an ASCII minus: 01:00 plus 5:30 is 06:30.
    const QByteArray minus = QStringLiteral("2026-09-01T01:00:00\u221205:30").toUtf8();
    EXPECT_EQ(Instant::parseIsoUtf8(minus.constData(), minus.size()), Instant::utc(2026, 9, 1, 6, 30));
    const QByteArray accented = QStringLiteral("2026-09-01T06:30:00.000\u00c9").toUtf8();
    EXPECT_EQ(Instant::parseIsoUtf8(accented.constData(), accented.size()), std::nullopt);
    // The byte 0xFF never occurs in valid UTF-8, so this text cannot be decoded cleanly and must
    // give nullopt.
    const QByteArray invalid("2026-09-01T06:30:00.00\xffZ");
    EXPECT_EQ(Instant::parseIsoUtf8(invalid.constData(), invalid.size()), std::nullopt);
    // Spaces in front are skipped. With 70 of them the text has 94 bytes, so a reader must not
    // take a great length as a reason to refuse.
    const QByteArray padded = QByteArray(70, ' ') + "2026-09-01T06:30:00.250Z";
    EXPECT_EQ(Instant::parseIsoUtf8(padded.constData(), padded.size()), Instant::utc(2026, 9, 1, 6, 30, 0, 250));
    EXPECT_EQ(Instant::parseIsoUtf8("", 0), std::nullopt);
}

// == also compares the UTC or local flag, while < looks at the moment alone. For u and l neither
// is less than the other, yet they are not equal, so code that needs the same point in time must
// call isSameMoment().
TEST(Instant, EqualityHoldsTheZoneOrderingOnlyTheMoment) {
    const Instant u = Instant::utc(2026, 9, 1, 6);
    const Instant l = u.toLocal();
    EXPECT_NE(u, l);
    EXPECT_TRUE(u.isSameMoment(l));
    EXPECT_FALSE(u < l);
    EXPECT_LT(u, u.addMicros(1));
    // A difference is counted in microseconds, so 90 seconds are 90 million.
    EXPECT_EQ((u.addSecs(90) - u).count(), 90'000'000);
}

TEST(Instant, ConvertsToAndFromQDateTime) {
    test::FixedTz tz(kPlusTwo);
    // QDateTime holds milliseconds, so the 999 µs are lost on the way. They are cut off: the way
    // back gives 250 ms, not 251.
    const Instant u = Instant::utc(2026, 9, 1, 6, 0, 0, 250, 999);
    const QDateTime dt = u.toQDateTime();
    EXPECT_EQ(dt.timeSpec(), Qt::UTC);
    EXPECT_EQ(dt.toMSecsSinceEpoch(), u.msecsSinceEpoch());
    EXPECT_EQ(Instant::fromQDateTime(dt), Instant::utc(2026, 9, 1, 6, 0, 0, 250));
    // A QDateTime built without a time spec is local, so 08:00 here is 06:00 UTC, and date() and
    // time() give back the local reading.
    const auto local = Instant::fromQDateTime(QDateTime(QDate(2026, 9, 1), QTime(8, 0)));
    ASSERT_TRUE(local);
    EXPECT_TRUE(local->isLocal());
    EXPECT_TRUE(local->isSameMoment(Instant::utc(2026, 9, 1, 6)));
    EXPECT_EQ(local->date(), QDate(2026, 9, 1));
    EXPECT_EQ(local->time(), QTime(8, 0));
    // An invalid QDateTime gives nullopt, not the epoch.
    EXPECT_FALSE(Instant::fromQDateTime(QDateTime()));
    // Before the epoch the millisecond still rounds down.
    EXPECT_EQ(Instant::fromMicrosSinceEpoch(-1).msecsSinceEpoch(), -1);
    // One microsecond before the epoch is millisecond -1 plus 999 µs. Plain integer division would
    // cut towards zero and put the moment in millisecond 0.
    EXPECT_EQ(Instant::fromMicrosSinceEpoch(-1).toIso(), "1969-12-31T23:59:59.999999Z");
}

// The same date gives two moments two hours apart, so localMidnight() must use the zone in force
// at the call and not one remembered from earlier. The braces end the first FixedTz before the
// second begins.
TEST(Instant, LocalMidnightFollowsTheZone) {
    {
        test::FixedTz tz(kPlusTwo);
        EXPECT_TRUE(Instant::localMidnight(QDate(2026, 9, 1)).isSameMoment(
            Instant::utc(2026, 8, 31, 22)));
    }
    {
        test::FixedTz tz("UTC");
        EXPECT_TRUE(Instant::localMidnight(QDate(2026, 9, 1)).isSameMoment(
            Instant::utc(2026, 9, 1)));
    }
}

}  // namespace
}  // namespace qrd
