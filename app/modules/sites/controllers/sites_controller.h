#pragma once
// The site administration controller: the site list and every list that
// hangs off a pit (machines, monthly factors, fatigue breaks, diesel tanks
// with their sheets and shifts), read from the mirror at once, then from the
// server, and kept current through the realtime feed. It saves, retires and
// reinstates sites, files a pit's rate and hours from a day, and opens the
// site editor, the factors page and the site detail page through the shell.
//
// Every write checks its right at the pit first (site.manage for a site and
// its figures, masterdata.manage or site.manage for a break, masterdata.manage
// for a tank), then the rules a dialog would, and waits for its outcome:
// taken by the server or kept by the offline queue gives true; a refusal
// gives false with its sentence in `error`. One write runs at a time
// (`saving`).
//
//   auto& sites = SitesController::ensure(registry);
//   sites.openEditor(site, NavId::diesel, QStringLiteral("tanks"));
//   whenFinished(this, sites.save(edited), [](QFuture<bool> f) { ... });
#include <QDate>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/core/factors_lookup.h"
#include "app/core/instant.h"
#include "app/core/reactive/observable.h"
#include "app/core/shell/nav.h"
#include "app/core/write_failure.h"
#include "app/records/diesel_sheet.h"
#include "app/records/diesel_tank.h"
#include "app/records/machine.h"
#include "app/records/shift.h"
#include "app/records/site.h"
#include "app/records/site_break.h"
#include "app/records/site_factors.h"

namespace qrd {

class AuthService;
class Registry;
class RealtimeWatch;

// The figures a pit's rate and hours are filed with.
struct FactorFigures {
    std::optional<double> bcmPerHour;
    double scheduledHours = 0;
    double fatigueHours = 0;
    double otherLossHours = 0;
    std::optional<double> coalDensity;   // 1.5 when none is given
    std::optional<double> rehandlePct;   // fractions: 0.06 for 6 %
    std::optional<double> blastGainPct;
    std::optional<QString> notes;
};

class SitesController : public QObject {
public:
    // The current local time; tests pin it.
    using Clock = std::function<QDateTime()>;

    static inline const QString kLoadFailed =
        QStringLiteral("Showing the last synced sites; could not reach the server.");
    static inline const QString kDuplicateCode = QStringLiteral("That site code is already used in this organisation.");
    static inline const QString kNeedsOrgManage =
        QStringLiteral("Adding a site needs site.manage across the organisation.");
    static inline const QString kNeedsSiteManage = QStringLiteral("Changing a site needs site.manage at this site.");
    static inline const QString kNeedsFactorsManage =
        QStringLiteral("Changing these needs site.manage at this site.");
    static inline const QString kDuplicateFactors = QStringLiteral("This site already has figures starting that day.");
    static inline const QString kEndingNotWritten =
        QStringLiteral("The new figures are filed, but the row before them was not ended: ");
    static constexpr double kDefaultDensity = 1.5;

    // registry: where the shell, the auth service and the realtime service
    // are found (none: the program's). clock: none reads the shell's clock
    // (the program's), else the system clock.
    explicit SitesController(Registry* registry = nullptr, Clock clock = {});
    ~SitesController() override;

    // The registered one, else a new one put into the registry and started.
    static SitesController& ensure(Registry& registry);

    // ---- state, in this order -------------------------------------------------
    Observable<QList<Site>> sites;
    Observable<QList<Machine>> machines;
    Observable<bool> busy{true};
    Observable<std::optional<QString>> error;
    Observable<QString> search;
    Observable<bool> saving{false};
    Observable<std::optional<Site>> editing;
    Observable<QList<SiteFactors>> factors;
    Observable<std::optional<Site>> factorsSite;
    Observable<std::optional<QDate>> factorsMonth;
    Observable<QList<SiteBreak>> breaks;
    Observable<QList<DieselTank>> tanks;
    Observable<QList<DieselSheet>> tankSheets;
    Observable<QList<Shift>> tankShifts;
    Observable<std::optional<QString>> focus;  // "tanks": the tank panel; the editor reads and clears it
    std::unique_ptr<RealtimeWatch> realtimeWatch;

    // ---- life cycle -------------------------------------------------------------
    // Starts the load and, when a realtime service is registered, watches the
    // six site tables; each change re-reads the mirror.
    void onInit();
    void onClose();
    bool initialised() const { return initialised_; }

    // ---- sites --------------------------------------------------------------------
    // The mirror at once (busy ends), then the server, then the mirror again
    // (which keeps the rows whose writes wait in the queue).
    QFuture<void> load();
    // Every list from the mirror; a failure is logged and the lists stay.
    void _reloadFromMirror();
    // Writes the site after the rights and code checks; true when the server
    // took it or the queue kept it.
    QFuture<bool> save(const Site& site);
    // Writes the site (no checks, no single-flight); the failure sentence, or
    // none on success.
    QFuture<std::optional<QString>> sendSite(const Site& site);
    QFuture<bool> setActive(const Site& site, bool active);
    static Site _copyWith(const Site& site, bool active);
    // The sites that match `search`, in plain code order.
    QList<Site> visible() const;
    // site.manage across the organisation (the "Add site" action).
    bool canManage() const;
    // site.manage at the site (a pit's own actions).
    bool canManageAt(const QString& siteId) const;
    // The sentence why the write of this site is not allowed, or none.
    std::optional<QString> refusalFor(const Site& site) const;

    // ---- openers ------------------------------------------------------------------
    void openEditor(const std::optional<Site>& site, std::optional<NavId> backTo = std::nullopt,
                    std::optional<QString> focusOn = std::nullopt, bool fromDetail = false);
    void closeEditor();
    void openDetail(const Site& site);
    void openFactors(const Site& site, bool fromDetail = false);

    // ---- monthly factors ------------------------------------------------------------
    // Files the figures from the day: the new row first, then the ending of
    // the row in force. True when filed (or kept by the queue).
    QFuture<bool> saveFactors(const Site& site, const QDateTime& fromDay, const FactorFigures& figures);
    // The ended copy of the row in force for a new row starting on `day`.
    static SiteFactors endedFactors(const SiteFactors& inForce, const QDateTime& day, const SiteFactors& next);
    // The rate as the end reason writes it: 200, 212.5, none.
    static QString rateText(const std::optional<double>& rate);
    void _reloadFactors();
    std::optional<MonthFactors> effectiveAt(const QString& siteId, const QDateTime& time) const;
    std::optional<SiteFactors> factorsAt(const QString& siteId, const QDateTime& time) const;
    std::optional<SiteFactors> defaultsFor(const QString& siteId, const QDateTime& time) const;
    QList<SiteFactors> factorsHistory(const QString& siteId) const;
    // First days (local) of the months that have rows, newest first.
    QList<QDate> monthsFor(const QString& siteId) const;
    // The average hourly rate of the pit's loading units (none when none has
    // a rate) and their count.
    std::pair<std::optional<double>, int> excavatorFleet(const QString& siteId) const;

    // ---- fatigue breaks ------------------------------------------------------------------
    // The site's open breaks, by start minute, then by length.
    QList<SiteBreak> breaksFor(const QString& siteId) const;
    // masterdata.manage or site.manage at the site: the rights the backend
    // takes a break from.
    bool canManageBreaks(const QString& siteId) const;
    // Stores a new break (editing none) or the edited one with its id and
    // creation stamp, after the right and the break's own checks. True when
    // the server took it or the queue kept it; the sentence in `error` else.
    QFuture<bool> saveBreak(const Site& site, const std::optional<SiteBreak>& editing, qint64 startMinute,
                            qint64 minutes, qint64 days);
    // Takes the break off the list: its end stamped now, in UTC.
    QFuture<bool> endBreak(const SiteBreak& fatigueBreak);
    void _reloadBreaks();

    // ---- diesel tanks ---------------------------------------------------------------------
    // The site's open tanks, in code order.
    QList<DieselTank> tanksFor(const QString& siteId) const;
    // The sentence of an open tank of the site other than `editingId` that
    // bears the code, or none.
    std::optional<QString> tankCodeClash(const Site& site, const QString& code,
                                         const std::optional<QString>& editingId) const;
    // masterdata.manage at the site.
    bool canManageTanksAt(const QString& siteId) const;
    // Stores a new tank (editing none) or the edited one, after the right,
    // the code, clash, name and capacity checks; none clears the capacity.
    QFuture<bool> saveTank(const Site& site, const std::optional<DieselTank>& editing, const QString& code,
                           const QString& name, std::optional<double> capacityL);
    // Why the tank may not be ended now (an unsigned sheet of it in the
    // site's running shift), or none.
    std::optional<QString> tankEndBlock(const DieselTank& tank, const Site& site) const;
    // The site's running shift and the tank's sheet of it read from the
    // server into the mirror and the tank lists, so that the block holds on
    // a computer that has not read today's sheets; without the server the
    // mirror's stand. Ends once the lists are read again.
    QFuture<void> readRunningSheet(const DieselTank& tank, const Site& site);
    // Ends the tank now (UTC) with the trimmed reason.
    QFuture<bool> endTank(const DieselTank& tank, const Site& site, const QString& reason);
    // Runs `write` at once when no write runs, else once the running one has
    // ended (as long as `context` lives), and gives its answer. A dialog's
    // answer goes through it: the dialog has closed, so a write refused for
    // running beside another would lose what was typed without a word.
    QFuture<bool> afterWrites(QObject* context, std::function<QFuture<bool>()> write);
    // Writes the tank, then puts it into `tanks` and re-reads the tank lists;
    // the failure, or none when the server took it or the queue kept it.
    QFuture<std::optional<WriteFailure>> _writeTank(const DieselTank& tank);
    // Replaces the tank of the same id in `tanks`, else appends it.
    void _putTank(const DieselTank& tank);
    void _reloadTanks();

    Registry& registry() const;

    // The local time by the controller's clock.
    QDateTime now() const;

private:
    struct Filing;
    AuthService* auth() const;
    // Ends a list write: `saving` cleared, the sentence (if any) in `error`.
    QFuture<bool> refuse(const QString& sentence);
    void loadFromServer(std::shared_ptr<QPromise<void>> promise);
    void failLoad(const QString& detail);
    void fileNew(std::shared_ptr<Filing> filing);

    Registry* registry_;
    Clock clock_;
    AuthService* auth_ = nullptr;
    bool initialised_ = false;
};

}  // namespace qrd
