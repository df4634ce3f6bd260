// The settings dialog over a notification service whose source holds each
// mute until the test answers it: the fixed kinds always on, a switch that
// moves only once the service changed, and a refusal's snackbar.
#include "app/modules/notifications/notification_settings_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/components/common/app_dialog.h"
#include "app/components/common/snackbar_host.h"
#include "app/components/forms/field_parts.h"
#include "fakes/fake_scheduler.h"
#include "support/themed_window.h"

namespace qrd::test {
namespace {

using namespace notes_settings;

class HeldMutes final : public NotificationSource {
public:
    void recent(const QString&, Answer<QList<AppNotification>> done) override { done({}, {}); }
    void mutes(const QString&, Answer<QSet<QString>> done) override { done(listed, {}); }
    std::function<void()> listen(const QString&, std::function<void()>) override { return [] {}; }
    void markRead(const QStringList&, const QDateTime&, std::function<void(QString)> done) override { done({}); }
    void setMuted(const QString&, const QString& kind, bool muted, std::function<void(QString)> done) override {
        asked.append({kind, muted});
        held.append(std::move(done));
    }
    QSet<QString> listed;
    QList<QPair<QString, bool>> asked;
    QList<std::function<void(QString)>> held;
};

class NotificationSettingsTest : public ::testing::Test {
protected:
    FakeScheduler sched_;
    HeldMutes source_;
    std::unique_ptr<NotificationService> service_;
    std::unique_ptr<ThemedWindow> window_;
    SnackbarHost* snacks_ = nullptr;

    AppDialog* open(Brightness b = Brightness::light) {
        // The old window's dialog watches the old service: it goes first.
        window_.reset();
        service_ = std::make_unique<NotificationService>(source_, nullptr, sched_, [] { return QDateTime(); });
        service_->follow(QString("u1"));
        window_ = std::make_unique<ThemedWindow>(QSize(900, 900), b);
        snacks_ = new SnackbarHost(&window_->window, sched_);
        AppDialog* d = openNotificationSettings(&window_->window, *service_);
        settle();
        return d;
    }
    static void settle() {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
    NotificationSettingsDialog* content(AppDialog* d) const {
        return qobject_cast<NotificationSettingsDialog*>(d->content()) ? qobject_cast<NotificationSettingsDialog*>(d->content())
                                                                       : d->findChild<NotificationSettingsDialog*>();
    }
};

TEST_F(NotificationSettingsTest, EveryKindHasItsSwitchAndTheFixedKindsAreAlwaysOn) {
    // The server lists a fixed kind among the muted: its switch shows off, still disabled.
    source_.listed = {"stop_long", "missing_hour"};
    AppDialog* d = open();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title(), "What to notify me about");
    NotificationSettingsDialog* c = content(d);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->width(), NotificationSettingsDialog::kWidth);
    auto* intro = c->findChild<QLabel*>("notes.settings.intro");
    ASSERT_TRUE(intro);
    EXPECT_EQ(intro->text(), kIntro);
    for (const NotificationKind& k : NotificationKind::all()) {
        SCOPED_TRACE(k.code.toStdString());
        QWidget* row = c->rowOf(k.code);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->findChild<QLabel*>("notes.mute.title")->text(), k.label);
        _MuteSwitch* s = c->switchOf(k.code);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->isEnabled(), k.canMute);
        EXPECT_EQ(s->isOn(), !source_.listed.contains(k.code));
        auto* subtitle = row->findChild<QLabel*>("notes.mute.subtitle");
        EXPECT_EQ(subtitle != nullptr, !k.canMute);
        if (subtitle) {
            EXPECT_EQ(subtitle->text(), "Always on");
        }
    }
    // A disabled switch takes no click; nothing is asked.
    QTest::mouseClick(c->switchOf("refused_capture"), Qt::LeftButton);
    QTest::mouseClick(c->switchOf("missing_hour"), Qt::LeftButton);
    EXPECT_TRUE(source_.asked.isEmpty());
    // "Done" closes the dialog; so does Escape.
    ASSERT_EQ(d->actions().size(), 1);
    EXPECT_EQ(d->actions()[0]->text(), "Done");
    QPointer<AppDialog> watched(d);
    QTest::mouseClick(d->actions()[0], Qt::LeftButton);
    settle();
    EXPECT_TRUE(!watched || watched->isClosed());
    d = openNotificationSettings(&window_->window, *service_);
    watched = d;
    settle();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(!watched || watched->isClosed());
}

TEST_F(NotificationSettingsTest, ASwitchMovesOnlyOnceTheServiceChangedAndARefusalShowsTheSnackbar) {
    AppDialog* d = open();
    NotificationSettingsDialog* c = content(d);
    ASSERT_TRUE(c);
    _MuteSwitch* s = c->switchOf("ready_for_approval");
    ASSERT_TRUE(s->isOn());
    // The keyboard starts on the first switch that can move; Space presses it.
    EXPECT_EQ(QApplication::focusWidget(), c->switchOf("readings_opening"));

    QTest::mouseClick(s, Qt::LeftButton);
    ASSERT_EQ(source_.asked.size(), 1);
    EXPECT_EQ(source_.asked[0], qMakePair(QString("ready_for_approval"), true));
    settle();
    EXPECT_TRUE(s->isOn()) << "nothing moves before the server answers";
    source_.held.takeFirst()(QString());
    settle();
    EXPECT_FALSE(s->isOn());
    EXPECT_TRUE(service_->muted().contains("ready_for_approval"));

    // Turned on again, refused: the switch stays off and the snackbar says so.
    QTest::mouseClick(s, Qt::LeftButton);
    ASSERT_EQ(source_.asked.size(), 2);
    EXPECT_EQ(source_.asked[1], qMakePair(QString("ready_for_approval"), false));
    source_.held.takeFirst()(QStringLiteral("connection refused"));
    settle();
    EXPECT_FALSE(s->isOn());
    ASSERT_TRUE(snacks_->current().has_value());
    EXPECT_EQ(snacks_->current()->text, kNotChanged);
    EXPECT_EQ(snacks_->current()->duration, std::chrono::milliseconds(4000));

    // Space on a focused switch asks as a click does.
    _MuteSwitch* opening = c->switchOf("readings_opening");
    opening->setFocus();
    QTest::keyClick(opening, Qt::Key_Space);
    ASSERT_EQ(source_.asked.size(), 3);
    EXPECT_EQ(source_.asked[2], qMakePair(QString("readings_opening"), true));

    // An answer arriving after the dialog closed shows nothing.
    d->dismiss();
    settle();
    snacks_->dismiss();
    source_.held.takeFirst()(QStringLiteral("connection refused"));
    settle();
    EXPECT_FALSE(snacks_->current().has_value());
}

TEST_F(NotificationSettingsTest, Screenshots) {
    source_.listed = {"stop_long"};
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        open(b);
        window_->grab(QStringLiteral("notification_settings_%1.png").arg(b == Brightness::light ? "light" : "dark"));
    }
}

}  // namespace
}  // namespace qrd::test
