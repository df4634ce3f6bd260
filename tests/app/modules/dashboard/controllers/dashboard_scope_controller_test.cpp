// The dashboard scope controller over fakes: refreshes (coalesced, offline,
// unreachable, timed), the board's filter (board memory, the shell's site
// and section, the page away, the hour turn, the stored filter), refusal
// notices and stop resumes.
#include "tests/app/modules/dashboard/controllers/dashboard_scope_fixture.h"

#include "app/core/shell/mine_sites.h"
#include "support/log_capture.h"

namespace qrd::test::scope {
namespace {

// ScopeResume derives from this class too, so what is added here reaches the resume tests as well.
// Tests seed rows and sign in before make(), because the controller reads both once it starts and
// is shown.
class ScopeController : public ScopeFixture {
protected:
    // North Pit's running day shift with one load.
    void runningShift() {
        // The line sits one hour into the 06:00 shift, so its slot is 07:00, and the load copies
        // slot, truck and material from it. The clock starts at 10:40, inside this shift, which
        // makes it the running one.
        const Shift s = shiftOn(5);
        const LogsheetLine l = lineOf("l1", s, 1);
        serve(QList<Shift>{s});
        serve(QList<LogsheetLine>{l});
        serve(QList<ProductionTransaction>{loadOf("t1", l)});
    }
};

// Holding the server's reads keeps the first refresh running for as long as the test likes, so the
// two further calls are sure to arrive in the middle of it.
TEST_F(ScopeController, ARefreshAskedForTwiceWhileOneRunsRunsExactlyOnceMore) {
    standardSites();
    signIn();
    runningShift();
    auto& dash = make();
    // Must be set before the page becomes active; otherwise settle() would let the first refresh
    // finish and the later calls would overlap with nothing.
    remote_->holdReads = true;
    dash.active = true;  // the first refresh starts and waits on the server
    settle();
    ASSERT_TRUE(dash.refreshing());
    // Both calls fall into the running refresh and must merge into a single follow-up. If each
    // queued its own, the probe count below would be 3 rather than 2.
    dash.refresh();
    dash.refresh();
    while (remote_->releaseReads() > 0) settle();
    // The loop above releases in rounds, since each answered read can lead to new reads that are
    // held in turn. It ends once a release finds nothing waiting, so the follow-up refresh has
    // finished as well.
    EXPECT_EQ(probes(), 2) << "the running refresh and one more";
    EXPECT_FALSE(dash.refreshing());
}

// One controller goes through four states in order: reached, offline, online but failing, reached
// again. Each step checks the notice and the stale mark separately, because being offline sets
// only the mark while a failed read sets both.
TEST_F(ScopeController, OfflineAndUnreachableRefreshesKeepTheLocalCopyUntilOneReachesTheServer) {
    standardSites();
    signIn();
    runningShift();
    // Registered before make() so that the controller can find the service from its start.
    auto& sync = withSync();
    auto& dash = make(true);
    ASSERT_EQ(probes(), 1);
    EXPECT_FALSE(dash.notice());
    EXPECT_FALSE(dash.staleSince());
    ASSERT_TRUE(dash.refreshedAt());

    // Offline: the mirror only; the stale mark is set once and the notice left.
    sync.state = SyncState::offline;
    dash.refresh();
    settle();
    EXPECT_EQ(probes(), 1);
    ASSERT_TRUE(dash.staleSince());
    // The first mark is kept for comparison, and the clock then moves from 10:40 to 10:55, so a
    // mark set anew from the shell's clock would differ. The move stays within the hour, so no
    // hour turn adds a refresh of its own.
    const Instant since = *dash.staleSince();
    EXPECT_FALSE(dash.notice());
    clockAt(local(5, 10, 55));
    dash.refresh();
    settle();
    EXPECT_EQ(dash.staleSince()->microsSinceEpoch(), since.microsSinceEpoch()) << "a later offline refresh keeps it";
    EXPECT_EQ(dash.tx().size(), 1) << "the local rows stay on screen";

    // Online but the server cannot be reached: the notice, the stale mark kept.
    sync.state = SyncState::idle;
    // The sync state says online here, so the refresh does try the server and fails there. This is
    // the path that raises the notice, unlike the offline one above.
    remote_->failReads = true;
    // The capture has to exist before the refresh, or the warning would be logged unseen.
    LogCapture log;
    dash.refresh();
    settle();
    EXPECT_EQ(dash.notice(), DashboardScopeController::kOfflineNotice);
    EXPECT_EQ(dash.staleSince()->microsSinceEpoch(), since.microsSinceEpoch());
    const QStringList lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
        return l.startsWith("dashboard refresh: The backend could not be reached.");
    }));
    EXPECT_EQ(dash.tx().size(), 1);

    // The next refresh that reaches the server clears both.
    remote_->failReads = false;
    dash.refresh();
    settle();
    EXPECT_FALSE(dash.notice());
    EXPECT_FALSE(dash.staleSince());
    // Sync times are keyed by the site's code, not by its id.
    EXPECT_TRUE(dash.syncedAtBySite().contains("NPIT"));
}

TEST_F(ScopeController, TheBoardsHostAnswersTheConnectionAndTheRightsAtEachSite) {
    standardSites();
    auto& auth = signIn();
    // Replaces the rights that signIn() gave. The map is keyed by site id, and the two sites share
    // no right, so an answer that mixed up the sites would fail on one side or the other.
    auth.permissionsBySite = SitePermissions{{kNorth, {QStringLiteral("logsheet.capture"), QStringLiteral("shift.open")}},
                                             {kSouth, {QStringLiteral("logsheet.approve")}}};
    auto& sync = withSync();
    auto& dash = make();
    // The reference is taken once and asked again after the state changes, with no settle()
    // between. The host therefore has to read the sync state at the time of the call and not keep
    // an earlier answer.
    const AggregateHost& host = dash.host();
    EXPECT_TRUE(host.online());
    sync.state = SyncState::offline;
    EXPECT_FALSE(host.online()) << "the send gate must see the device offline";
    EXPECT_TRUE(host.holdsCaptureAt(kNorth));
    EXPECT_FALSE(host.holdsCaptureAt(kSouth));
    EXPECT_TRUE(host.mayOpenShiftAt(kNorth));
    EXPECT_FALSE(host.mayOpenShiftAt(kSouth));
    EXPECT_TRUE(host.canApproveAt(kSouth));
    EXPECT_FALSE(host.canApproveAt(kNorth));
}

// Time is virtual: the scheduler moves only through advance(), so the counts are exact and nothing
// waits for real seconds.
TEST_F(ScopeController, TheTimerRunsOnlyWhileShownAndAboveZeroSeconds) {
    standardSites();
    signIn();
    runningShift();
    auto& dash = make(true);
    ASSERT_EQ(dash.refreshSeconds(), 0);
    const int first = probes();
    scheduler_.advance(std::chrono::minutes(5));
    EXPECT_EQ(probes(), first) << "at 0 s no timer runs";

    dash.setRefreshSeconds(30);
    // 29 s and then 1 s pin the first tick to exactly 30 s. The next 60 s hold two more ticks,
    // which gives first + 1 + 2 = first + 3.
    scheduler_.advance(std::chrono::seconds(29));
    EXPECT_EQ(probes(), first);
    scheduler_.advance(std::chrono::seconds(1));
    EXPECT_EQ(probes(), first + 1) << "a 30 s timer starts while the page shows";
    scheduler_.advance(std::chrono::seconds(60));
    EXPECT_EQ(probes(), first + 3);

    dash.active = false;
    settle();
    // Five minutes would hold ten ticks of 30 s, so a timer left running would show clearly in the
    // count.
    scheduler_.advance(std::chrono::minutes(5));
    EXPECT_EQ(probes(), first + 3) << "no timer while hidden";
}

// The section, scope and range are set on one board, the board is left for another, and the return
// names nothing but the board. What comes back can then only be what was remembered for it.
TEST_F(ScopeController, ABoardRoundTripBringsBackTheBoardsScopeRangeAndSection) {
    standardSites();
    signIn();
    auto& dash = make(true);
    ASSERT_EQ(dash.variant(), DashboardVariant::mineManager);
    const DateRange days{QDate(2026, 3, 2), QDate(2026, 3, 5)};
    dash.apply(filterWith({.section = QStringLiteral("Pit 3"), .scope = DashboardScope::range, .range = days}));
    ASSERT_EQ(dash.filter().scope(), DashboardScope::range);
    // Only the board is named in this change. The clerk's board opens on its own shift scope and
    // does not inherit the manager's range.
    dash.apply(filterWith({.variant = DashboardVariant::tallyClerk}));
    EXPECT_EQ(dash.variant(), DashboardVariant::tallyClerk);
    EXPECT_EQ(dash.filter().scope(), DashboardScope::shift);
    EXPECT_EQ(prefs_->string(DashboardScopeController::kVariantKey), "tallyClerk");

    // Again only the board is named, so the range of 2 to 5 March and the section must come from
    // the board's memory, not from this call.
    dash.apply(filterWith({.variant = DashboardVariant::mineManager}));
    EXPECT_EQ(dash.filter().scope(), DashboardScope::range);
    EXPECT_EQ(dash.filter().range(), days);
    EXPECT_EQ(dash.filter().section(), "Pit 3");
    EXPECT_EQ(prefs_->string(DashboardScopeController::kVariantKey), "mineManager");
}

TEST_F(ScopeController, TheClerksBoardNeverPushesItsSectionToTheShell) {
    standardSites();
    signIn();
    auto& dash = make(true);
    dash.apply(filterWith({.section = QStringLiteral("Pit 3")}));
    // The push lands in lower case: "Pit 3" on the board reads "pit 3" in the shell.
    EXPECT_EQ(shell_->filter().section(), "pit 3") << "the manager's section reaches the shell";
    // An explicit nullopt clears the section, while a field left out of the change keeps its
    // value. Without this step the manager's section would still be in the shell and the last
    // check would fail.
    shell_->changeFilter(shell_->filter().copyWith({.section = std::nullopt}));
    settle();
    // A clerk's board holding a section (as a stored filter might) pushes none.
    dash.filter.set(DashboardFilter(
        {.variant = DashboardVariant::tallyClerk, .sites = {"NPIT"}, .section = QStringLiteral("Pit 4")}));
    dash.active = false;
    settle();
    show();
    EXPECT_EQ(dash.variant(), DashboardVariant::tallyClerk);
    EXPECT_FALSE(shell_->filter().section()) << "the clerk's board leaves the shell's section alone";
}

TEST_F(ScopeController, TheBoardAdoptsTheShellsSiteAndSection) {
    standardSites();
    // Grants at both sites are needed, as the board is to follow the shell from North Pit to South
    // Pit.
    signIn({grantAt("mine_manager"), grantAt("mine_manager", kSouth)});
    auto& dash = make(true);
    ASSERT_EQ(dash.filter().sites(), QStringList{"NPIT"});
    dash.apply(filterWith({.section = QStringLiteral("Pit 3")}));

    // A new site in the shell: the board moves to it and drops its section.
    shell_->changeFilter(shell_->filter().copyWith({.site = MineSite{"SPIT", "South Pit"}}));
    settle();
    EXPECT_EQ(dash.filter().sites(), QStringList{"SPIT"});
    EXPECT_FALSE(dash.filter().section());
    // The shell names the site by code only; the id comes from the site row served by
    // standardSites().
    EXPECT_EQ(dash.siteId(), kSouth);

    // A section chosen in the shell reaches the board, the site unchanged.
    shell_->changeFilter(shell_->filter().copyWith({.section = QStringLiteral("Ramp")}));
    settle();
    EXPECT_EQ(dash.filter().section(), "Ramp");
    EXPECT_EQ(dash.filter().sites(), QStringList{"SPIT"});

    // The same shell filter again applies nothing new.
    const QString stored = prefs_->string(DashboardScopeController::kFilterKey).value_or("");
    // Removing the key turns any later write into something visible: if the repeated filter were
    // applied as a change, the key would be back.
    prefs_->remove(DashboardScopeController::kFilterKey);
    shell_->changeFilter(shell_->filter().copyWith({}));
    settle();
    EXPECT_FALSE(prefs_->contains(DashboardScopeController::kFilterKey)) << "nothing stored: nothing changed";
    // Shows that the earlier changes did store a filter. Without it the check above would also
    // pass on a controller that never stores anything.
    EXPECT_FALSE(stored.isEmpty());
}

TEST_F(ScopeController, MovesWhileThePageIsAwayReadNothingAndTheReturnRefreshesOnce) {
    standardSites();
    signIn();
    runningShift();
    auto& dash = make(true);
    ASSERT_EQ(probes(), 1);
    dash.active = false;
    settle();
    // This counts every fetch and not just the probes, so a read of any table while hidden would
    // be noticed.
    const int reads = remote_->fetches;
    // Three moves while hidden must cost one refresh on return, taking the probes from 1 to 2.
    // Refreshing once for each move would make it 4.
    dash.apply(filterWith({.scope = DashboardScope::yesterday}));
    dash.apply(filterWith({.scope = DashboardScope::today}));
    dash.apply(filterWith({.scope = DashboardScope::yesterday}));
    settle();
    EXPECT_EQ(remote_->fetches, reads) << "no read while hidden";
    EXPECT_EQ(shell_->siteChoices().size(), fallbackSites().size()) << "the shell gets its built-in sites back";
    show();
    EXPECT_EQ(probes(), 2);
}

TEST_F(ScopeController, AnHourTurnRefreshesOnceAndAShiftChangeKeepsAReadyBoardReady) {
    standardSites();
    signIn();
    runningShift();
    // The night shift runs from 18:00 to 06:00 the next day, so the shift scope still has a shift
    // to show after the turn at 18:00.
    serve(QList<Shift>{shiftOn(5, ShiftKind::night)});
    auto& dash = make();
    // The board is changed while the page is still hidden, so the first read is already the
    // clerk's, whose scope follows the running shift.
    dash.apply(filterWith({.variant = DashboardVariant::tallyClerk}));
    show();
    ASSERT_EQ(dash.filter().scope(), DashboardScope::shift);
    ASSERT_EQ(dash.scopeLoad().phase, ScopePhase::ready);
    const int before = probes();
    // From 10:40 to 11:00 the hour changes but the day shift stays, so this refresh comes from the
    // hour alone.
    clockAt(local(5, 11, 0));
    EXPECT_EQ(probes(), before + 1) << "an hour turn with the same scope refreshes";

    // 18:00: the shift window moves to the night shift.
    QList<ScopeLoad> seen;
    // The watchers are attached after the 11:00 refresh, so both lists hold only what the 18:00
    // turn causes. The order in them matters: the first load seen must already be ready under the
    // new key.
    dash.scopeLoad.watch(&dash, [&](const ScopeLoad& l) { seen.append(l); });
    QList<bool> loading;
    dash.scopeLoading.watch(&dash, [&](bool b) { loading.append(b); });
    clockAt(local(5, 18, 0));
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first().phase, ScopePhase::ready) << "moved to the new key as ready before the re-read";
    EXPECT_EQ(seen.first().key, dash.readKey());
    EXPECT_FALSE(loading.contains(true)) << "no skeleton flashes";
    // One probe for 11:00 and one for 18:00. The jump passes several full hours but is a single
    // change of the clock, so it must not refresh once for each hour or again for the new shift.
    EXPECT_EQ(probes(), before + 2) << "one re-read for the turn";
}

TEST_F(ScopeController, AStoredFilterIsRestoredValidatedAndABadOneLeavesTheInitialFilter) {
    standardSites();
    signIn();
    // An empty optional means that the preference is absent, which is a different case from a
    // stored value that cannot be used.
    struct Case {
        const char* name;
        std::optional<QString> variant;
        std::optional<QString> filter;
        DashboardVariant wantVariant;
        std::optional<QString> wantSection;
    };
    // The fallback is the manager's board, the first one that the signed-in grants lead to. A bad
    // filter text must not disturb the board or the site.
    const QList<Case> cases{
        {"nothing stored", std::nullopt, std::nullopt, DashboardVariant::mineManager, std::nullopt},
        {"a stored board and section", "shiftSupervisor", R"({"sites":["NPIT"],"section":"Ramp"})",
         DashboardVariant::shiftSupervisor, "Ramp"},
        {"a board the user may not open", "executive", std::nullopt, DashboardVariant::mineManager, std::nullopt},
        {"malformed text", "mineManager", "{sites:", DashboardVariant::mineManager, std::nullopt},
        {"a list in place of the object", std::nullopt, "[1,2]", DashboardVariant::mineManager, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys are cleared first so that no case starts from what an earlier one left in the
        // shared preferences.
        prefs_->remove(DashboardScopeController::kVariantKey);
        prefs_->remove(DashboardScopeController::kFilterKey);
        if (c.variant) prefs_->setString(DashboardScopeController::kVariantKey, *c.variant);
        if (c.filter) prefs_->setString(DashboardScopeController::kFilterKey, *c.filter);
        // The old controller must go before make() builds the next one. The assignment in make()
        // constructs the new object first, so without this two controllers would be attached to
        // the same shell for a moment.
        dash_.reset();
        auto& dash = make();
        // The page is not shown, so no refresh runs here; the reference rows are asked for
        // directly before the filter is checked.
        dash.readReference();
        EXPECT_EQ(dash.variant(), c.wantVariant);
        EXPECT_EQ(dash.filter().section(), c.wantSection);
        EXPECT_EQ(dash.filter().sites(), QStringList{"NPIT"});
    }
}

TEST_F(ScopeController, ARefusalIsDescribedOnceItsTextArrives) {
    auto& sync = withSync();
    sync.rejected = 0;
    auto& dash = make();
    // The count rises before the text is there, so the controller has to wait for lastError and
    // not show an empty notice.
    sync.rejected = 3;
    settle();
    EXPECT_FALSE(dash.rejectionNotice()) << "no text yet";
    sync.lastError = QStringLiteral("POST downtime refused (403)");
    settle();
    EXPECT_EQ(dash.rejectionNotice(), "POST downtime refused (403)");
    // Back to zero and settled, so that the next rise counts as a new refusal. That one arrives in
    // the other order, text before count, and must be described all the same.
    sync.rejected = 0;
    settle();
    sync.lastError = QStringLiteral("PATCH shifts refused (409)");
    sync.rejected = 1;
    settle();
    EXPECT_EQ(dash.rejectionNotice(), "PATCH shifts refused (409)");
}

// ---- resumes ----------------------------------------------------------------------------

class ScopeResume : public ScopeController {
protected:
    // Day shift of 5 March, stopped at 09:00 and not resumed. The tests pass this same open copy
    // to resumeStop() and look its id up again through held().
    Downtime open_ = stopOf("stop-1", shiftOn(5), at(5, 9, 0));

    DashboardScopeController& board() {
        standardSites();
        signIn();
        runningShift();
        serve(QList<Downtime>{open_});
        auto& dash = make(true);
        // This is an EXPECT because an ASSERT returns from the function without a value, which
        // does not compile in a function returning a reference.
        EXPECT_EQ(idsOf(dash.stops()), QStringList{"stop-1"});
        return dash;
    }
    // What the program's writer does meanwhile: the resumed copy in the
    // mirror, and its write taken by the server or kept in the queue.
    void landResume(bool queued) {
        const Downtime copy = writer_->updates.last();
        if (queued) {
            // Only the mirror gets the resumed copy; the server's row stays open. The refresh that
            // follows must therefore not replace the local copy while its write waits in the
            // queue.
            RemoteAuthoritative().mirror(QList<Downtime>{copy});
            queue_->waiting.append(fakes::FakeOfflineQueue::upsertOf("https://a.example.test", "downtime", copy.id));
        } else {
            serve(QList<Downtime>{copy});
        }
    }
    // The writer is held so that the copy lands before the outcome is known. The steps must keep
    // this order: hand over, land the copy, release, then check what the board reads back.
    void resumeSaves(const WriteOutcome& outcome, bool queued) {
        auto& dash = board();
        writer_->outcome = outcome;
        writer_->hold = true;
        const int before = probes();
        dash.resumeStop(open_, at(5, 10, 0), QStringLiteral("Fixed"));
        settle();
        // A failed ASSERT leaves only this helper, not the test. That is enough here, since each
        // caller does nothing after it.
        ASSERT_EQ(writer_->updates.size(), 1);
        EXPECT_EQ(writer_->updates.first().resolution, "Fixed");
        landResume(queued);
        writer_->release();
        settle();
        EXPECT_FALSE(dash.resumeError());
        ASSERT_TRUE(held(dash));
        ASSERT_TRUE(held(dash)->resumedAt);
        EXPECT_EQ(held(dash)->resumedAt->microsSinceEpoch(), at(5, 10, 0).microsSinceEpoch());
        EXPECT_EQ(probes(), before + 1) << "the board refreshed";
        EXPECT_TRUE(dash.resuming().isEmpty());
        if (queued) {
            EXPECT_EQ(dash.pendingWrites(), 1);
        }
    }
    // Looks the stop up afresh on each call and returns a copy, so a value kept from before a
    // refresh would not follow the board.
    std::optional<Downtime> held(const DashboardScopeController& dash) const {
        for (const Downtime& d : dash.stops()) {
            if (d.id == open_.id) return d;
        }
        return std::nullopt;
    }
};

TEST_F(ScopeResume, AResumeTheServerTookReadsResumed) { resumeSaves(WriteOutcome::taken(201), false); }

// Offline: the resume waits in the queue, and counts as saved.
TEST_F(ScopeResume, AResumeKeptInTheQueueReadsResumedWithoutAnError) { resumeSaves(WriteOutcome::queued(), true); }

TEST_F(ScopeResume, ARefusedResumeShowsTheServersCopyFromTheMirror) {
    auto& dash = board();
    // Meanwhile another device resumed the stop at 09:30: after the refusal
    // the mirror holds the server's copy again.
    Downtime servers = open_;
    // 09:30 differs both from the open row and from the refused 10:00, so the final check tells
    // the three possible copies apart.
    servers.resumedAt = at(5, 9, 30);
    writer_->outcome = WriteOutcome::refused(403, "42501", "permission denied for table downtime");
    writer_->hold = true;
    dash.resumeStop(open_, at(5, 10, 0), std::nullopt);
    settle();
    EXPECT_TRUE(dash.resuming().contains(open_.id));
    // Served while the write is still out, so the server's copy is already in the mirror when the
    // refusal arrives.
    serve(QList<Downtime>{servers});
    writer_->release();
    settle();
    EXPECT_EQ(dash.resumeError(),
              DashboardScopeController::kNotSaved + QStringLiteral("permission denied for table downtime"));
    ASSERT_TRUE(held(dash) && held(dash)->resumedAt);
    EXPECT_EQ(held(dash)->resumedAt->microsSinceEpoch(), at(5, 9, 30).microsSinceEpoch())
        << "the server's copy, not the refused one";
    EXPECT_TRUE(dash.resuming().isEmpty());
}

// The program's writer left the refused copy in the mirror; once the
// repository has put the server's copy back, the board shows that.
TEST_F(ScopeResume, ARefusedResumeTakesTheServersCopyOnceTheRefusalIsSettled) {
    auto& dash = board();
    const WriteOutcome refused = WriteOutcome::refused(403, "42501", "permission denied for table downtime");
    writer_->outcome = refused;
    writer_->hold = true;
    dash.resumeStop(open_, at(5, 10, 0), std::nullopt);
    settle();
    ASSERT_EQ(writer_->updates.size(), 1);
    // The mirror now holds the refused copy while the server's row is still open, so the refusal
    // reported by the writer alone cannot bring the board right.
    RemoteAuthoritative().mirror(QList<Downtime>{writer_->updates.last()});
    writer_->release();
    settle();
    ASSERT_TRUE(dash.resumeError());
    // The queue reports the refusal for this row, which leads the repository to put the server's
    // copy back. The error is checked before this, as it must not depend on that step.
    queue_->refuse(WriteTarget::table(QStringLiteral("downtime"), {open_.id}, "POST"), refused);
    settle();
    // Reads the mirror by id, apart from the board, so a failure shows which of the two still
    // holds the refused copy.
    const auto mirrored = AppRepository::instance().getLocal<Downtime>(Query().eq(QStringLiteral("id"), open_.id));
    ASSERT_EQ(mirrored.size(), 1);
    EXPECT_FALSE(mirrored.first().resumedAt) << "the mirror holds the server's copy again";
    ASSERT_TRUE(held(dash));
    EXPECT_FALSE(held(dash)->resumedAt) << "and so does the board";
}

TEST_F(ScopeResume, ARefusedResumeOfAStopTheServerHoldsOpenLeavesItOpen) {
    auto& dash = board();
    writer_->outcome = WriteOutcome::refused(403, "42501", "permission denied for table downtime");
    // Nothing changed on the server or in the mirror, so the revision must stay the same: a
    // refusal by itself is no change of the board's rows.
    const qint64 revision = dash.revision();
    dash.resumeStop(open_, at(5, 10, 0), std::nullopt);
    settle();
    ASSERT_TRUE(dash.resumeError());
    ASSERT_TRUE(held(dash));
    EXPECT_FALSE(held(dash)->resumedAt);
    EXPECT_EQ(dash.revision(), revision);
}

TEST_F(ScopeResume, AResumeTheRuleRefusesOrOneAlreadySavingDoesNothing) {
    auto& dash = board();
    // A stop of a shift the board does not know, resumed at a time in a
    // shift that has been signed off.
    const Downtime orphan = stopOf("stop-2", shiftOn(3), at(3, 9, 0));
    serve(QList<Shift>{shiftOn(4, ShiftKind::day, ShiftStatus::approved)});
    serve(QList<Downtime>{orphan});
    // These rows were served after the board's first read, so it needs another refresh to know
    // them.
    dash.refresh();
    settle();
    dash.resumeStop(orphan, at(4, 12, 0), std::nullopt);
    settle();
    EXPECT_EQ(dash.resumeError(), DashboardScopeController::kNotResumed);
    EXPECT_TRUE(writer_->updates.isEmpty());

    writer_->hold = true;
    // With the writer held, the first resume is still saving when the second is asked for, five
    // minutes later in its time but for the same stop. Only one update may reach the writer.
    dash.resumeStop(open_, at(5, 10, 0), std::nullopt);
    dash.resumeStop(open_, at(5, 10, 5), std::nullopt);
    settle();
    EXPECT_EQ(writer_->updates.size(), 1) << "the second resume waits for none";
    writer_->release();
    settle();
    // The message left by the refused stop is gone too once a later resume is saved.
    EXPECT_FALSE(dash.resumeError());
}

TEST_F(ScopeResume, AResumeThatCannotBeHandedOverSaysSo) {
    auto& dash = board();
    // The writer throws here and gives no outcome at all. The exception's own text must reach the
    // user after the usual prefix, and the stop must not stay marked as resuming.
    writer_->failure = std::make_exception_ptr(std::runtime_error("disk full"));
    dash.resumeStop(open_, at(5, 10, 0), std::nullopt);
    settle();
    EXPECT_EQ(dash.resumeError(), DashboardScopeController::kNotSaved + QStringLiteral("disk full"));
    ASSERT_TRUE(held(dash));
    EXPECT_FALSE(held(dash)->resumedAt);
    EXPECT_TRUE(dash.resuming().isEmpty());
}

}  // namespace
}  // namespace qrd::test::scope
