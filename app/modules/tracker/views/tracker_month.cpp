/*
 * Shows one month of plan against actual as a grid of days with a frozen day column, under a band
 * of month-to-date pace figures and the page's notices. Changes in the controller run through
 * schedule() and flush() to refresh(), which takes one Inputs snapshot and chooses a skeleton, an
 * empty card or the grid. Band and grid both split their work: a build step makes cells under
 * string keys when a shape string changes, and looks() computes what each key shows, so changed
 * figures need no new widgets. The two sides must spell their keys alike. Neither is made before
 * the first resize or flush().
 */
#include "app/modules/tracker/views/tracker_month.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/components/common/form_factor.h"
#include "app/components/common/section_card.h"
#include "app/components/data/app_data_grid.h"
#include "app/core/reactive/guard.h"
#include "app/modules/logsheet/views/logsheet_grid.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/tracker/tracker_page_rules.h"
#include "app/modules/tracker/views/tracker_head.h"
#include "app/theme/app_theme.h"

namespace qrd {

using Look = TrackerCellLook;
using Style = CellText::Style;
using Tone = CellText::Tone;

namespace {

constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
// Stands for a figure that is not known: actuals that were never read, or a forecast that has no
// value. It differs from an empty cell, which means zero or a day that is not due yet.
const QString kDash = QStringLiteral("—");

bool compactAt(const QWidget* place) { return GridMetrics::of(Breakpoints::of(place)).compact; }

// Widths of the month's grid and band: a body column 84 px on the desktop,
// 76 elsewhere; a band value column 96 or 84.
int columnWidth(bool compact) { return compact ? 76 : 84; }
int bandColumnWidth(bool compact) { return compact ? 84 : 96; }

// Today's frame: a 1.5-px line in the outline colour along the top and the
// bottom, drawn over what it frames.
class RowFrame final : public QWidget {
public:
    // The frame is a child of the widget it frames, so it dies with it. Its geometry is taken
    // once, here, so the framed widget must already have its final size. The mouse passes through
    // to the cells below, and show() is needed because a child added to a visible parent stays
    // hidden.
    explicit RowFrame(QWidget* framed) : QWidget(framed) {
        setObjectName(QStringLiteral("tracker.month.today"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(framed->rect());
        raise();
        show();
    }

protected:
    // The colour is looked up at each paint, so a change of theme needs no new frame. The
    // rectangles are QRectF because the line is 1.5 px thick, which whole pixels could not hold.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor line = AppThemeContext::scheme(this).outline;
        p.fillRect(QRectF(0, 0, width(), 1.5), line);
        p.fillRect(QRectF(0, height() - 1.5, width(), 1.5), line);
    }
};

Look plainLook(const QString& text, Tone tone = Tone::onSurface, Style style = Style::figure) {
    Look l;
    l.text = text;
    l.tone = tone;
    l.style = style;
    l.align = kRight;
    return l;
}

// Used for the total rows and the group heads: a plain look in bold with the header fill. A later
// markBehind() replaces that fill, so the tint must be applied after this.
Look headerLook(const QString& text, Style style = Style::boldFigure) {
    Look l = plainLook(text, Tone::onSurface, style);
    l.header = true;
    l.fill = Look::Fill::header;
    return l;
}

// Drops the text but keeps fill, alignment and text key, so a loading cell holds its place in the
// row and a total still looks like a total.
Look skeletonLook(Look l) {
    l.text.clear();
    l.skeleton = true;
    return l;
}

// Overwrites both fill and tone, so call it last on a look that is otherwise finished.
void markBehind(Look& l) {
    l.fill = Look::Fill::behind;
    l.tone = Tone::behind;
}

// A figure; empty for 0.
QString fig(double v) { return std::abs(v) < tracker_math::kSame ? QString() : trackerFigure(v); }

// No ratio without coal: zero, negative and NaN all fail the test and give nullopt, which avoids a
// division by zero. Waste 300 over coal 60 gives 5.
std::optional<double> ratioOf(double waste, double coal) {
    if (!(coal > 0)) return std::nullopt;
    return waste / coal;
}

// Adds the first days entries and stops at the end of the series, so a count of 0 gives 0 and a
// count that is too large does no harm.
double sumTo(const QList<double>& series, int days) {
    double s = 0;
    for (int i = 0; i < days && i < series.size(); ++i) s += series[i];
    return s;
}

// Running sums of the same length as the input: 10, 0, 5 becomes 10, 10, 15. Index d - 1 therefore
// still belongs to day d.
QList<double> cumulative(const QList<double>& series) {
    QList<double> out;
    out.reserve(series.size());
    double s = 0;
    for (double v : series) out << (s += v);
    return out;
}

}  // namespace

// ---- the pace band -------------------------------------------------------------------------------------

TrackerMonthBand::TrackerMonthBand(QList<MonthBandRow> rows, QDate month, bool pending, bool noActuals, QWidget* parent)
    : QWidget(parent), rows_(std::move(rows)), month_(month), pending_(pending), noActuals_(noActuals) {
    setObjectName(QStringLiteral("tracker.month.band.holder"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    build();
}

// Names what decides the band's widgets: the sizes and the rows with their labels and units, but
// no figures. The separator keeps neighbouring parts apart, so "ab", "c" and "a", "bc" give
// different keys. It reads metrics_ and rows_, so both must be current before the call.
QString TrackerMonthBand::shapeKey() const {
    QStringList parts{QString::number(metrics_.streamWidth), QString::number(metrics_.rowHeight)};
    for (const MonthBandRow& r : rows_) parts << r.key << r.label << r.unit;
    return parts.join(u'\x1f');
}

// Takes the new data first and then compares shapes. With the same shape the cells stay and get
// new looks; with another one build() makes them again and applies the looks itself.
void TrackerMonthBand::set(QList<MonthBandRow> rows, QDate month, bool pending, bool noActuals) {
    rows_ = std::move(rows);
    month_ = month;
    pending_ = pending;
    noActuals_ = noActuals;
    metrics_ = trackerGridMetrics(this);
    if (shapeKey() != shape_) {
        build();
        return;
    }
    const auto all = looks();
    for (auto it = cells_.cbegin(); it != cells_.cend(); ++it) it.value()->setLook(all.value(it.key()));
}

void TrackerMonthBand::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!(trackerGridMetrics(this) == metrics_)) {
        // Waits for the next turn of the event loop, because set() may delete the grid and that
        // must not happen in the middle of a resize. The members are read when the timer fires, so
        // a set() that came in between is not undone. With the band as context, the call is
        // dropped if the band is gone.
        QTimer::singleShot(0, this, [this] { set(rows_, month_, pending_, noActuals_); });
    }
}

void TrackerMonthBand::build() {
    ++builds_;
    metrics_ = trackerGridMetrics(this);
    shape_ = shapeKey();
    // The old grid is taken out of the layout before it is deleted, and cells_ is emptied right
    // after, so that no later set() reaches a cell of the old grid.
    if (grid_) {
        layout()->removeWidget(grid_);
        delete grid_.data();
    }
    cells_.clear();
    const bool compact = compactAt(this);
    const int col = bandColumnWidth(compact);
    const int labelWidth = metrics_.streamWidth + 32;
    const int h = metrics_.rowHeight;
    auto cell = [&](const QString& key, int w) {
        auto* c = new TrackerCell(key, QSize(w, h));
        cells_.insert(key, c);
        ++made_;
        return c;
    };
    TrackerFrozenGrid::Parts parts;
    parts.sliver = false;
    parts.frozenWidth = labelWidth;
    // The 6 is the number of entries in heads below and has to change with them. On the desktop
    // the body is 6 × 96 = 576 px wide, in the compact form 6 × 84 = 504.
    parts.bodyWidth = 6 * col;
    parts.bodyHeight = int(rows_.size()) * h;
    parts.headHeight = metrics_.headHeight;
    parts.corner << trackerHead(QStringLiteral("tracker.band.head.stream"), QStringLiteral("Stream"), labelWidth, Qt::AlignLeft);
    const struct {
        const char* key;
        const char* label;
        const char* tip;
    } heads[] = {{"plan", "Plan to date", ""},
                 {"actual", "Actual to date", ""},
                 {"var", "Var to date", ""},
                 {"target", "Target", "The month target, else the plan total"},
                 {"forecast", "Forecast", "Where the month lands if the planned days left run at the average so far"},
                 {"needed", "Needed / day",
                  "What is left of the target over the planned days left (else the calendar days left)"}};
    for (const auto& hd : heads) {
        parts.head << trackerHead(QStringLiteral("tracker.band.head.") + QString::fromLatin1(hd.key),
                                  QString::fromUtf8(hd.label), col, Qt::AlignRight, QString::fromUtf8(hd.tip));
    }
    for (const MonthBandRow& r : rows_) {
        parts.frozenColumn << cell(QStringLiteral("tracker.band.%1.label").arg(r.key), labelWidth);
        QList<QWidget*> row;
        // The keys come from the same list as the heads, which keeps cells and headings in one
        // order. looks() writes the same endings (plan, actual, var, target, forecast, needed) by
        // hand, so a new entry needs a look there too.
        for (const auto& hd : heads) row << cell(QStringLiteral("tracker.band.%1.%2").arg(r.key, QString::fromLatin1(hd.key)), col);
        QWidget* line = trackerStrip(row, Qt::Horizontal);
        line->setFixedSize(parts.bodyWidth, h);
        parts.body << line;
    }
    auto* grid = new TrackerFrozenGrid(std::move(parts), this);
    grid->setObjectName(QStringLiteral("tracker.month.band"));
    grid_ = grid;
    const auto all = looks();
    for (auto it = cells_.cbegin(); it != cells_.cend(); ++it) it.value()->setLook(all.value(it.key()));
    layout()->addWidget(grid);
}

// Computes the look of each cell from the rows and the two flags without touching a widget. Plan
// and target show in any state; actual, variance, forecast and needed depend on the actuals and go
// through actualSide.
QHash<QString, TrackerCellLook> TrackerMonthBand::looks() const {
    QHash<QString, Look> out;
    // The band shows whole units: 1234.6 is rounded to 1235 before it is formatted.
    auto whole = [](double v) { return trackerFigure(std::round(v)); };
    for (const MonthBandRow& r : rows_) {
        const bool total = r.key == QStringLiteral("waste") || r.key == QStringLiteral("coal") || r.key == QStringLiteral("tcm");
        const MonthPace& p = r.pace;
        auto base = [&](const QString& text) { return total ? headerLook(text) : plainLook(text); };
        // The order matters: while the actuals are pending the cell is a placeholder, and only
        // after that can it be a dash for actuals that were never read. Callers that pass an empty
        // text fill it in themselves when neither flag is set.
        auto actualSide = [&](const QString& text) {
            Look l = base(text);
            if (pending_) return skeletonLook(l);
            if (noActuals_) l.text = kDash;
            return l;
        };
        const QString k = QStringLiteral("tracker.band.") + r.key + u'.';
        Look label = base(r.label.trimmed() + QStringLiteral(" (") + r.unit + u')');
        label.style = total ? Style::smallLabel : Style::dayLabel;
        label.align = kLeft;
        if (r.key == QStringLiteral("tcm")) label.tooltip = QStringLiteral("TCM = waste + rehandle, BCM");
        out.insert(k + QStringLiteral("label"), label);
        out.insert(k + QStringLiteral("plan"), base(whole(p.planToDate)));
        out.insert(k + QStringLiteral("actual"), actualSide(whole(p.actualToDate)));
        Look var = actualSide(QString());
        if (!pending_ && !noActuals_) {
            var.text = tracker_page::bandVariance(p.varianceToDate);
            if (tracker_page::bandBehind(p.varianceToDate)) markBehind(var);
        }
        out.insert(k + QStringLiteral("var"), var);
        Look target = base(whole(p.target));
        // A row without a target of its own still shows a figure, but muted and with a tooltip, so
        // it cannot be taken for a target someone set.
        if (!r.own) {
            target.tone = Tone::muted;
            target.tooltip = QStringLiteral("No target set: plan total");
        }
        out.insert(k + QStringLiteral("target"), target);
        Look forecast = actualSide(QString());
        if (!pending_ && !noActuals_) {
            // The forecast is optional. Without one the cell shows a dash and is never tinted,
            // since there is nothing to hold against the target.
            if (!p.forecast) {
                forecast.text = kDash;
                forecast.tooltip = QStringLiteral("No planned day has closed yet");
            } else {
                forecast.text = whole(*p.forecast);
                // The margin of 0.5 fits the rounding above. With a target of 1000, a forecast of
                // 999.6 prints as 1000 and is not marked, while 999.4 prints as 999 and is marked
                // as behind.
                if (*p.forecast < p.target - 0.5) markBehind(forecast);
            }
        }
        out.insert(k + QStringLiteral("forecast"), forecast);
        Look needed = actualSide(QString());
        if (!pending_ && !noActuals_) {
            const tracker_page::NeededCell n = tracker_page::neededCell(p, month_);
            needed.text = n.text;
            needed.tooltip = n.tooltip;
            if (n.tinted) {
                needed.fill = Look::Fill::notice;
                needed.tone = Tone::notice;
            }
        }
        out.insert(k + QStringLiteral("needed"), needed);
    }
    return out;
}

// ---- the month -------------------------------------------------------------------------------------------

struct TrackerMonth::Inputs {
    // The controller's state as refresh() found it. Captions, notices and grid looks all take it
    // from here, so they agree with each other within one refresh.
    QDate month;
    int n = 0;
    TrackerGrid stored;
    TrackerGrid actual;
    QList<Material> streams;
    QHash<QString, MaterialKind> kinds;
    // Empty when the controller names no day as today; then no row is framed and no open day shows
    // actuals.
    std::optional<int> today;
    // How many days from the first count as closed, kept within 0 and n by inputs(). Day d is
    // closed when d <= closed, and var[closed - 1] relies on that range.
    int closed = 0;
    int unsaved = 0;
    bool loading = false;
    bool noSite = false;
    bool noStreams = false;
    // Set only while the month loads with no rows yet. A reload that already has rows keeps
    // showing its figures instead of turning back into placeholders.
    bool pending = false;
    bool failed = false;
    bool read = false;
    bool coalInTonnes = false;
    PlanCoalUnit unit = PlanCoalUnit::bcm;
    double density = 1.5;
    // The actuals were never read for this month: they show as unknown.
    bool noActuals() const { return failed && !read; }
};

TrackerMonth::TrackerMonth(TrackerController& controller, ShellController* shell, int width, QWidget* parent)
    : QWidget(parent), c_(controller), shell_(shell), width_(width) {
    setObjectName(QStringLiteral("tracker.body.month"));
    const AppThemeData& t = AppThemeContext::of(parent ? parent : this);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    auto* scroll = trackerPageScroll(QStringLiteral("tracker.month.scroll"), this);
    scroll_ = scroll;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("tracker.month.content"));
    auto* column = new QVBoxLayout(content);
    const int m = tracker_page::sideMargin(width);
    column->setContentsMargins(m, 16, m, 24);
    column->setSpacing(14);
    column_ = column;
    scroll->setWidget(content);
    // Must come after setWidget(), which switches the background fill of its widget on. Set
    // earlier, the content would paint its own background over the page again.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    box->addWidget(scroll);

    head_ = new TrackerHead(c_, false, width_, content);
    column->addWidget(head_);
    auto slot = [&](const QString& key) {
        auto* holder = new QWidget;
        holder->setObjectName(key);
        auto* v = new QVBoxLayout(holder);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(10);
        // Slots start hidden, and a box layout leaves hidden widgets out, so an empty slot adds no
        // gap of 14 px to the column.
        holder->hide();
        column->addWidget(holder);
        return holder;
    };
    offlineSlot_ = slot(QStringLiteral("tracker.month.offline.slot"));
    unsavedSlot_ = slot(QStringLiteral("tracker.month.unsaved.slot"));
    bandSlot_ = slot(QStringLiteral("tracker.month.band.slot"));
    {
        auto* caption = new CellText;
        caption->setObjectName(QStringLiteral("tracker.month.pace_caption"));
        caption->setMinimumHeight(20);
        paceCaption_ = caption;
        // The caption sits inside the band's slot, so it appears and disappears together with the
        // band.
        bandSlot_->layout()->addWidget(caption);
    }
    gridCaption_ = new CellText;
    gridCaption_->setObjectName(QStringLiteral("tracker.month.caption"));
    gridCaption_->setMinimumHeight(20);
    column->addWidget(gridCaption_);
    bodySlot_ = slot(QStringLiteral("tracker.month.body"));
    bodySlot_->show();
    column->addStretch(1);
    Q_UNUSED(t);

    // These are the sources the page is drawn from. Whatever inputs() or the band newly reads from
    // the controller needs its signal in this list, or the page keeps the old figures until
    // something else schedules a refresh.
    for (const auto* o : {c_.month.signal(), c_.materials.signal(), c_.shownIds.signal(), c_.stored.signal(),
                          c_.monthRows.signal(), c_.monthFailed.signal(), c_.monthRead.signal(),
                          c_.monthLoading.signal(), c_.loading.signal(), c_.busy.signal(), c_.siteId.signal(),
                          c_.sites.signal(), c_.drafts.signal(), c_.noteDrafts.signal(), c_.targetDrafts.signal(),
                          c_.targets.signal(), c_.factors.signal()}) {
        connect(o, &ObservableSignal::changed, this, [this] { schedule(); });
    }
    // The shell is optional. With it, a change of its current time also leads to a refresh, so the
    // frame and the closed days can move on while the page stays open.
    if (shell_) connect(shell_->now.signal(), &ObservableSignal::changed, this, [this] { schedule(); });
    // The parts are made once the section is given its width (its first
    // resize), at the widths of the window it shows in.
}

// A stream gets columns if it is chosen to be shown or has an actual above zero on some day, so
// that mined material is not missed because its stream is hidden. The order is that of the
// controller's materials, and actuals whose material is not among them add no column.
QList<Material> TrackerMonth::streams() const {
    const QSet<QString>& shown = c_.shownIds();
    const TrackerGrid actual = c_.actual();
    QSet<QString> withActual;
    for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
        if (it.value() > 0) withActual.insert(it.key().materialId);
    }
    QList<Material> out;
    for (const Material& m : c_.materials()) {
        if (shown.contains(m.id) || withActual.contains(m.id)) out << m;
    }
    return out;
}

TrackerMonth::Inputs TrackerMonth::inputs() const {
    Inputs in;
    in.month = c_.month();
    in.n = c_.days();
    in.stored = c_.stored();
    in.actual = c_.actual();
    in.streams = streams();
    in.kinds = c_.kindOf();
    in.today = c_.today();
    in.closed = std::clamp(c_.closedDays(), 0, in.n);
    in.unsaved = c_.dirtyCount();
    in.loading = c_.loading() || c_.busy();
    in.noSite = !c_.siteId().has_value();
    // Looks at all materials of the site, not at the filtered streams. A site whose streams are
    // all left out by streams() still gets a grid, with the check columns alone.
    in.noStreams = c_.materials().isEmpty();
    in.pending = c_.monthLoading() && c_.monthRows().isEmpty();
    in.failed = c_.monthFailed();
    in.read = c_.monthRead();
    in.coalInTonnes = c_.coalInTonnes();
    in.unit = c_.coalUnit();
    in.density = c_.density();
    return in;
}

// Lists what needs new widgets: the month, its length, the coal unit, two sizes, and each stream's
// id, name and kind in order. Figures are left out on purpose, so an edited plan changes looks
// only. It reads metrics_, which refresh() and buildGrid() set first.
QString TrackerMonth::shapeOf(const Inputs& in) const {
    QStringList parts{in.month.toString(Qt::ISODate), QString::number(in.n), in.coalInTonnes ? "t" : "bcm",
                      QString::number(metrics_.rowHeight), QString::number(metrics_.dayWidth)};
    for (const Material& m : in.streams) parts << m.id + u'=' + m.name + u'=' + QString::number(int(m.kind));
    return parts.join(u'\x1f');
}

void TrackerMonth::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    width_ = event->size().width();
    // The first resize brings the real width, so the parts are made here at once and not through
    // the timer. Later resizes adjust the head and the margins, and schedule a refresh only if the
    // grid's metrics differ.
    if (!started_) {
        started_ = true;
        refresh();
    }
    if (head_) head_->setPageWidth(width_);
    const int m = tracker_page::sideMargin(width_);
    column_->setContentsMargins(m, 16, m, 24);
    if (!(trackerGridMetrics(this) == metrics_)) schedule();
}

// Many signals can fire for one change; the flag folds them into a single refresh on the next turn
// of the event loop.
void TrackerMonth::schedule() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] { flush(); });
}

// Runs a waiting refresh now instead of at the timer. The timer then finds pending_ false and does
// nothing. On a page that was never resized it forces the first refresh, so the parts exist after
// the call.
void TrackerMonth::flush() {
    if (head_) head_->flush();
    if (!started_) {
        started_ = true;
        pending_ = true;
    }
    if (!pending_) return;
    // Cleared before the refresh, so a signal raised during it can schedule another one and is not
    // lost.
    pending_ = false;
    guard(QStringLiteral("tracker month"), [this] { refresh(); });
}

void TrackerMonth::rebuild() {
    const Inputs in = inputs();
    buildGrid(in);
}

void TrackerMonth::refreshNotices(const Inputs& in) {
    // Compares with the text shown last and leaves the notice alone if it is the same, so
    // refreshes do not remake it. Otherwise the holder is emptied, and takeAt() hands over the
    // item without deleting it or its widget, so both are deleted here. An empty text leaves the
    // slot hidden.
    auto fill = [](QWidget* holder, QString& shown, const QString& text, const QString& key) {
        if (text == shown) return;
        shown = text;
        while (QLayoutItem* item = holder->layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (!text.isEmpty()) {
            auto* n = new GridNotice(text);
            n->setObjectName(key);
            holder->layout()->addWidget(n);
        }
        holder->setVisible(!text.isEmpty());
    };
    // Shown after any failed read, even if earlier actuals are still on the page. The dashes in
    // the cells need more: a failure and no successful read for the month.
    fill(offlineSlot_, offlineText_, in.failed ? QStringLiteral("Actuals need a connection. Plan shown from this device.") : QString(),
         QStringLiteral("tracker.month.offline"));
    fill(unsavedSlot_, unsavedText_, in.unsaved > 0 ? tracker_page::monthUnsavedLine(in.unsaved) : QString(),
         QStringLiteral("tracker.month.unsaved"));
}

void TrackerMonth::refresh() {
    metrics_ = trackerGridMetrics(this);
    const Inputs in = inputs();
    refreshNotices(in);
    static_cast<CellText*>(paceCaption_)->set(tracker_page::paceCaption(in.month), Style::smallLabel, Tone::muted, kLeft);
    gridCaption_->set(tracker_page::monthCaption(in.month, in.coalInTonnes), Style::smallLabel, Tone::muted, kLeft);
    // Without materials the page shows a skeleton while something loads and the empty card after
    // that, so the card does not flash up before the streams have arrived.
    const QString kind = in.noStreams ? (in.loading ? QStringLiteral("skeleton") : QStringLiteral("empty"))
                                      : QStringLiteral("grid");
    // The empty card has two wordings. If the site choice changes while the card stays, the kind
    // is the same, so the property kept on the card tells that its text is out of date.
    if (kind != bodyKind_ || (kind == QStringLiteral("empty") && body_ && body_->property("noSite").toBool() != in.noSite)) {
        bodyKind_ = kind;
        if (body_) {
            bodySlot_->layout()->removeWidget(body_);
            delete body_.data();
        }
        // Everything that points into the deleted body is reset with it. The cleared shape and the
        // null grid_ then make the test further down build a grid when the kind is "grid".
        grid_ = nullptr;
        cells_.clear();
        rows_.clear();
        frames_.clear();
        framed_.reset();
        shape_.clear();
        if (kind == QStringLiteral("skeleton")) {
            auto* skeleton = new GridSkeleton(8);
            skeleton->setObjectName(QStringLiteral("tracker.month.skeleton"));
            skeleton->setFixedHeight(380);
            body_ = skeleton;
            bodySlot_->layout()->addWidget(skeleton);
        } else if (kind == QStringLiteral("empty")) {
            const AppThemeData& t = AppThemeContext::of(this);
            auto* label = new QLabel(in.noSite ? QStringLiteral("No site you can read. Ask an admin for site access.")
                                               : QStringLiteral("This site has no streams. Add them in Sites."));
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            AppTheme::styleText(label, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant);
            auto* card = new PanelCard(label);
            card->setObjectName(QStringLiteral("tracker.month.no_streams"));
            card->setProperty("noSite", in.noSite);
            body_ = card;
            bodySlot_->layout()->addWidget(card);
        }
    }
    // The band shows beside the grid only.
    const QList<MonthBandRow> rows = kind == QStringLiteral("grid") ? c_.monthBand(in.streams) : QList<MonthBandRow>{};
    bandSlot_->setVisible(!rows.isEmpty());
    if (!rows.isEmpty()) {
        if (!band_) {
            band_ = new TrackerMonthBand(rows, in.month, in.pending, in.noActuals(), bandSlot_);
            bandSlot_->layout()->addWidget(band_);
        } else {
            band_->set(rows, in.month, in.pending, in.noActuals());
        }
    }
    if (kind != QStringLiteral("grid")) return;
    if (shapeOf(in) != shape_ || !grid_) {
        buildGrid(in);
        return;
    }
    const auto all = looks(in);
    for (auto it = cells_.cbegin(); it != cells_.cend(); ++it) {
        // setLook() tells whether the look differed, so repainted_ counts the cells that really
        // changed and not the cells visited. A key that looks() does not know yields a default
        // look, which wipes the cell.
        if (it.value()->setLook(all.value(it.key()))) ++repainted_;
    }
    frameToday(in);
}

// Replaces the whole grid. The order is fixed: metrics before the shape, which contains them; the
// old body gone before its maps are cleared; cells before looks; frames last, as they need the
// finished rows.
void TrackerMonth::buildGrid(const Inputs& in) {
    ++builds_;
    metrics_ = trackerGridMetrics(this);
    shape_ = shapeOf(in);
    // No painting until the new grid is in place, so the page does not show a gap between the old
    // body and the new. It is switched on again just before rebuilt() is sent.
    setUpdatesEnabled(false);
    if (body_) {
        bodySlot_->layout()->removeWidget(body_);
        delete body_.data();
    }
    cells_.clear();
    rows_.clear();
    frames_.clear();
    framed_.reset();
    const TrackerGridMetrics& m = metrics_;
    const int col = columnWidth(compactAt(this));
    const int h = m.rowHeight;
    const int groupHeight = 40;
    auto cell = [&](const QString& key, int w, int height) {
        auto* c = new TrackerCell(key, QSize(w, height));
        cells_.insert(key, c);
        ++made_;
        return c;
    };
    // Keys and headings are matched by position, and the counts 5 and 8 are written out in the
    // widths and loops below. A new column has to be added to both lists, to those counts and to
    // looks().
    const QStringList streamCols{QStringLiteral("plan"), QStringLiteral("plan_cum"), QStringLiteral("actual"),
                                 QStringLiteral("actual_cum"), QStringLiteral("var")};
    const QStringList streamHeads{QStringLiteral("Plan"), QStringLiteral("Plan cum"), QStringLiteral("Actual"),
                                  QStringLiteral("Actual cum"), QStringLiteral("Var to date")};
    const QStringList checkCols{QStringLiteral("waste_plan"), QStringLiteral("waste_act"), QStringLiteral("coal_plan"),
                                QStringLiteral("coal_act"), QStringLiteral("tcm_plan"), QStringLiteral("tcm_act"),
                                QStringLiteral("strip_plan"), QStringLiteral("strip_act")};
    const QStringList checkHeads{QStringLiteral("Waste plan"), QStringLiteral("Waste act"), QStringLiteral("Coal plan"),
                                 QStringLiteral("Coal act"), QStringLiteral("TCM plan"), QStringLiteral("TCM act"),
                                 QStringLiteral("Strip plan"), QStringLiteral("Strip act")};
    const int streams = int(in.streams.size());

    TrackerFrozenGrid::Parts parts;
    parts.sliver = true;
    parts.frozenWidth = m.dayWidth;
    // Five columns for each stream and eight checks. Three streams on the desktop give (3 × 5 + 8)
    // × 84 = 1932 px, in the compact form 23 × 76 = 1748. The rows below are fixed to this width
    // so that they line up with the head.
    parts.bodyWidth = (streams * 5 + 8) * col;
    // One row more than the month has days, for the total: 31 days make 32 rows.
    parts.bodyHeight = (in.n + 1) * h;
    parts.headHeight = groupHeight + m.headHeight;

    // The head: the group row over the column row.
    parts.corner << cell(QStringLiteral("tracker.month.corner"), m.dayWidth, groupHeight)
                 << trackerHead(QStringLiteral("tracker.month.head.day"), QStringLiteral("Day"), m.dayWidth, Qt::AlignLeft);
    QList<QWidget*> groups;
    QList<QWidget*> heads;
    for (const Material& mat : in.streams) {
        groups << cell(QStringLiteral("tracker.month.group.") + mat.id, 5 * col, groupHeight);
        for (int i = 0; i < 5; ++i) {
            heads << trackerHead(QStringLiteral("tracker.month.head.%1.%2").arg(streamCols[i], mat.id), streamHeads[i], col);
        }
    }
    groups << cell(QStringLiteral("tracker.month.group.checks"), 8 * col, groupHeight);
    for (int i = 0; i < 8; ++i) heads << trackerHead(QStringLiteral("tracker.month.head.") + checkCols[i], checkHeads[i], col);
    {
        QWidget* groupRow = trackerStrip(groups, Qt::Horizontal);
        groupRow->setFixedSize(parts.bodyWidth, groupHeight);
        QWidget* headRow = trackerStrip(heads, Qt::Horizontal);
        headRow->setFixedSize(parts.bodyWidth, m.headHeight);
        QWidget* both = trackerStrip({groupRow, headRow}, Qt::Vertical);
        both->setFixedSize(parts.bodyWidth, parts.headHeight);
        parts.head << both;
    }

    // The frozen day column and the body.
    auto bodyRow = [&](const QList<QWidget*>& cellsOfRow, const QString& key) {
        QWidget* r = trackerStrip(cellsOfRow, Qt::Horizontal);
        r->setObjectName(key);
        r->setFixedSize(parts.bodyWidth, h);
        return r;
    };
    for (int d = 1; d <= in.n; ++d) {
        parts.frozenColumn << cell(QStringLiteral("tracker.month.day.%1").arg(d), m.dayWidth, h);
        QList<QWidget*> row;
        for (const Material& mat : in.streams) {
            // The variance's text carries "tracker.month.var.…"; its cell is "var_cell".
            for (const QString& colKey : streamCols) {
                const QString name = colKey == QStringLiteral("var") ? QStringLiteral("var_cell") : colKey;
                row << cell(QStringLiteral("tracker.month.%1.%2.%3").arg(name, mat.id).arg(d), col, h);
            }
        }
        for (const QString& colKey : checkCols) row << cell(QStringLiteral("tracker.month.check.%1.%2").arg(colKey).arg(d), col, h);
        QWidget* r = bodyRow(row, QStringLiteral("tracker.month.row.%1").arg(d));
        rows_.insert(d, r);
        parts.body << r;
    }
    parts.frozenColumn << cell(QStringLiteral("tracker.month.day.total"), m.dayWidth, h);
    {
        QList<QWidget*> row;
        for (const Material& mat : in.streams) {
            for (const QString& colKey : streamCols) row << cell(QStringLiteral("tracker.month.total.%1.%2").arg(colKey, mat.id), col, h);
        }
        for (const QString& colKey : checkCols) row << cell(QStringLiteral("tracker.month.total_check.") + colKey, col, h);
        parts.body << bodyRow(row, QStringLiteral("tracker.month.row.total"));
    }

    auto* grid = new TrackerFrozenGrid(std::move(parts));
    grid->setObjectName(QStringLiteral("tracker.month_grid"));
    grid_ = grid;
    body_ = grid;
    const auto all = looks(in);
    for (auto it = cells_.cbegin(); it != cells_.cend(); ++it) it.value()->setLook(all.value(it.key()));
    bodySlot_->layout()->addWidget(grid);
    frameToday(in);
    setUpdatesEnabled(true);
    // Sent last, so a listener finds the new cells complete, with their looks and the frame in
    // place.
    emit rebuilt();
}

void TrackerMonth::frameToday(const Inputs& in) {
    // Nothing to do if the same day is already framed, or if there is no today and there was none
    // before. The test for an empty list covers a day that is set but has no frame yet.
    // buildGrid() resets framed_, so new rows are framed even when the day has not changed.
    if (framed_ == in.today && (!in.today || !frames_.isEmpty())) return;
    for (const QPointer<QWidget>& f : frames_) delete f.data();
    frames_.clear();
    framed_ = in.today;
    if (!in.today) return;
    // Two frames make one line across the page, since the day cell lies in the frozen column and
    // the row in the body.
    if (TrackerCell* day = cells_.value(QStringLiteral("tracker.month.day.%1").arg(*in.today))) frames_ << new RowFrame(day);
    if (QWidget* row = rows_.value(*in.today)) frames_ << new RowFrame(row);
}

// Builds the looks of the whole month from the snapshot alone and touches no widget. Each key that
// buildGrid() gives to a cell has to be inserted here.
QHash<QString, TrackerCellLook> TrackerMonth::looks(const Inputs& in) const {
    QHash<QString, Look> out;
    const bool noActuals = in.noActuals();
    // The actual side of a day: placeholders while pending, nothing after
    // the closed days (but today's figures so far, muted), "—" while the
    // actuals were never read.
    auto actualCell = [&](int d, const QString& text) {
        Look l = plainLook(QString());
        if (in.pending) return skeletonLook(l);
        const bool isToday = in.today && *in.today == d;
        // With 9 closed days and today the 10th, day 9 shows its figure in the normal tone, day 10
        // its figure muted, and day 11 stays empty. This comes before the dash, so later days stay
        // empty even when the actuals are unknown.
        if (d > in.closed && !isToday) return l;
        if (noActuals) {
            l.text = kDash;
            return l;
        }
        l.text = text;
        if (d > in.closed) l.tone = Tone::muted;
        return l;
    };
    auto varCell = [](double value, bool total, const QString& key) {
        Look l = total ? headerLook(tracker_page::gridVariance(value)) : plainLook(tracker_page::gridVariance(value));
        l.textKey = key;
        if (tracker_page::gridBehind(value)) markBehind(l);
        return l;
    };
    auto totalActual = [&](const QString& text, const QString& key = {}) {
        Look l = headerLook(text);
        l.textKey = key;
        if (in.pending) return skeletonLook(l);
        if (noActuals) l.text = kDash;
        return l;
    };

    // The frozen column.
    for (int d = 1; d <= in.n; ++d) {
        Look l = plainLook(trackerDayLabel(in.month, d), Tone::onSurface, Style::dayLabel);
        l.align = kLeft;
        out.insert(QStringLiteral("tracker.month.day.%1").arg(d), l);
    }
    {
        Look total = headerLook(QStringLiteral("TOTAL"), Style::smallLabel);
        total.align = kLeft;
        out.insert(QStringLiteral("tracker.month.day.total"), total);
        out.insert(QStringLiteral("tracker.month.corner"), headerLook(QString()));
    }

    // Per stream.
    for (const Material& mat : in.streams) {
        const QString& id = mat.id;
        // The controller's kind for the stream wins; the material's own kind is used if the map
        // has no entry.
        const MaterialKind kind = in.kinds.value(id, mat.kind);
        const bool tonnes = kind == MaterialKind::coal && in.coalInTonnes;
        Look group = headerLook((tonnes ? QStringLiteral("t · ") : QString()) + mat.name.trimmed().toUpper(), Style::smallLabel);
        group.align = kLeft;
        out.insert(QStringLiteral("tracker.month.group.") + id, group);
        QList<double> plan, actual;
        for (int d = 1; d <= in.n; ++d) {
            // Each day is converted to the shown unit before anything is summed, so the running
            // sums, variances and totals below are already in that unit. A day without an entry
            // counts as 0, which keeps both series n long.
            plan << tracker_math::toDisplay(kind, in.unit, in.stored.value({d, id}, 0.0), in.density);
            actual << tracker_math::toDisplay(kind, in.unit, in.actual.value({d, id}, 0.0), in.density);
        }
        const QList<double> planCum = cumulative(plan);
        const QList<double> actualCum = cumulative(actual);
        const QList<double> var = tracker_math::varianceCum(planCum, actualCum);
        for (int d = 1; d <= in.n; ++d) {
            const int i = d - 1;
            const QString tail = id + u'.' + QString::number(d);
            out.insert(QStringLiteral("tracker.month.plan.") + tail, plainLook(fig(plan[i])));
            out.insert(QStringLiteral("tracker.month.plan_cum.") + tail, plainLook(fig(planCum[i])));
            out.insert(QStringLiteral("tracker.month.actual.") + tail, actualCell(d, fig(actual[i])));
            // For today the running sum includes the figure so far, but the total row does not.
            // With 100 on each of 9 closed days and 40 today, day 10 shows 940 muted and the total
            // shows 900.
            out.insert(QStringLiteral("tracker.month.actual_cum.") + tail, actualCell(d, fig(actualCum[i])));
            const QString varKey = QStringLiteral("tracker.month.var.") + tail;
            Look v = plainLook(QString());
            v.textKey = varKey;
            if (in.pending) v = skeletonLook(v);
            else if (d > in.closed) {
            } else if (noActuals) v.text = kDash;
            else v = varCell(var[i], false, varKey);
            out.insert(QStringLiteral("tracker.month.var_cell.") + tail, v);
        }
        const QString tail = id;
        out.insert(QStringLiteral("tracker.month.total.plan.") + tail, headerLook(trackerFigure(sumTo(plan, in.n))));
        out.insert(QStringLiteral("tracker.month.total.plan_cum.") + tail, headerLook(QString()));
        // Sums closed days only, while the plan total beside it covers the whole month.
        out.insert(QStringLiteral("tracker.month.total.actual.") + tail, totalActual(trackerFigure(sumTo(actual, in.closed))));
        out.insert(QStringLiteral("tracker.month.total.actual_cum.") + tail, headerLook(QString()));
        const QString varTotalKey = QStringLiteral("tracker.month.var_total.") + id;
        Look vt = totalActual(QString(), varTotalKey);
        // The total variance is the running variance at the last closed day, not a sum of the
        // column, which would count early days again and again. With 9 closed days it is var[8];
        // with none it is 0, which also avoids index -1.
        if (!in.pending && !noActuals) vt = varCell(in.closed > 0 ? var[in.closed - 1] : 0.0, true, varTotalKey);
        out.insert(QStringLiteral("tracker.month.total.var.") + tail, vt);
    }

    // The checks of each day and of the month, in BCM (coal through its shown unit).
    auto coalShown = [&](double bcm) { return tracker_math::toDisplay(MaterialKind::coal, in.unit, bcm, in.density); };
    double pw = 0, pc = 0, pt = 0, aw = 0, ac = 0, at = 0;
    for (int d = 1; d <= in.n; ++d) {
        const DayChecks p = tracker_math::dayChecks(in.stored, d, in.kinds);
        const DayChecks a = tracker_math::dayChecks(in.actual, d, in.kinds);
        pw += p.waste;
        pc += p.coal;
        pt += p.waste + p.rehandle;
        // Plan sums run over the whole month, actual sums stop at the last closed day, as in the
        // stream totals.
        if (d <= in.closed) {
            aw += a.waste;
            ac += a.coal;
            at += a.waste + a.rehandle;
        }
        const QString tail = QString::number(d);
        out.insert(QStringLiteral("tracker.month.check.waste_plan.") + tail, plainLook(fig(p.waste)));
        // Waste and TCM actuals are formatted directly, so a day with zero still shows a figure.
        // The plan and coal cells go through fig() and stay empty at zero.
        out.insert(QStringLiteral("tracker.month.check.waste_act.") + tail, actualCell(d, trackerFigure(a.waste)));
        out.insert(QStringLiteral("tracker.month.check.coal_plan.") + tail, plainLook(fig(coalShown(p.coal))));
        out.insert(QStringLiteral("tracker.month.check.coal_act.") + tail, actualCell(d, fig(coalShown(a.coal))));
        out.insert(QStringLiteral("tracker.month.check.tcm_plan.") + tail, plainLook(fig(p.waste + p.rehandle)));
        out.insert(QStringLiteral("tracker.month.check.tcm_act.") + tail, actualCell(d, trackerFigure(a.waste + a.rehandle)));
        // The strip ratio uses the unconverted waste and coal, so it does not change when coal is
        // shown in tonnes.
        out.insert(QStringLiteral("tracker.month.check.strip_plan.") + tail,
                   plainLook(tracker_page::ratioText(ratioOf(p.waste, p.coal))));
        out.insert(QStringLiteral("tracker.month.check.strip_act.") + tail,
                   actualCell(d, tracker_page::ratioText(ratioOf(a.waste, a.coal))));
    }
    out.insert(QStringLiteral("tracker.month.total_check.waste_plan"), headerLook(trackerFigure(pw)));
    out.insert(QStringLiteral("tracker.month.total_check.waste_act"), totalActual(trackerFigure(aw)));
    // Coal is summed unconverted and turned into the shown unit once, here, which leaves pc and ac
    // fit for the ratios below.
    out.insert(QStringLiteral("tracker.month.total_check.coal_plan"), headerLook(trackerFigure(coalShown(pc))));
    out.insert(QStringLiteral("tracker.month.total_check.coal_act"), totalActual(trackerFigure(coalShown(ac))));
    out.insert(QStringLiteral("tracker.month.total_check.tcm_plan"), headerLook(trackerFigure(pt)));
    out.insert(QStringLiteral("tracker.month.total_check.tcm_act"), totalActual(trackerFigure(at)));
    // The month's ratio comes from the sums and is not the mean of the daily ratios. Days of 100
    // over 50 and 300 over 100 have ratios 2 and 3, and the month gives 400 / 150, about 2.67.
    out.insert(QStringLiteral("tracker.month.total_check.strip_plan"), headerLook(tracker_page::ratioText(ratioOf(pw, pc))));
    out.insert(QStringLiteral("tracker.month.total_check.strip_act"), totalActual(tracker_page::ratioText(ratioOf(aw, ac))));
    Look checks = headerLook(QStringLiteral("CHECKS"), Style::smallLabel);
    checks.align = kLeft;
    out.insert(QStringLiteral("tracker.month.group.checks"), checks);
    return out;
}

}  // namespace qrd
