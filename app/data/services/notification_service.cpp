/*
 * Keeps the signed-in user's notifications current and warns when this device has stopped sending
 * its captures. The source reads and writes rows over HTTP and reports live changes through a
 * channel; each change makes the service read the whole list again, and rows it has not seen
 * before pop up as toasts. A separate check, run by a timer and on changes of the pending count,
 * puts a local notice at the head of the same list. `generation_` marks answers meant for an
 * earlier user, and `alive_` those that come after the service has ended.
 */
#include "app/data/services/notification_service.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include "app/core/reactive/guard.h"
#include "app/records/enums.h"
#include "app/data/services/sync_service.h"

namespace qrd {

namespace {
void note(const QString& line) { qDebug().noquote() << line; }

// Tries the form with milliseconds first, then plain ISO. Anything else, JSON null included, gives
// none, which for `readAt` and `resolvedAt` means that it has not happened.
std::optional<QDateTime> localTime(const QJsonValue& v) {
    if (!v.isString()) return std::nullopt;
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(v.toString(), Qt::ISODate);
    if (!t.isValid()) return std::nullopt;
    return t.toLocalTime();
}

// Encodes characters that have a meaning in a query or a list: "a,b" becomes "a%2Cb" and stays one
// value.
QString enc(const QString& v) { return QString::fromUtf8(QUrl::toPercentEncoding(v)); }
}  // namespace

AppNotification AppNotification::fromJson(const QJsonObject& row, const QDateTime& now) {
    AppNotification n;
    n.id = row.value("id").toString();
    n.kind = row.value("kind").toString();
    n.title = row.value("title").toString();
    n.body = row.value("body").toString();
    n.link = row.value("link").toObject().toVariantMap();
    n.urgent = row.value("urgent").isBool() && row.value("urgent").toBool();
    // A row without a readable time is dated `now`, so the field always holds a time to show.
    n.createdAt = localTime(row.value("created_at")).value_or(now);
    n.readAt = localTime(row.value("read_at"));
    n.resolvedAt = localTime(row.value("resolved_at"));
    return n;
}

const QList<NotificationKind>& NotificationKind::all() {
    static const QList<NotificationKind> kinds{
        {"missing_hour", "An hour with nothing captured", false},
        {"refused_capture", "Captures the server refused", false},
        {"readings_opening", "Opening meter readings owed", true},
        {"readings_closing", "Closing meter readings owed", true},
        {"ready_for_approval", "A shift ready for approval", true},
        {"stop_whole_pit", "The whole pit stopped", true},
        {"stop_long", "A machine down over 30 minutes", true},
        {"stop_engineering", "An engineering stop", true},
        {"stop_open_at_end", "A machine still down at hand-over", true},
    };
    return kinds;
}

// The pointer leads into the static list of all(), so it stays valid for the rest of the run. An
// unknown code gives null, which setMuted() treats as a kind that cannot be muted.
const NotificationKind* NotificationKind::find(const QString& code) {
    for (const auto& k : all()) {
        if (k.code == code) return &k;
    }
    return nullptr;
}

// ---- the backend source ----

SupabaseNotificationSource::SupabaseNotificationSource(HttpClient& http, const SessionSource& session,
                                                       QString backendUrl, QString publicKey, PhoenixLink* link,
                                                       HttpClient* straight)
    : http_(http),
      straight_(straight ? *straight : http),
      session_(session),
      base_(std::move(backendUrl)),
      key_(std::move(publicKey)),
      link_(link) {
    while (base_.endsWith(QLatin1Char('/'))) base_.chop(1);
}

// Calls `done` with the body and an empty error on success, or with an empty body and a non-empty
// error otherwise. Callers tell the two apart by the error alone, so each failure path here has to
// supply some text.
void SupabaseNotificationSource::call(QByteArray method, const QString& pathAndQuery, QByteArray body,
                                      QByteArray prefer, std::function<void(QByteArray, QString)> done,
                                      HttpClient* through) {
    HttpRequest r;
    r.method = std::move(method);
    r.url = QUrl(base_ + pathAndQuery);
    r.setHeader("apikey", key_.toUtf8());
    const QString token = session_.accessToken();
    // Without a session token the public key takes its place as the bearer.
    r.setHeader("Authorization", "Bearer " + (token.isEmpty() ? key_ : token).toUtf8());
    if (!body.isEmpty()) r.setHeader("Content-Type", "application/json");
    if (!prefer.isEmpty()) r.setHeader("Prefer", prefer);
    r.body = std::move(body);
    (through ? *through : http_).send(std::move(r), [done](HttpResult result) {
        if (!result.answered()) return done({}, result.error.isEmpty() ? QStringLiteral("no answer") : result.error);
        if (result.status() >= 300) {
            const QJsonObject o = QJsonDocument::fromJson(result.response->body).object();
            const QString message = o.value("message").toString();
            // trimmed() removes the trailing space when the server sent no message: a bare 503
            // gives "503".
            return done({}, QStringLiteral("%1 %2").arg(result.status()).arg(message).trimmed());
        }
        done(result.response->body, QString());
    });
}

// Rows come newest first and are cut at kMaxRows, so the limit drops the oldest. refresh() relies
// on this order when it picks which rows to pop.
void SupabaseNotificationSource::recent(const QString& userId, Answer<QList<AppNotification>> done) {
    call("GET",
         QStringLiteral("/rest/v1/notifications?select=*&user_id=eq.%1&order=created_at.desc.nullslast&limit=%2")
             .arg(enc(userId))
             .arg(NotificationService::kMaxRows),
         {}, {}, [done](QByteArray body, QString error) {
             QList<AppNotification> rows;
             if (error.isEmpty()) {
                 for (const auto& v : QJsonDocument::fromJson(body).array()) rows.append(AppNotification::fromJson(v.toObject()));
             }
             done(rows, error);
         });
}

void SupabaseNotificationSource::mutes(const QString& userId, Answer<QSet<QString>> done) {
    call("GET", QStringLiteral("/rest/v1/notification_mutes?select=kind&user_id=eq.%1").arg(enc(userId)), {}, {},
         [done](QByteArray body, QString error) {
             QSet<QString> kinds;
             // After an error the body is empty, so the loop adds nothing and the error goes out
             // with an empty set.
             for (const auto& v : QJsonDocument::fromJson(body).array()) kinds.insert(v.toObject().value("kind").toString());
             done(kinds, error);
         });
}

std::function<void()> SupabaseNotificationSource::listen(const QString& userId, std::function<void()> onChange) {
    // Without a link the caller still gets a function it can call, one that does nothing.
    if (!link_) return [] {};
    const QString topic = QStringLiteral("qrd-notes:") + userId;
    const QString filter = QStringLiteral("user_id=eq.") + userId;
    QJsonArray changes{PhoenixLink::change("INSERT", "notifications", filter),
                       PhoenixLink::change("UPDATE", "notifications", filter)};
    // The returned function captures this copy and the topic instead of `this`, so it does not
    // need the source any more; the link itself must still exist when it is called.
    PhoenixLink* link = link_;
    link->join(
        topic, changes, session_.accessToken(),
        [onChange](PhoenixLink::Status status, const QString& error) {
            // Each successful join counts as a change, so the list is read again and picks up rows
            // that arrived before the channel was listening.
            if (status == PhoenixLink::Status::subscribed) return onChange();
            if (status != PhoenixLink::Status::closed)
                note(QStringLiteral("notifications channel: ") + (error.isEmpty() ? QStringLiteral("timed out") : error));
        },
        [onChange](const QJsonObject&) { onChange(); });
    return [link, topic] { link->leave(topic); };
}

void SupabaseNotificationSource::markRead(const QStringList& ids, const QDateTime& at,
                                          std::function<void(QString)> done) {
    // With no ids there is nothing to update, so success is reported without a request.
    if (ids.isEmpty()) return done(QString());
    QStringList quoted;
    for (const auto& id : ids) quoted << enc(id);
    const QByteArray body = QJsonDocument(QJsonObject{{"read_at", at.toUTC().toString(Qt::ISODateWithMs)}})
                                .toJson(QJsonDocument::Compact);
    call("PATCH", QStringLiteral("/rest/v1/notifications?id=in.(%1)").arg(quoted.join(',')), body,
         "return=minimal", [done](QByteArray, QString error) { done(error); });
}

void SupabaseNotificationSource::setMuted(const QString& userId, const QString& kind, bool muted,
                                          std::function<void(QString)> done) {
    if (muted) {
        const QByteArray body =
            QJsonDocument(QJsonObject{{"user_id", userId}, {"kind", kind}}).toJson(QJsonDocument::Compact);
        // The conflict target with merge-duplicates turns a second mute of the same kind into an
        // update of the same row, not an error. Muting and unmuting both use `straight_`, which is
        // `http_` when no other client was given.
        call("POST", QStringLiteral("/rest/v1/notification_mutes?on_conflict=user_id,kind"), body,
             "resolution=merge-duplicates,return=minimal", [done](QByteArray, QString error) { done(error); },
             &straight_);
    } else {
        call("DELETE",
             QStringLiteral("/rest/v1/notification_mutes?user_id=eq.%1&kind=eq.%2").arg(enc(userId), enc(kind)), {},
             "return=minimal", [done](QByteArray, QString error) { done(error); }, &straight_);
    }
}

// ---- the service ----

NotificationService::NotificationService(NotificationSource& source, ToastPort* toasts, Scheduler& scheduler,
                                         Clock clock)
    : source_(source), toasts_(toasts), scheduler_(scheduler),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {}

// The callbacks hold copies of the shared pointer, so the flag outlives the service and they must
// test its value, not whether it still exists. It is cleared before onClose(), so anything that
// runs during the closing already sees it as false.
NotificationService::~NotificationService() {
    *alive_ = false;
    onClose();
}

NotificationService& NotificationService::init(SyncService* sync) {
    sync_ = sync;
    // A second init() replaces the running timer, so two chains of checks do not run side by side.
    if (timer_) scheduler_.cancel(*timer_);
    auto alive = alive_;
    // The function schedules itself again after each run. It holds itself only weakly, because a
    // strong copy would be a cycle that is never freed; `tick_` and the waiting timer are what
    // keep it alive.
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [this, alive, weak = std::weak_ptr<std::function<void()>>(tick)] {
        if (!*alive) return;
        guard(QStringLiteral("notifications"), [&] { checkSending(); });
        if (auto again = weak.lock()) timer_ = scheduler_.singleShot(kCheck, [again] { (*again)(); });
    };
    tick_ = tick;
    timer_ = scheduler_.singleShot(kCheck, [tick] { (*tick)(); });
    // A change of the pending count is checked at once, so the notice can go as soon as the queue
    // empties instead of at the next tick.
    if (sync_) pendingWatch_ = sync_->pending.watch(this, [this](int) { checkSending(); }, "notifications");
    return *this;
}

// Switches to another user, or to none. The old channel is left first, then the generation moves
// on and the per-user state is emptied, and only then do the new requests start, so that they
// carry the new generation.
void NotificationService::follow(const std::optional<QString>& userId) {
    if (userId == user_) return;
    if (unlisten_) unlisten_();
    unlisten_ = {};
    user_ = userId;
    ++generation_;
    seen_.clear();
    // The first list after a switch only fills `seen_`; without this, every old unread row would
    // pop up at sign-in.
    priming_ = true;
    // The notice about sending belongs to the device, not the user, so it stays through a switch
    // and while nobody is signed in.
    items = withNotice({});
    muted = QSet<QString>{};
    if (!user_) return;
    auto alive = alive_;
    unlisten_ = source_.listen(*user_, [this, alive] {
        if (*alive) refresh();
    });
    refresh();
    const quint64 generation = generation_;
    source_.mutes(*user_, [this, alive, generation](QSet<QString> kinds, QString error) {
        // An answer for the previous user would otherwise overwrite the set of the new one.
        if (!*alive || generation != generation_) return;
        if (!error.isEmpty()) return note(QStringLiteral("notification mutes: ") + error);
        muted = kinds;
    });
}

void NotificationService::refresh() {
    if (!user_) return;
    const quint64 generation = generation_;
    auto alive = alive_;
    source_.recent(*user_, [this, alive, generation](QList<AppNotification> rows, QString error) {
        if (!*alive) return;
        if (!error.isEmpty()) return note(QStringLiteral("notifications read: ") + error);
        if (generation != generation_) return;
        // Collected before the ids go into `seen_`; the other way round nothing would ever count
        // as new. If the first answer has five unread rows none pops, and a sixth in the next
        // answer pops alone.
        QList<AppNotification> fresh;
        for (const auto& n : rows) {
            if (!seen_.contains(n.id) && n.isUnread()) fresh.append(n);
        }
        for (const auto& n : rows) seen_.insert(n.id);
        // The server's rows replace the whole list, so the local notice has to be put back each
        // time.
        items = withNotice(rows);
        if (!priming_) {
            // Only the first kMaxPops new rows pop. The others are already in `seen_`, so they are
            // not made up for later and appear only in the list.
            for (qsizetype i = 0; i < fresh.size() && i < kMaxPops; ++i) pop(fresh[i]);
        }
        // Reached only after a good answer; a failed first read leaves the next one still priming.
        priming_ = false;
    });
}

QList<AppNotification> NotificationService::withNotice(QList<AppNotification> rows) const {
    if (notice_) rows.prepend(*notice_);
    return rows;
}

int NotificationService::unread() const {
    int n = 0;
    for (const auto& i : items.get()) n += i.isUnread() ? 1 : 0;
    return n;
}

void NotificationService::pop(const AppNotification& n) {
    if (!toasts_) return;
    auto alive = alive_;
    // The notification is captured by value because the toast may be clicked long after the list
    // has been replaced.
    toasts_->toast(n.title, n.body, [this, alive, n] {
        if (*alive && onOpen) onOpen(n);
    });
}

void NotificationService::markRead(const QList<AppNotification>& notifications) {
    QStringList ids;
    for (const auto& n : notifications) {
        // Rows already read keep their first time. Ids beginning with "local:" are never sent to
        // the server.
        if (!n.readAt && !n.id.startsWith(QLatin1String("local:"))) ids << n.id;
    }
    if (ids.isEmpty()) return;
    const QDateTime at = clock_();
    // The list shows the rows as read without waiting for the server. If the write fails it is
    // only logged, and the next successful refresh() brings back what the server holds.
    items.mutate([&](QList<AppNotification>& list) {
        for (auto& i : list) {
            if (ids.contains(i.id)) i.readAt = at;
        }
    });
    source_.markRead(ids, at, [](QString error) {
        if (!error.isEmpty()) note(QStringLiteral("notifications mark read: ") + error);
    });
}

void NotificationService::open(const AppNotification& notification) {
    markRead({notification});
    if (onOpen) onOpen(notification);
}

void NotificationService::setMuted(const QString& kind, bool mute, std::function<void(QString)> done) {
    const NotificationKind* k = NotificationKind::find(kind);
    // Thrown at once rather than passed to `done`, and for unmuting as well as muting.
    if (!k || !k->canMute) throw ArgumentError((kind + QStringLiteral(" cannot be muted")).toStdString());
    // With nobody signed in nothing is changed or sent, yet `done` still hears an empty error.
    if (!user_) {
        if (done) done(QString());
        return;
    }
    auto alive = alive_;
    source_.setMuted(*user_, kind, mute, [this, alive, kind, mute, done](QString error) {
        if (!*alive) return;
        // The set changes only after the server has accepted, so a failed change leaves it as it
        // was and the caller gets the error.
        if (error.isEmpty()) {
            muted.mutate([&](QSet<QString>& s) {
                if (mute) s.insert(kind);
                else s.remove(kind);
            });
        }
        if (done) done(error);
    });
}

void NotificationService::checkSending() {
    if (!sync_) return;
    const int pending = sync_->pending.get();
    const auto lastSync = sync_->lastSync.get();
    const auto oldest = sync_->oldestPendingAt();
    const QDateTime now = clock_();
    // Not sending: a write has waited 30 minutes or more. (Time since the
    // last sweep says nothing at start-up, when no sweep has run yet.)
    const bool stuck = pending >= 1 && oldest && oldest->secsTo(now) >= kNotSendingMinutes * 60;
    // The wait is compared in whole seconds: with 30 minutes the limit is 1800, so a write made at
    // 10:00:00 does not count at 10:29:59 and does at 10:30:00. An empty queue or an unknown
    // oldest time never counts.
    if (stuck) {
        AppNotification n;
        n.id = kNotSendingId;
        n.kind = QStringLiteral("not_sending");
        n.title = QStringLiteral("This device is not sending");
        // With 1 pending the text starts "1 capture waiting", with 3 "3 captures waiting". The
        // time of the last sync is added only when there has been one.
        QString body = QString::number(pending) + QStringLiteral(" capture") + (pending == 1 ? "" : "s") +
                       QStringLiteral(" waiting");
        if (lastSync) body += QStringLiteral(", nothing sent since ") + lastSync->toLocalTime().toString("HH:mm");
        body += QStringLiteral(". They are safe here; check the connection.");
        n.body = body;
        // The count in the text is renewed at each check, but the time stays that of the first
        // notice, so it shows when the trouble was noticed.
        n.createdAt = notice_ ? notice_->createdAt : now;
        n.urgent = true;
        notice_ = n;
        // The old notice is taken out before the new one goes in, so repeated checks leave exactly
        // one, at the head.
        items.mutate([&](QList<AppNotification>& list) {
            list.removeIf([](const AppNotification& i) { return i.id == kNotSendingId; });
            list.prepend(n);
        });
        // One toast for each stretch of not sending. `popped_` is cleared below once the device is
        // no longer stuck, so a later stretch pops again.
        if (!popped_) {
            popped_ = true;
            pop(n);
        }
        return;
    }
    popped_ = false;
    // The list is touched only if a notice was standing, so the regular checks leave it alone
    // while all is well.
    if (notice_) {
        notice_.reset();
        items.mutate([](QList<AppNotification>& list) {
            list.removeIf([](const AppNotification& i) { return i.id == kNotSendingId; });
        });
    }
}

// May run more than once, as the destructor calls it too: each handle is emptied after use, and
// disconnecting a connection that is already gone does nothing.
void NotificationService::onClose() {
    if (unlisten_) unlisten_();
    unlisten_ = {};
    if (timer_) scheduler_.cancel(*timer_);
    timer_.reset();
    tick_.reset();
    QObject::disconnect(pendingWatch_);
}

}  // namespace qrd
