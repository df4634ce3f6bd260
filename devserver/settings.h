#pragma once
// The server's settings: command-line options over environment variables
// over these defaults.
#include <QByteArray>
#include <QString>

namespace qrd::devserver {

struct Settings {
    QString host = "127.0.0.1";
    int port = 54321;
    bool demo = false;
    QString sqlDir;
    QString infoFile;          // where to write url, keys and accounts as JSON
    QByteArray jwtSecret;      // HS256 secret of every token
    QByteArray publicKey;      // the anonymous key clients send as "apikey"
    QByteArray adminToken;     // guards /__admin
    int accessTokenTtl = 3600;     // seconds
    int recoveryCodeTtl = 3600;    // seconds
    int inviteCodeTtl = 7 * 24 * 3600;  // seconds an invitation's code holds
    int maxRows = 1000;            // cap on rows a read answers
    int signInAttempts = 10;       // wrong passwords per address per window
    int signInAttemptsPerClient = 50;  // wrong passwords per client per window
    int signInWindow = 300;        // seconds
    int minPasswordLength = 8;
    qint64 maxBodyBytes = 8 * 1024 * 1024;  // a larger request body answers 413
    int dbConnections = 4;         // REST requests run side by side on this many
    int callerConnections = 0;     // of which one caller holds at most this many; 0: all but one
    // The memory the bodies of unanswered requests may hold together; past it
    // a request waits for room (503 after a while). 0: no cap.
    qint64 maxPendingBytes = 64 * 1024 * 1024;
    qint64 maxFrameBytes = 1024 * 1024;  // a larger realtime frame or message closes its socket; 0: no cap
    int refreshReuseInterval = 10; // seconds a just-replaced refresh token still answers
    int recoveryCodeLength = QRD_RECOVERY_CODE_LENGTH;  // digits, 6 to 10
    int recoveryMailInterval = 60; // seconds between recovery mails to one address
    int recoveryMailsPerClient = 30;   // recovery mails one client may ask for per hour
    int codeTries = 5;             // wrong tries after which a code is spent
    // The instant the server's clock is pinned to (ISO-8601, UTC), or empty
    // for the wall clock: the demo data and the database's qrd.now() and
    // qrd.today() read it.
    QString demoNow;
    // The zone the demo mine's pits keep (an IANA name), or empty for theirs
    // (Africa/Johannesburg).
    QString demoZone;
    // A folder of clusters saved with the SQL loaded, which later starts
    // copy (see template_cache.h); empty: every start loads the SQL.
    QString clusterCache;
};

}  // namespace qrd::devserver
