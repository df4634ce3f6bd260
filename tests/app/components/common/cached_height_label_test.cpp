/*
 * Puts a label that remembers its heights and a plain QLabel through the same changes, then counts
 * how often the remembering label really lays its text out. The first test guards against stale
 * heights and the second against needless work: a label that kept old heights after a change would
 * fail the one, and a label that kept none would fail the other.
 */
#include "app/components/common/cached_height_label.h"

#include <QLabel>
#include <functional>
#include <gtest/gtest.h>

namespace qrd {
namespace {

const QString kSentence =
    QStringLiteral("Every load under EX01 is filed against a material; the hours open with the first truck.");

// A label of each kind given the same text and shape.
struct Pair {
    QLabel plain;
    CachedHeightLabel cached;
    void apply(const std::function<void(QLabel&)>& change) {
        change(plain);
        change(cached);
    }
};

// Whatever the label shows, it answers the height Qt's own label answers,
// also after a change of text, font, margins or wrapping between two asks.
TEST(CachedHeightLabel, AnswersWhatQtsLabelAnswersThroughEachChange) {
    struct Step {
        const char* name;
        std::function<void(QLabel&)> change;
    } steps[] = {
        {"plain text, wrapped", [](QLabel& l) { l.setWordWrap(true); l.setText(kSentence); }},
        {"a longer text", [](QLabel& l) { l.setText(kSentence + u' ' + kSentence); }},
        {"a larger font", [](QLabel& l) { QFont f = l.font(); f.setPixelSize(22); l.setFont(f); }},
        {"margins", [](QLabel& l) { l.setContentsMargins(12, 6, 12, 6); }},
        {"a margin and an indent", [](QLabel& l) { l.setMargin(4); l.setIndent(8); }},
        {"rich text", [](QLabel& l) { l.setTextFormat(Qt::RichText); l.setText("<b>161</b> loads · " + kSentence); }},
        {"a style sheet's font", [](QLabel& l) { l.setStyleSheet("QLabel { font-size: 9px; }"); l.ensurePolished(); }},
        {"unwrapped", [](QLabel& l) { l.setWordWrap(false); }},
    };
    // One pair goes through the whole table, so the changes pile up and the heights kept from the
    // step before are there to be wrongly reused.
    Pair p;
    for (const auto& s : steps) {
        p.apply(s.change);
        // 140 comes twice, so that a height asked again after other widths is compared too.
        for (int width : {60, 140, 320, 900, 140}) {
            EXPECT_EQ(p.cached.heightForWidth(width), p.plain.heightForWidth(width)) << s.name << " at " << width;
        }
    }
}

TEST(CachedHeightLabel, LaysItsTextOutOncePerWidthUntilItsTextChanges) {
    CachedHeightLabel label;
    label.setWordWrap(true);
    label.setText(kSentence);
    for (int i = 0; i < 3; ++i) {
        for (int width : {120, 300}) label.heightForWidth(width);
    }
    EXPECT_EQ(label.layouts(), 2) << "once for each width";
    label.setText(kSentence.left(20));
    label.heightForWidth(120);
    EXPECT_EQ(label.layouts(), 3) << "a new text is laid out again";
    // Ten new widths take the count from 3 to 13 and push out the height kept for 120, so asking
    // for 120 again makes 14.
    for (int width = 100; width < 110; ++width) label.heightForWidth(width);
    label.heightForWidth(120);
    EXPECT_EQ(label.layouts(), 14) << "more widths than it keeps: the oldest is asked again";
}

}  // namespace
}  // namespace qrd
