// The performance board's cards (PerfBoardView and perf_view).
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/components/cards/stat_tile.h"
#include "app/components/common/keyboard_return.h"
#include "app/components/common/paint_colour.h"
#include "app/components/common/plain_label.h"
#include "app/components/common/section_card.h"
#include "app/components/downtime/downtime_bits.h"
#include "app/components/icons/app_icons.h"
#include "app/core/fmt.h"
#include "app/modules/performance/views/performance_view.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

namespace perf_view {

using performance_figures::change;

namespace {

QString fixed(double x, int decimals) { return Fmt::storage(x, decimals); }
// Rounds to the nearest whole number with halves away from zero, so 87.5 reads "88". It adds no
// thousands separators, which suits percentages.
QString whole(double x) { return QString::number(std::llround(x)); }

}  // namespace

// ---- rules ---------------------------------------------------------------------

std::optional<QString> achievement(double actual, double plan) {
    // The negated test turns away a zero, a negative and a NaN plan alike, so the division below
    // has a positive divisor. Callers turn the empty result into a dash.
    if (!(plan > 0)) return std::nullopt;
    // An actual of 450 on a plan of 500 passes 90 to the formatter.
    return perf_charts::percentText(actual / plan * 100);
}

// An absent change is shown as a dash, which keeps it apart from a change of zero.
QString changeText(std::optional<double> c) { return c ? perfSigned(*c) + u'%' : kDash; }

// Both sides have to be above zero. A zero numerator gives a dash as well, so a site that moved
// material but drew no diesel shows no litres per BCM rather than a ratio of nought.
QString ratioText(double x, double y, int decimals) {
    if (!(x > 0) || !(y > 0)) return kDash;
    return fixed(x / y, decimals);
}

// There are three outcomes: no footer at all when comparison is off, "nothing" plus the period's
// words when change() has no percentage to give, and otherwise the signed percentage. The first is
// an empty optional, so a caller can assign the result straight to a footer.
std::optional<QString> vs(double now, double before, bool compare, const QString& comparedWith) {
    if (!compare) return std::nullopt;
    const auto c = change(now, before);
    if (!c) return QStringLiteral("nothing ") + comparedWith;
    return perfSigned(*c) + QStringLiteral("% on ") + comparedWith;
}

QString trendTitle(PerfPeriod period) {
    switch (period) {
        case PerfPeriod::hour:
        case PerfPeriod::day: return QStringLiteral("By hour");
        case PerfPeriod::week:
        case PerfPeriod::month: return QStringLiteral("By day");
        case PerfPeriod::year: return QStringLiteral("By month");
    }
    // Reached only by a value outside the enumerators handled above. The switch has no default, so
    // a compiler that checks enum switches can point out a period added later.
    return {};
}

// The periods are grouped exactly as in trendTitle, so the heatmap's title and the trend's title
// name the same bucket size. A new period needs a case in both.
QString bucketWord(PerfPeriod period) {
    switch (period) {
        case PerfPeriod::hour:
        case PerfPeriod::day: return QStringLiteral("hour");
        case PerfPeriod::week:
        case PerfPeriod::month: return QStringLiteral("day");
        case PerfPeriod::year: return QStringLiteral("month");
    }
    return {};
}

QString trendSubtitle(bool compare, const QString& comparedWith) {
    QString s = QStringLiteral("BCM against the plan (dashed)");
    if (compare) s += QStringLiteral(" and ") + comparedWith + QStringLiteral(" (dotted)");
    return s + QStringLiteral("; each column in its band");
}

// Keeps the last space-separated word of a label, since the heatmap's columns are narrow: "Mon 12"
// becomes "12". The full label still appears in the cell's tip. A label that is empty or all
// spaces has no parts and comes back unchanged.
QString bucketCaption(const QString& label) {
    const QStringList parts = label.split(u' ', Qt::SkipEmptyParts);
    return parts.isEmpty() ? label : parts.last();
}

// A key that names a DowntimeCategory gets that category's label. Any other key is still shown,
// with its underscores turned into spaces, so "belt_repair" would read "belt repair" and its hours
// are not lost from the chart.
QString downtimeLabel(const QString& key) {
    if (const auto category = tryEnumByName<DowntimeCategory>(key)) return downtime_bits::categoryLabel(*category);
    // QString::replace edits in place, so the const key is copied first.
    QString shown = key;
    return shown.replace(u'_', u' ');
}

QString downtimeSubtitle(const PerfBoard& board, bool compare) {
    // Totals are held in minutes and shown in hours, so 90 minutes reaches the formatter as 1.5.
    QString s = Fmt::hours(board.totals.downtimeMinutes / 60) + QStringLiteral(" h");
    if (compare)
        s += QStringLiteral(" against ") + Fmt::hours(board.before.downtimeMinutes / 60) + QStringLiteral(" h ") +
             board.window.comparedWith();
    return s;
}

// Turns causes in minutes into labelled hours, largest first. Causes at zero or below are left
// out, so a period whose causes are all zero gives an empty list, and the card then shows its
// sentence instead of a chart.
QList<PerfAmount> downtimeEntries(const QList<PerfAmount>& causes) {
    QList<PerfAmount> out;
    for (const PerfAmount& c : causes)
        if (c.value > 0) out << PerfAmount{downtimeLabel(c.key), c.value / 60};
    // A stable sort keeps causes with equal hours in their incoming order, so ties don't swap
    // places from one showing to the next.
    std::stable_sort(out.begin(), out.end(), [](const PerfAmount& a, const PerfAmount& b) { return a.value > b.value; });
    return out;
}

// Builds the tip one line per known fact. Hours are optional, and the group line is added for
// haulers alone.
QStringList machineTip(const PerfMachine& m, bool loader) {
    QStringList out{m.fleetNo + QStringLiteral(" · ") + m.siteCode};
    out << Fmt::loads(m.bcm) + QStringLiteral(" BCM · ") + Fmt::loads(m.loads) + QStringLiteral(" loads");
    if (m.hours) out << Fmt::hours(*m.hours) + QStringLiteral(" meter hours");
    // A meter reading of zero hours still gets its own line above, but no rate, because the rate
    // divides by it. For example 1200 BCM over 8 hours gives 150 BCM an hour.
    if (m.hours && *m.hours > 0) out << Fmt::loads(m.bcm / *m.hours) + QStringLiteral(" BCM an hour");
    if (!loader && !m.group.isEmpty()) out << m.group;
    return out;
}

namespace {
QString barLabel(const QString& fleetNo, const QString& siteCode) { return fleetNo + QStringLiteral(" · ") + siteCode; }
}  // namespace

// Ranks loaders by BCM per meter hour as soon as one loader has a rate, and falls back to plain
// BCM when none has. The two measures are not mixed in one chart, since their bars could not be
// compared. The subtitle says which one is in use.
Ranked loaderBars(const PerfBoard& board) {
    Ranked out;
    const QList<PerfMachine> rated = board.loadersByRate();
    if (!rated.isEmpty()) {
        // The hours are dereferenced without a check, so this relies on loadersByRate() returning
        // machines whose hours are set and above zero. mid(0, 10) simply gives fewer when the list
        // is shorter. The order is the one the board supplies.
        for (const PerfMachine& m : rated.mid(0, 10))
            out.bars << PerfBar{barLabel(m.fleetNo, m.siteCode), m.bcm / *m.hours, machineTip(m, true), std::nullopt};
        out.subtitle = QStringLiteral("BCM per meter hour, across every site");
        return out;
    }
    // No sorting happens here: the bars follow the order of board.loaders, and the first ten are
    // taken.
    for (const PerfMachine& m : board.loaders.mid(0, 10))
        out.bars << PerfBar{barLabel(m.fleetNo, m.siteCode), m.bcm, machineTip(m, true), std::nullopt};
    out.subtitle = QStringLiteral("BCM moved (no meter hours read in this period)");
    return out;
}

// Takes the first ten haulers in the board's own order, without sorting here. Loads are the
// measure, so meter hours matter only to the tip.
Ranked haulerBars(const PerfBoard& board) {
    Ranked out;
    for (const PerfMachine& m : board.haulers.mid(0, 10))
        out.bars << PerfBar{barLabel(m.fleetNo, m.siteCode), double(m.loads), machineTip(m, false), std::nullopt};
    out.subtitle = QStringLiteral("Loads hauled, across every site");
    return out;
}

// Ranks fuelled machines by litres per meter hour, or by litres issued when none has usable hours.
// Unlike loaderBars it filters and sorts the rated machines itself. A machine without hours is
// left out of the rated list even if it drew the most fuel.
Ranked consumerBars(const PerfBoard& board) {
    const auto tips = [](const PerfConsumer& c) {
        QString head = c.fleetNo + QStringLiteral(" · ") + c.siteCode;
        if (!c.group.isEmpty()) head += QStringLiteral(" · ") + c.group;
        QStringList out{head, Fmt::loads(c.litres) + QStringLiteral(" L issued")};
        if (c.hours) out << Fmt::hours(*c.hours) + QStringLiteral(" meter hours");
        if (c.hours && *c.hours > 0) out << fixed(c.litres / *c.hours, 1) + QStringLiteral(" L an hour");
        return out;
    };
    QList<PerfConsumer> rated;
    // The filter has to come before the sort, because the comparison below dereferences the hours
    // and divides by them.
    for (const PerfConsumer& c : board.consumers)
        if (c.hours && *c.hours > 0) rated << c;
    std::stable_sort(rated.begin(), rated.end(), [](const PerfConsumer& a, const PerfConsumer& b) {
        return a.litres / *a.hours > b.litres / *b.hours;
    });
    Ranked out;
    if (!rated.isEmpty()) {
        for (const PerfConsumer& c : rated.mid(0, 10)) {
            const double rate = c.litres / *c.hours;
            // The fourth field gives the bar its own text with a unit. A machine issued 420 L over
            // 12 hours gets a bar of length 35 and a text in L/h.
            out.bars << PerfBar{barLabel(c.fleetNo, c.siteCode), rate, tips(c), fixed(rate, 1) + QStringLiteral(" L/h")};
        }
        out.subtitle = QStringLiteral("Litres per meter hour, across every site");
        return out;
    }
    // With no rate to sort on, the board's order of consumers stands and the bar text switches
    // from L/h to compact litres.
    for (const PerfConsumer& c : board.consumers.mid(0, 10))
        out.bars << PerfBar{barLabel(c.fleetNo, c.siteCode), c.litres, tips(c), Fmt::compact(c.litres) + QStringLiteral(" L")};
    out.subtitle = QStringLiteral("Litres issued (no meter hours read in this period)");
    return out;
}

// Collects up to four sites behind plan, worst first, followed by up to five of the slowest
// loaders. An empty result is what makes the Attention card show its all-clear sentence.
QList<AttentionLine> attentionLines(const PerfBoard& board) {
    QList<AttentionLine> behind, slow;
    // The walk starts at the back because the site rows come best achievement first, as the league
    // presents them. It ends as soon as four sites have been collected.
    for (auto it = board.siteRows.crbegin(); it != board.siteRows.crend() && behind.size() < 4; ++it) {
        const PerfSiteRow& r = *it;
        // A site without a plan can't be behind one, and its percentage would divide by zero. It
        // is skipped rather than ending the walk, since sites with a plan may still follow.
        if (!(r.now.plan > 0)) continue;
        const double pct = r.now.actual / r.now.plan * 100;
        if (!(pct < 100)) continue;
        // With 870 moved on a plan of 1000, pct is 87 and the difference passed to the formatter
        // is -130 BCM. The change against the earlier period is appended in brackets only when the
        // row has one.
        QString text = r.code + QStringLiteral(": ") + whole(pct) + QStringLiteral("% of plan, ") +
                       Fmt::signedChange(r.now.actual - r.now.plan, 0) + QStringLiteral(" BCM");
        if (const auto c = r.change())
            text += QStringLiteral(" (") + Fmt::signedChange(*c, 0) + QStringLiteral("% on ") +
                    board.window.comparedWith() + u')';
        behind << AttentionLine{AttentionLine::Kind::behind, text};
    }
    const QList<PerfMachine> rated = board.loadersByRate();
    QList<PerfMachine> slowest;
    // Reads loadersByRate() from the back, where loaderBars reads the same list from the front, so
    // the slowest machine comes first here.
    for (auto it = rated.crbegin(); it != rated.crend() && slowest.size() < 5; ++it) slowest << *it;
    // One rated machine has nothing to be slower than, so at least two are needed before anything
    // is listed as slow. The same limit guards the loop below when there are sites behind plan.
    if (behind.isEmpty() && slowest.size() < 2) return {};
    if (slowest.size() >= 2) {
        for (const PerfMachine& m : slowest)
            slow << AttentionLine{AttentionLine::Kind::slow,
                                  m.fleetNo + QStringLiteral(" (") + m.siteCode + QStringLiteral("): ") +
                                      Fmt::loads(m.bcm / *m.hours) + QStringLiteral(" BCM an hour over ") +
                                      Fmt::hours(*m.hours) + QStringLiteral(" h")};
    }
    // Sites come before machines. Attention compares the kinds line by line, so this order decides
    // whether it can reuse its existing lines.
    return behind + slow;
}

// Picks the sites for the diesel card, heaviest user first. When comparing, a site that drew 500 L
// before and none now is kept, so that the fall to zero can be seen. Without comparison it is
// dropped.
QList<PerfSiteRow> dieselRows(const PerfBoard& board, bool compare) {
    QList<PerfSiteRow> out;
    for (const PerfSiteRow& r : board.siteRows)
        if (r.now.dieselLitres > 0 || (compare && r.before.dieselLitres > 0)) out << r;
    std::stable_sort(out.begin(), out.end(), [](const PerfSiteRow& a, const PerfSiteRow& b) {
        return a.now.dieselLitres > b.now.dieselLitres;
    });
    return out;
}

// Finds the lowest litres per BCM among sites that both drew diesel and moved material. A site
// with no diesel would otherwise win with a ratio of zero. The result is empty when no site
// qualifies, and burnOf then marks none as leanest.
std::optional<double> leanestLitresPerBcm(const QList<PerfSiteRow>& rows) {
    std::optional<double> out;
    for (const PerfSiteRow& r : rows) {
        if (!(r.now.dieselLitres > 0) || !(r.now.actual > 0)) continue;
        const double v = r.now.dieselLitres / r.now.actual;
        if (!out || v < *out) out = v;
    }
    return out;
}

// Builds the line piece by piece, and each piece after the first appears only if its figures
// exist. 12000 L for 8000 BCM, for instance, adds a ratio of 1.5 L per BCM. Delivered litres come
// last and are not part of the comparison.
QString dieselSubtitle(const PerfBoard& board, bool compare) {
    const PerfTotals& t = board.totals;
    QString s = Fmt::loads(t.dieselLitres) + QStringLiteral(" L issued");
    if (t.actual > 0 && t.dieselLitres > 0) s += QStringLiteral(" · ") + fixed(t.dieselLitres / t.actual, 2) + QStringLiteral(" L per BCM");
    if (compare) {
        if (const auto c = change(t.dieselLitres, board.before.dieselLitres))
            s += QStringLiteral(" · ") + perfSigned(*c) + QStringLiteral("% on ") + board.window.comparedWith();
    }
    if (board.delivered > 0) s += QStringLiteral(" · ") + Fmt::loads(board.delivered) + QStringLiteral(" L delivered");
    return s;
}

namespace {
// An empty result means the site has no hourly figure in the list. The tip then omits its line and
// the table shows a dash.
std::optional<double> perHourOf(const QList<PerfAmount>& perHour, const QString& code) {
    for (const PerfAmount& a : perHour)
        if (a.key == code) return a.value;
    return std::nullopt;
}
}  // namespace

// Makes one pair per row, in the order of the rows given, so the chart lines up with the table
// that DieselSites builds from the same list.
QList<PerfPair> dieselPairs(const PerfBoard& board, const QList<PerfSiteRow>& rows, bool compare) {
    const QString words = perf_charts::capitalised(board.window.comparedWith());
    const QList<PerfAmount> perHour = board.dieselPerHourBySite();
    QList<PerfPair> out;
    for (const PerfSiteRow& r : rows) {
        const double litres = r.now.dieselLitres, was = r.before.dieselLitres;
        QStringList tips{r.code + QStringLiteral(" · ") + r.name, Fmt::loads(litres) + QStringLiteral(" L issued")};
        // Computed whether or not the board is comparing, but used only inside the branch below,
        // where the earlier litres are shown even if there is no percentage.
        const auto c = change(litres, was);
        if (compare) {
            QString line = words + QStringLiteral(": ") + Fmt::loads(was) + QStringLiteral(" L");
            if (c) line += QStringLiteral(" (") + perfSigned(*c) + QStringLiteral("%)");
            tips << line;
        }
        // Both figures must be positive before dividing, and the earlier ratio has the same
        // condition for its own period. A site with a current ratio but no earlier one gets the
        // line without the "was" part.
        if (r.now.actual > 0 && litres > 0) {
            QString line = fixed(litres / r.now.actual, 2) + QStringLiteral(" L per BCM moved");
            if (compare && r.before.actual > 0 && was > 0)
                line += QStringLiteral(" (was ") + fixed(was / r.before.actual, 2) + u')';
            tips << line;
        }
        if (const auto h = perHourOf(perHour, r.code)) tips << fixed(*h, 1) + QStringLiteral(" L per meter hour");
        // Without comparison the second value is left empty rather than set to zero, so "not
        // compared" stays distinct from "drew nothing before".
        out << PerfPair{r.code, litres, compare ? std::optional<double>(was) : std::nullopt, tips};
    }
    return out;
}

// Decides how a site's L/BCM cell is marked. Over is tested first, so a site that is the leanest
// of all but burns clearly more than it did before shows as over and not as leanest.
Burn burnOf(const PerfSiteRow& row, std::optional<double> leanest, bool compare) {
    const bool known = row.now.dieselLitres > 0 && row.now.actual > 0;
    const bool knownBefore = row.before.dieselLitres > 0 && row.before.actual > 0;
    // This must remain the same division as in leanestLitresPerBcm, because the leanest site is
    // recognised below by exact equality of the two results.
    const double now = known ? row.now.dieselLitres / row.now.actual : 0;
    // The limit is more than 5% above the site's own earlier ratio, and is tested only when both
    // ratios are known. From 1.00 L/BCM before, 1.06 now counts as over and 1.04 does not.
    if (compare && known && knownBefore && now > 1.05 * (row.before.dieselLitres / row.before.actual)) return Burn::over;
    if (known && leanest && now == *leanest) return Burn::leanest;
    return Burn::plain;
}

// The wording repeats the rules of burnOf, including its 5% limit, so a change to one needs the
// same change to the other.
QString dieselNote(const QString& comparedWith) {
    return QStringLiteral("L/BCM in green is the most economical site; in red, a site burning over 5% more per BCM than ") +
           comparedWith + QStringLiteral(". L/h counts machines with meter hours read.");
}

// The limits are inclusive: 1300 gives seven tiles in a row, 1299 gives four and 699 gives two.
// Seven is also the number of tiles that tiles() makes, so a wide board has them in a single row.
int tilesPerRow(double width) {
    if (width >= 1300) return 7;
    if (width >= 700) return 4;
    return 2;
}

// Produces the figures for all seven tiles, in a fixed order, whatever the board holds.
// Tiles::showBoard updates its widgets by position, so a tile with nothing to show must still be
// present, with a dash if need be.
QList<TileFigures> tiles(const PerfBoard& board, bool compare) {
    const PerfTotals& t = board.totals;
    const PerfTotals& b = board.before;
    const QString& words = board.window.comparedWith();
    QList<TileFigures> out;

    TileFigures moved{QStringLiteral("perf.tile.moved"), QStringLiteral("Moved"), Fmt::loads(t.actual), QStringLiteral("BCM")};
    // Without a plan the variance and the fraction stay unset. With 870 moved of 1000 planned they
    // are -130 and 0.87.
    if (t.plan > 0) {
        moved.variance = t.actual - t.plan;
        moved.varianceUnit = QStringLiteral("BCM");
        moved.fraction = t.actual / t.plan;
    }
    // The comparison takes the footer when it is on, and the planned figure is shown there only
    // when it is off.
    if (compare) moved.footer = vs(t.actual, b.actual, true, words);
    else if (t.plan > 0) moved.footer = QStringLiteral("of ") + Fmt::loads(t.plan) + QStringLiteral(" planned");
    else moved.footer = QStringLiteral("no plan filed");
    out << moved;

    TileFigures ach{QStringLiteral("perf.tile.achievement"), QStringLiteral("Achievement"),
                    achievement(t.actual, t.plan).value_or(kDash)};
    // The footer gives the earlier period's own percentage rather than a change between two
    // percentages. If that period had no plan there is nothing to divide by, and the plain words
    // are used.
    if (compare && b.plan > 0) ach.footer = whole(b.actual / b.plan * 100) + QStringLiteral("% ") + words;
    else ach.footer = QStringLiteral("of plan");
    out << ach;

    // Shared by waste and coal. With comparison off and no plan, the footer is left unset.
    const auto group = [&](const QString& key, const QString& label, double actual, double plan, double was) {
        TileFigures f{key, label, Fmt::loads(actual), QStringLiteral("BCM")};
        if (compare) f.footer = vs(actual, was, true, words);
        else if (plan > 0) f.footer = QStringLiteral("of ") + Fmt::loads(plan);
        return f;
    };
    out << group(QStringLiteral("perf.tile.waste"), QStringLiteral("Waste"), t.waste, t.wastePlan, b.waste);
    out << group(QStringLiteral("perf.tile.coal"), QStringLiteral("Coal"), t.coal, t.coalPlan, b.coal);

    // Waste over coal, so 900 waste and 150 coal give 6. Without coal there is no ratio and a dash
    // is shown.
    TileFigures strip{QStringLiteral("perf.tile.strip"), QStringLiteral("Strip ratio"),
                      t.coal > 0 ? fixed(t.waste / t.coal, 2) : kDash};
    // This footer shows the planned ratio whether or not the board is comparing. Coal must be
    // planned for the ratio to exist.
    strip.footer = t.coalPlan > 0 ? QStringLiteral("plan ") + fixed(t.wastePlan / t.coalPlan, 2) : QStringLiteral("waste : coal");
    out << strip;

    TileFigures down{QStringLiteral("perf.tile.downtime"), QStringLiteral("Machine downtime"),
                     Fmt::hours(t.downtimeMinutes / 60), QStringLiteral("h")};
    // The compare flag is passed through, so with comparison off vs() returns nothing and the tile
    // has no footer.
    down.footer = vs(t.downtimeMinutes, b.downtimeMinutes, compare, words);
    out << down;

    TileFigures diesel{QStringLiteral("perf.tile.diesel"), QStringLiteral("Diesel issued"),
                       t.dieselLitres > 0 ? Fmt::loads(t.dieselLitres) : kDash};
    // The unit is added only next to a real figure, so that the dash doesn't read as a number of
    // litres.
    if (t.dieselLitres > 0) diesel.unit = QStringLiteral("L");
    if (!(t.dieselLitres > 0)) {
        diesel.footer = QStringLiteral("none issued");
    } else if (t.actual > 0) {
        // Litres over BCM, with the change in total litres after it when comparing. That
        // percentage is about the litres issued, not about the ratio beside it. Diesel issued with
        // nothing moved falls through both branches and leaves the footer unset.
        QString f = fixed(t.dieselLitres / t.actual, 2) + QStringLiteral(" L per BCM");
        if (compare) {
            if (const auto c = change(t.dieselLitres, b.dieselLitres)) f += QStringLiteral(" · ") + perfSigned(*c) + u'%';
        }
        diesel.footer = f;
    }
    out << diesel;
    return out;
}

// ---- pieces the cards share -------------------------------------------------------

namespace {

constexpr int kCardGap = 16;
constexpr int kTileGap = 12;

const AppThemeData& themeOf(const QWidget* place) { return AppThemeContext::of(place); }

QLabel* text(const QString& value, const TextStyle& style, const QColor& colour, bool wrap = true) {
    return plainLabel(value, style, colour, wrap);
}

// The sentence a card shows in place of its chart or table when there is nothing to draw. Its key
// becomes the object name, so the label can be looked up.
QLabel* sentence(const QString& value, const QString& key, const QWidget* place) {
    const auto& t = themeOf(place);
    auto* label = text(value, t.textTheme.bodyMedium, perf_charts::muted(t.scheme));
    label->setObjectName(key);
    return label;
}

// A section card whose subtitle can change in place (a plain label).
SectionCard* section(const QString& key, const QString& title, const QString& subtitle, QWidget* content,
                     QLabel** subtitleOut = nullptr) {
    auto* card = new SectionCard(title, {content}, subtitle);
    card->setObjectName(key);
    // The header's subtitle label is found by its object name, so this depends on the name the
    // section card gives it. If none is found the pointer is null, and setSubtitle accepts that.
    auto* sub = card->findChild<QLabel*>(QStringLiteral("panelHeader.subtitle"));
    if (sub) {
        sub->setTextFormat(Qt::PlainText);
        sub->setWordWrap(true);
    }
    // Written even when null. The caller's previous pointer belongs to the card about to be
    // replaced, and keeping it would leave it dangling.
    if (subtitleOut) *subtitleOut = sub;
    return card;
}

// Does nothing for a card without a subtitle label, and leaves the label alone when the text is
// the same.
void setSubtitle(QLabel* label, const QString& value) {
    if (label && label->text() != value) label->setText(value);
}

// A column without margins.
QWidget* column(QVBoxLayout** layout, int spacing = 0) {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    *layout = v;
    return w;
}

}  // namespace

// ---- the card frame ---------------------------------------------------------------

BoardCard::BoardCard(const QString& key, QWidget* parent) : QWidget(parent) {
    // The object name is the card's key. PerfBoardView::card finds cards by it, and the tiles name
    // their targets with it.
    setObjectName(key);
    slot_ = new QVBoxLayout(this);
    slot_->setContentsMargins(0, 0, 0, 0);
    slot_->setSpacing(0);
}

// Puts a new card in the slot, or replaces the one there, carrying the keyboard focus over by
// object name. The old card is deleted before this returns, so every pointer a subclass holds into
// it must be cleared or reassigned around the call.
void BoardCard::setCard(QWidget* card) {
    ++builds_;
    QWidget* old = card_;
    // Read before the old card is hidden, since hiding a widget that has the focus moves the focus
    // elsewhere and the name would be lost.
    const QString had = old ? focusedNameIn(old) : QString();
    if (old) {
        slot_->replaceWidget(old, card);
        old->hide();
    } else {
        slot_->addWidget(card);
    }
    card_ = card;
    // The focus is restored while the old card still exists, as the call is handed both cards.
    // Controls need stable object names across rebuilds for this to find its target.
    if (!had.isEmpty()) restoreFocusByName(card, had, old);
    delete old;
}

// ---- headlines and marked lines -------------------------------------------------------

namespace {
constexpr int kMarkGap = 10;
}

MarkedLine::MarkedLine(const QString& text, const TextStyle& style, QColor colour, QString icon, QWidget* parent)
    : CachedHeightLabel(parent), colour_(std::move(colour)), icon_(std::move(icon)), lineHeight_(style.lineHeight) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    // The left margin makes room for the mark: 8 for the dot or 18 for the icon, plus the gap of
    // 10. Text therefore starts at 18 or 28, and wrapped lines stay clear of the mark.
    const int mark = icon_.isEmpty() ? 8 : 18;
    setContentsMargins(mark + kMarkGap, 0, 0, 0);
    AppTheme::styleText(this, style, AppThemeContext::scheme(this).onSurface);
}

void MarkedLine::setMarkColour(const QColor& colour) {
    if (colour == colour_) return;
    colour_ = colour;
    // A repaint is enough. The mark's size depends on the icon, not the colour, so the line's
    // height and wrapping don't change.
    update();
}

void MarkedLine::paintEvent(QPaintEvent* event) {
    // The label draws its text first, then the mark is painted into the left margin that the
    // constructor reserved.
    CachedHeightLabel::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = paintColour(this, colour_, "qrdPaintMark");
    // The mark stands at the middle of the first line.
    const double mid = lineHeight_ * AppThemeContext::textScale(this) / 2;
    if (icon_.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        // For a scaled line height of 20 the middle is 10, so the dot covers 6 to 14 and an icon
        // would cover 1 to 19.
        p.drawEllipse(QPointF(4, mid), 4, 4);
        return;
    }
    // The device pixel ratio is passed so that the icon is rendered at the screen's real
    // resolution and stays sharp on a scaled display.
    const QImage image = renderTintedIcon(QStringLiteral("assets/icons/ui/%1.svg").arg(icon_), 18, colour, devicePixelRatioF());
    p.drawImage(QRectF(0, mid - 9, 18, 18), image);
}

Headlines::Headlines(QWidget* parent) : BoardCard(QStringLiteral("perf.headlines"), parent) {}

// The inputs gathered here are everything this card draws, so comparing them with the last ones
// tells whether there is anything to do. The compare flag is not used.
void Headlines::showBoard(const PerfBoard& board, bool) {
    Inputs next{board.window.partial(), board.headlines(), perfBand(board.totals.actual, board.totals.plan)};
    if (shown_ == next) return;
    const auto& t = themeOf(this);
    const QString title = next.partial ? QStringLiteral("The period so far") : QStringLiteral("The period in brief");
    // The number of lines decides between changing texts and rebuilding, because each line is a
    // widget of its own.
    if (card() && shown_ && shown_->lines.size() == next.lines.size()) {
        // As many lines: their texts, the first dot and the title in place.
        shown_ = next;
        if (auto* head = card()->findChild<QLabel*>(QStringLiteral("panelHeader.title")); head && head->text() != title)
            head->setText(title);
        for (int i = 0; i < next.lines.size(); ++i) {
            auto* line = card()->findChild<MarkedLine*>(QStringLiteral("perf.headlines.%1").arg(i));
            if (!line) continue;
            if (line->text() != next.lines[i]) line->setText(next.lines[i]);
            // Only the first line's mark carries the band of the whole board. The marks of the
            // other lines keep the outline colour they were built with.
            if (i == 0) line->setMarkColour(perfBandColour(next.band, t.scheme, t.colors));
        }
        return;
    }
    shown_ = next;
    QVBoxLayout* v = nullptr;
    QWidget* body = column(&v, 6);
    v->addWidget(new PanelHeader(title));
    v->addSpacing(4);
    for (int i = 0; i < next.lines.size(); ++i) {
        const QColor dot = i == 0 ? perfBandColour(next.band, t.scheme, t.colors) : t.scheme.outline;
        auto* line = new MarkedLine(next.lines[i], i == 0 ? t.textTheme.bodyLarge : t.textTheme.bodyMedium, dot);
        // The numbered name is how the in-place branch above finds the line again, so the two
        // patterns must match.
        line->setObjectName(QStringLiteral("perf.headlines.%1").arg(i));
        v->addWidget(line);
    }
    auto* card = new PanelCard(body);
    card->setObjectName(QStringLiteral("perf.headlines.card"));
    setCard(card);
}

// ---- tiles ----------------------------------------------------------------------------

TileGrid::TileGrid(QList<QWidget*> tiles, QWidget* parent) : QWidget(parent), tiles_(std::move(tiles)) {
    setObjectName(QStringLiteral("perf.tiles.grid"));
    // The grid has no layout. It becomes the parent of the tiles, which ties their lifetime to its
    // own, and place() sets their positions.
    for (QWidget* t : tiles_) t->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells the surrounding layout to ask heightForWidth(), since a narrower grid breaks into more
    // rows and gets taller.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Measures the grid for a width and returns the height it needs. With move set it also positions
// the tiles, so measuring and placing share one calculation and can't disagree.
int TileGrid::place(int width, bool move) const {
    const int n = tilesPerRow(width);
    // Divides what is left after the gaps. At 1300 there are seven columns and six gaps of 12, so
    // each tile gets 1228 / 7, about 175.43.
    const double w = (width - (n - 1) * kTileGap) / double(n);
    int y = 0;
    for (int first = 0; first < tiles_.size(); first += n) {
        int rowHeight = 0;
        for (int i = first; i < std::min<int>(first + n, tiles_.size()); ++i) {
            QWidget* tile = tiles_[i];
            // The width is cut down to a whole number, 175 in the case above, so the height is
            // measured at the narrow end and text that wraps there also fits a tile one pixel
            // wider.
            const int h = tile->hasHeightForWidth() ? tile->heightForWidth(int(w)) : tile->sizeHint().height();
            // The tallest tile sets the height of its whole row.
            rowHeight = std::max(rowHeight, h);
        }
        if (move) {
            for (int i = first; i < std::min<int>(first + n, tiles_.size()); ++i) {
                const int k = i - first;
                // Both edges are rounded from the exact position, so rounding errors don't add up
                // along the row. At 1300 the first tile runs from 0 to 175, the second from 187 to
                // 363, and the seventh ends exactly at 1300.
                const int x0 = int(std::round(k * (w + kTileGap)));
                const int x1 = int(std::round(k * (w + kTileGap) + w));
                tiles_[i]->setGeometry(x0, y, x1 - x0, rowHeight);
            }
        }
        y += rowHeight + kTileGap;
    }
    // Takes off the gap added after the last row. With no tiles y is 0, and the lower limit
    // prevents a height of -12.
    return std::max(0, y - kTileGap);
}

// A layout can ask for the same width many times, and each answer measures all the tiles, so
// heights are kept per width until remeasure() drops them.
int TileGrid::heightForWidth(int width) const {
    const auto found = heights_.constFind(width);
    if (found != heights_.cend()) return *found;
    const int h = place(width, false);
    heights_.insert(width, h);
    return h;
}

// Needed after the tiles' contents change. The cache is cleared before the layout is told to ask
// again, or it would get the old height. The tiles are then placed directly, because an unchanged
// grid size brings no resize event.
void TileGrid::remeasure() {
    heights_.clear();
    updateGeometry();
    place(width(), true);
}

QSize TileGrid::sizeHint() const {
    // Before the grid has a width it assumes 1300, the width at which all the tiles fit in one
    // row.
    const int w = width() > 0 ? width() : 1300;
    return {w, heightForWidth(w)};
}

QSize TileGrid::minimumSizeHint() const { return {0, heightForWidth(std::max(1, width()))}; }

void TileGrid::resizeEvent(QResizeEvent*) {
    place(width(), true);
    // A change of row count changes the height the column gives the grid.
    if (height() != heightForWidth(width())) updateGeometry();
}

Tiles::Tiles(std::function<void(const QString&)> open, QWidget* parent)
    : BoardCard(QStringLiteral("perf.tiles"), parent), open_(std::move(open)) {}

namespace {
// The card a tile opens: where its figure is told in full.
QString cardOfTile(const QString& tile) {
    // Achievement, waste, coal and strip ratio all fall through to the league. The names returned
    // must equal the object names of the cards, since reveal() ignores a key it can't find.
    if (tile == QLatin1String("perf.tile.moved")) return QStringLiteral("perf.trend");
    if (tile == QLatin1String("perf.tile.downtime")) return QStringLiteral("perf.downtime");
    if (tile == QLatin1String("perf.tile.diesel")) return QStringLiteral("perf.diesel");
    return QStringLiteral("perf.league");
}
}  // namespace

// Builds the tiles once and afterwards changes them in place, so the tiles and any focus on them
// survive later showings.
void Tiles::showBoard(const PerfBoard& board, bool compare) {
    const QList<TileFigures> next = tiles(board, compare);
    if (next == shown_) return;
    if (!grid_) {
        QList<QWidget*> made;
        for (const TileFigures& f : next) {
            StatTileOptions o;
            o.key = f.key;
            o.label = f.label;
            o.value = f.value;
            o.unit = f.unit;
            o.variance = f.variance;
            o.varianceUnit = f.varianceUnit;
            o.planFraction = f.fraction;
            o.sub = f.footer;
            o.framed = true;
            o.reserveBadge = false;
            const QString target = cardOfTile(f.key);
            // The target is captured by value because it is a local of this loop. Capturing this
            // is sound because the tiles sit inside this card and go when it goes.
            o.onTap = [this, target] {
                if (open_) open_(target);
            };
            auto* tile = new StatTile(o);
            tiles_ << tile;
            made << tile;
        }
        grid_ = new TileGrid(made);
        setCard(grid_);
    } else {
        for (int i = 0; i < next.size() && i < tiles_.size(); ++i) {
            const TileFigures& f = next[i];
            // Tiles whose figures are unchanged are passed over. This reads the old list, which is
            // why shown_ is replaced only at the end.
            if (i < shown_.size() && shown_[i] == f) continue;
            StatTile* tile = tiles_[i];
            tile->setValue(f.value, f.unit);
            tile->setVariance(f.variance);
            tile->setPlanFraction(f.fraction);
            tile->setSub(f.footer);
        }
        // New figures or footers can change a tile's height, so the cached heights are no longer
        // valid.
        grid_->remeasure();
    }
    shown_ = next;
}

StatTile* Tiles::tile(const QString& key) const {
    for (StatTile* t : tiles_)
        if (t->objectName() == key) return t;
    return nullptr;
}

// ---- trend ----------------------------------------------------------------------------

Trend::Trend(QWidget* parent) : BoardCard(QStringLiteral("perf.trend"), parent) {}

// Tries to give the existing chart the new points and builds a new card if the chart declines. The
// period must be unchanged too, since the card's title depends on it and the in-place path doesn't
// touch the title.
void Trend::showBoard(const PerfBoard& board, bool compare) {
    const PerfPeriod period = board.window.period();
    const QString& words = board.window.comparedWith();
    if (chart_ && period_ == period && chart_->setPoints(board.points, compare, words)) {
        // As many buckets: the points, the comparison and the subtitle in place.
        points_ = board.points;
        setSubtitle(subtitle_, trendSubtitle(compare, words));
        return;
    }
    period_ = period;
    points_ = board.points;
    // The member is pointed at the new chart before setCard deletes the old card with the old
    // chart inside.
    chart_ = new PerfTrendChart(points_, compare, words, perf_charts::kTrendHeight);
    setCard(section(objectName() + QStringLiteral(".card"), trendTitle(period), trendSubtitle(compare, words), chart_,
                    &subtitle_));
}

// ---- sites chart ----------------------------------------------------------------------

SitesChart::SitesChart(QWidget* parent) : BoardCard(QStringLiteral("perf.sites.chart"), parent) {}

void SitesChart::showBoard(const PerfBoard& board, bool) {
    if (rows_ == board.siteRows) return;
    // An empty list can't be shown in place, because the chart has to give way to a sentence.
    // Otherwise setRows decides whether the existing chart can take the rows.
    const bool inPlace = chart_ && !board.siteRows.isEmpty() && chart_->setRows(board.siteRows);
    rows_ = board.siteRows;
    if (inPlace) return;
    QWidget* content = nullptr;
    // The old chart is deleted by setCard below, so the pointer is cleared first and stays null
    // when there are no sites to draw.
    chart_ = nullptr;
    if (board.siteRows.isEmpty()) {
        content = sentence(kNoSite, QStringLiteral("perf.sites.chart.empty"), this);
    } else {
        chart_ = new PerfSiteChart(board.siteRows);
        content = chart_;
    }
    setCard(section(objectName() + QStringLiteral(".card"), QStringLiteral("Sites against plan"),
                    QStringLiteral("Plan beside actual, each site in its band"), content));
}

// ---- the sideways scroll ----------------------------------------------------------------

SideScroll::SideScroll(QWidget* content, int minWidth, const QString& key, QWidget* parent)
    : QWidget(parent), content_(content), minWidth_(minWidth) {
    setObjectName(key);
    area_ = new QScrollArea(this);
    area_->setObjectName(key + QStringLiteral(".scroll"));
    AppTheme::setRole(area_, "clear");
    area_->setFrameShape(QFrame::NoFrame);
    // The content is stretched to the width of the area when there is room, and its minimum width
    // makes it scroll sideways when there isn't.
    area_->setWidgetResizable(true);
    // No vertical bar is needed, as heightForWidth() asks for the full height of the content plus
    // the horizontal bar.
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    content_->setMinimumWidth(minWidth_);
    area_->setWidget(content_);
    // The area starts outside the tab order. follow() lets it in once it really has something to
    // scroll.
    area_->setFocusPolicy(Qt::NoFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool SideScroll::scrolls() const { return width() < minWidth_; }

// The content is measured at no less than its minimum width, and the bar's height is added only
// when it scrolls. With a minimum of 620, a width of 400 measures the content at 620 and adds the
// bar, while 700 measures at 700 without it.
int SideScroll::heightForWidth(int width) const {
    const int inner = std::max(width, minWidth_);
    const int h = content_->hasHeightForWidth() ? content_->heightForWidth(inner) : content_->sizeHint().height();
    const int bar = width < minWidth_ ? area_->horizontalScrollBar()->sizeHint().height() : 0;
    return h + bar;
}

QSize SideScroll::sizeHint() const {
    const int w = width() > 0 ? width() : minWidth_;
    return {w, heightForWidth(w)};
}

QSize SideScroll::minimumSizeHint() const { return {0, heightForWidth(std::max(1, width()))}; }

void SideScroll::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    area_->setGeometry(rect());
    // Runs after the new geometry is set, since the scrolling state and the height both follow
    // from the new width.
    follow();
}

void SideScroll::follow() {
    const bool scrolling = scrolls();
    area_->setFocusPolicy(scrolling ? Qt::StrongFocus : Qt::NoFocus);
    // Changing the focus policy doesn't take away a focus already held, so it is passed on to the
    // next widget by hand.
    if (!scrolling && area_->hasFocus()) area_->nextInFocusChain()->setFocus(Qt::TabFocusReason);
    const int h = heightForWidth(width());
    // Fixing the height causes another resize event, which comes back here. The test ends that
    // round, because the height already matches the second time.
    if (height() != h) {
        setFixedHeight(h);
        updateGeometry();
    }
}

// ---- tables ----------------------------------------------------------------------------

QColor inkOf(Ink ink, const AppThemeData& t) {
    switch (ink) {
        case Ink::text: return t.scheme.onSurface;
        case Ink::muted: return perf_charts::muted(t.scheme);
        case Ink::on: return perfBandColour(PerfBand::on, t.scheme, t.colors);
        case Ink::near: return perfBandColour(PerfBand::near, t.scheme, t.colors);
        case Ink::behind: return perfBandColour(PerfBand::behind, t.scheme, t.colors);
        case Ink::none: return perfBandColour(std::nullopt, t.scheme, t.colors);
        case Ink::danger: return t.colors.danger;
        case Ink::positive: return t.colors.positive;
        case Ink::warn: return t.colors.warn;
    }
    return t.scheme.onSurface;
}

Ink inkOfBand(std::optional<PerfBand> band) {
    // A cell without a band shows a dash in ordinary text colour, not in the colour Ink::none
    // stands for.
    if (!band) return Ink::text;
    switch (*band) {
        case PerfBand::on: return Ink::on;
        case PerfBand::near: return Ink::near;
        case PerfBand::behind: return Ink::behind;
    }
    return Ink::text;
}

// The first of the rows is the head row and the rest are data. The shares are relative column
// widths, so they need not add up to any fixed total.
PerfTable::PerfTable(QList<int> shares, QList<QList<TableCell>> rows, QWidget* parent)
    : QWidget(parent), shares_(std::move(shares)), rows_(std::move(rows)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PerfTable::setRows(QList<int> shares, QList<QList<TableCell>> rows) {
    // Equal contents cause no repaint, so a caller may hand over the table on each showing.
    if (shares == shares_ && rows == rows_) return;
    // True for fewer rows as well as for more. Row count is the only thing the table's height
    // depends on, so new texts or columns need just a repaint.
    const bool taller = rows.size() != rows_.size();
    shares_ = std::move(shares);
    rows_ = std::move(rows);
    if (taller) updateGeometry();
    update();
}

// Rows are counted from 0 without the head row, so row 0 is rows_[1]. The pointer leads into the
// table's own data and must not be kept across setRows.
const TableCell* PerfTable::cell(int row, const QString& key) const {
    if (row < 0 || row + 1 >= rows_.size()) return nullptr;
    for (const TableCell& c : rows_[row + 1])
        if (c.key == key) return &c;
    return nullptr;
}

QString PerfTable::text(int row, const QString& key) const {
    const TableCell* c = cell(row, key);
    // The marker keeps a missing cell apart from one whose text is empty, such as the trophy cell.
    return c ? c->text : QStringLiteral("<none>");
}

QColor PerfTable::ink(int row, const QString& key) const {
    const TableCell* c = cell(row, key);
    return c ? inkOf(c->ink, AppThemeContext::of(this)) : QColor();
}

QFont PerfTable::font(int row, const QString& key) const {
    const TableCell* c = cell(row, key);
    return c ? fontOf(*c) : QFont();
}

QStringList PerfTable::heads() const {
    QStringList out;
    if (!rows_.isEmpty())
        for (const TableCell& c : rows_.first()) out << c.text;
    return out;
}

QFont PerfTable::fontOf(const TableCell& c) const {
    const auto& t = AppThemeContext::of(this);
    switch (c.style) {
        case TableCell::Style::figure: return AppTheme::scaled(this, t.text.bodyFigure);
        case TableCell::Style::code: return AppTheme::scaled(this, t.textTheme.titleSmall);
        case TableCell::Style::strong: return AppTheme::scaled(this, t.text.totalFigure);
        case TableCell::Style::head: return AppTheme::scaled(this, t.textTheme.labelSmall);
    }
    return QWidget::font();
}

int PerfTable::heightForWidth(int) const {
    // The given width plays no part, because texts are cut with an ellipsis instead of wrapping.
    // Four rows, one of them the head, make one kHeadHeight and three kRowHeight.
    return rows_.isEmpty() ? 0 : kHeadHeight + kRowHeight * (int(rows_.size()) - 1);
}

QSize PerfTable::sizeHint() const { return {std::max(width(), 100), heightForWidth(width())}; }
QSize PerfTable::minimumSizeHint() const { return {0, heightForWidth(width())}; }

void PerfTable::paintEvent(QPaintEvent*) {
    const auto& t = AppThemeContext::of(this);
    QPainter p(this);
    int total = 0;
    for (int share : shares_) total += share;
    // Without shares there are no columns, and the width calculation below would divide by zero.
    if (total <= 0) return;
    const double usable = width() - kGap * (shares_.size() - 1);
    double y = 0;
    for (int r = 0; r < rows_.size(); ++r) {
        const int h = r == 0 ? kHeadHeight : kRowHeight;
        double x = 0;
        for (int c = 0; c < rows_[r].size() && c < shares_.size(); ++c) {
            const TableCell& cell = rows_[r][c];
            // Each column takes its share of the width left after the gaps. With shares adding up
            // to 57 and 570 usable, a share of 3 gets 30 and a share of 10 gets 100.
            const double w = usable * shares_[c] / total;
            const QRectF box(x, y, w, h);
            // A cell with an icon draws that in place of its text.
            if (!cell.icon.isEmpty()) {
                const QImage icon = renderTintedIcon(QStringLiteral("assets/icons/ui/%1.svg").arg(cell.icon), 16,
                                                     inkOf(cell.ink, t), devicePixelRatioF());
                const double left = cell.align & Qt::AlignRight ? box.right() - 16 : box.left();
                p.drawImage(QRectF(left, box.center().y() - 8, 16, 16), icon);
            } else {
                const QFont f = fontOf(cell);
                p.setFont(f);
                p.setPen(inkOf(cell.ink, t));
                const QString shown = QFontMetricsF(f).elidedText(cell.text, Qt::ElideRight, w);
                p.drawText(box, int(cell.align | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
            }
            x += w + kGap;
        }
        y += h;
        // A line is drawn under each row except the last.
        if (r + 1 < rows_.size()) p.fillRect(QRectF(0, y - 1, width(), 1), t.colors.hairline);
    }
}

// ---- league --------------------------------------------------------------------------

League::League(QWidget* parent) : BoardCard(QStringLiteral("perf.league"), parent) {}

namespace {

TableCell head(const QString& text, Qt::Alignment align = Qt::AlignRight) {
    return TableCell{QString(), text, align, TableCell::Style::head, Ink::muted, {}};
}

TableCell figure(const QString& key, const QString& text) {
    return TableCell{key, text, Qt::AlignRight, TableCell::Style::figure, Ink::text, {}};
}

}  // namespace

// Builds the whole table again from the inputs, then either hands it to the existing widget or
// makes a new card. Shares, heads and cells are three parallel lists, so a column must be added at
// the same position in all of them.
void League::showBoard(const PerfBoard& board, bool compare) {
    Inputs next{board.siteRows, compare};
    if (shown_ == next) return;
    QList<int> shares{3, 10, 9, 9, 6};
    QList<TableCell> heads{head(QStringLiteral("#"), Qt::AlignLeft), head(QStringLiteral("Site"), Qt::AlignLeft),
                           head(QStringLiteral("Plan")), head(QStringLiteral("Actual")), head(QStringLiteral("%"))};
    if (compare) {
        shares << 8;
        heads << head(QStringLiteral("vs before"));
    }
    shares << 6 << 7 << 7;
    heads << head(QStringLiteral("Strip")) << head(QStringLiteral("L/BCM")) << head(QStringLiteral("Down h"));
    QList<QList<TableCell>> rows{heads};
    for (int i = 0; i < next.rows.size(); ++i) {
        const PerfSiteRow& r = next.rows[i];
        QList<TableCell> row;
        // The first row gets a trophy instead of its number, provided that it has a plan. If even
        // the first site has none, no achievement was measured and the plain rank 1 is shown.
        if (i == 0 && r.now.plan > 0)
            row << TableCell{QStringLiteral("rank"), QString(), Qt::AlignLeft, TableCell::Style::figure, Ink::warn,
                             QStringLiteral("trophy")};
        else
            row << TableCell{QStringLiteral("rank"), QString::number(i + 1), Qt::AlignLeft};
        row << TableCell{QStringLiteral("site"), r.code, Qt::AlignLeft, TableCell::Style::code};
        row << figure(QStringLiteral("plan"), r.now.plan > 0 ? Fmt::loads(r.now.plan) : kDash);
        row << figure(QStringLiteral("actual"), Fmt::loads(r.now.actual));
        row << TableCell{QStringLiteral("pct"), achievement(r.now.actual, r.now.plan).value_or(kDash), Qt::AlignRight,
                         TableCell::Style::strong, inkOfBand(perfBand(r.now.actual, r.now.plan))};
        if (compare) row << figure(QStringLiteral("change"), changeText(r.change()));
        row << figure(QStringLiteral("strip"), r.now.coal > 0 ? fixed(r.now.waste / r.now.coal, 1) : kDash);
        row << figure(QStringLiteral("lbcm"), ratioText(r.now.dieselLitres, r.now.actual, 2));
        row << figure(QStringLiteral("down"), Fmt::hours(r.now.downtimeMinutes / 60));
        rows << row;
    }
    // The same sites and columns: the cells change in place.
    const bool inPlace = cells_ && shown_ && !next.rows.isEmpty() && shown_->rows.size() == next.rows.size();
    // Replaced only now, because the test above compares the new row count with the previous one.
    shown_ = next;
    if (inPlace) {
        // The shares go along with the rows, so turning comparison on or off adds or removes its
        // column without a rebuild.
        cells_->setRows(shares, rows);
        return;
    }
    table_ = nullptr;
    cells_ = nullptr;
    QWidget* content = nullptr;
    if (next.rows.isEmpty()) {
        content = sentence(kNoSite, QStringLiteral("perf.league.empty"), this);
    } else {
        cells_ = new PerfTable(shares, rows);
        cells_->setObjectName(QStringLiteral("perf.league.cells"));
        // Below a width of 620 the table scrolls sideways rather than squeezing its columns.
        table_ = new SideScroll(cells_, 620, QStringLiteral("perf.league.table"));
        content = table_;
    }
    setCard(section(objectName() + QStringLiteral(".card"), QStringLiteral("Site league"),
                    QStringLiteral("Best achievement first"), content));
}

// ---- heatmap -------------------------------------------------------------------------

QString HeatCell::text() const { return percent ? whole(*percent) : QString(); }

QStringList HeatCell::tipLines() const {
    if (!percent) return {heading, QStringLiteral("No plan")};
    return {heading, whole(*percent) + QStringLiteral("% of plan · ") + words(*band())};
}

QColor HeatCell::fill(const AppThemeData& t) const {
    if (!percent) return Paint::withOpacity(t.scheme.surfaceContainerHigh, 0.5);
    // The band colour is laid on thinly, as the figure is written over it in the ordinary text
    // colour.
    return Paint::withOpacity(perfBandColour(band(), t.scheme, t.colors), 0.22);
}

HeatGrid::HeatGrid(QStringList captions, QStringList codes, QList<QList<HeatCell>> cells, QWidget* parent)
    : QWidget(parent), captions_(std::move(captions)), codes_(std::move(codes)), cells_(std::move(cells)), tips_(this) {
    setObjectName(QStringLiteral("perf.heatmap.cells"));
    // Without mouse tracking Qt sends move events only while a button is held, and the tips are
    // meant to follow plain hovering.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

bool HeatGrid::setCells(const QStringList& captions, const QStringList& codes, const QList<QList<HeatCell>>& cells) {
    // A different number of rows or columns would change the grid's size, so nothing is touched
    // and the caller is told to build a new one.
    if (captions.size() != captions_.size() || codes.size() != codes_.size()) return false;
    captions_ = captions;
    codes_ = codes;
    cells_ = cells;
    // A tip that is open is filled again for the same cell, so it doesn't go on showing the old
    // figure. shown_ holds the bucket in x and the row in y, which is why the arguments are
    // swapped.
    if (shown_.x() >= 0 && tip()) showTip(shown_.y(), shown_.x());
    update();
    return true;
}

QColor HeatGrid::fill(int row, int bucket) const { return cell(row, bucket).fill(AppThemeContext::of(this)); }

// The one place where a cell's position is worked out: painting, hovering and tips all use it. The
// captions step by kCaption and the cells by kCellW + kGap, so those have to agree for a caption
// to stand over its column.
QRect HeatGrid::cellRect(int row, int bucket) const {
    return {kLead + bucket * (kCellW + kGap), kCaptionH + kGap + row * (kCellH + kGap), kCellW, kCellH};
}

QSize HeatGrid::sizeHint() const {
    // The gap above the first row is balanced by the missing gap after the last. Two rows thus
    // need kCaptionH plus twice kCellH + kGap.
    return {kLead + kCaption * int(captions_.size()), kCaptionH + int(codes_.size()) * (kCellH + kGap)};
}

void HeatGrid::showTip(int row, int bucket) {
    // A position outside the cells hides the tip. mouseMoveEvent relies on this and passes -1 for
    // both when the pointer is over a gap or a label.
    if (row < 0 || row >= cells_.size() || bucket < 0 || bucket >= cells_[row].size()) {
        tips_.hide();
        shown_ = {-1, -1};
        return;
    }
    shown_ = {bucket, row};
    tips_.show(cell(row, bucket).tipLines(), cellRect(row, bucket));
}

void HeatGrid::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    int row = -1, bucket = -1;
    // The outer loop stops once a row has been found, since the break leaves only the inner one.
    for (int r = 0; r < cells_.size() && row < 0; ++r)
        for (int b = 0; b < cells_[r].size(); ++b)
            if (cellRect(r, b).contains(at)) {
                row = r;
                bucket = b;
                break;
            }
    // Moving within one cell leaves the tip alone unless it has gone in the meantime.
    if (QPoint(bucket, row) != shown_ || !tip()) showTip(row, bucket);
}

void HeatGrid::leaveEvent(QEvent*) {
    tips_.hide();
    shown_ = {-1, -1};
}

void HeatGrid::paintEvent(QPaintEvent*) {
    const auto& t = AppThemeContext::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(AppTheme::scaled(this, t.text.tinyFigure));
    p.setPen(perf_charts::muted(t.scheme));
    for (int b = 0; b < captions_.size(); ++b)
        p.drawText(QRectF(kLead + b * kCaption, 0, kCaption, kCaptionH), Qt::AlignCenter, captions_[b]);
    QFont bold = AppTheme::scaled(this, t.text.tinyFigure);
    bold.setWeight(QFont::Bold);
    // The loop counts the codes but reads cells_ with the same index, so there must be one line of
    // cells for each code. Heatmap fills both lists in the same loop.
    for (int r = 0; r < codes_.size(); ++r) {
        const QRect first = cellRect(r, 0);
        p.setFont(AppTheme::scaled(this, t.textTheme.titleSmall));
        p.setPen(t.scheme.onSurface);
        p.drawText(QRectF(0, first.top(), kLead - 6, kCellH), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(p.font()).elidedText(codes_[r], Qt::ElideRight, kLead - 6));
        p.setFont(bold);
        for (int b = 0; b < cells_[r].size(); ++b) {
            const QRect box = cellRect(r, b);
            p.setPen(Qt::NoPen);
            p.setBrush(cells_[r][b].fill(t));
            p.drawRoundedRect(QRectF(box), 4, 4);
            // A cell without a plan keeps its pale fill and gets no figure.
            if (cells_[r][b].percent) {
                p.setPen(t.scheme.onSurface);
                p.drawText(box, Qt::AlignCenter, cells_[r][b].text());
            }
        }
    }
}

Heatmap::Heatmap(QWidget* parent) : BoardCard(QStringLiteral("perf.heatmap"), parent) {}

void Heatmap::showBoard(const PerfBoard& board, bool) {
    Inputs next{board.window.period(), {}, board.siteRows};
    for (const PerfBucket& b : board.window.buckets()) next.buckets << b.label;
    if (shown_ == next) return;
    // Worked out before shown_ is replaced. The title names the bucket size, and the in-place path
    // can't change the title, so two periods with equally many buckets still need a rebuild.
    const bool samePeriod = shown_ && shown_->period == next.period;
    shown_ = next;
    QStringList captions, codes;
    QList<QList<HeatCell>> cells;
    for (const QString& label : next.buckets) captions << bucketCaption(label);
    for (const PerfSiteRow& row : next.rows) {
        codes << row.code;
        QList<HeatCell> line;
        // One cell is made for each bucket even if the row holds fewer. The missing ones count as
        // having no plan, which keeps all lines the same length.
        for (int b = 0; b < next.buckets.size(); ++b)
            line << HeatCell{b < row.cells.size() ? row.cells[b] : std::nullopt,
                             row.code + QStringLiteral(" · ") + next.buckets[b]};
        cells << line;
    }
    // As many sites and buckets of the same period: the cells in place.
    if (cells_ && samePeriod && !next.rows.isEmpty() && cells_->setCells(captions, codes, cells)) return;
    grid_ = nullptr;
    cells_ = nullptr;
    QWidget* content = nullptr;
    if (next.rows.isEmpty()) {
        content = sentence(kNoSite, QStringLiteral("perf.heatmap.empty"), this);
    } else {
        cells_ = new HeatGrid(captions, codes, cells);
        // The minimum width is the grid's own preferred width, so all columns keep their size and
        // a narrow board scrolls.
        grid_ = new SideScroll(cells_, HeatGrid::kLead + HeatGrid::kCaption * int(captions.size()),
                               QStringLiteral("perf.heatmap.grid"));
        content = grid_;
    }
    setCard(section(objectName() + QStringLiteral(".card"),
                    QStringLiteral("Achievement by site and ") + bucketWord(next.period),
                    QStringLiteral("Each cell is actual over plan; blank where nothing was planned"), content));
}

// ---- rankings -----------------------------------------------------------------------

Ranking::Ranking(const QString& key, QString title, QString empty, Rank rank, QWidget* parent)
    : BoardCard(key, parent), key_(key), title_(std::move(title)), empty_(std::move(empty)), rank_(std::move(rank)) {}

// The rank function given at construction does the choosing and sorting, so one class serves
// loaders, haulers and fuelled machines. The result carries its own subtitle.
void Ranking::showBoard(const PerfBoard& board, bool) {
    Ranked next = rank_(board);
    if (shown_ == next) return;
    const bool inPlace = bars_ && !next.bars.isEmpty() && bars_->setBars(next.bars);
    shown_ = next;
    if (inPlace) {
        // The subtitle has to be updated with the bars, because the same card may have changed
        // from a rate per hour to a plain total.
        setSubtitle(subtitle_, next.subtitle);
        return;
    }
    bars_ = nullptr;
    QWidget* content = nullptr;
    if (next.bars.isEmpty()) {
        content = sentence(empty_, key_ + QStringLiteral(".empty"), this);
    } else {
        bars_ = new PerfBars(next.bars);
        bars_->setObjectName(key_ + QStringLiteral(".bars"));
        content = bars_;
    }
    setCard(section(key_ + QStringLiteral(".card"), title_, next.subtitle, content, &subtitle_));
}

// ---- attention -------------------------------------------------------------------------

Attention::Attention(QWidget* parent) : BoardCard(QStringLiteral("perf.attention"), parent) {}

void Attention::showBoard(const PerfBoard& board, bool) {
    const QList<AttentionLine> next = attentionLines(board);
    // shown_ is optional, so before the first showing it differs even from an empty list, and the
    // all-clear sentence gets built.
    if (shown_ == next) return;
    // The icon of a line is chosen by its kind when the line is made. Texts can be exchanged only
    // where the kinds match one by one: going from one site and two machines to two sites and one
    // machine forces a rebuild, though both have three lines.
    const auto kinds = [](const QList<AttentionLine>& lines) {
        QList<AttentionLine::Kind> out;
        for (const AttentionLine& l : lines) out << l.kind;
        return out;
    };
    if (card() && shown_ && !next.isEmpty() && kinds(*shown_) == kinds(next)) {
        // Lines of the same kinds: their texts in place.
        shown_ = next;
        for (int i = 0; i < next.size(); ++i)
            if (auto* line = card()->findChild<MarkedLine*>(QStringLiteral("perf.attention.%1").arg(i)))
                if (line->text() != next[i].text) line->setText(next[i].text);
        return;
    }
    shown_ = next;
    const auto& t = themeOf(this);
    QVBoxLayout* v = nullptr;
    QWidget* content = column(&v, 8);
    if (next.isEmpty()) v->addWidget(sentence(kAllClear, QStringLiteral("perf.attention.clear"), this));
    for (int i = 0; i < next.size(); ++i) {
        const bool behind = next[i].kind == AttentionLine::Kind::behind;
        auto* line = new MarkedLine(next[i].text, t.textTheme.bodyMedium, t.colors.danger,
                                    behind ? QStringLiteral("trending_down") : QStringLiteral("speedometer"));
        line->setObjectName(QStringLiteral("perf.attention.%1").arg(i));
        v->addWidget(line);
    }
    setCard(section(objectName() + QStringLiteral(".card"), QStringLiteral("Needs attention"),
                    QStringLiteral("Furthest behind plan, and the slowest excavators"), content));
}

// ---- downtime --------------------------------------------------------------------------

DowntimeByCause::DowntimeByCause(QWidget* parent) : BoardCard(QStringLiteral("perf.downtime"), parent) {}

namespace {
// Uses the same labels and the same division by 60 as downtimeEntries, so that causes can be
// matched between the two periods. Zero values and the incoming order are kept.
QList<PerfAmount> hoursByLabel(const QList<PerfAmount>& causes) {
    QList<PerfAmount> out;
    for (const PerfAmount& c : causes) out << PerfAmount{downtimeLabel(c.key), c.value / 60};
    return out;
}
}  // namespace

void DowntimeByCause::showBoard(const PerfBoard& board, bool compare) {
    const QList<PerfAmount> entries = downtimeEntries(board.causes);
    const QList<PerfAmount> before = compare ? hoursByLabel(board.causesBefore) : QList<PerfAmount>{};
    const QString subtitle = downtimeSubtitle(board, compare);
    if (entries_ == entries || (donut_ && !entries.isEmpty() && donut_->setValues(entries, before))) {
        // The same causes, or as many: the doughnut, its tips and the subtitle in place.
        entries_ = entries;
        setSubtitle(subtitle_, subtitle);
        // When the entries are the same, setValues was not called above, so the earlier figures
        // must be passed on here. The chart is null when the card shows its empty sentence.
        if (donut_) donut_->setBefore(before);
        return;
    }
    entries_ = entries;
    donut_ = nullptr;
    QWidget* content = nullptr;
    if (entries.isEmpty()) {
        content = sentence(kNoDowntime, QStringLiteral("perf.downtime.empty"), this);
    } else {
        donut_ = new PerfDonut(entries, QStringLiteral("h"), before);
        content = donut_;
    }
    setCard(section(objectName() + QStringLiteral(".card"), QStringLiteral("Machine downtime by cause"), subtitle,
                    content, &subtitle_));
}

// ---- diesel by site ---------------------------------------------------------------------

DieselSites::DieselSites(QWidget* parent) : BoardCard(QStringLiteral("perf.diesel"), parent) {}

// Chart, table and highlighting are all built from the one filtered list of rows, so they cover
// the same sites in the same order.
void DieselSites::showBoard(const PerfBoard& board, bool compare) {
    const QString& words = board.window.comparedWith();
    const QList<PerfSiteRow> rows = dieselRows(board, compare);
    Inputs next{rows, dieselPairs(board, rows, compare), board.dieselPerHourBySite(), compare, words};
    const QString subtitle = dieselSubtitle(board, compare);
    if (shown_ == next) {
        // The subtitle can change while the inputs don't, since it also reports the litres
        // delivered, which are not among them.
        setSubtitle(subtitle_, subtitle);
        return;
    }
    const auto& t = themeOf(this);
    const QString capital = perf_charts::capitalised(words);
    // Shares, heads and the cells further down must gain their columns in the same order.
    // Comparison adds two: the change in litres and the earlier L/BCM.
    QList<int> shares{9, 9};
    QList<TableCell> heads{head(QStringLiteral("Site"), Qt::AlignLeft), head(QStringLiteral("Litres"))};
    if (compare) {
        shares << 8;
        heads << head(QStringLiteral("vs before"));
    }
    shares << 7;
    heads << head(QStringLiteral("L/BCM"));
    if (compare) {
        shares << 7;
        heads << head(QStringLiteral("before"));
    }
    shares << 6;
    heads << head(QStringLiteral("L/h"));
    QList<QList<TableCell>> table{heads};
    const std::optional<double> leanest = leanestLitresPerBcm(rows);
    for (const PerfSiteRow& r : rows) {
        QList<TableCell> row;
        row << TableCell{QStringLiteral("site"), r.code, Qt::AlignLeft, TableCell::Style::code};
        row << figure(QStringLiteral("litres"), Fmt::loads(r.now.dieselLitres));
        if (compare) row << figure(QStringLiteral("change"), changeText(change(r.now.dieselLitres, r.before.dieselLitres)));
        // The cell starts as a plain figure, and only its weight and colour are changed by the
        // outcome of burnOf.
        TableCell burn = figure(QStringLiteral("lbcm"), ratioText(r.now.dieselLitres, r.now.actual, 2));
        switch (burnOf(r, leanest, compare)) {
            case Burn::over:
                burn.style = TableCell::Style::strong;
                burn.ink = Ink::danger;
                break;
            case Burn::leanest:
                burn.style = TableCell::Style::strong;
                burn.ink = Ink::positive;
                break;
            case Burn::plain: break;
        }
        row << burn;
        if (compare) row << figure(QStringLiteral("before"), ratioText(r.before.dieselLitres, r.before.actual, 2));
        const auto perHour = perHourOf(next.perHour, r.code);
        row << figure(QStringLiteral("perhour"), perHour ? fixed(*perHour, 1) : kDash);
        table << row;
    }
    // The same sites: the chart takes its new pairs and the table its new
    // cells, both in place.
    const bool inPlace = chart_ && cells_ && shown_ && !rows.isEmpty() && shown_->rows.size() == rows.size() &&
                         chart_->setPairs(next.pairs, capital);
    // The test above still needs the previous rows, so they are replaced after it.
    shown_ = next;
    if (inPlace) {
        cells_->setRows(shares, table);
        // The note names the period compared with, which may be another one even though the number
        // of sites is the same.
        if (note_) note_->setText(dieselNote(words));
        setSubtitle(subtitle_, subtitle);
        return;
    }
    // All four point into the card that setCard is about to delete. They stay null if there is no
    // diesel to show.
    chart_ = nullptr;
    table_ = nullptr;
    cells_ = nullptr;
    note_ = nullptr;
    QWidget* content = nullptr;
    if (rows.isEmpty()) {
        content = sentence(kNoDiesel, QStringLiteral("perf.diesel.empty"), this);
    } else {
        QVBoxLayout* v = nullptr;
        content = column(&v, 12);
        chart_ = new PerfPairChart(next.pairs, QStringLiteral("This period"), capital, QStringLiteral(" L"));
        v->addWidget(chart_);
        cells_ = new PerfTable(shares, table);
        cells_->setObjectName(QStringLiteral("perf.diesel.cells"));
        table_ = new SideScroll(cells_, 460, QStringLiteral("perf.diesel.table"));
        v->addWidget(table_);
        note_ = text(dieselNote(words), t.text.caption, perf_charts::muted(t.scheme));
        note_->setObjectName(QStringLiteral("perf.diesel.note"));
        v->addWidget(note_);
    }
    setCard(section(objectName() + QStringLiteral(".card"), QStringLiteral("Diesel by site"), subtitle, content,
                    &subtitle_));
}

// ---- pairs ---------------------------------------------------------------------------

CardPair::CardPair(QWidget* first, QWidget* second, bool wide, QWidget* parent)
    : QWidget(parent), first_(first), second_(second), wide_(!wide) {
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(kCardGap);
    grid_->setVerticalSpacing(kCardGap);
    // wide_ was initialised to the opposite value, so this first call isn't stopped by the early
    // return and really places the two cards.
    setWide(wide);
}

void CardPair::setWide(bool wide) {
    if (wide == wide_) return;
    wide_ = wide;
    // Both are taken out before being added again, since the second one changes between the cell
    // beside the first and the cell below it.
    grid_->removeWidget(first_);
    grid_->removeWidget(second_);
    // Aligned to the top, each card keeps its own height instead of stretching to match a taller
    // neighbour.
    grid_->addWidget(first_, 0, 0, Qt::AlignTop);
    if (wide) grid_->addWidget(second_, 0, 1, Qt::AlignTop);
    else grid_->addWidget(second_, 1, 0, Qt::AlignTop);
    grid_->setColumnStretch(0, 1);
    // When the cards are stacked the second column is empty, and a stretch of 0 lets the first
    // take the full width.
    grid_->setColumnStretch(1, wide ? 1 : 0);
    // Equal halves whatever their contents ask for.
    grid_->setColumnMinimumWidth(1, 0);
    // With the Ignored policy the width a card would like is left out of account, and the equal
    // stretches alone decide. The vertical policy is kept as it was.
    first_->setSizePolicy(QSizePolicy::Ignored, first_->sizePolicy().verticalPolicy());
    second_->setSizePolicy(QSizePolicy::Ignored, second_->sizePolicy().verticalPolicy());
}

QSize CardPair::sizeHint() const {
    const QWidget* board = parentWidget();
    // Before the pair is visible its own width isn't meaningful, so a visible parent's width is
    // used, and 1300 when there is none. The height depends on this guess, as the contents wrap.
    const int w = isVisible() ? width() : board && board->isVisible() ? board->width() : 1300;
    return {w, heightForWidth(w)};
}

}  // namespace perf_view

// ---- the board -----------------------------------------------------------------------------

PerfBoardView::PerfBoardView(const PerfBoard& board, bool compare, bool wide, QWidget* parent)
    : QWidget(parent), compare_(compare), wide_(wide) {
    using namespace perf_view;
    setObjectName(QStringLiteral("perf.board"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(kCardGap);
    auto* headlines = new Headlines;
    // The tiles know only the key of a card. The view looks the card up and scrolls to it.
    auto* tilesCard = new Tiles([this](const QString& key) { reveal(key); });
    auto* trend = new Trend;
    auto* league = new League;
    auto* sites = new SitesChart;
    auto* heat = new Heatmap;
    auto* loaders = new Ranking(QStringLiteral("perf.loaders"), QStringLiteral("Top excavators"), kNoExcavator, loaderBars);
    auto* haulers = new Ranking(QStringLiteral("perf.haulers"), QStringLiteral("Top trucks"), kNoTruck, haulerBars);
    auto* attention = new Attention;
    auto* downtime = new DowntimeByCause;
    auto* diesel = new DieselSites;
    auto* machines = new Ranking(QStringLiteral("perf.diesel.machines"), QStringLiteral("Thirstiest machines"),
                                 kNoFuelled, consumerBars);
    // Listed in the order in which the cards are laid out below. orderFocus() follows this list,
    // so a card moved in the layout must be moved here too.
    cards_ = {headlines, tilesCard, trend, league, sites, heat, loaders, haulers, attention, downtime, diesel, machines};
    // The cards are filled before they are placed, so the layout has real contents to measure from
    // the start.
    for (BoardCard* c : cards_) c->showBoard(board, compare);
    v->addWidget(headlines);
    v->addWidget(tilesCard);
    v->addWidget(trend);
    pairs_ << new CardPair(league, sites, wide);
    v->addWidget(pairs_.last());
    v->addWidget(heat);
    pairs_ << new CardPair(loaders, haulers, wide);
    v->addWidget(pairs_.last());
    pairs_ << new CardPair(attention, downtime, wide);
    v->addWidget(pairs_.last());
    pairs_ << new CardPair(diesel, machines, wide);
    v->addWidget(pairs_.last());
    // Takes up any spare height at the bottom, so the cards aren't pulled apart on a tall window.
    v->addStretch(1);
    orderFocus();
}

void PerfBoardView::showBoard(const PerfBoard& board, bool compare, bool wide) {
    ++showings_;
    compare_ = compare;
    // Each card compares the board with what it last showed and may do nothing, so calling this
    // with an unchanged board is cheap.
    for (perf_view::BoardCard* c : cards_) c->showBoard(board, compare);
    if (wide != wide_) {
        wide_ = wide;
        for (perf_view::CardPair* p : pairs_) p->setWide(wide);
    }
    // Repeated on each showing, because any card may just have rebuilt its contents.
    orderFocus();
}

perf_view::BoardCard* PerfBoardView::card(const QString& key) const {
    for (perf_view::BoardCard* c : cards_)
        if (c->objectName() == key) return c;
    return nullptr;
}

// Scrolls the nearest scroll area around the board until the card is in view, with a margin of 16
// above and below. An unknown key, or a board that isn't inside a scroll area, has no effect.
void PerfBoardView::reveal(const QString& key) {
    QWidget* target = card(key);
    if (!target) return;
    for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            area->ensureWidgetVisible(target, 0, 16);
            return;
        }
    }
}

namespace {

// The controls of the cards that take the keyboard, in order; with `all`,
// also the tables' scroll areas that take it only while they scroll.
QList<QWidget*> stopsOf(const QList<perf_view::BoardCard*>& cards, bool all) {
    QList<QWidget*> out;
    for (perf_view::BoardCard* c : cards) {
        for (QWidget* w : c->findChildren<QWidget*>()) {
            // The scroll area is a direct child of its SideScroll, so looking at the parent is
            // enough to recognise it.
            const bool sideways = qobject_cast<perf_view::SideScroll*>(w->parentWidget()) != nullptr;
            // Compared with the whole TabFocus flag, so StrongFocus passes as well, while a widget
            // that takes the focus by click alone doesn't.
            const bool takes = (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
            // A widget with a focus proxy is passed over because the proxy receives the focus in
            // its place.
            if ((!takes && !(all && sideways)) || !w->isEnabled() || w->focusProxy()) continue;
            // A chart is one stop: nothing inside it (its plot's viewport) is another.
            bool inChart = false;
            // The walk up ends at the card, so only charts within the card are considered.
            for (QWidget* p = w->parentWidget(); p && p != c && !inChart; p = p->parentWidget())
                inChart = qobject_cast<PerfChart*>(p) != nullptr;
            if (inChart || qobject_cast<PerfTip*>(w)) continue;
            out << w;
        }
    }
    return out;
}

}  // namespace

// Leaves out scroll areas that don't scroll at the moment, so the list holds the real stops.
// orderFocus() asks for them as well.
QList<QWidget*> PerfBoardView::focusChain() const { return stopsOf(cards_, false); }

void PerfBoardView::orderFocus() {
    // Reading order: card by card, each card's controls in the order they
    // were put in (a part made again would otherwise come last). A table
    // that takes the keyboard only while it scrolls keeps its place too.
    const QList<QWidget*> chain = stopsOf(cards_, true);
    // Links each control to the one before it. With no controls or a single one the loop doesn't
    // run.
    for (int i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

}  // namespace qrd
