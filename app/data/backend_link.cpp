/*
 * Completes a setup with a REST provider and a queue maker; the provider gets its client only when
 * that maker runs and opens the queue file.
 */
#include "app/data/backend_link.h"

#include "app/data/services/shift_gateway.h"

namespace qrd {

RepositorySetup withBackend(RepositorySetup setup, const EnvValues& env, BackendLink link) {
    auto provider = std::make_shared<RefusalRecordingProvider>(env.supabaseUrl);
    setup.env = env;
    setup.remote = provider;
    // Captures by value because the maker runs after this function returns; the objects that link
    // points to must still exist then.
    setup.makeQueue = [provider, env, link](DatabaseFactory& factory, const QString& path) {
        std::unique_ptr<HttpClient> transport =
            link.transport ? link.transport() : std::make_unique<NetworkHttpClient>();
        auto queue = std::make_unique<RequestQueue>(factory.open(path), std::move(transport),
                                                    link.scheduler ? *link.scheduler : Scheduler::system(),
                                                    link.session, env.supabaseUrl, env.supabaseAnonKey, link.notes,
                                                    link.interval);
        ShiftGateway::instance().watch(*queue);
        // Must precede the move below, which leaves queue null.
        provider->setClient(queue.get(), &queue->direct(), queue.get());
        return std::unique_ptr<OfflineRequestQueue>(std::move(queue));
    };
    return setup;
}

}  // namespace qrd
