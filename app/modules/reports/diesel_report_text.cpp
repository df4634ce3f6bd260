/*
 * Turns a finished summary or sheet report into the lines of a chat message. Each text is
 * collected in a QStringList with one entry per line and joined with the caller's line ending at
 * the very end, so an empty entry becomes a blank line. The figures come ready from the report;
 * only shares, rates and absolute values are worked out here. The small helpers in detail word
 * single lines, and narrativeLines serves both the full summary text and the narrative on its own.
 */
#include "app/modules/reports/diesel_report_text.h"

#include <algorithm>
#include <cmath>

#include <QStringList>

#include "app/core/fmt.h"

namespace qrd::diesel_report_text {
namespace {

using diesel_report_figures::litresText;

const QString kDash = QStringLiteral("\u2014");
const QString kDot = QStringLiteral(" \u00B7 ");
const QString kArrow = QStringLiteral(" \u2192 ");
// The coloured signs reach a text only through _lead, so switching the markers off leaves the
// words complete without them.
const QString kRed = QStringLiteral("\U0001F534");
const QString kYellow = QStringLiteral("\U0001F7E1");
const QString kSign = QStringLiteral("\u270D");

// Converts before reading the clock, since an Instant's own fields need not be in the computer's
// zone.
QString hm(const Instant& at) { return at.toLocal().time().toString(QStringLiteral("HH:mm")); }

// Every count but one takes the "s", zero included: "0 machines", "1 machine", "2 machines". Only
// words with a regular plural fit.
QString plural(qsizetype n, const QString& word) {
    return QString::number(n) + u' ' + word + (n == 1 ? QString() : QStringLiteral("s"));
}

// The result is two entries, the movements and then the checks with the undipped holders, whatever
// the report holds. Callers choose how to join them.
QStringList narrativeLines(const DieselSummaryReport& r, bool markers) {
    using namespace detail;
    QStringList out;
    const DieselTotals& t = r.totals;
    // Once anything moved, the issued part is written even at zero, while transfers and deliveries
    // appear only above zero. A period with nothing but a 5,000 L delivery reads "0 L issued to 0
    // machines, 5,000 L delivered".
    if (t.issues >= 1 || t.transferredL != 0 || t.deliveredL != 0) {
        QStringList parts;
        parts << litresText(t.issuedL) + QStringLiteral(" L issued to ") + plural(t.machines, QStringLiteral("machine"));
        if (t.transferredL > 0) parts << litresText(t.transferredL) + QStringLiteral(" L moved between tanks and bowsers");
        if (t.deliveredL > 0) parts << litresText(t.deliveredL) + QStringLiteral(" L delivered");
        out << QStringLiteral("Diesel: ") + parts.join(QStringLiteral(", ")) + u'.';
    } else {
        out << QStringLiteral("Diesel: nothing captured in this period.");
    }

    QStringList sentences;
    if (!r.checks.isEmpty()) {
        // Info insights count in the total but get no figure of their own. One check, one watch
        // and one info read "3 checks open: 1 CHECK, 1 WATCH" with the markers off.
        const auto checks = std::count_if(r.checks.begin(), r.checks.end(),
                                          [](const DieselInsight& i) { return i.severity == InsightSeverity::check; });
        const auto watches = std::count_if(r.checks.begin(), r.checks.end(),
                                           [](const DieselInsight& i) { return i.severity == InsightSeverity::watch; });
        QString first = plural(r.checks.size(), QStringLiteral("check")) + QStringLiteral(" open");
        QStringList counts;
        if (checks > 0) counts << _lead(kRed, markers) + QString::number(checks) + QStringLiteral(" CHECK");
        if (watches > 0) counts << _lead(kYellow, markers) + QString::number(watches) + QStringLiteral(" WATCH");
        if (!counts.isEmpty()) first += QStringLiteral(": ") + counts.join(QStringLiteral(", "));
        // Only the first check is quoted, in the order the report gives; _sentence closes it so
        // that the next sentence can follow.
        sentences << first + u'.' << _sentence(r.checks.first().text);
    } else {
        sentences << QStringLiteral("No checks open.");
    }
    QStringList undipped;
    for (const HolderLine& line : r.holders) {
        if (!line.stock.bookL) undipped << line.holder.code();
    }
    if (!undipped.isEmpty()) sentences << undipped.join(QStringLiteral(", ")) + QStringLiteral(" not dipped.");
    out << sentences.join(u' ');
    return out;
}

}  // namespace

namespace detail {

// An empty glyph, as for info, also drops the blank, so the line does not start with a stray
// space.
QString _lead(const QString& glyph, bool markers) {
    return markers && !glyph.isEmpty() ? glyph + u' ' : QString();
}

QString _glyph(InsightSeverity severity) {
    switch (severity) {
    case InsightSeverity::check: return kRed;
    case InsightSeverity::watch: return kYellow;
    case InsightSeverity::info: break;
    }
    return QString();
}

QString _meter(const std::optional<double>& reading) { return reading ? litresText(*reading) : kDash; }

// No conversion to local here: a sheet's shift date already is a local midnight. Any other value
// must be brought into the wanted zone first.
QString _date(const Instant& date) { return date.date().toString(QStringLiteral("dd/MM/yyyy")); }

// Only trailing white space goes, and it goes before the last character is tested; otherwise "Low
// stock. " would get a second full stop. An empty text becomes a lone ".".
QString _sentence(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) --end;
    const QString s = text.left(end);
    if (s.endsWith(u'.') || s.endsWith(u'!') || s.endsWith(u'?')) return s;
    return s + u'.';
}

// Without a book figure the line ends at "not dipped", whatever else the stock holds. Otherwise
// dip and variance are added independently, each only when present.
QString _stockLine(const HolderLine& line, const Instant& reference) {
    const QString head = line.holder.code() + u' ' + line.holder.name();
    const HolderStock& s = line.stock;
    if (!s.bookL) return head + QStringLiteral(" not dipped");
    QStringList parts{head + u' ' + litresText(*s.bookL) + QStringLiteral(" L")};
    if (s.dipL) {
        QString dip = QStringLiteral("dip ") + litresText(*s.dipL) + QStringLiteral(" L");
        if (s.dipAt) dip += u' ' + diesel_figures::dipWhen(*s.dipAt, reference);
        parts << dip;
    }
    if (s.varianceL) parts << varianceWords(*s.varianceL);
    return parts.join(kDot);
}

// With a dip on the sheet, the book is the one at that moment, because the variance is measured
// against it. Without a dip only the present book can be shown, so it carries its "as of" time.
QString _bookLine(const DieselSheetReport& r) {
    if (!r.sheet.dipL) {
        const QString book = r.stock.bookL ? QStringLiteral("book now ") + litresText(*r.stock.bookL) +
                                                 QStringLiteral(" L (as of ") + bookAsOf(r.asOf) + u')'
                                           : QStringLiteral("book not dipped");
        return book + kDot + QStringLiteral("not dipped this shift");
    }
    QString dip = QStringLiteral("dip ") + litresText(*r.sheet.dipL) + QStringLiteral(" L");
    if (r.sheet.dipAt) dip += u' ' + hm(*r.sheet.dipAt);
    QStringList parts{dip};
    if (r.bookAtDip) parts << QStringLiteral("book at dip ") + litresText(*r.bookAtDip) + QStringLiteral(" L");
    if (r.dipVariance) parts << varianceWords(*r.dipVariance);
    return parts.join(kDot);
}

}  // namespace detail

using namespace detail;

// The sign becomes the word, so the number is written absolute: -120 gives "120 L short at dip".
// Zero counts as over.
QString varianceWords(double litres) {
    return litresText(std::fabs(litres)) + QStringLiteral(" L ") +
           (litres >= 0 ? QStringLiteral("over") : QStringLiteral("short")) + QStringLiteral(" at dip");
}

QString bookAsOf(const Instant& at) { return at.toLocal().toQDateTime().toString(QStringLiteral("dd/MM HH:mm")); }

QString dieselNarrative(const DieselSummaryReport& report, const QString& lineEnding, bool markers) {
    return narrativeLines(report, markers).join(lineEnding);
}

// Each section after the title and narrative is left out, heading included, when it has no data.
// The blank line belongs to the section that follows it.
QString dieselSummaryText(const DieselSummaryReport& r, const QString& lineEnding, bool markers) {
    QStringList out;
    out << u'*' + r.siteCode + QStringLiteral(" DIESEL*");
    out << QStringLiteral(" *") + r.periodLabel + u'*';
    out << narrativeLines(r, markers);

    if (!r.holders.isEmpty()) {
        out << QString() << QStringLiteral("*STOCK NOW*");
        for (const HolderLine& line : r.holders) out << _stockLine(line, r.asOf);
    }
    if (!r.checks.isEmpty()) {
        out << QString() << QStringLiteral("*CHECKS*");
        for (const DieselInsight& c : r.checks) out << _lead(_glyph(c.severity), markers) + c.text;
    }

    // Pointers into r.burns, valid because the report is const and outlives this list. The order
    // stays that of the burns, and the test for hours above zero keeps the division below defined.
    QList<const MachineBurn*> rated;
    for (const MachineBurn& b : r.burns) {
        if (b.hours && *b.hours > 0) rated << &b;
    }
    if (!rated.isEmpty()) {
        const qsizetype n = std::min<qsizetype>(rated.size(), 5);
        out << QString() << QStringLiteral("*TOP %1 BY L/H*").arg(n);
        for (qsizetype i = 0; i < n; ++i) {
            const MachineBurn& b = *rated[i];
            // 450 L over 9 hours is a rate of 50. Machines with only part of their hours known are
            // listed too, marked "part".
            out << b.fleetNo + u' ' + litresText(b.litres) + QStringLiteral(" L") + kDot + Fmt::fixed(*b.hours, 1) +
                       QStringLiteral(" h") + (b.partHours ? QStringLiteral(" part") : QString()) + kDot +
                       Fmt::loads(b.litres / *b.hours) + QStringLiteral(" L/h");
        }
    }

    const QList<MachineBurn> noHours = r.noHours();
    if (!noHours.isEmpty()) {
        QStringList named;
        // Six machines are named and the rest counted: with eight, the line ends in "+2 more".
        for (qsizetype i = 0; i < noHours.size() && i < 6; ++i) {
            named << noHours[i].fleetNo + u' ' + litresText(noHours[i].litres) + QStringLiteral(" L");
        }
        QString line = QStringLiteral("No hours: ") + named.join(QStringLiteral(", "));
        if (noHours.size() > 6) line += QStringLiteral(" +%1 more").arg(noHours.size() - 6);
        out << line;
    }

    // With fewer than two groups there is nothing to compare, so the section is dropped.
    if (r.byContractor.size() >= 2) {
        const double machineLitres = r.machineLitres();
        out << QString() << QStringLiteral("*BY CONTRACTOR*");
        for (const GroupBurn& g : r.byContractor) {
            QStringList parts{g.label + u' ' + litresText(g.litres) + QStringLiteral(" L"),
                              Fmt::percent(machineLitres > 0 ? g.litres / machineLitres * 100 : 0)};
            if (g.hours && *g.hours > 0) {
                // Uses litresWithHours where the group has it: 800 such litres over 20 hours give
                // 40, even if the group took 1,000 L in all.
                parts << Fmt::loads(g.litresWithHours.value_or(g.litres) / *g.hours) + QStringLiteral(" L/h");
            }
            out << parts.join(kDot);
        }
    }
    return out.join(lineEnding);
}

QString dieselSheetText(const DieselSheetReport& r, const QString& lineEnding, bool markers) {
    QStringList out;
    QStringList tags;
    if (r.sheet.requisitionNo) tags << QStringLiteral("req ") + QString::number(*r.sheet.requisitionNo);
    if (const auto book = diesel_report_figures::detail::_clean(r.sheet.refNo)) tags << QStringLiteral("book ") + *book;
    QString title = u'*' + r.holder.code() + u' ' + r.holder.name() + u'*';
    if (!tags.isEmpty()) title += u' ' + tags.join(QStringLiteral(" / "));
    out << title;
    out << (r.shiftDate ? _date(*r.shiftDate) + u' ' : QString()) + r.shiftLabel;

    QString pump = QStringLiteral("Pump ") + _meter(r.pumpOpen) + kArrow + _meter(r.pumpClose);
    if (r.pumpMoved) pump += QStringLiteral(" = ") + litresText(*r.pumpMoved) + QStringLiteral(" L");
    // Deliveries stay out of the fills, as they do in pumpGap, so the remark below agrees with the
    // two figures on this line.
    QStringList pumpParts{pump, QStringLiteral("fills ") + litresText(r.issuedL + r.transferredL) + QStringLiteral(" L")};
    // Gaps under half a litre are not mentioned. With 500 L pumped and 480 L of fills, 20 L are
    // "not on the sheet"; the other way round they are "over the pump".
    if (const auto gap = r.pumpGap(); gap && std::fabs(*gap) >= 0.5) {
        pumpParts << u'(' + litresText(std::fabs(*gap)) + QStringLiteral(" L ") +
                         (*gap > 0 ? QStringLiteral("not on the sheet") : QStringLiteral("over the pump")) + u')';
    }
    out << pumpParts.join(kDot);
    out << _bookLine(r);
    for (const DieselInsight& c : r.checks) out << _lead(_glyph(c.severity), markers) + c.text;
    // The signing time alone decides whether the sheet counts as signed; a signer without a known
    // name shows as a dash.
    if (!r.sheet.signedAt) {
        out << _lead(kSign, markers) + QStringLiteral("unsigned");
    } else {
        out << QStringLiteral("signed ") + r.signedBy.value_or(kDash) + u' ' + hm(*r.sheet.signedAt);
    }
    if (r.rows.isEmpty()) {
        out << QStringLiteral("No fills on this sheet.");
    } else {
        out << QString();
        for (const SheetRow& row : r.rows) {
            const QString line = row.who() + u' ' + row.litres + QStringLiteral(" L ") + row.time;
            if (!row.voided) {
                out << line;
                continue;
            }
            // The tildes enclose the whole fill, and the reason stays outside them so that it
            // remains readable: "~T12 80 L 06:10~ void: wrong fleet".
            QString struck = u'~' + line + QStringLiteral("~ void");
            if (row.voidReason) struck += QStringLiteral(": ") + *row.voidReason;
            out << struck;
        }
    }
    return out.join(lineEnding);
}

}  // namespace qrd::diesel_report_text
