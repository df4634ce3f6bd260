// The performance source over a repository whose backend is a fake: each
// operation's procedure and its two parameters in their forms (dates as
// yyyy-mm-dd in every zone, the hour range in UTC with milliseconds and Z),
// every call straight out (never through the queue), the server's order
// kept, and every failure failing the whole operation.
#include "app/modules/performance/performance_source.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include "app/core/state_error.h"
#include "support/await_future.h"
#include "support/fixed_tz.h"
#include "support/test_repository.h"
#include "support/wait_for.h"

namespace qrd {
namespace {

using test::waitFor;

// The base supplies remote_, a fake backend that records each call and answers with callAnswer or
// refuses with refuseWith. A test sets the answer first, then calls source_, then looks at the
// rows, the failure or the recorded calls.
class PerfSourceTest : public testing::FakeRemoteRepositoryTest {
protected:
    SupabasePerfSource source_;

    // The finished future's rows, or a failure.
    template <class T>
    T rowsOf(QFuture<T> f) {
        EXPECT_TRUE(waitFor(f));
        // result() throws the stored exception again if the read failed, so an unexpected failure
        // ends the test with its own message.
        return f.result();
    }
    // The text of the future's failure, or none when it completed.
    template <class T>
    std::optional<QString> failureOf(QFuture<T> f) {
        EXPECT_TRUE(waitFor(f));
        // Null when the future completed with rows. Only the text is kept, which lets
        // failuresOfAll put five operations with different row types into one list.
        if (const std::exception_ptr failure = testing::failureOf(f)) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                return QString::fromUtf8(e.what());
            }
        }
        return std::nullopt;
    }
    // Runs every operation of the source over the range, each answered `answer`.
    QStringList failuresOfAll(const QJsonValue& answer) {
        // Set before the calls, and the same for all five: each operation has to judge one answer
        // by its own rules.
        remote_->callAnswer = answer;
        const Instant from = Instant::local(2026, 3, 2), to = Instant::local(2026, 3, 8);
        QStringList out;
        // A braced list is evaluated from left to right, so the calls run one after another and
        // the texts come out as days, hours, machines, downtime, diesel.
        for (const auto& f : {failureOf(source_.days(from, to)), failureOf(source_.hours(from, to)),
                              failureOf(source_.machines(from, to)), failureOf(source_.downtime(from, to)),
                              failureOf(source_.diesel(from, to))}) {
            // A completed read shows as "none", so the list keeps five places and a comparison
            // tells which operation failed.
            out << f.value_or(QStringLiteral("none"));
        }
        return out;
    }
};

TEST_F(PerfSourceTest, EveryOperationSendsExactlyTheTwoKeysInTheirFormsStraightOut) {
    // The zones lie on both sides of UTC. Midnight on 2 March in Auckland is 11:00 on 1 March in
    // UTC, so a date taken from the UTC form would be a day early there.
    for (const char* zone : {"Africa/Johannesburg", "Pacific/Auckland", "America/Los_Angeles"}) {
        SCOPED_TRACE(zone);
        test::FixedTz tz(zone);
        // The fake is shared by the three rounds; without this the second round would find ten
        // calls and read the first five.
        remote_->calls.clear();
        remote_->callAnswer = QJsonArray{};
        // Made after the zone is set, since Instant::local reads its fields in the zone of the
        // moment.
        const Instant monday = Instant::local(2026, 3, 2), sunday = Instant::local(2026, 3, 8);
        // The hour range runs from the first day's day start to the one after the last day.
        const Instant firstStart = Instant::local(2026, 3, 2, 6), nextStart = Instant::local(2026, 3, 9, 6);
        EXPECT_TRUE(rowsOf(source_.days(monday, sunday)).isEmpty());
        EXPECT_TRUE(rowsOf(source_.hours(firstStart, nextStart)).isEmpty());
        EXPECT_TRUE(rowsOf(source_.machines(monday, sunday)).isEmpty());
        EXPECT_TRUE(rowsOf(source_.downtime(monday, sunday)).isEmpty());
        EXPECT_TRUE(rowsOf(source_.diesel(monday, sunday)).isEmpty());

        const QJsonObject days{{"p_from", "2026-03-02"}, {"p_to", "2026-03-08"}};
        // The expected text follows the zone. In Los Angeles the clocks go forward on 8 March
        // 2026, so this range starts at 14:00Z and ends at 13:00Z.
        const QJsonObject hours{{"p_from", firstStart.toUtc().toIso()}, {"p_to", nextStart.toUtc().toIso()}};
        // Stops the test before the loop would index past the recorded calls.
        ASSERT_EQ(remote_->calls.size(), 5);
        const QStringList procedures{"perf_days", "perf_hours", "perf_machines", "perf_downtime", "perf_diesel"};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(remote_->calls[i].procedure, procedures[i]);
            // The whole object is compared, so an extra key fails as surely as a missing one.
            // Index 1 is perf_hours, the one procedure that takes instants.
            EXPECT_EQ(remote_->calls[i].params, i == 1 ? hours : days) << procedures[i].toStdString();
            EXPECT_FALSE(remote_->calls[i].queued) << "a read goes straight out, never into the queue";
        }
    }
    // The hour range's text, written out: UTC, milliseconds, Z.
    test::FixedTz tz("Africa/Johannesburg");
    // 06:00 at two hours ahead of UTC is 04:00Z, and the milliseconds are written even when they
    // are zero. This pins the text itself, which the loop above only compares with another
    // conversion.
    EXPECT_EQ(SupabasePerfSource::instantRange(Instant::local(2026, 3, 9, 6), Instant::local(2026, 3, 10, 6)),
              (QJsonObject{{"p_from", "2026-03-09T04:00:00.000Z"}, {"p_to", "2026-03-10T04:00:00.000Z"}}));
    // The year is padded to four digits, so 812 becomes 0812, and the time of day is dropped:
    // 23:59 on 31 December stays 2026-12-31.
    EXPECT_EQ(SupabasePerfSource::dayRange(Instant::local(812, 7, 1), Instant::local(2026, 12, 31, 23, 59)),
              (QJsonObject{{"p_from", "0812-07-01"}, {"p_to", "2026-12-31"}}));
}

TEST_F(PerfSourceTest, RowsComeInTheOrderTheServerSentThem) {
    test::FixedTz tz("Africa/Johannesburg");
    const Instant from = Instant::local(2026, 3, 2), to = Instant::local(2026, 3, 8);
    // Sorted neither by site nor by day, so a source that put the rows in order would fail. The
    // middle row sends its coal as the text "20", which has to be read as the number 20.
    remote_->callAnswer = QJsonArray{QJsonObject{{"site_id", "s2"}, {"day", "2026-03-04"}, {"coal_actual", 10}},
                                     QJsonObject{{"site_id", "s1"}, {"day", "2026-03-05"}, {"coal_actual", "20"}},
                                     QJsonObject{{"site_id", "s1"}, {"day", "2026-03-02"}, {"coal_actual", 30}}};
    const QList<PerfDayRow> days = rowsOf(source_.days(from, to));
    ASSERT_EQ(days.size(), 3);
    EXPECT_EQ(days[0].siteId, "s2");
    EXPECT_EQ(days[1].day, Instant::local(2026, 3, 5));
    EXPECT_EQ(days[1].coalActual, 20);
    EXPECT_EQ(days[2].day, Instant::local(2026, 3, 2));

    remote_->callAnswer = QJsonArray{QJsonObject{{"site_id", "s1"}, {"machine_id", "m9"}, {"role", "hauler"}},
                                     QJsonObject{{"site_id", "s1"}, {"machine_id", "m1"}, {"role", "loader"}}};
    const QList<PerfMachineRow> machines = rowsOf(source_.machines(from, to));
    ASSERT_EQ(machines.size(), 2);
    EXPECT_EQ(machines[0].machineId, "m9");
    // The flag comes from the role, which is the text "loader" in this row.
    EXPECT_TRUE(machines[1].loader);

    // The delivery names no machine and the issue names no litres; both rows still have to be
    // read.
    remote_->callAnswer = QJsonArray{QJsonObject{{"site_id", "s1"}, {"kind", "delivery"}, {"litres", 20000}},
                                     QJsonObject{{"site_id", "s1"}, {"machine_id", "m1"}, {"kind", "issue"}}};
    const QList<PerfDieselRow> diesel = rowsOf(source_.diesel(from, to));
    ASSERT_EQ(diesel.size(), 2);
    EXPECT_EQ(diesel[0].kind, "delivery");
    EXPECT_EQ(diesel[1].machineId, std::optional<QString>("m1"));

    // The later hour comes first. 05:00Z and 04:00Z have to be read as 07:00 and 06:00 local time,
    // in that order.
    remote_->callAnswer = QJsonArray{QJsonObject{{"site_id", "s1"}, {"hour_slot", "2026-03-02T05:00:00.000Z"}},
                                     QJsonObject{{"site_id", "s1"}, {"hour_slot", "2026-03-02T04:00:00.000Z"}}};
    const QList<PerfHourRow> hours = rowsOf(source_.hours(from, to));
    ASSERT_EQ(hours.size(), 2);
    EXPECT_EQ(hours[0].hourSlot, Instant::local(2026, 3, 2, 7));
    EXPECT_EQ(hours[1].hourSlot, Instant::local(2026, 3, 2, 6));

    remote_->callAnswer = QJsonArray{QJsonObject{{"site_id", "s1"}, {"category", "weather"}},
                                     QJsonObject{{"site_id", "s1"}, {"category", "engineering"}}};
    const QList<PerfDowntimeRow> downtime = rowsOf(source_.downtime(from, to));
    ASSERT_EQ(downtime.size(), 2);
    EXPECT_EQ(downtime[0].category, "weather");
}

TEST_F(PerfSourceTest, AnAnswerThatIsNoListOfObjectsFailsEveryOperationWhole) {
    test::FixedTz tz("Africa/Johannesburg");
    // Puts each procedure's name into the sentence, in the order in which failuresOfAll lists its
    // results.
    const auto sentences = [](const QString& what) {
        QStringList out;
        for (const char* p : {"perf_days", "perf_hours", "perf_machines", "perf_downtime", "perf_diesel"})
            out << what.arg(QString::fromLatin1(p));
        return out;
    };
    // An object is refused even if it has a "rows" key; only a bare list counts. The null below
    // meets the same sentence and is not taken for an empty answer.
    EXPECT_EQ(failuresOfAll(QJsonObject{{"rows", 3}}),
              sentences("The server's %1 answer is not a list of rows, so no figures were read."));
    EXPECT_EQ(failuresOfAll(QJsonValue()),
              sentences("The server's %1 answer is not a list of rows, so no figures were read."));
    // The bad element is the second; the first, good, is not kept either.
    const QJsonObject good{{"site_id", "s1"}, {"day", "2026-03-02"}, {"hour_slot", "2026-03-02T04:00:00.000Z"}};
    // Rows are numbered from 1, so the 42 at index 1 is row 2. The good row carries both a day and
    // an hour slot, so neither the days nor the hours can fail on it first.
    EXPECT_EQ(failuresOfAll(QJsonArray{good, 42}), sentences("Row 2 of the server's %1 answer is not an object."));
    EXPECT_EQ(failuresOfAll(QJsonArray{good, QJsonArray{}}), sentences("Row 2 of the server's %1 answer is not an object."));
    // An empty list is a valid answer with no rows, not a failure.
    EXPECT_EQ(failuresOfAll(QJsonArray{}), QStringList({"none", "none", "none", "none", "none"}));

    // A bad day fails the days alone, a bad slot the hours alone: numbers never fail.
    const QJsonObject badDay{{"site_id", "s1"}, {"day", "2026-02-30"}, {"hour_slot", "2026-03-02T04:00:00.000Z"},
                             {"bcm", "lots"}, {"loads", true}, {"minutes", "NaN"}, {"litres", QJsonValue()}};
    // 30 February fails the days only. The hours have a valid slot, and the other fields show that
    // text, a boolean, "NaN" and null where a number belongs do not fail a read.
    EXPECT_EQ(failuresOfAll(QJsonArray{good, badDay}),
              QStringList({"Row 2 of the server's perf_days answer cannot be read. The row's day reads \"2026-02-30\", "
                           "which is not a date written as yyyy-mm-dd, such as 2026-03-09.",
                           "none", "none", "none", "none"}));
    // The reverse case: the day is valid, so the days read the row while the hours refuse it.
    const QJsonObject badSlot{{"site_id", "s1"}, {"day", "2026-03-02"}, {"hour_slot", "5 o'clock"}};
    EXPECT_EQ(failuresOfAll(QJsonArray{badSlot}),
              QStringList({"none",
                           "Row 1 of the server's perf_hours answer cannot be read. The row's hour slot reads \"5 "
                           "o'clock\", which is not an ISO-8601 instant, such as 2026-03-09T04:00:00.000Z.",
                           "none", "none", "none"}));
}

TEST_F(PerfSourceTest, ARefusalReachesTheCallerAsTheBackendsErrorAndNoRepositoryIsAStateError) {
    test::FixedTz tz("Africa/Johannesburg");
    // The fake refuses the next call with this error; its code, status and message must all arrive
    // unchanged.
    remote_->refuseWith = BackendError(QStringLiteral("42501"),
                                       QStringLiteral("Not allowed: this needs report.read across the organisation."), 403);
    auto refused = source_.downtime(Instant::local(2026, 3, 2), Instant::local(2026, 3, 8));
    ASSERT_TRUE(waitFor(refused));
    try {
        // Waiting on a failed future throws its stored exception, so the line after it is reached
        // only when the read wrongly succeeded.
        refused.waitForFinished();
        ADD_FAILURE() << "a refusal fails the read";
    } catch (const BackendError& e) {
        EXPECT_EQ(e.code(), "42501");
        EXPECT_EQ(e.status(), 403);
        EXPECT_EQ(e.message(), "Not allowed: this needs report.read across the organisation.");
    }

    // Takes away the repository the base class had set up, so that the source finds none when it
    // is called.
    AppRepository::close();
    try {
        // The call stands inside the try along with the wait, so the error counts whether it is
        // thrown at once or stored in the future.
        auto f = source_.days(Instant::local(2026, 3, 2), Instant::local(2026, 3, 8));
        f.waitForFinished();
        ADD_FAILURE() << "read without a repository";
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(),
                     "AppRepository.configure() has not run, or this is a web build where the offline mirror is "
                     "unavailable.");
    }
}

}  // namespace
}  // namespace qrd
