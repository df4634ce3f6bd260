#pragma once
// The one offline-first repository of the program: the local mirror (one
// SQLite file per environment) in front of the backend, with the request
// queue under every write. configure() builds it once at start-up; every
// reader and writer reaches it through instance(). Everything runs on the UI
// thread.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/env.h"
#include "app/data/db/database_factory_io.h"
#include "app/data/offline_request_queue.h"
#include "app/data/remote_provider.h"
#include "app/data/store_paths.h"
#include "brick/db/migration.h"

namespace qrd {

class Preferences;

// What configure() builds the repository from. Every part left empty takes
// the program's own: the platform's application-support folder, the selected
// environment, the platform database factory, a dormant queue and no backend.
struct RepositorySetup {
    QString supportDirectory;
    std::optional<EnvValues> env;
    Preferences* preferences = nullptr;
    std::shared_ptr<DatabaseFactory> factory;
    RequestQueueMaker makeQueue;
    std::shared_ptr<RemoteProvider> remote;
};

class AppRepository : public QObject {
    Q_OBJECT
public:
    // Builds the repository: the guard stamp is checked before any store is
    // opened, then the queue file, then the mirror with its migrations. A
    // second call while configured does nothing.
    static void configure(RepositorySetup setup = {});
    static bool isConfigured();
    // The configured repository; a StateError before configure().
    static AppRepository& instance();
    // Empties the mirror and the in-memory cache; the queue and its waiting
    // writes are not touched. Does nothing when nothing is configured.
    static void resetLocalCache();
    // Stops the queue and closes both stores; configure() may run again.
    static void close();

    // Checks the guard stamp "<env> <backend url>" against the guard file, or
    // writes it when there is no guard file and no store to protect. Throws
    // StateError on a mismatch.
    static void checkGuardStamp(const StorePaths& paths, const EnvValues& env);

    ~AppRepository() override;

    const StorePaths& paths() const { return paths_; }
    const EnvValues& env() const { return env_; }
    Preferences* preferences() const { return preferences_; }
    DatabaseFactory& factory() const { return *factory_; }
    SqliteDb& mirrorDb() { return mirror_; }
    OfflineRequestQueue& queue() { return *queue_; }
    RemoteProvider* remote() const { return remote_.get(); }

    void startQueue() { queue_->start(); }
    void stopQueue() { queue_->stop(); }
    int pendingWriteCount() { return queue_->pendingCount(); }

signals:
    // A mirror table's rows changed through the repository.
    void tableChanged(const QString& mirrorTable);
    // The mirror was emptied: every live query must read again.
    void mirrorReset();

private:
    AppRepository(RepositorySetup setup, std::shared_ptr<DatabaseFactory> factory, StorePaths paths,
                  EnvValues env);
    void openStores();
    void emptyMirror();
    void clearCache();

    std::shared_ptr<DatabaseFactory> factory_;
    StorePaths paths_;
    EnvValues env_;
    Preferences* preferences_;
    RequestQueueMaker makeQueue_;
    std::shared_ptr<RemoteProvider> remote_;
    const std::vector<Migration>* migrations_ = nullptr;
    std::unique_ptr<OfflineRequestQueue> queue_;
    SqliteDb mirror_;
};

}  // namespace qrd
