/*
 * Checks the templates that turn enum values into names and names back into values. Both
 * directions use the declared spelling, so renaming a value changes the text it is written as and
 * read from.
 */
#include "app/records/enums.h"

#include <gtest/gtest.h>

namespace qrd {
namespace {

TEST(StoredEnums, CountsAndNamesFollowDeclarationOrder) {
    EXPECT_EQ(enumCount<MachineClass>(), 28u);
    EXPECT_EQ(enumName(MachineClass::excavator), "excavator");
    EXPECT_EQ(enumName(MachineClass::tipper), "tipper");
    EXPECT_EQ(enumName(ShiftStatus::pending_approval), "pending_approval");
    EXPECT_EQ(enumName(CrewCode::C), "C");
    EXPECT_EQ(enumCount<DowntimeCategory>(), 9u);
    // enumText puts the type's name before the value's, unlike enumName.
    EXPECT_EQ(enumText(DieselMoveKind::issue), "DieselMoveKind.issue");
}

TEST(StoredEnums, LookupIsExactAndCaseSensitive) {
    EXPECT_EQ(enumByName<DieselMoveKind>(u"transfer"), DieselMoveKind::transfer);
    EXPECT_EQ(tryEnumByName<DieselMoveKind>(u"Issue"), std::nullopt);
    EXPECT_EQ(tryEnumByName<DieselMoveKind>(u" issue"), std::nullopt);
    // tryEnumByName gives nothing for an unknown name, while enumByName throws, so FAIL is reached
    // only if no exception came.
    try {
        enumByName<DieselMoveKind>(u"Issue");
        FAIL() << "an unknown name must fail";
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "No enum value with that name");
    }
}

}  // namespace
}  // namespace qrd
