/*
 * Builds one scrolling page of fixed sample figures under a title bar, with a button floating over
 * its lower right corner. The constructor makes the widget tree once from small helpers that
 * return unparented labels, rows and boxes; the layouts and widgets they are put into take
 * ownership. The small painted widgets look up their fill and line colours at each paint. A click
 * on the day/night button changes the application's theme, and a worker on the active brightness
 * repaints that button. The floating button adds to the controller's counter and is placed again
 * on every resize.
 */
#include "app/modules/home/views/home_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/components/common/fit_width.h"
#include "app/components/common/keyboard_return.h"
#include "app/components/common/ledger.h"
#include "app/components/common/section_card.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/field_icons.h"
#include "app/core/fmt.h"
#include "app/modules/home/controllers/home_controller.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"

namespace qrd {

namespace home_page {

namespace {

// Shared by the headings, the truck rows and the total, so their figures stand in the same
// columns.
constexpr int kLoadsWidth = 90;
constexpr int kBcmWidth = 110;

QLabel* text(const QString& s, const TextStyle& style, const QColor& color, Qt::Alignment align = Qt::AlignLeft,
             int width = 0) {
    // Plain text keeps the string from being read as rich text. A width of 0 leaves the label its
    // natural size; the right-aligned figure columns pass a fixed one.
    auto* l = new QLabel(s);
    l->setTextFormat(Qt::PlainText);
    AppTheme::styleText(l, style, color);
    l->setAlignment(align | Qt::AlignVCenter);
    if (width > 0) l->setFixedWidth(width);
    return l;
}

QColor muted() { return AppThemeContext::scheme(nullptr).onSurfaceVariant; }
QColor ink() { return AppThemeContext::scheme(nullptr).onSurface; }
const AppTextStyles& figures() { return AppThemeContext::appText(nullptr); }

// The truck, loads and BCM columns of one line of the hour card.
QHBoxLayout* columns(QLabel* truck, QLabel* loads, QLabel* bcm) {
    // The truck label takes the width the two fixed columns leave: in a row 400 wide, 400 - 32 -
    // 90 - 110 = 168. Baseline alignment keeps differing text styles on one line of writing.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(0);
    row->addWidget(truck, 1, Qt::AlignBaseline);
    row->addWidget(loads, 0, Qt::AlignBaseline);
    row->addWidget(bcm, 0, Qt::AlignBaseline);
    return row;
}

QWidget* boxOf(QLayout* layout) {
    // setLayout hands the layout to the new widget and makes the widgets already in it its
    // children; until then they have no parent.
    auto* w = new QWidget;
    w->setLayout(layout);
    return w;
}

QWidget* space(int h) {
    auto* w = new QWidget;
    w->setFixedHeight(h);
    return w;
}

}  // namespace

_LogRow::_LogRow(const QString& truck, double loads, double bcm) {
    setObjectName(QStringLiteral("specimen.row.") + truck);
    setMinimumHeight(64);
    const AppTextStyles& t = figures();
    setLayout(columns(text(truck, t.code, ink()),
                      text(Fmt::loads(loads), t.cellFigure, ink(), Qt::AlignRight, kLoadsWidth),
                      text(Fmt::bcm(bcm), t.cellFigure, ink(), Qt::AlignRight, kBcmWidth)));
}

void _LogRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A copy, so the lower alpha stays out of the theme's own colour. The line fills the bottom
    // pixel row, y = 63 when the row is 64 high.
    QColor hairline = AppThemeContext::appColors(this).hairline;
    hairline.setAlphaF(0.35);
    p.fillRect(QRect(0, height() - 1, width(), 1), hairline);
}

_SummaryRow::_SummaryRow(const QString& label, QWidget* value) {
    // The row's layout makes `value` a child of this widget, so the caller must not delete it or
    // place it elsewhere.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 5, 0, 5);
    row->addWidget(text(label, AppThemeContext::of(nullptr).textTheme.bodyMedium, muted()), 1, Qt::AlignBaseline);
    row->addWidget(value, 0, Qt::AlignBaseline);
}

_SummaryRow::_SummaryRow(const QString& label, const QString& value)
    : _SummaryRow(label, text(value, figures().bodyFigure, ink(), Qt::AlignRight)) {}

_SyncPill::_SyncPill(const QString& s) {
    setObjectName(QStringLiteral("specimen.sync"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    // A copy, so making it bold leaves the theme's labelSmall as it was.
    TextStyle style = AppThemeContext::of(nullptr).textTheme.labelSmall;
    style.weight = QFont::Bold;
    row->addWidget(text(s, style, AppThemeContext::appColors(nullptr).warn));
}

void _SyncPill::paintEvent(QPaintEvent*) {
    // Only the background is drawn here; the label is a child widget and paints on top of it
    // afterwards.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppThemeContext::appColors(this).warnContainer);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

_Chip::_Chip(const QString& s) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->addWidget(text(s, figures().chip, ink()));
}

void _Chip::paintEvent(QPaintEvent*) {
    const ColorScheme& s = AppThemeContext::scheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(s.outlineVariant, 1));
    p.setBrush(s.surfaceContainerHigh);
    // The half pixel inset puts the 1 px pen on pixel centres, so the outline stays crisp and is
    // not cut off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

DayNightButton::DayNightButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("specimen.dayNight"));
    setToolTip(kToggleTip);
    setAccessibleName(kToggleTip);
    // Takes focus by Tab as well as by click, which paintEvent shows with a ring.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The other theme for the running program, as it is: not stored, and
    // not the theme service's mode.
    connect(this, &QAbstractButton::clicked, this, [] {
        // Read at the click, not when connecting, so each click flips whatever brightness stands
        // then, even if something else has changed it.
        const bool dark = AppThemeContext::active().get() == Brightness::dark;
        AppTheme::applyToApplication(dark ? Brightness::light : Brightness::dark);
    });
}

bool DayNightButton::showsSun() const { return AppThemeContext::active().get() == Brightness::dark; }

void DayNightButton::paintEvent(QPaintEvent*) {
    const AppThemeData& t = AppThemeContext::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || hasFocus()) {
        // Focus adds a 2 px ring; the mouse alone gives the fill without an outline. The ellipse
        // is inset by 2 so the stroke, 1 px to each side of its edge, fits inside the widget.
        p.setPen(hasFocus() ? QPen(t.scheme.primary, 2) : Qt::NoPen);
        p.setBrush(t.hover);
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    // Centres a 22 px icon: at the 40 px size hint it starts at 9, 9.
    const QRectF box((width() - 22) / 2.0, (height() - 22) / 2.0, 22, 22);
    paintFieldIcon(p, showsSun() ? FieldIcon::sun : FieldIcon::moon, box, t.scheme.onSurface);
}

}  // namespace home_page

using namespace home_page;

// The controller is kept as a reference and used at each click on addLoad_, so it must outlive the
// view's use.
HomeView::HomeView(HomeController& controller, QWidget* parent)
    : QWidget(parent), c_(controller), workers_(Scheduler::system(), QStringLiteral("specimen")) {
    setObjectName(QStringLiteral("specimen"));
    AppTheme::setSurface(this, {AppThemeContext::scheme(this).surface, QColor()});
    const AppThemeData& theme = AppThemeContext::of(this);
    const AppTextStyles& t = theme.text;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The title bar.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 4, 8);
    bar->setSpacing(8);
    auto* title = text(kTitle, theme.textTheme.titleLarge, theme.scheme.onSurface);
    title->setObjectName(QStringLiteral("specimen.title"));
    bar->addWidget(title, 1);
    bar->addWidget(new _SyncPill(QStringLiteral("PENDING ") + Fmt::loads(15)));
    dayNight_ = new DayNightButton;
    bar->addWidget(dayNight_);
    outer->addLayout(bar);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("specimen.scroll"));
    // The content is resized with the viewport, which lets the stretch at the end of the list take
    // up spare height.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QVBoxLayout;
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(0);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addWidget(new _Chip(QStringLiteral("EX001")));
    chips->addWidget(new _Chip(QStringLiteral("Softs")));
    chips->addStretch(1);
    chips->addWidget(text(QStringLiteral("31 Aug 2026"), theme.textTheme.bodySmall, theme.scheme.onSurfaceVariant));
    list->addLayout(chips);
    list->addWidget(space(20));

    // The hour card.
    auto* hour = new QVBoxLayout;
    hour->setContentsMargins(0, 0, 0, 0);
    hour->setSpacing(0);
    auto* head = boxOf(columns(text(QStringLiteral("TRUCK"), t.sectionLabel, theme.scheme.onSurfaceVariant),
                               text(QStringLiteral("LOADS"), t.sectionLabel, theme.scheme.onSurfaceVariant,
                                    Qt::AlignRight, kLoadsWidth),
                               text(QStringLiteral("BCM"), t.sectionLabel, theme.scheme.onSurfaceVariant,
                                    Qt::AlignRight, kBcmWidth)));
    // Replaces the margins columns() set. The left and right 16 must match the ones there, or the
    // headings no longer stand over the figures.
    head->layout()->setContentsMargins(16, 12, 16, 10);
    hour->addWidget(head);
    hour->addWidget(makeDivider());
    for (const SampleRow& r : kSampleRows) hour->addWidget(new _LogRow(r.truck, r.loads, r.bcm));
    // Written out by hand: 8 + 9 + 8 = 25 loads and 36.0 + 40.5 + 36.0 = 112.5 BCM. A change to
    // kSampleRows has to be repeated here and in the summary's actual figure.
    auto* total = boxOf(columns(text(QStringLiteral("TOTAL"), t.totalFigure, theme.scheme.onSurface),
                                text(Fmt::loads(25), t.totalFigure, theme.scheme.onSurface, Qt::AlignRight, kLoadsWidth),
                                text(Fmt::bcm(112.5), t.totalFigure, theme.scheme.onSurface, Qt::AlignRight, kBcmWidth)));
    total->setObjectName(QStringLiteral("specimen.total"));
    total->setMinimumHeight(52);
    AppTheme::setSurface(total, {theme.scheme.surfaceContainerHigh, theme.colors.hairline, 0, 1.5, Qt::TopEdge});
    hour->addWidget(total);
    // No inset, since the rows bring their own 16 px side margins and their dividing lines run the
    // full width.
    PanelCardOptions flush;
    flush.inset = 0;
    list->addWidget(new PanelCard(boxOf(hour), flush));
    list->addWidget(space(20));

    // The summary rows.
    auto* summary = new QVBoxLayout;
    summary->setContentsMargins(0, 0, 0, 0);
    summary->setSpacing(0);
    // These figures agree by hand as well: 5211.3 - 5210.5 = 0.8 hours, and 112.5 - 120 = -7.5 for
    // the variance.
    summary->addWidget(new _SummaryRow(QStringLiteral("Opening / Closing Hrs"),
                                       Fmt::bcm(5210.5) + QStringLiteral(" \u2192 ") + Fmt::bcm(5211.3)));
    summary->addWidget(new _SummaryRow(QStringLiteral("Operating Hours"), Fmt::bcm(0.8) + QStringLiteral(" hrs")));
    summary->addWidget(new _SummaryRow(QStringLiteral("Hourly Plan / Actual"),
                                       Fmt::bcm(120) + QStringLiteral(" / ") + Fmt::bcm(112.5)));
    summary->addSpacing(10);
    summary->addWidget(new _SummaryRow(QStringLiteral("Variance"), new VarianceCell(-7.5, QStringLiteral("BCM"), true)));
    list->addWidget(new PanelCard(boxOf(summary)));
    list->addWidget(space(20));

    // The shift's figures.
    auto* shift = new QHBoxLayout;
    shift->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(text(QStringLiteral("SHIFT BCM"), t.sectionLabel, theme.scheme.onSurfaceVariant));
    auto* hero = new QHBoxLayout;
    hero->setContentsMargins(0, 0, 0, 0);
    hero->setSpacing(6);
    // A colour set in the text style wins; onSurface is the fallback when it has none.
    hero->addWidget(text(Fmt::bcm(1284.5), t.heroFigure, t.heroFigure.color.value_or(theme.scheme.onSurface)), 0,
                    Qt::AlignBaseline);
    hero->addWidget(text(QStringLiteral("BCM"), t.unit, theme.scheme.onSurfaceVariant), 0, Qt::AlignBaseline);
    hero->addStretch(1);
    left->addWidget(new FitWidth(boxOf(hero)));
    shift->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    right->addWidget(text(QStringLiteral("ACHIEVEMENT"), t.sectionLabel, theme.scheme.onSurfaceVariant, Qt::AlignRight));
    right->addWidget(text(Fmt::percent(94.2), t.kpiFigure, t.kpiFigure.color.value_or(theme.scheme.onSurface),
                          Qt::AlignRight));
    shift->addLayout(right);
    list->addWidget(new PanelCard(boxOf(shift)));
    list->addWidget(space(24));

    // Two buttons that do nothing.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* downtime = new QPushButton(QStringLiteral("+ DOWNTIME"));
    downtime->setObjectName(QStringLiteral("specimen.downtime"));
    downtime->setProperty("variant", QStringLiteral("outlined"));
    auto* close = new QPushButton(QStringLiteral("CLOSE HOUR"));
    close->setObjectName(QStringLiteral("specimen.closeHour"));
    pressOnEnter(downtime);
    pressOnEnter(close);
    buttons->addWidget(downtime, 1);
    buttons->addWidget(close, 1);
    list->addLayout(buttons);
    // Room to scroll the two buttons clear of the floating one, which covers at least the lowest
    // 48 + 16 = 64 px of the view.
    list->addWidget(space(96));
    list->addStretch(1);

    auto* content = boxOf(list);
    content->setObjectName(QStringLiteral("specimen.content"));
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // Made a child of the view and put in no layout, so that it can lie over the scroll area;
    // placeAddLoad gives it its geometry.
    addLoad_ = new QPushButton(QStringLiteral("+1 LOAD"), this);
    addLoad_->setObjectName(QStringLiteral("specimen.addLoad"));
    addLoad_->setMinimumHeight(48);
    connect(addLoad_, &QPushButton::clicked, this, [this] { c_.increment(); });
    pressOnEnter(addLoad_);
    pressOnEnter(dayNight_);
    addLoad_->raise();
    // Set up once dayNight_ points at the button the callback repaints. Sun or moon is chosen in
    // paintEvent, so an update is enough to change it.
    workers_.ever(AppThemeContext::active(), [this](Brightness) { dayNight_->update(); });
}

void HomeView::placeAddLoad() {
    // At least 120 by 48, and 16 px off the right and bottom edges: in a 400 by 800 view the
    // smallest size lands at x 264, y 736.
    const QSize s = addLoad_->sizeHint().expandedTo(QSize(120, 48));
    addLoad_->setGeometry(width() - s.width() - 16, height() - s.height() - 16, s.width(), s.height());
    addLoad_->raise();
}

void HomeView::resizeEvent(QResizeEvent* e) {
    // No layout moves addLoad_, so each resize has to.
    QWidget::resizeEvent(e);
    placeAddLoad();
}

}  // namespace qrd
