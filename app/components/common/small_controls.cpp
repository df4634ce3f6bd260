/*
 * Paints buttons, bars and links in the theme's colours and keeps their state consistent while
 * asynchronous work or animations run. A press on the async button goes through run(), which holds
 * the busy state until the action's future ends, and the paint code reads that state rather than
 * the widget's own text. The keyed list puts each item in a wrapper widget: apply() asks diffByKey
 * what left and arrived, animate() plays it, and retire() disposes of what has gone. Failures of
 * actions and links are raised as exceptions inside guard().
 */
#include "app/components/common/small_controls.h"

#include "app/theme/app_tokens.h"
#include "app/core/reactive/guard.h"

#include <QEvent>
#include <QDesktopServices>
#include <QFutureWatcher>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qrd {

// ---- AsyncButton ----

AsyncButton::AsyncButton(const QString& label, Action onPressed, bool filled, const QIcon& icon, QWidget* parent)
    : QPushButton(label, parent), action_(std::move(onPressed)), label_(label), icon_(icon), filled_(filled) {
    // The initial enabled state follows the action: a button built without one stays disabled
    // until setAction() supplies it.
    setMinimumHeight(filled ? 44 : 40);
    if (!icon.isNull()) setIcon(icon);
    spin_ = new QTimer(this);
    spin_->setInterval(100);  // 12 dots, one cycle per 1200 ms
    connect(spin_, &QTimer::timeout, this, [this] {
        spinStep_ = (spinStep_ + 1) % 12;
        update();
    });
    connect(this, &QPushButton::clicked, this, [this] { guard(QStringLiteral("async button"), [this] { run(); }); });
    setEnabled(bool(action_));
}

// May be called while an action runs. The running one is unaffected, and done() in run() later
// enables the button according to the action held by then.
void AsyncButton::setAction(Action a) {
    action_ = std::move(a);
    setEnabled(bool(action_) && !busy_);
}

// While busy only label_ changes, because the button's text is kept empty then; done() writes the
// latest label back.
void AsyncButton::setLabel(const QString& label) {
    if (label == label_) return;
    label_ = label;
    if (!busy_) setText(label_);
    update();
}

void AsyncButton::setLook(Look look) {
    look_ = std::move(look);
    update();
}

// Goes busy before calling the action, so a second press returns at the first line. Every way out
// that restores the button goes through done(): a throw from the action, a future already
// finished, or the watcher's signal.
void AsyncButton::run() {
    if (!action_ || busy_) return;
    busy_ = true;
    setEnabled(false);
    setText(QString());
    setIcon(QIcon());
    spin_->start();
    update();
    // The button may be destroyed before done() runs, so its state is touched only through this
    // pointer, while the future's failure is still raised below.
    QPointer<AsyncButton> self(this);
    auto done = [self](QFuture<void> f) {
        if (self) {
            self->busy_ = false;
            self->spin_->stop();
            self->setText(self->label_);
            if (!self->icon_.isNull()) self->setIcon(self->icon_);
            self->setEnabled(bool(self->action_));
        }
        // waitForFinished() rethrows an exception stored in the future, which is how an
        // asynchronous failure reaches guard(). The button is already usable again by then.
        guard(QStringLiteral("async button"), [&] { f.waitForFinished(); });
    };
    QFuture<void> future;
    try {
        future = action_();
    } catch (...) {
        // The action threw before giving a future: restore the button first, then let the
        // exception travel on to the guard around the clicked handler.
        done(QFuture<void>());
        throw;
    }
    if (future.isFinished()) {
        done(future);
        return;
    }
    // Owned by the button, so if the button is deleted first the watcher goes too and done() is
    // not called.
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [watcher, done] {
        watcher->deleteLater();
        done(watcher->future());
    });
    // Set after connecting, so that a future finishing in between cannot have its finished signal
    // missed.
    watcher->setFuture(future);
}

void AsyncButton::paintEvent(QPaintEvent* e) {
    const ColorScheme& s = AppThemeContext::scheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A busy button is disabled as a widget but keeps its live colours; only an idle disabled one
    // is greyed.
    const bool live = isEnabled() || busy_;
    if (filled_) {
        p.setPen(Qt::NoPen);
        p.setBrush(live ? look_.fill.value_or(s.primary) : s.surfaceContainerHighest);
    } else {
        p.setPen(QPen(live ? look_.border.value_or(s.outline) : s.outline, live ? look_.borderWidth : 1));
        p.setBrush(live && look_.fill ? QBrush(*look_.fill) : QBrush(Qt::NoBrush));
    }
    p.drawRoundedRect(r, 12, 12);
    if (busy_) {
        const QColor c = filled_ ? look_.text.value_or(s.onPrimary) : look_.text.value_or(s.primary);
        const QPointF centre = r.center();
        for (int i = 0; i < 12; ++i) {
            QColor dot = c;
            // Opacity rises with the distance ahead of spinStep_, going round. At step 3, dot 3
            // gets 0.15 and dot 2, eleven places on, gets 0.15 + 0.85 = 1, so the bright dot leads
            // a fading tail.
            dot.setAlphaF(0.15 + 0.85 * (((i - spinStep_ + 12) % 12) / 11.0));
            p.setBrush(dot);
            p.setPen(Qt::NoPen);
            qreal a = i * M_PI / 6;
            p.drawEllipse(centre + QPointF(6 * std::cos(a), 6 * std::sin(a)), 1.4, 1.4);
        }
        return;
    }
    (void)e;
    QFont f = font();
    f.setWeight(filled_ ? QFont::Bold : QFont::DemiBold);
    p.setFont(f);
    const QColor fg = filled_ ? (isEnabled() ? look_.text.value_or(s.onPrimary) : s.onSurfaceVariant)
                              : (isEnabled() ? look_.text.value_or(s.onSurface) : s.onSurface);
    p.setPen(fg);
    // Centres icon and label as one group, with 24 px for the icon: 16 wide plus an 8 px gap. In a
    // 200 px button with a 76 px label, x is 50, the icon starts there and the text at 74.
    const int tw = QFontMetrics(f).horizontalAdvance(label_);
    int x = (width() - tw - (icon_.isNull() ? 0 : 24)) / 2;
    if (!icon_.isNull()) {
        icon_.paint(&p, QRect(x, (height() - 16) / 2, 16, 16));
        x += 24;
    }
    p.drawText(QRect(x, 0, tw + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
}

// ---- AnimatedDiffView ----

AnimatedDiffView::AnimatedDiffView(int gap, QWidget* parent) : QWidget(parent), gap_(gap) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    column_->setSizeConstraint(QLayout::SetMinimumSize);
}

// The gap is the wrapper's top margin, not the column's spacing, so it grows and shrinks with the
// item during the animation.
QWidget* AnimatedDiffView::wrap(QWidget* item) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, gap_, 0, 0);
    l->addWidget(item);
    if (release_) item->show();  // a borrowed item comes back hidden from its owner
    return w;
}

// Empties the wrapper's layout into release_, so that borrowed items are out before the wrapper is
// deleted. Deleting a layout item leaves its widget alone. A second call finds an empty layout and
// does nothing, so no item is handed over twice.
void AnimatedDiffView::releaseFrom(QWidget* wrapper) {
    if (!release_ || !wrapper || !wrapper->layout()) return;
    while (QLayoutItem* item = wrapper->layout()->takeAt(0)) {
        if (QWidget* w = item->widget()) release_(w);
        delete item;
    }
}

void AnimatedDiffView::retire(QWidget* wrapper) {
    releaseFrom(wrapper);
    wrapper->deleteLater();
}

// Walks the direct child widgets rather than wrappers_, because wrappers still fading out are no
// longer in that list. The emptied wrappers stay where they are.
void AnimatedDiffView::releaseItems() {
    if (!release_) return;
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) releaseFrom(w);
}

// Without a visible list there is nothing to play: an arriving wrapper simply stays at full size
// and a leaving one is retired at once, without touching leaving_.
void AnimatedDiffView::animate(QWidget* wrapper, bool in) {
    if (!isVisible()) {
        if (!in) retire(wrapper);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(wrapper);
    wrapper->setGraphicsEffect(effect);
    const int full = wrapper->sizeHint().height();
    auto* anim = new QVariantAnimation(wrapper);
    anim->setDuration(260);
    anim->setStartValue(in ? 0.0 : 1.0);
    anim->setEndValue(in ? 1.0 : 0.0);
    // The eased value drives the opacity and the height factor together.
    anim->setEasingCurve(in ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    // Rounding up keeps at least one pixel until t reaches 0: with full = 40, t = 0.5 gives 20 px
    // and t = 0.01 gives 1 px.
    connect(anim, &QVariantAnimation::valueChanged, wrapper, [wrapper, effect, full](const QVariant& v) {
        const qreal t = v.toReal();
        effect->setOpacity(t);
        wrapper->setMaximumHeight(int(std::ceil(full * t)));
    });
    connect(anim, &QVariantAnimation::finished, wrapper, [this, wrapper, in] {
        if (in) {
            // Lifts the cap, otherwise the item could never grow past the height measured at the
            // start.
            wrapper->setMaximumHeight(QWIDGETSIZE_MAX);
            wrapper->setGraphicsEffect(nullptr);
        } else {
            --leaving_;
            retire(wrapper);
        }
    });
    if (!in) ++leaving_;
    // Sets the starting height before the first tick, so a new item does not appear at full size
    // for a moment.
    wrapper->setMaximumHeight(in ? 0 : full);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// Calls build once per new index, first for the inserted items and then for the kept ones. keys_
// and wrappers_ must stay parallel through every step, since kept wrappers are found by the
// position of their key.
QList<int> AnimatedDiffView::apply(const QStringList& keys, const std::function<QWidget*(int)>& build) {
    const ListDiff diff = diffByKey(keys_, keys);
    // Removals come last index first, so taking one out does not shift those still to come.
    for (int i : diff.removals) {
        QWidget* w = wrappers_.takeAt(i);
        keys_.removeAt(i);
        animate(w, false);
    }
    for (int i : diff.insertions) {
        QWidget* w = wrap(build(i));
        const int at = std::min<int>(i, int(wrappers_.size()));
        wrappers_.insert(at, w);
        keys_.insert(at, keys[i]);
        animate(w, true);
    }
    // Kept items take their new content and order at once.
    QList<QWidget*> ordered;
    // Looks wrappers up by key because kept items may have moved: going from [a, b] to [b, a]
    // gives no removals or insertions, only a new order here.
    for (int i = 0; i < keys.size(); ++i) {
        int at = int(keys_.indexOf(keys[i]));
        QWidget* w = wrappers_[at];
        if (!diff.insertions.contains(i)) {
            QLayout* l = w->layout();
            QWidget* fresh = build(i);
            QLayoutItem* shown = l->count() == 1 ? l->itemAt(0) : nullptr;
            // With a release function, build may return the very widget already shown; it is left
            // in place instead of being handed back and added again.
            if (!(release_ && shown && shown->widget() == fresh)) {
                while (QLayoutItem* old = l->takeAt(0)) {
                    // The fresh widget is excluded, as it is about to be put back into this
                    // layout.
                    if (QWidget* gone = old->widget(); gone && gone != fresh) {
                        if (release_) release_(gone);
                        else gone->deleteLater();
                    }
                    delete old;
                }
                l->addWidget(fresh);
                fresh->show();
            }
        }
        ordered << w;
    }
    wrappers_ = ordered;
    keys_ = keys;
    // Leaving wrappers stay in the layout until their animation ends; the
    // shown ones are placed in order after removing them from the layout.
    for (QWidget* w : wrappers_) column_->removeWidget(w);
    // Re-adding moves the shown wrappers behind those still leaving, which therefore sit at the
    // top of the column. New wrappers get their parent here.
    for (QWidget* w : wrappers_) column_->addWidget(w);
    return diff.insertions;
}

// ---- RoundIconButton ----

RoundIconButton::RoundIconButton(const QIcon& icon, std::function<void()> onPressed, const QString& tooltip,
                                 QWidget* parent)
    : QToolButton(parent) {
    setIcon(icon);
    setIconSize(QSize(17, 17));
    setFixedSize(kSize, kSize);
    if (!tooltip.isEmpty()) setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    if (onPressed) connect(this, &QToolButton::clicked, this, [onPressed] { onPressed(); });
}

void RoundIconButton::paintEvent(QPaintEvent*) {
    const ColorScheme& s = AppThemeContext::scheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(s.outlineVariant, 1));
    QColor tint = s.onSurface;
    // Pressed wins over hovered: 10% tint, then 4%, then none.
    tint.setAlphaF(isDown() ? 0.10 : underMouse() ? 0.04 : 0);
    p.setBrush(tint);
    p.drawEllipse(QRectF(0.5, 0.5, 33, 33));
    icon().paint(&p, QRect(8, 8, 17, 17));
}

// ---- FloatingBar ----

// Draws the floating bar's border above its content.
class BarBorder : public QWidget {
public:
    // Lies over the content, because a parent's own painting would end up beneath its children;
    // mouse events pass through it to the child.
    explicit BarBorder(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppThemeContext::scheme(this).outlineVariant, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// A flat bar drops the given margin, so barRect() is then the whole widget, and it has no border_,
// which resizeEvent() takes as the sign to skip the rounding.
FloatingBar::FloatingBar(QWidget* child, QMargins margin, bool floating, QWidget* parent)
    : QWidget(parent), floating_(floating), margin_(floating ? margin : QMargins()), child_(child) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(margin_);
    l->addWidget(child);
    if (floating) {
        border_ = new BarBorder(this);
        border_->raise();
    }
}

QRect FloatingBar::barRect() const { return rect().marginsRemoved(margin_); }

void FloatingBar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (!border_) return;
    border_->setGeometry(barRect());
    border_->raise();
    QPainterPath path;
    // The child is laid out into barRect() after this event, so its own rect may still be the old one.
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(barRect().size())), 14, 14);
    // Cuts the child's square corners to the bar's rounding. The mask is in the child's own
    // coordinates, hence the origin at (0, 0).
    child_->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void FloatingBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppThemeContext::scheme(this).surfaceContainer);
    if (floating_) p.drawRoundedRect(QRectF(barRect()), 14, 14);
    else p.drawRect(rect());
}

// ---- dialogBody ----

QWidget* dialogBody(const QWidget* context, QWidget* child) {
    // Without a context the width counts as 0, which gives the 280 px minimum. The width is fixed
    // here and does not follow later window resizes.
    const QWidget* top = context ? context->window() : nullptr;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("dialog.body"));
    box->setFixedWidth(dialogBodyWidth(top ? top->width() : 0));
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(child);
    return box;
}

// ---- LegalLinks ----

LegalLinks::LegalLinks(const QString& lead, QString termsUrl, QString privacyUrl, std::optional<Qt::Alignment> align,
                       QWidget* parent)
    : QLabel(parent), lead_(lead), terms_(std::move(termsUrl)), privacy_(std::move(privacyUrl)) {
    setObjectName(QStringLiteral("legal.links"));
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    if (align) setAlignment(*align);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    restyle();
    opener_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    connect(this, &QLabel::linkActivated, this, [this](const QString& which) { open(which); });
}

// The colours are written into the text: taken again from the theme in
// force whenever it changes.
void LegalLinks::restyle() {
    const ColorScheme& s = AppThemeContext::scheme(this);
    const auto& body = AppThemeContext::of(this).textTheme.bodySmall;
    setFont(body.font());
    // The links carry the words "terms" and "privacy", not addresses; open() maps them. The lead
    // is escaped because the label shows rich text.
    const QString link = QStringLiteral("<a href=\"%1\" style=\"color:%2;font-weight:600;text-decoration:underline\">%3</a>");
    const QString text = QStringLiteral("<span style=\"color:%1\">%2 %3 and %4.</span>")
                             .arg(s.onSurfaceVariant.name(), lead_.toHtmlEscaped(),
                                  link.arg(QStringLiteral("terms"), s.onSurface.name(), QStringLiteral("Terms of Service")),
                                  link.arg(QStringLiteral("privacy"), s.onSurface.name(), QStringLiteral("Privacy Policy")));
    if (text != this->text()) setText(text);
}

void LegalLinks::changeEvent(QEvent* e) {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange || e->type() == QEvent::ParentChange)
        restyle();
}

// Any word other than "terms" opens the privacy address.
void LegalLinks::open(const QString& which) {
    const QString address = which == QStringLiteral("terms") ? terms_ : privacy_;
    guard(QStringLiteral("legal link"), [&] {
        QUrl url(address, QUrl::StrictMode);
        // Text such as "example.com" parses as a relative path without a scheme, so validity alone
        // would let it through. An empty address is stopped here too.
        if (!url.isValid() || url.scheme().isEmpty()) {
            throw std::runtime_error(("not a web address: " + address).toStdString());
        }
        if (!opener_(url)) throw std::runtime_error(("no handler opened " + address).toStdString());
    });
}

}  // namespace qrd
