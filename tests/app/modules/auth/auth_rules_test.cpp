/*
 * Pins the text rules of the sign-in screens by calling free functions with literal input and
 * comparing the exact result. They decide what passes as an email address, how a recipient is
 * masked, which lock warning belongs to a failure count and which password rules are met. The
 * tests share no state, and since whole sentences are compared, a change of wording fails here as
 * well as a change of logic.
 */
#include "app/modules/auth/auth_rules.h"

#include <gtest/gtest.h>

namespace qrd::auth_rules {
namespace {

TEST(AuthRules, EmailRule) {
    struct Case {
        const char* text;
        bool ok;
    };
    for (const Case& c : {Case{"jane@kestrel.test", true}, Case{"a@b.c", true}, Case{"j.doe@mine.co.za", true},
                          Case{"jane@kestrel", false}, Case{"jane@@kestrel.test", false},
                          Case{"ja@ne@kestrel.test", false}, Case{"jane doe@kestrel.test", false},
                          Case{"@kestrel.test", false}, Case{"jane@.test", false}, Case{"jane@kestrel.", false},
                          Case{"", false}, Case{" jane@kestrel.test", false}}) {
        EXPECT_EQ(looksLikeEmail(QString::fromUtf8(c.text)), c.ok) << c.text;
    }
}

TEST(AuthRules, MaskedRecipientHidesOnlyTheNameWithFourBullets) {
    // The bullet count does not follow the name's length: "j" and "jane" both become "j" plus four
    // bullets.
    const QString b4 = QString(4, QChar(0x2022));
    EXPECT_EQ(maskedRecipient("jane@x.com"), "j" + b4 + "@x.com");
    EXPECT_EQ(maskedRecipient("j@x.com"), "j" + b4 + "@x.com");
    EXPECT_EQ(maskedRecipient("jo@a@b.com"), "j" + b4 + "@a@b.com");  // from the first "@"
    EXPECT_EQ(maskedRecipient("@x.com"), "@x.com");
    EXPECT_EQ(maskedRecipient("no address"), "no address");
    EXPECT_EQ(maskedRecipient("your registered contact"), "your registered contact");
    EXPECT_EQ(maskedRecipient(""), "");
}

TEST(AuthRules, LockWarningAndNoticeByCount) {
    // The lock comes at 5, so 3 failures leave 5 - 3 = 2 tries. At 5 the lock message takes over
    // and there is nothing left to warn about.
    EXPECT_EQ(lockWarning(2), std::nullopt);
    EXPECT_EQ(lockWarning(3), "You have 2 more tries before the account locks.");
    EXPECT_EQ(lockWarning(4), "You have 1 more try before the account locks.");
    EXPECT_EQ(lockWarning(5), std::nullopt);

    EXPECT_EQ(signInNotice("", 0), std::nullopt);
    EXPECT_EQ(signInNotice("Enter your password.", 1), (Notice{"Enter your password.", AuthNoticeTone::warning}));
    EXPECT_EQ(signInNotice("Invalid work email or password.", 3),
              (Notice{"Invalid work email or password. You have 2 more tries before the account locks.",
                      AuthNoticeTone::warning}));
    // The warning stays while the error is empty (a new attempt is running).
    EXPECT_EQ(signInNotice("", 4), (Notice{"You have 1 more try before the account locks.", AuthNoticeTone::warning}));
    EXPECT_EQ(signInNotice("Account locked.", 5), (Notice{"Account locked.", AuthNoticeTone::error}));
}

TEST(AuthRules, ResendCountdown) {
    EXPECT_EQ(resendCountdownText(60), "You can send another code in 01:00");
    EXPECT_EQ(resendCountdownText(59), "You can send another code in 00:59");
    EXPECT_EQ(resendCountdownText(0), "You can send another code in 00:00");
}

TEST(AuthRules, PasswordChecklist) {
    // Reduces the checklist to its flags, in the order of the labels below: length, uppercase,
    // lowercase, number.
    auto met = [](const QString& pw) {
        QList<bool> m;
        for (const PolicyLine& l : passwordChecklist(pw)) m << l.met;
        return m;
    };
    QStringList labels;
    for (const PolicyLine& l : passwordChecklist("")) labels << l.label;
    EXPECT_EQ(labels, (QStringList{"At least 8 characters", "An uppercase letter", "A lowercase letter", "A number"}));
    EXPECT_EQ(met("abc"), (QList<bool>{false, false, true, false}));
    EXPECT_EQ(met("Abcdefg1"), (QList<bool>{true, true, true, true}));
    EXPECT_EQ(met("Abcdef1"), (QList<bool>{false, true, true, true}));
    // Nine characters pass the length rule, yet the umlauts and the Arabic-Indic digits satisfy
    // none of the other three.
    EXPECT_EQ(met(QString::fromUtf8("ÄÖÜäöü١٢٣")), (QList<bool>{true, false, false, false}));  // plain Latin only
    EXPECT_TRUE(meetsPasswordPolicy("Abcdefg1"));
    EXPECT_FALSE(meetsPasswordPolicy("abcdefg1"));
}

}  // namespace
}  // namespace qrd::auth_rules
