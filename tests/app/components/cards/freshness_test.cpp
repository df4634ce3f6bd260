// The as-of caption and the sync line: their sentences, colours and the
// sync state's equality to the minute, with the day put before the time of
// an instant that is not on today's date.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "app/components/cards/as_of_caption.h"
#include "app/components/cards/dash_card.h"
#include "app/components/cards/line_limited_text.h"
#include "app/components/cards/sync_line.h"
#include "support/fixed_tz.h"
#include "support/themed_window.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// Both widgets are told what today is, so the expected texts do not depend on the day the tests
// run. The weekday names in the tables follow from this date: the 4th is a Wednesday, the 2nd a
// Monday and the 1st a Sunday.
const QDate kToday(2026, 3, 5);  // a Thursday

// The time is a wall-clock time of the local zone, so a test that expects exact times sets up
// FixedTz before it calls this.
Instant at(int day, int h, int m, int s = 0) { return Instant::local(2026, 3, day, h, m, s); }

TEST(AsOfValueTest, TheCaptionsSentence) {
    // The zone has to be fixed before the table is built, because at() and the sentence both work
    // in local time. Johannesburg is two hours ahead of UTC, so 22:30 UTC on the 4th is 00:30 on
    // the 5th: that copy counts as today's and its time gets no day.
    FixedTz tz("Africa/Johannesburg");
    struct Case {
        const char* name;
        AsOfValue value;
        QString text;
    } cases[] = {
        {"today at 07:05", {.at = at(5, 7, 5)}, "last synced copy · synced 07:05"},
        {"with 3 unsent", {.at = at(5, 7, 5), .unsent = 3}, "last synced copy · synced 07:05 · 3 unsent on this device"},
        {"without an instant", {}, "last synced copy"},
        {"1,204 unsent, no instant", {.unsent = 1204}, "last synced copy · 1,204 unsent on this device"},
        // The day before the time once the copy is not of today.
        {"yesterday", {.at = at(4, 22, 40)}, "last synced copy · synced Wed 4 Mar 22:40"},
        {"days ago", {.at = at(1, 7, 5), .unsent = 2}, "last synced copy · synced Sun 1 Mar 07:05 · 2 unsent on this device"},
        {"a UTC instant of today's local date", {.at = Instant::utc(2026, 3, 4, 22, 30)}, "last synced copy · synced 00:30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.text(kToday), c.text);
        // The debug form wraps the same sentence, so it has to be told the same today.
        EXPECT_EQ(c.value.toString(kToday), "AsOfValue(" + c.text + ")");
    }
    EXPECT_EQ((AsOfValue{.at = at(5, 7, 5), .unsent = 1}), (AsOfValue{.at = at(5, 7, 5), .unsent = 1}));
    // One minute of difference is enough to make two values unequal.
    EXPECT_NE((AsOfValue{.at = at(5, 7, 5)}), (AsOfValue{.at = at(5, 7, 6)}));
}

// The message is optional because an absent one and an empty one are different states: it is
// nullopt by default, while a refusal without words passes QString().
SyncLineState state(int queued, int refused, std::optional<QString> message = std::nullopt,
                    std::optional<Instant> last = std::nullopt, bool offline = false) {
    SyncLineState s;
    s.queued = queued;
    s.refused = refused;
    s.message = std::move(message);
    s.lastSynced = last;
    s.offline = offline;
    return s;
}

// Refused records outrank queued ones: 5 queued with 2 refused stands as failed, though both
// counts are in the sentence. An empty message gives way to fixed words. With nothing waiting the
// standing is synced, offline or not.
TEST(SyncLineTest, SentencesAndStandings) {
    FixedTz tz("Africa/Johannesburg");
    struct Case {
        const char* name;
        SyncLineState state;
        QString sentence;
        SyncStanding standing;
    } cases[] = {
        {"refused and queued, no message", state(5, 2, QString()),
         "2 refused · 5 queued · the server would not take them", SyncStanding::failed},
        {"refused with the server's words", state(0, 1, QStringLiteral("Hour closed")), "1 refused · Hour closed",
         SyncStanding::failed},
        {"queued offline", state(1, 0, std::nullopt, std::nullopt, true),
         "1 queued · working offline, records safe on this device", SyncStanding::pending},
        {"queued online", state(1204, 0), "1,204 queued · sending", SyncStanding::pending},
        {"nothing, no last sync, offline", state(0, 0, std::nullopt, std::nullopt, true), "All sent · working offline",
         SyncStanding::synced},
        {"all sent this morning", state(0, 0, std::nullopt, at(5, 10, 38)), "All sent · 10:38", SyncStanding::synced},
        {"all sent days ago", state(0, 0, std::nullopt, at(2, 18, 1), true), "All sent · Mon 2 Mar 18:01 · working offline",
         SyncStanding::synced},
    };
    // Sentences and standings are worked out without a widget; the window is here for its theme,
    // from which the colours compared below are looked up.
    ThemedWindow w({500, 200});
    const auto& s = AppThemeContext::scheme(&w.window);
    const auto& c = AppThemeContext::appColors(&w.window);
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        EXPECT_EQ(SyncLine::sentenceFor(one.state, kToday), one.sentence);
        EXPECT_EQ(SyncLine::standingOf(one.state), one.standing);
    }
    // Failed takes its three colours from the scheme's error roles, while pending and synced take
    // theirs from the app colours.
    EXPECT_EQ(SyncLine::coloursOf(SyncStanding::failed, s, c), (SyncLineColours{s.error, s.errorContainer, s.onErrorContainer}));
    EXPECT_EQ(SyncLine::coloursOf(SyncStanding::pending, s, c), (SyncLineColours{c.warn, c.warnContainer, c.onWarnContainer}));
    EXPECT_EQ(SyncLine::coloursOf(SyncStanding::synced, s, c), (SyncLineColours{c.good, c.goodContainer, c.onGoodContainer}));
    // Parts that are not set, here the message and the last sync, are left out of the debug text.
    EXPECT_EQ((SyncLineState{.queued = 5, .refused = 2, .offline = true}).toString(), "SyncLineState(queued 5, refused 2, offline)");
}

TEST(SyncLineTest, StatesAreEqualToTheMinute) {
    // Starting at 10 s past 08:38 gives both outcomes: 20 s later is 08:38:30, the same minute,
    // while 45 s and 55 s later are 08:38:55 and 08:39:05, just 10 s apart but in two minutes.
    // Equality goes by the minute an instant falls in, not by the distance between two instants.
    const Instant base = Instant::utc(2026, 3, 5, 8, 38, 10);
    const auto state = [](std::optional<Instant> last) { return SyncLineState{.lastSynced = last}; };
    EXPECT_EQ(state(base), state(base.addSecs(20))) << "20 s apart in one minute";
    // Equal states must hash alike or a hashed container would keep both, so the hash has to
    // ignore the seconds too.
    EXPECT_EQ(qHash(state(base)), qHash(state(base.addSecs(20))));
    EXPECT_NE(state(base.addSecs(45)), state(base.addSecs(55))) << "across a minute boundary";
    EXPECT_NE(state(base), state(std::nullopt));
    EXPECT_EQ(state(std::nullopt), state(std::nullopt));
    EXPECT_NE((SyncLineState{.queued = 1}), (SyncLineState{.queued = 2}));
    // A message that is present but empty is not the same as no message.
    EXPECT_NE((SyncLineState{.message = QString()}), (SyncLineState{}));
}

TEST(SyncLineTest, TheViewDrawsItsStandingAndSyncsNowByKeyboard) {
    ThemedWindow w({600, 200});
    int synced = 0;
    // The window owns the line as its parent, so nothing deletes it here. The line gets its button
    // because a callback is given; the plain line at the end has no callback and returns null.
    auto* line = new SyncLine({.refused = 2}, kToday, [&] { ++synced; }, &w.window);
    line->setGeometry(0, 0, 500, 60);
    line->show();
    EXPECT_EQ(line->objectName(), "syncLine");
    EXPECT_EQ(line->standing(), SyncStanding::failed);
    EXPECT_GE(line->minimumSizeHint().height(), 44);
    QPushButton* now = line->syncNowButton();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->objectName(), "syncLine.now");
    EXPECT_EQ(now->text(), "Sync now");
    // The layout is settled while events are processed, so the button's height is read after this.
    QApplication::processEvents();
    EXPECT_GE(now->height(), 36);
    // A focused push button clicks when Space is released. keyClick sends the press and the
    // release, which must come to exactly one sync.
    now->setFocus(Qt::TabFocusReason);
    QTest::keyClick(now, Qt::Key_Space);
    EXPECT_EQ(synced, 1);
    SyncLine plain({}, kToday);
    EXPECT_EQ(plain.syncNowButton(), nullptr);
    EXPECT_EQ(plain.sentence(), "All sent");
}

// The caption in a card, as the gallery and the boards place it: every line
// it draws gets its height, whether the text wraps or not.
TEST(AsOfCaptionTest, EveryDrawnLineHasItsHeightInACard) {
    // At 1440 wide the unsent count alone takes the caption from one line to two, so a narrow card
    // is not the only cause of a second line.
    struct Case {
        const char* name;
        int width;
        int unsent;
        int lines;
    } cases[] = {
        {"one line on a wide card", 1440, 0, 1},
        {"the unsent count as well", 1440, 1234, 2},
        {"on a phone", 420, 12, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThemedWindow w({c.width, 400});
        // The caption is made without a parent and handed to the card as a child; the
        // parentWidget() call at the end relies on the card having taken it in.
        auto* caption = new AsOfCaption({.at = at(1, 7, 5), .unsent = c.unsent}, kToday);
        auto* card = new DashCard({.title = QStringLiteral("Sync"), .children = {caption}}, &w.window);
        card->setGeometry(0, 0, c.width - 20, 300);
        card->show();
        QCoreApplication::processEvents();
        auto* text = caption->findChild<LineLimitedText*>(QStringLiteral("asOf.text"));
        ASSERT_TRUE(text);
        // The lines are asked for at the width the layout really gave, so the count is that of the
        // lines drawn in this card.
        const int drawn = int(text->shownLines(text->width()).size());
        EXPECT_EQ(drawn, c.lines) << text->text().toStdString();
        EXPECT_GE(text->height(), drawn * QFontMetrics(text->font()).lineSpacing()) << "no line cut off";
        // QRect's bottom() is top + height - 1, so a caption that ends level with its parent still
        // passes.
        EXPECT_LE(caption->geometry().bottom(), caption->parentWidget()->height());
    }
}

}  // namespace
