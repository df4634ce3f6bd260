/*
 * Turns a SyncLineState into one sentence and one of three colour sets, and shows them in a band
 * with a dot and an optional button. The static functions decide the words, the standing and the
 * colours from their arguments alone. Words and standing both rank refused above queued above
 * synced, so the two must be changed together. The constructor builds the row and finishes with
 * applyColours; setState later replaces the text and recolours the band only when the standing
 * turns.
 */
#include "app/components/cards/sync_line.h"

#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QPushButton>

#include "app/components/cards/as_of_caption.h"
#include "app/components/cards/line_limited_text.h"
#include "app/components/common/form_factor.h"
#include "app/components/common/paint_colour.h"
#include "app/core/fmt.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

// Rounds down on both sides of the epoch. Integer division cuts toward zero, so negative times are
// rounded by hand: -1 µs gives minute -1, while +1 µs gives 0. Plain division would put both in
// minute 0 and make them equal.
std::optional<qint64> minuteOf(const std::optional<Instant>& at) {
    if (!at) return std::nullopt;
    const qint64 us = at->microsSinceEpoch();
    const qint64 perMinute = 60'000'000;
    return us >= 0 ? us / perMinute : -((-us + perMinute - 1) / perMinute);
}

// The dot: a filled circle painted in the standing's colour.
class SyncDot : public QWidget {
public:
    // applyColours finds the dot by this object name and casts the result without a check, so no
    // other child of the line may carry it.
    explicit SyncDot(QWidget* parent) : QWidget(parent) {
        setFixedSize(8, 8);
        setObjectName(QStringLiteral("syncLine.dot"));
    }
    void setColour(const QColor& c) {
        if (c == colour_) return;
        colour_ = c;
        update();
    }
    QColor colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(paintColour(this, colour_));
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor colour_;
};

// "Sync now": a text button at least the secondary control height.
class SyncNowButton : public QPushButton {
public:
    explicit SyncNowButton(QWidget* parent) : QPushButton(QStringLiteral("Sync now"), parent) {}
    QSize sizeHint() const override {
        const QSize s = QPushButton::sizeHint();
        return {s.width(), std::max(s.height(), AppMetrics::secondary(this))};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

}  // namespace

// The message and the last sync are left out, so two unequal states can print the same text.
QString SyncLineState::toString() const {
    return QStringLiteral("SyncLineState(queued ") + QString::number(queued) + QStringLiteral(", refused ") +
           QString::number(refused) + (offline ? QStringLiteral(", offline") : QString()) + u')';
}

bool SyncLineState::operator==(const SyncLineState& o) const {
    return queued == o.queued && refused == o.refused && message == o.message && offline == o.offline &&
           minuteOf(lastSynced) == minuteOf(o.lastSynced);
}

// Hashes the minute, not the exact instant, because states that operator== calls equal must hash
// alike. The has_value flags keep an absent message apart from an empty one, and no sync apart
// from one in minute 0, as the comparison does.
size_t qHash(const SyncLineState& s, size_t seed) {
    const auto minute = minuteOf(s.lastSynced);
    return qHashMulti(seed, s.queued, s.refused, s.message.value_or(QString()), s.message.has_value(), s.offline,
                      minute.has_value(), minute.value_or(0));
}

// The first case that fits wins. With 2 refused, 5 queued and no message it gives the 2 loads as
// refused, the 5 as queued, then the stock reason; an empty message also takes the stock reason.
// Being offline is not mentioned while anything is refused.
QString SyncLine::sentenceFor(const SyncLineState& s, const QDate& today) {
    if (s.refused > 0) {
        QString out = Fmt::loads(s.refused) + QStringLiteral(" refused");
        if (s.queued > 0) out += QStringLiteral(" · ") + Fmt::loads(s.queued) + QStringLiteral(" queued");
        const bool said = s.message && !s.message->isEmpty();
        return out + QStringLiteral(" · ") + (said ? *s.message : QStringLiteral("the server would not take them"));
    }
    if (s.queued > 0) {
        return Fmt::loads(s.queued) + (s.offline ? QStringLiteral(" queued · working offline, records safe on this device")
                                                 : QStringLiteral(" queued · sending"));
    }
    QString out = QStringLiteral("All sent");
    // The only place where today matters: the wording of the last sync is relative to it. Without
    // a last sync the sentence goes straight on.
    if (s.lastSynced) out += QStringLiteral(" · ") + syncedWhen(*s.lastSynced, today);
    if (s.offline) out += QStringLiteral(" · working offline");
    return out;
}

// Being offline does not change the standing: an offline device with nothing queued or refused
// still counts as synced.
SyncStanding SyncLine::standingOf(const SyncLineState& s) {
    if (s.refused > 0) return SyncStanding::failed;
    if (s.queued > 0) return SyncStanding::pending;
    return SyncStanding::synced;
}

// Each container colour of the error set falls back on its own when the scheme leaves it invalid:
// the background to error, the text to onError. The synced case breaks out to the last return,
// which also gives every path a result.
SyncLineColours SyncLine::coloursOf(SyncStanding standing, const ColorScheme& s, const AppColors& c) {
    switch (standing) {
        case SyncStanding::failed:
            return {s.error, s.errorContainer.isValid() ? s.errorContainer : s.error,
                    s.onErrorContainer.isValid() ? s.onErrorContainer : s.onError};
        case SyncStanding::pending: return {c.warn, c.warnContainer, c.onWarnContainer};
        case SyncStanding::synced: break;
    }
    return {c.good, c.goodContainer, c.onGoodContainer};
}

SyncLine::SyncLine(const SyncLineState& state, const QDate& today, std::function<void()> onSyncNow, QWidget* parent)
    : QWidget(parent), state_(state), today_(today), onSyncNow_(std::move(onSyncNow)) {
    setObjectName(QStringLiteral("syncLine"));
    const auto& t = AppThemeContext::of(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(10);
    row->addWidget(new SyncDot(this), 0, Qt::AlignVCenter);
    text_ = new LineLimitedText(sentenceFor(state, today), 3, this);
    text_->setObjectName(QStringLiteral("syncLine.text"));
    // This ink is provisional; applyColours at the end of the constructor sets the one for the
    // actual standing.
    AppTheme::styleText(text_, t.text.bodyStrong, t.colors.onGoodContainer);
    row->addWidget(text_, 1, Qt::AlignVCenter);
    // Without a callback no button is made and now_ stays null, which syncNowButton passes on to
    // its callers and applyColours has to test.
    if (onSyncNow_) {
        now_ = new SyncNowButton(this);
        now_->setObjectName(QStringLiteral("syncLine.now"));
        now_->setProperty("variant", QStringLiteral("text"));
        now_->setAutoDefault(true);  // Enter presses it as Space does
        connect(now_, &QPushButton::clicked, this, [this] {
            if (onSyncNow_) onSyncNow_();
        });
        row->addWidget(now_, 0, Qt::AlignVCenter);
    }
    applyColours();
}

QString SyncLine::sentence() const { return text_->text(); }

QSize SyncLine::minimumSizeHint() const {
    const QSize s = QWidget::minimumSizeHint();
    return {s.width(), std::max(s.height(), AppMetrics::control(this))};
}

// Reads state_, so the new state must be stored before this is called.
void SyncLine::applyColours() {
    const auto& t = AppThemeContext::of(this);
    const SyncLineColours c = coloursOf(standingOf(state_), t.scheme, t.colors);
    AppTheme::setSurface(this, {c.background, QColor(), 12});
    AppTheme::setInk(text_, c.text);
    if (now_) AppTheme::setInk(now_, c.text);
    if (auto* dot = static_cast<SyncDot*>(findChild<QWidget*>(QStringLiteral("syncLine.dot")))) dot->setColour(c.dot);
    setMinimumHeight(AppMetrics::control(this));
}

// Equality is to the minute, so a sync within the same minute returns early and state() keeps the
// earlier instant. The date is compared as well, since an unchanged state can need other words on
// a new day.
void SyncLine::setState(const SyncLineState& state, const QDate& today) {
    if (state == state_ && today == today_) return;
    // Worked out before state_ is overwritten; afterwards both sides would be the same and the
    // colours would never follow.
    const bool turned = standingOf(state) != standingOf(state_);
    state_ = state;
    today_ = today;
    text_->setText(sentenceFor(state, today));
    if (turned) applyColours();
}

}  // namespace qrd
