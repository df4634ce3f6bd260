#pragma once
// The diesel report page's controller. It shows one holder's sheet for a
// shift (by default the holder last chosen on the diesel page, and its
// newest sheet), or the site's diesel over today, yesterday or the last seven
// production days. It follows the shell filter's site, reads only what this
// device's mirror holds (the site's whole diesel history, and the machine
// hours of the period's shifts), and offers both reports as message text
// with a copy to the clipboard and as documents with an export to a PDF (the
// summary with its burn chart, the sheet landscape with its CSV), a Word
// file or an image.
//
// Nothing is kept between reads: every report, text and document is built
// afresh from the lists. There is no clock running: `now` moves when a load
// runs (the page opened, the site changed, the reports destination shown).
//
//   auto& dr = Registry::instance().find<DieselReportController>();
//   dr.pickedHolderKey = holder.key();
//   if (auto text = dr.textOf(DieselReportKind::sheet)) ...;
//   dr.exportReport(DieselReportKind::summary, ReportFormat::pdf, chart, view).then(...);
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/diesel_ledger.h"
#include "app/core/reactive/observable.h"
#include "app/core/reactive/registry.h"
#include "app/core/reactive/scheduler.h"
#include "app/core/reactive/workers.h"
#include "app/core/shift_pattern.h"
#include "app/core/time_range.h"
#include "app/modules/reports/controllers/clipboard_writer.h"
#include "app/modules/reports/controllers/report_export.h"
#include "app/modules/reports/diesel_report_figures.h"
#include "app/modules/reports/export/report_document.h"
#include "app/modules/reports/export/report_sink.h"
#include "app/records/records.h"

namespace qrd {

class Preferences;
class ShellController;

// The two reports of the page, in this order.
enum class DieselReportKind { sheet, summary };
// The summary's periods, in this order.
enum class DieselPeriod { today, yesterday, last7 };

template <>
struct EnumTraits<DieselReportKind> {
    static constexpr std::string_view typeName = "DieselReportKind";
    static constexpr std::string_view list = "sheet, summary";
};
template <>
struct EnumTraits<DieselPeriod> {
    static constexpr std::string_view typeName = "DieselPeriod";
    static constexpr std::string_view list = "today, yesterday, last7";
};

// "Shift Diesel Issues", "Diesel Summary".
QString labelOf(DieselReportKind kind);
// The report's entry in the catalogue: "diesel-sheet", "diesel-summary".
QString catalogueIdOf(DieselReportKind kind);
// "Today", "Yesterday", "Last 7 days".
QString labelOf(DieselPeriod period);

// Reads one shift's machine-hours rows; the mirror's when none is given.
using ShiftHoursRead = std::function<QFuture<QList<MachineShiftHours>>(const QString& shiftId)>;

// Renders the diesel burn chart as PNG bytes; none when it could not.
using ChartCapture = std::function<QFuture<std::optional<QByteArray>>()>;

// What the controller is built with besides its two platform seams. Every
// part left empty takes the program's own.
struct DieselReportSeams {
    Registry* registry = nullptr;        // where the shell and the services are found
    Scheduler* scheduler = nullptr;      // none: the system scheduler
    std::function<QDateTime()> clock{};  // local time; none: the system clock
    Preferences* preferences = nullptr;  // none: the registry's, else the repository's
    ShiftHoursRead hoursOf{};            // none: the mirror's rows of the shift
};

class DieselReportController : public QObject {
public:
    static inline const QString kMarkersKey = QStringLiteral("report.diesel.markers");
    static inline const QString kCannotExport =
        QStringLiteral("A file can only be saved on the desktop app. Use Copy report and paste it into WhatsApp.");

    // Without a clipboard writer, a system one with both flags clear; without
    // a sink, a system one with every flag clear, which saves nothing.
    explicit DieselReportController(std::shared_ptr<ClipboardWriter> clipboard = {},
                                    std::shared_ptr<ReportSink> sink = {}, DieselReportSeams seams = {});
    ~DieselReportController() override;

    // ---- state --------------------------------------------------------------
    ClipboardWriter& clipboard() const { return *clipboard_; }
    ReportSink& sink() const { return *sink_; }
    Observable<QList<Site>> sites;  // every site of the mirror
    // The site's tanks, machines, shifts, sheets and movements.
    Observable<QList<DieselTank>> tanks;
    Observable<QList<Machine>> machines;
    Observable<QList<Shift>> shifts;
    Observable<QList<DieselSheet>> sheets;
    Observable<QList<DieselMovement>> movements;
    Observable<QList<AppUser>> users;  // every user
    // Machine hours of the shifts of the periods read so far.
    Observable<QList<MachineShiftHours>> hours;
    Observable<bool> loading{true};
    // The last load's failure; each load clears it first.
    Observable<std::optional<QString>> error;
    Observable<bool> hoursLoading{false};
    Observable<bool> exporting{false};
    Observable<std::optional<QString>> pickedHolderKey;
    Observable<std::optional<QString>> pickedSheetId;
    Observable<DieselPeriod> period{DieselPeriod::today};
    // The holder last chosen on the diesel page for the site, read at each load.
    Observable<std::optional<QString>> preferredHolderKey;
    // Local time, taken at the start of each load.
    Observable<QDateTime> now;
    Observable<bool> markers{true};

    bool markersTouched() const { return markersTouched_; }
    const QString& lastSiteCode() const { return lastSiteCode_; }
    bool loadRunning() const { return inFlight_.has_value(); }
    int hoursGeneration() const { return hoursGeneration_; }

    // ---- derived values, worked out on every read ---------------------------
    std::optional<Site> site() const;
    QString siteCode() const;
    ShiftSpec spec() const;
    QList<DieselHolder> holders() const;
    // The picked holder, else the remembered one, else the first.
    std::optional<DieselHolder> holder() const;
    // The holder's sheets, newest first (then the higher requisition number).
    QList<DieselSheet> sheetsOf(const DieselHolder& holder) const;
    // The picked sheet of the holder, else its newest.
    std::optional<DieselSheet> sheet() const;
    std::optional<Shift> shiftOf(const DieselSheet& sheet) const;
    // "04/03 Night · Req 5012", or "Sheet".
    QString sheetLabel(const DieselSheet& sheet) const;
    // The production day that holds `now`.
    QDate productionToday() const;
    TimeRange windowOf(DieselPeriod period) const;
    TimeRange window() const { return windowOf(period()); }
    // The site's shifts that start in the window, in the order of `shifts`.
    QList<Shift> periodShifts() const;
    // "Today · 05/03/2026", or "27/02/2026 – 05/03/2026".
    QString periodLabel() const;
    std::optional<DieselSheetReport> sheetReport() const;
    std::optional<DieselSummaryReport> summaryReport() const;
    QString lineEnding() const;
    std::optional<QString> summaryText() const;
    std::optional<QString> sheetText() const;
    std::optional<QString> textOf(DieselReportKind kind) const;
    std::optional<ReportDocument> document(DieselReportKind kind,
                                           const std::optional<QByteArray>& chartPng = std::nullopt) const;
    QString provenance() const;
    bool allowed(DieselReportKind kind) const;
    bool canExport() const;
    QString cannotExportBecause() const { return kCannotExport; }

    // ---- commands -----------------------------------------------------------
    // One load at a time: a call while one runs gets that load's future.
    // The future never fails.
    QFuture<void> load();
    // The mirror's sites and users, and the site's diesel records.
    QFuture<void> readLocal();
    // The machine hours of the period's shifts. Only the latest call assigns
    // its rows and ends `hoursLoading`. The future never fails.
    QFuture<void> readHours();
    // Writes the report's text to the clipboard: true once written, false
    // without the report, when the writer cannot confirm, or on a failure.
    QFuture<bool> copy(DieselReportKind kind);
    // Saves the report through the sink; none where nothing can be saved,
    // while another export runs, without the report or its bytes, or on a
    // failure. The chart is captured only for the summary's PDF. Never fails.
    QFuture<std::optional<SavedReport>> exportReport(DieselReportKind kind, ReportFormat format,
                                                     ChartCapture chartCapture = {}, ReportCapture viewCapture = {});
    // The user's choice; kept as the stored preference too.
    void setMarkers(bool on);

    // ---- life cycle ---------------------------------------------------------
    // Watches the shell's site and destination, the period and the picked
    // holder, then reads the stored markers choice and loads.
    void onInit();
    // Stops every watcher; a second call does nothing.
    void onClose();

private:
    bool reportsShown() const;
    Preferences* preferences() const;
    void loadMarkers();
    QHash<QString, Machine> machineById() const;
    // When the sheet's shift began; else its earliest fill or creation time;
    // else the epoch. `earliest` holds the earliest fill of each sheet.
    Instant sheetTime(const DieselSheet& sheet, const QHash<QString, const Shift*>& shiftsById,
                      const QHash<QString, Instant>& earliest) const;
    QFuture<QList<MachineShiftHours>> hoursOfShift(const QString& shiftId) const;

    std::shared_ptr<ClipboardWriter> clipboard_;
    std::shared_ptr<ReportSink> sink_;
    Registry& registry_;
    ShellController* shell_;
    Scheduler& scheduler_;
    std::function<QDateTime()> clock_;
    Preferences* preferences_;
    ShiftHoursRead hoursOf_;
    Workers workers_;
    bool markersTouched_ = false;
    QString lastSiteCode_;
    std::optional<QFuture<void>> inFlight_;
    int hoursGeneration_ = 0;
    bool closed_ = true;
};

}  // namespace qrd
