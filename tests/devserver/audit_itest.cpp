// The audit's procedures on a backend of the suite's own, pinned at the demo
// instant with the audit_cases fixture loaded (reset before every test, so
// each starts from the same rows): what each check finds, with its key, tab,
// severity, day, shift, time and details, read through the program's own
// reader and sentence; keys that hold across reads and resets; notes; who
// sees what; the preview of refused captures; and their one-time restore.
#include <QDateTime>
#include <QSet>

#include "app/modules/audit/audit_figures.h"
#include "app/modules/audit/audit_finding.h"
#include "devserver/backend_client.h"
#include "support/fixed_tz.h"
#include "support/private_devserver.h"

namespace qrd::test {
namespace {

// Ids of seeded people, fixed so that a finding's key can be written out in a test. Several
// process checks use the person's id as the subject of the key, where the machine checks use the
// machine's id.
const QString kTess = "b0000000-0000-4000-8000-000000000011";    // North Pit's tally clerk
const QString kSid = "b0000000-0000-4000-8000-000000000010";     // the shift supervisor
const QString kSam = "b0000000-0000-4000-8000-000000000008";     // North Pit's site supervisor
// Sent as created_by on every note and as signed_by on a diesel sheet, to show that a name written
// in a row does not decide who did something.
const QString kManager = "b0000000-0000-4000-8000-000000000005";

// Gives a set, so comparing two results ignores order and fails on a missing key as well as on an
// extra one.
QSet<QString> keysOf(const QJsonObject& o) {
    QSet<QString> out;
    for (auto it = o.begin(); it != o.end(); ++it) out.insert(it.key());
    return out;
}

// Builds the expected side of the set comparisons from literals: detail keys, preview keys and the
// tab/severity pairs.
QSet<QString> setOf(std::initializer_list<const char*> names) {
    QSet<QString> out;
    for (const char* n : names) out.insert(QString::fromUtf8(n));
    return out;
}

// The details each check's findings carry.
const QHash<QString, QSet<QString>>& dataKeys() {
    // Built on the first call and shared by later ones. A code that is not listed here looks up as
    // an empty set, so a new check whose findings carry details fails the comparisons until its
    // keys are added.
    static const QHash<QString, QSet<QString>> keys{
        {"truck_two_places", setOf({"truck", "diggers", "hour", "loads"})},
        {"down_producing", setOf({"machine", "cause", "description", "whole_pit", "hour", "loads"})},
        {"meter_backwards", setOf({"machine", "closing", "opening"})},
        {"meter_over_shift", setOf({"machine", "hours", "shift_hours"})},
        {"meter_plus_down", setOf({"machine", "hours", "down_hours", "shift_hours"})},
        {"meter_jump", setOf({"machine", "opening", "previous_closing", "gap"})},
        {"fuel_idle", setOf({"machine", "litres"})},
        {"silent_hours", setOf({"machine", "hours"})},
        {"refused_capture", setOf({"by", "records", "rows", "first", "approved_at", "closed_at", "logged_first",
                                   "logged_last", "error", "restore_error", "restored", "approved_by", "closed_by",
                                   "hours", "materials", "diggers", "trucks", "ids", "all_ids"})},
        {"after_approval", setOf({"by", "record", "added", "changed", "removed", "approved", "approved_by"})},
        {"self_approved", setOf({"by", "clerk", "loads_captured"})},
        {"late_approval", setOf({"approved", "hours"})},
        {"backfilled", setOf({"by", "rows", "loads", "latest_hours"})},
        {"weak_reason", setOf({"by", "reason", "rows", "short", "repeats"})},
        {"reading_replaced", setOf({"machine", "kind", "by", "reason", "was", "now"})},
        {"plan_changed_late", setOf({"material", "by", "plan_day", "removed", "was", "now"})},
        {"factor_restated", setOf({"machine", "by", "reason", "loads", "bcm_before", "bcm_after"})},
        {"pump_mismatch", setOf({"sheet", "pumped", "recorded", "difference"})},
        {"tank_dip", setOf({"tank", "dip", "book", "difference", "capacity", "over_capacity"})},
        {"hours_vs_loads", setOf({"machine", "loaded_hours", "metered"})},
    };
    return keys;
}

// Each suite starts one server and each test resets it, so tests may change rows freely. The shift
// and machine ids are read again in SetUp, and the tests build the expected finding keys from
// them.
class AuditBackend : public ::testing::Test {
protected:
    // One static shared by both suites derived from this class. GoogleTest runs a suite's tests
    // together, so the first suite's server is deleted and the pointer cleared before the next
    // suite starts its own.
    static inline PrivateDevserver* server_ = nullptr;
    // The rows carry UTC while the sentences speak in the pits' time, two hours ahead all year: an
    // hour that starts at 17:00Z reads as 19:00–20:00. Without a fixed zone the sentences would
    // depend on the machine running the tests.
    FixedTz tz_{"Africa/Johannesburg"};
    std::unique_ptr<Backend> be_;
    // With the clock pinned on 5 March, index 1 is the night of 4 March (waiting for approval), 2
    // the day of 4 March (approved), 3 the night of 3 March, 4 the day of 3 March, and so on: odd
    // indexes are nights, even ones days.
    QHash<QString, QStringList> shifts_;    // site code -> shift ids, the running one first
    // Machines of both organisations share this map; the site code in front of each fleet number
    // keeps them apart.
    QHash<QString, QString> machines_;      // fleet number -> id

    static void SetUpTestSuite() {
        // Assigned before the start is tried, so that TearDownTestSuite can delete the server even
        // when the start fails. The process's output goes into the failure message.
        server_ = new PrivateDevserver;
        ASSERT_TRUE(server_->start(kPinnedDemo)) << server_->process.readAll().constData();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(server_, nullptr);
        // The order matters from here: the client first, then the reset and fixture, and only then
        // the ids, which must belong to the rows the test will read.
        be_ = std::make_unique<Backend>(server_->info);
        resetWithCases();
        const QByteArray manager = be_->token("manager@kestrel.test");
        const QByteArray basalt = be_->token("manager@basalt.test");
        // Basalt's pit belongs to another organisation, so its shifts are read with its own
        // manager's token. Newest first, the position in each list is the number of shifts back.
        const std::pair<QString, QByteArray> sites[] = {{"NPIT", manager}, {"SPIT", manager}, {"BPIT", basalt}};
        for (const auto& [code, token] : sites)
            for (const auto& r : be_->get("/rest/v1/shifts?select=id&order=starts_at.desc&site_id=eq." + siteOf(code),
                                          token).rows())
                shifts_[code].append(r.toObject()["id"].toString());
        // The tests count back as far as shift 6. Past the end of the list, value() returns an
        // empty string, which would only show up later as a key that matches nothing, so a short
        // history stops the test here.
        ASSERT_GT(shifts_.value("NPIT").size(), 7);
        for (const QByteArray& token : {manager, basalt})
            for (const auto& r : be_->get("/rest/v1/machines?select=id,fleet_no", token).rows())
                machines_.insert(r.toObject()["fleet_no"].toString(), r.toObject()["id"].toString());
    }

    // The reset comes first so that the cases land on the same starting rows each time.
    // KeysHoldAcrossReadsAndAReset also calls this in mid-test, while the ids read in SetUp stay
    // in use.
    void resetWithCases() {
        ASSERT_EQ(be_->admin("POST", "/reset").status, 204);
        const Answer loaded = be_->admin("POST", "/fixture", {{"name", "audit_cases"}});
        ASSERT_EQ(loaded.status, 200) << loaded.body.constData();
    }

public:
    // Public because the subject functions in FindingCase get a plain AuditBackend reference, and
    // a derived test may not reach protected members through one. An unknown site, index or fleet
    // number gives an empty string and no failure.
    QString shift(const QString& site, int k) const { return shifts_.value(site).value(k); }
    QString machine(const QString& fleetNo) const { return machines_.value(fleetNo); }

protected:

    // Dates are passed as text so that a test can send a malformed one, and the whole Answer is
    // returned so that refusals can be checked too. The default range ends on the pinned day and
    // takes in the shifts of the fixture's cases.
    Answer findings(const QByteArray& token, const QString& from = "2026-02-25", const QString& to = "2026-03-05") {
        return be_->json("POST", "/rest/v1/rpc/audit_findings", QJsonObject{{"p_from", from}, {"p_to", to}}, token);
    }
    // Uses EXPECT because GoogleTest's ASSERT macros return without a value and so cannot be used
    // in a function that returns one.
    QJsonArray findingsOf(const QString& email) {
        const Answer a = findings(be_->token(email));
        EXPECT_EQ(a.status, 200) << a.body.constData();
        return a.rows();
    }
    // An empty object means that no finding has the key, and callers test for it with isEmpty().
    // Taking the first match is enough because a key names one finding, which
    // KeysHoldAcrossReadsAndAReset checks.
    static QJsonObject byKey(const QJsonArray& rows, const QString& key) {
        for (const auto& r : rows)
            if (r.toObject()["key"].toString() == key) return r.toObject();
        return {};
    }
    // Any code other than NPIT and SPIT gives Basalt's pit, so a further site needs a branch of
    // its own here.
    static QString siteOf(const QString& code) {
        return code == "NPIT" ? kNorthPit : code == "SPIT" ? kSouthPit : kBasaltPit;
    }
    // Four parts joined by colons: check, site id, shift id (or the day, for a finding of a day)
    // and subject. The subject may have parts of its own, such as "<machine
    // id>@2026-03-03T17:00:00.000Z" for an hour or "<person id>:production_transactions" for a
    // table.
    QString key(const QString& code, const QString& site, const QString& where, const QString& subject) const {
        return code + ':' + siteOf(site) + ':' + where + ':' + subject;
    }
    // Paths carry PostgREST filters such as "id=eq.<value>", and callers write a space in a value
    // as %20 themselves.
    QJsonArray rowsAs(const QByteArray& token, const QString& path) { return be_->get(path, token).rows(); }
};

// One expected finding of the fixture: where it is (site, shift counted back
// from the running one, or the day for a finding of a day), its subject,
// tab, severity, time and sentence.
struct FindingCase {
    const char* name;
    const char* code;
    const char* site;
    int k;  // -1: a finding of a day, not a shift
    // Worked out when the case is checked, since machine ids are known only once SetUp has read
    // them.
    std::function<QString(const AuditBackend&)> subject;
    const char* tab;
    const char* severity;
    const char* day;
    const char* shiftType;  // null for a finding of a day
    const char* at;         // UTC
    // Null leaves the sentence out of the comparison. The tank dip uses this because its sentence
    // depends on a book figure that is read from the answer; its ending is checked separately.
    const char* sentence;   // UTF-8, in the pits' zone
};

class AuditFindingsTest : public AuditBackend {
protected:
    QString subjectOf(const FindingCase& c) const { return c.subject(*this); }
};

// Looks up each expected finding by its full key, compares the raw fields of the answer, then
// passes the same row through AuditFinding and auditSentence. A change to the server's figures, to
// the reader or to the wording therefore fails here, with the case's name in the trace.
TEST_F(AuditFindingsTest, EachCheckGivesTheFixturesFinding) {
    const QByteArray manager = be_->token("manager@kestrel.test");
    // A replaced reading is keyed by the id of the reading that replaced it, not by the machine,
    // so two corrections of one machine in a shift would have separate keys. The row is found by
    // its reason.
    const QString replacement =
        rowsAs(manager, "/rest/v1/machine_meter_readings?select=id&reason=eq.Misread%20the%20dial")[0].toObject()["id"].toString();
    // Found by the figure after the cut, 28,000. The key adds the instant of the change to the
    // plan's id, so several changes to one plan stay separate findings.
    const QString cutPlan = rowsAs(manager, "/rest/v1/production_plan?select=id&plan_date=eq.2026-03-02&planned_bcm=eq.28000"
                                            "&site_id=eq." + kNorthPit)[0].toObject()["id"].toString();
    // Leaves out sheets without a tank. The sheet's id is the subject of both the pump mismatch
    // (shift 2) and the tank dip (shift 5).
    auto sheetOf = [&](int k) {
        return rowsAs(manager, "/rest/v1/diesel_sheets?select=id&tank_id=not.is.null&shift_id=eq." + shift("NPIT", k))[0]
            .toObject()["id"].toString();
    };
    const QString k2Sheet = sheetOf(2), k5Sheet = sheetOf(5);
    // Both helpers return functions that outlive the call, so they capture by value. The pointer
    // kept here is to a string literal, which lives as long as the program.
    auto fleet = [](const char* no) { return [no](const AuditBackend& t) { return t.machine(no); }; };
    auto text = [](QString s) { return [s](const AuditBackend&) { return s; }; };

    // The figures can be worked out by hand. The 2 March night shift ended on 3 March at 04:00Z
    // and was approved on 4 March at 10:00Z, 30 h later. NPIT-EX01's 10.8 h metered and 2.1 h
    // stopped make 12.9 h in a 12.0 h shift. The sheet's 3,460 L less the pump's 3,485 L gives −25
    // L.
    const FindingCase cases[] = {
        {"two diggers", "truck_two_places", "NPIT", 3,
         [](const AuditBackend& t) { return t.machine("NPIT-AD01") + "@2026-03-03T17:00:00.000Z"; }, "figures", "serious",
         "2026-03-03", "night", "2026-03-03T17:00:00.000Z",
         "NPIT-AD01 was loaded by NPIT-EX01 and NPIT-EX02 in the 19:00–20:00 hour (6 loads)."},
        {"loads while the hose was off", "down_producing", "NPIT", 3,
         [](const AuditBackend& t) { return t.machine("NPIT-EX01") + "@2026-03-03T19:00:00.000Z"; }, "figures", "serious",
         "2026-03-03", "night", "2026-03-03T19:00:00.000Z",
         "NPIT-EX01 has 19 loads in the 21:00–22:00 hour while it was stopped (engineering: Hydraulic hose burst)."},
        {"grader meter backwards", "meter_backwards", "NPIT", 4, fleet("NPIT-GR01"), "figures", "serious", "2026-03-03",
         "day", "2026-03-03T15:55:00.000Z", "NPIT-GR01: closing 13,269.1 is below the opening 13,271.6."},
        {"water truck over the shift", "meter_over_shift", "NPIT", 5, fleet("NPIT-WT01"), "figures", "serious",
         "2026-03-02", "night", "2026-03-03T03:55:00.000Z", "NPIT-WT01 metered 13.5 h in a 12.0 h shift."},
        {"hose and blast over the shift", "meter_plus_down", "NPIT", 4, fleet("NPIT-EX01"), "figures", "serious",
         "2026-03-03", "day", "2026-03-03T15:55:00.000Z",
         "NPIT-EX01 metered 10.8 h and was stopped 2.1 h in a 12.0 h shift."},
        {"dozer meter jumped", "meter_jump", "NPIT", 6, fleet("NPIT-DZ02"), "figures", "minor", "2026-03-02", "day",
         "2026-03-02T04:05:00.000Z", "NPIT-DZ02 opened at 10,753.0; the shift before closed at 10,750.0 (+3.0 h)."},
        {"diesel to the idle loader", "fuel_idle", "NPIT", 3, fleet("NPIT-FL03"), "figures", "minor", "2026-03-03",
         "night", "2026-03-03T21:00:00.000Z", "NPIT-FL03 took 300 L but loaded nothing and ran no meter hours."},
        {"a silent hour", "silent_hours", "NPIT", 4, fleet("NPIT-EX02"), "figures", "minor", "2026-03-03", "day",
         "2026-03-03T05:00:00.000Z", "NPIT-EX02: 1 hour with no load, stop or comment (07:00–08:00)."},
        {"refused into the waiting shift", "refused_capture", "NPIT", 1, text(kTess), "process", "serious", "2026-03-04",
         "night", "2026-03-05T04:30:00.000Z",
         "Tess Tally's device sent 1 load for this shift that never reached it: the shift was already approved or "
         "closed, or the person may not capture there."},
        {"refused into the approved shift", "refused_capture", "NPIT", 2, text(kTess), "process", "serious",
         "2026-03-04", "day", "2026-03-04T19:00:00.000Z",
         "Tess Tally's device sent 1 load for this shift that never reached it: it arrived after the shift was "
         "approved."},
        {"changed after approval", "after_approval", "NPIT", 2, text(kTess + ":production_transactions"), "process",
         "serious", "2026-03-04", "day", "2026-03-04T19:00:00.000Z",
         "Tess Tally changed 1 loads after the shift was approved (Wed 4 Mar 19:00 by Sid Shift)."},
        {"approver captured loads", "self_approved", "NPIT", 3, text(kSid), "process", "serious", "2026-03-03", "night",
         "2026-03-04T05:00:00.000Z", "Sid Shift approved a shift they captured loads on (3 loads of their own)."},
        {"approved a day late", "late_approval", "NPIT", 5, text("shift"), "process", "minor", "2026-03-02", "night",
         "2026-03-04T10:00:00.000Z", "Approved 30 h after the shift ended."},
        {"loads entered late", "backfilled", "NPIT", 4, text(kTess), "process", "minor", "2026-03-03", "day",
         "2026-03-03T11:00:00.000Z", "Tess Tally captured 19 rows (19 loads) late; the latest 4.0 h after its hour ended."},
        {"thin reasons", "weak_reason", "NPIT", 3, text(kTess), "process", "minor", "2026-03-03", "night",
         "2026-03-03T20:52:00.000Z", "Tess Tally: 2 corrections; 2 with a reason under 10 characters."},
        {"closing written over", "reading_replaced", "NPIT", 4, text(replacement), "process", "minor", "2026-03-03",
         "day", "2026-03-03T16:06:00.000Z",
         "NPIT-DZ01 closing reading 10,532.4 → 10,533.4 by Tess Tally: \"Misread the dial\"."},
        {"plan cut in the day", "plan_changed_late", "NPIT", -1, text(cutPlan + "@2026-03-02T07:00:00.000Z"), "process",
         "minor", "2026-03-02", nullptr, "2026-03-02T07:00:00.000Z",
         "Overburden plan for Mon 2 Mar: 30,000 → 28,000 BCM by Pia Planner."},
        {"pump chain broken", "pump_mismatch", "NPIT", 2, text(k2Sheet), "books", "serious", "2026-03-04", "day",
         "2026-03-04T15:45:00.000Z",
         "Sheet RQ-NPIT-26030406: the pump moved 3,485 L, the sheet records 3,460 L (−25 L)."},
        {"dip above the tank", "tank_dip", "NPIT", 5, text(k5Sheet), "books", "serious", "2026-03-02", "night",
         "2026-03-03T03:45:00.000Z", nullptr},
        {"spare truck without meter hours", "hours_vs_loads", "NPIT", 5, fleet("NPIT-AD21"), "books", "serious",
         "2026-03-02", "night", "2026-03-03T03:55:00.000Z", "NPIT-AD21 carried loads in 3 hours but its meter ran 0.0 h."},
    };

    // One read serves all the cases, so they are also shown to stand side by side in a single
    // answer.
    const QJsonArray rows = findingsOf("manager@kestrel.test");
    QSet<QString> codesFound;
    for (const FindingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A case with k = -1 has no shift, so the day takes the shift id's place in the key.
        const QString where = c.k >= 0 ? shift(c.site, c.k) : QString::fromLatin1(c.day);
        const QString k = key(c.code, c.site, where, subjectOf(c));
        const QJsonObject row = byKey(rows, k);
        // A missing finding ends the whole test, since every comparison below would otherwise run
        // against an empty object.
        ASSERT_FALSE(row.isEmpty()) << "no finding " << k.toStdString();
        EXPECT_EQ(row["tab"].toString(), c.tab);
        EXPECT_EQ(row["code"].toString(), c.code);
        EXPECT_EQ(row["severity"].toString(), c.severity);
        EXPECT_EQ(row["site_id"].toString(), siteOf(c.site));
        EXPECT_EQ(row["day"].toString(), c.day);
        // A finding of a day has no shift. JSON null becomes an empty string through toVariant(),
        // and that equals the empty QString expected here; shift_type works the same way.
        EXPECT_EQ(row["shift_id"].toVariant().toString(), c.k >= 0 ? shift(c.site, c.k) : QString());
        EXPECT_EQ(row["shift_type"].toVariant().toString(), c.shiftType ? QString(c.shiftType) : QString());
        EXPECT_EQ(row["at"].toString(), c.at);
        EXPECT_EQ(keysOf(row["data"].toObject()), dataKeys().value(c.code));
        codesFound.insert(c.code);

        // From here the row is checked as the program sees it, after its own parsing.
        const AuditFinding f = AuditFinding::fromJson(row);
        EXPECT_EQ(f.key, k);
        // Both sides are turned to UTC, so the comparison is of instants and does not depend on
        // the zone the reader keeps.
        EXPECT_EQ(f.at.toUtc(), Instant::parseIso(QString::fromLatin1(c.at))->toUtc());
        if (c.sentence) {
            EXPECT_EQ(audit_figures::auditSentence(f), QString::fromUtf8(c.sentence));
        }
    }
    // The table has 20 cases but 19 codes, because refused_capture appears twice: once for the
    // waiting shift and once for the approved one. dataKeys() lists 20 codes, the extra one being
    // factor_restated.
    EXPECT_EQ(codesFound.size(), 19) << "every check but factor_restated, which keeps no record yet";

    // The dip above the tank, with the book the sheets give.
    const QJsonObject dip = byKey(rows, key("tank_dip", "NPIT", shift("NPIT", 5), k5Sheet))["data"].toObject();
    EXPECT_EQ(dip["dip"].toDouble(), 61000);
    EXPECT_EQ(dip["capacity"].toDouble(), 60000);
    EXPECT_TRUE(dip["over_capacity"].toBool());
    // The sign is dip less book, so a tank holding more than the sheets account for gives a
    // positive difference. The book is taken from the answer, which leaves this check on the
    // relation between the three figures.
    EXPECT_DOUBLE_EQ(dip["difference"].toDouble(), 61000 - dip["book"].toDouble());
    // Only the ending is compared, because the words before it hold the book figure.
    EXPECT_TRUE(audit_figures::auditSentence(AuditFinding::fromJson(byKey(rows, key("tank_dip", "NPIT", shift("NPIT", 5), k5Sheet))))
                    .endsWith("; more than the tank holds (60,000 L)."));

    // Every finding reads, each tab holds serious and minor ones, and the
    // explained one carries its note.
    QSet<QString> weights;
    for (const auto& r : rows) {
        const AuditFinding f = AuditFinding::fromJson(r.toObject());
        EXPECT_FALSE(audit_figures::auditSentence(f).isEmpty());
        // Covers the findings outside the table too, the other pit's included. Only the number of
        // detail keys is compared here; a code unknown to dataKeys() expects none and fails if it
        // carries any.
        EXPECT_EQ(f.data.keys().size(), dataKeys().value(f.code).size()) << f.key.toStdString();
        weights.insert(r.toObject()["tab"].toString() + '/' + r.toObject()["severity"].toString());
    }
    // Exactly these six pairs must occur. The cases above hold no minor finding under books, so
    // that pair has to come from another row of the answer.
    EXPECT_EQ(weights, setOf({"figures/serious", "figures/minor", "process/serious", "process/minor", "books/serious",
                              "books/minor"}));
    // The note was loaded with the fixture and is matched to its finding by key.
    const QJsonObject noted = byKey(rows, key("meter_backwards", "NPIT", shift("NPIT", 4), machine("NPIT-GR01")));
    EXPECT_EQ(noted["note"].toString(), "The grader's meter was swapped mid-shift; see the workshop card.");
    EXPECT_EQ(noted["noted_by"].toString(), "Mina Manager");
    // A finding that carries a note no longer counts as open.
    EXPECT_FALSE(AuditFinding::fromJson(noted).open());

    // The refused captures name their rows and what they were.
    const QJsonObject waiting = byKey(rows, key("refused_capture", "NPIT", shift("NPIT", 1), kTess))["data"].toObject();
    // Counts per kind of record, here one load.
    EXPECT_EQ(waiting["records"].toObject(), (QJsonObject{{"loads", 1}}));
    // ids holds the refusals still to be restored and all_ids every one of them. They are equal
    // while nothing has been restored; after a restore ids shrinks and all_ids does not.
    EXPECT_EQ(waiting["ids"].toArray(), waiting["all_ids"].toArray());
    EXPECT_EQ(waiting["ids"].toArray().size(), 1);
    EXPECT_EQ(waiting["trucks"].toArray(), (QJsonArray{"NPIT-AD03"}));
    EXPECT_EQ(waiting["restored"].toInt(), 0);
}

// Notes are stored under a finding's key, so a key that changed between reads would part a note
// from its finding. This reads the keys twice, resets the data, and reads them again.
TEST_F(AuditFindingsTest, KeysHoldAcrossReadsAndAReset) {
    auto keys = [&] {
        QStringList out;
        for (const auto& r : findingsOf("manager@kestrel.test")) out.append(r.toObject()["key"].toString());
        return out;
    };
    const QStringList first = keys();
    // Guards against comparing empty or nearly empty lists, which would match whatever the keys
    // looked like.
    ASSERT_GT(first.size(), 20);
    EXPECT_EQ(QSet<QString>(first.begin(), first.end()).size(), first.size()) << "a key names one finding";
    // Lists are compared, not sets, so the order of the findings has to hold as well.
    EXPECT_EQ(keys(), first);
    resetWithCases();
    // Keys made from row ids, such as those of diesel sheets, match again only because the fixture
    // loads its rows under the same ids.
    EXPECT_EQ(keys(), first);
}

// Two people file a note on the same finding, one after the other. After each, the finding must
// show that person's text and name, and at the end a single note must be left.
TEST_F(AuditFindingsTest, ANoteShowsOnTheNextReadAndASecondReplacesIt) {
    const QString k = key("fuel_idle", "NPIT", shift("NPIT", 3), machine("NPIT-FL03"));
    struct Note { const char* email; const char* text; const char* by; } notes[] = {
        {"manager@kestrel.test", "Filled for the move to the east ramp.", "Mina Manager"},
        {"coo@kestrel.test", "Moved on the low-bed; fuel was for the trip.", "Cora Ops"},
    };
    for (const Note& n : notes) {
        SCOPED_TRACE(n.email);
        // An upsert: on_conflict names the pair that identifies a note, and the Prefer header
        // turns a second POST for that pair into an update where it would otherwise be a conflict.
        // created_by is the manager's id both times, yet the second note must show Cora Ops, whose
        // token sent it.
        const Answer filed = be_->json("POST", "/rest/v1/audit_notes?on_conflict=org_id,finding_key",
                                       QJsonObject{{"org_id", kKestrel}, {"site_id", kNorthPit}, {"finding_key", k},
                                                   {"note", n.text}, {"created_by", kManager}},
                                       be_->token(n.email), {{"Prefer", "resolution=merge-duplicates"}});
        ASSERT_EQ(filed.status, 201) << filed.body.constData();
        const QJsonObject row = byKey(findingsOf("manager@kestrel.test"), k);
        EXPECT_EQ(row["note"].toString(), n.text);
        EXPECT_EQ(row["noted_by"].toString(), n.by) << "the filer, whatever the row says";
        // The server's pinned clock, not the clock of the machine running the test.
        EXPECT_EQ(row["noted_at"].toString(), "2026-03-05T08:40:00.000Z");
    }
    EXPECT_EQ(rowsAs(be_->token("manager@kestrel.test"), "/rest/v1/audit_notes?finding_key=eq." + k).size(), 1);
}

// Compares the exact set of sites in each caller's findings. The manager's case therefore also
// needs at least one finding at each of Kestrel's two pits.
TEST_F(AuditFindingsTest, EachCallerSeesTheSitesTheyMayAudit) {
    // A personal audit.read at North Pit for the site supervisor, who holds it nowhere else.
    const Answer granted = be_->json("POST", "/rest/v1/user_permissions",
                                     QJsonObject{{"org_id", kKestrel}, {"user_id", kSam}, {"site_id", kNorthPit},
                                                 {"permission_code", "audit.read"}},
                                     be_->token("manager@kestrel.test"));
    // This grant lasts for this test only; the reset before the next one removes it.
    ASSERT_EQ(granted.status, 201) << granted.body.constData();
    auto sites = [](const QJsonArray& rows) {
        QSet<QString> out;
        for (const auto& r : rows) out.insert(r.toObject()["site_id"].toString());
        return out;
    };
    struct Case { const char* email; QSet<QString> sites; } cases[] = {
        {"manager@kestrel.test", {kNorthPit, kSouthPit}},
        {"sitesup@kestrel.test", {kNorthPit}},
        {"manager@basalt.test", {kBasaltPit}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        EXPECT_EQ(sites(findingsOf(c.email)), c.sites);
    }
    // The same check fires at Basalt's pit, so its absence from Kestrel's answer comes from who is
    // asking and not from a lack of findings there.
    const QString basaltKey = key("meter_backwards", "BPIT", shift("BPIT", 4), machine("BPIT-DZ01"));
    EXPECT_FALSE(byKey(findingsOf("manager@basalt.test"), basaltKey).isEmpty());
    EXPECT_TRUE(byKey(findingsOf("manager@kestrel.test"), basaltKey).isEmpty());

    // Both refusals carry 42501, PostgreSQL's code for insufficient privilege. The status tells
    // them apart: 403 for someone signed in without the permission, 401 for a caller who is not
    // signed in.
    const Answer clerk = findings(be_->token("clerk@kestrel.test"));
    EXPECT_EQ(clerk.status, 403) << clerk.body.constData();
    EXPECT_EQ(clerk.code(), "42501");
    EXPECT_EQ(clerk.json().toObject()["message"].toString(), "Not allowed: this needs audit.read across the organisation.");
    const Answer anonymous = findings({});
    EXPECT_EQ(anonymous.status, 401) << anonymous.body.constData();
    EXPECT_EQ(anonymous.code(), "42501");
}

// A bad range is refused with a message that names the parameter and repeats the dates given.
// 22007 is PostgreSQL's code for a badly written date and 22023 for a value that is not
// acceptable, used here for a reversed range and for one over a year.
TEST_F(AuditFindingsTest, ARangeIsReadInWholeSentences) {
    const QByteArray manager = be_->token("manager@kestrel.test");
    struct Case { const char* from; const char* to; const char* code; const char* message; } cases[] = {
        {"2026-03-02", "yesterday", "22007",
         "The end of the range (p_to) must be a date written as yyyy-mm-dd, such as 2026-03-09."},
        {"2026-03-05", "2026-03-01", "22023",
         "The range ends before it starts: p_from (2026-03-05) is later than p_to (2026-03-01)."},
        {"2020-01-01", "2026-03-05", "22023",
         "The audit reads at most a year at a time: p_from (2020-01-01) to p_to (2026-03-05) is longer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Answer a = findings(manager, c.from, c.to);
        EXPECT_EQ(a.status, 400);
        EXPECT_EQ(a.code(), c.code);
        EXPECT_EQ(a.json().toObject()["message"].toString(), c.message);
    }
    // Both ends belong to the range, so equal dates ask for one day and are not taken as a range
    // that ends before it starts.
    EXPECT_EQ(findings(manager, "2026-03-04", "2026-03-04").status, 200);
}

// The other findings come from rows the fixture loaded; these come from changes made through
// ordinary requests. It shows that an edit or a delete leaves enough behind for the checks to tell
// who did it, when, and what the value was.
TEST_F(AuditFindingsTest, ARequestsChangeIsLoggedForTheChecksThatReadIt) {
    const QByteArray manager = be_->token("manager@kestrel.test");
    const QByteArray planner = be_->token("production@kestrel.test");
    // The supervisor rewords a stop of the approved shift (an approver may);
    // the planner changes today's overburden plan and removes yesterday's
    // coal plan, both once their day had begun.
    const QString stop = rowsAs(manager, "/rest/v1/downtime?select=id&category=eq.engineering&shift_id=eq." +
                                             shift("NPIT", 2))[0].toObject()["id"].toString();
    const Answer reworded = be_->json("PATCH", "/rest/v1/downtime?id=eq." + stop,
                                      QJsonObject{{"description", "Hydraulic hose burst on the boom"}},
                                      be_->token("shiftsup@kestrel.test"));
    ASSERT_EQ(reworded.status, 204) << reworded.body.constData();
    // A plan row refers to its material by id, so the name is looked up first. The lookup is
    // limited to North Pit, as another pit may have a material of the same name.
    auto planOf = [&](const char* day, const char* material) {
        const QString materialId = rowsAs(manager, "/rest/v1/materials?select=id&name=eq." +
                                                       QString(material).replace(' ', "%20") + "&site_id=eq." + kNorthPit)
                                       .at(0).toObject()["id"].toString();
        return rowsAs(manager, QString("/rest/v1/production_plan?select=id&plan_date=eq.") + day +
                                   "&material_id=eq." + materialId);
    };
    // The ids have to be read before the changes: the removed plan's finding is keyed by the id of
    // a row that is gone afterwards.
    const QJsonArray today = planOf("2026-03-05", "Overburden"), yesterday = planOf("2026-03-04", "Seam 2 coal");
    ASSERT_EQ(today.size(), 1);
    ASSERT_EQ(yesterday.size(), 1);
    const QString todayPlan = today[0].toObject()["id"].toString(), yesterdayPlan = yesterday[0].toObject()["id"].toString();
    ASSERT_EQ(be_->json("PATCH", "/rest/v1/production_plan?id=eq." + todayPlan, QJsonObject{{"planned_bcm", 31000}},
                        planner).status, 204);
    ASSERT_EQ(be_->json("DELETE", "/rest/v1/production_plan?id=eq." + yesterdayPlan, QJsonValue(), planner).status, 204);

    // Each kind of change has its own wording: an edited plan gives the old and new figures, a
    // removed one only the figure it had. The plan keys end with the pinned instant, 08:40Z,
    // because that is when the requests ran.
    struct Case { QString key; const char* sentence; } cases[] = {
        {key("after_approval", "NPIT", shift("NPIT", 2), kSid + ":downtime"),
         "Sid Shift changed 1 stops after the shift was approved (Wed 4 Mar 19:00 by Sid Shift)."},
        {key("plan_changed_late", "NPIT", "2026-03-05", todayPlan + "@2026-03-05T08:40:00.000Z"),
         "Overburden plan for Thu 5 Mar: 30,000 → 31,000 BCM by Pia Planner."},
        {key("plan_changed_late", "NPIT", "2026-03-04", yesterdayPlan + "@2026-03-05T08:40:00.000Z"),
         "Seam 2 coal plan for Wed 4 Mar (10,000 BCM) removed by Pia Planner."},
    };
    const QJsonArray rows = findingsOf("manager@kestrel.test");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        const QJsonObject row = byKey(rows, c.key);
        ASSERT_FALSE(row.isEmpty());
        EXPECT_EQ(row["at"].toString(), "2026-03-05T08:40:00.000Z");
        EXPECT_EQ(audit_figures::auditSentence(AuditFinding::fromJson(row)), QString::fromUtf8(c.sentence));
    }
}

// The load has to go in before the approval, since a signed shift takes no more captures.
// Afterwards the audit must name the site supervisor both as capturer and as approver.
TEST_F(AuditFindingsTest, WhoSignsAShiftOffIsTheOneWhoseRequestDidIt) {
    // North Pit's site supervisor captures a load into the shift waiting for
    // approval and then approves it.
    const QByteArray sam = be_->token("sitesup@kestrel.test");
    // Copying the ids, hour and factor from an existing logsheet line gives the new load a digger,
    // truck and material that belong together in that shift.
    const QJsonObject line = rowsAs(sam, "/rest/v1/logsheet_lines?select=id,hour_slot,excavator_id,truck_id,material_id,"
                                         "factor&order=hour_slot.asc&limit=1&shift_id=eq." + shift("NPIT", 1))[0].toObject();
    const Answer load = be_->json("POST", "/rest/v1/production_transactions",
        QJsonObject{{"id", newId()}, {"org_id", kKestrel}, {"site_id", kNorthPit}, {"shift_id", shift("NPIT", 1)},
                    {"line_id", line["id"]}, {"hour_slot", line["hour_slot"]}, {"excavator_id", line["excavator_id"]},
                    {"truck_id", line["truck_id"]}, {"material_id", line["material_id"]}, {"kind", "load"},
                    {"load_number", 7}, {"loads", 1}, {"factor", line["factor"]}, {"captured_by", kSam},
                    {"captured_at", "2026-03-05T08:30:00Z"}}, sam);
    ASSERT_EQ(load.status, 201) << load.body.constData();
    // The body names no approver, so the name in the findings can only come from the token the
    // request was sent with.
    const Answer approved = be_->json("PATCH", "/rest/v1/shifts?id=eq." + shift("NPIT", 1),
                                      QJsonObject{{"status", "approved"}, {"approved_at", "2026-03-05T08:40:00Z"}}, sam);
    ASSERT_EQ(approved.status, 204) << approved.body.constData();

    const QJsonArray rows = findingsOf("manager@kestrel.test");
    const QJsonObject self = byKey(rows, key("self_approved", "NPIT", shift("NPIT", 1), kSam));
    ASSERT_FALSE(self.isEmpty());
    EXPECT_EQ(audit_figures::auditSentence(AuditFinding::fromJson(self)),
              QString::fromUtf8("Sam Site approved a shift they captured loads on (1 load of their own)."));
    // The fixture's refused capture for this shift was there before the approval, and its finding
    // now names the approver as well.
    EXPECT_EQ(byKey(rows, key("refused_capture", "NPIT", shift("NPIT", 1), kTess))["data"].toObject()["approved_by"].toString(),
              "Sam Site");
}

// Works on the refusals themselves. The helpers fetch a refusal's id, preview or restore it, and
// read the rows again on each call, so what they return shows the state after the latest request.
class AuditRefusedTest : public AuditBackend {
protected:
    // Expects exactly one refusal on the shift, which holds for the fixture's rows. A test that
    // files more refusals on the same shift must call this first.
    QString refusedId(int k) {
        const QJsonArray rows = rowsAs(be_->token("manager@kestrel.test"),
                                       "/rest/v1/refused_captures?select=id&shift_id=eq." + shift("NPIT", k));
        EXPECT_EQ(rows.size(), 1);
        return rows.isEmpty() ? QString() : rows[0].toObject()["id"].toString();
    }
    Answer preview(const QString& email, const QJsonArray& ids) {
        return be_->json("POST", "/rest/v1/rpc/refused_capture_preview", QJsonObject{{"p_ids", ids}}, be_->token(email));
    }
    // The answer is a summary with counts of restored and failed rows and a list of errors. A row
    // that is refused is reported there under status 200, so tests must read the body and not only
    // the status.
    Answer restore(const QString& email, const QJsonArray& ids) {
        return be_->json("POST", "/rest/v1/rpc/restore_refused_captures", QJsonObject{{"p_ids", ids}},
                         be_->token(email));
    }
    // The server's data as bytes, for showing that a request changed nothing.
    QByteArray dump() { return be_->admin("GET", "/dump").body; }
    // payload is the row as the device sent it, and the id inside it is the id of the load or
    // sheet, not of the refusal.
    QJsonObject refusedRow(const QString& id) {
        const QJsonArray rows = rowsAs(be_->token("manager@kestrel.test"),
                                       "/rest/v1/refused_captures?select=restored_at,restore_error,payload&id=eq." + id);
        return rows.isEmpty() ? QJsonObject() : rows[0].toObject();
    }
    // Takes the id from the payload and gives 1 once that load is among the shift's loads, 0 while
    // it is not.
    int loadsOf(const QString& rowId) {
        return rowsAs(be_->token("manager@kestrel.test"), "/rest/v1/production_transactions?select=id&id=eq." + rowId).size();
    }
};

// Four ids are sent and two items come back: an id that matches nothing and a text that is no id
// are both dropped without an error.
TEST_F(AuditRefusedTest, APreviewItemCarriesItsKeysAndOtherOrganisationsIdsAreLeftOut) {
    const QString waiting = refusedId(1), approved = refusedId(2);
    const Answer a = preview("manager@kestrel.test", {waiting, approved, newId(), "not an id"});
    ASSERT_EQ(a.status, 200) << a.body.constData();
    const QJsonArray items = a.rows();
    ASSERT_EQ(items.size(), 2);
    const QSet<QString> keys = setOf({"id", "table", "change", "restored", "restore_error", "parent", "child", "hour",
                                      "material", "now", "adds", "fields", "diff"});
    for (const auto& i : items) EXPECT_EQ(keysOf(i.toObject()), keys);
    // The waiting shift's id was sent first, so this also shows that the order comes from the
    // refusals and not from the request.
    const QJsonObject first = items[0].toObject();  // the approved shift's, refused first
    EXPECT_EQ(first["id"].toString(), approved);
    EXPECT_EQ(first["table"].toString(), "production_transactions");
    EXPECT_EQ(first["change"].toString(), "new");
    EXPECT_EQ(first["restored"].toBool(), false);
    EXPECT_EQ(first["parent"].toString(), "NPIT-EX01");
    EXPECT_EQ(first["child"].toString(), "NPIT-AD03");
    EXPECT_EQ(first["material"].toString(), "Seam 2 coal");
    EXPECT_EQ(first["hour"].toString(), "2026-03-04T06:00:00.000Z");
    // The hour holds 3 and the refused load would add 1, so someone deciding on a restore can see
    // it would become 4.
    EXPECT_EQ(first["now"].toDouble(), 3);
    EXPECT_EQ(first["adds"].toDouble(), 1);
    EXPECT_EQ(first["fields"].toObject()["loads"].toInt(), 1);

    // Basalt's manager is shown nothing of Kestrel's; Kestrel's clerk, without audit.read, nothing either.
    for (const char* email : {"manager@basalt.test", "clerk@kestrel.test"}) {
        // Someone who may not see the refusals gets an empty list with status 200, the same answer
        // as for ids that do not exist.
        SCOPED_TRACE(email);
        const Answer other = preview(email, {waiting, approved});
        EXPECT_EQ(other.status, 200) << other.body.constData();
        EXPECT_EQ(other.rows().size(), 0);
    }
}

// Restores two refusals in one call, one into a waiting shift and one into a signed shift, and
// then follows the first through a repeat, the finding and the preview.
TEST_F(AuditRefusedTest, ARestoreGoesBackOnceAndASignedShiftKeepsItsFigures) {
    const QString waiting = refusedId(1), approved = refusedId(2);
    // The loads' own ids, needed to look for them in production_transactions after the restore.
    const QString waitingRow = refusedRow(waiting)["payload"].toObject()["id"].toString();
    const QString approvedRow = refusedRow(approved)["payload"].toObject()["id"].toString();
    const QString signedSentence = "This shift is signed; nothing more can be captured into it.";

    const Answer first = restore("manager@kestrel.test", {waiting, approved});
    ASSERT_EQ(first.status, 200) << first.body.constData();
    // One row's failure does not hold back the other: the waiting shift's load goes in while the
    // signed shift's is refused.
    EXPECT_EQ(first.json().toObject(),
              (QJsonObject{{"restored", 1}, {"failed", 1}, {"errors", QJsonArray{signedSentence}}}));
    EXPECT_EQ(loadsOf(waitingRow), 1);
    EXPECT_EQ(loadsOf(approvedRow), 0) << "the approved shift keeps the figures it was signed on";
    EXPECT_FALSE(refusedRow(waiting)["restored_at"].isNull());
    EXPECT_TRUE(refusedRow(waiting)["restore_error"].isNull());
    EXPECT_TRUE(refusedRow(approved)["restored_at"].isNull());
    // The reason is kept on the refusal, which stays unrestored.
    EXPECT_EQ(refusedRow(approved)["restore_error"].toString(), signedSentence);
    const QJsonArray restoredLoad = rowsAs(be_->token("manager@kestrel.test"),
                                           "/rest/v1/production_transactions?select=captured_by,bcm&id=eq." + waitingRow);
    EXPECT_EQ(restoredLoad[0].toObject()["captured_by"].toString(), kTess) << "under the capturer's name";
    EXPECT_EQ(restoredLoad[0].toObject()["bcm"].toDouble(), 18);

    // Sent again: the restored row is skipped and nothing changes.
    const QByteArray before = dump();
    const Answer again = restore("manager@kestrel.test", {waiting});
    ASSERT_EQ(again.status, 200) << again.body.constData();
    // A row that is already restored counts neither as restored nor as failed.
    EXPECT_EQ(again.json().toObject(), (QJsonObject{{"restored", 0}, {"failed", 0}, {"errors", QJsonArray{}}}));
    // Comparing whole dumps also catches side effects the counts would not show, such as a new
    // restore time or an extra log row.
    EXPECT_EQ(dump(), before);

    // The finding and the preview tell of it.
    const QJsonObject found =
        byKey(findingsOf("manager@kestrel.test"), key("refused_capture", "NPIT", shift("NPIT", 1), kTess))["data"].toObject();
    EXPECT_EQ(found["restored"].toInt(), 1);
    // Nothing is left to restore, but the finding itself stays and still names the refusal in
    // all_ids.
    EXPECT_EQ(found["ids"].toArray().size(), 0);
    EXPECT_EQ(found["all_ids"].toArray(), QJsonArray{waiting});
    const QJsonObject shown = preview("manager@kestrel.test", {waiting}).rows()[0].toObject();
    EXPECT_TRUE(shown["restored"].toBool());
    EXPECT_EQ(shown["now"].toDouble(), 4);
}

// Covers a refused PATCH, where the row already exists: the preview must show a difference and not
// an addition, and the restore must write over the row without making a second one.
TEST_F(AuditRefusedTest, ARefusedEditShowsItsChangesAndGoesBackOverTheRow) {
    const QByteArray manager = be_->token("manager@kestrel.test");
    const QJsonObject comment = rowsAs(manager, "/rest/v1/hour_comments?select=id,comment,captured_by,excavator_id"
                                                "&order=hour_slot.asc&limit=1&shift_id=eq." + shift("NPIT", 1))[0].toObject();
    const QString id = comment["id"].toString(), was = comment["comment"].toString();
    const QString now = "Road wet after the rain; cycles slow all hour";
    // Files the refusal as the clerk's device would, with the edited row's id both as row_id and
    // inside the payload.
    const Answer filed = be_->json("POST", "/rest/v1/rpc/file_refused_captures",
        QJsonObject{{"p_rows", QJsonArray{QJsonObject{
            {"site_id", kNorthPit}, {"shift_id", shift("NPIT", 1)}, {"table_name", "hour_comments"}, {"row_id", id},
            {"method", "PATCH"}, {"status", 403}, {"error", "new row violates row-level security policy"},
            {"payload", QJsonObject{{"id", id}, {"org_id", kKestrel}, {"site_id", kNorthPit}, {"comment", now}}}}}}},
        be_->token("clerk@kestrel.test"));
    ASSERT_EQ(filed.status, 200) << filed.body.constData();
    // Searched by table and row id because this shift already has a refusal from the fixture.
    const QString refusal =
        rowsAs(manager, "/rest/v1/refused_captures?select=id&table_name=eq.hour_comments&row_id=eq." + id)[0].toObject()["id"].toString();

    const QJsonObject item = preview("manager@kestrel.test", {refusal}).rows()[0].toObject();
    EXPECT_EQ(item["change"].toString(), "edit");
    // Only the field that changes is listed. The payload also holds the organisation and site,
    // which are the row's own, and they are left out.
    EXPECT_EQ(item["diff"].toObject(), (QJsonObject{{"comment", QJsonObject{{"was", was}, {"now", now}}}}));
    EXPECT_EQ(item["parent"].toString(), "NPIT-EX01");

    // The manager restores what the clerk sent, and the payload names no capturer, so the check on
    // captured_by below shows that neither of these changes it.
    const Answer restored = restore("manager@kestrel.test", {refusal});
    EXPECT_EQ(restored.json().toObject(), (QJsonObject{{"restored", 1}, {"failed", 0}, {"errors", QJsonArray{}}}));
    const QJsonObject after = rowsAs(manager, "/rest/v1/hour_comments?select=comment,captured_by&id=eq." + id)[0].toObject();
    EXPECT_EQ(after["comment"].toString(), now);
    EXPECT_EQ(after["captured_by"].toString(), comment["captured_by"].toString()) << "an edit keeps its capturer";
}

// Anything can be filed as refused, so the rules have to hold at the restore. Each case must fail
// with its own message, and at the end none of the rows may exist.
TEST_F(AuditRefusedTest, ARestoreIsRefusedWhatTheRulesRefuse) {
    // Read before the filing below, which puts more refusals on the same shift and would break the
    // count of one in refusedId().
    const QString waiting = refusedId(1);
    // The clerk's device files a role grant to the clerk, a diesel sheet
    // that names the manager as its signer, and a stop on the approved shift
    // (which an approver may correct there, but never restore into it).
    const QString grantId = newId(), sheetId = newId(), stopId = newId();
    // Takes the payload by value so that it can add the id and organisation to its own copy. The
    // site is left to the caller, because the role grant has a null one. k picks the shift the
    // refusal is filed under, by default the waiting one.
    auto refusal = [&](const char* table, const QString& id, QJsonObject payload, int k = 1) {
        payload["id"] = id;
        payload["org_id"] = kKestrel;
        return QJsonObject{{"site_id", kNorthPit}, {"shift_id", shift("NPIT", k)}, {"table_name", table},
                           {"row_id", id}, {"method", "POST"}, {"status", 403},
                           {"error", "new row violates row-level security policy"}, {"payload", payload}};
    };
    const Answer filed = be_->json("POST", "/rest/v1/rpc/file_refused_captures",
        QJsonObject{{"p_rows", QJsonArray{
            refusal("user_roles", grantId, {{"user_id", kTess}, {"role_code", "super_admin"}, {"site_id", QJsonValue::Null}}),
            refusal("diesel_sheets", sheetId, {{"site_id", kNorthPit}, {"shift_id", shift("NPIT", 1)}, {"captured_by", kTess},
                                               {"signed_by", kManager}, {"signed_at", "2026-03-05T08:00:00Z"}}),
            refusal("downtime", stopId, {{"site_id", kNorthPit}, {"shift_id", shift("NPIT", 2)}, {"category", "weather"},
                                         {"description", "Lightning"}, {"stopped_at", "2026-03-04T12:00:00Z"},
                                         {"resumed_at", "2026-03-04T12:30:00Z"}, {"captured_by", kTess},
                                         {"captured_at", "2026-03-04T12:01:00Z"}}, 2)}}},
        be_->token("clerk@kestrel.test"));
    // Filing succeeds for all three rows, the role grant included: it records what was refused and
    // applies none of it.
    ASSERT_EQ(filed.status, 200) << filed.body.constData();
    // The table name alone is enough to find each one, as the three were filed under three
    // different tables.
    auto filedId = [&](const char* table) {
        return rowsAs(be_->token("manager@kestrel.test"),
                      QString("/rest/v1/refused_captures?select=id&table_name=eq.") + table)[0].toObject()["id"].toString();
    };
    const QString grantRefusal = filedId("user_roles"), sheetRefusal = filedId("diesel_sheets"),
                  stopRefusal = filedId("downtime");

    // There are two kinds of failure. When the restorer lacks the right, the refusal is left as it
    // was, so someone else's attempt leaves no mark on it. When the row itself cannot be restored,
    // the reason is written on it.
    struct Case {
        const char* name;
        const char* email;
        QString id;
        QString error;
        bool keepsError;  // the refusal is the row's, kept on it
    } cases[] = {
        {"a restorer without logsheet.approve there", "production@kestrel.test", waiting,
         "Not allowed: this needs logsheet.approve at NPIT.", false},
        {"another organisation's restorer", "manager@basalt.test", waiting,
         "No refused capture of your organisation has the id " + waiting + ".", false},
        {"a role grant is no capture", "manager@kestrel.test", grantRefusal,
         "Only captures are restored; a refused user roles row is not.", true},
        {"a device's signature", "manager@kestrel.test", sheetRefusal,
         "Not allowed: a signature on a diesel sheet is not restored; the sheet is signed where it is kept.", true},
        {"a stop into the approved shift", "manager@kestrel.test", stopRefusal,
         "This shift is signed; nothing more can be captured into it.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer a = restore(c.email, {c.id});
        // The request as a whole succeeds even though its only row fails.
        ASSERT_EQ(a.status, 200) << a.body.constData();
        EXPECT_EQ(a.json().toObject(), (QJsonObject{{"restored", 0}, {"failed", 1}, {"errors", QJsonArray{c.error}}}));
        const QJsonObject row = refusedRow(c.id);
        EXPECT_TRUE(row["restored_at"].isNull());
        // A restore_error that is still null reads as an empty string here, which is what the
        // first two cases expect.
        EXPECT_EQ(row["restore_error"].toVariant().toString(), c.keepsError ? c.error : QString());
    }
    // The two restorers without the right to it must not have put the waiting load in either.
    EXPECT_EQ(loadsOf(refusedRow(waiting)["payload"].toObject()["id"].toString()), 0);
    EXPECT_EQ(rowsAs(be_->token("manager@kestrel.test"), "/rest/v1/user_roles?select=id&id=eq." + grantId).size(), 0)
        << "the filed grant granted nothing";
    EXPECT_EQ(rowsAs(be_->token("manager@kestrel.test"), "/rest/v1/diesel_sheets?select=id&id=eq." + sheetId).size(), 0);
    EXPECT_EQ(rowsAs(be_->token("manager@kestrel.test"), "/rest/v1/downtime?select=id&id=eq." + stopId).size(), 0);
    // Looks by person and role as well as by the filed id, so a grant made under a new id would
    // also be found.
    EXPECT_EQ(rowsAs(be_->token("manager@kestrel.test"),
                     "/rest/v1/user_roles?select=id&role_code=eq.super_admin&user_id=eq." + kTess).size(), 0);
}

// A volume check: it loads the month's fixture on top of the cases from SetUp and counts on how
// many days each kind of finding turns up. GoogleTest groups tests by suite, so this one runs with
// the other AuditFindingsTest tests although it stands after the refused ones.
TEST_F(AuditFindingsTest, AMonthOfFindingsLoadsAndAnswers) {
    const Answer loaded = be_->admin("POST", "/fixture", {{"name", "audit_month"}}, 60000);
    ASSERT_EQ(loaded.status, 200) << loaded.body.constData();
    const QDate today(2026, 3, 5);
    // Both ends count, so this runs from 3 February to 4 March, 30 days, and leaves out the pinned
    // day itself.
    const Answer month = findings(be_->token("manager@kestrel.test"), today.addDays(-30).toString(Qt::ISODate),
                                  today.addDays(-1).toString(Qt::ISODate));
    ASSERT_EQ(month.status, 200) << month.body.constData();
    const QJsonArray rows = month.rows();
    // Days are kept as a set per check and site, so several findings of one kind on one day count
    // once, and no count can pass the 30 days of the range.
    QHash<QString, QSet<QString>> daysByCode;
    for (const auto& r : rows) {
        const AuditFinding f = AuditFinding::fromJson(r.toObject());
        daysByCode[f.code + '@' + f.siteId].insert(r.toObject()["day"].toString());
    }
    // Every day has each kind, but for what needs a day before it: the
    // first day's dip has no dip before it, and yesterday's shift ended less
    // than a day ago, so its approval cannot be late yet.
    const std::pair<const char*, int> kinds[] = {
        {"truck_two_places", 30}, {"down_producing", 30}, {"silent_hours", 30}, {"hours_vs_loads", 30},
        {"meter_backwards", 30}, {"reading_replaced", 30}, {"fuel_idle", 30}, {"pump_mismatch", 30},
        {"tank_dip", 29}, {"backfilled", 30}, {"weak_reason", 30}, {"after_approval", 30},
        {"refused_capture", 30}, {"late_approval", 29}};
    // Each kind is checked at both pits separately, so a gap at one cannot be hidden by findings
    // at the other.
    for (const auto& [code, days] : kinds)
        for (const QString& site : {kNorthPit, kSouthPit}) {
            SCOPED_TRACE(std::string(code) + " at " + site.toStdString());
            EXPECT_EQ(daysByCode.value(QString(code) + '@' + site).size(), days);
        }
    // The total is printed for whoever runs the test, and no check depends on it. The cast matches
    // the size to the %lld format on every platform.
    std::printf("audit_month: %lld findings over 30 days at two pits\n", static_cast<long long>(rows.size()));
}

}  // namespace
}  // namespace qrd::test
