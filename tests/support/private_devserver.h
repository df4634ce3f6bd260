#pragma once
// A local backend of the test's own, for a test that changes what the shared
// one must keep (a password, the health switch, a reset). It loads the demo
// mine on a free port and writes its info file into a temporary folder; the
// destructor stops it when the test has not.
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/prctl.h>

#include "support/devserver_info.h"
#include "support/test_paths.h"

namespace qrd::test {

struct PrivateDevserver {
    QTemporaryDir dir;
    QProcess process;
    DevserverInfo info;
    // A pinned start copies the cluster the run's first such start saved;
    // false loads the SQL afresh.
    bool fromCache = true;
    // The server's standard error joins its output, which output() gives
    // back whole (for a test that checks what the server printed).
    bool keepOutput = false;
    QByteArray kept;

    // Everything the server printed so far (with keepOutput, its warnings too).
    QByteArray output() {
        kept += process.readAll();
        return kept;
    }

    QString infoPath() const { return dir.filePath(QStringLiteral("info.json")); }

    // False when the program did not start or wrote no info file within a
    // minute. `extra` goes on the command line after the demo's own options
    // (such as {"--demo-now", "2026-03-05T10:40:00+02:00"}).
    bool start(const QStringList& extra = {}) {
        // A test process that dies (a time-out, a crash) takes its backend
        // along: the server stops its cluster and removes its folder.
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // What the server warns of lands in the test's own log; a pipe
        // nobody reads after the start would stall the server once full.
        process.setProcessChannelMode(keepOutput ? QProcess::MergedChannels : QProcess::ForwardedErrorChannel);
        QStringList options{"--demo", "--port", "0", "--info-file", infoPath()};
        if (fromCache) options << "--cluster-cache" << builtClusterCache();
        process.start(DevserverInfo::get().binary, options + extra);
        if (!process.waitForStarted()) return false;
        // The server prints its address once the info file is written.
        QDeadlineTimer limit(60000);
        while (!QFile::exists(infoPath()) && !limit.hasExpired())
            if (!process.waitForReadyRead(int(limit.remainingTime())) && process.state() == QProcess::NotRunning) break;
        if (!QFile::exists(infoPath())) return false;
        info = DevserverInfo::fromFile(infoPath());
        return true;
    }

    ~PrivateDevserver() {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        process.waitForFinished(15000);
    }
};

// A test suite with a backend of its own, started before its first test and
// stopped after its last. A suite whose backend needs options defines
// `static void SetUpTestSuite() { startOwn({...}); }`.
class OwnDevserverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startOwn(); }
    static void TearDownTestSuite() {
        delete own_;
        own_ = nullptr;
    }
    static void startOwn(const QStringList& extra = {}) {
        own_ = new PrivateDevserver;
        ASSERT_TRUE(own_->start(extra)) << own_->process.readAll().constData();
    }

    static inline PrivateDevserver* own_ = nullptr;
};

}  // namespace qrd::test
