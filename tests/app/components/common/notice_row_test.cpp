/*
 * Lays a notice row out in a real window and compares the positions of icon, text and action, then
 * checks what is built when parts are left out.
 */
#include "app/components/common/notice_row.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include "support/themed_window.h"

namespace qrd {
namespace {

TEST(NoticeRow, TheIconLeadsTheTextTakesTheRestAndTheActionEnds) {
    test::ThemedWindow window({400, 120});
    auto* owner = new QWidget(&window.window);
    auto* body = new QWidget;
    auto* icon = new QLabel(QStringLiteral("*"));
    auto* text = new QLabel(QStringLiteral("No plan filed for today."));
    auto* action = new QPushButton(QStringLiteral("Set plan"));
    icon->setFixedSize(18, 18);
    body->setLayout(NoticeRow{.icon = icon, .text = text, .action = action, .spacing = 10}.build());
    // The body is moved into a card that fills owner, so setting owner's geometry sizes the card
    // and the row inside it.
    PanelCard* card = onPanelCard(owner, body);
    owner->setGeometry(0, 0, 400, 100);
    owner->show();
    // The positions below are final only once the pending show and layout events have run.
    QCoreApplication::processEvents();
    EXPECT_EQ(card->geometry(), owner->rect()) << "the card is the whole of its owner";
    EXPECT_EQ(body->parentWidget(), card);
    EXPECT_LT(icon->geometry().right(), text->geometry().left());
    // QRect::right() is left + width - 1, hence the extra 1: an icon over 0 to 17 and a text from
    // 28 give 28 - 17 - 1 = 10.
    EXPECT_EQ(text->geometry().left() - icon->geometry().right() - 1, 10) << "the spacing asked for";
    EXPECT_LT(text->geometry().right(), action->geometry().left());
    EXPECT_EQ(action->geometry().right(), body->rect().right()) << "the action ends the row";
    EXPECT_GT(text->width(), text->sizeHint().width()) << "the text takes the room left";
}

TEST(NoticeRow, PartsLeftOutTakeNoRoomAndATopIconStaysAtTheTop) {
    auto* text = new QLabel(QStringLiteral("A long notice\nof two lines"));
    QWidget body;
    body.setLayout(NoticeRow{.text = text}.build());
    // An icon and an action that are not set add neither an item nor a spacer.
    EXPECT_EQ(body.layout()->count(), 1);
    EXPECT_EQ(body.layout()->contentsMargins(), QMargins());
    auto* icon = new QLabel(QStringLiteral("*"));
    QWidget other;
    auto* row = NoticeRow{.icon = icon, .text = new QLabel(QStringLiteral("x")), .iconAtTop = true}.build();
    other.setLayout(row);
    EXPECT_EQ(row->itemAt(0)->alignment(), Qt::AlignTop);
    // No spacing is given for this row, so 8 is the default.
    EXPECT_EQ(row->spacing(), 8);
}

}  // namespace
}  // namespace qrd
