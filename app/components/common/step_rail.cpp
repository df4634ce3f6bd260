/*
 * Builds a vertical list of steps, one row widget for each item, with a painted mark on the left
 * and the title, detail and caller's widgets on the right. The rail makes the rows in list order
 * and tells the final one that it is last. Each row paints its own piece of the line leading down
 * to the next mark, so the line follows the row's real height. The row's title height, fixed at
 * construction, sets both where the mark sits and where that line begins.
 */
#include "app/components/common/step_rail.h"

#include "app/components/common/glyph_painter.h"
#include "app/components/common/section_card.h"
#include "app/theme/app_tokens.h"
#include "app/core/breakpoints.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace qrd {

StepNode::StepNode(StepMark mark, QWidget* parent) : QWidget(parent), mark_(mark) {
    setFixedSize(24, 24);
    setObjectName(QStringLiteral("step.node"));
}

void StepNode::paintEvent(QPaintEvent*) {
    const ColorScheme& s = AppThemeContext::scheme(this);
    const AppColors& c = AppThemeContext::appColors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, 24, 24);
    // A square of the given size around the node's centre at 12, 12: size 8 gives a square from 8
    // to 16.
    auto centred = [&](qreal size) { return QRectF(12 - size / 2, 12 - size / 2, size, size); };
    switch (mark_) {
    case StepMark::done:
        p.setPen(Qt::NoPen);
        p.setBrush(c.goodContainer);
        p.drawEllipse(r);
        paintGlyph(p, Glyph::check, centred(15), c.onGoodContainer);
        return;
    case StepMark::owed:
        p.setPen(Qt::NoPen);
        p.setBrush(c.warnContainer);
        p.drawEllipse(r);
        p.setBrush(c.warn);
        p.drawEllipse(centred(8));
        return;
    // The other marks share the outlined circle below and differ only in what is drawn inside it;
    // optional stays an empty ring.
    default: break;
    }
    p.setPen(QPen(s.outlineVariant, 1.5));
    p.setBrush(s.surfaceContainer);
    // The inset is half the 1.5 pen, so the outline stays within the 24 px widget.
    p.drawEllipse(r.adjusted(0.75, 0.75, -0.75, -0.75));
    if (mark_ == StepMark::waiting) paintGlyph(p, Glyph::clock, centred(14), s.onSurfaceVariant);
    if (mark_ == StepMark::taken) paintGlyph(p, Glyph::timer, centred(14), s.onSurfaceVariant);
    if (mark_ == StepMark::info) {
        p.setPen(Qt::NoPen);
        p.setBrush(s.onSurfaceVariant);
        p.drawEllipse(centred(6));
    }
}

namespace {
// The height follows the width class of the whole window, not of the row. A window without a width
// yet is taken as 1280 wide.
int secondaryHeight(const QWidget* w) {
    const QWidget* top = w->window();
    qreal width = top && top->width() > 0 ? top->width() : 1280;
    return AppMetrics::secondary(Breakpoints::of(width));
}
}  // namespace

// The height is measured through the parent when there is one, because that leads to the real
// window. It is read once here, so a later resize of the window does not change it.
StepRailRow::StepRailRow(const StepRailItem& item, bool last, const QString& keyPrefix, QWidget* parent)
    : QWidget(parent), last_(last), m_(secondaryHeight(parent ? parent : this)) {
    setObjectName(keyPrefix + item.id);
    const ColorScheme& s = AppThemeContext::scheme(this);
    auto* row = new QHBoxLayout(this);
    // The bottom margin belongs to the row itself and leaves room for the connector; the last row
    // has none to draw and needs only 4.
    row->setContentsMargins(0, 0, 0, last ? 4 : 18);
    row->setSpacing(12);
    auto* nodeColumn = new QWidget;
    // As tall as the title line's minimum, so the mark is centred on a one-line title and stays at
    // the top when details make the row taller.
    nodeColumn->setFixedSize(24, m_);
    auto* nodeLayout = new QVBoxLayout(nodeColumn);
    nodeLayout->setContentsMargins(0, 0, 0, 0);
    nodeLayout->addWidget(new StepNode(item.mark), 0, Qt::AlignCenter);
    row->addWidget(nodeColumn, 0, Qt::AlignTop);

    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    auto* titleLine = new QWidget;
    titleLine->setMinimumHeight(m_);
    auto* tl = new QHBoxLayout(titleLine);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(8);
    QFont tf = AppThemeContext::of(this).textTheme.bodyMedium.font();
    tf.setWeight(item.current ? QFont::Bold : QFont::Medium);
    auto* title = styledLabel(item.title, tf, item.mark == StepMark::done ? s.onSurfaceVariant : s.onSurface);
    title->setObjectName(QStringLiteral("step.title"));
    tl->addWidget(title, 1);
    // The layouts take the item's widgets into this row, so the same widget cannot serve in two
    // items.
    if (item.trailing) tl->addWidget(item.trailing);
    col->addWidget(titleLine);
    if (!item.detail.isEmpty()) {
        col->addSpacing(2);
        col->addWidget(styledLabel(item.detail, AppThemeContext::appText(this).caption.font(), s.onSurfaceVariant));
    }
    if (item.extra) {
        col->addSpacing(2);
        col->addWidget(item.extra);
    }
    for (QWidget* child : item.children) col->addWidget(child);
    // Widgets added to col have no parent until this call hands the column to the row's layout,
    // which gives them one.
    row->addLayout(col, 1);
}

// The node's circle ends 12 px below the middle of the title height, so the line starts 4 px under
// it. It is 2 px wide from x = 11, centred on the node. With m_ = 40 and a row 58 high it starts
// at 36 and is 18 long; a row too short gives 0, never a negative height.
QRectF StepRailRow::connectorRect() const {
    qreal top = m_ / 2.0 + 16;
    return QRectF(11, top, 2, std::max<qreal>(0, height() - 4 - top));
}

void StepRailRow::paintEvent(QPaintEvent*) {
    if (last_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppThemeContext::scheme(this).outlineVariant);
    p.drawRoundedRect(connectorRect(), 1, 1);
}

StepRail::StepRail(const QList<StepRailItem>& items, const QString& keyPrefix, QWidget* parent)
    : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The index decides which row is last, so a list of one has no connector and an empty list
        // makes no rows.
        col->addWidget(new StepRailRow(items[i], i == items.size() - 1, keyPrefix, this));
    }
}

}  // namespace qrd
