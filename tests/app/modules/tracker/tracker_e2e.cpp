// The tracker's Plan page end to end: the program in this process against a
// backend of the suite's own pinned at the demo mine's instant (Thursday
// 5 March 2026, 10:40) with South Pit's tracker month laid over the demo,
// reset before each flow. The planner steps the month, reaches every control
// by keyboard, files a respread of the stream that is behind (docked and
// with the sticky bar), saves while the server cannot be reached, and sees a
// row changed elsewhere; a site supervisor reads the month only. The planner
// types the month day by day in the cell editor, files a fill, a spread, a
// target and a copy of last month through the forms, all by keyboard, keeps
// working while the server is cut off, and reads the month's actuals.
#include <QApplication>
#include <QCheckBox>
#include <QJsonObject>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "app/components/cards/step_button.h"
#include "app/components/common/modal_surface.h"
#include "app/components/common/status_pill.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/components/forms/text_controller.h"
#include "app/modules/shifts/controllers/shifts_controller.h"
#include "app/modules/tracker/controllers/tracker_controller.h"
#include "app/modules/tracker/views/tracker_cell_editor.h"
#include "app/modules/tracker/views/tracker_month.h"
#include "app/modules/tracker/views/tracker_plan_forms.h"
#include "app/modules/tracker/views/tracker_view.h"
#include "support/program_bed.h"

namespace qrd::test {
namespace {

// Fixture for the flows below. Its helpers look widgets up by object name each time they are
// called, because a step may rebuild or delete what an earlier one found. They act through the
// focus widget as a keyboard would, and the server helpers read the backend directly, so a result
// there does not depend on what the program believes it stored.
class TrackerFlow : public PinnedProgramBed {
protected:
    TrackerController& tracker() { return Registry::instance().find<TrackerController>(); }
    // Found by type, and only while visible, so a null result also means that another destination
    // is showing. Flows use that to tell when the page has been left.
    TrackerView* page() {
        for (QWidget* w : program_->window().findChildren<QWidget*>())
            if (auto* p = dynamic_cast<TrackerView*>(w); p && p->isVisible()) return p;
        return nullptr;
    }
    TrackerPlanTab* plan() { return page() ? page()->planTab() : nullptr; }

    // South Pit's month up on the Plan page for `email`.
    void openPlan(const QString& email, int width = 1440, bool dark = false) {
        // The fixture goes in before the sign-in, so that the program's first read already finds
        // the month. This helper has to return void, since ASSERT_ and FAIL end in a bare return.
        const Answer loaded = backend().admin("POST", "/fixture", QJsonObject{{"name", "tracker_month"}});
        ASSERT_EQ(loaded.status, 200) << loaded.body.constData();
        startSignedIn(email, NavId::plan, dark, width);
        if (!waitFor([&] { return page() != nullptr; })) {
            screenshot(QStringLiteral("tracker_flow_no_page.png"));
            FAIL() << "the tracker page never showed";
        }
        // South Pit chosen in the head, as the planner would.
        ASSERT_TRUE(waitFor([&] { return !tracker().sites().isEmpty() && !tracker().busy(); }));
        for (const Site& s : tracker().sites()) {
            if (s.code == QStringLiteral("SPIT")) tracker().setSite(s.id);
        }
        // Four things must hold together: the controller idle, South Pit the current site, its
        // streams present and its month read. Waiting on the idle state alone could end before the
        // change of site has brought anything in.
        ASSERT_TRUE(waitFor([&] {
            auto& t = tracker();
            return !t.busy() && t.site() && t.site()->code == "SPIT" && !t.materials().isEmpty() && t.monthRead();
        }, 30000)) << "South Pit's month never loaded: busy " << tracker().busy() << ", site "
                    << (tracker().site() ? tracker().site()->code.toStdString() : std::string("none")) << ", streams "
                    << tracker().materials().size() << ", month read " << tracker().monthRead() << ", failed "
                    << tracker().monthFailed() << ", error " << tracker().error().value_or("").toStdString();
        settle();
    }
    // Gives the page about 100 ms (five rounds of 20 ms) to take in events, then flushes the plan
    // tab by hand and handles what the flush posted. It waits for no condition, so anything that
    // depends on the server needs waitFor() as well. The month view is not flushed here; flows
    // that read it do that themselves.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(20);
        }
        if (auto* p = plan()) p->flush();
        QApplication::processEvents();
    }
    template <class W = QWidget>
    W* onPage(const QString& key) {
        // Searches the page at any depth and also returns hidden widgets, unlike open(). The
        // result is null when there is no page, no such key, or a widget of another type under
        // that key.
        return page() ? page()->findChild<W*>(key) : nullptr;
    }
    // Matches the whole name and gives an empty string when the site has no such stream.
    QString streamId(const QString& name) {
        for (const Material& m : tracker().materials())
            if (m.name == name) return m.id;
        return {};
    }
    // Tab until the control with that key holds the keyboard; the keys met on the way.
    bool tabTo(const QString& key, QStringList* met = nullptr, int most = 600) {
        for (int i = 0; i < most; ++i) {
            QWidget* now = QApplication::focusWidget();
            if (now && met) met->append(now->objectName());
            if (now && now->objectName() == key) return true;
            QTest::keyClick(now ? now : &program_->window(), Qt::Key_Tab);
        }
        return false;
    }
    QJsonArray serverPlan(const QString& materialId) {
        // Asks the backend with the planner's own token, past the program and its queue. A status
        // other than 200 is reported, but the flow goes on with whatever rows came back.
        const Answer a = backend().get("/rest/v1/production_plan?select=*&material_id=eq." + materialId,
                                       backend().token("production@kestrel.test"));
        EXPECT_EQ(a.status, 200) << a.body.constData();
        return a.rows();
    }
    // The whole-day rows of a stream on the server, by day of March.
    QMap<int, QList<double>> serverDays(const QString& materialId) {
        // Each day holds a list and not one figure, so that a write which landed twice is seen:
        // two rows of 1700 give {1700, 1700}, which is not equal to the expected {1700}.
        QMap<int, QList<double>> out;
        for (const QJsonValue& v : serverPlan(materialId)) {
            const QJsonObject row = v.toObject();
            // The first ten characters are the date, whether or not a time follows.
            const QDate day = QDate::fromString(row.value("plan_date").toString().left(10), Qt::ISODate);
            // Rows for a single shift are left out, as are other months. A date that cannot be
            // parsed has month 0 and drops out here too.
            if (day.month() != 3 || row.value("shift_scope").toString() != "both") continue;
            // A row with an end date covers a range and is not a day's own figure. A missing key,
            // a null and an empty string all count as no end date; a missing key reads as
            // undefined, which isNull() does not catch, hence the separate contains().
            if (!row.value("end_date").isNull() && row.contains("end_date") && !row.value("end_date").toString().isEmpty())
                continue;
            out[day.day()].append(row.value("planned_bcm").toDouble());
        }
        return out;
    }
    // The open cell editor or form with that key, if one shows.
    template <class W = QWidget>
    W* open(const QString& key) {
        // Looks through the whole window, since an editor or form need not be a child of the page.
        // Hidden ones with the same key are passed over.
        for (auto* w : program_->window().findChildren<W*>(key)) {
            if (w->isVisible()) return w;
        }
        return nullptr;
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // The focus is looked up anew for each press because the press before may have moved it.
        // With no focus widget the key goes to the window.
        QWidget* now = QApplication::focusWidget();
        QTest::keyClick(now ? now : &program_->window(), Qt::Key(k), mods);
        QApplication::processEvents();
    }
    void typeText(const QString& text) {
        QWidget* now = QApplication::focusWidget();
        // Selecting the old text first makes the typing replace it: "1520" over "1,000" leaves
        // 1520 and not the two run together.
        if (auto* line = qobject_cast<QLineEdit*>(now)) line->selectAll();
        QTest::keyClicks(now, text);
        QApplication::processEvents();
    }
    // The names of the focus widget and its parents up to the window.
    static QStringList namesUp(QWidget* w) {
        // A field's key may sit on a wrapper while its inner line edit or button holds the focus.
        // Collecting the parents' names as well lets such a field count as reached.
        QStringList out;
        for (; w; w = w->parentWidget()) {
            if (!w->objectName().isEmpty()) out << w->objectName();
        }
        return out;
    }
    // Tab round inside the open editor or form: every name met.
    QSet<QString> tabRound(int steps = 60) {
        QSet<QString> met;
        for (int i = 0; i < steps; ++i) {
            // Names are noted before the Tab, so the starting control is included. The steps must
            // be at least the number of tab stops inside; going round more than once does no harm,
            // as the names are a set.
            for (const QString& n : namesUp(QApplication::focusWidget())) met.insert(n);
            key(Qt::Key_Tab);
        }
        return met;
    }
    // Picks the option whose label holds `text` from the dropdown with the keyboard.
    bool pick(const QString& dropdownKey, const QString& text) {
        // Works for both kinds of dropdown: one with a search box is filtered by typing, one
        // without is walked row by row. The closing check reads the text the dropdown shows, so a
        // menu that closed on another option gives false.
        auto* box = open<DropdownBase>(dropdownKey);
        if (!box) return false;
        box->button()->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        if (!waitFor([&] { return box->isMenuOpen(); }, 3000)) return false;
        if (box->searchBox()) {
            QTest::keyClicks(box->searchBox(), text);
            key(Qt::Key_Return);
        } else {
            // Starts at the current row and presses Down at most 40 times, taking the first label
            // that contains the text. The bound keeps a missing option from looping for ever, and
            // a menu that closes by itself ends the walk.
            for (int i = 0; i < 40 && box->isMenuOpen(); ++i) {
                const QModelIndex at = box->menuList()->currentIndex();
                if (at.isValid() && at.data().toString().contains(text)) {
                    key(Qt::Key_Return);
                    break;
                }
                key(Qt::Key_Down);
            }
        }
        settle();
        return box->shownText().contains(text);
    }
    // Focuses a widget by key (as Tab would reach it) and presses a key on it.
    bool press(const QString& widgetKey, int k = Qt::Key_Space) {
        // If several visible widgets share the key, the last one found is used. True means that
        // the key was sent, not that it had an effect, so callers check the outcome themselves.
        QWidget* w = nullptr;
        for (auto* c : program_->window().findChildren<QWidget*>(widgetKey)) {
            if (c->isVisible()) w = c;
        }
        if (!w) return false;
        w->setFocus(Qt::TabFocusReason);
        key(k);
        settle();
        return true;
    }
    bool anyOpen() {
        // Asks each surface whether it is open rather than looking for known keys, so a leftover
        // form of any kind is noticed.
        for (auto* s : program_->window().findChildren<ModalSurface*>()) {
            if (s->isOpen()) return true;
        }
        return false;
    }
    TrackerMonth* month() { return page() ? page()->monthView() : nullptr; }
    QString monthText(const QString& cellKey) {
        auto* m = month();
        // The two placeholders keep "no month view" and "no such cell" apart from a cell that is
        // there but blank, since blank is itself an expected value in the flows.
        if (!m) return QStringLiteral("<no month>");
        TrackerCell* cell = m->cell(cellKey);
        // The grid is searched first and the band after it, so one helper reads both day cells and
        // stream totals.
        if (!cell && m->band()) cell = m->band()->cell(cellKey);
        return cell ? cell->look().text : QStringLiteral("<none>");
    }
    // The open month target rows of a stream on the server.
    QList<double> serverTargets(const QString& materialId) {
        const Answer a = backend().get("/rest/v1/production_plan_target?select=*&material_id=eq." + materialId,
                                       backend().token("production@kestrel.test"));
        EXPECT_EQ(a.status, 200) << a.body.constData();
        QList<double> out;
        for (const QJsonValue& v : a.rows()) {
            const QJsonObject row = v.toObject();
            // All of March's rows are kept, so a target filed twice would show as two entries.
            if (row.value("month").toString().startsWith("2026-03")) out << row.value("target_bcm").toDouble();
        }
        return out;
    }
};

TEST_F(TrackerFlow, ThePlannerStepsTheMonthAndReachesEveryControlByKeyboard) {
    openPlan("production@kestrel.test");
    ASSERT_TRUE(plan()->wide());
    const QString burden = streamId("2 Burden");
    // From the site choice, Tab walks head, card, grid and panel in turn.
    auto* site = onPage<QWidget>("tracker.site");
    ASSERT_TRUE(site);
    // The key belongs to the dropdown, but its button is what takes the focus, so the round has to
    // start and end on the button.
    auto* siteButton = static_cast<SearchableDropdown<QString>*>(site)->button();
    siteButton->setFocus(Qt::TabFocusReason);
    // One whole round of Tab, back to the site choice.
    QStringList met;
    // The limit of 2000 presses ends the loop if the focus gets caught somewhere. The assertion
    // after it then tells a completed round from one that ran out.
    for (int i = 0; i < 2000; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == siteButton) break;
        met << QApplication::focusWidget()->objectName();
    }
    ASSERT_EQ(QApplication::focusWidget(), siteButton) << "Tab never came round: " << met.size() << " steps";
    // A key that was not met gives -1, which would pass as "before" anything in the order checks
    // below. The loop that follows therefore first demands that each key on the left of those
    // checks was reached.
    auto index = [&](const QString& key) { return met.indexOf(key); };
    for (const QString& key : {QStringLiteral("tracker.month.prev"), QStringLiteral("tracker.month.next"),
                              QStringLiteral("tracker.respread.") + burden,
                              QStringLiteral("tracker.target_cell.") + burden,
                              QStringLiteral("tracker.cell.") + burden + ".5", QStringLiteral("tracker.tool.spread"),
                              QStringLiteral("tracker.tool.fill"), QStringLiteral("tracker.tool.copy")}) {
        EXPECT_GE(index(key), 0) << key.toStdString() << " was not reached";
    }
    EXPECT_LT(index("tracker.month.prev"), index("tracker.respread." + burden)) << "the head before the card";
    EXPECT_LT(index("tracker.respread." + burden), index("tracker.cell." + burden + ".5")) << "the card before the grid";
    EXPECT_LT(index("tracker.cell." + burden + ".5"), index("tracker.tool.spread")) << "the grid before the panel";
    EXPECT_LT(index("tracker.cell." + burden + ".5"), index("tracker.cell." + burden + ".6")) << "the days in order";
    // The clock stands at 5 March, so the 3rd is in the past, while the 5th and 6th can still be
    // planned.
    EXPECT_EQ(index("tracker.cell." + burden + ".3"), -1) << "a signed day takes no keyboard";

    // Enter steps the month on, Space back; Escape closes the site menu.
    auto* next = onPage<StepButton>("tracker.month.next");
    next->setFocus(Qt::TabFocusReason);
    QTest::keyClick(next, Qt::Key_Return);
    // The controller must be idle as well as on April before the step back is pressed; the new
    // month is still being read when the date changes.
    ASSERT_TRUE(waitFor([&] { return tracker().month() == QDate(2026, 4, 1) && !tracker().busy(); }));
    settle();
    auto* prev = onPage<StepButton>("tracker.month.prev");
    prev->setFocus(Qt::TabFocusReason);
    QTest::keyClick(prev, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return tracker().month() == QDate(2026, 3, 1) && !tracker().busy(); }));
    settle();
    // Looked up again, as the page has been through two month steps since the first lookup.
    auto* dropdown = static_cast<SearchableDropdown<QString>*>(onPage<QWidget>("tracker.site"));
    dropdown->button()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dropdown->button(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return dropdown->isMenuOpen(); }));
    // The open menu may have moved the focus off the button, so Escape goes to whatever holds it
    // now.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !dropdown->isMenuOpen(); }));
    screenshot("tracker_flow_plan_1440_light.png");
}

TEST_F(TrackerFlow, AMonthStepWithDraftsAsksAndLeavingForAnotherDestinationKeepsThem) {
    openPlan("production@kestrel.test");
    const QString burden = streamId("2 Burden");
    // Drafted through the controller, since typing in a cell has a flow of its own. The 20th lies
    // after the pinned day and can still be edited.
    ASSERT_TRUE(tracker().setCell({20, burden}, "", 1500));
    settle();
    // The number is remembered rather than assumed, as what matters is that neither the question
    // nor the change of page alters it.
    const int drafts = tracker().dirtyCount();
    ASSERT_GT(drafts, 0);
    auto* next = onPage<StepButton>("tracker.month.next");
    next->setFocus(Qt::TabFocusReason);
    QTest::keyClick(next, Qt::Key_Return);
    QWidget* ask = nullptr;
    ASSERT_TRUE(waitFor([&] { return (ask = find<QWidget>(DiscardQuestion::kKey)) != nullptr && ask->isVisible(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // keeps editing
    // The question counts as gone whether it was deleted or just hidden.
    ASSERT_TRUE(waitFor([&] { return !find<QWidget>(DiscardQuestion::kKey) || !find<QWidget>(DiscardQuestion::kKey)->isVisible(); }));
    settle();
    EXPECT_EQ(tracker().month(), QDate(2026, 3, 1));
    EXPECT_EQ(tracker().dirtyCount(), drafts);

    auto* shell = Registry::instance().tryFind<ShellController>();
    shell->goTo(NavId::logsheet);
    // page() sees only a visible tracker, so null here means that the other destination has taken
    // its place.
    ASSERT_TRUE(waitFor([&] { return page() == nullptr; }));
    shell->goTo(NavId::plan);
    ASSERT_TRUE(waitFor([&] { return page() != nullptr; }));
    settle();
    EXPECT_EQ(tracker().dirtyCount(), drafts) << "the drafts stayed with the controller";
    // The Tracker's binding also holds the shifts controller for its shifts
    // section, one for the run.
    ASSERT_TRUE(Registry::instance().isRegistered<ShiftsController>());
    EXPECT_TRUE(Registry::instance().find<ShiftsController>().initialised());
    // The cell is fetched after the return, and its dashed look marks a draft that has not been
    // saved. A figure without the dashes would mean that the page had lost track of the draft.
    auto* cell = onPage<TrackerCell>("tracker.cell." + burden + ".20");
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->look().text, "1,500");
    EXPECT_TRUE(cell->look().dashed);
}

TEST_F(TrackerFlow, ABehindStreamsRespreadIsSavedFromTheDockedPanel) {
    openPlan("production@kestrel.test", 1440);
    ASSERT_TRUE(plan()->wide());
    const QString burden = streamId("2 Burden");
    auto* button = onPage<QPushButton>("tracker.respread." + burden);
    ASSERT_TRUE(button) << "2 Burden is behind";
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    // Pressing the button only drafts the respread; nothing is filed until Save.
    ASSERT_TRUE(waitFor([&] { return tracker().respreadPending(burden); }));
    settle();
    // The day figures are taken before the save, while the respread is still pending, so that the
    // server can be compared with what was drafted.
    const auto stored = tracker().respreadStored(burden);
    ASSERT_TRUE(stored);
    auto* save = onPage<QPushButton>("tracker.save");
    ASSERT_TRUE(save && save->isEnabled());
    save->setFocus(Qt::TabFocusReason);
    QTest::keyClick(save, Qt::Key_Space);
    // No drafts left is not yet proof of a write on the server, because a queued write already
    // counts as saved. The queue has to drain before the rows are read.
    ASSERT_TRUE(waitFor([&] { return !tracker().saving() && tracker().dirtyCount() == 0; }, 30000));
    ASSERT_TRUE(queueDrained());
    const auto onServer = serverDays(burden);
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        // One row per day with exactly the drafted figure: a missing row gives an empty list and a
        // repeated one gives two entries, and both fail.
        EXPECT_EQ(onServer.value(it.key()), QList<double>{it.value()}) << "day " << it.key();
    }
    settle();
    EXPECT_TRUE(onPage<QWidget>("tracker.respread.what." + burden));
    screenshot("tracker_flow_respread_1440_light.png");
}

TEST_F(TrackerFlow, ABehindStreamsRespreadIsSavedFromTheStickyBar) {
    openPlan("production@kestrel.test", 1024);
    // Narrowed after the page is up, so the flow also covers the change of layout in a running
    // window. The sticky bar has to be in place before its button is looked for.
    program_->window().resize(980, 768);
    ASSERT_TRUE(waitFor([&] { return plan() && plan()->sticky(); }));
    settle();
    const QString burden = streamId("2 Burden");
    auto* button = onPage<QPushButton>("tracker.respread." + burden);
    ASSERT_TRUE(button);
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Return);
    QApplication::processEvents();
    // Space is sent only if Return left nothing pending, so that the button is not pressed a
    // second time after it has already worked.
    if (!tracker().respreadPending(burden)) QTest::keyClick(button, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return tracker().respreadPending(burden); }));
    const auto stored = tracker().respreadStored(burden);
    settle();
    // The sticky bar has a save button with its own key, separate from the docked panel's
    // "tracker.save".
    auto* sticky = onPage<QPushButton>("tracker.save.sticky");
    ASSERT_TRUE(sticky && sticky->isEnabled());
    sticky->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sticky, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return !tracker().saving() && tracker().dirtyCount() == 0; }, 30000));
    ASSERT_TRUE(queueDrained());
    const auto onServer = serverDays(burden);
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        EXPECT_EQ(onServer.value(it.key()), QList<double>{it.value()}) << "day " << it.key();
    }
    screenshot("tracker_flow_sticky_980_light.png");
}

TEST_F(TrackerFlow, ASaveWithTheServerCutOffShowsAtOnceAndLandsOnceWhenItIsBack) {
    openPlan("production@kestrel.test");
    const QString burden = streamId("2 Burden");
    // The connection is cut after the month has loaded, so there are cells to draft on and only
    // the save meets the missing server.
    cutOff();
    for (const int d : {24, 25, 26}) ASSERT_TRUE(tracker().setCell({d, burden}, "", 1700));
    settle();
    auto* save = onPage<QPushButton>("tracker.save");
    ASSERT_TRUE(save && save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !tracker().saving(); }, 30000));
    settle();
    EXPECT_EQ(tracker().dirtyCount(), 0) << "a queued write counts as saved";
    EXPECT_EQ(onPage<TrackerCell>("tracker.cell." + burden + ".24")->look().text, "1,700");
    // Having no drafts left could also mean that the figures were dropped. The pending count shows
    // that they are waiting to be sent.
    ASSERT_TRUE(waitFor([&] { return tracker().pendingWrites() > 0; }));
    settle();
    auto* queued = onPage<QLabel>("tracker.queued");
    ASSERT_TRUE(queued && queued->isVisibleTo(page()));
    EXPECT_TRUE(queued->text().endsWith("waiting to send")) << queued->text().toStdString();
    restore();
    ASSERT_TRUE(queueDrained());
    // Comparing with a list of one entry checks the figure and the number of rows together, so a
    // queue that sent a write twice would fail.
    const auto onServer = serverDays(burden);
    for (const int d : {24, 25, 26}) EXPECT_EQ(onServer.value(d), QList<double>{1700}) << "day " << d << ", once";
}

TEST_F(TrackerFlow, APlanRowChangedElsewhereRepaintsItsCell) {
    openPlan("production@kestrel.test");
    const QString burden = streamId("2 Burden");
    QString rowId;
    // The row's id is needed to change that very row. The whole-day row of the 27th is wanted, not
    // one for a single shift.
    for (const QJsonValue& v : serverPlan(burden)) {
        const QJsonObject row = v.toObject();
        if (row.value("plan_date").toString().startsWith("2026-03-27") && row.value("shift_scope") == "both")
            rowId = row.value("id").toString();
    }
    ASSERT_FALSE(rowId.isEmpty());
    auto* cell = onPage<TrackerCell>("tracker.cell." + burden + ".27");
    ASSERT_TRUE(cell);
    // Fixes the starting figure, so that 1,350 later can only have come from the change.
    EXPECT_EQ(cell->look().text, "1,000");
    // Sent straight to the backend and not through the controller, so the program has to learn of
    // it from the server.
    const Answer changed = backend().json("PATCH", "/rest/v1/production_plan?id=eq." + rowId,
                                          QJsonObject{{"planned_bcm", 1350}}, backend().token("production@kestrel.test"));
    ASSERT_LT(changed.status, 300) << changed.body.constData();
    // Each try settles first, because the new figure has to reach the controller and then be
    // painted. The cell is looked up anew each time in case it was replaced.
    EXPECT_TRUE(waitFor([&] {
        settle();
        auto* c = onPage<TrackerCell>("tracker.cell." + burden + ".27");
        return c && c->look().text == "1,350";
    }, 30000)) << "the cell never followed the server: stored " << tracker().stored().value(CellKey{27, burden}, -1)
                << ", month generation " << tracker().monthGeneration();
    // Compares the two pointers: the widget must be the same one with new text, not a rebuilt
    // cell, which would lose any keyboard focus it had.
    EXPECT_EQ(onPage<TrackerCell>("tracker.cell." + burden + ".27"), cell) << "repainted in place";
}

// The supervisor's role offers the Tracker destination, not Plan: the page
// opens on the month section with the section choice, and the controller
// holds no right to file the month.
TEST_F(TrackerFlow, ASiteSupervisorReadsTheMonthOnly) {
    // The month is loaded here because openPlan() enters by the Plan destination, which this role
    // does not have.
    const Answer loaded = backend().admin("POST", "/fixture", QJsonObject{{"name", "tracker_month"}});
    ASSERT_EQ(loaded.status, 200) << loaded.body.constData();
    startSignedIn("sitesup@kestrel.test", NavId::tracker, false, 1440);
    auto* shell = Registry::instance().tryFind<ShellController>();
    EXPECT_FALSE(shell->isVisible(NavId::plan));
    ASSERT_TRUE(waitFor([&] { return page() != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return !tracker().busy() && tracker().siteId().has_value(); }));
    settle();
    EXPECT_TRUE(page()->showsSectionChoice());
    EXPECT_FALSE(tracker().canEdit()) << "a reader of the month";
    // Asks for the plan section through the shell directly, past the section choice, to show that
    // the page holds to the role even then.
    shell->showTracker(TrackerSection::plan);
    settle();
    EXPECT_NE(page()->section(), TrackerSection::plan) << "no way into the plan section";
    screenshot("tracker_flow_reader_1440_light.png");
}

// ---- the editors and the month ----------------------------------------------------------------------

TEST_F(TrackerFlow, ThePlannerTypesTheMonthDayByDayByKeyboard) {
    openPlan("production@kestrel.test");
    const QString burden = streamId("2 Burden");
    // The cell takes the keyboard; Enter opens its editor with the value field focused.
    ASSERT_TRUE(press("tracker.cell." + burden + ".20", Qt::Key_Return));
    auto* e = open<CellEditor>("tracker.cell_editor");
    ASSERT_TRUE(e) << "Enter on a cell opens the editor";
    ASSERT_EQ(QApplication::focusWidget(), e->bcmField()->editor());
    EXPECT_EQ(e->cell(), (CellKey{20, burden}));

    // Every field, choice and action is reached by Tab.
    e->choice(ApplyTo::range)->click();
    settle();
    e->bcmField()->editor()->setFocus(Qt::TabFocusReason);
    const QSet<QString> met = tabRound(40);
    for (const char* k : {"tracker.cell.bcm", "tracker.cell.exc", "tracker.cell.note", "tracker.apply.day",
                          "tracker.apply.to_end", "tracker.apply.range", "tracker.apply.from", "tracker.apply.to",
                          "tracker.cell.clear_from", "tracker.cell.cancel", "tracker.cell.next", "tracker.cell.apply",
                          "tracker.cell.close"}) {
        // The excavator field is required only when the month has a rate to convert with.
        if (QString(k) == "tracker.cell.exc" && !tracker().perExcDay()) continue;
        EXPECT_TRUE(met.contains(QString::fromLatin1(k))) << k << " is not reached by Tab";
    }
    e->choice(ApplyTo::day)->click();
    settle();

    // Three days by "Apply & next day", a fourth by Ctrl+Enter.
    for (int day = 20; day <= 23; ++day) {
        // The editor is fetched anew for every day, as the one before may have been replaced. The
        // days get 1520, 1521, 1522 and 1523; the first three move on by the button, the 23rd by
        // Ctrl+Enter.
        e = open<CellEditor>("tracker.cell_editor");
        ASSERT_TRUE(e) << "day " << day;
        ASSERT_EQ(e->cell().day, day);
        e->bcmField()->editor()->setFocus(Qt::TabFocusReason);
        typeText(QString::number(1500 + day));
        if (day < 23) {
            ASSERT_TRUE(press("tracker.cell.next"));
        } else {
            key(Qt::Key_Return, Qt::ControlModifier);
        }
        // Qt's processEvents() does not carry out a deleteLater() posted at the same loop level.
        // Sending those events by hand removes the closed editor, so that the next lookup cannot
        // find it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }
    e = open<CellEditor>("tracker.cell_editor");
    ASSERT_TRUE(e) << "Ctrl+Enter went on to the 24th";
    EXPECT_EQ(e->cell().day, 24);
    screenshot("tracker_flow_cell_editor_1440_light.png");
    key(Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    EXPECT_FALSE(anyOpen()) << "Escape closes";
    for (int day = 20; day <= 23; ++day) {
        // Both the controller's figure and the text in the cell are checked, so a draft that was
        // taken but not painted also fails.
        EXPECT_EQ(tracker().valueAt({day, burden}), std::optional<double>(1500 + day)) << day;
        EXPECT_EQ(onPage<TrackerCell>(QStringLiteral("tracker.cell.%1.%2").arg(burden).arg(day))->look().text,
                  trackerFigure(1500 + day));
    }
    // The editor had already moved on to the 24th when Escape closed it, so this day must still
    // have its filed 1,000.
    EXPECT_EQ(tracker().valueAt({24, burden}), std::optional<double>(1000)) << "the 24th as filed";
}

TEST_F(TrackerFlow, TheFormsFileAFillASpreadATargetAndACopyByKeyboard) {
    openPlan("production@kestrel.test");
    const QString burden = streamId("2 Burden");
    const QString dozer = streamId("Dozer gain");
    ASSERT_FALSE(dozer.isEmpty());
    // Used below to work out the expected volume: excavator-days times this rate.
    const auto per = tracker().perExcDay();
    ASSERT_TRUE(per) << "the month has a rate";

    // Fill the 23rd to the 25th of 2 Burden with two excavator-days each.
    ASSERT_TRUE(press("tracker.tool.fill"));
    auto* fillForm = open<FillForm>("tracker.fill_form");
    ASSERT_TRUE(fillForm);
    ASSERT_TRUE(pick("tracker.fill.stream", "2 Burden"));
    ASSERT_TRUE(pick("tracker.fill.from", "23"));
    ASSERT_TRUE(pick("tracker.fill.to", "25"));
    fillForm->excField()->editor()->setFocus(Qt::TabFocusReason);
    typeText("2");
    // The form must show the converted volume while the excavator figure is being typed, before
    // anything is applied.
    EXPECT_EQ(fillForm->bcmText().text(), plain(2 * *per));
    // With a figure every control takes the keyboard in turn ("Fill" is off without one).
    const QSet<QString> fillMet = tabRound(30);
    for (const char* k : {"tracker.fill.stream", "tracker.fill.from", "tracker.fill.to", "tracker.fill.bcm",
                          "tracker.fill.exc", "tracker.fill.skip_set", "tracker.fill.cancel", "tracker.fill.apply"}) {
        EXPECT_TRUE(fillMet.contains(QString::fromLatin1(k))) << k << " is not reached by Tab";
    }
    screenshot("tracker_flow_fill_1440_light.png");
    ASSERT_TRUE(press("tracker.fill.apply"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    EXPECT_FALSE(anyOpen());

    // Spread 3,100 over Dozer gain's days but Sundays.
    ASSERT_TRUE(press("tracker.tool.spread"));
    auto* spreadForm = open<SpreadForm>("tracker.spread_form");
    ASSERT_TRUE(spreadForm);
    ASSERT_TRUE(pick("tracker.spread.stream", "Dozer gain"));
    spreadForm->totalField()->editor()->setFocus(Qt::TabFocusReason);
    typeText("3100");
    ASSERT_TRUE(press("tracker.spread.skip.7"));
    // Weekdays are numbered from Monday as 1, so 7 is Sunday.
    EXPECT_TRUE(spreadForm->weekdaysOff().contains(7));
    ASSERT_TRUE(spreadForm->preview());
    // Copied out of the form, which is deleted once applied. The copy is what the server's rows
    // are compared with at the end.
    const MonthSpread spread = *spreadForm->preview();
    const QSet<QString> spreadMet = tabRound(80);
    for (const char* k : {"tracker.spread.stream", "tracker.spread.total", "tracker.spread.skip.1", "tracker.spread.skip.7",
                          "tracker.spread.day.20", "tracker.spread.shifts", "tracker.spread.cancel", "tracker.spread.apply"}) {
        EXPECT_TRUE(spreadMet.contains(QString::fromLatin1(k))) << k << " is not reached by Tab";
    }
    screenshot("tracker_flow_spread_1440_light.png");
    ASSERT_TRUE(press("tracker.spread.apply"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    EXPECT_FALSE(anyOpen());

    // Dozer gain's target: 5,000 BCM, typed and Enter.
    ASSERT_TRUE(press("tracker.target_cell." + dozer, Qt::Key_Return));
    auto* targetForm = open<TargetForm>("tracker.target_form");
    ASSERT_TRUE(targetForm);
    ASSERT_EQ(QApplication::focusWidget(), targetForm->field()->editor());
    typeText("5000");
    screenshot("tracker_flow_target_1440_light.png");
    const QSet<QString> targetMet = tabRound(12);
    for (const char* k : {"tracker.target.box", "tracker.target.use_plan", "tracker.target.cancel", "tracker.target.apply"}) {
        EXPECT_TRUE(targetMet.contains(QString::fromLatin1(k))) << k << " is not reached by Tab";
    }
    // The round of Tab has moved the focus, so press() puts it back in the box; Return there
    // applies the target.
    ASSERT_TRUE(press("tracker.target.box", Qt::Key_Return));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    EXPECT_FALSE(anyOpen());

    // Last month onto the empty days only.
    ASSERT_TRUE(tracker().hasLastMonth());
    ASSERT_TRUE(press("tracker.tool.copy"));
    QWidget* copy = open<QWidget>("tracker.copy_dialog");
    ASSERT_TRUE(copy);
    screenshot("tracker_flow_copy_1440_light.png");
    // Starting on one of the dialog's own buttons makes sure that the round begins inside it.
    open<QWidget>("tracker.copy.cancel")->setFocus(Qt::TabFocusReason);
    const QSet<QString> copyMet = tabRound(10);
    for (const char* k : {"tracker.copy.only_empty", "tracker.copy.cancel", "tracker.copy.carry", "tracker.copy.same"}) {
        EXPECT_TRUE(copyMet.contains(QString::fromLatin1(k))) << k << " is not reached by Tab";
    }
    if (auto* only = open<QCheckBox>("tracker.copy.only_empty")) {
        ASSERT_TRUE(press("tracker.copy.only_empty"));
        EXPECT_TRUE(only->isChecked());
    }
    ASSERT_TRUE(press("tracker.copy.same"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    EXPECT_FALSE(open<QWidget>("tracker.copy_dialog"));
    // The 24th was filled earlier in this flow, so copying last month onto empty days only must
    // leave it at two excavator-days.
    EXPECT_EQ(tracker().valueAt({24, burden}), std::optional<double>(2 * *per)) << "a filled day kept its figure";

    // Escape closes a form without applying.
    const int drafted = tracker().dirtyCount();
    ASSERT_TRUE(press("tracker.tool.fill"));
    ASSERT_TRUE(open<FillForm>("tracker.fill_form"));
    typeText("999");
    key(Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    EXPECT_FALSE(anyOpen());
    EXPECT_EQ(tracker().dirtyCount(), drafted);

    // Saved by keyboard, the server holds what was drafted.
    ASSERT_TRUE(press("tracker.save"));
    ASSERT_TRUE(waitFor([&] { return !tracker().saving() && tracker().dirtyCount() == 0; }, 30000));
    ASSERT_TRUE(queueDrained());
    const auto burdenDays = serverDays(burden);
    for (const int d : {23, 24, 25}) EXPECT_EQ(burdenDays.value(d), QList<double>{2 * *per}) << "2 Burden, day " << d;
    const auto dozerDays = serverDays(dozer);
    for (auto it = spread.perDay.cbegin(); it != spread.perDay.cend(); ++it) {
        // A day the spread gave nothing may have no row at all, so only days with a volume are
        // compared.
        if (it.value() <= 0) continue;
        EXPECT_EQ(dozerDays.value(it.key()), QList<double>{it.value()}) << "Dozer gain, day " << it.key();
    }
    // With the 5th a Thursday, the 8th is the first Sunday ahead. Either no row or a single row of
    // zero is accepted.
    EXPECT_TRUE(dozerDays.value(8).isEmpty() || dozerDays.value(8) == QList<double>{0}) << "a Sunday off";
    EXPECT_EQ(serverTargets(dozer), QList<double>{5000});
}

TEST_F(TrackerFlow, CutOffAnAppliedCellAndItsSaveShowAtOnceAndLandOnce) {
    openPlan("production@kestrel.test");
    const QString burden = streamId("2 Burden");
    cutOff();
    ASSERT_TRUE(press("tracker.cell." + burden + ".27", Qt::Key_Return));
    auto* e = open<CellEditor>("tracker.cell_editor");
    ASSERT_TRUE(e);
    // No field is focused first, because an editor opened with Enter already has the focus in its
    // value field.
    typeText("1234");
    ASSERT_TRUE(press("tracker.cell.apply"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    EXPECT_FALSE(anyOpen());
    auto* cell = onPage<TrackerCell>("tracker.cell." + burden + ".27");
    EXPECT_EQ(cell->look().text, "1,234") << "shown at once";
    EXPECT_TRUE(cell->look().dashed);
    ASSERT_TRUE(press("tracker.save"));
    ASSERT_TRUE(waitFor([&] { return !tracker().saving(); }, 30000));
    settle();
    EXPECT_EQ(tracker().dirtyCount(), 0) << "a queued write counts as saved";
    // The dashes go as soon as the write is queued, although the server has not received it yet.
    EXPECT_FALSE(onPage<TrackerCell>("tracker.cell." + burden + ".27")->look().dashed);

    // The month while cut off: its notice, and unknown actuals once the month is read anew.
    Registry::instance().tryFind<ShellController>()->showTracker(TrackerSection::month);
    ASSERT_TRUE(waitFor([&] { return month() != nullptr; }));
    // Going to April and back makes the controller read March again while cut off. Without the
    // detour it would still show the actuals it read while online.
    for (const int step : {+1, -1}) {
        ASSERT_TRUE(waitFor(tracker().stepMonth(step), 30000));
        ASSERT_TRUE(waitFor([&] { return !tracker().busy() && !tracker().monthLoading(); }, 30000));
    }
    ASSERT_TRUE(waitFor([&] {
        settle();
        // settle() flushes the plan tab only, so the month view is flushed here to bring its
        // notice up to date.
        if (month()) month()->flush();
        return month() && month()->findChild<QWidget*>("tracker.month.offline") != nullptr;
    }, 30000)) << "the offline notice";
    // A dash stands for an actual that is not known. It must differ from a blank cell, which means
    // that nothing was moved that day.
    EXPECT_EQ(monthText("tracker.month.actual." + burden + ".2"), "—");
    EXPECT_EQ(monthText("tracker.band." + burden + ".actual"), "—");
    // With the actual unknown there is nothing to compare with the plan, so the day must not be
    // painted as behind.
    EXPECT_NE(onPage<TrackerCell>("tracker.month.var_cell." + burden + ".2")->look().fill, TrackerCellLook::Fill::behind);
    screenshot("tracker_flow_month_offline_1440_light.png");

    restore();
    ASSERT_TRUE(queueDrained());
    // One row of 1234 shows that neither the month steps nor the reconnection sent the queued
    // write again.
    EXPECT_EQ(serverDays(burden).value(27), QList<double>{1234}) << "once";
}

TEST_F(TrackerFlow, OnlineTheMonthShowsTheProceduresActualsForClosedDays) {
    openPlan("production@kestrel.test");
    const QString burden = streamId("2 Burden");
    Registry::instance().tryFind<ShellController>()->showTracker(TrackerSection::month);
    ASSERT_TRUE(waitFor([&] { return month() != nullptr; }));
    ASSERT_TRUE(waitFor([&] {
        settle();
        if (month()) month()->flush();
        return tracker().monthRead() && !tracker().monthLoading();
    }, 30000));
    // The flow calls the procedure itself and compares the page with the answer, so the expected
    // figures are not written into the test.
    const Answer rows = backend().json("POST", "/rest/v1/rpc/tracker_stream_month",
                                       QJsonObject{{"p_site", tracker().siteId().value_or("")}, {"p_period", "2026-03-01"}},
                                       backend().token("production@kestrel.test"));
    ASSERT_EQ(rows.status, 200) << rows.body.constData();
    QMap<int, double> byDay;
    for (const QJsonValue& v : rows.rows()) {
        const QJsonObject r = v.toObject();
        if (r.value("material_id").toString() != burden) continue;
        // A day can come back in several rows, which are added up: 400 and 350 would make 750. A
        // day not seen before starts at zero.
        byDay[QDate::fromString(r.value("day").toString().left(10), Qt::ISODate).day()] += r.value("actual_bcm").toDouble();
    }
    ASSERT_FALSE(byDay.isEmpty()) << "the procedure sums 2 Burden's loads";
    // Days 1 to 4 are closed, as the clock stands on the 5th.
    for (int d = 1; d <= 4; ++d) {
        const double v = byDay.value(d);
        // Anything under 0.005 counts as nothing and must show as a blank cell. A day without rows
        // reads as zero from the map and is expected blank in the same way.
        EXPECT_EQ(monthText(QStringLiteral("tracker.month.actual.%1.%2").arg(burden).arg(d)),
                  std::abs(v) < 0.005 ? QString() : trackerFigure(v)) << "day " << d;
    }
    EXPECT_EQ(monthText(QStringLiteral("tracker.month.var_cell.%1.5").arg(burden)), "") << "today has no variance";
    EXPECT_EQ(month()->findChildren<QWidget*>("tracker.month.today").size(), 2);
    screenshot("tracker_flow_month_1440_light.png");
}

}  // namespace
}  // namespace qrd::test
