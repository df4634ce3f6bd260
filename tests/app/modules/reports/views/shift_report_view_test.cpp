// The shift report page offscreen over a controller fed with North Pit's
// records at 10:40 on 5 March 2026: the header and the body it shows, the
// window controls full and folded, the steps and picks the controller
// refuses, the skeleton, the lock, and every way an export ends, with the
// off-screen holders gone after each.
#include "app/modules/reports/views/shift_report_view.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>

#include "app/components/cards/step_button.h"
#include "app/components/forms/app_date_field.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/month_calendar.h"
#include "app/components/common/status_pill.h"
#include "app/data/app_repository.h"
#include "app/data/services/auth_service.h"
#include "app/modules/reports/export/report_image.h"
#include "app/modules/reports/views/report_export_menu.h"
#include "app/modules/reports/views/shift_report_sections.h"
#include "fakes/fake_http_client.h"
#include "tests/app/modules/reports/views/shift_view_fixture.h"

namespace qrd::test {
namespace {

using Body = ShiftReportView::Body;

// Works the page through the shift fixture's controller, sink and message bar. Tests call
// startController() and then openPage(), and arrange a different sink, failing reads or
// permissions before these.
class ShiftReportViewTest : public ShiftViewFixture {
protected:
    void SetUp() override {
        ShiftViewFixture::SetUp();
        northPit();
    }
    // Finds a widget by its object name anywhere in the window, or gives null; the type asked for
    // must match too.
    template <class T = QWidget>
    T* keyed(const QString& key) const {
        return window_->findChild<T*>(key);
    }
    // A missing label gives an empty text, so a comparison with the expected words fails plainly
    // instead of crashing.
    QString textOf(const QString& key) const {
        auto* label = keyed<QLabel>(key);
        return label ? label->text() : QString();
    }
    // A capture that notes what it was asked and then captures for real.
    struct Asked {
        QString key;
        double ratio;
    };
    // The list is taken by reference and written to whenever a capture is asked for, so it must
    // outlive the page's exports. With give false the capture is noted but answers at once with no
    // picture.
    ShiftReportViewSeams noting(QList<Asked>& asked, bool give = true) {
        ShiftReportViewSeams seams;
        seams.capture = [&asked, give](const QString& key, double ratio) {
            asked.append({key, ratio});
            if (!give) return readyFuture(std::optional<QByteArray>{});
            return report_image::capturePng(key, ratio);
        };
        return seams;
    }
    // Waits until the message is out and the controller is idle again. The messages are counted
    // from the opening of the page, so a second export on the same page has to wait for 2, not 1.
    bool exported(ShiftReportView& view, int said) {
        return until([&] { return view.said().size() >= said && !c_->exporting(); }, 20000);
    }
    // Counts only the direct children, so a holder with four plots inside still counts as one.
    static int holderCount(ShiftReportView& view) {
        return int(view.holders()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size());
    }
};

TEST_F(ShiftReportViewTest, TheNightBeforeTheRunningShiftWithItsHeaderControlsAndSections) {
    startController();
    ShiftReportView& view = openPage();
    EXPECT_EQ(view.titleText(), QStringLiteral("Shift Report \u00B7 NPIT"));
    EXPECT_EQ(keyed<QLabel>("reports.shift.title")->textFormat(), Qt::PlainText);
    EXPECT_EQ(view.backButton()->toolTip(), "All reports");
    view.backButton()->click();
    EXPECT_EQ(backs_, 1);
    // Asserted first, because the checks after it reach into the content, which is not there in
    // the other states.
    ASSERT_EQ(view.body(), Body::content);
    ASSERT_TRUE(view.content());
    auto* status = keyed<TagChip>("reports.shift.status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text(), "AWAITING APPROVAL");
    EXPECT_EQ(status->fill(), AppThemeContext::appColors(view.content()).warnContainer) << "the caution colours";
    // The night belongs to the day on which it starts: it runs from 18:00 on the 4th to 06:00 on
    // the 5th and is dated the 4th.
    EXPECT_EQ(textOf("reports.shift.subtitle"), QStringLiteral("Wed 04/03/2026 \u00B7 Night shift \u00B7 18:00\u201306:00"));
    EXPECT_TRUE(view.controls()) << "1440 px: the controls in full";
    EXPECT_FALSE(view.filters());
    EXPECT_TRUE(view.provenance()->isVisible());
    EXPECT_FALSE(view.provenance()->text().startsWith(QStringLiteral("reading")));
    EXPECT_FALSE(view.notice());
    EXPECT_EQ(view.content()->plots().size(), 4) << "by hour, the streams, the diggers and downtime by cause";
    for (const char* key : {"reports.shift.verdict", "reports.shift.tiles", "reports.shift.hours", "reports.shift.streams",
                            "reports.shift.diggers", "reports.shift.downtime", "reports.shift.handover",
                            "reports.shift.trucks", "reports.shift.machines"})
        EXPECT_TRUE(keyed(key) && keyed(key)->isVisible()) << key;
    EXPECT_TRUE(view.exportMenu()->menuEnabled());
    EXPECT_EQ(view.exportMenu()->objectName(), report_export_menu::buttonKey(QStringLiteral("reports.shift")));
}

TEST_F(ShiftReportViewTest, StepsBackAndForwardUpToTheRunningShift) {
    startController();
    ShiftReportView& view = openPage();
    view.controls()->prev()->click();
    waitLoaded();
    settle();
    // One step back from the night of the 4th is the day shift of the same date, which starts at
    // 06:00.
    EXPECT_EQ(c_->window().start, localAt(6, 0, 4));
    EXPECT_EQ(keyed<TagChip>("reports.shift.status")->text(), "APPROVED");
    EXPECT_EQ(keyed<TagChip>("reports.shift.status")->fill(), AppThemeContext::appColors(view.content()).goodContainer);
    EXPECT_EQ(view.controls()->kind()->selectedIndex(), 0) << "the switch follows to Day";
    ASSERT_TRUE(view.controls()->next()->isEnabled());
    // Two clicks without waiting between them: day of the 4th, night of the 4th, then the running
    // day shift of the 5th. The second must count from the window already chosen, even if its
    // records are still to come.
    view.controls()->next()->click();
    view.controls()->next()->click();
    waitLoaded();
    settle();
    EXPECT_EQ(c_->window(), c_->currentWindow());
    EXPECT_FALSE(view.controls()->next()->isEnabled()) << "The shift after is disabled on the running shift";
    const ShiftWindow running = c_->window();
    // Goes past the disabled button straight to the controller, which has to keep the limit by
    // itself.
    c_->step(1);
    EXPECT_EQ(c_->window(), running) << "and its action would change nothing";
    EXPECT_EQ(keyed<TagChip>("reports.shift.status")->text(), "IN PROGRESS");
}

TEST_F(ShiftReportViewTest, OncePaintedThePageHasTheShiftsAroundReadAheadAndAStepReadsNothing) {
    remote_->failReads = true;  // the mirror alone: every row read is the controller's
    startController();
    ShiftReportView& view = openPage();
    settle();
    EXPECT_EQ(c_->keptWindows().size(), 2) << "the shift before and the running one";
    // Taken after settling, so the rows fetched by reading ahead are already counted and do not
    // blur the comparison.
    const qint64 before = AppRepository::instance().rowsRead();
    view.controls()->prev()->click();
    waitLoaded();
    settle();
    EXPECT_EQ(c_->window().start, localAt(6, 0, 4));
    EXPECT_EQ(keyed<TagChip>("reports.shift.status")->text(), "APPROVED");
    EXPECT_EQ(AppRepository::instance().rowsRead(), before) << "the step read nothing";
    EXPECT_GE(c_->keptWindows().size(), 3) << "the night left, and the day before read ahead in turn";
}

TEST_F(ShiftReportViewTest, SteppingBackPastTheFirstRecordedShiftSaysNothingWasCaptured) {
    startController();
    ShiftReportView& view = openPage();
    // From the night of the 4th the three steps lead to the day of the 4th, the night of the 3rd
    // and the day of the 3rd, which is the shift named in the message.
    for (int i = 0; i < 3; ++i) {
        view.controls()->prev()->click();
        waitLoaded();
    }
    settle();
    EXPECT_EQ(view.body(), Body::nothing);
    EXPECT_EQ(textOf("reports.shift.message.title"), "Nothing captured on this shift");
    EXPECT_EQ(textOf("reports.shift.message.body"),
              "No logsheet was started at NPIT for the day shift of 03/03/2026. Step back a shift, or pick another day.");
    ASSERT_TRUE(view.controls()) << "the controls stay usable";
    // The fourth step goes from the day of the 3rd to the night of the 2nd, so the message has to
    // change both its date and its shift.
    view.controls()->prev()->click();
    waitLoaded();
    settle();
    EXPECT_EQ(textOf("reports.shift.message.body"),
              "No logsheet was started at NPIT for the night shift of 02/03/2026. Step back a shift, or pick another day.");
    EXPECT_FALSE(view.content());
    // An empty shift disables the menu, which is a different state from unavailable, the one for a
    // sink that cannot save.
    EXPECT_FALSE(view.exportMenu()->menuEnabled()) << "nothing to export";
    EXPECT_FALSE(view.exportMenu()->unavailable());
}

TEST_F(ShiftReportViewTest, NightOnTheDayWhoseDayShiftRunsIsRefusedAndNoDateAfterToday) {
    startController();
    ShiftReportView& view = openPage();
    c_->step(1);  // the running day shift of 5 March
    waitLoaded();
    settle();
    ShiftWindowControls* controls = view.controls();
    ASSERT_EQ(controls->kind()->selectedIndex(), 0);
    const ShiftWindow before = c_->window();
    // Segment 0 is Day and segment 1 is Night. At 10:40 the night of the 5th is still more than
    // seven hours away, so the click must change nothing.
    controls->kind()->segment(1)->click();
    settle();
    EXPECT_EQ(c_->window(), before) << "the night of 5 March has not started";
    EXPECT_EQ(controls->kind()->selectedIndex(), 0) << "the switch shows Day again";

    // The night shown, the 5th picked in the calendar: its night has not started either.
    c_->step(-1);
    settle();
    ASSERT_EQ(c_->window().kind, ShiftKind::night);
    const ShiftWindow night = c_->window();
    // The calendar is there to be looked up once the field has been opened, so each pick below
    // opens it first.
    controls->date()->open();
    ASSERT_TRUE(controls->date()->calendar());
    controls->date()->calendar()->pick(QDate(2026, 3, 5));
    settle();
    EXPECT_EQ(c_->window(), night);
    // The field has to be set back after a refusal; otherwise it would show the 5th over a report
    // of the 4th.
    EXPECT_EQ(controls->date()->value().date(), QDate(2026, 3, 4)) << "the date field shows the 4th again";
    controls->date()->open();
    controls->date()->calendar()->pick(QDate(2026, 3, 3));
    settle();
    EXPECT_EQ(c_->window().day.date(), QDate(2026, 3, 3)) << "an earlier day is taken, the shift kept";
    EXPECT_EQ(c_->window().kind, ShiftKind::night);
    EXPECT_EQ(controls->date()->value().date(), QDate(2026, 3, 3));
    controls->date()->open();
    ASSERT_TRUE(controls->date()->calendar());
    // Today can be picked although its night was just refused: the calendar limits days alone, and
    // the day shift of the 5th is already running.
    EXPECT_TRUE(controls->date()->calendar()->isPickable(QDate(2026, 3, 5)));
    EXPECT_FALSE(controls->date()->calendar()->isPickable(QDate(2026, 3, 6))) << "no day after today";
    EXPECT_TRUE(controls->date()->calendar()->isPickable(QDate(2020, 1, 1))) << "no earliest day";
}

TEST_F(ShiftReportViewTest, TheControlsFoldBelow640PxWithTheWindowsTags) {
    startController();
    // A date with a one-digit day and a short month, to show the form of the tags: 3 Feb and
    // Night.
    c_->pick(QDate(2026, 2, 3), ShiftKind::night);
    waitLoaded();
    ShiftReportView& view = openPage(639, 860);
    ASSERT_TRUE(view.filters()) << "599 px inside the margins: folded";
    EXPECT_FALSE(view.controls());
    EXPECT_EQ(view.filters()->objectName(), "reports.shift.filters");
    EXPECT_EQ(view.filters()->tags(), (QStringList{"3 Feb", "Night"}));
    view.filters()->openMenu();
    settle();
    // The menu may be null, so it is tested before the search; the assertion below then fails in
    // both cases.
    auto* panel = view.filters()->menu() ? view.filters()->menu()->findChild<ShiftWindowControls*>() : nullptr;
    ASSERT_TRUE(panel) << "the drop-down holds the controls";
    // A step back from the night of 3 February is the day shift of the same date, so just the
    // second tag changes.
    panel->prev()->click();
    settle();
    EXPECT_EQ(view.filters()->tags(), (QStringList{"3 Feb", "Day"})) << "the tags follow a step made in it";
    view.filters()->closeMenu();

    // The same page is resized across the limit and back, so the two forms must replace each other
    // and not stand together.
    resizePage(640, 860);
    EXPECT_TRUE(view.controls()) << "from 640 px in full";
    EXPECT_FALSE(view.filters());
    resizePage(639, 860);
    EXPECT_TRUE(view.filters());
}

TEST_F(ShiftReportViewTest, TheSkeletonWhileTheFirstReadRuns) {
    startController();
    // With no records there is no report to keep on screen, which is the state in which the
    // reading body takes the place of the message.
    c_->pick(QDate(2026, 1, 10), ShiftKind::day);  // a shift without records
    waitLoaded();
    ShiftReportView& view = openPage();
    ASSERT_EQ(view.body(), Body::nothing);
    // The flag is set directly instead of through a real load, so the reading state lasts as long
    // as the checks need it.
    c_->loading = true;
    settle();
    EXPECT_EQ(view.body(), Body::reading);
    EXPECT_TRUE(keyed("reports.shift.reading"));
    EXPECT_TRUE(view.provenance()->text().startsWith(QStringLiteral("reading\u2026 \u00B7 "))) << view.provenance()->text().toStdString();
    // The page adds no wording of its own: its text must equal what the shared function makes of
    // the controller's provenance with reading set to true.
    EXPECT_EQ(view.provenance()->text(), shift_report_view::provenanceLine(c_->provenance(), true));
    c_->loading = false;
    settle();
    EXPECT_EQ(view.body(), Body::nothing);
}

TEST_F(ShiftReportViewTest, AFailedLoadShowsItsNoticeAboveWhatTheControllerHolds) {
    startController();
    ShiftReportView& view = openPage();
    // The error is put on the controller by hand while its report stays in place, as after a
    // failed refresh.
    c_->error = QStringLiteral("The backend could not be reached.");
    settle();
    ASSERT_TRUE(view.notice());
    EXPECT_TRUE(view.notice()->isVisible());
    EXPECT_EQ(view.body(), Body::content) << "the report still shows";
    // Clearing the error must take the notice away again without the page being reopened.
    c_->error = std::nullopt;
    settle();
    EXPECT_FALSE(view.notice());
}

TEST_F(ShiftReportViewTest, WithoutReportReadTheLockAlone) {
    // The service is kept by reference because its permissions are changed again further down,
    // with the page already open.
    auto& auth = putAuth({});
    auth.permissions = QSet<QString>{QStringLiteral("site.read")};
    startController();
    ShiftReportView& view = openPage();
    EXPECT_EQ(view.body(), Body::locked);
    EXPECT_EQ(textOf("reports.shift.message.title"), "The shift report needs report.read");
    EXPECT_EQ(textOf("reports.shift.message.body"), "Ask a site admin for report access.");
    EXPECT_FALSE(view.controls());
    EXPECT_FALSE(view.filters());
    EXPECT_FALSE(view.provenance()->isVisible());
    EXPECT_FALSE(view.exportMenu()->isVisible());
    EXPECT_TRUE(view.backButton()->isVisible());
    EXPECT_EQ(view.titleText(), QStringLiteral("Shift Report \u00B7 NPIT"));
    // The page has to follow the permissions by itself: neither the controller nor the page is
    // made again before the report shows.
    auth.permissions = QSet<QString>{QStringLiteral("report.read")};
    settle();
    EXPECT_EQ(view.body(), Body::content);
    EXPECT_TRUE(view.controls());
    registry_.remove<AuthService>();
}

TEST_F(ShiftReportViewTest, ASinkThatCannotSaveSaysSoAlone) {
    // The sink is replaced before startController() and the page, so both begin with one that
    // cannot save.
    sink_ = std::make_shared<fakes::FakeReportSink>(false);
    startController();
    ShiftReportView& view = openPage();
    ReportExportMenu* menu = view.exportMenu();
    EXPECT_TRUE(menu->unavailable()) << "the menu's unavailable form";
    menu->click();
    settle();
    EXPECT_EQ(view.said(), QStringList{"A file can only be saved on the desktop app."});
    ASSERT_TRUE(bar_->current());
    EXPECT_EQ(bar_->current()->text, "A file can only be saved on the desktop app.");
    EXPECT_EQ(bar_->current()->key, "reports.shift.exported");
    // The message is there as soon as the call returns, without any waiting, and no holder was
    // made for an export that cannot end in a file.
    view.exportAs(ReportFormat::pdf);
    EXPECT_EQ(view.said().size(), 2) << "an export asked for in code says the same";
    EXPECT_EQ(holderCount(view), 0);
    EXPECT_TRUE(sink_->saves.isEmpty());
}

TEST_F(ShiftReportViewTest, APictureWhoseSheetIsNotCapturedCannotBeWritten) {
    startController();
    QList<Asked> asked;
    ShiftReportView& view = openPage(1440, 900, Brightness::light, noting(asked, false));
    view.exportAs(ReportFormat::png);
    // The document is laid out during the call itself and can be looked at before the event loop
    // runs; it is gone again once the export has ended.
    ASSERT_TRUE(view.exportDoc()) << "the document is laid out off screen";
    EXPECT_EQ(holderCount(view), 1);
    ASSERT_TRUE(exported(view, 1));
    EXPECT_EQ(view.said().last(), "The image could not be written. The report is still here.");
    // A picture is one capture of the whole sheet at ratio 2, unlike the documents, which capture
    // their plots one by one.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].key, view.sheetKey());
    EXPECT_EQ(asked[0].ratio, 2);
    // Nothing was captured, so the sink must not be called at all, not even with empty bytes.
    EXPECT_TRUE(sink_->saves.isEmpty());
    EXPECT_FALSE(view.exportDoc());
    EXPECT_EQ(holderCount(view), 0);
    EXPECT_EQ(view.body(), Body::content) << "the report stays as it was";
}

TEST_F(ShiftReportViewTest, APdfAndAWordFileCarryTheFourPlotsCapturedAt1_5) {
    startController();
    QList<Asked> asked;
    ShiftReportView& view = openPage(1440, 900, Brightness::light, noting(asked));
    // The first bytes tell the format: a PDF begins with %PDF, and a Word file is a zip archive,
    // which begins with PK.
    const struct {
        ReportFormat format;
        const char* magic;
    } cases[] = {{ReportFormat::pdf, "%PDF"}, {ReportFormat::docx, "PK"}};
    int said = 0;
    for (const auto& k : cases) {
        // Emptied for each format, so that the four entries belong to this export alone.
        asked.clear();
        view.exportAs(k.format);
        ASSERT_TRUE(view.exportPlots());
        EXPECT_EQ(view.exportPlots()->size(), 4);
        // The keys are copied while the export runs, because the page's own list is empty once it
        // has ended.
        const QStringList keys = view.plotKeys();
        EXPECT_EQ(keys.size(), 4);
        EXPECT_EQ(holderCount(view), 1);
        ASSERT_TRUE(exported(view, ++said));
        EXPECT_EQ(view.said().last(), "Saved to Downloads. It is open in your file browser.");
        ASSERT_EQ(asked.size(), 4);
        // The plots are captured in the order of the keys, each at ratio 1.5.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(asked[i].key, keys[i]);
            EXPECT_EQ(asked[i].ratio, 1.5);
        }
        ASSERT_FALSE(sink_->saves.isEmpty());
        EXPECT_TRUE(sink_->saves.last().bytes.startsWith(k.magic));
        EXPECT_EQ(sink_->saves.last().fileName,
                  QStringLiteral("NPIT shift 2026-03-04 night.") + extensionOf(k.format));
        EXPECT_FALSE(view.exportPlots());
        EXPECT_TRUE(view.plotKeys().isEmpty());
        EXPECT_EQ(holderCount(view), 0);
    }
    // A save whose folder could not be shown says where it went, and no more.
    sink_->answer = SavedReport{QStringLiteral("Documents"), false};
    view.exportAs(ReportFormat::pdf);
    ASSERT_TRUE(exported(view, ++said));
    EXPECT_EQ(view.said().last(), "Saved to Documents.");
    // A save that failed.
    sink_->answer = std::nullopt;
    view.exportAs(ReportFormat::docx);
    ASSERT_TRUE(exported(view, ++said));
    EXPECT_EQ(view.said().last(), "The word could not be written. The report is still here.");
    EXPECT_EQ(holderCount(view), 0);
}

TEST_F(ShiftReportViewTest, APageClosedDuringAnExportShowsNothing) {
    startController();
    ShiftReportView& view = openPage();
    // The sink keeps the save open until release(), which leaves time to close the page in the
    // middle of an export.
    sink_->hold = true;
    view.exportAs(ReportFormat::pdf);
    // Waits for the save to reach the sink, so the captures, which need the page's holders, are
    // already done when the page goes.
    ASSERT_TRUE(until([&] { return !sink_->held.isEmpty(); }, 20000));
    EXPECT_TRUE(c_->exporting());
    settle();
    EXPECT_FALSE(view.exportMenu()->menuEnabled()) << "disabled while the export runs";
    // Deleted directly and not hidden, so whatever the export reports afterwards meets a page that
    // no longer exists.
    delete view_.data();
    settle();
    sink_->release();
    settle();
    // The controller outlives the page and has to come back to idle, or a page opened later would
    // find its export menu disabled.
    EXPECT_FALSE(c_->exporting()) << "the controller finishes";
    EXPECT_FALSE(bar_->current()) << "no message";
    // Makes sure that the loop below has widgets to look at, since over an empty list it would
    // pass without checking anything.
    EXPECT_TRUE(QApplication::allWidgets().size() > 0);
    for (QWidget* w : QApplication::allWidgets())
        EXPECT_FALSE(w->objectName().startsWith(QStringLiteral("reports.shift.plot."))) << "the holders went with the page";
}

TEST_F(ShiftReportViewTest, AClockTickRedrawsNoSection) {
    startController();
    ShiftReportView& view = openPage();
    ASSERT_TRUE(view.content());
    // Kept as a pointer, so that the comparison after the tick shows whether the page still holds
    // the same content.
    ShiftReportContent* content = view.content();
    const QStringList keys{"reports.shift.heading", "reports.shift.verdict", "reports.shift.streams.table",
                           "reports.shift.stops", "reports.shift.handover", "reports.shift.machines"};
    QList<int> before;
    // The counts are taken after the first painting and compared one by one, so a single redraw of
    // one section is enough to fail and is named by its key.
    for (const QString& k : keys) before << content->redraws(k);
    // Half a minute passes on the clock and a load may follow, but the night shown has the same
    // records as before, so no section has a reason to be drawn again.
    advance(std::chrono::seconds(30));
    waitLoaded();
    settle();
    EXPECT_EQ(view.content(), content) << "the content is kept";
    for (int i = 0; i < keys.size(); ++i) EXPECT_EQ(content->redraws(keys[i]), before[i]) << keys[i].toStdString();
}

}  // namespace
}  // namespace qrd::test
