#pragma once
// The hourly report page's controller. It follows the shell filter's site,
// shows the last complete clock hour of the shift (or the hour the user
// picked), reads that shift's records from the local mirror on every load
// and from the server at most once per shift every five minutes, and offers
// the report's figures, its message text with a copy to the clipboard, and
// its document with an export to an image, a PDF or a Word file.
//
// It lives as long as the shell (the reports binding keeps it registered
// while other destinations are shown), so it watches the shell's filter and
// destination itself.
//
//   auto& hr = Registry::instance().find<HourlyReportController>();
//   if (auto text = hr.body()) ...;
//   hr.exportReport(ReportFormat::pdf, {}).then(...);
#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/reactive/observable.h"
#include "app/core/reactive/registry.h"
#include "app/core/reactive/scheduler.h"
#include "app/core/reactive/workers.h"
#include "app/core/shift_pattern.h"
#include "app/core/shift_window.h"
#include "app/data/paged_read.h"
#include "app/data/query.h"
#include "app/records/app_user.h"
#include "app/records/downtime.h"
#include "app/records/logsheet_line.h"
#include "app/records/machine.h"
#include "app/records/material.h"
#include "app/records/production_transaction.h"
#include "app/records/rollover.h"
#include "app/records/shift.h"
#include "app/records/site.h"
#include "app/records/site_factors.h"
#include "app/modules/reports/controllers/clipboard_writer.h"
#include "app/modules/reports/controllers/report_export.h"
#include "app/modules/reports/export/report_document.h"
#include "app/modules/reports/export/report_sink.h"
#include "app/modules/reports/hourly_report_figures.h"

namespace qrd {

class Preferences;
class ShellController;

// What the controller is built with besides its two platform seams. Every
// part left empty takes the program's own.
struct HourlyReportSeams {
    Registry* registry = nullptr;            // where the shell and the services are found
    Scheduler* scheduler = nullptr;          // none: the system scheduler
    std::function<QDateTime()> clock{};      // local time; none: the system clock
    Preferences* preferences = nullptr;      // none: the registry's, else the repository's
};

class HourlyReportController : public QObject {
public:
    static constexpr std::chrono::seconds kClockPeriod{30};
    static constexpr qint64 kHydrateThrottleSeconds = 300;
    static inline const QString kMarkersKey = QStringLiteral("report.hourly.markers");

    HourlyReportController(std::shared_ptr<ClipboardWriter> writer, std::shared_ptr<ReportSink> sink,
                           HourlyReportSeams seams = {});
    ~HourlyReportController() override;

    // ---- state ------------------------------------------------------------
    ClipboardWriter& writer() const { return *writer_; }
    ReportSink& sink() const { return *sink_; }
    Observable<QList<Site>> sites;
    Observable<QList<Machine>> machines;
    Observable<QList<Material>> materials;
    Observable<QList<SiteFactors>> siteFactors;
    Observable<QList<AppUser>> users;
    Observable<QList<Shift>> shifts;
    // The current shift's records, and every stop of its site.
    Observable<QList<ProductionTransaction>> transactions;
    Observable<QList<LogsheetLine>> lines;
    Observable<QList<Downtime>> stops;
    Observable<QList<Rollover>> rollovers;
    Observable<bool> loading{true};
    // The last local read's failure; cleared when a load starts.
    Observable<std::optional<QString>> error;
    Observable<QSet<QString>> hiddenDiggers;
    Observable<std::optional<QDateTime>> pickedHour;
    Observable<QDateTime> now;
    Observable<bool> markers{true};
    Observable<bool> exporting{false};

    bool markersTouched() const { return markersTouched_; }
    const QString& lastSiteCode() const { return lastSiteCode_; }
    const std::optional<QString>& loadedShiftId() const { return loadedShiftId_; }
    bool loadRunning() const { return loadGuard_; }
    // When each shift's server read last came back whole (the controller's clock).
    const QHash<QString, QDateTime>& hydratedAt() const { return hydratedAt_; }

    // ---- derived values, worked out on every read ---------------------------
    std::optional<Site> site() const;
    QString siteCode() const;
    ShiftSpec spec() const;
    QDateTime defaultHour() const;
    QDateTime hour() const;
    ShiftWindow window() const;
    std::optional<Shift> shift() const;
    std::optional<HourlyReport> report() const;
    QString lineEnding() const;
    std::optional<QString> body() const;
    std::optional<ReportDocument> document() const;
    QString provenance() const;
    bool allowed() const;

    // ---- commands -----------------------------------------------------------
    bool canStep(int hours) const;
    void stepHour(int hours);
    // The user's choice; kept as the stored preference too.
    void setMarkers(bool on);
    // How a copy went: nothing to copy, written and confirmed, written where
    // the platform cannot confirm it, or the clipboard failed (logged
    // "hourly report copy: ").
    enum class CopyOutcome { nothing, copied, unconfirmed, failed };
    // Writes the message text to the clipboard. Never fails.
    QFuture<CopyOutcome> copyText();
    // The same; true once written and confirmed.
    QFuture<bool> copy();
    // Writes the report in the format through the sink; none without a
    // report, where nothing can be saved, while another export runs, when
    // the capture gave no bytes or anything failed. Never fails.
    QFuture<std::optional<SavedReport>> exportReport(ReportFormat format, ReportCapture capture = {});

    // ---- life cycle and loading ----------------------------------------------
    // Starts the clock and the watchers, then reads the stored markers choice
    // and loads.
    void onInit();
    // Stops the clock and every watcher; a second call does nothing.
    void onClose();
    // The mirror, then the server's copy of the shift; one at a time (a call
    // while one runs returns at once). The future never fails.
    QFuture<void> load();
    // Every list afresh from the mirror.
    void readLocal();
    // The shift's records from the server into the mirror and the lists, at
    // most once per shift every five minutes once a read came back whole.
    // Failures are logged; the future never fails.
    QFuture<void> hydrate();

private:
    ShellController& shell() const { return *shell_; }
    Preferences* preferences() const;
    bool reportsShown() const;
    void loadMarkers();
    void reloadIfWindowMoved();
    std::optional<QString> currentShiftId() const;

    // Every page of the query straight from the server, by id.
    template <class R>
    static QFuture<paged_read::Paged<R>> paged(const Query& query);
    // Stores server rows in the mirror but those whose writes wait in the
    // queue; gives the rows it stored.
    template <class R>
    static QList<R> mirror(const QList<R>& rows);
    // Each fresh row replaces the held row of its id, else is appended.
    template <class R>
    static void merge(Observable<QList<R>>& list, const QList<R>& fresh);

    std::shared_ptr<ClipboardWriter> writer_;
    std::shared_ptr<ReportSink> sink_;
    Registry& registry_;
    ShellController* shell_;
    Scheduler& scheduler_;
    std::function<QDateTime()> clock_;
    Preferences* preferences_;
    Workers workers_;
    bool markersTouched_ = false;
    QString lastSiteCode_;
    std::optional<QString> loadedShiftId_;
    bool loadGuard_ = false;
    QHash<QString, QDateTime> hydratedAt_;
    bool closed_ = true;
};

}  // namespace qrd
