// The machine-hours controller's reads against the local backend with its
// demo mine at a pinned instant, as the mine manager sees them: the window's
// shifts, hours and unended lines, a refused hours read, dropped
// connections, and the read after the fault has gone.
#include <QTemporaryDir>

#include "app/data/app_repository.h"
#include "app/data/backend_link.h"
#include "app/data/remote_authoritative.h"
#include "app/modules/machine_hours/controllers/machine_hours_controller.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "devserver/backend_client.h"
#include "support/fixed_tz.h"
#include "support/private_devserver.h"
#include "support/wait_for.h"

namespace qrd::test {
namespace {

const char* kDemoNow = "2026-03-05T10:40:00+02:00";

QSet<QString> idsOf(const QJsonArray& rows) {
    QSet<QString> out;
    for (const auto& r : rows) out.insert(r.toObject()["id"].toString());
    return out;
}

template <class T>
QSet<QString> idsOf(const QList<T>& rows) {
    QSet<QString> out;
    for (const auto& r : rows) out.insert(r.id);
    return out;
}

class MachineHoursOnline : public ::testing::Test {
protected:
    static PrivateDevserver* server_;
    FixedTz tz_{"Africa/Johannesburg"};
    QTemporaryDir dir_;
    std::unique_ptr<Backend> be_;
    FixedSession session_;
    QByteArray token_;
    std::unique_ptr<ShellController> shell_;
    QDateTime readClock_ = QDateTime(QDate(2026, 3, 5), QTime(10, 40), Qt::LocalTime);

    static void SetUpTestSuite() {
        server_ = new PrivateDevserver;
        ASSERT_TRUE(server_->start({"--demo-now", kDemoNow}));
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(server_, nullptr);
        be_ = std::make_unique<Backend>(server_->info);
        ASSERT_EQ(be_->admin("DELETE", "/faults").status, 204);
        const QJsonObject manager = server_->info.account("mine_manager");
        token_ = be_->token(manager["email"].toString());
        session_.set(manager["id"].toString(), QString::fromUtf8(token_));
        EnvValues env;
        env.appEnv = QStringLiteral("e2e");
        env.supabaseUrl = server_->info.url;
        env.supabaseAnonKey = server_->info.publicKey;
        BackendLink link;
        link.session = &session_;
        link.interval = std::chrono::milliseconds(100);
        RepositorySetup setup;
        setup.supportDirectory = dir_.path();
        AppRepository::configure(withBackend(setup, env, link));
        // What the sync service pulls at start: the sites and the fleet.
        ASSERT_TRUE(waitFor(RemoteAuthoritative().refresh<Site>([](const Site& s) { return s.id; })));
        ASSERT_TRUE(waitFor(RemoteAuthoritative().refresh<Machine>([](const Machine& m) { return m.id; })));
        ShellPorts ports;
        ports.clock = [] { return QDateTime(QDate(2026, 3, 5), QTime(10, 40), Qt::LocalTime); };
        ports.tickClock = false;
        shell_ = std::make_unique<ShellController>(ports);
    }
    void TearDown() override {
        if (be_) be_->admin("DELETE", "/faults");
        AppRepository::close();
    }

    // North Pit's last closed week: 26 February to 4 March.
    std::unique_ptr<MachineHoursController> week() {
        auto mh = std::make_unique<MachineHoursController>(shell_.get(), [this] { return readClock_; });
        mh->anchor = QDate(2026, 3, 4);
        mh->period = MhPeriod::week;
        return mh;
    }
    QJsonArray rest(const QString& path) { return be_->get("/rest/v1/" + path, token_).rows(); }
    void fault(const QJsonObject& rule, const QString& path) {
        QJsonObject r = rule;
        r["match"] = QJsonObject{{"path", path}, {"method", "GET"}};
        ASSERT_EQ(be_->admin("POST", "/faults", r).status, 201);
    }
};

PrivateDevserver* MachineHoursOnline::server_ = nullptr;

TEST_F(MachineHoursOnline, AWeekOfNorthPitHoldsExactlyTheServersShiftsHoursAndUnendedLines) {
    auto mh = week();
    ASSERT_TRUE(waitFor(mh->load(), 60000));
    ASSERT_FALSE(mh->error().has_value()) << mh->error()->toStdString();
    ASSERT_TRUE(mh->site().has_value());
    EXPECT_EQ(mh->site()->code, QString("NPIT"));

    const QJsonArray shifts = rest("shifts?select=id&site_id=eq." + kNorthPit +
                                   "&starts_at=gte.2026-02-26T04:00:00Z&starts_at=lt.2026-03-05T04:00:00Z");
    ASSERT_EQ(shifts.size(), 14);
    const QSet<QString> shiftIds = idsOf(shifts);
    EXPECT_EQ(idsOf(mh->shiftsInWindow()), shiftIds);

    QSet<QString> hours, lines;
    for (const auto& h : mh->hours()) {
        if (shiftIds.contains(h.shiftId)) hours.insert(h.id);
    }
    for (const auto& l : mh->lines()) {
        if (shiftIds.contains(l.shiftId)) lines.insert(l.id);
    }
    // Shift by shift, each answer well inside the server's row cap.
    QSet<QString> serverHours, serverLines;
    for (const auto& id : shiftIds) {
        serverHours += idsOf(rest("v_machine_shift_hours?select=id&shift_id=eq." + id));
        serverLines += idsOf(rest("logsheet_lines?select=id&end_date=is.null&shift_id=eq." + id));
    }
    ASSERT_FALSE(serverHours.isEmpty());
    ASSERT_FALSE(serverLines.isEmpty());
    EXPECT_EQ(hours.size(), serverHours.size());
    EXPECT_EQ(lines.size(), serverLines.size());
    EXPECT_TRUE(hours == serverHours) << QStringList((serverHours - hours).values()).join(", ").left(300).toStdString();
    EXPECT_TRUE(lines == serverLines) << QStringList((lines - serverLines).values()).join(", ").left(300).toStdString();
    EXPECT_EQ(mh->hoursReadAt().size(), 14);
}

TEST_F(MachineHoursOnline, ARefusedHoursReadShowsTheNoticeAndKeepsTheDevicesRows) {
    auto mh = week();
    ASSERT_TRUE(waitFor(mh->load(), 60000));
    const auto before = idsOf(mh->hours());
    ASSERT_FALSE(before.isEmpty());
    fault({{"status", 400},
           {"body", QJsonObject{{"code", "42703"}, {"message", "column v_machine_shift_hours.closing_known does not exist"}}}},
          "/rest/v1/v_machine_shift_hours");
    ASSERT_TRUE(waitFor(mh->load(), 60000));
    EXPECT_EQ(mh->hoursNotice(), MachineHoursController::kHoursRefused);
    EXPECT_FALSE(mh->error().has_value());
    EXPECT_EQ(idsOf(mh->hours()), before);
}

TEST_F(MachineHoursOnline, DroppedConnectionsGiveTheErrorStampNothingAndAReadAfterwardsClearsIt) {
    auto mh = week();
    mh->mirror();
    fault({{"drop", true}}, "/rest/v1/v_machine_shift_hours");
    ASSERT_TRUE(waitFor(mh->hydrateWindow(), 60000));
    ASSERT_TRUE(mh->error().has_value());
    EXPECT_TRUE(mh->error()->startsWith("Could not load machine hours. ")) << mh->error()->toStdString();
    EXPECT_TRUE(mh->hoursReadAt().isEmpty());

    ASSERT_EQ(be_->admin("DELETE", "/faults").status, 204);
    ASSERT_TRUE(waitFor(mh->refreshWindow(), 60000));
    EXPECT_FALSE(mh->error().has_value());
    EXPECT_EQ(mh->hoursReadAt().size(), 14);
}

}  // namespace
}  // namespace qrd::test
