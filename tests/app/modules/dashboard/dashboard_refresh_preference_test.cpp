// The dashboard's refresh interval: its start value, the one load of the
// stored value, what a user's choice does to it, and its label.
#include "app/modules/dashboard/dashboard_refresh_preference.h"

#include <gtest/gtest.h>

#include "app/core/env.h"
#include "app/core/preferences.h"
#include "app/core/reactive/registry.h"
#include "app/core/state_error.h"
#include "fakes/fake_shell_ports.h"
#include "support/log_capture.h"

namespace qrd {
namespace {

// Every test builds a preference over a store of its own and drives it through onInit(), ready()
// and set(). The environment chosen in SetUp gives the start value of 45.
class DashboardRefreshPreferenceTest : public ::testing::Test {
protected:
    // Has to come before a preference is constructed, because the constructor reads the period
    // from the environment and throws without one.
    void SetUp() override {
        EnvValues env;
        env.appEnv = QStringLiteral("prod");
        env.refreshSeconds = 45;
        Env::use(env);
    }
    // The selection is global, so it is cleared to keep it from reaching the next test.
    void TearDown() override { Env::clearSelection(); }

    MemoryPreferences store_;
};

TEST_F(DashboardRefreshPreferenceTest, TheLoadTakesAStoredWholeNumberThatIsNotNegative) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        int seconds;
    };
    const QList<Case> cases{
        {"nothing stored: the environment's period", std::nullopt, 45},
        {"a stored interval", "120", 120},
        {"a stored 0: off", "0", 0},
        {"a stored negative is ignored", "-5", 45},
        {"a stored text that is no number is ignored", "soon", 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPreferences store;
        // The first case leaves the key absent, which is not the same as storing an empty text.
        if (c.stored) store.setString(DashboardRefreshPreference::key, *c.stored);
        DashboardRefreshPreference pref(&store);
        // The stored value has no effect until onInit(); up to then the environment's period
        // shows.
        EXPECT_EQ(pref.seconds.get(), 45);
        pref.onInit();
        EXPECT_TRUE(pref.ready().isFinished());
        EXPECT_EQ(pref.seconds.get(), c.seconds);
    }
}

// After the first load neither ready() nor a second onInit() goes back to the store, so the 90
// written in between is not picked up.
TEST_F(DashboardRefreshPreferenceTest, TheStoredValueIsReadOnce) {
    store_.setString(DashboardRefreshPreference::key, "30");
    DashboardRefreshPreference pref(&store_);
    pref.onInit();
    store_.setString(DashboardRefreshPreference::key, "90");
    pref.ready();
    pref.onInit();
    EXPECT_EQ(pref.seconds.get(), 30);
}

// A choice made early wins over the stored 30, both in the observable and in the store.
TEST_F(DashboardRefreshPreferenceTest, AValueSetBeforeTheLoadSurvivesIt) {
    store_.setString(DashboardRefreshPreference::key, "30");
    DashboardRefreshPreference pref(&store_);
    pref.set(300);
    pref.onInit();
    EXPECT_EQ(pref.seconds.get(), 300);
    EXPECT_EQ(store_.string(DashboardRefreshPreference::key), QString("300"));
}

TEST_F(DashboardRefreshPreferenceTest, ANegativeSetIsShownAndStoredAsOff) {
    DashboardRefreshPreference pref(&store_);
    pref.onInit();
    // Starts at a value the preference never reports, so a 0 proves that the watcher was called,
    // and with the corrected value.
    int heard = -1;
    QObject context;
    pref.seconds.watch(&context, [&](int s) { heard = s; });
    pref.set(-5);
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(pref.seconds.get(), 0);
    EXPECT_EQ(store_.string(DashboardRefreshPreference::key), QString("0"));
}

// A store that throws costs only persistence: the load leaves 45 in place, and a set still changes
// the value in memory.
TEST_F(DashboardRefreshPreferenceTest, AFailingStoreIsLoggedOnLoadAndIgnoredOnSet) {
    test::BrokenPreferences broken;
    DashboardRefreshPreference pref(&broken);
    {
        // The capture lives in its own block, so it covers the load alone.
        test::LogCapture log;
        pref.onInit();
        EXPECT_TRUE(log.contains("dashboard refresh preference: store locked"));
    }
    EXPECT_EQ(pref.seconds.get(), 45);
    EXPECT_NO_THROW(pref.set(120));
    EXPECT_EQ(pref.seconds.get(), 120);
}

// find() creates, loads and registers the preference at its first call, which is why 15 shows
// without onInit() here. Preferences must be in the registry before that.
TEST_F(DashboardRefreshPreferenceTest, FindRegistersOneLoadedInstanceForTheRun) {
    Registry registry;
    registry.put<Preferences>(std::make_unique<MemoryPreferences>());
    registry.find<Preferences>().setString(DashboardRefreshPreference::key, "15");
    DashboardRefreshPreference& first = DashboardRefreshPreference::find(registry);
    EXPECT_EQ(first.seconds.get(), 15);
    EXPECT_EQ(&DashboardRefreshPreference::find(registry), &first);
    EXPECT_EQ(registry.lifetimeOf<DashboardRefreshPreference>(), Lifetime::permanent);
}

TEST_F(DashboardRefreshPreferenceTest, WithoutAnEnvironmentTheStartValueIsAStateError) {
    Env::clearSelection();
    EXPECT_THROW(DashboardRefreshPreference pref(&store_), StateError);
}

// Zero and anything below it share one label, in line with set(), which turns negatives into 0.
TEST_F(DashboardRefreshPreferenceTest, LabelOf) {
    EXPECT_EQ(DashboardRefreshPreference::labelOf(120), "120 s");
    EXPECT_EQ(DashboardRefreshPreference::labelOf(1), "1 s");
    EXPECT_EQ(DashboardRefreshPreference::labelOf(0), "Off");
    EXPECT_EQ(DashboardRefreshPreference::labelOf(-3), "Off");
}

}  // namespace
}  // namespace qrd
