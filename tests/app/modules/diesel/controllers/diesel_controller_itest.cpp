// The diesel controller over the real repository and request queue against a
// private local backend whose clock is pinned: a bowser's sheet made by the
// first fill, three fills, a void, the pump close, a dip and the sign-off,
// as the server then holds them; and the demo's tank sheet found under the
// id every device computes.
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
namespace {

const QString kDemoNow = QStringLiteral("2026-03-05T10:40:00+02:00");

class DieselOnline : public ::testing::Test {
protected:
    FixedTz tz_{"Africa/Johannesburg"};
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
    bool run(QFuture<bool> f) {
        if (!waitFor(f, 30000)) return false;
        return f.result();
    }
    QJsonArray rows(const QString& path) { return be_->get(path, token_).rows(); }

    DieselFillDraft issueTo(const Machine& m, double before, double litres, int minutesAgo) {
        DieselFillDraft d;
        d.kind = DieselMoveKind::issue;
        d.machineId = m.id;
        d.meterBefore = before;
        d.meterAfter = before + litres;
        d.litres = litres;
        d.driverName = QStringLiteral("Thabo");
        d.issuedAt = now_.addSecs(-60 * minutesAgo);
        return d;
    }
};

TEST_F(DieselOnline, TheDemoTankSheetIsFoundUnderTheIdEveryDeviceComputes) {
    ASSERT_FALSE(c_->error()) << c_->error()->toStdString();
    ASSERT_TRUE(c_->holderKey());
    ASSERT_TRUE(c_->holderKey()->startsWith(QLatin1String("tank:")));
    ASSERT_TRUE(c_->shiftRow()) << "the running shift is in the mirror";
    ASSERT_TRUE(c_->sheet()) << "the demo keeps a sheet of T1 for the running shift";
    EXPECT_EQ(c_->sheet()->id, DieselSheet::idFor(c_->shiftRow()->id, *c_->holderKey()));
    const int before = int(c_->sheets->size());
    const auto expected = c_->expectedBefore();
    ASSERT_TRUE(expected);
    ASSERT_FALSE(c_->fillTargets().isEmpty());
    ASSERT_TRUE(run(c_->saveFill(issueTo(c_->fillTargets().first(), *expected, 120, 5))));
    EXPECT_EQ(c_->sheets->size(), before) << "no second sheet is made";
    EXPECT_EQ(rows("/rest/v1/diesel_sheets?select=id&shift_id=eq." + c_->shiftRow()->id + "&tank_id=eq." +
                   c_->sheet()->tankId.value_or(QString()))
                  .size(),
              1);
}

TEST_F(DieselOnline, ABowsersShiftSheetIsFiledVoidedClosedDippedAndSigned) {
    QString bowser;
    for (const auto& h : c_->holders()) {
        if (h.machine) bowser = h.key();
    }
    ASSERT_FALSE(bowser.isEmpty()) << "the demo has a bowser";
    c_->selectHolder(bowser);
    ASSERT_FALSE(c_->sheet());
    ASSERT_TRUE(c_->shiftRow());
    const QString shiftId = c_->shiftRow()->id;
    const QList<Machine> targets = c_->fillTargets();
    ASSERT_GE(targets.size(), 3);

    ASSERT_TRUE(run(c_->saveFill(issueTo(targets[0], 5000, 100, 30)))) << c_->error().value_or(QString()).toStdString();
    ASSERT_TRUE(run(c_->saveFill(issueTo(targets[1], 5100, 80, 20))));
    ASSERT_TRUE(run(c_->saveFill(issueTo(targets[2], 5180, 60, 10))));
    ASSERT_EQ(c_->liveFills().size(), 3);
    const DieselMovement voided = c_->liveFills().at(1);
    ASSERT_TRUE(run(c_->voidFill(voided, QStringLiteral("Filed twice"))));
    ASSERT_TRUE(run(c_->setPumpClose(5240)));
    ASSERT_TRUE(run(c_->setDip(now_.addSecs(-120), 4100)));
    ASSERT_TRUE(run(c_->sign(QStringLiteral("Second fill was filed twice"))))
        << c_->error().value_or(QString()).toStdString();

    const QString sheetId = DieselSheet::idFor(shiftId, bowser);
    EXPECT_EQ(c_->sheet()->id, sheetId);
    const QJsonArray sheets =
        rows("/rest/v1/diesel_sheets?select=id,pump_open,pump_close,dip_l,signed_by,signed_at,requisition_no,notes&id=eq." +
             sheetId);
    ASSERT_EQ(sheets.size(), 1) << "the sheet arrives under its name-based id";
    const QJsonObject s = sheets[0].toObject();
    EXPECT_EQ(s["pump_open"].toDouble(), 5000);
    EXPECT_EQ(s["pump_close"].toDouble(), 5240);
    EXPECT_EQ(s["dip_l"].toDouble(), 4100);
    EXPECT_EQ(s["signed_by"].toString(), user_);
    EXPECT_FALSE(s["signed_at"].isNull());
    EXPECT_EQ(s["notes"].toString(), QStringLiteral("Second fill was filed twice"));

    const QJsonArray moves =
        rows("/rest/v1/diesel_movements?select=id,end_date,end_reason,litres&order=litres.desc&sheet_id=eq." + sheetId);
    ASSERT_EQ(moves.size(), 3);
    for (const auto& v : moves) {
        const QJsonObject m = v.toObject();
        if (m["id"].toString() == voided.id) {
            EXPECT_EQ(m["end_reason"].toString(), QStringLiteral("Filed twice"));
            EXPECT_FALSE(m["end_date"].isNull());
        } else {
            EXPECT_TRUE(m["end_date"].isNull());
        }
    }

    // The server numbers the sheet; the next read brings the number here.
    ASSERT_FALSE(c_->sheet()->requisitionNo);
    load();
    ASSERT_TRUE(c_->sheet());
    ASSERT_TRUE(c_->sheet()->requisitionNo);
    EXPECT_EQ(double(*c_->sheet()->requisitionNo), s["requisition_no"].toDouble());
    EXPECT_EQ(c_->liveFills().size(), 2);
    EXPECT_EQ(c_->voidedFills().size(), 1);
}

}  // namespace
}  // namespace qrd::test
