// Closing the shift out end to end: the program in this process against a
// backend of the suite's own pinned at 17:20 on the demo mine's day (the day
// shift's last hour), with every hour answered and the roster's closings
// owed (fixture logsheet_last_hour), driven by the keyboard as a person
// would. The clerk sends the shift up through the meter round (left once
// unfinished); the site supervisor approves a shift still in progress while
// the sign-off write cannot reach the server, and moves on once the clock
// passes 18:00; a load captured while the server was unreachable, into a
// shift approved meanwhile, is refused and filed for review.
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>

#include "app/components/common/app_dialog.h"
#include "app/modules/close_meters/controllers/close_meters_controller.h"
#include "app/modules/logsheet/logsheet_e2e.h"
#include "app/modules/logsheet/views/logsheet_panel_rules.h"
#include "app/modules/logsheet/views/meter_pad.h"
#include "app/routes/app_routes.h"

namespace qrd::test {
namespace {

using namespace std::chrono_literals;

constexpr char kClerk[] = "b0000000-0000-4000-8000-000000000011";
constexpr char kSiteSupervisor[] = "b0000000-0000-4000-8000-000000000008";

class CloseOutFlow : public LogsheetBed {
protected:
    static void SetUpTestSuite() { startPinnedAt(QStringLiteral("2026-03-05T17:20:00+02:00")); }

    void open(const QString& email) {
        openSheet(email, QStringLiteral("logsheet_last_hour"), QStringLiteral("NPIT"));
        ASSERT_TRUE(reachFace(LogsheetFace::desktop)) << toString(page()->face()).toStdString();
        ASSERT_TRUE(waitFor([&] { return sheet().isStarted() && !sheet().machinesNeedingClosing().isEmpty(); }, 60000))
            << "the running shift and its owed closings";
        settle();
    }
    // Every wait of these flows is a generous one: a loaded machine is slow.
    template <class Condition>
    static bool waitFor(Condition condition, int ms = 30000) {
        return test::waitFor(std::move(condition), ms);
    }
    CloseMetersController& round() { return Registry::instance().find<CloseMetersController>(); }
    // Tab (or Shift+Tab) until the control with that key holds the keyboard.
    bool keyTo(const QString& key, Qt::Key direction = Qt::Key_Tab, int most = 600) {
        for (int i = 0; i < most; ++i) {
            QWidget* now = QApplication::focusWidget();
            if (now && now->objectName() == key) return true;
            QTest::keyClick(now ? now : &program_->window(), direction);
            if (i % 20 == 19) QApplication::processEvents();
        }
        return false;
    }
    void press() {
        ASSERT_TRUE(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        settle();
    }
    // The dock's button, reached from the end of the page.
    void pressDock(const QString& key) {
        settle();
        ASSERT_TRUE(keyTo(key, Qt::Key_Backtab)) << "Shift+Tab reaches " << key.toStdString();
        press();
    }
    // Whether a message the program shows says `text` now.
    bool showing(const QString& text) {
        for (auto* l : program_->window().findChildren<QLabel*>(QStringLiteral("snackbar.text")))
            if (l->isVisible() && l->text() == text) return true;
        for (auto* l : program_->window().findChildren<QLabel*>(QStringLiteral("snackbar.title")))
            if (l->isVisible() && l->text() == text) return true;
        return false;
    }
    // A message the program shows, whichever comes first in the queue.
    bool shows(const QString& text, int ms = 30000) {
        return waitFor([&] { return showing(text); }, ms);
    }
    QString serverStatus(const QString& shiftId) {
        const QJsonArray s = server("shifts?select=status&id=eq." + shiftId);
        return s.isEmpty() ? QString() : s[0].toObject()["status"].toString();
    }
    // Every request of this account loses its socket until the faults go.
    void dropRequestsOf(const QString& userId, const QString& path = {}) {
        QJsonObject match{{"user", userId}};
        if (!path.isEmpty()) match.insert("path", path);
        const Answer a = backend().admin("POST", "/faults", QJsonObject{{"match", match}, {"drop", true}});
        ASSERT_EQ(a.status, 201) << a.body.constData();
    }
    void healthUp(bool up) {
        ASSERT_EQ(backend().admin("POST", "/health", QJsonObject{{"up", up}}).status, 200);
    }
    QPushButton* dockButton(const QString& key) { return onPage<QPushButton>(key); }

    // The meter round: the first owed row by keyboard (Tab to its button, the
    // pad by keys), then every other row through what the pad's save and the
    // "did not run" button call on the round (the reading typed, or the
    // machine marked as not run), all at once. The round and its pad are the
    // meter round flow's to test; here the page rebuilding on each of some
    // fifty readings, and tabbing down from its top again for each, was most
    // of the flow's time.
    void takeTheRound() {
        ASSERT_TRUE(reach(Routes::closeMeters)) << program_->router().current.get().toStdString();
        const QList<Machine> owed = sheet().machinesNeedingClosing();
        ASSERT_TRUE(waitFor(
            [&] {
                if (round().loading() || !round().shift()) return false;
                QSet<QString> listed;
                for (const MeterLine& l : round().all()) listed.insert(l.machine.id);
                for (const Machine& m : owed)
                    if (!listed.contains(m.id)) return false;
                return true;
            },
            60000))
            << "the round lists the sheet's owed closings";
        const auto onSiteOnly = [&](const MeterLine& line) {
            for (const MeterLine& l : round().alsoOnSite())
                if (l.machine.id == line.machine.id) return true;
            return false;
        };
        const auto figureFor = [](const MeterLine& line) {
            const double base = line.opening && line.opening->reading ? *line.opening->reading
                                                                      : line.lastReading.value_or(1000.0);
            return base + 9.5;
        };
        settle();
        const std::optional<MeterLine> first = round().nextOwed();
        ASSERT_TRUE(first) << "the round owes closings";
        {
            const QString key = (onSiteOnly(*first) ? QStringLiteral("close_meters.idle.")
                                                    : QStringLiteral("close_meters.read.")) + first->machine.id;
            ASSERT_TRUE(keyTo(key)) << "Tab reaches " << key.toStdString();
            press();
            if (!onSiteOnly(*first)) {
                ASSERT_TRUE(waitFor([&] { return find<MeterPad>(QStringLiteral("meter.pad")) != nullptr; }));
                MeterPad* pad = find<MeterPad>(QStringLiteral("meter.pad"));
                QTest::keyClicks(QApplication::focusWidget(), QString::number(figureFor(*first), 'f', 1));
                ASSERT_TRUE(pad->model().canSave()) << pad->saveText().toStdString();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                ASSERT_TRUE(waitFor([&] { return find<MeterPad>(QStringLiteral("meter.pad")) == nullptr; }));
            }
            ASSERT_TRUE(waitFor([&] {
                const auto again = round().nextOwed();
                return !again || again->machine.id != first->machine.id;
            })) << first->machine.fleetNo.toStdString();
        }
        // The readings land once written, so the owed rows are taken once.
        QList<MeterLine> rest;
        for (const MeterLine& l : round().all())
            if (!l.closing && l.machine.id != first->machine.id) rest << l;
        ASSERT_LT(rest.size(), 150) << "the round never ran out of owed closings";
        for (const MeterLine& line : rest) {
            if (onSiteOnly(line)) {
                round().didNotRun(line.machine);
            } else {
                round().record(line.machine, round().operatorFor(line), figureFor(line), std::nullopt,
                               MeterSource::typed, {.kind = MeterKind::closing});
            }
        }
        for (const MeterLine& line : rest) {
            ASSERT_TRUE(waitFor([&] {
                return round().notRun().contains(line.machine.id) ||
                       round().live(line.machine.id, MeterKind::closing).has_value();
            })) << line.machine.fleetNo.toStdString();
        }
        ASSERT_TRUE(waitFor([&] { return !round().nextOwed(); })) << "the round owes no more closings";
        settle();
        ASSERT_TRUE(keyTo(QStringLiteral("close_meters.next")));
        press();
        ASSERT_TRUE(reach(Routes::shell));
    }
    // The confirmation over the sheet: its warnings, then the action by keyboard.
    AppDialog* confirmation() {
        AppDialog* dialog = nullptr;
        waitFor([&] { return (dialog = find<AppDialog>(QStringLiteral("logsheet.close_out.confirm"))) != nullptr; }, 60000);
        return dialog;
    }
};

TEST_F(CloseOutFlow, TheClerkSendsTheShiftUpThroughTheMeterRoundByKeyboard) {
    open(QStringLiteral("clerk@kestrel.test"));
    const QString shiftId = sheet().shiftId();
    ASSERT_EQ(sheet().closeOutPhase(), CloseOutPhase::closingsOnly) << sheet().closeOutBlock().value_or("").toStdString();
    const QString block = sheet().closeOutBlock().value_or(QString());
    ASSERT_FALSE(block.isEmpty());
    screenshot(QStringLiteral("logsheet_close_out_e2e_last_hour_1440x900_light.png"));

    // Left unfinished: the closings sentence, and nothing is signed.
    pressDock(QStringLiteral("logsheet.submit"));
    ASSERT_TRUE(reach(Routes::closeMeters)) << program_->router().current.get().toStdString();
    ASSERT_TRUE(waitFor([&] { return find<QWidget>(QStringLiteral("close_meters.back")) != nullptr; }, 60000));
    settle();
    ASSERT_TRUE(keyTo(QStringLiteral("close_meters.back")));
    press();
    ASSERT_TRUE(reach(Routes::shell));
    const QString unfinished = logsheet_panel::leftUnfinished(block, false);
    EXPECT_TRUE(unfinished.endsWith(QStringLiteral(" Send picks up where you left off.")));
    EXPECT_TRUE(shows(unfinished)) << unfinished.toStdString();
    ASSERT_TRUE(waitFor([&] { return sheet().closeOutRunning.isEmpty(); }, 60000));
    EXPECT_FALSE(find<AppDialog>(QStringLiteral("logsheet.close_out.confirm")));
    EXPECT_EQ(serverStatus(shiftId), "in_progress");

    // Picked up again and finished; the confirmation cancelled signs nothing.
    ASSERT_TRUE(reachFace(LogsheetFace::desktop));
    pressDock(QStringLiteral("logsheet.submit"));
    takeTheRound();
    AppDialog* dialog = confirmation();
    ASSERT_TRUE(dialog) << "the confirmation after the round";
    EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("logsheet.close_out.early"))) << "the last hour's warning";
    EXPECT_FALSE(dialog->findChild<QWidget*>(QStringLiteral("logsheet.close_out.crew")));
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "logsheet.close_out.go");
    screenshot(QStringLiteral("logsheet_close_out_e2e_confirm_1440x900_light.png"));
    ASSERT_TRUE(keyTo(QStringLiteral("logsheet.close_out.cancel"), Qt::Key_Tab, 10));
    press();
    ASSERT_TRUE(waitFor([&] { return sheet().closeOutRunning.isEmpty(); }, 60000));
    EXPECT_EQ(serverStatus(shiftId), "in_progress");
    ASSERT_TRUE(waitFor([&] { return sheet().closeOutPhase() == CloseOutPhase::ready; }, 60000))
        << "every closing taken: ready to send";

    // Unreachable: the button is disabled and a tap on it says why.
    healthUp(false);
    ASSERT_TRUE(waitFor(
        [&] {
            page()->rebuildNow();
            auto* b = dockButton(QStringLiteral("logsheet.submit"));
            return sheet().closeOutPhase() == CloseOutPhase::offline && b && !b->isEnabled();
        },
        60000))
        << "the dock follows the connection";
    EXPECT_TRUE(onPage(QStringLiteral("logsheet.close_out.offline"))) << "the offline advisory";
    const QString why = sheet().closeOutBlock().value_or(QString());
    EXPECT_EQ(why, QStringLiteral("Sending for approval needs a connection. Try again when this device is back online."));
    QTest::mouseClick(dockButton(QStringLiteral("logsheet.submit")), Qt::LeftButton);
    EXPECT_TRUE(shows(why)) << why.toStdString();
    screenshot(QStringLiteral("logsheet_close_out_e2e_offline_1440x900_light.png"));
    healthUp(true);
    ASSERT_TRUE(waitFor([&] { return sheet().closeOutPhase() == CloseOutPhase::ready; }, 60000));

    // Sent: straight to the confirmation, then pending approval on the server.
    pressDock(QStringLiteral("logsheet.submit"));
    dialog = confirmation();
    ASSERT_TRUE(dialog) << "no round is owed now";
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "logsheet.close_out.go");
    press();
    ASSERT_TRUE(waitFor([&] { return sheet().closeOutRunning.isEmpty(); }, 60000));
    EXPECT_EQ(sheet().status(), ShiftStatus::pending_approval) << sheet().error().value_or("").toStdString();
    EXPECT_TRUE(waitFor([&] { return serverStatus(shiftId) == "pending_approval"; }, 60000))
        << serverStatus(shiftId).toStdString();
    EXPECT_EQ(sheet().shiftId(), shiftId) << "the sheet stays live on the shift";
    ASSERT_TRUE(waitFor([&] {
        page()->rebuildNow();
        auto* title = onPage<QLabel>(QStringLiteral("logsheet.close_out.status.title"));
        return title && title->text() == QStringLiteral("This shift is already awaiting approval.");
    }));
    screenshot(QStringLiteral("logsheet_close_out_e2e_sent_up_1440x900_light.png"));
}

TEST_F(CloseOutFlow, TheSiteSupervisorApprovesARunningShiftWhileTheWriteWaitsThenMovesOnAfterSix) {
    open(QStringLiteral("sitesup@kestrel.test"));
    const QString shiftId = sheet().shiftId();
    ASSERT_TRUE(sheet().canApprove());
    ASSERT_TRUE(waitFor([&] { return onPage(QStringLiteral("logsheet.close_out.not_sent_up")) != nullptr; }, 30000))
        << "the advisory: the crew has not sent it up";
    pressDock(QStringLiteral("logsheet.approve"));
    takeTheRound();
    AppDialog* dialog = confirmation();
    ASSERT_TRUE(dialog) << "the confirmation after the round";
    EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("logsheet.close_out.early"))) << "the last hour's warning";
    EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("logsheet.close_out.crew"))) << "the crew's warning";
    screenshot(QStringLiteral("logsheet_close_out_e2e_approve_confirm_1440x900_light.png"));

    // The gate passed online; the sign-off write itself is lost on the way.
    dropRequestsOf(kSiteSupervisor, QStringLiteral("/rest/v1/shifts*"));
    ASSERT_TRUE(QApplication::focusWidget());
    ASSERT_EQ(QApplication::focusWidget()->objectName(), "logsheet.close_out.go");
    press();
    // The message shows for a few seconds once the write is kept, which may
    // be before the close-out is over: it is looked for while waiting too.
    const QString queued = QStringLiteral("Approved on this device -- waiting to send");
    bool queuedShown = false;
    ASSERT_TRUE(waitFor([&] {
        queuedShown = queuedShown || showing(queued);
        return sheet().closeOutRunning.isEmpty();
    }, 120000));
    EXPECT_EQ(sheet().status(), ShiftStatus::approved) << "approved at once on this device";
    EXPECT_TRUE(queuedShown || shows(queued));
    ASSERT_TRUE(waitFor([&] {
        page()->rebuildNow();
        auto* title = onPage<QLabel>(QStringLiteral("logsheet.close_out.status.title"));
        return title && title->text() == QStringLiteral("Shift approved") &&
               onPage(QStringLiteral("logsheet.close_out.next")) != nullptr;
    }));
    EXPECT_EQ(serverStatus(shiftId), "in_progress") << "the write has not reached the server";
    screenshot(QStringLiteral("logsheet_close_out_e2e_approved_queued_1440x900_light.png"));

    // The connection back, the queued write goes.
    restore();
    EXPECT_TRUE(waitFor([&] { return serverStatus(shiftId) == "approved"; }, 90000)) << serverStatus(shiftId).toStdString();

    // Looking back at 16:00 when the clock passes six, "Next shift" moves on.
    const Instant end = Instant::local(2026, 3, 5, 18);
    ASSERT_TRUE(keyTo(QStringLiteral("ruler"))) << "Tab reaches the time ruler";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    ASSERT_TRUE(waitFor([&] { return LogsheetController::sameSlot(sheet().selectedHour(), Instant::local(2026, 3, 5, 16)); }));
    skipClock(45min);
    ASSERT_TRUE(waitFor([&] { return sheet().now() >= end; }, 60000)) << "the clock passes 18:00";
    ASSERT_EQ(sheet().shiftId(), shiftId) << "the sheet still shows the approved shift";
    ASSERT_TRUE(waitFor([&] {
        page()->rebuildNow();
        return onPage(QStringLiteral("logsheet.close_out.next")) != nullptr;
    }));
    pressDock(QStringLiteral("logsheet.close_out.next"));
    EXPECT_TRUE(waitFor([&] { return LogsheetController::sameSlot(sheet().selectedHour(), end); }))
        << sheet().selectedHour().toQDateTime().toString(Qt::ISODate).toStdString();
}

TEST_F(CloseOutFlow, ALoadCapturedUnreachableIntoAShiftApprovedMeanwhileIsRefusedAndFiled) {
    open(QStringLiteral("clerk@kestrel.test"));
    const QString shiftId = sheet().shiftId();
    // The server out of reach for this device.
    healthUp(false);
    dropRequestsOf(kClerk);
    ASSERT_TRUE(waitFor(
        [&] {
            auto* shell = Registry::instance().tryFind<ShellController>();
            return shell && shell->syncState() == shell::SyncState::offline;
        },
        60000))
        << "the program sees it is offline";

    // A load by keyboard: +1 on the first live cell of the sheet.
    QString plusKey;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* w : page()->findChildren<QWidget*>())
            if (w->objectName().startsWith(QStringLiteral("logsheet.plus.")) && w->isVisible() && w->isEnabled()) {
                plusKey = w->objectName();
                return true;
            }
        return false;
    })) << "a live cell";
    QSet<QString> before;
    for (const ProductionTransaction& t : sheet().tx()) before.insert(t.id);
    ASSERT_TRUE(keyTo(plusKey)) << "Tab reaches " << plusKey.toStdString();
    press();
    QString loadId;
    ASSERT_TRUE(waitFor([&] {
        for (const ProductionTransaction& t : sheet().tx())
            if (!before.contains(t.id) && t.kind == TransactionKind::load) loadId = t.id;
        return !loadId.isEmpty();
    }, 30000)) << "the load shows at once";
    QTest::qWait(1000);
    EXPECT_TRUE(server("production_transactions?select=id&id=eq." + loadId).isEmpty()) << "nothing reached the server";

    // Meanwhile the site supervisor approves the shift through the API.
    const Answer approved = backend().json(
        "PATCH", "/rest/v1/shifts?id=eq." + shiftId,
        QJsonObject{{"status", "approved"}, {"supervisor_id", kSiteSupervisor},
                    {"approved_at", "2026-03-05T15:21:00Z"}},
        backend().token("sitesup@kestrel.test"), {{"Prefer", "return=representation"}});
    ASSERT_EQ(approved.status, 200) << approved.body.constData();

    // Reachable again: the load is refused and filed for review.
    restore();
    healthUp(true);
    QJsonArray filed;
    ASSERT_TRUE(waitFor(
        [&] {
            filed = server("refused_captures?select=row_id,table_name,error,shift_id&table_name=eq.production_transactions"
                           "&shift_id=eq." + shiftId);
            return !filed.isEmpty();
        },
        90000))
        << "a refused capture on the server";
    const QJsonObject row = filed.first().toObject();
    EXPECT_EQ(filed.size(), 1);
    EXPECT_TRUE(row["error"].toString().startsWith(QStringLiteral("This shift is signed; nothing more can be captured into it.")))
        << row["error"].toString().toStdString();
    EXPECT_EQ(row["row_id"].toString(), loadId);
    EXPECT_TRUE(server("production_transactions?select=id&id=eq." + loadId).isEmpty()) << "the refused load stays out";
}

}  // namespace
}  // namespace qrd::test
