#pragma once
// The updater runtime: the part of an installed copy that knows its feed,
// downloads a release and swaps it in. The program needs three of its
// operations; each takes the feed address.
#include <QFuture>
#include <QString>
#include <memory>

class QNetworkAccessManager;

namespace qrd {

class UpdaterRuntime {
public:
    virtual ~UpdaterRuntime() = default;
    // Prepares the runtime at program start; throws when it cannot be used.
    virtual void initialise() = 0;
    // True when the feed holds a release newer than the running one; fails
    // when the feed cannot be read.
    virtual QFuture<bool> isUpdateAvailable(const QString& feedUrl) = 0;
    // Downloads the newest release, applies it and restarts the program. On
    // success the process ends, so the future only ever finishes by failing.
    virtual QFuture<void> updateAndRestart(const QString& feedUrl) = 0;
};

// The runtime this build carries: it reads the feed's release index over
// HTTP and compares the highest version there with the running one. It
// cannot install: applying an update in place needs the native updater.
class ReleaseIndexRuntime final : public UpdaterRuntime {
public:
    static inline const QString kCannotApply = QStringLiteral(
        "Installing an update in place needs the updater runtime, which this build does not carry. "
        "Install the new version from its installer.");

    // installedVersion: the running version (see release_version::installedOf).
    explicit ReleaseIndexRuntime(QString installedVersion);
    ~ReleaseIndexRuntime() override;

    void initialise() override {}
    QFuture<bool> isUpdateAvailable(const QString& feedUrl) override;
    QFuture<void> updateAndRestart(const QString& feedUrl) override;

private:
    QString installed_;
    std::unique_ptr<QNetworkAccessManager> network_;
};

}  // namespace qrd
