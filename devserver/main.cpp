// qrd-devserver: the local backend that the tests and the demo run against.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimeZone>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>
#include "devserver/clock.h"
#include "devserver/dev_server.h"

using namespace qrd::devserver;

namespace {

// Carries a signal from the handler into the event loop: the handler writes to [1], the notifier
// in main() watches [0]. Both stay -1 until socketpair() fills them.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where Qt calls are not allowed, so it does nothing but write(), which is
// async-signal-safe. The byte's value does not matter, since the reader discards it.
void onSignal(int) {
    char c = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}

// The password every account of the demo data signs in with (set in sql/demo.sql).
constexpr const char* kDemoPassword = "Demo-pass1";
// Development defaults, taken only with --demo.
constexpr const char* kDevJwtSecret = "qrd-devserver-local-secret-not-for-production-use";
constexpr const char* kDevAdminToken = "qrd-devserver-admin";

// The command line wins over the environment, and that over the fallback. With --port 0 and
// QRD_DEVSERVER_PORT=6000 the result is "0". An empty variable counts as unset, but an option
// given with an empty value is returned as it is.
QString option(const QCommandLineParser& p, const QString& name, const char* env, const QString& fallback) {
    if (p.isSet(name)) return p.value(name);
    QByteArray e = qgetenv(env);
    return e.isEmpty() ? fallback : QString::fromUtf8(e);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("qrd-devserver");

    QCommandLineParser parser;
    parser.setApplicationDescription("The local QRD backend: PostgreSQL with REST, RPC, auth and realtime on one port.");
    parser.addHelpOption();
    parser.addOptions({
        {"demo", "Load the demo mine and print its accounts."},
        {"host", "Address to listen on (default 127.0.0.1).", "address"},
        {"port", "Port to listen on (default 54321; 0 picks a free one).", "port"},
        {"sql-dir", "Folder of the SQL to load.", "dir"},
        {"info-file", "Write url, keys and accounts as JSON to this file once ready.", "file"},
        {"jwt-secret", "HS256 secret of the tokens (env QRD_DEVSERVER_JWT_SECRET).", "secret"},
        {"public-key", "The public key clients send as apikey (env QRD_DEVSERVER_PUBLIC_KEY).", "key"},
        {"admin-token", "Token of the admin switches (env QRD_DEVSERVER_ADMIN_TOKEN).", "token"},
        {"max-rows", "Most rows one read answers (default 1000).", "n"},
        {"access-token-ttl", "Seconds an access token lives (default 3600).", "seconds"},
        {"max-body-bytes", "Largest request body taken (default 8388608); a larger one answers 413.", "bytes"},
        {"db-connections", "Database connections that REST requests share (default 4).", "n"},
        {"db-connections-per-caller", "Most of them one caller holds at once (default: all but one).", "n"},
        {"max-pending-bytes", "Memory the bodies of unanswered requests may hold together (default 67108864; "
                              "0: no cap).", "bytes"},
        {"max-frame-bytes", "Largest realtime frame or message taken (default 1048576; 0: no cap).", "bytes"},
        {"recovery-code-length", "Digits of a recovery code, 6 to 10 (default 8; env QRD_DEVSERVER_RECOVERY_CODE_LENGTH).",
         "digits"},
        {"demo-zone", "Lay the demo mine's shifts out in this time zone, e.g. UTC, instead of the pits' own "
                      "Africa/Johannesburg (env QRD_DEVSERVER_DEMO_ZONE).", "zone"},
        {"cluster-cache", "Keep the loaded database in this folder and start from it next time, when the SQL and "
                          "the pinned instant are the same (env QRD_DEVSERVER_CLUSTER_CACHE).", "dir"},
        {"demo-now", "Pin the server's clock and the demo data to this instant, e.g. 2026-03-05T10:40:00+02:00 "
                     "(env QRD_DEVSERVER_DEMO_NOW); without it they follow the wall clock.", "instant"},
    });
    // Ends the process itself on --help or an unknown option, so the code below sees only a
    // command line that parsed.
    parser.process(app);

    // The defaults of Settings serve as fallbacks: each number is turned into text for option()
    // and parsed back, so the default is written in one place.
    Settings s;
    s.demo = parser.isSet("demo");
    s.host = option(parser, "host", "QRD_DEVSERVER_HOST", s.host);
    s.port = option(parser, "port", "QRD_DEVSERVER_PORT", QString::number(s.port)).toInt();
    // The quoted name is the environment variable; the bare one is the built-in default folder.
    s.sqlDir = option(parser, "sql-dir", "QRD_DEVSERVER_SQL_DIR", QRD_DEVSERVER_SQL_DIR);
    s.infoFile = option(parser, "info-file", "QRD_DEVSERVER_INFO_FILE", {});
    s.clusterCache = option(parser, "cluster-cache", "QRD_DEVSERVER_CLUSTER_CACHE", {});
    // The built-in secret and admin token are for development only: --demo
    // may fall back on them, any other start must be given its own.
    s.jwtSecret = option(parser, "jwt-secret", "QRD_DEVSERVER_JWT_SECRET", {}).toUtf8();
    s.adminToken = option(parser, "admin-token", "QRD_DEVSERVER_ADMIN_TOKEN", {}).toUtf8();
    // Each value is filled in on its own, so --demo with --jwt-secret keeps the given secret and
    // takes only the admin token from the defaults.
    if (s.demo) {
        if (s.jwtSecret.isEmpty()) s.jwtSecret = kDevJwtSecret;
        if (s.adminToken.isEmpty()) s.adminToken = kDevAdminToken;
    } else if (s.jwtSecret.isEmpty() || s.adminToken.isEmpty()) {
        // Names one missing value at a time, the signing secret first. When both are missing, the
        // admin token is reported on the next start.
        std::fprintf(stderr, "qrd-devserver: %s\n",
                     s.jwtSecret.isEmpty()
                         ? "No signing secret was given; pass --jwt-secret (or QRD_DEVSERVER_JWT_SECRET), or start "
                           "with --demo to use the development defaults."
                         : "No admin token was given; pass --admin-token (or QRD_DEVSERVER_ADMIN_TOKEN), or start "
                           "with --demo to use the development defaults.");
        return 2;
    }
    s.maxRows = option(parser, "max-rows", "QRD_DEVSERVER_MAX_ROWS", QString::number(s.maxRows)).toInt();
    s.accessTokenTtl = option(parser, "access-token-ttl", "QRD_DEVSERVER_ACCESS_TOKEN_TTL",
                              QString::number(s.accessTokenTtl)).toInt();
    s.maxBodyBytes = option(parser, "max-body-bytes", "QRD_DEVSERVER_MAX_BODY_BYTES",
                            QString::number(s.maxBodyBytes)).toLongLong();
    // At least one connection is kept: 0, a negative number or text that is not a number (toInt()
    // gives 0) all become 1.
    s.dbConnections = std::max(1, option(parser, "db-connections", "QRD_DEVSERVER_DB_CONNECTIONS",
                                         QString::number(s.dbConnections)).toInt());
    s.callerConnections = std::max(0, option(parser, "db-connections-per-caller",
                                              "QRD_DEVSERVER_DB_CONNECTIONS_PER_CALLER",
                                              QString::number(s.callerConnections)).toInt());
    // The template argument is spelled out because the literal 0 is an int and toLongLong() is
    // not, so std::max could not deduce one type. A negative value becomes 0, which the help text
    // describes as no cap.
    s.maxPendingBytes = std::max<qint64>(0, option(parser, "max-pending-bytes", "QRD_DEVSERVER_MAX_PENDING_BYTES",
                                                   QString::number(s.maxPendingBytes)).toLongLong());
    s.maxFrameBytes = std::max<qint64>(0, option(parser, "max-frame-bytes", "QRD_DEVSERVER_MAX_FRAME_BYTES",
                                                 QString::number(s.maxFrameBytes)).toLongLong());
    QString demoNow = option(parser, "demo-now", "QRD_DEVSERVER_DEMO_NOW", {});
    if (!demoNow.isEmpty()) {
        std::optional<QDateTime> at = parseInstant(demoNow);
        if (!at) {
            std::fprintf(stderr, "qrd-devserver: --demo-now needs an ISO-8601 instant with its offset, such as "
                                 "2026-03-05T10:40:00+02:00; \"%s\" is not one.\n", qPrintable(demoNow));
            return 1;
        }
        // Stored in UTC with milliseconds, whatever offset was typed: 2026-03-05T10:40:00+02:00
        // becomes 2026-03-05T08:40:00.000Z. When no instant was given, demoNow keeps its default.
        s.demoNow = at->toUTC().toString(Qt::ISODateWithMs);
    }
    s.demoZone = option(parser, "demo-zone", "QRD_DEVSERVER_DEMO_ZONE", {});
    // An empty zone means none was asked for and skips the check. A name the time zone database
    // does not know gives an invalid QTimeZone and stops the start here, before a server exists.
    if (!s.demoZone.isEmpty() && !QTimeZone(s.demoZone.toUtf8()).isValid()) {
        std::fprintf(stderr, "qrd-devserver: --demo-zone needs a time zone name such as Africa/Johannesburg or UTC; "
                             "\"%s\" is not one.\n", qPrintable(s.demoZone));
        return 1;
    }
    {
        bool ok = false;
        s.recoveryCodeLength = option(parser, "recovery-code-length", "QRD_DEVSERVER_RECOVERY_CODE_LENGTH",
                                      QString::number(s.recoveryCodeLength)).toInt(&ok);
        // The text must parse as a whole number and lie in range, both ends included: 6 and 10
        // pass, while 5, 11 and "8.5" are refused.
        if (!ok || s.recoveryCodeLength < 6 || s.recoveryCodeLength > 10) {
            std::fprintf(stderr, "qrd-devserver: The recovery code length must be a whole number from 6 to 10.\n");
            return 2;
        }
    }
    {
        // The default public key comes from an AuthApi built on a copy of the settings and a
        // connection that is never opened, so anonKeyFor() has to work without a database. It is
        // worked out even when a key was given, because the fallback is an argument evaluated
        // before the call. Keep this after the settings above, so that the copy holds their final
        // values.
        Settings probe = s;
        PgConn none;
        AuthApi keys(none, probe);
        s.publicKey = option(parser, "public-key", "QRD_DEVSERVER_PUBLIC_KEY", QString::fromLatin1(keys.anonKeyFor())).toUtf8();
    }

    // Has to come before the notifier, which needs a real descriptor, and before the handlers are
    // installed, so that onSignal() cannot write to -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        std::fprintf(stderr, "qrd-devserver: could not set up signal handling.\n");
        return 1;
    }
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    // Runs in the event loop, where Qt calls are allowed again. quit() makes app.exec() return, so
    // a signal ends in the ordinary server.stop() at the bottom of main(). The byte must be read,
    // or the notifier would keep firing.
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] {
        char c;
        [[maybe_unused]] auto n = ::read(signalPipe[0], &c, 1);
        QCoreApplication::quit();
    });
    // From here on these signals no longer kill the process outright. One that arrives while the
    // server is still starting leaves its byte in the socket until an event loop picks it up.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGHUP, onSignal);
    // Without this, writing to a connection whose other end has closed would kill the process; now
    // the write fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);

    DevServer server(s);
    try {
        server.start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qrd-devserver: %s\n", e.what());
        // A start can fail halfway, so whatever it had already set up is taken down before
        // leaving.
        server.stop();
        return 1;
    }

    // Asked for only after start() has succeeded, as is the url below. Without --demo the list is
    // empty, but the key is still written.
    QJsonArray accounts = s.demo ? server.accounts() : QJsonArray();
    QJsonObject info{{"url", server.url()}, {"public_key", QString::fromLatin1(s.publicKey)},
                     {"admin_url", server.url() + "/__admin"}, {"admin_token", QString::fromLatin1(s.adminToken)},
                     {"realtime_url", QString(server.url()).replace("http://", "ws://") + "/realtime/v1/websocket"},
                     {"pid", qint64(QCoreApplication::applicationPid())}, {"data_dir", server.dataDir()},
                     {"binary", QCoreApplication::applicationFilePath()}, {"sql_dir", s.sqlDir},
                     {"recovery_code_length", s.recoveryCodeLength},
                     {"demo_password", s.demo ? QString::fromLatin1(kDemoPassword) : QString()},
                     {"demo_now", s.demoNow},
                     {"demo_zone", s.demoZone},
                     {"accounts", accounts}};
    if (!s.infoFile.isEmpty()) {
        // It holds the admin token: readable by this user alone.
        QSaveFile f(s.infoFile);
        // Permissions are narrowed before any content is written. QSaveFile writes to a temporary
        // file and renames it in commit(), so a program waiting for the info file finds it
        // complete, and only once the server has started.
        if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            f.write(QJsonDocument(info).toJson()) < 0 || !f.commit()) {
            std::fprintf(stderr, "qrd-devserver: could not write %s.\n", qPrintable(s.infoFile));
            server.stop();
            return 1;
        }
    }
    std::printf("qrd-devserver listening on %s\n", qPrintable(server.url()));
    std::printf("  public key (apikey): %s\n", s.publicKey.constData());
    std::printf("  admin: %s/__admin (x-admin-token: %s)\n", qPrintable(server.url()), s.adminToken.constData());
    if (!s.demoNow.isEmpty()) std::printf("  clock pinned at %s\n", qPrintable(s.demoNow));
    if (s.demo) {
        std::printf("  demo accounts (password %s):\n", kDemoPassword);
        for (const QJsonValue& a : accounts) {
            QJsonObject o = a.toObject();
            // One note at most per account, the first that applies: banned, then a status other
            // than active, then a password to change. A banned account that is also inactive shows
            // just "(banned)". The temporary strings behind qPrintable() live until printf()
            // returns.
            std::printf("    %-26s %-20s %s %s%s\n", qPrintable(o.value("email").toString()),
                        qPrintable(o.value("roles").toString()), qPrintable(o.value("org").toString()),
                        qPrintable(o.value("site").toString()),
                        o.value("banned").toBool() ? " (banned)"
                        : o.value("status").toString() != "active" ? qPrintable(" (" + o.value("status").toString() + ")")
                        : o.value("must_change_password").toBool() ? " (must change password)" : "");
        }
    }
    // Output to a pipe or file is buffered in blocks, so without this a program reading these
    // lines could wait for them while exec() blocks.
    std::fflush(stdout);

    int rc = app.exec();
    // Reached once the loop has ended, so the server is stopped while app still exists.
    server.stop();
    return rc;
}
