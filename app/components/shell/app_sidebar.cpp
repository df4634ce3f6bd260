/*
 * Builds the navigation rail and the details drawer out of widgets that mostly paint themselves
 * from the theme in effect. AppSidebar creates its buttons once, in its constructor, and each
 * RailButton turns a click or key into the callback it was given, run through guard. AppEndDrawer
 * instead takes new parameters while it lives: it swaps its inner PanelSurface and animates its
 * own width between zero and full. The old surface has to stay until a closing slide ends, which
 * is why its removal hangs on the animation's finished signal.
 */
#include "app/components/shell/app_sidebar.h"

#include <QConicalGradient>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "app/components/common/small_controls.h"
#include "app/components/common/status_pill.h"
#include "app/components/icons/app_icons.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/reactive/guard.h"
#include "app/core/shell/shell_texts.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

namespace {
// A destination's own asset wins. Without one the choice rests on the label text: exactly
// "Settings" gives the settings icon and any other label the whats_new icon, so rewording that
// label also changes its icon.
QString iconAssetOf(const NavDestination& d) {
    if (d.asset) return *d.asset;
    if (d.label == QStringLiteral("Settings")) return shellIconAsset(QStringLiteral("settings"));
    return shellIconAsset(QStringLiteral("whats_new"));
}

// The rail and the drawer share one panel: surfaceContainer, a 1 px
// outlineVariant border, corner radius 14.
void paintPanel(QWidget* w) {
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& s = AppThemeContext::scheme(w);
    p.setPen(QPen(s.outlineVariant, 1));
    p.setBrush(s.surfaceContainer);
    // A pen is centred on its path, so the half pixel inset keeps the whole 1 px border inside the
    // widget. On the 56 px rail the path runs from 0.5 to 55.5 and the stroke covers 0 to 56.
    p.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}
}  // namespace

// Selection and badge flags are fixed here for the button's life, which lets the tooltip text be
// worked out once for the widget property as well.
RailButton::RailButton(NavDestination destination, bool selected, std::function<void()> onTap, bool updateReady,
                       bool unsavedChanges, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), d_(std::move(destination)), selected_(selected), onTap_(std::move(onTap)),
      updateReady_(updateReady), unsaved_(unsavedChanges), scheduler_(scheduler) {
    setFixedHeight(38);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setToolTip(tooltipText());
    // Reached by Tab (a click leaves the keyboard where it was); Space or
    // Enter goes there.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(d_.label);
}

QString RailButton::tooltipText() const { return shelltext::railTooltip(d_.label, updateReady_, unsaved_); }

// A waiting update outranks unsaved changes when both are set. Without either flag this still
// returns the info colour, so callers ask badged() first.
QColor RailButton::badgeColour() const {
    const auto& c = AppThemeContext::appColors(this);
    return updateReady_ ? c.good : c.info;
}

bool RailButton::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) return true;  // ours waits 400 ms
    return QWidget::event(e);
}

void RailButton::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    update();
    // Drops a wait left from an earlier entry, so that one tooltip at most is pending for this
    // button.
    scheduler_.cancel(tip_);
    // The timer is cancelled on enter and leave but not on destruction, so the callback can run
    // after the button is gone. The QPointer is null by then and the callback does nothing.
    QPointer<RailButton> self(this);
    tip_ = scheduler_.singleShot(std::chrono::milliseconds(kTooltipDelayMs), [self] {
        // Shown 6 px to the right of the button, clear of the icon, and only if the pointer is
        // still over it when the delay ends.
        if (self && self->underMouse()) QToolTip::showText(self->mapToGlobal(QPoint(self->width() + 6, 8)),
                                                           self->tooltipText(), self);
    });
}

void RailButton::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    scheduler_.cancel(tip_);
    QToolTip::hideText();
    update();
}

void RailButton::mouseReleaseEvent(QMouseEvent* e) {
    // The release has to land inside the button, so pressing and then dragging off it cancels the
    // click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) {
        guard(QStringLiteral("rail"), onTap_);
    }
}

void RailButton::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    // Return and Enter (the keypad key) are separate codes in Qt. A handled key stops here; with
    // no callback it goes on to QWidget, which lets the parent have it.
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && onTap_) {
        guard(QStringLiteral("rail"), onTap_);
        return;
    }
    QWidget::keyPressEvent(e);
}

void RailButton::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // The focus ring is drawn in paintEvent, so gaining focus needs a repaint, as losing it does.
    update();
}

void RailButton::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

void RailButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& t = AppThemeContext::of(this);
    const QRectF r(rect());
    // The selected fill comes first, so a selected button looks the same with the pointer over it.
    if (selected_) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.scheme.primary);
        p.drawRoundedRect(r, 11, 11);
    } else if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.hover);
        p.drawRoundedRect(r, 11, 11);
    }
    const QColor colour = selected_ ? t.scheme.onPrimary : t.scheme.onSurfaceVariant;
    // Centres the 20 px icon. In the rail the button is 56 - 2 × 9 = 38 px wide and 38 px high,
    // which puts the icon at (9, 9).
    const QPointF at((width() - 20) / 2.0, (height() - 20) / 2.0);
    p.drawImage(at, renderTintedIcon(iconAssetOf(d_), 20, colour, devicePixelRatioF()));
    if (badged()) {
        // The outline has the panel's colour, so the badge stands apart from the icon. With the
        // icon at (9, 9) its centre is (30, 8), just outside the icon's top right corner.
        p.setPen(QPen(t.scheme.surfaceContainer, 1.5));
        p.setBrush(badgeColour());
        p.drawEllipse(QPointF(at.x() + 20 + 1, at.y() - 1), 4, 4);
    }
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(selected_ ? t.scheme.onPrimary : t.scheme.onSurface, 2));
        // Inset by half the pen width so the 2 px ring is not clipped at the edge; the radius
        // shrinks from 11 to 10 to stay parallel to the fill.
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 10, 10);
    }
}

// ---- dot ---------------------------------------------------------------

ShiftDot::ShiftDot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("nav.shift_dot"));
    setFixedSize(16, 16);
}

QString ShiftDot::tooltipText() const {
    return AppThemeContext::scheme(this).brightness == Brightness::dark ? QStringLiteral("Night shift")
                                                                        : QStringLiteral("Day shift");
}

bool ShiftDot::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        // Asks for the text at the moment of showing, so it names the shift of the current theme
        // even after a switch.
        QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), tooltipText(), this);
        return true;
    }
    return QWidget::event(e);
}

void ShiftDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& t = AppThemeContext::of(this);
    const bool dark = t.scheme.brightness == Brightness::dark;
    const QColor outer = dark ? t.scheme.primary : t.colors.brand;
    QConicalGradient g(QPointF(8, 8), 0);
    // The sweep starts and ends on the same colour, so no seam shows where the circle closes.
    g.setColorAt(0, outer);
    g.setColorAt(0.5, t.colors.good);
    g.setColorAt(1, outer);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QRectF(0, 0, 16, 16));
    // An 8 px disc in the panel's colour turns the 16 px circle into a ring 4 px thick. It is
    // painted over, not cut out, so the dot relies on lying on surfaceContainer.
    p.setBrush(t.scheme.surfaceContainer);
    p.drawEllipse(QRectF(4, 4, 8, 8));
}

// ---- rail --------------------------------------------------------------

AppSidebar::AppSidebar(Params p, Scheduler& scheduler, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("shell.rail"));
    setFixedWidth(kWidth);
    const auto& t = AppThemeContext::of(parent ? parent : this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(0);
    auto* list = new QWidget;
    auto* buttons = new QVBoxLayout(list);
    buttons->setContentsMargins(9, 0, 9, 0);
    buttons->setSpacing(6);
    for (int i = 0; i < p.destinations.size(); ++i) {
        const NavDestination& d = p.destinations[i];
        // A divider goes wherever two neighbours differ in group, so members of a group must be
        // adjacent in the list. Groups A, A, B, A give two dividers, not one.
        if (i > 0 && p.destinations[i - 1].group != d.group) {
            auto* line = new QWidget;
            line->setObjectName(QStringLiteral("nav.divider"));
            line->setFixedHeight(1);
            AppTheme::setSurface(line, {t.scheme.outlineVariant, QColor()});
            auto* wrap = new QHBoxLayout;
            wrap->setContentsMargins(4, 0, 4, 0);
            wrap->addWidget(line);
            buttons->addLayout(wrap);
            ++dividers_;
        }
        // The lambda takes its own copy because p ends with this constructor while the button
        // lives on. What it reports is the position in destinations, not the id.
        auto onSelect = p.onSelect;
        auto* b = new RailButton(d, i == p.index, [onSelect, i] { if (onSelect) onSelect(i); }, false,
                                 p.unsaved.contains(d.id), scheduler);
        b->setObjectName(QStringLiteral("nav.") + enumName(d.id));
        buttons->addWidget(b);
    }
    // Takes up the spare height, so a short list stays at the top.
    buttons->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Hiding the bars does not turn scrolling off: the wheel still moves a list taller than the
    // rail.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AppTheme::setRole(scroll, "clear");
    column->addWidget(scroll, 1);
    // These two buttons lie outside the scroll area, so they stay in view however long the list of
    // destinations is.
    auto* fixed = new QVBoxLayout;
    fixed->setContentsMargins(9, 0, 9, 0);
    fixed->setSpacing(6);
    auto* settings = new RailButton(settingsNavButton(), false, p.onSettings, false, false, scheduler);
    settings->setObjectName(QStringLiteral("nav.settings"));
    // The waiting update is passed to this button alone; destinations can carry only the unsaved
    // badge.
    auto* whatsNew = new RailButton(whatsNewNavButton(), false, p.onWhatsNew, p.updateWaiting, false, scheduler);
    whatsNew->setObjectName(QStringLiteral("nav.whats_new"));
    fixed->addWidget(settings);
    fixed->addWidget(whatsNew);
    column->addLayout(fixed);
    column->addSpacing(10 + 6);
    column->addWidget(new ShiftDot, 0, Qt::AlignHCenter);
    column->addSpacing(10);
}

void AppSidebar::paintEvent(QPaintEvent*) { paintPanel(this); }

// ---- end drawer ----------------------------------------------------------

namespace {
// The visible card of the drawer: title, optional subtitle, close button and an empty-state text.
// Texts and theme colours are read once in the constructor, so new content means a new surface.
class PanelSurface : public QWidget {
public:
    PanelSurface(const QString& title, const std::optional<QString>& subtitle, std::function<void()> onClose,
                 QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("drawer.surface"));
        const auto& t = AppThemeContext::of(parent);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* head = new QHBoxLayout;
        head->setContentsMargins(16, 12, 8, 12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* titleLabel = new ElidedLabel(title);
        titleLabel->setObjectName(QStringLiteral("drawer.title"));
        AppTheme::styleText(titleLabel, t.textTheme.titleMedium, t.scheme.onSurface);
        texts->addWidget(titleLabel);
        if (subtitle) {
            auto* sub = new ElidedLabel(*subtitle);
            sub->setObjectName(QStringLiteral("drawer.subtitle"));
            AppTheme::styleText(sub, t.text.detail, t.scheme.onSurfaceVariant);
            texts->addWidget(sub);
        }
        head->addLayout(texts, 1);
        auto* close = new QToolButton;
        close->setObjectName(QStringLiteral("drawer.close"));
        close->setIcon(shellIcon(QStringLiteral("close"), 18, t.scheme.onSurfaceVariant));
        close->setIconSize(QSize(18, 18));
        close->setAutoRaise(true);
        close->setToolTip(QStringLiteral("Close panel"));
        // The callback is copied into the connection, so it stays valid if the drawer's parameters
        // are replaced while it runs.
        QObject::connect(close, &QToolButton::clicked, close, [onClose] { if (onClose) guard(QStringLiteral("drawer"), onClose); });
        head->addWidget(close, 0, Qt::AlignTop);
        column->addLayout(head);
        auto* line = new QWidget;
        line->setFixedHeight(1);
        AppTheme::setSurface(line, {t.scheme.outlineVariant, QColor()});
        column->addWidget(line);
        auto* empty = new QLabel(QStringLiteral("Nothing selected"));
        empty->setObjectName(QStringLiteral("drawer.empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(24, 24, 24, 24);
        AppTheme::styleText(empty, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant);
        column->addWidget(empty, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override { paintPanel(this); }
};
}  // namespace

AppEndDrawer::AppEndDrawer(Params params, QWidget* parent) : QWidget(parent), p_(std::move(params)) {
    setObjectName(QStringLiteral("shell.end_drawer"));
    // The animation drives the maximum width, and the handler below sets the minimum to the same
    // value. With both equal, a surrounding layout has to follow the slide at every step.
    anim_ = new QPropertyAnimation(this, "maximumWidth", this);
    anim_->setDuration(kDurationMs);
    anim_->setEasingCurve(QEasingCurve::OutCubic);
    connect(anim_, &QPropertyAnimation::valueChanged, this, [this](const QVariant& v) { setMinimumWidth(v.toInt()); });
    connect(anim_, &QPropertyAnimation::finished, this, [this] {
        // The check on open matters when the finished slide was an opening one: only a closed
        // drawer drops its surface.
        if (!p_.open && surface_) {
            surface_->deleteLater();
            surface_ = nullptr;
        }
    });
    // The first state is taken at once, without a slide.
    setFixedWidth(p_.open ? p_.width : 0);
    rebuildSurface();
}

void AppEndDrawer::rebuildSurface() {
    // The close button's click can lead back here through onClose and setParams while the button,
    // a child of this surface, is still handling it. Deferring the deletion lets that handler
    // return first.
    if (surface_) surface_->deleteLater();
    surface_ = nullptr;
    if (!p_.open) return;
    surface_ = new PanelSurface(p_.title, p_.subtitle, p_.onClose, this);
    // Uses the full target width, not the current one, so the content is clipped during the slide
    // instead of being laid out again at each step. A width of 352 gives a 328 px card with 12 px
    // around it; below a height of 24 the card's height is held at 0.
    surface_->setGeometry(12, 12, p_.width - 24, std::max(0, height() - 24));
    // A child added to a parent already on screen stays hidden until it is shown explicitly.
    surface_->show();
}

void AppEndDrawer::resizeEvent(QResizeEvent*) {
    if (surface_) surface_->setGeometry(12, 12, p_.width - 24, std::max(0, height() - 24));
}

void AppEndDrawer::setParams(Params params) {
    const bool was = p_.open;
    p_ = std::move(params);
    // On closing, the old surface is left in place so that it slides away with its content.
    if (p_.open) rebuildSurface();
    if (was == p_.open) return;
    anim_->stop();
    // Starts from the present width, so a change of mind halfway does not jump: reopened at 200
    // px, the drawer runs from 200 to its full width.
    anim_->setStartValue(width());
    anim_->setEndValue(p_.open ? p_.width : 0);
    anim_->start();
}

// Wraps the same card without the slide: the holder is fixed at kWidth, and open and width in
// params play no part. The panel's own close action replaces closeDrawer and is not run in
// addition to it.
QWidget* AppEndDrawer::asDrawer(Params params, std::function<void()> closeDrawer, QWidget* parent) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("shell.end_drawer.drawer"));
    holder->setFixedWidth(kWidth);
    auto* box = new QVBoxLayout(holder);
    box->setContentsMargins(12, 12, 12, 12);
    auto onClose = params.onClose ? params.onClose : closeDrawer;
    box->addWidget(new PanelSurface(params.title, params.subtitle, onClose, holder));
    return holder;
}

}  // namespace qrd
