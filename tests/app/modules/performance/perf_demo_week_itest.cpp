// The recording of perf_demo_week.json against a local backend of the
// suite's own pinned at the demo's instant: orgadmin@kestrel.test's answers
// for the running week (the reads the controller makes for it), the Kestrel
// pits and their machines. The recording must be the backend's own answers,
// so the view tests and benchmarks that draw it stand for the demo week;
// with QRD_RECORD_PERF_DEMO_WEEK set it is written again instead.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

#include "app/modules/performance/performance_source.h"
#include "devserver/backend_client.h"
#include "app/modules/performance/perf_demo_week.h"
#include "support/fixed_tz.h"
#include "support/private_devserver.h"

namespace qrd::test {
namespace {

const QString kAdmin = QStringLiteral("orgadmin@kestrel.test");

// The rows as compact texts in order, so that two answers compare whatever
// order the server gave them in.
QStringList rowTexts(const QJsonArray& rows) {
    QStringList out;
    for (const auto& r : rows) out << QString::fromUtf8(QJsonDocument(r.toObject()).toJson(QJsonDocument::Compact));
    out.sort();
    return out;
}

class PerfDemoWeekRecording : public OwnDevserverTest {
protected:
    static void SetUpTestSuite() { startOwn(kPinnedDemo); }
    FixedTz tz_{"Africa/Johannesburg"};
};

TEST_F(PerfDemoWeekRecording, TheRecordedAnswersAreTheBackendsOwn) {
    Backend be(own_->info);
    ASSERT_EQ(be.admin("POST", "/reset").status, 204);
    const QByteArray token = be.token(kAdmin);

    DemoWeek shape;
    shape.now = *Instant::parseIso(kPinnedDemo[1]);
    const PerfWindow w = shape.window();
    ASSERT_EQ(w.label(), "Week of 2 Mar 2026");

    QJsonObject answers;
    const auto read = [&](const QString& name, const QString& procedure, const Instant& from, const Instant& to) {
        const QJsonObject range = SupabasePerfSource::dayRange(from, to);
        const Answer a = be.json("POST", "/rest/v1/rpc/" + procedure, range, token);
        ASSERT_EQ(a.status, 200) << procedure.toStdString() << ": " << a.body.constData();
        QJsonObject entry = range;
        entry.insert("rows", a.rows());
        answers.insert(name, entry);
    };
    read("perf_days", "perf_days", w.prevStart(), w.end());
    read("perf_machines", "perf_machines", w.start(), w.end());
    read("perf_downtime", "perf_downtime", w.start(), w.end());
    read("perf_downtime_before", "perf_downtime", w.prevStart(), w.prevEnd());
    read("perf_diesel", "perf_diesel", w.start(), w.end());
    read("perf_diesel_before", "perf_diesel", w.prevStart(), w.prevEnd());

    const Answer sites = be.get("/rest/v1/sites?select=id,code,name,day_start_hour,shift_hours,is_active:active&order=code", token);
    ASSERT_EQ(sites.status, 200) << sites.body.constData();
    const Answer machines = be.get("/rest/v1/machines?select=id,site_id,fleet_no,machine_class:class&order=fleet_no,id", token);
    ASSERT_EQ(machines.status, 200) << machines.body.constData();

    QJsonObject live{{"recorded", "the local backend at --demo-now " + kPinnedDemo[1] + ", as " + kAdmin},
                     {"now", kPinnedDemo[1]},
                     {"sites", sites.rows()},
                     {"machines", machines.rows()},
                     {"answers", answers}};

    if (qEnvironmentVariableIsSet("QRD_RECORD_PERF_DEMO_WEEK")) {
        QFile f(demoWeekFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << demoWeekFile().toStdString();
        f.write(QJsonDocument(live).toJson(QJsonDocument::Indented));
        GTEST_SKIP() << "recorded " << demoWeekFile().toStdString();
    }

    const QJsonObject recorded = demoWeekJson();
    EXPECT_EQ(recorded.value("now").toString(), kPinnedDemo[1]);
    EXPECT_EQ(rowTexts(recorded.value("sites").toArray()), rowTexts(live.value("sites").toArray()));
    EXPECT_EQ(rowTexts(recorded.value("machines").toArray()), rowTexts(live.value("machines").toArray()));
    const QJsonObject had = recorded.value("answers").toObject();
    ASSERT_EQ(had.keys(), answers.keys());
    for (const QString& name : answers.keys()) {
        const QJsonObject mine = had.value(name).toObject(), theirs = answers.value(name).toObject();
        EXPECT_EQ(mine.value("p_from"), theirs.value("p_from")) << name.toStdString();
        EXPECT_EQ(mine.value("p_to"), theirs.value("p_to")) << name.toStdString();
        EXPECT_EQ(rowTexts(mine.value("rows").toArray()), rowTexts(theirs.value("rows").toArray())) << name.toStdString();
        // The demo mine's captures reach back three and a half days, so last
        // week's same days hold plans and stops but neither loads nor diesel.
        if (name != QLatin1String("perf_diesel_before")) {
            EXPECT_FALSE(theirs.value("rows").toArray().isEmpty()) << name.toStdString() << " holds something to draw";
        }
    }
    // And the board drawn from the recording is the week's.
    const PerfBoard board = demoWeek().board();
    EXPECT_EQ(board.siteRows.size(), 2);
    EXPECT_GT(board.totals.actual, 0);
    EXPECT_GT(board.totals.plan, 0);
    EXPECT_FALSE(board.loaders.isEmpty());
    EXPECT_FALSE(board.consumers.isEmpty());
    EXPECT_FALSE(board.causes.isEmpty());
}

}  // namespace
}  // namespace qrd::test
