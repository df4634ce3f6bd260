/*
 * Fixes how release note text becomes lines and spans. parse() yields one Line per line of text,
 * with a kind taken from its start and spans that are bold or plain; spansOf() does the splitting
 * at double stars. Markup outside this small set is kept as ordinary text.
 */
#include "app/core/release_note_markup.h"

#include <gtest/gtest.h>

namespace qrd::release_note_markup {
namespace {

TEST(ReleaseNoteMarkup, ReadsEachLineByItsStart) {
    struct Case {
        const char* line;
        LineKind kind;
        const char* text;
    };
    // Blanks after the mark are treated differently by kind. A heading loses all of them, so "##
    // Spaced heading" starts at the S, while a bullet loses just one and "*  two spaces kept"
    // keeps the second.
    const Case cases[] = {
        {"# Title ", LineKind::heading1, "Title"},
        {"##   Spaced heading", LineKind::heading2, "Spaced heading"},
        {"### Small", LineKind::heading3, "Small"},
        {"#### Four", LineKind::paragraph, "#### Four"},
        {"#x", LineKind::paragraph, "#x"},           // no blank after the mark
        {"  - word", LineKind::bullet, "word"},      // leading space goes first
        {"*  two spaces kept", LineKind::bullet, " two spaces kept"},
        {"-no blank", LineKind::paragraph, "-no blank"},
        {"1. numbered", LineKind::paragraph, "1. numbered"},
        {"\tplain words\t ", LineKind::paragraph, "plain words"},
    };
    for (const Case& c : cases) {
        const QList<Line> lines = parse(QString::fromUtf8(c.line));
        // Stops the test on a wrong count, because lines[0] is read next.
        ASSERT_EQ(lines.size(), 1) << c.line;
        EXPECT_EQ(lines[0].kind, c.kind) << c.line;
        EXPECT_EQ(lines[0].plainText(), QString::fromUtf8(c.text)) << c.line;
    }
}

TEST(ReleaseNoteMarkup, AFourLineBodyGivesHeadingGapBoldBulletAndParagraph) {
    const QList<Line> lines =
        parse(QStringLiteral("## Faster capture\n   \n- **Loads** save at once\nPlain words here."));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], (Line{LineKind::heading2, {Span{QStringLiteral("Faster capture"), false}}}));
    // A line of nothing but blanks becomes a gap without spans, not an empty paragraph.
    EXPECT_EQ(lines[1].kind, LineKind::gap);
    EXPECT_TRUE(lines[1].spans.isEmpty());
    // The bullet mark is cut off before bold is read, and the blank after the closing stars stays
    // with the plain span.
    EXPECT_EQ(lines[2], (Line{LineKind::bullet,
                              {Span{QStringLiteral("Loads"), true}, Span{QStringLiteral(" save at once"), false}}}));
    EXPECT_EQ(lines[3], (Line{LineKind::paragraph, {Span{QStringLiteral("Plain words here."), false}}}));
}

TEST(ReleaseNoteMarkup, DoubleStarsToggleBoldAndAnOddOneRunsToTheEnd) {
    // The third pair of stars switches bold on again and nothing closes it, so "d" is bold up to
    // the end.
    EXPECT_EQ(spansOf(QStringLiteral("a **b** c **d")),
              (QList<Span>{{QStringLiteral("a "), false},
                           {QStringLiteral("b"), true},
                           {QStringLiteral(" c "), false},
                           {QStringLiteral("d"), true}}));
    // Stars at both edges leave no empty spans around the bold one.
    EXPECT_EQ(spansOf(QStringLiteral("**all bold**")), (QList<Span>{{QStringLiteral("all bold"), true}}));
    EXPECT_EQ(spansOf(QStringLiteral("x *y* `z` [l](u)")),
              (QList<Span>{{QStringLiteral("x *y* `z` [l](u)"), false}}));
}

TEST(ReleaseNoteMarkup, LineBreaksOfAnyEndingAndEmptyBodies) {
    // Empty text still gives one line, a gap, rather than an empty list.
    EXPECT_EQ(parse(QString()).size(), 1);
    EXPECT_EQ(parse(QString())[0].kind, LineKind::gap);
    const QList<Line> lines = parse(QStringLiteral("# A\r\nb\r\n"));
    // The final break opens a third, empty line, which becomes a gap. No carriage return may
    // remain in "A" or "b".
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].plainText(), QStringLiteral("A"));
    EXPECT_EQ(lines[1].plainText(), QStringLiteral("b"));
    EXPECT_EQ(lines[2].kind, LineKind::gap);
}

}  // namespace
}  // namespace qrd::release_note_markup
