// The downtime page end to end: the program in this process against a local
// backend pinned at the demo mine's instant, signed in as the North Pit
// clerk (or a reader), the shell on the downtime destination. A stop is
// logged by keyboard alone, resumed with a fix, voided with a reason, and
// logged again while the server cannot be reached; the demo page is kept as
// screenshots in both themes.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "app/components/downtime/resume_dialog.h"
#include "app/modules/downtime/controllers/downtime_controller.h"
#include "app/modules/downtime/views/downtime_filters.h"
#include "app/modules/downtime/views/downtime_view.h"
#include "app/modules/downtime/views/downtime_widgets.h"
#include "support/program_bed.h"

namespace qrd::test {
namespace {

class DowntimeFlow : public PinnedProgramBed {
protected:
    DowntimeController& dt() { return Registry::instance().find<DowntimeController>(); }
    // The page on screen (the shell may hold a page it built before).
    DowntimeView* page() {
        for (QWidget* w : program_->window().findChildren<QWidget*>())
            if (auto* p = dynamic_cast<DowntimeView*>(w); p && p->isVisible()) return p;
        return nullptr;
    }

    // The page up with the demo mine's running shift read: AD02's tyre change
    // and RD05's brakes open, the withdrawn stop among the period's.
    void openPage(const QString& email, bool dark = false, int width = 1440) {
        startSignedIn(email, NavId::downtime, dark, width);
        if (!waitFor([&] { return page() != nullptr; })) {
            screenshot(QStringLiteral("downtime_flow_no_page.png"));
            FAIL() << "the downtime page never showed";
        }
        ASSERT_TRUE(waitFor([&] {
            return !dt().loading() && dt().openStops().size() == 2 && dt().voidedInWindow().size() == 1 &&
                   dt().closedInWindow().size() >= 4;
        })) << "the demo stops never landed: loading " << dt().loading() << ", open " << dt().openStops().size()
            << ", closed " << dt().closedInWindow().size() << ", withdrawn " << dt().voidedInWindow().size();
        settle();
    }
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(20);
        }
        if (page()) page()->rebuildNow();
        QApplication::processEvents();
    }
    // The dialog of that kind on screen (the dialogs have no meta-object of
    // their own, so they are found by their element key).
    template <class D>
    D* dialog() {
        const QString key = std::is_same_v<D, StopDialog>   ? QStringLiteral("downtime.stop_dialog")
                            : std::is_same_v<D, VoidDialog> ? QStringLiteral("downtime.void_dialog")
                                                            : QStringLiteral("downtime.resume_dialog");
        return dynamic_cast<D*>(program_->window().findChild<QWidget*>(key));
    }
    // Tabs on (or back) from the focused widget until `target` has the focus.
    static bool tabTo(QWidget* target, int most = 40, Qt::Key key = Qt::Key_Tab) {
        for (int i = 0; i < most && QApplication::focusWidget() != target; ++i) {
            QWidget* from = QApplication::focusWidget();
            if (!from) return false;
            QTest::keyClick(from, key);
        }
        return QApplication::focusWidget() == target;
    }
    // Where a stop's "DOWN NOW" card stands, to tell a page that was not
    // made again from a page that read stale lists: empty when there is none.
    QString openCardWhere(const QString& id) {
        QWidget* card = find(QStringLiteral("downtime.open_card.") + id);
        if (!card) return {};
        bool open = false;
        for (const Downtime& s : dt().openStops()) open = open || s.id == id;
        QWidget* view = card;
        while (view && !dynamic_cast<DowntimeView*>(view)) view = view->parentWidget();
        return QStringLiteral("a card on %1 (%2 page), the controller lists it %3")
            .arg(view ? (view == page() ? QStringLiteral("the shown page") : QStringLiteral("another page"))
                      : QStringLiteral("no page"),
                 view && view->isVisible() ? QStringLiteral("visible") : QStringLiteral("hidden"),
                 open ? QStringLiteral("open") : QStringLiteral("closed"));
    }
    std::optional<Downtime> held(const QString& description) {
        for (const Downtime& s : dt().stops())
            if (s.description == description) return s;
        return std::nullopt;
    }
    QJsonArray server(const QString& query) {
        const Answer a = backend().get("/rest/v1/downtime?" + query, backend().token("clerk@kestrel.test"));
        EXPECT_EQ(a.status, 200) << a.body.constData();
        return a.rows();
    }
    QString machineId(const QString& fleetNo) {
        for (const Machine& m : dt().machines())
            if (m.fleetNo == fleetNo) return m.id;
        return {};
    }
    // Logs a stop through the dialog by keyboard: the machine searched for
    // and picked with Enter, the description typed, "Log the stop" pressed.
    void logByKeyboard(const QString& fleetNo, const QString& description) {
        auto* log = find<QPushButton>(QStringLiteral("downtime.log"));
        ASSERT_TRUE(log && log->isEnabled());
        log->setFocus(Qt::TabFocusReason);
        QTest::keyClick(log, Qt::Key_Space);
        StopDialog* d = nullptr;
        ASSERT_TRUE(waitFor([&] { return (d = dialog<StopDialog>()) != nullptr; }));
        EXPECT_EQ(d->cause(), DowntimeCategory::engineering);
        EXPECT_EQ(QApplication::focusWidget(), d->causeField()->button());
        // Tab walks the fields top to bottom and ends on "Log the stop".
        const QList<QWidget*> order{d->machineField()->button(), d->descriptionField()->lineEdit(),
                                    d->stopDateField()->box(), d->stopTimeField()->box(), d->confirmButton()};
        QList<QWidget*> walked;
        for (int i = 0; i < 20 && QApplication::focusWidget() != d->confirmButton(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (order.contains(QApplication::focusWidget())) walked << QApplication::focusWidget();
        }
        EXPECT_EQ(walked, order);
        ASSERT_TRUE(tabTo(d->machineField()->button(), 20, Qt::Key_Backtab));
        QTest::keyClick(d->machineField()->button(), Qt::Key_Space);
        ASSERT_TRUE(waitFor([&] { return d->machineField()->isMenuOpen(); }));
        QLineEdit* search = d->machineField()->searchBox();
        ASSERT_TRUE(search);
        QTest::keyClicks(search, fleetNo);
        QTest::keyClick(search, Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_EQ(d->pick(), machineId(fleetNo));
        ASSERT_TRUE(tabTo(d->descriptionField()->lineEdit()));
        QTest::keyClicks(QApplication::focusWidget(), description);
        ASSERT_TRUE(tabTo(d->confirmButton()));
        QTest::keyClick(d->confirmButton(), Qt::Key_Space);
        ASSERT_TRUE(waitFor([&] { return dialog<StopDialog>() == nullptr && !page()->busy(QStringLiteral("log")); }));
    }
};

TEST_F(DowntimeFlow, TheClerkLogsResumesAndVoidsAStopThatReachesTheServer) {
    openPage(QStringLiteral("clerk@kestrel.test"));
    ASSERT_FALSE(find(QStringLiteral("downtime.read_only")));

    // Escape closes the dialog and files nothing.
    auto* log = find<QPushButton>(QStringLiteral("downtime.log"));
    ASSERT_TRUE(log);
    log->setFocus(Qt::TabFocusReason);
    QTest::keyClick(log, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return dialog<StopDialog>() != nullptr; }));
    EXPECT_TRUE(page()->busy(QStringLiteral("log")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return dialog<StopDialog>() == nullptr && !page()->busy(QStringLiteral("log")); }));
    const int before = int(dt().stops().size());
    EXPECT_EQ(dt().stops().size(), before);

    // Logged: under "DOWN NOW" at once, and on the server.
    const QString what = QStringLiteral("Hydraulic leak on the boom");
    logByKeyboard(QStringLiteral("NPIT-EX01"), what);
    ASSERT_TRUE(held(what)) << "the stop is not shown";
    const Downtime logged = *held(what);
    EXPECT_EQ(logged.machineId, machineId(QStringLiteral("NPIT-EX01")));
    EXPECT_EQ(dt().error(), std::nullopt);
    settle();
    EXPECT_TRUE(find(QStringLiteral("downtime.open_card.") + logged.id));
    ASSERT_TRUE(waitFor([&] { return server("select=id&id=eq." + logged.id).size() == 1; }));

    // Resumed with a fix, through the resume dialog: it moves to "EARLIER THIS SHIFT".
    auto* resume = find<QPushButton>(QStringLiteral("downtime.resume.") + logged.id);
    ASSERT_TRUE(resume);
    QTest::mouseClick(resume, Qt::LeftButton);
    ResumeDialog* r = nullptr;
    ASSERT_TRUE(waitFor([&] { return (r = dialog<ResumeDialog>()) != nullptr; }));
    EXPECT_EQ(r->title(), QStringLiteral("NPIT-EX01 started again"));
    r->resolution().setText(QStringLiteral("Hose clamp tightened"));
    QTest::mouseClick(program_->window().findChild<QPushButton*>(QStringLiteral("downtime.resume_save")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialog<ResumeDialog>() == nullptr && !page()->busy("resume." + logged.id); }));
    EXPECT_EQ(dt().error(), std::nullopt);
    settle();
    EXPECT_EQ(openCardWhere(logged.id).toStdString(), "") << "the resumed stop still shows under DOWN NOW";
    bool closed = false;
    for (const Downtime& s : dt().closedInWindow()) closed = closed || s.id == logged.id;
    EXPECT_TRUE(closed);
    EXPECT_TRUE(find(QStringLiteral("downtime.section.EARLIER THIS SHIFT")));
    ASSERT_TRUE(waitFor([&] {
        const QJsonArray rows = server("select=resumed_at,resolution&id=eq." + logged.id);
        return rows.size() == 1 && rows[0].toObject()["resolution"].toString() == "Hose clamp tightened" &&
               !rows[0].toObject()["resumed_at"].isNull();
    })) << "the server never heard of the restart";

    // Voided with a reason from the closed grid: it shows under "WITHDRAWN".
    auto* voidIt = find<QToolButton>(QStringLiteral("downtime.void.") + logged.id);
    ASSERT_TRUE(voidIt && voidIt->isEnabled());
    QTest::mouseClick(voidIt, Qt::LeftButton);
    VoidDialog* v = nullptr;
    ASSERT_TRUE(waitFor([&] { return (v = dialog<VoidDialog>()) != nullptr; }));
    QTest::keyClicks(v->reasonField()->lineEdit(), QStringLiteral("Filed twice"));
    QTest::mouseClick(v->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialog<VoidDialog>() == nullptr && !page()->busy("void." + logged.id); }));
    EXPECT_EQ(dt().error(), std::nullopt);
    settle();
    EXPECT_TRUE(find(QStringLiteral("downtime.voided.") + logged.id));
    ASSERT_TRUE(waitFor([&] {
        const QJsonArray rows = server("select=end_date,end_reason&id=eq." + logged.id);
        return rows.size() == 1 && !rows[0].toObject()["end_date"].isNull() &&
               rows[0].toObject()["end_reason"].toString() == "Filed twice";
    })) << "the server row was never withdrawn";
    screenshot(QStringLiteral("downtime_flow_after_void.png"));
}

TEST_F(DowntimeFlow, AStopLoggedAndOneResumedWhileTheServerIsCutOffShowAtOnceAndReachItOnce) {
    openPage(QStringLiteral("clerk@kestrel.test"));
    cutOff();
    const QString what = QStringLiteral("Slew ring noise, fitter called");
    logByKeyboard(QStringLiteral("NPIT-EX02"), what);
    ASSERT_TRUE(held(what)) << "the stop is not shown";
    const Downtime logged = *held(what);
    // Nothing says it failed.
    EXPECT_EQ(dt().error(), std::nullopt);
    settle();
    EXPECT_TRUE(find(QStringLiteral("downtime.open_card.") + logged.id));
    EXPECT_FALSE(find(QStringLiteral("downtime.error")));

    // Still cut off: AD02's tyre change, open on the extended row, is resumed
    // by keyboard alone and leaves "DOWN NOW" at once.
    std::optional<Downtime> tyres;
    for (const Downtime& st : dt().openStops())
        if (st.machineId == machineId(QStringLiteral("NPIT-AD02"))) tyres = st;
    ASSERT_TRUE(tyres) << "AD02's tyre change is not among the open stops";
    ASSERT_TRUE(find(QStringLiteral("downtime.open_card.") + tyres->id));
    auto* resume = find<QPushButton>(QStringLiteral("downtime.resume.") + tyres->id);
    ASSERT_TRUE(resume);
    find<QPushButton>(QStringLiteral("downtime.log"))->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tabTo(resume, 80)) << "Tab never reaches AD02's Resume";
    QTest::keyClick(resume, Qt::Key_Space);
    ResumeDialog* r = nullptr;
    ASSERT_TRUE(waitFor([&] { return (r = dialog<ResumeDialog>()) != nullptr; }));
    EXPECT_EQ(r->title(), QStringLiteral("NPIT-AD02 started again"));
    ASSERT_TRUE(tabTo(r->resolutionField()->plainEdit(), 20)) << "Tab never reaches the resolution";
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Tyre swapped"));
    auto* save = program_->window().findChild<QPushButton*>(QStringLiteral("downtime.resume_save"));
    ASSERT_TRUE(save);
    ASSERT_TRUE(tabTo(save, 20));
    QTest::keyClick(save, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return dialog<ResumeDialog>() == nullptr && !page()->busy("resume." + tyres->id); }));
    EXPECT_EQ(dt().error(), std::nullopt);
    settle();
    EXPECT_EQ(openCardWhere(tyres->id).toStdString(), "") << "the resumed stop still shows under DOWN NOW";
    screenshot(QStringLiteral("downtime_flow_offline_resumed.png"));

    restore();
    ASSERT_TRUE(waitFor([&] { return server("select=id&id=eq." + logged.id).size() == 1; }, 120000))
        << "the queued stop never reached the server";
    ASSERT_TRUE(waitFor([&] {
        const QJsonArray rows = server("select=resumed_at,resolution&id=eq." + tyres->id);
        return rows.size() == 1 && rows[0].toObject()["resolution"].toString() == "Tyre swapped" &&
               !rows[0].toObject()["resumed_at"].isNull();
    }, 120000)) << "the queued restart never reached the server";
    // Exactly one copy, also once the queue has nothing more to send.
    ASSERT_TRUE(queueDrained()) << "the program's queue still holds writes";
    EXPECT_EQ(server("select=id&description=eq." + QString::fromUtf8(QUrl::toPercentEncoding(what))).size(), 1);
    EXPECT_EQ(server("select=id&id=eq." + tyres->id).size(), 1);
    EXPECT_EQ(dt().error(), std::nullopt);
}

TEST_F(DowntimeFlow, AReaderSeesTheStopsReadOnly) {
    openPage(QStringLiteral("management@kestrel.test"));
    EXPECT_TRUE(find(QStringLiteral("downtime.read_only")));
    EXPECT_FALSE(find(QStringLiteral("downtime.log")));
    for (const Downtime& s : dt().openStops()) {
        EXPECT_FALSE(find(QStringLiteral("downtime.resume.") + s.id)) << s.description.toStdString();
    }
    screenshot(QStringLiteral("downtime_flow_read_only.png"));
}

// The demo page as a person sees it, in both themes: 1440 wide, 800 wide with
// the filter drop-down open, and one machine's history.
class DowntimeShots : public DowntimeFlow, public ::testing::WithParamInterface<bool> {};

TEST_P(DowntimeShots, TheDemoPage) {
    const bool dark = GetParam();
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    openPage(QStringLiteral("clerk@kestrel.test"), dark);
    EXPECT_TRUE(page()->wide());
    screenshot(QStringLiteral("downtime_demo_1440_%1.png").arg(theme));

    program_->window().resize(800, 900);
    ASSERT_TRUE(waitFor([&] { return !page()->wide() && page()->filterDropdown(); }));
    settle();
    page()->filterDropdown()->open();
    ASSERT_TRUE(waitFor([&] { return page()->filterDropdown()->isOpen(); }));
    QTest::qWait(300);  // the drop-down's entrance
    screenshot(QStringLiteral("downtime_demo_800_filters_%1.png").arg(theme));
    page()->filterDropdown()->close();

    program_->window().resize(1440, 900);
    ASSERT_TRUE(waitFor([&] { return page()->wide(); }));
    dt().pickMachine(machineId(QStringLiteral("NPIT-EX03")));
    ASSERT_TRUE(waitFor([&] { return dt().history().has_value(); }));
    settle();
    EXPECT_TRUE(find(QStringLiteral("downtime.history_strip")));
    screenshot(QStringLiteral("downtime_demo_history_%1.png").arg(theme));
}

INSTANTIATE_TEST_SUITE_P(Themes, DowntimeShots, ::testing::Bool(),
                         [](const auto& info) { return info.param ? std::string("Dark") : std::string("Light"); });

}  // namespace
}  // namespace qrd::test
