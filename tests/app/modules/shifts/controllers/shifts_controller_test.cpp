// The shifts controller over the test repository and a backend in memory,
// with an auth service whose rights per pit the tests choose, on a pinned
// clock in a zone two hours ahead of UTC.
#include "app/modules/shifts/controllers/shifts_controller.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/core/preferences.h"
#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/shifts/bindings/shifts_binding.h"
#include "app/modules/shifts/shift_moves.h"
#include "brick/registry.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_offline_queue.h"
#include "fakes/fake_remote_provider.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_shell_ports.h"
#include "support/await_future.h"
#include "support/fixed_tz.h"
#include "support/test_repository.h"

namespace qrd::test::shifts_controller_test {
namespace {

const QString kOrg = QStringLiteral("org-1");
const QString kNorth = QStringLiteral("site-n");
const QString kSouth = QStringLiteral("site-s");
const QString kOpen = QStringLiteral("shift.open");
const QString kApprove = QStringLiteral("logsheet.approve");
// People's ids start with "u-", and person() relies on that: it cuts the first two characters to
// build the e-mail.
const QString kClerk = QStringLiteral("u-clerk");
const QString kSup = QStringLiteral("u-sup");
const QString kBlank = QStringLiteral("u-blank");
const QString kAway = QStringLiteral("u-away");

// The day starts at 06:00 with twelve-hour shifts, which agrees with the 06:00 and 18:00 starts
// that shiftRow() gives. The name is built from the code, so a search for the code also fits the
// name.
Site siteRow(const QString& id, const QString& code) {
    Site s;
    s.id = id;
    s.orgId = kOrg;
    s.code = code;
    s.name = code + QStringLiteral(" pit");
    s.dayStartHour = 6;
    s.shiftHours = 12;
    s.isActive = true;
    return s;
}

AppUser person(const QString& id, std::optional<QString> name, UserStatus status = UserStatus::active) {
    AppUser u;
    u.id = id;
    u.email = id.mid(2) + QStringLiteral("@kestrel.test");
    u.fullName = std::move(name);
    u.orgId = kOrg;
    u.status = status;
    return u;
}

// The shift of `site` on the day at 06:00 (day) or 18:00 (night), local time.
Shift shiftRow(const QString& id, const QString& site, QDate day, ShiftKind kind,
               ShiftStatus status = ShiftStatus::open) {
    Shift s;
    s.id = id;
    s.orgId = kOrg;
    s.siteId = site;
    // The date is a calendar day held as midnight UTC, while the start below is a real instant
    // worked out from local time. A day shift therefore starts at 04:00 UTC and a night shift at
    // 16:00 UTC on the same shiftDate.
    s.shiftDate = Instant::utcMidnight(day);
    s.shiftType = kind;
    s.startsAt = Instant::local(day.year(), day.month(), day.day(), kind == ShiftKind::day ? 6 : 18).toUtc();
    s.endsAt = s.startsAt.addSecs(12 * 3600);
    s.status = status;
    s.tallyClerkId = kClerk;
    s.supervisorId = kSup;
    // A fixed time well away from the pinned clock, so a move that wrongly stamped openedAt would
    // show.
    s.openedAt = Instant::utc(2026, 7, 1, 4);
    return s;
}

ShiftAssignment entry(const QString& id, const QString& shiftId, const QString& userId) {
    ShiftAssignment a;
    a.id = id;
    a.shiftId = shiftId;
    a.userId = userId;
    a.crew = CrewCode::A;
    return a;
}

template <class R>
QJsonObject backendRow(const R& r) {
    // Builds the row as the server would hold it: the same field mappings that the repository uses
    // give the column names and the JSON values, and fields that do not exist on the backend are
    // left out.
    QJsonObject row;
    for (const auto& f : brick::supabaseMappings().get<R>().fields()) {
        if (f.onBackend()) row.insert(f.backendColumn, f.access().toJson(r));
    }
    return row;
}

template <class R>
QString tableOf() {
    return brick::supabaseMappings().get<R>().backendTable();
}

template <class R>
QStringList idsOf(const QList<R>& rows) {
    // Keeps the order of the rows, so comparing its result checks the sorting as well as the
    // content.
    QStringList out;
    for (const auto& r : rows) out << r.id;
    return out;
}

// Gives the ids of the users, not their names, in the order received.
QStringList namesOf(const QList<AppUser>& users) {
    QStringList out;
    for (const auto& u : users) out << u.id;
    return out;
}

class ShiftsControllerTest : public ::testing::Test {
protected:
    // Declared first so that the zone is set before the members below are built, above all now_,
    // which is a local time, and is restored after they are gone.
    FixedTz tz_{"Africa/Johannesburg"};
    std::unique_ptr<QTemporaryDir> dir_ = std::make_unique<QTemporaryDir>();
    std::shared_ptr<fakes::FakeRemoteProvider> remote_ = std::make_shared<fakes::FakeRemoteProvider>();
    // Set through the queue factory that SetUp() hands to the repository. The fixture only looks
    // through this pointer and does not delete it.
    fakes::FakeOfflineQueue* queue_ = nullptr;
    Registry registry_;
    FakeScheduler scheduler_;
    fakes::FakeHttpClient http_;
    MemoryPreferences prefs_;
    // The shell's own rights, separate from those of the auth service. grant() leaves them alone,
    // so the cases change only what the auth service reports.
    test::FakePermissions shellRights_{{QStringLiteral("logsheet.capture")}};
    ShellController* shell_ = nullptr;
    AuthService* auth_ = nullptr;
    // Local time: 10:30 here is 08:30 UTC. The shell and the controller both read it through
    // lambdas that capture the fixture.
    QDateTime now_{QDate(2026, 7, 14), QTime(10, 30)};
    std::unique_ptr<ShiftsController> c_;

    // The order matters. The repository must be configured before serve() can write to the mirror,
    // the auth service must exist before grant() fills it, and the controller comes last because
    // it is given the registry that holds the services.
    void SetUp() override {
        RepositorySetup s = testing::testRepositorySetup(dir_->path(), remote_);
        s.makeQueue = testing::fakeQueueInto(queue_);
        AppRepository::configure(s);
        ShellPorts ports;
        ports.scheduler = &scheduler_;
        ports.clock = [this] { return now_; };
        ports.tickClock = false;
        ports.preferences = &prefs_;
        ports.permissions = &shellRights_;
        shell_ = &registry_.put<ShellController>(std::make_unique<ShellController>(ports));
        AuthSetup a;
        a.backendUrl = QStringLiteral("http://backend");
        a.publicKey = QStringLiteral("key");
        a.auth = &http_;
        auth_ = &registry_.put<AuthService>(std::make_unique<AuthService>(a));
        // A supervisor of North Pit, as the demo's site supervisor is.
        grant({{kNorth, {kOpen, kApprove}}});
        serve(QList<Site>{siteRow(kNorth, "NPIT"), siteRow(kSouth, "SPIT")});
        serve(QList<AppUser>{person(kClerk, "Tess Tally"), person(kSup, "  Sam Site  "), person(kBlank, "   "),
                             person(kAway, "Sol Away", UserStatus::suspended)});
        // The fixture owns this controller; it is not put in the registry. Tests call loaded()
        // when they need its lists to reflect the rows they have served.
        c_ = std::make_unique<ShiftsController>(&registry_, [this] { return now_; });
    }
    void TearDown() override {
        // The controller was given a pointer to the registry, so it goes before the services are
        // cleared, and the repository closes once nothing built on it is left.
        c_.reset();
        registry_.clear();
        AppRepository::close();
    }

    // The signed-in user's rights by site (kOrgWide for the whole organisation).
    void grant(const SitePermissions& perms) {
        // Each call replaces the whole set of rights. The flat set is the union over all sites, so
        // with shift.open and logsheet.approve at North Pit it holds both codes even when a South
        // Pit shift is asked about. Only permissionsBySite can tell the two pits apart, which is
        // what the refused cases at South Pit depend on.
        AppUser user;
        user.id = QStringLiteral("u-me");
        user.email = QStringLiteral("me@kestrel.test");
        user.orgId = kOrg;
        auth_->user = user;
        QSet<QString> all;
        for (const auto& codes : perms) all.unite(codes);
        auth_->permissions = all;
        auth_->permissionsBySite = perms;
    }
    // Rows on the server, and in the mirror too unless told otherwise.
    template <class R>
    void serve(const QList<R>& rows, bool inMirror = true) {
        // Rows are appended, never replaced, so those of earlier cases in a loop stay on the
        // server. That is why the loops give each case its own id and date. Filling the mirror
        // this way does not count as a send: remote_->upserts stays as it was.
        auto& table = remote_->rows[tableOf<R>()];
        for (const auto& r : rows) table.append(backendRow(r));
        if (inMirror) RemoteAuthoritative().mirror(rows);
    }
    template <class R>
    void mirrorOnly(const QList<R>& rows) {
        // For rows that this device holds and the server does not know, such as those whose writes
        // still wait in the queue.
        RemoteAuthoritative().mirror(rows);
    }
    void loaded() { testing::awaited(c_->load()); }
    template <class T>
    T await(QFuture<T> f) {
        return testing::awaitResult(f);
    }
    QList<QJsonObject> sent(const QString& table) const {
        // Picks the upserts for one table in the order they were sent. Removes are recorded
        // separately and do not appear.
        QList<QJsonObject> out;
        for (const auto& [t, row] : remote_->upserts) {
            if (t == table) out.append(row);
        }
        return out;
    }
    template <class R>
    std::optional<R> held(const QString& id) {
        // Reads the mirror itself rather than the controller's lists, so a test can tell a row
        // that was never written from one that is merely not shown.
        for (const auto& r : AppRepository::instance().getLocal<R>()) {
            if (r.id == id) return r;
        }
        return std::nullopt;
    }
};

// ---- rights -------------------------------------------------------------------

TEST_F(ShiftsControllerTest, WhoMayChangeAShiftIsAskedAtTheShiftsOwnSite) {
    struct Case {
        const char* name;
        SitePermissions perms;
        std::optional<ShiftStatus> stored;  // none: a new shift
        QString site;
        bool allowed;
    };
    // An open or in-progress shift needs shift.open, as a new one does; from pending approval
    // onwards the right needed is logsheet.approve. Holding one of the two does not stand in for
    // the other, and a right at one pit counts for nothing at another unless it is granted under
    // kOrgWide.
    const Case cases[] = {
        {"a new shift with shift.open there", {{kNorth, {kOpen}}}, std::nullopt, kNorth, true},
        {"a new shift with logsheet.approve only", {{kNorth, {kApprove}}}, std::nullopt, kNorth, false},
        {"an open shift with shift.open", {{kNorth, {kOpen}}}, ShiftStatus::open, kNorth, true},
        {"an in-progress shift with shift.open", {{kNorth, {kOpen}}}, ShiftStatus::in_progress, kNorth, true},
        {"an open shift with logsheet.approve only", {{kNorth, {kApprove}}}, ShiftStatus::open, kNorth, false},
        {"a pending shift with shift.open only", {{kNorth, {kOpen}}}, ShiftStatus::pending_approval, kNorth, false},
        {"an approved shift with shift.open only", {{kNorth, {kOpen}}}, ShiftStatus::approved, kNorth, false},
        {"a closed shift with shift.open only", {{kNorth, {kOpen}}}, ShiftStatus::closed, kNorth, false},
        {"a pending shift with logsheet.approve", {{kNorth, {kApprove}}}, ShiftStatus::pending_approval, kNorth, true},
        {"a closed shift with logsheet.approve", {{kNorth, {kApprove}}}, ShiftStatus::closed, kNorth, true},
        {"North Pit's supervisor at a South Pit shift", {{kNorth, {kOpen, kApprove}}}, ShiftStatus::open, kSouth, false},
        {"North Pit's supervisor opening at South Pit", {{kNorth, {kOpen, kApprove}}}, std::nullopt, kSouth, false},
        {"shift.open across the organisation", {{kOrgWide, {kOpen}}}, ShiftStatus::open, kSouth, true},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        grant(k.perms);
        const QString id = QStringLiteral("sh-%1").arg(++n);
        // A fresh date for each case, the first being 2 July, keeps the rule of one shift per
        // site, date and type from refusing a save that should be judged on rights alone.
        Shift shift = shiftRow(id, k.site, QDate(2026, 7, 1).addDays(n), ShiftKind::day, k.stored.value_or(ShiftStatus::open));
        if (k.stored) serve(QList<Shift>{shift});
        loaded();
        // A stored shift is passed without a site, so the answer has to come from the shift's own
        // site. For a new shift byId() finds nothing, and the site it would be opened at is passed
        // instead.
        EXPECT_EQ(c_->mayWrite(c_->byId(id), k.stored ? std::nullopt : std::optional<QString>(k.site)), k.allowed);
        // Emptied so that the counts below cover this case's save alone.
        remote_->upserts.clear();
        Shift edited = shift;
        edited.weather = QStringLiteral("Light rain");
        // save() must reach the same verdict as mayWrite() by itself, since a caller may not have
        // asked first.
        EXPECT_EQ(await(c_->save(edited)), k.allowed);
        if (k.allowed) {
            EXPECT_EQ(c_->error(), std::nullopt);
            EXPECT_EQ(sent(tableOf<Shift>()).size(), 1);
        } else {
            EXPECT_EQ(c_->error(), ShiftsController::kNeedsRights);
            EXPECT_TRUE(remote_->upserts.isEmpty()) << "nothing is sent";
            const std::optional<Shift> mirrored = held<Shift>(id);
            // A refused new shift must not have reached the mirror, while a refused edit leaves
            // the stored row in place.
            EXPECT_EQ(mirrored.has_value(), k.stored.has_value());
            if (mirrored) {
                EXPECT_EQ(mirrored->weather, std::nullopt) << "the mirror keeps the shift as it was";
            }
        }
        EXPECT_FALSE(c_->saving());
    }
}

TEST_F(ShiftsControllerTest, TheToolbarsTestsAskAtAnyPit) {
    struct Case {
        const char* name;
        SitePermissions perms;
        bool canOpen;
        bool canApprove;
    };
    // These questions name no site, so a right held anywhere is enough: an approver at South Pit
    // alone gets canApprove. Other rights, such as site.manage across the organisation, give
    // neither answer.
    const Case cases[] = {
        {"North Pit's supervisor", {{kNorth, {kOpen, kApprove}}}, true, true},
        {"an approver at South Pit", {{kSouth, {kApprove}}}, false, true},
        {"a clerk across the organisation", {{kOrgWide, {kOpen}}}, true, false},
        {"no shift right", {{kOrgWide, {QStringLiteral("site.manage")}}}, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        grant(k.perms);
        EXPECT_EQ(c_->canOpen(), k.canOpen);
        EXPECT_EQ(c_->canApprove(), k.canApprove);
        EXPECT_EQ(c_->mayWrite(std::nullopt), k.canOpen) << "a new shift without a site yet";
    }
}

// ---- moves --------------------------------------------------------------------

TEST_F(ShiftsControllerTest, AShiftMovesOnlyItsOneStepForwardWithTheStampsOfThatStep) {
    const ShiftStatus all[] = {ShiftStatus::open, ShiftStatus::in_progress, ShiftStatus::pending_approval,
                               ShiftStatus::approved, ShiftStatus::closed};
    // The pinned 10:30 local time as the controller should stamp it, 08:30 UTC.
    const Instant nowUtc = Instant::fromQDateTime(now_).value().toUtc();
    const Instant approvedBefore = Instant::utc(2026, 7, 2, 8);
    const Instant closedBefore = Instant::utc(2026, 7, 3, 8);
    int n = 0;
    for (ShiftStatus from : all) {
        // All 25 pairs are tried, including each status to itself.
        for (ShiftStatus to : all) {
            SCOPED_TRACE(shifts::statusLabel(from).toStdString() + " to " + shifts::statusLabel(to).toStdString());
            const QString id = QStringLiteral("mv-%1").arg(++n);
            Shift shift = shiftRow(id, kNorth, QDate(2026, 5, 1).addDays(n), ShiftKind::day, from);
            // Both stamps are filled in beforehand with different times. A move that touched the
            // wrong one, or overwrote both, would then show; with empty stamps a wrongly kept
            // value could go unnoticed. updatedAt is filled for the same reason, as a move has to
            // clear it.
            shift.approvedAt = approvedBefore;
            shift.closedAt = closedBefore;
            shift.updatedAt = Instant::utc(2026, 7, 3, 9);
            serve(QList<Shift>{shift});
            loaded();
            remote_->upserts.clear();
            // nextStatus() gives an optional. For a closed shift it is empty and equals no status,
            // so every move out of closed is expected to fail.
            const bool step = shifts::nextStatus(from) == to;
            EXPECT_EQ(await(c_->setStatus(shift, to)), step);
            const Shift now = c_->byId(id).value();
            if (!step) {
                // The closed case is split off because there is no next status to name, and
                // dereferencing the empty optional would be undefined. Otherwise the message names
                // the one move allowed, for example "That shift can only move to Pending
                // approval."
                const QString refusal = from == ShiftStatus::closed
                                            ? QStringLiteral("A closed shift does not move on.")
                                            : QStringLiteral("That shift can only move to ") +
                                                  shifts::statusLabel(*shifts::nextStatus(from)) + QLatin1Char('.');
                EXPECT_EQ(c_->error(), refusal);
                EXPECT_TRUE(remote_->upserts.isEmpty());
                EXPECT_EQ(now.status, from);
                continue;
            }
            EXPECT_EQ(c_->error(), std::nullopt);
            EXPECT_EQ(now.status, to);
            // Approving stamps approvedAt alone and closing stamps closedAt alone; any other step
            // keeps both earlier times.
            EXPECT_EQ(now.approvedAt, to == ShiftStatus::approved ? nowUtc : approvedBefore);
            EXPECT_EQ(now.closedAt, to == ShiftStatus::closed ? nowUtc : closedBefore);
            EXPECT_EQ(now.openedAt, shift.openedAt);
            EXPECT_EQ(now.updatedAt, std::nullopt);
            ASSERT_EQ(sent(tableOf<Shift>()).size(), 1);
            // The backend receives the enum's name, not the label that people read.
            EXPECT_EQ(sent(tableOf<Shift>())[0]["status"].toString(), enumName(to));
        }
    }
    EXPECT_EQ(shifts::statusLabel(ShiftStatus::pending_approval), "Pending approval");
}

TEST_F(ShiftsControllerTest, EachMoveNeedsItsRightAtTheShiftsSite) {
    struct Case {
        const char* name;
        SitePermissions perms;
        ShiftStatus from;
        QString site;
        bool moved;
    };
    // Starting capture and sending up take shift.open; approving and closing take
    // logsheet.approve. In the last case the user holds both codes, but at different pits, and
    // only the approval right at South Pit may decide.
    const Case cases[] = {
        {"start capture with shift.open", {{kNorth, {kOpen}}}, ShiftStatus::open, kNorth, true},
        {"start capture with logsheet.approve only", {{kNorth, {kApprove}}}, ShiftStatus::open, kNorth, false},
        {"send up with shift.open", {{kNorth, {kOpen}}}, ShiftStatus::in_progress, kNorth, true},
        {"approve with shift.open only", {{kNorth, {kOpen}}}, ShiftStatus::pending_approval, kNorth, false},
        {"approve with logsheet.approve", {{kNorth, {kApprove}}}, ShiftStatus::pending_approval, kNorth, true},
        {"close with logsheet.approve only", {{kNorth, {kApprove}}}, ShiftStatus::approved, kNorth, true},
        {"close with shift.open only", {{kNorth, {kOpen}}}, ShiftStatus::approved, kNorth, false},
        {"approve a South Pit shift as North Pit's approver", {{kNorth, {kOpen, kApprove}}},
         ShiftStatus::pending_approval, kSouth, false},
        {"approve at South Pit with a right there", {{kSouth, {kApprove}}, {kNorth, {kOpen}}},
         ShiftStatus::pending_approval, kSouth, true},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        grant(k.perms);
        const QString id = QStringLiteral("rt-%1").arg(++n);
        const Shift shift = shiftRow(id, k.site, QDate(2026, 6, 1).addDays(n), ShiftKind::night, k.from);
        serve(QList<Shift>{shift});
        loaded();
        remote_->upserts.clear();
        // The dereference holds because no case starts from closed, the one status without a next
        // one.
        EXPECT_EQ(await(c_->setStatus(shift, *shifts::nextStatus(k.from))), k.moved);
        // The explicit optional gives both branches of the conditional one type.
        EXPECT_EQ(c_->error(), k.moved ? std::nullopt : std::optional<QString>(ShiftsController::kNeedsRights));
        EXPECT_EQ(remote_->upserts.isEmpty(), !k.moved);
        // After a refusal the controller's list still shows the status from before the attempt.
        EXPECT_EQ(c_->byId(id)->status, k.moved ? *shifts::nextStatus(k.from) : k.from);
    }
}

// ---- save outcomes --------------------------------------------------------------

TEST_F(ShiftsControllerTest, ARefusedShiftWriteReadsAsTheBackendsRule) {
    struct Case {
        const char* name;
        BackendError refusal;
        QString error;
    };
    // The first three refusals share the code 23505, PostgreSQL's unique violation, so only the
    // message text can tell which rule was broken. For another code the backend's own sentence is
    // shown unchanged.
    const Case cases[] = {
        {"one entry a person",
         BackendError("23505",
                      "duplicate key value violates unique constraint \"shift_assignments_shift_id_user_id_key\"", 409),
         ShiftsController::kPersonTwice},
        {"one open shift a clerk", BackendError("23505", "Tess Tally already has an open shift at NPIT", 409),
         ShiftsController::kClerkHasOpenShift},
        {"one shift a site, date and type",
         BackendError("23505", "duplicate key value violates unique constraint \"shifts_site_date_type_key\"", 409),
         ShiftsController::kShiftExists},
        {"another code", BackendError("42501", "This shift is signed; nothing more can be captured into it.", 403),
         QStringLiteral("This shift is signed; nothing more can be captured into it.")},
    };
    const Shift stored = shiftRow("sh-1", kNorth, QDate(2026, 7, 13), ShiftKind::day);
    serve(QList<Shift>{stored});
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        loaded();
        remote_->refuseWith = k.refusal;
        Shift edited = stored;
        // Each attempt carries a different note, so if any refused edit leaked into the lists the
        // check for an empty note below would catch it.
        edited.notes = QStringLiteral("Edit %1").arg(++n);
        // The roster entry travels with the save to show the order of work: the shift is written
        // first, and when that is refused the entry is not sent at all.
        EXPECT_FALSE(await(c_->save(edited, {entry("as-1", stored.id, kClerk)})));
        EXPECT_EQ(c_->error(), k.error);
        EXPECT_FALSE(c_->saving());
        EXPECT_EQ(c_->byId(stored.id)->notes, std::nullopt) << "the lists are not re-read";
        EXPECT_TRUE(sent(tableOf<ShiftAssignment>()).isEmpty()) << "the roster waits for the shift";
    }
}

TEST_F(ShiftsControllerTest, ASaveWithoutARepositoryCouldNotSave) {
    // Closed after SetUp() has built the controller, so save() and load() meet the missing
    // repository at the time of the call. The save reports it, while the load just leaves the
    // lists empty.
    AppRepository::close();
    EXPECT_FALSE(await(c_->save(shiftRow("sh-new", kNorth, QDate(2026, 7, 14), ShiftKind::day))));
    EXPECT_EQ(c_->error(), QStringLiteral("Could not save. ") + ShiftsController::kNoRepository);
    EXPECT_FALSE(c_->saving());
    testing::awaited(c_->load());
    EXPECT_TRUE(c_->shifts().isEmpty());
    EXPECT_TRUE(c_->sites().isEmpty());
    EXPECT_EQ(c_->error(), std::nullopt) << "a load without a repository says nothing";
    EXPECT_FALSE(c_->busy());
}

TEST_F(ShiftsControllerTest, ASaveTheQueueKeepsCountsAsDone) {
    loaded();
    // Sends now fail as they would offline, and the writes stay in the queue. That counts as
    // success: save() answers true without an error, and the lists show the shift and both entries
    // from the mirror.
    remote_->failSends = true;
    const Shift fresh = shiftRow("sh-new", kNorth, QDate(2026, 7, 14), ShiftKind::day);
    EXPECT_TRUE(await(c_->save(fresh, {entry("as-1", fresh.id, kClerk), entry("as-2", fresh.id, kSup)})));
    EXPECT_EQ(c_->error(), std::nullopt);
    EXPECT_EQ(idsOf(c_->shifts()), QStringList{fresh.id});
    EXPECT_EQ(idsOf(c_->rosterFor(fresh.id)), (QStringList{"as-1", "as-2"}));
}

TEST_F(ShiftsControllerTest, ARefusedDeleteIsAFailureAndTheListsShowTheMirror) {
    const Shift stored = shiftRow("sh-1", kNorth, QDate(2026, 7, 13), ShiftKind::day);
    serve(QList<Shift>{stored});
    serve(QList<ShiftAssignment>{entry("as-1", stored.id, kClerk), entry("as-2", stored.id, kSup)});
    loaded();
    // The shift goes through; its delete is refused.
    remote_->onSend = [this] {
        // When the shift is handed over no remove has been recorded yet, so it passes. The delete
        // is recorded before this hook runs, so the list is no longer empty and the refusal falls
        // on the delete.
        if (!remote_->removes.isEmpty())
            remote_->refuseWith = BackendError("42501", "Only a supervisor of the pit can take people off.", 403);
    };
    Shift edited = stored;
    edited.weather = QStringLiteral("Dust");
    // The second argument holds the entries to write, none here, and the third those to take off.
    EXPECT_FALSE(await(c_->save(edited, {}, {entry("as-2", stored.id, kSup)})));
    EXPECT_EQ(c_->error(),
              ShiftsController::kRosterNotSaved + QStringLiteral("Only a supervisor of the pit can take people off."));
    // The lists are read again once the shift has been written, even though save() answers false.
    // When the shift itself is refused they are left as they were.
    EXPECT_EQ(c_->byId(stored.id)->weather, QStringLiteral("Dust")) << "the written shift shows";
    EXPECT_FALSE(c_->saving());
}

TEST_F(ShiftsControllerTest, ADeleteIsDoneWhenTakenKeptOrNoLongerHeld) {
    struct Case {
        const char* name;
        bool offline;
        bool inMirror;
    };
    const Case cases[] = {{"taken", false, true}, {"kept by the queue", true, true}, {"not held", false, false}};
    const Shift stored = shiftRow("sh-1", kNorth, QDate(2026, 7, 13), ShiftKind::day);
    serve(QList<Shift>{stored});
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const ShiftAssignment gone = entry(QStringLiteral("as-%1").arg(++n), stored.id, kSup);
        if (k.inMirror) mirrorOnly(QList<ShiftAssignment>{gone});
        loaded();
        // Assigned in every case rather than only switched on, so the third case is online again
        // after the second.
        remote_->failSends = k.offline;
        EXPECT_TRUE(await(c_->save(stored, {}, {gone})));
        EXPECT_EQ(c_->error(), std::nullopt);
        EXPECT_TRUE(c_->rosterFor(stored.id).isEmpty());
    }
}

TEST_F(ShiftsControllerTest, APersonTakenOffAndPutBackIsDeletedBeforeTheNewEntryIsWritten) {
    const Shift stored = shiftRow("sh-1", kNorth, QDate(2026, 7, 13), ShiftKind::day);
    serve(QList<Shift>{stored});
    serve(QList<ShiftAssignment>{entry("as-old", stored.id, kSup), entry("as-clerk", stored.id, kClerk)});
    loaded();
    QStringList order;
    remote_->onSend = [this, &order] {
        // The newest send is the one being handed over.
        const qsizetype writes = remote_->upserts.size() + remote_->removes.size();
        // Logs a send once, even if the hook runs again for the same one: with one line logged,
        // only a second recorded send passes this test.
        if (writes == order.size() + 1) {
            // If more removes are recorded than logged, the newest send is a remove; otherwise it
            // is the last upsert. After "upsert shifts", a first remove gives 1 > 0 and is logged
            // as a remove. At the next upsert 1 > 1 is false, so the upsert's table is logged.
            order << (remote_->removes.size() > order.count(QStringLiteral("remove shift_assignments"))
                          ? QStringLiteral("remove shift_assignments")
                          : QStringLiteral("upsert ") + remote_->upserts.last().first);
        }
        // The server's one entry a person and shift.
        if (!remote_->upserts.isEmpty() && remote_->upserts.last().first == tableOf<ShiftAssignment>()) {
            // Counts this person's entries for the shift in the mirror while an entry is being
            // sent. If as-new were written before as-old was deleted there would be two, and the
            // write would be refused. In the right order there is never more than one.
            int entries = 0;
            for (const auto& a : AppRepository::instance().getLocal<ShiftAssignment>())
                entries += a.shiftId == "sh-1" && a.userId == kSup ? 1 : 0;
            if (entries > 1) remote_->refuseWith = BackendError("23505", "shift_assignments_shift_id_user_id_key", 409);
        }
    };
    // The same person under a new id and in another crew. To the database this is a second entry,
    // not a change of the old one, so the delete has to go first.
    ShiftAssignment back = entry("as-new", stored.id, kSup);
    back.crew = CrewCode::B;
    EXPECT_TRUE(await(c_->save(stored, {entry("as-clerk", stored.id, kClerk), back}, {entry("as-old", stored.id, kSup)})));
    EXPECT_EQ(c_->error(), std::nullopt);
    EXPECT_EQ(order, (QStringList{"upsert shifts", "remove shift_assignments", "upsert shift_assignments",
                                  "upsert shift_assignments"}));
    EXPECT_EQ(idsOf(c_->rosterFor(stored.id)), (QStringList{"as-clerk", "as-new"}));
}

TEST_F(ShiftsControllerTest, ARosterWriteRefusedAfterTheShiftSaysSoAndShowsWhatWasWritten) {
    const Shift stored = shiftRow("sh-1", kNorth, QDate(2026, 7, 13), ShiftKind::day);
    serve(QList<Shift>{stored});
    loaded();
    remote_->onSend = [this] {
        // The first upsert is the shift and the second the roster entry, so only the entry is
        // refused.
        if (remote_->upserts.size() == 2)
            remote_->refuseWith = BackendError("23505", "duplicate key value violates unique constraint "
                                                         "\"shift_assignments_shift_id_user_id_key\"", 409);
    };
    Shift edited = stored;
    edited.crew = CrewCode::C;
    EXPECT_FALSE(await(c_->save(edited, {entry("as-1", stored.id, kClerk)})));
    // The prefix says that the shift itself went through, and the rest is the same wording a
    // refused constraint gets elsewhere.
    EXPECT_EQ(c_->error(), ShiftsController::kRosterNotSaved + ShiftsController::kPersonTwice);
    EXPECT_EQ(c_->byId(stored.id)->crew, CrewCode::C) << "the page shows the shift the server holds";
    EXPECT_FALSE(c_->saving());
    // Saving again completes the rest.
    remote_->onSend = nullptr;
    // The refusal stays set until it is cleared, so removing the hook alone would leave the second
    // save failing too.
    remote_->refuseWith = std::nullopt;
    EXPECT_TRUE(await(c_->save(edited, {entry("as-1", stored.id, kClerk)})));
    EXPECT_EQ(c_->error(), std::nullopt);
    EXPECT_EQ(idsOf(c_->rosterFor(stored.id)), QStringList{"as-1"});
}

TEST_F(ShiftsControllerTest, ASecondShiftForOneSiteDateAndTypeIsRefusedBeforeAnythingIsWritten) {
    const Shift stored = shiftRow("sh-1", kNorth, QDate(2026, 7, 13), ShiftKind::day);
    serve(QList<Shift>{stored});
    loaded();
    remote_->failSends = true;  // offline: only this device can tell
    struct Case {
        const char* name;
        Shift shift;
        bool refused;
    };
    // Each accepted case differs from the stored shift in just one of type, site or date. The
    // stored shift matches itself in all three and must still be saveable, so the check has to
    // leave out the row with the same id.
    const Case cases[] = {
        {"the same site, date and type", shiftRow("sh-2", kNorth, QDate(2026, 7, 13), ShiftKind::day), true},
        {"the stored shift itself", stored, false},
        {"the night shift of that day", shiftRow("sh-3", kNorth, QDate(2026, 7, 13), ShiftKind::night), false},
        {"another site", shiftRow("sh-4", kSouth, QDate(2026, 7, 13), ShiftKind::day), false},
        {"another day", shiftRow("sh-5", kNorth, QDate(2026, 7, 14), ShiftKind::day), false},
    };
    // Rights at both pits, so that the South Pit case is decided by the duplicate check and not
    // refused for want of a right.
    grant({{kNorth, {kOpen}}, {kSouth, {kOpen}}});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        remote_->upserts.clear();
        EXPECT_EQ(await(c_->save(k.shift)), !k.refused);
        if (k.refused) {
            EXPECT_EQ(c_->error(), ShiftsController::kShiftExists);
            EXPECT_TRUE(remote_->upserts.isEmpty());
            EXPECT_FALSE(held<Shift>(k.shift.id).has_value());
            // Offline, a write that had been attempted would be waiting here. The refused case
            // must stay first in the table, because the accepted ones after it are saved offline
            // and may fill the queue.
            EXPECT_EQ(queue_->waiting.size(), 0);
        } else {
            EXPECT_EQ(c_->error(), std::nullopt);
        }
    }
}

TEST_F(ShiftsControllerTest, ASaveWhileOneRunsAnswersFalseAndShowsNothing) {
    loaded();
    // The first save stays in flight until releaseSend(), which keeps saving() true while the
    // second is tried.
    remote_->holdSends = true;
    const Shift fresh = shiftRow("sh-new", kNorth, QDate(2026, 7, 14), ShiftKind::day);
    auto first = c_->save(fresh);
    EXPECT_TRUE(c_->saving());
    // Another date, so the duplicate check cannot be the reason for the answer. The caller gets
    // false with no error text and nothing is sent, which leaves the running save's state alone.
    EXPECT_FALSE(await(c_->save(shiftRow("sh-other", kNorth, QDate(2026, 7, 15), ShiftKind::day))));
    EXPECT_EQ(c_->error(), std::nullopt);
    EXPECT_EQ(remote_->upserts.size(), 1);
    remote_->releaseSend();
    EXPECT_TRUE(await(first));
    EXPECT_FALSE(c_->saving());
}

// ---- people and lists --------------------------------------------------------------

TEST_F(ShiftsControllerTest, APersonIsNamedByTheirFullNameElseTheirEmail) {
    loaded();
    // No person at all gives an empty text, while an id that matches nobody gives "--".
    EXPECT_EQ(c_->personName(std::nullopt), "");
    EXPECT_EQ(c_->personName(QStringLiteral("u-nobody")), "--");
    EXPECT_EQ(c_->personName(kSup), "Sam Site") << "trimmed";
    EXPECT_EQ(c_->personName(kBlank), "blank@kestrel.test") << "a name of blanks";
    mirrorOnly(QList<AppUser>{person(QStringLiteral("u-none"), std::nullopt)});
    loaded();
    EXPECT_EQ(c_->personName(QStringLiteral("u-none")), "none@kestrel.test");
    EXPECT_EQ(c_->siteCode(kSouth), "SPIT");
    EXPECT_EQ(c_->siteCode(QStringLiteral("site-x")), "--");
    EXPECT_EQ(ShiftsController::isoDate(Instant::local(2026, 3, 7, 23, 30)), "2026-03-07");
    // 23:30 UTC on 6 March is 01:30 on 7 March in the test's zone, so taking the date in UTC would
    // give the wrong day.
    EXPECT_EQ(ShiftsController::isoDate(Instant::utc(2026, 3, 6, 23, 30)), "2026-03-07") << "in local time";
}

TEST_F(ShiftsControllerTest, CanDoCountsOnlyActivePeopleWithARoleThatCarriesThePermission) {
    serve(QList<AppUser>{person(QStringLiteral("u-anna"), "anna Able"), person(QStringLiteral("u-zed"), "Zed Zulu")});
    serve(QList<RolePermission>{{.id = "rp-1", .roleCode = "tally_clerk", .permissionCode = kOpen},
                                {.id = "rp-2", .roleCode = "shift_supervisor", .permissionCode = kOpen},
                                {.id = "rp-3", .roleCode = "engineering", .permissionCode = "logsheet.capture"}});
    // The answer takes two steps: from the permission to the roles that carry it, then from those
    // roles to the people granted them. shift.open leads to tally_clerk and shift_supervisor, and
    // so to u-zed, u-anna, u-away and u-sup; u-away then drops out as suspended. The site of a
    // grant does not narrow the result, and u-anna's grant has none.
    serve(QList<UserRoleGrant>{{.id = "g-1", .userId = "u-zed", .roleCode = "tally_clerk", .siteId = kNorth},
                               {.id = "g-2", .userId = "u-anna", .roleCode = "shift_supervisor"},
                               {.id = "g-3", .userId = kAway, .roleCode = "tally_clerk", .siteId = kSouth},
                               {.id = "g-4", .userId = kClerk, .roleCode = "engineering", .siteId = kNorth},
                               {.id = "g-5", .userId = kSup, .roleCode = "tally_clerk", .siteId = kSouth}});
    loaded();
    EXPECT_EQ(namesOf(c_->canDo(kOpen)), (QStringList{"u-anna", kSup, "u-zed"}))
        << "by name in any case; the suspended clerk and the engineer left out";
    EXPECT_EQ(namesOf(c_->canDo(QStringLiteral("logsheet.capture"))), QStringList{kClerk});
    EXPECT_TRUE(c_->canDo(QStringLiteral("report.read")).isEmpty());
    EXPECT_EQ(namesOf(c_->activeUsers()), (QStringList{"u-anna", kBlank, kSup, kClerk, "u-zed"}));
}

TEST_F(ShiftsControllerTest, TheSearchMatchesSiteDateAndPeopleAndTheListSortsNewestFirst) {
    serve(QList<AppUser>{person(QStringLiteral("u-other"), "Otto Other")});
    Shift other = shiftRow("s-south-day", kSouth, QDate(2026, 7, 13), ShiftKind::day);
    other.tallyClerkId = QStringLiteral("u-other");
    // With Tess as supervisor here and as clerk elsewhere, the search for "TESS" has to look at
    // both roles. The old shift below has neither her nor any supervisor.
    other.supervisorId = kClerk;  // Tess supervises this one
    Shift third = shiftRow("s-north-old", kNorth, QDate(2025, 12, 31), ShiftKind::night);
    third.tallyClerkId = QStringLiteral("u-other");
    third.supervisorId = std::nullopt;
    serve(QList<Shift>{shiftRow("s-north-night", kNorth, QDate(2026, 7, 13), ShiftKind::night), other,
                       shiftRow("s-north-day", kNorth, QDate(2026, 7, 13), ShiftKind::day), third,
                       shiftRow("s-north-new", kNorth, QDate(2026, 7, 14), ShiftKind::day)});
    loaded();
    struct Case {
        const char* search;
        QStringList ids;
    };
    // The newest date comes first; within a date the site comes before the time, so North Pit's
    // 18:00 night shift stands ahead of South Pit's 06:00 day shift. The search ignores case and
    // outer blanks: "  2026-  " still matches by date and leaves out the shift of 2025-12-31.
    const Case cases[] = {
        {"", {"s-north-new", "s-north-day", "s-north-night", "s-south-day", "s-north-old"}},
        {"  2026-  ", {"s-north-new", "s-north-day", "s-north-night", "s-south-day"}},
        {"2026-07-13", {"s-north-day", "s-north-night", "s-south-day"}},
        {"spit", {"s-south-day"}},
        {"TESS", {"s-north-new", "s-north-day", "s-north-night", "s-south-day"}},
        {"otto", {"s-south-day", "s-north-old"}},
        {"nobody", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.search);
        c_->search.set(QString::fromUtf8(k.search));
        EXPECT_EQ(idsOf(c_->visible()), k.ids);
    }
}

TEST_F(ShiftsControllerTest, ARosterIsListedInOrderAndItsNamesSortPlainly) {
    serve(QList<AppUser>{person(QStringLiteral("u-low"), "adam low")});
    serve(QList<ShiftAssignment>{entry("as-1", "sh-1", kSup), entry("as-2", "sh-2", kClerk),
                                 entry("as-3", "sh-1", "u-low"), entry("as-4", "sh-1", kClerk)});
    loaded();
    EXPECT_EQ(idsOf(c_->rosterFor("sh-1")), (QStringList{"as-1", "as-3", "as-4"}));
    // Capitals sort before small letters, which puts "adam low" last. canDo() and activeUsers()
    // ignore case and would put it first.
    EXPECT_EQ(c_->rosterNames("sh-1"), (QStringList{"Sam Site", "Tess Tally", "adam low"})) << "case-sensitive";
    EXPECT_TRUE(c_->rosterNames("sh-9").isEmpty());
}

TEST_F(ShiftsControllerTest, ARefreshThatFailsAfterTheMirrorReadKeepsTheMirrorsRows) {
    serve(QList<Shift>{shiftRow("sh-1", kNorth, QDate(2026, 7, 13), ShiftKind::day)});
    remote_->failReads = true;
    // Not awaited yet, so the checks that follow see the state between the two parts of a load:
    // the mirror's rows are already shown and the server has not answered.
    auto future = c_->load();
    EXPECT_FALSE(c_->busy()) << "busy ends with the mirror read";
    EXPECT_EQ(idsOf(c_->shifts()), QStringList{"sh-1"});
    testing::awaited(future);
    // The failed refresh only sets the error; the rows read from the mirror stay in the lists.
    EXPECT_EQ(c_->error(), ShiftsController::kLoadFailed);
    EXPECT_EQ(idsOf(c_->shifts()), QStringList{"sh-1"});
    EXPECT_EQ(c_->sites().size(), 2);
    EXPECT_FALSE(c_->busy());
}

TEST_F(ShiftsControllerTest, ALoadBringsTheServersRowsAndKeepsRowsWhoseWritesWait) {
    serve(QList<Shift>{shiftRow("sh-server", kNorth, QDate(2026, 7, 12), ShiftKind::day)}, false);
    serve(QList<RoleDef>{{.code = "tally_clerk", .name = "Tally Clerk", .scope = RoleScope::site, .rank = 11}}, false);
    serve(QList<ShiftAssignment>{entry("as-server", "sh-server", kClerk)}, false);
    const Shift queued = shiftRow("sh-queued", kNorth, QDate(2026, 7, 14), ShiftKind::day);
    mirrorOnly(QList<Shift>{queued});
    // The server does not know this shift, so only the waiting upsert tells the refresh to keep
    // it. The queue entry has to name the same backend, table and id as the row. The roster entry
    // below is set up in the same way.
    queue_->waiting.append(fakes::FakeOfflineQueue::upsertOf(testing::kTestBackendUrl, tableOf<Shift>(), queued.id));
    mirrorOnly(QList<ShiftAssignment>{entry("as-queued", queued.id, kSup)});
    queue_->waiting.append(
        fakes::FakeOfflineQueue::upsertOf(testing::kTestBackendUrl, tableOf<ShiftAssignment>(), "as-queued"));
    loaded();
    EXPECT_EQ(c_->error(), std::nullopt);
    EXPECT_EQ(idsOf(c_->shifts()), (QStringList{"sh-queued", "sh-server"}));
    EXPECT_EQ(idsOf(c_->assignments()), (QStringList{"as-queued", "as-server"}));
    ASSERT_EQ(c_->roles().size(), 1) << "roles are keyed by their code";
    EXPECT_EQ(c_->roles()[0].code, "tally_clerk");
}

TEST_F(ShiftsControllerTest, TheOpenersGoThroughTheShell) {
    const Shift shift = shiftRow("sh-1", kNorth, QDate(2026, 7, 13), ShiftKind::night);
    serve(QList<Shift>{shift});
    loaded();
    c_->openEditor(shift);
    EXPECT_EQ(c_->editing(), shift);
    EXPECT_EQ(shell_->page(), ShellPage::shiftEditor);
    c_->closeEditor();
    EXPECT_EQ(c_->editing(), std::nullopt);
    // Closing the editor also moves the shell back to the shifts section of the tracker.
    EXPECT_EQ(shell_->trackerSection(), TrackerSection::shifts);
    c_->openLogsheet(shift);
    // The logsheet opens at the start of the shift, here 18:00 local time on 13 July, not at the
    // current time.
    EXPECT_EQ(shell_->scrubTime(), shift.startsAt.toLocal().toQDateTime());
}

TEST_F(ShiftsControllerTest, TheBindingRegistersOneControllerLazilyAndKeepsOneRegistered) {
    // A registry of its own, so what the binding registers and removes does not touch the
    // fixture's services or its controller.
    Registry registry;
    AuthSetup a;
    a.backendUrl = QStringLiteral("http://backend");
    a.publicKey = QStringLiteral("key");
    a.auth = &http_;
    registry.put<AuthService>(std::make_unique<AuthService>(a));
    {
        BindingScope scope(registry);
        ShiftsBinding().dependencies(scope);
        // Registered before anything has asked for it; the first find() below makes the
        // controller.
        ASSERT_TRUE(registry.isRegistered<ShiftsController>());
        ShiftsController& made = registry.find<ShiftsController>();
        EXPECT_TRUE(made.initialised()) << "its load started";
        // The search text marks this instance: a controller made anew would have an empty one.
        made.search.set(QStringLiteral("npit"));
        BindingScope second(registry);
        shifts::registerIn(second);  // as the tracker's binding does
        EXPECT_EQ(&registry.find<ShiftsController>(), &made);
        EXPECT_EQ(registry.find<ShiftsController>().search(), "npit");
        scope.close();
    }
    // The first scope made the registration, so closing it removes the controller, although the
    // second scope that asked for the same one was not closed.
    EXPECT_FALSE(registry.isRegistered<ShiftsController>());
    BindingScope again(registry);
    shifts::registerIn(again);
    EXPECT_EQ(registry.find<ShiftsController>().search(), "") << "made again on demand";
    again.close();
    registry.clear();
}

}  // namespace
}  // namespace qrd::test::shifts_controller_test
