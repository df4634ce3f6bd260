#pragma once
// The repository as unit tests build it: a production install whose mirror
// and queue files live in a temporary folder, pointed at a backend address
// that is never reached (a fake provider answers, when one is given); or
// over the real request queue against a local backend.
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <chrono>
#include <functional>
#include <memory>

#include "app/core/env.h"
#include "app/data/app_repository.h"
#include "app/data/backend_link.h"
#include "app/data/remote_provider.h"
#include "fakes/fake_offline_queue.h"
#include "fakes/fake_remote_provider.h"

namespace qrd::testing {

inline const QString kTestBackendUrl = QStringLiteral("https://a.example.test");

// The setup over `directory`; `remote` may be null (no backend provider).
inline RepositorySetup testRepositorySetup(const QString& directory, std::shared_ptr<RemoteProvider> remote = {}) {
    RepositorySetup s;
    s.supportDirectory = directory;
    EnvValues env;
    env.appEnv = QStringLiteral("prod");
    env.supabaseUrl = kTestBackendUrl;
    s.env = env;
    s.remote = std::move(remote);
    return s;
}

// A queue maker that builds a FakeOfflineQueue and leaves it in `into`.
inline RequestQueueMaker fakeQueueInto(fakes::FakeOfflineQueue*& into) {
    return [&into](DatabaseFactory&, const QString&) {
        auto q = std::make_unique<fakes::FakeOfflineQueue>();
        into = q.get();
        return std::unique_ptr<OfflineRequestQueue>(std::move(q));
    };
}

// The repository over the real request queue and the backend at `url`, as
// the user of `session`; the queue tries again every 100 ms. An empty
// `transport` sends over the network.
inline void configureOnline(const QString& directory, const QString& url, const QString& publicKey,
                            SessionSource& session, std::function<std::unique_ptr<HttpClient>()> transport = {}) {
    EnvValues env;
    env.appEnv = QStringLiteral("e2e");
    env.supabaseUrl = url;
    env.supabaseAnonKey = publicKey;
    BackendLink link;
    link.session = &session;
    link.interval = std::chrono::milliseconds(100);
    link.transport = std::move(transport);
    RepositorySetup setup;
    setup.supportDirectory = directory;
    AppRepository::configure(withBackend(setup, env, link));
}

// A repository over a fake provider, configured for each test and closed
// after it.
class FakeRemoteRepositoryTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    std::shared_ptr<fakes::FakeRemoteProvider> remote_ = std::make_shared<fakes::FakeRemoteProvider>();
    void SetUp() override { AppRepository::configure(testRepositorySetup(dir_.path(), remote_)); }
    void TearDown() override { AppRepository::close(); }
};

}  // namespace qrd::testing
