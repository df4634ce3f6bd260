#pragma once
// Wires the backend under the repository: the REST provider over the request
// queue, the queue over its file and the chain, and the transport at the
// bottom (QNetworkAccessManager unless a test gives another).
#include <functional>
#include <memory>

#include "app/data/app_repository.h"
#include "app/data/http_client.h"
#include "app/data/refusal_recording_provider.h"
#include "app/data/request_queue.h"

namespace qrd {

struct BackendLink {
    SessionSource* session = nullptr;        // the session service
    RefusalNotes* notes = nullptr;           // the sync service
    std::function<std::unique_ptr<HttpClient>()> transport;  // empty: NetworkHttpClient
    Scheduler* scheduler = nullptr;                          // empty: the system scheduler
    std::chrono::milliseconds interval = RequestQueue::kInterval;
};

// The setup with the backend filled in for the given environment.
RepositorySetup withBackend(RepositorySetup setup, const EnvValues& env, BackendLink link);

}  // namespace qrd
