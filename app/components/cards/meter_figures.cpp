/*
 * Turns one machine's window row into words and widgets. Static functions make the texts for the
 * readings, the hours and the output; the three part methods put them in styled labels, and
 * build() lays the parts out on one line or two under a single body widget. A row or options that
 * compare unequal to the old ones throw that body away and build it again, so a pointer to one of
 * its children does not outlive a change. Without a row the parts are placeholder bars. Shared
 * columns count in the one-line form alone, where fixed-width boxes line up the parts of several
 * widgets.
 */
#include "app/components/cards/meter_figures.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "app/components/cards/card_layout.h"
#include "app/components/cards/card_text.h"
#include "app/components/common/glyph_painter.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/core/fmt.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

// Also a marker: readingsText compares both sides with this text to see that neither has anything
// to say, so endWord must go on returning this same dash.
const QString kDash = QStringLiteral("\u2014");

// The classes whose missing output shows as a dash in offRosterOutput; for the other classes the
// place stays empty unless the row has loads or pushes.
bool haulerBucket(MachineBucket b) {
    return b == MachineBucket::adt || b == MachineBucket::rdt || b == MachineBucket::rd;
}

bool hasReading(const MachineWindowRow& r) { return r.opening || r.closing; }

// The test is whether a reading is there and not its value, so a reading of 0 is shown as a number
// and not as the end word.
QString side(std::optional<double> reading, MeterEnd end) {
    return reading ? Fmt::bcm(*reading) : MeterFigures::endWord(end);
}

// A box of a fixed width holding one part at its start or its end.
QWidget* inBox(QWidget* part, qreal width, Qt::Alignment align) {
    // The width is rounded up so that a fractional column does not cut the last pixel: 63.2 gives
    // 64. The stretch goes on the side away from the part, which pushes the part against the edge
    // asked for.
    auto* box = new QWidget;
    box->setFixedWidth(int(std::ceil(width)));
    auto* h = tightRow(box);
    if (align & Qt::AlignRight) h->addStretch(1);
    h->addWidget(part);
    if (!(align & Qt::AlignRight)) h->addStretch(1);
    return box;
}

// A part held to at least one line's height, its content centred.
QWidget* lineOf(QWidget* part, qreal h) {
    // A minimum and not a fixed height, so a part taller than the line can still push it open.
    auto* line = new QWidget;
    line->setMinimumHeight(int(std::ceil(h)));
    auto* row = tightRow(line);
    row->addWidget(part, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return line;
}

}  // namespace

QString MeterColumns::toString() const {
    return QStringLiteral("MeterColumns(%1, %2, %3)").arg(readingWidth).arg(hoursWidth).arg(outputWidth);
}

// Hashes the same three fields that == compares, so equal columns get equal hashes.
size_t qHash(const MeterColumns& c, size_t seed) { return qHashMulti(seed, c.readingWidth, c.hoursWidth, c.outputWidth); }

// ---- text ----

QString MeterFigures::endWord(MeterEnd end) {
    // The callers in this file ask for a word when the reading is missing, so read and carried
    // come to the dash only when such an end arrived without its number.
    switch (end) {
        case MeterEnd::owed: return QStringLiteral("owed");
        case MeterEnd::notYet: return QStringLiteral("running");
        case MeterEnd::notRead: return QStringLiteral("not read");
        case MeterEnd::read:
        case MeterEnd::carried:
        case MeterEnd::none: break;
    }
    return kDash;
}

QString MeterFigures::readingsText(const MachineWindowRow& row) {
    if (row.shiftCount == 0 && !hasReading(row)) return kDash;
    const QString from = side(row.opening, row.openingEnd);
    const QString to = side(row.closing, row.closingEnd);
    // A missing opening with the end none and an owed closing gives "— → owed"; with none on both
    // sides the arrow would join two dashes, so one dash stands for the line.
    if (from == kDash && to == kDash) return kDash;
    return from + QStringLiteral(" \u2192 ") + to;
}

QString MeterFigures::hoursText(const MachineWindowRow& row) {
    if (!row.hours) return row.syncingShifts > 0 ? QStringLiteral("syncing") : kDash;
    QString text = Fmt::bcm(*row.hours) + QStringLiteral(" h");
    // Syncing wins over unknown: with 1 shift syncing and 2 without hours the text ends in " ·
    // syncing", and the 2 are named once no shift is syncing. hoursPart cuts this text after " h",
    // so the figure has to stay at the front.
    if (row.syncingShifts > 0) {
        text += QStringLiteral(" · syncing");
    } else if (row.noHoursShifts > 0) {
        text += QStringLiteral(" · %1 unknown").arg(row.noHoursShifts);
    }
    return text;
}

QString MeterFigures::outputText(const MachineWindowRow& row) {
    // Loads win when a row has both counts, and the open pushes then go unsaid. A count of 0 still
    // counts as output and takes the plural.
    if (row.loads) return Fmt::loads(*row.loads) + (*row.loads == 1 ? QStringLiteral(" load") : QStringLiteral(" loads"));
    if (row.pushes) {
        QString text = Fmt::loads(*row.pushes) + (*row.pushes == 1 ? QStringLiteral(" push") : QStringLiteral(" pushes"));
        if (row.openPushes > 0) text += QStringLiteral(" · %1 open").arg(Fmt::loads(row.openPushes));
        return text;
    }
    return {};
}

// Stands in for outputText when shiftCount is 0. The count itself is not told: a row with 12 loads
// but no counted shift gives the dash.
QString MeterFigures::offRosterOutput(const MachineWindowRow& row) {
    if (haulerBucket(row.bucket) || row.loads || row.pushes) return kDash;
    return {};
}

QWidget* MeterFigures::endWordWidget(MeterEnd end, const QWidget* place) {
    // The place only lends its theme. The widget comes back without a parent, so the caller has to
    // put it in a layout or own it.
    const auto& t = AppThemeContext::of(place);
    if (end == MeterEnd::owed) {
        auto* host = new QWidget;
        auto* row = tightRow(host);
        auto* dot = new Dot(6, t.colors.warn);
        dot->setObjectName(QStringLiteral("meter.owedDot"));
        row->addWidget(dot, 0, Qt::AlignVCenter);
        row->addSpacing(4);
        row->addWidget(cardText(endWord(end), t.text.caption, t.colors.onWarnContainer), 0, Qt::AlignVCenter);
        return host;
    }
    if (end == MeterEnd::notYet || end == MeterEnd::notRead) {
        return cardText(endWord(end), t.text.caption, t.scheme.onSurfaceVariant);
    }
    return cardText(kDash, t.text.reading, t.scheme.onSurfaceVariant);
}

qreal MeterFigures::lineHeight(const QWidget* context) {
    return SkeletonLine::lineBox(AppThemeContext::appText(context).reading);
}

QWidget* MeterFigures::bars(const QList<qreal>& widths, qreal height, bool arrowGap,
                            const std::optional<MeterColumns>& columns, QWidget* parent) {
    auto* host = new QWidget(parent);
    host->setObjectName(QStringLiteral("meter.bars"));
    host->setFixedHeight(int(std::ceil(height)));
    auto* row = tightRow(host);
    // 22 is the room that readingsPart gives the real arrow: a gap of 4, the 14 wide glyph and a
    // gap of 4. With columns the first bar is pushed right and the next left, so both keep close
    // to that gap as the readings do.
    row->setSpacing(arrowGap ? 22 : 12);
    for (int i = 0; i < widths.size(); ++i) {
        QWidget* bar = new SkeletonChip(widths[i], 12);
        if (arrowGap && columns) bar = inBox(bar, columns->readingWidth, i == 0 ? Qt::AlignRight : Qt::AlignLeft);
        row->addWidget(bar, 0, Qt::AlignVCenter);
    }
    return host;
}

// ---- the element ----

MeterFigures::MeterFigures(Options o, QWidget* parent) : QWidget(parent), o_(std::move(o)) {
    setObjectName(QStringLiteral("meter.figures"));
    // The column has to be there before build(), which adds the body to layout().
    tightColumn(this);
    build();
}

void MeterFigures::setRow(const std::optional<MachineWindowRow>& row) {
    if (row == o_.row) return;
    o_.row = row;
    build();
}

void MeterFigures::setOptions(const Options& o) {
    // Compared field by field because the options struct declares no == of its own. A field added
    // to it has to be added here too, or a change in that field alone would be dropped.
    if (o.row == o_.row && o.showOutput == o_.showOutput && o.stacked == o_.stacked && o.columns == o_.columns) return;
    o_ = o;
    build();
}

QWidget* MeterFigures::readingsPart() {
    const auto& t = AppThemeContext::of(this);
    const qreal h = lineHeight(this);
    // The stacked form drops the columns for the readings and their bars, as build() does for the
    // hours and the output.
    const auto columns = o_.stacked ? std::nullopt : o_.columns;
    if (!o_.row) return bars({64, 64}, h, true, columns);
    const MachineWindowRow& r = *o_.row;
    if (r.shiftCount == 0 && !hasReading(r)) {
        auto* dash = cardText(kDash, t.text.reading, t.scheme.onSurfaceVariant);
        dash->setObjectName(QStringLiteral("meter.readings"));
        return dash;
    }
    // One side: the reading in its style, or the end word as drawn.
    auto sidePart = [&](std::optional<double> reading, MeterEnd end, bool opening) -> QWidget* {
        // A reading alone stands in the line as it is, without a box of its own.
        if (reading && !(opening && end == MeterEnd::carried))
            return opening ? cardText(Fmt::bcm(*reading), t.text.tinyFigure, t.scheme.onSurfaceVariant)
                           : cardText(Fmt::bcm(*reading), t.text.reading, t.scheme.onSurface);
        // Two cases come here: a side without a reading, which draws its end word, and a carried
        // opening, which needs the word "carried" beside the number.
        auto* host = new QWidget;
        auto* row = tightRow(host);
        if (reading) {
            row->addWidget(opening ? cardText(Fmt::bcm(*reading), t.text.tinyFigure, t.scheme.onSurfaceVariant)
                                   : cardText(Fmt::bcm(*reading), t.text.reading, t.scheme.onSurface),
                           0, Qt::AlignVCenter);
        } else {
            row->addWidget(endWordWidget(end, this), 0, Qt::AlignVCenter);
        }
        if (opening && end == MeterEnd::carried) {
            row->addSpacing(4);
            auto* carried = cardText(QStringLiteral("carried"), t.text.caption, t.scheme.onSurfaceVariant);
            carried->setObjectName(QStringLiteral("meter.carried"));
            row->addWidget(carried, 0, Qt::AlignVCenter);
        }
        return host;
    };
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("meter.readings"));
    // The line is split over several labels and a drawn arrow; the name gives it to assistive
    // tools in one piece.
    host->setAccessibleName(readingsText(r));
    auto* row = tightRow(host);
    QWidget* from = sidePart(r.opening, r.openingEnd, true);
    QWidget* to = sidePart(r.closing, r.closingEnd, false);
    // The opening is held to the right of its box and the closing to the left of its own, so the
    // arrow stands at the same place in each row that shares the columns, however many digits the
    // readings have.
    if (columns) {
        from = inBox(from, columns->readingWidth, Qt::AlignRight);
        to = inBox(to, columns->readingWidth, Qt::AlignLeft);
    }
    row->addWidget(from, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    row->addWidget(new GlyphIcon(Glyph::arrowForward, 14, t.scheme.onSurfaceVariant), 0, Qt::AlignVCenter);
    row->addSpacing(4);
    row->addWidget(to, 0, Qt::AlignVCenter);
    return host;
}

QWidget* MeterFigures::hoursPart() {
    const auto& t = AppThemeContext::of(this);
    if (!o_.row) return bars({36}, lineHeight(this), false, std::nullopt);
    const MachineWindowRow& r = *o_.row;
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("meter.hours"));
    auto* row = tightRow(host);
    // A machine with no counted shift gets the dash even when the row has hours or a syncing
    // shift. hoursText does not make that test, so it is made here for the label and for the name.
    if (r.shiftCount == 0 || !r.hours) {
        row->addWidget(cardText(r.shiftCount == 0 ? kDash : hoursText(r), t.text.totalFigure, t.scheme.onSurfaceVariant),
                       0, Qt::AlignVCenter);
        host->setAccessibleName(r.shiftCount == 0 ? kDash : hoursText(r));
        return host;
    }
    const QString main = Fmt::bcm(*r.hours) + QStringLiteral(" h");
    row->addWidget(cardText(main, t.text.totalFigure, t.scheme.onSurface), 0, Qt::AlignVCenter);
    // Takes what follows the figure: "12.5 h · 2 unknown" has a main text of 6 characters, and " ·
    // 2 unknown" goes into the muted caption. The cut is right only while hoursText starts with
    // exactly the string built as main.
    const QString rest = hoursText(r).mid(main.size());
    if (!rest.isEmpty()) row->addWidget(cardText(rest, t.text.caption, t.scheme.onSurfaceVariant), 0, Qt::AlignVCenter);
    host->setAccessibleName(hoursText(r));
    return host;
}

QWidget* MeterFigures::outputPart() {
    const auto& t = AppThemeContext::of(this);
    if (!o_.row) return bars({28}, lineHeight(this), false, std::nullopt);
    const MachineWindowRow& r = *o_.row;
    const QString text = r.shiftCount == 0 ? offRosterOutput(r) : outputText(r);
    // Null tells build() that there is nothing to place; with columns it then sets an empty box
    // there.
    if (text.isEmpty()) return nullptr;
    auto* l = cardText(text, t.text.caption, t.scheme.onSurfaceVariant);
    l->setObjectName(QStringLiteral("meter.output"));
    return l;
}

void MeterFigures::build() {
    // Deleting the body deletes its labels and takes it out of the column, so the new body is the
    // one item there. On the first build the pointer is null and the delete does nothing.
    delete body_;
    body_ = new QWidget(this);
    layout()->addWidget(body_);
    const qreal h = lineHeight(this);
    const bool columnsApply = o_.columns && !o_.stacked;
    // The parts are made without a parent and belong to the body once a layout below takes them,
    // so a part made here must also be placed.
    QWidget* readings = readingsPart();
    QWidget* hours = hoursPart();
    QWidget* output = o_.showOutput ? outputPart() : nullptr;
    QWidget* swap = o_.row && o_.row->meterBreak ? new MeterSwapTag : nullptr;
    if (columnsApply) {
        hours = inBox(hours, o_.columns->hoursWidth, Qt::AlignLeft);
        if (output) {
            output = inBox(output, o_.columns->outputWidth, Qt::AlignLeft);
        } else if (o_.showOutput) {
            // The row has no output but its column is kept, so that a swap tag after it stands
            // where it does in the other rows.
            output = new QWidget;
            output->setObjectName(QStringLiteral("meter.outputBox"));
            output->setFixedWidth(int(std::ceil(o_.columns->outputWidth)));
        }
    }
    auto* v = tightColumn(body_);
    auto* first = new QWidget(body_);
    auto* line = tightRow(first);
    first->setMinimumHeight(int(std::ceil(h)));
    if (o_.stacked) {
        line->addWidget(hours, 0, Qt::AlignVCenter);
    } else {
        line->addWidget(readings, 0, Qt::AlignVCenter);
        line->addSpacing(12);
        line->addWidget(hours, 0, Qt::AlignVCenter);
    }
    if (output) {
        line->addSpacing(12);
        line->addWidget(output, 0, Qt::AlignVCenter);
    }
    if (swap) {
        line->addSpacing(8);
        line->addWidget(swap, 0, Qt::AlignVCenter);
    }
    line->addStretch(1);
    v->addWidget(first);
    // In the stacked form the hours, the output and the tag hold the first line and the readings
    // go below it.
    if (o_.stacked) v->addWidget(lineOf(readings, h));
    // A child made under a parent already on screen starts hidden, so a rebuild has to show the
    // new body.
    body_->show();
}

// ---- the swap tag ----

MeterSwapTag::MeterSwapTag(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("meter.swap"));
    const auto& t = AppThemeContext::of(this);
    auto* row = tightRow(this);
    row->setContentsMargins(6, 0, 6, 0);
    label_ = cardText(QStringLiteral("METER SWAP"), t.text.tag, t.colors.onWarnContainer);
    row->addWidget(label_);
    // Fixed both ways, so the pill keeps to the size of its text when the row around it has room
    // to spare.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString MeterSwapTag::text() const { return label_->text(); }

void MeterSwapTag::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The fill is looked up at each paint, so it follows the theme without a rebuild.
    p.setBrush(AppThemeContext::appColors(this).warnContainer);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
}

}  // namespace qrd
