/*
 * Builds a working diesel controller in steps that feed each other: the started server names the
 * account, the account's token fills session_, and the repository link holds session_ by address.
 * The shell and the diesel controller share one registry, one fake scheduler and a clock that
 * reads now_ at each call, so changing now_ moves the time for both. A test acts through the
 * controller, waits with run(), and can check what was filed with rows(), which asks the backend
 * directly. TearDown drops the controller before it closes the repository.
 */
#pragma once
// The diesel controller over the real repository and request queue against a
// private local backend whose clock is pinned at 10:40 on Thursday 5 March
// 2026, signed in as the North Pit shift supervisor (capture and approve).
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/core/reactive/futures.h"
#include "app/data/app_repository.h"
#include "app/data/backend_link.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/shift_gateway.h"
#include "app/modules/diesel/controllers/diesel_controller.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "devserver/backend_client.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_scheduler.h"
#include "support/fixed_tz.h"
#include "support/private_devserver.h"
#include "support/wait_for.h"

namespace qrd::test {

inline const QString kDemoNow = QStringLiteral("2026-03-05T10:40:00+02:00");

class DieselOnlineFixture : public ::testing::Test {
protected:
    FixedTz tz_{"Africa/Johannesburg"};
    // tz_ is declared above and so is constructed first; toLocalTime() then converts in the fixed
    // zone and keeps 10:40, whatever zone the machine runs in.
    QDateTime now_ = QDateTime::fromString(kDemoNow, Qt::ISODate).toLocalTime();
    PrivateDevserver server_;
    std::unique_ptr<Backend> be_;
    QTemporaryDir dir_;
    FixedSession session_;
    QByteArray token_;
    QString user_;
    FakeScheduler scheduler_;
    Registry registry_;
    fakes::FakeHttpClient http_;
    std::unique_ptr<DieselController> c_;

    void SetUp() override {
        // If this fails, the test body is skipped but TearDown still runs; resetting the
        // controller pointer, empty at that point, does nothing.
        ASSERT_TRUE(server_.start({QStringLiteral("--demo-now"), kDemoNow}));
        be_ = std::make_unique<Backend>(server_.info);
        const QJsonObject sup = server_.info.account("shift_supervisor", "KESTREL", "NPIT");
        token_ = be_->token(sup["email"].toString());
        user_ = sup["id"].toString();
        session_.set(user_, QString::fromUtf8(token_));

        EnvValues env;
        env.appEnv = QStringLiteral("e2e");
        env.supabaseUrl = server_.info.url;
        env.supabaseAnonKey = server_.info.publicKey;
        BackendLink link;
        link.session = &session_;
        link.interval = std::chrono::milliseconds(100);
        RepositorySetup setup;
        setup.supportDirectory = dir_.path();
        AppRepository::configure(withBackend(setup, env, link));

        ShellPorts ports;
        ports.scheduler = &scheduler_;
        ports.clock = [this] { return now_; };
        ports.tickClock = false;
        registry_.put<ShellController>(std::make_unique<ShellController>(ports));
        AuthSetup auth;
        auth.auth = &http_;
        auth.scheduler = &scheduler_;
        auto& a = registry_.put<AuthService>(std::make_unique<AuthService>(auth));
        AppUser u;
        u.id = user_;
        u.email = sup["email"].toString();
        // User and rights are written straight into the service, so this setup needs no sign-in
        // through http_.
        a.user = u;
        a.permissionsBySite = SitePermissions{
            {kNorthPit, {QStringLiteral("logsheet.capture"), QStringLiteral("logsheet.approve"), QStringLiteral("shift.open")}}};

        DieselControllerOptions o;
        o.registry = &registry_;
        o.scheduler = &scheduler_;
        o.clock = [this] { return now_; };
        o.readPreference = false;
        c_ = std::make_unique<DieselController>(std::move(o));
        load();
    }
    void TearDown() override {
        c_.reset();
        AppRepository::close();
    }

    void load() { ASSERT_TRUE(waitFor(c_->load().then([] { return true; }), 30000)); }
    // False means either that the future was not done within 30 seconds or that it finished with
    // false.
    bool run(QFuture<bool> f) {
        if (!waitFor(f, 30000)) return false;
        return f.result();
    }
    QJsonArray rows(const QString& path) { return be_->get(path, token_).rows(); }
};

}  // namespace qrd::test
