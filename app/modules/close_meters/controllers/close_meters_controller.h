#pragma once
// The end-of-shift meter round of one shift: which machines it lists (those
// that worked the shift, then those that closed the previous shift of the
// same kind and have nothing on this one), each machine's live opening and
// closing readings, closings recorded as new rows that never overwrite an
// earlier one, the end readings of the shift's dozer pushes, and what the
// signed-in user may do at the shift's site. It lives as long as its page;
// its lists change only through its own load and commands.
//
//   auto& round = scope.find<CloseMetersController>();
//   for (const MeterLine& line : round.all()) ...
//   round.record(machine, "T. Moyo", 4512.5, std::nullopt, MeterSource::typed);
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
#include "app/core/offline_writes.h"
#include "app/core/reactive/observable.h"
#include "app/core/reactive/registry.h"
#include "app/records/app_user.h"
#include "app/records/logsheet_line.h"
#include "app/records/machine.h"
#include "app/records/machine_meter_reading.h"
#include "app/records/operator.h"
#include "app/records/rollover.h"
#include "app/records/shift.h"
#include "app/records/site.h"
#include "app/modules/logsheet/controllers/logsheet_writer.h"
#include "app/modules/logsheet/machine_hours_rules.h"

namespace qrd {

class AuthService;

// The round's storage seam. Each write completes with its outcome: taken,
// kept in the queue (counts as done) or refused; the future fails only when
// the write could not be handed over (no repository, a mirror failure).
class MeterWriter {
public:
    virtual ~MeterWriter() = default;
    // A new row that never overwrites one the server holds.
    virtual QFuture<WriteOutcome> append(const MachineMeterReading& reading) = 0;
    virtual QFuture<WriteOutcome> saveOperator(const Operator& person) = 0;
    virtual QFuture<WriteOutcome> saveRollover(const Rollover& rollover) = 0;
};

// Through the configured repository: exactly the logsheet writer's reading
// append, operator save and rollover save.
class BrickMeterWriter final : public MeterWriter {
public:
    QFuture<WriteOutcome> append(const MachineMeterReading& reading) override { return logsheet_.appendReading(reading); }
    QFuture<WriteOutcome> saveOperator(const Operator& person) override { return logsheet_.saveOperator(person); }
    QFuture<WriteOutcome> saveRollover(const Rollover& rollover) override { return logsheet_.saveRollover(rollover); }

private:
    BrickLogsheetWriter logsheet_;
};

// One machine's line of the round.
struct MeterLine {
    Machine machine{};
    bool onSheet = false;  // worked this shift; false: only also on site
    std::optional<MachineMeterReading> opening{};
    std::optional<MachineMeterReading> closing{};
    // The latest reading of the machine up to 30 minutes after the shift's
    // end, other than the live closing itself.
    std::optional<double> lastReading{};

    // The hours the meter ran: closing less opening, or across a changed
    // meter the old meter's last hours less the opening plus the closing.
    std::optional<double> hours() const;
    bool operator==(const MeterLine&) const = default;
};

// What record() files besides the figure.
struct MeterRecordExtras {
    MeterKind kind = MeterKind::closing;
    bool meterBreak = false;
    std::optional<double> priorMeterHours{};
    std::optional<QString> service{};
};

// What the controller is built with; every part left empty takes the program's own.
struct CloseMetersSeams {
    std::shared_ptr<MeterWriter> writer{};   // none: a BrickMeterWriter
    Registry* registry = nullptr;            // where the services are found
    std::function<Instant()> now{};          // none: the system clock
    std::function<bool()> online{};          // none: the sync service's state
};

class CloseMetersController : public QObject {
public:
    static inline const QString kLoadFailed = QStringLiteral("Could not load this shift. ");
    static inline const QString kRecaptureRefusal = QStringLiteral(
        "Recapturing a closing is a correction. Once the shift is signed off, only a supervisor recaptures it.");
    static inline const QString kRecaptured = QStringLiteral("Recaptured at the machine");
    static inline const QString kDayOfPushing = QStringLiteral("That is more than a day of pushing.");
    static constexpr qint64 kReadAtSlackMinutes = 20;
    static constexpr qint64 kLastReadingSlackMinutes = 30;

    explicit CloseMetersController(QString shiftId, CloseMetersSeams seams = {});
    ~CloseMetersController() override;

    // ---- state -------------------------------------------------------------------
    const QString& shiftId() const { return shiftId_; }
    MeterWriter& writer() const { return *writer_; }
    Observable<QList<Machine>> machines;
    Observable<QList<Shift>> shifts;
    Observable<QList<Site>> sites;
    Observable<QList<LogsheetLine>> lines;            // this shift's lines not ended
    // The round's readings in the mirror: the shift's and the one's before of
    // its kind, those of the week before it and an idle machine's latest.
    Observable<QList<MachineMeterReading>> readings;
    Observable<QList<Operator>> operators;
    Observable<QList<Rollover>> rollovers;            // this shift's pushes
    Observable<QSet<QString>> notRun;                 // marked "did not run" on this visit
    Observable<bool> loading{true};
    Observable<std::optional<QString>> error;
    std::optional<QString> deviceId() const { return deviceId_; }

    // ---- life cycle ----------------------------------------------------------------
    // Starts load() once.
    void onInit();
    // The mirror, then the server's copy of the shift's site and the shift
    // itself, then the mirror again; a failure lands in `error`. Never fails.
    QFuture<void> load();

    // ---- what the page reads ---------------------------------------------------------
    std::optional<Shift> shift() const;
    std::optional<Site> site() const;
    std::optional<AppUser> me() const;
    bool isOnline() const;
    bool canCapture() const;
    bool canApprove() const;
    bool mayRecapture() const;
    bool isSettled() const;
    QList<MeterLine> worked() const;
    QList<MeterLine> alsoOnSite() const;
    QList<MeterLine> all() const;
    int readCount() const;
    int owedCount() const;
    std::optional<MeterLine> nextOwed() const;
    int shiftHours() const;
    QStringList operatorNames() const;
    QList<Rollover> pushes() const;
    QList<Rollover> pushesOwed() const;
    std::optional<double> dozerVolume() const;

    // ---- lookups -----------------------------------------------------------------------
    // The verdict beside a line: only a warning or a refusal.
    std::optional<MeterVerdict> verdictFor(const MeterLine& line) const;
    std::optional<QString> operatorFor(const MeterLine& line) const;
    std::optional<QString> operatorNameOf(const std::optional<QString>& operatorId) const;
    QString fleetNo(const QString& machineId) const;
    std::optional<Machine> machineOf(const QString& machineId) const;

    // ---- commands ------------------------------------------------------------------------
    void didNotRun(const Machine& machine);
    // Files one reading as a new row (a recapture names the live one it
    // replaces). Refusals and failures land in `error`; never fails.
    QFuture<void> record(const Machine& machine, const std::optional<QString>& operatorName,
                         std::optional<double> reading, const std::optional<QString>& reason, MeterSource source,
                         MeterRecordExtras extras = {});
    // The id of the operator of that name (the shift's site first), made
    // when needed and allowed; none for a blank name.
    QFuture<std::optional<QString>> operatorIdFor(const std::optional<QString>& name);
    // Stores a push's end reading; true when stored or kept in the queue.
    QFuture<bool> endPush(const Rollover& rollover, double end);

    // ---- the round's own steps (public for the benchmark and tests) ---------------------
    std::optional<MachineMeterReading> live(const QString& machineId, MeterKind kind) const;
    std::optional<double> lastBeforeEnd(const QString& machineId, const std::optional<QString>& excludeId) const;
    std::optional<Shift> previousSameType() const;

private:
    struct Index;
    AuthService* auth() const;
    bool can(const QString& permission) const;
    Instant now() const;
    void readMirror();
    void resolveDevice();
    QFuture<void> refreshFromServer();
    // The shift's site, machines, readings and the shift's own rows.
    QFuture<void> refreshAround(const std::optional<Shift>& held);
    const Index& index() const;
    QList<MeterLine> sorted(const QList<QString>& ids, bool onSheet) const;
    MeterLine lineFor(const Machine& machine, bool onSheet) const;
    QList<QString> workedIds() const;
    void fail(const QString& lead, const std::exception_ptr& error);

    QString shiftId_;
    std::shared_ptr<MeterWriter> writer_;
    Registry& registry_;
    std::function<Instant()> now_;
    std::function<bool()> online_;
    std::optional<QString> deviceId_;
    bool started_ = false;
    mutable std::shared_ptr<const Index> index_;
};

}  // namespace qrd
