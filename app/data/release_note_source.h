#pragma once
// Where the release notes come from: the repository's mirror of the backend
// table "release_notes". The update service and the what's-new page read
// through this seam, so they are tested with a fake and the repository
// plugs in at start-up.
#include <QFuture>
#include <QList>

#include "app/records/release_note.h"

namespace qrd {

class ReleaseNoteSource {
public:
    static inline const QString kNotConfigured = QStringLiteral(
        "AppRepository.configure() has not run, or this is a web build where the offline mirror is unavailable.");

    virtual ~ReleaseNoteSource() = default;
    // Whether the repository behind the source exists yet.
    virtual bool configured() const = 0;
    // Every note the local mirror holds; never asks the backend.
    virtual QFuture<QList<ReleaseNote>> readLocal() = 0;
    // The mirror's notes when it holds any; otherwise waits for the
    // backend's, stores them in the mirror and gives them (possibly none).
    virtual QFuture<QList<ReleaseNote>> readRemote() = 0;
    // Brings the mirror in line with the backend's whole table; fails when
    // the backend cannot be read (the mirror keeps its rows).
    virtual QFuture<void> refresh() = 0;
};

}  // namespace qrd
