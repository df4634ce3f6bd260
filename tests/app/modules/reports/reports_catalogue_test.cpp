/*
 * Pins the report catalogue: which entries a set of permissions opens, the order and facts of the
 * entries, and the cadence wording. The expected id list serves both the permission cases and the
 * full listing, so an added, removed or moved entry has to be changed there as well as in the
 * table of entries.
 */
#include "app/modules/reports/reports_catalogue.h"

#include <gtest/gtest.h>

namespace qrd {
namespace {

// Keeps order and duplicates, so comparing its result also catches an entry listed twice or out of
// place.
QStringList idsOf(const QList<ReportSpec>& specs) {
    QStringList ids;
    for (const ReportSpec& s : specs) ids << s.id;
    return ids;
}

const QStringList kAll{"hourly", "utilisation", "meters",   "diesel-sheet", "diesel-summary",
                       "shift",  "daily",       "downtime", "monthly"};

TEST(ReportsCatalogue, ReportsForThePermissionsHeld) {
    struct Case {
        const char* name;
        QSet<QString> held;
        QStringList ids;
    };
    // One matching permission is enough: meters opens for site.read, logsheet.capture or
    // report.read alone. Holding several lists no entry twice, and names must match exactly, in
    // letter case and without blanks.
    const Case cases[] = {
        {"site.read alone", {"site.read"}, {"meters"}},
        {"logsheet.capture alone", {"logsheet.capture"}, {"hourly", "meters", "diesel-sheet"}},
        {"report.read alone, announced entries too", {"report.read"}, kAll},
        {"all of them", {"site.read", "logsheet.capture", "report.read", "user.manage"}, kAll},
        {"none", {}, {}},
        {"only permissions no report asks for", {"user.manage", "diesel.read"}, {}},
        {"another letter case", {"Report.Read", "LOGSHEET.CAPTURE", "Site.read"}, {}},
        {"a blank around the name", {" report.read", "site.read "}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(idsOf(reports_catalogue::reportsFor(c.held)), c.ids) << c.name;
    }
}

TEST(ReportsCatalogue, EntriesInCatalogueOrder) {
    const QList<ReportSpec>& all = reports_catalogue::all();
    EXPECT_EQ(idsOf(all), kAll);
    struct Entry {
        QString title;
        ReportCadence cadence;
        bool built;
        std::optional<QString> note;
    };
    // Paired with the catalogue by position, in the order of kAll; the entries not yet built are
    // the ones with a note.
    const Entry entries[] = {
        {"Hourly Report", ReportCadence::everyHour, true, std::nullopt},
        {"Availability & Utilisation", ReportCadence::overAPeriod, true, std::nullopt},
        {"Meter Record", ReportCadence::overAPeriod, true, std::nullopt},
        {"Shift Diesel Issues", ReportCadence::everyShift, true, std::nullopt},
        {"Diesel Summary", ReportCadence::overAPeriod, true, std::nullopt},
        {"Shift Report", ReportCadence::everyShift, true, std::nullopt},
        {"Daily Production", ReportCadence::everyDay, false, "Phase 3"},
        {"Downtime Report", ReportCadence::overAPeriod, false, "Phase 4"},
        {"Monthly Production", ReportCadence::everyMonth, false,
         "a month needs a server view; the device reads raw rows and stops at 7 days"},
    };
    // Ends the test on a different count, since a longer catalogue would make the loop read past
    // the nine expected entries.
    ASSERT_EQ(all.size(), 9);
    for (qsizetype i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].id.toStdString());
        EXPECT_EQ(all[i].title, entries[i].title);
        EXPECT_EQ(all[i].cadence, entries[i].cadence);
        EXPECT_EQ(all[i].built, entries[i].built);
        EXPECT_EQ(all[i].note, entries[i].note);
        // Blurbs need only exist here; the hourly one alone is checked word for word, below.
        EXPECT_FALSE(all[i].blurb.isEmpty());
    }
    EXPECT_EQ(reports_catalogue::kHourly.blurb,
              "The hour just captured, one digger at a time, written to be pasted into WhatsApp");
    EXPECT_EQ(all[0], reports_catalogue::kHourly);
}

TEST(ReportsCatalogue, CadenceLabels) {
    EXPECT_EQ(labelOf(ReportCadence::everyHour), "Every hour");
    EXPECT_EQ(labelOf(ReportCadence::everyShift), "Every shift");
    EXPECT_EQ(labelOf(ReportCadence::everyDay), "Every day");
    EXPECT_EQ(labelOf(ReportCadence::overAPeriod), "Over a period");
    EXPECT_EQ(labelOf(ReportCadence::everyMonth), "Every month");
    // The enumerator's own spelling, as opposed to the label shown for it.
    EXPECT_EQ(enumName(ReportCadence::overAPeriod), "overAPeriod");
}

}  // namespace
}  // namespace qrd
