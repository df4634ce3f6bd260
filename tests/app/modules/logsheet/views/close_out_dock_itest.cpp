// The close-out dock against a backend of the test's own anchored at 17:20
// on the demo mine's day (the shift's last hour) with every hour answered
// and the roster's closings owed (fixture logsheet_last_hour), driven by the
// keyboard: the clerk's "Send for approval" opens the meter round; leaving
// it unfinished signs nothing; finishing it and confirming leaves the
// server's shift pending approval with the sheet live on it. A refused
// sign-off ends the busy state; the site supervisor approves a shift still
// in progress with the advisory and both warnings.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/modules/logsheet/controllers/logsheet_live_fixture.h"
#include "app/modules/logsheet/views/close_out_dock.h"
#include "app/modules/logsheet/views/logsheet_panel.h"
#include "app/modules/logsheet/views/logsheet_panel_rules.h"
#include "fakes/recording_panel_flows.h"
#include "support/themed_window.h"

namespace qrd::test {
namespace {

// Runs the real dock against a backend started once for the suite and checks each outcome in three
// places: the controller, the recorder standing in for messages and confirmations, and the shift
// row read back from the server. A test opens the sheet, then calls showPanel(), since the panel
// is built over *sheet_, and presses buttons through pressByKeyboard(). The meter round is
// replaced by flows(), and finishRound_ decides at the moment it opens whether it completes. The
// supervisor's test calls actAs() before the sheet opens, so that the sheet starts under that
// account.
class CloseOutLastHour : public LogsheetLive {
protected:
    // The same wall time as clock_ in SetUp(). Change both together, or the server and the client
    // disagree on which hour is the last.
    static void SetUpTestSuite() { startOwn({"--demo-now", "2026-03-05T17:20:00+02:00"}); }

    // Gathers over the whole test, across panels, so the sizes asserted below are running totals.
    fakes::PanelFlowRecorder recorder_;
    std::unique_ptr<ThemedWindow> window_;
    std::unique_ptr<LogsheetPanel> panel_;
    // Counts openings of the round, finished or not: 1 after the clerk leaves it, 2 after the
    // second press.
    int rounds_ = 0;
    // Read through this when the round opens, so it can be set before or after the panel is built.
    bool finishRound_ = false;

    void SetUp() override {
        // Set ahead of the base SetUp(), so anything built there that reads the clock already sees
        // 17:20.
        clock_ = QDateTime(QDate(2026, 3, 5), QTime(17, 20));
        LogsheetLive::SetUp();
        // Loaded for each test because the suite shares one backend and two of the tests sign the
        // shift.
        const Answer loaded = be_->admin("POST", "/fixture", QJsonObject{{"name", "logsheet_last_hour"}});
        ASSERT_EQ(loaded.status, 200) << loaded.body.constData();
    }
    void TearDown() override {
        // The panel goes before the window it was given as parent; the other way round the window
        // would delete it and panel_ would delete it again.
        panel_.reset();
        window_.reset();
        LogsheetLive::TearDown();
    }
    // Signed in as the account with these rights at North Pit.
    void actAs(const QString& role, const QSet<QString>& rights) {
        // Replaces the token, the session and the signed-in user together, so requests and
        // permission checks speak for one account. The rights are set both as a flat set and under
        // North Pit. A failed ASSERT leaves this helper but not the calling test.
        const QJsonObject account = own_->info.account(role, "KESTREL", "NPIT");
        const QString email = account["email"].toString();
        token_ = be_->token(email);
        ASSERT_FALSE(token_.isEmpty());
        user_ = account["id"].toString();
        session_.set(user_, QString::fromUtf8(token_));
        auto& auth = Registry::instance().find<AuthService>();
        AppUser u;
        u.id = user_;
        u.email = email;
        auth.user = u;
        auth.permissions = rights;
        auth.permissionsBySite = SitePermissions{{kNorthPit, rights}};
    }
    // The round: each owed closing taken through the sheet when told to
    // finish, else left at once.
    PanelFlows flows() {
        // Starts from the recorder's flows and replaces just the meter round, so sentences and
        // confirmations are still recorded.
        PanelFlows f = recorder_.flows();
        f.openCloseMeters = [this](QWidget*, const QString&) -> QFuture<QVariant> {
            ++rounds_;
            // An empty value means the round was left; false, further down, means a reading
            // failed.
            if (!finishRound_) return readyFuture(QVariant());
            for (const Machine& m : sheet_->machinesNeedingClosing()) {
                // Each closing lies 10.8 above the last reading, so the meter never runs
                // backwards: 5230.0 gives 5240.8, and a machine without a reading gets 1010.8.
                const auto known = sheet_->lastReadingFor(m.id);
                const double value = (known ? known->first : 1000) + 10.8;
                if (!valueOf(sheet_->recordReading(m.id, MeterKind::closing, "", value, std::nullopt,
                                                   MeterSource::typed, false, std::nullopt, std::nullopt, std::nullopt,
                                                   false)))
                    return readyFuture(QVariant(false));
            }
            // Reached with an empty list too, so a round with nothing owed counts as finished.
            return readyFuture(QVariant(true));
        };
        return f;
    }
    // Needs panel_ to be empty: assigning window_ destroys the old window, and a panel still
    // parented to it would go with it and then be deleted twice. A test showing a second panel
    // resets panel_ first.
    LogsheetPanel& showPanel() {
        window_ = std::make_unique<ThemedWindow>(QSize(352, 900));
        panel_ = std::make_unique<LogsheetPanel>(*sheet_, flows(), &window_->window);
        panel_->setGeometry(0, 0, 352, 900);
        panel_->show();
        settle();
        return *panel_;
    }
    // Several passes, since handling one event may post another. This does not wait for the
    // server; waitFor() does that.
    void settle() {
        for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    }
    // Null when the panel has no such button at the moment.
    QPushButton* button(const QString& key) { return panel_->findChild<QPushButton*>(key); }
    // Focus on the button by Tab, then Space.
    void pressByKeyboard(const QString& key) {
        QWidget* target = button(key);
        ASSERT_TRUE(target) << key.toStdString();
        // Qt reports a focus widget only in the active window, so the window is activated before
        // the panel takes the focus and Tab starts from there.
        window_->window.activateWindow();
        panel_->setFocus();
        // Bounded at 80 steps, so an unreachable button fails the test instead of hanging it.
        for (int i = 0; i < 80 && QApplication::focusWidget() != target; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window_->window, Qt::Key_Tab);
            settle();
            // Looked up again after each Tab, because handling events may have rebuilt the button
            // and left the old pointer stale.
            target = button(key);
        }
        ASSERT_EQ(QApplication::focusWidget(), target) << "Tab reaches " << key.toStdString();
        QTest::keyClick(target, Qt::Key_Space);
        settle();
    }
    QString serverStatus(const QString& shiftId) {
        // A missing row gives an empty string, which fails the comparison instead of indexing an
        // empty array.
        const QJsonArray s = rows("shifts?select=status&id=eq." + shiftId);
        return s.isEmpty() ? QString() : s[0].toObject()["status"].toString();
    }
};

TEST_F(CloseOutLastHour, TheClerkSendsTheShiftUpThroughTheRoundByKeyboard) {
    auto& c = openSheet();
    ASSERT_TRUE(c.isStarted());
    const QString shiftId = c.shiftId();
    // These checks pin the starting point: with no hour owed and closings still owed, the meter
    // round is the one thing between the clerk and the signature.
    ASSERT_EQ(c.gateInputs().hoursOwed, 0) << "the fixture answers every hour";
    ASSERT_FALSE(c.machinesNeedingClosing().isEmpty());
    ASSERT_EQ(c.closeOutPhase(), CloseOutPhase::closingsOnly) << c.closeOutBlock().value_or("").toStdString();
    showPanel();

    // Left unfinished: the closings sentence and nothing signed.
    const QString block = c.closeOutBlock().value_or(QString());
    pressByKeyboard("logsheet.submit");
    ASSERT_TRUE(waitFor([&] { return c.closeOutRunning.isEmpty(); }, kWait));
    EXPECT_EQ(rounds_, 1);
    ASSERT_EQ(recorder_.said.size(), 1);
    EXPECT_EQ(recorder_.said.first(), logsheet_panel::leftUnfinished(block, false));
    EXPECT_TRUE(recorder_.said.first().endsWith(" Send picks up where you left off."));
    // The confirmation comes after the round, so an unfinished round must not reach it.
    EXPECT_TRUE(recorder_.confirmations.isEmpty());
    EXPECT_EQ(serverStatus(shiftId), "in_progress");

    // Finished and confirmed: the shift is sent up on the server.
    finishRound_ = true;
    // Reset first, as showPanel() replaces the window.
    panel_.reset();
    showPanel();
    pressByKeyboard("logsheet.submit");
    ASSERT_TRUE(waitFor([&] { return c.closeOutRunning.isEmpty(); }, 120000));
    EXPECT_EQ(rounds_, 2);
    ASSERT_EQ(recorder_.confirmations.size(), 1);
    EXPECT_TRUE(recorder_.confirmations.first().early) << "the last hour's warning";
    EXPECT_EQ(c.status(), ShiftStatus::pending_approval) << c.error().value_or("").toStdString();
    ASSERT_TRUE(drained());
    // The controller's status was checked above; the server's row is polled separately because it
    // is the proof that the write arrived.
    EXPECT_TRUE(waitFor([&] { return serverStatus(shiftId) == "pending_approval"; }, 60000))
        << serverStatus(shiftId).toStdString();
    EXPECT_EQ(c.shiftId(), shiftId) << "the sheet stays live on the shift";
    settle();
    auto* status = panel_->findChild<QLabel*>("logsheet.close_out.status.title");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text(), "This shift is already awaiting approval.");
    window_->grab(QStringLiteral("logsheet_dock_sent_up_e2e.png"));
}

TEST_F(CloseOutLastHour, ASignOffTheServerRefusesLeavesTheShiftAndEndsTheBusyState) {
    auto& c = openSheet();
    const QString shiftId = c.shiftId();
    finishRound_ = true;
    showPanel();
    // Matches just POSTs under the shifts path that carry this test's scope header, so requests
    // with another method, path or scope are untouched.
    QJsonObject match{{"method", "POST"}, {"path", "/rest/v1/shifts*"},
                      {"header", QJsonObject{{"name", ScopedHttpClient::kHeader}, {"value", QString::fromUtf8(scope_)}}}};
    // 42501 is PostgreSQL's code for insufficient privilege, sent here with a 403 as a refusal of
    // the write.
    const Answer f = be_->admin("POST", "/faults",
                                QJsonObject{{"match", match}, {"status", 403},
                                            {"body", QJsonObject{{"code", "42501"}, {"message", "Not allowed."}}}});
    ASSERT_EQ(f.status, 201) << f.body.constData();
    pressByKeyboard("logsheet.submit");
    ASSERT_TRUE(waitFor([&] { return c.closeOutRunning.isEmpty(); }, 120000));
    // Waited for on its own: the end of the running close-out and the arrival of the error are two
    // conditions.
    ASSERT_TRUE(waitFor([&] { return c.error().has_value(); }, kWait));
    EXPECT_TRUE(c.error()->startsWith("Could not send the shift for approval. ")) << c.error()->toStdString();
    EXPECT_EQ(c.status(), ShiftStatus::in_progress);
    EXPECT_FALSE(c.closeOutBusy());
    EXPECT_EQ(serverStatus(shiftId), "in_progress");
    settle();
    // The button must be back with its resting words, which shows the busy state ended in the view
    // as well as in the controller.
    ASSERT_TRUE(button("logsheet.submit"));
    EXPECT_EQ(button("logsheet.submit")->text(), "Send for approval");
}

TEST_F(CloseOutLastHour, TheSiteSupervisorApprovesAShiftStillInProgress) {
    // Called before openSheet(), so the controller never sees the clerk's rights.
    actAs(QStringLiteral("site_supervisor"),
          {QStringLiteral("logsheet.capture"), QStringLiteral("logsheet.approve"), QStringLiteral("shift.open")});
    auto& c = openSheet();
    const QString shiftId = c.shiftId();
    finishRound_ = true;
    showPanel();
    ASSERT_TRUE(panel_->findChild<QWidget*>("logsheet.close_out.not_sent_up")) << "the advisory";
    pressByKeyboard("logsheet.approve");
    ASSERT_TRUE(waitFor([&] { return c.closeOutRunning.isEmpty(); }, 120000));
    ASSERT_EQ(recorder_.confirmations.size(), 1);
    // One confirmation carries both warnings, the early one and the crew one, which is why its
    // size is asserted as 1 first.
    EXPECT_TRUE(recorder_.confirmations.first().early);
    EXPECT_EQ(recorder_.confirmations.first().crew, logsheet_panel::crewWarning());
    EXPECT_EQ(c.status(), ShiftStatus::approved) << c.error().value_or("").toStdString();
    ASSERT_TRUE(drained());
    EXPECT_TRUE(waitFor([&] { return serverStatus(shiftId) == "approved"; }, 60000)) << serverStatus(shiftId).toStdString();
    settle();
    ASSERT_TRUE(panel_->findChild<QPushButton*>("logsheet.close_out.next"));
    window_->grab(QStringLiteral("logsheet_dock_approved_e2e.png"));
}

}  // namespace
}  // namespace qrd::test
