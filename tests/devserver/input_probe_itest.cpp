// Probes of the REST interface's input handling, against a backend of the
// suite's own: each row sends one request, expects one answer and then checks
// that what the refused request aimed at is unchanged. Allowed neighbours of
// each refusal are in the tables too, so "refuse everything" fails them.
#include <QCryptographicHash>
#include "devserver/backend_client.h"
#include "support/private_devserver.h"

namespace qrd::test {
namespace {

// The backend is started once for the suite, before any fixture is built, so what an allowed probe
// writes can still be there for later tests. That is why rows get new ids and the digest is
// compared before and after a probe, not with a fixed value.
class InputProbe : public OwnDevserverTest {
protected:
    // Pinned, so the suite's backend is a copy of the run's saved cluster
    // instead of a load of its own: the probes do not depend on the hour.
    static void SetUpTestSuite() { startOwn(kPinnedDemo); }

    Backend be{own_->info};
    // Must stay below `be`: members are initialised in the order they are declared, and the token
    // is fetched through it.
    QByteArray clerk = be.tokenFor("tally_clerk", "KESTREL", "NPIT");  // captures at North Pit

    // What the probes could touch: the organisation's operators and the
    // clerk's devices, as one digest.
    QByteArray state() {
        // Sorting by id keeps the digest the same while the rows are the same. A probe's effect
        // shows only if it touches a column selected here, so a new kind of write may need its
        // column added.
        Answer ops = be.get("/rest/v1/operators?select=id,name,notes,active&order=id", clerk);
        Answer devs = be.get("/rest/v1/devices?select=id,device_uuid,revoked_at&order=id", clerk);
        // Without these checks two identical error bodies would pass for an unchanged state.
        EXPECT_EQ(ops.status, 200);
        EXPECT_EQ(devs.status, 200);
        return QCryptographicHash::hash(ops.body + devs.body, QCryptographicHash::Sha256).toHex();
    }

    // Compact output lets callers swap the value by text: with the name "x", the sequence "x" in
    // quotes occurs once and can be replaced by raw JSON that QJsonObject would not produce.
    QByteArray operatorJson(const QString& id, const QString& name) {
        return QJsonDocument(QJsonObject{{"id", id}, {"org_id", kKestrel}, {"site_id", kNorthPit}, {"name", name}})
            .toJson(QJsonDocument::Compact);
    }
};

struct Probe {
    const char* what;
    QByteArray method;
    QString path;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int status;        // the answer expected
    QString code;      // its code; empty: any
    bool changes;      // an allowed write changes the state; a refusal never does
};

// Runs each probe and checks its answer and, for a refusal, that nothing changed.
void runProbes(Backend& be, const QByteArray& token, const std::vector<Probe>& probes,
               const std::function<QByteArray()>& state) {
    for (const Probe& p : probes) {
        // Taken anew for each probe, so an allowed write earlier in the table does not count
        // against the refusals after it.
        QByteArray before = state();
        auto headers = p.headers;
        headers.append({"Authorization", "Bearer " + token});
        Answer a = be.send(p.method, p.path, p.body, headers, true, 60000);
        EXPECT_EQ(a.status, p.status) << p.what << ": " << a.body.left(300).constData();
        if (!p.code.isEmpty()) {
            EXPECT_EQ(a.code(), p.code) << p.what;
        }
        // An answer to HEAD has no body, so there is no message to look for.
        if (p.status >= 400 && p.method != "HEAD") {
            EXPECT_FALSE(a.json().toObject().value("message").toString().isEmpty()) << p.what;
        }
        if (p.changes) {
            EXPECT_NE(state(), before) << p.what << " did not write";
        } else {
            EXPECT_EQ(state(), before) << p.what << " changed what it should not have";
        }
    }
}

TEST_F(InputProbe, NulCharactersAreRefusedWhereverTheyAre) {
    QString existing = newId();
    // A real row for the update and delete probes to aim at; without it a refused write could not
    // be told from one that matched nothing.
    ASSERT_EQ(be.send("POST", "/rest/v1/operators", operatorJson(existing, "Probe crew"),
                      {{"Authorization", "Bearer " + clerk}}).status, 201);
    QByteArray escapedSlash = operatorJson(newId(), "x").replace("\"x\"", "\"back\\\\u0000slash\"");
    // The expected code depends on where the NUL is: 22P05 for one in a JSON body, 22021 for one
    // percent-encoded in the address.
    std::vector<Probe> probes{
        {"a NUL escape in an inserted value", "POST", "/rest/v1/operators",
         operatorJson(newId(), "x").replace("\"x\"", "\"Cut\\u0000short\""), {}, 400, "22P05", false},
        {"a NUL escape in an updated value", "PATCH", "/rest/v1/operators?id=eq." + existing,
         R"({"notes":"a\u0000b"})", {}, 400, "22P05", false},
        {"a NUL escape in a key", "POST", "/rest/v1/operators", R"({"na\u0000me":"x"})", {}, 400, "22P05", false},
        {"a raw NUL byte in the body", "POST", "/rest/v1/operators", QByteArray("{\"name\":\"a\0b\"}", 16), {},
         400, "22P05", false},
        {"a NUL in a filter value", "GET", "/rest/v1/operators?name=eq.Probe%00crew", {}, {}, 400, "22021", false},
        {"a NUL in a filter of a write", "DELETE", "/rest/v1/operators?id=eq." + existing + "&name=eq.a%00", {}, {},
         400, "22021", false},
        {"a NUL in a parameter of a procedure", "POST", "/rest/v1/rpc/register_device",
         R"({"p_device_uuid":"dev\u0000ice"})", {}, 400, "22P05", false},
        {"allowed: an escaped backslash before u0000 is plain text", "POST", "/rest/v1/operators", escapedSlash, {},
         201, {}, true},
        {"allowed: a filter without NUL", "GET", "/rest/v1/operators?name=eq.Probe%20crew", {}, {}, 200, {}, false},
        {"allowed: a procedure call without NUL", "POST", "/rest/v1/rpc/register_device",
         R"({"p_device_uuid":"probe-device"})", {}, 200, {}, true},
    };
    runProbes(be, clerk, probes, [this] { return state(); });
    Answer stored = be.get("/rest/v1/operators?select=name&name=like.back*", clerk);
    ASSERT_EQ(stored.rows().size(), 1);
    // The literal is 15 characters with a single backslash: the name was stored as text, neither
    // cut nor decoded a second time.
    EXPECT_EQ(stored.rows()[0].toObject()["name"].toString(), "back\\u0000slash");
}

TEST_F(InputProbe, AddressesPastTheHeadLimitAnswer431) {
    // A request's head is at most 64 KB: an address past it is refused
    // before anything is read of it, a read or a write alike.
    QStringList ids;
    for (int i = 0; i < 2000; ++i) ids.append(newId());
    QString manyItems;
    // Conditions run from name.eq.0 to name.eq.9999, 128889 characters with their commas and so
    // far past 64 KB. The first 1000 of them, taken by section(), come to 11889 and fit.
    for (int i = 0; i < 10000; ++i) manyItems += (i ? "," : "") + QString("name.eq.%1").arg(i);
    // The in() probes depend on the length of an id: 2000 must pass 65536 bytes and 1500 must not,
    // which holds while an id and its comma take about 33 to 43 bytes.
    std::vector<Probe> probes{
        {"10000 conditions of an or= filter", "GET", "/rest/v1/operators?select=id&or=(" + manyItems + ")", {}, {},
         431, "QRD431", false},
        {"10000 conditions of an or= filter on a delete", "DELETE", "/rest/v1/operators?or=(" + manyItems + ")", {}, {},
         431, "QRD431", false},
        {"2000 values of one in() list", "GET", "/rest/v1/operators?select=id&id=in.(" + ids.join(',') + ")", {}, {},
         431, "QRD431", false},
        {"allowed: 1500 values of one in() list", "GET",
         "/rest/v1/operators?select=id&id=in.(" + ids.mid(0, 1500).join(',') + ")", {}, {}, 200, {}, false},
        {"allowed: 1000 conditions of an or= filter", "GET",
         "/rest/v1/operators?select=id&or=(" + manyItems.section(',', 0, 999) + ")", {}, {}, 200, {}, false},
    };
    runProbes(be, clerk, probes, [this] { return state(); });
}

TEST_F(InputProbe, BodiesOverTheLimitAnswer413) {
    auto rowsOf = [&](qint64 bytes) {
        QByteArray out = "[";
        // The size is tested before a row is added, so the result passes the requested size by one
        // row at most. The 4000 characters of padding keep the number of rows low, and new ids
        // keep the allowed insert free of duplicates.
        for (int n = 0; out.size() < bytes; ++n)
            out += (n ? "," : "") + operatorJson(newId(), "Bulk " + QString::number(n) + QString(4000, 'x'));
        return out + ']';
    };
    std::vector<Probe> probes{
        {"a 9 MB insert", "POST", "/rest/v1/operators", rowsOf(9 * 1024 * 1024), {}, 413, "QRD413", false},
        {"a 9 MB procedure call", "POST", "/rest/v1/rpc/register_device",
         "{\"p_device_uuid\":\"" + QByteArray(9 * 1024 * 1024, 'd') + "\"}", {}, 413, "QRD413", false},
        {"allowed: a 7 MB insert", "POST", "/rest/v1/operators", rowsOf(7 * 1024 * 1024), {}, 201, {}, true},
    };
    runProbes(be, clerk, probes, [this] { return state(); });
}

TEST_F(InputProbe, ReadsNeverWrite) {
    // Each probe names a device of its own, so a row written by the GET or the HEAD would show in
    // the digest. The HEAD row leaves its code empty because there is no body to read one from.
    std::vector<Probe> probes{
        {"a writing procedure called with GET", "GET", "/rest/v1/rpc/register_device?p_device_uuid=probe-get", {}, {},
         405, "25006", false},
        {"a writing procedure called with HEAD", "HEAD", "/rest/v1/rpc/register_device?p_device_uuid=probe-head", {},
         {}, 405, {}, false},
        {"allowed: the same procedure called with POST", "POST", "/rest/v1/rpc/register_device",
         R"({"p_device_uuid":"probe-post"})", {}, 200, {}, true},
    };
    runProbes(be, clerk, probes, [this] { return state(); });
}

TEST_F(InputProbe, WritesWithoutAFilterOrWithTheWrongCountChangeNothing) {
    QString a = newId(), b = newId();
    ASSERT_EQ(be.send("POST", "/rest/v1/operators",
                      "[" + operatorJson(a, "Probe A") + "," + operatorJson(b, "Probe B") + "]",
                      {{"Authorization", "Bearer " + clerk}}).status, 201);
    // The Accept type asks for exactly one object in place of an array, which is what makes any
    // other number of rows an error.
    QList<QPair<QByteArray, QByteArray>> single{{"Accept", "application/vnd.pgrst.object+json"},
                                                {"Prefer", "return=representation"}};
    // Order matters: the update of two rows needs both `a` and `b`, so the delete of `b` comes
    // last. A `select` names columns and does not count as a filter. For the 406 rows the
    // unchanged digest is the point: an error answer alone would not show that the insert or
    // update left nothing behind.
    std::vector<Probe> probes{
        {"an update without a filter", "PATCH", "/rest/v1/operators", R"({"notes":"all"})", {}, 400, "21000", false},
        {"a delete without a filter", "DELETE", "/rest/v1/operators", {}, {}, 400, "21000", false},
        {"a delete with only a select", "DELETE", "/rest/v1/operators?select=id", {}, {}, 400, "21000", false},
        {"single() over an insert of two rows", "POST", "/rest/v1/operators",
         "[" + operatorJson(newId(), "Probe C") + "," + operatorJson(newId(), "Probe D") + "]", single, 406,
         "PGRST116", false},
        {"single() over an update of two rows", "PATCH", "/rest/v1/operators?id=in.(" + a + "," + b + ")",
         R"({"notes":"both"})", single, 406, "PGRST116", false},
        {"single() over a delete of no row", "DELETE", "/rest/v1/operators?id=eq." + newId(), {}, single, 406,
         "PGRST116", false},
        {"allowed: single() over an update of one row", "PATCH", "/rest/v1/operators?id=eq." + a,
         R"({"notes":"one"})", single, 200, {}, true},
        {"allowed: a delete with a filter", "DELETE", "/rest/v1/operators?id=eq." + b, {}, {}, 204, {}, true},
    };
    runProbes(be, clerk, probes, [this] { return state(); });
}

}  // namespace
}  // namespace qrd::test
