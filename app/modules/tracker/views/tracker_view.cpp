/*
 * Lays out the tracker page: TrackerView swaps one body at a time (plan, month or shifts) after
 * the shell's section, and TrackerPlanTab builds the plan body. The tab derives a Mode from its
 * width and the controller's state, rebuilds its whole frame when the Mode changes, and otherwise
 * just refreshes the notices. Parts such as TrackerStats listen to the controller themselves and
 * queue their own updates. Work that deletes widgets is mostly put off to the event loop, so that
 * a handler does not delete its own sender. After parts are rebuilt, retab() sets the keyboard
 * order again from the widgets' places.
 */
#include "app/modules/tracker/views/tracker_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/components/cards/board_cell_scope.h"
#include "app/components/cards/stat_strip.h"
#include "app/components/cards/stat_tile.h"
#include "app/components/common/section_card.h"
#include "app/components/common/skeleton.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/fmt.h"
#include "app/core/reactive/guard.h"
#include "app/data/services/auth_service.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/shifts/controllers/shifts_controller.h"
#include "app/modules/shifts/views/shifts_view.h"
#include "app/modules/tracker/controllers/tracker_controller.h"
#include "app/modules/tracker/tracker_page_rules.h"
#include "app/modules/tracker/views/tracker_cell_editor.h"
#include "app/modules/tracker/views/tracker_head.h"
#include "app/modules/tracker/views/tracker_month.h"
#include "app/modules/tracker/views/tracker_panel.h"
#include "app/modules/tracker/views/tracker_plan_forms.h"
#include "app/modules/tracker/views/tracker_plan_grid.h"
#include "app/modules/tracker/views/tracker_respread_notice.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

// The order is fixed: TrackerStats::tiles() picks labels by index 0 to 5, and TrackerSkeleton
// makes one loading tile per entry. A new label needs its tile at the same index.
const QStringList kStatLabels{QStringLiteral("Waste plan"), QStringLiteral("Coal plan"), QStringLiteral("Rehandle"),
                              QStringLiteral("TCM"), QStringLiteral("Strip ratio (BCM:BCM)"),
                              QStringLiteral("Days planned")};

// Shared by the stats and the skeleton, so both cards have the same inset. The 8 taken off in
// TrackerStats::resizeEvent() is twice this 4; change them together.
PanelCardOptions insetCard() {
    PanelCardOptions o;
    o.inset = 4;
    return o;
}

// A holder that keeps one replaceable part at its place in a column.
QWidget* slot(const QString& key) {
    // The holder starts hidden because an empty but visible one would still take the column's
    // spacing. fillSlot() shows it once it has a part, and the part keeps its place between its
    // neighbours however often it is replaced.
    auto* holder = new QWidget;
    holder->setObjectName(key);
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    holder->hide();
    return holder;
}

// Deletes the old part at once, then takes over the fresh one; a null fresh empties and hides the
// holder. The layout gives the new part its parent, so the holder owns it.
void fillSlot(QWidget* holder, QPointer<QWidget>& part, QWidget* fresh) {
    if (part) {
        holder->layout()->removeWidget(part);
        delete part.data();
    }
    part = fresh;
    if (fresh) holder->layout()->addWidget(fresh);
    holder->setVisible(fresh != nullptr);
}

// The widgets that take the keyboard under `root`, in reading order: the
// children of each widget by their place (top to bottom, then left to right).
void collectFocus(QWidget* root, QList<QWidget*>& out) {
    QList<QWidget*> kids;
    for (QObject* o : root->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // isHidden() asks for the widget's own state, so parts are also found while a parent is
        // not on screen yet. Windows such as dialogs have a keyboard order of their own and are
        // left out.
        if (w && !w->isWindow() && !w->isHidden()) kids << w;
    }
    // Widgets at (0,10), (200,10) and (0,40) come out in that order. Those at the same place keep
    // the order of the child list, which is why the sort is stable.
    std::stable_sort(kids.begin(), kids.end(), [](QWidget* a, QWidget* b) {
        if (a->y() != b->y()) return a->y() < b->y();
        return a->x() < b->x();
    });
    for (QWidget* w : kids) {
        if (w->focusPolicy() & Qt::TabFocus) out << w;
        // The children of a widget with a focus proxy are not walked, since a proxy among them
        // would enter the list a second time.
        if (w->focusProxy()) continue;
        collectFocus(w, out);
    }
}

}  // namespace

// ---- stats ------------------------------------------------------------------------------------

TrackerStats::TrackerStats(TrackerController& controller, QWidget* parent) : QWidget(parent), c_(controller) {
    setObjectName(QStringLiteral("tracker.stats"));
    // Parents first: the card, the width scope, the strip, then the tiles.
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget;
    auto* card = new PanelCard(inner, insetCard(), this);
    card->setObjectName(QStringLiteral("tracker.stats.card"));
    box->addWidget(card);
    auto* innerBox = new QVBoxLayout(inner);
    innerBox->setContentsMargins(0, 0, 0, 0);
    scope_ = new BoardCellScope(nullptr, 600, inner);
    innerBox->addWidget(scope_);
    strip_ = new StatStrip({}, 150, 0, scope_);
    scope_->layout()->addWidget(strip_);
    // shown_ holds what the tiles display and is the base flush() compares with, so it must be set
    // together with the tiles made from it.
    shown_ = tiles();
    QList<QWidget*> made;
    for (const Tile& t : shown_) made << make(t);
    strip_->setTiles(made);
    for (const auto* o : {c_.stored.signal(), c_.drafts.signal(), c_.materials.signal(), c_.month.signal(),
                          c_.sites.signal(), c_.siteId.signal(), c_.factors.signal()}) {
        connect(o, &ObservableSignal::changed, this, [this] { schedule(); });
    }
}

// Adds up the checks of each day from 1 to days() inclusive over the effective grid, and formats
// the sums into six tiles in the order of kStatLabels.
QList<TrackerStats::Tile> TrackerStats::tiles() const {
    const TrackerGrid eff = c_.effective();
    const auto kinds = c_.kindOf();
    double waste = 0, coal = 0, rehandle = 0;
    for (int d = 1; d <= c_.days(); ++d) {
        const DayChecks dc = tracker_math::dayChecks(eff, d, kinds);
        waste += dc.waste;
        coal += dc.coal;
        rehandle += dc.rehandle;
    }
    const QString bcm = QStringLiteral("BCM");
    // Waste 1000, coal 200 and rehandle 50 give a TCM of 1050. The strip ratio takes the coal sum
    // as it is, not the coalShown() figure, so showing coal in tonnes does not change the ratio.
    return {
        {kStatLabels[0], Fmt::loads(waste), bcm, QStringLiteral("tracker.stat.waste"), {}},
        {kStatLabels[1], Fmt::loads(c_.coalShown(coal)), c_.coalInTonnes() ? QStringLiteral("t") : bcm,
         QStringLiteral("tracker.stat.coal"), {}},
        {kStatLabels[2], Fmt::loads(rehandle), bcm, QStringLiteral("tracker.stat.rehandle"), {}},
        {kStatLabels[3], Fmt::loads(waste + rehandle), bcm, QStringLiteral("tracker.stat.tcm"),
         QStringLiteral("TCM = waste + rehandle, BCM")},
        {kStatLabels[4], tracker_page::stripRatio(waste, coal), {}, QStringLiteral("tracker.stat.strip"), {}},
        {kStatLabels[5], QStringLiteral("%1 / %2").arg(c_.daysPlanned()).arg(c_.days()), {},
         QStringLiteral("tracker.stat.days"), {}},
    };
}

QWidget* TrackerStats::make(const Tile& t) {
    ++tilesMade_;
    StatTileOptions o;
    o.label = t.label;
    o.value = t.value;
    // A tile without a unit leaves the option unset instead of passing an empty text; flush()
    // keeps the same rule when it calls setValue().
    if (!t.unit.isEmpty()) o.unit = t.unit;
    o.key = t.key;
    o.labelLines = 2;
    auto* tile = new StatTile(o, strip_);
    if (!t.tooltip.isEmpty()) tile->setToolTip(t.tooltip);
    return tile;
}

// Reads the stored list, not the controller, so a change still waiting for flush() is not in it. A
// value "1050" with unit "BCM" gives "1050 BCM", while the days tile, having no unit, gives its
// value alone.
QStringList TrackerStats::values() const {
    QStringList out;
    for (const Tile& t : shown_) out << (t.unit.isEmpty() ? t.value : t.value + u' ' + t.unit);
    return out;
}

// Signals that arrive together share one recount, which matters because tiles() walks the whole
// month.
void TrackerStats::schedule() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] { flush(); });
}

void TrackerStats::flush() {
    if (!pending_) return;
    // Cleared before the recount, so a signal raised during it can queue the next one. A timer
    // left over after a direct call returns at the test above.
    pending_ = false;
    guard(QStringLiteral("tracker stats"), [this] {
        const QList<Tile> next = tiles();
        // Works index by index, so equal tiles are left untouched and the strip keeps its widgets.
        for (int i = 0; i < next.size() && i < shown_.size(); ++i) {
            if (next[i] == shown_[i]) continue;
            auto* tile = qobject_cast<StatTile*>(strip_->tile(i));
            // setValue() can change the value and unit only, so a tile whose label, key or tooltip
            // differs has to be made anew. Coal going from BCM to t changes just the unit and
            // keeps its widget.
            const bool sameFrame = next[i].label == shown_[i].label && next[i].key == shown_[i].key &&
                                   next[i].tooltip == shown_[i].tooltip;
            if (tile && sameFrame) {
                tile->setValue(next[i].value, next[i].unit.isEmpty() ? std::nullopt : std::optional(next[i].unit));
                ++tilesUpdated_;
            } else {
                strip_->replaceTile(i, make(next[i]));
            }
        }
        // Stored after the loop, because the loop needs the old list to find what changed.
        shown_ = next;
    });
}

void TrackerStats::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double w = event->size().width();
    strip_->setMinTileWidth(tracker_page::statMinWidth(w));
    // The scope gets the width inside the card: a width of 408 passes on 400. The minimum tile
    // width above is worked out from the outer width.
    scope_->setCellWidth(w - 8);
}

// ---- sticky save --------------------------------------------------------------------------------

TrackerStickySave::TrackerStickySave(TrackerController& controller, QWidget* parent) : QWidget(parent), c_(controller) {
    setObjectName(QStringLiteral("tracker.save.bar"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(12, 10, 12, 12);
    button_ = new QPushButton(shellIcon(QStringLiteral("cloud_upload"), 18, AppThemeContext::scheme(this).onPrimary),
                              QString(), this);
    button_->setObjectName(QStringLiteral("tracker.save.sticky"));
    button_->setMinimumHeight(48);
    button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The controller is asked again at the click, because the button's enabled state follows by a
    // queued refresh() and can lag behind. A second click during a save does nothing.
    connect(button_, &QPushButton::clicked, this, [this] {
        if (c_.dirtyCount() > 0 && !c_.saving()) c_.save();
    });
    box->addWidget(button_);
    for (const auto* o : {c_.drafts.signal(), c_.noteDrafts.signal(), c_.targetDrafts.signal(), c_.stored.signal(),
                          c_.targets.signal(), c_.saving.signal()}) {
        // The refresh runs after the signal's handlers have finished, so it reads the settled
        // state. Several queued runs do no harm, since each sets the text and state from scratch.
        connect(o, &ObservableSignal::changed, this, [this] { QTimer::singleShot(0, this, [this] { refresh(); }); });
    }
    refresh();
}

// The label and the enabled state come from the same count, so they agree; during a save the count
// stays shown while the button is off.
void TrackerStickySave::refresh() {
    const int n = c_.dirtyCount();
    button_->setText(tracker_page::saveLabel(n));
    button_->setEnabled(n > 0 && !c_.saving());
}

// ---- skeleton -------------------------------------------------------------------------------------

TrackerSkeleton::TrackerSkeleton(int width, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tracker.skeleton"));
    const AppThemeData& t = AppThemeContext::of(this);
    auto* row = new QHBoxLayout(this);
    // Uses the same margin rule as the real page, so the content does not jump sideways when it
    // replaces the skeleton.
    const int margin = tracker_page::sideMargin(width);
    row->setContentsMargins(margin, 16, margin, 16);
    row->setSpacing(16);
    auto* main = new QVBoxLayout;
    main->setSpacing(14);
    {
        auto* head = new QWidget;
        auto* h = new QVBoxLayout(head);
        h->setContentsMargins(0, 0, 0, 0);
        auto* boxes = new QHBoxLayout;
        boxes->setSpacing(16);
        // Just one of the first two values is set: at a width of 599 the pair is none and 1.0, at
        // 600 it is 240 and none.
        boxes->addWidget(new SkeletonBox({width < 600 ? std::nullopt : std::optional<qreal>(240),
                                          width < 600 ? std::optional<qreal>(1.0) : std::nullopt, 44, 12, false}));
        boxes->addWidget(new SkeletonBox({190, std::nullopt, 44, 12, false}));
        boxes->addStretch(1);
        h->addLayout(boxes);
        h->addWidget(new SkeletonLine(t.text.caption, 0.4));
        main->addWidget(new SkeletonCard(head));
    }
    {
        auto* strip = new StatStrip({}, 150);
        main->addWidget(new PanelCard(strip, insetCard(), this));
        QList<QWidget*> tiles;
        // One loading tile per real label gives the strip the same number of tiles as TrackerStats
        // will show.
        for (const QString& label : kStatLabels) {
            StatTileOptions o;
            o.label = label;
            o.loading = true;
            tiles << new StatTile(o, strip);
        }
        strip->setTiles(tiles);
    }
    auto* grid = new GridSkeleton(8);
    grid->setFixedHeight(380);
    main->addWidget(grid);
    main->addStretch(1);
    row->addLayout(main, 1);
    // This limit is written here and not taken from docksPanel(), which decides on the side panel
    // in modeFor(). Look at both when one changes, or the skeleton's columns will differ from the
    // page's.
    if (width >= 1000) {
        auto* side = new QWidget;
        side->setFixedWidth(320);
        auto* s = new QVBoxLayout(side);
        s->setSpacing(12);
        s->addWidget(new SkeletonLine(t.text.caption, 0.3));
        s->addWidget(new SkeletonLine(t.textTheme.titleMedium, 0.7));
        for (const double f : {0.5, 0.65, 0.8, 0.5}) {
            auto* r = new QHBoxLayout;
            r->addWidget(new SkeletonBox({18, std::nullopt, 18, 9, false}));
            r->addWidget(new SkeletonLine(t.textTheme.bodyMedium, f), 1);
            s->addLayout(r);
        }
        s->addStretch(1);
        row->addWidget(new SkeletonCard(side), 0, Qt::AlignTop);
    }
}

// ---- plan tab --------------------------------------------------------------------------------------

TrackerPlanTab::TrackerPlanTab(TrackerController& controller, int width, QWidget* parent)
    : QWidget(parent), c_(controller), width_(width) {
    setObjectName(QStringLiteral("tracker.body.plan"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // These signals can change the Mode or a notice. Draft changes are not among them, because the
    // stats, the respread card and the save bar listen for those themselves.
    for (const auto* o : {c_.loading.signal(), c_.busy.signal(), c_.materials.signal(), c_.siteId.signal(),
                          c_.sites.signal(), c_.error.signal(), c_.notice.signal(), c_.factors.signal(),
                          c_.month.signal()}) {
        connect(o, &ObservableSignal::changed, this, [this] { schedule(); });
    }
    // The frame is made once the section is given its width (its first
    // resize), so a page built before it is placed is not made twice.
}

// Everything that decides the shape of the frame is in the Mode, so comparing two of them tells
// whether a rebuild is needed. The skeleton shows only while no stream is known: a reload with
// streams present keeps the page. The save bar needs a page too narrow for the side panel, edit
// rights and at least one stream.
TrackerPlanTab::Mode TrackerPlanTab::modeFor(int width) const {
    Mode m;
    m.streams = !c_.materials().isEmpty();
    m.skeleton = (c_.loading() || c_.busy()) && !m.streams;
    m.wide = tracker_page::docksPanel(width);
    m.sticky = !m.wide && c_.canEdit() && m.streams;
    m.margin = tracker_page::sideMargin(width);
    return m;
}

void TrackerPlanTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    width_ = event->size().width();
    if (!frame_) {
        // The first frame can be built right here, because there is no old one to delete.
        build(modeFor(width_));
        return;
    }
    if (head_) head_->setPageWidth(width_);
    // Later rebuilds are queued, since build() deletes widgets that may still be taking part in
    // this resize. The margin belongs to the Mode, so a new margin alone also leads to a rebuild.
    if (modeFor(width_) != mode_) schedule();
    // Even without a rebuild the new width can move widgets to other rows, and the keyboard order
    // is taken from their places.
    scheduleRetab();
}

void TrackerPlanTab::scheduleRetab() {
    if (retabPending_) return;
    retabPending_ = true;
    QTimer::singleShot(0, this, [this] { retab(); });
}

void TrackerPlanTab::schedule() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] { flush(); });
}

void TrackerPlanTab::flush() {
    if (!frame_) return;
    if (pending_) {
        pending_ = false;
        guard(QStringLiteral("tracker plan"), [this] {
            // The Mode is worked out from the state at this moment, so several changes before the
            // flush lead to one build at most.
            const Mode next = modeFor(width_);
            if (next != mode_) build(next);
            else refreshNotices();
        });
    }
    // Runs after a possible rebuild, so the list holds the new parts. Flushing them here brings
    // the page up to date in one go, instead of waiting for each part's own timer.
    for (auto* part : std::initializer_list<QObject*>{head_, stats_, respread_, grid_, panel_}) {
        if (!part) continue;
        if (auto* h = qobject_cast<TrackerHead*>(part)) h->flush();
        if (auto* s = qobject_cast<TrackerStats*>(part)) s->flush();
        if (auto* r = qobject_cast<TrackerRespreadNotice*>(part)) r->flush();
        if (auto* g = qobject_cast<TrackerPlanGrid*>(part)) g->flush();
        if (auto* p = qobject_cast<TrackerPanel*>(part)) p->flush();
    }
    if (sticky_) sticky_->refresh();
}

void TrackerPlanTab::build(const Mode& mode) {
    ++frames_;
    mode_ = mode;
    if (frame_) {
        // Built from the event loop, never from a handler of the old frame's.
        layout()->removeWidget(frame_);
        // Takes the head, stats, grid, panel and save bar with it. Nothing here resets their
        // pointers, so the null tests further on count on members that clear themselves, as a
        // QPointer does.
        delete frame_.data();
    }
    // The new frame has empty slots. Without clearing these texts refreshNotices() would find an
    // unchanged message and leave its slot empty.
    errorText_.clear();
    noticeText_.clear();
    noFactorsText_.clear();
    noStreamsText_.clear();
    auto* frame = new QWidget(this);
    frame_ = frame;
    // The skeleton frame has no head, slots or column, so the build ends early; refreshNotices()
    // returns at once while there is no column.
    if (mode.skeleton) {
        auto* v = new QVBoxLayout(frame);
        v->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("tracker.skeleton.scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(new TrackerSkeleton(width_));
        v->addWidget(scroll);
        layout()->addWidget(frame);
        return;
    }
    // The scroll view and its column, parents first.
    auto* scroll = trackerPageScroll(QStringLiteral("tracker.scroll"), frame);
    scroll_ = scroll;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("tracker.content"));
    auto* column = new QVBoxLayout(content);
    // Next to a docked panel the column keeps just 12 on its right, and the outer row carries the
    // page margin behind the panel.
    column->setContentsMargins(mode.margin, 16, mode.wide && mode.streams ? 12 : mode.margin, 24);
    column->setSpacing(14);
    column_ = column;
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    // The docked panel sits beside the scroll area, so it stays in place while the column scrolls.
    if (mode.wide && mode.streams) {
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(0, 0, mode.margin, 0);
        row->setSpacing(0);
        row->addWidget(scroll, 1);
        panel_ = new TrackerPanel(c_, true, true, frame);
        auto* side = new QVBoxLayout;
        side->setContentsMargins(0, 16, 0, 16);
        side->addWidget(panel_);
        row->addLayout(side);
    } else {
        auto* v = new QVBoxLayout(frame);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addWidget(scroll, 1);
        // Added below the scroll area and not in the column, so the bar stays in view at the foot
        // of the page.
        if (mode.sticky) {
            sticky_ = new TrackerStickySave(c_, frame);
            v->addWidget(sticky_);
        }
    }

    head_ = new TrackerHead(c_, true, width_, content);
    column->addWidget(head_);
    // The slots fix where messages appear in the column. Their names are the keys refreshNotices()
    // looks up, so the two must be changed together.
    column->addWidget(slot(QStringLiteral("tracker.error.slot")));
    column->addWidget(slot(QStringLiteral("tracker.notice.slot")));
    column->addWidget(slot(QStringLiteral("tracker.no_streams.slot")));
    if (mode.streams) {
        column->addWidget(slot(QStringLiteral("tracker.no_factors.slot")));
        stats_ = new TrackerStats(c_, content);
        column->addWidget(stats_);
        respread_ = new TrackerRespreadNotice(c_, content);
        column->addWidget(respread_);
        grid_ = new TrackerPlanGrid(c_, content);
        column->addWidget(grid_);
        if (!mode.wide) {
            // The third argument is false just when the frame has the sticky save bar; the docked
            // panel gets true, as a wide page has no such bar.
            panel_ = new TrackerPanel(c_, false, !mode.sticky, content);
            column->addWidget(panel_);
        }
    }
    column->addStretch(1);
    layout()->addWidget(frame);
    // Must come after the slots are in the column, because it finds them below the scroll area's
    // content.
    refreshNotices();
    // A part made anew joins the keyboard's order where the page shows it.
    connect(head_, &TrackerHead::rebuilt, this, &TrackerPlanTab::scheduleRetab);
    if (respread_) connect(respread_, &TrackerRespreadNotice::rebuilt, this, &TrackerPlanTab::scheduleRetab);
    if (grid_) {
        // These connections end with the part that sends them, so a rebuilt frame does not answer
        // twice.
        connect(grid_, &TrackerPlanGrid::rebuilt, this, &TrackerPlanTab::scheduleRetab);
        // A stream cell opens the cell editor, a target cell the target form.
        connect(grid_, &TrackerPlanGrid::cellTapped, this, [this](const CellKey& key) {
            if (grid_) openCellEditor(grid_, c_, key);
        });
        connect(grid_, &TrackerPlanGrid::targetTapped, this, [this](const QString& id) {
            if (grid_) openTargetEditor(grid_, c_, id);
        });
    }
    if (panel_) {
        connect(panel_, &TrackerPanel::rebuilt, this, &TrackerPlanTab::scheduleRetab);
        // The panel's tools open their forms.
        connect(panel_, &TrackerPanel::fillRequested, this, [this] { openFillDialog(this, c_); });
        connect(panel_, &TrackerPanel::spreadRequested, this, [this] { openSpreadDialog(this, c_); });
        connect(panel_, &TrackerPanel::copyRequested, this, [this] { openCopyDialog(this, c_); });
    }
    scheduleRetab();
}

void TrackerPlanTab::refreshNotices() {
    if (!column_) return;
    auto* content = scroll_ ? scroll_->widget() : nullptr;
    if (!content) return;
    // The search goes through all descendants by object name and gives null for a slot this frame
    // does not have.
    auto holder = [content](const char* key) { return content->findChild<QWidget*>(QString::fromLatin1(key)); };
    const QString error = c_.error().value_or(QString());
    // An unchanged text leaves the notice widget alone, so unrelated signals do not make it anew.
    if (error != errorText_) {
        errorText_ = error;
        fillSlot(holder("tracker.error.slot"), error_,
                 error.isEmpty() ? nullptr : [&] {
                     // Closing the notice just clears the controller's text. The widget is removed
                     // later through the queued flush, not inside its own callback.
                     auto* n = new GridNotice(error, [this] { c_.error = std::nullopt; });
                     n->setObjectName(QStringLiteral("tracker.error"));
                     return n;
                 }());
    }
    const QString notice = c_.notice().value_or(QString());
    if (notice != noticeText_) {
        noticeText_ = notice;
        fillSlot(holder("tracker.notice.slot"), notice_,
                 notice.isEmpty() ? nullptr : [&] {
                     auto* n = new GridNotice(notice, [this] { c_.notice = std::nullopt; });
                     n->setObjectName(QStringLiteral("tracker.notice"));
                     return n;
                 }());
    }
    QString noStreams;
    // A chosen site without streams and the lack of any site call for different advice, so the
    // site id picks the text. With streams present the text is empty and the slot closes.
    if (c_.materials().isEmpty()) {
        noStreams = c_.siteId() ? QStringLiteral("This site has no streams. Add them in Sites.")
                                : QStringLiteral("No site you can read. Ask an admin for site access.");
    }
    if (noStreams != noStreamsText_) {
        noStreamsText_ = noStreams;
        fillSlot(holder("tracker.no_streams.slot"), noStreams_,
                 noStreams.isEmpty() ? nullptr : [&]() -> QWidget* {
                     const AppThemeData& t = AppThemeContext::of(this);
                     auto* label = new QLabel(noStreams);
                     label->setTextFormat(Qt::PlainText);
                     label->setWordWrap(true);
                     AppTheme::styleText(label, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant);
                     auto* card = new PanelCard(label);
                     card->setObjectName(QStringLiteral("tracker.no_streams"));
                     return card;
                 }());
    }
    // This slot is made only in a frame with streams, hence the test for null.
    if (QWidget* h = holder("tracker.no_factors.slot")) {
        QString noFactors;
        if (!c_.factors()) {
            noFactors = QStringLiteral("No rate for %1: plan in %2, or set the month's factors in Sites.")
                            .arg(tracker_page::monthLabel(c_.month()),
                                 c_.coalInTonnes() ? QStringLiteral("BCM (coal in t)") : QStringLiteral("BCM"));
        }
        if (noFactors != noFactorsText_) {
            noFactorsText_ = noFactors;
            // The notice is made without a close action, unlike the error and notice ones: it goes
            // when the factors are there.
            fillSlot(h, noFactors_, noFactors.isEmpty() ? nullptr : [&] {
                auto* n = new GridNotice(noFactors);
                n->setObjectName(QStringLiteral("tracker.no_factors"));
                return n;
            }());
        }
    }
}

// Collects the column, then the docked panel, then the save bar, and links them in that order.
void TrackerPlanTab::retab() {
    retabPending_ = false;
    if (!frame_) return;
    QList<QWidget*> chain;
    QList<QWidget*> order;
    if (scroll_ && scroll_->widget()) collectFocus(scroll_->widget(), order);
    // A panel that is not docked lies inside the column and was collected with it; adding it again
    // would list its widgets twice.
    if (panel_ && mode_.wide) collectFocus(panel_, order);
    if (sticky_) collectFocus(sticky_, order);
    for (QWidget* w : order) {
        // Each widget is linked to the one before it: A, B, C gives the pairs A-B and B-C. With
        // fewer than two widgets nothing is linked.
        if (!chain.isEmpty()) QWidget::setTabOrder(chain.last(), w);
        chain << w;
    }
}

// ---- the page ------------------------------------------------------------------------------------------

TrackerView::TrackerView(TrackerController& controller, ShellController* shell, QWidget* parent)
    : QWidget(parent), c_(controller), shell_(shell) {
    setObjectName(QStringLiteral("tracker.page"));
    box_ = new QVBoxLayout(this);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(0);
    if (shell_) {
        shell_->trackerSection.watch(this, [this](TrackerSection s) {
            // The switch is queued because it may delete the section row whose click caused it.
            // The section is compared again when the timer runs: after quick changes to month and
            // then shifts, the month timer finds shifts and does nothing.
            QTimer::singleShot(0, this, [this, s] {
                if (section() == s) showSection(s);
            });
        });
    }
    showSection(section());
}

// Without a shell the page stays on the plan.
TrackerSection TrackerView::section() const { return shell_ ? shell_->trackerSection() : TrackerSection::plan; }

// Gives null while another section's body is shown, so callers have to test the result;
// monthView() works the same way.
TrackerPlanTab* TrackerView::planTab() const { return qobject_cast<TrackerPlanTab*>(body_.data()); }

TrackerMonth* TrackerView::monthView() const { return qobject_cast<TrackerMonth*>(body_.data()); }

void TrackerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (choiceRow_) {
        const int m = tracker_page::sideMargin(event->size().width());
        choiceRow_->layout()->setContentsMargins(m, 12, m, 4);
    }
}

void TrackerView::showSection(TrackerSection s) {
    // Showing the current section again keeps its body and state. The member has to start at a
    // value no section has, or the first call would show nothing.
    if (shownSection_ == int(s)) return;
    shownSection_ = int(s);
    if (choiceRow_) {
        box_->removeWidget(choiceRow_);
        // The segmented control lives inside this row and goes with it, so its pointer is set to
        // null by hand.
        delete choiceRow_.data();
        choice_ = nullptr;
    }
    if (body_) {
        box_->removeWidget(body_);
        delete body_.data();
    }
    // Just a starting width. TrackerPlanTab takes its real width from its first resize, and
    // resizeEvent() corrects the row's margins.
    const int w = width() > 0 ? width() : (window() ? window()->width() : 1440);
    // The plan has no section row; the row offers just Month and Shifts.
    if (s != TrackerSection::plan) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("tracker.section.row"));
        auto* h = new QHBoxLayout(row);
        const int m = tracker_page::sideMargin(w);
        h->setContentsMargins(m, 12, m, 4);
        choice_ = new AppSegmentedRow<TrackerSection>(
            {.options = {TrackerSection::month, TrackerSection::shifts},
             .selected = s,
             .labelOf = [](const TrackerSection& v) {
                 return v == TrackerSection::shifts ? QStringLiteral("Shifts") : QStringLiteral("Month");
             },
             .onChanged = [this](const TrackerSection& v) {
                 // The choice goes to the shell, and its watcher then calls showSection(), so the
                 // shell's value and the page stay in step.
                 if (shell_) shell_->showTracker(v);
             }});
        choice_->setObjectName(QStringLiteral("tracker.section"));
        choice_->setMaximumWidth(300);
        h->addWidget(choice_);
        h->addStretch(1);
        choiceRow_ = row;
        box_->addWidget(row);
    }
    QWidget* body = nullptr;
    if (s == TrackerSection::plan) {
        body = new TrackerPlanTab(c_, w);
    } else if (s == TrackerSection::month) {
        body = new TrackerMonth(c_, shell_, w);
    } else {
        // The shift administration, while its controller can be had (the
        // tracker's binding registers it).
        auto* holder = new QWidget;
        holder->setObjectName(QStringLiteral("tracker.body.shifts"));
        auto* v = new QVBoxLayout(holder);
        v->setContentsMargins(0, 0, 0, 0);
        // Stays null when the registry has no such controller, and the text below is shown in
        // place of the view.
        ShiftsController* shifts = nullptr;
        guard(QStringLiteral("tracker shifts"), [&] { shifts = c_.registry().tryFind<ShiftsController>(); });
        if (shifts) {
            // The controller may already have been started elsewhere, so it is initialised here
            // only if that has not happened.
            if (!shifts->initialised()) shifts->onInit();
            v->addWidget(new ShiftsView(*shifts, c_.registry().tryFind<AuthService>(), holder), 1);
        } else {
            const AppThemeData& t = AppThemeContext::of(this);
            const int m = tracker_page::sideMargin(w);
            v->setContentsMargins(m, 16, m, 16);
            auto* label = new QLabel(QStringLiteral("The site's shifts show here."));
            label->setTextFormat(Qt::PlainText);
            AppTheme::styleText(label, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant);
            v->addWidget(label);
            v->addStretch(1);
        }
        body = holder;
    }
    // planTab() and monthView() read this pointer, and the next showSection() deletes the widget
    // through it.
    body_ = body;
    box_->addWidget(body, 1);
}

}  // namespace qrd
