/*
 * Lays the two diesel reports out as a ReportDocument: title, footer and file name, then a list of
 * blocks made of facts, tables, notes and a chart. The section helpers append to that list, so the
 * order in which they are called is the order on the page, and a section without data gets a note
 * instead of a table. Figures are taken from the report and formatted here, apart from ratios such
 * as shares and litres per hour. The narrative and the wording of variances come from the message
 * text, so both outputs say the same. The sheet document also carries its rows as an attached CSV.
 */
#include "app/modules/reports/export/diesel_report_document.h"

#include <algorithm>
#include <cmath>

#include <QStringList>

#include "app/core/fmt.h"
#include "app/modules/reports/diesel_report_text.h"

namespace qrd::diesel_report_document {
namespace {

using diesel_report_figures::litresText;
using diesel_report_text::bookAsOf;
using diesel_report_text::varianceWords;

const QString kDash = QStringLiteral("\u2014");
const QString kDot = QStringLiteral(" \u00B7 ");
const QString kL = QStringLiteral(" L");
const QString kNoBurns = QStringLiteral("No machine took diesel in this period.");
// Room for a handwritten signature, printed only while the sheet is unsigned.
const QString kSignLine = QString(22, u'_');

DocHeading heading(const QString& text, bool bookmark = true) {
    return DocHeading{.text = text, .level = 2, .bookmark = bookmark};
}

// A missing value is handed on as none, not replaced by a dash here, so the fact itself still
// tells "no value" from a text.
DocFact fact(const QString& label, std::optional<QString> value) {
    return DocFact{.label = label, .value = std::move(value), .band = std::nullopt};
}

DocNote note(const QString& text) { return DocNote{.text = text}; }

// Reads the value's own fields, so callers pass a time already converted with toLocal().
QString clock(const Instant& at) { return at.time().toString(QStringLiteral("HH:mm")); }

QString holderWord(const DieselHolder& h) { return h.tank ? QStringLiteral("Tank") : QStringLiteral("Bowser"); }

QString holderTitle(const DieselHolder& h) { return holderWord(h) + u' ' + h.code() + u' ' + h.name(); }

QString plain(qint64 n) { return QString::number(n); }

// Takes a plain function pointer so that Fmt::loads or Fmt::bcm can be named directly; a missing
// value never reaches the formatter.
QString orDash(const std::optional<double>& value, QString (*format)(double)) {
    return value ? format(*value) : kDash;
}

// Adds the unit only to a real figure. Facts keep the none, while table cells turn it into a dash
// with value_or.
std::optional<QString> litresOrNull(const std::optional<double>& value) {
    if (!value) return std::nullopt;
    return litresText(*value) + kL;
}

// The file date of a sheet: its production date, else the day it was built.
QString fileDate(const DieselSheetReport& r) {
    // The shift date already is a local midnight and is used as it stands. The build time is
    // converted first, or a sheet built shortly after midnight could be filed under the
    // neighbouring day.
    return detail::_isoDate(r.shiftDate ? *r.shiftDate : r.asOf.toLocal());
}

// ---- the summary ----------------------------------------------------------

void byMachine(QList<DocBlock>& blocks, const DieselSummaryReport& r, const std::optional<QByteArray>& chartPng) {
    if (r.burns.isEmpty()) {
        blocks << note(kNoBurns);
        return;
    }
    const QList<BurnBar> bars = diesel_figures::burnBars(r.burns, r.medians);
    // The chart takes the first twelve bars, or all when there are fewer. With fifteen, the note
    // below reads "the 12 highest; 3 more are in the table below".
    const QList<BurnBar> charted = bars.mid(0, 12);
    if (!charted.isEmpty()) {
        // The same bars also go into the chart's own table, so the figures are there whether or
        // not a picture was passed in. The caption explains the dash only when there are medians
        // to draw.
        DocChart chart{.caption = r.medians.isEmpty() ? QStringLiteral("Litres per machine hour")
                                                      : QStringLiteral("Litres per machine hour \u2014 dash = class median"),
                       .bars = charted,
                       .table = DocTable{.header = {QStringLiteral("Fleet"), QStringLiteral("L/h"),
                                                    QStringLiteral("Class median")}},
                       .png = chartPng};
        for (const BurnBar& bar : charted) {
            chart.table.rows << QStringList{bar.label, bar.valueText(), orDash(bar.medianLph, Fmt::loads)};
        }
        blocks << chart;
        if (charted.size() < bars.size()) {
            blocks << note(QStringLiteral("The chart shows the %1 highest; %2 more are in the table below.")
                               .arg(charted.size())
                               .arg(bars.size() - charted.size()));
        }
    }

    // High-burn insights name their machine by fleet number, so the subjects are gathered first
    // and each row below is matched on its fleetNo.
    QSet<QString> highBurn;
    for (const DieselInsight& i : r.checks) {
        if (i.kind == InsightKind::highBurn) highBurn.insert(i.subject);
    }
    DocTable t{.header = {QStringLiteral("Fleet"), QStringLiteral("Reg"), QStringLiteral("Class"),
                          QStringLiteral("Contractor"), QStringLiteral("Fills"), QStringLiteral("Litres"),
                          QStringLiteral("Hours"), QStringLiteral("L/h"), QStringLiteral("Class median")},
               .boldLast = true,
               .widths = QList<double>{1.0, 1.1, 1.0, 1.4, 0.6, 0.9, 0.9, 0.7, 0.9}};
    qint64 fills = 0;
    for (const MachineBurn& b : r.burns) {
        // The index must be taken before the row is appended: at this moment rows.size() is the
        // position the new row will get.
        if (highBurn.contains(b.fleetNo)) t.marks.insert(int(t.rows.size()), DocMark::watch);
        // constEnd() stands both for a machine of unknown class and for a class without a median,
        // so the one test in the last cell covers the two cases.
        const auto median = b.machineClass ? r.medians.constFind(*b.machineClass) : r.medians.constEnd();
        // Cells follow the nine headers in order. A machine whose hours are zero shows them but
        // gets a dash for the rate, which avoids dividing by zero.
        t.rows << QStringList{b.fleetNo,
                              diesel_report_figures::detail::_or(b.registrationNo),
                              diesel_figures::classLabel(b.machineClass),
                              b.contractor,
                              plain(b.fills),
                              litresText(b.litres),
                              b.hours ? Fmt::bcm(*b.hours) + (b.partHours ? QStringLiteral(" part") : QString()) : kDash,
                              b.hours && *b.hours > 0 ? Fmt::loads(b.litres / *b.hours) : kDash,
                              median != r.medians.constEnd() ? Fmt::loads(*median) : kDash};
        fills += b.fills;
    }
    // Hours and rate come from the report and are not derived from the column, because the rate
    // covers only machines with whole hours. With 600 L in 10 whole hours and 400 L in 5 part
    // hours, the row shows 1,000 L and 15 hours but a rate of 60. The row must stay last, as
    // boldLast sets it off.
    t.rows << QStringList{QStringLiteral("Total"),
                          QString(),
                          QString(),
                          plain(r.burns.size()) + QStringLiteral(" machines"),
                          plain(fills),
                          litresText(r.machineLitres()),
                          orDash(r.machineHours(), Fmt::bcm),
                          orDash(r.lph(), Fmt::loads),
                          QString()};
    blocks << t;

    const QList<MachineBurn> noHours = r.noHours();
    if (!noHours.isEmpty()) {
        QStringList fleets;
        for (const MachineBurn& b : noHours) fleets << b.fleetNo;
        // Verb and plural change together: "1 machine has", "3 machines have".
        blocks << note(QString::number(noHours.size()) + QStringLiteral(" machine") +
                       (noHours.size() == 1 ? QStringLiteral(" has") : QStringLiteral("s have")) +
                       QStringLiteral(" litres but no known hours, so no L/h: ") + fleets.join(QStringLiteral(", ")) +
                       u'.');
    }
    // The same condition as the "part" cells above, so the explanation appears exactly when the
    // word stands in the table. The rate is an upper bound because the litres are complete and the
    // hours are not: 500 L over 10 known hours shows 50, but would be 25 if the true figure were
    // 20 hours.
    if (std::any_of(r.burns.begin(), r.burns.end(), [](const MachineBurn& b) { return b.partHours && b.hours; })) {
        blocks << note(QStringLiteral("\"part\" hours: some of the machine's shifts have no known hours, so its L/h is "
                                      "an upper bound and it is left out of the median and the totals' L/h."));
    }
}

void byContractor(QList<DocBlock>& blocks, const DieselSummaryReport& r) {
    if (r.byContractor.isEmpty()) {
        blocks << note(kNoBurns);
        return;
    }
    // The base of every share below and the litres of the total row, so both rest on one figure.
    const double machineLitres = r.machineLitres();
    DocTable t{.header = {QStringLiteral("Contractor"), QStringLiteral("Machines"), QStringLiteral("Litres"),
                          QStringLiteral("Hours"), QStringLiteral("L/h"), QStringLiteral("Share")},
               .boldLast = true,
               .widths = QList<double>{2.0, 1.0, 1.0, 1.0, 0.8, 0.8}};
    for (const GroupBurn& g : r.byContractor) {
        // The rate uses litresWithHours when the group has it, so it can differ from the Litres
        // cell divided by the Hours cell. 1,000 L with 800 of them in litresWithHours over 20
        // hours shows 40.
        t.rows << QStringList{g.label,
                              plain(g.machines),
                              litresText(g.litres),
                              orDash(g.hours, Fmt::bcm),
                              g.hours && *g.hours > 0 ? Fmt::loads(g.litresWithHours.value_or(g.litres) / *g.hours)
                                                      : kDash,
                              Fmt::percent(machineLitres > 0 ? g.litres / machineLitres * 100 : 0)};
    }
    // Machines are counted from the burns, not added up from the groups. The share is a dash when
    // no litres were taken, since 100 percent of nothing would mislead.
    t.rows << QStringList{QStringLiteral("Total"),
                          plain(r.burns.size()),
                          litresText(machineLitres),
                          orDash(r.machineHours(), Fmt::bcm),
                          orDash(r.lph(), Fmt::loads),
                          machineLitres > 0 ? Fmt::percent(100) : kDash};
    blocks << t;
}

void stockNow(QList<DocBlock>& blocks, const DieselSummaryReport& r) {
    if (r.holders.isEmpty()) {
        blocks << note(QStringLiteral("No tanks or bowsers at this pit yet."));
        return;
    }
    DocTable t{.header = {QStringLiteral("Holder"), QStringLiteral("Capacity"), QStringLiteral("Book"),
                          QStringLiteral("Last dip"), QStringLiteral("Dip at"), QStringLiteral("Variance at dip")},
               .widths = QList<double>{2.0, 1.0, 1.0, 1.0, 1.2, 1.1}};
    // A missing book is spelled out as "not dipped", while the other missing figures are dashes.
    // The dip time is converted to local here because _dateTime does not do it.
    for (const HolderLine& line : r.holders) {
        const HolderStock& s = line.stock;
        t.rows << QStringList{line.holder.code() + u' ' + line.holder.name(),
                              litresOrNull(line.holder.capacityL()).value_or(kDash),
                              s.bookL ? litresText(*s.bookL) + kL : QStringLiteral("not dipped"),
                              litresOrNull(s.dipL).value_or(kDash),
                              s.dipAt ? detail::_dateTime(s.dipAt->toLocal()) : kDash,
                              s.varianceL ? varianceWords(*s.varianceL) : kDash};
    }
    blocks << t;
}

// ---- the sheet ------------------------------------------------------------

void fills(QList<DocBlock>& blocks, const DieselSheetReport& r) {
    if (r.rows.isEmpty()) {
        blocks << note(QStringLiteral("No fills on this sheet."));
        return;
    }
    // The extra column appears only when the sheet has a transfer or a delivery. Header, widths
    // and cells must grow together, from twelve to thirteen, or the columns no longer line up.
    const bool counterparts = r.hasTransfers() || r.hasDeliveries();
    DocTable t{.header = {QStringLiteral("Fleet"), QStringLiteral("Reg"), QStringLiteral("Type"), QStringLiteral("Hr/Odo"),
                          QStringLiteral("Company"), QStringLiteral("Work"), QStringLiteral("Time"),
                          QStringLiteral("Pump open"), QStringLiteral("Pump close"), QStringLiteral("Litres"),
                          QStringLiteral("Driver"), QStringLiteral("Coy no")},
               .boldLast = true,
               .widths = QList<double>{1.4, 1.1, 1.0, 0.9, 1.2, 0.8, 0.6, 1.1, 1.1, 0.8, 1.2, 0.8}};
    if (counterparts) {
        t.header << QStringLiteral("To / from");
        t.widths->append(0.9);
    }
    QStringList voided;
    for (const SheetRow& row : r.rows) {
        const int i = int(t.rows.size());
        // The order has to match the header above; nothing ties a cell to its column but its
        // position.
        QStringList cells{row.fleet,     row.reg,   row.classLabel, row.meter,       row.contractor,
                          row.workType,  row.time,  row.meterBefore, row.meterAfter, row.litres,
                          row.driver,    row.driverNo};
        // For an issue, who() would only repeat the fleet number of the first column, so the cell
        // is a dash.
        if (counterparts) cells << (row.kind == DieselMoveKind::issue ? kDash : row.who());
        t.rows << cells;
        // A voided fill keeps its place in the table, struck through by row index, and is named
        // again with its reason in the note under the table.
        if (row.voided) {
            t.struck.insert(i);
            QString part = row.who() + u' ' + row.time;
            if (row.voidReason) part += QStringLiteral(" (") + *row.voidReason + u')';
            voided << part;
        }
        // An empty severity equals neither value, so such a row gets no mark; an info severity
        // leaves the row plain as well.
        if (row.severity == InsightSeverity::check) t.marks.insert(i, DocMark::check);
        else if (row.severity == InsightSeverity::watch) t.marks.insert(i, DocMark::watch);
    }
    QStringList total{QStringLiteral("Total")};
    // The label and eight blanks put the sum in the tenth column, Litres, and the loop after it
    // fills up to the width of the header. Moving or adding a column before Litres means changing
    // this count.
    for (int i = 0; i < 8; ++i) total << QString();
    // Taken from the report, not added up from the cells, which are text already. Deliveries are
    // not part of it.
    total << litresText(r.issuedL + r.transferredL);
    while (total.size() < t.header.size()) total << QString();
    t.rows << total;
    blocks << t;
    if (!voided.isEmpty()) {
        blocks << note(QStringLiteral("Voided and struck through: ") + voided.join(QStringLiteral("; ")) + u'.');
    }
}

DocFacts pumpAndBook(const DieselSheetReport& r) {
    DocFacts out;
    // The two readings are written without a unit; the quantities after them carry "L".
    out.facts << fact(QStringLiteral("Pump start"), detail::_l(r.pumpOpen));
    out.facts << fact(QStringLiteral("Pump end"), detail::_l(r.pumpClose));
    // Stays none unless both pump readings gave a movement, so no gap is remarked on without one.
    std::optional<QString> pumped;
    if (r.pumpMoved) {
        pumped = litresText(*r.pumpMoved) + kL;
        // Follows the half-litre limit of the message text. 500 L pumped against 480 L of fills
        // reads "500 L (20 L not on the sheet)".
        if (const auto gap = r.pumpGap(); gap && std::fabs(*gap) >= 0.5) {
            *pumped += QStringLiteral(" (") + litresText(std::fabs(*gap)) + QStringLiteral(" L ") +
                       (*gap > 0 ? QStringLiteral("not on the sheet") : QStringLiteral("more than the pump moved")) +
                       u')';
        }
    }
    out.facts << fact(QStringLiteral("Pumped"), pumped);
    out.facts << fact(QStringLiteral("Issued"), litresText(r.issuedL) + kL);
    out.facts << fact(QStringLiteral("Transfers out"), litresText(r.transferredL) + kL);
    out.facts << fact(QStringLiteral("Delivered in"), litresText(r.deliveredL) + kL);
    // Without a dip there is nothing to compare, so the present book is shown with its time and
    // the variance is left out. With a dip, the book and the variance are those of that moment.
    if (!r.sheet.dipL) {
        out.facts << fact(QStringLiteral("Dip"), QStringLiteral("Not dipped"));
        out.facts << fact(QStringLiteral("Book now (as of ") + bookAsOf(r.asOf) + u')',
                          r.stock.bookL ? litresText(*r.stock.bookL) + kL : QStringLiteral("Not dipped"));
    } else {
        QString dip = litresText(*r.sheet.dipL) + kL;
        if (r.sheet.dipAt) dip += QStringLiteral(" at ") + clock(r.sheet.dipAt->toLocal());
        out.facts << fact(QStringLiteral("Dip"), dip);
        out.facts << fact(QStringLiteral("Book at dip"), litresOrNull(r.bookAtDip));
        out.facts << fact(QStringLiteral("Variance at dip"),
                          r.dipVariance ? std::optional<QString>(varianceWords(*r.dipVariance)) : std::nullopt);
    }
    return out;
}

// ---- the CSV ----------------------------------------------------------------

// A cell a spreadsheet would run as a formula gets an apostrophe before it.
QString defused(const QString& cell) {
    if (cell.isEmpty()) return cell;
    const QChar c = cell.at(0);
    // Only the first character counts: "=1+1" becomes "'=1+1", while "a=1" stays as it is. This
    // runs before _quote, so that the apostrophe ends up inside the quotes.
    if (c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r') return u'\'' + cell;
    return cell;
}

// Undoes the display form so that a spreadsheet reads a figure: grouping commas go and the
// typographic minus becomes a plain hyphen. "−1,250" turns into "-1250".
QString number(QString cell) {
    cell.remove(u',');
    cell.replace(QChar(0x2212), u'-');
    return cell;
}

}  // namespace

namespace detail {

QString _date(const Instant& at) { return at.date().toString(QStringLiteral("dd/MM/yyyy")); }
// Year first, so file names sort by date. Like _date it reads the value's own fields and converts
// nothing.
QString _isoDate(const Instant& at) { return at.date().toString(QStringLiteral("yyyy-MM-dd")); }
QString _dateTime(const Instant& at) { return _date(at) + u' ' + clock(at); }

std::optional<QString> _blankToNull(const std::optional<QString>& text) {
    return diesel_report_figures::detail::_clean(text);
}

std::optional<QString> _l(const std::optional<double>& value) {
    if (!value) return std::nullopt;
    return litresText(*value);
}

// A blank provenance adds nothing, so the footer does not end in a dangling dot.
QString _footer(const Instant& at, const QString& provenance) {
    QString out = QStringLiteral("Produced ") + _dateTime(at.toLocal());
    const QString p = provenance.trimmed();
    if (!p.isEmpty()) out += kDot + p;
    return out;
}

// The unit picks the number format. The signed form is reached only for units other than "h" and
// "L/h", and it shows whole numbers with the direction of the change.
QString _figure(const std::optional<double>& value, const QString& unit, bool signedValue) {
    if (!value) return kDash;
    QString number;
    if (unit == QLatin1String("h")) number = Fmt::bcm(*value);
    else if (unit == QLatin1String("L/h")) number = Fmt::loads(*value);
    else if (signedValue) number = Fmt::signedChange(*value, 0);
    else number = litresText(*value);
    return number + u' ' + unit;
}

// Every insight gets a row in the order given. Info rows read "NOTE" and have no mark; the other
// two get a word and a mark of the same level, so the level does not depend on colour alone.
DocTable _checksTable(const QList<DieselInsight>& insights) {
    DocTable t{.header = {QStringLiteral("Check"), QStringLiteral("Subject"), QStringLiteral("Figure"),
                          QStringLiteral("Expected"), QStringLiteral("Note")},
               .boldLast = false,
               .widths = QList<double>{0.8, 0.8, 0.9, 0.9, 4.0}};
    for (const DieselInsight& i : insights) {
        const int row = int(t.rows.size());
        QString word = QStringLiteral("NOTE");
        if (i.severity == InsightSeverity::check) {
            word = QStringLiteral("CHECK");
            t.marks.insert(row, DocMark::check);
        } else if (i.severity == InsightSeverity::watch) {
            word = QStringLiteral("WATCH");
            t.marks.insert(row, DocMark::watch);
        }
        // Only the value of a dip variance is written signed, because there the sign tells over
        // from short. The expected figure beside it never is.
        t.rows << QStringList{word, i.subject, _figure(i.value, i.unit, i.kind == InsightKind::dipVariance),
                              _figure(i.reference, i.unit), i.text};
    }
    return t;
}

// Missing parts are left out together with their separator. shiftWord keeps the first word only,
// so "Night B" appears here as "Night"; the full label stands in the facts of the document.
QString _sheetSubtitle(const DieselSheetReport& r) {
    QStringList parts;
    if (r.shiftDate) parts << _date(*r.shiftDate);
    parts << r.shiftWord() << holderTitle(r.holder);
    if (r.sheet.requisitionNo) parts << QStringLiteral("Req ") + QString::number(*r.sheet.requisitionNo);
    if (const auto book = _blankToNull(r.sheet.refNo)) parts << QStringLiteral("Book ") + *book;
    return parts.join(kDot);
}

// Cells without a quote, comma or line break pass unchanged. Inner quotes are doubled before the
// outer pair is added, otherwise the outer pair would be doubled too: 3" hose becomes "3"" hose".
QString _quote(const QString& cell) {
    if (!cell.contains(u'"') && !cell.contains(u',') && !cell.contains(u'\r') && !cell.contains(u'\n')) return cell;
    QString inner = cell;
    inner.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

// The code is cleaned for use in a file name first and its blanks replaced after that, so the name
// has no spaces from it. Holder T1 on a night shift gives diesel_T1_, the date and _night.csv.
QString _csvName(const DieselSheetReport& r) {
    QString code = report_document::safeFileName(r.holder.code());
    code.replace(u' ', u'_');
    return QStringLiteral("diesel_") + code + u'_' + fileDate(r) + u'_' + r.shiftWord().toLower() +
           QStringLiteral(".csv");
}

}  // namespace detail

using namespace detail;

ReportDocument dieselSummaryDocument(const DieselSummaryReport& r, const std::optional<QByteArray>& chartPng,
                                     const QString& provenance) {
    ReportDocument doc;
    doc.landscape = false;
    doc.title = r.siteCode + QStringLiteral(" \u2014 Diesel Summary");
    doc.subtitle = r.periodLabel;
    doc.head = r.siteCode + QStringLiteral(" \u2014 Diesel Summary") + kDot + r.periodLabel;
    doc.keywords = QStringLiteral("diesel, ") + r.siteCode + QStringLiteral(", summary");
    doc.footer = _footer(r.asOf, provenance);
    QString name = r.siteCode + QStringLiteral(" diesel summary ") + _isoDate(r.from);
    // The end of the period is not included, so a day is taken off to name the last day covered. A
    // period from the 1st to the 4th is named "1st to 3rd"; for a single day both dates are equal
    // and the second is left out.
    const QString last = _isoDate(r.to.addSecs(-24 * 3600));
    if (last != _isoDate(r.from)) name += QStringLiteral(" to ") + last;
    doc.baseName = report_document::safeFileName(name);

    QList<DocBlock>& b = doc.blocks;
    // Joined by a blank and without markers, the narrative's lines form one plain paragraph at the
    // top of the page.
    b << note(diesel_report_text::dieselNarrative(r, QStringLiteral(" "), false));
    const DieselTotals& t = r.totals;
    const auto lph = r.lph();
    b << DocFacts{.facts = {fact(QStringLiteral("Issued"), litresText(t.issuedL) + kL),
                            fact(QStringLiteral("Machines"), plain(t.machines)),
                            fact(QStringLiteral("Delivered"), litresText(t.deliveredL) + kL),
                            fact(QStringLiteral("Transfers"), litresText(t.transferredL) + kL),
                            fact(QStringLiteral("Fills"), plain(t.issues)),
                            fact(QStringLiteral("Litres / machine hour"),
                                 lph ? std::optional<QString>(Fmt::loads(*lph) + QStringLiteral(" L/h"))
                                     : std::nullopt)}};
    // Each heading is followed by a section that adds at least a note, so no heading stands alone.
    b << heading(QStringLiteral("By machine"));
    byMachine(b, r, chartPng);
    b << heading(QStringLiteral("By contractor"));
    byContractor(b, r);
    b << heading(QStringLiteral("Stock now"));
    b << note(QStringLiteral("Now, from each holder's last dip \u2014 whatever the period."));
    stockNow(b, r);
    b << heading(QStringLiteral("Checks"));
    if (r.checks.isEmpty()) b << note(QStringLiteral("No checks in this period."));
    else b << _checksTable(r.checks);
    return doc;
}

ReportDocument dieselSheetDocument(const DieselSheetReport& r, const QString& provenance) {
    const QString code = r.holder.code();
    const QString subtitle = _sheetSubtitle(r);
    const auto book = _blankToNull(r.sheet.refNo);

    ReportDocument doc;
    doc.landscape = true;
    doc.title = r.siteCode + QStringLiteral(" \u2014 Contractor Shift Diesel Issues");
    doc.subtitle = subtitle;
    doc.head = doc.title + kDot + subtitle;
    // The signing time controls this stamp, the "Signed by" fact and the signature lines at the
    // end; the three must keep using the same test.
    if (!r.sheet.signedAt) doc.stamp = QStringLiteral("UNSIGNED");
    QStringList keywords{QStringLiteral("diesel"), r.siteCode, code};
    if (r.sheet.requisitionNo) keywords << QStringLiteral("req ") + QString::number(*r.sheet.requisitionNo);
    if (book) keywords << QStringLiteral("book ") + *book;
    doc.keywords = keywords.join(QStringLiteral(", "));
    doc.footer = _footer(r.asOf, provenance);
    // The base name uses the same date and shift word as the CSV name, so the document and its
    // attachment can be matched.
    doc.baseName = report_document::safeFileName(r.siteCode + QStringLiteral(" diesel ") + code + u' ' + fileDate(r) +
                                                 u' ' + r.shiftWord());
    QString description = QStringLiteral("Diesel movements, ") + code;
    if (r.sheet.requisitionNo) description += QStringLiteral(", requisition ") + QString::number(*r.sheet.requisitionNo);
    // The CSV is built from the same report as the pages, so the attachment and the printed table
    // hold the same rows.
    doc.attachments << DocAttachment{.name = _csvName(r),
                                     .bytes = dieselCsv(r).toUtf8(),
                                     .mime = QStringLiteral("text/csv"),
                                     .description = description};

    QList<DocBlock>& b = doc.blocks;
    QStringList shift;
    if (r.shiftDate) shift << _date(*r.shiftDate);
    shift << r.shiftLabel;
    QString signedBy = QStringLiteral("Not signed");
    // A signed sheet whose signer has no known name still shows the time, after a dash.
    if (r.sheet.signedAt) signedBy = r.signedBy.value_or(kDash) + kDot + _dateTime(r.sheet.signedAt->toLocal());
    b << DocFacts{.facts = {fact(QStringLiteral("Holder"), holderTitle(r.holder)),
                            fact(QStringLiteral("Requisition"),
                                 r.sheet.requisitionNo ? std::optional<QString>(QString::number(*r.sheet.requisitionNo))
                                                       : std::nullopt),
                            fact(QStringLiteral("Book no."), book),
                            fact(QStringLiteral("Shift"), shift.join(kDot)),
                            fact(QStringLiteral("Issued by"), r.capturedBy),
                            fact(QStringLiteral("Signed by"), signedBy)}};
    fills(b, r);
    b << pumpAndBook(r);
    // The only heading of this document, and it is kept out of the bookmarks.
    b << heading(QStringLiteral("Checks"), false);
    if (r.checks.isEmpty()) b << note(QStringLiteral("No checks on this sheet."));
    else b << _checksTable(r.checks);
    if (!r.sheet.signedAt) {
        b << DocFacts{.facts = {fact(QStringLiteral("Issuer signature"), kSignLine),
                                fact(QStringLiteral("Site manager signature"), kSignLine)}};
    }
    return doc;
}

// Writes one line per row, voided ones included, with sixteen columns: two before the middle
// block, twelve in it and two after. A new column has to be added to the header and at the same
// place in the row.
QString dieselCsv(const DieselSheetReport& r) {
    static const QString header = QStringLiteral(
        "Time,Kind,Fleet,Reg,Type,Hr/Odo,Company,Work,Pump open,Pump close,Litres,Driver,Coy no,To,Voided,Void reason\r\n");
    QString out = header;
    // An estimate of 120 characters a row that only saves reallocations; longer rows still fit.
    out.reserve(header.size() + r.rows.size() * 120);
    for (const SheetRow& row : r.rows) {
        // Columns 3 to 14 ("—" stands for empty), the number ones flagged.
        const std::pair<QString, bool> middle[] = {
            {row.fleet, false},      {row.reg, false},         {row.classLabel, false},
            {row.meter, true},       {row.contractor, false},  {row.workType, false},
            {row.meterBefore, true}, {row.meterAfter, true},   {row.litres, true},
            {row.driver, false},     {row.driverNo, false},    {row.counterparty.value_or(QString()), false},
        };
        out += _quote(defused(row.time));
        out += u',';
        out += _quote(defused(enumName(row.kind)));
        for (const auto& [text, isNumber] : middle) {
            // The dash is a display sign for "none" and would count as text in a spreadsheet, so
            // it becomes an empty cell before anything else is done to it.
            const QString cell = text == kDash ? QString() : text;
            out += u',';
            out += _quote(isNumber ? number(cell) : defused(cell));
        }
        out += u',';
        // Voided rows keep their litres, so anyone adding up the Litres column has to filter on
        // this one.
        out += row.voided ? QStringLiteral("yes") : QStringLiteral("no");
        out += u',';
        out += _quote(defused(row.voidReason.value_or(QString())));
        // The last row ends in a line break too, the same as the header, so an empty sheet yields
        // the header line alone.
        out += QStringLiteral("\r\n");
    }
    return out;
}

}  // namespace qrd::diesel_report_document
