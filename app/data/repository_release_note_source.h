#pragma once
// The release notes as the repository keeps them: the local mirror of the
// backend table "release_notes".
#include "app/data/release_note_source.h"

namespace qrd {

class AppRepository;

// Over the repository given, which must outlive the source, or else the
// configured one at each call.
class RepositoryReleaseNoteSource final : public ReleaseNoteSource {
public:
    explicit RepositoryReleaseNoteSource(AppRepository& repository) : repo_(&repository) {}
    RepositoryReleaseNoteSource() = default;
    bool configured() const override;
    QFuture<QList<ReleaseNote>> readLocal() override;
    QFuture<QList<ReleaseNote>> readRemote() override;
    // Reads the whole table from the backend into the mirror.
    QFuture<void> refresh() override;

private:
    AppRepository& repo() const;
    AppRepository* repo_ = nullptr;
};

}  // namespace qrd
