// Records loads through the logsheet's own controller, write path and
// request queue into <folder>, signed in as <user>: it first sweeps the shared
// reference tables (sites, machines, materials, factors) into the mirror as
// the sync service does at sign-in, printing "reference ok" or "reference
// offline"; then it loads the sheet of the site's running shift (with the
// server answering, its scope read from the server too), prints "loaded", then records <count> loads in the
// current hour on the site's first trucks in turn (under its first loading
// unit), printing "shown <row id> <truck id> <load number> <line id>" as each
// is shown. With <count> 0 it only loads; with "drain" it then waits until the
// queue is empty and prints "drained". The crash test kills it at random
// points and starts it again.
//
// logsheet_loads <folder> <url> <key> <user> <token> <site id> <tag> <count> <drain|keep> [dump [hour]]
// With "dump" it prints, once loaded, "hour <the hour, UTC>", "cell <truck id> <loads>" for each
// truck of the hour and "group <unit id> <rows> <loads>" for each unit group,
// and records nothing. The hour is the current one, or the given ISO-8601
// instant's hour of the running shift.
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "app/core/reactive/futures.h"
#include "app/data/services/sync_service.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "probe_session.h"

using namespace qrd;
using probe::say;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 10 || a.size() > 12) {
        std::fprintf(stderr, "usage: logsheet_loads folder url key user token site tag count drain|keep [dump [hour]]\n");
        return 2;
    }
    const QString folder = a[1], user = a[4], token = a[5], siteId = a[6], tag = a[7];
    const int count = a[8].toInt();
    const bool drain = a[9] == QLatin1String("drain");
    const bool dump = a.size() >= 11 && a[10] == QLatin1String("dump");
    const std::optional<Instant> dumpHour = a.size() >= 12 ? Instant::parseIso(a[11]) : std::nullopt;
    if (a.size() >= 12 && !dumpHour) {
        std::fprintf(stderr, "The hour to dump is not an ISO-8601 instant: %s\n", qPrintable(a[11]));
        return 2;
    }

    probe::Session probeSession(user, token);
    AppRepository& repo = probeSession.open(folder, a[2], a[3], tag, std::chrono::milliseconds(150));
    probeSession.signIn(siteId, {QStringLiteral("logsheet.capture")});

    // What the program's sync service does once a user is signed in: the
    // reference tables into the mirror, before any page reads them.
    bool online = false;
    {
        RepositorySyncStore store;
        bool answered = false;
        store.refreshReference([&](const QString& error) {
            answered = true;
            online = error.isEmpty();
            if (!online) std::fprintf(stderr, "reference sweep: %s\n", qPrintable(error));
        });
        while (!answered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        say(online ? "reference ok" : "reference offline");
    }

    int rc = 0;
    {
        LogsheetSetup sheetSetup;
        LogsheetController sheet(std::move(sheetSetup));
        sheet.onInit();
        int recorded = 0;
        bool busy = false;
        bool loaded = false;
        bool scopeRead = false;  // with the server answering: its scope read done
        bool reading = false;
        QTimer step;
        step.setInterval(25);
        QObject::connect(&step, &QTimer::timeout, [&] {
            if (!loaded) {
                if (sheet.loading() || sheet.scopeLoading() || !sheet.site()) return;
                if (online && !scopeRead) {
                    if (reading) return;
                    reading = true;
                    whenFinished(&sheet, sheet.loadScope(false), [&](QFuture<void> f) {
                        try {
                            f.waitForFinished();
                        } catch (...) {
                            std::fprintf(stderr, "the scope read failed\n");
                        }
                        scopeRead = true;
                    });
                    return;
                }
                loaded = true;
                say("loaded");
                if (dump) {
                    const Instant hour = dumpHour.value_or(sheet.hourNow());
                    say("hour " + hour.toUtc().toIso().toUtf8());
                    for (const Machine& t : sheet.trucks()) {
                        say("cell " + t.id.toUtf8() + ' ' + QByteArray::number(sheet.truckLoadsAt(hour, t.id)));
                    }
                    for (const ExcavatorGroup& g : sheet.groupsFor(hour)) {
                        qint64 loads = 0;
                        for (const HourLine& r : g.rows) loads += r.loads;
                        say("group " + g.excavator.id.toUtf8() + ' ' + QByteArray::number(g.rows.size()) + ' ' +
                            QByteArray::number(loads));
                    }
                    app.exit(0);
                    return;
                }
            }
            if (busy) return;
            if (recorded < count) {
                const QList<Machine> units = sheet.excavators();
                QList<Machine> trucks = sheet.trucks();
                if (units.isEmpty() || trucks.size() < 3) {
                    std::fprintf(stderr, "the site has too few machines\n");
                    app.exit(3);
                    return;
                }
                const Machine truck = trucks[recorded % 3];
                const HourLine line = sheet.lineFor(sheet.hourNow(), units.first().id, truck);
                busy = true;
                whenFinished(&sheet, sheet.recordLoad(line), [&](QFuture<std::optional<CaptureNotice>> f) {
                    busy = false;
                    const auto notice = resultOf(f);
                    if (!notice) {
                        std::fprintf(stderr, "not recorded: %s\n", qPrintable(sheet.error().value_or(QString())));
                        app.exit(4);
                        return;
                    }
                    const ProductionTransaction row = sheet.tx().last();
                    say("shown " + row.id.toUtf8() + ' ' + row.truckId.toUtf8() + ' ' +
                        QByteArray::number(row.loadNumber.value_or(-1)) + ' ' + row.lineId.toUtf8());
                    ++recorded;
                });
                return;
            }
            if (!drain) {
                app.exit(0);
                return;
            }
            if (repo.pendingWriteCount() == 0) {
                say("drained");
                app.exit(0);
            }
        });
        step.start();
        rc = app.exec();
        sheet.onClose();
    }
    return rc;
}
