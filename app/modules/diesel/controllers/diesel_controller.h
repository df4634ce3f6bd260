#pragma once
// The diesel page's controller. It holds, from the local mirror, the tanks,
// machines, shifts, diesel sheets and movements of the site chosen in the
// shell (with the sites, users and postings), follows the shell's site,
// period, window and ruler, decides which holder the page shows and which of
// its shift sheets is current, derives every list, sum and gate of the page,
// and files, refiles and voids fills, edits the sheet header and signs it.
//
//   auto& diesel = Registry::instance().find<DieselController>();
//   diesel.movements.watch(this, [this](const auto&) { repaint(); });
//   diesel.saveFill(draft);   // true once stored here (sent or queued)
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <any>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/reactive/observable.h"
#include "app/core/reactive/registry.h"
#include "app/core/reactive/scheduler.h"
#include "app/core/reactive/workers.h"
#include "app/core/shell/shell_filter.h"
#include "app/core/shell/sync_display.h"
#include "app/core/shift_pattern.h"
#include "app/core/shift_window.h"
#include "app/records/app_user.h"
#include "app/records/diesel_movement.h"
#include "app/records/diesel_sheet.h"
#include "app/records/diesel_tank.h"
#include "app/records/machine.h"
#include "app/records/shift.h"
#include "app/records/site.h"
#include "app/records/user_site.h"
#include "app/modules/diesel/diesel_entry_rules.h"
#include "app/modules/diesel/diesel_fill_draft.h"
#include "app/core/diesel_ledger.h"
#include "app/modules/diesel/diesel_writer.h"

namespace qrd {

class AuthService;
class RealtimeWatch;
class ShellController;
class ShiftGateway;

// The constructor's arguments, all optional.
struct DieselControllerOptions {
    bool readPreference = true;  // restore the holder remembered for the site
    std::shared_ptr<DieselReader> reader{};  // none: BrickDieselReader
    std::shared_ptr<DieselWriter> writer{};  // none: BrickDieselWriter
    Registry* registry = nullptr;            // none: the program's
    Scheduler* scheduler = nullptr;          // none: the system scheduler
    std::function<QDateTime()> clock{};      // none: the computer's local time
    ShiftGateway* shifts = nullptr;          // none: the registered one, else the program's
};

// A fill's last machine reading and when it was taken (local time).
struct DieselLastReading {
    QDateTime at;
    double reading = 0;
    bool operator==(const DieselLastReading&) const = default;
};

class DieselController : public QObject {
public:
    static constexpr std::chrono::milliseconds kCheckHighlight{2000};
    static inline const QString kMovementsTable = QStringLiteral("diesel_movements");
    static inline const QString kCouldNotRead = QStringLiteral("Could not read diesel on this device. Try again.");
    static inline const QString kClosedShift = QStringLiteral(
        "This shift is closed for capture. Diesel can be filed on the current shift and the one before it.");

    explicit DieselController(DieselControllerOptions options = {});
    ~DieselController() override;

    // ---- observable state -------------------------------------------------
    Observable<QList<Site>> sites;
    Observable<QList<DieselTank>> tanks;
    Observable<QList<Machine>> machines;
    Observable<QList<DieselSheet>> sheets;
    Observable<QList<DieselMovement>> movements;
    Observable<QList<Shift>> shifts;
    Observable<QList<AppUser>> users;
    Observable<QList<UserSite>> userSites;
    Observable<QSet<QString>> queuedIds;
    Observable<std::optional<QString>> chosenHolderKey;
    Observable<bool> loading{true};
    Observable<bool> refreshing{false};
    Observable<std::optional<QString>> error;
    Observable<std::optional<QString>> shownCheck;
    Observable<int> revision{0};

    std::optional<QString> deviceId() const { return deviceId_; }
    bool stale() const { return stale_; }

    // ---- lifecycle --------------------------------------------------------
    void onInit();
    // The local read at once, then the server's copies; the future ends
    // when both are done.
    QFuture<void> load();
    void onClose();
    void selectHolder(const QString& key);

    // ---- context of the page ----------------------------------------------
    std::optional<Site> site() const;
    QString siteId() const;
    QString siteCode() const;
    ShiftSpec spec() const;
    QDateTime focus() const;
    QDateTime clock() const;
    ShiftWindow window() const;
    ShiftWindow currentWindow() const;
    ShiftWindow previousOf(const ShiftWindow& window) const;
    std::optional<Shift> shiftRowFor(const ShiftWindow& window) const;
    std::optional<Shift> shiftRow() const { return shiftRowFor(window()); }
    QString shiftIdFor(const ShiftWindow& window) const;
    QString shiftId() const { return shiftIdFor(window()); }
    std::optional<CrewCode> myCrew() const;
    QString shiftName(const ShiftWindow& window, const std::optional<Shift>& row = std::nullopt) const;
    QString personName(const std::optional<QString>& userId) const;
    std::optional<Machine> machine(const QString& id) const;
    bool canCapture() const { return canAt(QStringLiteral("logsheet.capture")); }
    bool canSign() const { return canAt(QStringLiteral("logsheet.approve")); }
    bool canManageTanks() const { return canAt(QStringLiteral("masterdata.manage")); }
    int pendingCount() const;
    shell::SyncState syncState() const;

    // ---- holders and sheets -----------------------------------------------
    QList<DieselHolder> holders() const;
    std::optional<DieselHolder> holder() const;
    std::optional<QString> holderKey() const;
    std::optional<DieselHolder> holderByKey(const QString& key) const;
    QString holderCode(const std::optional<QString>& key) const;
    std::optional<DieselSheet> sheetOf(const std::optional<QString>& key) const;
    std::optional<DieselSheet> sheet() const { return sheetOf(holderKey()); }
    std::optional<DieselSheet> previousSheet() const;
    std::optional<QString> previousShiftName() const;
    std::optional<DieselSheet> senderOf(const DieselMovement& movement) const;
    HolderStock stockOf(const QString& key) const;
    QList<DieselFlag> flags() const;
    QList<DieselFlag> flagsFor(const QString& movementId) const;
    int flagCountOf(const QString& key) const;
    QList<DieselHolder> transferTargets() const;
    QList<Machine> fillTargets() const;
    QString targetLabel(const DieselMovement& movement) const;

    // ---- fills and sums of the current sheet -------------------------------
    QList<DieselMovement> liveFills() const;
    QList<DieselMovement> voidedFills() const;
    QList<DieselMovement> refusedFills() const;
    bool isRefused(const QString& id) const;
    bool isQueued(const QString& id) const { return queuedIds().contains(id); }
    QList<DieselMovement> received() const;
    double issuedL() const;
    double deliveredL() const;
    std::optional<double> pumpMovedL() const;
    std::optional<double> gapL() const;
    int fillsSinceSigned() const;

    // ---- support of the fill form -----------------------------------------
    std::optional<double> expectedBefore() const { return expectedBeforeFor(std::nullopt); }
    std::optional<double> expectedBeforeFor(const std::optional<DieselMovement>& replaces) const;
    std::optional<QString> expectedBeforeSource() const;
    std::optional<double> carriedOpen() const;
    std::optional<DieselLastReading> lastReadingOf(const QString& machineId,
                                                   const std::optional<QString>& leaveOut = std::nullopt) const;
    QStringList workTypes() const;
    QStringList suppliers() const;
    QStringList driversFor(const QString& machineId) const;
    QStringList allDrivers() const;
    std::optional<QString> coyNoFor(const QString& name) const;
    std::optional<QString> lastWorkTypeFor(const QString& machineId) const;
    QList<DieselEntryIssue> issuesFor(const DieselFillDraft& draft,
                                      const std::optional<DieselMovement>& replaces = std::nullopt) const;

    // ---- gates --------------------------------------------------------------
    std::optional<QString> periodRefusal() const { return periodRefusalFor(window()); }
    std::optional<QString> periodRefusalFor(const ShiftWindow& window) const;
    std::optional<QString> signRefusal() const { return signRefusalOf(sheet()); }
    bool headerLocked() const;
    bool headerWritable() const;

    // ---- commands -----------------------------------------------------------
    // Each ends true when its change is stored here (sent or queued) or
    // nothing needed to change; false with `error` set otherwise.
    QFuture<bool> saveFill(const DieselFillDraft& draft, const QString& replaceReason = {},
                           const std::optional<DieselMovement>& replaces = std::nullopt);
    QFuture<bool> voidFill(const DieselMovement& movement, const QString& reason);
    QFuture<bool> setPumpOpen(double litres);
    QFuture<bool> setPumpClose(double litres);
    QFuture<bool> setDip(const QDateTime& at, double litres);
    // The given holder's sheet of the given shift; by default the current
    // holder and the focused shift as they stand when it is called.
    QFuture<bool> setRefNo(const QString& text, const std::optional<QString>& holderKey = std::nullopt,
                           const std::optional<ShiftWindow>& window = std::nullopt);
    QFuture<bool> sign(const QString& note);
    void showCheck(const DieselFlag& flag);

    static QString appendNote(const std::optional<QString>& notes, const QString& note);

private:
    // One holder's sheet of one shift: what a command works on, fixed when
    // the command is called.
    struct Target {
        std::optional<QString> holderKey;
        ShiftWindow window;
    };
    using Edit = std::function<std::optional<QString>(const std::optional<DieselSheet>&, DieselSheet::Changes&)>;

    struct WindowMemo {
        int dayStart = 0, hours = 0;
        std::optional<ShellFilter> filter;
        std::optional<QDateTime> scrub;
        qint64 filterStart = 0, filterEnd = 0;
        bool nowInFilter = false, focusIsNow = false;
        ShiftWindow window;
        qint64 startMs = 0, endMs = 0;
    };
    const WindowMemo& focusedMemo() const;
    qint64 nowMs() const;

    template <class T, class F>
    T memo(const QString& name, F compute) const;
    QString currentMemoKey() const;
    bool canAt(const QString& permission) const;
    AuthService* auth() const;
    ShellController* shell() const;
    QString userId() const;
    Target focusedTarget() const { return {holderKey(), window()}; }
    std::optional<DieselSheet> sheetAt(const Target& target) const;
    std::optional<double> capacityOf(const QString& key) const;
    QList<DieselFlag> flagsOfSheet(const DieselSheet& sheet, const QString& key) const;
    std::optional<QString> signRefusalOf(const std::optional<DieselSheet>& sheet) const;
    ShiftGateway& shiftGateway() const;
    // The copy of the fill in `movements` (the newest), else the fill as given.
    DieselMovement newestOf(const DieselMovement& fill) const;
    QString noFilingRights() const;

    void mirror();
    void restoreHolder();
    void resolveDevice();
    void readQueue();
    void bump();
    void putMove(const DieselMovement& movement);
    void putSheet(const DieselSheet& sheet);

    // Runs sheet work one piece after another, each on the newest copy of
    // the sheet; `done` hands the turn on.
    void inTurn(std::function<void(std::function<void()> done)> work);
    void nextTurn();
    QFuture<std::optional<DieselSheet>> ensureSheet(const Target& target, bool closedShiftOk);
    QFuture<bool> header(Edit edit, const Target& target);
    QFuture<bool> headerNow(const Edit& edit, const Target& target);
    void fileFill(const DieselFillDraft& draft, const QString& replaceReason,
                  const std::optional<DieselMovement>& replaces, const DieselSheet& sheet,
                  std::shared_ptr<QPromise<bool>> result);

    DieselControllerOptions options_;
    Registry& registry_;
    Scheduler& scheduler_;
    std::shared_ptr<DieselReader> reader_;
    std::shared_ptr<DieselWriter> writer_;
    std::optional<QString> deviceId_;
    bool stale_ = false;
    QString lastSiteCode_;
    mutable QString memoKey_;
    mutable QHash<QString, std::any> memo_;
    mutable std::optional<WindowMemo> windowMemo_, currentMemo_;
    std::unique_ptr<Workers> workers_;
    std::unique_ptr<RealtimeWatch> realtimeWatch_;
    std::optional<Scheduler::TimerId> checkTimer_;
    std::deque<std::function<void(std::function<void()>)>> turns_;
    bool turnBusy_ = false;
    bool closed_ = false;
};

}  // namespace qrd
