/*
 * Builds the board's cards once, on the first show, and from then on keeps each piece in step with
 * the source's observables. build() makes the slots, lays them out in a split, and then watch()
 * ties the show methods to the values they read, so the slots must exist before it runs. A show
 * method works out its inputs, asks the shared reuse cache for a widget under a key, and puts that
 * widget in its slot. When the cache's count of made widgets has grown, the tab order is chained
 * again. A change of gap replaces only the split; the cards move over to the new one.
 */
#include "app/modules/dashboard/views/boards/tally_clerk_board.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/components/cards/board_cell_scope.h"
#include "app/components/cards/card_tap.h"
#include "app/components/cards/dash_card.h"
#include "app/components/cards/excavator_pace_card.h"
#include "app/components/cards/hours_strip.h"
#include "app/components/cards/owed_list.h"
#include "app/components/cards/sync_line.h"
#include "app/components/common/fit_width.h"
#include "app/components/common/form_factor.h"
#include "app/components/common/skeleton.h"
#include "app/components/forms/filter_controls.h"
#include "app/modules/dashboard/views/board_frame.h"
#include "app/modules/dashboard/views/boards/board_keys.h"
#include "app/modules/dashboard/views/boards/shift_owed.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_board.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_source.h"
#include "app/modules/dashboard/views/boards/tally_clerk_cards.h"
#include "app/modules/dashboard/views/dashboard_filter_state.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

using shift_supervisor_board::PieceSlot;

// A piece looks again at each change of what it reads: at once, then after
// each change of any of them.
template <class First, class... Rest>
void observe(const QObject* context, const std::function<void()>& look, const Observable<First>& first,
             const Observable<Rest>&... rest) {
    // Only the first observable is subscribed, which gives the one call at once; the rest are
    // merely watched. A piece reading five values therefore runs once at registration, not five
    // times.
    first.subscribe(context, [look](const First&) { look(); }, QStringLiteral("tally clerk board"));
    (rest.watch(context, [look](const Rest&) { look(); }, QStringLiteral("tally clerk board")), ...);
}

// The two choices of the "My pairs" control. The board itself stores the choice as the bool
// showAll, where all is true.
enum class Pairs { mine, all };

}  // namespace

// owned_ must stay declared before source_ in the class: members are initialised in declaration
// order, and source_ binds to what owned_ points at. No card is made here, only the body column.
TallyClerkBoard::TallyClerkBoard(BoardContext context, QWidget* parent)
    : QWidget(parent),
      owned_(AggregateSupervisorSource::of(context.c, context.registry)),
      source_(*owned_),
      showLogsheet_(std::move(context.showLogsheetFor)),
      keysBefore_(std::move(context.keysBefore)),
      flags_(std::move(context.canOpen)) {
    body_ = board_kit::bodyColumn(this, QStringLiteral("dash.board.tallyClerk"));
}

// owned_ stays null here, so the caller keeps the source alive for as long as the board.
// keysBefore_ stays empty too, and the tab chain then starts at the first card that has a stop.
TallyClerkBoard::TallyClerkBoard(ShiftSupervisorSource& source, OpenFlags::Source canOpen, ShowLogsheet showLogsheet,
                                 QWidget* parent)
    : QWidget(parent), source_(source), showLogsheet_(std::move(showLogsheet)), flags_(std::move(canOpen)) {
    body_ = board_kit::bodyColumn(this, QStringLiteral("dash.board.tallyClerk"));
}

// Defined here because the header only forward-declares the source, and unique_ptr needs the
// complete type to delete it.
TallyClerkBoard::~TallyClerkBoard() = default;

bool TallyClerkBoard::loading() const { return source_.scopeLoading()(); }

Instant TallyClerkBoard::hourInView() const {
    return board_kit::hourInView(source_.isLive(), source_.hourNow(), source_.window());
}

// An hour can be opened only with a site code to open it for, leave to open the logsheet, and a
// callback to do it. The const_cast is there because openLogsheet() is not const.
bool TallyClerkBoard::mayOpen() const {
    return source_.siteCode().has_value() && const_cast<TallyClerkBoard*>(this)->openLogsheet() && bool(showLogsheet_);
}

// The source counts in Instants, while the callback takes local time; the conversion happens here
// for the hour cells, the pair rows and the owed items alike. Without a callback the call does
// nothing.
void TallyClerkBoard::openAt(const Instant& hour, const QString& siteCode) {
    if (showLogsheet_) showLogsheet_(hour.toLocal().toQDateTime(), siteCode);
}

// The cards wait for the first show. Hiding and showing the board again keeps them, since built_
// is never cleared.
void TallyClerkBoard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!built_) build();
}

// Before build() there are no cards to place. Afterwards a resize replaces the split only when the
// width's breakpoint gives another gap; other resizes are left to the layouts.
void TallyClerkBoard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!built_) return;
    if (BoardSpacing::of(Breakpoints::of(this)).gap != gap_) placeFrame();
}

// Watches the slots, the strip's body and the split without swallowing anything: the answer is the
// base class's in every case. The strip is shown again only when its width differs from the one
// showHours() last stored, so a change of height alone costs nothing.
bool TallyClerkBoard::eventFilter(QObject* watched, QEvent* event) {
    // A card asked for another size: its slot passes the request on to the frame.
    if (event->type() == QEvent::LayoutRequest &&
        (watched == hourSlot_ || watched == soFarSlot_ || watched == hoursSlot_ || watched == pairsSlot_))
        static_cast<QWidget*>(watched)->updateGeometry();
    // The strip's cells follow the card's width.
    if (event->type() == QEvent::Resize && watched == hoursBody_ && hoursBody_->width() != hoursWidth_) showHours();
    // The split stacked or unstacked: the keyboard follows the reading order.
    // The split places its cells (and learns its plan) after this filter has
    // seen the resize, so the order is taken once it has.
    if (event->type() == QEvent::Resize && watched == split_) {
        // By the time the queued call runs, placeFrame() may have deleted this split or put
        // another in its place. The QPointer catches the first case, the comparison with split_
        // the second.
        QMetaObject::invokeMethod(
            this,
            [this, split = QPointer<BoardSplit>(split_)] {
                if (!split || split != split_) return;
                const bool stacked = split_->plan().stacked;
                // stacked_ is empty after each placing of the split, so the first resize always
                // chains the keys; later ones do so only when the plan flips between one column
                // and two.
                if (stacked_ != stacked) {
                    stacked_ = stacked;
                    chainKeys();
                }
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// ---- the layout ----

void TallyClerkBoard::build() {
    // Set first, because placeFrame() chains the keys only on a built board. The steps below keep
    // their order: the cards fill left_ and right_, the frame places them, and watch() fills the
    // slots that makeCards() made.
    built_ = true;
    makeCards();
    placeFrame();
    // The split is not in this list: it is replaced when the gap changes, so placeFrame() installs
    // the filter on each new one.
    for (QWidget* w : QList<QWidget*>{hourSlot_, soFarSlot_, hoursSlot_, pairsSlot_, hoursBody_})
        w->installEventFilter(this);
    watch();
    // The chaining in placeFrame() ran over empty slots; with the pieces now in them, the order is
    // taken once more.
    chainKeys();
}

// Makes the lasting frames of the cards with empty slots inside. Later loads exchange what is in
// the slots and leave the frames, and the member pointers to them, as they are.
void TallyClerkBoard::makeCards() {
    // The frames have no inputs, so nothing that loads can call for another one. The members are
    // set inside the makers, as a side effect of the making.
    const auto frame = [this](const QString& key, const std::function<QWidget*()>& make) {
        return reuse_.get(key, ReuseInputs(), make);
    };
    // "This hour": its figure above its gauge.
    frame(QStringLiteral("hourCard"), [this]() -> QWidget* {
        figureSlot_ = new PieceSlot(QStringLiteral("dash.clerk.hour.figure.slot"));
        gaugeSlot_ = new PieceSlot(QStringLiteral("dash.clerk.hour.gauge.slot"));
        hourCard_ = new DashCard({.title = QStringLiteral("This hour"),
                                  .children = {figureSlot_, gaugeSlot_},
                                  .key = QStringLiteral("dash.clerk.hour")});
        hourStop_ = new CardFocus(hourCard_, QStringLiteral("This hour"));
        hourSlot_ = new SkeletonSlot(QStringLiteral("dash.clerk.hour"), hourStop_, loading(), this);
        hourSlot_->setObjectName(QStringLiteral("dash.clerk.hour.slot"));
        return hourSlot_;
    });
    // Here the slot holds the whole card, not just its body: showSoFar() puts in either a loading
    // card or the finished one with its focus stop.
    soFarPiece_ = new PieceSlot(QStringLiteral("dash.clerk.soFar.piece"));
    soFarSlot_ = new SkeletonSlot(QStringLiteral("dash.clerk.soFar"), soFarPiece_, loading(), this);
    soFarSlot_->setObjectName(QStringLiteral("dash.clerk.soFar.slot"));
    frame(QStringLiteral("hoursCard"), [this]() -> QWidget* {
        hoursBody_ = new PieceSlot(QStringLiteral("dash.clerk.hours.body"));
        hoursCard_ = new DashCard(
            {.title = QStringLiteral("Hours"), .children = {hoursBody_}, .key = QStringLiteral("dash.clerk.hours")});
        hoursSlot_ = new SkeletonSlot(QStringLiteral("dash.clerk.hours"), hoursCard_, loading(), this);
        hoursSlot_->setObjectName(QStringLiteral("dash.clerk.hours.slot"));
        return hoursSlot_;
    });
    frame(QStringLiteral("pairsCard"), [this]() -> QWidget* {
        filterSlot_ = new PieceSlot(QStringLiteral("dash.clerk.pairs.filter.slot"));
        pairsBody_ = new PieceSlot(QStringLiteral("dash.clerk.pairs.body"));
        pairsCard_ = new DashCard({.title = QStringLiteral("My pairs"),
                                   .trailing = filterSlot_,
                                   .children = {pairsBody_},
                                   .key = QStringLiteral("dash.clerk.pairs")});
        pairsSlot_ = new SkeletonSlot(QStringLiteral("dash.clerk.pairs"), pairsCard_, loading(), this);
        pairsSlot_->setObjectName(QStringLiteral("dash.clerk.pairs.slot"));
        return pairsSlot_;
    });
    // This card has no skeleton slot, since the state of the writes does not depend on the scope
    // being loaded. showSync() accordingly has no loading form.
    syncBody_ = new PieceSlot(QStringLiteral("dash.clerk.sync.body"));
    syncCard_ = new DashCard(
        {.title = QStringLiteral("Sync"), .children = {syncBody_}, .key = QStringLiteral("dash.clerk.sync")});
    // No skeleton slot here either: the list brings its own placeholder rows while the scope
    // loads.
    owedSlot_ = new PieceSlot(QStringLiteral("dash.clerk.owed.slot"), this);
    // The order in these two lists is the order of the cards down each column.
    left_ = {hourSlot_, soFarSlot_, hoursSlot_};
    right_ = {owedSlot_, pairsSlot_, syncCard_};
}

// Runs once from build() and again when the gap changes. With an unchanged gap and a split in
// place there is nothing to do; gap_ starts at -1, so the first call gets through.
void TallyClerkBoard::placeFrame() {
    const double gap = BoardSpacing::of(Breakpoints::of(this)).gap;
    if (gap == gap_ && split_) return;
    gap_ = gap;
    // Made while the old split still stands. Qt deletes a widget's children along with it, so the
    // cards must have passed to the new split before the old one goes.
    auto* split = new BoardSplit(left_, right_, gap, 7, this);
    split->setObjectName(QStringLiteral("dash.clerk"));
    while (body_->count() > 0) delete body_->takeAt(0);
    // The loop above removed only layout items, not the widgets they stood for. On the first pass
    // split_ is null and this delete does nothing.
    delete split_;
    // Qt hides a widget when it gets a new parent, so the moved cards have to be shown again.
    for (QWidget* card : left_ + right_) card->show();
    split_ = split;
    split_->installEventFilter(this);
    // What was known about stacking belonged to the old split; empty means not known yet.
    stacked_.reset();
    body_->addWidget(split_);
    if (built_) chainKeys();
}

// Threads the tab order through the cards, starting from the widget keysBefore_ names. It must run
// again whenever a control is made, because Qt puts a new widget at the end of the order.
void TallyClerkBoard::chainKeys() {
    QWidget* before = keysBefore_ ? keysBefore_() : nullptr;
    if (!split_) return;
    // A card without a stop leaves before as it was. If the first card ends in stop A and the
    // second has none, the third is chained after A. With no widget before the board, chaining
    // begins once a card has given a stop.
    for (BoardCellScope* scope : split_->readingOrder()) {
        if (before) board_kit::chainAfter(before, scope);
        if (QWidget* last = board_kit::lastStopIn(scope)) before = last;
    }
}

// The caller reads makes() before it asks the cache for widgets and passes that count here. A
// widget reused or updated in place leaves the count, and so the tab order, alone.
void TallyClerkBoard::chainIfMade(int makesBefore) {
    if (reuse_.makes() != makesBefore) chainKeys();
}

// Each list must name every observable its show method depends on: a value left out would leave
// the piece stale until something else in its list changed. Each show method also runs once during
// this call.
void TallyClerkBoard::watch() {
    const auto& s = source_;
    observe(this, [this] {
        const bool l = loading();
        hourSlot_->setLoading(l);
        soFarSlot_->setLoading(l);
        hoursSlot_->setLoading(l);
        pairsSlot_->setLoading(l);
    }, s.scopeLoading());
    observe(this, [this] { showHourFigure(); }, s.scopeLoading(), s.revision(), s.filter(), s.hourNowRx());
    // The gauge is also worked out from the present moment, so it moves with the quarter as well
    // as with the hour.
    observe(this, [this] { showHourGauge(); }, s.scopeLoading(), s.revision(), s.filter(), s.hourNowRx(),
            s.quarterNowRx());
    observe(this, [this] { showSoFar(); }, s.scopeLoading(), s.revision(), s.filter(), s.hourNowRx());
    observe(this, [this] { showHours(); }, s.scopeLoading(), s.revision(), s.filter(), s.hourNowRx());
    observe(this, [this] { showPairsFilter(); }, s.scopeLoading(), s.revision(), s.filter(), showAll);
    // referencePending is here because a machine still being fetched gets a loading row, which has
    // to give way once the fetch ends.
    observe(this, [this] { showPairRows(); }, s.scopeLoading(), s.revision(), s.filter(), s.hourNowRx(), showAll,
            s.referencePending());
    observe(this, [this] { showStillOwed(); }, s.scopeLoading(), s.revision(), s.filter(), s.hourNowRx(),
            s.referencePending(), s.pendingWrites(), s.rejectionNotice(), s.syncRevision());
    // Neither scopeLoading nor the filter is watched, as the sync line reads neither.
    observe(this, [this] { showSync(); }, s.pendingWrites(), s.rejectionNotice(), s.offlineSince(), s.syncRevision(),
            s.revision(), s.hourNowRx());
}

// ---- "This hour" ----

void TallyClerkBoard::showHourFigure() {
    // The loading form has a key of its own, so it and the real figure do not take each other's
    // place in the cache.
    if (loading()) {
        figureSlot_->put(reuse_.get(QStringLiteral("hourFigure.sk"), ReuseInputs(),
                                    [this] { return tally_clerk::hourFigureSkeleton(figureSlot_); }));
        return;
    }
    const ShiftSupervisorSource& s = source_;
    const Instant h = hourInView();
    tally_clerk::HourFacts f;
    f.started = s.started();
    f.live = s.isLive();
    f.hour = h;
    f.loads = s.loadsAt(h);
    f.bcm = s.bcmAt(h);
    const Instant previous = h.addSecs(-3600);
    // The previous hour counts only if it lies within the shift. With a window from 06:00, the
    // hour 06:00 has no last hour, since 05:00 is before the start, while 07:00 takes the loads of
    // 06:00. If the start is not a valid time, the comparison is of previous with itself, and the
    // loads are taken.
    if (!(previous < Instant::fromQDateTime(s.window().start).value_or(previous))) f.lastHourLoads = s.loadsAt(previous);
    // Sums over the excavators that have a pace. anyPace keeps "no pace at all" apart from a sum
    // of zero: 3 and 2 give 5, a single 0 gives 0, and none leaves the fact unset.
    qint64 pace = 0;
    bool anyPace = false;
    for (const QString& e : s.excavatorsOnSheet()) {
        if (const std::optional<PaceLoads> p = s.loadsToPace(e, h)) {
            pace += p->loads;
            anyPace = true;
        }
    }
    if (anyPace) f.paceLoads = pace;
    f.hourlyTarget = s.hourlyTarget();
    f.noTarget = tally_clerk::noTarget(f.hourlyTarget, s.hasMonthFactors(), s.planFiled());
    if (f.started) f.kindWords = hourKindWords(s.bcmByKindAt(h));
    const tally_clerk::HourFigureInputs in = tally_clerk::hourFigure(f);
    const int made = reuse_.makes();
    // The inputs are mostly finished texts, not raw figures, so a load that changes no wording
    // makes no new widget.
    figureSlot_->put(reuse_.get(
        QStringLiteral("hourFigure"),
        ReuseInputs::of(f.started, in.loadsText, in.bcmText, in.caption, in.noTarget, in.kindWords),
        [&] { return new ClerkHourFigure(in, figureSlot_); }));
    chainIfMade(made);
}

void TallyClerkBoard::showHourGauge() {
    if (loading()) {
        gaugeSlot_->put(reuse_.get(QStringLiteral("hourGauge.sk"), ReuseInputs(),
                                   [this] { return tally_clerk::hourGaugeSkeleton(gaugeSlot_); }));
        return;
    }
    const ShiftSupervisorSource& s = source_;
    const bool live = s.isLive();
    const std::optional<double> hourly = s.hourlyTarget();
    const bool noTarget = tally_clerk::noTarget(hourly, s.hasMonthFactors(), s.planFiled()).has_value();
    const std::optional<GaugeValue> value = tally_clerk::hourGauge(live, s.bcmAt(hourInView()), hourly, s.now(), noTarget);
    // Without a value to show the slot is emptied, leaving the card with its figure alone.
    if (!value) {
        gaugeSlot_->put(nullptr);
        return;
    }
    // The second function updates a held gauge in place; a false answer means it could not, and a
    // new gauge is needed.
    gaugeSlot_->put(reuse_.get(
        QStringLiteral("hourGauge"), ReuseInputs::of(*value, live), [&] { return new ClerkHourGauge(*value, live, gaugeSlot_); },
        [&](QWidget* held) {
            auto* gauge = qobject_cast<ClerkHourGauge*>(held);
            if (!gauge) return false;
            gauge->take(*value, live);
            return true;
        }));
}

// ---- "Shift so far" ----

CardFocus* TallyClerkBoard::soFarStop() const {
    // Null before the board is built and whenever the piece in the slot is not a CardFocus.
    return soFarPiece_ ? qobject_cast<CardFocus*>(soFarPiece_->piece()) : nullptr;
}

void TallyClerkBoard::showSoFar() {
    const int made = reuse_.makes();
    if (loading()) {
        soFarPiece_->put(reuse_.get(QStringLiteral("soFar.sk"), ReuseInputs(),
                                    [this] { return tally_clerk::soFarSkeletonCard(soFarPiece_); }));
        chainIfMade(made);
        return;
    }
    const ShiftSupervisorSource& s = source_;
    const tally_clerk::SoFarInputs in =
        tally_clerk::soFar(s.started(), s.loads(), s.actualBcm(), s.achievement(), s.planSource());
    // There is no update in place here: any changed text makes the card anew together with its
    // focus stop, which is why the keys are chained afterwards.
    soFarPiece_->put(reuse_.get(
        QStringLiteral("soFar"),
        ReuseInputs::of(s.started(), in.loadsText, in.bcmText, in.variance, in.against, in.source, in.countedInFull),
        [&]() -> QWidget* {
            auto* card = new DashCard({.title = QStringLiteral("Shift so far"),
                                       .children = {new SoFarFigure(in)},
                                       .key = QStringLiteral("dash.clerk.soFar")});
            return new CardFocus(card, QStringLiteral("Shift so far"), soFarPiece_);
        }));
    chainIfMade(made);
}

// ---- "Hours" ----

HoursStrip* TallyClerkBoard::strip() const {
    // The loading form is an HoursStrip too, so the search alone would find it; hence the check on
    // loading(). Before the shift starts the piece is an empty line, and the search finds nothing.
    QWidget* piece = hoursBody_ ? hoursBody_->piece() : nullptr;
    if (!piece || loading()) return nullptr;
    return piece->findChild<HoursStrip*>();
}

void TallyClerkBoard::showHours() {
    const ShiftSupervisorSource& s = source_;
    const int made = reuse_.makes();
    if (loading()) {
        // The labels come from the shift's window, so the loading strip already has its hours
        // before any figure has arrived.
        const QStringList labels = tally_clerk::hourLabels(s.window());
        hoursBody_->put(reuse_.get(QStringLiteral("hours.sk"), ReuseInputs::of(labels.size(), labels), [&] {
            auto* strip = new HoursStrip({.skeletonLabels = labels});
            auto* fit = new FitWidth(strip, hoursBody_);
            fit->setObjectName(QStringLiteral("dash.clerk.hours.sk"));
            return fit;
        }));
        return;
    }
    const bool started = s.started();
    const QList<HourSummary> summaries = s.hourSummaries();
    const QList<HourPoint>& points = points_.of(summaries);
    const std::optional<QString> code = s.siteCode();
    const bool canOpen = code.has_value() && openLogsheet() && bool(showLogsheet_);
    // Stored as measured, even when zero, because eventFilter() compares the next resize with it.
    // The first real layout thus differs and brings a call with the true width.
    hoursWidth_ = hoursBody_->width();
    // The card's content width; before the first layout, the cell's less the card's sides.
    double width = hoursWidth_;
    // A cell of 400 gives 368 here; with no cell width known either, the fallback is 600 - 32 =
    // 568.
    if (width <= 0) width = BoardCellScope::widthOf(hoursBody_).value_or(600) - 32;
    // With no points the width is shared out as for 12 cells.
    const double cell = HoursStrip::fillCellWidth(points.isEmpty() ? 12 : int(points.size()), width);
    // The cell width is among the inputs, so a resize that changes it makes a new strip. The site
    // code and canOpen are there because the tap handler is fixed when the strip is made.
    QWidget* piece = reuse_.get(
        QStringLiteral("hours"), ReuseInputs::of(started, code, canOpen, points.size(), points, cell), [&]() -> QWidget* {
            if (!started) {
                return new CardEmptyLine({.text = QStringLiteral("Nothing captured on this shift yet."),
                                          .tone = CardEmptyTone::quiet,
                                          .key = QStringLiteral("dash.clerk.hours.empty")});
            }
            std::function<void(int)> tap;
            if (canOpen) {
                // The handler outlives this call, so it holds its own copies of the summaries and
                // the site. Reading *code is sound because canOpen includes has_value().
                tap = [this, summaries, site = *code](int index) {
                    // Only the summaries' cells open an hour.
                    if (index >= 0 && index < summaries.size()) openAt(summaries[index].hour, site);
                };
            }
            auto* strip = new HoursStrip({.points = points, .onHourTap = std::move(tap), .cellWidth = cell});
            strip->setObjectName(QStringLiteral("dash.clerk.hours.strip"));
            auto* fit = new FitWidth(strip, hoursBody_);
            fit->setObjectName(QStringLiteral("dash.clerk.hours.fit"));
            return fit;
        });
    hoursBody_->put(piece);
    chainIfMade(made);
}

// ---- "My pairs" ----

SegmentedRowBase* TallyClerkBoard::pairsFilter() const {
    return filterSlot_ ? dynamic_cast<SegmentedRowBase*>(filterSlot_->piece()) : nullptr;
}

// The choice is offered only when others have lines on the sheet and the scope is loaded.
// Otherwise the slot is emptied, and if it was empty already the header is left untouched.
void TallyClerkBoard::showPairsFilter() {
    const bool others = !loading() && source_.othersHaveLines();
    if (!others) {
        if (!filterSlot_->piece()) return;
        filterSlot_->put(nullptr);
        pairsCard_->header()->updateGeometry();
        return;
    }
    QWidget* had = filterSlot_->piece();
    const int made = reuse_.makes();
    const bool all = showAll();
    // A tap sets showAll, which leads back here and to showPairRows(). The row held in the cache
    // then just takes the new selection, so the control being used is not replaced.
    filterSlot_->put(reuse_.get(
        QStringLiteral("pairsFilter"), ReuseInputs::of(others, all, false),
        [&]() -> QWidget* {
            auto* row = new AppSegmentedRow<Pairs>(
                {.options = {Pairs::mine, Pairs::all},
                 .selected = all ? Pairs::all : Pairs::mine,
                 .labelOf = [](const Pairs& p) { return p == Pairs::all ? QStringLiteral("All") : QStringLiteral("Mine"); },
                 .onChanged = [this](const Pairs& p) { showAll.set(p == Pairs::all); }},
                filterSlot_);
            row->setObjectName(QStringLiteral("dash.clerk.pairs.filter"));
            row->setFixedWidth(150);
            return row;
        },
        [&](QWidget* held) {
            // A class template cannot carry Q_OBJECT, so qobject_cast cannot name this type and
            // dynamic_cast is used.
            auto* row = dynamic_cast<AppSegmentedRow<Pairs>*>(held);
            if (!row) return false;
            row->setSelected(all ? Pairs::all : Pairs::mine);
            return true;
        }));
    // The header makes room for the control only when it came or went.
    if (filterSlot_->piece() != had) pairsCard_->header()->updateGeometry();
    chainIfMade(made);
}

void TallyClerkBoard::showPairRows() {
    const int made = reuse_.makes();
    if (loading()) {
        pairsBody_->put(reuse_.get(QStringLiteral("pairRows.sk"), ReuseInputs(), [this] {
            auto* column = new PieceColumn(QStringLiteral("dash.clerk.pairs.sk"), 8, pairsBody_);
            column->setPieces({new ExcavatorPaceCard({.compact = true, .skeleton = true}),
                               new ExcavatorPaceCard({.compact = true, .skeleton = true}),
                               new ExcavatorPaceCard({.compact = true, .skeleton = true})});
            return column;
        }));
        return;
    }
    const ShiftSupervisorSource& s = source_;
    // When nobody else has lines the control is hidden, and showAll is ignored in favour of the
    // whole sheet. Otherwise it decides between the whole sheet and the clerk's own excavators.
    const bool everyone = !s.othersHaveLines() || showAll();
    const QStringList excavators = everyone ? s.excavatorsOnSheet() : s.myExcavatorIds();
    if (excavators.isEmpty()) {
        pairsBody_->put(reuse_.get(QStringLiteral("pairs.empty"), ReuseInputs(), [this] {
            return new CardEmptyLine({.text = QStringLiteral("No pairs on this shift yet."),
                                      .tone = CardEmptyTone::quiet,
                                      .key = QStringLiteral("dash.clerk.pairs.empty")});
        }));
        chainIfMade(made);
        return;
    }
    // The column depends on the excavators and their order only. New figures for the same
    // excavators keep it, and the rows are handled one by one below.
    QWidget* list = reuse_.get(QStringLiteral("pairRows"), ReuseInputs::of(excavators.size(), excavators), [this] {
        return new PieceColumn(QStringLiteral("dash.clerk.pairs.rows"), 8, pairsBody_);
    });
    pairsBody_->put(list);
    pairRows_ = qobject_cast<PieceColumn*>(list);
    const Instant h = hourInView();
    const bool live = s.isLive();
    const std::optional<QString> code = s.siteCode();
    const bool canOpen = mayOpen();
    // Gathered once for all rows, so they share the same hour, the same lists and the same share
    // of the target.
    tally_clerk::PairScope scope{.machines = s.machineById(),
                                 .materials = s.materialById(),
                                 .hour = h,
                                 .live = live,
                                 .share = tally_clerk::shareToNow(live, s.target(), s.excavatorsCounted(), s.cardHourly(),
                                                                  s.hoursReached())};
    // An empty function means a row without a tap. Otherwise the hour and the site are copied into
    // the handler, which runs long after this call.
    const auto tapAt = [this, canOpen, code, h]() -> std::function<void()> {
        if (!canOpen) return {};
        return [this, site = *code, h] { openAt(h, site); };
    };
    QList<QWidget*> rows;
    for (const QString& id : excavators) {
        const QString key = QStringLiteral("pair.") + id;
        // An excavator not in the loaded list has three outcomes: a loading row while its fetch is
        // pending, its last card if one was ever held, or else no row at all.
        if (!scope.machines.contains(id)) {
            if (s.fleetPending(id)) {
                rows << reuse_.get(key + QStringLiteral(".sk"), ReuseInputs(), [] {
                    return new ExcavatorPaceCard({.compact = true, .skeleton = true});
                });
            } else if (QWidget* last = reuse_.held(key)) {
                // Its machine left the loaded list: the row keeps its last look.
                rows << last;
            }
            continue;
        }
        const ExcavatorPace pace = tally_clerk::pairPace(s, id, scope);
        rows << reuse_.get(
            key, ReuseInputs::of(pace, pace.meter, code, canOpen, h),
            [&]() -> QWidget* {
                auto* card = new ExcavatorPaceCard({.pace = pace, .compact = true, .onTap = tapAt()});
                card->setObjectName(QStringLiteral("dash.clerk.pair.") + id);
                return card;
            },
            [&](QWidget* held) {
                auto* card = qobject_cast<ExcavatorPaceCard*>(held);
                // A card gains or loses its tap surface only by being made anew, so a change of
                // canOpen refuses the update.
                if (!card || bool(card->tapSurface()) != canOpen) return false;
                card->setPace(pace);
                // The old handler still holds the hour it was made with. If the hour in view went
                // from 09:00 to 10:00, a tap would open 09:00 without this.
                if (CardTap* tap = card->tapSurface()) tap->setOnTap(tapAt());
                return true;
            });
    }
    pairRows_->setPieces(rows);
    chainIfMade(made);
}

// ---- "Sync" ----

SyncLine* TallyClerkBoard::syncLine() const { return syncBody_ ? qobject_cast<SyncLine*>(syncBody_->piece()) : nullptr; }

void TallyClerkBoard::showSync() {
    ShiftSupervisorSource& s = source_;
    const SyncLineState state{.queued = s.pendingWrites()(),
                              .refused = s.rejectedWrites(),
                              .message = s.rejectionNotice()(),
                              .lastSynced = s.lastSyncedAt(),
                              .offline = s.offlineSince()().has_value() || s.syncOffline()};
    const bool service = s.hasSync();
    // The local date is passed to the line and is one of its inputs, so the first refresh after
    // midnight updates the line even if the state is the same.
    const QDate today = s.now().toLocal().toQDateTime().date();
    const int made = reuse_.makes();
    syncBody_->put(reuse_.get(
        QStringLiteral("sync"), ReuseInputs::of(state, service, today),
        [&]() -> QWidget* {
            std::function<void()> now;
            if (service) now = [this] { source_.syncNow(); };
            auto* line = new SyncLine(state, today, std::move(now), syncBody_);
            line->setObjectName(QStringLiteral("dash.clerk.sync.line"));
            return line;
        },
        [&](QWidget* held) {
            auto* line = qobject_cast<SyncLine*>(held);
            // The button exists only where there is a sync service to call, so a change of that
            // needs a new line; any other change is set in place.
            if (!line || bool(line->syncNowButton()) != service) return false;
            line->setState(state, today);
            return true;
        }));
    chainIfMade(made);
}

// ---- "Still owed" ----

OwedList* TallyClerkBoard::owedList() const {
    // The placeholder is an OwedList as well, so the type alone does not tell loading from loaded.
    auto* list = owedSlot_ ? qobject_cast<OwedList*>(owedSlot_->piece()) : nullptr;
    return list && !list->placeholder() ? list : nullptr;
}

void TallyClerkBoard::showStillOwed() {
    const int made = reuse_.makes();
    if (loading()) {
        owedSlot_->put(reuse_.get(QStringLiteral("owed.sk"), ReuseInputs(), [] {
            return new OwedList({.title = QStringLiteral("Still owed"),
                                 .emptyText = QStringLiteral("Nothing owed"),
                                 .skeletonRows = 3,
                                 .key = QStringLiteral("dash.clerk.owed")});
        }));
        chainIfMade(made);
        return;
    }
    ShiftSupervisorSource& s = source_;
    const Instant hour = hourInView();
    // The facts carry what this user may open along with the figures, all taken at the hour in
    // view.
    const OwedFacts facts = shift_owed::factsOf(
        s, {.openLogsheet = openLogsheet(), .openMachineHours = openMachineHours(), .openDowntime = openDowntime()},
        hour);
    const QList<OwedLine> lines = shift_owed::stillOwed(facts);
    // Called only when a list is made or updated, so an unchanged list builds no items. It borrows
    // locals by reference and must not be kept beyond this call.
    const auto items = [&] {
        return shift_owed::itemsOf(lines, facts, s, [this](const Instant& at, const QString& code) { openAt(at, code); });
    };
    // Besides the lines, the inputs name facts the items are built from. Two shifts can owe the
    // same lines, and the items must still be renewed when the site, hour or shift changes.
    owedSlot_->put(reuse_.get(
        QStringLiteral("owed"),
        ReuseInputs::of(lines, facts.siteCode, hour, facts.shiftRowId, facts.previousShiftId, facts.hasSync,
                        facts.machines.size()),
        [&]() -> QWidget* {
            return new OwedList({.title = QStringLiteral("Still owed"),
                                 .items = items(),
                                 .emptyText = QStringLiteral("Nothing owed"),
                                 .key = QStringLiteral("dash.clerk.owed")});
        },
        [&](QWidget* held) {
            auto* list = qobject_cast<OwedList*>(held);
            if (!list || list->placeholder()) return false;
            list->setItems(items());
            return true;
        }));
    chainIfMade(made);
}

}  // namespace qrd
