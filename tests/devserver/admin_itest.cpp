// The admin switches: forced answers, delays, dropped sockets, lost answers,
// health and reset. Rules here match a header of this test only, so other
// tests running at the same time are not disturbed.
#include <QElapsedTimer>

#include "devserver/backend_client.h"
#include "support/private_devserver.h"

namespace qrd::test {
namespace {

// Adds a match to the rule so that it meets only requests to this path whose x-test header holds
// the tag. The rule is taken by value, so the caller's object stays as it was. The method may be
// left out, as for the orgs rule below, which still meets a GET.
QJsonObject scoped(const QString& tag, QJsonObject rule, const QString& path, const QString& method = {}) {
    rule["match"] = QJsonObject{{"path", path}, {"method", method},
                                {"header", QJsonObject{{"name", "x-test"}, {"value", tag}}}};
    return rule;
}

TEST(AdminTest, NeedsTheAdminToken) {
    Backend be;
    // The 401 is an answer from the server itself; a request that got no answer would show status
    // 0.
    EXPECT_EQ(be.send("GET", "/__admin/info", {}, {}, false).status, 401);
    EXPECT_EQ(be.admin("GET", "/info").status, 200);
}

// A dump asked for named tables holds those alone, in the whole dump's form.
TEST(AdminTest, ADumpOfNamedTablesHoldsThemAlone) {
    Backend be;
    const Answer whole = be.admin("GET", "/dump", {}, 60000);
    ASSERT_EQ(whole.status, 200);
    const Answer two = be.admin("GET", "/dump?table=sites&table=orgs");
    ASSERT_EQ(two.status, 200);
    QStringList heads;
    for (const QByteArray& line : two.body.split('\n'))
        if (line.startsWith("-- ")) heads << QString::fromUtf8(line.mid(3));
    // The query names sites first, yet orgs comes first in the answer: the dump keeps its own
    // order of tables, whatever the order asked for.
    EXPECT_EQ(heads, (QStringList{"orgs", "sites"}));
    // The sites' rows read as in the whole dump.
    const auto section = [](const QByteArray& dump, const QByteArray& table) {
        // The newline belongs to the search, so that a table whose name merely begins with the one
        // wanted is not taken for it.
        const qsizetype at = dump.indexOf("-- " + table + '\n');
        if (at < 0) return QByteArray();
        // The search starts one byte on, past the section's own heading. The last section has no
        // heading after it and runs to the end of the dump, and trimming evens out the blank space
        // that differs between a middle and a last section.
        const qsizetype next = dump.indexOf("\n-- ", at + 1);
        return dump.mid(at, next < 0 ? -1 : next - at).trimmed();
    };
    // Has to be checked separately, because two missing sections would both be empty and compare
    // as equal.
    EXPECT_FALSE(section(two.body, "sites").isEmpty());
    EXPECT_EQ(section(two.body, "sites"), section(whole.body, "sites"));
    const Answer none = be.admin("GET", "/dump?table=no_such_table");
    // A table that does not exist is no error but gives an empty dump, so a mistyped name shows
    // only in the missing body.
    ASSERT_EQ(none.status, 200);
    EXPECT_TRUE(none.body.isEmpty());
}

TEST(AdminTest, ForcedStatusDelayDropAndLostAnswer) {
    Backend be;
    QByteArray clerk = be.tokenFor("tally_clerk", "KESTREL", "NPIT");  // captures at North Pit
    // A fresh tag for each run ties the rules to the requests that carry the mark, so rules left
    // by another run cannot meet them.
    QString tag = newId();
    QList<QPair<QByteArray, QByteArray>> mark{{"x-test", tag.toUtf8()}};

    // With times at 1 the rule answers a single request, so the first GET gets 503 and the next
    // one reaches the table again.
    ASSERT_EQ(be.admin("POST", "/faults", scoped(tag, {{"status", 503}, {"times", 1}}, "/rest/v1/sites", "GET")).status, 201);
    EXPECT_EQ(be.get("/rest/v1/sites", clerk, mark).status, 503);
    EXPECT_EQ(be.get("/rest/v1/sites", clerk, mark).status, 200);  // used up
    EXPECT_EQ(be.get("/rest/v1/sites", clerk).status, 200);

    Answer added = be.admin("POST", "/faults", scoped(tag, {{"delay_ms", 600}}, "/rest/v1/orgs"));
    QElapsedTimer t;
    // The clock starts after the rule is in place, so only the GET is measured. The bound of 550
    // ms leaves 50 ms of slack below the delay of 600.
    t.start();
    EXPECT_EQ(be.get("/rest/v1/orgs", clerk, mark).status, 200);
    EXPECT_GE(t.elapsed(), 550);
    // This rule has no times and would go on delaying, so it is removed by the id from the answer
    // that created it.
    EXPECT_EQ(be.admin("DELETE", "/faults/" + QString::number(added.json().toObject()["id"].toInt())).status, 204);

    // Unlimited: the network stack tries a dropped request again by itself.
    Answer dropRule = be.admin("POST", "/faults", scoped(tag, {{"drop", true}}, "/auth/v1/health"));
    ASSERT_EQ(dropRule.status, 201);
    Answer dropped = be.send("HEAD", "/auth/v1/health", {}, mark);
    // Status 0 stands for no HTTP answer at all, which is how a dropped connection differs from a
    // forced error status.
    EXPECT_EQ(dropped.status, 0);
    EXPECT_NE(dropped.error, QNetworkReply::NoError);

    // The id is made here and not by the server, so the row can be looked up although the answer
    // that would have named it is lost.
    QString id = newId();
    Answer loseRule = be.admin("POST", "/faults", scoped(tag, {{"lose_answer", true}}, "/rest/v1/operators", "POST"));
    ASSERT_EQ(loseRule.status, 201);
    Answer lost = be.json("POST", "/rest/v1/operators", QJsonObject{{"id", id}, {"org_id", kKestrel},
                          {"site_id", kNorthPit}, {"name", "Replayed"}}, clerk, mark);
    EXPECT_EQ(lost.status, 0);
    // Read without the mark and with GET, so the rule that swallows answers to a POST does not
    // touch this request.
    EXPECT_EQ(be.get("/rest/v1/operators?id=eq." + id, clerk).rows().size(), 1);  // committed all the same
    // Only this test's rules go: the server is shared, and clearing every
    // rule would take away the one a test beside this one is about to meet.
    for (const Answer& rule : {dropRule, loseRule})
        EXPECT_EQ(be.admin("DELETE", "/faults/" + QString::number(rule.json().toObject()["id"].toInt())).status, 204);

    // These two rules carry no match for the tag. They may be sent to the shared server because
    // both are refused: 42 is no HTTP status, and an empty rule asks for nothing.
    EXPECT_EQ(be.admin("POST", "/faults", QJsonObject{{"status", 42}}).status, 400);
    EXPECT_EQ(be.admin("POST", "/faults", QJsonObject{}).status, 400);
}

TEST(AdminTest, HealthOffAndResetOnAPrivateServer) {
    // Turning the health off and resetting the data act on the whole server, so this needs one
    // that no other test is using.
    PrivateDevserver own;
    QProcess& server = own.process;
    const QString infoPath = own.infoPath();
    ASSERT_TRUE(own.start()) << server.readAll().constData();
    {
        // The client lives in this inner block, so it is gone before the server is told to stop.
        Backend be(own.info);
        // Breaks are kept by whoever manages the site's master data.
        QByteArray keeper = be.tokenFor("site_supervisor");
        ASSERT_EQ(be.admin("POST", "/health", QJsonObject{{"up", false}}).status, 200);
        // While health is off the request gets no answer at all, not an error status. The admin
        // path still answers, which is how health is switched on again below.
        EXPECT_EQ(be.send("HEAD", "/auth/v1/health", {}, {}, true, 3000).status, 0);
        ASSERT_EQ(be.admin("POST", "/health", QJsonObject{{"up", true}}).status, 200);
        EXPECT_EQ(be.send("HEAD", "/auth/v1/health").status, 200);

        ASSERT_EQ(be.json("DELETE", "/rest/v1/site_breaks?site_id=eq." + kNorthPit, QJsonValue(), keeper).status, 204);
        EXPECT_EQ(be.get("/rest/v1/site_breaks?site_id=eq." + kNorthPit, keeper).rows().size(), 0);
        // Brings back the two breaks deleted above. The keeper's token was issued before the reset
        // and still works after it.
        ASSERT_EQ(be.admin("POST", "/reset").status, 204);
        EXPECT_EQ(be.get("/rest/v1/site_breaks?site_id=eq." + kNorthPit, keeper).rows().size(), 2);
    }
    server.terminate();
    // The exit code means something only once the process has ended, so a server that does not
    // stop in 15 seconds ends the test here.
    ASSERT_TRUE(server.waitForFinished(15000));
    EXPECT_EQ(server.exitCode(), 0);
    QString dataDir = QJsonDocument::fromJson([&] { QFile f(infoPath); f.open(QIODevice::ReadOnly); return f.readAll(); }())
                          .object()["data_dir"].toString();
    EXPECT_FALSE(QFile::exists(dataDir)) << "the cluster's folder is left behind";
}

TEST(AdminTest, APinnedClockFixturesAndResetOnAPrivateServer) {
    PrivateDevserver own;
    ASSERT_TRUE(own.start(kPinnedDemo)) << own.process.readAll().constData();
    Backend be(own.info);
    EXPECT_EQ(be.admin("GET", "/info").json().toObject()["now"].toString(), "2026-03-05T08:40:00.000Z");
    QByteArray sitesup = be.tokenFor("site_supervisor");
    // Asks the server anew on each call, so the same question can be put before and after the
    // fixture and the reset.
    auto running = [&] {
        return be.get("/rest/v1/shifts?select=starts_at&status=eq.in_progress&site_id=eq." + kNorthPit, sitesup).rows();
    };
    ASSERT_EQ(running().size(), 1);
    // Instants are compared and not text, so the offset or the fraction the server writes does not
    // matter.
    EXPECT_EQ(QDateTime::fromString(running()[0].toObject()["starts_at"].toString(), Qt::ISODateWithMs),
              QDateTime::fromString("2026-03-05T04:00:00Z", Qt::ISODate));
    // A stamp the database sets reads the pinned clock.
    QString id = newId();
    // The body leaves created_at to the database. The same row serves again at the end, where it
    // has to be gone after the reset.
    ASSERT_EQ(be.json("POST", "/rest/v1/operators", QJsonObject{{"id", id}, {"org_id", kKestrel},
                      {"site_id", kNorthPit}, {"name", "Pinned"}}, sitesup).status, 201);
    // An exact match is possible because the pinned clock stands still; on a running clock the
    // stamp would be later than 08:40:00.
    EXPECT_EQ(QDateTime::fromString(be.get("/rest/v1/operators?select=created_at&id=eq." + id, sitesup)
                                        .rows()[0].toObject()["created_at"].toString(), Qt::ISODateWithMs),
              QDateTime::fromString("2026-03-05T08:40:00Z", Qt::ISODate));

    // A well-formed name with no fixture behind it gives 404. A name with dots or a slash, or none
    // at all, breaks the naming rule and gives 400.
    struct Case { QJsonObject body; int status; QString message; } cases[] = {
        {{{"name", "no_such_fixture"}}, 404, "There is no fixture no_such_fixture."},
        {{{"name", "../demo"}}, 400, "A fixture is named by letters, digits, '_' and '-'."},
        {{}, 400, "A fixture is named by letters, digits, '_' and '-'."},
    };
    for (const Case& c : cases) {
        Answer a = be.admin("POST", "/fixture", c.body);
        EXPECT_EQ(a.status, c.status) << a.body.constData();
        EXPECT_EQ(a.json().toObject()["message"].toString(), c.message);
    }
    // The refused requests must not have touched the data: the running shift is still there.
    EXPECT_EQ(running().size(), 1);
    Answer loaded = be.admin("POST", "/fixture", {{"name", "running_shift_pending_approval"}});
    ASSERT_EQ(loaded.status, 200) << loaded.body.constData();
    // Loading a fixture replaces the data in place, so the shift that was in progress no longer
    // shows up.
    EXPECT_EQ(running().size(), 0);

    Answer moved = be.admin("POST", "/clock", {{"now", "2026-03-05T18:30:00+02:00"}});
    ASSERT_EQ(moved.status, 200) << moved.body.constData();
    // 18:30 at +02:00 is 16:30 UTC; the server takes any offset here but answers in UTC with
    // milliseconds.
    EXPECT_EQ(moved.json().toObject()["now"].toString(), "2026-03-05T16:30:00.000Z");
    EXPECT_EQ(be.admin("POST", "/clock", {{"now", "tomorrow"}}).status, 400);

    // One reset undoes the loaded fixture, the added operator and the moved clock. The clock goes
    // back to the pinned 08:40, not to the real time.
    ASSERT_EQ(be.admin("POST", "/reset").status, 204);
    EXPECT_EQ(running().size(), 1);
    EXPECT_EQ(be.get("/rest/v1/operators?id=eq." + id, sitesup).rows().size(), 0);
    EXPECT_EQ(be.admin("GET", "/info").json().toObject()["now"].toString(), "2026-03-05T08:40:00.000Z");
}

TEST(AdminTest, ABadDemoClockIsRefusedInASentence) {
    QProcess server;
    // The value has a space in place of the T and no offset. The process is started directly
    // because it is expected to end by itself, with exit code 1 and a sentence on standard error.
    server.start(DevserverInfo::get().binary, {"--demo", "--port", "0", "--demo-now", "2026-03-05 10:40"});
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_EQ(server.exitCode(), 1);
    EXPECT_TRUE(server.readAllStandardError().contains("--demo-now needs an ISO-8601 instant with its offset"));
}

}  // namespace
}  // namespace qrd::test
