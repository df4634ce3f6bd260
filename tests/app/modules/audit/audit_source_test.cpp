// The server's answer of "audit_findings" read into findings: a month of rows
// over days that change offset reads as each row read alone, and a row that
// cannot be read fails the whole answer with its place and its fault.
#include "app/modules/audit/audit_source.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "support/fixed_tz.h"

namespace qrd {
namespace {

QJsonObject rowOn(const char* key, const char* day) {
    return QJsonObject{{"key", key},         {"tab", "figures"},    {"code", "meter_backwards"},
                       {"site_id", "site-n"}, {"day", day},          {"at", QString::fromLatin1(day) + "T10:00:00Z"},
                       {"severity", "serious"}, {"data", QJsonObject{{"machine", "EX01"}}}};
}

QString failureOf(const QJsonValue& answer) {
    try {
        SupabaseAuditSource::findingsOf(answer);
    } catch (const AuditRowError& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("read without failing");
}

class AuditAnswerTest : public ::testing::Test {
protected:
    // The clocks go forward in the night of 29 March, so the days around it
    // begin at different offsets.
    test::FixedTz tz_{"Europe/London"};
};

TEST_F(AuditAnswerTest, RowsSharingDaysReadAsEachRowAloneWithEachDayAtItsOwnMidnight) {
    const char* days[] = {"2026-03-28", "2026-03-29", "2026-03-30", "2026-03-29", "2026-03-28", "2026-03-30", "2026-03-30"};
    QJsonArray answer;
    QList<AuditFinding> alone;
    int n = 0;
    for (const char* day : days) {
        const QByteArray key = "meter_backwards:" + QByteArray::number(++n);
        answer.append(rowOn(key.constData(), day));
        alone.append(AuditFinding::fromJson(rowOn(key.constData(), day)));
    }
    const QList<AuditFinding> read = SupabaseAuditSource::findingsOf(answer);
    EXPECT_EQ(read, alone);
    ASSERT_EQ(read.size(), 7);
    EXPECT_EQ(read[0].day.toUtc(), Instant::utc(2026, 3, 28));
    EXPECT_EQ(read[1].day.toUtc(), Instant::utc(2026, 3, 29));
    EXPECT_EQ(read[2].day.toUtc(), Instant::utc(2026, 3, 29, 23));  // midnight in summer time
    EXPECT_EQ(read[3].day, read[1].day);
    EXPECT_EQ(read[6].day, read[2].day);
    for (const AuditFinding& f : read) EXPECT_TRUE(f.day.isLocal()) << f.key.toStdString();
}

TEST_F(AuditAnswerTest, ARowThatCannotBeReadFailsTheWholeAnswerNamingItsPlace) {
    QJsonObject noKey = rowOn("x", "2026-03-29");
    noKey.remove("key");
    struct Case {
        const char* name;
        QJsonValue answer;
        const char* said;
    };
    const Case cases[] = {
        {"no list", QJsonObject{},
         "The server's audit_findings answer is not a list of findings, so none were read."},
        {"a row that is no object", QJsonArray{rowOn("a", "2026-03-29"), 7},
         "Row 2 of the server's audit_findings answer is not an object."},
        {"a day that is no date, after rows of good days",
         QJsonArray{rowOn("a", "2026-03-29"), rowOn("b", "2026-03-29"), rowOn("c", "2026-02-30")},
         "Row 3 of the server's audit_findings answer cannot be read. The finding's \"day\" reads \"2026-02-30\", "
         "which is not a date written as yyyy-mm-dd, such as 2026-03-09."},
        {"a good day on a row without its key", QJsonArray{rowOn("a", "2026-03-29"), noKey},
         "Row 2 of the server's audit_findings answer cannot be read. The finding has no \"key\"; it needs a text."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf(c.answer), QString::fromUtf8(c.said));
    }
    EXPECT_TRUE(SupabaseAuditSource::findingsOf(QJsonArray{}).isEmpty());
}

}  // namespace
}  // namespace qrd
