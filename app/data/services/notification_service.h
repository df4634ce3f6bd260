#pragma once
// The signed-in user's notifications: the backend's rows of "notifications",
// read when the user changes and whenever the user's channel reports a
// change; the unread count; read marks; muted kinds; a desktop notification
// for new ones (at most three a read, none on the first read after sign-in);
// and this device's own notice "This device is not sending".
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/reactive/observable.h"
#include "app/core/reactive/scheduler.h"
#include "app/data/http_client.h"
#include "app/data/services/phoenix_link.h"
#include "app/data/session_source.h"

namespace qrd {

class SyncService;

struct AppNotification {
    QString id, kind, title, body;
    QVariantMap link;
    bool urgent = false;
    QDateTime createdAt;
    std::optional<QDateTime> readAt, resolvedAt;

    static AppNotification fromJson(const QJsonObject& row, const QDateTime& now = QDateTime::currentDateTime());
    bool isUnread() const { return !readAt && !resolvedAt; }
    bool operator==(const AppNotification&) const = default;
};

struct NotificationKind {
    QString code, label;
    bool canMute = true;
    static const QList<NotificationKind>& all();
    static const NotificationKind* find(const QString& code);
};

// The backend side: reads, follows, marks and mutes, nothing else.
class NotificationSource {
public:
    template <class T>
    using Answer = std::function<void(T value, QString error)>;
    virtual ~NotificationSource() = default;
    virtual void recent(const QString& userId, Answer<QList<AppNotification>> done) = 0;
    virtual void mutes(const QString& userId, Answer<QSet<QString>> done) = 0;
    // Calls onChange on every change and every (re)subscription; answers
    // what stops following.
    virtual std::function<void()> listen(const QString& userId, std::function<void()> onChange) = 0;
    virtual void markRead(const QStringList& ids, const QDateTime& at, std::function<void(QString error)> done) = 0;
    virtual void setMuted(const QString& userId, const QString& kind, bool muted,
                          std::function<void(QString error)> done) = 0;
};

// The source over the backend's REST interface and realtime feed. Reads and
// read marks go through http (the request queue: a mark made offline reaches
// the server later); a mute goes through straight (none: http) and is
// answered by the server at once, so one refused is never sent later behind
// the user's back.
class SupabaseNotificationSource final : public NotificationSource {
public:
    SupabaseNotificationSource(HttpClient& http, const SessionSource& session, QString backendUrl, QString publicKey,
                               PhoenixLink* link = nullptr, HttpClient* straight = nullptr);
    void recent(const QString& userId, Answer<QList<AppNotification>> done) override;
    void mutes(const QString& userId, Answer<QSet<QString>> done) override;
    std::function<void()> listen(const QString& userId, std::function<void()> onChange) override;
    void markRead(const QStringList& ids, const QDateTime& at, std::function<void(QString error)> done) override;
    void setMuted(const QString& userId, const QString& kind, bool muted, std::function<void(QString error)> done) override;

private:
    void call(QByteArray method, const QString& pathAndQuery, QByteArray body, QByteArray prefer,
              std::function<void(QByteArray body, QString error)> done, HttpClient* through = nullptr);
    HttpClient& http_;
    HttpClient& straight_;
    const SessionSource& session_;
    QString base_, key_;
    PhoenixLink* link_;
};

// Where desktop notifications go (the tray).
class ToastPort {
public:
    virtual ~ToastPort() = default;
    virtual void toast(const QString& title, const QString& body, std::function<void()> onClick) = 0;
};

class NotificationService : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    static constexpr int kMaxRows = 60;
    static constexpr int kMaxPops = 3;
    static constexpr std::chrono::milliseconds kCheck{60000};
    static constexpr int kNotSendingMinutes = 30;
    static inline const QString kNotSendingId = QStringLiteral("local:not_sending");

    NotificationService(NotificationSource& source, ToastPort* toasts, Scheduler& scheduler = Scheduler::system(),
                        Clock clock = {});
    ~NotificationService() override;

    Observable<QList<AppNotification>> items;
    Observable<QSet<QString>> muted;
    // What opens a notification's target (the notifications panel's).
    std::function<void(const AppNotification&)> onOpen;

    // Starts the check timer and follows the sync service's pending count.
    NotificationService& init(SyncService* sync = nullptr);
    // The session's user changed (none: signed out).
    void follow(const std::optional<QString>& userId);
    void refresh();
    int unread() const;
    void markRead(const QList<AppNotification>& notifications);
    void markAllRead() { markRead(items.get()); }
    void open(const AppNotification& notification);
    // Fails with an ArgumentError for a kind that may not be muted.
    void setMuted(const QString& kind, bool muted, std::function<void(QString error)> done = {});
    void checkSending();
    void onClose();

private:
    void pop(const AppNotification& n);
    QList<AppNotification> withNotice(QList<AppNotification> rows) const;

    NotificationSource& source_;
    ToastPort* toasts_;
    Scheduler& scheduler_;
    Clock clock_;
    SyncService* sync_ = nullptr;
    std::optional<QString> user_;
    std::function<void()> unlisten_;
    QSet<QString> seen_;
    bool priming_ = true;
    bool popped_ = false;
    std::optional<AppNotification> notice_;
    std::optional<Scheduler::TimerId> timer_;
    std::shared_ptr<std::function<void()>> tick_;
    QMetaObject::Connection pendingWatch_;
    quint64 generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qrd
