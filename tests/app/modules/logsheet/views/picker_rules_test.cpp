// The pickers' rules without widgets: search, order and headings of the
// machine picker, its count and empty sentences, the keyboard's walk over
// pickable rows, the material picker's sections and search, the openers'
// sizes and the label of a machine's last meter reading.
#include "app/modules/logsheet/views/picker_rules.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"

namespace qrd {
namespace {

// Builds a machine whose id is its fleet number behind "m-", so different fleet numbers give
// different ids. A null make or model leaves the field as Machine sets it, while "" assigns an
// empty text; the detail line test depends on that difference.
Machine machine(const char* fleetNo, MachineClass cls = MachineClass::adt, const char* make = nullptr,
                const char* model = nullptr) {
    Machine m;
    m.id = QStringLiteral("m-") + QString::fromUtf8(fleetNo);
    m.fleetNo = QString::fromUtf8(fleetNo);
    m.machineClass = cls;
    if (make) m.make = QString::fromUtf8(make);
    if (model) m.model = QString::fromUtf8(model);
    return m;
}

// The initialiser is positional, in the order machine, tag, note, inPlay, so a change to the
// member order of MachineChoice has to be followed here. The note stays unset, and a null tag
// leaves the choice pickable.
MachineChoice choice(const char* fleetNo, bool inPlay = false, const char* tag = nullptr,
                     MachineClass cls = MachineClass::adt, const char* make = nullptr, const char* model = nullptr) {
    MachineChoice c{machine(fleetNo, cls, make, model), std::nullopt, std::nullopt, inPlay};
    if (tag) c.tag = QString::fromUtf8(tag);
    return c;
}

// The rows as text: headings in brackets, tagged choices with a star.
QStringList shape(const QList<PickerRow>& rows) {
    QStringList out;
    for (const auto& r : rows) {
        // A row carries either a heading or a choice, so r.choice is dereferenced in the else
        // branch alone.
        if (r.isHeading()) out << QLatin1Char('[') + *r.heading + QLatin1Char(']');
        else out << r.choice->machine.fleetNo + (r.choice->tag ? QStringLiteral("*") : QString());
    }
    return out;
}

// Applies the two standard headings; callers of pickers::rows may pass their own, as the truck
// picker does.
QList<PickerRow> rowsOf(const QList<MachineChoice>& choices, const QString& search = {}) {
    return pickers::rows(choices, search, pickers::kInPlayHeading, pickers::kRestHeading);
}

// The heading for the rest appears only when something in play stands above it: with nothing in
// play the list is plain, and with everything in play the second heading is dropped. Within each
// part untagged choices come first, and the fleet number orders each of the two groups.
TEST(MachinePickerRows, HeadingsFollowWhatIsInPlay) {
    const struct {
        const char* name;
        QList<MachineChoice> choices;
        QStringList rows;
    } cases[] = {
        {"none in play: no headings, sorted",
         {choice("AD09"), choice("AD10"), choice("AD02")},
         {"AD02", "AD09", "AD10"}},
        {"all in play: only the first heading",
         {choice("AD03", true), choice("AD01", true)},
         {"[Working this hour]", "AD01", "AD03"}},
        {"both: each under its heading",
         {choice("AD05"), choice("AD04", true), choice("AD01")},
         {"[Working this hour]", "AD04", "[Not working this hour]", "AD01", "AD05"}},
        {"untagged first, each part by fleet number",
         {choice("AD05", false, "Down"), choice("AD01", false, "Down"), choice("AD07"), choice("AD03"),
          choice("AD06")},
         {"AD03", "AD06", "AD07", "AD01*", "AD05*"}},
        {"character codes: after an equal prefix 10 sorts before 9",
         {choice("T9"), choice("T10"), choice("t1"), choice("T1")},
         {"T1", "T10", "T9", "t1"}},
        {"nothing at all", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(shape(rowsOf(c.choices)), c.rows) << c.name;
}

// The search runs over fleet number, make, model and class label, and the headings are worked out
// from what is left. "adt" leaves NPIT-AD03 alone, and since the one machine in play, NPIT-EX01,
// is filtered out, no heading shows either.
TEST(MachinePickerRows, SearchMatchesFleetMakeModelAndClass) {
    const QList<MachineChoice> fleet{
        choice("NPIT-AD03", false, nullptr, MachineClass::adt, "Bell", "B60E"),
        choice("NPIT-RD21", false, nullptr, MachineClass::rd, "Komatsu", "HD785"),
        choice("NPIT-WT01", false, nullptr, MachineClass::water_truck, "CAT", "777"),
        choice("NPIT-EX01", true, nullptr, MachineClass::excavator),  // no make or model
    };
    const struct {
        const char* search;
        QStringList rows;
    } cases[] = {
        {"", {"[Working this hour]", "NPIT-EX01", "[Not working this hour]", "NPIT-AD03", "NPIT-RD21", "NPIT-WT01"}},
        {"adt", {"NPIT-AD03"}},                  // the class label, not the fleet number
        {"  AD03 ", {"NPIT-AD03"}},              // trimmed, any case
        {"hd785", {"NPIT-RD21"}},                // the model
        {"bell b60", {"NPIT-AD03"}},             // make and model joined by a blank
        {"water truck", {"NPIT-WT01"}},          // a class with an underscore reads with a blank
        {"excavator", {"[Working this hour]", "NPIT-EX01"}},
        {"xyz", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(shape(rowsOf(fleet, QString::fromUtf8(c.search))), c.rows) << c.search;
}

// Free means untagged, whether in play or not: of A, B, C and D only B has a tag, so C counts
// although it is working and the result is 3 of 4. Without a leading text the header is the bare
// count, with no separator. A search of blanks counts as no search, so the caller's own empty
// sentence is used instead of the "No machine matches" one.
TEST(MachinePickerRows, CountAndEmptySentences) {
    const QList<MachineChoice> choices{choice("A"), choice("B", false, "Down"), choice("C", true), choice("D")};
    EXPECT_EQ(pickers::countText(choices), QStringLiteral("3 of 4 free"));
    EXPECT_EQ(pickers::headerLine(QStringLiteral("NPIT · 07:00 – 08:00"), choices),
              QString::fromUtf8("NPIT · 07:00 – 08:00 · 3 of 4 free"));
    EXPECT_EQ(pickers::headerLine(std::nullopt, choices), QStringLiteral("3 of 4 free"));
    EXPECT_EQ(pickers::countText({}), QStringLiteral("0 of 0 free"));
    EXPECT_EQ(pickers::emptyText(QStringLiteral("  zz9 "), pickers::kNoLoadingUnit),
              QStringLiteral("No machine matches \"zz9\"."));
    EXPECT_EQ(pickers::emptyText(QStringLiteral("   "), pickers::kNoLoadingUnit),
              QStringLiteral("No loading unit at this site."));
}

TEST(MachinePickerRows, ClassLabelsAndDetailLines) {
    // Some classes read as upper-case abbreviations, others as lower-case words with the
    // underscore turned into a blank. The search matches these same labels, so changing one also
    // changes what a clerk can type to find the class.
    const std::pair<MachineClass, const char*> labels[] = {
        {MachineClass::excavator, "Excavator"}, {MachineClass::fel, "FEL"},     {MachineClass::adt, "ADT"},
        {MachineClass::rdt, "RDT"},             {MachineClass::rd, "RD"},       {MachineClass::dozer, "dozer"},
        {MachineClass::water_truck, "water truck"}, {MachineClass::diesel_bowser, "diesel bowser"}};
    for (const auto& [cls, label] : labels) EXPECT_EQ(pickers::classLabel(cls), QString::fromUtf8(label));
    EXPECT_EQ(pickers::detailLine(machine("A", MachineClass::adt, "Bell", "B60E")), QString::fromUtf8("ADT · Bell B60E"));
    EXPECT_EQ(pickers::detailLine(machine("A", MachineClass::adt, nullptr, "B60E")), QString::fromUtf8("ADT · B60E"));
    // An empty make and model count as missing ones: neither a separator nor a stray blank follows
    // the class.
    EXPECT_EQ(pickers::detailLine(machine("A", MachineClass::adt, "", "")), QStringLiteral("ADT"));
    EXPECT_EQ(pickers::detailLine(machine("A", MachineClass::dozer)), QStringLiteral("dozer"));
}

// Marks are indices into the full row list, headings and tagged rows included. Here 0 and 4 are
// headings and 3 and 6 are tagged, which leaves 1, 2 and 5 to land on; a step that finds no
// further pickable row returns the index it started from.
TEST(MachinePickerKeys, DownAndUpWalkPickableRowsSkippingHeadingsAndTags) {
    const auto rows = rowsOf({choice("AD01", true), choice("AD02", true, "Down"), choice("AD03", true),
                              choice("AD04", false, "Down"), choice("AD05")});
    // The indices in the table below mean something only for this exact order, so a different
    // shape stops the test here.
    ASSERT_EQ(shape(rows), (QStringList{"[Working this hour]", "AD01", "AD03", "AD02*", "[Not working this hour]",
                                        "AD05", "AD04*"}));
    const struct {
        std::optional<int> from;
        int step;
        std::optional<int> to;
    } cases[] = {
        {std::nullopt, +1, 1},  // Down from nothing: the first pickable row
        {1, +1, 2},
        {2, +1, 5},             // over a tagged row and a heading
        {5, +1, 5},             // the last pickable row stays
        {5, -1, 2},
        {1, -1, 1},             // the first stays
        {std::nullopt, -1, 5},  // Up from nothing: the last pickable row
    };
    for (const auto& c : cases)
        EXPECT_EQ(pickers::nextPickable(rows, c.from, c.step), c.to) << c.from.value_or(-1) << " " << c.step;
    // With no pickable row there is nothing to mark, so the answer stays unset, for a list of
    // tagged rows as for an empty one.
    EXPECT_EQ(pickers::nextPickable(rowsOf({choice("A", false, "Down")}), std::nullopt, +1), std::nullopt);
    EXPECT_EQ(pickers::nextPickable({}, std::nullopt, -1), std::nullopt);
}

// The name is "Name " plus the id, so the query "NAME W" can match w1 and w2 by name without
// matching any other material.
Material material(const char* id, MaterialKind kind, const char* description = nullptr) {
    Material m;
    m.id = QString::fromUtf8(id);
    m.name = QStringLiteral("Name ") + QString::fromUtf8(id);
    m.kind = kind;
    // 14.25 is exact in binary and lies midway between 14.2 and 14.3, so the expected "14.3 /load"
    // pins down that a tie rounds upwards.
    m.defaultFactor = 14.25;
    if (description) m.description = QString::fromUtf8(description);
    return m;
}

QStringList sectionsShape(const QList<MaterialSection>& sections) {
    QStringList out;
    for (const auto& s : sections) {
        QStringList ids;
        for (const auto& m : s.materials) ids << m.id;
        out << s.heading + QLatin1Char(':') + ids.join(QLatin1Char(','));
    }
    return out;
}

// The streams are a QSet, which has no order of its own, so the order under STREAMS TODAY comes
// from the material list: {"c2", "w1"} gives w1, c2. A section left without materials is dropped,
// as Coal is when both coals are streams. The search applies to streams as well: with c1 as a
// stream, "nothing here" yields no section at all.
TEST(MaterialPicker, SectionsPutTodaysStreamsFirstAndGroupTheRestByKind) {
    const QList<Material> list{material("w1", MaterialKind::waste), material("c1", MaterialKind::coal),
                               material("r1", MaterialKind::rehandle, "Stockpile 4 rehandle"),
                               material("c2", MaterialKind::coal), material("w2", MaterialKind::waste)};
    const struct {
        QSet<QString> streams;
        const char* query;
        QStringList sections;
    } cases[] = {
        {{}, "", {"Coal:c1,c2", "Waste:w1,w2", "Rehandle:r1"}},
        // A stream today is listed only under STREAMS TODAY, in the given order.
        {{"c2", "w1"}, "", {"STREAMS TODAY:w1,c2", "Coal:c1", "Waste:w2", "Rehandle:r1"}},
        {{"c1", "c2"}, "", {"STREAMS TODAY:c1,c2", "Waste:w1,w2", "Rehandle:r1"}},
        {{}, " NAME W ", {"Waste:w1,w2"}},           // the name, trimmed, any case
        {{}, "stockpile", {"Rehandle:r1"}},          // a description alone finds it
        {{"c1"}, "nothing here", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sectionsShape(pickers::materialSections(list, c.streams, QString::fromUtf8(c.query))), c.sections)
            << c.query;
    EXPECT_EQ(pickers::materialNoMatch(QStringLiteral(" shale ")), QStringLiteral("No material matches \"shale\"."));
    EXPECT_EQ(pickers::perLoadText(list[0]), QStringLiteral("14.3 /load"));
}

// The limit is exclusive: a list of eight is shown without a search field, and the ninth material
// brings it in.
TEST(MaterialPicker, SearchOnlyAboveEightMaterials) {
    EXPECT_FALSE(pickers::materialSearchable(0));
    EXPECT_FALSE(pickers::materialSearchable(8));
    EXPECT_TRUE(pickers::materialSearchable(9));
}

// A dialog keeps its wanted size while the window has room, and otherwise shrinks to 48 less than
// the window each way: 500 by 600 gives 452 by 552. A sheet takes a share of the window height,
// cut down to whole pixels: 0.72 of 768 is 552.96, so 552. With 300 as the third argument the
// sheet is held to 860 - 300 = 560, below its usual 739.
TEST(PickerOpeners, DialogBoxesAndSheetHeights) {
    EXPECT_EQ(pickers::dialogBox({1440, 900}, pickers::kPickHeight), QSize(480, 560));
    EXPECT_EQ(pickers::dialogBox({1440, 900}, pickers::kPickThenReadHeight), QSize(480, 620));
    EXPECT_EQ(pickers::dialogBox({500, 600}, pickers::kPickThenReadHeight), QSize(452, 552));
    EXPECT_EQ(pickers::sheetHeight({1024, 768}, pickers::kPickSheet), 552);
    EXPECT_EQ(pickers::sheetHeight({420, 860}, pickers::kPickThenReadSheet), 739);
    EXPECT_EQ(pickers::sheetHeight({420, 860}, pickers::kPickThenReadSheet, 300), 560);
}

// The frame lists the incoming opacity and offset, then the outgoing ones. Going forward the
// incoming step travels from +60 to 0 and the outgoing from 0 to -60; going back flips both signs.
TEST(PickThenReadSwap, ForwardComesInFromTheRightAndBackFromTheLeft) {
    // At the start the incoming step stands 12 % of the width off on its side.
    EXPECT_EQ(pickers::swapFrame(0, 500, true), (pickers::SwapFrame{0, 60, 1, 0}));
    EXPECT_EQ(pickers::swapFrame(0, 500, false), (pickers::SwapFrame{0, -60, 1, 0}));
    EXPECT_EQ(pickers::swapFrame(1, 500, true), (pickers::SwapFrame{1, 0, 0, -60}));
    EXPECT_EQ(pickers::swapFrame(1, 500, false), (pickers::SwapFrame{1, 0, 0, 60}));
    // Halfway the incoming step (ease-out) is further along than the outgoing (ease-in).
    const pickers::SwapFrame half = pickers::swapFrame(0.5, 500, true);
    // At 0.5 a cubic ease-out has reached 1 - 0.5³ = 0.875, which leaves 60 × 0.125 = 7.5 still to
    // travel. The cubic ease-in has reached 0.125, so the outgoing step is still at opacity 0.875
    // and has moved 7.5.
    EXPECT_DOUBLE_EQ(half.inOpacity, 0.875);
    EXPECT_DOUBLE_EQ(half.inOffset, 7.5);
    EXPECT_DOUBLE_EQ(half.outOpacity, 0.875);
    EXPECT_DOUBLE_EQ(half.outOffset, -7.5);
    // Progress beyond 1 is held at the end frame, so a late tick cannot carry the steps past their
    // final places.
    EXPECT_EQ(pickers::swapFrame(2, 500, true), pickers::swapFrame(1, 500, true));
}

TEST(MeterLabels, TheLastReadingIsLabelledByItsHourAndDay) {
    // The labels depend on the local zone, so it is set before the first instant is made. This
    // zone is two hours ahead of UTC with no daylight saving, which fixes the expected texts on
    // whatever computer runs the test.
    test::FixedTz tz("Africa/Johannesburg");
    EXPECT_EQ(pickers::meterLastLabel(Instant::local(2026, 2, 3, 7, 0)), QString::fromUtf8("07:00 – 08:00 · 03 Feb"));
    // A UTC instant reads in local time: 22:00Z on 3 Feb is 00:00 on 4 Feb here.
    EXPECT_EQ(pickers::meterLastLabel(Instant::utc(2026, 2, 3, 22, 0)), QString::fromUtf8("00:00 – 01:00 · 04 Feb"));
    // A reading within an hour is labelled by that hour.
    EXPECT_EQ(pickers::meterLastLabel(Instant::local(2026, 2, 3, 7, 40)), QString::fromUtf8("07:00 – 08:00 · 03 Feb"));
    EXPECT_EQ(pickers::dayLabel(Instant::local(2026, 12, 25, 13, 0)), QStringLiteral("25 Dec"));
    EXPECT_EQ(pickers::blockHint(), QStringLiteral("Where it is loading, e.g. B1"));
}

}  // namespace
}  // namespace qrd
