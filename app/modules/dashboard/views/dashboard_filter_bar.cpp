/*
 * Shows the dashboard's filters in one strip: the board menu, the filters button with its drop
 * panel, the GO LIVE pill and the refresh control. DashboardFilterBar holds the inputs and hands
 * each watched state and status to FilterStrip. A choice made in the strip goes out through the
 * bar's apply(), and the strip redraws itself only when a new state is handed back to setState().
 * Layout has two steps, measure() for the text widths and then place() for the geometry, so
 * changed texts need both in that order. Callbacks of menus and overlays hold guarded pointers,
 * since the strip can be gone when they run.
 */
#include "app/modules/dashboard/views/dashboard_filter_bar.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/components/cards/filter_button.h"
#include "app/components/common/drop_card.h"
#include "app/components/common/form_factor.h"
#include "app/components/common/small_controls.h"
#include "app/components/common/status_pill.h"
#include "app/components/forms/field_parts.h"
#include "app/components/icons/app_icons.h"
#include "app/components/shell/shell_icons.h"
#include "app/components/shell/shell_menu.h"
#include "app/core/reactive/guard.h"
#include "app/modules/dashboard/views/dashboard_filters_panel.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

namespace bar = dashboard_filter_bar;

namespace {

constexpr int kBoardMenuWidth = 230;
constexpr int kBoardEntryHeight = 40;
constexpr int kPanelWidth = 340;
// The share of the window's height that the filters panel may fill at most; in a window 800 high
// that is 640.
constexpr double kPanelTallest = 0.8;
// The gap between a button and what drops below it, shared by the board menu and the filters panel
// so that both hang at the same distance.
constexpr int kDropLift = 6;
constexpr int kIntervalEntryHeight = 36;
constexpr int kIntervalMenuWidth = 200;
// The board menu's surface: the container surface with its border and a
// soft shadow (the filters panel's card is painted on the same surface and
// its overlay casts the same shadow).
constexpr ShellMenuLook kPanelLook{.surface = &ColorScheme::surfaceContainer, .shadow = true};

// A text's width on one line in a style, rounded up to the next pixel.
int widthOf(const QString& text, const TextStyle& style) {
    // Rounding down could leave the text a fraction short of room: 41.2 has to become 42.
    return int(std::ceil(QFontMetricsF(style.font()).horizontalAdvance(text)));
}

// Used both to measure the caption and to draw it; with two different styles the reserved width
// would not fit the text.
TextStyle captionStyle(const AppThemeData& t) { return t.text.caption; }

}  // namespace

namespace dashboard_filter_bar {

void afterFrame(QObject* context, std::function<void()> action) {
    // A timer of 0 runs the action from the event loop, after the current handler has returned.
    // The context object ties the two together: if it is destroyed first, the action is dropped.
    QTimer::singleShot(0, context, [action = std::move(action)] { guard(QStringLiteral("filter bar"), action); });
}

}  // namespace dashboard_filter_bar

// ---- the GO LIVE pill ----------------------------------------------------------------------------------

LivePill::LivePill(std::function<void()> onTap, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("dash.live"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setText(QStringLiteral("GO LIVE"));
    setAccessibleName(QStringLiteral("Go live"));
    // An empty callback is not connected, because calling an empty std::function throws.
    if (onTap) connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

// Shared by paintEvent(), sizeHint() and the strip's measure(), so the room set aside is that of
// the text as drawn.
TextStyle LivePill::labelStyle(const AppThemeData& theme) {
    TextStyle s = theme.textTheme.labelSmall;
    s.size = 10;
    s.letterSpacing = 0.5;
    s.weight = 600;
    s.color.reset();  // drawn in the on-primary colour
    return s;
}

// place() calls this on each layout pass, so an unchanged value returns early. The compact pill
// shows no words, and its tooltip then takes over the label.
void LivePill::setCompact(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    setToolTip(compact ? QStringLiteral("Go live") : QString());
    updateGeometry();
    update();
}

QSize LivePill::sizeHint() const {
    const int natural = widthOf(text(), labelStyle(AppThemeContext::of(this))) + bar::kPillExtra;
    return {compact_ ? bar::kPillCompact : natural, kHeight};
}

void LivePill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppThemeData& t = AppThemeContext::of(this);
    // The face keeps its fixed height and is centred, even in a taller widget. The half pixel on
    // each side keeps the edge inside: a width of 80 is drawn from 0.5 to 79.5.
    const QRectF face(0.5, (height() - kHeight) / 2.0 + 0.5, width() - 1.0, kHeight - 1.0);
    QColor fill = t.scheme.primary;
    if (isDown()) fill = fill.darker(115);
    // The outline appears only with focus; the pill paints itself entirely, so no style draws a
    // focus frame for it.
    p.setPen(hasFocus() ? QPen(t.scheme.onSurface, 2) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(face, kHeight / 2.0, kHeight / 2.0);
    const int icon = 14;
    const double dpr = devicePixelRatioF();
    QImage image = renderTintedIcon(shellIconAsset(QStringLiteral("skip_next")), icon, t.scheme.onPrimary, dpr);
    // The compact pill centres the icon. Otherwise it starts at 12, and the label begins at 12 +
    // 14 + 5 = 31.
    const double iconX = compact_ ? (width() - icon) / 2.0 : 12.0;
    p.drawImage(QRectF(iconX, face.center().y() - icon / 2.0, icon, icon), image);
    if (!compact_) {
        const TextStyle style = labelStyle(t);
        Paint::text(p, QRectF(iconX + icon + 5, face.center().y() - style.lineHeight / 2.0, width() - iconX - icon - 5,
                              style.lineHeight),
                    text(), style, t.scheme.onPrimary);
    }
}

// Return and Enter are made to press the pill here; other keys keep the base class's handling.
void LivePill::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- the refresh control -------------------------------------------------------------------------------

RefreshControl::RefreshControl(Params params, QWidget* parent) : QWidget(parent), p_(std::move(params)) {
    setObjectName(QStringLiteral("dash.refresh.area"));
    const AppThemeData& t = AppThemeContext::of(this);
    caption_ = new ElidedLabel(QString(), this);
    caption_->setObjectName(QStringLiteral("dash.refresh.caption"));
    caption_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    caption_->setTextFormat(Qt::PlainText);
    gestures_ = new QWidget(this);
    gestures_->setObjectName(QStringLiteral("dash.refresh"));
    gestures_->setFixedSize(RoundIconButton::kSize, RoundIconButton::kSize);
    // The callback is looked up in p_ at the moment of the click, while the tooltip is chosen
    // once, by whether an interval can be picked.
    button_ = new RoundIconButton(shellIcon(QStringLiteral("refresh"), 17, t.scheme.onSurface),
                                  [this] { callBack("refresh", p_.refresh); }, bar::refreshTooltip(hasIntervalAction()),
                                  gestures_);
    button_->setObjectName(QStringLiteral("dash.refresh.button"));
    button_->setFocusPolicy(Qt::StrongFocus);
    button_->setAccessibleName(QStringLiteral("Refresh now"));
    // Holding, right click and the menu keys are all handled in eventFilter(), which sees the
    // button's events before the button does.
    button_->installEventFilter(this);
    hold_.setSingleShot(true);
    hold_.setInterval(kLongPressMs);
    connect(&hold_, &QTimer::timeout, this, [this] {
        // The held press opens the menu alone: the click it ends in does nothing.
        button_->setDown(false);
        // The property carries the timeout over to the release, where eventFilter() finds it and
        // swallows the event.
        button_->setProperty("heldOpen", true);
        pickInterval();
    });
    paintCaption();
}

void RefreshControl::setStatus(const RefreshStatus& status) {
    if (status == p_.status) return;
    p_.status = status;
    paintCaption();
}

// A width of 0 hides the caption. The control places itself here because the strip may change the
// caption's width without changing the control's size, and then no resize event follows.
void RefreshControl::setCaptionWidth(int width) {
    if (width == p_.captionWidth) return;
    p_.captionWidth = width;
    caption_->setVisible(width > 0);
    place();
}

void RefreshControl::paintCaption() {
    const AppThemeData& t = AppThemeContext::of(this);
    caption_->setText(p_.status.caption());
    // Offline is told by the warning colour as well as by the words, so the colour has to be set
    // again with each new status.
    AppTheme::styleText(caption_, captionStyle(t), p_.status.offline() ? t.colors.warn : t.scheme.onSurfaceVariant);
    caption_->setVisible(p_.captionWidth > 0);
}

void RefreshControl::resizeEvent(QResizeEvent*) { place(); }

// Everything is placed from the right: the button touches the right edge and the caption ends one
// gap before it. A hidden caption keeps its old geometry.
void RefreshControl::place() {
    const int size = RoundIconButton::kSize;
    const int x = width() - size;
    gestures_->setGeometry(x, (height() - size) / 2, size, size);
    if (p_.captionWidth > 0)
        caption_->setGeometry(x - bar::kCaptionGap - p_.captionWidth, 0, p_.captionWidth, height());
}

// Returning true keeps an event from the button, and falling through to the end lets the button
// handle it as usual. Presses and releases of a normal click therefore pass, and only those that
// belong to the menu are held back.
bool RefreshControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched != button_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            // Cleared at each press, so that a flag left by an earlier hold cannot swallow the
            // release of this one.
            button_->setProperty("heldOpen", false);
            // The press still reaches the button, so letting go before the timer fires is an
            // ordinary click.
            if (e->button() == Qt::LeftButton && hasIntervalAction()) hold_.start();
            if (e->button() == Qt::RightButton) {
                if (hasIntervalAction()) pickInterval();
                // A right press is used up here even when there is no menu to open.
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            // Stopping the timer first means that a short press cannot open the menu after the
            // finger or button is up.
            hold_.stop();
            if (button_->property("heldOpen").toBool()) {
                button_->setProperty("heldOpen", false);
                button_->setDown(false);
                return true;  // the long press is not a tap
            }
            break;
        // The right press has already opened the menu, so the context event that comes with it is
        // dropped.
        case QEvent::ContextMenu: return true;
        case QEvent::KeyPress: {
            // The keyboard's own way to the menu.
            auto* k = static_cast<QKeyEvent*>(event);
            if (k->key() == Qt::Key_Menu || (k->key() == Qt::Key_F10 && k->modifiers() == Qt::ShiftModifier)) {
                if (hasIntervalAction()) pickInterval();
                return true;
            }
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                button_->click();
                return true;
            }
            break;
        }
        case QEvent::ToolTip:
            // A press never opens the tooltip, so a long press shows the menu alone.
            if (QApplication::mouseButtons() != Qt::NoButton) return true;
            break;
        default: break;
    }
    return QWidget::eventFilter(watched, event);
}

ShellMenu* RefreshControl::pickInterval() {
    // Tested here as well as by some callers, since the hold timer calls this without a test of
    // its own.
    if (!hasIntervalAction()) return nullptr;
    const AppThemeData& t = AppThemeContext::of(this);
    QList<ShellMenuEntry> entries;
    for (const bar::IntervalEntry& e : bar::intervalEntries(p_.interval)) {
        ShellMenuEntry m;
        // Menu values are texts, so the seconds go out as a text and come back through toInt(): 60
        // becomes "60" and then 60 again.
        m.value = QString::number(e.seconds);
        m.key = QStringLiteral("dash.refresh.every.") + m.value;
        m.icon = e.current ? QStringLiteral("check_circle") : QStringLiteral("radio_off");
        m.colour = e.current ? t.colors.ink : t.scheme.onSurfaceVariant;
        m.text = e.label;
        m.height = kIntervalEntryHeight;
        entries.append(m);
    }
    // Just below the control, its left edge 200 to the left of the control's right edge.
    const QPoint offset(width() - kIntervalMenuWidth, height());
    // The menu's callback may come after the control is destroyed; the pointer is null by then and
    // the choice is dropped.
    QPointer<RefreshControl> self(this);
    // On the raised container surface, casting a popup's shadow.
    return ShellMenu::open(
        this, entries, kIntervalMenuWidth, offset,
        [self](const QString& value) {
            if (self) callBack("refresh interval", self->p_.onInterval, value.toInt());
        },
        {.surface = &ColorScheme::surfaceContainerHigh, .shadow = true});
}

// ---- the strip -----------------------------------------------------------------------------------------

FilterStrip::FilterStrip(DashboardFilterBar& bar, QWidget* parent)
    : QWidget(parent), bar_(bar), state_(bar.stateValue().get()) {
    setObjectName(QStringLiteral("dash.strip.row"));
    board_ = new FilterButton({.icon = QStringLiteral("speedometer"),
                               .label = dashboard_variant::label(state_.filter.variant()),
                               .key = QStringLiteral("dash.filter.board"),
                               .onPressed = [this] { openBoardMenu(); }},
                              this);
    // The two boxes and the button are given the same size in place(); the boxes paint nothing and
    // carry object names for the area.
    filtersBox_ = new QWidget(this);
    filtersBox_->setObjectName(QStringLiteral("dash.filters"));
    summaryBox_ = new QWidget(filtersBox_);
    summaryBox_->setObjectName(QStringLiteral("dash.filters.summary"));
    filters_ = new FilterButton({.icon = QStringLiteral("tune"),
                                 .label = bar::summary(state_),
                                 .count = state_.filter.activeNarrowing(),
                                 .key = QStringLiteral("dash.filters.button"),
                                 .onPressed = [this] { openFilters(); }},
                                summaryBox_);
    // The filter is read at the click and not now, so the pill returns to live from whatever
    // filter is shown then.
    pill_ = new LivePill([this] { bar_.apply(state_.filter.live()); }, this);
    refresh_ = new RefreshControl({.status = bar.statusValue().get(),
                                   .refresh = [this] { bar_.refresh(); },
                                   .interval = bar.interval(),
                                   .onInterval = bar.onInterval()},
                                  this);
    // Runs the held state through the normal path once, which sets the visibility of board menu
    // and pill and measures the texts before the first resize.
    setState(state_);
    // Tab order: board, filters, pill, refresh.
    setTabOrder(board_, filters_);
    setTabOrder(filters_, pill_);
    setTabOrder(pill_, refresh_->button());
}

// The controls are updated first, because measure() reads the labels and the count back from them.
// Measuring sooner would lay out the old texts.
void FilterStrip::setState(const DashboardFilterState& state) {
    state_ = state;
    board_->setLabel(dashboard_variant::label(state.filter.variant()));
    // With fewer than two boards there is nothing to choose. measure() and openBoardMenu() use the
    // same limit, and the three have to agree.
    board_->setVisible(state.variants.size() >= 2);
    filters_->setLabel(bar::summary(state));
    filters_->setCount(state.filter.activeNarrowing());
    pill_->setVisible(!state.filter.isDefaultWindow());
    measure();
    place();
    // The open panel follows the same value itself.
}

void FilterStrip::setStatus(const RefreshStatus& status) { refresh_->setStatus(status); }

// Fills in all that the layout needs except the strip's width, which place() adds. It can
// therefore be skipped when only the width changes.
void FilterStrip::measure() {
    const AppThemeData& t = AppThemeContext::of(this);
    const FormFactor form = Breakpoints::of(this);
    bar::StripMeasure& m = measure_;
    m.gap = bar::gapOf(form);
    m.boardMenu = state_.variants.size() >= 2;
    m.narrowing = filters_->count();
    m.pill = !state_.filter.isDefaultWindow();
    // Each text is measured again only when it changed (or the fonts did).
    const auto measured = [](Measured& held, const QString& text, const TextStyle& style) {
        // The text alone decides whether a held width is still good, so a new font takes effect
        // only because changeEvent() empties the whole cache.
        if (!held.valid || held.text != text) held = {text, widthOf(text, style), true};
        return held.width;
    };
    m.boardLabel = measured(widths_.board, board_->label(), t.text.compactFigure);
    m.summary = measured(widths_.summary, filters_->label(), t.text.compactFigure);
    m.countDigits = measured(widths_.count, QString::number(m.narrowing), t.textTheme.labelSmall);
    m.pillLabel = measured(widths_.pill, pill_->text(), LivePill::labelStyle(t));
    // The caption's room comes from a fixed sample text and not from the current status, so the
    // controls do not shift each time the caption changes.
    m.captionSizer = measured(widths_.caption, bar::kCaptionSizer, captionStyle(t));
}

// stripLayout() decides the widths and what is narrowed, and this turns them into positions. Board
// and filters run from the left, the refresh area is fixed to the right edge, and the pill follows
// the filters.
void FilterStrip::place() {
    measure_.width = width();
    layout_ = bar::stripLayout(measure_);
    const int h = height();
    const int control = AppMetrics::control(this);
    const int top = (h - control) / 2;
    const int gap = measure_.gap;
    int x = 0;
    if (layout_.boardMenu > 0) {
        // A narrowed board menu drops its label and keeps its icon.
        board_->setShowLabel(!layout_.boardMenuNarrowed);
        board_->setGeometry(x, top, layout_.boardMenu, control);
        x += layout_.boardMenu + gap;
    }
    const int refreshX = width() - layout_.refreshArea;
    refresh_->setCaptionWidth(layout_.caption);
    refresh_->setGeometry(refreshX, top, layout_.refreshArea, control);
    const int pillRoom = layout_.pill > 0 ? gap + layout_.pill : 0;
    // The filters get what is left over. In a strip of 600 with a refresh area of 150, a gap of 8,
    // a pill of 80 and x at 128, that is 450 - 8 - 88 - 128 = 226, so a wish of 260 is cut to 226.
    // In a very narrow strip the room stops at 0.
    const int filtersRoom = std::max(0, refreshX - gap - pillRoom - x);
    const int filtersWidth = std::min(layout_.filters, filtersRoom);
    filtersBox_->setGeometry(x, top, filtersWidth, control);
    summaryBox_->setGeometry(0, 0, filtersWidth, control);
    filters_->setGeometry(0, 0, filtersWidth, control);
    x += filtersWidth;
    if (layout_.pill > 0) {
        pill_->setCompact(layout_.pillCompact);
        // With the figures above the pill starts at 128 + 226 + 8 = 362 and ends at 442, one gap
        // before the refresh area at 450.
        pill_->setGeometry(x + gap, (h - LivePill::kHeight) / 2, layout_.pill, LivePill::kHeight);
    }
}

QSize FilterStrip::sizeHint() const { return {600, AppMetrics::control(this)}; }

void FilterStrip::resizeEvent(QResizeEvent*) {
    // The gap follows the window's form factor.
    measure_.gap = bar::gapOf(Breakpoints::of(this));
    // The text widths do not depend on the strip's width, so they are not measured again.
    place();
}

void FilterStrip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // The cache has to be emptied before measuring, or the widths of the old font would be
        // taken over for unchanged texts.
        widths_ = {};
        measure();
        place();
    }
    QWidget::changeEvent(event);
}

ShellMenu* FilterStrip::openBoardMenu() {
    if (state_.variants.size() < 2) return nullptr;
    const AppThemeData& t = AppThemeContext::of(this);
    // A copy taken as the menu opens. The check mark, the test for the open board and the filter
    // that is applied all rest on it.
    const DashboardFilter shown = state_.filter;
    QList<ShellMenuEntry> entries;
    for (DashboardVariant v : state_.variants) {
        ShellMenuEntry e;
        e.value = enumName(v);
        e.key = QStringLiteral("dash.filter.board.") + e.value;
        e.text = dashboard_variant::label(v);
        e.height = kBoardEntryHeight;
        e.leadingCheck = true;
        e.checked = v == shown.variant();
        e.checkColour = t.colors.ink;
        e.bold = e.checked;
        entries.append(e);
    }
    QPointer<FilterStrip> self(this);
    return ShellMenu::open(board_, entries, kBoardMenuWidth, QPoint(0, board_->height() + kDropLift),
                           [self, shown](const QString& value) {
                               if (!self) return;
                               // The variant went out by its enum name and is read back from it; a
                               // text that does not parse is ignored.
                               const auto v = dashboard_variant::tryParse(value);
                               if (!v || *v == shown.variant()) return;  // the open board: nothing
                               // Applied once the menu's own callback has returned, so the state
                               // does not change in the middle of it. The strip is tested again
                               // inside, because it can be destroyed in between.
                               bar::afterFrame(self, [self, shown, v] {
                                   if (self) self->bar_.apply(shown.copyWith({.variant = *v}));
                               });
                           },
                           kPanelLook);
}

// A layer that is closing counts as closed. Its panel may still exist, but it must not be handed
// out as the open one.
FiltersPanel* FilterStrip::openPanel() const {
    return filtersLayer_ && !filtersLayer_->isClosing() ? panel_.data() : nullptr;
}

FiltersPanel* FilterStrip::openFilters() {
    // Asking again while the panel is open returns the same panel, so there is one open panel at
    // most.
    if (FiltersPanel* open = openPanel()) return open;
    // Made under the strip, so that it is built in the strip's theme; the card takes it over.
    panel_ = new FiltersPanel(bar_.stateValue(), [this](const DashboardFilter& f) { bar_.apply(f); }, this);
    auto* card = dropCard(panel_, QStringLiteral("dash.filters.menu"));
    QPointer<FilterStrip> self(this);
    QPointer<FiltersPanel> panel(panel_);
    // Works out the card's place for a given window size. It may be asked after the strip or the
    // panel is gone, and then gives an empty rectangle.
    auto place = [self, panel](const QSize& window) {
        if (!self || !panel) return QRect();
        const FormFactor form = Breakpoints::of(double(window.width()));
        const int margin = bar::marginOf(form);
        // The card shrinks to keep a margin on both sides: with a window of 360 and a margin of 16
        // it is 328 wide and not 340.
        const int w = std::min(kPanelWidth, window.width() - 2 * margin);
        // The panel is two pixels narrower than the card, so its height is asked for at that width
        // and two pixels are added back. A long panel is cut at the tallest share of the window.
        const int h = std::min(int(window.height() * kPanelTallest), panel->heightForWidth(w - 2) + 2);
        const QRect button(self->filters_->mapTo(self->window(), QPoint(0, 0)), self->filters_->size());
        // At full width outside the mobile form the card lines up with the button's left edge;
        // otherwise it is centred, so the 328 wide card in a window of 360 starts at 16.
        int x = w == kPanelWidth && form != FormFactor::mobile ? button.left() : (window.width() - w) / 2;
        // The inner maximum keeps the upper limit from falling below 0, since std::clamp requires
        // the limits to be in order.
        x = std::clamp(x, 0, std::max(0, window.width() - w));
        // QRect::bottom() is the last row inside the rectangle, hence the 1: a button from 10 with
        // a height of 32 ends at 41, and the card starts at 48.
        int y = button.bottom() + 1 + kDropLift;
        // In a low window the card moves up, over the button if need be, to stay inside.
        y = std::clamp(y, 0, std::max(0, window.height() - h));
        return QRect(x, y, w, h);
    };
    filtersLayer_ = OverlayLayer::open(filters_, card, place, {.shadow = OverlayLayer::Shadow{}});
    // Focus is set only after the layer has been opened with the card in it.
    panel_->focusFirst();
    return panel_;
}

void FilterStrip::closeFilters() {
    // A layer that is already closing is left to finish and is not dismissed a second time.
    if (filtersLayer_ && !filtersLayer_->isClosing()) filtersLayer_->dismiss();
}

// ---- the bar -------------------------------------------------------------------------------------------

DashboardFilterBar::DashboardFilterBar(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("dash.filterBar"));
    // The strip's constructor reads state, status and interval back through this bar, so the
    // inputs must already be stored. They are, by the initialiser list.
    strip_ = new FilterStrip(*this, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(strip_);
    // The watches come after the strip, because their callbacks use it.
    in_.state.watch(this, [this](const DashboardFilterState& s) { strip_->setState(s); }, QStringLiteral("filter bar"));
    in_.status.watch(this, [this](const RefreshStatus& s) { strip_->setStatus(s); }, QStringLiteral("filter bar"));
}

// Static, so the extent can be asked for from any widget's form factor without a bar at hand.
int DashboardFilterBar::extentOf(const QWidget* context) { return bar::extentOf(Breakpoints::of(context)); }

// Only passes the filter out. The strip is not touched here; it changes when the watched state
// reports a new value.
void DashboardFilterBar::apply(const DashboardFilter& filter) const { callBack("filter bar", in_.apply, filter); }

void DashboardFilterBar::refresh() const { callBack("filter bar", in_.refresh); }

}  // namespace qrd
