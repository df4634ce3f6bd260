// The excavator card, its truck rows and hour cells over the North Pit
// fixture (fake writer, fixed clock at 10:40, offscreen): the faces of the
// live cell, what the keys and taps start, the menu's entries, and the
// correction dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/components/cards/plan_bar.h"
#include "app/components/common/app_dialog.h"
#include "app/components/common/snackbar_host.h"
#include "app/components/common/status_pill.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/field_parts.h"
#include "app/components/shell/shell_menu.h"
#include "app/records/downtime.h"
#include "app/records/site_break.h"
#include "app/modules/logsheet/controllers/logsheet_fixture.h"
#include "app/modules/logsheet/views/card_rules.h"
#include "app/modules/logsheet/views/confirm_by_name.h"
#include "app/modules/logsheet/views/excavator_card.h"
#include "app/modules/logsheet/views/factor_chain.h"
#include "app/modules/logsheet/views/logsheet_slots.h"
#include "app/modules/logsheet/views/standing_look.h"
#include "app/modules/logsheet/views/hour_cells.h"
#include "app/modules/logsheet/views/logsheet_grid.h"
#include "app/modules/logsheet/views/logsheet_widgets.h"
#include "app/theme/button_colours.h"
#include "fakes/recording_card_flows.h"
#include "support/log_capture.h"
#include "support/themed_window.h"
#include "support/wait_for.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// Builds real cards and dialogs over a controller whose writes end in a fake writer, then presses,
// types and reads back texts, colours, geometry and recorded calls. A CardTest case sets the
// controller's lists by hand, calls bump() and settle(), and builds the card with show(); the card
// is handed its group, so after a change of hour or loads a test builds it again or passes the new
// group through takeGroup(). Outcomes are read from the writer, the flows' call list, the snackbar
// and the topmost dialog. The correction dialog's own cases need no controller and use a small
// struct that opens it directly.
const QString kDay = QStringLiteral("shift-day");

// Compares the channels one by one and ignores alpha. With the default tolerance a red of 100
// matches 112 but not 113.
bool near(const QColor& a, const QColor& b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Holds one card in one window over the fixture's controller. The window outlives the card in
// every path here, because the card is its child while card_ also owns it.
class CardTest : public LogsheetFixture {
public:
    void SetUp() override {
        LogsheetFixture::SetUp();
        // Two excavators and two trucks: dt01 works under ex01 in most cases, while ex02 and dt02
        // serve as the units that are missing from the hour.
        serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator),
                             machineOf("ex02", "EX02", MachineClass::excavator),
                             machineOf("dt01", "DT01", MachineClass::adt), machineOf("dt02", "DT02", MachineClass::adt)});
        serve(QList<Material>{materialOf("mat-coal", "Coal", 1)});
        // Opened after the machines and the material are served, so the sheet loads with them.
        open();
        // These two are shared state outside the fixture, so they are cleared before and after
        // each test; an hour opened in one test would otherwise show its controls in the next.
        logsheet_widgets::openedForBreak() = QSet<QString>{};
        logsheet_widgets::openedForCorrection() = std::nullopt;
    }
    void TearDown() override {
        // The card goes first, as its parent window would delete it too, and both go before the
        // base class takes down the controller the card points at.
        card_.reset();
        window_.reset();
        logsheet_widgets::openedForBreak() = QSet<QString>{};
        logsheet_widgets::openedForCorrection() = std::nullopt;
        LogsheetFixture::TearDown();
    }
    LogsheetController& c() { return *sheet_; }

    // ex01 with dt01 (loads at ten) and nothing else.
    void linesAtTen(int loads) {
        // Replaces the lines and the loads outright, so loads recorded earlier in the same test
        // disappear. Tests call it again to move the count up or down.
        const Instant ten = L(2026, 3, 5, 10);
        c().lines = QList<LogsheetLine>{line("line-1", kDay, L(2026, 3, 5, 9)), line("line-10", kDay, ten)};
        // The 09:00 hour has one load whatever the argument, which gives the elapsed-hour case
        // something to take off.
        QList<ProductionTransaction> rows{load("tx-1", kDay, L(2026, 3, 5, 9))};
        for (int i = 0; i < loads; ++i) {
            auto t = load(QStringLiteral("tx-10-%1").arg(i), kDay, ten);
            // Tied to the 10:00 line and numbered from 1, so with two loads here the next one
            // recorded must be number 3.
            t.lineId = "line-10";
            t.loadNumber = i + 1;
            rows << t;
        }
        c().tx = rows;
        // Assigning the lists is followed by bump() so that the views take the change, and
        // settle() lets them do so before the test looks.
        c().bump();
        settle();
    }
    // A 60-minute fatigue break from 10:00, every day.
    static SiteBreak fatigueAtTen() {
        // Minute 600 of the day is 10:00 and 60 minutes end it at 11:00; 127 is seven set bits,
        // one for each day of the week.
        SiteBreak b;
        b.id = "b-1";
        b.orgId = kOrg;
        b.siteId = kSite;
        b.startMinute = 600;
        b.minutes = 60;
        b.days = 127;
        return b;
    }
    // Looks among the cards of the selected hour, so a test moves the hour before asking. A
    // missing unit records a failure and returns an empty group, and the test runs on.
    ExcavatorGroup groupOf(const QString& unit) {
        for (const ExcavatorGroup& g : c().cardsFor(c().selectedHour()))
            if (g.excavator.id == unit) return g;
        ADD_FAILURE() << "no card for " << unit.toStdString();
        return {};
    }
    // Builds the card anew each time, so pointers into the previous card are dead afterwards and
    // controls must be looked up again.
    ExcavatorCard& show(const QString& unit = "ex01", FormFactor form = FormFactor::desktop, QSize size = {1440, 900},
                        Brightness b = Brightness::light) {
        card_.reset();
        // The window is kept while the size is the same, and brightness is not compared. A test
        // that changes the tone at one size has to reset card_ and window_ itself.
        if (!window_ || window_->window.size() != size) {
            window_.reset();
            window_ = std::make_unique<ThemedWindow>(size, b);
            // Owned by the window, so this pointer is good only as long as that window lives.
            snackbar_ = new SnackbarHost(&window_->window, scheduler_);
        }
        card_.reset(new ExcavatorCard({.controller = &c(), .group = groupOf(unit), .form = form, .flows = &flows_},
                                      &window_->window));
        // Desktop leaves 420 px beside the card, so a 1440 px window gives 1020; a 420 px phone
        // window gives 396.
        const int width = isDesktop(form) ? size.width() - 420 : size.width() - 24;
        card_->setGeometry(10, 10, width, 100);
        // Takes the larger of the two hints, so no row is squeezed below what it needs.
        card_->resize(width, std::max(card_->sizeHint().height(), card_->minimumSizeHint().height()));
        card_->show();
        settle();
        // The grid settles its form for the width it was given (the compact
        // one adds the hour strip); a page's layout follows, and so does this.
        card_->resize(width, std::max(card_->sizeHint().height(), card_->minimumSizeHint().height()));
        settle();
        return *card_;
    }
    // Null both when there is no card and when the card has no such child, so a test can assert
    // absence with it.
    template <class W = QWidget>
    W* find(const QString& key) {
        return card_ ? card_->findChild<W*>(key) : nullptr;
    }
    // Reads as an empty string when no snackbar is showing.
    QString snack() const {
        return snackbar_ && snackbar_->current() ? snackbar_->current()->text : QString();
    }
    QString snackTitle() const {
        return snackbar_ && snackbar_->current() ? snackbar_->current()->title : QString();
    }
    // Counts appended transactions of every kind: an undo or a correction adds one just as a load
    // does. Loads set by linesAtTen() never pass the writer and are not counted.
    int loadWrites() const {
        int n = 0;
        for (const auto& w : writer_->writes) n += w.op == "appendTransaction";
        return n;
    }
    // Null without an overlay, and also when the topmost one holds something other than an
    // AppDialog.
    AppDialog* dialog() {
        auto* layer = window_ ? OverlayLayer::topmost(&window_->window) : nullptr;
        return layer ? qobject_cast<AppDialog*>(layer->content()) : nullptr;
    }

    // Passed to the card by address. It notes each flow started as a text such as "block ex01",
    // and failNext makes a started flow fail with that message.
    fakes::RecordingCardFlows flows_;
    std::unique_ptr<ThemedWindow> window_;
    // Declared after window_, so it is also destroyed before it if TearDown() did not get that
    // far.
    std::unique_ptr<ExcavatorCard> card_;
    SnackbarHost* snackbar_ = nullptr;
};

TEST_F(CardTest, PlusByKeyboardRecordsLoadsNumberedOnFromTheHoursCount) {
    linesAtTen(2);
    show();
    auto* plus = find<QPushButton>("logsheet.plus.dt01");
    ASSERT_NE(plus, nullptr);
    plus->setFocus();
    for (int i = 0; i < 3; ++i) {
        // Sent to whatever holds the focus, not to the button: if a recorded load cost the +1 its
        // focus, the next press would go astray and the count would be short.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        settle();
    }
    qrd::testing::awaited(c().drainWrites());
    QList<qint64> numbers;
    // Hours are compared as points in time, so the zone a slot is kept in does not matter. A load
    // without a number would show up as -1.
    for (const auto& t : c().tx())
        if (t.hourSlot.msecsSinceEpoch() == L(2026, 3, 5, 10).msecsSinceEpoch() && t.kind == TransactionKind::load)
            numbers << t.loadNumber.value_or(-1);
    // Two loads were there and three presses follow, so the numbers run on to 5 without a gap or a
    // repeat.
    EXPECT_EQ(numbers, (QList<qint64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(loadWrites(), 3);
    EXPECT_EQ(c().selectedUnit(), std::optional<QString>("ex01")) << "a press focuses the card";
}

// Taking off has two ways: in the current hour the button appends a reversal at once, in an
// elapsed hour it opens the correction dialog. The table runs both and the state with nothing to
// take off.
TEST_F(CardTest, TheMinusButtonByHourAndLoads) {
    struct Case {
        const char* name;
        int loads;
        bool elapsed;
        bool enabled;
        QString tooltip;
    } cases[] = {
        {"nothing to take off", 0, false, false, "Nothing to take off"},
        {"the current hour undoes", 2, false, true, "Undo the last load"},
        {"an elapsed hour asks", 1, true, true, "Take one off — asks for a reason"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        linesAtTen(k.loads);
        // At 09:00 the count is that hour's single load, so the dialog below is preset to 1 - 1 =
        // 0.
        if (k.elapsed) c().goToHour(L(2026, 3, 5, 9));
        else c().goToHour(L(2026, 3, 5, 10));
        settle();
        show();
        auto* minus = find<QPushButton>("logsheet.undo.dt01");
        ASSERT_NE(minus, nullptr);
        EXPECT_EQ(minus->isEnabled(), k.enabled);
        EXPECT_EQ(minus->toolTip(), k.tooltip);
        // Its face: the error container, or when nothing is to take off the
        // theme's disabled fill like every button that cannot be pressed.
        const AppThemeData& t = AppThemeContext::of(minus);
        // Four pixels in from the left at half height is the button's fill, away from its rounded
        // corners and its sign.
        const QColor face = minus->grab().toImage().pixelColor(4, minus->height() / 2);
        EXPECT_EQ(face.rgba(), (k.enabled ? t.scheme.errorContainer : AppTheme::disabledFill(t)).rgba());
        auto* count = find("logsheet.count.dt01");
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count->toolTip(), "Double-click to correct");
        // A disabled button has shown its face and its tooltip; there is no press to follow.
        if (!k.enabled) continue;
        const int before = loadWrites();
        minus->click();
        settle();
        if (k.elapsed) {
            ASSERT_NE(dialog(), nullptr);
            EXPECT_EQ(dialog()->title(), "Correct DT01");
            EXPECT_EQ(dialog()->findChild<QLineEdit*>("logsheet.correct.value")->text(), "0") << "preset to one less";
            dialog()->dismiss();
            settle();
            EXPECT_EQ(loadWrites(), before) << "a cancelled correction changes nothing";
        } else {
            qrd::testing::awaited(c().drainWrites());
            // The undo is a write of its own: the load stays in the list and a reversal is
            // appended after it.
            EXPECT_EQ(loadWrites(), before + 1);
            EXPECT_EQ(c().tx().last().kind, TransactionKind::reversal);
        }
    }
}

TEST_F(CardTest, EnterOnTheCountCorrectsWithAReason) {
    linesAtTen(3);
    show();
    auto* count = find("logsheet.count.dt01");
    ASSERT_NE(count, nullptr);
    count->setFocus();
    // The count opens the dialog by Enter as well as by the double click its tooltip names.
    QTest::keyClick(count, Qt::Key_Return);
    ASSERT_NE(dialog(), nullptr);
    auto* value = dialog()->findChild<QLineEdit*>("logsheet.correct.value");
    ASSERT_TRUE(value->hasFocus());
    // Selects the old 3 first, so the typed 2 replaces it rather than making 32 or 23.
    QTest::keyClick(value, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(value, "2");
    auto* reason = dialog()->findChild<AppTextField*>("logsheet.reason");
    reason->editor()->setFocus();
    QTest::keyClicks(reason->editor(), "Counted twice");
    auto* save = dialog()->findChild<QPushButton*>("logsheet.reason.save");
    // Save needs both a changed count and a reason, and by now it has both.
    ASSERT_TRUE(save->isEnabled());
    save->setFocus();
    QTest::keyClick(save, Qt::Key_Space);
    settle();
    qrd::testing::awaited(c().drainWrites());
    const ProductionTransaction last = c().tx().last();
    EXPECT_EQ(last.kind, TransactionKind::correction);
    // The correction stores the difference, 2 - 3 = -1, not the new count.
    EXPECT_EQ(last.loads, -1);
    EXPECT_EQ(last.reason, std::optional<QString>("Counted twice"));
}

TEST_F(CardTest, ACaptureInAnHourThatStoppedTakingThemSaysWhy) {
    linesAtTen(1);
    show();
    // The shift is signed elsewhere after the card was built.
    auto shift = dayShift(ShiftStatus::approved);
    // The card is not built again by the test, so its buttons are still there and the press itself
    // has to ask whether the hour takes captures.
    c().shifts = QList<Shift>{shift, nightBefore()};
    c().bump();
    // The expected sentence comes from the controller, so the test holds whatever the wording is.
    const auto why = c().reasonFor(L(2026, 3, 5, 10));
    ASSERT_TRUE(why.has_value());
    for (const char* key : {"logsheet.plus.dt01", "logsheet.undo.dt01"}) {
        SCOPED_TRACE(key);
        // Cleared before each press, so the second button cannot pass on the first one's message.
        snackbar_->dismiss();
        const int before = loadWrites();
        find<QPushButton>(key)->click();
        settle();
        EXPECT_EQ(snack(), *why);
        EXPECT_EQ(loadWrites(), before);
        EXPECT_EQ(dialog(), nullptr);
    }
}

TEST_F(CardTest, AFailedFlowIsToldOnceAndAReportedOneIsOnlyLogged) {
    linesAtTen(0);
    show();
    // Starts capturing before the failure, since both halves of the test read the log.
    LogCapture log;
    flows_.failNext = "the picker could not open";
    find<QPushButton>("logsheet.truck.add.ex01")->click();
    settle();
    EXPECT_EQ(snackTitle(), logsheet_widgets::kFailureTitle);
    EXPECT_EQ(snack(), "the picker could not open");
    EXPECT_TRUE(log.lines().join('\n').contains("the picker could not open"));

    // Dismissed so that the check below sees whether the second failure raises a snackbar of its
    // own.
    snackbar_->dismiss();
    // Handed to fire() directly as a future that has already failed. The exception's type, not its
    // text, is what keeps it off the screen.
    logsheet_widgets::fire(&c(), failedFuture<void>(std::make_exception_ptr(
                                     logsheet_widgets::ReportedFailure("Could not record the load. offline"))));
    settle();
    EXPECT_FALSE(snackbar_->isShowing()) << "the controller told it already";
    EXPECT_TRUE(log.lines().join('\n').contains("Could not record the load. offline"));
}

TEST_F(CardTest, TheBreakFaceOpensTheHourInEveryCard) {
    linesAtTen(1);
    // The clock stands at 10:40, inside this break, so the selected hour is closed by it.
    c().siteBreaks = QList<SiteBreak>{fatigueAtTen()};
    c().bump();
    show();
    auto* face = find("logsheet.fatigue.dt01");
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->toolTip(), "Fatigue break -- tap to enable editing");
    // The break's face takes the place of the cell's controls; it does not lie over them.
    EXPECT_EQ(find("logsheet.plus.dt01"), nullptr);
    face->setFocus();
    QTest::keyClick(face, Qt::Key_Space);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->title(), "Capture in the fatigue break?");
    auto* go = dialog()->findChild<QPushButton*>("logsheet.break.open.confirm");
    ASSERT_NE(go, nullptr);
    QTest::keyClick(go, Qt::Key_Return);
    settle();
    // The key is made of the shift and the hour with no unit in it, so one confirmation opens that
    // hour for each card that looks it up.
    EXPECT_TRUE(logsheet_widgets::openedForBreak()().contains(card_rules::correctionKey(kDay, L(2026, 3, 5, 10))));
    // Searched for again without a call to show(): the card has to change its cell by itself.
    EXPECT_NE(find("logsheet.plus.dt01"), nullptr) << "the cell shows its controls";
}

// The dash of a truck that is not on the selected hour starts "put on": Tab
// reaches it between the row above's +1 and the add button, it draws a ring in
// primary while it holds the keyboard, and Space or Enter is its tap (a sentence
// instead once the hour stopped taking captures).
TEST_F(CardTest, TheDashCellTakesTheKeyboardInTheRowsOrder) {
    // The last case signs the shift after the card is built, so the dash is still there to press
    // but must answer with a sentence and start no flow.
    struct Case {
        const char* name;
        Qt::Key key;
        bool signedElsewhere;
        QStringList calls;
    };
    const QList<Case> cases{
        {"space", Qt::Key_Space, false, {"putOnHour ex01 dt02 10"}},
        {"enter", Qt::Key_Return, false, {"putOnHour ex01 dt02 10"}},
        {"hour closed", Qt::Key_Space, true, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        linesAtTen(1);
        // dt02 worked under ex01 at 09:00 only: a row with a dash at 10:00.
        c().lines.mutate([](QList<LogsheetLine>& all) { all << line("line-dt02", kDay, L(2026, 3, 5, 9), "ex01", "dt02"); });
        // Put back to the unsigned shift in each round, so a case does not depend on the order of
        // the table.
        c().shifts = QList<Shift>{dayShift(), nightBefore()};
        c().bump();
        settle();
        // The call list grows over the test, so it is emptied to let each case compare the whole
        // list.
        flows_.calls.clear();
        show();
        // The name is made of the excavator, the truck and the hour of the slot.
        auto* dash = find("logsheet.notonhour.ex01.dt02.10");
        ASSERT_NE(dash, nullptr);
        EXPECT_EQ(dash->focusPolicy(), Qt::StrongFocus);
        const QColor primary = AppThemeContext::scheme(dash).primary;
        // One pixel in at half height falls on the ring when it is drawn. The lambda grabs the
        // dash afresh at each call, so it follows the focus.
        const auto ringAt = [&] { return dash->grab().toImage().pixelColor(1, dash->height() / 2); };
        // The focus starts on the control before the dash, both to see the dash without its ring
        // and to let one Tab reach it.
        find<QPushButton>("logsheet.plus.dt01")->setFocus();
        EXPECT_FALSE(near(ringAt(), primary)) << "no ring without the keyboard";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), dash) << "Tab goes from the row above's +1 to the dash";
        EXPECT_TRUE(near(ringAt(), primary)) << "the focused dash draws its ring";
        QTest::keyClick(dash, Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), "logsheet.truck.add.ex01");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), dash) << "Shift+Tab comes back";

        // Signed after the focus checks and without a new card, as when someone else signs while
        // this card is open.
        if (k.signedElsewhere) {
            c().shifts = QList<Shift>{dayShift(ShiftStatus::approved), nightBefore()};
            c().bump();
        }
        snackbar_->dismiss();
        QTest::keyClick(dash, k.key);
        settle();
        EXPECT_EQ(flows_.calls, k.calls);
        if (k.signedElsewhere) {
            const auto why = c().reasonFor(L(2026, 3, 5, 10));
            ASSERT_TRUE(why.has_value());
            EXPECT_EQ(snack(), *why);
        } else {
            EXPECT_FALSE(snackbar_->isShowing());
        }
    }
}

TEST_F(CardTest, CellsOffTheLiveColumn) {
    linesAtTen(1);
    c().goToHour(L(2026, 3, 5, 10));
    show();
    // dt02 is under nobody: a dash with no action outside the selected column.
    auto* past = find("logsheet.notonhour.ex01.dt01.8");
    // dt01 has lines at 09:00 and 10:00 here, so its 08:00 cell is a dash.
    ASSERT_NE(past, nullptr);
    // An empty tooltip shows that the cell promises no action; dashes act in the selected column
    // alone.
    EXPECT_TRUE(past->toolTip().isEmpty());
    // An upcoming hour's head refuses with a sentence.
    auto* head = find<TapFace>("logsheet.hour.head.ex01.11");
    ASSERT_NE(head, nullptr);
    // At 10:40 the 11:00 hour has not begun, so the tap must leave the selected hour where it was.
    QTest::mouseClick(head, Qt::LeftButton);
    settle();
    EXPECT_EQ(snack(), "The shift has not reached 11–12 yet.");
    EXPECT_TRUE(LogsheetController::sameSlot(c().selectedHour(), L(2026, 3, 5, 10)));
    // A past head moves the sheet.
    QTest::mouseClick(find<TapFace>("logsheet.hour.head.ex01.9"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(LogsheetController::sameSlot(c().selectedHour(), L(2026, 3, 5, 9)));
}

// A card built anew gives the keyboard back to the control it was on, but
// never takes it from a dialog opened over it (an offline +1's confirmation).
TEST_F(CardTest, ACardBuiltAnewUnderAnOpenDialogLeavesItTheKeyboard) {
    linesAtTen(2);
    show();
    find<QPushButton>("logsheet.plus.dt01")->setFocus();
    settle();
    show();  // built anew with nothing else holding the keyboard
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), find<QPushButton>("logsheet.plus.dt01")) << "the +1 has it again";

    // Stands for a dialog opened over the card. Its answer is not read; the test is about which
    // widget holds the keyboard.
    QFuture<bool> asked = logsheet_widgets::confirmByName(&window_->window, QStringLiteral("Type its fleet number."),
                                                          QStringLiteral("EX01"), QStringLiteral("Remove EX01?"));
    settle();
    ASSERT_NE(dialog(), nullptr);
    // Remembered before the rebuild, so the check afterwards is for this very widget and not
    // merely for one inside the dialog.
    QWidget* typing = QApplication::focusWidget();
    ASSERT_TRUE(typing && dialog()->isAncestorOf(typing)) << "the dialog holds the keyboard";
    show();  // the card built anew under the dialog
    settle();
    EXPECT_EQ(QApplication::focusWidget(), typing) << "the dialog keeps the keyboard";
    // Typed into the focus widget, so the text arriving in the field proves the keyboard is really
    // there.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("EX01"));
    auto* field = dialog()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("EX01")) << "typing still lands in the dialog";
    dialog()->dismiss();
    settle();
}

TEST_F(CardTest, AltArrowsMoveTheSelectedHour) {
    linesAtTen(1);
    c().goToHour(L(2026, 3, 5, 10));
    show();
    find<QPushButton>("logsheet.plus.dt01")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
    settle();
    EXPECT_TRUE(LogsheetController::sameSlot(c().selectedHour(), L(2026, 3, 5, 9)));
    // Built again so that the card shows 09:00 as its live column, with a +1 there to take the
    // focus.
    show();
    find<QPushButton>("logsheet.plus.dt01")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::AltModifier);
    settle();
    EXPECT_TRUE(LogsheetController::sameSlot(c().selectedHour(), L(2026, 3, 5, 10)));
    show();
    find<QPushButton>("logsheet.plus.dt01")->setFocus();
    // From 10:00 one step right would be 11:00, which the clock has not reached: the hour stays
    // and the snackbar says why.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::AltModifier);
    settle();
    EXPECT_TRUE(LogsheetController::sameSlot(c().selectedHour(), L(2026, 3, 5, 10))) << "11:00 is not reached";
    EXPECT_EQ(snack(), "The shift has not reached 11–12 yet.");
}

TEST_F(CardTest, TheMenuEntriesFollowTheHour) {
    linesAtTen(1);
    show();
    auto entries = card_->menuEntries();
    QStringList values;
    // Flattens each entry to one text, with " (off)" for disabled and " !" for a dangerous one, so
    // a single comparison covers order, wording and state.
    for (const auto& e : entries) values << e.value + "=" + e.text + (e.enabled ? "" : " (off)") + (e.danger ? " !" : "");
    EXPECT_EQ(values, (QStringList{"hours=Edit hour meter…", "block=Set the block…",
                                   "remove=Remove EX01 and its 1 load… !"}))
        << "a load this hour: no change entry";
    for (const auto& e : entries) EXPECT_EQ(e.height, 48);

    // Picking an entry by keyboard runs its flow.
    auto* menu = find<QPushButton>("logsheet.excavator.menu.ex01");
    ASSERT_NE(menu, nullptr);
    menu->setFocus();
    QTest::keyClick(menu, Qt::Key_Space);
    ASSERT_NE(ShellMenu::openIn(&window_->window), nullptr);
    // The menu opens with its first entry current, so one Down goes from "hours" to "block".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The flow need not start within the key press, so it is waited for.
    ASSERT_TRUE(waitFor([&] { return !flows_.calls.isEmpty(); }));
    EXPECT_EQ(flows_.calls, QStringList{"block ex01"});
}

TEST_F(CardTest, AUnitNotOnTheHourHasItsEntriesDisabledWithTheirSentences) {
    // ex02 worked at 08:00 only.
    auto l = line("line-ex02", kDay, L(2026, 3, 5, 8), "ex02", "dt02");
    // The selected hour is 10:00 and neither line lies on it; ex02 still gets a card because it
    // worked earlier in the shift.
    c().lines = QList<LogsheetLine>{line("line-1", kDay, L(2026, 3, 5, 9)), l};
    c().bump();
    settle();
    show("ex02");
    QMap<QString, ShellMenuEntry> byValue;
    for (const auto& e : card_->menuEntries()) byValue[e.value] = e;
    // The hour meter can be edited whatever the selected hour; the two entries that act on the
    // hour's own line are the disabled ones.
    EXPECT_TRUE(byValue["hours"].enabled);
    EXPECT_FALSE(byValue["block"].enabled);
    EXPECT_EQ(byValue["block"].tooltip,
              "EX02 is not on this hour's sheet. Move the ruler to an hour it worked to answer the block there.");
    EXPECT_FALSE(byValue["remove"].enabled);
    EXPECT_EQ(byValue["remove"].tooltip,
              "EX02 is not on this hour's sheet. Move the ruler to an hour it worked to take it off there.");
    EXPECT_NE(find("logsheet.summary.ex02"), nullptr);
}

TEST_F(CardTest, TheHeaderTogglesTheSelectionAndItsOutline) {
    linesAtTen(1);
    show();
    auto* name = find<TapFace>("logsheet.unit.select.ex01");
    ASSERT_NE(name, nullptr);
    EXPECT_FALSE(card_->outlined());
    // The same name is tapped twice through one pointer, so the outline has to change on the
    // standing card.
    QTest::mouseClick(name, Qt::LeftButton);
    EXPECT_EQ(c().selectedUnit(), std::optional<QString>("ex01"));
    EXPECT_TRUE(card_->outlined());
    QTest::mouseClick(name, Qt::LeftButton);
    EXPECT_EQ(c().selectedUnit(), std::nullopt) << "a second tap clears it";
    EXPECT_FALSE(card_->outlined());
}

// Follows a rebuild in which the new card appears while the old one still exists, and checks that
// the keyboard returns to the control of the same name in the new card.
TEST_F(CardTest, FocusStaysOnTheSameControlWhenTheCardIsBuiltAgain) {
    linesAtTen(1);
    show();
    find<QPushButton>("logsheet.plus.dt01")->setFocus();
    settle();
    // Released and hidden, not deleted: hiding takes the focus from the old +1, and the old card
    // lives on while the new one is made.
    auto* old = card_.release();
    old->hide();
    card_.reset(new ExcavatorCard({.controller = &c(), .group = groupOf("ex01"), .flows = &flows_}, &window_->window));
    card_->setGeometry(10, 10, 1000, 520);
    card_->show();
    settle();
    // Deleted after the new card has settled, so its going must not disturb the focus again.
    delete old;
    settle();
    auto* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), "logsheet.plus.dt01");
    // The old card had a control of the same name, so the name alone would not tell which card has
    // the keyboard.
    EXPECT_TRUE(card_->isAncestorOf(focused));
}

// The keyboard the card gives back comes only from where Qt pushed it when
// the card's control went (here the next control of the window), never
// from a control the user went to since, in the window or in another card.
TEST_F(CardTest, ACardBuiltAgainLeavesTheKeyboardWhereTheUserTookIt) {
    linesAtTen(1);
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved on by the user" : "pushed on by Qt");
        show();
        // Two buttons outside the card: one for Qt to push the focus to, and another for the user
        // to choose in the second round.
        auto* elsewhere = new QPushButton(QStringLiteral("Elsewhere"), &window_->window);
        elsewhere->setObjectName(QStringLiteral("shell.elsewhere"));
        elsewhere->setGeometry(1200, 800, 100, 30);
        elsewhere->show();
        auto* further = new QPushButton(QStringLiteral("Further"), &window_->window);
        further->setObjectName(QStringLiteral("shell.further"));
        further->setGeometry(1200, 840, 100, 30);
        further->show();
        find<QPushButton>("logsheet.plus.dt01")->setFocus();
        settle();
        auto* old = card_.release();
        old->hide();  // Qt pushes the keyboard on to the next control
        settle();
        // Qt chooses the widget by the window's tab order, so the test reads the choice instead of
        // assuming it.
        QWidget* pushed = QApplication::focusWidget();
        ASSERT_TRUE(pushed && !old->isAncestorOf(pushed));
        if (moved) {
            // Takes whichever of the two buttons does not hold the focus, so the move is a real
            // one.
            QWidget* next = pushed == further ? elsewhere : further;
            next->setFocus();
            settle();
            pushed = next;
        }
        card_.reset(new ExcavatorCard({.controller = &c(), .group = groupOf("ex01"), .flows = &flows_}, &window_->window));
        card_->setGeometry(10, 10, 1000, 520);
        card_->show();
        settle();
        delete old;
        settle();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        if (moved) {
            EXPECT_EQ(focused, pushed) << "the control the user went to keeps it";
        } else {
            EXPECT_EQ(focused->objectName(), "logsheet.plus.dt01");
            EXPECT_TRUE(card_->isAncestorOf(focused));
        }
        // show() keeps a window of the same size, so these would otherwise still be there in the
        // next round as further focus targets.
        delete elsewhere;
        delete further;
    }
}

// What a person sees of a part, control by control: names, texts,
// tooltips, enabled state, styles and icons.
QStringList seen(QWidget* part) {
    QStringList out;
    // A missing part gives one marker entry, which no real part produces.
    if (!part) return {QStringLiteral("<none>")};
    QList<QWidget*> all{part};
    // The part comes first and its descendants follow in tree order, so two parts compare equal
    // only when they are built alike.
    all += part->findChildren<QWidget*>();
    for (QWidget* w : all) {
        // Visibility is taken relative to the part, so a hidden ancestor outside it does not empty
        // the list.
        if (!w->isVisibleTo(part) && w != part) continue;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        QString icon;
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            text = b->text();
            // Icons have no comparison of their own, so each is drawn at 16 px and its pixels are
            // hashed; equal pictures give equal numbers.
            const QImage image = b->icon().pixmap(16).toImage();
            icon = QString::number(qHashBits(image.constBits(), size_t(image.sizeInBytes())));
        }
        out << QStringList{QString::fromLatin1(w->metaObject()->className()), w->objectName(), text, w->toolTip(),
                           w->isEnabled() ? "on" : "off", w->styleSheet(), icon}
                   .join(u'|');
    }
    return out;
}

// A load taken, another, and every load taken off: the live cell and the
// hour's total take each change in place and show what a cell made anew
// shows; a total whose look changes (its first load) is made again.
TEST_F(CardTest, TheLiveCellAndTheHourTotalTakeEachLoadInPlace) {
    linesAtTen(0);
    show();
    auto* grid = find<StickyGrid>("logsheet.grid.ex01");
    ASSERT_NE(grid, nullptr);
    // The pointer turns null if the cell is deleted, so comparing it later shows whether the cell
    // was kept or replaced.
    QPointer<LiveCell> cell = find<LiveCell>("logsheet.live.dt01");
    ASSERT_TRUE(cell);
    // Focused once for the three steps: a replaced cell would lose the keyboard, which is checked
    // after each of them.
    find<QPushButton>("logsheet.plus.dt01")->setFocus();
    struct Step {
        const char* name;
        int loads;
        bool totalRemade;
    } steps[] = {{"a first load", 1, true}, {"a second", 2, false}, {"all taken off", 0, true}};
    for (const auto& k : steps) {
        SCOPED_TRACE(k.name);
        QPointer<QWidget> total = find("logsheet.hour_total.ex01.10");
        ASSERT_TRUE(total);
        // The grid counts the parts it makes. The difference over a step must be 1 when the total
        // is remade and 0 when the figures change in place, as from one load to two.
        const int made = grid->partsMade();
        linesAtTen(k.loads);
        // True says that the standing card could take the group; the test goes on only then.
        ASSERT_TRUE(card_->takeGroup(groupOf("ex01")));
        settle();
        EXPECT_EQ(find<LiveCell>("logsheet.live.dt01"), cell.data()) << "the same live cell";
        EXPECT_EQ(find("logsheet.hour_total.ex01.10") != total.data(), k.totalRemade);
        EXPECT_EQ(grid->partsMade() - made, k.totalRemade ? 1 : 0);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), "logsheet.plus.dt01") << "the keyboard stays";
        // Noted before the comparison card is built, so its making cannot influence what the
        // updated cell shows.
        const QStringList inPlace = seen(cell);
        const QStringList totalInPlace = seen(find("logsheet.hour_total.ex01.10"));
        // The same group on a card made anew.
        ExcavatorCard fresh({.controller = &c(), .group = groupOf("ex01"), .flows = &flows_}, &window_->window);
        // Given the same geometry, so a difference in the lists comes from the content and not
        // from another width. The card is local and gone before the next step.
        fresh.setGeometry(card_->geometry());
        fresh.show();
        settle();
        EXPECT_EQ(inPlace, seen(fresh.findChild<LiveCell*>("logsheet.live.dt01")));
        EXPECT_EQ(totalInPlace, seen(fresh.findChild<QWidget*>("logsheet.hour_total.ex01.10")));
        EXPECT_EQ(cell->findChild<QPushButton*>("logsheet.undo.dt01")->isEnabled(), k.loads > 0);
    }
}

TEST_F(CardTest, TheTruckRowsFactorLineShowsTheLinesFigureAndOpensTheChain) {
    linesAtTen(1);
    show();
    auto* line = find<TruckFactorLine>("logsheet.factor.ex01.dt01");
    ASSERT_NE(line, nullptr) << "the truck row carries its factor line";
    // Checked by its beginning and its end, so the number of decimals after 14.5 is left open.
    EXPECT_TRUE(line->figureText().startsWith("14.5")) << line->figureText().toStdString() << ": the line's own factor";
    EXPECT_TRUE(line->figureText().endsWith(" BCM/load")) << "the group has a material on the hour";
    EXPECT_TRUE(line->toolTip().endsWith("\nTap for the whole chain."));
    auto* name = find("logsheet.truck.name.dt01");
    ASSERT_NE(name, nullptr);
    // Both points are mapped into the card, so the line's top can be compared with the foot of the
    // name although their parents differ.
    EXPECT_GE(line->mapTo(card_.get(), QPoint(0, 0)).y(), name->mapTo(card_.get(), QPoint(0, name->height())).y())
        << "under the fleet number";
    line->setFocus();
    QTest::keyClick(line, Qt::Key_Return);
    settle();
    ASSERT_NE(dialog(), nullptr) << "Enter opens the chain";
    EXPECT_EQ(dialog()->title(), "What DT01's loads are booked at");
    auto* close = dialog()->findChild<QPushButton*>("logsheet.factor.close");
    ASSERT_NE(close, nullptr);
    QTest::keyClick(close, Qt::Key_Return);
    settle();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(loadWrites(), 0) << "the chain writes nothing";
}

TEST_F(CardTest, ThePagesCardCarriesTheUnitsTargetLineOnceThereIsAPlan) {
    linesAtTen(2);
    // This test makes its own window and leaves card_ empty, because the cards come from the
    // page's slots and not from show().
    window_ = std::make_unique<ThemedWindow>(QSize(1440, 900));
    SheetSlots pieces;
    // Fills in the functions the page uses to make and refresh a card, so the target line is
    // tested together with the card it sits on.
    fillCardSlots(pieces);
    auto cardOnPage = [&] {
        // The slot returns a bare pointer and the caller owns it; the window becomes its parent
        // just below, so each card has to go before window_ does.
        std::unique_ptr<QWidget> w(pieces.card(c(), groupOf("ex01"), FormFactor::desktop));
        w->setParent(&window_->window);
        w->setGeometry(10, 10, 1000, 600);
        w->show();
        settle();
        return w;
    };
    {
        // Scoped, so the card without a target line is gone before the plan is set and a second
        // one is made.
        auto w = cardOnPage();
        auto* target = w->findChild<QWidget*>("logsheet.target.ex01");
        ASSERT_NE(target, nullptr);
        // The widget exists without a plan but stays hidden, which is why presence and visibility
        // are checked apart.
        EXPECT_FALSE(target->isVisible()) << "no plan and no rate: no target line";
    }
    planned(c(), 240);
    auto w = cardOnPage();
    auto* target = w->findChild<QWidget*>("logsheet.target.ex01");
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->isVisible());
    EXPECT_NE(w->findChild<QWidget*>("logsheet.standing.ex01"), nullptr) << "its standing chip";
    auto* text = w->findChild<QLabel*>("logsheet.target.text.ex01");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains(" BCM this shift")) << text->text().toStdString();
    EXPECT_LT(target->mapTo(w.get(), QPoint(0, 0)).y(), w->findChild<QWidget*>("logsheet.truck.name.dt01")
                                                          ->mapTo(w.get(), QPoint(0, 0)).y())
        << "under the header, above the grid";

    // More loads on the card: the line takes the figures in place while its
    // standing stays, else it is made again; either way it reads as a line
    // made anew reads.
    for (int loads : {3, 4, 40}) {
        SCOPED_TRACE(loads);
        // Null once the line is deleted, so the comparison at the end of the round tells an update
        // in place from a new line.
        QPointer<QWidget> before = w->findChild<QWidget*>("logsheet.target.ex01");
        const auto standingOf = [](QWidget* card) {
            auto* chip = card->findChild<TagChip*>("logsheet.standing.ex01");
            return chip ? chip->text() : QString();
        };
        // Read before the loads change, to tell afterwards whether the standing moved.
        const QString standingBefore = standingOf(w.get());
        linesAtTen(loads);
        ASSERT_TRUE(pieces.refreshCard(w.get(), c(), groupOf("ex01"), FormFactor::desktop));
        settle();
        // A second card made from the same controller state serves as the expected result for the
        // refreshed one.
        auto fresh = cardOnPage();
        const auto textOf = [](QWidget* card) {
            auto* l = card->findChild<QLabel*>("logsheet.target.text.ex01");
            return l ? l->text() : QStringLiteral("<none>");
        };
        const auto barOf = [](QWidget* card) {
            // A card without a bar gives -1 as its actual figure, which sets it apart from a bar
            // standing at zero.
            auto* bar = card->findChild<PlanBar*>();
            return bar ? std::tuple(bar->options().actual, bar->options().planToNow, bar->options().plan)
                       : std::tuple(-1.0, std::optional<double>(), std::optional<double>());
        };
        EXPECT_EQ(textOf(w.get()), textOf(fresh.get()));
        EXPECT_EQ(barOf(w.get()), barOf(fresh.get()));
        // Whether the line should have been kept is worked out from the fresh card's standing, so
        // the test does not fix the load count at which the standing changes.
        const bool sameStanding = standingOf(fresh.get()) == standingBefore;
        EXPECT_EQ(w->findChild<QWidget*>("logsheet.target.ex01") == before.data(), sameStanding);
    }
}

// The hour's BCM takes its standing's accent: green on plan, amber close,
// danger red behind; muted without a target.
TEST_F(CardTest, TheHourTotalsTakeTheThreeStandingColours) {
    // Against a target of 100, 120 is on plan, 95 close and 40 behind. The last case repeats 40
    // without a target, so the missing target alone makes the figure muted.
    const struct {
        const char* name;
        double bcm;
        std::optional<double> target;
        PlanStanding standing;
    } cases[] = {
        {"on plan", 120, 100.0, PlanStanding::onPlan},
        {"close", 95, 100.0, PlanStanding::close},
        {"behind", 40, 100.0, PlanStanding::behind},
        {"no target", 40, std::nullopt, PlanStanding::none},
    };
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        AppTheme::applyToApplication(b);  // the grid's cells take the program's theme
        ThemedWindow window({400, 300}, b);
        const AppThemeData& t = AppThemeContext::of(&window.window);
        QList<QColor> accents;
        // Collected for the whole table first, as each figure is also checked against the colours
        // of the other standings.
        for (const auto& k : cases) accents << standingLook(&window.window, k.standing).accent;
        for (int i = 0; i < int(std::size(cases)); ++i) {
            const auto& k = cases[i];
            SCOPED_TRACE(std::string(k.name) + (b == Brightness::light ? " light" : " dark"));
            TotalCellParams p;
            p.loads = 8;
            p.bcm = k.bcm;
            p.target = k.target;
            QWidget* cell = totalCell(p);
            // Parented after it is made; the deletion at the end of the round keeps the next cell
            // from lying over it.
            cell->setParent(&window.window);
            cell->setGeometry(10, 10, 104, 48);
            cell->show();
            QCoreApplication::processEvents();
            auto* bcm = cell->findChild<QLabel*>("logsheet.hour_total.bcm");
            ASSERT_NE(bcm, nullptr);
            const QImage img = bcm->grab().toImage();
            // Counts the pixels within 10 per channel of the given ink. Smoothed letter edges
            // blend into the background, so just the cores of the strokes match, and a handful is
            // enough.
            auto inked = [&](const QColor& ink) {
                int n = 0;
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x) n += near(img.pixelColor(x, y), ink, 10);
                return n;
            };
            EXPECT_GT(inked(accents[i]), 4) << "the figure in its standing's colour";
            for (int j = 0; j < int(std::size(cases)); ++j) {
                // Two standings may share an accent, and then finding that colour is no mistake.
                if (j == i || accents[j] == accents[i]) continue;
                EXPECT_EQ(inked(accents[j]), 0) << "not in " << cases[j].name;
            }
            if (k.standing == PlanStanding::none) {
                EXPECT_EQ(accents[i], t.scheme.onSurfaceVariant);
            }
            delete cell;
        }
    }
    // The theme belongs to the whole application, so the light one is put back for the tests that
    // follow.
    AppTheme::applyToApplication(Brightness::light);
}

// ---- the correction dialog ---------------------------------------------------------------

struct CorrectionDialog {
    // Made before the dialog is asked for, since the dialog opens as an overlay in it.
    ThemedWindow window;
    // Holds the change in loads with its reason, or nothing when the dialog is dismissed.
    QFuture<std::optional<logsheet_widgets::Correction>> answer;
    AppDialog* dialog = nullptr;
    // onRecord is the count the change is measured from; start is the value the field opens with,
    // and without it the field opens at the count.
    explicit CorrectionDialog(qint64 onRecord, std::optional<qint64> start = std::nullopt, QSize size = {1000, 800})
        : window(size) {
        answer = logsheet_widgets::askCorrection(&window.window, onRecord, "AD01", start);
        // Read straight after the call: the overlay is already up by then, and its content is the
        // dialog.
        dialog = qobject_cast<AppDialog*>(OverlayLayer::topmost(&window.window)->content());
        QCoreApplication::processEvents();
    }
    template <class W = QWidget>
    W* find(const char* key) {
        return dialog->findChild<W*>(key);
    }
    QLabel* status() { return find<QLabel>("logsheet.correct.status"); }
    QLineEdit* value() { return find<QLineEdit>("logsheet.correct.value"); }
    QPushButton* save() { return find<QPushButton>("logsheet.reason.save"); }
};

TEST(CorrectionDialogView, LettersRestoreTheValueAndTheStatusFollows) {
    CorrectionDialog d(4);
    EXPECT_EQ(d.dialog->title(), "Correct AD01");
    EXPECT_EQ(d.value()->text(), "4");
    EXPECT_EQ(d.status()->text(), "No change.");
    EXPECT_FALSE(d.save()->isEnabled());
    // The caret goes to the end, so the letter would read "4x" if it were let in.
    QTest::keyClick(d.value(), Qt::Key_End);
    QTest::keyClicks(d.value(), "x");
    EXPECT_EQ(d.value()->text(), "4") << "letters restore the value";
    // From 4 to 5, so the status speaks of +1, the distance from the count on record.
    d.find<QPushButton>("logsheet.correct.plus")->click();
    EXPECT_EQ(d.status()->text(), "Correction: +1 load");
    EXPECT_EQ(d.status()->palette().color(QPalette::WindowText), AppThemeContext::of(&d.window.window).colors.good);
    EXPECT_FALSE(d.save()->isEnabled()) << "a blank reason";
    auto* reason = d.find<AppTextField>("logsheet.reason");
    reason->editor()->setFocus();
    QTest::keyClicks(reason->editor(), "  ");
    EXPECT_FALSE(d.save()->isEnabled()) << "blanks are no reason";
    QTest::keyClicks(reason->editor(), "Missed one");
    EXPECT_TRUE(d.save()->isEnabled());
    // Back at 4 the change is zero, and Save goes off again although the reason is still filled
    // in.
    d.find<QPushButton>("logsheet.correct.minus")->click();
    EXPECT_EQ(d.status()->text(), "No change.");
    EXPECT_FALSE(d.save()->isEnabled()) << "back to the count";
    d.find<QPushButton>("logsheet.correct.plus")->click();
    d.save()->click();
    ASSERT_TRUE(waitFor(d.answer));
    // The answer is the difference and the reason: 5 against 4 on record gives 1.
    EXPECT_EQ(d.answer.result(), (std::optional<logsheet_widgets::Correction>{{1, "Missed one"}}));
    d.window.grab("correction_dialog.png");
}

TEST(CorrectionDialogView, SetToZeroAndItsPlace) {
    struct Case {
        // The window's width. At 1000 px the zero button fits at the end of the stepper's row; at
        // 300 px it has to go under it.
        int window;
        bool beside;
    } cases[] = {{1000, true}, {300, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.window);
        CorrectionDialog d(3, std::nullopt, QSize(k.window, 700));
        auto* zero = d.find<QPushButton>("logsheet.correct.zero");
        auto* plus = d.find<QPushButton>("logsheet.correct.plus");
        // The middle of the zero button, in the dialog's coordinates, must lie within the height
        // of the plus button for the two to share a row.
        const int zeroMiddle = zero->mapTo(d.dialog, QPoint(0, zero->height() / 2)).y();
        const int plusTop = plus->mapTo(d.dialog, QPoint()).y();
        if (k.beside) {
            EXPECT_GE(zeroMiddle, plusTop);
            EXPECT_LE(zeroMiddle, plusTop + plus->height()) << "at the row's end";
        } else {
            EXPECT_GE(zero->mapTo(d.dialog, QPoint()).y(), plusTop + plus->height()) << "below the row under 278 px";
        }
        zero->click();
        EXPECT_EQ(d.value()->text(), "0");
        EXPECT_FALSE(zero->isEnabled());
        // Zero is the lowest count, so nothing is left for either button to do.
        EXPECT_FALSE(d.find<QPushButton>("logsheet.correct.minus")->isEnabled());
        // 0 against 3 on record gives -3, written with the typographic minus sign U+2212 and not a
        // hyphen.
        EXPECT_EQ(d.status()->text(), "Correction: " + QString(QChar(0x2212)) + "3 loads · none of them stand");
        d.dialog->dismiss();
        ASSERT_TRUE(waitFor(d.answer));
        // Dismissing gives no correction even though the value had been changed to 0.
        EXPECT_EQ(d.answer.result(), std::nullopt);
    }
}

TEST(CorrectionDialogView, PresetsAreHeld) {
    // The field keeps to 0 to 999, for its preset as for typing: 1500 opens as 999, -4 as 0, and a
    // typed 1200 ends as 999.
    for (const auto& [start, shown] : {std::pair<qint64, QString>{1500, "999"}, std::pair<qint64, QString>{-4, "0"}}) {
        CorrectionDialog d(4, start);
        EXPECT_EQ(d.value()->text(), shown);
        QTest::keyClick(d.value(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(d.value(), "1200");
        EXPECT_EQ(d.value()->text(), "999");
        d.dialog->dismiss();
    }
}

// ---- what a person sees -------------------------------------------------------------------

TEST_F(CardTest, TheGridAsItLooksInLightAndDark) {
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        const char* tone = b == Brightness::light ? "light" : "dark";
        SCOPED_TRACE(tone);
        // Both tones use the same size, and show() would keep the old window, so card and window
        // are dropped here before the theme changes.
        card_.reset();
        window_.reset();
        AppTheme::applyToApplication(b);
        linesAtTen(2);
        c().goToHour(L(2026, 3, 5, 10));
        c().selectTruck(QStringLiteral("dt01"));
        // The end of the light round leaves the unit selected; clearing it here lets the dark
        // round start without the outline.
        c().selectUnit(std::nullopt);
        show("ex01", FormFactor::desktop, {1440, 900}, b);
        const AppThemeData& t = AppThemeContext::of(card_.get());
        // The whole window is grabbed, not single widgets, so a sampled point has whatever really
        // lies over or behind it.
        QImage shot = window_->window.grab().toImage();
        // Holds shot by reference, so after the second grab the same lambda reads the new picture.
        auto at = [&](QWidget* w, QPoint p) { return shot.pixelColor(w->mapTo(&window_->window, p)); };
        auto* plus = find<QPushButton>("logsheet.plus.dt01");
        ASSERT_NE(plus, nullptr);
        EXPECT_TRUE(near(at(plus, {6, plus->height() / 2}), t.scheme.primary))
            << "+1 in primary: " << at(plus, {6, plus->height() / 2}).name().toStdString() << " against "
            << t.scheme.primary.name().toStdString() << " at " << plus->mapTo(&window_->window, QPoint(6, 0)).x() << ","
            << plus->mapTo(&window_->window, QPoint(6, plus->height() / 2)).y() << " size " << plus->width() << "x"
            << plus->height() << " cell " << plus->parentWidget()->width();
        EXPECT_EQ(find("logsheet.hour.head.ex01.10")->parentWidget()->width(), 104) << "the live column";
        EXPECT_EQ(find("logsheet.hour.head.ex01.9")->parentWidget()->width(), 52);
        auto* name = find("logsheet.truck.name.dt01");
        ASSERT_NE(name, nullptr);
        // Three pixels left of the name is the row's own background, where the selected truck's
        // tint shows.
        EXPECT_TRUE(near(at(name, {-3, name->height() / 2}), t.colors.infoContainer)) << "the selection tint";
        auto* hatched = find("logsheet.hatched");
        ASSERT_NE(hatched, nullptr) << "an upcoming hour is hatched";
        QSet<QRgb> colours;
        const QImage cell = hatched->grab().toImage();
        // Walks across the middle of the cell at every second pixel; a plain fill would give a
        // single colour.
        for (int x = 0; x < cell.width(); x += 2) colours.insert(cell.pixel(x, cell.height() / 2));
        EXPECT_GT(colours.size(), 1) << "hatch lines over the fill";
        c().selectUnit(QStringLiteral("ex01"));
        settle();
        // Grabbed again because the outline appears only after the unit is selected.
        shot = window_->window.grab().toImage();
        EXPECT_TRUE(near(at(card_.get(), {1, card_->height() / 2}), t.scheme.onSurface)) << "the on-surface outline";
        window_->grab(QStringLiteral("excavator_card_1440x900_%1.png").arg(tone));
        // The compact grid: a unit not on the hour folds.
        auto l = line("line-ex02", kDay, L(2026, 3, 5, 8), "ex02", "dt02");
        // Added to the lines already there. The next round's linesAtTen() replaces the list, so
        // this line does not carry over.
        c().lines.mutate([&](QList<LogsheetLine>& all) { all << l; });
        c().bump();
        card_.reset();
        window_.reset();
        // ex02 worked at 08:00 and not at 10:00, which is what folds its card in the compact form.
        show("ex02", FormFactor::mobile, {420, 860}, b);
        EXPECT_TRUE(card_->folded());
        EXPECT_NE(find("logsheet.folded.ex02"), nullptr);
        window_->grab(QStringLiteral("excavator_card_folded_420x860_%1.png").arg(tone));
        show("ex01", FormFactor::mobile, {420, 860}, b);
        EXPECT_NE(find("logsheet.hour.strip.ex01"), nullptr) << "the compact grid's hour strip";
        {
            auto* live = find("logsheet.live.dt01");
            auto* narrowPlus = find<QPushButton>("logsheet.plus.dt01");
            ASSERT_NE(live, nullptr);
            ASSERT_NE(narrowPlus, nullptr);
            // Cell and button are both mapped into the card, so one rectangle can be tested for
            // lying inside the other.
            const QRect cell(live->mapTo(card_.get(), QPoint(0, 0)), live->size());
            const QRect button(narrowPlus->mapTo(card_.get(), QPoint(0, 0)), narrowPlus->size());
            EXPECT_TRUE(cell.contains(button)) << "+1 whole inside its cell";
            EXPECT_TRUE(card_->rect().contains(cell)) << "the live cell whole inside the card";
            auto* add = find<QPushButton>("logsheet.truck.add.ex01");
            ASSERT_NE(add, nullptr);
            // A button narrower or lower than its size hint would cut its words, so the hint is
            // the least it may get.
            EXPECT_GE(add->width(), add->sizeHint().width()) << "the add button shows its words";
            EXPECT_GE(add->height(), add->sizeHint().height());
            EXPECT_TRUE(card_->rect().contains(QRect(add->mapTo(card_.get(), QPoint(0, 0)), add->size())));
        }
        window_->grab(QStringLiteral("excavator_card_420x860_%1.png").arg(tone));
    }
    AppTheme::applyToApplication(Brightness::light);
}

// The fatigue hour, a stop holding the unit while it loads, and the
// tablet's width, as a person sees them.
TEST_F(CardTest, TheFatigueHourTheConflictNoticeAndTheTabletWidthAsTheyLook) {
    const SiteBreak fatigue = fatigueAtTen();
    // An engineering stop on ex01 with no end given here. It begins 300 seconds into the hour, at
    // 10:05, so it holds the unit in the same hour as the two loads.
    Downtime stop;
    stop.id = "d-1";
    stop.orgId = kOrg;
    stop.siteId = kSite;
    stop.shiftId = kDay;
    stop.machineId = QStringLiteral("ex01");
    stop.category = DowntimeCategory::engineering;
    stop.description = QStringLiteral("Hose burst");
    stop.stoppedAt = L(2026, 3, 5, 10).addSecs(300).toUtc();
    stop.capturedBy = kClerk;
    stop.capturedAt = stop.stoppedAt;
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        const QString tone = b == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        SCOPED_TRACE(tone.toStdString());
        card_.reset();
        window_.reset();
        AppTheme::applyToApplication(b);
        linesAtTen(2);
        // Break and stop are set afresh in each round, so the dark round does not begin with what
        // the light one left.
        c().siteBreaks = QList<SiteBreak>{fatigue};
        c().downtime = QList<Downtime>{};
        c().bump();
        show("ex01", FormFactor::desktop, {1440, 900}, b);
        auto* face = find("logsheet.fatigue.dt01");
        ASSERT_NE(face, nullptr) << "the break closes the hour";
        EXPECT_GE(face->height(), 32);
        window_->grab(QStringLiteral("excavator_card_fatigue_1440x900_%1.png").arg(tone));

        // The break is taken away before the stop is set, because its face would otherwise stand
        // in the cell in place of the loads.
        c().siteBreaks = QList<SiteBreak>{};
        c().downtime = QList<Downtime>{stop};
        c().bump();
        // Same size and same tone, so the window is kept and only the card is made again.
        show("ex01", FormFactor::desktop, {1440, 900}, b);
        auto* notice = find("logsheet.contested.notice.ex01");
        ASSERT_NE(notice, nullptr) << "loads while a stop holds the unit";
        EXPECT_TRUE(notice->isVisible());
        window_->grab(QStringLiteral("excavator_card_conflict_1440x900_%1.png").arg(tone));

        c().downtime = QList<Downtime>{};
        c().bump();
        // Dropped by hand before the tablet's card, so that nothing of the desktop window remains.
        card_.reset();
        window_.reset();
        show("ex01", FormFactor::tablet, {1024, 768}, b);
        auto* plus = find<QPushButton>("logsheet.plus.dt01");
        ASSERT_NE(plus, nullptr);
        auto* live = find("logsheet.live.dt01");
        const QRect inCard(plus->mapTo(card_.get(), QPoint(0, 0)), plus->size());
        EXPECT_TRUE(card_->rect().contains(inCard)) << "+1 lies inside the card";
        // The foot of the +1 is mapped into the live cell, and it may not lie lower than the
        // cell's own height.
        EXPECT_LE(plus->mapTo(live, QPoint(0, plus->height())).y(), live->height()) << "+1 is not cut at the row's foot";
        window_->grab(QStringLiteral("excavator_card_1024x768_%1.png").arg(tone));
    }
    // Puts the application's light theme back for whatever test runs next.
    AppTheme::applyToApplication(Brightness::light);
}

}  // namespace
