/*
 * Turns a report document into positioned texts, fills and reserved rectangles, paints them as a
 * widget, and captures such widgets as PNG bytes. A builder walks down the page once and produces
 * a layout for one width. The sheet widget caches that layout, moves its plot, chart and stamp
 * children onto the reserved rectangles, and paints the rest itself. For capture, a widget sits
 * inside a boundary whose object name is the lookup key, under a holder of zero size that still
 * gives it its full width and height. Capture finds the boundary by key, settles its layouts,
 * measures it and then renders it, and that order matters because the image takes its size from
 * the settled widget.
 */
#include "app/modules/reports/export/report_image.h"

#include <QApplication>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QGraphicsLayout>
#include <QImage>
#include <QImageWriter>
#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

#include "app/components/cards/diesel_burn_chart.h"
#include "app/modules/reports/views/report_plot.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace report_image {

namespace {

// Joins several lambdas into one callable so that std::visit picks the one matching the block type
// held. A block type with no lambda of its own stops the build instead of being skipped at run
// time.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

const QString kDash = QStringLiteral("\u2014");

// The sheet's margins and the widths its rows keep.
constexpr double kSideMargin = 30;
// Also used below the footer, so the sheet's top and bottom margins are equal.
constexpr double kTopMargin = 26;
constexpr double kFactLabelWidth = 150;
constexpr double kBandValueWidth = 80;
constexpr double kBulletRowMax = 620;
constexpr double kLeadWidth = 110;
constexpr double kGlyphWidth = 16;
constexpr double kDetailWidth = 210;
constexpr double kPackedTableMax = 380;
// Clear space between the stamp's text and its border, on each side. With the border, the box is 2
// * (8 + 1.6) = 19.2 wider and 2 * (3 + 1.6) = 9.2 taller than the text.
constexpr double kStampPadX = 8;
constexpr double kStampPadY = 3;
constexpr double kStampBorder = 1.6;

TextStyle bold(TextStyle style, const QColor& colour) {
    style.weight = 700;
    style.color = colour;
    return style;
}

QString bandWord(PlanBand band) {
    switch (band) {
        case PlanBand::onPlan: return QStringLiteral("ON PLAN");
        case PlanBand::nearPlan: return QStringLiteral("WITHIN 10%");
        case PlanBand::behindPlan: return QStringLiteral("BEHIND");
    }
    // Reached by a value that none of the cases names; the band cell then holds an empty text.
    return {};
}

QColor bandColour(PlanBand band) {
    switch (band) {
        case PlanBand::onPlan: return paper::green;
        case PlanBand::nearPlan: return paper::amber;
        case PlanBand::behindPlan: return paper::accent;
    }
    return paper::ink;
}

QString markWord(DocMark mark) { return mark == DocMark::check ? QStringLiteral("CHECK") : QStringLiteral("WATCH"); }
QColor markColour(DocMark mark) { return mark == DocMark::check ? paper::accent : paper::amber; }
QColor markGround(DocMark mark) { return mark == DocMark::check ? paper::checkRow : paper::watchRow; }

// The runs laid out as plain text in lines of `width`, each line 1.35 times
// the largest size, its glyphs in the middle of it; the layout and its height.
std::pair<std::shared_ptr<QTextLayout>, double> linesOf(const QList<SheetRun>& runs, double width, QPaintDevice* device) {
    QString all;
    QList<QTextLayout::FormatRange> formats;
    double lineHeight = 0;
    for (const SheetRun& run : runs) {
        QTextLayout::FormatRange range;
        // Each format range is an offset into the joined text, so it must be taken before the run
        // is appended. Joining the runs lets them wrap together as one paragraph.
        range.start = int(all.size());
        range.length = int(run.text.size());
        range.format.setFont(run.style.font(), QTextCharFormat::FontPropertiesAll);
        range.format.setForeground(run.style.color.value_or(paper::ink));
        formats << range;
        all += run.text;
        // The tallest run sets the pitch of every line, including lines that hold smaller runs
        // alone, so the spacing stays even.
        lineHeight = std::max(lineHeight, run.style.lineHeight);
    }
    // The device supplies the resolution at which the fonts are measured, so widths here agree
    // with what is later painted on it.
    auto layout = std::make_shared<QTextLayout>(all, runs.isEmpty() ? QFont() : runs.first().style.font(), device);
    QTextOption option;
    // A box of no width (a cell the others left no room) keeps its text on
    // one line rather than a line a character.
    option.setWrapMode(width >= 1 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    layout->setTextOption(option);
    layout->setFormats(formats);
    // Keeps the shaped glyphs after endLayout, because the same layout is drawn again on each
    // repaint.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    double y = 0;
    int lines = 0;
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) break;
        // A box narrower than 1 gets a very wide line instead, matching the no-wrap mode chosen
        // above.
        line.setLineWidth(width >= 1 ? width : 1e6);
        // Half of the spare height goes above the glyphs. With a pitch of 16.2 and a natural
        // height of 15, the line starts 0.6 lower; a font taller than the pitch gives a negative
        // shift and the pitch still holds.
        line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
        y += lineHeight;
        ++lines;
    }
    layout->endLayout();
    // The height counts pitches, not glyph heights. If no line was made, one pitch is returned, so
    // an empty text still holds its row open.
    return {layout, lines == 0 ? lineHeight : y};
}

// The widest line of a laid-out text.
double naturalWidth(const QTextLayout& layout) {
    // The width the words really take, which can be less than the width they were wrapped at. The
    // title uses it to shrink the stamp's box around its text.
    double w = 0;
    for (int i = 0; i < layout.lineCount(); ++i) w = std::max(w, layout.lineAt(i).naturalTextWidth());
    return w;
}

// Lays out from top to bottom with one cursor, y_, which each block method moves past what it
// placed. Call title first, then block in document order, then footer, which sets the final
// height. Items carry the index of their block, or -1 for the title, subtitle, stamp and footer.
class Builder {
public:
    // The inner width stops at zero when the sheet is narrower than its two margins of 30, so
    // later widths start from a value that is not negative.
    Builder(double width, QPaintDevice* device)
        : device_(device), left_(kSideMargin), inner_(std::max(0.0, width - 2 * kSideMargin)) {
        out.width = width;
    }

    SheetLayout out;

    // A text placed at (x, y) in a box `width` wide; its height.
    double text(SheetRole role, int block, double x, double y, double width, QList<SheetRun> runs, bool struck = false) {
        // Measures and records the text but leaves y_ alone. Callers placing several texts side by
        // side take the largest returned height and move the cursor once. The runs must be laid
        // out before they are moved into the record.
        auto [layout, height] = linesOf(runs, width, device_);
        out.texts << SheetText{role, block, QRectF(x, y, std::max(0.0, width), height), std::move(runs), struck, layout};
        return height;
    }
    double text(SheetRole role, int block, double x, double y, double width, const QString& text, const TextStyle& style) {
        return this->text(role, block, x, y, width, QList<SheetRun>{SheetRun{text, style}});
    }
    void fill(const QRectF& rect, const QColor& colour, int block) { out.fills << SheetFill{rect, colour, block}; }

    void title(const ReportDocument& doc) {
        const auto& st = styles();
        // A blank stamp counts as none. The sheet's constructor makes the same trimmed test, so
        // the stamp widget and its reserved rectangle exist together or not at all.
        const QString stamp = doc.stamp.value_or(QString()).trimmed();
        if (stamp.isEmpty()) {
            y_ += text(SheetRole::title, -1, left_, y_, inner_, doc.title, st.title);
        } else {
            // The stamp first, for its width; the title wraps within what it leaves.
            auto [stampLines, stampTextHeight] = linesOf({SheetRun{stamp, st.stampText}}, inner_, device_);
            const double stampWidth = std::ceil(naturalWidth(*stampLines)) + 2 * (kStampPadX + kStampBorder);
            const double stampHeight = stampTextHeight + 2 * (kStampPadY + kStampBorder);
            // The gap between title and stamp is 14. With 840 inside the margins and stamp text
            // 60.3 wide, the box is 61 + 19.2 = 80.2 and the title wraps at 840 - 14 - 80.2 =
            // 745.8.
            const double titleWidth = std::max(0.0, inner_ - 14 - stampWidth);
            const double titleHeight = text(SheetRole::title, -1, left_, y_, titleWidth, doc.title, st.title);
            const QRectF box(left_ + inner_ - stampWidth, y_, stampWidth, stampHeight);
            // Reuses the layout made for measuring. It was wrapped at the full inner width, but
            // its lines are left-aligned and no wider than this box, so they need no second pass.
            out.texts << SheetText{SheetRole::stamp, -1,
                                   QRectF(box.left() + kStampPadX + kStampBorder, box.top() + kStampPadY + kStampBorder,
                                          box.width() - 2 * (kStampPadX + kStampBorder), stampTextHeight),
                                   {SheetRun{stamp, st.stampText}}, false, stampLines};
            // Records the outer box, border included, for the widget that draws the frame; the
            // text's own rectangle lies inside it.
            out.places << SheetPlace{SheetPlace::stamp, -1, box};
            // The taller of the two decides where the subtitle starts, so a title of several lines
            // and a large stamp both clear it.
            y_ += std::max(titleHeight, stampHeight);
        }
        y_ += 2;
        y_ += text(SheetRole::subtitle, -1, left_, y_, inner_, doc.subtitle, st.subtitle);
        y_ += 18;
    }

    // The index is the block's position in the document. It travels with each item and is how the
    // sheet later matches a reserved rectangle to its widget.
    void block(int i, const DocBlock& b) {
        std::visit(Overloaded{[&](const DocHeading& h) { heading(i, h); }, [&](const DocFacts& f) { facts(i, f); },
                              [&](const DocTable& t) { table(i, t); }, [&](const DocBullets& l) { bullets(i, l); },
                              [&](const DocNote& n) { note(i, n); }, [&](const DocPlot& p) { plot(i, p); },
                              [&](const DocChart& c) { chart(i, c); }},
                   b);
    }

    // Must come last: this is where the sheet's height is fixed, from the cursor plus the bottom
    // margin. Anything placed afterwards would lie outside that height.
    void footer(const ReportDocument& doc) {
        y_ += 18;
        fill(QRectF(left_, y_, inner_, 1), paper::rule, -1);
        y_ += 1 + 8;
        y_ += text(SheetRole::footer, -1, left_, y_, inner_, doc.footer, styles().note);
        out.height = y_ + kTopMargin;
    }

private:
    void heading(int i, const DocHeading& h) {
        // Levels below 3 are full headings; level 3 and deeper become small upper-case labels with
        // tighter spacing around them.
        const bool major = h.level < 3;
        y_ += major ? 20 : 12;
        y_ += major ? text(SheetRole::heading, i, left_, y_, inner_, h.text, styles().heading)
                    : text(SheetRole::label, i, left_, y_, inner_, h.text.toUpper(), styles().label);
        y_ += major ? 8 : 5;
    }

    void facts(int i, const DocFacts& f) {
        for (const DocFact& fact : f.facts) factRow(i, fact);
        y_ += 6;
    }

    // The label in 150; the value (or "—") in the rest, or in 80 followed by
    // the band word in bold in its colour; 3 under the row.
    void factRow(int i, const DocFact& fact) {
        const auto& st = styles();
        // The row is as tall as its tallest cell, so a label that wraps to two lines pushes the
        // next fact down even when the value takes one.
        double row = text(SheetRole::factLabel, i, left_, y_, kFactLabelWidth, fact.label, st.factLabel);
        const QString value = fact.value.value_or(kDash);
        const double x = left_ + kFactLabelWidth;
        if (!fact.band) {
            row = std::max(row, text(SheetRole::factValue, i, x, y_, inner_ - kFactLabelWidth, value, st.fact));
        } else {
            row = std::max(row, text(SheetRole::factValue, i, x, y_, kBandValueWidth, value, st.fact));
            // On a narrow sheet this width can go below zero. The recorded box is then held at
            // zero and the word stays on one line.
            row = std::max(row, text(SheetRole::bandWord, i, x + kBandValueWidth, y_,
                                     inner_ - kFactLabelWidth - kBandValueWidth, bandWord(*fact.band),
                                     bold(st.fact, bandColour(*fact.band))));
        }
        y_ += row + 3;
    }

    void bullets(int i, const DocBullets& list) {
        if (list.items.isEmpty())
            y_ += text(SheetRole::noBullets, i, left_, y_, inner_, QStringLiteral("None"), styles().note);
        for (const DocBullet& b : list.items) bulletRow(i, b);
        y_ += 6;
    }

    // The width a row packed to the start takes: what there is, at most `max`.
    double packedLeft(double max) const { return std::min(inner_, max); }

    // The lead (or the glyph) in 110 (or 16), the text in what is left, 8,
    // the detail in 210; at most 620 wide from the start; 3 under the row.
    void bulletRow(int i, const DocBullet& b) {
        const auto& st = styles();
        const double width = packedLeft(kBulletRowMax);
        const double lead = b.lead ? kLeadWidth : kGlyphWidth;
        // The lead and the detail keep their widths and the text takes the rest. In a row 620
        // wide, a lead leaves 620 - 110 - 8 - 210 = 292 and a plain bullet leaves 620 - 16 - 8 -
        // 210 = 386. A narrower row shrinks the text column first, down to zero.
        const double room = std::max(0.0, width - lead - 8 - kDetailWidth);
        double row = text(SheetRole::bulletLead, i, left_, y_, lead, b.lead.value_or(QStringLiteral("\u2022")), st.machine);
        row = std::max(row, text(SheetRole::bulletText, i, left_ + lead, y_, room, b.text, st.fact));
        row = std::max(row, text(SheetRole::bulletDetail, i, left_ + lead + room + 8, y_, kDetailWidth,
                                 b.detail.value_or(QString()), st.factLabel));
        y_ += row + 3;
    }

    void note(int i, const DocNote& n) {
        y_ += text(SheetRole::note, i, left_, y_, inner_, n.text, styles().note);
        y_ += 6;
    }

    void plot(int i, const DocPlot& p) {
        y_ += text(SheetRole::caption, i, left_, y_, inner_, p.caption, styles().note);
        y_ += 6;
        const double h = ReportPlot::heightFor(p);
        // Only the space is reserved here. The plot is a child widget of the sheet, moved onto
        // this rectangle when the sheet is resized.
        out.places << SheetPlace{SheetPlace::plot, i, QRectF(left_, y_, inner_, h)};
        y_ += h + 10;
    }

    void chart(int i, const DocChart& c) {
        y_ += text(SheetRole::caption, i, left_, y_, inner_, c.caption, styles().note);
        y_ += 6;
        // Room for 1 to 12 bars at 28 each plus 36: no bars give 64, three give 120 and twenty
        // give 372. The chart widget is built with the same limit of 12, so change both together.
        const double h = std::clamp(int(c.bars.size()), 1, 12) * 28.0 + 36;
        out.places << SheetPlace{SheetPlace::chart, i, QRectF(left_, y_, inner_, h)};
        y_ += h + 8;
    }

    // The header row, then each body row, inside a border of 1; the full
    // width with weights, else packed to the start and at most 380 wide.
    void table(int i, const DocTable& t) {
        const double width = t.widths ? inner_ : packedLeft(kPackedTableMax);
        const double top = y_;
        double y = top + 1;  // under the table's top border
        y += tableRow(i, t.header, t.widths, width, y, {.head = true});
        for (int r = 0; r < t.rows.size(); ++r) {
            const bool last = r == t.rows.size() - 1;
            // Marks and strikes are keyed by the body row's index, the header not counted. The
            // pointer passed on refers into the document's own map and is used only while that row
            // is laid out.
            const auto found = t.marks.constFind(r);
            y += tableRow(i, t.rows[r], t.widths, width, y,
                          {.bold = t.boldLast && last,
                           .last = last,
                           .mark = found != t.marks.cend() ? &found.value() : nullptr,
                           .struck = t.struck.contains(r)});
        }
        // For a header and one body row of single unweighted lines, the rows take 27.2 and 26.2.
        // With the two outer borders the table is 55.4 high, and the next block starts 8 below it.
        const double bottom = y + 1;
        fill(QRectF(left_, top, width, 1), paper::rule, i);
        fill(QRectF(left_, y, width, 1), paper::rule, i);
        fill(QRectF(left_, top, 1, bottom - top), paper::rule, i);
        fill(QRectF(left_ + width - 1, top, 1, bottom - top), paper::rule, i);
        y_ = bottom + 8;
    }

    struct RowKind {
        bool bold = false;
        bool head = false;
        bool last = false;
        // Null for a row without a mark; borrowed from the document, not owned.
        const DocMark* mark = nullptr;
        bool struck = false;
    };

    // One row of a table `width` wide at `y`, its height: the cells 5 from
    // the top and bottom and 8 (5 with weights) from the sides, each in its
    // share of the row; the header's ground, or the mark's; a border under
    // it but the last body row.
    double tableRow(int i, const QStringList& cells, const std::optional<QList<double>>& weights, double width, double y,
                    RowKind kind) {
        const bool weighted = weights.has_value();
        const double pad = weighted ? 5 : 8;
        // Takes off the two side borders and the padding before sharing out the room. A packed
        // table of 380 leaves 380 - 2 - 16 = 362, which three columns split as 182, 90 and 90.
        const QList<double> widths = cellWidths(int(cells.size()), weights, width - 2 - 2 * pad);
        const TextStyle style = styleOf(kind.head, kind.bold, weighted, kind.struck);
        // A row without cells still gets the height of one line.
        double content = cells.isEmpty() ? style.lineHeight : 0;
        double x = left_ + 1 + pad;
        for (int c = 0; c < cells.size(); ++c) {
            QList<SheetRun> runs;
            // The mark's word leads the first cell, and the cell's own text follows unless it
            // already says the same. A cell reading " check " in a row marked CHECK therefore
            // shows the word once.
            if (c == 0 && kind.mark) {
                const QString word = markWord(*kind.mark);
                runs << SheetRun{word, bold(style, markColour(*kind.mark))};
                if (cells[c].trimmed().toUpper() != word) runs << SheetRun{QStringLiteral("  ") + cells[c], style};
            } else {
                runs << SheetRun{cells[c], style};
            }
            // Weighted columns give up 4 of their width as a gap to the next column. The position
            // still advances by the full share, so the columns stay aligned from row to row.
            const double room = weighted ? std::max(0.0, widths[c] - 4) : widths[c];
            content = std::max(content, text(SheetRole::cell, i, x, y + 5, room, runs, kind.struck));
            x += widths[c];
        }
        // The last body row has no rule of its own because the table's bottom border follows
        // directly beneath it.
        const bool border = kind.head || !kind.last;
        const double height = 5 + content + 5 + (border ? 1 : 0);
        if (kind.head) fill(QRectF(left_ + 1, y, width - 2, height), paper::headerRow, i);
        else if (kind.mark) fill(QRectF(left_ + 1, y, width - 2, height), markGround(*kind.mark), i);
        // Added after the ground, which also covers this strip. Fills are painted in the order
        // they were added, so swapping the two would hide the rule.
        if (border) fill(QRectF(left_ + 1, y + height - 1, width - 2, 1), paper::rule, i);
        return height;
    }

    QPaintDevice* device_;
    double left_;
    double inner_;
    double y_ = kTopMargin;

};

}  // namespace

// Derives the line pitch from the size, so size 12 gives 16.2. Code that changes the size of a
// finished style must set the pitch again, as styleOf does.
TextStyle inter(int weight, double size, const QColor& colour, double spacing) {
    TextStyle s;
    s.weight = weight;
    s.size = size;
    s.lineHeight = size * 1.35;
    s.letterSpacing = spacing;
    s.color = colour;
    return s;
}

const SheetStyles& styles() {
    // Built on the first call and shared from then on. It is constant, so a variation is made on a
    // copy.
    static const SheetStyles s{
        .title = inter(700, 23, paper::ink, -0.2),
        .subtitle = inter(400, 12.5, paper::muted),
        .stampText = inter(700, 13, paper::accent, 1.2),
        .heading = inter(600, 15.5),
        .label = inter(600, 9.5, paper::muted, 0.6),
        .note = inter(400, 10.5, paper::muted),
        .fact = inter(400, 12.5),
        .factLabel = inter(400, 11.5, paper::muted),
        .machine = inter(600, 12),
        .cell = inter(400, 12),
        .cellBold = inter(600, 12),
    };
    return s;
}

// Gives the text as painted, so a marked row's first cell includes the mark's word and the two
// spaces after it.
QString SheetText::text() const {
    QString all;
    for (const SheetRun& r : runs) all += r.text;
    return all;
}

// Shares `room` among the cells of one row. Without weights, the first cell takes what is left
// after 90 for each of the others. With weights the shares are proportional and add up to the
// room, apart from rounding.
QList<double> cellWidths(int cells, const std::optional<QList<double>>& weights, double room) {
    QList<double> out;
    if (cells <= 0) return out;
    room = std::max(0.0, room);
    if (!weights) {
        out << std::max(0.0, room - 90.0 * (cells - 1));
        for (int c = 1; c < cells; ++c) out << 90;
        return out;
    }
    QList<qint64> factors;
    qint64 sum = 0;
    for (int c = 0; c < cells; ++c) {
        // A missing weight counts as 1, and extra weights are ignored. Weights 2 and 1 over three
        // cells become factors 2000, 1000 and 1000, so a room of 828 splits into 414, 207 and 207.
        const double w = c < weights->size() ? (*weights)[c] : 1.0;
        const double scaled = std::isfinite(w) ? std::round(w * 1000) : 1;
        // The clamp comes before the conversion because turning an out-of-range double into an
        // integer is undefined. Zero, negative and non-finite weights end up as the smallest
        // factor, 1, which also keeps the sum above zero for the division below.
        const qint64 f = std::max<qint64>(1, qint64(std::clamp(scaled, -1e12, 1e12)));
        factors << f;
        sum += f;
    }
    for (qint64 f : factors) out << room * double(f) / double(sum);
    return out;
}

// Weighted tables use a smaller size, 10.5, but keep the weight chosen for the row. A struck row
// is muted; a mark's word takes its own colour afterwards and so stays coloured.
TextStyle styleOf(bool head, bool boldRow, bool weighted, bool struck) {
    TextStyle s = head || boldRow ? styles().cellBold : styles().cell;
    if (weighted) {
        s.size = 10.5;
        s.lineHeight = 10.5 * 1.35;
    }
    if (struck) s.color = paper::muted;
    return s;
}

SheetLayout layOut(const ReportDocument& document, double width, QPaintDevice* device) {
    // The fonts must be registered before anything is measured, or the lines would be broken for a
    // substitute font.
    AppTheme::registerFonts();
    Builder b(width, device);
    b.title(document);
    for (int i = 0; i < document.blocks.size(); ++i) b.block(i, document.blocks[i]);
    b.footer(document);
    return std::move(b.out);
}

namespace {

// The stamp: its text on no fill inside an accent border rounded by 3.
class StampBox : public QWidget {
public:
    StampBox(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
        setObjectName(QStringLiteral("report.sheet.stamp"));
        setAccessibleName(text_);
    }
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The pen is centred on its path, so the path is drawn in by half the border, 0.8, to keep
        // the whole stroke inside the widget.
        const double half = kStampBorder / 2;
        p.setPen(QPen(paper::accent, kStampBorder));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 3, 3);
    }

private:
    QString text_;
};

void paintText(QPainter& p, const SheetText& t) {
    if (!t.layout) return;
    t.layout->draw(&p, t.box.topLeft());
    if (!t.struck) return;
    // Struck through in muted, whatever colour the words have.
    const QFontMetricsF fm(t.runs.isEmpty() ? QFont() : t.runs.first().style.font(), p.device());
    p.save();
    p.setPen(QPen(paper::muted, std::max(1.0, fm.lineWidth())));
    for (int i = 0; i < t.layout->lineCount(); ++i) {
        const QTextLine line = t.layout->lineAt(i);
        if (line.naturalTextWidth() <= 0) continue;
        // The top of the line plus its ascent is the baseline, and the strike position is measured
        // upwards from there. Line coordinates are relative to the layout, so the box's corner is
        // added to both axes.
        const double y = t.box.top() + line.y() + line.ascent() - fm.strikeOutPos();
        p.drawLine(QPointF(t.box.left() + line.x(), y), QPointF(t.box.left() + line.x() + line.naturalTextWidth(), y));
    }
    p.restore();
}

}  // namespace

}  // namespace report_image

// ---- the sheet ----

ReportSheet::ReportSheet(ReportDocument document, QWidget* parent) : QWidget(parent), document_(std::move(document)) {
    AppTheme::registerFonts();
    setObjectName(QStringLiteral("report.sheet"));
    setLayoutDirection(Qt::LeftToRight);
    setFocusPolicy(Qt::NoFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells a parent layout to ask heightForWidth, since wrapping makes the sheet taller as it
    // gets narrower.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(document_.title);
    const QString stamp = document_.stamp.value_or(QString()).trimmed();
    if (!stamp.isEmpty()) stamp_ = new report_image::StampBox(stamp, this);
    // Pairs each live widget with its block's index. The sheet is the widgets' parent and deletes
    // them, so the list holds plain pointers.
    for (int i = 0; i < document_.blocks.size(); ++i) {
        if (const auto* plot = std::get_if<DocPlot>(&document_.blocks[i])) {
            blockWidgets_ << std::make_pair(i, static_cast<QWidget*>(new ReportPlot(*plot, true, Scheduler::system(), this)));
        } else if (const auto* chart = std::get_if<DocChart>(&document_.blocks[i])) {
            auto* c = new DieselBurnChart({.bars = chart->bars, .paper = true, .maxBars = 12}, this);
            c->setAccessibleName(chart->caption);
            blockWidgets_ << std::make_pair(i, static_cast<QWidget*>(c));
        }
    }
}

ReportSheet::~ReportSheet() = default;

const report_image::SheetLayout& ReportSheet::sheetLayout(std::optional<int> width) const {
    const double w = width.value_or(this->width());
    // The sheet's own width and one other (a layout asking a height for
    // another width) are kept apart, so that neither undoes the other.
    auto& kept = w == this->width() ? laid_ : probe_;
    // Width is the whole cache key, so a resize is noticed here without any explicit reset. A
    // sheet shown at 900 and repeatedly asked about 700 is laid out once for each. The returned
    // reference lasts until its slot is filled for another width.
    if (!kept || kept->width != w) kept = report_image::layOut(document_, w, const_cast<ReportSheet*>(this));
    return *kept;
}

// Rounded up so that a fractional height does not cut off the last strip of the sheet.
int ReportSheet::heightForWidth(int width) const { return int(std::ceil(sheetLayout(width).height)); }

QSize ReportSheet::sizeHint() const {
    const int w = int(document_.landscape ? report_image::kLandscapeSheetWidth : report_image::kSheetWidth);
    return {w, heightForWidth(w)};
}

// Lets a parent layout squeeze the sheet below its preferred size; the layout code holds its
// widths at zero instead of failing.
QSize ReportSheet::minimumSizeHint() const { return {0, 0}; }

void ReportSheet::resizeEvent(QResizeEvent*) { place(); }

void ReportSheet::place() {
    const auto& laid = sheetLayout();
    const auto rounded = [](const QRectF& r) {
        return QRect(int(std::round(r.left())), int(std::round(r.top())), int(std::round(r.width())),
                     int(std::round(r.height())));
    };
    // Widgets need whole pixels while the layout is fractional, so each rectangle is rounded here
    // and the painted texts keep their exact positions. Layout indices and widget indices refer to
    // the same document blocks.
    for (const report_image::SheetPlace& place : laid.places) {
        if (place.kind == report_image::SheetPlace::stamp) {
            if (stamp_) stamp_->setGeometry(rounded(place.rect));
            continue;
        }
        for (const auto& [block, widget] : blockWidgets_)
            if (block == place.block) widget->setGeometry(rounded(place.rect));
    }
}

void ReportSheet::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(rect(), report_image::paper::white);
    const auto& laid = sheetLayout();
    // A call without an event repaints the whole sheet.
    const QRectF dirty = event ? QRectF(event->rect()) : QRectF(rect());
    for (const report_image::SheetFill& f : laid.fills)
        if (f.rect.intersects(dirty)) p.fillRect(f.rect, f.colour);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const report_image::SheetText& t : laid.texts) {
        // The margin of 2 catches glyphs that overhang their box, which would otherwise be left
        // out when only a neighbouring strip is repainted. The stamp is held back for the loop
        // below.
        if (t.role == report_image::SheetRole::stamp || !t.box.adjusted(-2, -2, 2, 2).intersects(dirty)) continue;
        report_image::paintText(p, t);
    }
    // The stamp's text over its box, which paints the border only.
    for (const report_image::SheetText& t : laid.texts)
        if (t.role == report_image::SheetRole::stamp) report_image::paintText(p, t);
}

// ---- holders and capture ----

namespace report_image {

CaptureBoundary::CaptureBoundary(const QString& key, QWidget* content, QMargins margins, bool white, QWidget* parent)
    : QWidget(parent), content_(content), white_(white) {
    // The key becomes the object name, which is what capture searches for. It should be unique
    // among live boundaries, because the search takes the first match. Adding the content to the
    // layout also makes this widget its owner.
    setObjectName(key);
    setLayoutDirection(Qt::LeftToRight);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(margins);
    box->setSpacing(0);
    box->addWidget(content_);
}

void CaptureBoundary::paintEvent(QPaintEvent*) {
    if (!white_) return;
    QPainter p(this);
    p.fillRect(rect(), paper::white);
}

namespace {

// Every layout from the window down to the widget and under it activated,
// parents first, so that what changed since the last turn of the event loop
// is laid out before it is measured and drawn.
void settleTree(QWidget* w) {
    // Polishing comes first because a style can change fonts and margins, and with them the size
    // hints the layout is about to use. Activating a parent sets its children's sizes, so the
    // descent has to follow it. Child windows are left out because their parent's layout does not
    // place them.
    w->ensurePolished();
    if (QLayout* l = w->layout()) l->activate();
    for (QObject* child : w->children())
        if (auto* cw = qobject_cast<QWidget*>(child); cw && !cw->isWindow()) settleTree(cw);
}

void settle(QWidget* w) {
    QList<QWidget*> above;
    // Collects the ancestors outermost first, up to and including the window. For a widget inside
    // A inside window W the list is W, A, so each layout works from a size its parent has already
    // settled.
    for (QWidget* a = w->parentWidget(); a; a = a->isWindow() ? nullptr : a->parentWidget()) above.prepend(a);
    for (QWidget* a : above)
        if (QLayout* l = a->layout()) l->activate();
    settleTree(w);
}

// A widget of no size that lays its content out at `width` and at the
// content's own height, clipped away. Nothing of it shows; all of it paints
// when captured.
class Holder : public QWidget {
public:
    Holder(QWidget* content, int width, QWidget* parent) : QWidget(parent), content_(content), width_(width) {
        setObjectName(QStringLiteral("report_image.holder"));
        setLayoutDirection(Qt::LeftToRight);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(0, 0);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Taking the content as a child makes the holder its owner. The filter goes on before the
        // first placement so that later layout requests from the content are seen.
        content_->setParent(this);
        content_->installEventFilter(this);
        place();
        // Qt does not show a child added to a parent that is already visible, so the holder has to
        // do it.
        if (parent && parent->isVisible()) show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == content_ && event->type() == QEvent::LayoutRequest) place();
        // The event is watched, not consumed, so the content still handles its own layout request.
        return false;
    }

private:
    void place() {
        // Content that wraps is asked for its height at this width; other content gives its size
        // hint. A negative answer is raised to zero below.
        const int h = content_->hasHeightForWidth() ? content_->heightForWidth(width_) : content_->sizeHint().height();
        content_->setGeometry(0, 0, width_, std::max(0, h));
        settle(content_);
    }
    QWidget* content_;
    int width_;
};

CaptureBoundary* boundaryNamed(const QString& key) {
    // Without this test an empty key would match a boundary that was never named.
    if (key.isEmpty()) return nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == key)
            if (auto* boundary = qobject_cast<CaptureBoundary*>(w)) return boundary;
    return nullptr;
}

// Gives the empty result its full type; a bare std::nullopt would make makeReadyFuture return a
// future of the wrong type.
std::optional<QByteArray> none() { return std::nullopt; }

std::atomic<int> offscreenKeys{0};

QString offscreenKey(const char* what) {
    // The counter is shared by the three kinds and moves on with every key, as in
    // "report_image.offscreen.sheet.0" and then "report_image.offscreen.plot.1". Captures in one
    // process therefore do not find each other's boundaries.
    return QStringLiteral("report_image.offscreen.%1.%2").arg(QLatin1String(what)).arg(offscreenKeys.fetch_add(1));
}

}  // namespace

QWidget* hiddenSheet(const QString& key, const ReportDocument& document, QWidget* parent) {
    auto* boundary = new CaptureBoundary(key, new ReportSheet(document));
    const double width = document.landscape ? kLandscapeSheetWidth : kSheetWidth;
    return new Holder(boundary, int(std::lround(width)), parent);
}

QWidget* hiddenPlots(const QStringList& keys, const QList<DocPlot>& plots, QWidget* parent) {
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("report_image.plots"));
    column->setLayoutDirection(Qt::LeftToRight);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // Surplus keys or plots are dropped. With three keys and two plots, the third key names no
    // boundary and capturing it gives no bytes.
    const int n = int(std::min(keys.size(), plots.size()));
    for (int i = 0; i < n; ++i)
        v->addWidget(new CaptureBoundary(keys[i], new ReportPlot(plots[i], true), QMargins(12, 12, 12, 12)));
    return new Holder(column, int(kPlotsWidth), parent);
}

QWidget* hiddenChart(const QList<BurnBar>& bars, const QString& key, QWidget* parent) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("report_image.chart"));
    // The height is fixed for at most 12 bars, the same limit the chart gets. The boundary adds
    // its margin of 12 above and below.
    box->setFixedHeight(DieselBurnChart::heightFor(int(std::min<qsizetype>(bars.size(), 12))));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new DieselBurnChart({.bars = bars, .paper = true, .maxBars = 12}));
    return new Holder(new CaptureBoundary(key, box, QMargins(12, 12, 12, 12)), int(kPlotsWidth), parent);
}

namespace detail {

std::optional<QByteArray> encodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) return std::nullopt;
    return bytes;
}

// The work is done before the function returns, so the future it hands back is already finished.
// It touches widgets and must run on the GUI thread. A missing boundary, a bad ratio, an empty
// size or an empty encoding gives an empty result, while an exception from the encoder travels
// inside the future.
QFuture<std::optional<QByteArray>> capturePngWith(const QString& key, double pixelRatio, const PngEncoder& encode) {
    CaptureBoundary* boundary = boundaryNamed(key);
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // ratios.
    if (!boundary || !(pixelRatio > 0) || !std::isfinite(pixelRatio)) return QtFuture::makeReadyFuture(none());
    settle(boundary);
    // A chart arranges its parts with a graphics layout that the widget layouts do not reach, so
    // it is activated separately before rendering.
    for (QChartView* view : boundary->findChildren<QChartView*>())
        if (view->chart() && view->chart()->layout()) view->chart()->layout()->activate();
    const QSize logical = boundary->size();
    if (logical.isEmpty()) return QtFuture::makeReadyFuture(none());
    // Part pixels round up, so 101 at a ratio of 1.5 gives 152. The small subtraction absorbs
    // floating-point noise: 100 * 1.1 comes out slightly above 110 and would otherwise become 111.
    QImage image(QSize(int(std::ceil(logical.width() * pixelRatio - 1e-9)), int(std::ceil(logical.height() * pixelRatio - 1e-9))),
                 QImage::Format_RGB32);
    if (image.isNull()) return QtFuture::makeReadyFuture(none());
    // Lets the painter work in the widget's logical coordinates while the image holds the scaled
    // number of pixels.
    image.setDevicePixelRatio(pixelRatio);
    // The widget's own resolution, so that its text is measured as laid out.
    image.setDotsPerMeterX(int(std::lround(boundary->logicalDpiX() / 0.0254)));
    // Converts dots per inch to dots per metre, so 96 becomes 3780.
    image.setDotsPerMeterY(int(std::lround(boundary->logicalDpiY() / 0.0254)));
    // The render below leaves out the window background, so this fill is what shows wherever the
    // widgets paint nothing, and it gives the uninitialised image defined pixels.
    image.fill(paper::white);
    {
        // The inner scope ends the painter before the encoder reads the image or the image is
        // released.
        QPainter painter(&image);
        boundary->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    std::optional<QByteArray> bytes;
    try {
        bytes = encode ? encode(image) : std::nullopt;
    } catch (...) {
        image = QImage();  // released before the failure is passed on
        return QtFuture::makeExceptionalFuture<std::optional<QByteArray>>(std::current_exception());
    }
    image = QImage();
    if (!bytes || bytes->isEmpty()) return QtFuture::makeReadyFuture(none());
    return QtFuture::makeReadyFuture(std::move(bytes));
}

}  // namespace detail

QFuture<std::optional<QByteArray>> capturePng(const QString& key, double pixelRatio) {
    return detail::capturePngWith(key, pixelRatio, &detail::encodePng);
}

namespace offscreen {

// The window stays off the screen and serves as a parent for holders. Its size of 1 by 1 does not
// limit them, since a holder sizes its content itself.
Stage::Stage() : window_(new QWidget) {
    window_->setObjectName(QStringLiteral("report_image.stage"));
    window_->setAttribute(Qt::WA_DontShowOnScreen);
    window_->resize(1, 1);
}

// Deletes the holders placed in it and their contents too, through Qt's parent ownership.
Stage::~Stage() { delete window_; }

QWidget* Stage::place(QWidget* holder) {
    holder->setParent(window_);
    return holder;
}

QFuture<std::optional<QByteArray>> sheetPng(const ReportDocument& document, double pixelRatio) {
    Stage stage;
    const QString key = offscreenKey("sheet");
    // The stage and its widgets are destroyed when this function returns. That works because
    // capturePng has finished rendering and encoding by then; a deferred capture would need the
    // stage to live longer.
    stage.place(hiddenSheet(key, document));
    return capturePng(key, pixelRatio);
}

QFuture<std::optional<QList<std::optional<QByteArray>>>> plotPngs(const QList<DocPlot>& plots, double pixelRatio) {
    Stage stage;
    QStringList keys;
    for (int i = 0; i < plots.size(); ++i) keys << offscreenKey("plot");
    stage.place(hiddenPlots(keys, plots));
    QList<std::optional<QByteArray>> out;
    for (const QString& key : keys) {
        QFuture<std::optional<QByteArray>> png = capturePng(key, pixelRatio);
        try {
            // Reading the result rethrows an encoder's exception. Either kind of failure leaves an
            // empty entry, so the list keeps one entry per plot in the same order and one bad plot
            // does not lose the others.
            out << png.result();
        } catch (...) {
            out << std::nullopt;
        }
    }
    return QtFuture::makeReadyFuture(std::optional<QList<std::optional<QByteArray>>>(std::move(out)));
}

QFuture<std::optional<QByteArray>> chartPng(const QList<BurnBar>& bars, double pixelRatio) {
    Stage stage;
    const QString key = offscreenKey("chart");
    // As with the sheet, the capture is complete before the stage goes out of scope.
    stage.place(hiddenChart(bars, key));
    return capturePng(key, pixelRatio);
}

}  // namespace offscreen

}  // namespace report_image

}  // namespace qrd
