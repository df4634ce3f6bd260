/*
 * Pins down when Observable and Computed call their listeners. watch() reports changes only, while
 * subscribe() also reports the current value at once; both end with the QObject they were given.
 * An exception from a listener or a rule is logged and does not reach the code that set the value.
 * Computed runs its rule on construction and again when a source changes, but notifies only if the
 * result differs. The subscribe and Computed tables replay short step lists and compare what was
 * heard.
 */
#include "app/core/reactive/observable.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "support/log_capture.h"

namespace qrd {
namespace {

// The starting value 1 is not reported, so seen begins with 2. set() returns whether the value
// changed, and plain assignment notifies in the same way.
TEST(Observable, WatcherFiresOncePerChangeAndNotForAnEqualValue) {
    Observable<int> count{1};
    QObject view;
    QList<int> seen;
    count.watch(&view, [&](const int& v) { seen.append(v); });

    EXPECT_TRUE(count.set(2));
    EXPECT_FALSE(count.set(2));  // same value: no change
    count = 3;
    EXPECT_EQ(seen, (QList<int>{2, 3}));
    EXPECT_EQ(count.get(), 3);
    EXPECT_EQ(count(), 3);
}

TEST(Observable, ListsSetsAndMapsTellTheirWatchersOncePerMutation) {
    Observable<QList<QString>> list;
    Observable<QSet<int>> set;
    Observable<QMap<QString, int>> map;
    QObject view;
    int lists = 0, sets = 0, maps = 0;
    list.watch(&view, [&](const QList<QString>&) { ++lists; });
    set.watch(&view, [&](const QSet<int>&) { ++sets; });
    map.watch(&view, [&](const QMap<QString, int>&) { ++maps; });

    // Two items go in but the watchers are told once, because notice is given per mutate() call
    // and not per insertion.
    list.mutate([](QList<QString>& l) { l << QStringLiteral("a") << QStringLiteral("b"); });
    set.mutate([](QSet<int>& s) { s.insert(4); s.insert(5); });
    map.mutate([](QMap<QString, int>& m) { m.insert(QStringLiteral("x"), 1); });

    EXPECT_EQ(lists, 1);
    EXPECT_EQ(sets, 1);
    EXPECT_EQ(maps, 1);
    EXPECT_EQ(list->size(), 2);
    EXPECT_TRUE(set->contains(5));
    EXPECT_EQ(map->value(QStringLiteral("x")), 1);
}

TEST(Observable, WatcherStopsWhenItsViewIsGone) {
    Observable<int> value;
    int calls = 0;
    auto view = std::make_unique<QObject>();
    value.watch(view.get(), [&](const int&) { ++calls; });
    value = 1;
    // Only the view goes; the observable lives on and is set again, so a callback still attached
    // would raise calls to 2.
    view.reset();
    value = 2;
    EXPECT_EQ(calls, 1);
}

TEST(Observable, AThrowingWatcherIsLoggedAndTheOthersStillHear) {
    test::LogCapture log;
    Observable<int> value;
    QObject view;
    int calls = 0;
    // Registered ahead of the counting watcher, with a label that becomes the prefix of the log
    // line. The assignment below must return normally and the second watcher must still get its
    // call.
    value.watch(&view, [](const int&) -> void { throw std::runtime_error("bad row"); },
                QStringLiteral("stops view"));
    value.watch(&view, [&](const int&) { ++calls; });
    value = 7;
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("stops view: bad row"))) << log.lines().join('\n').toStdString();
}

// C++ gives a struct no == of its own, so Observable has nothing to compare an old and a new value
// with.
struct NoEquality {
    int v = 0;
};

TEST(Observable, TypesWithoutEqualityAlwaysNotify) {
    Observable<NoEquality> value;
    QObject view;
    int calls = 0;
    value.watch(&view, [&](const NoEquality&) { ++calls; });
    // Equal to the default value already held, and still reported; without equality each set()
    // counts as a change.
    value.set(NoEquality{0});
    value.set(NoEquality{0});
    EXPECT_EQ(calls, 2);
}

// subscribe(): the current value at once, then each change, nothing for an
// equal value, nothing once its owner is gone. kGone destroys the owner.
constexpr int kGone = -1;

struct SubscribeCase {
    const char* name;
    int initial;
    std::vector<int> steps;
    // Includes the initial value, which subscribe() delivers before the first step.
    QList<int> heard;
};

class ObservableSubscribe : public ::testing::TestWithParam<SubscribeCase> {};

TEST_P(ObservableSubscribe, HearsTheFirstValueAndThenEachChange) {
    const SubscribeCase& c = GetParam();
    Observable<int> value{c.initial};
    auto owner = std::make_unique<QObject>();
    QList<int> heard;
    // The first append happens inside this call, so heard already holds c.initial when the steps
    // begin.
    value.subscribe(owner.get(), [&](const int& v) { heard.append(v); });
    for (int step : c.steps) {
        // The marker is compared before assigning, so -1 cannot serve as an ordinary value in a
        // case.
        if (step == kGone) owner.reset();
        else value = step;
    }
    EXPECT_EQ(heard, c.heard);
}

// In "owner_destroyed" the subscriber hears 1 on subscribing and 2 on the change; then its owner
// goes, and 3 is set without anyone listening. The names use underscores because GoogleTest
// accepts only letters, digits and underscores there, and they must be unique.
INSTANTIATE_TEST_SUITE_P(Table, ObservableSubscribe,
                         ::testing::Values(SubscribeCase{"first_value", 4, {}, {4}},
                                           SubscribeCase{"change", 1, {2, 3}, {1, 2, 3}},
                                           SubscribeCase{"no_change", 1, {1, 1}, {1}},
                                           SubscribeCase{"owner_destroyed", 1, {2, kGone, 3}, {1, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Observable, AThrowingFirstCallIsLoggedAndLaterChangesStillArrive) {
    test::LogCapture log;
    Observable<int> value{1};
    QObject view;
    QList<int> heard;
    value.subscribe(&view, [&](const int& v) {
        // Appended before the throw, so the failed first call is still visible in heard. The 2
        // that follows shows that the subscription was kept although its first call threw.
        heard.append(v);
        if (v == 1) throw std::runtime_error("first paint failed");
    }, QStringLiteral("stops view"));
    value = 2;
    EXPECT_EQ(heard, (QList<int>{1, 2}));
    EXPECT_TRUE(log.contains(QStringLiteral("stops view: first paint failed")));
}

// Computed: a derived value (here whether a + b is even) that follows its
// sources. Steps: 'a' or 'b' sets that source; 'o' destroys the subscriber's
// owner, 'x' the computed value itself.
struct ComputedStep {
    // One of 'a', 'b', 'o' or 'x'; the switch in the test has no default, so another letter would
    // silently do nothing.
    char what;
    int value = 0;
};

struct ComputedCase {
    const char* name;
    std::vector<ComputedStep> steps;
    QList<bool> heard;   // what a subscriber heard
    // Counts the run at construction too, hence 1 for a case without steps.
    int computations;    // how often the rule ran
};

class ComputedTable : public ::testing::TestWithParam<ComputedCase> {};

TEST_P(ComputedTable, FollowsItsSources) {
    const ComputedCase& c = GetParam();
    Observable<int> a{1};
    Observable<int> b{1};
    int computations = 0;
    // Held by pointer so that step 'x' can destroy it while a and b live on and keep changing.
    auto even = std::make_unique<Computed<bool>>(
        [&](int x, int y) {
            ++computations;
            return (x + y) % 2 == 0;
        },
        a, b);
    auto owner = std::make_unique<QObject>();
    QList<bool> heard;
    even->subscribe(owner.get(), [&](bool v) { heard.append(v); });
    for (const ComputedStep& step : c.steps) {
        switch (step.what) {
        case 'a': a = step.value; break;
        case 'b': b = step.value; break;
        case 'o': owner.reset(); break;
        case 'x': even.reset(); break;
        }
    }
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(computations, c.computations);
    // Empty after step 'x'. Otherwise the result must match the sources even when the subscriber's
    // owner is gone, since the value goes on following them.
    if (even) {
        EXPECT_EQ(even->get(), (a.get() + b.get()) % 2 == 0);
    }
}

// "change" goes 1+1, 2+1, 2+2, so true, false, true in three runs. In "no_change" the second 3
// equals the first, so the source stays silent and the rule is not run a third time.
// "owner_destroyed" still reaches three runs, as only the listener went, while
// "computed_destroyed" stops at two.
INSTANTIATE_TEST_SUITE_P(
    Table, ComputedTable,
    ::testing::Values(ComputedCase{"first_value", {}, {true}, 1},
                      ComputedCase{"change", {{'a', 2}, {'b', 2}}, {true, false, true}, 3},
                      // 1+1 -> 3+1: the rule runs, the result stays even, nobody hears
                      ComputedCase{"no_change", {{'a', 3}, {'a', 3}}, {true}, 2},
                      ComputedCase{"owner_destroyed", {{'a', 2}, {'o'}, {'a', 3}}, {true, false}, 3},
                      ComputedCase{"computed_destroyed", {{'a', 2}, {'x'}, {'a', 3}, {'b', 5}}, {true, false}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Computed, ServesAsTheObservableItHoldsAndTakesRulesWithoutArguments) {
    Observable<QString> name{QStringLiteral("ana")};
    int reads = 0;
    // The rule takes no arguments and reads name itself, but name must still be listed as a
    // source, as that is what triggers the rule.
    Computed<int> length{[&] {
                             ++reads;
                             return static_cast<int>(name->size());
                         },
                         name};
    const Observable<int>& asObservable = length;
    QObject view;
    QList<int> seen;
    asObservable.watch(&view, [&](const int& v) { seen.append(v); });
    name = QStringLiteral("maria");
    EXPECT_EQ(seen, (QList<int>{5}));
    EXPECT_EQ(length(), 5);
    // One run for "ana" and one for "maria"; reading length() returns the held value without
    // running the rule again.
    EXPECT_EQ(reads, 2);
}

TEST(Computed, AThrowingRuleKeepsTheLastValueAndIsLogged) {
    test::LogCapture log;
    Observable<int> x{1};
    Computed<int> inverse{[](int v) {
                              if (v == 0) throw std::runtime_error("nothing to divide by");
                              return 100 / v;
                          },
                          x};
    // The rule throws here, so the 100 computed from 1 stays in place. Setting 4 afterwards gives
    // 25, which shows that one failure does not detach the rule from its source.
    x = 0;
    EXPECT_EQ(inverse.get(), 100);
    EXPECT_TRUE(log.contains(QStringLiteral("computed: nothing to divide by"))) << log.lines().join('\n').toStdString();
    x = 4;
    EXPECT_EQ(inverse.get(), 25);
}

}  // namespace
}  // namespace qrd
