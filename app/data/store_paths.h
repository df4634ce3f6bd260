#pragma once
// Where the program keeps its files: all of them in one application-support
// folder, named from the environment so that two environments never share a
// store.
#include <QString>

namespace qrd {

struct StorePaths {
    QString directory;
    QString mirror;    // "qrd_<env>_offline.sqlite": the local mirror of the backend tables
    QString queue;     // "brick_queue_<env>.sqlite": requests that wait to be sent
    QString guard;     // "qrd_<env>.env": "<env> <backend url>"
    QString deviceId;  // "device_id": this computer's device id as plain text
    QString lock;      // "qrd_<env>.lock": the single-instance lock
    QString session;   // "qrd_<env>_session.json": the stored sign-in, readable by the user alone

    // Throws StateError for an environment name that is not a plain word, so
    // the name can never point outside the folder.
    static StorePaths in(const QString& directory, const QString& appEnv);
};

// The platform's application-support folder of the program, created when
// missing. Throws StateError when there is none or it cannot be created.
QString applicationSupportDirectory();

}  // namespace qrd
