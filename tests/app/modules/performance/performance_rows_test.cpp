// Reading the server's rollup rows: numbers as numbers or texts, nulls,
// unreadable and non-finite values as 0, loads rounded with halves away from
// zero, "hours" absent against 0, the loader role, a boolean sent as text, a
// diesel row without a machine; and the days and hour slots that fail a row.
#include "app/modules/performance/performance_rows.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <limits>

#include "app/modules/performance/performance_figures.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

using performance_figures::num;

// Malformed test JSON is reported as a failure together with its text, but the test goes on with
// an empty object. EXPECT is used because an ASSERT cannot stand in a function that returns a
// value.
QJsonObject obj(const char* json) {
    QJsonParseError error{};
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return d.object();
}

// Johannesburg is two hours ahead of UTC, so a slot sent in UTC and read without conversion would
// show the wrong hour.
class PerfRowsTest : public ::testing::Test {
protected:
    test::FixedTz tz_{"Africa/Johannesburg"};
};

// No zone is needed here, since nothing in this test reads a date.
TEST(PerfNum, NumbersTextsAndEverythingElse) {
    struct Case {
        QJsonValue value;
        double expected;
    };
    // A text counts just when the whole of it is a number, with spaces around it allowed: " 7.25 "
    // gives 7.25, but "12 t" gives 0 and not 12, and a thousands comma also gives 0. Values that
    // are not finite become 0, so they cannot spread into sums. A boolean true is 0 and not 1.
    const Case cases[] = {
        {QJsonValue(12), 12},
        {QJsonValue(-3.75), -3.75},
        {QJsonValue("12.5"), 12.5},
        {QJsonValue("-0.5"), -0.5},
        {QJsonValue("1e3"), 1000},
        {QJsonValue(" 7.25 "), 7.25},
        {QJsonValue("12 t"), 0},
        {QJsonValue("1,234"), 0},
        {QJsonValue(""), 0},
        {QJsonValue("NaN"), 0},
        {QJsonValue("Infinity"), 0},
        {QJsonValue("-Infinity"), 0},
        {QJsonValue("inf"), 0},
        {QJsonValue(std::numeric_limits<double>::infinity()), 0},
        {QJsonValue(), 0},
        {QJsonValue(QJsonValue::Undefined), 0},
        {QJsonValue(true), 0},
        {QJsonValue(QJsonObject{{"bcm", 3}}), 0},
    };
    for (const auto& c : cases) {
        // The value is wrapped in an array for the message because a JSON document holds an array
        // or an object, not a bare value.
        EXPECT_EQ(num(c.value), c.expected) << QJsonDocument(QJsonArray{c.value}).toJson(QJsonDocument::Compact).data();
    }
}

TEST_F(PerfRowsTest, DayRowsReadTheirSixFiguresLenientlyAndTheDayAsALocalDate) {
    struct Case {
        const char* json;
        PerfDayRow expected;
    };
    const Instant ninth = Instant::local(2026, 3, 9);
    // The second row mixes a number sent as text, a null, a boolean, unreadable texts and an
    // absent key; one bad figure costs that figure and not the row. The third shows a numeric site
    // id turned into the text "7".
    const Case cases[] = {
        {R"({"site_id":"s1","day":"2026-03-09","waste_planned":30000,"waste_actual":27450.5,"coal_planned":10000,
             "coal_actual":9120,"rehandle_planned":500,"rehandle_actual":0})",
         {"s1", ninth, 30000, 27450.5, 10000, 9120, 500, 0}},
        {R"({"site_id":"s1","day":"2026-03-09","waste_planned":"12.5","waste_actual":null,"coal_planned":true,
             "coal_actual":"NaN","rehandle_planned":"abc"})",
         {"s1", ninth, 12.5, 0, 0, 0, 0, 0}},
        {R"({"site_id":7,"day":"2026-03-09"})", {"7", ninth, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const PerfDayRow row = PerfDayRow::fromJson(obj(c.json));
        EXPECT_EQ(row, c.expected) << c.json;
        // Checked apart from the comparison above, so it holds whether or not that equality looks
        // at how the instant is kept.
        EXPECT_TRUE(row.day.isLocal());
    }
}

TEST_F(PerfRowsTest, HourRowsReadTheSlotInLocalTimeAndRoundLoadsHalvesAwayFromZero) {
    struct Case {
        const char* json;
        const char* localSlot;
        // Expected after rounding: 2.5 gives 3 and -2.5 gives -3, while 2.4 gives 2.
        int loads;
        double bcm;
        const char* kind;
    };
    // 04:00Z and 06:00+02:00 are the same local slot, 06:00. A slot without an offset is taken as
    // local time, and 23:00 UTC falls on the next local day at 01:00. Loads of 1e12 are held at
    // the largest int instead of overflowing, but the text "Infinity" is 0, as an unreadable
    // number is. An absent material kind gives an empty text.
    const Case cases[] = {
        {R"({"site_id":"s1","hour_slot":"2026-03-09T04:00:00.000Z","material_kind":"coal","bcm":"12.5","loads":2.5})",
         "2026-03-09T06:00:00.000", 3, 12.5, "coal"},
        {R"({"site_id":"s1","hour_slot":"2026-03-09T06:00:00+02:00","material_kind":"waste","bcm":-19.8,"loads":-2.5})",
         "2026-03-09T06:00:00.000", -3, -19.8, "waste"},
        {R"({"site_id":"s1","hour_slot":"2026-03-09T07:00:00","material_kind":"overburden","bcm":null,"loads":"4"})",
         "2026-03-09T07:00:00.000", 4, 0, "overburden"},
        {R"({"site_id":"s1","hour_slot":"2026-03-09T23:00:00+00:00","loads":2.4})", "2026-03-10T01:00:00.000", 2, 0, ""},
        {R"({"site_id":"s1","hour_slot":"2026-03-09T04:00Z","loads":1e12})", "2026-03-09T06:00:00.000",
         std::numeric_limits<int>::max(), 0, ""},
        {R"({"site_id":"s1","hour_slot":"2026-03-09T04:00Z","loads":"Infinity"})", "2026-03-09T06:00:00.000", 0, 0, ""},
    };
    for (const auto& c : cases) {
        const PerfHourRow row = PerfHourRow::fromJson(obj(c.json));
        EXPECT_EQ(row.siteId, "s1") << c.json;
        EXPECT_TRUE(row.hourSlot.isLocal()) << c.json;
        EXPECT_EQ(row.hourSlot.toIso(), c.localSlot) << c.json;
        EXPECT_EQ(row.loads, c.loads) << c.json;
        EXPECT_EQ(row.bcm, c.bcm) << c.json;
        EXPECT_EQ(row.materialKind, c.kind) << c.json;
    }
}

TEST_F(PerfRowsTest, MachineRowsTellALoaderOnlyByTheExactRoleAndHoursAbsentFromZero) {
    struct Case {
        const char* json;
        PerfMachineRow expected;
    };
    // "Loader" with a capital is not a loader. Absent or null hours stay empty, meaning not
    // reported, whereas 0 is kept as a reported zero; an unreadable text such as "worn" also
    // counts as present and gives 0. Loads round here too: -0.5 becomes -1 and 0.49 becomes 0.
    const Case cases[] = {
        {R"({"site_id":"s1","machine_id":"m1","role":"loader","loads":320,"bcm":"7040.4","hours":21.6})",
         {"s1", "m1", true, 320, 7040.4, 21.6}},
        {R"({"site_id":"s1","machine_id":"m1","role":"Loader","loads":320,"bcm":7040.4})",
         {"s1", "m1", false, 320, 7040.4, std::nullopt}},
        {R"({"site_id":"s1","machine_id":"m2","role":"hauler","loads":-0.5,"bcm":0,"hours":null})",
         {"s1", "m2", false, -1, 0, std::nullopt}},
        {R"({"site_id":"s1","machine_id":"m2","role":"hauler","loads":0.49,"hours":0})",
         {"s1", "m2", false, 0, 0, 0.0}},
        {R"({"site_id":"s1","machine_id":"m2","hours":"10.8"})", {"s1", "m2", false, 0, 0, 10.8}},
        {R"({"site_id":"s1","machine_id":"m2","role":true,"hours":"worn"})", {"s1", "m2", false, 0, 0, 0.0}},
    };
    for (const auto& c : cases) EXPECT_EQ(PerfMachineRow::fromJson(obj(c.json)), c.expected) << c.json;
}

TEST_F(PerfRowsTest, DowntimeRowsAreMachineBoundOnlyByTheJsonBooleanTrue) {
    struct Case {
        const char* json;
        PerfDowntimeRow expected;
    };
    // Neither the text "true" nor the number 1 binds the stop to a machine, and an absent flag
    // reads as false. The first row also carries "stops", which has no place in the expected row:
    // a key that is not read does no harm.
    const Case cases[] = {
        {R"({"site_id":"s1","category":"engineering","machine_bound":true,"minutes":80,"stops":2})",
         {"s1", "engineering", true, 80}},
        {R"({"site_id":"s1","category":"engineering","machine_bound":"true","minutes":"45.5"})",
         {"s1", "engineering", false, 45.5}},
        {R"({"site_id":"s1","category":"weather","machine_bound":1,"minutes":null})", {"s1", "weather", false, 0}},
        {R"({"site_id":"s1","category":"blasting","machine_bound":false,"minutes":45})", {"s1", "blasting", false, 45}},
        {R"({"site_id":"s1","category":"meeting"})", {"s1", "meeting", false, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(PerfDowntimeRow::fromJson(obj(c.json)), c.expected) << c.json;
}

TEST_F(PerfRowsTest, DieselRowsKeepTheirLitresWithOrWithoutAMachine) {
    struct Case {
        const char* json;
        PerfDieselRow expected;
    };
    // An absent and a null machine id both give an empty optional, and the litres are kept either
    // way. Unreadable litres give 0 while the machine and the kind stay.
    const Case cases[] = {
        {R"({"site_id":"s1","machine_id":"m1","kind":"issue","litres":450})", {"s1", QString("m1"), "issue", 450}},
        {R"({"site_id":"s1","kind":"delivery","litres":"20000"})", {"s1", std::nullopt, "delivery", 20000}},
        {R"({"site_id":"s1","machine_id":null,"kind":"issue","litres":640})", {"s1", std::nullopt, "issue", 640}},
        {R"({"site_id":"s1","machine_id":"m9","kind":"transfer","litres":"lots"})", {"s1", QString("m9"), "transfer", 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(PerfDieselRow::fromJson(obj(c.json)), c.expected) << c.json;
}

TEST_F(PerfRowsTest, ADayThatIsNoDateOrASlotThatIsNoInstantFailsTheRowWithASentence) {
    struct Case {
        const char* json;
        // Chooses which of the two readers gets the JSON.
        bool hourRow;
        const char* sentence;
    };
    // Figures are read leniently, but a row without a usable day or slot has nowhere to go, so it
    // throws. The day must have the exact shape: "2026-3-9" lacks its zeros, and "+026-03-09" has
    // ten characters but a sign where a digit belongs. It must also exist in the calendar: 30
    // February is refused and not carried into March. The sentence quotes the value as JSON, so a
    // number appears without quotation marks, and a missing day has wording of its own.
    const Case cases[] = {
        {R"({"site_id":"s1","day":"2026-13-01"})", false,
         "The row's day reads \"2026-13-01\", which is not a date written as yyyy-mm-dd, such as 2026-03-09."},
        {R"({"site_id":"s1","day":"9/3/2026"})", false,
         "The row's day reads \"9/3/2026\", which is not a date written as yyyy-mm-dd, such as 2026-03-09."},
        {R"({"site_id":"s1","day":"2026-03-09T00:00:00"})", false,
         "The row's day reads \"2026-03-09T00:00:00\", which is not a date written as yyyy-mm-dd, such as 2026-03-09."},
        {R"({"site_id":"s1","day":"2026-02-30"})", false,
         "The row's day reads \"2026-02-30\", which is not a date written as yyyy-mm-dd, such as 2026-03-09."},
        {R"({"site_id":"s1","day":"2026-3-9"})", false,
         "The row's day reads \"2026-3-9\", which is not a date written as yyyy-mm-dd, such as 2026-03-09."},
        {R"({"site_id":"s1","day":"2026/03/09"})", false,
         "The row's day reads \"2026/03/09\", which is not a date written as yyyy-mm-dd, such as 2026-03-09."},
        {R"({"site_id":"s1","day":"2026-03-0x"})", false,
         "The row's day reads \"2026-03-0x\", which is not a date written as yyyy-mm-dd, such as 2026-03-09."},
        {R"({"site_id":"s1","day":"+026-03-09"})", false,
         "The row's day reads \"+026-03-09\", which is not a date written as yyyy-mm-dd, such as 2026-03-09."},
        {R"({"site_id":"s1","day":20260309})", false,
         "The row's day reads 20260309, which is not a date written as yyyy-mm-dd, such as 2026-03-09."},
        {R"({"site_id":"s1"})", false, "The row has no day; it needs a date written as yyyy-mm-dd, such as 2026-03-09."},
        {R"({"site_id":"s1","hour_slot":"yesterday"})", true,
         "The row's hour slot reads \"yesterday\", which is not an ISO-8601 instant, such as 2026-03-09T04:00:00.000Z."},
        {R"({"site_id":"s1","hour_slot":null})", true,
         "The row's hour slot reads null, which is not an ISO-8601 instant, such as 2026-03-09T04:00:00.000Z."},
        {R"({"site_id":"s1","hour_slot":"2026-03-09T25:00:00Z"})", true,
         "The row's hour slot reads \"2026-03-09T25:00:00Z\", which is not an ISO-8601 instant, such as "
         "2026-03-09T04:00:00.000Z."},
    };
    for (const auto& c : cases) {
        try {
            // The returned row is dropped, since the throw is what counts here.
            if (c.hourRow) PerfHourRow::fromJson(obj(c.json));
            else PerfDayRow::fromJson(obj(c.json));
            // Reached just when the reader did not throw; without it, a bad row that was accepted
            // would pass unnoticed.
            ADD_FAILURE() << "read " << c.json;
        } catch (const PerfRowError& e) {
            // Both sides are C strings, so the comparison must look at the text; EXPECT_EQ would
            // compare the two addresses.
            EXPECT_STREQ(e.what(), c.sentence) << c.json;
        }
    }
}

}  // namespace
}  // namespace qrd
