/*
 * Shows a tinted bar only while an update is ready and swaps its right end between an install
 * button and a progress ring. The constructor builds the row once; after that the port's ready and
 * applying values drive render(), which picks the line and hands it to the eliding label. Theme
 * changes arrive through changeEvent() and only recolour what is there. Without a port nothing is
 * subscribed and the strip stays hidden.
 */
#include "app/components/shell/update_strip.h"

#include <QEvent>
#include <QPainter>

#include "app/components/common/layout_builders.h"
#include "app/components/common/progress_ring.h"
#include "app/components/icons/app_icons.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {
namespace {

// One line that ends in an ellipsis when it does not fit.
class ElidingLabel : public QLabel {
public:
    // The unshortened text is kept apart because the label's own text() holds the elided form,
    // from which a wider label could not be refilled.
    void setFullText(const QString& text) {
        full_ = text;
        setToolTip(text);
        refit();
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        refit();
    }

private:
    void refit() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width()))); }
    QString full_;
};

}  // namespace

QString UpdateStrip::textOf(bool applying, bool compact) {
    if (applying) return update_texts::downloading;
    return compact ? kReady : kReadyWide;
}

UpdateStrip::UpdateStrip(bool compact, std::optional<UpdatePort> service, QWidget* parent)
    : QWidget(parent), compact_(compact), updates_(std::move(service)),
      workers_(Scheduler::system(), QStringLiteral("update strip")) {
    setObjectName(QStringLiteral("update.strip"));
    setFixedHeight(kHeight);
    const AppColors& colors = AppThemeContext::appColors(this);
    auto* icon = icon_ = new ConIcon(QStringLiteral("assets/icons/app/system_update.svg"), 14, colors.good);
    label_ = new ElidingLabel;
    label_->setMinimumWidth(0);
    // Ignored makes the row disregard the label's size hint, so a long line cannot force the strip
    // wider and a refit does not feed a new width back into the layout.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    install_ = new QPushButton(update_texts::installAndRestart);
    install_->setObjectName(QStringLiteral("update.strip.install"));
    install_->setProperty("variant", QStringLiteral("text"));
    install_->setCursor(Qt::PointingHandCursor);
    ring_ = new ProgressRing(12, 1.6, colors.good);
    setLayout(Row{icon, Spacing{8}, Flex{label_, 1}, Spacing{8}, install_, ring_}.margins(12, 0).build());
    restyle();
    // Returning before the subscription means render() is not reached without a port, so it can
    // dereference updates_ unchecked.
    if (!updates_) {
        setVisible(false);
        return;
    }
    connect(install_, &QPushButton::clicked, this,
            guarded(QStringLiteral("update could not be applied"), [this](bool) { updates_->applyAndRestart(); }));
    workers_.subscribeAll(updates_->ready, updates_->applying, [this] { render(); });
}

void UpdateStrip::render() {
    // Readiness decides first: an applying value is not looked at until an update is ready.
    if (!updates_->ready()) {
        setVisible(false);
        return;
    }
    const bool applying = updates_->applying();
    text_ = textOf(applying, compact_);
    install_->setVisible(!applying);
    ring_->setVisible(applying);
    elide();
    setVisible(true);
}

void UpdateStrip::restyle() {
    const AppThemeData& theme = AppThemeContext::of(this);
    const QColor ink = Paint::lerpColor(theme.colors.good, theme.scheme.onSurface, 0.3);
    AppTheme::styleText(label_, theme.text.detail, ink);
    icon_->setColor(theme.colors.good);
    ring_->setColor(theme.colors.good);
    AppTheme::setRole(install_, "updateInstall");
}

// The cast holds because the constructor only ever puts an ElidingLabel in label_.
void UpdateStrip::elide() { static_cast<ElidingLabel*>(label_)->setFullText(text_); }

void UpdateStrip::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) restyle();
    QWidget::changeEvent(e);
}

void UpdateStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Paint::withOpacity(AppThemeContext::appColors(this).good, 0.12));
}

}  // namespace qrd
