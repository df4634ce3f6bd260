// The pickers driven as a clerk would: the machine picker's header, search,
// headings and empty sentences, its keyboard (Down and Up over pickable rows
// only, Enter picks, Escape closes) and taps; the pick-then-read picker's
// two steps with the block field kept across Back; the material picker's
// search above eight materials and its sections; and truck choices built
// from the controller.
#include "app/modules/logsheet/views/pickers.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app/components/forms/app_text_field.h"
#include "app/components/forms/field_parts.h"
#include "app/theme/app_theme.h"
#include "app/components/forms/suggesting_field.h"
#include "app/core/motion.h"
#include "app/modules/logsheet/views/meter_pad.h"
#include "app/modules/logsheet/controllers/logsheet_fixture.h"
#include "app/modules/logsheet/views/own_sheets.h"
#include "support/themed_window.h"
#include "support/wait_for.h"

namespace qrd {
namespace {

using test::L;
using test::machineOf;

// Qt does not deliver deferred deletions from a plain processEvents() call in every situation, so
// they are sent explicitly. Handling one round can post further events, such as layouts, focus
// changes or more deletions, hence several rounds before a test looks at the widgets.
void settle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The parameters come in a different order from the members: inPlay is second here but last in
// MachineChoice, because most tests need it more than a tag or a note.
MachineChoice choiceOf(const Machine& m, bool inPlay = false, std::optional<QString> tag = std::nullopt,
                       std::optional<QString> note = std::nullopt) {
    return MachineChoice{m, std::move(tag), std::move(note), inPlay};
}

// Five choices, three of them untagged, which is where "3 of 5 free" in the tests comes from. Two
// are in play and three are not, so the unfiltered list has seven rows with its two headings. Only
// AD03 has a make and model, so a search for its model can find nothing else.
QList<MachineChoice> trucks() {
    Machine ad03 = machineOf("ad03", "NPIT-AD03", MachineClass::adt);
    ad03.make = QStringLiteral("Bell");
    ad03.model = QStringLiteral("B60E");
    return {choiceOf(machineOf("ad01", "NPIT-AD01", MachineClass::adt), true, std::nullopt,
                     QStringLiteral("Under NPIT-EX02 this hour")),
            choiceOf(machineOf("ad02", "NPIT-AD02", MachineClass::adt), true, QStringLiteral("Down")),
            choiceOf(ad03),
            choiceOf(machineOf("rd21", "NPIT-RD21", MachineClass::rd), false, QStringLiteral("Service")),
            choiceOf(machineOf("rd22", "NPIT-RD22", MachineClass::rd))};
}

class MachinePickerTest : public ::testing::Test {
public:
    std::unique_ptr<test::ThemedWindow> page_;
    QPointer<MachinePicker> picker_;
    // Two levels of optional: the outer one is unset until the picker calls back, and the inner
    // one is unset when it closed without a pick. EXPECT_FALSE(answer_) therefore means still
    // open, and EXPECT_FALSE(*answer_) means closed with nothing.
    std::optional<std::optional<Machine>> answer_;

    // Assigning page_ destroys the page of an earlier open, and answer_ is cleared only after
    // that, so a test that opens twice starts the second round unanswered. A reference returned by
    // an earlier call must not be used after the next one.
    MachinePicker& open(bool asSheet, QList<MachineChoice> choices = trucks(), Brightness b = Brightness::light) {
        page_ = std::make_unique<test::ThemedWindow>(QSize(480, 560), b);
        answer_.reset();
        picker_ = new MachinePicker({.list = {.choices = std::move(choices),
                                              .emptyText = pickers::kTrucksEmpty,
                                              .keyPrefix = QStringLiteral("logsheet.truck"),
                                              .subtitle = QString::fromUtf8("NPIT · 10:00 – 11:00"),
                                              .title = QStringLiteral("Add a truck under NPIT-EX01")},
                                     .asSheet = asSheet},
                                    [this](std::optional<Machine> m) { answer_ = m; }, &page_->window);
        picker_->setGeometry(0, 0, 480, 560);
        picker_->show();
        // Focus and layout are settled through posted events, so the tests may look at them only
        // after this.
        settle();
        return *picker_;
    }
    // Keys are object names, looked up among the picker's descendants; a missing one gives null,
    // which the tests also use to prove that a button is absent.
    template <class W = QWidget>
    W* find(const QString& key) const {
        return picker_->findChild<W*>(key);
    }
    // Keystrokes go in at the cursor and add to the text already there, unlike setSearch(), which
    // the search test uses to replace "adt" with "b60e".
    void type(const QString& text) {
        QTest::keyClicks(picker_->search(), text);
        settle();
    }
    // Reads the picker's row list rather than its widgets, and leaves tags out, so a tagged
    // machine looks like any other here and shows itself by its place at the end of its part.
    QStringList shownFleets() const {
        QStringList out;
        for (const PickerRow& r : picker_->rows())
            out << (r.isHeading() ? QLatin1Char('[') + *r.heading + QLatin1Char(']') : r.choice->machine.fleetNo);
        return out;
    }
};

// Tagged rows sink within their own part, not to the end of the whole list: AD02 stays among those
// working, after AD01, and RD21 comes after RD22 despite its lower number.
TEST_F(MachinePickerTest, InADialogTheSearchHasTheFocusAndTheHeaderCountsEveryChoice) {
    MachinePicker& p = open(false);
    EXPECT_EQ(QApplication::focusWidget(), p.search());
    EXPECT_EQ(find<QLabel>("logsheet.truck.count")->text(), QString::fromUtf8("NPIT · 10:00 – 11:00 · 3 of 5 free"));
    auto* close = find<QWidget>("logsheet.truck.close");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->toolTip(), QStringLiteral("Close"));
    EXPECT_EQ(find<AppTextField>("logsheet.truck.search")->lineEdit()->placeholderText(),
              QStringLiteral("Fleet number, make or model"));
    EXPECT_EQ(shownFleets(), (QStringList{"[Working this hour]", "NPIT-AD01", "NPIT-AD02", "[Not working this hour]",
                                          "NPIT-AD03", "NPIT-RD22", "NPIT-RD21"}));
    // Each choice row carries its key; the note shows under an untagged choice.
    auto* row = find<QWidget>("logsheet.truck.pick.ad01");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->findChild<QLabel*>("picker.note")->text(), QStringLiteral("Under NPIT-EX02 this hour"));
    EXPECT_TRUE(find<QWidget>("logsheet.truck.pick.ad02")->findChild<QWidget*>("picker.tag"));
}

// In a sheet the search is left without focus on opening, so the keys are sent to the picker
// itself, which has to handle them without the line edit's help.
TEST_F(MachinePickerTest, InASheetThereIsNoCloseButtonAndTheSearchWaits) {
    MachinePicker& p = open(true);
    EXPECT_FALSE(find<QWidget>("logsheet.truck.close"));
    EXPECT_NE(QApplication::focusWidget(), p.search());
    // The keyboard still walks the list from the picker itself.
    QTest::keyClick(&p, Qt::Key_Down);
    QTest::keyClick(&p, Qt::Key_Return);
    ASSERT_TRUE(answer_ && *answer_);
    EXPECT_EQ((*answer_)->id, QStringLiteral("ad01"));
}

TEST_F(MachinePickerTest, ASearchThatMatchesNothingSaysSoAndClearingRestoresTheList) {
    MachinePicker& p = open(false);
    type(QStringLiteral("  zz9 "));
    EXPECT_TRUE(p.rows().isEmpty());
    EXPECT_EQ(p.emptyLine(), QStringLiteral("No machine matches \"zz9\"."));
    // The header counts the choices the picker was given, not the rows that survive the search, so
    // it does not fall to 0 here.
    EXPECT_EQ(find<QLabel>("logsheet.truck.count")->text(), QString::fromUtf8("NPIT · 10:00 – 11:00 · 3 of 5 free"));
    auto* clear = find<QWidget>("logsheet.truck.search.clear");
    ASSERT_TRUE(clear && clear->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    settle();
    EXPECT_EQ(p.search()->text(), QString());
    EXPECT_FALSE(clear->isVisible());
    // Five choices and two headings; an index into rows() counts the headings too.
    EXPECT_EQ(p.rows().size(), 7);
    EXPECT_EQ(p.emptyLine(), QString());
    // "adt" finds the articulated trucks by their class; a model finds its machine.
    type(QStringLiteral("adt"));
    EXPECT_EQ(shownFleets(), (QStringList{"[Working this hour]", "NPIT-AD01", "NPIT-AD02", "[Not working this hour]",
                                          "NPIT-AD03"}));
    p.setSearch(QStringLiteral("b60e"));
    settle();
    EXPECT_EQ(shownFleets(), (QStringList{"NPIT-AD03"}));
}

// With no row to mark, Return neither picks nor closes, so the callback stays silent instead of
// answering with an empty machine.
TEST_F(MachinePickerTest, WithNoChoicesTheEmptyTextShows) {
    MachinePicker& p = open(false, {});
    EXPECT_EQ(p.emptyLine(), pickers::kTrucksEmpty);
    EXPECT_EQ(find<QLabel>("logsheet.truck.count")->text(), QString::fromUtf8("NPIT · 10:00 – 11:00 · 0 of 0 free"));
    QTest::keyClick(p.search(), Qt::Key_Down);
    QTest::keyClick(p.search(), Qt::Key_Return);
    EXPECT_FALSE(answer_);
}

// The rows are heading, ad01, ad02 (tagged), heading, ad03, rd22, rd21 (tagged). Down from ad01
// thus passes over a tagged row and a heading to ad03, and a further Down on rd22 stays there,
// since nothing but a tagged row follows. Up mirrors this and stops at ad01.
TEST_F(MachinePickerTest, DownAndUpSkipTaggedRowsAndEnterPicksTheMarkedOne) {
    MachinePicker& p = open(false);
    const struct {
        Qt::Key key;
        const char* marked;
    } walk[] = {{Qt::Key_Down, "ad01"}, {Qt::Key_Down, "ad03"}, {Qt::Key_Down, "rd22"},
                {Qt::Key_Down, "rd22"}, {Qt::Key_Up, "ad03"},   {Qt::Key_Up, "ad01"}, {Qt::Key_Up, "ad01"}};
    for (const auto& w : walk) {
        QTest::keyClick(p.search(), w.key);
        ASSERT_TRUE(p.markedMachine());
        EXPECT_EQ(p.markedMachine()->id, QString::fromUtf8(w.marked));
        // The mark has to show on the row's widget as well as in the picker's state, because the
        // keyboard focus stays in the search and cannot point it out.
        EXPECT_TRUE(find<QWidget>(QStringLiteral("logsheet.truck.pick.") + w.marked)->property("marked").toBool());
    }
    EXPECT_EQ(QApplication::focusWidget(), p.search());  // the search keeps the focus throughout
    // The walk ended on ad01, so one more Down marks ad03. Key_Enter is the keypad's key, which Qt
    // reports apart from Key_Return; both have to pick.
    QTest::keyClick(p.search(), Qt::Key_Down);
    QTest::keyClick(p.search(), Qt::Key_Enter);
    ASSERT_TRUE(answer_ && *answer_);
    EXPECT_EQ((*answer_)->id, QStringLiteral("ad03"));
}

// A mark kept while the list changes beneath it could let Return pick a machine the clerk did not
// choose, so any typing drops it. After "rd" the rows are rd22 and the tagged rd21, and the next
// Down starts again from the top on rd22.
TEST_F(MachinePickerTest, TypingMovesTheMarkBackToNothing) {
    MachinePicker& p = open(false);
    QTest::keyClick(p.search(), Qt::Key_Down);
    ASSERT_TRUE(p.markedMachine());
    type(QStringLiteral("rd"));
    EXPECT_FALSE(p.marked());
    QTest::keyClick(p.search(), Qt::Key_Return);  // nothing marked: nothing picked
    EXPECT_FALSE(answer_);
    QTest::keyClick(p.search(), Qt::Key_Down);
    QTest::keyClick(p.search(), Qt::Key_Return);
    ASSERT_TRUE(answer_ && *answer_);
    EXPECT_EQ((*answer_)->id, QStringLiteral("rd22"));
}

// Both ways out call back exactly as a pick does, but with an empty machine; the outer check
// proves the call came and the inner one that nothing was chosen.
TEST_F(MachinePickerTest, EscapeAndTheCloseButtonAnswerNothing) {
    for (const bool escape : {true, false}) {
        MachinePicker& p = open(false);
        if (escape) {
            QTest::keyClick(p.search(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(find<QWidget>("logsheet.truck.close"), Qt::LeftButton);
        }
        ASSERT_TRUE(answer_) << escape;
        EXPECT_FALSE(*answer_) << escape;
    }
}

// The tag stops the mouse as it stops the keyboard, and a tap on it leaves the picker open, so the
// same picker can still take the tap on rd22.
TEST_F(MachinePickerTest, ATaggedRowCannotBePickedAndAnUntaggedOneAnswersItsMachine) {
    open(false);
    QTest::mouseClick(find<QWidget>("logsheet.truck.pick.rd21"), Qt::LeftButton);
    EXPECT_FALSE(answer_);
    QTest::mouseClick(find<QWidget>("logsheet.truck.pick.rd22"), Qt::LeftButton);
    ASSERT_TRUE(answer_ && *answer_);
    EXPECT_EQ((*answer_)->fleetNo, QStringLiteral("NPIT-RD22"));
}

// With onPick set, a pick goes to that callback and the closing callback is not called. The mark
// survives the pick too, so a second Return reports ad01 again without another Down.
TEST_F(MachinePickerTest, WithAPickCallbackAPickDoesNotClose) {
    page_ = std::make_unique<test::ThemedWindow>(QSize(480, 560));
    QStringList picked;
    bool closed = false;
    auto* p = new MachinePicker({.list = {.choices = trucks(),
                                          .keyPrefix = QStringLiteral("logsheet.rollover"),
                                          .title = QStringLiteral("Rollover")},
                                 .onPick = [&](const Machine& m) { picked << m.id; }},
                                [&](std::optional<Machine>) { closed = true; }, &page_->window);
    p->resize(480, 560);
    p->show();
    settle();
    QTest::keyClick(p->search(), Qt::Key_Down);
    QTest::keyClick(p->search(), Qt::Key_Return);
    QTest::keyClick(p->search(), Qt::Key_Return);
    EXPECT_EQ(picked, (QStringList{"ad01", "ad01"}));
    EXPECT_FALSE(closed);
}

// ---- pick, then read -------------------------------------------------------------------

class PickThenReadTest : public test::LogsheetFixture {
public:
    std::unique_ptr<test::ThemedWindow> page_;
    QPointer<PickThenRead> picker_;
    std::optional<std::optional<MachineAndReading>> answer_;

    // With animations off a change of step is complete as soon as events are settled, so the tests
    // can look at the new step directly; the slide test turns them on again for itself. The
    // machines are served before open() so that the controller can find them by id.
    void SetUp() override {
        LogsheetFixture::SetUp();
        Motion::setAnimationsDisabled(true);
        serve(QList<Machine>{machineOf("ex01", "NPIT-EX01", MachineClass::excavator),
                             machineOf("ad01", "NPIT-AD01", MachineClass::adt),
                             machineOf("ad03", "NPIT-AD03", MachineClass::adt)});
    }
    // The picker works on the fixture's controller, so it is deleted, and then its page, before
    // the fixture itself is taken down. The animation switch is shared by the whole process and
    // has to be put back for the tests that follow.
    void TearDown() override {
        delete picker_;
        page_.reset();
        Motion::setAnimationsDisabled(false);
        LogsheetFixture::TearDown();
    }
    // Static, so that the openers' tests can build the same readings without this fixture. Both
    // times are stored in UTC although callers pass local ones, and the capture comes one minute
    // after the reading.
    static MachineMeterReading reading(const QString& id, const QString& machine, MeterKind kind, double value,
                                       const Instant& readAt, const QString& shiftId) {
        MachineMeterReading r;
        r.id = id;
        r.orgId = test::kOrg;
        r.siteId = test::kSite;
        r.shiftId = shiftId;
        r.machineId = machine;
        r.kind = kind;
        r.reading = value;
        r.source = MeterSource::typed;
        r.readAt = readAt.toUtc();
        r.capturedBy = test::kClerk;
        r.capturedAt = readAt.addSecs(60).toUtc();
        return r;
    }
    // AD01 opened on the day shift; AD03 closed last night at 4,512.5 and owes its opening.
    LogsheetController& sheet() {
        // A machine owes its opening when the current shift holds no opening for it. AD03's
        // reading is a closing from another shift, so it does not settle the debt, yet it still
        // gives the pad its last value to compare with.
        auto& c = open();
        c.readings = QList<MachineMeterReading>{
            reading("r1", "ad01", MeterKind::opening, 3100, L(2026, 3, 5, 6, 5), "shift-day"),
            reading("r2", "ad03", MeterKind::closing, 4512.5, L(2026, 3, 5, 5, 40), "shift-night-4")};
        c.bump();
        return c;
    }
    // Both machines must be known to the controller, since the lookups are dereferenced unchecked;
    // sheet() has to run first. Neither choice is in play or tagged, so the list has two rows and
    // no heading.
    PickThenRead& start(LogsheetController& c, bool askBlock, std::optional<Machine> initial = std::nullopt) {
        page_ = std::make_unique<test::ThemedWindow>(QSize(480, 620));
        answer_.reset();
        picker_ = new PickThenRead({.pick = {.choices = {choiceOf(*c.machine("ad01")), choiceOf(*c.machine("ad03"))},
                                             .emptyText = pickers::kNoLoadingUnit,
                                             .keyPrefix = QStringLiteral("logsheet.excavator"),
                                             .subtitle = QStringLiteral("NPIT"),
                                             .title = QStringLiteral("Change NPIT-EX01 to")},
                                    .askBlock = askBlock,
                                    .initialPick = std::move(initial)},
                                   false, c, [this](std::optional<MachineAndReading> a) { answer_ = std::move(a); },
                                   &page_->window, nowLocal());
        picker_->setGeometry(0, 0, 480, 620);
        picker_->show();
        settle();
        return *picker_;
    }
    // Looks the field up afresh at each call, so a test that goes to the pad and back does not
    // hold on to a pointer from an earlier step. The result is null when the picker shows no block
    // field.
    QLineEdit* blockEdit() const {
        auto* field = picker_->findChild<SuggestingField*>("logsheet.excavator.block.field");
        return field ? field->lineEdit() : nullptr;
    }
};

// AD01 already has its opening for the shift, so the pad is skipped and the pick itself is the
// answer. The block is unset because it was not asked for, which differs from the empty text of a
// field left blank.
TEST_F(PickThenReadTest, AMachineWithAnOpeningClosesAtOnceWithNoReading) {
    auto& c = sheet();
    PickThenRead& p = start(c, false);
    QTest::keyClick(p.list()->search(), Qt::Key_Down);
    QTest::keyClick(p.list()->search(), Qt::Key_Return);
    ASSERT_TRUE(answer_ && *answer_);
    EXPECT_EQ((*answer_)->machine.id, QStringLiteral("ad01"));
    EXPECT_EQ((*answer_)->block, std::nullopt);
    EXPECT_EQ((*answer_)->reading, std::nullopt);
}

// The same Down and Return as for AD01 now lead to the pad instead of an answer. The pad starts
// from the night's closing, 4512.5, and labels it by the hour that holds its time: read at 05:40,
// it shows 05:00 – 06:00. Return in the pad then saves and closes the whole picker.
TEST_F(PickThenReadTest, AMachineOwingItsOpeningGoesToThePadWithItsLastReading) {
    auto& c = sheet();
    PickThenRead& p = start(c, false);
    p.list()->setSearch(QStringLiteral("AD03"));
    settle();
    QTest::keyClick(p.list()->search(), Qt::Key_Down);
    QTest::keyClick(p.list()->search(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(p.picked());
    ASSERT_TRUE(p.reading());
    MeterPad* pad = p.reading()->pad();
    EXPECT_EQ(pad->model().args().fleetNo, QStringLiteral("NPIT-AD03"));
    EXPECT_EQ(pad->model().args().last, 4512.5);
    EXPECT_EQ(pad->model().args().lastLabel, QString::fromUtf8("05:00 – 06:00 · 05 Mar"));
    EXPECT_EQ(pad->model().args().shiftHours, 12);
    EXPECT_EQ(QApplication::focusWidget(), pad->readout()->lineEdit());
    // Typed with a blank between thousands and a comma for the decimals, which the pad has to read
    // as 4513.5. That is one hour above the last reading, and saving is allowed.
    QTest::keyClicks(pad->readout()->lineEdit(), QStringLiteral("4 513,5"));
    settle();
    ASSERT_TRUE(pad->model().canSave()) << pad->saveText().toStdString();
    QTest::keyClick(pad->readout()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(answer_ && *answer_);
    EXPECT_EQ((*answer_)->machine.fleetNo, QStringLiteral("NPIT-AD03"));
    ASSERT_TRUE((*answer_)->reading);
    EXPECT_EQ((*answer_)->reading->value, 4513.5);
    EXPECT_EQ((*answer_)->reading->source(), MeterSource::typed);
}

// The field keeps its raw text, blanks included, while the clerk moves between the steps; trimming
// happens once, when the answer is made. The list is not kept in the same way: after Back its
// search is empty and both machines show again, so p.list() has to be asked for anew.
TEST_F(PickThenReadTest, TheBlockTextIsKeptAcrossBackAndReturnedTrimmed) {
    auto& c = sheet();
    PickThenRead& p = start(c, true);
    ASSERT_TRUE(blockEdit());
    EXPECT_EQ(blockEdit()->placeholderText(), QStringLiteral("Where it is loading, e.g. B1"));
    QTest::keyClicks(blockEdit(), QStringLiteral("  B4 "));
    p.list()->setSearch(QStringLiteral("ad03"));
    settle();
    p.pickMachine(*c.machine("ad03"));
    settle();
    ASSERT_TRUE(p.reading());
    EXPECT_EQ(blockEdit()->text(), QStringLiteral("  B4 "));  // the pad shows the same field
    p.back();
    settle();
    EXPECT_FALSE(p.picked());
    ASSERT_TRUE(p.list());
    EXPECT_EQ(p.list()->search()->text(), QString());  // a fresh list
    EXPECT_EQ(p.list()->rows().size(), 2);
    EXPECT_EQ(blockEdit()->text(), QStringLiteral("  B4 "));
    p.pickMachine(*c.machine("ad01"));  // already opened: answers at once
    ASSERT_TRUE(answer_ && *answer_);
    EXPECT_EQ((*answer_)->block, QStringLiteral("B4"));
    EXPECT_EQ((*answer_)->reading, std::nullopt);
}

// Not having read the meter still picks the machine: the answer is there and only its reading is
// unset, unlike a dismissed pad, which answers nothing at all. The block was asked for and left
// blank, so it is a set, empty text and not an unset value.
TEST_F(PickThenReadTest, AnEmptyBlockIsEmptyTextAndNotReadYetAnswersNoReading) {
    auto& c = sheet();
    PickThenRead& p = start(c, true);
    p.pickMachine(*c.machine("ad03"));
    settle();
    ASSERT_TRUE(p.reading());
    p.reading()->pad()->notReadYet();
    ASSERT_TRUE(answer_ && *answer_);
    EXPECT_EQ((*answer_)->machine.id, QStringLiteral("ad03"));
    EXPECT_EQ((*answer_)->block, QString(""));
    EXPECT_EQ((*answer_)->reading, std::nullopt);
}

TEST_F(PickThenReadTest, InitialPickGoesToThePadOnlyWhenTheOpeningIsOwed) {
    auto& c = sheet();
    PickThenRead& owed = start(c, true, c.machine("ad03"));
    EXPECT_TRUE(owed.picked());
    EXPECT_TRUE(owed.reading());
    // Cancel on the pad closes the whole picker with no answer.
    owed.reading()->pad()->dismiss();
    ASSERT_TRUE(answer_);
    EXPECT_FALSE(*answer_);

    // This start destroys the first picker, so owed is dead from here on. A machine that already
    // has its opening is not answered by itself when it comes as the initial pick: the list opens
    // and the clerk still has to choose.
    PickThenRead& opened = start(c, true, c.machine("ad01"));
    EXPECT_FALSE(opened.picked());
    EXPECT_TRUE(opened.list());
    EXPECT_FALSE(opened.reading());
}

// Overrides the switch from SetUp, since the slide is the subject here. The positions are read
// straight after pickMachine() and back(), before any events run, because the animation would
// otherwise already have moved the steps.
TEST_F(PickThenReadTest, TheStepsSwapWithASlideOf260ms) {
    Motion::setAnimationsDisabled(false);
    auto& c = sheet();
    PickThenRead& p = start(c, false);
    p.pickMachine(*c.machine("ad03"));
    EXPECT_TRUE(p.swapping());
    QWidget* pad = p.reading();
    ASSERT_TRUE(pad);
    EXPECT_GT(pad->x(), 0);  // coming in from the right
    EXPECT_TRUE(test::waitFor([&] { return !p.swapping(); }));
    // The outgoing step is released only when the swap ends, and its deferred deletion has to be
    // delivered before list() can be seen to be gone.
    settle();
    EXPECT_EQ(pad->x(), 0);
    EXPECT_FALSE(p.list());  // the list went once the swap ended
    p.back();
    EXPECT_TRUE(p.swapping());
    ASSERT_TRUE(p.list());
    EXPECT_LT(p.list()->x(), 0);  // back: from the left
    EXPECT_TRUE(test::waitFor([&] { return !p.swapping(); }));
}

// ---- the material picker ---------------------------------------------------------------

Material mat(const QString& id, MaterialKind kind, const QString& name, std::optional<QString> description = {}) {
    // The kind and description are set over whatever materialOf() supplies, so each test states
    // the two things that sections and search depend on.
    Material m = test::materialOf(id, name);
    m.kind = kind;
    m.description = std::move(description);
    return m;
}

class MaterialPickerTest : public ::testing::Test {
public:
    std::unique_ptr<test::ThemedWindow> page_;
    QPointer<MaterialPicker> picker_;
    std::optional<std::optional<Material>> answer_;

    // As in the machine picker's fixture, replacing page_ removes the earlier picker before
    // answer_ is cleared. The streams are material ids, while the current material is passed
    // whole.
    MaterialPicker& open(QList<Material> list, QSet<QString> streams = {}, std::optional<Material> current = {}) {
        page_ = std::make_unique<test::ThemedWindow>(QSize(420, 700));
        answer_.reset();
        picker_ = new MaterialPicker({std::move(list), std::move(streams), std::move(current)},
                                     [this](std::optional<Material> m) { answer_ = m; }, &page_->window);
        picker_->resize(420, 700);
        picker_->show();
        settle();
        return *picker_;
    }
    // Numbers run from 1, odd ones coal and even ones waste. With nine of them "material 9" fits a
    // single name; from nineteen on it would also fit "Material 19".
    static QList<Material> many(int n) {
        QList<Material> out;
        for (int i = 1; i <= n; ++i)
            out << mat(QStringLiteral("m%1").arg(i), i % 2 ? MaterialKind::coal : MaterialKind::waste,
                       QStringLiteral("Material %1").arg(i));
        return out;
    }
};

// Eight materials give no search field at all, so searchField() is null rather than hidden. The
// single match is odd and thus coal, so the Waste section disappears and one section remains.
TEST_F(MaterialPickerTest, ASearchShowsAtNineMaterialsNotEight) {
    EXPECT_FALSE(open(many(8)).searchField());
    MaterialPicker& p = open(many(9));
    ASSERT_TRUE(p.searchField());
    EXPECT_NE(QApplication::focusWidget(), p.searchField()->lineEdit());  // not focused on open
    QTest::keyClicks(p.searchField()->lineEdit(), QStringLiteral(" material 9 "));
    settle();
    ASSERT_EQ(p.sections().size(), 1);
    EXPECT_EQ(p.sections()[0].materials.size(), 1);
    // The x goes in behind the trailing blank typed before, so the text is now " material 9 x".
    // The outer blank is trimmed for the sentence, while the inner ones stay.
    QTest::keyClicks(p.searchField()->lineEdit(), QStringLiteral("x"));
    settle();
    EXPECT_EQ(p.emptyLine(), QStringLiteral("No material matches \"material 9 x\"."));
}

// c2 moves out of Coal into the streams, which leaves c1 under Coal and w1 under Waste: three
// sections. The tick is a child of the row it belongs to, so it is looked for inside each row;
// finding it under c1 and not under w1 shows that it follows the current material.
TEST_F(MaterialPickerTest, StreamsComeFirstTheCurrentOneIsTickedAndATapAnswers) {
    const QList<Material> list{mat("c1", MaterialKind::coal, "Seam 2", QStringLiteral("Run of mine")),
                               mat("w1", MaterialKind::waste, "Overburden"),
                               mat("c2", MaterialKind::coal, "Seam 4")};
    MaterialPicker& p = open(list, {"c2"}, list[0]);
    ASSERT_EQ(p.sections().size(), 3);
    EXPECT_EQ(p.sections()[0].heading, QStringLiteral("STREAMS TODAY"));
    EXPECT_EQ(p.sections()[0].materials[0].id, QStringLiteral("c2"));
    auto* current = p.findChild<QWidget*>("logsheet.material.pick.c1");
    ASSERT_TRUE(current);
    EXPECT_TRUE(current->findChild<QWidget*>("logsheet.material.current"));
    EXPECT_FALSE(p.findChild<QWidget*>("logsheet.material.pick.w1")->findChild<QWidget*>("logsheet.material.current"));
    QTest::mouseClick(p.findChild<QWidget*>("logsheet.material.pick.w1"), Qt::LeftButton);
    ASSERT_TRUE(answer_ && *answer_);
    EXPECT_EQ((*answer_)->id, QStringLiteral("w1"));
}

// ---- truck choices from the controller ------------------------------------------------

class TruckChoices : public test::LogsheetFixture {};

// DT02 works under EX02, DT04 already under EX01, and DT01 and DT03 are idle, of which only DT03
// has an opening. That gives one truck for each outcome: a note naming the other unit, left out, a
// note on the missing opening, and no note.
TEST_F(TruckChoices, TrucksUnderOtherUnitsAreInPlayAndFreeOnesSayWhenTheyOweAnOpening) {
    serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator),
                         machineOf("ex02", "EX02", MachineClass::excavator), machineOf("dt01", "DT01", MachineClass::adt),
                         machineOf("dt02", "DT02", MachineClass::adt), machineOf("dt03", "DT03", MachineClass::adt),
                         machineOf("dt04", "DT04", MachineClass::adt)});
    serve(QList<LogsheetLine>{line("line-2", "shift-day", L(2026, 3, 5, 10), "ex02", "dt02"),
                              line("line-3", "shift-day", L(2026, 3, 5, 10), "ex01", "dt04")});
    auto& c = open();
    // Both lines stand at 10:00, and the controller is moved to that hour before the choices are
    // built, so "this hour" in the notes means the hour of these lines.
    c.goToHour(L(2026, 3, 5, 10));
    MachineMeterReading opened;
    opened.id = "r1";
    opened.orgId = test::kOrg;
    opened.siteId = test::kSite;
    opened.shiftId = "shift-day";
    opened.machineId = "dt03";
    opened.kind = MeterKind::opening;
    opened.reading = 100;
    opened.readAt = L(2026, 3, 5, 6).toUtc();
    opened.capturedAt = opened.readAt;
    c.readings = QList<MachineMeterReading>{opened};
    c.bump();
    // Keyed by id because each truck is checked for itself; the order of the choices is lost here
    // and is not part of this test.
    QHash<QString, MachineChoice> byId;
    for (const MachineChoice& ch : truckChoicesFor(c, "ex01")) byId.insert(ch.machine.id, ch);
    EXPECT_FALSE(byId.contains("dt04"));  // already under EX01
    ASSERT_TRUE(byId.contains("dt02"));
    EXPECT_TRUE(byId["dt02"].inPlay);
    // DT02 has no opening either, but the note about the unit it works under takes precedence over
    // the one about the missing opening.
    EXPECT_EQ(byId["dt02"].note, QStringLiteral("Under EX02 this hour"));
    EXPECT_FALSE(byId["dt01"].inPlay);
    EXPECT_EQ(byId["dt01"].note, QStringLiteral("No opening hours"));
    EXPECT_EQ(byId["dt03"].note, std::nullopt);
    // Being in play or owing an opening is a remark and not an obstacle: without a tag all of
    // these trucks remain pickable.
    for (const auto& ch : byId) EXPECT_EQ(ch.tag, std::nullopt);
    EXPECT_FALSE(byId.contains("ex02"));  // haulers only
}


// ---- the openers: dialogs on the desktop, sheets elsewhere, and pictures ----------------

class PickerOpenersTest : public test::LogsheetFixture {
public:
    std::unique_ptr<test::ThemedWindow> page_;

    void SetUp() override {
        LogsheetFixture::SetUp();
        Motion::setAnimationsDisabled(true);
        Machine ad03 = machineOf("ad03", "NPIT-AD03", MachineClass::adt);
        ad03.make = QStringLiteral("Bell");
        ad03.model = QStringLiteral("B60E");
        serve(QList<Machine>{machineOf("ex01", "NPIT-EX01", MachineClass::excavator),
                             machineOf("ex02", "NPIT-EX02", MachineClass::excavator),
                             machineOf("ad01", "NPIT-AD01", MachineClass::adt),
                             machineOf("ad02", "NPIT-AD02", MachineClass::adt), ad03,
                             machineOf("rd21", "NPIT-RD21", MachineClass::rdt)});
    }
    // Overlays are dismissed while their window still exists, and the window goes before the
    // fixture whose controller the pickers use. Theme and animation switch apply to the whole
    // application, so both are put back for later tests.
    void TearDown() override {
        closeAll();
        page_.reset();
        AppTheme::applyToApplication(Brightness::light);
        Motion::setAnimationsDisabled(false);
        LogsheetFixture::TearDown();
    }
    // Dismisses from the top down, as layers may lie over one another. The drain lets each
    // dismissal finish before the next topmost layer is asked for, and the loop does nothing when
    // no page has been made yet.
    void closeAll() {
        while (page_) {
            OverlayLayer* layer = OverlayLayer::topmost(&page_->window);
            if (!layer) break;
            layer->dismiss();
            drain();
        }
    }
    // Clears the old page's overlays first, then sets the application's theme before the new
    // window is built, so that its widgets start out with the right looks.
    void show(QSize size, Brightness b = Brightness::light) {
        closeAll();
        AppTheme::applyToApplication(b);
        page_ = std::make_unique<test::ThemedWindow>(size, b);
        drain();
    }
    LogsheetController& sheet() {
        auto& c = open();
        c.readings = QList<MachineMeterReading>{
            PickThenReadTest::reading("r1", "ad01", MeterKind::opening, 3100, L(2026, 3, 5, 6, 5), "shift-day"),
            PickThenReadTest::reading("r2", "ad03", MeterKind::closing, 4512.5, L(2026, 3, 5, 5, 40),
                                      "shift-night-4")};
        c.bump();
        return c;
    }
    // One choice of each sort: in play with a note, in play and tagged, idle with its opening
    // owed, and idle with nothing to say. The order they are given in does not matter, since the
    // picker sorts them.
    QList<MachineChoice> choices(LogsheetController& c) {
        return {choiceOf(*c.machine("ad01"), true, std::nullopt, QStringLiteral("Under NPIT-EX02 this hour")),
                choiceOf(*c.machine("ad02"), true, QStringLiteral("Down")),
                choiceOf(*c.machine("ad03"), false, std::nullopt, QStringLiteral("No opening hours")),
                choiceOf(*c.machine("rd21"))};
    }
    // The key prefix leads the object names the tests look for, such as "logsheet.truck.close".
    // The two headings replace the standard ones, so a truck picker speaks of hauling and not of
    // working.
    PickMachineArgs truckArgs(LogsheetController& c) {
        return {.choices = choices(c),
                .emptyText = pickers::kTrucksEmpty,
                .keyPrefix = QStringLiteral("logsheet.truck"),
                .subtitle = QString::fromUtf8("NPIT · 10:00 – 11:00"),
                .title = QStringLiteral("Add a truck under NPIT-EX01"),
                .inPlayHeading = QStringLiteral("Already hauling this hour"),
                .restHeading = QStringLiteral("Free this hour")};
    }
    // Searches from the window, because the opener builds the picker inside an overlay and hands
    // the caller a future, not the widget.
    template <class W = QWidget>
    W* find(const QString& key) const {
        return page_->window.findChild<W*>(key);
    }
    static void drain() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

TEST_F(PickerOpenersTest, OnTheDesktopADialogBoxElsewhereASheetOfTheWindowsHeight) {
    auto& c = sheet();
    const struct {
        QSize window;
        bool read;
        QSize box;  // a dialog box, or none for a sheet
        int sheetHeight;
    } cases[] = {
        {{1440, 900}, false, {480, 560}, 0},
        {{1440, 900}, true, {480, 620}, 0},
        {{1024, 768}, false, {}, int(768 * 0.72)},
        {{420, 860}, true, {}, int(860 * 0.86)},
    };
    for (const auto& k : cases) {
        show(k.window);
        if (k.read) {
            (void)logsheet_pickers::pickMachineAndHours(&page_->window, c, {.pick = truckArgs(c)}, nowLocal());
        } else {
            (void)logsheet_pickers::pickMachine(&page_->window, truckArgs(c));
        }
        drain();
        // Both openers begin with the same machine picker under the same key, since no initial
        // pick is given, so one lookup serves either case.
        auto* picker = dynamic_cast<MachinePicker*>(find<QWidget>("logsheet.truck.picker"));
        ASSERT_TRUE(picker) << k.window.width();
        OverlayLayer* layer = OverlayLayer::topmost(&page_->window);
        ASSERT_TRUE(layer);
        const QRect shown = layer->content()->geometry();
        if (k.box.isValid()) {
            EXPECT_EQ(shown.size(), k.box) << k.window.width();
            EXPECT_TRUE(find<QWidget>("logsheet.truck.close")) << k.window.width();
            EXPECT_EQ(QApplication::focusWidget(), picker->search()) << k.window.width();
        } else {
            EXPECT_EQ(shown.height(), k.sheetHeight) << k.window.width();
            // QRect::bottom() is the last row inside the rectangle, one less than top plus height,
            // so this says that the sheet sits flush on the window's lower edge.
            EXPECT_EQ(shown.bottom(), k.window.height() - 1) << k.window.width();
            EXPECT_FALSE(find<QWidget>("logsheet.truck.close")) << k.window.width();
            EXPECT_NE(QApplication::focusWidget(), picker->search()) << k.window.width();
        }
    }
}

// Each opener returns a future that finishes once its picker has closed. The search is reached
// through the focus, which works because a window this wide gets a dialog; typing "rd" leaves RD21
// alone, so one Down marks it.
TEST_F(PickerOpenersTest, AnswersComeBackThroughTheFutureAndClosingAnswersNothing) {
    auto& c = sheet();
    show({1440, 900});
    auto picked = logsheet_pickers::pickMachine(&page_->window, truckArgs(c));
    drain();
    auto* search = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(search);
    QTest::keyClicks(search, QStringLiteral("rd"));
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Return);
    drain();
    // The finished check comes first because result() on an unfinished QFuture waits, and in a
    // test that would hang instead of fail.
    ASSERT_TRUE(picked.isFinished());
    ASSERT_TRUE(picked.result());
    EXPECT_EQ(picked.result()->id, QStringLiteral("rd21"));
    EXPECT_FALSE(OverlayLayer::topmost(&page_->window));

    auto closed = logsheet_pickers::pickExcavator(&page_->window, {choiceOf(*c.machine("ex01"))},
                                                  QStringLiteral("Which loading unit stood?"));
    drain();
    EXPECT_TRUE(find<QWidget>("logsheet.excavator.picker"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    drain();
    ASSERT_TRUE(closed.isFinished());
    EXPECT_FALSE(closed.result());
    EXPECT_FALSE(OverlayLayer::topmost(&page_->window));

    // Two materials are too few for a search field, so the picker is closed by its button here; an
    // empty result means nothing was chosen.
    auto material = logsheet_pickers::pickMaterial(
        &page_->window, {{test::materialOf("mat-coal", "Coal"), test::materialOf("mat-w", "Waste")}, {}, {}});
    drain();
    QTest::mouseClick(find<QWidget>("logsheet.material.close"), Qt::LeftButton);
    drain();
    ASSERT_TRUE(material.isFinished());
    EXPECT_FALSE(material.result());
}

// Four pictures for each of three window sizes in two themes, 24 in all. Size and theme are part
// of each file name, so no picture overwrites another, and show() starts a fresh page before each
// so that the pickers do not pile up.
TEST_F(PickerOpenersTest, PicturesOfThePickersInBothFormsLightAndDark) {
    auto& c = sheet();
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        const QString theme = b == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        for (const QSize size : {QSize(1440, 900), QSize(1024, 768), QSize(420, 860)}) {
            const QString at = QStringLiteral("%1x%2_%3").arg(size.width()).arg(size.height()).arg(theme);
            show(size, b);
            (void)logsheet_pickers::pickMachine(&page_->window, truckArgs(c));
            drain();
            page_->grab(QStringLiteral("picker_machine_%1.png").arg(at));

            show(size, b);
            (void)logsheet_pickers::pickMachineAndHours(
                &page_->window, c,
                {.pick = {.choices = {choiceOf(*c.machine("ex02")), choiceOf(*c.machine("ex01"), true)},
                          .emptyText = pickers::kNoLoadingUnit,
                          .keyPrefix = QStringLiteral("logsheet.excavator"),
                          .subtitle = QStringLiteral("NPIT"),
                          .title = QStringLiteral("Start a loading unit")},
                 .askBlock = true},
                nowLocal());
            drain();
            page_->grab(QStringLiteral("picker_read_list_%1.png").arg(at));

            // AD03 owes its opening, so as the initial pick it takes the picker straight to the
            // pad, and the picture shows the second step without any clicks.
            show(size, b);
            (void)logsheet_pickers::pickMachineAndHours(&page_->window, c,
                                                        {.pick = truckArgs(c), .initialPick = c.machine("ad03")},
                                                        nowLocal());
            drain();
            page_->grab(QStringLiteral("picker_read_pad_%1.png").arg(at));

            show(size, b);
            QList<Material> materials;
            const char* names[] = {"Coal seam 2", "Coal seam 4", "Overburden", "Interburden", "Topsoil",
                                   "Parting",     "Rehandle ROM", "Discard",   "Sandstone"};
            // Nine entries are one more than the list allows without a search, so the picture
            // includes the search field. Indices 0 and 1 are coal, 6 is rehandle and the rest
            // waste; with m2 as a stream, all four sections show.
            for (int i = 0; i < 9; ++i) {
                Material m = test::materialOf(QStringLiteral("m%1").arg(i), QString::fromUtf8(names[i]), i, 12 + i);
                m.kind = i < 2 ? MaterialKind::coal : i == 6 ? MaterialKind::rehandle : MaterialKind::waste;
                if (i == 0) m.description = QStringLiteral("Run of mine, lower bench");
                materials << m;
            }
            (void)logsheet_pickers::pickMaterial(&page_->window, {materials, {"m2"}, materials[0]});
            drain();
            page_->grab(QStringLiteral("picker_material_%1.png").arg(at));
        }
    }
}

// Every picker, in a dialog and in a sheet, light and dark, holds no style
// sheet of its own once shown: its rows' tiles, its scroll and its search's
// clear button take their looks from the theme.
TEST_F(PickerOpenersTest, ThePickersHoldNoStyleSheetOfTheirOwn) {
    auto& c = sheet();
    const QList<Material> materials{test::materialOf("mat-coal", "Coal"), test::materialOf("mat-w", "Waste")};
    // Each opener is wrapped in a function that takes the window, because show() replaces the
    // window for every round. They capture the controller and the materials by reference, which
    // holds as both outlive the loop.
    const struct {
        const char* name;
        std::function<void(QWidget*)> open;
    } pickers[] = {
        {"trucks", [&](QWidget* w) { (void)logsheet_pickers::pickMachine(w, truckArgs(c)); }},
        {"truck and its reading",
         [&](QWidget* w) {
             (void)logsheet_pickers::pickMachineAndHours(w, c, {.pick = truckArgs(c), .initialPick = c.machine("ad03")},
                                                        nowLocal());
         }},
        {"loading units",
         [&](QWidget* w) {
             (void)logsheet_pickers::pickExcavator(w, {choiceOf(*c.machine("ex01"))},
                                                   QStringLiteral("Which loading unit stood?"));
         }},
        {"materials", [&](QWidget* w) { (void)logsheet_pickers::pickMaterial(w, {materials, {}, materials[0]}); }},
    };
    for (const auto& picker : pickers) {
        // Two pairings rather than all four: the wide window gives the dialog in light and the
        // narrow one the sheet in dark, so each form and each theme is met once per picker.
        for (const auto& [size, b] : {std::pair{QSize(1440, 900), Brightness::light},
                                      std::pair{QSize(420, 860), Brightness::dark}}) {
            SCOPED_TRACE(std::string(picker.name) + " at " + std::to_string(size.width()));
            show(size, b);
            picker.open(&page_->window);
            drain();
            OverlayLayer* layer = OverlayLayer::topmost(&page_->window);
            ASSERT_TRUE(layer);
            // Looks at the layer's content, not at the layer around it, and on failure prints the
            // sheets it found, one to a line.
            EXPECT_TRUE(test::ownSheets(layer->content()).isEmpty())
                << test::ownSheets(layer->content()).join(u'\n').toStdString();
        }
    }
}

}  // namespace
}  // namespace qrd
