/*
 * Checks Registry, which owns objects by type and optional tag, and BindingScope, which registers
 * objects for a page and removes the page-lifetime ones when it closes. The stub types write
 * "+name" when built and "-name" when destroyed into a list the test owns. That log is how the
 * tests see when something was created, in what order things went, and whether a spare was
 * dropped.
 */
#include "app/core/reactive/registry.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace qrd {
namespace {

struct Tracker {
    QStringList* log;
    QString name;
    // Reads the member name, not n, which has been moved from by then.
    Tracker(QStringList* l, QString n) : log(l), name(std::move(n)) { log->append(QStringLiteral("+") + name); }
    ~Tracker() { log->append(QStringLiteral("-") + name); }
};
// Separate types with the same behaviour, because the registry tells its untagged entries apart by
// type alone.
struct SyncServiceStub : Tracker { using Tracker::Tracker; };
struct PageController : Tracker { using Tracker::Tracker; };
struct OtherController : Tracker { using Tracker::Tracker; };

TEST(Registry, FindsWhatWasPutAndNamesWhatIsMissing) {
    QStringList log;  // outlives the registry, whose entries write to it
    Registry registry;
    auto& sync = registry.put(std::make_unique<SyncServiceStub>(&log, QStringLiteral("sync")));
    EXPECT_EQ(&registry.find<SyncServiceStub>(), &sync);
    EXPECT_EQ(registry.tryFind<PageController>(), nullptr);
    try {
        registry.find<PageController>();
        FAIL() << "a missing controller must be a state error";
    } catch (const StateError& e) {
        // The sentence spells out the full type name with its namespace, so renaming or moving
        // PageController changes the expected text.
        EXPECT_EQ(e.sentence(),
                  QStringLiteral("No qrd::(anonymous namespace)::PageController is registered; put it in the "
                                 "registry before anything asks for it."));
    }
    // put() refuses a second entry of the same type and tag. A scope treats a permanent entry
    // differently: it keeps the first and drops the new one.
    EXPECT_THROW(registry.put(std::make_unique<SyncServiceStub>(&log, QStringLiteral("again"))), StateError);
}

TEST(Registry, TagsKeepSeveralInstancesOfOneType) {
    QStringList log;  // outlives the registry, whose entries write to it
    Registry registry;
    registry.put(std::make_unique<PageController>(&log, QStringLiteral("a")), Lifetime::permanent, QStringLiteral("a"));
    registry.put(std::make_unique<PageController>(&log, QStringLiteral("b")), Lifetime::permanent, QStringLiteral("b"));
    EXPECT_EQ(registry.find<PageController>(QStringLiteral("b")).name, QStringLiteral("b"));
    // A lookup without a tag does not fall back to a tagged entry, even though two are present.
    EXPECT_FALSE(registry.isRegistered<PageController>());
}

TEST(Registry, LazyPutBuildsOnFirstFind) {
    QStringList log;  // outlives the registry, whose entries write to it
    Registry registry;
    registry.lazyPut<PageController>([&] { return std::make_unique<PageController>(&log, QStringLiteral("p")); });
    EXPECT_TRUE(log.isEmpty());
    registry.find<PageController>();
    // The second find must reuse the first object; another run of the factory would add a second
    // "+p".
    registry.find<PageController>();
    EXPECT_EQ(log, QStringList{QStringLiteral("+p")});
}

TEST(Registry, ClearDestroysLastRegisteredFirst) {
    QStringList log;
    {
        Registry registry;
        registry.put(std::make_unique<SyncServiceStub>(&log, QStringLiteral("sync")));
        registry.put(std::make_unique<PageController>(&log, QStringLiteral("page")));
    }
    EXPECT_EQ(log, (QStringList{QStringLiteral("+sync"), QStringLiteral("+page"), QStringLiteral("-page"),
                                QStringLiteral("-sync")}));
}

TEST(BindingScope, RegistersItsControllerAndRemovesItOnClose) {
    QStringList log;  // outlives the registry, whose entries write to it
    Registry registry;
    registry.put(std::make_unique<SyncServiceStub>(&log, QStringLiteral("sync")));
    // The same function runs for each opening of the page. Without a lifetime, scope.put()
    // registers for the page; OtherController asks to outlive it.
    FunctionBinding binding([&](BindingScope& scope) {
        scope.find<SyncServiceStub>();  // a controller finds its services
        scope.put(std::make_unique<PageController>(&log, QStringLiteral("page")));
        scope.put(std::make_unique<OtherController>(&log, QStringLiteral("kept")), Lifetime::permanent);
    });
    {
        BindingScope scope(registry, QStringLiteral("/downtime"));
        binding.dependencies(scope);
        EXPECT_TRUE(registry.isRegistered<PageController>());
        EXPECT_EQ(registry.lifetimeOf<PageController>(), Lifetime::page);
    }
    EXPECT_FALSE(registry.isRegistered<PageController>());
    EXPECT_TRUE(registry.isRegistered<OtherController>());  // told to live on
    EXPECT_TRUE(registry.isRegistered<SyncServiceStub>());
    EXPECT_TRUE(log.contains(QStringLiteral("-page")));

    // Opening the page again keeps the one that lived on instead of a second.
    auto* kept = &registry.find<OtherController>();
    // Declared after the registry, so it is destroyed first and can still remove its page entry.
    BindingScope again(registry);
    binding.dependencies(again);
    EXPECT_EQ(&registry.find<OtherController>(), kept);
    // The second opening built a new "kept" object and destroyed it, so one "-kept" is logged
    // while the first object is still registered.
    EXPECT_EQ(log.count(QStringLiteral("-kept")), 1);  // the spare was dropped at once
}

TEST(Registry, APermanentEntryIsRemovedOnlyWhenForced) {
    QStringList log;  // outlives the registry, whose entries write to it
    Registry registry;
    registry.put(std::make_unique<SyncServiceStub>(&log, QStringLiteral("sync")));
    // put() without a lifetime makes the entry permanent, so a plain remove() returns false and
    // leaves it. Below, {} stands for no tag and true forces the removal.
    EXPECT_FALSE(registry.remove<SyncServiceStub>());
    EXPECT_TRUE(registry.remove<SyncServiceStub>({}, true));
    EXPECT_FALSE(registry.isRegistered<SyncServiceStub>());
}

}  // namespace
}  // namespace qrd
