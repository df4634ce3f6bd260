#pragma once
// The logsheet controller in this process over a repository in a folder of
// the test's own, against a local backend of the suite's own pinned at the
// demo instant, as North Pit's tally clerk, with the sheet's clock standing
// where the test puts it. Requests carry a scope header of the test's own,
// so fault rules (fault()) reach this test alone. No sync service is
// registered.
#include <QDateTime>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <memory>

#include "app/core/reactive/futures.h"
#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/backend_link.h"
#include "app/data/services/auth_service.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "devserver/backend_client.h"
#include "support/fixed_tz.h"
#include "support/private_devserver.h"
#include "support/scoped_http_client.h"
#include "support/wait_for.h"

namespace qrd::test {

inline constexpr int kWait = 30000;

// Nobody signs in over the network here: the session is the one given.
class LiveNoAuth final : public HttpClient {
public:
    void send(HttpRequest, Done done) override {
        done(HttpResult::thrown(TransportError::Kind::socket, QStringLiteral("not used")));
    }
};

template <class T>
inline T valueOf(const QFuture<T>& f) {
    EXPECT_TRUE(waitFor(f, kWait));
    return resultOf(f);
}
inline void valueOf(const QFuture<void>& f) {
    EXPECT_TRUE(waitFor(f, kWait));
    finishOf(f);
}

class LogsheetLive : public OwnDevserverTest {
protected:
    static void SetUpTestSuite() { startOwn(kPinnedDemo); }

    FixedTz tz_{"Africa/Johannesburg"};
    // The sheet's and the shell's clock: 10:45 of the demo's day shift,
    // unless a test moves it before it opens the sheet.
    QDateTime clock_{QDate(2026, 3, 5), QTime(10, 45)};
    QTemporaryDir folder_;
    std::unique_ptr<Backend> be_;
    FixedSession session_;
    LiveNoAuth noAuth_;
    QByteArray token_;
    QString user_;
    QByteArray scope_ = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    std::unique_ptr<LogsheetController> sheet_;

    void SetUp() override {
        be_ = std::make_unique<Backend>(own_->info);
        ASSERT_EQ(be_->admin("POST", "/reset").status, 204);
        const QJsonObject clerk = own_->info.account("tally_clerk", "KESTREL", "NPIT");
        token_ = be_->token(clerk["email"].toString());
        user_ = clerk["id"].toString();
        ASSERT_FALSE(token_.isEmpty());
        session_.set(user_, QString::fromUtf8(token_));
        AuthSetup authSetup;
        authSetup.auth = &noAuth_;
        auto& auth = Registry::instance().put<AuthService>(std::make_unique<AuthService>(std::move(authSetup)));
        AppUser me;
        me.id = user_;
        me.email = clerk["email"].toString();
        auth.user = me;
        const QSet<QString> rights{QStringLiteral("logsheet.capture"), QStringLiteral("shift.open")};
        auth.permissions = rights;
        auth.permissionsBySite = SitePermissions{{kNorthPit, rights}};
        ShellPorts ports;
        ports.tickClock = false;
        ports.clock = [this] { return clock_; };
        Registry::instance().put<ShellController>(std::make_unique<ShellController>(std::move(ports)));
    }
    void TearDown() override {
        closeSheet();
        Registry::instance().remove<ShellController>({}, true);
        Registry::instance().remove<AuthService>({}, true);
        be_->admin("DELETE", "/faults");
    }

    void configure() {
        EnvValues env;
        env.appEnv = QStringLiteral("e2e");
        env.supabaseUrl = own_->info.url;
        env.supabaseAnonKey = own_->info.publicKey;
        BackendLink link;
        link.session = &session_;
        link.interval = std::chrono::milliseconds(100);
        link.transport = [scope = scope_] { return std::make_unique<ScopedHttpClient>(scope); };
        RepositorySetup setup;
        setup.supportDirectory = folder_.path();
        AppRepository::configure(withBackend(setup, env, link));
    }
    // The reference tables the sync service would bring into a fresh mirror.
    template <class R>
    void mirrorAll() {
        const auto f = AppRepository::instance().get<R>(ReadPolicy::awaitRemote);
        ASSERT_TRUE(waitFor(f, kWait));
        ASSERT_FALSE(resultOf(f).isEmpty());
    }
    // The repository over the folder and the sheet loaded from it.
    LogsheetController& openSheet() {
        configure();
        mirrorAll<Site>();
        mirrorAll<Machine>();
        mirrorAll<Material>();
        mirrorAll<TruckClassFactor>();
        mirrorAll<MachineFactor>();
        mirrorAll<SiteFactors>();
        LogsheetSetup s;
        s.tickClock = false;
        s.clock = [this] { return clock_; };
        sheet_ = std::make_unique<LogsheetController>(std::move(s));
        sheet_->onInit();
        EXPECT_TRUE(waitFor([&] { return !sheet_->loading() && !sheet_->scopeLoading() && sheet_->site(); }, kWait));
        // The server's copy of the scope, as the page's second read brings it.
        valueOf(sheet_->loadScope(false));
        return *sheet_;
    }
    void closeSheet() {
        if (sheet_) sheet_->onClose();
        sheet_.reset();
        AppRepository::close();
    }
    bool drained() {
        return waitFor([] { return AppRepository::instance().pendingWriteCount() == 0; }, 180000);
    }

    QJsonArray rows(const QString& pathAndQuery, const QByteArray& token = {}) {
        const Answer a = be_->get("/rest/v1/" + pathAndQuery, token.isEmpty() ? token_ : token);
        EXPECT_EQ(a.status, 200) << a.body.constData();
        return a.rows();
    }
    // The running shift's row and everything filed against it, removed (by
    // a fixture: captures are never deleted over REST), so the clerk opens
    // the window afresh.
    void removeRunningShift() {
        const Answer a = be_->admin("POST", "/fixture", QJsonObject{{"name", "logsheet_north_not_started"}});
        ASSERT_EQ(a.status, 200) << a.body.constData();
        ASSERT_TRUE(rows("shifts?select=id&status=eq.in_progress&site_id=eq." + kNorthPit,
                         be_->token(QStringLiteral("admin@kestrel.test"))).isEmpty());
    }
    int fault(const QJsonObject& match) {
        QJsonObject m = match;
        m.insert("header", QJsonObject{{"name", ScopedHttpClient::kHeader}, {"value", QString::fromUtf8(scope_)}});
        const Answer a = be_->admin("POST", "/faults", QJsonObject{{"match", m}, {"drop", true}});
        EXPECT_EQ(a.status, 201) << a.body.constData();
        return a.json().toObject()["id"].toInt();
    }
    void lift(int id) { ASSERT_EQ(be_->admin("DELETE", "/faults/" + QString::number(id)).status, 204); }

    Machine byFleet(const QString& fleetNo) {
        for (const Machine& m : sheet_->machines()) {
            if (m.fleetNo == fleetNo) return m;
        }
        ADD_FAILURE() << "no machine " << fleetNo.toStdString();
        return {};
    }
    // The server's lines of the unit (or the truck) in the hour.
    QJsonArray serverLines(const Instant& hour, const QString& column, const QString& machineId) {
        return rows("logsheet_lines?select=id,end_date,end_reason,end_machine_id,truck_id&site_id=eq." + kNorthPit +
                    "&" + column + "=eq." + machineId + "&hour_slot=eq." +
                    QUrl::toPercentEncoding(hour.toUtc().toIso()));
    }
    // Every server line of the list is ended by the machine with the reason,
    // and so is every row on it.
    void expectEndedOnServer(const QJsonArray& lines, const QString& reason, const QString& machineId) {
        ASSERT_FALSE(lines.isEmpty());
        QStringList ids;
        for (const auto& v : lines) {
            const QJsonObject l = v.toObject();
            ids << l["id"].toString();
            EXPECT_FALSE(l["end_date"].isNull()) << "line " << ids.last().toStdString() << " has no end time";
            EXPECT_EQ(l["end_reason"].toString(), reason);
            EXPECT_EQ(l["end_machine_id"].toString(), machineId);
        }
        for (const auto& v : rows("production_transactions?select=id,end_date&line_id=in.(" + ids.join(',') + ")")) {
            EXPECT_FALSE(v.toObject()["end_date"].isNull()) << "a row on an ended line still counts";
        }
    }
    static QList<LogsheetLine> liveUnder(const LogsheetController& sheet, const QString& unitId, const Instant& hour) {
        QList<LogsheetLine> out;
        for (const LogsheetLine& l : sheet.lines()) {
            if (l.isLive() && l.excavatorId == unitId && LogsheetController::sameSlot(l.hourSlot, hour)) out.append(l);
        }
        return out;
    }
    void recordLoads(const QString& unitId, const Machine& truck, int count) {
        recordLoadsAt(sheet_->selectedHour(), unitId, truck, count);
    }
    void recordLoadsAt(const Instant& hour, const QString& unitId, const Machine& truck, int count) {
        for (int i = 0; i < count; ++i) {
            const auto notice = valueOf(sheet_->recordLoad(sheet_->lineFor(hour, unitId, truck)));
            ASSERT_TRUE(notice) << sheet_->error().value_or(QString()).toStdString();
        }
    }
};

}  // namespace qrd::test
