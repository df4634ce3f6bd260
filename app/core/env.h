#pragma once
// The build-time environment record: the environment's name, the addresses
// the program talks to, the backend's public key and the refresh period. The
// build stores it scrambled; useProd() restores and selects it. Nothing may be
// read before a record is selected.
#include <QString>

namespace qrd {

struct EnvValues {
    QString appEnv;          // names the store files and the single-instance lock
    QString updateFeedUrl;   // empty: no update feed
    QString privacyUrl;
    QString termsUrl;
    int refreshSeconds = 60; // poll period while realtime is down; default dashboard refresh
    QString supabaseUrl;     // base address of the backend
    QString supabaseAnonKey; // the backend's public key (the "apikey" header)
    int recoveryCodeLength = 8; // digits of a password-recovery code, as the backend sends them (6 to 10)
};

class Env {
public:
    // Restores the record built into the program, selects it and returns it.
    static const EnvValues& useProd();
    // Selects a record of the caller's (tests and tools).
    static const EnvValues& use(const EnvValues& values);
    // Forgets the selection (tests).
    static void clearSelection();
    static bool isSelected();

    // The selected record; a StateError when none is selected.
    static const EnvValues& current();
    static const QString& appEnv() { return current().appEnv; }
    static const QString& updateFeedUrl() { return current().updateFeedUrl; }
    static const QString& privacyUrl() { return current().privacyUrl; }
    static const QString& termsUrl() { return current().termsUrl; }
    static const QString& supabaseUrl() { return current().supabaseUrl; }

    // The record built into the program, restored from its scrambled form.
    static EnvValues builtIn();
    // The shipped program runs against "prod" only: a StateError otherwise.
    static void requireProd(const EnvValues& values);
};

}  // namespace qrd
