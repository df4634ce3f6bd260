// The excavator card end to end on the pinned demo mine: the North Pit
// clerk records, takes off and corrects loads in the current hour by
// keyboard alone, and the server holds each row; a +1 taken while the
// backend cannot be reached shows at once and reaches it once it is back;
// in the shift sent up for approval a site supervisor opens an hour for
// correction and corrects a line, and the clerk is refused.
#include <QJsonObject>

#include "app/components/common/app_dialog.h"
#include "app/components/common/snackbar_host.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/field_parts.h"
#include "app/modules/logsheet/logsheet_e2e.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd::test {
namespace {

// The helpers keep apart three views of the same loads: what the sheet's controller holds, which
// widgets the page shows, and which rows the server stores. A test picks its truck and hour from
// the first, presses keys on the second and checks the third, so a change that only looks right on
// the page still fails.
class CardFlow : public LogsheetBed {
protected:
    // The host and its current message can each be absent. Both cases give a null string, so a
    // comparison fails with a readable message instead of dereferencing a null pointer.
    QString snack() {
        SnackbarHost* host = SnackbarHost::main();
        return host && host->current() ? host->current()->text : QString();
    }
    // A loading unit and truck with loads in an hour.
    struct Pair {
        // Ids, not fleet numbers: they complete the widget keys and the server queries.
        QString unit, truck;
        qint64 loads = 0;
    };
    // Takes the first line above zero in the order of the sheet's cards. An empty result also
    // means that the hour's lines are not loaded yet, which is how the wait below uses it.
    std::optional<Pair> pairWithLoadsAt(const Instant& hour) {
        for (const ExcavatorGroup& g : sheet().cardsFor(hour))
            for (const HourLine& l : g.rows)
                if (l.loads > 0) return Pair{g.excavator.id, l.truck.id, l.loads};
        return std::nullopt;
    }
    // Moves the ruler into the last hour of North Pit's shift sent up for
    // approval; that hour.
    std::optional<Instant> toLastHourOfTheShiftSentUp() {
        const QJsonArray sent = server(QStringLiteral(
            "shifts?site_id=eq.c0000000-0000-4000-8000-000000000001&status=eq.pending_approval&select=ends_at"));
        // Exactly one shift must match, since the first row of the answer decides which hour the
        // test works on.
        if (sent.size() != 1) {
            ADD_FAILURE() << sent.size() << " shifts sent up";
            return std::nullopt;
        }
        const QDateTime end = QDateTime::fromString(sent.first().toObject().value("ends_at").toString(), Qt::ISODate);
        // The last slot starts one hour before the end: a shift ending at 18:00 gives 17:00. The
        // ruler is sent to 17:30, the middle of that slot, well away from both of its edges.
        const auto hour = Instant::fromQDateTime(end.addSecs(-3600).toLocalTime());
        if (!hour) return std::nullopt;
        Registry::instance().find<ShellController>().showLogsheetFor(end.addSecs(-1800).toLocalTime(), QStringLiteral("NPIT"));
        // Both conditions are needed, because the slot can be selected before its loads have
        // arrived. Each pass rebuilds the page, so the cells looked up afterwards belong to this
        // hour.
        if (!waitFor([&] {
                page()->rebuildNow();
                return LogsheetController::sameSlot(sheet().selectedHour(), *hour) && pairWithLoadsAt(*hour);
            }, 30000)) {
            ADD_FAILURE() << "the sheet never showed the last hour of the shift sent up";
            return std::nullopt;
        }
        settle();
        return hour;
    }
    // The sheet of `email` on the last hour of the shift sent up, with a
    // pair that has loads in it and that pair's closed cell.
    struct SentUp {
        Instant hour;
        Pair pair;
        // Points at a widget of the page and is not owned here. The tests use it before their next
        // rebuildNow and look later widgets up again by key.
        QWidget* blocked = nullptr;
    };
    // The steps depend on each other: the face must stand before the ruler moves, and the hour
    // must show loads before a pair can be picked. A fatal gtest assertion cannot be used in a
    // function that returns a value, so a failure ends in nullopt and the caller's ASSERT_TRUE
    // stops the test.
    std::optional<SentUp> sentUpShiftAs(const QString& email) {
        openSheet(email, QStringLiteral("logsheet_pending"), QStringLiteral("NPIT"));
        if (!reachFace(LogsheetFace::desktop)) return std::nullopt;
        const auto hour = toLastHourOfTheShiftSentUp();
        // The conditional keeps an empty hour from being dereferenced, and lets the one check on
        // the pair cover both failures.
        const auto pair = hour ? pairWithLoadsAt(*hour) : std::nullopt;
        if (!pair) return std::nullopt;
        const QString blockedKey = QStringLiteral("logsheet.blocked.") + pair->truck;
        if (!waitFor([&] { return onPage(blockedKey) != nullptr; })) {
            ADD_FAILURE() << "a record: the cell is closed";
            return std::nullopt;
        }
        return SentUp{*hour, *pair, onPage(blockedKey)};
    }
    // In the correction dialog: one less, `why` typed as the reason, and
    // Save, by keyboard alone; the filled dialog is grabbed to `picture`
    // when one is named.
    void correctOneLessBecause(AppDialog* dialog, const char* why, const QString& picture = {}) {
        // A fatal assertion leaves only this helper, not the test that called it. Callers
        // therefore wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(tabTo(QStringLiteral("logsheet.correct.minus"), 10));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        auto* reason = dialog->findChild<AppTextField*>(QStringLiteral("logsheet.reason"));
        ASSERT_TRUE(reason);
        // The keyboard focus sits on the field's inner editor, not on the field that carries the
        // object name, so the loop compares pointers instead of going through tabTo.
        for (int i = 0; i < 10 && QApplication::focusWidget() != reason->editor(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), why);
        // Grabbed before Save is pressed, while the dialog still holds the new value and the
        // reason.
        if (!picture.isEmpty()) screenshot(picture);
        ASSERT_TRUE(tabTo(QStringLiteral("logsheet.reason.save"), 10));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    }
    // The slot is written in UTC, so it names one instant whatever the time zone of the machine.
    // Ordering by captured_at lets a test index the rows in the order they were captured.
    QJsonArray rowsOf(const QString& truckId, const Instant& hour, const QString& kind) {
        return server(QStringLiteral("production_transactions?truck_id=eq.%1&hour_slot=eq.%2&kind=eq.%3&order=captured_at")
                          .arg(truckId, hour.toUtc().toQDateTime().toString(Qt::ISODateWithMs), kind));
    }
    // Waits until the server holds `count` rows of `kind` on the truck's
    // hour; `rows` keeps the last answer for the assertions and messages.
    bool serverHolds(QJsonArray& rows, const QString& truckId, const Instant& hour, const QString& kind, int count,
                     int ms = 30000) {
        // The count must match exactly. One row too many lets the wait run out just as one too few
        // does, and the rows of the last pass then tell which it was.
        return waitFor(
            [&] {
                rows = rowsOf(truckId, hour, kind);
                return rows.size() == count;
            },
            ms);
    }
};

TEST_F(CardFlow, TheClerkRecordsUndoesAndCorrectsLoadsByKeyboard) {
    openSheet(QStringLiteral("clerk@kestrel.test"), QString(), QStringLiteral("NPIT"));
    ASSERT_TRUE(reachFace(LogsheetFace::desktop));
    settle();
    const QString ad01 = idOf(QStringLiteral("NPIT-AD01"));
    ASSERT_FALSE(ad01.isEmpty());
    // Read once, so that the later queries ask for the slot the page showed at the start.
    const Instant hour = sheet().selectedHour();
    const QString plusKey = QStringLiteral("logsheet.plus.") + ad01;
    ASSERT_TRUE(waitFor([&] { return onPage(plusKey) != nullptr; })) << "AD01's live cell under EX01";
    // The hour may already hold loads, so the expectations below are relative to this count.
    const int before = rowsOf(ad01, hour, "load").size();
    // Starts the keyboard on the unit's own control, so the Tab presses that follow walk from the
    // card to its truck's cell.
    onPage(QStringLiteral("logsheet.unit.select.") + idOf(QStringLiteral("NPIT-EX01")))->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tabTo(plusKey)) << "Tab reaches +1";
    // Each press goes to whatever holds the focus, not to a remembered widget. A rebuild that
    // dropped or moved the focus would send the next press elsewhere, so the focus is checked
    // after every round.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        settle();
        page()->rebuildNow();
        settle();
        ASSERT_TRUE(QApplication::focusWidget()) << "after press " << i + 1;
        EXPECT_EQ(QApplication::focusWidget()->objectName(), plusKey) << "the focus stays on +1 through the rebuild";
    }
    screenshot(QStringLiteral("card_e2e_after_loads_1440x900_light.png"));
    QJsonArray loads;
    // Fatal, because the loop below indexes into these rows.
    ASSERT_TRUE(serverHolds(loads, ad01, hour, "load", before + 3))
        << loads.size() << " loads on the server, " << before << " before";
    // With 2 loads before, the three presses must leave 5 rows, and those at indexes 2, 3 and 4
    // must carry the numbers 3, 4 and 5.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(loads[before + i].toObject().value("load_number").toInt(), before + i + 1) << "numbered on";

    // Enter on the count: one less and a reason.
    const QString countKey = QStringLiteral("logsheet.count.") + ad01;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_TRUE(QApplication::focusWidget());
    ASSERT_EQ(QApplication::focusWidget()->objectName(), countKey) << "Shift+Tab from +1 reaches the count";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    auto* layer = OverlayLayer::topmost(&program_->window());
    ASSERT_TRUE(layer);
    // The cast gives null when the topmost layer holds something other than an AppDialog, and the
    // next assertion catches that.
    auto* dialog = qobject_cast<AppDialog*>(layer->content());
    ASSERT_TRUE(dialog);
    ASSERT_NO_FATAL_FAILURE(correctOneLessBecause(dialog, "Counted twice", QStringLiteral("card_e2e_correction_1440x900_light.png")));
    QJsonArray corrections;
    ASSERT_TRUE(serverHolds(corrections, ad01, hour, "correction", 1));
    // A correction is stored as the difference, not as the new count, and the load rows are not
    // part of this query.
    EXPECT_EQ(corrections[0].toObject().value("loads").toInt(), -1);
    EXPECT_EQ(corrections[0].toObject().value("reason").toString(), "Counted twice");
}

TEST_F(CardFlow, APlusOneWhileTheBackendCannotBeReachedShowsAtOnceAndReachesItOnceItIsBack) {
    openSheet(QStringLiteral("clerk@kestrel.test"), QStringLiteral("logsheet_running"), QStringLiteral("NPIT"));
    ASSERT_TRUE(reachFace(LogsheetFace::desktop));
    settle();
    const QString ad01 = idOf(QStringLiteral("NPIT-AD01"));
    const Instant hour = sheet().selectedHour();
    const QString plusKey = QStringLiteral("logsheet.plus.") + ad01;
    ASSERT_TRUE(waitFor([&] { return onPage(plusKey) != nullptr; }));
    const int before = rowsOf(ad01, hour, "load").size();
    // The shown text is the base for the later comparisons: "4" must become "5". An empty text
    // parses as 0, so it would have to become "1".
    const QString shownBefore = countShown(ad01);

    // The health check fails and every request of the clerk's is dropped.
    ASSERT_EQ(backend().admin("POST", "/health", QJsonObject{{"up", false}}).status, 200);
    // The fault matches one user id, so requests made under other accounts still pass. The answer
    // is kept because its id is needed to delete the fault again.
    const Answer cut = backend().admin(
        "POST", "/faults",
        QJsonObject{{"match", QJsonObject{{"user", "b0000000-0000-4000-8000-000000000011"}}}, {"drop", true}});
    ASSERT_EQ(cut.status, 201) << cut.body.constData();
    auto* plus = onPage(plusKey);
    plus->setFocus(Qt::TabFocusReason);
    QTest::keyClick(plus, Qt::Key_Space);
    settle();
    page()->rebuildNow();
    settle();
    EXPECT_EQ(countShown(ad01), QString::number(shownBefore.toInt() + 1)) << "the load shows at once";
    EXPECT_EQ(rowsOf(ad01, hour, "load").size(), before) << "nothing reached the backend";
    screenshot(QStringLiteral("card_e2e_offline_plus_1440x900_light.png"));

    // The fault is removed before the health check recovers, so that a resend set off by the
    // recovery is not dropped in its turn.
    ASSERT_EQ(backend().admin("DELETE", "/faults/" + QString::number(cut.json().toObject().value("id").toInt())).status,
              204);
    ASSERT_EQ(backend().admin("POST", "/health", QJsonObject{{"up", true}}).status, 200);
    QJsonArray loads;
    // Not fatal, so that the checks on duplicates and on the shown count still report when the
    // load is late.
    EXPECT_TRUE(serverHolds(loads, ad01, hour, "load", before + 1, 60000))
        << loads.size() << " loads on the server, " << before << " before";
    settle();
    // Asked again after settling, because the wait above ends at the first matching count and a
    // second copy could arrive just after it.
    EXPECT_EQ(rowsOf(ad01, hour, "load").size(), before + 1) << "once, not twice";
    EXPECT_EQ(countShown(ad01), QString::number(shownBefore.toInt() + 1));
}

TEST_F(CardFlow, ASiteSupervisorOpensAnHourOfTheShiftSentUpAndCorrectsALine) {
    const auto at = sentUpShiftAs(QStringLiteral("sitesup@kestrel.test"));
    ASSERT_TRUE(at);
    // These point into the optional above, which lives until the end of the test.
    const Instant* hour = &at->hour;
    const Pair* pair = &at->pair;
    QWidget* blocked = at->blocked;
    // A supervisor's closed cell offers the opening, where the clerk's gives a reason. Only the
    // prefix is compared, as the rest depends on the hour.
    EXPECT_TRUE(blocked->toolTip().startsWith("Open ")) << blocked->toolTip().toStdString();
    blocked->setFocus(Qt::TabFocusReason);
    QTest::keyClick(blocked, Qt::Key_Space);
    settle();
    auto* layer = OverlayLayer::topmost(&program_->window());
    ASSERT_TRUE(layer);
    auto* confirm = qobject_cast<AppDialog*>(layer->content());
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->title(), "Open this hour for correction?");
    screenshot(QStringLiteral("card_e2e_open_for_correction_1440x900_light.png"));
    ASSERT_TRUE(tabTo(QStringLiteral("logsheet.hour.open.confirm"), 10));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    const QString countKey = QStringLiteral("logsheet.count.") + pair->truck;
    // The opening shows as a change of cell: the count's key appears on the page for this truck.
    // From here on the closed cell's pointer is no longer used.
    ASSERT_TRUE(waitFor([&] {
        page()->rebuildNow();
        return onPage(countKey) != nullptr;
    })) << "the hour takes the correction";
    onPage(countKey)->setFocus(Qt::TabFocusReason);
    // The count is looked up on every pass, so a rebuild that replaces the widget does not leave
    // the comparison with an old pointer.
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == onPage(countKey); })) << "the count takes the keyboard";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    AppDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // Looked up afresh, as the earlier pointer belongs to the confirmation.
        layer = OverlayLayer::topmost(&program_->window());
        dialog = layer ? qobject_cast<AppDialog*>(layer->content()) : nullptr;
        return dialog != nullptr;
    })) << "Enter on the count opens the correction";
    ASSERT_NO_FATAL_FAILURE(correctOneLessBecause(dialog, "Tally sheet shows one less"));
    QJsonArray corrections;
    ASSERT_TRUE(serverHolds(corrections, pair->truck, *hour, "correction", 1));
    const QJsonObject row = corrections[0].toObject();
    EXPECT_EQ(row.value("loads").toInt(), -1);
    EXPECT_EQ(row.value("reason").toString(), "Tally sheet shows one less");
    // The query filters by truck and hour only, so the unit has to be checked on the row itself.
    EXPECT_EQ(row.value("excavator_id").toString(), pair->unit);
    EXPECT_EQ(row.value("captured_by").toString(), "b0000000-0000-4000-8000-000000000008") << "stamped with the supervisor";
}

TEST_F(CardFlow, TheClerkIsRefusedACorrectionInTheShiftSentUp) {
    const auto at = sentUpShiftAs(QStringLiteral("clerk@kestrel.test"));
    ASSERT_TRUE(at);
    const Instant* hour = &at->hour;
    const Pair* pair = &at->pair;
    QWidget* blocked = at->blocked;
    // The reason is taken from the controller instead of being spelled out, so the test holds the
    // tooltip and the snackbar to the same sentence whatever its wording.
    const auto reason = sheet().reasonFor(*hour);
    ASSERT_TRUE(reason) << "the hour says why it takes nothing";
    EXPECT_EQ(blocked->toolTip(), *reason);
    blocked->setFocus(Qt::TabFocusReason);
    QTest::keyClick(blocked, Qt::Key_Space);
    settle();
    EXPECT_EQ(snack(), *reason) << "the tap says why, on the window's snackbar";
    // Null means that no layer at all lies over the window.
    EXPECT_FALSE(OverlayLayer::topmost(&program_->window())) << "no dialog to open the hour";
    EXPECT_EQ(onPage(QStringLiteral("logsheet.count.") + pair->truck), nullptr);
    EXPECT_TRUE(rowsOf(pair->truck, *hour, "correction").isEmpty());
}

}  // namespace
}  // namespace qrd::test
