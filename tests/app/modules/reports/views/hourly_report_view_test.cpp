// The hourly report page offscreen over a controller fed with North Pit's
// day shift of 5 March 2026, with a fake clipboard writer and a fake sink:
// its layout at each width, what it shows while reading, without a shift or
// to a user who may not open it, copying and exporting with their messages.
#include "app/modules/reports/views/hourly_report_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include "app/components/common/snackbar_host.h"
#include "app/components/common/status_pill.h"
#include "app/components/forms/filter_controls.h"
#include "app/data/services/auth_service.h"
#include "app/modules/reports/export/report_image.h"
#include "app/modules/reports/views/hourly_report_faces.h"
#include "app/modules/reports/views/report_export_menu.h"
#include "fakes/fake_http_client.h"
#include "support/log_capture.h"
#include "support/wait_for.h"
#include "tests/app/modules/reports/views/hourly_view_fixture.h"

namespace qrd::test {
namespace {

using hourly_report_view::Content;
using hourly_report_view::Face;
using hourly_report_view::Layout;
using namespace std::chrono_literals;

// ---- the rules ----------------------------------------------------------------

TEST(HourlyReportViewRules, TheLayoutOfAWidth) {
    // The rows sit on both sides of two separate thresholds. 900 decides wide or narrow and 600
    // decides the margin, so 600 to 899 is narrow yet keeps the margin of 20. The copy bar needs a
    // narrow page and a user who may open it.
    struct Case {
        int width;
        bool allowed;
        Layout layout;
    };
    const Case cases[] = {
        {1440, true, {.wide = true, .margin = 20, .copyBar = false}},
        {900, true, {.wide = true, .margin = 20, .copyBar = false}},   // exactly the breakpoint: wide
        {899, true, {.wide = false, .margin = 20, .copyBar = true}},   // a pixel under it: narrow
        {600, true, {.wide = false, .margin = 20, .copyBar = true}},   // exactly 600: the wide margin
        {599, true, {.wide = false, .margin = 12, .copyBar = true}},
        {420, false, {.wide = false, .margin = 12, .copyBar = false}},  // refused: no copy bar
    };
    for (const Case& k : cases) EXPECT_EQ(hourly_report_view::layoutFor(k.width, k.allowed), k.layout) << k.width;
}

TEST(HourlyReportViewRules, WhatFillsThePageAndWhetherItScrollsAsOne) {
    struct Case {
        // The flags say whether the user may open the page, whether a report is held and whether a
        // read runs. The rows give their precedence: refusal, then a report, then reading, and the
        // no-shift message when none of these applies.
        bool allowed, report, loading;
        Content content;
        bool asOneNarrow;
    };
    const Case cases[] = {
        {false, true, true, Content::refused, false},  // the refusal comes first
        {true, true, true, Content::faces, true},      // a report shows while a later read runs
        {true, false, true, Content::reading, false},
        {true, false, false, Content::noShift, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(hourly_report_view::contentFor(k.allowed, k.report, k.loading), k.content);
        // At 420 px only a page that shows its faces scrolls as one. Refused, reading and no-shift
        // pages do not, even though they are narrow.
        EXPECT_EQ(hourly_report_view::scrollsAsOne(hourly_report_view::layoutFor(420, k.allowed), k.allowed, k.report),
                  k.asOneNarrow);
        EXPECT_FALSE(hourly_report_view::scrollsAsOne(hourly_report_view::layoutFor(900, k.allowed), k.allowed, k.report))
            << "a wide page never scrolls as one";
    }
}

TEST(HourlyReportViewRules, TheTitleProvenanceCopiedAndNoShiftTexts) {
    // The separator belongs to the site code: without a code the title drops both, and no dot is
    // left hanging.
    EXPECT_EQ(hourly_report_view::title(QStringLiteral("NPIT")), QStringLiteral("Hourly Report · NPIT"));
    EXPECT_EQ(hourly_report_view::title(QString()), QStringLiteral("Hourly Report"));
    const QString prov = QStringLiteral("built from this device — last sync 10:31");
    // The prefix and the suffix are independent. A read in progress adds "reading…" in front, a
    // known production time adds "produced" behind, and the third case has both.
    EXPECT_EQ(hourly_report_view::provenanceLine(true, prov, std::nullopt), QStringLiteral("reading… · ") + prov);
    EXPECT_EQ(hourly_report_view::provenanceLine(false, prov, localAt(10, 40)), prov + QStringLiteral(" · produced 10:40"));
    EXPECT_EQ(hourly_report_view::provenanceLine(true, prov, localAt(9, 5)),
              QStringLiteral("reading… · ") + prov + QStringLiteral(" · produced 09:05"));
    const std::optional<QString> text = QStringLiteral("*NPIT* 09:00");
    // The arguments are whether the copy was confirmed, the text copied last and the text shown
    // now. Two absent texts would compare equal, so the last case makes sure that having no text
    // does not count as copied.
    EXPECT_TRUE(hourly_report_view::copied(true, text, text));
    EXPECT_FALSE(hourly_report_view::copied(true, QStringLiteral("*NPIT* 08:00"), text)) << "the text moved on";
    EXPECT_FALSE(hourly_report_view::copied(false, text, text));
    EXPECT_FALSE(hourly_report_view::copied(true, std::nullopt, std::nullopt));
    // 22:00 on 7 March falls in the night shift, so the sentence must name the 7th and "night".
    const ShiftWindow night = ShiftWindow::containing(ShiftSpec(6, 12), localAt(22, 0, 7));
    EXPECT_EQ(hourly_report_view::noShiftText(QStringLiteral("NPIT"), night),
              QStringLiteral("Nothing has been captured at NPIT for 07/03/2026 night. The first capture of a shift "
                             "makes its record."));
    // No saved report stands for a failed export. The sentence calls the docx format "word", not
    // by its file ending.
    EXPECT_EQ(hourly_report_view::exportOutcome(ReportFormat::docx, std::nullopt),
              QStringLiteral("The word could not be written. The report is still here, and Copy still works."));
}

// ---- the page -------------------------------------------------------------------

// A writer whose write waits until the test finishes it.
class HeldWriter final : public ClipboardWriter {
public:
    using ClipboardWriter::ClipboardWriter;
    // Null until the first write, so a test can tell from it that the page has asked. Shared, so
    // the test keeps access to the promise that it finishes later. A second write would drop the
    // first promise, which cancels its future.
    std::shared_ptr<QPromise<void>> pending;
    QFuture<void> write(const QString&) override {
        pending = std::make_shared<QPromise<void>>();
        pending->start();
        return pending->future();
    }
};

// A writer that raises as it is asked.
class RaisingWriter final : public ClipboardWriter {
public:
    // Throws from the call itself and returns no future, so the page has to handle an error raised
    // while asking as well as one delivered later.
    QFuture<void> write(const QString&) override { throw std::runtime_error("The clipboard is owned elsewhere."); }
};

// A sink whose save raises.
class RaisingSink final : public ReportSink {
public:
    // Must be true, or the page would refuse the export before it reached the save that raises.
    bool canSave() const override { return true; }
    QFuture<std::optional<SavedReport>> save(const QByteArray&, const QString&) override {
        throw std::runtime_error("The disk went away.");
    }
};

// Opens the whole page over a controller that lives in registry_, where the page looks it up. A
// test that needs its own writer or sink calls controller() first; open() makes a default one only
// if none exists.
class HourlyReportViewTest : public HourlyViewFixture {
protected:
    // All three are borrowed: the registry owns the controller, and the window owns the page and
    // the snackbar host.
    HourlyReportController* hr_ = nullptr;
    HourlyReportView* page_ = nullptr;
    SnackbarHost* host_ = nullptr;
    int backs_ = 0;

    // The window goes first, and the page with it, while the registry and the controller it reads
    // are still there.
    void TearDown() override {
        window_.reset();
        HourlyViewFixture::TearDown();
    }
    // The controller in the registry (as the reports binding puts it there).
    HourlyReportController& controller(std::shared_ptr<ClipboardWriter> writer = {},
                                       std::shared_ptr<ReportSink> sink = {}, bool settled = true) {
        // The fixture's start sets up the data. Its own controller is then dropped, because the
        // page needs one from the registry with this writer and sink. From here on c_ and shown_
        // are empty and tests use hr_.
        if (!served_) startController();
        c_.reset();
        shown_.reset();
        HourlyReportSeams seams;
        seams.registry = &registry_;
        seams.scheduler = &scheduler_;
        // Reads clockNow_ at each call and does not copy it, so a later change of the fixture's
        // clock reaches the controller too.
        seams.clock = [this] { return clockNow_; };
        seams.preferences = &prefs_;
        auto made = std::make_unique<HourlyReportController>(
            writer ? writer : std::make_shared<fakes::FakeClipboardWriter>(), sink ? sink : sink_, seams);
        // The registry takes ownership and hr_ only points at the controller. onInit() follows
        // once it is registered, and settle() lets the first read end before the test goes on.
        hr_ = &registry_.put<HourlyReportController>(std::move(made));
        hr_->onInit();
        if (settled) settle();
        return *hr_;
    }
    HourlyReportView& open(int width, int height = 800, Brightness brightness = Brightness::light) {
        // A controller made earlier is kept, so tests that open several widths in a loop reuse the
        // same one for each window.
        if (!hr_) controller();
        QVBoxLayout* v = openWindow(width, height, brightness);
        // Without margins the page is exactly as wide as the window, so the breakpoints at 900 and
        // 600 can be tested to the pixel.
        v->setContentsMargins(0, 0, 0, 0);
        host_ = new SnackbarHost(window_.get(), scheduler_);
        page_ = new HourlyReportView([this] { ++backs_; }, window_.get(), &registry_);
        v->addWidget(page_);
        showWindow();
        return *page_;
    }
    template <class W = QWidget>
    W* part(const QString& key) const {
        // Null when nothing in the window has that name and type. Tests use this to tell a part
        // that was not made from one that is merely hidden.
        return window_->findChild<W*>(key);
    }
    bool shows(const QString& key) const {
        QWidget* w = part(key);
        // Asks whether the part would show inside the window, so a part under a hidden parent does
        // not count, and neither does one that is missing.
        return w && w->isVisibleTo(window_.get());
    }
    // The first widget of the type (the faces have no meta-object of their own).
    template <class T>
    T* find() const {
        // findChildren() can only filter by types with a meta-object, so the list is taken as
        // plain widgets and each is cast in turn.
        for (QWidget* w : window_->findChildren<QWidget*>())
            if (auto* t = dynamic_cast<T*>(w)) return t;
        return nullptr;
    }
    // Empty when no bar shows, so a test can expect silence with the same comparison as a message.
    QString said() const { return host_->isShowing() ? host_->current()->text : QString(); }
    QWidget* sheet() const { return part(page_->sheetKey()); }
    AuthService& signInWith(const QSet<QString>& held) {
        // The service is handed this client's address and stays in the registry after the function
        // returns, so the client has to outlive the call.
        static fakes::FakeHttpClient http;
        AuthSetup setup;
        setup.backendUrl = QStringLiteral("http://backend");
        setup.publicKey = QStringLiteral("key");
        setup.auth = &http;
        auto& auth = registry_.put<AuthService>(std::make_unique<AuthService>(setup));
        // Sets the rights directly, with no sign-in exchange, and a test can change them again
        // while the page is open.
        auth.permissions = held;
        return auth;
    }
};

// Runs at a roomy width and at exactly 900, the narrowest wide page, where the space for the two
// faces is tightest.
TEST_F(HourlyReportViewTest, AWidePageShowsBothFacesBesideTheFixedHeaderAndCopiesFromTheBar) {
    for (int width : {1440, 900}) {
        SCOPED_TRACE(width);
        open(width);
        EXPECT_TRUE(page_->layout().wide);
        EXPECT_EQ(part<ElidedLabel>(QStringLiteral("reports.hourly.title"))->text(), QStringLiteral("Hourly Report · NPIT"));
        // One copy button serves both layouts. Its parent tells where it stands: the top bar here,
        // the copy bar on a narrow page.
        EXPECT_EQ(page_->copyButton()->parentWidget(), page_->bar()) << "copy stands in the bar";
        EXPECT_FALSE(page_->copyBar()->isVisible());
        EXPECT_FALSE(page_->bottomBar());
        EXPECT_TRUE(page_->exportMenu()->isEnabled());
        EXPECT_TRUE(shows(QStringLiteral("reports.hourly.controls")));
        // The filter button must not exist at all on a wide page; being hidden would not be
        // enough. The face switch below is held to the same.
        EXPECT_FALSE(part(QStringLiteral("reports.hourly.filters")));
        EXPECT_TRUE(shows(QStringLiteral("reports.hourly.digger.EX01"))) << "two diggers: the chips show";
        EXPECT_FALSE(part(QStringLiteral("reports.hourly.face"))) << "no switch: both faces show";
        EXPECT_FALSE(page_->pageScroll()) << "the header block stays fixed";
        auto* message = find<HourlyMessageFace>();
        auto* figures = find<HourlyFiguresFace>();
        ASSERT_TRUE(message && figures);
        // The message keeps a fixed 420 px and the figures get the rest. At 900 that is 480 px
        // before any margins, so more than 300 must be left.
        EXPECT_EQ(message->width(), 420);
        EXPECT_TRUE(message->scroller() && figures->scroller()) << "each face scrolls by itself";
        EXPECT_GT(figures->width(), 300);
        const QString line = part<QLabel>(QStringLiteral("reports.hourly.provenance"))->text();
        EXPECT_TRUE(line.startsWith(QStringLiteral("built from this device"))) << line.toStdString();
        EXPECT_TRUE(line.endsWith(QStringLiteral(" · produced 10:40"))) << line.toStdString();
        EXPECT_EQ(page_->headerBlock()->layout()->contentsMargins().left(), 20);
    }
}

TEST_F(HourlyReportViewTest, ANarrowPageScrollsAsOneWithTheSwitchAndTheCopyBar) {
    struct Case {
        int width;
        int margin;
    };
    // The widths straddle the margin's threshold. The margin also shows in the copy button, which
    // fills what is left of the bar: 899 - 2 * 20 = 859 and 599 - 2 * 12 = 575.
    for (const Case& k : {Case{899, 20}, Case{600, 20}, Case{599, 12}, Case{420, 12}}) {
        SCOPED_TRACE(k.width);
        open(k.width, 860);
        EXPECT_FALSE(page_->layout().wide);
        EXPECT_TRUE(page_->bottomBar());
        EXPECT_TRUE(page_->copyBar()->isVisible());
        EXPECT_EQ(page_->copyButton()->parentWidget(), page_->copyBar());
        EXPECT_EQ(page_->copyButton()->height(), 44);
        EXPECT_EQ(page_->copyButton()->width(), k.width - 2 * k.margin) << "the button fills the bar";
        EXPECT_TRUE(shows(QStringLiteral("reports.hourly.filters")));
        // Looks the part up without a null check, because on a narrow page the controls do exist,
        // only out of sight in the closed panel.
        EXPECT_FALSE(part(QStringLiteral("reports.hourly.controls"))->isVisibleTo(window_.get()))
            << "the controls wait in the filter panel";
        EXPECT_EQ(page_->headerBlock()->layout()->contentsMargins().left(), k.margin);
        QScrollArea* scroll = page_->pageScroll();
        ASSERT_TRUE(scroll);
        EXPECT_EQ(scroll->objectName(), QStringLiteral("reports.hourly.scroll"));
        EXPECT_TRUE(scroll->widget()->isAncestorOf(page_->headerBlock())) << "the header block scrolls away too";
        auto* message = find<HourlyMessageFace>();
        ASSERT_TRUE(message);
        EXPECT_FALSE(message->scroller()) << "the face grows with the page";
        EXPECT_TRUE(scroll->widget()->isAncestorOf(message));
        // Only the chosen face is made; the figures face comes into being when the switch picks
        // it.
        EXPECT_FALSE(find<HourlyFiguresFace>());
    }
    // The switch shows the other face in place of the message.
    auto* face = dynamic_cast<SegmentedRowBase*>(part(QStringLiteral("reports.hourly.face")));
    // This part runs on the last window of the loop, at 420 px.
    ASSERT_TRUE(face);
    EXPECT_EQ(face->selectedIndex(), 0);
    face->segment(1)->click();
    settle();
    EXPECT_EQ(page_->face(), Face::figures);
    EXPECT_EQ(face->selectedIndex(), 1);
    EXPECT_TRUE(find<HourlyFiguresFace>());
    EXPECT_FALSE(find<HourlyMessageFace>());
    // The same object as before: had the switch been remade by its own click, the keyboard focus
    // on it would be lost.
    EXPECT_EQ(dynamic_cast<SegmentedRowBase*>(part(QStringLiteral("reports.hourly.face"))), face) << "the switch stays";
}

// Counts rebuilds to separate a change of content from a change of layout. Stepping an hour may
// touch neither counter; going from 1440 to 899 costs one frame; 899 to 880 stays on the same side
// and costs none.
TEST_F(HourlyReportViewTest, CrossingTheBreakpointRemakesTheFrameOnceAndAnHourOnlyUpdatesIt) {
    open(1440);
    const int frames = page_->frameBuilds();
    const int contents = page_->contentBuilds();
    hr_->stepHour(-1);
    settle();
    EXPECT_EQ(page_->frameBuilds(), frames) << "another hour changes the parts in place";
    EXPECT_EQ(page_->contentBuilds(), contents);
    window_->resize(899, 800);
    settle();
    EXPECT_EQ(page_->frameBuilds(), frames + 1);
    EXPECT_FALSE(page_->layout().wide);
    window_->resize(880, 800);
    settle();
    EXPECT_EQ(page_->frameBuilds(), frames + 1) << "a narrow width to another keeps the frame";
}

TEST_F(HourlyReportViewTest, AUserWhoMayNotOpenItSeesTheRefusalWithOnlyBackAndTheTitle) {
    // The rights must be in place before the page opens, so that its first build is already the
    // refusal. The user holds a right, just not the one the report asks for.
    AuthService& auth = signInWith({QStringLiteral("site.read")});
    open(1440);
    EXPECT_EQ(page_->content(), Content::refused);
    EXPECT_TRUE(shows(QStringLiteral("reports.hourly.refused")));
    EXPECT_EQ(part<QLabel>(QStringLiteral("reports.hourly.refused"))->text(), QStringLiteral("Not yours to open"));
    EXPECT_EQ(part<QLabel>(QStringLiteral("reports.hourly.refused.text"))->text(), hourly_report_view::kRefusedText);
    EXPECT_TRUE(page_->bar()->findChild<QToolButton*>(QStringLiteral("reports.hourly.back"))->isVisible());
    EXPECT_TRUE(part(QStringLiteral("reports.hourly.title"))->isVisible());
    // The export menu and the copy button are still there, only hidden, whereas the header block
    // is not made at all.
    EXPECT_FALSE(page_->exportMenu()->isVisible());
    EXPECT_FALSE(page_->copyButton()->isVisible());
    EXPECT_FALSE(page_->headerBlock()) << "no header block";
    part<QToolButton>(QStringLiteral("reports.hourly.back"))->click();
    EXPECT_EQ(backs_, 1);
    // Narrow, still no copy bar.
    window_->resize(420, 860);
    settle();
    // A narrow page would normally carry the copy bar, so this shows that the refusal outweighs
    // the width.
    EXPECT_FALSE(page_->copyBar()->isVisible());
    // The right arrives: the page opens in place.
    auth.permissions = QSet<QString>{QStringLiteral("report.read")};
    // No new page is opened: the change of rights alone has to move the open page from the refusal
    // to the faces.
    settle();
    EXPECT_EQ(page_->content(), Content::faces);
    EXPECT_TRUE(page_->headerBlock());
    EXPECT_TRUE(page_->copyBar()->isVisible());
}

TEST_F(HourlyReportViewTest, BeforeTheFirstReadEndsTheNarrowPageShowsTheSkeleton) {
    // An hour whose shift the device does not hold yet, while a read runs.
    controller();
    // 7 March has no shift record, so the controller holds no report for this hour and the page
    // cannot fall back on one.
    hr_->pickedHour = localAt(9, 0, 7);
    settle();
    // Set by hand after settle(), when the controller's own read is over, and before open(), so
    // the page meets the reading state in its first build.
    hr_->loading = true;
    open(420, 860);
    EXPECT_EQ(page_->content(), Content::reading);
    EXPECT_TRUE(shows(QStringLiteral("reports.hourly.filters")));
    EXPECT_TRUE(part<QLabel>(QStringLiteral("reports.hourly.provenance"))->text().startsWith(QStringLiteral("reading… · ")));
    EXPECT_FALSE(shows(QStringLiteral("reports.hourly.face")));
    // The switch exists but is hidden, and its slot keeps the height it will need: 12 px of
    // spacing and 38 px for the switch, 50 in all. The content below then stays where it is when
    // the switch appears.
    QWidget* faceSlot = part(QStringLiteral("reports.hourly.face"))->parentWidget();
    EXPECT_EQ(faceSlot->height(), 12 + 38) << "a 38 px blank where the switch goes";
    EXPECT_TRUE(shows(QStringLiteral("reports.hourly.reading")));
    EXPECT_TRUE(page_->copyBar()->isVisible());
    // The copy bar keeps its place while reading, but there is no text to copy and no report to
    // export, so both actions are disabled.
    EXPECT_FALSE(page_->copyButton()->isEnabled());
    EXPECT_FALSE(page_->exportMenu()->isEnabled());
    EXPECT_FALSE(page_->pageScroll()) << "nothing to scroll as one yet";
    // Wide, the skeleton of both faces.
    window_->resize(1440, 900);
    settle();
    EXPECT_TRUE(shows(QStringLiteral("reports.hourly.reading")));
    EXPECT_TRUE(shows(QStringLiteral("reports.hourly.figures_skeleton")));
    // The read ends with nothing: the no-shift message.
    hr_->loading = false;
    // Still without a report and now without a read, the page falls through to the last of its
    // contents.
    settle();
    EXPECT_EQ(page_->content(), Content::noShift);
}

TEST_F(HourlyReportViewTest, AWindowWithoutAShiftRecordSaysSoAndOffersNothingToCopyOrExport) {
    controller();
    // The site and the controller are in order and only the shift is missing, which keeps this
    // case apart from the refusal and from reading.
    hr_->pickedHour = localAt(9, 0, 7);
    settle();
    open(1440);
    EXPECT_EQ(page_->content(), Content::noShift);
    EXPECT_EQ(part<QLabel>(QStringLiteral("reports.hourly.no_shift"))->text(), QStringLiteral("No shift here yet"));
    EXPECT_EQ(part<QLabel>(QStringLiteral("reports.hourly.no_shift.text"))->text(),
              QStringLiteral("Nothing has been captured at NPIT for 07/03/2026 day. The first capture of a shift "
                             "makes its record."));
    EXPECT_FALSE(page_->exportMenu()->isEnabled());
    EXPECT_FALSE(page_->copyButton()->isEnabled());
    // Another day without a shift: the text follows in place.
    hr_->pickedHour = localAt(20, 0, 8);
    settle();
    // 20:00 falls in the night shift, so both the date and the shift word in the sentence have to
    // change.
    EXPECT_TRUE(part<QLabel>(QStringLiteral("reports.hourly.no_shift.text"))->text().contains(QStringLiteral("08/03/2026 night")));
    // A site the shell names without a code: the plain title.
    showSite(QString(), QString());
    settle();
    EXPECT_EQ(part<ElidedLabel>(QStringLiteral("reports.hourly.title"))->text(), QStringLiteral("Hourly Report"));
}

// "Copied" is not a state that runs out with a timer: it is worked out by comparing the text
// copied last with the text shown now.
TEST_F(HourlyReportViewTest, CopiedHoldsUntilTheTextChangesAndOnlyAfterAConfirmedCopy) {
    open(1440);
    page_->copyButton()->click();
    settle();
    EXPECT_EQ(page_->copyButton()->text(), QStringLiteral("Copied"));
    // The host takes the key of the message it shows as its object name, so the kind of message
    // can be checked apart from its wording.
    EXPECT_EQ(host_->objectName(), QStringLiteral("reports.hourly.copied"));
    EXPECT_EQ(said(), QStringLiteral("Report copied. Paste it into the group."));
    EXPECT_EQ(host_->current()->duration, 2s);
    EXPECT_FALSE(host_->current()->lift) << "the copy message is placed as the theme places bars";
    EXPECT_EQ(page_->lastCopied(), hr_->body());
    // Another hour gives another body, which no longer equals lastCopied(), so the button goes
    // back to its first label by itself.
    hr_->stepHour(-1);
    settle();
    EXPECT_EQ(page_->copyButton()->text(), QStringLiteral("Copy report")) << "another hour, nothing copied";
}

TEST_F(HourlyReportViewTest, ACopyThatWasNotConfirmedOrRaisedNeverReadsCopied) {
    struct Case {
        const char* what;
        std::shared_ptr<ClipboardWriter> writer;
        // Empty for the unconfirmed copy: the page claims nothing and reports no failure either.
        // Only the raising writer brings up a message.
        QString said;
    };
    const Case cases[] = {
        {"unconfirmed", std::make_shared<fakes::FakeClipboardWriter>(ClipboardFlags{.unconfirmed = true}), QString()},
        {"raising", std::make_shared<RaisingWriter>(), hourly_report_view::kCopyFailed},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The page goes before the controller it reads. hr_ is cleared as well, so it does not
        // point at the controller removed on the next line.
        window_.reset();
        hr_ = nullptr;
        registry_.remove<HourlyReportController>({}, true);
        controller(k.writer);
        // One capture per case, begun before the page opens, so each case counts only its own log
        // lines.
        LogCapture log;
        open(420, 860);
        page_->copyButton()->click();
        settle();
        EXPECT_EQ(page_->copyButton()->text(), QStringLiteral("Copy report"));
        EXPECT_FALSE(page_->lastCopied());
        EXPECT_EQ(said(), k.said);
        // Exactly one line when the writer raised and none otherwise, so the log has to agree with
        // what the user was told.
        const bool logged = log.lines().filter(QStringLiteral("hourly report copy: ")).size() == 1;
        EXPECT_EQ(logged, !k.said.isEmpty()) << log.lines().join('\n').toStdString();
        if (!k.said.isEmpty()) {
            // At 420 px the copy bar takes the bottom of the page and the message must be raised
            // above it. On a wide page there is no such bar, and the tests there expect no lift.
            EXPECT_TRUE(host_->current()->lift) << "clear of the copy bar";
        }
    }
}

TEST_F(HourlyReportViewTest, ExportsEndWithTheirSentenceTheSecondBarReplacingTheFirst) {
    // The same page serves all four exports, so from the second case on a bar is already up and
    // has to give way to the new one.
    open(1440);
    struct Case {
        ReportFormat format;
        std::optional<SavedReport> answer;
        QString said;
    };
    const Case cases[] = {
        {ReportFormat::pdf, SavedReport{QStringLiteral("Downloads"), true},
         QStringLiteral("Saved to Downloads. It is open in your file browser.")},
        // The folder could not be shown: the page does not say it is open.
        {ReportFormat::docx, SavedReport{QStringLiteral("Downloads"), false}, QStringLiteral("Saved to Downloads.")},
        {ReportFormat::pdf, std::nullopt,
         QStringLiteral("The pdf could not be written. The report is still here, and Copy still works.")},
        {ReportFormat::docx, std::nullopt,
         QStringLiteral("The word could not be written. The report is still here, and Copy still works.")},
    };
    for (const Case& k : cases) {
        sink_->answer = k.answer;
        page_->exportAs(k.format);
        // Waits for the controller to finish writing the file; only then does settle() let the
        // page put up its sentence.
        ASSERT_TRUE(waitFor([&] { return !hr_->exporting(); }, 20000));
        settle();
        EXPECT_EQ(said(), k.said) << "shown at once, in place of the bar before";
        EXPECT_EQ(host_->objectName(), QStringLiteral("reports.hourly.exported"));
        // An empty queue shows that the new bar replaced the old one and did not line up behind
        // it.
        EXPECT_EQ(host_->queued(), 0);
        EXPECT_FALSE(host_->current()->lift);
    }
    // The two failed exports count as well: the sink was asked each time and answered with
    // nothing.
    EXPECT_EQ(sink_->saves.size(), 4);
    EXPECT_TRUE(sink_->saves.first().fileName.endsWith(QStringLiteral(".pdf")));
}

TEST_F(HourlyReportViewTest, APngExportLaysTheSheetOutOffScreenOnlyWhileItIsCaptured) {
    open(420, 860);
    struct Case {
        const char* what;
        // Stands in for how the page takes the sheet's picture, so each case can choose between a
        // real picture, none and an error.
        HourlyReportView::SheetCapture capture;
        bool saved;
    };
    int captures = 0;
    const Case cases[] = {
        {"captured", [&](const QString& key, double ratio) {
             // Counting inside the capture lets the test prove that it has not run yet when
             // exportAs() returns.
             ++captures;
             EXPECT_EQ(ratio, 2);
             return report_image::capturePng(key, ratio);
         }, true},
        {"no picture", [&](const QString&, double) {
             ++captures;
             // A finished future without a picture is a different path from the error below, yet
             // both must end in the same sentence.
             return QtFuture::makeReadyFuture(std::optional<QByteArray>{});
         }, false},
        {"raising", [&](const QString&, double) -> QFuture<std::optional<QByteArray>> {
             ++captures;
             throw std::runtime_error("The sheet was not laid out.");
         }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        page_->setCapture(k.capture);
        // The counter runs on across the cases, so each one compares with its own starting value.
        const int before = captures;
        page_->exportAs(ReportFormat::png);
        EXPECT_TRUE(page_->exportDoc());
        ASSERT_TRUE(sheet()) << "the sheet is laid out before the capture";
        EXPECT_EQ(captures, before) << "the capture waits for the frame";
        // Three things have to come together: the capture ran, the controller stopped exporting,
        // and the page let go of the document it had laid out. Waiting for just one could look at
        // the page halfway.
        ASSERT_TRUE(waitFor([&] { return captures > before && !hr_->exporting() && !page_->exportDoc(); }, 20000));
        settle();
        EXPECT_FALSE(sheet()) << "the sheet is gone";
        EXPECT_TRUE(page_->exportMenu()->isEnabled());
        EXPECT_EQ(said(), k.saved ? QStringLiteral("Saved to Downloads. It is open in your file browser.")
                                  : QStringLiteral("The image could not be written. The report is still here, and Copy "
                                                   "still works."));
        EXPECT_TRUE(host_->current()->lift) << "clear of the copy bar";
    }
    // Only the first case produced a picture, so the sink must have been asked once for three
    // exports. The bytes must begin with the PNG signature.
    ASSERT_EQ(sink_->saves.size(), 1);
    EXPECT_TRUE(sink_->saves.first().bytes.startsWith("\x89PNG"));
}

TEST_F(HourlyReportViewTest, AnExportWhoseSaveRaisesLeavesThePageAsItWas) {
    // The raising sink has to be in place before open(), which would otherwise make a controller
    // with the ordinary one.
    controller({}, std::make_shared<RaisingSink>());
    open(1440);
    page_->exportAs(ReportFormat::pdf);
    // Also waits for the bar, since the controller may stop exporting before the page has put up
    // its message.
    ASSERT_TRUE(waitFor([&] { return !hr_->exporting() && host_->isShowing(); }, 20000));
    EXPECT_EQ(said(), QStringLiteral("The pdf could not be written. The report is still here, and Copy still works."));
    EXPECT_TRUE(page_->exportMenu()->isEnabled());
    EXPECT_FALSE(sheet());
}

TEST_F(HourlyReportViewTest, WhereFilesCannotBeSavedThePlainButtonSaysWhy) {
    // This sink answers that it cannot save. The page then shows a button under another name, and
    // clicking it gives the reason in place of a menu.
    controller({}, std::make_shared<fakes::FakeReportSink>(false));
    open(1440);
    EXPECT_FALSE(part(QStringLiteral("reports.hourly.export")));
    auto* plain = part<ReportExportMenu>(QStringLiteral("reports.hourly.export_unavailable"));
    ASSERT_TRUE(plain);
    plain->click();
    EXPECT_EQ(said(), report_export_menu::kCannotSave);
    // Calling the export directly must meet the same refusal, so the check cannot lie in the
    // button alone.
    page_->exportAs(ReportFormat::pdf);
    EXPECT_EQ(said(), report_export_menu::kCannotSave) << "nothing else happens";
    EXPECT_FALSE(hr_->exporting());
}

TEST_F(HourlyReportViewTest, APageClosedDuringACopyOrAnExportShowsNothing) {
    auto writer = std::make_shared<HeldWriter>();
    controller(writer);
    open(1440);
    page_->copyButton()->click();
    // The write was asked for during the click itself, with no settle() in between, so the copy is
    // under way when the page is deleted.
    ASSERT_TRUE(writer->pending);
    // Only the page goes. The window and its host stay, so the test can still ask whether a
    // message came up after the copy was finished.
    delete page_;
    writer->pending->finish();
    settle();
    EXPECT_FALSE(host_->isShowing());

    // A second page over the same controller, with an empty back callback, since nothing here goes
    // back.
    page_ = new HourlyReportView({}, window_.get(), &registry_);
    window_->layout()->addWidget(page_);
    settle();
    // Holds the save open, so the page can be deleted after the sink was asked and before it has
    // answered.
    sink_->hold = true;
    page_->exportAs(ReportFormat::pdf);
    ASSERT_TRUE(waitFor([&] { return !sink_->held.isEmpty(); }, 20000));
    delete page_;
    sink_->release();
    settle();
    EXPECT_FALSE(host_->isShowing());
    // The controller outlives the page and must still bring its export to an end, or a later page
    // would find it busy.
    EXPECT_FALSE(hr_->exporting());

    // A PNG export of a page that closes before its frame captures nothing.
    page_ = new HourlyReportView({}, window_.get(), &registry_);
    window_->layout()->addWidget(page_);
    settle();
    const int saves = int(sink_->saves.size());
    page_->exportAs(ReportFormat::png);
    // Deleted straight after the request with no events handled in between, so the frame that the
    // capture waits for has not come.
    delete page_;
    settle();
    EXPECT_EQ(int(sink_->saves.size()), saves);
    // Although the capture did not happen, the controller must not be left waiting for a picture.
    EXPECT_FALSE(hr_->exporting());
    EXPECT_FALSE(host_->isShowing());
}

TEST_F(HourlyReportViewTest, TabReachesExportEnterOpensItDownAndEnterChooseThePdfAndEscapeOnlyCloses) {
    open(1440);
    part(QStringLiteral("reports.hourly.back"))->setFocus(Qt::TabFocusReason);
    // One Tab from Back must land on the export menu, so nothing between the two takes the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), page_->exportMenu());
    // Escape comes first, while the sink is still empty, so its check can expect no saves at all.
    // The second round then makes the only one.
    for (bool choose : {false, true}) {
        SCOPED_TRACE(choose);
        QTest::keyClick(page_->exportMenu(), Qt::Key_Return);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        if (choose) {
            // The menu opens with no entry chosen: the first Down moves to the pdf and Enter picks
            // it.
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
            ASSERT_TRUE(waitFor([&] { return !sink_->saves.isEmpty() && !hr_->exporting(); }, 20000));
            EXPECT_TRUE(sink_->saves.first().fileName.endsWith(QStringLiteral(".pdf")));
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
            settle();
            EXPECT_FALSE(QApplication::activePopupWidget());
            EXPECT_TRUE(sink_->saves.isEmpty());
            // Escape must be used up by the menu and not reach the page as a request to go back.
            EXPECT_EQ(backs_, 0) << "the page stays open";
        }
    }
}

}  // namespace
}  // namespace qrd::test
