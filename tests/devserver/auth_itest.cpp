// The sign-in service: grants, recovery codes, the user and sign-out.
#include "devserver/backend_client.h"
#include "support/private_devserver.h"

namespace qrd::test {
namespace {

// An answer without a JSON object or without the field gives an empty string, so a comparison with
// an expected code fails in the ordinary way.
QString errorCode(const Answer& a) { return a.json().toObject().value("error_code").toString(); }

TEST(AuthTest, HealthAnswersWithThePublicKeyOnly) {
    Backend be;
    EXPECT_EQ(be.send("HEAD", "/auth/v1/health").status, 200);
    EXPECT_EQ(be.send("GET", "/auth/v1/health").status, 200);
    // The two refused requests pass false as the last argument. One brings no key header of its
    // own and the other a wrong one, so a missing key and a wrong key are both held to 401.
    EXPECT_EQ(be.send("HEAD", "/auth/v1/health", {}, {}, false).status, 401);
    EXPECT_EQ(be.send("GET", "/auth/v1/health", {}, {{"apikey", "wrong"}}, false).status, 401);
}

TEST(AuthTest, PasswordSignInGivesATokenWithTheUserAndOrganisation) {
    Backend be;
    QJsonObject s = be.session("clerk@kestrel.test");
    EXPECT_EQ(s["token_type"].toString(), "bearer");
    EXPECT_FALSE(s["refresh_token"].toString().isEmpty());
    QJsonObject user = s["user"].toObject();
    EXPECT_EQ(user["email"].toString(), "clerk@kestrel.test");
    EXPECT_EQ(user["app_metadata"].toObject()["org_id"].toString(), kKestrel);
    QByteArray token = s["access_token"].toString().toUtf8();
    // A JWT is three base64url parts joined by dots, and index 1 is the payload. Decoding it
    // proves nothing about the signature, so the token is also sent to the server at the end.
    QJsonObject claims = QJsonDocument::fromJson(QByteArray::fromBase64(token.split('.')[1], QByteArray::Base64UrlEncoding)).object();
    EXPECT_EQ(claims["sub"].toString(), user["id"].toString());
    EXPECT_EQ(claims["app_metadata"].toObject()["org_id"].toString(), kKestrel);
    // A missing exp reads as 0 and fails here against any positive iat.
    EXPECT_GT(claims["exp"].toDouble(), claims["iat"].toDouble());
    Answer me = be.get("/auth/v1/user", token);
    EXPECT_EQ(me.json().toObject()["id"].toString(), user["id"].toString());
}

TEST(AuthTest, RefusedSignInsNameTheirReason) {
    Backend be;
    Answer wrong = be.json("POST", "/auth/v1/token?grant_type=password",
                           QJsonObject{{"email", "clerk@kestrel.test"}, {"password", "nope"}}, {});
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(errorCode(wrong), "invalid_credentials");
    // The right password is sent, so the refusal has to come from the state of the account.
    Answer banned = be.json("POST", "/auth/v1/token?grant_type=password",
                            QJsonObject{{"email", "banned@kestrel.test"}, {"password", be.info().demoPassword}}, {});
    EXPECT_EQ(banned.status, 400);
    EXPECT_EQ(errorCode(banned), "user_banned");
    // A new id in the address keeps these failures from counting against an account that other
    // tests sign in with.
    QString nobody = "nobody-" + newId() + "@kestrel.test";
    Answer last;
    // Just the twelfth answer is kept, so the limit may set in at any earlier attempt without
    // breaking the test.
    for (int i = 0; i < 12; ++i)
        last = be.json("POST", "/auth/v1/token?grant_type=password", QJsonObject{{"email", nobody}, {"password", "x"}}, {});
    EXPECT_EQ(last.status, 429);
    EXPECT_EQ(errorCode(last), "over_request_rate_limit");
}

TEST(AuthTest, RefreshTokensRotateAndARacedRefreshGetsTheCurrentOne) {
    Backend be;
    QString refresh = be.session("coo@kestrel.test")["refresh_token"].toString();
    Answer next = be.json("POST", "/auth/v1/token?grant_type=refresh_token", QJsonObject{{"refresh_token", refresh}}, {});
    ASSERT_EQ(next.status, 200);
    EXPECT_NE(next.json().toObject()["refresh_token"].toString(), refresh);
    // Within the reuse interval the replaced token answers with the session's
    // current one, as the hosted service does for refreshes that raced.
    Answer reused = be.json("POST", "/auth/v1/token?grant_type=refresh_token", QJsonObject{{"refresh_token", refresh}}, {});
    ASSERT_EQ(reused.status, 200) << reused.body.constData();
    // Status 200 alone would also fit a server that issued yet another token here, which would
    // leave two live successors to the same one.
    EXPECT_EQ(reused.json().toObject()["refresh_token"].toString(), next.json().toObject()["refresh_token"].toString());
}

// The account's password changes for a while, and the program's own tests
// sign that account in with the demo password: on a backend of its own.
TEST(AuthTest, RecoveryCodeSignsInOnceAndPasswordRulesHold) {
    PrivateDevserver own;
    ASSERT_TRUE(own.start(kPinnedDemo)) << own.process.readAll().constData();
    Backend be{own.info};
    const QString email = "newstarter@kestrel.test";
    ASSERT_EQ(be.json("POST", "/auth/v1/recover", QJsonObject{{"email", email}}, {}).status, 200);
    // An unknown address gets the same 200 as a known one, so the status does not tell which
    // accounts exist.
    EXPECT_EQ(be.json("POST", "/auth/v1/recover", QJsonObject{{"email", "unknown@kestrel.test"}}, {}).status, 200);
    Answer code = be.admin("GET", "/recovery-code?email=" + email);
    ASSERT_EQ(code.status, 200) << code.body.constData();
    QString digits = code.json().toObject()["code"].toString();
    EXPECT_EQ(digits.size(), 8);
    // One wrong try must not spend the code, because the right digits are still expected to work
    // just below.
    Answer bad = be.json("POST", "/auth/v1/verify", QJsonObject{{"type", "recovery"}, {"email", email}, {"token", "00000000"}}, {});
    EXPECT_EQ(bad.status, 403);
    EXPECT_EQ(errorCode(bad), "otp_expired");
    Answer ok = be.json("POST", "/auth/v1/verify", QJsonObject{{"type", "recovery"}, {"email", email}, {"token", digits}}, {});
    ASSERT_EQ(ok.status, 200) << ok.body.constData();
    QByteArray token = ok.json().toObject()["access_token"].toString().toUtf8();
    // A code that was already used gets the same error as a wrong one.
    EXPECT_EQ(errorCode(be.json("POST", "/auth/v1/verify", QJsonObject{{"type", "recovery"}, {"email", email}, {"token", digits}}, {})),
              "otp_expired");

    Answer same = be.json("PUT", "/auth/v1/user", QJsonObject{{"password", be.info().demoPassword}}, token);
    EXPECT_EQ(same.status, 422);
    EXPECT_EQ(errorCode(same), "same_password");
    Answer weak = be.json("PUT", "/auth/v1/user", QJsonObject{{"password", "Ab1"}}, token);
    EXPECT_EQ(errorCode(weak), "weak_password");
    ASSERT_EQ(be.json("PUT", "/auth/v1/user", QJsonObject{{"password", "Changed-pass2"}}, token).status, 200);
    be.session(email, "Changed-pass2");
    // This request was refused as same_password above. It passes now because the password in force
    // is Changed-pass2.
    ASSERT_EQ(be.json("PUT", "/auth/v1/user", QJsonObject{{"password", be.info().demoPassword}}, token).status, 200);

    // A second mail within the minute is refused, as the hosted service does.
    Answer again = be.json("POST", "/auth/v1/recover", QJsonObject{{"email", email}}, {});
    EXPECT_EQ(again.status, 429);
    EXPECT_EQ(errorCode(again), "over_email_send_rate_limit");
    // An expired code is refused.
    const QString other = "management@kestrel.test";
    ASSERT_EQ(be.json("POST", "/auth/v1/recover", QJsonObject{{"email", other}}, {}).status, 200);
    QString second = be.admin("GET", "/recovery-code?email=" + other).json().toObject()["code"].toString();
    // The code is aged through the admin route instead of by waiting. Its digits are right, so the
    // refusal rests on age alone.
    ASSERT_EQ(be.admin("POST", "/expire-codes", QJsonObject{{"email", other}}).status, 204);
    EXPECT_EQ(errorCode(be.json("POST", "/auth/v1/verify", QJsonObject{{"type", "recovery"}, {"email", other}, {"token", second}}, {})),
              "otp_expired");
}

TEST(AuthTest, SignOutEndsTheRefreshTokensAndBadTokensAreRefused) {
    Backend be;
    QJsonObject s = be.session("ceo@kestrel.test");
    QByteArray token = s["access_token"].toString().toUtf8();
    EXPECT_EQ(be.json("POST", "/auth/v1/logout", QJsonValue(), token).status, 204);
    Answer after = be.json("POST", "/auth/v1/token?grant_type=refresh_token",
                           QJsonObject{{"refresh_token", s["refresh_token"]}}, {});
    EXPECT_EQ(after.status, 400);
    // A missing token gives 401 here, while a damaged one gives 403 below.
    EXPECT_EQ(be.get("/auth/v1/user", {}).status, 401);
    QByteArray tampered = token;
    // The character changed lies in the signature, so the claims still read as before. It is the
    // last but one because the final character of a base64url text can carry unused bits, and
    // changing those could decode to the same bytes. An A becomes B and anything else becomes A,
    // so the token does differ.
    tampered[tampered.size() - 2] = tampered[tampered.size() - 2] == 'A' ? 'B' : 'A';
    EXPECT_EQ(be.get("/auth/v1/user", tampered).status, 403);
    // The same damaged token gets 401 from the data routes, where the sign-in routes answer 403.
    EXPECT_EQ(be.get("/rest/v1/sites", tampered).status, 401);
}

}  // namespace
}  // namespace qrd::test
