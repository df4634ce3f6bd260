// The REST interface: verbs, filters, headers and the error codes.
#include "devserver/backend_client.h"

#include <QUrl>

#include "app/data/paged_read.h"
#include "app/data/refusal_recording_provider.h"
#include "app/records/diesel_movement.h"
#include "app/records/diesel_sheet.h"
#include "app/records/diesel_tank.h"
#include "app/records/downtime.h"
#include "app/records/production_plan.h"
#include "app/records/production_transaction.h"
#include "app/records/shift.h"
#include "brick/registry.h"
#include "support/private_devserver.h"

namespace qrd::test {
namespace {

// The fixture signs in two users of a running backend, and the tests send them through real HTTP
// requests, checking status, headers, error codes and rows. Most requests are written out as
// paths, so the wire format itself is under test. The later report tests build their paths with
// the application's own provider instead. Googletest makes a new fixture object for each test, so
// both tokens are fetched afresh every time.
class RestTest : public ::testing::Test {
protected:
    // Must stay above the two tokens: members are initialised in the order they are declared, and
    // both token initialisers call it.
    Backend be;
    QByteArray clerk = be.tokenFor("tally_clerk", "KESTREL", "NPIT");  // captures at North Pit
    QByteArray manager = be.tokenFor("mine_manager");
};

TEST_F(RestTest, ReadsSelectedColumnsInOrder) {
    // Descending order on code puts SPIT before NPIT. Two rows in all means the clerk sees the
    // sites of one organisation only.
    Answer a = be.get("/rest/v1/sites?select=code,name&order=code.desc", clerk);
    ASSERT_EQ(a.status, 200) << a.body.constData();
    QJsonArray rows = a.rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject().value("code").toString(), "SPIT");
    EXPECT_EQ(rows[1].toObject().value("code").toString(), "NPIT");
    // QJsonObject hands its keys back sorted, so this proves that exactly these two columns came,
    // whatever order they had in the reply.
    EXPECT_EQ(rows[0].toObject().keys(), (QStringList{"code", "name"}));
    // The part before the colon renames the column in the reply, while the filter still goes by
    // the real column name.
    Answer aliased = be.get("/rest/v1/sites?select=pit:code&code=eq.NPIT", clerk);
    EXPECT_EQ(aliased.rows()[0].toObject().value("pit").toString(), "NPIT");
}

// Each case gives a filter and the number of North Pit materials it must leave. With sort orders 1
// to 4, neq.2 leaves 1, 3 and 4, in.(1,3,9) finds 1 and 3 because 9 matches nothing, and an empty
// list is valid and selects no row.
TEST_F(RestTest, EachFilterOperatorSelectsItsRows) {
    // North Pit's four materials have sort orders 1 to 4.
    struct Case { const char* filter; int rows; } cases[] = {
        {"sort_order=eq.2", 1}, {"sort_order=neq.2", 3}, {"sort_order=gt.2", 2}, {"sort_order=gte.2", 3},
        {"sort_order=lt.2", 1}, {"sort_order=lte.2", 2}, {"sort_order=in.(1,3,9)", 2}, {"sort_order=in.()", 0},
        {"name=like.Seam*", 2}, {"name=ilike.*COAL", 2}, {"description=is.null", 4}, {"active=is.true", 4},
        {"sort_order=not.eq.2", 3}, {"name=in.(\"Seam 2 coal\",Overburden)", 2},
    };
    for (const Case& c : cases) {
        // Filters in one query string are joined with AND, so the site filter holds every case to
        // the same four rows, whatever other sites have.
        Answer a = be.get("/rest/v1/materials?site_id=eq." + kNorthPit + "&" + QString(c.filter), clerk);
        ASSERT_EQ(a.status, 200) << c.filter << " " << a.body.constData();
        EXPECT_EQ(a.rows().size(), c.rows) << c.filter;
    }
}

TEST_F(RestTest, OrdersWithNullsLastAndPagesWithLimitAndOffset) {
    // The whole list in the same order is the yardstick for the page read next.
    Answer all = be.get("/rest/v1/machines?select=fleet_no&site_id=eq." + kNorthPit + "&order=fleet_no.asc", clerk);
    Answer page = be.get("/rest/v1/machines?select=fleet_no&site_id=eq." + kNorthPit +
                             "&order=fleet_no.asc&limit=3&offset=2", clerk, {{"Prefer", "count=exact"}});
    // A counted page that holds part of the rows is partial content, as PostgREST answers it.
    ASSERT_EQ(page.status, 206);
    // Stops the test here if the page is short, as the next line indexes into it.
    ASSERT_EQ(page.rows().size(), 3);
    // An offset of 2 skips rows 0 and 1, so the page must begin with row 2 of the whole list.
    EXPECT_EQ(page.rows()[0], all.rows()[2]);
    // The range counts from zero and includes both ends: offset 2 with limit 3 gives rows 2, 3 and
    // 4, and 55 is the number of matching rows before paging.
    EXPECT_EQ(page.headers.value("content-range"), "2-4/55");
    EXPECT_EQ(be.get("/rest/v1/machines?select=fleet_no&site_id=eq." + kNorthPit + "&limit=3&offset=2", clerk).status, 200)
        << "an uncounted page is a whole answer";
    // PostgreSQL puts nulls first in a descending order unless told otherwise, so nullslast has to
    // be carried through to the query. The checks on the first and last row need at least one
    // machine with a rate and one without.
    Answer nulls = be.get("/rest/v1/machines?select=hourly_cube_rate&site_id=eq." + kNorthPit +
                              "&order=hourly_cube_rate.desc.nullslast", clerk);
    EXPECT_FALSE(nulls.rows().first().toObject().value("hourly_cube_rate").isNull());
    EXPECT_TRUE(nulls.rows().last().toObject().value("hourly_cube_rate").isNull());
    // With no matching row there is no first or last position to name, so a star stands in for the
    // range and the total is 0.
    Answer empty = be.get("/rest/v1/machines?fleet_no=eq.none", clerk, {{"Prefer", "count=exact"}});
    EXPECT_EQ(empty.headers.value("content-range"), "*/0");
}

TEST_F(RestTest, ReadsAreCappedAtTheMaximumRows) {
    // No limit is sent, so the size of the reply is the server's own cap. This needs at least 1000
    // transactions the clerk may read.
    Answer a = be.get("/rest/v1/production_transactions?select=id", clerk);
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.rows().size(), 1000);
}

// Takes one operator through its whole life. The steps build on each other: the duplicate, the
// upsert and the patches all need the row of the first insert, and the last step removes it again.
TEST_F(RestTest, InsertUpsertPatchAndDeleteARow) {
    QString id = newId();
    QJsonObject op{{"id", id}, {"org_id", kKestrel}, {"site_id", kNorthPit}, {"name", "Test operator"}, {"active", true}};
    // Without a Prefer header an insert answers 201 and sends no row back.
    Answer minimal = be.json("POST", "/rest/v1/operators", op, clerk);
    EXPECT_EQ(minimal.status, 201);
    EXPECT_TRUE(minimal.body.isEmpty());

    // The same id a second time breaks the primary key, which PostgreSQL reports as 23505 and the
    // REST layer as a conflict.
    Answer dup = be.json("POST", "/rest/v1/operators", op, clerk);
    EXPECT_EQ(dup.status, 409);
    EXPECT_EQ(dup.code(), "23505");
    // Only the presence of the four fields is checked, so a null in details or hint passes.
    for (const char* key : {"code", "message", "details", "hint"}) EXPECT_TRUE(dup.json().toObject().contains(key)) << key;

    op["name"] = "Renamed operator";
    // The conflict target together with merge-duplicates turns the insert that was just refused
    // into an update of the stored row. The status stays 201 although no new row is made, and
    // return=representation brings the stored row back.
    Answer up = be.json("POST", "/rest/v1/operators?on_conflict=id", QJsonArray{op}, clerk,
                        {{"Prefer", "return=representation,resolution=merge-duplicates"}});
    ASSERT_EQ(up.status, 201) << up.body.constData();
    EXPECT_EQ(up.rows()[0].toObject().value("name").toString(), "Renamed operator");

    // A patch writes only the columns in its body, to the rows its filter selects, and answers 200
    // when the rows are asked for.
    Answer patch = be.json("PATCH", "/rest/v1/operators?id=eq." + id, QJsonObject{{"notes", "night crew"}}, clerk,
                           {{"Prefer", "return=representation"}});
    ASSERT_EQ(patch.status, 200) << patch.body.constData();
    EXPECT_EQ(patch.rows()[0].toObject().value("notes").toString(), "night crew");
    // The same kind of patch without the Prefer header answers 204, as there is no body to send.
    Answer quiet = be.json("PATCH", "/rest/v1/operators?id=eq." + id, QJsonObject{{"active", false}}, clerk);
    EXPECT_EQ(quiet.status, 204);

    // This Accept type asks for the one row as a bare object instead of an array of one, hence
    // toObject() on the reply itself.
    Answer single = be.get("/rest/v1/operators?id=eq." + id, clerk, {{"Accept", "application/vnd.pgrst.object+json"}});
    // The default of true makes a missing field fail the check as well.
    EXPECT_EQ(single.json().toObject().value("active").toBool(true), false);

    // A delete that returns its rows shows how many it removed, and the read after it shows that
    // the row is really gone.
    Answer del = be.json("DELETE", "/rest/v1/operators?id=eq." + id, QJsonValue(), clerk, {{"Prefer", "return=representation"}});
    EXPECT_EQ(del.rows().size(), 1);
    EXPECT_EQ(be.get("/rest/v1/operators?id=eq." + id, clerk).rows().size(), 0);
}

TEST_F(RestTest, ArraysInsertEveryRowAndIgnoreDuplicatesKeepsTheFirst) {
    QString a = newId(), b = newId();
    QJsonArray rows{QJsonObject{{"id", a}, {"org_id", kKestrel}, {"site_id", kNorthPit}, {"name", "A"}},
                    QJsonObject{{"id", b}, {"org_id", kKestrel}, {"site_id", kNorthPit}, {"name", "B"}}};
    // One request with an array body stores both operators, which the read further down confirms.
    EXPECT_EQ(be.json("POST", "/rest/v1/operators", rows, clerk).status, 201);
    QJsonObject again{{"id", a}, {"org_id", kKestrel}, {"site_id", kNorthPit}, {"name", "changed"}};
    // The row with this id exists already, so it is passed over and keeps its name. The answer is
    // 201 all the same, so the status alone does not tell whether a row was written.
    EXPECT_EQ(be.json("POST", "/rest/v1/operators", again, clerk, {{"Prefer", "resolution=ignore-duplicates"}}).status, 201);
    Answer read = be.get("/rest/v1/operators?id=in.(" + a + "," + b + ")&order=name", clerk);
    ASSERT_EQ(read.rows().size(), 2);
    // Ordered by name, "A" comes first. Had the second post overwritten it with "changed", "B"
    // would stand here.
    EXPECT_EQ(read.rows()[0].toObject().value("name").toString(), "A");
}

TEST_F(RestTest, RefusalsCarryTheDatabaseCodeAndStatus) {
    QString machine = be.get("/rest/v1/machines?select=id&fleet_no=eq.NPIT-AD01", manager).rows()[0].toObject()["id"].toString();
    // The fresh site_id names no existing site, so the foreign key refuses the row with 23503.
    QJsonObject missingParent{{"id", newId()}, {"org_id", kKestrel}, {"site_id", newId()}, {"name", "x"}};
    Answer fk = be.json("POST", "/rest/v1/operators", missingParent, clerk);
    EXPECT_EQ(fk.status, 409);
    EXPECT_EQ(fk.code(), "23503");

    // Builds rows that share machine, material kind and basis and differ only in id and dates, so
    // the outcome of each post below depends on its period alone.
    auto factor = [&](const char* from, const char* to) {
        return QJsonObject{{"id", newId()}, {"org_id", kKestrel}, {"machine_id", machine}, {"material_kind", "rehandle"},
                           {"basis", "per_load"}, {"factor", 7.5}, {"effective_from", from}, {"effective_to", to}};
    };
    EXPECT_EQ(be.json("POST", "/rest/v1/machine_factors", factor("2031-02-01", "2031-02-10"), manager).status, 201);
    // 5 February falls inside the stored period of 1 to 10 February, so the exclusion constraint
    // refuses the row with 23P01. Unlike a duplicate key, this comes back as 400 and not 409. The
    // start also carries a time part here, which must not hide the overlap.
    Answer overlap = be.json("POST", "/rest/v1/machine_factors", factor("2031-02-05T00:00:00.000", "2031-02-20"), manager);
    EXPECT_EQ(overlap.status, 400);
    EXPECT_EQ(overlap.code(), "23P01");
    // The same dates overlap too, yet the code must be that of the unique key, 23505, so a client
    // can tell a repeated row from a clashing one.
    Answer same = be.json("POST", "/rest/v1/machine_factors", factor("2031-02-01", "2031-02-10"), manager);
    EXPECT_EQ(same.code(), "23505");

    // An unknown column in a select carries PostgreSQL's own code for an undefined column.
    Answer col = be.get("/rest/v1/sites?select=id,no_such_column", clerk);
    EXPECT_EQ(col.status, 400);
    EXPECT_EQ(col.code(), "42703");
    // An unknown column in a body carries a PostgREST code instead, so a client has to know both
    // forms.
    Answer bodyCol = be.json("POST", "/rest/v1/operators", QJsonObject{{"id", newId()}, {"bogus", 1}}, clerk);
    EXPECT_EQ(bodyCol.status, 400);
    EXPECT_EQ(bodyCol.code(), "PGRST204");

    // Organisation and site both exist and belong together, so no foreign key is in the way: the
    // clerk is refused for writing into another organisation.
    Answer foreign = be.json("POST", "/rest/v1/operators",
                             QJsonObject{{"id", newId()}, {"org_id", kBasalt}, {"site_id", kBasaltPit}, {"name", "spy"}}, clerk);
    EXPECT_EQ(foreign.status, 403);
    EXPECT_EQ(foreign.code(), "42501");
    Answer readOnly = be.json("POST", "/rest/v1/roles", QJsonObject{{"code", "x"}, {"name", "x"}, {"scope", "org"}, {"rank", 1}}, clerk);
    EXPECT_EQ(readOnly.status, 403);

    // Signed out, the code is the same 42501 as above but the status is 401 and not 403. The
    // status is what separates a caller who must sign in from one who lacks the right.
    Answer signedOut = be.get("/rest/v1/sites", {});
    EXPECT_EQ(signedOut.status, 401);
    EXPECT_EQ(signedOut.code(), "42501");
    EXPECT_EQ(be.get("/rest/v1/sites", "not.a.token").status, 401);
    EXPECT_EQ(be.send("GET", "/rest/v1/sites", {}, {}, false).status, 401);
    EXPECT_EQ(be.get("/rest/v1/no_such_table", clerk).status, 404);
}

TEST_F(RestTest, RowLevelSecurityKeepsOrganisationsApart) {
    QByteArray basalt = be.tokenFor("tally_clerk", "BASALT");
    Answer theirs = be.get("/rest/v1/sites?select=code", basalt);
    ASSERT_EQ(theirs.rows().size(), 1);
    EXPECT_EQ(theirs.rows()[0].toObject()["code"].toString(), "BPIT");
    // Rows of another organisation do not raise an error. They are simply absent, even when asked
    // for by their exact id.
    EXPECT_EQ(be.get("/rest/v1/sites?id=eq." + kBasaltPit, clerk).rows().size(), 0);
    EXPECT_EQ(be.get("/rest/v1/machines?org_id=eq." + kBasalt, clerk).rows().size(), 0);
    // A patch aimed at a hidden row matches nothing and returns no rows, so a caller learns of the
    // miss only by asking for the representation.
    Answer patch = be.json("PATCH", "/rest/v1/sites?id=eq." + kBasaltPit, QJsonObject{{"name", "taken"}}, clerk,
                           {{"Prefer", "return=representation"}});
    EXPECT_EQ(patch.rows().size(), 0);
    // Read with the other organisation's own token, since the Kestrel clerk could not see whether
    // the name had changed.
    EXPECT_EQ(be.get("/rest/v1/sites?select=name&id=eq." + kBasaltPit, basalt).rows()[0].toObject()["name"].toString(),
              "Basalt Pit");
    // The North Pit clerk holds a personal grant besides the clerk's role.
    QByteArray northClerk = be.token("clerk@kestrel.test");
    // The view is filtered by user id, and the auth endpoint gives the id that belongs to this
    // token.
    QString northClerkId = be.get("/auth/v1/user", northClerk).json().toObject()["id"].toString();
    Answer access = be.get("/rest/v1/v_my_access?select=site_id,role_code,role_name,role_scope,permission_code&user_id=eq." +
                               northClerkId, northClerk);
    ASSERT_GT(access.rows().size(), 0);
    bool granted = false;
    // One row with this role code is enough, as the rows of the clerk's role come through the same
    // view.
    for (const auto& r : access.rows()) granted |= r.toObject()["role_code"].toString() == "granted";
    EXPECT_TRUE(granted);
}

TEST_F(RestTest, SmuggledSqlIsALiteralOrARefusal) {
    // The quote and all that follows are part of the value compared with code. No site has such a
    // code, so the answer is a normal 200 with no rows. Run as SQL, the condition would have been
    // true for every site.
    Answer value = be.get("/rest/v1/sites?code=eq.NPIT' or '1'='1", clerk);
    EXPECT_EQ(value.status, 200);
    EXPECT_EQ(value.rows().size(), 0);
    Answer list = be.get("/rest/v1/sites?code=in.(NPIT) or true --)", clerk);
    EXPECT_EQ(list.rows().size(), 0);
    // Column names cannot be bound as parameters the way values can, so text that is no column
    // name has to be refused outright in select, order and filter positions.
    for (const char* path : {"/rest/v1/sites?select=code;drop table sites", "/rest/v1/sites?order=code;drop table sites",
                             "/rest/v1/sites?code\";drop table sites;--=eq.x",
                             "/rest/v1/sites?select=(select password from auth.users)"}) {
        Answer a = be.get(path, clerk);
        EXPECT_EQ(a.status, 400) << path << " " << a.body.constData();
    }
    // The keys of a body become column names in the update, so they need the same refusal as names
    // in the path.
    Answer body = be.json("PATCH", "/rest/v1/sites?code=eq.NPIT", QJsonObject{{"name = 'x', code", "y"}}, clerk);
    EXPECT_EQ(body.status, 400);
    // Both Kestrel sites are still there after all of the attempts.
    EXPECT_EQ(be.get("/rest/v1/sites", clerk).rows().size(), 2);
}

TEST_F(RestTest, RemoteProceduresTakeNamedParameters) {
    QString deviceUuid = newId();
    // The arguments travel as a JSON object keyed by parameter name, and the procedure answers
    // with one object, not an array of rows.
    Answer reg = be.json("POST", "/rest/v1/rpc/register_device",
                         QJsonObject{{"p_device_uuid", deviceUuid}, {"p_platform", "windows"}, {"p_name", "PC-1"},
                                     {"p_model", "M"}, {"p_manufacturer", "X"}, {"p_os_version", "11"},
                                     {"p_app_version", "1.0.0+1"}}, clerk);
    ASSERT_EQ(reg.status, 200) << reg.body.constData();
    QString deviceId = reg.json().toObject()["id"].toString();
    EXPECT_EQ(reg.json().toObject()["device_uuid"].toString(), deviceUuid);
    Answer revoke = be.json("POST", "/rest/v1/rpc/revoke_device", QJsonObject{{"p_device_id", deviceId}}, clerk);
    ASSERT_EQ(revoke.status, 200) << revoke.body.constData();
    EXPECT_FALSE(revoke.json().toObject()["revoked_at"].isNull());
    // The clerk registered this device, so the manager's call is refused. The code 22023 is
    // PostgreSQL's invalid parameter value, and the status is 400, not 403.
    Answer foreign = be.json("POST", "/rest/v1/rpc/revoke_device", QJsonObject{{"p_device_id", deviceId}}, manager);
    EXPECT_EQ(foreign.status, 400);
    EXPECT_EQ(foreign.code(), "22023");

    // A parameter may itself be an array of rows. The one row here has a null shift_id and a
    // nested payload, and the answer counts what was filed.
    Answer filed = be.json("POST", "/rest/v1/rpc/file_refused_captures",
                           QJsonObject{{"p_rows", QJsonArray{QJsonObject{{"org_id", kKestrel}, {"site_id", kNorthPit},
                               {"shift_id", QJsonValue()}, {"table_name", "downtime"}, {"row_id", newId()},
                               {"method", "POST"}, {"status", 409}, {"error", "duplicate"},
                               {"payload", QJsonObject{{"a", 1}}}, {"refused_at", "2026-09-01T10:00:00.000Z"}}}}}, clerk);
    ASSERT_EQ(filed.status, 200) << filed.body.constData();
    EXPECT_EQ(filed.json().toObject()["filed"].toInt(), 1);

    EXPECT_EQ(be.json("POST", "/rest/v1/rpc/no_such_procedure", QJsonObject{}, clerk).code(), "PGRST202");
    // A procedure is looked up by its name together with its parameter names, so a wrong parameter
    // gives 404 just as an unknown procedure does.
    EXPECT_EQ(be.json("POST", "/rest/v1/rpc/revoke_device", QJsonObject{{"p_wrong", 1}}, clerk).status, 404);
    EXPECT_EQ(be.json("POST", "/rest/v1/rpc/register_device", QJsonObject{{"p_device_uuid", "x"}}, {}).status, 401);
}

// One account signs in twice. The device is registered with the first session's token and revoked
// with the second's, which shows that revoking ends the session the device was registered under,
// not the one making the call.
TEST_F(RestTest, SigningADeviceOutEndsTheSignInItWasRegisteredUnder) {
    const QString email = be.info().account("tally_clerk", "KESTREL", "NPIT")["email"].toString();
    const QJsonObject there = be.session(email);  // the other computer's sign-in
    const QJsonObject here = be.session(email);
    const QByteArray thereToken = there["access_token"].toString().toUtf8();
    Answer reg = be.json("POST", "/rest/v1/rpc/register_device",
                         QJsonObject{{"p_device_uuid", newId()}, {"p_platform", "linux"}, {"p_name", "crusher-pc"}},
                         thereToken);
    ASSERT_EQ(reg.status, 200) << reg.body.constData();
    Answer revoke = be.json("POST", "/rest/v1/rpc/revoke_device",
                            QJsonObject{{"p_device_id", reg.json().toObject()["id"].toString()}},
                            here["access_token"].toString().toUtf8());
    ASSERT_EQ(revoke.status, 200) << revoke.body.constData();
    // Sends only the refresh token, with no access token, so the result tells whether the session
    // itself is still alive.
    const auto refresh = [&](const QJsonObject& session) {
        return be.json("POST", "/auth/v1/token?grant_type=refresh_token",
                       QJsonObject{{"refresh_token", session["refresh_token"].toString()}}, {});
    };
    Answer ended = refresh(there);
    EXPECT_EQ(ended.status, 400) << ended.body.constData();
    // The other half of the rule: revoking must not end every session of the account.
    EXPECT_EQ(refresh(here).status, 200) << "the sign-in that signed it out goes on";
}

TEST_F(RestTest, EndMachineHourEndsTheLinesAndLoadsOfThatHour) {
    // Lines of its own under the idle unit, which the demo never loads: two
    // trucks in the running shift's last hour, with three loads and a reversal.
    QJsonObject shift = be.get("/rest/v1/shifts?select=id,starts_at&status=eq.in_progress&site_id=eq." + kNorthPit, clerk)
                            .rows()[0].toObject();
    QString unit = be.get("/rest/v1/machines?select=id&fleet_no=eq.NPIT-FL03", clerk).rows()[0].toObject()["id"].toString();
    QString material = be.get("/rest/v1/materials?select=id&name=eq.Overburden&site_id=eq." + kNorthPit, clerk)
                           .rows()[0].toObject()["id"].toString();
    // Eleven hours after the start is the last hour of a twelve-hour shift: a start of 06:00 UTC
    // gives the slot 17:00. The lines, the loads and the call below all use this one string, so
    // they name the same hour.
    QString hour = QDateTime::fromString(shift["starts_at"].toString(), Qt::ISODate).addSecs(11 * 3600).toUTC()
                       .toString(Qt::ISODateWithMs);
    QString user = be.info().account("tally_clerk", "KESTREL", "NPIT")["id"].toString();
    // A load of 1 is stored as a load and -1 as a reversal. The net is 1 + 1 + 1 - 1 = 2 loads and
    // 2 x 19.8 + 35.2 - 35.2 = 39.6 bcm, which the loop adds up for the checks at the end.
    struct Truck { const char* fleetNo; double factor; QList<int> loads; } trucks[] = {
        {"NPIT-AD11", 19.8, {1, 1}}, {"NPIT-RD05", 35.2, {1, -1}}};
    QStringList lineIds;
    int loads = 0;
    double bcm = 0;
    for (const Truck& t : trucks) {
        QString truck = be.get(QString("/rest/v1/machines?select=id&fleet_no=eq.") + t.fleetNo, clerk)
                            .rows()[0].toObject()["id"].toString();
        QJsonObject line{{"id", newId()}, {"org_id", kKestrel}, {"site_id", kNorthPit}, {"shift_id", shift["id"]},
                         {"hour_slot", hour}, {"excavator_id", unit}, {"truck_id", truck}, {"material_id", material},
                         {"factor", t.factor}, {"created_by", user}};
        // The line has to be stored before its loads, because each load carries its line_id.
        ASSERT_EQ(be.json("POST", "/rest/v1/logsheet_lines", line, clerk).status, 201);
        lineIds << line["id"].toString();
        // Load numbers start again at 1 for each line, and a reversal takes a number of its own.
        int n = 0;
        for (int l : t.loads) {
            QJsonObject row{{"id", newId()}, {"org_id", kKestrel}, {"site_id", kNorthPit}, {"shift_id", shift["id"]},
                            {"line_id", line["id"]}, {"hour_slot", hour}, {"excavator_id", unit}, {"truck_id", truck},
                            {"material_id", material}, {"kind", l > 0 ? "load" : "reversal"}, {"load_number", ++n},
                            {"loads", l}, {"factor", t.factor}, {"captured_by", user}, {"captured_at", hour}};
            ASSERT_EQ(be.json("POST", "/rest/v1/production_transactions", row, clerk).status, 201);
            loads += l;
            bcm += l * t.factor;
        }
    }
    // The machine named here is the excavator, so one call covers the lines of both trucks.
    QJsonObject params{{"p_shift_id", shift["id"]}, {"p_machine_id", unit}, {"p_hour_slot", hour},
                       {"p_reason", "Wrong unit"}, {"p_ended_at", "2026-09-01T12:00:00.000Z"}, {"p_excavator_id", ""}};
    Answer ended = be.json("POST", "/rest/v1/rpc/end_machine_hour", params, clerk);
    ASSERT_EQ(ended.status, 200) << ended.body.constData();
    QJsonObject counts = ended.rows()[0].toObject();
    EXPECT_EQ(counts["lines_ended"].toInt(), 2);
    // Rows are counted here, so the reversal counts as one of the four, while loads_ended below is
    // the signed sum of 2.
    EXPECT_EQ(counts["transactions_ended"].toInt(), 4);
    EXPECT_EQ(counts["loads_ended"].toInt(), loads);
    EXPECT_NEAR(counts["bcm_removed"].toDouble(), bcm, 1e-6);
    Answer after = be.get("/rest/v1/logsheet_lines?select=end_reason&id=in.(" + lineIds.join(',') + ")", clerk);
    for (const auto& r : after.rows()) EXPECT_EQ(r.toObject()["end_reason"].toString(), "Wrong unit");
    // The call can be repeated without harm to the figures: the lines have ended already, so the
    // second run finds none and removes no volume.
    Answer again = be.json("POST", "/rest/v1/rpc/end_machine_hour", params, clerk);
    EXPECT_EQ(again.rows()[0].toObject()["lines_ended"].toInt(), 0);
    EXPECT_EQ(again.rows()[0].toObject()["bcm_removed"].toDouble(), 0.0);
}

TEST_F(RestTest, AcceptingAnInvitationGrantsItsRoleAndActivatesTheAccount) {
    // An invited account can sign in before it accepts, and it has to, because the procedure takes
    // no parameters and goes by the caller's token.
    QByteArray invited = be.token("invited@kestrel.test");
    Answer a = be.json("POST", "/rest/v1/rpc/accept_my_invite", QJsonObject{}, invited);
    ASSERT_EQ(a.status, 200) << a.body.constData();
    Answer me = be.get("/rest/v1/users?select=status&email=eq.invited@kestrel.test", invited);
    EXPECT_EQ(me.rows()[0].toObject()["status"].toString(), "active");
    QString invitedId = be.get("/auth/v1/user", invited).json().toObject()["id"].toString();
    Answer roles = be.get("/rest/v1/user_roles?select=role_code,site_id&user_id=eq." + invitedId, invited);
    // Exactly one role, so accepting neither misses the grant nor makes it twice.
    ASSERT_EQ(roles.rows().size(), 1);
    EXPECT_EQ(roles.rows()[0].toObject()["role_code"].toString(), "tally_clerk");
}


// The reads the hourly report makes, in the very form its provider sends them.
template <class R>
QString readPath(const DevserverInfo& info, const Query& query) {
    // The record type picks the mapping that turns field names such as shiftId into table and
    // column names. Going through the provider means a change in how it writes a read is tested
    // against the server too.
    const QUrl url = RefusalRecordingProvider(info.url).readUrl(brick::supabaseMappings().get<R>(), query);
    // Only the path and the query are kept, since the client takes paths on its own server. The
    // query stays percent-encoded, as it would be when sent.
    return url.path() + QLatin1Char('?') + url.query(QUrl::FullyEncoded);
}

// Keeps the order of the reply, which the paging tests rely on when they check the sorting and
// take the last id.
QStringList idsIn(const QJsonArray& rows) {
    QStringList out;
    for (const auto& r : rows) out << r.toObject().value("id").toString();
    return out;
}

QJsonObject runningShift(Backend& be, const QByteArray& token) {
    Answer a = be.get("/rest/v1/shifts?select=id,starts_at,ends_at&site_id=eq." + kNorthPit + "&status=eq.in_progress",
                      token);
    // A helper that returns a value cannot use ASSERT, which needs a void function. So a miss is
    // recorded here, and the next line guards the index with an empty object.
    EXPECT_EQ(a.rows().size(), 1) << a.body.constData();
    return a.rows().isEmpty() ? QJsonObject{} : a.rows()[0].toObject();
}

TEST_F(RestTest, KeysetPagesByIdFollowTheLastIdWithoutGapOrRepeat) {
    // A whole ended shift: about 1,500 loads.
    Answer approved = be.get("/rest/v1/shifts?select=id&site_id=eq." + kNorthPit + "&status=eq.approved", clerk);
    ASSERT_EQ(approved.rows().size(), 1) << approved.body.constData();
    const QString shiftId = approved.rows()[0].toObject().value("id").toString();
    Query byShift;
    byShift.eq(QStringLiteral("shiftId"), shiftId);
    Answer counted = be.get("/rest/v1/production_transactions?select=id&shift_id=eq." + shiftId, clerk,
                            {{"Prefer", "count=exact"}});
    // The total is the part after the slash, as in "0-999/1500". The number of rows in the reply
    // would not do, because it stops at the cap. Text that is no number becomes 0 and fails the
    // next check.
    const int total = QString::fromUtf8(counted.headers.value("content-range")).section('/', 1).toInt();
    // More than 120 loads means at least three pages of 60, so the step from one page to the next
    // is taken more than once.
    ASSERT_GT(total, 120) << counted.headers.value("content-range").constData();
    QStringList read;
    std::optional<QString> last;
    // The bound only keeps a faulty paging from looping for ever: 100 pages of 60 hold 6000 rows,
    // far more than the shift has.
    for (int page = 0; page < 100; ++page) {
        // Built from the plain shift query each time, so the condition on the last id replaces the
        // earlier one and does not pile up on it. An empty last asks for the first page.
        Query q = paged_read::pageAfter(byShift, last);
        q.limit = 60;  // smaller pages than the server's cap, to walk several
        Answer a = be.get(readPath<ProductionTransaction>(be.info(), q), clerk);
        ASSERT_EQ(a.status, 200) << a.body.constData();
        const QStringList ids = idsIn(a.rows());
        for (const QString& id : ids) {
            if (last) {
                EXPECT_GT(id, *last) << "every row lies after the last id of the page before";
            }
        }
        read += ids;
        // A short page is the last one. When the total is a multiple of 60, one more, empty page
        // is read. The break must come before ids.last(), which is not valid on an empty list.
        if (ids.size() < 60) break;
        last = ids.last();
    }
    EXPECT_EQ(read.size(), total);
    QStringList sorted = read;
    sorted.sort();
    sorted.removeDuplicates();
    // Sorting and dropping duplicates changes nothing only if the ids came in rising order without
    // a repeat. With the matching total above, no row is missing either.
    EXPECT_EQ(read, sorted) << "in id order, each row once";
}

TEST_F(RestTest, TheStopBoundsAreInstantsInUtc) {
    // The running shift's safety briefing stops the pit at the shift's very start.
    const QJsonObject shift = runningShift(be, clerk);
    const Instant start = *Instant::parseIso(shift.value("starts_at").toString());
    const Instant end = *Instant::parseIso(shift.value("ends_at").toString());
    // Reads the stops of a half-open window, from included and to excluded, and checks each row
    // against the bounds again as parsed instants. Windows that meet therefore never share a stop.
    const auto stopsIn = [&](const Instant& from, const Instant& to) {
        Query q;
        q.eq(QStringLiteral("siteId"), kNorthPit)
            .where_(QStringLiteral("stoppedAt"), Condition::Op::greaterOrEqual, from.toUtc().toIso())
            .where_(QStringLiteral("stoppedAt"), Condition::Op::less, to.toUtc().toIso());
        // Without a last id this is the first page, in the form the paged read sends it.
        const QString path = readPath<Downtime>(be.info(), paged_read::pageAfter(q, std::nullopt));
        Answer a = be.get(path, clerk);
        EXPECT_EQ(a.status, 200) << path.toStdString() << " " << a.body.constData();
        QStringList descriptions;
        for (const auto& r : a.rows()) {
            const Instant at = *Instant::parseIso(r.toObject().value("stopped_at").toString());
            EXPECT_FALSE(at < from) << path.toStdString();
            EXPECT_TRUE(at < to) << path.toStdString();
            descriptions << r.toObject().value("description").toString();
        }
        return descriptions;
    };
    // The briefing lies exactly on the start S. It must appear in the window from S to the end and
    // be missing from the one from S - 1 h to S.
    const QStringList shiftStops = stopsIn(start, end);
    EXPECT_TRUE(shiftStops.contains("Shift safety briefing")) << "the start is inside";
    EXPECT_FALSE(shiftStops.contains("Hydraulic hose burst")) << "the shift before is outside";
    EXPECT_FALSE(stopsIn(start.addSecs(-3600), start).contains("Shift safety briefing")) << "the end is outside";
    // Two days back takes in the earlier shift, which proves that the hose burst exists and was
    // left out above because of its time.
    EXPECT_TRUE(stopsIn(start.addSecs(-3600 * 24 * 2), start).contains("Hydraulic hose burst"));
}

// The reads the shift report makes, in the form its provider sends them.
TEST_F(RestTest, TheShiftReportsReadsSelectTheirRows) {
    const QJsonObject running = runningShift(be, clerk);
    const Instant start = *Instant::parseIso(running.value("starts_at").toString());
    const Instant end = *Instant::parseIso(running.value("ends_at").toString());

    // The site's shifts that start from 13 h before the running one to its end.
    Query shifts;
    // Shifts start 12 hours apart, so 13 hours back takes in the shift before with an hour to
    // spare. For a start at 18:00 the window opens at 05:00 and holds the 06:00 shift.
    shifts.eq(QStringLiteral("siteId"), kNorthPit)
        .where_(QStringLiteral("startsAt"), Condition::Op::greaterOrEqual, start.addSecs(-13 * 3600).toUtc().toIso())
        .where_(QStringLiteral("startsAt"), Condition::Op::less, end.toUtc().toIso());
    Answer s = be.get(readPath<Shift>(be.info(), shifts), clerk);
    ASSERT_EQ(s.status, 200) << s.body.constData();
    QStringList starts;
    for (const auto& r : s.rows()) {
        const Instant at = *Instant::parseIso(r.toObject().value("starts_at").toString());
        EXPECT_FALSE(at < start.addSecs(-13 * 3600));
        EXPECT_TRUE(at < end);
        // Brought to one UTC form, so the lookups below can compare the times as text.
        starts << at.toUtc().toIso();
    }
    EXPECT_TRUE(starts.contains(start.toUtc().toIso())) << starts.join(' ').toStdString();
    EXPECT_TRUE(starts.contains(start.addSecs(-12 * 3600).toUtc().toIso())) << "the shift before is inside";

    // The site's stops before the window's end, newest first, at most 1000.
    Query stops;
    // With the newest first, a limit that bites drops the oldest stops and keeps those nearest the
    // shift.
    stops.eq(QStringLiteral("siteId"), kNorthPit)
        .where_(QStringLiteral("stoppedAt"), Condition::Op::less, end.toUtc().toIso())
        .order(QStringLiteral("stoppedAt"), false)
        .limitTo(1000);
    Answer d = be.get(readPath<Downtime>(be.info(), stops), clerk);
    ASSERT_EQ(d.status, 200) << d.body.constData();
    ASSERT_FALSE(d.rows().isEmpty());
    EXPECT_LE(d.rows().size(), 1000);
    std::optional<Instant> previous;
    for (const auto& r : d.rows()) {
        const Instant at = *Instant::parseIso(r.toObject().value("stopped_at").toString());
        EXPECT_TRUE(at < end);
        if (previous) {
            // Two stops may share a time. Only a later stop after an earlier one breaks the order.
            EXPECT_FALSE(*previous < at) << "newest first";
        }
        previous = at;
    }

    // The site's plans from the day before a date to two days after it,
    // the bounds given as local midnights.
    Answer m = be.get("/rest/v1/materials?select=id&site_id=eq." + kNorthPit + "&kind=eq.coal&limit=1", clerk);
    ASSERT_EQ(m.rows().size(), 1) << m.body.constData();
    const QString material = m.rows()[0].toObject().value("id").toString();
    QStringList planIds;
    // Two days on the inner edges of the window and two just outside: the 9th and 11th must be
    // found, the 8th and 12th must not.
    for (const char* day : {"2030-01-08", "2030-01-09", "2030-01-11", "2030-01-12"}) {
        const QString id = newId();
        planIds << id;
        Answer p = be.json("POST", "/rest/v1/production_plan",
                           QJsonObject{{"id", id}, {"org_id", kKestrel}, {"site_id", kNorthPit}, {"material_id", material},
                                       {"plan_date", day}, {"planned_bcm", 1000}, {"shift_scope", "both"}},
                           clerk);
        ASSERT_EQ(p.status, 201) << p.body.constData();
    }
    Query plans;
    // The upper bound is midnight at the start of the 12th and is excluded, so the 11th is the
    // last day inside.
    plans.eq(QStringLiteral("siteId"), kNorthPit)
        .where_(QStringLiteral("planDate"), Condition::Op::greaterOrEqual, QStringLiteral("2030-01-09T00:00:00"))
        .where_(QStringLiteral("planDate"), Condition::Op::less, QStringLiteral("2030-01-12T00:00:00"))
        .limitTo(500);
    Answer p = be.get(readPath<ProductionPlan>(be.info(), plans), clerk);
    ASSERT_EQ(p.status, 200) << p.body.constData();
    QStringList dates;
    // The first ten characters are the date, whether or not a time follows it.
    for (const auto& r : p.rows()) dates << r.toObject().value("plan_date").toString().left(10);
    // The query asks for no order, so the dates are sorted before they are compared.
    dates.sort();
    EXPECT_EQ(dates, (QStringList{"2030-01-09", "2030-01-11"}));
    // The ids are new on every run, so plans left behind would add dates to the exact list
    // expected above when the test meets the same data again.
    for (const QString& id : planIds) be.json("DELETE", "/rest/v1/production_plan?id=eq." + id, QJsonValue(), clerk);

    // The site's diesel rows.
    Query bySite;
    // One query serves all three record types, as each mapping has a siteId field.
    bySite.eq(QStringLiteral("siteId"), kNorthPit);
    const auto siteRows = [&](const QString& path) {
        Answer a = be.get(path, clerk);
        EXPECT_EQ(a.status, 200) << path.toStdString() << " " << a.body.constData();
        for (const auto& r : a.rows()) EXPECT_EQ(r.toObject().value("site_id").toString(), kNorthPit) << path.toStdString();
        return a.rows().size();
    };
    // The check inside siteRows passes on an empty reply, so the count must be above zero for it
    // to mean anything.
    EXPECT_GT(siteRows(readPath<DieselTank>(be.info(), bySite)), 0);
    EXPECT_GT(siteRows(readPath<DieselSheet>(be.info(), bySite)), 0);
    EXPECT_GT(siteRows(readPath<DieselMovement>(be.info(), bySite)), 0);
}

// A server that answers fewer rows than a page asks for: the cap holds for
// every page, and the pages after it go on where it stopped.
class CappedRestTest : public OwnDevserverTest {
protected:
    // Googletest runs this once, before it builds the first fixture object, so own_ is set by the
    // time the member below reads it.
    static void SetUpTestSuite() { startOwn({QStringLiteral("--max-rows"), QStringLiteral("50")}); }
    // Talks to the suite's own server with the cap of 50, and so the token below has to come from
    // that server as well.
    Backend be{own_->info};
    QByteArray clerk = be.tokenFor("tally_clerk", "KESTREL", "NPIT");
};

TEST_F(CappedRestTest, MaxRowsCapsAPageAndTheNextPageGoesOn) {
    // A whole ended shift, whatever the hour: the running one may have begun
    // minutes ago and hold fewer loads than two pages.
    Answer approved = be.get("/rest/v1/shifts?select=id&site_id=eq." + kNorthPit + "&status=eq.approved", clerk);
    ASSERT_EQ(approved.rows().size(), 1) << approved.body.constData();
    const QString shiftId = approved.rows()[0].toObject().value("id").toString();
    Query byShift;
    byShift.eq(QStringLiteral("shiftId"), shiftId);
    Answer first = be.get(readPath<ProductionTransaction>(be.info(), paged_read::pageAfter(byShift, std::nullopt)), clerk);
    ASSERT_EQ(first.status, 200) << first.body.constData();
    // The last of these ids is all that is carried over to the next page.
    const QStringList one = idsIn(first.rows());
    ASSERT_EQ(one.size(), 50) << "a page of 1000 asked is capped at 50";
    QStringList sorted = one;
    sorted.sort();
    EXPECT_EQ(one, sorted);
    // The next page starts after the last id received, not at an offset of the 1000 asked for.
    // Rows 51 to 1000 would be skipped if the reader trusted the size it had requested.
    Answer second = be.get(readPath<ProductionTransaction>(be.info(), paged_read::pageAfter(byShift, one.last())), clerk);
    const QStringList two = idsIn(second.rows());
    // A full second page needs at least 100 loads in the shift.
    ASSERT_EQ(two.size(), 50);
    EXPECT_GT(two.first(), one.last());
    Answer counted = be.get("/rest/v1/production_transactions?select=id&shift_id=eq." + shiftId, clerk,
                            {{"Prefer", "count=exact"}});
    // Asking for a count does not lift the cap on the rows sent.
    EXPECT_EQ(counted.rows().size(), 50);
}

}  // namespace
}  // namespace qrd::test
