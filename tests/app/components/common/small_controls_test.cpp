/*
 * Drives the small shared controls as a user or their owner would: clicks, new item lists, resizes
 * and followed links. The controls take their behaviour as callbacks, so the tests count calls and
 * collect arguments instead of causing real effects. AsyncButton follows the future its action
 * returns, and AnimatedDiffList compares items by key and can hand widgets back to an outside
 * owner. Where work ends asynchronously, events are processed before the result is checked.
 */
#include "app/components/common/small_controls.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QTest>
#include <gtest/gtest.h>

namespace qrd {
namespace {

TEST(AsyncButton, IgnoresASecondPressWhileItsActionRuns) {
    int runs = 0;
    // The promise is held outside the action, so the work stays unfinished until the test ends it.
    auto promise = std::make_shared<QPromise<void>>();
    AsyncButton b("Update now", [&] {
        ++runs;
        promise->start();
        return promise->future();
    });
    b.resize(160, 44);
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_TRUE(b.busy());
    EXPECT_FALSE(b.isEnabled());
    b.click();
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    promise->finish();
    // The button reacts to the finished future through the event loop, so busy() is read after the
    // queued events.
    QApplication::processEvents();
    EXPECT_FALSE(b.busy());
    EXPECT_TRUE(b.isEnabled());
    EXPECT_EQ(b.text(), "Update now");
}

TEST(AsyncButton, AFailedActionLeavesItUsable) {
    int runs = 0;
    AsyncButton b("Retry", [&]() -> QFuture<void> {
        ++runs;
        QPromise<void> p;
        p.start();
        // The future already carries its exception when the button receives it. The second click
        // has to reach the action again, which it could not if the button had stayed busy.
        p.setException(std::make_exception_ptr(std::runtime_error("boom")));
        p.finish();
        return p.future();
    });
    b.click();
    QApplication::processEvents();
    EXPECT_FALSE(b.busy());
    b.click();
    EXPECT_EQ(runs, 2);
}

TEST(AsyncButton, WithoutActionIsDisabledAndShowsItsLabel) {
    AsyncButton b("Save", {});
    EXPECT_FALSE(b.isEnabled());
    EXPECT_EQ(b.text(), "Save");
}

struct Item {
    QString key;
    QString text;
};

TEST(AnimatedDiffList, InsertsAndRemovesByKey) {
    QList<QString> inserted;
    AnimatedDiffList<Item> list(
        {{"A", "a"}, {"B", "b"}, {"C", "c"}}, [](const Item& i) { return i.key; },
        [](const Item& i) { return new QLabel(i.text); }, 10, [&](const Item& i) { inserted << i.key; });
    EXPECT_TRUE(inserted.isEmpty());  // the first list is shown as it is
    list.setItems({{"B", "b"}, {"C", "c"}, {"D", "d"}});
    // The callback hears of D alone: B and C were shown before, and A leaving is no insertion.
    EXPECT_EQ(inserted, QList<QString>({"D"}));
    EXPECT_EQ(list.shownKeys(), QStringList({"B", "C", "D"}));
    list.setItems({{"C", "c"}, {"B", "b2"}, {"D", "d"}});  // reorder and new content, no insert
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(list.shownKeys(), QStringList({"C", "B", "D"}));
}

TEST(AnimatedDiffList, BorrowedItemsAreGivenBackNeverDeleted) {
    // Items a cache owns: built again as the same widget they stay put; a
    // replaced or removed one goes back to its owner alive.
    QWidget owner;
    // A QPointer clears itself when its label is deleted: that tells the builder to make a new one
    // and shows the test whether a widget survived. The owner, this cache and the list of returned
    // widgets are declared before the diff list, so they are destroyed after it and its callbacks
    // never refer to dead objects.
    QHash<QString, QPointer<QLabel>> cache;
    const auto cached = [&](const Item& i) -> QWidget* {
        if (!cache.value(i.key)) cache[i.key] = new QLabel(i.text, &owner);
        return cache[i.key];
    };
    QList<QWidget*> given;
    AnimatedDiffList<Item> list({{"A", "a"}, {"B", "b"}}, [](const Item& i) { return i.key; }, cached, 10);
    list.setRelease([&](QWidget* w) {
        given << w;
        // Moving the widget to its owner ends the list's parenthood, so the list's destruction
        // cannot delete it.
        w->setParent(&owner);
    });
    QPointer<QLabel> a = cache["A"];
    list.setItems({{"A", "a"}, {"B", "b"}});
    EXPECT_TRUE(given.isEmpty()) << "the same widgets stay where they are";
    EXPECT_TRUE(list.isAncestorOf(a));
    delete cache["B"].data();  // the cache drops B's widget: a new one replaces it
    list.setItems({{"A", "a"}, {"B", "b"}});
    list.setItems({{"B", "b"}});  // A leaves
    QCoreApplication::processEvents();
    ASSERT_TRUE(a) << "a removed item is not deleted";
    EXPECT_TRUE(given.contains(a.data()));
    EXPECT_EQ(a->parentWidget(), &owner);
    QPointer<QLabel> b = cache["B"];
    // Hands back the items still shown, here B, while the list itself lives on.
    list.releaseItems();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->parentWidget(), &owner);
}

TEST(DialogBody, FollowsTheWindowWidth) {
    for (auto [window, expected] : {std::pair{1000, 480}, {400, 320}, {300, 280}}) {
        QWidget top;
        top.resize(window, 600);
        QWidget* body = dialogBody(&top, new QLabel("x"));
        // Equal minimum and maximum pin the width: 400 - 80 = 320, while 920 and 220 are held to
        // 480 and 280.
        EXPECT_EQ(body->minimumWidth(), expected);
        EXPECT_EQ(body->maximumWidth(), expected);
        delete body;
    }
}

TEST(RoundIconButton, SizeAndOptionalTooltip) {
    RoundIconButton plain(QIcon(), {});
    EXPECT_EQ(plain.size(), QSize(34, 34));
    EXPECT_TRUE(plain.toolTip().isEmpty());
    RoundIconButton search(QIcon(), {}, "Search");
    EXPECT_EQ(search.toolTip(), "Search");
}

TEST(FloatingBar, FlatIgnoresTheMargin) {
    FloatingBar flat(new QLabel("x"), QMargins(12, 8, 12, 8), false);
    flat.resize(300, 60);
    EXPECT_EQ(flat.barRect(), flat.rect());
    FloatingBar floating(new QLabel("x"), QMargins(12, 8, 12, 8), true);
    floating.resize(300, 60);
    // The margins come off both sides: 300 - 2 * 12 = 276 wide and 60 - 2 * 8 = 44 high.
    EXPECT_EQ(floating.barRect(), QRect(12, 8, 276, 44));
}

TEST(LegalLinks, ReadsTheSentenceAndOpensEachLink) {
    LegalLinks links("By signing in you agree to the", "https://example.test/terms", "https://example.test/privacy",
                     Qt::AlignCenter);
    QList<QUrl> opened;
    // The opener receives the address, so the test starts no browser; its result tells whether
    // opening worked.
    links.setOpener([&](const QUrl& u) {
        opened << u;
        return true;
    });
    QTextDocument doc;
    // text() is markup with links in it; the document reduces it to the sentence a reader sees.
    doc.setHtml(links.text());
    EXPECT_EQ(doc.toPlainText(), "By signing in you agree to the Terms of Service and Privacy Policy.");
    links.open("terms");
    links.open("privacy");
    EXPECT_EQ(opened, QList<QUrl>({QUrl("https://example.test/terms"), QUrl("https://example.test/privacy")}));
}

TEST(LegalLinks, ALinkThatCannotOpenIsOnlyLogged) {
    LegalLinks links("QRD is provided under the", "not a url", "https://example.test/privacy");
    int calls = 0;
    links.setOpener([&](const QUrl&) {
        ++calls;
        return false;
    });
    EXPECT_NO_THROW(links.open("terms"));
    EXPECT_NO_THROW(links.open("privacy"));
    // Two links are followed but the opener runs once: the malformed address is turned away before
    // it, and the other one reaches it and is refused.
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace qrd
