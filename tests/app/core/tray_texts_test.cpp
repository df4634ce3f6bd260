/*
 * Fixes the wording shown for the tray: the status line for a sync state and its pending count,
 * and the message that the program is still running.
 */
#include "app/core/tray_texts.h"

#include <gtest/gtest.h>

namespace qrd::tray_texts {
namespace {

using sync::SyncState;

TEST(TrayTexts, StatusFollowsTheQueue) {
    // Zero, one and several writes are worded separately. Zero drops the count except while
    // syncing, which still says "Sending 0 writes".
    struct Case {
        SyncState state;
        int pending;
        const char* text;
    } cases[] = {
        {SyncState::offline, 0, "Working offline"},
        {SyncState::offline, 1, "Working offline \u00B7 1 write waiting"},
        {SyncState::offline, 7, "Working offline \u00B7 7 writes waiting"},
        {SyncState::idle, 0, "Everything is sent"},
        {SyncState::idle, 1, "1 write left"},
        {SyncState::idle, 3, "3 writes left"},
        {SyncState::syncing, 0, "Sending 0 writes"},
        {SyncState::syncing, 2, "Sending 2 writes"},
        {SyncState::error, 0, "Last sync failed"},
        {SyncState::error, 4, "Last sync failed \u00B7 4 writes held"},
    };
    for (const auto& c : cases) {
        // The expected texts contain a middle dot, which is not ASCII, so they are decoded as
        // UTF-8.
        EXPECT_EQ(status(SyncStatus{c.state, c.pending}), QString::fromUtf8(c.text)) << c.text;
    }
    // No status yet is different from an idle queue and has its own text.
    EXPECT_EQ(status(std::nullopt), QStringLiteral("Starting up"));
}

TEST(TrayTexts, StillRunningBodyCountsTheUnsentWrites) {
    const QString tail = QStringLiteral(" To quit, right-click the QRD icon in the taskbar tray and choose Quit QRD.");
    // With nothing unsent the counting sentence is left out altogether.
    EXPECT_EQ(stillRunningBody(0), QStringLiteral("It keeps sending captures from the tray.") + tail);
    EXPECT_EQ(stillRunningBody(1), QStringLiteral("It keeps sending captures from the tray. 1 write still to send.") + tail);
    EXPECT_EQ(stillRunningBody(5), QStringLiteral("It keeps sending captures from the tray. 5 writes still to send.") + tail);
}

}  // namespace
}  // namespace qrd::tray_texts
