// The line-up and support flows over the North Pit fixture (recording
// writer, fixed clock at 10:40, offscreen), driven through their dialogs as
// a clerk would: the settle dialog and its command, the same line-up dialog
// and addLastShiftPairs, the new-pair row, and the support band with its
// duty dialog and meter flows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/components/common/app_dialog.h"
#include "app/components/common/snackbar_host.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/field_parts.h"
#include "app/modules/logsheet/controllers/logsheet_fixture.h"
#include "app/modules/logsheet/views/lineup_flows.h"
#include "app/modules/logsheet/views/meter_pad.h"
#include "app/modules/logsheet/views/pickers.h"
#include "app/modules/logsheet/views/same_lineup_dialog.h"
#include "app/modules/logsheet/views/settle_hours.h"
#include "support/themed_window.h"
#include "support/wait_for.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// Carried as the shift id by the ended line and by the readings built below, so that a row made in
// one test and the sheet it is put on speak of the same shift.
const QString kDay = QStringLiteral("shift-day");

// Shared base for the tests below. A test calls open() for the controller, window() for a fresh
// window, starts a flow and holds its future, then reaches the flow's widgets through dialog() and
// inDialog() and works them by keyboard. What was saved is read back from the recording writer or
// from the controller.
class LineupFlowsTest : public LogsheetFixture {
public:
    // Serves the machines and the one material but does not open the sheet: tests call open()
    // themselves, so they can still change what is served first. The two excavators matter to the
    // settle tests, where EX01 is the shift's unit and EX02 is the one more at the site.
    void SetUp() override {
        LogsheetFixture::SetUp();
        serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator),
                             machineOf("ex02", "EX02", MachineClass::excavator),
                             machineOf("dt01", "DT01", MachineClass::adt), machineOf("dt02", "DT02", MachineClass::adt),
                             machineOf("dt03", "DT03", MachineClass::rdt)});
        serve(QList<Material>{materialOf("mat-coal", "Coal", 1)});
    }
    // The window goes before the base fixture is taken down, because the widgets in it were handed
    // the controller by reference or pointer and must not outlive it.
    void TearDown() override {
        window_.reset();
        LogsheetFixture::TearDown();
    }
    // Reads sheet_ at each call instead of keeping a reference, so it follows whatever controller
    // sheet_ holds after a test reseeds and opens again.
    LogsheetController& c() { return *sheet_; }
    // Destroys the previous window before building the next, so one is alive at a time. Every
    // widget pointer taken from the earlier window, its dialogs and rows included, is dead after
    // this call. A new snackbar host comes with it, which means snack() starts out empty.
    QWidget* window(QSize size = {1440, 900}, Brightness b = Brightness::light) {
        window_.reset();
        window_ = std::make_unique<ThemedWindow>(size, b);
        snackbar_ = new SnackbarHost(&window_->window, scheduler_);
        return &window_->window;
    }
    // Null in three cases: no window yet, no overlay layer open, or a topmost layer whose content
    // is not an AppDialog. Tests rely on this to assert that a flow opened no dialog or has closed
    // its own.
    AppDialog* dialog() {
        auto* layer = window_ ? OverlayLayer::topmost(&window_->window) : nullptr;
        return layer ? qobject_cast<AppDialog*>(layer->content()) : nullptr;
    }
    // Finds a widget by object name inside the topmost dialog. The result is null when there is no
    // dialog, no such name, or a widget of that name with another type, so a null alone does not
    // tell which of these happened.
    template <class W = QWidget>
    W* inDialog(const QString& key) {
        AppDialog* d = dialog();
        return d ? d->findChild<W*>(key) : nullptr;
    }
    // Empty both when no snackbar host exists and when the host shows nothing, so an isEmpty()
    // check stands for "no message".
    QString snack() const { return snackbar_ && snackbar_->current() ? snackbar_->current()->text : QString(); }
    // Uses Space, which clicks a push button and toggles a checkbox alike, so one helper serves
    // both. A disabled button ignores the key. The ASSERT leaves this helper alone, not the
    // calling test: after a null button the test goes on with its failure recorded. settle() runs
    // last so that callers can check the outcome straight away.
    void press(QAbstractButton* b) {
        ASSERT_TRUE(b);
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Space);
        settle();
    }
    // Types at the cursor and keeps what is already there. Callers that mean to replace the text
    // first call clearText() or select everything, in which case the first key overwrites the
    // selection.
    void typeInto(QWidget* editor, const QString& text) {
        ASSERT_TRUE(editor);
        editor->setFocus();
        QTest::keyClicks(editor, text);
        settle();
    }
    // Clears by Ctrl+A and Delete rather than by setting the text, so the editor goes through the
    // same key handling and change signals as when a clerk empties it.
    void clearText(QWidget* editor) {
        ASSERT_TRUE(editor);
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        settle();
    }
    // The writes of one kind, in order.
    int count(const char* op) const {
        // Adds 1 for each write whose op matches exactly and 0 otherwise. Tests clear
        // writer_->writes after their setup, so the count runs from the last clear.
        int n = 0;
        for (const auto& w : writer_->writes) n += w.op == QLatin1String(op);
        return n;
    }

    // Owns the window and, through Qt's parent and child tree, everything put in it. snackbar_
    // below is a plain pointer to one of those children, replaced by each window() call and not to
    // be deleted here.
    std::unique_ptr<ThemedWindow> window_;
    SnackbarHost* snackbar_ = nullptr;
};

// ---- settling the hours with no record -----------------------------------------------------------

TEST(SettleWords, TitleAndSaveLabelFollowTheTicks) {
    EXPECT_EQ(settle_hours::title(1), "1 hour with no record");
    EXPECT_EQ(settle_hours::title(3), "3 hours with no record");
    // The label says "all" when ticked equals missing, even for one hour, as {1, 1} gives "Settle
    // all 1". With fewer ticked it gives the bare number: {2, 3} is "Settle 2" and {0, 2} is
    // "Settle 0".
    struct Case {
        int ticked, missing;
        const char* label;
    } cases[] = {{3, 3, "Settle all 3"}, {2, 3, "Settle 2"}, {1, 1, "Settle all 1"}, {0, 2, "Settle 0"}};
    for (const auto& k : cases) EXPECT_EQ(settle_hours::saveLabel(k.ticked, k.missing), k.label);
    // The first argument is how many machines are still hidden, the second whether they are being
    // shown. Once shown, the label offers the way back and the number drops out of it.
    EXPECT_EQ(settle_hours::showAllLabel(4, false), "4 more at this site");
    EXPECT_EQ(settle_hours::showAllLabel(4, true), "Only what worked this shift");
}

// The plain path: the dialog is saved exactly as it opens. Three ticked hours times one ticked
// machine must come out as three stood records with the default reason, after which the shift owes
// no hour.
TEST_F(LineupFlowsTest, SettleAllThreeFilesAStoodRecordPerHourAndTickedMachine) {
    open();
    QWidget* w = window();
    // The future stays pending while the dialog is open, so it is kept here and awaited after the
    // save is pressed. Awaiting it at this point would wait for an answer nobody has given.
    auto flow = logsheet_widgets::settleMissingHours(w, c());
    settle();
    AppDialog* d = dialog();
    ASSERT_TRUE(d) << "06:00, 07:00 and 08:00 have no record";
    EXPECT_EQ(d->title(), "3 hours with no record");
    auto* save = inDialog<QPushButton>("logsheet.settle.save");
    EXPECT_EQ(save->text(), "Settle all 3");
    EXPECT_TRUE(save->isEnabled());
    for (int h : {6, 7, 8}) {
        auto* box = inDialog<QCheckBox>("logsheet.settle." + QString::number(h));
        ASSERT_TRUE(box) << h;
        EXPECT_TRUE(box->isChecked()) << h;
    }
    EXPECT_TRUE(inDialog<QCheckBox>("logsheet.settle.machine.ex01")->isChecked()) << "the shift's unit, ticked";
    auto* showAll = inDialog<QPushButton>("logsheet.settle.show_all");
    ASSERT_TRUE(showAll);
    EXPECT_EQ(showAll->text(), "1 more at this site");
    // isVisibleTo() asks whether the box would show if the dialog did, so it tells a hidden row
    // apart from a dialog that is not on screen. EX02's box exists from the start and is merely
    // hidden, which is why it can be found here.
    EXPECT_FALSE(inDialog<QCheckBox>("logsheet.settle.machine.ex02")->isVisibleTo(d)) << "EX02 did not work";
    EXPECT_EQ(inDialog<AppTextField>("logsheet.settle.reason")->findChild<QPlainTextEdit*>()->toPlainText(),
              "No loads this hour");
    // Checks the limit set on the hours list, not the height it happens to be laid out at, so the
    // result does not depend on how many hours are owed.
    EXPECT_LE(inDialog<QWidget>("logsheet.settle.hours")->maximumHeight(), 190);
    window_->grab("settle_dialog_1440x900_light.png");
    press(save);
    qrd::testing::awaited(flow);
    // Waits for the controller's pending writes as well as for the flow, so the records and the
    // summary below are read once both are done.
    qrd::testing::awaited(c().drainWrites());
    // Each record becomes a string such as "ex01@06:No loads this hour". The slot is turned to
    // local time before the hour is taken, and the list is sorted because the order of filing is
    // not what is being checked.
    QStringList stood;
    for (const auto& t : c().tx()) {
        if (t.kind != TransactionKind::stood) continue;
        stood << t.excavatorId + "@" + t.hourSlot.toLocal().toQDateTime().toString("HH") + ":" + t.reason.value_or("");
    }
    stood.sort();
    EXPECT_EQ(stood, (QStringList{"ex01@06:No loads this hour", "ex01@07:No loads this hour",
                                  "ex01@08:No loads this hour"}));
    EXPECT_TRUE(c().shiftSummary().owedHours.isEmpty());
}

// Walks the save button through its conditions one at a time: it needs an hour, a machine and a
// reason with more than blanks. What is left at the end is hours 6 and 8, EX02 and "Blasting", so
// two hours times one machine make two records, and none for EX01 or for 07:00.
TEST_F(LineupFlowsTest, SettleTwoWithAnotherLoaderAndTheDisabledStates) {
    open();
    QWidget* w = window();
    auto flow = logsheet_widgets::settleMissingHours(w, c());
    settle();
    auto* save = inDialog<QPushButton>("logsheet.settle.save");
    ASSERT_TRUE(save);
    press(inDialog<QCheckBox>("logsheet.settle.7"));
    EXPECT_EQ(save->text(), "Settle 2");
    EXPECT_TRUE(save->isEnabled());
    // Every machine unticked, or a blank reason, holds the save.
    press(inDialog<QCheckBox>("logsheet.settle.machine.ex01"));
    EXPECT_FALSE(save->isEnabled()) << "no machine";
    // EX02's box has to be brought into view before it can be ticked the way a clerk would. The
    // same button then changes its label, so it works as a toggle and keeps its object name.
    press(inDialog<QPushButton>("logsheet.settle.show_all"));
    EXPECT_EQ(inDialog<QPushButton>("logsheet.settle.show_all")->text(), "Only what worked this shift");
    auto* ex02 = inDialog<QCheckBox>("logsheet.settle.machine.ex02");
    EXPECT_TRUE(ex02->isVisibleTo(dialog()));
    EXPECT_FALSE(ex02->isChecked()) << "the other loaders come unticked";
    press(ex02);
    EXPECT_TRUE(save->isEnabled());
    auto* reason = inDialog<AppTextField>("logsheet.settle.reason")->findChild<QPlainTextEdit*>();
    clearText(reason);
    typeInto(reason, "   ");
    EXPECT_FALSE(save->isEnabled()) << "blanks are no reason";
    // The three blanks are removed first, since typing adds to what is there and would otherwise
    // leave "   Blasting" in the field.
    clearText(reason);
    typeInto(reason, "Blasting");
    EXPECT_TRUE(save->isEnabled());
    // Pressing save on a disabled state wrote nothing so far.
    EXPECT_EQ(count("appendTransaction"), 0);
    press(save);
    qrd::testing::awaited(flow);
    qrd::testing::awaited(c().drainWrites());
    QStringList stood;
    for (const auto& t : c().tx()) {
        if (t.kind == TransactionKind::stood)
            stood << t.excavatorId + "@" + t.hourSlot.toLocal().toQDateTime().toString("HH") + ":" + *t.reason;
    }
    stood.sort();
    EXPECT_EQ(stood, (QStringList{"ex02@06:Blasting", "ex02@08:Blasting"}));
}

// Covers both ways out that must leave the sheet untouched: confirming with no hour ticked, which
// has to be ignored, and dismissing the dialog, which has to end the flow. The three owed hours
// are still owed afterwards.
TEST_F(LineupFlowsTest, ASettleWithNothingTickedOrCancelledWritesNothing) {
    open();
    QWidget* w = window();
    auto flow = logsheet_widgets::settleMissingHours(w, c());
    settle();
    auto* save = inDialog<QPushButton>("logsheet.settle.save");
    for (int h : {6, 7, 8}) press(inDialog<QCheckBox>("logsheet.settle." + QString::number(h)));
    EXPECT_EQ(save->text(), "Settle 0");
    EXPECT_FALSE(save->isEnabled());
    save->setFocus();
    // The key is sent to the dialog, not to the button, so this exercises the dialog's own
    // handling of Enter. It has to respect the disabled save instead of submitting past it.
    QTest::keyClick(dialog(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(dialog()) << "Enter on a disabled save keeps the dialog";
    // Dismissing must complete the future, or the wait on the next line would not come back.
    dialog()->dismiss();
    qrd::testing::awaited(flow);
    settle();
    EXPECT_TRUE(writer_->writes.isEmpty());
    EXPECT_EQ(c().shiftSummary().owedHours.size(), 3);
}

TEST_F(LineupFlowsTest, SettleOpensNothingWithoutOwedHoursAndSaysWhyWithoutLoaders) {
    open();
    QWidget* w = window();
    // Settles the hours through the controller directly, without the dialog, to bring the shift to
    // the state where nothing is owed. The write log is cleared afterwards so that the last check
    // of this test sees the flows' own writes and not these.
    qrd::testing::awaited(c().settleHours(c().shiftSummary().owedHours, {"ex01"}, "Blasting"));
    settle();
    writer_->writes.clear();
    // Awaited at once, with no dialog answered in between. That works because the flow has to
    // finish by itself here; had it opened a dialog, its future would still be pending.
    qrd::testing::awaited(logsheet_widgets::settleMissingHours(w, c()));
    settle();
    EXPECT_FALSE(dialog()) << "no owed hour, no dialog";
    EXPECT_TRUE(snack().isEmpty());

    // A site whose loaders are gone: the press says so and writes nothing.
    reseed({dayShift(), nightBefore()});
    // The machines are served after the reseed and before open(), so the sheet is opened on a site
    // with a truck and no loading unit.
    serve(QList<Machine>{machineOf("dt01", "DT01", MachineClass::adt)});
    open();
    w = window();
    // Guards the meaning of what follows: with no owed hour the flow would also open no dialog,
    // but for the other reason tested above, and the message about loading units would not be
    // reached.
    ASSERT_FALSE(c().shiftSummary().owedHours.isEmpty());
    qrd::testing::awaited(logsheet_widgets::settleMissingHours(w, c()));
    settle();
    EXPECT_FALSE(dialog());
    EXPECT_EQ(snack(), "No loading unit at this site can be marked as stood.");
    EXPECT_TRUE(writer_->writes.isEmpty());
}

// With no unit to call "the shift's", the dialog cannot show a short list and tick it. It opens
// with the full list already shown, ticks nothing, and leaves the save disabled until the clerk
// picks a machine.
TEST_F(LineupFlowsTest, AShiftWhoseUnitsWereAllTakenOffShowsEveryLoaderUnticked) {
    open();
    // The line is ended at 09:30 and the transactions are emptied as well, so neither a running
    // line nor a captured load makes EX01 count as working. The assertion on excavatorsThisShift()
    // further down confirms that the setup had this effect.
    auto ended = line("line-1", kDay, L(2026, 3, 5, 9));
    ended.endDate = L(2026, 3, 5, 9, 30).toUtc();
    ended.endReason = QStringLiteral("Never on this hour");
    c().lines = QList<LogsheetLine>{ended};
    c().tx = QList<ProductionTransaction>{};
    // State is assigned straight into the controller, bypassing the writer, and bump() follows
    // once the assignments are done, before anything is read back or built on it.
    c().bump();
    QWidget* w = window();
    auto flow = logsheet_widgets::settleMissingHours(w, c());
    settle();
    ASSERT_TRUE(dialog());
    ASSERT_TRUE(c().excavatorsThisShift().isEmpty());
    ASSERT_TRUE(inDialog<QPushButton>("logsheet.settle.show_all"));
    // The label is already the one for the opened list although nothing was pressed, which shows
    // that the dialog chose this state itself.
    EXPECT_EQ(inDialog<QPushButton>("logsheet.settle.show_all")->text(), "Only what worked this shift");
    for (const char* id : {"ex01", "ex02"}) {
        auto* box = inDialog<QCheckBox>(QStringLiteral("logsheet.settle.machine.") + id);
        ASSERT_TRUE(box) << id;
        EXPECT_TRUE(box->isVisibleTo(dialog())) << id;
        EXPECT_FALSE(box->isChecked()) << id;
    }
    EXPECT_FALSE(inDialog<QPushButton>("logsheet.settle.save")->isEnabled()) << "no machine ticked yet";
    dialog()->dismiss();
    qrd::testing::awaited(flow);
}

// ---- the same line-up ---------------------------------------------------------------------------

class SameLineUpTest : public LineupFlowsTest {
public:
    // The night shift's last hour: EX02 with DT02 (block B4) and DT03, and
    // an unknown unit with an unknown truck on a material nobody knows.
    void SetUp() override {
        // The order matters: the base serves the machines, open() loads the sheet, and the night
        // lines are then added to what it loaded. The existing lines are copied and extended, not
        // replaced, because a later test still expects the day's own ex01:dt01 beside the added
        // pairs. Three pairs over two units give the "2 loading units, 3 trucks" seen in the tests
        // below.
        LineupFlowsTest::SetUp();
        open();
        auto a = nightLine("n-1", "ex02", "dt02");
        a.block = QStringLiteral("B4");
        auto b = nightLine("n-2", "ex02", "dt03");
        auto gone = nightLine("n-3", "ex09", "dt09");
        gone.materialId = QStringLiteral("mat-gone");
        QList<LogsheetLine> all = c().lines();
        all << a << b << gone;
        c().lines = all;
        c().bump();
    }
public:
    // A line of the night shift at 05:00, written down a minute later. It is public and static so
    // that the support tests can build the same pairs without deriving from this class.
    static LogsheetLine nightLine(const char* id, const char* unit, const char* truck) {
        auto l = line(id, "shift-night-4", L(2026, 3, 5, 5), unit, truck);
        l.createdAt = L(2026, 3, 5, 5, 1).toUtc();
        return l;
    }
    // Computes the hour text the way the button's label needs it, so the expected labels follow
    // the selected hour instead of fixing it.
    QString head() { return LogsheetController::hourHead(c().selectedHour()); }
};

// Units are counted once each, trucks once per pair. Lines a:t1, a:t2 and b:t3 give 2 units and 3
// trucks, while a:t1 and b:t1 give 2 trucks although it is the same truck, because two lines would
// be added.
TEST(SameLineUpWords, TheAddLabelCountsUnitsAndPairs) {
    const auto l = [](const char* unit, const char* truck) {
        LogsheetLine x;
        x.excavatorId = unit;
        x.truckId = truck;
        return x;
    };
    struct Case {
        QList<LogsheetLine> lines;
        const char* label;
    } cases[] = {
        {{}, "Nothing ticked"},
        {{l("a", "t1")}, "Add 1 loading unit, 1 truck to 10:00"},
        {{l("a", "t1"), l("a", "t2"), l("b", "t3")}, "Add 2 loading units, 3 trucks to 10:00"},
        {{l("a", "t1"), l("b", "t1")}, "Add 2 loading units, 2 trucks to 10:00"},  // a truck under two units twice
    };
    for (const auto& k : cases) EXPECT_EQ(same_lineup::addLabel(k.lines, "10:00"), k.label);
    // Without a material name the subtitle falls back to the word "material". A block that is set
    // but empty counts as no block, so no dangling separator follows the name.
    EXPECT_EQ(same_lineup::unitSubtitle(std::nullopt, std::nullopt), "material");
    EXPECT_EQ(same_lineup::unitSubtitle(QStringLiteral("Coal"), QStringLiteral("")), "Coal");
    EXPECT_EQ(same_lineup::unitSubtitle(QStringLiteral("Coal"), QStringLiteral("B4")), "Coal · block B4");
}

// Checks the tie between a unit's box and its truck chips in both directions. The box stays ticked
// while at least one of its chips is on and goes off with the last one, and pressing the box sets
// its chips together. The add button's label and enabled state follow the chips.
TEST_F(SameLineUpTest, TheDialogOpensAllTickedAndFollowsEveryTick) {
    const QList<LogsheetLine> pairs = c().lastShiftPairsMissing();
    ASSERT_EQ(pairs.size(), 3);
    QWidget* w = window();
    auto answer = logsheet_widgets::askSameLineUp(w, c(), pairs);
    settle();
    AppDialog* d = dialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title(), "Machines from last shift");
    // Fetched once and read again after each press, so the dialog must update this button in
    // place; rebuilding it would leave the pointer stale.
    auto* add = inDialog<QPushButton>("logsheet.lineup.add");
    EXPECT_EQ(add->text(), "Add 2 loading units, 3 trucks to " + head());
    EXPECT_TRUE(add->isEnabled());
    for (const char* key : {"logsheet.lineup.unit.ex02", "logsheet.lineup.unit.ex09"})
        EXPECT_TRUE(inDialog<QCheckBox>(key)->isChecked()) << key;
    for (const char* key : {"logsheet.lineup.truck.ex02.dt02", "logsheet.lineup.truck.ex02.dt03",
                            "logsheet.lineup.truck.ex09.dt09"})
        EXPECT_TRUE(inDialog<QPushButton>(key)->isChecked()) << key;
    EXPECT_EQ(inDialog<QLabel>("logsheet.lineup.unit.title.ex02")->text(), "EX02");
    EXPECT_EQ(inDialog<QLabel>("logsheet.lineup.unit.subtitle.ex02")->text(), "Coal · block B4");
    // EX09, DT09 and the material are not among what was served, so there is no fleet number or
    // name to show. The pair is still listed with placeholders and still counts in the label
    // above.
    EXPECT_EQ(inDialog<QLabel>("logsheet.lineup.unit.title.ex09")->text(), "--");
    EXPECT_EQ(inDialog<QLabel>("logsheet.lineup.unit.subtitle.ex09")->text(), "material");
    EXPECT_EQ(inDialog<QPushButton>("logsheet.lineup.truck.ex09.dt09")->text(), "--");
    window_->grab("same_lineup_dialog_1440x900_light.png");

    // Both of EX02's chips off: its box unticks and a unit leaves the count.
    press(inDialog<QPushButton>("logsheet.lineup.truck.ex02.dt02"));
    EXPECT_TRUE(inDialog<QCheckBox>("logsheet.lineup.unit.ex02")->isChecked()) << "one truck left";
    press(inDialog<QPushButton>("logsheet.lineup.truck.ex02.dt03"));
    EXPECT_FALSE(inDialog<QCheckBox>("logsheet.lineup.unit.ex02")->isChecked());
    // EX02 has dropped out with both its trucks, leaving the pair ex09:dt09, hence one unit and
    // one truck.
    EXPECT_EQ(add->text(), "Add 1 loading unit, 1 truck to " + head());
    // The unit's box ticks all its chips again.
    press(inDialog<QCheckBox>("logsheet.lineup.unit.ex02"));
    EXPECT_TRUE(inDialog<QPushButton>("logsheet.lineup.truck.ex02.dt02")->isChecked());
    EXPECT_TRUE(inDialog<QPushButton>("logsheet.lineup.truck.ex02.dt03")->isChecked());
    // Every unit unticked: nothing to add.
    press(inDialog<QCheckBox>("logsheet.lineup.unit.ex02"));
    press(inDialog<QCheckBox>("logsheet.lineup.unit.ex09"));
    EXPECT_EQ(add->text(), "Nothing ticked");
    EXPECT_FALSE(add->isEnabled());
    press(inDialog<QPushButton>("logsheet.lineup.cancel"));
    // Cancel completes the future with an empty result, which lets the calling flow tell
    // "cancelled" from a list of pairs.
    const auto got = qrd::testing::awaitResult(answer);
    EXPECT_FALSE(got) << "Cancel answers nothing";
}

// From the dialog to the sheet: ex02:dt03 is unticked, so of the three pairs offered two are
// added. They join the line the hour already had, and the pair with the unknown unit and truck is
// added like the other.
TEST_F(SameLineUpTest, TheFlowAddsTheTickedPairsToTheSelectedHour) {
    const QList<LogsheetLine> pairs = c().lastShiftPairsMissing();
    QWidget* w = window();
    auto flow = logsheet_widgets::sameLineUpFlow(w, c(), pairs);
    settle();
    press(inDialog<QPushButton>("logsheet.lineup.truck.ex02.dt03"));
    press(inDialog<QPushButton>("logsheet.lineup.add"));
    qrd::testing::awaited(flow);
    qrd::testing::awaited(c().drainWrites());
    EXPECT_FALSE(dialog());
    QStringList on;
    // Reads the persisted lines of the selected hour, so a pair that was added on screen without
    // being saved would not pass.
    for (const LogsheetLine& l : c().persistedLinesFor(c().selectedHour())) on << l.excavatorId + ":" + l.truckId;
    on.sort();
    EXPECT_EQ(on, (QStringList{"ex01:dt01", "ex02:dt02", "ex09:dt09"})) << "the carried line and the two ticked";
    EXPECT_FALSE(c().error()) << c().error().value_or("").toStdString();
}

// Runs twice, each time with a fresh window and an empty write log: once leaving by Cancel, once
// trying Enter with nothing ticked. The second run still needs a dismiss, since the ignored Enter
// leaves the dialog open and the flow pending.
TEST_F(SameLineUpTest, CancelAndNothingTickedAddNothing) {
    for (bool untickAll : {false, true}) {
        SCOPED_TRACE(untickAll);
        writer_->writes.clear();
        QWidget* w = window();
        auto flow = logsheet_widgets::sameLineUpFlow(w, c(), c().lastShiftPairsMissing());
        settle();
        ASSERT_TRUE(dialog());
        if (untickAll) {
            press(inDialog<QCheckBox>("logsheet.lineup.unit.ex02"));
            press(inDialog<QCheckBox>("logsheet.lineup.unit.ex09"));
            QTest::keyClick(dialog(), Qt::Key_Return);
            settle();
            ASSERT_TRUE(dialog()) << "Enter does nothing with nothing ticked";
            dialog()->dismiss();
        } else {
            press(inDialog<QPushButton>("logsheet.lineup.cancel"));
        }
        qrd::testing::awaited(flow);
        settle();
        EXPECT_TRUE(writer_->writes.isEmpty());
    }
}

// ---- the new-pair row ---------------------------------------------------------------------------

TEST_F(LineupFlowsTest, TheNewPairRowNamesOneIdleUnitOrCountsSeveral) {
    open();
    QWidget* w = window();
    QStringList started;
    LineupFlows flows;
    // Stands in for the real flow and notes which machine the row handed over, or "none" when it
    // handed over no machine. The list is captured by reference and so must outlive the rows that
    // hold this callback. A finished future is returned so that the row has nothing to wait for.
    flows.startExcavator = [&started](QWidget*, LogsheetController&, const std::optional<Machine>& m) {
        started << (m ? m->id : QStringLiteral("none"));
        return QFuture<void>(readyFuture());
    };
    const Machine ex02 = *c().machine("ex02");
    const Machine ex01 = *c().machine("ex01");
    // One idle unit is named on the row and passed to the flow. With two the row turns general: it
    // shows a count and the site, and passes no machine, leaving the choice to the flow. The
    // single-unit cases differ in whether the shift has a captured hour to mention.
    struct Case {
        QList<Machine> idle;
        const char* name;
        QString line;
        const char* add;
        const char* start;
    } cases[] = {
        {{ex02}, "EX02", "nothing captured this shift", "Add EX02", "ex02"},
        {{ex01}, "EX01", "last captured " + LogsheetController::hourLabel(L(2026, 3, 5, 9)), "Add EX01", "ex01"},
        {{ex01, ex02}, "New loading unit", "2 idle at NPIT", "Add loading unit", "none"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        started.clear();
        auto* row = new NewPairRow({.controller = &c(), .idle = k.idle, .flows = flows, .form = FormFactor::desktop}, w);
        // No layout holds the row, so its size is set by hand; the window would not give it one.
        row->setGeometry(0, 0, 1000, 120);
        row->show();
        settle();
        EXPECT_EQ(row->findChild<QLabel*>("logsheet.pair.new.name")->text(), k.name);
        EXPECT_EQ(row->findChild<QLabel*>("logsheet.pair.new.line")->text(), k.line);
        EXPECT_EQ(row->addButton()->text(), k.add);
        EXPECT_EQ(row->addButton()->objectName(), "logsheet.excavator.start");
        press(row->addButton());
        EXPECT_EQ(started, QStringList{k.start});
        EXPECT_FALSE(row->sameButton()) << "no last shift's pair is missing";
        delete row;
    }
}

// Both forms run in the same narrow window with the same 396 width, so the stacking checked for
// mobile comes from the form asked for and not from the space available. Each round also presses
// the button, which is why two offers are expected at the end.
TEST_F(SameLineUpTest, TheRowOffersTheSameLineUpAndStacksOnTheCompactGrid) {
    QWidget* w = window({420, 860});
    QList<QList<LogsheetLine>> offered;
    LineupFlows flows;
    flows.sameLineUp = [&offered](QWidget*, LogsheetController&, const QList<LogsheetLine>& pairs) {
        offered << pairs;
        return QFuture<void>(readyFuture());
    };
    for (FormFactor form : {FormFactor::desktop, FormFactor::mobile}) {
        auto* row = new NewPairRow(
            {.controller = &c(), .idle = {*c().machine("ex02")}, .flows = flows, .form = form}, w);
        row->setGeometry(12, 12, 396, 300);
        row->show();
        settle();
        // heightForWidth() is negative for a widget whose height does not depend on its width, so
        // the size hint is the fallback. The row needs its full height here or the button heights
        // measured below would be squeezed.
        row->resize(396, row->heightForWidth(396) > 0 ? row->heightForWidth(396) : row->sizeHint().height());
        settle();
        ASSERT_TRUE(row->sameButton());
        EXPECT_EQ(row->sameButton()->text(), "Same machines as last shift (2 loading units, 3 trucks)");
        EXPECT_EQ(row->sameButton()->objectName(), "logsheet.lineup.same");
        if (form == FormFactor::mobile) {
            EXPECT_TRUE(row->compact());
            for (QPushButton* b : {row->addButton(), row->sameButton()}) {
                EXPECT_GE(b->height(), 56) << b->text().toStdString();
                // Full width less an allowance of 40 for the space around the button, so 356 or
                // more passes.
                EXPECT_GE(b->width(), 396 - 40) << "fills the width";
            }
            EXPECT_GT(row->sameButton()->y(), row->addButton()->y()) << "stacked";
            window_->grab("new_pair_row_420x860_light.png");
        }
        press(row->sameButton());
        delete row;
    }
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[0].size(), 3);
    // A locked sheet offers no same line-up.
    reseed({dayShift(ShiftStatus::pending_approval), nightBefore()});
    serve(QList<Machine>{machineOf("ex02", "EX02", MachineClass::excavator)});
    open();
    auto* row = new NewPairRow({.controller = &c(), .idle = {*c().machine("ex02")}, .flows = flows,
                                .form = FormFactor::desktop},
                               w);
    // The row is neither shown nor settled before this check, so the decision to leave the button
    // out has to be made while the row is being built.
    EXPECT_FALSE(row->sameButton());
    delete row;
}

// The add and same-line-up buttons' icons in their labels' colour, light and
// dark: an icon in the primary colour reads grey beside a light label on
// the dark theme.
TEST_F(SameLineUpTest, TheRowsIconsTakeTheirLabelsColourInBothThemes) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const std::string theme = b == Brightness::dark ? "dark" : "light";
        SCOPED_TRACE(theme);
        QWidget* w = window({1024, 400}, b);
        auto* row = new NewPairRow({.controller = &c(), .idle = {*c().machine("ex02")}, .form = FormFactor::desktop}, w);
        row->setGeometry(12, 12, 1000, 160);
        row->show();
        settle();
        window_->grab(QStringLiteral("new_pair_row_1024_%1.png").arg(QString::fromStdString(theme)));
        const AppThemeData& t = AppThemeContext::of(row);
        for (QPushButton* button : {row->addButton(), row->sameButton()}) {
            ASSERT_TRUE(button);
            SCOPED_TRACE(button->text().toStdString());
            // The icon's ink: its most opaque pixel.
            const QImage icon = button->icon().pixmap(button->iconSize()).toImage();
            // Starts fully transparent, so the first pixel with some ink replaces it. The most
            // opaque pixel is wanted because the partly covered ones at the edges are less
            // reliable for colour.
            QColor iconInk(0, 0, 0, 0);
            for (int y = 0; y < icon.height(); ++y)
                for (int x = 0; x < icon.width(); ++x)
                    if (icon.pixelColor(x, y).alpha() > iconInk.alpha()) iconInk = icon.pixelColor(x, y);
            // The label's ink: the pixel farthest from the page in the
            // button's right half, where only the words are (the icon leads
            // them, left of the middle).
            const QImage shot = w->grab().toImage();
            // The button's corner is mapped into the window, since the picture is of the whole
            // window. The rectangle indexes the picture's pixels directly, which holds at a device
            // pixel ratio of 1.
            const QRect face(button->mapTo(w, QPoint(0, 0)), button->size());
            const QColor page = t.scheme.surface;
            // Starts below zero so that the first pixel scanned is taken even if it equals the
            // page colour, which leaves labelInk a valid colour in either case.
            int best = -1;
            QColor labelInk;
            // The inset of 4 keeps the button's outermost pixels out of the scan, so that an
            // outline there is not mistaken for the words.
            for (int y = face.top() + 4; y < face.bottom() - 4; ++y)
                for (int x = face.center().x(); x < face.right() - 4; ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    // The distance is the sum of the three channel differences. Pixels at the
                    // glyphs' edges are blends with the page and so lie nearer to it, which makes
                    // the farthest pixel the one with the purest label colour.
                    const int d = std::abs(c.red() - page.red()) + std::abs(c.green() - page.green()) +
                                  std::abs(c.blue() - page.blue());
                    if (d > best) best = d, labelInk = c;
                }
            // Within the glyphs' rounding of a step or two.
            const auto near = [](const QColor& a, const QColor& b) {
                return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
                       std::abs(a.blue() - b.blue()) <= 3;
            };
            EXPECT_TRUE(near(iconInk, labelInk)) << iconInk.name().toStdString() << " " << labelInk.name().toStdString();
            // Comparing icon and label with each other would also pass if both had the same wrong
            // colour, so the label is held against the theme's own colour as well.
            EXPECT_TRUE(near(labelInk, t.scheme.onSurface)) << labelInk.name().toStdString();
        }
        delete row;
    }
}

// ---- the support band ---------------------------------------------------------------------------

MachineMeterReading readingOf(const QString& id, const QString& machine, MeterKind kind, std::optional<double> value,
                              MeterSource source = MeterSource::typed) {
    // Builds a reading as it would stand on record. A dial that was not read is given as no value
    // together with the source not_read; the two go together and the callers must pass both.
    MachineMeterReading r;
    r.id = id;
    r.orgId = kOrg;
    r.siteId = kSite;
    r.shiftId = kDay;
    r.machineId = machine;
    r.kind = kind;
    r.reading = value;
    r.source = source;
    // Openings are stamped 06:05 and closings 10:05 local time, so a closing built here falls
    // after its opening.
    r.readAt = L(2026, 3, 5, kind == MeterKind::opening ? 6 : 10, 5).toUtc();
    r.capturedAt = r.readAt;
    r.capturedBy = kClerk;
    return r;
}

TEST(SupportWords, StatusLineAndTrailingAction) {
    using support_band::Trailing;
    const auto open = readingOf("o", "dz01", MeterKind::opening, 1234.5);
    const auto unread = readingOf("o", "db01", MeterKind::opening, std::nullopt, MeterSource::not_read);
    const auto close = readingOf("c", "dz01", MeterKind::closing, 1240.0);
    // Separates two kinds of missing opening. No reading at all is "owed" and asks for one; a
    // reading without a value is "not read" and may be taken again, but only by someone allowed to
    // correct, so canCorrect decides between rereadOpening and done. The hours are passed in and
    // not worked out from the readings: 1,240.0 less 1,234.5 is the 5.5 given, and without a
    // figure that part is left off.
    struct Case {
        const char* name;
        std::optional<MachineMeterReading> opening, closing;
        std::optional<double> hours;
        bool canCorrect;
        QString status;
        Trailing trailing;
    } cases[] = {
        {"nothing read", std::nullopt, std::nullopt, std::nullopt, true, "open owed · close owed", Trailing::readOpening},
        {"opening only", open, std::nullopt, std::nullopt, true, "open 1,234.5 · close owed", Trailing::readClosing},
        {"both", open, close, 5.5, true, "open 1,234.5 · close 1,240.0 · 5.5 h", Trailing::done},
        {"unread opening, may correct", unread, close, std::nullopt, true, "open not read · close 1,240.0",
         Trailing::rereadOpening},
        {"unread opening, may not", unread, close, std::nullopt, false, "open not read · close 1,240.0",
         Trailing::done},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(support_band::statusLine(k.opening, k.closing, k.hours), k.status) << k.name;
        EXPECT_EQ(support_band::trailingFor(k.opening, k.closing, k.canCorrect), k.trailing) << k.name;
    }
}

// The groups come in the order of the site's list, not in the order the machines arrive: A comes
// first but "Road" is second in the list, so B's "Stockpile" leads. "Zzz" is not in the list and
// follows the known names, and X, which has no entry in the map, forms the nameless last group.
TEST(SupportWords, DutyGroupsFollowTheSitesOrderWithTheUnsaidLast) {
    const Machine a = machineOf("a", "A", MachineClass::grader), b = machineOf("b", "B", MachineClass::dozer),
                  x = machineOf("x", "X", MachineClass::water_truck), d = machineOf("d", "D", MachineClass::dozer),
                  e = machineOf("e", "E", MachineClass::dozer);
    const QHash<QString, QString> duty{{"a", "Road"}, {"b", "Stockpile"}, {"d", "Road"}, {"e", "Zzz"}};
    const QList<DutyGroup> groups = support_band::byDuty({a, x, b, d, e}, duty, {"Stockpile", "Road"});
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(groups[0], (DutyGroup{QStringLiteral("Stockpile"), {b}}));
    EXPECT_EQ(groups[1], (DutyGroup{QStringLiteral("Road"), {a, d}})) << "machines keep their order";
    EXPECT_EQ(groups[2], (DutyGroup{QStringLiteral("Zzz"), {e}})) << "a name the site lacks after the site's";
    EXPECT_EQ(groups[3], (DutyGroup{std::nullopt, {x}})) << "no duty last";
}

// Base for the support band and its flows. DZ01 and GR01 start with an opening reading and so are
// on the shift; WT01 has none, which leaves one machine that can still be brought on.
class SupportTest : public LineupFlowsTest {
public:
    void SetUp() override {
        LineupFlowsTest::SetUp();
        serve(QList<Machine>{machineOf("dz01", "DZ01", MachineClass::dozer),
                             machineOf("gr01", "GR01", MachineClass::grader),
                             machineOf("wt01", "WT01", MachineClass::water_truck)});
        open();
        // Set directly on the controller after open(), replacing whatever was loaded, so that the
        // readings on the sheet are these two and there are no earlier ones to carry over.
        c().readings = QList<MachineMeterReading>{readingOf("open-dz01", "dz01", MeterKind::opening, 1234.5),
                                                  readingOf("open-gr01", "gr01", MeterKind::opening, 800)};
        c().priorReadings = QList<MachineLastReading>{};
        c().bump();
    }
    static Duty duty(const char* id, const char* name, qint64 order) {
        Duty d;
        d.id = id;
        d.orgId = kOrg;
        d.siteId = kSite;
        d.name = name;
        d.sortOrder = order;
        return d;
    }
    // Gives the site two duties and puts GR01 on the first, leaving DZ01 with none so that both
    // kinds of row are covered. Setting a duty is itself a write, so the log is cleared last and
    // the tests count from zero.
    void withDuties() {
        c().duties = QList<Duty>{duty("d-road", "Road maintenance", 1), duty("d-dust", "Dust suppression", 3)};
        c().bump();
        qrd::testing::awaited(c().setDuty("gr01", c().duties()[0]));
        settle();
        writer_->writes.clear();
    }
    // Builds the band in a new window, which ends the life of a band returned earlier. The given
    // flows are used if their readMeter is set; otherwise the program's own replace the whole set,
    // so a test passing its own flows must fill that one in. The width is capped at 900: a 1440
    // window gives 900, a 420 one gives 400.
    SupportBand* band(QSize size = {1440, 900}, Brightness b = Brightness::light, SupportFlows flows = {}) {
        QWidget* w = window(size, b);
        auto* band = new SupportBand(c(), flows.readMeter ? flows : SupportFlows::program(), w);
        band->setGeometry(10, 10, std::min(size.width() - 20, 900), 10);
        // The height is set in a second step, after the width, because the size hint is asked for
        // once the band has its final width.
        band->resize(band->width(), band->sizeHint().height());
        band->show();
        settle();
        return band;
    }
};

TEST_F(SupportTest, RowsShowTheirReadingsDutiesAndAction) {
    withDuties();
    SupportBand* b = band();
    const auto text = [b](const QString& key) {
        auto* l = b->findChild<QLabel*>(key);
        return l ? l->text() : QStringLiteral("<none>");
    };
    EXPECT_EQ(text("logsheet.support.status.dz01"), "open 1,234.5 · close owed");
    EXPECT_TRUE(b->findChild<QPushButton*>("logsheet.support.close.dz01"));
    EXPECT_EQ(b->findChild<QPushButton*>("logsheet.support.close.dz01")->text(), "Read closing");
    EXPECT_EQ(text("logsheet.duty.name.gr01"), "Road maintenance");
    EXPECT_EQ(text("logsheet.duty.name.dz01"), "Not said yet");
    auto* road = b->findChild<QLabel*>("logsheet.support.group.Road maintenance");
    auto* none = b->findChild<QLabel*>("logsheet.support.group.none");
    ASSERT_TRUE(road && none);
    EXPECT_EQ(none->text(), "NOT SAID YET");
    // Both positions are mapped to the band, since plain y() is relative to each label's own
    // parent and could not be compared.
    EXPECT_LT(road->mapTo(b, QPoint()).y(), none->mapTo(b, QPoint()).y());
    EXPECT_TRUE(b->findChild<QPushButton*>("logsheet.support.add")->isEnabled()) << "WT01 can come on";
    EXPECT_EQ(text("logsheet.support.note"),
              "An opening puts a machine on the shift; its closing is read at hand-over, or here when it stops for "
              "the day.");
    // Each control starts its own flow.
    QStringList calls;
    SupportFlows rec;
    rec.readSupport = [&calls](QWidget*, LogsheetController&) {
        calls << "readSupport";
        return QFuture<void>(readyFuture());
    };
    rec.readMeter = [&calls](QWidget*, LogsheetController&, const Machine& m, MeterFace face) {
        calls << "readMeter " + m.id + (face == MeterFace::closing ? " closing" : " opening");
        return QFuture<void>(readyFuture());
    };
    rec.duty = [&calls](QWidget*, LogsheetController&, const Machine& m) {
        calls << "duty " + m.id;
        return QFuture<void>(readyFuture());
    };
    SupportBand* recorded = band({1440, 900}, Brightness::light, rec);
    press(recorded->findChild<QPushButton*>("logsheet.support.close.dz01"));
    press(recorded->findChild<QPushButton*>("logsheet.support.add"));
    auto* dutyLine = recorded->findChild<QWidget*>("logsheet.duty.gr01");
    ASSERT_TRUE(dutyLine);
    // The duty line is looked up as a plain widget and not as a button, so it is given the focus
    // and worked with Return instead of going through press().
    dutyLine->setFocus();
    QTest::keyClick(dutyLine, Qt::Key_Return);
    settle();
    EXPECT_EQ(calls, (QStringList{"readMeter dz01 closing", "readSupport", "duty gr01"}));
    for (Brightness br : {Brightness::light, Brightness::dark}) {
        for (QSize size : {QSize(1024, 768), QSize(420, 860)}) {
            SupportBand* shown = band(size, br);
            (void)shown;
            window_->grab(QStringLiteral("support_band_%1x%2_%3.png")
                              .arg(size.width())
                              .arg(size.height())
                              .arg(br == Brightness::dark ? "dark" : "light"));
        }
    }
}

// Opens the three dialogs in each theme, in a new window every time, takes a picture and
// dismisses. Two night pairs are added first because the same line-up dialog needs pairs to offer;
// the assertion before the loop makes sure they count as missing.
TEST_F(SupportTest, TheDialogsInBothThemes) {
    withDuties();
    auto a = SameLineUpTest::nightLine("n-1", "ex02", "dt02");
    a.block = QStringLiteral("B4");
    QList<LogsheetLine> all = c().lines();
    all << a << SameLineUpTest::nightLine("n-2", "ex02", "dt03");
    c().lines = all;
    c().bump();
    ASSERT_FALSE(c().lastShiftPairsMissing().isEmpty());
    for (Brightness br : {Brightness::light, Brightness::dark}) {
        const QString theme = br == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Kept in the same order as names below, since one index picks both the dialog to open and
        // the name of its picture.
        const std::function<QFuture<void>(QWidget*)> opens[] = {
            [this](QWidget* w) { return logsheet_widgets::settleMissingHours(w, c()); },
            [this](QWidget* w) { return logsheet_widgets::sameLineUpFlow(w, c(), c().lastShiftPairsMissing()); },
            [this](QWidget* w) { return logsheet_widgets::dutyFlow(w, c(), *c().machine("gr01")); },
        };
        const char* names[] = {"settle_dialog", "same_lineup_dialog", "duty_dialog"};
        for (int i = 0; i < 3; ++i) {
            QWidget* w = window({1440, 900}, br);
            auto flow = opens[i](w);
            settle();
            ASSERT_TRUE(dialog()) << names[i];
            window_->grab(QStringLiteral("%1_1440x900_%2.png").arg(names[i], theme));
            dialog()->dismiss();
            qrd::testing::awaited(flow);
        }
    }
    EXPECT_TRUE(writer_->writes.isEmpty()) << "dismissed dialogs write nothing";
}

// An opening on record without a value can be read again from the band. The new reading is a row
// of its own that points at the old one through supersedes, and liveReading() must then return the
// new one. Filing it must not bring a line or a shift along.
TEST_F(SupportTest, AnUnreadOpeningIsReReadAndPutsNoHourOnRecord) {
    // Who may correct sees "Re-read opening" (the rule's table has the others).
    struct Case {
        const char* name;
        QSet<QString> rights;
        bool reread;
    } cases[] = {
        {"a clerk on the running shift", {"logsheet.capture"}, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        signIn(kClerk, {{kSite, k.rights}});
        ASSERT_EQ(c().canCorrect(), k.reread);
        c().readings = QList<MachineMeterReading>{
            readingOf("open-dz01", "dz01", MeterKind::opening, std::nullopt, MeterSource::not_read),
            readingOf("close-dz01", "dz01", MeterKind::closing, 1240.0)};
        c().bump();
        writer_->writes.clear();
        SupportBand* b = band();
        auto* reread = b->findChild<QPushButton*>("logsheet.support.reopen.dz01");
        EXPECT_EQ(reread != nullptr, k.reread);
        EXPECT_EQ(b->findChild<QLabel*>("logsheet.support.done.dz01") != nullptr, !k.reread);
        if (!reread) continue;
        EXPECT_EQ(reread->text(), "Re-read opening");
        press(reread);
        MeterPad* pad = nullptr;
        // The press starts a flow whose future the test does not hold, so the pad is polled for.
        // It is looked up again on each try because it may not exist yet at the first.
        ASSERT_TRUE(waitFor([&] {
            pad = window_->window.findChild<MeterPad*>("meter.pad");
            return pad && pad->isVisible();
        }));
        EXPECT_EQ(pad->model().args().face, MeterFace::opening);
        QLineEdit* readout = pad->readout()->lineEdit();
        readout->selectAll();
        typeInto(readout, "1232");
        // The reason is filled in if the pad shows that field; whether it does is left open, and
        // canSave() below tells whether the entry is complete.
        if (auto* why = pad->findChild<AppTextField*>("meter.reason")) typeInto(why->lineEdit(), "Dial cleaned");
        ASSERT_TRUE(pad->model().canSave()) << pad->saveText().toStdString();
        pad->submit();
        settle();
        qrd::testing::awaited(c().drainWrites());
        EXPECT_EQ(writer_->ops(), QStringList{"appendReading"}) << "no line or shift for the hour";
        const auto live = c().liveReading("dz01", MeterKind::opening);
        ASSERT_TRUE(live);
        EXPECT_EQ(live->reading, 1232.0);
        EXPECT_EQ(live->supersedes, std::optional<QString>("open-dz01"));
    }
}

// DZ01 has an opening and owes a closing, so on an open sheet its row would offer "Read closing".
// Locked, the row offers no action, while the add button stays in place but disabled.
TEST_F(SupportTest, ALockedSheetOffersNoAction) {
    reseed({dayShift(ShiftStatus::pending_approval), nightBefore()});
    serve(QList<Machine>{machineOf("dz01", "DZ01", MachineClass::dozer), machineOf("wt01", "WT01", MachineClass::water_truck)});
    open();
    c().readings = QList<MachineMeterReading>{readingOf("open-dz01", "dz01", MeterKind::opening, 1234.5)};
    c().bump();
    ASSERT_TRUE(c().isLocked());
    SupportBand* b = band();
    EXPECT_FALSE(b->findChild<QPushButton*>("logsheet.support.add")->isEnabled());
    EXPECT_FALSE(b->findChild<QPushButton*>("logsheet.support.close.dz01"));
    EXPECT_FALSE(b->findChild<QLabel*>("logsheet.support.done.dz01"));
}

TEST_F(SupportTest, TheDutyDialogOffersNotSaidOnlyToAMachineWithADuty) {
    withDuties();
    QWidget* w = window();
    // Rests on withDuties(): DZ01 has no duty and is given one, GR01 has one and is cleared.
    // Between them they show that the clear button appears exactly when there is something to
    // clear.
    struct Case {
        const char* machine;
        const char* pick;
        std::optional<QString> after;
    } cases[] = {
        {"dz01", "logsheet.duty.pick.d-dust", QStringLiteral("Dust suppression")},
        {"gr01", "logsheet.duty.clear", std::nullopt},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.machine);
        const Machine m = *c().machine(k.machine);
        // Read before the flow changes it, since the dialog has to be judged by the duty the
        // machine had when it opened.
        const bool had = c().dutyOn(m.id).has_value();
        auto flow = logsheet_widgets::dutyFlow(w, c(), m);
        settle();
        ASSERT_TRUE(dialog());
        EXPECT_EQ(dialog()->title(), "On what · " + m.fleetNo);
        EXPECT_TRUE(inDialog<QPushButton>("logsheet.duty.pick.d-road"));
        EXPECT_EQ(bool(inDialog<QPushButton>("logsheet.duty.clear")), had);
        EXPECT_EQ(inDialog<QPushButton>("logsheet.duty.pick.d-road")->height(), 44);
        if (had) window_->grab("duty_dialog_1440x900_light.png");
        press(inDialog<QPushButton>(k.pick));
        qrd::testing::awaited(flow);
        settle();
        const auto now = c().dutyOn(m.id);
        EXPECT_EQ(now ? std::optional<QString>(now->name) : std::nullopt, k.after);
    }
    // One write for the duty set and one for the duty cleared: clearing is saved through the same
    // operation. The dismissed dialog below must leave the count at 2.
    EXPECT_EQ(count("saveMachineShiftDuty"), 2);
    // Dismissed: nothing changes.
    auto flow = logsheet_widgets::dutyFlow(w, c(), *c().machine("dz01"));
    settle();
    dialog()->dismiss();
    qrd::testing::awaited(flow);
    EXPECT_EQ(count("saveMachineShiftDuty"), 2);
}

// The pad gets the opening on record, 1,234.5, along with the closing face, and 1,240 is entered
// against it. One appended reading is the whole of what may be written.
TEST_F(SupportTest, ReadingAClosingFilesItWithoutTheHour) {
    QWidget* w = window();
    auto flow = logsheet_widgets::readMeter(w, c(), *c().machine("dz01"), MeterFace::closing);
    settle();
    auto* pad = w->findChild<MeterPad*>("meter.pad");
    ASSERT_TRUE(pad);
    EXPECT_EQ(pad->model().args().face, MeterFace::closing);
    EXPECT_EQ(pad->model().args().opening, 1234.5);
    QLineEdit* readout = pad->readout()->lineEdit();
    readout->selectAll();
    typeInto(readout, "1240");
    pad->submit();
    qrd::testing::awaited(flow);
    qrd::testing::awaited(c().drainWrites());
    EXPECT_EQ(writer_->ops(), QStringList{"appendReading"}) << "no line or shift written for the hour";
    const auto closing = c().liveReading("dz01", MeterKind::closing);
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->reading, 1240.0);
    EXPECT_EQ(closing->source, MeterSource::typed);
}

// When the opening has no value, the closing pad also lets it be entered. One submit then files
// two readings, the opening 1,230 that replaces the unread one and the closing 1,236, and both
// must be live afterwards.
TEST_F(SupportTest, ACorrectedOpeningIsFiledFirstAndSupersedesTheOneOnRecord) {
    c().readings = QList<MachineMeterReading>{
        readingOf("open-dz01", "dz01", MeterKind::opening, std::nullopt, MeterSource::not_read)};
    c().bump();
    QWidget* w = window();
    auto flow = logsheet_widgets::readMeter(w, c(), *c().machine("dz01"), MeterFace::closing);
    settle();
    auto* pad = w->findChild<MeterPad*>("meter.pad");
    ASSERT_TRUE(pad);
    auto* opening = pad->findChild<QLineEdit*>("meter.opening.edit");
    ASSERT_TRUE(opening && opening->isVisibleTo(pad)) << "the unread opening can be put right";
    // Typed with a thousands comma on purpose: it has to be taken as 1230.0, as the check at the
    // end confirms.
    typeInto(opening, "1,230");
    QLineEdit* readout = pad->readout()->lineEdit();
    readout->selectAll();
    typeInto(readout, "1236");
    ASSERT_TRUE(pad->model().canSave()) << pad->saveText().toStdString();
    pad->submit();
    qrd::testing::awaited(flow);
    qrd::testing::awaited(c().drainWrites());
    EXPECT_EQ(writer_->ops(), (QStringList{"appendReading", "appendReading"}));
    const auto live = c().liveReading("dz01", MeterKind::opening);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->reading, 1230.0);
    EXPECT_EQ(live->supersedes, std::optional<QString>("open-dz01"));
    EXPECT_EQ(c().liveReading("dz01", MeterKind::closing)->reading, 1236.0);
}

// Three endings of bringing WT01 on. Cancelling leaves a notice explaining why the machine is not
// on the shift. A refused save leaves the message about the failure, which the notice must not
// cover. A saved reading leaves no error and puts WT01 in the roster.
TEST_F(SupportTest, ACancelledPadAfterCaptureAMachineOnSaysItIsNotOnTheShift) {
    struct Case {
        const char* name;
        bool save;
        bool refuse;
        std::optional<QString> notice;
    } cases[] = {
        {"cancelled", false, false,
         QStringLiteral("WT01 is not on the shift. An hours-only machine joins by its hours -- there is no truck row "
                        "to put it on -- so read the dial, or use \"Can't be read…\" and say why it could not be "
                        "read.")},
        {"a failure told first", true, true, std::nullopt},
        {"read on", true, false, std::nullopt},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The error and the write log carry over between cases, so both are reset; a notice left
        // by the first case would otherwise be seen in the last.
        c().error = std::nullopt;
        writer_->writes.clear();
        // The refusal has to be queued before the flow starts, so that it is waiting when the
        // reading is written.
        if (k.refuse) writer_->failures.push_back(fakes::RecordingLogsheetWriter::refused());
        QWidget* w = window();
        auto flow = logsheet_widgets::readSupportFlow(w, c());
        settle();
        auto* picker = w->findChild<MachinePicker*>("logsheet.support.picker");
        ASSERT_TRUE(picker);
        ASSERT_TRUE(picker->isVisible());
        EXPECT_EQ(picker->headerText().left(5), "NPIT ");
        QTest::keyClicks(picker->search(), "WT01");
        settle();
        // Down moves from the search box to the match and Return picks it, so the choice is made
        // by keyboard alone.
        QTest::keyClick(picker->search(), Qt::Key_Down);
        QTest::keyClick(picker->search(), Qt::Key_Return);
        settle();
        MeterPad* pad = nullptr;
        ASSERT_TRUE(waitFor([&] {
            pad = w->findChild<MeterPad*>("meter.pad");
            return pad && pad->isVisible();
        }));
        EXPECT_EQ(pad->model().args().fleetNo, "WT01");
        if (k.save) {
            QLineEdit* readout = pad->readout()->lineEdit();
            readout->selectAll();
            typeInto(readout, "500");
            pad->submit();
        } else {
            pad->dismiss();
        }
        qrd::testing::awaited(flow);
        qrd::testing::awaited(c().drainWrites());
        settle();
        // The order of the branches follows the cases: an expected notice is compared whole, a
        // refusal by its opening words, and with neither there must be no error at all.
        if (k.notice) {
            EXPECT_EQ(c().error(), k.notice);
        } else if (k.refuse) {
            ASSERT_TRUE(c().error());
            EXPECT_TRUE(c().error()->startsWith("Could not save the reading for WT01.")) << c().error()->toStdString();
        } else {
            EXPECT_FALSE(c().error());
            EXPECT_TRUE(c().roster().contains("wt01"));
        }
        // Put WT01 back off the shift for the next case.
        QList<MachineMeterReading> kept;
        for (const auto& r : c().readings())
            if (r.machineId != "wt01") kept << r;
        c().readings = kept;
        c().bump();
    }
}

}  // namespace
