/*
 * Stands in for three shell ports and the preferences store, each fake independent of the others.
 * Permissions and sync state are set by the test and read back through the const interface, while
 * shown messages are kept in call order. Changing a permission only alters later answers, since
 * FakePermissions holds no observable to notify with.
 */
#pragma once
// Fakes of what the shell needs of the session, sync and message services.
#include <QList>
#include <QSet>
#include <QString>
#include <chrono>
#include <stdexcept>

#include "app/core/preferences.h"
#include "app/modules/shell/shell_ports.h"

namespace qrd::test {

class FakePermissions final : public PermissionSource {
public:
    explicit FakePermissions(QSet<QString> permissions = {}, bool orgWide = false)
        : permissions_(std::move(permissions)), orgWide_(orgWide) {}
    // Org-wide scope is not consulted: a name that was not granted stays refused even when
    // isOrgWide() is true.
    bool can(const QString& permission) const override { return permissions_.contains(permission); }
    bool isOrgWide() const override { return orgWide_; }

    void grant(const QString& permission) { permissions_.insert(permission); }
    void revoke(const QString& permission) { permissions_.remove(permission); }
    void setOrgWide(bool orgWide) { orgWide_ = orgWide; }

private:
    QSet<QString> permissions_;
    bool orgWide_;
};

class FakeSyncStatus final : public SyncStatusSource {
public:
    const Observable<sync::SyncState>& state() const override { return state_; }
    const Observable<int>& pending() const override { return pending_; }
    // Public so a test can set them; state() and pending() return references to these same
    // objects, so watchers see the change.
    Observable<sync::SyncState> state_{sync::SyncState::offline};
    Observable<int> pending_{0};
};

struct ShownMessage {
    QString title;
    QString text;
    std::chrono::milliseconds duration;
    bool operator==(const ShownMessage&) const = default;
};

class RecordingMessageSink final : public MessageSink {
public:
    void show(const QString& title, const QString& text, std::chrono::milliseconds duration) override {
        shown.append({title, text, duration});
    }
    QList<ShownMessage> shown;
};

// A preferences store whose every read and write fails.
class BrokenPreferences final : public Preferences {
public:
    std::optional<QString> string(const QString&) const override { throw std::runtime_error("store locked"); }
    void setString(const QString&, const QString&) override { throw std::runtime_error("store locked"); }
    void remove(const QString&) override { throw std::runtime_error("store locked"); }
};

}  // namespace qrd::test
