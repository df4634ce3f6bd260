/*
 * Checks the rules between the texts of the fill form and what is saved or shown. draftOf turns
 * the texts into a draft for the chosen kind, resolve works out the after-meter or the litres
 * while the user types, and openingAt picks the time a new fill starts with. The findings of the
 * entry rules then feed the wording: blocks become the "To save" line, and warnings change the
 * save button. All of it is called with plain values, with no widget or controller involved.
 */
#include "app/modules/diesel/diesel_fill_form_rules.h"

#include <gtest/gtest.h>

using namespace qrd;
using namespace qrd::diesel_fill_form;

namespace {

// Builds a finding by hand, so the wording tests do not depend on which fills checkFill would
// block or warn about.
DieselEntryIssue block(const char* code, const char* text) {
    return {DieselEntryTone::block, QString::fromLatin1(code), QString::fromUtf8(text)};
}
DieselEntryIssue warn(const char* code, const char* text) {
    return {DieselEntryTone::warn, QString::fromLatin1(code), QString::fromUtf8(text)};
}

// The same texts stay in the form while its kind changes, so each draft must leave out what was
// typed for another kind.
TEST(DieselFillFormRules, TheDraftCarriesOnlyTheFieldsOfItsKind) {
    FormTexts f;
    f.machineId = QStringLiteral("ex1");
    f.toKey = QStringLiteral("tank:t2");
    f.supplier = QStringLiteral(" Engen ");
    f.before = QStringLiteral("1,000");
    f.after = QStringLiteral("1120");
    f.litres = QStringLiteral("120");
    f.reading = QStringLiteral("5400.5");
    f.driver = QStringLiteral(" Sipho ");
    f.at = QDateTime(QDate(2026, 3, 5), QTime(9, 0));

    // No kind has been set yet, so this also pins issue as the kind a new form starts with.
    const DieselFillDraft issue = draftOf(f);
    EXPECT_EQ(issue.machineId, QStringLiteral("ex1"));
    EXPECT_FALSE(issue.toTankId);
    EXPECT_FALSE(issue.supplier);
    EXPECT_EQ(issue.meterBefore, 1000);
    EXPECT_EQ(issue.meterAfter, 1120);
    EXPECT_EQ(issue.litres, 120);
    EXPECT_EQ(issue.machineReading, 5400.5);
    EXPECT_EQ(issue.driverName, QStringLiteral(" Sipho ")) << "as typed; the controller trims";
    EXPECT_FALSE(issue.driverCoyNo);

    f.kind = DieselMoveKind::transfer;
    const DieselFillDraft transfer = draftOf(f);
    EXPECT_FALSE(transfer.machineId);
    EXPECT_EQ(transfer.toTankId, QStringLiteral("t2"));
    EXPECT_FALSE(transfer.machineReading);
    EXPECT_FALSE(transfer.driverName);
    // The prefix of the target key decides the field: "tank:t2" fills toTankId, and "machine:db1"
    // fills machineId without its prefix.
    f.toKey = QStringLiteral("machine:db1");
    EXPECT_EQ(draftOf(f).machineId, QStringLiteral("db1"));

    f.kind = DieselMoveKind::delivery;
    const DieselFillDraft delivery = draftOf(f);
    EXPECT_EQ(delivery.supplier, QStringLiteral(" Engen "));
    // Both pump texts are still in the form, but a delivery carries neither of them.
    EXPECT_FALSE(delivery.meterBefore);
    EXPECT_FALSE(delivery.meterAfter);
    EXPECT_FALSE(delivery.machineId);

    f.kind = DieselMoveKind::issue;
    f.before.clear();
    // Text that does not parse gives 0 litres, not an empty value, and 0 is what the entry rules
    // block as litresZero.
    f.litres = QStringLiteral("1.2.3");
    const DieselFillDraft empty = draftOf(f);
    EXPECT_FALSE(empty.meterBefore);
    EXPECT_FALSE(empty.meterAfter) << "no pump after without a pump before";
    EXPECT_EQ(empty.litres, 0);
}

TEST(DieselFillFormRules, TheMeterNotTypedLastIsWorkedOut) {
    struct Case {
        QString before, after, litres;
        DieselMeterEdited last;
        ResolvedTexts out;
    };
    // The expected texts are the after-meter, then the litres, then which of them was worked out.
    // After-meter last gives 378 - 345.6 = 32.4 litres; litres last gives 1,000 + 150 = 1,150 and
    // replaces the old 999. A half-typed 78 yields −267.6, which the next keystroke overwrites. If
    // the field typed last is empty, both come back empty so that no stale result stays behind.
    // Without a before-meter the texts are returned as they are.
    const QList<Case> cases{
        {QStringLiteral("345.6"), QStringLiteral("78"), QString(), DieselMeterEdited::after,
         {QStringLiteral("78"), QStringLiteral("−267.6"), WorkedOut::litres}},
        {QStringLiteral("345.6"), QStringLiteral("378"), QStringLiteral("−267.6"), DieselMeterEdited::after,
         {QStringLiteral("378"), QStringLiteral("32.4"), WorkedOut::litres}},
        {QStringLiteral("1,000"), QStringLiteral("999"), QStringLiteral("150"), DieselMeterEdited::litres,
         {QStringLiteral("1,150"), QStringLiteral("150"), WorkedOut::after}},
        {QStringLiteral("1,000"), QStringLiteral("1,150"), QString(), DieselMeterEdited::litres,
         {QString(), QString(), WorkedOut::none}},
        {QStringLiteral("1,000"), QString(), QStringLiteral("40"), DieselMeterEdited::after,
         {QString(), QString(), WorkedOut::none}},
        {QString(), QStringLiteral("1,150"), QStringLiteral("150"), DieselMeterEdited::litres,
         {QStringLiteral("1,150"), QStringLiteral("150"), WorkedOut::none}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolve(c.before, c.after, c.litres, c.last), c.out)
            << c.before.toStdString() << " " << c.after.toStdString() << " " << c.litres.toStdString();
    }
}

TEST(DieselFillFormRules, ANewFillOpensNowOrAMinuteBeforeTheShiftEnds) {
    // A night shift, so its end falls on the next date and comparing clock times alone would go
    // wrong.
    const QDateTime start(QDate(2026, 3, 5), QTime(18, 0));
    const QDateTime end(QDate(2026, 3, 6), QTime(6, 0));
    EXPECT_EQ(openingAt(QDateTime(QDate(2026, 3, 5), QTime(22, 0)), start, end), QDateTime(QDate(2026, 3, 5), QTime(22, 0)));
    // 09:00 is past the end. The end itself lies outside the shift, so the last minute that can be
    // saved is 05:59.
    EXPECT_EQ(openingAt(QDateTime(QDate(2026, 3, 6), QTime(9, 0)), start, end), QDateTime(QDate(2026, 3, 6), QTime(5, 59)));
}

// The line joins the blocks into one sentence: each loses its capital and full stop, commas
// separate them and "and" comes before the last.
TEST(DieselFillFormRules, TheNeedsLineSaysWhatASaveStillNeeds) {
    const auto noTarget = block("noTarget", "Pick the machine.");
    const auto zero = block("litresZero", "Litres must be more than 0.");
    const auto outside = block("outsideShift", "That time is outside the shift (06:00 to 18:00).");
    // The last argument picks the wording for missing litres: false asks for the pump after, true
    // for the litres themselves.
    EXPECT_EQ(needsLine({noTarget, zero}, DieselMoveKind::issue, false),
              QStringLiteral("To save: pick the machine and type the pump after."));
    EXPECT_EQ(needsLine({noTarget, zero}, DieselMoveKind::issue, true),
              QStringLiteral("To save: pick the machine and type the litres."));
    EXPECT_EQ(needsLine({block("noTarget", "Type the supplier."), zero}, DieselMoveKind::delivery, true),
              QStringLiteral("To save: type the supplier and type the litres."));
    // The target wording follows the kind, not the finding's text: the block says "Pick the
    // machine." but a transfer asks where it goes. The shift finding has no wording of its own and
    // reuses its text.
    EXPECT_EQ(needsLine({noTarget, zero, outside}, DieselMoveKind::transfer, false),
              QStringLiteral("To save: pick where it goes, type the pump after and that time is outside the shift "
                             "(06:00 to 18:00)."));
    // Two blocks with the same need are named once.
    EXPECT_EQ(needsLine({zero, zero}, DieselMoveKind::issue, true), QStringLiteral("To save: type the litres."));
    // Warnings do not stop a save, so with no block there is no line at all.
    EXPECT_FALSE(needsLine({warn("bigFill", "A large fill. Check the litres.")}, DieselMoveKind::issue, true));
}

TEST(DieselFillFormRules, SummaryAndButtonsFollowTheKind) {
    struct Case {
        DieselMoveKind kind;
        std::optional<double> litres;
        bool picked;
        QString summary, button;
    };
    // Until a target is picked, the summary asks for it and the button leaves out the litres, even
    // when they are known, as with the 500 L transfer. A delivery without litres shows "--" in the
    // summary and a bare "Receive" on the button. The supplier is passed with spaces around it and
    // appears trimmed.
    const QList<Case> cases{
        {DieselMoveKind::issue, std::nullopt, false, QStringLiteral("Pick the machine it goes into."),
         QStringLiteral("Save")},
        {DieselMoveKind::issue, 120, true, QStringLiteral("Issuing 120 L to EX01 from Main tank T1."),
         QStringLiteral("Save 120 L to EX01")},
        {DieselMoveKind::transfer, 500, false, QStringLiteral("Pick the tank or bowser it goes into."),
         QStringLiteral("Transfer")},
        {DieselMoveKind::transfer, 500, true,
         QStringLiteral("Moving 500 L from Main tank T1 into EX01. Stock moves; nothing is used."),
         QStringLiteral("Transfer 500 L to EX01")},
        {DieselMoveKind::delivery, std::nullopt, true, QStringLiteral("Receiving -- L into Main tank T1 from Engen."),
         QStringLiteral("Receive")},
        {DieselMoveKind::delivery, 12000.5, true, QStringLiteral("Receiving 12,000.5 L into Main tank T1 from Engen."),
         QStringLiteral("Receive 12,000.5 L")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(summary(c.kind, c.litres, c.picked, QStringLiteral("EX01"), QStringLiteral("Main tank T1"),
                          QStringLiteral(" Engen ")),
                  c.summary);
        EXPECT_EQ(saveWording(c.kind, c.litres, c.picked, QStringLiteral("EX01"), false, std::nullopt), c.button);
    }
    const QList<DieselEntryIssue> gap{warn("chainBreak", "Last fill ended at 1,000. 12 L between fills is not on the sheet.")};
    // The gap is 1012 - 1000 = 12. It needs both readings and a chainBreak finding; another
    // warning gives no gap even with the same readings.
    EXPECT_EQ(chainGap(gap, 1012, 1000), 12);
    EXPECT_FALSE(chainGap(gap, std::nullopt, 1000));
    EXPECT_FALSE(chainGap({warn("bigFill", "A large fill. Check the litres.")}, 1012, 1000));
    // With warnings present, "Save anyway" replaces the litres and the target, and a gap is added
    // when there is one.
    EXPECT_EQ(saveWording(DieselMoveKind::issue, 120, true, QStringLiteral("EX01"), true, 12),
              QStringLiteral("Save anyway · 12 L gap"));
    EXPECT_EQ(saveWording(DieselMoveKind::delivery, 120, true, QString(), true, std::nullopt),
              QStringLiteral("Save anyway"));
    EXPECT_EQ(saveNextWording(false), QStringLiteral("Save & next"));
    EXPECT_EQ(saveNextWording(true), QStringLiteral("Save anyway & next"));
    EXPECT_EQ(savedNote(120, QStringLiteral("EX01")), QStringLiteral("Saved 120 L to EX01."));
}

}  // namespace
