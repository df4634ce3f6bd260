/*
 * Drives loadMirrorThenServer with a page whose callbacks count their runs and throw on request.
 * load() starts the promise whose future refresh hands out, and the test finishes that promise
 * itself, so it decides when the server answers. waitFor then lets the returned future complete
 * before the counters, the error and the loading flag are checked. The failure switches must be
 * set before load(), because the first read and the refresh run inside that call.
 */
#include "app/core/reactive/mirror_then_server.h"

#include <QPromise>
#include <QStringList>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <stdexcept>

#include "app/core/reactive/futures.h"
#include "support/wait_for.h"

namespace qrd {
namespace {

using test::waitFor;

// A page's state and what the load did to it.
struct Page : QObject {
    Observable<bool> loading{true};
    Observable<std::optional<QString>> error;
    int reads = 0, refreshes = 0, afters = 0;
    bool readFails = false, secondReadFails = false, refreshThrows = false, afterFails = false;
    // Shared, so that a test can keep the promise and answer after the page has been deleted.
    std::shared_ptr<QPromise<void>> server = std::make_shared<QPromise<void>>();
    std::shared_ptr<int> seen = std::make_shared<int>(0);  // reads, kept past the page
    // Left empty unless a test sets it, and then the expected error is failedText followed by the
    // exception's text. It has to be set before load(), which passes it on.
    std::function<QString(const std::exception&)> failure;  // the page's own error line
    QStringList reasons;                                    // what failure was handed

    QFuture<void> load() {
        // Started before the load is set up, since refresh may hand out the future before
        // loadMirrorThenServer returns.
        server->start();
        return loadMirrorThenServer(this, loading, error,
                                    {.read =
                                         [this] {
                                             // Counted ahead of the throws, so a failing read
                                             // shows up in reads as well: the "first read" case
                                             // expects 1, not 0.
                                             ++reads;
                                             ++*seen;
                                             if (readFails && reads == 1) throw std::runtime_error("the mirror is shut.");
                                             if (secondReadFails && reads == 2)
                                                 throw std::runtime_error("the mirror went away.");
                                         },
                                     .refresh =
                                         [this] {
                                             ++refreshes;
                                             // Throws before any future exists. A failing server
                                             // takes the other route, through the future that was
                                             // returned.
                                             if (refreshThrows) throw std::runtime_error("no session.");
                                             return server->future();
                                         },
                                     .afterServer =
                                         [this] {
                                             ++afters;
                                             if (afterFails) throw std::runtime_error("no device.");
                                         },
                                     .failedText = QStringLiteral("Could not load this page. "),
                                     .failure = failure});
    }
};

// The promise stays open after load(), which separates the two halves: the first read is done and
// loading is already false, yet the load's future is unfinished. Finishing the promise brings the
// second read and one afterServer run.
TEST(LoadMirrorThenServer, ShowsTheMirrorAtOnceAndReadsItAgainOnceTheServerAnswered) {
    Page page;
    QFuture<void> done = page.load();
    EXPECT_EQ(page.reads, 1);
    EXPECT_EQ(page.refreshes, 1);
    EXPECT_FALSE(page.loading()) << "the mirror's rows show while the server is asked";
    EXPECT_FALSE(done.isFinished());
    page.server->finish();
    ASSERT_TRUE(waitFor(done));
    EXPECT_EQ(page.reads, 2);
    EXPECT_EQ(page.afters, 1);
    EXPECT_FALSE(page.error().has_value());
    EXPECT_FALSE(page.loading());
}

// The expected counts show how far each load got. A failed first read leaves refreshes at 0, so
// the server is never asked; a failed refresh or server leaves reads at 1; a failure in
// afterServer still has both reads behind it.
TEST(LoadMirrorThenServer, EveryFailureBecomesTheErrorAndTheLoadStillFinishes) {
    struct Case {
        const char* name;
        bool readFails, secondReadFails, refreshThrows, serverFails, afterFails;
        int reads, refreshes;
        QString error;
    } cases[] = {
        {"first read", true, false, false, false, false, 1, 0, "Could not load this page. the mirror is shut."},
        {"refresh throws", false, false, true, false, false, 1, 1, "Could not load this page. no session."},
        {"server fails", false, false, false, true, false, 1, 1, "Could not load this page. the server said no."},
        {"second read", false, true, false, false, false, 2, 1, "Could not load this page. the mirror went away."},
        {"after the server", false, false, false, false, true, 2, 1, "Could not load this page. no device."},
    };
    for (const Case& c : cases) {
        Page page;
        page.readFails = c.readFails;
        page.secondReadFails = c.secondReadFails;
        page.refreshThrows = c.refreshThrows;
        page.afterFails = c.afterFails;
        QFuture<void> done = page.load();
        if (c.serverFails) {
            // Has to come before finish(), because a finished promise takes no exception any more.
            page.server->setException(std::make_exception_ptr(std::runtime_error("the server said no.")));
        }
        page.server->finish();
        ASSERT_TRUE(waitFor(done)) << c.name;
        // waitForFinished() rethrows an exception stored in a future, so this shows that the
        // failure ended up in the page's error and not in the result.
        EXPECT_NO_THROW(done.waitForFinished()) << c.name << ": the load's future does not fail";
        EXPECT_EQ(page.reads, c.reads) << c.name;
        EXPECT_EQ(page.refreshes, c.refreshes) << c.name;
        EXPECT_EQ(page.error().value_or(QString()), c.error) << c.name;
        EXPECT_FALSE(page.loading()) << c.name;
    }
}

// One round fails the first read, the other the second. The text returned by failure replaces the
// whole line, failedText included, and the single entry in reasons shows it was called once per
// failure.
TEST(LoadMirrorThenServer, APageWithItsOwnErrorLineShowsItAndHearsTheReason) {
    for (const bool inFirstRead : {true, false}) {
        Page page;
        page.readFails = inFirstRead;
        page.secondReadFails = !inFirstRead;
        page.failure = [&page](const std::exception& e) {
            page.reasons << QString::fromUtf8(e.what());
            return QStringLiteral("Could not read this page on this device.");
        };
        QFuture<void> done = page.load();
        page.server->finish();
        ASSERT_TRUE(waitFor(done));
        EXPECT_EQ(page.error(), std::optional<QString>("Could not read this page on this device."));
        EXPECT_EQ(page.reasons, QStringList{inFirstRead ? "the mirror is shut." : "the mirror went away."});
        EXPECT_FALSE(page.loading());
    }
}

TEST(LoadMirrorThenServer, AnAnswerAfterThePageIsGoneTouchesNothing) {
    auto page = std::make_unique<Page>();
    // Both pointers are copied while the page lives; after the reset its members can no longer be
    // reached.
    auto server = page->server;
    auto seen = page->seen;
    QFuture<void> done = page->load();
    page.reset();
    server->finish();
    // The load's future has to finish even though its page is gone, or whoever waits on it would
    // hang.
    ASSERT_TRUE(waitFor(done));
    EXPECT_EQ(*seen, 1) << "no second read ran on the deleted page";
}

}  // namespace
}  // namespace qrd
