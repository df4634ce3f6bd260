#include "app/data/repository_release_note_source.h"

#include "app/data/app_repository.h"

namespace qrd {

bool RepositoryReleaseNoteSource::configured() const { return AppRepository::isConfigured(); }

QFuture<QList<ReleaseNote>> RepositoryReleaseNoteSource::readLocal() {
    return AppRepository::instance().get<ReleaseNote>(ReadPolicy::localOnly);
}

QFuture<QList<ReleaseNote>> RepositoryReleaseNoteSource::readRemote() {
    return AppRepository::instance().get<ReleaseNote>(ReadPolicy::awaitRemoteWhenNoneExist);
}

QFuture<void> RepositoryReleaseNoteSource::refresh() {
    return AppRepository::instance().get<ReleaseNote>(ReadPolicy::awaitRemote).then([](const QList<ReleaseNote>&) {});
}

}  // namespace qrd
