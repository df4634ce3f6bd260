#include "app/components/common/label_hints.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

#include "app/components/common/cached_height_label.h"
#include "app/components/common/status_pill.h"
#include "app/theme/app_theme.h"

namespace qrd {
namespace {

const QString kSentence =
    QStringLiteral("No class figure for ADT coal at NPIT. Record one under Fleet before the shift's first load.");

struct Change {
    const char* name;
    std::function<void(QLabel&)> change;
};

// The changes a label's hints follow, one after the other.
const Change kChanges[] = {
    {"a text", [](QLabel& l) { l.setText(QStringLiteral("FLEET NUMBER")); }},
    {"a longer text", [](QLabel& l) { l.setText(QStringLiteral("TANK CAPACITY (LITRES)")); }},
    {"a larger font", [](QLabel& l) { QFont f = l.font(); f.setPixelSize(22); l.setFont(f); }},
    {"a heavier font", [](QLabel& l) { QFont f = l.font(); f.setWeight(QFont::Bold); l.setFont(f); }},
    {"margins", [](QLabel& l) { l.setContentsMargins(12, 6, 12, 6); }},
    {"a margin and an indent", [](QLabel& l) { l.setMargin(4); l.setIndent(8); }},
    {"a frame", [](QLabel& l) { l.setFrameShape(QFrame::Box); l.setLineWidth(2); }},
    {"a sentence, wrapped", [](QLabel& l) { l.setWordWrap(true); l.setText(kSentence); }},
    {"a narrower most width", [](QLabel& l) { l.setMaximumWidth(240); }},
    {"rich text", [](QLabel& l) { l.setTextFormat(Qt::RichText); l.setText("<b>20</b> BCM a load · " + kSentence); }},
};

// A shared hint is what Qt's own label works out for the same shape, after
// each change, for the label changed and for a second label made in that
// shape afterwards (which finds it in the table).
TEST(LabelHints, AnElidedAndACachedLabelAnswerWhatQtsLabelAnswersThroughEachChange) {
    label_hints::forget();
    QLabel plain;
    ElidedLabel elided(QString{});
    CachedHeightLabel cached;
    for (const Change& c : kChanges) {
        for (QLabel* l : {&plain, static_cast<QLabel*>(&elided), static_cast<QLabel*>(&cached)}) c.change(*l);
        EXPECT_EQ(elided.sizeHint(), plain.sizeHint()) << c.name;
        EXPECT_EQ(elided.minimumSizeHint(), QSize(0, plain.minimumSizeHint().height())) << c.name;
        EXPECT_EQ(cached.sizeHint(), plain.sizeHint()) << c.name;
        EXPECT_EQ(cached.minimumSizeHint(), plain.minimumSizeHint()) << c.name;
        for (int width : {60, 140, 320}) EXPECT_EQ(cached.heightForWidth(width), plain.heightForWidth(width)) << c.name;
        CachedHeightLabel again;
        for (const Change& d : kChanges) {
            d.change(again);
            if (&d == &c) break;
        }
        EXPECT_EQ(again.sizeHint(), plain.sizeHint()) << c.name << ", a second label";
        EXPECT_EQ(again.heightForWidth(140), plain.heightForWidth(140)) << c.name << ", a second label";
    }
    EXPECT_GT(label_hints::known(), 0);
}

// A label measured here, laying its text out at fewer widths, comes to what
// Qt's own label works out by laying it out at every width, for each text,
// font, wrapping, alignment, margin, frame and width bound of the table, at
// the hints and at each width a layout asks a height at (about the width
// where the text just fits on one line too).
TEST(LabelHints, FewerLayoutsOfTheTextGiveQtsOwnSizesAtEveryWidth) {
    const AppThemeData& t = AppTheme::shared(Brightness::light);
    const QFont fonts[] = {t.textTheme.bodyMedium.font(), t.textTheme.titleLarge.font(), t.text.detail.font(),
                           t.text.sectionLabel.font(), QFont()};
    const QString texts[] = {
        QStringLiteral("Fleet number"),
        QStringLiteral("TANK CAPACITY (LITRES)"),
        kSentence,
        QStringLiteral("Just for Sun 20 Dec \u00b7 22 BCM a load. It beats the standing figure today and expires on "
                       "its own."),
        QStringLiteral("A-word-far-too-long-to-break-anywhere-but-where-its-hyphens-stand-in-the-line"),
        QStringLiteral("Ends with spaces   "),
        QStringLiteral("   Starts with spaces and then goes on for a while so that it wraps"),
        QStringLiteral("a"),
        QStringLiteral("1 284,5 m\u00b3 \u2014 what\u2019s left\u2026"),
        QStringLiteral("Tom & Jerry's haul: 0.9 (x2) 100%"),
        // A line separator breaks the line however wide the label stands.
        QStringLiteral("Two lines\u2028by a separator"),
    };
    struct Setup {
        const char* name;
        bool wrap;
        std::function<void(QLabel&)> apply;
    };
    const Setup setups[] = {
        {"one line", false, [](QLabel&) {}},
        {"wrapped", true, [](QLabel&) {}},
        {"wrapped, right and bottom", true, [](QLabel& l) { l.setAlignment(Qt::AlignRight | Qt::AlignBottom); }},
        {"one line, centred", false, [](QLabel& l) { l.setAlignment(Qt::AlignCenter); }},
        {"wrapped, centred", true, [](QLabel& l) { l.setAlignment(Qt::AlignCenter); }},
        {"wrapped, margins, margin and indent", true,
         [](QLabel& l) {
             l.setContentsMargins(12, 6, 10, 4);
             l.setMargin(3);
             l.setIndent(7);
         }},
        {"one line, framed", false,
         [](QLabel& l) {
             l.setFrameShape(QFrame::Box);
             l.setLineWidth(2);
         }},
        {"wrapped, framed, top aligned", true,
         [](QLabel& l) {
             l.setFrameShape(QFrame::Box);
             l.setAlignment(Qt::AlignTop | Qt::AlignLeft);
         }},
        {"wrapped, at most 240 wide", true, [](QLabel& l) { l.setMaximumWidth(240); }},
        {"wrapped, at least 90 wide", true, [](QLabel& l) { l.setMinimumWidth(90); }},
    };
    for (const QFont& font : fonts) {
        for (const QString& text : texts) {
            for (const Setup& setup : setups) {
                label_hints::forget();
                QLabel plain;
                CachedHeightLabel cached;
                for (QLabel* l : {&plain, static_cast<QLabel*>(&cached)}) {
                    l->setTextFormat(Qt::PlainText);
                    l->setFont(font);
                    l->setWordWrap(setup.wrap);
                    setup.apply(*l);
                    l->setText(text);
                }
                const std::string what = text.toStdString() + " / " + setup.name + " / " + font.toString().toStdString();
                EXPECT_EQ(cached.sizeHint(), plain.sizeHint()) << what;
                EXPECT_EQ(cached.minimumSizeHint(), plain.minimumSizeHint()) << what;
                if (!setup.wrap) continue;
                // About the widths where the text just fits on one line too.
                const int line = QFontMetrics(font).horizontalAdvance(text) + plain.sizeHint().width() -
                                 plain.contentsRect().width();
                for (int width : {0, 1, 45, 140, 233, 320, 700, line - 2, line - 1, line, line + 1}) {
                    if (width < 0) continue;
                    EXPECT_EQ(cached.heightForWidth(width), plain.heightForWidth(width)) << what << " at " << width;
                }
            }
        }
    }
}

// A theme switch keeps the words' sizes, and a larger text scale under a
// theme root gives the labels under it their new sizes at once: no label
// keeps a size of its shape before.
TEST(LabelHints, ALabelUnderAScaledRootTakesItsNewSizeAfterAThemeSwitch) {
    label_hints::forget();
    QWidget root;
    AppTheme::applyTo(&root, Brightness::light);
    auto* column = new QVBoxLayout(&root);
    auto* elided = new ElidedLabel(QStringLiteral("OPERATING STATUS"));
    auto* cached = new CachedHeightLabel(kSentence);
    cached->setWordWrap(true);
    const TextStyle style = AppTheme::shared(Brightness::light).text.fieldLabel;
    AppTheme::styleText(elided, style, AppTheme::shared(Brightness::light).scheme.onSurfaceVariant);
    column->addWidget(elided);
    column->addWidget(cached);
    root.show();
    QApplication::processEvents();
    const QSize before = elided->sizeHint();
    const int tallBefore = cached->heightForWidth(200);

    AppTheme::applyTo(&root, Brightness::dark);
    QApplication::processEvents();
    EXPECT_EQ(elided->sizeHint(), before) << "a switch of colours keeps the size";

    AppTheme::setTextScale(&root, 1.3);
    QApplication::processEvents();
    QLabel plain(elided->text());
    plain.setFont(elided->font());
    EXPECT_EQ(elided->sizeHint(), plain.sizeHint());
    EXPECT_GT(elided->sizeHint().width(), before.width());
    EXPECT_GT(cached->heightForWidth(200), tallBefore);
}

}  // namespace
}  // namespace qrd
