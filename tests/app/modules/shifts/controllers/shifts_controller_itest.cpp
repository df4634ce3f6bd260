// The shifts controller over the real repository and request queue against a
// local backend of the suite's own, pinned at the demo's instant (10:40 on
// Thursday 5 March 2026, two hours ahead of UTC): at each pit the day shift
// runs, the night before waits for approval, the day before that is approved
// and the rest are closed, each with its clerk and supervisor rostered. Each
// test brings the backend back to its first state, so the tests share one
// backend; the session service signs in for the account's own rights.
// Requests carry a scope header of the test's own, so its fault rules reach
// it alone and the tests run side by side with others.
#include "app/modules/shifts/controllers/shifts_controller.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>

#include "app/core/preferences.h"
#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/session_store.h"
#include "app/data/session_source.h"
#include "devserver/backend_client.h"
#include "support/await_future.h"
#include "support/fixed_tz.h"
#include "support/private_devserver.h"
#include "support/scoped_http_client.h"
#include "support/test_repository.h"
#include "support/wait_for.h"

namespace qrd::test {
namespace {

// One limit for the waits on sign-in, loads, saves, status changes and the write queue.
constexpr int kLong = 30000;
const QString kAdmin = QStringLiteral("orgadmin@kestrel.test");
const QString kSiteSupervisor = QStringLiteral("sitesup@kestrel.test");
const QString kEngineer = QStringLiteral("b0000000-0000-4000-8000-000000000009");

// Drives a signed-in controller and compares two views of the result: the controller's own lists,
// fed by the local mirror, and the backend's rows, read past the controller through be_. A test
// calls openAs first, changes shifts through saved or moved, waits in drained until the queued
// writes have gone out, and only then reads the server.
class ShiftsOnline : public OwnDevserverTest {
protected:
    static void SetUpTestSuite() { startOwn(kPinnedDemo); }

    // Comes before clock_ because members are built in order and clock_ is a local time: in this
    // zone its 10:40 is 08:40 UTC.
    FixedTz tz_{"Africa/Johannesburg"};
    QDateTime clock_{QDate(2026, 3, 5), QTime(10, 40)};
    QTemporaryDir dir_;
    std::unique_ptr<Backend> be_;
    // Must be declared before authHttp_, which is built from it. The repository's clients carry
    // the same value, and dropEverything matches on it.
    QByteArray scope_ = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    FixedSession session_;
    ScopedHttpClient authHttp_{scope_};
    MemoryPreferences authPrefs_;
    MemorySessionStore authStore_;
    Registry registry_;
    std::unique_ptr<ShiftsController> c_;

    void SetUp() override {
        // The reset comes before a test opens its mirror, so the first load finds the demo's
        // starting rows; if it fails, the test body does not run.
        be_ = std::make_unique<Backend>(own_->info);
        ASSERT_EQ(be_->admin("POST", "/reset").status, 204);
    }
    void TearDown() override {
        // The order matters: the controller holds a pointer to the registry, and the registry owns
        // the AuthService, which was given pointers to members of this fixture. Fault rules live
        // on the shared backend, so they are removed here even when a test stopped halfway.
        c_.reset();
        registry_.clear();
        AppRepository::close();
        if (be_) be_->admin("DELETE", "/faults");
    }

    // A fresh mirror over the backend as the account, whose rights the
    // session service signs in for, and the controller after its first load.
    ShiftsController& openAs(const QString& email) {
        AuthSetup a;
        a.backendUrl = own_->info.url;
        a.publicKey = own_->info.publicKey;
        a.auth = &authHttp_;
        a.preferences = &authPrefs_;
        a.store = &authStore_;
        auto auth = std::make_unique<AuthService>(std::move(a));
        auto signedIn = testing::awaited(auth->signIn(email, own_->info.demoPassword), kLong);
        EXPECT_TRUE(signedIn.isFinished());
        // Read before the service is moved into the registry on the next line.
        const QString userId = signedIn.result().id;
        registry_.put<AuthService>(std::move(auth));
        // The repository's requests go out under this session, while rights come from the
        // AuthService; both have to be the same account, or a test would check one person's rights
        // with another's token.
        session_.set(userId, QString::fromUtf8(be_->token(email)));
        testing::configureOnline(dir_.path(), own_->info.url, own_->info.publicKey, session_,
                                 [scope = scope_] { return std::make_unique<ScopedHttpClient>(scope); });
        // The clock is asked for at each call and stays at clock_, which lets the approval test
        // compare stamps exactly.
        c_ = std::make_unique<ShiftsController>(&registry_, [this] { return clock_; });
        auto loaded = testing::awaited(c_->load(), kLong);
        EXPECT_TRUE(loaded.isFinished());
        EXPECT_EQ(c_->error(), std::nullopt) << c_->error().value_or("").toStdString();
        return *c_;
    }

    // The pit's demo shift in that status (there is one of each but closed).
    Shift held(const QString& siteId, ShiftStatus status) const {
        // Takes the first match, which is unambiguous only for the statuses a pit has once.
        // Without a match it records a failure and hands back a default Shift, so the test carries
        // on with an empty id.
        for (const Shift& s : c_->shifts()) {
            if (s.siteId == siteId && s.status == status) return s;
        }
        ADD_FAILURE() << "no shift in that status at the pit";
        return Shift{};
    }
    std::optional<ShiftAssignment> entryOf(const QString& shiftId, const std::optional<QString>& userId) const {
        // An empty userId matches no entry, because a plain value never equals an empty optional;
        // a shift without a clerk therefore gives nullopt.
        for (const ShiftAssignment& a : c_->rosterFor(shiftId)) {
            if (a.userId == userId) return a;
        }
        return std::nullopt;
    }

    static std::string text(const QJsonObject& row, const char* column) {
        // A null or absent column comes out as an empty string, so tests that must see a real null
        // ask the JSON value itself.
        return row[QLatin1String(column)].toString().toStdString();
    }
    // A REST read as a mine manager, who reads every shift of Kestrel.
    QJsonArray rest(const QString& pathAndQuery) {
        // The reader is a different account from the one under test, so a refused write can be
        // looked for without depending on that account's own rights.
        const Answer a = be_->get("/rest/v1/" + pathAndQuery, be_->token(QStringLiteral("manager@kestrel.test")));
        EXPECT_EQ(a.status, 200) << a.body.constData();
        return a.rows();
    }
    QJsonObject serverShift(const QString& id) {
        const QJsonArray rows = rest("shifts?select=*&id=eq." + id);
        EXPECT_EQ(rows.size(), 1) << id.toStdString();
        return rows.isEmpty() ? QJsonObject{} : rows[0].toObject();
    }
    // The server's roster of the shift as "user crew" texts, sorted.
    std::string serverRoster(const QString& shiftId) {
        QStringList out;
        for (const auto& v : rest("shift_assignments?select=user_id,crew&shift_id=eq." + shiftId)) {
            const QJsonObject row = v.toObject();
            out << row["user_id"].toString() + QLatin1Char(' ') + row["crew"].toString();
        }
        // The query asks for no order, so sorting is what makes two rosters comparable as text.
        out.sort();
        return out.join(", ").toStdString();
    }
    // Gives the same form as serverRoster so the two can be compared directly. An entry without a
    // crew ends in a bare space in both, since a null crew reads as an empty string there.
    std::string mirroredRoster(const QString& shiftId) {
        QStringList out;
        for (const ShiftAssignment& a : c_->rosterFor(shiftId))
            out << a.userId + QLatin1Char(' ') + (a.crew ? enumName(*a.crew) : QString());
        out.sort();
        return out.join(", ").toStdString();
    }

    void dropEverything() {
        // Only requests with this test's header are dropped. Reads through be_ still get answers,
        // which lets a test look at the server while the controller is cut off.
        const QJsonObject match{
            {"header", QJsonObject{{"name", ScopedHttpClient::kHeader}, {"value", QString::fromUtf8(scope_)}}}};
        ASSERT_EQ(be_->admin("POST", "/faults", QJsonObject{{"match", match}, {"drop", true}}).status, 201);
    }
    static void drained() {
        // A save can finish while its write is still queued, so reading the server before the
        // count reaches 0 could show the old row.
        ASSERT_TRUE(waitFor([] { return AppRepository::instance().pendingWriteCount() == 0; }, kLong));
    }
    // The roster holds the entries the shift is to have, and entries to take off are passed
    // separately in removed. A save that does not finish in time counts as false; isFinished is
    // asked first because result() would block on an unfinished future.
    bool saved(const Shift& shift, const QList<ShiftAssignment>& roster = {}, const QList<ShiftAssignment>& removed = {}) {
        QFuture<bool> f = testing::awaited(c_->save(shift, roster, removed), kLong);
        EXPECT_TRUE(f.isFinished());
        return f.isFinished() && f.result();
    }
    bool moved(const Shift& shift, ShiftStatus to) {
        QFuture<bool> f = testing::awaited(c_->setStatus(shift, to), kLong);
        EXPECT_TRUE(f.isFinished());
        return f.isFinished() && f.result();
    }
};

TEST_F(ShiftsOnline, TheSiteSupervisorChangesANorthPitShiftAndSwapsARosterEntry) {
    ShiftsController& c = openAs(kSiteSupervisor);
    const Shift running = held(kNorthPit, ShiftStatus::in_progress);
    // The demo rosters the clerk and the shift's supervisor.
    ASSERT_EQ(c.rosterFor(running.id).size(), 2);
    std::optional<ShiftAssignment> supervisor;
    // With exactly two entries, the one that is not the clerk's has to be the supervisor's.
    for (const ShiftAssignment& a : c.rosterFor(running.id))
        if (a.userId != running.tallyClerkId) supervisor = a;
    ASSERT_TRUE(supervisor.has_value());

    Shift edited = running;
    edited.crew = CrewCode::C;
    edited.weather = QStringLiteral("Heavy rain from 09:00");
    ShiftAssignment engineer{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                             .shiftId = running.id, .userId = kEngineer, .crew = CrewCode::C};
    // The new roster is the clerk's entry plus the engineer's; the supervisor's is left out here
    // and also named as removed in the save.
    QList<ShiftAssignment> roster;
    for (const ShiftAssignment& a : c.rosterFor(running.id))
        if (a.id != supervisor->id) roster.append(a);
    roster.append(engineer);
    EXPECT_TRUE(saved(edited, roster, {*supervisor})) << c.error().value_or("").toStdString();
    EXPECT_EQ(c.error(), std::nullopt);
    drained();

    const QJsonObject onServer = serverShift(running.id);
    EXPECT_EQ(text(onServer, "crew"), "C");
    EXPECT_EQ(text(onServer, "weather"), "Heavy rain from 09:00");
    EXPECT_EQ(text(onServer, "status"), "in_progress");
    // The clerk stays on crew A although the shift moved to C: each entry carries its own crew,
    // and editing the shift does not rewrite it.
    EXPECT_EQ(serverRoster(running.id), (kEngineer + " C, " + *running.tallyClerkId + " A").toStdString());
    // Compared before and after a reload: first the mirror as the save left it, then as a fresh
    // load from the server leaves it.
    EXPECT_EQ(mirroredRoster(running.id), serverRoster(running.id)) << "the list shows what the server holds";
    testing::awaited(c.load(), kLong);
    EXPECT_EQ(mirroredRoster(running.id), serverRoster(running.id));
    EXPECT_EQ(c.byId(running.id)->weather, QStringLiteral("Heavy rain from 09:00"));
}

TEST_F(ShiftsOnline, APersonTakenOffAndPutBackHoldsOneEntryOnTheServer) {
    ShiftsController& c = openAs(kSiteSupervisor);
    const Shift running = held(kNorthPit, ShiftStatus::in_progress);
    const std::optional<ShiftAssignment> clerk = entryOf(running.id, running.tallyClerkId);
    ASSERT_TRUE(clerk.has_value());
    // The same person under a new entry id and another crew, so the checks below can tell the new
    // entry from the one taken off.
    ShiftAssignment back{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                         .shiftId = running.id, .userId = clerk->userId, .crew = CrewCode::B};
    QList<ShiftAssignment> roster;
    for (const ShiftAssignment& a : c.rosterFor(running.id))
        if (a.id != clerk->id) roster.append(a);
    roster.append(back);

    EXPECT_TRUE(saved(running, roster, {*clerk})) << c.error().value_or("").toStdString();
    EXPECT_EQ(c.error(), std::nullopt);
    drained();
    // Looked up by person rather than by entry id, so an old row left behind would make the count
    // 2.
    const QJsonArray entries = rest("shift_assignments?select=id,crew&shift_id=eq." + running.id +
                                    "&user_id=eq." + clerk->userId);
    ASSERT_EQ(entries.size(), 1) << QJsonDocument(entries).toJson().constData();
    EXPECT_EQ(text(entries[0].toObject(), "id"), back.id.toStdString());
    EXPECT_EQ(text(entries[0].toObject(), "crew"), "B");
    // The supervisor's untouched entry and the clerk's new one.
    EXPECT_EQ(rest("shift_assignments?select=id&shift_id=eq." + running.id).size(), 2);
    EXPECT_EQ(mirroredRoster(running.id), serverRoster(running.id));
}

TEST_F(ShiftsOnline, TheSiteSupervisorApprovesTheWaitingShiftAndClosesTheApprovedOne) {
    ShiftsController& c = openAs(kSiteSupervisor);
    const Shift waiting = held(kNorthPit, ShiftStatus::pending_approval);
    const Shift approved = held(kNorthPit, ShiftStatus::approved);
    // Kept from before the moves, to compare with the stamp the server holds after closing.
    const std::optional<Instant> approvedBefore = approved.approvedAt;

    EXPECT_TRUE(moved(waiting, ShiftStatus::approved)) << c.error().value_or("").toStdString();
    EXPECT_TRUE(moved(approved, ShiftStatus::closed)) << c.error().value_or("").toStdString();
    drained();

    const QJsonObject nowApproved = serverShift(waiting.id);
    EXPECT_EQ(text(nowApproved, "status"), "approved");
    const auto stamp = Instant::parseIso(nowApproved["approved_at"].toString());
    ASSERT_TRUE(stamp.has_value()) << text(nowApproved, "approved_at");
    // Compared as moments, not as text, because the server may write the time with another offset:
    // 10:40 here is 08:40 UTC.
    EXPECT_TRUE(stamp->isSameMoment(Instant::fromQDateTime(clock_).value())) << "stamped at the controller's clock";
    EXPECT_TRUE(nowApproved["closed_at"].isNull());

    const QJsonObject nowClosed = serverShift(approved.id);
    EXPECT_EQ(text(nowClosed, "status"), "closed");
    const auto closedAt = Instant::parseIso(nowClosed["closed_at"].toString());
    ASSERT_TRUE(closedAt.has_value()) << text(nowClosed, "closed_at");
    EXPECT_TRUE(closedAt->isSameMoment(Instant::fromQDateTime(clock_).value()));
    // Checked only if the demo's approved shift came with a stamp.
    if (approvedBefore) {
        const auto kept = Instant::parseIso(nowClosed["approved_at"].toString());
        ASSERT_TRUE(kept.has_value());
        EXPECT_TRUE(kept->isSameMoment(*approvedBefore)) << "closing keeps the approval's stamp";
    }
}

TEST_F(ShiftsOnline, TheSiteSupervisorsSaveOfASouthPitShiftIsRefusedAndNothingReachesTheServer) {
    ShiftsController& c = openAs(kSiteSupervisor);
    // The account does hold the right at one pit, so the refusal below turns on the shift's site
    // and not on a general lack of rights.
    EXPECT_TRUE(c.canOpen()) << "shift.open at North Pit";
    const Shift south = held(kSouthPit, ShiftStatus::in_progress);
    Shift edited = south;
    edited.weather = QStringLiteral("Clear");
    EXPECT_FALSE(saved(edited));
    EXPECT_EQ(c.error().value_or("(none)").toStdString(), ShiftsController::kNeedsRights.toStdString());
    // The refusal comes before anything is queued, so there is no need to wait in drained before
    // reading the server.
    EXPECT_EQ(AppRepository::instance().pendingWriteCount(), 0);
    EXPECT_EQ(c.byId(south.id), south);
    EXPECT_TRUE(serverShift(south.id)["weather"].isNull());
}

TEST_F(ShiftsOnline, ASaveWhileEveryRequestIsDroppedCountsAsDoneAndReachesTheServerOnce) {
    ShiftsController& c = openAs(kSiteSupervisor);
    const Shift running = held(kNorthPit, ShiftStatus::in_progress);
    Shift fresh;
    fresh.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    fresh.orgId = kKestrel;
    fresh.siteId = kNorthPit;
    // Local midnight of 6 March is 22:00 UTC on 5 March; the query further down expects the server
    // to hold the local date, 2026-03-06.
    fresh.shiftDate = Instant::localMidnight(QDate(2026, 3, 6));
    fresh.shiftType = ShiftKind::day;
    // The running day shift moved on by 86400 seconds, one whole day, so it keeps the same hours.
    fresh.startsAt = running.startsAt.addSecs(24 * 3600);
    fresh.endsAt = running.endsAt.addSecs(24 * 3600);
    fresh.status = ShiftStatus::open;
    fresh.tallyClerkId = running.tallyClerkId;
    ShiftAssignment clerk{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                          .shiftId = fresh.id, .userId = *running.tallyClerkId, .crew = CrewCode::A};
    // Has to follow openAs: sign-in and the first load use clients with the same header and would
    // be dropped too.
    dropEverything();

    EXPECT_TRUE(saved(fresh, {clerk})) << "a write the queue keeps counts as saved";
    EXPECT_EQ(c.error(), std::nullopt);
    EXPECT_TRUE(c.byId(fresh.id).has_value());
    // Together with the empty server read below, this shows the write is waiting in the queue,
    // neither lost nor delivered.
    EXPECT_GT(AppRepository::instance().pendingWriteCount(), 0);
    EXPECT_TRUE(rest("shifts?select=id&id=eq." + fresh.id).isEmpty());

    ASSERT_EQ(be_->admin("DELETE", "/faults").status, 204);
    drained();
    // Searched by pit, date and kind instead of by id, so a second shift created under another id
    // by a repeated send would be found as well.
    const QJsonArray rows = rest("shifts?select=id,status&site_id=eq." + kNorthPit +
                                 "&shift_date=eq.2026-03-06&shift_type=eq.day");
    ASSERT_EQ(rows.size(), 1) << QJsonDocument(rows).toJson().constData();
    EXPECT_EQ(text(rows[0].toObject(), "id"), fresh.id.toStdString());
    EXPECT_EQ(serverRoster(fresh.id), (*running.tallyClerkId + " A").toStdString());
}

TEST_F(ShiftsOnline, TheOrganisationsAdministratorHoldsNoShiftRightAndIsRefused) {
    ShiftsController& c = openAs(kAdmin);
    EXPECT_FALSE(c.canOpen());
    EXPECT_FALSE(c.canApprove());
    // Finding the shift shows that this account can read it; what it lacks is the right to change
    // it.
    const Shift running = held(kNorthPit, ShiftStatus::in_progress);
    Shift edited = running;
    edited.notes = QStringLiteral("Checked by the office");
    EXPECT_FALSE(saved(edited));
    EXPECT_EQ(c.error().value_or("(none)").toStdString(), ShiftsController::kNeedsRights.toStdString());
    EXPECT_FALSE(moved(running, ShiftStatus::pending_approval));
    EXPECT_EQ(c.error().value_or("(none)").toStdString(), ShiftsController::kNeedsRights.toStdString());
    EXPECT_EQ(AppRepository::instance().pendingWriteCount(), 0);
    // Neither refused call left a trace: the notes are still null and the status is the one the
    // demo started with.
    EXPECT_TRUE(serverShift(running.id)["notes"].isNull());
    EXPECT_EQ(text(serverShift(running.id), "status"), "in_progress");
}

}  // namespace
}  // namespace qrd::test
