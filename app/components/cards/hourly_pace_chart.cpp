#include "app/components/cards/hourly_pace_chart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <map>

#include "app/components/cards/card_text.h"
#include "app/components/common/section_card.h"
#include "app/core/fmt.h"
#include "app/core/perf.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"
#include "app/components/common/paint_colour.h"

namespace qrd {

QString toString(HourPointState s) {
    switch (s) {
        case HourPointState::elapsed: return QStringLiteral("HourPointState.elapsed");
        case HourPointState::running: return QStringLiteral("HourPointState.running");
        case HourPointState::upcoming: return QStringLiteral("HourPointState.upcoming");
    }
    return {};
}

QString toString(const HourPoint& p) {
    const QString state = toString(p.state).mid(QStringLiteral("HourPointState.").size());
    return QStringLiteral("HourPoint(") + p.label + u' ' + QString::number(p.bcm) + QStringLiteral(" of ") +
           (p.plan ? QString::number(*p.plan) : QStringLiteral("null")) + u' ' + state +
           (p.missing ? QStringLiteral(" missing") : QString()) + u')';
}

size_t qHash(const HourPoint& p, size_t seed) {
    return qHashMulti(seed, p.label, p.bcm, p.plan.has_value(), p.plan.value_or(0), int(p.state), p.missing, p.stood,
                      p.loads, p.tip);
}

// ---- key entries ----

namespace {

// A row of widgets that wraps onto further lines.
class WrapRow : public QWidget {
public:
    WrapRow(QList<QWidget*> items, int gap, int runGap) : items_(std::move(items)), gap_(gap), runGap_(runGap) {
        for (QWidget* w : items_) w->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override {
        int w = 0;
        for (QWidget* i : items_) w += i->sizeHint().width() + gap_;
        return {std::max(0, w - gap_), place(100000, false)};
    }
    QSize minimumSizeHint() const override { return {0, place(width() > 0 ? width() : 100000, false)}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    int place(int width, bool move) const {
        int x = 0, y = 0, line = 0;
        for (QWidget* i : items_) {
            const QSize s = i->sizeHint();
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += line + runGap_;
                line = 0;
            }
            if (move) i->setGeometry(x, y, s.width(), s.height());
            x += s.width() + gap_;
            line = std::max(line, s.height());
        }
        return y + line;
    }
    QList<QWidget*> items_;
    int gap_, runGap_;
};

}  // namespace

// ---- rules ----

namespace hourly_pace_chart {

QColor barColour(const ColorScheme& scheme, const AppColors& colours, std::optional<double> plan, bool strict,
                 double bcm) {
    if (!plan || *plan <= 0) return scheme.primary;
    const double ratio = std::clamp(bcm / *plan, 0.0, 1.0);
    if (ratio >= 1) return colours.good;
    if (strict) return scheme.error;
    return Paint::lerpColor(scheme.error, colours.warn, ratio);
}

std::optional<AxisFloor> axisFloorFor(const QList<HourPoint>& points) {
    double top = 0;
    for (const HourPoint& p : points) {
        top = std::max(top, p.bcm);
        if (p.plan) top = std::max(top, *p.plan);
    }
    if (top < 10) return AxisFloor{};
    return std::nullopt;
}

bool isEmpty(const QList<HourPoint>& points) {
    return std::none_of(points.begin(), points.end(),
                        [](const HourPoint& p) { return p.plan.has_value() || p.bcm > 0 || p.missing; });
}

QList<ChartKeyEntry> keyEntries(const QList<HourPoint>& points, bool strict, const QString& runningLabel,
                                const ColorScheme& scheme, const AppColors& colours) {
    using S = ChartKeyEntry::Swatch;
    QList<ChartKeyEntry> out;
    const auto any = [&](auto test) { return std::any_of(points.begin(), points.end(), test); };
    if (any([](const HourPoint& p) { return p.plan.has_value(); })) {
        out << ChartKeyEntry{S::bar, scheme.error, QStringLiteral("Behind")};
        if (!strict) out << ChartKeyEntry{S::bar, colours.warn, QStringLiteral("Close")};
        out << ChartKeyEntry{S::bar, colours.good, QStringLiteral("On plan")};
        out << ChartKeyEntry{S::dash, scheme.onSurfaceVariant, QStringLiteral("Plan")};
    } else {
        out << ChartKeyEntry{S::bar, scheme.primary, QStringLiteral("Actual")};
    }
    if (any([](const HourPoint& p) { return p.state == HourPointState::running; }))
        out << ChartKeyEntry{S::bar, Paint::withOpacity(scheme.primary, 0.35), runningLabel};
    if (any([](const HourPoint& p) { return p.missing; }))
        out << ChartKeyEntry{S::diamond, colours.warn, QStringLiteral("No record")};
    return out;
}

QStringList tipLines(const HourPoint& p, const QString& planWord) {
    QString word;
    if (p.state == HourPointState::running) word = QStringLiteral("in progress");
    else if (p.state == HourPointState::upcoming) word = QStringLiteral("not reached");
    else if (p.missing) word = QStringLiteral("no record");
    else if (p.stood) word = QStringLiteral("no loads");
    QStringList out;
    out << (word.isEmpty() ? p.tip : p.tip + QStringLiteral(" · ") + word);
    out << (p.missing ? QStringLiteral("nothing captured")
                      : Fmt::bcm(p.bcm) + QStringLiteral(" BCM · ") + Fmt::loads(double(p.loads)) +
                            QStringLiteral(" loads"));
    if (p.plan)
        out << planWord + u' ' + Fmt::bcm(*p.plan) + QStringLiteral(" · ") + Fmt::signedChange(p.bcm - *p.plan, 1);
    return out;
}

QList<int> shortfallIndexes(const QList<HourPoint>& points, std::optional<double> labelInterval) {
    struct Candidate {
        int index;
        double shortfall;
    };
    QList<Candidate> cands;
    for (int i = 0; i < points.size(); ++i) {
        const HourPoint& p = points[i];
        if (p.state == HourPointState::elapsed && !p.missing && p.bcm > 0 && p.plan && *p.plan > 0 && p.bcm < *p.plan)
            cands << Candidate{i, p.bcm - *p.plan};
    }
    std::stable_sort(cands.begin(), cands.end(),
                     [](const Candidate& a, const Candidate& b) { return a.shortfall < b.shortfall; });
    const int spacing = std::max(2, int(std::ceil(labelInterval.value_or(0))));
    QList<int> chosen;
    for (const Candidate& c : cands) {
        if (chosen.size() >= 3) break;
        if (std::any_of(chosen.begin(), chosen.end(), [&](int i) { return std::abs(i - c.index) <= spacing; }))
            continue;
        chosen << c.index;
    }
    return chosen;
}

std::pair<Change, int> changeBetween(const QList<HourPoint>& before, const QList<HourPoint>& after) {
    if (before.size() != after.size()) return {Change::rebuild, -1};
    int at = -1;
    for (int i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) continue;
        if (at >= 0) return {Change::rebuild, -1};
        at = i;
    }
    if (at < 0) return {Change::none, -1};
    const HourPoint& a = before[at];
    const HourPoint& b = after[at];
    const bool onlyFigures = a.state == HourPointState::running && b.state == HourPointState::running &&
                             a.label == b.label && a.tip == b.tip && a.plan == b.plan && a.missing == b.missing &&
                             a.stood == b.stood;
    if (!onlyFigures || isEmpty(before) != isEmpty(after)) return {Change::rebuild, -1};
    return {Change::inPlace, at};
}

}  // namespace hourly_pace_chart

// ---- the chart ----

HourlyPaceChart::HourlyPaceChart(Options o, QWidget* parent) : QWidget(parent), o_(std::move(o)), pts_(o_.points) {
    setObjectName(QStringLiteral("hourly_pace_chart"));
    const auto& t = AppThemeContext::of(this);
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(header());
    bodyHost_ = new QWidget;
    auto* bv = new QVBoxLayout(bodyHost_);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(0);
    v->addWidget(bodyHost_, o_.expand ? 1 : 0);
    if (!o_.expand) v->addStretch(0);
    PanelCardOptions card;
    card.inset = o_.title ? 16 : 10;
    auto* frame = new PanelCard(column, card);
    if (!o_.title) {
        // The untitled card is padded 10 across, 12 above and 8 below.
        if (auto* lay = frame->layout()) lay->setContentsMargins(10, 12, 10, 8);
    }
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(frame, o_.expand ? 1 : 0);
    (void)t;
    buildBody();
    // The plot's colours live in its scene: a change of theme builds it again.
    followTheme(this, [this] { buildBody(); });
}

QWidget* HourlyPaceChart::header() {
    const auto& t = AppThemeContext::of(this);
    auto* head = new QWidget;
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    if (o_.title) {
        auto* col = new QVBoxLayout;
        col->setSpacing(2);
        col->addWidget(new PanelHeader(*o_.title, o_.trailing));
        if (o_.subtitle) {
            auto* sub = cardText(*o_.subtitle, t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
            sub->setObjectName(QStringLiteral("hourly_pace_chart.subtitle"));
            col->addWidget(sub);
        }
        row->addLayout(col);
    } else {
        const QColor muted = t.scheme.onSurfaceVariant.isValid() ? t.scheme.onSurfaceVariant : t.scheme.onSurface;
        auto* caption = cardText(o_.caption, t.text.caption, muted);
        caption->setObjectName(QStringLiteral("hourly_pace_chart.caption"));
        row->addWidget(caption, 1);
        if (o_.headerTrailing) row->addWidget(o_.headerTrailing);
    }
    return head;
}

void HourlyPaceChart::setPoints(const QList<HourPoint>& points) {
    const auto [change, at] = hourly_pace_chart::changeBetween(pts_, points);
    if (change == hourly_pace_chart::Change::none) return;
    if (change == hourly_pace_chart::Change::inPlace && bars_) {
        pts_[at] = points[at];
        for (QBarSet* set : bars_->barSets()) {
            if (set->at(at) != 0 || set->property("running").toBool()) set->replace(at, points[at].bcm);
        }
        return;
    }
    pts_ = points;
    buildBody();
}

QString HourlyPaceChart::tipAt(int index) const {
    if (index < 0 || index >= pts_.size()) return {};
    return hourly_pace_chart::tipLines(pts_[index], o_.planWord).join(u'\n');
}

void HourlyPaceChart::buildBody() {
    ++builds_;
    delete body_;
    body_ = nullptr;
    chart_ = nullptr;
    bars_ = nullptr;
    body_ = Perf::slow("slow.build.Chart", [this]() -> QWidget* {
        const auto& t = AppThemeContext::of(this);
        const QColor muted = t.scheme.onSurfaceVariant.isValid() ? t.scheme.onSurfaceVariant : t.scheme.onSurface;
        auto* body = new QWidget;
        auto* v = new QVBoxLayout(body);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        if (hourly_pace_chart::isEmpty(pts_)) {
            auto* empty = cardText(o_.emptyText, t.textTheme.bodySmall, muted);
            empty->setObjectName(QStringLiteral("hourly_pace_chart.empty"));
            empty->setAlignment(Qt::AlignCenter);
            empty->setFixedHeight(int(o_.emptyHeight.value_or(o_.title ? o_.chartHeight + 30 : 168)));
            v->addWidget(empty);
            return body;
        }
        // The key row.
        QList<QWidget*> keys;
        for (const ChartKeyEntry& e :
             hourly_pace_chart::keyEntries(pts_, o_.strict, o_.runningLabel, t.scheme, t.colors))
            keys << new ChartKey(e);
        auto* keyRow = new WrapRow(keys, 14, 4);
        keyRow->setObjectName(QStringLiteral("hourly_pace_chart.key"));
        auto* keyBox = new QVBoxLayout;
        const int side = o_.title ? 0 : 6;
        keyBox->setContentsMargins(side, 6, side, 8);
        keyBox->addWidget(keyRow);
        v->addLayout(keyBox);

        // The plot.
        auto* chart = new QChart;
        chart->legend()->hide();
        chart->setBackgroundVisible(false);
        chart->setPlotAreaBackgroundVisible(false);
        chart->setMargins(QMargins(0, 0, 0, 0));
        chart->layout()->setContentsMargins(0, 0, 0, 0);
        chart->setBackgroundRoundness(0);
        chart->setAnimationOptions(QChart::NoAnimation);

        QStringList labels;
        for (const HourPoint& p : pts_) labels << p.label;
        auto* xAxis = new QBarCategoryAxis;
        xAxis->append(labels);
        xAxis->setGridLineVisible(false);
        xAxis->setLinePen(QPen(t.colors.hairline, 1));
        xAxis->setLabelsFont(t.text.tinyFigure.font());
        xAxis->setLabelsColor(muted);
        chart->addAxis(xAxis, Qt::AlignBottom);

        auto* yAxis = new QValueAxis;
        yAxis->setMin(0);
        double top = 0;
        for (const HourPoint& p : pts_) top = std::max({top, p.bcm, p.plan.value_or(0)});
        if (const auto floor = hourly_pace_chart::axisFloorFor(pts_)) {
            yAxis->setMax(floor->maximum);
            yAxis->setTickInterval(floor->interval);
            yAxis->setTickType(QValueAxis::TicksDynamic);
            yAxis->setTickAnchor(0);
        } else {
            yAxis->setMax(top * 1.1);
            yAxis->applyNiceNumbers();
            yAxis->setMin(0);
        }
        yAxis->setLineVisible(false);
        yAxis->setGridLinePen(QPen(t.colors.hairline, 0.5));
        yAxis->setLabelsFont(t.text.tinyFigure.font());
        yAxis->setLabelsColor(muted);
        yAxis->setLabelFormat(QStringLiteral("%.0f"));
        chart->addAxis(yAxis, Qt::AlignLeft);

        // One bar set per colour, stacked, so every column takes its own colour.
        auto* bars = new QStackedBarSeries;
        bars->setBarWidth(0.7);
        std::map<QRgb, QBarSet*> sets;
        const QColor running = Paint::withOpacity(t.scheme.primary, 0.35);
        const auto colourOf = [&](const HourPoint& p) {
            return p.state == HourPointState::running
                       ? running
                       : hourly_pace_chart::barColour(t.scheme, t.colors, p.plan, o_.strict, p.bcm);
        };
        for (const HourPoint& p : pts_) {
            const QColor c = colourOf(p);
            if (!sets.count(c.rgba())) {
                auto* set = new QBarSet(QStringLiteral("Actual"));
                set->setColor(c);
                set->setBorderColor(c);
                set->setProperty("running", p.state == HourPointState::running);
                for (int i = 0; i < pts_.size(); ++i) set->append(0);
                sets[c.rgba()] = set;
            }
        }
        for (int i = 0; i < pts_.size(); ++i) sets[colourOf(pts_[i]).rgba()]->replace(i, pts_[i].bcm);
        for (auto& [rgb, set] : sets) bars->append(set);
        chart->addSeries(bars);
        bars->attachAxis(xAxis);
        bars->attachAxis(yAxis);
        connect(bars, &QStackedBarSeries::hovered, this, [this](bool on, int index, QBarSet*) {
            if (on) QToolTip::showText(QCursor::pos(), tipAt(index), this);
            else QToolTip::hideText();
        });
        connect(bars, &QStackedBarSeries::clicked, this, [this](int index, QBarSet*) {
            if (o_.onBarTap) o_.onBarTap(index);
        });

        // The plan as a dashed step line, broken where a slot has no plan.
        QPen planPen(muted, 2, Qt::CustomDashLine);
        planPen.setDashPattern({2, 1.5});
        QLineSeries* run = nullptr;
        for (int i = 0; i < pts_.size(); ++i) {
            if (!pts_[i].plan) {
                run = nullptr;
                continue;
            }
            if (!run) {
                run = new QLineSeries;
                run->setName(QStringLiteral("Plan"));
                run->setPen(planPen);
                chart->addSeries(run);
                run->attachAxis(xAxis);
                run->attachAxis(yAxis);
            }
            run->append(i - 0.5, *pts_[i].plan);
            run->append(i + 0.5, *pts_[i].plan);
        }
        // Slots without a record: diamonds at the foot.
        if (std::any_of(pts_.begin(), pts_.end(), [](const HourPoint& p) { return p.missing; })) {
            auto* missing = new QScatterSeries;
            missing->setName(QStringLiteral("No record"));
            missing->setMarkerShape(QScatterSeries::MarkerShapeRotatedRectangle);
            missing->setMarkerSize(9);
            missing->setColor(t.colors.warnContainer);
            missing->setBorderColor(t.colors.warn);
            missing->setPen(QPen(t.colors.warn, 1.5));
            for (int i = 0; i < pts_.size(); ++i)
                if (pts_[i].missing) missing->append(i, 0);
            chart->addSeries(missing);
            missing->attachAxis(xAxis);
            missing->attachAxis(yAxis);
        }
        auto* view = new QChartView(chart);
        view->setObjectName(QStringLiteral("hourly_pace_chart.plot"));
        view->setRenderHint(QPainter::Antialiasing);
        view->setFrameShape(QFrame::NoFrame);
        view->setBackgroundBrush(Qt::NoBrush);
        AppTheme::setRole(view, "clear");
        view->setMinimumHeight(int(o_.chartHeight));
        if (!o_.expand) view->setFixedHeight(int(o_.chartHeight));
        v->addWidget(view, 1);
        chart_ = chart;
        bars_ = bars;
        return body;
    });
    bodyHost_->layout()->addWidget(body_);
}

}  // namespace qrd
