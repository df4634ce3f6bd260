/*
 * Runs the shift supervisor's board: fixed card frames whose inner slots are refilled as the
 * source changes. Construction makes just the body column; the first show runs firstShown(), which
 * settles the stops segment, starts the filter worker and calls build(). That makes the slots,
 * places them in the frame and then subscribes the show methods. Those read the source afresh and
 * pass their inputs to reuse_, so a piece is redone when its inputs differ. A PieceSlot owns the
 * piece on view and deletes the one before it. Tab order is chained by hand and mended when pieces
 * are made anew.
 */
#include "app/modules/dashboard/views/boards/shift_supervisor_board.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <cmath>

#include "app/components/cards/board_cell_scope.h"
#include "app/components/cards/card_tap.h"
#include "app/components/cards/card_text.h"
#include "app/components/cards/dash_card.h"
#include "app/components/cards/excavator_pace_card.h"
#include "app/components/cards/hourly_pace_chart.h"
#include "app/components/cards/line_limited_text.h"
#include "app/components/cards/stat_strip.h"
#include "app/components/cards/stat_tile.h"
#include "app/components/common/form_factor.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/components/forms/filter_controls.h"
#include "app/modules/dashboard/controllers/dashboard_scope_controller.h"
#include "app/modules/dashboard/views/board_frame.h"
#include "app/modules/dashboard/views/boards/board_keys.h"
#include "app/modules/dashboard/views/boards/shift_hour_card.h"
#include "app/modules/dashboard/views/boards/shift_fleet_card.h"
#include "app/modules/dashboard/views/boards/shift_pace_card.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_source.h"
#include "app/modules/dashboard/views/dashboard_filter_state.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace shift_supervisor_board {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a fleet is added. The empty string after it covers a value outside the enum.
QString labelOf(Fleet fleet) {
    switch (fleet) {
        case Fleet::excavators: return QStringLiteral("Excavators");
        case Fleet::trucks: return QStringLiteral("Trucks");
        case Fleet::dozers: return QStringLiteral("Dozers");
    }
    return {};
}

QString labelOf(Stops stops) {
    return stops == Stops::open ? QStringLiteral("Open") : QStringLiteral("This shift");
}

// Records the state that onWindow() compares with later. An ended shift is moved to "This shift";
// a live one returns nullopt, which leaves the segment as it stands.
std::optional<Stops> StopsFollow::onShow(bool live) {
    rememberedLive = live;
    if (!live) return Stops::thisShift;
    return std::nullopt;
}

// Answers only when live flips, so a segment picked by hand survives filter changes that stay on
// the same side. From live to ended gives thisShift, back again gives open, and a second call with
// the same value gives nullopt.
std::optional<Stops> StopsFollow::onWindow(bool live) {
    if (live == rememberedLive) return std::nullopt;
    rememberedLive = live;
    return live ? Stops::open : Stops::thisShift;
}

// Without margins or spacing the slot is exactly as large as its piece, and an empty slot adds
// nothing but what the layout around it adds.
PieceSlot::PieceSlot(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
}

// Takes ownership of `piece` and deletes the one before it. Putting the same pointer again is a
// no-op, which is what makes repeated calls with a reused piece cheap. Null empties the slot.
void PieceSlot::put(QWidget* piece) {
    if (piece == piece_) return;
    QWidget* old = piece_;
    piece_ = piece;
    if (piece) {
        // The layout shows it after the change that made it: pieces put in
        // one change are laid out together, not one layout pass each.
        column_->addWidget(piece);
        // In a hidden slot the piece is marked as shown right away, so it appears together with
        // the slot.
        if (!isVisible()) piece->show();
    }
    if (old) {
        // Dropped at once: the reuse cache, which holds it by a guarded
        // pointer, makes it again should its inputs come back.
        column_->removeWidget(old);
        delete old;
    }
}

}  // namespace shift_supervisor_board

namespace {

using shift_supervisor_board::labelOf;
using shift_supervisor_board::PieceSlot;

// Every piece looks again at each change of what it reads: at once, then
// after each change of any of them.
template <class First, class... Rest>
void observe(const QObject* context, const std::function<void()>& look, const Observable<First>& first,
             const Observable<Rest>&... rest) {
    // Only the first observable runs `look` at once; the others are watched for later changes.
    // Subscribing to each with an immediate call would build the piece once per observable at the
    // start. `context` ties the subscriptions to the board.
    first.subscribe(context, [look](const First&) { look(); }, QStringLiteral("shift supervisor board"));
    (rest.watch(context, [look](const Rest&) { look(); }, QStringLiteral("shift supervisor board")), ...);
}

// The order is the index that showTile() switches on and that watchPace() passes. Moving an entry
// means moving its case and its subscription as well.
const shift_pace::TileName* const kTiles[] = {&shift_pace::kShiftBcm, &shift_pace::kPlanToNow,
                                               &shift_pace::kVariance, &shift_pace::kAchievement,
                                               &shift_pace::kTarget,   &shift_pace::kProjected};

}  // namespace

// ---- the board's state ----

ShiftSupervisorBoard::ShiftSupervisorBoard(BoardContext context, QWidget* parent)
    : QWidget(parent),
      owned_(AggregateSupervisorSource::of(context.c)),
      source_(*owned_),
      scope_(&context.c),
      showLogsheet_(std::move(context.showLogsheetFor)),
      keysBefore_(std::move(context.keysBefore)),
      flags_(std::move(context.canOpen)) {
    // source_ refers to the object that owned_ holds, so owned_ must be initialised before it. No
    // card is made yet; that waits for the first show.
    body_ = board_kit::bodyColumn(this, QStringLiteral("dash.board.shiftSupervisor"));
}

ShiftSupervisorBoard::ShiftSupervisorBoard(ShiftSupervisorSource& source, OpenFlags::Source canOpen,
                                           ShowLogsheet showLogsheet, QWidget* parent)
    : QWidget(parent), source_(source), showLogsheet_(std::move(showLogsheet)), flags_(std::move(canOpen)) {
    // Here the caller owns the source and must keep it alive as long as the board. scope_ and
    // keysBefore_ are not set from arguments on this path.
    body_ = board_kit::bodyColumn(this, QStringLiteral("dash.board.shiftSupervisor"));
}

// The worker's callback captures this board, so it is dropped first, while the members it uses
// still exist.
ShiftSupervisorBoard::~ShiftSupervisorBoard() { filterWorker_.reset(); }

bool ShiftSupervisorBoard::isLive() const { return source_.isLive(); }

bool ShiftSupervisorBoard::loading() const { return source_.scopeLoading()(); }

// The one hour that the hour card, the fleet rows and the logsheet taps share. Taking it from here
// keeps them on the same hour when the window is not live.
Instant ShiftSupervisorBoard::boardHour() const {
    return board_kit::boardHour(source_.isLive(), source_.hourNow(), source_.window());
}

// A show event comes again each time the board returns to view, so built_ limits the building to
// the first.
void ShiftSupervisorBoard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!built_) firstShown();
}

// built_ is set before build(), because placeFrame() tests it. The stops segment is settled before
// the pieces are made, so they start on the right one.
void ShiftSupervisorBoard::firstShown() {
    built_ = true;
    c_ = scope_;
    if (const auto segment = follow_.onShow(isLive())) stopsSegment.set(*segment);
    filterWorker_ = std::make_unique<Workers>(Scheduler::system(), QStringLiteral("shift supervisor board"));
    // Follows later filter changes: a change of window may turn a live shift into an ended one,
    // and the stops segment has to go with it.
    filterWorker_->ever(source_.filter(), [this](const DashboardFilter&) { onWindow(); });
    build();
}

// onWindow() returns a value only when live has flipped, so most filter changes leave the segment
// alone. windowChecks_ counts the calls, flipped or not.
void ShiftSupervisorBoard::onWindow() {
    ++windowChecks_;
    if (const auto segment = follow_.onWindow(isLive())) stopsSegment.set(*segment);
}

// ---- the layout ----

void ShiftSupervisorBoard::build() {
    // The frame first, then the pieces inside it.
    makePace();
    makeHour();
    // The order in these lists is the order down the left and right columns, and placeFrame()
    // hands them to the split as they are.
    left_ = {makeExcavators(), makeHourByHour(), makeStreams()};
    right_ = {makeDown(), makeOwed(), makeDiesel()};
    placeFrame();
    // These slots' events pass through eventFilter(), which forwards layout requests and fits the
    // diesel strip. The filter goes in before the watchers, whose first fill already asks for new
    // sizes.
    for (QWidget* slot : {static_cast<QWidget*>(paceSlot_), static_cast<QWidget*>(hourSlot_),
                          static_cast<QWidget*>(hoursSlot_), static_cast<QWidget*>(excavatorsSlot_),
                          static_cast<QWidget*>(downSlot_), static_cast<QWidget*>(dieselSlot_)})
        slot->installEventFilter(this);
    // The watchers come after the slots and the frame, because observe() runs each show method at
    // once and those write straight into the slots. The keys are chained last, when the first
    // pieces are in place.
    watchPace();
    watchHour();
    watchExcavators();
    watchHourByHour();
    watchRight();
    chainKeys();
}

// Hooks the board behind whatever stands before it in the tab order. Without a keysBefore_ the
// order is left as it is.
void ShiftSupervisorBoard::chainKeys() {
    if (keysBefore_) board_kit::chainAfter(keysBefore_(), this);
}

void ShiftSupervisorBoard::placeFrame() {
    const double gap = BoardSpacing::of(Breakpoints::of(this)).gap;
    // The frame depends on the gap alone, so a resize that keeps the gap changes nothing. row_ is
    // tested too, since the first call has no frame whatever the gap.
    if (gap == gap_ && row_) return;
    gap_ = gap;
    // The cards move into the new frame; the old one goes empty.
    auto* row = new BoardRow({{paceSlot_, 7, 6}, {hourSlot_, 5, 6}}, gap, 1, /*equalHeights*/ true, this);
    row->setObjectName(QStringLiteral("dash.ss.firstRow"));
    auto* split = new BoardSplit(left_, right_, gap, 7, this);
    split->setObjectName(QStringLiteral("dash.ss.split"));
    while (body_->count() > 0) delete body_->takeAt(0);
    // Emptying body_ freed just the layout items, the spacer among them, and not the widgets, so
    // the old frame is deleted here. This must come after the new row and split took the cards
    // over, or the cards would go with it.
    delete row_;
    delete split_;
    // Qt hides a widget when it gets a new parent, so the moved cards have to be shown again.
    for (QWidget* card : QList<QWidget*>{paceSlot_, hourSlot_} + left_ + right_) card->show();
    row_ = row;
    split_ = split;
    body_->addWidget(row_);
    // The gap between the first row and the split is a fixed spacer of whole pixels; a gap of 12.5
    // becomes 13.
    rowGap_ = new QSpacerItem(0, int(std::round(gap)), QSizePolicy::Minimum, QSizePolicy::Fixed);
    body_->addItem(rowGap_);
    body_->addWidget(split_);
    // The keyboard's path: the two cards, the fleet card, then the chart's columns.
    QWidget::setTabOrder(paceStop_, hourStop_);
    // Moving the cards to new parents upsets the tab order, so a new frame chains it again from
    // the hour card through the fleet card to the right column.
    chainFleet();
    // build() chains the keys once at its end; a frame placed later by a resize has to do it here.
    if (built_ && tiles_) chainKeys();
    chainRight();
}

// Called again after chart or fleet pieces are made anew, because the stop it starts from may have
// been deleted with them. It does nothing until the slots exist.
void ShiftSupervisorBoard::chainRight() {
    if (!downSlot_ || !hoursSlot_) return;
    // Left to right: the right column follows the chart's columns (or the
    // fleet card's last control while the chart has none).
    QWidget* before = board_kit::lastStopIn(hoursSlot_);
    // Falls back step by step: the chart's last column, the fleet card's last control, and in the
    // end the hour card's own stop.
    if (!before) before = board_kit::lastStopIn(excavatorsSlot_);
    if (!before) before = hourStop_;
    for (QWidget* part : {static_cast<QWidget*>(downSlot_), static_cast<QWidget*>(owedSlot_),
                          static_cast<QWidget*>(dieselSlot_)}) {
        if (!before || !part) break;
        board_kit::chainAfter(before, part);
        // A card without a stop leaves `before` where it was, so the next card still follows the
        // last real stop.
        if (QWidget* last = board_kit::lastStopIn(part)) before = last;
    }
}

// Watches the slots without holding anything back: after its own work the event goes on to the
// base class and to the slot.
bool ShiftSupervisorBoard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == dieselSlot_ && (event->type() == QEvent::Resize || event->type() == BoardCellScope::widthEvent()))
        fitDieselStrip();
    // A card asked for another size: its slot, which lays its card out by
    // hand, passes the request on to the frame.
    if (event->type() == QEvent::LayoutRequest &&
        (watched == paceSlot_ || watched == hourSlot_ || watched == hoursSlot_ || watched == excavatorsSlot_ ||
         watched == downSlot_))
        static_cast<QWidget*>(watched)->updateGeometry();
    return QWidget::eventFilter(watched, event);
}

// The two tests are separate, because the gap and the form factor need not change together.
// placeFrame() runs for a new gap, showFleet() for a new form.
void ShiftSupervisorBoard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (built_ && BoardSpacing::of(Breakpoints::of(this)).gap != gap_) placeFrame();
    // A phone stacks the fleet rows.
    if (built_ && fleetForm_ && Breakpoints::of(this) != *fleetForm_) showFleet();
}

// ---- "Shift pace" ----

QWidget* ShiftSupervisorBoard::makePace() {
    // Called for its side effects: the members set inside are what the other methods use. With
    // empty inputs the card is made once, and later figures change just what is in its slots.
    reuse_.get(QStringLiteral("pace.card"), ReuseInputs(), [this]() -> QWidget* {
        QList<QWidget*> cells;
        tileSlots_.clear();
        tileSkeletons_.clear();
        for (const auto* name : kTiles) {
            auto* slot = new PieceSlot(name->key + QStringLiteral(".slot"));
            tileSlots_ << slot;
            // An empty guarded pointer keeps the list level with tileSlots_, so showTile() can
            // index both with the same number.
            tileSkeletons_ << QPointer<QWidget>();
            cells << slot;
        }
        tiles_ = new StatStrip(cells, 140, 32);
        tiles_->setObjectName(QStringLiteral("dash.ss.pace.tiles"));
        gaugeSlot_ = new PieceSlot(QStringLiteral("dash.ss.pace.gauge.slot"));
        sublineSlot_ = new PieceSlot(QStringLiteral("dash.ss.pace.subline.slot"));
        paceCard_ = new DashCard({.title = QStringLiteral("Shift pace"),
                                  .children = {tiles_, gaugeSlot_},
                                  .footer = sublineSlot_,
                                  .key = QStringLiteral("dash.ss.pace")});
        // CardFocus wraps the card as one stop for the keyboard. This wrapper, not the card, goes
        // into the slot and the tab chain.
        paceStop_ = new CardFocus(paceCard_, QStringLiteral("Shift pace"));
        paceSlot_ = new SkeletonSlot(QStringLiteral("dash.ss.pace"), paceStop_, loading(), this);
        paceSlot_->setObjectName(QStringLiteral("dash.ss.pace.slot"));
        return paceSlot_;
    });
    return paceSlot_;
}

// A piece subscribes to what its figures depend on and no more. The BCM and Target tiles leave out
// the hour, while the projection follows nowRx() because it moves with the clock. A show method
// that starts to read something new needs its observable added here, or it goes stale.
void ShiftSupervisorBoard::watchPace() {
    const auto& s = source_;
    observe(this, [this] { paceSlot_->setLoading(loading()); }, s.scopeLoading());
    observe(this, [this] { showStanding(); }, s.scopeLoading(), s.revision(), s.filter(), s.hourNowRx());
    // Shift BCM, Plan to now, Variance, Achievement, Target, Projected.
    observe(this, [this] { showTile(0); }, s.scopeLoading(), s.revision(), s.filter());
    observe(this, [this] { showTile(1); }, s.scopeLoading(), s.revision(), s.filter(), s.hourNowRx());
    observe(this, [this] { showTile(2); }, s.scopeLoading(), s.revision(), s.filter(), s.hourNowRx());
    observe(this, [this] { showTile(3); }, s.scopeLoading(), s.revision(), s.filter(), s.hourNowRx());
    observe(this, [this] { showTile(4); }, s.scopeLoading(), s.revision(), s.filter());
    observe(this, [this] { showTile(5); }, s.scopeLoading(), s.revision(), s.filter(), s.nowRx());
    observe(this, [this] { showGauge(); }, s.scopeLoading(), s.revision(), s.filter(), s.hourNowRx());
    observe(this, [this] { showSubline(); }, s.scopeLoading(), s.revision(), s.filter());
}

// Fills one tile slot, with the loading form or with a tile made from the source's figures at this
// moment.
void ShiftSupervisorBoard::showTile(int index) {
    PieceSlot* slot = tileSlots_[index];
    const shift_pace::TileName& name = *kTiles[index];
    if (loading()) {
        // When a figure replaces the skeleton, put() deletes it and the guarded pointer turns
        // null, so the next loading spell makes a new one.
        if (!tileSkeletons_[index]) tileSkeletons_[index] = shift_pace::cellSkeleton(name.label, slot);
        slot->put(tileSkeletons_[index]);
        return;
    }
    const auto& s = source_;
    // The cached tile is reused while `inputs` are equal, and face() is worked out only when a
    // tile is made. So whatever a face reads has to be among its inputs, or the tile keeps an old
    // value.
    const auto made = [&](const QString& key, const ReuseInputs& inputs, const std::function<shift_pace::TileFace()>& face) {
        slot->put(reuse_.get(key, inputs, [&] { return shift_pace::tile(name, face(), slot); }));
    };
    switch (index) {
        case 0: {
            const bool started = s.started();
            const double actual = s.actualBcm();
            const auto gain = s.rolloverGain();
            made(QStringLiteral("bcm"), ReuseInputs::of(started, actual, gain),
                 [&] { return shift_pace::bcmTile(started, actual, gain); });
            return;
        }
        case 1: {
            const auto planToNow = s.planToNow();
            const PlanSource source = s.planSource();
            made(QStringLiteral("planToNow"), ReuseInputs::of(planToNow, source),
                 [&] { return shift_pace::planToNowTile(planToNow, source); });
            return;
        }
        case 2:
        case 3: {
            const Achievement a = s.achievement();
            const bool section = s.sectionChosen();
            // One Achievement feeds both tiles, but each lists just the fields it shows. A new
            // percent with the same variance leaves the variance tile alone.
            if (index == 2)
                made(QStringLiteral("variance"), ReuseInputs::of(a.variance, a.plan, a.live, section),
                     [&] { return shift_pace::varianceTile(a, section); });
            else
                made(QStringLiteral("achievement"), ReuseInputs::of(a.percent, a.standing, a.live, section),
                     [&] { return shift_pace::achievementTile(a, section); });
            return;
        }
        case 4: {
            const auto target = s.target();
            const PlanSource source = s.planSource();
            const ShiftWindow window = s.window();
            // The footer is worked out first and passed as an input itself, so the plan, month and
            // night facts behind it matter only through the words they give.
            const auto footer = shift_pace::targetFooter(target, s.planFiled(), s.hasMonthFactors(),
                                                         window.start.date().month(),
                                                         window.kind == ShiftKind::night, s.remaining());
            made(QStringLiteral("target"), ReuseInputs::of(target, source, footer),
                 [&] { return shift_pace::targetTile(target, source, footer); });
            return;
        }
        default: {
            const bool live = s.isLive();
            const double actual = s.actualBcm();
            const auto shown = shift_pace::projectionShown(live, actual, s.projectedShiftEnd());
            // Passes actual > 0 and not the amount: projectedTile() asks no more than that of it,
            // so a new load remakes the tile only if the projection moves too.
            made(QStringLiteral("projected"), ReuseInputs::of(live, actual > 0, shown),
                 [&] { return shift_pace::projectedTile(live, actual, shown); });
            return;
        }
    }
}

void ShiftSupervisorBoard::showStanding() {
    CardHeader* header = paceCard_->header();
    if (loading()) {
        // The chip sits in the card's header and not in a PieceSlot, so setTrailing() does the
        // swap here.
        if (!standingSkeleton_) standingSkeleton_ = shift_pace::standingChipSkeleton();
        header->setTrailing(standingSkeleton_);
        return;
    }
    const auto target = source_.target();
    // A target of 0 counts as none, the same rule as in paceGauge(), so the chip and the gauge
    // agree.
    const bool hasTarget = target && *target > 0;
    const bool section = source_.sectionChosen();
    // A chosen section has no judged standing, so the chip says "not judged", or "no target" when
    // there is none, instead of showing the whole shift's standing.
    const PlanStanding standing = section ? PlanStanding::none : source_.achievement().standing;
    header->setTrailing(reuse_.get(QStringLiteral("standing"), ReuseInputs::of(hasTarget, standing, section), [&] {
        return shift_pace::standingChipWidget(shift_pace::standingChip(hasTarget, standing), header);
    }));
}

void ShiftSupervisorBoard::showGauge() {
    if (loading()) {
        const auto target = source_.target();
        // The gauge's room is held during loading only if a target is known already. Without one
        // the slot is emptied, since the loaded form would have no height either.
        if (target && *target > 0) {
            if (!gaugeSkeleton_) gaugeSkeleton_ = shift_pace::paceGaugeSkeleton(gaugeSlot_);
            gaugeSlot_->put(gaugeSkeleton_);
        } else {
            gaugeSlot_->put(nullptr);
        }
        return;
    }
    const double actual = source_.actualBcm();
    const auto planToNow = source_.planToNow();
    const auto target = source_.target();
    // The gauge is a function of these three figures, so an hour tick that leaves them alone keeps
    // the gauge on view.
    gaugeSlot_->put(reuse_.get(QStringLiteral("gauge"), ReuseInputs::of(actual, planToNow, target),
                               [&] { return shift_pace::paceGauge(actual, planToNow, target, gaugeSlot_); }));
}

void ShiftSupervisorBoard::showSubline() {
    if (loading()) {
        if (!sublineSkeleton_)
            sublineSkeleton_ = shift_hour::smallLineSkeleton(0.7, QStringLiteral("dash.ss.pace.subline.sk"), sublineSlot_);
        sublineSlot_->put(sublineSkeleton_);
        return;
    }
    const QString text =
        shift_pace::subline(source_.started(), source_.coalBcm(), source_.wasteBcm(), source_.loads());
    // The line is kept and given new text instead of being remade. A loading spell puts the
    // skeleton in its place and so deletes it, and the null test then builds and styles it anew.
    auto* line = static_cast<LineLimitedText*>(subline_.data());
    if (!line) {
        line = new LineLimitedText(text, 2, sublineSlot_);
        line->setObjectName(QStringLiteral("dash.ss.pace.subline"));
        const auto& t = AppThemeContext::of(sublineSlot_);
        AppTheme::styleText(line, t.text.caption, t.scheme.onSurfaceVariant);
        subline_ = line;
    }
    line->setText(text);
    sublineSlot_->put(line);
}

// ---- "This hour" ----

QWidget* ShiftSupervisorBoard::makeHour() {
    // As with the pace card, the frame is made once and its members are filled in here. Title and
    // span stay empty until showHourTexts() writes them, which the first watch in watchHour() does
    // at once.
    reuse_.get(QStringLiteral("hour.card"), ReuseInputs(), [this]() -> QWidget* {
        const auto& t = AppThemeContext::of(this);
        auto* title = new QLabel;
        title->setObjectName(QStringLiteral("dash.ss.hour.title"));
        title->setTextFormat(Qt::PlainText);
        AppTheme::styleText(title, t.textTheme.titleMedium, t.textTheme.titleMedium.color.value_or(t.scheme.onSurface));
        hourTitle_ = title;
        auto* span = new QLabel;
        span->setObjectName(QStringLiteral("dash.ss.hour.span"));
        span->setTextFormat(Qt::PlainText);
        AppTheme::styleText(span, t.text.caption, t.scheme.onSurfaceVariant);
        hourSpan_ = span;
        figureSlot_ = new PieceSlot(QStringLiteral("dash.ss.hour.figure.slot"));
        proRataSlot_ = new PieceSlot(QStringLiteral("dash.ss.hour.proRata.slot"));
        fleetSlot_ = new PieceSlot(QStringLiteral("dash.ss.hour.fleet.slot"));
        hourCard_ = new DashCard({.title = QStringLiteral("This hour"),
                                  .titleLine = hourTitle_,
                                  .trailing = hourSpan_,
                                  .children = {figureSlot_, proRataSlot_},
                                  .footer = fleetSlot_,
                                  .key = QStringLiteral("dash.ss.hour")});
        hourStop_ = new CardFocus(hourCard_, QStringLiteral("This hour"));
        hourSlot_ = new SkeletonSlot(QStringLiteral("dash.ss.hour"), hourStop_, loading(), this);
        hourSlot_->setObjectName(QStringLiteral("dash.ss.hour.slot"));
        return hourSlot_;
    });
    return hourSlot_;
}

// Title and span follow just the filter and the hour, so they are right even while figures load.
// The pro rata line also follows the quarter, as its "by now" share grows within the hour; the
// fleet line also follows hourYoungRx().
void ShiftSupervisorBoard::watchHour() {
    const auto& s = source_;
    observe(this, [this] { hourSlot_->setLoading(loading()); }, s.scopeLoading());
    observe(this, [this] { showHourTexts(); }, s.filter(), s.hourNowRx());
    observe(this, [this] { showHourFigure(); }, s.scopeLoading(), s.revision(), s.filter(), s.hourNowRx());
    observe(this, [this] { showProRata(); }, s.scopeLoading(), s.revision(), s.filter(), s.hourNowRx(),
            s.quarterNowRx());
    observe(this, [this] { showHourFleet(); }, s.scopeLoading(), s.revision(), s.filter(), s.hourNowRx(),
            s.hourYoungRx());
}

void ShiftSupervisorBoard::showHourTexts() {
    const QString title = shift_hour::title(isLive());
    const QString span = shift_hour::span(boardHour());
    auto* titleLabel = static_cast<QLabel*>(hourTitle_);
    auto* spanLabel = static_cast<QLabel*>(hourSpan_);
    // Compared first, so a change of filter that keeps the hour does not set off a new layout.
    if (titleLabel->text() != title) titleLabel->setText(title);
    if (spanLabel->text() != span) {
        spanLabel->setText(span);
        // A span of another width needs another split of the header line between title and
        // trailing.
        hourCard_->header()->updateGeometry();
    }
    // The focus stop reads out the same title and hour that the card shows, so it has to change
    // with them.
    hourStop_->setAccessibleName(title + QStringLiteral(", ") + span);
}

void ShiftSupervisorBoard::showHourFigure() {
    if (loading()) {
        if (!figureSkeleton_) figureSkeleton_ = shift_hour::figureSkeleton(figureSlot_);
        figureSlot_->put(figureSkeleton_);
        return;
    }
    const Instant hour = boardHour();
    // Figure, loads and kind words are read for the same hour, and that hour is among the inputs
    // too, so two hours with equal figures still count as different pieces.
    const double bcm = source_.bcmAt(hour);
    const qint64 loads = source_.loadsAt(hour);
    const bool started = source_.started();
    const std::optional<QString> words = hourKindWords(source_.bcmByKindAt(hour));
    figureSlot_->put(reuse_.get(QStringLiteral("hourFigure"), ReuseInputs::of(hour, bcm, loads, started, words), [&] {
        // Before the shift has started the BCM and the words go in as nullopt, so a shift with no
        // captures is not shown as an hour of 0 BCM.
        return new HourFigure({.bcm = started ? std::optional(bcm) : std::nullopt,
                               .loads = loads,
                               .kindWords = started ? words : std::nullopt},
                              figureSlot_);
    }));
}

void ShiftSupervisorBoard::showProRata() {
    // Read before the loading test because both branches need it. While loading, an hourly target
    // decides whether a skeleton holds the room or the slot is emptied.
    const auto hourTarget = source_.hourlyTarget();
    if (loading()) {
        if (!hourTarget) {
            proRataSlot_->put(nullptr);
            return;
        }
        if (!proRataSkeleton_) proRataSkeleton_ = shift_hour::proRataSkeleton(proRataSlot_);
        proRataSlot_->put(proRataSkeleton_);
        return;
    }
    const bool live = isLive();
    const double bcm = source_.bcmAt(boardHour());
    // byNow is passed as a finished input, so the passing clock remakes the piece only when the
    // share itself changes.
    const auto byNow = shift_hour::byNow(live, hourTarget, source_.now());
    const bool noTarget = !source_.target();
    proRataSlot_->put(reuse_.get(QStringLiteral("proRata"), ReuseInputs::of(live, hourTarget, bcm, byNow, noTarget),
                                 [&] {
                                     return new ProRata({.bcm = bcm,
                                                         .byNow = byNow,
                                                         .hourTarget = hourTarget,
                                                         .live = live,
                                                         .noTarget = noTarget},
                                                        proRataSlot_);
                                 }));
}

// The counts become two lines of text first, and the texts are the inputs: a count that does not
// alter the words leaves the footer as it is. The text style is an input as well, so a new style
// makes a new footer.
void ShiftSupervisorBoard::showHourFleet() {
    if (loading()) {
        if (!fleetSkeleton_)
            fleetSkeleton_ = shift_hour::smallLineSkeleton(0.8, QStringLiteral("dash.ss.hour.fleet.sk"), fleetSlot_);
        fleetSlot_->put(fleetSkeleton_);
        return;
    }
    const bool live = isLive();
    const QMap<MachineBucket, FleetCount> counts = source_.fleetCounts();
    const QString line = shift_hour::fleetLine(counts, source_.pushesOpen(), live);
    const std::optional<QString> second = shift_hour::fleetSecondLine(counts, live);
    const TextStyle& style = AppThemeContext::of(fleetSlot_).text.caption;
    fleetSlot_->put(reuse_.get(QStringLiteral("hourFleet"), ReuseInputs::of(line, second, style),
                               [&] { return shift_hour::fleetFooter(line, second, fleetSlot_); }));
}

// ---- "Hour by hour" ----

QWidget* ShiftSupervisorBoard::makeHourByHour() {
    // The chart piece sits in its own slot inside the skeleton slot, so the loading chart and the
    // real one can change places while the outer card stays put.
    chartSlot_ = new PieceSlot(QStringLiteral("dash.ss.hours.piece"));
    hoursSlot_ = new SkeletonSlot(QStringLiteral("dash.ss.hours"), chartSlot_, loading(), this);
    hoursSlot_->setObjectName(QStringLiteral("dash.ss.hours"));
    return hoursSlot_;
}

void ShiftSupervisorBoard::watchHourByHour() {
    const auto& s = source_;
    observe(this, [this] { showHourByHour(); }, s.scopeLoading(), s.revision(), s.filter(), s.hourNowRx());
}

// Null while the slot is empty or holds a piece that is not an HourlyPaceChart, so a caller has to
// test it.
HourlyPaceChart* ShiftSupervisorBoard::chart() const {
    return chartSlot_ ? qobject_cast<HourlyPaceChart*>(chartSlot_->piece()) : nullptr;
}

void ShiftSupervisorBoard::showHourByHour() {
    if (loading()) {
        hoursSlot_->setLoading(true);
        chartSlot_->put(reuse_.get(QStringLiteral("chart.sk"), ReuseInputs(), [this] {
            auto* skeleton = new HourlyPaceChartSkeleton({.title = QStringLiteral("Hour by hour"),
                                                          .subtitle = QStringLiteral("BCM per hour"),
                                                          .bars = 12,
                                                          .chartHeight = 190},
                                                         chartSlot_);
            skeleton->setObjectName(QStringLiteral("dash.ss.chart"));
            return skeleton;
        }));
        return;
    }
    // Remembered so that the end of this method can tell whether a new chart was made or the old
    // one was kept.
    const int made = reuse_.makes();
    const QList<HourSummary> summaries = source_.hourSummaries();
    const std::optional<QString> code = source_.siteCode();
    // A tap needs a site code, the right to open the logsheet and a callback. Lacking one, `tap`
    // stays empty and the bars get no handler.
    const bool mayOpen = code.has_value() && openLogsheet() && bool(showLogsheet_);
    const PlanSource plan = source_.planSource();
    const QList<HourPoint>& points = points_.of(summaries);
    const auto options = [&] {
        std::function<void(int)> tap;
        if (mayOpen)
            tap = [this, summaries, site = *code](int index) { openHour(summaries, site, index); };
        return shift_hour::chartOptions(points, plan, std::move(tap));
    };
    // The inputs leave out the handler, which cannot be compared, and name what it depends on
    // instead. If they differ, the second function tries to give the held chart its new options,
    // which keeps the widget and its place in the tab order.
    QWidget* piece = reuse_.get(
        QStringLiteral("chart"), ReuseInputs::of(code, mayOpen, plan, points.size(), points),
        [&]() -> QWidget* {
            auto* chart = new HourlyPaceChart(options(), chartSlot_);
            chart->setObjectName(QStringLiteral("dash.ss.chart"));
            barKeys_ = new ChartBarKeys(chart, chart->options().onBarTap);
            return chart;
        },
        [&](QWidget* held) {
            auto* chart = qobject_cast<HourlyPaceChart*>(held);
            // A held widget of another type cannot take chart options; false reports that it could
            // not be updated.
            if (!chart) return false;
            chart->setOptions(options());
            // The keyboard must get the new handler along with the bars. The old one captured the
            // former summaries and would open their hours.
            if (barKeys_) barKeys_->setOnKey(chart->options().onBarTap);
            return true;
        });
    chartSlot_->put(piece);
    hoursSlot_->setLoading(false);
    // The bars' stops follow the fleet card's last control, or the hour card while the fleet has
    // none.
    if (barKeys_) {
        QWidget* fleetLast = board_kit::lastStopIn(excavatorsSlot_);
        barKeys_->sync(fleetLast ? fleetLast : hourStop_);
    }
    // A chart made anew has new keys: the right column follows them.
    if (reuse_.makes() != made) chainRight();
}

// `index` counts bars and is looked up in the summaries captured with the tap, so it means the
// hour that was drawn even if the source has moved on. An index outside the list is ignored.
void ShiftSupervisorBoard::openHour(const QList<HourSummary>& summaries, const QString& siteCode, int index) {
    if (index < 0 || index >= summaries.size() || !showLogsheet_) return;
    showLogsheet_(summaries[index].hour.toLocal().toQDateTime(), siteCode);
}

// ---- the fleet card ----

QWidget* ShiftSupervisorBoard::makeExcavators() {
    // Made with no section: the footer follows the filter in place.
    reuse_.get(QStringLiteral("excavators.card"), ReuseInputs::of(false), [this]() -> QWidget* {
    const auto& t = AppThemeContext::of(this);
    auto* title = new QLabel(labelOf(fleetSegment()));
    title->setObjectName(QStringLiteral("dash.ss.fleet.title"));
    title->setTextFormat(Qt::PlainText);
    AppTheme::styleText(title, t.textTheme.titleMedium, t.textTheme.titleMedium.color.value_or(t.scheme.onSurface));
    fleetTitle_ = title;
    // A pick only writes fleetSegment. The watch on it then runs showFleet(), so a pick by hand
    // and a change from code take the same path.
    auto* segments = new AppSegmentedRow<Fleet>({.options = {Fleet::excavators, Fleet::trucks, Fleet::dozers},
                                                 .selected = fleetSegment(),
                                                 .labelOf = [](const Fleet& f) { return labelOf(f); },
                                                 .onChanged = [this](const Fleet& f) { fleetSegment.set(f); }});
    segments->setObjectName(QStringLiteral("dash.ss.fleet"));
    fleetSegments_ = segments;
    QWidget* box = board_kit::widthBox(segments, 240, QStringLiteral("dash.ss.fleet.box"));
    fleetBody_ = new PieceSlot(QStringLiteral("dash.ss.fleet.body"));
    fleetFooter_ = new PieceSlot(QStringLiteral("dash.ss.fleet.footer"));
    fleetCard_ = new DashCard({.title = labelOf(Fleet::excavators),
                               .titleLine = fleetTitle_,
                               .trailing = box,
                               .children = {fleetBody_},
                               .footer = fleetFooter_,
                               .key = QStringLiteral("dash.ss.excavators")});
    // The fleet card goes into its slot without a CardFocus around it: its segments and rows are
    // stops of their own.
    excavatorsSlot_ = new SkeletonSlot(QStringLiteral("dash.ss.excavators"), fleetCard_, loading(), this);
    excavatorsSlot_->setObjectName(QStringLiteral("dash.ss.excavators.slot"));
    return excavatorsSlot_;
    });
    return excavatorsSlot_;
}

// Two subscriptions split the work. The card's loading state and section footer follow the slow
// changes, while the list also follows the segment, the hour, the quarter, the young hour and the
// pending reference data.
void ShiftSupervisorBoard::watchExcavators() {
    const auto& s = source_;
    observe(this, [this] { showFleetCard(); }, s.scopeLoading(), s.revision(), s.filter());
    observe(this, [this] { showFleet(); }, fleetSegment, s.scopeLoading(), s.revision(), s.filter(), s.hourNowRx(),
            s.quarterNowRx(), s.hourYoungRx(), s.referencePending());
}

void ShiftSupervisorBoard::showFleetCard() {
    excavatorsSlot_->setLoading(loading());
    // The cache entry is the one makeExcavators() made with `false`, so a first call without a
    // section finds equal inputs and has nothing to do.
    const bool section = source_.sectionChosen();
    // The frame is made once; a section's footer comes and goes in it.
    reuse_.get(
        QStringLiteral("excavators.card"), ReuseInputs::of(section), [this] { return excavatorsSlot_; },
        [this, section](QWidget*) {
            // The footer is swapped inside the standing card, so choosing a section does not
            // rebuild the list or lose the focus.
            if (!section) {
                fleetFooter_->put(nullptr);
                return true;
            }
            const auto& t = AppThemeContext::of(fleetFooter_);
            auto* note = cardText(QStringLiteral("hours are the whole shift"), t.text.caption, t.scheme.onSurfaceVariant);
            note->setObjectName(QStringLiteral("dash.ss.fleet.hoursNote"));
            fleetFooter_->put(note);
            return true;
        });
}

void ShiftSupervisorBoard::showFleet() {
    const Fleet segment = fleetSegment();
    auto* title = static_cast<QLabel*>(fleetTitle_);
    if (title->text() != labelOf(segment)) title->setText(labelOf(segment));
    // The index is compared with the enum's value, so the options in makeExcavators() have to be
    // listed in the enum's order. The test also keeps a pick by hand from being set a second time.
    if (fleetSegments_->selectedIndex() != int(segment))
        static_cast<AppSegmentedRow<Fleet>*>(fleetSegments_)->setSelected(segment);
    const FormFactor form = Breakpoints::of(this);
    // Remembered for resizeEvent(), which calls this method again once the form factor is no
    // longer the one drawn here.
    fleetForm_ = form;
    const int made = reuse_.makes();
    if (loading()) {
        const bool excavators = segment == Fleet::excavators;
        const bool mobile = form == FormFactor::mobile;
        // The excavator skeleton has one key for both forms, while trucks and dozers share a
        // skeleton that differs on a phone.
        const QString key = excavators ? QStringLiteral("excavators.sk")
                                       : mobile ? QStringLiteral("fleet.sk.mobile") : QStringLiteral("fleet.sk");
        fleetBody_->put(reuse_.get(key, ReuseInputs(), [&] { return shift_fleet::skeleton(excavators, mobile, this, fleetBody_); }));
        // Putting the skeleton deleted the list, so the segment it was made for is forgotten and
        // the next load builds a new one.
        listFor_.reset();
    } else {
        // One list column serves one segment, as its spacing is set when it is made: 10 between
        // excavator cards, 8 between the rows of trucks and dozers.
        if (!fleetList_ || listFor_ != segment) {
            auto* list = new PieceColumn(QStringLiteral("dash.ss.fleet.list"), segment == Fleet::excavators ? 10 : 8,
                                         fleetBody_);
            fleetBody_->put(list);
            fleetList_ = list;
            listFor_ = segment;
        }
        if (segment == Fleet::excavators) showExcavatorCards();
        else showFleetRows(segment);
    }
    // New pieces bring new stops, so the chain is laid again from the fleet card on. Pieces that
    // were only updated keep theirs, and the costlier chaining is skipped; a negative fleetMakes_
    // forces it on the first pass.
    if (reuse_.makes() != made || fleetMakes_ < 0) {
        chainFleet();
        chainRight();
    }
    fleetMakes_ = reuse_.makes();
}

// The shared target of the fleet taps. The callback takes local time as a QDateTime, so the
// Instant is converted here.
void ShiftSupervisorBoard::openSheetAt(const Instant& hour, const QString& siteCode) {
    if (showLogsheet_) showLogsheet_(hour.toLocal().toQDateTime(), siteCode);
}

void ShiftSupervisorBoard::showExcavatorCards() {
    const ShiftSupervisorSource& s = source_;
    const QStringList excavators = s.excavatorsOnSheet();
    const std::optional<QString> code = s.siteCode();
    const bool mayOpen = code.has_value() && openLogsheet() && bool(showLogsheet_);
    const Instant hour = boardHour();
    // Makes a new handler holding a copy of site and hour, so a tap opens the hour that was on
    // view when it was set. An empty function stands for "may not open".
    const auto tapAt = [this, mayOpen, code, hour]() -> std::function<void()> {
        if (!mayOpen) return {};
        return [this, site = *code, hour] { openSheetAt(hour, site); };
    };
    if (excavators.isEmpty()) {
        // The empty line has a tap too, so right, site and hour are inputs: a new hour must not
        // leave a handler for the old one.
        fleetList_->setPieces({reuse_.get(QStringLiteral("excavators.empty"), ReuseInputs::of(mayOpen, code, hour), [&] {
            auto* line = new CardEmptyLine({.text = shift_fleet::noExcavatorText(mayOpen),
                                            .tone = CardEmptyTone::quiet,
                                            .onTap = tapAt(),
                                            .key = QStringLiteral("dash.ss.excavators.empty")});
            return line;
        })});
        return;
    }
    const bool live = s.isLive();
    // The facts common to all the cards are read once before the loop, so the cards are judged by
    // the same hour, target and plan. A young hour counts only on a live shift.
    shift_fleet::PaceScope scope{.machines = s.machineById(),
                                 .counted = s.excavatorsCounted(),
                                 .hour = hour,
                                 .hourNow = s.hourNow(),
                                 .target = s.target(),
                                 .planToNow = s.planToNow(),
                                 .hourYoung = live && s.hourYoungRx()()};
    QList<QWidget*> cards;
    for (const QString& id : excavators) {
        const ExcavatorPace pace = shift_fleet::paceOf(s, id, scope);
        cards << reuse_.get(
            QStringLiteral("ex.") + id, ReuseInputs::of(pace, mayOpen, code, hour),
            [&]() -> QWidget* {
                auto* card = new ExcavatorPaceCard({.pace = pace, .compact = false, .onTap = tapAt()});
                card->setObjectName(QStringLiteral("dash.ss.ex.") + id);
                return card;
            },
            [&](QWidget* held) {
                auto* card = qobject_cast<ExcavatorPaceCard*>(held);
                // Whether a card has a tap surface is compared with what is wanted now. If the two
                // disagree the card refuses the update, since the handler below can be replaced
                // but the surface is not added or removed here.
                if (!card || bool(card->tapSurface()) != mayOpen) return false;
                card->setPace(pace);
                // The pace may be unchanged while the hour or site is new, so the handler is
                // replaced along with it.
                if (CardTap* tap = card->tapSurface()) tap->setOnTap(tapAt());
                return true;
            });
    }
    fleetList_->setPieces(cards);
}

void ShiftSupervisorBoard::showFleetRows(Fleet segment) {
    const ShiftSupervisorSource& s = source_;
    const bool dozers = segment == Fleet::dozers;
    const QString name = dozers ? QStringLiteral("dozers") : QStringLiteral("trucks");
    const bool live = s.isLive();
    const bool mobile = Breakpoints::of(this) == FormFactor::mobile;
    // The widths are measured once for the list and passed to the rows, so the meters and state
    // words line up in columns.
    const MeterColumns columns = shift_fleet::meterColumns(this);
    const double meterWidth = shift_fleet::meterWidth(columns);
    const double stateWidth = shift_fleet::stateWidth(this, dozers);
    const Instant hour = boardHour();
    // The quarter of the hour feeds in here, which is why watchExcavators() follows
    // quarterNowRx(): the same machine can be judged differently as the hour goes on.
    const bool early = shift_fleet::early(live, s.quarterNowRx()());
    const QList<FleetStatus> rows = shift_fleet::segmentRows(s.fleetStatusAt(hour, early), dozers);
    if (rows.isEmpty()) {
        fleetList_->setPieces({reuse_.get(QStringLiteral("fleet.empty.") + name, ReuseInputs(), [&] {
            return new CardEmptyLine({.text = shift_fleet::noMachinesText(labelOf(segment)),
                                      .tone = CardEmptyTone::quiet,
                                      .key = QStringLiteral("dash.ss.fleet.empty.") + name});
        })});
        return;
    }
    // Fetched once as a set, so the loop below asks it for an id and does not go back to the
    // source for each row.
    const QSet<QString> pushes = s.openPushMachines();
    const std::optional<QString> code = s.siteCode();
    const bool mayOpen = code.has_value() && openLogsheet() && bool(showLogsheet_);
    const auto tapAt = [this, mayOpen, code, hour]() -> std::function<void()> {
        if (!mayOpen) return {};
        return [this, site = *code, hour] { openSheetAt(hour, site); };
    };
    QList<QWidget*> pieces;
    for (const FleetStatus& st : rows) {
        const QString& id = st.machine.id;
        // The state is given only while live; on an ended shift it is nullopt and the row has just
        // its bucket to show.
        const FleetRow::Inputs in{.machineId = id,
                                  .fleetNo = st.machine.fleetNo,
                                  .bucket = st.bucket,
                                  .state = live ? std::optional(st.state) : std::nullopt,
                                  .pushOpen = pushes.contains(id),
                                  .row = s.machineRow(id),
                                  .pending = s.fleetPending(id),
                                  .mobile = mobile,
                                  .meterWidth = meterWidth,
                                  .columns = columns,
                                  .stateWidth = stateWidth};
        // Rows are kept by machine id, so a machine that changes place keeps its widget. The
        // inputs list the row's fields and also site, hour and the right to open, which the tap
        // captures.
        pieces << reuse_.get(
            QStringLiteral("fleet.") + id,
            ReuseInputs::of(in.fleetNo, in.bucket, in.state, in.pushOpen, !live, mayOpen, code, hour, in.row,
                            in.pending, in.mobile, in.meterWidth, in.columns, in.stateWidth),
            [&]() -> QWidget* { return new FleetRow(in, tapAt()); },
            [&](QWidget* held) {
                // take() tries to carry the new inputs and handler into the held row; a widget of
                // another type, or a row that refuses, gives false.
                auto* row = qobject_cast<FleetRow*>(held);
                return row && row->take(in, tapAt());
            });
    }
    fleetList_->setPieces(pieces);
}

// Puts the fleet card's stops after the hour card and then the chart's bars after the fleet's last
// stop. The order matters: the bars need to know the last stop once the fleet is chained.
void ShiftSupervisorBoard::chainFleet() {
    if (!hourStop_ || !excavatorsSlot_) return;
    board_kit::chainAfter(hourStop_, excavatorsSlot_);
    if (barKeys_) {
        QWidget* fleetLast = board_kit::lastStopIn(excavatorsSlot_);
        barKeys_->sync(fleetLast ? fleetLast : hourStop_, true);
    }
}

// ---- the coal and waste card's loading form ----

QWidget* ShiftSupervisorBoard::streamsLoading() {
    // Cached without inputs, so repeated loading spells ask for the same form; a form that was
    // deleted in between is made again.
    return reuse_.get(QStringLiteral("streams.sk"), ReuseInputs(), [this] { return shift_pace::streamsLoading(this); });
}

}  // namespace qrd
