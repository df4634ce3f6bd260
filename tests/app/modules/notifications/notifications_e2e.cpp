// The notifications panel end to end: the program in this process (under
// Xvfb) against a backend of the suite's own, pinned at the demo mine's
// instant (Thursday 5 March 2026, 10:40 at the pits) and reset before each
// flow, with the notification_links fixture (seven notifications each for
// the clerk and the mine manager, five of them waiting):
//   - the clerk, by keyboard: the badge counts what is waiting, Enter opens
//     the panel, Tab walks "Mark all read", the settings and every row, and
//     Enter on the logsheet notification lands on North Pit's logsheet at its
//     night shift, read on the server; then "Mark all read", a kind muted and
//     unmuted, a mute refused while the connection is cut, and Escape out of
//     the dialog and the panel; pictures of the panel and the dialog;
//   - the mine manager, in the dark theme: the panel anchored, the bottom
//     sheet at 699 wide and the dialog pictured, then the refused captures'
//     notification opens Audit on the Day period of its date, its check open.
#include <QApplication>
#include <QJsonArray>
#include <QPushButton>
#include <QTest>

#include "app/components/common/modal_sheet.h"
#include "app/components/common/small_controls.h"
#include "app/components/common/snackbar_host.h"
#include "app/components/shell/title_bar_controls.h"
#include "app/modules/audit/controllers/audit_controller.h"
#include "app/modules/audit/views/audit_view.h"
#include "app/modules/logsheet/logsheet_e2e.h"
#include "app/modules/notifications/notification_settings_dialog.h"
#include "app/modules/notifications/notifications_panel.h"

namespace qrd::test {
namespace {

using notes_panel::_NoteRow;

class NotificationsFlow : public LogsheetBed {
protected:
    void open(const QString& email, NavId on, bool dark = false) {
        const Answer loaded = backend().admin("POST", "/fixture", QJsonObject{{"name", "notification_links"}});
        ASSERT_EQ(loaded.status, 200) << loaded.body.constData();
        startSignedIn(email, on, dark);
        email_ = email;
    }
    // The title bar's notifications button on screen.
    AlertsButton* alerts() {
        for (auto* a : program_->window().findChildren<AlertsButton*>(QStringLiteral("titlebar.alerts")))
            if (a->isVisible()) return a;
        return nullptr;
    }
    bool badgeSays(const QString& tip) {
        return waitFor([&] {
            AlertsButton* a = alerts();
            return a && a->button()->toolTip() == tip;
        });
    }
    NotificationsPanel* panel() {
        for (auto* p : program_->window().findChildren<NotificationsPanel*>())
            if (p->isVisible()) return p;
        return nullptr;
    }
    // The panel opened from the title bar's button, its rows in.
    NotificationsPanel* openPanel(int rows = 7) {
        QTest::mouseClick(alerts()->button(), Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return panel() && panel()->rows().size() == rows; }));
        settle();
        return panel();
    }
    NotificationSettingsDialog* dialog() {
        for (auto* d : program_->window().findChildren<NotificationSettingsDialog*>())
            if (d->isVisible()) return d;
        return nullptr;
    }
    // The panel's row of the notification of that kind.
    static _NoteRow* rowOf(NotificationsPanel* p, const QString& kind) {
        for (_NoteRow* r : p->rows())
            if (r->note().kind == kind) return r;
        return nullptr;
    }
    QJsonArray server(const QString& table, const QString& query) {
        return backend().get("/rest/v1/" + table + "?" + query, backend().token(email_)).rows();
    }
    QStringList mutedOnServer() {
        QStringList kinds;
        for (const auto& v : server("notification_mutes", "select=kind")) kinds << v.toObject().value("kind").toString();
        kinds.sort();
        return kinds;
    }
    QString snack() {
        SnackbarHost* host = SnackbarHost::main();
        return host && host->current() ? host->current()->text : QString();
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget* at = QApplication::focusWidget();
        QTest::keyClick(at ? at : &program_->window(), Qt::Key(k), m);
        settle();
    }
    QString email_;
};

TEST_F(NotificationsFlow, TheClerkOpensReadsAndMutesByKeyboardAndMouse) {
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("clerk@kestrel.test"), NavId::downtime));
    auto& shell = Registry::instance().find<ShellController>();
    // Five waiting: the resolved one and the read one are not counted.
    ASSERT_TRUE(badgeSays(QStringLiteral("5 notifications")));
    EXPECT_TRUE(alerts()->badge());

    // Enter on the button opens the panel; the keyboard starts on "Mark all
    // read", then the settings, then each row in the service's order.
    alerts()->button()->setFocus();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return panel() && panel()->rows().size() == 7; }));
    NotificationsPanel* p = panel();
    EXPECT_EQ(p->objectName(), "notes.panel");
    EXPECT_EQ(p->waiting()->text(), "5 waiting");
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(p->readAll()));
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(p->settings()));
    const QList<_NoteRow*> rows = p->rows();
    QStringList kinds;
    for (_NoteRow* r : rows) {
        key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(r)) << r->note().kind.toStdString();
        kinds << r->note().kind;
    }
    EXPECT_EQ(kinds, (QStringList{"missing_hour", "stop_long", "refused_capture", "readings_closing",
                                  "ready_for_approval", "readings_opening", "stop_whole_pit"}));
    EXPECT_EQ(rows[0]->when()->text(), "4 min ago");
    EXPECT_EQ(rows[5]->when()->text(), "6 h ago \u00b7 done");
    screenshot(QStringLiteral("notifications_flow_clerk_panel_light.png"));

    // Enter on the uncaptured hour: the panel closes and North Pit's logsheet
    // shows its night shift at 03:10; the server holds it read.
    for (int i = 0; i < rows.size() - 1; ++i) key(Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(rows[0]));
    const QString hourId = rows[0]->note().id;
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !panel() && page() != nullptr; }));
    EXPECT_EQ(shell.currentDestination(), NavId::logsheet);
    EXPECT_EQ(shell.filter().site().code, "NPIT");
    EXPECT_EQ(shell.filter().shiftType(), ShiftType::night);
    const QDateTime at(QDate(2026, 3, 5), QTime(3, 10), Qt::LocalTime);
    EXPECT_EQ(shell.filter().window(), (TimeRange{QDateTime(QDate(2026, 3, 4), QTime(18, 0), Qt::LocalTime),
                                                 QDateTime(QDate(2026, 3, 5), QTime(6, 0), Qt::LocalTime)}));
    EXPECT_EQ(shell.scrubTime(), at);
    EXPECT_TRUE(waitFor([&] {
        const QJsonArray r = server("notifications", "select=read_at&id=eq." + hourId);
        return r.size() == 1 && !r[0].toObject().value("read_at").isNull();
    }));
    ASSERT_TRUE(badgeSays(QStringLiteral("4 notifications")));

    // "Mark all read" leaves nothing waiting, here and on the server.
    p = openPanel();
    ASSERT_TRUE(p);
    QTest::mouseClick(p->readAll(), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return server("notifications", "select=id&read_at=is.null&resolved_at=is.null").isEmpty(); }));
    EXPECT_EQ(p->waiting()->text(), "Nothing waiting");
    EXPECT_FALSE(p->readAll()->isEnabled());
    EXPECT_TRUE(badgeSays(QStringLiteral("Notifications")));

    // The settings by keyboard: a kind muted and unmuted on the server.
    p->settings()->setFocus();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    NotificationSettingsDialog* d = dialog();
    EXPECT_FALSE(d->switchOf("missing_hour")->isEnabled());
    notes_settings::_MuteSwitch* longStop = d->switchOf("stop_long");
    ASSERT_TRUE(longStop->isOn());
    QTest::mouseClick(longStop, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return mutedOnServer() == QStringList{"stop_long"}; }));
    EXPECT_TRUE(waitFor([&] { return !longStop->isOn(); }));
    screenshot(QStringLiteral("notifications_flow_clerk_settings_light.png"));
    QTest::mouseClick(longStop, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return mutedOnServer().isEmpty(); }));
    EXPECT_TRUE(waitFor([&] { return longStop->isOn(); }));

    // With the connection cut the mute is refused: the snackbar says so, the
    // switch stays on, and nothing reaches the server once it is back (a
    // mute asked after that is the only row).
    ASSERT_NO_FATAL_FAILURE(cutOff());
    QTest::mouseClick(longStop, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return snack() == notes_settings::kNotChanged; }));
    EXPECT_TRUE(longStop->isOn());
    ASSERT_NO_FATAL_FAILURE(restore());
    notes_settings::_MuteSwitch* engineering = d->switchOf("stop_engineering");
    QTest::mouseClick(engineering, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return mutedOnServer().contains("stop_engineering"); }));
    EXPECT_EQ(mutedOnServer(), QStringList{"stop_engineering"});
    EXPECT_TRUE(longStop->isOn());

    // Escape closes the dialog, the panel beneath it, then the panel.
    d->switchOf("stop_long")->setFocus();
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    EXPECT_TRUE(panel());
    panel()->rows().first()->setFocus();
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return panel() == nullptr; }));
    EXPECT_EQ(shell.currentDestination(), NavId::logsheet);
}

TEST_F(NotificationsFlow, TheManagersAuditNotificationOpensItsDayWithItsCheckOpen) {
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("manager@kestrel.test"), NavId::dashboard, true));
    ASSERT_TRUE(badgeSays(QStringLiteral("5 notifications")));
    // The anchored panel, the bottom sheet at 699 wide and the dialog, dark.
    ASSERT_TRUE(openPanel());
    screenshot(QStringLiteral("notifications_flow_anchored_dark.png"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return panel() == nullptr; }));
    program_->window().resize(699, 900);
    settle();
    NotificationsPanel* p = openPanel();
    ASSERT_TRUE(p);
    auto* sheet = program_->window().findChild<ModalSheet*>();
    EXPECT_TRUE(sheet && sheet->isAncestorOf(p)) << "699 wide: the bottom sheet";
    screenshot(QStringLiteral("notifications_flow_sheet_dark.png"));
    QTest::mouseClick(p->settings(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    settle();
    screenshot(QStringLiteral("notifications_flow_settings_dark.png"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return panel() == nullptr; }));
    program_->window().resize(1440, 900);
    settle();

    // The refused captures of the day before: Audit on that day, its check open.
    p = openPanel();
    ASSERT_TRUE(p);
    _NoteRow* refused = rowOf(p, "refused_capture");
    ASSERT_TRUE(refused);
    QTest::mouseClick(refused, Qt::LeftButton);
    auto& shell = Registry::instance().find<ShellController>();
    ASSERT_TRUE(waitFor([&] { return !panel() && shell.currentDestination() == NavId::auditTrail; }));
    auto& audit = Registry::instance().find<AuditController>();
    EXPECT_EQ(audit.period(), PerfPeriod::day);
    EXPECT_EQ(audit.anchor(), Instant::localMidnight(QDate(2026, 3, 4)));
    EXPECT_EQ(audit.openCode(), QStringLiteral("refused_capture"));
    EXPECT_TRUE(waitFor([&] {
        for (auto* v : program_->window().findChildren<AuditView*>())
            if (v->isVisible()) return audit.loaded() && !audit.loading();
        return false;
    }, 30000));
    settle();
    screenshot(QStringLiteral("notifications_flow_audit_landing_dark.png"));
    ASSERT_TRUE(badgeSays(QStringLiteral("4 notifications")));
}

}  // namespace
}  // namespace qrd::test
