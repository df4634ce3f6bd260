// Rights per site: every demo role writes each guarded table at its own pit
// and at the other one, and only the holders of the table's right get
// through; the refusals name the right and the site. Then what no right
// allows: rewriting who one is, granting oneself, rows pointing into another
// organisation, captures into a signed shift, and procedures run signed out.
// A private backend, since the writes change what other tests count.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>

#include "devserver/backend_client.h"
#include "support/private_devserver.h"

namespace qrd::test {
namespace {

// The demo's people, by the role they hold (site roles at North Pit, the
// shift supervisor at both pits, the second clerk at South Pit).
const QStringList kPeople{"admin@kestrel.test",      "ceo@kestrel.test",        "coo@kestrel.test",
                          "orgadmin@kestrel.test",   "manager@kestrel.test",    "management@kestrel.test",
                          "production@kestrel.test", "sitesup@kestrel.test",    "engineer@kestrel.test",
                          "shiftsup@kestrel.test",   "clerk@kestrel.test",      "clerk2@kestrel.test"};

// What a pit offers the rows of the table test.
struct Pit {
    QString site, code, shift, approvedShift, pendingShift, excavator, truck, material, line, tank, sheet;
};

class RightsTest : public OwnDevserverTest {
protected:
    static void SetUpTestSuite() { startOwn(kPinnedDemo); }

    Backend be{own_->info};

    QString idOf(const QString& email) {
        for (const auto& a : be.info().accounts)
            if (a.toObject()["email"].toString() == email) return a.toObject()["id"].toString();
        ADD_FAILURE() << "no demo account " << email.toStdString();
        return {};
    }
    QString first(const QString& path, const QString& column = "id") {
        QJsonArray rows = be.get(path, be.token("admin@kestrel.test")).rows();
        EXPECT_FALSE(rows.isEmpty()) << path.toStdString();
        return rows.isEmpty() ? QString() : rows[0].toObject()[column].toString();
    }
    Pit pit(const QString& site, const QString& code) {
        Pit p;
        p.site = site;
        p.code = code;
        p.shift = first("/rest/v1/shifts?select=id&status=eq.in_progress&site_id=eq." + site);
        p.approvedShift = first("/rest/v1/shifts?select=id&status=eq.approved&site_id=eq." + site);
        p.pendingShift = first("/rest/v1/shifts?select=id&status=eq.pending_approval&site_id=eq." + site);
        p.excavator = first("/rest/v1/machines?select=id&class=eq.excavator&site_id=eq." + site);
        p.truck = first("/rest/v1/machines?select=id&class=eq.adt&site_id=eq." + site);
        p.material = first("/rest/v1/materials?select=id&kind=eq.coal&site_id=eq." + site);
        p.line = first("/rest/v1/logsheet_lines?select=id&shift_id=eq." + p.shift);
        p.tank = first("/rest/v1/diesel_tanks?select=id&site_id=eq." + site);
        p.sheet = first("/rest/v1/diesel_sheets?select=id&shift_id=eq." + p.shift);
        return p;
    }
};

// A row of each guarded table at a pit; `n` keeps unique keys apart.
using RowOf = std::function<QJsonObject(const Pit&, int n, const QString& user)>;

QJsonObject at(const Pit& p, QJsonObject row) {
    row["id"] = newId();
    row["org_id"] = kKestrel;
    row["site_id"] = p.site;
    return row;
}

QString day(int n) { return QDate(2031, 1, 1).addDays(n).toString(Qt::ISODate); }

QJsonObject load(const Pit& p, const QString& user, const QString& kind, const QString& shift, const QString& line) {
    return at(p, {{"shift_id", shift}, {"line_id", line}, {"hour_slot", "2026-03-05T06:00:00Z"},
                  {"excavator_id", p.excavator}, {"truck_id", p.truck}, {"material_id", p.material}, {"kind", kind},
                  {"load_number", 1}, {"loads", kind == "correction" ? -1 : 1}, {"factor", 18.0},
                  {"reason", kind == "correction" ? QJsonValue("Miscounted") : QJsonValue()},
                  {"captured_by", user}, {"captured_at", "2026-03-05T06:10:00Z"}});
}

struct Guarded {
    const char* table;
    RowOf row;
    QStringList atNorth;  // who may write it at North Pit
    QStringList atSouth;  // and at South Pit
    const char* right;    // named in the refusal
};

QStringList kCapture{"admin@kestrel.test", "sitesup@kestrel.test", "engineer@kestrel.test", "shiftsup@kestrel.test",
                     "clerk@kestrel.test"};
QStringList kCaptureSouth{"admin@kestrel.test", "shiftsup@kestrel.test", "clerk2@kestrel.test"};
QStringList kSiteManagers{"admin@kestrel.test", "orgadmin@kestrel.test", "manager@kestrel.test"};
QStringList kMasterData = kSiteManagers + QStringList{"sitesup@kestrel.test"};
QStringList kPlanners = kSiteManagers + QStringList{"production@kestrel.test"};

std::vector<Guarded> guardedTables() {
    return {
        {"logsheet_lines",
         [](const Pit& p, int, const QString& u) {
             return at(p, {{"shift_id", p.shift}, {"hour_slot", "2026-03-05T06:00:00Z"}, {"excavator_id", p.excavator},
                           {"truck_id", p.truck}, {"material_id", p.material}, {"factor", 18.0}, {"created_by", u}});
         },
         kCapture, kCaptureSouth, "logsheet.capture"},
        {"production_transactions",
         [](const Pit& p, int, const QString& u) { return load(p, u, "load", p.shift, p.line); }, kCapture,
         kCaptureSouth, "logsheet.capture"},
        {"production_transactions",
         [](const Pit& p, int, const QString& u) { return load(p, u, "correction", p.shift, p.line); },
         kCapture + QStringList{"manager@kestrel.test", "production@kestrel.test"},
         kCaptureSouth + QStringList{"manager@kestrel.test", "production@kestrel.test"},
         "logsheet.capture or logsheet.correct"},
        {"machine_meter_readings",
         [](const Pit& p, int, const QString& u) {
             return at(p, {{"shift_id", p.shift}, {"machine_id", p.truck}, {"kind", "interim"}, {"reading", 1234.5},
                           {"source", "typed"}, {"read_at", "2026-03-05T07:00:00Z"}, {"captured_by", u},
                           {"captured_at", "2026-03-05T07:00:00Z"}});
         },
         kCapture, kCaptureSouth, "logsheet.capture"},
        {"rollovers",
         [](const Pit& p, int, const QString& u) {
             return at(p, {{"shift_id", p.shift}, {"machine_id", p.excavator}, {"opening_hours", 10.0},
                           {"bcm_factor", 300.0}, {"captured_by", u}, {"captured_at", "2026-03-05T07:00:00Z"}});
         },
         kCapture, kCaptureSouth, "logsheet.capture"},
        {"hour_comments",
         [](const Pit& p, int, const QString& u) {
             return at(p, {{"shift_id", p.shift}, {"excavator_id", p.excavator}, {"hour_slot", "2026-03-05T06:00:00Z"},
                           {"comment", "Road wet"}, {"captured_by", u}, {"captured_at", "2026-03-05T06:30:00Z"}});
         },
         kCapture, kCaptureSouth, "logsheet.capture"},
        {"downtime",
         [](const Pit& p, int, const QString& u) {
             return at(p, {{"shift_id", p.shift}, {"machine_id", p.truck}, {"category", "engineering"},
                           {"description", "Flat tyre"}, {"stopped_at", "2026-03-05T06:40:00Z"}, {"captured_by", u},
                           {"captured_at", "2026-03-05T06:41:00Z"}});
         },
         kCapture, kCaptureSouth, "logsheet.capture"},
        {"diesel_sheets",
         [](const Pit& p, int, const QString& u) {
             return at(p, {{"shift_id", p.shift}, {"tank_id", p.tank}, {"captured_by", u}});
         },
         kCapture, kCaptureSouth, "logsheet.capture"},
        {"diesel_movements",
         [](const Pit& p, int, const QString& u) {
             return at(p, {{"shift_id", p.shift}, {"sheet_id", p.sheet}, {"kind", "issue"}, {"to_machine_id", p.truck},
                           {"litres", 300.0}, {"issued_at", "2026-03-05T07:00:00Z"}, {"captured_by", u},
                           {"captured_at", "2026-03-05T07:00:00Z"}});
         },
         kCapture, kCaptureSouth, "logsheet.capture"},
        {"shifts",
         [](const Pit& p, int n, const QString& u) {
             QString d = day(n);
             return at(p, {{"shift_date", d}, {"shift_type", "day"}, {"starts_at", d + "T04:00:00Z"},
                           {"ends_at", d + "T16:00:00Z"}, {"status", "in_progress"}, {"tally_clerk_id", u}});
         },
         {"admin@kestrel.test", "sitesup@kestrel.test", "shiftsup@kestrel.test", "clerk@kestrel.test"},
         {"admin@kestrel.test", "shiftsup@kestrel.test", "clerk2@kestrel.test"}, "shift.open"},
        {"production_plan",
         [](const Pit& p, int n, const QString&) {
             return at(p, {{"material_id", p.material}, {"plan_date", day(n)}, {"planned_bcm", 9000.0}});
         },
         kPlanners + QStringList{"sitesup@kestrel.test", "engineer@kestrel.test", "shiftsup@kestrel.test",
                                 "clerk@kestrel.test"},
         kPlanners + QStringList{"shiftsup@kestrel.test", "clerk2@kestrel.test"},
         "plan.manage, site.manage or logsheet.capture"},
        {"production_plan_target",
         [](const Pit& p, int n, const QString&) {
             return at(p, {{"material_id", p.material}, {"month", QDate(2032, 1, 1).addMonths(n).toString(Qt::ISODate)},
                           {"target_bcm", 300000.0}});
         },
         kPlanners, kPlanners, "plan.manage or site.manage"},
        {"site_factors",
         [](const Pit& p, int n, const QString&) {
             return at(p, {{"period", QDate(2033, 1, 1).addMonths(n).toString(Qt::ISODate)}, {"scheduled_hours", 24.0},
                           {"fatigue_hours", 1.0}, {"other_loss_hours", 2.0}, {"coal_density", 1.45},
                           {"source", "custom"}});
         },
         kSiteManagers, kSiteManagers, "site.manage"},
        {"site_breaks",
         [](const Pit& p, int n, const QString&) {
             return at(p, {{"start_minute", 100 + n}, {"minutes", 15}, {"days", 127}});
         },
         kMasterData, kSiteManagers, "masterdata.manage or site.manage"},
        {"materials",
         [](const Pit& p, int n, const QString&) {
             return at(p, {{"name", "Test material " + QString::number(n)}, {"kind", "waste"}});
         },
         kMasterData, kSiteManagers, "masterdata.manage"},
        {"truck_class_factors",
         [](const Pit& p, int n, const QString&) {
             return at(p, {{"machine_class", "class" + QString::number(n)}, {"material_kind", "coal"}, {"factor", 20.0}});
         },
         kMasterData, kSiteManagers, "masterdata.manage"},
        {"machines",
         [](const Pit& p, int n, const QString&) {
             return at(p, {{"fleet_no", p.code + "-T" + QString::number(n)}, {"class", "adt"}});
         },
         kMasterData, kSiteManagers, "masterdata.manage"},
        {"machine_factors",
         [](const Pit& p, int n, const QString&) {
             QJsonObject row{{"id", newId()}, {"org_id", kKestrel}, {"machine_id", p.truck}, {"material_kind", "waste"},
                             {"basis", "per_load"}, {"factor", 19.5}, {"effective_from", day(400 + n)},
                             {"effective_to", day(400 + n)}};
             return row;
         },
         kMasterData, kSiteManagers, "masterdata.manage"},
        {"operators",
         [](const Pit& p, int n, const QString&) { return at(p, {{"name", "Operator " + QString::number(n)}}); },
         kMasterData + QStringList{"engineer@kestrel.test", "shiftsup@kestrel.test", "clerk@kestrel.test"},
         kSiteManagers + QStringList{"shiftsup@kestrel.test", "clerk2@kestrel.test"},
         "masterdata.manage or logsheet.capture"},
        {"duties",
         [](const Pit& p, int n, const QString&) { return at(p, {{"name", "Duty " + QString::number(n)}}); },
         kMasterData, kSiteManagers, "masterdata.manage or site.manage"},
        {"diesel_tanks",
         [](const Pit& p, int n, const QString&) {
             return at(p, {{"code", "TT" + QString::number(n)}, {"name", "Test tank"}});
         },
         kMasterData, kSiteManagers, "masterdata.manage"},
        {"audit_notes",
         [](const Pit& p, int n, const QString&) {
             return at(p, {{"finding_key", "finding-" + QString::number(n)}, {"note", "Seen"}});
         },
         kPlanners + QStringList{"ceo@kestrel.test", "coo@kestrel.test"},
         kPlanners + QStringList{"ceo@kestrel.test", "coo@kestrel.test"}, "audit.read"},
        {"invites",
         [](const Pit& p, int n, const QString& u) {
             return at(p, {{"email", "new" + QString::number(n) + "@kestrel.test"}, {"role_code", "tally_clerk"},
                           {"invited_by", u}});
         },
         kMasterData, kSiteManagers, "user.invite or user.manage"},
    };
}

TEST_F(RightsTest, EachRoleWritesWhatItsRightsAllowAtEachPit) {
    const Pit north = pit(kNorthPit, "NPIT"), south = pit(kSouthPit, "SPIT");
    int n = 0;
    for (const Guarded& g : guardedTables()) {
        for (const QString& email : kPeople) {
            for (const Pit* p : {&north, &south}) {
                const bool allowed = (p == &north ? g.atNorth : g.atSouth).contains(email);
                QJsonObject row = g.row(*p, ++n, idOf(email));
                Answer a = be.json("POST", QString("/rest/v1/") + g.table, row, be.token(email));
                const std::string what = std::string(g.table) + " by " + email.toStdString() + " at " +
                                         p->code.toStdString() + ": " + a.body.constData();
                Answer stored = be.get(QString("/rest/v1/") + g.table + "?select=id&id=eq." + row["id"].toString(),
                                       be.token("admin@kestrel.test"));
                if (allowed) {
                    EXPECT_EQ(a.status, 201) << what;
                    EXPECT_EQ(stored.rows().size(), 1) << what;
                } else {
                    EXPECT_EQ(a.status, 403) << what;
                    EXPECT_EQ(a.code(), "42501") << what;
                    EXPECT_EQ(a.json().toObject()["message"].toString(),
                              QString("Not allowed: this needs %1 at %2.").arg(g.right, p->code))
                        << what;
                    EXPECT_EQ(stored.rows().size(), 0) << what;
                }
            }
        }
    }
}

TEST_F(RightsTest, PeopleAndGrantsAreManagedWithinTheRules) {
    const QString invited = idOf("invited@kestrel.test");
    struct Case {
        const char* who;
        const char* table;
        QJsonObject row;
        int status;
    } cases[] = {
        // The clerk cannot make themselves super admin, nor anyone anything.
        {"clerk@kestrel.test", "user_roles",
         {{"org_id", kKestrel}, {"user_id", idOf("clerk@kestrel.test")}, {"role_code", "super_admin"}}, 403},
        {"clerk@kestrel.test", "user_roles",
         {{"org_id", kKestrel}, {"user_id", invited}, {"role_code", "tally_clerk"}, {"site_id", kNorthPit}}, 403},
        // A user-manager grants others, never themselves, nothing above their rank.
        {"manager@kestrel.test", "user_roles",
         {{"org_id", kKestrel}, {"user_id", idOf("manager@kestrel.test")}, {"role_code", "super_admin"}}, 403},
        {"orgadmin@kestrel.test", "user_roles",
         {{"org_id", kKestrel}, {"user_id", invited}, {"role_code", "super_admin"}}, 403},
        {"orgadmin@kestrel.test", "user_roles",
         {{"org_id", kKestrel}, {"user_id", idOf("ceo@kestrel.test")}, {"role_code", "management"}}, 403},
        {"manager@kestrel.test", "user_roles",
         {{"org_id", kKestrel}, {"user_id", invited}, {"role_code", "tally_clerk"}, {"site_id", kSouthPit}}, 201},
        {"manager@kestrel.test", "user_permissions",
         {{"org_id", kKestrel}, {"user_id", invited}, {"site_id", kSouthPit}, {"permission_code", "report.read"}}, 201},
        // ... and only permissions they hold there.
        {"manager@kestrel.test", "user_permissions",
         {{"org_id", kKestrel}, {"user_id", invited}, {"site_id", kSouthPit}, {"permission_code", "logsheet.capture"}},
         403},
        {"manager@kestrel.test", "user_sites", {{"user_id", invited}, {"site_id", kSouthPit}}, 201},
        {"clerk@kestrel.test", "user_sites", {{"user_id", invited}, {"site_id", kNorthPit}}, 403},
        // Nobody grants to another organisation's people.
        {"manager@kestrel.test", "user_roles",
         {{"org_id", kKestrel}, {"user_id", idOf("clerk@basalt.test")}, {"role_code", "tally_clerk"},
          {"site_id", kNorthPit}},
         403},
    };
    for (const Case& c : cases) {
        QJsonObject row = c.row;
        row["id"] = newId();
        Answer a = be.json("POST", QString("/rest/v1/") + c.table, row, be.token(c.who));
        EXPECT_EQ(a.status, c.status) << c.table << " by " << c.who << ": " << a.body.constData();
        if (c.status == 403) {
            EXPECT_EQ(a.code(), "42501") << a.body.constData();
        }
        EXPECT_EQ(be.get(QString("/rest/v1/") + c.table + "?id=eq." + row["id"].toString(), be.token("admin@kestrel.test"))
                      .rows()
                      .size(),
                  c.status == 201 ? 1 : 0)
            << c.table << " by " << c.who;
    }
    // A grant the rules forbid to take away is kept: the delete deletes nothing.
    QString clerkRole = first("/rest/v1/user_roles?select=id&user_id=eq." + idOf("clerk@kestrel.test"));
    for (const char* who : {"clerk@kestrel.test", "clerk2@kestrel.test", "sitesup@kestrel.test"}) {
        Answer del = be.json("DELETE", "/rest/v1/user_roles?id=eq." + clerkRole, QJsonValue(), be.token(who),
                             {{"Prefer", "return=representation"}});
        EXPECT_EQ(del.rows().size(), 0) << who;
    }
    EXPECT_FALSE(first("/rest/v1/user_roles?select=id&id=eq." + clerkRole).isEmpty());
}

TEST_F(RightsTest, NoOneRewritesWhoTheyAre) {
    struct Case {
        const char* who;
        const char* person;
        QJsonObject change;
        bool changes;  // the row takes the change
    } cases[] = {
        {"clerk@kestrel.test", "clerk@kestrel.test", {{"org_id", kBasalt}}, false},
        {"clerk@kestrel.test", "clerk@kestrel.test", {{"email", "boss@kestrel.test"}}, false},
        {"clerk@kestrel.test", "clerk@kestrel.test", {{"status", "disabled"}}, false},
        {"clerk@kestrel.test", "clerk@kestrel.test", {{"must_change_password", true}}, false},
        {"manager@kestrel.test", "manager@kestrel.test", {{"status", "suspended"}}, false},
        {"clerk@kestrel.test", "clerk2@kestrel.test", {{"status", "suspended"}}, false},
        {"manager@basalt.test", "clerk2@kestrel.test", {{"status", "suspended"}}, false},
        {"manager@kestrel.test", "clerk2@kestrel.test", {{"org_id", kBasalt}}, false},
        {"orgadmin@kestrel.test", "ceo@kestrel.test", {{"status", "suspended"}}, false},
        // What may change: one's own name, another's status by a user-manager.
        {"clerk@kestrel.test", "clerk@kestrel.test", {{"phone", "+27 82 555 0101"}}, true},
        // Once a new password is chosen, the program clears the mark.
        {"newstarter@kestrel.test", "newstarter@kestrel.test", {{"must_change_password", false}}, true},
        {"manager@kestrel.test", "clerk2@kestrel.test", {{"status", "suspended"}}, true},
        {"manager@kestrel.test", "clerk2@kestrel.test", {{"status", "active"}}, true},
    };
    for (const Case& c : cases) {
        const QString path = "/rest/v1/users?id=eq." + idOf(c.person);
        const QString key = c.change.keys().first();
        QJsonValue before = be.get(path, be.token("admin@kestrel.test")).rows()[0].toObject()[key];
        Answer a = be.json("PATCH", path, c.change, be.token(c.who), {{"Prefer", "return=representation"}});
        QJsonValue after = be.get(path, be.token("admin@kestrel.test")).rows()[0].toObject()[key];
        const std::string what = std::string(c.who) + " sets " + key.toStdString() + " of " + c.person + ": " +
                                 a.body.constData();
        if (c.changes) {
            EXPECT_EQ(a.status, 200) << what;
            EXPECT_EQ(after, c.change[key]) << what;
        } else {
            EXPECT_TRUE(a.status == 403 || (a.status == 200 && a.rows().isEmpty())) << what;
            EXPECT_EQ(after, before) << what;
        }
    }
}

TEST_F(RightsTest, RowsPointingIntoAnotherOrganisationAreRefused) {
    const Pit north = pit(kNorthPit, "NPIT");
    QByteArray basaltManager = be.token("manager@basalt.test");
    QString basaltMachine = be.get("/rest/v1/machines?select=id&limit=1", basaltManager).rows()[0].toObject()["id"].toString();
    QString basaltShift = be.get("/rest/v1/shifts?select=id&limit=1", basaltManager).rows()[0].toObject()["id"].toString();
    QString clerk = idOf("clerk@kestrel.test");
    auto comment = [&](const QString& shift, const QString& machine) {
        return at(north, {{"shift_id", shift}, {"excavator_id", machine}, {"hour_slot", "2026-03-05T06:00:00Z"},
                          {"comment", "x"}, {"captured_by", clerk}, {"captured_at", "2026-03-05T06:30:00Z"}});
    };
    struct Case {
        const char* who;
        const char* table;
        QJsonObject row;
        int status;
    } cases[] = {
        {"clerk@kestrel.test", "hour_comments", comment(north.shift, basaltMachine), 403},
        {"clerk@kestrel.test", "hour_comments", comment(basaltShift, north.excavator), 403},
        {"clerk@kestrel.test", "hour_comments", comment(north.shift, north.excavator), 201},
        {"shiftsup@kestrel.test", "shift_assignments",
         {{"shift_id", north.shift}, {"user_id", idOf("clerk@basalt.test")}, {"role_code", "tally_clerk"}}, 403},
        {"shiftsup@kestrel.test", "shift_assignments",
         {{"shift_id", north.shift}, {"user_id", idOf("newstarter@kestrel.test")}, {"role_code", "tally_clerk"}}, 201},
        {"engineer@kestrel.test", "shift_assignments",
         {{"shift_id", north.shift}, {"user_id", idOf("clerk2@kestrel.test")}, {"role_code", "tally_clerk"}}, 403},
        // A Basalt clerk writes no Kestrel row, and reads none.
        {"clerk@basalt.test", "hour_comments", comment(north.shift, north.excavator), 403},
    };
    for (const Case& c : cases) {
        QJsonObject row = c.row;
        row["id"] = newId();
        Answer a = be.json("POST", QString("/rest/v1/") + c.table, row, be.token(c.who));
        EXPECT_EQ(a.status, c.status) << c.table << " by " << c.who << ": " << a.body.constData();
        if (c.status == 403) {
            EXPECT_EQ(a.code(), "42501") << a.body.constData();
        }
    }
    QByteArray basaltClerk = be.token("clerk@basalt.test");
    for (const char* table : {"sites", "shifts", "machines", "logsheet_lines", "production_transactions", "users",
                              "user_roles", "diesel_sheets", "downtime"}) {
        Answer a = be.get(QString("/rest/v1/") + table + "?select=*", basaltClerk);
        ASSERT_EQ(a.status, 200) << table;
        for (const auto& r : a.rows())
            EXPECT_NE(r.toObject()["org_id"].toString(), kKestrel) << table << " shows a Kestrel row to Basalt";
    }
    Answer taken = be.json("PATCH", "/rest/v1/machines?id=eq." + north.excavator, QJsonObject{{"notes", "taken"}},
                           be.token("manager@basalt.test"), {{"Prefer", "return=representation"}});
    EXPECT_EQ(taken.rows().size(), 0);
}

TEST_F(RightsTest, ASignedShiftTakesNoMoreCaptures) {
    const Pit north = pit(kNorthPit, "NPIT");
    const QString signedText = "This shift is signed; nothing more can be captured into it.";
    auto lineIn = [&](const QString& shift) { return first("/rest/v1/logsheet_lines?select=id&shift_id=eq." + shift); };
    auto reading = [&](const QString& shift, const QString& kind, const QString& user) {
        return at(north, {{"shift_id", shift}, {"machine_id", north.truck}, {"kind", kind}, {"reading", 9999.0},
                          {"source", "typed"}, {"read_at", "2026-03-05T03:55:00Z"}, {"captured_by", user},
                          {"captured_at", "2026-03-05T03:56:00Z"}});
    };
    const QString clerk = idOf("clerk@kestrel.test"), sitesup = idOf("sitesup@kestrel.test");
    struct Case {
        const char* who;
        const char* table;
        QJsonObject row;
        int status;
    } cases[] = {
        {"clerk@kestrel.test", "production_transactions",
         load(north, clerk, "load", north.approvedShift, lineIn(north.approvedShift)), 403},
        {"sitesup@kestrel.test", "production_transactions",
         load(north, sitesup, "load", north.approvedShift, lineIn(north.approvedShift)), 403},
        {"clerk@kestrel.test", "production_transactions",
         load(north, clerk, "load", north.pendingShift, lineIn(north.pendingShift)), 403},
        {"sitesup@kestrel.test", "production_transactions",
         load(north, sitesup, "load", north.pendingShift, lineIn(north.pendingShift)), 201},
        // A capturer still reads a missing closing while the shift waits for approval.
        {"clerk@kestrel.test", "machine_meter_readings", reading(north.pendingShift, "closing", clerk), 201},
        {"clerk@kestrel.test", "machine_meter_readings", reading(north.pendingShift, "interim", clerk), 403},
        {"clerk@kestrel.test", "machine_meter_readings", reading(north.approvedShift, "closing", clerk), 403},
    };
    for (const Case& c : cases) {
        Answer a = be.json("POST", QString("/rest/v1/") + c.table, c.row, be.token(c.who));
        EXPECT_EQ(a.status, c.status) << c.table << " by " << c.who << ": " << a.body.constData();
        if (c.status == 403) {
            EXPECT_EQ(a.json().toObject()["message"].toString(), signedText);
        }
    }
    // Ending an hour of a signed shift is a capture too.
    QJsonObject line = be.get("/rest/v1/logsheet_lines?shift_id=eq." + north.approvedShift + "&limit=1",
                              be.token("clerk@kestrel.test")).rows()[0].toObject();
    Answer ended = be.json("POST", "/rest/v1/rpc/end_machine_hour",
                           QJsonObject{{"p_shift_id", line["shift_id"]}, {"p_machine_id", line["excavator_id"]},
                                       {"p_hour_slot", line["hour_slot"]}, {"p_reason", "Wrong unit"},
                                       {"p_ended_at", "2026-03-05T08:00:00Z"}, {"p_excavator_id", ""}},
                           be.token("clerk@kestrel.test"));
    EXPECT_EQ(ended.status, 403) << ended.body.constData();
    EXPECT_EQ(ended.json().toObject()["message"].toString(), signedText);

    // Sending up is the clerk's, signing off the approver's.
    const QString path = "/rest/v1/shifts?id=eq." + north.shift;
    Answer approve = be.json("PATCH", path, QJsonObject{{"status", "approved"}}, be.token("clerk@kestrel.test"));
    EXPECT_EQ(approve.status, 403) << approve.body.constData();
    EXPECT_EQ(approve.json().toObject()["message"].toString(), "Not allowed: this needs logsheet.approve at NPIT.");
    EXPECT_EQ(be.json("PATCH", path, QJsonObject{{"status", "pending_approval"}}, be.token("clerk@kestrel.test")).status,
              204);
    EXPECT_EQ(be.json("PATCH", path, QJsonObject{{"status", "in_progress"}}, be.token("clerk@kestrel.test")).status, 403);
    EXPECT_EQ(be.json("PATCH", path, QJsonObject{{"status", "approved"}}, be.token("sitesup@kestrel.test")).status, 204);
    EXPECT_EQ(first(path + "&select=status", "status"), "approved");
}

TEST_F(RightsTest, ASignedOutCallerRunsNoProcedure) {
    const QDir rpc(be.info().sqlDir + "/rpc");
    const QStringList procedures = rpc.entryList({"*.sql"}, QDir::Files);
    ASSERT_FALSE(procedures.isEmpty()) << be.info().sqlDir.toStdString();
    static const QRegularExpression parameter("\\b(p_[a-z0-9_]+)\\b");
    for (const QString& file : procedures) {
        const QString name = QFileInfo(file).completeBaseName();
        // Every parameter, as null: the call reaches the database, which
        // refuses to run the procedure for anon at all.
        QFile f(rpc.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        const QString head = text.left(text.indexOf("returns"));
        QJsonObject args;
        for (const auto& m : parameter.globalMatch(head)) args.insert(m.captured(1), QJsonValue());
        Answer a = be.json("POST", "/rest/v1/rpc/" + name, args, {});
        EXPECT_EQ(a.status, 401) << name.toStdString() << ": " << a.body.constData();
        EXPECT_TRUE(a.json().toObject()["message"].toString().startsWith("permission denied for function"))
            << name.toStdString() << ": " << a.body.constData();
    }
}

}  // namespace
}  // namespace qrd::test
