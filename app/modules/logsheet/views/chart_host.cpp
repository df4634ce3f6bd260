/*
 * Turns the controller's chart snapshot into chart points and keeps one chart widget showing them.
 * A change of the snapshot or of the chosen unit asks `again_` for a rebuild, which takes the
 * lightest step that will do: hide when there is no snapshot, leave everything alone when the
 * inputs are equal, hand new points to the present chart, or make a new chart with its stepper.
 * The stepper buttons only tell the controller, and the chart follows through the watched values.
 * The helpers in `chart_host` work from their arguments alone and touch no widget.
 */
#include "app/modules/logsheet/views/chart_host.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/shell/shell_icons.h"
#include "app/modules/logsheet/logsheet_rules.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace chart_host {

namespace {
// Without a default label a compiler can warn when a state is added; the return after the switch
// treats a value outside the three as upcoming.
HourPointState pointState(HourState s) {
    switch (s) {
        case HourState::elapsed: return HourPointState::elapsed;
        case HourState::current: return HourPointState::running;
        case HourState::upcoming: return HourPointState::upcoming;
    }
    return HourPointState::upcoming;
}
}  // namespace

QList<HourPoint> points(const ChartSnapshot& snapshot, const std::optional<QList<UnitHour>>& unit,
                        std::optional<double> unitTarget) {
    QList<HourPoint> out;
    const int n = int(snapshot.hours.size());
    // A shift target of 1200 over 12 hours gives each hour 100. With no target or no hours it
    // stays empty, which also avoids dividing by zero.
    std::optional<double> evenShare;
    if (snapshot.shift.target && n > 0) evenShare = *snapshot.shift.target / n;
    for (int i = 0; i < n; ++i) {
        const HourSummary& h = snapshot.hours[i];
        HourPoint p;
        const Instant start = h.hour.toLocal();
        // Hours are shown in local time and padded to two digits, so 6 becomes "06".
        p.label = QStringLiteral("%1").arg(start.time().hour(), 2, 10, QChar(u'0'));
        p.tip = logsheet_rules::detail::hhmm(start) + QStringLiteral(" – ") + logsheet_rules::detail::hhmm(start.addSecs(3600));
        p.state = pointState(h.state);
        // An hour the shift still owes has no record at all: it takes the
        // chart's "No record" mark, as the hours tile counts it missing.
        p.missing = std::any_of(snapshot.shift.owedHours.cbegin(), snapshot.shift.owedHours.cend(),
                                [&](const Instant& owed) { return owed.isSameMoment(h.hour); });
        if (unit) {
            // Entries are matched to hours by index. A list shorter than the snapshot gives zero
            // figures for the remaining hours instead of reading past its end.
            const UnitHour u = i < unit->size() ? (*unit)[i] : UnitHour{};
            p.bcm = u.bcm;
            p.loads = u.loads;
            p.plan = unitTarget;
        } else {
            p.bcm = h.bcm;
            p.loads = h.loads;
            p.plan = h.target ? h.target : evenShare;
            // An hour that stood but has a capture is drawn from its figures, not as stood. Points
            // for a single unit leave this mark at its default.
            p.stood = h.stood && !h.captured;
        }
        out << p;
    }
    return out;
}

// `rebuild` and `unitLabel` both resolve the choice here, so an id that has left the list gives
// the combined figures and the label "All units" together.
std::optional<Machine> chosenUnit(const QList<Machine>& units, const std::optional<QString>& chosen) {
    if (!chosen) return std::nullopt;
    for (const Machine& m : units) {
        if (m.id == *chosen) return m;
    }
    return std::nullopt;
}

QString unitLabel(const QList<Machine>& units, const std::optional<QString>& chosen) {
    const auto m = chosenUnit(units, chosen);
    return m ? m->fleetNo : QStringLiteral("All units");
}

}  // namespace chart_host

HourlyChartHost::HourlyChartHost(LogsheetController& controller, bool fill, int bottomGap, QWidget* parent)
    : QWidget(parent), c_(controller), fill_(fill), bottomGap_(bottomGap) {
    setObjectName(QStringLiteral("logsheet.chart"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, bottomGap_);
    root->setSpacing(0);
    // The layout has to be in place first, because `rebuild` adds the chart through `layout()`.
    rebuild();
    c_.chart.watch(this, [this](const auto&) { again_.ask(); });
    c_.chartUnit.watch(this, [this](const auto&) { again_.ask(); });
}

void HourlyChartHost::rebuild() {
    const auto snapshot = c_.chart();
    if (!snapshot) {
        // `body_` and `chart_` point to the same widget, so one delete serves both and both must
        // be cleared. With them null the next snapshot always makes a new chart.
        delete body_;
        body_ = nullptr;
        chart_ = nullptr;
        shown_.reset();
        hide();
        return;
    }
    show();
    const QList<Machine> units = c_.chartUnits();
    const auto unit = chart_host::chosenUnit(units, c_.chartUnit());
    std::optional<QList<chart_host::UnitHour>> perUnit;
    if (unit) {
        // Filled in the order of the snapshot's hours, one entry each, because `points` pairs the
        // two by index.
        QList<chart_host::UnitHour> hours;
        for (const HourSummary& h : snapshot->hours) {
            chart_host::UnitHour u;
            u.loads = c_.loadsAt(unit->id, h.hour);
            u.bcm = c_.bcmAt(unit->id, h.hour);
            hours << u;
        }
        perUnit = hours;
    }
    const std::optional<double> unitTarget = unit ? c_.cardHourly() : std::nullopt;
    // The id comes from the unit found, not from the raw choice, so going from no choice to an
    // unknown id counts as no change.
    Shown now{*snapshot, units, unit ? std::optional<QString>(unit->id) : std::nullopt, perUnit, unitTarget};
    if (chart_ && body_ && shown_ == now) return;
    shown_ = std::move(now);
    const QList<HourPoint> pts = chart_host::points(*snapshot, perUnit, unitTarget);
    const QString planWord =
        snapshot->shift.source == PlanSource::filed ? QStringLiteral("plan") : QStringLiteral("capacity");
    // Only the running hour moved: the chart updates that column in place.
    QStringList keyParts{planWord, unit ? unit->id : QString()};
    // With no unit chosen and units A and B the key is "plan||A|B". The plan word and the stepper
    // are given to the chart only when it is made, so a change in the key needs a new chart, while
    // new figures under the same key only need new points.
    for (const Machine& m : units) keyParts << m.id;
    const QString key = keyParts.join(u'|');
    if (chart_ && body_ && body_->property("hostKey").toString() == key) {
        chart_->setPoints(pts);
        return;
    }
    // The layout drops a deleted widget by itself, so the new chart takes the old one's place.
    delete body_;
    const auto& t = AppThemeContext::of(this);

    QWidget* stepper = nullptr;
    // With fewer than two units there is nothing to step through, and the chart gets a null
    // trailing widget.
    if (units.size() >= 2) {
        stepper = new QWidget;
        stepper->setObjectName(QStringLiteral("logsheet.chart.units"));
        auto* row = new QHBoxLayout(stepper);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        const auto button = [&](const QString& icon, const QString& tip, const QString& key, int step) {
            auto* b = new QToolButton;
            b->setIcon(shellIcon(icon, 18, t.scheme.onSurfaceVariant));
            b->setToolTip(tip);
            b->setAccessibleName(tip);
            b->setObjectName(key);
            b->setAutoRaise(true);
            QObject::connect(b, &QToolButton::clicked, b, [this, step] { c_.stepChartUnit(step); });
            return b;
        };
        row->addWidget(button(QStringLiteral("chevron_left"), QStringLiteral("Previous loading unit"),
                              QStringLiteral("logsheet.chart.prev"), -1));
        auto* label = new QLabel;
        label->setTextFormat(Qt::PlainText);
        label->setText(chart_host::unitLabel(units, c_.chartUnit()));
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(84);
        label->setObjectName(QStringLiteral("logsheet.chart.unit"));
        AppTheme::styleText(label, t.text.detail, t.scheme.onSurface);
        row->addWidget(label);
        row->addWidget(button(QStringLiteral("chevron_right"), QStringLiteral("Next loading unit"),
                              QStringLiteral("logsheet.chart.next"), +1));
    }
    HourlyPaceChart::Options o;
    o.points = pts;
    o.planWord = planWord;
    o.runningLabel = QStringLiteral("This hour");
    o.caption = QStringLiteral("BCM PER HOUR");
    o.emptyText = QStringLiteral("Nothing captured yet this shift.");
    o.chartHeight = 150;
    o.strict = true;
    o.headerTrailing = stepper;
    o.expand = fill_;
    o.showShortfalls = false;
    o.shadeUpcoming = false;
    o.compactAxis = false;
    chart_ = new HourlyPaceChart(o);
    body_ = chart_;
    // Kept on the widget itself, so the key goes away with the chart it describes.
    body_->setProperty("hostKey", key);
    layout()->addWidget(body_);
}

}  // namespace qrd
