// What refused captures would change: the preview procedure's rows read
// (a row of the wrong shape fails the read), grouped under their line or
// sheet into cells and notes, and the words of one value and of an edit's
// changed columns. Times at the pits (UTC+2).
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "app/modules/audit/audit_finding.h"
#include "app/modules/audit/refusal_preview.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

using refusal_preview::detail::_changes;
using refusal_preview::detail::_columnLabel;
using refusal_preview::detail::_value;

// Text that does not parse gives an empty document and so no rows. A typo in a case's JSON
// therefore shows up as an empty result, not as a parse error.
QList<QJsonObject> rowsOf(const char* json) {
    QList<QJsonObject> out;
    for (const QJsonValue& v : QJsonDocument::fromJson(json).array()) out.append(v.toObject());
    return out;
}

QString num(double n) { return QString::number(n); }

// The groups as lines a person can read in a failure message.
QStringList render(const QList<RefusalParent>& parents) {
    QStringList out;
    for (const RefusalParent& p : parents) {
        // The prefix carries the diesel flag, without which two groups of the same name would look
        // alike in the expected lines.
        out << (p.isDiesel ? QStringLiteral("diesel ") : QStringLiteral("parent ")) + p.name;
        for (const RefusalCell& c : p.cells) {
            // The label is built by the code under test, so the expected lines also check how a
            // cell writes its truck, hour and material.
            QString line = QStringLiteral("  cell ") + refusalCellLabel(c) + QStringLiteral(" | ") + c.unit +
                           QStringLiteral(" now ") + num(c.now) + QStringLiteral(" adds ") + num(c.adds);
            // The tags have a fixed order, truck added before restored, and the expected strings
            // depend on it.
            if (c.truckAdded) line += QStringLiteral(" [truck added]");
            if (c.allRestored) line += QStringLiteral(" [restored]");
            out << line;
            for (const QString& l : c.lines) out << QStringLiteral("    ") + l;
        }
        // Notes come after the cells of their group whatever the order of the rows, so these lines
        // do not show how cells and notes were interleaved in the reply.
        for (const RefusalNote& n : p.notes)
            out << QStringLiteral("  ") + n.kind + QStringLiteral(": ") + n.text +
                       (n.restored ? QStringLiteral(" [restored]") : QString());
    }
    return out;
}

// One reply of the preview procedure and the lines it should render to. The rows are kept as JSON
// text so that a case reads like the reply itself; the lines have to match in number and order as
// well as in wording.
struct GroupCase {
    const char* name;
    const char* rows;
    QStringList expected;
};

// The rows hold times in UTC or with an offset, while the expected lines are in pit time, so the
// zone has to be fixed while each case runs.
class RefusalParentsTest : public ::testing::TestWithParam<GroupCase> {
protected:
    test::FixedTz tz_{"Africa/Johannesburg"};
};

// Takes the whole path from the JSON rows through refusalItems() to refusalParents(), then
// compares the groups as text. A row that fails to read would throw here and fail the case.
TEST_P(RefusalParentsTest, GroupsTheRows) {
    const GroupCase& c = GetParam();
    const QList<RefusalItem> items = refusalItems(rowsOf(c.rows));
    // Groups appear in the order of their first row. In the case without parents, a diesel row
    // opens "Diesel", a comment opens "Other", and the two later diesel rows still join the first
    // group. Such rows are named after the kind of their table.
    EXPECT_EQ(render(refusalParents(items)), c.expected) << c.name;
}

// Rows of one parent, child and hour share a cell. Their adds are summed, but now is the server's
// figure repeated on each row, so the larger is kept: 1 and 1 give adds 2, while 9 and 4 give now
// 9. A restored row adds nothing, and the tag needs all rows restored. Hours are compared as
// moments, so 05:00Z and 07:00+02:00 meet. An end_date that is not null turns an edit into a
// removal, described in a line of its own with the reason if there is one.
const GroupCase kGroups[] = {
    {"two refused loads of one truck and hour",
     R"([{"id":"a","table":"production_transactions","parent":"EX01 line","child":"AD01","hour":"2026-03-05T05:00:00Z",
          "material":"Seam 2 coal","now":12,"adds":1},
         {"id":"b","table":"production_transactions","parent":"EX01 line","child":"AD01","hour":"2026-03-05T07:00:00+02:00",
          "material":"Seam 2 coal","now":12,"adds":1}])",
     {"parent EX01 line", "  cell AD01 · 07:00–08:00 · Seam 2 coal | loads now 12 adds 2"}},
    {"all restored: tagged, nothing added",
     R"([{"id":"a","table":"production_transactions","parent":"L","child":"AD01","now":14,"adds":1,"restored":true},
         {"id":"b","table":"production_transactions","parent":"L","child":"AD01","now":14,"adds":1,"restored":true}])",
     {"parent L", "  cell AD01 | loads now 14 adds 0 [restored]"}},
    {"some restored: no tag, only the rest counted",
     R"([{"id":"a","table":"production_transactions","parent":"L","child":"AD01","now":13,"adds":1,"restored":true},
         {"id":"b","table":"production_transactions","parent":"L","child":"AD01","now":13,"adds":1}])",
     {"parent L", "  cell AD01 | loads now 13 adds 1"}},
    {"none restored, the larger present figure kept",
     R"([{"id":"a","table":"production_transactions","parent":"L","child":"AD01","now":9,"adds":2},
         {"id":"b","table":"production_transactions","parent":"L","child":"AD01","now":4}])",
     {"parent L", "  cell AD01 | loads now 9 adds 2"}},
    {"a new line without loads",
     R"([{"id":"a","table":"logsheet_lines","parent":"EX02 line","child":"AD03","hour":"2026-03-05T06:00:00Z"}])",
     {"parent EX02 line", "  cell AD03 · 08:00–09:00 | loads now 0 adds 0 [truck added]"}},
    {"a line and a load taken off, with and without a reason",
     R"([{"id":"a","table":"logsheet_lines","change":"edit","parent":"L","child":"AD03",
          "fields":{"end_date":"2026-03-05","end_reason":"wrong truck"}},
         {"id":"b","table":"production_transactions","change":"edit","parent":"L","child":"AD03",
          "fields":{"end_date":"2026-03-05","loads":2},"now":5},
         {"id":"c","table":"end_machine_hour","parent":"L","child":"AD03","fields":{"end_reason":"tyre"}}])",
     {"parent L", "  cell AD03 | loads now 5 adds 0", "    Truck taken off this hour: wrong truck",
      "    2 load removed", "    Taken off this hour: tyre"}},
    {"an edit whose end_date is null removes nothing",
     R"([{"id":"a","table":"production_transactions","change":"edit","parent":"L","child":"AD03",
          "fields":{"end_date":null,"loads":2},"adds":1}])",
     {"parent L", "  cell AD03 | loads now 0 adds 1"}},
    {"a stop withdrawn versus changed versus new",
     R"([{"id":"a","table":"downtime","change":"edit","parent":"L",
          "fields":{"stopped_at":"2026-03-05T05:10:00Z","resumed_at":"2026-03-05T05:40:00Z","end_date":"2026-03-05",
                    "end_reason":"logged twice"}},
         {"id":"b","table":"downtime","change":"edit","parent":"L","fields":{"stopped_at":"2026-03-05T05:10:00Z"},
          "diff":{"category":{"was":"breakdown","now":"no_operator"},"skipped":3}},
         {"id":"c","table":"downtime","parent":"L","restored":true,
          "fields":{"category":"breakdown","description":"Hose burst","stopped_at":"2026-03-05T05:10:00Z"}},
         {"id":"d","table":"downtime","parent":"L","fields":{"category":"weather"}}])",
     {"parent L", "  stop: Stop 07:10–07:40 withdrawn: logged twice",
      "  stop: Stop 07:10–still down changed: cause breakdown → no operator",
      "  stop: Stop 07:10–still down · breakdown: Hose burst [restored]", "  stop: Stop · weather"}},
    {"a reading without a figure or a kind, and one with the server's",
     R"([{"id":"a","table":"machine_meter_readings","parent":"L","fields":{}},
         {"id":"b","table":"machine_meter_readings","parent":"L","fields":{"kind":"closing","reading":1204.5},"now":1210}])",
     {"parent L", "  reading: Meter reading not read", "  reading: Closing reading 1,204.5 h (the server has 1,210.0 h)"}},
    {"a row without a parent, from a diesel table and from another table",
     R"([{"id":"a","table":"diesel_movements","child":"EX01","now":300,"adds":120},
         {"id":"b","table":"hour_comments","hour":"2026-03-05T07:00:00Z","fields":{"comment":"Rain <b>delay</b>"}},
         {"id":"c","table":"diesel_sheets"},
         {"id":"d","table":"diesel_sheets","change":"edit","diff":{"pump_close":{"was":100,"now":150}}}])",
     {"diesel Diesel", "  cell EX01 | L now 300 adds 120", "  sheet: The diesel sheet itself",
      "  sheet: Diesel sheet changed: pump close 100.0 → 150.0", "parent Other",
      "  comment: Comment, 09:00–10:00: \"Rain <b>delay</b>\""}},
    {"a parent told apart by its diesel flag",
     R"([{"id":"a","table":"diesel_movements","parent":"Sheet 4","child":"EX01","adds":50},
         {"id":"b","table":"rollovers","parent":"Sheet 4","fields":{"opening_hours":10,"closing_hours":12.5,"block":"B2","notes":"late"}}])",
     {"diesel Sheet 4", "  cell EX01 | L now 0 adds 50", "parent Sheet 4",
      "  rollover: Rollover: opening 10.0 h, closing 12.5 h, block B2 · late"}},
    {"an unknown changed column and an unknown table",
     R"([{"id":"a","table":"shift_notes","change":"edit","parent":"L","diff":{"shift_type":{"was":"day","now":"night"}}},
         {"id":"b","table":"shift_notes","parent":"L"},
         {"id":"c","table":"hour_comments","change":"edit","parent":"L","diff":{"comment":{"was":"wet","now":null}}}])",
     {"parent L", "  other: shift notes changed: shift type day → night", "  other: A new shift notes row",
      "  comment: Comment, , changed: comment wet → none"}},
    {"an empty reply", R"([])", {}},
};

// Each entry runs as a test of its own, numbered by its position, so inserting a case renumbers
// those after it. The name printed by the failing expectation is the steadier way to find one.
INSTANTIATE_TEST_SUITE_P(Cases, RefusalParentsTest, ::testing::ValuesIn(kGroups));

// Both rows name parent S and child EX01, and only their tables differ. They still form two
// groups, as litres and loads must not end up in one figure. The diesel group is first because its
// row is.
TEST(RefusalParentsCellsTest, DieselCellsAreInLitresAndLoadsApartFromThemInOneParent) {
    test::FixedTz tz("Africa/Johannesburg");
    // The end_date here is not a date at all. It counts as a removal all the same, because for
    // that it only has to be present and not null.
    const auto parents = refusalParents(refusalItems(rowsOf(
        R"([{"id":"a","table":"diesel_movements","parent":"S","child":"EX01","now":300,"adds":40,
             "change":"edit","fields":{"end_date":"x","litres":40,"end_reason":"wrong machine"}},
            {"id":"b","table":"production_transactions","parent":"S","child":"EX01","adds":1}])")));
    // An ASSERT, because the lines after it index into the list and must not run when a group is
    // missing.
    ASSERT_EQ(parents.size(), 2);
    ASSERT_EQ(parents[0].cells.size(), 1);
    EXPECT_EQ(parents[0].cells[0].unit, "L");
    EXPECT_EQ(parents[0].cells[0].lines, (QList<QString>{"40 L removed: wrong machine"}));
    EXPECT_FALSE(parents[1].isDiesel);
    EXPECT_EQ(parents[1].cells[0].unit, "loads");
}

// One row and whether it may be read. A row that may not is expected to raise AuditRowError for
// the whole list, not to be skipped.
struct ShapeCase {
    const char* name;
    const char* row;
    bool reads;
};

// No fixed zone is needed here, since the cases look at whether a row is read and not at any time
// in it.
class RefusalItemShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(RefusalItemShapeTest, AWrongShapeFailsTheRead) {
    const ShapeCase& c = GetParam();
    const QList<QJsonObject> rows{QJsonDocument::fromJson(c.row).object()};
    if (c.reads) {
        EXPECT_NO_THROW(refusalItems(rows)) << c.name;
    } else {
        // The exact type is expected, so a different exception thrown on the way does not pass for
        // a refused row.
        EXPECT_THROW(refusalItems(rows), AuditRowError) << c.name;
    }
}

// Only id and table are required, and both must be text. The other columns tried here may be
// missing or null, but a value of the wrong type fails the read: now as "12" is refused, not
// converted. The hour is more lenient in one respect: text that is no time has the right type and
// reads as no hour.
const ShapeCase kShapes[] = {
    {"the least row", R"({"id":"a","table":"rollovers"})", true},
    {"nulls read as missing", R"({"id":"a","table":"t","parent":null,"now":null,"fields":null,"restore_error":null})", true},
    {"an hour that does not parse reads as none", R"({"id":"a","table":"t","hour":"soon"})", true},
    {"no id", R"({"table":"t"})", false},
    {"a numeric id", R"({"id":7,"table":"t"})", false},
    {"no table", R"({"id":"a"})", false},
    {"a number for a parent", R"({"id":"a","table":"t","parent":3})", false},
    {"a text for now", R"({"id":"a","table":"t","now":"12"})", false},
    {"a list for fields", R"({"id":"a","table":"t","fields":[1]})", false},
    {"a text for diff", R"({"id":"a","table":"t","diff":"x"})", false},
    {"a flag for the restore error", R"({"id":"a","table":"t","restore_error":true})", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, RefusalItemShapeTest, ::testing::ValuesIn(kShapes));

// Covers what the shape cases leave out, namely the values that a good row ends up with.
TEST(RefusalItemTest, ReadsItsFields) {
    test::FixedTz tz("Africa/Johannesburg");
    const RefusalItem item = RefusalItem::fromJson(QJsonDocument::fromJson(
        R"({"id":"a","table":"production_transactions","change":"edit","restored":"true","parent":"P","child":"C",
            "hour":"2026-03-05T05:00:00Z","material":"M","now":3,"adds":1.5,"fields":{"loads":1},
            "diff":{"loads":{"was":1,"now":2}}})").object());
    EXPECT_EQ(item.table, "production_transactions");
    EXPECT_FALSE(item.isNew);
    // The text "true" is neither accepted nor refused: the row still reads, and the flag stays
    // false. Among the columns tested here this one does not throw on a wrong type.
    EXPECT_FALSE(item.restored) << "only the value true restores";
    EXPECT_EQ(item.parent, "P");
    EXPECT_EQ(item.child, "C");
    // Checked with ASSERT because the next two lines dereference the optional.
    ASSERT_TRUE(item.hour);
    // 05:00 in UTC is 07:00 at the pits. The conversion happens when the row is read, so later
    // code can print the hour as it is.
    EXPECT_EQ(item.hour->time(), QTime(7, 0));
    EXPECT_TRUE(item.hour->isLocal());
    EXPECT_EQ(item.material, "M");
    EXPECT_EQ(item.now, 3);
    EXPECT_EQ(item.adds, 1.5);
    EXPECT_EQ(item.fields.value("loads").toInt(), 1);
    EXPECT_TRUE(item.diff.contains("loads"));
    // The word "new" gives the same as leaving change out: the group cases without a change render
    // as new rows, and "edit" is what makes a row an edit.
    EXPECT_TRUE(RefusalItem::fromJson(QJsonDocument::fromJson(R"({"id":"a","table":"t","change":"new"})").object()).isNew);
}

// The value is a QJsonValue and not JSON text because one of the cases needs Undefined, which JSON
// has no way to write.
struct ValueCase {
    const char* key;
    QJsonValue value;
    QString expected;
};

// The type is looked at along with the column. A time column with text that parses is shown in pit
// time, so 12:05Z becomes 14:05; text that does not parse is shown as words, with underscores
// turned into blanks; and a number in such a column is still written as a number. Numbers have one
// decimal and a comma for thousands, so 1204.56 gives 1,204.6. Null and missing both read as none.
TEST(RefusalValueTest, EachForm) {
    test::FixedTz tz("Africa/Johannesburg");
    const ValueCase cases[] = {
        {"resumed_at", QJsonValue("2026-03-05T12:05:00Z"), "Thu 5 Mar 14:05"},
        {"end_date", QJsonValue("2026-03-02T08:00:00+02:00"), "Mon 2 Mar 08:00"},
        {"stopped_at", QJsonValue("not a time"), "not a time"},
        {"end_date", QJsonValue("no_time_at_all"), "no time at all"},
        {"loads", QJsonValue(2), "2.0"},
        {"reading", QJsonValue(1204.56), "1,204.6"},
        {"opened_at", QJsonValue(12), "12.0"},
        {"category", QJsonValue("no_operator"), "no operator"},
        {"flag", QJsonValue(true), "true"},
        {"comment", QJsonValue(QJsonValue::Null), "none"},
        {"comment", QJsonValue(QJsonValue::Undefined), "none"},
    };
    // The column name goes in with the value because the same text is handled differently in a
    // time column than elsewhere.
    for (const ValueCase& c : cases) EXPECT_EQ(_value(c.key, c.value), c.expected) << c.key;
}

// An entry that is not an object, such as junk, is skipped without a trace, while one that lacks
// now is kept and reads as a change to none.
TEST(RefusalChangesTest, LabelsEachChangedColumnAndSkipsWhatIsNoChange) {
    const QJsonObject diff = QJsonDocument::fromJson(
        R"({"category":{"was":"breakdown","now":"weather"},"loads":{"was":1,"now":2},"junk":5,
            "shift_type":{"was":"day"},"excavator_id":{"was":"EX01","now":"EX02"}})").object();
    // Qt keeps an object's keys sorted.
    EXPECT_EQ(_changes(diff), "cause breakdown → weather; digger EX01 → EX02; loads 1.0 → 2.0; shift type day → none");
    EXPECT_EQ(_changes({}), "");
    // Columns without a label of their own fall back to the name with blanks for underscores, as
    // pump_close does in the group cases. Entries such as truck_id or end_date differ from that
    // fallback, so they would fail if their label were lost.
    const std::pair<const char*, const char*> labels[] = {
        {"loads", "loads"},         {"reading", "reading"},     {"litres", "litres"},         {"comment", "comment"},
        {"category", "cause"},      {"description", "description"}, {"stopped_at", "stopped"}, {"resumed_at", "resumed"},
        {"end_date", "removed"},    {"end_reason", "reason"},   {"material_id", "material"},  {"truck_id", "truck"},
        {"excavator_id", "digger"}, {"machine_id", "machine"},  {"factor", "factor"},         {"opening_hours", "opening"},
        {"closing_hours", "closing"}, {"hour_slot", "hour"},    {"shift_type", "shift type"},
    };
    for (const auto& [column, label] : labels) EXPECT_EQ(_columnLabel(column), label) << column;
}

}  // namespace
}  // namespace qrd
