// A finding row of the server's audit read into a finding (the tab and
// severity fall-backs, instants to local time, every required column's
// failure), a note put on a finding, and the reply of a restore.
#include "app/modules/audit/audit_finding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "support/fixed_tz.h"

namespace qrd {
namespace {

// Parses JSON literals into rows and holds the readers of a finding and of a restore reply to
// exact results. The reading tests start from one complete row, drop or change the columns in
// question, pass it to AuditFinding::fromJson and compare single fields, whole findings or the
// text of the error. A fixture keeps the time zone fixed while findings are read; the restore
// tests involve no times and run without it. A literal that does not parse becomes an empty object
// here, so a slip in one shows up as missing columns, not as a parse error.
QJsonObject row(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// A whole row, as the server sends one, to take columns from or change.
QJsonObject fullRow() {
    // Optional columns are filled too, so a test can remove or replace one column and know that
    // nothing else differs. Each call parses afresh, and changes made by one test or case never
    // reach the next.
    return row(R"({"key": "meter_backwards:m1:s1", "tab": "figures", "code": "meter_backwards",
                   "severity": "serious", "site_id": "site-n", "shift_id": "shift-1", "day": "2026-03-09",
                   "shift_type": "night", "at": "2026-03-09T16:05:00Z", "data": {"machine": "EX01", "closing": 12.5},
                   "note": "Meter swapped", "noted_by": "Thandi", "noted_at": "2026-03-10T07:30:00Z"})");
}

// GoogleTest builds a new fixture for each test, so the zone is in place before the body reads a
// row or builds a local instant to compare with.
class AuditFindingTest : public ::testing::Test {
protected:
    // Two hours ahead of UTC with no daylight saving: 16:05Z must read as 18:05 on any machine
    // that runs the test.
    test::FixedTz tz_{"Africa/Johannesburg"};
};

TEST_F(AuditFindingTest, AWholeRowReadsEveryColumnWithItsInstantsInLocalTime) {
    const AuditFinding f = AuditFinding::fromJson(fullRow());
    EXPECT_EQ(f.key, "meter_backwards:m1:s1");
    EXPECT_EQ(f.tab, AuditTab::figures);
    EXPECT_EQ(f.code, "meter_backwards");
    EXPECT_EQ(f.severity, AuditSeverity::serious);
    EXPECT_EQ(f.siteId, "site-n");
    EXPECT_EQ(f.shiftId, "shift-1");
    // The day column has no time of its own and is read as local midnight, not as midnight UTC,
    // which would be 02:00 here.
    EXPECT_EQ(f.day, Instant::local(2026, 3, 9));
    EXPECT_EQ(f.shiftType, "night");
    EXPECT_TRUE(f.at.isLocal());
    // The first 16 characters reach to the minute, so the check does not depend on how seconds or
    // the offset are written.
    EXPECT_EQ(f.at.toIso().left(16), "2026-03-09T18:05");
    EXPECT_EQ(f.data.value("machine").toString(), "EX01");
    EXPECT_EQ(f.note, "Meter swapped");
    EXPECT_EQ(f.notedBy, "Thandi");
    // Stops the test when the stamp is missing, because the next lines dereference the optional.
    ASSERT_TRUE(f.notedAt);
    EXPECT_TRUE(f.notedAt->isLocal());
    EXPECT_EQ(f.notedAt->toIso().left(16), "2026-03-10T09:30");
    EXPECT_FALSE(f.open());
}

TEST_F(AuditFindingTest, TheTabAndSeverityFallBackAndOptionalColumnsMayBeMissing) {
    struct Case {
        const char* name;
        QJsonValue tab;
        QJsonValue severity;  // undefined: left out
        AuditTab wantTab;
        AuditSeverity wantSeverity;
    };
    // The two fall-backs differ: an unknown tab goes to the overview, an unknown severity becomes
    // minor. Tab names match by exact case, so "Figures" is unknown. Severity forgives a missing,
    // null or numeric value as well, while a tab that is missing or null fails the read, as the
    // next test shows.
    const Case cases[] = {
        {"figures", "figures", "serious", AuditTab::figures, AuditSeverity::serious},
        {"process", "process", "minor", AuditTab::process, AuditSeverity::minor},
        {"books", "books", "serious", AuditTab::books, AuditSeverity::serious},
        {"the overview's own name", "overview", "serious", AuditTab::overview, AuditSeverity::serious},
        {"an unknown tab", "ledger", "serious", AuditTab::overview, AuditSeverity::serious},
        {"a tab in capitals is unknown", "Figures", "serious", AuditTab::overview, AuditSeverity::serious},
        {"no severity", "figures", QJsonValue(QJsonValue::Undefined), AuditTab::figures, AuditSeverity::minor},
        {"an unknown severity", "figures", "critical", AuditTab::figures, AuditSeverity::minor},
        {"a null severity", "figures", QJsonValue(QJsonValue::Null), AuditTab::figures, AuditSeverity::minor},
        {"a severity that is no text", "figures", 1, AuditTab::figures, AuditSeverity::minor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject r = fullRow();
        r.insert("tab", c.tab);
        // Inserting an undefined value would also drop the key in Qt; the branch spells out that
        // the column is absent.
        if (c.severity.isUndefined()) r.remove("severity");
        else r.insert("severity", c.severity);
        const AuditFinding f = AuditFinding::fromJson(r);
        EXPECT_EQ(f.tab, c.wantTab);
        EXPECT_EQ(f.severity, c.wantSeverity);
    }

    // Without the six optional columns the read still succeeds: five become empty optionals, data
    // becomes an empty object, and the finding counts as open.
    QJsonObject bare = fullRow();
    for (const char* optional : {"shift_id", "shift_type", "data", "note", "noted_by", "noted_at"}) bare.remove(optional);
    const AuditFinding f = AuditFinding::fromJson(bare);
    EXPECT_FALSE(f.shiftId);
    EXPECT_FALSE(f.shiftType);
    EXPECT_TRUE(f.data.isEmpty());
    EXPECT_FALSE(f.note);
    EXPECT_FALSE(f.notedBy);
    EXPECT_FALSE(f.notedAt);
    EXPECT_TRUE(f.open());

    // An explicit null must mean the same as an absent column, so the whole finding is compared
    // with the one read from the bare row.
    QJsonObject nulls = fullRow();
    for (const char* optional : {"shift_id", "shift_type", "data", "note", "noted_by", "noted_at"}) nulls.insert(optional, QJsonValue::Null);
    EXPECT_EQ(AuditFinding::fromJson(nulls), f);
}

TEST_F(AuditFindingTest, ARequiredColumnMissingMistypedOrUnreadableFailsTheReadWithASentence) {
    struct Case {
        const char* column;
        QJsonValue value;  // undefined: the column left out
        const char* said;
    };
    const QJsonValue missing(QJsonValue::Undefined);
    // The wording has two forms: "has no" for an absent column, "reads ..." for one that is there
    // but wrong. Texts are quoted, numbers, booleans and null are printed plainly, lists and
    // objects are only named by kind. The date 2026-02-30 has the right shape but is no day of the
    // calendar, so it fails too. The last four rows are optional columns: they may be missing or
    // null, yet a value of the wrong type still fails the read.
    const Case cases[] = {
        {"key", missing, "The finding has no \"key\"; it needs a text."},
        {"key", 7, "The finding's \"key\" reads 7, which is not a text."},
        {"tab", missing, "The finding has no \"tab\"; it needs a text."},
        {"tab", QJsonValue::Null, "The finding's \"tab\" reads null, which is not a text."},
        {"code", missing, "The finding has no \"code\"; it needs a text."},
        {"code", QJsonArray{"meter_jump"}, "The finding's \"code\" reads a list, which is not a text."},
        {"site_id", missing, "The finding has no \"site_id\"; it needs a text."},
        {"site_id", QJsonObject{}, "The finding's \"site_id\" reads an object, which is not a text."},
        {"day", missing, "The finding has no \"day\"; it needs a date written as yyyy-mm-dd, such as 2026-03-09."},
        {"day", "9/3/2026", "The finding's \"day\" reads \"9/3/2026\", which is not a date written as yyyy-mm-dd, such as 2026-03-09."},
        {"day", "2026-02-30", "The finding's \"day\" reads \"2026-02-30\", which is not a date written as yyyy-mm-dd, such as 2026-03-09."},
        {"at", missing, "The finding has no \"at\"; it needs an ISO-8601 instant, such as 2026-03-09T14:05:00Z."},
        {"at", "yesterday", "The finding's \"at\" reads \"yesterday\", which is not an ISO-8601 instant, such as 2026-03-09T14:05:00Z."},
        {"at", 1741500000, "The finding's \"at\" reads 1741500000, which is not an ISO-8601 instant, such as 2026-03-09T14:05:00Z."},
        {"noted_at", "10 March", "The finding's \"noted_at\" reads \"10 March\", which is not an ISO-8601 instant, such as 2026-03-09T14:05:00Z."},
        {"shift_id", 12, "The finding's \"shift_id\" reads 12, which is not a text."},
        {"note", true, "The finding's \"note\" reads true, which is not a text."},
        {"data", "machine=EX01", "The finding's \"data\" reads \"machine=EX01\", which is not an object."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        QJsonObject r = fullRow();
        if (c.value.isUndefined()) r.remove(c.column);
        else r.insert(c.column, c.value);
        // Caught by hand because the exact sentence is compared, not just the type. ADD_FAILURE
        // neither throws nor returns, so the remaining cases still run when one row is read
        // without an error.
        try {
            AuditFinding::fromJson(r);
            ADD_FAILURE() << "read without failing";
        } catch (const AuditRowError& e) {
            EXPECT_EQ(QString::fromStdString(e.what()), QString::fromUtf8(c.said));
        }
    }
}

TEST_F(AuditFindingTest, ExplainReplacesTheNoteAloneAndCanTakeItBack) {
    QJsonObject r = fullRow();
    r.remove("note");
    r.remove("noted_by");
    r.remove("noted_at");
    // The starting point has no note, stamp or name, so it can serve below as the expected result
    // of taking the note back.
    const AuditFinding open = AuditFinding::fromJson(r);
    const Instant when = Instant::local(2026, 3, 11, 8, 15);
    // explain returns a new finding and leaves the one it is called on as it was; the comparisons
    // with the first finding below rely on that.
    const AuditFinding noted = open.explain(QStringLiteral("Checked the pump"), when, QStringLiteral("Sipho"));

    EXPECT_EQ(noted.note, "Checked the pump");
    EXPECT_EQ(noted.notedAt, when);
    EXPECT_EQ(noted.notedBy, "Sipho");
    EXPECT_FALSE(noted.open());
    // Everything else stands as read.
    AuditFinding rest = noted;
    // Clearing the three note fields on a copy and comparing the rest shows that no other field
    // moved, without listing them, so a field added to the comparison later is covered too.
    rest.note.reset();
    rest.notedAt.reset();
    rest.notedBy.reset();
    EXPECT_EQ(rest, open);
    // Three empty arguments clear the note, its time and its author together, which gives back a
    // finding equal to the one before the note.
    EXPECT_EQ(noted.explain(std::nullopt, std::nullopt, std::nullopt), open);
}

TEST_F(AuditFindingTest, TheTabAndShowLabels) {
    EXPECT_EQ(label(AuditTab::overview), "Overview");
    EXPECT_EQ(label(AuditTab::figures), "Figures");
    // The process tab is shown as "Procedure", the one tab whose label differs from its name in
    // the code.
    EXPECT_EQ(label(AuditTab::process), "Procedure");
    EXPECT_EQ(label(AuditTab::books), "Books");
    EXPECT_EQ(label(AuditShow::open), "Open");
    EXPECT_EQ(label(AuditShow::explained), "Explained");
    EXPECT_EQ(label(AuditShow::all), "All");
}

TEST(AuditRestoreTest, ARestoreReplyReadsItsCountsAndErrors) {
    struct Case {
        const char* name;
        const char* json;
        AuditRestore want;
    };
    // Counts are cut toward zero, so 2.9 gives 2 and -1.5 gives -1, not -2. A count sent as text
    // or null reads as 0 instead of failing. Entries in errors that are not texts are kept as
    // compact JSON, so the code in an object such as {"code":"23505"} stays readable; an errors
    // value that is no list gives no errors.
    const Case cases[] = {
        {"empty", R"({})", {0, 0, {}}},
        {"partial", R"({"restored": 3, "failed": 1, "errors": ["duplicate key value"]})", {3, 1, {"duplicate key value"}}},
        {"decimals are cut", R"({"restored": 2.9, "failed": -1.5})", {2, -1, {}}},
        {"counts as texts are no counts", R"({"restored": "4", "failed": null})", {0, 0, {}}},
        {"errors that are not texts", R"({"errors": [42, null, {"code": "23505"}, ["a"], true]})",
         {0, 0, {"42", "null", R"({"code":"23505"})", R"(["a"])", "true"}}},
        {"errors that are no list", R"({"errors": "boom"})", {0, 0, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AuditRestore::fromJson(QJsonDocument::fromJson(QByteArray(c.json)).object()), c.want);
    }
}

TEST(AuditRestoreTest, AReplyThatIsNoObjectFails) {
    // An empty object is a valid reply with zero counts, but a list, a number, null or a bare text
    // is refused with the same error type as a bad row.
    for (const QJsonValue& reply : {QJsonValue(QJsonArray{}), QJsonValue(3), QJsonValue(QJsonValue::Null), QJsonValue("ok")}) {
        EXPECT_THROW(AuditRestore::fromJson(reply), AuditRowError);
    }
}

}  // namespace
}  // namespace qrd
