/*
 * Checks how environment values are selected and what a read does before that. The selection is
 * state shared by the whole process: getters throw StateError until one is made, useProd() makes
 * it, and clearSelection() drops it around each test. Expected values come from the QRD_TEST_
 * macros, which must describe the same data as qrd_env_blob.h.
 */
#include "app/core/env.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include "app/core/state_error.h"
#include "qrd_env_blob.h"

using namespace qrd;

namespace {

struct EnvSelection : ::testing::Test {
    void SetUp() override { Env::clearSelection(); }
    void TearDown() override { Env::clearSelection(); }
};

TEST_F(EnvSelection, EveryReadBeforeSelectionIsRefusedWithItsSentence) {
    const char* expected =
        "Env not selected: call Env.useDev() or Env.useProd() before reading a value. "
        "lib/main_dev and lib/main_prod do it first thing; the bare main() picks dev.";
    // A read that returns records a failure without ending the loop, so one run shows each getter
    // that lacks the check.
    for (const auto& read : std::initializer_list<std::function<void()>>{
             [] { Env::current(); }, [] { Env::appEnv(); }, [] { Env::supabaseUrl(); },
             [] { Env::updateFeedUrl(); }, [] { Env::privacyUrl(); }, [] { Env::termsUrl(); }}) {
        try {
            read();
            ADD_FAILURE() << "read before selection";
        } catch (const StateError& e) {
            EXPECT_STREQ(e.what(), expected);
        }
    }
    EXPECT_FALSE(Env::isSelected());
}

TEST_F(EnvSelection, UseProdRestoresTheBuildsValues) {
    const EnvValues& v = Env::useProd();
    EXPECT_TRUE(Env::isSelected());
    EXPECT_EQ(v.appEnv, QStringLiteral(QRD_TEST_APP_ENV));
    EXPECT_EQ(v.supabaseUrl, QStringLiteral(QRD_TEST_BACKEND_URL));
    EXPECT_EQ(v.refreshSeconds, QRD_TEST_REFRESH_SECONDS);
    EXPECT_GE(v.recoveryCodeLength, 6);
    EXPECT_LE(v.recoveryCodeLength, 10);
    EXPECT_EQ(Env::appEnv(), v.appEnv);
    EXPECT_EQ(Env::supabaseUrl(), v.supabaseUrl);
}

TEST_F(EnvSelection, TheProgramHoldsTheValuesOnlyScrambled) {
    // The size is passed because the data may hold zero bytes, and a copy made without it would
    // stop at the first one.
    const QByteArray blob(reinterpret_cast<const char*>(env_blob::data), sizeof env_blob::data);
    const QByteArray url = QByteArrayLiteral(QRD_TEST_BACKEND_URL);
    ASSERT_FALSE(url.isEmpty());
    EXPECT_FALSE(blob.contains(url));
    EXPECT_FALSE(blob.contains(QByteArrayLiteral(QRD_TEST_APP_ENV)));
}

TEST_F(EnvSelection, OnlyProdPassesTheStartUpCheck) {
    // requireProd() judges the values handed to it, so no selection is needed here.
    EnvValues v;
    v.appEnv = QStringLiteral("prod");
    EXPECT_NO_THROW(Env::requireProd(v));
    v.appEnv = QStringLiteral("dev");
    EXPECT_THROW(Env::requireProd(v), StateError);
}

}  // namespace
