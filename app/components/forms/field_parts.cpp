/*
 * Implements the overlay that carries popups and dialogs, and the framed boxes the form fields are
 * built from. An overlay is a child of the anchor's window, takes over the content widget, and
 * asks a placement function for its rectangle at the start and after each resize of the window;
 * every way of closing it runs through dismiss(). The boxes and cards paint themselves from the
 * current theme and their own flags, so their setters store a value and request a repaint.
 * PickerBox only reports that it was activated and leaves opening a popup to its listener.
 */
#include "app/components/forms/field_parts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

// ---- OverlayLayer ----------------------------------------------------------

OverlayLayer::OverlayLayer(QWidget* window, QWidget* anchor, QWidget* content, Placement place, Options options)
    : QWidget(window), anchor_(anchor), content_(content), place_(std::move(place)), options_(options) {
    setObjectName(QStringLiteral("overlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The content becomes a child of the layer and is deleted with it, so a caller must not use it
    // after the layer is gone. Changing the parent also hides a widget, which is why open() shows
    // the content itself.
    content_->setParent(this);
    // A child widget is not resized with its parent, so the layer watches the window for resizes.
    window->installEventFilter(this);
    // Runs the placement function already during construction, so it must be ready to give a
    // rectangle before the content is visible.
    relayout();
}

// The anchor must not be null, since its window becomes the parent. raise() also moves the layer
// to the end of the window's child list, the order topmost() depends on.
OverlayLayer* OverlayLayer::open(QWidget* anchor, QWidget* content, Placement place, Options options) {
    QWidget* window = anchor->window();
    auto* layer = new OverlayLayer(window, anchor, content, std::move(place), options);
    layer->show();
    layer->raise();
    content->show();
    return layer;
}

OverlayLayer* OverlayLayer::openDialog(QWidget* anchor, QWidget* content, bool dismissible) {
    // Keeps 24 pixels free on each side. In a window of 800 by 600 a hint of 400 by 700 is cut to
    // 400 by 552 and placed at (200, 24). A window under 48 pixels gives a size of 0 and not a
    // negative one. The hint is read again at each resize.
    auto place = [content](const QSize& window) {
        const QSize room = window - QSize(48, 48);
        const QSize hint = content->sizeHint();
        const QSize size(std::min(hint.width(), std::max(room.width(), 0)),
                         std::min(hint.height(), std::max(room.height(), 0)));
        return QRect(QPoint((window.width() - size.width()) / 2, (window.height() - size.height()) / 2), size);
    };
    return open(anchor, content, place, Options{true, dismissible});
}

OverlayLayer* OverlayLayer::of(const QWidget* inside) {
    // The search starts with the widget itself, so passing a layer returns that layer.
    for (const QWidget* w = inside; w; w = w->parentWidget()) {
        if (auto* layer = qobject_cast<OverlayLayer*>(const_cast<QWidget*>(w))) return layer;
    }
    return nullptr;
}

OverlayLayer* OverlayLayer::topmost(const QWidget* window) {
    if (!window) return nullptr;
    OverlayLayer* top = nullptr;
    for (QObject* child : window->children()) {
        auto* layer = qobject_cast<OverlayLayer*>(child);
        // The last match wins because raised children come last. A dismissed layer stays in the
        // list until its deferred deletion runs, so closing ones are skipped.
        if (layer && !layer->closing_ && layer->isVisible()) top = layer;
    }
    return top;
}

void OverlayLayer::relayout() {
    QWidget* window = parentWidget();
    if (!window) return;
    setGeometry(window->rect());
    content_->setGeometry(place_(window->size()));
    // The shadow is painted by the layer outside the content's area, so moving the content alone
    // would not redraw all of it.
    if (options_.shadow) update();  // the shadow follows the content
}

void OverlayLayer::dismiss() {
    if (closing_) return;
    // Set before anything else: hiding, moving the focus and closed() can all run other code, and
    // a second call from there must return at once.
    closing_ = true;
    hide();
    // The anchor may have been deleted or hidden while the layer was open; the QPointer is null in
    // the first case. Focus moves before closed() is emitted, so a listener can still send it
    // elsewhere.
    if (anchor_ && anchor_->isVisible()) anchor_->setFocus(Qt::PopupFocusReason);
    emit closed();
    // Deletion is deferred because dismiss() is called from the layer's own mouse and key
    // handlers, which are still running.
    deleteLater();
}

bool OverlayLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && !closing_) relayout();
    return QWidget::eventFilter(watched, event);
}

void OverlayLayer::mousePressEvent(QMouseEvent* event) {
    // Accepted even when the layer is not dismissible, so the press does not travel on to the
    // window behind.
    event->accept();
    if (options_.dismissible) dismiss();
}

// Receives keys that the focused widget inside the content did not accept. Escape closes the layer
// whatever the dismissible option says; that option governs presses only.
void OverlayLayer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OverlayLayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const ColorScheme& scheme = AppThemeContext::scheme(this);
    const QColor scrim = scheme.scrim.isValid() ? scheme.scrim : QColor(Qt::black);
    if (options_.scrim) p.fillRect(rect(), Paint::withOpacity(scrim, 0.32));
    if (!options_.shadow || !content_->isVisible()) return;
    const Shadow& s = *options_.shadow;
    const QColor colour = Paint::withOpacity(scrim, s.opacity);
    const QSize size = content_->size();
    // The blurred image is kept and drawn again only for a new size or colour. Radius and blur
    // need no check, as the options do not change after construction.
    if (size != shadowSize_ || colour != shadowColour_) {
        shadow_ = Paint::softShadow(size, s.radius, s.blur, colour);
        shadowSize_ = size;
        shadowColour_ = colour;
    }
    // With the default Shadow the image starts 18 pixels to the left of the content and 10 above
    // it (8 - 18).
    p.drawImage(content_->pos() + QPoint(-s.blur, s.down - s.blur), shadow_);
}

// Keeps Tab and Shift+Tab inside the content by choosing the next widget itself. It returns true
// even when nothing can take the focus, so the key does not lead out to the window behind.
bool OverlayLayer::focusNextPrevChild(bool next) {
    QList<QWidget*> chain;
    for (QWidget* w : content_->findChildren<QWidget*>()) {
        // A widget with a focus proxy is left out because setting focus on it would land on the
        // proxy.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(content_) && w->isEnabled() && !w->focusProxy())
            chain.append(w);
    }
    if (content_->focusPolicy() & Qt::TabFocus) chain.prepend(content_);
    if (chain.isEmpty()) return true;
    // findChildren lists in creation order; the focus chain of the window
    // gives the order the user sees.
    QList<QWidget*> ordered;
    QWidget* w = chain.first();
    // Stops once every candidate is found or the chain is back at its start; the limit bounds the
    // walk in case neither happens.
    for (int guardCount = 0; guardCount < 10000 && ordered.size() < chain.size(); ++guardCount) {
        if (chain.contains(w) && !ordered.contains(w)) ordered.append(w);
        w = w->nextInFocusChain();
        if (w == chain.first()) break;
    }
    // Candidates the walk did not meet go to the end, so they stay reachable.
    for (QWidget* c : chain) {
        if (!ordered.contains(c)) ordered.append(c);
    }
    // The focus may be on a widget that is not a candidate, so the search climbs to its nearest
    // listed ancestor. Finding none gives -1 below.
    QWidget* current = QApplication::focusWidget();
    while (current && !ordered.contains(current)) current = current->parentWidget();
    int i = current ? int(ordered.indexOf(current)) : -1;
    const int n = int(ordered.size());
    // Wraps at both ends. With three widgets, forward goes from 2 to 0 and backward from 0 to 2;
    // from -1, forward starts at 0 and backward at 2.
    i = next ? (i + 1) % n : (i <= 0 ? n - 1 : i - 1);
    ordered[i]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// ---- WrappedText -------------------------------------------------------------

WrappedText::WrappedText(int maxLines, QWidget* parent) : QLabel(parent), maxLines_(maxLines) {
    setWordWrap(true);
    // Plain text makes characters such as < appear as typed and not be read as markup.
    setTextFormat(Qt::PlainText);
}

void WrappedText::setStyle(const TextStyle& style, const QColor& color) {
    AppTheme::styleText(this, style, color);
    // The line limit is kept through the height: two lines of 16 give 32 + 2 = 34 pixels.
    setMaximumHeight(int(std::ceil(style.lineHeight * maxLines_)) + 2);
}

// ---- FieldBox ----------------------------------------------------------------

FieldBox::FieldBox(QWidget* parent) : QFrame(parent), row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(12, 8, 12, 8);
    row_->setSpacing(10);
    setMinimumHeight(44);
}

void FieldBox::setLeading(QWidget* widget) {
    // The box deletes a part it replaces, so callers must not hold on to the old one. Null just
    // removes it.
    if (leading_) leading_->deleteLater();
    leading_ = widget;
    if (widget) row_->insertWidget(0, widget, 0, Qt::AlignVCenter);
}

void FieldBox::setEditor(QWidget* editor) {
    editor_ = editor;
    // The index depends on whether a leading widget is present, so the parts may be set in any
    // order. The stretch of 1 gives the editor the spare width.
    row_->insertWidget(leading_ ? 1 : 0, editor, 1);
    editor->installEventFilter(this);
}

void FieldBox::setTrailing(QWidget* widget) {
    if (trailing_) trailing_->deleteLater();
    trailing_ = widget;
    if (widget) row_->addWidget(widget, 0, Qt::AlignVCenter);
}

void FieldBox::setError(bool error) {
    error_ = error;
    update();
}

bool FieldBox::eventFilter(QObject* watched, QEvent* event) {
    // The frame shows the editor's focus, but the focus events go to the editor, so the box has to
    // watch for them to repaint.
    if (watched == editor_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    return QFrame::eventFilter(watched, event);
}

void FieldBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool focused = editor_ && editor_->hasFocus();
    // The order of the tests decides: disabled hides both error and focus, and an error shows in a
    // focused field too.
    Paint::InputState state = !isEnabled()         ? Paint::InputState::disabled
                              : error_ && focused ? Paint::InputState::focusedError
                              : error_            ? Paint::InputState::error
                              : focused           ? Paint::InputState::focused
                                                  : Paint::InputState::enabled;
    // From the picture of the frame kept for its size and state: a page of
    // fields draws each outline once, not once a field and a repaint.
    Paint::cachedInputFrame(p, rect(), AppThemeContext::of(this), state);
}

// ---- SurfaceCard ---------------------------------------------------------------

SurfaceCard::SurfaceCard(QColor ColorScheme::*fill, double radius, bool border, QWidget* parent)
    : QFrame(parent), fill_(fill), radius_(radius), border_(border) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void SurfaceCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = AppThemeContext::scheme(this);
    p.setPen(border_ ? QPen(s.outlineVariant, 1) : Qt::NoPen);
    p.setBrush(s.*fill_);
    // Insetting by half a pixel keeps the 1 px border inside the widget: at a width of 100 the
    // line is centred on 0.5 and 99.5 and covers 0 to 100.
    p.drawPath(Paint::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_));
}

// ---- PickerBox -----------------------------------------------------------------

namespace {
constexpr int kPickerHeight = 46;
constexpr int kPad = 12;
constexpr int kIcon = 19;
constexpr int kArrow = 22;

TextStyle pickerTextStyle(const QWidget* place) {
    TextStyle s = AppThemeContext::appText(place).tinyFigure;
    s.size = 15;
    s.lineHeight = 20;
    return s;
}
}  // namespace

bool isOpenKey(const QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F4: return true;
    // Down without Alt does not count, so it stays free for other uses.
    case Qt::Key_Down: return e->modifiers() & Qt::AltModifier;
    default: return false;
    }
}

PickerBox::PickerBox(FieldIcon icon, QWidget* parent) : QWidget(parent), icon_(icon) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void PickerBox::setText(const QString& text) {
    text_ = text;
    update();
}

void PickerBox::setMuted(bool muted) {
    if (muted_ == muted) return;
    muted_ = muted;
    update();
}

QSize PickerBox::sizeHint() const {
    const QFontMetrics fm(pickerTextStyle(this).font());
    // The same gaps as in paintEvent: 83 pixels plus the text, so a text of 100 asks for 183.
    // Change both together, or the text is elided at its preferred size.
    return {kPad + kIcon + 10 + fm.horizontalAdvance(text_) + 8 + kArrow + kPad, kPickerHeight};
}

QSize PickerBox::minimumSizeHint() const { return {kPad * 2 + kIcon + kArrow + 40, kPickerHeight}; }

QColor PickerBox::textColor() const {
    const ColorScheme& s = AppThemeContext::scheme(this);
    return isEnabled() && !muted_ ? s.onSurface : s.onSurfaceVariant;
}

void PickerBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppThemeData& t = AppThemeContext::of(this);
    const Paint::InputState state = !isEnabled() ? Paint::InputState::disabled
                                    : hasFocus() ? Paint::InputState::focused
                                                 : Paint::InputState::enabled;
    Paint::inputFrame(p, QRectF(rect()), t, state);
    const double mid = height() / 2.0;
    const QColor iconColor = isEnabled() ? t.scheme.onSurfaceVariant : Paint::withOpacity(t.scheme.onSurfaceVariant, 0.6);
    paintFieldIcon(p, icon_, QRectF(kPad, mid - kIcon / 2.0, kIcon, kIcon), iconColor);
    paintFieldIcon(p, FieldIcon::expandMore, QRectF(width() - kPad - kArrow, mid - kArrow / 2.0, kArrow, kArrow),
                   t.scheme.onSurfaceVariant);
    const TextStyle style = pickerTextStyle(this);
    const double left = kPad + kIcon + 10;
    // At a width of 200 the text runs from 41 to 158, 8 pixels short of the arrow at 166.
    const QRectF textRect(left, mid - style.lineHeight / 2, width() - left - kPad - kArrow - 8, style.lineHeight);
    // Only the drawn copy is shortened; text() still returns the full value, and a wider box shows
    // more of it.
    const QString shown = QFontMetricsF(style.font()).elidedText(text_, Qt::ElideRight, textRect.width());
    Paint::text(p, textRect, shown, style, textColor());
}

void PickerBox::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (!isEnabled()) return;
    // Focus is taken before the signal, so a popup opened by a listener can take it over and keep
    // it.
    setFocus(Qt::MouseFocusReason);
    emit activated();
}

void PickerBox::keyPressEvent(QKeyEvent* event) {
    if (isOpenKey(event) && isEnabled()) {
        event->accept();
        emit activated();
        return;
    }
    // Other keys go to the base class, so an Escape can still reach an overlay that holds this
    // box.
    QWidget::keyPressEvent(event);
}

void PickerBox::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void PickerBox::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

}  // namespace qrd
