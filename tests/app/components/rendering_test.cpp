// Grabs the shared components to PNG so a person can look at them, and checks
// a few pixels that say the drawing is in place.
#include "app/components/common/logo_mark.h"
#include "app/components/common/section_card.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "support/artefacts.h"

#include <QHBoxLayout>
#include <QImage>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qrd {
namespace {

QImage grabToPng(QWidget& w, const QString& name) {
    QImage img = w.grab().toImage();
    EXPECT_TRUE(img.save(test::artefactPath(name)));
    return img;
}

TEST(Rendering, SectionCardWithRows) {
    SectionCard card("Shift", {new KeyValueRow("Site", QString("Pit 3")), new KeyValueRow("Crew", std::nullopt)},
                     "Day shift, 06:00 to 18:00");
    card.resize(360, card.sizeHint().height());
    QImage img = grabToPng(card, "section_card.png");
    EXPECT_EQ(img.width(), 360);
    EXPECT_GT(img.height(), 80);
    // The white card inside its hairline border.
    EXPECT_EQ(img.pixelColor(180, img.height() - 4), QColor(0xFFFFFFFFu));
    EXPECT_EQ(QColor(img.pixel(180, 0)).rgb(), QColor(0xFFE5E3DCu).rgb());
}

TEST(Rendering, PillRow) {
    auto* rowWidget = new QWidget;
    QWidget& row = *rowWidget;
    auto* l = new QHBoxLayout(rowWidget);
    l->addWidget(new SyncPill(shell::SyncState::synced, 0));
    l->addWidget(new SyncPill(shell::SyncState::pending, 1250));
    l->addWidget(new SyncPill(shell::SyncState::failed, 2));
    l->addWidget(new SyncPill(shell::SyncState::offline, 0));
    l->addWidget(new TagChip("admin", {std::nullopt, std::nullopt, QColor(0xFF2FB457u), false}));
    QWidget page;
    auto* col = new QVBoxLayout(&page);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(rowWidget);
    auto* strip = new SyncStrip(shell::SyncState::offline, 3);
    col->addWidget(strip);
    page.resize(620, 80);
    page.show();
    QImage img = grabToPng(page, "sync_pills.png");
    EXPECT_EQ(img.size(), QSize(620, 80));
    auto pills = row.findChildren<SyncPill*>();
    ASSERT_EQ(pills.size(), 4);
    // The synced pill's tint: good at 12 % over the window.
    QPoint inside = pills[0]->mapTo(&page, QPoint(2, 13));
    QColor c = img.pixelColor(inside);
    EXPECT_GT(c.green(), c.red());
    // The strip's band is amber-tinted.
    QColor band = img.pixelColor(strip->mapTo(&page, QPoint(2, 10)));
    EXPECT_GT(band.red(), band.blue());
}

TEST(Rendering, GridBesideItsSkeleton) {
    QWidget page;
    auto* l = new QHBoxLayout(&page);
    auto* skeleton = new GridSkeleton(4);
    skeleton->setFixedSize(500, 300);
    l->addWidget(skeleton);
    page.resize(540, 320);
    page.show();
    QImage img = grabToPng(page, "grid_skeleton.png");
    QPoint header = skeleton->mapTo(&page, QPoint(250, 2));
    EXPECT_EQ(img.pixelColor(header), QColor(0xFFF6F5F2u));  // surfaceContainerHigh band
    EXPECT_EQ(skeleton->shownColumns(), 3);
    EXPECT_EQ(skeleton->shownRows(), 6);
    // The first bar of the header line sits 12 px in, in the card tone.
    QPoint bar = skeleton->mapTo(&page, QPoint(16, 19));
    EXPECT_EQ(img.pixelColor(bar), QColor(0xFFEDECE8u));
}

TEST(Rendering, MarkAtThirtyTwoAndNinetySix) {
    for (int size : {32, 96}) {
        LogoMark mark(size);
        QImage img = grabToPng(mark, QStringLiteral("mark_%1.png").arg(size));
        EXPECT_EQ(img.size(), QSize(size, size));
        // The dark tile inside its rounded corner but outside the blades'
        // circle, a blade (brand amber) below the centre, transparent corners.
        QColor tile = img.pixelColor(int(size * 0.15), int(size * 0.15));
        EXPECT_EQ(tile.rgb(), QColor(0xFF222220u).rgb());
        QColor blade = img.pixelColor(int(size * 0.5), int(size * 0.80));
        EXPECT_EQ(blade.rgb(), QColor(0xFFF2A93Bu).rgb());
        EXPECT_LT(img.pixelColor(0, 0).alpha(), 40);
    }
}

}  // namespace
}  // namespace qrd
