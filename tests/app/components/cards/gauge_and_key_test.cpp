// The achievement gauge and the chart key: the gauge's value (quantised, made
// by field name only), its bands, colours, clamping and marker, painted by
// hand in a box 16 high; the chart key's three swatches.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <cmath>
#include <limits>

#include "app/components/cards/achievement_gauge.h"
#include "app/components/cards/chart_key.h"
#include "app/theme/painting.h"
#include "support/themed_window.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// Three reals in a row no longer make a gauge value: its fields go by name.
template <class... A>
concept MadeInARow = requires(A... a) { GaugeValue{a...}; };
// These are checked at compile time: if positional braces were ever accepted again, the file would
// stop building. The concept covers braces, where swapped value, marker and max would otherwise go
// unnoticed.
static_assert(!MadeInARow<double, double, double>);
static_assert(!MadeInARow<double>);
// Parentheses need their own check, since C++20 also lets an aggregate be made from a
// parenthesised list.
static_assert(!std::is_constructible_v<GaugeValue, double, double, double>);

// Halves round away from zero, so 0.25 becomes 0.3 and -0.25 becomes -0.3. NaN and both infinities
// become 0, which keeps them out of the later divisions and comparisons.
TEST(GaugeValue, FieldsAreQuantisedToOneDecimalWhenMade) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double in, out;
    } cases[] = {{97.46, 97.5}, {97.44, 97.4}, {nan, 0}, {inf, 0}, {-inf, 0}, {-0.25, -0.3}, {0.25, 0.3}, {120, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_DOUBLE_EQ(GaugeValue::quantise(c.in), c.out);
        // The field has to go through the same rounding as the static function, with no call
        // needed from whoever makes the value.
        EXPECT_DOUBLE_EQ(GaugeValue{.value = c.in}.value.get(), c.out);
    }
    const GaugeValue v{.value = 97.46, .marker = 100};
    EXPECT_DOUBLE_EQ(v.value.get(), 97.5);
    ASSERT_TRUE(v.marker);
    EXPECT_DOUBLE_EQ(v.marker->get(), 100);
    EXPECT_DOUBLE_EQ(v.max.get(), 120) << "the default scale";
    EXPECT_EQ(v.toString(), "GaugeValue(97.5 of 120, marker 100)");
    EXPECT_EQ(GaugeValue{.value = nan}.toString(), "GaugeValue(0 of 120, marker null)");
    // Equality sees the rounded fields: 97.49 and 100.04 become 97.5 and 100.0, the same as v. A
    // missing marker is still a difference, and the hash must agree with the equality.
    EXPECT_EQ(v, (GaugeValue{.value = 97.49, .marker = 100.04}));
    EXPECT_NE(v, (GaugeValue{.value = 97.5}));
    EXPECT_EQ(qHash(v), qHash(GaugeValue{.value = 97.5, .marker = 100}));
}

// The tally clerk's hour gauge: the hour's BCM is the figure, the target for
// the time reached so far the marker, the hour's target the top of the scale.
TEST(GaugeValue, TheHourGaugeDrawsTheHoursBcmWithTheProRataTargetAsItsMarker) {
    // The value rounds from 212.46 to 212.5 and the marker from 168.75 to 168.8, so the fractions
    // expected below are taken from the rounded figures.
    const double hourBcm = 212.46, proRata = 168.75, target = 225;
    const GaugeValue hour{.value = hourBcm, .marker = proRata, .max = target};
    EXPECT_DOUBLE_EQ(hour.value.get(), 212.5);
    EXPECT_DOUBLE_EQ(hour.marker->get(), 168.8);
    EXPECT_DOUBLE_EQ(hour.max.get(), 225);
    // The bands are set by the pro-rata target while the scale ends at the hour's full target.
    // 212.5 is past 168.75 and so on plan, although the bar fills only about 0.944 of the scale
    // and has not reached 225.
    const GaugeRanges r = GaugeRanges::ofTarget(proRata);
    EXPECT_EQ(gauge::bandOf(hour, r), GaugeBand::onPlan) << "ahead of the pro-rata target";
    const gauge::Geometry g = gauge::geometryOf(hour, r);
    EXPECT_NEAR(g.value, 212.5 / 225, 1e-9);
    EXPECT_NEAR(*g.marker, 168.8 / 225, 1e-9);
}

// With the percent ranges a value below 90 is behind, from 90 it is close and from 100 on plan;
// each edge belongs to the band above it. The band is judged on the value while the drawing is
// clamped to 0 to 1: 150 of 120 would be 1.25 and is drawn as 1, and -5 is drawn as 0.
TEST(AchievementGaugeRules, BandsClampingMarkerAndScale) {
    const GaugeRanges pct = GaugeRanges::percent();
    struct Case {
        const char* name;
        GaugeValue v;
        GaugeBand band;
        double bar;
        std::optional<double> marker;
    } cases[] = {
        {"just behind", {.value = 89.9, .marker = 100}, GaugeBand::behind, 89.9 / 120, 100.0 / 120},
        {"at the lower edge", {.value = 90, .marker = 100}, GaugeBand::close, 90.0 / 120, 100.0 / 120},
        {"at the upper edge", {.value = 100}, GaugeBand::onPlan, 100.0 / 120, std::nullopt},
        {"above the top: a full bar, on plan", {.value = 150, .marker = 100}, GaugeBand::onPlan, 1, 100.0 / 120},
        {"negative: no bar, behind", {.value = -5}, GaugeBand::behind, 0, std::nullopt},
        {"a marker beyond the top stands at the top", {.value = 50, .marker = 200}, GaugeBand::behind, 50.0 / 120, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gauge::bandOf(c.v, pct), c.band);
        const gauge::Geometry g = gauge::geometryOf(c.v, pct);
        EXPECT_NEAR(g.value, c.bar, 1e-9);
        // Whether there is a marker is compared first, so that the dereference below is reached
        // with a marker expected.
        EXPECT_EQ(g.marker.has_value(), c.marker.has_value());
        if (c.marker) {
            EXPECT_NEAR(*g.marker, *c.marker, 1e-9);
        }
        // The band edges depend on the ranges and the top of the scale, not on the value, so they
        // are the same for every case: 90 / 120 and 100 / 120.
        EXPECT_NEAR(g.lower, 0.75, 1e-9);
        EXPECT_NEAR(g.upper, 100.0 / 120, 1e-9);
    }
    // A max of 0 gives a scale of 0 to 1.
    const GaugeValue zero{.value = 0.5, .max = 0};
    // Dividing by a max of 0 would give no usable fraction. With a top of 1 the value 0.5 stays
    // 0.5 and the ranges 0.9 and 1 keep their places.
    EXPECT_DOUBLE_EQ(gauge::scaleTop(zero), 1);
    const gauge::Geometry g = gauge::geometryOf(zero, {0.9, 1});
    EXPECT_NEAR(g.value, 0.5, 1e-9);
    EXPECT_NEAR(g.lower, 0.9, 1e-9);
    EXPECT_EQ(gauge::bandOf(zero, {0.9, 1}), GaugeBand::behind);
}

// Blends one colour over another by hand, channel by channel. At 0.18 the result is 18 % ink and
// 82 % of what lies under it, which is what a band should look like on the window.
QColor over(const QColor& ink, double alpha, const QColor& under) {
    return QColor::fromRgbF(ink.redF() * alpha + under.redF() * (1 - alpha),
                            ink.greenF() * alpha + under.greenF() * (1 - alpha),
                            ink.blueF() * alpha + under.blueF() * (1 - alpha));
}

// A difference of 3 per channel is allowed, because blending in floating point and painting in
// 8-bit channels can round differently.
void expectNear(const QColor& got, const QColor& want, const char* what) {
    EXPECT_LE(std::abs(got.red() - want.red()), 3) << what << " " << got.name().toStdString() << " " << want.name().toStdString();
    EXPECT_LE(std::abs(got.green() - want.green()), 3) << what << " " << got.name().toStdString() << " " << want.name().toStdString();
    EXPECT_LE(std::abs(got.blue() - want.blue()), 3) << what << " " << got.name().toStdString() << " " << want.name().toStdString();
}

// The grab: the bar in its standing colour, the three bands behind it in
// theirs at 18 %, the marker in the on-surface colour, light and dark.
TEST(AchievementGaugeTest, PaintsTheThreeBandColoursTheStandingBarAndTheMarker) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        ThemedWindow w({500, 200}, b);
        const auto& s = AppThemeContext::scheme(&w.window);
        const auto& c = AppThemeContext::appColors(&w.window);
        struct Shown {
            double value;
            QColor bar;
        } shown[] = {{80, s.error}, {95, c.warn}, {110, c.good}};
        int y = 10;
        for (const Shown& one : shown) {
            auto* g = new AchievementGauge({.value = GaugeValue{.value = one.value, .marker = 100}}, &w.window);
            g->setGeometry(10, y, 480, AchievementGauge::kHeight);
            g->show();
            y += 30;
            // Pending show and layout events are handled before the grab reads any pixel.
            QCoreApplication::processEvents();
            const QImage img = g->grab().toImage();
            // The pixel positions below count image pixels as widget units, so a grab at another
            // scale must stop the test here.
            ASSERT_EQ(img.height(), 16);
            EXPECT_EQ(g->barColour()->rgb(), one.bar.rgb());
            // The shortest bar, 80 of 120, is 320 wide, so x = 20 lies inside the bar for all
            // three values.
            expectNear(img.pixelColor(20, 8), one.bar, "the bar");
            const QColor under = img.pixelColor(470, 1);  // above the track: the window's own colour
            // Beyond the bar the bands show through.
            if (one.value < 90) expectNear(img.pixelColor(int(0.80 * 480), 8), over(c.warn, 0.18, under), "close band");
            // x = 456 is past the end of the longest bar, 110 / 120 of 480 = 440, and within the
            // on-plan band that starts at 400. The close band, from 360 to 400, is sampled at 384
            // and just for the value 80, whose bar ends well before it.
            expectNear(img.pixelColor(int(0.95 * 480), 8), over(c.good, 0.18, under), "on-plan band");
            // The marker: 2 wide over the full 16 at 100 / 120 of the width.
            const int mark = int(100.0 / 120 * 480);
            // The first and the last row are sampled because the marker has to span the full
            // height, beyond the thinner track.
            expectNear(img.pixelColor(mark, 0), s.onSurface, "marker top");
            expectNear(img.pixelColor(mark, 15), s.onSurface, "marker foot");
        }
        // A value of 0 leaves no bar over the track, so the behind band, which the other bars
        // cover, can be seen at x = 100.
        auto* behind = new AchievementGauge({.value = GaugeValue{.value = 0}}, &w.window);
        behind->setGeometry(10, y, 480, AchievementGauge::kHeight);
        behind->show();
        QCoreApplication::processEvents();
        const QImage img = behind->grab().toImage();
        const QColor under = img.pixelColor(470, 1);
        expectNear(img.pixelColor(100, 8), over(s.error, 0.18, under), "behind band");
        expectNear(img.pixelColor(int(0.80 * 480), 8), over(c.warn, 0.18, under), "close band");
        w.grab(QStringLiteral("achievement_gauge_%1.png").arg(b == Brightness::light ? "light" : "dark"));
    }
}

// Without a value the gauge counts as loading and has no bar colour. Its placeholder fills the
// full 16 of height but draws a box of 10.
TEST(AchievementGaugeTest, AnAbsentValueShowsTheSkeletonBarAndAValueTakesItsPlaceInPlace) {
    ThemedWindow w({400, 100});
    auto* g = new AchievementGauge({}, &w.window);
    g->setGeometry(0, 0, 300, AchievementGauge::kHeight);
    g->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(g->loading());
    auto* bar = g->findChild<AchievementGaugeSkeletonBar*>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->height(), 16);
    EXPECT_EQ(bar->boxRect().height(), 10);
    EXPECT_EQ(g->barColour(), std::nullopt);
    g->setValue(GaugeValue{.value = 99});
    // No events are processed after setValue, so the placeholder must have left the gauge by the
    // time the call returns. 99 lies between 90 and 100, hence the warning colour.
    EXPECT_EQ(g->findChild<AchievementGaugeSkeletonBar*>(), nullptr) << "the placeholder goes";
    EXPECT_EQ(g->barColour()->rgb(), AppThemeContext::appColors(g).warn.rgb());
}

// The swatches are made without a parent and passed to their keys. Each must keep its own size
// there and report the kind that the key's entry then shows.
TEST(ChartKeyTest, ThreeSwatchesEachOfOneColourBesideTheLabel) {
    ThemedWindow w({400, 100});
    const auto& c = AppThemeContext::appColors(&w.window);
    struct Case {
        ChartKeySwatch* swatch;
        QSize size;
        ChartKeyEntry::Swatch kind;
    } cases[] = {{new ChartKeyBar(c.good), {8, 10}, ChartKeyEntry::Swatch::bar},
                 {new ChartKeyDash(c.faint), {13, 10}, ChartKeyEntry::Swatch::dash},
                 {new ChartKeyDiamond(c.warn), {11, 11}, ChartKeyEntry::Swatch::diamond}};
    for (const Case& one : cases) {
        auto* key = new ChartKey(one.swatch, QStringLiteral("On plan"), &w.window);
        EXPECT_EQ(key->swatch()->size(), one.size);
        EXPECT_EQ(key->entry().swatch, one.kind);
        EXPECT_EQ(key->label(), "On plan");
        const auto* label = key->findChild<QLabel*>(QStringLiteral("chart_key.label"));
        ASSERT_TRUE(label);
        // The label's colour is read from its palette and compared with the theme found through
        // the key itself.
        EXPECT_EQ(label->palette().color(QPalette::WindowText), AppThemeContext::scheme(key).onSurfaceVariant);
    }
    // From an entry, as the charts' rules hand them out.
    ChartKey fromEntry({ChartKeyEntry::Swatch::diamond, c.warn, QStringLiteral("No record")});
    // qobject_cast gives null for any other class, so this proves that the entry's kind picked the
    // matching swatch. The entry read back must equal the one put in.
    EXPECT_TRUE(qobject_cast<ChartKeyDiamond*>(fromEntry.swatch()));
    EXPECT_EQ(fromEntry.entry(), (ChartKeyEntry{ChartKeyEntry::Swatch::diamond, c.warn, QStringLiteral("No record")}));
}

}  // namespace
