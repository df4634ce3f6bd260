/*
 * Builds a card of rows from a list of entries, shows it in an overlay placed against an anchor
 * widget and reports the chosen value. A left release or a pick key on a row goes to
 * ShellMenu::pick, which checks the entry and emits picked; the handler connected in open then
 * dismisses the overlay and queues the caller's callback. Keys that a row does not use travel up
 * to the menu, which moves the focus among the enabled rows. Values tie rows to entries, so each
 * item needs its own value within a menu.
 */
#include "app/components/shell/shell_menu.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app/components/forms/field_parts.h"
#include "app/components/icons/app_icons.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/reactive/guard.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

namespace {

// One pickable entry. It holds no rule about what may be picked: mouse and keyboard both hand the
// value to ShellMenu::pick, so a direct call to pick meets the same test.
class MenuRow : public QWidget {
public:
    MenuRow(const ShellMenuEntry& e, ShellMenu* menu) : QWidget(menu), value_(e.value), menu_(menu) {
        setObjectName(e.key.isEmpty() ? QStringLiteral("menu.") + e.value : e.key);
        setFixedHeight(e.height);
        // Makes Qt repaint the row when the pointer enters or leaves, which paintEvent relies on
        // because it asks underMouse().
        setAttribute(Qt::WA_Hover);
        if (!e.tooltip.isEmpty()) setToolTip(e.tooltip);
        // A disabled row keeps its tooltip: it stays enabled as a widget and
        // refuses the pick itself.
        enabled_ = e.enabled;
        setProperty("entryEnabled", e.enabled);
        // Without a focus policy a disabled row is passed over by Tab and by clicks, matching
        // enabledRows(), which leaves it out for the arrow keys.
        if (e.enabled) {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
        }
        const auto& t = AppThemeContext::of(menu);
        const QColor muted = t.scheme.onSurfaceVariant;
        // Disabled wins over danger, and danger over the entry's own colour. With none of these
        // the text takes the normal colour and the icon the muted one.
        const QColor textColour = !e.enabled ? muted : e.danger ? t.colors.danger : e.colour.value_or(t.scheme.onSurface);
        const QColor iconColour = !e.enabled ? muted : e.danger ? t.colors.danger : e.colour.value_or(muted);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 12, 0);
        row->setSpacing(10);
        if (e.leadingCheck) {
            auto* check = new ConIcon(shellIconAsset(QStringLiteral("check")), 18,
                                      e.checkColour.value_or(t.colors.ink), this);
            check->setObjectName(QStringLiteral("menu.check"));
            // The slot keeps its width on the unchecked rows.
            QSizePolicy keep = check->sizePolicy();
            keep.setRetainSizeWhenHidden(true);
            check->setSizePolicy(keep);
            check->setVisible(e.checked);
            row->addWidget(check);
        }
        if (!e.icon.isEmpty()) row->addWidget(new ConIcon(shellIconAsset(e.icon), 18, iconColour, this));
        auto* label = new QLabel(e.text, this);
        TextStyle style = t.textTheme.bodyMedium;
        // Bold wins when both flags are set, giving 700; a row with only a leading check gets 500.
        if (e.bold) style.weight = 700;
        else if (e.leadingCheck) style.weight = 500;
        AppTheme::styleText(label, style, textColour);
        label_ = label;
        row->addWidget(label, 1);
        if (e.trailingCheck) {
            row->addWidget(new ConIcon(shellIconAsset(QStringLiteral("check")), 18,
                                       e.checkColour.value_or(t.colors.good), this));
        }
    }

    bool entryEnabled() const { return enabled_; }
    const QString& value() const { return value_; }
    QLabel* label() const { return label_; }

protected:
    // Acts on release and only inside the row, so a press can be cancelled by dragging off before
    // letting go.
    void mouseReleaseEvent(QMouseEvent* ev) override {
        if (ev->button() == Qt::LeftButton && rect().contains(ev->position().toPoint())) menu_->pick(value_);
    }
    void keyPressEvent(QKeyEvent* ev) override {
        if (ev->key() == Qt::Key_Space || ev->key() == Qt::Key_Return || ev->key() == Qt::Key_Enter) {
            ev->accept();
            menu_->pick(value_);
            return;
        }
        // The base class ignores the key, so it propagates to the menu, where Up, Down, Home and
        // End are handled.
        QWidget::keyPressEvent(ev);
    }
    void focusInEvent(QFocusEvent* ev) override {
        update();
        QWidget::focusInEvent(ev);
    }
    void focusOutEvent(QFocusEvent* ev) override {
        update();
        QWidget::focusOutEvent(ev);
    }
    void paintEvent(QPaintEvent*) override {
        // A disabled row draws no highlight. On an enabled row the focus fill replaces the hover
        // fill when both apply.
        if (!enabled_ || !(underMouse() || hasFocus())) return;
        QPainter p(this);
        const auto& t = AppThemeContext::of(this);
        p.fillRect(rect(), hasFocus() ? t.focus : t.hover);
    }

private:
    QString value_;
    ShellMenu* menu_;
    QLabel* label_ = nullptr;
    bool enabled_ = true;
};

}  // namespace

// Adds one block per entry in list order. The width is fixed, while the height follows from the
// entries.
ShellMenu::ShellMenu(QList<ShellMenuEntry> entries, int width, QWidget* parent, ShellMenuLook look)
    : QWidget(parent), look_(look) {
    setObjectName(QStringLiteral("shell.menu"));
    setFixedWidth(width);
    const auto& t = AppThemeContext::of(parent ? parent : this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    for (auto& e : entries) {
        switch (e.kind) {
            case ShellMenuEntry::Kind::item:
                column->addWidget(new MenuRow(e, this));
                break;
            case ShellMenuEntry::Kind::header: {
                auto* label = new QLabel(e.text, this);
                label->setFixedHeight(e.height);
                label->setContentsMargins(12, 0, 12, 0);
                AppTheme::styleText(label, t.text.sectionLabel, e.colour.value_or(t.colors.faint));
                column->addWidget(label);
                break;
            }
            case ShellMenuEntry::Kind::divider: {
                auto* line = new QWidget(this);
                line->setFixedHeight(1);
                AppTheme::setSurface(line, {t.scheme.outlineVariant, QColor()});
                // With 4 px on both sides of the 1 px line, a divider takes 9 px of the column.
                column->addSpacing(4);
                column->addWidget(line);
                column->addSpacing(4);
                break;
            }
            case ShellMenuEntry::Kind::widget:
                // A null widget adds nothing. Otherwise the menu becomes its parent and so deletes
                // it with itself; the caller must not keep using it after that.
                if (e.widget) {
                    e.widget->setParent(this);
                    e.widget->setFixedHeight(e.height);
                    column->addWidget(e.widget);
                }
                break;
        }
    }
    // Moved only after the loop, which still reads the list.
    entries_ = std::move(entries);
    adjustSize();
}

// Returns true only if an enabled item has the value, after emitting picked. Headers, dividers,
// disabled items and unknown values give false and no signal.
bool ShellMenu::pick(const QString& value) {
    for (const auto& e : entries_) {
        if (e.kind == ShellMenuEntry::Kind::item && e.value == value && e.enabled) {
            emit picked(value);
            return true;
        }
    }
    return false;
}

QWidget* ShellMenu::row(const QString& value) const {
    for (auto* r : findChildren<MenuRow*>(Qt::FindDirectChildrenOnly)) {
        if (r->value() == value) return r;
    }
    return nullptr;
}

// Follows the order of entries_, which is also the order on screen, so an index here can be
// stepped by the arrow keys.
QList<QWidget*> ShellMenu::enabledRows() const {
    QList<QWidget*> rows;
    for (const auto& e : entries_) {
        if (e.kind != ShellMenuEntry::Kind::item || !e.enabled) continue;
        if (QWidget* r = row(e.value)) rows.append(r);
    }
    return rows;
}

// Does nothing when the menu has no enabled item.
void ShellMenu::focusFirst() {
    const QList<QWidget*> rows = enabledRows();
    if (!rows.isEmpty()) rows.first()->setFocus(Qt::PopupFocusReason);
}

void ShellMenu::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ShellMenu::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Home && key != Qt::Key_End) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    const QList<QWidget*> rows = enabledRows();
    if (rows.isEmpty()) return;
    QWidget* current = QApplication::focusWidget();
    const int n = int(rows.size());
    // The index is -1 while the focus is on the menu itself, as it is just after open(). Down then
    // starts at the first row and Up at the last.
    const int at = int(rows.indexOf(current));
    int next = 0;
    if (key == Qt::Key_Home) next = 0;
    else if (key == Qt::Key_End) next = n - 1;
    else if (at < 0) next = key == Qt::Key_Down ? 0 : n - 1;
    else next = key == Qt::Key_Down ? (at + 1) % n : (at + n - 1) % n;
    rows[next]->setFocus(Qt::TabFocusReason);
}

void ShellMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& t = AppThemeContext::of(this);
    // The half pixel inset puts the centre of the 1 px pen on pixel centres, so the border stays
    // crisp and inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(t.scheme.outlineVariant, 1));
    // look_.surface is a pointer to a member of the scheme, so the fill is looked up in the theme
    // in force at each paint rather than stored as a colour.
    p.setBrush(t.scheme.*look_.surface);
    p.drawRoundedRect(r, t.metrics.popupRadius, t.metrics.popupRadius);
}

ShellMenu* ShellMenu::open(QWidget* anchor, QList<ShellMenuEntry> entries, int width, QPoint offset,
                           std::function<void(const QString&)> onPicked) {
    return open(anchor, std::move(entries), width, offset, std::move(onPicked), ShellMenuLook{});
}

// The overlay must exist before the focus is set and the pick is connected, since the handler
// closes that layer. When the look asks for a shadow, it gets the card's corner radius.
ShellMenu* ShellMenu::open(QWidget* anchor, QList<ShellMenuEntry> entries, int width, QPoint offset,
                           std::function<void(const QString&)> onPicked, ShellMenuLook look) {
    auto* menu = new ShellMenu(std::move(entries), width, anchor, look);
    menu->setProperty("qrdShellMenu", true);
    QPointer<QWidget> anchorRef(anchor);
    auto* layer = OverlayLayer::open(anchor, menu, [anchorRef, offset, menu](const QSize& window) {
        // The anchor may be destroyed while the menu is open, for instance when its content is
        // rebuilt. The guarded pointer is then null and the menu falls back to the window's
        // top-left corner.
        if (!anchorRef) return QRect(QPoint(0, 0), menu->sizeHint());
        QPoint at = anchorRef->mapTo(anchorRef->window(), offset);
        const QSize size(menu->width(), menu->sizeHint().height());
        // Shifts the menu back inside the window. In a window 800 wide, a menu 240 wide asked for
        // at x 700 lands at 560. The inner max keeps the upper bound from going below 0, as
        // std::clamp requires, so a menu larger than the window starts at 0.
        at.setX(std::clamp(at.x(), 0, std::max(0, window.width() - size.width())));
        at.setY(std::clamp(at.y(), 0, std::max(0, window.height() - size.height())));
        return QRect(at, size);
    }, OverlayLayer::Options{.shadow = look.shadow ? std::optional(OverlayLayer::Shadow{.radius = AppThemeContext::of(menu).metrics.popupRadius})
                                                   : std::nullopt});
    // The menu holds the keyboard, so that the arrow keys reach it at once.
    menu->setFocusPolicy(Qt::ClickFocus);
    menu->setFocus(Qt::PopupFocusReason);
    QPointer<OverlayLayer> layerRef(layer);
    // The timer has no receiver object, so destroying the menu does not cancel the callback. For
    // that reason the inner lambda holds its own copies of onPicked and value.
    QObject::connect(menu, &ShellMenu::picked, menu, [layerRef, onPicked](const QString& value) {
        if (layerRef) layerRef->dismiss();
        // After the menu has gone and the frame is drawn.
        QTimer::singleShot(0, [onPicked, value] { guard(QStringLiteral("menu pick"), [&] { onPicked(value); }); });
    });
    return menu;
}

// Accepts any widget of the window, as the search starts from its top-level widget. A menu whose
// layer is already closing still exists as a child but does not count as open.
ShellMenu* ShellMenu::openIn(const QWidget* window) {
    if (!window) return nullptr;
    for (auto* m : window->window()->findChildren<ShellMenu*>()) {
        auto* layer = OverlayLayer::of(m);
        if (layer && !layer->isClosing()) return m;
    }
    return nullptr;
}

}  // namespace qrd
