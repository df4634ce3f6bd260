/*
 * Checks how AppRepository opens, refuses, resets and closes its files on disk. A guard file
 * beside the stores holds the environment's name and the server's address, and configure goes on
 * only if it matches the given EnvValues. The tests lay out files by hand, call configure, then
 * look at the files and tables directly. The repository and the Env selection are static, so both
 * are cleared after each test.
 */
#include "app/data/app_repository.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/core/preferences.h"
#include "app/core/state_error.h"
#include "support/sqlite_dump.h"

using namespace qrd;
using qrd::testing::column0;
using qrd::testing::count;

namespace {

// Unlike a fixture that configures in SetUp, this one leaves configure to each test, since many
// must first put a guard or an old store in place.
class RepositorySetUp : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    // The repository keeps a pointer to this object, so it must outlive the instance; TearDown
    // closes the repository before the members go.
    MemoryPreferences prefs_;

    void TearDown() override {
        AppRepository::close();
        // A selection left by Env::use would let a later test configure without an environment of
        // its own.
        Env::clearSelection();
    }

    static EnvValues env(const QString& url = QStringLiteral("https://a.example.test")) {
        EnvValues v;
        v.appEnv = QStringLiteral("prod");
        v.supabaseUrl = url;
        v.supabaseAnonKey = QStringLiteral("public-key");
        return v;
    }

    RepositorySetup setup(const EnvValues& e = env()) {
        RepositorySetup s;
        s.supportDirectory = dir_.path();
        s.env = e;
        s.preferences = &prefs_;
        return s;
    }

    StorePaths paths() const { return StorePaths::in(dir_.path(), QStringLiteral("prod")); }

    // The file is closed when f goes out of scope, so the text is on disk before configure reads
    // it. A failed ASSERT leaves only this helper, and the test itself goes on.
    void writeGuard(const QByteArray& text) {
        QFile f(paths().guard);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // Gives an empty string when the file is missing or cannot be opened.
    QString guardText() {
        QFile f(paths().guard);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The whole message is compared, so the environment and address written out here must match
    // the defaults in env(). Both values go into one arg call, which keeps a percent sign in a
    // path from being taken for a place marker.
    static std::string refusal(const QString& oldServer, const QString& mirror) {
        return QStringLiteral(
                   "This device holds a prod mirror built against %1, and this build points at "
                   "https://a.example.test. Opening it would delete rows the new server does not "
                   "have and send the rest to it. Move or remove %2 if the data is not wanted, or "
                   "build against the server it came from.")
            .arg(oldServer, mirror)
            .toStdString();
    }

    void expectRefused(const QString& oldServer) {
        try {
            AppRepository::configure(setup());
            FAIL() << "configure should refuse the stores";
        } catch (const StateError& e) {
            // One side is a std::string, so this compares the texts and not two pointers.
            EXPECT_EQ(e.what(), refusal(oldServer, paths().mirror));
        }
        // A refusal must leave no half-made instance behind.
        EXPECT_FALSE(AppRepository::isConfigured());
    }
};

TEST_F(RepositorySetUp, TheStoreFilesAreNamedFromTheEnvironment) {
    const auto p = StorePaths::in(QStringLiteral("/data"), QStringLiteral("staging"));
    EXPECT_EQ(p.mirror, QStringLiteral("/data/qrd_staging_offline.sqlite"));
    EXPECT_EQ(p.queue, QStringLiteral("/data/brick_queue_staging.sqlite"));
    EXPECT_EQ(p.guard, QStringLiteral("/data/qrd_staging.env"));
    // The only name without the environment in it, so all environments in one directory share the
    // device id.
    EXPECT_EQ(p.deviceId, QStringLiteral("/data/device_id"));
    EXPECT_EQ(p.lock, QStringLiteral("/data/qrd_staging.lock"));
    // The environment's name becomes part of file names, so one that would lead out of the
    // directory is refused.
    EXPECT_THROW(StorePaths::in(QStringLiteral("/data"), QStringLiteral("../x")), StateError);
}

TEST_F(RepositorySetUp, TheInstanceBeforeConfigureIsAStateError) {
    try {
        AppRepository::instance();
        FAIL();
    } catch (const StateError& e) {
        // Both sides are C strings, so EXPECT_STREQ is needed to compare the text; EXPECT_EQ would
        // compare addresses.
        EXPECT_STREQ(e.what(),
                     "AppRepository.configure() has not run, or this is a web build where the "
                     "offline mirror is unavailable.");
    }
    EXPECT_NO_THROW(AppRepository::resetLocalCache());  // nothing configured: nothing to do
}

TEST_F(RepositorySetUp, ConfigureWithoutAnEnvironmentIsRefused) {
    RepositorySetup s = setup();
    s.env.reset();
    EXPECT_THROW(AppRepository::configure(s), StateError);
    // The refusal comes before the mirror file is created.
    EXPECT_FALSE(QFile::exists(paths().mirror));
    Env::use(env());
    // The same setup, still without an environment, now succeeds because configure falls back on
    // the one chosen through Env::use.
    AppRepository::configure(s);
    EXPECT_EQ(AppRepository::instance().env().supabaseUrl, QStringLiteral("https://a.example.test"));
}

TEST_F(RepositorySetUp, TheFirstRunStampsTheGuardAndBuildsBothStores) {
    AppRepository::configure(setup());
    EXPECT_EQ(guardText().trimmed(), QStringLiteral("prod https://a.example.test"));
    EXPECT_TRUE(QFile::exists(paths().mirror));
    EXPECT_TRUE(QFile::exists(paths().queue));
    auto& repo = AppRepository::instance();
    // One row for each migration applied to a fresh mirror. The reset test expects the same
    // number, so a new migration changes both.
    EXPECT_EQ(count(repo.mirrorDb(), QStringLiteral("SELECT COUNT(*) FROM MigrationVersions")), 47);
    EXPECT_EQ(repo.preferences(), &prefs_);
}

TEST_F(RepositorySetUp, AGuardForAnotherServerIsRefusedBeforeAnyStoreOpens) {
    writeGuard("prod https://old.example.test\n");
    expectRefused(QStringLiteral("https://old.example.test"));
    EXPECT_FALSE(QFile::exists(paths().mirror));
    EXPECT_FALSE(QFile::exists(paths().queue));
    // The guard keeps its old text; if the refusal restamped it, the next start would accept the
    // old stores.
    EXPECT_EQ(guardText(), QStringLiteral("prod https://old.example.test\n"));
}

TEST_F(RepositorySetUp, AOneWordGuardNamesAnotherServer) {
    writeGuard("prod");
    // A guard of one word has no address to show, so the message says "another server" in its
    // place.
    expectRefused(QStringLiteral("another server"));
}

TEST_F(RepositorySetUp, AGuardWithSurroundingBlanksIsAccepted) {
    writeGuard("  prod https://a.example.test \n\n");
    EXPECT_NO_THROW(AppRepository::configure(setup()));
}

TEST_F(RepositorySetUp, AMirrorWithoutAGuardIsNotAdopted) {
    {
        // The inner scope closes this connection before configure looks at the file.
        SqliteDb old(paths().mirror);
        old.exec(QStringLiteral("CREATE TABLE Site(id VARCHAR)"));
        old.exec(QStringLiteral("INSERT INTO Site VALUES('s1')"));
    }
    expectRefused(QStringLiteral("another server"));
    // No guard is written on refusal, since a stamp would make the next start adopt the unknown
    // mirror. The checks below show that its row is still there and that no migration ran on it.
    EXPECT_FALSE(QFile::exists(paths().guard));
    SqliteDb old(paths().mirror);
    EXPECT_EQ(column0(old, QStringLiteral("SELECT id FROM Site")), QStringList{"s1"});
    EXPECT_EQ(count(old, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'MigrationVersions'")), 0);
}

TEST_F(RepositorySetUp, AQueueWithoutAGuardIsNotAdopted) {
    { SqliteDb queue(paths().queue); queue.exec(QStringLiteral("CREATE TABLE q(x)")); }
    // A queue file alone is enough for a refusal, even with no mirror; the message names the
    // mirror's path all the same.
    expectRefused(QStringLiteral("another server"));
}

TEST_F(RepositorySetUp, ASecondConfigureIsHarmless) {
    AppRepository::configure(setup());
    auto& first = AppRepository::instance();
    first.mirrorDb().exec(QStringLiteral("INSERT INTO Site(id) VALUES('s1')"));
    // The different address is ignored without an error: the instance, its rows and the guard all
    // stay as they were.
    AppRepository::configure(setup(env(QStringLiteral("https://other.example.test"))));
    EXPECT_EQ(&AppRepository::instance(), &first);
    EXPECT_EQ(column0(first.mirrorDb(), QStringLiteral("SELECT id FROM Site")), QStringList{"s1"});
    EXPECT_EQ(guardText().trimmed(), QStringLiteral("prod https://a.example.test"));
}

TEST_F(RepositorySetUp, AReopenedMirrorKeepsItsRows) {
    AppRepository::configure(setup());
    AppRepository::instance().mirrorDb().exec(QStringLiteral("INSERT INTO Site(id) VALUES('s1')"));
    // Without this the second configure would do nothing, and the test would not show that the
    // rows survive a reopening.
    AppRepository::close();
    AppRepository::configure(setup());
    EXPECT_EQ(column0(AppRepository::instance().mirrorDb(), QStringLiteral("SELECT id FROM Site")),
              QStringList{"s1"});
}

TEST_F(RepositorySetUp, ResetLocalCacheEmptiesTheMirrorAndKeepsTheQueue) {
    AppRepository::configure(setup());
    auto& repo = AppRepository::instance();
    repo.mirrorDb().exec(QStringLiteral("INSERT INTO Site(id) VALUES('s1')"));
    repo.mirrorDb().exec(QStringLiteral("INSERT INTO Shift(id) VALUES('h1')"));
    {
        // A second connection to the queue's file puts in a table of its own, to show later that
        // the reset left that file alone.
        SqliteDb queue(paths().queue);
        queue.exec(QStringLiteral("CREATE TABLE waiting(url TEXT, body TEXT)"));
        queue.exec(QStringLiteral(
            "INSERT INTO waiting VALUES('/rest/v1/shifts', '{\"id\":\"h1\"}'), ('/rest/v1/sites', NULL)"));
    }
    int resets = 0;
    QObject::connect(&repo.events(), &MirrorEvents::mirrorReset, [&] { ++resets; });

    AppRepository::resetLocalCache();

    EXPECT_EQ(resets, 1);
    // The instance keeps its address over a reset, so references to it and connections to its
    // events stay good. The mirror's connection is replaced, which is why mirrorDb() is asked for
    // anew below.
    EXPECT_EQ(&AppRepository::instance(), &repo);
    EXPECT_EQ(count(repo.mirrorDb(), QStringLiteral("SELECT COUNT(*) FROM Site")), 0);
    EXPECT_EQ(count(repo.mirrorDb(), QStringLiteral("SELECT COUNT(*) FROM Shift")), 0);
    EXPECT_EQ(count(repo.mirrorDb(), QStringLiteral("SELECT COUNT(*) FROM MigrationVersions")), 47);
    SqliteDb queue(paths().queue);
    EXPECT_EQ(column0(queue, QStringLiteral("SELECT url FROM waiting ORDER BY rowid")),
              (QStringList{"/rest/v1/shifts", "/rest/v1/sites"}));
}

TEST_F(RepositorySetUp, TheQueueIsBuiltOverItsFileAndStarted) {
    QString seenPath;
    DormantRequestQueue* made = nullptr;
    RepositorySetup s = setup();
    // Ownership passes to the repository on return, so the raw pointer in made is good only while
    // the repository holds the queue.
    s.makeQueue = [&](DatabaseFactory& f, const QString& path) {
        seenPath = path;
        auto q = std::make_unique<DormantRequestQueue>(f, path);
        made = q.get();
        return q;
    };
    AppRepository::configure(s);
    EXPECT_EQ(seenPath, paths().queue);
    ASSERT_NE(made, nullptr);
    // configure itself starts the queue. stopQueue then stops it without destroying it, as the
    // last check still reads the object.
    EXPECT_TRUE(made->started());
    AppRepository::instance().stopQueue();
    EXPECT_FALSE(made->started());
}

}  // namespace
