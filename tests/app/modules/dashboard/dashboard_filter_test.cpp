// The dashboard filter: its key, equality, stored form and copies, the
// window of each scope, and the ten steps of validation.
#include "app/modules/dashboard/dashboard_filter.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "support/fixed_tz.h"

namespace qrd {
namespace {

using V = DashboardVariant;
using S = DashboardScope;
using namespace dashboard_filter;

// Day start 6, 12-hour shifts; June 2026, the 1st a Monday.
const ShiftSpec kSpec(6, 12);
// Every date in these tests comes from this one month, apart from the December case, so a bare day
// number is enough to read a case.
QDate june(int d) { return QDate(2026, 6, d); }
// Builds a local time, so what moment it names depends on the zone in force at the call. Call it
// from a test body, once the fixture has set the zone, and not from a namespace-scope constant.
QDateTime local(const QDate& d, int h, int mi = 0) { return QDateTime(d, QTime(h, mi), Qt::LocalTime); }
// The optional from fromQDateTime is dereferenced without a check, so pass a date and time that
// exist; hours run from 0 to 23.
Instant L(const QDate& d, int h, int mi = 0) { return *Instant::fromQDateTime(local(d, h, mi)); }
Instant L(int d, int h, int mi = 0) { return L(june(d), h, mi); }

// Builds an expected window. Its day is midnight of the date the window starts on, so the night
// from 2 June 18:00 to 3 June 06:00 belongs to 2 June. Windows of a whole day, week, month or
// range keep the default kind, day.
ShiftWindow win(const QDateTime& start, const QDateTime& end, ShiftKind kind = ShiftKind::day) {
    return {QDateTime(start.date(), QTime(0, 0), Qt::LocalTime), kind, start, end};
}

// Lets a test name just the fields it sets. Designated initializers must follow the declaration
// order of Fields, so a new field has to be written in its place in the calls below.
DashboardFilter filter(DashboardFilter::Fields fields) { return DashboardFilter(std::move(fields)); }

// GoogleTest builds a new fixture for each test, so the zone is in place before the body makes its
// first local time.
class DashboardFilterTest : public ::testing::Test {
protected:
    // This zone has no daylight saving, so a 12-hour shift is also 12 hours on the clock and the
    // day start stays at 06:00 in each month tested.
    test::FixedTz tz_{"Africa/Johannesburg"};
};

// ---- The value -------------------------------------------------------------------------------------------

TEST_F(DashboardFilterTest, KeyText) {
    // The key has seven parts split by bars: variant, sites, section, scope, shift type, range
    // start and range end. A missing value leaves its part empty. The scope was not given here, so
    // the board's default, today, fills it.
    EXPECT_EQ(filter({.variant = V::mineManager, .sites = {"PIT1"}}).key(), "mineManager|PIT1||today|||");
    // The repeated SPIT is dropped and the sites are sorted, so the same choice made in another
    // order gives the same key. The two range dates are written as midnight with milliseconds.
    EXPECT_EQ(filter({.variant = V::executive,
                      .sites = {"SPIT", "NPIT", "SPIT"},
                      .section = "north",
                      .scope = S::range,
                      .shiftType = ShiftType::night,
                      .range = DateRange{june(1), june(4)}})
                  .key(),
              "executive|NPIT+SPIT|north|range|night|2026-06-01T00:00:00.000|2026-06-04T00:00:00.000");
    // The anchor is set but leaves no trace in the key, so two filters that differ by anchor alone
    // share one. Code that must tell them apart has to compare the filters themselves.
    EXPECT_EQ(filter({.variant = V::tallyClerk, .anchor = L(1, 6)}).key(), "tallyClerk|||shift|||");
}

TEST_F(DashboardFilterTest, EqualityHashAndTextTakeTheAnchor) {
    // The two filters differ in nothing but the anchor, so each check below shows whether that one
    // field is taken into account.
    const DashboardFilter live = filter({.variant = V::mineManager, .sites = {"A"}});
    const DashboardFilter anchored = live.copyWith({.anchor = L(1, 6)});
    EXPECT_EQ(live, filter({.variant = V::mineManager, .sites = {"A"}}));
    EXPECT_EQ(live.key(), anchored.key());
    EXPECT_NE(live, anchored);
    // Unequal values may share a hash in general. This check holds for these two values and shows
    // that the anchor is mixed into the hash.
    EXPECT_NE(qHash(live), qHash(anchored));
    EXPECT_EQ(anchored, live.copyWith({.anchor = L(1, 6)}));
    // Equal filters must hash alike, or a lookup in a QHash or QSet would miss an entry that is
    // there.
    EXPECT_EQ(qHash(anchored), qHash(live.copyWith({.anchor = L(1, 6)})));
    // The same moment held in UTC is another anchor.
    EXPECT_NE(anchored, live.copyWith({.anchor = L(1, 6).toUtc()}));
    // The text is the key followed by the anchor, with null for none, so a failure message shows a
    // difference that the key alone would hide.
    EXPECT_EQ(live.toString(), "DashboardFilter(mineManager|A||today|||, anchor: null)");
    EXPECT_EQ(anchored.toString(), "DashboardFilter(mineManager|A||today|||, anchor: 2026-06-01T06:00:00.000)");
}

TEST_F(DashboardFilterTest, CopyWithKeepsWhatIsLeftOutAndClearsAnExplicitNone) {
    // Each field is set, so a copy that loses one cannot pass unnoticed.
    const DashboardFilter full = filter({.variant = V::mineManager,
                                         .sites = {"A"},
                                         .section = "north",
                                         .scope = S::range,
                                         .shiftType = ShiftType::day,
                                         .range = DateRange{june(1), june(3)},
                                         .anchor = L(1, 6)});
    // An empty change names no field, so all of them are kept, the anchor included.
    const DashboardFilter kept = full.copyWith({});
    EXPECT_EQ(kept, full);

    // A field given as std::nullopt is cleared, while one left out is kept. A plain optional of an
    // optional could not tell these apart: assigning std::nullopt empties the outer one, which
    // would read as left out.
    const DashboardFilter cleared = full.copyWith(
        {.section = std::nullopt, .shiftType = std::nullopt, .range = std::nullopt, .anchor = std::nullopt});
    EXPECT_EQ(cleared.section(), std::nullopt);
    EXPECT_EQ(cleared.shiftType(), std::nullopt);
    EXPECT_EQ(cleared.range(), std::nullopt);
    EXPECT_EQ(cleared.anchor(), std::nullopt);
    // Clearing the range does not move the scope, so a filter may have the range scope and no
    // range. The window and the validation tests below each cover that state.
    EXPECT_EQ(cleared.scope(), S::range);
    EXPECT_EQ(cleared.sites(), QStringList{"A"});

    // The change calls its list siteIds where Fields calls it sites. It passes through the same
    // sorting and removal of duplicates: C, B, C becomes B, C.
    const DashboardFilter moved = full.copyWith({.variant = V::tallyClerk, .siteIds = QStringList{"C", "B", "C"}});
    EXPECT_EQ(moved.variant(), V::tallyClerk);
    EXPECT_EQ(moved.sites(), (QStringList{"B", "C"}));
    EXPECT_EQ(moved.scope(), S::range);  // a scope left out is kept, whatever the variant
    // Copying applies no board rules. Whether a section or a scope suits the new board is settled
    // later, by validatedFilter.
    EXPECT_EQ(moved.section(), QString("north"));
    // An explicit empty list clears the sites; leaving siteIds out would have kept A.
    EXPECT_EQ(full.copyWith({.siteIds = QStringList{}}).sites(), QStringList{});
}

TEST_F(DashboardFilterTest, StoredForm) {
    const DashboardFilter f = filter(
        {.variant = V::mineManager, .sites = {"B", "A"}, .section = "north", .scope = S::yesterday, .anchor = L(1, 6)});
    // Just the section and the sites are stored. The variant, the scope and the anchor are set
    // here to show that they stay out. QJsonObject orders its keys, which puts section before
    // sites.
    EXPECT_EQ(QJsonDocument(f.toJson()).toJson(QJsonDocument::Compact), R"({"section":"north","sites":["A","B"]})");
    // A missing section is written as null and not left out, so the stored object has both members
    // either way.
    EXPECT_EQ(QJsonDocument(f.live().copyWith({.section = std::nullopt}).toJson()).toJson(QJsonDocument::Compact),
              R"({"section":null,"sites":["A","B"]})");

    // One stored text and what must be read back from it. Malformed members are expected to fall
    // back to empty values, not to fail the whole read.
    struct Case {
        const char* name;
        const char* json;
        QStringList sites;
        std::optional<QString> section;
    };
    // In the first case the repeated B, the number 7 and the null are dropped and the rest sorted,
    // giving A, B. One bad entry does not cost the good ones. A member of the wrong type counts as
    // absent: a section of 7 gives none, and sites given as a string give an empty list.
    const QList<Case> cases{
        {"both members", R"({"sites":["B","A","B",7,null],"section":"north"})", {"A", "B"}, "north"},
        {"a section that is a number", R"({"sites":["A"],"section":7})", {"A"}, std::nullopt},
        {"sites that are not a list", R"({"sites":"A","section":null})", {}, std::nullopt},
        {"nothing", R"({})", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The variant comes from the caller, as the stored form does not hold it.
        const DashboardFilter back = DashboardFilter::fromJson(V::shiftSupervisor, QJsonDocument::fromJson(c.json).object());
        EXPECT_EQ(back.variant(), V::shiftSupervisor);
        EXPECT_EQ(back.sites(), c.sites);
        EXPECT_EQ(back.section(), c.section);
        // The scope is not stored either, so it comes back as the default for this board, which is
        // shift for a shift supervisor.
        EXPECT_EQ(back.scope(), S::shift);
        EXPECT_EQ(back.shiftType(), std::nullopt);
        EXPECT_EQ(back.range(), std::nullopt);
        EXPECT_EQ(back.anchor(), std::nullopt);
    }
}

TEST_F(DashboardFilterTest, LiveAndOnDay) {
    // The scope, shift type and anchor all differ from what a fresh filter has, so live() has
    // something to undo in each.
    const DashboardFilter f = filter({.variant = V::mineManager,
                                      .sites = {"A"},
                                      .section = "north",
                                      .scope = S::yesterday,
                                      .shiftType = ShiftType::night,
                                      .anchor = L(1, 6)});
    // live() keeps the board, sites and section and resets the rest: the scope goes from yesterday
    // to the board's default, today, and the night shift type and the anchor are cleared.
    EXPECT_EQ(f.live(), filter({.variant = V::mineManager, .sites = {"A"}, .section = "north"}));

    const Instant now = L(10, 10);
    // Starts from a range so that onDay has to replace the scope and clear the range as well as
    // set the anchor.
    const DashboardFilter past = f.copyWith({.scope = S::range, .range = DateRange{june(1), june(2)}}).onDay(june(8), now, kSpec);
    EXPECT_EQ(past.scope(), S::today);
    EXPECT_EQ(past.range(), std::nullopt);
    // The shift type survives, unlike in live(), so a user looking at nights still sees nights on
    // the chosen day.
    EXPECT_EQ(past.shiftType(), ShiftType::night);
    // The anchor is the start of the production day, 8 June at 06:00, and not midnight, which
    // would fall in the production day of 7 June.
    EXPECT_EQ(past.anchor(), L(8, 6));
    // Choosing the production day that is running leaves no anchor, so the board keeps following
    // the clock and is not frozen on that day.
    EXPECT_EQ(f.onDay(june(10), now, kSpec).anchor(), std::nullopt);
    // Before the day start the production day is yesterday's.
    EXPECT_EQ(f.onDay(june(9), L(10, 5), kSpec).anchor(), std::nullopt);
}

// ---- Windows ----------------------------------------------------------------------------------------------

TEST_F(DashboardFilterTest, WindowPerScope) {
    // A filter and a clock time, with the window they must give. The filter is kept whole so that
    // a case can add an anchor, shift type or range.
    struct Case {
        const char* name;
        DashboardFilter filter;
        Instant now;
        ShiftWindow window;
    };
    // Makes a filter with the scope alone set; cases add the rest through copyWith.
    const auto of = [](S scope) { return filter({.variant = V::productionManager, .scope = scope}); };
    // The current shift is found first and the others follow from it. At 3 June 02:00 the running
    // shift began on 2 June at 18:00. At 2 June 06:30 the day shift has just begun, so the
    // previous one started on 1 June at 18:00. An anchor replaces the clock: 1 June 20:00 gives
    // that night even when now is 5 June. The end date of a range is exclusive, so 1 to 4 June
    // covers three production days and stops on 4 June at 06:00.
    const QList<Case> cases{
        {"the running day shift", of(S::shift), L(2, 10), win(local(june(2), 6), local(june(2), 18))},
        {"the running night shift, after midnight", of(S::shift), L(3, 2),
         win(local(june(2), 18), local(june(3), 6), ShiftKind::night)},
        {"the night shift of the production day", of(S::shift).copyWith({.shiftType = ShiftType::night}), L(2, 10),
         win(local(june(2), 18), local(june(3), 6), ShiftKind::night)},
        {"the shift held by the anchor", of(S::shift).copyWith({.anchor = L(1, 20)}), L(5, 10),
         win(local(june(1), 18), local(june(2), 6), ShiftKind::night)},
        {"the previous shift just after the day start", of(S::previousShift), L(2, 6, 30),
         win(local(june(1), 18), local(june(2), 6), ShiftKind::night)},
        {"the previous shift in the day", of(S::previousShift), L(2, 10),
         win(local(june(1), 18), local(june(2), 6), ShiftKind::night)},
        {"today", of(S::today), L(2, 10), win(local(june(2), 6), local(june(3), 6))},
        {"today before the day start is yesterday's production day", of(S::today), L(3, 5),
         win(local(june(2), 6), local(june(3), 6))},
        {"today's night shift", of(S::today).copyWith({.shiftType = ShiftType::night}), L(2, 10),
         win(local(june(2), 18), local(june(3), 6), ShiftKind::night)},
        {"yesterday", of(S::yesterday), L(2, 10), win(local(june(1), 6), local(june(2), 6))},
        {"yesterday's day shift", of(S::yesterday).copyWith({.shiftType = ShiftType::day}), L(2, 10),
         win(local(june(1), 6), local(june(1), 18))},
        {"a week on a Sunday starts on the Monday six days earlier", of(S::week), L(7, 10),
         win(local(june(1), 6), local(june(8), 6))},
        {"a week on Monday before the day start is still Sunday's", of(S::week), L(8, 5),
         win(local(june(1), 6), local(june(8), 6))},
        {"December's month ends on the first of January", of(S::month), L(QDate(2026, 12, 15), 10),
         win(local(QDate(2026, 12, 1), 6), local(QDate(2027, 1, 1), 6))},
        {"a range scope without a range is the production day of now", of(S::range), L(2, 10),
         win(local(june(2), 6), local(june(3), 6))},
        {"a range", of(S::range).copyWith({.range = DateRange{june(1), june(4)}}), L(9, 10),
         win(local(june(1), 6), local(june(4), 6))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The spec is passed in with the clock time, so the same filter can be tried at different
        // moments without waiting or faking a clock.
        const ShiftWindow w = c.filter.windowFor(kSpec, c.now);
        EXPECT_EQ(w, c.window) << w.start.toString(Qt::ISODate).toStdString() << " - "
                               << w.end.toString(Qt::ISODate).toStdString();
        // The day is checked by itself because it can differ from the date of now: at 3 June 02:00
        // the running night still belongs to 2 June.
        EXPECT_EQ(w.day, c.window.day);
    }
}

TEST_F(DashboardFilterTest, DefaultAndOfferedScopes) {
    // These defaults fill in the scope wherever a filter is made without one, so changing one here
    // also changes keys, live() and validation results in the tests above and below.
    EXPECT_EQ(defaultScopeFor(V::executive), S::month);
    EXPECT_EQ(defaultScopeFor(V::mineManager), S::today);
    EXPECT_EQ(defaultScopeFor(V::siteSupervisor), S::today);
    EXPECT_EQ(defaultScopeFor(V::shiftSupervisor), S::shift);
    EXPECT_EQ(defaultScopeFor(V::tallyClerk), S::shift);
    EXPECT_EQ(defaultScopeFor(V::admin), S::week);
    // Lists compare in order, so these checks fix the sequence of the scopes as well as which ones
    // there are.
    EXPECT_EQ(scopeSegmentsFor(V::executive), (QList<S>{S::month, S::yesterday, S::range}));
    EXPECT_EQ(scopeSegmentsFor(V::mineManager), (QList<S>{S::today, S::yesterday}));
    EXPECT_EQ(scopeSegmentsFor(V::engineering), (QList<S>{S::shift, S::today, S::week, S::month, S::range}));
    EXPECT_EQ(scopeSegmentsFor(V::tallyClerk), (QList<S>{S::shift, S::previousShift}));
    EXPECT_EQ(scopeSegmentsFor(V::admin), (QList<S>{S::today, S::week, S::month, S::range}));
    // A policy with a range adds the range scope at the end for this board, though its own
    // segments lack it.
    EXPECT_EQ(scopesFor(V::mineManager, BoardPolicy{.range = 7}), (QList<S>{S::today, S::yesterday, S::range}));
    EXPECT_EQ(scopesFor(V::mineManager, BoardPolicy{}), (QList<S>{S::today, S::yesterday}));
    // The same policy adds nothing for a shift supervisor, so the board has a say as well as the
    // policy.
    EXPECT_EQ(scopesFor(V::shiftSupervisor, BoardPolicy{.range = 7}), (QList<S>{S::shift, S::previousShift}));
    // The range scope among the admin's own segments stays even when the policy sets no range.
    EXPECT_EQ(scopesFor(V::admin, BoardPolicy{}), scopeSegmentsFor(V::admin));
    EXPECT_EQ(label(S::previousShift), "Previous");
    EXPECT_EQ(label(S::today), "Today");
    EXPECT_EQ(label(S::range), "Range");
}

// ---- Validation --------------------------------------------------------------------------------------------

TEST_F(DashboardFilterTest, ValidatedFilterStepByStep) {
    // Now: Wednesday 10 June, 10:00 (day start 6, 12-hour shifts).
    const Instant now = L(10, 10);
    // A range of 7 counts today: on 10 June it reaches back to 4 June. With an exclusive end that
    // is written as 4 to 11 June.
    const BoardPolicy mineManager{.open = true, .grain = DateGrain::day, .range = 7, .section = true};
    // Looking back 2 days also counts today, so the floor is 9 June and an anchor on 8 June falls
    // below it. No range is set, so a mine manager is not offered that scope.
    const BoardPolicy closedDay{.grain = DateGrain::day, .lookBack = 2, .section = true};
    // With 7 days counted from 10 June the floor is 4 June: a shift on that day is kept and one on
    // 3 June is not.
    const BoardPolicy shiftBoard{.open = true, .grain = DateGrain::shift, .lookBack = 7, .section = true};
    // Differs from shiftBoard in the section alone, so a section lost under it is lost through
    // that flag.
    const BoardPolicy clerk{.open = true, .grain = DateGrain::shift, .lookBack = 7, .section = false};
    const BoardPolicy dayBoard{.open = true, .grain = DateGrain::day, .section = true};

    // One request with the answers its callbacks give. In allowed, an empty list leaves the board
    // as asked. In open, no value leaves the sites as they are, while an empty list means none is
    // open and drops the choice.
    struct Case {
        const char* name;
        DashboardFilter requested;
        QList<V> allowed;
        std::optional<QStringList> open;  // the sites open to the board
        BoardPolicy policy;
        // Compared as a whole, anchor included, so a case also fails when validation changes a
        // field that its name does not mention.
        DashboardFilter expected;
    };
    // Starts from the board on its default scope and applies the change, so an expected value
    // without a scope means the default one.
    const auto f = [](V v, DashboardFilter::Change change = {}) { return filter({.variant = v}).copyWith(change); };
    // Traces for the anchor cases, with now at 10 June 10:00: 9 June 02:00 lies in the night that
    // began on 8 June at 18:00, so it is held there as a night. The night of 10 June starts at
    // 18:00 and is still to come, so it goes live. Yesterday seen from 11 June is 10 June, the
    // running day, so the scope turns into today with no anchor.
    const QList<Case> cases{
        // 1. The board.
        {"a board not allowed: the first allowed, on its default scope",
         f(V::shiftSupervisor, {.siteIds = QStringList{"A"}, .scope = S::previousShift, .anchor = L(9, 6)}),
         {V::mineManager, V::tallyClerk}, std::nullopt, mineManager, f(V::mineManager, {.siteIds = QStringList{"A"}})},
        {"no allowed list keeps the board", f(V::admin), {}, std::nullopt, dayBoard, f(V::admin)},
        // 2. The site count.
        {"a single-site board keeps the first of two sites", f(V::tallyClerk, {.siteIds = QStringList{"B", "A"}}), {},
         std::nullopt, clerk, f(V::tallyClerk, {.siteIds = QStringList{"A"}})},
        {"an executive board keeps both", f(V::executive, {.siteIds = QStringList{"B", "A"}}), {}, std::nullopt,
         dayBoard, f(V::executive, {.siteIds = QStringList{"A", "B"}})},
        // 3. The sites open to the board.
        {"a site not open on a single-site board: the first open one",
         f(V::mineManager, {.siteIds = QStringList{"X"}}), {}, QStringList{"B", "C"}, mineManager,
         f(V::mineManager, {.siteIds = QStringList{"B"}})},
        {"an open site stays", f(V::mineManager, {.siteIds = QStringList{"C"}}), {}, QStringList{"B", "C"},
         mineManager, f(V::mineManager, {.siteIds = QStringList{"C"}})},
        {"no site open: none chosen", f(V::mineManager, {.siteIds = QStringList{"X"}}), {}, QStringList{},
         mineManager, f(V::mineManager)},
        {"an executive's empty choice stays empty", f(V::executive, {.siteIds = QStringList{"X"}}), {},
         QStringList{"A"}, dayBoard, f(V::executive)},
        {"an executive keeps the open ones among its choice", f(V::executive, {.siteIds = QStringList{"X", "A"}}),
         {}, QStringList{"A", "B"}, dayBoard, f(V::executive, {.siteIds = QStringList{"A"}})},
        // 6. The scope.
        {"a range the policy does not offer: the default scope",
         f(V::mineManager, {.scope = S::range, .shiftType = ShiftType::day, .range = DateRange{june(8), june(9)}}),
         {}, std::nullopt, closedDay, f(V::mineManager)},
        // 7. The range.
        {"a range cut to the policy, shift type and anchor cleared",
         f(V::mineManager, {.scope = S::range, .shiftType = ShiftType::day, .range = DateRange{june(1), june(30)},
                            .anchor = L(2, 6)}),
         {}, std::nullopt, mineManager, f(V::mineManager, {.scope = S::range, .range = DateRange{june(4), june(11)}})},
        {"the range scope without a range: today", f(V::mineManager, {.scope = S::range}), {}, std::nullopt,
         mineManager, f(V::mineManager, {.scope = S::range, .range = DateRange{june(10), june(11)}})},
        {"a range on another scope is cleared", f(V::mineManager, {.range = DateRange{june(1), june(3)}}), {},
         std::nullopt, mineManager, f(V::mineManager)},
        // 8. Anchors by the board's grain.
        {"the previous shift takes no anchor or shift type",
         f(V::shiftSupervisor, {.scope = S::previousShift, .shiftType = ShiftType::day, .anchor = L(9, 8)}), {},
         std::nullopt, shiftBoard, f(V::shiftSupervisor, {.scope = S::previousShift})},
        {"a shift anchored inside the running shift goes live", f(V::shiftSupervisor, {.anchor = L(10, 7)}), {},
         std::nullopt, shiftBoard, f(V::shiftSupervisor)},
        {"the running shift's own type goes live", f(V::shiftSupervisor, {.shiftType = ShiftType::day}), {},
         std::nullopt, shiftBoard, f(V::shiftSupervisor)},
        {"a shift not started goes live", f(V::shiftSupervisor, {.shiftType = ShiftType::night}), {}, std::nullopt,
         shiftBoard, f(V::shiftSupervisor)},
        {"a past shift is held at its start and kind", f(V::shiftSupervisor, {.anchor = L(9, 2)}), {}, std::nullopt,
         shiftBoard, f(V::shiftSupervisor, {.shiftType = ShiftType::night, .anchor = L(8, 18)})},
        {"a today anchored on today drops the anchor", f(V::mineManager, {.anchor = L(10, 8)}), {}, std::nullopt,
         mineManager, f(V::mineManager)},
        {"a yesterday anchored a day ahead becomes today, live",
         f(V::mineManager, {.scope = S::yesterday, .anchor = L(11, 6)}), {}, std::nullopt, mineManager,
         f(V::mineManager)},
        {"a today anchored tomorrow goes live", f(V::mineManager, {.section = "north", .anchor = L(11, 7)}), {},
         std::nullopt, mineManager, f(V::mineManager, {.section = "north"})},
        {"a past day stays anchored", f(V::mineManager, {.scope = S::yesterday, .anchor = L(8, 6)}), {},
         std::nullopt, mineManager, f(V::mineManager, {.scope = S::yesterday, .anchor = L(8, 6)})},
        // 9. The floor.
        {"a shift before the floor goes live", f(V::shiftSupervisor, {.anchor = L(3, 8)}), {}, std::nullopt,
         shiftBoard, f(V::shiftSupervisor)},
        {"a shift on the floor's day stays", f(V::shiftSupervisor, {.anchor = L(4, 8)}), {}, std::nullopt,
         shiftBoard, f(V::shiftSupervisor, {.shiftType = ShiftType::day, .anchor = L(4, 6)})},
        {"a day before a closed policy's floor goes live", f(V::mineManager, {.anchor = L(8, 8)}), {}, std::nullopt,
         closedDay, f(V::mineManager)},
        // 10. The section.
        {"a section survives on today", f(V::mineManager, {.section = "north"}), {}, std::nullopt, mineManager,
         f(V::mineManager, {.section = "north"})},
        {"a section is cleared on a week", f(V::productionManager, {.section = "north", .scope = S::week}), {},
         std::nullopt, dayBoard, f(V::productionManager, {.scope = S::week})},
        {"and on a month", f(V::productionManager, {.section = "north", .scope = S::month}), {}, std::nullopt,
         dayBoard, f(V::productionManager, {.scope = S::month})},
        {"and wherever the policy allows none", f(V::tallyClerk, {.section = "north"}), {}, std::nullopt, clerk,
         f(V::tallyClerk)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a site that no case uses, so the check at the end fails if the policy is never
        // asked for.
        std::optional<QString> policySite = QStringLiteral("unasked");
        // Records the site it was asked about and ignores the board, since each case brings its
        // own policy.
        const PolicyOf policyOf = [&](V, const std::optional<QString>& site) {
            policySite = site;
            return c.policy;
        };
        const SitesOf sitesOf = [&](V) { return c.open; };
        const SpecOf specOf = [](const std::optional<QString>&) { return kSpec; };
        const DashboardFilter got = validatedFilter(c.requested, c.allowed, now, policyOf, sitesOf, specOf);
        EXPECT_EQ(got, c.expected) << got.toString().toStdString();
        // The policy must be asked for the site that validation settled on, not the one requested:
        // with X requested and B, C open, it is B. With no site left it is asked with none, and
        // with several, for the first.
        EXPECT_EQ(policySite, got.sites().isEmpty() ? std::nullopt : std::optional<QString>(got.sites().first()));
    }
}

TEST_F(DashboardFilterTest, ValidationAsksForThePolicyOfTheChosenBoardAndSite) {
    // The sole grant is for a clerk on site A, so the mine manager board requested below is not
    // among the allowed ones.
    const RoleGrant clerk{.code = "tally_clerk", .name = "Tally clerk", .scope = "site", .siteId = "A"};
    const QList<RoleGrant> grants{clerk};
    // Passes both the board and the site on to the real policy rules, unlike the table test above,
    // so the result depends on what validation asks for.
    const PolicyOf policyOf = [&](V v, const std::optional<QString>& site) {
        return dashboard_policy::policyFor(v, grants, site);
    };
    const DashboardFilter got = validatedFilter(
        filter({.variant = V::mineManager, .sites = {"A"}, .section = "north", .anchor = L(9, 8)}),
        dashboard_variant::allowedVariants(grants), L(10, 10), policyOf, [](V) { return QStringList{"A"}; },
        [](const std::optional<QString>&) { return kSpec; });
    // The board changes to the clerk's and takes its default scope, shift. The section and the
    // anchor are gone, while site A, which is open, is kept.
    EXPECT_EQ(got, filter({.variant = V::tallyClerk, .sites = {"A"}}));
}

}  // namespace
}  // namespace qrd
