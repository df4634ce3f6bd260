// Loading units through the logsheet controller against a local backend of
// the suite's own, pinned at the demo instant, as North Pit's tally clerk:
// the running shift opened afresh with the last shift's machines, a unit
// started, changed and taken off, a truck taken off, each hour end checked
// on the server; then a removal while the server is cut off, shown at once,
// held through a scope read while its call waits, and sent after a restart.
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
namespace {

constexpr int kWait = 30000;

// Nobody signs in over the network here: the session is the one given.
class NoAuth final : public HttpClient {
public:
    void send(HttpRequest, Done done) override {
        done(HttpResult::thrown(TransportError::Kind::socket, QStringLiteral("not used")));
    }
};

template <class T>
T valueOf(const QFuture<T>& f) {
    EXPECT_TRUE(waitFor(f, kWait));
    return resultOf(f);
}
void valueOf(const QFuture<void>& f) {
    EXPECT_TRUE(waitFor(f, kWait));
    finishOf(f);
}

class LogsheetUnitsLive : public OwnDevserverTest {
protected:
    static void SetUpTestSuite() { startOwn(kPinnedDemo); }

    FixedTz tz_{"Africa/Johannesburg"};
    // The sheet's clock stands at 10:45 of the demo's day shift.
    QDateTime clock_{QDate(2026, 3, 5), QTime(10, 45)};
    QTemporaryDir folder_;
    std::unique_ptr<Backend> be_;
    FixedSession session_;
    NoAuth noAuth_;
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
        return waitFor([] { return AppRepository::instance().pendingWriteCount() == 0; }, 60000);
    }

    QJsonArray rows(const QString& pathAndQuery, const QByteArray& token = {}) {
        const Answer a = be_->get("/rest/v1/" + pathAndQuery, token.isEmpty() ? token_ : token);
        EXPECT_EQ(a.status, 200) << a.body.constData();
        return a.rows();
    }
    // The running shift's row and everything filed against it, removed by
    // the administrator, so the clerk opens the window afresh.
    void removeRunningShift() {
        const QByteArray admin = be_->token(QStringLiteral("admin@kestrel.test"));
        const QJsonArray running =
            rows("shifts?select=id&status=eq.in_progress&site_id=eq." + kNorthPit, admin);
        if (running.isEmpty()) return;
        const QString id = running[0].toObject()["id"].toString();
        for (const char* table : {"production_transactions", "logsheet_lines", "machine_meter_readings", "rollovers",
                                  "hour_comments", "machine_shift_duties", "downtime", "diesel_movements",
                                  "diesel_sheets", "shift_assignments"}) {
            const Answer a = be_->send("DELETE", "/rest/v1/" + QString::fromLatin1(table) + "?shift_id=eq." + id, {},
                                       {{"Authorization", "Bearer " + admin}});
            ASSERT_TRUE(a.status == 200 || a.status == 204) << table << ": " << a.body.constData();
        }
        const Answer a = be_->send("DELETE", "/rest/v1/shifts?id=eq." + id, {}, {{"Authorization", "Bearer " + admin}});
        ASSERT_TRUE(a.status == 200 || a.status == 204) << a.body.constData();
        ASSERT_TRUE(rows("shifts?select=id&id=eq." + id, admin).isEmpty());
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
        for (int i = 0; i < count; ++i) {
            const auto notice = valueOf(sheet_->recordLoad(sheet_->lineFor(sheet_->selectedHour(), unitId, truck)));
            ASSERT_TRUE(notice) << sheet_->error().value_or(QString()).toStdString();
        }
    }
};

TEST_F(LogsheetUnitsLive, UnitsStartChangeAndComeOffThroughTheServersHourEnd) {
    removeRunningShift();
    auto& sheet = openSheet();
    ASSERT_FALSE(sheet.isStarted());
    const Instant hour = sheet.selectedHour();
    ASSERT_EQ(hour.toLocal().time().hour(), 10);
    const QList<LogsheetLine> pairs = sheet.lastShiftPairs();
    ASSERT_EQ(pairs.size(), 40) << "eight units with five trucks each ended the night shift";

    // Opened with the night shift's line-up.
    ASSERT_TRUE(valueOf(sheet.startShiftCarryingPairs())) << sheet.error().value_or(QString()).toStdString();
    ASSERT_TRUE(drained());
    const QJsonArray opened = rows("shifts?select=id,status&site_id=eq." + kNorthPit + "&starts_at=eq." +
                                   QUrl::toPercentEncoding(sheet.window().start.toUTC().toString(Qt::ISODate)));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(rows("logsheet_lines?select=id&shift_id=eq." + opened[0].toObject()["id"].toString()).size(), 40);

    const Machine ex01 = byFleet("NPIT-EX01"), fl03 = byFleet("NPIT-FL03"), ex02 = byFleet("NPIT-EX02");
    // EX01 replaced by the idle FL03: its five lines ended, five new ones.
    valueOf(sheet.changeExcavator(ex01.id, fl03));
    ASSERT_FALSE(sheet.error()) << sheet.error()->toStdString();
    ASSERT_TRUE(drained());
    expectEndedOnServer(serverLines(hour, "excavator_id", ex01.id), "Changed to NPIT-FL03", ex01.id);
    const QList<LogsheetLine> underFl03 = liveUnder(sheet, fl03.id, hour);
    ASSERT_EQ(underFl03.size(), 5);
    EXPECT_EQ(serverLines(hour, "excavator_id", fl03.id).size(), 5);
    // EX01 back on the hour with nothing earlier: a bare start.
    valueOf(sheet.startExcavator(ex01));
    EXPECT_TRUE(sheet.startedUnits().contains(sheet.startKey(hour, ex01.id)));

    // A truck with two loads comes off FL03.
    const Machine truck = *sheet.machine(underFl03.first().truckId);
    recordLoads(fl03.id, truck, 2);
    const HourLine row = sheet.lineFor(hour, fl03.id, truck);
    ASSERT_EQ(row.loads, 2);
    const auto truckOff = valueOf(sheet.removeTruck(row, QStringLiteral("It hauled for EX02")));
    ASSERT_TRUE(truckOff) << sheet.error().value_or(QString()).toStdString();
    EXPECT_EQ(truckOff->serverLoads, 2);
    EXPECT_EQ(truckOff->serverLines, 1);
    ASSERT_TRUE(drained());
    QJsonArray truckLines = serverLines(hour, "truck_id", truck.id);
    truckLines = [&] {
        QJsonArray mine;
        for (const auto& v : truckLines)
            if (v.toObject()["id"].toString() == row.line.id) mine.append(v);
        return mine;
    }();
    expectEndedOnServer(truckLines, "It hauled for EX02", truck.id);

    // Then the unit with its four trucks left.
    const auto unitOff = valueOf(sheet.removeExcavator(fl03.id, hour, QStringLiteral("Never on this hour")));
    ASSERT_TRUE(unitOff) << sheet.error().value_or(QString()).toStdString();
    EXPECT_EQ(unitOff->trucks, 4);
    EXPECT_EQ(unitOff->serverLines, 4);
    EXPECT_EQ(unitOff->serverLoads, 0);
    ASSERT_TRUE(drained());
    QJsonArray fl03Lines;
    for (const auto& v : serverLines(hour, "excavator_id", fl03.id))
        if (v.toObject()["id"].toString() != row.line.id) fl03Lines.append(v);
    expectEndedOnServer(fl03Lines, "Never on this hour", fl03.id);
    EXPECT_TRUE(liveUnder(sheet, fl03.id, hour).isEmpty());

    // Cut off: EX02's removal shows at once, without the server's counts.
    const Machine ex02Truck = *sheet.machine(liveUnder(sheet, ex02.id, hour).first().truckId);
    recordLoads(ex02.id, ex02Truck, 1);
    ASSERT_TRUE(drained());
    const int cut = fault({});
    const auto offline = valueOf(sheet.removeExcavator(ex02.id, hour, QStringLiteral("Down all hour")));
    ASSERT_TRUE(offline) << sheet.error().value_or(QString()).toStdString();
    EXPECT_EQ(offline->loads, 1);
    EXPECT_EQ(offline->trucks, 5);
    EXPECT_FALSE(offline->serverLoads);
    EXPECT_FALSE(offline->serverLines);
    EXPECT_TRUE(liveUnder(sheet, ex02.id, hour).isEmpty());

    // The server answers reads again but not the hour end: a scope read
    // brings EX02's lines unended, and the sheet keeps them ended.
    const int callOnly = fault(QJsonObject{{"path", "/rest/v1/rpc/end_machine_hour"}});
    lift(cut);
    valueOf(sheet.loadScope(false));
    for (const auto& v : serverLines(hour, "excavator_id", ex02.id)) {
        EXPECT_TRUE(v.toObject()["end_date"].isNull()) << "the hour end is still waiting";
    }
    EXPECT_TRUE(liveUnder(sheet, ex02.id, hour).isEmpty()) << "a scope read put the removed unit back";
    for (const ExcavatorGroup& g : sheet.groupsFor(hour)) EXPECT_NE(g.excavator.id, ex02.id);

    // Started again over the same folder with the server whole: the call goes.
    closeSheet();
    lift(callOnly);
    auto& again = openSheet();
    ASSERT_TRUE(drained());
    expectEndedOnServer(serverLines(hour, "excavator_id", ex02.id), "Down all hour", ex02.id);
    EXPECT_TRUE(liveUnder(again, ex02.id, hour).isEmpty());
}

}  // namespace
}  // namespace qrd::test
