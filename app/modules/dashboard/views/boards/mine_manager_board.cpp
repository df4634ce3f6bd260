/*
 * Shows the mine manager's figures as seven rows of cards and refreshes them when the source, a
 * segment choice, the theme or a width band changes. The first show runs the board at once; later
 * changes go through queueRun(), which folds them into one run on the next event loop turn. A run
 * takes one set of figures from the source, keeps it in last_, and fills the rows step by step.
 * Each card method derives its content, asks reuse_ for a widget and hands it to place(), which
 * swaps it into a lasting slot and deletes the one before. Taps read last_, so they act on the
 * figures of the latest run.
 */
#include "app/modules/dashboard/views/boards/mine_manager_board.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/components/cards/board_cell_scope.h"
#include "app/components/cards/card_layout.h"
#include "app/components/cards/card_tap.h"
#include "app/components/cards/card_text.h"
#include "app/components/cards/chart_key.h"
#include "app/components/cards/dash_card.h"
#include "app/components/cards/diesel_burn_chart.h"
#include "app/components/cards/diesel_check_rows.h"
#include "app/components/cards/diesel_holder_rows.h"
#include "app/components/cards/downtime_strip.h"
#include "app/components/cards/open_stop_row.h"
#include "app/components/cards/stat_tile.h"
#include "app/components/common/form_factor.h"
#include "app/components/common/keyboard_return.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/components/common/wrap_layout.h"
#include "app/components/downtime/downtime_bits.h"
#include "app/components/forms/filter_controls.h"
#include "app/core/fmt.h"
#include "app/core/reactive/registry.h"
#include "app/modules/dashboard/views/board_frame.h"
#include "app/modules/dashboard/views/boards/mine_manager_elements.h"
#include "app/modules/dashboard/views/dashboard_filter_state.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace mine_manager {

bool wideBoard(double width) { return width >= board_frame::kWideFrom; }

// The cap is the chart card's height, since the stops card shares a row with the chart. A width of
// exactly kWideFrom already counts as wide; below it there is no cap.
std::optional<double> stopsCap(double width) {
    if (wideBoard(width)) return kChartCardHeight;
    return std::nullopt;
}

}  // namespace mine_manager

namespace mm = mine_manager;
namespace mme = mine_manager_elements;

namespace {

// The chart's columns by keyboard: Tab reaches the chart, Left and Right
// pick a column (its tip shows), Enter or Space taps it.
class ChartKeys final : public QObject {
public:
    // The chart is both parent and watched object, so this helper goes away with it and nobody has
    // to keep a pointer to it.
    explicit ChartKeys(HourlyPaceChart* chart) : QObject(chart), chart_(chart) {
        chart->setFocusPolicy(Qt::StrongFocus);
        chart->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != chart_) return false;
        // Read again on each event, because an in-place setOptions() can change the number of
        // points while at_ stays. With at_ at 11 and 8 points left, the clamps below bring it to
        // 7.
        const int n = int(chart_->points().size());
        switch (event->type()) {
            case QEvent::FocusIn:
                // Coming back by Tab shows the column picked last, since at_ survives the loss of
                // focus. Returning false lets the chart handle the focus event itself too.
                if (n > 0) chart_->showTrackball(std::clamp(at_, 0, n - 1));
                return false;
            case QEvent::FocusOut:
                chart_->showTrackball(-1);
                return false;
            case QEvent::KeyPress: {
                auto* key = static_cast<QKeyEvent*>(event);
                // With no points the key is passed on. The check also has to come before the
                // clamp, whose upper bound would otherwise be -1 and lie below its lower bound.
                if (n == 0) return false;
                at_ = std::clamp(at_, 0, n - 1);
                switch (key->key()) {
                    // The selection stops at either end and does not wrap around: Left on column 0
                    // stays on 0.
                    case Qt::Key_Left: at_ = std::max(0, at_ - 1); break;
                    case Qt::Key_Right: at_ = std::min(n - 1, at_ + 1); break;
                    case Qt::Key_Home: at_ = 0; break;
                    case Qt::Key_End: at_ = n - 1; break;
                    case Qt::Key_Return:
                    case Qt::Key_Enter:
                    case Qt::Key_Space: {
                        // A copy of the callback is called, so it stays alive for the whole call
                        // even if the chart's options are replaced meanwhile. The key counts as
                        // handled even when no tap is set.
                        const auto tap = chart_->options().onBarTap;
                        if (tap) tap(at_);
                        return true;
                    }
                    default: return false;
                }
                chart_->showTrackball(at_);
                // Taking the key keeps it from travelling on to a parent, where an arrow or Home
                // could scroll the page as well.
                return true;
            }
            default: return false;
        }
    }

private:
    HourlyPaceChart* chart_;
    int at_ = 0;
};

// A box of a set width whatever its content asks for (a segmented row
// shares the width out among its segments).
class WidthBox final : public QWidget {
public:
    explicit WidthBox(int width) : width_(width) { setFixedWidth(width); }
    // The hint repeats the fixed width instead of the content's own wish, so a parent that places
    // widgets by their hint gets the right figure. Only the height comes from the layout, and it
    // is 0 before there is one.
    QSize sizeHint() const override { return {width_, layout() ? layout()->sizeHint().height() : 0}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int width_;
};

QLabel* captionLabel(const QString& text, const QString& key, const QWidget* context) {
    const auto& t = AppThemeContext::of(context);
    QLabel* label = cardText(text, t.text.caption, t.scheme.onSurfaceVariant, true);
    // The object name is more than a label for tests: the update functions of the cards find their
    // footers and notes again by it.
    label->setObjectName(key);
    return label;
}

MinutesByCategory minutesOf(const CauseMinutes& causes) {
    MinutesByCategory out;
    for (const auto& [cause, minutes] : causes.entries) out.insert(cause, minutes);
    return out;
}

// The figures tile of a stat tile: StatTile's gauge options for a percent.
std::optional<AchievementGaugeOptions> gaugeOf(const std::optional<double>& percent) {
    // A missing percent gives no gauge at all, which keeps it apart from a real zero.
    if (!percent) return std::nullopt;
    // The marker sits at 100 percent, and the range bounds are 90 and 100, so 93 falls between the
    // bounds.
    return AchievementGaugeOptions{.value = GaugeValue{.value = *percent, .marker = 100},
                                   .ranges = GaugeRanges{.lower = 90, .upper = 100},
                                   .thickness = 10};
}

}  // namespace

// ---- the board ----

MineManagerBoard::MineManagerBoard(BoardContext context, QWidget* parent)
    : QWidget(parent),
      owned_(std::make_unique<ScopeBoardSource>(context.c, context.registry ? *context.registry : Registry::instance(),
                                                context.canOpen)),
      source_(owned_.get()),
      flags_([this](NavId id) { return source_->canOpen(id); }) {
    // Here the board makes its source and owns it through owned_; source_ is a plain pointer to
    // the same object, so the rest of the code need not know which constructor ran.
    init();
}

// The source is borrowed: owned_ stays empty, and the caller must keep the source alive longer
// than the board, because runs, taps and the page flags all go through source_.
MineManagerBoard::MineManagerBoard(MineManagerSource& source, QWidget* parent)
    : QWidget(parent), source_(&source), flags_([this](NavId id) { return source_->canOpen(id); }) {
    init();
}

// A segment that still sits inside the board is left to Qt, which deletes children with their
// parent. One that place() has detached has no parent, so it has to be deleted by hand.
MineManagerBoard::~MineManagerBoard() {
    // The segments may stand outside the cards for a moment; they go with the board.
    for (QWidget* segment : {streamSegment_, machinesSegment_})
        if (segment && !isAncestorOf(segment)) delete segment;
}

// Only the empty body and the listeners are set up here. The cards wait for the first show, and
// until then queueRun() ignores whatever the listeners report.
void MineManagerBoard::init() {
    body_ = board_kit::bodyColumn(this, QStringLiteral("dash.board.mineManager"));
    connect(source_, &MineManagerSource::changed, this, [this] { queueRun(); });
    // The segment rows write these two observables when the user picks an option, so a pick and a
    // change made from outside take the same way into a run.
    for (const ObservableSignal* s : {streamKind.signal(), machinesView.signal()})
        connect(s, &ObservableSignal::changed, this, [this] { queueRun(); });
    AppThemeContext::active().watch(this, [this](Brightness) { queueRun(); });
}

// Worked out on first use and then kept for the life of the board. A right that has no answer
// counts as granted here, unlike in canConfirm().
bool MineManagerBoard::openReports() {
    if (!openReports_) openReports_ = flags_.canOpen(NavId::reports) && source_->can(QStringLiteral("report.read")).value_or(true);
    return *openReports_;
}

// Asked again on each call, so a right that arrives later shows up with the next run. No answer
// means no, which keeps the confirm footer away until the right is known.
bool MineManagerBoard::canConfirm() const { return source_->can(QStringLiteral("production.confirm")).value_or(false); }

void MineManagerBoard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs directly and not through the queue, so the cards exist before the first paint. Showing
    // the board again later does not start another run.
    if (!built_) run();
}

void MineManagerBoard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!built_) return;
    // The stops card's cap, the chart's compact form and the gaps follow the width.
    const bool wide = mm::wideBoard(width());
    const bool compact = Breakpoints::of(this) == FormFactor::mobile;
    const double gap = BoardSpacing::of(Breakpoints::of(this)).gap;
    // Compared with what the last run stored, so dragging the window within one band costs
    // nothing; a run is queued only when a threshold is crossed.
    if (wide != wide_ || compact != compact_ || gap != gap_) queueRun();
}

void MineManagerBoard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Palette and style events can arrive without a change of theme, so the brightness used by the
    // last run decides whether the cards need another one.
    if (built_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) &&
        AppThemeContext::of(this).brightness != brightness_)
        queueRun();
}

void MineManagerBoard::queueRun() {
    // The flag merges changes: three signals in one turn lead to one run. Before the first show
    // there is nothing to refresh, and showEvent() will read the current state anyway.
    if (queued_ || !built_) return;
    queued_ = true;
    // On the next turn: a tap that changed the scope returns before its card goes.
    QTimer::singleShot(0, this, [this] {
        // run() clears the flag, so a timer that fires after the work was already done finds it
        // false and does nothing. With `this` as the timer's context, a deleted board is not
        // called.
        if (queued_) run();
    });
}

QList<BoardRow*> MineManagerBoard::rows() const { return rows_; }

SkeletonSlot* MineManagerBoard::slotOf(const QString& key) const {
    // A lookup that does not insert: with operator[] an unknown key would leave an empty card
    // behind.
    const auto found = cards_.constFind(key);
    return found == cards_.constEnd() ? nullptr : found->slot;
}

QWidget* MineManagerBoard::shownIn(const QString& key) const {
    const auto found = cards_.constFind(key);
    // Null for an unknown key, for a slot not filled yet and for a piece that has been deleted.
    return found == cards_.constEnd() ? nullptr : found->shown.data();
}

// Creates an empty card without a slot when the key is unknown, so callers must use one of the
// keys that build() registers.
MineManagerBoard::Card& MineManagerBoard::card(const QString& key) { return cards_[key]; }

// Runs once. It makes the slots, which stay for the life of the board while rows and pieces around
// and inside them come and go.
void MineManagerBoard::build() {
    built_ = true;
    // These keys tie the parts together: layRows() looks slots up by them and the card methods
    // fill them. A key missing from this list would put a null slot into its row.
    for (const char* key : {"dash.today.plan", "dash.today.actual", "dash.today.variance", "dash.today.achievement",
                            "dash.chart", "dash.stops", "dash.waiting", "dash.streams", "dash.machines",
                            "dash.downtime", "dash.diesel.issued", "dash.diesel.lph", "dash.diesel.lbcm",
                            "dash.diesel.checks", "dash.diesel.burn", "dash.diesel.stock"}) {
        Card c;
        c.key = QString::fromLatin1(key);
        c.slot = new SkeletonSlot(c.key, nullptr, false);
        cards_.insert(c.key, c);
    }
    const auto& t = AppThemeContext::of(this);
    // This card depends on no figures, so it needs neither slot nor cache; it is made here and
    // simply moved from row to row.
    monthToDate_ = new DashCard({.title = QStringLiteral("Month to date"),
                                 .children = {new CardEmptyLine({.text = QStringLiteral("Month figures arrive with the tracker views"),
                                                                 .icon = QStringLiteral("calendar"),
                                                                 .tone = CardEmptyTone::quiet})},
                                 .key = QStringLiteral("dash.mtd")});
    (void)t;
    layRows();
}

// Called by build() and again by run() when the gap changes, since the rows take their gap at
// construction.
void MineManagerBoard::layRows() {
    gap_ = BoardSpacing::of(Breakpoints::of(this)).gap;
    // The cards stay; only the rows around them are laid anew.
    for (auto& c : cards_) c.slot->setParent(nullptr);
    monthToDate_->setParent(nullptr);
    // The slots and the month card had to be detached first, because a row deletes whatever is
    // still its child. Deleting a row also takes it out of the body's layout.
    for (BoardRow* row : rows_) delete row;
    rows_.clear();
    const auto slot = [this](const char* key) { return cards_.value(QString::fromLatin1(key)).slot; };
    const double g = gap_;
    const double chartHeight = mm::kChartCardHeight;
    // The last argument asks for equal heights, as machinesRow() shows. The tile rows and the
    // sign-off row want them; the chart row and the diesel cards do not.
    rows_ << new BoardRow({{slot("dash.today.plan"), 3, 3}, {slot("dash.today.actual"), 3, 3},
                           {slot("dash.today.variance"), 3, 3}, {slot("dash.today.achievement"), 3, 3}},
                          g, 2, true);
    // Both cells get the chart card's height, the same value that stopsCap() uses to limit the
    // stops on a wide board.
    rows_ << new BoardRow({{slot("dash.chart"), 7, 6, chartHeight}, {slot("dash.stops"), 5, 6, chartHeight}}, g, 1, false);
    rows_ << new BoardRow({{slot("dash.waiting"), 5, 6}, {slot("dash.streams"), 7, 6}}, g, 1, true);
    rows_ << machinesRow();
    rows_ << new BoardRow({{slot("dash.diesel.issued"), 3, 3}, {slot("dash.diesel.lph"), 3, 3},
                           {slot("dash.diesel.lbcm"), 3, 3}, {slot("dash.diesel.checks"), 3, 3}},
                          g, 2, true);
    rows_ << new BoardRow({{slot("dash.diesel.burn"), 7, 6}, {slot("dash.diesel.stock"), 5, 6}}, g, 1, false);
    rows_ << new BoardRow({{monthToDate_, 12, 6}}, 0, 1, false);
    // The names follow the order in which the rows were added. That order matters elsewhere too:
    // run() reaches the machines row as rows_[3], and fillRow() picks its cards by the same index.
    const QStringList names{"dash.row.tiles",    "dash.row.chart",       "dash.row.signoff", "dash.row.machines",
                            "dash.row.dieselTiles", "dash.row.dieselCards", "dash.row.mtd"};
    for (int i = 0; i < rows_.size(); ++i) {
        rows_[i]->setObjectName(names[i]);
        body_->addWidget(rows_[i]);
    }
    // The layout takes whole pixels, so the gap is rounded; heightOfFilledRows() rounds it the
    // same way to match.
    body_->setSpacing(int(std::round(g)));
    // Has to come after the rows are in place and before the cards are filled, as the cards are
    // made to the width their cells report.
    tellCellWidths();
}

void MineManagerBoard::tellCellWidths() {
    // Each cell hears its width before its card is made in it: a card that
    // lays itself out by its cell's width is then made once, not again
    // when the row is first laid out.
    if (width() <= 0) return;
    // Rows that already have the board's width are skipped, so they get no needless resize. The
    // height is kept, but is at least 1 so that a fresh row is not left empty.
    for (BoardRow* row : rows_)
        if (row->width() != width()) row->resize(width(), std::max(1, row->height()));
}

BoardRow* MineManagerBoard::machinesRow() {
    // Remembers which view this row was laid out for. run() compares it with the current choice
    // and replaces the row when they differ.
    rowView_ = machinesView();
    // Equal heights only beside the classes table: a machines list runs long.
    return new BoardRow({{cards_.value(QStringLiteral("dash.machines")).slot, 7, 6},
                         {cards_.value(QStringLiteral("dash.downtime")).slot, 5, 6}},
                        gap_, 1, machinesView() == MachinesView::classes);
}

// Puts a piece into the card's slot and disposes of the one before it. Pieces that come from the
// cache unchanged fall through to the loading flag.
void MineManagerBoard::place(Card& c, QWidget* piece, bool loading) {
    if (piece != c.shown) {
        // A guarded pointer, because the slot may dispose of its former child during the swap; the
        // checks on `old` below then see null.
        QPointer<QWidget> old = c.shown;
        // Has to be read before the swap, since a widget taken out of the slot loses the focus.
        const QString had = old ? focusedNameIn(old) : QString();
        c.slot->setChild(piece);
        c.shown = piece;
        if (old) {
            // The segments are the board's own: they outlive the cards that hold them.
            for (QWidget* segment : {streamSegment_, machinesSegment_}) {
                // When the new piece took the segment over while it was being made, the segment is
                // no longer inside the old one and stays where it is. Otherwise it is detached
                // here, before the deletion below would take it along.
                if (segment && old->isAncestorOf(segment)) {
                    segment->hide();
                    segment->setParent(nullptr);
                }
            }
            // The focus goes to the control of the same name in the new piece, while the old one
            // still exists to be consulted.
            if (!had.isEmpty() && piece) restoreFocusByName(piece, had, old);
            // Deleted at once and not later, which is why changes go through queueRun(): a tap
            // inside this piece must have returned by now. The cache's pointer to it turns null,
            // so the next request for that key makes the piece again.
            delete old.data();
        }
    }
    c.slot->setLoading(loading);
}

// The order matters: slots and rows must fit the current width and view before the figures are
// drawn into them.
void MineManagerBoard::run() {
    // Cleared at the start, so that the call to queueRun() at the end, or a change reported during
    // the run, can ask for another turn.
    queued_ = false;
    if (!built_) build();
    ++runs_;
    // These values are what resizeEvent() and changeEvent() compare against later, so they must be
    // taken on each run.
    brightness_ = AppThemeContext::of(this).brightness;
    wide_ = mm::wideBoard(width());
    compact_ = Breakpoints::of(this) == FormFactor::mobile;
    // Laying all rows again also makes a new machines row and updates rowView_, so the check after
    // this one then finds nothing left to do.
    if (BoardSpacing::of(Breakpoints::of(this)).gap != gap_) layRows();
    if (rowView_ != machinesView()) {
        // Row 4 anew: its cards keep their slots.
        const int at = body_->indexOf(rows_[3]);
        // Both slots leave the row before it is deleted, or their cards would be deleted with it.
        for (const char* key : {"dash.machines", "dash.downtime"}) cards_[QString::fromLatin1(key)].slot->setParent(nullptr);
        delete rows_[3];
        rows_[3] = machinesRow();
        rows_[3]->setObjectName(QStringLiteral("dash.row.machines"));
        // Put back at the index read before the deletion, so the row keeps its place between the
        // sign-off row and the diesel tiles.
        body_->insertWidget(at, rows_[3]);
        tellCellWidths();
    }
    // Fetched once per run, so all cards drawn in it agree with each other. The member is kept
    // because chartTap() and waitingTap() need the same figures after this function has returned.
    last_ = source_->figures(streamKind(), machinesView());
    const MineManagerFigures& f = last_;
    // The rows made so far run again; while some are not made yet, the
    // first run makes as many as fill the view and each later turn one more.
    const bool first = filledRows_ == 0;
    // Rows already filled are refreshed on each run. The cache makes this cheap where the content
    // is unchanged.
    for (int r = 0; r < filledRows_; ++r) fillRow(r, f);
    // Suppose the view is 800 high, the gap 16 and the rows 150, 400 and 300 high. The sum goes
    // 166, 582, 898, so the first run stops after three rows. The next run refreshes those three
    // and adds the fourth.
    while (filledRows_ < kFilledRows) {
        fillRow(filledRows_, f);
        ++filledRows_;
        // After the first run `first` is false, so the loop ends after a single new row and the
        // event loop gets its turn in between.
        if (!first || heightOfFilledRows() >= viewHeight()) break;
    }
    // Keeps the turns coming until the last row is filled, without waiting for a change of data.
    if (filledRows_ < kFilledRows) queueRun();
}

// The index is the position in rows_. The month row has no case here, since its card is complete
// from the start.
void MineManagerBoard::fillRow(int row, const MineManagerFigures& f) {
    switch (row) {
        case 0: productionTiles(f); break;
        case 1:
            chart(f);
            stopsCard(f);
            break;
        case 2:
            waitingCard(f);
            streamsCard(f);
            break;
        case 3:
            machinesCard(f);
            downtimeCard(f);
            break;
        case 4: dieselTiles(f); break;
        case 5:
            burnCard(f);
            stockCard(f);
            break;
        default: break;
    }
}

int MineManagerBoard::heightOfFilledRows() const {
    int h = 0;
    // Asks each row for its height at the board's width instead of reading its geometry, because
    // rows filled in this turn have not been laid out yet. Each row counts one gap, the last one
    // included.
    for (int r = 0; r < filledRows_ && r < rows_.size(); ++r) h += rows_[r]->heightForWidth(width()) + int(std::round(gap_));
    return h;
}

// Climbs to the nearest enclosing scroll area and takes its viewport, since the board itself is as
// tall as its content. Outside a scroll area the window's height is used.
int MineManagerBoard::viewHeight() const {
    // The scrolling body the board stands in shows this much of it.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QAbstractScrollArea*>(up)) return scroll->viewport()->height();
    return window()->height();
}

// ---- tiles ----

QWidget* MineManagerBoard::tileSkeleton(const QString& cache, const QString& key, const QString& label, bool gauge) {
    // The number of footer lines comes from what noteTileLines() stored at the last real tile, so
    // the tile changes its height less when loading starts or ends.
    const int lines = tileLines(cache);
    // The skeleton has its own key beside the real tile's, so the two never replace each other's
    // entry. Label and object name are not among the inputs because they are fixed for each cache
    // name.
    return reuse_.get(cache + QStringLiteral(".sk"), ReuseInputs::of(gauge, lines), [&] {
        return board_kit::fit(new StatTile({.label = label,
                                            .value = QString(),
                                            .reserveBadge = true,
                                            .framed = true,
                                            .labelLines = 1,
                                            .subLines = 2,
                                            .loading = true,
                                            .skeletonGauge = gauge,
                                            .skeletonSubLines = lines,
                                            .key = key}));
    });
}

// Fills one tile slot. `key` names the card and its widget, while `cache` is the shorter key for
// reuse_ and the remembered footer lines.
void MineManagerBoard::tile(const QString& key, const QString& cache, const QString& label,
                            const mm::TileContent& content, bool gauge, int subLines, bool loading, bool noteLines) {
    Card& c = card(key);
    // Leaves before `content` is looked at; the callers pass an empty one while loading.
    if (loading) {
        place(c, tileSkeleton(cache, key, label, gauge), true);
        return;
    }
    // A production tile's skeleton draws the footer it last had; a diesel tile's always one line.
    noteTileLines(cache, noteLines ? content.footer.has_value() : true);
    const auto& colours = AppThemeContext::appColors(this);
    // The badge text itself decides the look: this one word gets the warning colours and a fixed
    // object name. Other badges keep the chip's own colours, for which an invalid QColor stands
    // in.
    const bool provisional = content.badge == QStringLiteral("provisional");
    const QColor fill = provisional ? colours.warnContainer : QColor();
    const QColor ink = provisional ? colours.onWarnContainer : QColor();
    const QString badgeKey = provisional ? QStringLiteral("dash.today.provisional") : key + QStringLiteral(".badge");
    // Makes a new badge on each call, and null without a text. The update path needs it as well as
    // the first making, so both give the badge the same look and name.
    const auto badgeOf = [label, fill, ink, badgeKey](const std::optional<QString>& text) -> QWidget* {
        if (!text) return nullptr;
        TagChipOptions o;
        if (fill.isValid()) o.fill = fill;
        if (ink.isValid()) o.textColor = ink;
        auto* chip = new TagChip(*text, o);
        chip->setObjectName(badgeKey);
        auto* badge = new TileBadge(label, chip);
        badge->setObjectName(badgeKey);
        return badge;
    };
    QWidget* piece = reuse_.get(
        cache, ReuseInputs::of(content, fill, ink),
        [&]() -> QWidget* {
            auto* t = new StatTile({.label = label,
                                    .value = content.value,
                                    .unit = content.unit,
                                    .gauge = gauge ? gaugeOf(content.gauge) : std::nullopt,
                                    .sub = content.footer,
                                    .badge = badgeOf(content.badge),
                                    .reserveBadge = true,
                                    .framed = true,
                                    .labelLines = 1,
                                    .subLines = subLines,
                                    .key = key});
            // Remembers the text the badge was made from, as the update below has no other record
            // of it.
            t->setProperty("qrdBadge", content.badge.value_or(QString()));
            return t;
        },
        [&](QWidget* w) {
            // The cast holds because the make function for this cache key returns nothing but a
            // StatTile.
            auto* t = static_cast<StatTile*>(w);
            t->setValue(content.value, content.unit);
            t->setSub(content.footer);
            // A tile without a gauge is left alone, while a gauge tile whose percent has gone gets
            // an empty value.
            if (gauge) {
                const auto g = gaugeOf(content.gauge);
                t->setGauge(g ? g->value : std::nullopt);
            }
            const QString badge = content.badge.value_or(QString());
            // The badge is a widget of its own, so it is replaced only when its text differs;
            // value and footer are set each time.
            if (t->property("qrdBadge").toString() != badge) {
                t->setBadge(badgeOf(content.badge));
                t->setProperty("qrdBadge", badge);
            }
            // A tile has no form that an update could not reach, so while it exists it is not made
            // again for new figures.
            return true;
        });
    place(c, piece, false);
}

// While loading, the content functions are not called and an empty content goes in its place. The
// achievement tile alone has a gauge, and the actual tile allows three footer lines where the
// others allow two.
void MineManagerBoard::productionTiles(const MineManagerFigures& f) {
    const bool l = f.loading;
    tile(QStringLiteral("dash.today.plan"), QStringLiteral("plan"), QStringLiteral("Plan"), l ? mm::TileContent{} : mm::planTile(f),
         false, 2, l, true);
    tile(QStringLiteral("dash.today.actual"), QStringLiteral("actual"), QStringLiteral("Actual"),
         l ? mm::TileContent{} : mm::actualTile(f), false, 3, l, true);
    tile(QStringLiteral("dash.today.variance"), QStringLiteral("variance"), QStringLiteral("Variance"),
         l ? mm::TileContent{} : mm::varianceTile(f), false, 2, l, true);
    tile(QStringLiteral("dash.today.achievement"), QStringLiteral("achievement"), QStringLiteral("Achievement"),
         l ? mm::TileContent{} : mm::achievementTile(f), true, 2, l, true);
}

// Works like productionTiles(), but the final false makes the skeletons assume one footer line
// whatever the last real tile showed.
void MineManagerBoard::dieselTiles(const MineManagerFigures& f) {
    const bool l = f.loading;
    tile(QStringLiteral("dash.diesel.issued"), QStringLiteral("dz.issued"), QStringLiteral("Diesel issued"),
         l ? mm::TileContent{} : mm::dieselIssuedTile(f), false, 2, l, false);
    tile(QStringLiteral("dash.diesel.lph"), QStringLiteral("dz.lph"), QStringLiteral("Litres / machine hour"),
         l ? mm::TileContent{} : mm::dieselLphTile(f), false, 2, l, false);
    tile(QStringLiteral("dash.diesel.lbcm"), QStringLiteral("dz.lbcm"), QStringLiteral("Litres / BCM"),
         l ? mm::TileContent{} : mm::dieselBcmTile(f), false, 2, l, false);
    tile(QStringLiteral("dash.diesel.checks"), QStringLiteral("dz.checks"), QStringLiteral("Diesel checks"),
         l ? mm::TileContent{} : mm::dieselChecksTile(f), false, 2, l, false);
}

// ---- the chart ----

QWidget* MineManagerBoard::ensureStreamSegment() {
    // One segment serves every chart card in turn. Making a chart or its skeleton moves it there
    // as the trailing part, so the user's control survives the change of card.
    if (streamSegment_) return streamSegment_;
    auto* box = new WidthBox(mm::kStreamSegmentWidth);
    box->setObjectName(QStringLiteral("dash.chart.streamBox"));
    using Row = AppSegmentedRow<std::optional<MaterialKind>>;
    // An empty option is a choice of its own here, beside waste and coal, which is why the row
    // works on an optional type.
    auto* row = new Row({.options = {std::nullopt, MaterialKind::waste, MaterialKind::coal},
                         .selected = streamKind(),
                         .labelOf = [](const std::optional<MaterialKind>& k) { return mm::streamLabel(k); },
                         .onChanged = [this](const std::optional<MaterialKind>& k) { streamKind = k; }});
    row->setObjectName(QStringLiteral("dash.chart.stream"));
    tightColumn(box)->addWidget(row);
    // The other direction of onChanged: when streamKind is set from elsewhere, the row follows.
    // Passing the row as the watcher ties the subscription to the widget it changes.
    streamKind.watch(row, [row](const std::optional<MaterialKind>& k) { row->setSelected(k); });
    streamSegment_ = box;
    return box;
}

// Converts the hours only when the source hands over another list. Keeping the list itself next to
// its points keeps its data block alive, so shared data really means the same hours. The returned
// reference points into the member and changes with the next conversion.
const QList<HourPoint>& MineManagerBoard::pointsFor(const QList<HourSummary>& hours) {
    if (hourPoints_ && hourPoints_->first.isSharedWith(hours) && hourPoints_->first.size() == hours.size())
        return hourPoints_->second;
    QList<HourPoint> points;
    points.reserve(hours.size());
    for (const HourSummary& h : hours) points << mm::hourPoint(h);
    hourPoints_ = std::make_pair(hours, points);
    ++conversions_;
    return hourPoints_->second;
}

// As pointsFor(), with one more condition: a day's point depends on the compact form, so the same
// list has to be converted again when the board crosses the mobile width.
const QList<HourPoint>& MineManagerBoard::dayPointsFor(const QList<DaySummary>& days, bool compact) {
    if (dayPoints_ && dayPoints_->days.isSharedWith(days) && dayPoints_->days.size() == days.size() &&
        dayPoints_->compact == compact)
        return dayPoints_->points;
    QList<HourPoint> points;
    for (const DaySummary& d : days) points << mm::dayPoint(d, compact);
    dayPoints_ = DayPoints{days, compact, points};
    ++conversions_;
    return dayPoints_->points;
}

// The mode is worked out from last_ at the time of the tap, so the callback needs to carry nothing
// but the index. A range that is too long for the chart matches neither branch and the tap does
// nothing.
void MineManagerBoard::chartTap(int index) {
    const MineManagerFigures& f = last_;
    const mm::ChartMode mode = mm::chartFrame(int(f.windowDays.size()), streamKind(), compact_).mode;
    if (mode == mm::ChartMode::byDay) {
        // The points were made from f.days, while the day is looked up in f.windowDays, so the two
        // lists must run in the same order.
        if (index < 0 || index >= f.windowDays.size()) return;
        source_->apply(f.filter.onDay(mm::localDate(f.windowDays[index]), f.hourNow, f.spec));
    } else if (mode == mm::ChartMode::byHour) {
        // An hour leads to the logsheet only for a known site and a page the user can open. The
        // index is checked against the current hours, as the list may be shorter than the one the
        // bar was drawn from.
        if (!f.siteCode || !openLogsheet() || index < 0 || index >= f.hours.size()) return;
        source_->showLogsheetFor(f.hours[index].hour, *f.siteCode);
    }
}

void MineManagerBoard::chart(const MineManagerFigures& f) {
    Card& c = card(QStringLiteral("dash.chart"));
    const int n = int(f.windowDays.size());
    // The frame settles title, subtitle, mode and bar count before the figures are there, so the
    // skeleton and the finished chart carry the same headings.
    const mm::ChartFrame frame = mm::chartFrame(n, streamKind(), compact_);
    // Fetched ahead of both branches, because the skeleton and the chart each take the segment as
    // their trailing part.
    QWidget* segment = ensureStreamSegment();
    if (f.loading) {
        const int bars = frame.mode == mm::ChartMode::tooLong ? 0 : frame.bars;
        QWidget* piece = reuse_.get(QStringLiteral("chart.sk"), ReuseInputs::of(frame.title, frame.subtitle, bars, compact_), [&] {
            auto* sk = new HourlyPaceChartSkeleton({.title = frame.title,
                                                    .subtitle = frame.subtitle,
                                                    .trailing = segment,
                                                    .bars = frame.bars,
                                                    .chartHeight = 190,
                                                    .labelInterval = frame.labelInterval});
            sk->setObjectName(QStringLiteral("dash.chart"));
            return board_kit::fit(sk);
        });
        place(c, piece, true);
        return;
    }
    mm::ChartContent content;
    content.stream = streamKind();
    content.tooLong = frame.mode == mm::ChartMode::tooLong;
    // True for a range that is too long as well, so that case gets the day wording, while its
    // points stay empty.
    content.byDay = frame.mode != mm::ChartMode::byHour;
    content.siteCode = f.siteCode;
    content.hourTappable = f.siteCode.has_value() && openLogsheet();
    content.compact = compact_;
    // Days and hours go through their own memo. The third mode, too long, fills no points and
    // takes only the plan word for the range.
    if (frame.mode == mm::ChartMode::byDay) {
        content.points = dayPointsFor(f.days, compact_);
        content.planWord = mm::rangeTargetWord(f.planDays);
    } else {
        if (frame.mode == mm::ChartMode::byHour) content.points = pointsFor(f.hours);
        content.planWord = content.byDay ? mm::rangeTargetWord(f.planDays)
                           : f.planSource == PlanSource::capacity ? QStringLiteral("capacity")
                                                                  : QStringLiteral("plan");
    }
    // Shared by the make and the update function below, so a chart updated in place ends up with
    // the same options as a new one.
    const auto options = [&] {
        HourlyPaceChartOptions o;
        o.points = content.points;
        o.title = frame.title;
        o.subtitle = frame.subtitle;
        o.trailing = segment;
        o.caption = QStringLiteral("BCM PER HOUR");
        o.chartHeight = 190;
        o.planWord = content.planWord;
        o.runningLabel = content.byDay ? QStringLiteral("Today") : QStringLiteral("This hour");
        // Three reasons for an empty chart: the range is too long to draw, no captures in the
        // days, or none in the hours.
        o.emptyText = content.tooLong ? QStringLiteral("Hours are drawn for a shift or a day; pick Today or Yesterday")
                      : content.byDay ? QStringLiteral("Nothing captured in these days.")
                                      : QStringLiteral("Nothing captured in these hours.");
        o.labelInterval = frame.labelInterval;
        o.showShortfalls = true;
        o.shadeUpcoming = true;
        o.compactAxis = true;
        o.strict = false;
        o.expand = false;
        // Days can be tapped unless the range is too long; hours need the site and logsheet
        // condition from above. Without a tap the callback stays unset, and ChartKeys then finds
        // nothing to call.
        const bool tappable = content.byDay ? !content.tooLong : content.hourTappable;
        if (tappable) o.onBarTap = [this](int i) { chartTap(i); };
        return o;
    };
    QWidget* piece = reuse_.get(
        QStringLiteral("chart"), ReuseInputs::of(content),
        [&]() -> QWidget* {
            auto* chart = new HourlyPaceChart(options());
            chart->setObjectName(QStringLiteral("dash.chart"));
            // Not kept in a variable because the chart owns it as its child.
            new ChartKeys(chart);
            return chart;
        },
        [&](QWidget* w) {
            // Updating in place spares the keyboard user: the chart keeps the focus, and ChartKeys
            // keeps the column that was picked.
            static_cast<HourlyPaceChart*>(w)->setOptions(options());
            return true;
        });
    place(c, piece, false);
}

// ---- the stops ----

void MineManagerBoard::stopsCard(const MineManagerFigures& f) {
    Card& c = card(QStringLiteral("dash.stops"));
    // The cap follows the board's width and goes into the content, so crossing the wide threshold
    // makes the inputs differ even when the stops are the same.
    const std::optional<double> cap = mm::stopsCap(width());
    if (f.loading) {
        QWidget* piece = reuse_.get(QStringLiteral("stops.sk"), ReuseInputs::of(cap), [] {
            return board_kit::fit(new DashCard({.title = QStringLiteral("Stopping it now"),
                                                .trailing = new SkeletonChip(56, 24, 6),
                                                .children = {OpenStopList::skeleton()},
                                                .key = QStringLiteral("dash.stops")}));
        });
        place(c, piece, true);
        return;
    }
    const bool openDowntime = this->openDowntime();
    const mm::StopsContent content = mm::stops(f, openDowntime, cap);
    // Captures copies and not `f`, because RowsThatFit keeps the function and may call it after
    // this method has returned and last_ has been replaced.
    const auto builder = [this, open = f.openStops, older = f.olderStops, machines = f.machines,
                          pending = f.pendingMachines, clockRelative = f.openStopsClockRelative,
                          openDowntime](int rows) -> QWidget* {
        // The chip counts both lists in full, whatever the row limit is: 3 open and 2 older stops
        // give 5 even when only 4 rows fit.
        const int count = int(open.size() + older.size());
        QWidget* chip = nullptr;
        if (count > 0) {
            const auto& colours = AppThemeContext::appColors(this);
            TagChipOptions o;
            o.fill = colours.warnContainer;
            o.textColor = colours.onWarnContainer;
            auto* tag = new TagChip(Fmt::loads(double(count)) + QStringLiteral(" open"), o);
            tag->setObjectName(QStringLiteral("dash.stops.count"));
            chip = tag;
        }
        OpenStopListOptions o;
        o.stops = open;
        o.olderStops = older;
        o.machines = machines;
        o.clock = source_->clock();
        // Without the right to open the downtime page the rows get no callback.
        if (openDowntime) o.onOpen = [this](const Downtime&) { source_->goTo(NavId::downtime); };
        o.emptyText = QStringLiteral("Nothing stopped right now.");
        o.inset = true;
        // The number of rows is the one thing that varies between calls of the builder; everything
        // else is fixed by its captures.
        o.limit = rows;
        if (clockRelative) o.heading = QStringLiteral("Open now");
        o.headingKey = QStringLiteral("dash.stops.now");
        o.isPending = [pending](const QString& id) { return pending.contains(id); };
        return new DashCard({.title = QStringLiteral("Stopping it now"),
                             .trailing = chip,
                             .children = {new OpenStopList(o)},
                             .key = QStringLiteral("dash.stops")});
    };
    QWidget* piece = reuse_.get(
        QStringLiteral("stops"), ReuseInputs::of(content),
        [&]() -> QWidget* { return new RowsThatFit(cap, content.signature(), builder); },
        [&](QWidget* w) {
            // The new builder must go in with the signature, since the former one still holds the
            // earlier lists. Functions cannot be compared with each other, so the signature is
            // what describes the content.
            static_cast<RowsThatFit*>(w)->setInputs(cap, content.signature(), builder);
            return true;
        });
    place(c, piece, false);
}

// ---- "Waiting on me" ----

void MineManagerBoard::waitingTap(mm::WaitingTap tap) {
    // Works on the figures of the latest run, which are the ones the tapped row was drawn from or
    // newer.
    const MineManagerFigures& f = last_;
    switch (tap) {
        case mm::WaitingTap::shifts: source_->showShifts(); break;
        case mm::WaitingTap::yesterday:
            source_->apply(f.filter.copyWith({.scope = DashboardScope::yesterday, .anchor = std::nullopt}));
            break;
        case mm::WaitingTap::logsheet:
            // Goes to the first of the missing hours. The list is checked again here, because a
            // newer run may have emptied it since the row was made.
            if (f.siteCode && !f.missingHours.isEmpty()) source_->showLogsheetFor(f.missingHours.first(), *f.siteCode);
            break;
        case mm::WaitingTap::sync: source_->syncNow(); break;
        case mm::WaitingTap::none: break;
    }
}

void MineManagerBoard::waitingCard(const MineManagerFigures& f) {
    Card& c = card(QStringLiteral("dash.waiting"));
    if (f.loading) {
        // With no inputs the comparison succeeds each time, so this skeleton is made again only
        // after place() has deleted it.
        QWidget* piece = reuse_.get(QStringLiteral("waiting.sk"), ReuseInputs(), [] {
            return board_kit::fit(new OwedList({.title = QStringLiteral("Waiting on me"),
                                                .emptyText = QStringLiteral("Nothing owed"),
                                                .skeletonRows = 3,
                                                .skeletonSubtitle = false,
                                                .key = QStringLiteral("dash.waiting")}));
        });
        place(c, piece, true);
        return;
    }
    // The rights and the presence of a sync service are passed in, so they are part of the
    // content: a right granted later changes the inputs and the card follows.
    const mm::WaitingContent content = mm::waiting(f, openShifts(), openLogsheet(), canConfirm(), source_->hasSync());
    QList<OwedItem> items;
    for (const mm::WaitingRow& r : content.rows) {
        OwedItem item{.title = r.title, .count = r.count, .severity = r.severity, .detail = r.detail};
        // The kind of tap is copied into the callback, since `r` lives only as long as the loop. A
        // row without a tap gets no callback.
        if (r.tap != mm::WaitingTap::none) item.onTap = [this, tap = r.tap] { waitingTap(tap); };
        items << item;
    }
    QWidget* piece = reuse_.get(
        QStringLiteral("waiting"), ReuseInputs::of(content),
        [&]() -> QWidget* {
            auto* list = new OwedList({.title = QStringLiteral("Waiting on me"),
                                       .items = items,
                                       .emptyText = QStringLiteral("Nothing waiting"),
                                       .footer = content.confirm ? new ConfirmDay : nullptr,
                                       .key = QStringLiteral("dash.waiting")});
            // Notes whether the card was built with the confirm footer; the update reads it back
            // to see whether its parts still fit.
            list->setProperty("qrdConfirm", content.confirm);
            return list;
        },
        [&](QWidget* w) {
            auto* list = static_cast<OwedList*>(w);
            // setItems() changes the rows but not the footer, so a footer that has to appear or go
            // calls for a new card.
            if (list->property("qrdConfirm").toBool() != content.confirm) return false;
            list->setItems(items);
            return true;
        });
    place(c, piece, false);
}

// ---- the streams ----

void MineManagerBoard::streamsCard(const MineManagerFigures& f) {
    Card& c = card(QStringLiteral("dash.streams"));
    const QString title = QStringLiteral("Coal / Waste / Rehandle");
    if (f.loading) {
        QWidget* piece = reuse_.get(QStringLiteral("streams.sk"), ReuseInputs(), [&] {
            const auto& t = AppThemeContext::of(this);
            return board_kit::fit(new DashCard({.title = title,
                                                .subtitleLine = new SkeletonLine(t.textTheme.bodySmall, 0.35),
                                                .children = {new KindRows({.loading = true})},
                                                .key = QStringLiteral("dash.streams")}));
        });
        place(c, piece, true);
        return;
    }
    const mm::StreamsContent content = mm::streams(f);
    QWidget* piece = reuse_.get(
        QStringLiteral("streams"), ReuseInputs::of(content),
        [&]() -> QWidget* {
            // The cast gives both branches a common type; two pointers to different widget classes
            // cannot meet in one conditional expression otherwise.
            QWidget* child = content.started
                                 ? static_cast<QWidget*>(new KindRows({.rows = content.rows}))
                                 : new CardEmptyLine({.text = QStringLiteral("Nothing captured in this window."),
                                                      .icon = QStringLiteral("layers"),
                                                      .tone = CardEmptyTone::quiet,
                                                      .key = QStringLiteral("dash.streams.empty")});
            return new DashCard(
                {.title = title, .subtitle = content.subtitle, .children = {child}, .key = QStringLiteral("dash.streams")});
        },
        [&](QWidget* w) {
            auto* card = static_cast<DashCard*>(w);
            auto* rows = card->findChild<KindRows*>();
            // The presence of a KindRows child tells which form the card was built in. With rows
            // on one side and an empty line on the other, the card has to be made anew.
            if (bool(rows) != content.started) return false;
            card->setSubtitle(content.subtitle);
            if (rows) rows->setRows(content.rows);
            return true;
        });
    place(c, piece, false);
}

// ---- the machines ----

QWidget* MineManagerBoard::ensureMachinesSegment() {
    // Follows the pattern of ensureStreamSegment(): made once, then moved from card to card, and
    // rescued by place() when a card that holds it goes.
    if (machinesSegment_) return machinesSegment_;
    auto* box = new WidthBox(mm::kMachinesSegmentWidth);
    box->setObjectName(QStringLiteral("dash.machines.viewBox"));
    using Row = AppSegmentedRow<MachinesView>;
    auto* row = new Row({.options = {MachinesView::classes, MachinesView::machines},
                         .selected = machinesView(),
                         .labelOf = [](const MachinesView& v) {
                             return v == MachinesView::classes ? QStringLiteral("Classes") : QStringLiteral("Machines");
                         },
                         .onChanged = [this](const MachinesView& v) { machinesView = v; }});
    row->setObjectName(QStringLiteral("dash.machines.view"));
    tightColumn(box)->addWidget(row);
    // Keeps the row in step when machinesView is set by something other than the row itself.
    machinesView.watch(row, [row](const MachinesView& v) { row->setSelected(v); });
    machinesSegment_ = box;
    return box;
}

void MineManagerBoard::machinesCard(const MineManagerFigures& f) {
    Card& c = card(QStringLiteral("dash.machines"));
    const MachinesView view = machinesView();
    QWidget* segment = ensureMachinesSegment();
    if (f.loading) {
        // The view is an input here because the skeleton table differs between classes and
        // machines.
        QWidget* piece = reuse_.get(QStringLiteral("machines.sk"), ReuseInputs::of(view), [&] {
            const auto& t = AppThemeContext::of(this);
            return board_kit::fit(new DashCard({.title = QStringLiteral("Machines"),
                                                .trailing = segment,
                                                .children = {new MachinesTable({.view = view, .skeleton = true})},
                                                .footer = new SkeletonLine(t.text.caption, 0.5),
                                                .key = QStringLiteral("dash.machines")}));
        });
        place(c, piece, true);
        return;
    }
    const mm::MachinesContent content = mm::machines(f, view);
    // Built outside the two functions below so that making and updating give the table the same
    // options.
    const MachinesTableOptions options{.classRows = content.classRows,
                                       .workingNote = content.note,
                                       .view = view,
                                       .machineRows = content.machineRows,
                                       .idleOnRegister = content.idle,
                                       .skeleton = false};
    QWidget* piece = reuse_.get(
        QStringLiteral("machines"), ReuseInputs::of(content),
        [&]() -> QWidget* {
            return new DashCard({.title = QStringLiteral("Machines"),
                                 .trailing = segment,
                                 .children = {new MachinesTable(options)},
                                 .footer = captionLabel(content.footer, QStringLiteral("dash.machines.utilisation"), this),
                                 .key = QStringLiteral("dash.machines")});
        },
        [&](QWidget* w) {
            auto* card = static_cast<DashCard*>(w);
            auto* table = card->findChild<MachinesTable*>();
            auto* footer = card->findChild<QLabel*>(QStringLiteral("dash.machines.utilisation"));
            // Another view asks for another table, so the update declines. The object name finds
            // the footer, and a card that lacks either part is made again too.
            if (!table || !footer || table->options().view != view) return false;
            table->setOptions(options);
            footer->setText(content.footer);
            return true;
        });
    place(c, piece, false);
}

// ---- downtime ----

void MineManagerBoard::downtimeCard(const MineManagerFigures& f) {
    Card& c = card(QStringLiteral("dash.downtime"));
    const QString subtitle = QStringLiteral("operational = every non-engineering cause");
    if (f.loading) {
        const QString title = mm::downtimeTitle(f);
        // The title depends on the figures' scope even while loading, so it is an input: a new
        // title needs a new skeleton.
        QWidget* piece = reuse_.get(QStringLiteral("downtime.sk"), ReuseInputs::of(title), [&] {
            const auto& t = AppThemeContext::of(this);
            auto* pairs = new QWidget;
            // Both halves get a stretch of 1, as in the finished card, so the columns do not shift
            // when the figures arrive.
            auto* row = tightRow(pairs);
            row->setSpacing(12);
            row->addWidget(new DowntimePair({.figureKey = QStringLiteral("dash.downtime.skeleton"),
                                             .label = QStringLiteral("Operational"),
                                             .loading = true}),
                           1);
            row->addWidget(new DowntimePair({.figureKey = QStringLiteral("dash.downtime.skeleton"),
                                             .label = QStringLiteral("Engineering"),
                                             .loading = true}),
                           1);
            TextStyle line = t.text.caption;
            line.size = 12;
            // Gives 16.8, the line height that belongs to the size of 12 set just above.
            line.lineHeight = 12 * 1.4;
            return board_kit::fit(new DashCard({.title = title,
                                                .subtitle = subtitle,
                                                .children = {pairs, new SkeletonLine(line, 0.4),
                                                             new DowntimeStrip({.emptyText = QString(), .loading = true})},
                                                .footer = new SkeletonLine(t.text.caption, 0.5),
                                                .key = QStringLiteral("dash.downtime")}));
        });
        place(c, piece, true);
        return;
    }
    const mm::DowntimeContent d = mm::downtime(f);
    // The strip takes its minutes keyed by cause, so minutesOf() turns the ordered entries into
    // that shape, once for the site's own minutes and once for the pit-wide ones.
    const DowntimeStripOptions strip{.minutesByCategory = minutesOf(f.minutesByCategory),
                                     .pitWideMinutesByCategory = minutesOf(f.pitWideMinutesByCategory),
                                     .emptyText = QStringLiteral("No downtime recorded.")};
    // The form: empty, no stops, or the figures.
    const int form = d.empty ? 0 : d.noStops ? 1 : 2;
    QWidget* piece = reuse_.get(
        QStringLiteral("downtime"), ReuseInputs::of(d, brightness_),
        [&]() -> QWidget* {
            const auto& t = AppThemeContext::of(this);
            QList<QWidget*> children;
            // The three forms hold different widgets: form 0 an empty line, form 1 a single
            // sentence, form 2 the pair of figures, the pit line and the strip.
            if (form == 0) {
                children << new CardEmptyLine({.text = QStringLiteral("No downtime captured in this window"),
                                               .icon = QStringLiteral("timer_off"),
                                               .tone = CardEmptyTone::quiet,
                                               .key = QStringLiteral("dash.downtime.empty")});
            } else if (form == 1) {
                QLabel* none = cardText(mm::kNoStopsLine, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant, true);
                none->setObjectName(QStringLiteral("dash.downtime.none"));
                children << none;
            } else {
                auto* pairs = new QWidget;
                auto* row = tightRow(pairs);
                row->setSpacing(12);
                auto* op = new DowntimePair({.figureKey = QStringLiteral("dash.downtime.production.figure"),
                                             .label = QStringLiteral("Operational"),
                                             .minutes = d.operationalMinutes,
                                             .lossBcm = d.operationalLost});
                // The names on the pairs, the pit line, the strip and the footer are what the
                // update searches for; changing one here without its twin below would leave that
                // part showing old figures.
                op->setObjectName(QStringLiteral("dash.downtime.production"));
                auto* eng = new DowntimePair({.figureKey = QStringLiteral("dash.downtime.engineering.figure"),
                                              .label = QStringLiteral("Engineering"),
                                              .minutes = d.engineeringMinutes,
                                              .lossBcm = d.engineeringLost});
                eng->setObjectName(QStringLiteral("dash.downtime.engineering"));
                row->addWidget(op, 1);
                row->addWidget(eng, 1);
                auto* column = new QWidget;
                auto* v = tightColumn(column);
                v->addWidget(pairs);
                v->addSpacing(10);
                v->addWidget(captionLabel(mm::pitLine(d.pitMinutes), QStringLiteral("dash.downtime.pit"), this));
                v->addSpacing(10);
                auto* chart = new DowntimeStrip(strip);
                chart->setObjectName(QStringLiteral("dash.downtime.strip"));
                v->addWidget(chart);
                children << column;
            }
            // The other two forms have no figures for a time note to refer to, so they get no
            // footer.
            QWidget* footer = form == 2 ? captionLabel(d.footer, QStringLiteral("dash.downtime.asOf"), this) : nullptr;
            auto* card = new DashCard({.title = d.title,
                                       .subtitle = form == 0 ? std::nullopt : std::optional(subtitle),
                                       .children = children,
                                       .footer = footer,
                                       .key = QStringLiteral("dash.downtime")});
            // Lets the update tell which set of children this card holds.
            card->setProperty("qrdForm", form);
            return card;
        },
        [&](QWidget* w) {
            auto* card = static_cast<DashCard*>(w);
            // Moving between forms would mean swapping children, so that is left to a new card.
            if (card->property("qrdForm").toInt() != form) return false;
            card->setTitle(d.title);
            // The empty and the no-stops form have a fixed text, so the title is all that can
            // change in them.
            if (form != 2) return true;
            // Sets minutes and loss of one pair, found by name. A pair without a figure label,
            // such as one built as a skeleton, is passed over.
            const auto figures = [&](const char* key, qint64 minutes, double lost) {
                auto* pair = card->findChild<DowntimePair*>(QString::fromLatin1(key));
                if (!pair || !pair->figure()) return;
                holdText(pair->figure(), downtime_bits::downForMinutes(minutes));
                pair->loss()->setText(mme::lossText(lost));
            };
            figures("dash.downtime.production", d.operationalMinutes, d.operationalLost);
            figures("dash.downtime.engineering", d.engineeringMinutes, d.engineeringLost);
            if (auto* pit = card->findChild<QLabel*>(QStringLiteral("dash.downtime.pit"))) pit->setText(mm::pitLine(d.pitMinutes));
            if (auto* chart = card->findChild<DowntimeStrip*>(QStringLiteral("dash.downtime.strip"))) chart->setOptions(strip);
            if (auto* asOf = card->findChild<QLabel*>(QStringLiteral("dash.downtime.asOf"))) asOf->setText(d.footer);
            return true;
        });
    place(c, piece, false);
}

// ---- diesel ----

void MineManagerBoard::burnCard(const MineManagerFigures& f) {
    Card& c = card(QStringLiteral("dash.diesel.burn"));
    const QString title = QStringLiteral("Diesel by machine");
    const QString subtitle = QStringLiteral("litres per machine hour");
    if (f.loading) {
        QWidget* piece = reuse_.get(QStringLiteral("dz.burn.sk"), ReuseInputs(), [&] {
            auto* bars = new QWidget;
            auto* v = tightColumn(bars);
            for (const double share : {0.9, 0.74, 0.6, 0.48, 0.36}) {
                auto* line = new QWidget;
                auto* h = tightRow(line);
                line->setContentsMargins(0, 7, 0, 7);
                h->addWidget(new SkeletonBox({36, std::nullopt, 10, 6, false}));
                h->addSpacing(10);
                h->addWidget(new SkeletonBox({std::nullopt, share, 14, 6, false}), 1);
                v->addWidget(line);
            }
            return board_kit::fit(new DashCard({.title = title,
                                                .subtitle = subtitle,
                                                .children = {bars},
                                                .key = QStringLiteral("dash.diesel.burn")}));
        });
        place(c, piece, true);
        return;
    }
    // Goes into the content because it decides whether the line about further machines is a link
    // or plain text.
    const bool reports = openReports();
    const mm::BurnContent b = mm::burn(f, reports);
    // The form: the chart, or which empty line.
    const int form = b.noRows ? (b.unread ? 0 : 1) : b.bars.isEmpty() ? 2 : 3;
    QWidget* piece = reuse_.get(
        QStringLiteral("dz.burn"), ReuseInputs::of(b),
        [&]() -> QWidget* {
            const auto& t = AppThemeContext::of(this);
            QList<QWidget*> children;
            const auto empty = [](const QString& text, const QString& icon) {
                return new CardEmptyLine({.text = text, .icon = icon, .tone = CardEmptyTone::quiet,
                                          .key = QStringLiteral("dash.diesel.burn.empty")});
            };
            // Form 0 means no rows because diesel was unread, form 1 no rows although it was read,
            // form 2 rows but no bar to draw, and form 3 the chart.
            if (form == 0) children << empty(QStringLiteral("Diesel could not be read on this device"), QStringLiteral("cloud_off"));
            else if (form == 1) children << empty(QStringLiteral("No diesel captured in this window"), QStringLiteral("fuel_pump"));
            else if (form == 2) children << empty(QStringLiteral("No machine hours to rate these fills against"), QStringLiteral("fuel_pump"));
            else {
                // The same limit of 12 bars stands in the update below; the two must stay equal,
                // or the chart would change its length after the first refresh.
                auto* chart = new DieselBurnChart({.bars = b.bars, .paper = false, .maxBars = 12});
                chart->setObjectName(QStringLiteral("dash.diesel.chart"));
                auto* key = new QWidget;
                key->setObjectName(QStringLiteral("dash.diesel.chart.key"));
                auto* wrap = new WrapLayout(14, key);
                wrap->addWidget(new ChartKey(new ChartKeyBar(DieselBurnChart::boardBarFill(t.scheme)), QStringLiteral("L/h")));
                // The key names the median only if at least one is drawn, and noMedians says so.
                // Since this adds or removes a widget, it is one of the things the update checks.
                if (!b.noMedians)
                    wrap->addWidget(new ChartKey(new ChartKeyDash(t.scheme.onSurface), QStringLiteral("Class median")));
                auto* column = new QWidget;
                auto* v = tightColumn(column);
                v->addWidget(chart);
                v->addSpacing(6);
                v->addWidget(key);
                children << column;
            }
            QWidget* footer = nullptr;
            // An empty footer widget would still take up room in the card, so none is made unless
            // there is a note or a further line.
            if (!b.notes.isEmpty() || b.moreLine) {
                footer = new QWidget;
                auto* v = tightColumn(footer);
                // The index becomes part of the object name, which is how the update matches each
                // new text with its label.
                for (int i = 0; i < b.notes.size(); ++i)
                    v->addWidget(captionLabel(b.notes[i], QStringLiteral("dash.diesel.burn.note%1").arg(i), this));
                if (b.moreLine) {
                    QLabel* more = cardText(*b.moreLine, t.text.caption,
                                            b.openReports ? t.scheme.onSurface : t.scheme.onSurfaceVariant);
                    // With the reports page open to the user the label is underlined and wrapped
                    // in a CardTap; otherwise it stands alone. Both carry the same object name, on
                    // the tap in one case and on the label in the other.
                    if (b.openReports) {
                        QFont font = more->font();
                        font.setUnderline(true);
                        more->setFont(font);
                        auto* tap = new CardTap(more, {.onTap = [this] { source_->showReport(); }, .radius = 6});
                        tap->setObjectName(QStringLiteral("dash.diesel.burn.more"));
                        v->addWidget(tap, 0, Qt::AlignLeft);
                    } else {
                        more->setObjectName(QStringLiteral("dash.diesel.burn.more"));
                        v->addWidget(more);
                    }
                }
            }
            auto* card = new DashCard({.title = title,
                                       .subtitle = subtitle,
                                       .children = children,
                                       .footer = footer,
                                       .key = QStringLiteral("dash.diesel.burn")});
            card->setProperty("qrdForm", form);
            // Packs two facts into one number: two notes with the further line give 5, two without
            // it give 4, and one note with it gives 3. Equal numbers therefore mean the same
            // footer parts.
            card->setProperty("qrdNotes", int(b.notes.size()) * 2 + (b.moreLine ? 1 : 0));
            card->setProperty("qrdMedians", !b.noMedians);
            return card;
        },
        [&](QWidget* w) {
            // In place only for new bars and note texts under the same parts.
            auto* card = static_cast<DashCard*>(w);
            // Compares the parts this card was built with to the parts the new content needs. Any
            // difference means widgets would have to be added or removed, so the card is built
            // again.
            if (card->property("qrdForm").toInt() != form ||
                card->property("qrdNotes").toInt() != int(b.notes.size()) * 2 + (b.moreLine ? 1 : 0) ||
                card->property("qrdMedians").toBool() != !b.noMedians)
                return false;
            if (auto* chart = card->findChild<DieselBurnChart*>()) chart->setOptions({.bars = b.bars, .paper = false, .maxBars = 12});
            for (int i = 0; i < b.notes.size(); ++i)
                if (auto* note = card->findChild<QLabel*>(QStringLiteral("dash.diesel.burn.note%1").arg(i))) note->setText(b.notes[i]);
            if (b.moreLine) {
                // The plain label is tried first. In the link form the name belongs to the
                // CardTap, and the label is reached through its content.
                if (auto* more = card->findChild<QLabel*>(QStringLiteral("dash.diesel.burn.more"))) more->setText(*b.moreLine);
                else if (auto* tap = card->findChild<CardTap*>(QStringLiteral("dash.diesel.burn.more")))
                    if (auto* label = qobject_cast<QLabel*>(tap->content())) label->setText(*b.moreLine);
            }
            return true;
        });
    place(c, piece, false);
}

void MineManagerBoard::stockCard(const MineManagerFigures& f) {
    Card& c = card(QStringLiteral("dash.diesel.stock"));
    const QString title = QStringLiteral("Stock on hand");
    const QString subtitle = QStringLiteral("now, from the last dip");
    if (f.loading) {
        // Two placeholder rows and no inputs, so it is built again only after the finished card
        // has replaced and deleted it.
        QWidget* piece = reuse_.get(QStringLiteral("dz.stock.sk"), ReuseInputs(), [&] {
            return board_kit::fit(new DashCard({.title = title,
                                                .subtitle = subtitle,
                                                .children = {new OwedRowSkeleton, new OwedRowSkeleton},
                                                .key = QStringLiteral("dash.diesel.stock")}));
        });
        place(c, piece, true);
        return;
    }
    const bool unread = mm::dieselUnread(f);
    const Instant since = *Instant::fromQDateTime(f.window.start);
    // Form 0 is an empty list because diesel was unread, form 1 a list that was read and is empty,
    // form 2 a list with holders. Holders that are present win over the unread flag.
    const int form = f.dieselHolders.isEmpty() ? (unread ? 0 : 1) : 2;
    QWidget* piece = reuse_.get(
        QStringLiteral("dz.stock"),
        ReuseInputs::of(f.dieselHolders, QStringLiteral("|"), f.dieselInsights, since, unread, brightness_),
        [&]() -> QWidget* {
            QList<QWidget*> children;
            if (form == 0) {
                children << new CardEmptyLine({.text = QStringLiteral("Diesel could not be read on this device"),
                                               .icon = QStringLiteral("cloud_off"),
                                               .tone = CardEmptyTone::quiet,
                                               .key = QStringLiteral("dash.diesel.stock.empty")});
            } else if (form == 1) {
                children << new CardEmptyLine({.text = QStringLiteral("No tanks or bowsers at this pit yet"),
                                               .icon = QStringLiteral("fuel_pump"),
                                               .tone = CardEmptyTone::quiet,
                                               .key = QStringLiteral("dash.diesel.stock.empty")});
            } else {
                auto* column = new QWidget;
                auto* v = tightColumn(column);
                v->addWidget(new DieselHolderRows({.lines = f.dieselHolders, .since = since}));
                // The gap and the check rows come together, so a card without findings has no
                // blank space below the holders.
                if (!f.dieselInsights.isEmpty()) {
                    v->addSpacing(12);
                    v->addWidget(new DieselCheckRows({.insights = f.dieselInsights, .keyPrefix = QStringLiteral("dash.diesel")}));
                }
                children << column;
            }
            auto* card = new DashCard({.title = title, .subtitle = subtitle, .children = children,
                                       .key = QStringLiteral("dash.diesel.stock")});
            card->setProperty("qrdForm", form);
            card->setProperty("qrdInsights", QVariant::fromValue(qsizetype(f.dieselInsights.size())));
            // The brightness the card was made under. It is also among the inputs above, so a
            // theme change reaches the update, which then finds a different value and declines.
            card->setProperty("qrdCardBrightness", int(brightness_));
            return card;
        },
        [&](QWidget* w) {
            // New stock figures in place; new checks or a new theme build the card again.
            auto* card = static_cast<DashCard*>(w);
            // Both searches can come back empty: the two empty forms have no holder rows, and a
            // card without findings has no check rows.
            auto* rows = card->findChild<DieselHolderRows*>();
            auto* checks = card->findChild<DieselCheckRows*>();
            // If the card has check rows, their findings must equal the new ones; if it has none,
            // the new list must be empty. A card without checks that now gets two findings is
            // therefore built again. The empty forms fail on the missing holder rows, so they are
            // rebuilt whenever their inputs change.
            if (card->property("qrdForm").toInt() != form || card->property("qrdCardBrightness").toInt() != int(brightness_) ||
                !rows || (checks ? checks->options().insights != f.dieselInsights : !f.dieselInsights.isEmpty()))
                return false;
            // The start of the window goes along with the lines, so a change of scope shows in the
            // rows without a new card.
            rows->setOptions({.lines = f.dieselHolders, .since = since});
            return true;
        });
    place(c, piece, false);
}

}  // namespace qrd
