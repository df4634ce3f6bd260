/*
 * Supplies the small widgets and the styling steps that a report page's bar, centred messages and
 * copy strip are made of. The functions keep no state and work on widgets handed to them. One copy
 * button serves both layouts: placeCopy moves it between the bar and the strip, labelCopy sets its
 * text and enabled state, and styleBar picks its icon and ink from those two. So styleBar has to
 * follow a labelCopy that answers true, and has to run again after a theme change.
 */
#include "app/modules/reports/views/report_page_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/icons/app_icons.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"
#include "app/theme/button_colours.h"

namespace qrd::report_page_parts {

Rule::Rule(Qt::Orientation o, QWidget* parent) : QWidget(parent) {
    // Only the thickness is fixed; the length is left to the layout.
    if (o == Qt::Vertical) setFixedWidth(1);
    else setFixedHeight(1);
}

void Rule::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), AppThemeContext::scheme(this).outlineVariant); }

CopyStrip::CopyStrip(const QString& key, QWidget* parent) : QWidget(parent) { setObjectName(key); }

void CopyStrip::paintEvent(QPaintEvent*) {
    const ColorScheme& s = AppThemeContext::scheme(this);
    QPainter p(this);
    p.fillRect(rect(), s.surfaceContainer);
    // Drawn after the fill, which would otherwise cover this one-pixel top edge.
    p.fillRect(QRect(0, 0, width(), 1), s.outlineVariant);
}

QLabel* textLabel(const QString& text, const TextStyle& style, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Keeps Qt from guessing at rich text, so a "<b>" in the text shows as typed.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    AppTheme::styleText(label, style, colour);
    return label;
}

QWidget* padded(QWidget* child, QMargins margins, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(margins);
    v->setSpacing(0);
    // The layout makes the child a child of the box, which then owns it.
    v->addWidget(child);
    return box;
}

QWidget* middle(const QString& icon, const QString& key, const QString& title, const QString& text, QLabel** textOut) {
    // Made without a parent, so it is the caller's until put into a layout or given one. The bare
    // key names the title label; the box, icon and text add a suffix to it.
    auto* box = new QWidget;
    box->setObjectName(key + QStringLiteral(".message"));
    const AppThemeData& t = AppThemeContext::of(box);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(0);
    // This stretch and its equal at the end share the spare height, keeping the message in the
    // vertical middle.
    v->addStretch(1);
    auto* mark = new QLabel(box);
    mark->setObjectName(key + QStringLiteral(".icon"));
    mark->setPixmap(QPixmap::fromImage(renderTintedIcon(icon, 34, t.scheme.onSurfaceVariant, box->devicePixelRatioF())));
    mark->setAlignment(Qt::AlignCenter);
    v->addWidget(mark);
    v->addSpacing(12);
    auto* head = textLabel(title, t.textTheme.titleMedium, t.scheme.onSurface, box);
    head->setObjectName(key);
    head->setAlignment(Qt::AlignCenter);
    head->setWordWrap(true);
    v->addWidget(head);
    v->addSpacing(6);
    auto* body = textLabel(text, t.textTheme.bodySmall, t.scheme.onSurfaceVariant, box);
    body->setObjectName(key + QStringLiteral(".text"));
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    v->addWidget(body);
    v->addStretch(1);
    // The label still belongs to the box, so the pointer handed out is good only while the box
    // lives.
    if (textOut) *textOut = body;
    return box;
}

void styleBar(const QWidget* page, QToolButton* back, QLabel* title, QPushButton* copy, int copyIconSize) {
    const AppThemeData& t = AppThemeContext::of(page);
    const qreal ratio = page->devicePixelRatioF();
    back->setIcon(QIcon(QPixmap::fromImage(
        renderTintedIcon(QStringLiteral("assets/icons/ui/back.svg"), 20, t.scheme.onSurface, ratio))));
    AppTheme::styleText(title, t.textTheme.titleMedium, t.scheme.onSurface);
    // The label's text is the only record of the copied state here, so this word must stay the
    // same as the one labelCopy sets.
    const bool done = copy->text() == QStringLiteral("Copied");
    const QColor ink = copy->isEnabled() ? AppTheme::buttonContent(t) : AppTheme::disabledContent(t);
    copy->setIcon(QIcon(QPixmap::fromImage(
        renderTintedIcon(done ? QStringLiteral("assets/icons/ui/check.svg") : QStringLiteral("assets/icons/ui/copy.svg"),
                         copyIconSize, ink, ratio))));
}

void placeCopy(QPushButton* copy, QWidget* bar, QWidget* copyBar, bool wide, bool showBar, int margin) {
    QWidget* home = wide ? bar : copyBar;
    // Moving happens only when the home changes, so repeated calls at one width leave the button
    // alone.
    if (copy->parentWidget() != home) {
        // Read before the move, since changing the parent drops the keyboard focus; it is given
        // back below.
        const bool had = copy->hasFocus();
        if (wide) {
            qobject_cast<QHBoxLayout*>(bar->layout())->addWidget(copy);
            // Undoes the fixed height of 44 from the strip, which set both minimum and maximum.
            copy->setMinimumHeight(0);
            copy->setMaximumHeight(QWIDGETSIZE_MAX);
            copy->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        } else {
            copyBar->layout()->addWidget(copy);
            copy->setFixedHeight(44);
            copy->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        }
        if (had) copy->setFocus(Qt::OtherFocusReason);
    }
    // Outside the branch, because visibility and margin can change while the button stays where it
    // is.
    copyBar->setVisible(showBar);
    copyBar->layout()->setContentsMargins(margin, 8, margin, 8);
}

bool labelCopy(QPushButton* copy, bool copied, bool canCopy) {
    const QString text = copied ? QStringLiteral("Copied") : QStringLiteral("Copy report");
    // False tells the caller that neither text nor enabled state changed, so the icon and ink that
    // depend on them still hold.
    if (copy->text() == text && copy->isEnabled() == canCopy) return false;
    copy->setText(text);
    copy->setEnabled(canCopy);
    return true;
}

}  // namespace qrd::report_page_parts
