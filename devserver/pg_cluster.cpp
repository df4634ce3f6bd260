#include "devserver/pg_cluster.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>
#include "devserver/pg.h"
#include "devserver/secrets.h"

namespace qrd::devserver {

PgCluster::PgCluster(QString binDir) : binDir_(std::move(binDir)) {}

PgCluster::~PgCluster() { stop(); }

static int freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

int PgCluster::run(const QStringList& args, QString* output) const {
    QProcess p;
    QStringList full = args;
    QString program = full.takeFirst();
    if (geteuid() == 0) {
        full = QStringList{"-u", "postgres", "--", program} + full;
        program = "runuser";
    }
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, full);
    if (!p.waitForStarted(10000)) return -1;
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (output) *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void PgCluster::makeFolder() {
    sweepStale(QDir::tempPath());
    // The folder names the server's process, so a later start can tell a
    // folder whose server was killed from one in use.
    QByteArray tmpl = QDir::tempPath().toLocal8Bit() + "/qrd-devserver-" + QByteArray::number(getpid()) + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("Could not create a temporary folder for PostgreSQL.");
    dir_ = QString::fromLocal8Bit(tmpl);
    if (geteuid() == 0) {
        passwd* pw = getpwnam("postgres");
        if (!pw || chown(tmpl.constData(), pw->pw_uid, pw->pw_gid) != 0)
            throw std::runtime_error("Could not hand the PostgreSQL folder to the postgres user.");
    }
}

void PgCluster::launch() {
    QString out;
    for (int attempt = 0; attempt < 5 && !running_; ++attempt) {
        port_ = freePort();
        QString opts = QString("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                               "-c synchronous_commit=off -c full_page_writes=off -c timezone=UTC")
                           .arg(port_).arg(dir_);
        if (run({binDir_ + "/pg_ctl", "-D", dataDir(), "-o", opts, "-l", dir_ + "/log", "-w", "start"}, &out) == 0)
            running_ = true;
    }
    if (!running_) throw std::runtime_error(("PostgreSQL did not start: " + out).toStdString());
}

void PgCluster::start(const QString& seed) {
    if (running_) return;
    makeFolder();
    if (!seed.isEmpty()) {
        // A copy of a saved cluster (cp keeps its owner and modes), its
        // role's password replaced by one of this run's own once it runs.
        QFile saved(seed + "/password");
        if (!saved.open(QIODevice::ReadOnly))
            throw std::runtime_error(("Could not read the saved cluster's password in " + seed + ".").toStdString());
        password_ = saved.readAll().trimmed();
        QProcess cp;
        cp.setProcessChannelMode(QProcess::MergedChannels);
        cp.start("cp", {"-a", "--reflink=auto", seed + "/data", dataDir()});
        if (!cp.waitForFinished(120000) || cp.exitStatus() != QProcess::NormalExit || cp.exitCode() != 0)
            throw std::runtime_error(("Could not copy the saved cluster " + seed + ": " +
                                      QString::fromLocal8Bit(cp.readAll())).toStdString());
        launch();
        const QByteArray fresh = randomHex(24);
        PgConn admin;
        admin.open(conninfo("postgres"));
        admin.exec("alter role qrd password '" + fresh + "'");  // hex digits only
        password_ = fresh;
        return;
    }
    // The server's own role signs in with a password made for this run; no
    // other role or local account is let in, over the socket or loopback.
    password_ = randomHex(24);
    const QString pwfile = dir_ + "/pwfile";
    {
        QFile f(pwfile);
        if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            f.write(password_ + "\n") < 0)
            throw std::runtime_error("Could not write the PostgreSQL password file.");
    }
    if (geteuid() == 0) {
        passwd* pw = getpwnam("postgres");
        if (!pw || chown(pwfile.toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid) != 0)
            throw std::runtime_error("Could not hand the PostgreSQL password file to the postgres user.");
    }
    QString out;
    int initdb = run({binDir_ + "/initdb", "-D", dataDir(), "-A", "scram-sha-256", "--pwfile", pwfile, "-U", "qrd",
                      "-E", "UTF8", "--no-sync", "--locale=C"}, &out);
    QFile::remove(pwfile);
    if (initdb != 0) throw std::runtime_error(("initdb failed: " + out).toStdString());
    {
        QFile hba(dataDir() + "/pg_hba.conf");
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            hba.write("# Only the server's own role, with its password.\n"
                      "local all qrd scram-sha-256\n"
                      "host all qrd 127.0.0.1/32 scram-sha-256\n"
                      "host all qrd ::1/128 scram-sha-256\n") < 0)
            throw std::runtime_error("Could not write the PostgreSQL access rules.");
    }
    launch();
}

void PgCluster::saveTo(const QString& folder) {
    if (!running_) throw std::runtime_error("Only a running cluster can be saved.");
    QString out;
    if (run({binDir_ + "/pg_ctl", "-D", dataDir(), "-m", "fast", "-w", "stop"}, &out) != 0)
        throw std::runtime_error(("PostgreSQL did not stop to be saved: " + out).toStdString());
    running_ = false;
    if (!QDir().mkpath(folder)) throw std::runtime_error(("Could not create " + folder + ".").toStdString());
    QFile password(folder + "/password");
    if (!password.open(QIODevice::WriteOnly) ||
        !password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || password.write(password_) < 0)
        throw std::runtime_error(("Could not write the saved cluster's password in " + folder + ".").toStdString());
    password.close();
    QProcess cp;
    cp.setProcessChannelMode(QProcess::MergedChannels);
    cp.start("cp", {"-a", "--reflink=auto", dataDir(), folder + "/data"});
    if (!cp.waitForFinished(120000) || cp.exitStatus() != QProcess::NormalExit || cp.exitCode() != 0)
        throw std::runtime_error(("Could not save the cluster into " + folder + ": " +
                                  QString::fromLocal8Bit(cp.readAll())).toStdString());
    launch();
}

namespace {

// Whether the process is a postmaster (a program named postgres) started on
// this data folder, by its command line.
bool namesFolder(pid_t pid, const QString& dataDir) {
    if (pid <= 0) return false;
    QFile cmdline(QString("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly)) return false;
    QByteArray line = cmdline.readAll();
    if (!line.endsWith('\0')) line.append('\0');
    const QByteArray program = line.left(line.indexOf('\0'));
    const QByteArray want = "-D" + QByteArray(1, '\0') + dataDir.toLocal8Bit() + QByteArray(1, '\0');
    return program.endsWith("postgres") && line.contains(want);
}

// The postmasters started on this data folder. The one its pid file names,
// when it names one that is; only without it (a postmaster already quitting
// has removed it while it still runs) is it looked for among the processes.
QList<pid_t> postmastersOf(const QString& dataDir) {
    QFile pidFile(dataDir + "/postmaster.pid");
    if (pidFile.open(QIODevice::ReadOnly)) {
        const pid_t named = pid_t(pidFile.readLine().trimmed().toLongLong());
        if (namesFolder(named, dataDir)) return {named};
    }
    QList<pid_t> out;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toLongLong(&number));
        if (number && namesFolder(pid, dataDir)) out.append(pid);
    }
    return out;
}

// Still running: a process that has quit and waits only to be reaped (its
// parent died; whoever adopts it reaps it in its own time) holds no port,
// folder or memory, and counts as gone.
bool runs(pid_t pid) {
    if (::kill(pid, 0) != 0) return false;
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() || text.at(close + 2) != 'Z';
}

}  // namespace

void PgCluster::sweepStale(const QString& tempDir) {
    static const QRegularExpression named("^qrd-devserver-(\\d+)-[A-Za-z0-9]{6}$");
    const QDir tmp(tempDir);
    for (const QString& entry : tmp.entryList({"qrd-devserver-*"}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = named.match(entry);
        if (!m.hasMatch()) continue;
        const pid_t owner = pid_t(m.captured(1).toLongLong());
        if (owner == getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to tell
        const QString folder = tmp.filePath(entry);
        // Its PostgreSQL may outlive it: stopped at once. The postmaster is
        // the process whose command line names this very folder's data; it
        // is looked for among the processes, not only by its pid file, which
        // a postmaster already quitting (another server's sweep asked it
        // to) has removed while it still runs.
        for (const pid_t postmaster : postmastersOf(folder + "/data")) {
            if (!namesFolder(postmaster, folder + "/data")) continue;
            // PostgreSQL gives its children five seconds to quit before it
            // kills them; on a loaded machine the whole stop takes longer,
            // and a folder removed under a live server fills up again.
            ::kill(postmaster, SIGQUIT);
            for (int i = 0; i < 400 && runs(postmaster); ++i) QThread::msleep(50);
            if (runs(postmaster)) {
                ::kill(postmaster, SIGKILL);
                for (int i = 0; i < 100 && runs(postmaster); ++i) QThread::msleep(50);
            }
        }
        // A child that was still writing may leave a file behind the first pass.
        for (int i = 0; i < 20 && !QDir(folder).removeRecursively(); ++i) QThread::msleep(100);
    }
}

void PgCluster::stop() {
    if (running_) {
        run({binDir_ + "/pg_ctl", "-D", dataDir(), "-m", "immediate", "-w", "stop"});
        running_ = false;
    }
    if (!dir_.isEmpty()) {
        QDir(dir_).removeRecursively();
        dir_.clear();
    }
}

QByteArray PgCluster::conninfo(const QString& database) const {
    return QString("host=127.0.0.1 port=%1 user=qrd password=%3 dbname=%2 "
                   "options='-c search_path=public -c timezone=UTC'")
        .arg(port_).arg(database, QString::fromLatin1(password_)).toUtf8();
}

}  // namespace qrd::devserver
