/*
 * Builds the cards that sections sit on and the text rows inside them. PanelCard paints its own
 * fill, border and pressed tint, and turns a left press and a release within its bounds into a tap
 * when it has a handler. SectionCard is a PanelCard around the column from panelColumn(): a
 * header, an optional subtitle, then the children. Headers, subtitles and both halves of a
 * KeyValueRow get their font and ink through styledLabel().
 */
#include "app/components/common/section_card.h"

#include "app/theme/app_tokens.h"
#include "app/theme/app_theme.h"
#include "app/components/common/cached_height_label.h"
#include "app/components/common/paint_colour.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

namespace qrd {

QLabel* styledLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    // Wrapped ones are asked their height for each width a layout pass tries.
    auto* l = new CachedHeightLabel(text, parent);
    l->setFont(font);
    AppTheme::setInk(l, color);
    return l;
}

PanelCard::PanelCard(QWidget* child, Options o, QWidget* parent) : QFrame(parent), o_(std::move(o)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(o_.inset, o_.inset, o_.inset, o_.inset);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
    if (o_.onTap) setCursor(Qt::PointingHandCursor);
}

void PanelCard::paintEvent(QPaintEvent* e) {
    const ColorScheme& s = AppThemeContext::scheme(this);
    QPainter p(this);
    // A part inside repainting alone (a figure, a duration): inside the
    // border and clear of the corners the card is its fill, laid down
    // without the path.
    const QRect dirty = e->rect();
    // The two rectangles together leave out the 1 px border and the 16 px corner squares. On a 200
    // × 100 card, a 50 × 20 part at (10, 40) fits the first, while one at (0, 0) fits neither. A
    // pressed card takes the full path, since its tint must go on top.
    if (!pressed_ && (rect().adjusted(1, 16, -1, -16).contains(dirty) || rect().adjusted(16, 1, -16, -1).contains(dirty))) {
        p.fillRect(dirty, o_.fill ? paintColour(this, *o_.fill) : s.surfaceContainer);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel centres the 1 px border line on the outermost pixels.
    QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The border has its own slot because paintColour keeps one colour per property; sharing the
    // fill's would make the two replace each other at every paint.
    p.setPen(QPen(o_.border ? paintColour(this, *o_.border, "qrdPaintBorder") : s.outlineVariant, 1));
    p.setBrush(o_.fill ? paintColour(this, *o_.fill) : s.surfaceContainer);
    p.drawRoundedRect(r, 16, 16);
    if (pressed_) {
        QColor tint = s.onSurface;
        tint.setAlphaF(0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(r, 16, 16);
    }
}

void PanelCard::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    // Without WA_StaticContents Qt repaints the whole card on a resize, so nothing needs adding.
    if (!testAttribute(Qt::WA_StaticContents) || !e->oldSize().isValid()) return;
    // A new width moves the right border and its corners along the full height.
    if (e->oldSize().width() != width()) {
        update();
        return;
    }
    // The bottom corners and border, where they were and where they are.
    const int top = std::max(0, std::min(e->oldSize().height(), height()) - 17);
    // 17 is the 16 px radius and the 1 px border. Growing from 100 to 140 gives a top of 83 and a
    // strip of 57 px, covering the old corners and the new.
    update(QRect(0, top, width(), std::max(e->oldSize().height(), height()) - top));
}

void PanelCard::mousePressEvent(QMouseEvent* e) {
    // Without a handler QFrame gets the press and leaves it unaccepted, so it can reach a parent
    // that takes taps.
    if (!o_.onTap || e->button() != Qt::LeftButton) return QFrame::mousePressEvent(e);
    pressed_ = true;
    update();
}

void PanelCard::mouseReleaseEvent(QMouseEvent* e) {
    if (!o_.onTap || !pressed_) return QFrame::mouseReleaseEvent(e);
    // Cleared wherever the release lands: letting go outside the card removes the tint but does
    // not tap.
    pressed_ = false;
    update();
    if (rect().contains(e->position().toPoint())) o_.onTap();
}

PanelHeader::PanelHeader(const QString& title, QWidget* trailing, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const auto& t = AppThemeContext::of(this).textTheme.titleMedium;
    auto* label = styledLabel(title, t.font(), AppThemeContext::scheme(this).onSurface);
    label->setObjectName(QStringLiteral("panelHeader.title"));
    row->addWidget(label, 1);
    if (trailing) row->addWidget(trailing);
}

// The returned column has no parent until a layout takes it, as PanelCard's does for SectionCard.
// subtitleGap counts only when there is a subtitle; the 12 px before the children are there either
// way.
QWidget* panelColumn(const QString& title, const QList<QWidget*>& children, const QString& subtitle,
                     int subtitleGap, QWidget* trailing) {
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new PanelHeader(title, trailing));
    if (!subtitle.isEmpty()) {
        col->addSpacing(subtitleGap);
        const auto& st = AppThemeContext::of(body).textTheme.bodySmall;
        auto* sub = styledLabel(subtitle, st.font(), st.color.value_or(QColor()));
        sub->setObjectName(QStringLiteral("panelHeader.subtitle"));
        sub->setWordWrap(true);  // a long caption wraps inside its card rather than widening it
        col->addWidget(sub);
    }
    col->addSpacing(12);
    for (QWidget* c : children) col->addWidget(c);
    return body;
}

SectionCard::SectionCard(const QString& title, const QList<QWidget*>& children, const QString& subtitle,
                         QWidget* trailing, QWidget* parent)
    : PanelCard(panelColumn(title, children, subtitle, 2, trailing), {}, parent) {}

// An absent value and an empty one both show as a dash; "0" is shown as it is.
QString keyValueText(const std::optional<QString>& value) {
    return value && !value->isEmpty() ? *value : QStringLiteral("\u2014");
}

KeyValueRow::KeyValueRow(const QString& label, const std::optional<QString>& value, bool figures,
                         QWidget* trailing, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 10);
    row->setSpacing(0);
    const auto& ls = AppThemeContext::of(this).textTheme.labelSmall;
    auto* l = styledLabel(label.toUpper(), ls.font(), ls.color.value_or(QColor()));
    // The same width in each row lines up the values of rows placed under one another.
    l->setFixedWidth(120);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(l, 0, Qt::AlignTop);
    QFont vf = figures ? AppThemeContext::appText(this).factValue.font()
                       : AppThemeContext::of(this).textTheme.bodyMedium.font();
    if (!figures) {
        // 12.5 × 0.75 gives 9.375 points in place of bodyMedium's size; figures keep the factValue
        // font unchanged.
        vf.setPointSizeF(12.5 * 0.75);
        vf.setWeight(QFont::Medium);
    }
    value_ = styledLabel(keyValueText(value), vf, AppThemeContext::scheme(this).onSurface);
    value_->setObjectName(QStringLiteral("keyValue.value"));
    value_->setWordWrap(true);
    row->addWidget(value_, 1, Qt::AlignTop);
    if (trailing) row->addWidget(trailing, 0, Qt::AlignTop);
}

}  // namespace qrd
