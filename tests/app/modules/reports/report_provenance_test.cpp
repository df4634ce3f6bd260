/*
 * Checks the sentence a report carries about where its data came from: provenanceLine gets sync
 * facts and a fixed present moment, and a table of cases pins which parts appear and how the last
 * sync is dated.
 */
#include "app/modules/reports/report_provenance.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"

namespace qrd {
namespace {

// The result names no zone, so it is read in the local one; FixedTz must already stand when this
// is called.
QDateTime local(int day, int hour, int minute) { return QDateTime(QDate(2026, 3, day), QTime(hour, minute)); }

TEST(ReportProvenance, TheLineNamesTheSyncAndTheQueuedRows) {
    // Johannesburg is two hours ahead of UTC, so 22:30 UTC on 4 March is 00:30 on 5 March: the
    // same day as now, hence a time without a date.
    test::FixedTz tz("Africa/Johannesburg");
    const QDateTime now = local(5, 10, 40);
    struct Case {
        const char* what;
        std::optional<SyncFacts> sync;
        QString line;
    };
    const Case cases[] = {
        {"no sync service", std::nullopt, QStringLiteral("built from this device")},
        {"never synced, nothing queued", SyncFacts{}, QStringLiteral("built from this device")},
        {"synced this morning, three queued", SyncFacts{local(5, 7, 42), 3},
         QStringLiteral("built from this device \u2014 last sync 07:42 \u2014 3 rows still queued")},
        {"one queued, never synced", SyncFacts{std::nullopt, 1},
         QStringLiteral("built from this device \u2014 1 row still queued")},
        // A UTC stamp is written in local time, and its local day decides.
        {"a UTC stamp of today", SyncFacts{QDateTime(QDate(2026, 3, 4), QTime(22, 30), Qt::UTC), 0},
         QStringLiteral("built from this device \u2014 last sync 00:30")},
        {"synced three days ago", SyncFacts{local(2, 9, 0), 0},
         QStringLiteral("built from this device \u2014 last sync Mon 2 Mar 09:00")},
        {"synced late yesterday", SyncFacts{local(4, 23, 59), 2},
         QStringLiteral("built from this device \u2014 last sync Wed 4 Mar 23:59 \u2014 2 rows still queued")},
    };
    for (const Case& c : cases) EXPECT_EQ(report_provenance::provenanceLine(c.sync, now), c.line) << c.what;
}

}  // namespace
}  // namespace qrd
