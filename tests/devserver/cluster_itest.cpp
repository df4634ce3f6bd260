// The backend's PostgreSQL cluster in the temporary folder: a start from the
// saved cluster serves the same demo mine, and a server killed before it could
// stop leaves nothing behind once the next one starts.
#include <QDir>
#include <QFileInfo>
#include <csignal>

#include "devserver/backend_client.h"
#include "support/private_devserver.h"
#include "support/kill_outright.h"

namespace qrd::test {
namespace {

// The postmaster's process id, from the cluster's pid file.
pid_t postmasterOf(const QString& dataDir) {
    QFile pid(dataDir + QStringLiteral("/postmaster.pid"));
    if (!pid.open(QIODevice::ReadOnly)) return 0;
    return pid_t(pid.readLine().trimmed().toLongLong());
}

// Running: a process that has quit and waits only to be reaped by whoever
// adopted it counts as gone.
bool alive(pid_t pid) {
    if (pid <= 0 || ::kill(pid, 0) != 0) return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() || text.at(close + 2) != 'Z';
}

TEST(ClusterTest, AKilledServersClusterIsStoppedAndItsFolderRemovedByTheNextStart) {
    PrivateDevserver killed;
    ASSERT_TRUE(killed.start(kPinnedDemo)) << killed.process.readAll().constData();
    const QString data = killed.info.dataDir;
    const QString folder = QFileInfo(data).path();
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(
        QStringLiteral("qrd-devserver-%1-").arg(killed.process.processId())))
        << folder.toStdString();
    const pid_t postmaster = postmasterOf(data);
    ASSERT_TRUE(alive(postmaster));
    ASSERT_TRUE(killOutright(killed.process));
    ASSERT_TRUE(killed.process.waitForFinished(10000));
    EXPECT_TRUE(QFileInfo::exists(folder)) << "a killed server cannot tidy up";
    EXPECT_TRUE(alive(postmaster));

    PrivateDevserver next;
    ASSERT_TRUE(next.start(kPinnedDemo)) << next.process.readAll().constData();
    EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
    EXPECT_FALSE(alive(postmaster));
    // The new one serves the demo mine from the saved cluster.
    Backend be(next.info);
    const Answer sites = be.get("/rest/v1/sites?select=code&code=eq.NPIT", be.tokenFor("tally_clerk", "KESTREL", "NPIT"));
    EXPECT_EQ(sites.status, 200);
    EXPECT_EQ(sites.rows().size(), 1);
}

// A postmaster that has let go of its pid file while it still runs (one
// that another server's sweep is stopping, on a busy machine) is found by
// its command line and stopped before its folder goes.
TEST(ClusterTest, AKilledServersPostmasterWithoutItsPidFileIsStoppedToo) {
    PrivateDevserver killed;
    ASSERT_TRUE(killed.start(kPinnedDemo)) << killed.process.readAll().constData();
    const QString data = killed.info.dataDir;
    const QString folder = QFileInfo(data).path();
    const pid_t postmaster = postmasterOf(data);
    ASSERT_TRUE(alive(postmaster));
    ASSERT_TRUE(killOutright(killed.process));
    ASSERT_TRUE(killed.process.waitForFinished(10000));
    ASSERT_TRUE(QFile::remove(data + QStringLiteral("/postmaster.pid")));
    ASSERT_TRUE(alive(postmaster));

    PrivateDevserver next;
    ASSERT_TRUE(next.start(kPinnedDemo)) << next.process.readAll().constData();
    EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
    EXPECT_FALSE(alive(postmaster)) << "a postmaster runs on in a removed folder";
}

TEST(ClusterTest, AStopRemovesTheFolder) {
    PrivateDevserver own;
    ASSERT_TRUE(own.start(kPinnedDemo)) << own.process.readAll().constData();
    const QString folder = QFileInfo(own.info.dataDir).path();
    ASSERT_TRUE(QFileInfo::exists(folder));
    own.process.terminate();
    ASSERT_TRUE(own.process.waitForFinished(15000));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

}  // namespace
}  // namespace qrd::test
