// The mirror reads the pages make by a range of time or dates are answered
// through an index, never by walking a history table from end to end.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>

#include "app/data/app_repository.h"
#include "app/data/time_window.h"
#include "app/records/records.h"
#include "support/test_repository.h"

using namespace qrd;

namespace {

// Instants are written in UTC with a Z, plan dates as midnight without a zone. The first pair
// spans seven days, the second the whole of March.
const QString kSite = QStringLiteral("site-1");
const QString kFrom = QStringLiteral("2026-03-01T04:00:00.000Z");
const QString kTo = QStringLiteral("2026-03-08T04:00:00.000Z");
const QString kDayFrom = QStringLiteral("2026-03-01T00:00:00.000");
const QString kDayTo = QStringLiteral("2026-04-01T00:00:00.000");

Query site() { return Query().eq(QStringLiteral("siteId"), kSite); }
// The range is half open: a row exactly at the start is in, one exactly at the end is out, so two
// adjoining ranges never share a row.
Query range(Query q, const QString& field, const QString& from, const QString& to) {
    return q.where_(field, Condition::Op::greaterOrEqual, from).where_(field, Condition::Op::less, to);
}

// Stops of one site over the week, together with the reads withRunning adds for the resumedAt
// field. A test below takes selections()[2] as the read bounded by resumed_at, so the order of the
// selections matters.
TimeWindow stopWindow() {
    TimeWindow w;
    w.scope = site();
    w.field = QStringLiteral("stoppedAt");
    w.from = *Instant::parseIso(kFrom);
    w.to = *Instant::parseIso(kTo);
    w.withRunning(QStringLiteral("resumedAt"));
    return w;
}

// Shifts of the week, plus three further reads: those starting at or after kFrom, those open or in
// progress, and two named by id. The order of these calls counts: tests below take the status read
// as selections()[2] and the named shifts as the last one.
TimeWindow shiftWindow() {
    TimeWindow w;
    w.scope = site();
    w.field = QStringLiteral("startsAt");
    w.from = *Instant::parseIso(kFrom);
    w.to = *Instant::parseIso(kTo);
    w.with(Query().where_(QStringLiteral("startsAt"), Condition::Op::greaterOrEqual, kFrom).order(QStringLiteral("startsAt")));
    w.with(Query().in(QStringLiteral("status"), {QStringLiteral("open"), QStringLiteral("in_progress")}));
    w.withKeys(QStringLiteral("id"), {QStringLiteral("shift-1"), QStringLiteral("shift-2")});
    return w;
}

// One read and the table whose plan steps are judged. The plan is a function so that reads of
// different record types fit into one list.
struct PlanCase {
    const char* read;   // which page's read
    const char* table;  // the mirror table it reads
    std::function<QStringList(AppRepository&)> plan;
};

// The record type is bound here and hidden behind a common signature. The query is captured by
// value, so it outlives the expression that built it, and planning waits until a repository is
// passed in.
template <class R>
std::function<QStringList(AppRepository&)> planOf(Query q) {
    return [q](AppRepository& repo) { return repo.queryPlan<R>(q); };
}

// The reads are listed by the page that makes them, so some queries appear more than once under
// different names. A read added to a page needs its own entry here to be covered.
QList<PlanCase> cases() {
    QList<PlanCase> out = {
        {"logsheet plan rows", "ProductionPlan",
         planOf<ProductionPlan>(site()
                                    .where_(QStringLiteral("planDate"), Condition::Op::less, kDayTo)
                                    .order(QStringLiteral("planDate"), false)
                                    .limitTo(500))},
        {"downtime window", "Downtime", planOf<Downtime>(range(site(), QStringLiteral("stoppedAt"), kFrom, kTo))},
        {"machine hours shifts since", "Shift",
         planOf<Shift>(Query()
                           .where_(QStringLiteral("startsAt"), Condition::Op::greaterOrEqual, kFrom)
                           .order(QStringLiteral("startsAt")))},
        {"machine hours shifts before", "Shift",
         planOf<Shift>(Query()
                           .where_(QStringLiteral("startsAt"), Condition::Op::less, kFrom)
                           .order(QStringLiteral("startsAt"), false)
                           .limitTo(8))},
        {"machine hours site shift before", "Shift",
         planOf<Shift>(site()
                           .where_(QStringLiteral("startsAt"), Condition::Op::less, kFrom)
                           .order(QStringLiteral("startsAt"), false)
                           .limitTo(1))},
        {"machine hours window shifts", "Shift", planOf<Shift>(range(site(), QStringLiteral("startsAt"), kFrom, kTo))},
        {"machine hours readings near", "MachineMeterReading",
         planOf<MachineMeterReading>(Query()
                                         .eq(QStringLiteral("machineId"), QStringLiteral("m-1"))
                                         .eq(QStringLiteral("siteId"), kSite)
                                         .where_(QStringLiteral("readAt"), Condition::Op::less, kFrom)
                                         .order(QStringLiteral("readAt"), false)
                                         .limitTo(6))},
        {"machine hours stops resumed since", "Downtime",
         planOf<Downtime>(Query()
                              .where_(QStringLiteral("resumedAt"), Condition::Op::greater, kFrom)
                              .order(QStringLiteral("resumedAt")))},
        {"machine hours open stops", "Downtime",
         planOf<Downtime>(Query().where_(QStringLiteral("resumedAt"), Condition::Op::isNull))},
        {"machine hours figures stops", "Downtime", planOf<Downtime>(range(site(), QStringLiteral("stoppedAt"), kFrom, kTo))},
        {"site detail shifts", "Shift", planOf<Shift>(range(site(), QStringLiteral("startsAt"), kFrom, kTo))},
        {"site detail plan", "ProductionPlan",
         planOf<ProductionPlan>(site()
                                    .where_(QStringLiteral("planDate"), Condition::Op::less, kDayTo)
                                    .order(QStringLiteral("planDate"), false)
                                    .limitTo(62))},
        {"tracker plan", "ProductionPlan", planOf<ProductionPlan>(range(site(), QStringLiteral("planDate"), kDayFrom, kDayTo))},
        {"dashboard shifts", "Shift", planOf<Shift>(range(site(), QStringLiteral("startsAt"), kFrom, kTo))},
        {"dashboard plan", "ProductionPlan",
         planOf<ProductionPlan>(range(site(), QStringLiteral("planDate"), kDayFrom, kDayTo))},
        {"dashboard stops in window", "Downtime", planOf<Downtime>(range(site(), QStringLiteral("stoppedAt"), kFrom, kTo))},
        {"dashboard stops from before", "Downtime",
         planOf<Downtime>(site()
                              .where_(QStringLiteral("stoppedAt"), Condition::Op::less, kFrom)
                              .where_(QStringLiteral("resumedAt"), Condition::Op::greater, kFrom))},
        {"realtime plan pull", "ProductionPlan",
         planOf<ProductionPlan>(range(Query(), QStringLiteral("planDate"), kDayFrom, kDayTo))},
    };
    // A window is answered by several reads, and each gets its own case: one good index among them
    // says nothing about the others.
    for (const Query& q : stopWindow().selections()) out.append({"sheet and downtime stop window", "Downtime", planOf<Downtime>(q)});
    // The same window with one more condition on the site, to see that the planner does not leave
    // the index because of it.
    TimeWindow sheetStops = stopWindow();
    sheetStops.scope.where_(QStringLiteral("endDate"), Condition::Op::isNull);
    for (const Query& q : sheetStops.selections()) out.append({"sheet stops not taken back", "Downtime", planOf<Downtime>(q)});
    for (const Query& q : shiftWindow().selections()) out.append({"sheet and downtime shift window", "Shift", planOf<Shift>(q)});
    return out;
}

// The repository is one shared instance, so each test configures it over its own folder and closes
// it before that folder is deleted.
class RangeQueryPlan : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    void SetUp() override { AppRepository::configure(qrd::testing::testRepositorySetup(dir_.path())); }
    void TearDown() override { AppRepository::close(); }
};

TEST_F(RangeQueryPlan, EveryRangeReadOfThePagesUsesAnIndex) {
    for (const PlanCase& c : cases()) {
        const QStringList plan = c.plan(AppRepository::instance());
        const QString joined = plan.join(QStringLiteral(" | "));
        SCOPED_TRACE(std::string(c.read) + ": " + joined.toStdString());
        ASSERT_FALSE(plan.isEmpty());
        // Steps that do not name the table, such as a temporary sort, are skipped below. This flag
        // makes sure that at least one step did look the table up through an index, as "SEARCH
        // Shift USING INDEX" does; otherwise a plan that never names the table would pass.
        bool searched = false;
        for (const QString& step : plan) {
            if (!step.contains(QLatin1String(c.table))) continue;
            // "SCAN t" walks the table, "SCAN t USING INDEX" a whole index.
            EXPECT_FALSE(step.startsWith(QLatin1String("SCAN"))) << step.toStdString();
            searched = searched || (step.startsWith(QLatin1String("SEARCH")) && step.contains(QLatin1String("USING")));
        }
        EXPECT_TRUE(searched);
    }
}

// Using some index is not enough here: the plan must narrow by the time column itself. The reads
// cover a span with two bounds, the ended stops, and the newest six readings before an instant.
TEST_F(RangeQueryPlan, ASpanOfASitesHistoryIsFoundByItsTimeNotByItsSite) {
    // The site's index would select every row the site ever had.
    struct Span {
        const char* read;
        QStringList plan;
        const char* column;
    };
    auto& repo = AppRepository::instance();
    const QList<Span> spans = {
        {"stops of a span", repo.queryPlan<Downtime>(stopWindow().inside()), "stopped_at"},
        {"shifts of a span", repo.queryPlan<Shift>(shiftWindow().inside()), "starts_at"},
        {"stops ended in a span", repo.queryPlan<Downtime>(stopWindow().selections()[2]), "resumed_at"},
        {"readings near an instant",
         repo.queryPlan<MachineMeterReading>(Query()
                                                 .eq(QStringLiteral("siteId"), kSite)
                                                 .where_(QStringLiteral("readAt"), Condition::Op::less, kFrom)
                                                 .order(QStringLiteral("readAt"), false)
                                                 .limitTo(6)),
         "read_at"},
    };
    for (const Span& s : spans) {
        SCOPED_TRACE(std::string(s.read) + ": " + s.plan.join(" | ").toStdString());
        ASSERT_FALSE(s.plan.isEmpty());
        const QString column = QString::fromLatin1(s.column);
        // SQLite ends a step with the terms the index resolves, for example (stopped_at>? AND
        // stopped_at<?), and shows an inclusive bound with the same sign. A plan by the site alone
        // reads (site_id=?) and fails, since no comparison follows the time column.
        EXPECT_TRUE(s.plan.first().contains(column + QLatin1Char('>')) || s.plan.first().contains(column + QLatin1Char('<')));
    }
}

TEST_F(RangeQueryPlan, KeysOrAStateWithinASiteAreFoundByTheirOwnIndexNotTheSites) {
    // A month of stops names some sixty shifts; past a handful of keys
    // SQLite would rather walk every shift the site has kept.
    QVariantList named;
    // Sixty ids stand for the month of stops, against the two that shiftWindow names; both sizes
    // are checked, because the number of keys can change what the planner chooses.
    for (int i = 0; i < 60; ++i) named << QStringLiteral("shift-%1").arg(i);
    QVariantList stops;
    for (int i = 0; i < 9; ++i) stops << QStringLiteral("stop-%1").arg(i);
    struct Within {
        const char* read;
        QStringList plan;
        const char* index;
    };
    auto& repo = AppRepository::instance();
    TimeWindow shifts = shiftWindow();
    // Takes away the two keys shiftWindow added last, so that the sixty take their place and the
    // last selection is the long one.
    shifts.also.removeLast();
    shifts.withKeys(QStringLiteral("id"), named);
    const QList<Within> reads = {
        {"shifts a month of stops names", repo.queryPlan<Shift>(shifts.selections().last()), "index_Shift_on_id"},
        {"a couple of named shifts", repo.queryPlan<Shift>(shiftWindow().selections().last()), "index_Shift_on_id"},
        {"shifts still open or running", repo.queryPlan<Shift>(shiftWindow().selections()[2]), "index_Shift_on_status"},
        {"stops by id within the site", repo.queryPlan<Downtime>(site().in(QStringLiteral("id"), stops)),
         "index_Downtime_on_id"},
        {"a shift's lines within the site",
         repo.queryPlan<LogsheetLine>(site().eq(QStringLiteral("shiftId"), QStringLiteral("shift-1"))),
         "index_LogsheetLine_on_shift_id"},
    };
    // The first step must search by the named index, and site_id must not appear in it at all: the
    // site is then just a condition tested on the few rows the index found, not the way they are
    // found.
    for (const Within& w : reads) {
        SCOPED_TRACE(std::string(w.read) + ": " + w.plan.join(" | ").toStdString());
        ASSERT_FALSE(w.plan.isEmpty());
        EXPECT_TRUE(w.plan.first().startsWith(QLatin1String("SEARCH")));
        EXPECT_TRUE(w.plan.first().contains(QLatin1String(w.index)));
        EXPECT_FALSE(w.plan.first().contains(QLatin1String("site_id")));
    }
}

// An index on the time gives rows in time order, so returning them in row order costs a sort that
// a walk of the table would spare. That makes a scan tempting to the planner, and this read guards
// against it.
TEST_F(RangeQueryPlan, AOneSidedRangeInTheMirrorsOrderStillUsesItsIndex) {
    // The read the sheet once made of stops: bounded on one side, in the
    // mirror's row order.
    const QStringList plan = AppRepository::instance().queryPlan<Downtime>(
        Query().where_(QStringLiteral("stoppedAt"), Condition::Op::greaterOrEqual, kFrom));
    ASSERT_FALSE(plan.isEmpty());
    // The whole start of the step is compared, so a scan fails, and so does a search that goes by
    // the table's integer key.
    EXPECT_TRUE(plan.first().startsWith(QLatin1String("SEARCH Downtime USING INDEX"))) << plan.join(" | ").toStdString();
}

}  // namespace
