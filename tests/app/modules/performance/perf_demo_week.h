#pragma once
// The demo week's performance board without a server: the answers the local
// backend gave orgadmin@kestrel.test for the running week and the same days
// last week, its clock pinned at 10:40 on Thursday 5 March 2026 (the pits'
// time), recorded in perf_demo_week.json beside this file with the Kestrel
// pits and their machines as the mirror holds them. perf_demo_week_itest.cpp
// checks the recording against a pinned backend and writes it again when
// QRD_RECORD_PERF_DEMO_WEEK is set.
//
//   const auto& week = test::demoWeek();
//   PerfBoard board = week.board();            // every site
//   PerfBoard north = week.board({week.siteId("NPIT")});
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <stdexcept>

#include "app/modules/performance/performance_figures.h"
#include "app/modules/performance/performance_rows.h"
#include "app/records/machine.h"
#include "app/records/site.h"
#include "fakes/fake_perf_source.h"
#include "support/test_paths.h"

namespace qrd::test {

struct DemoWeek {
    // The clock the answers were read at, and the day-start hour of the pits.
    Instant now;
    int dayStartHour = 6;
    QList<Site> sites;
    QHash<QString, Machine> machines;
    QList<PerfDayRow> days;
    QList<PerfMachineRow> machineRows;
    QList<PerfDowntimeRow> downtimeNow, downtimeBefore;
    QList<PerfDieselRow> dieselNow, dieselBefore;

    // The controller's week at the recorded clock: Mon 2 to Thu 5 March
    // against 23 to 26 February.
    PerfWindow window() const {
        const Instant local = now.toLocal();
        const QDate d = local.time().hour() < dayStartHour ? local.date().addDays(-1) : local.date();
        const Instant today = Instant::localMidnight(d);
        return performance_figures::perfWindow(today, dayStartHour, local, PerfPeriod::week, today);
    }
    QList<PerfSite> perfSites() const {
        QList<PerfSite> out;
        for (const Site& s : sites)
            if (s.isActive) out << PerfSite{s.id, s.code, s.name};
        return out;
    }
    QString siteId(const QString& code) const {
        for (const Site& s : sites)
            if (s.code == code) return s.id;
        return {};
    }
    PerfBoard board(const QSet<QString>& chosen = {}) const {
        return performance_figures::perfBoard(dayStartHour, days, dieselNow, downtimeNow, {}, machines, machineRows,
                                              now.toLocal(), dieselBefore, downtimeBefore, chosen, perfSites(), window());
    }
};

// The recording's path in the source tree.
inline QString demoWeekFile() { return sourcePath(QStringLiteral("tests/app/modules/performance/perf_demo_week.json")); }

inline DemoWeek demoWeekFrom(const QJsonObject& root) {
    DemoWeek w;
    w.now = Instant::parseIso(root.value("now").toString()).value_or(Instant{});
    for (const auto& v : root.value("sites").toArray()) {
        const QJsonObject o = v.toObject();
        Site s;
        s.id = o.value("id").toString();
        s.code = o.value("code").toString();
        s.name = o.value("name").toString();
        s.isActive = o.value("is_active").toBool();
        s.dayStartHour = o.value("day_start_hour").toInt(6);
        s.shiftHours = o.value("shift_hours").toInt(12);
        w.sites << s;
    }
    for (const auto& v : root.value("machines").toArray()) {
        const QJsonObject o = v.toObject();
        Machine m;
        m.id = o.value("id").toString();
        m.siteId = o.value("site_id").toString();
        m.fleetNo = o.value("fleet_no").toString();
        m.machineClass = tryEnumByName<MachineClass>(o.value("machine_class").toString()).value_or(MachineClass::other);
        m.active = true;
        w.machines.insert(m.id, m);
    }
    const QJsonObject answers = root.value("answers").toObject();
    const auto rowsOf = [&answers](const char* name) { return answers.value(name).toObject().value("rows").toArray(); };
    for (const auto& v : rowsOf("perf_days")) w.days << PerfDayRow::fromJson(v.toObject());
    for (const auto& v : rowsOf("perf_machines")) w.machineRows << PerfMachineRow::fromJson(v.toObject());
    for (const auto& v : rowsOf("perf_downtime")) w.downtimeNow << PerfDowntimeRow::fromJson(v.toObject());
    for (const auto& v : rowsOf("perf_downtime_before")) w.downtimeBefore << PerfDowntimeRow::fromJson(v.toObject());
    for (const auto& v : rowsOf("perf_diesel")) w.dieselNow << PerfDieselRow::fromJson(v.toObject());
    for (const auto& v : rowsOf("perf_diesel_before")) w.dieselBefore << PerfDieselRow::fromJson(v.toObject());
    return w;
}

inline QJsonObject demoWeekJson() {
    QFile f(demoWeekFile());
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("perf_demo_week.json cannot be read");
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Read once.
inline const DemoWeek& demoWeek() {
    static const DemoWeek week = demoWeekFrom(demoWeekJson());
    return week;
}

// A scripted source answering as the backend did for the demo week: the
// downtime and diesel reads of the week's own days get the week's rows,
// any other range the comparison's.
inline void answerTheDemoWeek(FakePerfSource& source) {
    const DemoWeek& week = demoWeek();
    const Instant start = week.window().start();
    source.dayRows = week.days;
    source.machineRows = week.machineRows;
    source.downtimeFor = [start](const Instant& from, const Instant&) {
        return from == start ? demoWeek().downtimeNow : demoWeek().downtimeBefore;
    };
    source.dieselFor = [start](const Instant& from, const Instant&) {
        return from == start ? demoWeek().dieselNow : demoWeek().dieselBefore;
    };
}

}  // namespace qrd::test
