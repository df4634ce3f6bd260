/*
 * Checks two independent mappings of a sign-in error: classifyAuthError turns code and status into
 * a kind, and authMessageFor turns the code into the sentence for the user, with the service's own
 * message as the fallback.
 */
#include "app/core/auth_failure.h"

#include <gtest/gtest.h>

namespace qrd {
namespace {

// The code decides when it is a known one: the rate limit code is locked even with status 400.
// With an empty code the status decides, so 400 means wrong credentials and 429 locked, while 0
// stays unknown.
TEST(AuthFailure, ClassifiesCodesBeforeStatuses) {
    struct Case {
        const char* code;
        int status;
        AuthFailure kind;
    };
    const Case cases[] = {
        {"invalid_credentials", 400, AuthFailure::invalidCredentials},
        {"", 400, AuthFailure::invalidCredentials},
        {"validation_failed", 400, AuthFailure::invalidCredentials},
        {"over_request_rate_limit", 429, AuthFailure::locked},
        {"over_request_rate_limit", 400, AuthFailure::locked},
        {"", 429, AuthFailure::locked},
        // The service answers a banned account with 400: still not a wrong password.
        {"user_banned", 400, AuthFailure::disabled},
        {"unexpected_failure", 500, AuthFailure::unknown},
        {"", 0, AuthFailure::unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(classifyAuthError(c.code, c.status), c.kind) << c.code << " " << c.status;
}

TEST(AuthFailure, KnownCodesHaveTheirSentenceAndOthersPassTheServiceMessage) {
    EXPECT_EQ(authMessageFor("invalid_credentials", "Invalid login credentials"), "Invalid work email or password.");
    // The "x" is a service message that must not come through, since a known code has its own
    // sentence.
    EXPECT_EQ(authMessageFor("over_request_rate_limit", "x"), "Too many attempts. Wait a few minutes and try again.");
    EXPECT_EQ(authMessageFor("otp_expired", "x"), "That code has expired. Request a new one.");
    EXPECT_EQ(authMessageFor("same_password", "x"), "The new password must be different from the current one.");
    EXPECT_EQ(authMessageFor("weak_password", "x"), "That password is too weak. Use a longer one.");
    EXPECT_EQ(authMessageFor("user_banned", "x"), "This account is not active. Contact your Administrator.");
    EXPECT_EQ(authMessageFor("", "Something odd happened."), "Something odd happened.");
    EXPECT_EQ(authFailureText(AuthFailure::invalidCredentials), "AuthFailure.invalidCredentials");
    EXPECT_EQ(authFailureText(AuthFailure::network), "AuthFailure.network");
}

}  // namespace
}  // namespace qrd
