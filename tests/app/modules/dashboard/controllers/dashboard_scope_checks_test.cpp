// The dashboard scope controller over fakes, on what the filter bar and the
// boards ask of it: the roster state, the policy, the sections, the last
// sync, refresh on demand and the refresh interval; the edge cases of its
// life cycle named by the member they meet; and the row signatures over
// every list (a field a board reads re-assigns its list, once; an unread
// column does not).
#include "tests/app/modules/dashboard/controllers/dashboard_scope_fixture.h"

#include "app/core/shell/mine_sites.h"
#include "app/modules/dashboard/dashboard_policy.h"
#include "support/log_capture.h"

namespace qrd::test::scope {
namespace {

// Takes a full date for days given by month as well as day. The optional is dereferenced
// unchecked, so the hour must lie between 0 and 23.
Instant localInstant(const QDate& d, int hour) { return *Instant::fromQDateTime(QDateTime(d, QTime(hour, 0))); }

class ScopeChecks : public ScopeFixture {
protected:
    // Puts the sites and the signed-in user in place before the controller is made, so that its
    // first read finds both. Rows that the first read should see have to be served before this
    // call.
    DashboardScopeController& managerBoard(bool shown = true) {
        standardSites();
        signIn();
        return make(shown);
    }
    // Adds up the conditions that name this one shift in the recorded reads of the table. The
    // operator is not looked at, and a query that names the shift in two conditions counts twice.
    // The number is therefore useful for comparing before and after, not as an exact count of
    // queries.
    int shiftReads(const QString& table, const QString& shiftId) const {
        int n = 0;
        for (const Query& q : remote_->readsOf(table)) {
            for (const Condition& c : q.where) n += c.field == "shiftId" && c.value.toString() == shiftId ? 1 : 0;
        }
        return n;
    }
};

// ---- what the filter bar and the boards read ----------------------------------------------------

TEST_F(ScopeChecks, TheRosterStateWalksThroughItsFourStates) {
    // The controller is made while the sync is still running, with no last sync and no site rows.
    // That is the state the first step checks without doing anything itself.
    signIn();
    auto& sync = withSync(SyncState::syncing);
    sync.lastSync = std::nullopt;
    auto& dash = make(true);
    struct Step {
        const char* name;
        std::function<void()> act;
        RosterState want;
    };
    // The steps run in this order on one controller, and each starts from what the one before left
    // behind. The sync state stays at error from the second step on, so the last two also show
    // that site rows decide the state once there are some.
    const QList<Step> steps{
        {"no site rows while the first sync runs", [] {}, RosterState::loading},
        {"the sync failed: nothing pending, no site rows", [&] { sync.state = SyncState::error; }, RosterState::none},
        {"site rows, none open to the user on this board",
         [&] {
             // The row has to be in place before readReference, which is what brings it to the
             // controller; the settle in the loop then lets the read finish before the state is
             // compared.
             serve(QList<Site>{siteRow("site-x", "XPIT")});
             dash.readReference();
         },
         RosterState::closed},
        {"a site open to the user",
         [&] {
             standardSites();
             dash.readReference();
         },
         RosterState::ready},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        settle();
        EXPECT_EQ(dash.rosterState(), s.want);
    }
}

// Nine lines give five sections. " Pit 3 " is trimmed and falls together with "Pit 3", "pit 3"
// stays separate because case counts, and the empty, blank and absent blocks give no section. Code
// unit order puts capitals before small letters, so "Zed" (Z is 90) comes ahead of "apple" (a is
// 97).
TEST_F(ScopeChecks, SectionsAreTheLinesBlocksTrimmedWithTheirCaseInCodeUnitOrder) {
    const Shift s = shiftOn(5);
    serve(QList<Shift>{s});
    QList<LogsheetLine> rows;
    const QList<std::optional<QString>> blocks{" Pit 3 ", "Pit 3", "pit 3", "", "   ", "Bench", "apple", "Zed",
                                               std::nullopt};
    for (int i = 0; i < blocks.size(); ++i) {
        // Each line needs its own id, l0 to l8, or later rows would replace earlier ones and the
        // size check below would fail.
        LogsheetLine l = lineOf(QStringLiteral("l%1").arg(i), s, i % 4);
        l.block = blocks.at(i);
        rows.append(l);
    }
    serve(rows);
    auto& dash = managerBoard();
    // Lines with an empty or absent block are still in the list; they are left out only when the
    // sections are worked out.
    ASSERT_EQ(dash.lines().size(), blocks.size());
    EXPECT_EQ(dash.sectionsInWindow(), (QStringList{"Bench", "Pit 3", "Zed", "apple", "pit 3"}));

    // "Annex" sorts ahead of the other names, so a list kept from the earlier call would differ at
    // its first entry.
    LogsheetLine more = lineOf("l-more", s, 2);
    more.block = QStringLiteral("Annex");
    serve(QList<LogsheetLine>{more});
    dash.refresh();
    settle();
    EXPECT_EQ(dash.sectionsInWindow(), (QStringList{"Annex", "Bench", "Pit 3", "Zed", "apple", "pit 3"}))
        << "a new revision works the sections out again";
}

TEST_F(ScopeChecks, ThePolicyFollowsTheBoardAndItsSiteAndTheLastSyncIsTheServices) {
    auto& dash = managerBoard();
    EXPECT_EQ(dash.lastSyncedAt(), std::nullopt) << "no sync service";
    // Held by value, so it still describes the manager's board after the variant changes below.
    const BoardPolicy manager = dash.policy();
    EXPECT_EQ(manager, dashboard_policy::policyFor(DashboardVariant::mineManager, dash.grants(), kNorth));
    EXPECT_TRUE(manager.open);
    EXPECT_EQ(manager.grain, DateGrain::day);
    EXPECT_EQ(manager.range, 7);

    // There is no settle after this: the variant and the policy have to follow the filter at once,
    // without waiting for a read.
    dash.apply(filterWith({.variant = DashboardVariant::shiftSupervisor}));
    ASSERT_EQ(dash.variant(), DashboardVariant::shiftSupervisor);
    EXPECT_EQ(dash.policy().grain, DateGrain::shift);
    EXPECT_EQ(dash.policy().range, std::nullopt);

    // The service arrives after the controller was made, so the controller must look it up when
    // asked. A lookup made once at construction would go on answering with none.
    auto& sync = withSync();
    EXPECT_EQ(dash.lastSyncedAt(), QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
    // A service that is present but has not synced gives the same answer as no service.
    sync.lastSync = std::nullopt;
    EXPECT_EQ(dash.lastSyncedAt(), std::nullopt) << "never synced";
}

// Approved shifts are the settled history here. An ordinary refresh may take them from the cache,
// while refreshNow has to go back to the server and then fill the cache again.
TEST_F(ScopeChecks, RefreshNowReadsSettledHistoryAgain) {
    // Two days with two shifts each make four shifts, each with one line and one load. The fours
    // expected below come from this.
    for (int d = 2; d <= 3; ++d) {
        for (ShiftKind k : {ShiftKind::day, ShiftKind::night}) {
            const Shift s = shiftOn(d, k, ShiftStatus::approved);
            const LogsheetLine l = lineOf("l-" + s.id, s, 1);
            serve(QList<Shift>{s});
            serve(QList<LogsheetLine>{l});
            serve(QList<ProductionTransaction>{loadOf("t-" + s.id, l)});
        }
    }
    auto& dash = managerBoard();
    dash.apply(filterWith({.scope = DashboardScope::range, .range = DateRange{QDate(2026, 3, 2), QDate(2026, 3, 4)}}));
    settle();
    ASSERT_EQ(dash.shifts().size(), 4);
    // The cache must hold the shifts before reads are compared, or the refresh that follows would
    // have nothing to take from it.
    ASSERT_EQ(dash.cachedShiftIds().size(), 4);

    // One shift stands for the four. Its count is taken after the first load, so only reads made
    // by the two refreshes can change it.
    const int before = shiftReads("production_transactions", "site-n-2-d");
    dash.refresh();
    settle();
    EXPECT_EQ(shiftReads("production_transactions", "site-n-2-d"), before) << "a refresh takes the cache";
    dash.refreshNow();
    settle();
    // Asks for more reads, not for exactly one more, so the test doesn't depend on how many
    // queries fetch a shift's transactions.
    EXPECT_GT(shiftReads("production_transactions", "site-n-2-d"), before) << "refresh now reads it again";
    // One miss for each of the four shifts: refreshNow took none of them from the cache.
    EXPECT_EQ(dash.historyMisses(), 4);
    EXPECT_EQ(dash.cachedShiftIds().size(), 4) << "and keeps it again";
    EXPECT_EQ(dash.tx().size(), 4);
}

// One value is checked in three places: the controller, the shared preference and the stored
// string. The timer is then checked by its effect, a probe after the interval.
TEST_F(ScopeChecks, TheRefreshIntervalGoesThroughThePreference) {
    standardSites();
    signIn();
    const Shift s = shiftOn(5);
    serve(QList<Shift>{s});
    auto& dash = make(true);
    struct Case {
        int set;
        int shown;
        QString stored;
        bool ticks;
    };
    // A negative interval is raised to 0, and 0 turns the timer off: -5 shows 0, stores "0" and
    // causes no probe. The cases share one controller, so 45 after two off values also shows that
    // the timer can start again.
    const QList<Case> cases{{120, 120, "120", true}, {-5, 0, "0", false}, {0, 0, "0", false}, {45, 45, "45", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        dash.setRefreshSeconds(c.set);
        // Settling before the probes are counted keeps any read caused by the change itself out of
        // the comparison.
        settle();
        EXPECT_EQ(dash.refreshSeconds(), c.shown);
        EXPECT_EQ(DashboardRefreshPreference::find(registry_).seconds(), c.shown) << "one value, shared";
        EXPECT_EQ(prefs_->string(DashboardRefreshPreference::key), c.stored);
        const int before = probes();
        // With the timer off the interval is 0, so the clock still moves by one second and there
        // is some time in which a wrong tick could show. For 45 it moves 45 seconds and expects
        // exactly one probe.
        scheduler_.advance(std::chrono::seconds(std::max(c.shown, 1)));
        settle();
        EXPECT_EQ(probes(), before + (c.ticks ? 1 : 0));
    }
}

// ---- the life cycle's edge cases, by member -----------------------------------------------------

TEST_F(ScopeChecks, TheShellsSiteIsAdoptedOnlyWhenItIsNotTheBoardsOnlySite) {  // _onShellFilter
    standardSites();
    signIn({grantAt("mine_manager"), grantAt("mine_manager", kSouth)});
    auto& dash = make(true);
    // The first case moves the shell to SPIT. If the shell started there, the move would change
    // nothing and the case would pass without testing anything.
    ASSERT_EQ(shell_->filter().site().code, "NPIT");
    struct Case {
        const char* name;
        QStringList held;
        QString shellSite;
        QStringList wantSites;
        std::optional<QString> wantSection;
    };
    // The order matters: the first case leaves the shell at SPIT, so the second, going to NPIT, is
    // again a real change. The section is kept when the board already shows just that site, and
    // cleared when three sites are narrowed to one.
    const QList<Case> cases{
        {"the board's only site: sites and section stay", {"SPIT"}, "SPIT", {"SPIT"}, "Ramp"},
        {"one of three sites: narrowed to it, the section cleared", {"NPIT", "SPIT", "XPIT"}, "NPIT", {"NPIT"},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the filter directly instead of through apply, so each case starts from exactly
        // these sites and this section.
        dash.filter.set(DashboardFilter(
            {.variant = DashboardVariant::mineManager, .sites = c.held, .section = QStringLiteral("Ramp")}));
        settle();
        shell_->changeFilter(shell_->filter().copyWith({.site = *siteWithCode(c.shellSite)}));
        settle();
        EXPECT_EQ(dash.filter().sites(), c.wantSites);
        EXPECT_EQ(dash.filter().section(), c.wantSection);
    }
}

// The turn of the hour can move the filter, and a moved filter causes a read of its own. If the
// hour step read as well, the probes would rise by two.
TEST_F(ScopeChecks, AnHourTurnThatMovesTheFilterReReadsOnce) {  // the hour-turn step and _onScopeMoved
    standardSites();
    signIn({grantAt("tally_clerk")});
    // The clock is set before the controller is made, so that it starts on the 5th's production
    // day.
    clockAt(local(6, 5, 30));
    auto& dash = make(true);
    ASSERT_EQ(dash.variant(), DashboardVariant::tallyClerk);
    // The oldest shift a week's look-back allows at 05:30 on the 6th (still the 5th's production day).
    dash.apply(filterWith({.shiftType = ShiftType::day, .anchor = localInstant(QDate(2026, 2, 27), 6)}));
    settle();
    // Proves that the old shift was accepted as the anchor. Without this, the check for no anchor
    // further down could pass for an anchor that was refused from the start.
    ASSERT_TRUE(dash.filter().anchor()) << dash.filter().toString().toStdString();
    const int before = probes();
    // At 05:30 the production day is the 5th, and seven days counted back with it reach 27
    // February, the anchor's day. At 06:00 the production day becomes the 6th and the floor moves
    // to 28 February, so the anchor drops out.
    clockAt(local(6, 6, 0));
    EXPECT_FALSE(dash.filter().anchor()) << "the new day's floor passed the shift: live";
    EXPECT_EQ(probes(), before + 1) << "one re-read, by the scope's move";
}

// The user's only grant is for a site that has no row, so the roster is empty although site rows
// exist. The shell must still have something to choose from and gets the fallback sites, compared
// here by code and in order.
TEST_F(ScopeChecks, AnEmptyRosterOffersTheShellEveryBuiltInSite) {  // _syncSiteChoices
    standardSites();
    signIn({grantAt("mine_manager", "site-elsewhere")});
    auto& dash = make(true);
    ASSERT_TRUE(dash.roster().isEmpty());
    EXPECT_EQ(dash.rosterState(), RosterState::closed) << "site rows exist: closed, not none";
    QStringList offered;
    for (const MineSite& m : shell_->siteChoices()) offered << m.code;
    QStringList builtIn;
    for (const MineSite& m : fallbackSites()) builtIn << m.code;
    EXPECT_EQ(offered, builtIn);
}

// ---- debug lines --------------------------------------------------------------------------------

// A store that cannot be read.
class UnreadablePreferences final : public Preferences {
public:
    // Only reading throws. Writes and removals do nothing without failing, so an error seen by a
    // test comes from a read.
    std::optional<QString> string(const QString&) const override { throw std::runtime_error("store locked"); }
    void setString(const QString&, const QString&) override {}
    void remove(const QString&) override {}
};

TEST_F(ScopeChecks, FailuresItToleratesAreLoggedWordForWord) {
    standardSites();
    signIn();
    serve(QList<Shift>{shiftOn(5)});
    // The store is swapped before the controller is made, because the saved filter is restored
    // while it is being set up. The log capture also has to exist by then to catch the line.
    registry_.remove<Preferences>({}, true);
    registry_.put<Preferences>(std::make_unique<UnreadablePreferences>());
    LogCapture log;
    auto& dash = make(true);
    EXPECT_TRUE(log.contains("dashboard filter restore: store locked"));
    EXPECT_EQ(dash.variant(), DashboardVariant::mineManager) << "the initial filter stays";

    // The table name comes from the mapping, so the failure below follows the mapping if the table
    // is renamed.
    const QString postings = brick::supabaseMappings().get<UserSite>().backendTable();
    // Fails the reads of one table; a null exception pointer lets the others through. The refresh
    // can then complete, which the missing notice confirms.
    remote_->failWith = [postings](const QString& table, const Query&) -> std::exception_ptr {
        return table == postings ? std::make_exception_ptr(std::runtime_error("postings unavailable")) : nullptr;
    };
    dash.refresh();
    settle();
    EXPECT_TRUE(log.contains("dashboard postings: postings unavailable"));
    EXPECT_FALSE(dash.notice()) << "tolerated: the refresh went through";
}

// ---- signatures over every list ----------------------------------------------------------------

class ScopeSignatures : public ScopeChecks {
public:
    // Holds the current version of one row for each list under test, plus an older shift with its
    // stop and an ended line. Edits are made here in place and are not undone, so a row sent for a
    // later change still carries the earlier ones.
    struct Rows {
        Machine machine;
        Material material;
        SiteFactors factors;
        TruckClassFactor truck;
        MachineFactor machineFactor;
        SiteBreak brk;
        Site site;
        Shift shift;
        // This shift lies outside the board's scope and so is not among its shifts. It shows up in
        // stopShifts, through the stop that belongs to it.
        Shift oldShift;
        Downtime oldStop;
        MachineMeterReading reading;
        UserSite posting;
        LogsheetLine line;
        LogsheetLine retired;
        ProductionTransaction tx;
        Downtime stop;
        MachineShiftHours hours;
        Rollover rollover;
        ProductionPlan plan;
        DieselTank tank;
        DieselSheet sheet;
        DieselMovement move;
    } r;

    // The reference rows live in the mirror alone (the sync service keeps
    // them there); the scope's rows on the server and in the mirror.
    template <class R>
    static constexpr bool kReference =
        std::is_same_v<R, Site> || std::is_same_v<R, Machine> || std::is_same_v<R, Material> ||
        std::is_same_v<R, SiteFactors> || std::is_same_v<R, TruckClassFactor> || std::is_same_v<R, MachineFactor> ||
        std::is_same_v<R, SiteBreak>;
    // Stores a row where the controller will read it, by one of three routes: reference types go
    // to the mirror alone, types that are not sent to the backend are written into the server's
    // table by hand and then mirrored, and the rest go through serve. A new reference type has to
    // be added to kReference, or it takes one of the other two routes.
    template <class R>
    void keep(const R& row) {
        if constexpr (kReference<R>) {
            RemoteAuthoritative().mirror(QList<R>{row});
        } else if (const auto& adapter = brick::supabaseMappings().get<R>(); !adapter.sendsToBackend()) {
            // Rows only the server writes (postings, machine hours): its
            // row as it would answer it.
            QJsonObject json;
            // Builds the row as the server would hold it: only fields that exist on the backend,
            // under their backend column names.
            for (const auto& f : adapter.fields()) {
                if (f.onBackend()) json.insert(f.backendColumn, f.access().toJson(row));
            }
            auto& table = remote_->rows[adapter.backendTable()];
            // Takes out the held row with the same id first, so that keeping an edited row
            // replaces it. Appending alone would leave two rows with one id.
            table.removeIf([&](const QJsonObject& held) { return held.value("id") == json.value("id"); });
            table.append(json);
            RemoteAuthoritative().mirror(QList<R>{row});
        } else {
            serve(QList<R>{row});
        }
    }
    template <class R, class F>
    void put(R& row, F edit) {
        // The edit changes the fixture's own row before it is stored, which is how changes build
        // up from one to the next.
        edit(row);
        keep(row);
    }
    // An ended line: the server keeps its end itself.
    template <class F>
    void putRetired(F edit) {
        // Serving the row does not set its end on the server, so endOnServer follows each time.
        // The end date is dereferenced unchecked; every() sets it, and an edit must not clear it.
        edit(r.retired);
        serve(QList<LogsheetLine>{r.retired});
        endOnServer(QStringLiteral("logsheet_lines"), r.retired.id, *r.retired.endDate);
    }

protected:
    // Fills the rows first and stores them afterwards, since later rows take ids from earlier
    // ones: the line from the shift, the load from the line, the movement from the sheet. It has
    // to run before the controller is made, so that the first read finds each list filled.
    void every() {
        r.site = siteRow(kNorth, "NPIT");
        r.machine.id = "ex1";
        r.machine.orgId = kOrg;
        r.machine.siteId = kNorth;
        r.machine.fleetNo = "EX01";
        r.machine.machineClass = MachineClass::excavator;
        r.machine.active = true;
        r.material.id = "coal";
        r.material.orgId = kOrg;
        r.material.name = "Coal";
        r.material.kind = MaterialKind::coal;
        r.material.defaultFactor = 14.5;
        r.material.active = true;
        r.factors.id = "f1";
        r.factors.orgId = kOrg;
        r.factors.siteId = kNorth;
        r.factors.period = Instant::utcMidnight(QDate(2026, 3, 1));
        r.factors.bcmPerHour = 800;
        r.factors.scheduledHours = 22;
        r.factors.coalDensity = 1.4;
        r.truck.id = "tc1";
        r.truck.orgId = kOrg;
        r.truck.siteId = kNorth;
        r.truck.machineClass = MachineClass::adt;
        r.truck.materialKind = MaterialKind::coal;
        r.truck.factor = 14;
        r.machineFactor.id = "mf1";
        r.machineFactor.orgId = kOrg;
        r.machineFactor.machineId = "ex1";
        r.machineFactor.materialId = QStringLiteral("coal");
        r.machineFactor.factor = 15;
        r.brk.id = "b1";
        r.brk.orgId = kOrg;
        r.brk.siteId = kNorth;
        r.brk.startMinute = 720;
        r.brk.minutes = 30;
        r.brk.days = 127;

        // The shift of the 5th is the one in the board's scope, and the line, load, reading,
        // hours, rollover and diesel rows hang on it. The shift of the 1st carries only the old
        // stop.
        r.shift = shiftOn(5);
        r.oldShift = shiftOn(1);
        r.oldStop = stopOf("stop-old", r.oldShift, at(1, 9, 0));
        r.stop = stopOf("stop-1", r.shift, at(5, 8, 0));
        r.reading.id = "r1";
        r.reading.orgId = kOrg;
        r.reading.siteId = kNorth;
        r.reading.shiftId = r.shift.id;
        r.reading.machineId = "ex1";
        r.reading.kind = MeterKind::opening;
        r.reading.reading = 100;
        r.reading.readAt = at(5, 6, 0);
        r.reading.capturedBy = "u1";
        r.reading.capturedAt = at(5, 6, 0);
        r.posting.id = "us1";
        r.posting.userId = "u1";
        r.posting.siteId = kNorth;
        r.posting.crew = CrewCode::A;
        r.line = lineOf("l1", r.shift, 1);
        r.retired = lineOf("l-ended", r.shift, 2);
        // Set on the fixture's copy here and put on the server separately once the row has been
        // served.
        r.retired.endDate = at(5, 9, 0);
        r.tx = loadOf("t1", r.line);
        r.hours.id = "h1";
        r.hours.shiftId = r.shift.id;
        r.hours.siteId = kNorth;
        r.hours.machineId = "ex1";
        r.hours.opening = 100;
        r.rollover.id = "ro1";
        r.rollover.orgId = kOrg;
        r.rollover.siteId = kNorth;
        r.rollover.shiftId = r.shift.id;
        r.rollover.machineId = "dz1";
        r.rollover.openingHours = 5;
        r.rollover.bcmFactor = 2;
        r.rollover.capturedBy = "u1";
        r.rollover.capturedAt = at(5, 7, 0);
        r.plan.id = "p1";
        r.plan.orgId = kOrg;
        r.plan.siteId = kNorth;
        r.plan.materialId = "coal";
        r.plan.planDate = localInstant(QDate(2026, 3, 5), 0).toUtc();
        r.plan.plannedBcm = 1000;
        r.plan.shiftScope = PlanScope::both;
        r.tank.id = "tank-1";
        r.tank.orgId = kOrg;
        r.tank.siteId = kNorth;
        r.tank.code = "T1";
        r.tank.name = "Main";
        r.tank.capacityL = 50000;
        r.sheet.id = "sheet-1";
        r.sheet.orgId = kOrg;
        r.sheet.siteId = kNorth;
        r.sheet.shiftId = r.shift.id;
        r.sheet.tankId = QStringLiteral("tank-1");
        r.sheet.capturedBy = "u1";
        r.move.id = "mv1";
        r.move.orgId = kOrg;
        r.move.siteId = kNorth;
        r.move.shiftId = r.shift.id;
        r.move.sheetId = r.sheet.id;
        r.move.kind = DieselMoveKind::issue;
        r.move.toMachineId = QStringLiteral("ex1");
        r.move.litres = 200;
        r.move.issuedAt = at(5, 8, 0);
        r.move.capturedBy = "u1";
        r.move.capturedAt = at(5, 8, 0);

        keep(r.site);
        // Stored once and not edited. A later change moves the machine to this site, and the id
        // then points to an existing row.
        keep(siteRow(kSouth, "SPIT"));
        keep(r.machine);
        keep(r.material);
        keep(r.factors);
        keep(r.truck);
        keep(r.machineFactor);
        keep(r.brk);
        serve(QList<Shift>{r.shift, r.oldShift});
        serve(QList<Downtime>{r.stop, r.oldStop});
        serve(QList<MachineMeterReading>{r.reading});
        keep(r.posting);
        serve(QList<LogsheetLine>{r.line, r.retired});
        // Has to come after the serve above, because the server must hold the row before its end
        // can be set.
        endOnServer(QStringLiteral("logsheet_lines"), r.retired.id, *r.retired.endDate);
        serve(QList<ProductionTransaction>{r.tx});
        keep(r.hours);
        serve(QList<Rollover>{r.rollover});
        serve(QList<ProductionPlan>{r.plan});
        serve(QList<DieselTank>{r.tank});
        serve(QList<DieselSheet>{r.sheet});
        serve(QList<DieselMovement>{r.move});
    }
};

// A change of one field of one row, and whether a board reads it.
struct Change {
    // The label and the field name only make up the trace of a failing case. The test compares the
    // revision, so nothing checks that the named list is the one that changed.
    const char* label;
    const char* field;
    bool read;
    // Takes the fixture as an argument, so the table's lambdas capture nothing. They are not
    // members of the fixture, which is why r, put and putRetired are public.
    std::function<void(ScopeSignatures&)> apply;
};

// The member picks the row in r, and the body is a statement on it, called x. For example, loads
// on tx becomes a put on f.r.tx that runs x.loads = 4. Commas in the body are fine inside round
// brackets, as in at(5, 9), but one outside them would split the macro's arguments.
#define CHANGE(label, field, read, member, body) \
    Change { label, field, read, [](ScopeSignatures& f) { f.put(f.r.member, [](auto& x) { body; }); } }
// Needs no member, as it works on the one ended line, and goes through putRetired so that the end
// is set again after the edit.
#define RETIRED(field, read, body) \
    Change { "retiredLines", field, read, [](ScopeSignatures& f) { f.putRetired([](auto& x) { body; }); } }

// Each change is stored, followed by one refresh, and the revision tells whether a list was
// assigned again. A column added to a table needs a case here, with true if a board reads it and
// false if not.
TEST_F(ScopeSignatures, AFieldABoardReadsReassignsItsListOnceAndAnUnreadColumnDoesNot) {
    every();
    signIn();
    auto& dash = make(true);
    // These checks fix the starting point. If a list were empty, an unread change would leave the
    // revision alone for the wrong reason and its case would pass without testing anything.
    ASSERT_EQ(idsOf(dash.shifts()), QStringList{r.shift.id});
    ASSERT_EQ(idsOf(dash.stopShifts()), QStringList{r.oldShift.id});
    ASSERT_EQ(idsOf(dash.retiredLines()), QStringList{r.retired.id});
    // One stop belongs to the shift in scope and the other to the old shift.
    ASSERT_EQ(dash.stops().size(), 2);
    for (qsizetype n : {dash.machines().size(), dash.materials().size(), dash.factors().size(),
                        dash.truckFactors().size(), dash.machineFactors().size(), dash.siteBreaks().size(),
                        dash.readings().size(), dash.postings().size(), dash.tx().size(), dash.lines().size(),
                        dash.hours().size(), dash.rollovers().size(), dash.plans().size(), dash.dieselTanks().size(),
                        dash.dieselSheets().size(), dash.dieselMoves().size()}) {
        ASSERT_EQ(n, 1);
    }
    // The cases run from top to bottom on rows that keep their earlier edits, so each value must
    // differ from what the row holds by then, not just from what every() gave it. A repeated value
    // would be no change: a read field would fail, and an unread one would pass without proof.
    const QList<Change> changes{
        CHANGE("sites", "name", true, site, x.name = "North Pit East"),
        CHANGE("sites", "whole-pit stops charged", true, site, x.chargeWholePitStops = false),
        CHANGE("sites", "coal unit", true, site, x.planCoalUnit = PlanCoalUnit::bcm),
        CHANGE("sites", "time zone", false, site, x.timezone = "Africa/Harare"),
        CHANGE("machines", "fleet number", true, machine, x.fleetNo = "EX09"),
        CHANGE("machines", "class", true, machine, x.machineClass = MachineClass::dozer),
        CHANGE("machines", "tank capacity", true, machine, x.tankCapacityL = 800.0),
        CHANGE("machines", "make", true, machine, x.make = "Liebherr"),
        CHANGE("machines", "model", true, machine, x.model = "R9400"),
        CHANGE("machines", "contractor", true, machine, x.contractor = "Haul Co"),
        CHANGE("machines", "registration", true, machine, x.registrationNo = "MP 12"),
        CHANGE("machines", "site", true, machine, x.siteId = kSouth),
        CHANGE("machines", "status", true, machine, x.status = MachineStatus::down),
        CHANGE("machines", "active", true, machine, x.active = false),
        CHANGE("machines", "notes", false, machine, x.notes = "Serviced"),
        CHANGE("materials", "name", true, material, x.name = "Coal seam 2"),
        CHANGE("materials", "default factor", true, material, x.defaultFactor = 15.5),
        CHANGE("materials", "description", false, material, x.description = "Bituminous"),
        CHANGE("factors", "BCM an hour", true, factors, x.bcmPerHour = 900),
        CHANGE("factors", "productive hours", true, factors, x.productiveHours = 18),
        CHANGE("factors", "effective date", true, factors, x.effectiveFrom = at(2, 0)),
        CHANGE("factors", "notes", false, factors, x.notes = "March"),
        CHANGE("truckFactors", "factor", true, truck, x.factor = 16),
        CHANGE("truckFactors", "notes", false, truck, x.notes = "Checked"),
        CHANGE("machineFactors", "factor", true, machineFactor, x.factor = 17),
        CHANGE("machineFactors", "notes", false, machineFactor, x.notes = "Checked"),
        CHANGE("siteBreaks", "minutes", true, brk, x.minutes = 45),
        CHANGE("siteBreaks", "end reason", false, brk, x.endReason = "None"),
        CHANGE("shifts", "supervisor", true, shift, x.supervisorId = "u9"),
        CHANGE("shifts", "start", true, shift, x.startsAt = at(5, 6, 5)),
        CHANGE("shifts", "end", true, shift, x.endsAt = at(5, 18, 5)),
        CHANGE("shifts", "kind", true, shift, x.shiftType = ShiftKind::night),
        CHANGE("shifts", "notes", false, shift, x.notes = "Windy"),
        CHANGE("stopShifts", "status", true, oldShift, x.status = ShiftStatus::closed),
        CHANGE("stopShifts", "end", true, oldShift, x.endsAt = at(1, 18, 5)),
        CHANGE("stopShifts", "kind", true, oldShift, x.shiftType = ShiftKind::night),
        CHANGE("stopShifts", "weather", false, oldShift, x.weather = "Rain"),
        CHANGE("readings", "reading", true, reading, x.reading = 101),
        CHANGE("readings", "machine", true, reading, x.machineId = "ex2"),
        CHANGE("readings", "capture time", true, reading, x.capturedAt = at(5, 6, 10)),
        CHANGE("readings", "source", true, reading, x.source = MeterSource::carried),
        CHANGE("readings", "meter break", true, reading, x.meterBreak = true),
        CHANGE("readings", "superseded reading", true, reading, x.supersedes = "r0"),
        CHANGE("readings", "kind", true, reading, x.kind = MeterKind::closing),
        CHANGE("readings", "device", false, reading, x.deviceId = "tablet-2"),
        CHANGE("postings", "crew", true, posting, x.crew = CrewCode::B),
        CHANGE("postings", "primary mark", false, posting, x.isPrimary = true),
        CHANGE("tx", "loads", true, tx, x.loads = 4),
        CHANGE("tx", "kind", true, tx, x.kind = TransactionKind::stood),
        CHANGE("tx", "hour", true, tx, x.hourSlot = at(5, 9)),
        CHANGE("tx", "material", true, tx, x.materialId = "waste"),
        CHANGE("tx", "line", true, tx, x.lineId = "l9"),
        CHANGE("tx", "excavator", true, tx, x.excavatorId = "ex2"),
        CHANGE("tx", "truck", true, tx, x.truckId = "dt2"),
        CHANGE("tx", "stood reason", true, tx, x.reason = "blasting"),
        CHANGE("tx", "device", false, tx, x.deviceId = "tablet-2"),
        CHANGE("lines", "block", true, line, x.block = "Pit 3"),
        CHANGE("lines", "hour", true, line, x.hourSlot = at(5, 10)),
        CHANGE("lines", "creator", true, line, x.createdBy = "u2"),
        CHANGE("lines", "creation time", true, line, x.createdAt = at(5, 7, 1)),
        CHANGE("lines", "last change", false, line, x.updatedAt = at(5, 7, 2)),
        RETIRED("truck", true, x.truckId = "dt3"),
        RETIRED("creator", true, x.createdBy = "u3"),
        RETIRED("creation time", true, x.createdAt = at(5, 8, 1)),
        RETIRED("last change", false, x.updatedAt = at(5, 8, 2)),
        CHANGE("stops", "resumed at", true, stop, x.resumedAt = at(5, 9, 30)),
        CHANGE("stops", "description", true, stop, x.description = "Hose burst"),
        CHANGE("stops", "comments", true, stop, x.comments = "Fitter called"),
        CHANGE("stops", "device", false, stop, x.deviceId = "tablet-2"),
        CHANGE("hours", "hours worked", true, hours, x.hoursWorked = 10.5),
        CHANGE("hours", "machine", true, hours, x.machineId = "ex2"),
        CHANGE("hours", "start", true, hours, x.shiftStartsAt = at(5, 6)),
        CHANGE("hours", "kind", true, hours, x.shiftType = ShiftKind::day),
        CHANGE("hours", "opening source", true, hours, x.openingSource = MeterSource::carried),
        CHANGE("hours", "opening", true, hours, x.opening = 101.5),
        CHANGE("hours", "closing", true, hours, x.closing = 111.5),
        CHANGE("hours", "closed", true, hours, x.closed = true),
        CHANGE("hours", "spans the shift before", true, hours, x.spansPrior = true),
        CHANGE("hours", "meter break", true, hours, x.meterBreak = true),
        CHANGE("hours", "closing read at", false, hours, x.closingReadAt = at(5, 18)),
        CHANGE("rollovers", "closing hours", true, rollover, x.closingHours = 9),
        CHANGE("rollovers", "machine", true, rollover, x.machineId = "dz2"),
        CHANGE("rollovers", "notes", false, rollover, x.notes = "Ramp"),
        CHANGE("plans", "planned BCM", true, plan, x.plannedBcm = 1200),
        CHANGE("plans", "material", true, plan, x.materialId = "waste"),
        CHANGE("plans", "day", true, plan, x.planDate = localInstant(QDate(2026, 3, 6), 0).toUtc()),
        CHANGE("plans", "notes", false, plan, x.notes = "Respread"),
        CHANGE("dieselTanks", "capacity", true, tank, x.capacityL = 60000),
        CHANGE("dieselTanks", "name", true, tank, x.name = "Main East"),
        CHANGE("dieselTanks", "end reason", false, tank, x.endReason = "None"),
        CHANGE("dieselSheets", "pump open", true, sheet, x.pumpOpen = 100),
        CHANGE("dieselSheets", "tank", true, sheet, x.tankId = "tank-2"),
        CHANGE("dieselSheets", "notes", false, sheet, x.notes = "Dip later"),
        CHANGE("dieselMoves", "litres", true, move, x.litres = 250),
        CHANGE("dieselMoves", "to tank", true, move, x.toTankId = "tank-2"),
        CHANGE("dieselMoves", "kind", true, move, x.kind = DieselMoveKind::transfer),
        CHANGE("dieselMoves", "to machine", true, move, x.toMachineId = "ex2"),
        CHANGE("dieselMoves", "issued at", true, move, x.issuedAt = at(5, 8, 30)),
        CHANGE("dieselMoves", "driver", false, move, x.driverName = "S. Dube"),
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(std::string(c.label) + ": " + c.field);
        // Taken anew for each case, so one case's rise in the revision does not carry into the
        // next.
        const qint64 before = dash.revision();
        c.apply(*this);
        // The change is stored before the refresh, and the settle lets the reads finish. Comparing
        // earlier could see the old revision.
        dash.refresh();
        settle();
        // Changing the litres from 200 to 250 must raise the revision by one, and naming a driver
        // must leave it as it was. Since the difference is compared exactly, a refresh that raised
        // the revision twice for one change would fail too.
        EXPECT_EQ(dash.revision() - before, c.read ? 1 : 0);
    }
}

#undef CHANGE
#undef RETIRED

}  // namespace
}  // namespace qrd::test::scope
