#include "app/components/common/thin_bar.h"

#include <QImage>
#include <gtest/gtest.h>

#include "support/artefacts.h"

namespace qrd {
namespace {

TEST(ThinBar, TheFillTakesItsShareOfTheWidthWithinTheBar) {
    struct Case {
        double value, minFill, width, fill;
    } cases[] = {
        {0.5, 0, 200, 100},   // half
        {1.0, 0, 200, 200},   // full
        {1.7, 0, 200, 200},   // over the top stays in the bar
        {-0.3, 6, 200, 0},    // below nothing draws no fill, however wide the least fill
        {0.0, 8, 200, 0},     // nothing draws nothing
        {0.01, 8, 200, 8},    // a small share is drawn at the least fill
        {0.01, 0, 200, 2},    // without one it is drawn as it is
        {0.5, 8, 4, 4},       // the least fill never passes the bar's end
    };
    for (const Case& c : cases) {
        ThinBar::Options o{.value = c.value, .minFill = c.minFill};
        EXPECT_DOUBLE_EQ(ThinBar::fillWidth(o, c.width), c.fill) << c.value << " at least " << c.minFill;
    }
    ThinBar over({.value = 1.7});
    EXPECT_DOUBLE_EQ(over.value(), 1.0);
    EXPECT_DOUBLE_EQ(over.property("value").toDouble(), 1.0);
}

TEST(ThinBar, PaintsTheFillOverTheTrackAtItsHeight) {
    const QColor fill(0x1f, 0x6f, 0xd6), track(0xdd, 0xdd, 0xdd);
    ThinBar bar({.value = 0.25, .fill = fill, .track = track, .height = 8, .radius = 4, .minFill = 8});
    bar.resize(200, 40);
    EXPECT_EQ(bar.height(), 8) << "the height is fixed";
    EXPECT_EQ(bar.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QImage image(bar.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);  // no window background
    ASSERT_TRUE(image.save(test::artefactPath(QStringLiteral("thin_bar.png"))));
    EXPECT_EQ(image.pixelColor(25, 4).rgb(), fill.rgb()) << "inside the quarter";
    EXPECT_EQ(image.pixelColor(100, 4).rgb(), track.rgb()) << "past the quarter";
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "the corners are round";
    EXPECT_EQ(image.pixelColor(199, 7).alpha(), 0);
}

}  // namespace
}  // namespace qrd
