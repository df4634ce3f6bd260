// The input frame's plain fill: the areas onInputFill passes are, pixel for
// pixel, the fill inputFrame lays down, in every state and both themes, and
// the border and corners are never among them.
#include "app/theme/painting.h"

#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <QPainter>
#include <QWidget>

#include "app/theme/app_theme.h"

namespace qrd::test {
namespace {

using Paint::InputState;

constexpr InputState kStates[] = {InputState::enabled, InputState::focused, InputState::error,
                                  InputState::focusedError, InputState::disabled};

// The frame on `size`, drawn over a colour that no frame pixel has.
QImage framed(QSize size, const AppThemeData& t, InputState state) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(255, 0, 255));
    QPainter p(&image);
    Paint::inputFrame(p, QRectF(QPointF(0, 0), QSizeF(size)), t, state);
    return image;
}

bool allFill(const QImage& image, const QRect& area, QRgb fill) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != fill) return false;
    return true;
}

TEST(InputFill, PassesOnlyAreasThatAreThePlainFill) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const AppThemeData& t = AppTheme::shared(b);
        for (const QSize size : {QSize(338, 46), QSize(80, 46), QSize(200, 24)}) {
            for (InputState state : kStates) {
                SCOPED_TRACE(testing::Message() << "theme " << int(b) << " size " << size.width() << "x"
                                                << size.height() << " state " << int(state));
                const QImage image = framed(size, t, state);
                const QRgb fill = image.pixel(size.width() / 2, size.height() / 2);
                ASSERT_EQ(fill, QColor(t.scheme.surfaceContainerLowest).rgba());
                // Every small square and strip laid over the frame: a pass
                // holds nothing but fill; some squares beside the edges pass.
                int passed = 0;
                for (const QSize piece : {QSize(1, 1), QSize(3, 3), QSize(7, 5), QSize(20, 12)}) {
                    for (int y = 0; y + piece.height() <= size.height(); ++y) {
                        for (int x = 0; x + piece.width() <= size.width(); ++x) {
                            const QRect area(QPoint(x, y), piece);
                            if (!Paint::onInputFill(QRectF(image.rect()), area, t, state)) continue;
                            ++passed;
                            ASSERT_TRUE(allFill(image, area, fill)) << x << "," << y << " " << piece.width() << "x"
                                                                    << piece.height();
                        }
                    }
                }
                EXPECT_GT(passed, 0);
            }
        }
    }
}

TEST(InputFill, TheBorderAndCornersAreNeverThePlainFill) {
    const AppThemeData& t = AppTheme::shared(Brightness::light);
    const QRectF box(0, 0, 338, 46);
    struct Case {
        const char* what;
        QRect area;
        bool fill;
    } cases[] = {
        {"the whole box", QRect(0, 0, 338, 46), false},
        {"the text strip", QRect(11, 10, 292, 26), true},
        {"the left border column", QRect(0, 20, 1, 4), false},
        {"the bottom border row", QRect(100, 45, 10, 1), false},
        {"the top-left corner's square", QRect(1, 1, 4, 4), false},
        {"the bottom-right corner's square", QRect(333, 41, 4, 4), false},
        {"inside the top-left arc", QRect(6, 6, 4, 4), true},
        {"nothing", QRect(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (InputState state : kStates) EXPECT_EQ(Paint::onInputFill(box, c.area, t, state), c.fill) << int(state);
    }
}

// The frame from the cache, over the card colour it stands on, beside the
// frame drawn there: the largest step of a channel between them, and how
// many pixels differ.
struct Gap {
    int most = 0;
    int pixels = 0;
};

Gap gapBetween(const QImage& a, const QImage& b) {
    Gap g;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (p == q) continue;
            ++g.pixels;
            g.most = std::max({g.most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                               std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return g;
}

// `how` sets the painter up before the frame goes down at (7, 5).
QImage onCard(const AppThemeData& t, double dpr, InputState state, bool cached,
              const std::function<void(QPainter&)>& how = {}) {
    QImage image(QSize(360, 64) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(QColor(t.scheme.surfaceContainer));
    QPainter p(&image);
    if (how) how(p);
    const QRect box(7, 5, 338, 46);
    if (cached) Paint::cachedInputFrame(p, box, t, state);
    else Paint::inputFrame(p, QRectF(box), t, state);
    return image;
}

TEST(CachedInputFrame, ShowsTheFrameWithinALevelOfAChannelOnAFewEdgePixels) {
    int differing = 0;
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const AppThemeData& t = AppTheme::shared(b);
        for (double dpr : {1.0, 2.0}) {
            for (InputState state : kStates) {
                SCOPED_TRACE(testing::Message() << "theme " << int(b) << " ratio " << dpr << " state " << int(state));
                // Twice: the second from the cache the first filled.
                for (int pass = 0; pass < 2; ++pass) {
                    const Gap g = gapBetween(onCard(t, dpr, state, true), onCard(t, dpr, state, false));
                    EXPECT_LE(g.most, 1);
                    // The frame's edge is some 770 pixels long at ratio 1.
                    EXPECT_LT(g.pixels, int(200 * dpr * dpr));
                    differing += g.pixels;
                }
            }
        }
    }
    // Some do differ: what was shown came from the cache, not a fresh frame.
    EXPECT_GT(differing, 0);
}

// Boxes of every shape a field takes, from the least with room for the
// corners (29 x 29 with a thin stroke, 31 x 31 with a focused one) to a
// page-wide one, and ones too small for that: each within a level of the
// frame drawn in place, its differing pixels a few on the edge, the
// middle exactly the fill.
TEST(CachedInputFrame, EverySizeOfBoxShowsTheFrameDrawnInPlace) {
    const QSize sizes[] = {{29, 29}, {30, 30}, {31, 31}, {32, 33}, {28, 46}, {46, 28}, {12, 12}, {40, 46},
                           {170, 46}, {190, 46}, {301, 46}, {620, 46}, {1375, 46}, {338, 120}, {64, 400}};
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const AppThemeData& t = AppTheme::shared(b);
        for (double dpr : {1.0, 2.0}) {
            for (InputState state : kStates) {
                for (const QSize size : sizes) {
                    SCOPED_TRACE(testing::Message() << "theme " << int(b) << " ratio " << dpr << " state "
                                                    << int(state) << " " << size.width() << "x" << size.height());
                    auto draw = [&](bool cached) {
                        QImage image((size + QSize(14, 10)) * dpr, QImage::Format_ARGB32_Premultiplied);
                        image.setDevicePixelRatio(dpr);
                        image.fill(QColor(t.scheme.surfaceContainer));
                        QPainter p(&image);
                        p.setRenderHint(QPainter::SmoothPixmapTransform);  // a painter may hold it
                        const QRect box(QPoint(7, 5), size);
                        if (cached) Paint::cachedInputFrame(p, box, t, state);
                        else Paint::inputFrame(p, QRectF(box), t, state);
                        return image;
                    };
                    const QImage cached = draw(true), drawn = draw(false);
                    const Gap g = gapBetween(cached, drawn);
                    EXPECT_LE(g.most, 1);
                    EXPECT_LT(g.pixels, int(2 * (size.width() + size.height()) * dpr * dpr));
                    if (size.width() > 40 && size.height() > 40) {
                        const QPoint middle = (QPoint(7, 5) + QPoint(size.width() / 2, size.height() / 2)) * dpr;
                        EXPECT_EQ(QColor(cached.pixel(middle)), t.scheme.surfaceContainerLowest);
                    }
                }
            }
        }
    }
}

TEST(CachedInputFrame, APainterThatScalesFadesOrComposesOtherwiseDrawsTheFrameItself) {
    const AppThemeData& t = AppTheme::shared(Brightness::light);
    struct Case {
        const char* what;
        std::function<void(QPainter&)> how;
        double dpr;
    } cases[] = {
        {"scaled", [](QPainter& p) { p.scale(0.9, 0.9); }, 1.0},
        {"half a pixel over", [](QPainter& p) { p.translate(0.5, 0); }, 1.0},
        {"faded", [](QPainter& p) { p.setOpacity(0.6); }, 1.0},
        {"another composition", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }, 1.0},
        {"a fractional pixel ratio", {}, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (InputState state : kStates) {
            EXPECT_EQ(onCard(t, c.dpr, state, true, c.how), onCard(t, c.dpr, state, false, c.how)) << int(state);
        }
    }
}

// A widget drawing a frame, rendered into an image of another pixel ratio
// (as a report picture is made): the painter names the widget, the engine
// paints the image.
class FramePainter : public QWidget {
public:
    FramePainter(const AppThemeData& t, bool cached) : t_(t), cached_(cached) { resize(360, 64); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(t_.scheme.surfaceContainer));
        const QRect box(7, 5, 338, 46);
        if (cached_) Paint::cachedInputFrame(p, box, t_, InputState::enabled);
        else Paint::inputFrame(p, QRectF(box), t_, InputState::enabled);
    }

private:
    const AppThemeData& t_;
    bool cached_;
};

QImage rendered(const AppThemeData& t, bool cached, double dpr) {
    FramePainter w(t, cached);
    QImage image(QSize(360, 64) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    w.render(&image);
    return image;
}

TEST(CachedInputFrame, AWidgetRenderedIntoAnImageOfAnotherRatioTakesTheImagesRatio) {
    const AppThemeData& t = AppTheme::shared(Brightness::light);
    for (int pass = 0; pass < 2; ++pass) {
        const Gap g = gapBetween(rendered(t, true, 2.0), rendered(t, false, 2.0));
        EXPECT_LE(g.most, 1) << "pass " << pass;
        EXPECT_LT(g.pixels, 800) << "pass " << pass;
    }
}

}  // namespace
}  // namespace qrd::test
