/*
 * Checks the texts shown beside a number field and the two checks made when a pump reading or a
 * dip is saved. noteFor speaks up only when the stored number differs from what the text seems to
 * say. Both checks return a value to save or a message, plus the figure last warned about. The
 * caller passes that figure back on the next save, which is how a second save of the same number
 * gets through.
 */
#include "app/modules/diesel/diesel_number_text.h"

#include <gtest/gtest.h>

#include <QList>

using namespace qrd;
using namespace qrd::diesel_number_text;

namespace {

// An empty note means the field shows nothing, either because it is blank or because the text
// already reads as the stored number.
struct NoteCase {
    const char* typed;
    std::optional<QString> note;
};

class DieselNumberNote : public ::testing::TestWithParam<NoteCase> {};

TEST_P(DieselNumberNote, SaysWhatTheFieldStoresWhenItDiffersFromTheText) {
    EXPECT_EQ(noteFor(QString::fromUtf8(GetParam().typed)), GetParam().note) << GetParam().typed;
}

// Proper grouping, spaces and the U+2212 minus sign need no note. A comma in the wrong place does:
// "1250,5" is stored as 12,505 and "1,23" as 123. So does a lost decimal, as 1,234.56 is stored as
// 1,234.6.
INSTANTIATE_TEST_SUITE_P(
    Cases, DieselNumberNote,
    ::testing::Values(NoteCase{"", std::nullopt}, NoteCase{"  ", std::nullopt}, NoteCase{"1234", std::nullopt},
                      NoteCase{"1,234", std::nullopt}, NoteCase{"1,234.5", std::nullopt},
                      NoteCase{"12 345", std::nullopt}, NoteCase{"0.5", std::nullopt},
                      NoteCase{"\u2212267.6", std::nullopt}, NoteCase{"\u22121,234", std::nullopt},
                      NoteCase{"1250,5", QStringLiteral("Reads as 12,505")},
                      NoteCase{"1,234.56", QStringLiteral("Reads as 1,234.6")},
                      NoteCase{"1,23", QStringLiteral("Reads as 123")},
                      NoteCase{"1.2.3", QStringLiteral("That is not a number.")},
                      NoteCase{".", QStringLiteral("That is not a number.")}));

TEST(DieselPumpCheck, GoesThroughItsChecksInOrder) {
    const QString below = QStringLiteral("That is below the last fill's after-meter (820). Save again to keep it.");
    struct Case {
        QString text;
        std::optional<double> min, max, softMin, warned;
        NumberCheck out;
    };
    // Empty or unreadable text stops first, then the hard limits, which saving again cannot pass,
    // and last the soft minimum. That is why 499.9 gets the message about 500 although it is below
    // 820 too. Limits are inclusive: 500 and 820 pass. 800 is refused once and accepted when 800
    // comes back as the warned figure, but changing it to 810 warns afresh.
    const QList<Case> cases{
        {QStringLiteral("1,234.56"), {}, {}, {}, {}, {1234.6, std::nullopt, std::nullopt}},
        {QString(), {}, {}, {}, {}, {std::nullopt, QStringLiteral("Type the reading."), std::nullopt}},
        {QStringLiteral("1.2.3"), {}, {}, {}, {}, {std::nullopt, QStringLiteral("That is not a number."), std::nullopt}},
        {QStringLiteral("499.9"), 500, {}, 820, {},
         {std::nullopt, QStringLiteral("Close must be at or above the open reading (500)."), std::nullopt}},
        {QStringLiteral("500"), 500, {}, {}, {}, {500, std::nullopt, std::nullopt}},
        {QStringLiteral("1,200.1"), {}, 1200, {}, {},
         {std::nullopt, QStringLiteral("Open must be at or below the close reading (1,200)."), std::nullopt}},
        {QStringLiteral("800"), {}, {}, 820, {}, {std::nullopt, below, 800}},
        {QStringLiteral("800"), {}, {}, 820, 800, {800, std::nullopt, 800}},
        {QStringLiteral("810"), {}, {}, 820, 800, {std::nullopt, below, 810}},
        {QStringLiteral("820"), {}, {}, 820, {}, {820, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkPumpReading(c.text, c.min, c.max, c.softMin, below, c.warned), c.out) << c.text.toStdString();
    }
}

TEST(DieselDipCheck, WarnsOnceAboveTheCapacity) {
    const QString over = QStringLiteral("More than the tank holds (4,000 L). Save again to keep it.");
    // A dip equal to the capacity is fine; only more than that warns.
    EXPECT_EQ(checkDip(QStringLiteral("4000"), 4000, {}), (NumberCheck{4000, std::nullopt, std::nullopt}));
    EXPECT_EQ(checkDip(QStringLiteral("4200"), 4000, {}), (NumberCheck{std::nullopt, over, 4200}));
    // The warned figure stays in the result after the dip is accepted, as it does for a pump
    // reading.
    EXPECT_EQ(checkDip(QStringLiteral("4200"), 4000, 4200), (NumberCheck{4200, std::nullopt, 4200}));
    // Without a known capacity there is nothing to compare with, so any size is accepted at once.
    EXPECT_EQ(checkDip(QStringLiteral("99999"), std::nullopt, {}), (NumberCheck{99999, std::nullopt, std::nullopt}));
    EXPECT_EQ(checkDip(QString(), 4000, {}).message, QStringLiteral("Type the litres the dip reads."));
    EXPECT_EQ(checkDip(QStringLiteral("4..2"), 4000, {}).message, QStringLiteral("That is not a number."));
    EXPECT_EQ(dipHint(4000), QStringLiteral("Holds 4,000 L. The book restarts from this figure."));
    EXPECT_EQ(dipHint(std::nullopt), QStringLiteral("The book restarts from this figure."));
    EXPECT_EQ(refusedFillsText(1), QStringLiteral("1 fill was not accepted by the server."));
    EXPECT_EQ(refusedFillsText(3), QStringLiteral("3 fills were not accepted by the server."));
}

}  // namespace
