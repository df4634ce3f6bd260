#pragma once
// The what's-new page: every release note the local mirror holds, newest
// version first, and the waiting update at the top. It keeps no read marks
// and stores nothing.
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "app/core/reactive/observable.h"
#include "app/records/release_note.h"

namespace qrd {

class ReleaseNoteSource;
class UpdateService;

class WhatsNewController : public QObject {
public:
    // source: null while no repository exists; updates: null when the update
    // service is not registered.
    WhatsNewController(ReleaseNoteSource* source, UpdateService* updates, QObject* parent = nullptr);

    Observable<QList<ReleaseNote>> notes;     // always in release-note order
    Observable<bool> loading{false};
    Observable<std::optional<QString>> error; // why no note could be read

    // Starts the first load.
    void onInit();
    // Shows the mirror's notes at once, then reads again, waiting for the
    // backend only when the mirror holds none.
    QFuture<void> load();
    // Installs the waiting update (nothing without the update service).
    QFuture<void> installAndRestart();

    // The running version, and the version on offer while an update is ready.
    std::optional<QString> installed() const;
    std::optional<QString> waiting() const;
    UpdateService* updates() const { return updates_; }

    // "Version 1.4.1 - 03 Oct 2026", or "Version 1.4.1 - draft".
    static QString subtitleOf(const ReleaseNote& note);
    // Newest version first (ReleaseNote::compare), stable for equal versions.
    static QList<ReleaseNote> sorted(QList<ReleaseNote> notes);

private:
    void fail(const QString& why);

    ReleaseNoteSource* source_;
    UpdateService* updates_;
    quint64 generation_ = 0;
};

}  // namespace qrd
