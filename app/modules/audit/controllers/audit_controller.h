#pragma once
// The audit page's controller: the tab, the period and reference day, the
// chosen sites and the list filters; the server's findings for the window,
// the last good read kept when a later one fails; notes filed straight to
// the server, one shared preview read per finding, and restores of refused
// captures for someone who may restore them at that moment. It lives for the
// rest of the run once registered, so the notifications panel and the page
// drive the same state.
//
//   auto& audit = Registry::instance().find<AuditController>();
//   audit.findings.watch(this, [this](const QList<AuditFinding>&) { repaint(); });
//   audit.step(-1);  // the window before, read afresh
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/instant.h"
#include "app/core/reactive/observable.h"
#include "app/core/reactive/registry.h"
#include "app/modules/audit/audit_figures.h"
#include "app/modules/audit/audit_finding.h"
#include "app/modules/audit/audit_source.h"
#include "app/modules/performance/performance_figures.h"
#include "app/records/site.h"

namespace qrd {

// What the controller is built with. Every seam left empty takes the
// program's own.
struct AuditSeams {
    std::shared_ptr<AuditSource> source{};  // none: a SupabaseAuditSource
    Registry* registry = nullptr;           // where the shell and the session are found
    std::function<QDateTime()> clock{};     // local time; none: the system clock
};

class AuditController : public QObject {
public:
    static inline const QString kNeedsConnection =
        QStringLiteral("Audit needs a connection: the checks run on the server, across every record of every site.");
    static inline const QString kShowingLastRefresh =
        QStringLiteral("Showing what was read at the last refresh; the server could not be reached.");
    static inline const QString kNoOrganisation = QStringLiteral("No organisation to file it under.");
    static inline const QString kFindingChanged =
        QStringLiteral("This finding has changed; check again before restoring.");
    static inline const QString kAlreadyRestoring =
        QStringLiteral("These captures are being restored already; wait for that to finish.");
    static inline const QString kRestorePermission = QStringLiteral("logsheet.approve");

    explicit AuditController(AuditSeams seams = {});

    // ---- state ----------------------------------------------------------------
    Observable<AuditTab> tab{AuditTab::overview};
    Observable<PerfPeriod> period{PerfPeriod::week};
    // The reference day; none means today.
    Observable<std::optional<Instant>> anchor;
    // The chosen sites; empty means all.
    Observable<QSet<QString>> chosenSites;
    Observable<AuditShow> show{AuditShow::open};
    Observable<bool> seriousOnly{false};
    // The check whose findings are open in a list.
    Observable<std::optional<QString>> openCode;
    // Every site of the local mirror.
    Observable<QList<Site>> sites;
    // The findings of the last good read, in the server's order.
    Observable<QList<AuditFinding>> findings;
    Observable<bool> loading{false};
    Observable<bool> loaded{false};
    Observable<std::optional<QString>> error;
    Observable<std::optional<Instant>> readAt;
    // The keys of the findings whose restore is under way.
    Observable<QSet<QString>> restoring;

    AuditSource& source() const { return *source_; }
    // How many reads have started; only the latest may change the state.
    int _generation() const { return generation_; }
    // Whether a preview read of the key is held.
    bool hasPreview(const QString& key) const { return previews_.contains(key); }

    // ---- views ----------------------------------------------------------------
    int dayStartHour() const;
    Instant today() const;
    PerfWindow window() const;
    bool canStepForward() const;
    QHash<QString, Site> siteById() const;
    QString siteCode(const QString& siteId) const;
    QList<Site> auditSites() const;
    QList<AuditFinding> atSites() const;
    AuditSummary summary() const;
    QList<AuditFinding> listed() const;
    int openOn(AuditTab t) const;
    bool canRestore(const AuditFinding& finding) const;

    // ---- operations -------------------------------------------------------------
    void onInit();
    // Reads the sites and the window's findings. The future never fails.
    QFuture<void> load();
    void step(int n);
    void goToNow();
    void setPeriod(PerfPeriod p);
    void setTab(AuditTab t);
    void openCheck(const QString& code);
    void toggleSite(const QString& siteId);
    void allSites();
    // Files the note, then updates the finding when it is still listed.
    QFuture<void> explain(const AuditFinding& finding, const QString& note);
    // The refused rows of a refused-capture finding; one read per key until
    // the next good load.
    QFuture<QList<AuditRefusedRow>> preview(const AuditFinding& finding);
    // Restores the refused rows of the listed finding of that key, then
    // reloads.
    QFuture<AuditRestore> restore(const AuditFinding& finding);

private:
    Instant now() const;
    Instant reference() const { return anchor() ? *anchor() : today(); }
    QString organisation() const;
    std::optional<QString> signedInName() const;
    std::optional<AuditFinding> listedByKey(const QString& key) const;

    Registry& registry_;
    std::shared_ptr<AuditSource> source_;
    std::function<QDateTime()> clock_;
    int generation_ = 0;
    QHash<QString, QFuture<QList<AuditRefusedRow>>> previews_;
};

}  // namespace qrd
