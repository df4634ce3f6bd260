// The catalogue of the twenty checks and the sentence of each finding: one
// table per template with a row per edge case and fall-back, the words for
// refused captures, and the small conversions the sentences share. Times are
// written in a pinned zone two hours east of UTC, so the local wording shows.
#include "app/modules/audit/audit_figures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "app/core/fmt.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

using namespace audit_figures;

// Feeds JSON payloads to the sentence templates and compares the finished text, character for
// character. A payload is parsed, wrapped in a finding with its check's code and given to
// auditSentence; the check helper of the fixture does this for each row of a table. Later tests
// call the shared conversions directly, hold figures against the program's number format, and set
// other time zones to try hours across clock changes and far from today.
QJsonObject data(const char* json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    // A broken literal would otherwise become an empty object and quietly test the fall-backs. The
    // check is non-fatal because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return doc.object();
}

// Tab, severity, day and the note are left at their defaults, as the sentences are built from the
// code and the data. Tests further down set only those two fields and get full sentences.
AuditFinding finding(const QString& code, const QJsonObject& d) {
    AuditFinding f;
    f.key = code + QStringLiteral(":k");
    f.code = code;
    f.siteId = QStringLiteral("site-n");
    f.data = d;
    return f;
}

// One table row: the name goes into the trace, the payload stays raw JSON so that missing keys,
// nulls and wrong types can be written directly, and the last field is the whole expected
// sentence.
struct SentenceCase {
    const char* name;
    const char* json;
    const char* said;  // UTF-8
};

class AuditSentenceTest : public ::testing::Test {
protected:
    // Payload instants in UTC appear two hours later in the sentences: 12:00Z is written as 14:00.
    test::FixedTz tz_{"Africa/Johannesburg"};

    // Runs the rows of one template. A failing row is reported with the code and its name, and the
    // rows after it still run.
    void check(const char* code, std::initializer_list<SentenceCase> cases) {
        for (const SentenceCase& c : cases) {
            SCOPED_TRACE(std::string(code) + ": " + c.name);
            // The expected texts hold en dashes, arrows and true minus signs, so they are decoded
            // as UTF-8; the codes are plain ASCII.
            EXPECT_EQ(auditSentence(finding(QString::fromLatin1(code), data(c.json))), QString::fromUtf8(c.said));
        }
    }
};

TEST(AuditCatalogueTest, TwentyChecksInTheServersOrderEachOnItsTab) {
    struct Entry {
        const char* code;
        AuditTab tab;
        const char* title;
    };
    // Order is part of what is checked: eight figures checks, then nine on procedure, then three
    // on the books. A check that is added, moved or renamed has to be changed here as well.
    const Entry want[] = {
        {"truck_two_places", AuditTab::figures, "A truck with two diggers in one hour"},
        {"down_producing", AuditTab::figures, "Loads while stopped"},
        {"meter_backwards", AuditTab::figures, "Meter ran backwards"},
        {"meter_over_shift", AuditTab::figures, "More meter hours than the shift"},
        {"meter_plus_down", AuditTab::figures, "Meter hours and downtime overlap"},
        {"meter_jump", AuditTab::figures, "Meter moved between shifts"},
        {"fuel_idle", AuditTab::figures, "Fuel to an idle machine"},
        {"silent_hours", AuditTab::figures, "Hours with nothing recorded"},
        {"refused_capture", AuditTab::process, "Captures the server refused"},
        {"after_approval", AuditTab::process, "Changed after approval"},
        {"self_approved", AuditTab::process, "Approved by the person who captured it"},
        {"late_approval", AuditTab::process, "Late approval"},
        {"backfilled", AuditTab::process, "Captured long after the hour"},
        {"weak_reason", AuditTab::process, "Corrections with a thin reason"},
        {"reading_replaced", AuditTab::process, "Meter reading replaced"},
        {"plan_changed_late", AuditTab::process, "Plan changed after the day began"},
        {"factor_restated", AuditTab::process, "BCM restated by a factor change"},
        {"pump_mismatch", AuditTab::books, "Pump meter and sheet disagree"},
        {"tank_dip", AuditTab::books, "Tank dip against the book"},
        {"hours_vs_loads", AuditTab::books, "Loaded in more hours than metered"},
    };
    const QList<AuditCheck>& checks = auditChecks();
    // Fatal on a wrong size, since the loop reads the list up to index 19.
    ASSERT_EQ(checks.size(), 20);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(want[i].code);
        EXPECT_EQ(checks[i].code, want[i].code);
        EXPECT_EQ(checks[i].tab, want[i].tab);
        EXPECT_EQ(checks[i].title, want[i].title);
        EXPECT_FALSE(checks[i].description.isEmpty());
        // Looking a check up by its code must give the same entry as the list, so the two ways to
        // it cannot drift apart.
        EXPECT_EQ(auditCheck(want[i].code), checks[i]);
    }
    // The loop only asks that descriptions are not empty; these two are held to their exact
    // wording.
    EXPECT_EQ(auditCheck("refused_capture").description,
              "Kept here instead of lost: a device tried to send these and the server said no.");
    EXPECT_EQ(auditCheck("meter_jump").description, "The opening does not match the shift before's closing.");
}

TEST(AuditCatalogueTest, AnUnknownCodeOpensOnTheFiguresTabWithItsCodeAsTitleAndSentence) {
    // A code outside the catalogue is not an error. Its underscores become spaces, and that text
    // serves as title and as sentence, so a finding of an unknown check can still be shown. The
    // machine in the payload does not appear.
    const AuditCheck c = auditCheck("crusher_over_rate");
    EXPECT_EQ(c.code, "crusher_over_rate");
    EXPECT_EQ(c.tab, AuditTab::figures);
    EXPECT_EQ(c.title, "crusher over rate");
    EXPECT_TRUE(c.description.isEmpty());
    EXPECT_EQ(auditSentence(finding("crusher_over_rate", data(R"({"machine": "EX01"})"))), "crusher over rate");
}

TEST_F(AuditSentenceTest, FiguresChecks) {
    // A missing or blank name and an hour that is no instant print as a dash, while a missing list
    // of diggers leaves nothing, hence the two spaces after "by". A missing count reads as 0, and
    // a count sent as the text "2" is still a number.
    check("truck_two_places", {
        {"two diggers", R"({"truck": "AD07", "diggers": ["EX01", "EX02"], "hour": "2026-03-09T12:00:00Z", "loads": 5})",
         "AD07 was loaded by EX01 and EX02 in the 14:00–15:00 hour (5 loads)."},
        {"one load, no diggers, no hour", R"({"truck": "AD07", "loads": 1})", "AD07 was loaded by  in the — hour (1 load)."},
        {"nothing", R"({})", "— was loaded by  in the — hour (0 loads)."},
        {"a count as text", R"({"truck": " ", "diggers": [], "hour": 7, "loads": "2"})", "— was loaded by  in the — hour (2 loads)."},
    });
    // The cause loses its underscore, and the description follows a colon only when it is more
    // than blanks. An absent whole_pit reads as the single machine. The second row starts at
    // 22:00Z, which is local midnight, so the range is 00:00–01:00.
    check("down_producing", {
        {"the machine, with a description",
         R"({"machine": "EX03", "cause": "no_operator", "description": "Operator at clinic", "whole_pit": false,
             "hour": "2026-03-09T04:00:00Z", "loads": 3})",
         "EX03 has 3 loads in the 06:00–07:00 hour while it was stopped (no operator: Operator at clinic)."},
        {"the whole pit, no description",
         R"({"machine": "EX03", "cause": "lightning", "whole_pit": true, "hour": "2026-03-09T22:00:00Z", "loads": 1})",
         "EX03 has 1 load in the 00:00–01:00 hour while the whole pit was stopped (lightning)."},
        {"a blank description and no cause", R"({"machine": "EX03", "description": "  "})",
         "EX03 has 0 loads in the — hour while it was stopped (—)."},
    });
    // Meter figures show one decimal with thousands separated: 1204.46 becomes 1,204.5 and the
    // text "1210" becomes 1,210.0. The text "NaN" is no number here and prints as a dash, like a
    // missing value.
    check("meter_backwards", {
        {"tenths", R"({"machine": "EX01", "closing": 1204.46, "opening": "1210"})", "EX01: closing 1,204.5 is below the opening 1,210.0."},
        {"missing numbers", R"({"machine": "EX01"})", "EX01: closing — is below the opening —."},
        {"not a number", R"({"machine": "EX01", "closing": "broken", "opening": "NaN"})", "EX01: closing — is below the opening —."},
    });
    // Halves round away from zero, so 13.25 is written 13.3. A missing measure prints as a dash
    // and never as 0, unlike a missing count of loads.
    check("meter_over_shift", {
        {"hours", R"({"machine": "DZ02", "hours": 13.25, "shift_hours": 12})", "DZ02 metered 13.3 h in a 12.0 h shift."},
        {"missing", R"({})", "— metered — h in a — h shift."},
    });
    check("meter_plus_down", {
        {"hours", R"({"machine": "DZ02", "hours": 9, "down_hours": 4.5, "shift_hours": 12})",
         "DZ02 metered 9.0 h and was stopped 4.5 h in a 12.0 h shift."},
    });
    // The change in brackets is the payload's own gap, not worked out from the two readings, and a
    // missing gap counts as 0 even while both readings print as dashes. Zero has no sign; a figure
    // space (U+2007) stands in its place.
    check("meter_jump", {
        {"a negative gap", R"({"machine": "EX01", "opening": 100, "previous_closing": 101.5, "gap": -1.5})",
         "EX01 opened at 100.0; the shift before closed at 101.5 (−1.5 h)."},
        {"a zero gap", R"({"machine": "EX01", "opening": 100, "previous_closing": 100, "gap": 0})",
         "EX01 opened at 100.0; the shift before closed at 100.0 (\u20070.0 h)."},
        {"a positive gap", R"({"machine": "EX01", "opening": 1102.4, "previous_closing": 1100, "gap": "2.4"})",
         "EX01 opened at 1,102.4; the shift before closed at 1,100.0 (+2.4 h)."},
        {"no gap counts as 0", R"({"machine": "EX01"})", "EX01 opened at —; the shift before closed at — (\u20070.0 h)."},
    });
    // Litres are written whole: 1250.6 becomes 1,251.
    check("fuel_idle", {
        {"litres", R"({"machine": "AD09", "litres": 1250.6})", "AD09 took 1,251 L but loaded nothing and ran no meter hours."},
        {"no litres", R"({"machine": "AD09"})", "AD09 took — L but loaded nothing and ran no meter hours."},
    });
    // Hours keep the order of the list: 08:00Z comes out as 10:00–11:00 before 09:00+02:00, which
    // is 09:00–10:00 local. The number in front is the length of the list, so an entry that is no
    // instant still counts as one hour and shows as a dash.
    check("silent_hours", {
        {"two hours", R"({"machine": "EX04", "hours": ["2026-03-09T08:00:00Z", "2026-03-09T09:00:00+02:00"]})",
         "EX04: 2 hours with no load, stop or comment (10:00–11:00, 09:00–10:00)."},
        {"one hour", R"({"machine": "EX04", "hours": ["2026-03-09T21:00:00Z"]})",
         "EX04: 1 hour with no load, stop or comment (23:00–00:00)."},
        {"no list", R"({"machine": "EX04"})", "EX04: 0 hours with no load, stop or comment ()."},
        {"an entry that is no instant", R"({"machine": "EX04", "hours": [5]})", "EX04: 1 hour with no load, stop or comment (—)."},
    });
    // The loaded hours are a count with singular and plural, the metered ones a figure with one
    // decimal. A meter that ran 0 is written 0.0, since it was recorded, not missing.
    check("hours_vs_loads", {
        {"hours", R"({"machine": "EX02", "loaded_hours": 9, "metered": 7.25})", "EX02 carried loads in 9 hours but its meter ran 7.3 h."},
        {"one hour", R"({"machine": "EX02", "loaded_hours": 1, "metered": 0})", "EX02 carried loads in 1 hour but its meter ran 0.0 h."},
    });
}

TEST_F(AuditSentenceTest, ProcedureChecks) {
    // Without a name the sentence says "Someone unrecorded" in the same place, so the grammar
    // holds. Rows and loads take their singular separately.
    check("backfilled", {
        {"counts", R"({"by": "Lerato", "rows": 12, "loads": 11, "latest_hours": 5.5})",
         "Lerato captured 12 rows (11 loads) late; the latest 5.5 h after its hour ended."},
        {"one of each, nobody named", R"({"rows": 1, "loads": 1})",
         "Someone unrecorded captured 1 row (1 load) late; the latest — h after its hour ended."},
    });
    // Only the parts above 0 are listed, so added 0 with changed "4" leaves just "changed 4". The
    // record word comes as it was sent, with no singular, hence "1 readings". An approval time
    // that is missing or unreadable drops the whole bracket instead of showing a dash.
    check("after_approval", {
        {"all three with the stamp and approver",
         R"({"by": "Lerato", "record": "loads", "added": 2, "changed": 1, "removed": 3, "approved": "2026-03-09T17:05:00Z",
             "approved_by": "Sipho"})",
         "Lerato added 2, changed 1, removed 3 loads after the shift was approved (Mon 9 Mar 19:05 by Sipho)."},
        {"only what is above 0, no approver",
         R"({"by": "Lerato", "record": "stops", "added": 0, "changed": "4", "approved": "2026-03-09T17:05:00Z"})",
         "Lerato changed 4 stops after the shift was approved (Mon 9 Mar 19:05)."},
        {"no stamp", R"({"by": "Lerato", "record": "readings", "removed": 1})",
         "Lerato removed 1 readings after the shift was approved."},
        {"an approval that is no instant", R"({"record": "loads", "added": 1, "approved": "later"})",
         "Someone unrecorded added 1 loads after the shift was approved."},
    });
    // The clerk flag chooses the wording, and an absent flag reads as false. The bracket with the
    // person's own loads appears only for a count above 0.
    check("self_approved", {
        {"the clerk, with loads", R"({"by": "Thandi", "clerk": true, "loads_captured": 14})",
         "Thandi approved a shift they were the tally clerk on (14 loads of their own)."},
        {"one load of their own", R"({"by": "Thandi", "clerk": false, "loads_captured": 1})",
         "Thandi approved a shift they captured loads on (1 load of their own)."},
        {"no loads", R"({"by": "Thandi", "loads_captured": 0})", "Thandi approved a shift they captured loads on."},
    });
    // What decides is whether approved holds a value, not whether it is an instant: null or absent
    // means still waiting, while true alone already reads as approved. Hours are rounded to whole
    // ones, 30.4 to 30.
    check("late_approval", {
        {"still waiting", R"({"hours": 30.4})", "Still not approved, 30 h after the shift ended."},
        {"approved is null", R"({"approved": null, "hours": 26})", "Still not approved, 26 h after the shift ended."},
        {"approved", R"({"approved": "2026-03-10T09:00:00Z", "hours": 27})", "Approved 27 h after the shift ended."},
        {"no hours", R"({"approved": true})", "Approved — h after the shift ended."},
    });
    // Each extra part has its own threshold: short reasons appear from 1, a repeated reason from
    // 5. With repeats 4 the reason is not quoted, with 5 it is. The parts are joined by semicolons
    // and end in a single full stop.
    check("weak_reason", {
        {"only the count", R"({"by": "Lerato", "rows": 3, "short": 0, "repeats": 4, "reason": "fix"})", "Lerato: 3 corrections."},
        {"one correction", R"({"by": "Lerato", "rows": 1})", "Lerato: 1 correction."},
        {"short reasons", R"({"by": "Lerato", "rows": 6, "short": 2})", "Lerato: 6 corrections; 2 with a reason under 10 characters."},
        {"repeats from five", R"({"by": "Lerato", "rows": 8, "repeats": 5, "reason": "wrong truck"})",
         "Lerato: 8 corrections; \"wrong truck\" used 5 times."},
        {"both", R"({"by": "Lerato", "rows": 9, "short": "3", "repeats": 7, "reason": "typo"})",
         "Lerato: 9 corrections; 3 with a reason under 10 characters; \"typo\" used 7 times."},
    });
    // A missing reason drops the colon and the quotes here, unlike the restated factor below,
    // which keeps them around a dash.
    check("reading_replaced", {
        {"with a reason", R"({"machine": "EX01", "kind": "closing", "was": 1200, "now": 1210.5, "by": "Sipho", "reason": "keyed wrong"})",
         "EX01 closing reading 1,200.0 → 1,210.5 by Sipho: \"keyed wrong\"."},
        {"without a reason", R"({"machine": "EX01", "kind": "opening", "was": 5, "now": 6})",
         "EX01 opening reading 5.0 → 6.0 by Someone unrecorded."},
    });
    // A removed plan needs only its old figure, so "now" may be missing. The plan day is a plain
    // date written with its weekday; one that is missing or unreadable becomes a dash and the rest
    // of the sentence stands.
    check("plan_changed_late", {
        {"changed", R"({"material": "Coal", "plan_day": "2026-03-09", "was": 12000, "now": 10500.4, "by": "Naledi"})",
         "Coal plan for Mon 9 Mar: 12,000 → 10,500 BCM by Naledi."},
        {"removed", R"({"material": "Waste", "plan_day": "2026-03-10", "removed": true, "was": 800, "by": "Naledi"})",
         "Waste plan for Tue 10 Mar (800 BCM) removed by Naledi."},
        {"no day", R"({"material": "Coal", "was": 1, "now": 2})", "Coal plan for —: 1 → 2 BCM by Someone unrecorded."},
        {"a day that is no date", R"({"material": "Coal", "plan_day": "soon", "was": 1, "now": 2, "by": "N"})",
         "Coal plan for —: 1 → 2 BCM by N."},
    });
    check("factor_restated", {
        {"restated", R"({"machine": "AD07", "loads": 40, "bcm_before": 1000, "bcm_after": 1100, "by": "Naledi", "reason": "new bowl"})",
         "AD07: 40 loads restated from 1,000 to 1,100 BCM by Naledi: \"new bowl\"."},
        {"no reason", R"({"machine": "AD07", "loads": 1})", "AD07: 1 load restated from — to — BCM by Someone unrecorded: \"—\"."},
    });
}

TEST_F(AuditSentenceTest, BooksChecks) {
    // The difference is taken from the payload and rounded on its own, as are the two amounts:
    // 12.6 is written 13 and 2.6 is written +3. It is the sheet less the pump, so a sheet that
    // records less shows a minus.
    check("pump_mismatch", {
        {"short", R"({"sheet": "B-12", "pumped": 5000, "recorded": 4800, "difference": -200})",
         "Sheet B-12: the pump moved 5,000 L, the sheet records 4,800 L (−200 L)."},
        {"equal", R"({"sheet": "B-12", "pumped": 10, "recorded": 10, "difference": 0})",
         "Sheet B-12: the pump moved 10 L, the sheet records 10 L (\u20070 L)."},
        {"over, rounded", R"({"sheet": "B-12", "pumped": 10, "recorded": 12.6, "difference": 2.6})",
         "Sheet B-12: the pump moved 10 L, the sheet records 13 L (+3 L)."},
    });
    // The capacity is sent in both rows but mentioned only when over_capacity is true.
    check("tank_dip", {
        {"under capacity", R"({"tank": "T1", "dip": 20000, "book": 21500, "difference": -1500, "capacity": 50000, "over_capacity": false})",
         "T1: dipped 20,000 L against a book of 21,500 L (−1,500 L)."},
        {"over capacity", R"({"tank": "T1", "dip": 52000, "book": 49000, "difference": 3000, "capacity": 50000, "over_capacity": true})",
         "T1: dipped 52,000 L against a book of 49,000 L (+3,000 L); more than the tank holds (50,000 L)."},
    });
}

// The sentence has three parts built one after another: what was sent, why it was refused, and
// what a restore has done since. The table varies one part at a time and leaves the others at
// their simplest.
TEST_F(AuditSentenceTest, RefusedCaptures) {
    // Known kinds with 0 are dropped, but an unknown kind is named even at 0. Kinds follow a fixed
    // order, not the order of the keys, so trucks added comes before diesel entries. The time of
    // the first capture outweighs the error text: at 08:00Z, after approval at 06:00Z, it is
    // "after the shift was approved" although the error says duplicate key, and approval goes
    // before closing. "All restored" needs the restored count to reach the rows or, without rows,
    // the sum of the records.
    check("refused_capture", {
        {"known, zero and unknown kinds",
         R"({"by": "Lerato", "records": {"loads": 2, "stops": 1, "comments": 0, "widgets": 0}, "rows": 3,
             "error": "new row violates row-level security policy"})",
         "Lerato's device sent 2 loads, 1 stop and 0 widgets for this shift that never reached it: "
         "the shift was already approved or closed, or the person may not capture there."},
        {"singular words and a count as text",
         R"({"by": "Lerato", "records": {"machines taken off": 1, "diesel entries": "3", "trucks added": 1}, "rows": 5})",
         "Lerato's device sent 1 truck added, 1 machine taken off an hour and 3 diesel entries for this shift that never "
         "reached it: the server did not accept it."},
        {"the one-record form", R"({"by": "Lerato", "record": "meter readings", "rows": 2, "error": "insert or update violates foreign key"})",
         "Lerato's device sent 2 meter readings for this shift that never reached it: "
         "something it belongs to was missing, such as its logsheet line."},
        {"nothing sent", R"({"records": {}})",
         "Someone unrecorded's device sent captures for this shift that never reached it: the server did not accept it."},
        {"no record named", R"({"rows": 4})",
         "Someone unrecorded's device sent 4 rows for this shift that never reached it: the server did not accept it."},
        {"after approval before closing",
         R"({"by": "L", "records": {"loads": 1}, "rows": 1, "first": "2026-03-10T08:00:00Z", "approved_at": "2026-03-10T06:00:00Z",
             "closed_at": "2026-03-10T07:00:00Z", "error": "duplicate key"})",
         "L's device sent 1 load for this shift that never reached it: it arrived after the shift was approved."},
        {"after closing only", R"({"by": "L", "records": {"loads": 2}, "rows": 2, "first": "2026-03-10T08:00:00Z",
             "approved_at": "2026-03-10T09:00:00Z", "closed_at": "2026-03-10T07:00:00Z"})",
         "L's device sent 2 loads for this shift that never reached it: they arrived after the shift was closed."},
        {"a duplicate key", R"({"by": "L", "records": {"stops": 1}, "rows": 1, "error": "duplicate key value violates unique constraint"})",
         "L's device sent 1 stop for this shift that never reached it: it was already there."},
        {"an error of its own", R"({"by": "L", "records": {"loads": 1}, "error": "disk full"})",
         "L's device sent 1 load for this shift that never reached it: \"disk full\"."},
        {"all restored", R"({"by": "L", "records": {"loads": 2}, "rows": 2, "restored": 2})",
         "L's device sent 2 loads for this shift that never reached it: the server did not accept it. All restored."},
        {"some restored and a refusal", R"({"by": "L", "records": {"loads": 5}, "rows": 5, "restored": 2, "restore_error": "shift closed"})",
         "L's device sent 5 loads for this shift that never reached it: the server did not accept it. 2 restored. "
         "Restore refused: \"shift closed\"."},
        {"restored without rows", R"({"by": "L", "records": {"loads": 1}, "restored": 1})",
         "L's device sent 1 load for this shift that never reached it: the server did not accept it. All restored."},
    });
}

TEST(AuditRefusalWordsTest, EachKindOfBackendErrorInPlainWords) {
    struct Case {
        const char* error;
        const char* words;
    };
    // The error is matched by a phrase in any letter case, so "Row-Level" and "FOREIGN KEY" are
    // recognised. Two different messages lead to each known cause; a message that fits none is
    // quoted as it came, so its detail is not lost.
    const Case cases[] = {
        {"new row violates Row-Level Security policy for table \"loads\"",
         "not accepted: the shift was already approved or closed, or the person may not capture there"},
        {"permission denied for table stops", "not accepted: the shift was already approved or closed, or the person may not capture there"},
        {"relation \"x\" does not exist", "not accepted: something it belongs to was missing, such as its logsheet line"},
        {"violates FOREIGN KEY constraint", "not accepted: something it belongs to was missing, such as its logsheet line"},
        {"duplicate key value", "not accepted: it was already there"},
        {"row already exists", "not accepted: it was already there"},
        {"timeout", "not accepted: \"timeout\""},
    };
    // The error itself serves as the failure message, so no trace is needed.
    for (const Case& c : cases) EXPECT_EQ(auditRefusalWords(c.error), QString::fromUtf8(c.words)) << c.error;
}

// These rows fix the limits of what is accepted: a number written as text may have blanks around
// it, but true and "Infinity" are no numbers. A name that is present but empty stays empty; only
// an absent one gets the fall-back words.
TEST_F(AuditSentenceTest, TheConversionsFallBackAndNeverThrow) {
    using namespace audit_figures::detail;
    EXPECT_EQ(_n(QJsonValue(2.5)), 2.5);
    EXPECT_EQ(_n(QJsonValue(" 12.5 ")), 12.5);
    EXPECT_EQ(_n(QJsonValue(true)), std::nullopt);
    EXPECT_EQ(_n(QJsonValue(QJsonValue::Undefined)), std::nullopt);
    EXPECT_EQ(_n(QJsonValue("Infinity")), std::nullopt);
    EXPECT_EQ(_s(QJsonValue(7)), "7");
    EXPECT_EQ(_s(QJsonValue(QJsonValue::Null)), "—");
    EXPECT_EQ(_by(QJsonValue("")), "");
    EXPECT_EQ(_by(QJsonValue(QJsonValue::Undefined)), "Someone unrecorded");
    EXPECT_EQ(_l(QJsonValue(-1234.5)), "−1,235");
    EXPECT_EQ(_h(QJsonValue("x")), "—");
    EXPECT_EQ(_plural(QJsonValue(1.0), "load"), "1 load");
    EXPECT_EQ(_plural(QJsonValue(0.0), "load"), "0 loads");
    EXPECT_EQ(_plural(QJsonValue(1.4), "load"), "1 loads");  // the count is not 1, though it prints as 1
    // The end is the clock one hour later, so it wraps past midnight with no sign of the new day.
    EXPECT_EQ(_hour(QJsonValue("2026-03-09T23:30:00+02:00")), "23:30–00:30");
    EXPECT_EQ(_at(QJsonValue("2026-03-09T10:00:00Z"))->toIso().left(16), "2026-03-09T12:00");
    EXPECT_EQ(_at(QJsonValue(5)), std::nullopt);
    // A stamp has weekday, day, month and local time but no year; 12:05 UTC is 14:05 in the
    // fixture's zone.
    EXPECT_EQ(auditStamp(Instant::utc(2026, 2, 3, 12, 5)), "Tue 3 Feb 14:05");
}

// Every figure of a sentence reads as the program's number format writes it,
// at the edges of its rounding too: halves, values just off a half, values
// below zero that round to zero, very large and very small ones.
TEST_F(AuditSentenceTest, FiguresReadAsTheProgramsNumberFormatWritesThem) {
    // The largest halves sit near 2^52: 4503599627370495.5 is the last double below it with a
    // fraction, and from there on doubles are whole numbers. 1e300 tries a figure of 301 digits,
    // 1e-320 one too small for a normal double.
    const double values[] = {0, -0.0, 2.5, 0.05, 0.15, 0.25, 0.35, 1.45, 2.675, 12.04, 1204.46, -0.04, -0.05, -3, -1234.5,
                             999.95, 999999.5, 0.1 + 0.2, 123456789.25, 99999999999999.9, 1e15, 1e15 + 0.5, 1e16 + 2,
                             4503599627370495.5, -4503599627370496.0, 1e300, 1e-320};
    for (const double v : values) {
        SCOPED_TRACE(v);
        // Puts the value under one key only. The other figures of the template are missing and
        // print as dashes, or are not part of it, so a mismatch can come only from the figure
        // under test.
        const auto with = [v](const char* key) {
            AuditFinding f;
            f.data = QJsonObject{{QString::fromLatin1(key), v}, {QStringLiteral("machine"), QStringLiteral("EX01")},
                                 {QStringLiteral("sheet"), QStringLiteral("D1")}};
            return f;
        };
        // Four templates cover the four ways a figure is written: one decimal, whole, signed with
        // one decimal, and signed whole. The expected text is built with Fmt, so this loop proves
        // agreement with the format and not the digits themselves.
        AuditFinding f = with("closing");
        f.code = QStringLiteral("meter_backwards");
        EXPECT_EQ(auditSentence(f), "EX01: closing " + Fmt::fixed(v, 1) + " is below the opening —.");
        f = with("litres");
        f.code = QStringLiteral("fuel_idle");
        EXPECT_EQ(auditSentence(f), "EX01 took " + Fmt::fixed(v, 0) + " L but loaded nothing and ran no meter hours.");
        f = with("gap");
        f.code = QStringLiteral("meter_jump");
        EXPECT_EQ(auditSentence(f), "EX01 opened at —; the shift before closed at — (" + Fmt::signedChange(v, 1) + " h).");
        f = with("difference");
        f.code = QStringLiteral("pump_mismatch");
        EXPECT_EQ(auditSentence(f),
                  "Sheet D1: the pump moved — L, the sheet records — L (" + Fmt::signedChange(v, 0) + " L).");
    }
    // The rounding itself, as the format promises it.
    EXPECT_EQ(audit_figures::detail::_h(QJsonValue(0.25)), "0.3");
    // The double nearest to 0.15 lies slightly below it, so it rounds down to 0.1, while 0.25 is
    // stored exactly and its half goes up to 0.3.
    EXPECT_EQ(audit_figures::detail::_h(QJsonValue(0.15)), "0.1");
    // A small negative value keeps its minus after rounding to zero, and the sign is the true
    // minus character, not a hyphen.
    EXPECT_EQ(audit_figures::detail::_h(QJsonValue(-0.04)), "−0.0");
    EXPECT_EQ(audit_figures::detail::_h(QJsonValue(-1234.5)), "−1,234.5");
    EXPECT_EQ(audit_figures::detail::_l(QJsonValue(2.5)), "3");
    EXPECT_EQ(audit_figures::detail::_l(QJsonValue(1e15)), "1,000,000,000,000,000");
}

// Hours are read on the local clock of the instant and of the hour after it,
// so an hour across a change of offset shows both clocks.
TEST(AuditClockTest, AnHourAcrossAChangeOfOffsetShowsTheClockAtEachEnd) {
    struct Case {
        const char* zone;
        const char* hour;
        const char* range;  // UTF-8
    };
    // Each end is converted with the offset in force at that moment. On 29 March 00:00Z is 00:00
    // in London, but 01:00Z is already 02:00, so one hour reads 00:00–02:00; on 25 October both
    // ends read 01:00. St John's and Kolkata add offsets with a half hour, and the last row writes
    // UTC as +00:00 instead of Z.
    const Case cases[] = {
        {"Europe/London", "2026-03-29T00:00:00Z", "00:00–02:00"},  // clocks go forward at 01:00 GMT
        {"Europe/London", "2026-03-29T00:30:00Z", "00:30–02:30"},
        {"Europe/London", "2026-03-29T01:00:00Z", "02:00–03:00"},
        {"Europe/London", "2026-10-25T00:00:00Z", "01:00–01:00"},  // and back at 01:00 GMT
        {"Europe/London", "2026-10-25T01:00:00Z", "01:00–02:00"},
        {"Europe/London", "2026-07-01T12:00:00Z", "13:00–14:00"},
        {"America/St_Johns", "2026-03-08T05:00:00Z", "01:30–03:30"},
        {"Asia/Kolkata", "2026-03-09T08:00:00Z", "13:30–14:30"},
        {"Africa/Johannesburg", "2026-03-09T22:00:00+00:00", "00:00–01:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.hour);
        // Created inside the loop so that each case runs in its own zone; this test has no fixture
        // that sets one.
        test::FixedTz tz(c.zone);
        EXPECT_EQ(audit_figures::detail::_hour(QJsonValue(c.hour)), QString::fromUtf8(c.range));
        // The same hour goes through a full sentence as well, so the template is shown to use the
        // same conversion as the direct call.
        AuditFinding f;
        f.code = QStringLiteral("silent_hours");
        f.data = QJsonObject{{QStringLiteral("machine"), QStringLiteral("EX04")},
                             {QStringLiteral("hours"), QJsonArray{QString::fromLatin1(c.hour)}}};
        EXPECT_EQ(auditSentence(f), "EX04: 1 hour with no load, stop or comment (" + QString::fromUtf8(c.range) + ").");
    }
    // The two stamps lie on either side of the change at 01:00Z: 01:30Z is an hour ahead at 02:30,
    // 00:30Z is still 00:30.
    test::FixedTz london("Europe/London");
    EXPECT_EQ(auditStamp(Instant::utc(2026, 3, 29, 1, 30)), "Sun 29 Mar 02:30");
    EXPECT_EQ(auditStamp(Instant::utc(2026, 3, 29, 0, 30)), "Sun 29 Mar 00:30");
}

// Far from today the clock of a sentence is still the clock every other
// screen shows for that instant.
TEST(AuditClockTest, FarFromTodayTheClockIsTheProgramsLocalTime) {
    test::FixedTz tz("Europe/London");
    // Takes the expected clock from Instant::toLocal instead of a written text, so the test asks
    // for agreement with the program's own conversion, whatever offset applies in such a year.
    const auto clockOf = [](const Instant& at) {
        const QTime t = at.toLocal().time();
        return QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0'));
    };
    // Two of the hours cross a limit of time counting: 1969-12-31T23:30Z runs past the Unix epoch,
    // and 2038-01-19T02:30Z runs past 03:14:07Z, where signed 32-bit seconds end. The July dates
    // need summer time far from today as well.
    for (const char* text : {"1960-07-01T12:00:00Z", "1969-12-31T23:30:00Z", "1970-01-01T00:30:00Z",
                             "2037-07-01T12:00:00Z", "2038-01-19T02:30:00Z", "2038-07-01T12:00:00Z",
                             "2100-07-01T12:00:00Z"}) {
        SCOPED_TRACE(text);
        // Dereferenced without a check, so a text added to this list must be a valid ISO instant.
        const Instant at = *Instant::parseIso(QString::fromLatin1(text));
        EXPECT_EQ(audit_figures::detail::_hour(QJsonValue(text)), clockOf(at) + QChar(0x2013) + clockOf(at.addSecs(3600)));
    }
}

}  // namespace
}  // namespace qrd
