// The server's five performance rollups against a local backend of the
// suite's own, pinned at the demo's instant (10:40 on Thursday 5 March 2026).
// Each test brings the backend back to its first state and loads the
// perf_expected fixture, whose sums of the demo week and month are worked
// out from the tables in plain SQL; the procedures' answers must give the
// same sums. Requests carry a scope header of the test's own, so its fault
// rules reach it alone and the tests run side by side.
#include "app/modules/performance/performance_source.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>
#include <cmath>

#include "app/core/reactive/guard.h"
#include "app/data/app_repository.h"
#include "app/modules/performance/performance_figures.h"
#include "app/modules/performance/perf_expected.h"
#include "devserver/backend_client.h"
#include "support/await_future.h"
#include "support/fixed_tz.h"
#include "support/private_devserver.h"
#include "support/scoped_http_client.h"
#include "support/test_repository.h"
#include "support/wait_for.h"

namespace qrd::test {
namespace {

using performance_figures::num;

// The wait limit handed to the waits on the source's futures, in place of the helpers' default:
// here a real backend has to answer over HTTP before a future finishes.
constexpr int kLong = 30000;
// The order counts: failuresOfTheWeek appends one result a name in this order, and
// expectEachFailed pairs result i with name i. A new name also needs its branch in sumsOf,
// failuresOfTheWeek and the row-by-row test, or nothing is summed or called for it.
const QStringList kProcedures{"perf_days", "perf_hours", "perf_machines", "perf_downtime", "perf_diesel"};
// readExpected multiplies this list's length by that of kProcedures: 2 ranges of 5 procedures make
// the 10 entries the fixture must hold.
const QStringList kRanges{"week", "month"};

// One range of one procedure in the fixture: the two parameters and the
// sums by "<site id>|<measure>".
struct Expected {
    // Kept as the fixture writes them, so that a request can carry them unchanged: instants ending
    // in Z for perf_hours, dates for the other four. boundsOf turns them into Instants for the
    // source.
    QString from, to;
    QMap<QString, double> sums;
};

// A procedure's answer summed as the fixture sums it (see perf_expected.sql).
QMap<QString, double> sumsOf(const QString& procedure, const QJsonArray& rows) {
    QMap<QString, double> out;
    for (const auto& value : rows) {
        const QJsonObject r = value.toObject();
        const QString site = r.value("site_id").toString() + QLatin1Char('|');
        // The map starts a missing key at 0, so rows of 10 and 20 for one site and measure leave
        // 30 under that key. A value of 0 still makes its key, which expectSums then looks for
        // among the fixture's names.
        auto add = [&](const QString& measure, double v) { out[site + measure] += v; };
        if (procedure == "perf_days") {
            add("rows", 1);
            for (const char* k : {"waste_planned", "waste_actual", "coal_planned", "coal_actual", "rehandle_planned",
                                  "rehandle_actual"}) {
                add(k, num(r.value(k)));
            }
        } else if (procedure == "perf_hours") {
            // The kind becomes part of the key, so loads of coal and of rehandle at one site are
            // summed apart and a row filed under the wrong kind shows up as two wrong sums.
            const QString kind = r.value("material_kind").toString();
            add("rows", 1);
            add("bcm:" + kind, num(r.value("bcm")));
            add("loads:" + kind, num(r.value("loads")));
        } else if (procedure == "perf_machines") {
            const QString role = r.value("role").toString();
            add("machines:" + role, 1);
            add("loads:" + role, num(r.value("loads")));
            add("bcm:" + role, num(r.value("bcm")));
            // A null reading is counted as an unmetered machine and adds nothing to the hours,
            // which keeps it apart from a machine that ran for 0 hours. isNull is true for an
            // explicit JSON null only, not for an absent field.
            if (r.value("hours").isNull()) add("unmetered:" + role, 1);
            else add("hours:" + role, num(r.value("hours")));
        } else if (procedure == "perf_downtime") {
            // toBool gives false for anything but a JSON true, so an absent or mistyped flag lands
            // under "unbound".
            const QString bound = r.value("machine_bound").toBool() ? "bound" : "unbound";
            add("rows", 1);
            add("minutes:" + bound, num(r.value("minutes")));
            add("stops:" + bound, num(r.value("stops")));
        } else if (procedure == "perf_diesel") {
            const QString kind = r.value("kind").toString();
            add("rows", 1);
            add("litres:" + kind, num(r.value("litres")));
            // Litres issued to a machine count twice, under two names: an issue of 50 to a machine
            // adds 50 to "litres:issue" and 50 to "litres:machine", while one with a null machine
            // adds to "litres:issue" alone.
            if (kind == "issue" && !r.value("machine_id").isNull()) add("litres:machine", num(r.value("litres")));
        }
    }
    return out;
}

// The sums of `actual` against the fixture's: every measure the fixture
// names (an absent one is 0) and nothing the fixture does not name.
void expectSums(const QMap<QString, double>& actual, const QMap<QString, double>& expected, const QString& where) {
    // This pass finds sums that are wrong or missing. Since an absent measure reads as 0, it
    // cannot tell a site that is missing from one whose sums are all 0.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const double got = actual.value(it.key(), 0);
        // The tolerance grows with the sum, because added doubles lose precision in proportion:
        // 250,000 may be off by 0.25. From 1 downwards it stays at 0.000001, so that an expected 0
        // does not demand exact equality.
        EXPECT_NEAR(got, it.value(), 1e-6 * std::max(1.0, std::abs(it.value())))
            << where.toStdString() << " " << it.key().toStdString();
    }
    // This pass finds rows the fixture knows nothing of, such as another organisation's site or a
    // new kind. The name alone fails here, even when its sum is 0.
    for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
        EXPECT_TRUE(expected.contains(it.key())) << where.toStdString() << " answers " << it.key().toStdString();
    }
}

// The sums of one site.
QMap<QString, double> ofSite(const QMap<QString, double>& sums, const QString& site) {
    QMap<QString, double> out;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        // The bar belongs to the prefix: "s1|" leaves out "s10|rows", which "s1" alone would let
        // in.
        if (it.key().startsWith(site + QLatin1Char('|'))) out.insert(it.key(), it.value());
    }
    return out;
}

// Runs the source and plain requests against one real backend. SetUp brings the data to a known
// state, reads the fixture's sums into expected_, and leaves signing in to the tests that go
// through source_; the others call rpc or answerOf directly.
class PerfSourceOnline : public OwnDevserverTest {
protected:
    // Runs once for the whole suite, so the tests share the server process and whatever they
    // change in it; that is why SetUp resets it before each one.
    static void SetUpTestSuite() { startOwn(kPinnedDemo); }

    // Local midnights and the 06:00 day start depend on the zone. At two hours ahead of UTC, the
    // fixture's 04:00Z is 06:00 here.
    FixedTz tz_{"Africa/Johannesburg"};
    QTemporaryDir dir_;
    // Made in SetUp from the running server's details, and still null in TearDown if that step
    // threw.
    std::unique_ptr<Backend> be_;
    // Fresh for each test. The repository's HTTP clients send it as a header and the fault rule
    // matches on it, so a rule set by one test does not touch the requests of another.
    QByteArray scope_ = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    FixedSession session_;
    QMap<QString, Expected> expected_;  // by "<range>|<procedure>"
    // Holds no repository of its own: it works through the one signIn configures, so signIn has to
    // come before any call on it.
    SupabasePerfSource source_;

    void SetUp() override {
        be_ = std::make_unique<Backend>(own_->info);
        // The reset comes before the fixture, whose sums are worked out from the tables as they
        // stand when it loads. A failed ASSERT in SetUp skips the test's body, but TearDown still
        // runs.
        ASSERT_EQ(be_->admin("POST", "/reset").status, 204);
        const Answer loaded = be_->admin("POST", "/fixture", {{"name", "perf_expected"}});
        ASSERT_EQ(loaded.status, 200) << loaded.body.constData();
        readExpected();
    }
    void TearDown() override {
        // The repository is one shared instance, so it is closed here; otherwise the next test
        // would meet this one's account and client.
        AppRepository::close();
        // Covers a test that stops on a failed ASSERT after it has set a fault and before it has
        // removed it.
        if (be_) be_->admin("DELETE", "/faults");
    }

    // The fixture's table, as the dump lists it: one JSON row a line under "-- perf_expected".
    void readExpected() {
        const Answer dump = be_->admin("GET", "/dump?table=perf_expected");
        ASSERT_EQ(dump.status, 200);
        for (const QJsonObject& r : test::perfExpectedRows(dump.body)) {
            // The first row of a range and procedure creates the entry. Later rows write the same
            // two bounds again and add one sum each.
            Expected& e = expected_[r["range_name"].toString() + '|' + r["procedure"].toString()];
            e.from = r["p_from"].toString();
            e.to = r["p_to"].toString();
            e.sums.insert(r["site_id"].toString() + '|' + r["measure"].toString(), r["value"].toDouble());
        }
        // An incomplete fixture stops here. Without this, a missing procedure would come back from
        // expected() with empty bounds and no sums, and fail far from its cause.
        ASSERT_EQ(expected_.size(), kRanges.size() * kProcedures.size());
    }
    const Expected& expected(const QString& range, const QString& procedure) {
        // The map's index operator adds an empty entry for an unknown key, so a mistyped range or
        // procedure gives empty bounds rather than an error.
        return expected_[range + '|' + procedure];
    }

    // The repository over the backend as the account, through the test's own scope.
    void signIn(const QString& email) {
        const QJsonObject s = be_->session(email);
        // The session gets its user and token before the repository is configured with it, so that
        // the first request already goes out as this account.
        session_.set(s["user"].toObject()["id"].toString(), s["access_token"].toString());
        // The factory holds its own copy of the scope, so a client made later does not reach back
        // into the test object.
        testing::configureOnline(dir_.path(), own_->info.url, own_->info.publicKey, session_,
                                 [scope = scope_] { return std::make_unique<ScopedHttpClient>(scope); });
    }
    Answer rpc(const QString& procedure, const QJsonValue& from, const QJsonValue& to, const QString& email) {
        // Posts straight to the procedure, past the source and the repository. The bounds are JSON
        // values so that a test can send what the source could not form: a null, a malformed date,
        // a date where an instant belongs.
        return be_->json("POST", "/rest/v1/rpc/" + procedure, QJsonObject{{"p_from", from}, {"p_to", to}},
                         be_->token(email));
    }
    QJsonArray answerOf(const QString& procedure, const Expected& e, const QString& email) {
        const Answer a = rpc(procedure, e.from, e.to, email);
        // An EXPECT, because a failed ASSERT returns without a value and cannot stand in a
        // function that gives one. After a refusal the caller goes on with whatever rows the body
        // yields.
        EXPECT_EQ(a.status, 200) << procedure.toStdString() << ": " << a.body.constData();
        return a.rows();
    }
    // The range's bounds as the program passes them: local midnights of the
    // days, or the instants of the hour range.
    static std::pair<Instant, Instant> boundsOf(const QString& procedure, const Expected& e) {
        // The text says 04:00Z, but the program holds the day start in local time. toLocal keeps
        // the instant and changes its form, so the source has to convert it back to UTC when it
        // sends it.
        if (procedure == "perf_hours") return {Instant::parseIso(e.from)->toLocal(), Instant::parseIso(e.to)->toLocal()};
        return {*Instant::parseIso(e.from), *Instant::parseIso(e.to)};
    }
    template <class T>
    static std::exception_ptr failureOf(QFuture<T> f) {
        // Waits up to kLong, then hands the exception over unthrown, or null if the read
        // succeeded. Its type survives, so expectEachFailed can tell one kind of error from
        // another.
        return testing::failureOf(testing::awaited(std::move(f), kLong));
    }
    // Every operation failed with an E that `check` accepts.
    template <class E, class Check>
    static void expectEachFailed(const QList<std::exception_ptr>& failures, Check check) {
        ASSERT_EQ(failures.size(), kProcedures.size());
        for (qsizetype i = 0; i < failures.size(); ++i) {
            // A null entry means the read succeeded. It has to stop here, since rethrowing a null
            // exception_ptr is undefined.
            ASSERT_TRUE(failures[i]) << kProcedures[i].toStdString() << " read";
            try {
                std::rethrow_exception(failures[i]);
            } catch (const E& e) {
                // Catch clauses are tried in order, so the one for E has to stand before the
                // general one, which would otherwise take every standard exception and report the
                // right error as a wrong one.
                check(kProcedures[i], e);
            } catch (const std::exception& e) {
                ADD_FAILURE() << kProcedures[i].toStdString() << ": " << e.what();
            }
        }
    }
    // Each operation of the source over the week, as its failure (none when it read).
    QList<std::exception_ptr> failuresOfTheWeek() {
        QList<std::exception_ptr> out;
        for (const QString& p : kProcedures) {
            // Taken anew for each procedure, since perf_hours needs instants and the others need
            // days.
            const auto [from, to] = boundsOf(p, expected("week", p));
            // Just one of these conditions holds for a name, and failureOf waits before the next
            // call starts, so the results line up with kProcedures.
            if (p == "perf_days") out << failureOf(source_.days(from, to));
            if (p == "perf_hours") out << failureOf(source_.hours(from, to));
            if (p == "perf_machines") out << failureOf(source_.machines(from, to));
            if (p == "perf_downtime") out << failureOf(source_.downtime(from, to));
            if (p == "perf_diesel") out << failureOf(source_.diesel(from, to));
        }
        return out;
    }
};

TEST_F(PerfSourceOnline, TheOrganisationsAdministratorGetsBothKestrelPitsWithTheSumsOfTheTables) {
    // The fixture's ranges are the week and the month of the pinned day.
    EXPECT_EQ(expected("week", "perf_days").from, "2026-03-02");
    EXPECT_EQ(expected("week", "perf_days").to, "2026-03-08");
    EXPECT_EQ(expected("month", "perf_diesel").to, "2026-03-31");
    // Monday 06:00 local is 04:00Z, and the end is the same hour on the Monday after: 7 days of 24
    // hours, 168 in all. The dated procedures name Sunday the 8th as their last day instead.
    EXPECT_EQ(expected("week", "perf_hours").from, "2026-03-02T04:00:00.000Z");
    EXPECT_EQ(expected("week", "perf_hours").to, "2026-03-09T04:00:00.000Z");
    // And the demo mine gives each measure something to hold.
    const auto& week = [this](const char* p, const char* m) {
        return expected("week", p).sums.value(kNorthPit + '|' + m);
    };
    // Guards against an empty success: if the demo data lost its coal or its stops, the comparison
    // below would match nothing with nothing. A missing measure reads as 0 and fails too.
    EXPECT_GT(week("perf_days", "coal_actual"), 0);
    EXPECT_GT(week("perf_days", "waste_planned"), 0);
    EXPECT_GT(week("perf_hours", "loads:rehandle"), 0);
    EXPECT_GT(week("perf_machines", "hours:loader"), 0);
    EXPECT_GT(week("perf_machines", "machines:hauler"), 0);
    EXPECT_GT(week("perf_downtime", "minutes:bound"), 0);
    EXPECT_GT(week("perf_downtime", "stops:unbound"), 0);
    EXPECT_GT(week("perf_diesel", "litres:delivery"), 0);
    EXPECT_GT(week("perf_diesel", "litres:transfer"), 0);
    EXPECT_GT(expected("month", "perf_days").sums.value(kSouthPit + "|rows"), week("perf_days", "rows"))
        << "the month's plans run to its end";

    for (const QString& range : kRanges) {
        for (const QString& p : kProcedures) {
            const Expected& e = expected(range, p);
            const QJsonArray rows = answerOf(p, e, "orgadmin@kestrel.test");
            QSet<QString> sites;
            for (const auto& r : rows) sites.insert(r.toObject()["site_id"].toString());
            // Checked apart from the sums, because expectSums would accept a missing site whose
            // sums were all 0.
            EXPECT_EQ(sites, (QSet<QString>{kNorthPit, kSouthPit})) << range.toStdString() << " " << p.toStdString();
            expectSums(sumsOf(p, rows), e.sums, range + " " + p);
        }
    }
}

TEST_F(PerfSourceOnline, TheSourceReadsEveryRowOfTheAnswerInTheServersOrder) {
    signIn("orgadmin@kestrel.test");
    for (const QString& p : kProcedures) {
        const Expected& e = expected("week", p);
        // The same account asks twice, once by plain request and once through the source, so a
        // difference lies in the source's reading and not in what the account may see.
        const QJsonArray rows = answerOf(p, e, "orgadmin@kestrel.test");
        ASSERT_FALSE(rows.isEmpty()) << p.toStdString();
        const auto [from, to] = boundsOf(p, e);
        // Generic because each operation has its own row type; the caller pairs a future with that
        // type's fromJson. A failed ASSERT inside leaves only this lambda, and the loop goes on to
        // the next procedure.
        auto same = [&](auto future, auto fromJson) {
            ASSERT_TRUE(waitFor(future, kLong)) << p.toStdString();
            const auto read = future.result();
            ASSERT_EQ(read.size(), rows.size()) << p.toStdString();
            for (qsizetype i = 0; i < rows.size(); ++i) {
                // Compared by position, so a source that sorted or regrouped the rows would fail
                // even with the right contents.
                EXPECT_TRUE(read[i] == fromJson(rows[i].toObject())) << p.toStdString() << " row " << i;
            }
        };
        if (p == "perf_days") same(source_.days(from, to), PerfDayRow::fromJson);
        if (p == "perf_hours") same(source_.hours(from, to), PerfHourRow::fromJson);
        if (p == "perf_machines") same(source_.machines(from, to), PerfMachineRow::fromJson);
        if (p == "perf_downtime") same(source_.downtime(from, to), PerfDowntimeRow::fromJson);
        if (p == "perf_diesel") same(source_.diesel(from, to), PerfDieselRow::fromJson);
    }
    EXPECT_EQ(AppRepository::instance().pendingWriteCount(), 0) << "reads leave nothing in the queue";
}

TEST_F(PerfSourceOnline, NorthPitsReadersByRoleOrByPersonalGrantGetNorthPitAlone) {
    for (const char* email : {"sitesup@kestrel.test", "clerk@kestrel.test"}) {
        for (const QString& p : kProcedures) {
            const QString where = QString::fromLatin1(email) + ' ' + p;
            const Expected& e = expected("week", p);
            const QJsonArray rows = answerOf(p, e, email);
            // Needed because the site check below passes over an empty list without testing
            // anything.
            EXPECT_FALSE(rows.isEmpty()) << where.toStdString();
            for (const auto& r : rows) {
                ASSERT_EQ(r.toObject()["site_id"].toString(), kNorthPit) << where.toStdString();
            }
            // The fixture's sums cover both Kestrel pits, so they are cut down to North Pit first;
            // with South Pit's left in, each of its sums above 0 would count as missing.
            expectSums(sumsOf(p, rows), ofSite(e.sums, kNorthPit), where);
        }
    }
    // Basalt's own reader sees Basalt Pit alone, never a Kestrel row.
    const QJsonArray basalt = answerOf("perf_days", expected("week", "perf_days"), "manager@basalt.test");
    // Without this, an answer with no rows would pass the check on the sites.
    ASSERT_FALSE(basalt.isEmpty());
    for (const auto& r : basalt) EXPECT_EQ(r.toObject()["site_id"].toString(), kBasaltPit);
}

TEST_F(PerfSourceOnline, AReaderOfNoSiteIsRefusedInASentenceNamingReportRead) {
    signIn("clerk2@kestrel.test");
    // The refusal has to arrive as a BackendError with the server's own words kept. 42501 is
    // PostgreSQL's code for insufficient privilege, carried here with HTTP 403.
    expectEachFailed<BackendError>(failuresOfTheWeek(), [](const QString& procedure, const BackendError& e) {
        EXPECT_EQ(e.code(), "42501") << procedure.toStdString();
        EXPECT_EQ(e.status(), 403);
        EXPECT_EQ(e.message(), "Not allowed: this needs report.read across the organisation.");
    });
}

TEST_F(PerfSourceOnline, AMalformedDateOrInstantAndAReversedRangeMeetAWholeSentence) {
    const QString dateFrom = "The start of the range (p_from) must be a date written as yyyy-mm-dd, such as 2026-03-09.";
    const QString dateTo = "The end of the range (p_to) must be a date written as yyyy-mm-dd, such as 2026-03-09.";
    const QString instantFrom = "The start of the range (p_from) must be an instant written in ISO 8601 with its "
                                "offset, such as 2026-03-09T04:00:00.000Z.";
    const QString instantTo = "The end of the range (p_to) must be an instant written in ISO 8601 with its offset, "
                              "such as 2026-03-09T04:00:00.000Z.";
    struct Case {
        QStringList procedures;
        QJsonValue from, to;
        QString code;
        QString sentence;
    };
    // The procedures that take dates share one set of cases, each run against all four. perf_hours
    // takes instants and has its own.
    const QStringList dated{"perf_days", "perf_machines", "perf_downtime", "perf_diesel"};
    // 22007 is PostgreSQL's code for an invalid date or time format, 22023 for an invalid
    // parameter value. The faulty bound decides the sentence: 2026-02-30 is well formed but no
    // real day, so p_to is named, while an instant without an offset is refused because its moment
    // is not fixed.
    const QList<Case> cases{
        {dated, "2026-3-9", "2026-03-09", "22007", dateFrom},
        {dated, "yesterday", "2026-03-09", "22007", dateFrom},
        {dated, "2026-03-02", "2026-02-30", "22007", dateTo},
        {dated, "2026-03-02", "2026-03-08T00:00:00Z", "22007", dateTo},
        {dated, QJsonValue(), "2026-03-08", "22007", dateFrom},
        {dated, "2026-03-09", "2026-03-02", "22023",
         "The range ends before it starts: p_from (2026-03-09) is later than p_to (2026-03-02)."},
        {{"perf_hours"}, "2026-03-02", "2026-03-09T04:00:00.000Z", "22007", instantFrom},
        {{"perf_hours"}, "2026-03-02T04:00:00.000Z", "2026-03-09T04:00:00", "22007", instantTo},
        {{"perf_hours"}, "2026-03-02T25:00:00Z", "2026-03-09T04:00:00.000Z", "22007", instantFrom},
        {{"perf_hours"}, "2026-03-09T04:00:00.000Z", "2026-03-02T04:00:00.000Z", "22023",
         "The range ends before it starts: p_from (2026-03-09T04:00:00.000Z) is later than p_to "
         "(2026-03-02T04:00:00.000Z)."},
    };
    for (const auto& c : cases) {
        for (const QString& p : c.procedures) {
            // Sent as a plain request, because the source builds its parameters from Instants and
            // could not send these texts.
            const Answer a = rpc(p, c.from, c.to, "orgadmin@kestrel.test");
            const QString where = p + " " + c.from.toString() + " " + c.to.toString();
            EXPECT_EQ(a.status, 400) << where.toStdString() << ": " << a.body.constData();
            EXPECT_EQ(a.code(), c.code) << where.toStdString();
            EXPECT_EQ(a.json().toObject()["message"].toString(), c.sentence) << where.toStdString();
        }
    }
    // A range of one day, or of no time at all, is no fault.
    EXPECT_EQ(rpc("perf_days", "2026-03-05", "2026-03-05", "orgadmin@kestrel.test").status, 200);
    // 06:00 at +02:00 is 04:00Z, so both bounds are one instant and the range is empty, not
    // reversed. It also shows that an offset other than Z is accepted.
    const Answer none = rpc("perf_hours", "2026-03-05T04:00:00Z", "2026-03-05T06:00:00+02:00", "orgadmin@kestrel.test");
    EXPECT_EQ(none.status, 200) << none.body.constData();
    EXPECT_TRUE(none.rows().isEmpty());
}

TEST_F(PerfSourceOnline, OfflineEveryReadFailsAtOnceWithASentenceAndNothingIsQueued) {
    signIn("orgadmin@kestrel.test");
    // The path pattern covers all five procedures, and the header ties the rule to the
    // repository's clients, which carry this test's scope. be_ is not given the scope.
    const QJsonObject match{{"path", "/rest/v1/rpc/perf_*"},
                            {"header", QJsonObject{{"name", ScopedHttpClient::kHeader}, {"value", QString::fromUtf8(scope_)}}}};
    ASSERT_EQ(be_->admin("POST", "/faults", QJsonObject{{"match", match}, {"drop", true}}).status, 201);
    // A lost connection has to surface as a UserFacingError, not a BackendError, and its sentence
    // has to name the procedure that was called.
    expectEachFailed<UserFacingError>(failuresOfTheWeek(), [](const QString& procedure, const UserFacingError& e) {
        EXPECT_EQ(e.sentence(), "The server could not be reached, so " + procedure +
                                    " was not asked; nothing was kept to send later. Try again when this device is "
                                    "online.");
    });
    EXPECT_EQ(AppRepository::instance().pendingWriteCount(), 0) << "a read never waits in the queue";
    // Back online, the next read answers.
    ASSERT_EQ(be_->admin("DELETE", "/faults").status, 204);
    // The same source and repository are used again without a new sign-in, so the failed reads
    // must not have left them in an offline state.
    const auto [from, to] = boundsOf("perf_days", expected("week", "perf_days"));
    auto days = source_.days(from, to);
    ASSERT_TRUE(waitFor(days, kLong));
    EXPECT_FALSE(days.result().isEmpty());
}

}  // namespace
}  // namespace qrd::test
