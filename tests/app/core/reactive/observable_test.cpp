#include "app/core/reactive/observable.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>

#include "support/log_capture.h"

namespace qrd {
namespace {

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
    view.reset();
    value = 2;
    EXPECT_EQ(calls, 1);
}

TEST(Observable, AThrowingWatcherIsLoggedAndTheOthersStillHear) {
    test::LogCapture log;
    Observable<int> value;
    QObject view;
    int calls = 0;
    value.watch(&view, [](const int&) -> void { throw std::runtime_error("bad row"); },
                QStringLiteral("stops view"));
    value.watch(&view, [&](const int&) { ++calls; });
    value = 7;
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("stops view: bad row"))) << log.lines().join('\n').toStdString();
}

struct NoEquality {
    int v = 0;
};

TEST(Observable, TypesWithoutEqualityAlwaysNotify) {
    Observable<NoEquality> value;
    QObject view;
    int calls = 0;
    value.watch(&view, [&](const NoEquality&) { ++calls; });
    value.set(NoEquality{0});
    value.set(NoEquality{0});
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace qrd
