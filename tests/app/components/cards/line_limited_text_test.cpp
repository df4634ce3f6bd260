/*
 * Checks that a text capped to a number of lines shows the right lines, height and size hint
 * however often it was asked before, and that it does not repeat layout work. Lines are kept at
 * two levels: a widget holds its own for each width, and widgets with the same words, font and cap
 * share theirs. layouts() counts how often one widget needed lines it did not hold, and passes()
 * counts the layouts really made across widgets. Tests that count passes call forgetShared()
 * first, because lines left by earlier texts would hide a layout.
 */
#include "app/components/cards/line_limited_text.h"

#include <QFont>
#include <QFontMetrics>
#include <functional>
#include <gtest/gtest.h>

namespace qrd {
namespace {

// Long enough to need several lines at the narrow widths used below, so that wrapping and the cap
// come into play.
const QString kSentence =
    QStringLiteral("Every load under EX01 is filed against a material; the hours open with the first truck.");

// A text that has been asked at many widths shows the same lines and height
// as one made afresh with the same text and font, through each change.
TEST(LineLimitedText, ShowsWhatAFreshOneShowsThroughEachChange) {
    // The changes build on each other: one widget goes through them all, so the larger font is
    // still in force for the short and the empty text.
    struct Step {
        const char* name;
        std::function<void(LineLimitedText&)> change;
    } steps[] = {
        {"the first text", [](LineLimitedText&) {}},
        {"a longer text", [](LineLimitedText& t) { t.setText(kSentence + u' ' + kSentence); }},
        {"a larger font", [](LineLimitedText& t) { QFont f = t.font(); f.setPixelSize(22); t.setFont(f); }},
        {"a short text", [](LineLimitedText& t) { t.setText(QStringLiteral("EX01")); }},
        {"no text", [](LineLimitedText& t) { t.setText(QString()); }},
    };
    LineLimitedText asked(kSentence, 2);
    for (const auto& s : steps) {
        // Asking before the change fills the widget with lines of the old text and font. If any of
        // them survived the change, the comparison with the fresh widget would show it.
        for (int width : {60, 140, 320, 900}) asked.shownLines(width);
        s.change(asked);
        LineLimitedText fresh(asked.text(), 2);
        fresh.setFont(asked.font());
        EXPECT_EQ(asked.naturalWidth(), fresh.naturalWidth()) << s.name;
        // 140 comes round a second time after wider widths, so returning to an earlier width is
        // tested as well.
        for (int width : {60, 140, 320, 900, 140}) {
            EXPECT_EQ(asked.shownLines(width), fresh.shownLines(width)) << s.name << " at " << width;
            EXPECT_EQ(asked.heightForWidth(width), fresh.heightForWidth(width)) << s.name << " at " << width;
        }
    }
}

// Its size hint stands for what it shows at the hint's width, without
// laying the text out there: one line for a text of one paragraph at its
// natural width, its lines at the cap of a longer one, after each change.
TEST(LineLimitedText, ItsSizeHintIsTheHeightItShowsAtTheHintsWidth) {
    const QString texts[] = {QString(), QStringLiteral("EX01"), QStringLiteral("captured, not approved or closed"),
                             kSentence, kSentence + u' ' + kSentence, QStringLiteral("first\nsecond line")};
    for (const QString& text : texts) {
        for (int lines : {1, 2, 3}) {
            for (int pixels : {11, 13, 22}) {
                SCOPED_TRACE(text.toStdString() + " in " + std::to_string(lines) + " lines at " +
                             std::to_string(pixels) + " px");
                // The older text is asked for its hint first, so a hint kept from it would be
                // caught after the font and the text have changed.
                LineLimitedText shown(QStringLiteral("an older text that was asked first"), lines);
                shown.sizeHint();
                QFont f = shown.font();
                f.setPixelSize(pixels);
                shown.setFont(f);
                shown.setText(text);
                const QSize hint = shown.sizeHint();
                LineLimitedText fresh(text, lines);
                fresh.setFont(f);
                // The hint of an empty text may have no width, so the width asked for is at least
                // 1.
                EXPECT_EQ(hint.height(), fresh.heightForWidth(std::max(1, hint.width())));
                // A text with no lines still takes the height of one, hence the lower bound of 1
                // on the number of lines.
                EXPECT_EQ(hint.height(), int(std::max<qsizetype>(1, fresh.shownLines(std::max(1, hint.width())).size())) *
                                             QFontMetrics(f).lineSpacing());
            }
        }
    }
}

// Twelve questions, three rounds of two widths with two calls each, may cost just two layouts:
// heightForWidth and shownLines draw on the same lines. The count then runs on, to 3 for a new
// text and 4 for a new font, while setting an equal text adds nothing.
TEST(LineLimitedText, LaysItsTextOutOncePerWidthUntilItsTextOrFontChanges) {
    LineLimitedText text(kSentence, 2);
    for (int i = 0; i < 3; ++i) {
        for (int width : {120, 300}) {
            text.heightForWidth(width);
            text.shownLines(width);
        }
    }
    EXPECT_EQ(text.layouts(), 2) << "once for each width";
    text.setText(kSentence);
    text.shownLines(120);
    EXPECT_EQ(text.layouts(), 2) << "the same text keeps its lines";
    text.setText(kSentence.left(20));
    text.shownLines(120);
    EXPECT_EQ(text.layouts(), 3) << "a new text is laid out again";
    QFont f = text.font();
    f.setPixelSize(20);
    text.setFont(f);
    text.shownLines(120);
    EXPECT_EQ(text.layouts(), 4) << "a new font is laid out again";
}

TEST(LineLimitedText, TextsOfTheSameWordsFontAndLinesShareTheirLinesAtAWidth) {
    const QString words = QStringLiteral("Shared lines: machines with no reading of any kind, and more words");
    // The shared lines outlive the widgets that asked for them, so the store is emptied before the
    // first text fills it.
    LineLimitedText::forgetShared();
    LineLimitedText first(words, 2);
    const QStringList lines = first.shownLines(137);
    // The sharing case compares the total with this number, which holds because it comes first in
    // the table. Placed after a case that lays out again, it would fail.
    const int laid = LineLimitedText::passes();
    struct Case {
        const char* what;
        QString text;
        int lines;
        int pixelSize;  // 0: the default font
        int width;
        bool laidOutAgain;
    } cases[] = {
        {"the same words, font, lines and width", words, 2, 0, 137, false},
        {"another width", words, 2, 0, 151, true},
        {"other words", words.left(30), 2, 0, 137, true},
        {"another count of lines", words, 1, 0, 137, true},
        {"another font", words, 2, 23, 137, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        LineLimitedText other(k.text, k.lines);
        if (k.pixelSize > 0) {
            QFont f = other.font();
            f.setPixelSize(k.pixelSize);
            other.setFont(f);
        }
        // The count is taken after the font is set and right before the question, so the
        // difference belongs to this one call.
        const int before = LineLimitedText::passes();
        const QStringList shown = other.shownLines(k.width);
        EXPECT_EQ(LineLimitedText::passes() - before, k.laidOutAgain ? 1 : 0);
        // This count goes up even when the shared store supplies the lines, while passes() does
        // not; that is how the two counters differ.
        EXPECT_EQ(other.layouts(), 1) << "it asked once for lines it did not hold";
        if (!k.laidOutAgain) {
            EXPECT_EQ(shown, lines);
            EXPECT_EQ(LineLimitedText::passes(), laid);
        }
        EXPECT_FALSE(shown.isEmpty());
        EXPECT_LE(shown.size(), k.lines);
    }
}

// A text shows at each width what a full layout shows there, at the widths
// about its natural one too (a line takes its last glyph's overhang), and is
// not laid out where it plainly fits on one line.
TEST(LineLimitedText, ATextThatFitsShowsWhatItsFullLayoutShows) {
    const QString texts[] = {QStringLiteral("EX01"), QStringLiteral("  nothing last week "),
                             QStringLiteral("+4% on the same days last week"), kSentence};
    for (const QString& text : texts) {
        for (int lines : {1, 2}) {
            LineLimitedText shown(text, lines);
            const int natural = shown.naturalWidth();
            // The widths lie just below, at and just above the natural one, where a rounding error
            // would wrap or cut the text, and one lies clearly beyond it.
            for (int width : {natural - 8, natural - 1, natural, natural + 1, natural + 40}) {
                SCOPED_TRACE(text.toStdString() + " in " + std::to_string(lines) + " lines at " + std::to_string(width));
                // Emptied for every width, or the lines could come from an earlier round and no
                // shortcut would be tested.
                LineLimitedText::forgetShared();
                LineLimitedText fresh(text, lines);
                const int before = LineLimitedText::passes();
                // laidOut always makes the full layout and counts as a pass itself, so it serves
                // as the reference for the lines.
                EXPECT_EQ(fresh.shownLines(width), LineLimitedText::laidOut(text, fresh.font(), lines, width));
                // The saving is demanded only well clear of the natural width. Closer to it the
                // last glyph's overhang can decide, so a full layout is allowed there.
                if (width > natural + 20) {
                    EXPECT_EQ(LineLimitedText::passes() - before, 1)
                        << "not laid out where it fits (the one layout is the one it is compared with)";
                }
            }
        }
    }
}

// Texts of the same words, font and cap share their lines: the second is
// not laid out again; another cap or font is.
TEST(LineLimitedText, TextsOfTheSameWordsFontAndCapShareTheirLines) {
    LineLimitedText::forgetShared();
    LineLimitedText first(kSentence, 2);
    // Every count below is measured from here and adds up: 2 for the two widths, still 2 after the
    // second text, then 3, 4 and 5 for another cap, another font and other words.
    const int before = LineLimitedText::passes();
    const QStringList narrow = first.shownLines(120), wide = first.shownLines(300);
    EXPECT_EQ(LineLimitedText::passes() - before, 2);
    LineLimitedText second(kSentence, 2);
    EXPECT_EQ(second.shownLines(120), narrow);
    EXPECT_EQ(second.shownLines(300), wide);
    // The height follows from lines already at hand, so this comparison must not add a pass
    // either.
    EXPECT_EQ(second.heightForWidth(120), first.heightForWidth(120));
    EXPECT_EQ(LineLimitedText::passes() - before, 2) << "the same words, font and cap";
    LineLimitedText capped(kSentence, 3);
    capped.shownLines(120);
    EXPECT_EQ(LineLimitedText::passes() - before, 3) << "another cap";
    LineLimitedText larger(kSentence, 2);
    QFont f = larger.font();
    f.setPixelSize(22);
    larger.setFont(f);
    larger.shownLines(120);
    EXPECT_EQ(LineLimitedText::passes() - before, 4) << "another font";
    // The second text had taken over shared lines; once its words change it must leave them and
    // have its own laid out.
    second.setText(kSentence.left(30));
    second.shownLines(120);
    EXPECT_EQ(LineLimitedText::passes() - before, 5) << "other words";
}

}  // namespace
}  // namespace qrd
