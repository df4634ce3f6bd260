// The meter pad's rules without a widget: figure parsing, the Save label and
// whether Save is allowed in each mode, the answer of each mode, the opening
// block's notes, the not-kept line, and the pad's edge cases.
#include "app/modules/logsheet/views/meter_pad_model.h"

#include <gtest/gtest.h>

#include <functional>

namespace qrd {
namespace {

// A fixed instant passed to every pad, so nothing the model works out from the time depends on
// when the tests run.
const Instant kNow = Instant::utc(2026, 3, 2, 17, 30);

// Builds the arguments for a closing pad. The two defaults together stand for an owed opening: no
// figure and no source. A source of not_read without a figure is a different state, an opening
// that was filed as unreadable, and the note tests rely on telling the two apart.
MeterPadArgs closing(std::optional<double> opening = std::nullopt,
                     std::optional<MeterSource> source = std::nullopt) {
    MeterPadArgs a;
    a.face = MeterFace::closing;
    a.fleetNo = QStringLiteral("NPIT-AD03");
    // This class asks for no service, so the tests that need one set another machine class on the
    // returned arguments.
    a.machineClass = MachineClass::adt;
    a.opening = opening;
    a.openingSource = source;
    return a;
}

// Builds the arguments for an opening pad. The last reading becomes the pad's start text, so a
// model made from this already holds a figure that can be saved before anything is typed.
MeterPadArgs openingPad(std::optional<double> last) {
    MeterPadArgs a;
    a.face = MeterFace::opening;
    a.fleetNo = QStringLiteral("NPIT-EX01");
    a.machineClass = MachineClass::excavator;
    a.last = last;
    return a;
}

TEST(MeterPadParse, ReadsThousandsAndDecimalCommasAndRefusesTheRest) {
    // Spaces are dropped. A comma followed by three digits groups thousands, so "1,234" is 1234,
    // while a shorter last group holds decimals: "12,34" is 12.34 and "1,234,56" is 1234.56. A
    // comma after a point is refused rather than guessed at, as "1.234,5" shows.
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"12,345.6", 12345.6}, {"12 345,6", 12345.6}, {"12345,6", 12345.6}, {"1,234,56", 1234.56},
        {"12,34", 12.34},      {"1,234", 1234},       {"1.234,5", std::nullopt}, {"", std::nullopt},
        {"   ", std::nullopt}, {"1234.5", 1234.5},    {" 1 234 ", 1234},     {"12..5", std::nullopt},
        {"abc", std::nullopt}, {"0", 0},               {".5", 0.5},
    };
    for (const auto& c : cases) {
        const auto got = meter_pad::parse(QString::fromUtf8(c.text));
        // This must be an ASSERT, because the comparison below dereferences both optionals. It
        // ends the test at the first row where one side has a figure and the other has none.
        ASSERT_EQ(got.has_value(), c.value.has_value()) << c.text;
        if (c.value) {
            EXPECT_DOUBLE_EQ(*got, *c.value) << c.text;
        }
    }
}

// Every row of the Save label's table, with whether Save is allowed.
TEST(MeterPadSave, LabelAndPermissionFollowTheTableInEachMode) {
    using Setup = std::function<MeterPadModel()>;
    // Where a row lacks several things at once, its label shows which one is asked for first. With
    // a meter break that has neither the old figure nor a reason, the figure comes first.
    const struct {
        const char* name;
        // Each row builds its own model through a function, because the order of the calls matters
        // and no state may pass from one row to the next.
        Setup make;
        const char* label;
        bool canSave;
    } cases[] = {
        {"owed opening declared unreadable without a reason",
         [] {
             // The reading alone would be enough here. What blocks the save is declaring the
             // opening unreadable, which needs a reason of its own.
             MeterPadModel m(closing(), kNow);
             m.setReading("1,210");
             m.toggleOpeningUnread();
             return m;
         },
         "Say why the opening could not be read", false},
        {"corrected opening without a reason",
         [] {
             // A typed opening brings no ready reason when it is changed, unlike a carried one.
             // The reading itself is fine: 1,200 is 10 h above the corrected 1,190.
             MeterPadModel m(closing(1200, MeterSource::typed), kNow);
             m.setOpening("1,190.0");
             m.setReading("1,200");
             return m;
         },
         "Say why the opening is changing", false},
        {"meter break without the old meter's reading",
         [] {
             // The reading is entered before the switch to a meter break and is kept as the new
             // meter's figure. The old meter's final reading goes in separately through setPrior.
             MeterPadModel m(openingPad(5000), kNow);
             m.setReading("100");
             m.toggleBreak();
             return m;
         },
         "Enter the old meter's final reading", false},
        {"meter break without a reason",
         [] {
             MeterPadModel m(openingPad(5000), kNow);
             m.setReading("100");
             m.toggleBreak();
             m.setPrior("5,010");
             return m;
         },
         "Add a reason to save", false},
        {"meter break complete",
         [] {
             MeterPadModel m(openingPad(5000), kNow);
             m.setReading("100");
             m.toggleBreak();
             m.setPrior("5,010");
             m.setReason("Meter swapped by the workshop");
             return m;
         },
         "Save 100.0 on the new meter", true},
        {"can't be read with a reason",
         [] {
             // No figure is typed at all; in this mode the reason is the only thing needed.
             MeterPadModel m(closing(1200, MeterSource::typed), kNow);
             m.toggleCantRead();
             m.setReason("Dial cracked");
             return m;
         },
         "Save - the meter cannot be read", true},
        {"can't be read without a reason",
         [] {
             MeterPadModel m(closing(1200, MeterSource::typed), kNow);
             m.toggleCantRead();
             return m;
         },
         "Add a reason to save", false},
        {"nothing readable typed",
         [] {
             // The text is not empty, but the parser refuses it, so the pad treats it like a
             // missing reading.
             MeterPadModel m(closing(1200, MeterSource::typed), kNow);
             m.setReading("1.234,5");
             return m;
         },
         "Enter a reading", false},
        {"a reason required and not given",
         [] {
             // 1,210 is 10 h above the opening and would save without a reason, as the plain
             // figure row shows. Only the requireReason flag holds it back.
             auto a = closing(1200, MeterSource::typed);
             a.requireReason = true;
             MeterPadModel m(a, kNow);
             m.setReading("1,210");
             return m;
         },
         "Add a reason to save", false},
        {"a verdict that asks for a reason, not given",
         [] {
             // 1,195 lies 5 h below the opening of 1,200, and that verdict cannot be saved without
             // a reason.
             MeterPadModel m(closing(1200, MeterSource::typed), kNow);
             m.setReading("1,195");
             return m;
         },
         "Add a reason to save", false},
        {"a refused figure with a reason",
         [] {
             // The same figure as the row above, now with a reason. The reason lifts the block,
             // but the label still states the objection.
             MeterPadModel m(closing(1200, MeterSource::typed), kNow);
             m.setReading("1,195");
             m.setReason("Clock ran back after the battery change");
             return m;
         },
         "Save anyway - Below the opening, 1,200.0", true},
        {"a warning",
         [] {
             // 1212.5 less 1200 is 12.5 h, half an hour more than the shift. A warning changes the
             // label but asks for no reason, so the pad can be saved at once.
             MeterPadModel m(closing(1200, MeterSource::typed), kNow);
             m.setReading("1212.5");
             return m;
         },
         "Save anyway - 12.5 h in a 12 h shift", true},
        {"the untouched last reading",
         [] { return MeterPadModel(openingPad(12345.6), kNow); },
         "Same as last closing - 12,345.6", true},
        {"a plain figure",
         [] {
             MeterPadModel m(closing(1200, MeterSource::typed), kNow);
             m.setReading("1210");
             return m;
         },
         "Save 1,210.0", true},
    };
    for (const auto& c : cases) {
        const MeterPadModel m = c.make();
        EXPECT_EQ(m.saveLabel(), QString::fromUtf8(c.label)) << c.name;
        EXPECT_EQ(m.canSave(), c.canSave) << c.name;
        // submit() has to agree with canSave() in both directions: a blocked pad gives no result,
        // and an allowed one always gives one.
        EXPECT_EQ(m.submit().has_value(), c.canSave) << c.name;
    }
}

TEST(MeterPadSave, EachModeAnswersItsOwnResult) {
    {  // meter break: the new meter's figure with the old meter's final reading
        MeterPadModel m(openingPad(5000), kNow);
        m.setReading("100");
        m.setOperator("  T. Moyo ");
        m.toggleBreak();
        m.setPrior("5,010");
        m.setReason(" Meter swapped ");
        // Comparing the whole result also catches fields that should have stayed unset, such as a
        // nested opening. The operator and the reason are expected without their outer spaces, and
        // the operator is kept although a meter break hides that field.
        MeterReadingResult want;
        want.value = 100;
        want.reason = QStringLiteral("Meter swapped");
        want.meterBreak = true;
        want.priorMeterHours = 5010;
        want.operatorName = QStringLiteral("T. Moyo");
        EXPECT_EQ(*m.submit(), want);
    }
    {  // can't be read: a typed figure is ignored
        MeterPadModel m(closing(1200, MeterSource::typed), kNow);
        // The figure stays in the pad's text, but the result must not carry it, or a meter
        // declared unreadable would be filed with a value.
        m.setReading("1210");
        m.toggleCantRead();
        m.setReason("Dial fogged");
        const auto r = m.submit();
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->value);
        EXPECT_TRUE(r->notRead);
        EXPECT_EQ(r->source(), MeterSource::not_read);
        EXPECT_EQ(r->reason, QStringLiteral("Dial fogged"));
    }
    {  // a closing with an owed opening typed: the opening comes with it
        auto a = closing();
        // A dozer's closing asks for a service, so this one pad can check both the service and the
        // nested opening.
        a.machineClass = MachineClass::dozer;
        MeterPadModel m(a, kNow);
        m.setOpening("2,000");
        m.setReading("2,009.5");
        m.setService("Push over OB for muck pile");
        const auto r = m.submit();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->value, 2009.5);
        EXPECT_EQ(r->service, QStringLiteral("Push over OB for muck pile"));
        EXPECT_EQ(r->source(), MeterSource::typed);
        ASSERT_TRUE(r->opening);
        // An owed opening typed now replaces nothing on record, so its result holds the value
        // alone, with no reason and no correction text.
        MeterReadingResult opening;
        opening.value = 2000;
        EXPECT_EQ(*r->opening, opening);
    }
    {  // a corrected opening carries its reason
        // A carried opening comes with a reason already filled in, so the correction passes
        // without setOpeningReason. 1,201 is 11 h above the new 1,190, which stays within the
        // shift and raises no warning.
        MeterPadModel m(closing(1200, MeterSource::carried), kNow);
        m.setOpening("1,190");
        m.setReading("1,201");
        const auto r = m.submit();
        // The check stops at an empty result before it looks at the nested opening, so the lines
        // below can dereference both.
        ASSERT_TRUE(r && r->opening);
        EXPECT_EQ(r->opening->value, 1190);
        EXPECT_EQ(r->opening->reason, QStringLiteral("The opening was carried, not read at the machine"));
        EXPECT_FALSE(r->opening->notRead);
    }
    {  // the untouched last reading is carried
        const auto r = MeterPadModel(openingPad(12345.6), kNow).submit();
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->carried);
        EXPECT_EQ(r->source(), MeterSource::carried);
        EXPECT_FALSE(r->opening);
    }
}

// Editing a filed opening: the figure on record is not a carried reading.
TEST(MeterPadSave, TheOpeningOnRecordIsFiledAsTypedNotCarried) {
    auto a = openingPad(1200);
    // With this flag the figure in last is the opening being edited. The start text is the same as
    // on any opening pad, but leaving it untouched must give a typed result and the plain Save
    // label, not "Same as last closing".
    a.lastIsOpening = true;
    const MeterPadModel m(a, kNow);
    EXPECT_EQ(m.reading(), QStringLiteral("1,200.0"));
    EXPECT_FALSE(m.carried());
    EXPECT_EQ(m.saveLabel(), QStringLiteral("Save 1,200.0"));
    const auto r = m.submit();
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->carried);
    EXPECT_EQ(r->source(), MeterSource::typed);
    EXPECT_EQ(r->value, 1200);
}

TEST(MeterPadOpening, NotesFollowHowTheOpeningWasFiledAndWhoMayCorrectIt) {
    // The ending shared by the notes for users who may not correct the opening. It takes the place
    // of the sentence that invites them to type a figure.
    const QString locked = QStringLiteral(" Only this shift's crew or an approver can change it.");
    // The note depends on the source, on the right to correct, and on what has been done in the
    // pad. An edit wins over the source: typing 1,190 over a typed 1,200 replaces the "Read at the
    // machine" note with the correction note.
    const struct {
        const char* name;
        std::optional<double> opening;
        std::optional<MeterSource> source;
        bool canCorrect;
        std::function<void(MeterPadModel&)> edit;
        QString note;
    } cases[] = {
        {"owed", std::nullopt, std::nullopt, true, [](MeterPadModel&) {},
         "Nobody read this machine when the shift started. Type what the dial said, or leave it blank."},
        {"owed, declared unreadable", std::nullopt, std::nullopt, true,
         [](MeterPadModel& m) { m.toggleOpeningUnread(); }, "No opening figure is kept."},
        {"corrected over a not-read opening", std::nullopt, MeterSource::not_read, true,
         [](MeterPadModel& m) { m.setOpening("1,190"); },
         "Filed as a correction. The row saying the dial could not be read is kept underneath it."},
        {"corrected", 1200, MeterSource::typed, true, [](MeterPadModel& m) { m.setOpening("1,190"); },
         "Filed as a correction. 1,200.0 stays on record underneath it."},
        {"carried, may correct", 1200, MeterSource::carried, true, [](MeterPadModel&) {},
         "Carried from the last closing - nobody read this one at the machine. Type what the dial said to put it right."},
        {"carried, may not correct", 1200, MeterSource::carried, false, [](MeterPadModel&) {},
         "Carried from the last closing - nobody read this one at the machine." + locked},
        {"not read, may correct", std::nullopt, MeterSource::not_read, true, [](MeterPadModel&) {},
         "The dial could not be read when this shift started, so the pair gives no hours. Type the figure here if it is known now."},
        {"not read, may not correct", std::nullopt, MeterSource::not_read, false, [](MeterPadModel&) {},
         "The dial could not be read when this shift started, so the pair gives no hours." + locked},
        {"read, may correct", 1200, MeterSource::typed, true, [](MeterPadModel&) {},
         "Read at the machine at hand-over. Type over it to put a mistake right."},
        {"read, may not correct", 1200, MeterSource::typed, false, [](MeterPadModel&) {},
         "Read at the machine at hand-over." + locked},
    };
    for (const auto& c : cases) {
        auto a = closing(c.opening, c.source);
        // The right to correct is part of the arguments, so it is set before the model is built.
        // The row's edit then acts on the finished model.
        a.canCorrectOpening = c.canCorrect;
        MeterPadModel m(a, kNow);
        c.edit(m);
        EXPECT_EQ(m.openingNote(), c.note) << c.name;
    }
    // Without the right, a filed opening cannot be typed over; an owed one can.
    auto locked1 = closing(1200, MeterSource::typed);
    // The right guards only figures already filed. An owed opening has nothing to protect, so its
    // field stays open even without the right.
    locked1.canCorrectOpening = false;
    EXPECT_FALSE(MeterPadModel(locked1, kNow).openingFieldEnabled());
    auto owed = closing();
    owed.canCorrectOpening = false;
    EXPECT_TRUE(MeterPadModel(owed, kNow).openingFieldEnabled());
}

TEST(MeterPadNotKept, NamesWhatNotReadYetWouldLose) {
    // With nothing typed there is nothing to lose, and the line is empty rather than a general
    // warning.
    EXPECT_EQ(MeterPadModel(closing(1200, MeterSource::typed), kNow).notKept(), QString());
    {
        MeterPadModel m(closing(1200, MeterSource::typed), kNow);
        m.setReading("1,210");
        // One item takes "is"; two or more take "are", as the next case shows.
        EXPECT_EQ(m.notKept(), QStringLiteral("\"Not read yet\" saves nothing at all, so the reading you typed is not "
                                              "kept. Use Save to keep it."));
    }
    {  // a given starting operator counts as typed
        auto a = closing(1200, MeterSource::typed);
        // The name comes in through the arguments and setOperator is never called, yet it is
        // listed among the items that would be lost.
        a.operatorName = QStringLiteral("T. Moyo");
        MeterPadModel m(a, kNow);
        m.setReading("1,210");
        EXPECT_EQ(m.notKept(), QStringLiteral("\"Not read yet\" saves nothing at all, so the reading and the operator "
                                              "name you typed are not kept. Use Save to keep it."));
    }
    {
        auto a = closing();
        a.machineClass = MachineClass::grader;
        a.operatorName = QStringLiteral("T. Moyo");
        MeterPadModel m(a, kNow);
        m.setOpening("900");
        m.setReading("905");
        m.setService("Dust suppression");
        // The items come in a fixed order, whatever order they were typed in: here the opening was
        // set before the reading. The sentence below joins them with commas and an "and" before
        // the last.
        EXPECT_EQ(m.notKeptItems(), (QStringList{"the reading", "the opening", "the operator name", "the service"}));
        EXPECT_EQ(m.notKept(), QStringLiteral("\"Not read yet\" saves nothing at all, so the reading, the opening, the "
                                              "operator name and the service you typed are not kept. Use Save to keep it."));
    }
    {  // the untouched start text of an opening pad is not typed
        MeterPadModel m(openingPad(12345.6), kNow);
        EXPECT_TRUE(m.notKeptItems().isEmpty());
        m.toggleCantRead();
        m.setReason("Mud on the dial");
        // The reading still holds its start text, so only the reason is listed.
        EXPECT_EQ(m.notKeptItems(), QStringList{"the reason"});
    }
}

TEST(MeterPadEdges, AnOpeningStartsWithTheLastReadingAndOnlyItsExactTextIsCarried) {
    MeterPadModel m(openingPad(12345.6), kNow);
    EXPECT_EQ(m.reading(), QStringLiteral("12,345.6"));
    EXPECT_TRUE(m.carried());
    // The same number without the comma. Carried is decided by comparing text, not value, so this
    // counts as a reading someone typed.
    m.setReading("12345.6");
    EXPECT_TRUE(m.typed());
    EXPECT_FALSE(m.carried());
    EXPECT_EQ(m.saveLabel(), QStringLiteral("Save 12,345.6"));
    // Typing the exact start text again makes the reading carried once more; the pad does not
    // remember that it was edited in between.
    m.setReading("12,345.6");
    EXPECT_TRUE(m.carried());
    // A closing pad starts empty.
    EXPECT_EQ(MeterPadModel(closing(1200, MeterSource::typed), kNow).reading(), QString());
}

TEST(MeterPadEdges, SameAsOpeningFillsTheReadingAndGoes) {
    MeterPadModel m(closing(1200, MeterSource::typed), kNow);
    ASSERT_EQ(m.sameAsOpening(), 1200.0);
    // useFigure writes the number in the pad's own format, with grouping and one decimal. Once the
    // reading equals the opening, the offer has nothing left to do and disappears.
    m.useFigure(*m.sameAsOpening());
    EXPECT_EQ(m.reading(), QStringLiteral("1,200.0"));
    EXPECT_FALSE(m.sameAsOpening());
    const QList<PadLine> under = m.underReadout();
    ASSERT_FALSE(under.isEmpty());
    // 1,200 less 1,200 gives 0.0 h. The text starts with a figure space, a blank as wide as a
    // digit, and the comparison fails without it.
    EXPECT_EQ(under.first().text, QString::fromUtf8("\u2007" "0.0 h this shift"));
}

TEST(MeterPadEdges, ACarriedOpeningCorrectsWithTheFigureAloneUntilItsReasonIsCleared) {
    MeterPadModel m(closing(1200, MeterSource::carried), kNow);
    EXPECT_EQ(m.openingReason(), QStringLiteral("The opening was carried, not read at the machine"));
    m.setOpening("1,190");
    m.setReading("1,200");
    EXPECT_TRUE(m.openingCorrected());
    EXPECT_TRUE(m.showsOpeningReason());
    EXPECT_TRUE(m.canSave());
    // Spaces alone count as no reason, and the filled-in text does not come back once it has been
    // cleared, so the save is blocked again.
    m.setOpeningReason("  ");
    EXPECT_FALSE(m.canSave());
    EXPECT_EQ(m.saveLabel(), QStringLiteral("Say why the opening is changing"));
}

TEST(MeterPadEdges, AnUnreadableOwedOpeningAsksWhyAndAnswersNotRead) {
    MeterPadModel m(closing(), kNow);
    // An opening typed earlier must not survive the declaration: the field reads as empty, and the
    // result below carries notRead without a value.
    m.setOpening("2,000");
    m.setReading("2,010");
    m.toggleOpeningUnread();
    EXPECT_EQ(m.opening(), QString());
    EXPECT_EQ(m.openingHint(), QStringLiteral("Could not be read"));
    EXPECT_FALSE(m.openingFieldEnabled());
    EXPECT_TRUE(m.showsOpeningReason());
    EXPECT_EQ(m.openingReasonLabel(), QStringLiteral("Why the opening could not be read"));
    // The toggle's label names what the next press does, so it now offers the way back.
    EXPECT_EQ(m.openingUnreadToggleLabel(), QStringLiteral("The opening can be read"));
    EXPECT_EQ(m.saveLabel(), QStringLiteral("Say why the opening could not be read"));
    m.setOpeningReason("Glass broken");
    const auto r = m.submit();
    ASSERT_TRUE(r && r->opening);
    EXPECT_TRUE(r->opening->notRead);
    EXPECT_FALSE(r->opening->value);
    EXPECT_EQ(r->opening->reason, QStringLiteral("Glass broken"));
}

TEST(MeterPadEdges, AReadingBelowTheLastOffersAMeterBreakWhichHidesTheOpeningAndOperator) {
    auto a = closing(1200, MeterSource::typed);
    // Last is set as well as the opening, because the meter break is offered for a reading below
    // last. Here 12 is far below 1,200.
    a.last = 1200;
    MeterPadModel m(a, kNow);
    m.setReading("12");
    EXPECT_TRUE(m.belowLast());
    EXPECT_TRUE(m.showsBreakButton());
    EXPECT_EQ(m.breakLabel(), QStringLiteral("Meter replaced or rolled over"));
    m.toggleBreak();
    EXPECT_EQ(m.mode(), PadMode::meterBreak);
    EXPECT_EQ(m.readoutLabel(), QStringLiteral("Old meter's final reading"));
    EXPECT_EQ(m.title(), QStringLiteral("Old meter's final reading"));
    EXPECT_EQ(m.breakLabel(), QStringLiteral("Not a meter change"));
    EXPECT_FALSE(m.showsOpeningBlock());
    EXPECT_FALSE(m.showsOperator());
    EXPECT_TRUE(m.wantsReason());
    EXPECT_FALSE(m.suggestion());       // the readout holds the old meter's figure now
    EXPECT_TRUE(m.underReadout().isEmpty());
    m.setPrior("1,205");
    m.setReason("New meter fitted");
    // The 12 typed before the switch is the figure being saved, while 1,205 belongs to the old
    // meter.
    EXPECT_EQ(m.saveLabel(), QStringLiteral("Save 12.0 on the new meter"));
    // Can't be read hides the break button and switches back.
    m.toggleCantRead();
    EXPECT_FALSE(m.showsBreakButton());
    // Leaving "can't be read" leads to the plain reading mode, not back to the meter break that
    // was on before it.
    m.toggleCantRead();
    EXPECT_EQ(m.mode(), PadMode::reading);
    EXPECT_EQ(m.reading(), QStringLiteral("12"));  // texts survive mode switches
}

TEST(MeterPadEdges, ARequiredReasonShowsFromTheStartAndOnlyClosingsOfSomeClassesAskAService) {
    auto a = closing(1200, MeterSource::typed);
    a.requireReason = true;
    MeterPadModel m(a, kNow);
    EXPECT_TRUE(m.wantsReason());
    // 5 h above the opening raises no objection, so the missing reason is the only thing in the
    // way.
    m.setReading("1,205");
    EXPECT_FALSE(m.canSave());
    m.setReason("Recaptured at the machine");
    EXPECT_TRUE(m.canSave());

    // For these classes the service depends on the face as well: the same machine asks for it at
    // closing and not at opening.
    for (MachineClass c : {MachineClass::dozer, MachineClass::grader, MachineClass::water_truck}) {
        auto close = closing();
        close.machineClass = c;
        EXPECT_TRUE(MeterPadModel(close, kNow).asksService());
        auto open = openingPad(100);
        open.machineClass = c;
        EXPECT_FALSE(MeterPadModel(open, kNow).asksService());
    }
    EXPECT_FALSE(MeterPadModel(closing(), kNow).asksService());
}

TEST(MeterPadEdges, TheVerdictSuggestsAFigureForADroppedThousand) {
    MeterPadModel m(openingPad(9950), kNow);
    m.setReading("10");
    // 10 plus whole thousands first passes the last reading of 9,950 at 10,010, since 9,010 would
    // still be below it.
    EXPECT_EQ(m.suggestion(), 10010.0);
    EXPECT_TRUE(m.showsOuts());
    EXPECT_TRUE(m.showsBreakButton());
    m.useFigure(*m.suggestion());
    EXPECT_EQ(m.reading(), QStringLiteral("10,010.0"));
    // The suggested figure is above the last reading, so there is no longer a reason to offer a
    // meter change.
    EXPECT_FALSE(m.showsBreakButton());
}

TEST(MeterPadOperators, OffersUpToEightNamesHoldingTheText) {
    QStringList names;
    for (int i = 1; i <= 10; ++i) names.append(QStringLiteral("Operator %1").arg(i));
    names.append(QStringLiteral("Tendai Banda"));
    // A blank text matches all eleven names; the list is cut to eight and keeps the order it was
    // given.
    EXPECT_EQ(meter_pad::operatorMatches(names, "  ").size(), 8);
    EXPECT_EQ(meter_pad::operatorMatches(names, "  ").first(), QStringLiteral("Operator 1"));
    // Matching ignores case and finds the text anywhere in a name, so "tor 1" below hits both
    // "Operator 1" and "Operator 10".
    EXPECT_EQ(meter_pad::operatorMatches(names, "BAND"), QStringList{"Tendai Banda"});
    EXPECT_EQ(meter_pad::operatorMatches(names, "tor 1"), (QStringList{"Operator 1", "Operator 10"}));
}

}  // namespace
}  // namespace qrd
