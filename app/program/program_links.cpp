/*
 * Builds the shared links once per registry and the realtime chain only on demand. of() reads the
 * environment on its first call and registers the result; later calls return that same instance.
 * realtime() goes through phoenix(), which makes the socket and then the link, and the destructor
 * takes the chain down from the other end.
 */
#include "app/program/program_links.h"

#include <QCoreApplication>

#include "app/core/env.h"
#include "app/core/reactive/registry.h"
#include "app/core/release_version.h"
#include "app/data/store_paths.h"

namespace qrd {

ProgramLinks& ProgramLinks::of(Registry& registry) {
    if (auto* links = registry.tryFind<ProgramLinks>()) return *links;
    // Read only when the instance is made; a later change of environment does not reach an
    // instance already registered.
    const EnvValues& env = Env::current();
    const StorePaths paths = StorePaths::in(applicationSupportDirectory(), env.appEnv);
    return registry.put(std::make_unique<ProgramLinks>(env.supabaseUrl, env.supabaseAnonKey, paths.session,
                                                       release_version::installedOf(QCoreApplication::applicationVersion())),
                        Lifetime::permanent);
}

ProgramLinks::ProgramLinks(const QString& backendUrl, const QString& publicKey, const QString& sessionFile,
                           const QString& installedVersion)
    : probe(std::make_shared<NetworkHttpClient>(kProbeTimeoutMs)),
      sessionStore(sessionFile),
      updater(installedVersion),
      backendUrl_(backendUrl),
      publicKey_(publicKey) {}

ProgramLinks::~ProgramLinks() {
    // The service first, then the link it talks through, then the socket.
    if (realtime_) realtime_->stop();
    realtime_.reset();
    phoenix_.reset();
    socket_.reset();
}

PhoenixLink& ProgramLinks::phoenix() {
    if (!phoenix_) {
        // The link is built on a reference to the socket, so the socket has to exist first.
        socket_ = std::make_unique<QtRealtimeSocket>();
        phoenix_ = std::make_unique<PhoenixLink>(*socket_, Scheduler::system(),
                                                 PhoenixLink::endpointFor(backendUrl_, publicKey_));
    }
    return *phoenix_;
}

RealtimeService& ProgramLinks::realtime() {
    if (!realtime_) realtime_ = std::make_unique<RealtimeService>(phoenix(), session);
    return *realtime_;
}

}  // namespace qrd
