#pragma once
// The shell view under test: what the shell view tests share.
#include <QCoreApplication>
#include <QImage>
#include <QLayout>
#include <gtest/gtest.h>

#include "app/components/common/small_controls.h"
#include "app/components/shell/app_title_bar.h"
#include "app/modules/shell/views/shell_view.h"
#include "app/theme/app_theme.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_shell_ports.h"
#include "fakes/fake_window.h"
#include "support/artefacts.h"
#include "support/fixed_tz.h"

namespace qrd::test {

// A shell controller in a registry of the test's own, every right granted,
// a clock stopped at 10:40 on 5 March 2026 and virtual time.
struct ShellViewFixture : ::testing::Test {
    FixedTz tz{"Africa/Johannesburg"};
    FakeScheduler sched;
    FakePermissions perms{{"dashboard.read", "site.read", "logsheet.capture", "plan.manage", "report.read",
                           "audit.read"}};
    FakeWindowPort window;
    QDateTime now = QDateTime(QDate(2026, 3, 5), QTime(10, 40), Qt::LocalTime);
    Registry registry;
    ShellController* shell = nullptr;

    void SetUp() override {
        // The program's theme, as the program installs it before its first page.
        AppTheme::applyToApplication(Brightness::light);
        ShellPorts ports;
        ports.permissions = &perms;
        ports.scheduler = &sched;
        ports.clock = [this] { return now; };
        ports.tickClock = false;
        shell = &registry.put<ShellController>(std::make_unique<ShellController>(ports));
    }
    ShellViewOptions options() {
        ShellViewOptions o;
        o.window = &window;
        o.clock = [this] { return now; };
        o.scheduler = &sched;
        o.registry = &registry;
        return o;
    }
    void settle() {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    void shoot(ShellView& view, const QString& name) {
        settle();
        view.grab().toImage().save(test::artefactPath(name));
    }
    // Each control of the title row lies inside the title bar and the
    // window, apart from its neighbours; round buttons keep their face.
    static void expectTitleRowWhole(ShellView& view) {
        AppTitleBar* bar = view.frame()->titleBar();
        QWidget* row = bar->titleRow();
        ASSERT_TRUE(row);
        const QRect barRect(bar->mapTo(&view, QPoint(0, 0)), bar->size());
        EXPECT_TRUE(view.rect().contains(barRect)) << "the title bar runs past the window";
        QRect previous;
        for (int i = 0; i < row->layout()->count(); ++i) {
            QWidget* w = row->layout()->itemAt(i)->widget();
            if (!w || !w->isVisible()) continue;
            const QRect r(w->mapTo(&view, QPoint(0, 0)), w->size());
            EXPECT_TRUE(barRect.contains(r)) << w->objectName().toStdString();
            EXPECT_FALSE(previous.intersects(r)) << w->objectName().toStdString();
            previous = r;
        }
        for (auto* b : row->findChildren<RoundIconButton*>()) {
            EXPECT_EQ(b->size(), QSize(RoundIconButton::kSize, RoundIconButton::kSize)) << b->toolTip().toStdString();
            EXPECT_TRUE(QRect(QPoint(0, 0), b->parentWidget()->size()).contains(b->geometry()))
                << b->toolTip().toStdString();
        }
    }
};

}  // namespace qrd::test
