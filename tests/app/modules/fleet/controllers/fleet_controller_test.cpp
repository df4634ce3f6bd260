// The fleet controller over the test repository and a backend in memory,
// with an auth service whose rights the tests choose, the send grace on a
// virtual scheduler, and a pinned clock in a zone two hours ahead of UTC.
#include "app/modules/fleet/controllers/fleet_controller.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/core/preferences.h"
#include "app/core/reactive/guard.h"
#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/phoenix_link.h"
#include "app/data/services/realtime_service.h"
#include "app/modules/fleet/bindings/fleet_binding.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "brick/registry.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_offline_queue.h"
#include "fakes/fake_realtime_socket.h"
#include "fakes/fake_remote_provider.h"
#include "fakes/fake_scheduler.h"
#include "fakes/scripted_remote_provider.h"
#include "fakes/fake_session_control.h"
#include "fakes/fake_shell_ports.h"
#include "support/await_future.h"
#include "support/fixed_tz.h"
#include "support/log_capture.h"
#include "support/test_repository.h"
#include "support/wait_for.h"

namespace qrd::test::fleet_controller_test {
namespace {

using namespace std::chrono_literals;

const QString kOrg = QStringLiteral("org-1");
const QString kNorth = QStringLiteral("site-n");
const QString kSouth = QStringLiteral("site-s");
const QString kManage = QStringLiteral("masterdata.manage");
const QString kNoRepository = QStringLiteral(
    "AppRepository.configure() has not run, or this is a web build where the offline mirror is unavailable.");
const QString kNotAllowed = QStringLiteral("Not allowed: this needs masterdata.manage at NPIT.");

// The two pits differ in day start, 6 for NPIT and 7 for SPIT, and the production day cases rest
// on that hour between them.
Site siteRow(const QString& id, const QString& code, qint64 dayStart = 6) {
    Site s;
    s.id = id;
    s.orgId = kOrg;
    s.code = code;
    s.name = code + QStringLiteral(" pit");
    s.dayStartHour = dayStart;
    s.shiftHours = 12;
    s.isActive = true;
    return s;
}

// The status and the active flag both start set, which lets the deactivation test show that one
// changes and the other stays. No local key is given, so a row built here can differ from its
// mirrored copy in primaryKey.
Machine machineRow(const QString& id, const QString& fleetNo, MachineClass kind = MachineClass::adt,
                   const QString& siteId = kNorth) {
    Machine m;
    m.id = id;
    m.orgId = kOrg;
    m.siteId = siteId;
    m.fleetNo = fleetNo;
    m.machineClass = kind;
    m.bcmMethod = BcmMethod::truck_capacity;
    m.status = MachineStatus::available;
    m.active = true;
    return m;
}

// The defaults describe a standing per-load figure. Shapes are written by position, basis first,
// then dated, then ended, so {FactorBasis::per_hour, false, true} is an ended hourly one; a new
// field placed in between would change the meaning of those lists.
struct FigureShape {
    FactorBasis basis = FactorBasis::per_load;
    bool dated = false;
    bool ended = false;
};

// A dated figure starts and ends on 14 July 2026, the day now_ is pinned to, so it counts as
// today's. An ended one carries an endDate of 1 July, which lies before now_, together with a
// reason. The material is coal in either case.
MachineFactor figureRow(const QString& id, const QString& machineId, double factor, FigureShape shape = {}) {
    MachineFactor f;
    f.id = id;
    f.orgId = kOrg;
    f.machineId = machineId;
    f.materialKind = MaterialKind::coal;
    f.basis = shape.basis;
    f.factor = factor;
    if (shape.dated) {
        f.effectiveFrom = Instant::localMidnight(QDate(2026, 7, 14));
        f.effectiveTo = Instant::localMidnight(QDate(2026, 7, 14));
    }
    if (shape.ended) {
        f.endDate = Instant::utc(2026, 7, 1, 8);
        f.endReason = QStringLiteral("typed wrong");
    }
    return f;
}

Material materialRow(const QString& id, const QString& name, std::optional<QString> siteId, qint64 order,
                     bool active = true) {
    Material m;
    m.id = id;
    m.orgId = kOrg;
    m.siteId = std::move(siteId);
    m.name = name;
    m.kind = MaterialKind::coal;
    m.active = active;
    m.sortOrder = order;
    return m;
}

// Walks the registered Supabase mapping, so the fake server holds the values under their backend
// column names. Fields that do not exist on the backend are left out.
template <class R>
QJsonObject backendRow(const R& r) {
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
    QStringList out;
    for (const auto& r : rows) out << r.id;
    return out;
}

// Duplicates stay in the list, which the count of NPIT-EX01 after a second machine of that number
// relies on.
QStringList fleetNosOf(const QList<Machine>& rows) {
    QStringList out;
    for (const auto& r : rows) out << r.fleetNo;
    return out;
}

// The controller is built on registry_ and takes its rows from AppRepository. Requests pass
// through scripted_, which can throw or hold a call, to remote_, which keeps the rows and records
// what was sent. Tests steer these fakes, then look at three places: the controller's lists, the
// mirror through held, and the recorded sends.
class FleetControllerTest : public ::testing::Test {
protected:
    FixedTz tz_{"Africa/Johannesburg"};
    std::unique_ptr<QTemporaryDir> dir_;
    std::shared_ptr<fakes::FakeRemoteProvider> remote_;
    std::shared_ptr<fakes::ScriptedRemoteProvider> scripted_;
    // Written by the factory that fakeQueueInto returns, and not owned here. A new configure
    // brings a new queue, so code reads the pointer when it needs it and keeps no copy.
    fakes::FakeOfflineQueue* queue_ = nullptr;
    Registry registry_;
    FakeScheduler scheduler_;
    fakes::FakeHttpClient http_;
    MemoryPreferences prefs_;
    test::FakePermissions shellRights_{{QStringLiteral("logsheet.capture")}};
    ShellController* shell_ = nullptr;
    AuthService* auth_ = nullptr;
    // Local time in a zone two hours ahead, so 10:00 here is sent as 08:00 UTC. The clocks read
    // this member at the moment of the call, and a test moves time by assigning to it.
    QDateTime now_ = QDateTime(QDate(2026, 7, 14), QTime(10, 0));
    std::unique_ptr<FleetController> c_;

    // The registry has to hold the shell and the auth service before reopen builds the controller
    // on it, and grant writes through auth_, so it follows the service's registration.
    void SetUp() override {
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
        grant({{kOrgWide, {kManage}}});
        reopen();
    }
    // The controller goes first because it holds pointers to registry_ and scheduler_ and works on
    // the repository closed last.
    void TearDown() override {
        c_.reset();
        registry_.clear();
        AppRepository::close();
    }

    // An empty mirror and backend with the two pits, and a controller of
    // their own; the repository is built again only when it was closed.
    void afresh() {
        // A case may have closed the repository, and then everything is built anew. The other path
        // puts back the settings listed below; holdSends, holdReads, failWith, callAnswer,
        // callError and holdCalls are not among them, so a test that uses those together with
        // afresh has to undo them itself.
        if (!AppRepository::isConfigured()) return reopen();
        c_.reset();
        AppRepository::resetLocalCache();
        remote_->rows.clear();
        remote_->upserts.clear();
        remote_->removes.clear();
        remote_->calls.clear();
        remote_->failSends = false;
        remote_->refuseWith.reset();
        remote_->onSend = {};
        scripted_->sendError = nullptr;
        queue_->waiting.clear();
        // serve appends, so the tables had to be emptied above; otherwise the two pits would pile
        // up from case to case.
        serve(QList<Site>{siteRow(kNorth, "NPIT"), siteRow(kSouth, "SPIT", 7)});
        c_ = std::make_unique<FleetController>(&registry_, [this] { return now_; }, &scheduler_);
    }
    // A mirror, a backend and a controller of their own: the two pits on
    // the server and in the mirror.
    void reopen() {
        // The order matters: the controller lets go of the repository, the repository closes its
        // database, and then the old temporary directory is deleted when dir_ is replaced.
        c_.reset();
        if (AppRepository::isConfigured()) AppRepository::close();
        dir_ = std::make_unique<QTemporaryDir>();
        remote_ = std::make_shared<fakes::FakeRemoteProvider>();
        scripted_ = std::make_shared<fakes::ScriptedRemoteProvider>(remote_);
        RepositorySetup s = testing::testRepositorySetup(dir_->path(), scripted_);
        s.makeQueue = testing::fakeQueueInto(queue_);
        AppRepository::configure(s);
        serve(QList<Site>{siteRow(kNorth, "NPIT"), siteRow(kSouth, "SPIT", 7)});
        c_ = std::make_unique<FleetController>(&registry_, [this] { return now_; }, &scheduler_);
    }
    // Replaces the signed-in user and both views of the rights. The flat set is filled from the
    // kOrgWide entry alone: a grant of {kSouth, {kManage}} leaves it empty, and the right is then
    // found at that site but not across the organisation.
    void grant(const SitePermissions& perms) {
        AppUser user;
        user.id = QStringLiteral("u-admin");
        user.email = QStringLiteral("admin@x.test");
        user.orgId = kOrg;
        auth_->user = user;
        auth_->permissionsBySite = perms;
        QSet<QString> all;
        if (perms.contains(kOrgWide)) all = perms.value(kOrgWide);
        auth_->permissions = all;
    }
    // Rows on the server, and in the mirror too unless told otherwise.
    template <class R>
    void serve(const QList<R>& rows, bool inMirror = true) {
        // operator[] creates the table on first use, and rows are added to those already there.
        // Mirroring writes the local copy directly, so served rows do not show up in
        // remote_->upserts and sent counts a test's own writes.
        auto& table = remote_->rows[tableOf<R>()];
        for (const auto& r : rows) table.append(backendRow(r));
        if (inMirror) RemoteAuthoritative().mirror(rows);
    }
    void loaded() { testing::awaited(c_->load()); }
    template <class T>
    T await(QFuture<T> f) {
        return testing::awaitResult(f);
    }
    // Looks in the mirror, not in the controller's list, so a test can tell a row missing from one
    // from a row missing from the other.
    template <class R>
    std::optional<R> held(const QString& id) {
        for (const auto& r : AppRepository::instance().getLocal<R>()) {
            if (r.id == id) return r;
        }
        return std::nullopt;
    }
    // The queue tells of a refusal as the real one does, so the repository
    // puts the server's copy of the row back into the mirror.
    void queueTellsRefusals(const QString& table, const QString& id, const QByteArray& method) {
        // Runs at a send and reads refuseWith at that time, so the refusal may be set after this
        // call; with none set it does nothing. The names are captured by value, as the hook
        // outlives the call. The method tells which write was refused: DELETE for a delete, POST
        // for an insert or a change.
        remote_->onSend = [this, table, id, method] {
            if (!remote_->refuseWith) return;
            const WriteOutcome refused = WriteOutcome::refused(remote_->refuseWith->status(), remote_->refuseWith->code(),
                                                               remote_->refuseWith->message());
            queue_->refuse(WriteTarget::table(table, {id}, method), refused);
        };
    }
    QList<QJsonObject> sent(const QString& table) const {
        QList<QJsonObject> out;
        for (const auto& [t, row] : remote_->upserts) {
            if (t == table) out.append(row);
        }
        return out;
    }
};

// ---- look-ups -------------------------------------------------------------------------

TEST_F(FleetControllerTest, TheFactorsCellForEachMixOfRows) {
    // A case's figures are numbered from 20 in the order of its shapes. A dozer with an ended and
    // a standing hourly rate thus has 20 and 21, and the cell "21.0 BCM/h" shows that the ended
    // one was passed over.
    struct Case {
        const char* name;
        MachineClass kind;
        QList<FigureShape> rows;  // of the machine, figures 20, 21, ...
        QString cell;
    };
    const FigureShape standing{};
    const FigureShape dated{FactorBasis::per_load, true};
    const FigureShape ended{FactorBasis::per_load, false, true};
    const FigureShape hourly{FactorBasis::per_hour};
    const FigureShape hourlyDated{FactorBasis::per_hour, true};
    const FigureShape hourlyEnded{FactorBasis::per_hour, false, true};
    // The class decides first, then the kind of row. A dozer looks at standing hourly rates, a
    // hauler counts per-load rows, and the excavator and the tipper give a dash even with a
    // standing row. Ended rows do not count: one standing and one ended give "1 own figure". Two
    // standing and one dated give "2 own figures + 1 today".
    const Case cases[] = {
        {"a dozer with its own rate", MachineClass::dozer, {hourlyEnded, hourly}, "21.0 BCM/h"},
        {"a dozer whose rates are ended or dated", MachineClass::dozer, {hourlyEnded, hourlyDated}, "Machine rate"},
        {"a dozer with per-load rows only", MachineClass::dozer, {standing}, "Machine rate"},
        {"an excavator", MachineClass::excavator, {standing}, "\u2014"},
        {"a tipper is no hauler", MachineClass::tipper, {standing}, "\u2014"},
        {"an ADT without rows", MachineClass::adt, {}, "Class figure"},
        {"an ADT with ended and hourly rows only", MachineClass::adt, {ended, hourly}, "Class figure"},
        {"two standing and one dated", MachineClass::adt, {standing, dated, standing}, "2 own figures + 1 today"},
        {"one dated only", MachineClass::rdt, {dated}, "No standing figure + 1 today"},
        {"one standing", MachineClass::rd, {standing, ended}, "1 own figure"},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ++n;
        const Machine m = machineRow(QStringLiteral("m-%1").arg(n), QStringLiteral("X%1").arg(n), k.kind);
        // A row of another machine is in the list of each case, so a summary that did not filter
        // by machine would count one figure too many.
        QList<MachineFactor> rows{figureRow("other", "someone-else", 50)};
        double figure = 20;
        for (const FigureShape& shape : k.rows) {
            rows.append(figureRow(QStringLiteral("f-%1").arg(rows.size()), m.id, figure++, shape));
        }
        c_->factors = rows;
        EXPECT_EQ(c_->factorSummary(m), k.cell);
    }
}

TEST_F(FleetControllerTest, PerHourAndPerLoadFiguresOfAMachine) {
    const QString m = QStringLiteral("m-1");
    // The order of the list is part of the test. h-ended and h-dated come before h-first, so
    // taking the first hourly row would fail, and h-second after it shows that the first standing
    // one wins. The per-load rows are mixed and have to come out sorted: standing before dated,
    // and by rising figure within each, 18, 30, then 12, 40. The ended 5 is left out.
    c_->factors = QList<MachineFactor>{
        figureRow("h-ended", m, 90, {FactorBasis::per_hour, false, true}),
        figureRow("h-dated", m, 91, {FactorBasis::per_hour, true}),
        figureRow("h-other", "m-2", 92, {FactorBasis::per_hour}),
        figureRow("l-dated-low", m, 12, {FactorBasis::per_load, true}),
        figureRow("l-standing-high", m, 30),
        figureRow("h-first", m, 85, {FactorBasis::per_hour}),
        figureRow("l-ended", m, 5, {FactorBasis::per_load, false, true}),
        figureRow("l-standing-low", m, 18),
        figureRow("h-second", m, 86, {FactorBasis::per_hour}),
        figureRow("l-dated-high", m, 40, {FactorBasis::per_load, true}),
    };
    ASSERT_TRUE(c_->perHourFor(m).has_value());
    EXPECT_EQ(c_->perHourFor(m)->id, "h-first");
    EXPECT_FALSE(c_->perHourFor("m-3").has_value());
    EXPECT_EQ(idsOf(c_->factorsFor(m)),
              (QStringList{"l-standing-low", "l-standing-high", "l-dated-low", "l-dated-high"}));
}

TEST_F(FleetControllerTest, TheSearchLooksAtFleetNumberContractorMakeAndModelOnly) {
    // The visible list is ordered by site code first, then by fleet number. The code BPIT puts the
    // south before NPIT, though it is the second site given here.
    c_->sites = QList<Site>{siteRow(kNorth, "NPIT"), siteRow(kSouth, "BPIT")};
    Machine cat = machineRow("1", "NPIT-EX01", MachineClass::excavator);
    cat.make = QStringLiteral("Cat");
    Machine hired = machineRow("2", "AD07", MachineClass::adt, kSouth);
    hired.contractor = QStringLiteral("Moolman Hire");
    Machine volvo = machineRow("3", "AD02", MachineClass::adt, kSouth);
    volvo.model = QStringLiteral("A45G");
    Machine stray = machineRow("4", "ZZ9", MachineClass::dozer, QStringLiteral("site-gone"));
    Machine lower = machineRow("5", "ad01", MachineClass::adt, kSouth);
    c_->machines = QList<Machine>{cat, hired, volvo, stray, lower};
    struct Case {
        const char* search;
        QStringList fleetNos;
    };
    // The lists are in display order. "ad01" follows "AD07" because the comparison is by
    // character, with capitals first. The search itself ignores case and outer spaces: "  CAT "
    // finds the machine whose make is Cat, and spaces alone find the same rows as an empty field.
    // "AD0" matches three fleet numbers, "ad01" among them.
    const Case cases[] = {
        {"", {"ZZ9", "AD02", "AD07", "ad01", "NPIT-EX01"}},  // "--" for the unknown site sorts first
        {"   ", {"ZZ9", "AD02", "AD07", "ad01", "NPIT-EX01"}},
        {"  CAT ", {"NPIT-EX01"}},
        {"moolman", {"AD07"}},
        {"a45", {"AD02"}},
        {"AD0", {"AD02", "AD07", "ad01"}},
        {"bpit", {}},       // the site is not searched
        {"excavator", {}},  // nor the class
        {"adt", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.search);
        c_->searchController.setText(QString::fromLatin1(k.search));
        // searchText keeps what was typed, spaces included, so the trimming happens when visible
        // filters.
        EXPECT_EQ(c_->searchText(), QString::fromLatin1(k.search));
        EXPECT_EQ(fleetNosOf(c_->visible()), k.fleetNos);
    }
}

TEST_F(FleetControllerTest, SitesMaterialsAndClassRowsOfAMachine) {
    loaded();
    const Machine north = machineRow("m-1", "AD01");
    EXPECT_EQ(c_->siteCode(kSouth), "SPIT");
    EXPECT_EQ(c_->siteCode("site-gone"), "--");
    ASSERT_TRUE(c_->siteOf(north).has_value());
    EXPECT_EQ(c_->siteOf(north)->code, "NPIT");
    EXPECT_FALSE(c_->siteOf(machineRow("m-2", "AD02", MachineClass::adt, "site-gone")).has_value());

    // Six materials for a machine at NPIT: the southern and the inactive one drop out, the two
    // without a site stay. Order 1 comes before 2, and within 1 "Topsoil" precedes "overburden"
    // since capitals sort first; within 2 "All sites" precedes "Seam 2".
    c_->materials = QList<Material>{
        materialRow("seam", "Seam 2", kNorth, 2),  materialRow("south", "South coal", kSouth, 0),
        materialRow("ob", "overburden", std::nullopt, 1), materialRow("old", "Old seam", kNorth, 0, false),
        materialRow("top", "Topsoil", kNorth, 1),  materialRow("any", "All sites", std::nullopt, 2),
    };
    // Sort order, then the name in plain order (capitals first).
    EXPECT_EQ(idsOf(c_->materialsFor(north)), (QStringList{"top", "ob", "any", "seam"}));
    ASSERT_TRUE(c_->materialById("south").has_value());
    EXPECT_FALSE(c_->materialById("none").has_value());

    TruckClassFactor first{.id = "t-1", .orgId = kOrg, .siteId = kNorth, .machineClass = MachineClass::adt,
                           .materialKind = MaterialKind::coal, .factor = 17};
    // A second row for the same site, class and material. The later one in the list wins, 18.5
    // over 17; there is no fallback to another material or class.
    TruckClassFactor later = first;
    later.id = "t-2";
    later.factor = 18.5;
    c_->classFactors = QList<TruckClassFactor>{first, later};
    ASSERT_TRUE(c_->classRowFor(north, MaterialKind::coal).has_value());
    EXPECT_EQ(c_->classRowFor(north, MaterialKind::coal)->factor, 18.5);
    EXPECT_FALSE(c_->classRowFor(north, MaterialKind::waste).has_value());
    EXPECT_FALSE(c_->classRowFor(machineRow("m-3", "AD03", MachineClass::rdt), MaterialKind::coal).has_value());
}

TEST_F(FleetControllerTest, TheProductionDayTurnsAtTheSitesDayStart) {
    loaded();  // NPIT starts its day at 6, SPIT at 7
    struct Case {
        const char* name;
        QString siteId;
        QTime at;
        QDate day;
    };
    const QDate today(2026, 7, 14), yesterday(2026, 7, 13);
    // Before the site's starting hour a moment belongs to the day before. At 06:30 SPIT, which
    // starts at 7, is still on 13 July, while NPIT has been on the 14th since 06:00. A machine
    // whose site is not held follows a start at 6: 05:30 is still yesterday and 06:00 is today.
    const Case cases[] = {
        {"no site held, 05:30", "site-gone", QTime(5, 30), yesterday},
        {"no site held, 06:00", "site-gone", QTime(6, 0), today},
        {"day start 6, 05:59", kNorth, QTime(5, 59), yesterday},
        {"day start 6, 06:00", kNorth, QTime(6, 0), today},
        {"day start 7, 06:30", kSouth, QTime(6, 30), yesterday},
        {"day start 7, 07:00", kSouth, QTime(7, 0), today},
        {"day start 7, 23:59", kSouth, QTime(23, 59), today},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        now_ = QDateTime(today, k.at);
        EXPECT_EQ(c_->productionDayOf(machineRow("m", "AD01", MachineClass::adt, k.siteId)), k.day);
    }
}

TEST_F(FleetControllerTest, ManagingIsCheckedAcrossTheOrganisationOrAtTheMachinesSite) {
    const Machine north = machineRow("m-1", "AD01");
    const Machine south = machineRow("m-2", "AD02", MachineClass::adt, kSouth);
    // grant changes the auth service under a controller that already exists, so the rights are
    // read when asked and not stored at construction. A right at one site does not count for the
    // organisation, while an organisation-wide one counts at a site.
    grant({{kSouth, {kManage}}});
    EXPECT_FALSE(c_->canManage());
    EXPECT_FALSE(c_->canManageAt(north));
    EXPECT_TRUE(c_->canManageAt(south));
    grant({{kOrgWide, {kManage}}});
    EXPECT_TRUE(c_->canManage());
    EXPECT_TRUE(c_->canManageAt(north));
}

// ---- writes and their outcomes -----------------------------------------------------------

TEST_F(FleetControllerTest, EveryWriteReadsItsOutcome) {
    // Crosses five writes with the ways a send can end. Each case starts from a fresh mirror and
    // server, arms the failure after the load, runs the write and compares the result, the
    // message, the mirror and the list. The future gives true when the write was taken or waits
    // for the network, and false when it was refused or had no repository.
    enum class Op { newMachine, changedMachine, deleteMachine, newFigure, endFigure };
    // taken is a plain success; queued sets failSends; transport has the provider throw a
    // TransportError. known refuses with the code of the case, which the controller turns into a
    // sentence of its own; other refuses with 42501, whose message is shown as the server gave it.
    enum class Outcome { taken, queued, known, other, transport, noRepository };
    struct Case {
        const char* name;
        Op op;
        Outcome outcome;
        const char* code;  // of the known refusal
        std::optional<QString> error;
    };
    const QString figurePrefix = FleetController::kCouldNotSaveFigure;
    // The same code gives different sentences by table: 23505 is kFleetNoUsed for a machine and
    // kFigureFiled for a figure. Queued and transport cases expect no message, since a write that
    // waits does not count as failed.
    const Case cases[] = {
        {"new machine, taken", Op::newMachine, Outcome::taken, "", std::nullopt},
        {"new machine, queued", Op::newMachine, Outcome::queued, "", std::nullopt},
        {"new machine, fleet number used", Op::newMachine, Outcome::known, "23505", FleetController::kFleetNoUsed},
        {"new machine, no right", Op::newMachine, Outcome::other, "", kNotAllowed},
        {"new machine, not handed over", Op::newMachine, Outcome::transport, "", std::nullopt},
        {"new machine, no repository", Op::newMachine, Outcome::noRepository, "",
         FleetController::kCouldNotSave + kNoRepository},
        {"changed machine, taken", Op::changedMachine, Outcome::taken, "", std::nullopt},
        {"changed machine, fleet number used", Op::changedMachine, Outcome::known, "23505",
         FleetController::kFleetNoUsed},
        {"changed machine, no right", Op::changedMachine, Outcome::other, "", kNotAllowed},
        {"delete, taken", Op::deleteMachine, Outcome::taken, "", std::nullopt},
        {"delete, queued", Op::deleteMachine, Outcome::queued, "", std::nullopt},
        {"delete, history", Op::deleteMachine, Outcome::known, "23503", FleetController::kHasHistory},
        {"delete, no right", Op::deleteMachine, Outcome::other, "", kNotAllowed},
        {"delete, not handed over", Op::deleteMachine, Outcome::transport, "", std::nullopt},
        {"delete, no repository", Op::deleteMachine, Outcome::noRepository, "",
         FleetController::kCouldNotDelete + kNoRepository},
        {"new figure, taken", Op::newFigure, Outcome::taken, "", std::nullopt},
        {"new figure, queued", Op::newFigure, Outcome::queued, "", std::nullopt},
        {"new figure, already filed", Op::newFigure, Outcome::known, "23505", FleetController::kFigureFiled},
        {"new figure, overlapping", Op::newFigure, Outcome::known, "23P01", FleetController::kFigureOverlaps},
        {"new figure, no right", Op::newFigure, Outcome::other, "", kNotAllowed},
        {"new figure, not handed over", Op::newFigure, Outcome::transport, "", std::nullopt},
        {"new figure, no repository", Op::newFigure, Outcome::noRepository, "", figurePrefix + kNoRepository},
        {"ended figure, taken", Op::endFigure, Outcome::taken, "", std::nullopt},
        {"ended figure, overlapping", Op::endFigure, Outcome::known, "23P01", FleetController::kFigureOverlaps},
        {"ended figure, no right", Op::endFigure, Outcome::other, "", kNotAllowed},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        afresh();
        const Machine ex01 = machineRow("m-ex01", "NPIT-EX01", MachineClass::excavator);
        const Machine ad01 = machineRow("m-ad01", "NPIT-AD01");
        const MachineFactor coal = figureRow("f-coal", ad01.id, 18);
        serve(QList<Machine>{ex01, ad01});
        serve(QList<MachineFactor>{coal});
        loaded();
        ASSERT_FALSE(c_->error().has_value());

        const bool machineOp = k.op == Op::newMachine || k.op == Op::changedMachine || k.op == Op::deleteMachine;
        // Shares its fleet number with ex01, so an accepted insert leaves two machines of that
        // number in the list and a refused one leaves one.
        Machine second = machineRow("m-new", "NPIT-EX01", MachineClass::excavator);
        Machine renamed = ex01;
        renamed.fleetNo = QStringLiteral("NPIT-EX09");
        MachineFactor dated = figureRow("f-today", ad01.id, 20, {FactorBasis::per_load, true});
        const QString id = k.op == Op::newMachine       ? second.id
                           : k.op == Op::newFigure      ? dated.id
                           : k.op == Op::endFigure      ? coal.id
                                                        : ex01.id;
        const QString table = machineOp ? tableOf<Machine>() : tableOf<MachineFactor>();
        // Installed after afresh, which clears onSend, and before the write. It acts when
        // refuseWith is set below, so the other outcomes pass it by.
        queueTellsRefusals(table, id, k.op == Op::deleteMachine ? "DELETE" : "POST");
        switch (k.outcome) {
            case Outcome::taken: break;
            case Outcome::queued: remote_->failSends = true; break;
            case Outcome::known:
                remote_->refuseWith = BackendError(QString::fromLatin1(k.code), "the server's own words", 409);
                break;
            case Outcome::other: remote_->refuseWith = BackendError("42501", kNotAllowed, 403); break;
            case Outcome::transport:
                scripted_->sendError =
                    std::make_exception_ptr(TransportError(TransportError::Kind::socket, "connection refused"));
                break;
            // Closed after the load, so the lists still hold their rows while the write finds no
            // repository to work on.
            case Outcome::noRepository: AppRepository::close(); break;
        }

        bool result = false;
        switch (k.op) {
            case Op::newMachine: result = await(c_->save(second)); break;
            case Op::changedMachine: result = await(c_->save(renamed)); break;
            case Op::deleteMachine: result = await(c_->deleteMachine(ex01)); break;
            case Op::newFigure: result = await(c_->saveFactor(dated)); break;
            case Op::endFigure: result = await(c_->endFactor(coal, QStringLiteral("typed wrong"))); break;
        }
        const bool done = k.outcome == Outcome::taken || k.outcome == Outcome::queued ||
                          k.outcome == Outcome::transport;
        EXPECT_EQ(result, done);
        EXPECT_EQ(c_->error(), k.error);
        EXPECT_FALSE(c_->saving());
        // held needs the repository, so here the lists alone are checked: they stay as loaded.
        // afresh builds a new repository for the case that follows.
        if (k.outcome == Outcome::noRepository) {
            EXPECT_EQ(idsOf(c_->machines()), (QStringList{ex01.id, ad01.id}));
            EXPECT_EQ(idsOf(c_->factors()), QStringList{coal.id});
            continue;
        }
        const bool refused = k.outcome == Outcome::known || k.outcome == Outcome::other;
        // A refused change or delete: the queue's word brings the server's
        // copy back into the mirror, and the lists follow it.
        if (refused && (k.op == Op::changedMachine || k.op == Op::deleteMachine)) {
            // The mirror and the list are both waited for, because the server's copy returns by
            // way of the queue's word and not with the answer of the write. The presence checks
            // come first, as the row may be missing for a moment after a delete.
            EXPECT_TRUE(waitFor([&] {
                const auto m = held<Machine>(ex01.id);
                return m && m->fleetNo == ex01.fleetNo && c_->byId(ex01.id) &&
                       c_->byId(ex01.id)->fleetNo == ex01.fleetNo;
            }));
        }
        if (refused && k.op == Op::endFigure) {
            EXPECT_TRUE(waitFor([&] {
                const auto f = held<MachineFactor>(coal.id);
                return f && !f->endDate && c_->factors().size() == 1 && !c_->factors().first().endDate;
            }));
        }
        // done doubles as the expected presence: a new row is in the mirror and the list when it
        // is true, a deleted one when it is false, and a change shows its new or its old value.
        // New rows need no wait above, since no server copy has to come back.
        switch (k.op) {
            case Op::newMachine:
                EXPECT_EQ(held<Machine>(second.id).has_value(), done) << "a refused insert leaves the mirror";
                EXPECT_EQ(idsOf(c_->machines()).contains(second.id), done);
                EXPECT_EQ(fleetNosOf(c_->machines()).count("NPIT-EX01"), done ? 2 : 1);
                break;
            case Op::changedMachine:
                EXPECT_EQ(held<Machine>(ex01.id)->fleetNo, done ? renamed.fleetNo : ex01.fleetNo);
                EXPECT_EQ(c_->byId(ex01.id)->fleetNo, done ? renamed.fleetNo : ex01.fleetNo);
                break;
            case Op::deleteMachine:
                EXPECT_EQ(held<Machine>(ex01.id).has_value(), !done);
                EXPECT_EQ(c_->byId(ex01.id).has_value(), !done);
                break;
            case Op::newFigure:
                EXPECT_EQ(held<MachineFactor>(dated.id).has_value(), done)
                    << "a refused figure must not price loads on this device";
                EXPECT_EQ(idsOf(c_->factors()).contains(dated.id), done);
                break;
            case Op::endFigure:
                EXPECT_EQ(held<MachineFactor>(coal.id)->endDate.has_value(), done);
                EXPECT_EQ(c_->factors().first().endDate.has_value(), done);
                break;
        }
    }
}

TEST_F(FleetControllerTest, ASaveWaitsHalfASecondForItsSend) {
    loaded();
    // Sends now stay open until releaseSend, so the test chooses the moment of the answer. The
    // timers are counted as a difference because the shell shares the scheduler.
    remote_->holdSends = true;
    const std::size_t timers = scheduler_.pending();

    // Refused within the grace: false, with the sentence.
    auto quick = c_->save(machineRow("m-1", "NPIT-EX01"));
    EXPECT_FALSE(quick.isFinished());
    EXPECT_TRUE(c_->saving());
    remote_->refuseWith = BackendError("23505", "duplicate key value", 409);
    remote_->releaseSend();
    EXPECT_FALSE(await(quick));
    EXPECT_EQ(c_->error(), FleetController::kFleetNoUsed);
    EXPECT_FALSE(c_->saving());
    EXPECT_EQ(scheduler_.pending(), timers) << "an answered save stops its timer";

    // Slower than the grace: true, and the refusal that comes later shows.
    remote_->refuseWith.reset();
    auto slow = c_->save(machineRow("m-2", "NPIT-AD02"));
    // The grace is 500 ms: at 499 the save is still open, and one more millisecond finishes it
    // with true although no answer has come.
    scheduler_.advance(499ms);
    EXPECT_FALSE(slow.isFinished());
    scheduler_.advance(1ms);
    EXPECT_TRUE(await(slow));
    EXPECT_FALSE(c_->saving()) << "the send still runs, the editor may close";
    EXPECT_FALSE(c_->error().has_value());
    // The same send now ends in a refusal. The future has already given true, so the refusal shows
    // through error, and the machine leaves the list again.
    remote_->refuseWith = BackendError("23505", "duplicate key value", 409);
    remote_->releaseSend();
    EXPECT_TRUE(waitFor([&] { return c_->error() == FleetController::kFleetNoUsed; }));
    EXPECT_FALSE(c_->byId("m-2").has_value());
}

TEST_F(FleetControllerTest, AWriteAskedWhileAnotherHoldsSavingDoesNothing) {
    enum class Op { save, remove, saveFactor };
    const Op ops[] = {Op::save, Op::remove, Op::saveFactor};
    serve(QList<Machine>{machineRow("m-1", "AD01")});
    loaded();
    remote_->holdSends = true;
    // This save stays open through the loop, so saving is held while the other writes are asked.
    auto running = c_->saveFactor(figureRow("f-1", "m-1", 18));
    ASSERT_TRUE(c_->saving());
    for (Op op : ops) {
        SCOPED_TRACE(int(op));
        // A marker: a write that is turned away must neither clear an earlier message nor put its
        // own in place. The upserts are counted from here because the running save may have
        // recorded its own.
        c_->error = QStringLiteral("left as it was");
        const auto upserts = remote_->upserts.size();
        QFuture<bool> f;
        switch (op) {
            case Op::save: f = c_->save(machineRow("m-2", "AD02")); break;
            case Op::remove: f = c_->deleteMachine(c_->machines().first()); break;
            case Op::saveFactor: f = c_->saveFactor(figureRow("f-2", "m-1", 19)); break;
        }
        ASSERT_TRUE(f.isFinished());
        EXPECT_FALSE(f.result());
        EXPECT_EQ(remote_->upserts.size(), upserts);
        EXPECT_TRUE(remote_->removes.isEmpty());
        EXPECT_EQ(c_->error(), QStringLiteral("left as it was"));
        EXPECT_FALSE(held<Machine>("m-2").has_value());
        EXPECT_TRUE(held<Machine>("m-1").has_value());
    }
    remote_->releaseSend();
    EXPECT_TRUE(await(running));
    EXPECT_FALSE(c_->saving());
}

TEST_F(FleetControllerTest, ARestatementAndAFigureSaveEachHoldSavingForThemselves) {
    loaded();
    // The figure's save runs; a restatement starts beside it and ends first.
    remote_->holdSends = true;
    // holdSends holds the figure's upsert but not the call of a restatement, so the later of the
    // two can finish first. If both shared one plain flag, the end of the restatement would clear
    // it while the upsert still ran, and a second write could start.
    auto filing = c_->saveFactor(figureRow("f-1", "m-1", 20));
    remote_->callAnswer = QJsonObject{{"lines_restated", 1}, {"transactions_restated", 3}};
    auto restated = c_->restate("f-1", "Agreed at the morning meeting", "shift-1");
    ASSERT_TRUE(await(restated).has_value());
    EXPECT_TRUE(c_->saving()) << "the figure's save still runs";
    EXPECT_FALSE(await(c_->save(machineRow("m-2", "AD02"))));
    remote_->releaseSend();
    EXPECT_TRUE(await(filing));
    EXPECT_FALSE(c_->saving());

    // A restatement runs; it neither waits for nor refuses a write, and a
    // write asked meanwhile is refused without a word.
    remote_->holdSends = false;
    // This time the calls are held, on scripted_. Two restatements run together, so saving has to
    // stay true after the first release and turn false after the second.
    scripted_->holdCalls = true;
    auto slow = c_->restate("f-1", "Agreed", "shift-1");
    EXPECT_TRUE(c_->saving());
    auto second = c_->restate("f-1", "Agreed", "shift-1");
    EXPECT_EQ(scripted_->heldCalls.size(), 2);
    EXPECT_FALSE(await(c_->saveFactor(figureRow("f-2", "m-1", 21))));
    EXPECT_FALSE(c_->error().has_value());
    scripted_->releaseCall();
    await(slow);
    EXPECT_TRUE(c_->saving()) << "the second restatement still runs";
    scripted_->releaseCall();
    await(second);
    EXPECT_FALSE(c_->saving());
}

TEST_F(FleetControllerTest, DeletingTheTickedMachinesStopsAtTheFirstRefusalAndGoesOnOffline) {
    const QList<Machine> three{machineRow("m-1", "AD01"), machineRow("m-2", "AD02"), machineRow("m-3", "AD03")};
    struct Case {
        const char* name;
        bool offline;
        QStringList left;
        std::optional<QString> error;
    };
    // Online m-1 is deleted, m-2 is refused and the run ends there, so m-3 is not tried and stays.
    // Offline the three deletes are tried one after the other and none stops the next.
    const Case cases[] = {
        {"the second has history", false, {"m-2", "m-3"}, FleetController::kHasHistory},
        {"offline, every delete waits in the queue", true, {}, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        afresh();
        serve(three);
        loaded();
        remote_->failSends = k.offline;
        // The hook looks at the last recorded remove, so the fake has to record before it calls.
        // It sets the refusal for m-2 and takes it away for another key; with one fixed refuseWith
        // the first delete would fail already.
        remote_->onSend = [this] {
            const bool second = !remote_->removes.isEmpty() && remote_->removes.last().second == QVariant("m-2");
            if (second && !remote_->failSends) remote_->refuseWith = BackendError("23503", "still referenced", 409);
            else remote_->refuseWith.reset();
        };
        c_->selected = three;
        testing::awaited(c_->deleteSelected());
        EXPECT_TRUE(c_->selected().isEmpty());
        EXPECT_EQ(c_->error(), k.error);
        QStringList tried;
        for (const auto& [table, key] : remote_->removes) tried << key.toString();
        EXPECT_EQ(tried, k.offline ? (QStringList{"m-1", "m-2", "m-3"}) : (QStringList{"m-1", "m-2"}));
        EXPECT_FALSE(held<Machine>("m-1").has_value());
        EXPECT_EQ(held<Machine>("m-3").has_value(), k.left.contains("m-3"));
        EXPECT_EQ(c_->byId("m-3").has_value(), k.left.contains("m-3"));
        EXPECT_EQ(c_->byId("m-2").has_value(), k.left.contains("m-2"));
    }
}

TEST_F(FleetControllerTest, DeactivatingTheTickedMachinesSavesEachActiveOneAsItNowStands) {
    Machine active = machineRow("m-1", "AD01");
    Machine inactive = machineRow("m-2", "AD02");
    inactive.active = false;
    serve(QList<Machine>{active, inactive});
    loaded();
    // The machine is edited after active was built. The ticked copy below still lacks the make, so
    // "Bell" in the sent row shows that the machine is looked up again by id; sending the ticked
    // copy would undo the edit.
    Machine editedSince = c_->byId("m-1").value();
    editedSince.make = QStringLiteral("Bell");
    ASSERT_TRUE(await(c_->save(editedSince)));
    remote_->upserts.clear();
    // Three kinds of ticked row: an active one to save, an inactive one with nothing to change,
    // and one the list does not hold. The last two send nothing.
    c_->selected = QList<Machine>{active, inactive, machineRow("m-gone", "AD09")};
    testing::awaited(c_->deactivateSelected());
    EXPECT_TRUE(c_->selected().isEmpty());
    const auto rows = sent(tableOf<Machine>());
    ASSERT_EQ(rows.size(), 1);
    const Machine saved = brick::supabaseMappings().get<Machine>().fromSupabase(rows.first());
    EXPECT_EQ(saved.id, "m-1");
    EXPECT_FALSE(saved.active);
    EXPECT_EQ(saved.make, QStringLiteral("Bell"));
    EXPECT_EQ(saved.status, MachineStatus::available) << "deactivating changes only the flag";
    EXPECT_FALSE(c_->byId("m-1")->active);
}

// ---- loading -------------------------------------------------------------------------------

TEST_F(FleetControllerTest, ALoadReadsTheMirrorThenTheServerInItsOrder) {
    serve(QList<Machine>{machineRow("m-1", "AD01")});
    serve(QList<Machine>{machineRow("m-server", "AD05")}, false);
    remote_->holdReads = true;
    auto loading = c_->load();
    EXPECT_FALSE(c_->busy()) << "the pages show the mirror while the server is asked";
    EXPECT_EQ(idsOf(c_->machines()), QStringList{"m-1"});
    // Reads are asked as the load goes along, so one release is not enough. With none waiting, the
    // event loop runs to let the load go on. The bound of 10000 turns makes a stuck load fail at
    // the check below and not hang.
    for (int turns = 0; !loading.isFinished() && turns < 10000; ++turns) {
        if (remote_->releaseReads() == 0) QCoreApplication::processEvents();
    }
    ASSERT_TRUE(loading.isFinished());
    QStringList order;
    for (const auto& [table, query] : remote_->queries) {
        if (!order.contains(table)) order << table;
    }
    EXPECT_EQ(order, (QStringList{"sites", "machines", "machine_factors", "materials", "truck_class_factors"}));
    QStringList ids = idsOf(c_->machines());
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"m-1", "m-server"}));
    EXPECT_FALSE(c_->error().has_value());
}

TEST_F(FleetControllerTest, AFailedLoadKeepsWhatItReadAndSaysSo) {
    // In the mirror and waiting in the queue, but unknown to the server. The load has to keep such
    // a row, or a machine added offline would vanish from the list before it was sent.
    const Machine queuedHere = machineRow("m-here", "AD09");
    RemoteAuthoritative().mirror(QList<Machine>{queuedHere});
    queue_->waiting.append(fakes::FakeOfflineQueue::upsertOf(testing::kTestBackendUrl, "machines", queuedHere.id));
    serve(QList<Machine>{machineRow("m-server", "AD05")}, false);
    serve(QList<MachineFactor>{figureRow("f-mirror", "m-here", 18)});
    // The load reads sites and machines before the figures fail. So the server's machine arrives,
    // while the figures stay as the mirror had them.
    remote_->failWith = [](const QString& table, const Query&) -> std::exception_ptr {
        if (table != "machine_factors") return nullptr;
        return std::make_exception_ptr(std::runtime_error("the line dropped"));
    };
    LogCapture log;
    loaded();
    EXPECT_EQ(c_->error(), FleetController::kLoadFailed);
    EXPECT_EQ(log.lines().filter(QRegularExpression("^fleet load: .*the line dropped")).size(), 1)
        << log.lines().join('\n').toStdString();
    QStringList ids = idsOf(c_->machines());
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"m-here", "m-server"})) << "read before the failure, the queued one kept";
    EXPECT_EQ(idsOf(c_->factors()), QStringList{"f-mirror"});
    EXPECT_FALSE(c_->busy());

    // Without a repository the load ends at once, and the message of the failed load is cleared.
    AppRepository::close();
    auto unconfigured = c_->load();
    EXPECT_TRUE(unconfigured.isFinished());
    EXPECT_FALSE(c_->busy());
    EXPECT_FALSE(c_->error().has_value());
}

TEST_F(FleetControllerTest, ARealtimeChangeReReadsTheMirrorUntilThePagesClose) {
    test::FakeSessionControl session;
    test::FakeRealtimeSocket socket;
    // The link, the session and the socket are locals of this test, while the service goes into
    // the longer-lived registry_. It is removed at the end for that reason: left to TearDown, it
    // would outlive what it was built on.
    PhoenixLink link{socket, scheduler_, PhoenixLink::endpointFor("http://127.0.0.1:1", "key")};
    auto& realtime = registry_.put<RealtimeService>(
        std::make_unique<RealtimeService>(link, session, scheduler_, [this] { return now_; }));
    c_->onInit();
    testing::awaited(c_->load());
    ASSERT_TRUE(c_->worker);
    auto bump = [&](const char* table) {
        QHash<QString, int> counters = realtime.counters();
        counters[table] += 1;
        realtime.counters = counters;
    };
    RemoteAuthoritative().mirror(QList<Machine>{machineRow("m-1", "AD01")});
    RemoteAuthoritative().mirror(QList<MachineFactor>{figureRow("f-1", "m-1", 18)});
    RemoteAuthoritative().mirror(QList<Material>{materialRow("seam", "Seam 2", kNorth, 0)});
    // One bump for machines re-reads the figures too, and it happens before the assignment
    // returns, so no wait is needed. The rows above went into the mirror without a load.
    bump("machines");
    EXPECT_EQ(idsOf(c_->machines()), QStringList{"m-1"});
    EXPECT_EQ(idsOf(c_->factors()), QStringList{"f-1"});
    EXPECT_TRUE(c_->materials().isEmpty()) << "materials are read by the load only";

    c_->openEditor(c_->machines().first());
    // A QPointer turns null when its object is deleted, so it can be asked after the draft is
    // gone.
    QPointer<TextController> field = &c_->draft()->fleetNo;
    c_->onClose();
    EXPECT_FALSE(c_->worker);
    EXPECT_EQ(c_->draft(), nullptr);
    EXPECT_TRUE(field.isNull());
    RemoteAuthoritative().mirror(QList<Machine>{machineRow("m-2", "AD02")});
    bump("machines");
    EXPECT_EQ(idsOf(c_->machines()), QStringList{"m-1"});
    c_->searchController.setText(QStringLiteral("AD"));
    EXPECT_EQ(c_->searchText(), QString()) << "the search field is let go";
    registry_.remove<RealtimeService>({}, true);
}

TEST_F(FleetControllerTest, AFailedReReadIsLoggedOnly) {
    loaded();
    c_->error = QStringLiteral("kept");
    // A mirror table gone from under the repository.
    AppRepository::instance().mirrorDb().exec(
        QStringLiteral("DROP TABLE `%1`").arg(brick::sqliteMappings().get<Machine>().mirrorTable()));
    LogCapture log;
    // Called directly, since no realtime service is registered here. The message set above has to
    // survive: a failed re-read goes to the log and leaves error alone.
    c_->_reloadFromMirror();
    EXPECT_EQ(c_->error(), QStringLiteral("kept"));
    EXPECT_FALSE(c_->busy());
    bool logged = false;
    for (const QString& line : log.lines()) logged = logged || line.startsWith("fleet: re-reading after a realtime pull: ");
    EXPECT_TRUE(logged) << log.lines().join('\n').toStdString();
}

// ---- restatement -----------------------------------------------------------------------------

TEST_F(FleetControllerTest, ThePreviewReadsEveryShapeOfAnswer) {
    // A loads value of 3.9 is cut to 3, not rounded, and "three" is no number. truck_id and lines
    // have no counterpart in the expected line, so they are ignored.
    const QJsonObject seam{{"shift_id", "shift-1"}, {"truck_id", "m-1"}, {"material_id", "seam"}, {"lines", 2},
                           {"loads", 3.9}, {"factor_from", 18}, {"factor_to", 20},
                           {"bcm_before", 60}, {"bcm_after", 64}};
    const QJsonObject sparse{{"material_id", "ob"}, {"truck_id", QJsonValue()}, {"loads", 1}};
    QJsonObject wrongType = seam;
    wrongType["loads"] = "three";
    struct Case {
        const char* name;
        QJsonValue answer;
        std::exception_ptr error;
        QList<RestateLine> lines;
        bool logged;
    };
    const RestateLine seamLine{"shift-1", "seam", 3, 18, 20, 60, 64};
    const RestateLine sparseLine{"", "ob", 1, 0, 0, 0, 0};
    // An answer of another shape gives an empty list without a log line. One bad value discards
    // the whole answer, the good line before it included, and is logged, as is a refusal. Being
    // offline stays out of the log.
    const Case cases[] = {
        {"two lines", QJsonArray{seam, sparse}, nullptr, {seamLine, sparseLine}, false},
        {"elements that are no objects are skipped", QJsonArray{1, seam, "x"}, nullptr, {seamLine}, false},
        {"an empty list", QJsonArray{}, nullptr, {}, false},
        {"an object is no list", seam, nullptr, {}, false},
        {"no answer", QJsonValue(), nullptr, {}, false},
        {"a value of the wrong type", QJsonArray{seam, wrongType}, nullptr, {}, true},
        {"a refusal", QJsonValue(), std::make_exception_ptr(BackendError("42501", kNotAllowed, 403)), {}, true},
        {"offline", QJsonValue(),
         std::make_exception_ptr(UserFacingError("Server not reached", "The server could not be reached.")), {}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        remote_->calls.clear();
        remote_->callAnswer = k.answer;
        scripted_->callError = k.error;
        LogCapture log;
        EXPECT_EQ(await(c_->restatePreview("f-1")), k.lines);
        ASSERT_EQ(remote_->calls.size(), 1);
        EXPECT_EQ(remote_->calls[0].procedure, "machine_factor_restate_preview");
        EXPECT_EQ(remote_->calls[0].params, (QJsonObject{{"p_machine_factor_id", "f-1"}}));
        EXPECT_FALSE(remote_->calls[0].queued) << "asked straight, never through the queue";
        bool logged = false;
        for (const QString& line : log.lines()) logged = logged || line.startsWith("restate preview: ");
        EXPECT_EQ(logged, k.logged);
    }
    EXPECT_FALSE(c_->saving());
    EXPECT_FALSE(c_->error().has_value()) << "a preview says nothing";
    // 3 and 1 loads make 4; the sparse line adds nothing to the 60. The last sum is 64 and 21.3.
    EXPECT_EQ(restatement::totalLoads({seamLine, sparseLine}), 4);
    EXPECT_DOUBLE_EQ(restatement::totalBcmBefore({seamLine, sparseLine}), 60);
    EXPECT_DOUBLE_EQ(restatement::totalBcmAfter({seamLine, {"", "", 0, 0, 0, 20, 21.3}}), 85.3);

    AppRepository::close();
    remote_->calls.clear();
    EXPECT_TRUE(await(c_->restatePreview("f-1")).isEmpty());
    EXPECT_TRUE(remote_->calls.isEmpty());
}

TEST_F(FleetControllerTest, ARestatementReadsEveryShapeOfAnswer) {
    const QJsonObject outcome{{"lines_restated", 2.7}, {"transactions_restated", 5}, {"loads_restated", 5},
                              {"bcm_before", 90}, {"bcm_after", 100.5}};
    const Restated restated{2, 5, 5, 90, 100.5};
    struct Case {
        const char* name;
        QJsonValue answer;
        std::exception_ptr error;
        std::optional<Restated> result;
        std::optional<QString> message;
    };
    // An object counts, and so does the first element of a list. An empty list or no answer gives
    // no value and no message. Of the errors, a BackendError is shown in the server's words, an
    // unreached server gives kRestateOffline whether it comes as a UserFacingError or a
    // TransportError, and a plain runtime_error gets the prefix kCouldNotRestate.
    const Case cases[] = {
        {"an object", outcome, nullptr, restated, std::nullopt},
        {"a list of that object", QJsonArray{outcome, 7}, nullptr, restated, std::nullopt},
        {"missing keys count 0", QJsonObject{{"loads_restated", 1}}, nullptr, Restated{0, 0, 1, 0, 0}, std::nullopt},
        {"an empty list", QJsonArray{}, nullptr, std::nullopt, std::nullopt},
        {"no answer", QJsonValue(), nullptr, std::nullopt, std::nullopt},
        {"a first element that is no object", QJsonArray{3}, nullptr, std::nullopt,
         FleetController::kCouldNotRestate + "The server's answer to the restatement is not an object."},
        {"a refusal in the server's words", QJsonValue(),
         std::make_exception_ptr(BackendError("22023", "A restatement needs a reason, so nothing was restated.", 400)),
         std::nullopt, QStringLiteral("A restatement needs a reason, so nothing was restated.")},
        {"offline", QJsonValue(),
         std::make_exception_ptr(UserFacingError("Server not reached", "The server could not be reached.")),
         std::nullopt, FleetController::kRestateOffline},
        {"the connection failed", QJsonValue(),
         std::make_exception_ptr(TransportError(TransportError::Kind::socket, "connection refused")), std::nullopt,
         FleetController::kRestateOffline},
        {"anything else", QJsonValue(), std::make_exception_ptr(std::runtime_error("bad gateway")), std::nullopt,
         FleetController::kCouldNotRestate + "bad gateway"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        remote_->calls.clear();
        remote_->callAnswer = k.answer;
        scripted_->callError = k.error;
        // Cleared by hand, because a restatement leaves an earlier message in place when it
        // succeeds, as the end of this test shows.
        c_->error = std::nullopt;
        EXPECT_EQ(await(c_->restate("f-1", "  The 20 figure was agreed.  ", "shift-1")), k.result);
        EXPECT_EQ(c_->error(), k.message);
        EXPECT_FALSE(c_->saving());
        ASSERT_EQ(remote_->calls.size(), 1);
        EXPECT_FALSE(remote_->calls[0].queued) << "a restatement is right only now: never queued";
        EXPECT_TRUE(queue_->waiting.isEmpty());
        EXPECT_EQ(remote_->calls[0].procedure, "restate_machine_factor");
        // The reason is sent without its outer spaces. p_at is now_ in UTC, 10:00 local less two
        // hours; it is set when the call is made, so a copy replayed later would carry an old
        // moment.
        EXPECT_EQ(remote_->calls[0].params,
                  (QJsonObject{{"p_machine_factor_id", "f-1"},
                               {"p_reason", "The 20 figure was agreed."},
                               {"p_shift_id", "shift-1"},
                               {"p_at", "2026-07-14T08:00:00.000Z"}}));
    }
    // A restatement does not clear an earlier message when it succeeds.
    scripted_->callError = nullptr;
    remote_->callAnswer = outcome;
    c_->error = QStringLiteral("earlier");
    EXPECT_TRUE(await(c_->restate("f-1", "why", "shift-1")).has_value());
    EXPECT_EQ(c_->error(), QStringLiteral("earlier"));

    AppRepository::close();
    remote_->calls.clear();
    EXPECT_FALSE(await(c_->restate("f-1", "why", "shift-1")).has_value());
    EXPECT_TRUE(remote_->calls.isEmpty());
    EXPECT_FALSE(c_->saving());
}

TEST_F(FleetControllerTest, TheMomentOfARequestIsWrittenInUtcToTheMillisecond) {
    struct Case {
        Instant at;
        const char* text;
    };
    // Milliseconds take three digits, zeros included; a moment with finer parts is written with
    // six. The local case is 06:12:09 two hours ahead, which is 04:12:09 in UTC.
    const Case cases[] = {
        {Instant::utc(2026, 3, 7, 4, 12, 9).addMSecs(123), "2026-03-07T04:12:09.123Z"},
        {Instant::utc(2026, 3, 7, 4, 12, 9).addMicros(123456), "2026-03-07T04:12:09.123456Z"},
        {Instant::local(2026, 3, 7, 6, 12, 9), "2026-03-07T04:12:09.000Z"},
    };
    for (const Case& k : cases) EXPECT_EQ(restatement::momentText(k.at), k.text);
}

// ---- figures, drafts and navigation ---------------------------------------------------------

TEST_F(FleetControllerTest, EndingAFigureKeepsItsStampsAndEndsItNowInUtc) {
    // Fills the fields an incomplete copy would lose, so that the whole-row comparison below can
    // notice: the stamps, the ids of who wrote it, the material and the notes.
    MachineFactor f = figureRow("f-1", "m-1", 18, {FactorBasis::per_load, true});
    f.materialId = QStringLiteral("seam");
    f.notes = QStringLiteral("weighbridge");
    f.createdAt = Instant::utc(2026, 7, 1, 6);
    f.updatedAt = Instant::utc(2026, 7, 2, 6);
    f.createdBy = QStringLiteral("u-1");
    f.updatedBy = QStringLiteral("u-2");
    serve(QList<MachineFactor>{f});
    loaded();
    const MachineFactor mirrored = c_->factors().first();
    ASSERT_TRUE(await(c_->endFactor(mirrored, QStringLiteral("typed wrong"))));
    const auto rows = sent(tableOf<MachineFactor>());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value("end_date").toString(), "2026-07-14T08:00:00.000Z") << "an instant, in UTC";
    EXPECT_EQ(rows.first().value("end_reason").toString(), "typed wrong");
    MachineFactor expected = f;
    expected.endDate = Instant::utc(2026, 7, 14, 8);
    expected.endReason = QStringLiteral("typed wrong");
    std::optional<MachineFactor> kept = held<MachineFactor>(f.id);
    ASSERT_TRUE(kept.has_value());
    // The mirror gives the row a local key of its own that expected does not have, so the keys are
    // made equal before the rows are compared.
    kept->primaryKey = expected.primaryKey;
    EXPECT_EQ(*kept, expected) << "only the end and its reason change; the stamps stay";
    // endedCopy has to carry the local key over; without it the mirror would take the ended figure
    // for a new row.
    EXPECT_EQ(FleetController::endedCopy(mirrored, "x", Instant::utc(2026, 7, 14, 8)).primaryKey, mirrored.primaryKey);
    EXPECT_EQ(c_->factors().first().endReason, QStringLiteral("typed wrong"));
}

TEST_F(FleetControllerTest, TheDraftIsPrefilledFromTheMachine) {
    // The contractor, load factor, speed empty and BCM a load are left unset, to show that a
    // missing value gives an empty field and not a zero.
    Machine m = machineRow("m-1", "NPIT-AD01");
    m.make = QStringLiteral("Bell");
    m.model = QStringLiteral("B45E");
    m.bucketSizeM3 = 3;
    m.bucketFactor = 0.85;
    m.capacityM3 = 25.5;
    m.yearBuilt = 2019;
    m.hoursAtAcquisition = 1200;
    m.speedLoadedKmh = 22.5;
    m.status = MachineStatus::down;
    m.bcmMethod = BcmMethod::truck_capacity;
    const MachineDraft draft(m);
    struct Case {
        const char* field;
        const TextController& text;
        QString shown;
    };
    // Measures are shown with at least one decimal, so 3 reads "3.0" and 1200 reads "1200.0"; the
    // year is a whole number and stays "2019". The cases hold references into draft, which has to
    // outlive them.
    const Case cases[] = {
        {"fleet number", draft.fleetNo, "NPIT-AD01"}, {"make", draft.make, "Bell"},
        {"model", draft.model, "B45E"},               {"contractor", draft.contractor, ""},
        {"bucket of 3", draft.bucketSize, "3.0"},     {"bucket factor", draft.bucketFactor, "0.85"},
        {"capacity of 25.5", draft.capacity, "25.5"}, {"load factor", draft.loadFactor, ""},
        {"year", draft.year, "2019"},                 {"hours on arrival", draft.hoursOnArrival, "1200.0"},
        {"speed loaded", draft.speedLoaded, "22.5"},  {"speed empty", draft.speedEmpty, ""},
        {"BCM a load", draft.bcmALoad, ""},
    };
    for (const Case& k : cases) EXPECT_EQ(k.text.text(), k.shown) << k.field;
    EXPECT_EQ(draft.siteId, kNorth);
    EXPECT_EQ(draft.machineClass, MachineClass::adt);
    EXPECT_EQ(draft.method, BcmMethod::truck_capacity);
    EXPECT_EQ(draft.status, MachineStatus::down);
    EXPECT_EQ(draft.step, 0);
    EXPECT_FALSE(draft.problem.has_value());

    // A new machine starts as an available excavator, with the site and the method left unset.
    MachineDraft fresh(std::nullopt);
    for (const TextController* t : fresh.fields()) EXPECT_TRUE(t->text().isEmpty());
    EXPECT_EQ(fresh.machineClass, MachineClass::excavator);
    EXPECT_EQ(fresh.status, MachineStatus::available);
    EXPECT_FALSE(fresh.siteId.has_value());
    EXPECT_FALSE(fresh.method.has_value());
    fresh.fleetNo.setText("X");
    bool heard = false;
    // Connected after the text is set and before dispose, so it would hear a change made by the
    // disposal. The field is emptied without the signal, so listeners are not called for a draft
    // that is going away.
    QObject::connect(&fresh.fleetNo, &TextController::textChanged, [&heard] { heard = true; });
    fresh.dispose();
    EXPECT_TRUE(fresh.disposed());
    EXPECT_TRUE(fresh.fleetNo.text().isEmpty());
    EXPECT_FALSE(heard);
}

TEST_F(FleetControllerTest, EditorAndMachinePageGoWhereTheShellSays) {
    const Machine m = machineRow("m-1", "AD01");
    c_->machines = QList<Machine>{m};
    // The second argument says where closeEditor leads: with true it returns to the machine's
    // page, otherwise to the fleet page. The opening below replaces it along with the draft, so
    // the first close ends on fleet.
    c_->openEditor(m, true);
    EXPECT_EQ(shell_->page(), ShellPage::machineEditor);
    ASSERT_NE(c_->draft(), nullptr);
    EXPECT_EQ(c_->draft()->fleetNo.text(), "AD01");
    EXPECT_EQ(c_->editing(), m);
    // The old field may be deleted at once or later, so either a null pointer or an emptied field
    // will do.
    QPointer<TextController> first = &c_->draft()->fleetNo;
    c_->openEditor(std::nullopt);
    EXPECT_TRUE(first.isNull() || first->text().isEmpty()) << "the first draft is disposed of";
    EXPECT_TRUE(c_->draft()->fleetNo.text().isEmpty());
    EXPECT_FALSE(c_->editing().has_value());
    c_->closeEditor();
    EXPECT_EQ(c_->draft(), nullptr);
    EXPECT_EQ(shell_->page(), ShellPage::fleet);

    c_->openDetail(m);
    EXPECT_EQ(c_->viewedId(), "m-1");
    EXPECT_EQ(c_->viewed(), m);
    EXPECT_EQ(shell_->page(), ShellPage::machineDetail);
    c_->openEditor(m, true);
    c_->closeEditor();
    EXPECT_EQ(shell_->page(), ShellPage::machineDetail);
    c_->viewedId = QStringLiteral("m-gone");
    EXPECT_FALSE(c_->viewed().has_value());
}

TEST_F(FleetControllerTest, TheBindingMakesOneControllerAndKeepsIt) {
    Registry registry;
    AuthSetup setup;
    setup.auth = &http_;
    registry.put<AuthService>(std::make_unique<AuthService>(setup));
    FleetController* made = nullptr;
    {
        BindingScope scope(registry);
        // The program's clock, not the computer's, names the day a figure
        // for today is filed for.
        const QDateTime pinned(QDate(2026, 3, 5), QTime(10, 40));
        FleetBinding([pinned] { return pinned; }).dependencies(scope);
        // A blank machine has no site that is held, so its day starts at 6; at 10:40 that gives
        // the pinned date, and not the computer's.
        const Machine nowhere;
        EXPECT_TRUE(registry.isRegistered<FleetController>());
        made = &registry.find<FleetController>();
        EXPECT_TRUE(made->initialised());
        EXPECT_EQ(made->productionDayOf(nowhere), QDate(2026, 3, 5));
        // The second binding carries no clock. It has to leave the registered controller in place,
        // as the equal address shows; a new one would drop the lists and the pinned clock.
        FleetBinding().dependencies(scope);
        EXPECT_EQ(&registry.find<FleetController>(), made);
    }
    registry.clear();
}

}  // namespace
}  // namespace qrd::test::fleet_controller_test
