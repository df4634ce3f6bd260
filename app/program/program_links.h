#pragma once
// What the program's long-lived services share and what stands between
// them: the session relay the request queue reads before the session
// service exists, the refusal relay in front of the sync service, the
// direct client for sign-in calls, the health probe's client, the realtime
// socket and link, the stored session's file, and the updater runtime. One
// instance lives in the registry for the whole run, put there before the
// services that use it, so it goes after them.
#include <QObject>
#include <memory>

#include "app/data/http_client.h"
#include "app/data/repository_release_note_source.h"
#include "app/data/services/phoenix_link.h"
#include "app/data/services/realtime_service.h"
#include "app/data/services/realtime_socket.h"
#include "app/data/services/session_relay.h"
#include "app/data/services/session_store.h"
#include "app/data/services/sync_service.h"
#include "app/data/services/updater_runtime.h"

namespace qrd {

class Registry;

class ProgramLinks final : public QObject {
    Q_OBJECT
public:
    // The health probe gives up after this long.
    static constexpr int kProbeTimeoutMs = 3000;

    // The registry's instance, made and registered on first use.
    static ProgramLinks& of(Registry& registry);

    ProgramLinks(const QString& backendUrl, const QString& publicKey, const QString& sessionFile,
                 const QString& installedVersion);
    ~ProgramLinks() override;

    SessionRelay session;
    RefusalRelay refusals;
    NetworkHttpClient direct;  // sign-in calls go straight to the server
    std::shared_ptr<HttpClient> probe;
    // Over the program's repository, made once it is configured.
    std::unique_ptr<RepositorySyncStore> syncStore;
    FileSessionStore sessionStore;
    std::unique_ptr<RepositoryReleaseNoteSource> releaseNotes;
    ReleaseIndexRuntime updater;

    // The realtime link, made on first use.
    PhoenixLink& phoenix();
    RealtimeService& realtime();

private:
    QString backendUrl_, publicKey_;
    std::unique_ptr<QtRealtimeSocket> socket_;
    std::unique_ptr<PhoenixLink> phoenix_;
    std::unique_ptr<RealtimeService> realtime_;
};

}  // namespace qrd
