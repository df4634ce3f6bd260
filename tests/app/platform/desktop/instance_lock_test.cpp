/*
 * Checks that one copy per support folder and environment holds the lock file, and that a refused
 * copy can pass its arguments to the one that runs. The first tests stay in this process and look
 * at the file's bytes; the InstanceLockProcesses tests mostly start a helper program, since a lock
 * only refuses another process. A copy claims first and listens second: the lock guards the file,
 * while a local socket named after the environment receives the links.
 */
#include "app/platform/desktop/instance_lock.h"

#include "app/core/state_error.h"
#include "support/kill_outright.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

#include <csignal>

namespace qrd {
namespace {

// A letter and 12 hex digits of a new UUID. The socket's name depends on the environment and not
// on the folder, so a fixed name could meet a socket of another test or of a copy that is really
// running.
QString uniqueEnv() { return QStringLiteral("t") + QUuid::createUuid().toString(QUuid::Id128).left(12); }

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QByteArray ownPid() { return QByteArray::number(QCoreApplication::applicationPid()); }

// Starts the probe and waits for its first line.
struct Probe {
    QProcess process;
    // Gathers the output of the whole run and is not cleared between waits, so a line that arrived
    // during an earlier wait is still found.
    QByteArray out;

    void start(const QStringList& args) {
        process.setProgram(QStringLiteral(QRD_INSTANCE_PROBE));
        process.setArguments(args);
        process.start();
    }
    // Pumps this process's event loop too, so that a hand-over to a lock
    // held here is answered while the probe waits.
    bool waitForLine(const QByteArray& prefix, int timeoutMs = 10000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            out += process.readAllStandardOutput();
            // The whole text is split again in each round, because one read may end in the middle
            // of a line. The last piece is matched even before its line break has come.
            for (const QByteArray& line : out.split('\n')) {
                if (line.startsWith(prefix)) return true;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            process.waitForReadyRead(20);
        }
        return false;
    }
    bool waitForExit(int timeoutMs = 10000) {
        QElapsedTimer t;
        t.start();
        while (process.state() != QProcess::NotRunning && t.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            process.waitForFinished(20);
        }
        // Takes in what was written just before the exit, so that the tests can look at the
        // complete output.
        out += process.readAllStandardOutput();
        return process.state() == QProcess::NotRunning;
    }
    // A failed ASSERT returns early from the test; without this the helper would live on and keep
    // its lock and socket.
    ~Probe() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

TEST(InstanceLock, AFirstClaimCreatesTheFileWithThePidAtOffset16) {
    QTemporaryDir dir;
    InstanceLock lock(dir.path(), QStringLiteral("prod"));
    EXPECT_EQ(lock.path(), dir.filePath(QStringLiteral("qrd_prod.lock")));
    ASSERT_TRUE(lock.claim());
    EXPECT_TRUE(lock.held());
    QByteArray bytes = fileBytes(lock.path());
    // 16 zero bytes, then the pid in decimal, padded with spaces to 16: pid 4242 is stored as 4242
    // and 12 spaces.
    ASSERT_EQ(bytes.size(), 32);
    EXPECT_EQ(bytes.left(16), QByteArray(16, '\0'));
    EXPECT_EQ(bytes.mid(16), ownPid().leftJustified(16, ' '));
    EXPECT_TRUE(lock.claim());  // already held: claimed again at once
}

TEST(InstanceLock, AStaleFileIsReusedAndOnlyThePidIsOverwritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qrd_prod.lock"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 16 bytes, a 16-byte pid field and 4 more make 36. Claiming may rewrite bytes 16 to 31
        // only; the head and the tail must survive, so the file is neither truncated nor made
        // anew.
        f.write("Xabcdefghijklmno" "4242            " "tail");
    }
    InstanceLock lock(dir.path(), QStringLiteral("prod"));
    ASSERT_TRUE(lock.claim());
    QByteArray bytes = fileBytes(path);
    EXPECT_EQ(bytes.left(16), QByteArray("Xabcdefghijklmno"));
    EXPECT_EQ(bytes.mid(16, 16), ownPid().leftJustified(16, ' '));
    EXPECT_EQ(bytes.mid(32), QByteArray("tail"));
}

TEST(InstanceLock, ALockHeldThroughAnotherHandleOfThisProcessIsClaimed) {
    QTemporaryDir dir;
    InstanceLock first(dir.path(), QStringLiteral("prod"));
    InstanceLock second(dir.path(), QStringLiteral("prod"));
    ASSERT_TRUE(first.claim());
    // Both objects belong to this process, and a claim is refused only on account of a different
    // one.
    EXPECT_TRUE(second.claim());
}

TEST(InstanceLock, AMissingFolderIsAFailureNotARefusal) {
    QTemporaryDir dir;
    InstanceLock lock(dir.filePath(QStringLiteral("absent/deeper")), QStringLiteral("prod"));
    // A false result means that another copy holds the lock, so a file that cannot be created has
    // to throw instead. listen() needs a held lock and throws StateError without one.
    EXPECT_THROW(lock.claim(), std::runtime_error);
    EXPECT_FALSE(lock.held());
    EXPECT_THROW(lock.listen(), StateError);
}

TEST(InstanceLock, SocketNamesAreKeptPlain) {
    QString name = InstanceLock::serverName(QStringLiteral("pr/od x"));
    // The slash and the space both become underscores: pr/od x turns into pr_od_x, followed by a
    // dash and a suffix.
    EXPECT_TRUE(name.startsWith(QStringLiteral("qrd-pr_od_x-"))) << name.toStdString();
    EXPECT_FALSE(name.contains(QLatin1Char('/')));
}

TEST(InstanceLockProcesses, ASecondCopyIsRefusedAndHandsItsLinkToTheFirst) {
    QTemporaryDir dir;
    const QString env = uniqueEnv();
    Probe first;
    first.start({dir.path(), env});
    // The second copy may start only once the first has reported its claim; otherwise either of
    // them could win.
    ASSERT_TRUE(first.waitForLine("claimed")) << first.out.toStdString();

    Probe second;
    second.start({dir.path(), env, QStringLiteral("qrd://logsheet?site=PIT1"), QStringLiteral("--minimised")});
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.process.exitCode(), 3);
    EXPECT_TRUE(second.out.contains(InstanceLock::anotherCopyRunning.toUtf8() + "\nhanded over"))
        << second.out.toStdString();
    // What follows the folder and environment is handed over as a whole, so the option arrives
    // along with the link.
    EXPECT_TRUE(first.waitForLine("link qrd://logsheet?site=PIT1 --minimised")) << first.out.toStdString();

    // This process is refused too while the first copy lives.
    InstanceLock here(dir.path(), env);
    EXPECT_FALSE(here.claim());
    EXPECT_FALSE(here.held());

    // A copy killed outright leaves its file behind but not its lock.
    ASSERT_TRUE(killOutright(first.process));
    // The system frees the lock when the process ends, so the claim below has to wait for that.
    // The same object that was refused above can then succeed.
    ASSERT_TRUE(first.waitForExit());
    ASSERT_TRUE(here.claim());
    EXPECT_EQ(fileBytes(here.path()).mid(16, 16), ownPid().leftJustified(16, ' '));
    // Its socket is left too; the new owner takes the name over.
    EXPECT_NO_THROW(here.listen());
}

TEST(InstanceLockProcesses, ClosingAnotherDescriptorOfTheFileKeepsTheLock) {
    QTemporaryDir dir;
    const QString env = uniqueEnv();
    InstanceLock lock(dir.path(), env);
    ASSERT_TRUE(lock.claim());
    lock.listen();
    QSignalSpy links(&lock, &InstanceLock::linkReceived);
    {
        QFile other(lock.path());
        ASSERT_TRUE(other.open(QIODevice::ReadOnly));
        EXPECT_EQ(other.readAll().size(), 32);
    }  // closed here: a process-wide lock would be gone now

    Probe second;
    second.start({dir.path(), env, QStringLiteral("qrd://downtime")});
    // This process is the owner here, so the wait must also run its event loop: the second copy's
    // hand-over is answered from there.
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.process.exitCode(), 3) << second.out.toStdString();
    EXPECT_TRUE(second.out.contains("handed over")) << second.out.toStdString();
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.first().first().toStringList(), QStringList{QStringLiteral("qrd://downtime")});
}

TEST(InstanceLockProcesses, ASocketALiveCopyListensOnIsLeftToIt) {
    // Two support folders, one environment: each copy holds its own lock,
    // and the socket's name is the same for both.
    QTemporaryDir first, second;
    const QString env = uniqueEnv();
    Probe owner;
    owner.start({first.path(), env});
    ASSERT_TRUE(owner.waitForLine("claimed")) << owner.out.toStdString();

    InstanceLock here(second.path(), env);
    // The claim succeeds because the lock file is in another folder; the clash only comes to light
    // at the socket.
    ASSERT_TRUE(here.claim());
    try {
        here.listen();
        ADD_FAILURE() << "listen() took a socket a live copy listens on";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("another running copy listens on it")))
            << e.what();
    }
    // The live copy still gets what later copies hand over.
    EXPECT_TRUE(InstanceLock::handOver(env, {QStringLiteral("qrd://downtime")}));
    EXPECT_TRUE(owner.waitForLine("link qrd://downtime")) << owner.out.toStdString();
}

TEST(InstanceLockProcesses, AHandOverWithoutAnOwnerFails) {
    // Nobody listens under a fresh name, and the answer is a plain false, not an exception.
    EXPECT_FALSE(InstanceLock::handOver(uniqueEnv(), {QStringLiteral("x")}, 500));
}

}  // namespace
}  // namespace qrd
