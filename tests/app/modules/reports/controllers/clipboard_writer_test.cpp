/*
 * Tests the system clipboard writer against the application's real clipboard. One test reads back
 * the flags, the other writes texts under several flag sets and compares what arrives.
 */
#include "app/modules/reports/controllers/clipboard_writer.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "support/await_future.h"

namespace qrd {
namespace {

TEST(SystemClipboardWriter, AWriterMadeWithoutFlagsHasBothClear) {
    const SystemClipboardWriter plain;
    EXPECT_FALSE(plain.windowsLineEndings);
    EXPECT_FALSE(plain.unconfirmed);
    // A flag not named in the braces keeps its default, so unconfirmed stays false.
    const SystemClipboardWriter windows({.windowsLineEndings = true});
    EXPECT_TRUE(windows.windowsLineEndings);
    EXPECT_FALSE(windows.unconfirmed);
}

// Whatever its flags, the writer puts the text on the clipboard as given.
TEST(SystemClipboardWriter, TheTextReachesTheClipboardAsItIs) {
    struct Case {
        ClipboardFlags flags;
        QString text;
    };
    const Case cases[] = {
        {{}, QStringLiteral("*NPIT*\n *DATE: 05/03/2026*")},
        {{.windowsLineEndings = true}, QStringLiteral("*NPIT*\r\n *DATE: 05/03/2026*\r\n- \U0001F527 EX01 Hose")},
        {{.windowsLineEndings = true, .unconfirmed = true}, QStringLiteral("*NPIT*\n\u23F8\uFE0F")},
    };
    for (const Case& c : cases) {
        // Cleared so that text left by an earlier case cannot pass for this one's.
        QGuiApplication::clipboard()->clear();
        SystemClipboardWriter writer(c.flags);
        QFuture<void> done = testing::awaited(writer.write(c.text));
        ASSERT_TRUE(done.isFinished());
        EXPECT_EQ(testing::failureOf(done), nullptr);
        // An exact match: "\r\n" and a bare "\n" both come back unchanged, even with
        // windowsLineEndings set.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.text);
    }
}

}  // namespace
}  // namespace qrd
