// The grouping of material rows into streams: one stream per name across
// the sites, ordered by sort order and then by key, and what each stream
// derives from its rows.
#include "app/modules/materials/materials_controller.h"

#include <gtest/gtest.h>

namespace qrd::test::material_streams_test {
namespace {

// The defaults make rows that tie on factor, order, activity and kind, so a case spells out only
// what it is about. The site is optional: std::nullopt gives a row that belongs to no site.
Material row(const QString& id, const QString& name, std::optional<QString> site, double factor = 14,
             qint64 order = 1, bool active = true, MaterialKind kind = MaterialKind::coal) {
    Material m;
    m.id = id;
    m.orgId = QStringLiteral("org-1");
    m.siteId = std::move(site);
    m.name = name;
    m.kind = kind;
    m.defaultFactor = factor;
    m.sortOrder = order;
    m.active = active;
    return m;
}

// Puts a stream's display name and its row count in one string, so a single list comparison checks
// naming, grouping and order together. Two rows spelled "2#L" and " 2#l " come out as "2#L/2".
QStringList namesOf(const QList<MaterialStream>& streams) {
    QStringList out;
    for (const auto& s : streams) out << s.name() + QLatin1Char('/') + QString::number(s.materials.size());
    return out;
}

TEST(MaterialStreams, GroupAndOrderByNameKeySortOrderAndCharacterCode) {
    struct Case {
        const char* name;
        QList<Material> rows;
        QStringList streams;  // name/number of rows, in order
    };
    // In the smallest-order case, Early holds orders 5 and 1, so it counts as 1 and precedes Late
    // with 2, though its first row says 5. In the key case the compared keys are lower case: '2'
    // is 0x32, '_' is 0x5F and 'a' is 0x61. Comparing the names as typed would put "A" (0x41)
    // before "_x".
    const Case cases[] = {
        {"nothing", {}, {}},
        {"two spellings of one name at two sites",
         {row("a", "2#L", "n"), row("b", " 2#l ", "s")}, {"2#L/2"}},
        {"the first row in the list names the stream",
         {row("b", " 2#l ", "s"), row("a", "2#L", "n")}, {" 2#l /2"}},
        {"by sort order, whatever the list order",
         {row("a", "Waste", "n", 14, 3), row("b", "Coal", "n", 14, 1), row("c", "Mid", "n", 14, 2)},
         {"Coal/1", "Mid/1", "Waste/1"}},
        {"a stream's order is its smallest",
         {row("a", "Late", "n", 14, 2), row("b", "Early", "n", 14, 5), row("c", "early", "s", 14, 1)},
         {"Early/2", "Late/1"}},
        {"equal orders by key, code by code: a digit, the underscore, then letters",
         {row("a", "b", "n"), row("b", "A", "n"), row("c", "2#L", "n"), row("d", "_x", "n")},
         {"2#L/1", "_x/1", "A/1", "b/1"}},
        {"a row without a site joins its name's stream",
         {row("a", "Rehandle", "n"), row("b", "REHANDLE", std::nullopt)}, {"Rehandle/2"}},
        {"rows that differ in kind, factor and activity still form one stream",
         {row("a", "Mix", "n", 14, 1, true, MaterialKind::coal), row("b", "mix", "s", 9, 4, false, MaterialKind::waste)},
         {"Mix/2"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(namesOf(materials_controller::materialStreams(k.rows)), k.streams);
    }
}

TEST(MaterialStreams, AStreamDerivesItsFiguresFromItsRows) {
    struct Case {
        const char* name;
        QList<Material> rows;
        std::optional<double> factor;
        std::optional<QString> description;
        bool active;
        MaterialKind kind;
    };
    // Takes the row by value and returns the changed copy, which lets a description be set inside
    // a case's list. The row helper has no parameter for it.
    auto described = [](Material m, std::optional<QString> d) {
        m.description = std::move(d);
        return m;
    };
    // A factor exists only where the rows agree: 14, 14 and 12 give none, not an average or the
    // first. The description skips rows without one, so the second row's "2 Seam Lower" wins over
    // the third's "Other". Kind comes from the first row alone, while one active row is enough to
    // make the stream active.
    const Case cases[] = {
        {"14 at every site", {row("a", "X", "n", 14), row("b", "x", "s", 14), row("c", "X", "w", 14)}, 14.0,
         std::nullopt, true, MaterialKind::coal},
        {"14, 14 and 12 differ by site", {row("a", "X", "n", 14), row("b", "x", "s", 14), row("c", "X", "w", 12)},
         std::nullopt, std::nullopt, true, MaterialKind::coal},
        {"the first full name that is set",
         {row("a", "X", "n"), described(row("b", "X", "s"), "2 Seam Lower"), described(row("c", "X", "w"), "Other")},
         14.0, QStringLiteral("2 Seam Lower"), true, MaterialKind::coal},
        {"active when any row is", {row("a", "X", "n", 14, 1, false), row("b", "X", "s", 14, 1, true)}, 14.0,
         std::nullopt, true, MaterialKind::coal},
        {"switched off everywhere", {row("a", "X", "n", 14, 1, false), row("b", "X", "s", 14, 1, false)}, 14.0,
         std::nullopt, false, MaterialKind::coal},
        {"the first row's kind",
         {row("a", "X", "n", 14, 1, true, MaterialKind::rehandle), row("b", "X", "s", 14, 1, true, MaterialKind::coal)},
         14.0, std::nullopt, true, MaterialKind::rehandle},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QList<MaterialStream> streams = materials_controller::materialStreams(k.rows);
        // Fatal, because first() below needs a non-empty list. A count of 2 would mean "X" and "x"
        // were not taken as one name.
        ASSERT_EQ(streams.size(), 1);
        const MaterialStream& s = streams.first();
        EXPECT_EQ(s.factor(), k.factor);
        EXPECT_EQ(s.description(), k.description);
        EXPECT_EQ(s.active(), k.active);
        EXPECT_EQ(s.kind(), k.kind);
        // The rows of a case differ at most in letter case, so the key of the first one is the key
        // of them all.
        EXPECT_EQ(s.key(), MaterialStream::keyOf(k.rows.first().name));
    }
    // Outer spaces and the tab are dropped and the letters lowered, while the spaces between the
    // words stay.
    EXPECT_EQ(MaterialStream::keyOf(QStringLiteral("  Seam 2 COAL \t")), QStringLiteral("seam 2 coal"));
}

}  // namespace
}  // namespace qrd::test::material_streams_test
