#pragma once
// The report document: what an exported report says, before any writer
// decides how it looks. A titled document with an ordered list of body
// blocks (headings, facts, tables, bullets, notes, plots, charts) and files
// to carry along. Builders fill one in a single pass; the PDF, DOCX and PNG
// writers read it and never change it. Plain immutable values compared
// field by field.
//
// Also the file names of exports (safeFileName, exportBaseName) and the
// hourly report's document. Pure functions; every date and clock time is
// read from the instant's own fields, without a zone conversion.
#include <optional>
#include <variant>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include "app/core/instant.h"
#include "app/core/diesel_figures.h"
#include "app/modules/reports/hourly_report_figures.h"
#include "app/modules/reports/hourly_report_text.h"

namespace qrd {

// How a plot is drawn: columns per hour with an optional plan line, each
// category's actual against its plan, one bar per category, the parts of a
// whole.
enum class DocPlotKind { hourly, compare, bars, share };
// A table row that needs attention: "CHECK" (red) or "WATCH" (amber).
enum class DocMark { check, watch };

template <>
struct EnumTraits<DocPlotKind> {
    static constexpr std::string_view typeName = "DocPlotKind";
    static constexpr std::string_view list = "hourly, compare, bars, share";
};
template <>
struct EnumTraits<DocMark> {
    static constexpr std::string_view typeName = "DocMark";
    static constexpr std::string_view list = "check, watch";
};

// One label and value pair; a missing value shows as "—", a band beside the
// value as "ON PLAN", "WITHIN 10%" or "BEHIND".
struct DocFact {
    QString label{};
    std::optional<QString> value{};
    std::optional<PlanBand> band{};

    bool operator==(const DocFact&) const = default;
};

// One bullet: an optional short lead word, the text, an optional muted
// detail after it.
struct DocBullet {
    std::optional<QString> lead{};
    QString text{};
    std::optional<QString> detail{};

    bool operator==(const DocBullet&) const = default;
};

// One named series of a plot, one value per category; none leaves a gap.
struct DocPlotSeries {
    QString name{};
    QList<std::optional<double>> values{};

    bool operator==(const DocPlotSeries&) const = default;
};

// A file carried inside the PDF.
struct DocAttachment {
    QString name{};
    QByteArray bytes{};
    QString mime{};
    QString description{};

    bool operator==(const DocAttachment&) const = default;
};

// Level 2 a section heading, 3 a sub-heading; below 3 counts as major, 3 or
// more as minor. A bookmarked heading is also an entry of the PDF outline.
struct DocHeading {
    QString text{};
    int level = 2;
    bool bookmark = false;

    bool operator==(const DocHeading&) const = default;
};

struct DocFacts {
    QList<DocFact> facts{};

    bool operator==(const DocFacts&) const = default;
};

// Every row has as many cells as the header. Row indexes count the body
// rows from 0. `widths` are relative column weights; without them a writer
// uses its own. A struck row is a voided line that stays on record; a
// marked row carries the mark's word ahead of its first cell.
struct DocTable {
    QStringList header{};
    QList<QStringList> rows{};
    bool boldLast = false;
    std::optional<QList<double>> widths{};
    QSet<int> struck{};
    QMap<int, DocMark> marks{};

    bool operator==(const DocTable&) const = default;
};

// An empty list is shown as "None".
struct DocBullets {
    QList<DocBullet> items{};

    bool operator==(const DocBullets&) const = default;
};

// A short paragraph in the small muted caption style.
struct DocNote {
    QString text{};

    bool operator==(const DocNote&) const = default;
};

// A plot drawn from data, with the same data as a table for the writers that
// print it instead, and the plot as a PNG once captured from the screen.
struct DocPlot {
    QString caption{};
    DocPlotKind kind = DocPlotKind::hourly;
    QStringList categories{};
    QList<DocPlotSeries> series{};
    std::optional<QList<std::optional<PlanBand>>> bands{};  // one per category when present
    QString unit{};
    DocTable table{};
    std::optional<QByteArray> png{};

    // A copy of this plot carrying the picture.
    DocPlot withPng(const QByteArray& picture) const;

    bool operator==(const DocPlot&) const = default;
};

// The diesel burn chart: at most 12 bars, the same data as a table, and
// the chart as a picture once captured.
struct DocChart {
    QString caption{};
    QList<BurnBar> bars{};
    DocTable table{};
    std::optional<QByteArray> png{};

    bool operator==(const DocChart&) const = default;
};

// The closed family of body blocks: a writer that leaves a kind out does
// not compile (std::visit over every alternative).
using DocBlock = std::variant<DocHeading, DocFacts, DocTable, DocBullets, DocNote, DocPlot, DocChart>;

struct ReportDocument {
    bool landscape = false;             // A4 landscape pages
    std::optional<QString> head{};      // running head of the PDF's later pages; blank ignored
    std::optional<QString> stamp{};     // "IN PROGRESS", "PROVISIONAL"...; blank ignored
    QList<DocAttachment> attachments{};  // carried inside the PDF
    std::optional<QString> keywords{};  // the PDF's keywords
    QString title{};
    QString subtitle{};
    QList<DocBlock> blocks{};
    QString footer{};    // "Produced <date> <hh:mm>" and the provenance line
    QString baseName{};  // the file name without extension, through safeFileName

    bool operator==(const ReportDocument&) const = default;
};

namespace report_document {

// A text that serves as a file name on Windows, macOS and Linux: each of
// \ / : * ? " < > | and the control characters U+0000..U+001F becomes a
// space, each run of Unicode white space one space, and the ends are
// trimmed. Everything else stays; the result may be empty.
QString safeFileName(const QString& text);

// "<site> hourly <yyyy-MM-dd> <HH>h<mm>" of the report's date and hour,
// through safeFileName.
QString exportBaseName(const HourlyReport& report);

// The hourly report as a document: the heading facts, one part per digger,
// the totals and the shift's stops. `markers` puts plan bands on the facts;
// `provenance` closes the footer when it is not blank.
ReportDocument hourlyReportDocument(const HourlyReport& report, bool markers, const QString& provenance);

// The formats of the hourly document, reachable for tests.
namespace detail {

QString _hm(const Instant& at);                 // 07:05, of the instant as held
QString _date(const Instant& at);               // 03/03/2026
QString _num(std::optional<double> value);      // whole number, halves away from zero; "—" for none
QString _count(std::optional<qint64> value);    // the number; "—" for none
std::optional<QString> _loadTime(const std::optional<LoadTime>& load);  // "07:05", "07:00 (hour only)"

}  // namespace detail

}  // namespace report_document

}  // namespace qrd
