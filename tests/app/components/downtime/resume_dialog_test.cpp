/*
 * Runs the resume dialog and the stop notices in a real shown window, with key presses and clicks
 * where focus and closing matter and direct calls where only the time rules do. The dialog opens
 * at the present, picks move its time and refresh the status text, and saving either sets an error
 * and keeps the dialog open or hands an answer to the callback. The fixture records that callback,
 * so a test can tell no call, a cancelled dialog and an answer apart. Two tests also write
 * pictures of the window to the artefact path.
 */
#include "app/components/downtime/resume_dialog.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/components/downtime/stop_notices.h"
#include "app/components/icons/machine_glyph.h"
#include "app/theme/app_theme.h"
#include "support/artefacts.h"
#include "stop_fixture.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

Downtime stopAt(Instant at, DowntimeCategory c, std::optional<QString> machineId = QStringLiteral("m1")) {
    return test::stopAt(at, c, std::move(machineId), QStringLiteral("PROPSHAFT BROKEN"));
}

struct Page {
    QWidget window;
    Page(QSize size = {900, 760}) {
        // The theme is set and the window shown and made active before a test adds a widget, since
        // keyboard focus is only given in an active window.
        AppTheme::applyTo(&window, Brightness::light);
        window.resize(size);
        window.show();
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
    }
};

class ResumeDialogTest : public ::testing::Test {
protected:
    // Members are built in this order and ended in reverse, so the zone is in place before the
    // window exists and outlasts it.
    test::FixedTz tz{"Africa/Johannesburg"};
    Page page;
    std::optional<std::optional<downtime_bits::ResumeAnswer>> result;  // outer: done was called

    ResumeDialog* ask(const Downtime& stop, Instant now, const QString& name = QStringLiteral("EX01")) {
        return downtime_bits::askResumeTime(&page.window, name, now, stop, [this](auto answer) { result = answer; });
    }
};

TEST_F(ResumeDialogTest, APickedTimeAfterMidnightIsTheEveningBeforeByKeyboard) {
    const Downtime stop = stopAt(Instant::local(2026, 3, 5, 22, 0), DowntimeCategory::engineering);
    // The dialog starts at the present, 01:00, three hours after the stop at 22:00. The present is
    // given in UTC here and in local time by the later tests.
    ResumeDialog* dialog = ask(stop, Instant::local(2026, 3, 6, 1, 0).toUtc());
    EXPECT_EQ(dialog->title(), QStringLiteral("EX01 started again"));
    EXPECT_EQ(dialog->statusText(), QStringLiteral("Down for 3h"));
    EXPECT_TRUE(dialog->mustAnswer());
    EXPECT_EQ(page.window.findChild<QWidget*>(QStringLiteral("downtime.resume_on")), dialog->dateField());
    PickerBox* time = dialog->timeField()->box();
    EXPECT_TRUE(time->hasFocus());
    QTest::keyClick(time, Qt::Key_Return);
    ASSERT_TRUE(dialog->timeField()->picker());
    QTest::keyClicks(dialog->timeField()->picker()->timeEdit(), QStringLiteral("2330"));
    QTest::keyClick(dialog->timeField()->picker()->timeEdit(), Qt::Key_Return);
    QCoreApplication::processEvents();
    // 23:30 on the 6th would be in the future, so the day went back to the 5th and the date box
    // followed.
    EXPECT_EQ(dialog->at(), Instant::local(2026, 3, 5, 23, 30));
    EXPECT_EQ(dialog->statusText(), QStringLiteral("Down for 1h 30m"));
    EXPECT_EQ(dialog->dateField()->box()->text(), QStringLiteral("2026-03-05"));
    EXPECT_EQ(time->text(), QStringLiteral("23:30"));
    // Engineering wants an answer.
    auto* save = page.window.findChild<QPushButton*>(QStringLiteral("downtime.resume_save"));
    ASSERT_TRUE(save);
    // The refused save sets the error and leaves the callback unrun, so the dialog can be used
    // further.
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(dialog->resolutionError(),
              QStringLiteral("Say what fixed it. The stop says what was wrong -- this says what was done."));
    EXPECT_FALSE(result);
    page.window.grab().save(test::artefactPath(QStringLiteral("downtime_resume_dialog.png")));
    QPlainTextEdit* fixEdit = dialog->resolutionField()->plainEdit();
    ASSERT_TRUE(fixEdit);
    fixEdit->setFocus();
    // Typing clears the error at once, and the trailing space is trimmed from the saved answer.
    QTest::keyClicks(fixEdit, QStringLiteral("Replaced the UJ "));
    EXPECT_FALSE(dialog->resolutionError());
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(result);
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->at, Instant::local(2026, 3, 5, 23, 30));
    EXPECT_EQ((*result)->resolution, QStringLiteral("Replaced the UJ"));
}

TEST_F(ResumeDialogTest, TimesBeforeTheStopOrInTheFutureAreRefused) {
    const Downtime stop = stopAt(Instant::local(2026, 3, 5, 22, 0), DowntimeCategory::production);
    ResumeDialog* dialog = ask(stop, Instant::local(2026, 3, 6, 1, 0));
    dialog->pickTime(QDateTime(QDate(2026, 3, 6), QTime(21, 0)));  // after latest: back to 5 Mar 21:00
    EXPECT_EQ(dialog->statusText(), QStringLiteral("Before it stopped"));
    dialog->submit();
    EXPECT_EQ(dialog->timeError(), QStringLiteral("It stopped at 5 Mar 22:00. It cannot have started again before that."));
    EXPECT_FALSE(result);
    // The date field moves the day forward past the present.
    dialog->pickTime(QDateTime(QDate(2026, 3, 5), QTime(0, 30)));
    // 6 March 00:30 lies between the stop and now, and the old error is gone without another
    // submit.
    dialog->pickDate(QDateTime(QDate(2026, 3, 6), QTime(0, 0)));
    EXPECT_FALSE(dialog->timeError());
    dialog->pickTime(QDateTime(QDate(2026, 3, 6), QTime(0, 59)));
    // Only the day is read from this value: the QTime is invalid, yet 00:59 is kept.
    dialog->pickDate(QDateTime(QDate(2026, 3, 6), QTime()));
    EXPECT_EQ(dialog->at(), Instant::local(2026, 3, 6, 0, 59));
    dialog->submit();
    ASSERT_TRUE(result);
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->resolution, std::nullopt);
}

// pickTime moves a future time back a day, but pickDate keeps the day it is given, so a future
// moment can be reached this way and is refused on submit.
TEST_F(ResumeDialogTest, AFutureDateIsRefused) {
    const Downtime stop = stopAt(Instant::local(2026, 3, 5, 22, 0), DowntimeCategory::production);
    ResumeDialog* dialog = ask(stop, Instant::local(2026, 3, 6, 1, 0));
    dialog->pickTime(QDateTime(QDate(2026, 3, 6), QTime(0, 50)));   // 6 Mar 00:50
    dialog->pickDate(QDateTime(QDate(2026, 3, 5), QTime()));        // 5 Mar 00:50: before the stop
    dialog->pickTime(QDateTime(QDate(2026, 3, 5), QTime(23, 0)));   // 5 Mar 23:00
    dialog->pickDate(QDateTime(QDate(2026, 3, 6), QTime()));        // 6 Mar 23:00: in the future
    dialog->submit();
    EXPECT_EQ(dialog->timeError(), QStringLiteral("That is in the future."));
    EXPECT_FALSE(result);
}

TEST_F(ResumeDialogTest, EscapeOrAPressOutsideGivesNoAnswer) {
    const Downtime stop = stopAt(Instant::local(2026, 3, 5, 22, 0), DowntimeCategory::production);
    ResumeDialog* dialog = ask(stop, Instant::local(2026, 3, 6, 1, 0));
    QTest::keyClick(dialog->timeField()->box(), Qt::Key_Escape);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    QCoreApplication::processEvents();
    // Cleared so that the second check cannot pass on the first dialog's call.
    result.reset();
    ask(stop, Instant::local(2026, 3, 6, 1, 0));
    QTest::mouseClick(OverlayLayer::topmost(&page.window), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
}

TEST(StopNotices, DownNoticeArrangesByWidthAndKeysItsButton) {
    test::FixedTz tz("Africa/Johannesburg");
    const Downtime pit = stopAt(Instant::local(2026, 3, 5, 5, 40), DowntimeCategory::weather, std::nullopt);
    int resumed = 0;
    // The two widths fall on either side of 600, where the layout changes. Each round has its own
    // window, which ends its notices with it.
    for (int width : {900, 480}) {
        Page page({width, 300});
        auto* notice = new DownNotice({pit, [&] { ++resumed; }, Instant::local(2026, 3, 5, 6, 45)}, &page.window);
        // Without a callback there is nothing to press, so this notice has no button and the
        // search by name below can find just the other one.
        auto* bare = new DownNotice({pit, {}, Instant::local(2026, 3, 5, 6, 45)}, &page.window);
        notice->show();
        bare->show();
        QCoreApplication::processEvents();
        // No layout places the notices, so the height is asked for by hand, with the size hint
        // used when it does not depend on the width.
        notice->setGeometry(16, 16, width - 32, notice->heightForWidth(width - 32) > 0
                                                    ? notice->heightForWidth(width - 32)
                                                    : notice->sizeHint().height());
        bare->setGeometry(16, 160, width - 32, bare->sizeHint().height());
        QCoreApplication::processEvents();
        EXPECT_TRUE(notice->headline().endsWith(QStringLiteral(" \u00B7 whole site")));
        EXPECT_EQ(notice->narrow(), width < 600);
        QPushButton* resume = page.window.findChild<QPushButton*>(QStringLiteral("logsheet.resume.d1"));
        ASSERT_EQ(resume, notice->resumeButton());
        EXPECT_EQ(bare->resumeButton(), nullptr);
        if (width < 600) {
            // The narrow layout stretches the button: more than 240 of the 480 pixels.
            EXPECT_GT(resume->width(), width / 2);
        }
        resume->click();
        page.window.grab().save(test::artefactPath(QStringLiteral("downtime_notice_%1.png").arg(width)));
    }
    EXPECT_EQ(resumed, 2);
}

TEST(StopNotices, ConflictNoticeAndGlyphs) {
    test::FixedTz tz("Africa/Johannesburg");
    const Downtime ex = stopAt(Instant::local(2026, 3, 5, 5, 40), DowntimeCategory::engineering);
    ConflictNotice notice({ex, Instant::local(2026, 3, 5, 6, 0), QStringLiteral("EX01"), false, [] {}});
    EXPECT_TRUE(notice.detail().endsWith(QStringLiteral(" The loads stand.")));
    ASSERT_TRUE(notice.resumeButton());
    EXPECT_EQ(notice.resumeButton()->objectName(), QStringLiteral("logsheet.contested.fix.d1"));
    // With no machine and the flag off the glyph draws nothing but still takes its 20 by 20 place.
    StopGlyph empty(std::nullopt, false);
    EXPECT_EQ(empty.size(), QSize(20, 20));
    EXPECT_EQ(empty.shows(), StopGlyph::Shows::nothing);
    EXPECT_EQ(StopGlyph(std::nullopt, true).shows(), StopGlyph::Shows::globe);
    Machine m;
    m.machineClass = MachineClass::excavator;
    StopGlyph glyph(m, false);
    EXPECT_EQ(glyph.shows(), StopGlyph::Shows::machine);
    EXPECT_NE(glyph.findChild<MachineGlyph*>(), nullptr);
}

}  // namespace
}  // namespace qrd
