/*
 * Turns stop minutes per cause into a horizontal stacked bar chart with its key, tooltips and
 * loading placeholder. The input maps pass through barsFor, which filters, splits and sorts them
 * into rows; buildBody reads those rows for the totals, the axis and the bar sets, so they must be
 * in place before it runs. The chart takes the rows in reverse, since its category axis counts
 * from the bottom. setOptions keeps the built body when nothing visible changed, while a theme
 * change rebuilds it from the same rows.
 */
#include "app/components/cards/downtime_strip.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QCursor>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHorizontalStackedBarSeries>
#include <QLabel>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/components/cards/card_text.h"
#include "app/components/cards/chart_plot.h"
#include "app/components/common/paint_colour.h"
#include "app/components/common/skeleton.h"
#include "app/components/downtime/downtime_bits.h"
#include "app/core/fmt.h"
#include "app/core/logsheet_rules.h"
#include "app/core/perf.h"
#include "app/theme/app_theme.h"

namespace qrd {

QString toString(const DowntimeHour& h) {
    return QStringLiteral("DowntimeHour(%1 eng %2 prod %3 pit %4)")
        .arg(h.label)
        .arg(h.engineeringMinutes)
        .arg(h.operationalMinutes)
        .arg(h.pitMinutes);
}

size_t qHash(const DowntimeHour& h, size_t seed) {
    // Folds the causes in list order, as the list comparison in operator== depends on order too.
    // The leading :: reaches Qt's overload for int, which the qHash functions of this namespace
    // hide.
    size_t causes = 0;
    for (DowntimeCategory c : h.causes) causes = ::qHash(int(c), causes);
    return qHashMulti(seed, h.label, h.engineeringMinutes, h.operationalMinutes, h.pitMinutes, causes, h.tip);
}

namespace downtime_strip {

QString causeName(DowntimeCategory category) { return downtime_bits::categoryLabel(category); }

QList<DowntimeHour> barsFor(const MinutesByCategory& minutes, const std::optional<MinutesByCategory>& pitWide) {
    QList<DowntimeHour> out;
    for (std::size_t i = 0; i < enumCount<DowntimeCategory>(); ++i) {
        const auto cause = DowntimeCategory(i);
        const qint64 all = minutes.value(cause, 0);
        if (all <= 0) continue;
        // Whole-pit minutes are a share of the cause's own, so they are held between 0 and that
        // total and the rest goes to one family. With 90 minutes and 30 pit-wide the bar gets 30
        // and 60; with 120 pit-wide it gets 90 and 0.
        qint64 pit = pitWide ? pitWide->value(cause, 0) : 0;
        pit = std::clamp<qint64>(pit, 0, all);
        DowntimeHour bar;
        bar.label = bar.tip = causeName(cause);
        bar.pitMinutes = pit;
        if (logsheet_rules::downtimeFamily(cause) == DowntimeFamily::engineering) bar.engineeringMinutes = all - pit;
        else bar.operationalMinutes = all - pit;
        out << bar;
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const DowntimeHour& a, const DowntimeHour& b) { return a.total() > b.total(); });
    return out;
}

// The smallest step that covers the hours in at most 4 intervals, and past 40 hours a multiple of
// 10. For 7 hours, step 1 needs 7 intervals and step 2 needs 4, so it is 2; for 45 hours, ceil(45
// / 40) * 10 gives 20.
int hourStepFor(double hours) {
    for (int s : {1, 2, 5, 10})
        if (std::ceil(hours / s) <= 4) return s;
    return int(std::ceil(hours / 40)) * 10;
}

// Rounds up to whole steps, so the last label stands on the axis's end: 7 hours give 2 * 4 = 8.
// One step is the least, as 0 hours would leave an axis without length.
int hourMaximumFor(double hours) {
    const int s = hourStepFor(hours);
    return s * std::max(1, int(std::ceil(hours / s)));
}

QBrush hatch(const QColor& colour) { return chart_plot::hatchBrush(colour); }

QStringList tipLines(const DowntimeHour& bar) {
    QStringList out{bar.tip};
    const auto part = [&](const char* name, qint64 minutes) {
        if (minutes > 0) out << QString::fromLatin1(name) + u' ' + Fmt::bcm(minutes / 60.0) + QStringLiteral(" h");
    };
    part("Engineering", bar.engineeringMinutes);
    part("Operational", bar.operationalMinutes);
    part("Whole pit", bar.pitMinutes);
    return out;
}

}  // namespace downtime_strip

HatchKey::HatchKey(const QColor& colour, QWidget* parent) : ChartKeySwatch(colour, {8, 10}, parent) {
    setObjectName(QStringLiteral("chart_key.hatch"));
}

void HatchKey::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor c = paintedColour();
    p.fillRect(rect(), downtime_strip::hatch(c));
    p.setPen(QPen(c, 1));
    p.setBrush(Qt::NoBrush);
    // The outline is centred on its path, so half a pixel of inset and a size of 7 by 9 keep it
    // inside the 8 by 10 swatch.
    p.drawRect(QRectF(0.5, 0.5, 7, 9));
}

DowntimeStrip::DowntimeStrip(Options o, QWidget* parent) : QWidget(parent), o_(std::move(o)) {
    setObjectName(QStringLiteral("downtime_strip"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    if (!o_.loading) rows_ = downtime_strip::barsFor(o_.minutesByCategory, o_.pitWideMinutesByCategory);
    buildBody();
    // The chart's pens, brushes and fonts are set from the theme while it is built, so a new theme
    // needs a new body; the rows hold no colours and stay.
    followTheme(this, [this] { buildBody(); });
}

void DowntimeStrip::setOptions(Options o) {
    QList<DowntimeHour> rows;
    if (!o.loading) rows = downtime_strip::barsFor(o.minutesByCategory, o.pitWideMinutesByCategory);
    const bool same = o.loading == o_.loading && o.emptyText == o_.emptyText && rows == rows_;
    o_ = std::move(o);
    if (same && body_) return;
    rows_ = std::move(rows);
    buildBody();
}

namespace {

QWidget* stripSkeleton() {
    auto* column = new QWidget;
    // Two rows of 28 with 8 above and below make 72. The row height and the label width of 112
    // match the plot's height per bar and its limit for elided labels.
    column->setFixedHeight(72);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 8, 0, 8);
    v->setSpacing(0);
    for (double share : {0.8, 0.55}) {
        auto* row = new QWidget;
        row->setFixedHeight(28);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto* label = new QWidget;
        label->setFixedWidth(112);
        auto* l = new QHBoxLayout(label);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new SkeletonBox({72, std::nullopt, 10, 6, false}), 0, Qt::AlignLeft | Qt::AlignVCenter);
        h->addWidget(label);
        h->addWidget(new SkeletonBox({std::nullopt, share, 14, 4, false}), 1, Qt::AlignVCenter);
        v->addWidget(row);
    }
    return new SkeletonCard(column);
}

}  // namespace

void DowntimeStrip::buildBody() {
    // Deleting the old body also takes it out of the layout. chart_ is cleared here and set again
    // only after a plot is built, so it is null while loading or empty.
    delete body_;
    body_ = nullptr;
    chart_ = nullptr;
    if (o_.loading) {
        body_ = stripSkeleton();
        layout()->addWidget(body_);
        return;
    }
    ++builds_;
    body_ = Perf::slow("slow.build.DowntimeStrip", [this]() -> QWidget* {
        const auto& t = AppThemeContext::of(this);
        const QColor muted = chart_plot::muted(t.scheme);
        QVBoxLayout* v = nullptr;
        QWidget* body = chart_plot::bodyColumn(&v);
        qint64 eng = 0, ops = 0, pit = 0, largest = 0;
        for (const DowntimeHour& b : rows_) {
            eng += b.engineeringMinutes;
            ops += b.operationalMinutes;
            pit += b.pitMinutes;
            largest = std::max(largest, b.total());
        }
        if (eng + ops + pit <= 0) {
            v->addWidget(chart_plot::emptyLine(o_.emptyText, QStringLiteral("downtime_strip.empty"), 48, this));
            return body;
        }
        if ((eng > 0) + (ops > 0) + (pit > 0) >= 2) {
            QList<QWidget*> keys;
            if (eng > 0) keys << new ChartKey(new ChartKeyBar(t.colors.danger), QStringLiteral("Engineering"));
            if (ops > 0) keys << new ChartKey(new ChartKeyBar(t.colors.warn), QStringLiteral("Operational"));
            if (pit > 0) keys << new ChartKey(new HatchKey(muted), QStringLiteral("Whole pit"));
            auto* keyRow = new ChartKeyRow(keys, 14, 4);
            keyRow->setObjectName(QStringLiteral("downtime_strip.key"));
            auto* box = new QVBoxLayout;
            box->setContentsMargins(0, 0, 0, 6);
            box->addWidget(keyRow);
            v->addLayout(box);
        }
        auto* chart = chart_plot::bareChart();
        // Room for the half of the last hour label that stands past the plot.
        chart->setMargins(QMargins(0, 0, 14, 0));
        const QFont labelFont = t.text.detail.font();
        const QFontMetrics fm(labelFont);
        QStringList labels;
        // The axis counts from the bottom: the largest bar is its last category.
        for (const DowntimeHour& b : rows_) labels.prepend(fm.elidedText(b.label, Qt::ElideRight, 112));
        auto* causes = new QBarCategoryAxis;
        causes->append(chart_plot::categoryLabels(labels));
        causes->setTruncateLabels(false);
        causes->setGridLineVisible(false);
        causes->setLinePen(QPen(t.colors.hairline, 1));
        causes->setLabelsFont(labelFont);
        causes->setLabelsColor(muted);
        chart->addAxis(causes, Qt::AlignLeft);
        const double hours = largest / 60.0;
        // Axis values are hours, and the label function turns them back into whole minutes. A
        // largest bar of 200 minutes is 3.33 hours, which gives step 1 and a top of 4.
        auto* axis = chart_plot::valueAxis(
            {double(downtime_strip::hourMaximumFor(hours)), double(downtime_strip::hourStepFor(hours))},
            [](double v) { return downtime_bits::downForMinutes(std::llround(v * 60)); },
            {QPen(t.colors.hairline, 0.5), t.text.tinyFigure.font(), muted});
        chart->addAxis(axis, Qt::AlignBottom);

        auto* series = new QHorizontalStackedBarSeries;
        series->setBarWidth(0.7);
        // Adds one part of the rows as a set, last row first so that index 0 is the lowest
        // category. Rows without this part still append 0, because values are matched to
        // categories by position.
        const auto addSet = [&](const QString& name, qint64 sum, qint64 DowntimeHour::*part, const QBrush& brush,
                                const QPen& pen) {
            if (sum <= 0) return;
            auto* set = new QBarSet(name);
            for (auto b = rows_.crbegin(); b != rows_.crend(); ++b) set->append((*b).*part / 60.0);
            set->setBrush(brush);
            set->setPen(pen);
            series->append(set);
        };
        // Sets stack in the order they are added, so operational time starts at the axis,
        // engineering follows and the whole-pit part ends the bar.
        addSet(QStringLiteral("Operational"), ops, &DowntimeHour::operationalMinutes, QBrush(t.colors.warn),
               QPen(Qt::NoPen));
        addSet(QStringLiteral("Engineering"), eng, &DowntimeHour::engineeringMinutes, QBrush(t.colors.danger),
               QPen(Qt::NoPen));
        addSet(QStringLiteral("Whole pit"), pit, &DowntimeHour::pitMinutes, downtime_strip::hatch(muted),
               QPen(muted, 1));
        chart->addSeries(series);
        series->attachAxis(causes);
        series->attachAxis(axis);
        connect(series, &QHorizontalStackedBarSeries::hovered, this, [this](bool on, int index, QBarSet*) {
            // The hover index counts from the bottom while rows_ runs from the top: with 3 rows,
            // index 0 is row 2.
            const int row = int(rows_.size()) - 1 - index;
            if (on && row >= 0 && row < rows_.size())
                QToolTip::showText(QCursor::pos(), downtime_strip::tipLines(rows_[row]).join(u'\n'), this);
            else QToolTip::hideText();
        });
        auto* view = new PlotView(chart);
        view->setObjectName(QStringLiteral("downtime_strip.plot"));
        view->setFixedHeight(int(28 * rows_.size() + 16));
        v->addWidget(view);
        chart_ = chart;
        return body;
    });
    layout()->addWidget(body_);
}

}  // namespace qrd
