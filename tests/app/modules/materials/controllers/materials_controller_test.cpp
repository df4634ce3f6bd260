// The materials controller over the test repository and a backend in
// memory, with an auth service whose grants and rights per pit each test
// chooses: three pits, North (NPIT), South (SPIT) and West (WPIT).
#include "app/modules/materials/controllers/materials_controller.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimeZone>
#include <cmath>

#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/modules/materials/bindings/materials_binding.h"
#include "brick/registry.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_offline_queue.h"
#include "fakes/fake_remote_provider.h"
#include "support/await_future.h"
#include "support/test_repository.h"
#include "support/wait_for.h"

namespace qrd::test::materials_controller_test {
namespace {

const QString kOrg = QStringLiteral("org-1");
const QString kNorth = QStringLiteral("site-n");
const QString kSouth = QStringLiteral("site-s");
const QString kWest = QStringLiteral("site-w");
const QString kManage = QStringLiteral("masterdata.manage");
// 23505 is PostgreSQL's code for a unique violation. The tests expect the controller to answer it
// with its own sentence, kSiteHasName, and not with this raw message.
const BackendError kDuplicate("23505", "duplicate key value violates unique constraint \"materials_site_name_key\"", 409);

// The code also makes the name, so "NPIT" gives "NPIT pit". The controller's error sentences are
// expected to quote the code, as in "Saved at NPIT".
Site siteRow(const QString& id, const QString& code) {
    Site s;
    s.id = id;
    s.orgId = kOrg;
    s.code = code;
    s.name = code + QStringLiteral(" pit");
    s.isActive = true;
    return s;
}

// Passing std::nullopt as the site makes a row that belongs to no site. The creation time is fixed
// in January, well before the fixture's clock in July, so a test can tell a row that was kept from
// one the controller has just made.
Material row(const QString& id, const QString& name, std::optional<QString> site, double factor = 14,
             qint64 order = 1, MaterialKind kind = MaterialKind::waste) {
    Material m;
    m.id = id;
    m.orgId = kOrg;
    m.siteId = std::move(site);
    m.name = name;
    m.kind = kind;
    m.defaultFactor = factor;
    m.sortOrder = order;
    m.active = true;
    m.createdAt = Instant::utc(2026, 1, 5, 8);
    return m;
}

// Turns a model into the JSON row the fake server holds. Column names and conversions come from
// the brick mapping, so the fake's rows keep the shape the repository reads. Fields that exist
// only locally are left out.
template <class R>
QJsonObject backendRow(const R& r) {
    QJsonObject out;
    for (const auto& f : brick::supabaseMappings().get<R>().fields()) {
        if (f.onBackend()) out.insert(f.backendColumn, f.access().toJson(r));
    }
    return out;
}

// The table name comes from the same mapping. Served rows and recorded upserts are therefore
// looked up under the name the repository itself uses.
template <class R>
QString tableOf() {
    return brick::supabaseMappings().get<R>().backendTable();
}

// Each test puts rows on the fake server and in the mirror with serve(), has the controller read
// them with loaded(), and then saves through saved(). Results are checked from three sides: what
// the controller shows, what sent() says went out, and what heldByName() finds in the mirror. The
// repository is reached through a static instance, so it has to be configured and closed around
// each test.
class MaterialsControllerTest : public ::testing::Test {
protected:
    // Held by pointer so that a test can swap in a new, empty directory halfway through and
    // configure the repository again without any earlier rows.
    std::unique_ptr<QTemporaryDir> dir_ = std::make_unique<QTemporaryDir>();
    std::shared_ptr<fakes::FakeRemoteProvider> remote_ = std::make_shared<fakes::FakeRemoteProvider>();
    // Filled through testing::fakeQueueInto when the repository setup asks for its queue. Nothing
    // in the fixture deletes it.
    fakes::FakeOfflineQueue* queue_ = nullptr;
    Registry registry_;
    fakes::FakeHttpClient http_;
    AuthService* auth_ = nullptr;
    // The controller's clock. New rows are expected to carry exactly this moment, 2026-07-14 10:30
    // UTC, as their creation time.
    QDateTime now_{QDate(2026, 7, 14), QTime(10, 30), QTimeZone::utc()};
    std::unique_ptr<MaterialsController> c_;

    // The order matters: the repository is configured before serve(), which also fills the mirror,
    // and the auth service is registered before superAdmin(), which writes through auth_. The
    // controller comes last, when everything it looks up is in place.
    void SetUp() override {
        RepositorySetup s = testing::testRepositorySetup(dir_->path(), remote_);
        s.makeQueue = testing::fakeQueueInto(queue_);
        AppRepository::configure(s);
        AuthSetup a;
        a.backendUrl = QStringLiteral("http://backend");
        a.publicKey = QStringLiteral("key");
        a.auth = &http_;
        // The registry takes ownership of the service. auth_ only borrows it and is valid until
        // registry_.clear().
        auth_ = &registry_.put<AuthService>(std::make_unique<AuthService>(a));
        superAdmin();
        serve(QList<Site>{siteRow(kNorth, "NPIT"), siteRow(kSouth, "SPIT"), siteRow(kWest, "WPIT")});
        // The clock is a lambda over the fixture, so now_ is read at each call and not copied when
        // the controller is built.
        c_ = std::make_unique<MaterialsController>(&registry_, [this] { return now_; });
    }
    void TearDown() override {
        // The controller holds a pointer to the registry, so it goes before the registry is
        // cleared. The repository closes last.
        c_.reset();
        registry_.clear();
        AppRepository::close();
    }

    // The signed-in user's role grants and rights by site.
    void grant(QList<RoleGrant> grants, const SitePermissions& perms) {
        AppUser user;
        user.id = QStringLiteral("u-me");
        user.email = QStringLiteral("me@kestrel.test");
        user.orgId = kOrg;
        auth_->user = user;
        QSet<QString> all;
        // The flat set is the union over all sites and loses where a right is held: rights at
        // North and South alone give the same set as org-wide ones. Only permissionsBySite can
        // show that West is missing.
        for (const auto& codes : perms) all.unite(codes);
        auth_->permissions = all;
        auth_->permissionsBySite = perms;
        auth_->grants = std::move(grants);
    }
    // The right sits under kOrgWide and not under a site id, and it counts at all three pits. Most
    // tests rely on this default and change nothing.
    void superAdmin() { grant({{"super_admin", "Super Admin", "org", std::nullopt}}, {{kOrgWide, {kManage}}}); }

    template <class R>
    void serve(const QList<R>& rows, bool inMirror = true) {
        // Rows are appended, so repeated calls add up. A test that needs an empty server must
        // clear remote_->rows itself.
        auto& table = remote_->rows[tableOf<R>()];
        for (const auto& r : rows) table.append(backendRow(r));
        // With inMirror false the rows would be on the server only, and the controller could learn
        // of them only by a load.
        if (inMirror) RemoteAuthoritative().mirror(rows);
    }
    void loaded() { testing::awaited(c_->load()); }
    // Waits for the save to finish and returns its result. The arguments are in a different order
    // from save(): the ones that seldom vary come last here so that they can have defaults.
    bool saved(const QString& name, std::optional<double> factor, const std::optional<MaterialStream>& editing,
               MaterialKind kind = MaterialKind::waste, bool active = true,
               std::optional<QString> description = std::nullopt) {
        return testing::awaitResult(c_->save(name, description, kind, factor, active, editing));
    }
    // Returns a copy, so a test can hold a stream as it was before a save, the way an open dialog
    // does, while the controller's own list moves on.
    std::optional<MaterialStream> stream(const QString& key) const {
        for (const MaterialStream& s : c_->streams()) {
            if (s.key() == key) return s;
        }
        return std::nullopt;
    }
    // Counts attempts, not successes: a send that fails is still recorded, as the offline test
    // shows with three. Tests clear remote_->upserts first when only the next save should count.
    QList<QJsonObject> sent() const {
        QList<QJsonObject> out;
        for (const auto& [t, r] : remote_->upserts) {
            if (t == tableOf<Material>()) out.append(r);
        }
        return out;
    }
    // The mirror's rows of a name key, by site id ("" for none).
    QMap<QString, Material> heldByName(const QString& key) const {
        // The key must be given in its folded form: "OVERBURDEN " is found under "overburden". The
        // map is keyed by site, so two rows of one name at the same site would show as one; its
        // size counts sites, not rows.
        QMap<QString, Material> out;
        for (const Material& m : AppRepository::instance().getLocal<Material>()) {
            if (MaterialStream::keyOf(m.name) == key) out.insert(m.siteId.value_or(QString()), m);
        }
        return out;
    }
};

// ---- the name rule ------------------------------------------------------------------

TEST_F(MaterialsControllerTest, TheNameRuleRefusesBlanksAndAnotherStreamsNameInAnyCase) {
    // "Overburden" at North and "overburden" at South differ only in case, so they fold into a
    // single stream with the key "overburden".
    serve(QList<Material>{row("n-ob", "Overburden", kNorth, 14, 3), row("s-ob", "overburden", kSouth, 14, 3),
                          row("n-s2", "Seam 2 coal", kNorth, 14, 1), row("s-s2", "Seam 2 coal", kSouth, 14, 1)});
    loaded();
    const auto overburden = stream("overburden");
    ASSERT_TRUE(overburden);
    struct Case {
        const char* name;
        QString typed;
        bool editing;
        std::optional<QString> problem;
    };
    // The same typed name can be fine or taken depending on the edit. "Overburden" is refused for
    // a new material, while " OVERBURDEN " passes when the overburden stream itself is being
    // edited.
    const Case cases[] = {
        {"an empty name", "", false, MaterialsController::kNoName},
        {"blanks only", "  \t ", true, MaterialsController::kNoName},
        {"a new material with a held name in another case", "  SEAM 2 COAL ", false, MaterialsController::kNameTaken},
        {"a new material with a new name", "2#L", false, std::nullopt},
        {"a rename onto another stream in any case", "seam 2 COAL", true, MaterialsController::kNameTaken},
        {"a case-only rename of its own name", " OVERBURDEN ", true, std::nullopt},
        {"a rename to a new name", "Overburden 1", true, std::nullopt},
        {"a new material with the edited stream's name", "Overburden", false, MaterialsController::kNameTaken},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(c_->nameProblem(k.typed, k.editing ? overburden : std::nullopt), k.problem);
    }
    // From here on sent() sees only what the two saves below write.
    remote_->upserts.clear();
    EXPECT_FALSE(saved("Seam 2 Coal", 14, overburden));
    EXPECT_EQ(c_->error(), MaterialsController::kNameTaken);
    EXPECT_TRUE(sent().isEmpty());
    // No figure is given, so each site keeps its own. The new name differs only in case, so the
    // key stays "overburden" and the lookups below still find the row.
    EXPECT_TRUE(saved("OVERBURDEN", std::nullopt, overburden));
    EXPECT_EQ(heldByName("overburden").value(kNorth).name, "OVERBURDEN");
    EXPECT_EQ(heldByName("overburden").value(kNorth).id, "n-ob") << "the same row, renamed";
}

// ---- saving ------------------------------------------------------------------------------

TEST_F(MaterialsControllerTest, AStreamSaveWritesOneRowAtEverySite) {
    // The capitals and the trailing blank are deliberate: the key is still "overburden", so this
    // row joins the stream although it has no site.
    Material noSite = row("org-ob", "OVERBURDEN ", std::nullopt, 11, 3);
    noSite.description = QStringLiteral("Offered everywhere");
    Material north = row("n-ob", "Overburden", kNorth, 14, 3);
    north.description = QStringLiteral("Topsoil and rock");
    serve(QList<Material>{north, row("s-ob", "overburden", kSouth, 12, 7), noSite,
                          row("n-s2", "Seam 2 coal", kNorth, 1, 1)});
    loaded();
    const auto ob = stream("overburden");
    ASSERT_TRUE(ob);
    EXPECT_EQ(ob->materials.size(), 3) << "the row without a site belongs to the stream";
    // The rows hold 14, 12 and 11, so the stream has no single figure to show.
    EXPECT_EQ(ob->factor(), std::nullopt);
    remote_->upserts.clear();

    // The name has blanks on both sides and the description is blanks only, to show that the first
    // is trimmed and the second is stored as none. Leaving out the figure asks for each site's own
    // to be kept.
    ASSERT_TRUE(saved(" Overburden 1 ", std::nullopt, ob, MaterialKind::waste, true, QStringLiteral("  ")));
    EXPECT_EQ(c_->error(), std::nullopt);
    EXPECT_FALSE(c_->saving());
    ASSERT_EQ(sent().size(), 3) << "one row a site; the row without a site is not written";
    const auto held = heldByName("overburden 1");
    struct Expect {
        QString site;
        QString id;
        double factor;
        qint64 order;
        bool newRow;
    };
    // North and South keep the figures and orders they had, 14 with 3 and 12 with 7. West had no
    // row, so one is created with order 3, not South's 7.
    const Expect expected[] = {
        {kNorth, "n-ob", 14, 3, false},  // its own factor and order kept
        {kSouth, "s-ob", 12, 7, false},
        {kWest, "", 14, 3, true},  // no row before: 14, and the stream's order
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.site.toStdString());
        ASSERT_TRUE(held.contains(e.site));
        const Material& m = held[e.site];
        if (!e.newRow) {
            EXPECT_EQ(m.id, e.id);
        }
        if (e.newRow) {
            // A generated id can't be known beforehand, so only its length is checked: 36
            // characters, as in a UUID written with hyphens.
            EXPECT_EQ(m.id.size(), 36);
        }
        EXPECT_EQ(m.name, "Overburden 1") << "trimmed";
        EXPECT_EQ(m.description, std::nullopt) << "a blank full name is none";
        EXPECT_EQ(m.defaultFactor, e.factor);
        EXPECT_EQ(m.sortOrder, e.order);
        EXPECT_EQ(m.orgId, kOrg);
        // An updated row keeps its January creation time. Only the row made for West is stamped
        // from the fixture's clock.
        EXPECT_EQ(m.createdAt, e.newRow ? Instant::utc(2026, 7, 14, 10, 30) : Instant::utc(2026, 1, 5, 8));
    }
    // The row without a site was not renamed, so it stays behind under the old key and is now a
    // stream of its own.
    const auto untouched = heldByName("overburden");
    ASSERT_EQ(untouched.size(), 1);
    EXPECT_EQ(untouched.first().id, "org-ob");
    EXPECT_EQ(untouched.first().defaultFactor, 11);
    EXPECT_EQ(stream("overburden")->materials.size(), 1) << "the list was re-read";

    // A figure given goes to every site.
    ASSERT_TRUE(saved("Overburden 1", 1.5, stream("overburden 1")));
    for (const Material& m : heldByName("overburden 1")) EXPECT_EQ(m.defaultFactor, 1.5);
}

// The next order is one above the highest held: orders 4 and 9 give 10, and with no materials at
// all it is 1.
TEST_F(MaterialsControllerTest, NewMaterialsTakeTheNextSortOrderAndFreshIdsAtEverySite) {
    struct Case {
        const char* name;
        QList<Material> held;
        qint64 order;
    };
    const Case cases[] = {
        {"the first material ever", {}, 1},
        {"after the last stream", {row("a", "Coal", kNorth, 14, 4), row("b", "Waste", kNorth, 14, 9)}, 10},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case starts from an empty mirror and an empty server. Otherwise the "2#L" rows
        // saved by the first case would still be held in the second. The controller stays the same
        // and simply loads again.
        AppRepository::close();
        dir_ = std::make_unique<QTemporaryDir>();
        remote_->rows.clear();
        RepositorySetup s = testing::testRepositorySetup(dir_->path(), remote_);
        s.makeQueue = testing::fakeQueueInto(queue_);
        AppRepository::configure(s);
        serve(QList<Site>{siteRow(kNorth, "NPIT"), siteRow(kSouth, "SPIT"), siteRow(kWest, "WPIT")});
        serve(k.held);
        loaded();
        remote_->upserts.clear();
        ASSERT_TRUE(saved("2#L", 14, std::nullopt, MaterialKind::coal));
        // The key of "2#L" is lower case, hence "2#l".
        const auto held = heldByName("2#l");
        ASSERT_EQ(held.size(), 3);
        QSet<QString> ids;
        for (const Material& m : held) {
            ids.insert(m.id);
            EXPECT_EQ(m.sortOrder, k.order);
            EXPECT_EQ(m.kind, MaterialKind::coal);
            EXPECT_EQ(m.createdAt, Instant::utc(2026, 7, 14, 10, 30)) << "a new row is stamped, not sent empty";
        }
        EXPECT_EQ(ids.size(), 3);
        // The check above reads the mirror; this one reads the JSON that went to the server, where
        // the stamp has to be present too.
        for (const QJsonObject& r : sent()) EXPECT_FALSE(r.value("created_at").toString().isEmpty());
    }
}

TEST_F(MaterialsControllerTest, WithoutSitesASaveWritesNothingAndSucceeds) {
    // SetUp has already put three sites on the server and in the mirror, so both are replaced to
    // get a repository without sites.
    AppRepository::close();
    dir_ = std::make_unique<QTemporaryDir>();
    remote_->rows.clear();
    AppRepository::configure(testing::testRepositorySetup(dir_->path(), remote_));
    serve(QList<Material>{row("org-x", "Loose", std::nullopt)});
    loaded();
    EXPECT_TRUE(c_->sites().isEmpty());
    // A save writes one row per site. With no sites there is nothing to write and nothing that can
    // fail, so the result is true and the list still holds only "Loose".
    EXPECT_TRUE(saved("Fresh", 14, std::nullopt));
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(c_->materials().size(), 1);
}

TEST_F(MaterialsControllerTest, OfflineEveryWriteKeptByTheQueueCountsAsSaved) {
    serve(QList<Material>{row("n-ob", "Overburden", kNorth)});
    loaded();
    // Every send now fails as if there were no connection. The save must still succeed, since the
    // rows are in the mirror and their writes are left to the queue.
    remote_->failSends = true;
    ASSERT_TRUE(saved("Overburden", 9, stream("overburden")));
    EXPECT_EQ(c_->error(), std::nullopt);
    // One update for North and one new row each for South and West.
    EXPECT_EQ(sent().size(), 3);
    EXPECT_EQ(heldByName("overburden").size(), 3);
    EXPECT_EQ(stream("overburden")->materials.size(), 3) << "shown at once";
}

TEST_F(MaterialsControllerTest, TheChecksBeforeTheFirstWriteRefuseWithASentenceAndWriteNothing) {
    serve(QList<Material>{row("n-ob", "Overburden", kNorth), row("s-ob", "Overburden", kSouth)});
    struct Case {
        const char* name;
        QList<RoleGrant> grants;
        SitePermissions perms;
        QString typed;
        std::optional<double> factor;
        QString error;
    };
    const RoleGrant super{"super_admin", "Super Admin", "org", std::nullopt};
    const RoleGrant superAtNorth{"super_admin", "Super Admin", "site", kNorth};
    const RoleGrant orgAdmin{"org_admin", "Org Admin", "org", std::nullopt};
    // The grant and the right are separate conditions: the first case holds the right everywhere
    // but lacks the grant, while the next two have the grant but lack the right at some pits. The
    // sentence then lists exactly those pits by code.
    const Case cases[] = {
        {"no super-administrator grant", {orgAdmin}, {{kOrgWide, {kManage}}}, "Overburden", 14,
         MaterialsController::kNotSuperAdmin},
        {"a super-administrator grant held at one pit only", {superAtNorth}, {{kNorth, {kManage}}}, "Overburden", 14,
         "Changing materials needs masterdata.manage at SPIT, WPIT."},
        {"the right missing at one pit", {super}, {{kNorth, {kManage}}, {kSouth, {kManage}}}, "Overburden", 14,
         "Changing materials needs masterdata.manage at WPIT."},
        {"a blank name", {super}, {{kOrgWide, {kManage}}}, " ", 14, MaterialsController::kNoName},
        {"a figure of 0", {super}, {{kOrgWide, {kManage}}}, "Overburden", 0, MaterialsController::kBadFactor},
        {"a negative figure", {super}, {{kOrgWide, {kManage}}}, "Overburden", -2, MaterialsController::kBadFactor},
        {"a figure that is no number", {super}, {{kOrgWide, {kManage}}}, "Overburden", std::nan(""),
         MaterialsController::kBadFactor},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        grant(k.grants, k.perms);
        loaded();
        remote_->upserts.clear();
        EXPECT_FALSE(saved(k.typed, k.factor, stream("overburden")));
        EXPECT_EQ(c_->error(), k.error);
        EXPECT_TRUE(sent().isEmpty());
        // Still only North and South: a save that got as far as writing would have added a row for
        // West.
        EXPECT_EQ(heldByName("overburden").size(), 2);
        EXPECT_FALSE(c_->saving());
    }
    // mayManage() asks less than a save does. A super-administrator grant at one pit is enough for
    // it, but the org administrator's org-wide right is not.
    grant({orgAdmin}, {{kOrgWide, {kManage}}});
    EXPECT_FALSE(c_->mayManage());
    grant({superAtNorth}, {{kNorth, {kManage}}});
    EXPECT_TRUE(c_->mayManage()) << "the page opens; the save names the pits";
}

TEST_F(MaterialsControllerTest, ARefusalMidRunNamesTheSitesAndSavingAgainCompletesTheRest) {
    serve(QList<Material>{row("n-ob", "Overburden", kNorth, 14, 3), row("s-ob", "Overburden", kSouth, 14, 3),
                          row("w-ob", "Overburden", kWest, 14, 3)});
    loaded();
    const auto ob = stream("overburden");
    // South Pit got a row of the new name on the server after the load.
    int sends = 0;
    // Sites are written in the order North, South, West, so the second send is South's. refuseWith
    // stays set until the test resets it, so no later send could succeed either.
    remote_->onSend = [&] {
        if (++sends == 2) remote_->refuseWith = kDuplicate;
    };
    EXPECT_FALSE(saved("Overburden 1", 1.5, ob));
    // Three parts: the sites already written, the sites still to do, including West after the
    // refusal at South, and then the reason.
    EXPECT_EQ(c_->error(), "Saved at NPIT; not saved at SPIT, WPIT: A site already has a material called that.");
    EXPECT_FALSE(c_->saving());
    EXPECT_EQ(heldByName("overburden 1").keys(), QStringList{kNorth}) << "the mirror shows what was written";
    EXPECT_EQ(heldByName("overburden").keys(), (QStringList{kSouth, kWest}));
    EXPECT_TRUE(stream("overburden 1")) << "the list was re-read";

    // The server's row goes; the same save from the same dialog finishes it.
    remote_->onSend = {};
    remote_->refuseWith.reset();
    remote_->upserts.clear();
    // ob is still the stream as read before the first save, when n-ob was one of its rows. Without
    // that link the name would count as taken, because n-ob now forms the stream "overburden 1".
    EXPECT_EQ(c_->nameProblem("Overburden 1", ob), std::nullopt) << "the written row is this edit's own";
    ASSERT_TRUE(saved("Overburden 1", 1.5, ob));
    EXPECT_EQ(c_->error(), std::nullopt);
    const auto held = heldByName("overburden 1");
    EXPECT_EQ(held.value(kNorth).id, "n-ob");
    EXPECT_EQ(held.value(kSouth).id, "s-ob");
    EXPECT_EQ(held.value(kWest).id, "w-ob");
    EXPECT_TRUE(heldByName("overburden").isEmpty());
    // All three rows carry the new name, so the two streams left by the half-finished save are one
    // again.
    EXPECT_EQ(c_->streams().size(), 1);
}

TEST_F(MaterialsControllerTest, ANewMaterialRefusedMidRunIsFinishedBySavingItAgain) {
    serve(QList<Material>{row("n-c", "Coal", kNorth, 14, 4)});
    loaded();
    int sends = 0;
    remote_->onSend = [&] {
        // 42501 is PostgreSQL's code for insufficient privilege. Unlike the duplicate, its message
        // is expected to reach the user unchanged.
        if (++sends == 2) remote_->refuseWith = BackendError("42501", "Not allowed at this site.", 403);
    };
    EXPECT_FALSE(saved("2#L", 14, std::nullopt, MaterialKind::coal));
    EXPECT_EQ(c_->error(), "Saved at NPIT; not saved at SPIT, WPIT: Not allowed at this site.");
    const QString northId = heldByName("2#l").value(kNorth).id;
    remote_->onSend = {};
    remote_->refuseWith.reset();
    // While the new material is missing at some sites, its name stays free for another try, even
    // typed in another case.
    EXPECT_EQ(c_->nameProblem("2#l", std::nullopt), std::nullopt);
    ASSERT_TRUE(saved("2#L", 14, std::nullopt, MaterialKind::coal));
    const auto held = heldByName("2#l");
    ASSERT_EQ(held.size(), 3);
    EXPECT_EQ(held.value(kNorth).id, northId) << "the row written before is reused";
    // Coal holds 4, so the first attempt gave North 5. The second attempt must use 5 again:
    // counting on from the highest order held would give South and West 6 and split the stream's
    // order.
    for (const Material& m : held) EXPECT_EQ(m.sortOrder, 5) << "one sort order for the stream";
    EXPECT_EQ(c_->nameProblem("2#l", std::nullopt), MaterialsController::kNameTaken) << "finished: a stream now";
}

TEST_F(MaterialsControllerTest, AFailureAtTheFirstSiteShowsItsSentenceAlone) {
    serve(QList<Material>{row("n-ob", "Overburden", kNorth)});
    struct Case {
        const char* name;
        std::optional<BackendError> refusal;
        QString error;
    };
    // An empty error stands for a save that succeeds. The 501 answer is not treated as a refusal:
    // the write stays in the queue and counts as saved. For the other two, no site was written
    // before the failure, so no list of sites precedes the reason.
    const Case cases[] = {
        {"a duplicate", kDuplicate, MaterialsController::kSiteHasName},
        {"another refusal", BackendError("P0001", "Materials are closed for the audit.", 400),
         "Materials are closed for the audit."},
        {"kept by the queue", BackendError("501", "unknown internal error", 501), ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        loaded();
        remote_->refuseWith = k.refusal;
        const bool ok = saved("Overburden", 10, stream("overburden"));
        EXPECT_EQ(ok, k.error.isEmpty());
        EXPECT_EQ(c_->error(), k.error.isEmpty() ? std::nullopt : std::optional<QString>(k.error));
    }
    AppRepository::close();
    // stream() still answers with the repository closed, because it reads the list the controller
    // already holds. It is the save that fails, with the general opening followed by the reason.
    EXPECT_FALSE(saved("Overburden", 10, stream("overburden")));
    EXPECT_EQ(c_->error(), MaterialsController::kCouldNotSave + MaterialsController::kNoRepository);
    EXPECT_FALSE(c_->saving());
}

TEST_F(MaterialsControllerTest, ASaveAskedForWhileOneRunsIsSilent) {
    serve(QList<Material>{row("n-ob", "Overburden", kNorth)});
    loaded();
    // Sends now wait until the test releases them, which keeps the first save running while the
    // second is asked for.
    remote_->holdSends = true;
    QFuture<bool> first = c_->save("Overburden", {}, MaterialKind::waste, 9, true, stream("overburden"));
    EXPECT_TRUE(c_->saving());
    // The second save returns false at once and sets no error, so it does not disturb what the
    // running one will report.
    EXPECT_FALSE(saved("Other", 9, std::nullopt));
    EXPECT_EQ(c_->error(), std::nullopt);
    // The writes are sent one after another: the next waits for the one before.
    for (int i = 0; i < 3; ++i) {
        // Three rounds, one for each pit. Exactly one send may be waiting each time; two would
        // mean that a write had started before the previous one was answered.
        ASSERT_TRUE(test::waitFor([&] { return !remote_->heldSends.isEmpty(); }));
        EXPECT_EQ(remote_->heldSends.size(), 1);
        remote_->releaseSend();
    }
    EXPECT_TRUE(testing::awaitResult(first));
    EXPECT_FALSE(c_->saving());
}

// ---- loading -------------------------------------------------------------------------------

TEST_F(MaterialsControllerTest, ALoadShowsTheMirrorAtOnceAndKeepsRowsWhoseWritesWait) {
    serve(QList<Material>{row("n-ob", "Overburden", kNorth)});
    const Material queued = row("s-ob", "Overburden", kSouth);
    // This row goes into the mirror only, like one saved offline that the server has not received
    // yet.
    RemoteAuthoritative().mirror(QList<Material>{queued});
    // The waiting write is matched to the row by table and id. This entry is what tells the load
    // to keep a row the server's answer does not contain.
    queue_->waiting.append(fakes::FakeOfflineQueue::upsertOf(testing::kTestBackendUrl, tableOf<Material>(), queued.id));
    // Holding the reads keeps the load unfinished, so the next checks see only what came from the
    // mirror.
    remote_->holdReads = true;
    QFuture<void> load = c_->load();
    EXPECT_FALSE(c_->busy()) << "the mirror's list shows while the server is asked";
    EXPECT_EQ(c_->materials().size(), 2);
    // The loop does not assume how many reads a load makes or in what order; it releases whatever
    // is held until the load is done. If neither happens in time it stops, so a stuck load can't
    // keep it looping.
    while (!load.isFinished()) {
        if (!test::waitFor([&] { return !remote_->heldReads.isEmpty() || load.isFinished(); })) break;
        remote_->releaseReads();
    }
    testing::awaited(load);
    EXPECT_EQ(stream("overburden")->materials.size(), 2) << "the row whose write waits stays";
    EXPECT_EQ(c_->sites().size(), 3);
}

TEST_F(MaterialsControllerTest, AFailedLoadSpeaksOnlyWhenNothingIsHeld) {
    // The mirror already holds the three sites from SetUp but no materials, so it is the lack of
    // materials that makes the failure worth showing.
    remote_->failReads = true;
    loaded();
    ASSERT_TRUE(c_->error());
    EXPECT_TRUE(c_->error()->startsWith(MaterialsController::kCouldNotRead)) << c_->error()->toStdString();
    EXPECT_FALSE(c_->busy());
    // The reads still fail, but now there is a material to show. The second load must clear the
    // earlier error and list the held row.
    RemoteAuthoritative().mirror(QList<Material>{row("n-ob", "Overburden", kNorth)});
    loaded();
    EXPECT_EQ(c_->error(), std::nullopt);
    EXPECT_EQ(c_->materials().size(), 1);
}

TEST_F(MaterialsControllerTest, TheBindingRegistersOneControllerThatStays) {
    // A registry of its own, so that the binding starts from one in which no controller is
    // registered.
    Registry registry;
    AuthSetup a;
    a.backendUrl = QStringLiteral("http://backend");
    a.publicKey = QStringLiteral("key");
    a.auth = &http_;
    registry.put<AuthService>(std::make_unique<AuthService>(a));
    MaterialsController* made = nullptr;
    {
        BindingScope scope(registry);
        MaterialsBinding().dependencies(scope);
        made = &registry.find<MaterialsController>();
        // Closing the scope stands for leaving the page. What the binding registered must outlive
        // it.
        scope.close();
    }
    ASSERT_TRUE(registry.isRegistered<MaterialsController>()) << "closing the page keeps it";
    BindingScope again(registry);
    MaterialsBinding().dependencies(again);
    // Comparing addresses shows that running the binding again leaves the existing controller in
    // place and does not replace it with a new one.
    EXPECT_EQ(&registry.find<MaterialsController>(), made);
    registry.clear();
}

}  // namespace
}  // namespace qrd::test::materials_controller_test
