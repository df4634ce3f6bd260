/*
 * Carries a month's figures from stored rows to form texts and back, and words the lines shown
 * around them. Stored shares are fractions while the fields hold percentages, so the conversion is
 * made once in each direction. The live capacity, the checks and the filing read hours with the
 * same fallbacks (24, 0 and 0), so an empty field means the same in all three; change them
 * together. The checks belong before the conversion to figures, which refuses nothing itself. The
 * functions keep no state, and today's date comes in as an argument.
 */
#include "app/modules/sites/site_factors_rules.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "app/core/factors_lookup.h"
#include "app/core/fmt.h"

namespace qrd::factors_rules {

namespace {

// Fixed English names, so day texts do not change with the system locale.
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QDate firstOf(QDate d) { return QDate(d.year(), d.month(), 1); }

// Converts to local time before taking the date: 22:00 UTC on 14 July is already 15 July at UTC+2.
QDate localDay(const Instant& at) { return at.toQDateTime().toLocalTime().date(); }

}  // namespace

QString numText(const std::optional<double>& value) {
    if (!value || !std::isfinite(*value)) return {};
    const double v = *value;
    // The bound keeps the cast to qint64 within range; whole numbers from 1e15 up take the general
    // format below.
    if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(qint64(v));
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString pctText(const std::optional<double>& share) {
    if (!share) return {};
    // Times 100 to the cent's cent, so that 0.07 shows 7 and not 7.000000000000001.
    return numText(std::round(*share * 100 * 1e6) / 1e6);
}

std::optional<double> parse(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Year and month must both match, so July of last year opens on its first day. With today at 15
// July 2026, July 2026 opens on the 15th and August 2026 on the 1st.
QDate defaultFrom(QDate month, QDate today) {
    if (month.year() == today.year() && month.month() == today.month()) return today;
    return firstOf(month);
}

Fields fieldsFor(const std::optional<SiteFactors>& own, const std::optional<SiteFactors>& prefill) {
    // Both branches are lvalues of the same type, so the reference binds to the caller's row
    // without copying it.
    const std::optional<SiteFactors>& row = own ? own : prefill;
    Fields f;
    if (!row) {
        f.scheduled = QStringLiteral("24");
        f.fatigue = QStringLiteral("0");
        f.otherLoss = QStringLiteral("0");
        f.density = QStringLiteral("1.5");
        return f;
    }
    f.rate = numText(row->bcmPerHour);
    f.scheduled = numText(row->scheduledHours);
    f.fatigue = numText(row->fatigueHours);
    f.otherLoss = numText(row->otherLossHours);
    f.density = numText(row->coalDensity);
    f.rehandle = pctText(row->rehandlePct);
    f.blast = pctText(row->blastGainPct);
    // Notes describe the month they were written for, so a row borrowed as prefill lends its
    // numbers but not its notes.
    if (own && own->notes) f.notes = *own->notes;
    return f;
}

Capacity capacityOf(const QString& rate, const QString& scheduled, const QString& fatigue, const QString& otherLoss) {
    Capacity c;
    c.rate = parse(rate);
    c.hours = parse(scheduled).value_or(24);
    c.fatigue = parse(fatigue).value_or(0);
    c.otherLoss = parse(otherLoss).value_or(0);
    c.productive = c.hours - c.fatigue - c.otherLoss;
    if (c.productive <= 0) c.state = CapacityState::over;
    else c.state = c.rate ? CapacityState::complete : CapacityState::noRate;
    const QString minus = QStringLiteral(" \u2212 ");
    // The productive hours are floored at zero for display only: 24 less 20 less 6 prints 0, while
    // the field itself keeps -2.
    c.hoursLine = Fmt::planHours(c.hours) + minus + Fmt::planHours(c.fatigue) + QStringLiteral(" fatigue") + minus +
                  Fmt::planHours(c.otherLoss) + QStringLiteral(" other = ") +
                  Fmt::planHours(std::max(0.0, c.productive)) + QStringLiteral(" productive hours");
    switch (c.state) {
        case CapacityState::complete:
            // The rate can be dereferenced here because this state is chosen only when it was
            // read.
            c.resultLine = Fmt::bcm(*c.rate) + QStringLiteral(" \u00d7 ") + Fmt::planHours(c.productive) +
                           QStringLiteral(" h = ") + Fmt::bcm(*c.rate * c.productive) + QStringLiteral(" BCM");
            break;
        case CapacityState::noRate:
            c.resultLine = QStringLiteral("Fill in the rate and this month\u2019s figure appears here.");
            break;
        case CapacityState::over: c.resultLine = QStringLiteral("The losses come to more than the day."); break;
    }
    return c;
}

// The order decides which sentence appears when several fields are wrong. Hours come first because
// the loss check compares against them: 20 and 6 in a 24-hour day report 26 h. An empty rate,
// rehandle or blast gain passes, but an empty density does not.
std::optional<QString> problemOf(const Fields& fields) {
    const double hours = parse(fields.scheduled).value_or(24);
    const double fatigue = parse(fields.fatigue).value_or(0);
    const double other = parse(fields.otherLoss).value_or(0);
    if (hours <= 0 || hours > 24) return kHoursOutside;
    if (fatigue < 0 || other < 0) return kNegativeLoss;
    if (fatigue + other > hours)
        return QStringLiteral("Fatigue and other losses come to ") + numText(fatigue + other) +
               QStringLiteral(" h, which is more than the ") + numText(hours) + QStringLiteral(" h day.");
    if (const auto rate = parse(fields.rate); rate && *rate <= 0) return kRateNotAbove;
    if (const auto density = parse(fields.density); !density || *density <= 0) return kDensityNotAbove;
    if (const auto r = parse(fields.rehandle); r && (*r < 0 || *r > 100)) return kRehandleOutside;
    if (const auto b = parse(fields.blast); b && (*b < 0 || *b > 100)) return kBlastOutside;
    return std::nullopt;
}

FactorFigures figuresOf(const Fields& fields) {
    FactorFigures f;
    f.bcmPerHour = parse(fields.rate);
    f.scheduledHours = parse(fields.scheduled).value_or(24);
    f.fatigueHours = parse(fields.fatigue).value_or(0);
    f.otherLossHours = parse(fields.otherLoss).value_or(0);
    f.coalDensity = parse(fields.density);
    // Undoes the percentage display: 6 is filed as 0.06. An empty field leaves the share unset,
    // which is not the same as 0.
    if (const auto r = parse(fields.rehandle)) f.rehandlePct = *r / 100;
    if (const auto b = parse(fields.blast)) f.blastGainPct = *b / 100;
    const QString notes = fields.notes.trimmed();
    if (!notes.isEmpty()) f.notes = notes;
    return f;
}

QList<QDate> stripMonths(QDate today, const QList<QDate>& withRows, const std::optional<QDate>& selected) {
    QList<QDate> out;
    auto add = [&out](QDate d) {
        // Each date is reduced to the first of its month before the comparison, so a month that
        // comes from several sources appears once.
        const QDate first = firstOf(d);
        if (!out.contains(first)) out.append(first);
    };
    const QDate current = firstOf(today);
    // With today in July 2026 this adds January to August 2026.
    for (int i = -6; i <= 1; ++i) add(current.addMonths(i));
    for (const QDate& d : withRows) add(d);
    if (selected && selected->isValid()) add(*selected);
    std::sort(out.begin(), out.end(), [](const QDate& a, const QDate& b) { return a > b; });
    return out;
}

ChipState chipStateOf(const std::optional<SiteFactors>& own) {
    // No row of its own means not set up, even when an earlier month could be borrowed from. Fleet
    // and tracker rows both count as carried; only a custom row counts as agreed.
    if (!own) return ChipState::notSetUp;
    return own->source == FactorSource::custom ? ChipState::agreed : ChipState::carried;
}

QString chipKey(QDate month) {
    return QStringLiteral("factors.month.%1-%2").arg(month.year()).arg(month.month());
}

QString monthText(QDate month) { return factors_lookup::monthLabel(Instant::localMidnight(firstOf(month))); }

// The day must be valid: an invalid QDate has month 0, which would index before the start of the
// table.
QString dayText(QDate day) {
    return QString::number(day.day()) + QLatin1Char(' ') + QString::fromLatin1(kMonths[day.month() - 1]) +
           QLatin1Char(' ') + QString::number(day.year());
}

Badge badgeOf(const std::optional<SiteFactors>& own, const std::optional<SiteFactors>& prefill) {
    Badge b;
    // Without an own row the badge only tells whether there is something to borrow, and it returns
    // before the notes are looked at, so a borrowed row's notes are never shown.
    if (!own) {
        b.label = QStringLiteral("NOT SET UP");
        if (!prefill) {
            b.kind = BadgeCase::none;
            b.sentence = QStringLiteral(
                "This month has no factors of its own, and there is no earlier month to borrow from. Fill in the rate "
                "and press Save.");
        } else {
            b.kind = BadgeCase::borrowed;
            b.sentence = QStringLiteral("This month has no factors of its own. The numbers below are ") +
                         factors_lookup::monthLabel(prefill->period) +
                         QStringLiteral("\u2019s, and they apply until somebody changes them. Press Save to make them "
                                        "this month\u2019s.");
        }
        return b;
    }
    switch (own->source) {
        case FactorSource::custom:
            b.kind = BadgeCase::custom;
            b.label = QStringLiteral("SET FOR THIS MONTH");
            b.sentence = QStringLiteral("Somebody agreed these numbers here.");
            break;
        case FactorSource::fleet:
            b.kind = BadgeCase::fleet;
            b.label = QStringLiteral("FROM THE FLEET");
            b.sentence = QStringLiteral(
                "The tracker names no rate for this pit, so this is the average of its own loading units. Press Save "
                "to adopt it.");
            break;
        case FactorSource::tracker:
            b.kind = BadgeCase::tracker;
            b.label = QStringLiteral("TRACKER DEFAULT");
            b.sentence = QStringLiteral(
                "Carried in from the July 2026 daily tracker and not yet confirmed for this month. Press Save to adopt "
                "it.");
            break;
    }
    // Trimming only decides whether the notes are blank; the text is passed on as stored.
    if (own->notes && !own->notes->trimmed().isEmpty()) b.notes = *own->notes;
    return b;
}

// Expects the rows oldest first and walks them backwards, so the newest start becomes the first
// line. A row's neighbour at i + 1 is therefore the one that followed it.
QList<HistoryLine> historyOf(const QList<SiteFactors>& history, const std::optional<QString>& inForceId) {
    QList<HistoryLine> out;
    for (qsizetype i = history.size() - 1; i >= 0; --i) {
        const SiteFactors& row = history[i];
        HistoryLine line;
        line.id = row.id;
        line.rate = row.bcmPerHour ? SitesController::rateText(row.bcmPerHour) + QStringLiteral(" BCM/h")
                                   : QStringLiteral("no rate");
        line.span = QStringLiteral("from ") + dayText(localDay(row.startsOn()));
        // The end shown comes from the next row's start, not from an end stored on this row: a row
        // from 1 July followed by one from 15 July reads until 14 July. The newest row has no
        // follower and stays open.
        if (i + 1 < history.size())
            line.span += QStringLiteral(" until ") + dayText(localDay(history[i + 1].startsOn()).addDays(-1));
        if (row.endReason && !row.endReason->isEmpty()) line.span += QStringLiteral(" \u00b7 ") + *row.endReason;
        // Without an id in force, no line is marked.
        line.inForce = inForceId && *inForceId == row.id;
        out.append(line);
    }
    return out;
}

// Distinguishes no loading units at all from units without an average, so a missing rate is not
// mistaken for an empty pit.
QString fleetHint(int count, const std::optional<double>& average) {
    if (count <= 0) return QStringLiteral("No active loading unit is on this pit in Fleet.");
    const QString unit = count == 1 ? QStringLiteral("loading unit") : QStringLiteral("loading units");
    const QString head = QStringLiteral("Fleet has ") + QString::number(count) + QStringLiteral(" active ") + unit;
    if (!average) return head + QStringLiteral(" here, none with an hourly rate set.");
    return head + QStringLiteral(" here, averaging ") + Fmt::bcm(*average) +
           QStringLiteral(" BCM/hr. How many worked on a given day comes from that day\u2019s logsheet.");
}

}  // namespace qrd::factors_rules
