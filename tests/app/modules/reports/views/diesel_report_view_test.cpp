// The diesel report page offscreen over a controller fed with North Pit's
// diesel at 10:40 on 5 March 2026: tank T1 with sheets of 4 March (day,
// night) and of the running day shift, the bowser DB01 with sheets of both
// days, fills of the running shift only. The layout by width, the pickers
// as dropdowns and folded into the filter menu, the summary's period row,
// the empty bodies, the copy, and every way an export ends, with the
// off-screen holders gone after each.
#include "app/modules/reports/views/diesel_report_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/common/snackbar_host.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/core/diesel_figures.h"
#include "app/core/preferences.h"
#include "app/modules/reports/export/report_image.h"
#include "app/modules/reports/views/hourly_report_faces.h"
#include "app/modules/reports/views/report_export_menu.h"
#include "app/modules/reports/views/reports_view.h"
#include "app/modules/reports/whatsapp_spans.h"
#include "app/theme/app_theme.h"
#include "support/log_capture.h"
#include "tests/app/modules/reports/controllers/report_controller_fixture.h"

namespace qrd::test {
namespace {

namespace drv = diesel_report_view;
using Body = DieselReportView::Body;
using Face = DieselReportView::Face;

// Every site, shift, machine, tank, sheet and fill built below carries this pair of ids, so the
// rows belong together as one pit. A new row builder has to set both, or its rows would lie
// outside the pit the tests read.
const QString kNorth = QStringLiteral("site-n");
const QString kOrg = QStringLiteral("org-1");

// The message as the body shows it: its runs without their marks, one line a paragraph.
QString shown(const std::optional<QString>& text) {
    // A null text becomes an empty string here, so a check against it expects an empty body. The
    // runs are joined without their style. `toPlainText()` parts paragraphs with a bare line feed,
    // which is why the carriage returns are folded before the comparison.
    QString out;
    for (const TextRun& run : whatsAppSpans(text.value_or(QString()), TextStyle{})) out += run.text;
    return out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Local wall-clock time in March 2026; the row builders turn it to UTC where they store it, so
// `at(5, 7, 5)` reads as 07:05 at the pit.
Instant at(int day, int hour, int minute = 0) { return Instant::local(2026, 3, day, hour, minute); }
// Gives "n-5-day" or "n-4-night". Sheets, fills and the hours seam all find their shift through
// this one spelling, so it must stay the only place that builds the id.
QString shiftId(int day, ShiftKind kind) {
    return QStringLiteral("n-%1-%2").arg(day).arg(kind == ShiftKind::day ? "day" : "night");
}

// ---- the pure rules ---------------------------------------------------------------

TEST(DieselReportViewRules, TheLayoutByWidth) {
    struct Case {
        int width;
        bool allowed;
        drv::Layout expected;
    };
    // Three edges are pinned. Wide starts at 1024, so 1023 already gets the copy bar. The margin
    // drops from 20 to 12 below 600, and `inner` is the width less both margins: 640 - 40 = 600,
    // 599 - 24 = 575. The controls narrow on `inner`, not on the width: 640 leaves exactly 600 and
    // keeps the dropdowns, 620 leaves 580 and folds them. The last row shows that a refused page
    // has no copy bar although it is narrow.
    const Case cases[] = {
        {1440, true, {.wide = true, .margin = 20, .inner = 1400, .narrowControls = false, .copyBar = false}},
        {1100, true, {.wide = true, .margin = 20, .inner = 1060, .narrowControls = false, .copyBar = false}},
        {1024, true, {.wide = true, .margin = 20, .inner = 984, .narrowControls = false, .copyBar = false}},
        {1023, true, {.wide = false, .margin = 20, .inner = 983, .narrowControls = false, .copyBar = true}},
        {900, true, {.wide = false, .margin = 20, .inner = 860, .narrowControls = false, .copyBar = true}},
        {640, true, {.wide = false, .margin = 20, .inner = 600, .narrowControls = false, .copyBar = true}},
        {620, true, {.wide = false, .margin = 20, .inner = 580, .narrowControls = true, .copyBar = true}},
        {599, true, {.wide = false, .margin = 12, .inner = 575, .narrowControls = true, .copyBar = true}},
        {420, false, {.wide = false, .margin = 12, .inner = 396, .narrowControls = true, .copyBar = false}},
    };
    for (const Case& c : cases) EXPECT_EQ(drv::layoutFor(c.width, c.allowed), c.expected) << c.width;
}

TEST(DieselReportViewRules, TheFilterMenuHeightAndItsClamps) {
    struct Case {
        int sheets, holders, height;
    };
    // A holder without sheets still takes one sheet row, so 0 and 0 gives 1 x 44 + 112 = 156,
    // which is raised to 160. The last two rows lie between the clamps: (1 + 1) x 44 + 112 = 200
    // and (3 + 2) x 44 + 112 = 332.
    const Case cases[] = {
        {0, 3, 288},   // (1 + 3) x 44 + 112
        {8, 10, 380},  // 904, kept at the top clamp
        {0, 0, 160},   // 156, kept at the bottom clamp
        {1, 1, 200},
        {3, 2, 332},
    };
    for (const Case& c : cases) EXPECT_EQ(drv::menuHeight(c.sheets, c.holders), c.height) << c.sheets << " " << c.holders;
}

// Several conditions can hold at once, so what is tested is which one wins. Refusal beats all
// else, even a running read with content. Busy gives the skeleton only while there is nothing to
// show. A missing holder comes before a missing sheet or an empty summary, and content outranks
// the missing holder for a summary.
TEST(DieselReportViewRules, TheBodyInItsOrderOfTests) {
    using K = DieselReportKind;
    struct Case {
        K kind;
        bool allowed, busy, content, holder, sheet;
        Body body;
    };
    const Case cases[] = {
        {K::sheet, false, true, true, true, true, Body::refused},
        {K::summary, false, false, true, true, true, Body::refused},
        {K::sheet, true, true, false, true, false, Body::skeleton},
        {K::summary, true, true, false, false, false, Body::skeleton},
        {K::sheet, true, false, false, false, false, Body::noHolders},
        {K::summary, true, false, false, false, false, Body::noHolders},
        {K::summary, true, false, true, false, false, Body::faces},  // a summary with content but no holder left
        {K::sheet, true, false, false, true, false, Body::noSheet},
        {K::summary, true, false, false, true, false, Body::emptySummary},
        {K::sheet, true, true, true, true, true, Body::faces},  // busy with content: the content stays
        {K::summary, true, false, true, true, false, Body::faces},
    };
    // On a failure the flags print as one run of digits, in the order of the struct: kind,
    // allowed, busy, content, holder, sheet.
    for (const Case& c : cases)
        EXPECT_EQ(drv::bodyFor(c.kind, c.allowed, c.busy, c.content, c.holder, c.sheet), c.body)
            << int(c.kind) << c.allowed << c.busy << c.content << c.holder << c.sheet;
}

// The wording is pinned through the pure functions, with no window and no controller, so that the
// page tests below need only check which text is shown where.
TEST(DieselReportViewRules, TheTexts) {
    EXPECT_EQ(drv::title(DieselReportKind::sheet, "NPIT"), QStringLiteral("Shift Diesel Issues \u00B7 NPIT"));
    // An empty site code drops the middle dot along with the code, so the title does not end in a
    // loose separator.
    EXPECT_EQ(drv::title(DieselReportKind::summary, ""), QStringLiteral("Diesel Summary"));
    EXPECT_EQ(drv::provenanceLine("Synced 10:39", true), QStringLiteral("reading\u2026 \u00B7 Synced 10:39"));
    EXPECT_EQ(drv::provenanceLine("Synced 10:39", false), QStringLiteral("Synced 10:39"));
    EXPECT_EQ(drv::emptySummaryText("NPIT", DieselPeriod::yesterday),
              "Nothing was issued, moved or delivered at NPIT yesterday.");
    EXPECT_EQ(drv::emptySummaryText("NPIT", DieselPeriod::today), "Nothing was issued, moved or delivered at NPIT today.");
    EXPECT_EQ(drv::emptySummaryText("NPIT", DieselPeriod::last7),
              "Nothing was issued, moved or delivered at NPIT in the last 7 days.");
    EXPECT_EQ(drv::noSheetTitle(QString("DB01")), "No diesel sheet for DB01 yet");
    // With no holder at hand the sentence falls back to a general wording instead of leaving a gap
    // where the code would stand.
    EXPECT_EQ(drv::noSheetTitle(std::nullopt), "No diesel sheet for this holder yet");
    EXPECT_EQ(drv::refusedText(DieselReportKind::sheet),
              "The diesel sheet needs capture rights or permission to read reports.");
    EXPECT_EQ(drv::refusedText(DieselReportKind::summary), "The Diesel Summary needs permission to read reports.");
    EXPECT_EQ(drv::filterTags(std::nullopt, std::nullopt), QStringList{"No holder"});
    // A code with markup in it must reach the tag unchanged; escaping or stripping it here would
    // show the user something other than the record.
    DieselHolder tank;
    tank.tank = DieselTank{};
    tank.tank->code = QStringLiteral("<b>T1</b>");
    EXPECT_EQ(drv::filterTags(tank, QString("04/03 Day")), (QStringList{"<b>T1</b>", "04/03 Day"}));
    // "Copied" needs both a copy that succeeded and a present text equal to the copied one. A
    // changed text, a failed copy or a text that is gone each turn it back.
    EXPECT_TRUE(drv::copied(true, QString("a"), QString("a")));
    EXPECT_FALSE(drv::copied(true, QString("a"), QString("b")));
    EXPECT_FALSE(drv::copied(false, QString("a"), QString("a")));
    EXPECT_FALSE(drv::copied(true, QString("a"), std::nullopt));
}

TEST(DieselReportViewRules, TheSheetFaceWidthNeverBelowItsCaptureWidth) {
    // The face is the given width less 32, but no narrower than 1008 with the flag set or 720
    // without it. So 1100 gives 1068, while 900 would give 868 and is held at 1008; unset, the
    // same 900 stays at 868, and 500 is raised from 468 to 720.
    EXPECT_EQ(drv::sheetFaceWidth(1100, true), 1068);
    EXPECT_EQ(drv::sheetFaceWidth(900, true), 1008);
    EXPECT_EQ(drv::sheetFaceWidth(900, false), 868);
    EXPECT_EQ(drv::sheetFaceWidth(500, false), 720);
}

// ---- the page -----------------------------------------------------------------------

class DieselReportViewTest : public ReportControllerFixture {
protected:
    // Shared with the controller, so a test can read `written` and switch on `fail` after the
    // controller has been built with it.
    std::shared_ptr<fakes::FakeClipboardWriter> writer_ =
        std::make_shared<fakes::FakeClipboardWriter>(ClipboardFlags{.windowsLineEndings = true});
    MemoryPreferences prefs_;
    // Not owned: `startController()` hands the controller to the registry and keeps this pointer
    // to it. The last page test sets it from the page instead, because there the page makes the
    // controller.
    DieselReportController* c_ = nullptr;
    std::unique_ptr<QWidget> window_;
    // Built over `window_` and therefore reset before it, in `TearDown()` and at the start of
    // `openPage()`. Its place after `window_` in the class gives the same order when the members
    // are destroyed.
    std::unique_ptr<SnackbarHost> bar_;
    // The window owns the page. The guarded pointer goes null when the page is deleted, whether
    // with its window or by a test that closes it during an export.
    QPointer<DieselReportView> view_;
    int backs_ = 0;
    // One entry for each picture the page asks for, in order, so a test can tell the chart from
    // the sheet by key and check the scale each was taken at.
    struct Asked {
        QString key;
        double ratio;
    };
    QList<Asked> asked_;
    // Read inside the `hoursOf` seam when the controller asks, so a test that wants no hours has
    // to clear it before `startController()`.
    bool hoursRows_ = true;  // the running day shift's machine hours

    // The snackbar host and the page use the scheduler and the registry held by the base fixture,
    // so both go before the base class tears down.
    void TearDown() override {
        bar_.reset();
        window_.reset();
        ReportControllerFixture::TearDown();
    }

    // A day start of 6 and shifts of 12 hours must agree with the 06:00 and 18:00 starts in
    // `shiftRow()`; change one and the other has to follow.
    static Site siteRow() {
        Site s;
        s.id = kNorth;
        s.orgId = kOrg;
        s.code = QStringLiteral("NPIT");
        s.name = QStringLiteral("North Pit");
        s.dayStartHour = 6;
        s.shiftHours = 12;
        s.isActive = true;
        return s;
    }
    // The date of a shift is the day it starts on: the night shift of day 4 runs from 18:00 on the
    // 4th to 06:00 on the 5th and is still dated the 4th. The status is closed for every row, the
    // day shift of the 5th included, so "running" in these tests speaks of its hours against the
    // clock and not of its status.
    static Shift shiftRow(int day, ShiftKind kind) {
        Shift s;
        s.id = shiftId(day, kind);
        s.orgId = kOrg;
        s.siteId = kNorth;
        s.shiftDate = Instant::localMidnight(QDate(2026, 3, day));
        s.shiftType = kind;
        const Instant start = at(day, kind == ShiftKind::day ? 6 : 18);
        s.startsAt = start.toUtc();
        s.endsAt = start.addSecs(12 * 3600).toUtc();
        s.status = ShiftStatus::closed;
        return s;
    }
    static Machine machineRow(const QString& id, const QString& fleet, MachineClass cls) {
        Machine m;
        m.id = id;
        m.orgId = kOrg;
        m.siteId = kNorth;
        m.fleetNo = fleet;
        m.machineClass = cls;
        m.active = true;
        return m;
    }
    // A sheet belongs to either a tank or a bowser. Passing no tank makes it a sheet of DB01, so
    // exactly one of `tankId` and `bowserId` is set.
    static DieselSheet sheetRow(const QString& id, const QString& shift, std::optional<QString> tank, qint64 req) {
        DieselSheet s;
        s.id = id;
        s.orgId = kOrg;
        s.siteId = kNorth;
        s.shiftId = shift;
        s.tankId = tank;
        if (!tank) s.bowserId = QStringLiteral("db1");
        s.requisitionNo = req;
        s.capturedBy = QStringLiteral("u-clerk");
        return s;
    }
    // A fill is tied to the day shift of the 5th whatever sheet is passed, so `sheet` should be
    // one of that shift's two and `when` should fall between 06:00 and 18:00. A delivery has no
    // receiving machine and names a supplier instead.
    static DieselMovement moveRow(const QString& id, const QString& sheet, DieselMoveKind kind,
                                  std::optional<QString> machine, double litres, Instant when) {
        DieselMovement m;
        m.id = id;
        m.orgId = kOrg;
        m.siteId = kNorth;
        m.shiftId = shiftId(5, ShiftKind::day);
        m.sheetId = sheet;
        m.kind = kind;
        m.toMachineId = machine;
        m.litres = litres;
        m.issuedAt = when.toUtc();
        m.capturedBy = QStringLiteral("u-clerk");
        m.capturedAt = when.toUtc();
        if (kind == DieselMoveKind::delivery) m.supplier = QStringLiteral("Fuelco");
        return m;
    }

    // `issues` gives machines fuel, `deliveryOnly` gives content with nothing burnt, and `none`
    // leaves the sheets standing without a single fill.
    enum class Fills { issues, deliveryOnly, none };
    // North Pit: with `holders` tank T1 and the bowser DB01 and their
    // sheets; the fills of the running day shift as asked.
    void northPit(bool holders = true, Fills fills = Fills::issues) {
        // Rows are served before the controller starts, so that its first read finds them. The
        // later tests count on what is set up here: T1 with three sheets and DB01 with two, each
        // with its newest on the day shift of the 5th.
        serve(QList<Site>{siteRow()});
        QList<Shift> shifts;
        for (int d = 1; d <= 5; ++d) shifts << shiftRow(d, ShiftKind::day) << shiftRow(d, ShiftKind::night);
        serve(shifts);
        AppUser clerk;
        clerk.id = "u-clerk";
        clerk.email = "clerk@kestrel.test";
        clerk.fullName = "Sipho Dlamini";
        serve(QList<AppUser>{clerk});
        QList<Machine> machines{machineRow("ex1", "EX01", MachineClass::excavator),
                                machineRow("ex2", "EX02", MachineClass::excavator),
                                machineRow("ad1", "AD01", MachineClass::adt)};
        // A bowser is a holder by its machine class alone, so a pit without holders must leave out
        // this machine as well as the tank.
        if (holders) machines << machineRow("db1", "DB01", MachineClass::diesel_bowser);
        serve(machines);
        // The sheets and fills below all hang on T1 or DB01, so a pit without holders ends here
        // with a site, shifts, people and machines only.
        if (!holders) return;
        DieselTank t1;
        t1.id = "t1";
        t1.orgId = kOrg;
        t1.siteId = kNorth;
        t1.code = "T1";
        t1.name = "Main tank";
        t1.capacityL = 20000;
        serve(QList<DieselTank>{t1});
        // The counts matter to the filter menu's height: two holders with three sheets give 332,
        // with two sheets 288. The sheets of the 4th exist so that picking the newest is a real
        // choice.
        serve(QList<DieselSheet>{sheetRow("s-t1-4d", shiftId(4, ShiftKind::day), QString("t1"), 10),
                                 sheetRow("s-t1-4n", shiftId(4, ShiftKind::night), QString("t1"), 11),
                                 sheetRow("s-t1-5d", shiftId(5, ShiftKind::day), QString("t1"), 12),
                                 sheetRow("s-db-4d", shiftId(4, ShiftKind::day), std::nullopt, 20),
                                 sheetRow("s-db-5d", shiftId(5, ShiftKind::day), std::nullopt, 21)});
        switch (fills) {
        case Fills::issues:
            // With the hours from the `hoursOf` seam these fills give burns for the chart: EX01
            // takes 200 + 50 = 250 L over 5 h, EX02 260 L over 5 h and AD01 100 L over 4 h. EX01
            // is filled from both holders, so its litres have to be added across two sheets.
            serve(QList<DieselMovement>{
                moveRow("m1", "s-t1-5d", DieselMoveKind::issue, QString("ex1"), 200, at(5, 7, 5)),
                moveRow("m2", "s-t1-5d", DieselMoveKind::issue, QString("ex2"), 260, at(5, 8, 10)),
                moveRow("m3", "s-t1-5d", DieselMoveKind::issue, QString("ad1"), 100, at(5, 8, 30)),
                moveRow("m4", "s-db-5d", DieselMoveKind::issue, QString("ex1"), 50, at(5, 9))});
            break;
        case Fills::deliveryOnly:
            // The 5000 L go into the tank and to no machine, so the summary has something to show
            // while the burn chart has nothing to draw.
            serve(QList<DieselMovement>{moveRow("d1", "s-t1-5d", DieselMoveKind::delivery, std::nullopt, 5000, at(5, 7))});
            break;
        case Fills::none: break;
        }
    }

    // Call it after `northPit()`, and after any change of rights or of `hoursRows_`, since it runs
    // the first read to its end before it returns. A sink or writer passed in takes the place of
    // the fixture's own; left null, `sink_` and `writer_` are used and can be inspected.
    DieselReportController& startController(std::shared_ptr<ReportSink> sink = {},
                                            std::shared_ptr<ClipboardWriter> writer = {}) {
        DieselReportSeams seams;
        seams.registry = &registry_;
        seams.scheduler = &scheduler_;
        // The clock is asked anew at each call, so a test that moves `clockNow_` moves the
        // controller's time too.
        seams.clock = [this] { return clockNow_; };
        seams.preferences = &prefs_;
        seams.hoursOf = [this](const QString& shift) -> QFuture<QList<MachineShiftHours>> {
            QList<MachineShiftHours> rows;
            // Only the day shift of the 5th has hours; any other shift answers with an empty list,
            // as does every shift once `hoursRows_` is off.
            if (hoursRows_ && shift == shiftId(5, ShiftKind::day)) {
                // The first entry spells out `std::pair` and so fixes the type of the list; the
                // braced entries after it convert to that type.
                for (const auto& [machine, hours] : {std::pair{"ex1", 5.0}, {"ex2", 5.0}, {"ad1", 4.0}}) {
                    MachineShiftHours h;
                    h.id = shift + u'|' + machine;
                    h.shiftId = shift;
                    h.siteId = kNorth;
                    h.machineId = machine;
                    h.hoursWorked = hours;
                    rows << h;
                }
            }
            // The future is already finished when it is handed over, so the hours add no wait of
            // their own to a load.
            return readyFuture(rows);
        };
        auto made = std::make_unique<DieselReportController>(writer ? writer : writer_, sink ? sink : sink_, seams);
        // The raw pointer is taken before the move, which leaves `made` empty.
        c_ = made.get();
        registry_.put<DieselReportController>(std::move(made));
        c_->onInit();
        waitLoaded();
        return *c_;
    }
    // Three separate flags have to be down: the one the page shows, the read itself and the
    // machine hours. Waiting on one alone could leave figures still to change under the
    // assertions. The settling after it lets the page catch up with what was read.
    void waitLoaded() {
        until([&] { return !c_->loading() && !c_->loadRunning() && !c_->hoursLoading(); });
        settle();
    }

    // Replaces any page opened before, so a test may call it in a loop; a reference from an
    // earlier call is dead after the next one. The controller in the registry stays and is shared
    // by the pages opened in turn.
    DieselReportView& openPage(DieselReportKind kind, int width = 1440, int height = 900,
                               Brightness brightness = Brightness::light) {
        bar_.reset();
        window_ = std::make_unique<QWidget>();
        AppTheme::applyTo(window_.get(), brightness);
        auto* v = new QVBoxLayout(window_.get());
        v->setContentsMargins(0, 0, 0, 0);
        DieselReportViewSeams seams;
        seams.registry = &registry_;
        // Notes the request and then takes the real picture, so the exported files hold true image
        // bytes and can be searched for them.
        seams.capture = [this](const QString& key, double ratio) {
            asked_.append({key, ratio});
            return report_image::capturePng(key, ratio);
        };
        view_ = new DieselReportView(kind, [this] { ++backs_; }, window_.get(), seams);
        v->addWidget(view_);
        // Sized before it is shown, so the first layout already has the width under test and does
        // not pass through another one.
        window_->resize(width, height);
        bar_ = std::make_unique<SnackbarHost>(window_.get(), scheduler_);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        settle();
        return *view_;
    }
    void resizePage(int width, int height = 900) {
        window_->resize(width, height);
        settle();
    }
    // Several rounds, because handling one event can post the next, as when a changed value
    // rebuilds the body and the new widgets then ask for a layout. The `qWait()` also carries out
    // deferred deletions, which `processEvents()` alone does not promise; the checks that an old
    // widget is gone rely on it.
    static void settle() {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            QTest::qWait(1);
        }
    }
    // Tests the condition before the clock, so one that already holds returns at once. False means
    // the time ran out, and callers that depend on the outcome assert on it.
    template <class F>
    static bool until(F done, int ms = 5000) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms) return false;
            QApplication::processEvents();
            QTest::qWait(2);
        }
        return true;
    }
    // Searches the whole tree under the window by object name and gives null if there is no such
    // child or it is of another type. Hidden widgets are found as well, so a result proves that a
    // widget exists, not that it can be seen.
    template <class T = QWidget>
    T* keyed(const QString& key) const {
        return window_->findChild<T*>(key);
    }
    // A missing label reads as an empty string, so comparing with a real sentence fails cleanly
    // without a null pointer being followed.
    QString labelText(const QString& key) const {
        auto* label = keyed<QLabel>(key);
        return label ? label->text() : QString();
    }
    // `said` is the total number of messages since the page was opened, so a test with three
    // exports waits for 1, 2 and 3 in turn. The limit is longer than usual because the files are
    // really rendered.
    bool exported(DieselReportView& view, int said) {
        return until([&] { return view.said().size() >= said && !c_->exporting(); }, 20000);
    }
    // Counts direct children only: each is one off-screen holder, while the widgets nested inside
    // a holder are not to be counted.
    static int holderCount(DieselReportView& view) {
        return int(view.holders()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size());
    }
    // Counts over the whole test and is not reset by an export, so "still 1" after a second export
    // means that no new picture was taken.
    int askedFor(const QString& key) const {
        return int(std::count_if(asked_.begin(), asked_.end(), [&](const Asked& a) { return a.key == key; }));
    }
};

// One page is taken across the 1024 edge by resizing, so the test covers the rebuild from wide to
// narrow and not just two separate openings. The copy button has to move from the header bar to
// the copy bar on the way.
TEST_F(DieselReportViewTest, WideBothFacesWithTheCopyInTheBarAgainstOneFaceWithItsSwitchAndTheCopyBar) {
    northPit();
    startController();
    DieselReportView& view = openPage(DieselReportKind::sheet, 1100);
    EXPECT_EQ(view.titleText(), QStringLiteral("Shift Diesel Issues \u00B7 NPIT"));
    EXPECT_EQ(view.backButton()->toolTip(), "All reports");
    view.backButton()->click();
    EXPECT_EQ(backs_, 1);
    ASSERT_EQ(view.body(), Body::faces);
    ASSERT_TRUE(view.messageFace());
    ASSERT_TRUE(view.sheetFace());
    // The message has a fixed width when wide; the sheet gets the rest, here too little for it.
    EXPECT_EQ(view.messageFace()->width(), drv::kMessageWidth);
    EXPECT_EQ(view.copyButton()->parentWidget(), view.bar()) << "the copy in the header bar";
    EXPECT_FALSE(view.faceSwitch()) << "no face switch when wide";
    EXPECT_FALSE(view.copyBar()->isVisible());
    EXPECT_FALSE(view.bottomBar());
    EXPECT_TRUE(view.exportMenu()->menuEnabled());
    EXPECT_EQ(view.exportMenu()->objectName(), report_export_menu::buttonKey(QStringLiteral("reports.diesel")));
    // T1 (the first holder) on its newest sheet, the running shift's.
    EXPECT_EQ(c_->sheet()->id, "s-t1-5d");
    EXPECT_EQ(view.messageFace()->body()->toPlainText(), shown(c_->textOf(DieselReportKind::sheet)));
    // 679 px beside the message: the landscape sheet keeps its capture width
    // and scrolls sideways.
    EXPECT_EQ(view.sheetFace()->sheet()->width(), 1008);
    EXPECT_GT(view.sheetFace()->sideways()->horizontalScrollBar()->maximum(), 0);

    resizePage(900);
    EXPECT_TRUE(view.faceSwitch() && view.faceSwitch()->isVisible());
    EXPECT_EQ(view.copyButton()->parentWidget(), view.copyBar());
    EXPECT_TRUE(view.copyBar()->isVisible());
    EXPECT_EQ(view.copyButton()->height(), 44);
    EXPECT_TRUE(view.bottomBar());
    ASSERT_TRUE(view.messageFace());
    EXPECT_FALSE(view.sheetFace()) << "one face at a time, the message first";
    // Segment 0 is the message and segment 1 the sheet. Switching replaces the one face by the
    // other, so the message's pointer is null afterwards and must be fetched again after a switch
    // back.
    view.faceSwitch()->segment(1)->click();
    settle();
    EXPECT_EQ(view.face(), Face::sheet);
    EXPECT_FALSE(view.messageFace());
    ASSERT_TRUE(view.sheetFace());
    // The landscape sheet keeps its capture width and scrolls sideways.
    EXPECT_EQ(view.sheetFace()->sheet()->width(), 1008);
    EXPECT_TRUE(view.sheetFace()->sideways()->horizontalScrollBar()->maximum() > 0);
}

// Follows one choice of holder and sheet through both forms of the pickers. The dropdowns and the
// folded menu both drive the controller's picks, so what was chosen in one form must stand in the
// other after a resize.
TEST_F(DieselReportViewTest, ThePickersFoldIntoTheMenuBelowSixHundredInsideTheMarginsAndPickingAHolderShowsItsNewestSheet) {
    northPit();
    startController();
    DieselReportView& view = openPage(DieselReportKind::sheet, 640);
    ASSERT_TRUE(view.holderDropdown()) << "inner width 600: the two dropdowns";
    ASSERT_TRUE(view.sheetDropdown());
    EXPECT_FALSE(view.filters());
    EXPECT_EQ(view.holderDropdown()->width(), 260);
    EXPECT_EQ(view.holderDropdown()->shownText(), QStringLiteral("T1 \u00B7 Main tank"));
    EXPECT_EQ(view.sheetDropdown()->options().size(), 3);
    EXPECT_EQ(view.sheetDropdown()->selected(), QString("s-t1-5d"));
    // The bowser picked in the dropdown: its newest sheet shows.
    view.holderDropdown()->openMenu();
    EXPECT_EQ(view.holderDropdown()->shownEntries(), (QStringList{QStringLiteral("T1 \u00B7 Main tank"),
                                                                    QStringLiteral("DB01 \u00B7 Bowser")}));
    // Row 1 is the bowser, as the tank is listed first. Changing the holder drops the sheet of the
    // old one and falls to the newest of the new.
    view.holderDropdown()->pickRow(1);
    settle();
    EXPECT_EQ(c_->pickedHolderKey(), QString("machine:db1"));
    EXPECT_EQ(c_->sheet()->id, "s-db-5d");
    EXPECT_EQ(view.sheetDropdown()->selected(), QString("s-db-5d"));
    view.sheetDropdown()->openMenu();
    // Sheets are listed newest first, so row 1 of DB01 is its sheet of the 4th.
    view.sheetDropdown()->pickRow(1);
    settle();
    EXPECT_EQ(c_->pickedSheetId(), QString("s-db-4d"));
    EXPECT_EQ(view.messageFace()->body()->toPlainText(), shown(c_->sheetText()));

    resizePage(620);
    EXPECT_FALSE(view.holderDropdown()) << "inner width 580: folded";
    ASSERT_TRUE(view.filters());
    EXPECT_EQ(view.filters()->objectName(), "reports.diesel.filters");
    // The picks made in the dropdowns survive the fold: the tags name DB01 and the sheet of the
    // 4th chosen above.
    EXPECT_EQ(view.filters()->tags(), (QStringList{"DB01", c_->sheetLabel(*c_->sheet())}));
    // Two sheets and two holders: (2 + 2) x 44 + 112 = 288. After the pick of T1 below it is three
    // and two, so 332.
    EXPECT_EQ(view.filters()->panelHeight(), drv::menuHeight(2, 2));
    view.filters()->openMenu();
    settle();
    ASSERT_TRUE(view.filters()->menu());
    // Holder rows are named by the holder's code and sheet rows by the sheet's id.
    auto* t1 = keyed<QAbstractButton>("reports.diesel.holder.T1");
    ASSERT_TRUE(t1);
    EXPECT_TRUE(keyed("reports.diesel.sheet.s-db-4d"));
    t1->click();
    settle();
    EXPECT_EQ(c_->holder()->key(), "tank:t1");
    EXPECT_EQ(c_->sheet()->id, "s-t1-5d") << "the new holder's newest sheet";
    EXPECT_TRUE(keyed("reports.diesel.sheet.s-t1-4n")) << "the menu's rows follow the pick";
    EXPECT_FALSE(keyed("reports.diesel.sheet.s-db-4d"));
    EXPECT_EQ(view.filters()->panelHeight(), drv::menuHeight(3, 2));
    // Looked up only now, because this row did not exist until T1 was picked with the menu open.
    keyed<QAbstractButton>("reports.diesel.sheet.s-t1-4n")->click();
    settle();
    EXPECT_EQ(c_->sheet()->id, "s-t1-4n");
    EXPECT_EQ(view.filters()->tags().value(0), "T1");
}

TEST_F(DieselReportViewTest, TheSummaryShowsItsPeriodRowAtEveryWidth) {
    northPit();
    startController();
    DieselReportView& view = openPage(DieselReportKind::summary, 1440);
    // The widths lie on both sides of each layout edge, and the same page is resized through them,
    // so a period row lost in a rebuild would show up here.
    for (int width : {1440, 1024, 900, 640, 620, 420}) {
        resizePage(width);
        const drv::Layout l = drv::layoutFor(width, true);
        ASSERT_TRUE(view.periodRow()) << width;
        EXPECT_FALSE(view.filters()) << width;
        EXPECT_FALSE(view.holderDropdown()) << width;
        EXPECT_EQ(view.periodRow()->objectName(), "reports.diesel.period");
        // The row sits in a box of 360 px until the controls narrow, then the box fills the inner
        // width: 580 at 620 and 396 at 420.
        EXPECT_EQ(view.periodRow()->parentWidget()->width(), l.narrowControls ? l.inner : 360) << width;
    }
    EXPECT_EQ(view.periodRow()->selectedIndex(), 0) << "today";
    ASSERT_EQ(view.body(), Body::faces);
    view.periodRow()->segment(2)->click();
    // Another period starts another read, so the page is checked only once that read has ended.
    waitLoaded();
    settle();
    EXPECT_EQ(c_->period(), DieselPeriod::last7);
    EXPECT_EQ(view.periodRow()->selectedIndex(), 2);
}

TEST_F(DieselReportViewTest, AQuietPeriodStillShowsTheHoldersStockAndItsSentenceNamesThePeriod) {
    // The summary lists every holder's stock, so a pit with a tank or a
    // bowser always has a summary to show, even for a period without fills.
    northPit(true, Fills::none);
    startController();
    DieselReportView& view = openPage(DieselReportKind::summary, 900);
    for (DieselPeriod period : {DieselPeriod::yesterday, DieselPeriod::last7}) {
        // Set on the controller directly and not through the period row, since what counts here is
        // how the body follows the period.
        c_->period = period;
        waitLoaded();
        settle();
        EXPECT_EQ(view.body(), Body::faces) << int(period);
        EXPECT_TRUE(view.faceSwitch()->isVisible());
        EXPECT_TRUE(view.exportMenu()->menuEnabled());
    }
    // Had the summary nothing at all, the period would be named.
    EXPECT_EQ(drv::bodyFor(DieselReportKind::summary, true, false, false, true, false), Body::emptySummary);
    EXPECT_TRUE(drv::emptySummaryText(c_->siteCode(), DieselPeriod::yesterday).endsWith(" NPIT yesterday."));
    EXPECT_TRUE(drv::emptySummaryText(c_->siteCode(), DieselPeriod::last7).endsWith(" NPIT in the last 7 days."));
}

TEST_F(DieselReportViewTest, ASiteWithoutTankOrBowserSaysSoForBothKinds) {
    northPit(false);
    startController();
    for (DieselReportKind kind : {DieselReportKind::sheet, DieselReportKind::summary}) {
        // Binds to the page of this round; the second call deletes the first page together with
        // its window.
        DieselReportView& view = openPage(kind, 1440);
        ASSERT_EQ(view.body(), Body::noHolders) << int(kind);
        EXPECT_EQ(labelText("reports.diesel.empty"), "No tanks or bowsers at this pit yet");
        EXPECT_EQ(labelText("reports.diesel.empty.text"),
                  "A tank is added in Fleet, and a bowser is a machine of class diesel bowser or diesel truck.");
    }
    // A holder without a sheet names it.
    ASSERT_EQ(drv::bodyFor(DieselReportKind::sheet, true, false, false, true, false), Body::noSheet);
}

TEST_F(DieselReportViewTest, AHolderWithoutASheetNamesIt) {
    northPit();
    startController();
    DieselReportView& view = openPage(DieselReportKind::sheet, 1440);
    // A bowser that has no sheet yet.
    Machine db2 = machineRow("db2", "DB02", MachineClass::diesel_truck);
    serve(QList<Machine>{db2});
    // The controller has finished its first read by now, so the new machine is seen only after
    // another load.
    c_->load();
    waitLoaded();
    // A holder's key is its sort and its row id, "machine:db2" or "tank:t1", so a tank and a
    // machine with the same id cannot be mistaken for each other.
    c_->pickedHolderKey = QString("machine:db2");
    settle();
    ASSERT_EQ(view.body(), Body::noSheet);
    EXPECT_EQ(labelText("reports.diesel.empty"), "No diesel sheet for DB02 yet");
    EXPECT_EQ(labelText("reports.diesel.empty.text"),
              "A sheet is started on the Diesel page, the first time a fill is written for a shift.");
    // The dropdown stays in its place, inactive, because there is no sheet to choose.
    EXPECT_FALSE(view.sheetDropdown()->isActive());
}

TEST_F(DieselReportViewTest, CopiedTurnsBackWhenTheMarkersChangeAndOnlyACopyThatAnsweredTrueReadsCopied) {
    northPit();
    startController();
    // At 900 the copy bar is shown, so this is the button a narrow page offers.
    DieselReportView& view = openPage(DieselReportKind::sheet, 900);
    ASSERT_EQ(view.copyButton()->text(), "Copy report");
    view.copyButton()->click();
    settle();
    ASSERT_EQ(writer_->written.size(), 1);
    EXPECT_EQ(writer_->written.first(), *c_->textOf(DieselReportKind::sheet));
    EXPECT_EQ(view.copyButton()->text(), "Copied");
    EXPECT_EQ(view.lastCopied(), c_->textOf(DieselReportKind::sheet));
    ASSERT_TRUE(bar_->current());
    EXPECT_EQ(bar_->current()->key, "reports.diesel.copied");
    EXPECT_EQ(bar_->current()->text, "Report copied. Paste it into the group.");
    EXPECT_EQ(bar_->current()->duration, std::chrono::seconds(2));
    // The markers switched off: another text, and the button says so.
    const QString before = *c_->textOf(DieselReportKind::sheet);
    keyed<QAbstractButton>("reports.diesel.markers")->click();
    settle();
    EXPECT_FALSE(c_->markers());
    EXPECT_NE(*c_->textOf(DieselReportKind::sheet), before);
    // No time has to pass for this: the button compares the last copy with the present text, and
    // the markers changed the text.
    EXPECT_EQ(view.copyButton()->text(), "Copy report");
    EXPECT_EQ(view.messageFace()->body()->toPlainText(), shown(c_->textOf(DieselReportKind::sheet)));

    // A clipboard that fails: the controller answers false, nothing reads "Copied".
    writer_->fail = true;
    // A message with a key of its own is put up first. Were the failed copy to announce itself, it
    // would replace this one and the key below would differ.
    bar_->replace(SnackbarMessage{.title = {}, .text = "x", .duration = std::chrono::seconds(4), .key = "other", .lift = {}});
    LogCapture log;
    view.copyButton()->click();
    settle();
    EXPECT_EQ(view.copyButton()->text(), "Copy report");
    EXPECT_EQ(view.lastCopied(), std::optional<QString>(before)) << "the last copy stands";
    EXPECT_EQ(bar_->current()->key, "other") << "no copied message for a copy that failed";
}

TEST_F(DieselReportViewTest, WhereFilesCannotBeSavedTheMenuIsUnavailableAndSaysWhy) {
    northPit();
    // The `false` makes a sink that cannot save files, which is what turns the export menu to
    // unavailable.
    startController(std::make_shared<fakes::FakeReportSink>(false));
    DieselReportView& view = openPage(DieselReportKind::summary, 900);
    EXPECT_TRUE(view.exportMenu()->unavailable());
    // The unavailable menu still takes a click and answers it with the reason instead of opening
    // its list of formats.
    view.exportMenu()->click();
    settle();
    ASSERT_EQ(view.said().size(), 1);
    EXPECT_EQ(view.said().first(), "A file can only be saved on the desktop app. Use Copy report and paste it into WhatsApp.");
    ASSERT_TRUE(bar_->current());
    EXPECT_EQ(bar_->current()->key, "reports.diesel.exported");
    EXPECT_TRUE(bar_->current()->lift.has_value()) << "above the copy bar";
    // The page refuses on its own as well, so a call that does not come through the menu gets a
    // second message and writes no file.
    view.exportAs(ReportFormat::pdf);
    EXPECT_EQ(view.said().size(), 2);
    EXPECT_TRUE(sink_->saves.isEmpty());
}

// Three exports run one after the other on one page. After each the holder count must be back at
// zero, and the running count for the chart's key must not rise after the PDF.
TEST_F(DieselReportViewTest, TheChartIsDrawnOffScreenOnlyForASummaryPdfWithBurns) {
    northPit();
    startController();
    DieselReportView& view = openPage(DieselReportKind::summary, 1440);
    const auto summary = c_->summaryReport();
    ASSERT_TRUE(summary);
    // Guards the test itself: without bars to draw, the PDF would rightly have no chart and the
    // checks below would prove nothing.
    ASSERT_FALSE(diesel_figures::burnBars(summary->burns, summary->medians).isEmpty()) << "the fixture burns";

    view.exportAs(ReportFormat::pdf);
    // Has to be read straight after `exportAs()`, before events run. The chart is laid out at once
    // but captured only later, and by the time `exported()` returns it has been taken down again.
    EXPECT_TRUE(view.chartBars().has_value()) << "laid out for the next frame";
    EXPECT_EQ(holderCount(view), 1);
    ASSERT_TRUE(exported(view, 1));
    EXPECT_EQ(view.said().last(), "Saved to Downloads. It is open in your file browser.");
    EXPECT_EQ(askedFor(view.chartKey()), 1);
    // The chart goes into the PDF at a ratio of 1.5; the picture export further down is taken at
    // 2.
    EXPECT_EQ(asked_.last().ratio, 1.5);
    ASSERT_EQ(sink_->saves.size(), 1);
    EXPECT_TRUE(sink_->saves.last().bytes.contains("/Subtype /Image")) << "the PDF carries the chart";
    EXPECT_FALSE(view.chartBars());
    EXPECT_EQ(holderCount(view), 0);

    view.exportAs(ReportFormat::docx);
    ASSERT_TRUE(exported(view, 2));
    EXPECT_EQ(askedFor(view.chartKey()), 1) << "no chart for the Word file";
    EXPECT_EQ(holderCount(view), 0);
    view.exportAs(ReportFormat::png);
    // For a picture the whole document is laid out off screen, in place of the chart, and cleared
    // in the same way when the export ends.
    EXPECT_TRUE(view.exportDoc().has_value());
    ASSERT_TRUE(exported(view, 3));
    EXPECT_EQ(askedFor(view.chartKey()), 1) << "nor for the picture";
    EXPECT_EQ(askedFor(view.sheetKey()), 1);
    EXPECT_EQ(asked_.last().ratio, 2);
    EXPECT_TRUE(sink_->saves.last().fileName.endsWith(".png"));
    EXPECT_FALSE(view.exportDoc());
    EXPECT_EQ(holderCount(view), 0);
    EXPECT_EQ(view.said().size(), 3);
}

TEST_F(DieselReportViewTest, ASummaryPdfWithoutBurnsDrawsNoChartAndAFailedSaveSaysSo) {
    northPit(true, Fills::deliveryOnly);
    // Cleared before the controller starts, so its first read already finds no hours. With no fuel
    // issued and no hours worked there is no burn for any machine.
    hoursRows_ = false;
    startController();
    DieselReportView& view = openPage(DieselReportKind::summary, 1440);
    ASSERT_EQ(view.body(), Body::faces) << "a delivery is content";
    view.exportAs(ReportFormat::pdf);
    // Read before any event runs, so this shows that no chart was laid out at all, not that one
    // came and went.
    EXPECT_FALSE(view.chartBars());
    EXPECT_EQ(holderCount(view), 0) << "no chart laid out";
    ASSERT_TRUE(exported(view, 1));
    EXPECT_EQ(askedFor(view.chartKey()), 0);
    ASSERT_EQ(sink_->saves.size(), 1);
    EXPECT_FALSE(sink_->saves.last().bytes.contains("/Subtype /Image")) << "no chart image";

    // An empty answer is a save that failed. The page must say so and still remove its off-screen
    // document, or every failed attempt would leave one behind.
    sink_->answer = std::nullopt;
    view.exportAs(ReportFormat::png);
    ASSERT_TRUE(exported(view, 2));
    EXPECT_EQ(view.said().last(), "The image could not be written. The report is still here, and Copy still works.");
    EXPECT_EQ(holderCount(view), 0);
    EXPECT_FALSE(view.exportDoc());
    // A save that could not show its folder says only where it went.
    sink_->answer = SavedReport{QStringLiteral("Documents"), false};
    view.exportAs(ReportFormat::docx);
    ASSERT_TRUE(exported(view, 3));
    EXPECT_EQ(view.said().last(), "Saved to Documents.");
}

TEST_F(DieselReportViewTest, BusyWithContentKeepsTheContentAndTheProvenanceSaysReading) {
    northPit();
    startController();
    DieselReportView& view = openPage(DieselReportKind::sheet, 1440);
    ASSERT_EQ(view.body(), Body::faces);
    // A count of how often the body was built. Checking that it stands still is stricter than
    // checking the body's kind, since a rebuild into the same kind would lose scroll position and
    // selection.
    const int builds = view.bodyBuilds();
    // The flag is set by hand and no read runs, so the busy state lasts exactly until it is
    // cleared below.
    c_->loading = true;
    settle();
    EXPECT_EQ(view.body(), Body::faces);
    EXPECT_EQ(view.bodyBuilds(), builds) << "the faces stay as they were";
    EXPECT_TRUE(view.provenance()->text().startsWith(QStringLiteral("reading\u2026 \u00B7 ")));
    c_->loading = false;
    settle();
    EXPECT_FALSE(view.provenance()->text().startsWith(QStringLiteral("reading")));
    // An error of a read shows above the body; what was read stays.
    c_->error = QStringLiteral("disk I/O error");
    settle();
    ASSERT_TRUE(keyed("reports.diesel.error"));
    EXPECT_EQ(view.body(), Body::faces);
}

TEST_F(DieselReportViewTest, WhileTheFirstReadRunsASkeletonShows) {
    northPit();
    startController();
    // Loading is raised and the lists emptied before the page opens, which puts the controller
    // back to how it looks before its first read. The machines go as well as the tanks, because a
    // bowser among them would still be a holder.
    c_->loading = true;
    c_->tanks = QList<DieselTank>{};
    c_->machines = QList<Machine>{};
    DieselReportView& view = openPage(DieselReportKind::sheet, 1440);
    EXPECT_EQ(view.body(), Body::skeleton);
    EXPECT_TRUE(keyed("reports.diesel.skeleton"));
    EXPECT_TRUE(keyed("reports.diesel.skeleton.sheet")) << "wide: the sheet's skeleton beside it";
}

TEST_F(DieselReportViewTest, APageClosedDuringAnExportShowsNothing) {
    northPit();
    startController();
    // The sink keeps the save unanswered until `release()`, which gives the test a moment in the
    // middle of the export to close the page.
    sink_->hold = true;
    DieselReportView& view = openPage(DieselReportKind::sheet, 1440);
    view.exportAs(ReportFormat::png);
    ASSERT_TRUE(until([&] { return !sink_->held.isEmpty(); }));
    bar_->replace(SnackbarMessage{.title = {}, .text = "x", .duration = std::chrono::seconds(4), .key = "other", .lift = {}});
    // Deletes the page as closing it would. `view` refers to nothing from here on, so only the
    // controller, the sink and the snackbar are used below.
    delete view_.data();
    settle();
    // The answer arrives after the page has gone. It must not reach the dead page, yet the
    // controller still has to end its export, or the next one could not start.
    sink_->release();
    settle();
    EXPECT_EQ(bar_->current()->key, "other") << "nothing said for a page that has gone";
    EXPECT_FALSE(c_->exporting());
}

TEST_F(DieselReportViewTest, APageClosedWithItsFilterMenuOpenOrWidenedFromItLeavesNothingBehind) {
    northPit();
    startController();
    DieselReportView& view = openPage(DieselReportKind::sheet, 620);
    view.filters()->openMenu();
    settle();
    ASSERT_TRUE(view.filters()->isMenuOpen());
    // Watched through a guarded pointer, because the panel of the open menu must be deleted along
    // with the button when the controls widen.
    QPointer<QWidget> panel = view.pickersPanel();
    resizePage(1440);
    EXPECT_FALSE(view.filters()) << "wide controls: the dropdowns";
    EXPECT_TRUE(view.holderDropdown());
    EXPECT_FALSE(panel) << "the folded pickers went with their button";
    resizePage(620);
    view.filters()->openMenu();
    settle();
    panel = view.pickersPanel();
    // This time the page itself goes with its menu open, and the panel must go too instead of
    // staying behind in the window.
    delete view_.data();
    settle();
    EXPECT_FALSE(panel);
    EXPECT_FALSE(keyed("reports.diesel.pickers"));
}

TEST_F(DieselReportViewTest, ARefusedReportShowsOnlyTheBarAndTheLock) {
    northPit();
    // Leaves the user neither capture rights nor the permission to read reports, so both kinds are
    // refused. It is set before the controller starts, ahead of the first page.
    putAuth({QStringLiteral("site.read")});
    startController();
    for (DieselReportKind kind : {DieselReportKind::sheet, DieselReportKind::summary}) {
        DieselReportView& view = openPage(kind, 900);
        ASSERT_EQ(view.body(), Body::refused);
        EXPECT_EQ(labelText("reports.diesel.refused"), "Not yours to open");
        EXPECT_EQ(labelText("reports.diesel.refused.text"), drv::refusedText(kind));
        // The controls are not built at all on a refused page, whereas the export menu, the copy
        // button and the copy bar exist and are hidden.
        EXPECT_FALSE(view.controls());
        EXPECT_FALSE(view.exportMenu()->isVisible());
        EXPECT_FALSE(view.copyButton()->isVisible());
        EXPECT_FALSE(view.copyBar()->isVisible());
    }
}

// Codes and names are free text, so the signs of HTML and of the message's own markup must come
// through unchanged in each place a holder is named: the tag, the menu row, the empty body and the
// dropdown.
TEST_F(DieselReportViewTest, RecordTextsShowAsTyped) {
    northPit();
    DieselTank odd;
    odd.id = "t2";
    odd.orgId = kOrg;
    odd.siteId = kNorth;
    odd.code = "<b>T2</b>";
    odd.name = "*Spare* & <i>old</i>";
    serve(QList<DieselTank>{odd});
    startController();
    DieselReportView& view = openPage(DieselReportKind::sheet, 620);
    c_->pickedHolderKey = QString("tank:t2");
    settle();
    EXPECT_EQ(view.filters()->tags().value(0), "<b>T2</b>");
    view.filters()->openMenu();
    settle();
    auto* row = keyed<QAbstractButton>("reports.diesel.holder.<b>T2</b>");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(), QStringLiteral("<b>T2</b> \u00B7 *Spare* & <i>old</i>"));
    EXPECT_EQ(labelText("reports.diesel.empty"), "No diesel sheet for <b>T2</b> yet");
    // Qt's default of guessing the format would take `<b>` for rich text and hide the tags, so the
    // label has to be set to plain text.
    EXPECT_EQ(keyed<QLabel>("reports.diesel.empty")->textFormat(), Qt::PlainText);
    view.filters()->closeMenu();
    resizePage(1440);
    EXPECT_TRUE(view.holderDropdown()->shownText().startsWith("<b>T2</b>"));
}

// The one page test that does not call `startController()`. The page finds no controller in the
// registry, makes one and registers it, and that one has no way to save a file.
TEST_F(DieselReportViewTest, WithoutARegisteredControllerThePageMakesOneThatCannotSave) {
    northPit();
    DieselReportView& view = openPage(DieselReportKind::summary, 1440);
    ASSERT_TRUE(registry_.isRegistered<DieselReportController>());
    // Needed before `waitLoaded()`, which reads the flags through `c_`.
    c_ = &view.controller();
    waitLoaded();
    settle();
    EXPECT_FALSE(c_->canExport());
    EXPECT_TRUE(view.exportMenu()->unavailable());
    EXPECT_EQ(view.body(), Body::faces);
}

TEST_F(DieselReportViewTest, TheReportsPageOpensBothKindsAndAnIntentForTheOtherBuildsItAnew) {
    northPit();
    startController();
    // The window is put together by hand because the page under test is the outer `ReportsView`,
    // which makes the diesel page itself; `openPage()` would build that page directly. No snackbar
    // host is made here.
    window_ = std::make_unique<QWidget>();
    AppTheme::applyTo(window_.get(), Brightness::light);
    auto* v = new QVBoxLayout(window_.get());
    v->setContentsMargins(0, 0, 0, 0);
    auto* page = new ReportsView(window_.get(), &registry_);
    v->addWidget(page);
    window_->resize(1440, 900);
    window_->show();
    settle();
    page->open(reports_catalogue::kDieselSheet);
    settle();
    ASSERT_EQ(page->pageKind(), reports_view::ReportPageKind::dieselSheet);
    auto* sheet = qobject_cast<DieselReportView*>(page->reportPage());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->kind(), DieselReportKind::sheet);
    // Guarded, so the check at the end can tell that the sheet's page was really deleted and not
    // just hidden behind the summary.
    QPointer<QWidget> first = sheet;
    // The diesel link of another page, as the shell hands it over.
    shell_->reportIntent = QStringLiteral("diesel-summary");
    page->take();
    settle();
    ASSERT_EQ(page->pageKind(), reports_view::ReportPageKind::dieselSummary);
    auto* summary = qobject_cast<DieselReportView*>(page->reportPage());
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->kind(), DieselReportKind::summary);
    EXPECT_FALSE(first) << "the sheet's page went";
    // The ids an intent may carry, each mapped to its own page kind, so the two diesel links
    // cannot end on the same page.
    EXPECT_EQ(reports_view::pageFor(QString("diesel-sheet")), reports_view::ReportPageKind::dieselSheet);
    EXPECT_EQ(reports_view::pageFor(QString("diesel-summary")), reports_view::ReportPageKind::dieselSummary);
}

}  // namespace
}  // namespace qrd::test
