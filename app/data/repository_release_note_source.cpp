/*
 * Maps each kind of release-note read to a repository read policy, looking the repository up anew
 * for each call unless one was given.
 */
#include "app/data/repository_release_note_source.h"

#include "app/data/app_repository.h"

namespace qrd {

AppRepository& RepositoryReleaseNoteSource::repo() const { return repo_ ? *repo_ : AppRepository::instance(); }

bool RepositoryReleaseNoteSource::configured() const { return repo_ || AppRepository::isConfigured(); }

QFuture<QList<ReleaseNote>> RepositoryReleaseNoteSource::readLocal() {
    return repo().get<ReleaseNote>(ReadPolicy::localOnly);
}

QFuture<QList<ReleaseNote>> RepositoryReleaseNoteSource::readRemote() {
    return repo().get<ReleaseNote>(ReadPolicy::awaitRemoteWhenNoneExist);
}

// The rows are dropped; a failed read still reaches the caller, since then() passes the exception
// on.
QFuture<void> RepositoryReleaseNoteSource::refresh() {
    return repo().get<ReleaseNote>(ReadPolicy::awaitRemote).then([](const QList<ReleaseNote>&) {});
}

}  // namespace qrd
