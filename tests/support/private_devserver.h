#pragma once
// A local backend of the test's own, for a test that changes what the shared
// one must keep (a password, the health switch, a reset). It loads the demo
// mine on a free port and writes its info file into a temporary folder; the
// destructor stops it when the test has not.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "support/devserver_info.h"

namespace qrd::test {

struct PrivateDevserver {
    QTemporaryDir dir;
    QProcess process;
    DevserverInfo info;

    QString infoPath() const { return dir.filePath(QStringLiteral("info.json")); }

    // False when the program did not start or wrote no info file within a
    // minute. `extra` goes on the command line after the demo's own options
    // (such as {"--demo-now", "2026-03-05T10:40:00+02:00"}).
    bool start(const QStringList& extra = {}) {
        process.start(DevserverInfo::get().binary,
                      QStringList{"--demo", "--port", "0", "--info-file", infoPath()} + extra);
        if (!process.waitForStarted()) return false;
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(infoPath()) && t.elapsed() < 60000) QThread::msleep(50);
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
