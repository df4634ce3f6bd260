/*
 * Checks the sheet at the foot of a window, from its rectangle to the answer it gives. The
 * placement is tested alone, as arithmetic on window size, options and content height; the other
 * tests open a sheet in a themed window and then resize the window, press above the sheet or send
 * keys. A ModalAnswer is tied to its sheet before the sheet opens, and its future ends with the
 * value the content gave, or empty when the sheet was dismissed.
 */
#include "app/components/common/modal_sheet.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/components/common/layout_builders.h"
#include "app/components/forms/field_parts.h"
#include "support/themed_window.h"
#include "support/wait_for.h"

namespace qrd {
namespace {

using test::ThemedWindow;

TEST(ModalSheet, StandsOnTheWindowsFootAtItsFraction) {
    struct Case {
        const char* name;
        ModalSheet::Options options;
        int contentHeight;
        QRect expected;
    };
    const QSize window(420, 860);
    // The height is the fraction of 860: 0.8 gives 688, so the top is at 860 - 688 = 172. A
    // content of 300 gives a sheet of 322, under the limit of 791 that 0.92 sets. With a keyboard
    // of 300 only 560 is left, less than the 774 that 0.9 asks for, so the sheet fills that space
    // from the top.
    const Case cases[] = {
        {"80 %", {.heightFraction = 0.8}, 100, QRect(0, 172, 420, 688)},
        {"85 %", {.heightFraction = 0.85}, 2000, QRect(0, 129, 420, 731)},
        {"a short content fits", {.heightFraction = 0.92, .fitContent = true}, 300, QRect(0, 538, 420, 322)},
        {"a tall content stops at the fraction", {.heightFraction = 0.92, .fitContent = true}, 2000,
         QRect(0, 69, 420, 791)},
        {"above a keyboard", {.heightFraction = 0.9, .keyboardInset = 300}, 100, QRect(0, 0, 420, 560)},
        {"the fraction held to 1", {.heightFraction = 1.5}, 100, QRect(0, 0, 420, 860)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModalSheet::placeIn(window, c.options, c.contentHeight), c.expected);
    }
}

TEST(ModalSheet, OpensOverTheWindowAndFollowsItsSize) {
    ThemedWindow w({420, 860});
    auto* sheet = new ModalSheet(new QLabel(QStringLiteral("Truck AD01")), &w.window, {.heightFraction = 0.8});
    sheet->open();
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->geometry(), QRect(0, 172, 420, 688));
    // The place is worked out again from the new size: 0.8 of 1000 is 800, which puts the top at
    // 200.
    w.window.resize(600, 1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->geometry(), QRect(0, 200, 600, 800));
    w.grab(QStringLiteral("modal_sheet_light.png"));
}

TEST(ModalSheet, AnswersWhatItsContentGivesAndNothingWhenDismissed) {
    for (const bool viaEscape : {false, true}) {
        SCOPED_TRACE(viaEscape);
        ThemedWindow w({420, 860});
        auto* pick = new QPushButton(QStringLiteral("AD01"));
        auto* sheet = new ModalSheet(pick, &w.window, {.heightFraction = 0.8});
        ModalAnswer<QString> answer(sheet);
        QObject::connect(pick, &QPushButton::clicked, [answer] { answer.give(QStringLiteral("AD01")); });
        sheet->open(pick);
        ASSERT_TRUE(pick->hasFocus());
        // The sheet's top is at y = 172 here, so a press at y = 50 falls above it.
        QTest::mouseClick(OverlayLayer::topmost(&w.window), Qt::LeftButton, {}, QPoint(200, 50));
        ASSERT_TRUE(test::waitFor(answer.future()));
        EXPECT_EQ(answer.future().result(), std::nullopt) << "a press above the sheet";

        auto* pick2 = new QPushButton(QStringLiteral("AD02"));
        auto* sheet2 = new ModalSheet(pick2, &w.window, {.heightFraction = 0.8});
        ModalAnswer<QString> answer2(sheet2);
        // The lambda holds a copy of the answer, and what that copy gives arrives in the future
        // read below.
        QObject::connect(pick2, &QPushButton::clicked, [answer2] { answer2.give(QStringLiteral("AD02")); });
        sheet2->open(pick2);
        if (viaEscape) {
            QTest::keyClick(pick2, Qt::Key_Escape);
            ASSERT_TRUE(test::waitFor(answer2.future()));
            EXPECT_EQ(answer2.future().result(), std::nullopt);
        } else {
            QTest::keyClick(pick2, Qt::Key_Space);
            ASSERT_TRUE(test::waitFor(answer2.future()));
            EXPECT_EQ(answer2.future().result(), std::optional<QString>(QStringLiteral("AD02")));
        }
        // The overlay may still be there when the answer arrives, so its end is waited for.
        EXPECT_TRUE(test::waitFor([&] { return OverlayLayer::topmost(&w.window) == nullptr; }));
    }
}

TEST(ModalSheet, AnUndismissibleSheetStaysOnAPressAbove) {
    ThemedWindow w({420, 860}, Brightness::dark);
    auto* sheet = new ModalSheet(new QLabel(QStringLiteral("Diesel fill")), &w.window,
                                 {.heightFraction = 0.9, .dismissible = false});
    sheet->open();
    // 0.9 of 860 is 774, so the sheet starts at y = 86 and this press at y = 20 is above it.
    QTest::mouseClick(OverlayLayer::topmost(&w.window), Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_TRUE(sheet->isOpen());
    w.grab(QStringLiteral("modal_sheet_dark.png"));
    // The option holds off presses above the sheet only; Escape still closes it.
    QTest::keyClick(OverlayLayer::topmost(&w.window), Qt::Key_Escape);
    EXPECT_TRUE(sheet->isClosed());
}

}  // namespace
}  // namespace qrd
