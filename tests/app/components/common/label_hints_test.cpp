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
