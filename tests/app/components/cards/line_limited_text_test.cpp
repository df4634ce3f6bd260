#include "app/components/cards/line_limited_text.h"

#include <QFont>
#include <functional>
#include <gtest/gtest.h>

namespace qrd {
namespace {

const QString kSentence =
    QStringLiteral("Every load under EX01 is filed against a material; the hours open with the first truck.");

// A text that has been asked at many widths shows the same lines and height
// as one made afresh with the same text and font, through each change.
TEST(LineLimitedText, ShowsWhatAFreshOneShowsThroughEachChange) {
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
        for (int width : {60, 140, 320, 900}) asked.shownLines(width);
        s.change(asked);
        LineLimitedText fresh(asked.text(), 2);
        fresh.setFont(asked.font());
        EXPECT_EQ(asked.naturalWidth(), fresh.naturalWidth()) << s.name;
        for (int width : {60, 140, 320, 900, 140}) {
            EXPECT_EQ(asked.shownLines(width), fresh.shownLines(width)) << s.name << " at " << width;
            EXPECT_EQ(asked.heightForWidth(width), fresh.heightForWidth(width)) << s.name << " at " << width;
        }
    }
}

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

}  // namespace
}  // namespace qrd
