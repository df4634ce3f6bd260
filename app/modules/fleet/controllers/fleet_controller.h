#pragma once
// The page controller behind every fleet page (the list, the machine page,
// the editor, the factors panel and the restatement flow): the machines of
// every site with the sites, machine figures, materials and class figures
// needed to show and price them, read from the mirror at once, then from the
// server, and kept current through the realtime feed. It searches the fleet,
// saves, activates and deletes machines (one or in bulk), files and ends
// figures, and asks the server which of the running shift's loads a new
// per-load figure would restate, and has them restated.
//
// A write's result reads its outcome: taken by the server or kept by the
// offline queue is success; a refusal or failure leaves its sentence in
// `error` and the lists as the mirror holds them. `saving` holds while any
// write holds it.
//
//   auto& fleet = FleetController::ensure(registry);
//   whenFinished(this, fleet.saveFactor(figure), [](QFuture<bool> f) { ... });
#include <QDate>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/components/data/grid_widths.h"
#include "app/components/forms/text_controller.h"
#include "app/core/reactive/observable.h"
#include "app/modules/fleet/machine_draft.h"
#include "app/modules/fleet/restatement.h"
#include "app/records/machine.h"
#include "app/records/machine_factor.h"
#include "app/records/material.h"
#include "app/records/site.h"
#include "app/records/truck_class_factor.h"

namespace qrd {

class AuthService;
class Registry;
class RealtimeWatch;
class Scheduler;

class FleetController : public QObject {
public:
    // The current local time; tests pin it.
    using Clock = std::function<QDateTime()>;

    // How long `save` waits for its send before it answers.
    static constexpr std::chrono::milliseconds sendGrace{500};

    static inline const QString kManage = QStringLiteral("masterdata.manage");
    static inline const QString kLoadFailed =
        QStringLiteral("Showing the last synced fleet; could not reach the server.");
    static inline const QString kFleetNoUsed = QStringLiteral("That fleet number is already used at this site.");
    static inline const QString kHasHistory = QStringLiteral(
        "This machine has production history and cannot be deleted. Deactivate it instead.");
    static inline const QString kFigureFiled = QStringLiteral("That figure is already filed for this machine.");
    static inline const QString kFigureOverlaps =
        QStringLiteral("Another figure for the same material already covers those days.");
    static inline const QString kCouldNotSave = QStringLiteral("Could not save. ");
    static inline const QString kCouldNotDelete = QStringLiteral("Could not delete. ");
    static inline const QString kCouldNotSaveFigure = QStringLiteral("Could not save that figure. ");
    static inline const QString kCouldNotRestate = QStringLiteral("Could not restate that shift. ");
    static inline const QString kRestateOffline = QStringLiteral(
        "Restating needs a connection, so nothing was restated; the new figure stands for loads captured from "
        "now on.");

    // registry: where the shell, the auth service and the realtime service
    // are found (none: the program's). clock: none reads the system clock.
    // scheduler: the send grace's timer (none: the real one).
    explicit FleetController(Registry* registry = nullptr, Clock clock = {}, Scheduler* scheduler = nullptr);
    ~FleetController() override;

    // The registered one, else a new one put into the registry and started.
    static FleetController& ensure(Registry& registry);

    // ---- state ------------------------------------------------------------------------
    Observable<QList<Machine>> machines;
    Observable<QList<Site>> sites;
    Observable<QList<MachineFactor>> factors;
    Observable<QList<Material>> materials;
    Observable<QList<TruckClassFactor>> classFactors;
    Observable<bool> busy{true};
    Observable<std::optional<QString>> error;
    TextController searchController;  // the list's search field; its text lands in searchText
    Observable<QString> searchText;
    Observable<bool> saving{false};
    Observable<std::optional<Machine>> editing;
    GridWidths widths;
    Observable<QList<Machine>> selected;
    Observable<std::optional<QString>> viewedId;
    std::unique_ptr<RealtimeWatch> worker;

    // The editor's working copy, owned here; none until an editor opens.
    MachineDraft* draft() const { return draft_.get(); }
    // The editor keeps the draft it made when it found none.
    MachineDraft& adoptDraft(std::unique_ptr<MachineDraft> draft);

    // ---- life cycle ---------------------------------------------------------------------
    // Starts the load and, when a realtime service is registered, watches
    // machines, sites and machine figures; each change re-reads the mirror.
    void onInit();
    void onClose();
    bool initialised() const { return initialised_; }
    // The mirror at once (busy ends), then the server.
    QFuture<void> load();
    // Machines, sites and figures from the mirror; a failure is logged only.
    void _reloadFromMirror();

    // ---- look-ups -------------------------------------------------------------------------
    std::optional<Machine> byId(const QString& id) const;
    std::optional<Site> siteOf(const Machine& machine) const;
    // The site's code, "--" for a site not held.
    QString siteCode(const QString& siteId) const;
    std::optional<Material> materialById(const QString& id) const;
    // Active materials offered at the machine's site, by sort order then name.
    QList<Material> materialsFor(const Machine& machine) const;
    // The machine's open per-load figures: standing first, then dated, each
    // group by figure.
    QList<MachineFactor> factorsFor(const QString& machineId) const;
    // The machine's open standing per-hour figure.
    std::optional<MachineFactor> perHourFor(const QString& machineId) const;
    // Today's production day at the machine's site (day start 6 when the
    // site is not held).
    QDate productionDayOf(const Machine& machine) const;
    std::optional<TruckClassFactor> classRowFor(const Machine& machine, MaterialKind kind) const;
    // The fleet grid's FACTORS cell.
    QString factorSummary(const Machine& machine) const;
    // The machines that match the search, by site code then fleet number.
    QList<Machine> visible() const;
    std::optional<Machine> viewed() const;
    // masterdata.manage across the organisation.
    bool canManage() const;
    // masterdata.manage at the machine's site.
    bool canManageAt(const Machine& machine) const;

    // ---- navigation -----------------------------------------------------------------------
    void openEditor(const std::optional<Machine>& machine, bool fromDetail = false);
    void closeEditor();
    void openDetail(const Machine& machine);

    // ---- writes -----------------------------------------------------------------------------
    // Sends the machine and answers within sendGrace: true when no sentence
    // was set by then. False at once while another write holds `saving`.
    QFuture<bool> save(const Machine& machine);
    // Sends the machine and answers with the send's own outcome, however
    // long it takes: true when the server took it or the queue kept it.
    // `saving` holds until then. False at once while another write holds it.
    QFuture<bool> saveToOutcome(const Machine& machine);
    // Writes the machine and re-reads the machines; a failure's sentence
    // goes to `error`.
    QFuture<void> sendMachine(const Machine& machine);
    QFuture<bool> setActive(const Machine& machine, bool active);
    // Deletes the machine (the fleet pages' "delete"): true when the server
    // took the delete or the queue kept it. False at once while another
    // write holds `saving`.
    QFuture<bool> deleteMachine(const Machine& machine);
    // The ticked machines in order, stopping at the first refusal.
    QFuture<void> deleteSelected();
    // Every ticked machine that is active, as it now stands.
    QFuture<void> deactivateSelected();
    // True when the server took the figure or the queue kept it.
    QFuture<bool> saveFactor(const MachineFactor& factor);
    // The row ended now (UTC) with the reason, its stamps kept.
    QFuture<bool> endFactor(const MachineFactor& factor, const QString& reason);
    static MachineFactor endedCopy(const MachineFactor& factor, const QString& reason, Instant now);

    // ---- restatement ------------------------------------------------------------------------
    // The running shift's lines the figure would restate; empty offline or
    // on any failure.
    QFuture<QList<RestateLine>> restatePreview(const QString& machineFactorId);
    // Restates the shift's loads on the server, straight out; none with the
    // sentence in `error` on a refusal or failure (offline included).
    QFuture<std::optional<Restated>> restate(const QString& machineFactorId, const QString& reason,
                                             const QString& shiftId);

    Registry& registry() const;

private:
    class Hold;
    // `saving` holds while any hold is taken; each write takes its own.
    std::shared_ptr<Hold> takeHold();
    QDateTime now() const;
    Instant utcNow() const;
    AuthService* auth() const;
    void failLoad(const QString& detail);
    void reloadMachines();
    void reloadFactors();
    void watchRefusals();
    QFuture<void> deleteFrom(std::shared_ptr<QList<Machine>> machines, qsizetype at);
    QFuture<void> deactivateFrom(std::shared_ptr<QList<Machine>> machines, qsizetype at);

    Registry* registry_;
    Clock clock_;
    Scheduler* scheduler_;
    AuthService* auth_ = nullptr;
    std::unique_ptr<MachineDraft> draft_;
    int holds_ = 0;
    QMetaObject::Connection refusals_;
    bool initialised_ = false;
    bool closed_ = false;
};

}  // namespace qrd
