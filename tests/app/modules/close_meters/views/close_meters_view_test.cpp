// The meter round's page over a controller with a recording writer: read
// only, rights on a shift sent for approval or signed, what is still owed
// and how the page closes, the empty round, "Didn't run", pushes and their
// end dialog, the offline tag, the 720 px switch, the missing shift and the
// placeholder; the route closing with its flag; pictures light and dark.
#include "app/modules/close_meters/views/close_meters_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "app/components/common/page_router.h"
#include "app/components/common/status_pill.h"
#include "app/components/common/thin_bar.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/field_parts.h"
#include "app/components/icons/machine_glyph.h"
#include "app/core/route_names.h"
#include "app/modules/app_modules.h"
#include "app/modules/close_meters/close_meters_fixture.h"
#include "app/modules/close_meters/close_meters_module.h"
#include "app/modules/logsheet/views/meter_pad.h"
#include "app/routes/app_routes.h"
#include "support/themed_window.h"

namespace qrd {
namespace {

using namespace test::meters;

// Drives the meter round's page in a themed window and reads it back by object name. A test signs
// someone in, fills a controller through round() or make(), then calls show(), which builds a new
// window and view over the current controller. After that it changes the controller's lists or
// clicks, lets settle() run the posted work, and looks the widgets up again. The flag the page
// closes with lands in closedWith_, which outlives each show().
class CloseMetersViewTest : public CloseMetersFixture {
public:
    // Owns the window and, through Qt parenthood, the view inside it; replacing it destroys both.
    std::unique_ptr<test::ThemedWindow> page_;
    // A guarded pointer, because the window deletes the view: it turns null with it instead of
    // dangling.
    QPointer<CloseMetersView> view_;
    // Empty until the page asks to close. An empty optional does not equal false, so comparing
    // with false also proves that the callback ran. show() does not reset it, so a test that
    // expects the same flag twice must reset it in between.
    std::optional<bool> closedWith_;

    // A round of two worked trucks (AD03 read, AD04 owed) and GR01 also on site.
    CloseMetersController& round(ShiftStatus status = ShiftStatus::in_progress) {
        CloseMetersController& m = make(kToday, status);
        m.loading = false;
        m.sites = QList<Site>{[] {
            Site s;
            s.id = kNorth;
            s.code = QStringLiteral("NPIT");
            return s;
        }()};
        // Both lines name ex1, so three machines worked: ex1, tr1 and tr2. GR01 is on no line; its
        // closing of 900 from yesterday is what puts it on the page, in the group that is also on
        // site.
        m.lines = QList<LogsheetLine>{lineRow("l1", "ex1", "tr1"), lineRow("l2", "ex1", "tr2")};
        // The figures the tests count on: ex1 ran 4010.5 - 4000 = 10.5 h and tr1 1012.5 - 1000 =
        // 12.5 h, just over a 12 h shift. tr2 has an opening and no closing, so it is owed, and so
        // is gr1. That makes 2 read of 4.
        m.readings = QList<MachineMeterReading>{
            readingRow("o1", "ex1", MeterKind::opening, 4000), readingRow("c1", "ex1", MeterKind::closing, 4010.5),
            readingRow("o2", "tr1", MeterKind::opening, 1000), readingRow("c2", "tr1", MeterKind::closing, 1012.5),
            readingRow("o3", "tr2", MeterKind::opening, 2000),
            readingRow("y1", "gr1", MeterKind::closing, 900, kYesterday),
        };
        return m;
    }
    // Call it after the controller is filled and again after each make(), since the view is bound
    // to the controller c_ points to at this moment. Calling it twice on one controller gives a
    // page made afresh on the same data, which the picture comparisons rely on.
    CloseMetersView& show(int width = 1280, Brightness b = Brightness::light, int height = 900) {
        view_.clear();
        page_ = std::make_unique<test::ThemedWindow>(QSize(width, height), b);
        auto* view = new CloseMetersView(*c_, {.onClose = [this](bool done) { closedWith_ = done; }}, &page_->window);
        view->resize(width, height);
        view->show();
        view_ = view;
        settle();
        return *view;
    }
    // Runs the work a change leaves posted. processEvents() does not deliver deferred deletes when
    // called from outside an event loop, so they are sent by hand; without that, widgets dropped
    // with deleteLater() would still be found by name. It goes round four times because handling
    // one event can post the next.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Searches the whole window and not just the view, so dialogs and the pad are found as long as
    // they are parented somewhere below it. Gives null before the first show(), when the name is
    // missing, or when the widget is not a T.
    template <class T = QWidget>
    T* find(const QString& key) const {
        return page_ ? page_->window.findChild<T*>(key) : nullptr;
    }
    QPushButton* button(const QString& key) const { return find<QPushButton>(key); }
    // A missing label gives a marker text instead of a crash, so the failed comparison shows that
    // the label was not there.
    QString textOf(const QString& key) const {
        auto* l = find<QLabel>(key);
        return l ? l->text() : QStringLiteral("<none>");
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so the lines after a
    // click still run when the button is missing. It settles before returning, so the caller sees
    // the page as the click left it and must look up again any widget that may have been rebuilt.
    void click(const QString& key) {
        auto* b = find<QAbstractButton>(key);
        ASSERT_TRUE(b) << key.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    MeterPad* pad() const { return find<MeterPad>(QStringLiteral("meter.pad")); }
};

TEST_F(CloseMetersViewTest, WithoutCaptureRightsTheRoundIsReadOnly) {
    signIn({QStringLiteral("dashboard.read")});
    round();
    // One push still without an end and one that ended at 206, so both button texts, "End reading"
    // and "Re-read", are checked in their disabled state.
    c_->rollovers = QList<Rollover>{pushRow("p1", "dz1", 100.0), pushRow("p2", "dz1", 200.0, 206.0)};
    show();
    auto* tag = find<TagChip>("close_meters.read_only");
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->text(), QStringLiteral("READ ONLY"));
    EXPECT_EQ(tag->toolTip(), QStringLiteral("You can read the round; putting a reading in needs capture rights."));
    for (const QString key : {"close_meters.read.tr2", "close_meters.reread.tr1", "close_meters.idle.gr1",
                              "close_meters.push.p1", "close_meters.push.p2"}) {
        ASSERT_TRUE(button(key)) << key.toStdString();
        EXPECT_FALSE(button(key)->isEnabled()) << key.toStdString();
        EXPECT_TRUE(button(key)->toolTip().isEmpty()) << key.toStdString();
    }
    EXPECT_EQ(button("close_meters.push.p1")->text(), QStringLiteral("End reading"));
    EXPECT_EQ(button("close_meters.push.p2")->text(), QStringLiteral("Re-read"));
    // The row itself takes a click as well as its button, so a disabled button is not enough: a
    // press near the row's left edge must not open the pad either.
    QTest::mouseClick(find("close_meters.row.tr2"), Qt::LeftButton, {}, QPoint(30, 20));
    settle();
    EXPECT_FALSE(pad());
}

TEST_F(CloseMetersViewTest, OnAShiftSentForApprovalOnlyTheRecaptureWaitsForASupervisor) {
    signIn(kClerk);
    // Waiting for approval, a clerk may still file a first closing or mark a machine as idle. Only
    // replacing a reading already filed is refused, and that button alone carries the sentence
    // that says why.
    round(ShiftStatus::pending_approval);
    show();
    EXPECT_FALSE(find("close_meters.read_only"));
    EXPECT_TRUE(button("close_meters.read.tr2")->isEnabled());
    EXPECT_FALSE(button("close_meters.reread.tr1")->isEnabled());
    EXPECT_EQ(button("close_meters.reread.tr1")->toolTip(), CloseMetersController::kRecaptureRefusal);
    EXPECT_TRUE(button("close_meters.idle.gr1")->isEnabled());

    // Once the shift is approved even a supervisor can change nothing, and the buttons give no
    // reason, unlike the recapture refused above. The round and the page are made again because
    // the status is set when the controller is made.
    signIn(kSupervisor);
    round(ShiftStatus::approved);
    show();
    for (const QString key : {"close_meters.read.tr2", "close_meters.reread.tr1", "close_meters.idle.gr1"}) {
        EXPECT_FALSE(button(key)->isEnabled()) << key.toStdString();
        EXPECT_TRUE(button(key)->toolTip().isEmpty()) << key.toStdString();
    }
}

TEST_F(CloseMetersViewTest, WhileReadingsAreOwedTheFootWaitsAndBackClosesFalse) {
    signIn(kClerk);
    round();
    show();
    // ex1 and tr1 have closings, tr2 and gr1 have none: 2 of 4, so the bar stands at 0.5. The foot
    // button repeats what is owed and stays disabled, while Back always works and reports false.
    EXPECT_EQ(textOf("close_meters.progress"), QStringLiteral("2 read · 2 still to read"));
    EXPECT_EQ(button("close_meters.next")->text(), QStringLiteral("2 still to read"));
    EXPECT_FALSE(button("close_meters.next")->isEnabled());
    EXPECT_EQ(find("close_meters.progress_bar")->property("value").toDouble(), 0.5);
    click("close_meters.back");
    EXPECT_EQ(closedWith_, false);

    // One read, one marked: all read, and both ways out close with true.
    c_->readings.mutate([](auto& l) { l.append(readingRow("c3", "tr2", MeterKind::closing, 2011)); });
    settle();
    EXPECT_TRUE(button("close_meters.idle.gr1"));
    // Marking GR01 as not run takes it out of the count instead of counting it as read: the total
    // falls from 4 to 3, all three have closings, and the group it stood in goes because it is
    // empty.
    click("close_meters.idle.gr1");
    EXPECT_FALSE(find("close_meters.also"));
    EXPECT_EQ(textOf("close_meters.progress"), QStringLiteral("All 3 read"));
    EXPECT_EQ(button("close_meters.next")->text(), QString::fromUtf8("Done — back to the shift"));
    click("close_meters.back");
    EXPECT_EQ(closedWith_, true);
    // Without the reset the true left by Back would satisfy the next check even if the foot button
    // did nothing.
    closedWith_.reset();
    click("close_meters.next");
    EXPECT_EQ(closedWith_, true);
}

TEST_F(CloseMetersViewTest, AnEmptyRoundSaysNothingHereAndIsDone) {
    signIn(kClerk);
    // No lines and no readings, but loading is over, so the page shows an empty round and not the
    // placeholder.
    make();
    c_->loading = false;
    show();
    EXPECT_EQ(find<TagChip>("close_meters.worked.count")->text(), QStringLiteral("0"));
    EXPECT_TRUE(find("close_meters.worked.empty"));
    EXPECT_FALSE(find("close_meters.also"));
    EXPECT_EQ(textOf("close_meters.progress"), QStringLiteral("All 0 read"));
    // Nothing out of nothing must come out as 0 and not as a division by zero; the round still
    // counts as done and the foot button is enabled.
    EXPECT_EQ(find("close_meters.progress_bar")->property("value").toDouble(), 0.0);
    EXPECT_TRUE(button("close_meters.next")->isEnabled());
}

TEST_F(CloseMetersViewTest, DidntRunShowsOnlyUntilAnAlsoOnSiteMachineHasAClosing) {
    signIn(kClerk);
    round();
    show();
    EXPECT_TRUE(button("close_meters.idle.gr1"));
    EXPECT_FALSE(button("close_meters.idle.tr2"));  // worked machines have none
    EXPECT_EQ(textOf("close_meters.also.note"),
              QStringLiteral("These closed last shift and have nothing on this one. Read the ones that ran; mark the rest."));
    // A closing dated to this shift, unlike yesterday's 900, is what counts. Its button changes
    // from a first reading to a recapture at the same time.
    c_->readings.mutate([](auto& l) { l.append(readingRow("c9", "gr1", MeterKind::closing, 905)); });
    settle();
    // It has a reading on this shift now, so it worked.
    EXPECT_FALSE(button("close_meters.idle.gr1"));
    EXPECT_TRUE(button("close_meters.reread.gr1"));
}

TEST_F(CloseMetersViewTest, RowsShowReadingsHoursAndTheVerdict) {
    signIn(kClerk);
    round();
    // 2013.5 - 2000 = 13.5 h, so both trucks are over the 12 h shift and get a sentence, while ex1
    // with 10.5 h gets the check mark. The two marks exclude each other on a row, as tr1 shows.
    // gr1 has no closing on this shift, so its closing and hours stay dashes.
    c_->readings.mutate([](auto& l) { l.append(readingRow("c4", "tr2", MeterKind::closing, 2013.5)); });
    show();
    EXPECT_EQ(textOf("close_meters.hours.ex1"), QStringLiteral("10.5 h"));
    EXPECT_TRUE(find("close_meters.check.ex1"));
    EXPECT_EQ(textOf("close_meters.verdict.tr1"), QStringLiteral("12.5 h in a 12 h shift"));
    EXPECT_FALSE(find("close_meters.check.tr1"));
    EXPECT_EQ(textOf("close_meters.verdict.tr2"), QStringLiteral("13.5 h in a 12 h shift"));
    EXPECT_EQ(textOf("close_meters.closing.gr1"), QString::fromUtf8("—"));
    EXPECT_EQ(textOf("close_meters.hours.gr1"), QString::fromUtf8("—"));
    EXPECT_EQ(textOf("close_meters.shift_line"), QStringLiteral("NPIT · 02/03/2026 · Day"));
}

// A reading changes its own row in place: every row, the head and the foot
// stay the same widgets, only the changed row takes new figures, the
// keyboard stays on its button, and the page looks as one made afresh on
// that round. The end of a push makes only the pushes again.
TEST_F(CloseMetersViewTest, AReadingChangesOnlyItsOwnRowInPlaceAndThePageLooksAsIfMadeAfresh) {
    signIn(kClerk);
    // One width on each side of the 720 px switch, since the rows are laid out differently there.
    for (int width : {1280, 400}) {
        SCOPED_TRACE(width);
        round();
        c_->rollovers = QList<Rollover>{pushRow("p1", "dz1", 4500.0)};
        show(width);
        const QStringList keys = {"close_meters.row.ex1",  "close_meters.row.tr1",  "close_meters.row.tr2",
                                  "close_meters.row.gr1",  "close_meters.header",   "close_meters.progress",
                                  "close_meters.progress_bar", "close_meters.next", "close_meters.closing.tr2"};
        // Guarded pointers, so that a widget deleted and replaced under the same name reads as
        // null and fails the comparison, even if the new one happened to get the old address.
        QList<QPointer<QWidget>> kept;
        for (const QString& key : keys) {
            kept << QPointer<QWidget>(find(key));
            ASSERT_TRUE(kept.last()) << key.toStdString();
        }
        QPushButton* capture = button("close_meters.read.tr2");
        ASSERT_TRUE(capture);
        capture->setFocus();
        QPointer<QWidget> pushes = find("close_meters.pushes");
        ASSERT_TRUE(pushes);

        // 2011 - 2000 = 11 h, inside the shift, so the row gains its check mark. The closing makes
        // 3 of 4 read, which moves the bar to 0.75. tr2 was already in the worked group, so no row
        // changes place and the page can be updated in place.
        c_->readings.mutate([](auto& l) { l.append(readingRow("c3", "tr2", MeterKind::closing, 2011)); });
        settle();
        EXPECT_TRUE(view_->lastInPlace());
        EXPECT_EQ(view_->rowsRefreshed(), 1);
        for (int i = 0; i < keys.size(); ++i) EXPECT_EQ(find(keys[i]), kept[i].data()) << keys[i].toStdString();
        EXPECT_EQ(pushes.data(), find("close_meters.pushes")) << "the pushes did not change";
        EXPECT_EQ(button("close_meters.reread.tr2"), capture) << "the button itself turned into Recapture";
        EXPECT_EQ(capture->text(), QStringLiteral("Recapture"));
        EXPECT_FALSE(button("close_meters.read.tr2"));
        EXPECT_EQ(QApplication::focusWidget(), capture) << "the keyboard stays";
        EXPECT_EQ(textOf("close_meters.closing.tr2"), QStringLiteral("2,011.0"));
        EXPECT_TRUE(find("close_meters.check.tr2"));
        EXPECT_EQ(textOf("close_meters.progress"), QStringLiteral("3 read · 1 still to read"));
        EXPECT_DOUBLE_EQ(find<ThinBar>("close_meters.progress_bar")->value(), 0.75);
        EXPECT_EQ(button("close_meters.next")->text(), QStringLiteral("1 still to read"));
        // Compared as pictures, once the layouts the change asked for have run
        // (the grabs may come in different formats).
        const auto picture = [this] {
            // A layout that grows asks its parent's on the next turn: every
            // level up to the window has its turn before the grab.
            for (int i = 0; i < 16; ++i) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QCoreApplication::processEvents();
            }
            return page_->window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        // Taken with the push still open; the picture after the push ended is taken further down.
        // Each is the reference for a page built from scratch on the same data.
        const QImage inPlace = picture();
        page_->grab(QStringLiteral("close_meters_in_place_%1_light.png").arg(width));

        // A push ended: the pushes are made again, no row is touched.
        c_->rollovers = QList<Rollover>{pushRow("p1", "dz1", 4500.0, 4506.0)};
        settle();
        EXPECT_TRUE(view_->lastInPlace());
        EXPECT_EQ(view_->rowsRefreshed(), 0);
        // The guarded pointer is null only once the deferred delete has run, which settle() sees
        // to.
        EXPECT_TRUE(pushes.isNull()) << "the old pushes went";
        ASSERT_TRUE(button("close_meters.push.p1"));
        EXPECT_EQ(button("close_meters.push.p1")->text(), QStringLiteral("Re-read"));
        EXPECT_EQ(find("close_meters.row.tr1"), kept[1].data());
        const QImage pushed = picture();

        // The controller still holds the ended push, so this state is compared first; then the
        // push is opened again and the page made once more to compare with the earlier picture.
        // The readings stay as they are in between.
        show(width);
        EXPECT_EQ(picture(), pushed) << "the page changed in place differs at " << width;
        c_->rollovers = QList<Rollover>{pushRow("p1", "dz1", 4500.0)};
        show(width);
        EXPECT_EQ(picture(), inPlace) << "the row changed in place differs at " << width;
    }
}

// A change of the round's frame (a machine moving between the groups, the
// connection) makes the body whole again.
TEST_F(CloseMetersViewTest, AMachineMovingGroupsOrTheConnectionMakesTheBodyAgain) {
    signIn(kClerk);
    round();
    show();
    QPointer<QWidget> row = find("close_meters.row.tr1");
    ASSERT_TRUE(row);
    // GR01 gets a closing on this shift and joins the worked machines, which leaves the other
    // group empty. Rows change groups here, so even the untouched tr1 row is replaced.
    c_->readings.mutate([](auto& l) { l.append(readingRow("c9", "gr1", MeterKind::closing, 905)); });
    settle();
    EXPECT_FALSE(view_->lastInPlace()) << "GR01 moved into the worked group";
    EXPECT_TRUE(row.isNull());
    EXPECT_FALSE(find("close_meters.also"));
    row = find("close_meters.row.tr1");
    // The flag is changed behind the page's back, so the test asks for the rebuild itself.
    online_ = false;
    view_->rebuildNow();
    settle();
    EXPECT_FALSE(view_->lastInPlace());
    EXPECT_TRUE(find("close_meters.offline"));
    // A rebuild with nothing new must keep the body and refresh no row, otherwise repeated updates
    // would throw away widgets and the keyboard focus with them.
    view_->rebuildNow();
    EXPECT_TRUE(view_->lastInPlace()) << "nothing changed since";
    EXPECT_EQ(view_->rowsRefreshed(), 0);
}

TEST_F(CloseMetersViewTest, APushWhoseMachineIsNotLoadedShowsItsIdAndADozer) {
    signIn(kClerk);
    round();
    // The id gone-dozer matches no loaded machine, so the page falls back to the id as the name
    // and to the dozer picture. 106.5 - 100 = 6.5 h, times 180 gives 1,170. The second push has no
    // end, so it adds no volume and is counted as owed.
    c_->rollovers = QList<Rollover>{pushRow("p1", "gone-dozer", 100.0, 106.5), pushRow("p2", "dz1", 50.0)};
    show();
    EXPECT_EQ(textOf("close_meters.push.fleet.p1"), QStringLiteral("gone-dozer"));
    EXPECT_EQ(find<MachineGlyph>("close_meters.push.glyph.p1")->kind(), MachineClass::dozer);
    EXPECT_EQ(textOf("close_meters.push.line.p1"),
              QString::fromUtf8("push 100.0 -> 106.5 · 6.5 h x 180.0"));
    EXPECT_EQ(find<TagChip>("close_meters.pushes.owed")->text(), QStringLiteral("1 end owed"));
    EXPECT_EQ(textOf("close_meters.pushes.volume"), QStringLiteral("DV 1,170.0"));
}

TEST_F(CloseMetersViewTest, TheEndOfAPushReadsACommaAndSaysWhatItTakes) {
    signIn(kClerk);
    round();
    c_->rollovers = QList<Rollover>{pushRow("p1", "dz1", 4500.0)};
    show();
    click("close_meters.push.p1");
    ASSERT_TRUE(view_->pushDialog());
    EXPECT_EQ(view_->pushDialog()->title(), QString::fromUtf8("End of push · DZ01"));
    // The field is held across the refused save on purpose: reading it afterwards shows that the
    // same dialog stayed open with the typed text.
    auto* field = find<AppTextField>("close_meters.push.field");
    QTest::keyClicks(field->lineEdit(), QStringLiteral("about ten"));
    click("close_meters.push.save");
    // Unreadable text: the dialog and the text stay, with the sentence.
    ASSERT_TRUE(view_->pushDialog());
    EXPECT_EQ(field->lineEdit()->text(), QStringLiteral("about ten"));
    EXPECT_EQ(field->error(), close_meters_view::kUnreadableEnd);
    EXPECT_TRUE(writer_->rollovers.isEmpty());
    // Typing again must take the error away before anything is saved. The comma in 4512,5 is read
    // as a decimal sign, while the page writes the same value as 4,512.5, with the comma between
    // thousands.
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("4512,5"));
    EXPECT_FALSE(field->error());
    click("close_meters.push.save");
    // The save finishes later, so the test waits for the controller's push to carry its end before
    // it looks at the writer.
    EXPECT_TRUE(test::waitFor([&] { return c_->pushes().first().closingHours.has_value(); }, 30000));
    ASSERT_EQ(writer_->rollovers.size(), 1);
    EXPECT_EQ(writer_->rollovers.first().closingHours, 4512.5);
    settle();
    EXPECT_EQ(button("close_meters.push.p1")->text(), QStringLiteral("Re-read"));

    // Cancel changes nothing.
    click("close_meters.push.p1");
    EXPECT_EQ(find<AppTextField>("close_meters.push.field")->lineEdit()->text(), QStringLiteral("4,512.5"));
    click("close_meters.push.cancel");
    EXPECT_FALSE(view_->pushDialog());
    EXPECT_EQ(writer_->rollovers.size(), 1);
}

TEST_F(CloseMetersViewTest, ACaptureThroughThePadFilesTheOpeningFirstThenTheClosing) {
    signIn(kClerk);
    round();
    show();
    // GR01 has no opening on this shift, only yesterday's closing, so the pad asks for both
    // readings in one go.
    click("close_meters.read.gr1");
    ASSERT_TRUE(pad());
    EXPECT_FALSE(pad()->model().args().requireReason);
    EXPECT_TRUE(pad()->model().openingOwed());
    QTest::keyClicks(find<QLineEdit>("meter.opening.edit"), QStringLiteral("900"));
    QTest::keyClicks(pad()->readout()->lineEdit(), QStringLiteral("909,5"));
    click("meter.save");
    // Two rows come from one save, and their order matters: the opening must be filed before the
    // closing that is measured from it. 909.5 - 900 gives the 9.5 h shown on the row.
    ASSERT_TRUE(test::waitFor([&] { return writer_->appended.size() == 2; }, 30000));
    EXPECT_EQ(writer_->appended[0].kind, MeterKind::opening);
    EXPECT_EQ(writer_->appended[0].reading, 900.0);
    EXPECT_EQ(writer_->appended[1].kind, MeterKind::closing);
    EXPECT_EQ(writer_->appended[1].reading, 909.5);
    settle();
    EXPECT_EQ(textOf("close_meters.hours.gr1"), QStringLiteral("9.5 h"));

    // A recapture asks for a reason and starts with "Recaptured at the machine".
    click("close_meters.reread.tr1");
    // tr1 already has both readings, so the pad takes the opening of 1000 from them. Closing the
    // pad without saving must file nothing, which is why the count stays at 2.
    ASSERT_TRUE(pad());
    EXPECT_TRUE(pad()->model().args().requireReason);
    EXPECT_EQ(pad()->model().reason(), QStringLiteral("Recaptured at the machine"));
    EXPECT_EQ(pad()->model().args().opening, 1000.0);
    click("meter.close");
    EXPECT_EQ(writer_->appended.size(), 2);
}

TEST_F(CloseMetersViewTest, OfflineTheHeadSaysTheReadingsAreHeldHere) {
    signIn(kClerk);
    online_ = false;
    round();
    show();
    auto* tag = find<TagChip>("close_meters.offline");
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->text(), QString::fromUtf8("Offline · held on this phone"));
    online_ = true;
    view_->rebuildNow();
    settle();
    EXPECT_FALSE(find("close_meters.offline"));
}

TEST_F(CloseMetersViewTest, Below720PixelsRowsTakeTwoLinesAndMarginsNarrow) {
    signIn(kClerk);
    round();
    // The two widths next to the limit: 719 is compact and 720 is not, so the test is strictly
    // below 720.
    for (const auto& [width, compact] : {std::pair{719, true}, std::pair{720, false}}) {
        show(width);
        EXPECT_EQ(view_->compact(), compact) << width;
        auto* row = find("close_meters.row.tr2");
        ASSERT_TRUE(row) << width;
        auto* box = qobject_cast<QBoxLayout*>(row->layout());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->direction() == QBoxLayout::TopToBottom, compact) << width;
        auto* list = find<QScrollArea>("close_meters.list");
        EXPECT_EQ(list->widget()->layout()->contentsMargins().left(), compact ? 12 : 20) << width;
    }
    // The switch follows a resize.
    view_->resize(600, 900);
    settle();
    EXPECT_TRUE(view_->compact());
    EXPECT_EQ(qobject_cast<QBoxLayout*>(find("close_meters.row.tr2")->layout())->direction(), QBoxLayout::TopToBottom);
}

TEST_F(CloseMetersViewTest, AShiftNotOnThisDeviceAndThePlaceholderCloseFalse) {
    // An id that no loaded shift has, with loading over, is told apart from a shift still being
    // loaded: the page names the id and offers a way back. An empty id, further down, gets a
    // different sentence because there is nothing to name.
    make(QStringLiteral("shift-x"));
    c_->loading = false;
    c_->shifts = QList<Shift>{};
    show();
    EXPECT_EQ(textOf("close_meters.missing.detail"), QStringLiteral("It may not have synced yet. shift-x"));
    click("close_meters.missing.back");
    EXPECT_EQ(closedWith_, false);

    make(QString());
    c_->loading = false;
    c_->shifts = QList<Shift>{};
    show();
    EXPECT_EQ(textOf("close_meters.missing.detail"), QStringLiteral("No shift was named."));

    // The flag is already false from the missing shift, so it is cleared to prove that Back on the
    // placeholder closes the page too.
    closedWith_.reset();
    make();
    // Loading is not ended here and there are no machines, which together bring up the
    // placeholder.
    c_->machines = QList<Machine>{};
    show();
    ASSERT_TRUE(find("close_meters.skeleton"));
    click("close_meters.back");
    EXPECT_EQ(closedWith_, false);
}

// Installed as the program installs it: the route builds the page for the
// shift it names and the opener hears the flag it closes with.
TEST_F(CloseMetersViewTest, TheRouteClosesWithTheFlag) {
    // Declared before the router, which is given its address, so that it is destroyed after it.
    QStackedWidget stack;
    PageRouter router(&stack, registry_);
    RoutePages pages;
    ShellPageCatalogue catalogue;
    AppModules modules{registry_, pages, catalogue};
    // The module puts its route into the page table first, and only then is the table handed to
    // the router. Navigation comes last, because the router needs the route to build the page.
    close_meters::install(modules);
    AppPages::install(router, pages);
    // Gives the stack a page underneath, so that closing the round has somewhere to return to.
    offAllTo(router, Routes::signIn);
    std::optional<QVariant> result;
    pushTo(router, Routes::closeMetersOf(QStringLiteral("nowhere")), {}, [&](const QVariant& r) { result = r; });
    ASSERT_EQ(router.current.get(), Routes::closeMeters);
    ASSERT_TRUE(registry_.isRegistered<CloseMetersController>());
    EXPECT_EQ(registry_.find<CloseMetersController>().shiftId(), QStringLiteral("nowhere"));
    auto* back = router.currentPage()->findChild<QPushButton*>(QStringLiteral("close_meters.missing.back"));
    ASSERT_TRUE(back);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_TRUE(test::waitFor([&] { return result.has_value(); }, 30000));
    EXPECT_EQ(result->toBool(), false);
    // An invalid QVariant also converts to false, so this check is what shows that a real flag
    // came back.
    EXPECT_TRUE(result->isValid());
    EXPECT_EQ(router.current.get(), Routes::signIn);
    // The controller lives as long as its route: registered while the page is up, gone once it
    // closes.
    EXPECT_FALSE(registry_.isRegistered<CloseMetersController>());
}

// Every look of the round is the theme's: in each state of the page (the
// round with its pushes, error and offline tag, the placeholder, the missing
// shift) and with the end-of-push dialog open, no widget holds a sheet.
TEST_F(CloseMetersViewTest, NoWidgetOfThePageOrItsDialogHoldsASheetOfItsOwn) {
    signIn(kClerk);
    for (int width : {1280, 400}) {
        SCOPED_TRACE(width);
        online_ = false;
        round();
        // An open push, an ended one, an error and the offline tag are put on one page, so a
        // single pass over the window covers their widgets together.
        c_->rollovers = QList<Rollover>{pushRow("p1", "dz1", 4500.0), pushRow("p2", "dz1", 4400.0, 4406.5)};
        c_->error = QStringLiteral("Could not save the reading for AD04. Not allowed.");
        show(width, Brightness::dark);
        ASSERT_TRUE(find("close_meters.offline"));
        EXPECT_EQ(ownSheets(&page_->window), QString());
        click("close_meters.push.p1");
        ASSERT_TRUE(view_->pushDialog());
        EXPECT_EQ(ownSheets(&page_->window), QString()) << "the end-of-push dialog";
        // The dialog is closed before the next width, so each pass starts from the page alone.
        click("close_meters.push.cancel");
    }
    make();
    c_->machines = QList<Machine>{};
    show();
    ASSERT_TRUE(find("close_meters.skeleton"));
    EXPECT_EQ(ownSheets(&page_->window), QString()) << "the placeholder";
    make(QStringLiteral("shift-x"));
    c_->loading = false;
    c_->shifts = QList<Shift>{};
    show();
    ASSERT_TRUE(find("close_meters.missing"));
    EXPECT_EQ(ownSheets(&page_->window), QString()) << "the missing shift";
}

TEST_F(CloseMetersViewTest, PicturesAt1280And400LightAndDark) {
    signIn(kClerk);
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const QString tone = b == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        for (int width : {1280, 400}) {
            round();
            // 13.5 h puts the sentence about an overlong shift on a second truck in the picture.
            c_->readings.mutate([](auto& l) { l.append(readingRow("c4", "tr2", MeterKind::closing, 2013.5)); });
            c_->rollovers = QList<Rollover>{pushRow("p1", "dz1", 4500.0), pushRow("p2", "dz1", 4400.0, 4406.5)};
            c_->error = QStringLiteral("Could not save the reading for AD04. Not allowed.");
            show(width, b, 900);
            page_->grab(QStringLiteral("close_meters_%1_%2.png").arg(width).arg(tone));
            click("close_meters.push.p1");
            // Text that cannot be read as a number keeps the dialog open with its error, which is
            // the state the picture is meant to hold.
            QTest::keyClicks(find<AppTextField>("close_meters.push.field")->lineEdit(), QStringLiteral("soon"));
            click("close_meters.push.save");
            page_->grab(QStringLiteral("close_meters_push_end_%1_%2.png").arg(width).arg(tone));
            click("close_meters.push.cancel");
        }
        make();
        c_->machines = QList<Machine>{};
        show(1280, b);
        page_->grab(QStringLiteral("close_meters_skeleton_1280_%1.png").arg(tone));
    }
}

}  // namespace
}  // namespace qrd
