/*
 * Wraps a table view in a rounded frame and builds the small widgets shown in and around it:
 * cells, chips, actions, bars, notices and placeholders. Column widths move two ways: a header
 * drag writes to the GridWidths store, while stored widths, or a fit function when none are
 * stored, are written to the header. The model has to be on the view before followWidths, since
 * stored widths are applied once, at that call. Counts, signs and one-row decisions come from
 * functions in the grid namespace; the widgets turn the results into layouts and paint. Widgets
 * handed in, such as actions and glyphs, are reparented and so die with their new owner.
 */
#include "app/components/data/app_data_grid.h"

#include "app/components/common/glyph_painter.h"
#include "app/components/common/section_card.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/theme/app_tokens.h"
#include "app/components/data/grid_math.h"
#include "app/components/data/grid_widths.h"
#include "app/core/fmt.h"
#include "app/theme/app_theme.h"
#include "app/components/common/paint_colour.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace qrd {

namespace {
// Works on its own copy, so the scheme colour passed in keeps its opacity.
QColor alpha(QColor c, qreal a) {
    c.setAlphaF(a);
    return c;
}
// Pixel sizes are whole numbers in QFont, hence the rounding; setting one also overrides any point
// size the font came with.
QFont sized(QFont f, qreal px) {
    f.setPixelSize(qRound(px));
    return f;
}
}  // namespace

// ---- theme ----

AppGridTheme::AppGridTheme(QTableView* grid, bool tallHeader, QWidget* parent) : QWidget(parent), grid_(grid) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout reparents the grid to this widget, which from then on deletes it.
    layout->addWidget(grid);
    // A name the caller already gave the grid is kept; "grid" is only the fallback.
    grid->setObjectName(grid->objectName().isEmpty() ? QStringLiteral("grid") : grid->objectName());
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(grid::kRowHeight);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setFixedHeight(tallHeader ? grid::kTallHeaderHeight : grid::kHeaderHeight);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->setShowGrid(false);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With NoSelection the SelectRows setting above has no visible effect; it applies once a
    // caller chooses another selection mode.
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Per-pixel mode makes the scroll bar count pixels instead of columns, the same unit as the
    // delta SidewaysWheel works out.
    grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid->setMouseTracking(true);
    grid->setFrameShape(QFrame::NoFrame);
    // Rows ruled in the outline colour and a tinted header: the theme's
    // "dataGrid" rules.
    AppTheme::setRole(grid, "dataGrid");
    AppTheme::setRole(grid->horizontalHeader(), "dataGrid");
    QFont hf = sized(AppThemeContext::appText(this).sectionLabel.font(), 12);
    grid->horizontalHeader()->setFont(hf);
    grid->setFont(AppThemeContext::of(this).textTheme.bodyMedium.font());
}

// Each call adds another connection to the header, so one call per grid is enough. The slot reads
// widths_ when it fires, and as a QPointer that turns null if the store is destroyed first.
void AppGridTheme::followWidths(GridWidths* widths) {
    widths_ = widths;
    connect(grid_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int index, int, int size) {
        if (!widths_ || !grid_->model()) return;
        // A column is known by its UserRole header data, or by its visible title when that is
        // empty. applyWidths builds the key the same way; if the two differed, stored widths would
        // not be found again.
        QString key = grid_->model()->headerData(index, Qt::Horizontal, Qt::UserRole).toString();
        if (key.isEmpty()) key = grid_->model()->headerData(index, Qt::Horizontal).toString();
        // Widths set by applyFit must not reach the store: one stored width makes it non-empty,
        // and applyFit would then stop following the grid's size.
        if (fitting_) return;
        // A column with no stored width compares unequal to any number, so its first drag is
        // stored. Resizes made by applyWidths also arrive here, and the comparison keeps a
        // whole-number width from being written straight back.
        if (widths_->operator()(key) != qreal(size)) widths_->set(key, size);
    });
    applyWidths();
}

// The filter sits on the viewport, not the grid, because the viewport's width is the room the
// columns really have, without a vertical scroll bar. The first fit runs at once if there is a
// model; otherwise the next viewport resize after one is set does it.
void AppGridTheme::fitColumns(Fit fit) {
    fit_ = std::move(fit);
    grid_->viewport()->installEventFilter(this);
    applyFit();
}

// Does nothing once the store holds any width, even for a single column, so a user's drag ends the
// fitting for the whole grid. Without a store the fit runs every time, and if the store is emptied
// it resumes at the next resize.
void AppGridTheme::applyFit() {
    if (!fit_ || !grid_->model() || (widths_ && !widths_->isEmpty())) return;
    const QList<int> widths = fit_(grid_->viewport()->width());
    QHeaderView* h = grid_->horizontalHeader();
    // resizeSection emits sectionResized before it returns, so a flag held round the loop is
    // enough for the slot in followWidths to tell these changes from drags.
    fitting_ = true;
    // Stops at the shorter of the two counts: with 5 columns and 3 widths, the last two columns
    // keep the size they have.
    for (int c = 0; c < grid_->model()->columnCount() && c < widths.size(); ++c) {
        h->setSectionResizeMode(c, QHeaderView::Interactive);
        if (h->sectionSize(c) != widths[c]) h->resizeSection(c, widths[c]);
    }
    fitting_ = false;
}

bool AppGridTheme::eventFilter(QObject* watched, QEvent* event) {
    // The resize is only observed; the event still goes on to the viewport.
    if (watched == grid_->viewport() && event->type() == QEvent::Resize) applyFit();
    return QWidget::eventFilter(watched, event);
}

// Columns with no stored width are left alone, and a fractional width loses its fraction: 120.5 is
// applied as 120.
void AppGridTheme::applyWidths() {
    if (!widths_ || !grid_->model()) return;
    QHeaderView* h = grid_->horizontalHeader();
    for (int c = 0; c < grid_->model()->columnCount(); ++c) {
        QString key = grid_->model()->headerData(c, Qt::Horizontal, Qt::UserRole).toString();
        if (key.isEmpty()) key = grid_->model()->headerData(c, Qt::Horizontal).toString();
        if (auto w = (*widths_)(key)) h->resizeSection(c, int(*w));
    }
}

void AppGridTheme::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // A mask clips the child grid as well, which a painter clip in this widget could not do. It is
    // in widget coordinates, so it has to be rebuilt at every size.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// The layout has no margins, so the grid covers the whole frame and nothing is left to draw.
void AppGridTheme::paintEvent(QPaintEvent*) {}

// ---- cells ----

GridHeader::GridHeader(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setFont(sized(AppThemeContext::appText(this).sectionLabel.font(), 12));
    AppTheme::setInk(this, AppThemeContext::scheme(this).onSurfaceVariant);
    // The 12 px left inset equals GridCell's, which lines a heading up with the texts below it.
    setContentsMargins(12, 0, 4, 0);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

GridCell::GridCell(const QString& text, std::optional<QFont> font, Qt::Alignment alignment, QWidget* parent)
    : QLabel(grid::cellText(text), parent) {
    setObjectName(QStringLiteral("grid.cell"));
    setFont(font.value_or(AppThemeContext::of(this).textTheme.bodyMedium.font()));
    setContentsMargins(12, 0, 12, 0);
    setAlignment(alignment);
    // Cell texts come from records: "<b>EX01</b>" is a fleet number, not markup.
    setTextFormat(Qt::PlainText);
    // Ignoring the width hint lets the column decide the width; a long text is cut instead of
    // pushing its layout wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

GridChip::GridChip(const QString& text, const QColor& fill, const QColor& textColor, const QString& tooltip,
                   QWidget* parent)
    : QWidget(parent), text_(text), fill_(fill), textColor_(textColor) {
    setFont(sized(AppThemeContext::appText(this).tag.font(), 10));
    if (!tooltip.isEmpty()) setToolTip(tooltip);
    // The height stays at the hint, while the width may shrink below it, down to the 18 px of
    // padding, with the text shortened by shownText.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void GridChip::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    // The width hint depends on the text, so the layout must ask again; setColours changes no size
    // and only repaints.
    updateGeometry();
    update();
}

void GridChip::setColours(const QColor& fill, const QColor& textColor) {
    if (fill == fill_ && textColor == textColor_) return;
    fill_ = fill;
    textColor_ = textColor;
    update();
}

// The 18 and 6 are the 9 px side and 3 px top and bottom insets in paintEvent, and shownText
// subtracts the same 18. A text 40 px wide asks for 58 px and at that width has exactly 40 px of
// room, so it is drawn whole. Change these numbers together.
QSize GridChip::sizeHint() const {
    QFontMetrics fm(font());
    return {fm.horizontalAdvance(text_) + 18, fm.height() + 6};
}

void GridChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(paintColour(this, fill_, "qrdPaintFill"));
    // Half the height gives fully round ends, so a 20 px chip gets a radius of 10; above 40 px the
    // radius stays at 20.
    p.drawRoundedRect(QRectF(rect()), std::min(20.0, height() / 2.0), std::min(20.0, height() / 2.0));
    p.setPen(paintColour(this, textColor_, "qrdPaintText"));
    p.setFont(font());
    QRect inner = rect().adjusted(9, 3, -9, -3);
    p.drawText(inner, Qt::AlignCenter, shownText());
}

QString GridChip::shownText() const {
    // Whole when it measures to fit, as sizeHint measured it: the ellipsis
    // test works in fractions of a pixel and cut a chip given its own width.
    const int room = width() - 18;
    const QFontMetrics fm = fontMetrics();
    return fm.horizontalAdvance(text_) <= room ? text_ : fm.elidedText(text_, Qt::ElideRight, room);
}

GridStatusCell::GridStatusCell(const QString& status, const QColor& fill, const QColor& textColor, QWidget* parent)
    : QWidget(parent) {
    // The trailing stretch takes the spare width, so the chip keeps its own size at the left
    // instead of filling the cell.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->addWidget(new GridChip(status.toUpper(), fill, textColor), 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addStretch(1);
}

ChipOverflow::ChipOverflow(const QStringList& texts, const QColor& fill, const QColor& textColor, int shown,
                           const QString& emptyText, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setSpacing(0);
    grid::ChipOverflowPlan plan = grid::chipOverflow(texts, shown);
    if (plan.empty) {
        // The GridCell brings its own 12 px insets, so the row adds none; with chips the row has
        // to supply them.
        row->setContentsMargins(0, 0, 0, 0);
        auto* cell = new GridCell(emptyText);
        AppTheme::setInk(cell, AppThemeContext::scheme(this).onSurfaceVariant);
        row->addWidget(cell);
        return;
    }
    row->setContentsMargins(12, 0, 12, 0);
    for (const QString& t : plan.chips) {
        // Each chip carries its full text as tooltip, so it can still be read when the chip is
        // narrowed and its text elided.
        row->addWidget(new GridChip(t, fill, textColor, t), 0, Qt::AlignVCenter);
        row->addSpacing(4);
    }
    if (!plan.moreLabel.isEmpty()) {
        const ColorScheme& s = AppThemeContext::scheme(this);
        auto* more = new GridChip(plan.moreLabel, s.surfaceContainerHighest, s.onSurfaceVariant, plan.moreTooltip);
        more->setObjectName(QStringLiteral("chipOverflow.more"));
        row->addWidget(more, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
}

// The search includes the "more" chip when there is one, as the last built; in the empty state the
// list is empty.
QList<GridChip*> ChipOverflow::chips() const { return findChildren<GridChip*>(); }

GridIconAction::GridIconAction(const QIcon& icon, const QString& tooltip, std::function<void()> action,
                               std::optional<QColor> color, QWidget* parent)
    : QToolButton(parent) {
    setIcon(icon);
    setIconSize(QSize(17, 17));
    setFixedSize(29, 29);
    setToolTip(tooltip);
    setAutoRaise(true);
    const ColorScheme& s = AppThemeContext::scheme(this);
    // Without an action the button is disabled and faded, and a colour passed by the caller is
    // ignored.
    QColor c = action ? color.value_or(s.onSurfaceVariant) : alpha(s.onSurfaceVariant, 0.4);
    AppTheme::setInk(this, c);
    setEnabled(bool(action));
    if (action) connect(this, &QToolButton::clicked, this, [action] { action(); });
}

GridRowActions::GridRowActions(const QList<QWidget*>& actions, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(0);
    // The leading stretch pushes the actions against the right edge.
    row->addStretch(1);
    for (QWidget* a : actions) row->addWidget(a);
}

// ---- bulk bar ----

GridBulkBar::GridBulkBar(int selected, std::function<void()> onClear, const QList<QWidget*>& actions,
                         QWidget* parent)
    : QWidget(parent), selected_(selected), actions_(actions) {
    setObjectName(QStringLiteral("grid.bulkBar"));
    // With nothing selected the icon, text and clear button are never created and stay null, which
    // is why sizeHint, resizeEvent and paintEvent test selected_ before using them or painting.
    // The actions are still adopted, so they are hidden and deleted with the bar. The count is
    // fixed at construction; another count needs a new bar.
    if (selected == 0) {
        setFixedSize(0, 0);
        for (QWidget* a : actions) a->setParent(this), a->hide();
        return;
    }
    const ColorScheme& s = AppThemeContext::scheme(this);
    const QColor content = s.onPrimaryContainer.isValid() ? s.onPrimaryContainer : s.onPrimary;
    icon_ = new GlyphIcon(Glyph::checkCircle, 18, content, this);
    text_ = new ElidedLabel(grid::bulkBarText(selected), this);
    text_->setFont(AppThemeContext::of(this).textTheme.titleSmall.font());
    AppTheme::setInk(text_, content);
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("grid.bulkBar.clear"));
    clear->setFlat(true);
    connect(clear, &QPushButton::clicked, this, [onClear] {
        if (onClear) onClear();
    });
    clear_ = clear;
    // setParent hides a widget, so the actions stay invisible until arrange places and shows them.
    // That call has to come after the text and clear button exist, as it measures both.
    for (QWidget* a : actions) a->setParent(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    arrange();
}

QSize GridBulkBar::sizeHint() const {
    if (selected_ == 0) return {0, 0};
    int rowH = std::max({18, text_->sizeHint().height(), clear_->sizeHint().height()});
    int actionsH = 0;
    for (QWidget* a : actions_) actionsH = std::max(actionsH, a->sizeHint().height());
    // On one row the tallest item counts; on two rows the heights add up with a 6 px gap. With a
    // 24 px text row and 30 px actions that is 30 or 60, giving 56 or 86 in all: 8 px above and
    // below inside the box and 10 px under it.
    int inner = oneRow_ ? std::max(rowH, actionsH) : rowH + (actions_.isEmpty() ? 0 : 6 + actionsH);
    return {600, 8 + inner + 8 + 10};
}

void GridBulkBar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (selected_ != 0) arrange();
}

void GridBulkBar::arrange() {
    const int innerW = width() - 14 - 10;
    const bool one = grid::bulkBarOnOneRow(innerW);
    if (one != oneRow_) {
        oneRow_ = one;
        // Moving between one row and two changes the height sizeHint reports, so the parent layout
        // has to be told.
        updateGeometry();
    }
    int rowH = std::max({18, text_->sizeHint().height(), clear_->sizeHint().height()});
    int actionsW = 0;
    // Every action counts with a 6 px gap, which on one row includes the gap before the first. Two
    // 80 px actions make 172: in a 724 px bar `right` is 714 - 172 = 542, and the actions run from
    // 548 to 714. On their own row the first gap is dropped, so a 424 px bar starts them at 414 -
    // 166 = 248.
    for (QWidget* a : actions_) actionsW += a->sizeHint().width() + 6;
    int x = 14, y = 8;
    icon_->move(x, y + (rowH - 18) / 2);
    x += 18 + 10;
    int right = 14 + innerW;
    if (oneRow_) right -= actionsW;
    int clearW = clear_->sizeHint().width();
    // The text gets what the icon and clear button leave, and no width at all, rather than a
    // negative one, in a very narrow bar.
    text_->setGeometry(x, y, std::max(0, right - clearW - x), rowH);
    clear_->setGeometry(right - clearW, y, clearW, rowH);
    // The actions: on the row after a 6 px gap, or under it, aligned to the end.
    int ax = oneRow_ ? right + 6 : 14 + innerW - (actionsW - 6);
    int ay = oneRow_ ? y : y + rowH + 6;
    for (QWidget* a : actions_) {
        QSize h = a->sizeHint();
        a->setGeometry(ax, ay, h.width(), h.height());
        a->show();
        ax += h.width() + 6;
    }
}

void GridBulkBar::paintEvent(QPaintEvent*) {
    if (selected_ == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppThemeContext::scheme(this).primaryContainer);
    // The lowest 10 px stay unpainted, as the gap to whatever lies below.
    p.drawRoundedRect(QRectF(0, 0, width(), height() - 10), 10, 10);
}

GridEmpty::GridEmpty(const QString& text, QWidget* glyph, QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    // Equal stretches above and below keep the glyph and text centred in the height.
    col->addStretch(1);
    const ColorScheme& s = AppThemeContext::scheme(this);
    col->addWidget(glyph ? glyph : new GlyphIcon(Glyph::info, 38, s.onSurfaceVariant), 0, Qt::AlignHCenter);
    col->addSpacing(12);
    auto* label = styledLabel(text, AppThemeContext::of(this).textTheme.titleMedium.font(), s.onSurface);
    label->setAlignment(Qt::AlignCenter);
    col->addWidget(label, 0, Qt::AlignHCenter);
    col->addStretch(1);
}

// ---- skeleton ----

GridSkeleton::GridSkeleton(int columns, QWidget* parent) : QWidget(parent), columns_(columns) {
    setObjectName(QStringLiteral("grid.skeleton"));
    rebuild();
}

void GridSkeleton::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The placeholder widgets are rebuilt only when a different number of columns or rows fits;
    // other resizes just stretch the body.
    if (grid::skeletonColumns(columns_, width()) != shownColumns_ || grid::skeletonRows(height()) != shownRows_) {
        rebuild();
    }
    // Rows below the bottom edge are clipped; the placeholder never sets the height.
    body_->setGeometry(0, 0, width(), std::max(height(), body_->sizeHint().height()));
}

void GridSkeleton::rebuild() {
    shownColumns_ = grid::skeletonColumns(columns_, width() > 0 ? qreal(width()) : -1);
    shownRows_ = grid::skeletonRows(height() > 0 ? qreal(height()) : -1);
    // Deleting the old body takes all its rows and cells along; on the first call it is null,
    // which delete accepts.
    delete body_;
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto line = [&](int j, int h, bool onCanvas) {
        auto* rowW = new QWidget;
        rowW->setObjectName(j == 0 ? QStringLiteral("grid.skeleton.header") : QStringLiteral("grid.skeleton.row"));
        rowW->setFixedHeight(j == 0 ? grid::kHeaderHeight : grid::kRowHeight);
        auto* row = new QHBoxLayout(rowW);
        // Rows start 1 px down, leaving clear the pixel where paintEvent draws the rule: children
        // are painted over their parent and could otherwise cover it.
        row->setContentsMargins(0, j == 0 ? 0 : 1, 0, 0);
        row->setSpacing(0);
        for (int c = 0; c < shownColumns_; ++c) {
            auto* cell = new QWidget;
            auto* cl = new QHBoxLayout(cell);
            cl->setContentsMargins(12, 0, 12, 0);
            cl->addWidget(new SkeletonBox({std::nullopt, grid::skeletonFactor(j, c), qreal(h), 6, onCanvas}));
            // The first column is twice as wide as the others: three columns in 400 px get 200,
            // 100 and 100.
            row->addWidget(cell, c == 0 ? 2 : 1);
        }
        col->addWidget(rowW);
    };
    line(0, 9, false);
    for (int j = 1; j <= shownRows_; ++j) line(j, 10, true);
    col->addStretch(1);
    body_ = new SkeletonCard(inner, this);
    // The body is in no layout, so its geometry is set by hand here and in resizeEvent.
    body_->setGeometry(0, 0, width(), std::max(height(), body_->sizeHint().height()));
    // A child created after its parent is on screen stays hidden until shown, which is the case
    // for rebuilds during a resize.
    body_->show();
}

void GridSkeleton::paintEvent(QPaintEvent*) {
    const ColorScheme& s = AppThemeContext::scheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    // The rounded clip applies to the band and rules painted here, not to the child widgets.
    p.setClipPath(clip);
    p.fillRect(QRect(0, 0, width(), grid::kHeaderHeight), s.surfaceContainerHigh);
    p.setPen(Qt::NoPen);
    p.setBrush(s.outlineVariant);
    for (int j = 0; j < shownRows_; ++j) {
        // One rule at the top of each row: with a 38 px header and 40 px rows they lie at 38, 78,
        // 118 and so on.
        p.drawRect(QRect(0, grid::kHeaderHeight + j * grid::kRowHeight, width(), 1));
    }
}

// ---- notice ----

GridNotice::GridNotice(const QString& text, std::function<void()> onDismiss, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("grid.notice"));
    const AppColors& c = AppThemeContext::appColors(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 11, 14, 11);
    row->setSpacing(0);
    row->addWidget(new GlyphIcon(Glyph::info, 17, c.onWarnContainer), 0, Qt::AlignVCenter);
    row->addSpacing(10);
    auto* label = styledLabel(text, AppThemeContext::appText(this).caption.font(), c.onWarnContainer);
    label->setTextFormat(Qt::PlainText);  // errors and refusals may quote record texts
    label->setWordWrap(true);
    // The stretch gives the label all spare width, so it wraps as late as possible and the dismiss
    // button stays at the end.
    row->addWidget(label, 1);
    // The button exists only with a callback, and a click just calls it; the notice does not hide
    // or delete itself.
    if (onDismiss) {
        auto* dismiss = new QToolButton(this);
        dismiss->setObjectName(QStringLiteral("gridNotice.dismiss"));
        dismiss->setToolTip(QStringLiteral("Dismiss"));
        dismiss->setAutoRaise(true);
        dismiss->setFixedSize(24, 24);
        auto* glyph = new GlyphIcon(Glyph::close, 18, c.onWarnContainer, dismiss);
        // Centres the 18 px glyph in the 24 px button: (24 - 18) / 2 = 3.
        glyph->move(3, 3);
        // Lets clicks on the glyph fall through to the button beneath it.
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(dismiss, &QToolButton::clicked, this, [onDismiss] { onDismiss(); });
        row->addWidget(dismiss, 0, Qt::AlignVCenter);
    }
}

void GridNotice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppThemeContext::appColors(this).warnContainer);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

// ---- variance, hatch, wheel ----

QColor VarianceCell::colourOf(double value) const {
    // Colour and arrow both go by varianceSign, so a value it counts as zero gets the muted colour
    // and no arrow.
    const grid::VarianceSign sign = grid::varianceSign(value);
    return sign == grid::VarianceSign::zero       ? AppThemeContext::scheme(this).onSurfaceVariant
           : sign == grid::VarianceSign::negative ? AppThemeContext::scheme(this).error
                                                  : AppThemeContext::appColors(this).good;
}

VarianceCell::VarianceCell(double value, const QString& unit, bool arrow, QWidget* parent)
    : QWidget(parent), number_(value), withArrow_(arrow) {
    // Set before the labels and the arrow are made, since all of them take their ink from it.
    color_ = colourOf(value);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    value_ = styledLabel(Fmt::signedChange(value), AppThemeContext::appText(this).variance.font(), color_);
    value_->setObjectName(QStringLiteral("variance.value"));
    row->addWidget(value_, 0, Qt::AlignBaseline);
    if (!unit.isEmpty()) {
        row->addSpacing(4);
        unit_ = styledLabel(unit, AppThemeContext::appText(this).detail.font(), color_);
        unit_->setObjectName(QStringLiteral("variance.unit"));
        row->addWidget(unit_, 0, Qt::AlignBaseline);
    }
    placeArrow();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

// Brings the arrow in line with number_ and color_, so both must be up to date before the call. It
// removes the old arrow and builds a new one if the sign asks for it, always at the front of the
// row.
void VarianceCell::placeArrow() {
    const grid::VarianceSign sign = grid::varianceSign(number_);
    auto* row = static_cast<QHBoxLayout*>(layout());
    const bool wanted = withArrow_ && sign != grid::VarianceSign::zero;
    if (arrow_) {
        // Deleting the widget also removes its layout item at once, so the gap moves up to index 0
        // and takeAt(0) finds it. In the other order takeAt(0) would return the arrow's item.
        delete arrow_;
        arrow_ = nullptr;
        delete row->takeAt(0);  // the gap after it
    }
    if (!wanted) return;
    arrow_ = new GlyphIcon(sign == grid::VarianceSign::negative ? Glyph::arrowDown : Glyph::arrowUp, 18, color_, this);
    // The gap goes in first and the arrow then pushes it to index 1, giving arrow, gap, value.
    row->insertSpacing(0, 2);
    row->insertWidget(0, arrow_, 0, Qt::AlignBaseline);
}

void VarianceCell::setValue(double value) {
    if (value == number_) return;
    // Compared before number_ is overwritten. Going from -2 to -5 changes only the text; going
    // from -5 to 3 also changes the colour and turns the arrow.
    const bool turned = grid::varianceSign(value) != grid::varianceSign(number_);
    number_ = value;
    value_->setText(Fmt::signedChange(value));
    if (!turned) return;
    color_ = colourOf(value);
    AppTheme::setInk(value_, color_);
    if (unit_) AppTheme::setInk(unit_, color_);
    placeArrow();
}

bool VarianceCell::arrowPointsUp() const {
    // placeArrow stores nothing but a GlyphIcon in arrow_, so the cast holds; with no arrow the
    // answer is false.
    auto* g = static_cast<GlyphIcon*>(arrow_);
    return g && g->glyph() == Glyph::arrowUp;
}

Hatched::Hatched(std::optional<QColor> color, QWidget* parent) : QWidget(parent), color_(color) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void Hatched::setColor(std::optional<QColor> color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void Hatched::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setClipRect(rect());
    p.setRenderHint(QPainter::Antialiasing);
    // Without a colour of its own the widget reads the theme's outline colour at each paint.
    p.setPen(QPen(color_ ? paintColour(this, *color_) : AppThemeContext::scheme(this).outlineVariant, 1));
    const qreal h = height();
    // Each line goes from the bottom edge up to the top, moving right by the height, so it slopes
    // at 45 degrees: in a 20 px high widget a start of 7 runs from (7, 20) to (27, 0). The clip
    // cuts what passes the sides.
    for (qreal a : grid::hatchStarts(width(), h)) p.drawLine(QPointF(a, h), QPointF(a + h, 0));
}

// The view becomes the parent and deletes this object, so the caller need not keep it. A null view
// leaves the filter uninstalled.
SidewaysWheel::SidewaysWheel(QAbstractScrollArea* view) : QObject(view), view_(view) {
    if (view) view->viewport()->installEventFilter(this);
}

bool SidewaysWheel::eventFilter(QObject*, QEvent* event) {
    if (event->type() != QEvent::Wheel || !view_) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    QScrollBar* bar = view_->horizontalScrollBar();
    // A wheel notch (120) counts as 100 px downwards, like a scroll delta.
    qreal dy = wheel->pixelDelta().y() != 0 ? -wheel->pixelDelta().y() : -wheel->angleDelta().y() * 100.0 / 120.0;
    if (dy == 0 && (wheel->modifiers() & Qt::ShiftModifier)) {
        // Some platforms turn Shift+wheel into a horizontal delta.
        dy = -wheel->angleDelta().x() * 100.0 / 120.0;
    }
    auto next = grid::sidewaysOffset(wheel->modifiers().testFlag(Qt::ShiftModifier), bar->value(), bar->maximum(), dy);
    // No offset means the wheel was not turned sideways, and returning false leaves the event to
    // the view.
    if (!next) return false;
    bar->setValue(int(std::lround(*next)));
    return true;
}

}  // namespace qrd
