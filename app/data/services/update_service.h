#pragma once
// Keeps the installed program up to date from its update feed. It asks the
// updater runtime whether a newer release waits at the feed, reads the
// feed's release index for the version on offer, works out from the release
// notes whether a newer version has been made mandatory, and installs and
// restarts only when the user agrees. The shell's strip and gate, the tray,
// the settings page and the what's-new page show its state.
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/reactive/observable.h"
#include "app/core/reactive/scheduler.h"
#include "app/core/reactive/workers.h"
#include "app/core/update_port.h"
#include "app/records/release_note.h"
#include "app/data/services/quit_guards.h"

class QNetworkAccessManager;

namespace qrd {

class ReleaseNoteSource;
class UpdaterRuntime;

// The sentences the update views share.
enum class UpdateCheckOutcome {
    notInstalled,  // this build has no feed
    upToDate,
    ready,
    failed,
};

// A plain QObject (no moc): its state is in the observables below.
class UpdateService : public QObject {
public:
    static constexpr std::chrono::milliseconds kCheckPeriod{21'600'000};  // six hours
    static constexpr std::chrono::milliseconds kShowAgainAfter{3'600'000};  // one hour

    struct Setup {
        QString feedUrl;          // empty: this build neither checks nor installs
        QString packageVersion;   // the running package's version, build metadata included
        UpdaterRuntime* runtime = nullptr;
        // The release notes; null or unconfigured while the repository is not.
        ReleaseNoteSource* notes = nullptr;
        Scheduler* scheduler = nullptr;  // the system scheduler when null
        std::function<QDateTime()> now;  // local time; the system clock when empty
        // Asked before a restart: the tray's quit guards (none when empty).
        std::function<QuitGuardList()> quitGuards;
        // Stores the window placement before a restart (nothing when empty).
        std::function<void()> savePlacement;
        // The window whose showing again may start a check (none: no listener).
        QObject* window = nullptr;
    };

    explicit UpdateService(Setup setup, QObject* parent = nullptr);
    ~UpdateService() override;

    Observable<bool> ready{false};                     // the runtime reported an update at the feed
    Observable<std::optional<QString>> offered;        // the version on offer, none when unknown
    Observable<bool> applying{false};                  // update-and-restart is under way
    Observable<std::optional<QString>> installed;      // the running version
    Observable<std::optional<QString>> required;       // the highest mandatory version above it
    Observable<std::optional<QString>> applyError;     // the error of the last failed install
    Observable<bool> checking{false};                  // a check is under way
    Observable<std::optional<UpdateCheckOutcome>> lastOutcome;
    Observable<std::optional<QDateTime>> lastCheckedAt;  // local time of the last successful check

    // Reads the running version and, with a feed, checks now, every six
    // hours and when the window is shown again an hour or more after the
    // last check began. Returns the service.
    UpdateService& init();
    // Checks the feed. Callers during a check share its result; once an
    // update is known only the mandatory version is read again.
    QFuture<UpdateCheckOutcome> check();
    // Asks the quit guards, stores the window placement, then installs and
    // restarts. Does nothing without a ready update or while one is applied.
    QFuture<void> applyAndRestart();
    // Stops the timer and the show listener.
    void onClose();

    bool enabled() const { return !feedUrl_.isEmpty(); }
    bool mustUpdate() const { return ready() && required().has_value(); }
    // What the shell's update gate and strip read and do.
    UpdatePort port() {
        return UpdatePort{ready, applying, installed, required, applyError, [this] { applyAndRestart(); }};
    }
    const QString& feedUrl() const { return feedUrl_; }

    // The window became visible again: checks when one is due.
    void windowShown();

    // The highest mandatory, published version above installed among notes.
    static std::optional<QString> mandatoryAbove(const std::optional<QString>& installed,
                                                 const QList<ReleaseNote>& notes);
    // True before the first check began, or an hour or more after it.
    static bool dueOnShow(const std::optional<QDateTime>& lastBegan, const QDateTime& now);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFuture<UpdateCheckOutcome> ask();
    QFuture<std::optional<QString>> offeredVersion();
    QFuture<void> readMandatory();
    QDateTime now() const;

    QString feedUrl_;
    QString packageVersion_;
    UpdaterRuntime* runtime_;
    ReleaseNoteSource* notes_;
    Scheduler& scheduler_;
    std::function<QDateTime()> clock_;
    std::function<QuitGuardList()> quitGuards_;
    std::function<void()> savePlacement_;
    QPointer<QObject> window_;

    std::unique_ptr<QNetworkAccessManager> network_;
    std::unique_ptr<Workers> workers_;
    std::optional<QFuture<UpdateCheckOutcome>> inFlight_;
    std::optional<QDateTime> lastBegan_;
    bool asking_ = false;  // the quit guards are being asked before an install
};

}  // namespace qrd
