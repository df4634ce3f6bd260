// The logsheet page over the North Pit fixture (fake writer, fixed clock,
// offscreen): which face shows, what each face says and does, the sheet
// column's blocks and its card list, and the page's own width deciding all
// of it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <iostream>

#include "app/components/common/section_card.h"
#include "app/components/common/small_controls.h"
#include "app/components/common/snackbar_host.h"
#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/icons/app_icons.h"
#include "app/components/downtime/stop_notices.h"
#include "app/components/forms/field_parts.h"
#include "app/components/forms/filter_controls.h"
#include "app/modules/logsheet/controllers/logsheet_fixture.h"
#include "app/modules/logsheet/views/capture_flows.h"
#include "app/modules/logsheet/views/confirm_by_name.h"
#include "app/modules/logsheet/views/excavator_card.h"
#include "app/modules/logsheet/views/factor_chain.h"
#include "app/modules/logsheet/views/kpi_row.h"
#include "app/modules/logsheet/views/logsheet_grid.h"
#include "app/modules/logsheet/views/logsheet_notices.h"
#include "app/modules/logsheet/views/logsheet_sheet.h"
#include "app/modules/logsheet/views/logsheet_view.h"
#include "app/modules/logsheet/views/own_sheets.h"
#include "app/modules/logsheet/views/page_slots.h"
#include "support/artefacts.h"
#include "support/themed_window.h"
#include "support/wait_for.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// Looks the label up by object name anywhere below `root`. When there is none it returns a text
// such as "<missing logsheet.start.caption>", so an EXPECT_EQ on the result fails and names the
// key instead of crashing on a null pointer. The helper returns a value, so it could not use
// ASSERT_TRUE itself: gtest's fatal assertions work only in functions returning void.
QString textOf(QWidget* root, const QString& key) {
    auto* label = root->findChild<QLabel*>(key);
    return label ? label->text() : QStringLiteral("<missing %1>").arg(key);
}

// Visibility is asked relative to `root`, so a label counts when it would show once `root` itself
// is shown, even if `root` is hidden at the time. The texts come in object-tree order, not screen
// order. A part made again moves to the end of its parent's children, so callers comparing a used
// row with a fresh one sort both lists first.
QStringList labelsOf(QWidget* root) {
    QStringList out;
    for (auto* l : root->findChildren<QLabel*>()) {
        if (l->isVisibleTo(root) && !l->text().isEmpty()) out << l->text();
    }
    return out;
}

// Adds a window and a page to the controller fixture. The page holds a reference to the controller
// in `sheet_`, so whatever replaces the controller has to drop the page before it. The open() and
// make() here do that before handing on to the base. A test that resets `sheet_` by hand must
// reset `page_` first itself.
class LogsheetPage : public LogsheetFixture {
public:
    void SetUp() override {
        LogsheetFixture::SetUp();
        seedFleet();
    }
    // A new controller: the page of the old one goes first.
    LogsheetController& open() {
        page_.reset();
        return LogsheetFixture::open();
    }
    LogsheetController& make() {
        page_.reset();
        return LogsheetFixture::make();
    }
    // Every reseed serves the standard fleet again after the shifts. A test that wants machines of
    // its own therefore has to serve them after its last reseed, as the running-shift test does
    // after SetUp().
    void reseed(const QList<Shift>& rows) {
        LogsheetFixture::reseed(rows);
        seedFleet();
    }
    // Two loading units, two trucks and one material. The lower-case ids are what sheet lines
    // refer to and what object names are built from, as in "logsheet.card.ex01". The upper-case
    // fleet numbers are what a person reads, and types into the confirm-by-name dialog.
    void seedFleet() {
        serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator),
                             machineOf("ex02", "EX02", MachineClass::excavator),
                             machineOf("dt01", "DT01", MachineClass::adt), machineOf("dt02", "DT02", MachineClass::rdt)});
        serve(QList<Material>{materialOf("mat-coal", "Coal", 1)});
    }
    void TearDown() override {
        // The order matters. The page is a child of the window but owned by `page_`, so it has to
        // go first: a window destroyed before it would delete it as a child, and `page_` would
        // then delete it a second time. The application goes back to the light theme so that a
        // test ending in dark does not colour the next one. The base comes last because the page
        // reads its controller.
        page_.reset();
        window_.reset();
        AppTheme::applyToApplication(Brightness::light);
        LogsheetFixture::TearDown();
    }

    // The page alone in a window of `window` width, the page `pageWidth` wide.
    LogsheetView& show(int pageWidth, SheetSlots pieces = SheetSlots::standIns(), int window = -1,
                       Brightness b = Brightness::light, int height = 900) {
        page_.reset();  // the page never outlives the controller it reads
        // Opens a loaded controller only when there is none. A test may therefore open and prepare
        // its own first, and several show() calls in a row put new pages over the same controller
        // with its state kept. After make() the unread controller stays, which is how the skeleton
        // gets on screen.
        if (!sheet_) open();
        AppTheme::applyToApplication(b);  // as the program does before its first page
        // A negative `window` means a window exactly as wide as the page. show(1024, pieces, 1080)
        // gives a window of 1080 with a page of 1024 inside it, which tells apart a page that
        // reads its own width from one that reads its window's.
        window_ = std::make_unique<ThemedWindow>(QSize(window < 0 ? pageWidth : window, height), b);
        page_.reset(new LogsheetView(*sheet_, std::move(pieces), &window_->window, shell_));
        // The geometry is set by hand and before the page is shown, as no layout sizes the page
        // inside the window. The first build thus already meets the width under test.
        page_->setGeometry(0, 0, pageWidth, height);
        page_->show();
        settle();
        // Rebuilds at once rather than trusting that a queued rebuild has run, so the reference
        // handed back shows the face for the present state and size. The second settle lets the
        // layout and events that this rebuild posted finish before the caller measures anything.
        page_->rebuildNow();
        settle();
        return *page_;
    }
    void settleAll() {
        // One handled event often posts the next, a rebuild and then its layout for instance, so a
        // single pass can stop half way. Four rounds is a fixed bound and not a promise that
        // everything has ended: what waits on a write, a future or a running animation needs
        // waitFor() or a timed wait.
        for (int i = 0; i < 4; ++i) {
            settle();
            QCoreApplication::processEvents();
        }
    }
    static LogsheetLine nightLine(const char* id, int hour, const char* unit, const char* truck) {
        // The night shift of 4 March runs over midnight, so the hour alone decides the date: 18
        // gives 4 March 18:00 and 5 gives 5 March 05:00. Pass only 18 to 23 or 0 to 5, because an
        // hour such as 9 would land on the morning of 5 March, inside the day shift.
        const Instant slot = hour >= 18 ? L(2026, 3, 4, hour) : L(2026, 3, 5, hour);
        auto l = line(id, "shift-night-4", slot, unit, truck);
        // Entered one minute into its own hour, so the line's time of entry lies inside the hour
        // it belongs to.
        l.createdAt = slot.addSecs(60).toUtc();
        return l;
    }

    // Declared before the page on purpose: members are destroyed in reverse order, so even without
    // the resets in TearDown() the page goes before the window that is its parent.
    std::unique_ptr<ThemedWindow> window_;
    std::unique_ptr<LogsheetView> page_;
};

TEST(LogsheetFaces, TheFirstFaceThatAppliesWins) {
    using F = LogsheetFace;
    // The rows prove an order of precedence, so they also set conditions that would apply further
    // down. In the third row the shift is both unclosed and started, and the unclosed face has to
    // win; in the second, the missing site has to beat both. The last four rows hold everything
    // but the width still, and put the border at 1024, which is still mobile, against 1025, which
    // is desktop.
    struct Case {
        const char* name;
        bool unread, site, unclosed, started;
        double width;
        F face;
    } cases[] = {
        {"unread, even without a site", true, false, false, false, 1440, F::skeleton},
        {"no site", false, false, true, true, 1440, F::noSite},
        {"an unclosed shift hides a started one", false, true, true, true, 1440, F::unclosed},
        {"not started", false, true, false, false, 1440, F::notStarted},
        {"600 is a tablet", false, true, false, true, 600, F::mobile},
        {"1024 is a tablet", false, true, false, true, 1024, F::mobile},
        {"1025 is a desktop", false, true, false, true, 1025, F::desktop},
        {"599 is a phone", false, true, false, true, 599, F::mobile},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(logsheet_view::faceFor(k.unread, k.site, k.unclosed, k.started, Breakpoints::of(k.width)), k.face)
            << k.name;
    }
}

TEST_F(LogsheetPage, ThePageReadsItsOwnWidthNotTheWindows) {
    // A page 1024 wide in a 1080 window: the mobile column, compact metrics
    // and a card as wide as the page allows.
    auto& page = show(1024, SheetSlots::standIns(), 1080);
    EXPECT_EQ(page.face(), LogsheetFace::mobile);
    auto* mobile = dynamic_cast<LogsheetMobile*>(page.faceWidget());
    ASSERT_TRUE(mobile);
    auto* grid = mobile->findChild<StickyGrid*>();
    ASSERT_TRUE(grid) << "the stand-in card carries the hour grid";
    EXPECT_TRUE(grid->metrics().compact);
    // The compact card leaves 24 of the page's width free: 1024 gives 1000. Had the window's 1080
    // been read instead, the figure would come out larger.
    EXPECT_EQ(grid_layout::cardWidth(page.width(), page.pageForm()), 1000);

    // This show() destroys the first page and its window, so `page`, `mobile` and `grid` point at
    // nothing from here on. Only `wide` and what is found in it may be used below.
    auto& wide = show(1440);
    EXPECT_EQ(wide.face(), LogsheetFace::desktop);
    auto* desktop = dynamic_cast<LogsheetDesktop*>(wide.faceWidget());
    ASSERT_TRUE(desktop);
    EXPECT_EQ(desktop->panel()->width(), 352);
    // QRect::right() is the last pixel inside the rectangle, one less than left plus width, which
    // is why 1 is added beside the margin of 12. At 1440 the 352 wide panel starts at 1076 and its
    // right() is 1427, and 1427 + 12 + 1 gives 1440.
    EXPECT_EQ(desktop->panel()->geometry().right() + 12 + 1, wide.width()) << "12 from the right edge";
    EXPECT_FALSE(desktop->findChild<StickyGrid*>()->metrics().compact);
    window_->grab(QStringLiteral("logsheet_desktop_1440x900_light.png"));
}

TEST_F(LogsheetPage, AnUnknownSiteReadsNotInYourSitesAndOffersNothing) {
    // The filter changes before show() opens the controller, so the page meets a site outside the
    // fixture's list from its first build. copyWith() names only the site and leaves the rest of
    // the filter as it was.
    shell_->changeFilter(shell_->filter().copyWith({.site = MineSite{"SPIT", "South Pit"}}));
    auto& page = show(1440);
    settleAll();
    page.rebuildNow();
    ASSERT_EQ(page.face(), LogsheetFace::noSite);
    EXPECT_EQ(textOf(&page, "logsheet.no_site.title"), "SPIT is not in your sites");
    // Asked of the common base class of Qt's buttons, so a push button, a tool button or one of
    // the page's own button types would fail this alike.
    EXPECT_TRUE(page.findChildren<QAbstractButton*>().isEmpty());
}

TEST_F(LogsheetPage, TheNotStartedFaceByRightsAndPairs) {
    struct Case {
        const char* name;
        QSet<QString> rights;
        QList<LogsheetLine> lastHour;
        // Fed in through the page's `planEditable` slot rather than derived from the rights, so a
        // row can vary what the slot answers without setting up a plan.
        bool planEditable;
        // Three readings: empty means the default sentence, of which only the beginning is
        // compared; "hour" means the refusal the controller itself gives for the selected hour;
        // anything else has to match word for word.
        QString text;       // the hold, or "" for the default sentence
        bool crewRow;
        QStringList buttons;  // keys of the start buttons, in order
        bool readOnly;
    } cases[] = {
        {"may start, no pairs", {"logsheet.capture", "shift.open"}, {}, false, "", true, {"logsheet.start"}, false},
        {"may start, one pair",
         {"logsheet.capture", "shift.open"},
         {nightLine("l-n", 5, "ex01", "dt01")},
         false,
         "",
         true,
         {"logsheet.start.carry", "logsheet.start"},
         false},
        {"plan only", {"logsheet.capture", "plan.manage"}, {}, true,
         "A crew starts this shift. Today's plan can be filed now.", false, {}, false},
        {"neither", {"logsheet.capture"}, {}, false, LogsheetController::kStartRefusal, false, {}, false},
        {"reads only: the hour's refusal", {"dashboard.read"}, {}, false, "hour", false, {}, true},
    };
    // The night before went up for approval, so it holds nothing.
    Shift sentUp = nightBefore();
    // An open night shift would put the unclosed face up, since that face is chosen before the
    // not-started one, and no row of this table would reach the face it is about.
    sentUp.status = ShiftStatus::pending_approval;
    for (const auto& k : cases) {
        // Only the night shift is seeded, so the day shift of the current hour has no row and
        // counts as not started. Shifts and rights are put in place before open(), so the new
        // controller starts out with this row's data.
        reseed({sentUp});
        signIn(kClerk, {{kSite, k.rights}});
        auto& c = open();
        // Lines and loads are written straight into the controller, past the backend, and bump()
        // then announces the change. The loads are emptied too, so nothing but the row's own
        // `lastHour` can offer pairs to carry over.
        c.lines = k.lastHour;
        c.tx = QList<ProductionTransaction>{};
        c.bump();
        SheetSlots pieces = SheetSlots::standIns();
        // The slot captures a copy, as the page keeps the slots and lives on until the next show()
        // or TearDown(), which can be after this test's local table has gone. The slots given by
        // the other tests copy their values for the same reason.
        pieces.planEditable = [e = k.planEditable](LogsheetController&) { return e; };
        auto& page = show(1440, pieces);
        ASSERT_EQ(page.face(), LogsheetFace::notStarted) << k.name;
        EXPECT_EQ(textOf(&page, "logsheet.not_started.title"), "Day shift, 5 March has not been started") << k.name;
        const QString text = textOf(&page, "logsheet.not_started.text");
        // A missing refusal becomes "?" in the "hour" branch, so the comparison fails with a
        // readable text where reading an empty optional would be undefined behaviour.
        if (k.text.isEmpty()) EXPECT_TRUE(text.startsWith("Start it when the crew is on site.")) << k.name;
        else if (k.text == "hour") EXPECT_EQ(text, c.reasonFor(c.selectedHour()).value_or("?")) << k.name;
        else EXPECT_EQ(text, k.text) << k.name;
        EXPECT_EQ(page.findChild<QWidget*>("logsheet.start.crew") != nullptr, k.crewRow) << k.name;
        QStringList buttons;
        // Collects whatever AsyncButton the page has, in tree order, and compares the whole list.
        // A button too many fails the row just as a missing one or a changed order does, and the
        // empty lists prove that no start is offered.
        for (auto* b : page.findChildren<AsyncButton*>()) buttons << b->objectName();
        EXPECT_EQ(buttons, k.buttons) << k.name;
        EXPECT_EQ(page.findChild<QWidget*>("logsheet.read_only") != nullptr, k.readOnly) << k.name;
        // The one line of 05:00 pairs ex01 with dt01, which the label counts as 1 loading unit and
        // 1 truck, both in the singular. The caption under it changes too: it names the shift the
        // pairs come from, where the plain start speaks of the first load.
        if (k.lastHour.size() == 1) {
            auto* carry = page.findChild<AsyncButton*>("logsheet.start.carry");
            ASSERT_TRUE(carry);
            EXPECT_EQ(carry->label(), "Start with the same machines (1 loading unit, 1 truck)") << k.name;
            EXPECT_EQ(textOf(&page, "logsheet.start.caption"),
                      "Carried from Night shift, 4 March. Anything that is not out tonight comes off the sheet the "
                      "ordinary way.");
        } else if (k.crewRow) {
            EXPECT_EQ(textOf(&page, "logsheet.start.caption"), "Recording the first load starts it too.") << k.name;
        }
    }
}

TEST_F(LogsheetPage, AStartByKeyboardWritesTheCrewAndADoubleClickStartsOnce) {
    reseed({nightBefore()});
    signIn(kClerk, {{kSite, {"logsheet.capture", "shift.open"}}});
    auto& c = open();
    // With no lines there are no pairs to carry over, so the face offers the plain start button
    // alone and the keyboard path below has one target.
    c.lines = QList<LogsheetLine>{};
    c.tx = QList<ProductionTransaction>{};
    c.bump();
    auto& page = show(1440);
    ASSERT_EQ(page.face(), LogsheetFace::notStarted);
    auto* crew = dynamic_cast<SegmentedRowBase*>(page.findChild<QWidget*>("logsheet.start.crew"));
    ASSERT_TRUE(crew);
    // Crew B by keyboard: focus the row, Right to B, Space picks.
    crew->segment(0)->setFocus();
    // The key goes to whatever holds the focus at that moment and not to a segment picked by the
    // test. Right has to move the focus first, otherwise Space would pick the segment it started
    // on.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settleAll();
    ASSERT_EQ(c.chosenCrew(), CrewCode::B);
    // Picking a crew rebuilds the page, so the row is looked up again: `crew` may already point at
    // a deleted widget. The start button below is fetched after the rebuild for the same reason.
    auto* again = dynamic_cast<SegmentedRowBase*>(page.findChild<QWidget*>("logsheet.start.crew"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->selectedIndex(), 1);
    EXPECT_TRUE(again->isAncestorOf(QApplication::focusWidget())) << "focus stays on the crew row through the rebuild";
    auto* start = page.findChild<AsyncButton*>("logsheet.start");
    ASSERT_TRUE(start);
    // Tab to the button and press Space, then press it again at once and
    // click it twice: one start for them all.
    start->setFocus(Qt::TabFocusReason);
    QTest::keyClick(start, Qt::Key_Space);
    QTest::keyClick(start, Qt::Key_Space);
    start->click();
    settleAll();
    // After the first presses the button may be gone, because the start went through, or still be
    // there while it runs. Pressing it only when found covers both states.
    if (auto* b = page.findChild<AsyncButton*>("logsheet.start")) b->click();
    settleAll();
    ASSERT_TRUE(waitFor([&] { return c.isStarted(); }));
    settleAll();
    int shiftWrites = 0;
    // Counts the writes that reached the fake backend for the table "shifts"; the comparison adds
    // 1 or 0. Other writes that belong to a start are left out of the count.
    for (const auto& u : remote_->upserts) shiftWrites += u.first == "shifts";
    EXPECT_EQ(shiftWrites, 1) << "one start for every press while it ran";
    int dayShifts = 0;
    // Counted by the start hour and not by id, so a second day shift made under another id would
    // be noticed as well. This looks at the controller's lists, while the count above looks at
    // what was sent.
    for (const Shift& s : c.shifts()) dayShifts += LogsheetController::sameSlot(s.startsAt.toLocal(), L(2026, 3, 5, 6));
    EXPECT_EQ(dayShifts, 1);
    EXPECT_EQ(c.shift()->crew, CrewCode::B);
    EXPECT_EQ(c.shift()->tallyClerkId, kClerk);
    page.rebuildNow();
    EXPECT_EQ(page.face(), LogsheetFace::desktop);
}

TEST_F(LogsheetPage, ARefusedStartStaysOnTheStartFaceAndSaysWhy) {
    reseed({nightBefore()});
    signIn(kClerk, {{kSite, {"logsheet.capture", "shift.open"}}});
    auto& c = open();
    c.lines = QList<LogsheetLine>{};
    c.bump();
    // Set only after open(), so the controller has its data already and the refusal meets the
    // write that the start button sends.
    remote_->refuseWith = BackendError(QStringLiteral("42501"), QStringLiteral("Not allowed."), 403);
    auto& page = show(1440);
    auto* start = page.findChild<AsyncButton*>("logsheet.start");
    ASSERT_TRUE(start);
    start->click();
    // The refusal arrives asynchronously, so the test waits for the error itself. Looking right
    // after the click could find the start still running and neither the error nor the rollback in
    // place.
    ASSERT_TRUE(waitFor([&] { return c.error().has_value(); }));
    settleAll();
    EXPECT_TRUE(c.error()->startsWith("Could not start the shift. ")) << c.error()->toStdString();
    EXPECT_FALSE(c.isStarted()) << "nothing half-made is left";
    // Goes through the controller's own lists, where a day shift added ahead of the server's
    // answer and not taken back would still be sitting. isStarted() alone would not show whether
    // such a row is left.
    for (const Shift& s : c.shifts()) EXPECT_NE(s.shiftType, ShiftKind::day) << "no day shift in the lists";
    page.rebuildNow();
    EXPECT_EQ(page.face(), LogsheetFace::notStarted);
    // A fatal check, because last() on an empty list may not be called. The message shown to the
    // user is a second channel beside the error text, with the general failure title.
    ASSERT_FALSE(messages_.shown.isEmpty());
    EXPECT_EQ(messages_.shown.last().title, LogsheetController::kFailureTitle);
}

TEST_F(LogsheetPage, AnUnclosedShiftShowsItsFaceWithAWarningIcon) {
    signIn(kClerk, {{kSite, {"logsheet.capture"}}});
    auto& c = open();
    // The existing day shift does not help here: an unclosed shift is chosen before a started one.
    // The ASSERT on unclosedBefore() below confirms that precondition first, so a changed fixture
    // shows up there and not as a puzzling wrong face.
    c.lines = QList<LogsheetLine>{nightLine("l-n", 5, "ex01", "dt01")};
    c.bump();
    ASSERT_TRUE(c.unclosedBefore());
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        auto& page = show(1440, SheetSlots::standIns(), -1, b);
        ASSERT_EQ(page.face(), LogsheetFace::unclosed);
        EXPECT_EQ(textOf(&page, "logsheet.unclosed.title"), "Night shift, 4 March is still open");
        EXPECT_FALSE(page.findChild<QWidget*>("logsheet.read_only"));
        auto* icon = dynamic_cast<ConIcon*>(page.findChild<QWidget*>("logsheet.unclosed.icon"));
        ASSERT_TRUE(icon);
        // Compared with the warning colour of the icon's own theme context, so the same line holds
        // in the light and in the dark round.
        EXPECT_EQ(icon->effectiveColor(), AppThemeContext::appColors(icon).warn);
        window_->grab(QStringLiteral("logsheet_unclosed_1440x900_%1.png")
                          .arg(b == Brightness::dark ? "dark" : "light"));
        if (b == Brightness::dark) {
            // Taken from the rendered window, as a correct palette does not prove that the
            // background gets painted. The point (5, 5) lies in the corner, away from the face's
            // text and button.
            const QImage shot = window_->window.grab().toImage();
            EXPECT_EQ(shot.pixelColor(5, 5), AppThemeContext::scheme(&window_->window).surface)
                << "the dark surface behind the face";
        }
    }
    // `page` belonged to the loop, so the last page, the dark one, is reached through the fixture.
    // The button goes to the first hour of the night shift, 18:00 on 4 March, and not to 05:00,
    // where its only line is.
    auto* go = page_->findChild<QPushButton*>("logsheet.go_unclosed");
    ASSERT_TRUE(go);
    QTest::mouseClick(go, Qt::LeftButton);
    settleAll();
    EXPECT_TRUE(LogsheetController::sameSlot(c.selectedHour(), L(2026, 3, 4, 18)))
        << c.selectedHour().toQDateTime().toString().toStdString();
}

TEST_F(LogsheetPage, TheSkeletonShowsWhileUnreadAndFollowsThePage) {
    // One width on each side of the border at 1024. At 1440 the skeleton has five tiles and the
    // side panel, at 420 four tiles and the bar instead, so it already has the shape of the face
    // that follows it.
    for (int width : {1440, 420}) {
        page_.reset();
        make();  // built, not loaded: nothing read yet
        ASSERT_TRUE(sheet_->unread());
        auto& page = show(width);
        ASSERT_EQ(page.face(), LogsheetFace::skeleton) << width;
        auto* skeleton = dynamic_cast<LogsheetSkeleton*>(page.faceWidget());
        ASSERT_TRUE(skeleton);
        auto* kpis = dynamic_cast<KpiRowSkeleton*>(page.findChild<QWidget*>("logsheet.kpi.skeleton"));
        ASSERT_TRUE(kpis);
        EXPECT_EQ(kpis->tiles(), width > 1024 ? 5 : 4);
        EXPECT_EQ(page.findChild<QWidget*>("logsheet.skeleton.panel") != nullptr, width > 1024);
        EXPECT_EQ(page.findChild<QWidget*>("logsheet.skeleton.bar") != nullptr, width <= 1024);
        // The number of hour columns follows the room there is, so only its limits are fixed: at
        // least one on the narrowest page and no more than twelve on the widest.
        EXPECT_GE(skeleton->hourColumns(), 1);
        EXPECT_LE(skeleton->hourColumns(), 12);
        // The page before the controller it reads. With `sheet_` empty the next round cannot carry
        // on with this one by accident.
        page_.reset();
        sheet_.reset();
    }
}

// The sheet column's blocks and their conditions, one row per case.
TEST_F(LogsheetPage, TheSheetColumnShowsEachBlockOnlyWhenItApplies) {
    // `present` and `absent` hold object names. An absent block must not exist at all: findChild()
    // also finds hidden widgets, so merely hiding it would fail the row.
    struct Case {
        const char* name;
        std::function<void(LogsheetController&)> setUp;
        std::optional<HourSummary> summary;  // none: the stand-in's
        std::optional<QString> breakNote;
        QStringList present;
        QStringList absent;
    } cases[] = {
        {"an error line", [](LogsheetController& c) { c.error = QStringLiteral("Could not record the load. x"); }, {},
         {}, {"logsheet.error"}, {}},
        {"an elapsed hour with nothing: the stood button", [](LogsheetController&) {},
         HourSummary{{}, true, HourState::elapsed, 0, 0, {}, false, false, 0}, {}, {"logsheet.stood"}, {}},
        {"an elapsed hour with a load: no stood button", [](LogsheetController&) {},
         HourSummary{{}, true, HourState::elapsed, 1, 14, {}, true, false, 0}, {}, {}, {"logsheet.stood"}},
        {"an elapsed hour already stood", [](LogsheetController&) {},
         HourSummary{{}, true, HourState::elapsed, 0, 0, {}, false, true, 0}, {}, {}, {"logsheet.stood"}},
        {"a break note", [](LogsheetController&) {}, {}, QStringLiteral("Fatigue break 09:00 – 10:00."),
         {"logsheet.break.notice"}, {}},
    };
    for (const auto& k : cases) {
        // A new controller for each row, so the error text set by the first row cannot appear in
        // the rows after it.
        auto& c = open();
        k.setUp(c);
        SheetSlots pieces = SheetSlots::standIns();
        if (k.summary) pieces.hourSummary = [s = *k.summary](LogsheetController&, const Instant&) { return s; };
        pieces.breakNoteFor = [n = k.breakNote](LogsheetController&, const Instant&) { return n; };
        // A bare label is enough as the row, since these tests ask whether the column takes the
        // slot's widget in and not what the widget contains.
        pieces.newPairRow = [](LogsheetController&, const QList<Machine>&) { return new QLabel("pair row"); };
        auto& page = show(1440, pieces);
        ASSERT_EQ(page.face(), LogsheetFace::desktop) << k.name;
        for (const auto& key : k.present) EXPECT_TRUE(page.findChild<QWidget*>(key)) << k.name << ": " << key.toStdString();
        for (const auto& key : k.absent) EXPECT_FALSE(page.findChild<QWidget*>(key)) << k.name << ": " << key.toStdString();
    }
}

TEST_F(LogsheetPage, ARefusedHourShowsItsSentenceAndNeitherTheStoodButtonNorTheAddUnitRow) {
    signIn(kClerk, {{kSite, {"dashboard.read"}}});
    auto& c = open();
    ASSERT_TRUE(c.reasonFor(c.selectedHour()));
    SheetSlots pieces = SheetSlots::standIns();
    // The very summary that brings up the stood button in the table test above. Its absence here
    // can therefore only come from the refusal, and the same goes for the add-unit row, which the
    // slot below does offer.
    pieces.hourSummary = [](LogsheetController&, const Instant&) {
        return HourSummary{{}, true, HourState::elapsed, 0, 0, {}, false, false, 0};
    };
    pieces.newPairRow = [](LogsheetController&, const QList<Machine>&) { return new QLabel("pair row"); };
    auto& page = show(1440, pieces);
    auto* refusal = page.findChild<QWidget*>("logsheet.refusal");
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(labelsOf(refusal).contains(*c.reasonFor(c.selectedHour())));
    EXPECT_FALSE(page.findChild<QWidget*>("logsheet.stood"));
    EXPECT_FALSE(page.findChild<QWidget*>("logsheet.pair.new"));
}

TEST_F(LogsheetPage, AnElapsedHourBackFillsAndALockedPhoneSheetAsksForACorrection) {
    auto& c = open();
    // The clock stands in the 10:00 hour, so 09:00 has ended while its shift is still running.
    // Loads added there count as late capture, which is what the first notice has to say.
    c.goToHour(L(2026, 3, 5, 9));
    settleAll();
    ASSERT_TRUE(c.isLateCapture());
    SheetSlots pieces = SheetSlots::standIns();
    pieces.newPairRow = [](LogsheetController&, const QList<Machine>&) { return new QLabel("pair row"); };
    // show() takes the slots by value, so `pieces` stays whole and serves the phone page further
    // down as well.
    auto& desk = show(1440, pieces);
    auto* late = desk.findChild<QWidget*>("logsheet.late");
    ASSERT_TRUE(late) << "without an error or a refusal the first notice is the back-filling one";
    EXPECT_TRUE(labelsOf(late).contains(
        "Back-filling 09:00 \u2013 10:00: loads you add count in that hour, and the record shows they were entered "
        "now, by you."))
        << labelsOf(late).join(" / ").toStdString();
    EXPECT_FALSE(desk.findChild<QWidget*>("logsheet.ask_correction")) << "the desktop has no correction button";

    // Sending the day shift up for approval is what locks the sheet. The shifts are replaced in
    // the running controller, so the phone page below opens over the same controller, now locked.
    c.shifts = QList<Shift>{dayShift(ShiftStatus::pending_approval), nightBefore()};
    c.bump();
    ASSERT_TRUE(c.isLocked());
    // Destroys the desktop page, after which `desk` and `late` must not be touched. The controller
    // lives on with its selected hour.
    auto& phone = show(420, pieces);
    ASSERT_EQ(phone.face(), LogsheetFace::mobile);
    EXPECT_TRUE(phone.findChild<QWidget*>("logsheet.ask_correction"));
    EXPECT_FALSE(phone.findChild<QWidget*>("logsheet.pair.new")) << "a locked sheet takes no new unit";
}

TEST_F(LogsheetPage, TheCardListIsKeyedBySiteAndHourAndNeverDeletesACachedCard) {
    auto& c = open();
    auto& page = show(1440);
    auto* desktop = dynamic_cast<LogsheetDesktop*>(page.faceWidget());
    ASSERT_TRUE(desktop);
    SheetColumn* column = desktop->column();
    // The key carries the hour in UTC: 10:00 on the pit's clock is two hours ahead, hence 08:00Z.
    // The same hour at another site, or another hour at the same site, gives another key and with
    // it another list.
    EXPECT_EQ(column->listKey(), "logsheet.cards|NPIT|2026-03-05T08:00:00.000Z");
    EXPECT_EQ(SheetColumn::listKeyOf("NPIT", L(2026, 3, 5, 10)), "logsheet.cards|NPIT|2026-03-05T08:00:00.000Z");
    ASSERT_FALSE(column->cards().isEmpty()) << "EX01 worked at 09:00";
    // A QPointer turns null when its widget is deleted, so the ASSERT after the rebuild notices a
    // card that was destroyed. A plain pointer could compare equal to a new card made at the same
    // address.
    QPointer<QWidget> card = column->cards().first();
    AnimatedDiffView* list = column->cardList();
    // A rebuild with nothing changed hands back the same card in the same list.
    column->rebuildNow();
    EXPECT_EQ(column->cardList(), list);
    ASSERT_TRUE(card);
    EXPECT_EQ(column->cards().first(), card.data());
    EXPECT_TRUE(card->isVisibleTo(column));
    // Another hour: a new list (no animations), the old card given back, not deleted with the list.
    c.goToHour(L(2026, 3, 5, 9));
    settleAll();
    column->rebuildNow();
    EXPECT_EQ(column->listKey(), "logsheet.cards|NPIT|2026-03-05T07:00:00.000Z");
    // A list made for the new hour has no previous state to differ from, so no card may be on its
    // way out in it. A count above zero would mean that the change of hour was animated as a
    // change within one list.
    EXPECT_EQ(column->cardList()->leavingCount(), 0);
    settleAll();
    EXPECT_GE(column->rebuilds(), 2);
}

// A unit that starts working within the hour slides into the same list
// (no new list, nothing leaving); only a unit the user has just started
// scrolls the sheet to its end, once the reveal's delay has passed.
TEST_F(LogsheetPage, AUnitSlidingInWithinTheHourKeepsTheListAndOnlyAJustStartedOneRevealsTheSheetEnd) {
    // The three rows differ only in who started what. "ex09" is the telling one: the user did
    // start a unit, but not the one sliding in, so the sheet must not move.
    struct Case {
        const char* name;
        std::optional<QString> justStarted;
        bool reveals;
    } cases[] = {
        {"a unit another device started", std::nullopt, false},
        {"a unit started here", QStringLiteral("ex02"), true},
        {"another unit started here", QStringLiteral("ex09"), false},
    };
    for (const auto& k : cases) {
        auto& c = open();
        SheetSlots pieces = SheetSlots::standIns();
        // Cards of a fixed 640 in a page 700 high: two of them need at least 1280, so the column
        // is sure to have somewhere to scroll once the second unit arrives. The object name
        // carries the unit's id for the checks below.
        pieces.card = [](LogsheetController&, const ExcavatorGroup& g, FormFactor) -> QWidget* {
            auto* card = new QLabel(g.excavator.fleetNo);
            card->setObjectName(QStringLiteral("card.") + g.excavator.id);
            card->setFixedHeight(640);
            return card;
        };
        auto& page = show(1440, pieces, -1, Brightness::light, 700);
        auto* column = dynamic_cast<LogsheetDesktop*>(page.faceWidget())->column();
        ASSERT_EQ(column->cards().size(), 1) << k.name;
        AnimatedDiffView* list = column->cardList();
        const QString key = column->listKey();
        QScrollBar* bar = column->verticalScrollBar();
        bar->setValue(0);

        // Set before the line is added and announced, so the column already knows who started the
        // unit when it takes in the new card.
        c.justStarted = k.justStarted;
        c.lines = c.lines() + QList<LogsheetLine>{line(QStringLiteral("line-2"), QStringLiteral("shift-day"),
                                                       L(2026, 3, 5, 10), QStringLiteral("ex02"), QStringLiteral("dt02"))};
        c.bump();
        settleAll();
        EXPECT_EQ(column->listKey(), key) << k.name;
        EXPECT_EQ(column->cardList(), list) << k.name << ": the same list, animated";
        EXPECT_EQ(column->cardList()->leavingCount(), 0) << k.name;
        ASSERT_EQ(column->cards().size(), 2) << k.name;
        // Sorted because the question is which cards are there and not how they are ordered.
        QStringList shown;
        for (QWidget* card : column->cards()) {
            ASSERT_TRUE(card);
            EXPECT_TRUE(list->isAncestorOf(card)) << k.name << ": in the same list";
            shown << card->objectName();
        }
        shown.sort();
        EXPECT_EQ(shown, (QStringList{"card.ex01", "card.ex02"})) << k.name;
        QTest::qWait(600);  // the slide-in ends
        // Without this guard the rest could pass for nothing: in a column that does not scroll,
        // value and maximum are both 0, which satisfies the revealing row as well as the two
        // others.
        ASSERT_GT(bar->maximum(), 0) << k.name << ": the column scrolls";
        EXPECT_EQ(bar->value(), 0) << k.name << ": nothing moves before the delay";
        // The delay runs on the fixture's scheduler, so it passes at once when the test advances
        // it, here by 10 ms more than needed. The scrolling that follows is an animation in real
        // time, which is why the checks after it wait.
        scheduler_.advance(LogsheetController::kRevealDelay + std::chrono::milliseconds(10));
        if (k.reveals) {
            EXPECT_TRUE(waitFor([&] { return bar->value() == bar->maximum(); })) << k.name << ": " << bar->value();
        } else {
            // To show that nothing moves, the wait has to outlast a whole reveal with 100 ms to
            // spare. An earlier look might only catch a scroll that had not begun.
            QTest::qWait(int(LogsheetController::kRevealDuration.count()) + 100);
            EXPECT_EQ(bar->value(), 0) << k.name;
        }
        page_.reset();
    }
}

// A load recorded on a card reaches its live cell, its row's totals and the
// hour's total in place: the column hands back the same card, whose header,
// other cells and truck names stay the widgets they were, as do the bands
// around the cards; the keyboard stays on +1 and the KPI row follows by
// itself. A truck put on the hour builds the grid again, in the same card.
TEST_F(LogsheetPage, APlusOneUpdatesItsCellsInPlaceAndLeavesTheRestOfTheColumn) {
    auto& c = open();
    const Instant ten = L(2026, 3, 5, 10);
    // Two hours, so that the 09:00 column is on screen as a neighbour which the load at 10:00 must
    // leave alone.
    c.lines = QList<LogsheetLine>{line("line-9", "shift-day", L(2026, 3, 5, 9)), line("line-10", "shift-day", ten)};
    // The hour has its first load already: the stood button is gone before the press.
    auto first = load("tx-10", "shift-day", ten);
    // Ties the load to the 10:00 line of ex01 and dt01, the pair whose +1 is pressed later.
    first.lineId = "line-10";
    c.tx = QList<ProductionTransaction>{first};
    c.bump();
    auto& page = show(1440, pageSlots());
    auto* column = dynamic_cast<LogsheetDesktop*>(page.faceWidget())->column();
    QPointer<ExcavatorCard> card = column->findChild<ExcavatorCard*>("logsheet.card.ex01");
    ASSERT_TRUE(card);
    // Looks the widget up anew on each call, so a comparison with a remembered pointer tells
    // whether the column still shows that same widget now.
    const auto shown = [&](const QString& key) { return column->findChild<QWidget*>(key); };
    // The key names a cell and the text sits in a label inside it. A missing cell gives a text
    // that toInt() turns into 0 both before and after the press, so the "one more" checks fail
    // instead of crashing.
    const auto textIn = [&](const QString& key) {
        QWidget* w = shown(key);
        auto* label = w ? w->findChild<QLabel*>() : nullptr;
        return label ? label->text() : QStringLiteral("<missing %1>").arg(key);
    };
    // Holds two sorts of parts on purpose: those the load does not concern, such as the 09:00 head
    // and the truck's name, and those whose text it changes, such as the count and the 10:00
    // total. Both have to remain the same widgets; for the second sort only the text may move.
    const QStringList stays{"logsheet.unit.header.ex01", "logsheet.hour.head.ex01.9", "logsheet.truck.name.dt01",
                            "logsheet.hour_total.ex01.9", "logsheet.grid.ex01", "logsheet.sheet.top",
                            "logsheet.sheet.bottom", "logsheet.kpi", "logsheet.kpi.hour", "logsheet.kpi.shift",
                            "logsheet.factor.ex01.dt01", "logsheet.live.dt01", "logsheet.plus.dt01",
                            "logsheet.count.dt01", "logsheet.hour_total.ex01.10"};
    QList<QPointer<QWidget>> before;
    for (const QString& key : stays) {
        before << shown(key);
        ASSERT_TRUE(before.last()) << key.toStdString();
    }
    auto* grid = column->findChild<StickyGrid*>("logsheet.grid.ex01");
    // Counters are remembered and compared as differences, since building the page has already
    // raised them by an amount that is of no interest here.
    const int parts = grid->partsMade();
    const int taken = grid->partsTaken();
    const int count = textIn("logsheet.count.dt01").toInt();
    const int hourLoads = textIn("logsheet.hour_total.ex01.10").toInt();
    const QStringList kpi = labelsOf(shown("logsheet.kpi"));
    auto* kpiRow = dynamic_cast<KpiRow*>(shown("logsheet.kpi"));
    ASSERT_TRUE(kpiRow);
    const int kpiBuilds = kpiRow->builds();
    auto* factor = dynamic_cast<TruckFactorLine*>(shown("logsheet.factor.ex01.dt01"));
    ASSERT_TRUE(factor);
    const int factorReads = factor->reads();

    auto* plus = column->findChild<QPushButton*>("logsheet.plus.dt01");
    ASSERT_TRUE(plus);
    plus->setFocus();
    // Pressed by keyboard and not clicked, because the focus is part of the test: the button has
    // to hold it before the press and must still hold it after the cells were updated.
    QTest::keyClick(plus, Qt::Key_Space);
    settleAll();
    EXPECT_EQ(textIn("logsheet.count.dt01").toInt(), count + 1);
    EXPECT_EQ(textIn("logsheet.hour_total.ex01.10").toInt(), hourLoads + 1);
    ASSERT_TRUE(card);
    EXPECT_EQ(column->findChild<ExcavatorCard*>("logsheet.card.ex01"), card.data()) << "the same card";
    for (int i = 0; i < stays.size(); ++i) {
        EXPECT_TRUE(before[i] && shown(stays[i]) == before[i].data()) << stays[i].toStdString() << " stays";
    }
    // The live cell, the row's loads and BCM, the hour's total and the unit's
    // loads and BCM take the load into the widgets they were.
    EXPECT_EQ(grid->partsMade() - parts, 0);
    EXPECT_EQ(grid->partsTaken() - taken, 6);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->objectName(), "logsheet.plus.dt01");
    EXPECT_TRUE(card->isAncestorOf(focused));
    EXPECT_NE(labelsOf(shown("logsheet.kpi")), kpi) << "the KPI row shows the load";
    EXPECT_EQ(kpiRow->builds(), kpiBuilds) << "in the tiles it had";
    EXPECT_GE(kpiRow->updates(), 1);
    EXPECT_EQ(factor->reads(), factorReads) << "a load moves no factor";

    // The counterpart to the load: a second truck on the same hour needs a row of its own, so the
    // grid is built again. The card around it has to remain, and the first truck's button has to
    // be there again beside the new one.
    c.lines = c.lines() + QList<LogsheetLine>{line("line-10b", "shift-day", ten, "ex01", "dt02")};
    c.bump("ex01");
    settleAll();
    EXPECT_EQ(column->findChild<ExcavatorCard*>("logsheet.card.ex01"), card.data());
    EXPECT_TRUE(shown("logsheet.plus.dt02")) << "the new truck's row";
    EXPECT_TRUE(shown("logsheet.plus.dt01"));
}

// The confirm-by-name dialog of a remove asked for right after an offline +1
// keeps the keyboard while the card under it takes the +1, gains a row and
// is made again with the column: typing lands in the dialog throughout.
TEST_F(LogsheetPage, ADialogOverACardMadeAgainAfterAnOfflinePlusOneKeepsTheKeyboard) {
    auto& c = open();
    // The whole scene rests on being offline, where the +1 stays in the queue. If the fixture
    // began online the test would pass through another path, so it stops here.
    ASSERT_EQ(sync_->state(), SyncState::offline);
    const Instant ten = L(2026, 3, 5, 10);
    c.lines = QList<LogsheetLine>{line("line-10", "shift-day", ten)};
    c.bump();
    auto& page = show(1440, pageSlots());
    auto* column = dynamic_cast<LogsheetDesktop*>(page.faceWidget())->column();
    auto* plus = column->findChild<QPushButton*>("logsheet.plus.dt01");
    ASSERT_TRUE(plus);
    plus->setFocus();
    QTest::keyClick(plus, Qt::Key_Space);  // the +1, held in the queue

    // Fetched after the press, so the removal is asked for with the hour's row as it stands at
    // that moment. The row is copied out because the groups it comes from are temporaries of the
    // loop.
    std::optional<HourLine> row;
    for (const ExcavatorGroup& g : c.cardsFor(c.selectedHour()))
        for (const HourLine& h : g.rows)
            if (h.truck.id == "dt01") row = h;
    ASSERT_TRUE(row);
    // Asked from the page, as the truck's panel beside the cards asks it.
    QFuture<void> removal = logsheet_widgets::removeTruckFlow(&page, c, *row);
    settleAll();
    auto* layer = OverlayLayer::topmost(&window_->window);
    ASSERT_TRUE(layer);
    // Remembered as the exact widget. The checks below compare the pointer, so a dialog that lost
    // the focus and got it back on another control would fail as well.
    QWidget* typing = QApplication::focusWidget();
    ASSERT_TRUE(typing && layer->isAncestorOf(typing)) << "the dialog holds the keyboard";

    // The card takes a new truck's row, then the whole column is made again.
    c.lines = c.lines() + QList<LogsheetLine>{line("line-10b", "shift-day", ten, "ex01", "dt02")};
    c.bump("ex01");
    settleAll();
    EXPECT_EQ(QApplication::focusWidget(), typing) << "a row added under the dialog";
    page.rebuildNow();
    settleAll();
    EXPECT_EQ(QApplication::focusWidget(), typing) << "the column made again under the dialog";
    // Typed into whatever holds the keyboard and then read from the dialog's own field. Sending
    // the keys to the field directly would put the text there even if the focus had wandered off.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("DT01"));
    auto* field = layer->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("DT01")) << "typing still lands in the dialog";

    // The name confirmed, the reason's dialog takes the keyboard next.
    QPointer<OverlayLayer> first(layer);
    QTest::keyClick(field, Qt::Key_Return);
    OverlayLayer* next = nullptr;
    ASSERT_TRUE(waitFor([&] {
        next = OverlayLayer::topmost(&window_->window);
        return next && next != first.data() && QApplication::focusWidget() &&
               next->isAncestorOf(QApplication::focusWidget());
    }, 5000)) << "the reason's dialog holds the keyboard";
    next->dismiss();
    settleAll();
    // Waiting for the end keeps the flow from reaching into a page and a controller that
    // TearDown() has already destroyed.
    EXPECT_TRUE(waitFor(removal, 10000)) << "the flow ends once its reason is dismissed";
}

// The KPI row over an hour's first loads: a tile that gains a part or a
// colour is made again in its place, the others take their new texts, the
// row itself is never made again, and it reads as a row made afresh.
TEST_F(LogsheetPage, AKpiTileThatChangesItsPartsIsMadeAgainAloneInItsPlace) {
    auto& c = open();
    const Instant ten = L(2026, 3, 5, 10);
    // The hour starts with a line but no load from this test, so the first load below may change
    // which parts a tile has. The later test on new figures begins with a load in place, and there
    // no tile may be made again.
    c.lines = QList<LogsheetLine>{line("line-10", "shift-day", ten)};
    c.bump();
    window_ = std::make_unique<ThemedWindow>(QSize(1440, 300));
    // The row stands alone in a window without a page. It reads the controller and belongs to the
    // window, so the test deletes it by hand at the end, while both are still alive.
    auto* row = new KpiRow(c, false, &window_->window);
    row->setGeometry(0, 0, 1440, 260);
    row->show();
    settleAll();
    const QStringList keys{"logsheet.kpi.hour", "logsheet.kpi.shift", "logsheet.kpi.against", "logsheet.kpi.loads",
                           "logsheet.kpi.hours"};
    QList<QPointer<QWidget>> before;
    for (const QString& key : keys) {
        before << row->findChild<QWidget*>(key);
        ASSERT_TRUE(before.last()) << key.toStdString();
    }
    const int builds = row->builds();
    const int tiles = row->tileBuilds();
    const int updates = row->updates();
    // The loads come one at a time with a settle after each, so each is a change of its own. Added
    // together they could be taken in by a single rebuild and hide a tile that is remade over and
    // over.
    for (int i = 0; i < 3; ++i) {
        auto tx = load(QStringLiteral("tx-10-%1").arg(i), "shift-day", ten);
        tx.lineId = "line-10";
        c.tx = c.tx() + QList<ProductionTransaction>{tx};
        c.bump("ex01");
        settleAll();
    }
    EXPECT_EQ(row->builds(), builds) << "the row is never made whole for a load";
    // The tiles may answer by being remade or by taking new texts, so only the sum of the two
    // counters has to grow.
    EXPECT_GT(row->tileBuilds() + row->updates(), tiles + updates);
    EXPECT_EQ(row->findChild<QWidget*>("logsheet.kpi.loads"), before[3].data()) << "the loads tile keeps its parts";
    int remade = 0;
    for (int i = 0; i < keys.size(); ++i) {
        QWidget* now = row->findChild<QWidget*>(keys[i]);
        ASSERT_TRUE(now) << keys[i].toStdString();
        if (now != before[i].data()) ++remade;
    }
    // A tile remade twice would count once in `remade` but twice in tileBuilds(), so the equality
    // also rules out building one again needlessly. The row's own counter would not show that.
    EXPECT_EQ(remade, row->tileBuilds() - tiles) << "each tile made again once, in its place";
    auto* fresh = new KpiRow(c, false, &window_->window);
    fresh->setGeometry(0, 0, 1440, 260);
    fresh->show();
    settleAll();
    // Both lists are sorted because a tile made again stands last among its parent's children, so
    // the two rows can hold the same texts in a different tree order.
    QStringList shown = labelsOf(row), afresh = labelsOf(fresh);
    shown.sort();
    afresh.sort();
    EXPECT_EQ(shown, afresh) << "the row reads as one made afresh";
    for (const QString& key : keys) {
        // The sorted texts say nothing about position. Comparing each tile's geometry catches one
        // that was made again but put back in the wrong place.
        EXPECT_EQ(row->findChild<QWidget*>(key)->geometry(), fresh->findChild<QWidget*>(key)->geometry())
            << key.toStdString() << " sits in its place";
    }
    delete fresh;
    delete row;
}

TEST_F(LogsheetPage, TheColumnRebuildsOncePerTurnHoweverManyChanges) {
    auto& c = open();
    auto& page = show(1440);
    auto* column = dynamic_cast<LogsheetDesktop*>(page.faceWidget())->column();
    const int before = column->rebuilds();
    // Four changes without returning to the event loop in between. Each could ask for a rebuild,
    // and the column has to fold them into one that runs once the events are handled; a rebuild
    // for each would leave the counter at `before` + 4.
    c.bump();
    c.error = QStringLiteral("one");
    c.error = QStringLiteral("two");
    c.bump();
    settleAll();
    EXPECT_EQ(column->rebuilds(), before + 1);
}

TEST(SheetGapNoticeTest, TitlesBodiesAndTheFleetAction) {
    ThemedWindow page({600, 400});
    struct Case {
        SheetGap gap;
        int haulers, loaders;
        bool manage;
        QString title, body;
        bool button;
    } cases[] = {
        {SheetGap::nothingStarted, 2, 1, true, "Nothing is loading yet", "Start a loading unit to begin this sheet.",
         false},
        {SheetGap::noMachines, 0, 0, true, "No fleet at WPIT",
         "This pit has no machines on its books, so there is nothing to capture against. They are added under "
         "Settings, in Fleet.",
         true},
        {SheetGap::noMachines, 0, 0, false, "No fleet at WPIT", "", false},
        {SheetGap::noTruck, 0, 1, true, "No haul truck at WPIT",
         "1 loading unit is on this pit and nothing to haul for them. A load is counted when a truck leaves, so there "
         "is nothing to count.",
         true},
        {SheetGap::noExcavator, 3, 0, false, "No loading unit at WPIT",
         "3 haul trucks are on this pit and nothing to load them. A loading unit has to be on the fleet here before a "
         "sheet can run.",
         false},
    };
    for (const auto& k : cases) {
        int opened = 0;
        // The notice stands on the stack with the window as parent. It is destroyed at the end of
        // each round and so leaves the window's children before the window goes. The callback
        // refers to `opened` of the same round, which outlives the notice.
        SheetGapNotice notice({k.gap, "WPIT", k.haulers, k.loaders, k.manage, [&] { ++opened; }}, &page.window);
        EXPECT_EQ(textOf(&notice, "logsheet.gap.title"), k.title);
        // An empty body in the table means that the text is not compared, not that the notice has
        // none.
        if (!k.body.isEmpty()) {
            EXPECT_EQ(textOf(&notice, "logsheet.gap.body"), k.body);
        }
        auto* open = notice.findChild<QPushButton*>("logsheet.open_fleet");
        EXPECT_EQ(open != nullptr, k.button) << k.title.toStdString();
        const bool asks = notice.findChild<QLabel*>("logsheet.gap.ask") != nullptr;
        // The line telling whom to ask replaces the button for those who may not manage the fleet.
        // When nothing has been started yet there is no machine missing, so neither of the two
        // appears, whatever the rights are.
        EXPECT_EQ(asks, k.gap != SheetGap::nothingStarted && !k.manage) << k.title.toStdString();
        if (open) {
            open->click();
            EXPECT_EQ(opened, 1);
        }
    }
    // On the heap this time: the window owns it and it is still there when the picture is taken.
    // Its height comes from its own size hint, so the picture shows the whole text.
    auto* shown = new SheetGapNotice({SheetGap::noMachines, "WPIT", 0, 0, true, {}}, &page.window);
    shown->setGeometry(20, 20, 560, shown->sizeHint().height());
    shown->show();
    page.grab(QStringLiteral("logsheet_gap_no_fleet_light.png"));
}

TEST(LogsheetNoticesTest, RecordTextsShowAsWrittenNeverAsMarkup) {
    // Fixes the time zone, since the notices below are given local times and this test does not
    // use the page fixture.
    FixedTz tz("Africa/Johannesburg");
    ThemedWindow page({700, 400});
    // A QLabel left on its automatic format would draw this as a bold x, yet text() returns the
    // same string either way. That is why the loop below checks the text format and not only the
    // text.
    const QString markup = QStringLiteral("<b>x</b>");
    // The notices are declared after the window they are children of, so they are destroyed before
    // it. The other way round, the window would try to delete objects that live on the stack.
    BreakNotice breakNotice(markup, &page.window);
    SheetGapNotice gap({SheetGap::noTruck, markup, 0, 1, false, {}}, &page.window);
    Downtime stop;
    stop.id = QStringLiteral("d1");
    stop.machineId = QStringLiteral("m1");
    stop.category = DowntimeCategory::engineering;
    stop.description = markup;
    stop.stoppedAt = Instant::local(2026, 3, 5, 8).toUtc();
    DownNotice down({stop, {}, Instant::local(2026, 3, 5, 9)}, &page.window);
    ConflictNotice conflict({stop, Instant::local(2026, 3, 5, 8), markup, true, {}}, &page.window);
    GridNotice grid(markup, {}, &page.window);
    for (QWidget* w : QList<QWidget*>{&breakNotice, &gap, &down, &conflict, &grid}) {
        // Without the flag a notice that drops the record's text altogether would pass, because
        // then no label would reach the format check.
        bool quoted = false;
        for (auto* l : w->findChildren<QLabel*>()) {
            if (l->text().contains(markup)) {
                quoted = true;
                EXPECT_EQ(l->textFormat(), Qt::PlainText) << w->objectName().toStdString();
            }
        }
        EXPECT_TRUE(quoted) << w->objectName().toStdString();
    }
}

TEST(KpiTest, SkeletonRowsHaveFourOrFiveTilesAndAKpiShowsItsParts) {
    ThemedWindow page({1200, 400});
    EXPECT_EQ(KpiRowSkeleton(true).tiles(), 4);
    EXPECT_EQ(KpiRowSkeleton(false).tiles(), 5);
    Kpi tile({"This hour", "412.5", "BCM", "2 loads · 10:00 – 11:00", QColor(Qt::red), nullptr, nullptr, false},
             &page.window);
    // The label's text itself is in capitals, not just its drawing, so a search for "This hour"
    // would not find it.
    EXPECT_EQ(textOf(&tile, "kpi.label"), "THIS HOUR");
    EXPECT_EQ(textOf(&tile, "kpi.value"), "412.5");
    EXPECT_EQ(textOf(&tile, "kpi.unit"), "BCM");
    EXPECT_EQ(textOf(&tile, "kpi.foot"), "2 loads · 10:00 – 11:00");
    Kpi skeleton({"This hour", "", "", "", {}, nullptr, nullptr, true}, &page.window);
    EXPECT_FALSE(skeleton.findChild<QLabel*>("kpi.value"));
    QList<QWidget*> five;
    for (int i = 0; i < 5; ++i) five << new QLabel(QString::number(i));
    KpiFold fold(five, false, &page.window);
    fold.show();
    // Five tiles with 800 to share fold into rows of three and two, and at 1000 they fit into one.
    // The events are processed after each resize because the new arrangement is made while
    // handling them.
    fold.resize(800, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(fold.rows(), 2) << "under 900 with five tiles: three, then two";
    fold.resize(1000, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(fold.rows(), 1);
}

TEST_F(LogsheetPage, TheRulersArrowsStepTheHourByTheCardsRulesWhileThePageLives) {
    open();
    LogsheetView& page = show(1440);
    auto* snackbar = new SnackbarHost(&window_->window, scheduler_);
    // Reads the controller at each call, so every check sees the hour after the step just made.
    const auto selected = [&] { return sheet_->selectedHour(); };
    ASSERT_TRUE(LogsheetController::sameSlot(selected(), L(2026, 3, 5, 10))) << "live in the 10:00 hour";

    // The steps build on one another and may not be reordered: 10 to 9, 8, back to 9 and 10, and
    // then a fifth that is refused and stays at 10. The fourth proves that coming back to the
    // current hour means following the clock again, not pinning 10:00.
    struct Step {
        int by;
        int hour;       // the selected hour after the step
        bool live;      // the shell follows the clock again
        bool refused;   // the snackbar says why
    };
    const Step steps[] = {
        {-1, 9, false, false},
        {-1, 8, false, false},
        {+1, 9, false, false},
        {+1, 10, true, false},   // back on the current hour: live
        {+1, 10, true, true},    // 11:00 is not reached
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << "step " << s.by << " to " << s.hour);
        // Clears the last message first, so a text found after the step belongs to that step.
        snackbar->dismiss();
        shell_->stepRuler(s.by);
        settle();
        EXPECT_TRUE(LogsheetController::sameSlot(selected(), L(2026, 3, 5, s.hour)))
            << selected().toQDateTime().toString(Qt::ISODate).toStdString();
        // An empty scrub time is how the shell says that it follows the clock.
        EXPECT_EQ(!shell_->scrubTime().has_value(), s.live);
        const QString said = snackbar->current() ? snackbar->current()->text : QString();
        EXPECT_EQ(said, s.refused ? QStringLiteral("The shift has not reached 11–12 yet.") : QString());
    }

    // The shift's first hour is as far back as a step goes.
    sheet_->goToHour(L(2026, 3, 5, 6));
    settle();
    shell_->stepRuler(-1);
    settle();
    EXPECT_TRUE(LogsheetController::sameSlot(selected(), L(2026, 3, 5, 6)));
    EXPECT_EQ(shell_->scrubTime(), L(2026, 3, 5, 6).toQDateTime()) << "still on the day shift";

    // With the page gone the ruler steps plainly again, an hour at a time.
    sheet_->goToHour(L(2026, 3, 5, 9));
    settle();
    (void)page;
    // The shell outlives the page, so the page's rule for the arrows has to go with it. The step
    // from 09:00 to 08:00 below runs without a page and moves the shell's time directly.
    page_.reset();
    shell_->stepRuler(-1);
    EXPECT_EQ(shell_->scrubTime(), L(2026, 3, 5, 8).toQDateTime());
}

TEST_F(LogsheetPage, ScreenshotsOfTheFacesAndColumnsInBothThemes) {
    struct Size {
        int w, h;
    } sizes[] = {{1440, 900}, {1024, 768}, {420, 860}};
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const QString theme = b == Brightness::dark ? "dark" : "light";
        for (const Size& s : sizes) {
            // The round before ended with a controller that was built but not loaded, and show()
            // would keep using it. Dropping both, the page first, makes show() open a loaded one
            // for the picture of the working sheet.
            page_.reset();
            sheet_.reset();
            auto& page = show(s.w, SheetSlots::standIns(), -1, b, s.h);
            const QString face = page.face() == LogsheetFace::desktop ? "desktop" : "mobile";
            window_->grab(QStringLiteral("logsheet_%1_%2x%3_%4.png").arg(face).arg(s.w).arg(s.h).arg(theme));
            page_.reset();
            make();
            auto& skeleton = show(s.w, SheetSlots::standIns(), -1, b, s.h);
            ASSERT_EQ(skeleton.face(), LogsheetFace::skeleton);
            window_->grab(QStringLiteral("logsheet_skeleton_%1x%2_%3.png").arg(s.w).arg(s.h).arg(theme));
        }
        // With the night shift alone there is no day shift to show, and the start right is needed
        // for the start face to offer its buttons. Page and controller are dropped so that show()
        // opens one over these rows.
        reseed({nightBefore()});
        signIn(kClerk, {{kSite, {"logsheet.capture", "shift.open"}}});
        page_.reset();
        sheet_.reset();
        auto& start = show(1440, SheetSlots::standIns(), -1, b);
        ASSERT_EQ(start.face(), LogsheetFace::notStarted);
        window_->grab(QStringLiteral("logsheet_not_started_1440x900_%1.png").arg(theme));
        shell_->changeFilter(shell_->filter().copyWith({.site = MineSite{"SPIT", "South Pit"}}));
        settleAll();
        start.rebuildNow();
        window_->grab(QStringLiteral("logsheet_no_site_1440x900_%1.png").arg(theme));
        // Puts the site and the shifts back, so the dark round begins with the same data as the
        // light one. Left on SPIT, its first pictures would show the face without a site.
        shell_->changeFilter(shell_->filter().copyWith({.site = MineSite{"NPIT", "North Pit"}}));
        page_.reset();
        sheet_.reset();
        reseed({dayShift(), nightBefore()});
    }
}

// The page as the clerk works it, on the desktop, the tablet and the phone,
// light and dark: the column, its cards and their grids, the KPI row and the
// bands around them hold no style sheet of their own once shown.
TEST_F(LogsheetPage, ThePageItsCardsAndTheirGridsHoldNoStyleSheetOfTheirOwn) {
    auto& c = open();
    const Instant ten = L(2026, 3, 5, 10);
    c.lines = QList<LogsheetLine>{line("line-9", "shift-day", L(2026, 3, 5, 9)), line("line-10", "shift-day", ten),
                                  line("line-10b", "shift-day", ten, "ex02", "dt02")};
    auto first = load("tx-10", "shift-day", ten);
    first.lineId = "line-10";
    c.tx = QList<ProductionTransaction>{first};
    c.bump();
    const struct {
        int width;
        Brightness b;
    } cases[] = {{1440, Brightness::light}, {1024, Brightness::dark}, {420, Brightness::dark}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.width);
        auto& page = show(k.width, pageSlots(), -1, k.b);
        settleAll();
        // These four come first because an empty list of style sheets proves little on a page that
        // lacks its column, cards or cells.
        ASSERT_TRUE(page.findChild<SheetColumn*>()) << "the column";
        ASSERT_TRUE(page.findChild<ExcavatorCard*>("logsheet.card.ex01")) << "a card";
        ASSERT_TRUE(page.findChild<StickyGrid*>("logsheet.grid.ex01")) << "its grid";
        ASSERT_TRUE(page.findChild<QWidget*>("logsheet.plus.dt01")) << "a live cell";
        EXPECT_TRUE(ownSheets(&page).isEmpty()) << ownSheets(&page).join(u'\n').toStdString();
    }
}

// New figures go into the KPI tiles on screen: a load after the hour's
// first changes the tiles' texts (and a figure's colour with its standing),
// never makes a tile again, and the row reads and colours as one made afresh.
TEST_F(LogsheetPage, TheKpiTilesTakeNewFiguresInPlace) {
    auto& c = open();
    const Instant ten = L(2026, 3, 5, 10);
    c.lines = QList<LogsheetLine>{line("line-10", "shift-day", ten)};
    // This load exists before the row is built, so the tiles already have the parts that a first
    // load brings. The three that follow can then be shown in the texts alone.
    auto first = load("tx-10-first", "shift-day", ten);
    first.lineId = "line-10";
    c.tx = QList<ProductionTransaction>{first};
    c.bump();
    window_ = std::make_unique<ThemedWindow>(QSize(1440, 300));
    auto* row = new KpiRow(c, false, &window_->window);
    row->setGeometry(0, 0, 1440, 260);
    row->show();
    settleAll();
    const QStringList keys{"logsheet.kpi.hour", "logsheet.kpi.shift", "logsheet.kpi.against", "logsheet.kpi.loads",
                           "logsheet.kpi.hours"};
    QList<QPointer<QWidget>> tiles;
    for (const QString& key : keys) tiles << row->findChild<QWidget*>(key);
    // Goes below the tiles: a tile could remain and still swap the labels inside it. Held weakly,
    // each label that was deleted shows up as null in the loop below.
    QList<QPointer<QLabel>> labels;
    for (QLabel* l : row->findChildren<QLabel*>()) labels << l;
    const QStringList before = labelsOf(row);
    const int builds = row->builds();
    const int tileBuilds = row->tileBuilds();
    for (int i = 0; i < 3; ++i) {
        auto tx = load(QStringLiteral("tx-10-%1").arg(i), "shift-day", ten);
        tx.lineId = "line-10";
        c.tx = c.tx() + QList<ProductionTransaction>{tx};
        c.bump("ex01");
        settleAll();
    }
    EXPECT_EQ(row->builds(), builds);
    EXPECT_EQ(row->tileBuilds(), tileBuilds) << "no tile made again for new figures";
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(row->findChild<QWidget*>(keys[i]), tiles[i].data()) << keys[i].toStdString() << " kept";
    for (const QPointer<QLabel>& l : labels) EXPECT_TRUE(l) << "every label of the tiles kept";
    EXPECT_NE(labelsOf(row), before) << "the texts moved";
    auto* fresh = new KpiRow(c, false, &window_->window);
    fresh->setGeometry(0, 0, 1440, 260);
    fresh->show();
    settleAll();
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        QWidget* kept = row->findChild<QWidget*>(key);
        QWidget* made = fresh->findChild<QWidget*>(key);
        ASSERT_TRUE(kept && made);
        // Compared unsorted, unlike in the test where tiles are made again: here no tile was
        // rebuilt, so even the tree order has to agree with that of a new row.
        QStringList a = labelsOf(kept), b = labelsOf(made);
        EXPECT_EQ(a, b);
        auto* keptValue = kept->findChild<QLabel*>("kpi.value");
        auto* madeValue = made->findChild<QLabel*>("kpi.value");
        ASSERT_TRUE(keptValue && madeValue);
        // The colour is read from the palette of the label, so a figure that took its new text but
        // kept the colour of its former standing is found out.
        EXPECT_EQ(keptValue->palette().color(QPalette::WindowText), madeValue->palette().color(QPalette::WindowText))
            << "the figure's colour";
    }
    delete fresh;
    delete row;
}

// A change of one truck's factor figure reads and re-words that truck's
// factor line alone: every line of the page stays the widget it was, and
// the others neither read their figure again nor change a word. (DT02 is
// off the hour, so its line shows the table's figure, not a captured one.)
TEST_F(LogsheetPage, OneTrucksNewFactorTouchesOnlyItsOwnFactorLine) {
    auto& c = open();
    const Instant ten = L(2026, 3, 5, 10);
    // Three pairs give three factor lines: ex01 with dt02, which worked at 09:00 only, ex01 with
    // dt01, and ex02 with dt01. The last two share a truck, so they also show that another truck's
    // change reaches neither of them.
    c.lines = QList<LogsheetLine>{line("line-9", "shift-day", L(2026, 3, 5, 9), "ex01", "dt02"),
                                  line("line-10", "shift-day", ten), line("line-10c", "shift-day", ten, "ex02", "dt01")};
    c.bump();
    auto& page = show(1440, pageSlots());
    settleAll();
    struct Seen {
        QPointer<TruckFactorLine> line;
        int reads;
        QString figure, tag, tip;
    };
    QMap<QString, Seen> seen;
    for (QWidget* w : page.findChildren<QWidget*>()) {
        // Picked by C++ type with a dynamic_cast, which finds the lines under whatever names they
        // have. Hidden ones are left out, so the map holds what a person sees, keyed by object
        // name.
        if (auto* l = dynamic_cast<TruckFactorLine*>(w); l && l->isVisible())
            seen[l->objectName()] = {l, l->reads(), l->figureText(), l->tagText(), l->toolTip()};
    }
    ASSERT_EQ(seen.size(), 3) << QStringList(seen.keys()).join(", ").toStdString();
    MachineFactor own;
    own.id = "mf-dt02";
    own.orgId = kOrg;
    own.machineId = "dt02";
    own.materialKind = MaterialKind::coal;
    own.factor = 9.5;
    // A factor for dt02 alone, on coal, the fixture's only material. The change is announced for
    // the whole controller and not for one unit, so it is up to each line to see that its own
    // figure has not moved.
    c.machineFactors = QList<MachineFactor>{own};
    c.bump();
    settleAll();
    for (auto it = seen.begin(); it != seen.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const Seen& was = it.value();
        ASSERT_TRUE(was.line) << "the line is the widget it was";
        const bool mine = it.key() == QStringLiteral("logsheet.factor.ex01.dt02");
        // Exactly one more read for dt02's line and none for the others. The counter shows work
        // that the unchanged texts would hide, such as a line that reads its figure again and
        // arrives at the same words.
        EXPECT_EQ(was.line->reads(), was.reads + (mine ? 1 : 0));
        if (mine) {
            EXPECT_EQ(was.line->figureText(), QStringLiteral("9.5 BCM/load")) << "its new figure";
            EXPECT_NE(was.line->toolTip(), was.tip);
        } else {
            EXPECT_EQ(was.line->figureText(), was.figure);
            EXPECT_EQ(was.line->tagText(), was.tag);
            EXPECT_EQ(was.line->toolTip(), was.tip);
        }
    }
}

// The three parts of the page that are made again while the page is used,
// each with a control the keyboard may be on: the grid of a card (a new
// truck's row makes its rows again), the card's header (a new block) and the
// column's band over the cards with its KPI row (an error notice). For each, the keyboard
// where a person may have left it: nowhere, on that control, on a control
// elsewhere in the window, or in a dialog open over the page. Only the
// keyboard that was in the part comes back to the control of the same name;
// from nowhere, from elsewhere and from a dialog nothing is taken.
TEST_F(LogsheetPage, APartMadeAgainGivesTheKeyboardBackOnlyWhenItHadIt) {
    // Every part is tried with every place, three times four combinations, each over a new
    // controller and a new page, so no focus or error carries over from one to the next.
    enum class At { nowhere, inside, elsewhere, dialog };
    struct Caller {
        const char* name;
        const char* control;
        std::function<void(LogsheetController&)> before;  // brings the control on the page
        // Changes just what forces the part in question to be made again: a second truck for the
        // grid, a block for the card's header, an error notice for the band over the cards.
        std::function<void(LogsheetController&, LogsheetView&)> rebuild;
    };
    const Instant ten = L(2026, 3, 5, 10);
    const Caller callers[] = {
        {"the grid", "logsheet.plus.dt01",
         [&](LogsheetController& c) {
             c.lines = QList<LogsheetLine>{line("line-10", "shift-day", ten)};
             c.bump();
         },
         [&](LogsheetController& c, LogsheetView&) {
             c.lines = c.lines() + QList<LogsheetLine>{line("line-10b", "shift-day", ten, "ex01", "dt02")};
             c.bump("ex01");
         }},
        {"the card", "logsheet.excavator.menu.ex01",
         [&](LogsheetController& c) {
             c.lines = QList<LogsheetLine>{line("line-10", "shift-day", ten)};
             c.bump();
         },
         [&](LogsheetController& c, LogsheetView&) {
             QList<LogsheetLine> lines = c.lines();
             // Set on every line of the sheet, so the unit's card has the new block to show in its
             // header, while the trucks and hours stay as they were.
             for (LogsheetLine& l : lines) l.block = QStringLiteral("B7");
             c.lines = lines;
             c.bump("ex01");
         }},
        {"the column", "logsheet.kpi.missing",
         [&](LogsheetController& c) {
             c.lines = QList<LogsheetLine>{line("line-10", "shift-day", ten)};
             c.bump();
         },
         [&](LogsheetController& c, LogsheetView& page) {
             c.error = QStringLiteral("The server did not answer.");
             page.rebuildNow();
         }},
    };
    const struct {
        At at;
        const char* name;
    } places[] = {{At::nowhere, "nowhere"}, {At::inside, "inside"}, {At::elsewhere, "elsewhere"}, {At::dialog, "dialog"}};
    for (const Caller& caller : callers) {
        for (const auto& place : places) {
            SCOPED_TRACE(std::string(caller.name) + ", keyboard " + place.name);
            auto& c = open();
            caller.before(c);
            auto& page = show(1440, pageSlots());
            settleAll();
            // A child of the window and not of the page, so none of the rebuilds touches it. At
            // 1300, 860 with a size of 100 by 30 it still lies inside the 1440 by 900 window.
            auto* elsewhere = new QPushButton(QStringLiteral("Elsewhere"), &window_->window);
            elsewhere->setObjectName(QStringLiteral("shell.elsewhere"));
            elsewhere->setGeometry(1300, 860, 100, 30);
            elsewhere->show();
            QPointer<QWidget> control = page.findChild<QWidget*>(QString::fromLatin1(caller.control));
            ASSERT_TRUE(control && control->isVisible()) << caller.control;
            // The control takes the keyboard first in all four cases and gives it up afterwards
            // where the case wants that. This shows that it can take it at all, and the page has
            // seen it focused before the rebuild, which is when a stale memory would steal the
            // keyboard back.
            control->setFocus();
            settleAll();
            ASSERT_EQ(QApplication::focusWidget(), control.data());
            // Stays null for "nowhere", so the one comparison below fits all four cases.
            QWidget* holder = nullptr;
            QFuture<bool> asked;
            switch (place.at) {
                case At::nowhere: control->clearFocus(); break;
                case At::inside: holder = control; break;
                case At::elsewhere:
                    elsewhere->setFocus();
                    holder = elsewhere;
                    break;
                case At::dialog:
                    asked = logsheet_widgets::confirmByName(&window_->window, QStringLiteral("Type its fleet number."),
                                                            QStringLiteral("EX01"), QStringLiteral("Remove EX01?"));
                    settleAll();
                    holder = QApplication::focusWidget();
                    ASSERT_TRUE(holder && OverlayLayer::of(holder)) << "the dialog holds the keyboard";
                    break;
            }
            settleAll();
            ASSERT_EQ(QApplication::focusWidget(), holder);
            caller.rebuild(c, page);
            settleAll();
            QWidget* now = QApplication::focusWidget();
            switch (place.at) {
                case At::nowhere: EXPECT_EQ(now, nullptr) << "nothing takes it"; break;
                case At::inside:
                    // Proves that the rebuild really replaced the control. Had it survived, the
                    // focus would have stayed by itself and the test would show nothing. A hidden
                    // one counts as replaced too, since Qt widgets may be deleted later than they
                    // are taken off the page.
                    EXPECT_TRUE(control.isNull() || !control->isVisible()) << "the part was made again";
                    ASSERT_TRUE(now);
                    EXPECT_EQ(now->objectName(), QString::fromLatin1(caller.control)) << "back on its control";
                    EXPECT_TRUE(page.isAncestorOf(now));
                    break;
                case At::elsewhere: EXPECT_EQ(now, elsewhere) << "the control elsewhere keeps it"; break;
                case At::dialog: {
                    EXPECT_EQ(now, holder) << "the dialog's field keeps it";
                    // Sent to the focused widget and read from the remembered field, so the text
                    // arrives only if the keyboard stayed with the dialog. The dialog is then
                    // dismissed before the next combination begins.
                    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("EX01"));
                    auto* field = qobject_cast<QLineEdit*>(holder);
                    ASSERT_TRUE(field);
                    EXPECT_EQ(field->text(), QStringLiteral("EX01")) << "typing lands in the dialog";
                    if (OverlayLayer* layer = OverlayLayer::topmost(&window_->window)) layer->dismiss();
                    settleAll();
                    break;
                }
            }
            delete elsewhere;
            c.error = std::nullopt;
        }
    }
}

// North Pit's running shift as the clerk works it, on the desktop, the
// tablet and the phone, light and dark, each picture kept: two loading
// units on coal and on waste with five trucks of NPIT's long fleet numbers
// and a third unit idle. On every size the trucks' names and the lines
// under them read whole, and a grid wider than its hours gives the room to
// the names, not to an empty band before the totals; the KPI tiles' lines
// never run into one another; the idle unit's "+" writes in its label's
// colour.
TEST_F(LogsheetPage, TheRunningShiftAtEachSizeAsItLooks) {
    // Replaces the standard fleet before the controller is opened. The long numbers are the point:
    // "NPIT-AD01" needs far more room in the names column than "DT01".
    serve(QList<Machine>{machineOf("ex01", "NPIT-EX01", MachineClass::excavator),
                         machineOf("ex02", "NPIT-EX02", MachineClass::excavator),
                         machineOf("ex03", "NPIT-EX03", MachineClass::excavator),
                         machineOf("ad01", "NPIT-AD01", MachineClass::adt), machineOf("ad02", "NPIT-AD02", MachineClass::adt),
                         machineOf("ad03", "NPIT-AD03", MachineClass::adt), machineOf("ad04", "NPIT-AD04", MachineClass::adt),
                         machineOf("rd05", "NPIT-RD05", MachineClass::rdt)});
    Material waste = materialOf("mat-waste", "Overburden", 2);
    waste.kind = MaterialKind::waste;
    Material rehandle = materialOf("mat-rom", "Rehandle ROM", 3);
    rehandle.kind = MaterialKind::rehandle;
    serve(QList<Material>{materialOf("mat-coal", "Coal", 1), waste, rehandle});
    auto& c = open();
    planned(c);
    const Instant nine = L(2026, 3, 5, 9), ten = L(2026, 3, 5, 10);
    QList<LogsheetLine> lines;
    QList<ProductionTransaction> loads;
    // Adds one line and `n` loads to it, with ids such as "l9a-0" to "l9a-3" for four. Unit, truck
    // and material are copied onto each load from the same arguments, so a load cannot disagree
    // with the line it belongs to.
    const auto pair = [&](const char* id, const Instant& hour, const char* unit, const char* truck, const char* material,
                          int n) {
        LogsheetLine l = line(QString::fromLatin1(id), "shift-day", hour, unit, truck);
        l.materialId = QString::fromLatin1(material);
        lines << l;
        for (int i = 0; i < n; ++i) {
            ProductionTransaction t = load(QStringLiteral("%1-%2").arg(id).arg(i), "shift-day", hour);
            t.excavatorId = QString::fromLatin1(unit);
            t.truckId = QString::fromLatin1(truck);
            t.lineId = l.id;
            t.materialId = l.materialId;
            loads << t;
        }
    };
    // Makes 14 loads at 09:00 and 7 at 10:00. NPIT-AD03 joins only at 10:00, NPIT-RD05 changes
    // from rehandle to waste between the hours, and NPIT-EX03 gets no pair at all, which keeps it
    // idle for the check of the "+" at the end.
    pair("l9a", nine, "ex01", "ad01", "mat-coal", 4);
    pair("l9b", nine, "ex01", "ad02", "mat-coal", 3);
    pair("l9c", nine, "ex02", "ad04", "mat-waste", 5);
    pair("l9d", nine, "ex02", "rd05", "mat-rom", 2);
    pair("l10a", ten, "ex01", "ad01", "mat-coal", 2);
    pair("l10b", ten, "ex01", "ad02", "mat-coal", 1);
    pair("l10c", ten, "ex01", "ad03", "mat-coal", 1);
    pair("l10d", ten, "ex02", "ad04", "mat-waste", 2);
    pair("l10e", ten, "ex02", "rd05", "mat-waste", 1);
    c.lines = lines;
    c.tx = loads;
    c.bump();
    // A part may sit several layouts deep, and geometry() is relative to the direct parent only.
    // Mapping its corner to the tile gives rectangles that can be compared with one another.
    const auto inside = [](QWidget* w, QWidget* of) { return QRect(w->mapTo(of, QPoint(0, 0)), w->size()); };
    const struct {
        QSize size;
        Brightness b;
    } cases[] = {{{1440, 900}, Brightness::light}, {{1440, 900}, Brightness::dark}, {{1024, 768}, Brightness::light},
                 {{1024, 768}, Brightness::dark},  {{420, 860}, Brightness::light},  {{420, 860}, Brightness::dark}};
    for (const auto& k : cases) {
        const QString name = QStringLiteral("%1x%2_%3")
                                 .arg(k.size.width())
                                 .arg(k.size.height())
                                 .arg(k.b == Brightness::light ? "light" : "dark");
        SCOPED_TRACE(name.toStdString());
        auto& page = show(k.size.width(), pageSlots(), -1, k.b, k.size.height());
        settleAll();
        page.rebuildNow();
        settleAll();
        window_->grab(QStringLiteral("logsheet_running_%1.png").arg(name));
        // The whole column, as it scrolls.
        if (auto* column = page.findChild<SheetColumn*>(); column && column->widget())
            column->widget()->grab().save(artefactPath(QStringLiteral("logsheet_running_column_%1.png").arg(name)));

        // The trucks' names and the lines under them read whole.
        int names = 0;
        for (QLabel* label : page.findChildren<QLabel*>()) {
            const QString key = label->objectName();
            const bool truckName = key.startsWith(QStringLiteral("logsheet.truck.name."));
            // The labels of a factor line share their names across all trucks, so the parent's
            // name is checked as well before they count as lines under a truck.
            const bool under = key.startsWith(QStringLiteral("logsheet.truck.line.")) ||
                               ((key == QStringLiteral("logsheet.factor.figure") || key == QStringLiteral("logsheet.factor.tag")) &&
                                label->parentWidget() && label->parentWidget()->objectName().startsWith("logsheet.factor."));
            if (!label->isVisible() || label->text().isEmpty() || (!truckName && !under)) continue;
            names += truckName;
            // Compares the width the text needs in the label's own font with the width the label
            // was given, which shows a cut that the text alone would not.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                << key.toStdString() << " \"" << label->text().toStdString() << "\" whole";
        }
        // Guards the loop: if the names were renamed or hidden, it would skip every label and pass
        // without checking one.
        EXPECT_GE(names, 5) << "the trucks of both units";

        // No empty band between the last hour and the totals.
        for (StickyGrid* grid : page.findChildren<StickyGrid*>()) {
            auto* block = grid->findChild<QWidget*>(QStringLiteral("logsheet.grid.cells"));
            if (!block || !block->isVisible()) continue;
            // QScrollArea puts its content inside a viewport, so the area is two parents above the
            // cells.
            auto* area = qobject_cast<QScrollArea*>(block->parentWidget() ? block->parentWidget()->parentWidget() : nullptr);
            ASSERT_TRUE(area);
            // Any width of the viewport beyond what the hours need would show as an empty strip
            // before the totals. With cells of 480 in a viewport of 600 the 120 left over would
            // fail; 2 pixels are allowed for rounding.
            EXPECT_LE(area->viewport()->width() - block->minimumWidth(), 2)
                << grid->objectName().toStdString() << ": the room goes to the names";
        }

        // Each KPI tile's lines stand clear of one another; a line cut short
        // says itself whole as tooltip.
        for (QWidget* tile : page.findChildren<QWidget*>()) {
            if (!dynamic_cast<Kpi*>(tile) || !tile->isVisible()) continue;
            SCOPED_TRACE(tile->objectName().toStdString());
            QList<QWidget*> parts;
            for (QLabel* l : tile->findChildren<QLabel*>())
                if (l->isVisible() && !l->text().isEmpty()) parts << l;
            // The bar is a widget without text, so the search for labels misses it, yet a line of
            // text could run into it just the same.
            if (auto* bar = tile->findChild<QWidget*>(QStringLiteral("logsheet.kpi.bar")); bar && bar->isVisible()) parts << bar;
            for (QWidget* part : parts) {
                const QRect in = inside(part, tile);
                EXPECT_TRUE(tile->rect().contains(in)) << part->objectName().toStdString() << " inside its tile";
                for (QWidget* other : parts) {
                    // A part that contains another overlaps it by nature, so such pairs are left
                    // out together with the part itself. What remains has to be fully apart;
                    // rectangles that merely touch do not intersect.
                    if (other == part || other->isAncestorOf(part) || part->isAncestorOf(other)) continue;
                    EXPECT_FALSE(in.intersects(inside(other, tile)))
                        << part->objectName().toStdString() << " drawn into " << other->objectName().toStdString();
                }
                auto* label = qobject_cast<QLabel*>(part);
                // Wrapping labels are exempt because they take a second line where the width does
                // not suffice. One that does not wrap and is too narrow has to carry its full text
                // as tooltip.
                if (label && !label->wordWrap() && label->fontMetrics().horizontalAdvance(label->text()) > label->width()) {
                    EXPECT_EQ(label->toolTip(), label->text()) << label->objectName().toStdString() << " cut, whole as tooltip";
                }
            }
        }
        if (k.size.width() == 1440) {
            auto* kinds = page.findChild<QLabel*>(QStringLiteral("logsheet.kpi.kinds"));
            ASSERT_TRUE(kinds && kinds->isVisible()) << "the shift's material split";
        }

        // The idle unit's "+" in its label's colour.
        if (auto* add = page.findChild<QPushButton*>(QStringLiteral("logsheet.excavator.start")); add && add->isVisible()) {
            const QImage icon = add->icon().pixmap(add->iconSize()).toImage();
            // Antialiased edges are partly transparent and less exact in colour, so the pixel with
            // the highest alpha stands for the ink. The colour starts out invalid, which makes the
            // first pixel count whatever its alpha is; the check below then refuses an icon that
            // draws next to nothing.
            QColor ink;  // the icon's most opaque pixel
            for (int y = 0; y < icon.height(); ++y)
                for (int x = 0; x < icon.width(); ++x)
                    if (!ink.isValid() || icon.pixelColor(x, y).alpha() > ink.alpha()) ink = icon.pixelColor(x, y);
            ASSERT_TRUE(ink.isValid() && ink.alpha() > 128) << "the icon draws";
            // Within the rounding of the icon's antialiased edges.
            const auto near = [](const QColor& a, const QColor& b) {
                return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
                       std::abs(a.blue() - b.blue()) <= 3;
            };
            const QColor label = add->palette().color(QPalette::ButtonText);
            EXPECT_TRUE(near(ink, label)) << "the + " << ink.name().toStdString() << ", its label "
                                          << label.name().toStdString();
            // The comparison with the label alone would also hold if icon and label were wrong
            // together, so the ink is measured against the theme's colour too.
            EXPECT_TRUE(near(ink, AppThemeContext::scheme(add).onSurface)) << ink.name().toStdString();
        } else {
            // A missing or hidden button is a failure, as the colour checks would otherwise be
            // skipped without a word.
            ADD_FAILURE() << "the idle unit's row";
        }
    }
}

}  // namespace
