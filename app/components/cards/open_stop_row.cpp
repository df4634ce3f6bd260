/*
 * Shows open stops as bordered rows with a running duration, and placeholder rows of the same
 * shape while there is nothing to show yet. The list filters and sorts the stops, cuts them to its
 * limit and matches each with the rows it already has: an equal row goes back in the column, other
 * stops get a new row, and rows left over are deleted. A row makes its widgets once, in its
 * constructor; afterwards a clock tick rewrites its time texts, and a resize moves the time and
 * the actions between its two lines. Real and placeholder rows use one width test, so they break
 * alike.
 */
#include "app/components/cards/open_stop_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>

#include "app/components/cards/card_layout.h"
#include "app/components/cards/card_tap.h"
#include "app/components/cards/card_text.h"
#include "app/components/cards/dash_card.h"
#include "app/components/common/paint_colour.h"
#include "app/components/common/section_card.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/components/common/wrap_layout.h"
#include "app/components/downtime/downtime_bits.h"
#include "app/components/downtime/stop_notices.h"
#include "app/components/icons/app_icons.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/perf.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

namespace {

// One day is 86,400,000,000 microseconds, more than a 32-bit int can hold; the LL on the first
// factor makes the whole product 64-bit.
constexpr qint64 kDayMicros = 24LL * 3600 * 1'000'000;

QLabel* styled(const QString& text, const TextStyle& style, const QColor& color, bool wrap = true) {
    auto* label = cardText(text, style, color, wrap);
    return label;
}

// Digits of equal width keep the duration from changing its width as it counts, which spares the
// row a new layout on most ticks.
TextStyle tabular(TextStyle style) {
    style.tabular = true;
    return style;
}

// A widget without a parent is its own window, so until it is put in one this gives the widget's
// own width.
int screenWidthOf(const QWidget* w) { return w->window() ? w->window()->width() : w->width(); }

// The time column and the actions go on the first line when wide and on a
// line of their own when narrow; the widgets themselves stay.
void place(bool narrow, QHBoxLayout* top, QHBoxLayout* second, QWidget* time, QWidget* actions) {
    // Both widgets are taken out of both lines first, so this works from either state; removing
    // one that is not in a line does nothing, and a null one is passed over. What is left in the
    // second line is the stretch of an earlier narrow layout, which is dropped so that stretches
    // do not pile up.
    for (QWidget* w : {time, actions})
        if (w) {
            top->removeWidget(w);
            second->removeWidget(w);
        }
    while (QLayoutItem* item = second->takeAt(0)) delete item;
    if (narrow) {
        if (time) second->addWidget(time, 0, Qt::AlignVCenter);
        second->addStretch(1);
        if (actions) second->addWidget(actions, 0, Qt::AlignVCenter);
    } else {
        if (time) top->addWidget(time, 0, Qt::AlignVCenter);
        if (actions) top->addWidget(actions, 0, Qt::AlignVCenter);
    }
}

// A row's two lines under `v`: the first with the identity taking the free
// width, the second (narrow rows) below it.
void twoLines(QVBoxLayout* v, QWidget* identity, QHBoxLayout*& top, QHBoxLayout*& second) {
    top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(12);
    // The identity alone has a stretch, so the time and the actions added after it keep their own
    // widths at the right end of the line. The column takes over both layouts; the caller keeps
    // the pointers for place().
    top->addWidget(identity, 1);
    second = new QHBoxLayout;
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(12);
    v->addLayout(top);
    v->addLayout(second);
}

void alignTime(QWidget* time, bool narrow) {
    if (!time) return;
    // The time ends the first line when wide and begins the second when narrow. Both the text in
    // its label and the label in its column are aligned, because the two labels differ in width
    // and the shorter one would otherwise not meet the edge.
    const Qt::Alignment edge = narrow ? Qt::AlignLeft : Qt::AlignRight;
    for (QLabel* l : time->findChildren<QLabel*>()) l->setAlignment(edge | Qt::AlignVCenter);
    if (auto* v = qobject_cast<QVBoxLayout*>(time->layout()))
        for (int i = 0; i < v->count(); ++i)
            if (QWidget* w = v->itemAt(i)->widget()) v->setAlignment(w, edge);
}

}  // namespace

// ---- one row ----

bool OpenStopRow::narrowAt(int width, int screenWidth, bool actions) {
    // QWIDGETSIZE_MAX stands for a width not yet known and counts as wide; the row's constructor
    // passes it.
    if (width >= QWIDGETSIZE_MAX) return false;
    // With actions a row is narrow on any screen under 720, and on wider ones below 560: 559
    // breaks and 560 does not. Without actions the limit is 300 and the screen plays no part.
    if (actions) return screenWidth >= 720 ? width < 560 : true;
    return width < 300;
}

QString OpenStopRow::sinceWords(const Downtime& stop, Instant now) {
    const Instant start = stop.stoppedAt.toLocal();
    const QString time = downtime_bits::hhmm(start);
    // The test is on the time gone by and not on the calendar: a stop from 22:00 seen at 06:00 the
    // next morning shows its time alone, and the day goes in front from 24 hours on.
    if ((now - stop.stoppedAt).count() < kDayMicros) return time;
    return OpenStopList::sinceDay(stop) + u' ' + time;
}

OpenStopRow::OpenStopRow(Options o, QWidget* parent) : QWidget(parent), o_(std::move(o)) {
    setObjectName(QStringLiteral("downtime.open.") + o_.stop.id);
    followTheme(this, [this] { AppTheme::retheme(this); });
    const auto& t = AppThemeContext::of(this);
    const auto& s = t.scheme;
    const auto& c = t.colors;
    const auto& tt = t.textTheme;

    auto* content = new QWidget;
    auto* v = tightColumn(content);
    v->setContentsMargins(o_.inset ? 12 : 16, 12, o_.inset ? 12 : 16, 12);
    v->setSpacing(6);

    // Identity: glyph, name, cause.
    auto* identity = new QWidget;
    auto* wrap = new WrapLayout(8, identity);
    wrap->setRowGap(4);
    wrap->setCentred(true);
    wrap->addWidget(new StopGlyph(o_.machine, !o_.stop.machineId, 20));
    // A placeholder stands in only while the stop names a machine that is not in hand yet. A
    // whole-site stop has no name to wait for, and a machine already known is shown even when
    // pending is set.
    if (o_.pending && !o_.machine && o_.stop.machineId) {
        auto* placeholder = new SkeletonLine(tt.titleMedium, std::nullopt, 56);
        placeholder->setFixedSize(56, int(std::ceil(SkeletonLine::lineBox(tt.titleMedium))));
        placeholder->setObjectName(QStringLiteral("dash.stop.") + o_.stop.id + QStringLiteral(".pending"));
        wrap->addWidget(placeholder);
    } else {
        auto* name = styled(fleetNo(), tt.titleMedium, s.onSurface, false);
        name->setObjectName(QStringLiteral("open_stop.title"));
        wrap->addWidget(name);
    }
    auto* cause = new TagChip(downtime_bits::categoryLabel(o_.stop.category),
                              TagChipOptions{c.warnContainer, c.onWarnContainer, c.warn, false, false});
    cause->setObjectName(QStringLiteral("open_stop.cause"));
    wrap->addWidget(cause);

    // How long, since when.
    time_ = new QWidget;
    auto* tv = tightColumn(time_);
    duration_ = styled({}, tabular(tt.titleMedium), c.onWarnContainer, false);
    duration_->setObjectName(QStringLiteral("open_stop.running"));
    since_ = styled({}, tt.labelSmall, s.onSurfaceVariant, false);
    since_->setObjectName(QStringLiteral("open_stop.since"));
    tv->addWidget(duration_);
    tv->addWidget(since_);
    // The texts are filled here once because a row without a clock gets no ticks and stays at the
    // time in o_.now. With a clock each change comes through the watch.
    takeTime();
    if (o_.clock) o_.clock->watch(this, [this](const Instant&) { takeTime(); });

    // Actions.
    if (o_.onResume || o_.onCorrect) {
        actions_ = new QWidget;
        auto* ah = tightRow(actions_);
        ah->setSpacing(8);
        if (o_.onResume) {
            resume_ = new QPushButton(shellIcon(QStringLiteral("play"), 16, s.onPrimary), QStringLiteral("Resume"));
            resume_->setObjectName(QStringLiteral("downtime.resume.") + o_.stop.id);
            // The placeholder row's button takes its height from the same function, so the two
            // agree.
            resume_->setFixedHeight(OpenStopRowSkeleton::resumeHeight(this));
            resume_->setCursor(Qt::PointingHandCursor);
            connect(resume_, &QPushButton::clicked, this, [this] { o_.onResume(); });
            ah->addWidget(resume_);
        }
        if (o_.onCorrect) {
            menu_ = new QToolButton;
            menu_->setObjectName(QStringLiteral("downtime.menu.") + o_.stop.id);
            menu_->setIcon(shellIcon(QStringLiteral("more"), 18, s.onSurfaceVariant));
            menu_->setToolTip(QStringLiteral("Correct this stop"));
            menu_->setAutoRaise(true);
            menu_->setMinimumSize(32, 32);
            menu_->setPopupMode(QToolButton::InstantPopup);
            // The tool button does not take ownership in setMenu(), so the menu is given the
            // button as its parent to be deleted with it.
            auto* menu = new QMenu(menu_);
            correct_ = menu->addAction(QStringLiteral("Correct this stop…"));
            correct_->setData(QStringLiteral("edit"));
            connect(correct_, &QAction::triggered, this, [this] { o_.onCorrect(); });
            menu_->setMenu(menu);
            ah->addWidget(menu_);
        }
    }

    twoLines(v, identity, top_, second_);
    // Trimmed for the test alone: a description of mere spaces adds no line, and any other is
    // shown as it was written.
    if (!o_.stop.description.trimmed().isEmpty()) {
        auto* what = styled(o_.stop.description, tt.bodyMedium, s.onSurface);
        what->setObjectName(QStringLiteral("open_stop.description"));
        v->addWidget(what);
    }
    if (o_.stop.comments && !o_.stop.comments->trimmed().isEmpty()) {
        auto* comments = styled(*o_.stop.comments, tt.labelSmall, s.onSurfaceVariant);
        comments->setObjectName(QStringLiteral("open_stop.comments"));
        v->addWidget(comments);
    }
    // narrow_ is set to the opposite of what the next call finds, or that call would return early
    // and the time and the actions would be in no line. The first real resize then brings the true
    // width.
    narrow_ = true;
    placeByWidth(QWIDGETSIZE_MAX);

    auto* outer = tightColumn(this);
    if (o_.onTap) {
        tap_ = new CardTap(content, {.onTap = [this] {
                                         if (o_.onTap) o_.onTap();
                                     },
                                     .radius = o_.inset ? 12.0 : 16.0});
        tap_->setObjectName(QStringLiteral("open_stop.tap"));
        tap_->setAccessibleName(fleetNo() + QStringLiteral(" · ") + runningLine());
        outer->addWidget(tap_);
    } else {
        outer->addWidget(content);
    }
}

// The clock, when there is one, wins over the fixed time in the options.
Instant OpenStopRow::now() const { return o_.clock ? o_.clock->get() : o_.now; }

void OpenStopRow::takeTime() {
    // Held at their size: a tick that keeps the width repaints the texts
    // and lays nothing out again.
    holdText(duration_, durationText());
    holdText(since_, QStringLiteral("since ") + sinceWords(o_.stop, now()));
}

QString OpenStopRow::fleetNo() const {
    // No machine id means that the whole site stands. An id whose machine is not known, or whose
    // number is empty, gives a dash, so the two cases stay apart.
    if (!o_.stop.machineId) return QStringLiteral("Whole site");
    if (!o_.machine || o_.machine->fleetNo.isEmpty()) return QStringLiteral("\u2014");
    return o_.machine->fleetNo;
}

QString OpenStopRow::durationText() const { return downtime_bits::downFor(o_.stop.downAsOf(now())); }

QString OpenStopRow::runningLine() const {
    return durationText() + QStringLiteral(" · since ") + sinceWords(o_.stop, now());
}

// Takes both a stop without a machine and an owner that asked for the mark; the row is then filled
// at full strength with a border of 0.7, in place of 0.35 and 0.4.
bool OpenStopRow::strong() const { return o_.markWholeSite && !o_.stop.machineId; }

void OpenStopRow::placeByWidth(int width) {
    const bool narrow = narrowAt(width, screenWidthOf(this), o_.onResume || o_.onCorrect);
    // Widgets move only when the width crosses the limit, so dragging a window's edge does not lay
    // the lines out anew at each step.
    if (narrow == narrow_) return;
    narrow_ = narrow;
    place(narrow, top_, second_, time_, actions_);
    alignTime(time_, narrow);
}

void OpenStopRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeByWidth(event->size().width());
}

void OpenStopRow::paintEvent(QPaintEvent* e) {
    const auto& c = AppThemeContext::appColors(this);
    const bool s = strong();
    QPainter p(this);
    const qreal radius = o_.inset ? 12 : 16;
    // A tick repaints the duration's box alone: inside the border and clear
    // of the corners the fill is one colour, laid down without the path.
    const int r = int(std::ceil(radius));
    const QRect dirty = e->rect();
    // In a row of 400 by 80 with radius 16 the first box is 398 by 48, between the upper and lower
    // corners, and the second 368 by 78, between the left and right ones. Lying in either is
    // enough. The colour and opacity must match the full fill below, or a tick would leave a
    // patch.
    if (rect().adjusted(1, r, -1, -r).contains(dirty) || rect().adjusted(r, 1, -r, -1).contains(dirty)) {
        p.fillRect(dirty, Paint::withOpacity(c.warnContainer, s ? 1.0 : 0.35));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the pen, 1 wide and centred on the path, covers the outermost
    // pixels whole and is not cut by the widget's edge.
    const QPainterPath path = Paint::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius);
    p.fillPath(path, Paint::withOpacity(c.warnContainer, s ? 1.0 : 0.35));
    p.setPen(QPen(Paint::withOpacity(c.warn, s ? 0.7 : 0.4), 1));
    p.drawPath(path);
}

// ---- the placeholder row ----

int OpenStopRowSkeleton::resumeHeight(const QWidget* context) {
    // A filled button's least height in the theme (40 when it sets none);
    // the desktop's density adds nothing to it.
    const int least = AppThemeContext::of(context).metrics.filledButtonMin.height();
    return least > 0 ? least : 40;
}

OpenStopRowSkeleton::OpenStopRowSkeleton(bool inset, bool actions, QWidget* parent)
    : QWidget(parent), inset_(inset), actions_(actions) {
    setObjectName(QStringLiteral("open_stop.skeletonRow"));
    const auto& tt = AppThemeContext::of(this).textTheme;
    auto* content = new QWidget;
    auto* v = tightColumn(content);
    v->setContentsMargins(inset ? 12 : 16, 12, inset ? 12 : 16, 12);
    v->setSpacing(6);
    auto* identity = new QWidget;
    auto* ih = tightRow(identity);
    ih->setSpacing(8);
    ih->addWidget(new SkeletonBox({20.0, std::nullopt, 20, 6, false}), 0, Qt::AlignVCenter);
    ih->addWidget(new SkeletonLine(tt.titleMedium, std::nullopt, 64), 0, Qt::AlignVCenter);
    ih->addWidget(new SkeletonChip(72, 22), 0, Qt::AlignVCenter);
    ih->addStretch(1);
    time_ = new QWidget;
    auto* tv = tightColumn(time_);
    tv->addWidget(new SkeletonLine(tt.titleMedium, std::nullopt, 56));
    tv->addWidget(new SkeletonLine(tt.labelSmall, std::nullopt, 72));
    if (actions) button_ = new SkeletonBox({96.0, std::nullopt, qreal(resumeHeight(this)), 10, false});
    twoLines(v, identity, top_, second_);
    v->addWidget(new SkeletonLine(tt.bodyMedium, 0.7));
    narrow_ = true;
    // Starts wide, since the width is not known yet; resizeEvent moves the parts when it turns out
    // narrow. Without actions there is no button to place.
    place(false, top_, second_, time_, button_);
    narrow_ = false;
    auto* outer = tightColumn(this);
    outer->addWidget(new SkeletonCard(content));
}

void OpenStopRowSkeleton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool narrow = OpenStopRow::narrowAt(event->size().width(), screenWidthOf(this), actions_);
    if (narrow == narrow_) return;
    narrow_ = narrow;
    place(narrow, top_, second_, time_, button_);
}

void OpenStopRowSkeleton::paintEvent(QPaintEvent*) {
    const auto& s = AppThemeContext::scheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = inset_ ? 12 : 16;
    const QPainterPath path = Paint::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius);
    // An inset row draws its border alone and lets the surface it lies on show through.
    if (!inset_) p.fillPath(path, s.surfaceContainer);
    p.setPen(QPen(s.outlineVariant, 1));
    p.drawPath(path);
}

// ---- the list ----

QList<Downtime> OpenStopList::order(const QList<Downtime>& stops) {
    QList<Downtime> open;
    for (const Downtime& d : stops)
        if (!d.resumedAt) open.append(d);
    // Whole-site stops come first, and within each kind the longest running. The sort is stable,
    // so stops with equal times keep the order they came in and do not trade places between
    // builds.
    std::stable_sort(open.begin(), open.end(), [](const Downtime& a, const Downtime& b) {
        const bool aSite = !a.machineId, bSite = !b.machineId;
        if (aSite != bSite) return aSite;
        return a.stoppedAt < b.stoppedAt;
    });
    return open;
}

QString OpenStopList::sinceDay(const Downtime& stop) {
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = stop.stoppedAt.toLocal().date();
    // Qt counts both Monday and January as 1, hence the minus one: a Tuesday is 2 and takes
    // days[1]. The names are fixed here and do not follow the system's language.
    return QString::fromLatin1(days[d.dayOfWeek() - 1]) + u' ' + QString::number(d.day()) + u' ' +
           QString::fromLatin1(months[d.month() - 1]);
}

const Observable<Instant>& OpenStopList::idleClock() {
    // Static and const, so it never ticks and its address stays good for as long as the program
    // runs. It fills the clock option of the skeleton, whose rows show no time.
    static const Observable<Instant> clock{Instant::local(2000, 1, 1)};
    return clock;
}

OpenStopList* OpenStopList::skeleton(bool actions, bool inset, QWidget* parent) {
    return new OpenStopList({.clock = &idleClock(), .inset = inset, .limit = 12, .skeletonRows = 2, .actions = actions},
                            parent);
}

OpenStopList::OpenStopList(Options o, QWidget* parent) : QWidget(parent), o_(std::move(o)) {
    setObjectName(isPlaceholder() ? QStringLiteral("open_stop.skeleton") : QStringLiteral("dash.stops"));
    column_ = tightColumn(this);
    column_->setSpacing(8);
    if (isPlaceholder()) {
        for (int i = 0; i < *o_.skeletonRows; ++i) column_->addWidget(new OpenStopRowSkeleton(o_.inset, o_.actions));
        return;
    }
    build();
}

void OpenStopList::setOptions(const Options& o) {
    // A placeholder list keeps its skeleton rows for life and ignores new options; the loaded list
    // has to be another widget.
    if (isPlaceholder()) return;
    o_ = o;
    build();
}

QList<OpenStopRow*> OpenStopList::rows() const {
    QList<OpenStopRow*> out;
    for (const Built& b : rows_)
        if (b.row) out.append(b.row);
    return out;
}

QLabel* OpenStopList::headingLabel(const QString& text, const QString& key) {
    // take() removes the label from headings_, so what is still in the map after the loop in
    // build() is what no heading asked for, and is deleted there. A new label is made when the key
    // is unknown or its label is already gone.
    QPointer<QLabel> label = headings_.take(key);
    if (!label) {
        const auto& t = AppThemeContext::of(this);
        label = cardText({}, t.textTheme.labelSmall, t.textTheme.labelSmall.color.value_or(t.scheme.onSurfaceVariant));
        label->setObjectName(key);
    }
    label->setText(text.toUpper());
    return label;
}

void OpenStopList::build() {
    Perf::note(QStringLiteral("build OpenStopList"));
    const auto& t = AppThemeContext::of(this);
    // The list as it stands: current stops, then older ones not among them.
    const QList<Downtime> current = order(o_.stops);
    // A stop found in both lists is shown once, among the current ones.
    QSet<QString> ids;
    for (const Downtime& d : current) ids.insert(d.id);
    QList<Downtime> older;
    for (const Downtime& d : o_.olderStops)
        if (!d.resumedAt && !ids.contains(d.id)) older.append(d);
    // Sorted by time alone, with whole-site stops not put first: the day headings below compare
    // neighbours, so stops of one day have to stand together.
    std::stable_sort(older.begin(), older.end(),
                     [](const Downtime& a, const Downtime& b) { return a.stoppedAt < b.stoppedAt; });
    QList<Downtime> all = current + older;
    // A negative limit counts as 0. The limit covers current and older stops together: 14 stops
    // with a limit of 12 give 12 rows and the line "2 more on the downtime screen", and it is the
    // last older ones that fall away first.
    const int limit = std::max(o_.limit, 0);
    const QList<Downtime> shown = all.mid(0, std::min<qsizetype>(limit, all.size()));

    // Take everything out of the column; widgets that stay are put back.
    while (QLayoutItem* item = column_->takeAt(0)) delete item;
    // Collects the widgets in the order they are shown; they go in the column in one pass at the
    // end. From here on the name hides the static order(), which was called above.
    QList<QWidget*> order;

    if (all.isEmpty()) {
        if (!empty_) {
            if (o_.inset) {
                empty_ = new CardEmptyLine({.text = o_.emptyText, .icon = QStringLiteral("check_circle"),
                                            .tone = CardEmptyTone::positive, .key = QStringLiteral("dash.stops.empty")});
            } else {
                auto* line = new QWidget;
                auto* h = tightRow(line);
                h->setSpacing(10);
                h->addWidget(new ConIcon(QStringLiteral("assets/icons/ui/check_circle.svg"), 18, t.colors.positive), 0,
                             Qt::AlignVCenter);
                auto* text = cardText(o_.emptyText, t.text.caption, t.colors.onGoodContainer, true);
                text->setObjectName(QStringLiteral("dash.stops.empty.text"));
                h->addWidget(text, 1);
                h->setContentsMargins(16, 14, 16, 14);
                empty_ = new PanelCard(line, {.fill = t.colors.goodContainer, .border = t.colors.good, .onTap = {}});
            }
            empty_->setObjectName(QStringLiteral("dash.stops.empty"));
        }
        order.append(empty_);
    } else if (empty_) {
        delete empty_;
    }

    QHash<QString, QPointer<QLabel>> headings;
    QList<Built> kept;
    // The pool of old rows: each match is taken out of it, so a row cannot be used twice, and what
    // remains is deleted after the loop.
    QList<Built> had = rows_;
    const auto heading = [&](const QString& text, const QString& key) {
        QLabel* label = headingLabel(text, key);
        headings.insert(key, label);
        order.append(label);
    };
    for (int i = 0; i < shown.size(); ++i) {
        const Downtime& stop = shown[i];
        const bool isOlder = i >= current.size();
        if (i == 0 && o_.heading && !current.isEmpty())
            heading(*o_.heading, o_.headingKey.isEmpty() ? QStringLiteral("dash.stops.heading") : o_.headingKey);
        // A day heading goes before the first older stop and wherever the day changes: stops of
        // Monday, Monday and Tuesday get two. The test against current.size() comes first for a
        // reason: with no current stops i is 0 here, and shown[i - 1] must not be read.
        if (isOlder && (i == current.size() || sinceDay(shown[i - 1]) != sinceDay(stop))) {
            const QString day = sinceDay(stop);
            heading(QStringLiteral("Unclosed since ") + day, QStringLiteral("dash.stops.unclosed.") + day);
        }
        // Holds what the row is made from, so that the next build can compare it. An id that is
        // not among the machines gives no machine, and the row then shows a dash or, while
        // pending, a placeholder.
        Built b{stop.id, stop,
                stop.machineId && o_.machines.contains(*stop.machineId)
                    ? std::optional<Machine>(o_.machines.value(*stop.machineId))
                    : std::nullopt,
                stop.machineId && o_.isPending ? o_.isPending(*stop.machineId) : false,
                nullptr};
        for (int k = 0; k < had.size(); ++k) {
            const Built& h = had[k];
            // The same id is not enough, because a row fixes its content when it is made: a
            // changed stop, machine, pending state or clock needs a new row. For the tap only its
            // presence is compared, since the handler looks up onOpen when it runs.
            if (h.id == b.id && h.row && h.stop == b.stop && h.machine == b.machine && h.pending == b.pending &&
                h.row->options().clock == o_.clock && bool(h.row->tapSurface()) == bool(o_.onOpen)) {
                b.row = h.row;
                had.removeAt(k);
                break;
            }
        }
        if (!b.row) {
            OpenStopRow::Options ro;
            ro.stop = stop;
            ro.clock = o_.clock;
            ro.machine = b.machine;
            // Captures the id and not the stop: a row can stay through several setOptions() calls,
            // so the tap finds the stop in the current rows and uses the current callback.
            if (o_.onOpen) ro.onTap = [this, id = stop.id] {
                for (const Built& r : rows_)
                    if (r.id == id && o_.onOpen) o_.onOpen(r.stop);
            };
            ro.markWholeSite = true;
            ro.inset = o_.inset;
            ro.pending = b.pending;
            b.row = new OpenStopRow(ro);
            // Replaces the "downtime.open." name that the row's constructor gave itself.
            b.row->setObjectName(QStringLiteral("dash.stop.") + stop.id);
        }
        order.append(b.row);
        kept.append(b);
    }
    // What is left showed a stop that has gone from the list or past its limit, or one that has
    // just been given a new row.
    for (const Built& h : had) delete h.row;
    rows_ = kept;
    // The headings used in this build were taken out by headingLabel(), so these are the unused
    // ones; the map is then replaced by the labels now on show.
    for (auto it = headings_.begin(); it != headings_.end(); ++it) delete it.value();
    headings_ = headings;

    if (shown.size() < all.size()) {
        if (!more_) {
            more_ = cardText({}, t.textTheme.labelSmall, t.scheme.onSurfaceVariant);
            more_->setObjectName(QStringLiteral("dash.stops.more"));
        }
        more_->setText(QString::number(all.size() - shown.size()) + QStringLiteral(" more on the downtime screen"));
        order.append(more_);
    } else if (more_) {
        delete more_;
    }
    // The column was emptied above, so widgets that stay are not added twice. Adding also makes
    // the new ones children of this list, which then owns them.
    for (QWidget* w : order) column_->addWidget(w);
}

}  // namespace qrd
