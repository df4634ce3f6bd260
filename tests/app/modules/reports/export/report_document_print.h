/*
 * Turns a ReportDocument into text from the top down: documentText writes the document's own
 * fields, then calls blockText for each block in order, and the blocks that hold a table pass it
 * to tableText. The PrintTo overloads sit in namespace qrd beside the document types, where gtest
 * finds them by argument-dependent lookup. EXPECT_SAME_DOCUMENT compares the texts first, for a
 * readable diff, and then the values themselves. The second step is needed because the text gives
 * only sizes or counts for pictures, plot series, chart bars and attachments.
 */
#pragma once
// A report document as readable text, one line a block, so that a failed
// comparison of two documents shows where they part (gtest prints a diff of
// the two texts), and PrintTo for the document and its blocks.
#include <algorithm>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "app/modules/reports/export/report_document.h"

namespace qrd {

namespace doc_print {

// A present value is quoted, so an empty string prints as "" and cannot be mistaken for an absent
// one, which prints as none.
inline QString opt(const std::optional<QString>& text) { return text ? u'"' + *text + u'"' : QStringLiteral("none"); }

// behindPlan leaves the switch for the final return, so each path returns a value. With no default
// case, a compiler that checks switches can point out a band added later.
inline QString bandName(const std::optional<PlanBand>& band) {
    if (!band) return QStringLiteral("none");
    switch (*band) {
    case PlanBand::onPlan: return QStringLiteral("onPlan");
    case PlanBand::nearPlan: return QStringLiteral("nearPlan");
    case PlanBand::behindPlan: break;
    }
    return QStringLiteral("behindPlan");
}

inline QString tableText(const DocTable& t) {
    QStringList rows;
    for (const QStringList& r : t.rows) rows << u'[' + r.join(u'|') + u']';
    QStringList widths;
    if (t.widths) {
        // QString::number keeps six significant digits, so widths that differ beyond that print
        // alike and only the comparison of values tells them apart.
        for (double w : *t.widths) widths << QString::number(w);
    }
    // Sorted so that two tables with the same struck rows print the same text, whatever order the
    // container yields them in.
    QList<int> struck(t.struck.begin(), t.struck.end());
    std::sort(struck.begin(), struck.end());
    QStringList struckText, marks;
    for (int i : struck) struckText << QString::number(i);
    for (auto it = t.marks.begin(); it != t.marks.end(); ++it) {
        // Each mark prints as its row key and kind, such as "2:check"; a mark other than check
        // prints as watch.
        marks << QString::number(it.key()) + (it.value() == DocMark::check ? QStringLiteral(":check") : QStringLiteral(":watch"));
    }
    // The arg call with several strings fills all the places in one pass, so a cell that itself
    // contains "%2" is printed as it is and not filled in.
    return QStringLiteral("header [%1] rows %2 boldLast %3 widths %4 struck {%5} marks {%6}")
        .arg(t.header.join(u'|'), rows.join(u' '), t.boldLast ? QStringLiteral("yes") : QStringLiteral("no"),
             t.widths ? u'[' + widths.join(u',') + u']' : QStringLiteral("none"), struckText.join(u','), marks.join(u','));
}

// The visitor has one overload for each kind of block. A new kind added to DocBlock needs its own
// overload here, or std::visit will not compile.
inline QString blockText(const DocBlock& block) {
    struct Visitor {
        QString operator()(const DocHeading& h) const {
            return QStringLiteral("Heading \"%1\" level %2%3").arg(h.text).arg(h.level).arg(h.bookmark ? QStringLiteral(" bookmark") : QString());
        }
        QString operator()(const DocFacts& f) const {
            QStringList facts;
            for (const DocFact& fact : f.facts) {
                // Each fact starts a new indented line, so a diff points at the one fact that
                // changed and not at the whole block.
                facts << QStringLiteral("\n    \"%1\" = %2 band %3").arg(fact.label, opt(fact.value), bandName(fact.band));
            }
            return QStringLiteral("Facts") + facts.join(QString());
        }
        QString operator()(const DocTable& t) const { return QStringLiteral("Table ") + tableText(t); }
        QString operator()(const DocBullets& b) const {
            QStringList items;
            for (const DocBullet& item : b.items) {
                items << QStringLiteral("\n    lead %1 text \"%2\" detail %3").arg(opt(item.lead), item.text, opt(item.detail));
            }
            return QStringLiteral("Bullets (%1)").arg(b.items.size()) + items.join(QString());
        }
        QString operator()(const DocNote& n) const { return QStringLiteral("Note \"%1\"").arg(n.text); }
        QString operator()(const DocPlot& p) const {
            // The kind prints as its enum number, and the series, bands and picture only as counts
            // or a byte size. Two plots with one different point in a series therefore give the
            // same text, and the comparison of values has to catch it.
            return QStringLiteral("Plot \"%1\" kind %2 categories [%3] series %4 bands %5 unit \"%6\" png %7 table %8")
                .arg(p.caption)
                .arg(int(p.kind))
                .arg(p.categories.join(u'|'))
                .arg(p.series.size())
                .arg(p.bands ? QString::number(p.bands->size()) : QStringLiteral("none"), p.unit,
                     p.png ? QString::number(p.png->size()) + QStringLiteral(" bytes") : QStringLiteral("none"),
                     tableText(p.table));
        }
        QString operator()(const DocChart& c) const {
            // Bars are only counted here, so a changed bar shows in the text only if the chart's
            // table changes with it.
            return QStringLiteral("Chart \"%1\" bars %2 png %3 table %4")
                .arg(c.caption)
                .arg(c.bars.size())
                .arg(c.png ? QString::number(c.png->size()) + QStringLiteral(" bytes") : QStringLiteral("none"), tableText(c.table));
        }
    };
    return std::visit(Visitor{}, block);
}

inline QString documentText(const ReportDocument& d) {
    QStringList lines;
    // Title, subtitle, footer and base name each get a line; the layout flag and the optional
    // fields share the next, where an unset stamp reads "stamp none".
    lines << QStringLiteral("title \"%1\"").arg(d.title) << QStringLiteral("subtitle \"%1\"").arg(d.subtitle)
          << QStringLiteral("footer \"%1\"").arg(d.footer) << QStringLiteral("baseName \"%1\"").arg(d.baseName)
          << QStringLiteral("landscape %1 head %2 stamp %3 keywords %4 attachments %5")
                 .arg(d.landscape ? QStringLiteral("yes") : QStringLiteral("no"), opt(d.head), opt(d.stamp), opt(d.keywords))
                 .arg(d.attachments.size());
    for (const DocBlock& b : d.blocks) lines << blockText(b);
    return lines.join(u'\n');
}

}  // namespace doc_print

inline void PrintTo(const ReportDocument& d, std::ostream* os) { *os << doc_print::documentText(d).toStdString(); }
inline void PrintTo(const DocBlock& b, std::ostream* os) { *os << doc_print::blockText(b).toStdString(); }
// The single block types are converted to a temporary DocBlock for blockText, so a block prints
// the same alone as inside a document.
inline void PrintTo(const DocFacts& b, std::ostream* os) { *os << doc_print::blockText(b).toStdString(); }
inline void PrintTo(const DocBullets& b, std::ostream* os) { *os << doc_print::blockText(b).toStdString(); }
inline void PrintTo(const DocPlot& b, std::ostream* os) { *os << doc_print::blockText(b).toStdString(); }

// Two documents are the same value; on a difference the texts show where.
#define EXPECT_SAME_DOCUMENT(actual, expected)                                                      \
    do {                                                                                            \
        const ::qrd::ReportDocument& a_ = (actual);                                                 \
        const ::qrd::ReportDocument& e_ = (expected);                                               \
        EXPECT_EQ(::qrd::doc_print::documentText(a_).toStdString(),                                 \
                  ::qrd::doc_print::documentText(e_).toStdString());                                \
        EXPECT_TRUE(a_ == e_) << "the documents differ in a field the text does not show";         \
    } while (false)

}  // namespace qrd
