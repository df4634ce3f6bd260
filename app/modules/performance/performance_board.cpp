// The board's figures (performance_figures.h): every sum over the rows of
// one read, the league, the machine and diesel lists, and the headlines.
#include <QDate>
#include <QMap>
#include <algorithm>
#include <cmath>

#include "app/core/machine_buckets.h"
#include "app/modules/performance/performance_figures.h"

namespace qrd {

namespace {

using performance_figures::_group;
using performance_figures::change;

// In seconds, the unit addSecs takes. A kDay is 24 elapsed hours, which is not always one calendar
// day.
constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 24 * kHour;

QDate dateOf(const Instant& value) { return value.toLocal().date(); }

// The sum of a list's values under a key, keeping the order in which the
// keys first appear.
void addTo(QList<PerfAmount>& list, const QString& key, double value) {
    // Lists fed the same keys in the same order end up with matching indexes; dieselPerHourBySite
    // relies on that.
    for (PerfAmount& a : list) {
        if (a.key == key) {
            a.value += value;
            return;
        }
    }
    list.append({key, value});
}

// A whole number as text, halves away from zero; a figure too large for an
// integer is written as it stands.
QString whole(double x) {
    // NaN and infinity are written as 0, as neither can be cast to an integer.
    if (!std::isfinite(x)) return QStringLiteral("0");
    const double r = std::round(x);
    // The bound sits just under the largest qint64, about 9.22e18; casting a double beyond that is
    // undefined.
    if (std::abs(r) >= 9.0e18) return QString::number(r, 'f', 0);
    return QString::number(static_cast<qint64>(r));
}

// Sums over the rows of one read, for all counted sites or for one of them.
// The rows are gathered once by site, and by day or hour slot within a
// site, so the league's per-site and per-bucket sums read a few entries
// rather than every row.
class Sums {
public:
    Sums(int dayStartHour, const QList<PerfDayRow>& dayRows, const QList<PerfHourRow>& hourRows,
         const QList<PerfMachineRow>& machineRows, const QList<PerfDowntimeRow>& downtimeNow,
         const QList<PerfDowntimeRow>& downtimeBefore, const QList<PerfDieselRow>& dieselNow,
         const QList<PerfDieselRow>& dieselBefore, const QSet<QString>& counted, const Instant& now,
         const PerfWindow& window)
        : now_(now.toLocal()), window_(window) {
        // The running production day: its start, and the share of it passed.
        const QDate today = dateOf(now_);
        // The running day began at dayStartHour today, or 24 hours before that when the hour is
        // still ahead. With a day start of 6, at 03:00 on the 10th it began at 06:00 on the 9th:
        // t0_ is the 9th, 21 of 24 hours have passed and dayShare_ is 0.875.
        Instant s0 = Instant::local(today.year(), today.month(), today.day(), dayStartHour);
        if (now_ < s0) s0 = s0.addSecs(-kDay);
        t0_ = dateOf(s0);
        // The difference is in microseconds, so 60e6 turns it into minutes, cut to whole ones. The
        // clamp holds the share at 1 when a day that starts at midnight lasts 25 hours.
        const double minutes = std::floor(double((now_ - s0).count()) / 60e6);
        dayShare_ = std::clamp(minutes / 1440.0, 0.0, 1.0);

        // Only counted sites get an entry, and the loops below skip rows whose site has none, so
        // later sums need not look at the choice again.
        for (const QString& id : counted) bySite_.insert(id, {});
        const auto siteOf = [this](const QString& id) -> Site* {
            const auto it = bySite_.find(id);
            return it == bySite_.end() ? nullptr : &it.value();
        };
        for (const PerfDayRow& r : dayRows) {
            Site* site = siteOf(r.siteId);
            if (!site) continue;
            Day& d = site->days[dateOf(r.day)];
            d.wastePlan += r.wastePlanned;
            d.waste += r.wasteActual;
            d.coalPlan += r.coalPlanned;
            d.coal += r.coalActual;
            d.rehandlePlan += r.rehandlePlanned;
            d.rehandle += r.rehandleActual;
        }
        for (const PerfHourRow& r : hourRows) {
            Site* site = siteOf(r.siteId);
            if (!site) continue;
            // Keyed by instant and not by clock label, so the two passes of a repeated hour stay
            // apart and hours() can walk the slots in time order.
            Hour& h = site->hours[r.hourSlot.microsSinceEpoch()];
            // Any kind other than coal and rehandle goes to waste, so the three always add up to
            // the full volume.
            if (r.materialKind == QLatin1String("coal")) h.coal += r.bcm;
            else if (r.materialKind == QLatin1String("rehandle")) h.rehandle += r.bcm;
            else h.waste += r.bcm;
            h.loads += r.loads;
        }
        // Only the loading machines' loads count, so no load counts twice.
        for (const PerfMachineRow& r : machineRows) {
            if (Site* site = siteOf(r.siteId); site && r.loader) site->loaderLoads += r.loads;
        }
        // The member pointer names the field to add to, so one loop serves the window and its
        // comparison. Downtime not bound to a machine is left out, as it is from the board's
        // causes, so the total and its split agree.
        const auto bound = [&](const QList<PerfDowntimeRow>& rows, double Site::*into) {
            for (const PerfDowntimeRow& r : rows) {
                if (Site* site = siteOf(r.siteId); site && r.machineBound) site->*into += r.minutes;
            }
        };
        bound(downtimeNow, &Site::downtimeNow);
        bound(downtimeBefore, &Site::downtimeBefore);
        // Only issues count as diesel used; perfBoard adds up the deliveries separately.
        const auto issued = [&](const QList<PerfDieselRow>& rows, double Site::*into) {
            for (const PerfDieselRow& r : rows) {
                if (Site* site = siteOf(r.siteId); site && r.kind == QLatin1String("issue")) site->*into += r.litres;
            }
        };
        issued(dieselNow, &Site::dieselNow);
        issued(dieselBefore, &Site::dieselBefore);

        // The days of the window, its comparison and its buckets, read once.
        start_ = dateOf(window.start());
        end_ = dateOf(window.end());
        prevStart_ = dateOf(window.prevStart());
        prevEnd_ = dateOf(window.prevEnd());
        for (const PerfBucket& b : window.buckets()) {
            Span span;
            span.from = dateOf(b.start);
            // A bucket's end is excluded while a span's is included, so a bucket from the 1st to
            // the 8th covers the 1st to the 7th. An hourly bucket within one date gets a to before
            // its from, but bucket() sums those by instant and does not read the span.
            span.to = dateOf(b.end).addDays(-1);
            if (b.prevStart) {
                span.prevFrom = dateOf(*b.prevStart);
                // In a year window the comparison runs to the end of prevFrom's month: from 1
                // February of a leap year, it covers the 1st to the 29th. In the other periods it
                // is the single day prevFrom.
                span.prevTo = window.period() == PerfPeriod::year
                                  ? QDate(span.prevFrom.year(), span.prevFrom.month(), span.prevFrom.daysInMonth())
                                  : span.prevFrom;
            }
            spans_.append(span);
        }
    }

    // Narrows every sum to one site; an empty id counts every counted site.
    void only(const QString& siteId) { only_ = siteId; }

    // The day rows from `from` to `to`, both included; plans of the running
    // day prorated to the share of it passed unless `whole`.
    PerfTotals days(const QDate& from, const QDate& to, bool whole) const {
        PerfTotals t;
        forEachSite([&](const Site& site) {
            // The map is ordered by date, so the walk starts at the first day not before from and
            // stops once past to. A range that runs backwards adds nothing.
            for (auto it = site.days.lowerBound(from); it != site.days.cend() && it.key() <= to; ++it) {
                const Day& d = it.value();
                // Only the running day's plan is scaled, because its actual figures cover just the
                // part that has passed. Half way through a day planned at 2,400, the plan to
                // measure against is 1,200.
                const double share = whole || it.key() != t0_ ? 1.0 : dayShare_;
                t.wastePlan += d.wastePlan * share;
                t.coalPlan += d.coalPlan * share;
                t.rehandlePlan += d.rehandlePlan * share;
                t.waste += d.waste;
                t.coal += d.coal;
                t.rehandle += d.rehandle;
            }
        });
        t.plan = t.wastePlan + t.coalPlan + t.rehandlePlan;
        t.actual = t.waste + t.coal + t.rehandle;
        return t;
    }

    // The hour rows from `from` (included) to `to` (excluded), with the
    // plan those whole hours take of the day's plan.
    PerfTotals hours(const Instant& from, const Instant& to, double dayPlan) const {
        PerfTotals t;
        const qint64 end = to.microsSinceEpoch();
        forEachSite([&](const Site& site) {
            for (auto it = site.hours.lowerBound(from.microsSinceEpoch()); it != site.hours.cend() && it.key() < end;
                 ++it) {
                t.waste += it->waste;
                t.coal += it->coal;
                t.rehandle += it->rehandle;
                t.loads += it->loads;
            }
        });
        t.actual = t.waste + t.coal + t.rehandle;
        // Only complete hours take a share of the plan: 09:00 to 10:30 counts as one, which is 100
        // of a dayPlan of 2,400. A range that runs backwards counts as none.
        const qint64 wholeHours = std::max<qint64>(0, (to - from).count() / (kHour * 1000000));
        t.plan = dayPlan * double(wholeHours) / 24.0;
        return t;
    }

    // The window's side, or the comparison's.
    PerfTotals side(bool before) const {
        // For the hour period the day's plan is taken whole, because hours() then takes a 24th of
        // it; prorating it first would reduce it twice.
        const bool hourPeriod = window_.period() == PerfPeriod::hour;
        const PerfTotals day = before ? days(prevStart_, prevEnd_, hourPeriod) : days(start_, end_, hourPeriod);
        PerfTotals t = day;
        if (hourPeriod && window_.hour()) {
            const Instant h = before ? window_.hour()->addSecs(-kDay) : *window_.hour();
            // Replaces the day's figures altogether; of these only the plan goes in, as a total
            // without its split by material.
            t = hours(h, h.addSecs(kHour), day.plan);
        } else {
            // Day rows carry no loads into these totals, so they come from the loading machines.
            // The comparison gets none, because the machine rows are gathered without a before and
            // after.
            t.loads = 0;
            if (!before) forEachSite([&](const Site& site) { t.loads += site.loaderLoads; });
        }
        t.downtimeMinutes = 0;
        t.dieselLitres = 0;
        // Downtime and diesel are added with no check of their dates, so the lists given to the
        // constructor must already be limited to the window and to its comparison.
        forEachSite([&](const Site& site) {
            t.downtimeMinutes += before ? site.downtimeBefore : site.downtimeNow;
            t.dieselLitres += before ? site.dieselBefore : site.dieselNow;
        });
        return t;
    }

    struct Bucket {
        double actual = 0;
        // None means there is nothing to draw: no plan above zero, or a bucket without a
        // comparison.
        std::optional<double> plan, before;
    };

    // The figures of the window's i-th bucket.
    Bucket bucket(qsizetype i) const {
        const PerfBucket& b = window_.buckets()[i];
        const Span& span = spans_[i];
        Bucket out;
        const bool hourly = window_.period() == PerfPeriod::hour || window_.period() == PerfPeriod::day;
        if (hourly) {
            out.actual = hours(b.start, b.end, 0).actual;
            // Each hourly bucket gets the same figure, a 24th of the whole plan of the window's
            // first day. It is not prorated, so at a plan of 2,400 the line stays at 100 all day.
            const double plan = days(start_, start_, true).plan / 24.0;
            if (plan > 0) out.plan = plan;
            if (b.prevStart) out.before = hours(*b.prevStart, b.prevStart->addSecs(kHour), 0).actual;
        } else {
            // Prorated, so the bucket that holds the running day is measured against the plan due
            // by now and not the full day's.
            const PerfTotals t = days(span.from, span.to, false);
            out.actual = t.actual;
            if (t.plan > 0) out.plan = t.plan;
            if (b.prevStart) out.before = days(span.prevFrom, span.prevTo, false).actual;
        }
        return out;
    }

    // Lets the caller tell a bucket that has not begun from one in which nothing moved.
    bool reached(qsizetype i) const { return window_.buckets()[i].start < now_; }

private:
    struct Day {
        double wastePlan = 0, waste = 0, coalPlan = 0, coal = 0, rehandlePlan = 0, rehandle = 0;
    };
    struct Hour {
        double waste = 0, coal = 0, rehandle = 0;
        int loads = 0;
    };
    struct Site {
        QMap<QDate, Day> days;
        QMap<qint64, Hour> hours;  // by the slot's start, microseconds since the epoch
        int loaderLoads = 0;
        double downtimeNow = 0, downtimeBefore = 0, dieselNow = 0, dieselBefore = 0;
    };
    struct Span {
        QDate from, to;          // the bucket's days
        QDate prevFrom, prevTo;  // its comparison's days
    };

    template <class F>
    void forEachSite(F fn) const {
        // An only_ that names no counted site visits nothing, so the sums stay at zero.
        if (only_.isEmpty()) {
            for (const Site& site : bySite_) fn(site);
        } else if (const auto it = bySite_.constFind(only_); it != bySite_.cend()) {
            fn(it.value());
        }
    }

    const Instant now_;
    // A reference, so the window given to the constructor must outlive this object.
    const PerfWindow& window_;
    // The date of the running production day, the only one whose plan days() scales by dayShare_.
    QDate t0_;
    double dayShare_ = 0;
    QMap<QString, Site> bySite_;  // the counted sites
    QDate start_, end_, prevStart_, prevEnd_;
    QList<Span> spans_;
    QString only_;
};

// Needs a plan above zero; each caller checks that first.
double percentOf(const PerfTotals& t) { return t.actual / t.plan * 100.0; }

// "up 4% on last week", "down 12% on the day before".
QString phrase(double change, const QString& comparedWith) {
    // The word carries the direction, so the number is written without a sign: -12.4 gives "down
    // 12%".
    return (change >= 0 ? QStringLiteral("up ") : QStringLiteral("down ")) + whole(std::abs(change)) +
           QStringLiteral("% on ") + comparedWith;
}

}  // namespace

// Compares the volumes moved, not the percentage of plan that ranks the league.
std::optional<double> PerfSiteRow::change() const { return performance_figures::change(now.actual, before.actual); }

QList<PerfMachine> PerfBoard::loadersByRate() const {
    QList<PerfMachine> out;
    for (const PerfMachine& m : loaders) {
        // Keeps out machines without hours, so the comparison below can read the hours and divide
        // by them.
        if (m.hours && *m.hours > 0) out.append(m);
    }
    // Machines with equal rates keep their order in loaders, which perfBoard sorts by volume.
    std::stable_sort(out.begin(), out.end(),
                     [](const PerfMachine& a, const PerfMachine& b) { return a.bcm / *a.hours > b.bcm / *b.hours; });
    return out;
}

QList<PerfAmount> PerfBoard::dieselPerHourBySite() const {
    QList<PerfAmount> litres, hours;
    for (const PerfConsumer& c : consumers) {
        // A machine without hours is left out of the litres too; counting its diesel alone would
        // raise the site's rate.
        if (!c.hours || *c.hours <= 0) continue;
        addTo(litres, c.siteCode, c.litres);
        addTo(hours, c.siteCode, *c.hours);
    }
    QList<PerfAmount> out;
    for (qsizetype i = 0; i < litres.size(); ++i) {
        // Both lists were fed in step, so index i is the same site in each. The rate is total
        // litres over total hours and not a mean of machine rates: 300 L in 10 h and 100 L in 30 h
        // give 10 L an hour.
        if (hours[i].value > 0) out.append({litres[i].key, litres[i].value / hours[i].value});
    }
    return out;
}

QStringList PerfBoard::headlines() const {
    QStringList out;
    const QString& compared = window.comparedWith();

    // The movement.
    const std::optional<double> moved = change(totals.actual, before.actual);
    QString movement = _group(totals.actual);
    // With a plan the sentence reads like "1,200 BCM moved against 1,000 planned (120%), up 4% on
    // last week."; without one there is no percentage to give and it ends in "; no plan filed."
    // The change drops out when there was next to nothing to compare with.
    if (totals.plan > 0) {
        movement += QStringLiteral(" BCM moved against ") + _group(totals.plan) + QStringLiteral(" planned (") +
                    whole(percentOf(totals)) + QStringLiteral("%)");
        if (moved) movement += QStringLiteral(", ") + phrase(*moved, compared);
        movement += QLatin1Char('.');
    } else {
        movement += QStringLiteral(" BCM moved");
        if (moved) movement += QStringLiteral(", ") + phrase(*moved, compared);
        movement += QStringLiteral("; no plan filed.");
    }
    out.append(movement);

    // The league's ends, among the sites with a plan.
    QList<const PerfSiteRow*> planned;
    // siteRows is already ranked by percentage of plan, so the first and last entries collected
    // here are the top and the lowest site. The pointers hold because siteRows does not change in
    // this method.
    for (const PerfSiteRow& r : siteRows) {
        if (r.now.plan > 0) planned.append(&r);
    }
    if (planned.size() == 1) {
        out.append(planned.first()->code + QStringLiteral(" at ") + whole(percentOf(planned.first()->now)) +
                   QStringLiteral("% of plan."));
    } else if (planned.size() > 1) {
        out.append(QStringLiteral("Top site ") + planned.first()->code + QStringLiteral(" at ") +
                   whole(percentOf(planned.first()->now)) + QStringLiteral("% of plan; ") + planned.last()->code +
                   QStringLiteral(" lowest at ") + whole(percentOf(planned.last()->now)) + QStringLiteral("%."));
    }

    // The best digger.
    const QList<PerfMachine> byRate = loadersByRate();
    if (!byRate.isEmpty()) {
        const PerfMachine& m = byRate.first();
        out.append(QStringLiteral("Best digger ") + m.fleetNo + QStringLiteral(" (") + m.siteCode +
                   QStringLiteral(") at ") + _group(m.bcm / *m.hours) + QStringLiteral(" BCM an hour."));
    }

    // The diesel.
    if (totals.dieselLitres > 0) {
        QString diesel = _group(totals.dieselLitres) + QStringLiteral(" L of diesel issued");
        if (totals.actual > 0) {
            diesel += QStringLiteral(", ") + QString::number(totals.dieselLitres / totals.actual, 'f', 2) +
                      QStringLiteral(" L per BCM");
        }
        if (const auto c = change(totals.dieselLitres, before.dieselLitres)) {
            diesel += QStringLiteral(" (") + phrase(*c, compared) + QLatin1Char(')');
        }
        out.append(diesel + QLatin1Char('.'));
    }

    // The downtime.
    if (!causes.isEmpty()) {
        // causes is in order of first appearance and not sorted, so the largest has to be searched
        // for. On a tie the earlier category stays.
        const PerfAmount* most = &causes.first();
        for (const PerfAmount& c : causes) {
            if (c.value > most->value) most = &c;
        }
        QString category = most->key;
        category.replace(QLatin1Char('_'), QLatin1Char(' '));
        out.append(QString::number(totals.downtimeMinutes / 60.0, 'f', 1) +
                   QStringLiteral(" h of machine downtime; most to ") + category + QStringLiteral(" (") +
                   QString::number(most->value / 60.0, 'f', 1) + QStringLiteral(" h)."));
    }
    return out;
}

namespace performance_figures {

std::optional<double> change(double value, double base) {
    // The negated test also catches a NaN base, which a plain less-than would let through. A base
    // this close to zero would give a huge and meaningless percentage.
    if (!(std::abs(base) >= 0.0001)) return std::nullopt;
    // Dividing by the size of the base keeps the sign as the direction even for a negative base:
    // from -50 to -25 is +50.
    return (value - base) / std::abs(base) * 100.0;
}

QString _group(double x) {
    // The sign is set aside so that it does not count as a digit. For -1234567 commas go in at 4
    // and then at 1, from the right so that earlier positions stay valid, giving -1,234,567.
    QString digits = whole(std::abs(x));
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return x < 0 ? QLatin1Char('-') + digits : digits;
}

// The trend and the totals need sums over all counted sites, while the league narrows the same
// Sums object to one site at a time, so it must be widened again in between. The machine, diesel
// and cause lists read the rows directly and therefore test counted themselves.
PerfBoard perfBoard(int dayStartHour, const QList<PerfDayRow>& dayRows, const QList<PerfDieselRow>& dieselNow,
                    const QList<PerfDowntimeRow>& downtimeNow, const QList<PerfHourRow>& hourRows,
                    const QHash<QString, Machine>& machines, const QList<PerfMachineRow>& machineRows,
                    const Instant& now, const QList<PerfDieselRow>& dieselBefore,
                    const QList<PerfDowntimeRow>& downtimeBefore, const QSet<QString>& chosenSites,
                    const QList<PerfSite>& sites, const PerfWindow& window) {
    QSet<QString> counted = chosenSites;
    if (counted.isEmpty()) {
        for (const PerfSite& s : sites) counted.insert(s.id);
    }
    QHash<QString, QString> codeOf;
    for (const PerfSite& s : sites) codeOf.insert(s.id, s.code);

    Sums sums(dayStartHour, dayRows, hourRows, machineRows, downtimeNow, downtimeBefore, dieselNow, dieselBefore,
              counted, now, window);
    PerfBoard board(window);
    const QList<PerfBucket>& buckets = window.buckets();

    // The trend, every counted site together.
    for (qsizetype i = 0; i < buckets.size(); ++i) {
        const auto figures = sums.bucket(i);
        const bool reached = sums.reached(i);
        // A bucket still ahead keeps its plan and comparison but has no actual figure, which would
        // otherwise show as a drop to zero.
        board.points.append({buckets[i].label, reached ? std::optional<double>(figures.actual) : std::nullopt,
                             figures.plan, figures.before, reached});
    }

    // The league.
    for (const PerfSite& s : sites) {
        if (!counted.contains(s.id)) continue;
        sums.only(s.id);
        PerfSiteRow row{s.code, s.name, sums.side(false), sums.side(true), {}};
        // A site that moved something only in the comparison stays in, as its fall to zero is
        // worth seeing; one with no movement in either and no plan is left out.
        if (row.now.actual == 0 && row.now.plan == 0 && row.before.actual == 0) continue;
        for (qsizetype i = 0; i < buckets.size(); ++i) {
            const auto figures = sums.bucket(i);
            // A cell needs a bucket that has begun and a plan: 600 moved against 800 gives 75.
            // Without either it stays empty, which is not the same as 0%.
            row.cells.append(sums.reached(i) && figures.plan ? std::optional<double>(figures.actual / *figures.plan * 100.0)
                                                             : std::nullopt);
        }
        board.siteRows.append(std::move(row));
    }
    // Without this the totals below would count only the last site of the league.
    sums.only({});
    // Planned sites come first, ranked by percentage of plan; the others follow by volume, since
    // they have no percentage. Separating the two groups first also keeps percentOf from dividing
    // by a plan of zero.
    std::stable_sort(board.siteRows.begin(), board.siteRows.end(), [](const PerfSiteRow& a, const PerfSiteRow& b) {
        const bool ap = a.now.plan > 0, bp = b.now.plan > 0;
        if (ap != bp) return ap;
        if (ap) return percentOf(a.now) > percentOf(b.now);
        return a.now.actual > b.now.actual;
    });

    // The machines.
    const auto fleetNoOf = [&machines](const QString& id) {
        // A machine that is not in the given list is shown by the first eight characters of its
        // identifier, and groupOf gives it an empty group.
        const auto it = machines.constFind(id);
        return it != machines.cend() ? it->fleetNo : id.left(8);
    };
    const auto groupOf = [&machines](const QString& id) {
        const auto it = machines.constFind(id);
        return it != machines.cend() ? bucketLabel(bucketOf(it->machineClass)) : QString();
    };
    QHash<QString, double> meterHours;
    for (const PerfMachineRow& r : machineRows) {
        // Noted before the site check, so a machine given diesel at a counted site finds its hours
        // even when its own row belongs to another site. If a machine has several rows with hours,
        // the last one stands.
        if (r.hours) meterHours.insert(r.machineId, *r.hours);
        if (!counted.contains(r.siteId)) continue;
        PerfMachine m{fleetNoOf(r.machineId), codeOf.value(r.siteId), groupOf(r.machineId), r.loads, r.bcm, r.hours};
        (r.loader ? board.loaders : board.haulers).append(std::move(m));
    }
    std::stable_sort(board.loaders.begin(), board.loaders.end(),
                     [](const PerfMachine& a, const PerfMachine& b) { return a.bcm > b.bcm; });
    std::stable_sort(board.haulers.begin(), board.haulers.end(),
                     [](const PerfMachine& a, const PerfMachine& b) { return a.loads > b.loads; });

    // The diesel of the window.
    QStringList issuedTo;  // machines in order of first appearance
    QHash<QString, double> litresOf;
    QHash<QString, QString> siteOf;
    for (const PerfDieselRow& r : dieselNow) {
        if (!counted.contains(r.siteId)) continue;
        // An issue without a machine is in the total from Sums but gets no consumer entry, so the
        // consumers can add up to less than the total.
        if (r.kind == QLatin1String("delivery")) {
            board.delivered += r.litres;
        } else if (r.kind == QLatin1String("issue") && r.machineId) {
            // The hash has no dependable order, so this list records each machine once as it
            // appears; machines with equal litres keep that order through the stable sort.
            if (!litresOf.contains(*r.machineId)) issuedTo.append(*r.machineId);
            litresOf[*r.machineId] += r.litres;
            // The last issue decides the site shown, while the litres add up over all counted
            // sites.
            siteOf.insert(*r.machineId, r.siteId);
        }
    }
    for (const QString& id : issuedTo) {
        const auto hours = meterHours.constFind(id);
        board.consumers.append({fleetNoOf(id), codeOf.value(siteOf.value(id)), groupOf(id), litresOf.value(id),
                                hours != meterHours.cend() ? std::optional<double>(*hours) : std::nullopt});
    }
    std::stable_sort(board.consumers.begin(), board.consumers.end(),
                     [](const PerfConsumer& a, const PerfConsumer& b) { return a.litres > b.litres; });

    board.totals = sums.side(false);
    board.before = sums.side(true);

    for (const PerfDowntimeRow& r : downtimeNow) {
        if (r.machineBound && counted.contains(r.siteId)) addTo(board.causes, r.category, r.minutes);
    }
    // These categories can differ from causes in number and order, so the two lists must be
    // matched by key and not by index.
    for (const PerfDowntimeRow& r : downtimeBefore) {
        if (r.machineBound && counted.contains(r.siteId)) addTo(board.causesBefore, r.category, r.minutes);
    }
    return board;
}

}  // namespace performance_figures
}  // namespace qrd
