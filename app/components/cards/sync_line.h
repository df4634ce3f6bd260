#pragma once
// Whether this device's captures have reached the server: a band in the
// colours of its standing (failed, pending, synced) with a dot, a sentence
// and an optional "Sync now" button, over a SyncLineState. Two states equal
// to the minute draw the same, so a sync within the same minute changes
// nothing.
//
//   auto* line = new SyncLine(state, today, [&] { sync.syncNow(); });
//   line->setState(next, today);   // in place
#include <QDate>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/core/instant.h"
#include "app/theme/app_tokens.h"

class QPushButton;

namespace qrd {

class LineLimitedText;

struct SyncLineState {
    int queued = 0;                    // writes waiting in the offline queue
    int refused = 0;                   // writes the server refused
    std::optional<QString> message{};  // the last refusal message
    std::optional<Instant> lastSynced{};
    bool offline = false;

    // "SyncLineState(queued 5, refused 2, offline)".
    QString toString() const;
    // Equal when the counts, message and offline flag are, and the last
    // syncs fall in the same minute since the epoch (or both are absent).
    bool operator==(const SyncLineState& o) const;
};
size_t qHash(const SyncLineState& s, size_t seed = 0);

enum class SyncStanding { failed, pending, synced };

struct SyncLineColours {
    QColor dot, background, text;
    bool operator==(const SyncLineColours&) const = default;
};

class SyncLine : public QWidget {
    Q_OBJECT
public:
    SyncLine(const SyncLineState& state, const QDate& today, std::function<void()> onSyncNow = {},
             QWidget* parent = nullptr);

    static QString sentenceFor(const SyncLineState& state, const QDate& today);
    static SyncStanding standingOf(const SyncLineState& state);
    static SyncLineColours coloursOf(SyncStanding standing, const ColorScheme& scheme, const AppColors& colours);

    const SyncLineState& state() const { return state_; }
    QString sentence() const;
    SyncStanding standing() const { return standingOf(state_); }
    QPushButton* syncNowButton() const { return now_; }
    void setState(const SyncLineState& state, const QDate& today);
    QSize minimumSizeHint() const override;

private:
    void applyColours();
    SyncLineState state_;
    QDate today_;
    LineLimitedText* text_ = nullptr;
    QPushButton* now_ = nullptr;
    std::function<void()> onSyncNow_;
};

}  // namespace qrd
