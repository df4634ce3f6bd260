// The installation's default site list against the demo mine of the local
// backend: every site a demo person works at must be one of the shell's
// choices, or each site-scoped page would find no site.
#include "app/core/shell/mine_sites.h"

#include <gtest/gtest.h>

#include "devserver/backend_client.h"

namespace qrd {
namespace {

QString siteCodeOfPrimaryRoster(test::Backend& be, const QString& email) {
    const QByteArray token = be.token(email);
    const auto me = be.get("/rest/v1/users?select=id&email=eq." + email, token).rows();
    if (me.isEmpty()) return {};
    const QString userId = me[0].toObject().value("id").toString();
    const auto roster =
        be.get("/rest/v1/user_sites?select=site_id&is_primary=eq.true&user_id=eq." + userId, token).rows();
    if (roster.isEmpty()) return {};
    const auto site = be.get("/rest/v1/sites?select=code&id=eq." + roster[0].toObject().value("site_id").toString(),
                             token).rows();
    return site.isEmpty() ? QString() : site[0].toObject().value("code").toString();
}

TEST(InstallationSites, TheDemoClerksRosterResolvesToNorthPit) {
    test::Backend be;
    const QString code = siteCodeOfPrimaryRoster(be, "clerk@kestrel.test");
    ASSERT_EQ(code, "NPIT");
    const auto site = siteWithCode(code);
    ASSERT_TRUE(site.has_value());
    EXPECT_EQ(site->name, "North Pit");
    EXPECT_EQ(fallbackSites().first().code, "NPIT");  // the site of a first run
}

TEST(InstallationSites, EverySiteOfTheDemoMineIsAChoice) {
    test::Backend be;
    const QByteArray token = be.token("manager@kestrel.test");
    const auto sites = be.get("/rest/v1/sites?select=code,name&order=code", token).rows();
    ASSERT_FALSE(sites.isEmpty());
    for (const auto& row : sites) {
        const QString code = row.toObject().value("code").toString();
        const auto site = siteWithCode(code);
        ASSERT_TRUE(site.has_value()) << code.toStdString();
        EXPECT_EQ(site->name, row.toObject().value("name").toString());
    }
    EXPECT_EQ(qsizetype(fallbackSites().size()), sites.size());
}

}  // namespace
}  // namespace qrd
