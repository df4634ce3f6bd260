/*
 * Fills a scrolling column with card widgets built from fixed sample data and counts how often
 * each one acts. The constructor makes the scroll area and column, build() fills it from top to
 * bottom with the help of buildCharts() and buildRows(), and readSync() runs only after that,
 * because it writes into the sync line and caption that build() creates. From then on the
 * connected sync signals lead back to readSync(), and a resize recomputes the strip, the cell
 * width and the direction of the card rows. Tap callbacks share one map, keyed by strings that a
 * test reads back.
 */
#pragma once
// The card kit laid out for the tests, not a page of the program: every
// element in its content and its loading form, the tappable ones counting
// their taps, and an as-of caption and a sync line that read the program's
// sync service as a board would. Asked for, and when the program's dashboard
// controller is registered, the dashboard's filter strip stands pinned above
// it, bound to that controller as the dashboard page binds it, and the
// controller counts as shown while the gallery lives. The end-to-end bed lays it over the shell's
// page region, signed in, and drives it by keyboard.
//
//   auto* gallery = test::KitGallery::showOver(pageRegion, sync, [&] { return shell.now.get(); });
//   gallery->taps.value("gallery.owed.unsent");   // how often that row acted
#include <QDate>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

#include "app/components/cards/achievement_gauge.h"
#include "app/components/cards/as_of_caption.h"
#include "app/components/cards/board_cell_scope.h"
#include "app/components/cards/card_tap.h"
#include "app/components/cards/chart_key.h"
#include "app/components/cards/dash_card.h"
#include "app/components/cards/excavator_pace_card.h"
#include "app/components/cards/diesel_burn_chart.h"
#include "app/components/cards/diesel_check_rows.h"
#include "app/components/cards/diesel_holder_rows.h"
#include "app/components/cards/diesel_tank_gauge.h"
#include "app/components/cards/downtime_strip.h"
#include "app/components/cards/hourly_pace_chart.h"
#include "app/components/cards/hours_strip.h"
#include "app/components/cards/filter_button.h"
#include "app/components/cards/kind_rows.h"
#include "app/components/cards/machines_table.h"
#include "app/components/cards/meter_figures.h"
#include "app/components/cards/open_stop_row.h"
#include "app/components/cards/owed_list.h"
#include "app/components/cards/plan_bar.h"
#include "app/components/cards/plan_card.h"
#include "app/components/cards/stat_strip.h"
#include "app/components/cards/stat_tile.h"
#include "app/components/cards/step_button.h"
#include "app/components/cards/sync_line.h"
#include "app/components/common/form_factor.h"
#include "app/components/common/status_pill.h"
#include "app/core/reactive/registry.h"
#include "app/data/services/sync_service.h"
#include "app/modules/dashboard/controllers/dashboard_scope_controller.h"
#include "app/modules/dashboard/views/dashboard_filter_bar.h"
#include "app/modules/dashboard/views/dashboard_strip_header.h"
#include "app/modules/dashboard/views/dashboard_strip_source.h"
#include "app/theme/app_theme.h"

namespace qrd::test {

// The raw pointers held here are for access, not ownership: the column's widgets belong to their
// Qt parents, while the sync service and the dashboard controller are borrowed from the caller and
// the registry. Sample cards use literal figures, so a change to one often needs a matching change
// to its neighbour.
class KitGallery : public QWidget {
public:
    using Clock = std::function<QDateTime()>;

    // How often each tappable element acted, by its key.
    QMap<QString, int> taps;
    // The tappable elements in the order Tab reaches them.
    QList<QPointer<QWidget>> tappables;

    // The stored controller pointer is compared with the registered one before it is dereferenced.
    // If the controller was unregistered or replaced while the gallery lived, the addresses differ
    // and nothing is written through the old pointer.
    ~KitGallery() override {
        if (dash_ && Registry::instance().tryFind<DashboardScopeController>() == dash_) dash_->active = false;
    }

    // withStrip: the dashboard's filter strip pinned on top, when the
    // program's dashboard controller is registered.
    KitGallery(SyncService* sync, Clock clock, QWidget* parent = nullptr, bool withStrip = false)
        : QWidget(parent), sync_(sync), clock_(std::move(clock)) {
        setObjectName(QStringLiteral("kitGallery"));
        // The theme is looked up through this widget, so the base class must already have its
        // parent by now; it does, since the base is constructed first.
        const auto& t = AppThemeContext::of(this);
        AppTheme::setSurface(this, {t.scheme.surface, QColor(), 0});
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("kitGallery.scroll"));
        AppTheme::setRole(scroll, "clear");
        // With a resizable widget the scroll area stretches the column to the viewport's width,
        // and scrolls once the content needs more height than the viewport has.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        // Without withStrip the registry is not even asked. With it, an unregistered controller
        // gives null and the gallery is built without a strip, so dashStrip_ and header_ stay null
        // and later code has to test them.
        if (auto* dash = withStrip ? Registry::instance().tryFind<DashboardScopeController>() : nullptr) {
            dash_ = dash;
            // The strip element comes before the header because stripDelegate() copies dashStrip_
            // into what it returns; in the other order the header would start with a null strip.
            dashStrip_ = new DashboardStripElement(*dash);
            header_ = new PinnedStripHeader(stripDelegate(), this);
            outer->addWidget(header_);
            // Matched by the destructor, which sets the flag back to false.
            dash->active = true;
        }
        // Added after the header and beside it in the outer layout, not inside the scrolled
        // column, which is what keeps the strip in place while the cards move.
        outer->addWidget(scroll);
        auto* column = new QWidget;
        // The scope wraps the column and is itself what the scroll area holds. The width given
        // here is a starting value: resizeEvent() replaces it with one taken from the gallery's
        // real width.
        scope_ = new BoardCellScope(column, 1000);
        scroll->setWidget(scope_);
        grid_ = new QVBoxLayout(column);
        // The left and right margins of 16 add up to the 32 that resizeEvent() subtracts from the
        // width; change them together.
        grid_->setContentsMargins(16, 16, 16, 16);
        grid_->setSpacing(12);
        // Needs grid_ in place, and must run before readSync(), which uses syncLine_ and asOf_
        // without a null check.
        build();
        if (sync_) {
            // The gallery is the context object of each connection, so Qt drops them when it is
            // destroyed and a service that lives longer does not call into a dead widget.
            for (const ObservableSignal* s : {sync_->pending.signal(), sync_->rejected.signal(),
                                              sync_->lastSync.signal(), sync_->state.signal()})
                connect(s, &ObservableSignal::changed, this, [this] { readSync(); });
        }
        // The first reading is done by hand, since the signals report later changes only. It also
        // runs without a service, and then shows the default state.
        readSync();
    }

    // The gallery laid over `region` (the shell's page), following its size.
    static KitGallery* showOver(QWidget* region, SyncService* sync, Clock clock, bool withStrip = false) {
        // The region becomes the Qt parent, so deleting the region deletes the gallery too; the
        // caller may also delete it earlier.
        auto* g = new KitGallery(sync, std::move(clock), region, withStrip);
        g->follower_ = new Follower(g, region);
        // The follower reacts to later resizes only, so the starting size is set here. rect() is
        // in the region's own coordinates, which are the ones a child's geometry uses.
        g->setGeometry(region->rect());
        g->raise();
        // A child created after its parent was shown stays hidden until it is shown itself.
        g->show();
        return g;
    }

    SyncLine* syncLine() const { return syncLine_; }
    // The dashboard's filter strip, when the controller is registered.
    DashboardFilterBar* filterBar() const { return dashStrip_ ? dashStrip_->bar() : nullptr; }
    // Null when no strip was asked for or no controller was registered; the same goes for the
    // header below.
    DashboardStripElement* stripElement() const { return dashStrip_; }
    PinnedStripHeader* stripHeader() const { return header_; }
    AsOfCaption* asOf() const { return asOf_; }

    // The sync line's state as the sync service stands now.
    SyncLineState syncState() const {
        // Without a service the default state is returned as it stands, so the gallery can be
        // built with a null sync pointer.
        SyncLineState s;
        if (!sync_) return s;
        s.queued = sync_->pending.get();
        s.refused = sync_->refusedCount();
        // The error text is passed on only when something was refused as well. With lastError set
        // and refusedCount() at 0 the message stays empty; with a count of 2 it carries the text.
        if (!sync_->lastError.get().isEmpty() && s.refused > 0) s.message = sync_->lastError.get();
        // Before a first sync there is no time to convert, and lastSynced keeps its default.
        if (const auto& at = sync_->lastSync.get()) s.lastSynced = Instant::fromQDateTime(*at);
        s.offline = !sync_->isOnline();
        return s;
    }
    // An empty std::function throws when called, hence the test; without a clock the machine's own
    // date is used. Pass a clock when a test depends on the day.
    QDate today() const { return clock_ ? clock_().date() : QDate::currentDate(); }

    // One snapshot feeds both widgets, so they can't disagree within an update: with 3 entries
    // pending, the line gets queued 3 and the caption unsent 3, both with the same last sync time
    // and the same day.
    void readSync() {
        const SyncLineState s = syncState();
        syncLine_->setState(s, today());
        asOf_->setValue({.at = s.lastSynced, .unsent = s.queued}, today());
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The strip's height and inset depend on the form factor, which a new size may change, so
        // the delegate is made afresh on each resize.
        if (header_) header_->setDelegate(stripDelegate());
        // Takes off the column's side margins and stops at zero: a width of 1000 gives 968, and a
        // width of 20 gives 0 instead of -12.
        scope_->setCellWidth(std::max(0, width() - 32));
        // At 899 pixels the cards stand one under the other, at 900 side by side. Only rows made
        // by section() are turned; the button row, the stat strip and the sync card go straight
        // into the column and keep their layout.
        const auto direction = width() < 900 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        for (QBoxLayout* row : sections_) row->setDirection(direction);
    }

public:
    // Scrolls the sync card into view.
    void showSync() {
        // The scroll area is not kept in a member, so it is found by the object name the
        // constructor gave it. Rename both together, or this method silently does nothing.
        if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("kitGallery.scroll"))) {
            // Lets waiting layout and resize events run first; otherwise the scroll would aim at a
            // position the sync line is about to leave.
            QCoreApplication::processEvents();
            // The last argument keeps 40 pixels of room above or below the line.
            scroll->ensureWidgetVisible(syncLine_, 0, 40);
        }
    }

protected:

private:
    // Keeps the gallery over its region as the region is resized.
    class Follower : public QObject {
    public:
        // The gallery is the follower's parent, so the two go together, and Qt takes a destroyed
        // object off the region's filter list by itself.
        Follower(QWidget* gallery, QWidget* region) : QObject(gallery), gallery_(gallery) {
            region->installEventFilter(this);
        }
        bool eventFilter(QObject* watched, QEvent* event) override {
            // The cast relies on the filter being installed on the region alone, which is a
            // QWidget. By the time a resize event is delivered the region already has its new
            // size, so rect() is current.
            if (event->type() == QEvent::Resize) gallery_->setGeometry(static_cast<QWidget*>(watched)->rect());
            // Returning false lets the region handle its own event as usual; true would swallow
            // it.
            return false;
        }

    private:
        // Not owned: this is the follower's own parent.
        QWidget* gallery_;
    };

    // The strip's height and inset for the window's form factor.
    StripDelegate stripDelegate() const {
        // Read from the current window each time, so call it again after a resize instead of
        // keeping the result. The strip pointer is null until the constructor has made the
        // element.
        return {.height = DashboardFilterBar::extentOf(this),
                .inset = BoardSpacing::of(Breakpoints::of(this)).margin,
                .strip = dashStrip_};
    }

    // The key is copied into the callback, but the gallery is captured by pointer, so the callback
    // must not be called after the gallery is gone. The map gains a key at its first tap:
    // taps.value(key) gives 0 before that, while taps.contains(key) is false.
    std::function<void()> tap(const QString& key) {
        return [this, key] { taps[key] += 1; };
    }
    // Keeps the element's tap surface (the element itself when it is a button).
    template <class W>
    W* tappable(W* w) {
        // Looks for a CardTap anywhere below the element and falls back to the element itself.
        // Each call appends one entry, so a list with several tap surfaces needs its own loop, as
        // the owed list and the hours strip have. The element is returned unchanged so that the
        // call can wrap a constructor in place.
        QWidget* surface = w->template findChild<CardTap*>();
        tappables.append(surface ? surface : static_cast<QWidget*>(w));
        return w;
    }
    QLabel* heading(const QString& text) {
        const auto& t = AppThemeContext::of(this);
        // Created without a parent; the layout it is added to gives it one.
        auto* l = new QLabel(text);
        AppTheme::styleText(l, t.text.overline, t.scheme.onSurfaceVariant);
        return l;
    }
    // Cards side by side on a wide window, one under the other on a narrow one.
    void section(const QString& title, QList<QWidget*> content) {
        grid_->addWidget(heading(title));
        auto* row = new QBoxLayout(QBoxLayout::LeftToRight);
        row->setSpacing(12);
        // Equal stretch shares the width evenly, and top alignment keeps a short card at its own
        // height beside a taller one.
        for (QWidget* w : content) row->addWidget(w, 1, Qt::AlignTop);
        grid_->addLayout(row);
        // Remembered so that resizeEvent() can turn the row; it starts left to right whatever the
        // width, until the first resize decides.
        sections_.append(row);
    }

    void build() {
        // The order of the calls below is the order on screen and also the order in which
        // tappables is filled, so moving a section moves its entries in that list as well.
        const auto& t = AppThemeContext::of(this);
        // Buttons.
        auto* buttons = new QWidget;
        auto* b = new QHBoxLayout(buttons);
        b->setContentsMargins(0, 0, 0, 0);
        b->setSpacing(12);
        b->addWidget(tappable(new StepButton(QStringLiteral("chevron_left"), QStringLiteral("Earlier"),
                                             tap(QStringLiteral("gallery.step.earlier")),
                                             QStringLiteral("gallery.step.earlier"))));
        // This button gets an empty callback and is not passed to tappable(), so it is neither
        // counted nor listed.
        b->addWidget(new StepButton(QStringLiteral("chevron_right"), QStringLiteral("Later"), {},
                                    QStringLiteral("gallery.step.later")));
        b->addWidget(tappable(new FilterButton({.icon = QStringLiteral("tune"),
                                                .label = QStringLiteral("Whole fleet"),
                                                .count = 2,
                                                .key = QStringLiteral("gallery.filter"),
                                                .onPressed = tap(QStringLiteral("gallery.filter"))})));
        // The second form has no count and hides its label, though the label text is still given.
        b->addWidget(tappable(new FilterButton({.icon = QStringLiteral("layers"),
                                                .label = QStringLiteral("Board"),
                                                .key = QStringLiteral("gallery.filter.bare"),
                                                .onPressed = tap(QStringLiteral("gallery.filter.bare")),
                                                .showLabel = false})));
        // Spare width goes to the stretch, so the buttons keep their own size at the left.
        b->addStretch(1);
        grid_->addWidget(heading(QStringLiteral("STEP AND FILTER BUTTONS")));
        grid_->addWidget(buttons);

        // Tiles in a strip, content and loading.
        TagChipOptions live;
        live.fill = t.colors.goodContainer;
        live.textColor = t.colors.onGoodContainer;
        // Made ahead of the tiles because the first of them takes the pointer in its options.
        auto* badge = new TagChip(QStringLiteral("live"), live);
        QList<QWidget*> tiles{
            tappable(new StatTile({.label = QStringLiteral("Actual"), .value = QStringLiteral("4,812.5"), .unit = QStringLiteral("BCM"),
                                   .variance = -187.5, .varianceUnit = QStringLiteral("BCM"), .planFraction = 0.962,
                                   .onTap = tap(QStringLiteral("gallery.tile.actual")), .badge = badge, .reserveBadge = true,
                                   .key = QStringLiteral("gallery.tile.actual")})),
            new StatTile({.label = QStringLiteral("Plan"), .value = QStringLiteral("5,000.0"), .unit = QStringLiteral("BCM"),
                          .sub = QStringLiteral("from the filed day plan"), .reserveBadge = true,
                          .key = QStringLiteral("gallery.tile.plan")}),
            new StatTile({.label = QStringLiteral("Achievement"), .value = QStringLiteral("96.3%"),
                          .gauge = AchievementGaugeOptions{.value = GaugeValue{.value = 96.25, .marker = 100}},
                          .reserveBadge = true, .key = QStringLiteral("gallery.tile.achievement")}),
            new StatTile({.label = QStringLiteral("Projected"), .loading = true, .skeletonGauge = true,
                          .skeletonSubLines = 1, .key = QStringLiteral("gallery.tile.loading")}),
        };
        // The tile figures are literals that agree with each other: 4,812.5 against 5,000.0 is
        // 187.5 short, the variance of the first tile, and 96.25 percent, which the gauge takes as
        // it is and the text shows as 96.3%. Change one and the others need changing too.
        strip_ = new StatStrip(tiles, 150);
        auto* stripCard = new DashCard({.title = QStringLiteral("Production"), .children = {strip_},
                                        .key = QStringLiteral("gallery.strip")});
        grid_->addWidget(heading(QStringLiteral("STAT TILES AND STRIP")));
        grid_->addWidget(stripCard);

        // Gauges and the chart key.
        auto* keys = new QWidget;
        auto* k = new QHBoxLayout(keys);
        k->setContentsMargins(0, 0, 0, 0);
        k->setSpacing(14);
        k->addWidget(new ChartKey(new ChartKeyBar(t.colors.good), QStringLiteral("On plan")));
        k->addWidget(new ChartKey(new ChartKeyDash(t.scheme.onSurfaceVariant), QStringLiteral("Plan")));
        k->addWidget(new ChartKey(new ChartKeyDiamond(t.colors.warn), QStringLiteral("No record")));
        k->addStretch(1);
        // The values fall on both sides of the marker: 84 and 95 below 100, 130 above it. The
        // fourth has its own scale, with 212.5 against a target of 168.8 and a maximum of 250; the
        // target is written twice, as the marker and as the base of the ranges, and the two must
        // match. The fifth has no value at all.
        auto* gauges = new DashCard(
            {.title = QStringLiteral("Achievement gauge"),
             .children = {new AchievementGauge({.value = GaugeValue{.value = 84.0, .marker = 100}}),
                          new AchievementGauge({.value = GaugeValue{.value = 95.0, .marker = 100}}),
                          new AchievementGauge({.value = GaugeValue{.value = 130.0, .marker = 100}}),
                          new AchievementGauge({.value = GaugeValue{.value = 212.5, .marker = 168.8, .max = 250},
                                                .ranges = GaugeRanges::ofTarget(168.8)}),
                          new AchievementGauge(AchievementGaugeOptions{}), keys},
             .key = QStringLiteral("gallery.gauges")});
        // The first bar is past its plan, 120 against 100. The second has reached 20 where 40 was
        // due by now, out of a plan of 100. The third has no figures and shows the loading form.
        auto* bars = new DashCard({.title = QStringLiteral("Plan bar"),
                                   .subtitle = QStringLiteral("Actual against the plan and the plan to now"),
                                   .children = {new PlanBar({.actual = 120, .plan = 100}),
                                                new PlanBar({.actual = 20, .planToNow = 40, .plan = 100}),
                                                new PlanBar({.loading = true})},
                                   .key = QStringLiteral("gallery.planBars")});
        section(QStringLiteral("GAUGE, CHART KEY AND PLAN BAR"), {gauges, bars});

        // Cards and empty lines.
        auto* chip = new TagChip(QStringLiteral("3 open"));
        auto* footer = new QLabel(QStringLiteral("Stops shorter than five minutes are left out."));
        // Of the two empty lines only the second has a callback, so only that one goes through
        // tappable().
        auto* frame = new DashCard(
            {.title = QStringLiteral("Stops in this window, longest first, with their causes and machines"),
             .subtitle = QStringLiteral("North Pit · day shift"),
             .trailing = chip,
             .children = {new CardEmptyLine({.text = QStringLiteral("Nothing captured in this window."),
                                             .icon = QStringLiteral("info")}),
                          tappable(new CardEmptyLine({.text = QStringLiteral("Nothing stopped right now."),
                                                      .icon = QStringLiteral("check_circle"),
                                                      .tone = CardEmptyTone::positive,
                                                      .onTap = tap(QStringLiteral("gallery.empty.positive")),
                                                      .key = QStringLiteral("gallery.empty.positive")}))},
             .footer = footer,
             .key = QStringLiteral("gallery.card")});
        // The coal row has a day plan, a shift plan and a hauled figure; the overburden row has
        // only what was hauled, which covers the form without a plan. The date in the title is
        // fixed text and does not follow the gallery's clock.
        auto* plan = new PlanCard({.title = QStringLiteral("PLAN TODAY · 5 Mar"),
                                   .rows = {{.label = QStringLiteral("ROM coal"), .kind = QStringLiteral("coal"),
                                             .dayPlan = 2400, .shiftPlan = 1200, .shiftHauled = 812.5},
                                            {.label = QStringLiteral("Overburden"), .kind = QStringLiteral("waste"),
                                             .shiftHauled = 1530}},
                                   .canPlan = true,
                                   .planFiled = true,
                                   .onEdit = tap(QStringLiteral("gallery.plan.edit")),
                                   .caption = QStringLiteral("capacity 5,400.0 BCM a shift")});
        section(QStringLiteral("DASH CARD, EMPTY LINES AND PLAN CARD"), {frame, plan});

        // Kind rows.
        auto* kinds = new DashCard(
            {.title = QStringLiteral("Coal / Waste / Rehandle"),
             .children = {new KindRows({.rows = {{.label = QStringLiteral("Coal"), .plan = 1200, .actual = 1140,
                                                  .variance = -60, .percent = 95, .standing = PlanStanding::close},
                                                 {.label = QStringLiteral("Waste"), .plan = 3600, .actual = 3672.5,
                                                  .variance = 72.5, .percent = 102, .standing = PlanStanding::onPlan,
                                                  .note = QStringLiteral("incl. dozer gain 120.0")},
                                                 {.label = QStringLiteral("Rehandle"), .actual = 210}}})},
             .key = QStringLiteral("gallery.kinds")});
        auto* kindsLoading = new DashCard({.title = QStringLiteral("Coal / Waste / Rehandle"),
                                           .children = {new KindRows({.loading = true})},
                                           .key = QStringLiteral("gallery.kinds.loading")});
        // The variances and percentages in the first card are given, not worked out here: 1,140
        // against 1,200 is 60 short and 95 percent, 3,672.5 against 3,600 is 72.5 over and 102
        // percent. Rehandle has no plan, so it has neither.
        section(QStringLiteral("KIND ROWS"), {kinds, kindsLoading});

        // Owed lists.
        auto* owed = new OwedList(
            {.title = QStringLiteral("Still owed"),
             .items = {{.title = QStringLiteral("Hours with no record"), .count = 2,
                        .onTap = tap(QStringLiteral("gallery.owed.hours")), .severity = OwedSeverity::warning,
                        .detail = QStringLiteral("08:00 and 09:00")},
                       {.title = QStringLiteral("Unsent on this device"), .count = 1234,
                        .onTap = tap(QStringLiteral("gallery.owed.unsent")), .severity = OwedSeverity::blocking,
                        .detailPending = true},
                       {.title = QStringLiteral("Yesterday not confirmed"), .count = 1,
                        .onTap = tap(QStringLiteral("gallery.owed.yesterday")), .severity = OwedSeverity::info,
                        .detail = QStringLiteral("confirm the day's figures")}},
             .emptyText = QStringLiteral("Nothing owed"),
             .key = QStringLiteral("gallery.owed")});
        // Each owed row has a tap surface of its own, found by object name. tappable() would have
        // added a single entry for the whole list, so the rows are gone through in their order
        // instead.
        for (auto* row : owed->rows()) tappables.append(row->findChild<QWidget*>(QStringLiteral("owed.tap")));
        // Its one item has a count of 0, so this list covers the case of nothing to do, with a
        // footer; it has no callbacks and adds nothing to tappables.
        auto* nothing = new OwedList({.title = QStringLiteral("Waiting on me"),
                                      .items = {{.title = QStringLiteral("Shifts ended, not sent up"), .count = 0}},
                                      .emptyText = QStringLiteral("Nothing waiting"),
                                      .footer = new QLabel(QStringLiteral("Checked against the last synced copy.")),
                                      .key = QStringLiteral("gallery.owed.none")});
        auto* placeholder = new OwedList({.title = QStringLiteral("Before you close"), .skeletonRows = 3,
                                          .skeletonSubtitle = true, .key = QStringLiteral("gallery.owed.loading")});
        section(QStringLiteral("OWED LIST"), {owed, nothing, placeholder});

        // Both append to the same column and to tappables, so they have to stay between the owed
        // lists and the sync card.
        buildCharts();
        buildRows();

        // Freshness: the as-of caption and the sync line, read from the sync service.
        asOf_ = new AsOfCaption({}, today());
        // The callback only counts the press under gallery.sync.now. It does not call the sync
        // service, so a test can press the button without this callback starting a sync.
        syncLine_ = new SyncLine({}, today(), tap(QStringLiteral("gallery.sync.now")));
        // The button is appended by hand, as the last entry of the list.
        tappables.append(syncLine_->syncNowButton());
        auto* fresh = new DashCard({.title = QStringLiteral("Sync"), .children = {asOf_, syncLine_},
                                    .key = QStringLiteral("gallery.sync")});
        grid_->addWidget(heading(QStringLiteral("AS-OF CAPTION AND SYNC LINE")));
        grid_->addWidget(fresh);
        // Takes up the height left over on a tall window, so the sections stay together at the
        // top.
        grid_->addStretch(1);
    }

public:
    // The demo shift's hours: twelve hours from 06:00, four behind, the
    // running one at 11:00, one without a record, the rest not reached.
    static QList<HourPoint> demoHours() {
        // Static, so a test can work out expected figures from the same hours without building a
        // gallery.
        QList<HourPoint> out;
        // Index 0 is the 06:00 hour. The zero at index 4 stands for the hour without a record and
        // the zeros from index 6 on for hours still to come; state and missing tell them apart,
        // since the figure alone can't.
        const double bcm[] = {410, 455, 388, 472, 0, 236, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 12; ++i) {
            HourPoint p;
            // Padded to two digits with a zero: index 0 gives 06 and index 11 gives 17.
            p.label = QStringLiteral("%1").arg(6 + i, 2, 10, QChar('0'));
            // The arg() call applies to the second literal only and supplies the end of the hour,
            // so index 0 reads 06:00 – 07:00 and index 11 reads 17:00 – 18:00.
            p.tip = p.label + QStringLiteral(":00 – %1:00").arg(7 + i, 2, 10, QChar('0'));
            p.bcm = bcm[i];
            p.plan = 450;
            // The conversion cuts off the fraction: 410 / 18 is 22.8 and becomes 22 loads, 455 /
            // 18 is 25.3 and becomes 25. An hour with 0 BCM has 0 loads.
            p.loads = qint64(bcm[i] / 18);
            // Index 4 counts as elapsed although it has no record, so a reader must look at
            // missing as well as at the state.
            p.state = i < 5 ? HourPointState::elapsed : i == 5 ? HourPointState::running : HourPointState::upcoming;
            p.missing = i == 4;
            out << p;
        }
        return out;
    }
    HourlyPaceChart* paceChart() const { return pace_; }
    HoursStrip* hoursStrip() const { return hours_; }

private:
    void buildCharts() {
        QList<HourPoint> day = demoHours();
        // A whole day of 24 columns on the board chart.
        for (int i = 0; i < 12; ++i) {
            // Taken by value, because the append at the end of the loop may move the list's
            // storage.
            HourPoint p = day[i];
            // The modulo carries the labels over midnight: index 0 gives 18, index 5 gives 23,
            // index 6 gives 00 and index 11 gives 05.
            p.label = QStringLiteral("%1").arg((18 + i) % 24, 2, 10, QChar('0'));
            p.bcm = 0;
            // The copy of index 4, the 22 column, would otherwise bring the missing mark along
            // into an hour that has not been reached.
            p.missing = false;
            p.state = HourPointState::upcoming;
            day << p;
        }
        // Kept in a member so that a test can reach it through paceChart().
        pace_ = new HourlyPaceChart({.points = day,
                                     .title = QStringLiteral("Hour by hour"),
                                     .subtitle = QStringLiteral("North Pit · BCM against the hour's plan"),
                                     .emptyText = QStringLiteral("Nothing captured yet."),
                                     .labelInterval = 2});
        auto* skeleton = new HourlyPaceChartSkeleton({.title = QStringLiteral("Hour by hour"),
                                                      .subtitle = QStringLiteral("Loading"),
                                                      .bars = 12,
                                                      .labelInterval = 2});
        section(QStringLiteral("HOURLY PACE CHART"), {pace_, skeleton});

        auto* downtime = new DashCard(
            {.title = QStringLiteral("Downtime by cause"),
             .children = {new DowntimeStrip({.minutesByCategory = {{DowntimeCategory::engineering, 95},
                                                                   {DowntimeCategory::diesel_filling, 40},
                                                                   {DowntimeCategory::blasting, 60},
                                                                   {DowntimeCategory::weather, 25}},
                                             .pitWideMinutesByCategory =
                                                 MinutesByCategory{{DowntimeCategory::blasting, 45}},
                                             .emptyText = QStringLiteral("No downtime recorded.")})},
             .key = QStringLiteral("gallery.downtime")});
        auto* downtimeLoading = new DashCard({.title = QStringLiteral("Downtime by cause"),
                                              .children = {new DowntimeStrip({.loading = true})},
                                              .key = QStringLiteral("gallery.downtime.loading")});
        // Blasting stands in both maps, with 60 minutes by category and 45 pit-wide; engineering,
        // diesel filling and weather are in the first map only.
        section(QStringLiteral("DOWNTIME STRIP"), {downtime, downtimeLoading});

        // A fresh list, so the edits below leave the points of the pace chart as they are.
        QList<HourPoint> shift = demoHours();
        // Index 3 is the 09:00 hour.
        shift[3].stood = true;
        shift[3].loads = 0;
        // tap() takes a fixed key, while here the key depends on which hour was pressed, so the
        // callback builds it from the index: the 09:00 hour counts as gallery.hours.3, not by its
        // label.
        hours_ = new HoursStrip({.points = shift, .onHourTap = [this](int i) {
                                     taps[QStringLiteral("gallery.hours.%1").arg(i)] += 1;
                                 }});
        // The cells decide for themselves whether they can be tapped, so how many entries this
        // adds depends on the points given to the strip.
        for (HourCell* cell : hours_->cells())
            if (cell->tappable()) tappables.append(cell);
        // The second strip has labels but no points, which makes it the placeholder beside the
        // filled one.
        auto* hoursCard = new DashCard({.title = QStringLiteral("Hours"),
                                        .children = {hours_, new HoursStrip({.skeletonLabels = QStringList{
                                                                                 "06", "07", "08", "09", "10", "11"}})},
                                        .key = QStringLiteral("gallery.hours")});
        QList<BurnBar> burns;
        // Runs parallel to the figures below, seven entries each; the loop bound is a literal, so
        // a new machine means changing both arrays and the bound.
        const char* fleet[] = {"EX12", "EX07", "DZ03", "ADT21", "ADT14", "GR02", "ADT09"};
        const double lph[] = {62.4, 48.1, 41.7, 33.2, 29.8, 21.6, 18.3};
        for (int i = 0; i < 7; ++i)
            burns << BurnBar{QString::fromLatin1(fleet[i]), lph[i],
                             i < 2 ? std::optional(52.0) : i == 2 ? std::optional(38.5) : std::optional(30.4), i == 5};
        // Entry 5 is GR02, the one whose last field the loop set to true; it is left without a
        // median to compare with. This has to come before the list is handed to the chart.
        burns[5].medianLph.reset();
        auto* burn = new DashCard({.title = QStringLiteral("Diesel burn, L/h"),
                                   .children = {new DieselBurnChart({.bars = burns})},
                                   .key = QStringLiteral("gallery.burn")});
        section(QStringLiteral("HOURS STRIP AND DIESEL BURN CHART"), {hoursCard, burn});
    }

    // The rows of machines and holders: a meter line in each form, the
    // machines table in both views and a tank gauge.
    void buildRows() {
        MachineWindowRow ex{.machineId = QStringLiteral("ex01"), .bucket = MachineBucket::loaders,
                            .fleetNo = QStringLiteral("EX01"), .opening = 12034.2, .openingEnd = MeterEnd::carried,
                            .closing = std::nullopt, .closingEnd = MeterEnd::notYet, .hours = 6.0,
                            .shiftCount = 1, .noHoursShifts = 0, .syncingShifts = 1, .rejectedShifts = 0,
                            .meterBreak = false, .loads = 41, .pushes = std::nullopt, .openPushes = 0};
        // Starts as a copy of the loader row, so what is not overwritten is shared: the opening of
        // 12,034.2, the 6.0 hours and the shift count. A change to the first row therefore shows
        // up here too.
        MachineWindowRow dz = ex;
        dz.machineId = QStringLiteral("dz03");
        dz.fleetNo = QStringLiteral("DZ03");
        dz.bucket = MachineBucket::dozers;
        dz.closing = 12045.9;
        dz.closingEnd = MeterEnd::read;
        dz.syncingShifts = 0;
        // The output of the dozer row is told in pushes, so the loads copied from the loader are
        // removed rather than set to 0.
        dz.loads.reset();
        dz.pushes = 14;
        dz.openPushes = 2;
        dz.meterBreak = true;
        // The two rows cover a closing not read yet and a closing that was read, the second one
        // stacked. The last element is given no row.
        auto* meters = new DashCard({.title = QStringLiteral("Meter figures"),
                                     .children = {new MeterFigures({.row = ex, .showOutput = true}),
                                                  new MeterFigures({.row = dz, .showOutput = true, .stacked = true}),
                                                  new MeterFigures({.showOutput = true})},
                                     .key = QStringLiteral("gallery.meters")});
        auto* classes = new DashCard(
            {.title = QStringLiteral("Machines"),
             .children = {new MachinesTable({.classRows = {{.bucket = MachineBucket::loaders, .working = 4, .fleet = 6,
                                                            .availability = 88.0, .utilisation = 71.5,
                                                            .averageRate = 301.2}},
                                             .workingNote = QStringLiteral("4 of 6 excavators")})},
             .key = QStringLiteral("gallery.machines.classes")});
        // Uses the same two rows as the meter card, plus three idle machines of a class that has
        // no row of its own.
        auto* byMachine = new DashCard(
            {.title = QStringLiteral("Machines"),
             .children = {new MachinesTable({.view = MachinesView::machines,
                                             .machineRows = {ex, dz},
                                             .idleOnRegister = {{MachineBucket::adt, 3}}})},
             .key = QStringLiteral("gallery.machines.machines")});
        // The fractions are given beside the litres they come from: 6,200 of 10,000 is 0.62 and
        // the dip of 5,800 is 0.58. Nothing here ties them together, so change them in pairs.
        auto* gauge = new DieselTankGauge(
            {.fraction = 0.62, .dipFraction = 0.58, .stockL = 6200, .capacityL = 10000, .lastDipL = 5800});
        // No key is passed in the options, so the object name is set here for tests to find the
        // gauge by.
        gauge->setObjectName(QStringLiteral("gallery.tankGauge"));
        QList<DieselInsight> insights;
        for (auto [severity, text] : {std::pair{InsightSeverity::check, "Tank T1 dipped 150 L short"},
                                      std::pair{InsightSeverity::watch, "EX01 burns 40% above its class"},
                                      std::pair{InsightSeverity::info, "Bowser B2 filled past its tank"},
                                      std::pair{InsightSeverity::info, "DZ03 meter went backwards"}}) {
            DieselInsight i;
            i.severity = severity;
            i.text = QString::fromLatin1(text);
            insights << i;
        }
        // The subtitle is worked out from the same list the rows show, here one check, one watch
        // and two info entries, so both follow when an entry is added.
        auto* checks = new DashCard({.title = QStringLiteral("Diesel checks"),
                                     .subtitle = diesel_holder_rows::dieselCheckCounts(insights),
                                     .children = {new DieselCheckRows({.insights = insights,
                                                                       .keyPrefix = QStringLiteral("gallery.diesel")})},
                                     .key = QStringLiteral("gallery.checks")});
        // The gauge and the checks made above are not placed yet; they go into the next section,
        // beside the holders.
        section(QStringLiteral("METER FIGURES AND MACHINES TABLE"), {meters, classes, byMachine});

        // Diesel holders beside the gauge and the checks.
        const Instant since = Instant::local(2026, 3, 5, 6);
        HolderLine t1;
        DieselTank tank;
        tank.id = QStringLiteral("t1");
        tank.code = QStringLiteral("T1");
        tank.name = QStringLiteral("Main tank");
        tank.capacityL = 20000;
        // The holder gets its own copy, so reusing the tank variable for the second line does not
        // alter the first. The capacity of 20,000 is not set again and carries over to the second
        // tank.
        t1.holder.tank = tank;
        t1.stock = {.bookL = 12345.6, .dipL = 12400, .dipAt = Instant::local(2026, 3, 5, 6, 40), .varianceL = -150};
        HolderLine t2 = t1;
        tank.id = QStringLiteral("t2");
        tank.code = QStringLiteral("T2");
        tank.name = QStringLiteral("Workshop tank");
        t2.holder.tank = tank;
        t2.stock = {.bookL = 4100, .dipL = 4100, .dipAt = Instant::local(2026, 3, 4, 17, 5), .varianceL = 12};
        DieselSheet sheet;
        sheet.id = QStringLiteral("s2");
        // Only the second line has a sheet; the first was filled in and copied before the sheet
        // existed.
        t2.sheet = sheet;
        HolderLine bowser;
        Machine b2;
        b2.id = QStringLiteral("b2");
        b2.fleetNo = QStringLiteral("B2");
        // The third line has a machine in place of a tank and no stock figures.
        bowser.holder.machine = b2;
        auto* holders = new DashCard({.title = QStringLiteral("Stock on hand"),
                                      .children = {new DieselHolderRows({.lines = {t1, t2, bowser}, .since = since})},
                                      .key = QStringLiteral("gallery.holders")});
        section(QStringLiteral("TANK GAUGE, DIESEL HOLDERS AND CHECKS"), {gauge, holders, checks});

        // Excavator pace cards: full, compact, pending and loading.
        ExcavatorPace pace{.excavatorId = QStringLiteral("ex01"), .fleetNo = QStringLiteral("EX01"),
                           .standing = PlanStanding::behind, .bcm = 1210.5, .target = 1500, .loadsThisHour = 9,
                           .loadsThisShift = 41, .loadsToPace = 12, .paceApprox = true,
                           .material = QStringLiteral("Coal"), .materials = {QStringLiteral("Coal"), QStringLiteral("Waste")},
                           .trucks = {{.fleetNo = QStringLiteral("DT04"), .loads = 5, .hours = 5.5,
                                       .readings = QStringLiteral("8,100.0 → 8,105.5")},
                                      {.fleetNo = QStringLiteral("DT07"), .hauling = false, .handedOver = true,
                                       .owed = true}},
                           .stoodReason = QStringLiteral("Waiting on trucks"), .downSince = std::nullopt,
                           .idleTrucks = 1, .meter = ex, .pending = false};
        // Both variants are copies of the full pace, so the original must stay unedited until the
        // second copy, further down, has been taken.
        ExcavatorPace onPlan = pace;
        onPlan.excavatorId = QStringLiteral("ex02");
        onPlan.fleetNo = QStringLiteral("EX02");
        onPlan.standing = PlanStanding::onPlan;
        onPlan.stoodReason.reset();
        // The first pace has a reason for standing and no down time; this one is the other way
        // round, so between them the cards cover both.
        onPlan.downSince = QStringLiteral("since 07:10");
        onPlan.material.reset();
        onPlan.materials.clear();
        onPlan.trucks = {{.fleetNo = QStringLiteral("DT11"), .loads = 7}};
        onPlan.idleTrucks = 0;
        ExcavatorPace pending = pace;
        pending.excavatorId = QStringLiteral("ex03");
        pending.pending = true;
        // The card's own pending flag is separate from that of its trucks, so each chip is marked
        // too. The loop must take a reference, or it would mark temporary copies.
        for (TruckChip& c : pending.trucks) c.pending = true;
        auto* fullCards = new QWidget;
        auto* fv = new QVBoxLayout(fullCards);
        fv->setContentsMargins(0, 0, 0, 0);
        fv->addWidget(tappable(new ExcavatorPaceCard({.pace = pace, .onTap = tap(QStringLiteral("gallery.pace.ex01"))})));
        // Neither this card nor the placeholder after it has a callback, so only the first card of
        // the column is listed as tappable.
        fv->addWidget(new ExcavatorPaceCard({.pace = pending}));
        fv->addWidget(new ExcavatorPaceCard({.skeleton = true}));
        auto* compactCards = new QWidget;
        auto* cv = new QVBoxLayout(compactCards);
        cv->setContentsMargins(0, 0, 0, 0);
        cv->addWidget(tappable(new ExcavatorPaceCard(
            {.pace = onPlan, .compact = true, .onTap = tap(QStringLiteral("gallery.pace.ex02"))})));
        cv->addWidget(new ExcavatorPaceCard({.pace = pending, .compact = true}));
        cv->addWidget(new ExcavatorPaceCard({.compact = true, .skeleton = true}));
        cv->addStretch(1);
        section(QStringLiteral("EXCAVATOR PACE CARDS"), {fullCards, compactCards});

        // Open stops over the gallery's clock: the list with a heading, an
        // older stop and its limit, the panel empty form and the placeholder.
        stopClock_.set(Instant::local(2026, 3, 5, 10));
        // The machine is optional because a stop may belong to no single one, as the lightning
        // stop below shows.
        const auto stopOf = [](const char* id, std::optional<QString> machine, Instant start, DowntimeCategory cause,
                               const char* what) {
            Downtime d;
            d.id = QString::fromLatin1(id);
            d.machineId = std::move(machine);
            d.category = cause;
            d.description = QString::fromUtf8(what);
            d.stoppedAt = start;
            return d;
        };
        const QList<Downtime> stops{
            stopOf("g1", QStringLiteral("ex01"), Instant::local(2026, 3, 5, 8, 55), DowntimeCategory::engineering,
                   "Tyre change"),
            stopOf("g2", std::nullopt, Instant::local(2026, 3, 5, 9, 40), DowntimeCategory::weather, "Lightning in the pit"),
            stopOf("g3", QStringLiteral("dz03"), Instant::local(2026, 3, 5, 9, 50), DowntimeCategory::diesel_filling,
                   "Refuelling at the bay")};
        // Passed apart from the current stops. It began on 3 March at 14:05, 43 h 55 min before
        // the time set above.
        const QList<Downtime> older{stopOf("g4", QStringLiteral("ex01"), Instant::local(2026, 3, 3, 14, 5),
                                           DowntimeCategory::engineering, "Hydraulic hose")};
        // The ids must equal the machine ids in the stops and the keys of the map below; a stop
        // whose id is not in the map has no machine here to take a fleet number from.
        Machine ex01, dz03;
        ex01.id = QStringLiteral("ex01");
        ex01.fleetNo = QStringLiteral("EX01");
        dz03.id = QStringLiteral("dz03");
        dz03.fleetNo = QStringLiteral("DZ03");
        auto* stopList = new DashCard(
            {.title = QStringLiteral("Stopping it now"),
             .children = {tappable(new OpenStopList({.stops = stops, .olderStops = older,
                                                     .machines = {{QStringLiteral("ex01"), ex01},
                                                                  {QStringLiteral("dz03"), dz03}},
                                                     .clock = &stopClock_,
                                                     .onOpen = [this](const Downtime& d) {
                                                         // The key ends in the id of the stop, so a press on
                                                         // the tyre change counts as gallery.stop.g1.
                                                         taps[QStringLiteral("gallery.stop.") + d.id] += 1;
                                                     },
                                                     .emptyText = QStringLiteral("Nothing is stopped."),
                                                     .limit = 4,
                                                     .heading = QStringLiteral("Down now"),
                                                     .headingKey = QStringLiteral("gallery.stops.heading")}))},
             .key = QStringLiteral("gallery.stops")});
        auto* stopForms = new QWidget;
        auto* sv = new QVBoxLayout(stopForms);
        sv->setContentsMargins(0, 0, 0, 0);
        // No stops are given, which leaves the list with its empty text; it shares the clock with
        // the filled list.
        sv->addWidget(new OpenStopList({.clock = &stopClock_, .emptyText = QStringLiteral("Nothing is stopped."), .inset = false}));
        sv->addWidget(OpenStopList::skeleton(true, false));
        sv->addStretch(1);
        section(QStringLiteral("OPEN STOPS"), {stopList, stopForms});
    }

public:
    // The clock the gallery's open stops run to.
    Observable<Instant> stopClock_{};

private:

    HourlyPaceChart* pace_ = nullptr;
    HoursStrip* hours_ = nullptr;
    // May be null, and is not owned. It has to outlive the gallery, which reads it again on each
    // sync signal.
    SyncService* sync_;
    // May be empty; today() then falls back to the machine's date.
    Clock clock_;
    BoardCellScope* scope_ = nullptr;
    QVBoxLayout* grid_ = nullptr;
    StatStrip* strip_ = nullptr;
    SyncLine* syncLine_ = nullptr;
    AsOfCaption* asOf_ = nullptr;
    // Set by showOver() only. A gallery constructed directly has no follower, and its size is up
    // to whoever made it.
    QObject* follower_ = nullptr;
    // Borrowed from the registry, and null without a strip. It may be out of date by the end,
    // which is why the destructor checks it first.
    DashboardScopeController* dash_ = nullptr;
    DashboardStripElement* dashStrip_ = nullptr;
    PinnedStripHeader* header_ = nullptr;
    // The rows belong to the column's layout; this list only points at them for resizeEvent().
    QList<QBoxLayout*> sections_;
};

}  // namespace qrd::test
