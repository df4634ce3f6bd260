// The stop dialog and the void dialog over the downtime controller's bench:
// picks, checks, keyboard use, and screenshots in both brightnesses.
#include "app/modules/downtime/views/downtime_widgets.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/components/downtime/resume_dialog.h"
#include "app/theme/app_theme.h"
#include "support/artefacts.h"
#include "support/dialog_fit.h"
#include "tests/app/modules/downtime/views/downtime_view_support.h"
#include "tests/app/modules/downtime/controllers/downtime_fixture.h"

namespace qrd::test {
namespace {

using downtime_draft::Field;
using downtime_draft::kWholeSite;

// The day shift on screen: 1 Dec 06:00 to 18:00; the clock stands at 10:00.
Shift today() { return shiftRow("shift-1", ShiftStatus::in_progress, local(6), local(18)); }
// The night shift runs from 30 Nov 18:00 to 1 Dec 06:00, so it ends at the minute where today()
// starts. The caller picks the status, because a night that is already approved takes no more
// stops.
Shift lastNight(ShiftStatus status) {
    Shift s = shiftRow("shift-0", status, QDateTime(QDate(2026, 11, 30), QTime(18, 0)), local(6));
    s.shiftType = ShiftKind::night;
    return s;
}

// A stop of m1 from 09:00 on 1 Dec. Passing no restart leaves the stop running, and passing a
// shift id that the fixture did not serve gives a stop whose shift the device does not hold.
Downtime onRecord(std::optional<Instant> resumed, const QString& shiftId = QStringLiteral("shift-1")) {
    Downtime d = stopRow("d1", QString("m1"), at(9), resumed);
    d.shiftId = shiftId;
    d.description = QStringLiteral("Propshaft broken");
    d.resolution = QStringLiteral("New UJ");
    return d;
}

// open() has to run before edit() or askVoid(), because both read the controller that it makes.
// The dialogs answer through callbacks that write into this fixture, so a test that opens several
// dialogs resets the answer in between or it would read the earlier one.
class StopDialogs : public DowntimeFixture {
protected:
    QWidget window_;
    std::unique_ptr<DowntimeController> c_;
    // The inner optional is empty when the dialog was dismissed. An unset drafted_ therefore means
    // no answer yet, a set one holding nothing means cancelled, and a set one holding a draft
    // means submitted.
    std::optional<std::optional<DowntimeDraft>> drafted_;  // outer: done was called
    // Read on the same two levels as drafted_, with the typed reason as the inner value.
    std::optional<std::optional<QString>> reason_;

    // Rows and sign-in come first, then the controller is made and reads them. Only the day shift
    // is served unless the test passes others.
    void open(Brightness brightness = Brightness::light, const QList<Shift>& shifts = {today()}) {
        standardSites();
        // Served so that the machine list has a retired machine to leave out.
        Machine retired = machineRow("m3", "EX03", MachineClass::excavator);
        retired.status = MachineStatus::retired;
        // The ids run against the fleet numbers: m2 is DZ02 and m1 is EX01. A list ordered by id
        // would put EX01 first and fail the check on the labels.
        serve(QList<Machine>{machineRow("m2", "DZ02", MachineClass::dozer), machineRow("m1", "EX01", MachineClass::excavator),
                             retired});
        serve(shifts);
        signIn({QStringLiteral("logsheet.capture")});
        c_ = make();
        c_->readMirror();
        AppTheme::applyTo(&window_, brightness);
        window_.resize(900, 900);
        window_.show();
        // QApplication::focusWidget() answers only for the active window, and the keyboard tests
        // send their keys to whatever it returns.
        QApplication::setActiveWindow(&window_);
        settle();
    }
    // Without an existing stop the dialog logs a new one; with one it corrects that stop. The
    // answer arrives in drafted_, not through the returned pointer.
    StopDialog* edit(const std::optional<Downtime>& existing = std::nullopt) {
        return editStop(&window_, *c_, existing, [this](std::optional<DowntimeDraft> d) { drafted_ = d; });
    }
    // The dialog is handed the fleet number, not the machine id, which is why its line reads EX01
    // for a stop filed against m1.
    VoidDialog* askVoid(const Downtime& stop) {
        return askVoidReason(&window_, c_->fleetNo(stop.machineId), stop,
                             [this](std::optional<QString> r) { reason_ = r; });
    }
    // The picture is written for people to look at; nothing here compares it with an earlier one.
    void shoot(const QString& name) {
        QTest::qWait(20);  // the layer places a card that changed height on its next turn
        window_.grab().save(artefactPath(name + QStringLiteral(".png")));
    }
    // Tabs on from the focused widget until `target` has the focus.
    static bool tabTo(QWidget* target) {
        // The focus is read afresh on each turn because every Tab moves it. The limit of 30
        // presses ends the loop when the target cannot be reached, and the caller then gets false
        // instead of a hang.
        for (int i = 0; i < 30 && QApplication::focusWidget() != target; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return QApplication::focusWidget() == target;
    }
};

TEST_F(StopDialogs, ANewDialogHasNothingChosenUntilACauseOfTheWholeSiteOrAMachineIsPicked) {
    open();
    StopDialog* d = edit();
    EXPECT_EQ(d->title(), QStringLiteral("Log a stop"));
    EXPECT_EQ(d->confirmButton()->text(), QStringLiteral("Log the stop"));
    EXPECT_EQ(d->cause(), DowntimeCategory::engineering);
    EXPECT_EQ(d->filingText(), QStringLiteral("Nothing chosen yet."));
    // An untouched stop time is exactly the clock's time, not rounded to the minute. Picking a
    // time is what makes it whole minutes.
    EXPECT_EQ(d->stoppedAt(), clockNow_);
    // A new stop has no restart to enter, so its draft carries no resumedAt.
    EXPECT_FALSE(d->restartDateField());
    EXPECT_FALSE(d->causeField()->searchable());
    // An assertion, not an expectation, because the next lines index into the list.
    ASSERT_EQ(d->causeField()->options().size(), 9);
    EXPECT_EQ(d->causeField()->options()[1].label, QStringLiteral("Refuelling"));
    EXPECT_EQ(d->causeField()->options()[1].detail, QStringLiteral("Diesel filling, waiting for diesel"));
    // The whole site first, then the machines that are not retired, by fleet number.
    QStringList labels;
    for (const auto& o : d->machineField()->options()) labels << o.label;
    EXPECT_EQ(labels, QStringList({"Whole site", "DZ02", "EX01"}));
    EXPECT_EQ(d->machineField()->options()[2].detail, QStringLiteral("EXCAVATOR"));

    const QString site = QStringLiteral("Filing against the WHOLE SITE \u2014 no single machine.");
    // Each of these causes selects the whole site by itself, as long as the user has not picked
    // anything.
    for (DowntimeCategory c : {DowntimeCategory::weather, DowntimeCategory::blasting, DowntimeCategory::meeting}) {
        d->chooseCause(c);
        EXPECT_EQ(d->pick(), kWholeSite);
        EXPECT_EQ(d->filingText(), site);
        EXPECT_EQ(d->machineField()->selected(), kWholeSite);
    }
    // Going back to a machine's cause takes the automatic pick away again, so a site chosen only
    // by the cause cannot be left behind unnoticed.
    d->chooseCause(DowntimeCategory::engineering);
    EXPECT_EQ(d->filingText(), QStringLiteral("Nothing chosen yet."));
    EXPECT_FALSE(d->machineField()->selected());
    // Once the user has chosen, the cause no longer moves the pick.
    d->choosePick(QStringLiteral("m1"));
    d->chooseCause(DowntimeCategory::weather);
    EXPECT_EQ(d->pick(), QStringLiteral("m1"));
    EXPECT_EQ(d->filingText(), QStringLiteral("Filing against EX01."));
}

TEST_F(StopDialogs, WhatStoppedIsAskedBeforeTheDescriptionAndTypingClearsEachMessage) {
    open();
    StopDialog* d = edit();
    // Both the machine and the description are missing here, but only the first question gets a
    // message.
    d->submit();
    EXPECT_EQ(d->errorOf(Field::machine), QStringLiteral("Say what stopped -- one machine, or the whole site."));
    EXPECT_FALSE(d->errorOf(Field::description));
    EXPECT_FALSE(drafted_);
    d->choosePick(QStringLiteral("m2"));
    EXPECT_FALSE(d->errorOf(Field::machine));
    QLineEdit* what = d->descriptionField()->lineEdit();
    ASSERT_TRUE(what);
    what->setFocus();
    // Three blanks count as no description when checked, yet they stay in the field. The later
    // typing is added after them, which is why the draft ends up with "   Track off".
    QTest::keyClicks(what, QStringLiteral("   "));
    d->submit();
    const QString blank = QStringLiteral("Say what happened -- it is what makes this row readable next month.");
    EXPECT_EQ(d->errorOf(Field::description), blank);
    EXPECT_EQ(d->what().text(), QStringLiteral("   "));  // kept as typed
    QTest::keyClicks(what, QStringLiteral("Track off"));
    EXPECT_FALSE(d->errorOf(Field::description));
    // Comments open and close again; what was typed goes with the stop either way.
    d->toggleComments();
    EXPECT_TRUE(d->commentsOpen());
    EXPECT_EQ(d->moreButton()->text(), QStringLiteral("Less"));
    d->comments().setText(QStringLiteral("Fitter called"));
    // The comment box is closed again before submitting, so the check on got.comments shows that
    // closing it does not drop the text.
    d->toggleComments();
    EXPECT_EQ(d->moreButton()->text(), QStringLiteral("Add a comment"));
    d->submit();
    ASSERT_TRUE(drafted_);
    // The outer level is asserted before the inner one, since the double dereference below needs
    // both to be set.
    ASSERT_TRUE(*drafted_);
    const DowntimeDraft& got = **drafted_;
    EXPECT_EQ(got.description, QStringLiteral("   Track off"));
    EXPECT_EQ(got.machineId, QStringLiteral("m2"));
    EXPECT_EQ(got.comments, QStringLiteral("Fitter called"));
    EXPECT_EQ(got.stoppedAt, clockNow_);  // left as it opened: the page's time
    EXPECT_EQ(got.resumedAt, std::nullopt);
}

TEST_F(StopDialogs, AStopIsLoggedByKeyboardAlone) {
    open();
    StopDialog* d = edit();
    QWidget* cause = d->causeField()->button();
    // The dialog puts the focus on the cause when it opens, and tabTo() starts from there.
    EXPECT_EQ(QApplication::focusWidget(), cause);
    // The machine list: open it, move past the whole site, pick.
    ASSERT_TRUE(tabTo(d->machineField()->button()));
    QTest::keyClick(d->machineField()->button(), Qt::Key_Space);
    ASSERT_TRUE(d->machineField()->isMenuOpen());
    // The open menu holds the focus, so keys go to the focus widget and no longer to the button.
    // One step down from "Whole site" is DZ02, which is m2.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(d->pick(), QStringLiteral("m2"));
    ASSERT_TRUE(tabTo(d->descriptionField()->lineEdit()));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Track off"));
    // The stop time through its picker: 23:30 lands on the night before, which is open.
    ASSERT_TRUE(tabTo(d->stopTimeField()->box()));
    QTest::keyClick(d->stopTimeField()->box(), Qt::Key_Return);
    ASSERT_TRUE(d->stopTimeField()->picker());
    // The digits are typed without a colon: 2330 is read as 23:30.
    QTest::keyClicks(d->stopTimeField()->picker()->timeEdit(), QStringLiteral("2330"));
    QTest::keyClick(d->stopTimeField()->picker()->timeEdit(), Qt::Key_Return);
    settle();
    // The clock stands at 10:00 on 1 Dec, so 23:30 on that date would still lie ahead. The picked
    // time moves back a day, to 30 Nov.
    EXPECT_EQ(d->stoppedAt(), QDateTime(QDate(2026, 11, 30), QTime(23, 30)));
    ASSERT_TRUE(tabTo(d->confirmButton()));
    QTest::keyClick(d->confirmButton(), Qt::Key_Space);
    ASSERT_TRUE(drafted_);
    ASSERT_TRUE(*drafted_);
    EXPECT_EQ((*drafted_)->machineId, QStringLiteral("m2"));
    EXPECT_EQ((*drafted_)->description, QStringLiteral("Track off"));
    EXPECT_EQ((*drafted_)->stoppedAt, QDateTime(QDate(2026, 11, 30), QTime(23, 30)));
}

TEST_F(StopDialogs, ALateStopTimeStaysWhenTheNightBeforeTakesNoStopsAndIsReported) {
    open(Brightness::light, {lastNight(ShiftStatus::approved), today()});
    StopDialog* d = edit();
    // The bounds reach half an hour past the shift at both ends: 06:00 becomes 05:30 and 18:00
    // becomes 18:30.
    EXPECT_EQ(d->bounds().earliest, local(5, 30));
    EXPECT_EQ(d->bounds().latest, local(18, 30));
    d->choosePick(QStringLiteral("m1"));
    d->what().setText(QStringLiteral("Hose"));
    // With the night before approved, 23:30 is not moved back to 30 Nov. It stays on 1 Dec, five
    // hours past the latest bound of 18:30, and the submit reports it.
    d->pickStopTime(QTime(23, 30));
    EXPECT_EQ(d->stoppedAt(), local(23, 30));
    d->submit();
    EXPECT_EQ(d->errorOf(Field::stoppedAt),
              QStringLiteral("A stop is filed against the shift on screen, 1 Dec 05:30 to 1 Dec 18:30."));
    EXPECT_FALSE(drafted_);
    // 07:45 lies inside the bounds and before the clock. The message goes as soon as the time is
    // picked, without waiting for the next submit.
    d->pickStopTime(QTime(7, 45));
    EXPECT_FALSE(d->errorOf(Field::stoppedAt));
    d->submit();
    ASSERT_TRUE(drafted_ && *drafted_);
    EXPECT_EQ((*drafted_)->stoppedAt, local(7, 45));  // whole minutes once picked
}

TEST_F(StopDialogs, CorrectingARestartInTheFutureMovesItBackButTheStoredInstantPasses) {
    open();
    const Downtime stop = onRecord(at(10, 20));  // stored after the clock: a device clock ahead
    StopDialog* d = edit(stop);
    EXPECT_EQ(d->title(), QStringLiteral("Correct this stop"));
    EXPECT_EQ(d->confirmButton()->text(), QStringLiteral("Save"));
    EXPECT_EQ(d->pick(), QStringLiteral("m1"));
    EXPECT_EQ(d->filingText(), QStringLiteral("Filing against EX01."));
    EXPECT_FALSE(d->commentsOpen());
    ASSERT_TRUE(d->restartTimeField());
    EXPECT_EQ(d->fixField()->row()->labelView()->text(), QStringLiteral("WHAT FIXED IT?"));
    // The label over the resolution follows the cause: an engineering stop asks what fixed it, a
    // production stop only asks for a note.
    d->chooseCause(DowntimeCategory::production);
    EXPECT_EQ(d->fixField()->row()->labelView()->text(), QStringLiteral("ANYTHING TO NOTE?"));
    EXPECT_EQ(d->pick(), QStringLiteral("m1"));  // a correction keeps what stopped
    // The stored restart passes although it lies after the clock.
    d->submit();
    ASSERT_TRUE(drafted_ && *drafted_);
    EXPECT_EQ((*drafted_)->resumedAt, local(10, 20));
    EXPECT_EQ((*drafted_)->resolution, QStringLiteral("New UJ"));
    EXPECT_EQ((*drafted_)->category, DowntimeCategory::production);

    // Cleared so that the first dialog's draft cannot pass for the answer of the second.
    drafted_.reset();
    d = edit(stop);
    // 11:00 on 1 Dec is an hour past the clock, so the restart moves to 30 Nov 11:00. That is
    // before the stop began on 1 Dec at 09:00, and the submit refuses it for that reason, not for
    // being in the future.
    d->pickRestartTime(QTime(11, 0));  // later than the clock on the same date
    EXPECT_EQ(d->resumedAt(), QDateTime(QDate(2026, 11, 30), QTime(11, 0)));
    d->submit();
    EXPECT_EQ(d->errorOf(Field::resumedAt), QStringLiteral("A machine cannot start again before it stopped."));
    // Picking the date clears the old message at once, although 1 Dec 11:00 cannot be saved
    // either. The next submit finds the new reason.
    d->pickRestartDate(QDate(2026, 12, 1));  // a picked date is not moved
    EXPECT_FALSE(d->errorOf(Field::resumedAt));
    EXPECT_EQ(d->resumedAt(), local(11, 0));
    d->submit();
    EXPECT_EQ(d->errorOf(Field::resumedAt), QStringLiteral("That is in the future."));
    // 09:40 falls between the stop at 09:00 and the clock at 10:00, so it keeps its date and
    // passes.
    d->pickRestartTime(QTime(9, 40));
    d->fix().clear();
    d->submit();
    ASSERT_TRUE(drafted_ && *drafted_);
    EXPECT_EQ((*drafted_)->resumedAt, local(9, 40));
    EXPECT_EQ((*drafted_)->resolution, std::nullopt);  // the controller keeps the stored words
    // The change names the machine and leaves clearMachine false. Only a correction to the whole
    // site sets that flag, since such a draft has no machine id to send.
    const StopChange change = correctionOf(**drafted_);
    EXPECT_EQ(change.resumedAt, local(9, 40));
    EXPECT_EQ(change.machineId, QStringLiteral("m1"));
    EXPECT_FALSE(change.clearMachine);
    EXPECT_EQ(change.resolution, std::nullopt);
}

TEST_F(StopDialogs, AStopWhoseShiftThisDeviceLacksKeepsItsStart) {
    open();
    const Downtime stop = onRecord(std::nullopt, QStringLiteral("shift-elsewhere"));
    StopDialog* d = edit(stop);
    // Without the shift there are no hours to measure against, so both bounds shrink to the stored
    // start and 09:00 is the one time that passes. Even 09:05 is refused.
    EXPECT_EQ(d->bounds().earliest, local(9));
    EXPECT_EQ(d->bounds().latest, local(9));
    d->pickStopTime(QTime(9, 5));
    d->submit();
    EXPECT_EQ(d->errorOf(Field::stoppedAt), QStringLiteral("This device does not hold the shift this stop was filed "
                                                           "in, so its start stays at 1 Dec 09:00."));
    d->pickStopTime(QTime(9, 0));
    // What stopped can still be corrected when the start cannot. The whole site becomes an empty
    // machineId in the draft and clearMachine in the change.
    d->choosePick(kWholeSite);
    d->submit();
    ASSERT_TRUE(drafted_ && *drafted_);
    EXPECT_EQ((*drafted_)->machineId, std::nullopt);
    EXPECT_TRUE(correctionOf(**drafted_).clearMachine);
}

TEST_F(StopDialogs, CancelEscapeAndAPressOutsideAnswerNothing) {
    open();
    // One way of leaving a dialog. It takes the FormDialog base so that the same entry closes the
    // stop dialog and the void dialog.
    struct Way {
        const char* name;
        std::function<void(FormDialog*)> close;
    };
    const Way ways[] = {
        {"Cancel", [](FormDialog* d) { QTest::mouseClick(d->cancelButton(), Qt::LeftButton); }},
        {"Escape", [](FormDialog*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
        {"a press outside",
         [this](FormDialog*) { QTest::mouseClick(OverlayLayer::topmost(&window_), Qt::LeftButton, {}, QPoint(5, 5)); }},
    };
    for (const auto& way : ways) {
        drafted_.reset();
        reason_.reset();
        way.close(edit());
        // Checked before settle(), so the empty answer has to come during the close itself and not
        // on a later turn of the event loop.
        EXPECT_TRUE(drafted_ && !*drafted_) << way.name;
        settle();
        way.close(askVoid(onRecord(at(9, 30))));
        EXPECT_TRUE(reason_ && !*reason_) << way.name;
        settle();
    }
}

TEST_F(StopDialogs, TheVoidDialogTrimsTheReasonAndRefusesBlanks) {
    open();
    VoidDialog* d = askVoid(onRecord(at(9, 30)));
    EXPECT_EQ(d->title(), QStringLiteral("Void this stop"));
    EXPECT_EQ(d->lineText(), QStringLiteral("EX01 \u2014 Engineering, 1 Dec 09:00."));
    EXPECT_EQ(d->confirmButton()->text(), QStringLiteral("Void the stop"));
    QLineEdit* why = d->reasonField()->lineEdit();
    ASSERT_TRUE(why);
    EXPECT_EQ(QApplication::focusWidget(), why);
    QTest::keyClicks(why, QStringLiteral("   "));
    ASSERT_TRUE(tabTo(d->confirmButton()));
    QTest::keyClick(d->confirmButton(), Qt::Key_Space);
    EXPECT_EQ(d->reasonField()->error(), downtime_draft::kVoidReasonMissing);
    // A refused submit leaves the dialog open and does not call back, so reason_ is still unset.
    EXPECT_FALSE(reason_);
    why->setFocus();
    // The field now holds blanks on both sides of the words. The answer comes back without them,
    // unlike a stop's description, which is kept as typed.
    QTest::keyClicks(why, QStringLiteral("wrong machine  "));
    EXPECT_FALSE(d->reasonField()->error());
    ASSERT_TRUE(tabTo(d->confirmButton()));
    QTest::keyClick(d->confirmButton(), Qt::Key_Space);
    ASSERT_TRUE(reason_ && *reason_);
    EXPECT_EQ(**reason_, QStringLiteral("wrong machine"));
}

// Each dialog, shown with its messages, holds no widget with a sheet of its own.
TEST_F(StopDialogs, NoWidgetOfADialogHoldsASheetOfItsOwn) {
    open(Brightness::dark);
    StopDialog* log = edit();
    log->toggleComments();
    // Submitting an empty form brings the messages up, so the widgets that show them are searched
    // as well.
    log->submit();
    ASSERT_TRUE(log->errorOf(Field::machine));
    settle();
    EXPECT_EQ(ownSheets(&window_), QString()) << "logging a stop";
    log->cancel();
    settle();
    StopDialog* fix = edit(onRecord(at(9, 40)));
    // 08:30 is before the stop at 09:00, so the submit is refused and the dialog stays open with
    // its message.
    fix->pickRestartTime(QTime(8, 30));
    fix->submit();
    settle();
    EXPECT_EQ(ownSheets(&window_), QString()) << "correcting a stop";
    fix->cancel();
    settle();
    VoidDialog* gone = askVoid(onRecord(at(9, 40)));
    gone->submit();
    settle();
    EXPECT_EQ(ownSheets(&window_), QString()) << "voiding a stop";
    gone->cancel();
}

// The fixture already derives from a gtest test class, so the brightness is added through
// WithParamInterface and not through TestWithParam.
class StopDialogShots : public StopDialogs, public ::testing::WithParamInterface<Brightness> {};

TEST_P(StopDialogShots, BothDialogsWithTheirMessagesShowing) {
    const Brightness b = GetParam();
    const QString tone = b == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    open(b);
    StopDialog* log = edit();
    log->submit();
    ASSERT_TRUE(log->errorOf(Field::machine));
    shoot(QStringLiteral("downtime_stop_dialog_log_") + tone);
    EXPECT_FALSE(window_.findChild<QWidget*>(QStringLiteral("downtime.date_time"))->property("stacked").toBool())
        << "the date and the time side by side where they fit";
    // Weather picks the whole site, which answers the question from the first shot. The
    // description is still empty, so the submit is refused again and the dialog stays up for the
    // second shot.
    log->chooseCause(DowntimeCategory::weather);
    log->toggleComments();
    log->pickStopTime(QTime(23, 30));
    log->submit();
    shoot(QStringLiteral("downtime_stop_dialog_log_site_") + tone);
    // Each dialog is closed and settled before the next one opens, so a shot shows one dialog
    // only.
    log->cancel();
    settle();

    StopDialog* fix = edit(onRecord(at(9, 40)));
    fix->pickRestartTime(QTime(8, 30));
    fix->submit();
    ASSERT_TRUE(fix->errorOf(Field::resumedAt));
    shoot(QStringLiteral("downtime_stop_dialog_correct_") + tone);
    fix->cancel();
    settle();

    VoidDialog* gone = askVoid(onRecord(at(9, 40)));
    gone->submit();
    ASSERT_TRUE(gone->reasonField()->error());
    shoot(QStringLiteral("downtime_void_dialog_") + tone);
    gone->cancel();
}

// In a window 400 wide each dialog narrows to the room the window leaves and
// shows every control whole.
TEST_P(StopDialogShots, EachDialogIsWholeInAWindow400Wide) {
    const Brightness b = GetParam();
    const QString tone = b == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    open(b);
    // Narrowed before any dialog opens, because open() sets the window to 900 wide.
    window_.resize(400, 760);
    settle();
    StopDialog* log = edit();
    log->submit();
    ASSERT_TRUE(log->errorOf(Field::machine));
    shoot(QStringLiteral("downtime_stop_dialog_log_400_") + tone);
    expectDialogWhole(&window_, log);
    // Too narrow for the date and the time side by side: the time goes under the date, each whole.
    auto* row = window_.findChild<QWidget*>(QStringLiteral("downtime.date_time"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->property("stacked").toBool());
    auto* date = window_.findChild<QWidget*>(QStringLiteral("downtime.stopped_on"));
    auto* time = window_.findChild<QWidget*>(QStringLiteral("downtime.stopped_at"));
    ASSERT_TRUE(date && time);
    // The last pixel row of the date is y + height - 1. A date at 100 that is 40 high ends at 139,
    // so the time has to start at 140 or lower.
    EXPECT_GT(time->y(), date->y() + date->height() - 1);
    EXPECT_EQ(time->width(), date->width());
    // The stacked time keeps at least the height it asks for and is not squeezed to make room.
    EXPECT_GE(time->height(), time->sizeHint().height());
    log->cancel();
    settle();

    VoidDialog* gone = askVoid(onRecord(at(9, 40)));
    gone->submit();
    shoot(QStringLiteral("downtime_void_dialog_400_") + tone);
    expectDialogWhole(&window_, gone);
    gone->cancel();
    settle();

    // The resume dialog is opened for a stop with no restart yet. Its callback does nothing
    // because only the layout is checked here.
    auto* resume = downtime_bits::askResumeTime(&window_, QStringLiteral("EX01"), at(11, 0), onRecord(std::nullopt),
                                                [](std::optional<downtime_bits::ResumeAnswer>) {});
    ASSERT_NE(resume, nullptr);
    shoot(QStringLiteral("downtime_resume_dialog_400_") + tone);
    expectDialogWhole(&window_, resume);
    resume->cancel();
}

INSTANTIATE_TEST_SUITE_P(Brightness, StopDialogShots, ::testing::Values(Brightness::light, Brightness::dark),
                         [](const auto& info) {
                             // Names the runs dark and light in the test output in place of
                             // gtest's running index.
                             return std::string(info.param == Brightness::dark ? "dark" : "light");
                         });

}  // namespace
}  // namespace qrd::test
