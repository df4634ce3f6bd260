// Closes out the site's running shift through the logsheet's own controller,
// write path and request queue in <folder>, signed in as <user>, with the
// sheet's clock standing at <clock> (local time, in the shift's last hour) and
// no sync service registered. The close-out test runs it three times over one
// folder, killing the second run:
//
//   settle   (server up) sweeps the reference tables into the mirror, reads the
//            sheet from the server, settles the hours the shift summary owes as
//            stood on <unit>, takes a closing reading of every machine that
//            still needs one and waits for the queue to empty. Prints
//            "shift <id>", "owed <n>", "settled <n>", "still owed <n>",
//            "closing <reading id>" for each closing, "needing <n>", "drained"
//            and "phase <close-out phase>".
//   offline  (server cut off) loads the sheet from the mirror, records two
//            loads on each of the first two trucks of <unit>'s last lines (both
//            read already), a rollover of <dozer>, and sends the shift up.
//            Prints "read <truck id> yes|no", "tx <row id>" for each load,
//            "rollover <id>", "error <sentence>" when the sheet shows one,
//            "status <shift status> locked|open" and "sent"; then it waits to
//            be killed.
//   reopen   loads the sheet from the mirror, prints "status ..." once, then
//            reads the sheet's scope again and again, printing
//            "scope ok|failed <shift status> locked|open" after each read,
//            until the queue is empty; then "drained" and "status ...".
//
// logsheet_close_out <folder> <url> <key> <user> <token> <site id> <tag> <clock> <unit fleet> <dozer fleet> <step>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "app/core/reactive/futures.h"
#include "app/data/services/sync_service.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "probe_session.h"
#include "support/wait_for.h"

using namespace qrd;
using probe::say;

namespace {

[[noreturn]] void fail(const QString& why, int rc) {
    std::fprintf(stderr, "%s\n", qPrintable(why));
    std::fflush(stderr);
    std::exit(rc);
}

// Runs the event loop until the future is done; its value, or the failure
// named.
template <class T>
T await(const QFuture<T>& f, const char* what) {
    while (!f.isFinished()) qrd::test::runEventsFor(5);
    try {
        if constexpr (std::is_void_v<T>) {
            finishOf(f);
        } else {
            return resultOf(f);
        }
    } catch (const std::exception& e) {
        fail(QStringLiteral("%1 failed: %2").arg(QLatin1String(what), QString::fromUtf8(e.what())), 4);
    }
}

void waitUntil(const std::function<bool()>& done, int ms, const char* what) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) fail(QStringLiteral("timed out: %1").arg(QLatin1String(what)), 5);
        qrd::test::runEventsFor(5);
    }
}

QByteArray statusLine(LogsheetController& sheet) {
    const bool locked = sheet.reasonFor(sheet.selectedHour()) == std::optional(sheet.lockedReason());
    const auto status = sheet.status();
    return (status ? enumName(*status).toUtf8() : QByteArray("none")) + (locked ? " locked" : " open");
}

Machine byFleet(LogsheetController& sheet, const QString& fleetNo) {
    for (const Machine& m : sheet.machines())
        if (m.fleetNo == fleetNo) return m;
    fail(QStringLiteral("no machine %1").arg(fleetNo), 3);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 12) {
        std::fprintf(stderr, "usage: logsheet_close_out folder url key user token site tag clock unit dozer step\n");
        return 2;
    }
    const QString folder = a[1], user = a[4], token = a[5], siteId = a[6], tag = a[7];
    const QDateTime clock = QDateTime::fromString(a[8], Qt::ISODate);
    const QString unitFleet = a[9], dozerFleet = a[10], step = a[11];
    if (!clock.isValid()) fail(QStringLiteral("the clock is not a date and time"), 2);

    probe::Session probeSession(user, token);
    AppRepository& repo = probeSession.open(folder, a[2], a[3], tag, std::chrono::milliseconds(100));
    probeSession.signIn(siteId, {QStringLiteral("logsheet.capture"), QStringLiteral("shift.open")},
                        [clock] { return clock; });

    if (step == QLatin1String("settle")) {
        RepositorySyncStore store;
        bool answered = false;
        QString error;
        store.refreshReference([&](const QString& e) {
            answered = true;
            error = e;
        });
        waitUntil([&] { return answered; }, 60000, "the reference sweep");
        if (!error.isEmpty()) fail(QStringLiteral("reference sweep: %1").arg(error), 3);
    }

    {
        LogsheetSetup sheetSetup;
        sheetSetup.tickClock = false;
        sheetSetup.clock = [clock] { return clock; };
        LogsheetController sheet(std::move(sheetSetup));
        sheet.onInit();
        waitUntil([&] { return !sheet.loading() && !sheet.scopeLoading() && sheet.site(); }, 60000, "the sheet");
        const Instant last = sheet.selectedHour();
        const Machine unit = byFleet(sheet, unitFleet);

        if (step == QLatin1String("settle")) {
            await(sheet.loadScope(false), "the scope read");
            if (!sheet.isStarted()) fail(QStringLiteral("the shift is not running"), 3);
            say("shift " + sheet.shiftId().toUtf8());
            const QList<Instant> owedHours = sheet.shiftSummary().owedHours;
            say("owed " + QByteArray::number(owedHours.size()));
            say("settled " + QByteArray::number(await(
                                 sheet.settleHours(owedHours, {unit.id}, QStringLiteral("Waiting for trucks")),
                                 "settling the owed hours")));
            say("still owed " + QByteArray::number(sheet.gateInputs().hoursOwed));
            const QList<Machine> owing = sheet.machinesNeedingClosing();
            QSet<QString> owingIds;
            for (const Machine& m : owing) {
                owingIds.insert(m.id);
                const auto known = sheet.lastReadingFor(m.id);
                const double value = (known ? known->first : 1000) + 10.8;
                if (!await(sheet.recordReading(m.id, MeterKind::closing, QString(), value, std::nullopt,
                                               MeterSource::typed, false, std::nullopt, std::nullopt, std::nullopt,
                                               false),
                           "a closing reading"))
                    fail(QStringLiteral("%1: %2").arg(m.fleetNo, sheet.error().value_or(QString())), 4);
            }
            for (const MachineMeterReading& r : sheet.readings())
                if (r.shiftId == sheet.shiftId() && r.kind == MeterKind::closing && owingIds.contains(r.machineId))
                    say("closing " + r.id.toUtf8());
            say("needing " + QByteArray::number(sheet.machinesNeedingClosing().size()));
            waitUntil([&] { return repo.pendingWriteCount() == 0; }, 120000, "the queue");
            say("drained");
            say("phase " + enumName(sheet.closeOutPhase()).toUtf8());
        } else if (step == QLatin1String("offline")) {
            QSet<QString> before;
            for (const ProductionTransaction& t : sheet.tx()) before.insert(t.id);
            const QList<LogsheetLine> onLast = sheet.lastLinesOf(unit.id, last);
            if (onLast.size() < 2) fail(QStringLiteral("the unit has fewer than two trucks"), 3);
            for (int i = 0; i < 2; ++i) {
                const Machine truck = *sheet.machine(onLast[i].truckId);
                say("read " + truck.id.toUtf8() +
                    (sheet.liveReading(truck.id, MeterKind::closing) ? " yes" : " no"));
                for (int n = 0; n < 2; ++n)
                    if (!await(sheet.recordLoad(sheet.lineFor(last, unit.id, truck)), "a load"))
                        fail(QStringLiteral("not recorded: %1").arg(sheet.error().value_or(QString())), 4);
            }
            for (const ProductionTransaction& t : sheet.tx())
                if (!before.contains(t.id)) say("tx " + t.id.toUtf8());
            const Machine dozer = byFleet(sheet, dozerFleet);
            const double from = sheet.lastReadingFor(dozer.id).value_or(std::pair(2000.0, last)).first;
            if (!await(sheet.saveRollover(dozer.id, from, from + 1.5, 300, QStringLiteral("Dump 4"), std::nullopt),
                       "the rollover"))
                fail(QStringLiteral("no rollover: %1").arg(sheet.error().value_or(QString())), 4);
            for (const Rollover& r : sheet.rolloversOnShift())
                if (r.machineId == dozer.id) say("rollover " + r.id.toUtf8());
            await(sheet.submitForApproval(), "sending the shift up");
            if (sheet.error()) say("error " + sheet.error()->toUtf8());
            say("status " + statusLine(sheet));
            say("sent");
            // The test kills the probe here; on its own it stops after two minutes.
            QTimer::singleShot(120000, &app, [&] { app.exit(6); });
            app.exec();
            return 6;
        } else if (step == QLatin1String("reopen")) {
            say("status " + statusLine(sheet));
            const QDeadlineTimer deadline(170000);
            for (;;) {
                if (deadline.hasExpired()) fail(QStringLiteral("timed out: the queue"), 5);
                const bool emptyBefore = repo.pendingWriteCount() == 0;
                const QFuture<void> read = sheet.loadScope(false);
                while (!read.isFinished()) qrd::test::runEventsFor(5);
                bool ok = true;
                try {
                    finishOf(read);
                } catch (...) {
                    ok = false;
                }
                say(QByteArray("scope ") + (ok ? "ok " : "failed ") + statusLine(sheet));
                if (emptyBefore && ok) break;
                qrd::test::runEventsFor(300);
            }
            say("drained");
            say("status " + statusLine(sheet));
        } else {
            fail(QStringLiteral("no step %1").arg(step), 2);
        }
        sheet.onClose();
    }
    return 0;
}
