/*
 * Turns one hour's figures into short texts and into the small widgets that show them. The text
 * functions work from their arguments alone: `byNow` yields the target that `ProRata` takes among
 * its inputs and hands on to `proRataLine`, and `fleetLine` and `fleetSecondLine` yield the two
 * texts that `fleetFooter` lays out. `HourFigure` and `ProRata` build their children once, in the
 * constructor, so changed inputs need a new widget. The loading forms reuse sizes and gaps of the
 * real pieces, which keeps the layout steady when the figures arrive.
 */
#include "app/modules/dashboard/views/boards/shift_hour_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "app/components/cards/card_text.h"
#include "app/components/cards/line_limited_text.h"
#include "app/components/cards/plan_bar.h"
#include "app/components/common/fit_width.h"
#include "app/components/common/skeleton.h"
#include "app/core/fmt.h"
#include "app/modules/dashboard/views/boards/shift_pace_card.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace shift_hour {

QString hhmm(const Instant& at) {
    const QTime t = at.toLocal().time();
    // Both numbers are padded to two digits with zeros, so five past six reads "06:05", not "6:5".
    return QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QChar(u'0')).arg(t.minute(), 2, 10, QChar(u'0'));
}

// The end is 3600 seconds after the start and carries no date: an hour that starts at 23:00
// normally reads "23:00–00:00".
QString span(const Instant& hour) { return hhmm(hour) + QChar(0x2013) + hhmm(hour.addSecs(3600)); }

QString title(bool live) { return live ? QStringLiteral("This hour") : QStringLiteral("Last hour"); }

QString loadsText(qint64 loads) {
    // The singular is chosen on the count itself, so 0 takes "loads" as 2 does.
    return Fmt::loads(double(loads)) + (loads == 1 ? QStringLiteral(" load") : QStringLiteral(" loads"));
}

std::optional<double> byNow(bool live, std::optional<double> hourTarget, const Instant& now) {
    // `now` matters only while live. Afterwards the whole hour's target is passed through, and a
    // missing target stays missing.
    return live ? proRataHourTarget(hourTarget, now.toLocal()) : hourTarget;
}

QString proRataLine(bool live, double hourTarget, std::optional<double> byNow) {
    // A live hour without a by-now target falls through to the plain hour target, so `byNow` is
    // read only when it is set.
    if (live && byNow)
        return QStringLiteral("by now ") + Fmt::bcm(*byNow) + QStringLiteral(" of ") + Fmt::bcm(hourTarget) +
               QStringLiteral(" BCM");
    return QStringLiteral("hour target ") + Fmt::bcm(hourTarget) + QStringLiteral(" BCM");
}

QString fleetLine(const QMap<MachineBucket, FleetCount>& counts, int pushesOpen, bool live) {
    // This array, not the map's key order, fixes the order and the wording of the parts.
    const struct {
        MachineBucket bucket;
        const char* word;
    } parts[] = {{MachineBucket::loaders, "excavators"},
                 {MachineBucket::adt, "ADT"},
                 {MachineBucket::rdt, "RDT"},
                 {MachineBucket::rd, "RD"}};
    QStringList words;
    for (const auto& p : parts) {
        // `value` gives a default count for a bucket the map lacks, so its part still appears and
        // the line keeps its four fleets.
        const FleetCount c = counts.value(p.bucket);
        // Outside the live window just the working figure is replaced; the fleet size after the
        // slash and the open pushes still show.
        const QString working = live ? Fmt::loads(c.working) : shift_pace::kMissing;
        words << QString::fromLatin1(p.word) + u' ' + working + u'/' + Fmt::loads(c.fleet);
    }
    words << QStringLiteral("pushes open ") + Fmt::loads(pushesOpen);
    return words.join(QStringLiteral(" \u00B7 "));
}

std::optional<QString> fleetSecondLine(const QMap<MachineBucket, FleetCount>& counts, bool live) {
    // Tested first, so the previous-hour flag counts only while live. That flag is read from the
    // loaders alone; the same flag on a truck bucket changes nothing here.
    if (!live) return QStringLiteral("working counts are live only");
    if (counts.value(MachineBucket::loaders).previousHour) return QStringLiteral("working: previous hour");
    return std::nullopt;
}

HourlyPaceChartOptions chartOptions(const QList<HourPoint>& points, PlanSource source,
                                    std::function<void(int)> onBarTap) {
    HourlyPaceChartOptions o;
    o.points = points;
    o.title = QStringLiteral("Hour by hour");
    o.subtitle = QStringLiteral("BCM per hour");
    // Any source other than capacity is worded as "plan".
    o.planWord = source == PlanSource::capacity ? QStringLiteral("capacity") : QStringLiteral("plan");
    o.runningLabel = QStringLiteral("This hour");
    o.caption = QStringLiteral("BCM PER HOUR");
    o.emptyText = QStringLiteral("Nothing captured yet this shift.");
    o.chartHeight = 190;
    o.emptyHeight = 64;
    o.shadeUpcoming = true;
    o.showShortfalls = true;
    o.compactAxis = true;
    o.strict = false;
    o.expand = false;
    o.onBarTap = std::move(onBarTap);
    return o;
}

}  // namespace shift_hour

// ---- the figure ----

HourFigure::HourFigure(Inputs in, QWidget* parent) : QWidget(parent), in_(std::move(in)) {
    const auto& t = AppThemeContext::of(this);
    const QColor muted = t.scheme.onSurfaceVariant;
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // Without a BCM figure the missing mark takes its place and the unit below is left out, while
    // the dot and the loads still follow.
    auto* bcm = cardText(in_.bcm ? Fmt::bcm(*in_.bcm) : shift_pace::kMissing, t.text.heroFigure,
                         t.text.heroFigure.color.value_or(t.scheme.onSurface));
    bcm->setObjectName(QStringLiteral("dash.ss.hour.bcm"));
    QList<BaselineRow::Part> parts{{bcm, 0}};
    if (in_.bcm) {
        auto* unit = cardText(QStringLiteral("BCM"), t.text.unit, muted);
        unit->setObjectName(QStringLiteral("dash.ss.hour.unit"));
        parts.append({unit, 6});
    }
    parts.append({cardText(QStringLiteral("\u00B7"), t.text.unit, muted), 10});
    auto* loads = cardText(shift_hour::loadsText(in_.loads), t.text.unit, muted);
    loads->setObjectName(QStringLiteral("dash.ss.hour.loads"));
    parts.append({loads, 10});
    v->addWidget(new FitWidth(new BaselineRow(parts), this));
    // The kind words sit outside the fitted row, so scaling the figure down leaves their size
    // alone. The test is for a set value, not for text: a set but empty string still adds the gap
    // and a label.
    if (in_.kindWords) {
        v->addSpacing(2);
        auto* kinds = cardText(*in_.kindWords, t.text.caption, muted);
        kinds->setObjectName(QStringLiteral("dash.ss.hour.kinds"));
        v->addWidget(kinds);
    }
}

// ---- pro rata ----

ProRata::ProRata(Inputs in, QWidget* parent) : QWidget(parent), in_(std::move(in)) {
    setObjectName(QStringLiteral("dash.ss.hour.proRata"));
    const auto& t = AppThemeContext::of(this);
    const QColor muted = t.scheme.onSurfaceVariant;
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // Adds a muted caption of at most two lines at the end of the layout, so the order of the
    // calls is the order on screen.
    const auto line = [&](const QString& text, const QString& key) {
        auto* l = new LineLimitedText(text, 2, this);
        l->setObjectName(key);
        AppTheme::styleText(l, t.text.caption, muted);
        v->addWidget(l);
    };
    // With no hour target there is no bar. `noTarget` then decides between an empty widget and the
    // one-line notice; when an hour target is set, `noTarget` is not looked at.
    if (!in_.hourTarget) {
        if (in_.noTarget) return;
        v->addSpacing(8);
        line(QStringLiteral("no target for this hour"), QStringLiteral("dash.ss.hour.proRata.none"));
        return;
    }
    v->addSpacing(10);
    auto* bar = new PlanBar({.actual = in_.bcm, .planToNow = in_.byNow, .plan = in_.hourTarget}, this);
    bar->setObjectName(QStringLiteral("dash.ss.hour.proRata.bar"));
    v->addWidget(bar);
    v->addSpacing(4);
    // `hourTarget` can be dereferenced here because the branch above has returned for a missing
    // one.
    line(shift_hour::proRataLine(in_.live, *in_.hourTarget, in_.byNow), QStringLiteral("dash.ss.hour.proRata.line"));
    if (in_.live) line(QStringLiteral("plan to now counts this hour in full"), QStringLiteral("dash.ss.hour.proRata.note"));
}

namespace shift_hour {

QWidget* figureSkeleton(QWidget* parent) {
    const auto& t = AppThemeContext::of(parent);
    const TextStyle& figure = t.text.heroFigure;
    const TextStyle& unit = t.text.unit;
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("dash.ss.hour.figure.sk"));
    // Rounded up, since a fixed height is a whole number and rounding down would cut the line box:
    // 38.4 becomes 39.
    box->setFixedHeight(int(std::ceil(SkeletonLine::lineBox(figure))));
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    // A style without a positive size falls back to 32 or 14, or the boxes would have no height.
    // With the fallbacks they are 0.62 * 32 = 19.84 and 0.62 * 14 = 8.68 high.
    const double figureSize = figure.size > 0 ? figure.size : 32;
    const double unitSize = unit.size > 0 ? unit.size : 14;
    auto* big = new SkeletonBox({120, std::nullopt, 0.62 * figureSize, 6, false}, box);
    auto* small = new SkeletonBox({48, std::nullopt, 0.62 * unitSize, 6, false}, box);
    h->addWidget(big, 0, Qt::AlignVCenter);
    h->addWidget(small, 0, Qt::AlignVCenter);
    h->addStretch(1);
    return box;
}

QWidget* proRataSkeleton(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("dash.ss.hour.proRata.sk"));
    auto* v = new QVBoxLayout(box);
    // The top margin equals the spacing `ProRata` puts above its bar, so the bar does not jump
    // when loading ends. Change the two together.
    v->setContentsMargins(0, 10, 0, 0);
    v->setSpacing(0);
    v->addWidget(new PlanBar({.loading = true}, box));
    return box;
}

QWidget* fleetFooter(const QString& line, const std::optional<QString>& second, QWidget* parent) {
    const auto& t = AppThemeContext::of(parent);
    const QColor muted = t.scheme.onSurfaceVariant;
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("dash.ss.hour.footer"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* first = new LineLimitedText(line, 2, box);
    first->setObjectName(QStringLiteral("dash.ss.hour.fleet"));
    AppTheme::styleText(first, t.text.caption, muted);
    v->addWidget(first);
    // The 2 of spacing belongs to the second line: without one the footer ends right under the
    // first.
    if (second) {
        v->addSpacing(2);
        auto* next = new LineLimitedText(*second, 2, box);
        next->setObjectName(QStringLiteral("dash.ss.hour.fleet.note"));
        AppTheme::styleText(next, t.text.caption, muted);
        v->addWidget(next);
    }
    return box;
}

QWidget* smallLineSkeleton(double factor, const QString& key, QWidget* parent) {
    auto* line = new SkeletonLine(AppThemeContext::of(parent).text.caption, factor, std::nullopt, parent);
    line->setObjectName(key);
    return line;
}

}  // namespace shift_hour

}  // namespace qrd
