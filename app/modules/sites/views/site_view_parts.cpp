/*
 * Paints and wires the small widgets that the site pages build their rows from, and sets the order
 * in which Tab visits them. TwoLines and IconButton look up their colours at paint time, while
 * PlusButton holds a rendered icon and draws it again when its palette or style changes. The Tab
 * order takes two steps: layoutOrder collects the focusable widgets by walking layouts and
 * children, and chainTabs links such a list into the window's focus chain behind the control that
 * stands before the root. tabWalk reads the finished chain back as a user would meet it.
 */
#include "app/modules/sites/views/site_view_parts.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <cmath>

#include "app/components/common/app_dialog.h"
#include "app/components/common/plain_label.h"
#include "app/components/forms/field_parts.h"
#include "app/components/icons/app_icons.h"
#include "app/theme/app_theme.h"
#include "app/theme/button_colours.h"

namespace qrd::site_parts {

TextStyle inkless(TextStyle style) {
    style.color.reset();
    return style;
}

QLabel* label(QWidget* parent, const QString& text, const TextStyle& style, const QColor& color, const QString& key,
              bool wrap) {
    QLabel* l = plainLabel(text, inkless(style), color, wrap, parent);
    if (!key.isEmpty()) l->setObjectName(key);
    return l;
}

// ---- two lines of a row ----

namespace {

const TextStyle& firstStyle(const AppThemeData& t, TwoLines::First f) {
    return f == TwoLines::First::figure ? t.text.bodyFigure : t.text.bodyStrong;
}

}  // namespace

TwoLines::TwoLines(First first, QWidget* parent) : QWidget(parent), style_(first) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TwoLines::setTexts(const QString& first, const QString& second) {
    if (first == first_ && second == second_) return;
    first_ = first;
    second_ = second;
    // The lines are painted, not held in child labels, so the accessible name is what carries them
    // to a screen reader.
    setAccessibleName(first_ + QStringLiteral(", ") + second_);
    update();
}

QSize TwoLines::sizeHint() const {
    const AppThemeData& t = AppThemeContext::of(this);
    // The two line heights and the 2 px gap that paintEvent leaves between them, rounded up: lines
    // of 20 and 16 give 38. A change of the gap has to be made in both places.
    return {160, int(std::ceil(firstStyle(t, style_).lineHeight + 2 + t.textTheme.bodySmall.lineHeight))};
}

// Width may shrink to nothing because paintEvent cuts both lines to the width it finds; the height
// may not.
QSize TwoLines::minimumSizeHint() const { return {0, sizeHint().height()}; }

void TwoLines::paintEvent(QPaintEvent*) {
    const AppThemeData& t = AppThemeContext::of(this);
    const TextStyle& top = firstStyle(t, style_);
    const TextStyle& below = t.textTheme.bodySmall;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int w = width();
    const QFont topFont = top.font();
    p.setFont(topFont);
    // A first-line style with a colour of its own keeps it here, unlike in label(), which strips
    // it.
    p.setPen(top.color.value_or(t.scheme.onSurface));
    p.drawText(QRectF(0, 0, w, top.lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(topFont).elidedText(first_, Qt::ElideRight, w));
    const QFont belowFont = below.font();
    p.setFont(belowFont);
    p.setPen(t.scheme.onSurfaceVariant);
    p.drawText(QRectF(0, top.lineHeight + 2, w, below.lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(belowFont).elidedText(second_, Qt::ElideRight, w));
}

// ---- the icon button ----

IconButton::IconButton(const QString& asset, const QString& tooltip, const QString& key, QWidget* parent,
                       std::optional<QColor> ink)
    : QAbstractButton(parent), asset_(asset) {
    setObjectName(key);
    // Qt shows a tooltip that looks like markup as rich text, so the text is escaped here; the
    // accessible name takes it as it is.
    setToolTip(tooltip.toHtmlEscaped());
    setAccessibleName(tooltip);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedSize(32, 32);
    AppTheme::setInk(this, ink.value_or(AppThemeContext::scheme(parent).onSurfaceVariant));
}

void IconButton::paintEvent(QPaintEvent*) {
    const AppThemeData& t = AppThemeContext::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown() || hasFocus() || underMouse()) {
        p.setPen(Qt::NoPen);
        // Focus wins over hover and press, so a focused button keeps the focus tint under the
        // mouse.
        p.setBrush(hasFocus() ? t.focus : t.hover);
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    QColor ink = palette().color(QPalette::WindowText);
    // A disabled button keeps 40% of its ink's opacity, so a solid ink is drawn at 0.4.
    if (!isEnabled()) ink.setAlphaF(ink.alphaF() * 0.4);
    const QImage icon = renderTintedIcon(asset_, 18, ink, devicePixelRatioF());
    if (!icon.isNull()) p.drawImage(QRectF((width() - 18) / 2.0, (height() - 18) / 2.0, 18, 18), icon);
}

void IconButton::keyPressEvent(QKeyEvent* event) {
    // A plain Return or Enter clicks; with a modifier the key goes on to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- the add button ----

namespace {

// A text button whose plus takes the button's ink again on a change of theme.
class PlusButton : public QPushButton {
public:
    PlusButton(const QString& label, bool filled, QWidget* parent)
        : QPushButton(label, parent), variant_(filled ? QString() : QStringLiteral("text")) {
        retint();
    }

protected:
    void changeEvent(QEvent* e) override {
        QPushButton::changeEvent(e);
        if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) retint();
    }

private:
    void retint() {
        const QColor ink = AppTheme::buttonContent(AppThemeContext::of(this), variant_);
        // Both events can arrive without the ink having changed, and then the icon is not rendered
        // again.
        if (ink == tinted_) return;
        tinted_ = ink;
        const QImage image = renderTintedIcon(QStringLiteral("assets/icons/ui/add.svg"), 18, ink, devicePixelRatioF());
        setIcon(QIcon(QPixmap::fromImage(image)));
        setIconSize(QSize(18, 18));
    }
    QString variant_;
    QColor tinted_;
};

}  // namespace

namespace {

// Qt's scroll area works out its size hint from the whole of its page (every
// text of it measured at the page's natural width) and then bounds it to 36
// by 24 lines; a page column is taller and wider than that, so the bound is
// the hint, and no text is measured for it.
class PageScroll final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        const int h = fontMetrics().height();
        return QSize(36 * h, 24 * h);
    }
};

}  // namespace

QScrollArea* pageScroll(QWidget* parent) {
    auto* scroll = new PageScroll(parent);
    // The page takes the viewport's width, as there is no sideways bar to reach anything wider.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AppTheme::setRole(scroll, "clear");
    return scroll;
}

QPushButton* addButton(QWidget* parent, const QString& label, const QString& key, bool filled) {
    auto* b = new PlusButton(label, filled, parent);
    b->setObjectName(key);
    styleActionButton(b, filled ? DialogActionStyle::filled : DialogActionStyle::text);
    // Inside a dialog an auto-default button could be pressed by Enter typed in a field.
    b->setAutoDefault(false);
    pressOnEnter(b);
    return b;
}

// ---- the Tab order ----

namespace {

// A widget with a focus proxy hands its focus on, so it is left out and the proxy is listed when
// the walk reaches it.
bool takesTab(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy(); }

void walk(QWidget* w, QList<QWidget*>& out, QSet<QWidget*>& seen);

void walkLayout(QLayout* layout, QList<QWidget*>& out, QSet<QWidget*>& seen) {
    // An item that is neither a widget nor a layout is a spacer and is passed over.
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget()) walk(w, out, seen);
        else if (QLayout* inner = item->layout()) walkLayout(inner, out, seen);
    }
}

void walk(QWidget* w, QList<QWidget*>& out, QSet<QWidget*>& seen) {
    // A laid-out child is met twice, through the layout and then among the children, and the first
    // meeting fixes its place. Children made as b, a but laid out as a, b are listed a, b.
    if (seen.contains(w)) return;
    seen.insert(w);
    if (takesTab(w)) out.append(w);
    if (QLayout* layout = w->layout()) walkLayout(layout, out, seen);
    for (QObject* o : w->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        // A dialog or popup parented here is a window with a focus chain of its own.
        if (child && !child->isWindow()) walk(child, out, seen);
    }
}

}  // namespace

QList<QWidget*> layoutOrder(QWidget* root) {
    QList<QWidget*> out;
    QSet<QWidget*> seen;
    walk(root, out, seen);
    return out;
}

void orderTabs(QWidget* root) { chainTabs(layoutOrder(root), root); }

void chainTabs(QList<QWidget*> chain, QWidget* root) {
    if (chain.isEmpty()) return;
    // From the last control before root, so root's controls stay where it sits.
    QWidget* before = root->previousInFocusChain();
    // Steps back over root's own descendants and over widgets that take no Tab, and stops at root
    // or its window when nothing stands before. With Save, a label and then root in the chain, it
    // ends on Save.
    while (before && before != root && before != root->window() && (root->isAncestorOf(before) || !takesTab(before)))
        before = before->previousInFocusChain();
    if (before && before != root && before != root->window() && takesTab(before)) chain.prepend(before);
    // Pairs are linked from the front, since setTabOrder moves the second widget to stand after
    // the first.
    for (qsizetype i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

QList<QWidget*> tabWalk(QWidget* root) {
    auto takes = [root](QWidget* w) {
        return root->isAncestorOf(w) && w->isVisibleTo(root) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
    };
    QWidget* start = nullptr;
    for (QWidget* w : layoutOrder(root))
        if (w != root && takes(w)) {
            start = w;
            break;
        }
    QList<QWidget*> out;
    if (!start) return out;
    QSet<QWidget*> seen;
    // The focus chain is a ring, so the walk ends at the first widget met again. Widgets outside
    // root are stepped over but not listed.
    for (QWidget* w = start; w && !seen.contains(w); w = w->nextInFocusChain()) {
        seen.insert(w);
        if (takes(w)) out.append(w);
    }
    return out;
}

bool showAddOrRefusal(QWidget* panel, QWidget* add, QWidget* noPermission, bool may) {
    // Visibility is asked relative to the panel, so a panel that is itself hidden does not count
    // as a change.
    if (add->isVisibleTo(panel) == may && noPermission->isVisibleTo(panel) != may) return false;
    add->setVisible(may);
    noPermission->setVisible(!may);
    return true;
}

}  // namespace qrd::site_parts
