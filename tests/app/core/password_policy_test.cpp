/*
 * Checks the password rules one by one and together, from a table of passwords that mostly break a
 * single rule. evaluate() returns the rules in a fixed order that both the table and the labels
 * rely on, and isValid() must agree with all four being met.
 */
#include "app/core/password_policy.h"

#include <gtest/gtest.h>

namespace qrd {
namespace {

struct PolicyCase {
    const char* password;  // UTF-8
    bool length, upper, lower, digit;
};

class PasswordPolicyTable : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(PasswordPolicyTable, EachRuleIsMetOnItsOwn) {
    const PolicyCase c = GetParam();
    const QString pw = QString::fromUtf8(c.password);
    const auto rules = PasswordPolicy::evaluate(pw);
    // The indexes below are valid for four rules, so a different count stops the test here.
    ASSERT_EQ(rules.size(), 4);
    EXPECT_EQ(rules[0].met, c.length) << c.password;
    EXPECT_EQ(rules[1].met, c.upper) << c.password;
    EXPECT_EQ(rules[2].met, c.lower) << c.password;
    EXPECT_EQ(rules[3].met, c.digit) << c.password;
    EXPECT_EQ(PasswordPolicy::isValid(pw), c.length && c.upper && c.lower && c.digit) << c.password;
}

// Length counts decoded characters: É is two bytes in UTF-8 but one of the eight. Letters and
// digits outside ASCII do not meet the other rules. The literals are split after a hex escape
// because the escape would otherwise swallow the following b or B as another hex digit.
INSTANTIATE_TEST_SUITE_P(Passwords, PasswordPolicyTable,
                         ::testing::Values(PolicyCase{"Abcdefg1", true, true, true, true},
                                           PolicyCase{"Abcdef1", false, true, true, true},
                                           PolicyCase{"\xc3\x89" "bcdefg1", true, false, true, true},  // É
                                           PolicyCase{"abcdefg1", true, false, true, true},
                                           PolicyCase{"ABCDEFG1", true, true, false, true},
                                           PolicyCase{"Abcdefgh", true, true, true, false},
                                           PolicyCase{"\xc3\xa9" "BCDEFG\xd9\xa3", true, true, false, false},  // é, Arabic 3
                                           PolicyCase{"", false, false, false, false}));

TEST(PasswordPolicy, LabelsInTheOrderTheScreenShowsThem) {
    const auto rules = PasswordPolicy::evaluate("x");
    QStringList labels;
    for (const auto& r : rules) labels << r.label;
    EXPECT_EQ(labels, (QStringList{"At least 8 characters", "An uppercase letter", "A lowercase letter", "A number"}));
}

}  // namespace
}  // namespace qrd
