// The realtime service against the local backend: a row that another session
// writes reaches a watcher of its table once.
#include "app/data/services/realtime_service.h"
#include "devserver/backend_client.h"
#include "support/wait_for.h"

namespace qrd::test {
namespace {

class SignedIn final : public SessionControl {
public:
    SignedIn(QString user, QString token) : user_(std::move(user)), token_(std::move(token)) {}
    QString currentUserId() const override { return user_; }
    QString accessToken() const override { return token_; }
    bool sessionExpired() const override { return false; }
    void refreshSession(std::function<void(QString)> done) override { done({}); }
    std::function<void()> listen(Listener) override { return [] {}; }

private:
    QString user_, token_;
};

TEST(RealtimeServiceLive, AnInsertByAnotherSessionReachesAWatcherOnce) {
    Backend be;
    const QJsonObject clerk = be.info().account("tally_clerk", "KESTREL", "NPIT");  // captures at North Pit
    const QByteArray token = be.token(clerk["email"].toString());
    // Another session of the same clerk, as on a second computer.
    const QByteArray other = be.session(clerk["email"].toString()).value("access_token").toString().toUtf8();
    const QJsonArray shifts =
        be.get("/rest/v1/shifts?select=id,org_id,site_id&status=eq.in_progress&site_id=eq." + kNorthPit, token)
            .rows();
    ASSERT_EQ(shifts.size(), 1);
    const QJsonObject shift = shifts[0].toObject();
    const QJsonArray machines = be.get("/rest/v1/machines?select=id&site_id=eq." + kNorthPit + "&limit=1", token).rows();
    ASSERT_EQ(machines.size(), 1);

    SignedIn session(clerk["id"].toString(), QString::fromUtf8(token));
    QtRealtimeSocket socket;
    PhoenixLink link(socket, Scheduler::system(), PhoenixLink::endpointFor(be.info().url, be.info().publicKey));
    RealtimeService service(link, session);
    int pulls = 0;
    QList<RealtimeTable> tables{{"hour_comments",
                                 [&](RealtimeTable::Done done) {
                                     ++pulls;
                                     done({});
                                 },
                                 RealtimeChannelName::capture, "id"}};
    // Other tests write hour comments of this organisation at the same time:
    // the feed is filtered to this test's row alone.
    const QString id = newId();
    service.start(newId(), {}, id, tables);
    ASSERT_TRUE(waitFor([&] { return service.link.get() == LinkState::live; })) << service.lastError.get().toStdString();
    ASSERT_TRUE(waitFor([&] { return pulls == 1; }));  // the join's own pull

    int calls = 0;
    auto watch = service.watch({"hour_comments"}, [&] { ++calls; });
    const auto answer = be.json("POST", "/rest/v1/hour_comments",
                                QJsonObject{{"id", id},
                                            {"org_id", shift["org_id"]},
                                            {"site_id", shift["site_id"]},
                                            {"shift_id", shift["id"]},
                                            {"excavator_id", machines[0].toObject()["id"]},
                                            {"hour_slot", "2026-09-01T07:00:00Z"},
                                            {"comment", "realtime " + id},
                                            {"captured_by", clerk["id"]},
                                            {"captured_at", "2026-09-01T07:10:00Z"}},
                                other, {{"Prefer", "return=minimal"}});
    ASSERT_LT(answer.status, 300) << answer.body.constData();
    EXPECT_TRUE(waitFor([&] { return calls >= 1; }));
    waitFor([] { return false; }, 800);  // anything further would arrive by now
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(pulls, 2);
    service.stop();
}

}  // namespace
}  // namespace qrd::test
