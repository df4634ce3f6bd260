#pragma once
// The release notes as the repository keeps them: the local mirror of the
// backend table "release_notes".
#include "app/data/release_note_source.h"

namespace qrd {

class RepositoryReleaseNoteSource final : public ReleaseNoteSource {
public:
    bool configured() const override;
    QFuture<QList<ReleaseNote>> readLocal() override;
    QFuture<QList<ReleaseNote>> readRemote() override;
    // Reads the whole table from the backend into the mirror.
    QFuture<void> refresh() override;
};

}  // namespace qrd
