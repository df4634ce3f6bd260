/*
 * Builds the small widgets that machine-hours sections are put together from, and supplies the
 * redraw cycle for sections that follow changing data. Text goes through one label helper that
 * takes its default colour from the theme, and a missing figure becomes a muted dash whose tooltip
 * can say why. Tile rows and fitted labels work their layout out again from the width of each
 * resize. In a redrawing section, a change signal marks a redraw as owed, a zero timer pays it on
 * a later turn of the event loop, and the subclass's draw is expected to hand its new body to
 * replaceBody.
 */
#include "app/modules/machine_hours/views/machine_hours_bits.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "app/components/cards/stat_tile.h"
#include "app/components/common/plain_label.h"
#include "app/components/common/retire_later.h"
#include "app/components/common/section_card.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/icons/machine_glyph.h"
#include "app/core/reactive/observable.h"
#include "app/modules/machine_hours/machine_hours_texts.h"
#include "app/modules/machine_hours/views/machine_hours_columns.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"

namespace qrd {

namespace {

}  // namespace

// The theme lookup on the parent runs even when a colour is given, because the argument of
// value_or is evaluated before the call.
QLabel* mhText(const QString& text, const TextStyle& style, std::optional<QColor> color, QWidget* parent, bool wrap) {
    return plainLabel(text, style, color.value_or(AppThemeContext::scheme(parent).onSurface), wrap, parent);
}

MhTileFace mhPercentTileFace(std::optional<BlankReason> reason, const QString& title, const QString& caption,
                             std::optional<qint64> value) {
    MhTileFace face{.label = title, .value = value ? sheetPercent(*value) : kMhDash, .footer = caption};
    // The reason replaces the caption only when there is no value; a reason passed along with a
    // value is ignored.
    if (!value && reason) face.footer = textOf(*reason);
    return face;
}

StatTile* mhPercentTile(std::optional<BlankReason> reason, const QString& title, const QString& caption,
                        const QString& key, std::optional<qint64> value, QWidget* parent) {
    const auto face = mhPercentTileFace(reason, title, caption, value);
    return new StatTile({.label = face.label, .value = face.value, .sub = face.footer, .framed = true,
                         .labelLines = 2, .subLines = 3, .key = key},
                        parent);
}

MhTiles::MhTiles(const QList<QWidget*>& tiles, QWidget* parent) : QWidget(parent), tiles_(tiles) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    for (auto* t : tiles_) t->setParent(this);
    // 1440 stands in only when the widget has no width yet; the first resize event then arranges
    // again for the real width.
    arrange(width() > 0 ? width() : 1440);
}

void MhTiles::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    arrange(e->size().width());
}

void MhTiles::arrange(int width) {
    const auto plan = mhTileRows(int(tiles_.size()), width);
    // Most resize steps leave the number of tiles per row as it was, so the grid is left alone.
    // perRow_ starts at 0, which lets the constructor's call through.
    if (plan.perRow == perRow_) return;
    perRow_ = plan.perRow;
    rows_ = plan.rows;
    auto* grid = static_cast<QGridLayout*>(layout());
    for (auto* t : tiles_) grid->removeWidget(t);
    // QGridLayout keeps its column count after its widgets are removed. Going from four columns to
    // two without this reset, columns 2 and 3 would keep their stretch of 1 and hold half the
    // width empty.
    for (int c = 0; c < grid->columnCount(); ++c) grid->setColumnStretch(c, 0);
    // With two a row, tile 3 lands in row 1, column 1. With no tiles the loop does not run, so
    // perRow_ is not used as a divisor.
    for (int i = 0; i < tiles_.size(); ++i) grid->addWidget(tiles_[i], i / perRow_, i % perRow_);
    // Equal stretch keeps the columns equally wide, so a tile alone in the last row does not
    // spread over the empty slot.
    for (int c = 0; c < perRow_; ++c) grid->setColumnStretch(c, 1);
}

MhHead::MhHead(const QString& text, const QString& tooltip, bool rightAligned, QWidget* parent)
    : QLabel(text.toUpper(), parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    AppTheme::styleText(this, AppThemeContext::of(this).textTheme.labelSmall, AppThemeContext::scheme(this).onSurfaceVariant);
    setAlignment((rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    // Measured after styleText has set the font, since the limit is two of that font's line
    // spacings plus 2 px. A longer text is cut off, not given a third line.
    setMaximumHeight(2 * QFontMetrics(font()).lineSpacing() + 2);
    if (!tooltip.isEmpty()) setToolTip(tooltip);
}

MhFitLabel::MhFitLabel(const QString& label, const QString& shortLabel, bool emphasised, QWidget* parent)
    : QLabel(label, parent), label_(label), short_(shortLabel) {
    setTextFormat(Qt::PlainText);
    const auto& t = AppThemeContext::of(this).textTheme;
    AppTheme::styleText(this, emphasised ? t.labelLarge : t.bodyMedium, AppThemeContext::scheme(this).onSurface);
    // Ignored makes the layout disregard the width of the text, so the label can become narrower
    // than its full form and swapping the text in fit() does not ask for another width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setContentsMargins(12, 0, 12, 0);
}

void MhFitLabel::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    fit();
}

// Measures the stored full label, not the text now shown, so the full form comes back when the
// width grows. The side margins count: a label 140 px wide has 116 px of room, so a 120 px text
// gives way to the short one, while one of exactly 116 px still fits.
void MhFitLabel::fit() {
    const int room = contentsRect().width();
    const bool fits = QFontMetrics(font()).horizontalAdvance(label_) <= room;
    setText(fits ? label_ : short_);
    setToolTip(fits ? QString() : label_);
}

MhMachineName::MhMachineName(const QString& name, std::optional<MachineClass> machineClass, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (machineClass) row->addWidget(new MachineGlyph(*machineClass, 18, std::nullopt, this));
    auto* label = mhText(name, AppThemeContext::of(this).textTheme.titleSmall, std::nullopt, this, true);
    label->setObjectName(QStringLiteral("mh.name"));
    row->addWidget(label, 1);
}

// Relies on the constructor having made a label with this object name; the two strings must stay
// equal, as the result is used without a check.
QString MhMachineName::name() const { return findChild<QLabel*>(QStringLiteral("mh.name"))->text(); }

QWidget* mhNumber(const QString& text, bool bold, const QString& tooltip, QWidget* parent) {
    auto* cell = new GridCell(text, std::nullopt, Qt::AlignRight | Qt::AlignVCenter, parent);
    QFont f = AppThemeContext::appText(cell).cellFigure.font();
    if (bold) f.setWeight(QFont::DemiBold);
    cell->setFont(f);
    if (!tooltip.isEmpty()) cell->setToolTip(tooltip);
    return cell;
}

QWidget* mhDash(std::optional<BlankReason> reason, const QString& text, Qt::Alignment alignment, QWidget* parent) {
    auto* cell = new GridCell(kMhDash, std::nullopt, alignment, parent);
    cell->setFont(AppThemeContext::appText(cell).cellFigure.font());
    AppTheme::setInk(cell, AppThemeContext::scheme(cell).onSurfaceVariant);
    if (reason) {
        cell->setToolTip(textOf(*reason));
    } else if (!text.isEmpty()) {
        cell->setToolTip(text);
    }
    return cell;
}

QWidget* mhSectionHead(const QString& title, const std::optional<QString>& tag, QWidget* parent) {
    auto* head = new QWidget(parent);
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(mhText(title, AppThemeContext::of(head).textTheme.bodySmall, AppThemeContext::scheme(head).onSurfaceVariant,
                          head));
    if (tag) row->addWidget(new TagChip(*tag, {}, head));
    row->addStretch(1);
    return head;
}

QLabel* mhCaption(const QString& text, QWidget* parent) {
    return mhText(text, AppThemeContext::appText(parent).caption, AppThemeContext::scheme(parent).onSurfaceVariant, parent,
                  true);
}

QWidget* mhSectionSkeleton(const QStringList& tileTitles, int bars, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("mh.skeleton"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(20);
    QList<QWidget*> tiles;
    for (const auto& title : tileTitles) {
        tiles.append(new StatTile({.label = title, .framed = true, .labelLines = 1, .loading = true,
                                   .skeletonSubLines = 2},
                                  box));
    }
    v->addWidget(new MhTiles(tiles, box));
    auto* inner = new QWidget;
    auto* lines = new QVBoxLayout(inner);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(12);
    for (int i = 0; i < bars; ++i) {
        // The first bar gets 0.4 and the later ones 0.9, so the placeholder looks like a short
        // heading above longer lines.
        lines->addWidget(new SkeletonBox({std::nullopt, i == 0 ? 0.4 : 0.9, 12, 6, false}, inner));
    }
    v->addWidget(new PanelCard(new SkeletonCard(inner), {}, box));
    return box;
}

void MhRedrawn::redraw() {
    // Cleared before draw(), so that a change reported while drawing is owed anew and not lost. It
    // also makes a timer still waiting from an earlier change do nothing after a direct redraw.
    owed_ = false;
    draw();
}

void MhRedrawn::redrawOn(const QList<const ObservableSignal*>& sources) {
    // With this as the context object, the connection ends when the section is destroyed.
    for (const auto* s : sources) connect(s, &ObservableSignal::changed, this, [this] { owe(); });
}

// Ten changes within one turn of the event loop set one timer and cause one redraw, which reads
// the sources as they stand by then.
void MhRedrawn::owe() {
    if (owed_) return;
    owed_ = true;
    QTimer::singleShot(0, this, [this] {
        if (owed_) redraw();
    });
}

void MhRedrawn::replaceBody(QWidget* next) {
    if (!layout()) {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
    }
    if (body_) {
        layout()->removeWidget(body_);
        // The redraw may have been started by a widget inside the old body, for instance a button
        // in it, so the old body must not be deleted on the spot.
        retireLater(body_, this);
    }
    body_ = next;
    next->setParent(this);
    layout()->addWidget(next);
    // Changing a widget's parent hides it, so the new body has to be shown explicitly when the
    // section is already on screen.
    next->show();
}

QWidget* mhEmpty(const QString& sentence, QWidget* parent) {
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(mhText(sentence, AppThemeContext::of(inner).textTheme.bodyMedium,
                          AppThemeContext::scheme(inner).onSurfaceVariant, inner, true),
                   1);
    return new PanelCard(inner, {}, parent);
}

}  // namespace qrd
