/*
 * Drives the eight-box code input through real key clicks and inserts, and checks the box texts,
 * the focused box and the two callbacks, whose reports the fixture collects in lists. The last two
 * tests need no widget: they check the arithmetic that places the boxes and separator, and the
 * sign-in shell's dot grid and side-by-side limit.
 */
#include "app/components/auth/otp_input.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "app/components/auth/auth_shell.h"

namespace qrd {
namespace {

struct OtpInputTest : ::testing::Test {
    // Both lists are declared before the input so that they exist before its callbacks can append
    // to them and are destroyed after it.
    QStringList changed;
    QStringList completed;
    OtpInput input{{.length = 8,
                    .onChanged = [this](const QString& c) { changed << c; },
                    .onCompleted = [this](const QString& c) { completed << c; }}};
    void SetUp() override {
        input.resize(344, 60);
        input.show();
        QApplication::setActiveWindow(&input);
        // type() sends keys to the focus widget, which is null unless the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&input));
    }
    QStringList boxes() const {
        QStringList out;
        for (int i = 0; i < 8; ++i) out << input.box(i)->text();
        return out;
    }
    // Counts from 1, so that 0 can mean no box has the focus; box() counts from 0.
    int focused() const {
        for (int i = 0; i < 8; ++i) {
            if (input.box(i)->hasFocus()) return i + 1;
        }
        return 0;
    }
    void type(const QString& keys) {
        // The focus widget is asked for again at each key, since a digit moves the focus to the
        // next box.
        for (QChar ch : keys) QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    }
};

TEST_F(OtpInputTest, TypingMovesOnAndReportsEachChange) {
    EXPECT_EQ(focused(), 1);
    type("123");
    EXPECT_EQ(changed, (QStringList{"1", "12", "123"}));
    EXPECT_EQ(focused(), 4);
    type("x-");  // dropped, nothing reported
    EXPECT_EQ(changed.size(), 3);
    EXPECT_EQ(input.box(3)->text(), "");
    type("45678");
    EXPECT_EQ(focused(), 8);
    EXPECT_EQ(completed, QStringList{"12345678"});
    EXPECT_EQ(input.value(), "12345678");
}

TEST_F(OtpInputTest, PastesSpreadFromTheFirstBox) {
    struct Case {
        int box;
        QString text;
        QStringList boxes;
        int focus;
        bool completes;
    };
    // Non-digits are dropped first: "3 digits: 4-7-9" leaves 3479, which fills boxes 1 to 4 and
    // puts the focus on 5, though it went into box 6. Ten digits are cut to the first eight.
    for (const Case& k : {Case{6, "3 digits: 4-7-9", {"3", "4", "7", "9", "", "", "", ""}, 5, false},
                          Case{1, "1234-5678", {"1", "2", "3", "4", "5", "6", "7", "8"}, 8, true},
                          Case{4, "0123456789", {"0", "1", "2", "3", "4", "5", "6", "7"}, 8, true},
                          Case{6, "479", {"4", "7", "9", "", "", "", "", ""}, 4, false}}) {
        input.clear();
        completed.clear();
        input.box(k.box - 1)->insert(k.text);
        EXPECT_EQ(boxes(), k.boxes) << k.text.toStdString();
        EXPECT_EQ(focused(), k.focus) << k.text.toStdString();
        EXPECT_EQ(completed.size(), k.completes ? 1 : 0);
    }
}

TEST_F(OtpInputTest, ASecondDigitInAFullBoxSpreadsTooAndBackspaceStepsBack) {
    type("12");
    input.box(2)->setFocus();
    type("3");
    input.box(2)->setFocus();
    // The cursor goes to the end without selecting, so the next digit joins the 3 instead of
    // replacing it. The resulting "34" is spread like a paste and replaces the whole code, 1 and 2
    // included.
    input.box(2)->end(false);
    type("4");  // box 3 now holds "34"
    EXPECT_EQ(boxes(), (QStringList{"3", "4", "", "", "", "", "", ""}));
    EXPECT_EQ(focused(), 3);
    input.box(1)->setFocus();
    input.box(1)->end(false);
    QTest::keyClick(input.box(1), Qt::Key_Backspace);  // a filled box deletes its own digit
    EXPECT_EQ(boxes()[1], "");
    EXPECT_EQ(focused(), 2);
    QTest::keyClick(input.box(1), Qt::Key_Backspace);  // empty: the box before goes
    EXPECT_EQ(boxes()[0], "");
    EXPECT_EQ(focused(), 1);
    EXPECT_EQ(changed.last(), "");
    const int reports = int(changed.size());
    QTest::keyClick(input.box(0), Qt::Key_Backspace);  // box 1 empty: nothing
    EXPECT_EQ(changed.size(), reports);
}

TEST_F(OtpInputTest, ClearReportsTheEmptyCodeOnlyAsAChange) {
    input.box(0)->insert("12345678");
    completed.clear();
    changed.clear();
    input.clear();
    EXPECT_EQ(changed, QStringList{""});
    EXPECT_TRUE(completed.isEmpty());
    EXPECT_EQ(focused(), 1);
    EXPECT_EQ(boxes(), QStringList(8, QString()));
}

TEST(OtpLayout, BoxesShareTheWidthAtTheirProportion) {
    const OtpLayout l = otpLayout(344, 8);
    ASSERT_EQ(l.boxes.size(), 8);
    // 344 - 8 gaps of 8 - the 44 px separator = 236, over 8 boxes.
    EXPECT_NEAR(l.boxes[0].width(), 29.5, 1);
    // 29.5 / 0.72 is 40.97, so the height is 41.
    EXPECT_EQ(l.height, int(std::lround(29.5 / 0.72)));
    EXPECT_EQ(l.separator.size(), QSize(20, 2));
    // QRect::right() is the last pixel inside, hence the + 1. A gap of 8 and a margin of 12 lie on
    // each side of the separator; 12 + 20 + 12 is its 44 px.
    EXPECT_EQ(l.separator.left(), l.boxes[3].right() + 1 + 8 + 12);
    EXPECT_EQ(l.boxes[4].left(), l.separator.right() + 1 + 12 + 8);
    EXPECT_LE(l.boxes[7].right(), 344);
}

TEST(AuthShellGeometry, DotGridEvery26FromThe13thPixel) {
    const auto dots = auth_shell::dotGrid(QSizeF(40, 14));
    EXPECT_EQ(dots, (QList<QPointF>{{13, 13}, {39, 13}}));
    EXPECT_EQ(auth_shell::dotGrid(QSizeF(13, 100)).size(), 0);
    // Dots must lie strictly inside: 13 + 26 × 19 = 507 is the last column under 520, which makes
    // 20, and 13 + 26 × 10 = 273 the last row under 280, which makes 11.
    EXPECT_EQ(auth_shell::dotGrid(QSizeF(520, 280)).size(), 20 * 11);
    EXPECT_TRUE(auth_shell::sideBySide(860));
    EXPECT_FALSE(auth_shell::sideBySide(859));
}

}  // namespace
}  // namespace qrd
