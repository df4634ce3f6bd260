/*
 * Checks that entrance effects are set on the child itself or skipped when animations are off, and
 * that form factor and control size follow the window's width.
 */
#include "app/components/common/motion_x.h"

#include <gtest/gtest.h>

#include "app/components/common/form_factor.h"
#include "app/core/motion.h"

namespace qrd {
namespace {

// Sets the shared animation flag for one scope and puts the old value back at its end, so that no
// test changes what the next one sees. The old value is read in the initialiser, before the body
// overwrites it.
struct MotionSetting {
    explicit MotionSetting(bool disabled) : old(Motion::animationsDisabled()) { Motion::setAnimationsDisabled(disabled); }
    ~MotionSetting() { Motion::setAnimationsDisabled(old); }
    bool old;
};

TEST(MotionX, WithAnimationsDisabledTheChildComesBackUntouched) {
    MotionSetting off(true);
    QWidget card;
    EXPECT_EQ(MotionX::enter(&card, 3), &card);
    EXPECT_EQ(MotionX::fadeInSoft(&card), &card);
    EXPECT_EQ(card.graphicsEffect(), nullptr);
    EXPECT_FALSE(MotionX::isEntering(&card));
}

TEST(MotionX, AnEntranceIsSetOnTheChildItself) {
    MotionSetting on(false);
    QWidget card;
    EXPECT_EQ(MotionX::enter(&card, 10), &card);
    EXPECT_TRUE(MotionX::isEntering(&card));
    QWidget note;
    MotionX::fadeInSoft(&note);
    EXPECT_TRUE(MotionX::isEntering(&note));
}

TEST(FormFactor, AWidgetTakesTheWidthOfItsWindow) {
    struct Case {
        int width;
        FormFactor factor;
        int control;
    };
    // The widths stand on both sides of each edge. The inner widget stays 100 wide and would count
    // as mobile throughout if its own width were used.
    for (auto c : {Case{599, FormFactor::mobile, 48}, Case{600, FormFactor::tablet, 48},
                   Case{1024, FormFactor::tablet, 48}, Case{1025, FormFactor::desktop, 44}}) {
        QWidget window;
        window.resize(c.width, 400);
        auto* inner = new QWidget(&window);
        inner->resize(100, 100);
        EXPECT_EQ(Breakpoints::of(inner), c.factor) << c.width;
        EXPECT_EQ(AppMetrics::control(inner), c.control) << c.width;
    }
}

}  // namespace
}  // namespace qrd
