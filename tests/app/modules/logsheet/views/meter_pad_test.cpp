// The meter pad driven as a clerk would: the dialog on the desktop and the
// sheet elsewhere, focus on the reading, what the figure fields refuse,
// Enter and Escape, the reason a verdict asks for, the verdict's colours,
// and pictures of its four faces in both forms, light and dark.
#include "app/modules/logsheet/views/meter_pad.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/components/common/app_dialog.h"
#include "app/components/common/modal_sheet.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/field_parts.h"
#include "app/modules/logsheet/views/own_sheets.h"
#include "support/themed_window.h"
#include "support/wait_for.h"

namespace qrd {
namespace {

// Every pad here is shown against this one fixed moment, 17:30 UTC on 2 March 2026, so nothing it
// works out from the time can change from run to run.
const Instant kNow = Instant::utc(2026, 3, 2, 17, 30);

// A test calls open(), drives the fields by key and mouse, calls settle(), then looks at pad_ or
// answer_. The members are public because the picture test's drive functions reach them through a
// plain MeterPadTest&, which protected access would not allow.
class MeterPadTest : public ::testing::Test {
public:
    std::unique_ptr<test::ThemedWindow> page_;
    // There are three states: outer empty means done has not run, outer set with inner empty means
    // the pad closed with no reading, and both set means a reading was saved. Check the outer
    // layer before dereferencing.
    std::optional<std::optional<MeterReadingResult>> answer_;  // outer: done was called
    // It turns null by itself when the pad is deleted, which is how the tests see that the pad has
    // gone.
    QPointer<MeterPad> pad_;

    MeterPad& open(MeterPadArgs args, QSize size = {1440, 900}, Brightness brightness = Brightness::light) {
        // The order matters when a test opens a second pad: the old window is replaced before
        // answer_ is reset, so anything the old pad might report while it is torn down is wiped
        // and cannot pass for the new pad's answer.
        pad_.clear();
        page_ = std::make_unique<test::ThemedWindow>(size, brightness);
        answer_.reset();
        pad_ = meter_pad::showMeterPad(
            &page_->window, std::move(args), [this](std::optional<MeterReadingResult> r) { answer_ = r; }, kNow);
        settle();
        return *pad_;
    }
    // Plain processEvents() does not carry out deleteLater() requests made outside a running event
    // loop, so they are sent explicitly. Three rounds are run because handling one batch of events
    // may post another.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    template <class T = QWidget>
    T* find(const QString& key) const {
        // Gives null once the pad has gone, as well as when no child of type T has that object
        // name, so a missing widget and a closed pad look the same here.
        return pad_ ? pad_->findChild<T*>(key) : nullptr;
    }
    // Unlike find(), this does not check pad_, so call it only while the pad is open.
    QLineEdit* reading() const { return pad_->readout()->lineEdit(); }
    // The dialog or sheet the pad stands on.
    template <class S>
    static S* surfaceOf(QWidget* w) {
        // The walk starts at the widget itself and goes up through its parents, stopping at the
        // nearest S; null means there is none.
        for (; w; w = w->parentWidget())
            if (auto* s = qobject_cast<S*>(w)) return s;
        return nullptr;
    }
    // Replaces whatever the field holds, using key events so that its input filter takes part as
    // it would for a clerk. The settle() at the end lets the verdict and the Save text catch up
    // before they are read.
    void typeInto(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        settle();
    }
    // The common starting point: opening and last reading both at 1,200, so a typed 1210 means ten
    // hours run. Each call builds a new value, so a test may alter its own copy freely.
    static MeterPadArgs closingArgs() {
        MeterPadArgs a;
        a.face = MeterFace::closing;
        a.fleetNo = QStringLiteral("NPIT-AD03");
        a.machineClass = MachineClass::adt;
        a.opening = 1200;
        a.openingSource = MeterSource::typed;
        a.last = 1200;
        a.operatorNames = {QStringLiteral("Tendai Banda"), QStringLiteral("Rudo Chari")};
        return a;
    }
};

TEST_F(MeterPadTest, OnTheDesktopItIsADialogAtMost420WideWithTheReadingFocused) {
    MeterPad& pad = open(closingArgs());
    EXPECT_FALSE(pad.asSheet());
    auto* dialog = surfaceOf<AppDialog>(&pad);
    ASSERT_TRUE(dialog) << "the pad stands on a dialog";
    EXPECT_LE(dialog->width(), MeterPad::kMaxWidth);
    EXPECT_EQ(dialog->geometry().center(), page_->window.rect().center()) << "centred";
    EXPECT_LE(pad.width(), MeterPad::kMaxWidth);
    EXPECT_GT(pad.width(), 300);
    EXPECT_EQ(QApplication::focusWidget(), reading());
    EXPECT_EQ(find<QLabel>("meter.subtitle")->text(), QString::fromUtf8("Closing reading · 1,200.0"));
    EXPECT_EQ(find<QPushButton>("meter.close")->text(), QStringLiteral("Close"));
    EXPECT_FALSE(find("meter.back"));
    // On the sheet the same button must be at least 56 high; the desktop dialog uses a smaller
    // one.
    EXPECT_LT(find<QPushButton>("meter.save")->height(), 56);
}

TEST_F(MeterPadTest, BelowTheDesktopItIsASheetOfAtMost92PercentOfTheHeight) {
    for (const QSize size : {QSize(1024, 768), QSize(420, 860)}) {
        MeterPad& pad = open(closingArgs(), size);
        EXPECT_TRUE(pad.asSheet()) << size.width();
        auto* sheet = surfaceOf<ModalSheet>(&pad);
        ASSERT_TRUE(sheet) << "the pad stands on a sheet at " << size.width();
        // The product is cut to a whole number, not rounded: 768 * 0.92 is 706.56 and gives 706,
        // and 860 * 0.92 is 791.2 and gives 791.
        EXPECT_EQ(sheet->height(), int(size.height() * 0.92)) << size.width();
        // QRect::bottom() is the last row inside the rectangle, so a sheet touching the foot of a
        // 768 high window ends at 767.
        EXPECT_EQ(sheet->geometry().bottom(), size.height() - 1) << size.width();
        EXPECT_EQ(pad.width(), size.width()) << "across the window";
        EXPECT_GE(pad.height(), sheet->height() - ModalSheet::kHandleRoom) << "under the handle";
        EXPECT_EQ(QApplication::focusWidget(), reading()) << size.width();
        EXPECT_GE(find<QPushButton>("meter.save")->height(), 56);
        EXPECT_GE(find<QPushButton>("meter.notread")->height(), 56);
    }
    // Of 1000, 92 percent would be 920, but the 300 passed in leaves only 700, and the smaller
    // figure wins.
    EXPECT_EQ(meter_pad::sheetHeight(QSize(400, 1000), 300), 700);
}

TEST_F(MeterPadTest, ItsDialogOrSheetHasClosedAndHandedTheKeyboardBackWhenTheAnswerComes) {
    // What runs on the answer may open the next dialog at once: nothing of
    // the pad's surface may take the keyboard from it afterwards.
    for (const QSize size : {QSize(1440, 900), QSize(420, 860)}) {
        SCOPED_TRACE(size.width());
        // This test shows the pad itself instead of using open(), because it needs its own
        // callback to look at the surface at the very moment the answer comes.
        test::ThemedWindow w(size);
        QPointer<ModalSurface> surface;
        bool closedFirst = false;
        QPointer<QLineEdit> next;
        MeterPad* pad = meter_pad::showMeterPad(
            &w.window, closingArgs(),
            [&](std::optional<MeterReadingResult> r) {
                // All of this must hold inside the callback: a reading was given, the surface
                // still exists but is already closed, and no overlay is left on the window. A
                // surface deleted too early would also fail, since the QPointer would be null.
                closedFirst = r && surface && surface->isClosed() && OverlayLayer::topmost(&w.window) == nullptr;
                next = new QLineEdit(&w.window);
                next->show();
                next->setFocus();
            },
            kNow);
        // Known only after showMeterPad() returns, so an answer given during that call would find
        // it null and leave closedFirst false.
        surface = surfaceOf<ModalSurface>(pad);
        ASSERT_TRUE(surface);
        settle();
        QTest::keyClicks(pad->readout()->lineEdit(), QStringLiteral("1210"));
        QTest::keyClick(pad->readout()->lineEdit(), Qt::Key_Return);
        settle();
        EXPECT_TRUE(closedFirst);
        ASSERT_TRUE(next);
        // Checked after settle(), so a late deletion or focus change from the old surface would
        // have had its chance to take the focus from the new field.
        EXPECT_EQ(QApplication::focusWidget(), next.data());
    }
}

TEST_F(MeterPadTest, FigureFieldsTakeOnlyDigitsPointsCommasAndSpacesTypedOrPasted) {
    open(closingArgs());
    // Typing is filtered key by key: a, b and x are dropped and the rest stays in order. The
    // filter looks at characters only, so "12,34 5.6" stands although it is an odd figure.
    typeInto(reading(), QStringLiteral("1a2b,3x4 5.6"));
    EXPECT_EQ(reading()->text(), QStringLiteral("12,34 5.6"));
    reading()->clear();
    // The third character is the letter O, not a zero. The paste is refused as a whole, because
    // dropping the letter would leave 125.5, a believable but wrong reading.
    QApplication::clipboard()->setText(QStringLiteral("12O5.5"));
    reading()->paste();
    EXPECT_EQ(reading()->text(), QString());
    // A space may group the thousands and a comma may mark the decimals, so this is read as 1205.5
    // and shown on Save as 1,205.5.
    QApplication::clipboard()->setText(QStringLiteral("1 205,5"));
    reading()->paste();
    EXPECT_EQ(reading()->text(), QStringLiteral("1 205,5"));
    settle();
    EXPECT_EQ(pad_->saveText(), QStringLiteral("Save 1,205.5"));
}

TEST_F(MeterPadTest, EnterSavesOnlyWhileSaveIsAllowed) {
    open(closingArgs());
    // Each character is allowed in the field, yet the whole does not count as a reading, so Save
    // stays disabled and Return must do nothing.
    typeInto(reading(), QStringLiteral("1.234,5"));
    EXPECT_FALSE(find<QPushButton>("meter.save")->isEnabled());
    EXPECT_EQ(pad_->saveText(), QStringLiteral("Enter a reading"));
    QTest::keyClick(reading(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(answer_);
    typeInto(reading(), QStringLiteral("1210,5"));
    QTest::keyClick(reading(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(answer_ && *answer_);
    // Exact comparison is sound here because a half has an exact binary form.
    EXPECT_EQ((*answer_)->value, 1210.5);
    EXPECT_EQ((*answer_)->source(), MeterSource::typed);
    EXPECT_FALSE(pad_);  // the dialog went away
}

// An opening starts with the last reading typed and selected: the keys typed
// replace it, and Enter on the untouched figure saves it as carried.
TEST_F(MeterPadTest, TheSeededOpeningIsReplacedByWhatIsTypedAndKeptByEnterAlone) {
    MeterPadArgs a;
    a.face = MeterFace::opening;
    a.fleetNo = QStringLiteral("NPIT-AD03");
    a.machineClass = MachineClass::adt;
    a.last = 4512.5;
    open(a);
    EXPECT_EQ(QApplication::focusWidget(), reading());
    EXPECT_EQ(reading()->selectedText(), QStringLiteral("4,512.5"));
    // The keys go straight in without typeInto(), which would select and delete the old text
    // itself and so hide a seed that was not selected.
    QTest::keyClicks(reading(), QStringLiteral("4 513,5"));
    settle();
    EXPECT_EQ(reading()->text(), QStringLiteral("4 513,5"));
    EXPECT_EQ(pad_->saveText(), QStringLiteral("Save 4,513.5"));
    QTest::keyClick(reading(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(answer_ && *answer_);
    EXPECT_EQ((*answer_)->value, 4513.5);
    EXPECT_EQ((*answer_)->source(), MeterSource::typed);

    // open() also clears the first answer, so the checks below can only pass on what the second
    // pad reports.
    open(a);
    QTest::keyClick(reading(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(answer_ && *answer_);
    EXPECT_EQ((*answer_)->value, 4512.5);
    EXPECT_EQ((*answer_)->source(), MeterSource::carried);
}

TEST_F(MeterPadTest, EscapeCancelsWithNothingAndNotReadYetToo) {
    for (const QSize size : {QSize(1440, 900), QSize(420, 860)}) {
        open(closingArgs(), size);
        typeInto(reading(), QStringLiteral("1210"));
        QTest::keyClick(reading(), Qt::Key_Escape);
        settle();
        // The outer value shows that done was called; the next check shows that it was handed
        // nothing, although 1210 had been typed.
        ASSERT_TRUE(answer_) << size.width();
        EXPECT_FALSE(*answer_) << size.width();
        EXPECT_FALSE(pad_) << size.width();
        EXPECT_FALSE(OverlayLayer::topmost(&page_->window)) << "nothing left over the window at " << size.width();
    }

    open(closingArgs());
    typeInto(reading(), QStringLiteral("1210"));
    EXPECT_EQ(find<QLabel>("meter.notkept")->text(),
              QStringLiteral("\"Not read yet\" saves nothing at all, so the reading you typed is not kept. Use Save to "
                             "keep it."));
    QTest::mouseClick(find<QPushButton>("meter.notread"), Qt::LeftButton);
    settle();
    ASSERT_TRUE(answer_);
    EXPECT_FALSE(*answer_);
}

TEST_F(MeterPadTest, AReasonTheVerdictAsksForKeepsSaveDisabledUntilTyped) {
    MeterPadArgs a = closingArgs();
    // With no last reading, 1195 is measured against the opening of 1,200 alone, and the pad lets
    // it through once a reason is given. With last left at 1,200, the colour test below has the
    // same figure refused.
    a.last.reset();
    open(a);
    typeInto(reading(), QStringLiteral("1195"));
    auto* reason = find<AppTextField>("meter.reason");
    ASSERT_TRUE(reason);
    EXPECT_TRUE(reason->isVisibleTo(pad_));
    EXPECT_EQ(pad_->saveText(), QStringLiteral("Add a reason to save"));
    EXPECT_FALSE(find<QPushButton>("meter.save")->isEnabled());
    typeInto(reason->lineEdit(), QStringLiteral("Clock reset"));
    EXPECT_EQ(pad_->saveText(), QStringLiteral("Save anyway - Below the opening, 1,200.0"));
    QTest::mouseClick(find<QPushButton>("meter.save"), Qt::LeftButton);
    settle();
    ASSERT_TRUE(answer_ && *answer_);
    EXPECT_EQ((*answer_)->reason, QStringLiteral("Clock reset"));
}

// The verdict's line is drawn in the error colour on a refusal and in the
// warning colour on a warning.
TEST_F(MeterPadTest, TheVerdictIsInTheErrorColourOnRefuseAndTheWarningColourOnWarn) {
    // Counts the pixels of the drawn widget whose red, green and blue each lie within 11 of the
    // wanted colour. The margin takes in slightly blended text edges; callers ask for more than 10
    // such pixels of one colour and none of the other.
    auto inkCount = [](QWidget* w, const QColor& ink) {
        const QImage img = w->grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (std::abs(c.red() - ink.red()) < 12 && std::abs(c.green() - ink.green()) < 12 &&
                    std::abs(c.blue() - ink.blue()) < 12)
                    ++n;
            }
        }
        return n;
    };
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        open(closingArgs(), {1440, 900}, b);
        // Read again for each pad, since the light and dark themes have their own error and
        // warning colours.
        const AppThemeData& t = AppThemeContext::of(pad_);
        auto* verdict = find<QLabel>("meter.verdict");
        typeInto(reading(), QStringLiteral("1195"));
        ASSERT_TRUE(verdict->isVisibleTo(pad_));
        EXPECT_GT(inkCount(verdict, t.scheme.error), 10);
        EXPECT_EQ(inkCount(verdict, t.colors.warn), 0);
        // 1212.5 less the opening of 1200 is 12.5 hours, just over the 12 hour shift, so this
        // warns where 1195 was refused.
        typeInto(reading(), QStringLiteral("1212.5"));
        EXPECT_EQ(verdict->text(), QStringLiteral("12.5 h in a 12 h shift"));
        EXPECT_GT(inkCount(verdict, t.colors.warn), 10);
        EXPECT_EQ(inkCount(verdict, t.scheme.error), 0);
    }
}

TEST_F(MeterPadTest, TheOpeningBlockAndServiceFollowTheFace) {
    MeterPadArgs dozer = closingArgs();
    dozer.machineClass = MachineClass::dozer;
    // A closing pad that is given no opening has to ask for one, which brings up the opening
    // block.
    dozer.opening.reset();
    dozer.openingSource.reset();
    open(dozer);
    EXPECT_TRUE(find("meter.opening")->isVisibleTo(pad_));
    EXPECT_TRUE(find("meter.service.row")->isVisibleTo(pad_));
    QTest::mouseClick(find<QPushButton>("meter.opening.cantread"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(find("meter.opening.reason")->isVisibleTo(pad_));
    EXPECT_EQ(pad_->saveText(), QStringLiteral("Say why the opening could not be read"));

    // The opening face hides both blocks even for a dozer. They are still built, only hidden,
    // which is why find() can be used here without a null check.
    MeterPadArgs opening = closingArgs();
    opening.face = MeterFace::opening;
    opening.machineClass = MachineClass::dozer;
    open(opening);
    EXPECT_FALSE(find("meter.opening")->isVisibleTo(pad_));
    EXPECT_FALSE(find("meter.service.row")->isVisibleTo(pad_));
    EXPECT_EQ(reading()->text(), QStringLiteral("1,200.0"));
}

TEST_F(MeterPadTest, TheEmbeddedStepHasABackArrowCancelAndTheExtraField) {
    test::ThemedWindow window({1440, 900});
    bool back = false, cancelled = false;
    std::optional<MeterReadingResult> done;
    auto* block = new QLabel(QStringLiteral("Block"));
    block->setObjectName(QStringLiteral("step.block"));
    // Designated initialisers must follow the order in which the fields are declared, so keep this
    // order when adding one.
    auto* step = new MeterPadStep({.topField = block,
                                   .fleetNo = QStringLiteral("NPIT-AD03"),
                                   .machineClass = MachineClass::adt,
                                   .onDone = [&](std::optional<MeterReadingResult> r) { done = r; },
                                   .onCancel = [&] { cancelled = true; },
                                   .last = 4321.0,
                                   .onBack = [&] { back = true; }},
                                  &window.window, kNow);
    // No dialog or sheet lays the step out here, so it is given a size by hand.
    step->resize(420, 700);
    step->show();
    settle();
    // Finding the block under the step shows that the step took it in as a child.
    EXPECT_TRUE(step->findChild<QWidget*>("step.block"));
    EXPECT_EQ(step->findChild<QPushButton*>("meter.close")->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(step->findChild<QPushButton*>("meter.close"), Qt::LeftButton);
    EXPECT_TRUE(cancelled);
    QTest::mouseClick(step->findChild<QAbstractButton*>("meter.back"), Qt::LeftButton);
    EXPECT_TRUE(back);
    // Nothing has been typed, so Save hands back the seeded last reading, marked as carried.
    QTest::mouseClick(step->findChild<QPushButton*>("meter.save"), Qt::LeftButton);
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->carried);
    EXPECT_EQ(done->value, 4321.0);
}

TEST_F(MeterPadTest, PicturesOfItsFourFacesInBothFormsLightAndDark) {
    // args builds fresh arguments for each picture, and drive then types and clicks the open pad
    // into the state to be shown. Four faces, three forms and two brightnesses make 24 pictures.
    struct Face {
        const char* name;
        std::function<MeterPadArgs()> args;
        std::function<void(MeterPadTest&)> drive;
    };
    const Face faces[] = {
        {"opening_seeded",
         [] {
             MeterPadArgs a;
             a.face = MeterFace::opening;
             a.fleetNo = QStringLiteral("NPIT-EX01");
             a.machineClass = MachineClass::excavator;
             a.last = 12345.6;
             a.lastLabel = QStringLiteral("17:00 · 01 Mar");
             return a;
         },
         [](MeterPadTest&) {}},
        {"closing_owed_opening",
         [] {
             MeterPadArgs a = closingArgs();
             a.machineClass = MachineClass::dozer;
             a.opening.reset();
             a.openingSource.reset();
             return a;
         },
         [](MeterPadTest& t) {
             t.typeInto(t.find<QLineEdit>("meter.opening.edit"), QStringLiteral("2,000"));
             t.typeInto(t.reading(), QStringLiteral("2,013.5"));
         }},
        {"meter_break",
         [] { return closingArgs(); },
         [](MeterPadTest& t) {
             // 12 is far below the opening of 1,200. The break button is then pressed, and the
             // reading is typed afresh as 1,205.
             t.typeInto(t.reading(), QStringLiteral("12"));
             QTest::mouseClick(t.find<QPushButton>("meter.break"), Qt::LeftButton);
             t.settle();
             t.typeInto(t.reading(), QStringLiteral("1,205"));
         }},
        {"cant_read",
         [] { return closingArgs(); },
         [](MeterPadTest& t) {
             QTest::mouseClick(t.find<QPushButton>("meter.cantread"), Qt::LeftButton);
             t.settle();
             t.typeInto(t.find<AppTextField>("meter.reason")->lineEdit(), QStringLiteral("Dial glass cracked"));
         }},
    };
    const struct {
        const char* form;
        QSize size;
    } forms[] = {{"dialog_1440", {1440, 900}}, {"sheet_1024", {1024, 768}}, {"sheet_420", {420, 860}}};
    for (const Face& f : faces) {
        for (const auto& form : forms) {
            for (Brightness b : {Brightness::light, Brightness::dark}) {
                open(f.args(), form.size, b);
                f.drive(*this);
                // drive must leave the pad open, or there would be nothing to picture.
                ASSERT_TRUE(pad_);
                // A window 1024 wide still gets the sheet; of these forms only the 1440 one gets
                // the dialog.
                EXPECT_EQ(pad_->asSheet(), form.size.width() <= 1024);
                // The name joins face, form and brightness, as in
                // meter_pad_cant_read_sheet_420_dark.png, so no picture overwrites another.
                page_->grab(QStringLiteral("meter_pad_%1_%2_%3.png")
                                .arg(QString::fromLatin1(f.name), QString::fromLatin1(form.form),
                                     b == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark")));
            }
        }
    }
}

// Each face of the pad, as a dialog and as a sheet, light and dark, holds no
// style sheet of its own once shown: its tile, its scroll and its foot's
// buttons take their looks from the theme.
TEST_F(MeterPadTest, ItsFacesHoldNoStyleSheetOfTheirOwn) {
    for (const QSize size : {QSize(1440, 900), QSize(420, 860)}) {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            SCOPED_TRACE(size.width());
            open(closingArgs(), size, b);
            ASSERT_TRUE(pad_);
            EXPECT_TRUE(test::ownSheets(pad_).isEmpty()) << "closing: " << test::ownSheets(pad_).join(u'\n').toStdString();
            // The sheets are checked again after this click because the change of face restyles
            // the foot's buttons, and a style sheet could slip in at that point.
            QTest::mouseClick(find<QPushButton>("meter.cantread"), Qt::LeftButton);
            settle();
            EXPECT_TRUE(test::ownSheets(pad_).isEmpty())
                << "can't be read: " << test::ownSheets(pad_).join(u'\n').toStdString();
            // The foot's buttons keep their height through the change of variant.
            const int tall = size.width() > 1024 ? 44 : 56;
            // The least height is 44 on the 1440 wide dialog and 56 on the 420 wide sheet.
            for (const char* key : {"meter.save", "meter.cantread", "meter.notread"}) {
                auto* button = find<QPushButton>(QString::fromLatin1(key));
                ASSERT_TRUE(button) << key;
                EXPECT_GE(button->height(), tall) << key;
            }
        }
    }
}

}  // namespace
}  // namespace qrd
