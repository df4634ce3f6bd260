// Mirror rows read where the statement holds them, value by value: a
// production transaction's row stored in the mirror's own table and read
// back through the repository's select gives each field exactly, whatever
// the edge (null, empty text, stamps of every written form, the largest
// integers, reals, text that is not ASCII), and refuses what is not a value
// of its field with the same sentence a row read by name gives.
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "app/records/records.h"
#include "brick/mirror_fixture.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

using Tx = ProductionTransaction;

// The mirror's production transaction table, a row of it stored and read
// back through a select of the adapter's columns.
class TransactionRows {
public:
    TransactionRows() : a_(brick::sqliteMappings().get<Tx>()) {}

    // A valid row of stored values, by column.
    static QVariantMap validRow() {
        return {{"id", "tx-1"},
                {"org_id", "org"},
                {"site_id", "site"},
                {"shift_id", "shift"},
                {"line_id", "line"},
                {"hour_slot", "2026-09-01T06:00:00.000Z"},
                {"excavator_id", "ex"},
                {"truck_id", "dt"},
                {"material_id", "coal"},
                {"kind", "load"},
                {"load_number", qint64(3)},
                {"loads", qint64(1)},
                {"factor", 14.5},
                {"bcm", QVariant()},
                {"reason", QVariant()},
                {"captured_by", "user"},
                {"captured_at", "2026-09-01T06:02:00.000Z"},
                {"device_id", QVariant()},
                {"end_date", QVariant()},
                {"end_reason", QVariant()},
                {"created_at", QVariant()}};
    }

    struct Read {
        std::optional<Tx> record;
        QString error;
        // The same row read by column name from the values the statement
        // gives, as a row read by name always was.
        std::optional<Tx> byName;
        QString byNameError;
    };

    // The rows stored in order, then read back through one statement.
    QList<Read> read(const QList<QVariantMap>& rows) {
        mirror_.db().exec(QStringLiteral("DELETE FROM `ProductionTransaction`"));
        for (const QVariantMap& row : rows) {
            QList<QVariant> values;
            for (const auto& c : a_.mirrorColumns()) {
                if (c.column != QLatin1String("_local_id")) values.append(row.value(c.column));
            }
            mirror_.store().store(a_, values, row.value("id"), std::nullopt);
        }
        SqliteStatement st = mirror_.db().prepare(
            QStringLiteral("SELECT %1 FROM `ProductionTransaction` ORDER BY `_local_id`").arg(a_.mirrorSelectList()));
        QList<Read> out;
        while (st.step()) {
            Read r;
            try {
                r.record = a_.fromSqliteRow(st);
            } catch (const brick::ConversionError& e) {
                r.error = e.message();
            }
            r.byName = a_.tryFromSqlite(st.row(), &r.byNameError);
            out.append(r);
        }
        return out;
    }

private:
    const brick::RecordAdapter<Tx>& a_;
    test::MemoryMirror mirror_;
};

struct DecodeCase {
    const char* what;
    const char* column;
    QVariant stored;
    std::function<void(const Tx&)> check;  // empty: the row is refused, naming the column
};

TEST(MirrorRowDecode, EachValueReadsExactly) {
    // Two hours ahead of UTC all year: a stamp without a zone is local.
    test::FixedTz tz("Africa/Johannesburg");
    constexpr qint64 kLargest = std::numeric_limits<qint64>::max();
    constexpr qint64 kSmallest = std::numeric_limits<qint64>::min();
    const QString accented = QStringLiteral("Pompe \u00e0 eau \u2212 J\u00fcrgen\u2019s \u201cnote\u201d \u65e5\u672c \U0001F69A");
    const DecodeCase cases[] = {
        {"a null optional text is absent", "reason", QVariant(), [](const Tx& t) { EXPECT_FALSE(t.reason); }},
        {"empty optional text is present and empty", "reason", QString(""),
         [](const Tx& t) {
             ASSERT_TRUE(t.reason);
             EXPECT_TRUE(t.reason->isEmpty());
         }},
        {"empty required text", "line_id", QString(""), [](const Tx& t) { EXPECT_TRUE(t.lineId.isEmpty()); }},
        {"text that is not ASCII", "reason", accented, [&](const Tx& t) { EXPECT_EQ(t.reason, accented); }},
        {"a long id", "line_id", QString(300, QLatin1Char('x')),
         [](const Tx& t) { EXPECT_EQ(t.lineId, QString(300, QLatin1Char('x'))); }},
        {"a stamp to the millisecond", "hour_slot", QString("2026-09-01T06:30:00.250Z"),
         [](const Tx& t) { EXPECT_EQ(t.hourSlot, Instant::utc(2026, 9, 1, 6, 30, 0, 250)); }},
        {"a stamp to the microsecond", "hour_slot", QString("2026-09-01T06:30:00.250007Z"),
         [](const Tx& t) { EXPECT_EQ(t.hourSlot, Instant::utc(2026, 9, 1, 6, 30, 0, 250, 7)); }},
        {"a stamp without a fraction", "hour_slot", QString("2026-09-01T06:30:00Z"),
         [](const Tx& t) { EXPECT_EQ(t.hourSlot, Instant::utc(2026, 9, 1, 6, 30)); }},
        {"a stamp with nine fraction digits", "hour_slot", QString("2026-09-01T06:30:00.123456789Z"),
         [](const Tx& t) { EXPECT_EQ(t.hourSlot, Instant::utc(2026, 9, 1, 6, 30, 0, 123, 456)); }},
        {"a stamp with an offset", "hour_slot", QString("2026-09-01T08:30:00.500+02:00"),
         [](const Tx& t) { EXPECT_EQ(t.hourSlot, Instant::utc(2026, 9, 1, 6, 30, 0, 500)); }},
        {"a stamp with a small z", "hour_slot", QString("2026-09-01T06:30:00.500z"),
         [](const Tx& t) { EXPECT_EQ(t.hourSlot, Instant::utc(2026, 9, 1, 6, 30, 0, 500)); }},
        {"a stamp without a zone is local", "hour_slot", QString("2026-09-01T08:30:00.000"),
         [](const Tx& t) {
             EXPECT_TRUE(t.hourSlot.isLocal());
             EXPECT_TRUE(t.hourSlot.isSameMoment(Instant::utc(2026, 9, 1, 6, 30)));
         }},
        {"a leap day", "captured_at", QString("2028-02-29T23:59:59.999Z"),
         [](const Tx& t) { EXPECT_EQ(t.capturedAt, Instant::utc(2028, 2, 29, 23, 59, 59, 999)); }},
        {"before the epoch", "captured_at", QString("1969-12-31T23:59:59.999999Z"),
         [](const Tx& t) { EXPECT_EQ(t.capturedAt, Instant::fromMicrosSinceEpoch(-1)); }},
        {"an optional stamp", "created_at", QString("2026-09-01T06:30:00.000Z"),
         [](const Tx& t) { EXPECT_EQ(t.createdAt, Instant::utc(2026, 9, 1, 6, 30)); }},
        {"an optional stamp that does not parse is absent", "end_date", QString("2026-02-30T06:30:00.000Z"),
         [](const Tx& t) { EXPECT_FALSE(t.endDate); }},
        {"a required stamp out of range", "hour_slot", QString("2026-09-01T24:00:00.000Z"), {}},
        {"a required stamp that is not one", "hour_slot", QString("soon"), {}},
        {"a required stamp that is empty", "hour_slot", QString(""), {}},
        {"a required stamp that is null", "hour_slot", QVariant(), {}},
        {"a stamp with accents", "captured_at", QString("2026-09-01T06:30:00.000\u00c9"), {}},
        {"the largest integer", "load_number", kLargest, [&](const Tx& t) { EXPECT_EQ(t.loadNumber, kLargest); }},
        {"the smallest integer", "loads", kSmallest, [&](const Tx& t) { EXPECT_EQ(t.loads, kSmallest); }},
        {"a null optional integer", "load_number", QVariant(), [](const Tx& t) { EXPECT_FALSE(t.loadNumber); }},
        {"a fraction in an integer column", "loads", 1.5, {}},
        {"a real", "factor", 14.125, [](const Tx& t) { EXPECT_EQ(t.factor, 14.125); }},
        {"a huge real", "bcm", 1e300, [](const Tx& t) { EXPECT_EQ(t.bcm, 1e300); }},
        {"an integer in a real column", "factor", qint64(9007199254740993LL),
         [](const Tx& t) { EXPECT_EQ(t.factor, 9007199254740992.0); }},
        {"a negative zero", "bcm", -0.0,
         [](const Tx& t) {
             ASSERT_TRUE(t.bcm);
             EXPECT_EQ(*t.bcm, 0.0);
         }},
        {"an enumeration", "kind", QString("correction"),
         [](const Tx& t) { EXPECT_EQ(t.kind, TransactionKind::correction); }},
        {"an enumeration in capitals", "kind", QString("Load"), {}},
        {"an enumeration with an accent", "kind", QString("l\u00f3ad"), {}},
        {"an enumeration with a blank", "kind", QString("load "), {}},
    };
    TransactionRows rows;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QVariantMap row = TransactionRows::validRow();
        row.insert(QString::fromLatin1(c.column), c.stored);
        const auto read = rows.read({row});
        ASSERT_EQ(read.size(), 1);
        const auto& got = read.front().record;
        const QString& error = read.front().error;
        ASSERT_EQ(got.has_value(), bool(c.check)) << error.toStdString();
        if (c.check) {
            c.check(*got);
            EXPECT_EQ(got->id, "tx-1");
            EXPECT_TRUE(got->primaryKey);
            ASSERT_TRUE(read.front().byName);
            EXPECT_EQ(*read.front().byName, *got);
        } else {
            EXPECT_TRUE(error.contains(QLatin1String(c.column))) << error.toStdString();
            EXPECT_FALSE(read.front().byName);
            EXPECT_EQ(read.front().byNameError, error);
        }
    }
}

// A column's text carries over from row to row when it repeats, and is
// decoded afresh when it differs, even where this row's bytes read as
// Latin-1 spell the text before (the UTF-8 of "é" is "Ã©" in Latin-1).
TEST(MirrorRowDecode, RepeatedTextIsSharedAndDifferentTextNever) {
    const QString texts[] = {
        QStringLiteral("\u00c3\u00a9"), QStringLiteral("\u00e9"), QStringLiteral("\u00e9"),
        QStringLiteral("abc"),          QStringLiteral("abc"),    QStringLiteral("abd"),
        QStringLiteral(""),             QStringLiteral("abd"),    QStringLiteral("\u00c3\u00a9"),
        QStringLiteral("\u00e9x"),
    };
    QList<QVariantMap> stored;
    for (int i = 0; i < int(std::size(texts)); ++i) {
        QVariantMap row = TransactionRows::validRow();
        row.insert("id", QStringLiteral("tx-%1").arg(i));
        row.insert("line_id", texts[i]);
        row.insert("reason", texts[i]);
        stored.append(row);
    }
    TransactionRows rows;
    const auto read = rows.read(stored);
    ASSERT_EQ(read.size(), qsizetype(std::size(texts)));
    for (int i = 0; i < int(std::size(texts)); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(read[i].record) << read[i].error.toStdString();
        EXPECT_EQ(read[i].record->lineId, texts[i]);
        EXPECT_EQ(read[i].record->reason, texts[i]);
        EXPECT_EQ(read[i].record->id, QStringLiteral("tx-%1").arg(i));
        ASSERT_TRUE(read[i].byName);
        EXPECT_EQ(*read[i].byName, *read[i].record);
    }
    EXPECT_TRUE(read[3].record->lineId.isSharedWith(read[4].record->lineId));
    EXPECT_TRUE(read[0].record->orgId.isSharedWith(read[9].record->orgId));
}

}  // namespace
}  // namespace qrd
