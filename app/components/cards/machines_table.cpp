/*
 * Shows machine figures in one of two views, a line for each machine class or a block of machines
 * for each class, built from one options value. A change of options, or of the room the rows have,
 * ends in build(), which deletes the whole body and makes it anew rather than updating widgets in
 * place. The classes view sits in a sideways scrolling box whose height is plain arithmetic; the
 * machines view chooses between a one-line table and stacked two-line rows. In the one-line table
 * each machine is a single widget that prepares its cells when constructed and paints them itself,
 * so its column widths have to agree with those of the header above it.
 */
#include "app/components/cards/machines_table.h"

#include <QHBoxLayout>
#include <QApplication>
#include <QHash>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

#include "app/components/cards/board_cell_scope.h"
#include "app/components/cards/card_layout.h"
#include "app/components/cards/card_text.h"
#include "app/components/cards/dash_card.h"
#include "app/components/cards/meter_figures.h"
#include "app/components/common/form_factor.h"
#include "app/components/common/glyph_painter.h"
#include "app/components/common/plain_label.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/core/fmt.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

// Stands where a figure is absent, so that a missing value is not read as a zero.
const QString kDash = QStringLiteral("\u2014");

QString bucketName(MachineBucket b) { return enumName(b); }

// One row of a table: a fixed height, a top hairline when it is not the
// first, and the header's fill.
class TableLine : public QWidget {
public:
    TableLine(int height, bool divider, bool header, QWidget* parent = nullptr)
        : QWidget(parent), divider_(divider), header_(header) {
        // This sets the minimum and the maximum height together; a caller that wants a row to grow
        // has to replace both, as twoLineRows() does.
        setFixedHeight(height);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const auto& t = AppThemeContext::of(this);
        if (header_) p.fillRect(rect(), t.scheme.surfaceContainerHigh);
        // Painted after the fill, which would otherwise cover it, and inside the line's own
        // height, so a divider adds nothing to the heights tableHeight() sums.
        if (divider_) p.fillRect(QRect(0, 0, width(), 1), t.colors.hairline);
    }

private:
    bool divider_;
    bool header_;
};

// A cell of a fixed width (or, with width 0, the spare width from `minWidth`)
// holding its content at the start or the end, 8 of padding either side.
QWidget* cell(QWidget* content, int width, bool alignEnd, const QString& tip = {}) {
    // Made without a parent: the row layout the caller adds it to takes it over.
    auto* c = new QWidget;
    if (width > 0) {
        c->setFixedWidth(width);
    } else {
        // The same 96 as kMachineLeast, the least first column of a MachineLine. Changing one
        // alone would put the header and the lines under it out of step on a narrow table.
        c->setMinimumWidth(96);
        c->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    auto* h = tightRow(c, 8, 8);
    if (alignEnd) h->addStretch(1);
    // A null content is allowed and leaves an empty cell of the right width, as in the last header
    // column of the support class.
    if (content) h->addWidget(content, 0, Qt::AlignVCenter);
    if (!alignEnd) h->addStretch(1);
    if (!tip.isEmpty()) c->setToolTip(tip);
    return c;
}

struct Header {
    QString label;
    QString tip;
};

// The header row: labels of 600 11/16 at size 12, muted; the long name is the
// tooltip and the accessible label.
QWidget* headerLine(const QList<Header>& heads, const QList<int>& widths, const QWidget* place, QWidget* parent = nullptr) {
    // The theme is looked up from a widget already in place, because the new line has no parent
    // yet when classesView() calls this.
    const auto& t = AppThemeContext::of(place);
    TextStyle style = t.text.sectionLabel;
    style.size = 12;
    auto* line = new TableLine(36, false, true, parent);
    auto* h = tightRow(line);
    for (int i = 0; i < heads.size(); ++i) {
        QLabel* l = heads[i].label.isEmpty() ? nullptr : cardText(heads[i].label, style, t.scheme.onSurfaceVariant);
        QWidget* c = cell(l, widths[i], i > 0, heads[i].tip);
        if (l) {
            // The cell has this tip already; the label carries it too, along with the name for
            // screen readers.
            l->setToolTip(heads[i].tip);
            l->setAccessibleName(heads[i].tip);
        }
        h->addWidget(c);
    }
    return line;
}

QString wholeOrDash(std::optional<int> v) { return v ? Fmt::loads(*v) : kDash; }
QString tenthOrDash(std::optional<double> v) { return v ? Fmt::bcm(*v) : kDash; }
QString percentOrDash(std::optional<double> v) { return v ? Fmt::percent(*v) : kDash; }

}  // namespace

QString machinesViewText(MachinesView view) {
    return view == MachinesView::classes ? QStringLiteral("MachinesView.classes") : QStringLiteral("MachinesView.machines");
}

QString ClassRow::toString() const {
    return QStringLiteral("ClassRow(%1 %2 of %3)")
        .arg(bucketName(bucket), working ? QString::number(*working) : QStringLiteral("null"))
        .arg(fleet);
}

// An absent working count and a count of 0 feed different values in, through has_value(). The
// later optionals fall back to -1, where a real -1 would merely collide, which a hash may do.
size_t qHash(const ClassRow& r, size_t seed) {
    return qHashMulti(seed, int(r.bucket), r.working.has_value(), r.working.value_or(0), r.fleet,
                      r.availability.value_or(-1), r.utilisation.value_or(-1), r.averageRate.value_or(-1));
}

// The order here is the order of the rows, and the size feeds tableHeight(). Support is not among
// them; machinesView() walks its own list, which ends with it.
const QList<MachineBucket>& MachinesTable::buckets() {
    static const QList<MachineBucket> groups{MachineBucket::loaders, MachineBucket::adt, MachineBucket::rdt,
                                             MachineBucket::rd, MachineBucket::dozers};
    return groups;
}

// A header of 36 and 40 for each class: five classes give 36 + 200 = 236. The same heights are
// given to the lines in classesView(), and a change there has to be made here too.
int MachinesTable::tableHeight() { return 36 + 40 * int(buckets().size()); }

int MachinesTable::knownHeight(int width) { return tableHeight() + (width < kScrollsBelow ? kScrollbarRoom : 0); }

bool MachinesTable::twoLineFor(QWidget* place) {
    if (Breakpoints::of(place) == FormFactor::mobile) return true;
    const auto width = BoardCellScope::widthOf(place);
    // 392 is the least width of the one-line table: 96 + 84 + 84 + 64 + 64. A reported width of
    // 425 leaves 391 and gives two lines, 426 leaves 392 and gives the table. Where no width is
    // reported, the table is used.
    return width && *width - 34 < 392;
}

// The classes table's box: its height is known at any width without laying
// the table out, and below 436 the table scrolls sideways over a scrollbar
// that is always shown.
class KnownHeightBox : public QScrollArea {
public:
    explicit KnownHeightBox(QWidget* table) {
        setObjectName(QStringLiteral("machines.classes"));
        setFrameShape(QFrame::NoFrame);
        setWidget(table);
        // The table then widens with the viewport but does not go below its own minimum width, and
        // that minimum is what makes it scroll instead of squeezing its columns.
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
        viewport()->setAutoFillBackground(false);
        // Has to follow setWidget(), which turns the table's background fill on.
        table->setAutoFillBackground(false);
        follow(width());
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return MachinesTable::knownHeight(w); }
    QSize sizeHint() const override { return {MachinesTable::kScrollsBelow, MachinesTable::knownHeight(width())}; }
    QSize minimumSizeHint() const override { return {0, MachinesTable::tableHeight()}; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        // Uses the box's own width, not the size in the event: a scroll area receives the resize
        // of its viewport here.
        follow(width());
        QScrollArea::resizeEvent(e);
    }

private:
    void follow(int w) {
        // The same strict comparison as in knownHeight(), so the bar is shown at exactly the
        // widths whose height has room for it. With two different limits the bar would cover part
        // of the last row, or leave an empty strip.
        const bool scrolls = w < MachinesTable::kScrollsBelow;
        setHorizontalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        setViewportMargins(0, 0, 0, 0);
    }
};

MachinesTable::MachinesTable(Options o, QWidget* parent) : QWidget(parent), o_(std::move(o)) {
    setObjectName(QStringLiteral("machines.table"));
    // The layout has to exist before build(), which adds the body through layout().
    tightColumn(this);
    build();
}

void MachinesTable::setOptions(const Options& o) {
    // Equal options keep the widgets as they are, and with them the sideways scroll position that
    // a rebuild would lose.
    if (o == o_) return;
    o_ = o;
    build();
}

bool MachinesTable::event(QEvent* e) {
    // The choice of rows depends on what surrounds the table, so it is asked again when the parent
    // changes, when the table is shown and when the cell reports a new width. The classes view has
    // no such choice and ignores these events.
    const bool placed = e->type() == QEvent::ParentChange || e->type() == QEvent::Show;
    if ((placed || e->type() == BoardCellScope::widthEvent()) && o_.view == MachinesView::machines) {
        // twoLine_ holds the choice of the last build, so an event that leaves it the same costs
        // no rebuild.
        if (twoLineFor(this) != twoLine_) build();
    }
    return QWidget::event(e);
}

void MachinesTable::build() {
    // Deleting the widget also takes it out of the layout, so the new body does not end up below
    // the old one.
    delete body_;
    // The scroller lived inside the deleted body. classesView() sets it again; in the machines
    // view it stays null.
    scroller_ = nullptr;
    body_ = o_.view == MachinesView::classes ? classesView() : machinesView();
    if (o_.skeleton) body_ = new SkeletonCard(body_);
    body_->setParent(this);
    layout()->addWidget(body_);
    // Changing the parent can leave a widget hidden, which would show as an empty table after a
    // rebuild while the table is on screen.
    body_->show();
}

QWidget* MachinesTable::classesView() {
    const auto& t = AppThemeContext::of(this);
    // Looked up by class, so the order of the incoming rows does not matter. Of two rows for one
    // class the later one wins, and a row for a class outside buckets() is not shown.
    QHash<MachineBucket, ClassRow> byBucket;
    for (const ClassRow& r : o_.classRows) byBucket.insert(r.bucket, r);
    // The 0 marks the column that takes the spare width. At its least, 96, with five columns of
    // 68, the table needs 436.
    const QList<int> widths{0, 68, 68, 68, 68, 68};
    auto* table = new QWidget;
    table->setMinimumWidth(kScrollsBelow);
    auto* rows = tightColumn(table);
    rows->addWidget(headerLine({{QStringLiteral("Class"), QStringLiteral("Machine class")},
                                {QStringLiteral("Working"), QStringLiteral("Working now")},
                                {QStringLiteral("Fleet"), QStringLiteral("Fleet")},
                                {QStringLiteral("Avail."), QStringLiteral("Availability")},
                                {QStringLiteral("Util."), QStringLiteral("Utilisation")},
                                {QStringLiteral("BCM/h"), QStringLiteral("Avg BCM per meter hour")}},
                               widths, this));
    TextStyle labelStyle = t.textTheme.bodyMedium;
    labelStyle.weight = 600;
    for (MachineBucket b : buckets()) {
        auto* line = new TableLine(40, true, false);
        line->setObjectName(QStringLiteral("machines.") + bucketName(b));
        auto* h = tightRow(line);
        h->addWidget(cell(cardText(bucketLabel(b), labelStyle, t.scheme.onSurface), 0, false));
        const auto row = byBucket.constFind(b);
        // A class without a row still gets its line, filled with dashes, so the number of lines
        // and the known height do not depend on the data.
        const bool has = row != byBucket.constEnd();
        const QStringList figures{has ? wholeOrDash(row->working) : kDash,
                                  has ? QString(Fmt::loads(row->fleet)) : kDash,
                                  has ? percentOrDash(row->availability) : kDash,
                                  has ? percentOrDash(row->utilisation) : kDash,
                                  has ? tenthOrDash(row->averageRate) : kDash};
        for (const QString& f : figures) {
            QWidget* content = o_.skeleton ? static_cast<QWidget*>(new SkeletonChip(36, 12))
                                           : cardText(f, t.text.reading, t.scheme.onSurface);
            // The 68 repeats the figure columns in widths above; the header and the rows are
            // separate widgets and line up only while the two agree.
            h->addWidget(cell(content, 68, true));
        }
        rows->addWidget(line);
    }
    auto* box = new KnownHeightBox(table);
    scroller_ = box;
    auto* host = new QWidget;
    auto* v = tightColumn(host);
    v->addWidget(box);
    // The note goes below the scrolling box, not into it, so it stays in place when the table
    // moves sideways and is not part of knownHeight().
    if (!o_.skeleton && o_.workingNote && !o_.workingNote->isEmpty()) {
        v->addSpacing(4);
        auto* note = cardText(QStringLiteral("Working now · ") + *o_.workingNote, t.text.caption,
                              t.scheme.onSurfaceVariant);
        note->setObjectName(QStringLiteral("machines.workingNote"));
        v->addWidget(note);
    }
    return host;
}

QWidget* MachinesTable::machinesView() {
    // Set before any block is made, because groupBlock() reads it to choose the kind of rows.
    twoLine_ = twoLineFor(this);
    // Parent first: a widget placed among its parents before its children
    // are made takes its style once, not again with each parent it joins.
    auto* host = new QWidget(o_.skeleton ? nullptr : this);
    auto* v = tightColumn(host);
    if (o_.skeleton) {
        // No class, no rows and no idle count: groupBlock() answers with a placeholder title and
        // five placeholder rows.
        v->addWidget(groupBlock(std::nullopt, {}, 0, host));
        return host;
    }
    QMap<MachineBucket, QList<MachineWindowRow>> grouped;
    // Within a class the machines keep the order they arrive in.
    for (const MachineWindowRow& r : o_.machineRows) grouped[r.bucket] << r;
    int blocks = 0;
    for (MachineBucket b : {MachineBucket::loaders, MachineBucket::adt, MachineBucket::rdt, MachineBucket::rd,
                            MachineBucket::dozers, MachineBucket::support}) {
        const QList<MachineWindowRow> rows = grouped.value(b);
        const int idle = o_.idleOnRegister.value(b, 0);
        // A class with idle machines alone is still listed: with no rows and 3 idle it gets a
        // title saying 0 worked and the idle line, but no table.
        if (rows.isEmpty() && idle <= 0) continue;
        // The gap stands between blocks and not above the first; the same count tells afterwards
        // whether anything was shown.
        if (blocks++ > 0) v->addSpacing(8);
        v->addWidget(groupBlock(b, rows, idle, host));
    }
    if (blocks == 0) {
        v->addWidget(new CardEmptyLine({.text = QStringLiteral("No machine worked in this window."),
                                        .tone = CardEmptyTone::quiet,
                                        .key = QStringLiteral("machines.m.empty")}));
    }
    return host;
}

QWidget* MachinesTable::groupBlock(std::optional<MachineBucket> bucket, const QList<MachineWindowRow>& rows,
                                   int idle, QWidget* parent) {
    const auto& t = AppThemeContext::of(this);
    auto* block = new QWidget(parent);
    auto* v = tightColumn(block);
    auto* title = new QWidget(block);
    title->setFixedHeight(28);
    auto* th = tightRow(title);
    if (bucket) {
        auto* l = cardText(QStringLiteral("%1 · %2 worked").arg(bucketLabel(*bucket).toUpper()).arg(rows.size()),
                           t.textTheme.labelSmall, t.scheme.onSurfaceVariant);
        l->setObjectName(QStringLiteral("machines.m.bucket.") + bucketName(*bucket));
        th->addWidget(l, 0, Qt::AlignVCenter);
    } else {
        th->addWidget(new SkeletonLine(t.textTheme.labelSmall, std::nullopt, 120), 0, Qt::AlignVCenter);
    }
    th->addStretch(1);
    v->addWidget(title);
    // Without a class the rows are placeholders and have to be made although the list is empty;
    // with a class an empty list means no table, not a header standing alone.
    if (!rows.isEmpty() || !bucket) v->addWidget(twoLine_ ? twoLineRows(bucket, rows) : machineTable(bucket, rows, block));
    if (idle > 0) {
        auto* line = new QWidget;
        line->setFixedHeight(24);
        auto* h = tightRow(line);
        auto* l = cardText(QStringLiteral("%1 more on the register did not work").arg(Fmt::loads(idle)),
                           t.text.caption, t.scheme.onSurfaceVariant);
        // The class is read here without a test, so a call without one has to pass an idle count
        // of 0, as machinesView() does.
        l->setObjectName(QStringLiteral("machines.m.idle.") + bucketName(*bucket));
        h->addWidget(l, 0, Qt::AlignVCenter);
        h->addStretch(1);
        v->addWidget(line);
    }
    return block;
}

QWidget* MachinesTable::machineTable(std::optional<MachineBucket> bucket, const QList<MachineWindowRow>& rows,
                                    QWidget* parent) {
    // These have to match kColumns and the cell widths set in MachineLine. Each line places its
    // own columns, with no grid shared between them.
    const QList<int> widths{0, 84, 84, 64, 64};
    // An empty optional equals no class, so the placeholder table falls through to the Loads
    // header.
    const bool support = bucket == MachineBucket::support;
    const bool dozers = bucket == MachineBucket::dozers;
    auto* table = new QWidget(parent);
    auto* v = tightColumn(table);
    v->addWidget(headerLine({{QStringLiteral("Machine"), QStringLiteral("Fleet number")},
                             {QStringLiteral("Opening"), QStringLiteral("Opening hour meter reading")},
                             {QStringLiteral("Closing"), QStringLiteral("Closing hour meter reading")},
                             {QStringLiteral("Hours"), QStringLiteral("Hours worked")},
                             support  ? Header{}
                             : dozers ? Header{QStringLiteral("Pushes"), QStringLiteral("Dozer pushes")}
                                      : Header{QStringLiteral("Loads"), QStringLiteral("Loads loaded or hauled")}},
                            widths, this, table));
    if (!bucket) {
        for (int i = 0; i < 5; ++i) {
            auto* line = new TableLine(40, true, false, table);
            auto* h = tightRow(line);
            const QList<int> bars{48, 56, 56, 36, 36};
            for (int c = 0; c < 5; ++c) h->addWidget(cell(new SkeletonChip(bars[c], 12), widths[c], c > 0));
            v->addWidget(line);
        }
        return table;
    }
    for (const MachineWindowRow& r : rows) v->addWidget(new MachineLine(r, *bucket, table));
    return table;
}

QWidget* MachinesTable::twoLineRows(std::optional<MachineBucket> bucket, const QList<MachineWindowRow>& rows) {
    const auto& t = AppThemeContext::of(this);
    TextStyle fleetStyle = t.text.reading;
    fleetStyle.weight = 600;
    auto* host = new QWidget;
    auto* v = tightColumn(host);
    // Without a class the list is empty and five placeholder rows are made, so rows[i] may be read
    // below only after bucket has been tested.
    const int count = bucket ? int(rows.size()) : 5;
    for (int i = 0; i < count; ++i) {
        auto* block = new TableLine(0, i > 0, false);
        block->setMinimumHeight(52);
        block->setMaximumHeight(QWIDGETSIZE_MAX);
        auto* h = new QHBoxLayout(block);
        h->setContentsMargins(8, 6, 8, 6);
        h->setSpacing(0);
        auto* fleet = new QWidget;
        // As tall as one line of the figures beside it and aligned to the top, so the fleet number
        // stands level with their first line. Rounded up, since cutting the fraction off could
        // clip the text.
        fleet->setFixedSize(72, int(std::ceil(MeterFigures::lineHeight(this))));
        auto* fh = tightRow(fleet);
        if (bucket && rows[i].fleetNo) {
            auto* l = new ElidedLabel(*rows[i].fleetNo);
            l->setFont(fleetStyle.font());
            AppTheme::setInk(l, t.scheme.onSurface);
            fh->addWidget(l, 1, Qt::AlignVCenter);
        } else {
            // Reached by placeholder rows and also by a real machine that has no fleet number.
            fh->addWidget(new SkeletonLine(fleetStyle, std::nullopt, 48), 0, Qt::AlignVCenter);
            fh->addStretch(1);
        }
        h->addWidget(fleet, 0, Qt::AlignTop);
        h->addSpacing(8);
        if (bucket) {
            block->setObjectName(QStringLiteral("machines.m.") + rows[i].machineId);
            h->addWidget(new MeterFigures({.row = rows[i], .showOutput = bucket != MachineBucket::support, .stacked = true}), 1);
        } else {
            h->addWidget(new MeterFigures({.showOutput = true, .stacked = true}), 1);
        }
        v->addWidget(block);
    }
    return host;
}

// ---- one machine's line ----

namespace {

// The line's text styles and colours, by number.
enum LineStyle { fleetText, readingText, captionText, figureText };
enum LineInk { inkOn, inkMuted, inkWarnText, inkWarn };

// Pieces that are not text carry a style of 0, which is not read for them. A number without a case
// gives the reading style.
TextStyle lineStyle(const AppThemeData& t, int style) {
    switch (style) {
        case fleetText: {
            TextStyle s = t.text.reading;
            s.weight = 600;
            return s;
        }
        case captionText: return t.text.caption;
        case figureText: return t.text.totalFigure;
        default: return t.text.reading;
    }
}

QColor lineInk(const AppThemeData& t, int ink) {
    switch (ink) {
        case inkMuted: return t.scheme.onSurfaceVariant;
        case inkWarnText: return t.colors.onWarnContainer;
        case inkWarn: return t.colors.warn;
        default: return t.scheme.onSurface;
    }
}

// The widths of the table's columns after the machine's (which takes the
// spare width, at least 96).
const int kColumns[] = {84, 84, 64, 64};
const int kMachineLeast = 96;
const int kLineHeight = 40;
const int kPad = 8;

}  // namespace

// The row is turned into cells of pieces once, here; measuring, painting, tooltips and the
// accessible name then read the same cells.
MachineLine::MachineLine(const MachineWindowRow& r, MachineBucket bucket, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("machines.row.") + r.machineId);
    setFixedHeight(kLineHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    using K = Piece::Kind;
    // Without a shift in the window the figures are dashes, even where the row holds a reading.
    const bool active = r.shiftCount > 0;
    const bool support = bucket == MachineBucket::support;
    const bool dozers = bucket == MachineBucket::dozers;
    auto text = [](const QString& s, int style, int ink) { return Piece{K::text, s, style, ink, 0}; };
    const Piece dash = text(kDash, readingText, inkMuted);
    // Machine.
    Cell machine{.width = 0, .alignEnd = false, .tip = r.meterBreak ? QStringLiteral("Meter swapped in this window") : QString()};
    if (r.fleetNo) {
        machine.pieces << text(*r.fleetNo, fleetText, inkOn);
    } else {
        const auto& t = AppThemeContext::of(parent ? parent : this);
        // The placeholder is a child widget and not a piece, so contentSize(), resizeEvent() and
        // paintEvent() each have to allow for it.
        placeholder_ = new SkeletonLine(lineStyle(t, fleetText), std::nullopt, 48, this);
    }
    if (r.meterBreak) machine.pieces << Piece{K::gap, {}, 0, 0, 4} << Piece{K::arrow, {}, 0, inkWarnText, 14};
    // The order of appending is fixed: machine, opening, closing, hours, output. cellBoxes() lays
    // the cells out in this order, and owedDot() and hoursDot() find theirs by index.
    cells_ << machine;
    // Opening and closing: the reading, or the end word as drawn.
    auto reading = [&](std::optional<double> value, MeterEnd end, bool opening) {
        Cell c{.width = 84, .alignEnd = true};
        // The order of the tests matters: inactivity hides everything, a reading wins over its end
        // state, and the end word shows only where the reading is missing.
        if (!active) {
            c.pieces << dash;
        } else if (value) {
            c.pieces << text(Fmt::bcm(*value), readingText, opening ? inkMuted : inkOn);
        } else if (end == MeterEnd::owed) {
            c.pieces << Piece{K::dot, {}, 0, inkWarn, 6} << Piece{K::gap, {}, 0, 0, 4}
                     << text(MeterFigures::endWord(end), captionText, inkWarnText);
        } else if (end == MeterEnd::notYet || end == MeterEnd::notRead) {
            c.pieces << text(MeterFigures::endWord(end), captionText, inkMuted);
        } else {
            c.pieces << dash;
        }
        return c;
    };
    Cell opening = reading(r.opening, r.openingEnd, true);
    if (active && r.openingEnd == MeterEnd::carried) opening.tip = QStringLiteral("Carried from the previous shift");
    cells_ << opening << reading(r.closing, r.closingEnd, false);
    // Hours.
    Cell hours{.width = 64, .alignEnd = true};
    if (!active) {
        hours.pieces << dash;
    } else if (!r.hours) {
        // Missing hours are called syncing only while some shift is still on its way; otherwise
        // they are a dash.
        hours.pieces << (r.syncingShifts > 0 ? text(QStringLiteral("syncing"), captionText, inkMuted) : dash);
    } else {
        hours.pieces << text(Fmt::bcm(*r.hours), figureText, inkOn);
        const QString full = MeterFigures::hoursText(r);
        // If the figure prints as 7.5 and the full text is just "7.5 h", nothing is added. Any
        // other text says more than the column shows, so a dot marks it and the tooltip carries
        // it.
        if (full != Fmt::bcm(*r.hours) + QStringLiteral(" h")) {
            hours.pieces << Piece{K::gap, {}, 0, 0, 4} << Piece{K::dot, {}, 0, inkMuted, 6};
            hours.tip = full;
        }
    }
    cells_ << hours;
    // Output.
    Cell output{.width = 64, .alignEnd = true};
    // For support the cell stays without pieces but is still appended, so that the line keeps its
    // five columns.
    if (!support) {
        if (!active) {
            output.pieces << dash;
        } else {
            output.pieces << text(wholeOrDash(dozers ? r.pushes : r.loads), readingText, inkOn);
            if (r.openPushes > 0) output.tip = MeterFigures::outputText(r);
        }
    }
    cells_ << output;
    // Has to come last, as texts() reads the finished cells.
    setAccessibleName(texts().join(QStringLiteral(", ")));
}

QStringList MachineLine::texts() const {
    QStringList out;
    for (const Cell& c : cells_)
        for (const Piece& p : c.pieces)
            if (p.kind == Piece::Kind::text) out << p.text;
    return out;
}

QStringList MachineLine::tips() const {
    QStringList out;
    for (const Cell& c : cells_)
        if (!c.tip.isEmpty()) out << c.tip;
    return out;
}

bool MachineLine::owedDot() const {
    // Index 2 is the closing cell; a dot in the opening cell does not count here.
    for (const Piece& p : cells_[2].pieces)
        if (p.kind == Piece::Kind::dot) return true;
    return false;
}

bool MachineLine::hoursDot() const {
    // Index 3 is the hours cell, where the dot means that the tooltip says more.
    for (const Piece& p : cells_[3].pieces)
        if (p.kind == Piece::Kind::dot) return true;
    return false;
}

// A text's box as a label of the font would take it, measured by such a
// label once for each font and text (the figures of a board repeat).
static QSize textSize(const QFont& font, const QString& text) {
    // Made on the first call and reused after it. The application object has to exist by then, as
    // no widget can be made before it.
    static QLabel* probe = [] {
        QLabel* l = plainLabel({}, TextStyle{}, QColor(), false);
        l->ensurePolished();
        QObject::connect(qApp, &QObject::destroyed, [l] { delete l; });
        return l;
    }();
    static QHash<QString, QSize> known;
    // The separator keeps the two parts from running together: without it "ab" with "c" and "a"
    // with "bc" would share one entry.
    const QString key = font.key() + u'\x1f' + text;
    if (const auto it = known.constFind(key); it != known.constEnd()) return *it;
    probe->setFont(font);
    probe->setText(text);
    const QSize size = probe->sizeHint();
    // Emptied before the insert, so the newest size is kept and the table stays at 4097 entries or
    // fewer.
    if (known.size() > 4096) known.clear();
    known.insert(key, size);
    return size;
}

// A text measures as a label of its font does; the others by their side.
QSize MachineLine::pieceSize(const Piece& piece) const {
    switch (piece.kind) {
        case Piece::Kind::text: {
            // The widget's font fills in what the style leaves open. paintEvent() resolves the
            // font in the same way; if the two differed, text would be drawn in a box measured for
            // another font.
            const QFont f = lineStyle(AppThemeContext::of(this), piece.style).font().resolve(font());
            return textSize(f, piece.text);
        }
        case Piece::Kind::gap: return {piece.size, 0};
        case Piece::Kind::dot:
        case Piece::Kind::arrow: return {piece.size, piece.size};
    }
    return {};
}

QSize MachineLine::contentSize(const Cell& cell) const {
    QSize size;
    for (const Piece& p : cell.pieces) {
        const QSize s = pieceSize(p);
        size = {size.width() + s.width(), std::max(size.height(), s.height())};
    }
    // The first cell is recognised by its address, so callers have to pass the element of cells_
    // itself; for a copy the placeholder would not be counted.
    if (placeholder_ && &cell == &cells_.first()) {
        const QSize s = placeholder_->sizeHint();
        size = {size.width() + s.width(), std::max(size.height(), s.height())};
    }
    return size;
}

QList<QRect> MachineLine::cellBoxes() const {
    int fixed = 0;
    for (int w : kColumns) fixed += w;
    QList<QRect> boxes;
    int x = 0;
    for (const Cell& c : cells_) {
        // At a width of 600 the fixed columns take 296 and the machine gets 304, so the others
        // start at 304, 388, 472 and 536. Below 392 the machine keeps its 96 and the last columns
        // run past the right edge.
        const int w = c.width > 0 ? c.width : std::max(kMachineLeast, width() - fixed);
        boxes << QRect(x, 0, w, kLineHeight);
        x += w;
    }
    return boxes;
}

QSize MachineLine::sizeHint() const {
    int fixed = 0;
    for (int w : kColumns) fixed += w;
    // Content 60 wide needs 76 with its padding, less than 96, so the hint is 96 + 296 = 392;
    // content 100 wide gives 116 + 296 = 412.
    return {std::max(kMachineLeast, contentSize(cells_.first()).width() + 2 * kPad) + fixed, kLineHeight};
}

QSize MachineLine::minimumSizeHint() const {
    int fixed = 0;
    for (int w : kColumns) fixed += w;
    return {kMachineLeast + fixed, kLineHeight};
}

bool MachineLine::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QList<QRect> boxes = cellBoxes();
        for (int i = 0; i < boxes.size(); ++i) {
            if (!boxes[i].contains(help->pos())) continue;
            // A cell without a tip leaves the loop for the code below, which hides a tip still
            // showing from a neighbouring cell.
            if (cells_[i].tip.isEmpty()) break;
            QToolTip::showText(help->globalPos(), cells_[i].tip, this, boxes[i]);
            return true;
        }
        QToolTip::hideText();
        // An ignored tooltip event travels on to the parent, so a tip set on a surrounding widget
        // can still appear.
        e->ignore();
        return true;
    }
    return QWidget::event(e);
}

void MachineLine::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (!placeholder_) return;
    const QSize s = placeholder_->sizeHint();
    // Follows the arithmetic of paintEvent(), halving twice so that the rounding agrees. With
    // content 14 high and a placeholder 12 high the top is 13 + 1 = 14.
    placeholder_->setGeometry(kPad, (kLineHeight - contentSize(cells_.first()).height()) / 2 +
                                        (contentSize(cells_.first()).height() - s.height()) / 2,
                              s.width(), s.height());
}

// Each cell's content as its boxes laid it out: 8 either side, at the start
// or the end, centred in the line's height; each piece centred in the
// content's height.
void MachineLine::paintEvent(QPaintEvent*) {
    const auto& t = AppThemeContext::of(this);
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), t.colors.hairline);
    const QList<QRect> boxes = cellBoxes();
    for (int i = 0; i < cells_.size(); ++i) {
        const Cell& c = cells_[i];
        // Nothing to paint for a support machine's output, nor for a machine cell that holds just
        // the placeholder, which paints itself.
        if (c.pieces.isEmpty()) continue;
        const QSize content = contentSize(c);
        // QRect::right() is the last pixel inside the box: one that starts at 304 and is 84 wide
        // ends at 387, so content 30 wide starts at 387 - 8 - 30 = 349.
        const QRect& box = boxes[i];
        // Content at the end stands one pixel inside the padding, where the
        // table's cell boxes put it.
        int x = c.alignEnd ? box.right() - kPad - content.width() : box.left() + kPad;
        // The pieces of this cell, such as the arrow of a swapped meter, follow the placeholder as
        // they would follow the fleet number.
        if (i == 0 && placeholder_) x += placeholder_->sizeHint().width();
        const int top = (box.height() - content.height()) / 2;
        for (const Piece& piece : c.pieces) {
            const QSize s = pieceSize(piece);
            const QRect r(x, top + (content.height() - s.height()) / 2, s.width(), s.height());
            const QColor ink = lineInk(t, piece.ink);
            switch (piece.kind) {
                case Piece::Kind::text: {
                    const TextStyle style = lineStyle(t, piece.style);
                    p.setFont(style.font().resolve(font()));
                    // A colour set in the style itself wins over the ink of the piece.
                    p.setPen(style.color ? *style.color : ink);
                    p.drawText(r, int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight), piece.text);
                    break;
                }
                case Piece::Kind::dot:
                    // Saved and restored so that the missing pen, the brush and the smoothing do
                    // not carry over to the pieces painted next.
                    p.save();
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setPen(Qt::NoPen);
                    p.setBrush(ink);
                    p.drawEllipse(r);
                    p.restore();
                    break;
                case Piece::Kind::arrow: paintGlyph(p, Glyph::arrowForward, r, ink); break;
                case Piece::Kind::gap: break;
            }
            // Each kind of piece moves the position on; for a gap this is its whole effect.
            x += s.width();
        }
    }
}

}  // namespace qrd
