#pragma once
// The fleet pages' benchmarks sign in an organisation admin who may manage
// the fleet, with a session service that never reaches a server.
#include <memory>

#include "app/core/reactive/registry.h"
#include "app/data/http_client.h"
#include "app/data/services/auth_service.h"
#include "app/modules/fleet/controllers/fleet_controller.h"

namespace qrd::bench {

class NoCalls final : public HttpClient {
public:
    void send(HttpRequest, Done done) override { done(HttpResult{}); }
};

// Puts the session service into the registry with the admin signed in.
inline AuthService& signInFleetAdmin(Registry& registry, HttpClient& http, const QString& orgId) {
    AuthSetup setup;
    setup.auth = &http;
    auto& auth = registry.put<AuthService>(std::make_unique<AuthService>(setup));
    AppUser me;
    me.id = QStringLiteral("bench-admin");
    me.orgId = orgId;
    auth.user = me;
    auth.permissions = QSet<QString>{FleetController::kManage};
    auth.permissionsBySite = SitePermissions{{kOrgWide, {FleetController::kManage}}};
    return auth;
}

}  // namespace qrd::bench
