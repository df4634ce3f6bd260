/*
 * Turns the scope controller's many signals into two values, filter state and refresh status, and
 * puts a filter bar over them. Each signal makes the source read its whole value from the
 * controller again and set it. The strip element owns a source and one bar at a time, and checks
 * on each filter or interval change whether that bar still fits. The bar's callbacks hold a plain
 * pointer to the controller, so the controller has to outlive the bar.
 */
#include "app/modules/dashboard/views/dashboard_strip_source.h"

#include <QPointer>

#include "app/components/cards/filter_button.h"
#include "app/components/common/retire_later.h"
#include "app/modules/dashboard/controllers/dashboard_scope_controller.h"
#include "app/modules/dashboard/views/boards/board_kit.h"
#include "app/modules/dashboard/views/dashboard_filter_bar.h"

#include <QApplication>
#include <QVBoxLayout>

namespace qrd {

// Both values are read in the initializers, so they are filled before a signal arrives or a bar is
// made.
DashboardStripSource::DashboardStripSource(DashboardScopeController& controller, QObject* parent)
    : QObject(parent), state(stateOf(controller)), status(statusOf(controller)), controller_(controller) {
    const auto onState = [this] { republishState(); };
    for (const ObservableSignal* s :
         {controller.filter.signal(), controller.hourNowRx.signal(), controller.sites.signal(),
          controller.revision.signal(), controller.referencePending.signal(), controller.refreshSeconds.signal()})
        connect(s, &ObservableSignal::changed, this, onState);
    const auto onStatus = [this] { republishStatus(); };
    for (const ObservableSignal* s :
         {controller.refreshedAt.signal(), controller.refreshing.signal(), controller.staleSince.signal()})
        connect(s, &ObservableSignal::changed, this, onStatus);
}

DashboardFilterState DashboardStripSource::stateOf(const DashboardScopeController& c) {
    return {.filter = c.filter(),
            .hour = c.hourNow(),
            .spec = c.spec(),
            .roster = c.roster(),
            .rosterState = c.rosterState(),
            .sections = c.sectionsInWindow(),
            .variants = c.variants(),
            .policy = c.policy()};
}

RefreshStatus DashboardStripSource::statusOf(const DashboardScopeController& c) {
    return {.refreshedAt = c.refreshedAt(), .refreshing = c.refreshing(), .staleSince = c.staleSince()};
}

void DashboardStripSource::republishState() { state.set(stateOf(controller_)); }

void DashboardStripSource::republishStatus() { status.set(statusOf(controller_)); }

DashboardFilterBar* DashboardStripSource::makeBar(QWidget* parent) {
    DashboardScopeController* c = &controller_;
    // Stays empty for the tally clerk, which is how the bar learns that it has no interval action.
    std::function<void(int)> onInterval;
    if (c->variant() != DashboardVariant::tallyClerk) onInterval = [c](int seconds) { c->setRefreshSeconds(seconds); };
    // The interval goes in as a plain number read now, so a later change needs a new bar.
    return new DashboardFilterBar({.state = state,
                                   .apply = [c](const DashboardFilter& f) { c->apply(f); },
                                   .status = status,
                                   .refresh = [c] { c->refreshNow(); },
                                   .interval = c->refreshSeconds(),
                                   .onInterval = onInterval},
                                  parent);
}

DashboardStripElement::DashboardStripElement(DashboardScopeController& controller, QWidget* parent)
    : QWidget(parent), source_(controller) {
    setObjectName(QStringLiteral("dash.stripElement"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    buildIfChanged();
    const auto again = [this] { buildIfChanged(); };
    // The source connected to these signals first, while source_ was constructed, so its state is
    // already current when a rebuild here hands it to a new bar.
    connect(controller.filter.signal(), &ObservableSignal::changed, this, again);
    connect(controller.refreshSeconds.signal(), &ObservableSignal::changed, this, again);
}

void DashboardStripElement::buildIfChanged() {
    DashboardScopeController& c = source_.controller();
    const bool clerk = c.variant() == DashboardVariant::tallyClerk;
    const int interval = c.refreshSeconds();
    // The first call finds no bar and builds whatever the keys are; later ones stop here unless
    // the interval or the clerk flag moved.
    if (bar_ && clerk == clerk_ && interval == interval_) return;
    clerk_ = clerk;
    interval_ = interval;
    // Read while the old bar is still in place; once it is retired, neither its focus nor its
    // neighbour on the tab path can be relied on.
    const bool hadFocus = bar_ && bar_->isAncestorOf(QApplication::focusWidget());
    // A new bar takes the old one's place on the keyboard's path, not the
    // end of it (after the board).
    const QPointer<QWidget> before = bar_ ? board_kit::stopBefore(bar_) : nullptr;
    if (bar_) {
        // The old bar goes after the event that led here (its menu may be acting).
        retireLater(bar_, this);
    }
    bar_ = source_.makeBar(this);
    layout()->addWidget(bar_);
    if (before) board_kit::chainAfter(before, bar_);
    ++builds_;
    // Focus was somewhere inside the old bar, so the keyboard user lands on the new bar's filters
    // button instead of losing their place.
    if (hadFocus) bar_->strip()->filtersButton()->setFocus(Qt::OtherFocusReason);
}

QSize DashboardStripElement::sizeHint() const { return bar_ ? bar_->sizeHint() : QWidget::sizeHint(); }

}  // namespace qrd
