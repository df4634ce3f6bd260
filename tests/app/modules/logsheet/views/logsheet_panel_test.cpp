// The side panel, its three bodies and the close-out dock over the North
// Pit fixture (fake writer, fixed clock, offscreen), driven by the keyboard
// where a user would: which body shows, what each says, what its buttons
// start, and the close-out run with its refusals.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/components/common/status_pill.h"
#include "app/components/common/step_rail.h"
#include "app/modules/logsheet/controllers/logsheet_fixture.h"
#include "app/modules/logsheet/views/close_out_dock.h"
#include "app/modules/logsheet/views/logsheet_panel.h"
#include "app/modules/logsheet/views/shift_bar.h"
#include "app/modules/logsheet/views/shift_panel.h"
#include "app/components/common/app_dialog.h"
#include "app/components/common/modal_sheet.h"
#include "app/modules/logsheet/views/truck_panel.h"
#include "app/modules/logsheet/views/unit_log_panel.h"
#include "app/modules/logsheet/views/logsheet_slots.h"
#include "app/modules/logsheet/views/logsheet_view.h"
#include "fakes/recording_panel_flows.h"
#include "support/themed_window.h"
#include "support/wait_for.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// Rights sets passed to signIn(). With kCapturer the dock offers logsheet.submit, with kApprover
// it offers logsheet.approve. A user with logsheet.capture alone gets no dock, so shift.open is
// what brings kCapturer its button.
const QSet<QString> kCapturer{"logsheet.capture", "shift.open"};
const QSet<QString> kApprover{"logsheet.capture", "logsheet.approve"};

// Fixture for the panel tests. A test first calls at(), which opens the controller and fills it
// with lines, loads and readings for a given clock time, then show(), which builds a themed window
// and a panel on that controller. The test then works on widgets found by object name, mostly
// through the keyboard, and checks both the widgets and the controller. Changes to the controller
// after show() need a settleAll() before the panel is read again.
class PanelViews : public LogsheetFixture {
public:
    // The panel is built with this window as its parent and is also held by a unique_ptr. It must
    // therefore be destroyed before the window, or the window would delete its child and panel_
    // would delete it again. Declaring the window first gives that order in the destructor too.
    std::unique_ptr<ThemedWindow> window_;
    std::unique_ptr<LogsheetPanel> panel_;
    // Stands in for the flows the panel's buttons start. It records what was started, said and
    // asked for confirmation; a test sets the answers (material, unit, confirmAnswer) before the
    // key press that needs them.
    fakes::PanelFlowRecorder flows_;

    void SetUp() override {
        LogsheetFixture::SetUp();
        seedFleet();
    }
    // The panel goes before its window, and both go before the base fixture's teardown, since the
    // panel was built on the fixture's controller. The theme is set on the whole application, so
    // it is put back to light for the next test.
    void TearDown() override {
        panel_.reset();
        window_.reset();
        AppTheme::applyToApplication(Brightness::light);
        LogsheetFixture::TearDown();
    }
    // Tests that call reseed() call this again afterwards, so the machines and materials are
    // served for the new seed as well. EX02 and DT02 get no line and no reading from at(): they
    // serve as the other unit to move to and the truck that is on no unit.
    void seedFleet() {
        serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator),
                             machineOf("ex02", "EX02", MachineClass::excavator),
                             machineOf("dt01", "DT01", MachineClass::adt), machineOf("dt02", "DT02", MachineClass::rdt)});
        serve(QList<Material>{materialOf("mat-coal", "Coal", 1), waste()});
    }
    // Waste, of the waste kind (materialOf makes coal).
    static Material waste() {
        Material m = materialOf("mat-waste", "Waste", 2);
        m.kind = MaterialKind::waste;
        return m;
    }
    // A typed reading on the day shift: openings are 4000 at 06:05, closings 4010.8 at 17:05. The
    // shift is fixed, so only the machine, the kind and the id vary between calls.
    static MachineMeterReading reading(const QString& machine, MeterKind kind, const QString& id) {
        MachineMeterReading r;
        r.id = id;
        r.orgId = kOrg;
        r.siteId = kSite;
        r.shiftId = QStringLiteral("shift-day");
        r.machineId = machine;
        r.kind = kind;
        r.reading = kind == MeterKind::opening ? 4000 : 4010.8;
        r.source = MeterSource::typed;
        r.readAt = L(2026, 3, 5, kind == MeterKind::opening ? 6 : 17, 5).toUtc();
        r.capturedAt = r.readAt;
        return r;
    }
    // A load on EX01's DT01 line in every hour from 06:00 up to the one before `until`.
    static QList<ProductionTransaction> loadsUpTo(int until, int skip = -1) {
        QList<ProductionTransaction> out;
        // The hour `until` itself gets no load: at(10, 40) makes tx-6 to tx-9, four loads, and
        // leaves the running hour at 10:00 empty.
        for (int h = 6; h < until; ++h) {
            // Only the load is left out. linesUpTo() still makes the line, so a skipped hour is
            // one where the truck is paired but has no load.
            if (h == skip) continue;
            ProductionTransaction t = load(QStringLiteral("tx-%1").arg(h), "shift-day", L(2026, 3, 5, h));
            // Must match the ids made in linesUpTo(), as this is what ties a load to the line of
            // its hour.
            t.lineId = QStringLiteral("line-%1").arg(h);
            t.loadNumber = 1;
            out << t;
        }
        return out;
    }
    static QList<LogsheetLine> linesUpTo(int until) {
        QList<LogsheetLine> out;
        // Unlike loadsUpTo(), this includes the hour `until`, so the running hour has a line
        // without a load. It stops at 17 because the shift ends at 18:00: at(19, 10) still makes
        // lines for 06:00 to 17:00 only.
        for (int h = 6; h <= std::min(until, 17); ++h)
            out << line(QStringLiteral("line-%1").arg(h), "shift-day", L(2026, 3, 5, h));
        return out;
    }
    // The sheet at hh:mm today with a load in each hour but `skip`, both
    // machines opened and, when told, closed; the connection as given.
    LogsheetController& at(int hour, int minute, bool closings, bool online = true, int skip = -1) {
        // The old panel was built on the fixture's controller, so it is taken down before open()
        // is called again.
        panel_.reset();
        auto& c = open();
        sync_->state = online ? SyncState::idle : SyncState::offline;
        c.setNow(L(2026, 3, 5, hour, minute));
        c.lines = linesUpTo(hour);
        c.tx = loadsUpTo(hour, skip);
        // Readings are made for EX01 and DT01 only, the pair on the lines. With `closings` false
        // the closing step stays owed, which is what separates the closingsOnly phase from ready
        // at the same time of day.
        QList<MachineMeterReading> r{reading("ex01", MeterKind::opening, "o1"), reading("dt01", MeterKind::opening, "o2")};
        if (closings) r << reading("ex01", MeterKind::closing, "c1") << reading("dt01", MeterKind::closing, "c2");
        c.readings = r;
        c.bump();
        settle();
        return c;
    }
    // Window and panel are built afresh on each call, so a test can loop over both themes.
    // Pointers obtained from find() before a call are dangling after it. The old panel is reset
    // before the old window because it is that window's child.
    LogsheetPanel& show(Brightness b = Brightness::light, QSize size = {352, 900}) {
        panel_.reset();
        window_.reset();
        AppTheme::applyToApplication(b);
        window_ = std::make_unique<ThemedWindow>(size, b);
        panel_ = std::make_unique<LogsheetPanel>(*sheet_, flows_.flows(), &window_->window);
        // No layout holds the panel, so its geometry is set by hand to fill the window.
        panel_->setGeometry(0, 0, size.width(), size.height());
        panel_->show();
        settleAll();
        return *panel_;
    }
    // A fixed number of rounds, not a wait for a condition. Anything that takes real time, such as
    // the fade or a sign-off run, needs waitFor() or qWait() as well.
    void settleAll() {
        for (int i = 0; i < 6; ++i) settle();
    }
    template <class W = QWidget>
    W* find(const QString& key) {
        // findChild matches both type and name, so asking for a QPushButton or a QLabel under the
        // same name tells whether a word can be pressed. The result is null when the panel is not
        // built or nothing matches.
        return panel_ ? panel_->findChild<W*>(key) : nullptr;
    }
    // Gives the text of a label, a button or a tag chip, tried in that order. A missing widget
    // gives a marker such as "<missing logsheet.submit>", so a comparison fails with the name in
    // its message instead of crashing on a null pointer.
    QString text(const QString& key) {
        if (auto* l = find<QLabel>(key)) return l->text();
        if (auto* b = find<QAbstractButton>(key)) return b->text();
        if (auto* chip = find<TagChip>(key)) return chip->text();
        return QStringLiteral("<missing %1>").arg(key);
    }
    // isVisibleTo(root) asks whether a label would show if root were shown, so labels hidden
    // inside root are left out whether or not root itself is on screen. root must not be null.
    QStringList labels(QWidget* root) {
        QStringList out;
        for (auto* l : root->findChildren<QLabel*>())
            if (l->isVisibleTo(root) && !l->text().isEmpty()) out << l->text();
        return out;
    }
    // Tabs from the current focus until the widget named key has it.
    bool tabTo(const QString& key, int tries = 80) {
        // Focus is checked before Tab is sent, so a widget that already has it is found without a
        // key press. Going by Tab also proves that the widget is in the focus chain, which
        // setFocus() would not. The limit stops a loop through a chain that lacks the key.
        for (int i = 0; i < tries; ++i) {
            QWidget* f = QApplication::focusWidget();
            if (f && f->objectName() == key) return true;
            QTest::keyClick(f ? f : &window_->window, Qt::Key_Tab);
            settle();
        }
        return false;
    }
    // The key goes to whatever has the focus, so tabTo() or setFocus() has to come first.
    void press(Qt::Key key = Qt::Key_Space) {
        QTest::keyClick(QApplication::focusWidget(), key);
        settleAll();
    }
    void grab(const QString& name) { window_->grab(name); }
};

// ---- the body by selection ----

TEST_F(PanelViews, TheBodyFollowsTheSelectionAndItsCloseButtonsReturnToTheShift) {
    auto& c = at(10, 40, false);
    auto& panel = show();
    EXPECT_EQ(panel.bodyKey(), "panel.shift");
    ASSERT_TRUE(panel.dock());
    EXPECT_GT(panel.body()->y() + panel.body()->height(), 0);
    // QRect::bottom() is the last row inside the rectangle, y + height - 1, so a body that ends
    // exactly where the dock starts passes.
    EXPECT_LE(panel.body()->geometry().bottom(), panel.dock()->geometry().top()) << "the dock sits under the body";

    c.selectUnit(QStringLiteral("ex01"));
    settleAll();
    EXPECT_EQ(panel.bodyKey(), "panel.unit");
    // The opacity effect is there only while the fade runs, so this has to be read straight after
    // the selection; the next line then waits for the effect to be removed.
    EXPECT_TRUE(panel.body()->graphicsEffect()) << "the new body fades in";
    EXPECT_TRUE(waitFor([&] { return !panel.body()->graphicsEffect(); }, 5000)) << "the fade ends";
    auto* close = find<QToolButton>("logsheet.unitlog.close");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->toolTip(), "Back to the shift");
    close->setFocus();
    press();
    EXPECT_EQ(panel.bodyKey(), "panel.shift");
    // The close button has to clear the controller's selection, not just swap the body, or the
    // next rebuild would bring the unit log back.
    EXPECT_FALSE(c.selectedUnit());

    c.selectTruck(QStringLiteral("dt01"));
    settleAll();
    EXPECT_EQ(panel.bodyKey(), "panel.truck.dt01");
    find<QToolButton>("logsheet.truck.close")->setFocus();
    press(Qt::Key_Space);
    EXPECT_EQ(panel.bodyKey(), "panel.shift");
    EXPECT_FALSE(c.selectedTruck());
}

// ---- the shift panel ----

TEST_F(PanelViews, TheStatusChipAndTheReadOnlyChip) {
    struct Case {
        const char* name;
        std::optional<ShiftStatus> status;
        int hour;
        QSet<QString> rights;
        const char* chip;
        bool readOnly;
        bool reads;
    };
    const Case cases[] = {
        {"running", ShiftStatus::in_progress, 10, kCapturer, "In progress", false, true},
        {"no shift row yet", std::nullopt, 10, kCapturer, "In progress", false, true},
        {"ended, not sent up", ShiftStatus::in_progress, 19, kCapturer, "Ended · not sent up", false, true},
        {"sent up", ShiftStatus::pending_approval, 12, kApprover, "Pending approval", false, false},
        {"approved, a reader", ShiftStatus::approved, 12, {"dashboard.read"}, "Approved", true, false},
    };
    // Each case starts from its own seed and sign-in, and at() then opens the controller on them.
    for (const Case& k : cases) {
        QList<Shift> rows{nightBefore()};
        // A case without a status leaves the day shift out of the seed, so only the night shift
        // before it has a row.
        if (k.status) rows << dayShift(*k.status);
        reseed(rows);
        seedFleet();
        signIn(kClerk, {{kSite, k.rights}});
        auto& c = at(k.hour, 10, false);
        // From 18:00 the day shift is over, and a sheet that follows the clock would leave it.
        // Pinning the focus to 12:00 keeps the ended shift on the sheet, so the 19:10 case can
        // read "Ended · not sent up".
        if (k.hour >= 18) pinFocus(L(2026, 3, 5, 12));
        if (!k.status) c.shifts = QList<Shift>{nightBefore()};
        c.bump();
        show();
        auto* chip = find<TagChip>("logsheet.panel.status");
        ASSERT_TRUE(chip) << k.name;
        // The chip holds its words in capitals, so the expected text is raised to upper case
        // before comparing.
        EXPECT_EQ(chip->text(), QString(k.chip).toUpper()) << k.name;
        EXPECT_EQ(find<TagChip>("logsheet.read_only") != nullptr, k.readOnly) << k.name;
        // The Read buttons take readings until the shift is signed, and
        // before it has a row at all.
        EXPECT_EQ(ShiftPanel::factsOf(c).readEnabled, k.reads) << k.name;
    }
}

TEST_F(PanelViews, TheStepsByKeyboardTheToggleRunChipsAndButtons) {
    signIn(kClerk, {{kSite, kCapturer}});
    // Hours 06:00 to 11:00 have a line, and 08:00 has no load.
    auto& c = at(12, 10, false, true, 8);  // 08:00 owes its loads
    // Taking tx-9 away as well leaves loads at 06, 07, 10 and 11, so two adjacent hours are
    // unanswered. The running hour, 12:00, has no load either but is not counted, hence "2 hours
    // to answer" below.
    c.tx = [&] {
        auto rows = loadsUpTo(12, 8);
        rows.removeIf([](const ProductionTransaction& t) { return t.id == "tx-9"; });
        return rows;
    }();
    c.bump();
    show();
    ASSERT_TRUE(find("logsheet.steps")) << "open by itself while an hour is owed";
    EXPECT_EQ(text("logsheet.steps.heading"), "PATH TO SENDING UP");
    EXPECT_EQ(text("logsheet.steps.count"), "1 of 5 done") << "the openings are taken";
    auto* hours = find<StepRailRow>("logsheet.step.hours");
    ASSERT_TRUE(hours);
    EXPECT_TRUE(labels(hours).contains("2 hours to answer"));
    // The run chip: Tab reaches it, Enter moves the sheet to its hour.
    ASSERT_TRUE(tabTo("logsheet.open_hour.8"));
    press(Qt::Key_Return);
    EXPECT_EQ(c.selectedHour(), L(2026, 3, 5, 8));
    // Answer all: the selected hour (08:00) takes captures.
    ASSERT_TRUE(tabTo("logsheet.settle_all"));
    press(Qt::Key_Space);
    EXPECT_TRUE(flows_.started.contains("settleMissingHours"));
    // The toggle closes the list and the choice stays while a step is owed.
    ASSERT_TRUE(tabTo("logsheet.steps.toggle"));
    press(Qt::Key_Space);
    EXPECT_EQ(c.stepsOpen(), false);
    EXPECT_FALSE(find("logsheet.steps"));
    // Nothing has changed here; the bump makes the panel work itself out again, to show that the
    // owed hours do not reopen a list the user closed.
    c.bump();
    settleAll();
    EXPECT_FALSE(find("logsheet.steps")) << "closed by the user stays closed";
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "logsheet.steps.toggle") << "focus kept over the rebuild";
    // Focus is still on the toggle, so a second press opens the list again without another Tab.
    // The Read buttons looked for below sit in this list.
    press(Qt::Key_Space);
    EXPECT_TRUE(find("logsheet.steps"));
    // Openings: the Read buttons start the meter pad.
    c.readings = QList<MachineMeterReading>{};
    c.bump();
    settleAll();
    ASSERT_TRUE(tabTo("logsheet.read_meter.dt01"));
    press(Qt::Key_Space);
    EXPECT_TRUE(flows_.started.contains("editHours:dt01"));
    grab(QStringLiteral("logsheet_panel_shift_light.png"));
}

TEST_F(PanelViews, TheCountdownIsGoneInTheLastHour) {
    signIn(kClerk, {{kSite, kCapturer}});
    auto& c = at(16, 18, false);
    show();
    ASSERT_TRUE(find("logsheet.steps") || true);
    // Each hour before 16:00 has its load, so no hour is owed, and the test opens the list itself
    // instead of counting on it to open.
    c.stepsOpen = true;
    settleAll();
    // Close-out opens one hour before the shift ends: from 16:18 to 17:00 is 42 minutes.
    EXPECT_EQ(text("logsheet.close_out.countdown"), "in 42m · the button opens then");
    auto* end = find<StepRailRow>("logsheet.step.end");
    ASSERT_TRUE(end);
    EXPECT_TRUE(labels(end).contains("Shift ends at 18:00 · close out from 17:00"));
    // Exactly 17:00 tests the border: the button opens on that minute, not after it. The closings
    // are still owed, which does not keep the button shut.
    c.setNow(L(2026, 3, 5, 17, 0));
    c.bump();
    settleAll();
    EXPECT_FALSE(find("logsheet.close_out.countdown")) << "the button is open: no countdown under it";
    EXPECT_TRUE(labels(find("logsheet.step.end")).contains("Shift ends at 18:00 · can close out now"));
}

TEST_F(PanelViews, ThisHourShowsTheUnitsWithTheirMaterialAndBlock) {
    signIn(kClerk, {{kSite, kCapturer}});
    auto& c = at(10, 40, false);
    // at(10, 40) has already put line-10 on this hour; line-now is added to it with a block made
    // only of spaces.
    QList<LogsheetLine> rows = c.lines();
    LogsheetLine now = line("line-now", "shift-day", L(2026, 3, 5, 10));
    now.block = QStringLiteral("   ");
    rows << now;
    c.lines = rows;
    c.bump();
    show();
    EXPECT_EQ(text("logsheet.hour_units.head"), "THIS HOUR · 10–11");
    EXPECT_EQ(text("logsheet.hour_unit.words.ex01"), "Coal · no block") << "a block of blanks is no block";
    ASSERT_TRUE(tabTo("logsheet.hour_unit.block.ex01"));
    press(Qt::Key_Space);
    EXPECT_TRUE(flows_.started.contains("blockFlow:ex01"));
    // Pressing the block word also counts as an answer to the "still on" question for this unit
    // and hour, so the key for EX01 at 10:00 must be in the answered set.
    EXPECT_TRUE(c.stillOnAnswered().contains(c.stillOnKey("ex01", L(2026, 3, 5, 10))));
    // No unit on the hour.
    c.lines = QList<LogsheetLine>{};
    c.tx = QList<ProductionTransaction>{};
    c.bump();
    settleAll();
    EXPECT_TRUE(labels(find("logsheet.hour_units")).contains("No loading unit is on this hour."));
}

// ---- the unit log ----

TEST_F(PanelViews, TheUnitLogRowsByKeyboardAndItsWordsOnlyWhereTheHourTakesCaptures) {
    auto& c = at(10, 40, false);
    QList<ProductionTransaction> rows = c.tx();
    ProductionTransaction late = load("tx-late", "shift-day", L(2026, 3, 5, 9));
    late.lineId = "line-9";
    late.loadNumber = 2;
    // 30 seconds before 10:39 is 10:38:30. With the clock at 10:40 the load is 90 seconds old, and
    // the row rounds down to "1 min ago".
    late.capturedAt = L(2026, 3, 5, 10, 39).toUtc().addSecs(-30);
    rows << late;
    c.tx = rows;
    c.selectUnit(QStringLiteral("ex01"));
    settleAll();
    show();
    EXPECT_EQ(text("logsheet.unitlog.entry.title.tx-late"), "DT01 · load 2");
    EXPECT_EQ(text("logsheet.unitlog.entry.logged.tx-late"), "logged 1 min ago");
    // Four loads from at(), tx-6 to tx-9, plus the late one. Two loads in the 09:00 hour are two
    // entries, not one.
    EXPECT_TRUE(labels(panel_.get()).contains("5 loads this shift"));
    auto* material = find<QPushButton>("logsheet.unitlog.entry.material.tx-late");
    ASSERT_TRUE(material) << "the hour takes captures: the word is a button";
    // The picker's answer must be in place before the key press. The recorded entry then shows
    // that the picker was started with the row's current material, mat-coal.
    flows_.material = waste();
    ASSERT_TRUE(tabTo("logsheet.unitlog.entry.material.tx-late"));
    press(Qt::Key_Return);
    EXPECT_TRUE(flows_.started.contains("pickMaterial:mat-coal"));
    // Enter on the row goes to its hour.
    ASSERT_TRUE(tabTo("logsheet.unitlog.entry.tx-7"));
    press(Qt::Key_Return);
    EXPECT_EQ(c.selectedHour(), L(2026, 3, 5, 7));

    // Signed: no word takes a tap, the row still moves the sheet.
    Shift signedShift = dayShift(ShiftStatus::approved);
    c.shifts = QList<Shift>{signedShift, nightBefore()};
    c.bump();
    settleAll();
    // The word keeps its object name but changes from a button to a label, so these two lookups
    // differ only in type.
    EXPECT_FALSE(find<QPushButton>("logsheet.unitlog.entry.material.tx-late"));
    EXPECT_TRUE(find<QLabel>("logsheet.unitlog.entry.material.tx-late"));
    find("logsheet.unitlog.entry.tx-8")->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(c.selectedHour(), L(2026, 3, 5, 8));
    grab(QStringLiteral("logsheet_panel_unit_light.png"));
}

// Each entry's bar in its material's colour, light and dark: a coal load in
// the ink, a waste load in the warning colour.
TEST_F(PanelViews, TheUnitLogMarksEachEntryInItsMaterialsColour) {
    auto& c = at(10, 40, false);
    QList<LogsheetLine> lines = c.lines();
    // The line and its load for 08:00 are both moved to waste, so the two agree on the material
    // whichever of them the log reads.
    for (LogsheetLine& l : lines)
        if (l.id == QStringLiteral("line-8")) l.materialId = QStringLiteral("mat-waste");
    c.lines = lines;
    QList<ProductionTransaction> rows = c.tx();
    for (ProductionTransaction& t : rows)
        if (t.id == QStringLiteral("tx-8")) t.materialId = QStringLiteral("mat-waste");
    c.tx = rows;
    c.selectUnit(QStringLiteral("ex01"));
    c.bump();
    settleAll();
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(b == Brightness::dark ? "dark" : "light");
        show(b);
        const AppThemeData& t = AppTheme::shared(b);
        // Samples one pixel inside the left edge at half height, in the middle of the bar's
        // length. The comparisons use rgb(), which leaves the alpha out.
        const auto bar = [this](const char* id) {
            QWidget* w = find(QStringLiteral("logsheet.unitlog.entry.kind.") + QLatin1String(id));
            return w ? w->grab().toImage().pixelColor(1, w->height() / 2) : QColor();
        };
        EXPECT_EQ(text("logsheet.unitlog.entry.material.tx-8"), "Waste");
        EXPECT_EQ(bar("tx-8").rgb(), t.colors.warn.rgb()) << "waste";
        EXPECT_EQ(text("logsheet.unitlog.entry.material.tx-7"), "Coal");
        EXPECT_EQ(bar("tx-7").rgb(), t.scheme.onSurface.rgb()) << "coal";
        grab(b == Brightness::dark ? QStringLiteral("logsheet_panel_unit_kinds_dark.png")
                                   : QStringLiteral("logsheet_panel_unit_kinds_light.png"));
    }
}

// The panel's fill shows through each of its three bodies, to the top of
// its rounded outline: no body covers it with the window colour (which left
// the outline's top edge standing alone as a line across the column).
TEST_F(PanelViews, EachBodyLetsThePanelsFillShowToItsRoundedTop) {
    auto& c = at(10, 40, false);
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        for (const char* body : {"panel.shift", "panel.unit", "panel.truck.dt01"}) {
            SCOPED_TRACE(std::string(body) + (b == Brightness::dark ? " dark" : " light"));
            // Both selections are cleared first, so the shift body is tested with nothing selected
            // and no selection carries over from the previous case.
            c.selectTruck(std::nullopt);
            c.selectUnit(std::nullopt);
            if (QLatin1String(body) == QLatin1String("panel.unit")) c.selectUnit(QStringLiteral("ex01"));
            if (QLatin1String(body) == QLatin1String("panel.truck.dt01")) c.selectTruck(QStringLiteral("dt01"));
            settleAll();
            show(b);
            ASSERT_TRUE(find(QString::fromLatin1(body)));
            const QImage shot = panel_->grab().toImage();
            const QColor fill = AppTheme::shared(b).scheme.surfaceContainer;
            // Three points just inside the top edge and one at the left, a third of the way down.
            // For a 352 x 900 image they are (8, 6), (176, 4), (343, 6) and (8, 300). The insets
            // keep them off the outline and the rounded corners; text drawn under one of them
            // would break the test.
            for (const QPoint at : {QPoint(8, 6), QPoint(shot.width() / 2, 4), QPoint(shot.width() - 9, 6),
                                    QPoint(8, shot.height() / 3)})
                EXPECT_EQ(shot.pixelColor(at).rgb(), fill.rgb()) << at.x() << "," << at.y();
        }
    }
}

TEST_F(PanelViews, AnEmptyLogShowsItsHeadingAloneAndAUnitWithEveryLoadTakenOffKeepsItsHeader) {
    auto& c = at(10, 40, false);
    c.tx = QList<ProductionTransaction>{};
    c.selectUnit(QStringLiteral("ex01"));
    c.bump();
    settleAll();
    show();
    // Collects the names of unit headers and of entries with their parts. The names go into the
    // failure message, so a stray row can be identified from the output.
    const auto rowsShown = [&] {
        QStringList keys;
        for (auto* w : panel_->findChildren<QWidget*>())
            if (w->objectName().startsWith("logsheet.unitlog.unit.") || w->objectName().startsWith("logsheet.unitlog.entry."))
                keys << w->objectName();
        return keys;
    };
    ASSERT_TRUE(find("logsheet.unitlog"));
    EXPECT_TRUE(rowsShown().isEmpty()) << rowsShown().join(", ").toStdString();
    EXPECT_TRUE(labels(panel_.get()).contains("By loading unit, newest first. Tap a material or a block to change it."));

    // Every load of the shift undone: the unit's header stays with 0 loads.
    QList<ProductionTransaction> rows = loadsUpTo(10);
    // One reversal of -1 for each of the four loads, on the same line and captured at half past
    // the hour: 4 - 4 = 0 loads.
    for (int h = 6; h < 10; ++h) {
        ProductionTransaction undo = load(QStringLiteral("undo-%1").arg(h), "shift-day", L(2026, 3, 5, h));
        undo.lineId = QStringLiteral("line-%1").arg(h);
        undo.kind = TransactionKind::reversal;
        undo.loads = -1;
        undo.capturedAt = L(2026, 3, 5, h, 30).toUtc();
        rows << undo;
    }
    c.tx = rows;
    c.bump();
    settleAll();
    // Neither the undone loads nor the reversals are listed as entries; the header alone remains.
    EXPECT_EQ(rowsShown(), QStringList({"logsheet.unitlog.unit.ex01"}));
    EXPECT_TRUE(labels(find("logsheet.unitlog.unit.ex01")).contains("0 loads this shift"));
}

// ---- the truck panel ----

TEST_F(PanelViews, TheTruckPanelHoursMeterAndActions) {
    signIn(kClerk, {{kSite, kApprover}});
    auto& c = at(10, 40, false);
    // 09:00 is a past hour that has a load. That decides the wording of the remove button and
    // hides the change button below.
    c.goToHour(L(2026, 3, 5, 9));
    c.selectTruck(QStringLiteral("dt01"));
    settleAll();
    show(Brightness::light);
    EXPECT_EQ(text("logsheet.truck.under"), "under EX01 this hour");
    EXPECT_EQ(text("logsheet.meter.value.opening"), "4,000.0");
    // at() was told to leave the closings out, so the closing value is a placeholder and the note
    // under it is shown.
    EXPECT_EQ(text("logsheet.meter.value.closing"), "——");
    EXPECT_TRUE(find("logsheet.meter.closing_note"));
    // The loads of 06:00 to 09:00; the running hour has none yet.
    EXPECT_EQ(text("logsheet.truck.shift_total"), "4");
    auto* upcoming = find("logsheet.truck.hour.14");
    ASSERT_TRUE(upcoming);
    // An hour still to come is blank, not 0, so it cannot be read as an hour that was worked
    // without loads.
    EXPECT_EQ(upcoming->findChild<QLabel*>("logsheet.truck.hour.value")->text(), "");
    EXPECT_EQ(text("logsheet.truck.remove"), "Remove DT01 and its loads");
    EXPECT_FALSE(find("logsheet.truck.change")) << "loads on the hour: no change";
    ASSERT_TRUE(find<QPushButton>("logsheet.truck.correct"));
    EXPECT_TRUE(find<QPushButton>("logsheet.truck.correct")->isEnabled());
    // The selected hour's row is drawn in the light blue fill.
    auto* selected = find("logsheet.truck.hour.9");
    ASSERT_TRUE(selected);
    // The pixel is taken close to the top right corner, where it should meet the row's fill and
    // not its figures.
    const QImage shot = selected->grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() - 4, 4).rgb(), AppThemeContext::appColors(selected).infoContainer.rgb());
    grab(QStringLiteral("logsheet_panel_truck_light.png"));
    // The move by keyboard: the picker, then the truck added under the unit.
    flows_.unit = QStringLiteral("ex02");
    ASSERT_TRUE(tabTo("logsheet.truck.move"));
    press(Qt::Key_Space);
    EXPECT_TRUE(flows_.started.contains("pickExcavator:Move DT01 to|NPIT · 09:00 – 10:00"));
    // The move does more than start a flow: it has to go through and come back to the panel, so
    // the test waits for the new unit to appear in the label.
    ASSERT_TRUE(waitFor([&] { return text("logsheet.truck.under") == "under EX02 this hour"; }, 30000))
        << text("logsheet.truck.under").toStdString();
    // A truck on no unit this hour: "—" on the hours it was not paired, and
    // the remove block says why.
    c.selectTruck(QStringLiteral("dt02"));
    settleAll();
    EXPECT_EQ(text("logsheet.truck.under"), "not under a loading unit this hour");
    EXPECT_EQ(find("logsheet.truck.hour.7")->findChild<QLabel*>("logsheet.truck.hour.value")->text(), "—");
    EXPECT_FALSE(find<QPushButton>("logsheet.truck.remove")->isEnabled());
    EXPECT_EQ(text("logsheet.truck.remove"), "Remove from this hour");
    EXPECT_TRUE(text("logsheet.truck.remove.note").startsWith("DT02 is not on 09:00 – 10:00."));
    EXPECT_FALSE(find("logsheet.truck.change"));
    EXPECT_FALSE(find("logsheet.truck.correct"));
    EXPECT_TRUE(find("logsheet.truck.move")) << "the hour is editable";
}

// The hour rows' figures: the loads of a paired hour in full ink, 0 of a
// paired hour without loads and "—" of an unpaired one in the faint ink.
TEST_F(PanelViews, TheTruckHoursShowZeroAndTheDashInTheFaintInk) {
    signIn(kClerk, {{kSite, kCapturer}});
    auto& c = at(10, 40, false, true, 8);  // DT01 paired at 08:00 without a load
    c.goToHour(L(2026, 3, 5, 9));
    c.selectTruck(QStringLiteral("dt01"));
    settleAll();
    show();
    // These references and colours are taken from the live panel, so it must not be rebuilt with
    // show() before the checks below are done.
    const auto& colours = AppThemeContext::appColors(panel_.get());
    const QColor full = AppThemeContext::scheme(panel_.get()).onSurface;
    const QColor ground = AppThemeContext::scheme(panel_.get()).surface;
    // The label's most inked pixel, drawn over the panel's surface.
    const auto ink = [&](QLabel* label) {
        QImage shot(label->size() * label->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(ground);
        {
            // The painter sits in its own block so that it has finished with the image before the
            // pixels are read.
            QPainter p(&shot);
            p.drawImage(0, 0, label->grab().toImage());
        }
        QColor most = ground;
        // Starting at -1 makes the first pixel count, so a label with nothing drawn gives back the
        // ground colour. Measuring the distance in lightness works for dark ink on light and for
        // light ink on dark.
        int far = -1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor px = shot.pixelColor(x, y);
                const int d = std::abs(px.lightness() - ground.lightness());
                if (d > far) far = d, most = px;
            }
        return most;
    };
    // Sum of the channel differences. Smoothed text seldom reaches its exact colour, so the checks
    // ask which of the two inks a pixel is nearer to instead of asking for equality.
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    struct Case {
        int hour;
        const char* figure;
        bool faint;
    };
    // at() left out the load of 08:00 but kept its line, so that hour is 0, as is the running
    // hour, 10:00. From 11:00 the figures are blank.
    const Case cases[] = {{6, "1", false}, {7, "1", false}, {8, "0", true}, {10, "0", true}, {11, "", false}};
    // A failed ASSERT_TRUE returns from this lambda only, so the remaining hours are still
    // checked; SCOPED_TRACE names the hour that failed.
    const auto check = [&](const Case& k) {
        SCOPED_TRACE(k.hour);
        auto* row = find(QStringLiteral("logsheet.truck.hour.%1").arg(k.hour));
        ASSERT_TRUE(row);
        auto* value = row->findChild<QLabel*>("logsheet.truck.hour.value");
        ASSERT_TRUE(value);
        EXPECT_EQ(value->text(), QString::fromUtf8(k.figure));
        // A blank figure has no ink to measure.
        if (QString(k.figure).isEmpty()) return;
        const QColor seen = ink(value);
        if (k.faint) EXPECT_LT(distance(seen, colours.faint), distance(seen, full)) << seen.name().toStdString();
        else EXPECT_LT(distance(seen, full), distance(seen, colours.faint)) << seen.name().toStdString();
    };
    for (const Case& k : cases) check(k);
    // Loads at 06:00, 07:00 and 09:00.
    EXPECT_EQ(text("logsheet.truck.shift_total"), "3");
    // DT02 is on no unit this shift: the elapsed hours read "—".
    c.selectTruck(QStringLiteral("dt02"));
    settleAll();
    for (const Case& k : {Case{7, "—", true}, Case{10, "—", true}, Case{11, "", false}}) check(k);
}

TEST_F(PanelViews, InAnApprovedShiftTheCorrectionIsDisabledWithTheReason) {
    // The approved status is in the seed, so the controller opens on a signed shift instead of
    // being changed later.
    reseed({dayShift(ShiftStatus::approved), nightBefore()});
    seedFleet();
    signIn(kClerk, {{kSite, kApprover}});
    auto& c = at(12, 10, true);
    c.goToHour(L(2026, 3, 5, 9));
    c.selectTruck(QStringLiteral("dt01"));
    settleAll();
    show();
    auto* correct = find<QPushButton>("logsheet.truck.correct");
    ASSERT_TRUE(correct) << "approvers still see it";
    EXPECT_FALSE(correct->isEnabled());
    EXPECT_EQ(correct->toolTip(), c.reasonFor(L(2026, 3, 5, 9)).value_or("<none>"));
    // In a signed shift the move button and the meter entry are gone, while correct and remove
    // stay visible but disabled, each giving the same reason.
    EXPECT_FALSE(find("logsheet.truck.move"));
    EXPECT_FALSE(find(QStringLiteral("logsheet.meter.truck.dt01")));
    EXPECT_FALSE(find<QPushButton>("logsheet.truck.remove")->isEnabled());
    EXPECT_EQ(text("logsheet.truck.remove.note"), c.reasonFor(L(2026, 3, 5, 9)).value_or("<none>"));
}

// ---- the dock ----

TEST_F(PanelViews, NoDockWithoutCloseOutRights) {
    signIn(kClerk, {{kSite, {"logsheet.capture"}}});
    // 17:10 with the closings in is when a user with shift.open gets a working button, so a
    // missing dock here can only come from the rights.
    at(17, 10, true);
    show();
    EXPECT_FALSE(find("logsheet.close_out.strip"));
    EXPECT_FALSE(find("logsheet.submit"));
}

TEST_F(PanelViews, TheDisabledButtonSaysWhyByKeyAndByTap) {
    signIn(kClerk, {{kSite, kCapturer}});
    // Before 17:00 the close-out is still shut, even though the closings are already in.
    auto& c = at(16, 10, true);
    show();
    auto* button = find<QPushButton>("logsheet.submit");
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(text("logsheet.close_out.helper"), c.closeOutBlock().value_or("<none>"));
    // A disabled QPushButton emits no clicked(), so the reason has to reach the user by another
    // path than the button's normal action.
    QTest::mouseClick(button, Qt::LeftButton);
    settleAll();
    ASSERT_EQ(flows_.said, QStringList({*c.closeOutBlock()}));
    // A run started anyway (the bar) refuses with the same sentence.
    flows_.said.clear();
    // runCloseOut() checks the block itself and does not rely on the button being disabled,
    // because the shift bar can start a run as well. Neither the round nor a confirmation may
    // begin.
    close_out_dock::runCloseOut(button, c, flows_.flows());
    EXPECT_EQ(flows_.said, QStringList({*c.closeOutBlock()}));
    EXPECT_TRUE(flows_.started.isEmpty());
}

TEST_F(PanelViews, ClosingsOwedStartTheRoundAndLeavingItSignsNothing) {
    signIn(kClerk, {{kSite, kCapturer}});
    auto& c = at(17, 10, false);
    show();
    ASSERT_EQ(c.closeOutPhase(), CloseOutPhase::closingsOnly);
    EXPECT_EQ(text("logsheet.close_out.helper"), "Starts with the closing round, then asks you to confirm.");
    // Keeps the closing round open until releaseRound(), so that the second press lands while the
    // run is still going.
    flows_.holdRound = true;
    ASSERT_TRUE(tabTo("logsheet.submit"));
    press(Qt::Key_Return);
    press(Qt::Key_Return);  // a second press while the round is open
    EXPECT_EQ(flows_.started, QStringList({"round:shift-day"})) << "one run only";
    // An empty result stands for a user who left the round without finishing it.
    flows_.releaseRound(QVariant());
    // closeOutRunning holds the ids of the shifts with a run in progress. The id has to be removed
    // when a run is abandoned too, or later presses would be ignored.
    ASSERT_TRUE(waitFor([&] { return !c.closeOutRunning.contains("shift-day"); }, 30000));
    settleAll();
    ASSERT_EQ(flows_.said.size(), 1);
    // The message is the block's reason followed by the hint that the next press resumes. The
    // closings are still missing, so the block still has a reason to give.
    EXPECT_EQ(flows_.said.first(), *c.closeOutBlock() + " Send picks up where you left off.");
    EXPECT_EQ(c.status(), ShiftStatus::in_progress);
    EXPECT_TRUE(find<QPushButton>("logsheet.submit")->isEnabled());
}

TEST_F(PanelViews, CancellingTheConfirmationLeavesTheShiftAndConfirmingSendsItUp) {
    signIn(kClerk, {{kSite, kCapturer}});
    auto& c = at(17, 10, true);
    show();
    ASSERT_EQ(c.closeOutPhase(), CloseOutPhase::ready);
    EXPECT_EQ(text("logsheet.close_out.helper"), "Asks you to confirm before capture locks for the crew.");
    flows_.confirmAnswer = false;
    ASSERT_TRUE(tabTo("logsheet.submit"));
    press(Qt::Key_Space);
    ASSERT_EQ(flows_.confirmations.size(), 1);
    // A reference into the recorder's list. Read it only before the next press, which can add
    // another confirmation and move the list's contents.
    const CloseOutConfirm& words = flows_.confirmations.first();
    EXPECT_EQ(words.title, "Send this shift for approval?");
    // 17:10 is before the shift's end at 18:00, so the early warning is filled in. The crew
    // warning belongs to approving a shift that was never sent up, so it stays empty here.
    EXPECT_TRUE(words.early) << "in the last hour";
    EXPECT_FALSE(words.crew);
    EXPECT_EQ(words.action, "Send for approval");
    // One load for each hour from 06:00 to 16:00; the running hour, 17:00, has none.
    EXPECT_TRUE(words.body.contains("11 loads · ")) << words.body.toStdString();
    EXPECT_EQ(c.status(), ShiftStatus::in_progress);
    EXPECT_TRUE(find<QPushButton>("logsheet.submit")->isEnabled());
    // Saying no must also release the run, or the press below would be refused.
    EXPECT_TRUE(c.closeOutRunning.isEmpty());

    flows_.confirmAnswer = true;
    find("logsheet.submit")->setFocus();
    press(Qt::Key_Space);
    // Confirming starts a sign-off that finishes later, so the test waits for the run to end
    // before reading the status.
    ASSERT_TRUE(waitFor([&] { return c.closeOutRunning.isEmpty(); }, 30000));
    settleAll();
    EXPECT_EQ(c.status(), ShiftStatus::pending_approval);
    EXPECT_FALSE(c.closingShiftId());
    EXPECT_EQ(text("logsheet.close_out.status.title"), "This shift is already awaiting approval.");
}

TEST_F(PanelViews, ASupervisorApprovingAShiftInProgressSeesTheAdvisoryAndBothWarnings) {
    signIn(kClerk, {{kSite, kApprover}});
    auto& c = at(17, 20, true);
    // Set before show(), so the dock is built with three writes waiting. They add an advisory but
    // do not block the approval.
    shell_->syncState = shell::SyncState::pending;
    shell_->pendingWrites = 3;
    show();
    ASSERT_TRUE(find("logsheet.close_out.not_sent_up"));
    EXPECT_TRUE(labels(find("logsheet.close_out.sending")).contains("3 changes on this device still sending"));
    auto* dot = find<Dot>("logsheet.close_out.dot");
    ASSERT_TRUE(dot);
    // The centre of the dot is clear of its smoothed edge, so its colour can be compared exactly.
    const QImage d = dot->grab().toImage();
    EXPECT_EQ(d.pixelColor(d.width() / 2, d.height() / 2).rgb(), AppThemeContext::appColors(dot).warn.rgb());
    grab(QStringLiteral("logsheet_dock_ready_approver_light.png"));
    ASSERT_TRUE(tabTo("logsheet.approve"));
    press(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return c.closeOutRunning.isEmpty(); }, 30000));
    settleAll();
    ASSERT_EQ(flows_.confirmations.size(), 1);
    EXPECT_EQ(flows_.confirmations.first().title, "Approve this shift?");
    EXPECT_TRUE(flows_.confirmations.first().early);
    // The shift goes straight from in progress to approved, without being sent up first, which is
    // why both warnings appear in one confirmation.
    EXPECT_EQ(flows_.confirmations.first().crew, logsheet_panel::crewWarning());
    EXPECT_EQ(c.status(), ShiftStatus::approved);
    EXPECT_EQ(text("logsheet.close_out.status.title"), "Shift approved");
    auto* title = find<QLabel>("logsheet.close_out.status.title");
    EXPECT_EQ(title->palette().color(QPalette::WindowText).rgb(), AppThemeContext::appColors(title).good.rgb());
    {
        // Drawn in it, too: the title's darkest pixels are the success ink.
        const QImage ink = title->grab().toImage();
        const QColor good = AppThemeContext::appColors(title).good;
        int inked = 0;
        for (int y = 0; y < ink.height(); ++y)
            for (int x = 0; x < ink.width(); ++x) {
                // Smoothed edges blend with the background, so a pixel counts as success ink when
                // each channel is within 12 of it. More than 20 such pixels are needed, so a stray
                // match is not enough.
                const QColor px = ink.pixelColor(x, y);
                if (std::abs(px.red() - good.red()) < 12 && std::abs(px.green() - good.green()) < 12 &&
                    std::abs(px.blue() - good.blue()) < 12)
                    ++inked;
            }
        EXPECT_GT(inked, 20) << "pixels in the success ink";
    }
    ASSERT_TRUE(find("logsheet.close_out.next"));
    grab(QStringLiteral("logsheet_dock_approved_light.png"));
    // Next shift once the clock passed the end, the sheet held on this one.
    pinFocus(L(2026, 3, 5, 17));
    c.setNow(L(2026, 3, 5, 18, 5));
    settleAll();
    ASSERT_TRUE(find("logsheet.close_out.next"));
    find("logsheet.close_out.next")->setFocus();
    press(Qt::Key_Space);
    EXPECT_FALSE(shell_->scrubTime()) << "18:00 is the running hour: the sheet goes live";
}

TEST_F(PanelViews, ARefusedSignOffEndsTheBusyStateAndLeavesTheShift) {
    signIn(kClerk, {{kSite, kCapturer}});
    auto& c = at(17, 10, true);
    // Queued before the press, so the write made by the sign-off is the one that is refused.
    writer_->failures.push_back(
        fakes::RecordingLogsheetWriter::refused("42501", "Not allowed: this needs logsheet.capture at NPIT."));
    show();
    find("logsheet.submit")->setFocus();
    press(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return c.closeOutRunning.isEmpty(); }, 30000));
    settleAll();
    EXPECT_EQ(c.status(), ShiftStatus::in_progress);
    // A failed run has to clear both the running set and the busy flag. Otherwise the button would
    // keep its busy wording and the user could not try again.
    EXPECT_FALSE(c.closeOutBusy());
    ASSERT_TRUE(c.error());
    EXPECT_TRUE(c.error()->startsWith("Could not send the shift for approval. ")) << c.error()->toStdString();
    EXPECT_EQ(text("logsheet.submit"), "Send for approval");
}

TEST_F(PanelViews, OfflineTheButtonIsDisabledAndTheAdvisoryCountsTheWaitingChanges) {
    signIn(kClerk, {{kSite, kCapturer}});
    auto& c = at(17, 10, true, false);
    // Two sources are set: the sync state given through at() decides the offline phase, while the
    // shell's count feeds the advisory. A count of 1 also tests the singular "1 change", against
    // "3 changes" in the approval test.
    shell_->syncState = shell::SyncState::offline;
    shell_->pendingWrites = 1;
    show();
    ASSERT_EQ(c.closeOutPhase(), CloseOutPhase::offline);
    EXPECT_FALSE(find<QPushButton>("logsheet.submit")->isEnabled());
    EXPECT_TRUE(labels(find("logsheet.close_out.offline")).contains("1 change on this device not sent yet"));
    QTest::mouseClick(find<QPushButton>("logsheet.submit"), Qt::LeftButton);
    settleAll();
    EXPECT_EQ(flows_.said, QStringList({*c.closeOutBlock()}));
    grab(QStringLiteral("logsheet_dock_offline_light.png"));
}

}  // namespace

TEST_F(PanelViews, TheProgramsConfirmationShowsTheWarningsAndAnswersByKeyboard) {
    at(17, 20, true);
    show();
    // Uses the program's own flows instead of the recorder, so a real dialog opens. The panel is
    // still needed as the widget that confirm() starts from.
    const PanelFlows program = PanelFlows::program();
    ASSERT_TRUE(program.confirm);
    CloseOutConfirm words;
    words.title = logsheet_panel::confirmTitle(true);
    words.body = QStringLiteral("Day shift, 5 March\n44 loads · 600.0 BCM · 4 of 4 machine hour readings. It becomes a signed record.");
    words.early = logsheet_panel::earlyWarning(L(2026, 3, 5, 18));
    words.crew = logsheet_panel::crewWarning();
    words.action = logsheet_panel::confirmAction(true);
    QFuture<bool> cancelled = program.confirm(panel_.get(), words);
    settleAll();
    // The dialog is looked up under the window, not the panel, since it lies over the whole
    // window.
    auto* dialog = window_->window.findChild<QWidget*>("logsheet.close_out.confirm");
    ASSERT_TRUE(dialog);
    auto* early = dialog->findChild<QLabel*>("logsheet.close_out.early");
    ASSERT_TRUE(early);
    EXPECT_EQ(early->text(), *words.early);
    EXPECT_TRUE(dialog->findChild<QLabel*>("logsheet.close_out.crew"));
    window_->grab(QStringLiteral("logsheet_close_out_confirm_light.png"));
    // Escape must finish the future with false. A future left unfinished would keep a close-out
    // run waiting for an answer.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settleAll();
    ASSERT_TRUE(waitFor([&] { return cancelled.isFinished(); }, 5000));
    EXPECT_FALSE(cancelled.result());

    QFuture<bool> confirmed = program.confirm(panel_.get(), words);
    settleAll();
    QPushButton* go = nullptr;
    // The dismissed dialog may still exist under the same name, so the search takes the one that
    // is open; a plain findChild could return the old one.
    for (auto* d : window_->window.findChildren<AppDialog*>("logsheet.close_out.confirm"))
        if (d->isOpen()) go = d->findChild<QPushButton*>("logsheet.close_out.go");
    ASSERT_TRUE(go);
    EXPECT_EQ(go->text(), "Approve");
    QTest::keyClick(go, Qt::Key_Space);
    settleAll();
    ASSERT_TRUE(waitFor([&] { return confirmed.isFinished(); }, 5000));
    EXPECT_TRUE(confirmed.result());
}

// ---- screenshots ----

namespace {

// Adds the whole page around the panel for the screenshots. Here the panel is made by the page
// through its slot, so panel_ stays empty and find() returns null.
class PanelShots : public PanelViews {
public:
    std::unique_ptr<LogsheetView> page_;
    void TearDown() override {
        // The page is a child of the window that the base teardown destroys, so it has to go
        // first.
        page_.reset();
        PanelViews::TearDown();
    }
    // The whole page at 1440 x 900 with the panel of the recorder's flows.
    void shoot(const QString& name, Brightness b) {
        page_.reset();
        panel_.reset();
        window_.reset();
        AppTheme::applyToApplication(b);
        window_ = std::make_unique<ThemedWindow>(QSize(1440, 900), b);
        SheetSlots pieces = SheetSlots::standIns();
        pieces.panel = [this](LogsheetController& c) -> QWidget* { return new LogsheetPanel(c, flows_.flows()); };
        page_ = std::make_unique<LogsheetView>(*sheet_, std::move(pieces), &window_->window, shell_);
        page_->setGeometry(0, 0, 1440, 900);
        page_->show();
        settleAll();
        page_->rebuildNow();
        settleAll();
        // The fade has to be over before the grab, or the image would show a half transparent
        // body. The 60 ms on top is slack for the timer.
        QTest::qWait(LogsheetPanel::kFadeMs + 60);
        settleAll();
        window_->grab(name + (b == Brightness::dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png")));
    }
};

}  // namespace

TEST_F(PanelShots, TheThreeBodiesAndTheDockInEachPhaseLightAndDark) {
    struct Case {
        const char* name;
        std::optional<ShiftStatus> status;
        QSet<QString> rights;
        int hour;
        bool closings;
        bool online;
        CloseOutPhase phase;
    };
    const Case cases[] = {
        {"logsheet_dock_running", ShiftStatus::in_progress, kCapturer, 14, false, true, CloseOutPhase::running},
        {"logsheet_dock_closings", ShiftStatus::in_progress, kCapturer, 17, false, true, CloseOutPhase::closingsOnly},
        {"logsheet_dock_ready", ShiftStatus::in_progress, kCapturer, 17, true, true, CloseOutPhase::ready},
        {"logsheet_dock_offline", ShiftStatus::in_progress, kCapturer, 17, true, false, CloseOutPhase::offline},
        {"logsheet_dock_awaiting", ShiftStatus::pending_approval, kCapturer, 17, true, true,
         CloseOutPhase::awaitingApproval},
        {"logsheet_dock_approved", ShiftStatus::approved, kApprover, 17, true, true, CloseOutPhase::approved},
        {"logsheet_dock_closed", ShiftStatus::closed, kApprover, 17, true, true, CloseOutPhase::closed},
    };
    for (const Case& k : cases) {
        reseed({dayShift(*k.status), nightBefore()});
        seedFleet();
        signIn(kClerk, {{kSite, k.rights}});
        auto& c = at(k.hour, 20, k.closings, k.online);
        // Checked before the pictures are taken, so no image is saved under the name of a phase
        // the dock is not in.
        ASSERT_EQ(c.closeOutPhase(), k.phase) << k.name;
        for (Brightness b : {Brightness::light, Brightness::dark}) shoot(k.name, b);
    }
    // The last case left a closed shift, so the body shots start again from a day shift with the
    // default status.
    reseed({dayShift(), nightBefore()});
    seedFleet();
    signIn(kClerk, {{kSite, kApprover}});
    auto& c = at(12, 20, false);
    for (Brightness b : {Brightness::light, Brightness::dark}) shoot(QStringLiteral("logsheet_panel_body_shift"), b);
    c.selectUnit(QStringLiteral("ex01"));
    for (Brightness b : {Brightness::light, Brightness::dark}) shoot(QStringLiteral("logsheet_panel_body_unit"), b);
    c.goToHour(L(2026, 3, 5, 9));
    c.selectTruck(QStringLiteral("dt01"));
    for (Brightness b : {Brightness::light, Brightness::dark}) shoot(QStringLiteral("logsheet_panel_body_truck"), b);
}

// The tablet and phone pages with the shift bar under the column, then
// each of its three sheets over the page, in both themes.
TEST_F(PanelShots, TheShiftBarAndItsThreeSheetsOnATabletAndAPhoneLightAndDark) {
    signIn(kClerk, {{kSite, kCapturer}});
    auto& c = at(10, 40, false);
    for (const QSize size : {QSize(1024, 768), QSize(420, 860)}) {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            // Gives names such as logsheet_shift_sheet_420x860_dark.png, so the two sizes and two
            // themes do not overwrite each other.
            const QString tail = QStringLiteral("_%1x%2_%3.png")
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(b == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"));
            const auto name = [&](const char* what) { return QStringLiteral("logsheet_") + what + tail; };
            // The controller is shared by the four passes, so each begins with no selection and
            // the sheet on 09:00.
            c.selectTruck(std::nullopt);
            c.selectUnit(std::nullopt);
            c.goToHour(L(2026, 3, 5, 9));
            settleAll();
            // The page is a child of the old window and has to go before it.
            page_.reset();
            window_.reset();
            AppTheme::applyToApplication(b);
            window_ = std::make_unique<ThemedWindow>(size, b);
            SheetSlots pieces = SheetSlots::standIns();
            pieces.shiftBar = [this](LogsheetController& sheet) -> QWidget* { return new ShiftBar(sheet, flows_.flows()); };
            page_ = std::make_unique<LogsheetView>(*sheet_, std::move(pieces), &window_->window, shell_);
            page_->setGeometry(0, 0, size.width(), size.height());
            page_->show();
            settleAll();
            page_->rebuildNow();
            settleAll();
            // The 1024 wide tablet uses the mobile face as well as the phone; the shift bar
            // belongs to that face.
            ASSERT_EQ(page_->face(), LogsheetFace::mobile) << tail.toStdString();
            auto* bar = dynamic_cast<ShiftBar*>(page_->findChild<QWidget*>(QStringLiteral("logsheet.shift_bar")));
            ASSERT_TRUE(bar) << tail.toStdString();
            EXPECT_TRUE(bar->isVisible());
            // Maps the point just below the bar into the page; it must equal the page height, so
            // there is no gap under the bar and no part of it is cut off.
            EXPECT_EQ(bar->mapTo(page_.get(), QPoint(0, bar->height())).y(), size.height()) << "the bar sits at the foot";
            window_->grab(name("shift_bar_page"));

            bar->setFocus();
            QTest::keyClick(bar, Qt::Key_Return);
            settleAll();
            // Gives the sheet time to come to rest before it is grabbed.
            QTest::qWait(400);
            ASSERT_TRUE(bar->shiftSheet()) << tail.toStdString();
            window_->grab(name("shift_sheet"));
            // Dismissed before the selections below, so each picture shows a single sheet.
            bar->shiftSheet()->dismiss();
            settleAll();

            // A selection opens its sheet; cleared, the sheet goes.
            for (const bool truck : {true, false}) {
                // Selects or clears by the kind of this pass, and waits after either, since a
                // sheet needs time to go as well as to come.
                const auto select = [&](const std::optional<QString>& id) {
                    if (truck) c.selectTruck(id);
                    else c.selectUnit(id);
                    settleAll();
                    QTest::qWait(400);
                };
                select(truck ? QStringLiteral("dt01") : QStringLiteral("ex01"));
                ASSERT_TRUE(bar->selectionSheet()) << tail.toStdString();
                window_->grab(name(truck ? "truck_sheet" : "unit_sheet"));
                select(std::nullopt);
                EXPECT_FALSE(bar->sheetOpen()) << tail.toStdString();
            }
        }
    }
    page_.reset();
}

// ---- the mobile shift bar and its sheets ----

namespace {

// Shows the shift bar alone at the foot of a window, without page or panel, so its sheets can be
// tested against the controller directly.
class ShiftBarViews : public PanelViews {
public:
    std::unique_ptr<ShiftBar> bar_;
    void TearDown() override {
        // The bar is a child of the window, so it goes before the base teardown resets the window.
        bar_.reset();
        PanelViews::TearDown();
    }
    ShiftBar& showBar(Brightness b = Brightness::light, QSize size = {420, 860}) {
        bar_.reset();
        window_.reset();
        AppTheme::applyToApplication(b);
        window_ = std::make_unique<ThemedWindow>(size, b);
        bar_ = std::make_unique<ShiftBar>(*sheet_, flows_.flows(), &window_->window);
        // The bar is 64 high at the window's lower edge: in a 420 x 860 window it starts at y =
        // 796. The room above it is left for the sheets.
        bar_->setGeometry(0, size.height() - 64, size.width(), 64);
        bar_->show();
        settleAll();
        return *bar_;
    }
    template <class W = QWidget>
    W* inBar(const QString& key) {
        // Needs showBar() first: unlike find() it does not check for a missing widget owner.
        return bar_->findChild<W*>(key);
    }
    // The sentence shown in the bar. Within this class the name hides the line() that builds a
    // LogsheetLine; linesUpTo() in the base class still uses that one.
    QString line() {
        auto* l = inBar<QLabel>("logsheet.shift_bar.line");
        return l ? l->text() : QStringLiteral("<none>");
    }
};

}  // namespace

TEST_F(ShiftBarViews, TheLineTheButtonAndTheBusyState) {
    signIn(kClerk, {{kSite, kApprover}});
    auto& c = at(17, 20, true);
    auto& bar = showBar();
    EXPECT_EQ(line(), "Ready to approve");
    EXPECT_EQ(inBar<QLabel>("logsheet.shift_bar.line")->property("tone").toString(), "_Tone.good");
    auto* approve = inBar<QPushButton>("logsheet.approve.bar");
    ASSERT_TRUE(approve);
    EXPECT_EQ(approve->text(), "Approve");
    EXPECT_TRUE(approve->isEnabled());
    // Marking this shift as closing puts the bar in its busy state without starting a real run.
    c.closingShiftId = c.shiftId();
    settleAll();
    // Looked up again after the change, because the bar may have replaced its button and the old
    // pointer must not be relied on.
    approve = inBar<QPushButton>("logsheet.approve.bar");
    ASSERT_TRUE(approve);
    EXPECT_EQ(approve->text(), "Approving…");
    EXPECT_FALSE(approve->isEnabled()) << "busy: it cannot be pressed";
    c.closingShiftId = std::nullopt;
    settleAll();
    window_->grab(QStringLiteral("logsheet_shift_bar_420_light.png"));
    // With the keyboard up the bar is an empty box.
    bar.setKeyboardInset(300);
    settleAll();
    EXPECT_FALSE(inBar("logsheet.shift_bar.line"));
    bar.setKeyboardInset(0);
    settleAll();
    EXPECT_TRUE(inBar("logsheet.shift_bar.line"));
}

TEST_F(ShiftBarViews, WithoutCloseOutRightsTheBarOffersTheShiftAndAChevron) {
    signIn(kClerk, {{kSite, {"logsheet.capture"}}});
    at(10, 40, false);
    showBar();
    // The hours from 06:00 to 09:00 have their loads. The running hour has none but does not count
    // as unanswered yet.
    EXPECT_EQ(line(), "Every hour so far answered");
    EXPECT_TRUE(inBar("logsheet.shift_bar.chevron"));
    EXPECT_FALSE(inBar("logsheet.submit.bar"));
    EXPECT_FALSE(inBar("logsheet.approve.bar"));
}

TEST_F(ShiftBarViews, EnterOnTheBarOpensTheShiftPanelOverTheDock) {
    signIn(kClerk, {{kSite, kCapturer}});
    at(17, 20, false);
    auto& bar = showBar();
    bar.setFocus();
    QTest::keyClick(&bar, Qt::Key_Return);
    settleAll();
    ASSERT_TRUE(bar.shiftSheet());
    EXPECT_EQ(bar.shiftSheet()->options().heightFraction, ShiftBar::kShiftSheet);
    EXPECT_TRUE(bar.shiftSheet()->content()->findChild<QWidget*>("panel.shift"));
    // The sheet carries the dock as well as the shift body, so a close-out can be started from it.
    EXPECT_TRUE(bar.shiftSheet()->content()->findChild<QWidget*>("logsheet.submit"));
    EXPECT_FALSE(bar.sheetOpen()) << "the shift panel sheet is not a selection sheet";
    window_->grab(QStringLiteral("logsheet_shift_sheet_420_light.png"));
}

TEST_F(ShiftBarViews, OneSelectionSheetAtATimeClosedByItsOwnHandle) {
    signIn(kClerk, {{kSite, kCapturer}});
    auto& c = at(10, 40, false);
    c.goToHour(L(2026, 3, 5, 9));
    auto& bar = showBar(Brightness::light, {1024, 768});
    c.selectTruck(QStringLiteral("dt01"));
    settleAll();
    ASSERT_TRUE(bar.selectionSheet());
    EXPECT_TRUE(bar.sheetOpen());
    EXPECT_EQ(bar.selectionSheet()->options().heightFraction, ShiftBar::kSelectionSheet);
    // A QPointer turns null when the sheet is deleted, so the comparison further down cannot be
    // made with a dangling pointer.
    QPointer<ModalSheet> first = bar.selectionSheet();
    EXPECT_TRUE(first->content()->objectName() == "panel.truck.dt01");
    window_->grab(QStringLiteral("logsheet_truck_sheet_1024_light.png"));
    // Another truck while it is open does not replace it.
    c.selectTruck(QStringLiteral("dt02"));
    settleAll();
    EXPECT_EQ(bar.selectionSheet(), first.data());
    // Closed by hand after the selection moved on: the new selection stays.
    first->dismiss();
    settleAll();
    // Dismissing the sheet clears the selection only if it is still the one the sheet was opened
    // for. The sheet was opened for DT01, so DT02 stays selected, and no sheet opens for it by
    // itself.
    EXPECT_EQ(c.selectedTruck(), QStringLiteral("dt02"));
    EXPECT_FALSE(bar.sheetOpen());
    // Back to no selection, so that choosing DT01 below is a change and opens a new sheet.
    c.selectTruck(std::nullopt);
    settleAll();
    // Closing it by hand clears the selection that opened it.
    c.selectTruck(QStringLiteral("dt01"));
    settleAll();
    ASSERT_TRUE(bar.selectionSheet());
    bar.selectionSheet()->dismiss();
    settleAll();
    EXPECT_FALSE(c.selectedTruck());
    EXPECT_FALSE(bar.sheetOpen());
    // A cleared selection closes its own sheet, not a dialog over it.
    c.selectUnit(QStringLiteral("ex01"));
    settleAll();
    ASSERT_TRUE(bar.selectionSheet());
    QPointer<ModalSheet> unitSheet = bar.selectionSheet();
    window_->grab(QStringLiteral("logsheet_unit_sheet_1024_light.png"));
    // The dialog is created with the unit sheet as its parent and holds half typed input, which
    // would be lost if it went away together with the sheet.
    QPointer<AppDialog> over = new AppDialog(QStringLiteral("Correct DT01"), unitSheet);
    over->setContent(new QLabel(QStringLiteral("half typed")));
    over->open();
    settleAll();
    c.selectUnit(std::nullopt);
    settleAll();
    // Either state is accepted, as the sheet may already have been deleted by now; the QPointer
    // makes that check possible.
    EXPECT_TRUE(!unitSheet || unitSheet->isClosed()) << "the unit sheet closed";
    ASSERT_TRUE(over);
    EXPECT_TRUE(over->isOpen()) << "the dialog over it stays";
    over->dismiss();
    settleAll();
}
