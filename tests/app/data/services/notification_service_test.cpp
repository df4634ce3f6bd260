// The notification service over a fake source, a fake tray and virtual time.
#include "app/data/services/notification_service.h"

#include <gtest/gtest.h>

#include "app/records/enums.h"
#include "app/data/services/sync_service.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_sync_store.h"
#include "fakes/fake_session_control.h"

namespace qrd::test {
namespace {

using namespace std::chrono_literals;

// Answers inside the call, so the service has settled by the time a test's own call returns. The
// empty string handed to a callback means no error.
class FakeSource final : public NotificationSource {
public:
    void recent(const QString&, Answer<QList<AppNotification>> done) override { done(rows, {}); }
    void mutes(const QString&, Answer<QSet<QString>> done) override { done(mutedKinds, {}); }
    // Holds one listener at a time. Tests call onChange themselves to play a change on the server;
    // the returned function clears it and needs this source to be still alive.
    std::function<void()> listen(const QString&, std::function<void()> fn) override {
        onChange = fn;
        return [this] { onChange = {}; };
    }
    // Only records the ids. The rows stay unread, so a later read would return them as they were.
    void markRead(const QStringList& ids, const QDateTime&, std::function<void(QString)> done) override {
        marked += ids;
        done({});
    }
    void setMuted(const QString&, const QString& kind, bool m, std::function<void(QString)> done) override {
        mutes_.append({kind, m});
        done({});
    }
    QList<AppNotification> rows;
    QSet<QString> mutedKinds;
    std::function<void()> onChange;
    QStringList marked;
    QList<QPair<QString, bool>> mutes_;
};

// Keeps the click handlers as well, so that a test can click a toast after it was shown.
struct FakeToasts final : ToastPort {
    void toast(const QString& title, const QString& body, std::function<void()> onClick) override {
        shown.append({title, body});
        clicks.append(onClick);
    }
    QList<QPair<QString, QString>> shown;
    QList<std::function<void()>> clicks;
};

// The kind is one that can be muted. The time is the real one, not the rig's clock, so tests using
// these rows rely on their order in the list.
AppNotification row(const QString& id, const QString& title, bool read = false) {
    return AppNotification{id, "stop_long", title, "b", {}, false, QDateTime::currentDateTime(),
                           read ? std::optional(QDateTime::currentDateTime()) : std::nullopt, std::nullopt};
}

// The service holds references to the members above it and must stay last: it is built after them
// and destroyed before them. The clock captures this, so a Rig must not be copied or moved.
struct Rig {
    FakeScheduler scheduler;
    FakeSource source;
    FakeToasts toasts;
    QDateTime epoch = QDateTime(QDate(2026, 3, 2), QTime(8, 0));
    // Wall time follows the virtual scheduler: after an advance of 31 minutes it reads 08:31.
    std::function<QDateTime()> clock = [this] { return epoch.addMSecs(scheduler.now().count()); };
    NotificationService service{source, &toasts, scheduler, clock};
};

TEST(NotificationService, TheFirstReadPopsNothingAndLaterOnesPopTheThreeNewest) {
    Rig r;
    r.source.rows = {row("old", "Old")};
    // The first read happens within follow(). Its rows are listed but count as already known, so
    // signing in does not bring a flood of toasts.
    r.service.follow(QString("u1"));
    EXPECT_EQ(r.service.items.get().size(), 1);
    EXPECT_TRUE(r.toasts.shown.isEmpty());
    // Newest first: five new unread rows, one new row already read, and the one known from the
    // first read.
    r.source.rows = {row("n5", "Five"), row("n4", "Four"), row("n3", "Three"), row("n2", "Two"),
                     row("n1", "One"), row("read", "Read", true), row("old", "Old")};
    r.source.onChange();
    ASSERT_EQ(r.toasts.shown.size(), 3);
    EXPECT_EQ(r.toasts.shown[0].first, "Five");
    EXPECT_EQ(r.toasts.shown[2].first, "Three");
    // The five new rows and the old one; the row with a read time is left out.
    EXPECT_EQ(r.service.unread(), 6);
    AppNotification opened;
    r.service.onOpen = [&](const AppNotification& n) { opened = n; };
    r.toasts.clicks[0]();
    EXPECT_EQ(opened.id, "n5");
    EXPECT_TRUE(r.source.marked.isEmpty());  // a click does not mark it read
    // The same rows again. Two and One, which were over the limit of three, do not pop late
    // either.
    r.source.onChange();
    EXPECT_EQ(r.toasts.shown.size(), 3);  // nothing new
}

TEST(NotificationService, TheFirstTwoKindsCannotBeMuted) {
    Rig r;
    r.service.follow(QString("u1"));
    // Caught by hand because the message is checked too; FAIL() ends the test if nothing was
    // thrown.
    try {
        r.service.setMuted("missing_hour", true);
        FAIL();
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "missing_hour cannot be muted");
    }
    EXPECT_THROW(r.service.setMuted("refused_capture", true), ArgumentError);
    // An unknown kind is refused as well, so a misspelt one raises an error instead of being
    // stored.
    EXPECT_THROW(r.service.setMuted("no_such_kind", true), ArgumentError);
    r.service.setMuted("stop_long", true);
    // FakeSource does not add the kind to mutedKinds, so the set seen here is the service's own
    // update and not a second read.
    EXPECT_TRUE(r.service.muted.get().contains("stop_long"));
    EXPECT_EQ(NotificationKind::all().size(), 9);
}

TEST(NotificationService, FromJsonReadsARow) {
    // The fallback for a row without a creation time, as the last line of this test checks.
    const QDateTime now(QDate(2026, 1, 1), QTime(0, 0));
    const auto n = AppNotification::fromJson(
        QJsonObject{{"id", "a"}, {"kind", "stop_long"}, {"title", "T"}, {"body", "B"},
                    {"link", QJsonObject{{"to", "logsheet"}}}, {"urgent", "true"},
                    {"created_at", "2026-03-02T06:00:00Z"}, {"read_at", "garbage"}},
        now);
    EXPECT_EQ(n.link.value("to").toString(), "logsheet");
    EXPECT_FALSE(n.urgent);  // only the value true counts
    EXPECT_EQ(n.createdAt.toUTC(), QDateTime(QDate(2026, 3, 2), QTime(6, 0), Qt::UTC));
    EXPECT_FALSE(n.readAt.has_value());
    EXPECT_EQ(AppNotification::fromJson(QJsonObject{{"id", "b"}}, now).createdAt, now);
}

TEST(SupabaseNotificationSource, MutesGoStraightToTheServerAndReadsAndMarksThroughTheQueue) {
    // Two clients again: one that may keep requests for later, one that reaches the server
    // directly.
    fakes::FakeHttpClient queued, straight;
    FixedSession session("u1", "tok");
    SupabaseNotificationSource source(queued, session, "http://backend/", "anon", nullptr, &straight);
    queued.rule = [](const HttpRequest&) { return HttpResult::answer(200, "[]"); };
    source.recent("u1", [](QList<AppNotification>, QString) {});
    source.mutes("u1", [](QSet<QString>, QString) {});
    source.markRead({"a"}, QDateTime(QDate(2026, 3, 5), QTime(8, 0), Qt::UTC), [](QString) {});
    // Two reads and one mark, in call order, so index 2 is the request of markRead().
    ASSERT_EQ(queued.sent.size(), 3);
    EXPECT_EQ(queued.sent[2].method, "PATCH");
    EXPECT_TRUE(straight.sent.isEmpty());

    // Muting and unmuting: the server's answer, or the failure, at once.
    struct Case {
        bool mute;
        HttpResult answer;
        QByteArray method;
        bool fails;
    } cases[] = {
        {true, HttpResult::answer(201), "POST", false},
        {false, HttpResult::answer(204), "DELETE", false},
        {true, fakes::FakeHttpClient::thrown(), "POST", true},
        {false, HttpResult::answer(503, R"({"message":"down"})"), "DELETE", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.constData());
        straight.script = {c.answer};
        // Starts out empty, so a value proves that the callback ran before setMuted() returned. An
        // empty string then means success, any other text is the failure.
        std::optional<QString> error;
        source.setMuted("u1", "stop_long", c.mute, [&](QString e) { error = e; });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(!error->isEmpty(), c.fails) << error->toStdString();
        EXPECT_EQ(straight.sent.last().method, c.method);
        EXPECT_TRUE(straight.sent.last().url.toString().startsWith("http://backend/rest/v1/notification_mutes"));
        EXPECT_EQ(straight.sent.last().header("Authorization"), "Bearer tok");
    }
    EXPECT_EQ(queued.sent.size(), 3) << "no mute went into the queue";
}

TEST(NotificationService, MarkAllReadLeavesTheLocalNoticeUnread) {
    Rig r;
    r.source.rows = {row("a", "A")};
    r.service.follow(QString("u1"));
    r.service.markAllRead();
    EXPECT_EQ(r.source.marked, QStringList{"a"});
    // The source still holds the row as unread, so the count of 0 comes from the service applying
    // the mark itself.
    EXPECT_EQ(r.service.unread(), 0);
}

TEST(NotificationService, FreshWritesAtStartUpAreNotANotSendingNotice) {
    Rig r;
    FakeSyncStore store;
    FakeSessionControl session;
    SyncService sync({&store, &session, &r.scheduler, r.clock, {}, {}, [] { return std::chrono::seconds(60); }});
    sync.init();
    store.pending = 2;
    // The oldest write has waited one minute, far below the 30 minutes that make a notice.
    store.oldest = r.clock().addSecs(-60);
    // The service is attached first, so that the change of sync.pending below reaches it.
    r.service.init(&sync);
    sync.pending = 2;  // no sweep yet: lastSync is none
    EXPECT_TRUE(r.service.items.get().isEmpty());
    EXPECT_TRUE(r.toasts.shown.isEmpty());
}

TEST(NotificationService, WritesWaiting30MinutesMakeTheNoticeOncePerEpisode) {
    Rig r;
    FakeSyncStore store;
    FakeSessionControl session;
    SyncService sync({&store, &session, &r.scheduler, r.clock, {}, {}, [] { return std::chrono::seconds(60); }});
    sync.init();
    // Runs while nothing is waiting, and so fixes the time that the notice quotes later.
    sync.syncNow();  // lastSync: 08:00
    r.service.init(&sync);
    store.pending = 2;
    // The wait starts at 08:00; at 08:31 it has passed the limit of 30 minutes.
    store.oldest = r.clock();
    sync.pending = 2;
    EXPECT_TRUE(r.service.items.get().isEmpty());
    r.scheduler.advance(31min);
    ASSERT_FALSE(r.service.items.get().isEmpty());
    // A copy, since the list behind it changes further down.
    const AppNotification notice = r.service.items.get().first();
    EXPECT_EQ(notice.id, "local:not_sending");
    EXPECT_EQ(notice.title, "This device is not sending");
    EXPECT_EQ(notice.body, "2 captures waiting, nothing sent since 08:00. They are safe here; check the connection.");
    EXPECT_TRUE(notice.urgent);
    EXPECT_EQ(r.toasts.shown.size(), 1);
    // Still the same episode: the notice stays in the list and does not pop a second time.
    r.scheduler.advance(5min);
    EXPECT_EQ(r.toasts.shown.size(), 1);
    EXPECT_EQ(r.service.unread(), 1);
    r.service.markAllRead();
    // The notice reports a state and not an event, so marking everything read leaves it counted
    // until the writes have gone out.
    EXPECT_EQ(r.service.unread(), 1);
    store.pending = 1;
    // The text follows the count at once, without any time passing, and changes to the singular.
    sync.pending = 1;
    EXPECT_EQ(r.service.items.get().first().body,
              "1 capture waiting, nothing sent since 08:00. They are safe here; check the connection.");
    store.pending = 0;
    store.oldest.reset();
    // With nothing waiting the episode is over and the notice goes by itself.
    sync.pending = 0;
    EXPECT_TRUE(r.service.items.get().isEmpty());
}

}  // namespace
}  // namespace qrd::test
