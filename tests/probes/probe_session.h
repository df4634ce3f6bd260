#pragma once
// What the logsheet probes share: a repository over a folder against the
// backend with every request tagged for the test's fault rules, and the
// given user signed in without a sign-in call, holding rights at one site.
#include <QByteArray>
#include <QSet>
#include <QString>
#include <chrono>
#include <cstdio>

#include "app/core/env.h"
#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/backend_link.h"
#include "app/data/services/auth_service.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "support/scoped_http_client.h"

namespace qrd::probe {

// Nobody signs in over the network here: the session is the one given.
class NoAuth final : public HttpClient {
public:
    void send(HttpRequest, Done done) override {
        done(HttpResult::thrown(TransportError::Kind::socket, QStringLiteral("not used")));
    }
};

// One line on standard output, at once.
inline void say(const QByteArray& line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class Session {
public:
    Session(const QString& user, const QString& token) : session_(user, token), user_(user) {}
    ~Session() {
        Registry::instance().remove<ShellController>({}, true);
        Registry::instance().remove<AuthService>({}, true);
        AppRepository::close();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The repository over the folder, against the backend at url.
    AppRepository& open(const QString& folder, const QString& url, const QString& key, const QString& tag,
                        std::chrono::milliseconds interval) {
        EnvValues env;
        env.appEnv = QStringLiteral("e2e");
        env.supabaseUrl = url;
        env.supabaseAnonKey = key;
        BackendLink link;
        link.session = &session_;
        link.interval = interval;
        link.transport = [tag] { return std::make_unique<test::ScopedHttpClient>(tag.toUtf8()); };
        RepositorySetup setup;
        setup.supportDirectory = folder;
        AppRepository::configure(withBackend(setup, env, link));
        return AppRepository::instance();
    }
    // The user signed in with the rights at the site; the shell reads the
    // clock given (the system's when none).
    void signIn(const QString& siteId, const QSet<QString>& rights, LocalClock clock = {}) {
        AuthSetup authSetup;
        authSetup.auth = &noAuth_;
        auto& auth = Registry::instance().put<AuthService>(std::make_unique<AuthService>(std::move(authSetup)));
        AppUser me;
        me.id = user_;
        me.email = QStringLiteral("probe@kestrel.test");
        auth.user = me;
        auth.permissions = rights;
        auth.permissionsBySite = SitePermissions{{siteId, rights}};
        ShellPorts ports;
        ports.tickClock = false;
        ports.clock = std::move(clock);
        Registry::instance().put<ShellController>(std::make_unique<ShellController>(std::move(ports)));
    }

private:
    FixedSession session_;
    NoAuth noAuth_;
    QString user_;
};

}  // namespace qrd::probe
