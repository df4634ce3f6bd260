// Rights per site: every demo role writes each guarded table at its own pit
// and at the other one, and only the holders of the table's right get
// through; the refusals name the right and the site. Then what no right
// allows: rewriting who one is, granting oneself, rows pointing into another
// organisation, captures into a signed shift, and procedures run signed out.
// Then a table per rule that holds beside the rights (references at the row's
// site, signed diesel sheets, a missing closing reading, captures never
// deleted, invitations by rank, the default site): each refusal stands beside
// an allowed request of the same shape, and a digest of every row shows that
// a refused one changed nothing. A private backend, since the writes change
// what other tests count.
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
    // All ids except code, the short name that the refusals print. The shifts stand for the three
    // stages the rules tell apart: running, sent up and approved. Line and sheet belong to the
    // running shift.
    QString site, code, shift, approvedShift, pendingShift, excavator, truck, material, line, tank, sheet;
};

// The tests share one backend and write to it, so a test sees what earlier ones left unless it
// calls freshMine first. Helpers read as the admin account, which keeps a caller's narrower view
// from being mistaken for a missing row.
class RightsTest : public OwnDevserverTest {
protected:
    static void SetUpTestSuite() { startOwn(kPinnedDemo); }

    // The fixture is built anew for each test, after SetUpTestSuite has started the backend, so
    // own_ is set by the time this reads it.
    Backend be{own_->info};

    // Taken from the account list the backend hands out at its start, so no request is made and no
    // right is needed.
    QString idOf(const QString& email) {
        for (const auto& a : be.info().accounts)
            if (a.toObject()["email"].toString() == email) return a.toObject()["id"].toString();
        // An unknown address fails the test but does not stop it; the empty id returned goes on
        // into the request.
        ADD_FAILURE() << "no demo account " << email.toStdString();
        return {};
    }
    // Returns one column of the first row that the path selects. The column must be in the path's
    // select list, and where several rows match, any of them has to do, since the callers ask for
    // no order.
    QString first(const QString& path, const QString& column = "id") {
        QJsonArray rows = be.get(path, be.token("admin@kestrel.test")).rows();
        EXPECT_FALSE(rows.isEmpty()) << path.toStdString();
        return rows.isEmpty() ? QString() : rows[0].toObject()[column].toString();
    }
    // Gathers one row of each kind at the site. Call it after freshMine, not before: the ids
    // describe the mine at that moment, and a shift found running may be signed by the end of a
    // test.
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
        // Hangs on the shift found above, so the shift has to be looked up first; the diesel sheet
        // below does the same.
        p.line = first("/rest/v1/logsheet_lines?select=id&shift_id=eq." + p.shift);
        p.tank = first("/rest/v1/diesel_tanks?select=id&site_id=eq." + site);
        p.sheet = first("/rest/v1/diesel_sheets?select=id&shift_id=eq." + p.shift);
        return p;
    }

    // Every row of every table, as one digest.
    QByteArray digest() {
        // The value is only ever compared with another digest of the same run, to tell whether
        // anything in the database moved.
        Answer dump = be.admin("GET", "/dump?digest", {}, 60000);
        EXPECT_EQ(dump.status, 200) << dump.body.constData();
        return dump.json().toObject()["digest"].toString().toUtf8();
    }
    // The demo mine as it started: the rule tables do not lean on what the
    // tests before them wrote.
    void freshMine() { ASSERT_EQ(be.admin("POST", "/reset", {}, 30000).status, 204); }

    // One request of a rule's table, and its refusal's sentence (empty:
    // allowed). An upsert is a POST on the row's id that merges, as the
    // program's queue sends its writes.
    struct Try {
        // Shown in failure messages, together with the caller.
        const char* what;
        const char* who;
        QByteArray method;
        QString path;
        // A single JSON value and not an object, so that a DELETE can pass null.
        QJsonValue body;
        // Compared word for word, which ties each case to the rule it is meant to hit: a request
        // refused for some other reason fails the test.
        QString refusal;
        // When set, method is ignored: the request is a POST with on_conflict=id.
        bool upsert = false;
    };
    // Sends each in turn: a refusal answers 403 (42501) with its sentence and
    // changes no row; an allowed one answers 2xx, touches a row and changes
    // the digest.
    void runRules(const std::vector<Try>& table) {
        // Fetches the callers' tokens before the first digest, so that anything a sign-in writes
        // is not taken for the work of a request.
        for (const Try& t : table) be.token(t.who);
        QByteArray before = digest();
        for (const Try& t : table) {
            // Both forms ask for the representation, because the check below reads from the
            // returned rows whether the request touched any.
            Answer a = t.upsert ? be.json("POST", t.path + "?on_conflict=id", t.body, be.token(t.who),
                                          {{"Prefer", "resolution=merge-duplicates,return=representation"}})
                                : be.json(t.method, t.path, t.body, be.token(t.who), {{"Prefer", "return=representation"}});
            const QByteArray after = digest();
            const std::string what = std::string(t.what) + " (" + t.who + "): " + a.body.left(300).constData();
            if (t.refusal.isEmpty()) {
                EXPECT_GE(a.status, 200) << what;
                EXPECT_LT(a.status, 300) << what;
                // A procedure answers with its own result and not with the rows it wrote, so only
                // table requests are held to this.
                if (!t.path.contains("/rpc/")) {
                    EXPECT_FALSE(a.rows().isEmpty()) << what;
                }
                // A write that sets a column to the value it already has also returns its row. The
                // digest tells such a write from a real one, so an allowed case has to change
                // something.
                EXPECT_NE(after, before) << what << ": nothing changed";
            } else {
                EXPECT_EQ(a.status, 403) << what;
                EXPECT_EQ(a.code(), "42501") << what;
                EXPECT_EQ(a.json().toObject()["message"].toString(), t.refusal) << what;
                // The status alone would not show a write that was refused only after part of it
                // had been kept.
                EXPECT_EQ(after, before) << what << ": a refused request changed rows";
            }
            // Each case is judged against the state the one before left, so a later entry may
            // build on an earlier one, and the order of a table matters.
            before = after;
        }
    }
};

// A row of each guarded table at a pit; `n` keeps unique keys apart.
using RowOf = std::function<QJsonObject(const Pit&, int n, const QString& user)>;

// Fills in the columns that the guarded tables have in common, replacing them if the caller set
// them. Every call draws a new id, so a row that is needed again must be kept in a variable and
// not built a second time.
QJsonObject at(const Pit& p, QJsonObject row) {
    row["id"] = newId();
    row["org_id"] = kKestrel;
    row["site_id"] = p.site;
    return row;
}

// Counts days from the start of 2031, years past the demo's March 2026, so the dates do not meet
// the demo's own: day(0) is 2031-01-01 and day(31) is 2031-02-01.
QString day(int n) { return QDate(2031, 1, 1).addDays(n).toString(Qt::ISODate); }

// Builds a production transaction of one load. The kind "correction" takes the load off again with
// -1 and gives a reason; any other kind adds one and sends null for the reason. Shift and line are
// passed apart from the pit so that a test can aim at a signed shift or a foreign line.
QJsonObject load(const Pit& p, const QString& user, const QString& kind, const QString& shift, const QString& line) {
    return at(p, {{"shift_id", shift}, {"line_id", line}, {"hour_slot", "2026-03-05T06:00:00Z"},
                  {"excavator_id", p.excavator}, {"truck_id", p.truck}, {"material_id", p.material}, {"kind", kind},
                  {"load_number", 1}, {"loads", kind == "correction" ? -1 : 1}, {"factor", 18.0},
                  {"reason", kind == "correction" ? QJsonValue("Miscounted") : QJsonValue()},
                  {"captured_by", user}, {"captured_at", "2026-03-05T06:10:00Z"}});
}

// One way of writing one table. A table may have several entries when its rows fall under
// different rights, as production_transactions has for loads and for corrections.
struct Guarded {
    const char* table;
    // A function and not a finished row, since each request needs its own id, its own n and the
    // writer's id.
    RowOf row;
    QStringList atNorth;  // who may write it at North Pit
    QStringList atSouth;  // and at South Pit
    // Goes into the expected sentence as it stands, so where one of several rights is enough, the
    // text lists them in the order the refusal does.
    const char* right;    // named in the refusal
};

// Those who may capture at North Pit. The site supervisor, the engineer and the first clerk hold
// their roles there only, so the list for South Pit lacks them.
QStringList kCapture{"admin@kestrel.test", "sitesup@kestrel.test", "engineer@kestrel.test", "shiftsup@kestrel.test",
                     "clerk@kestrel.test"};
// The shift supervisor works at both pits and so stands in both lists; the second clerk replaces
// the first.
QStringList kCaptureSouth{"admin@kestrel.test", "shiftsup@kestrel.test", "clerk2@kestrel.test"};
// These hold their roles across the organisation, which is why the same list serves both pits.
QStringList kSiteManagers{"admin@kestrel.test", "orgadmin@kestrel.test", "manager@kestrel.test"};
// Used for North Pit only: the site supervisor adds their right there, while South Pit falls back
// to kSiteManagers. It is built from the list above, so it has to stay below it in this file,
// since globals of one file are set up in the order they are written.
QStringList kMasterData = kSiteManagers + QStringList{"sitesup@kestrel.test"};
QStringList kPlanners = kSiteManagers + QStringList{"production@kestrel.test"};

// Every row here must be valid apart from the writer's right: its references belong to the pit it
// is written at, and its unique values come from n. Otherwise a refusal could come from another
// rule and the test of rights would fail, or pass, for the wrong reason.
std::vector<Guarded> guardedTables() {
    return {
        {"logsheet_lines",
         [](const Pit& p, int, const QString& u) {
             // The shift, both machines and the material come from the same pit, so the rule on
             // references to another site stays out of play.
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
             // An interim reading can be filed again and again for one truck and shift, which this
             // table needs: each allowed person files one for the same truck.
             return at(p, {{"shift_id", p.shift}, {"machine_id", p.truck}, {"kind", "interim"}, {"reading", 1234.5},
                           {"source", "typed"}, {"read_at", "2026-03-05T07:00:00Z"}, {"captured_by", u},
                           {"captured_at", "2026-03-05T07:00:00Z"}});
         },
         kCapture, kCaptureSouth, "logsheet.capture"},
        {"rollovers",
         [](const Pit& p, int, const QString& u) {
             // Only the opening hours are sent. The closing hours may follow later, which
             // ClosingReadingsOfAShiftSentUp tries out.
             return at(p, {{"shift_id", p.shift}, {"machine_id", p.excavator}, {"opening_hours", 10.0},
                           {"bcm_factor", 300.0}, {"captured_by", u}, {"captured_at", "2026-03-05T07:00:00Z"}});
         },
         kCapture, kCaptureSouth, "logsheet.capture"},
        {"hour_comments",
         [](const Pit& p, int, const QString& u) {
             // All writers comment on the same excavator and hour, and each of these comments is
             // kept as a row of its own.
             return at(p, {{"shift_id", p.shift}, {"excavator_id", p.excavator}, {"hour_slot", "2026-03-05T06:00:00Z"},
                           {"comment", "Road wet"}, {"captured_by", u}, {"captured_at", "2026-03-05T06:30:00Z"}});
         },
         kCapture, kCaptureSouth, "logsheet.capture"},
        {"downtime",
         [](const Pit& p, int, const QString& u) {
             // No end of the stop is sent: the row stands for a machine that is still down.
             return at(p, {{"shift_id", p.shift}, {"machine_id", p.truck}, {"category", "engineering"},
                           {"description", "Flat tyre"}, {"stopped_at", "2026-03-05T06:40:00Z"}, {"captured_by", u},
                           {"captured_at", "2026-03-05T06:41:00Z"}});
         },
         kCapture, kCaptureSouth, "logsheet.capture"},
        {"diesel_sheets",
         [](const Pit& p, int, const QString& u) {
             // The sheet starts unsigned, with no signature sent, so the rule that locks a signed
             // sheet does not come into it.
             return at(p, {{"shift_id", p.shift}, {"tank_id", p.tank}, {"captured_by", u}});
         },
         kCapture, kCaptureSouth, "logsheet.capture"},
        {"diesel_movements",
         [](const Pit& p, int, const QString& u) {
             // The fill goes on the running shift's sheet, which nobody in this test signs; on a
             // signed one it would be refused whatever the writer's right.
             return at(p, {{"shift_id", p.shift}, {"sheet_id", p.sheet}, {"kind", "issue"}, {"to_machine_id", p.truck},
                           {"litres", 300.0}, {"issued_at", "2026-03-05T07:00:00Z"}, {"captured_by", u},
                           {"captured_at", "2026-03-05T07:00:00Z"}});
         },
         kCapture, kCaptureSouth, "logsheet.capture"},
        {"shifts",
         [](const Pit& p, int n, const QString& u) {
             // A date of its own for each request keeps the day shifts of a pit apart. The
             // engineer is left out of the lists below although they capture: opening a shift is a
             // right of its own.
             QString d = day(n);
             return at(p, {{"shift_date", d}, {"shift_type", "day"}, {"starts_at", d + "T04:00:00Z"},
                           {"ends_at", d + "T16:00:00Z"}, {"status", "in_progress"}, {"tally_clerk_id", u}});
         },
         {"admin@kestrel.test", "sitesup@kestrel.test", "shiftsup@kestrel.test", "clerk@kestrel.test"},
         {"admin@kestrel.test", "shiftsup@kestrel.test", "clerk2@kestrel.test"}, "shift.open"},
        {"production_plan",
         [](const Pit& p, int n, const QString&) {
             // Any one of three rights is enough here, so the planners and those who capture are
             // both allowed.
             return at(p, {{"material_id", p.material}, {"plan_date", day(n)}, {"planned_bcm", 9000.0}});
         },
         kPlanners + QStringList{"sitesup@kestrel.test", "engineer@kestrel.test", "shiftsup@kestrel.test",
                                 "clerk@kestrel.test"},
         kPlanners + QStringList{"shiftsup@kestrel.test", "clerk2@kestrel.test"},
         "plan.manage, site.manage or logsheet.capture"},
        {"production_plan_target",
         [](const Pit& p, int n, const QString&) {
             // Adding months to a first of January gives the first of a month for every n: n = 13
             // gives 2033-02-01.
             return at(p, {{"material_id", p.material}, {"month", QDate(2032, 1, 1).addMonths(n).toString(Qt::ISODate)},
                           {"target_bcm", 300000.0}});
         },
         kPlanners, kPlanners, "plan.manage or site.manage"},
        {"site_factors",
         [](const Pit& p, int n, const QString&) {
             // One row for each month, counted from 2033 in the same way as the monthly targets,
             // so no two requests name the same period of a pit.
             return at(p, {{"period", QDate(2033, 1, 1).addMonths(n).toString(Qt::ISODate)}, {"scheduled_hours", 24.0},
                           {"fatigue_hours", 1.0}, {"other_loss_hours", 2.0}, {"coal_density", 1.45},
                           {"source", "custom"}});
         },
         kSiteManagers, kSiteManagers, "site.manage"},
        {"site_breaks",
         [](const Pit& p, int n, const QString&) {
             // The minute grows with n but has to stay within a day's 1440. This is the fourteenth
             // entry and each entry makes 24 requests, so n runs from 313 to 336 and the minute
             // from 413 to 436; an entry placed earlier in the list moves it by 24.
             return at(p, {{"start_minute", 100 + n}, {"minutes", 15}, {"days", 127}});
         },
         kMasterData, kSiteManagers, "masterdata.manage or site.manage"},
        {"materials",
         [](const Pit& p, int n, const QString&) {
             // The name carries n, so the allowed writers do not file the same material twice.
             return at(p, {{"name", "Test material " + QString::number(n)}, {"kind", "waste"}});
         },
         kMasterData, kSiteManagers, "masterdata.manage"},
        {"truck_class_factors",
         [](const Pit& p, int n, const QString&) {
             // The machine class is made up for each request, so a row never meets a factor that
             // the demo already has for a real class.
             return at(p, {{"machine_class", "class" + QString::number(n)}, {"material_kind", "coal"}, {"factor", 20.0}});
         },
         kMasterData, kSiteManagers, "masterdata.manage"},
        {"machines",
         [](const Pit& p, int n, const QString&) {
             // The fleet number starts with the pit's code, as the demo's do, and the "-T" with n
             // keeps it apart from theirs.
             return at(p, {{"fleet_no", p.code + "-T" + QString::number(n)}, {"class", "adt"}});
         },
         kMasterData, kSiteManagers, "masterdata.manage"},
        {"machine_factors",
         [](const Pit& p, int n, const QString&) {
             // Built without at(), which would add a site_id: a machine factor names only its
             // machine, and the pit in the refusal is that machine's. Each factor holds for a
             // single day of its own, counted from day(400), 2032-02-05, so that no two periods of
             // the truck overlap.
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
             // The code carries n because the same pit gets a tank from each of several people.
             return at(p, {{"code", "TT" + QString::number(n)}, {"name", "Test tank"}});
         },
         kMasterData, kSiteManagers, "masterdata.manage"},
        {"audit_notes",
         [](const Pit& p, int n, const QString&) {
             // The right to read the audit is also the one needed to leave a note on it, so the
             // two executives, who may not plan, are allowed here as well.
             return at(p, {{"finding_key", "finding-" + QString::number(n)}, {"note", "Seen"}});
         },
         kPlanners + QStringList{"ceo@kestrel.test", "coo@kestrel.test"},
         kPlanners + QStringList{"ceo@kestrel.test", "coo@kestrel.test"}, "audit.read"},
        {"invites",
         [](const Pit& p, int n, const QString& u) {
             // The lowest role is offered to an address nobody has, so neither the rule on rank
             // nor the one on people who outrank the inviter can be what refuses it.
             return at(p, {{"email", "new" + QString::number(n) + "@kestrel.test"}, {"role_code", "tally_clerk"},
                           {"invited_by", u}});
         },
         kMasterData, kSiteManagers, "user.invite or user.manage"},
    };
}

// Runs every entry for each of the 12 people at both pits: 23 entries make 552 requests. A person
// missing from a list is tested as much as one named in it, so adding someone to kPeople means
// deciding for each list whether they belong there.
TEST_F(RightsTest, EachRoleWritesWhatItsRightsAllowAtEachPit) {
    const Pit north = pit(kNorthPit, "NPIT"), south = pit(kSouthPit, "SPIT");
    int n = 0;
    for (const Guarded& g : guardedTables()) {
        for (const QString& email : kPeople) {
            for (const Pit* p : {&north, &south}) {
                const bool allowed = (p == &north ? g.atNorth : g.atSouth).contains(email);
                // n rises with every request, refused ones too, so a value is not used twice even
                // across the tables.
                QJsonObject row = g.row(*p, ++n, idOf(email));
                Answer a = be.json("POST", QString("/rest/v1/") + g.table, row, be.token(email));
                const std::string what = std::string(g.table) + " by " + email.toStdString() + " at " +
                                         p->code.toStdString() + ": " + a.body.constData();
                // Read back as the admin, since the writer may not be allowed to see the row. It
                // shows that a 403 left nothing behind and that a 201 stored the row under the id
                // sent.
                Answer stored = be.get(QString("/rest/v1/") + g.table + "?select=id&id=eq." + row["id"].toString(),
                                       be.token("admin@kestrel.test"));
                if (allowed) {
                    EXPECT_EQ(a.status, 201) << what;
                    EXPECT_EQ(stored.rows().size(), 1) << what;
                } else {
                    EXPECT_EQ(a.status, 403) << what;
                    EXPECT_EQ(a.code(), "42501") << what;
                    // For the shifts entry at South Pit this reads "Not allowed: this needs
                    // shift.open at SPIT."
                    EXPECT_EQ(a.json().toObject()["message"].toString(),
                              QString("Not allowed: this needs %1 at %2.").arg(g.right, p->code))
                        << what;
                    EXPECT_EQ(stored.rows().size(), 0) << what;
                }
            }
        }
    }
}

// Grants are judged by who gives, who receives, what is given and where. Refused and allowed cases
// differ in one of these at a time, for instance the same manager giving the same person
// report.read, which they hold, and logsheet.capture, which they do not.
TEST_F(RightsTest, PeopleAndGrantsAreManagedWithinTheRules) {
    const QString invited = idOf("invited@kestrel.test");
    struct Case {
        const char* who;
        const char* table;
        // A row without a site_id is a grant across the whole organisation.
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
        // The id is set here so that the row can be looked for afterwards, whether or not it was
        // taken.
        row["id"] = newId();
        Answer a = be.json("POST", QString("/rest/v1/") + c.table, row, be.token(c.who));
        EXPECT_EQ(a.status, c.status) << c.table << " by " << c.who << ": " << a.body.constData();
        if (c.status == 403) {
            EXPECT_EQ(a.code(), "42501") << a.body.constData();
        }
        // One row if the grant was allowed, none if it was refused; the status alone would not
        // prove either.
        EXPECT_EQ(be.get(QString("/rest/v1/") + c.table + "?id=eq." + row["id"].toString(), be.token("admin@kestrel.test"))
                      .rows()
                      .size(),
                  c.status == 201 ? 1 : 0)
            << c.table << " by " << c.who;
    }
    // A grant the rules forbid to take away is kept: the delete deletes nothing.
    QString clerkRole = first("/rest/v1/user_roles?select=id&user_id=eq." + idOf("clerk@kestrel.test"));
    // The holder, a colleague and the site supervisor try in turn. Row-level rules hide the row
    // from a delete instead of raising an error, so what counts is that no deleted row comes back,
    // not the status.
    for (const char* who : {"clerk@kestrel.test", "clerk2@kestrel.test", "sitesup@kestrel.test"}) {
        Answer del = be.json("DELETE", "/rest/v1/user_roles?id=eq." + clerkRole, QJsonValue(), be.token(who),
                             {{"Prefer", "return=representation"}});
        EXPECT_EQ(del.rows().size(), 0) << who;
    }
    // Read as the admin: the grant outlived all three attempts.
    EXPECT_FALSE(first("/rest/v1/user_roles?select=id&id=eq." + clerkRole).isEmpty());
}

// Each case changes one column of one person and compares the stored value before and after, as
// the admin sees it. The allowed cases at the end show that the same kind of request does go
// through when the rules permit it.
TEST_F(RightsTest, NoOneRewritesWhoTheyAre) {
    struct Case {
        const char* who;
        // The person whose row is written, who may or may not be the caller.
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
    // The order matters for the last two cases: the first suspends the second clerk and the next
    // makes them active again, so the account is left usable for the tests that follow.
    for (const Case& c : cases) {
        const QString path = "/rest/v1/users?id=eq." + idOf(c.person);
        // Each change holds exactly one column, and that is the one compared.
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
            // A refusal takes one of two forms. Either a rule rejects the change with 403, or the
            // row is out of the caller's reach and the update matches nothing, which PostgREST
            // answers with 200 and an empty list.
            EXPECT_TRUE(a.status == 403 || (a.status == 200 && a.rows().isEmpty())) << what;
            // Whichever form the refusal took, the stored value must be the one read before.
            EXPECT_EQ(after, before) << what;
        }
    }
}

// Kestrel and Basalt are two organisations on one database. The test goes both ways: Kestrel's
// people may not point a row at Basalt's, and Basalt's people may neither write nor read
// Kestrel's.
TEST_F(RightsTest, RowsPointingIntoAnotherOrganisationAreRefused) {
    const Pit north = pit(kNorthPit, "NPIT");
    // The foreign ids are read with a Basalt account, because a Kestrel one is not shown them.
    QByteArray basaltManager = be.token("manager@basalt.test");
    QString basaltMachine = be.get("/rest/v1/machines?select=id&limit=1", basaltManager).rows()[0].toObject()["id"].toString();
    QString basaltShift = be.get("/rest/v1/shifts?select=id&limit=1", basaltManager).rows()[0].toObject()["id"].toString();
    QString clerk = idOf("clerk@kestrel.test");
    // The row itself belongs to North Pit; only the shift or the machine passed in may be foreign,
    // so a refusal can be put down to that one reference.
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
        // The assignments come without an id, and the comments get a new one in place of their
        // own.
        row["id"] = newId();
        Answer a = be.json("POST", QString("/rest/v1/") + c.table, row, be.token(c.who));
        EXPECT_EQ(a.status, c.status) << c.table << " by " << c.who << ": " << a.body.constData();
        if (c.status == 403) {
            // Only the code is compared, since several rules can be the one that refuses such a
            // row.
            EXPECT_EQ(a.code(), "42501") << a.body.constData();
        }
    }
    QByteArray basaltClerk = be.token("clerk@basalt.test");
    // Reading is not refused: the request answers 200 and the foreign rows are simply left out.
    // That is why each returned row is looked at, and not the status alone.
    for (const char* table : {"sites", "shifts", "machines", "logsheet_lines", "production_transactions", "users",
                              "user_roles", "diesel_sheets", "downtime"}) {
        Answer a = be.get(QString("/rest/v1/") + table + "?select=*", basaltClerk);
        ASSERT_EQ(a.status, 200) << table;
        for (const auto& r : a.rows())
            EXPECT_NE(r.toObject()["org_id"].toString(), kKestrel) << table << " shows a Kestrel row to Basalt";
    }
    // A manager's right to change machines ends at their own organisation. The update finds no row
    // to change, so it comes back empty.
    Answer taken = be.json("PATCH", "/rest/v1/machines?id=eq." + north.excavator, QJsonObject{{"notes", "taken"}},
                           be.token("manager@basalt.test"), {{"Prefer", "return=representation"}});
    EXPECT_EQ(taken.rows().size(), 0);
}

// Signing closes a shift in two steps. Sent up, it is closed to the clerk but still open to the
// approver; once approved, it is closed to both. The end of the test walks the running shift
// through these steps.
TEST_F(RightsTest, ASignedShiftTakesNoMoreCaptures) {
    const Pit north = pit(kNorthPit, "NPIT");
    const QString signedText = "This shift is signed; nothing more can be captured into it.";
    // A load has to hang on a line of the shift it is filed in, so that the signature is the only
    // thing wrong with it.
    auto lineIn = [&](const QString& shift) { return first("/rest/v1/logsheet_lines?select=id&shift_id=eq." + shift); };
    // The kind is a parameter because a shift that waits for approval treats a closing reading
    // differently from an interim one.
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
        // (A missing closing reading while the shift waits: ClosingReadingsOfAShiftSentUp.)
        {"clerk@kestrel.test", "machine_meter_readings", reading(north.pendingShift, "interim", clerk), 403},
        {"clerk@kestrel.test", "machine_meter_readings", reading(north.approvedShift, "closing", clerk), 403},
    };
    for (const Case& c : cases) {
        // The rows are sent as built: those made by load and reading already have their ids.
        Answer a = be.json("POST", QString("/rest/v1/") + c.table, c.row, be.token(c.who));
        EXPECT_EQ(a.status, c.status) << c.table << " by " << c.who << ": " << a.body.constData();
        if (c.status == 403) {
            // The sentence shows that the signature stopped the row and not a missing right, as
            // the clerk may capture at this pit.
            EXPECT_EQ(a.json().toObject()["message"].toString(), signedText);
        }
    }
    // Ending an hour of a signed shift is a capture too.
    QJsonObject line = be.get("/rest/v1/logsheet_lines?shift_id=eq." + north.approvedShift + "&limit=1",
                              be.token("clerk@kestrel.test")).rows()[0].toObject();
    // This goes through a procedure and not a table, yet must end in the same refusal. The shift,
    // machine and hour are those of an existing line, so there is something to end.
    Answer ended = be.json("POST", "/rest/v1/rpc/end_machine_hour",
                           QJsonObject{{"p_shift_id", line["shift_id"]}, {"p_machine_id", line["excavator_id"]},
                                       {"p_hour_slot", line["hour_slot"]}, {"p_reason", "Wrong unit"},
                                       {"p_ended_at", "2026-03-05T08:00:00Z"}, {"p_excavator_id", ""}},
                           be.token("clerk@kestrel.test"));
    EXPECT_EQ(ended.status, 403) << ended.body.constData();
    EXPECT_EQ(ended.json().toObject()["message"].toString(), signedText);

    // Sending up is the clerk's, signing off the approver's.
    const QString path = "/rest/v1/shifts?id=eq." + north.shift;
    // From here the order of the requests is the point. The clerk cannot approve a running shift,
    // can send it up, and then cannot take it back; the site supervisor approves it.
    Answer approve = be.json("PATCH", path, QJsonObject{{"status", "approved"}}, be.token("clerk@kestrel.test"));
    EXPECT_EQ(approve.status, 403) << approve.body.constData();
    EXPECT_EQ(approve.json().toObject()["message"].toString(), "Not allowed: this needs logsheet.approve at NPIT.");
    EXPECT_EQ(be.json("PATCH", path, QJsonObject{{"status", "pending_approval"}}, be.token("clerk@kestrel.test")).status,
              204);
    // Once sent up, the shift is out of the clerk's hands, so they cannot reopen it to go on
    // capturing.
    EXPECT_EQ(be.json("PATCH", path, QJsonObject{{"status", "in_progress"}}, be.token("clerk@kestrel.test")).status, 403);
    EXPECT_EQ(be.json("PATCH", path, QJsonObject{{"status", "approved"}}, be.token("sitesup@kestrel.test")).status, 204);
    // North Pit's running shift is approved from here on, so a later test that needs it running
    // has to reset the mine first.
    EXPECT_EQ(first(path + "&select=status", "status"), "approved");
}

// The list of procedures is taken from the SQL files themselves, one file for each procedure and
// named after it, so a new procedure is covered without a change here.
TEST_F(RightsTest, ASignedOutCallerRunsNoProcedure) {
    const QDir rpc(be.info().sqlDir + "/rpc");
    const QStringList procedures = rpc.entryList({"*.sql"}, QDir::Files);
    // With no file found, the loop below would run zero times and the test would pass without
    // having checked anything.
    ASSERT_FALSE(procedures.isEmpty()) << be.info().sqlDir.toStdString();
    // Matches whole words that start with p_, the prefix of the procedures' parameters.
    static const QRegularExpression parameter("\\b(p_[a-z0-9_]+)\\b");
    for (const QString& file : procedures) {
        const QString name = QFileInfo(file).completeBaseName();
        // Every parameter, as null: the call reaches the database, which
        // refuses to run the procedure for anon at all.
        QFile f(rpc.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // Only the text up to the first "returns" is searched, which takes in the parameter list
        // but not the body, where other names could look like parameters.
        const QString head = text.left(text.indexOf("returns"));
        QJsonObject args;
        // PostgREST picks a function by the names of the arguments it is given, so all of them
        // have to be there. A name found twice is stored once.
        for (const auto& m : parameter.globalMatch(head)) args.insert(m.captured(1), QJsonValue());
        Answer a = be.json("POST", "/rest/v1/rpc/" + name, args, {});
        // The database's code for a missing privilege becomes 401 when nobody is signed in; a
        // signed-in caller would get 403.
        EXPECT_EQ(a.status, 401) << name.toStdString() << ": " << a.body.constData();
        // This is PostgreSQL's own wording, so the call was stopped at the right to execute and
        // not by a check inside the procedure, which would have run by then.
        EXPECT_TRUE(a.json().toObject()["message"].toString().startsWith("permission denied for function"))
            << name.toStdString() << ": " << a.body.constData();
    }
}

// --- Rules beside the rights ------------------------------------------------

QString rows(const char* table) { return QString("/rest/v1/") + table; }
// The path of a single row, for the PATCH and DELETE requests in the tables below and for reading
// a row back.
QString row(const char* table, const QString& id) { return rows(table) + "?id=eq." + id; }

// A row has a site of its own and points at rows that have one too, and the two must agree. The
// refusal names the site of the referenced row first and that of the row itself second, so
// "belongs to SPIT, not NPIT" means a North Pit row with a South Pit reference.
TEST_F(RightsTest, ACaptureRowPointsOnlyAtRowsOfItsOwnSite) {
    // The reset comes before any lookup, since earlier tests may have signed the running shift
    // that pit() looks for.
    freshMine();
    const Pit north = pit(kNorthPit, "NPIT"), south = pit(kSouthPit, "SPIT");
    // The admin captures at both pits. Where they are the caller, a refusal cannot come from a
    // missing right at the other pit, only from the mismatch.
    const QString clerk = idOf("clerk@kestrel.test"), admin = idOf("admin@kestrel.test");
    const QString southOperator = first("/rest/v1/operators?select=id&site_id=eq." + kSouthPit);
    const QString northOperator = first("/rest/v1/operators?select=id&site_id=eq." + kNorthPit);
    const QString southDuty = first("/rest/v1/duties?select=id&site_id=eq." + kSouthPit);
    const QString northDuty = first("/rest/v1/duties?select=id&site_id=eq." + kNorthPit);
    const QString southDozer = first("/rest/v1/machines?select=id&class=eq.dozer&site_id=eq." + kSouthPit);
    const QString northDozer = first("/rest/v1/machines?select=id&class=eq.dozer&site_id=eq." + kNorthPit);
    // A comment that the demo already has; the PATCH cases at the end of the table move it about.
    const QString northComment = first("/rest/v1/hour_comments?select=id&shift_id=eq." + north.shift);
    auto comment = [&](const QString& shift, const QString& unit) {
        return at(north, {{"shift_id", shift}, {"excavator_id", unit}, {"hour_slot", "2026-03-05T06:00:00Z"},
                          {"comment", "Wet road"}, {"captured_by", clerk}, {"captured_at", "2026-03-05T06:30:00Z"}});
    };
    // Starts from a load that is right in every respect and swaps the truck alone.
    auto withTruck = [&](const QString& truck) {
        QJsonObject l = load(north, admin, "load", north.shift, north.line);
        l["truck_id"] = truck;
        return l;
    };
    // Only the material varies here; the shift and both machines stay North Pit's own.
    auto line = [&](const QString& material) {
        return at(north, {{"shift_id", north.shift}, {"hour_slot", "2026-03-05T06:00:00Z"},
                          {"excavator_id", north.excavator}, {"truck_id", north.truck}, {"material_id", material},
                          {"factor", 18.0}, {"created_by", clerk}});
    };
    auto stop = [&](const QString& machine) {
        return at(north, {{"shift_id", north.shift}, {"machine_id", machine}, {"category", "engineering"},
                          {"description", "Flat tyre"}, {"stopped_at", "2026-03-05T06:40:00Z"},
                          {"captured_by", clerk}, {"captured_at", "2026-03-05T06:41:00Z"}});
    };
    // Takes the sheet and the machine apart, since each is checked by itself and has its own word
    // in the refusal.
    auto fill = [&](const QString& sheet, const QString& machine) {
        return at(north, {{"shift_id", north.shift}, {"sheet_id", sheet}, {"kind", "issue"}, {"to_machine_id", machine},
                          {"litres", 300.0}, {"issued_at", "2026-03-05T07:00:00Z"}, {"captured_by", admin},
                          {"captured_at", "2026-03-05T07:00:00Z"}});
    };
    auto reading = [&](const QString& operatorId) {
        return at(north, {{"shift_id", north.shift}, {"machine_id", north.truck}, {"kind", "interim"},
                          {"reading", 1234.5}, {"source", "typed"}, {"operator_id", operatorId},
                          {"read_at", "2026-03-05T07:00:00Z"}, {"captured_by", clerk},
                          {"captured_at", "2026-03-05T07:00:00Z"}});
    };
    // A push is a dozer's work, so both pits' dozers are used here and not the excavators.
    auto push = [&](const QString& dozer) {
        return at(north, {{"shift_id", north.shift}, {"machine_id", dozer}, {"opening_hours", 10.0},
                          {"bcm_factor", 300.0}, {"captured_by", clerk}, {"captured_at", "2026-03-05T07:00:00Z"}});
    };
    // The dozer is North Pit's own in both cases, which leaves the duty as the only difference.
    auto duty = [&](const QString& dutyId) {
        return at(north, {{"shift_id", north.shift}, {"machine_id", northDozer}, {"duty_id", dutyId}});
    };
    auto plan = [&](const QString& material) {
        return at(north, {{"material_id", material}, {"plan_date", "2031-02-01"}, {"planned_bcm", 100.0}});
    };
    // Nearly every refused request has an allowed twin with the reference put right. The cases on
    // the moved note depend on their order: it stays at North Pit through two refusals, moves once
    // its site, shift and unit change together, and from then on counts as a South Pit row, so
    // that North Pit's excavator is now the foreign one.
    const std::vector<Try> table{
        {"a note on the other pit's shift", "clerk@kestrel.test", "POST", rows("hour_comments"),
         comment(south.shift, north.excavator), "Not allowed: the shift belongs to SPIT, not NPIT."},
        {"a note on its own pit's shift", "clerk@kestrel.test", "POST", rows("hour_comments"),
         comment(north.shift, north.excavator), {}},
        {"a note on the other pit's loading unit", "clerk@kestrel.test", "POST", rows("hour_comments"),
         comment(north.shift, south.excavator), "Not allowed: the loading unit belongs to SPIT, not NPIT."},
        {"a load of the other pit's truck, by one who captures at both", "admin@kestrel.test", "POST",
         rows("production_transactions"), withTruck(south.truck), "Not allowed: the truck belongs to SPIT, not NPIT."},
        {"a load of its own pit's truck", "admin@kestrel.test", "POST", rows("production_transactions"),
         withTruck(north.truck), {}},
        {"a load on the other pit's line", "admin@kestrel.test", "POST", rows("production_transactions"),
         load(north, admin, "load", north.shift, south.line), "Not allowed: the line belongs to SPIT, not NPIT."},
        {"a line of the other pit's material", "clerk@kestrel.test", "POST", rows("logsheet_lines"),
         line(south.material), "Not allowed: the material belongs to SPIT, not NPIT."},
        {"a line of its own pit's material", "clerk@kestrel.test", "POST", rows("logsheet_lines"), line(north.material),
         {}},
        {"a stop of the other pit's machine", "clerk@kestrel.test", "POST", rows("downtime"), stop(south.truck),
         "Not allowed: the machine belongs to SPIT, not NPIT."},
        {"a stop of its own pit's machine", "clerk@kestrel.test", "POST", rows("downtime"), stop(north.truck), {}},
        {"a fill on the other pit's sheet", "admin@kestrel.test", "POST", rows("diesel_movements"),
         fill(south.sheet, north.excavator), "Not allowed: the diesel sheet belongs to SPIT, not NPIT."},
        {"a fill to the other pit's machine", "admin@kestrel.test", "POST", rows("diesel_movements"),
         fill(north.sheet, south.excavator), "Not allowed: the machine belongs to SPIT, not NPIT."},
        {"a fill on its own pit's sheet to its own machine", "admin@kestrel.test", "POST", rows("diesel_movements"),
         fill(north.sheet, north.excavator), {}},
        {"a reading by the other pit's operator", "clerk@kestrel.test", "POST", rows("machine_meter_readings"),
         reading(southOperator), "Not allowed: the operator belongs to SPIT, not NPIT."},
        {"a reading by its own pit's operator", "clerk@kestrel.test", "POST", rows("machine_meter_readings"),
         reading(northOperator), {}},
        {"a push of the other pit's dozer", "clerk@kestrel.test", "POST", rows("rollovers"), push(southDozer),
         "Not allowed: the machine belongs to SPIT, not NPIT."},
        {"a push of its own pit's dozer", "clerk@kestrel.test", "POST", rows("rollovers"), push(northDozer), {}},
        {"a duty of the other pit", "clerk@kestrel.test", "POST", rows("machine_shift_duties"), duty(southDuty),
         "Not allowed: the duty belongs to SPIT, not NPIT."},
        {"a duty of its own pit", "clerk@kestrel.test", "POST", rows("machine_shift_duties"), duty(northDuty), {}},
        {"a day plan of the other pit's material", "clerk@kestrel.test", "POST", rows("production_plan"),
         plan(south.material), "Not allowed: the material belongs to SPIT, not NPIT."},
        {"a day plan of its own pit's material", "clerk@kestrel.test", "POST", rows("production_plan"),
         plan(north.material), {}},
        // Moving a row's references is judged the same way.
        {"a note moved to the other pit's shift", "admin@kestrel.test", "PATCH", row("hour_comments", northComment),
         QJsonObject{{"shift_id", south.shift}}, "Not allowed: the shift belongs to SPIT, not NPIT."},
        {"a note moved to the other pit with its shift, but not its unit", "admin@kestrel.test", "PATCH",
         row("hour_comments", northComment), QJsonObject{{"site_id", kSouthPit}, {"shift_id", south.shift}},
         "Not allowed: the loading unit belongs to NPIT, not SPIT."},
        {"a note moved to the other pit whole", "admin@kestrel.test", "PATCH", row("hour_comments", northComment),
         QJsonObject{{"site_id", kSouthPit}, {"shift_id", south.shift}, {"excavator_id", south.excavator}}, {}},
        {"a note given another of its pit's units", "admin@kestrel.test", "PATCH", row("hour_comments", northComment),
         QJsonObject{{"excavator_id", first("/rest/v1/machines?select=id&fleet_no=eq.SPIT-EX02")}}, {}},
        {"a note given the other pit's unit", "admin@kestrel.test", "PATCH", row("hour_comments", northComment),
         QJsonObject{{"excavator_id", north.excavator}}, "Not allowed: the loading unit belongs to NPIT, not SPIT."},
    };
    runRules(table);
}

// Signing is itself one of the requests in the table, so the same sheet is tried before and after.
// Two locks meet here: the sheet's own, with its two sentences for fills and for the header, and
// that of an approved shift.
TEST_F(RightsTest, ASignedDieselSheetStaysAsItWasSigned) {
    freshMine();
    const Pit north = pit(kNorthPit, "NPIT"), south = pit(kSouthPit, "SPIT");
    const QString clerk = idOf("clerk@kestrel.test");
    const QString sealed = "Not allowed: the diesel sheet is signed; its fills are not changed and it takes no new one.";
    const QString locked = "Signed. The header is locked.";
    const QString signedShift = "This shift is signed; nothing more can be captured into it.";
    // Only sheets that belong to a tank are wanted, so those without one are filtered out.
    auto sheetOf = [&](const QString& shift) {
        return first("/rest/v1/diesel_sheets?select=id&tank_id=not.is.null&shift_id=eq." + shift);
    };
    // Shift and sheet are passed separately and have to match; each call makes a fill with a new
    // id.
    auto fill = [&](const QString& shift, const QString& sheet) {
        return at(north, {{"shift_id", shift}, {"sheet_id", sheet}, {"kind", "issue"}, {"to_machine_id", north.excavator},
                          {"litres", 300.0}, {"issued_at", "2026-03-05T07:00:00Z"}, {"captured_by", clerk},
                          {"captured_at", "2026-03-05T07:00:00Z"}});
    };
    // Kept in a variable because its id is needed again: the fill is filed by the first request,
    // then an approver tries to void it, and at the end it is sent once more.
    const QJsonObject firstFill = fill(north.shift, north.sheet);
    const QString pendingSheet = sheetOf(north.pendingShift), approvedSheet = sheetOf(north.approvedShift);
    const QString approvedFill = first("/rest/v1/diesel_movements?select=id&sheet_id=eq." + approvedSheet);
    // Voiding is an update that sets an end date and a reason; the row itself stays.
    const QJsonObject voided{{"end_date", "2026-03-05T08:00:00Z"}, {"end_reason", "Wrong machine"}};
    // The sheet as it will stand once signed (by the table's second request), with one change.
    auto sheetWith = [&](const char* column, double value) {
        // Runs while the table is being built, before any request is sent, so the sheet read here
        // is still unsigned. The signature is therefore written in by hand, with the same values
        // as the signing request, which leaves the given column as the only difference from the
        // stored row.
        QJsonObject sheet = be.get(row("diesel_sheets", north.sheet), be.token("admin@kestrel.test")).rows()[0].toObject();
        sheet["signed_by"] = idOf("sitesup@kestrel.test");
        sheet["signed_at"] = "2026-03-05T08:30:00Z";
        sheet[column] = value;
        return sheet;
    };
    // The second request signs North Pit's sheet, and the cases after it that touch this sheet
    // rely on that. South Pit's sheet stays open and shows that the pump close is locked by the
    // signature and not in general.
    const std::vector<Try> table{
        {"a fill on the running shift's open sheet", "clerk@kestrel.test", "POST", rows("diesel_movements"), firstFill,
         {}},
        {"an approver signs that sheet", "sitesup@kestrel.test", "PATCH", row("diesel_sheets", north.sheet),
         QJsonObject{{"signed_by", idOf("sitesup@kestrel.test")}, {"signed_at", "2026-03-05T08:30:00Z"}}, {}},
        {"another fill on the signed sheet", "clerk@kestrel.test", "POST", rows("diesel_movements"),
         fill(north.shift, north.sheet), sealed},
        {"an approver voids a fill of the signed sheet", "sitesup@kestrel.test", "PATCH",
         row("diesel_movements", firstFill["id"].toString()), voided, sealed},
        {"a fill moved onto the signed sheet", "admin@kestrel.test", "PATCH",
         row("diesel_movements", first("/rest/v1/diesel_movements?select=id&sheet_id=eq." + pendingSheet)),
         QJsonObject{{"sheet_id", north.sheet}, {"shift_id", north.shift}}, sealed},
        {"an approver changes the signed sheet's pump close", "sitesup@kestrel.test", "PATCH",
         row("diesel_sheets", north.sheet), QJsonObject{{"pump_close", 999999.0}}, locked},
        {"the signature taken off", "admin@kestrel.test", "PATCH", row("diesel_sheets", north.sheet),
         QJsonObject{{"signed_by", QJsonValue()}, {"signed_at", QJsonValue()}}, locked},
        {"a clerk's write of the whole signed sheet with a new dip", "clerk@kestrel.test", "POST", rows("diesel_sheets"),
         sheetWith("dip_l", 1.0), locked, true},
        {"the pump close of an open sheet", "shiftsup@kestrel.test", "PATCH", row("diesel_sheets", south.sheet),
         QJsonObject{{"pump_close", 999999.0}}, {}},
        // Fills of a signed shift follow the shift; one waiting for approval still takes diesel.
        {"a fill on the shift waiting for approval", "clerk@kestrel.test", "POST", rows("diesel_movements"),
         fill(north.pendingShift, pendingSheet), {}},
        {"a fill on the approved shift", "sitesup@kestrel.test", "POST", rows("diesel_movements"),
         fill(north.approvedShift, approvedSheet), signedShift},
        {"a fill of the approved shift voided", "sitesup@kestrel.test", "PATCH", row("diesel_movements", approvedFill),
         voided, signedShift},
    };
    runRules(table);
    // The signed sheet and a fill of it sent again as they are (a retried write) are no change.
    for (const char* table : {"diesel_sheets", "diesel_movements"}) {
        // Both rows are under the signature by now: the sheet itself and the fill that was filed
        // before it was signed.
        const QString id = QString(table) == "diesel_sheets" ? north.sheet : firstFill["id"].toString();
        QJsonObject stored = be.get(row(table, id), be.token("admin@kestrel.test")).rows()[0].toObject();
        Answer again = be.json("POST", rows(table) + "?on_conflict=id", stored, be.token("clerk@kestrel.test"),
                               {{"Prefer", "resolution=merge-duplicates,return=minimal"}});
        // The lock looks at what changes and not at the fact of a write. A client that got no
        // answer and sends the same row again must be told it arrived, or its queue would keep a
        // write that is already stored.
        EXPECT_EQ(again.status, 201) << table << ": " << again.body.constData();
    }
}

// A shift that waits for approval takes one thing more from a clerk: the closing reading a machine
// still lacks. Replacing a closing that is there is left to the approver.
TEST_F(RightsTest, ClosingReadingsOfAShiftSentUp) {
    freshMine();
    const Pit north = pit(kNorthPit, "NPIT");
    const QString signedShift = "This shift is signed; nothing more can be captured into it.";
    // A machine new to the pit has no reading on the shift that waits for approval.
    const QString fresh = newId();
    // The truck is added after the shift was sent up, so it surely has no closing there. The
    // demo's own trucks may have theirs.
    ASSERT_EQ(be.json("POST", rows("machines"),
                      QJsonObject{{"id", fresh}, {"org_id", kKestrel}, {"site_id", kNorthPit}, {"fleet_no", "NPIT-AD99"},
                                  {"class", "adt"}},
                      be.token("admin@kestrel.test")).status, 201);
    // The closing reading of the pit's truck that the two superseding cases below refer to.
    const QString closed = first("/rest/v1/machine_meter_readings?select=id&kind=eq.closing&shift_id=eq." +
                                 north.pendingShift + "&machine_id=eq." + north.truck);
    // The whole row is taken, because an upsert sends every column back and the server judges
    // which of them differ.
    const QJsonObject push =
        be.get("/rest/v1/rollovers?shift_id=eq." + north.pendingShift, be.token("admin@kestrel.test")).rows()[0].toObject();
    // Adds to the stored value so that the column is sure to differ. An end reading that is still
    // null counts as 0, so 1.5 more makes 1.5; one that stands at 12.0 becomes 13.5.
    auto pushWith = [&](const char* column, double more) {
        QJsonObject p = push;
        p[column] = p[column].toDouble() + more;
        return p;
    };
    // With an id to supersede, the reading is a correction and carries a reason; with an empty one
    // it claims to be the machine's first closing.
    auto closing = [&](const char* who, const QString& machine, const QString& supersedes) {
        QJsonObject r = at(north, {{"shift_id", north.pendingShift}, {"machine_id", machine}, {"kind", "closing"},
                                   {"reading", 9999.0}, {"source", "typed"}, {"read_at", "2026-03-05T03:55:00Z"},
                                   {"captured_by", idOf(who)}, {"captured_at", "2026-03-05T03:56:00Z"}});
        if (!supersedes.isEmpty()) {
            r["supersedes"] = supersedes;
            r["reason"] = "Misread the meter";
        }
        return r;
    };
    // The second case is the first one repeated with a new id: it is refused only because the
    // first was taken. For a push the end reading may be sent, but a change to its opening hours
    // is refused like any other capture.
    const std::vector<Try> table{
        {"the missing closing of a machine", "clerk@kestrel.test", "POST", rows("machine_meter_readings"),
         closing("clerk@kestrel.test", fresh, {}), {}},
        {"a second closing of that machine", "clerk@kestrel.test", "POST", rows("machine_meter_readings"),
         closing("clerk@kestrel.test", fresh, {}), signedShift},
        {"a closing of a machine that has one", "clerk@kestrel.test", "POST", rows("machine_meter_readings"),
         closing("clerk@kestrel.test", north.truck, {}), signedShift},
        {"a capturer's reading that supersedes the closing", "clerk@kestrel.test", "POST",
         rows("machine_meter_readings"), closing("clerk@kestrel.test", north.truck, closed), signedShift},
        {"an approver's reading that supersedes the closing", "sitesup@kestrel.test", "POST",
         rows("machine_meter_readings"), closing("sitesup@kestrel.test", north.truck, closed), {}},
        // A push's end reading is taken in the same round, first or again.
        {"a push's end reading, as the meter round sends it", "clerk@kestrel.test", "POST", rows("rollovers"),
         pushWith("closing_hours", 1.5), {}, true},
        {"the push's opening changed with it", "clerk@kestrel.test", "POST", rows("rollovers"),
         pushWith("opening_hours", 0.5), signedShift, true},
    };
    runRules(table);
}

// What was captured is kept and marked as ended, so that the record of a shift can be followed
// later. Each kind of row has its own sentence, which tells the caller how to take the row back
// instead.
TEST_F(RightsTest, CapturesAreNeverDeleted) {
    freshMine();
    const Pit north = pit(kNorthPit, "NPIT");
    // Takes a row of the running shift, which is still open to changes, so that the refusal comes
    // from the rule on deleting and not from a signature.
    auto firstOf = [&](const char* table) {
        return row(table, first(QString("/rest/v1/%1?select=id&shift_id=eq.%2").arg(table, north.shift)));
    };
    // A DELETE has no body; the null fills that place in each case.
    const QJsonValue none;
    // The stop with an unknown id gets the same sentence as a real one, so the rule looks at the
    // request and not at the rows it would match. Callers from the clerk to the admin are refused
    // alike: no right gets round it. The two allowed cases show the exception, a push, and the
    // proper way to take back a stop.
    const std::vector<Try> table{
        {"a load", "admin@kestrel.test", "DELETE", firstOf("production_transactions"), none,
         "Not allowed: loads are never deleted; a load is voided with an end date and a reason."},
        {"a line", "admin@kestrel.test", "DELETE", firstOf("logsheet_lines"), none,
         "Not allowed: logsheet lines are never deleted; a line is ended with an end date and a reason."},
        {"a reading", "sitesup@kestrel.test", "DELETE", firstOf("machine_meter_readings"), none,
         "Not allowed: meter readings are never deleted; a correction is a new reading that supersedes the old one."},
        {"a stop", "clerk@kestrel.test", "DELETE", firstOf("downtime"), none,
         "Not allowed: stops are never deleted; a stop is voided with an end date and a reason."},
        {"a fill", "clerk@kestrel.test", "DELETE", firstOf("diesel_movements"), none,
         "Not allowed: diesel fills are never deleted; a fill is voided with an end date and a reason."},
        {"an hour comment", "clerk@kestrel.test", "DELETE", firstOf("hour_comments"), none,
         "Not allowed: hour comments are never deleted; a comment is ended with an end date and a reason."},
        {"a machine duty", "admin@kestrel.test", "DELETE", firstOf("machine_shift_duties"), none,
         "Not allowed: machine duties are never deleted; a duty is ended with an end date and a reason."},
        {"a stop that is not there", "admin@kestrel.test", "DELETE", row("downtime", newId()), none,
         "Not allowed: stops are never deleted; a stop is voided with an end date and a reason."},
        // The logsheet removes a push by deleting its row.
        {"allowed: a push", "clerk@kestrel.test", "DELETE", firstOf("rollovers"), none, {}},
        {"allowed: a stop voided", "clerk@kestrel.test", "PATCH", firstOf("downtime"),
         QJsonObject{{"end_date", "2026-03-05T08:35:00Z"}, {"end_reason", "Filed twice"}}, {}},
    };
    runRules(table);
}

// An invitation is judged twice, when it is written and when it is accepted. The table covers the
// writing; the part after it takes the inviter's rights away for a while and lets the invited
// person try to accept.
TEST_F(RightsTest, AnInvitationGivesNoMoreThanItsInviterMay) {
    freshMine();
    // The invited account redeems the demo's invitation (by the mine manager) first.
    QByteArray invited = be.token("invited@kestrel.test");
    // Returns how many invitations the call redeemed. Having none to redeem is not an error: the
    // answer is still 200, with 0.
    auto accept = [&] {
        Answer a = be.json("POST", "/rest/v1/rpc/accept_my_invite", QJsonObject{}, invited);
        EXPECT_EQ(a.status, 200) << a.body.constData();
        return a.json().toObject()["accepted"].toInt();
    };
    // Uses up the invitation that the demo comes with, so the counts further down speak only of
    // the one made in this test.
    EXPECT_EQ(accept(), 1);
    const QString tooSenior = "Not allowed: an invitation names no role more senior than the inviter's own.";
    const QString notThem = "Not allowed: you can only invite someone you may give that role to.";
    // An empty site becomes null, which asks for a role across the organisation. No inviter is
    // named, as the server fills that in.
    auto invite = [](const QString& email, const char* role, const QString& site) {
        return QJsonObject{{"id", newId()}, {"org_id", kKestrel}, {"email", email}, {"role_code", role},
                           {"site_id", site.isEmpty() ? QJsonValue() : QJsonValue(site)}};
    };
    // Names the admin as the inviter although the site supervisor sends it. The case that asks for
    // a senior role is a copy with the same id; since it is refused, the id is still free when
    // this one is sent.
    QJsonObject forged = invite("forged@kestrel.test", "tally_clerk", kNorthPit);
    forged["invited_by"] = idOf("admin@kestrel.test");
    // Kept in a variable because two later cases change the stored row by its id.
    const QJsonObject kept = invite("later@kestrel.test", "tally_clerk", kNorthPit);
    // The site supervisor makes most of the attempts: they may invite at North Pit only and up to
    // their own rank, so the role, the site and the person invited can each be the one thing that
    // is wrong. The last cases show that changing an invitation is judged like writing one.
    const std::vector<Try> table{
        {"a role above the inviter's", "sitesup@kestrel.test", "POST", rows("invites"),
         invite("new@kestrel.test", "mine_manager", kNorthPit), tooSenior},
        {"a role at the inviter's rank or below", "sitesup@kestrel.test", "POST", rows("invites"),
         invite("new@kestrel.test", "shift_supervisor", kNorthPit), {}},
        {"at a site where the inviter may not invite", "sitesup@kestrel.test", "POST", rows("invites"),
         invite("new@kestrel.test", "tally_clerk", kSouthPit),
         "Not allowed: this needs user.invite or user.manage at SPIT."},
        {"with no invite right", "clerk@kestrel.test", "POST", rows("invites"),
         invite("new@kestrel.test", "tally_clerk", kNorthPit),
         "Not allowed: this needs user.invite or user.manage at NPIT."},
        {"the address of someone who outranks the inviter", "sitesup@kestrel.test", "POST", rows("invites"),
         invite("ceo@kestrel.test", "tally_clerk", kNorthPit), notThem},
        {"the inviter's own address", "sitesup@kestrel.test", "POST", rows("invites"),
         invite("sitesup@kestrel.test", "tally_clerk", kNorthPit), notThem},
        {"the address of a person of the inviter's rank or below", "sitesup@kestrel.test", "POST", rows("invites"),
         invite("invited@kestrel.test", "tally_clerk", kNorthPit), {}},
        {"across the organisation, by a site supervisor", "sitesup@kestrel.test", "POST", rows("invites"),
         invite("new2@kestrel.test", "tally_clerk", {}),
         "Not allowed: this needs user.invite or user.manage across the organisation."},
        {"naming another inviter, for a role above the caller's", "sitesup@kestrel.test", "POST", rows("invites"),
         [&] { QJsonObject f = forged; f["role_code"] = "super_admin"; return f; }(), tooSenior},
        {"naming another inviter, for a role the caller may give", "sitesup@kestrel.test", "POST", rows("invites"),
         forged, {}},
        {"an invitation kept for later", "manager@kestrel.test", "POST", rows("invites"), kept, {}},
        {"its role raised above the inviter's", "manager@kestrel.test", "PATCH", row("invites", kept["id"].toString()),
         QJsonObject{{"role_code", "ceo"}}, tooSenior},
        {"its role changed within the inviter's", "manager@kestrel.test", "PATCH", row("invites", kept["id"].toString()),
         QJsonObject{{"role_code", "mine_manager"}}, {}},
    };
    runRules(table);
    // The row names its writer as the one who invited, whatever it said.
    EXPECT_EQ(first(row("invites", forged["id"].toString()) + "&select=invited_by", "invited_by"),
              idOf("sitesup@kestrel.test"));

    // Accepting asks again, with the inviter's rights of that moment: the
    // site supervisor's invitation is not redeemed while they are suspended.
    auto northRoles = [&] {
        // Counts only the roles at North Pit, where the invitation made in the table applies; the
        // role from the demo's own invitation does not show up here.
        return be.get("/rest/v1/user_roles?select=id&site_id=eq." + kNorthPit + "&user_id=eq." +
                          idOf("invited@kestrel.test"),
                      be.token("admin@kestrel.test")).rows().size();
    };
    const QString sitesupPath = "/rest/v1/users?id=eq." + idOf("sitesup@kestrel.test");
    // Done by the mine manager, who may change another person's status. Suspending takes the
    // inviter's rights away but leaves the invitation in place.
    ASSERT_EQ(be.json("PATCH", sitesupPath, QJsonObject{{"status", "suspended"}}, be.token("manager@kestrel.test")).status,
              204);
    // Taken after the suspension, so that only what accepting does can show up as a difference.
    const QByteArray before = digest();
    EXPECT_EQ(accept(), 0);
    EXPECT_EQ(digest(), before) << "an invitation its inviter may no longer make was redeemed";
    EXPECT_EQ(northRoles(), 0);
    ASSERT_EQ(be.json("PATCH", sitesupPath, QJsonObject{{"status", "active"}}, be.token("manager@kestrel.test")).status,
              204);
    // The invitation was passed over and not used up: with its inviter active again, the same call
    // redeems it and the role appears.
    EXPECT_EQ(accept(), 1);
    EXPECT_EQ(northRoles(), 1);
}

// What counts is where the person whose row it is works, not where the caller does. The mine
// manager may choose South Pit for themselves, yet cannot give the second clerk North Pit.
TEST_F(RightsTest, ADefaultSiteIsOneWhereThePersonWorks) {
    freshMine();
    auto person = [&](const char* email) { return "/rest/v1/users?id=eq." + idOf(email); };
    // An empty site is sent as null, which clears the default.
    auto defaultSite = [](const QString& site) {
        return QJsonObject{{"default_site_id", site.isEmpty() ? QJsonValue() : QJsonValue(site)}};
    };
    // The clerk clears the default before picking their own pit: an allowed case has to change a
    // row, and setting the pit they might already have would not. The last case hits the rule on
    // organisations first, so it gets that rule's sentence and not the one about where a person
    // works.
    const std::vector<Try> table{
        {"the clerk picks a pit where they hold nothing", "clerk@kestrel.test", "PATCH", person("clerk@kestrel.test"),
         defaultSite(kSouthPit),
         "Not allowed: a default site is one where the person is posted or holds a right, and SPIT is not."},
        {"the clerk clears theirs", "clerk@kestrel.test", "PATCH", person("clerk@kestrel.test"), defaultSite({}), {}},
        {"the clerk picks their own pit", "clerk@kestrel.test", "PATCH", person("clerk@kestrel.test"),
         defaultSite(kNorthPit), {}},
        {"the second clerk picks North Pit", "clerk2@kestrel.test", "PATCH", person("clerk2@kestrel.test"),
         defaultSite(kNorthPit),
         "Not allowed: a default site is one where the person is posted or holds a right, and NPIT is not."},
        {"the shift supervisor picks South Pit, where they hold a role", "shiftsup@kestrel.test", "PATCH",
         person("shiftsup@kestrel.test"), defaultSite(kSouthPit), {}},
        {"the mine manager picks South Pit (an organisation-wide role)", "manager@kestrel.test", "PATCH",
         person("manager@kestrel.test"), defaultSite(kSouthPit), {}},
        {"a user-manager gives the second clerk North Pit", "manager@kestrel.test", "PATCH",
         person("clerk2@kestrel.test"), defaultSite(kNorthPit),
         "Not allowed: a default site is one where the person is posted or holds a right, and NPIT is not."},
        {"the clerk picks another organisation's pit", "clerk@kestrel.test", "PATCH", person("clerk@kestrel.test"),
         defaultSite(kBasaltPit), "Not allowed: default_site_id names a row of another organisation."},
    };
    runRules(table);
}

}  // namespace
}  // namespace qrd::test
