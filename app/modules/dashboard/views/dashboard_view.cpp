/*
 * Lays out the dashboard page and keeps its parts in step with the scope controller. Signals lead
 * to showBoard(), showOffline() and showFooter(), each of which compares what is shown with what
 * is needed and replaces a part only when they differ. Pulls arrive through the event filter on
 * the body's viewport: pulling() moves the body and the indicator, and letGo() resets them and
 * refreshes if the pull went far enough. The pull, the spacing and the parts share the layout
 * margins, so each change of margins rewrites all four sides from the stored margin_ and gap_.
 */
#include "app/modules/dashboard/views/dashboard_view.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/components/cards/as_of_caption.h"
#include "app/components/common/form_factor.h"
#include "app/components/common/skeleton.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/icons/app_icons.h"
#include "app/components/shell/shell_icons.h"
#include "app/modules/dashboard/controllers/dashboard_scope_controller.h"
#include "app/modules/dashboard/views/boards/mine_manager_board.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_board.h"
#include "app/modules/dashboard/views/boards/tally_clerk_board.h"
#include "app/modules/dashboard/views/dashboard_filter_bar.h"
#include "app/modules/dashboard/views/dashboard_strip_header.h"
#include "app/modules/dashboard/views/dashboard_strip_source.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace dashboard_page {

// A loading roster already gets the board, so the empty state doesn't flash up before the sites
// are known. With a site resolved the roster state doesn't matter. Variants without a case of
// their own get the mine manager's board.
BoardKind boardFor(DashboardVariant variant, bool siteResolved, RosterState rosterState) {
    const bool board = siteResolved || rosterState == RosterState::loading || rosterState == RosterState::ready;
    if (!board) return BoardKind::none;
    switch (variant) {
        case DashboardVariant::shiftSupervisor: return BoardKind::shiftSupervisor;
        case DashboardVariant::tallyClerk: return BoardKind::tallyClerk;
        default: return BoardKind::mineManager;
    }
}

NoSitesForm noSitesFormOf(RosterState rosterState) {
    if (rosterState == RosterState::closed)
        return {QStringLiteral("block"), QStringLiteral("No site is open to you on this board")};
    return {QStringLiteral("cloud_off"), QStringLiteral("Connect once to load sites")};
}

}  // namespace dashboard_page

namespace {

using namespace dashboard_page;

QVBoxLayout* boxWithin(QWidget* box) {
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    return v;
}

// The box is returned without a parent; the caller has to put it into a layout, which gives it an
// owner.
QWidget* noSitesState(const NoSitesForm& form, QWidget* context) {
    const auto& t = AppThemeContext::of(context);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("dash.noSites"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, kNoSitesPadding, 0, kNoSitesPadding);
    v->setSpacing(12);
    auto* icon = new ConIcon(shellIconAsset(form.icon), 40, t.scheme.onSurfaceVariant);
    icon->setObjectName(QStringLiteral("dash.noSites.") + form.icon);
    v->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new QLabel(form.title);
    title->setObjectName(QStringLiteral("dash.noSites.title"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignCenter);
    AppTheme::styleText(title, t.textTheme.titleMedium, t.scheme.onSurface);
    v->addWidget(title);
    return box;
}

}  // namespace

// ---- the pull's indicator ----

PullIndicator::PullIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dash.pull"));
    setFixedSize(kSize, kSize);
    // The indicator floats over the body, so mouse events have to pass through it to reach the
    // page beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void PullIndicator::setProgress(double progress) {
    progress_ = std::clamp(progress, 0.0, 1.0);
    update();
}

void PullIndicator::paintEvent(QPaintEvent*) {
    const ColorScheme& s = AppThemeContext::scheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(s.surfaceContainerHigh);
    p.drawEllipse(rect().adjusted(1, 1, -1, -1));
    QPen pen(s.primary, stroke());
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF arc = QRectF(rect()).adjusted(10, 10, -10, -10);
    // Qt counts arcs in sixteenths of a degree from three o'clock, with negative spans clockwise.
    // The arc starts at the top; progress 0.5 spans 150 degrees, and a full pull 300, which leaves
    // a gap of 60.
    p.drawArc(arc, 90 * 16, -int(std::round(progress_ * 300 * 16)));
}

// ---- the page ----

DashboardView::DashboardView(DashboardScopeController& controller, Registry& registry, QWidget* parent)
    : QWidget(parent), c_(controller), registry_(registry) {
    setObjectName(QStringLiteral("dash.page"));
    const auto& t = AppThemeContext::of(this);
    AppTheme::setSurface(this, {t.scheme.surface, QColor(), 0});

    strip_ = new DashboardStripElement(c_);
    header_ = new PinnedStripHeader({.height = DashboardFilterBar::extentOf(this),
                                     .inset = BoardSpacing::of(Breakpoints::of(this)).margin,
                                     .strip = strip_});

    body_ = new QScrollArea;
    body_->setObjectName(QStringLiteral("dash.body"));
    AppTheme::setRole(body_, "clear");
    body_->setFrameShape(QFrame::NoFrame);
    body_->setWidgetResizable(true);
    body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll area's mouse and wheel events arrive at its viewport, so the pull is watched there
    // and not on body_.
    body_->viewport()->installEventFilter(this);
    // Tab goes from the strip to the board's cards; the body scrolls with them.
    body_->setFocusPolicy(Qt::NoFocus);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("dash.body.content"));
    column_ = boxWithin(content);
    noticeBox_ = new QWidget;
    boxWithin(noticeBox_);
    boardBox_ = new QWidget;
    boardSlot_ = boxWithin(boardBox_);
    footerBox_ = new QWidget;
    boxWithin(footerBox_);
    column_->addWidget(noticeBox_);
    column_->addWidget(boardBox_);
    column_->addWidget(footerBox_);
    column_->addStretch(1);
    body_->setWidget(content);

    // The shimmer scope holds the strip and the body, one sweep for every skeleton.
    auto* inner = new QWidget;
    auto* innerColumn = boxWithin(inner);
    innerColumn->addWidget(header_);
    innerColumn->addWidget(body_, 1);
    shimmer_ = new ShimmerScope(inner);
    shimmer_->setObjectName(QStringLiteral("dash.shimmer"));
    boxWithin(this)->addWidget(shimmer_);

    // A child of the page outside its layout, so it can lie over the body and be moved freely by
    // placeIndicator().
    indicator_ = new PullIndicator(this);

    // Spacing comes first: it sets gap_, which the notice and the footer use for their margins and
    // which is -1 until then.
    applySpacing();
    showOffline();
    showBoard();
    showFooter();

    for (const ObservableSignal* s :
         {c_.filter.signal(), c_.sites.signal(), c_.referencePending.signal(), c_.revision.signal()})
        connect(s, &ObservableSignal::changed, this, [this] { showBoard(); });
    connect(c_.staleSince.signal(), &ObservableSignal::changed, this, [this] {
        showOffline();
        showFooter();
    });
    for (const ObservableSignal* s : {c_.refreshedAt.signal(), c_.pendingWrites.signal()})
        connect(s, &ObservableSignal::changed, this, [this] { showFooter(); });

    // The controller refreshes on its timer only while the page shows.
    dashboard_filter_bar::afterFrame(this, [this] {
        // Runs after the constructor has returned, so the registry is asked again whether this
        // controller is still the current one before it is switched on.
        if (registry_.tryFind<DashboardScopeController>() == &c_) c_.active = true;
    });
}

DashboardView::~DashboardView() {
    // The controller is touched only if the registry still holds this very one; by now it may have
    // been removed or replaced.
    if (registry_.tryFind<DashboardScopeController>() == &c_) c_.active = false;
}

void DashboardView::resizeEvent(QResizeEvent*) {
    applySpacing();
    // Comes after applySpacing(), which may change the header height that the indicator's position
    // is measured from.
    placeIndicator();
}

void DashboardView::applySpacing() {
    const BoardSpacing spacing = BoardSpacing::of(Breakpoints::of(this));
    // Handed over before the early return below, because the strip's height can change while
    // margin and gap stay the same.
    header_->setDelegate({.height = DashboardFilterBar::extentOf(this), .inset = spacing.margin, .strip = strip_});
    // Both start at -1, so the first call gets past this check.
    if (spacing.margin == margin_ && spacing.gap == gap_) return;
    margin_ = spacing.margin;
    gap_ = spacing.gap;
    const int m = int(std::round(margin_));
    const int g = int(std::round(gap_));
    column_->setContentsMargins(m, int(std::round(pulled_ / 2)), m, 2 * g);
    boardBox_->layout()->setContentsMargins(0, g, 0, 0);
    // The gap belongs to the part: without a footer or a notice its box takes up no height.
    footerBox_->layout()->setContentsMargins(0, footer_ ? g : 0, 0, 0);
    noticeBox_->layout()->setContentsMargins(0, notice_ ? g : 0, 0, 0);
}

void DashboardView::showBoard() {
    const BoardKind kind = boardFor(c_.variant(), c_.siteRow().has_value(), c_.rosterState());
    const std::optional<NoSitesForm> form =
        kind == BoardKind::none ? std::optional(noSitesFormOf(c_.rosterState())) : std::nullopt;
    // The filter and revision signals fire far more often than the kind changes, so a board of the
    // same kind is kept. kindShown_ lets the first call through even when the kind is none, which
    // kind_ already holds at the start.
    if (kindShown_ && kind == kind_ && form == noSitesForm_) return;
    kindShown_ = true;
    kind_ = kind;
    noSitesForm_ = form;
    // Hidden at once so that old and new never show together, but deleted later, since the change
    // may come from an event the old widget is still handling. The pointers are cleared, so
    // board() gives null while the empty state shows.
    for (QWidget** old : {&board_, &noSites_}) {
        if (!*old) continue;
        (*old)->hide();
        (*old)->deleteLater();
        *old = nullptr;
    }
    if (form) {
        noSites_ = noSitesState(*form, this);
        boardSlot_->addWidget(noSites_);
        return;
    }
    BoardContext context{.c = c_,
                         .canOpen =
                             [registry = &registry_](NavId id) {
                                 // The shell is looked up at each call, not when the board is
                                 // made; without one, nothing can be opened.
                                 auto* shell = registry->tryFind<ShellController>();
                                 return shell && shell->isVisible(id);
                             },
                         .registry = &registry_,
                         .showLogsheetFor =
                             [registry = &registry_](const QDateTime& hour, const QString& siteCode) {
                                 if (auto* shell = registry->tryFind<ShellController>())
                                     shell->showLogsheetFor(hour, siteCode);
                             },
                         .keysBefore = [strip = strip_] { return board_kit::lastStopIn(strip); }};
    switch (kind) {
        case BoardKind::shiftSupervisor: board_ = new ShiftSupervisorBoard(context); break;
        case BoardKind::tallyClerk: board_ = new TallyClerkBoard(context); break;
        default: board_ = new MineManagerBoard(context); break;
    }
    ++boardBuilds_;
    boardSlot_->addWidget(board_);
}

void DashboardView::showOffline() {
    const bool offline = c_.staleSince().has_value();
    // Covers both ways at once: offline with a notice, or online without one, needs no work. A new
    // staleSince time alone therefore leaves the notice as it is.
    if (offline == bool(notice_)) return;
    if (notice_) {
        notice_->hide();
        notice_->deleteLater();
        notice_ = nullptr;
    } else {
        notice_ = new GridNotice(kOffline);
        notice_->setObjectName(QStringLiteral("dash.offline"));
        noticeBox_->layout()->addWidget(notice_);
    }
    noticeBox_->layout()->setContentsMargins(0, notice_ ? int(std::round(gap_)) : 0, 0, 0);
}

void DashboardView::showFooter() {
    const bool offline = c_.staleSince().has_value();
    // Gathered anew on each call, since the last read and the count of unsent writes can change
    // while the page stays offline.
    const AsOfValue value{.mode = AsOfMode::lastCopy, .at = c_.refreshedAt(), .unsent = c_.pendingWrites()};
    const QDate today = c_.now().toLocal().date();
    if (!offline) {
        if (footer_) {
            footer_->hide();
            footer_->deleteLater();
            footer_ = nullptr;
        }
    } else if (footer_) {
        // An existing caption takes the new value in place, so it isn't remade at every signal.
        footer_->setValue(value, today);
    } else {
        footer_ = new AsOfCaption(value, today);
        footer_->setObjectName(QStringLiteral("dash.footer"));
        // At the start: the caption is no wider than its words.
        footerBox_->layout()->addWidget(footer_);
    }
    footerBox_->layout()->setContentsMargins(0, footer_ ? int(std::round(gap_)) : 0, 0, 0);
}

// ---- pull to refresh ----

void DashboardView::pullRefresh() {
    // Not waited for: the indicator goes while the refresh runs on.
    c_.refreshNow();
}

// Goes the same way as a real drag and its release: 72 pixels or more refresh, fewer only spring
// back.
void DashboardView::pullBy(double pixels) {
    pulling(pixels);
    letGo();
}

bool DashboardView::atTop() const { return body_->verticalScrollBar()->value() <= body_->verticalScrollBar()->minimum(); }

void DashboardView::pulling(double pixels) {
    // The full distance is kept, as letGo() compares it with the refresh point; dragging upwards
    // counts as no pull.
    pulled_ = std::max(0.0, pixels);
    // The body gives a little as it is pulled past its top.
    const int m = int(std::round(margin_));
    // The body moves half as far as the pull and stops at 36: a pull of 50 gives 25, and one of
    // 100 gives 36.
    column_->setContentsMargins(m, int(std::round(std::min(pulled_, kPullToRefresh) / 2)), m,
                                2 * int(std::round(gap_)));
    // May exceed 1 on a long pull; setProgress() clamps it.
    indicator_->setProgress(pulled_ / kPullToRefresh);
    indicator_->setVisible(pulled_ > 0);
    indicator_->raise();
    placeIndicator();
}

void DashboardView::letGo() {
    // Decided before pulling(0) clears pulled_; after it, no pull would ever refresh.
    const bool refresh = pulled_ >= kPullToRefresh;
    pulling(0);
    dragFrom_.reset();
    // Cleared along with the drag, so the next wheel notch starts from zero.
    wheelPulled_ = 0;
    if (refresh) pullRefresh();
}

void DashboardView::placeIndicator() {
    // Uses the same half distance as the body's top margin, so the indicator travels down with the
    // content.
    const int top = header_->height() + int(std::round(std::min(pulled_, kPullToRefresh) / 2));
    indicator_->move((width() - PullIndicator::kSize) / 2, top);
}

bool DashboardView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != body_->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            // Only a press made at the top starts a pull; one made further down leaves dragFrom_
            // empty, and its moves and release do nothing here. The press isn't consumed, so the
            // viewport still gets it.
            if (e->button() == Qt::LeftButton && atTop()) dragFrom_ = e->position().y();
            break;
        }
        case QEvent::MouseMove:
            if (dragFrom_) pulling(static_cast<QMouseEvent*>(event)->position().y() - *dragFrom_);
            break;
        case QEvent::MouseButtonRelease:
            if (dragFrom_) letGo();
            break;
        case QEvent::Wheel: {
            const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
            if (dy > 0 && atTop()) {
                // A full notch is 120 units and adds 36, so two notches reach 72 and refresh.
                // Finer wheels add up in parts: 30 units add 9.
                wheelPulled_ += kWheelPull * dy / 120.0;
                pulling(wheelPulled_);
                // A wheel has no release event, so reaching the refresh point is what lets go.
                if (wheelPulled_ >= kPullToRefresh) letGo();
                // Consumed, so the scroll area doesn't handle the same notch as well.
                return true;
            }
            if (dy < 0 && wheelPulled_ > 0) {
                // A notch back lets go of the pull; the body stays at its top.
                wheelPulled_ = 0;
                pulling(0);
                return true;
            }
            break;
        }
        default: break;
    }
    // Mouse events end up here even during a pull, so they go on to the viewport as usual.
    return QWidget::eventFilter(watched, event);
}

}  // namespace qrd
