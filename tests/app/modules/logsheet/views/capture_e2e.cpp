// The capture flows end to end on North Pit's running shift (the pinned demo
// mine with the logsheet_running fixture), each case on a fresh backend and
// by keyboard once the flow has started: a truck added under a loading unit
// with its opening reading, a loading unit stood in an owed hour, a truck
// taken off its hour by its fleet number and a reason (also while the
// backend cannot be reached), a write made
// while the backend cannot be reached, and (on logsheet_put_on) a truck put
// on an hour and every hour after it.
#include <QJsonObject>
#include <functional>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/components/common/app_dialog.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/field_parts.h"
#include "app/core/fmt.h"
#include "app/modules/logsheet/logsheet_e2e.h"
#include "app/modules/logsheet/views/logsheet_sheet.h"
#include "app/modules/logsheet/views/meter_pad.h"
#include "app/modules/logsheet/views/pickers.h"

namespace qrd::test {
namespace {

// clerk@kestrel.test, the North Pit clerk.
const QString kClerk = QStringLiteral("b0000000-0000-4000-8000-000000000011");

// Helpers that assert return void and a fatal failure leaves just the helper, so the cases wrap
// those calls in ASSERT_NO_FATAL_FAILURE; without it a case would run on from a half-finished
// flow. Expected results are checked twice where it matters: in the controller's state, and by
// asking the backend through server().
class CaptureFlow : public LogsheetBed {
protected:
    // Virtual so that a derived flow can start from another fixture. SetUp runs on the fully
    // constructed object, so its call reaches the override.
    virtual QString fixture() const { return QStringLiteral("logsheet_running"); }
    void SetUp() override {
        LogsheetBed::SetUp();
        openSheet(QStringLiteral("clerk@kestrel.test"), fixture(), QStringLiteral("NPIT"));
        ASSERT_TRUE(reachFace(LogsheetFace::desktop));
        // Opening the sheet does not mean the machines have arrived. The wait for EX01's id keeps
        // the cases from looking ids up in an empty list.
        ASSERT_TRUE(waitFor([&] { return !idOf(QStringLiteral("NPIT-EX01")).isEmpty(); }));
        settle();
    }
    // Gives an empty string for a fleet number not in the list. An empty id would go unnoticed
    // into the object names and queries built from it, which is why SetUp waits for the machines
    // first.
    QString idOf(const QString& fleetNo) {
        for (const Machine& m : sheet().machines())
            if (m.fleetNo == fleetNo) return m.id;
        return {};
    }
    // The open dialog on top with that title.
    AppDialog* dialogTitled(const QString& title) {
        // Stays null if the wait runs out, so callers assert on the result before using it.
        AppDialog* found = nullptr;
        waitFor([&] {
            OverlayLayer* layer = OverlayLayer::topmost(&program_->window());
            // A layer that is closing is passed over. When one dialog follows another, as the
            // reason follows the fleet number, the one on its way out is not taken for the new
            // one.
            auto* d = layer && !layer->isClosing() ? qobject_cast<AppDialog*>(layer->content()) : nullptr;
            if (d && d->isOpen() && d->title() == title) found = d;
            return found != nullptr;
        });
        return found;
    }
    // The ruler moved to the hour as a tap on its head does; the sheet's
    // column is drawn again for it.
    void openHour(const Instant& hour) {
        sheet().goToHour(hour);
        settle();
        // The columns are gathered before any is rebuilt. A rebuild may delete widgets, and a
        // QPointer turns null when its widget goes, so the loop below skips it rather than calling
        // into freed memory.
        QList<QPointer<QWidget>> columns;
        for (QWidget* w : page()->findChildren<QWidget*>())
            if (dynamic_cast<SheetColumn*>(w)) columns << w;
        for (const QPointer<QWidget>& w : columns)
            if (w) dynamic_cast<SheetColumn*>(w.data())->rebuildNow();
        settle();
    }
    // The stood action of an owed hour by keyboard: FL01 picked, its
    // reason dialog open (`before` runs just before the action is pressed).
    void askStoodForFL01At(const Instant& hour, const std::function<void()>& before = {}) {
        LogsheetController& c = sheet();
        openHour(hour);
        // Each poll draws the page again before looking, so the button is judged against the
        // current state. The selected hour is checked too, since a stood button for another hour
        // would file the wrong one.
        const bool offered = waitFor([&] {
            page()->rebuildNow();
            return LogsheetController::sameSlot(c.selectedHour(), hour) && onPage(QStringLiteral("logsheet.stood"));
        });
        // Taken before the assertion, so that a run in which the action is not offered still
        // leaves a picture.
        screenshot(QStringLiteral("capture_e2e_stood_1440x900_light.png"));
        ASSERT_TRUE(offered) << "the hour is owed: the sheet offers the stood action; selected "
                             << LogsheetController::hourLabel(c.selectedHour()).toStdString();
        // Runs once the sheet has offered the action and before it is pressed: a cut connection
        // here hits the write and not the loading of the sheet.
        if (before) before();
        onPage(QStringLiteral("logsheet.stood"))->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        ASSERT_TRUE(waitFor([&] { return focusedLine() && focusedLine()->objectName() == "logsheet.excavator.search.edit"; }))
            << "the loading-unit picker opens with its search";
        // The search narrows the list to FL01, Down moves from the search to the match and Return
        // picks it. The dialog's title then proves both the unit and the hour.
        QTest::keyClicks(focusedLine(), QStringLiteral("FL01"));
        QTest::keyClick(focusedLine(), Qt::Key_Down);
        QTest::keyClick(focusedLine(), Qt::Key_Return);
        ASSERT_TRUE(dialogTitled(QStringLiteral("NPIT-FL01 · no loads ") + LogsheetController::hourLabel(hour)));
        settle();
    }
    // NPIT-AD02 taken off the selected hour from the truck panel, by its
    // fleet number (a partial one first) and a reason.
    void removeAD02ByKeyboard() {
        LogsheetController& c = sheet();
        // Kept before anything is removed, because the reason dialog's title must name the hour
        // the flow started on.
        const Instant hour = c.selectedHour();
        // The truck is selected through the controller, not by keys; the keyboard part starts at
        // the remove button.
        c.selectTruck(idOf(QStringLiteral("NPIT-AD02")));
        ASSERT_TRUE(waitFor([&] { return onPage(QStringLiteral("logsheet.truck.remove")) != nullptr; }))
            << "the truck panel offers the removal";
        auto* remove = onPage(QStringLiteral("logsheet.truck.remove"));
        ASSERT_TRUE(remove->isEnabled());
        remove->setFocus(Qt::TabFocusReason);
        QTest::keyClick(remove, Qt::Key_Space);
        AppDialog* confirm = dialogTitled(QStringLiteral("Remove NPIT-AD02 from this hour?"));
        ASSERT_TRUE(confirm);
        settle();
        screenshot(QStringLiteral("capture_e2e_confirm_name_1440x900_light.png"));
        ASSERT_TRUE(focusedLine());
        // Typed in lower case on purpose of the match: "npit-ad0" is one character short and must
        // leave the dialog open, and the "2" added below completes "npit-ad02", which is accepted
        // for NPIT-AD02.
        QTest::keyClicks(focusedLine(), QStringLiteral("npit-ad0"));
        QTest::keyClick(focusedLine(), Qt::Key_Return);
        settle();
        EXPECT_TRUE(confirm->isOpen()) << "a partial number confirms nothing";
        QTest::keyClicks(focusedLine(), QStringLiteral("2"));
        QTest::keyClick(focusedLine(), Qt::Key_Return);
        AppDialog* why = dialogTitled(QStringLiteral("Why is NPIT-AD02 coming off ") +
                                      LogsheetController::hourLabel(hour) + QStringLiteral("?"));
        ASSERT_TRUE(why);
        settle();
        typeReasonAndSave(QStringLiteral("It hauled for EX02"));
    }
    // A backend filter for the lines of one truck under one unit in one hour. A line counts as
    // live while its end_date is null, so an ended line drops out of the result though its row
    // remains.
    QString liveLinesOf(const QString& unit, const QString& truck, const Instant& hour) {
        return QStringLiteral("logsheet_lines?excavator_id=eq.%1&truck_id=eq.%2&hour_slot=eq.%3&end_date=is.null")
            .arg(unit, truck, at(hour));
    }
    // Null when nothing has the focus or the focused widget is not a line edit. Callers wait or
    // assert on it before sending keys.
    QLineEdit* focusedLine() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }
    // Converted to UTC before formatting, so the filter names the same moment whatever the local
    // offset is.
    static QString at(const Instant& hour) { return hour.toUtc().toQDateTime().toString(Qt::ISODateWithMs); }
    // Types a reason into the focused reason field and saves it with Tab and Space.
    void typeReasonAndSave(const QString& text) {
        auto* editor = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(editor) << "the reason field has the keyboard";
        // The field may already hold a suggested reason. Selecting it all makes the typed text
        // replace it instead of being added to it.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
        ASSERT_TRUE(tabTo(QStringLiteral("logsheet.reason.save"), 10));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    }
};

TEST_F(CaptureFlow, AClerkAddsAD03UnderEX02WithItsOpeningByKeyboard) {
    LogsheetController& c = sheet();
    const QString ex02 = idOf(QStringLiteral("NPIT-EX02"));
    const QString ad03 = idOf(QStringLiteral("NPIT-AD03"));
    // The precondition of the whole case: with an opening already on the shift, the pad expected
    // further down would have no reading to ask for.
    ASSERT_FALSE(c.liveReading(ad03, MeterKind::opening)) << "the fixture takes AD03's opening away";
    ASSERT_TRUE(waitFor([&] { return c.lastReadingFor(ad03).has_value(); }));
    // The typed opening is built on this value, so it must be known before the truck is added.
    const double last = c.lastReadingFor(ad03)->first;
    const Instant hour = c.selectedHour();
    const QString addKey = QStringLiteral("logsheet.truck.add.") + ex02;
    ASSERT_TRUE(waitFor([&] { return onPage(addKey) != nullptr; }));
    // Focus is put on EX02's own select button so that the Tab walk to its add button starts from
    // a known place.
    onPage(QStringLiteral("logsheet.unit.select.") + ex02)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tabTo(addKey)) << "Tab reaches the add-truck button";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return focusedLine() && focusedLine()->objectName() == "logsheet.truck.search.edit"; }))
        << "the picker's search has the keyboard";
    QTest::keyClicks(focusedLine(), QStringLiteral("AD03"));
    settle();
    screenshot(QStringLiteral("capture_e2e_add_truck_1440x900_light.png"));
    QTest::keyClick(focusedLine(), Qt::Key_Down);
    QTest::keyClick(focusedLine(), Qt::Key_Return);
    MeterPad* pad = nullptr;
    // The pad is looked up afresh on each poll, and it must be visible and hold the focus in its
    // readout. Keys sent earlier would land in another widget.
    ASSERT_TRUE(waitFor([&] {
        pad = dynamic_cast<MeterPad*>(program_->window().findChild<QWidget*>(QStringLiteral("meter.pad")));
        return pad && pad->isVisible() && QApplication::focusWidget() == pad->readout()->lineEdit();
    })) << "AD03 owes its opening: the pad takes the keyboard";
    // With a last reading of 1204.3 this types "1204,8": the comma has to be taken as the decimal
    // mark. The text has one decimal, so the comparison with last + 0.5 at the end relies on a
    // last reading with no more than one.
    const QString typed = QString::number(last + 0.5, 'f', 1).replace('.', ',');
    QTest::keyClicks(QApplication::focusWidget(), typed);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    QJsonArray lines;
    // Waits for exactly one live line, so a duplicate would not satisfy it. The pairing and the
    // opening are separate records and each is waited for on its own.
    ASSERT_TRUE(waitFor([&] {
        lines = server(QStringLiteral("logsheet_lines?excavator_id=eq.%1&truck_id=eq.%2&hour_slot=eq.%3&end_date=is.null")
                           .arg(ex02, ad03, at(hour)));
        return lines.size() == 1;
    }, 60000)) << "the pairing reached the server";
    QJsonArray readings;
    ASSERT_TRUE(waitFor([&] {
        readings = server(QStringLiteral("machine_meter_readings?machine_id=eq.%1&kind=eq.opening&shift_id=eq.%2")
                              .arg(ad03, c.shiftId()));
        return !readings.isEmpty();
    }, 60000)) << "the opening reached the server";
    // The source tells a reading keyed in on the pad.
    EXPECT_EQ(readings.last().toObject().value("source").toString(), "typed");
    EXPECT_DOUBLE_EQ(readings.last().toObject().value("reading").toDouble(), last + 0.5);
}

TEST_F(CaptureFlow, FL01StoodAtEightIsFiledByKeyboard) {
    const QString fl01 = idOf(QStringLiteral("NPIT-FL01"));
    const Instant eight = Instant::local(2026, 3, 5, 8);
    // Leaves the reason dialog open on its suggested text, which this case saves untouched to
    // prove the default is what gets filed.
    ASSERT_NO_FATAL_FAILURE(askStoodForFL01At(eight));
    // Saved as it opens: "No loads this hour".
    ASSERT_TRUE(tabTo(QStringLiteral("logsheet.reason.save"), 10));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QJsonArray stood;
    // The size must be one: an hour filed twice would run the wait out.
    ASSERT_TRUE(waitFor([&] {
        stood = server(QStringLiteral("production_transactions?kind=eq.stood&excavator_id=eq.%1&hour_slot=eq.%2")
                           .arg(fl01, at(eight)));
        return stood.size() == 1;
    }, 60000));
    EXPECT_EQ(stood[0].toObject().value("reason").toString(), "No loads this hour");
}

TEST_F(CaptureFlow, ATruckComesOffItsHourByItsFleetNumberAndAReason) {
    LogsheetController& c = sheet();
    const QString ex01 = idOf(QStringLiteral("NPIT-EX01"));
    const QString ad02 = idOf(QStringLiteral("NPIT-AD02"));
    // Read before the removal so that the query and the notice are checked against the hour that
    // was acted on.
    const Instant hour = c.selectedHour();
    ASSERT_NO_FATAL_FAILURE(removeAD02ByKeyboard());
    ASSERT_TRUE(waitFor([&] { return server(liveLinesOf(ex01, ad02, hour)).isEmpty(); }, 60000))
        << "the backend's hour end ended the line";
    // error() also carries the notice of a removal that worked, so a value here is the expected
    // outcome. The number of loads is left open; the out-of-reach case checks the full sentence.
    ASSERT_TRUE(waitFor([&] { return c.error().has_value(); }));
    EXPECT_TRUE(c.error()->startsWith(QStringLiteral("NPIT-AD02 and its "))) << c.error()->toStdString();
    EXPECT_TRUE(c.error()->contains(QStringLiteral("removed from ") + LogsheetController::hourLabel(hour)));
}

TEST_F(CaptureFlow, ARemovalWhileTheBackendIsOutOfReachShowsAtOnceAndEndsTheHourOnceItIsBack) {
    LogsheetController& c = sheet();
    const QString ex01 = idOf(QStringLiteral("NPIT-EX01"));
    const QString ad02 = idOf(QStringLiteral("NPIT-AD02"));
    const Instant hour = c.selectedHour();
    // No end_date filter here, unlike the query for live lines: ended loads stay in the result, so
    // their end_date can be examined after the removal.
    const QString loadsOnServer =
        QStringLiteral("production_transactions?truck_id=eq.%1&hour_slot=eq.%2&kind=eq.load").arg(ad02, at(hour));
    const qsizetype before = server(loadsOnServer).size();
    // Without a load on the hour, the later checks that loads were ended would prove nothing.
    ASSERT_GT(before, 0) << "AD02 has hauled this hour";
    const auto liveLoadsHere = [&] {
        qsizetype n = 0;
        for (const ProductionTransaction& t : c.tx())
            if (t.kind == TransactionKind::load && !t.endDate && t.truckId == ad02 &&
                LogsheetController::sameSlot(t.hourSlot, hour))
                ++n;
        return n;
    };
    // Counted on the device before the fault and the removal, because the notice reports what this
    // device took off.
    const qsizetype shownBefore = liveLoadsHere();
    // The returned handle is what reachable() needs later to lift this same fault.
    const int fault = unreachableFor(kClerk);

    ASSERT_NO_FATAL_FAILURE(removeAD02ByKeyboard());
    // True once no live line of AD02 under EX01 is left for the hour in the controller, with the
    // backend still out of reach.
    ASSERT_TRUE(waitFor([&] {
        for (const LogsheetLine& l : c.lines())
            if (!l.endDate && l.excavatorId == ex01 && l.truckId == ad02 && LogsheetController::sameSlot(l.hourSlot, hour))
                return false;
        return true;
    })) << "AD02 is off the hour at once";
    EXPECT_EQ(liveLoadsHere(), 0) << "its loads went with it";
    ASSERT_TRUE(waitFor([&] { return c.error().has_value(); }));
    EXPECT_EQ(*c.error(), QStringLiteral("NPIT-AD02 and its %1 loads removed from %2. They stay on record for reports.")
                              .arg(shownBefore)
                              .arg(LogsheetController::hourLabel(hour)))
        << "what this device removed";
    // The test's own query still gets through, which is how it can show that the line is live on
    // the backend while the sheet already shows it gone.
    EXPECT_EQ(server(liveLinesOf(ex01, ad02, hour)).size(), 1) << "nothing reached the backend yet";

    reachable(fault);
    QJsonArray loads;
    // Line first, loads after: the loads read in this wait may predate the end of the line, so the
    // next wait reads them again.
    ASSERT_TRUE(waitFor([&] {
        loads = server(loadsOnServer);
        return server(liveLinesOf(ex01, ad02, hour)).isEmpty();
    }, 120000)) << "the queued hour end never ended the line";
    // The hour end ended the line's loads with it.
    ASSERT_TRUE(waitFor([&] {
        loads = server(loadsOnServer);
        for (const auto& l : loads)
            if (l.toObject().value("end_date").isNull()) return false;
        return true;
    }, 30000)) << "a load of AD02's is still live on the server";
    // Checked again after the sync, so that data coming back from the backend has not revived the
    // loads on the sheet.
    EXPECT_EQ(liveLoadsHere(), 0);
}

TEST_F(CaptureFlow, AStoodHourFiledWhileTheBackendIsCutOffShowsAtOnceAndReachesItOnce) {
    LogsheetController& c = sheet();
    const QString fl01 = idOf(QStringLiteral("NPIT-FL01"));
    const Instant eight = Instant::local(2026, 3, 5, 8);
    // The connection is cut through the hook, after the action is offered and before it is
    // pressed, so picker, reason and save all run cut off.
    ASSERT_NO_FATAL_FAILURE(askStoodForFL01At(eight, [this] { cutOff(); }));
    typeReasonAndSave(QStringLiteral("Waiting on the blast"));
    const auto stoodHere = [&] {
        for (const ProductionTransaction& t : c.tx())
            if (t.kind == TransactionKind::stood && t.excavatorId == fl01 && !t.endDate &&
                LogsheetController::sameSlot(t.hourSlot, eight))
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor(stoodHere)) << "the stood hour shows at once";
    // Unlike a removal, filing a stood hour leaves no notice, so an empty error() is the expected
    // state even while the write is waiting.
    EXPECT_EQ(c.error(), std::nullopt) << "nothing says it failed";
    restore();
    ASSERT_TRUE(waitFor([&] {
        return server(QStringLiteral("production_transactions?kind=eq.stood&excavator_id=eq.%1&hour_slot=eq.%2")
                          .arg(fl01, at(eight)))
                   .size() == 1;
    }, 120000)) << "the queued write never reached the backend";
    // The queue must be empty before the recount: a second copy still waiting in it would not show
    // in the count yet.
    ASSERT_TRUE(queueDrained()) << "the program's queue still holds writes";
    EXPECT_EQ(server(QStringLiteral("production_transactions?kind=eq.stood&excavator_id=eq.%1&hour_slot=eq.%2")
                         .arg(fl01, at(eight)))
                  .size(),
              1)
        << "exactly one copy";
    // The entry must still be on the sheet after its write has gone through.
    EXPECT_TRUE(stoodHere());
}

// NPIT-AD01 is off EX01 from 08:00 on: a dash in each hour since.
class PutOnFlow : public CaptureFlow {
protected:
    QString fixture() const override { return QStringLiteral("logsheet_put_on"); }
};

TEST_F(PutOnFlow, AD01GoesOnAt0900AndEveryHourAfterByKeyboard) {
    LogsheetController& c = sheet();
    const QString ex01 = idOf(QStringLiteral("NPIT-EX01"));
    const QString ad01 = idOf(QStringLiteral("NPIT-AD01"));
    // 08:00 is the hour the pit owes: with no line of its own it carries
    // 07:00's line-up, AD01 with it, so the dashes start at 09:00.
    const Instant nine = Instant::local(2026, 3, 5, 9);
    // 09:00 plus 3600 seconds is 10:00, so the hours are 09–10 and 10–11. The dialog is opened on
    // the first and must name the second as what follows.
    const QList<Instant> hours{nine, nine.addSecs(3600)};
    // AD01 must be off both hours at the start, or finding it on them afterwards would prove
    // nothing.
    for (const Instant& h : hours) ASSERT_FALSE(c.onHour(h, ex01, ad01)) << LogsheetController::hourHead(h).toStdString();
    openHour(nine);
    // The dash is keyed by unit, truck and hour; the closing 9 is the 09:00 slot, matching the
    // hour opened above.
    const QString dashKey = QStringLiteral("logsheet.notonhour.%1.%2.9").arg(ex01, ad01);
    ASSERT_TRUE(waitFor([&] {
        page()->rebuildNow();
        return onPage(dashKey) != nullptr;
    })) << "AD01's row shows a dash at 09:00";
    onPage(QStringLiteral("logsheet.unit.select.") + ex01)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tabTo(dashKey)) << "Tab reaches the dash";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    AppDialog* d = dialogTitled(QStringLiteral("Put NPIT-AD01 on 09–10?"));
    ASSERT_TRUE(d);
    settle();
    screenshot(QStringLiteral("capture_e2e_put_on_1440x900_light.png"));
    // Checks the end of the text, where the later hours are listed: 10–11 alone, as 09–10 is
    // already in the title.
    EXPECT_TRUE(d->findChild<QLabel*>(QStringLiteral("logsheet.puton.body"))
                    ->text()
                    .endsWith(QStringLiteral("The hours after it that it is not already on: 10–11.")));
    // This choice covers the later hours as well, so the one key press must put AD01 on both.
    ASSERT_TRUE(tabTo(QStringLiteral("logsheet.puton.after"), 10));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] {
        for (const Instant& h : hours)
            if (!c.onHour(h, ex01, ad01)) return false;
        return true;
    })) << "AD01 is on each hour at once";
    // Each hour needs a line of its own on the backend, exactly one, whose id then shows that no
    // transaction hangs on it.
    for (const Instant& h : hours) {
        QJsonArray lines;
        ASSERT_TRUE(waitFor([&] {
            lines = server(liveLinesOf(ex01, ad01, h));
            return lines.size() == 1;
        }, 60000)) << "no line of AD01 under EX01 at " << LogsheetController::hourHead(h).toStdString();
        EXPECT_EQ(server(QStringLiteral("production_transactions?line_id=eq.%1")
                             .arg(lines[0].toObject().value("id").toString()))
                      .size(),
                  0)
            << "put on at zero loads";
    }
}

}  // namespace
}  // namespace qrd::test
