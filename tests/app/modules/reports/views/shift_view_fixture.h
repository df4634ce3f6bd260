#pragma once
// What the shift report page's view tests share: North Pit with its day
// shift of 4 March 2026 (approved), the night after it (awaiting approval:
// loads from 19:00 to 21:00, a hose stop on EX01 and a plan) and the day
// shift of 5 March that runs at 10:40, the clock's time. A shift report
// controller over them is registered, as the reports binding does, and the
// page is shown on a window of its own in a theme, with a message bar.
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "app/components/common/snackbar_host.h"
#include "app/modules/reports/controllers/shift_report_controller.h"
#include "app/modules/reports/views/shift_report_view.h"
#include "app/theme/app_theme.h"
#include "tests/app/modules/reports/controllers/report_controller_fixture.h"
#include "tests/app/modules/reports/hourly_report_fixture.h"
#include "tests/app/modules/reports/views/hourly_view_fixture.h"

namespace qrd::test {

class ShiftViewFixture : public ReportControllerFixture {
protected:
    inline static const QString kDay4 = QStringLiteral("shift-d4");
    inline static const QString kNight4 = QStringLiteral("shift-n4");

    hourly_test::World world_;
    ShiftReportController* c_ = nullptr;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<SnackbarHost> bar_;
    QPointer<ShiftReportView> view_;
    int backs_ = 0;

    void TearDown() override {
        bar_.reset();
        window_.reset();
        ReportControllerFixture::TearDown();
    }

    static Shift shiftAt(const QString& id, ShiftKind kind, const QDateTime& start, ShiftStatus status) {
        Shift s;
        s.id = id;
        s.orgId = QStringLiteral("org-1");
        s.siteId = hourly_test::kSite;
        s.shiftDate = Instant::localMidnight(start.date());
        s.shiftType = kind;
        s.startsAt = Instant::fromQDateTime(start).value().toUtc();
        s.endsAt = Instant::fromQDateTime(start.addSecs(12 * 3600)).value().toUtc();
        s.status = status;
        return s;
    }
    static Instant on4(int hour, int minute = 0) { return Instant::local(2026, 3, 4, hour, minute); }

    // North Pit's records, served and in the mirror.
    void northPit() {
        using namespace hourly_test;
        serve(QList<Site>{northPitSite()});
        serve(world_.machines);
        serve(world_.materials);
        serve(world_.factors);
        serve(world_.users);
        serve(QList<Shift>{shiftAt(kDay4, ShiftKind::day, localAt(6, 0, 4), ShiftStatus::approved),
                           shiftAt(kNight4, ShiftKind::night, localAt(18, 0, 4), ShiftStatus::pending_approval),
                           world_.shift});
        for (int h : {19, 20, 21}) {
            world_.load(kEx1, kT1, kCoal, on4(h), on4(h, 20)).shiftId = kNight4;
            world_.line(kEx1, kT1, kCoal, on4(h)).shiftId = kNight4;
        }
        serve(world_.tx);
        serve(world_.lines);
        world_.stop(kEx1, DowntimeCategory::engineering, QStringLiteral("Hose"), on4(22), on4(22, 45)).shiftId = kNight4;
        serve(world_.stops);
        ProductionPlan p;
        p.id = QStringLiteral("plan-4");
        p.orgId = QStringLiteral("org-1");
        p.siteId = kSite;
        p.materialId = kCoal;
        p.planDate = Instant::localMidnight(QDate(2026, 3, 4));
        p.plannedBcm = 900;
        p.shiftScope = PlanScope::both;
        serve(QList<ProductionPlan>{p});
    }
    // The controller, registered as the binding registers it, after its first load.
    ShiftReportController& startController() {
        ShiftReportSeams seams;
        seams.registry = &registry_;
        seams.scheduler = &scheduler_;
        seams.clock = [this] { return clockNow_; };
        auto made = std::make_unique<ShiftReportController>(sink_, seams);
        c_ = made.get();
        registry_.put<ShiftReportController>(std::move(made));
        c_->onInit();
        waitLoaded();
        return *c_;
    }
    void waitLoaded() {
        for (int i = 0; i < 200 && (c_->loading() || c_->loadRunning()); ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(1);
        }
        settle();
    }
    // The page at a size in a theme, shown.
    ShiftReportView& openPage(int width = 1440, int height = 900, Brightness brightness = Brightness::light,
                              ShiftReportViewSeams seams = {}) {
        bar_.reset();
        window_ = std::make_unique<QWidget>();
        AppTheme::applyTo(window_.get(), brightness);
        auto* v = new QVBoxLayout(window_.get());
        v->setContentsMargins(0, 0, 0, 0);
        seams.registry = &registry_;
        view_ = new ShiftReportView([this] { ++backs_; }, window_.get(), seams);
        v->addWidget(view_);
        window_->resize(width, height);
        bar_ = std::make_unique<SnackbarHost>(window_.get(), scheduler_);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        settle();
        return *view_;
    }
    void resizePage(int width, int height = 900) {
        window_->resize(width, height);
        settle();
    }
    static void settle() {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            QTest::qWait(1);
        }
    }
    template <class F>
    static bool until(F done, int ms = 5000) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms) return false;
            QApplication::processEvents();
            QTest::qWait(2);
        }
        return true;
    }
};

}  // namespace qrd::test
