/*
 * Tests a process-wide registry of named scroll anchors and a per-site preference stored under a
 * prefixed key. The anchor tests go from key to label to attached widget to scroll position, first
 * checking the offset arithmetic alone and then in a live scroll area. The preference test passes
 * its store in as a pointer, so it can run the same calls against a working store and a failing
 * one.
 */
#include "app/modules/diesel/diesel_anchors.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/modules/diesel/diesel_holder_preference.h"
#include "app/core/preferences.h"
#include "fakes/fake_shell_ports.h"

namespace qrd {
namespace {

class DieselAnchorsTest : public ::testing::Test {
protected:
    // The registry is static and outlives each test, so it is emptied on both sides to keep
    // anchors from leaking between tests.
    void SetUp() override { DieselAnchors::clear(); }
    void TearDown() override { DieselAnchors::clear(); }
};

TEST_F(DieselAnchorsTest, AnAnchorKeepsItsKeyAndRetainKeepsThePageAnchorsAndTheShownFills) {
    auto first = DieselAnchors::of(QStringLiteral("m1"));
    EXPECT_EQ(first->label, QStringLiteral("diesel.anchor.m1"));
    EXPECT_EQ(DieselAnchors::of(QStringLiteral("m1")), first);
    DieselAnchors::of(QStringLiteral("top"));
    DieselAnchors::of(QStringLiteral("checks"));
    DieselAnchors::of(QStringLiteral("m2"));
    // Only m2 is listed, so m1 is dropped, while top and checks survive without being named.
    DieselAnchors::retain({QStringLiteral("m2")});
    EXPECT_FALSE(DieselAnchors::has(QStringLiteral("m1")));
    EXPECT_TRUE(DieselAnchors::has(QStringLiteral("m2")));
    EXPECT_TRUE(DieselAnchors::has(QStringLiteral("top")));
    EXPECT_TRUE(DieselAnchors::has(QStringLiteral("checks")));
    DieselAnchors::clear();
    EXPECT_EQ(DieselAnchors::count(), 0);
}

TEST_F(DieselAnchorsTest, RevealScrollsTheAreaSoThatTheRowShowsAndIgnoresWhatIsNotThere) {
    EXPECT_EQ(DieselAnchors::revealValue(900, 400, true, 0, 2000), 900);
    // With the flag false the row lands below the top edge: 900 - 780 = 120, which is 30% of the
    // 400 viewport. The next two cases clamp to the range ends, 0 and 1600.
    EXPECT_EQ(DieselAnchors::revealValue(900, 400, false, 0, 2000), 780);
    EXPECT_EQ(DieselAnchors::revealValue(50, 400, false, 0, 2000), 0);
    EXPECT_EQ(DieselAnchors::revealValue(1900, 400, true, 0, 1600), 1600);

    QScrollArea area;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    QWidget* row = nullptr;
    for (int i = 0; i < 40; ++i) {
        auto* w = new QWidget;
        w->setFixedHeight(50);
        column->addWidget(w);
        if (i == 30) row = w;
    }
    area.setWidget(content);
    area.resize(300, 400);
    area.show();
    // Lets the layout settle so that the scroll bar has its real range before anything is
    // revealed.
    QCoreApplication::processEvents();
    DieselAnchors::reveal(QStringLiteral("never-attached"));
    EXPECT_EQ(area.verticalScrollBar()->value(), 0);
    DieselAnchors::attach(QStringLiteral("m30"), row);
    EXPECT_EQ(row->objectName(), QStringLiteral("diesel.anchor.m30"));
    DieselAnchors::reveal(QStringLiteral("m30"));
    // The scroll takes time, so the position is read only after its duration plus a margin.
    QTest::qWait(DieselAnchors::kRevealMs + 200);
    // Measured against the content, not the viewport, so scrolling does not change y.
    const int y = row->mapTo(content, QPoint(0, 0)).y();
    EXPECT_EQ(area.verticalScrollBar()->value(),
              DieselAnchors::revealValue(y, area.viewport()->height(), false, 0, area.verticalScrollBar()->maximum()));
    delete row;
    DieselAnchors::reveal(QStringLiteral("m30"));  // its row is gone: nothing happens
}

TEST(DieselHolderPreferenceTest, KeysBySiteAndAFailingStoreIsNeitherReadNorFatal) {
    EXPECT_EQ(DieselHolderPreference::keyFor(QStringLiteral("s1")), QStringLiteral("diesel.holder.s1"));
    MemoryPreferences prefs;
    EXPECT_FALSE(DieselHolderPreference::read(QStringLiteral("s1"), &prefs));
    DieselHolderPreference::write(QStringLiteral("s1"), QStringLiteral("tank:t1"), &prefs);
    EXPECT_EQ(DieselHolderPreference::read(QStringLiteral("s1"), &prefs), QStringLiteral("tank:t1"));
    test::BrokenPreferences broken;
    EXPECT_FALSE(DieselHolderPreference::read(QStringLiteral("s1"), &broken));
    // No expectation follows: the test passes if the failed write returns normally.
    DieselHolderPreference::write(QStringLiteral("s1"), QStringLiteral("tank:t1"), &broken);
}

}  // namespace
}  // namespace qrd
