// Figures that never wrap or cut: a part held at its natural width and
// drawn scaled down, anchored left, when its room is narrower; the kind
// rows' figures and a tile's variance scale so in narrow columns.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>

#include "app/components/cards/kind_rows.h"
#include "app/components/cards/stat_tile.h"
#include "app/components/common/fit_width.h"
#include "app/components/data/app_data_grid.h"
#include "support/themed_window.h"

using namespace qrd;
using namespace qrd::test;

namespace {

FitWidth* fitOf(const QWidget* part) { return qobject_cast<FitWidth*>(part->parentWidget()); }

// The right-most column and the lowest row of the picture holding a pixel
// unlike the background.
QPoint inkCorner(const QImage& img, const QColor& background) {
    QPoint corner(-1, -1);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).rgb() != background.rgb())
                corner = QPoint(std::max(corner.x(), x), std::max(corner.y(), y));
    return corner;
}

TEST(FitWidth, ThePartKeepsItsNaturalWidthAndIsDrawnScaledWhenNarrowed) {
    ThemedWindow w({600, 120});
    const QColor paper = AppThemeContext::scheme(&w.window).surface;
    auto* label = new QLabel(QStringLiteral("1,234,567.8 BCM"));
    AppTheme::styleText(label, AppThemeContext::appText(&w.window).kpiFigure, AppThemeContext::scheme(&w.window).onSurface);
    auto* fit = new FitWidth(label, &w.window);
    const int natural = label->sizeHint().width();
    ASSERT_GT(natural, 40);
    struct Case {
        const char* name;
        int width;
        double scale;
    } cases[] = {
        {"room to spare", natural * 2, 1.0},
        {"just fits", natural, 1.0},
        {"half the room", natural / 2, double(natural / 2) / natural},
        {"a sliver", 10, 10.0 / natural},
    };
    QPoint whole(-1, -1);  // the ink's corner in the first case, drawn at full size
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fit->setGeometry(0, 0, c.width, fit->sizeHint().height());
        fit->show();
        QCoreApplication::processEvents();
        EXPECT_NEAR(fit->scale(), c.scale, 1e-9);
        EXPECT_EQ(label->width(), natural) << "laid out whole at its own width, never cut or stretched";
        EXPECT_EQ(label->text(), QStringLiteral("1,234,567.8 BCM"));
        EXPECT_EQ(fit->minimumSizeHint().width(), 0);
        // The drawn ink ends where the whole text's ink ends, times the
        // scale, across and down: drawn smaller, not cut at its room's edge.
        QImage img(fit->size(), QImage::Format_ARGB32);
        img.fill(paper);
        QPainter p(&img);
        fit->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        p.end();
        const QPoint ink = inkCorner(img, paper);
        if (whole.x() < 0) whole = ink;
        EXPECT_GE(ink.x(), 0) << "something is drawn";
        if (c.scale >= 0.25) {  // a sliver's smoothed glyphs fade below the background's step
            EXPECT_NEAR(ink.x(), whole.x() * c.scale, 2.0);
            EXPECT_NEAR(ink.y(), whole.y() * c.scale, 2.0);
        }
    }
    // A longer text asks for more room: the scale follows.
    fit->setGeometry(0, 0, natural, fit->sizeHint().height());
    QCoreApplication::processEvents();
    label->setText(QStringLiteral("12,345,678.9 BCM"));
    QCoreApplication::processEvents();
    EXPECT_LT(fit->scale(), 1.0);
}

TEST(FitWidth, KindFiguresAndATilesVarianceScaleDownInNarrowColumns) {
    const KindRow big{.label = QStringLiteral("Waste"), .plan = 12345678.9, .actual = 11234567.8,
                      .variance = -1111111.1, .percent = 91.0, .standing = PlanStanding::close};
    struct Case {
        const char* name;
        int width;
        bool scaled;
    } cases[] = {
        {"a wide board cell", 1200, false},
        {"a phone's cell", 220, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThemedWindow w({c.width, 300});
        auto* line = new KindLine(big, &w.window);
        line->setGeometry(0, 0, c.width, line->sizeHint().height());
        line->show();
        QCoreApplication::processEvents();
        for (const char* key : {"kindRows.plan", "kindRows.actual", "kindRows.var"}) {
            SCOPED_TRACE(key);
            auto* part = line->findChild<QWidget*>(QString::fromLatin1(key));
            ASSERT_TRUE(part);
            ASSERT_TRUE(fitOf(part));
            EXPECT_EQ(fitOf(part)->scale() < 1.0, c.scaled);
            EXPECT_GE(part->width(), part->sizeHint().width()) << "never cut";
        }
        EXPECT_EQ(line->findChild<QLabel*>(QStringLiteral("kindRows.plan"))->text(), QStringLiteral("12,345,678.9"));

        auto* tile = new StatTile({.label = QStringLiteral("Variance"), .value = QStringLiteral("1,111,111.1"),
                                   .unit = QStringLiteral("BCM"), .variance = -1111111.1,
                                   .varianceUnit = QStringLiteral("BCM")},
                                  &w.window);
        tile->setGeometry(0, 0, c.width / 4, tile->sizeHint().height());
        tile->show();
        QCoreApplication::processEvents();
        auto* cell = tile->findChild<VarianceCell*>(QStringLiteral("stat.variance"));
        ASSERT_TRUE(cell);
        ASSERT_TRUE(fitOf(cell));
        EXPECT_EQ(fitOf(cell)->scale() < 1.0, c.width / 4 - 24 < cell->sizeHint().width());
        EXPECT_EQ(cell->width(), cell->sizeHint().width()) << "figure and unit side by side, not spread apart";
        // A new variance goes into the same cell.
        tile->setVariance(-2.0);
        EXPECT_EQ(tile->findChild<VarianceCell*>(QStringLiteral("stat.variance")), cell);
    }
}

}  // namespace
