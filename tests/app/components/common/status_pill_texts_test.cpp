#include "app/components/common/status_pill_texts.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "app/components/common/status_pill.h"

namespace qrd {
namespace {

using shell::SyncState;

struct TextCase {
    SyncState state;
    int pending;
    const char* label;
    const char* tooltip;
    const char* strip;
};

TEST(SyncTexts, EveryStateAndCount) {
    const TextCase cases[] = {
        {SyncState::synced, 0, "Synced", "All records uploaded", ""},
        {SyncState::pending, 0, "Syncing 0", "0 record(s) queued on this device", "Syncing"},
        {SyncState::pending, 1, "Syncing 1", "1 record(s) queued on this device", "Syncing 1 record"},
        {SyncState::pending, 1250, "Syncing 1,250", "1250 record(s) queued on this device",
         "Syncing 1,250 records"},
        {SyncState::failed, 3, "Sync failed", "Upload failed - records are safe on device",
         "Sync failed - records are safe on device"},
        {SyncState::offline, 0, "Offline",
         "The server cannot be reached - anything captured now is safe on this device and goes up "
         "when the line returns",
         "Working offline - your records are safe on this device"},
        {SyncState::offline, 1, "Offline",
         "The server cannot be reached - 1 record(s) are safe on this device and go up when the "
         "line returns",
         "Working offline - 1 record safe on this device"},
        {SyncState::offline, 1250, "Offline",
         "The server cannot be reached - 1250 record(s) are safe on this device and go up when "
         "the line returns",
         "Working offline - 1,250 records safe on this device"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.pending);
        EXPECT_EQ(syncPillLabel(c.state, c.pending), QString::fromUtf8(c.label));
        EXPECT_EQ(syncPillTooltip(c.state, c.pending), QString::fromUtf8(c.tooltip));
        EXPECT_EQ(syncStripText(c.state, c.pending), QString::fromUtf8(c.strip));
    }
}

}  // namespace
}  // namespace qrd

namespace qrd::test {
namespace {

// An elided label shows what Qt's cut of its text at its width is, about
// the width where the text just fits, for texts that end in a space, hold a
// mnemonic sign, run right to left, break a line, hold a tab or may be
// markup, with and without a margin and a buddy.
TEST(ElidedLabelText, IsQtsCutAtEveryWidthAboutTheFit) {
    const QString texts[] = {QStringLiteral("OPERATING STATUS"),
                             QStringLiteral("Fleet number "),
                             QStringLiteral("Tyres & tracks"),
                             QStringLiteral("\u05de\u05db\u05d5\u05e0\u05d4 \u05d7\u05d3\u05e9\u05d4"),
                             QStringLiteral("First line\nsecond line"),
                             QStringLiteral("Hours\ton arrival"),
                             QStringLiteral("<b>Bold</b> words"),
                             QStringLiteral("ffi fl \u2014 \u2019s")};
    for (const QString& text : texts) {
        for (int margin : {0, 3}) {
            for (bool buddy : {false, true}) {  // a buddy shows the mnemonic: its hint is narrower
                QWidget other;
                ElidedLabel label(text);
                label.setMargin(margin);
                if (buddy) label.setBuddy(&other);
                label.ensurePolished();
                const int fit = label.fontMetrics().horizontalAdvance(text);
                for (int width = fit - 4; width <= fit + 2 * margin + 4; ++width) {
                    label.resize(width, 20);
                    EXPECT_EQ(label.shownText(), label.fontMetrics().elidedText(text, Qt::ElideRight, width))
                        << text.toStdString() << " margin " << margin << " buddy " << buddy << " width " << width;
                }
            }
        }
    }
}

}  // namespace
}  // namespace qrd::test
