/*
 * Shows one face of the logsheet page at a time and swaps it when the data behind it changes.
 * Watched controller and shell values call schedule(), which folds a burst of changes into one
 * rebuild() on the next turn of the event loop. rebuild() picks the face with faceFor, compares
 * its signature with the one last built and replaces the widget only if something differs,
 * carrying keyboard focus over by object name. Starting a shift goes through start(), which keeps
 * one running future for all the start buttons and schedules a rebuild when it ends.
 */
#include "app/modules/logsheet/views/logsheet_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/components/common/section_card.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/small_controls.h"
#include "app/components/common/status_pill.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/icons/app_icons.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/registry.h"
#include "app/modules/logsheet/views/logsheet_grid.h"
#include "app/modules/logsheet/views/logsheet_notices.h"
#include "app/modules/logsheet/views/logsheet_sheet.h"
#include "app/modules/logsheet/views/ruler_keys.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/theme/app_theme.h"

namespace qrd {

using logsheet_views::plainLabel;

// There is no default case, so a compiler that checks enum switches can point at a face added
// without a name. A value outside the enum gives an empty string.
QString toString(LogsheetFace face) {
    switch (face) {
        case LogsheetFace::skeleton: return QStringLiteral("skeleton");
        case LogsheetFace::noSite: return QStringLiteral("no_site");
        case LogsheetFace::unclosed: return QStringLiteral("unclosed");
        case LogsheetFace::notStarted: return QStringLiteral("not_started");
        case LogsheetFace::desktop: return QStringLiteral("desktop");
        case LogsheetFace::mobile: return QStringLiteral("mobile");
    }
    return {};
}

namespace logsheet_view {

// The order of the tests is the rule. With a site, an unclosed earlier shift and a started focused
// shift, the answer is still unclosed, because that test comes before the one for started; the
// form factor matters only once all four have passed.
LogsheetFace faceFor(bool unread, bool hasSite, bool unclosedBefore, bool started, FormFactor pageForm) {
    if (unread) return LogsheetFace::skeleton;
    if (!hasSite) return LogsheetFace::noSite;
    if (unclosedBefore) return LogsheetFace::unclosed;
    if (!started) return LogsheetFace::notStarted;
    return isDesktop(pageForm) ? LogsheetFace::desktop : LogsheetFace::mobile;
}


}  // namespace logsheet_view

namespace {

// Read with fromLatin1 in notStarted(), so the text must keep to Latin-1 characters.
constexpr char kNotStartedHold[] = "A crew starts this shift. Today's plan can be filed now.";

// A face's frame: a scrolling, centred column at most `maxWidth` wide with a
// 24 px margin on every side.
QWidget* faceFrame(QWidget* column, int maxWidth, const QString& key) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(key);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(24, 24, 24, 24);
    v->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    column->setMaximumWidth(maxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The stretch of 100 against 1 on either side gives the column nearly all the width until it
    // reaches its maximum; the rest then goes to the sides. On an 800 px page with a 420 px
    // column, 752 px remain inside the margins and about 166 px fall on each side.
    row->addWidget(column, 100);
    row->addStretch(1);
    v->addLayout(row);
    v->addStretch(1);
    scroll->setWidget(body);
    // Has to come after setWidget, which switches the background fill of its widget on again.
    body->setAutoFillBackground(false);  // the page paints its surface behind it
    return scroll;
}

// Spacing is zero, so the gaps in a face come from its own addSpacing calls. It installs the
// widget's layout, so call it once per widget.
QVBoxLayout* columnOf(QWidget* column) {
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    return v;
}

// The box takes ownership of `w` through its layout; the stretches keep `w` from being pulled to
// the full width of the column.
QWidget* centred(QWidget* w) {
    auto* box = new QWidget;
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    h->addWidget(w);
    h->addStretch(1);
    return box;
}

QWidget* readOnlyTag() {
    auto* tag = new TagChip(QStringLiteral("READ ONLY"));
    // The name sits on the chip, not on the box that centres it, so a lookup by name finds the tag
    // itself.
    tag->setObjectName(QStringLiteral("logsheet.read_only"));
    return centred(tag);
}

QLabel* centredText(const QString& text, const TextStyle& style, const QColor& color, const QString& key = {}) {
    QLabel* l = plainLabel(text, style, color);
    l->setAlignment(Qt::AlignHCenter);
    if (!key.isEmpty()) l->setObjectName(key);
    return l;
}

// A QFuture<void> that completes when the start does (its outcome is the
// controller's to report).
QFuture<void> doneOf(QObject* context, QFuture<bool> run) {
    // QPromise cannot be copied, so a shared pointer lets the callback hold it until the run ends.
    // The callback ignores the bool, so a start that was refused completes this future just as one
    // that worked.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    whenFinished(context, run, [promise](QFuture<bool>) { promise->finish(); }, QStringLiteral("logsheet start"));
    return done;
}

// Where keyboard focus sits inside `within`: the nearest named widget.
QString focusKey(const QWidget* within) {
    // Walks up from the focused widget and stops below `within`, whose own name is never the
    // answer. An unnamed control inside "logsheet.start.crew" therefore yields that name. Focus
    // elsewhere, or no named widget on the way, gives an empty key, which restoreFocus ignores.
    QWidget* f = QApplication::focusWidget();
    if (!f || !within || !within->isAncestorOf(f)) return {};
    for (QWidget* w = f; w && w != within; w = w->parentWidget()) {
        if (!w->objectName().isEmpty()) return w->objectName();
    }
    return {};
}

void restoreFocus(QWidget* within, const QString& key) {
    if (key.isEmpty() || !within) return;
    auto* w = within->findChild<QWidget*>(key);
    // The new face may have no widget of that name, for example after a change from one face to
    // another; focus is then left alone.
    if (!w) return;
    // A segmented row takes focus on its chosen segment. An index below zero, meaning no choice,
    // is raised to 0 so the first segment gets it; if there is no such segment, the row itself
    // takes focus below.
    if (auto* row = dynamic_cast<SegmentedRowBase*>(w)) {
        if (QAbstractButton* seg = row->segment(std::max(0, row->selectedIndex()))) {
            seg->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    w->setFocus(Qt::OtherFocusReason);
}

// ---- the skeleton's pieces ----

QWidget* skeletonCard(const GridMetrics& m, int hourColumns, int trucks) {
    auto* body = new QWidget;
    auto* v = columnOf(body);
    v->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->addWidget(new SkeletonBox({120.0, std::nullopt, 16, 6, false}));
    head->addStretch(1);
    head->addWidget(new SkeletonBox({90.0, std::nullopt, 16, 6, false}));
    v->addLayout(head);
    // Row 0 stands for the heading, hence one more than the trucks: 3 trucks make 4 rows. Heights
    // and widths come from GridMetrics, the same measures the grid is built with, so the
    // placeholder keeps its proportions.
    for (int r = 0; r < trucks + 1; ++r) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        const int height = r == 0 ? m.headerHeight : m.rowHeight;
        auto* name = new QWidget;
        name->setFixedSize(m.nameWidth, height);
        auto* nl = new QVBoxLayout(name);
        nl->setContentsMargins(m.compact ? 10 : 16, 0, 8, 0);
        nl->addWidget(new SkeletonBox({std::nullopt, 0.8, 12, 6, false}), 0, Qt::AlignVCenter);
        row->addWidget(name);
        for (int h = 0; h < hourColumns; ++h) {
            auto* cell = new QWidget;
            cell->setFixedSize(m.hourWidth, height);
            auto* cl = new QVBoxLayout(cell);
            cl->setContentsMargins(6, 0, 6, 0);
            cl->addWidget(new SkeletonBox({std::nullopt, 1.0, 10, 5, false}), 0, Qt::AlignVCenter);
            row->addWidget(cell);
        }
        // Pushes the totals to the right edge when the hour columns do not fill the card.
        row->addStretch(1);
        auto* total = new QWidget;
        total->setFixedSize(m.totalsWidth(), height);
        auto* tl = new QVBoxLayout(total);
        tl->setContentsMargins(8, 0, 12, 0);
        tl->addWidget(new SkeletonBox({std::nullopt, 0.7, 12, 6, false}), 0, Qt::AlignVCenter);
        row->addWidget(total);
        v->addLayout(row);
    }
    return new PanelCard(body);
}

}  // namespace

// ---- LogsheetSkeleton ----

LogsheetSkeleton::LogsheetSkeleton(FormFactor pageForm, int pageWidth, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("logsheet.skeleton"));
    const bool desktop = isDesktop(pageForm);
    const GridMetrics& m = GridMetrics::of(pageForm);
    // Worked out once from the width given at construction. A skeleton does not adapt its column
    // count later; signatureOf includes the same count so that the page makes a new one when it
    // changes.
    hourColumns_ = grid_layout::hourColumnsThatFit(m, grid_layout::cardWidth(pageWidth, pageForm));
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* column = new QWidget;
    auto* v = columnOf(column);
    v->setContentsMargins(desktop ? 20 : 12, desktop ? 0 : 12, desktop ? 20 : 12, 20);
    v->addWidget(new KpiRowSkeleton(!desktop));
    if (desktop) {
        v->addSpacing(12);
        auto* band = new QWidget;
        band->setFixedHeight(216);
        auto* bl = new QHBoxLayout(band);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->setSpacing(12);
        bl->addWidget(new SkeletonBox({std::nullopt, 1.0, 216, 16, false}), 3);
        bl->addWidget(new SkeletonBox({std::nullopt, 1.0, 216, 16, false}), 2);
        v->addWidget(band);
    }
    v->addSpacing(desktop ? 14 : 10);
    v->addWidget(skeletonCard(m, hourColumns_, 3));
    v->addSpacing(desktop ? 14 : 10);
    v->addWidget(skeletonCard(m, hourColumns_, 2));
    v->addStretch(1);
    if (desktop) {
        row->addWidget(column, 1);
        auto* panel = new QWidget;
        panel->setObjectName(QStringLiteral("logsheet.skeleton.panel"));
        // Uses the desktop sheet's own constant, so a change to the panel width there carries over
        // to the placeholder.
        panel->setFixedWidth(LogsheetDesktop::kPanelWidth);
        auto* pl = new QVBoxLayout(panel);
        pl->setContentsMargins(0, 0, 0, 0);
        pl->addWidget(new SkeletonBox({std::nullopt, 1.0, 600, 16, false}));
        pl->addStretch(1);
        auto* holder = new QVBoxLayout;
        holder->setContentsMargins(0, 12, 12, 12);
        holder->addWidget(panel);
        row->addLayout(holder);
    } else {
        auto* stack = new QVBoxLayout;
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        // The column takes all the stretch, which holds the fixed 56 px bar at the bottom edge.
        stack->addWidget(column, 1);
        auto* bar = new SkeletonBox({std::nullopt, 1.0, 56, 0, false});
        bar->setObjectName(QStringLiteral("logsheet.skeleton.bar"));
        bar->setFixedHeight(56);
        stack->addWidget(bar);
        row->addLayout(stack, 1);
    }
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new ShimmerScope(new SkeletonCard(inner)));
}

// ---- LogsheetView ----

LogsheetView::LogsheetView(LogsheetController& controller, SheetSlots pieces, QWidget* parent, ShellController* shell)
    : QWidget(parent), c_(controller), slots_(std::move(pieces)) {
    setObjectName(QStringLiteral("logsheet.page"));
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    auto& c = c_;
    // The new value is ignored: a change only asks for a rebuild, which reads everything afresh.
    // Whatever faceFor or signatureOf depends on needs a watch below, or the page keeps an
    // outdated face until something else changes.
    const auto again = [this](const auto&) { schedule(); };
    c.loading.watch(this, again);
    c.scopeLoading.watch(this, again);
    c.expectingServer.watch(this, again);
    c.sites.watch(this, again);
    c.userSites.watch(this, again);
    c.shifts.watch(this, again);
    c.lines.watch(this, again);
    c.tx.watch(this, again);
    c.readings.watch(this, again);
    c.rollovers.watch(this, again);
    c.revision.watch(this, again);
    c.chosenCrew.watch(this, again);
    c.hourNow.watch(this, again);
    // A shell passed in wins over the registered one. With neither, shell_ stays null, and the
    // filter and scrub watches and the ruler keys are left out.
    if (!shell) shell = Registry::instance().tryFind<ShellController>();
    shell_ = shell;
    if (shell) {
        shell->filter.watch(this, again);
        shell->scrubTime.watch(this, again);
        new LogsheetRulerKeys(c, *shell, this);
    }
    // Builds at once instead of scheduling, so face() and faceWidget() already answer when the
    // constructor returns.
    rebuild();
}

void LogsheetView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The faces made by faceFrame do not fill their background, so the page paints the surface
    // colour for them.
    p.fillRect(rect(), AppThemeContext::scheme(this).surface);
}

QString LogsheetView::askedSiteCode() const {
    // A loaded site answers for itself. Until then the shell's filter tells which site was asked
    // for, and without a shell the controller's code has to do.
    if (c_.site()) return c_.siteCode();
    return shell_ ? shell_->filter().site().code : c_.siteCode();
}

void LogsheetView::schedule() {
    // Further changes before the timer fires fold into the rebuild already queued, so a sync that
    // touches five watched values costs one rebuild.
    if (scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // The flag is tested again because rebuildNow() may have run in the meantime and cleared
        // it. The view is the timer's context, so nothing fires once the view is gone.
        if (scheduled_) rebuild();
    });
}

// Deletes the old face within this call if a new one is due, so it must not be called from a
// handler of a control on that face.
void LogsheetView::rebuildNow() { rebuild(); }

void LogsheetView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const FormFactor before = Breakpoints::of(double(event->oldSize().width()));
    const FormFactor now = Breakpoints::of(double(event->size().width()));
    // Within one form factor the layouts absorb a resize by themselves. The skeleton is the
    // exception, since its number of hour columns depends on the exact width.
    if (before != now || face_ == LogsheetFace::skeleton) schedule();
}

// Sums up what a face fixes at build time; rebuild() keeps the widget while this text is
// unchanged. Anything changeable added to noSite(), unclosed() or notStarted() must be added here
// too, or the face goes on showing the old value.
QString LogsheetView::signatureOf(LogsheetFace face) {
    auto& c = c_;
    const auto flag = [](bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); };
    switch (face) {
        case LogsheetFace::skeleton: {
            // Holds the column count, not the width: "1|8" is a desktop skeleton of eight columns,
            // and it survives resizes that still fit eight.
            const FormFactor f = pageForm();
            return flag(isDesktop(f)) + u'|' +
                   QString::number(grid_layout::hourColumnsThatFit(GridMetrics::of(f),
                                                                   grid_layout::cardWidth(width(), f)));
        }
        case LogsheetFace::noSite: return askedSiteCode();
        case LogsheetFace::unclosed: {
            const auto shift = c.unclosedBefore();
            // The id tells apart two shifts that share a label, which matters because the button
            // of that face captures the first hour of one particular shift.
            return shift ? shift->id + u'|' + c.labelOf(*shift) + u'|' + flag(c.readOnly()) : QString();
        }
        case LogsheetFace::notStarted: {
            // A missing crew or previous shift is written as "-", so that gaining or losing one
            // changes the text.
            const auto crew = c.crewToStart();
            const auto prev = c.previousShift();
            return QStringList{c.windowLabel(),
                               flag(c.readOnly()),
                               flag(c.mayOpenShift()),
                               flag(slots_.planEditable && slots_.planEditable(c)),
                               c.blockedReason().value_or(QString()),
                               c.startRefusal().value_or(QString()),
                               crew ? enumName(*crew) : QStringLiteral("-"),
                               c.lastShiftPairs().isEmpty() ? QString() : c.lastShiftPairsLabel(),
                               prev ? c.labelOf(*prev) : QStringLiteral("-")}
                .join(u'|');
        }
        // Always empty, so a sheet once built is kept through data changes for as long as the face
        // stays the same. Moving between desktop and mobile still rebuilds, because the face
        // itself differs.
        case LogsheetFace::desktop:
        case LogsheetFace::mobile: return {};
    }
    return {};
}

void LogsheetView::rebuild() {
    // Cleared first, so that a change arriving while the face is being built can queue another
    // rebuild.
    scheduled_ = false;
    const FormFactor form = pageForm();
    const LogsheetFace face =
        logsheet_view::faceFor(c_.unread(), c_.site().has_value(), c_.unclosedBefore().has_value(), c_.isStarted(),
                               form);
    const QString signature = signatureOf(face);
    // faceWidget_ is a QPointer and turns null if the widget was deleted from elsewhere; the face
    // is then built again even with an equal signature.
    if (built_ && face == face_ && signature == signature_ && faceWidget_) return;
    // Must be read before the old face is deleted, since the focused widget goes with it.
    const QString focused = focusKey(faceWidget_);
    face_ = face;
    signature_ = signature;
    built_ = true;
    // Rebuilds run from the event loop (schedule) or a test, never from
    // inside a control of the old face, so it can go at once.
    delete faceWidget_.data();
    QWidget* w = build(face);
    root_->addWidget(w);
    faceWidget_ = w;
    // Counts faces really built; a rebuild that ended at the signature check above does not add to
    // it.
    ++faceBuilds_;
    // Comes after addWidget, when the new face is already part of the page and its controls can
    // take focus in that window.
    restoreFocus(w, focused);
}

QWidget* LogsheetView::build(LogsheetFace face) {
    switch (face) {
        case LogsheetFace::skeleton: return new LogsheetSkeleton(pageForm(), width());
        case LogsheetFace::noSite: return noSite(askedSiteCode());
        // The dereference relies on faceFor: rebuild() chooses this face only when
        // unclosedBefore() has a value, and calls build() in the same turn.
        case LogsheetFace::unclosed: return unclosed(*c_.unclosedBefore());
        case LogsheetFace::notStarted: return notStarted();
        case LogsheetFace::desktop: return new LogsheetDesktop(c_, slots_);
        case LogsheetFace::mobile: return new LogsheetMobile(c_, slots_);
    }
    return new QWidget;
}

QWidget* LogsheetView::noSite(const QString& code) {
    auto* column = new QWidget;
    auto* v = columnOf(column);
    const auto& t = AppThemeContext::of(this);
    const QColor muted = t.scheme.onSurfaceVariant;
    v->addWidget(centred(new ConIcon(shellIconAsset(QStringLiteral("place")), 40, muted)));
    v->addSpacing(12);
    v->addWidget(centredText(code + QStringLiteral(" is not in your sites"), t.textTheme.titleMedium, t.scheme.onSurface,
                             QStringLiteral("logsheet.no_site.title")));
    v->addSpacing(6);
    v->addWidget(centredText(QStringLiteral("Pick a site you are posted to from the switcher above, or wait for the "
                                            "first sync to bring your sites down."),
                             t.textTheme.bodyMedium, muted));
    return faceFrame(column, 420, QStringLiteral("logsheet.no_site"));
}

QWidget* LogsheetView::unclosed(const Shift& shift) {
    auto& c = c_;
    auto* column = new QWidget;
    auto* v = columnOf(column);
    const auto& t = AppThemeContext::of(this);
    const QColor muted = t.scheme.onSurfaceVariant;
    auto* icon = new ConIcon(shellIconAsset(QStringLiteral("lock_clock")), 40, t.colors.warn);
    icon->setObjectName(QStringLiteral("logsheet.unclosed.icon"));
    v->addWidget(centred(icon));
    v->addSpacing(12);
    v->addWidget(centredText(c.labelOf(shift) + QStringLiteral(" is still open"), t.textTheme.titleMedium,
                             t.scheme.onSurface, QStringLiteral("logsheet.unclosed.title")));
    if (c.readOnly()) {
        v->addSpacing(8);
        v->addWidget(readOnlyTag());
    }
    v->addSpacing(8);
    v->addWidget(centredText(
        QStringLiteral("A shift is closed out before the next one starts, so the hour meters are read while the "
                       "machines still show the right figures. Close that shift and this one opens."),
        t.textTheme.bodyMedium, muted));
    v->addSpacing(16);
    auto* go = new QPushButton(shellIcon(QStringLiteral("back"), 18, t.scheme.onPrimary), QStringLiteral("View that shift"));
    go->setObjectName(QStringLiteral("logsheet.go_unclosed"));
    // Worked out now and captured by value, so the click handler does not lean on `shift`, a
    // reference meant for this call.
    const Instant first = LogsheetController::firstHourOf(shift);
    QPointer<LogsheetView> self = this;
    connect(go, &QPushButton::clicked, this, [self, first] {
        if (self) self->c_.goToHour(first);
    });
    v->addWidget(centred(go));
    v->addSpacing(12);
    v->addWidget(centredText(QStringLiteral("Downtime can still be logged while this stands."), t.text.caption, muted));
    return faceFrame(column, 460, QStringLiteral("logsheet.unclosed"));
}

QFuture<void> LogsheetView::start(bool carry) {
    // A second press during a run joins it and gets the same future; its own `carry` is not looked
    // at. "Start blank" pressed while a carried start runs therefore starts nothing further.
    if (starting_ && !starting_->isFinished()) return *starting_;
    QFuture<void> run = doneOf(this, carry ? c_.startShiftCarryingPairs() : c_.startShift());
    // Stored before the callback is attached, so the reset in the callback cannot be overwritten
    // by this assignment.
    starting_ = run;
    QPointer<LogsheetView> self = this;
    whenFinished(this, run, [self](QFuture<void>) {
        if (!self) return;
        // Reset before scheduling, so the next build no longer counts this run as busy.
        self->starting_.reset();
        self->schedule();
    });
    return run;
}

QWidget* LogsheetView::notStarted() {
    auto& c = c_;
    auto* column = new QWidget;
    auto* v = columnOf(column);
    const auto& t = AppThemeContext::of(this);
    const QColor muted = t.scheme.onSurfaceVariant;
    const bool mayStart = c.mayOpenShift();
    // True for a user who cannot open the shift but can edit the plan. The slot is tested first,
    // because calling an empty std::function throws.
    const bool planOnly = !mayStart && slots_.planEditable && slots_.planEditable(c);
    // The reason this shift cannot be started here, if there is one. The plan-only text comes
    // first, then the controller's blocked reason, then its start refusal. It replaces the default
    // text and also locks the controls: with a blocked reason "X", the text reads X, the crew
    // choice is not written back, and the start buttons are disabled with X as tooltip.
    std::optional<QString> hold;
    if (planOnly) hold = QString::fromLatin1(kNotStartedHold);
    else if (auto why = c.blockedReason()) hold = why;
    else hold = c.startRefusal();

    v->addWidget(centred(new ConIcon(shellIconAsset(QStringLiteral("play_circle")), 40, muted)));
    v->addSpacing(12);
    v->addWidget(centredText(c.windowLabel() + QStringLiteral(" has not been started"), t.textTheme.titleMedium,
                             t.scheme.onSurface, QStringLiteral("logsheet.not_started.title")));
    if (c.readOnly()) {
        v->addSpacing(8);
        v->addWidget(readOnlyTag());
    }
    v->addSpacing(8);
    v->addWidget(centredText(hold.value_or(QStringLiteral(
                                 "Start it when the crew is on site. Until it is started the sheet asks nothing of it: a "
                                 "day the pit stands down owes no hours, and nothing is measured against a fleet that "
                                 "is not out.")),
                             t.textTheme.bodyMedium, muted, QStringLiteral("logsheet.not_started.text")));
    if (planOnly && slots_.planButton) {
        // The slot may return null; then neither the button nor the gap above it is added.
        if (QWidget* plan = slots_.planButton(c)) {
            // Replaces any name the slot gave its button, so this page's name for it holds whoever
            // built it.
            plan->setObjectName(QStringLiteral("logsheet.plan.set"));
            v->addSpacing(16);
            v->addWidget(centred(plan));
        }
    }
    // Without the right to open a shift the face ends here, with its text and perhaps the plan
    // button.
    if (mayStart) {
        v->addSpacing(20);
        v->addWidget(new AppSectionLabel(QStringLiteral("Crew on shift")));
        v->addSpacing(8);
        using CrewChoice = std::optional<CrewCode>;
        AppSegmentedRow<CrewChoice>::Params crew;
        crew.options = {CrewCode::A, CrewCode::B, CrewCode::C};
        crew.selected = c.crewToStart();
        crew.labelOf = [](const CrewChoice& code) -> QString {
            return QStringLiteral("Crew ") + (code ? enumName(*code) : QString());
        };
        // While the start is held no handler is set, so the row shows the crew but a click does
        // not reach chosenCrew.
        if (!hold) {
            QPointer<LogsheetView> self = this;
            crew.onChanged = [self](const CrewChoice& code) {
                // Writing chosenCrew triggers its watch, which schedules the rebuild. The row that
                // was clicked is thus deleted only after its handler has returned.
                if (self) self->c_.chosenCrew = code;
            };
        }
        auto* row = new AppSegmentedRow<CrewChoice>(crew);
        // The name is what lets restoreFocus find the row again after the rebuild that a crew
        // choice causes.
        row->setObjectName(QStringLiteral("logsheet.start.crew"));
        v->addWidget(row);
        v->addSpacing(16);
        const QList<LogsheetLine> pairs = c.lastShiftPairs();
        const QIcon play = shellIcon(QStringLiteral("play"), 18, t.scheme.onPrimary);
        // A face built while a start is running gets disabled buttons from the outset.
        const bool busy = starting_ && !starting_->isFinished();
        const auto startButton = [&](const QString& label, bool carry, bool filled, const QString& key) {
            QPointer<LogsheetView> self = this;
            // The button gets the future of the whole start to wait on. If the view is gone by
            // then, a finished future stands in for it.
            auto* b = new AsyncButton(
                label, [self, carry]() { return self ? self->start(carry) : readyFuture(); }, filled,
                filled ? play : QIcon());
            b->setObjectName(key);
            if (!filled) b->setProperty("variant", QStringLiteral("outlined"));
            if (hold || busy) b->setEnabled(false);
            if (hold) b->setToolTip(*hold);
            return b;
        };
        // With no machines to carry there is one filled button. Otherwise carrying is the filled
        // choice and the blank start is outlined below it; "logsheet.start" names the start
        // without machines in both cases.
        if (pairs.isEmpty()) {
            v->addWidget(startButton(QStringLiteral("Start shift"), false, true, QStringLiteral("logsheet.start")));
        } else {
            v->addWidget(startButton(QStringLiteral("Start with the same machines (") + c.lastShiftPairsLabel() +
                                         QStringLiteral(")"),
                                     true, true, QStringLiteral("logsheet.start.carry")));
            v->addSpacing(8);
            v->addWidget(startButton(QStringLiteral("Start blank"), false, false, QStringLiteral("logsheet.start")));
        }
        v->addSpacing(12);
        QString caption;
        if (pairs.isEmpty()) {
            caption = QStringLiteral("Recording the first load starts it too.");
        } else {
            const auto prev = c.previousShift();
            // The pairs can be there while previousShift() has none to offer, so the caption falls
            // back to a general wording.
            caption = QStringLiteral("Carried from ") + (prev ? c.labelOf(*prev) : QStringLiteral("the last shift")) +
                      QStringLiteral(". Anything that is not out tonight comes off the sheet the ordinary way.");
        }
        QLabel* cap = plainLabel(caption, t.text.caption, muted);
        cap->setObjectName(QStringLiteral("logsheet.start.caption"));
        v->addWidget(cap);
    }
    return faceFrame(column, 460, QStringLiteral("logsheet.not_started"));
}

}  // namespace qrd
