#pragma once
// What the report controllers' tests share: a mirror in a temporary folder,
// a backend in memory that answers the queries it is asked, a scripted
// request queue, and the shell in virtual time on North Pit with the reports
// shown. The clock stands at 10:40 on 5 March 2026 unless a test moves it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <type_traits>

#include "app/data/app_repository.h"
#include "app/data/paged_read.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "brick/registry.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_offline_queue.h"
#include "fakes/fake_remote_provider.h"
#include "fakes/fake_report_seams.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_shell_ports.h"
#include "support/fixed_tz.h"
#include "support/test_repository.h"

namespace qrd::test {

class ReportControllerFixture : public ::testing::Test {
protected:
    FixedTz tz_{"Africa/Johannesburg"};
    QTemporaryDir dir_;
    std::shared_ptr<fakes::FakeRemoteProvider> remote_ = std::make_shared<fakes::FakeRemoteProvider>();
    fakes::FakeOfflineQueue* queue_ = nullptr;
    Registry registry_;
    FakeScheduler scheduler_;
    FakePermissions permissions_{{QStringLiteral("logsheet.capture"), QStringLiteral("site.read")}};
    QDateTime clockNow_ = QDateTime(QDate(2026, 3, 5), QTime(10, 40));
    ShellController* shell_ = nullptr;
    std::shared_ptr<fakes::FakeReportSink> sink_ = std::make_shared<fakes::FakeReportSink>();

    void SetUp() override {
        paged_read::resetWidestPageForTests();
        remote_->honourQueries = true;
        remote_->maxRows = 1000;
        RepositorySetup s = testing::testRepositorySetup(dir_.path(), remote_);
        s.makeQueue = testing::fakeQueueInto(queue_);
        AppRepository::configure(s);
        ShellPorts ports;
        ports.permissions = &permissions_;
        ports.scheduler = &scheduler_;
        ports.clock = [this] { return clockNow_; };
        ports.tickClock = false;
        shell_ = &registry_.put<ShellController>(std::make_unique<ShellController>(ports));
        shell_->goTo(NavId::reports);
        showSite(QStringLiteral("NPIT"));
    }
    void TearDown() override {
        registry_.clear();
        AppRepository::close();
    }

    // Rows on the server and, unless told otherwise, in the mirror alike.
    template <class R>
    void serve(const QList<R>& rows, bool inMirror = true) {
        auto& table = remote_->rows[tableOf<R>()];
        for (const auto& r : rows) table.append(serverRow(r));
        if (inMirror) RemoteAuthoritative().mirror(rows);
    }
    // The server's row of a record; the machine shift hours are a view the
    // server makes, never sent from a device, so their row is written out here.
    template <class R>
    static QJsonObject serverRow(const R& r) {
        if constexpr (std::is_same_v<R, MachineShiftHours>) {
            return QJsonObject{{"id", r.id},
                               {"shift_id", r.shiftId},
                               {"site_id", r.siteId},
                               {"machine_id", r.machineId},
                               {"hours_worked", r.hoursWorked ? QJsonValue(*r.hoursWorked) : QJsonValue()},
                               {"meter_break", false},
                               {"closed", false},
                               {"spans_prior", false}};
        } else {
            return brick::supabaseMappings().get<R>().toSupabase(r);
        }
    }
    template <class R>
    static QString tableOf() {
        return brick::supabaseMappings().get<R>().backendTable();
    }
    // The mirror's row of the id, if it holds one.
    template <class R>
    static std::optional<R> mirrored(const QString& id) {
        Query q;
        q.eq(QStringLiteral("id"), id);
        const QList<R> rows = AppRepository::instance().getLocal<R>(q);
        if (rows.isEmpty()) return std::nullopt;
        return rows.first();
    }
    int reads(const QString& table) const { return remote_->fetchesOf.value(table); }

    // A session's service registered as the program registers it, holding `held`.
    AuthService& putAuth(const QSet<QString>& held) {
        AuthSetup setup;
        setup.backendUrl = QStringLiteral("http://backend");
        setup.publicKey = QStringLiteral("key");
        setup.auth = &authHttp_;
        auto& auth = registry_.put<AuthService>(std::make_unique<AuthService>(setup));
        auth.permissions = held;
        return auth;
    }
    fakes::FakeHttpClient authHttp_;

    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    void showSite(const QString& code, const QString& name = {}) {
        shell_->changeFilter(shell_->filter().copyWith({.site = MineSite{code, name.isEmpty() ? code : name}}));
    }
    void advance(std::chrono::seconds s) {
        clockNow_ = clockNow_.addSecs(s.count());
        scheduler_.advance(std::chrono::duration_cast<std::chrono::milliseconds>(s));
        settle();
    }
    void queueWrite(const QString& table, const QString& id) {
        queue_->waiting.append(fakes::FakeOfflineQueue::upsertOf(testing::kTestBackendUrl, table, id));
    }
    // Renames a mirror table so that its reads fail, and back.
    template <class R>
    static void hideMirrorTable(bool hide) {
        const QString table = brick::sqliteMappings().get<R>().mirrorTable();
        AppRepository::instance().mirrorDb().exec(hide ? QStringLiteral("ALTER TABLE `%1` RENAME TO `%1_gone`").arg(table)
                                                       : QStringLiteral("ALTER TABLE `%1_gone` RENAME TO `%1`").arg(table));
    }
};

}  // namespace qrd::test
