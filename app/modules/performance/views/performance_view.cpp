// The performance page (PerformanceView) and its presenting.
#include "app/modules/performance/views/performance_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "app/components/cards/line_limited_text.h"
#include "app/components/cards/step_button.h"
#include "app/components/common/page_router.h"
#include "app/components/common/paint_colour.h"
#include "app/components/common/plain_label.h"
#include "app/components/common/progress_ring.h"
#include "app/components/common/section_card.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/small_controls.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/icons/app_icons.h"
#include "app/core/reactive/guard.h"
#include "app/core/route_names.h"
#include "app/modules/performance/controllers/performance_controller.h"
#include "app/platform/desktop/window_port.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

// ---- rules ----------------------------------------------------------------------

namespace perf_page {

// The width is inclusive at the break: 600 gives 20, 599 gives 12. layOut() puts the result on the
// left and right of the scrolled column only; top and bottom stay 12 and 24.
int margin(int width) { return width >= 600 ? 20 : 12; }
// 1100 itself counts as wide. The answer goes to the board view, and showBoard() treats a flip as
// a reason to lay the cards out again.
bool wide(int width) { return width >= 1100; }

QString title(const PerfWindow& window) { return QStringLiteral("Performance · ") + window.label(); }

// Builds the line from left to right, leaving out each part that does not apply. With 3 chosen of
// 8 active it starts "3 of 8 sites"; with 0 chosen it starts "All 8 sites".
QString status(int chosen, int active, bool compare, const QString& comparedWith, const std::optional<Instant>& readAt,
               bool presenting) {
    // An empty choice means no filter, so it stands for every active site. Choosing all of them by
    // hand gives n == active as well and reads the same.
    const int n = chosen > 0 ? chosen : active;
    QString s = n == active ? QStringLiteral("All %1 sites").arg(n) : QStringLiteral("%1 of %2 sites").arg(n).arg(active);
    if (compare) s += QStringLiteral(" · against ") + comparedWith;
    // The read time is an instant; it is turned into local time before the hours and minutes are
    // written.
    if (readAt) s += QStringLiteral(" · as of ") + readAt->toLocal().toQDateTime().toString(QStringLiteral("HH:mm"));
    if (presenting) s += kRefreshNote;
    return s;
}

// The first tag names the window, or just the period when space is short. With three sites, two of
// them chosen, and the comparison on, the compact form is the period's label, "2 sites",
// "Compared".
QStringList tags(bool compact, const PerfWindow& window, const QList<PerfSite>& sites, const QSet<QString>& chosen,
                 bool compare) {
    QStringList out{compact ? label(window.period()) : window.label()};
    // With fewer than two sites there is nothing to choose between, and the panel hides its site
    // list under the same condition, so no tag speaks of sites.
    if (sites.size() >= 2) {
        if (chosen.isEmpty()) {
            out << QStringLiteral("All sites");
        } else if (chosen.size() == 1) {
            // The words stand in when the chosen id is not among the sites passed in; otherwise
            // the loop replaces them with that site's code.
            QString code = QStringLiteral("1 site");
            for (const PerfSite& s : sites)
                if (chosen.contains(s.id)) code = s.code;
            out << code;
        } else {
            out << QStringLiteral("%1 sites").arg(chosen.size());
        }
    }
    if (compare) out << (compact ? QStringLiteral("Compared") : QStringLiteral("Compared with ") + window.comparedWith());
    return out;
}

// The label is lowered because it stands inside the sentence, as in "The week before" for a label
// "Week".
QString stepTip(PerfPeriod period, bool later) {
    return QStringLiteral("The ") + label(period).toLower() + (later ? QStringLiteral(" after") : QStringLiteral(" before"));
}

// A site whose name repeats its code is written once, so the row does not read "A1 · A1".
QString siteRowTitle(const PerfSite& site) {
    return site.name == site.code ? site.code : site.code + QStringLiteral(" · ") + site.name;
}

}  // namespace perf_page

namespace {

const AppThemeData& themeOf(const QWidget* place) { return AppThemeContext::of(place); }

// Tells the rows and header buttons of this page when Return or Enter should press them. A key
// with a modifier is refused here and goes on to the base class's own handling.
bool activates(const QKeyEvent* e) {
    return e->modifiers() == Qt::NoModifier && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter);
}

// The row is made without a parent, and its layout takes the items in as the row's children. The
// caller has to put the row into a layout of its own, which then owns the lot. `out` hands back
// the inner layout for callers that append items with a stretch or an alignment.
QWidget* rowOf(std::initializer_list<QWidget*> items, int spacing, QHBoxLayout** out = nullptr) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    for (QWidget* w : items) h->addWidget(w);
    if (out) *out = h;
    return row;
}

}  // namespace

// ---- dense rows -------------------------------------------------------------------

PerfSwitchRow::PerfSwitchRow(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Hover events make Qt repaint the row when the pointer enters or leaves; paintEvent() reads
    // underMouse(), so without them the hover ground would appear late or linger.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The 60 is what paintEvent() takes from the text: 8 before it, 8 between it and the track, the 36
// wide track and 8 after. A text 200 wide asks for 260; the track then starts at 216 and the text
// gets 216 - 16 = 200, so it is not cut.
QSize PerfSwitchRow::sizeHint() const {
    const QFontMetrics m(AppTheme::scaled(this, AppThemeContext::of(this).textTheme.bodyMedium));
    return {m.horizontalAdvance(text()) + 60, 36};
}

void PerfSwitchRow::paintEvent(QPaintEvent*) {
    const auto& t = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    // Hover fills the ground and focus draws the dotted border; the two are chosen separately, so
    // a focused row under the pointer shows both.
    if (underMouse() || hasFocus()) {
        p.setPen(hasFocus() ? QPen(t.scheme.outline, 1, Qt::DotLine) : Qt::NoPen);
        p.setBrush(underMouse() ? t.hover : Qt::transparent);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    // The track keeps 8 from the right edge and is centred in height: in a row 260 by 36 it covers
    // x 216 to 252 and y 8 to 28.
    const QRectF track(r.right() - 8 - 36, r.center().y() - 10, 36, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? t.scheme.primary : t.scheme.surfaceContainerHighest);
    p.drawRoundedRect(track, 10, 10);
    p.setPen(isChecked() ? Qt::NoPen : QPen(t.scheme.outline, 1));
    // Inset by half a pixel so that the 1 wide border of the off state falls inside the track
    // instead of straddling its edge; the radius shrinks by the same half.
    p.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? t.scheme.onPrimary : t.scheme.outline);
    // The knob is larger when on, but its centre is 10 from the track's end in both states, which
    // is half the track's height. So the margin around it is 2 when on and 4 when off.
    const double knob = isChecked() ? 16 : 12;
    const double cx = isChecked() ? track.right() - 10 : track.left() + 10;
    p.drawEllipse(QPointF(cx, track.center().y()), knob / 2, knob / 2);
    const TextStyle style = AppTheme::scaledStyle(this, t.textTheme.bodyMedium);
    // The text's box is shrunk to one line height in the middle of the row: a line height of 20 in
    // a row of 36 leaves 8 above and below. A title too long for the space before the track ends
    // in an ellipsis.
    Paint::text(p, QRectF(8, 0, track.left() - 16, r.height()).adjusted(0, (r.height() - style.lineHeight) / 2, 0,
                                                                        -(r.height() - style.lineHeight) / 2),
                QFontMetricsF(style.font()).elidedText(text(), Qt::ElideRight, track.left() - 16), style, t.scheme.onSurface);
}

// click() flips the switch and emits clicked, so the keyboard runs the same handler as the mouse.
// Accepting the event first keeps it from travelling on to the parent.
void PerfSwitchRow::keyPressEvent(QKeyEvent* event) {
    if (activates(event)) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

PerfCheckRow::PerfCheckRow(const QString& title, QWidget* parent) : QCheckBox(title, parent) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(32);
}

// The same route as in PerfSwitchRow: click() changes the box and emits clicked, on which the
// panel's site handlers hang.
void PerfCheckRow::keyPressEvent(QKeyEvent* event) {
    if (activates(event)) {
        event->accept();
        click();
        return;
    }
    QCheckBox::keyPressEvent(event);
}

// ---- the filter panel ----------------------------------------------------------------

PerfFilterPanel::PerfFilterPanel(PerformanceController& c, QWidget* parent) : QWidget(parent), c_(c) {
    setObjectName(QStringLiteral("perf.filters.panel"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(new FilterHeading(QStringLiteral("Period")));
    // The handlers below capture this pointer, not the panel, where they need nothing else. The
    // panel keeps only a reference, so the controller has to outlive it.
    PerformanceController* cp = &c_;
    period_ = new AppSegmentedRow<PerfPeriod>(
        {.options = {PerfPeriod::hour, PerfPeriod::day, PerfPeriod::week, PerfPeriod::month, PerfPeriod::year},
         .selected = c_.period(),
         .labelOf = [](const PerfPeriod& p) { return label(p); },
         .iconOf = {},
         .onChanged = [cp](const PerfPeriod& p) { cp->setPeriod(p); }});
    period_->setObjectName(QStringLiteral("perf.period"));
    v->addWidget(period_);
    prev_ = new StepButton(QStringLiteral("chevron_left"), perf_page::stepTip(c_.period(), false), [cp] { cp->step(-1); },
                           QStringLiteral("perf.prev"));
    // Made without an action: whether a later window can be reached is the controller's answer,
    // and follow() gives the button its step or takes it away.
    next_ = new StepButton(QStringLiteral("chevron_right"), perf_page::stepTip(c_.period(), true), {},
                           QStringLiteral("perf.next"));
    label_ = new LineLimitedText(QString(), 1);
    label_->setObjectName(QStringLiteral("perf.window"));
    AppTheme::styleText(label_, themeOf(this).textTheme.titleSmall, themeOf(this).scheme.onSurface);
    auto* nowButton = new QPushButton(QStringLiteral("Now"));
    nowButton->setObjectName(QStringLiteral("perf.now"));
    nowButton->setProperty("variant", QStringLiteral("text"));
    connect(nowButton, &QPushButton::clicked, this, [cp] { cp->goToNow(); });
    now_ = nowButton;
    // rowOf() adds the two step buttons; the layout it hands back then takes the window's label,
    // which gets all the spare width, and the Now button at the end.
    QHBoxLayout* steps = nullptr;
    QWidget* stepRow = rowOf({prev_, next_}, 8, &steps);
    steps->addWidget(label_, 1, Qt::AlignVCenter);
    steps->addWidget(now_, 0, Qt::AlignVCenter);
    v->addWidget(stepRow);
    // The title stays empty until follow() writes it, since it names the period compared with and
    // changes with the window.
    compare_ = new PerfSwitchRow(QString());
    compare_->setObjectName(QStringLiteral("perf.compare"));
    // The switch stores the flag and nothing else: the board holds both periods.
    connect(compare_, &QAbstractButton::clicked, this, [cp](bool on) { cp->compare = on; });
    v->addWidget(compare_);
    sites_ = new QWidget;
    sites_->setObjectName(QStringLiteral("perf.sites"));
    sitesColumn_ = new QVBoxLayout(sites_);
    sitesColumn_->setContentsMargins(0, 4, 0, 0);
    sitesColumn_->setSpacing(0);
    v->addWidget(sites_);
    v->addStretch(1);
    // Fills in what was created blank above: the window's label, the switch's text and state, the
    // forward step and the site rows. It has to come last, because it touches all those widgets.
    follow();
}

QSize PerfFilterPanel::sizeHint() const {
    // As wide as the drop-down lets it be: the column stretches to the panel.
    return {2000, QWidget::sizeHint().height()};
}

// Throws the rows away and makes them again for a new list. It leaves the boxes unchecked;
// follow() sets them right after the call.
void PerfFilterPanel::buildSites(const QList<PerfSite>& sites) {
    // takeAt() hands over the item but not the deletion of its widget, so both are deleted here,
    // the widget first because it is reached through the item.
    while (QLayoutItem* item = sitesColumn_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // These point at the rows just deleted. They are cleared before the early return below, or
    // follow() would use dangling pointers when fewer than two sites remain.
    all_ = nullptr;
    siteChecks_.clear();
    sites_->setVisible(sites.size() >= 2);
    if (sites.size() < 2) return;
    sitesColumn_->addWidget(new FilterHeading(QStringLiteral("Sites")));
    PerformanceController* cp = &c_;
    auto* all = new PerfCheckRow(QStringLiteral("All sites"));
    all->setObjectName(QStringLiteral("perf.sites.all"));
    // The click has already flipped the box by itself, so follow() sets it back to what the
    // controller holds. Clicking "All sites" while no site is chosen unchecks the box and leaves
    // the choice empty; follow() checks it again.
    connect(all, &QCheckBox::clicked, this, [this, cp] {
        cp->allSites();
        follow();
    });
    all_ = all;
    sitesColumn_->addWidget(all);
    for (const PerfSite& s : sites) {
        // The record's texts as written: a check row's text is never markup.
        auto* row = new PerfCheckRow(perf_page::siteRowTitle(s));
        row->setObjectName(QStringLiteral("perf.sites.") + s.code);
        // Copied out, because `s` refers to an element of the list and the handler lives on after
        // the loop.
        const QString id = s.id;
        connect(row, &QCheckBox::clicked, this, [this, cp, id] {
            cp->toggleSite(id);
            follow();
        });
        siteChecks_ << std::make_pair(id, static_cast<QCheckBox*>(row));
        sitesColumn_->addWidget(row);
    }
}

// Takes everything the panel shows from the controller. The order matters at the end: the site
// rows are rebuilt first when the list changed, and only then are the boxes checked. Setting
// checks here does not emit clicked, so the handlers do not call the controller again.
void PerfFilterPanel::follow() {
    const PerfWindow w = c_.window();
    const PerfPeriod period = c_.period();
    period_->setSelected(period);
    prev_->setToolTip(perf_page::stepTip(period, false));
    next_->setToolTip(perf_page::stepTip(period, true));
    PerformanceController* cp = &c_;
    const bool forward = c_.canStepForward();
    // The action is replaced only when its presence changes. The stored step reads the controller
    // when it runs, so it stays right for every later window.
    if (forward != next_->hasAction()) next_->setAction(forward ? std::function<void()>([cp] { cp->step(1); }) : nullptr);
    label_->setText(w.label());
    // Without an anchor there is nothing to go back from, so the button is off.
    now_->setEnabled(c_.anchor().has_value());
    compare_->setText(QStringLiteral("Compare with ") + w.comparedWith());
    compare_->setChecked(c_.compare());
    compare_->update();
    const QList<PerfSite> sites = c_.perfSites();
    // Rebuilding only for a changed list keeps the rows, and with them the keyboard focus on one,
    // through the many calls that only move the window or the checks.
    if (siteList_ != sites) {
        siteList_ = sites;
        buildSites(sites);
    }
    const QSet<QString> chosen = c_.chosenSites();
    // An empty choice checks "All sites" and leaves every single site unchecked, matching how
    // status() and tags() read it. The pointer is null while fewer than two sites are listed.
    if (all_) all_->setChecked(chosen.isEmpty());
    for (const auto& [id, check] : siteChecks_) check->setChecked(chosen.contains(id));
}

// ---- the header's buttons ---------------------------------------------------------

PerfHeaderButton::PerfHeaderButton(QString icon, const QString& tooltip, const QString& key, QWidget* parent)
    : QAbstractButton(parent), icon_(std::move(icon)) {
    setObjectName(key);
    setToolTip(tooltip);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedSize(34, 34);
}

// Swaps the icon for a turning ring and blocks clicks meanwhile. The ring is made on the first
// busy spell and only shown or hidden after that; a repeated call with the same value does
// nothing.
void PerfHeaderButton::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    setEnabled(!busy);
    if (busy && !ring_) {
        ring_ = new ProgressRing(18, 2, themeOf(this).scheme.onSurfaceVariant, this);
        ring_->setObjectName(objectName() + QStringLiteral(".busy"));
        // An 18 wide ring at 8 leaves 8 on the far side of the 34 wide button, so it is centred.
        ring_->move(8, 8);
    }
    if (ring_) ring_->setVisible(busy);
    update();
}

void PerfHeaderButton::paintEvent(QPaintEvent*) {
    const auto& t = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(hasFocus() ? t.scheme.onSurface : t.scheme.outlineVariant, hasFocus() ? 1.5 : 1));
    QColor tint = t.scheme.onSurface;
    tint.setAlphaF(isDown() ? 0.10 : underMouse() ? 0.04 : 0);
    p.setBrush(tint);
    // The circle runs from 0.75 to 33.25, so that even the 1.5 wide focus border stays inside the
    // 34 wide button.
    p.drawEllipse(QRectF(0.75, 0.75, 32.5, 32.5));
    // The ring child stands in the icon's place, so only the circle is painted under it.
    if (busy_) return;
    // Rendered at the screen's pixel ratio and then drawn into a 17 wide square at 8.5, which
    // centres it and keeps it sharp on dense screens. A disabled button takes the faint tint.
    const QImage icon = renderTintedIcon(QStringLiteral("assets/icons/ui/%1.svg").arg(icon_), 17,
                                         isEnabled() ? t.scheme.onSurface : t.colors.faint, devicePixelRatioF());
    p.drawImage(QRectF(8.5, 8.5, 17, 17), icon);
}

void PerfHeaderButton::keyPressEvent(QKeyEvent* event) {
    if (activates(event)) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- the page ----------------------------------------------------------------------

PerformanceView::PerformanceView(PerformanceController& controller, bool presenting, PerformancePageSeams seams,
                                 QWidget* parent)
    : QWidget(parent), c_(controller), presenting_(presenting), seams_(std::move(seams)) {
    setObjectName(presenting_ ? QStringLiteral("perf.page.presenting") : QStringLiteral("perf.page"));
    if (presenting_) {
        // Set before build(), so the labels and buttons are created under a page that already
        // carries the larger scale.
        AppTheme::setTextScale(this, kPresentingTextScale);
        // Escape, without modifiers and repeats included, leaves as the exit button does.
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        escape->setObjectName(QStringLiteral("perf.present.escape"));
        // The shortcut answers while the focus is on the page or inside it, which is why
        // showEvent() also brings the focus here.
        escape->setContext(Qt::WidgetWithChildrenShortcut);
        escape->setAutoRepeat(true);
        connect(escape, &QShortcut::activated, this, [this] {
            if (seams_.leave) seams_.leave();
        });
        // The page holds the keyboard at once, so Escape works without a click.
        setFocusPolicy(Qt::StrongFocus);
    }
    // The widgets have to exist before the watches below, because follow() writes to them
    // directly.
    build();
    // One handler serves values of different types: it ignores what changed and reads the
    // controller afresh.
    const auto changed = [this](const auto&) { follow(); };
    // The board also counts a revision. showBoard() compares that number to learn that a new board
    // arrived, without comparing the figures; it has to rise before follow() looks at it.
    c_.board.watch(this, [this](const auto&) {
        ++boardRevision_;
        follow();
    });
    c_.busy.watch(this, changed);
    c_.error.watch(this, changed);
    c_.readAt.watch(this, changed);
    c_.now.watch(this, changed);
    c_.period.watch(this, changed);
    c_.anchor.watch(this, changed);
    c_.compare.watch(this, changed);
    c_.chosenSites.watch(this, changed);
    c_.sites.watch(this, changed);
    c_.presenting.watch(this, changed);
}

PerformanceView::~PerformanceView() = default;

void PerformanceView::build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // Asked once, while building. A refused page creates none of the other widgets, and follow()
    // and layOut() both return early on it.
    if (!c_.allowed()) {
        // Nothing but the refusal, centred.
        const auto& t = themeOf(this);
        auto* text = plainLabel(perf_page::kRefused, t.textTheme.bodyMedium, t.scheme.onSurface, true);
        text->setAlignment(Qt::AlignCenter);
        auto* card = new PanelCard(text, {.inset = 24, .fill = {}, .border = {}, .onTap = {}});
        card->setObjectName(QStringLiteral("perf.refused"));
        card->setMaximumWidth(520);
        // Centred in a row (not by the column's alignment, which would size
        // the card by its hint and cut the wrapped sentence).
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(16, 0, 16, 0);
        h->addStretch(1);
        // The large stretch gives the card nearly all the width on a narrow page; on a wide one it
        // stops at its maximum and the two side stretches share the rest.
        h->addWidget(card, 10);
        h->addStretch(1);
        root->addStretch(1);
        root->addWidget(row);
        root->addStretch(1);
        refusal_ = card;
        return;
    }
    auto* bar = new FloatingBar(header(), QMargins(12, 10, 12, 6), true);
    bar->setObjectName(QStringLiteral("perf.header"));
    root->addWidget(bar);
    body_ = new QScrollArea;
    body_->setObjectName(QStringLiteral("perf.scroll"));
    AppTheme::setRole(body_, "clear");
    body_->setFrameShape(QFrame::NoFrame);
    body_->setWidgetResizable(true);
    // With the column resized to the viewport, its content has to fit the width and scrolls only
    // downwards.
    body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_->setFocusPolicy(Qt::NoFocus);
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("perf.column"));
    column_ = new QVBoxLayout(column);
    column_->setSpacing(16);
    panel_ = new PerfFilterPanel(c_);
    PerformanceController* cp = &c_;
    // The tags are worked out when the button asks for them, from the controller's values at that
    // moment; follow() calls refresh() after each change.
    filters_ = new FilterMenuButton({.menuKey = QStringLiteral("perf.filters"),
                                     .tagsFor =
                                         [cp](bool compact) {
                                             return perf_page::tags(compact, cp->window(), cp->perfSites(),
                                                                    cp->chosenSites(), cp->compare());
                                         },
                                     .panel = panel_,
                                     .panelHeight = 420});
    column_->addWidget(filters_);
    noticeSlot_ = new QWidget;
    auto* ns = new QVBoxLayout(noticeSlot_);
    ns->setContentsMargins(0, 0, 0, 0);
    // Hidden while there is no error, since a box layout gives a hidden widget no spacing and the
    // gap between filters and cards stays a single 16.
    noticeSlot_->hide();
    column_->addWidget(noticeSlot_);
    auto* bodyBox = new QWidget;
    bodySlot_ = new QVBoxLayout(bodyBox);
    bodySlot_->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(bodyBox);
    column_->addStretch(1);
    body_->setWidget(column);
    root->addWidget(body_, 1);
    // The width is settled before follow(), because a board that is already there is built with
    // wide_ at once. 1440 stands in when the page has no width yet.
    layOut(width() > 0 ? width() : 1440);
    follow();
}

QWidget* PerformanceView::header() {
    const auto& t = themeOf(this);
    auto* head = new QWidget;
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(10);
    // While presenting, the exit button leads the row and the Present button at its end is left
    // out, so the two never appear together.
    if (presenting_) {
        auto* exit = new PerfHeaderButton(QStringLiteral("fullscreen_exit"), QStringLiteral("Leave full screen (Esc)"),
                                          QStringLiteral("perf.present.exit"));
        connect(exit, &QAbstractButton::clicked, this, [this] {
            if (seams_.leave) seams_.leave();
        });
        exit_ = exit;
        row->addWidget(exit);
    }
    auto* lines = new QWidget;
    auto* v = new QVBoxLayout(lines);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    title_ = new LineLimitedText(QString(), 1);
    title_->setObjectName(QStringLiteral("perf.title"));
    AppTheme::styleText(title_, t.textTheme.titleMedium, t.scheme.onSurface);
    status_ = new LineLimitedText(QString(), 1);
    status_->setObjectName(QStringLiteral("perf.status"));
    AppTheme::styleText(status_, t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
    v->addWidget(title_);
    v->addWidget(status_);
    row->addWidget(lines, 1);
    refresh_ = new PerfHeaderButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), QStringLiteral("perf.refresh"));
    PerformanceController* cp = &c_;
    connect(refresh_, &QAbstractButton::clicked, this, [cp] { cp->load(); });
    row->addWidget(refresh_);
    if (!presenting_) {
        auto* present = new QPushButton(QStringLiteral("Present"));
        present->setObjectName(QStringLiteral("perf.present"));
        present->setProperty("variant", QStringLiteral("text"));
        present->setIcon(QIcon(QPixmap::fromImage(renderTintedIcon(QStringLiteral("assets/icons/ui/fullscreen.svg"), 17,
                                                                   t.scheme.onSurface, devicePixelRatioF()))));
        // The page passes itself along as the place the presenting starts from. Without a handler
        // in the seams the button does nothing.
        connect(present, &QPushButton::clicked, this, [this] {
            if (seams_.present) seams_.present(this);
        });
        present_ = present;
        row->addWidget(present);
    }
    return head;
}

// Each watched value leads here, often several for one user action. Running it in full every time
// is cheap, because the notice, the body and the site rows each check whether anything of theirs
// changed.
void PerformanceView::follow() {
    if (refusal_) return;
    const PerfWindow w = c_.window();
    title_->setText(perf_page::title(w));
    status_->setText(perf_page::status(int(c_.chosenSites().size()), int(c_.perfSites().size()), c_.compare(),
                                       w.comparedWith(), c_.readAt(), presenting_));
    refresh_->setBusy(c_.busy());
    filters_->refresh();
    panel_->follow();
    followNotice();
    followBody();
}

// The notice is replaced only when its text differs, so an error that stands through other changes
// keeps its widget. Deleting the null pointer of the first call is harmless.
void PerformanceView::followNotice() {
    const std::optional<QString> text = c_.error();
    if (text == noticeText_) return;
    noticeText_ = text;
    delete notice_;
    notice_ = nullptr;
    if (text) {
        notice_ = new GridNotice(*text);
        notice_->setObjectName(QStringLiteral("perf.notice"));
        noticeSlot_->layout()->addWidget(notice_);
    }
    noticeSlot_->setVisible(text.has_value());
}

// The body shows one of three things: the board, the placeholder cards or the empty card. A held
// board wins over busy, so a refresh leaves the figures on screen while it runs.
void PerformanceView::followBody() {
    const std::optional<PerfBoard>& board = c_.board();
    if (board) {
        if (board_) {
            showBoard();
            return;
        }
        ++bodyBuilds_;
        delete reading_;
        delete empty_;
        reading_ = empty_ = nullptr;
        board_ = new PerfBoardView(*board, c_.compare(), wide_);
        // Records what the new view was just given, so the next follow() finds nothing changed and
        // does not hand over the same board again.
        shownBoard_ = {boardRevision_, c_.compare(), wide_};
        bodySlot_->addWidget(board_);
        return;
    }
    const bool loading = c_.busy();
    // The placeholder that already fits the state stays, which keeps its shimmer from starting
    // over with every watched change.
    if (loading && reading_) return;
    if (!loading && empty_) return;
    ++bodyBuilds_;
    // Reached when the board has gone or the page moves between reading and empty. All three
    // pointers are cleared before one is set, so the tests above can rely on them.
    delete board_;
    delete reading_;
    delete empty_;
    board_ = nullptr;
    reading_ = empty_ = nullptr;
    if (loading) {
        // Three shimmering cards while the first read runs.
        auto* reading = new QWidget;
        reading->setObjectName(QStringLiteral("perf.reading"));
        auto* v = new QVBoxLayout(reading);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(16);
        for (const int h : {120, 110, 320})
            v->addWidget(new SkeletonCard(new SkeletonBox({.width = {}, .widthFactor = {}, .height = qreal(h), .radius = 16,
                                                           .onCanvas = true})));
        reading_ = reading;
        bodySlot_->addWidget(reading_);
    } else {
        const auto& t = themeOf(this);
        auto* card = new PanelCard(plainLabel(perf_page::kNoFigures, t.textTheme.bodyMedium, perf_charts::muted(t.scheme), true));
        card->setObjectName(QStringLiteral("perf.empty"));
        empty_ = card;
        bodySlot_->addWidget(empty_);
    }
}

// The cards take the board again only when it, the comparison or the width
// changed: the other values the page follows (busy, the clock, the read
// time, the filters) leave every card as it stands.
void PerformanceView::showBoard() {
    const ShownBoard now{boardRevision_, c_.compare(), wide_};
    if (now == shownBoard_) return;
    shownBoard_ = now;
    // The view takes the board in place, without counting as a new body build.
    board_->showBoard(*c_.board(), now.compare, now.wide);
}

// Applies a width only where it crosses a break. At 1100 the margins are 20 and the cards wide;
// shrinking to 1099 flips only the cards, and to 599 only the margins.
void PerformanceView::layOut(int width) {
    if (!column_) return;
    const int m = perf_page::margin(width);
    const bool w = perf_page::wide(width);
    if (m != margin_) {
        margin_ = m;
        column_->setContentsMargins(m, 12, m, 24);
    }
    if (w != wide_) {
        wide_ = w;
        // showBoard() sees the new wide_ in its record and passes it on. The controller's board is
        // checked too, because showBoard() dereferences it.
        if (board_ && c_.board()) showBoard();
    }
}

void PerformanceView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut(width());
}

void PerformanceView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (presenting_) {
        QPointer<PerformanceView> self(this);
        // The focus is taken one turn later, once showing is done, and only if it is not already
        // inside the page. The guarded pointer and the visibility test cover a page that closed or
        // hid in between.
        QTimer::singleShot(0, this, [self] {
            if (self && self->isVisible() && !self->isAncestorOf(QApplication::focusWidget())) self->setFocus();
        });
    }
}

// ---- presenting ----------------------------------------------------------------------

QFuture<void> presentPerformance(QWidget* context, const PresentSeams& seams) {
    // Shared because a promise cannot be copied, while the closing step below is copied into the
    // timer's handler and the route's callback.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    PerformanceController* c = seams.controller;
    if (!c) {
        promise->finish();
        return done;
    }
    c->setPresenting(true);
    WindowPort* window = seams.window;
    // Remembers whether going full screen worked. If it threw, the page is still presented in the
    // window as it is, and leaving does not touch a state that was never set.
    bool full = false;
    if (window) {
        try {
            window->setFullScreen(true);
            full = true;
        } catch (const std::exception& e) {
            logLine(QStringLiteral("performance: could not go full screen"), QString::fromUtf8(e.what()));
        }
    }
    // Undoes the steps above and then finishes the future, so whoever waits on it finds the flag
    // already cleared. A failure to leave full screen is logged and does not keep the future open.
    const auto leave = [c, window, full, promise] {
        c->setPresenting(false);
        if (full && window) {
            try {
                window->setFullScreen(false);
            } catch (const std::exception& e) {
                logLine(QStringLiteral("performance: could not leave full screen"), QString::fromUtf8(e.what()));
            }
        }
        promise->finish();
    };
    // A guarded pointer, since the page that asked may be deleted before the timer fires.
    QPointer<QWidget> caller(context);
    PageRouter* router = seams.router;
    // Once the window has gone full screen (its state lands with the next turn).
    QTimer::singleShot(0, c, [caller, router, leave] {
        // If the caller was closed or hidden in the meantime, or there is no router, no page is
        // opened and the flag and full screen are taken back straight away.
        if (!caller || !caller->isVisible() || !router) {
            leave();
            return;
        }
        // The closing step hangs on the route's result, whose value is ignored: however the page
        // is popped, presenting ends the same way.
        router->toNamed(Routes::performancePresent, {}, [leave](const QVariant&) { leave(); });
    });
    return done;
}

}  // namespace qrd
