/*
 * Follows the launch intro, if there is one when the slot is built, and sets the mark's opacity to
 * match its phase. The slot's first show and the intro's awaitingSlot phase can come in either
 * order, so both queue a report, and report() goes ahead when both conditions hold.
 */
#include "app/components/common/mark_slot.h"

#include "app/components/common/logo_mark.h"
#include "app/core/launch_intro.h"

#include <QGraphicsOpacityEffect>
#include <QTimer>
#include <QVBoxLayout>

namespace qrd {

MarkSlot::MarkSlot(LogoMark* child, QWidget* parent) : QWidget(parent), mark_(child ? child : new LogoMark(32)) {
    setObjectName(QStringLiteral("titlebar.markSlot"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(mark_);
    // Hidden keeps its size and state: the mark stays laid out, only unpainted.
    auto* effect = new QGraphicsOpacityEffect(mark_);
    effect->setOpacity(1);
    mark_->setGraphicsEffect(effect);
    follow();
}

void MarkSlot::follow() {
    intro_ = LaunchIntro::maybe();
    if (!intro_) return;
    connect(intro_, &LaunchIntro::phaseChanged, this, [this](LaunchPhase phase) {
        sync();
        // Waits for the next turn of the event loop, so pending layout work can finish before the
        // position is read.
        if (phase == LaunchPhase::awaitingSlot) QTimer::singleShot(0, this, [this] { report(); });
    });
    sync();
}

bool MarkSlot::markHidden() const { return intro_ && intro_->hidesSlot(); }

void MarkSlot::sync() {
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(mark_->graphicsEffect())) {
        effect->setOpacity(markHidden() ? 0 : 1);
    }
}

void MarkSlot::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (reportedOnce_) return;
    reportedOnce_ = true;
    QTimer::singleShot(0, this, [this] { report(); });
}

void MarkSlot::report() {
    // A call that comes too early is simply dropped.
    if (!intro_ || intro_->phase() != LaunchPhase::awaitingSlot || !isVisible()) return;
    if (width() <= 0 || height() <= 0) return;
    const QPoint topLeft = mapTo(window(), QPoint(0, 0));
    intro_->land(QRectF(topLeft, QSizeF(size())));
}

}  // namespace qrd
