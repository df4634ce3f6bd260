/*
 * Checks the wording and the buttons of the updates section against a real UpdateService driven by
 * a fake runtime and scheduler. The first test sets the service's observable fields by hand and
 * reads the text from statusOf, which needs no widget. The other two build the section, run a
 * check through the service and watch the labels and buttons follow it.
 */
#include "app/modules/settings/views/updates_section.h"

#include <QTest>
#include <gtest/gtest.h>

#include "app/data/services/update_service.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_updater_runtime.h"
#include "support/release_index_server.h"
#include "support/wait_for.h"

namespace qrd {
namespace {

// The service gets bare pointers to the runtime and the scheduler, so callers declare both before
// it and they are destroyed after it. An empty feed gives a service that does not update itself.
std::unique_ptr<UpdateService> serviceOn(const QString& feed, UpdaterRuntime& runtime, Scheduler& scheduler) {
    UpdateService::Setup setup;
    setup.feedUrl = feed;
    setup.packageVersion = QStringLiteral("1.2.0");
    setup.runtime = &runtime;
    setup.scheduler = &scheduler;
    return std::make_unique<UpdateService>(std::move(setup));
}

// States are added one on top of another and none is cleared, so each new text shows that its rule
// outranks those before it: applying, then ready, checking, failed and up to date.
TEST(UpdatesSection, StatusFollowsTheFirstRuleThatApplies) {
    test::FakeUpdaterRuntime runtime;
    test::FakeScheduler scheduler;
    const QDateTime now(QDate(2026, 10, 5), QTime(9, 30));
    auto off = serviceOn(QString(), runtime, scheduler);
    EXPECT_EQ(UpdatesSection::statusOf(*off, now),
              QStringLiteral("This build does not update itself. Installed copies of QRD do."));

    auto s = serviceOn(QStringLiteral("http://127.0.0.1:1/feed"), runtime, scheduler);
    const auto status = [&] { return UpdatesSection::statusOf(*s, now); };
    EXPECT_EQ(status(), QStringLiteral("Not checked yet since QRD started."));
    // An outcome without a time still counts as not checked.
    s->lastOutcome = std::optional<UpdateCheckOutcome>(UpdateCheckOutcome::upToDate);
    EXPECT_EQ(status(), QStringLiteral("Not checked yet since QRD started."));
    s->lastCheckedAt = std::optional<QDateTime>(QDateTime(QDate(2026, 10, 5), QTime(7, 5)));
    EXPECT_EQ(status(), QStringLiteral("You have the latest version. Checked at 07:05."));
    // A check on the day of now shows only the time; one from another day adds the date, so 5
    // March reads "on 5 Mar 07:05".
    s->lastCheckedAt = std::optional<QDateTime>(QDateTime(QDate(2026, 3, 5), QTime(7, 5)));
    EXPECT_EQ(status(), QStringLiteral("You have the latest version. Checked on 5 Mar 07:05."));
    s->lastOutcome = std::optional<UpdateCheckOutcome>(UpdateCheckOutcome::failed);
    EXPECT_EQ(status(), QStringLiteral("Could not reach the update server. Check the connection and try again."));
    s->checking = true;
    EXPECT_EQ(status(), QStringLiteral("Checking for updates\u2026"));
    s->ready = true;
    EXPECT_EQ(status(), QStringLiteral("A new version of QRD is ready to install."));
    s->offered = std::optional<QString>(QStringLiteral("1.4.1"));
    EXPECT_EQ(status(), QStringLiteral("QRD 1.4.1 is ready to install."));
    s->applying = true;
    EXPECT_EQ(status(), QStringLiteral("Downloading the update. QRD will restart when it is done."));
}

TEST(UpdatesSection, AnIndexAnsweredWith404ReadsAsAVersionlessReadyUpdate) {
    test::ReleaseIndexServer feed;
    // The index only supplies the version name. The runtime decides whether there is an update, so
    // a 404 leaves it installable but unnamed.
    feed.status = 404;
    test::FakeUpdaterRuntime runtime;
    runtime.available = true;
    test::FakeScheduler scheduler;
    auto s = serviceOn(feed.feedUrl(), runtime, scheduler);
    UpdatesSection section(*s);
    QFuture<UpdateCheckOutcome> f = s->check();
    ASSERT_TRUE(test::waitFor(f));
    EXPECT_EQ(section.status()->text(), QStringLiteral("A new version of QRD is ready to install."));
    EXPECT_TRUE(section.checkButton()->isHidden());
    EXPECT_FALSE(section.installButton()->isHidden());
}

TEST(UpdatesSection, TheCheckButtonIsBusyWhileACheckRuns) {
    test::FakeUpdaterRuntime runtime;
    // Keeps the check open until answer() is called, which gives the test time to look at the busy
    // state.
    runtime.hold = true;
    test::FakeScheduler scheduler;
    auto s = serviceOn(QStringLiteral("http://127.0.0.1:1/feed"), runtime, scheduler);
    UpdatesSection section(*s, [] { return QDateTime(QDate(2026, 10, 5), QTime(9, 30)); });
    EXPECT_EQ(section.checkButton()->text(), QStringLiteral("Check for updates"));
    EXPECT_TRUE(section.installButton()->isHidden());
    QTest::mouseClick(section.checkButton(), Qt::LeftButton);
    EXPECT_EQ(section.checkButton()->text(), QStringLiteral("Checking\u2026"));
    EXPECT_FALSE(section.checkButton()->isEnabled());
    EXPECT_EQ(section.status()->text(), QStringLiteral("Checking for updates\u2026"));
    runtime.answer();
    ASSERT_TRUE(test::waitFor([&] { return !s->checking(); }));
    EXPECT_TRUE(section.checkButton()->isEnabled());
    // Only the start is compared, because the rest depends on when the check ran, and the test
    // does not fix that.
    EXPECT_TRUE(section.status()->text().startsWith(QStringLiteral("You have the latest version. Checked ")));
}

}  // namespace
}  // namespace qrd
