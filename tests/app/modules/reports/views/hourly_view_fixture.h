#pragma once
// What the hourly report's view tests share: a controller fed with North
// Pit's day shift of 5 March 2026 (06:00 to 18:00), EX01 loading coal from
// 06:00 to 10:00 and EX02 overburden at 09:00, and the report it shows,
// on a window of its own in a theme. The clock stands at 10:40.
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "app/core/preferences.h"
#include "app/modules/reports/controllers/hourly_report_controller.h"
#include "app/modules/reports/views/hourly_report_controls.h"
#include "app/theme/app_theme.h"
#include "fakes/fake_report_seams.h"
#include "tests/app/modules/reports/controllers/report_controller_fixture.h"
#include "tests/app/modules/reports/hourly_report_fixture.h"

namespace qrd::test {

inline Site northPitSite() {
    Site s;
    s.id = hourly_test::kSite;
    s.orgId = QStringLiteral("org-1");
    s.code = QStringLiteral("NPIT");
    s.name = QStringLiteral("North Pit");
    s.dayStartHour = 6;
    s.shiftHours = 12;
    s.isActive = true;
    return s;
}

// A local time on 5 March 2026 (or another day of it).
inline QDateTime localAt(int hour, int minute = 0, int day = 5) {
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute));
}

class HourlyViewFixture : public ReportControllerFixture {
protected:
    MemoryPreferences prefs_;
    hourly_test::World world_;
    std::unique_ptr<HourlyReportController> c_;
    std::unique_ptr<HourlyReportShown> shown_;
    std::unique_ptr<QWidget> window_;
    bool served_ = false;

    void SetUp() override {
        using namespace hourly_test;
        ReportControllerFixture::SetUp();
        for (int h = 6; h <= 10; ++h) world_.load(kEx1, kT1, kCoal, at(h), at(h, 20));
        world_.load(kEx2, kT2, kWaste, at(9), at(9, 30));
    }
    void TearDown() override {
        window_.reset();
        shown_.reset();
        c_.reset();
        ReportControllerFixture::TearDown();
    }
    // The world's records served (once), then a controller over them.
    void startController() {
        if (!served_) {
            serve(QList<Site>{northPitSite()});
            serve(world_.machines);
            serve(world_.materials);
            serve(world_.factors);
            serve(world_.users);
            serve(QList<Shift>{world_.shift});
            serve(world_.tx);
            serve(world_.stops);
            serve(world_.rollovers);
            served_ = true;
        }
        HourlyReportSeams seams;
        seams.registry = &registry_;
        seams.scheduler = &scheduler_;
        seams.clock = [this] { return clockNow_; };
        seams.preferences = &prefs_;
        c_ = std::make_unique<HourlyReportController>(std::make_shared<fakes::FakeClipboardWriter>(), sink_, seams);
        c_->onInit();
        settle();
        shown_ = std::make_unique<HourlyReportShown>(*c_);
    }
    // A window of `width` in the theme; its column is filled by the caller.
    QVBoxLayout* openWindow(int width, int height, Brightness brightness) {
        window_ = std::make_unique<QWidget>();
        AppTheme::applyTo(window_.get(), brightness);
        auto* v = new QVBoxLayout(window_.get());
        window_->resize(width, height);
        return v;
    }
    void showWindow() {
        window_->show();
        QApplication::setActiveWindow(window_.get());
        settle();
    }
    // The keyed parts Tab reaches from what holds the keyboard now, in
    // order (each the nearest "reports.hourly." owner of the control), for
    // at most `steps` presses; stops when it comes round to the first.
    static QStringList tabWalk(int steps) {
        QStringList reached;
        for (int i = 0; i < steps; ++i) {
            QWidget* now = QApplication::focusWidget();
            if (!now) break;
            QWidget* keyed = now;
            while (keyed && !keyed->objectName().startsWith(QStringLiteral("reports.hourly.")))
                keyed = keyed->parentWidget();
            const QString key = keyed ? keyed->objectName() : now->objectName();
            if (!reached.isEmpty() && key == reached.first() && i > 1) break;
            if (reached.isEmpty() || reached.last() != key) reached << key;
            QTest::keyClick(now, Qt::Key_Tab);
        }
        return reached;
    }
    void dropAll() {
        window_.reset();
        shown_.reset();
        c_.reset();
    }
};

}  // namespace qrd::test
